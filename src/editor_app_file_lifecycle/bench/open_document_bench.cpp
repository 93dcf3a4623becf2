// Opening a 10 MB document in a main window, from the file on disk to the
// window's first painted frame showing it (background read and parse, block
// editors in batches, install, frame), beside reading the same file and the
// bare streaming parse of its text in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "editor_app_file_lifecycle/file_lifecycle.h"
#include "platform/markdown/markdown.h"
#include "platform/ui/test/test_app.h"

namespace {

namespace fs = std::filesystem;
namespace fl = nuv::file_lifecycle;
namespace ui = platform::ui;
using nuv::editor_app::EditorApp;

// Prose with the usual furniture: sections of paragraphs with emphasis,
// links and code, a list, a quote, a table and a code block.
std::string document_text(std::size_t bytes) {
  std::string sentence =
      "The editor keeps the *source* of every block exactly as it was read, and writes back only what the user "
      "changed, so that a **large** file with [links](https://example.com/page) and `inline code` stays diffable. ";
  std::string paragraph;
  for (int i = 0; i < 4; ++i) paragraph += sentence;
  paragraph.pop_back();
  std::string chunk = "## Section heading with *emphasis*\n\n" + paragraph + "\n\n" + paragraph + "\n\n" +
                      "* first item\n* second item\n* third item\n\n" + paragraph + "\n\n" +
                      "> A quoted paragraph that spans\n> two lines of text.\n\n" +
                      "| Name | Value |\n| :--- | ---: |\n| a | 1 |\n| b | 2 |\n\n" +
                      "```cpp\nint main() {\n  return 0;\n}\n```\n\n" + paragraph + "\n\n";
  std::string text;
  while (text.size() < bytes) text += chunk;
  return text;
}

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

void BM_OpenToFirstFrame(benchmark::State& state) {
  Setup& s = setup();
  platform::ui::test::TestApp t;
  fl::install_file_lifecycle(t.app());
  auto win = t.open_window_with<EditorApp>(
      [](ui::Window& w, ui::App& a) {
        return a.new_entity<EditorApp>([&](ui::Context<EditorApp>& cx) { return EditorApp::create(w, cx, std::nullopt); });
      },
      ui::Size{1280, 850});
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

}  // namespace

BENCHMARK_MAIN();
