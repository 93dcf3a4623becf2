# Block diagrams: line reader and grid renderer.
target_sources(plovex_diagrams PRIVATE ${CMAKE_CURRENT_LIST_DIR}/block.cpp)
nuv_test(plovex_block_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/block_test.cpp DEPS plovex_diagrams)
if(TARGET plovex_block_tests)
  target_compile_definitions(plovex_block_tests PRIVATE BLOCK_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/tests/data")
endif()
