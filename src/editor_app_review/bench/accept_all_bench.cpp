// Accepting and restoring all of 1,000 tracked changes of a 1.1 MB rich
// document in a headless window, up to the window's next frame (the review
// column drawn again with the empty list). The changes are spread over the
// document, every third paragraph, so that restoring them splices 1,000
// separate stretches. Restoring them with change tracking on, the window
// first looks for the restored paragraphs in the source it kept from before
// the changes: once where that is the document as opened (nothing found
// there), once where it is the document before the edits (every paragraph
// taken back from it).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "../../editor_app/tests/window.h"
#include "editor_app_review/review_window.h"

namespace {

using namespace nuv::editor_app;
using namespace nuv::editor_app::testing;
namespace ear = nuv::editor_app_review;

constexpr std::size_t kChanges = 1000;

// A 1 MB body of paragraphs and a front matter that lists one pending edit
// for every third of the first 3,000 of them; or, `before_edits`, that body
// as it was before those edits, without front matter.
std::string document(bool before_edits = false) {
  const std::string sentence =
      "The editor keeps the source of every block exactly as it was read and writes back only what changed. ";
  std::string body, before;
  std::size_t paragraphs = 0;
  while (body.size() < (1u << 20)) {
    const std::string paragraph = "Paragraph " + std::to_string(paragraphs) + ": " + sentence + sentence + sentence + "\n\n";
    body += paragraph;
    before += paragraphs % 3 == 0 && paragraphs / 3 < kChanges
                  ? "Earlier paragraph " + std::to_string(paragraphs / 3) + "\n\n"
                  : paragraph;
    ++paragraphs;
  }
  if (before_edits) return before;
  std::string front = "---\n";
  for (std::size_t i = 0; i < kChanges; ++i)
    front += "revision_v2: " + std::to_string(i * 3) + "|modified|nuv-block:left\\|Earlier paragraph " + std::to_string(i) +
             "|Reviewer\n";
  front += "---\n\n";
  return front + body;
}

using ReviewAction = void (*)(EditorApp&, platform::ui::Window&, platform::ui::Context<EditorApp>&);

// Opens the document with its changes outside the timing (then runs
// `prepare` there too), then times one review action over all of them to
// the next frame.
std::unique_ptr<WindowFixture> time_action_on_all_changes(benchmark::State& state, const std::string& text,
                                                          ReviewAction action, ReviewAction prepare = nullptr) {
  auto f = std::make_unique<WindowFixture>();
  ear::install_review(f->app.app());
  for (auto _ : state) {
    state.PauseTiming();
    f->open(text, "bench.nuv.md");
    f->win->update([](EditorApp& e, platform::ui::Window&, platform::ui::Context<EditorApp>&) { e.editing_enabled = true; });
    f->app.run_until_parked();
    if (f->w().review_state.revisions.size() != kChanges) state.SkipWithError("the changes were not read");
    if (prepare) {
      f->win->update([prepare](EditorApp& e, platform::ui::Window& w, platform::ui::Context<EditorApp>& cx) {
        prepare(e, w, cx);
      });
      f->app.run_until_parked();
    }
    state.ResumeTiming();
    f->win->update([action](EditorApp& e, platform::ui::Window& w, platform::ui::Context<EditorApp>& cx) {
      action(e, w, cx);
    });
    f->app.run_until_parked();
  }
  state.counters["blocks"] = static_cast<double>(f->block_count());
  state.counters["bytes"] = static_cast<double>(text.size());
  return f;
}

void BM_AcceptAll1000ChangesIn1MBToNextFrame(benchmark::State& state) {
  const std::string text = document();
  auto f = time_action_on_all_changes(state, text, ear::accept_all_tracked_changes);
  if (!f->w().review_state.revisions.empty()) state.SkipWithError("the changes were not accepted");
}
BENCHMARK(BM_AcceptAll1000ChangesIn1MBToNextFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RestoreAll1000ChangesIn1MBToNextFrame(benchmark::State& state) {
  const std::string text = document();
  auto f = time_action_on_all_changes(state, text, ear::reject_all_tracked_changes);
  if (!f->w().review_state.revisions.empty()) state.SkipWithError("the changes were not restored");
  if (f->block(3).text != "Earlier paragraph 1") state.SkipWithError("the originals were not restored");
  if (f->block(1).text.rfind("Paragraph 1: ", 0) != 0) state.SkipWithError("a paragraph between changed");
}
BENCHMARK(BM_RestoreAll1000ChangesIn1MBToNextFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

void check_restored(benchmark::State& state, const WindowFixture& f) {
  if (!f.w().review_state.revisions.empty()) state.SkipWithError("the changes were not restored");
  if (f.block(3).text != "Earlier paragraph 1") state.SkipWithError("the originals were not restored");
  if (f.block(1).text.rfind("Paragraph 1: ", 0) != 0) state.SkipWithError("a paragraph between changed");
}

void BM_RestoreAll1000ChangesTrackedIn1MBToNextFrame(benchmark::State& state) {
  const std::string text = document();
  auto f = time_action_on_all_changes(state, text, ear::reject_all_tracked_changes, ear::toggle_change_tracking);
  check_restored(state, *f);
}
BENCHMARK(BM_RestoreAll1000ChangesTrackedIn1MBToNextFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RestoreAll1000ChangesTrackedFromTheOriginalIn1MBToNextFrame(benchmark::State& state) {
  const std::string text = document();
  auto f = time_action_on_all_changes(state, text, ear::reject_all_tracked_changes,
                                      [](EditorApp& e, platform::ui::Window& w, platform::ui::Context<EditorApp>& cx) {
                                        ear::toggle_change_tracking(e, w, cx);
                                        e.review_state.original_source = review::kept_text(document(true));
                                      });
  check_restored(state, *f);
  if (f->w().markdown_source && f->w().markdown_source->text().find(document(true)) == std::string::npos)
    state.SkipWithError("the body is not the original's");
}
BENCHMARK(BM_RestoreAll1000ChangesTrackedFromTheOriginalIn1MBToNextFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
BENCHMARK_MAIN();
