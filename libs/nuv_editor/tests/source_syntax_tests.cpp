/*
 * Checks how source text is cut into coloured lines and how fenced code gets its token colours
 * afterwards. A test builds a SourceColouring from the text alone, then passes it to
 * highlight_pending, which asks a counting provider through a real HighlightService. The finished
 * colouring can go into the next build, so blocks already highlighted are not asked for again. A
 * run holds a length and a kind, not two offsets, so the runs of a line add up to its bytes. The
 * LineLists tests make the same changes to a LineLists and to a plain vector and compare the two.
 */
#include <gtest/gtest.h>

#include "nuv_editor/source_syntax.h"
#include "nuv_highlight/service.h"

using markup_syntax::ColourKind;
using source_syntax::SourceColouring;

namespace {

// Counts requests and colours every code as one Keyword span.
class CountingProvider : public highlight::HighlightProvider {
 public:
  CountingProvider() {
    d_.id = "count";
    d_.version = "1";
    // Rust is the one language on offer, without aliases, so a test can use any other name as an
    // unknown language.
    d_.grammars = {{"Rust", {}}};
  }
  const highlight::ProviderDescriptor& descriptor() const override { return d_; }
  std::expected<highlight::HighlightResponse, highlight::HighlightError> highlight(
      const highlight::HighlightRequest& r, const highlight::HighlightContext&) const override {
    ++calls;
    highlight::HighlightResponse out;
    out.request_id = r.request_id;
    // The span covers bytes 0 to 2 whatever the code says, so a non-empty test block needs at
    // least two bytes.
    if (!r.code.empty()) out.spans.push_back({0, 2, highlight::TokenKind::Keyword});
    return out;
  }
  mutable int calls = 0;

