// Parsing Markdown into blocks, their source ranges, the source-only regions,
// the structure tree and alignment comments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nuv_document/alignment.h"
#include "nuv_document/lib.h"
#include "nuv_document/structure_tree.h"
#include "block_builders.h"
#include "test_print.h"

namespace nuv_document {
namespace {

using BK = BlockType::Kind;
using SK = InlineStyle::Kind;

// The mode is the one parse_markdown uses when its alignment flag is false, so alignment comments
// are not applied in tests that parse this way.
ParsedDocument parse1(std::string_view text) { return parse_markdown_with_mode(text, kExtendedMode); }

// Only the blocks are returned. Tests that look at source ranges, regions or the structure tree
// need the full document from parse1.
std::vector<BlockData> blocks(std::string_view text, ParseMode mode = kExtendedMode) {
  return parse_markdown_with_mode(text, mode).blocks;
}

using test_blocks::block;
using test_blocks::range;

// Callers can rely on at least one block being there, even when the text yields none. Its source
// range is empty and sits at the end of the text: for the 13 bytes of front matter alone it is 13
// to 13, so text typed into it lands after the front matter.
TEST(Parse, EmptyAndBlockFreeTextsGiveOneEmptyParagraphAtTheEnd) {
  struct Case {
    std::string text;
    std::size_t regions;
    bool front_matter;
  };
  for (const Case& c : std::vector<Case>{{"", 0, false},
                                         {"---\na: 1\n---\n", 0, true},
                                         {"[a]: /url\n", 1, false},
                                         {"<div>\nhtml\n</div>\n", 1, false}}) {
    SCOPED_TRACE(c.text);
    ParsedDocument doc = parse1(c.text);
    ASSERT_EQ(doc.blocks.size(), 1u);
    // A default BlockData is the empty paragraph, so the type, text, ranges and alignment are all
    // checked at once.
    EXPECT_EQ(doc.blocks[0], BlockData{});
    EXPECT_EQ(doc.block_sources[0].start, c.text.size());
    EXPECT_EQ(doc.block_sources[0].end, c.text.size());
    EXPECT_EQ(doc.source_only_regions.size(), c.regions);
    EXPECT_EQ(doc.front_matter.has_value(), c.front_matter);
  }
  EXPECT_TRUE(parse1("").structure.empty());
}

// The region covers the blank lines on both sides of the definition too. A's line ends at byte 2
// and B stands at byte 12, so the region is 2 to 12 although the definition itself fills only 3 to
// 10.
TEST(Parse, ReferenceDefinitionBetweenParagraphsIsOneWholeRegion) {
  std::string text = "A\n\n[x]: /u\n\nB\n";
  ParsedDocument doc = parse1(text);
  ASSERT_EQ(doc.blocks.size(), 2u);
  ASSERT_EQ(doc.source_only_regions.size(), 1u);
  const SourceOnlyRegion& r = doc.source_only_regions[0];
  EXPECT_EQ(r.message, kSourceOnlyMessage);
  EXPECT_EQ(r.start, 2u);
  EXPECT_EQ(r.end, text.find('B'));
}

// The front matter takes 13 bytes, so First starts at 13 and Second at 20, and the last range ends
// at 27, its line feed included. Offsets counted from the body would be 13 too small and would cut
// the wrong bytes out of the text.
TEST(Parse, BlockSourcesCountFromTheWholeTextAndCarryContentIds) {
  std::string text = "---\nk: v\n---\nFirst\n\nSecond\n";
  ParsedDocument doc = parse1(text);
  ASSERT_EQ(doc.blocks.size(), 2u);
  EXPECT_EQ(doc.block_sources[0].start, text.find("First"));
  EXPECT_EQ(doc.block_sources[1].start, text.find("Second"));
  EXPECT_EQ(doc.block_sources[1].end, text.size());
  EXPECT_EQ(doc.block_sources[1].index, 1u);
  EXPECT_EQ(doc, parse1(text));
  // Changing a block's bytes, or moving it to another index, changes its id.
  ParsedDocument changed = parse1("---\nk: v\n---\nFirst\n\nSecond!\n");
  // The first block keeps its id although text after it changed, so an edit does not disturb the
  // ids of unchanged blocks before it.
  EXPECT_EQ(changed.block_sources[0].id, doc.block_sources[0].id);
  EXPECT_NE(changed.block_sources[1].id, doc.block_sources[1].id);
  ParsedDocument moved = parse1("Zero\n\nSecond\n");
  EXPECT_NE(moved.block_sources[1].id, parse1("Second\n").block_sources[0].id);
}

// A block whose range holds nested blocks (the first block of a list item
// spans the item) has an id of all of its bytes: a change deep inside
// changes the ids of every block around it, the same text gives the same ids.
TEST(Parse, NestedBlockIdsCoverWhatTheyHold) {
  const std::string text = "- a\n  - b\n    - c\n      - d\n- e\n";
  const ParsedDocument doc = parse1(text);
  ASSERT_EQ(doc.blocks.size(), 5u);
  // The nesting is a precondition of the checks below: items a to d all end at byte 28, where "-
  // e" begins. If their ranges did not nest, a change at d would have no reason to reach the ids
  // of a, b and c.
  ASSERT_EQ(doc.block_sources[0].end, doc.block_sources[3].end);  // "a" holds b, c and d
  EXPECT_EQ(doc, parse1(text));
  std::string changed_text = text;
  // One byte is swapped for another, so every range keeps its start and end. The ids can then
  // differ only because of the bytes, and item e, whose bytes and place are the same, must keep
  // its id.
  changed_text[changed_text.find('d')] = 'x';
  const ParsedDocument changed = parse1(changed_text);
  for (std::size_t i : {0u, 1u, 2u, 3u}) EXPECT_NE(changed.block_sources[i].id, doc.block_sources[i].id) << i;
  EXPECT_EQ(changed.block_sources[4].id, doc.block_sources[4].id);
  // Spaces of the holder's own, around what it holds, count too.
  const ParsedDocument respaced = parse1("- a\n  - b\n    - c\n      - d \n- e\n");
  EXPECT_NE(respaced.block_sources[0].id, doc.block_sources[0].id);
  // Two documents whose inner text differs only by where a holder ends are told apart.
  EXPECT_NE(parse1("- a\n  - b\n").block_sources[0].id, parse1("- a\n\n  b\n").block_sources[0].id);
}

TEST(Parse, PlainModeKeepsExtensionsAsText) {
  // Without the table extension the three table lines are simply one paragraph, which makes three
  // blocks in all. The fence remains code with its info string, and the tildes stay in the text
  // with no strike-through range.
  auto b = blocks("```mermaid\ngraph\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n~~x~~\n", kPlainMode);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].block_type, BlockType::fenced_code_block("mermaid"));
  EXPECT_EQ(b[1].block_type.kind, BK::Paragraph);
  EXPECT_EQ(b[2], block(BlockType::paragraph(), "~~x~~"));
  // Bare addresses stay text in plain mode.
  EXPECT_TRUE(blocks("see www.example.com now", kPlainMode)[0].ranges.empty());
}

