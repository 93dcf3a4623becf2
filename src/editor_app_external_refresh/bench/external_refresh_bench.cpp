// The external-change poll of a main window holding a 10 MB document while
// nothing changes: the UI thread's part of one tick (starting the read and
// settling its answer), and the background part with the metadata check
// beside the full read and compare that a plain poll would do every tick.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "editor_app_external_refresh/external_refresh.h"
#include "editor_app_file_lifecycle/file_lifecycle.h"
#include "platform/ui/test/test_app.h"

namespace {

namespace fs = std::filesystem;
namespace er = nuv::external_refresh;
namespace ui = platform::ui;
using nuv::editor_app::EditorApp;
using Ctx = ui::Context<EditorApp>;

std::string document_text(std::size_t bytes) {
  const std::string chunk =
      "## Section heading\n\nA paragraph with *emphasis*, a [link](https://example.com/page) and `code`, long "
      "enough to wrap over a few lines of the page in every view of the window.\n\n* first item\n* second item\n\n";
  std::string text;
  while (text.size() < bytes) text += chunk;
  return text;
}

struct Setup {
  fs::path dir;
  std::string path, text;
  ui::test::TestApp t;
  std::optional<ui::test::TestWindow<EditorApp>> win;

  Setup() {
    dir = fs::temp_directory_path() / ("nuv-external-refresh-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "appdata");
    setenv("APPDATA", (dir / "appdata").c_str(), 1);
    text = document_text(std::size_t{10} << 20);
    path = (dir / "large.md").string();
    std::ofstream(path, std::ios::binary) << text;
    nuv::file_lifecycle::install_file_lifecycle(t.app());
    win.emplace(t.open_window_with<EditorApp>(
        [](ui::Window& w, ui::App& a) {
          return a.new_entity<EditorApp>([&](Ctx& cx) { return EditorApp::create(w, cx, std::nullopt); });
        },
        ui::Size{1100, 800}));
    win->update([&](EditorApp& e, ui::Window& w, Ctx& cx) { nuv::file_lifecycle::open_path(e, path, false, false, w, cx); });
    t.run_until_parked();
  }
  ~Setup() {
    win.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

// One tick on the UI thread: the poll starts the read, then the window takes
// its answer (the file as it was); the read itself runs outside the timing.
void BM_PollTickUiThread(benchmark::State& state) {
  Setup& s = setup();
  auto handle = s.win->handle();
  // A first full read records the file as matching the saved text.
  handle.update(s.t.app(), [](EditorApp& e, ui::Window& w, Ctx& cx) { er::poll_external_change(e, w, cx); });
  s.t.run_until_parked();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    handle.update(s.t.app(), [](EditorApp& e, ui::Window& w, Ctx& cx) { er::poll_external_change(e, w, cx); });
    handle.update(s.t.app(), [&](EditorApp& e, ui::Window& w, Ctx& cx) {
      er::ReadOutcome unchanged;
      unchanged.unchanged = true;
      er::apply_external_read(e, s.path, std::move(unchanged), w, cx);
    });
    auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(elapsed);
    s.t.run_until_parked();
  }
}
BENCHMARK(BM_PollTickUiThread)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The background part when nothing changed: the metadata check alone.
void BM_ReadUnchangedWithMetadataCheck(benchmark::State& state) {
  Setup& s = setup();
  std::optional<er::FileSignature> clean = er::file_signature(s.path);
  for (auto _ : state) benchmark::DoNotOptimize(er::read_for_refresh(s.path, clean));
}
BENCHMARK(BM_ReadUnchangedWithMetadataCheck)->Unit(benchmark::kMicrosecond);

// Peer: the read of the whole file and its comparison with the saved text.
void BM_FullReadAndCompare(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    er::ReadOutcome out = er::read_for_refresh(s.path, std::nullopt);
    benchmark::DoNotOptimize(out.read && out.read->text == s.text);
  }
}
BENCHMARK(BM_FullReadAndCompare)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
