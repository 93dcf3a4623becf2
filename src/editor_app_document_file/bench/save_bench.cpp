// Saving a 10 MB document after one edit, beside the atomic writer alone
// writing the same bytes in the same run; and the resident memory of a
// window holding a 10 MB document of real READMEs after opening it, typing
// 200 characters and saving.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

#include "editor_app/bench/real_documents.h"
#include "editor_app/bench/resident.h"
#include "editor_app/hooks.h"
#include "editor_app/tests/window.h"
#include "editor_app_commands/commands.h"
#include "editor_app_document_file/document_file.h"
#include "file_access/file_access.h"
#include "platform/os/files.h"

namespace {

using namespace nuv::editor_app;
using namespace nuv::editor_app::testing;
namespace fs = std::filesystem;

std::string megabytes(std::size_t mb) {
  std::string text;
  std::string line = "Paragraph text with *emphasis*, a [link](img/a.png) and more words to fill the line. ";
  for (std::size_t i = 0; text.size() < (mb << 20); ++i) {
    text += "## Section " + std::to_string(i) + "\r\n\r\n";
    for (int k = 0; k < 20; ++k) text += line;
    text += "\r\n\r\n";
  }
  return text;
}

std::string ten_megabytes() { return megabytes(10); }

fs::path bench_file(const char* name) {
  // The run's own folder, removed when the run ends.
  static const platform::os::TempFolder folder = platform::os::TempFolder::create("nuv-save-bench-").value();
  return fs::path(folder.path()) / name;
}

void BM_SaveAfterOneEdit(benchmark::State& state) {
  const fs::path file = bench_file("document.md");
  const std::string text = ten_megabytes();
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  WindowFixture f;
  f.open(text, file.string());
  std::size_t round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // One paragraph changes; the edit is spliced into the source as the
    // window's edit pipeline splices a block's change.
    f.win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) {
      std::vector<nuv_document::BlockData> blocks = e.blocks();
      blocks[1 + 2 * (round++ % 50)].text.edit() += "x";
      if (!e.splice_and_record(blocks, "", cx)) state.SkipWithError(e.status_message.c_str());
    });
    state.ResumeTiming();
    bool saved = false;
    f.win->update([&](EditorApp& e, Window& w, Context<EditorApp>& cx) {
      saved = document_file::write_document(e, file.string(), false, w, cx);
    });
    if (!saved) state.SkipWithError(f.w().status_message.c_str());
  }
  // Every round wrote its edit: the file holds the window's source, which is not the original.
  std::ifstream in(file, std::ios::binary);
  const std::string on_disk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (on_disk == text || on_disk != f.source()) {
    state.SkipWithError("the edits were not saved");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SaveAfterOneEdit)->Unit(benchmark::kMillisecond)->Iterations(20);

// Ctrl+S in a 100 MB document after one edit (its contents region, none
// here, looked for first as the program does), and a key typed right after
// it, in Flow, in Source (the key typed in the Source editor) and in Pages.
// Each round types a key with nothing pending, presses Ctrl+S and types a
// key while the write runs (or, in the rows without it, none, so that the
// window takes the file written while it still holds that text), before
// the pool began any of its work
// (background work, which this backend runs on the same thread, does not
// count): how long the Save command's turn holds the UI thread and how long
// until its frame is drawn, how long the key's turn holds it and how long
// until the key reaches the frame (beside the key with nothing pending),
// and the longest UI turn or frame after it until the window is idle (the
// window taking the written file among them).
enum SaveMode { kFlow = 0, kSource = 1, kPages = 2 };

EditorAppHooks& ui_app_hooks(platform::ui::App& app) {
  if (!app.has_global<EditorAppHooks>()) app.set_global(EditorAppHooks{});
  return app.global<EditorAppHooks>();
}

// What one row reports as its time: the longest hold of the UI thread in a
// round, or the time from the key typed right after Ctrl+S to its frame.
enum SaveTiming { kLongestHold, kKeyToFrame };

