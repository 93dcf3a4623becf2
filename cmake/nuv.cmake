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

# Precompiled headers. Nearly every translation unit of ours reads the same
# standard-library headers (and every test GoogleTest's), so they are
# compiled once per build and reused by every target made with the helpers
# below. A precompiled header only serves
# compiles with the same code-generation options: libraries build with
# -fPIC and programs with -fPIE, so each kind has its own. The fuzz build
# (clang, its own sanitizer options per target) goes without them.
# GCC 12 gives more false warnings at -O3 (the benchmarks' Release build)
# when the standard library comes from a precompiled header, and the
# sanitizer build is left as it is: both go without by default too.
if(NUV_FUZZ OR NUV_SANITIZE OR CMAKE_BUILD_TYPE STREQUAL "Release")
  set(_nuv_pch_default OFF)
else()
  set(_nuv_pch_default ON)
endif()
option(NUV_PRECOMPILED_HEADERS "Share precompiled standard-library headers between targets" ${_nuv_pch_default})
if(NUV_PRECOMPILED_HEADERS)
  # Some libraries found through pkg-config compile their users with
  # -pthread, which defines _REENTRANT, and a precompiled header serves only
  # compiles that agree on it: every compile uses it.
  add_compile_options(-pthread)
endif()

# The standard headers that at least a few dozen of our files include; not
# <cmath>, whose C functions (j0, jn, y1, gamma, ...) would take those names
# in the global namespace of every file.
set(NUV_PCH_STANDARD_HEADERS
  <algorithm> <array> <atomic> <cctype> <cerrno> <charconv> <chrono> <climits>
  <compare> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <deque> <expected>
  <filesystem> <fstream> <functional> <iterator> <limits> <map> <memory> <mutex>
  <numbers> <numeric> <optional> <set> <span> <sstream> <stdexcept> <string>
  <string_view> <system_error> <thread> <tuple> <type_traits> <unordered_map>
  <unordered_set> <utility> <variant> <vector>)

# _nuv_pch_owner(<target> PIC|PIE <headers>... [LINK <libraries>...]):
# an object library of one empty file whose only work is the precompiled
# header that other targets reuse.
function(_nuv_pch_owner target code)
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  set(_source "${CMAKE_BINARY_DIR}/nuv_pch/${target}.cpp")
  file(CONFIGURE OUTPUT "${_source}" CONTENT "// Builds the precompiled header of ${target}.\n")
  add_library(${target} OBJECT "${_source}")
  if(code STREQUAL "PIE")
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${target} PRIVATE -fPIE)
  endif()
  if(ARG_LINK)
    target_link_libraries(${target} PRIVATE ${ARG_LINK})
  endif()
  target_precompile_headers(${target} PRIVATE ${ARG_UNPARSED_ARGUMENTS})
endfunction()

if(NUV_PRECOMPILED_HEADERS)
  _nuv_pch_owner(nuv_pch_library PIC ${NUV_PCH_STANDARD_HEADERS})
  _nuv_pch_owner(nuv_pch_program PIE ${NUV_PCH_STANDARD_HEADERS})
  _nuv_pch_owner(nuv_pch_test PIE ${NUV_PCH_STANDARD_HEADERS} <gtest/gtest.h> <gmock/gmock.h>
    LINK GTest::gtest GTest::gmock)
endif()

# Unity builds: the sources of a target are compiled a few at a time as one
# translation unit, so the headers they share are read, and the templates
# and inline functions they share are compiled, once per batch instead of
# once per file. Sources that a batch would break (names that two files each
# define for themselves) stay out: each line of cmake/no-unity-build.txt
# names a target whose sources are all compiled one by one or, with a "/",
# a source file (from the top of the tree) compiled on its own beside the
# batches of its target.
option(NUV_UNITY_BUILD "Compile each target's sources in batches" ${_nuv_pch_default})
set(NUV_UNITY_BATCH_SIZE 8 CACHE STRING "How many sources a unity batch holds")

