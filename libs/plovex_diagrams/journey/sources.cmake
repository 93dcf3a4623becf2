# User journeys: line reader and renderer.
target_sources(plovex_diagrams PRIVATE ${CMAKE_CURRENT_LIST_DIR}/journey.cpp)
nuv_test(plovex_journey_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/journey_test.cpp DEPS plovex_diagrams)
if(TARGET plovex_journey_tests)
  target_compile_definitions(plovex_journey_tests PRIVATE JOURNEY_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/tests/data")
endif()
