# Linux i386 with the host's GCC in 32-bit mode (g++-multilib). The top-level
# CMakeLists adds -msse2 -mfpmath=sse for every 32-bit x86 build.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

# Programs run natively where the kernel runs i386 programs (most x86-64
# kernels do, and an emulator would only slow them down), elsewhere under
# qemu-i386. A tiny program tells which, once per build tree.
if(NOT DEFINED TILVAR_RUNS_NATIVELY)
  set(probe_dir ${CMAKE_BINARY_DIR}/CMakeFiles/i386_probe)
  file(WRITE ${probe_dir}/probe.c "int main(void) { return 0; }\n")
  execute_process(COMMAND gcc -m32 probe.c -o probe WORKING_DIRECTORY ${probe_dir}
                  RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
  if(NOT failed)
    execute_process(COMMAND ${probe_dir}/probe RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(failed)
    set(TILVAR_RUNS_NATIVELY OFF CACHE BOOL "This machine runs the build's programs itself")
  else()
    set(TILVAR_RUNS_NATIVELY ON CACHE BOOL "This machine runs the build's programs itself")
  endif()
endif()
# The compiler checks' projects get the answer rather than testing again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TILVAR_RUNS_NATIVELY)
if(NOT TILVAR_RUNS_NATIVELY)
  find_program(TILVAR_QEMU_I386 qemu-i386)
  if(TILVAR_QEMU_I386)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TILVAR_QEMU_I386})
  endif()
endif()
