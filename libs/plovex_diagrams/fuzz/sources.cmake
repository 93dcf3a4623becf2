# One fuzz target per diagram kind that has no reader-specific fuzzer in its
# own folder, all built from kind_fuzz.cpp with the kind's header keyword; the
# seeds of each are in corpus/<keyword>.
foreach(_keyword pie timeline kanban gantt gitGraph xychart mindmap sankey packet quadrantChart venn radar journey
                 treeView ishikawa treemap architecture block)
  string(TOLOWER "${_keyword}" _lower)
  nuv_fuzzer(plovex_${_lower}_fuzz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/kind_fuzz.cpp
    DEPS plovex_diagrams
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/${_keyword})
  if(TARGET plovex_${_lower}_fuzz)
    target_compile_definitions(plovex_${_lower}_fuzz PRIVATE PLOVEX_FUZZ_KEYWORD="${_keyword}")
  endif()
endforeach()
