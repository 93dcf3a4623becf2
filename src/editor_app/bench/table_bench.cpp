// A document that is one table of 10,000 rows and 8 columns, in a headless
// window: opening it to its first frame, scrolling one screen per frame,
// sorting by a column through the table action, and typing one character
// in a cell to the next frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../tests/window.h"
#include "text_input/text_input.h"

namespace {

using namespace nuv::editor_app;
using namespace nuv::editor_app::testing;
using Cell = std::pair<std::size_t, std::size_t>;

constexpr std::size_t kRows = 10'000, kColumns = 8;

// Numbers, words and dates in the columns, in no particular order.
const std::string& document() {
  static const std::string text = [] {
    std::string t = "| Id | Name | City | Qty | Price | Date | Code | Note |\n"
                    "| ---: | --- | --- | ---: | ---: | --- | --- | --- |\n";
    const char* names[] = {"pear", "fig", "kiwi", "plum", "apple", "lime", "date", "melon"};
    const char* cities[] = {"Oslo", "Lima", "Rome", "Kyiv", "Pune", "Bern", "Cork"};
    unsigned seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) % 100000; };
    for (std::size_t r = 0; r < kRows; ++r) {
      t += "| " + std::to_string(next()) + " | " + names[next() % 8] + " " + std::to_string(r) + " | " +
           cities[next() % 7] + " | " + std::to_string(next() % 500) + " | " + std::to_string(next() % 1000) + "." +
           std::to_string(next() % 100) + " | 2026-" + std::to_string(1 + next() % 12) + "-" +
           std::to_string(1 + next() % 28) + " | C" + std::to_string(next()) + " | a *short* note |\n";
    }
    return t;
  }();
  return text;
}

// Two frames after the first one (a small scroll down and back): the
// layouts made for the first frame and no longer used are let go here.
void settle(WindowFixture& f) {
  f.win->scroll_wheel({450, 350}, {0, -2});
  f.win->scroll_wheel({450, 350}, {0, 2});
}

// An open table whose first frames are behind it.
std::unique_ptr<WindowFixture> opened() {
  auto f = std::make_unique<WindowFixture>();
  f->open(document(), "table.md");
  f->app.run_until_parked();
  settle(*f);
  return f;
}

void check_table(benchmark::State& state, const WindowFixture& f) {
  if (f.block_count() != 1 || f.block(0).table().table_rows.size() != kRows + 1)
    state.SkipWithError("the document did not open as one table");
}

// Also reports the two frames that follow the first one (settle_ms).
void BM_TableOpenToFirstFrame(benchmark::State& state) {
  double settling = 0;
  for (auto _ : state) {
    auto f = std::make_unique<WindowFixture>();
    f->app.run_until_parked();
    const auto start = std::chrono::steady_clock::now();
    f->open(document(), "table.md");
    f->app.run_until_parked();
    const auto first = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(first - start).count());
    check_table(state, *f);
    settle(*f);
    settling += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - first).count();
  }
  state.counters["settle_ms"] = settling / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TableOpenToFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// One screen down per frame through the wheel; back to the top once the
// last row is in view.
void BM_TableScrollOneScreen(benchmark::State& state) {
  auto f = opened();
  check_table(state, *f);
  const float screen = f->win->window().viewport_size().height;
  const Point centre{450, 350};
  const std::string last = "table-row#" + std::to_string(kRows);
  const auto header_top = f->win->bounds("table-row#0");
  bool moved = false;
  for (auto _ : state) {
    f->win->scroll_wheel(centre, {0, -screen});
    state.PauseTiming();
    const auto header = f->win->bounds("table-row#0");
    moved = moved || !header || !header_top || header->top() != header_top->top();
    if (const auto end = f->win->bounds(last); end && end->bottom() <= screen) f->win->scroll_wheel(centre, {0, 1e9f});
    state.ResumeTiming();
  }
  state.counters["screen_px"] = screen;
  if (!moved) state.SkipWithError("the table did not scroll");
}
BENCHMARK(BM_TableScrollOneScreen)->Unit(benchmark::kMillisecond);

