# Chart diagram kinds: Gantt, pie, kanban, packet, quadrant, Sankey, treemap,
# XY chart, radar, Venn and tree view.
set(_plovex_chart_sources "")
foreach(_k chart_common chart_pipelines gantt pie kanban packet quadrant sankey treemap xychart radar venn treeview)
  list(APPEND _plovex_chart_sources "${CMAKE_CURRENT_LIST_DIR}/${_k}.cpp")
endforeach()
target_sources(plovex_diagrams PRIVATE ${_plovex_chart_sources})

file(GLOB _plovex_chart_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/tests/*_test.cpp")
nuv_test(plovex_charts_tests SOURCES ${_plovex_chart_tests} DEPS plovex_diagrams)
if(TARGET plovex_charts_tests)
  target_compile_definitions(plovex_charts_tests PRIVATE CHARTS_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/tests/data")
endif()

nuv_benchmark(plovex_charts_bench SOURCES "${CMAKE_CURRENT_LIST_DIR}/bench/charts_bench.cpp" DEPS plovex_diagrams)
