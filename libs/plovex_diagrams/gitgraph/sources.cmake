# Git graphs: line reader and lane renderer.
target_sources(plovex_diagrams PRIVATE ${CMAKE_CURRENT_LIST_DIR}/gitgraph.cpp)
nuv_test(plovex_gitgraph_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/gitgraph_test.cpp DEPS plovex_diagrams)
if(TARGET plovex_gitgraph_tests)
  target_compile_definitions(plovex_gitgraph_tests PRIVATE GITGRAPH_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/tests/data")
endif()