# _nuv_build_weight(<target> library|program|test [NO_UNITY]): called by
# the helpers below for every target they make; the choices are made in
# nuv_apply_build_weight once every target exists.
function(_nuv_build_weight target kind)
  if(ARGN STREQUAL "NO_UNITY")
    set_property(GLOBAL APPEND PROPERTY NUV_NO_UNITY_TARGETS "${target}")
  endif()
  set_property(GLOBAL APPEND PROPERTY NUV_WEIGHED_TARGETS "${target}:${kind}")
endfunction()

# Whether <target> links Qt, directly or through the libraries it links:
# Qt compiles its users with -fPIC, programs too.
function(_nuv_links_qt target out)
  set(_seen)
  set(_pending ${target})
  set(_found FALSE)
  while(_pending AND NOT _found)
    list(POP_FRONT _pending _t)
    # (Qt's imported targets are seen only in the folders that find Qt.)
    if(_t MATCHES "^Qt6::")
      set(_found TRUE)
      break()
    endif()
    if(_t IN_LIST _seen OR NOT TARGET "${_t}")
      continue()
    endif()
    list(APPEND _seen "${_t}")
    get_target_property(_type "${_t}" TYPE)
    set(_links)
    if(NOT _type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(_direct "${_t}" LINK_LIBRARIES)
      if(_direct)
        list(APPEND _links ${_direct})
      endif()
    endif()
    get_target_property(_interface "${_t}" INTERFACE_LINK_LIBRARIES)
    if(_interface)
      list(APPEND _links ${_interface})
    endif()
    foreach(_l IN LISTS _links)
      if(NOT _l MATCHES "[$<>]")
        list(APPEND _pending "${_l}")
      endif()
    endforeach()
  endwhile()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

# _nuv_source_directory(<file from the top of the tree> <source var> <dir var>):
# the absolute source and the folder whose CMakeLists.txt (or a file it
# includes) adds it, where its source properties are set; the folder is
# empty when this configuration did not add it (a partial one leaves some
# out).
function(_nuv_source_directory file source_var dir_var)
  set(_source "${CMAKE_SOURCE_DIR}/${file}")
  get_filename_component(_dir "${_source}" DIRECTORY)
  while(NOT EXISTS "${_dir}/CMakeLists.txt" AND NOT _dir STREQUAL CMAKE_SOURCE_DIR)
    get_filename_component(_dir "${_dir}" DIRECTORY)
  endwhile()
  set(_added "${CMAKE_SOURCE_DIR}")
  set(_pending "${CMAKE_SOURCE_DIR}")
  while(_pending)
    list(POP_FRONT _pending _parent)
    get_property(_children DIRECTORY "${_parent}" PROPERTY SUBDIRECTORIES)
    list(APPEND _added ${_children})
    list(APPEND _pending ${_children})
  endwhile()
  if(NOT _dir IN_LIST _added)
    set(_dir "")
  endif()
  set(${source_var} "${_source}" PARENT_SCOPE)
  set(${dir_var} "${_dir}" PARENT_SCOPE)
endfunction()

# nuv_apply_build_weight(<no-unity list file>): once, after every module.
function(nuv_apply_build_weight no_unity_file)
  get_property(_entries GLOBAL PROPERTY NUV_WEIGHED_TARGETS)
  get_property(_no_unity GLOBAL PROPERTY NUV_NO_UNITY_TARGETS)
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${no_unity_file}")
  if(EXISTS "${no_unity_file}")
    file(STRINGS "${no_unity_file}" _listed REGEX "^[^#]")
    foreach(_line IN LISTS _listed)
      string(STRIP "${_line}" _line)
      if(_line MATCHES "/")
        _nuv_source_directory("${_line}" _source _dir)
        if(NOT EXISTS "${_source}")
          message(FATAL_ERROR "${no_unity_file}: \"${_line}\" names no source file")
        endif()
        if(_dir)
          set_property(SOURCE "${_source}" DIRECTORY "${_dir}" PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      elseif(_line)
        list(APPEND _no_unity "${_line}")
      endif()
    endforeach()
  endif()
  foreach(_entry IN LISTS _entries)
    string(REPLACE ":" ";" _pair "${_entry}")
    list(GET _pair 0 _target)
    list(GET _pair 1 _kind)
    if(NUV_PRECOMPILED_HEADERS)
      if(NOT _kind STREQUAL "library")
        _nuv_links_qt(${_target} _qt)
        if(_qt)
          # A program that Qt compiles with -fPIC takes the libraries' header.
          set(_kind library)
        endif()
      endif()
      target_precompile_headers(${_target} REUSE_FROM nuv_pch_${_kind})
    endif()
    if(NUV_UNITY_BUILD AND NOT _target IN_LIST _no_unity)
      set_target_properties(${_target} PROPERTIES
        UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${NUV_UNITY_BATCH_SIZE})
      # In a batch every source but the first reads as an included file, so
      # GCC takes a lambda of a source file, held in a coroutine frame of a
      # header's template, for a header's type without linkage.
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${_target} PRIVATE -Wno-subobject-linkage)
      endif()
    endif()
  endforeach()
endfunction()

# nuv_library(<target> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A static library whose headers are included from the layer root,
# e.g. "platform/json/json.h" or "nuv_document/block.h".
function(nuv_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  _nuv_build_weight(${target} library)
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
# tests/data folder reachable through the NUV_TEST_DATA definition. With
# TIMEOUT <seconds> each of its tests fails once it runs longer.
function(nuv_test target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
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
  _nuv_build_weight(${target} test)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    NUV_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    NUV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    NUV_NPM_DIR="${NUV_NPM_DIR}")
  if(ARG_TIMEOUT)
    # Each test of the target fails once it runs longer (a test that must
    # not hang, whatever the machine's load).
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# nuv_benchmark(<target> SOURCES ... [DEPS ...]): built only with NUV_BENCHMARKS.
function(nuv_benchmark target)
  if(NOT NUV_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  _nuv_build_weight(${target} program)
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
  # The replay's weak hooks are the target's only if they stay apart.
  _nuv_build_weight(${target} program NO_UNITY)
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
# GCC 12 also gives such warnings (-Warray-bounds in a string's copy) at -O2
# in a few files when the standard library comes from a precompiled header:
# the word "no-precompiled-headers" among a file's fields builds it without
# (and on its own, outside any unity batch).
function(nuv_quiet_false_warnings list_file)
  if(NOT (CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13))
    return()
  endif()
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list_file}")
  file(STRINGS "${list_file}" _lines REGEX "^[^#]")
  foreach(_line IN LISTS _lines)
    string(REPLACE " " ";" _fields "${_line}")
    list(POP_FRONT _fields _file)
    _nuv_source_directory("${_file}" _source _dir)
    if(NOT EXISTS "${_source}" OR NOT _fields)
      message(FATAL_ERROR "${list_file}: \"${_line}\" does not name a source file and its warnings")
    endif()
    if(NOT _dir)
      continue()
    endif()
    set(_options)
    foreach(_warning IN LISTS _fields)
      if(_warning STREQUAL "no-precompiled-headers")
        set_property(SOURCE "${_source}" DIRECTORY "${_dir}" PROPERTY SKIP_PRECOMPILE_HEADERS ON)
        set_property(SOURCE "${_source}" DIRECTORY "${_dir}" PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
      else()
        list(APPEND _options "$<$<CONFIG:Release>:-Wno-${_warning}>")
      endif()
    endforeach()
    if(_options)
      set_property(SOURCE "${_source}" DIRECTORY "${_dir}" APPEND PROPERTY COMPILE_OPTIONS ${_options})
    endif()
  endforeach()
endfunction()