void save_rounds(benchmark::State& state, SaveTiming timing) {
  const auto mode = static_cast<SaveMode>(state.range(0));
  const bool key_during_write = state.range(1) != 0;
  const fs::path file = bench_file("large.md");
  const std::string text = megabytes(100);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  WindowFixture f;
  // Ctrl+S first brings a contents region up to date, as in the program.
  ui_app_hooks(f.app.app()).refresh_contents_region = editor_app_commands::refresh_contents_region;
  f.win->update([&](EditorApp& e, Window&, Context<EditorApp>&) {
    e.view_mode = mode == kPages ? ViewMode::Pages : ViewMode::Flow;
  });
  f.open(text, file.string());
  if (mode == kSource)
    f.win->update([](EditorApp& e, Window&, Context<EditorApp>& cx) {
      e.view_mode = ViewMode::Source;
      e.sync_source_from_blocks(false, cx);
    });
  f.app.run_until_parked();
  using Clock = std::chrono::steady_clock;
  auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::size_t round = 0;
  // A key: a character typed at the start of a paragraph through its block
  // editor, or in the Source editor at the end of a line; the window has
  // spliced it into the source when this returns.
  auto key = [&] {
    const std::size_t k = round++ % 50;
    if (mode == kSource) {
      f.win->handle().update(f.app.app(), [&](EditorApp& e, Window&, Context<EditorApp>& cx) {
        const std::size_t at = e.markdown_source->text().find('\n', 1000 * (1 + k));
        e.source_text_host(cx)->replace(at, at, "x");
        e.finish_hosted_source_edits(cx);
      });
      return;
    }
    Window& window = f.win->window();
    f.w().block_editors.at(1 + 2 * k).update(
        f.app.app(), [&](block_editor::BlockEditor& b, Context<block_editor::BlockEditor>& c) {
          b.selection = {0, 0};
          b.replace_text_in_range(std::nullopt, "x", window, c);
        });
  };
  auto frame = [&] { f.app.app().draw_dirty_windows(); };
  double command = 0, command_frame = 0, key_turn = 0, key_frame = 0, key_alone = 0, after = 0;
  for (auto _ : state) {
    const Clock::time_point alone = Clock::now();
    key();
    frame();
    key_alone = std::max(key_alone, ms(Clock::now() - alone));
    f.app.run_until_parked();
    const std::string at_save = f.source();
    const Clock::time_point start = Clock::now();
    f.win->handle().update(f.app.app(),
                           [&](EditorApp& e, Window& w, Context<EditorApp>& cx) { document_file::save_document(e, w, cx); });
    const double held = ms(Clock::now() - start);
    frame();
    const double to_frame = ms(Clock::now() - start);
    double key_held = 0, key_to_frame = 0;
    if (key_during_write) {
      const Clock::time_point typed = Clock::now();
      key();
      key_held = ms(Clock::now() - typed);
      frame();
      key_to_frame = ms(Clock::now() - typed);
    }
    const double rest = ms(f.app.run_until_parked_measuring_ui());
    command = std::max(command, held);
    command_frame = std::max(command_frame, to_frame);
    key_turn = std::max(key_turn, key_held);
    key_frame = std::max(key_frame, key_to_frame);
    after = std::max(after, rest);
    state.SetIterationTime((timing == kKeyToFrame ? key_to_frame : std::max({to_frame, key_to_frame, rest})) / 1000.0);
    // The file holds the text of the moment of Ctrl+S; a key typed during
    // the write leaves the document changed, its text the next round's to
    // save.
    state.PauseTiming();
    std::ifstream in(file, std::ios::binary);
    const std::string on_disk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (on_disk != at_save) state.SkipWithError("the file does not hold the text of the moment of Ctrl+S");
    if (key_during_write && f.source() == at_save) state.SkipWithError("the key typed during the write was lost");
    state.ResumeTiming();
    if (!f.w().status_message.empty()) state.SkipWithError(f.w().status_message.c_str());
  }
  state.counters["save_command_ms"] = command;
  state.counters["save_to_frame_ms"] = command_frame;
  state.counters["key_during_write_ms"] = key_turn;
  state.counters["key_to_frame_ms"] = key_frame;
  state.counters["key_alone_to_frame_ms"] = key_alone;
  state.counters["after_ms"] = after;
  state.counters["doc_MB"] = static_cast<double>(text.size()) / (1 << 20);
}

