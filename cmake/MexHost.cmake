# Locates the MEX host and provides tilvar_add_mex(<target> OUTPUT_NAME <name>
# OUTPUT_DIR <dir> SOURCES <src...> [DEFINITIONS <def...>]).
#
# Octave: include paths come from `mkoctfile -p`; a MEX file is a shared
# object with the suffix .mex whose undefined mx*/mex* symbols are resolved by
# the Octave process that loads it.
# MATLAB (-DTILVAR_HOST=matlab): CMake's FindMatlab and matlab_add_mex.

set(TILVAR_MEX_DIR ${CMAKE_BINARY_DIR}/mex CACHE PATH "Where the MEX modules are written")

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
    cmake_parse_arguments(MX "" "OUTPUT_NAME;OUTPUT_DIR" "SOURCES;DEFINITIONS" ${ARGN})
    add_library(${target} MODULE ${MX_SOURCES})
    target_include_directories(${target} SYSTEM PRIVATE ${OCTAVE_INCLUDE_DIR})
    target_compile_definitions(${target} PRIVATE ${MX_DEFINITIONS})
    target_link_libraries(${target} PRIVATE tilvar_shared)
    set_target_properties(${target} PROPERTIES
      PREFIX "" SUFFIX ".mex" OUTPUT_NAME ${MX_OUTPUT_NAME}
      LIBRARY_OUTPUT_DIRECTORY ${MX_OUTPUT_DIR}
      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    # Only mexFunction leaves the module.
    target_link_options(${target} PRIVATE
      -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/mex.map -Wl,-Bsymbolic)
  endfunction()
elseif(TILVAR_HOST STREQUAL "matlab")
  find_package(Matlab REQUIRED COMPONENTS MX_LIBRARY)

  function(tilvar_add_mex target)
    cmake_parse_arguments(MX "" "OUTPUT_NAME;OUTPUT_DIR" "SOURCES;DEFINITIONS" ${ARGN})
    matlab_add_mex(NAME ${target} MODULE SRC ${MX_SOURCES} OUTPUT_NAME ${MX_OUTPUT_NAME} R2017b)
    target_compile_definitions(${target} PRIVATE ${MX_DEFINITIONS} MX_COMPAT_32)
    target_link_libraries(${target} tilvar_shared)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${MX_OUTPUT_DIR}
      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  endfunction()
else()
  message(FATAL_ERROR "TILVAR_HOST must be octave or matlab, not '${TILVAR_HOST}'")
endif()

# tilvar_add_module(<name> SOURCE <src> [EARLIER_ARGS]): the module's build in
# TILVAR_MEX_DIR; with EARLIER_ARGS also its build for the earlier argument
# list (TILVAR_EARLIER_ARGS; the same name, so in earlier/); and with the
# tests a build whose every scratch allocation fails (in failalloc/), so that
# the host tests can run the path that reports it.
function(tilvar_add_module name)
  cmake_parse_arguments(MOD "EARLIER_ARGS" "SOURCE" "" ${ARGN})
  tilvar_add_mex(${name}_mex OUTPUT_NAME ${name} OUTPUT_DIR ${TILVAR_MEX_DIR}
    SOURCES ${MOD_SOURCE})
  if(MOD_EARLIER_ARGS)
    tilvar_add_mex(${name}_earlier_mex OUTPUT_NAME ${name} OUTPUT_DIR ${TILVAR_MEX_DIR}/earlier
      SOURCES ${MOD_SOURCE} DEFINITIONS TILVAR_EARLIER_ARGS)
  endif()
  if(TILVAR_BUILD_TESTS)
    tilvar_add_mex(${name}_failalloc_mex OUTPUT_NAME ${name} OUTPUT_DIR ${TILVAR_MEX_DIR}/failalloc
      SOURCES ${MOD_SOURCE} DEFINITIONS TILVAR_FAIL_ALLOCATION)
  endif()
endfunction()
