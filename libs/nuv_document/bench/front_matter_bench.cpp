// Rewriting the front matter of a large rich document after every review
// action: a 1 MB body under 1,000 tracked-change lines, rewritten 1,000 times
// with one line fewer each time (as accepting every change one by one does).
// BM_CopySourcePerAction is the floor beside it: one plain copy of the
// source per action.
#include <benchmark/benchmark.h>

#include <string>

#include "nuv_document/lib.h"
#include "nuv_document/source_edit.h"

namespace {

constexpr std::size_t kEntries = 1000;

struct Reviewed {
  std::string source;
  nuv_document::FrontMatter record;
};

Reviewed reviewed_document(std::string_view le) {
  Reviewed r;
  std::string body;
  for (std::size_t i = 0; body.size() < (1u << 20); ++i)
    body.append("Paragraph ").append(std::to_string(i)).append(" holds a sentence of plain words.").append(le).append(
        le);
  for (std::size_t i = 0; i < kEntries; ++i)
    r.record.revisions.push_back({"nuv-block:left|Paragraph " + std::to_string(i) +
                                      " holds a sentence of plain words with *some* emphasis in it.\n\n",
                                  std::string("Reviewer"), i * 13, nuv_document::RevisionKind::Modified});
  r.record.fields.push_back({"title", "Large"});
  std::string source = std::string("---").append(le).append("title: Large").append(le).append("---").append(le);
  r.source = nuv_document::source_document::replace_front_matter(source + body, r.record);
  return r;
}

void run_actions(benchmark::State& state, std::string_view le) {
  const Reviewed prepared = reviewed_document(le);
  for (auto _ : state) {
    state.PauseTiming();
    Reviewed r = prepared;
    state.ResumeTiming();
    while (!r.record.revisions.empty()) {
      r.record.revisions.erase(r.record.revisions.begin());
      r.source = nuv_document::source_document::replace_front_matter(r.source, r.record);
    }
    benchmark::DoNotOptimize(r.source);
  }
  state.counters["source_bytes"] = static_cast<double>(prepared.source.size());
}

void BM_ReplaceFrontMatterPerAction(benchmark::State& state) { run_actions(state, "\n"); }
BENCHMARK(BM_ReplaceFrontMatterPerAction)->Unit(benchmark::kMillisecond);

void BM_ReplaceFrontMatterPerActionCrLf(benchmark::State& state) { run_actions(state, "\r\n"); }
BENCHMARK(BM_ReplaceFrontMatterPerActionCrLf)->Unit(benchmark::kMillisecond);

void BM_CopySourcePerAction(benchmark::State& state) {
  const Reviewed prepared = reviewed_document("\n");
  for (auto _ : state) {
    std::string source = prepared.source;
    for (std::size_t i = 0; i < kEntries; ++i) source = std::string(std::string_view(source));
    benchmark::DoNotOptimize(source);
  }
}
BENCHMARK(BM_CopySourcePerAction)->Unit(benchmark::kMillisecond);

}  // namespace