 private:
  highlight::ProviderDescriptor d_;
};

// Keeps its own pointer to the provider next to the service, so a test can read the call count
// after the service has used it.
struct Fixture {
  std::shared_ptr<CountingProvider> provider = std::make_shared<CountingProvider>();
  highlight::HighlightService service;
  Fixture() { EXPECT_TRUE(service.register_provider(provider).has_value()); }
  SourceColouring highlighted(SourceColouring s) {
    return SourceColouring::highlight_pending(std::move(s), service, std::make_shared<std::atomic<bool>>(false));
  }
};

std::vector<ColourKind> kinds(const source_syntax::RunList& runs) {
  std::vector<ColourKind> out;
  for (const auto& r : runs) out.push_back(r.kind);
  return out;
}

TEST(SourceSyntax, LinesCoverTheText) {
  auto empty = SourceColouring::build("", 1, 0, nullptr);
  ASSERT_EQ(empty.lines.size(), 1u);
  EXPECT_EQ(*empty.lines[0], (source_syntax::RunList{{0, ColourKind::Text}}));
  // The newline at the end opens a third, empty line, which still holds one Text run of length 0.
  auto two = SourceColouring::build("# a\nb\n", 1, 0, nullptr);
  ASSERT_EQ(two.lines.size(), 3u);
  EXPECT_EQ(*two.lines[0], (source_syntax::RunList{{1, ColourKind::Marker}, {2, ColourKind::Text}}));
  EXPECT_EQ(*two.lines[2], (source_syntax::RunList{{0, ColourKind::Text}}));
  EXPECT_FALSE(two.needs_highlighting());
}

TEST(SourceSyntax, FencedCodeIsHighlightedInTheBackground) {
  Fixture f;
  const std::string text = "```Rust extra\nfn main\n```\n";
  auto built = SourceColouring::build(text, 3, 9, nullptr);
  ASSERT_EQ(built.regions.size(), 1u);
  // The key takes the first info word in lower case: "Rust extra" gives "rust".
  EXPECT_EQ(source_syntax::region_key(built.regions[0]).language, "rust");
  EXPECT_TRUE(built.needs_highlighting());
  EXPECT_EQ(kinds(*built.lines[0]), std::vector<ColourKind>{ColourKind::Marker});
  // Until the job has run, the whole code line is one Code run; tokens come with
  // highlight_pending.
  EXPECT_EQ(kinds(*built.lines[1]), std::vector<ColourKind>{ColourKind::Code});
  auto done = f.highlighted(built);
  EXPECT_FALSE(done.needs_highlighting());
  // "fn main" is 7 bytes: the provider's span takes 2 and the remaining 5 stay Code.
  EXPECT_EQ(*done.lines[1], (source_syntax::RunList{{2, ColourKind::Token(highlight::TokenKind::Keyword)},
                                                     {5, ColourKind::Code}}));
  // A change after the first info word keeps the highlight.
  auto again = SourceColouring::build("```rust other\nfn main\n```\n", 4, 9, &done);
  EXPECT_FALSE(again.needs_highlighting());
  // Another colouring key carries nothing over.
  EXPECT_TRUE(SourceColouring::build(text, 5, 10, &done).needs_highlighting());
}

TEST(SourceSyntax, IdenticalBlocksAreHighlightedOnceAndEditsOnlyRedoTheirBlock) {
  Fixture f;
  const std::string text = "```rust\nab\n```\n\n```rust\nab\n```\n\n```rust\ncd\n```\n";
  auto done = f.highlighted(SourceColouring::build(text, 1, 0, nullptr));
  // Three blocks but two different codes, "ab" twice and "cd", so two requests are enough.
  EXPECT_EQ(f.provider->calls, 2);
  EXPECT_EQ(kinds(*done.lines[5]), std::vector<ColourKind>{ColourKind::Token(highlight::TokenKind::Keyword)});
  const std::string edited = "```rust\nab\n```\n\n```rust\nab\n```\n\n```rust\nce\n```\n";
  auto next = f.highlighted(SourceColouring::build(edited, 2, 0, &done));
  // Only "ce" is new, which takes the count from 2 to 3.
  EXPECT_EQ(f.provider->calls, 3);
  // The entries left are "ab" and "ce"; the one for "cd" goes because no block uses it any more.
  EXPECT_EQ(next.highlights.size(), 2u);
}

TEST(SourceSyntax, UnknownLanguagesIndentedCodeAndCancelledJobs) {
  Fixture f;
  const std::string text = "```zig\nab\n```\n\n    indented\n";
  auto built = SourceColouring::build(text, 1, 0, nullptr);
  ASSERT_EQ(built.regions.size(), 2u);
  // The indented block is a region too, but it has no fence and therefore no info string.
  EXPECT_FALSE(built.regions[1].info.has_value());
  auto done = f.highlighted(built);
  EXPECT_EQ(done.highlights.size(), 2u);  // empty entries once a job ran
  EXPECT_EQ(kinds(*done.lines[1]), std::vector<ColourKind>{ColourKind::Code});

  // The flag is already true when the job starts. Nothing may be stored then, not even the empty
  // entries that a finished job leaves for an unknown language.
  auto cancelled = SourceColouring::highlight_pending(SourceColouring::build("```rust\nab\n```\n", 1, 0, nullptr),
                                                       f.service, std::make_shared<std::atomic<bool>>(true));
  EXPECT_TRUE(cancelled.highlights.empty());
}

TEST(SourceSyntax, CodeInsideAQuoteGetsTokensOnlyOnItsCode) {
  Fixture f;
  const std::string text = "> ```rust\n> ab cd\n> ```\n";
  auto done = f.highlighted(SourceColouring::build(text, 1, 0, nullptr));
  ASSERT_EQ(done.regions.size(), 1u);
  // The provider's span starts at 0 in the code without "> ", so it has to be moved 2 bytes to
  // land on "ab". The quote prefix itself keeps the Code colour: 2 + 2 + 3 bytes.
  EXPECT_EQ(*done.lines[1], (source_syntax::RunList{{2, ColourKind::Code},
                                                     {2, ColourKind::Token(highlight::TokenKind::Keyword)},
                                                     {3, ColourKind::Code}}));
}

TEST(SourceSyntax, Colours) {
  EXPECT_EQ(source_syntax::source_colour(ColourKind::Marker, true).rgb, 0xA78BFAu);
  EXPECT_TRUE(source_syntax::source_colour(ColourKind::Marker, false).bold);
  EXPECT_TRUE(source_syntax::source_colour(ColourKind::Link, false).underline);
  EXPECT_EQ(source_syntax::source_colour(ColourKind::Token(highlight::TokenKind::Plain), false).rgb, 0x0F766Eu);
}

}  // namespace

