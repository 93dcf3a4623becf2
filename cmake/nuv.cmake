# Helpers shared by every module's CMakeLists.txt.

set(NUV_NPM_DIR "${CMAKE_SOURCE_DIR}/third_party/npm/node_modules")

# While several people edit the tree at once, a module may briefly name a
# source file that is not written yet; NUV_SKIP_MISSING_SOURCES lets a local
# build go on without that target instead of failing to configure.
option(NUV_SKIP_MISSING_SOURCES "Skip targets whose sources are missing (local builds only)" OFF)

function(_nuv_sources_present out)
  set(ok TRUE)
  if(NUV_SKIP_MISSING_SOURCES)
    foreach(src ${ARGN})
      if(NOT IS_ABSOLUTE "${src}" AND NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${src}")
        message(WARNING "skipping a target: ${CMAKE_CURRENT_SOURCE_DIR}/${src} is missing")
        set(ok FALSE)
      endif()
    endforeach()
  endif()
  set(${out} ${ok} PARENT_SCOPE)
endfunction()

# nuv_library(<target> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A static library whose headers are included from the layer root,
# e.g. "platform/json/json.h" or "nuv_document/block.h".
function(nuv_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  # platform/<name> is included as "platform/<name>/x.h"; libs/<name> and
  # src/<name> as "<name>/x.h".
  file(RELATIVE_PATH _rel "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  if(_rel MATCHES "^platform/")
    target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}")
  else()
    get_filename_component(_parent "${CMAKE_CURRENT_SOURCE_DIR}" DIRECTORY)
    target_include_directories(${target} PUBLIC "${_parent}" "${CMAKE_SOURCE_DIR}")
  endif()
  if(ARG_DEPS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  endif()
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(${target} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# nuv_library_copy(<target> <library>)
# A second static library built from a library's own sources, include
# directories, definitions, options and link libraries, read from the
# library itself so that the two cannot diverge: what a fuzzer that follows
# the library's coverage links in place of it.
function(nuv_library_copy target library)
  get_target_property(_sources ${library} SOURCES)
  get_target_property(_dir ${library} SOURCE_DIR)
  set(_absolute)
  foreach(_s IN LISTS _sources)
    get_filename_component(_a "${_s}" ABSOLUTE BASE_DIR "${_dir}")
    list(APPEND _absolute "${_a}")
  endforeach()
  add_library(${target} STATIC ${_absolute})
  foreach(_property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS
                    INTERFACE_COMPILE_DEFINITIONS COMPILE_OPTIONS LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(_value ${library} ${_property})
    if(_value)
      set_property(TARGET ${target} PROPERTY ${_property} "${_value}")
    endif()
  endforeach()
endfunction()


# A GoogleTest executable registered with CTest. Tests run with the module's
# tests/data folder reachable through the NUV_TEST_DATA definition.
function(nuv_test target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  _nuv_sources_present(_ok ${ARG_SOURCES})
  if(NOT _ok)
    return()
  endif()
  # The fuzz build compiles only the libraries and their fuzzers: tests
  # become placeholder targets that are never built.
  if(NUV_FUZZ)
    add_library(${target} OBJECT EXCLUDE_FROM_ALL ${ARG_SOURCES})
    return()
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    NUV_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    NUV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    NUV_NPM_DIR="${NUV_NPM_DIR}")
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endfunction()

# nuv_benchmark(<target> SOURCES ... [DEPS ...]): built only with NUV_BENCHMARKS.
function(nuv_benchmark target)
  if(NOT NUV_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_compile_definitions(${target} PRIVATE
    NUV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" NUV_NPM_DIR="${NUV_NPM_DIR}")
endfunction()

# nuv_fuzzer(<target> SOURCES ... [DEPS ...] [CORPUS <folder>...]
#            [MUTATIONS <n>] [MAX_LEN <bytes>] [NO_LEAK_CHECK])
# A fuzz target: a source defining LLVMFuzzerTestOneInput; its seeds are in
# CORPUS, by default the folder corpus/<stem of the first source> beside it.
# With NUV_FUZZ (the "fuzz" preset, clang) it links with libFuzzer, and the
# test "fuzz.<target>" fuzzes it from its seeds for NUV_FUZZ_SECONDS:
#   ctest --test-dir build/fuzz -L fuzz -j3
# A crash leaves <build folder>/<target>-crash-<hash>; minimized, it belongs
# in the seeds and in the owning module's tests.
# Without NUV_FUZZ the same source links with fuzz/replay.cpp into a small
# program that CTest runs as "fuzz.<target>": it feeds the seeds and
# MUTATIONS fixed mutations of each (default 24) to the target, so that every
# test run exercises every target briefly without the fuzz toolchain.
function(nuv_fuzzer target)
  cmake_parse_arguments(ARG "NO_LEAK_CHECK" "MUTATIONS;MAX_LEN" "SOURCES;DEPS;CORPUS" ${ARGN})
  _nuv_sources_present(_ok ${ARG_SOURCES})
  if(NOT _ok)
    return()
  endif()
  if(NOT ARG_CORPUS)
    list(GET ARG_SOURCES 0 _first)
    get_filename_component(_first "${_first}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_filename_component(_dir "${_first}" DIRECTORY)
    get_filename_component(_stem "${_first}" NAME_WE)
    set(ARG_CORPUS "${_dir}/corpus/${_stem}")
  endif()
  if(NUV_FUZZ)
    add_executable(${target} ${ARG_SOURCES})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${target} PRIVATE ${ARG_DEPS})
    target_compile_definitions(${target} PRIVATE NUV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" NUV_NPM_DIR="${NUV_NPM_DIR}")
    # New inputs go to a folder in the build tree; the seeds stay as they are.
    set(_work "${CMAKE_CURRENT_BINARY_DIR}/${target}.corpus")
    file(MAKE_DIRECTORY "${_work}")
    add_test(NAME fuzz.${target}
      COMMAND ${target} -max_total_time=${NUV_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
              -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${target}- "${_work}" ${ARG_CORPUS}
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
    math(EXPR _timeout "${NUV_FUZZ_SECONDS} + 120")
    set_tests_properties(fuzz.${target} PROPERTIES LABELS fuzz TIMEOUT ${_timeout})
    # For targets over libraries whose process-wide caches the leak checker
    # would report as leaks.
    if(ARG_NO_LEAK_CHECK)
      set_tests_properties(fuzz.${target} PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
    endif()
    return()
  endif()
  if(NOT DEFINED ARG_MUTATIONS)
    set(ARG_MUTATIONS 24)
  endif()
  if(NOT DEFINED ARG_MAX_LEN)
    set(ARG_MAX_LEN 65536)
  endif()
  add_executable(${target} ${ARG_SOURCES} "${CMAKE_SOURCE_DIR}/fuzz/replay.cpp")
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  target_compile_definitions(${target} PRIVATE NUV_SOURCE_DIR="${CMAKE_SOURCE_DIR}" NUV_NPM_DIR="${NUV_NPM_DIR}")
  add_test(NAME fuzz.${target}
    COMMAND ${target} --mutations ${ARG_MUTATIONS} --max-len ${ARG_MAX_LEN} ${ARG_CORPUS}
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  set_tests_properties(fuzz.${target} PROPERTIES LABELS fuzz TIMEOUT 120)
endfunction()

# nuv_quiet_false_warnings(<list file>)
# GCC 12 at -O3 (the Release build of the benchmarks) reports overlapping
# copies (-Wrestrict) and reads of uninitialized values (-Wmaybe-uninitialized)
# inside the standard library's string and optional code inlined into some of
# our files, where neither can happen (false positives that GCC 13 no longer
# gives). Each line of the list file names a source file, from the top of
# the tree, and the warnings it is built without; only those files lose only
# those warnings, and only in GCC 12 Release builds.
function(nuv_quiet_false_warnings list_file)
  if(NOT (CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13))
    return()
  endif()
  # Every folder this configuration added (a partial one leaves some out).
  set(_added "${CMAKE_SOURCE_DIR}")
  set(_pending "${CMAKE_SOURCE_DIR}")
  while(_pending)
    list(POP_FRONT _pending _parent)
    get_property(_children DIRECTORY "${_parent}" PROPERTY SUBDIRECTORIES)
    list(APPEND _added ${_children})
    list(APPEND _pending ${_children})
  endwhile()
  file(STRINGS "${list_file}" _lines REGEX "^[^#]")
  foreach(_line IN LISTS _lines)
    string(REPLACE " " ";" _fields "${_line}")
    list(POP_FRONT _fields _file)
    set(_source "${CMAKE_SOURCE_DIR}/${_file}")
    # The folder whose CMakeLists.txt (or a file it includes) adds the source.
    get_filename_component(_dir "${_source}" DIRECTORY)
    while(NOT EXISTS "${_dir}/CMakeLists.txt" AND NOT _dir STREQUAL CMAKE_SOURCE_DIR)
      get_filename_component(_dir "${_dir}" DIRECTORY)
    endwhile()
    if(NOT EXISTS "${_source}" OR NOT _fields)
      message(FATAL_ERROR "${list_file}: \"${_line}\" does not name a source file and its warnings")
    endif()
    if(NOT _dir IN_LIST _added)
      continue()
    endif()
    set(_options)
    foreach(_warning IN LISTS _fields)
      list(APPEND _options "$<$<CONFIG:Release>:-Wno-${_warning}>")
    endforeach()
    set_property(SOURCE "${_source}" DIRECTORY "${_dir}" APPEND PROPERTY COMPILE_OPTIONS ${_options})
  endforeach()
endfunction()
