// The page views with a 10 MB document in Flow: opening it to the first
// painted frame (the scrolling canvas built and the rows in view laid out),
// and scrolling by one screen to the next painted frame. Only the rows in
// view plus the overdraw are laid out, so both stay independent of the
// document's length beyond building one block editor per block. With 1 and
// 10 MB of real READMEs: a view switch that keeps the reading position, and
// one wheel step. With changes tracked, a structural key in a long list in
// Pages.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../editor_app/bench/tracked_keys.h"
#include "../../editor_app/tests/window.h"
#include "editor_app/hooks.h"
#include "editor_app_commands/commands.h"
#include "editor_app_fenced_code/fenced_code.h"
#include "editor_app_navigation/navigation.h"
#include "editor_app_selection/insertion.h"
#include "editor_app_views/views.h"
#include "editor_modes/window_modes.h"
#include "nuv_document/lib.h"

namespace {

using namespace nuv::editor_app::testing;
using nuv::editor_app::EditorApp;

const std::string& document() {
  static std::string text;
  if (!text.empty()) return text;
  const std::string paragraph =
      "The editor keeps the *source* of every block exactly as it was read, and writes back only what the user "
      "changed, so that a **large** file with [links](https://example.com/page) and `inline code` stays diffable.";
  const std::string chunk = "## Section heading\n\n" + paragraph + "\n\n" + paragraph + "\n\n* one item\n* two items\n\n" +
                            "> A quoted paragraph.\n\n```cpp\nint main() { return 0; }\n```\n\n";
  while (text.size() < 10u * 1024 * 1024) text += chunk;
  return text;
}

std::unique_ptr<WindowFixture> open_in_flow() {
  auto f = std::make_unique<WindowFixture>();
  editor_app_views::install_editor_app_views(f->app.app());
  f->win->update([&](EditorApp& e, platform::ui::Window& w, platform::ui::Context<EditorApp>& cx) {
    editor_modes::set_editor_mode(e, editor_modes::EditorMode::Flow, w, cx);
  });
  return f;
}

void BM_OpenTenMegabytesToFirstFrameInFlow(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    state.PauseTiming();
    auto f = open_in_flow();
    state.ResumeTiming();
    f->open(text, "/tmp/large.md");  // installs the document and draws the first frame
    state.PauseTiming();
    f.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenTenMegabytesToFirstFrameInFlow)->Unit(benchmark::kMillisecond)->Iterations(3);

// The peer of opening: the bare parse of the same text into blocks.
void BM_ParseTenMegabytes(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) benchmark::DoNotOptimize(nuv_document::parse_markdown(text, false));
}
BENCHMARK(BM_ParseTenMegabytes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScrollOneScreenOfTenMegabytesInFlow(benchmark::State& state) {
  auto f = open_in_flow();
  f->open(document(), "/tmp/large.md");
  const float screen = f->win->window().viewport_size().height;
  for (auto _ : state) {
    f->win->update([&](EditorApp& e, platform::ui::Window&, platform::ui::Context<EditorApp>& cx) {
      auto& s = editor_app_views::view_state(cx.app(), e.window_id);
      if (s.canvas) s.canvas->list.scroll_by(screen);
    });
    f->win->window().refresh();
    f->app.run_until_parked();
  }
  state.counters["blocks"] = static_cast<double>(f->block_count());
}
BENCHMARK(BM_ScrollOneScreenOfTenMegabytesInFlow)->Unit(benchmark::kMillisecond);

// Documents of real READMEs: the Markdown files Debian installs under
// /usr/share/doc, in name order, repeated up to the size asked for (the
// synthetic chunk above when the machine has none).
const std::string& readme_document(std::size_t bytes) {
  static std::map<std::size_t, std::string> made;
  std::string& text = made[bytes];
  if (!text.empty()) return text;
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/doc", ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec) && it->path().extension() == ".md") files.push_back(it->path());
  std::sort(files.begin(), files.end());
  std::string corpus;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    corpus.append(std::istreambuf_iterator<char>(in), {});
    corpus += "\n\n";
  }
  if (corpus.empty()) corpus = document().substr(0, 64 * 1024);
  while (text.size() < bytes) text += corpus;
  text.resize(bytes);
  return text;
}

