# Architecture diagrams: line reader and force-layout renderer.
target_sources(plovex_diagrams PRIVATE ${CMAKE_CURRENT_LIST_DIR}/architecture.cpp)
target_link_libraries(plovex_diagrams PRIVATE platform_graph_layout)
nuv_test(plovex_architecture_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/architecture_test.cpp DEPS plovex_diagrams)