// Ascending and descending by turns, so every run reorders the rows.
void BM_TableSortByColumn(benchmark::State& state) {
  auto f = opened();
  check_table(state, *f);
  const std::size_t column = static_cast<std::size_t>(state.range(0));
  bool ascending = true;
  for (auto _ : state) {
    f->edit(0, [&](be::BlockEditor& e, Context<be::BlockEditor>& cx, Window& window) {
      e.table().active_cell = Cell{1, column};
      e.apply_table_action(ascending ? be::TableAction::SortAscending : be::TableAction::SortDescending, window, cx);
    });
    ascending = !ascending;
  }
  if (!f->block(0).current_table_sort(f->app.app())) state.SkipWithError("the table was not sorted");
}
BENCHMARK(BM_TableSortByColumn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One character typed into a focused cell in the middle of the table, to
// the next frame (the table written back into the source, one undo step).
void BM_TableCellEditToNextFrame(benchmark::State& state) {
  auto f = opened();
  check_table(state, *f);
  text_input::register_actions(f->app.app());
  const std::size_t row = kRows / 2, column = 1;
  f->edit(0, [&](be::BlockEditor& e, Context<be::BlockEditor>& cx, Window& window) {
    e.table().table_rows[row][column].update(cx.app(),
                                             [&](text_input::TextInput& t, Context<text_input::TextInput>& tc) {
                                               t.move_to(t.text.size(), tc);
                                               t.focus_handle.focus(window);
                                             });
    e.table().active_cell = Cell{row, column};
  });
  f->win->type("x");  // warm
  for (auto _ : state) f->win->type("x");
  if (f->source().find("xx") == std::string::npos) state.SkipWithError("typing did not reach the source");
}
BENCHMARK(BM_TableCellEditToNextFrame)->Unit(benchmark::kMillisecond);

// The floor for scrolling: the bare layout of the same screens of plain
// text rows (the table's cell texts, eight columns of the table's widths,
// one text element per cell) in a list of as many rows, with nothing of the
// table around them.
struct PlainRows {
  std::vector<float> widths;
  std::shared_ptr<const std::vector<std::vector<std::string>>> cells;
  std::optional<ListState> rows;
  AnyElement render(Window&, Context<PlainRows>&) {
    if (!cells) return div();
    if (!rows)
      rows.emplace(cells->size(), ListAlignment::Top, 400.0f,
                   [cells = cells, widths = widths](std::size_t r, Window&, App&) -> AnyElement {
                     Div row = div().id(ElementId("plain-row", r)).flex().flex_row().w_full();
                     const auto& texts = (*cells)[r];
                     for (std::size_t c = 0; c < texts.size(); ++c)
                       row = std::move(row).child(
                           div().w(px(c < widths.size() ? widths[c] : 100)).px_(px(8)).py(px(4)).child(text(texts[c])));
                     return row;
                   });
    return div().size_full().child(list(*rows).size_full());
  }
};

void BM_PeerPlainRowsOneScreen(benchmark::State& state) {
  std::vector<float> widths;
  std::vector<std::vector<std::string>> cells;
  {
    auto f = opened();
    check_table(state, *f);
    widths = f->block(0).table_column_widths(f->app.app());
    cells.push_back(f->block(0).block_type.headers());
    for (const auto& row : f->block(0).block_type.rows()) cells.push_back(row);
  }
  TestApp t;
  auto win = t.open_window<PlainRows>({900, 700});
  win.update([&](PlainRows& v, Window&, Context<PlainRows>& cx) {
    v.widths = widths;
    v.cells = std::make_shared<const std::vector<std::vector<std::string>>>(std::move(cells));
    cx.notify();
  });
  t.run_until_parked();
  const float screen = win.window().viewport_size().height;
  const std::string last = "plain-row#" + std::to_string(kRows);
  for (auto _ : state) {
    win.scroll_wheel({450, 350}, {0, -screen});
    state.PauseTiming();
    if (const auto end = win.bounds(last); end && end->bottom() <= screen) win.scroll_wheel({450, 350}, {0, 1e9f});
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PeerPlainRowsOneScreen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
