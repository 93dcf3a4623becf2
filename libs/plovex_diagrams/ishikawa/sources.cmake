# Ishikawa diagrams: indentation reader and fish-bone renderer.
target_sources(plovex_diagrams PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ishikawa.cpp)
nuv_test(plovex_ishikawa_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ishikawa_test.cpp DEPS plovex_diagrams)
if(TARGET plovex_ishikawa_tests)
  target_compile_definitions(plovex_ishikawa_tests PRIVATE ISHIKAWA_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/tests/data")
endif()
