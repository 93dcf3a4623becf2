// Carrying review data across a new text of a large document: the blocks
// of a 1 MB document of short paragraphs with 1,000 comments, read again
// after one paragraph was deleted in the middle (the shared ends are passed
// over), after a paragraph near each end was deleted (every block in
// between goes through the diff) and after every paragraph was rewritten
// (no block is like any other, each is matched with the one at its place).
#include <benchmark/benchmark.h>

#include <string>

#include "nuv_document/lib.h"
#include "review/carry.h"

namespace {

constexpr std::size_t kDocumentBytes = 1 << 20;
constexpr std::size_t kComments = 1000;

std::vector<nuv_document::BlockData> large_blocks() {
  std::string text;
  for (std::size_t i = 0; text.size() < kDocumentBytes; ++i)
    text += "Paragraph " + std::to_string(i) + " holds a sentence of plain words with *some* emphasis in it.\n\n";
  return nuv_document::parse_markdown(text, true).blocks;
}

review::ReviewState commented(std::size_t blocks) {
  review::ReviewState state;
  for (std::size_t i = 0; i < kComments; ++i) state.comments.push_back({"Ann", "Note", i * (blocks / kComments)});
  return state;
}

void carry_across(benchmark::State& state, const std::vector<nuv_document::BlockData>& before,
                  const std::vector<nuv_document::BlockData>& after) {
  for (auto _ : state) {
    review::ReviewState review = commented(before.size());
    benchmark::DoNotOptimize(review::carry_review_across(review, before, after));
  }
}

void carry(benchmark::State& state, std::vector<std::size_t> deleted) {
  const std::vector<nuv_document::BlockData> before = large_blocks();
  std::vector<nuv_document::BlockData> after = before;
  for (auto k = deleted.rbegin(); k != deleted.rend(); ++k) after.erase(after.begin() + static_cast<std::ptrdiff_t>(*k));
  carry_across(state, before, after);
}

void BM_CarryOneDeletionInTheMiddle(benchmark::State& state) { carry(state, {large_blocks().size() / 2}); }
BENCHMARK(BM_CarryOneDeletionInTheMiddle)->Unit(benchmark::kMillisecond);

void BM_CarryDeletionsNearBothEnds(benchmark::State& state) { carry(state, {1, large_blocks().size() - 2}); }
BENCHMARK(BM_CarryDeletionsNearBothEnds)->Unit(benchmark::kMillisecond);

void BM_CarryEveryParagraphRewritten(benchmark::State& state) {
  const std::vector<nuv_document::BlockData> before = large_blocks();
  std::vector<nuv_document::BlockData> after = before;
  for (std::size_t i = 0; i < after.size(); ++i)
    after[i].text = "Rewritten " + std::to_string(i) + " as other words altogether, none of them kept from before.";
  carry_across(state, before, after);
}
BENCHMARK(BM_CarryEveryParagraphRewritten)->Unit(benchmark::kMillisecond);

}  // namespace
