# The modules as each platform's host loads them, built against the
# declarations of shared/mex_abi.hpp:
#
#   platform      file            host names                          argument lists
#   linux-i386    <name>.mexglx   mxGetCell_700, mxCreateDoubleMatrix_700  current
#   linux-x64     <name>.mexa64   mxGetCell_700, mxCreateDoubleMatrix_700  current
#   windows-x64   <name>.mexw64   mxGetCell_700, mxCreateDoubleMatrix_700  current
#   windows-x86   <name>.dll      mxGetCell, mxCreateDoubleMatrix          earlier, where a module has one
#
# Linux modules leave the host's functions undefined for the loader. Windows
# modules import them from libmx.dll and libmex.dll through import libraries
# made here with dlltool from a definition file of exactly the functions
# below, and carry their C++ runtime inside, so that they import nothing but
# the host libraries and the C runtime.

# Every host function a module calls, by library, as the source names it.
set(TILVAR_LIBMX_CALLS mxGetData mxGetPr mxGetM mxGetN mxGetNumberOfElements mxGetClassID
    mxGetClassName mxIsDouble mxIsSparse mxIsComplex mxIsCell mxGetCell mxCreateDoubleMatrix mxDestroyArray)
set(TILVAR_LIBMEX_CALLS mexPrintf mexErrMsgIdAndTxt)

if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(TILVAR_ABI_PLATFORM windows-x86)
  set(TILVAR_ABI_SUFFIX .dll)
  set(TILVAR_ABI_EARLIER_ARGS ON)
  set(TILVAR_ABI_COMPAT_NAMES OFF)
elseif(WIN32)
  set(TILVAR_ABI_PLATFORM windows-x64)
  set(TILVAR_ABI_SUFFIX .mexw64)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(TILVAR_ABI_PLATFORM linux-i386)
  set(TILVAR_ABI_SUFFIX .mexglx)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(TILVAR_ABI_PLATFORM linux-x64)
  set(TILVAR_ABI_SUFFIX .mexa64)
else()
  message(FATAL_ERROR "No MEX platform build for ${CMAKE_SYSTEM_NAME} (${CMAKE_SYSTEM_PROCESSOR})")
endif()
if(NOT DEFINED TILVAR_ABI_EARLIER_ARGS)
  set(TILVAR_ABI_EARLIER_ARGS OFF)
  set(TILVAR_ABI_COMPAT_NAMES ON)
endif()
message(STATUS "MEX platform: ${TILVAR_ABI_PLATFORM} (${TILVAR_ABI_SUFFIX})")

# The names the host exports for `names`.
function(tilvar_host_names out)
  set(names ${ARGN})
  if(TILVAR_ABI_COMPAT_NAMES)
    list(TRANSFORM names REPLACE "^(mxGetCell|mxCreateDoubleMatrix)$" "\\1_700")
  endif()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

if(WIN32)
  if(NOT CMAKE_DLLTOOL)
    message(FATAL_ERROR "Set CMAKE_DLLTOOL (the toolchain files of cmake/toolchains/ do)")
  endif()
  set(TILVAR_HOST_DEF_DIR ${CMAKE_BINARY_DIR}/host)
  set(TILVAR_HOST_IMPORT_LIBS "")
  foreach(lib mx mex)
    string(TOUPPER ${lib} upper)
    tilvar_host_names(names ${TILVAR_LIB${upper}_CALLS})
    list(JOIN names "\n  " exports)
    file(WRITE ${TILVAR_HOST_DEF_DIR}/lib${lib}.def "LIBRARY lib${lib}.dll\nEXPORTS\n  ${exports}\n")
    execute_process(
      COMMAND ${CMAKE_DLLTOOL} -d lib${lib}.def -D lib${lib}.dll -l lib${lib}.dll.a
      WORKING_DIRECTORY ${TILVAR_HOST_DEF_DIR} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${CMAKE_DLLTOOL} could not make the import library of lib${lib}.dll")
    endif()
    list(APPEND TILVAR_HOST_IMPORT_LIBS ${TILVAR_HOST_DEF_DIR}/lib${lib}.dll.a)
  endforeach()
endif()

function(tilvar_add_mex target)
  tilvar_mex_module(${target} SUFFIX ${TILVAR_ABI_SUFFIX} ${ARGN})
  target_compile_definitions(${target} PRIVATE TILVAR_MEX_ABI)
  if(WIN32)
    target_link_libraries(${target} PRIVATE ${TILVAR_HOST_IMPORT_LIBS})
    target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++)
  endif()
endfunction()
