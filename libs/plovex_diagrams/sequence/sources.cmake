# Sequence diagrams: reader, layout, renderer.
target_sources(plovex_diagrams PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render.cpp)

nuv_test(plovex_sequence_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/parser_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/layout_render_test.cpp
  DEPS plovex_diagrams)
if(TARGET plovex_sequence_tests)
  target_compile_definitions(plovex_sequence_tests PRIVATE SEQUENCE_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/tests/data")
endif()

nuv_benchmark(plovex_sequence_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/sequence_bench.cpp DEPS plovex_diagrams)
nuv_fuzzer(plovex_sequence_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/sequence_fuzz.cpp DEPS plovex_diagrams)
