# Entity-relationship diagrams: reader, layout, renderer with cardinality marks.
target_sources(plovex_diagrams PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render.cpp)
target_link_libraries(plovex_diagrams PRIVATE platform_graph_layout)

nuv_test(plovex_er_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/er_test.cpp
  DEPS plovex_diagrams platform_graph_layout)
if(TARGET plovex_er_tests)
  target_compile_definitions(plovex_er_tests PRIVATE ER_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/tests/data")
endif()
nuv_benchmark(plovex_er_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/er_bench.cpp DEPS plovex_diagrams)
nuv_fuzzer(plovex_er_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/er_fuzz.cpp DEPS plovex_diagrams)
