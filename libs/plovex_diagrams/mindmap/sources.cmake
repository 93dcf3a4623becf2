# Mindmaps: indentation reader, two-sided tree layout, renderer.
target_sources(plovex_diagrams PRIVATE ${CMAKE_CURRENT_LIST_DIR}/mindmap.cpp)
target_link_libraries(plovex_diagrams PRIVATE platform_graph_layout)
nuv_test(plovex_mindmap_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/mindmap_test.cpp DEPS plovex_diagrams)

# Render time of every structure diagram kind (mindmap, timeline,
# architecture, block, journey, git graph, Ishikawa) at 200 elements.
nuv_benchmark(plovex_structure_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/structure_bench.cpp DEPS plovex_diagrams)