TEST(Parse, AlignmentFlagEqualsModeTwo) {
  for (std::string text : {"<!-- nuv:align=center -->\nHello\n", "# T\n\n<!-- nuv:align=right -->\n## H\n", "x"}) {
    // Whole documents are compared, so the flag may change nothing beyond the choice of mode: true
    // stands for kAlignedMode and false for kExtendedMode. The last text has no comment, which
    // covers the case where the mode has nothing to act on.
    EXPECT_EQ(parse_markdown(text, true), parse_markdown_with_mode(text, kAlignedMode));
    EXPECT_EQ(parse_markdown(text, false), parse_markdown_with_mode(text, kExtendedMode));
  }
}

TEST(Parse, AngleBracketAutolinkRanges) {
  std::string text = "`<http://a.b>` and <x@y.zz> and <https://e.com>";
  // Each pair is a start and an exclusive end in bytes, with the angle brackets inside. The first
  // address lies in a code span and gives no pair, so the first result is the e-mail address at 19
  // to 27.
  auto ranges = collect_commonmark_events(text);
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(text.substr(ranges[0].first, ranges[0].second - ranges[0].first), "<x@y.zz>");
  EXPECT_EQ(text.substr(ranges[1].first, ranges[1].second - ranges[1].first), "<https://e.com>");
}

TEST(Parse, MathSpansForExportCountFromTheWholeText) {
  std::string text = "---\na: 1\n---\nSee $x$ and $ y$.\n";
  // Math is collected only on request; with the flag off even a valid formula gives no span.
  EXPECT_TRUE(parse_body_for_export(text, false).empty());
  auto spans = parse_body_for_export(text, true);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].tex, "x");
  // The 13 bytes of front matter count here as well, so the formula starts at 17 and its inner
  // text at 18, just past the dollar sign. In "$ y$" a space follows the opening dollar, so it is
  // no math and the list holds one span.
  EXPECT_EQ(spans[0].range.start, text.find("$x$"));
  EXPECT_EQ(spans[0].inner.start, text.find("$x$") + 1);
  EXPECT_FALSE(spans[0].display);
}

