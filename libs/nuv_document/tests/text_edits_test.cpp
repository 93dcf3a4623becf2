// List indentation, table sorting and widths, the heading outline and the
// generated contents region.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "nuv_document/list_indent.h"
#include "nuv_document/table_inline.h"
#include "nuv_document/table_layout.h"
#include "nuv_document/table_of_contents.h"
#include "nuv_document/table_sort.h"

namespace nuv_document {
namespace {

// Folds the three kinds of outcome into one string, so a table row can expect new source, a
// failure or no edit in the same column. The "error: " prefix keeps a failure from passing as
// source text.
std::string outcome_text(const SourceEditOutcome& r) {
  if (auto* e = std::get_if<SourceEdit>(&r)) return e->source;
  if (auto* err = std::get_if<SourceEditError>(&r)) return "error: " + err->display();
  // Neither alternative is held. The cases expect this for a first item moved in, a top-level item
  // moved out and a block that is not a list item.
  return "no change";
}

struct IndentCase {
  const char* name;
  std::string source;
  // Index into the parsed blocks in document order, nested items included: in "- a\n- b\n  - c\n"
  // block 1 is b and block 2 is c.
  std::size_t block;
  // True moves the item one level in, false one level out.
  bool deeper;
  // What outcome_text gives: the whole new source, "no change", or "error: " and the message.
  std::string expected;
};

TEST(ListIndent, Cases) {
  // Carries the prefix that outcome_text puts in front of the error's display text.
  const std::string ambiguous = "error: changed blocks have overlapping or ambiguous source ranges";
  // An item moves in by the width of its new parent's marker: two columns under "- ", three under
  // "1. ", four under "10. ". The blank line in several ordered results is needed because a
  // numbered item can interrupt a paragraph only when its number is 1. Without it, "   2. b" right
  // below "1. a" would read as more of a's text. A bullet with text has no such limit, so "- b"
  // moves in without one.
  const IndentCase cases[] = {
      {"first item", "- a\n- b\n", 0, true, "no change"},
      {"top-level outdent", "- a\n- b\n", 1, false, "no change"},
      {"paragraph", "Text\n", 0, true, "no change"},
      {"second bullet", "- a\n- b\n", 1, true, "- a\n  - b\n"},
      {"under ten", "10. a\n11. b\n", 1, true, "10. a\n\n    11. b\n"},
      {"with children", "- a\n- b\n  - c\n", 1, true, "- a\n  - b\n    - c\n"},
      {"outdent", "- a\n  - b\n", 1, false, "- a\n- b\n"},
      {"outdent tab", " - a\n\t- b\n", 1, false, " - a\n - b\n"},
      {"ordered out over its siblings gets blank line", "1. a\n   1. b\n   2. c\n", 1, false, "1. a\n1. b\n\n   2. c\n"},
      // A lazy line stays on its paragraph.
      {"lazy line", "- a\n    - b\nlazy\n", 1, false, "- a\n- b\nlazy\n"},
      {"lazy line indented less than the move", "- a\n    - b\n  lazy\n", 1, false, "- a\n- b\n  lazy\n"},
      {"ordered gets blank line", "1. a\n2. b\n3. c\n", 1, true, "1. a\n\n   2. b\n3. c\n"},
      // Inside a quote the lines keep its markers; columns count from them.
      {"inside a quote", "> - a\n> - b\n", 1, true, "> - a\n>   - b\n"},
      {"outdent inside a quote", "> - a\n>   - b\n>     - c\n", 1, false, "> - a\n> - b\n>   - c\n"},
      {"outdent inside a quote without spaces", ">- a\n>   - b\n", 1, false, ">- a\n>- b\n"},
      {"inside two quotes", "> > - a\n> > - b\n", 1, true, "> > - a\n> >   - b\n"},
      {"ordered inside a quote gets a quote line", "> 1. a\n> 2. b\n", 1, true, "> 1. a\n>\n>    2. b\n"},
      {"inside a quote, crlf", "> - a\r\n>   - b\r\n", 1, false, "> - a\r\n> - b\r\n"},
      {"a lazy line inside a quote", "> - a\n>   - b\n    lazy\n", 1, false, "> - a\n> - b\n    lazy\n"},
      {"a lazy line behind the quote's marker", "> - a\n>   - b\n> lazy\n", 1, false, "> - a\n> - b\n> lazy\n"},
      {"a lazy line inside a quote in", "> - a\n> - b\nlazy\n", 1, true, "> - a\n>   - b\nlazy\n"},
      {"a lazy line inside two quotes", "> > - a\n> >   - b\n> lazy\n", 1, false, "> > - a\n> > - b\n> lazy\n"},
      // The item holding the quote's list stands outside the quote.
      // Out of a quote in an item, it leaves the quote when its lines are
      // the item's last; empty, it goes past what follows it there.
      {"out of a quote in an item", "- x\n\n  > - a\n  >   - b\n", 1, false, "- x\n\n- a\n  - b\n"},
      {"out of a quote in an item over its siblings", "- x\n  > - a\n  > - b\n", 1, false, ambiguous},
      {"empty item out of a quote in an item", "- x\n  > - \n  > - c\n- y\n", 1, false, "- x\n  > - c\n- \n- y\n"},
      {"empty item out of a quote in a quote's item", "> - x\n>   > - a\n>   > - \n", 2, false,
       "> - x\n>   > - a\n> - \n"},
      {"empty item out past its siblings inside a quote", "> - a\n>\n>   - \n>   - c\n>   - d\n", 1, false,
       "> - a\n>   - c\n>   - d\n> - \n"},
      {"empty numbered item out past its siblings inside a quote", "> 1. a\n>\n>    1. \n>    2. c\n", 1, false,
       "> 1. a\n>    1. c\n> 2. \n"},
      {"crlf blank line", "1. a\r\n2. b\r\n", 1, true, "1. a\r\n\r\n   2. b\r\n"},
      // Out again, it takes the blank line it needed along, where no blank
      // line parts its list's items: the list is as it was.
      {"ordered out again", "1. a\n2. b\n\n   3. c\n\nEnd.\n", 2, false, "1. a\n2. b\n3. c\n\nEnd.\n"},
      {"ordered out again before a sibling", "1. a\n2. b\n\n   3. c\n4. d\n", 2, false, "1. a\n2. b\n3. c\n4. d\n"},
      {"ordered out again, crlf", "1. a\r\n\r\n   2. b\r\n", 1, false, "1. a\r\n2. b\r\n"},
      {"ordered out again inside a quote", "> 1. a\n> 2. b\n>\n>    3. c\n", 2, false, "> 1. a\n> 2. b\n> 3. c\n"},
      {"out of a loose list keeps the blank line", "1. a\n\n2. b\n\n   3. c\n", 2, false, "1. a\n\n2. b\n\n3. c\n"},
      // An empty item out in front of items of its list goes past them.
      {"empty item out past its siblings", "- a\n\n  - \n  - c\n  - d\n", 1, false, "- a\n  - c\n  - d\n- \n"},
      {"empty item out past its siblings, crlf", "- a\r\n\r\n  - \r\n  - c\r\n- e\r\n", 1, false,
       "- a\r\n  - c\r\n- \r\n- e\r\n"},
      {"empty numbered item out past its siblings", "1. a\n\n   1. \n   2. c\n   3. d\n", 1, false,
       "1. a\n   1. c\n   2. d\n2. \n"},
      {"empty item out past items of a loose list", "- a\n\n  - c\n\n  - \n\n  - d\n", 2, false,
       "- a\n\n  - c\n\n  - d\n- \n"},
      {"empty item out past a deeper one", "- a\n  - b\n\n    - \n    - c\n  - d\n", 2, false,
       "- a\n  - b\n    - c\n  - \n  - d\n"},
  };
  // Each case starts from its own source, so no row depends on an earlier edit.
  for (const IndentCase& c : cases)
    EXPECT_EQ(outcome_text(list_indent::change_list_indent(c.source, c.block, c.deeper, kAlignedMode)), c.expected)
        << c.name;
}

struct SortCase {
  const char* name;
  // One cell for each row of a one-column table, from top to bottom.
  std::vector<std::string> cells;
  bool descending;
  // Original row indices in their new order, not the new place of each row: "10", "9", "100" sorts
  // to {1, 0, 2}, as row 1 comes first.
  std::vector<std::size_t> expected;
};

TEST(TableSort, Cases) {
  // A column compares as numbers only if its filled cells all read as numbers. One "n/a" turns it
  // into text, where "10" comes before "9". "1,000" does not read as a number either: as text it
  // comes before "20" and "5", hence {0, 2, 1}, where numbers would give {1, 2, 0}. Descending
  // order is not the ascending one reversed: equal keys keep their original order, and blank cells
  // stay last, so "", "b", " ", "a" gives b, a and then the two blanks as they stood.
  const SortCase cases[] = {
      {"numeric", {"10", "9", "100"}, false, {1, 0, 2}},
      {"numeric descending", {"10", "9", "100"}, true, {2, 0, 1}},
      {"textual", {"10", "9", "n/a"}, false, {0, 1, 2}},
      {"thousands separator", {"1,000", "5", "20"}, false, {0, 2, 1}},
      {"case folded", {"cherry", "Banana", "apple"}, false, {2, 1, 0}},
      {"equal keys stable", {"Alpha", "alpha"}, true, {0, 1}},
      {"empty last", {"", "b", " ", "a"}, true, {1, 3, 0, 2}},
      {"spaces around numbers", {" 3 ", "2"}, false, {1, 0}},
      {"bold number is text", {"**2**", "10"}, false, {0, 1}},
      {"inf is text", {"inf", "2"}, false, {1, 0}},
  };
  for (const SortCase& c : cases) {
    std::vector<std::vector<std::string>> rows;
    // Each cell becomes a row of its own, so column 0 holds the values of the case.
    for (const std::string& s : c.cells) rows.push_back({s});
    EXPECT_EQ(table_sort::sorted_row_order(rows, 0, c.descending), c.expected) << c.name;
  }
  // A row too short to have the sort column counts as blank there: row 1 has no cells and goes
  // last, and is not read out of bounds.
  EXPECT_EQ(table_sort::sorted_row_order({{"b"}, {}, {"a"}}, 0, false), (std::vector<std::size_t>{2, 0, 1}));
}

TEST(TableCells, CellView) {
  // An empty cell still gives a block, with empty text.
  EXPECT_EQ(table_inline::cell_inline_runs("").text, "");
  // On a line of its own "#" would be an empty heading and "1. item" a list item. In a cell the
  // markers have no such meaning and stay as text.
  EXPECT_EQ(table_inline::cell_inline_runs("#").text, "#");
  EXPECT_EQ(table_inline::cell_inline_runs("1. item").text, "1. item");
  BlockData bold = table_inline::cell_inline_runs("a **word**");
  EXPECT_EQ(bold.text, "a word");
  ASSERT_EQ(bold.ranges.size(), 1u);
  // Offsets count in the visible text, where the asterisks are gone, and the end is exclusive: in
  // "a word" the bold word covers 2 up to 6.
  EXPECT_EQ(bold.ranges[0].range, (TextRange{2, 6}));
}

// A cell taken as plain words without parsing reads the same when parsed;
// anything that could start a construct goes to the parser.
TEST(TableCells, PlainCellsReadAsThemselves) {
  struct Case {
    const char* cell;
    bool plain;
  } cases[] = {{"pear 5000", true},     {"123.45", true},      {"2026-3-14", true},    {"C12345", true},
               {"a, b; c (d) e/f", true}, {"#1 + 2 = 3?", true}, {"50%", true},          {"1. item", true},
               {"", false},              {" a", false},          {"a ", false},          {"a  b", false},
               {"a--b", false},          {"a...", false},        {"www.x.org", false},   {"WWW.x.org", false},
               {"a *b*", false},         {"a_b", false},         {"x <br> y", false},    {"a &amp; b", false},
               {"$x$", false},           {"http://x", false},    {"a@b.org", false},     {"caf\u00e9", false},
               {"a\tb", false},         {"a | b", false},       {"[a](b)", false},      {"`a`", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(table_inline::reads_as_itself(c.cell), c.plain) << c.cell;
    // The comparison with the parser holds for plain cells; the others may gain ranges or lose
    // characters there.
    if (!c.plain) continue;
    // The letter in front keeps the cell away from the start of the line, where "1. item" could be
    // taken for a list item. What is left to test is inline syntax.
    const std::vector<BlockData> parsed = table_inline::parse_cell(std::string("x ") + c.cell);
    // Stops the test before parsed[0] is read from an empty result.
    ASSERT_EQ(parsed.size(), 1u) << c.cell;
    EXPECT_EQ(parsed[0].text, std::string("x ") + c.cell);
    EXPECT_TRUE(parsed[0].ranges.empty()) << c.cell;
    EXPECT_EQ(parsed[0].block_type.kind, BlockType::Kind::Paragraph) << c.cell;
  }
}

TEST(TableCells, ColumnWidths) {
  // No header and no rows means no columns, whatever the width.
  EXPECT_TRUE(table_layout::column_widths({}, {}, 100).empty());
  // Columns without any text share the width evenly instead of dividing by a total of zero.
  EXPECT_EQ(table_layout::column_widths({"", ""}, {{""}}, 100), (std::vector<float>{50, 50}));
  // Widths do not simply follow text length: 100 characters against 4 would leave the second
  // column about 4.6 of the 120. It gets 40, so a short column stays readable beside a very long
  // one.
  auto w = table_layout::column_widths({std::string(100, 'x'), "abcd"}, {}, 120);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_FLOAT_EQ(w[0], 80);
  EXPECT_FLOAT_EQ(w[1], 40);
  // The widest row decides how many columns there are: one header over three cells gives three
  // widths. A negative total counts as zero.
  EXPECT_EQ(table_layout::column_widths({"a"}, {{"b", "c", "d"}}, -5), (std::vector<float>{0, 0, 0}));
  // The result has to be a real zero. A NaN passed through would fail this check, since NaN does
  // not equal itself.
  EXPECT_EQ(table_layout::column_widths({"a"}, {}, std::nanf("")), (std::vector<float>{0}));
  // Measured by what the cell shows: "ab" is two characters against four in "abcd", so the long
  // destination must not widen its column.
  auto link = table_layout::column_widths({"[ab](https://a.very.long.example/destination)", "abcd"}, {}, 100);
  EXPECT_LT(link[0], link[1]);
}

// Builds a heading without the parser, so the outline can be given titles with outer spaces or no
// text at all.
BlockData heading(int level, std::string text) {
  BlockData b;
  b.block_type = BlockType::heading(level);
  b.text = std::move(text);
  return b;
}

TEST(HeadingOutline, Slugs) {
  // The first block is no heading and is skipped. Slugs are lower-cased, lose punctuation and
  // outer spaces, and turn each inner space or tab into a hyphen: "C++ & C#" drops its signs but
  // keeps both spaces, giving "c--c". A title with nothing left becomes "section". A repeated slug
  // gets the next free number: the second "Intro" would be "intro-1", but a heading of that name
  // already has it, so it becomes "intro-2".
  std::vector<BlockData> blocks = {BlockData{}, heading(2, "Hello, World!"), heading(1, "  C++ & C#  "),
                                   heading(3, "two  spaces\tx"), heading(2, "Ünïcode ΣΑΣ"), heading(2, "!!"),
                                   heading(2, ""), heading(2, "intro-1"), heading(2, "Intro"), heading(2, "Intro")};
  auto outline = table_of_contents::heading_outline(blocks);
  std::vector<std::string> slugs;
  for (const auto& e : outline) slugs.push_back(e.slug);
  EXPECT_EQ(slugs, (std::vector<std::string>{"hello-world", "c--c", "two--spaces-x", "ünïcode-σας", "section",
                                             "section-1", "intro-1", "intro", "intro-2"}));
  // Indices point into the full block list, so the skipped first block still counts.
  EXPECT_EQ(outline[0].block_index, 1u);
  // Trimming applies to the slug alone; the title keeps its spaces.
  EXPECT_EQ(outline[1].title, "  C++ & C#  ");
}

// Raw inline HTML (an anchor in front of a heading's text) is kept in the
// block for writing back, but is neither part of the outline's titles and
// anchors nor a run of the styled text.
TEST(HeadingOutline, InlineHtmlIsNotVisibleText) {
  ParsedDocument doc = parse_markdown_with_mode("#### <a name=\"x\"></a> `run()`\n", kExtendedMode);
  auto outline = table_of_contents::heading_outline(doc.blocks);
  ASSERT_EQ(outline.size(), 1u);
  EXPECT_EQ(outline[0].title, " run()");  // untrimmed, like every title
  // The leading space and the parentheses are dropped, as for other slugs.
  EXPECT_EQ(outline[0].slug, "run");
  auto runs = inline_runs(doc.blocks[0].text, doc.blocks[0].ranges);
  std::string shown;
  // The runs joined together are what is shown, and must agree with the title above.
  for (const InlineRun& r : runs) shown += r.text;
  EXPECT_EQ(shown, " run()");
}

TEST(HeadingOutline, DecodeAnchor) {
  EXPECT_EQ(table_of_contents::decode_anchor("hello%2Dworld"), "hello-world");
  // Escapes stand for bytes, and two of them make one UTF-8 character here. Hex digits may be
  // lower case.
  EXPECT_EQ(table_of_contents::decode_anchor("%c3%a9"), "\xC3\xA9");
  EXPECT_EQ(table_of_contents::decode_anchor("plain"), "plain");
  // Two escapes cut short, one whose byte cannot occur in UTF-8, and one that is not hex. Each
  // fails the whole anchor, with no partly decoded text.
  for (const char* bad : {"a%", "a%4", "%FF", "%zz"}) EXPECT_EQ(table_of_contents::decode_anchor(bad), std::nullopt);
}

TEST(ContentsRegion, BuildFindAndRebuild) {
  // The generated lines must use the line ending of the source, so the whole round runs once with
  // each.
  for (std::string le : {"\n", "\r\n"}) {
    std::string src = "# Title" + le + le + "## Intro" + le + le + "## Usage" + le + le + "### Install" + le;
    auto built = table_of_contents::update_contents_region(src, 3, false, kAlignedMode);
    ASSERT_TRUE(built) << built.error();
    std::string expected_region = "<!-- toc depth=3 hash=";
    EXPECT_NE(built->source.find(le + le + expected_region), std::string::npos);
    // Second-level headings start at the margin and a third-level one is indented by four spaces.
    EXPECT_NE(built->source.find("- [Intro](#intro)" + le + "- [Usage](#usage)" + le + "    - [Install](#install)"),
              std::string::npos);
    auto found = table_of_contents::find_contents_region(built->source);
    // Two layers to check: the outer one fails on broken markers, the inner one is empty when the
    // text has no region.
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->depth, 3);
    EXPECT_FALSE((*found)->edited);
    // Rebuilding in place lists no heading twice and keeps the text the same.
    auto again = table_of_contents::update_contents_region(built->source, 3, false, kAlignedMode);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->source, built->source);
    std::string edited = built->source;
    // The headings have no brackets, so the first "[Usage]" is the entry in the generated list.
    // The marker's hash stays as it was and no longer fits the list.
    edited.replace(edited.find("[Usage]"), 7, "[Usagex]");
    auto f2 = table_of_contents::find_contents_region(edited);
    ASSERT_TRUE(f2 && *f2);
    EXPECT_TRUE((*f2)->edited);
    EXPECT_EQ(table_of_contents::update_contents_region(edited, 3, false, kAlignedMode).error(),
              "Contents were edited manually. Choose Replace edited contents to overwrite this region");
    // With replacing allowed, the list is made afresh from the headings, which the edit did not
    // touch, so the text equals the first build.
    EXPECT_EQ(table_of_contents::update_contents_region(edited, 3, true, kAlignedMode)->source, built->source);
  }
}

TEST(ContentsRegion, MarkerErrors) {
  struct Case {
    std::string source;
    std::string expected;
  };
  // Depth is read as a number from 1 to 6: "+3" and "03" both give 3, while 7, -3 and an empty
  // value are refused. Spaces after an opening marker do no harm. A marker in a code fence or
  // behind other text on its line does not count, so the last row finds none. A hash that does not
  // fit the list marks the region as edited, even when the list is empty.
  const Case cases[] = {
      {"<!-- toc depth=2 hash=x -->\n", "Unclosed contents region; restore its closing marker in Source"},
      {"<!-- /toc -->\n", "Unpaired contents marker; inspect it in Source"},
      // A marker after other comments is found.
      {"<!-- note -->\n\n<!--x <!-- /toc -->\n\n<!-- /toc -->\n", "Unpaired contents marker; inspect it in Source"},
      {"<!-- toc depth=2 -->\n<!-- /toc -->\n", "Invalid contents marker; inspect it in Source"},
      {"<!-- toc depth=7 hash=x -->\n<!-- /toc -->\n", "Invalid contents depth"},
      {"<!-- toc depth=-3 hash=x -->\n<!-- /toc -->\n", "Invalid contents depth"},
      {"<!-- toc depth= hash=x -->\n<!-- /toc -->\n", "Invalid contents depth"},
      {"<!-- toc depth=1 hash=x -->\n<!-- /toc -->\n\n<!-- toc depth=1 hash=x -->\n<!-- /toc -->\n",
       "Multiple or nested contents regions; resolve their markers in Source"},
      {"<!-- toc depth=+3 hash=cbf29ce484222325 -->  \n<!-- /toc -->\n", "depth 3 unedited"},
      {"<!-- toc depth=03 hash=x -->\n<!-- /toc -->\n", "depth 3 edited"},
      {"```\n<!-- toc depth=3 hash=x -->\n```\nA <!-- /toc -->\n", "none"},
  };
  for (const Case& c : cases) {
    auto r = table_of_contents::find_contents_region(c.source);
    // The order matters: the inner optional may be looked at only once the outer result is known
    // to hold a value.
    std::string got = !r ? r.error()
                         : !*r ? "none"
                               : "depth " + std::to_string((*r)->depth) + ((*r)->edited ? " edited" : " unedited");
    EXPECT_EQ(got, c.expected) << c.source;
  }
  // This text has no headings either, so the message shows that the depth is checked first.
  EXPECT_EQ(table_of_contents::update_contents_region("Text\n", 0, false, kAlignedMode).error(),
            "Choose a depth from H1 to H6");
  // A lone first-level title is not listed as a section, so there would be nothing to put in the
  // region.
  EXPECT_EQ(table_of_contents::update_contents_region("# Only title\n", 3, false, kAlignedMode).error(),
            "No section headings at this depth. Add headings or choose a deeper level");
}

// The count of contents markers an edit leaves equals a count of the whole
// new text: for edits that make, part, join, cut or keep a marker at either
// end of the text and in the middle, and for every small replacement of a
// text dense with markers and their near misses.
TEST(ContentsRegion, TheMarkerCountFollowsEdits) {
  namespace toc = table_of_contents;
  struct Case {
    const char* name;
    std::string text;
    // Bytes of the old text, end exclusive; equal ends make a pure insertion.
    TextRange range;
    std::string with;
    // Markers in the text after the edit, openings and closings counted alike.
    std::size_t count;
  };
  // Holds two markers, the count that the rows built on it start from. The opening one is complete
  // after its first 15 bytes, up to "depth=", so inserting "3" at 15 leaves it whole.
  const std::string region = "<!-- toc depth=2 hash=x -->\nlist\n<!-- /toc -->\n";
  const Case cases[] = {
      {"typed whole into plain text", "Text.\n", {5, 5}, " <!-- /toc -->", 1},
      {"the last letter of an opening typed", "<!-- toc depth\n", {14, 14}, "=", 1},
      {"the first letter of a closing typed", "!-- /toc -->", {0, 0}, "<", 1},
      {"a space inside the lead parts it", region, {2, 2}, " ", 1},
      {"an insertion where one begins keeps it", region, {0, 0}, "Intro\n\n", 2},
      {"an insertion where one ends keeps it", region, {15, 15}, "3", 2},
      {"a deletion joins two halves", "<!-- t\nx\noc depth=", {6, 9}, "", 1},
      {"a deletion takes the closing away", region, {region.size() - 14, region.size()}, "", 1},
      {"a letter of each replaced", region, {1, region.size() - 2}, "", 0},
      {"both replaced by both", region, {0, region.size()}, "<!-- /toc --><!-- toc depth=", 2},
      {"an edit beside one leaves it", region, {27, 31}, "other", 2},
      {"a near miss stays none", "<!-- toc depth 2 -->", {8, 8}, " ", 0},
      {"an empty replacement changes nothing", region, {3, 3}, "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A range past the end would make the replace below throw or be cut short, and the row would
    // test something else.
    ASSERT_LE(c.range.end, c.text.size());
    std::string after = c.text;
    after.replace(c.range.start, c.range.end - c.range.start, c.with);
    // The full count is held against the written number first, so a mistake in a row shows here
    // and not as a failure of the count that follows the edit.
    ASSERT_EQ(toc::count_contents_markers(after), c.count) << after;
    // Takes the text before the edit, with the range in that text's offsets, and the old count to
    // start from.
    EXPECT_EQ(toc::count_contents_markers_after(toc::count_contents_markers(c.text), c.text, c.range, c.with), c.count);
  }
  // Every replacement of up to 3 bytes by pieces of markers, all over a
  // text of markers, halves and near misses.
  const std::string dense = "<!-- toc depth=<!-- /toc --><!-- /toc<!-- toc depth=1 -->\n<!-- <!-- /toc -->";
  const std::string pieces[] = {"", "<", "!-- ", "/toc -->", "toc depth=", "<!-- /toc -->", "x"};
  // Four markers: two openings and two closings. The closing without its end and the bare comment
  // start count for nothing until an edit completes them.
  const std::size_t count = toc::count_contents_markers(dense);
  // Runs up to and including the size, so insertions at the very end are covered; the inner loop
  // begins with an empty range at each place.
  for (std::size_t start = 0; start <= dense.size(); ++start)
    for (std::size_t end = start; end <= std::min(dense.size(), start + 3); ++end)
      for (const std::string& with : pieces) {
        // A fresh copy each time, as the replacement changes it and the count given below belongs
        // to the untouched text.
        std::string after = dense;
        after.replace(start, end - start, with);
        ASSERT_EQ(toc::count_contents_markers_after(count, dense, {start, end}, with), toc::count_contents_markers(after))
            << start << ".." << end << " by \"" << with << "\"";
      }
  // A fresh parse notes the count of the whole text, front matter and all.
  EXPECT_EQ(parse_markdown_with_mode("---\nnote: <!-- /toc -->\n---\n" + region, kAlignedMode).contents_markers,
            std::optional<std::size_t>(3));
  // A text without markers notes zero, which differs from an empty optional: the count is known.
  EXPECT_EQ(parse_markdown_with_mode("# Plain\n", kAlignedMode).contents_markers, std::optional<std::size_t>(0));
}

}  // namespace
}  // namespace nuv_document
