// The canvas's per-frame geometry on the largest flowcharts the visual editor
// takes: the highlights, badges and add-step placement recomputed on every
// frame, and picking under the pointer.
#include <benchmark/benchmark.h>

#include <string>

#include "flowchart_editor/canvas.h"
#include "flowchart_editor/picking.h"
#include "flowchart_editor/render.h"
#include "platform/ui/test/test_app.h"

namespace {

namespace fe = flowchart_editor;
namespace ui = platform::ui;

// A tree of `nodes` steps, every third connection labelled.
std::string flowchart(int nodes) {
  std::string s = "flowchart TD\n";
  for (int i = 1; i < nodes; ++i) {
    // Heap numbering gives a binary tree: n5 and n6 both hang from n2. There is one connection
    // fewer than nodes, so 500 nodes make 499.
    const std::string from = "n" + std::to_string((i - 1) / 2), to = "n" + std::to_string(i);
    s += "    " + from + " -->" + (i % 3 == 0 ? "|Yes| " : " ") + to + "[Step " + std::to_string(i) + "]\n";
  }
  return s;
}

// Puts an editor into a fixed, finished state by hand, so the benchmarks time the geometry and not
// the layout or a window. The app is declared before the editor handle and therefore outlives it.
struct Scene {
  ui::test::TestApp t;
  ui::Entity<fe::FlowchartEditor> editor;

  explicit Scene(int nodes) {
    const std::string source = flowchart(nodes);
    auto result = fe::render_flowchart({source, true, false});
    editor = fe::FlowchartEditor::create(t.app(), source, false, false);
    editor.update(t.app(), [&](fe::FlowchartEditor& e, ui::Context<fe::FlowchartEditor>&) {
      fe::FlowchartRender r;
      if (result) {
        r.connection_edges = result->connection_edges;
        r.connection_paths = result->connection_paths;
        r.layout = result->layout;
        r.size = result->size;
      }
      e.render = std::move(r);
      e.render_pending = false;
      e.render_error.reset();
      e.canvas_bounds = {{0, 0}, {1200, 800}};
      e.zoom = 0.5f;
      e.pan = {20, 20};
      // The selected node feeds the add-button search, and the hovered connection gives the
      // highlight code a row to clip instead of leaving early on each one.
      e.selection = fe::CanvasItem::make_node("n" + std::to_string(nodes / 2));
      e.hover = fe::CanvasItem::make_connection(3);
    });
    t.run_until_parked();
  }
  const fe::FlowchartEditor& read() { return editor.read(t.app()); }
};

void BM_FrameGeometry(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  const fe::FlowchartEditor& e = scene.read();
  const auto& layout = *e.render->layout;
  const std::string& selected = e.selection.node;
  ui::Bounds box{};
  for (const auto& n : layout.nodes)
    if (n.id == selected) {
      // Layout coordinates name a node's centre, so half the size is taken off to get the corner.
      const ui::Point tl = fe::canvas::to_canvas({n.x - n.width / 2, n.y - n.height / 2}, e.zoom, e.pan);
      box = {tl, {float(n.width * e.zoom), float(n.height * e.zoom)}};
    }
  // One iteration stands for one frame: highlight and badge for each row, then a single button
  // placement.
  for (auto _ : state) {
    for (std::size_t row = 0; row < layout.edges.size(); ++row) {
      benchmark::DoNotOptimize(fe::canvas::highlight_segments(row, e));
      benchmark::DoNotOptimize(fe::canvas::badge_position(row, e));
    }
    const auto candidates = fe::canvas::add_button_candidates(box);
    benchmark::DoNotOptimize(fe::canvas::place_add_button(candidates, e.canvas_bounds.size, e));
  }
  // Reports the row count beside the time, since the work grows with it.
  state.counters["rows"] = double(layout.edges.size());
}
BENCHMARK(BM_FrameGeometry)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_HitTest(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  const fe::FlowchartEditor& e = scene.read();
  float x = 0;
  for (auto _ : state) {
    // Sweeps the pointer across the 1200-pixel canvas at mid-height in 7.3-pixel steps, so
    // successive picks meet different items. It wraps after 1190 and so never passes 1197.3.
    x = x > 1190 ? 0 : x + 7.3f;
    benchmark::DoNotOptimize(e.hit_test({x, 400}));
  }
}
BENCHMARK(BM_HitTest)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
