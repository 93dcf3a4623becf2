// Opening a 10 MB document in a main window, from the file on disk to the
// window's first painted frame showing it (background read and parse, block
// editors in batches, install, frame), beside reading the same file and the
// bare streaming parse of its text in the same run. Then the hostile shapes
// (one 10 MB line, 100 MB of ordinary prose, a 100,000-deep list, a long
// unbroken word with a big formula shown as text, 100 MB of prose with a
// footnote): time to the first frame
// showing the document, time until all work of the open is done (the
// benchmark's time), the longest the UI thread was busy at once (target: one
// frame, 16 ms), and the peak memory the open added and the memory that stays
// once it is done, as multiples of the file's size. The peak is the process's own, so
// run one shape at a time for its memory figure:
//   --benchmark_filter='BM_OpenShape/0'
// Last, one character typed into the 10 MB single line once it is open.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "editor_app/bench/resident.h"
#include "editor_app_file_lifecycle/bench/shapes.h"
#include "editor_app_file_lifecycle/file_lifecycle.h"
#include "platform/markdown/markdown.h"
#include "platform/ui/test/test_app.h"

namespace {

namespace fs = std::filesystem;
namespace fl = nuv::file_lifecycle;
using nuv::file_lifecycle::bench::document_text;
using nuv::file_lifecycle::bench::kShapes;
using nuv::file_lifecycle::bench::Shape;
namespace ui = platform::ui;
using nuv::editor_app::EditorApp;

struct Setup {
  fs::path dir;
  std::string path;
  std::size_t bytes = 0;
  Setup() {
    dir = fs::temp_directory_path() / ("nuv-open-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "appdata");
    setenv("APPDATA", (dir / "appdata").c_str(), 1);
    std::string text = document_text(std::size_t{10} << 20);
    bytes = text.size();
    path = (dir / "large.md").string();
    std::ofstream(path, std::ios::binary) << text;
  }
  ~Setup() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

// A main window of the default size holding the editor, with the file life
// cycle installed.
auto open_editor(platform::ui::test::TestApp& t) {
  fl::install_file_lifecycle(t.app());
  return t.open_window_with<EditorApp>(
      [](ui::Window& w, ui::App& a) {
        return a.new_entity<EditorApp>([&](ui::Context<EditorApp>& cx) { return EditorApp::create(w, cx, std::nullopt); });
      },
      ui::Size{1280, 850});
}

void BM_OpenToFirstFrame(benchmark::State& state) {
  Setup& s = setup();
  platform::ui::test::TestApp t;
  auto win = open_editor(t);
  std::size_t blocks = 0;
  for (auto _ : state) {
    const std::uint64_t frames = win.window().frame_count();
    win.update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { fl::load_document(e, s.path, false, false, w, cx); });
    t.run_until_parked();  // read, parse, batches, install and the frame
    if (win.window().frame_count() == frames || win.root().status_message != "Loaded large.md") {
      state.SkipWithError("the document was not shown");
      break;
    }
    blocks = win.root().block_editors.size();
    state.PauseTiming();
    // Back to an empty window, outside the timing: the empty document is
    // drawn, so that the last frame lets go of the large one's block editors
    // and they are released here rather than during the next open.
    win.update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { fl::new_document(e, w, cx); });
    t.run_until_parked();
    state.ResumeTiming();
  }
  state.counters["blocks"] = static_cast<double>(blocks);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes));
}
BENCHMARK(BM_OpenToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Reading the same file within the document read cap.
void BM_ReadFile(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    auto text = fl::read_document_text(s.path);
    if (!text) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(text->data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes));
}
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond);

// The background half of an open: read, decode, parse and style.
void BM_ReadDocument(benchmark::State& state) {
  Setup& s = setup();
  std::size_t blocks = 0;
  for (auto _ : state) {
    auto doc = fl::read_document(s.path);
    if (!doc) state.SkipWithError("read failed");
    blocks = doc->parsed.blocks.size();
  }
  state.counters["blocks"] = static_cast<double>(blocks);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes));
}
BENCHMARK(BM_ReadDocument)->Unit(benchmark::kMillisecond);

// The bare streaming parse of the same text, with a sink that does nothing.
void BM_StreamingParse(benchmark::State& state) {
  Setup& s = setup();
  std::string text = *fl::read_document_text(s.path);
  struct Sink final : platform::markdown::EventSink {
    std::size_t count = 0;
    void on_event(const platform::markdown::Event&) override { ++count; }
  } sink;
  for (auto _ : state) {
    auto result = platform::markdown::parse(text, platform::markdown::kExtended, sink);
    benchmark::DoNotOptimize(result.definitions.data());
  }
  benchmark::DoNotOptimize(sink.count);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StreamingParse)->Unit(benchmark::kMillisecond);

// ---- Hostile shapes -----------------------------------------------------------------

using nuv::editor_app::bench::peak_resident_bytes;
using nuv::editor_app::bench::reset_peak_resident;
using nuv::editor_app::bench::resident_bytes;

