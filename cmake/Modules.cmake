# tilvar_add_module(<name> [EARLIER]): the module in folder <name>, whose
# CMakeLists.txt defines the host-free core <name>_core (the filter, compiled
# once per build, which every build of the module links), and whose entry is
# <name>/<name>.cpp. EARLIER: the module also has the earlier argument list,
# the same entry built with TILVAR_EARLIER_ARGS.
#
# MEX targets: <name>_mex, and <name>_earlier_mex where the host build keeps
# both lists (Octave, MATLAB: the earlier one in the folder earlier/); with
# the tests on Octave also <name>_failalloc_mex (folder failalloc/, and
# <name>_earlier_failalloc_mex in failalloc/earlier/). The
# platform builds (TILVAR_HOST=abi) make one module per platform: the earlier
# list where the platform ships it, the current one elsewhere.
#
# The unit tests and benchmarks link every core (global property
# TILVAR_MODULE_CORES); the platform tests iterate TILVAR_MODULES.
function(tilvar_add_module name)
  cmake_parse_arguments(MOD "EARLIER" "" "" ${ARGN})
  add_subdirectory(${name})
  set_property(GLOBAL APPEND PROPERTY TILVAR_MODULES ${name})
  set_property(GLOBAL APPEND PROPERTY TILVAR_MODULE_CORES ${name}_core)
  if(NOT TILVAR_BUILD_MEX)
    return()
  endif()
  set(source ${PROJECT_SOURCE_DIR}/${name}/${name}.cpp)
  if(TILVAR_HOST STREQUAL "abi")
    set(definitions "")
    if(MOD_EARLIER AND TILVAR_ABI_EARLIER_ARGS)
      set(definitions TILVAR_EARLIER_ARGS)
    endif()
    tilvar_add_mex(${name}_mex OUTPUT_NAME ${name} OUTPUT_DIR ${TILVAR_MEX_DIR}
                   SOURCES ${source} DEFINITIONS ${definitions} LIBRARIES ${name}_core)
    return()
  endif()
  tilvar_add_mex(${name}_mex OUTPUT_NAME ${name} OUTPUT_DIR ${TILVAR_MEX_DIR} SOURCES ${source}
                 LIBRARIES ${name}_core)
  if(MOD_EARLIER)
    # Same name as the current list, so it lives in its own folder.
    tilvar_add_mex(${name}_earlier_mex OUTPUT_NAME ${name} OUTPUT_DIR ${TILVAR_MEX_DIR}/earlier
                   SOURCES ${source} DEFINITIONS TILVAR_EARLIER_ARGS LIBRARIES ${name}_core)
  endif()
  if(TILVAR_BUILD_TESTS AND TILVAR_HOST STREQUAL "octave")
    # A test build whose every scratch allocation fails, so that the host
    # tests can run the path that reports it.
    tilvar_add_mex(${name}_failalloc_mex OUTPUT_NAME ${name} OUTPUT_DIR ${TILVAR_MEX_DIR}/failalloc
                   SOURCES ${source} DEFINITIONS TILVAR_FAIL_ALLOCATION
                   LIBRARIES ${name}_core)
    if(MOD_EARLIER)
      tilvar_add_mex(${name}_earlier_failalloc_mex OUTPUT_NAME ${name}
                     OUTPUT_DIR ${TILVAR_MEX_DIR}/failalloc/earlier
                     SOURCES ${source} DEFINITIONS TILVAR_EARLIER_ARGS TILVAR_FAIL_ALLOCATION
                     LIBRARIES ${name}_core)
    endif()
  endif()
endfunction()
