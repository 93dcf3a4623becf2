# Requirement diagrams: reader, layout, renderer.
target_sources(plovex_diagrams PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render.cpp)
target_link_libraries(plovex_diagrams PRIVATE platform_graph_layout)

nuv_test(plovex_requirement_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/requirement_test.cpp
  DEPS plovex_diagrams)
if(TARGET plovex_requirement_tests)
  target_compile_definitions(plovex_requirement_tests PRIVATE
    REQUIREMENT_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/tests/data")
endif()
nuv_benchmark(plovex_requirement_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/requirement_bench.cpp DEPS plovex_diagrams)
nuv_fuzzer(plovex_requirement_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/requirement_fuzz.cpp DEPS plovex_diagrams)
