#include <benchmark/benchmark.h>

#include <string>

#include "platform/text/text_system.h"

namespace {

using namespace platform::text;

std::string sample(size_t bytes) {
  std::string s;
  const char* words[] = {"lorem ", "ipsum ", "dolor ", "sit ", "amet, ", "consectetur ", "adipiscing ", "elit. "};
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