// ---- Block construction ------------------------------------------------------

struct BlockCase {
  // The name goes into SCOPED_TRACE, so a failure in the table says which case it came from.
  const char* name;
  std::string markdown;
  // The blocks are compared in full, with text and ranges. A range counts bytes in the block's
  // finished text, after the markup is gone, not in the Markdown source.
  std::vector<BlockData> expected;
};

TEST(BlockConstruction, BlockTypesFromMarkdown) {
  // An ordered item's number is the list's start plus its position, whatever the source says:
  // "999999999. x" followed by "1. y" gives 1000000000. That number is allowed as a result, while
  // ten digits written in the source open no list at all. Quotes and list items are flattened:
  // each paragraph of a quote becomes a quote block of its own, the second paragraph of an item
  // becomes a plain paragraph, but the paragraphs of a footnote are joined by a blank line in one
  // block.
  const std::vector<BlockCase> cases = {
      {"two-level bullet list", "- a\n  - b\n",
       {block(BlockType::bullet_list(0), "a"), block(BlockType::bullet_list(1), "b")}},
      {"ordered from 5", "5. x\n6. y\n7. z\n",
       {block(BlockType::ordered_list(0, 5), "x"), block(BlockType::ordered_list(0, 6), "y"),
        block(BlockType::ordered_list(0, 7), "z")}},
      {"nine-digit start counts on", "999999999. x\n1. y\n",
       {block(BlockType::ordered_list(0, 999999999), "x"), block(BlockType::ordered_list(0, 1000000000), "y")}},
      {"ten digits make no list", "1234567890. x\n", {block(BlockType::paragraph(), "1234567890. x")}},
      {"task items", "- [x] done\n\n3. [ ] open\n",
       {block(BlockType::task_list(0, std::nullopt, true), "done"), block(BlockType::task_list(0, 3, false), "open")}},
      {"empty task item", "- [ ]\n", {block(BlockType::task_list(0, std::nullopt, false), "")}},
      {"quote of two paragraphs", "> a\n>\n> b\n",
       {block(BlockType::blockquote(), "a"), block(BlockType::blockquote(), "b")}},
      {"empty quote", ">\n", {block(BlockType::blockquote(), "")}},
      {"quote holding only a table", "> | a |\n> |---|\n",
       {block(BlockType::table({"a"}, {}, {BlockAlignment::None}), "")}},
      {"quote holding only a rule", "> ---\n", {block(BlockType::horizontal_rule(), "")}},
      {"break at the start of a paragraph", "<br>x\n",
       {block(BlockType::paragraph(), "\nx", {range(0, 1, InlineStyle::of(SK::HardBreak))})}},
      {"heading only list item", "- # Title\n", {block(BlockType::heading(1), "Title")}},
      {"footnote of two paragraphs", "x[^n]\n\n[^n]: a\n\n    b\n",
       {block(BlockType::paragraph(), "x[^n]", {range(1, 5, InlineStyle::footnote_reference("n"))}),
        block(BlockType::footnote_definition("n"), "a\n\nb")}},
      {"loose item of two paragraphs", "- a\n\n  b\n",
       {block(BlockType::bullet_list(0), "a"), block(BlockType::paragraph(), "b")}},
      {"Mermaid with more words", "```Mermaid theme\ng\n```\n", {block(BlockType::mermaid(), "g\n")}},
      {"mermaidjs stays code", "```mermaidjs\ng\n```\n", {block(BlockType::fenced_code_block("mermaidjs"), "g\n")}},
      {"indented code", "    x = 1\n", {block(BlockType::code_block(), "x = 1\n")}},
      {"rule keeps the open block after it", "- a\n---\n",
       {block(BlockType::bullet_list(0), "a"), block(BlockType::horizontal_rule(), "")}},
      {"table alignments", "| a | b | c |\n|:-:|---|:--|\n| 1 | 2 | 3 |\n",
       {block(BlockType::table({"a", "b", "c"}, {{"1", "2", "3"}},
                               {BlockAlignment::Center, BlockAlignment::None, BlockAlignment::Left}),
              "")}},
      {"image with width", "![alt](pic.png \"nuv-width=50%\")\n", {block(BlockType::image("pic.png", 50), "alt")}},
      {"image width 100 is absent", "![a](p.png \"nuv-width=100%\")\n", {block(BlockType::image("p.png", std::nullopt), "a")}},
      {"image width with plus", "![a](p.png \"nuv-width=+50%\")\n", {block(BlockType::image("p.png", 50), "a")}},
      {"image width 9 is absent", "![a](p.png \"nuv-width=9%\")\n", {block(BlockType::image("p.png", std::nullopt), "a")}},
      {"image with another title stays a paragraph", "![a](p.png \"t\")\n",
       {block(BlockType::paragraph(), "a", {range(0, 1, InlineStyle::inline_image("p.png", "t", std::nullopt))})}},
      {"address in code is no link", "`www.a.com` www.a.com\n",
       {block(BlockType::paragraph(), "www.a.com www.a.com",
              {range(0, 9, InlineStyle::of(SK::Code)), range(10, 19, InlineStyle::link("http://www.a.com"))})}},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The default mode is used here, so the table and Mermaid cases depend on kExtendedMode; in
    // plain mode they would give other blocks.
    EXPECT_EQ(blocks(c.markdown), c.expected);
  }
  // Mode 0 keeps a Mermaid fence as code with its whole info string.
  EXPECT_EQ(blocks("```Mermaid theme\ng\n```\n", kPlainMode)[0].block_type, BlockType::fenced_code_block("Mermaid theme"));
}

