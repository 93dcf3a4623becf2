# Flowcharts: reader, shapes, layout over the layered graph layout, renderer.
target_sources(plovex_diagrams PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shapes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render.cpp)
target_link_libraries(plovex_diagrams PRIVATE platform_graph_layout)

nuv_test(plovex_flowchart_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/parser_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/layout_render_test.cpp
  DEPS plovex_diagrams)
if(TARGET plovex_flowchart_tests)
  target_compile_definitions(plovex_flowchart_tests PRIVATE FLOWCHART_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/tests/data")
endif()

nuv_benchmark(plovex_flowchart_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/flowchart_bench.cpp DEPS plovex_diagrams)
nuv_fuzzer(plovex_flowchart_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/flowchart_fuzz.cpp DEPS plovex_diagrams)
