# Shared by the two Windows toolchains: MinGW-w64 with the win32 thread model
# (no winpthread DLL), set TILVAR_MINGW_TRIPLE before including this.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${TILVAR_MINGW_TRIPLE}-gcc-win32)
set(CMAKE_CXX_COMPILER ${TILVAR_MINGW_TRIPLE}-g++-win32)
set(CMAKE_RC_COMPILER ${TILVAR_MINGW_TRIPLE}-windres)
set(CMAKE_DLLTOOL ${TILVAR_MINGW_TRIPLE}-dlltool)
set(CMAKE_FIND_ROOT_PATH /usr/${TILVAR_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Test programs carry their C++ runtime, so that they run from their folder.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
