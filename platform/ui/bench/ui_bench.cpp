// Frame pipeline and layout timings (release build):
// 10,000-node layout, a frame of 256 text blocks, lists of 10,000 rows,
// and frames of 256 distinct paragraphs shaped with the system's fonts.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/bench/diagram_layer.h"
#include "platform/ui/test/test_app.h"
#include "platform/ui/ui.h"

namespace platform::ui {
namespace ui = platform::ui;
namespace {

// Each iteration builds the tree from the leaves up, because request_layout takes the ids of
// children that already exist. 100 rows of 99 cells, the rows themselves and the root make 9,900 +
// 100 + 1 = 10,001 nodes. Building the styles is timed along with compute_layout.
void BM_Layout10000Nodes(benchmark::State& state) {
  LayoutEngine eng;
  for (auto _ : state) {
    // Drops the nodes of the previous iteration; otherwise the tree, and the node count read at
    // the end, would grow with the iterations.
    eng.clear();
    std::vector<LayoutId> rows;
    for (int r = 0; r < 100; ++r) {
      std::vector<LayoutId> cells;
      for (int c = 0; c < 99; ++c) {
        Style s;
        // The moduli 3, 7 and 5 vary neighbouring cells: cell 8 gets grow 2, basis 11 px and
        // height 15 px.
        s.grow = static_cast<float>(c % 3);
        s.basis = px(static_cast<float>(10 + c % 7));
        s.height = px(static_cast<float>(12 + c % 5));
        s.padding = EdgesOf<Length>::all(px(1));
        cells.push_back(eng.request_layout(s, {}));
      }
      Style row;
      // The bases of a row's cells add up to 1,284 px and its 98 gaps to 196 px, more than the
      // 1,280 px available, so rows do break into several lines.
      row.wrap = FlexWrap::Wrap;
      row.column_gap = px(2);
      row.align_items = Align::Center;
      rows.push_back(eng.request_layout(row, cells));
    }
    Style root;
    root.direction = FlexDirection::Column;
    root.overflow_y = Overflow::Scroll;
    LayoutId id = eng.request_layout(root, rows);
    eng.compute_layout(id, {1280, 850});
    benchmark::DoNotOptimize(eng.layout_bounds(id));
  }
  state.counters["nodes"] = static_cast<double>(eng.node_count());
}
BENCHMARK(BM_Layout10000Nodes)->Unit(benchmark::kMillisecond);

const std::string kParagraph =
    "The quick brown fox jumps over the lazy dog while the editor measures every word of this "
    "paragraph to wrap it at the width of its block.";

struct Blocks {
  ScrollHandle scroll;
  AnyElement render(Window&, Context<Blocks>&) {
    Div col = div().id("doc").flex_col().size_full().overflow_y_scroll().track_scroll(scroll).p(px(24)).gap(px(8));
    for (int i = 0; i < 256; ++i) {
      col = std::move(col).child(div()
                                     .id(ElementId("block", static_cast<uint64_t>(i)))
                                     .flex_col()
                                     .p(px(4))
                                     .rounded(3)
                                     .bg(rgb(0xf0f0f0))
                                     .hover([](Style& s) { s.background = rgb(0xe0e0ff); })
                                     .child(div().flex().gap(px(4)).child(text("¶")).child(text(kParagraph))));
    }
    return col;
  }
};

// The window is opened outside the timed loop. Nothing in the view changes between iterations, so
// refresh() asks for a new frame before draw_window makes it.
void BM_Frame256Blocks(benchmark::State& state) {
  test::TestApp t;
  auto win = t.open_window<Blocks>({1280, 850});
  for (auto _ : state) {
    win.window().refresh();
    t.app().draw_window(win.id());
  }
  state.counters["primitives"] = static_cast<double>(win.scene().primitives.size());
}
BENCHMARK(BM_Frame256Blocks)->Unit(benchmark::kMillisecond);

// 256 different paragraphs of a document column, shaped with the system's
// fonts; a new generation makes every paragraph a text not seen before.
struct Paragraphs {
  uint64_t generation = 0;