namespace {

// The lists of lines held in blocks read as a plain list of lines would
// after the same changes: lines replaced by more, fewer or as many lines
// across block edges, lines set and let go, the count grown and cut.
TEST(LineLists, ReadAsAPlainListAfterEveryChange) {
  using List = source_syntax::LineLists::List;
  // Eight lists of different lengths, 1 to 8, so that lines that have changed places can be told
  // apart.
  std::vector<List> made;
  for (int k = 0; k < 8; ++k)
    made.push_back(std::make_shared<const source_syntax::RunList>(
        source_syntax::RunList{{static_cast<uint64_t>(k + 1), ColourKind::Text}}));
  // Gives n lines numbered on from `from`: multiples of 3 are null, the others cycle through
  // `made`. some(4, 5) gives made[5], null, made[7], made[0].
  auto some = [&](size_t n, size_t from) {
    std::vector<List> out;
    for (size_t k = 0; k < n; ++k) out.push_back((from + k) % 3 == 0 ? nullptr : made[(from + k) % made.size()]);
    return out;
  };
  source_syntax::LineLists lists;
  std::vector<List> plain;
  lists.resize(300);
  plain.resize(300);
  struct Replace {
    size_t first, last, count;
  };
  // The rows act one after another on the same lists, so each range must fit the size the rows
  // before it left: 300, 500, 500, 760, 367, 366, 495, 494, 494. Reordering them can put a range
  // past the end.
  for (const Replace& r : std::vector<Replace>{{0, 0, 200}, {120, 130, 10}, {100, 140, 300}, {5, 400, 2},
                                               {0, 1, 0}, {60, 60, 129}, {127, 129, 1}, {3, 3, 0}}) {
    std::vector<List> fresh = some(r.count, r.first);
    lists.replace(r.first, r.last, fresh);
    plain.erase(plain.begin() + static_cast<long>(r.first), plain.begin() + static_cast<long>(r.last));
    plain.insert(plain.begin() + static_cast<long>(r.first), fresh.begin(), fresh.end());
    // The right side is built afresh from the plain list, so equality has to depend on the lines
    // held and not on the changes that led to them.
    ASSERT_EQ(lists, source_syntax::LineLists(plain)) << r.first << " " << r.last << " " << r.count;
  }
  lists.set(1, made[0]);
  lists.reset(2);
  plain[1] = made[0];
  plain[2] = nullptr;
  lists.resize(130);
  plain.resize(130);
  // Growing again after the cut must give null lines from 130 on; the lists that stood there
  // before must not come back.
  lists.resize(260);
  plain.resize(260);
  EXPECT_EQ(lists, source_syntax::LineLists(plain));
  const source_syntax::LineLists copy = lists;
  EXPECT_EQ(copy, lists);
  EXPECT_EQ(static_cast<size_t>(std::count(lists.begin(), lists.end(), nullptr)),
            static_cast<size_t>(std::count(plain.begin(), plain.end(), nullptr)));
}

// A long text coloured in a few places only: lines that come or go near
// the top, by less, as much as and more than a block of lines, move every
// list after them to its place, blocks holding none passed over or not.
TEST(LineLists, SparseListsMoveWithLinesComingAndGoing) {
  using List = source_syntax::LineLists::List;
  constexpr size_t kLines = 3000;
  // 127 and 128, like 2047 and 2048, lie on either side of a multiple of 128.
  const size_t coloured[] = {0, 5, 127, 128, 300, 301, 777, 1500, 2047, 2048, 2999};
  struct Replace {
    size_t first, last, count;
  };
  // Each case starts from fresh lists. The lines after the change move by 1, 127, 128, 129, -1,
  // -127, -128, 1000, -698, 5 and 257.
  const Replace cases[] = {{0, 0, 1},    {0, 0, 127},  {2, 2, 128},  {3, 4, 130},   {0, 1, 0},   {1, 128, 0},
                           {10, 139, 1}, {6, 6, 1000}, {0, 700, 2},  {2990, 2990, 5}, {129, 129, 257}};
  for (const Replace& r : cases) {
    source_syntax::LineLists lists;
    std::vector<List> plain(kLines);
    lists.resize(kLines);
    for (size_t i : coloured) {
      plain[i] = std::make_shared<const source_syntax::RunList>(
          source_syntax::RunList{{static_cast<uint64_t>(i + 1), ColourKind::Text}});
      // Both sides hold the same pointer, because the comparison below is of pointers and not of
      // the runs.
      lists.set(i, plain[i]);
    }
    std::vector<List> fresh(r.count);
    if (r.count > 0) fresh.front() = plain[0];
    lists.replace(r.first, r.last, fresh);
    plain.erase(plain.begin() + static_cast<long>(r.first), plain.begin() + static_cast<long>(r.last));
    plain.insert(plain.begin() + static_cast<long>(r.first), fresh.begin(), fresh.end());
    // Must hold before the loop, which indexes both by the plain list's size.
    ASSERT_EQ(lists.size(), plain.size()) << r.first << " " << r.last << " " << r.count;
    for (size_t i = 0; i < plain.size(); ++i)
      ASSERT_EQ(lists[i], plain[i]) << r.first << " " << r.last << " " << r.count << " line " << i;
  }
}

}  // namespace
