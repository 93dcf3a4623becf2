# C4 diagrams: reader, grid layout, orthogonal router, relationship placement, renderer.
target_sources(plovex_diagrams PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/routing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/placement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render.cpp)

nuv_test(plovex_c4_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/parser_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/layout_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/routing_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/render_test.cpp
  DEPS plovex_diagrams)
if(TARGET plovex_c4_tests)
  target_compile_definitions(plovex_c4_tests PRIVATE C4_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/tests/data")
endif()

nuv_benchmark(plovex_c4_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/c4_bench.cpp DEPS plovex_diagrams)
nuv_fuzzer(plovex_c4_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/c4_fuzz.cpp DEPS plovex_diagrams)
