// A keystroke in a 2,000-character styled paragraph through the edit to the
// block's next painted frame; a caret move without an edit; and, beside
// them, the same frame with no change. Real fonts (fontconfig + HarfBuzz).
#include <benchmark/benchmark.h>

#include "../tests/host.h"

namespace block_editor::testing {
namespace {

// Words repeat in a cycle of eight while each style follows its own modulus, so styles fall on
// varying words and sometimes stack: word 31 is both bold (31 % 5 = 1) and italic (31 % 7 = 3).
nd::BlockData styled_paragraph() {
  std::string text;
  std::vector<nd::StyleRange> ranges;
  const char* words[] = {"editor ", "block ", "styled ", "paragraph ", "caret ", "wrapped ", "rows ", "text "};
  size_t i = 0;
  while (text.size() < 2000) {
    const size_t start = text.size();
    text += words[i % 8];
    // Range ends are exclusive, so the minus one leaves the word's trailing space unstyled.
    if (i % 5 == 1) ranges.push_back(styled(start, text.size() - 1, nd::InlineStyle::Kind::Bold));
    if (i % 7 == 3) ranges.push_back(styled(start, text.size() - 1, nd::InlineStyle::Kind::Italic));
    if (i % 11 == 5) ranges.push_back(styled(start, text.size() - 1, nd::InlineStyle::link("https://example.com")));
    if (i % 13 == 7) ranges.push_back(styled(start, text.size() - 1, nd::InlineStyle::Kind::Code));
    ++i;
  }
  text.resize(2000);
  return paragraph(text, ranges);
}

struct Bench : BlockFixture {
  Bench() {
    // Set before open(), so the block is opened with the real fonts already in place.
    app.platform().text_ = pt::make_system_text_system();
    open(styled_paragraph(), {.box_width = 560, .layout_mode = 1, .wrap = 560});
    focus();
    // The text is ASCII, so byte 1000 is also UTF-16 offset 1000, which the keystroke benchmark's
    // deletion relies on.
    edit([](BlockEditor& e, Context<BlockEditor>& cx) { e.set_caret(1000, cx); });
  }
};

void BM_KeystrokeToFrame(benchmark::State& state) {
  Bench b;
  // Alternating insertion and deletion keeps the text at 2000 or 2001 characters, so the cost
  // doesn't grow with the iteration count.
  bool insert = true;
  for (auto _ : state) {
    InputHandler* h = b.win->input_handler();
    if (insert) h->replace_text_in_range(std::nullopt, "x");
    else h->replace_text_in_range(U16Range{1000, 1001}, "");
    b.app.run_until_parked();
    insert = !insert;
  }
  if (b.block().layout_cache->lines.empty()) state.SkipWithError("no layout");
}
BENCHMARK(BM_KeystrokeToFrame)->Unit(benchmark::kMicrosecond);

// Stepping right then left keeps the caret around offset 1000; the text never changes, so the
// layout key stays the same.
void BM_CaretMoveToFrame(benchmark::State& state) {
  Bench b;
  bool right = true;
  for (auto _ : state) {
    if (right) b.win->dispatch(Right{});
    else b.win->dispatch(Left{});
    b.app.run_until_parked();
    right = !right;
  }
}
BENCHMARK(BM_CaretMoveToFrame)->Unit(benchmark::kMicrosecond);

void BM_UnchangedFrame(benchmark::State& state) {
  Bench b;
  for (auto _ : state) {
    b.edit([](BlockEditor&, Context<BlockEditor>& cx) { cx.notify(); });
  }
}
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace block_editor::testing

BENCHMARK_MAIN();