  // The text depends on the two arguments alone, so an unchanged generation gives the same 256
  // strings again. It opens with both numbers, "Paragraph 3.7:" for index 3 of generation 7, which
  // keeps paragraphs distinct even if their words coincide.
  static std::string paragraph(uint64_t generation, uint64_t index) {
    static const char* const words[] = {
        "markdown", "editor",  "paragraph", "wraps",  "across", "the",    "column",  "with",    "emphasis",
        "links",    "code",    "spans",     "and",    "lists",  "every",  "block",   "keeps",   "its",
        "source",   "text",    "while",     "fonts",  "shape",  "glyphs", "quickly", "through", "a",
        "cache",    "of",      "lines",     "layout", "width",  "height", "caret",   "heading", "table"};
    constexpr size_t n = sizeof(words) / sizeof(words[0]);
    // Unsigned arithmetic wraps by definition. The + 1 keeps generation 0, index 0 from seeding
    // with 0, a value the steps in next() would never leave.
    uint64_t x = (generation * 1000003 + index) * 0x9E3779B97F4A7C15ull + 1;
    auto next = [&] {
      x ^= x >> 33;
      x *= 0xff51afd7ed558ccdull;
      x ^= x >> 29;
      return x;
    };
    std::string out = "Paragraph " + std::to_string(index) + "." + std::to_string(generation) + ":";
    size_t count = 30 + next() % 40;
    for (size_t w = 0; w < count; ++w) {
      out += ' ';
      out += words[next() % n];
    }
    out += '.';
    return out;
  }

