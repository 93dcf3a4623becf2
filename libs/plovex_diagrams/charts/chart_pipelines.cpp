/*
 * Turns the masked text of a chart into a Scene in two steps, parsing and then rendering. One
 * template holds the control flow, and the macro stamps out a public function per chart kind
 * around it. The functions share no state.
 */
#include "plovex_diagrams/charts/chart_pipelines.h"

#include "plovex_diagrams/charts/gantt.h"
#include "plovex_diagrams/charts/kanban.h"
#include "plovex_diagrams/charts/packet.h"
#include "plovex_diagrams/charts/pie.h"
#include "plovex_diagrams/charts/quadrant.h"
#include "plovex_diagrams/charts/radar.h"
#include "plovex_diagrams/charts/sankey.h"
#include "plovex_diagrams/charts/treemap.h"
#include "plovex_diagrams/charts/treeview.h"
#include "plovex_diagrams/charts/venn.h"
#include "plovex_diagrams/charts/xychart.h"

namespace plovex_diagrams::charts {

namespace {
// A parse error is moved out to the caller unchanged and rendering is skipped, so the dereference
// below is reached only with a value present.
template <class Parse, class Render>
ChartResult run(std::string_view text, const RenderOptions& options, Parse parse, Render render) {
  auto parsed = parse(text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return render(*parsed, options);
}
}  // namespace

// The kind serves both as the namespace to call into and, pasted, as the start of the function
// name.
#define PLOVEX_CHART_PIPELINE(kind, render_fn)                                                       \
  ChartResult kind##_pipeline(std::string_view text, const RenderOptions& options, std::uint8_t) {   \
    return run(text, options, [](std::string_view t) { return kind::parse(t); },                     \
               [](const auto& d, const RenderOptions& o) { return kind::render_fn(d, o); });        \
  }

// Gantt and kanban need render_scene because their render returns a pair of scene and regions.
PLOVEX_CHART_PIPELINE(gantt, render_scene)
PLOVEX_CHART_PIPELINE(pie, render_scene)
PLOVEX_CHART_PIPELINE(kanban, render_scene)
PLOVEX_CHART_PIPELINE(packet, render)
PLOVEX_CHART_PIPELINE(quadrant, render)
PLOVEX_CHART_PIPELINE(sankey, render)
PLOVEX_CHART_PIPELINE(treemap, render)
PLOVEX_CHART_PIPELINE(xychart, render)
PLOVEX_CHART_PIPELINE(radar, render)
PLOVEX_CHART_PIPELINE(venn, render)
PLOVEX_CHART_PIPELINE(treeview, render)

#undef PLOVEX_CHART_PIPELINE

}  // namespace plovex_diagrams::charts
