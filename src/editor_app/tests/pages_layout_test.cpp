// Filling pages from measured blocks: whole blocks, headings kept with what
// follows them, code blocks and tall text split at lines, tables at rows and a tall
// row at lines, and the words of each page.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor_app/page_layout.h"

namespace {

using namespace nuv::editor_app;
using MB = MeasuredBlock;

MB block(float height, MB::Kind kind = MB::Kind::Plain, std::size_t words = 0) {
  MB b;
  b.kind = kind;
  b.height = height;
  b.words = words;
  return b;
}

MB code(std::size_t lines, float lh, float before, float after) {
  MB b;
  b.kind = MB::Kind::Code;
  b.line_height = lh;
  b.space_before = before;
  b.space_after = after;
  for (std::size_t i = 0; i < lines; ++i) {
    b.lines.emplace_back(b.text.size(), b.text.size() + 2);
    b.text += "l" + std::to_string(i % 10) + (i + 1 < lines ? "\n" : "");
  }
  b.height = before + static_cast<float>(lines) * lh + after;
  return b;
}

MB table(float header, std::vector<float> rows, float lh, float before = 0, float after = 0) {
  MB b;
  b.kind = MB::Kind::Table;
  b.header_height = header;
  b.line_height = lh;
  b.space_before = before;
  b.space_after = after;
  float sum = 0;
  for (float r : rows) sum += r;
  b.row_heights = std::move(rows);
  b.height = header + sum + 30 + before + after;
  b.header_words = 2;
  b.row_words.assign(b.row_heights.size(), 3);
  b.words = 2 + 3 * b.row_heights.size();
  return b;
}

// A page written as text: "B0" a whole block, "R0:1-3/p" table rows 1..3 of
// block 0 in piece p, "L0:1[2-4]/p" lines 2..4 of row 1 (rows to end e as
// "L0:1-3[2-4]/p"), "C0:s-e/p" code bytes s..e in chunk p ("!" when last).
std::string describe(const Page& page) {
  std::string out;
  for (const PageItem& item : page) {
    if (!out.empty()) out += ' ';
    std::visit(
        [&](const auto& it) {
          using T = std::decay_t<decltype(it)>;
          const std::string b = std::to_string(it.block_index);
          if constexpr (std::is_same_v<T, PageItem::Block>) {
            out += "B" + b;
          } else if constexpr (std::is_same_v<T, PageItem::TableRows>) {
            out += "R" + b + ":" + std::to_string(it.first_row) + "-" + std::to_string(it.end_row) + "/" +
                   std::to_string(it.fragment_index);
          } else if constexpr (std::is_same_v<T, PageItem::TableRowLines>) {
            out += "L" + b + ":" + std::to_string(it.first_row);
            if (it.end_row != it.first_row + 1) out += "-" + std::to_string(it.end_row);
            out += "[" + std::to_string(it.first_line) + "-" + std::to_string(it.end_line) + "]/" +
                   std::to_string(it.fragment_index);
          } else {
            out += "C" + b + ":" + std::to_string(it.start) + "-" + std::to_string(it.end) + "/" +
                   std::to_string(it.chunk_index) + (it.last ? "!" : "");
          }
        },
        item.value);
  }
  return out;
}

std::vector<std::string> paginate(const std::vector<MB>& blocks, float limit, float* used = nullptr) {
  std::vector<const MB*> pointers;
  for (const MB& b : blocks) pointers.push_back(&b);
  PageFill fill;
  fill_pages(fill, pointers, 0, limit);
  std::vector<std::string> pages;
  for (const Page& p : fill.pages) pages.push_back(describe(p));
  if (used) *used = fill.used;
  EXPECT_EQ(fill.checkpoints.size(), blocks.size());
  return pages;
}

using Pages = std::vector<std::string>;

TEST(FillPages, WholeBlocks) {
  struct Case {
    const char* name;
    std::vector<MB> blocks;
    Pages pages;
  };
  const std::vector<Case> cases = {
      {"empty document", {}, {""}},
      {"three fit two", {block(40), block(40), block(40)}, {"B0 B1", "B2"}},
      {"exact fit", {block(60), block(40), block(1)}, {"B0 B1", "B2"}},
      {"taller than a page stands alone", {block(40), block(150), block(40)}, {"B0", "B1", "B2"}},
      {"tall first block", {block(150), block(10)}, {"B0", "B1"}},
      {"heading moves with its diagram",
       {block(50), block(20, MB::Kind::Heading), block(40, MB::Kind::Mermaid)},
       {"B0", "B1 B2"}},
      {"heading moves with its paragraph",
       {block(50), block(20, MB::Kind::Heading), block(40)},
       {"B0", "B1 B2"}},
      {"headings in a row move together with what follows",
       {block(40), block(20, MB::Kind::Heading), block(20, MB::Kind::Heading), block(30)},
       {"B0", "B1 B2 B3"}},
      {"heading with its paragraph fitting below stays",
       {block(30), block(20, MB::Kind::Heading), block(40)},
       {"B0 B1 B2"}},
      {"heading before a paragraph too tall for any page stays",
       {block(50), block(20, MB::Kind::Heading), block(150)},
       {"B0 B1", "B2"}},
      {"heading with a diagram too tall for any page stays",
       {block(50), block(20, MB::Kind::Heading), block(90, MB::Kind::Mermaid)},
       {"B0 B1", "B2"}},
      {"a table without rows is whole", {block(80), table(30, {}, 10)}, {"B0 B1"}},
      {"a table that fits an empty page stays whole", {table(20, {20, 20}, 10)}, {"B0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(paginate(c.blocks, 100), c.pages);
  }
}

TEST(FillPages, CodeBlocksSplitAtLines) {
  float used = 0;
  // Ten 10 px lines with 5 px before and after: one line too many for a page.
  EXPECT_EQ(paginate({block(30), code(10, 10, 5, 5), block(40)}, 100, &used),
            (Pages{"B0", "C1:0-26/0", "C1:27-29/1! B2"}));
  EXPECT_EQ(used, 10 + 5 + 40);
  // Twenty-five lines: 9, 10, then the last 6 with the space after.
  EXPECT_EQ(paginate({code(25, 10, 5, 5)}, 100, &used), (Pages{"C0:0-26/0", "C0:27-56/1", "C0:57-74/2!"}));
  EXPECT_EQ(used, 6 * 10 + 5);
  // A code block that fits is one block.
  EXPECT_EQ(paginate({code(5, 10, 5, 5)}, 100), (Pages{"B0"}));
  // Code piece texts are the block's bytes.
  const MB c = code(12, 10, 0, 0);
  std::vector<const MB*> one{&c};
  PageFill fill;
  fill_pages(fill, one, 0, 100);
  const PageItem::CodeLines first = std::get<PageItem::CodeLines>(fill.pages[0][0].value);
  EXPECT_EQ(first.text, c.text.substr(first.start, first.end - first.start));
  EXPECT_FALSE(first.last);
}

TEST(FillPages, TextTallerThanAPageSplitsAtRows) {
  // Text goes on below the block before it (code starts a page).
  MB text = code(10, 10, 5, 5);
  text.kind = MB::Kind::Plain;
  EXPECT_EQ(paginate({block(30), text, block(40)}, 100), (Pages{"B0 C1:0-17/0", "C1:18-29/1! B2"}));
  EXPECT_EQ(paginate({block(85), text}, 100), (Pages{"B0", "C1:0-26/0", "C1:27-29/1!"}));
  // Rows cut by estimate keep room for two rows that come out longer.
  MB estimated = code(25, 10, 5, 5);
  estimated.kind = MB::Kind::Plain;
  estimated.line_slack = 20;
  EXPECT_EQ(paginate({estimated}, 100), (Pages{"C0:0-20/0", "C0:21-44/1", "C0:45-68/2", "C0:69-74/3!"}));
  // A tall text block without lines stays whole.
  EXPECT_EQ(paginate({block(150)}, 100), (Pages{"B0"}));
}

TEST(FillPages, TablesSplitAtRowsAndLines) {
  struct Case {
    const char* name;
    std::vector<MB> blocks;
    Pages pages;
  };
  const std::vector<Case> cases = {
      {"split below other blocks, header on each piece",
       {block(30), table(20, {20, 20, 20, 20}, 10), block(40)},
       {"B0 R1:0-2/0", "R1:2-4/1", "B2"}},
      {"a row taller than a page goes by lines",
       {table(20, {20, 250}, 10)},
       {"R0:0-1/0", "L0:1[0-6]/1", "L0:1[6-12]/2", "L0:1[12-18]/3", "L0:1[18-24]/4"}},
      {"a partial row's end takes the rows that fit after it",
       {table(20, {150, 20, 20}, 10)},
       {"L0:0[0-6]/0", "L0:0[6-12]/1", "L0:0-3[12-14]/2"}},
      {"nothing fits below: the table starts on the next page",
       {block(70), table(20, {20, 20, 20, 20}, 10)},
       {"B0", "R1:0-3/0", "R1:3-4/1"}},
      {"a heading moves with a table that starts on the next page",
       {block(50), block(15, MB::Kind::Heading), table(20, {40, 40}, 10)},
       {"B0", "B1 R2:0-1/0", "R2:1-2/1"}},
      {"a heading stays when the table's first row fits below it",
       {block(30), block(10, MB::Kind::Heading), table(10, {20, 20, 20}, 10)},
       {"B0 B1 R2:0-2/0", "R2:2-3/1"}},
      {"a row that does not fit moves to the next page",
       {block(40), table(20, {40, 40}, 10)},
       {"B0", "R1:0-1/0", "R1:1-2/1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(paginate(c.blocks, 100), c.pages);
  }
}

TEST(FillPages, ResumingAtACheckpointGivesTheSamePages) {
  const std::vector<MB> blocks = {block(30), table(20, {20, 20, 20, 20}, 10), code(25, 10, 5, 5), block(60),
                                  block(60), block(20, MB::Kind::Heading), block(40, MB::Kind::Mermaid),
                                  block(50), block(10, MB::Kind::Heading), block(10, MB::Kind::Heading),
                                  table(20, {40, 40}, 10)};
  std::vector<const MB*> pointers;
  for (const MB& b : blocks) pointers.push_back(&b);
  PageFill whole;
  fill_pages(whole, pointers, 0, 100);
  for (std::size_t from = 1; from < blocks.size(); ++from) {
    const FillCheckpoint at = whole.checkpoints[from];
    PageFill resumed;
    resumed.pages.assign(whole.pages.begin(), whole.pages.begin() + static_cast<std::ptrdiff_t>(at.page));
    resumed.pages.emplace_back(whole.pages[at.page].begin(),
                               whole.pages[at.page].begin() + static_cast<std::ptrdiff_t>(at.items));
    resumed.used = at.used;
    fill_pages(resumed, pointers, from, 100);
    EXPECT_EQ(resumed.pages, whole.pages) << from;
    EXPECT_EQ(resumed.used, whole.used) << from;
  }
}

// A page list made from stretches of another holds those pages in order,
// wherever the stretches start and end; adding to a copy leaves the list
// copied as it was.
TEST(PageList, MadeFromStretchesOfAnotherHoldsTheirPages) {
  PageList whole;
  for (std::size_t p = 0; p < 1500; ++p) whole.push_back(Page{PageItem{PageItem::Block{p}}});
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, std::size_t>> stretches;
  };
  const std::vector<Case> cases = {
      {"all at once", {{0, 1500}}},
      {"a page changed near the start", {{0, 3}, {3, 4}, {4, 1500}}},
      {"a page changed in the middle", {{0, 700}, {700, 701}, {701, 1500}}},
      {"runs that start where runs do not", {{0, 1}, {1, 1025}, {1025, 1500}}},
      {"a page left out", {{0, 600}, {601, 1500}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageList made, expected;
    for (const auto& [from, to] : c.stretches) {
      made.append(whole, from, to);
      for (std::size_t p = from; p < to; ++p) expected.push_back(Page{PageItem{PageItem::Block{p}}});
    }
    EXPECT_EQ(made, expected);
    ASSERT_EQ(made.size(), expected.size());
    EXPECT_EQ(made.back(), expected.back());
  }
  PageList copy = whole;
  copy.push_back(Page{PageItem{PageItem::Block{1500}}});
  EXPECT_EQ(whole.size(), 1500u);
  EXPECT_EQ(copy.size(), 1501u);
  EXPECT_EQ(copy.back().first_block(), 1500u);
}

// A list made from another after one page changed names that page alone
// as not the other's, wherever it stands and whether the runs line up; the
// pages that hold pieces are found as a scan of every page finds them.
TEST(PageList, NamesThePagesNotSharedAndThoseWithPieces) {
  const auto page_of = [](std::size_t p) {
    if (p % 700 == 5) return Page{PageItem{PageItem::CodeLines{"x", p, 1, 0, 1, true}}};
    return Page{PageItem{PageItem::Block{p}}};
  };
  PageList whole;
  for (std::size_t p = 0; p < 1500; ++p) whole.push_back(page_of(p));
  const auto scanned = [](const PageList& list) {
    std::vector<std::size_t> with;
    for (std::size_t p = 0; p < list.size(); ++p)
      if (!list[p].pieces().empty()) with.push_back(p);
    return with;
  };
  EXPECT_EQ(whole.pages_with_pieces(), scanned(whole));
  EXPECT_EQ(whole.pages_with_pieces(), (std::vector<std::size_t>{5, 705, 1405}));
  EXPECT_TRUE(whole.pages_not_in(whole).empty());
  for (std::size_t changed : {std::size_t{0}, std::size_t{5}, std::size_t{511}, std::size_t{512}, std::size_t{700},
                              std::size_t{1499}}) {
    SCOPED_TRACE(changed);
    PageList made;
    made.append(whole, 0, changed);
    made.push_back(Page{PageItem{PageItem::TableRows{changed, 0, 0, 1}}});
    made.append(whole, changed + 1, whole.size());
    EXPECT_EQ(made.pages_not_in(whole), std::vector<std::size_t>{changed});
    EXPECT_EQ(made.pages_with_pieces(), scanned(made));
    EXPECT_FALSE(made == whole);
  }
  PageList longer = whole;
  longer.push_back(page_of(1500));
  EXPECT_EQ(longer.pages_not_in(whole), std::vector<std::size_t>{1500});
}

TEST(FillPages, WordsPerPage) {
  const std::vector<MB> blocks = {block(30, MB::Kind::Plain, 7), table(20, {20, 20, 20, 20}, 10)};
  std::vector<const MB*> pointers{&blocks[0], &blocks[1]};
  PageFill fill;
  fill_pages(fill, pointers, 0, 100);
  ASSERT_EQ(fill.pages.size(), 2u);
  // The header's words count on every page a table piece is on.
  EXPECT_EQ(page_words(fill.pages[0], pointers), 7u + 2 + 3 + 3);
  EXPECT_EQ(page_words(fill.pages[1], pointers), 2u + 3 + 3);
  MB c = code(3, 10, 0, 0);
  c.text = "one two\nthree";
  Page code_page{PageItem{PageItem::CodeLines{"one two", 0, 0, 0, 7, false}}};
  std::vector<const MB*> code_blocks{&c};
  EXPECT_EQ(page_words(code_page, code_blocks), 2u);
}

// A block not measured yet counts its line feeds and its words between
// spaces; the count eight bytes at a time is the one byte by byte, at and
// across every place in a run of eight.
TEST(PageFill, EstimatedWordsAndLineFeedsAreThoseCountedByteByByte) {
  const auto by_bytes = [](std::string_view text) {
    std::size_t newlines = 0, words = 0;
    bool in_word = false;
    for (char c : text) {
      const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
      newlines += c == '\n';
      words += !space && !in_word;
      in_word = !space;
    }
    return std::pair{newlines, words};
  };
  const std::vector<std::string> texts = {
      "", "a", " ", "\n", "one two", "  lead and trail  ", "tabs\tand\r\nlines\n\n\nend",
      "exactly8", "exactly8 ", " 1234567 9abcdefg", "\xC3\xA9t\xC3\xA9 \xE2\x80\x94 caf\xC3\xA9\n",
      "a b c d e f g h i j k l m n o p q r s t", "word\x01with\x7F" "control\x80" "bytes\xFF" "end"};
  for (const std::string& text : texts) {
    // Every offset into eight bytes, so that spaces fall at each place.
    for (std::size_t lead = 0; lead < 9; ++lead)
      for (const std::string& shifted : {std::string(lead, 'x') + text, std::string(lead, ' ') + text})
        EXPECT_EQ(newlines_and_words(shifted), by_bytes(shifted)) << '"' << shifted << '"';
  }
}

}  // namespace
