/*
 * Times shaping and wrapping of ASCII filler text through the system text system. Each benchmark
 * builds its own text system, text and single run before the timed loop, so setup is not counted.
 * Two end_frame calls inside a loop drop the cached results, so the next shape call starts without
 * them; loops that lack these calls measure reuse of a line shaped beforehand.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "platform/text/text_system.h"

namespace {

using namespace platform::text;

std::string sample(size_t bytes) {
  std::string s;
  const char* words[] = {"lorem ", "ipsum ", "dolor ", "sit ", "amet, ", "consectetur ", "adipiscing ", "elit. "};
  // Whole words overshoot the size and the resize cuts the excess; the words are ASCII, so the cut
  // cannot split a character.
  for (size_t i = 0; s.size() < bytes; ++i) s += words[i % 8];
  s.resize(bytes);
  return s;
}

std::vector<TextRun> runs_for(const std::string& text) {
  TextRun r;
  r.len = text.size();
  r.font.family = "Arial";
  return {r};
}

void BM_ShapeCold200(benchmark::State& state) {
  auto ts = make_system_text_system();
  std::string text = sample(200);
  auto runs = runs_for(text);
  ts->shape(text, 16, runs, std::nullopt);  // load the face
  for (auto _ : state) {
    ts->end_frame();
    ts->end_frame();  // drop the cache
    benchmark::DoNotOptimize(ts->shape(text, 16, runs, std::nullopt));
  }
}
BENCHMARK(BM_ShapeCold200)->Unit(benchmark::kMicrosecond);

// A paragraph measured on the page and shown on screen at another size in
// other colours, as the paginated view does with the block being typed in.
void BM_ShapePageAndScreen200(benchmark::State& state) {
  auto ts = make_system_text_system();
  std::string text = sample(200);
  auto page = runs_for(text);
  auto screen = runs_for(text);
  screen[0].color = Hsla{0.6f, 0.3f, 0.2f, 1};
  ts->shape(text, 14, page, 500.0f);  // load the face
  for (auto _ : state) {
    ts->end_frame();
    ts->end_frame();  // drop the cache
    benchmark::DoNotOptimize(ts->shape(text, 14, page, 500.0f));
    // Size and width grow by one factor (14 * 1.1036 = 15.4504), keeping the width in em the same
    // as on the page.
    benchmark::DoNotOptimize(ts->shape(text, 15.4504f, screen, 500.0f * 1.1036f));
  }
}
BENCHMARK(BM_ShapePageAndScreen200)->Unit(benchmark::kMicrosecond);

void BM_ShapeCacheHit200(benchmark::State& state) {
  auto ts = make_system_text_system();
  std::string text = sample(200);
  auto runs = runs_for(text);
  ts->shape(text, 16, runs, 600.0f);
  for (auto _ : state) benchmark::DoNotOptimize(ts->shape(text, 16, runs, 600.0f));
}
BENCHMARK(BM_ShapeCacheHit200)->Unit(benchmark::kNanosecond);

void BM_Wrap100KParagraph(benchmark::State& state) {
  auto ts = make_system_text_system();
  std::string text = sample(100000);
  auto runs = runs_for(text);
  // Shaped unwrapped and outside the loop, so only wrapping is timed; the text has no newline, so
  // the front line holds all of it.
  auto line = ts->shape(text, 16, runs, std::nullopt)->front();
  for (auto _ : state) benchmark::DoNotOptimize(with_first_line_offset(*line, 0, 600.0f));
}
BENCHMARK(BM_Wrap100KParagraph)->Unit(benchmark::kMillisecond);

void BM_ShapeAndWrap100KParagraph(benchmark::State& state) {
  auto ts = make_system_text_system();
  std::string text = sample(100000);
  auto runs = runs_for(text);
  for (auto _ : state) {
    ts->end_frame();
    ts->end_frame();
    benchmark::DoNotOptimize(ts->shape(text, 16, runs, 600.0f));
  }
}
BENCHMARK(BM_ShapeAndWrap100KParagraph)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
