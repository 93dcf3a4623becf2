// Opening the reviewed changes overlay of a 1 MB document with 2,000
// sections whose reviewed baseline differs in every tenth section: from the
// command to the overlay's first frame with the list of changes (the record
// read and hashed, both texts cut into sections and compared, the overlay
// drawn), beside `git diff --no-index` of the same two texts.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../../editor_app/tests/window.h"
#include "editor_app_reviewed/reviewed.h"
#include "platform/os/process.h"

namespace {

using namespace nuv::editor_app;
using namespace nuv::editor_app::testing;
namespace rvw = nuv::editor_app_reviewed;
namespace rv = reviewed_version;
namespace fs = std::filesystem;

constexpr std::size_t kSections = 2000;

// A section of about 525 bytes: a heading and three paragraphs.
std::string section(std::size_t i, bool changed) {
  const std::string sentence =
      "The editor keeps the source of every block exactly as it was read and writes back only what changed. ";
  std::string s = "## Section " + std::to_string(i) + "\n\n";
  s += (changed ? "Revised: " : "") + sentence + sentence + "\n\n";
  s += sentence + "Numbers " + std::to_string(i * 7) + ".\n\n";
  s += sentence + sentence + "\n\n";
  return s;
}

struct Texts {
  std::string current, reviewed;
  fs::path dir;
  Texts() {
    current = "---\ntitle: Bench\n---\n\n";
    reviewed = current;
    for (std::size_t i = 0; i < kSections; ++i) {
      current += section(i, i % 10 == 3);
      reviewed += section(i, false);
    }
    // Both end in the same closing words, up to 1 MB.
    std::string tail;
    while (current.size() + tail.size() < (1u << 20)) tail += "Closing words of the document.\n";
    current += tail;
    reviewed += tail;
    dir = fs::temp_directory_path() / ("nuv-reviewed-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "reviewed.md", std::ios::binary) << reviewed;
    std::ofstream(dir / "current.md", std::ios::binary) << current;
  }
};

const Texts& texts() {
  static const Texts t;
  return t;
}

void BM_ReviewedChangesOverlay1MB2000SectionsToFirstFrame(benchmark::State& state) {
  const Texts& t = texts();
  WindowFixture f;
  rvw::install_reviewed_changes(f.app.app());
  const std::string path = (t.dir / "current.md").string();
  f.open(t.current, path);
  auto folder = rv::store_dir();
  // A record left by an earlier run of this benchmark is replaced.
  rv::BaselineLoad before;
  if (folder) {
    std::lock_guard guard(rv::store_lock());
    before = rv::load_baseline(*folder, path).value_or(rv::BaselineLoad{});
  }
  auto stored = folder ? rv::save_baseline(*folder, path, before, std::string_view(t.reviewed))
                       : std::expected<void, std::string>(std::unexpected(folder.error()));
  if (!stored) {
    state.SkipWithError(("the baseline was not stored: " + stored.error()).c_str());
    return;
  }
  std::size_t changes = 0;
  for (auto _ : state) {
    f.win->update([](EditorApp& e, platform::ui::Window& w, platform::ui::Context<EditorApp>& cx) {
      rvw::show_reviewed_changes(e, w, cx);
    });
    f.app.run_until_parked();
    state.PauseTiming();
    const auto& view = rvw::reviewed_view(f.app.app(), f.w().window_id);
    if (!view || view->loading || !view->outcome || !view->outcome->baseline) {
      state.SkipWithError(view && view->message ? view->message->c_str() : "the overlay did not load");
      return;
    }
    changes = view->comparison->changes.size() + view->comparison->omitted;
    if (!f.win->bounds("reviewed-section#0")) state.SkipWithError("the list was not drawn");
    f.win->update([](EditorApp& e, platform::ui::Window& w, platform::ui::Context<EditorApp>& cx) {
      rvw::close_reviewed_changes(e, w, cx);
    });
    f.app.run_until_parked();
    state.ResumeTiming();
  }
  state.counters["changes"] = static_cast<double>(changes);
  state.counters["bytes"] = static_cast<double>(t.current.size());
}
BENCHMARK(BM_ReviewedChangesOverlay1MB2000SectionsToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The section comparison alone, off the window.
void BM_CompareSections1MB2000Sections(benchmark::State& state) {
  const Texts& t = texts();
  for (auto _ : state) benchmark::DoNotOptimize(rv::compare_sections(t.reviewed, t.current, false));
}
BENCHMARK(BM_CompareSections1MB2000Sections)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GitDiffNoIndexSameTexts(benchmark::State& state) {
  const Texts& t = texts();
  platform::os::ProcessOptions options;
  options.argv = {"git",  "--no-pager", "diff", "--no-index", "--no-color", "--no-ext-diff", "--",
                  (t.dir / "reviewed.md").string(), (t.dir / "current.md").string()};
  options.set_env = {{"GIT_CONFIG_NOSYSTEM", "1"}, {"GIT_CONFIG_GLOBAL", "/dev/null"}};
  for (auto _ : state) {
    auto result = platform::os::run_process(options);
    if (!result || result->exit_code != 1) {
      state.SkipWithError("git diff --no-index failed");
      return;
    }
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_GitDiffNoIndexSameTexts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(texts().dir, ignored);
  return 0;
}
