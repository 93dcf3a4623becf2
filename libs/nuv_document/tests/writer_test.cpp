// Writing blocks as Markdown: inline text with markers and escapes, the block
// level, reference definitions and whole documents with front matter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nuv_document/lib.h"
#include "block_builders.h"
#include "test_print.h"

namespace nuv_document {
namespace {

using SK = InlineStyle::Kind;

using test_blocks::block;
using test_blocks::range;
// Ranges are half-open byte offsets into the text: one from 0 to 2 over "ab_c" covers "ab".
// Without ranges the block is plain text.
BlockData para(std::string text, std::vector<StyleRange> ranges = {}) {
  return block(BlockType::paragraph(), std::move(text), std::move(ranges));
}

// The vector parameter holds the blocks of a braced list for as long as write_markdown reads them
// through its span. The defaults are the flags that blocks_to_markdown passes, which the reference
// definition test relies on when it compares the two.
std::string write(std::vector<BlockData> blocks, bool refs = true, bool comments = false) {
  return write_markdown(blocks, refs, comments);
}

// These rows call write_inline_text directly, so no block prefix, continuation indent or heading
// rule takes part. What a row expects comes from the character rules and the marker order alone.
TEST(InlineTextWriter, EscapesAndMarkers) {
  struct Case {
    const char* name;
    std::string text;
    // List order matters for ranges over the same text: an earlier range is written inside a later
    // one. Code spans are the exception and go innermost wherever they stand in the list, because
    // markers inside a code span would be literal text.
    std::vector<StyleRange> ranges;
    // Passed on as is_paragraph, which affects just a blank at the very start of the text: " x"
    // gives "&#32;x" when it is set and stays " x" when it is not.
    bool paragraph;
    std::string expected;
  };
  // Many rows sit on either side of a limit. Nine digits before a dot can be a list number, ten
  // cannot, so "1234567890. x" gets no backslash. In "y_z" the underscore stays bare because the
  // letter before it was just written, but in "**ab**\_c" a marker came between, so it is escaped.
  // In "foo.bar" the italic range closes after a dot with a letter next, which would keep the
  // marker from closing, so "b" becomes "&#98;"; after the letter in "foo bar" a blank follows and
  // nothing is needed.
  const std::vector<Case> cases = {
      {"always escaped", "x*y_z_ _a", {}, true, "x\\*y_z\\_ \\_a"},
      {"underscore at a style edge", "ab_c", {range(0, 2, SK::Bold)}, true, "**ab**\\_c"},
      {"less-than", "2 < 3", {}, true, "2 \\< 3"},
      {"backslash", "a\\b", {}, true, "a\\\\b"},
      {"dollar", "$5", {}, true, "\\$5"},
      {"leading blank of a paragraph", " x", {}, true, "&#32;x"},
      {"leading blank of a heading", " x", {}, false, " x"},
      {"number sign at the start", "# no heading", {}, true, "\\# no heading"},
      {"number sign inside", "a # b", {}, true, "a # b"},
      {"number sign after four spaces", "a\n    # b", {}, true, "a\n&#32;   # b"},
      {"ordered marker", "1. item", {}, true, "1\\. item"},
      {"ordered marker with parenthesis", "  12) x", {}, false, "  12\\) x"},
      {"decimal number", "1.5", {}, true, "1.5"},
      {"digits after a letter", "x1. y", {}, true, "x1. y"},
      {"dot alone", ". x", {}, true, ". x"},
      {"number alone would be an empty list item", "2023.", {}, true, "2023\\."},
      {"number at the end of a sentence", "In 2023.", {}, true, "In 2023."},
      {"ten digits", "1234567890. x", {}, true, "1234567890. x"},
      {"entity", "&amp;", {}, true, "\\&amp;"},
      {"ampersand without semicolon", "& x", {}, true, "& x"},
      {"brackets", "[a](b) [c] d", {}, true, "\\[a\\](b) \\[c\\] d"},
      {"exclamation before bracket", "![a]", {}, true, "\\!\\[a\\]"},
      {"exclamation before a link", "!a", {range(1, 2, InlineStyle::link("u"))}, true, "\\![a](u)"},
      {"bar", "a|b", {}, true, "a\\|b"},
      {"single tilde", "a~b", {}, true, "a~b"},
      {"double tilde", "a~~b", {}, true, "a\\~\\~b"},
      {"text that begins like a footnote definition", "[^1]: x", {}, true, "\\[^1\\]: x"},
      {"footnote reference stays literal", "a[^n_1]", {range(1, 7, InlineStyle::footnote_reference("n_1"))}, true,
       "a[^n_1]"},
      {"code is literal", "a*b", {range(0, 3, SK::Code)}, true, "`a*b`"},
      {"hard break", "a\nb", {range(1, 2, SK::HardBreak)}, true, "a\\\nb"},
      {"soft break", "a\nb", {}, true, "a\nb"},
      // A line that would open a block stays on the line of its break.
      {"hard break before a block tag", "a\n<div>x</div>",
       {range(1, 2, SK::HardBreak), range(2, 7, SK::InlineHtml), range(8, 14, SK::InlineHtml)}, true,
       "a<br><div>x</div>"},
      {"hard break before a comment", "a\n<!-- c --> b", {range(1, 2, SK::HardBreak), range(2, 12, SK::InlineHtml)},
       true, "a<br><!-- c --> b"},
      {"hard break before a tag that opens no block", "a\n<span>x",
       {range(1, 2, SK::HardBreak), range(2, 8, SK::InlineHtml)}, true, "a\\\n<span>x"},
      {"guard after punctuation", "foo.bar", {range(0, 4, SK::Italic)}, true, "*foo.*&#98;ar"},
      {"no guard after a letter", "foo bar", {range(0, 3, SK::Italic)}, true, "*foo* bar"},
      {"bold around link", "text", {range(0, 4, InlineStyle::link("u")), range(0, 4, SK::Bold)}, true,
       "**[text](u)**"},
      {"empty link at the end", "see", {range(3, 3, InlineStyle::link("u"))}, true, "see[](u)"},
      {"empty link before a closer", "ab", {range(0, 1, SK::Bold), range(1, 1, InlineStyle::link("u"))}, true,
       "**a[](u)**b"},
      {"math is literal", "a $x_1$", {range(2, 7, InlineStyle::math(false))}, true, "a $x_1$"},
      {"autolink", "http://a.b/_x", {range(0, 13, InlineStyle::autolink("http://a.b/_x"))}, true,
       "<http://a.b/_x>"},
      {"trailing blank", "a ", {}, true, "a&#32;"},
      {"blank before a line feed", "a \nb", {}, true, "a&#32;\nb"},
      {"line feed that would leave an empty line", "a\n\nb", {}, true, "a\n&#10;b"},
      {"line feed at the end", "a\n", {}, true, "a&#10;"},
      {"twice the same emphasis", "ab", {range(0, 2, SK::Italic), range(0, 2, SK::Italic)}, true, "*ab*"},
      {"crossing emphasis of one kind", "abc", {range(0, 2, SK::Bold), range(1, 3, SK::Bold)}, true, "**abc**"},
      {"code inside other styles over the same text", "a*", {range(0, 2, SK::Code), range(0, 2, SK::Italic)}, true,
       "*`a*`*"},
      {"same text nests in list order, inner first", "x", {range(0, 1, SK::Bold), range(0, 1, SK::Strikethrough)},
       true, "~~**x**~~"},
      {"opening marker after a letter before punctuation", "a(b)", {range(1, 4, SK::Italic)}, true, "&#97;*(b)*"},
      {"two closing markers before a letter", "a1b", {range(1, 2, SK::Italic), range(0, 2, SK::Strikethrough)}, true,
       "~~a*1*~~&#98;"},
      {"tilde next to a strikethrough marker", "a~", {range(0, 1, SK::Strikethrough)}, true, "~~a~~\\~"},
      {"plain runs between markers", "one, two; three (four)", {range(5, 8, SK::Bold)}, true,
       "one, **two**; three (four)"},
      {"a long run ending in a guarded letter", "the word(s)", {range(8, 11, SK::Italic)}, true,
       "the wor&#100;*(s)*"},
      {"blanks inside a line and at its ends", "a  b \n c", {}, true, "a  b&#32;\n&#32;c"},
  };
  for (const Case& c : cases) {
    // All rows share one assertion, so the trace is what tells which row failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(write_inline_text(c.text, c.ranges, c.paragraph), c.expected);
  }
}

// A short reference repeats its written text as the label. The writer therefore notes where that
// text begins in the output and, at the closing marker, compares what was written since then with
// the label; a difference forces the full form.
TEST(InlineTextWriter, ShortReferenceFormsOnlyWhenTheWrittenTextIsTheLabel) {
  // The normalized label is filled in here because definitions are keyed by it, while the label as
  // given is what the link text is compared with.
  auto ref = [](std::string label, ReferenceLinkForm form) {
    return ReferenceLink{label, normalize_label(label), form};
  };
  // The range covers the whole text, so its closing marker is written by the loop that runs after
  // the last character.
  auto link = [&](std::string text, ReferenceLink r) {
    std::size_t n = text.size();
    return write_inline_text(text, std::vector<StyleRange>{range(0, n, InlineStyle::rich_link("/u", "", r))}, true);
  };
  EXPECT_EQ(link("ab", ref("ab", ReferenceLinkForm::Shortcut)), "[ab]");
  EXPECT_EQ(link("ab", ref("ab", ReferenceLinkForm::Collapsed)), "[ab][]");
  // The underscore stands between two letters, but the link closes right after "b", within the
  // stretch checked for markers, so it is escaped. The written text "a\_b" then differs from the
  // label "a_b", and the label is spelled out.
  EXPECT_EQ(link("a_b", ref("a_b", ReferenceLinkForm::Shortcut)), "[a\\_b][a_b]");
  EXPECT_EQ(link("ab", ref("x", ReferenceLinkForm::Full)), "[ab][x]");
  // An image with a reference takes the same path as a link: its alternative text is escaped, so
  // the collapsed form gives way to the full one here too.
  std::vector<StyleRange> image{range(0, 3, InlineStyle::inline_image("p.png", "", ref("a_b", ReferenceLinkForm::Collapsed)))};
  EXPECT_EQ(write_inline_text("a_b", image, true), "![a\\_b][a_b]");
}

TEST(MarkdownWriter, BlockLevel) {
  struct Case {
    // The blocks of a row are written in one call, since a block's prefix and spacing depend on
    // its neighbours: the open list items before it, and whether the next block is a list item or
    // a quote.
    const char* name;
    std::vector<BlockData> blocks;
    std::string expected;
  };
  // Nested items are indented to the text column of their parent. "10. " is four wide, so its
  // child starts after four blanks; for "* [x] " the four characters of the checkbox are left out
  // of the six, which gives two. A numbered item that starts a new list at anything but 1 gets a
  // blank line first, because it could not interrupt the paragraph before it. A fence is one
  // longer than the longest run in the code: four backticks inside need five outside.
  const std::vector<Case> cases = {
      {"nothing", {}, ""},
      {"one empty paragraph", {para("")}, "\n\n"},
      {"heading and paragraph", {block(BlockType::heading(1), "Title"), para("Body")}, "# Title\n\nBody\n\n"},
      {"nested bullets",
       {block(BlockType::bullet_list(0), "a"), block(BlockType::bullet_list(1), "b"), block(BlockType::bullet_list(1), "c"),
        block(BlockType::bullet_list(0), "d")},
       "* a\n  * b\n  * c\n* d\n\n"},
      {"bullet under an ordered item 10", {block(BlockType::ordered_list(0, 10), "a"), block(BlockType::bullet_list(1), "b")},
       "10. a\n    * b\n\n"},
      {"bullet under an unnumbered task", {block(BlockType::task_list(0, std::nullopt, true), "a"), block(BlockType::bullet_list(1), "b")},
       "* [x] a\n  * b\n\n"},
      {"ordered item 3 after a bullet", {block(BlockType::bullet_list(0), "a"), block(BlockType::ordered_list(0, 3), "b")},
       "* a\n\n3. b\n\n"},
      {"ordered items 1 and 2", {block(BlockType::ordered_list(0, 1), "a"), block(BlockType::ordered_list(0, 2), "b")},
       "1. a\n2. b\n\n"},
      {"quote lines", {block(BlockType::blockquote(), "a\nb")}, "> a\n> b\n\n"},
      {"two quotes", {block(BlockType::blockquote(), "a"), block(BlockType::blockquote(), "b")}, "> a\n>\n> b\n\n"},
      {"footnote of two paragraphs", {block(BlockType::footnote_definition("n"), "a\n\nb")}, "[^n]: a\n    \n    b\n\n"},
      {"code with four backticks", {block(BlockType::fenced_code_block("js"), "a ```` b\n")}, "`````js\na ```` b\n`````\n\n"},
      {"indented code is fenced", {block(BlockType::code_block(), "x")}, "```\nx\n```\n\n"},
      {"empty code block", {block(BlockType::code_block(), "")}, "```\n```\n\n"},
      {"empty Mermaid block", {block(BlockType::mermaid(), "")}, "```mermaid\n\n```\n\n"},
      {"info with a backtick takes tildes", {block(BlockType::fenced_code_block("a`b"), "x\n")}, "~~~a`b\nx\n~~~\n\n"},
      {"rule", {para("a"), block(BlockType::horizontal_rule(), "")}, "a\n\n---\n\n"},
      {"rule at the start is not front matter", {block(BlockType::horizontal_rule(), ""), para("a")}, "***\n\na\n\n"},
      {"image with bracket in alt", {block(BlockType::image("p.png", std::nullopt), "a]b")}, "![a\\]b](p.png)\n\n"},
      {"image with width and spaces", {block(BlockType::image("my pic.png", 40), "a")}, "![a](<my pic.png> \"nuv-width=40%\")\n\n"},
      {"table",
       {block(BlockType::table({"a|b", "c"}, {{"x\ny", "z"}}, {BlockAlignment::Center, BlockAlignment::Right}), "")},
       "| a\\|b | c |\n| :---: | ---: |\n| x y | z |\n\n"},
      {"heading ending in number signs", {block(BlockType::heading(2), "C #")}, "## C \\#\n\n"},
      {"heading of two lines", {block(BlockType::heading(1), "a\nb")}, "a\nb\n===\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(write(c.blocks), c.expected);
  }
}

// A block's own alignment is separate from the column alignments of a table. The first is written
// as a comment line before a paragraph or heading when asked for; the second always goes into the
// delimiter row.
TEST(MarkdownWriter, AlignmentCommentsOnlyForParagraphsAndHeadings) {
  BlockData centered = para("x");
  centered.alignment = BlockAlignment::Center;
  BlockData table = block(BlockType::table({"a"}, {}, {BlockAlignment::Left}), "");
  // This sets the alignment of the block, not of its column, so the table is still written with
  // ":---" and without a comment line.
  table.alignment = BlockAlignment::Center;
  EXPECT_EQ(write({centered}, true, true), "<!-- nuv:align=center -->\nx\n\n");
  EXPECT_EQ(write({centered}, true, false), "x\n\n");
  EXPECT_EQ(write({table}, true, true), "| a |\n| :--- |\n\n");
}

// Definitions are collected in a map keyed by the normalized label. The first use of a label
// supplies the address and title, and the definitions come out in key order, not in the order of
// use.
TEST(MarkdownWriter, ReferenceDefinitions) {
  auto ref_link = [](std::string label, std::string url, std::string title) {
    return InlineStyle::rich_link(std::move(url), std::move(title),
                                  ReferenceLink{label, normalize_label(label), ReferenceLinkForm::Full});
  };
  // "Foo" and "foo" normalize to the same key, so "/second" gets no definition of its own,
  // although both links keep the spelling of their labels.
  std::vector<BlockData> blocks = {
      para("ab", {range(0, 1, ref_link("Foo", "/first", "")), range(1, 2, ref_link("foo", "/second", ""))}),
      para("c", {range(0, 1, ref_link("Bar", "/b c", "say \"hi\""))}),
  };
  // "Bar" comes before "Foo" although it is used later. Its address holds a blank and needs angle
  // brackets, and the quotes in its title are escaped so that they don't end it.
  EXPECT_EQ(write(blocks), "[a][Foo][b][foo]\n\n[c][Bar]\n\n[Bar]: </b c> \"say \\\"hi\\\"\"\n[Foo]: /first\n");
  EXPECT_EQ(write(blocks, false), "[a][Foo][b][foo]\n\n[c][Bar]\n\n");
  EXPECT_EQ(blocks_to_markdown(blocks), write(blocks));
}

TEST(MarkdownWriter, SupportingFunctions) {
  EXPECT_EQ(code_block_fence("a"), "```");
  EXPECT_EQ(code_block_fence("````"), "`````");
  // The carriage return and the line feed are replaced one by one, which is why two blanks stand
  // before "c". A cell must stay on one line or it would end its row.
  EXPECT_EQ(escape_table_cell("a|b\r\nc"), "a\\|b  c");
  // Justify has no delimiter of its own and falls to the left-aligned form. The extra parentheses
  // around the expected vector keep the macro from splitting it at its commas.
  EXPECT_EQ(table_delimiter_cells(std::vector<BlockAlignment>{BlockAlignment::Left, BlockAlignment::Center,
                                                              BlockAlignment::Right, BlockAlignment::Justify}),
            (std::vector<std::string>{":---", ":---:", "---:", ":---"}));
}

TEST(DocumentWriter, FrontMatterAndKinds) {
  std::vector<BlockData> blocks = {para("x")};
  FrontMatter fm;
  // An empty front matter writes no "---" lines, even when rich output is asked for.
  EXPECT_EQ(document_to_markdown(fm, blocks, true), "x\n\n");
  fm.base_font_size = 14.0f;
  EXPECT_EQ(document_to_markdown(fm, blocks, true), "---\nbase_font_size: 14\n---\n\nx\n\n");
  fm.font_family = "A \"B\" \\C";
  // With rich off, the front matter is left out although it now holds values.
  EXPECT_EQ(document_to_markdown(fm, blocks, false), "x\n\n");
  fm.base_font_size = 10.5f;
  // The order of filling doesn't matter: the writer puts fields first, then comments, revisions,
  // the font family and the font size.
  fm.fields.push_back({"style_preset", "classic"});
  // The bar separates the parts of an entry and a line feed would end it, so both are escaped in
  // the text. The block number 2 is written as given, without a check against the single block
  // here.
  fm.comments.push_back({"Ann", "a|b\nc", 2});
  fm.revisions.push_back({"t", std::nullopt, 1, RevisionKind::Inserted});
  EXPECT_EQ(document_to_markdown(fm, blocks, true),
            "---\nstyle_preset: classic\ncomment: 2|Ann|a\\|b\\nc\nrevision: 1|inserted|t\n"
            "font_family: \"A \\\"B\\\" \\\\C\"\nbase_font_size: 10.5\n---\n\nx\n\n");
  // What the document writer writes, the front-matter reader reads back.
  auto split = split_front_matter(document_to_markdown(fm, blocks, true));
  // This has to stop the test on failure, because the next line dereferences the optional.
  ASSERT_TRUE(split.front_matter);
  EXPECT_EQ(*split.front_matter, fm);
}

TEST(DocumentWriter, RevisionEntries) {
  FrontMatterRevision r{"a|b\nc", std::nullopt, 3, RevisionKind::Deleted};
  EXPECT_EQ(format_revision_entry(r), "revision: 3|deleted|a\\|b\\nc");
  // The presence of the extra text alone switches the key to "revision_v2" and adds a fourth part.
  r.extra = "x";
  EXPECT_EQ(format_revision_entry(r), "revision_v2: 3|deleted|a\\|b\\nc|x");
}

TEST(DocumentWriter, TypedTextComesBackUnchanged) {
  // Text a user may type into a block: whatever it holds, a write and a
  // parse give the same block.
  const std::vector<std::string> texts = {
      "* not a list", "- not a list", "+ x", "1. x", "3) x", "# x", "> x", "=== x", "---", "***", "___", "```js",
      "~~~", "    code?", "<div>", "<!-- c -->", "a | b | c", "[x]: /u", "[x] and [y](z)", "![i](p)", "&amp; &#35;",
      "$x$ and $$y$$", "a\\", "~~s~~", "*e* _e_ **b**", "`c`", "x  ", " lead", "http://a.b <x@y.z>", "a\n\nb",
      "tab\there", "[^1] ref", "1\\. x", "| a |\n|---|", "#hashtag", "a #", "###",
  };
  for (const std::string& text : texts) {
    // The same text is tried behind different prefixes, since the escapes are chosen from the text
    // alone: "1. x" in a bullet must become "* 1\. x", or it would be read as a list within the
    // item.
    for (BlockType type : {BlockType::paragraph(), BlockType::bullet_list(0), BlockType::blockquote(), BlockType::heading(3)}) {
      SCOPED_TRACE(text);
      // A level 3 heading has no underlined form, so lines after its first would fall outside the
      // heading.
      if (type.is_heading() && text.find('\n') != std::string::npos) continue;
      BlockData typed = block(type, text);
      ParsedDocument back = parse_markdown(write_markdown(std::vector<BlockData>{typed}, true, false), false);
      // Text taken for markup may split into several blocks or vanish. The test stops here in that
      // case, as the lines below use the first block.
      ASSERT_EQ(back.blocks.size(), 1u) << write_markdown(std::vector<BlockData>{typed}, true, false);
      // Bare web addresses become links on parsing; the text stays.
      back.blocks[0].ranges.clear();
      // A missing escape still shows with the ranges cleared: "*e*" read as emphasis would come
      // back as the text "e".
      EXPECT_EQ(back.blocks[0], typed) << write_markdown(std::vector<BlockData>{typed}, true, false);
    }
  }
}

}  // namespace
}  // namespace nuv_document

namespace nuv_document {
namespace {

// The blocks of a parse written with their structure tree keep their lists,
// items and quotes: the written text is as expected and reads back to the
// same blocks.
// A break before what would open a block (an HTML block start right after a
// break tag) is written so that the line stays in its paragraph: what was
// read reads back the same, and a second save writes the same text.
TEST(DocumentWriter, BreaksBeforeBlockStartsStayInTheirParagraph) {
  const char* sources[] = {
      "a<br><div>x</div>\n",
      "a<br><!-- c --> b\n",
      "a<br><pre>x</pre>\n",
      "a<br><?x?> b<br><div>y</div>\n",
      "- item<br><div>x</div>\n- next\n",
      "> a<br><div>x</div>\n",
      "one\ntwo<br><div>x</div>\nthree<br>four\n",
  };
  // Each source is tried in all three modes, because what opens a block and which addresses become
  // links depend on the mode, and the writer has to match the reader it writes for.
  for (const char* source : sources)
    for (ParseMode mode : {kPlainMode, kExtendedMode, kAlignedMode}) {
      SCOPED_TRACE(testing::Message() << source << " in mode " << int(mode));
      ParsedDocument doc = parse_markdown_with_mode(source, mode);
      // The structure nodes refer to blocks by index, so both must come from the same parse.
      // Alignment comments are asked for only in the mode compared here.
      std::string written = write_structured_markdown(doc.blocks, doc.structure, true, mode == kAlignedMode, mode);
      ParsedDocument back = parse_markdown_with_mode(written, mode);
      EXPECT_EQ(back.blocks, doc.blocks) << written;
      // The second save is compared with the first and not with the source, whose final line feed
      // becomes two on writing.
      EXPECT_EQ(write_structured_markdown(back.blocks, back.structure, true, mode == kAlignedMode, mode), written);
    }
  ParsedDocument doc = parse_markdown_with_mode("a<br><div>x</div>\n", kExtendedMode);
  // The flat writer has no tree but shares the inline text step, so it must choose the break tag
  // as well.
  EXPECT_EQ(write_markdown(doc.blocks, true, false), "a<br><div>x</div>\n\n");
}

TEST(DocumentWriter, ContainersComeFromTheStructureTree) {
  struct Case {
    const char* source;
    const char* written;
    // Used for both reading and writing a row. Rows that leave it out run in the extended mode.
    ParseMode mode = kExtendedMode;
  };
  // Children of a container are joined by one line feed in a tight list and by a blank line in a
  // loose one, so the nested bullet after "second para" gains a blank line. Markers are kept from
  // the tree: "- one" stays a dash, where the flat form would write a star. An item with no text
  // of its own lets its first child follow on the marker's line, as in "- - Added: x".
  const Case cases[] = {
      {"> # Note\n> - one\n", "> # Note\n>\n> - one\n\n"},
      {"1. Step one\n\n   ```sh\n   npm install\n   ```\n\n2. Step two\n\n   More.\n",
       "1. Step one\n\n   ```sh\n   npm install\n   ```\n\n2. Step two\n\n   More.\n\n"},
      {"* item\n\n  second para\n  * nested\n", "* item\n\n  second para\n\n  * nested\n\n"},
      {"- - Added: x\n8. *\n", "- - Added: x\n\n8. *\n\n"},
      {"+ a\n+ b\n\n- c\n", "+ a\n+ b\n\n- c\n\n"},
      {"> a\n>\n> > b\n\n<div>\nx\n</div>\n\n[^n]: note\n", "> a\n>\n> > b\n\n<div>\nx\n</div>\n\n[^n]: note\n\n"},
      {">\n", ">\n\n"},
      {"* a\n\n[d]: /u\n\n* b\n", "* a\n\n<!-- -->\n\n* b\n\n"},
      {"<a name=\"install\"></a>\n\n#### <a name=\"x\"></a> `run()`\n",
       "<a name=\"install\"></a>\n\n#### <a name=\"x\"></a> `run()`\n\n"},
      // A quote holding only a table is written once, with no empty quote.
      {"> | a |\n> |---|\n", "> | a |\n> | --- |\n\n"},
      // A break before everything else in a paragraph.
      {"<br><ul>\n", "<br><ul>\n\n"},
      // A link over its own address: bare where the reader links bare
      // addresses, a link in plain CommonMark, which does not.
      {"[https://a.example/x](https://a.example/x)\n", "https://a.example/x\n\n"},
      {"[https://a.example/x](https://a.example/x)\n", "[https://a.example/x](https://a.example/x)\n\n", kPlainMode},
  };
  for (const Case& c : cases) {
    ParsedDocument doc = parse_markdown_with_mode(c.source, c.mode);
    std::string written = write_structured_markdown(doc.blocks, doc.structure, true, false, c.mode);
    EXPECT_EQ(written, c.written) << c.source;
    // The expected text alone would not show that the spacing changes are harmless; reading it
    // back must give equal blocks.
    EXPECT_EQ(parse_markdown_with_mode(written, c.mode).blocks, doc.blocks) << c.source;
  }
  // Without a tree the flat form.
  ParsedDocument doc = parse_markdown_with_mode("> a\n", kExtendedMode);
  // The empty braces select the overload that takes a structure and pass it an empty one, which
  // sends the blocks to the flat writer.
  EXPECT_EQ(document_to_markdown(FrontMatter{}, doc.blocks, {}, false), "> a\n\n");
}

}  // namespace
}  // namespace nuv_document