// Ranges of list blocks nest instead of following one another. The outer item covers bytes 0 to 10
// and the inner one 6 to 10, starting at its marker without the indent. Code that replaces an
// item's range therefore replaces its nested items too.
TEST(BlockConstruction, ListItemRangeCoversItsNestedList) {
  std::string text = "- a\n  - b\n";
  ParsedDocument doc = parse1(text);
  ASSERT_EQ(doc.block_sources.size(), 2u);
  EXPECT_EQ(doc.block_sources[0].start, 0u);
  EXPECT_EQ(doc.block_sources[0].end, text.size());
  EXPECT_EQ(doc.block_sources[1].start, text.find("- b"));
  EXPECT_EQ(doc.block_sources[1].end, text.size());
}

// A quote's blocks start at their paragraph's text, behind the marker: a at byte 2 and b at byte
// 8. Replacing such a range leaves the "> " in front of it standing.
TEST(BlockConstruction, QuoteBlocksTakeTheirParagraphRanges) {
  std::string text = "> a\n>\n> b\n";
  ParsedDocument doc = parse1(text);
  ASSERT_EQ(doc.block_sources.size(), 2u);
  EXPECT_EQ(doc.block_sources[0].start, 2u);
  EXPECT_EQ(doc.block_sources[1].start, text.rfind('b'));
  ParsedDocument empty = parse1(">\n");
  // An empty quote has no paragraph to take a range from, so its block covers the quote itself,
  // marker and line feed included.
  EXPECT_EQ(empty.block_sources[0].start, 0u);
  EXPECT_EQ(empty.block_sources[0].end, 2u);
}

// ---- Inline content ------------------------------------------------------------

