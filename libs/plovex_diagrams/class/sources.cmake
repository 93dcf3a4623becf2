# Class diagrams: reader, layout, renderer.
target_sources(plovex_diagrams PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render.cpp)
target_link_libraries(plovex_diagrams PRIVATE platform_graph_layout)

nuv_test(plovex_class_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/parser_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/layout_render_test.cpp
  DEPS plovex_diagrams)
if(TARGET plovex_class_tests)
  target_compile_definitions(plovex_class_tests PRIVATE CLASS_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/tests/data")
endif()
nuv_benchmark(plovex_class_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/class_bench.cpp DEPS plovex_diagrams)
nuv_fuzzer(plovex_class_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/class_fuzz.cpp DEPS plovex_diagrams)
