# State diagrams: reader, layout graph and refinements, layout, renderer.
target_sources(plovex_diagrams PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graph.cpp
  ${CMAKE_CURRENT_LIST_DIR}/refine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render.cpp)
target_link_libraries(plovex_diagrams PRIVATE platform_graph_layout)

nuv_test(plovex_state_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/parser_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/layout_render_test.cpp
  DEPS plovex_diagrams platform_graph_layout)
if(TARGET plovex_state_tests)
  target_compile_definitions(plovex_state_tests PRIVATE STATE_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/tests/data")
endif()
nuv_benchmark(plovex_state_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/state_bench.cpp DEPS plovex_diagrams)
nuv_fuzzer(plovex_state_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/state_fuzz.cpp DEPS plovex_diagrams)