TEST(InlineContent, StylesFromInlineMarkup) {
  // Ranges come in the order in which the styles close, so the inner italic at 2 to 3 stands
  // before the bold at 0 to 5, and the comparison depends on that order. They count bytes: the
  // autolink ends at 13 because its last character takes two. Every line break becomes a line feed
  // in the text, and only a hard one carries a range, as "a\nb\nc\nd" shows with ranges at 1 and 3
  // but none at 5. Math keeps its dollar signs, and is refused when a digit follows the closing
  // one.
  const std::vector<BlockCase> cases = {
      {"emphasis inside strong", "**a *b* c**",
       {block(BlockType::paragraph(), "a b c", {range(2, 3, InlineStyle::of(SK::Italic)), range(0, 5, InlineStyle::of(SK::Bold))})}},
      {"code span", "x `a*b` y", {block(BlockType::paragraph(), "x a*b y", {range(2, 5, InlineStyle::of(SK::Code))})}},
      {"inline link with title", "[t](/u \"T\")",
       {block(BlockType::paragraph(), "t", {range(0, 1, InlineStyle::rich_link("/u", "T", std::nullopt))})}},
      {"inline link without title", "[t](/u)", {block(BlockType::paragraph(), "t", {range(0, 1, InlineStyle::link("/u"))})}},
      {"full reference", "[t][My  Label]\n\n[my label]: /u\n",
       {block(BlockType::paragraph(), "t",
              {range(0, 1, InlineStyle::rich_link("/u", "", ReferenceLink{"My  Label", "my label", ReferenceLinkForm::Full}))})}},
      {"collapsed and shortcut references", "[Ab][] [Ab]\n\n[ab]: /u \"T\"\n",
       {block(BlockType::paragraph(), "Ab Ab",
              {range(0, 2, InlineStyle::rich_link("/u", "T", ReferenceLink{"Ab", "ab", ReferenceLinkForm::Collapsed})),
               range(3, 5, InlineStyle::rich_link("/u", "T", ReferenceLink{"Ab", "ab", ReferenceLinkForm::Shortcut}))})}},
      {"web autolink is percent-encoded", "<http://a.b/\xC3\xA9>",
       {block(BlockType::paragraph(), "http://a.b/\xC3\xA9",
              {range(0, 13, InlineStyle::autolink("http://a.b/%C3%A9"))})}},
      {"e-mail autolink", "<me@x.org>",
       {block(BlockType::paragraph(), "me@x.org", {range(0, 8, InlineStyle::autolink("mailto:me@x.org"))})}},
      {"math kept with delimiters", "a $x$ b",
       {block(BlockType::paragraph(), "a $x$ b", {range(2, 5, InlineStyle::math(false))})}},
      {"refused math stays text", "a $x$5 b", {block(BlockType::paragraph(), "a $x$5 b")}},
      {"hard break and break tag", "a  \nb<br/>c\nd",
       {block(BlockType::paragraph(), "a\nb\nc\nd",
              {range(1, 2, InlineStyle::of(SK::HardBreak)), range(3, 4, InlineStyle::of(SK::HardBreak))})}},
      {"other inline HTML is kept as it stands", "a <span>b</span> c",
       {block(BlockType::paragraph(), "a <span>b</span> c",
              {range(2, 8, InlineStyle::of(SK::InlineHtml)), range(9, 16, InlineStyle::of(SK::InlineHtml))})}},
      {"image inside a paragraph", "see ![pic](p.png) now",
       {block(BlockType::paragraph(), "see pic now", {range(4, 7, InlineStyle::inline_image("p.png", "", std::nullopt))})}},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    // As in the block table, an unexpected extra range or block fails a case just as a missing one
    // does.
    EXPECT_EQ(blocks(c.markdown), c.expected);
  }
}

TEST(InlineContent, TableCellsHoldInlineMarkdown) {
  auto b = blocks("| h |\n|---|\n| *e* [l](/u \"T\") a\\|b `c` $x$ x_y |\n");
  ASSERT_EQ(b.size(), 1u);
  // The header line is not counted among the rows, so this table has exactly one.
  ASSERT_EQ(b[0].block_type.rows().size(), 1u);
  // A cell is kept as Markdown text, not as text with ranges, and it is written anew instead of
  // copied. The escaped pipe loses its backslash, since the cell is no longer inside a table line,
  // while the underscore in x_y gains one.
  EXPECT_EQ(b[0].block_type.rows()[0][0], "*e* [l](/u) a|b `c` $x$ x\\_y");
}

// ---- Structure tree --------------------------------------------------------------