// Writes the shape's document into the benchmark's folder; returns its size.
std::size_t write_shape(const Shape& shape, const std::string& path) {
  const std::string text = shape.make();
  std::ofstream(path, std::ios::binary) << text;
  return text.size();
}

std::string shape_path(const Shape& shape) { return (setup().dir / (std::string(shape.name) + ".md")).string(); }

void BM_OpenShape(benchmark::State& state) {
  const Shape& shape = kShapes[state.range(0)];
  state.SetLabel(shape.name);
  const std::string path = shape_path(shape);
  const std::size_t bytes = write_shape(shape, path);
  double stall_ms = 0, growth = 0, settled = 0, first_frame_ms = 0;
  std::size_t blocks = 0;
  const std::string loaded = "Loaded " + std::string(shape.name) + ".md";
  for (auto _ : state) {
    state.PauseTiming();
    platform::ui::test::TestApp t;
    auto win = open_editor(t);
    // Measured from what the process really holds: free memory the
    // allocator keeps from the setup would otherwise be counted as room.
    malloc_trim(0);
    const std::size_t before = resident_bytes();
    reset_peak_resident();
    state.ResumeTiming();
    const auto started = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::duration> first_frame;
    (void)win.handle().update(t.app(), [&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      fl::load_document(e, path, false, false, w, cx);
    });
    // The first frame that shows the document; what follows it (pieces of
    // long text laid out between frames) counts in the stall, not here.
    const auto longest = t.run_until_parked_measuring_ui([&] {
      if (!first_frame && win.root().status_message == loaded) first_frame = std::chrono::steady_clock::now() - started;
    });
    state.PauseTiming();
    if (win.root().status_message != loaded) {
      state.SkipWithError("the document was not shown");
      break;
    }
    stall_ms = std::max(stall_ms, std::chrono::duration<double, std::milli>(longest).count());
    if (first_frame)
      first_frame_ms = std::max(first_frame_ms, std::chrono::duration<double, std::milli>(*first_frame).count());
    const std::size_t peak = peak_resident_bytes();
    growth = std::max(growth, static_cast<double>(peak > before ? peak - before : 0) / static_cast<double>(bytes));
    // What stays once the open's passing allocations are handed back.
    malloc_trim(0);
    const std::size_t now = resident_bytes();
    settled = std::max(settled, static_cast<double>(now > before ? now - before : 0) / static_cast<double>(bytes));
    blocks = win.root().block_editors.size();
    // With NUV_BENCH_KEEP_WINDOW set the run ends here with the window still
    // open, so a heap profiler's list of what was left is what the window holds.
    if (std::getenv("NUV_BENCH_KEEP_WINDOW")) std::exit(0);
    state.ResumeTiming();
  }
  state.counters["longest_ui_stall_ms"] = stall_ms;
  state.counters["first_frame_ms"] = first_frame_ms;
  state.counters["peak_memory_x_file"] = growth;
  state.counters["settled_memory_x_file"] = settled;
  state.counters["blocks"] = static_cast<double>(blocks);
  state.counters["file_MB"] = static_cast<double>(bytes) / (1 << 20);
}
BENCHMARK(BM_OpenShape)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// One character typed into the middle of the 10 MB single line once it is
// open, from the block editor's change until all work it set off is done
// (the benchmark's time), with the longest the UI thread was busy at once.
void BM_TypeIntoSingleLine(benchmark::State& state) {
  const Shape& shape = kShapes[0];
  const std::string path = shape_path(shape);
  const std::size_t bytes = write_shape(shape, path);
  platform::ui::test::TestApp t;
  auto win = open_editor(t);
  // Opened for editing, not for reading as a window's first document is.
  win.update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
    e.first_load_reading_presentation = false;
    fl::load_document(e, path, false, false, w, cx);
  });
  t.run_until_parked();
  if (win.root().block_editors.size() != 1) {
    state.SkipWithError("the document was not shown");
    return;
  }
  const auto editor = win.root().block_editors[0];
  win.update([&](EditorApp&, ui::Window& w, ui::Context<EditorApp>&) {
    editor.read(t.app()).focus_handle.focus(w);
  });
  t.run_until_parked();
  double stall_ms = 0;
  std::size_t n = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    win.update([&](EditorApp&, ui::Window& w, ui::Context<EditorApp>&) {
      editor.update(t.app(), [&](block_editor::BlockEditor& e, ui::Context<block_editor::BlockEditor>& c) {
        const std::size_t at = bytes / 2 + n++ % 64;
        e.selection = {at, at};
        e.replace_text_in_range(std::nullopt, "x", w, c);
      });
    });
    const auto keystroke = std::chrono::steady_clock::now() - started;
    const auto longest = std::max<std::chrono::steady_clock::duration>(keystroke, t.run_until_parked_measuring_ui());
    stall_ms = std::max(stall_ms, std::chrono::duration<double, std::milli>(longest).count());
  }
  if (editor.read(t.app()).text.size() != bytes + n) state.SkipWithError("the typing did not reach the block");
  state.counters["longest_ui_stall_ms"] = stall_ms;
}
BENCHMARK(BM_TypeIntoSingleLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

