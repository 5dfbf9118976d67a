# Windows x86 with MinGW-w64. Nothing here runs its programs (this machine's
# Wine has no 32-bit support), so the build makes the modules and checks
# their binaries only.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TILVAR_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