TEST(Structure, ListsItemsAndQuotes) {
  ParsedDocument tight = parse1("- a\n- b\n");
  ASSERT_EQ(tight.structure.size(), 1u);
  const StructureNode& list = tight.structure[0];
  EXPECT_EQ(list.kind, StructureNode::Kind::List);
  // Tightness belongs to the list as a whole, not to its items: no blank line separates them here,
  // while the one between the items of the loose list further down clears the flag.
  EXPECT_TRUE(list.tight);
  EXPECT_EQ(list.marker, '-');
  EXPECT_FALSE(list.start_number());
  ASSERT_EQ(list.children().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const StructureNode& item = list.children()[i];
    EXPECT_EQ(item.kind, StructureNode::Kind::ListItem);
    ASSERT_EQ(item.children().size(), 1u);
    // The tree holds no text for a block. The leaf carries an index into the document's block
    // list, so tree and blocks have to be kept in step when either changes.
    EXPECT_EQ(item.children()[0].kind, StructureNode::Kind::Block);
    EXPECT_EQ(item.children()[0].index(), i);
  }

  ParsedDocument loose = parse1("* a\n\n* b\n");
  EXPECT_FALSE(loose.structure[0].tight);
  EXPECT_EQ(loose.structure[0].marker, '*');
  EXPECT_EQ(loose.structure[0].children()[1].children()[0].index(), 1u);

  // For an ordered list the marker is the character after the number, which tells "3)" from "3."
  // lists. The start number is the one written on the first item.
  ParsedDocument ordered = parse1("3) x\n4) y\n");
  EXPECT_EQ(ordered.structure[0].start_number(), 3u);
  EXPECT_EQ(ordered.structure[0].marker, ')');
  // A list's start number and a block's index are each read from their own
  // kind only.
  EXPECT_FALSE(ordered.structure[0].index());
  const StructureNode& second_block = ordered.structure[0].children()[1].children()[0];
  EXPECT_EQ(second_block.index(), 1u);
  EXPECT_FALSE(second_block.start_number());

  ParsedDocument quote = parse1("> a\n>\n> b\n>\n> > c\n");
  ASSERT_EQ(quote.structure.size(), 1u);
  const StructureNode& q = quote.structure[0];
  EXPECT_EQ(q.kind, StructureNode::Kind::Quote);
  // The nested quote is a child next to the two paragraph leaves, in source order. The flat block
  // list has no such level, so the nesting can be read only from the tree.
  ASSERT_EQ(q.children().size(), 3u);
  EXPECT_EQ(q.children()[0].index(), 0u);
  EXPECT_EQ(q.children()[1].index(), 1u);
  EXPECT_EQ(q.children()[2].kind, StructureNode::Kind::Quote);
}

// A tree holds its nodes and raw HTML texts; a copy or a moved tree must
// stay whole after the tree it came from is gone.
TEST(Structure, CopiedAndMovedTreesOutliveTheirDocument) {
  // The four roots are the list, the quote, the raw HTML line and the last paragraph. Together
  // they cover nested containers and text held by the tree, the two things a shallow copy would
  // leave pointing into the old document.
  const std::string text = "- a\n  - b\n    > c\n- d\n\n> e\n> - f\n\n<div>\n\nx\n";
  const ParsedDocument expected = parse1(text);
  ASSERT_EQ(expected.structure.size(), 4u);
  EXPECT_EQ(expected.structure[2].text(), "<div>\n");
  // Both trees are declared outside the block below, so they are compared only after doc and copy
  // have been destroyed. A tree that still pointed into either would read freed memory at that
  // point.
  StructureTree copied;
  StructureTree moved;
  {
    ParsedDocument doc = parse1(text);
    copied = doc.structure;
    // This copy is made before the move and must be untouched by it, even though it came from the
    // same document.
    ParsedDocument copy = doc;
    moved = std::move(doc.structure);
    // The standard library alone would promise only some valid state here; this tree type is held
    // to being empty after a move.
    EXPECT_TRUE(doc.structure.empty());
    EXPECT_EQ(copy.structure, expected.structure);
  }
  EXPECT_EQ(copied, expected.structure);
  EXPECT_EQ(moved, expected.structure);
  // The first item holds two children: the leaf for its own text "a" at 0 and the nested list at
  // 1.
  EXPECT_EQ(copied[0].children()[0].children()[1].kind, StructureNode::Kind::List);
  EXPECT_EQ(copied[2].text(), "<div>\n");
  // Equal text is not enough: the copy must have its own storage, so the two addresses have to
  // differ.
  EXPECT_NE(copied[2].text().data(), expected.structure[2].text().data());
  // A raw HTML node has no children, and a container no text.
  EXPECT_TRUE(copied[2].children().empty());
  EXPECT_TRUE(copied[0].text().empty());
}