std::unique_ptr<WindowFixture> open_readmes(std::size_t bytes, editor_modes::EditorMode mode) {
  auto f = std::make_unique<WindowFixture>();
  editor_app_views::install_editor_app_views(f->app.app());
  nuv::editor_app_navigation::install_navigation(f->app.app());
  f->win->update([&](EditorApp& e, platform::ui::Window& w, platform::ui::Context<EditorApp>& cx) {
    editor_modes::set_editor_mode(e, mode, w, cx);
  });
  f->open(readme_document(bytes), "/tmp/readmes.md");
  f->app.run_until_parked();
  return f;
}

// The block at the top of the view.
std::optional<std::size_t> top_block(WindowFixture& f) {
  std::optional<std::size_t> block;
  f.win->update([&](EditorApp& e, platform::ui::Window& w, platform::ui::Context<EditorApp>& cx) {
    if (auto a = nuv::editor_app_navigation::capture_anchor(e, w, cx.app())) block = a->ordinal;
  });
  return block;
}

// A switch between Flow and Pages (and through Source) with the document
// scrolled to its middle, to the first frame drawn at the kept place. The
// counter "kept" is the share of switches after which the same block (or
// its neighbour) is at the top.
void BM_SwitchViewKeepingThePlace(benchmark::State& state) {
  auto f = open_readmes(static_cast<std::size_t>(state.range(0)) << 20, editor_modes::EditorMode::Flow);
  const std::size_t middle = f->block_count() / 2;
  f->win->update([&](EditorApp& e, platform::ui::Window& w, platform::ui::Context<EditorApp>& cx) {
    e.focus_block(middle, w, cx);
  });
  f->app.run_until_parked();
  using M = editor_modes::EditorMode;
  const M order[] = {M::Pages, M::Source, M::Flow};
  std::size_t step = 0, kept = 0, switches = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::optional<std::size_t> before = top_block(*f);
    state.ResumeTiming();
    const M mode = order[step++ % 3];
    f->win->update([&](EditorApp& e, platform::ui::Window& w, platform::ui::Context<EditorApp>& cx) {
      editor_modes::set_editor_mode(e, mode, w, cx);
    });
    f->app.run_until_parked();
    state.PauseTiming();
    const std::optional<std::size_t> after = top_block(*f);
    ++switches;
    if (before && after && (*after + 1 >= *before && *after <= *before + 1)) ++kept;
    state.ResumeTiming();
  }
  state.counters["kept"] = switches ? static_cast<double>(kept) / static_cast<double>(switches) : 0;
  state.counters["blocks"] = static_cast<double>(f->block_count());
}
BENCHMARK(BM_SwitchViewKeepingThePlace)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(6);

