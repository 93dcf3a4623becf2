# Mindmaps: indentation reader, radial start refined by the force layout, renderer.
target_sources(plovex_diagrams PRIVATE ${CMAKE_CURRENT_LIST_DIR}/mindmap.cpp)
target_link_libraries(plovex_diagrams PRIVATE platform_graph_layout)
nuv_test(plovex_mindmap_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/mindmap_test.cpp DEPS plovex_diagrams)