// The longest hold of the UI thread in a round of Ctrl+S and a key.
void BM_SaveHoldsUiThread(benchmark::State& state) { save_rounds(state, kLongestHold); }
BENCHMARK(BM_SaveHoldsUiThread)
    ->ArgNames({"flow0_source1_pages2", "key_during_write"})
    ->ArgsProduct({{kFlow, kSource, kPages}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// A key typed right after Ctrl+S, to its frame.
void BM_KeyRightAfterSave(benchmark::State& state) { save_rounds(state, kKeyToFrame); }
BENCHMARK(BM_KeyRightAfterSave)
    ->ArgNames({"flow0_source1_pages2", "key_during_write"})
    ->ArgsProduct({{kFlow, kSource, kPages}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// The window's memory with a 10 MB document of real READMEs: after the open,
// then after 200 characters typed in 200 paragraphs spread over it (each
// its own undo step) and a save, as multiples of the document's size: the
// memory that stays (passing allocations handed back) and the peak the
// whole run reached. Run it alone for the peak: it is the process's own.
void BM_MemoryAfterTypingAndSave(benchmark::State& state) {
  const std::string& text = nuv::bench::real_document(std::size_t{10} << 20);
  if (text.empty()) {
    state.SkipWithError("no real documents under /usr/share/doc");
    return;
  }
  const fs::path file = bench_file("readmes.md");
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  const double bytes = static_cast<double>(text.size());
  for (auto _ : state) {
    malloc_trim(0);
    const std::size_t base = bench::resident_bytes();
    const std::size_t anonymous_base = bench::anonymous_resident_bytes();
    bench::reset_peak_resident();
    auto f = std::make_unique<WindowFixture>();
    f->win->update([](EditorApp& e, Window&, Context<EditorApp>&) { e.view_mode = ViewMode::Flow; });
    f->open(text, file.string());
    f->app.run_until_parked();
    malloc_trim(0);
    const std::size_t opened = bench::resident_bytes();
    std::vector<std::size_t> paragraphs;
    for (std::size_t i = 0; i < f->block_count(); ++i) {
      const auto& b = f->block(i);
      if (b.block_type.kind == nuv_document::BlockType::Kind::Paragraph && b.text.size() > 60 && b.ranges.empty())
        paragraphs.push_back(i);
    }
    if (paragraphs.empty()) {
      state.SkipWithError("no paragraph to type in");
      return;
    }
    for (std::size_t k = 0; k < 200; ++k) f->type(paragraphs[k * paragraphs.size() / 200], 20, "z");
    bool saved = false;
    f->win->update([&](EditorApp& e, Window& w, Context<EditorApp>& cx) {
      saved = document_file::write_document(e, file.string(), false, w, cx);
    });
    f->app.run_until_parked();
    if (!saved) state.SkipWithError(f->w().status_message.c_str());
    malloc_trim(0);
    const std::size_t settled = bench::resident_bytes();
    const std::size_t anonymous_settled = bench::anonymous_resident_bytes();
    const std::size_t peak = bench::peak_resident_bytes();
    auto over = [&](std::size_t v) { return static_cast<double>(v > base ? v - base : 0) / bytes; };
    state.counters["open_x_doc"] = over(opened);
    state.counters["typed_saved_x_doc"] = over(settled);
    state.counters["peak_x_doc"] = over(peak);
    // The same without the code and font pages first touched during the run.
    state.counters["typed_saved_anon_x_doc"] =
        static_cast<double>(anonymous_settled > anonymous_base ? anonymous_settled - anonymous_base : 0) / bytes;
    state.counters["doc_MB"] = bytes / (1 << 20);
    std::ifstream in(file, std::ios::binary);
    const std::string on_disk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (on_disk != f->source() || on_disk == text) state.SkipWithError("the typed text was not saved");
    // With NUV_BENCH_KEEP_WINDOW set the window is never destroyed, so a heap
    // profiler's list of what was left at exit is what the window holds.
    if (std::getenv("NUV_BENCH_KEEP_WINDOW")) (void)f.release();
  }
}
BENCHMARK(BM_MemoryAfterTypingAndSave)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AtomicWriterAlone(benchmark::State& state) {
  const fs::path file = bench_file("plain.md");
  std::string text = ten_megabytes();
  std::size_t round = 0;
  for (auto _ : state) {
    text[round++ % 64] = 'x';
    if (!file_access::write_file_atomically(file.string(), text)) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AtomicWriterAlone)->Unit(benchmark::kMillisecond)->Iterations(20);

// The change-checked writer alone, for the share of the save it takes.
void BM_CheckedWriterAlone(benchmark::State& state) {
  const fs::path file = bench_file("checked.md");
  std::string text = ten_megabytes();
  std::string previous = text;
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  std::size_t round = 0;
  for (auto _ : state) {
    const std::size_t at = round++ % 64;
    text[at] = text[at] == 'x' ? 'y' : 'x';
    if (!file_access::save_checked(file.string(), text, previous)) state.SkipWithError("write failed");
    previous = text;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CheckedWriterAlone)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

