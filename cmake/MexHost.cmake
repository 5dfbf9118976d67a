# Locates the MEX host and provides tilvar_add_mex(<target> OUTPUT_NAME <name>
# OUTPUT_DIR <dir> SOURCES <src...> [DEFINITIONS <def...>] [LIBRARIES <lib...>]).
#
# Octave: include paths come from `mkoctfile -p`; a MEX file is a shared
# object with the suffix .mex whose undefined mx*/mex* symbols are resolved by
# the Octave process that loads it.
# MATLAB (-DTILVAR_HOST=matlab): CMake's FindMatlab and matlab_add_mex.
# The shipped platform builds (-DTILVAR_HOST=abi, natively or with a toolchain
# file of cmake/toolchains/): cmake/MexAbi.cmake, no file of any host needed.

set(TILVAR_MEX_DIR ${CMAKE_BINARY_DIR}/mex CACHE PATH "Where the MEX modules are written")

# A module built from our own sources: hidden symbols but the entry, and on
# ELF platforms mexFunction alone exported, under the version MEX.
function(tilvar_mex_module target)
  cmake_parse_arguments(MX "" "OUTPUT_NAME;OUTPUT_DIR;SUFFIX" "SOURCES;DEFINITIONS;LIBRARIES" ${ARGN})
  add_library(${target} MODULE ${MX_SOURCES})
  target_compile_definitions(${target} PRIVATE ${MX_DEFINITIONS})
  target_link_libraries(${target} PRIVATE ${MX_LIBRARIES} tilvar_shared)
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX ${MX_SUFFIX} OUTPUT_NAME ${MX_OUTPUT_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${MX_OUTPUT_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(NOT WIN32)
    target_link_options(${target} PRIVATE
      -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/mex.map -Wl,-Bsymbolic)
  endif()
endfunction()

if(TILVAR_HOST STREQUAL "octave")
  find_program(MKOCTFILE_EXECUTABLE mkoctfile REQUIRED)
  execute_process(COMMAND ${MKOCTFILE_EXECUTABLE} -p OCTINCLUDEDIR
                  OUTPUT_VARIABLE OCTAVE_INCLUDE_DIR OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
  if(NOT EXISTS "${OCTAVE_INCLUDE_DIR}/mex.h")
    message(FATAL_ERROR "mex.h not found under '${OCTAVE_INCLUDE_DIR}': install octave-dev")
  endif()
  find_program(OCTAVE_EXECUTABLE NAMES octave-cli octave REQUIRED)
  message(STATUS "Octave MEX headers: ${OCTAVE_INCLUDE_DIR}")

  function(tilvar_add_mex target)
    tilvar_mex_module(${target} SUFFIX .mex ${ARGN})
    target_include_directories(${target} SYSTEM PRIVATE ${OCTAVE_INCLUDE_DIR})
  endfunction()
elseif(TILVAR_HOST STREQUAL "matlab")
  find_package(Matlab REQUIRED COMPONENTS MX_LIBRARY)

  function(tilvar_add_mex target)
    cmake_parse_arguments(MX "" "OUTPUT_NAME;OUTPUT_DIR" "SOURCES;DEFINITIONS;LIBRARIES" ${ARGN})
    matlab_add_mex(NAME ${target} MODULE SRC ${MX_SOURCES} OUTPUT_NAME ${MX_OUTPUT_NAME} R2017b)
    target_compile_definitions(${target} PRIVATE ${MX_DEFINITIONS} MX_COMPAT_32)
    target_link_libraries(${target} ${MX_LIBRARIES} tilvar_shared)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${MX_OUTPUT_DIR}
      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  endfunction()
elseif(TILVAR_HOST STREQUAL "abi")
  include(${CMAKE_CURRENT_LIST_DIR}/MexAbi.cmake)
else()
  message(FATAL_ERROR "TILVAR_HOST must be octave, matlab or abi, not '${TILVAR_HOST}'")
endif()