// One wheel step (three lines) in Flow to the next drawn frame.
void BM_ScrollStepInFlow(benchmark::State& state) {
  auto f = open_readmes(static_cast<std::size_t>(state.range(0)) << 20, editor_modes::EditorMode::Flow);
  const auto area = f->win->bounds("editor-scroll-container");
  float direction = -72;
  int steps = 0;
  for (auto _ : state) {
    if (++steps % 200 == 0) direction = -direction;
    f->win->scroll_wheel(area ? area->center() : platform::ui::Point{400, 400}, {0, direction});
    f->app.run_until_parked();
  }
}
BENCHMARK(BM_ScrollStepInFlow)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// A block of a long list made another kind in Flow, to the next drawn
// frame: 0, a code block (the right panel opens with the language field,
// so the view narrows); 1, a heading; 2, the code block undone (the
// block's editor is built anew); 3, a table put after the block. The
// block is made an item again (the table taken away) between the steps
// timed.
void BM_BlockKindChangeInALongListInFlow(benchmark::State& state) {
  static std::string list;
  if (list.empty())
    for (int i = 0; list.size() < 16u << 20; ++i) list += "- item number " + std::to_string(i) + " of the long list\n";
  auto f = open_in_flow();
  editor_app_fenced_code::install_fenced_code(f->app.app());
  f->app.app().global<nuv::editor_app::EditorAppHooks>().right_panel_shown = [](const EditorApp&, platform::ui::App&) {
    return true;
  };
  f->open(list, "/tmp/list.md");
  f->app.run_until_parked();
  constexpr std::size_t kBlock = 3;
  using Ctx = platform::ui::Context<EditorApp>;
  const auto run = [&](auto&& command) {
    f->win->update([&](EditorApp& e, platform::ui::Window& w, Ctx& cx) { command(e, w, cx); });
    f->win->window().refresh();
    f->app.run_until_parked();
  };
  const auto code_block = [](EditorApp& e, platform::ui::Window& w, Ctx& cx) {
    editor_app_fenced_code::set_code_block(e, w, cx);
  };
  const auto heading = [](EditorApp& e, platform::ui::Window& w, Ctx& cx) {
    editor_app_commands::set_block_type(e, nuv_document::BlockType::heading(1), w, cx);
  };
  const auto table = [](EditorApp& e, platform::ui::Window& w, Ctx& cx) {
    nuv::editor_app::insertion::insert_table(e, w, cx);
  };
  const auto undo = [](EditorApp& e, platform::ui::Window& w, Ctx& cx) { e.undo(w, cx); };
  const auto close_panel = [](EditorApp& e, platform::ui::Window&, Ctx& cx) {
    e.show_right_sidebar = false;
    cx.notify();
  };
  const int kind = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    f->focus_block(kBlock);
    run(close_panel);
    if (kind == 2) run(code_block);
    state.ResumeTiming();
    if (kind == 0) run(code_block);
    else if (kind == 1) run(heading);
    else if (kind == 2) run(undo);
    else run(table);
    state.PauseTiming();
    if (kind != 2) run(undo);
    state.ResumeTiming();
  }
  state.counters["blocks"] = static_cast<double>(f->block_count());
}
BENCHMARK(BM_BlockKindChangeInALongListInFlow)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(8);

// With changes tracked, in Pages, in a rich document that is one long list
// of 5 and 100 MB, to the next drawn frame and the slices after it (pages
// filled again, word counts caught up): a Return at an item's end, the
// BackSpace that joins the empty item back, the undo of a Return and its
// redo. Each writes its review change into the front matter at the top as
// well as the edit into the list. (The keys that set up each timed one, and
// put it back, are not timed.)
void BM_TrackedKeyInLongListInPages(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const auto key = static_cast<nuv::editor_app::TrackedKey>(state.range(1));
  static std::map<std::size_t, std::unique_ptr<WindowFixture>> windows;
  auto& slot = windows[bytes];
  if (!slot) {
    const std::string text = nuv::editor_app::long_tracked_list(bytes);
    slot = std::make_unique<WindowFixture>();
    editor_app_views::install_editor_app_views(slot->app.app());
    slot->win->update([](EditorApp& e, platform::ui::Window& w, platform::ui::Context<EditorApp>& cx) {
      editor_modes::set_editor_mode(e, editor_modes::EditorMode::Pages, w, cx);
      e.review_state.tracking = true;
    });
    slot->open(text, "/tmp/bench.nuv.md");
    slot->app.run_until_parked();
  }
  WindowFixture& f = *slot;
  nuv::editor_app::time_tracked_key(state, f, key, [&] {
    f.win->window().refresh();
    f.app.run_until_parked();
  });
}
BENCHMARK(BM_TrackedKeyInLongListInPages)
    ->ArgNames({"bytes", "return0_join1_undo2_redo3"})
    ->ArgsProduct({{5 << 20, 100 << 20}, {nuv::editor_app::TrackedReturn, nuv::editor_app::TrackedJoin, nuv::editor_app::TrackedUndo,
                    nuv::editor_app::TrackedRedo}})
    ->Iterations(6)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