// A list placed with room takes children in place, copies of what they
// hold kept in its tree, while the room lasts, and only in its own tree:
// a copy of the tree has no room, a moved tree keeps it.
TEST(Structure, AListPlacedWithRoomTakesChildrenInPlace) {
  const ParsedDocument doc = parse1("- a\n- b\n- c\n");
  // The root is first a copy of the parsed list node. Its three items are then placed again with
  // room for two more, and own is handed the children as they stand after that placing, so that
  // what they hold moves into this builder's tree. Calling own before the placing would hand over
  // the wrong nodes.
  auto roomy_tree = [&] {
    detail::StructureBuilder builder;
    builder.roots() = {doc.structure[0]};
    StructureNode& list = builder.roots()[0];
    builder.place_with_room(list, doc.structure[0].children(), 2);
    builder.own(std::span(const_cast<StructureNode*>(list.children().data()), list.children().size()));
    return builder.finish();
  };
  struct Case {
    const char* name;
    int tree;  // 0 the tree placed so, 1 a copy of it, 2 the tree moved
    // The items from "from" up to but not including "to" are replaced; equal values insert without
    // removing anything.
    std::size_t from, to;
    std::vector<std::string> with;
    // An empty list here means a refusal, so a case that removes all items and succeeds cannot be
    // written in this table.
    std::vector<std::string> want;  // the items' texts after; none when refused
  };
  // Room is counted against the net growth. Two items for one grow the list by one, two inserted
  // at the front use up the room of two, and three inserted would need one place more and are
  // refused. Taking items away needs no room.
  const Case cases[] = {
      {"one item for two", 0, 1, 2, {"x", "y"}, {"a", "x", "y", "c"}},
      {"up to the room", 0, 0, 0, {"x", "y"}, {"x", "y", "a", "b", "c"}},
      {"two taken away", 0, 0, 2, {}, {"c"}},
      {"past the room", 0, 1, 1, {"x", "y", "z"}, {}},
      {"in a copy", 1, 1, 2, {"x"}, {}},
      {"in a moved tree", 2, 1, 2, {"x"}, {"a", "x", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StructureTree made = roomy_tree();
    StructureTree copy = made;
    // A case with 1 gets the copy and the others the built tree. Either is moved into its final
    // variable here, so the cases that expect success also rely on the room surviving a move.
    StructureTree tree = c.tree == 1 ? std::move(copy) : std::move(made);
    std::string items;
    for (const std::string& w : c.with) items += "- " + w + "\n";
    bool placed = false;
    {
      // This document is gone before the checks below, so the items placed from it must have been
      // copied into the tree. When a case has no new items, a dummy list is parsed and nodes stays
      // an empty span.
      const ParsedDocument with = parse1(items.empty() ? "- q\n" : items);
      std::span<const StructureNode> nodes;
      if (!c.with.empty()) nodes = with.structure[0].children();
      placed = detail::StructureBuilder::replace_children_in_place(tree, const_cast<StructureNode&>(tree[0]), c.from,
                                                                   c.to, nodes);
    }
    EXPECT_EQ(placed, !c.want.empty());
    // The items' leaves read their texts' places in the parses they came from.
    const std::vector<std::string> was = {"a", "b", "c"};
    // A refused call must leave the list exactly as it was, so the original three items are
    // expected then.
    const std::vector<std::string>& want = c.want.empty() ? was : c.want;
    ASSERT_EQ(tree[0].children().size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
      const StructureNode& item = tree[0].children()[k];
      ASSERT_EQ(item.children().size(), 1u);
      EXPECT_EQ(item.children()[0].kind, StructureNode::Kind::Block);
      // Placed items keep the offsets of their own parse and are not shifted: x is at 0 and y at
      // 4, just like a and b, while c stays at 8. A caller that needs positions in the new text
      // has to adjust them itself.
      EXPECT_EQ(item.start, (want[k] == "a" || want[k] == "x" ? 0u : want[k] == "b" || want[k] == "y" ? 4u : 8u));
    }
  }
}

TEST(Structure, HtmlLinesIdsAndFootnoteParagraphs) {
  ParsedDocument html = parse1("<div>\n<p>x</p>\n</div>\n");
  // Each line of the HTML block becomes a root node of its own, with its line feed kept in the
  // text.
  ASSERT_EQ(html.structure.size(), 3u);
  EXPECT_EQ(html.structure[0].kind, StructureNode::Kind::RawHtml);
  EXPECT_EQ(html.structure[0].text(), "<div>\n");

  // Identity: the container seeds are fixed hashes XOR the creation ordinal.
  ParsedDocument list = parse1("- a\n");
  // The ordinal sits in the upper 32 bits. The list is created first, with ordinal 0, so its id is
  // the bare seed; the item follows with 1 and the leaf with 2. Creating nodes in another order
  // would change these ids, even if the finished tree looked the same.
  EXPECT_EQ(list.structure[0].id, 0xc2d30f6341f4df37ULL);
  EXPECT_EQ(list.structure[0].children()[0].id, 0x12f1c828bf380aa5ULL ^ (1ULL << 32));
  EXPECT_EQ(list.structure[0].children()[0].children()[0].id, 0x5962ef12de7ea56eULL ^ (2ULL << 32));

  std::string a = "# T\n\nP\n\n- x\n", b = "# T\n\nQ\n\n- x\n";
  ParsedDocument da = parse1(a), db = parse1(b);
  // The heading before the changed paragraph keeps its id, while the paragraph's own id follows
  // its bytes.
  EXPECT_EQ(da.structure[0].id, db.structure[0].id);
  EXPECT_NE(da.structure[1].id, db.structure[1].id);

  // Paragraphs inside a footnote definition find no block of their own.
  ParsedDocument fn = parse1("x[^n]\n\n[^n]: a\n");
  ASSERT_EQ(fn.structure.size(), 2u);
  // The footnote is one block, but its paragraph still gets a node in the tree. Such a leaf has no
  // index, so code must check index() before using it to look up a block.
  EXPECT_FALSE(fn.structure[1].index());
}

// ---- Alignment comments ---------------------------------------------------------

TEST(Alignment, CommentsApplyToTheFollowingParagraphOrHeading) {
  // The last field says whether the block's source range starts at byte 0, where the comment
  // stands in the cases that set it.
  struct Case {
    std::string text;
    BlockAlignment expected;
    bool range_at_comment;
  };
  // A comment counts only when it is written exactly in this form, starts at the first column and
  // stands on the line directly above a paragraph or heading. A blank line between, a capital
  // letter, a missing space before the closing mark or a leading space each undo it, and lists,
  // quotes and tables do not take it. CR LF line ends are accepted.
  const std::vector<Case> cases = {
      {"<!-- nuv:align=center -->\nHello\n", BlockAlignment::Center, true},
      {"<!-- nuv:align=right -->\r\n# Title\r\n", BlockAlignment::Right, true},
      {"<!-- nuv:align=center -->\n\nHello\n", BlockAlignment::Left, false},
      {"<!-- nuv:align=Center -->\nHello\n", BlockAlignment::Left, false},
      {"<!-- nuv:align=center-->\nHello\n", BlockAlignment::Left, false},
      {" <!-- nuv:align=center -->\nHello\n", BlockAlignment::Left, false},
      {"<!-- nuv:align=center -->\n- item\n", BlockAlignment::Left, false},
      {"<!-- nuv:align=center -->\n> quote\n", BlockAlignment::Left, false},
      {"<!-- nuv:align=justify -->\n| a |\n|---|\n", BlockAlignment::Left, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ParsedDocument doc = parse_markdown(c.text, true);
    ASSERT_FALSE(doc.blocks.empty());
    EXPECT_EQ(doc.blocks[0].alignment, c.expected);
    // When a comment applies, the block's range takes it in, so replacing or moving the block
    // carries its comment along. Otherwise the block starts later: with a blank line between,
    // Hello starts at byte 27.
    EXPECT_EQ(doc.block_sources[0].start == 0, c.range_at_comment);
    // Without alignment the comment stays a source-only region.
    EXPECT_EQ(parse_markdown(c.text, false).blocks[0].alignment, BlockAlignment::Left);
  }
  // A comment that was applied belongs to its block and must not be reported a second time as a
  // source-only region.
  EXPECT_TRUE(parse_markdown("<!-- nuv:align=center -->\nHello\n", true).source_only_regions.empty());
  EXPECT_EQ(parse_markdown("<!-- nuv:align=center -->\nHello\n", false).source_only_regions.size(), 1u);
}

TEST(Alignment, CommentLineFunctions) {
  // Left is the default and is written as no comment at all, so the result can be put in front of
  // every block without a special case.
  EXPECT_EQ(alignment::alignment_comment_line(BlockAlignment::Left), "");
  EXPECT_EQ(alignment::alignment_comment_line(BlockAlignment::Justify), "<!-- nuv:align=justify -->\n");
  EXPECT_EQ(alignment::alignment_of_comment_line("<!-- nuv:align=right -->\r\n"), BlockAlignment::Right);
  // The result is optional: a line that is no alignment comment gives no value, which differs from
  // a value of Left.
  EXPECT_FALSE(alignment::alignment_of_comment_line(""));
  // The length includes the line feed, 25 + 1 bytes, so it is also the offset at which the block's
  // own text starts.
  EXPECT_EQ(alignment::leading_alignment_comment_len("<!-- nuv:align=center -->\nText"), 26u);
  // Only a comment at the very start counts, and 0 means there is none.
  EXPECT_EQ(alignment::leading_alignment_comment_len("Text\n<!-- nuv:align=center -->\n"), 0u);
  // The opening part is enough to be found, at any place in the text and without its value or end.
  // A true result therefore does not mean that a valid comment is there.
  EXPECT_TRUE(alignment::contains_alignment_comment("x <!-- nuv:align="));
}

}  // namespace
}  // namespace nuv_document
