# Timelines: line reader and fixed-grid renderer.
target_sources(plovex_diagrams PRIVATE ${CMAKE_CURRENT_LIST_DIR}/timeline.cpp)
nuv_test(plovex_timeline_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/timeline_test.cpp DEPS plovex_diagrams)
if(TARGET plovex_timeline_tests)
  target_compile_definitions(plovex_timeline_tests PRIVATE TIMELINE_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/tests/data")
endif()