  AnyElement render(Window&, Context<Paragraphs>&) {
    Div col = div().id("doc").flex_col().size_full().overflow_y_scroll().items_center().p(px(24)).gap(px(8));
    for (uint64_t i = 0; i < 256; ++i)
      col = std::move(col).child(div()
                                     .id(ElementId("para", i))
                                     .w(px(720))
                                     .flex_col()
                                     .p(px(4))
                                     .child(text(paragraph(generation, i))));
    return col;
  }
};

template <class V>
test::TestWindow<V> open_with_system_fonts(test::TestApp& t) {
  // Replaced before the window opens, so that the window does not begin with the text system the
  // test platform came with.
  t.platform().text_ = platform::text::make_system_text_system();
  return t.open_window<V>({1280, 850});
}

// The generation stays 0, so after the first frame the paragraphs are ones already drawn. Building
// their strings again in render is part of the time.
void BM_WarmFrame256Paragraphs(benchmark::State& state) {
  test::TestApp t;
  auto win = open_with_system_fonts<Paragraphs>(t);
  for (auto _ : state) {
    win.window().refresh();
    t.app().draw_window(win.id());
  }
  state.counters["primitives"] = static_cast<double>(win.scene().primitives.size());
}
BENCHMARK(BM_WarmFrame256Paragraphs)->Unit(benchmark::kMillisecond);

// The window opens at generation 0 and each iteration raises it before the frame is drawn, so no
// paragraph text repeats during the run.
void BM_FirstFrame256NewParagraphs(benchmark::State& state) {
  test::TestApp t;
  auto win = open_with_system_fonts<Paragraphs>(t);
  for (auto _ : state) {
    // Draws the frame once the view has changed.
    win.update([](Paragraphs& v, Window&, Context<Paragraphs>& cx) {
      ++v.generation;
      cx.notify();
    });
  }
}
BENCHMARK(BM_FirstFrame256NewParagraphs)->Unit(benchmark::kMillisecond);

// Making as many entities as a long document has blocks, room made first
// (the entity table's growth and the cells, not the values, are timed).
struct Cell {
  int value = 0;
};

// The app is held by pointer so that it can be destroyed while the timer is paused. Setting it up
// is untimed too, whereas reserve_entities is inside the timed part.
void BM_New140000Entities(benchmark::State& state) {
  constexpr int kCount = 140000;
  for (auto _ : state) {
    state.PauseTiming();
    auto t = std::make_unique<test::TestApp>();
    std::vector<Entity<Cell>> cells;
    cells.reserve(kCount);
    state.ResumeTiming();
    // Made inside one update, as a window builds its editors.
    t->app().update([&](App& app) {
      app.reserve_entities(kCount);
      for (int i = 0; i < kCount; ++i) cells.push_back(app.new_entity<Cell>([&](Context<Cell>&) { return Cell{i}; }));
    });
    state.PauseTiming();
    // The handles go first, while the app whose entities they refer to still exists.
    cells.clear();
    t.reset();
    // The timer has to run again when an iteration ends, since the library stops it itself after
    // the last one.
    state.ResumeTiming();
  }
}
BENCHMARK(BM_New140000Entities)->Unit(benchmark::kMillisecond);

struct LongList {
  ListState state{10000, ListAlignment::Top, 200, [](size_t ix, Window&, App&) {
                    return AnyElement(div().id(ElementId("row", ix)).p(px(2)).child(text(kParagraph)));
                  }};
  AnyElement render(Window&, Context<LongList>&) { return div().size_full().child(list(state).size_full()); }
};

void BM_List10000Rows(benchmark::State& state) {
  test::TestApp t;
  auto win = t.open_window<LongList>({1280, 850});
  int frame = 0;
  for (auto _ : state) {
    // Scrolls on even frames only, so the mean covers about equal shares of still and scrolling
    // frames.
    if (++frame % 2 == 0) win.window().dispatch_event(ScrollWheelEvent{{100, 100}, {0, -3}, true, {}});
    win.window().refresh();
    t.app().draw_window(win.id());
  }
}
BENCHMARK(BM_List10000Rows)->Unit(benchmark::kMillisecond);

// Rows have one fixed height, 20 px, so the 850 px window holds 42.5 of them. The callback gets a
// half-open range and builds just those rows.
struct UniformRows {
  AnyElement render(Window&, Context<UniformRows>&) {
    return div().size_full().child(uniform_list("rows", 10000, [](size_t start, size_t end, Window&, App&) {
                                     std::vector<AnyElement> out;
                                     for (size_t i = start; i < end; ++i)
                                       out.push_back(div().id(ElementId("row", i)).h(px(20)).child(text("row")));
                                     return out;
                                   }).size_full());
  }
};

void BM_UniformList10000Rows(benchmark::State& state) {
  test::TestApp t;
  auto win = t.open_window<UniformRows>({1280, 850});
  for (auto _ : state) {
    win.window().dispatch_event(ScrollWheelEvent{{100, 100}, {0, -1}, true, {}});
    win.window().refresh();
    t.app().draw_window(win.id());
  }
}
BENCHMARK(BM_UniformList10000Rows)->Unit(benchmark::kMillisecond);

// 256 block-like views, each cached: moving the pointer from one block to
// another restyles the two from their element state and renders no view.
struct Block {
  uint64_t index = 0;
  int renders = 0;
  AnyElement render(Window&, Context<Block>&) {
    ++renders;
    return div()
        .id(ElementId("block", index))
        .flex_col()
        .p(px(4))
        .rounded(3)
        .bg(rgb(0xf0f0f0))
        .hover([](Style& s) { s.background = rgb(0xe0e0ff); })
        .child(div().flex().gap(px(4)).child(text("¶")).child(text(kParagraph)));
  }
};

// The views are created once, in the constructor, and kept through their entities. Creating them
// in render would give new views for each frame and leave cached_view nothing to reuse.
struct BlockViews {
  std::vector<Entity<Block>> blocks;
  explicit BlockViews(Context<BlockViews>& cx) {
    for (uint64_t i = 0; i < 256; ++i)
      blocks.push_back(cx.app().new_entity<Block>([i](Context<Block>&) { return Block{i}; }));
  }
  AnyElement render(Window&, Context<BlockViews>&) {
    Div col = div().id("doc").flex_col().size_full().p(px(24)).gap(px(8));
    for (auto& b : blocks) col = std::move(col).child(cached_view(b));
    return col;
  }
};

void BM_HoverIn256BlockViews(benchmark::State& state) {
  test::TestApp t;
  // The column does not scroll, so the window is made very tall to give the 256 blocks room and
  // let the pointer reach block 200.
  auto win = t.open_window<BlockViews>({1280, 20000});
  Bounds a = *win.bounds("block#3"), b = *win.bounds("block#200");
  uint64_t renders_before = win.window().view_renders();
  int frame = 0;
  for (auto _ : state) {
    // Iteration 1 goes to block 3, iteration 2 to block 200 and so on, so each further move leaves
    // one block and enters the other. Without refresh(), the frame has to come from the hover
    // change alone.
    Bounds over = ++frame % 2 ? a : b;
    win.window().dispatch_event(MouseMoveEvent{over.center(), std::nullopt, {}});
    t.app().draw_window(win.id());
  }
  // frame equals the iteration count here; a result of 0 means that hovering rendered no view.
  state.counters["views rendered per frame"] =
      static_cast<double>(win.window().view_renders() - renders_before) / static_cast<double>(frame);
}
BENCHMARK(BM_HoverIn256BlockViews)->Unit(benchmark::kMillisecond);

// A measured list of 10,000 rows none of which was measured: revealing row
// 9,000 and drawing the frame.
void BM_RevealRow9000Of10000Unmeasured(benchmark::State& state) {
  test::TestApp t;
  auto win = t.open_window<LongList>({1280, 850});
  // The explicit return type matters: without it the lambda would return a copy, which this
  // reference could not bind to. The reference points into the root view, so win must stay open
  // while it is used.
  ListState& list = win.root_entity().update(t.app(), [](LongList& v, Context<LongList>&) -> ListState& { return v.state; });
  for (auto _ : state) {
    state.PauseTiming();
    // Forgets the measurements of the previous iteration, untimed; otherwise only the first one
    // would start from unmeasured rows.
    list.reset(10000);
    state.ResumeTiming();
    list.scroll_to_reveal_item(9000);
    win.window().refresh();
    t.app().draw_window(win.id());
  }
  // Checks that the last frame really showed the row; if not, the run is reported as an error.
  if (!list.bounds_for_item(9000)) state.SkipWithError("row 9000 not shown");
}
BENCHMARK(BM_RevealRow9000Of10000Unmeasured)->Unit(benchmark::kMillisecond);

using bench::diagram_layer;

struct Diagram {
  std::shared_ptr<CanvasLayer> layer = diagram_layer();
  Transform view;
  AnyElement render(Window&, Context<Diagram>&) {
    return div().size_full().child(vector_canvas().layer(layer).transform(view).size_full());
  }
};

// Panning a canvas of 2,000 paths: a frame per step of the pan; the paths
// stay flattened (the counter shows how often they were cut).
void BM_PanCanvas2000Paths(benchmark::State& state) {
  test::TestApp t;
  auto win = t.open_window<Diagram>({1280, 850});
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    win.root_entity().update(t.app(), [&](Diagram& d, Context<Diagram>& cx) {
      // The pan repeats every 200 frames: frame 201 moves by (-1, -1) like frame 1. A translation
      // leaves the scale alone, so CanvasLayer::primitives can keep returning its cached list.
      d.view = Transform::translate(-static_cast<float>(frame % 200), -static_cast<float>(frame % 50));
      cx.notify();
    });
    t.app().draw_dirty_windows();
  }
  state.counters["flattenings"] = static_cast<double>(win.root().layer->flattenings());
  state.counters["paths"] = static_cast<double>(win.root().layer->items().size());
}
BENCHMARK(BM_PanCanvas2000Paths)->Unit(benchmark::kMillisecond);

NUV_ACTION(bench, Insert);

struct Typing {
  std::string text;
  FocusHandle focus;
  explicit Typing(Context<Typing>& cx) : focus(cx.focus_handle()) {}
  AnyElement render(Window&, Context<Typing>& cx) {
    Div col = div().flex_col().size_full().key_context("Editor").track_focus(focus).on_action<Insert>(
        cx.listener([](Typing& t, const Insert&, Window&, Context<Typing>& cx) {
          t.text += "x";
          cx.notify();
        }));
    // Qualified because the member text hides the function of that name here.
    for (int i = 0; i < 256; ++i) col = std::move(col).child(ui::text(i == 0 ? text : kParagraph));
    return col;
  }
};

// The "x" matches the binding and becomes an Insert action, whose listener in Typing appends a
// letter and notifies; run_until_parked then works off what that queued. The first text grows by
// one letter per iteration.
void BM_KeystrokeToFrame(benchmark::State& state) {
  test::TestApp t;
  (void)t.app().bind_keys({{"x", Insert{}, "Editor"}});
  auto win = t.open_window<Typing>({1280, 850});
  // The binding applies in the "Editor" context, so the column that carries this key_context needs
  // the focus for the key to reach its handler.
  win.update([](Typing& v, Window& w, Context<Typing>&) { v.focus.focus(w); });
  auto key = *Keystroke::parse_typed("x");
  for (auto _ : state) {
    win.window().dispatch_event(KeyDownEvent{key, false});
    t.run_until_parked();
  }
}
BENCHMARK(BM_KeystrokeToFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace platform::ui

// Defines main, hence its place outside the namespaces; it runs the benchmarks that the BENCHMARK
// lines registered.
BENCHMARK_MAIN();
