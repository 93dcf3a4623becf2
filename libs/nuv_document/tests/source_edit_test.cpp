// Edits of a Markdown source: the splice, the single-block patches, block
// removal and front-matter writing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "nuv_document/lib.h"
#include "nuv_document/source_edit.h"
#include "nuv_document/splice_region.h"

namespace nuv_document::source_document {
namespace {

ParsedDocument parse(std::string_view s, ParseMode mode = kAlignedMode) { return parse_markdown_with_mode(s, mode); }

// Applies `change` to the blocks of `source` and splices the result.
template <typename F>
SourceEditOutcome edit(std::string_view source, F change, ParseMode mode = kAlignedMode) {
  std::vector<BlockData> blocks = parse(source, mode).blocks;
  change(blocks);
  return apply_block_edits(source, blocks, mode);
}

std::string new_source(const SourceEditOutcome& r) {
  if (auto* e = std::get_if<SourceEdit>(&r)) return e->source;
  if (auto* err = std::get_if<SourceEditError>(&r)) return "error: " + err->display();
  return "no change";
}

TEST(SourceEditError, DisplayTexts) {
  EXPECT_EQ(SourceEditError::of(SourceEditError::Kind::NoSafeRange, 0).display(), "block 0 has no safe source range");
  EXPECT_EQ(SourceEditError::of(SourceEditError::Kind::FormulaChanged, 12).display(),
            "edit the formula in block 12 in Source mode; surrounding text remains editable");
  EXPECT_EQ(SourceEditError::of(SourceEditError::Kind::AmbiguousRanges).display(),
            "changed blocks have overlapping or ambiguous source ranges");
}

TEST(Splice, UnchangedBlocksAndTypedTrailingSpaces) {
  std::string src = "One\n\nTwo  \n";
  EXPECT_TRUE(std::holds_alternative<NoChange>(edit(src, [](auto&) {})));
  EXPECT_TRUE(std::holds_alternative<NoChange>(edit(src, [](auto& b) { b[1].text.edit() += "  "; })));
}

TEST(Splice, InsertionAndReplacementResults) {
  std::string src = "A\n\nB\n";
  auto inserted = edit(src, [](auto& b) { b.insert(b.begin() + 1, BlockData{BlockType::heading(2), "H", {}, {}}); });
  ASSERT_TRUE(std::holds_alternative<SourceEdit>(inserted)) << new_source(inserted);
  const SourceEdit& e = std::get<SourceEdit>(inserted);
  EXPECT_TRUE(e.replaced_block_ids.empty());
  EXPECT_EQ(e.old_range, (TextRange{3, 3}));
  EXPECT_EQ(e.source, "A\n\n## H\n\nB\n");
  auto replaced = edit(src, [](auto& b) { b[1].block_type = BlockType::heading(1); });
  ASSERT_TRUE(std::holds_alternative<SourceEdit>(replaced)) << new_source(replaced);
  EXPECT_EQ(std::get<SourceEdit>(replaced).replaced_block_ids,
            std::vector<std::uint64_t>{parse(src).block_sources[1].id});
  EXPECT_EQ(std::get<SourceEdit>(replaced).source, "A\n\n# B\n");
}

struct SpliceCase {
  const char* name;
  std::string source;
  void (*change)(std::vector<BlockData>&);
  std::string expected;
  ParseMode mode = kAlignedMode;
};

TEST(Splice, Cases) {
  const SpliceCase cases[] = {
      {"middle paragraph", "First\n\nSecond\n\nThird\n", [](auto& b) { b[1].text = "Changed *text*"; },
       "First\n\nChanged \\*text\\*\n\nThird\n"},
      {"crlf multi-line block", "A\r\n\r\n- one\r\n- two\r\n",
       [](auto& b) {
         b[1].text = "uno";
         b[1].ranges = {StyleRange{{0, 3}, InlineStyle::of(InlineStyle::Kind::Bold)}};
       },
       "A\r\n\r\n- **uno**\r\n- two\r\n"},
      {"insert between paragraphs", "A\n\nB\n",
       [](auto& b) {
         BlockData n;
         n.text = "New";
         b.insert(b.begin() + 1, n);
       },
       "A\n\nNew\n\nB\n"},
      {"append without final break", "A",
       [](auto& b) {
         BlockData n;
         n.text = "B";
         b.push_back(n);
       },
       "A\n\nB"},
      {"bullet marker kept", "- one\n- two\n",
       [](auto& b) { b[1].ranges = {StyleRange{{0, 3}, InlineStyle::of(InlineStyle::Kind::Italic)}}; },
       "- one\n- *two*\n"},
      {"appended item", "- one\n", [](auto& b) { b.push_back(b[0]); }, "- one\n- one\n"},
      {"center marker inserted", "Text\n", [](auto& b) { b[0].alignment = BlockAlignment::Center; },
       "<!-- nuv:align=center -->\nText\n"},
      {"center marker crlf", "A\r\n\r\nText\r\n", [](auto& b) { b[1].alignment = BlockAlignment::Center; },
       "A\r\n\r\n<!-- nuv:align=center -->\r\nText\r\n"},
      {"left removes marker", "<!-- nuv:align=center -->\nText\n", [](auto& b) { b[0].alignment = BlockAlignment::Left; },
       "Text\n"},
      {"alignment in a quote", "> Text\n", [](auto& b) { b[0].alignment = BlockAlignment::Center; },
       "error: block 0 cannot store this alignment; alignment requires a standalone paragraph or heading in NUV Rich "
       "Markdown"},
      {"alignment in mode 1", "Text\n", [](auto& b) { b[0].alignment = BlockAlignment::Right; },
       "error: block 0 cannot store this alignment; alignment requires a standalone paragraph or heading in NUV Rich "
       "Markdown",
       kExtendedMode},
      {"fenced code in a quote", "> ```js\n> a\n> ```\n", [](auto& b) { b[0].text = "x\ny\n"; },
       "> ```js\n> x\n> y\n> ```\n"},
      {"fenced code in ordered item", "1. ```\n   a\n   ```\n", [](auto& b) { b[0].text = "b\nc"; },
       "1. ```\n   b\n   c\n   ```\n"},
      {"unclosed fence", "```\na\n", [](auto& b) { b[0].text = "b\n"; }, "```\nb\n"},
      {"diagram typed without final newline", "A\n\n```mermaid\n```\n\nB\n",
       [](auto& b) { b[1].text = "graph LR"; }, "A\n\n```mermaid\ngraph LR\n```\n\nB\n"},
      {"diagram line added", "~~~ mermaid\ngraph LR\n~~~\n", [](auto& b) { b[0].text = "graph LR\nA-->B"; },
       "~~~ mermaid\ngraph LR\nA-->B\n~~~\n"},
      {"word typed into paragraph", "Some *old* words\n\nNext\n",
       [](auto& b) { b[1].text = "Next up"; }, "Some *old* words\n\nNext up\n"},
      {"heading not escaped", "## Title\n", [](auto& b) { b[0].text = "Title #1"; }, "## Title #1\n"},
      // Typing changes the bytes typed over and no others: brackets the
      // source writes bare stay bare, what is typed is escaped where it
      // stands, and an edit that would mean something else at the start of
      // the block is written anew.
      {"bare brackets kept", "  [ ISO-639 translations ]\n  * Chinese\n",
       [](auto& b) { b[0].text = "[ ISO-639 translatiozns ]"; }, "  [ ISO-639 translatiozns ]\n  * Chinese\n"},
      {"typed star escaped beside kept brackets", "A [note] here\n", [](auto& b) { b[0].text = "A [note] *here"; },
       "A [note] \\*here\n"},
      {"typed space kept", "A [note] here\n", [](auto& b) { b[0].text = "A [note]  here"; }, "A [note]  here\n"},
      {"escaped bracket beside a bare one kept", "A \\[x] - refactor\n",
       [](auto& b) { b[0].text = "A [x] - refactor now"; }, "A \\[x] - refactor now\n"},
      {"escaped bracket in an item kept", "* \\[x] - one\n* \\[y] - two\n",
       [](auto& b) { b[1].text = "[y] - two more"; }, "* \\[x] - one\n* \\[y] - two more\n"},
      {"typed heading marker", "Text [a]\n", [](auto& b) { b[0].text = "# Text [a]"; }, "\\# Text [a]\n"},
      {"escaped match", "a \\* b\n", [](auto& b) { b[0].text = "a * c"; }, "a \\* c\n"},
      {"formula changed", "Sum $x+1$ here\n",
       [](auto& b) {
         b[0].text = "Sum $x+2$ here";
       },
       "error: edit the formula in block 0 in Source mode; surrounding text remains editable"},
      {"text around formula", "Sum $x+1$ here\n", [](auto& b) { b[0].text = "Sum $x+1$ there"; },
       "Sum $x+1$ there\n"},
      {"hard break rewritten", "Line one  \nline two\n\nB\n",
       [](auto& b) { b[0].ranges.edit().push_back(StyleRange{{0, 4}, InlineStyle::of(InlineStyle::Kind::Bold)}); },
       "**Line** one\\\nline two\n\nB\n"},
      {"inline HTML kept", "A <b>x</b> y\n\nB\n", [](auto& b) { b[0].text.edit() += "!"; }, "A <b>x</b> y!\n\nB\n"},
      // A space typed with Bold switched on for the next word: the bold
      // writes no markers until the word comes.
      {"bold space typed at the end", "New para\n\nB\n",
       [](auto& b) {
         b[0].text.edit() += " ";
         b[0].ranges.edit().push_back(StyleRange{{8, 9}, InlineStyle::of(InlineStyle::Kind::Bold)});
       },
       "New para&#32;\n\nB\n"},
      {"space typed after a bold word", "New **para**\n\nB\n",
       [](auto& b) {
         b[0].text.edit() += " ";
         b[0].ranges.edit()[0].range.end = 9;
       },
       "New **para&#32;**\n\nB\n"},
      {"blank document", "---\na: 1\n---\n\n", [](auto& b) { b[0].text = "Hello"; }, "---\na: 1\n---\nHello\n"},
      {"list item text keeps marker", "* [ ] task\n+ other\n", [](auto& b) { b[0].text = "done"; },
       "* [ ] done\n+ other\n"},
      // Structural edits: the block moves into or out of a list or quote of
      // its own, every other container kept with its markers and indents.
      {"paragraph made a quote", "A\n\nB\n\nC\n", [](auto& b) { b[1].block_type = BlockType::blockquote(); },
       "A\n\n> B\n\nC\n"},
      {"paragraph of an item made a quote", "- a\n\n  b\n  c\n",
       [](auto& b) { b[1].block_type = BlockType::blockquote(); }, "- a\n\n  > b\n  > c\n"},
      {"item made a paragraph", "- a\n- b\n- c\n", [](auto& b) { b[1].block_type = BlockType::paragraph(); },
       "- a\n\nb\n- c\n"},
      {"nested item made a paragraph", "- a\n  - b\n  - c\n",
       [](auto& b) { b[1].block_type = BlockType::paragraph(); }, "- a\n\n  b\n  - c\n"},
      {"numbered item made a paragraph", "1. a\n1. b\n1. c\n",
       [](auto& b) { b[1].block_type = BlockType::paragraph(); }, "1. a\n\nb\n\n3. c\n"},
      {"item with a nested list made a paragraph", "- a\n  - b\n",
       [](auto& b) { b[0].block_type = BlockType::paragraph(); },
       "error: block 0 contains Markdown semantics that visual editing cannot safely preserve; edit it in Source "
       "mode"},
      // Made a paragraph, an item with blocks nested in it stays in its list
      // as a further paragraph of the item before it.
      {"item with a nested list made a paragraph after an item", "- a\n- b\n  - c\n- d\n",
       [](auto& b) { b[1].block_type = BlockType::paragraph(); }, "- a\n\n  b\n  - c\n- d\n"},
      {"item with a second paragraph made a paragraph after an item", "* a\n\n* b\n\n  more\n\n* c\n",
       [](auto& b) { b[1].block_type = BlockType::paragraph(); }, "* a\n\n  b\n\n  more\n\n* c\n"},
      {"nested item made a paragraph after an item", "- a\n  - x\n  - b\n    - c\n",
       [](auto& b) { b[2].block_type = BlockType::paragraph(); }, "- a\n  - x\n\n    b\n    - c\n"},
      {"bullet item made a numbered one", "- a\n- b\n- c\n",
       [](auto& b) { b[1].block_type = BlockType::ordered_list(0, 1); }, "- a\n1. b\n- c\n"},
      {"numbered item made a bullet", "1. a\n2. b\n3. c\n",
       [](auto& b) { b[1].block_type = BlockType::bullet_list(0); }, "1. a\n* b\n3. c\n"},
      {"bullet item made a numbered one with what is nested in it", "* a\n\n  para\n\n  - x\n* b\n",
       [](auto& b) { b[0].block_type = BlockType::ordered_list(0, 1); }, "1. a\n\n   para\n\n   - x\n* b\n"},
      // A cut from a paragraph into an item: the item keeps its list's marker.
      {"paragraph and the rest of an item", "Intro text\n\n- first item\n- second item\n",
       [](auto& b) {
         b[0].text = "Intro";
         b[1].text = "item";
       },
       "Intro\n\n- item\n- second item\n"},
      {"paragraph and the rest of a list's only item", "Intro text\n\n- first item\n",
       [](auto& b) {
         b[0].text = "Intro";
         b[1].text = "item";
       },
       "Intro\n\n- item\n"},
      // Blocks pasted over an empty nested item that do not stand in its list
      // are written outside the item that holds it.
      {"paragraphs over an empty nested item", "- hat\n  - straw\n  - \n\nEnd\n",
       [](auto& b) {
         b[2] = BlockData{BlockType::paragraph(), "a", {}, {}};
         b.insert(b.begin() + 3, BlockData{BlockType::paragraph(), "b", {}, {}});
       },
       "- hat\n  - straw\n\na\n\nb\n\nEnd\n"},
      {"outer items over an empty nested item", "- hat\n  - straw\n  - \n\nEnd\n",
       [](auto& b) {
         b[2] = BlockData{BlockType::bullet_list(0), "x", {}, {}};
         b.insert(b.begin() + 3, BlockData{BlockType::bullet_list(0), "y", {}, {}});
       },
       "- hat\n  - straw\n- x\n- y\n\nEnd\n"},
      // The blank line in front of an empty first nested item goes once the
      // item holds text; in front of an item that had text it stays.
      {"empty first nested item given text", "- hat\n\n  - \n- cap\n", [](auto& b) { b[1].text = "straw"; },
       "- hat\n  - straw\n- cap\n"},
      {"empty first nested item given styled text", "* hat\n\n  * \n",
       [](auto& b) {
         b[1].text = "bold";
         b[1].ranges = {StyleRange{{0, 4}, InlineStyle::of(InlineStyle::Kind::Bold)}};
       },
       "* hat\n  * **bold**\n"},
      {"first nested item with text", "- hat\n\n  - x\n- cap\n", [](auto& b) { b[1].text = "xy"; },
       "- hat\n\n  - xy\n- cap\n"},
      {"first nested item emptied", "- hat\n  - x\n- cap\n", [](auto& b) { b[1].text.clear(); },
       "- hat\n\n  - \n- cap\n"},
      // Inside a list or quote, the read-back reads the children around the edit.
      {"code of an item in the middle of a list", "- a\n- b\n  ```\n  x\n  ```\n- c\n- d\n",
       [](auto& b) { b[2].text = "y\n"; }, "- a\n- b\n  ```\n  y\n  ```\n- c\n- d\n"},
      {"paragraph in the middle of a quote", "> a\n>\n> b\n>\n> c\n", [](auto& b) { b[1].text.edit() += " *x*"; },
       "> a\n>\n> b \\*x\\*\n>\n> c\n"},
      {"item in the middle of a numbered list", "1. a\n2. b\n3. c\n", [](auto& b) { b[1].text.edit() += "!"; },
       "1. a\n2. b!\n3. c\n"},
      // Typing in a quote that holds one styled paragraph, and next to break tags.
      {"emphasis in a quote", "> *x*\n", [](auto& b) { b[0].text.edit() += "!"; }, "> *x*!\n"},
      {"code in a quote", "> `x`\n", [](auto& b) { b[0].text.edit() += "!"; }, "> `x`!\n"},
      {"link in a quote", "> [a](u)\n", [](auto& b) { b[0].text.edit() += "!"; }, "> [a](u)!\n"},
      {"break tag with a slash", "a<br />b\n", [](auto& b) { b[0].text.edit() += "!"; }, "a\\\nb!\n"},
      {"break tag with a slash, no blank", "a<br/>b\n\nc\n", [](auto& b) { b[0].text.edit() += "!"; }, "a\\\nb!\n\nc\n"},
      {"break at the start", "<br>x\n\nB\n", [](auto& b) { b[0].text.edit() += "!"; }, "<br>x!\n\nB\n"},
      {"cell of a quote holding only a table", "> | a |\n> |---|\n> | 1 |\n",
       [](auto& b) {
         auto rows = b[0].block_type.rows();
         rows[0][0] += "!";
         b[0].block_type.set_rows(rows);
       },
       "> | a |\n> |---|\n> | 1! |\n"},
      // Blocks deleted whole take their lines along, and the blank lines
      // after them when a blank line stands before them.
      {"middle paragraph deleted", "One\n\nx\n\nTwo\n", [](auto& b) { b.erase(b.begin() + 1); }, "One\n\nTwo\n"},
      {"first paragraph deleted", "x\n\nTwo\n", [](auto& b) { b.erase(b.begin()); }, "Two\n"},
      {"paragraph of a quote deleted", "> a\n>\n> x\n>\n> b\n", [](auto& b) { b.erase(b.begin() + 1); },
       "> a\n>\n> b\n"},
      {"last item before a paragraph deleted", "- one\n- x\n\nEnd\n", [](auto& b) { b.erase(b.begin() + 1); },
       "- one\n\nEnd\n"},
      {"empty item deleted", "- one\n- \n- two\n", [](auto& b) { b.erase(b.begin() + 1); }, "- one\n- two\n"},
      {"indented item deleted", "# A\n\n  * one\n  * x\n  * two\n", [](auto& b) { b.erase(b.begin() + 2); },
       "# A\n\n  * one\n  * two\n"},
      {"quoted item deleted", "> - one\n> - x\n> - two\n", [](auto& b) { b.erase(b.begin() + 1); },
       "> - one\n> - two\n"},
      {"last item deleted, no final break", "- one\n- x", [](auto& b) { b.erase(b.begin() + 1); }, "- one"},
      {"two items deleted", "- one\n- x\n- y\n\nEnd\n", [](auto& b) { b.erase(b.begin() + 1, b.begin() + 3); },
       "- one\n\nEnd\n"},
      {"diagram between paragraphs deleted", "P1 one.\n\nP2 two.\n\n```mermaid\ngraph LR\nA-->B\n```\n\nP3 three.\n",
       [](auto& b) { b.erase(b.begin() + 2); }, "P1 one.\n\nP2 two.\n\nP3 three.\n"},
      // The blocks at the end take the gap before them: the file keeps its
      // own ending, one line break or none.
      {"last paragraph deleted", "One\n\nTwo\n\nx\n", [](auto& b) { b.erase(b.begin() + 2); }, "One\n\nTwo\n"},
      {"last paragraph deleted, no final break", "One\n\nTwo\n\nx", [](auto& b) { b.erase(b.begin() + 2); },
       "One\n\nTwo"},
      {"last paragraph deleted after a hard break", "One  \n\nx\n", [](auto& b) { b.erase(b.begin() + 1); },
       "One  \n"},
      {"last two paragraphs deleted", "One\n\nTwo\n\nx\n", [](auto& b) { b.erase(b.begin() + 1, b.end()); },
       "One\n"},
      {"last diagram deleted, crlf", "P1 one.\r\n\r\n```mermaid\r\ngraph LR\r\n```\r\n",
       [](auto& b) { b.erase(b.begin() + 1); }, "P1 one.\r\n"},
      {"last paragraph of a quote deleted", "> a\n>\n> x\n", [](auto& b) { b.erase(b.begin() + 1); }, "> a\n"},
      {"last nested item deleted", "- a\n  - x\n", [](auto& b) { b.erase(b.begin() + 1); }, "- a\n"},
      // The blanks on the last line go too: an empty item's space after its
      // marker, a paragraph's trailing spaces.
      {"last empty item deleted", "- a\n- \n", [](auto& b) { b.erase(b.begin() + 1); }, "- a\n"},
      {"last empty item deleted, no final break", "- a\n- ", [](auto& b) { b.erase(b.begin() + 1); }, "- a"},
      {"last empty numbered item deleted, crlf", "1. a\r\n2. \r\n", [](auto& b) { b.erase(b.begin() + 1); },
       "1. a\r\n"},
      {"last empty quoted item deleted", "> - a\n> - \n", [](auto& b) { b.erase(b.begin() + 1); }, "> - a\n"},
      {"last paragraph deleted with trailing spaces", "One\n\nx  \t\n", [](auto& b) { b.erase(b.begin() + 1); },
       "One\n"},
      {"last paragraph after a definition deleted", "A\n\n[d]: /u\n\nx\n", [](auto& b) { b.erase(b.begin() + 1); },
       "A\n\n[d]: /u\n\n"},
      // Blocks pasted at the end end as the file did.
      {"paragraphs added at the end", "One\n\nTwo\n",
       [](auto& b) {
         b.push_back(BlockData{BlockType::paragraph(), "C", {}, {}});
         b.push_back(BlockData{BlockType::paragraph(), "D", {}, {}});
       },
       "One\n\nTwo\n\nC\n\nD\n"},
      {"paragraphs pasted into the last one", "One\n\nTwo\n",
       [](auto& b) {
         b[1].text = "Twox";
         b.push_back(BlockData{BlockType::paragraph(), "C", {}, {}});
       },
       "One\n\nTwox\n\nC\n"},
      {"paragraphs pasted into the last one, no final break", "One\n\nTwo",
       [](auto& b) {
         b[1].text = "Twox";
         b.push_back(BlockData{BlockType::paragraph(), "C", {}, {}});
       },
       "One\n\nTwox\n\nC"},
      {"item added at the end", "- a\n", [](auto& b) { b.push_back(b[0]); }, "- a\n- a\n"},
      // Items added between the items of a quoted list join it.
      {"empty item added in a quote", "> - one\n> - two\n\nEnd\n",
       [](auto& b) {
         BlockData n = b[0];
         n.text.clear();
         b.insert(b.begin() + 1, n);
       },
       "> - one\n> - \n> - two\n\nEnd\n"},
      {"item added in a nested quote", "> > * one\n> > * two\n",
       [](auto& b) {
         BlockData n = b[0];
         n.text = "x";
         b.insert(b.begin() + 1, n);
       },
       "> > * one\n> > * x\n> > * two\n"},
      {"link over its own address, plain CommonMark", "[https://a.example/x](https://a.example/x) *b*\n",
       [](auto& b) { b[0].text.edit() += "!"; }, "[https://a.example/x](https://a.example/x) *b*!\n", kPlainMode},
  };
  for (const SpliceCase& c : cases) {
    std::vector<BlockData> blocks = parse(c.source, c.mode).blocks;
    c.change(blocks);
    EXPECT_EQ(new_source(apply_block_edits(c.source, blocks, c.mode)), c.expected) << c.name;
  }
}

// A block added in front of a quote, indented code or a nested item, or an
// item added to or joined in a numbered list: the source reads back as the
// edited blocks (the items after count on), and the bytes around stay.
TEST(Splice, NewBlocksBeforeContainersAndItems) {
  auto paragraph = [](std::string text) {
    BlockData b;
    b.text = std::move(text);
    return b;
  };
  auto insert = [](std::size_t at, BlockData b) {
    return [=](std::vector<BlockData>& v) { v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), b); };
  };
  // The numbered items count on as a list's items do.
  auto counted = [](std::function<void(std::vector<BlockData>&)> change) {
    return [=](std::vector<BlockData>& v) {
      change(v);
      std::optional<BlockType::Number> next;
      for (BlockData& b : v) {
        if (b.block_type.kind != BlockType::Kind::OrderedList) {
          next.reset();
          continue;
        }
        if (next) b.block_type.number = *next;
        next = *b.block_type.number + 1;
      }
    };
  };
  const BlockData item = {BlockType::ordered_list(0, 1), "x", {}, BlockAlignment::Left};
  const BlockData empty_item = {BlockType::ordered_list(0, 1), "", {}, BlockAlignment::Left};
  struct Case {
    const char* name;
    std::string source;
    std::function<void(std::vector<BlockData>&)> change;
    std::string expected;
  };
  const Case cases[] = {
      {"paragraph before a quote", "Alpha\n\n> quote\n", insert(1, paragraph("x")), "Alpha\n\nx\n\n> quote\n"},
      {"paragraph before a quote that interrupts", "Alpha\n> quote\n", insert(1, paragraph("x")),
       "Alpha\n\nx\n\n> quote\n"},
      {"paragraph before a quoted list", "Alpha\n\n> - a\n> - b\n", insert(1, paragraph("x")),
       "Alpha\n\nx\n\n> - a\n> - b\n"},
      {"paragraph before a nested quote", "Alpha\n\n> > deep\n", insert(1, paragraph("x")),
       "Alpha\n\nx\n\n> > deep\n"},
      {"two paragraphs before a quote", "Alpha\n\n> quote\n",
       [&](std::vector<BlockData>& b) { b.insert(b.begin() + 1, {paragraph("x"), paragraph("y")}); },
       "Alpha\n\nx\n\ny\n\n> quote\n"},
      {"paragraph before indented code", "Alpha\n\n    code\n", insert(1, paragraph("x")),
       "Alpha\n\nx\n\n    code\n"},
      {"paragraph at the top before a quote", "> quote\n", insert(0, paragraph("x")), "x\n\n> quote\n"},
      {"crlf before a quote", "Alpha\r\n\r\n> quote\r\n", insert(1, paragraph("x")),
       "Alpha\r\n\r\nx\r\n\r\n> quote\r\n"},
      {"item after the first", "1. one\n2. two\n3. three\n", counted(insert(1, item)),
       "1. one\n2. x\n3. two\n4. three\n"},
      {"empty item after the first", "1. one\n2. two\n", counted(insert(1, empty_item)), "1. one\n2. \n3. two\n"},
      {"item before the first", "1. one\n2. two\n", counted(insert(0, item)), "1. x\n2. one\n3. two\n"},
      {"item in a quoted list", "> 1. one\n> 2. two\n", counted(insert(1, item)), "> 1. one\n> 2. x\n> 3. two\n"},
      {"numbers that did not count stay", "1. one\n1. two\n1. three\n", counted(insert(1, item)),
       "1. one\n2. x\n1. two\n1. three\n"},
      {"item in a crlf list", "1. one\r\n2. two\r\n", counted(insert(1, item)), "1. one\r\n2. x\r\n3. two\r\n"},
      {"first nested item in a crlf list", "- two\r\n  - child\r\n",
       insert(1, BlockData{BlockType::bullet_list(1), "x", {}, BlockAlignment::Left}),
       "- two\r\n  - x\r\n  - child\r\n"},
      {"item in a list numbered with parentheses", "1) one\n2) two\n", counted(insert(1, item)),
       "1) one\n2) x\n3) two\n"},
      {"items joined", "1. one\n2. two\n3. three\n",
       counted([](std::vector<BlockData>& b) {
         b[0].text = "onetwo";
         b.erase(b.begin() + 1);
       }),
       "1. onetwo\n2. three\n"},
      {"a wider number keeps the digits", "8. a\n9. b\n   - c\n", counted(insert(1, item)),
       "8. a\n9. x\n9. b\n   - c\n"},
      {"item before a nested item", "- one\n- two\n  - child\n",
       insert(2, BlockData{BlockType::bullet_list(0), "x", {}, BlockAlignment::Left}),
       "- one\n- two\n- x\n  - child\n"},
      {"first nested item", "- one\n- two\n  - child\n",
       insert(2, BlockData{BlockType::bullet_list(1), "x", {}, BlockAlignment::Left}),
       "- one\n- two\n  - x\n  - child\n"},
      {"empty first nested item", "- two\n  * child\n",
       insert(1, BlockData{BlockType::bullet_list(1), "", {}, BlockAlignment::Left}), "- two\n\n  * \n  * child\n"},
      // A paragraph after code that ends an item parts the list before the next item.
      {"paragraph after the code of an item", "- ```\n  code\n  ```\n- b\n", insert(1, paragraph("x")),
       "- ```\n  code\n  ```\n\nx\n\n- b\n"},
      {"paragraph after code ending a numbered item", "1. a\n\n   ```\n   code\n   ```\n2. b\n",
       insert(2, paragraph("x")), "1. a\n\n   ```\n   code\n   ```\n\nx\n\n2. b\n"},
      {"paragraph between quoted items", "> - a\n> - b\n", insert(1, paragraph("x")), "> - a\n\nx\n\n> - b\n"},
      {"heading between quoted items", "> - a\n> - b\n",
       insert(1, BlockData{BlockType::heading(2), "x", {}, BlockAlignment::Left}), "> - a\n\n## x\n\n> - b\n"},
      {"paragraph between numbered quoted items", "> 1. a\n> 2. b\n", insert(1, paragraph("x")),
       "> 1. a\n\nx\n\n> 2. b\n"},
      {"paragraph between items of a nested quote", "> > - a\n> > - b\n", insert(1, paragraph("x")),
       "> > - a\n\nx\n\n> > - b\n"},
      {"paragraph between quoted items of a loose list", "> - a\n>\n> - b\n", insert(1, paragraph("x")),
       "> - a\n>\n\nx\n\n> - b\n"},
      {"paragraph before two quoted items", "> - a\n> - b\n> - c\n", insert(1, paragraph("x")),
       "> - a\n\nx\n\n> - b\n> - c\n"},
      // Between the items of a quote that stands in an item, a paragraph
      // stays in the item, between two quotes of it.
      {"paragraph between the items of a quote in an item", "- q\n  > - a\n  > - b\n", insert(2, paragraph("x")),
       "- q\n  > - a\n\n  x\n\n  > - b\n"},
      {"paragraph before two items of a quote in an item", "- q\n  > - a\n  > - b\n  > - c\n",
       insert(2, paragraph("x")), "- q\n  > - a\n\n  x\n\n  > - b\n  > - c\n"},
      {"crlf paragraph between the items of a quote in an item", "- q\r\n  > - a\r\n  > - b\r\n",
       insert(2, paragraph("x")), "- q\r\n  > - a\r\n\r\n  x\r\n\r\n  > - b\r\n"},
      // Nested items in a quote: a quote paragraph stays in the item that
      // holds them; a paragraph cannot stand in the quote, and outside it
      // the item after it could not stay nested: refused.
      {"quote paragraph between quoted nested items", "> - a\n>   - a1\n>   - a2\n",
       insert(2, BlockData{BlockType::blockquote(), "x", {}, BlockAlignment::Left}),
       "> - a\n>   - a1\n>\n>   x\n>\n>   - a2\n"},
      {"paragraph between quoted nested items", "> - a\n>   - a1\n>   - a2\n", insert(2, paragraph("x")),
       "error: block 2 contains Markdown semantics that visual editing cannot safely preserve; edit it in Source mode"},
  };
  for (const Case& c : cases) {
    std::vector<BlockData> blocks = parse(c.source).blocks;
    c.change(blocks);
    const std::string written = new_source(apply_block_edits(c.source, blocks, kAlignedMode));
    EXPECT_EQ(written, c.expected) << c.name;
    if (!c.expected.starts_with("error: ")) {
      EXPECT_EQ(parse(written).blocks, blocks) << c.name << ": read back";
    }
  }
}

// A block's text edited as typing edits it: `removed` bytes at `at` replaced
// by `inserted`, the ranges moved over the edit; the inserted text takes the
// styles of the runs that hold `at`, and of those that begin or end there
// when `grows`.
BlockData typed(const BlockData& b, std::size_t at, std::size_t removed, std::string_view inserted, bool grows) {
  BlockData n = b;
  std::string text(b.text.view());
  text.replace(at, removed, inserted);
  n.text = text;
  const std::size_t end = at + removed, now = at + inserted.size();
  auto moved = [&](std::size_t x, bool kept) { return x < at || (x == at && kept) ? x : x <= end ? now : x - end + now; };
  std::vector<StyleRange> ranges;
  for (StyleRange r : b.ranges) {
    r.range = {moved(r.range.start, grows), moved(r.range.end, !grows)};
    if (r.range.start < r.range.end) ranges.push_back(std::move(r));
  }
  n.ranges = std::move(ranges);
  return n;
}

// Typing in a run of emphasis or strong emphasis, at its start, middle or
// end, with a code span after it or not, changes only the bytes typed over:
// the run keeps its delimiters as the source writes them. Delimiters change
// only when the text would not read back otherwise.
TEST(Splice, TypingInAStyledRunKeepsItsDelimiters) {
  struct Case {
    std::string_view paragraph;
    std::size_t at;
    std::size_t removed;
    std::string_view inserted;
    bool grows;
    std::string_view expected;
  };
  const Case cases[] = {
      {"__Bold__ start here.", 0, 0, "ab", true, "__abBold__ start here."},
      {"__Bold__ start here.", 2, 0, "ab", true, "__Boabld__ start here."},
      {"__Bold__ start here.", 4, 0, "ab", true, "__Boldab__ start here."},
      {"_Em_ start here.", 0, 0, "ab", true, "_abEm_ start here."},
      {"_Em_ start here.", 2, 0, "ab", true, "_Emab_ start here."},
      {"**Bold** start here.", 0, 0, "ab", true, "**abBold** start here."},
      {"*Em* start here.", 1, 0, "ab", true, "*Eabm* start here."},
      {"__Zstandard__, or `zstd` as short.", 0, 0, "ab", true, "__abZstandard__, or `zstd` as short."},
      {"__Zstandard__, or `zstd` as short.", 4, 0, "ab", true, "__Zstaabndard__, or `zstd` as short."},
      {"__Zstandard__, or `zstd` as short.", 9, 0, "ab", true, "__Zstandardab__, or `zstd` as short."},
      {"_Zstandard_, or `zstd` as short.", 0, 0, "ab", true, "_abZstandard_, or `zstd` as short."},
      {"_Zstandard_, or `zstd` as short.", 9, 0, "ab", true, "_Zstandardab_, or `zstd` as short."},
      {"**Zstandard**, or `zstd` as short.", 0, 0, "ab", true, "**abZstandard**, or `zstd` as short."},
      {"*Zstandard*, or `zstd` as short.", 9, 0, "ab", true, "*Zstandardab*, or `zstd` as short."},
      {"__Zstandard__, or `zstd` as short.", 0, 1, "", true, "__standard__, or `zstd` as short."},
      {"__Zstandard__, or `zstd` as short.", 8, 1, "", true, "__Zstandar__, or `zstd` as short."},
      {"__Zstandard__, or `zstd` as short.", 1, 3, "T", true, "__ZTndard__, or `zstd` as short."},
      {"__Zstandard__, or `zstd` as short.", 16, 0, "x", true, "__Zstandard__, or `zsxtd` as short."},
      {"__Zstandard__, or `zstd` as short.", 18, 0, "x", true, "__Zstandard__, or `zstdx` as short."},
      {"__Zstandard__, or `zstd` as short.", 18, 0, "x", false, "__Zstandard__, or `zstd`x as short."},
      {"__Bold__ start here.", 2, 0, "*", true, "__Bo\\*ld__ start here."},
      {"**_Both_** here.", 0, 0, "ab", true, "**_abBoth_** here."},
      {"# __Title__ here", 0, 0, "ab", true, "# __abTitle__ here"},
      {"- __Item__ here", 0, 0, "ab", true, "- __abItem__ here"},
      // Before or after the run, not taking its style.
      {"A *run* here.", 2, 0, "x", false, "A x*run* here."},
      {"A *run* here.", 5, 0, "x", false, "A *run*x here."},
      // `__` written next to a letter neither opens nor closes.
      {"A __run__ here.", 5, 0, "x", false, "A **run**x here."},
      // Characters the source writes as references keep them.
      {"A &copy; and &amp; here.", 16, 0, " x", false, "A &copy; and &amp; here. x"},
      {"A &copy; and &amp; here.", 0, 0, "ab", false, "abA &copy; and &amp; here."},
      {"A &copy; and &amp; here.", 4, 0, "x", false, "A &copy;x and &amp; here."},
      {"A &copy; and &amp; here.", 2, 2, "", false, "A  and &amp; here."},
      {"A &lt;tag&gt; and &#169; &#x263A; here.", 3, 0, "x", false, "A &lt;xtag&gt; and &#169; &#x263A; here."},
      {"# Fish &amp; chips", 4, 0, "x", false, "# Fishx &amp; chips"},
      {"- Fish &amp; *chips*", 11, 0, "s", true, "- Fish &amp; *chipss*"},
      // A quote's paragraph keeps its runs, escapes and lazy lines.
      {"> A _em_ and __strong__ and \\*esc\\*.", 26, 0, "x", false, "> A _em_ and __strong__ and \\*esc\\*.x"},
      {"> A _em_ here\nlazy line.", 4, 0, "x", true, "> A _emx_ here\nlazy line."},
      {"> A _em_ here\nlazy line.", 20, 0, "x", false, "> A _em_ here\nlazy line.x"},
      {"> One &amp; two", 0, 0, "ab", false, "> abOne &amp; two"},
      {"[^1]: A _em_ &amp; b.", 9, 0, "x", false, "[^1]: A _em_ &amp; b.x"},
      {"[^1]: A note\n    with __strong__.", 19, 0, "x", false, "[^1]: A note\n    with __strong__.x"},
      // At the start of a line, what the reader would drop or read as a
      // marker is escaped, and the rest stays.
      {"A line\nand _more_ here.", 7, 0, " ", false, "A line\n&#32;and _more_ here."},
      {"A line\nand _more_ here.", 7, 0, "- ", false, "A line\n\\- and _more_ here."},
      {"- An item\nlazy _line_.", 8, 0, " ", false, "- An item\n&#32;lazy _line_."},
      {"Setup _now_\n-----", 0, 0, " ", false, "&#32;Setup _now_\n-----"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.paragraph) + " at " + std::to_string(c.at) + " + " + std::string(c.inserted));
    const std::string source = std::string(c.paragraph) + "\n\nNext.\n";
    const ParsedDocument doc = parse(source, kExtendedMode);
    std::vector<BlockData> blocks = doc.blocks;
    blocks[0] = typed(blocks[0], c.at, c.removed, c.inserted, c.grows);
    SourceSpliceOutcome r = splice_block_edits(source, doc, blocks, {0, 1}, kExtendedMode);
    ASSERT_TRUE(std::holds_alternative<SourceSplice>(r));
    EXPECT_EQ(std::get<SourceSplice>(r).applied_to(source), std::string(c.expected) + "\n\nNext.\n");
    EXPECT_EQ(parse(std::get<SourceSplice>(r).applied_to(source), kExtendedMode).blocks[0], blocks[0]);
  }
}

// Typing at the end of a block key by key, a space first, changes only the
// bytes typed: a bracket the source escapes beside one it writes bare stays
// as written, and the space that ended the block for a while is written bare
// once text follows it.
TEST(Splice, TypingASpaceAndTextAtTheEndKeepsTheBytesBeforeIt) {
  // Typed at the end of the block, or at the end of its first line.
  struct Case {
    std::string_view source;
    bool end_of_first_line = false;
  };
  const Case cases[] = {
      {"A \\[x] - refactor\n"},
      {"* \\[[`1a9bcdf1d9`](https://github.com/c)] - **src**: refactor (Joyee) [#37112](https://github.com/p)\n"},
      {"New\n"},
      {"New\nand the `next` line\n", true},
      {"New\nand the next line\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::string source(c.source);
    std::string typed_so_far;
    const std::size_t line_end = c.source.find('\n');
    for (std::string_view key : {" ", "Q", "Z"}) {
      const ParsedDocument doc = parse(source, kExtendedMode);
      std::vector<BlockData> blocks = doc.blocks;
      const std::size_t at = c.end_of_first_line ? blocks[0].text.find('\n') : blocks[0].text.size();
      blocks[0] = typed(blocks[0], at, 0, key, false);
      SourceSpliceOutcome r = splice_block_edits(source, doc, blocks, {0, 1}, kExtendedMode);
      ASSERT_TRUE(std::holds_alternative<SourceSplice>(r));
      source = std::get<SourceSplice>(r).applied_to(source);
      EXPECT_EQ(parse(source, kExtendedMode).blocks[0], blocks[0]);
      typed_so_far += key;
    }
    EXPECT_EQ(source, std::string(c.source.substr(0, line_end)) + typed_so_far + std::string(c.source.substr(line_end)));
  }
}

// Typing in a table cell edits the cell's Markdown as the window holds it
// (as the reader writes it back: "\&" for "&amp;", "*" for "_"); only the
// bytes typed change in the row's line, the rest of the cell keeps how the
// source writes it, and a pipe typed is escaped. Every case is typed into a
// file with line feeds and into one with carriage returns too, and into a
// table that stands in a quote or a list item.
TEST(Splice, TypingInATableCellKeepsTheCellsBytes) {
  struct Case {
    std::string_view row;      // the body row's line before
    std::size_t column;
    std::string_view after;    // typed right after this part of the cell's Markdown
    std::size_t removed;       // bytes of the Markdown typed over there
    std::string_view inserted;
    std::string_view expected;  // the row's line after
  };
  const Case cases[] = {
      {"| 5 &amp; up | b |", 0, "5 \\& up", 0, "x", "| 5 &amp; upx | b |"},
      {"| 5 &amp; up | b |", 0, "5 \\& u", 1, "", "| 5 &amp; u | b |"},
      {"| 5 &amp; up | b |", 0, "", 0, "A ", "| A 5 &amp; up | b |"},
      {"| &copy; 2026 | b |", 0, "\u00a9 202", 1, "7", "| &copy; 2027 | b |"},
      {"| _em_ here | b |", 0, "*em* here", 0, "!", "| _em_ here! | b |"},
      {"| _em_ here | b |", 0, "*e", 0, "x", "| _exm_ here | b |"},
      {"| a | __strong__ x |", 1, "**strong** x", 0, "y", "| a | __strong__ xy |"},
      {"| a | __strong__ x |", 1, "**str", 0, "o", "| a | __stroong__ x |"},
      {"| a \\# b | c |", 0, "a # b", 0, "d", "| a \\# bd | c |"},
      {"| 5 &amp; up | b |", 0, "5 \\& up", 0, "|", "| 5 &amp; up\\| | b |"},
      // What the cell's Markdown holds as typed is written so ("$" bare, where
      // the inline writer would escape it).
      {"| 5 &amp; up | b |", 0, "5 \\& up", 0, "$", "| 5 &amp; up$ | b |"},
      {"| `a\\|b` &amp; | c |", 0, "`a|b` \\&", 0, "q", "| `a\\|b` &amp;q | c |"},
      {"| x \\| y &amp; | c |", 0, "x | y \\&", 0, "z", "| x \\| y &amp;z | c |"},
      {"|5 &amp; up|b|", 0, "5 \\& up", 0, "s", "|5 &amp; ups|b|"},
  };
  // The table at the top level, in a quote, in a list item and in an item of
  // a quote: the markers in front of its first line, then of its others.
  const std::pair<std::string_view, std::string_view> containers[] = {
      {"", ""}, {"> ", "> "}, {"- ", "  "}, {"> 1. ", ">    "}};
  for (const Case& c : cases) {
    for (const auto& [first, further] : containers) {
      for (std::string_view le : {"\n", "\r\n"}) {
        SCOPED_TRACE(std::string(first) + std::string(c.row) + " + " + std::string(c.inserted) +
                     (le.size() > 1 ? " (crlf)" : ""));
        const auto lines = [&](std::string_view row) {
          const std::string end(le);
          return "A" + end + end + std::string(first) + "| H | I |" + end + std::string(further) + "|---|:-:|" + end +
                 std::string(further) + std::string(row) + end + end + "Next." + end;
        };
        const std::string source = lines(c.row);
        const ParsedDocument doc = parse(source, kExtendedMode);
        std::vector<BlockData> blocks = doc.blocks;
        const auto table =
            std::ranges::find_if(blocks, [](const BlockData& b) { return b.block_type.kind == BlockType::Kind::Table; });
        ASSERT_NE(table, blocks.end());
        const std::size_t t = static_cast<std::size_t>(table - blocks.begin());
        std::vector<std::vector<std::string>> rows = table->block_type.rows();
        std::string& cell = rows.at(0).at(c.column);
        ASSERT_TRUE(cell.starts_with(c.after)) << cell;
        cell.replace(c.after.size(), c.removed, c.inserted);
        table->block_type.set_rows(rows);
        SourceSpliceOutcome r = splice_block_edits(source, doc, blocks, {t, t + 1}, kExtendedMode);
        ASSERT_TRUE(std::holds_alternative<SourceSplice>(r));
        const std::string after = std::get<SourceSplice>(r).applied_to(source);
        EXPECT_EQ(after, lines(c.expected));
        EXPECT_EQ(parse(after, kExtendedMode).blocks, blocks);
      }
    }
  }
}

TEST(Splice, ReferenceDefinitionBetweenReplacedBlocksIsKept) {
  std::string src = "A [x][r]\n\n[r]: /u\n\nB\n";
  auto r = edit(src, [](auto& b) {
    b[0].text.edit() += "!";
    b[1].text = "C";
  });
  ASSERT_TRUE(std::holds_alternative<SourceEdit>(r)) << new_source(r);
  EXPECT_NE(new_source(r).find("[r]: /u\n"), std::string::npos);
  auto removed = edit(src, [](auto& b) { b.erase(b.begin(), b.begin() + 2); });
  ASSERT_TRUE(std::holds_alternative<SourceEditError>(removed)) << new_source(removed);
}

// The region a read-back check parses: the whole top-level nodes next to the
// changed one, or nothing when the document cannot be read in parts.
struct RegionCase {
  const char* name;
  std::string source;
  std::size_t block;  // the changed block
  std::string region;  // the region's text, or "none"
  std::size_t first_block = 0;
};

TEST(ReadBackRegion, Cases) {
  const RegionCase cases[] = {
      {"paragraph between paragraphs", "A\n\nB\n\nC\n\nD\n\nE\n", 2, "B\n\nC\n\nD\n", 1},
      {"first block: from the body start", "A\n\nB\n\nC\n", 0, "A\n\nB\n", 0},
      {"after front matter", "---\nx: 1\n---\nA\n\nB\n\nC\n", 0, "A\n\nB\n", 0},
      {"last block: to the end", "A\n\nB\n\nC\n", 2, "B\n\nC\n", 1},
      {"item: the whole list", "P\n\n- a\n- b\n\nQ\n\nR\n", 2, "P\n\n- a\n- b\n\nQ\n", 0},
      {"item inside a list: the items around it", "P\n\n- a\n- b\n- c\n- d\n\nQ\n", 3, "- b\n- c\n- d\n", 2},
      {"numbered item inside a list", "1. a\n2. b\n   - x\n3. c\n4. d\n", 3, "2. b\n   - x\n3. c\n4. d\n", 1},
      {"paragraph inside a quote: the paragraphs around it", "> a\n>\n> b\n>\n> c\n>\n> d\n", 2,
       "> b\n>\n> c\n>\n> d\n", 1},
      {"item of a list in a quote: the items around it", "> q\n>\n> - a\n> - b\n> - c\n>   - x\n> - d\n> - e\n",
       4, "> - b\n> - c\n>   - x\n> - d\n", 2},
      {"paragraph after a list: from its last item", "- a\n- b\n- c\n\nP\n\nQ\n", 3, "- c\n\nP\n\nQ\n", 2},
      {"paragraph before a list: to its first item", "A\n\nP\n\n- a\n- b\n", 1, "A\n\nP\n\n- a\n", 0},
      {"paragraph between quotes", "> a\n>\n> b\n\nP\n\n> c\n>\n> d\n", 2, "> b\n\nP\n\n> c\n", 1},
      {"item nested in an item right under its text: that list from its first line",
       "- a\n- b\n- c\n  - x\n  - y\n  - z\n- d\n- e\n", 4, "  - x\n  - y\n  - z\n", 3},
      {"first item of a list under an item's text: from the list's first line",
       "- a\n- b\n  - w\n  - x\n  - y\n  - z\n- d\n", 2, "  - w\n  - x\n", 2},
      {"first item of a list under an item's code: the items of the top-level list",
       "- a\n- b\n- c\n\n      code\n  - x\n  - y\n- d\n- e\n", 4, "- b\n- c\n\n      code\n  - x\n  - y\n- d\n", 1},
      {"indented first lines", "P\n\n  Q\n\n   R\n\nS\n", 1, "P\n\n  Q\n\n   R\n", 0},
      {"html between", "A\n\n<div>\nx\n</div>\n\nB\n\nC\n\nD\n", 1, "A\n\n<div>\nx\n</div>\n\nB\n\nC\n", 0},
      {"a reference definition elsewhere", "A\n\nB\n\nC\n\n[r]: /u\n", 1, "A\n\nB\n\nC\n", 0},
      {"a footnote definition elsewhere", "A\n\nB[^1]\n\nC\n\n[^1]: note\n", 1, "A\n\nB[^1]\n\nC\n", 0},
      {"first item of a list: from the list's first line", "P\n\n- a\n- b\n- c\n- d\n\nQ\n", 1, "- a\n- b\n", 1},
      {"first item of a list that starts the body", "- a\n- b\n- c\n", 0, "- a\n- b\n", 0},
      {"last item of a list: to the list's end", "P\n\n- a\n- b\n- c\n- d\n\nQ\n", 4, "- c\n- d\n\n", 3},
      {"last item of a list that ends the source", "P\n\n- a\n- b\n- c", 3, "- b\n- c", 2},
      {"first paragraph of a quote", "P\n\n> a\n>\n> b\n>\n> c\n", 1, "> a\n>\n> b\n", 1},
      {"first item under a paragraph: the whole nodes", "Z\n\nA\n\nP\n- a\n- b\n- c\n\nQ\n\nR\n", 3,
       "P\n- a\n- b\n- c\n\nQ\n", 2},
      {"last item over a heading: the whole nodes", "Z\n\n- a\n- b\n- c\n# H\n\nR\n", 3,
       "Z\n\n- a\n- b\n- c\n# H\n", 0},
      {"last item over an indented line: the whole nodes", "Z\n\n- a\n- b\n-   c\n\n  x\n\nR\n", 3,
       "Z\n\n- a\n- b\n-   c\n\n  x\n", 0},
      {"item of a list under an item: the items of that list around it",
       "- a\n- b\n  - w\n  - x\n  - y\n  - z\n- d\n", 4, "  - x\n  - y\n  - z\n", 3},
      {"item of a list under an item under an item", "- a\n - b\n   - w\n   - x\n   - y\n   - z\n- d\n", 4,
       "   - x\n   - y\n   - z\n", 3},
      {"item of a list five columns in: the items of that list around it",
       "- a\n- b\n  1. w\n     - x\n     - y\n     - z\n     - q\n- d\n", 5, "     - y\n     - z\n     - q\n", 4},
      {"a footnote definition holding the nodes before it", "A\n\n[^1]: note\n\n    - x\n\n    ```\n    code\n    ```\n\nB\n\nC\n",
       4, "none"},
      {"a heading right over a quote: the quote unread", "A\n\n# H\n> a\n> b\n\nB\n", 1, "A\n\n# H\n", 0},
      {"a heading right over a table", "A\n\n# H\n| a |\n|---|\n| 1 |\n\nB\n", 1, "A\n\n# H\n", 0},
      {"a heading right over an outline", "A\n\n## H\n- a\n  - b\n  - c\n", 1, "A\n\n## H\n", 0},
      {"a paragraph right over a quote: the quote read", "A\n\nP\n> a\n> b\n\nB\n", 1, "A\n\nP\n> a\n> b\n", 0},
      {"the whole body", "A\n\nB\n", 0, "none"},
  };
  for (const RegionCase& c : cases) {
    ParsedDocument doc = parse(c.source);
    const BlockSourceRange& src = doc.block_sources.at(c.block);
    auto r = read_back_region(c.source, doc, {src.start, src.end});
    std::string got = r ? c.source.substr(r->start, r->end - r->start) : "none";
    EXPECT_EQ(got, c.region) << c.name;
    if (r) {
      EXPECT_EQ(r->first_block, c.first_block) << c.name;
    }
  }
}

// Text typed after a long list or quote that ends the source: blocks that
// come after it are judged in the region of its last children, and only
// judged the same where the whole new source reads so.
TEST(ReadBackRegion, TextTypedAfterAContainerThatEndsTheSource) {
  std::string list = "P\n\n", quote = "P\n\n";
  for (int k = 0; k < 40; ++k) {
    list += "- item " + std::to_string(k) + "\n";
    quote += "> line " + std::to_string(k) + "\n>\n";
  }
  quote += "> last\n";
  const std::string typed[] = {"\nx\n", "\nx", "- new\n", "\n- new\n", "\n```\ncode\n", "  more\n",
                               "more\n",  "\n> q\n", "\n    code\n", "\n---\n", "\n<div>\n"};
  std::size_t local = 0;
  for (const std::string& src : {list, quote}) {
    const ParsedDocument doc = parse(src);
    for (const std::string& t : typed) {
      SCOPED_TRACE(t);
      const std::string edited = src + t;
      const std::vector<BlockData> truth = parse(edited).blocks;
      if (truth.size() < doc.blocks.size()) continue;
      // The old blocks all stay; the new ones come after them.
      const std::size_t n = doc.blocks.size();
      const auto verdict = check_region_read_back(src, doc, edited, {src.size(), src.size()}, {src.size(), src.size()},
                                                  t.size(), n, n, std::span<const BlockData>(truth.data() + n, truth.size() - n),
                                                  kAlignedMode, [](const BlockData& x, const BlockData& y) { return x == y; });
      const bool kept = std::equal(doc.blocks.begin(), doc.blocks.end(), truth.begin());
      if (verdict == RegionCheck::NotLocal) continue;
      ++local;
      EXPECT_EQ(verdict == RegionCheck::Same, kept);
    }
  }
  EXPECT_GT(local, 8u);
}

// A block typed between two items of a list parts it in two: the region of
// the items around the change reads the two lists, each as tight as the
// whole, and the items after keep their numbers only while the second list
// numbers them on. The verdict agrees with the whole new source.
TEST(ReadBackRegion, AListPartedBetweenItsItemsIsReadAroundTheChange) {
  const auto list_of = [](bool numbered, bool loose) {
    std::string out = "Intro.\n\n";
    for (int k = 0; k < 40; ++k)
      out += (numbered ? std::to_string(k + 1) + ". " : std::string("- ")) + "item " + std::to_string(k) +
             (loose && k == 5 ? "\n\n" : "\n");
    return out + "\nAfter.\n";
  };
  struct Case {
    const char* name;
    std::string source;
    const char* after;  // the paragraph goes in after this line
    std::string typed;
    bool local;
  };
  const Case cases[] = {
      {"bullets", list_of(false, false), "- item 20\n", "\nBetween\n\n", true},
      {"bullets, a list of another marker between", list_of(false, false), "- item 20\n", "* other\n", true},
      {"numbers", list_of(true, false), "21. item 20\n", "\nBetween\n\n", true},
      {"numbers, the second list from another number", list_of(true, false), "21. item 20\n",
       "\nBetween\n\n1. new\n", false},
      {"a loose list whose parts read tight", list_of(false, true), "- item 20\n", "\nBetween\n\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedDocument doc = parse(c.source);
    const std::size_t at = c.source.find(c.after) + std::strlen(c.after);
    const std::string edited = c.source.substr(0, at) + c.typed + c.source.substr(at);
    const std::vector<BlockData> truth = parse(edited).blocks;
    // The blocks before the change stay; the new ones come before item 21's.
    std::size_t first = 0;
    while (first < doc.block_sources.size() && doc.block_sources[first].start < at) ++first;
    const std::size_t added = truth.size() - doc.blocks.size();
    const auto verdict = check_region_read_back(
        c.source, doc, edited, {at, at}, {at, at}, c.typed.size(), first, first,
        std::span<const BlockData>(truth.data() + first, added), kAlignedMode,
        [](const BlockData& x, const BlockData& y) { return x == y; });
    const bool kept = std::equal(doc.blocks.begin(), doc.blocks.begin() + static_cast<std::ptrdiff_t>(first),
                                 truth.begin()) &&
                      std::equal(doc.blocks.begin() + static_cast<std::ptrdiff_t>(first), doc.blocks.end(),
                                 truth.begin() + static_cast<std::ptrdiff_t>(first + added));
    if (c.local) {
      EXPECT_NE(verdict, RegionCheck::NotLocal);
    }
    if (verdict != RegionCheck::NotLocal) {
      EXPECT_EQ(verdict != RegionCheck::Different, kept);
    }
  }
  // The first item made an item of another list's kind, such as the list
  // before the region's: it joins that list, which the region does not
  // hold, and is numbered on there. The region decides nothing.
  const std::string src = "1. a\n\n- b\n- c\n- d\n";
  const std::string edited = "1. a\n\n1. b\n- c\n- d\n";
  const ParsedDocument doc = parse(src);
  const std::vector<BlockData> truth = parse(edited).blocks;
  ASSERT_EQ(truth.size(), doc.blocks.size());
  const std::size_t at = src.find("- b");
  const auto verdict = check_region_read_back(src, doc, edited, {doc.block_sources[1].start, doc.block_sources[1].end},
                                              {at, at + 1}, 2, 1, 2, std::span<const BlockData>(truth.data() + 1, 1),
                                              kAlignedMode, [](const BlockData& x, const BlockData& y) { return x == y; });
  EXPECT_NE(verdict, RegionCheck::Different);
}

// A paragraph between two long lists made an item joins them: the items
// around it are read when the joined list stays as tight as both were and
// numbers nothing; else the region decides nothing.
TEST(ReadBackRegion, TwoListsJoinedByAnItemBetweenThemAreReadAroundIt) {
  const auto list_of = [](const char* name, bool numbered, bool loose) {
    std::string out;
    for (int k = 0; k < 40; ++k)
      out += (numbered ? std::to_string(k + 1) + ". " : std::string("- ")) + name + std::to_string(k) +
             (loose && k == 5 ? "\n\n" : "\n");
    return out;
  };
  struct Case {
    const char* name;
    std::string before, after;  // the lists
    const char* gap;            // what parts them
    const char* joined;         // what stands between them after the edit
    bool local;
  };
  const Case cases[] = {
      {"tight bullets", list_of("a", false, false), list_of("b", false, false), "\nBetween\n", "- Between\n", true},
      {"the blank line kept: loose", list_of("a", false, false), list_of("b", false, false), "\nBetween\n",
       "\n- Between\n", false},
      {"a loose list before", list_of("a", false, true), list_of("b", false, false), "\nBetween\n", "- Between\n",
       false},
      {"numbers", list_of("a", true, false), list_of("b", true, false), "\nBetween\n\n", "41. Between\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = "Intro.\n\n" + c.before + c.gap + c.after + "\nAfter.\n";
    const std::string edited = "Intro.\n\n" + c.before + c.joined + c.after + "\nAfter.\n";
    const ParsedDocument doc = parse(src);
    const std::vector<BlockData> truth = parse(edited).blocks;
    ASSERT_EQ(truth.size(), doc.blocks.size());
    const std::size_t at = src.find(c.gap, src.find(c.before) + c.before.size() - 1);
    const std::size_t block = 41;
    ASSERT_EQ(std::string_view(doc.blocks[block].text), "Between");
    const auto verdict = check_region_read_back(
        src, doc, edited, {doc.block_sources[block].start, doc.block_sources[block].end},
        {at, at + std::strlen(c.gap)}, std::strlen(c.joined), block, block + 1,
        std::span<const BlockData>(truth.data() + block, 1), kAlignedMode,
        [](const BlockData& x, const BlockData& y) { return x == y; });
    if (c.local) {
      EXPECT_EQ(verdict, RegionCheck::Same);
    } else {
      EXPECT_EQ(verdict, RegionCheck::NotLocal);
    }
  }
}

// A block beside a long list made another kind of block is read around it:
// a heading between two long lists (the region it would end is read on into
// the list after it), and the last item of a list that ends the text made
// code (the list may end before the end it had, the code after it).
TEST(ReadBackRegion, ABlockBesideALongListMadeAnotherKindIsReadAroundIt) {
  std::string items;
  for (int k = 0; k < 3000; ++k) items += "- item " + std::to_string(k) + " with some words after it\n";
  struct Case {
    std::string source;
    std::size_t at;
    BlockType to;
  };
  const Case cases[] = {
      {items + "# Head\n" + items, 3000, BlockType::blockquote()},
      {items + "\n# Head\n\n" + items, 3000, BlockType::blockquote()},
      {items + "\n# Head\n\n" + items, 3000, BlockType::paragraph()},
      {items, 2999, BlockType::fenced_code_block("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    const ParsedDocument doc = parse(c.source, kExtendedMode);
    std::vector<BlockData> blocks = doc.blocks;
    blocks[c.at].block_type = c.to;
    // Code keeps its closing line break.
    if (c.to.kind == BlockType::Kind::FencedCodeBlock) blocks[c.at].text = std::string(blocks[c.at].text.view()) + "\n";
    const SourceSpliceOutcome out =
        splice_block_edits(c.source, doc, blocks, ChangedBlocks{c.at, c.at + 1}, kExtendedMode);
    const auto* splice = std::get_if<SourceSplice>(&out);
    ASSERT_TRUE(splice);
    std::string edited = c.source;
    edited.replace(splice->old_range.start, splice->old_range.end - splice->old_range.start, splice->text);
    EXPECT_EQ(check_region_read_back(c.source, doc, edited,
                                     {doc.block_sources[c.at].start, doc.block_sources[c.at].end}, splice->old_range,
                                     splice->text.size(), c.at, c.at + 1,
                                     std::span<const BlockData>(blocks.data() + c.at, 1), kExtendedMode,
                                     [](const BlockData& x, const BlockData& y) { return x == y; }),
              RegionCheck::Same);
  }
}

// Edits whose effect reaches past the region are never judged the same by it.
TEST(ReadBackRegion, EditsThatReachFurtherAreNotLocal) {
  const std::string src = "A\n\nB\n\nC\n\nD\n\nE\n";
  ParsedDocument doc = parse(src);
  const BlockSourceRange& c = doc.block_sources[2];
  struct Raw {
    const char* name;
    std::string typed;
  } raws[] = {
      {"an open fence swallows the rest", "```"},
      {"an open html block", "<script>"},
      {"an open comment", "<!-- "},
  };
  for (const Raw& raw : raws) {
    std::string edited = src.substr(0, c.start) + raw.typed + src.substr(c.end - 1);
    std::vector<BlockData> truth = parse(edited).blocks;
    std::size_t added = truth.size() + 1 - doc.blocks.size();
    auto verdict = check_region_read_back(src, doc, edited, {c.start, c.end}, {c.start, c.end - 1}, raw.typed.size(),
                                          2, 3, std::span<const BlockData>(truth.data() + 2, added), kAlignedMode,
                                          [](const BlockData& x, const BlockData& y) { return x == y; });
    bool whole_agrees = std::equal(truth.begin() + 2 + static_cast<std::ptrdiff_t>(added), truth.end(),
                                   doc.blocks.begin() + 3, doc.blocks.end());
    EXPECT_FALSE(whole_agrees) << raw.name;
    EXPECT_NE(verdict, RegionCheck::Same) << raw.name;
  }
}

// How an item's paragraphs read depends on the tightness of its whole list:
// a region of a few items of a loose list, which alone read tight, decides
// nothing.
TEST(ReadBackRegion, ItemsOfALooseListAreReadAsTheListReadsThem) {
  const std::string src = "- a\n\n  b\n- x\n-\n      code\n- foo\n- d\n- e\n";
  ParsedDocument doc = parse(src);
  const std::size_t at = src.find("- foo");
  std::string edited = src.substr(0, at) + "  foo" + src.substr(at + 5);
  std::vector<BlockData> truth = parse(edited).blocks;
  ASSERT_EQ(truth.size(), doc.blocks.size());
  std::size_t foo = 0;
  while (doc.blocks[foo].text != "foo") ++foo;
  ASSERT_NE(truth[foo], doc.blocks[foo]);
  const TextRange touched{doc.block_sources[foo - 1].start, doc.block_sources[foo].end};
  auto verdict = check_region_read_back(src, doc, edited, touched, {at, at + 5}, 5, foo - 1, foo + 1,
                                        std::span<const BlockData>(truth.data() + foo - 1, 2), kAlignedMode,
                                        [](const BlockData& x, const BlockData& y) { return x == y; });
  EXPECT_NE(verdict, RegionCheck::Different);
}

// A tight list that a change makes loose (a blank line typed in or between
// its items, a nested item made a paragraph of the item above) is read
// around the change where loose its items read as they did: each holds one
// block and lists after it alone. An item holding text after another
// block, which a loose list reads as a paragraph of its own, or a quote
// after its text, leaves the whole source to decide. The verdict agrees
// with the whole new source.
TEST(ReadBackRegion, ATightListMadeLooseIsReadAroundTheChangeWhereItsItemsReadAlike) {
  const auto list_of = [](const std::string& item, const std::string& at_five) {
    std::string out = "Intro.\n\n";
    for (int k = 0; k < 40; ++k) {
      std::string line = k == 5 && !at_five.empty() ? at_five : item;
      for (std::size_t at; (at = line.find('#')) != std::string::npos;) line.replace(at, 1, std::to_string(k));
      out += line;
    }
    return out;
  };
  struct Case {
    const char* name;
    std::string source;
    std::string find;  // the edit replaces `cut` bytes from its start
    std::size_t cut;
    std::string typed;
    bool alike;  // the blocks outside the edit read as they did
    bool local;
  };
  const std::string nested = "- item #\n  - sub #\n";
  const auto crlf = [](const std::string& text) {
    std::string out;
    for (char ch : text) out += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    return out;
  };
  const Case cases[] = {
      {"the last nested item made a paragraph of the item above", list_of(nested, ""), "  - sub 39\n", 11,
       "\n  sub 39\n", true, true},
      {"the same, numbers nested in bullets", list_of("- item #\n  1. sub #\n", ""), "  1. sub 39\n", 12,
       "\n  sub 39\n", true, true},
      {"the same, CR LF", crlf(list_of(nested, "")), "  - sub 39\r\n", 12, "\r\n  sub 39\r\n", true, true},
      {"a blank line typed between two items", list_of(nested, ""), "- item 20\n", 0, "\n", true, true},
      {"the same, items of their text alone", list_of("- item #\n", ""), "- item 20\n", 0, "\n", true, true},
      {"an item holding text after code", list_of(nested, "-\n      code #\n  text #\n"), "- item 20\n", 0, "\n",
       false, false},
      {"an item holding a quote after its text", list_of(nested, "- item #\n  > quote #\n"), "- item 20\n", 0,
       "\n", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedDocument doc = parse(c.source);
    ASSERT_NE(c.source.find(c.find), std::string::npos);
    const std::size_t at = c.source.find(c.find);
    const std::string edited = c.source.substr(0, at) + c.typed + c.source.substr(at + c.cut);
    const ParsedDocument fresh = parse(edited);
    const std::vector<BlockData>& truth = fresh.blocks;
    // The blocks whose records the edit reaches are replaced by those the new source reads there.
    std::size_t first = 0;
    while (first < doc.blocks.size() && doc.block_sources[first].end <= at) ++first;
    std::size_t end = first;
    while (end < doc.blocks.size() && doc.block_sources[end].start < at + c.cut) ++end;
    ASSERT_LE(first, end);
    const std::size_t added = truth.size() + (end - first) - doc.blocks.size();
    const auto verdict = check_region_read_back(
        c.source, doc, edited, {at, at + c.cut}, {at, at + c.cut}, c.typed.size(), first, end,
        std::span<const BlockData>(truth.data() + first, added), kAlignedMode,
        [](const BlockData& x, const BlockData& y) { return x == y; });
    const bool kept = std::equal(doc.blocks.begin(), doc.blocks.begin() + static_cast<std::ptrdiff_t>(first),
                                 truth.begin()) &&
                      std::equal(doc.blocks.begin() + static_cast<std::ptrdiff_t>(end), doc.blocks.end(),
                                 truth.begin() + static_cast<std::ptrdiff_t>(first + added), truth.end());
    EXPECT_FALSE(fresh.structure.roots().back().tight);
    EXPECT_EQ(kept, c.alike);
    if (c.local) {
      EXPECT_EQ(verdict, RegionCheck::Same);
    } else {
      EXPECT_EQ(verdict, RegionCheck::NotLocal);
    }
    if (verdict != RegionCheck::NotLocal) {
      EXPECT_EQ(verdict != RegionCheck::Different, kept);
    }
  }
}

// A list under an item read alone: its lines stand as many columns further
// in than under the item's text as its markers do. A line four columns in,
// less far in than the text of the item above it, starts an item under the
// root's text but reads as a lazy line alone: an edit that makes such a
// line, or edits beside one, is left to the whole source; one that keeps
// the list's lines as far in as its items' texts is read in the region; so
// is one two or three levels down, unless a line there stands less far in
// than the text above the list or is indented by a tab.
TEST(ReadBackRegion, LinesOfAListUnderAnItemReadAloneOnlyAsFarInAsTheItemsText) {
  struct Case {
    const char* name;
    std::string source;
    std::string find;  // typed at its end, in the last block whose source holds it
    std::string typed;
    bool local;
  };
  const Case cases[] = {
      {"a marker typed on a line under an item's text",
       "- Root\n  - a\n  - b\n  -  wide\n    after\n  - c\n  - d\n- next\n", "wide\n    ", "- ", false},
      {"a line typed under an item's text", "- Root\n  - a\n  - b\n  -  wide\n  - c\n  - d\n- next\n", "wide",
       "\n    - new", false},
      {"an item typed under one whose text is as far in", "- Root\n  - a\n  - b\n  - wide\n  - c\n  - d\n- next\n",
       "wide", "\n    - new", true},
      // Further in, the lines read from the column of the text above them on.
      {"a letter typed two levels down", "- Root\n  - child\n    - a\n    - b\n    - wide\n    - c\n    - d\n  - next\n",
       "wide", "x", true},
      {"an item typed two levels down", "- Root\n  - child\n    - a\n    - b\n    - wide\n    - c\n    - d\n  - next\n",
       "wide", "\n    - new", true},
      {"a letter typed three levels down, numbered",
       "1. Root\n   1. child\n      1. a\n      2. b\n      3. wide\n      4. c\n      5. d\n", "wide", "x", true},
      {"a lazy line typed two levels down",
       "- Root\n  - child\n    - a\n    - b\n    - wide\n    - c\n    - d\n  - next\n", "wide", "\nlazy", false},
      // The first item of a list right under an item's text is read from the
      // list's first line.
      {"a letter typed in the first item two levels down",
       "- Root\n  - child\n    - first\n    - b\n    - c\n    - d\n  - next\n", "first", "x", true},
      {"a letter typed in the first item two levels down, numbered",
       "1. Root\n   1. child\n      1. first\n      2. b\n      3. c\n", "first", "x", true},
      {"an item typed after the first item two levels down",
       "- Root\n  - child\n    - first\n    - b\n    - c\n    - d\n  - next\n", "first", "\n    - new", true},
      {"a lazy line typed in the first item two levels down",
       "- Root\n  - child\n    - first\n    - b\n    - c\n    - d\n  - next\n", "first", "\nlazy", false},
      {"a letter typed beside an item two levels down indented by a tab",
       "- Root\n  - child\n    - a\n    - b\n    - wide\n\t- c\n    - d\n  - next\n", "wide", "x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedDocument doc = parse(c.source);
    ASSERT_NE(c.source.find(c.find), std::string::npos);
    const std::size_t at = c.source.find(c.find) + c.find.size();
    std::size_t k = doc.blocks.size();
    for (std::size_t i = 0; i < doc.blocks.size(); ++i)
      if (doc.block_sources[i].start <= at && doc.block_sources[i].end >= at) k = i;
    ASSERT_LT(k, doc.blocks.size());
    const BlockSourceRange& r = doc.block_sources[k];
    const std::string edited = c.source.substr(0, at) + c.typed + c.source.substr(at);
    const std::vector<BlockData> truth = parse(edited).blocks;
    ASSERT_GE(truth.size(), doc.blocks.size());
    const auto verdict = check_region_read_back(
        c.source, doc, edited, {r.start, r.end}, {at, at}, c.typed.size(), k, k + 1,
        std::span<const BlockData>(truth.data() + k, truth.size() + 1 - doc.blocks.size()), kAlignedMode,
        [](const BlockData& x, const BlockData& y) { return x == y; });
    EXPECT_EQ(verdict, c.local ? RegionCheck::Same : RegionCheck::NotLocal);
  }
}

// The first item of a list right under an item's text, edited as the rich
// views edit it: what a splice writes reads back as the blocks shown, also
// where the item's line no longer breaks into the text above it (an item
// emptied, which the text above takes as its underline).
TEST(ReadBackRegion, TheFirstItemOfAListUnderAnItemsTextReadsBackAsShown) {
  const std::string sources[] = {
      "- Root\n  - child\n    - first\n    - b\n    - c\n    - d\n  - next\n",
      "1. Root\n   1. child\n      1. first\n      2. b\n      3. c\n",
      "- a\n- b\n  - first\n  - x\n  - y\n  - z\n- d\n",
      "- a\r\n- b\r\n  - first\r\n  - x\r\n  - y\r\n",
  };
  struct Edit {
    std::size_t at, removed;  // in the item's text
    std::string_view inserted;
  };
  const Edit edits[] = {{5, 0, "x"}, {0, 5, ""}, {0, 0, "2. "}, {0, 5, "-"}, {0, 5, "==="}, {0, 0, "# "}, {5, 0, "  "}};
  std::size_t written = 0;
  for (const std::string& source : sources) {
    const ParsedDocument doc = parse(source, kExtendedMode);
    std::size_t k = doc.blocks.size();
    for (std::size_t i = 0; i < doc.blocks.size(); ++i)
      if (doc.blocks[i].text.view() == "first") k = i;
    ASSERT_LT(k, doc.blocks.size()) << source;
    for (const Edit& e : edits) {
      SCOPED_TRACE(source + " | " + std::string(e.inserted));
      std::vector<BlockData> blocks = doc.blocks;
      blocks[k] = typed(blocks[k], e.at, e.removed, e.inserted, false);
      const SourceSpliceOutcome r = splice_block_edits(source, doc, blocks, {k, k + 1}, kExtendedMode);
      if (!std::holds_alternative<SourceSplice>(r)) continue;
      ++written;
      EXPECT_EQ(parse(std::get<SourceSplice>(r).applied_to(source), kExtendedMode).blocks, blocks);
    }
  }
  EXPECT_GT(written, 4u);
}

// A region may hold link reference definitions: an edit below one is read
// in the region as long as the region's definitions stay the same. A
// footnote defined there, whatever it holds, is not.
TEST(ReadBackRegion, DefinitionsInTheRegionThatStayAreReadThere) {
  const std::string src = "A\n\nB\n\n[r]: /u\n\nC [x][r]\n\nD\n\nE [y] [^n]\n";
  ParsedDocument doc = parse(src);
  const BlockSourceRange& c = doc.block_sources[2];
  struct Edit {
    const char* name;
    std::string typed;
    RegionCheck verdict;
  } edits[] = {
      {"text typed after a reference", "C [x][r] typed\n", RegionCheck::Same},
      // E, outside the region, would become a link.
      {"a definition of another label typed", "[y]: /v\n", RegionCheck::NotLocal},
      // Its heading is no footnote's block; E's reference would read as one.
      {"a footnote holding a heading typed", "[^n]: note\n    ---\n", RegionCheck::NotLocal},
  };
  for (const Edit& e : edits) {
    std::string edited = src.substr(0, c.start) + e.typed + src.substr(c.end);
    std::vector<BlockData> truth = parse(edited).blocks;
    std::size_t added = truth.size() + 1 - doc.blocks.size();
    auto verdict = check_region_read_back(src, doc, edited, {c.start, c.end}, {c.start, c.end}, e.typed.size(), 2, 3,
                                          std::span<const BlockData>(truth.data() + 2, added), kAlignedMode,
                                          [](const BlockData& x, const BlockData& y) { return x == y; });
    EXPECT_EQ(verdict, e.verdict) << e.name;
  }
}

// A paragraph added between two items: the items after it may go to a list
// (and a quote) of their own, but a result that takes them out of the quote
// they stood in, or into one, moves them, also where every block reads back
// as wanted.
TEST(BlockPlaces, ItemsTakenOutOfTheirQuoteAreMovedNotParted) {
  struct Case {
    const char* name;
    std::string source;
    std::string edited;  // the same with "x" added after the first item
    bool parted;
  };
  const Case cases[] = {
      {"a list parted", "- a\n- b\n", "- a\n\nx\n\n- b\n", true},
      {"a quoted list parted with its quote", "> - a\n> - b\n", "> - a\n\nx\n\n> - b\n", true},
      {"a nested quote parted", "> > - a\n> > - b\n", "> > - a\n\nx\n\n> > - b\n", true},
      {"the next item out of the quote", "> - a\n> - b\n", "> - a\n> \n\nx\n\n- b\n", false},
      {"the next item out of the inner quote", "> > - a\n> > - b\n", "> > - a\n\nx\n\n> - b\n", false},
      {"the next item out, the one after it in a quote again", "> - a\n> - b\n> - c\n",
       "> - a\n> \n\nx\n\n- b\n> - c\n", false},
      {"the next item into a quote", "- a\n- b\n", "- a\n\nx\n\n> - b\n", false},
  };
  for (const Case& c : cases) {
    ParsedDocument doc = parse(c.source);
    ParsedDocument now = parse(c.edited);
    ASSERT_EQ(now.blocks.size(), doc.blocks.size() + 1) << c.name;
    // Every block reads back: only the places tell.
    for (std::size_t i = 0; i < doc.blocks.size(); ++i)
      ASSERT_EQ(now.blocks[i < 1 ? i : i + 1], doc.blocks[i]) << c.name << ", block " << i;
    auto move = moved_block(block_places(doc, 0, doc.blocks.size()), doc.blocks,
                            block_places(now, 0, now.blocks.size()), 1, 1,
                            std::span<const BlockData>(&now.blocks[1], 1));
    ASSERT_TRUE(move.has_value()) << c.name;
    EXPECT_EQ(move->index, 2u) << c.name;
    EXPECT_EQ(move->parted, c.parted) << c.name;
  }
}

// A region at the end of a source without a final line break is read alone,
// the stubs of the footnote definitions behind it.
TEST(ReadBackRegion, TheEndOfASourceWithoutAFinalLineBreakIsReadAlone) {
  for (const std::string src : {"Text[^n]\n\n[^n]: note\n\nIntro\n\n- a\n- b\n- c", "Text[^n]\n\n[^n]: note\n\nA\n\nB"}) {
    SCOPED_TRACE(src);
    ParsedDocument doc = parse(src);
    const std::size_t k = doc.blocks.size() - 1;
    const BlockSourceRange& c = doc.block_sources[k];
    const std::string edited = src + "x";
    std::vector<BlockData> truth = parse(edited).blocks;
    ASSERT_EQ(truth.size(), doc.blocks.size());
    auto verdict = check_region_read_back(src, doc, edited, {c.start, c.end}, {src.size(), src.size()}, 1, k, k + 1,
                                          std::span<const BlockData>(&truth[k], 1), kAlignedMode,
                                          [](const BlockData& x, const BlockData& y) { return x == y; });
    EXPECT_EQ(verdict, RegionCheck::Same);
  }
}

// Keystrokes typed one after another into a block, each spliced into the
// source as the one before left it: the source holds exactly the typed
// bytes and reads as the typed blocks, also when a definition that the
// blocks around it use changes between two keystrokes.
TEST(Splice, KeystrokesOneAfterAnother) {
  struct Case {
    const char* name;
    std::string source;
    std::string block;              // the text of the block typed into
    std::vector<std::string> keys;  // each typed at the block's end
    std::string changed, to;        // a change of the source after the first key, when given
    std::string expected;
  };
  const Case cases[] = {
      {"a paragraph", "A\n\nB\n\nC\n", "B", {"x", "y", " z"}, "", "", "A\n\nBxy z\n\nC\n"},
      {"an item between items", "- a\n- b\n- c\n", "b", {"x", "y", "z"}, "", "", "- a\n- bxyz\n- c\n"},
      {"an item beside one whose definition changes", "- a [x][r]\n- b\n- c\n\n[r]: /one\n", "b", {"x", "y"},
       "/one", "/two", "- a [x][r]\n- bxy\n- c\n\n[r]: /two\n"},
      {"an item beside one whose definition goes", "- a [x][r]\n- b\n- c\n\n[r]: /one\n", "b", {"x", "y"},
       "[r]: /one\n", "", "- a [x][r]\n- bxy\n- c\n\n"},
      {"the last item of a source without a final line break, with a footnote",
       "Text[^n]\n\n[^n]: note\n\nIntro\n\n- a\n- b", "b", {"x", "y", "z"}, "", "",
       "Text[^n]\n\n[^n]: note\n\nIntro\n\n- a\n- bxyz"},
      {"CRLF paragraphs", "A\r\n\r\nB\r\n\r\nC\r\n", "B", {"x", "y"}, "", "", "A\r\n\r\nBxy\r\n\r\nC\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string source = c.source;
    std::string text = c.block;
    for (std::size_t k = 0; k < c.keys.size(); ++k) {
      ParsedDocument doc = parse(source, kExtendedMode);
      std::size_t i = 0;
      while (i < doc.blocks.size() && doc.blocks[i].text.view().substr(0, text.size()) != text) ++i;
      ASSERT_LT(i, doc.blocks.size());
      std::vector<BlockData> blocks = doc.blocks;
      const std::size_t at = text.size();
      blocks[i].text.edit().insert(at, c.keys[k]);
      text += c.keys[k];
      auto r = splice_block_edits(source, doc, blocks, {i, i + 1}, kExtendedMode);
      ASSERT_TRUE(std::holds_alternative<SourceSplice>(r)) << "key " << k;
      source = std::get<SourceSplice>(r).applied_to(source);
      EXPECT_EQ(parse(source, kExtendedMode).blocks, blocks) << "key " << k;
      if (k == 0 && !c.changed.empty()) source.replace(source.find(c.changed), c.changed.size(), c.to);
    }
    EXPECT_EQ(source, c.expected);
  }
}

struct RemoveCase {
  const char* name;
  std::string source;
  std::size_t n;
  std::string expected;
};

TEST(RemoveBlock, Cases) {
  const RemoveCase cases[] = {
      // A removed block takes its lines and one gap along; at the end, the
      // gap before it, so that the file keeps its own ending.
      {"middle paragraph", "A\n\nB\n\nC\n", 1, "A\n\nC\n"},
      {"diagram between paragraphs", "P1 one.\n\nP2 two.\n\n```mermaid\ngraph LR\nA-->B\n```\n\nP3 three.\n", 2,
       "P1 one.\n\nP2 two.\n\nP3 three.\n"},
      {"diagram at the end", "P1 one.\n\n```mermaid\ngraph LR\n```\n", 1, "P1 one.\n"},
      {"diagram at the end, crlf", "P1 one.\r\n\r\n```mermaid\r\ngraph LR\r\n```\r\n", 1, "P1 one.\r\n"},
      {"last paragraph after a definition", "A\n\n[d]: /u\n\nB\n", 1, "A\n\n[d]: /u\n\n"},
      {"empty item at the end", "- a\n- b\n- \n", 2, "- a\n- b\n"},
      {"only block", "Alone\n", 0, "\n"},
      {"index past end", "A\n", 1, "error: block 1 has no safe source range"},
      {"item with nested list", "- a\n  - b\n- c\n", 0,
       "error: changed blocks have overlapping or ambiguous source ranges"},
      {"merging neighbours", "1. a\n\nX\n\n3. c\n", 1,
       "error: changed blocks have overlapping or ambiguous source ranges"},
  };
  for (const RemoveCase& c : cases) {
    auto r = remove_block(c.source, c.n, kAlignedMode);
    EXPECT_EQ(r ? r->source : "error: " + r.error().display(), c.expected) << c.name;
  }
}

TEST(FrontMatterWriting, Cases) {
  FrontMatter fm;
  fm.comments.push_back({"Ann", "a|b", 3});
  fm.font_family = "Fam \"Q\"";
  fm.base_font_size = 14.0f;
  EXPECT_EQ(replace_front_matter("---\ntitle: \"T\"\ncomment: 1|X|y\n---\nBody\n", fm),
            "---\ntitle: \"T\"\ncomment: 3|Ann|a\\|b\nfont_family: \"Fam \\\"Q\\\"\"\nbase_font_size: 14\n---\nBody\n");
  EXPECT_EQ(replace_front_matter("Body\r\n", FrontMatter{}), "Body\r\n");
  FrontMatter size;
  size.base_font_size = 12.5f;
  EXPECT_EQ(replace_front_matter("Body\r\n", size), "---\r\nbase_font_size: 12.5\r\n---\r\n\r\nBody\r\n");
  EXPECT_EQ(replace_front_matter("\xEF\xBB\xBF---\r\nx: 1\r\n---\r\nB\r\n", size),
            "\xEF\xBB\xBF---\r\nx: 1\r\nbase_font_size: 12.5\r\n---\r\nB\r\n");
  // Managed lines the reader could not read are kept, not lost.
  EXPECT_EQ(replace_front_matter("---\ncomment: 1|only two\nbase_font_size: 12\n---\nB\n", FrontMatter{}),
            "---\ncomment: 1|only two\n---\nB\n");
  // Round trip: what is written reads back to the same record.
  std::string written = replace_front_matter("B\n", fm);
  EXPECT_EQ(split_front_matter(written).front_matter, fm);
}


// Edits of blocks whose meaning depends on more than their own text: links
// around images, containers, inline HTML, breaks and blanks at the edges.
// Each edit is applied with the source that keeps every block's meaning, or
// refused with a message that says what could not be kept.
TEST(Splice, EditsNeverChangeMeaning) {
  using Blocks = std::vector<BlockData>;
  auto duplicate = [](std::size_t i) { return [i](Blocks& b) { b.insert(b.begin() + i, b[i]); }; };
  auto append = [](std::size_t i, std::string s) { return [i, s](Blocks& b) { b[i].text.edit() += s; }; };
  struct Case {
    const char* name;
    std::string source;
    std::function<void(Blocks&)> change;
    std::string expected;
  };
  const std::string kMoved =
      "error: block 1 contains Markdown semantics that visual editing cannot safely preserve; edit it in Source "
      "mode";
  const std::vector<Case> cases = {
      {"linked image duplicated", "[![build](https://ci.example/badge.svg)](https://ci.example/project)\n",
       duplicate(0), "[![build](https://ci.example/badge.svg)](https://ci.example/project)\n\n[![build](https://ci.example/badge.svg)](https://ci.example/project)\n"},
      {"linked image edited", "[![build](https://ci.example/badge.svg)](https://ci.example/project)\n\nText\n",
       append(0, " now"), "[![build](https://ci.example/badge.svg)](https://ci.example/project) now\n\nText\n"},
      {"heading in a quote", "> # Note\n> - one\n", append(0, "s"), "> # Notes\n> - one\n"},
      {"item of a quote", "> # Note\n> - one\n", append(1, " more"), "> # Note\n> - one more\n"},
      {"paragraph of a quote, two lines", "> First\n> line\n>\n> Second\n", [](Blocks& b) { b[0].text = "First\nline!"; }, "> First\n> line!\n>\n> Second\n"},
      {"code in an item", "1. Step one\n\n   ```sh\n   npm install\n   ```\n\n2. Step two\n\n   More.\n",
       append(3, ".."), "1. Step one\n\n   ```sh\n   npm install\n   ```\n\n2. Step two\n\n   More...\n"},
      {"code in an item edited", "1. Step one\n\n   ```sh\n   npm install\n   ```\n\n2. Step two\n\n   More.\n",
       [](Blocks& b) { b[1].text = "npm ci\n"; }, "1. Step one\n\n   ```sh\n   npm ci\n   ```\n\n2. Step two\n\n   More.\n"},
      {"nested item", "* item\n\n  second para\n  * nested\n", append(2, "!"), "* item\n\n  second para\n  * nested!\n"},
      {"item duplicated before its paragraph", "- First item\n\n  More about the first item.\n", duplicate(0), kMoved},
      {"notes of an item swapped", "- Item\n\n  First note.\n\n  Second note.\n\n  More.\n",
       [](Blocks& b) { std::swap(b[1], b[2]); }, "- Item\n\n  Second note.\n\n  First note.\n\n  More.\n"},
      {"item made a bullet", "1. Install\n2. Configure:\n  ```js\n  x()\n  ```\n",
       [](Blocks& b) { b[1].block_type = BlockType::bullet_list(0); }, kMoved},
      {"inline HTML paragraph", "<a name=\"install\"></a>\n\nText\n", append(1, "!"), "<a name=\"install\"></a>\n\nText!\n"},
      {"inline HTML paragraph duplicated", "<a name=\"install\"></a>\n\nText\n", duplicate(0),
       "<a name=\"install\"></a>\n\n<a name=\"install\"></a>\n\nText\n"},
      {"block-final break", "First line<br>\n", [](Blocks& b) { b[0].ranges.edit().push_back(StyleRange{{0, 5}, InlineStyle::of(InlineStyle::Kind::Bold)}); }, "**First** line<br>\n"},
      {"heading leading blank", "#### <a name=\"x\"></a> `run()`\n", append(0, "!"), "#### <a name=\"x\"></a> `run()`!\n"},
      {"item of an item", "- - Added: x\n", append(0, "!"), "- - Added: x!\n"},
      {"item of an item, outer", "- - Added: x\n\nText\n", append(1, "!"), "- - Added: x\n\nText!\n"},
      {"ordered item holding an empty item", "8. *\n\nText\n", append(1, "!"), "8. *\n\nText!\n"},
      {"bare web address stays bare", "Read more: https://jestjs.io/ today.\n", append(0, "!"),
       "Read more: https://jestjs.io/ today.!\n"},
      {"styled item with nested items", "* `options` {Object}\n  * `stdout` x\n", append(0, "!"),
       "* `options` {Object}!\n  * `stdout` x\n"},
      {"item of a loose list with a second paragraph", "* `--x`\n\n  Use it.\n", append(0, "!"),
       "* `--x`!\n\n  Use it.\n"},
      {"item numbered apart from its place", "1. a\n1. *b*\n", append(1, "!"), "1. a\n1. *b*!\n"},
      {"item with a reference link", "* see [x][]\n\n[x]: /u\n", append(0, "!"), "* see [x][]!\n\n[x]: /u\n"},
      {"table cell typed, columns without alignment", "| a | b |\n|---|:-:|\n| 1 | 2 |\n",
       [](Blocks& b) {
         auto rows = b[0].block_type.rows();
         rows[0][0] += "!";
         b[0].block_type.set_rows(rows);
       },
       "| a | b |\n|---|:-:|\n| 1! | 2 |\n"},
      {"indented code stays indented", "Text\n\n    a = 1\n\n    b = 2\n\nMore\n",
       [](Blocks& b) { b[1].text = "a = 1\n\nb = 3\n"; }, "Text\n\n    a = 1\n\n    b = 3\n\nMore\n"},
      {"indented code in an item", "- Item\n\n      x\n", [](Blocks& b) { b[1].text = "y\n"; }, "- Item\n\n      y\n"},
      {"break tag at a line end", "**A**<br>\nB\n", append(0, "!"), "**A**<br>\nB!\n"},
  };
  for (const Case& c : cases) {
    Blocks blocks = parse(c.source).blocks;
    c.change(blocks);
    EXPECT_EQ(new_source(apply_block_edits(c.source, blocks, kAlignedMode)), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace nuv_document::source_document

namespace nuv_document::source_document {
namespace {

// An item added after an item of a tight list (Enter at its end) joins it on
// the next line, behind the same indent and quote markers; text put into the
// empty item afterwards ends where it ends.
TEST(SourceEdit, AnItemAddedToATightListStaysTight) {
  struct Case {
    const char* source;
    std::size_t at;
    std::uint64_t indent;
    const char* added;
    const char* filled;
  } cases[] = {
      {"- first\n- second\n\nAfter\n", 2, 0, "- first\n- second\n- \n\nAfter\n",
       "- first\n- second\n- pasted\n\nAfter\n"},
      {"- a\n- b\n", 1, 0, "- a\n- \n- b\n", "- a\n- pasted\n- b\n"},
      {"- a\n- b\n", 2, 0, "- a\n- b\n- \n", "- a\n- b\n- pasted\n"},
      {"Para\n\n- a\n", 2, 0, "Para\n\n- a\n- \n", "Para\n\n- a\n- pasted\n"},
      {"Para\n\n* hat\n  * straw\n", 3, 1, "Para\n\n* hat\n  * straw\n  * \n",
       "Para\n\n* hat\n  * straw\n  * pasted\n"},
      {"- a\n  - b\n- c\n", 2, 1, "- a\n  - b\n  - \n- c\n", "- a\n  - b\n  - pasted\n- c\n"},
      {"> - a\n> - b\n\nEnd\n", 2, 0, "> - a\n> - b\n> - \n\nEnd\n", "> - a\n> - b\n> - pasted\n\nEnd\n"},
      {"- a\n- b", 2, 0, "- a\n- b\n- ", "- a\n- b\n- pasted"},
      {"> - a\n> - b", 2, 0, "> - a\n> - b\n> - ", "> - a\n> - b\n> - pasted"},
      {"- a\n  - b", 2, 1, "- a\n  - b\n  - ", "- a\n  - b\n  - pasted"},
      {"- a\r\n- b", 2, 0, "- a\r\n- b\r\n- ", "- a\r\n- b\r\n- pasted"},
      // After the last item nested in an item, an item of the list further
      // out goes on that list, behind its lead.
      {"- a\n  - b\n- c\n", 2, 0, "- a\n  - b\n- \n- c\n", "- a\n  - b\n- pasted\n- c\n"},
      {"- a\n  - b\n", 2, 0, "- a\n  - b\n- \n", "- a\n  - b\n- pasted\n"},
      {"- a\n  - b\n    - c\n- d\n", 3, 0, "- a\n  - b\n    - c\n- \n- d\n", "- a\n  - b\n    - c\n- pasted\n- d\n"},
      {"- a\n  - b\n    - c\n", 3, 1, "- a\n  - b\n    - c\n  - \n", "- a\n  - b\n    - c\n  - pasted\n"},
      {"> - a\n>   - b\n\nEnd\n", 2, 0, "> - a\n>   - b\n> - \n\nEnd\n", "> - a\n>   - b\n> - pasted\n\nEnd\n"},
      {"- a\r\n  - b\r\n- c\r\n", 2, 0, "- a\r\n  - b\r\n- \r\n- c\r\n", "- a\r\n  - b\r\n- pasted\r\n- c\r\n"},
  };
  for (const Case& c : cases) {
    const BlockData empty{BlockType::bullet_list(c.indent), "", {}, {}};
    const std::string added =
        new_source(edit(c.source, [&](std::vector<BlockData>& b) { b.insert(b.begin() + c.at, empty); }, kExtendedMode));
    EXPECT_EQ(added, c.added) << c.source;
    EXPECT_EQ(new_source(edit(added, [&](std::vector<BlockData>& b) { b[c.at].text = "pasted"; }, kExtendedMode)),
              c.filled)
        << c.source;
  }
}

// An item made a paragraph parts its list, and the paragraph made an item
// again joins the two: the bytes are the list's own again, tight where it
// was, and the items after it keep their list's marker and numbers.
TEST(SourceEdit, AParagraphMadeAnItemAfterAListJoinsIt) {
  struct Case {
    const char* source;
    std::size_t at;
    const char* parted;  // the item made a paragraph
  } cases[] = {
      {"- a\n- b\n- c\n- d\n", 2, "- a\n- b\n\nc\n- d\n"},
      {"- a\n- b\n- c\n", 2, "- a\n- b\n\nc\n"},
      {"- a\n- b\n- c", 2, "- a\n- b\n\nc"},
      {"Intro\n\n- a\n- b\n- c\n\nAfter\n", 3, "Intro\n\n- a\n- b\n\nc\n\nAfter\n"},
      {"1. a\n2. b\n3. c\n4. d\n5. e\n", 2, "1. a\n2. b\n\nc\n\n4. d\n5. e\n"},
      {"- [ ] a\n- [x] b\n- [ ] c\n- [x] d\n", 2, "- [ ] a\n- [x] b\n\nc\n- [x] d\n"},
      {"- a\r\n- b\r\n- c\r\n- d\r\n", 2, "- a\r\n- b\r\n\r\nc\r\n- d\r\n"},
      {"- a\n\n- b\n\n- c\n", 1, "- a\n\nb\n\n- c\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const BlockType was = parse(c.source, kExtendedMode).blocks[c.at].block_type;
    const std::string parted = new_source(
        edit(c.source, [&](std::vector<BlockData>& b) { b[c.at].block_type = BlockType::paragraph(); }, kExtendedMode));
    EXPECT_EQ(parted, c.parted);
    EXPECT_EQ(new_source(edit(parted, [&](std::vector<BlockData>& b) { b[c.at].block_type = was; }, kExtendedMode)),
              c.source);
  }
  // A list of another kind after it stays apart; a list of one item, which
  // tells nothing of how its items are parted, keeps the blank lines.
  const auto made_bullet = [](std::size_t at) {
    return [at](std::vector<BlockData>& b) { b[at].block_type = BlockType::bullet_list(0); };
  };
  EXPECT_EQ(new_source(edit("- a\n- x\n\nb\n\n1. c\n", made_bullet(2), kExtendedMode)), "- a\n- x\n- b\n\n1. c\n");
  EXPECT_EQ(new_source(edit("- a\n\nb\n- c\n- d\n", made_bullet(1), kExtendedMode)), "- a\n\n- b\n- c\n- d\n");
  // A list of one item after a tight list goes on as tight.
  EXPECT_EQ(new_source(edit("- a\n- b\n\nc\n\n- d\n", made_bullet(2), kExtendedMode)), "- a\n- b\n- c\n- d\n");
}



// A block made an item on the line right before the first item of a list
// goes on that list: it takes that list's marker, not that of a list of
// other markers before it (nor that of an item before it that the edit
// makes another block).
TEST(SourceEdit, ABlockMadeAnItemRightBeforeAListTakesItsMarker) {
  struct Case {
    const char* source;
    std::vector<std::pair<std::size_t, BlockType>> made;
    const char* written;
  } cases[] = {
      {"# T\n\n* [ ] task\n\n### a\n- b\n\nEnd.\n", {{2, BlockType::bullet_list(0)}},
       "# T\n\n* [ ] task\n\n- a\n- b\n\nEnd.\n"},
      {"- [ ] task\n\n### a\n* b\n", {{1, BlockType::bullet_list(0)}}, "- [ ] task\n\n* a\n* b\n"},
      {"* [ ] task\r\n\r\n### a\r\n- b\r\n", {{1, BlockType::bullet_list(0)}},
       "* [ ] task\r\n\r\n- a\r\n- b\r\n"},
      {"* [ ] task\n\n### a\n- b\n", {{0, BlockType::paragraph()}, {1, BlockType::bullet_list(0)}},
       "task\n\n- a\n- b\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(new_source(edit(c.source,
                              [&](std::vector<BlockData>& b) {
                                for (const auto& [at, type] : c.made) b[at].block_type = type;
                              },
                              kExtendedMode)),
              c.written);
  }
}

// A paragraph and items pasted between the items of a list, after item
// "two": pasted items go on the items beside them as the list did, tight
// where it was tight, loose where it was loose; the paragraph parts the
// list. (Before, items after the paragraph made the list after it loose,
// and an item before it was refused.)
TEST(SourceEdit, ItemsPastedWithAParagraphInsideAListGoOnItAsItWas) {
  struct Case {
    const char* source;
    bool items_first;  // the paste: "p1", "Pasted." or "Pasted.", "p1", "p2"
    const char* written;
  } cases[] = {
      {"# T\n\n- one\n- two\n- three\n\nEnd.\n", false,
       "# T\n\n- one\n- two\n\nPasted.\n\n- p1\n- p2\n- three\n\nEnd.\n"},
      {"1. one\n2. two\n3. three\n", false, "1. one\n2. two\n\nPasted.\n\n3. p1\n4. p2\n5. three\n"},
      {"- one\r\n- two\r\n- three\r\n", false,
       "- one\r\n- two\r\n\r\nPasted.\r\n\r\n- p1\r\n- p2\r\n- three\r\n"},
      {"- one\n\n- two\n\n- three\n", false, "- one\n\n- two\n\nPasted.\n\n- p1\n- p2\n\n- three\n"},
      {"# T\n\n- one\n- two\n- three\n\nEnd.\n", true, "# T\n\n- one\n- two\n- p1\n\nPasted.\n\n- three\n\nEnd.\n"},
      {"1. one\n2. two\n3. three\n", true, "1. one\n2. two\n3. p1\n\nPasted.\n\n4. three\n"},
      {"- one\r\n- two\r\n- three\r\n", true, "- one\r\n- two\r\n- p1\r\n\r\nPasted.\r\n\r\n- three\r\n"},
      {"- one\n\n- two\n\n- three\n", true, "- one\n\n- two\n\n- p1\n\nPasted.\n\n- three\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + (c.items_first ? " items first" : ""));
    EXPECT_EQ(new_source(edit(c.source,
                              [&](std::vector<BlockData>& b) {
                                std::size_t two = 0;
                                while (b[two].text != "two") ++two;
                                BlockData first = b[two], second = b[two];
                                first.text = "p1";
                                second.text = "p2";
                                const BlockData pasted{BlockType::paragraph(), "Pasted.", {}, {}};
                                const auto at = b.begin() + static_cast<std::ptrdiff_t>(two) + 1;
                                if (c.items_first) b.insert(at, {first, pasted});
                                else b.insert(at, {pasted, first, second});
                                std::uint64_t n = 1;
                                for (BlockData& x : b)
                                  if (x.block_type.number) x.block_type.number = n++;
                              },
                              kExtendedMode)),
              c.written);
  }
}

// A quote of one paragraph made a paragraph (the toolbar's Paragraph) leaves
// its quote: the markers go, lazy lines and all, and nothing else changes.
TEST(SourceEdit, AQuoteMadeAParagraphLeavesItsQuote) {
  struct Case {
    const char* source;
    std::size_t at;
    const char* written;
  } cases[] = {
      {"> a\n", 0, "a\n"},
      {"# H\n\nIntro.\n\n> quote a\n\nEnd.\n", 2, "# H\n\nIntro.\n\nquote a\n\nEnd.\n"},
      {"> a\n> lazy\nmore\n\nEnd\n", 0, "a\nlazy\nmore\n\nEnd\n"},
      {"Intro.\r\n\r\n> a\r\n\r\nEnd\r\n", 1, "Intro.\r\n\r\na\r\n\r\nEnd\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(new_source(edit(c.source, [&](std::vector<BlockData>& b) { b[c.at].block_type = BlockType::paragraph(); },
                              kExtendedMode)),
              c.written);
  }
}

// A block taken away from between two lists of one kind (a paragraph typed
// after Return Return, restored by its review change or deleted) joins them
// as the blocks show one run of items: tight where both were.
TEST(SourceEdit, ABlockTakenFromBetweenTwoListsJoinsThem) {
  struct Case {
    const char* source;
    std::size_t at;
    const char* joined;
  } cases[] = {
      {"- a\n- b\n\nc\n\n- d\n- e\n", 2, "- a\n- b\n- d\n- e\n"},
      {"- a\n- b\n\nc\n- d\n", 2, "- a\n- b\n- d\n"},
      {"- a\n- b\n\n# c\n\n- d\n- e\n", 2, "- a\n- b\n- d\n- e\n"},
      {"Intro\n\n- a\n- b\n\nc\n\n- d\n\nAfter\n", 3, "Intro\n\n- a\n- b\n- d\n\nAfter\n"},
      {"- a\r\n- b\r\n\r\nc\r\n\r\n- d\r\n- e\r\n", 2, "- a\r\n- b\r\n- d\r\n- e\r\n"},
      {"- [ ] a\n- [x] b\n\nc\n\n- [ ] d\n", 2, "- [ ] a\n- [x] b\n- [ ] d\n"},
      {"- a\n\n- b\n\nc\n\n- d\n", 2, "- a\n\n- b\n\n- d\n"},
      {"1. a\n2. b\n\nc\n\n3. d\n4. e\n", 2, "1. a\n2. b\n3. d\n4. e\n"},
      // Lists of other markers stay two lists, one gap between them.
      {"- a\n- b\n\nc\n\n* d\n* e\n", 2, "- a\n- b\n\n* d\n* e\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(new_source(edit(c.source, [&](std::vector<BlockData>& b) { b.erase(b.begin() + c.at); }, kExtendedMode)),
              c.joined);
  }
}

}  // namespace
}  // namespace nuv_document::source_document

namespace nuv_document::source_document {
namespace {

// Indented code that stands in a list item or a quote, typed in, turned
// into a paragraph or with a block put before it, is written behind the
// item's indent and the quote's markers and reads back as the blocks shown.
TEST(Splice, IndentedCodeInsideContainers) {
  using Blocks = std::vector<BlockData>;
  auto code_text = [](std::size_t i, std::string s) { return [i, s](Blocks& b) { b[i].text = s; }; };
  auto to_paragraph = [](std::size_t i, std::string s) {
    return [i, s](Blocks& b) {
      b[i].block_type = BlockType::paragraph();
      b[i].text = s;
    };
  };
  auto to_quote = [](std::size_t i, std::string s) {
    return [i, s](Blocks& b) {
      b[i].block_type = BlockType::blockquote();
      b[i].text = s;
    };
  };
  auto insert = [](std::size_t at, BlockData n) {
    return [at, n](Blocks& b) { b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), n); };
  };
  auto paragraph = [](std::string text) { return BlockData{BlockType::paragraph(), std::move(text), {}, BlockAlignment::Left}; };
  const std::string kRefused =
      "error: block 1 contains Markdown semantics that visual editing cannot safely preserve; edit it in Source mode";
  struct Case {
    const char* name;
    std::string source;
    std::function<void(Blocks&)> change;
    std::string expected;
  };
  const Case cases[] = {
      {"typed in code of an item before another", "- a\n\n      code\n- b\n", code_text(1, "cod\n"),
       "- a\n\n      cod\n- b\n"},
      {"code of an item made a paragraph", "- a\n\n      code\n- b\n", to_paragraph(1, "code"), "- a\n\n  code\n- b\n"},
      {"typed in code of the last item", "- a\n\n      code\n", code_text(1, "cod\n"), "- a\n\n      cod\n"},
      {"code of the last item made a paragraph", "- a\n\n      code\n", to_paragraph(1, "code"), "- a\n\n  code\n"},
      {"typed in code of a numbered item", "1. a\n\n       code\n2. b\n", code_text(1, "code!\n"),
       "1. a\n\n       code!\n2. b\n"},
      {"typed in code of a nested item", "- a\n  - b\n\n        code\n- c\n", code_text(2, "cod\n"),
       "- a\n  - b\n\n        cod\n- c\n"},
      {"code of a nested item made a paragraph", "- a\n  - b\n\n        code\n- c\n", to_paragraph(2, "code"),
       "- a\n  - b\n\n    code\n- c\n"},
      {"typed in code of a quote", "> a\n>\n>     code\n\nb\n", code_text(1, "cod\n"), "> a\n>\n>     cod\n\nb\n"},
      // The paragraphs of a quote, in an item of it or not, are quote blocks:
      // a paragraph cannot stand there.
      {"code of a quote made a paragraph", "> a\n>\n>     code\n\nb\n", to_paragraph(1, "code"), kRefused},
      {"code of an item in a quote made a paragraph", "> - a\n>\n>       code\n> - b\n", to_paragraph(1, "code"),
       kRefused},
      {"typed in code of an item in a quote", "> - a\n>\n>       code\n> - b\n", code_text(1, "cod\n"),
       "> - a\n>\n>       cod\n> - b\n"},
      {"two lines of code in an item", "- a\n\n      one\n      two\n- b\n", code_text(1, "one\ntwo!\n"),
       "- a\n\n      one\n      two!\n- b\n"},
      {"a line break typed in code of an item", "- a\n\n      code\n- b\n", code_text(1, "co\nde\n"),
       "- a\n\n      co\n      de\n- b\n"},
      {"code of an item with a blank line", "- a\n\n      one\n\n      two\n- b\n", code_text(1, "one\n\ntwo!\n"),
       "- a\n\n      one\n\n      two!\n- b\n"},
      {"code of an item with an indent of its own", "- a\n\n        code\n- b\n", code_text(1, "  cod\n"),
       "- a\n\n        cod\n- b\n"},
      {"two lines of code in an item made a paragraph", "- a\n\n      one\n      two\n- b\n",
       to_paragraph(1, "one\ntwo"), "- a\n\n  one\n  two\n- b\n"},
      {"code of an item deleted", "- a\n\n      code\n- b\n", [](Blocks& b) { b.erase(b.begin() + 1); },
       "- a\n\n- b\n"},
      {"code of the last item deleted", "- a\n\n      code\n", [](Blocks& b) { b.erase(b.begin() + 1); }, "- a\n"},
      {"crlf code of an item", "- a\r\n\r\n      code\r\n- b\r\n", code_text(1, "cod\n"),
       "- a\r\n\r\n      cod\r\n- b\r\n"},
      {"crlf code of an item made a paragraph", "- a\r\n\r\n      code\r\n- b\r\n", to_paragraph(1, "code"),
       "- a\r\n\r\n  code\r\n- b\r\n"},
      // Code of a quote made a quote paragraph is a paragraph of that quote.
      {"code of a quote made a quote paragraph", "> a\n>\n>     code\n\nb\n", to_quote(1, "code"),
       "> a\n>\n> code\n\nb\n"},
      {"code of a quote between its paragraphs made a quote paragraph", "> a\n>\n>     code\n>\n> b\n",
       to_quote(1, "code"), "> a\n>\n> code\n>\n> b\n"},
      {"code of an item in a quote made a quote paragraph", "> - a\n>\n>       code\n> - b\n", to_quote(1, "code"),
       "> - a\n>\n>   code\n> - b\n"},
      {"crlf two lines of code of a quote made a quote paragraph", "> a\r\n>\r\n>     one\r\n>     two\r\n",
       to_quote(1, "one\ntwo"), "> a\r\n>\r\n> one\r\n> two\r\n"},
      // A paragraph put before the code of an item stays in the item.
      {"paragraph before the code of an item", "- a\n\n      code\n- b\n", insert(1, paragraph("x")),
       "- a\n\n  x\n\n      code\n- b\n"},
      {"paragraph between a paragraph and the code of an item", "- a\n\n  p\n\n      code\n- b\n",
       insert(2, paragraph("x")), "- a\n\n  p\n\n  x\n\n      code\n- b\n"},
      {"paragraph before the code of a nested item", "- a\n  - b\n\n        code\n- c\n", insert(2, paragraph("x")),
       "- a\n  - b\n\n    x\n\n        code\n- c\n"},
      {"paragraph before the code of a numbered item", "1. a\n\n       code\n2. b\n", insert(1, paragraph("x")),
       "1. a\n\n   x\n\n       code\n2. b\n"},
      {"crlf paragraph before the code of an item", "- a\r\n\r\n      code\r\n- b\r\n", insert(1, paragraph("x")),
       "- a\r\n\r\n  x\r\n\r\n      code\r\n- b\r\n"},
      {"quote paragraph before the code of an item in a quote", "> - a\n>\n>       code\n> - b\n",
       insert(1, BlockData{BlockType::blockquote(), "x", {}, BlockAlignment::Left}),
       "> - a\n>\n>   x\n>\n>       code\n> - b\n"},
      // A tab that holds the item's indent and the code's keeps its bytes:
      // the keys typed change only what they typed over.
      {"tab typed at the start of a tab-led line", "- a\n\n\t  one\n\t  two\n- b\n", code_text(1, "one\n    two\n"),
       "- a\n\n\t  one\n\t      two\n- b\n"},
      {"tab typed at the start of tab-led code", "- a\n\n\t  code\n- b\n", code_text(1, "    code\n"),
       "- a\n\n\t      code\n- b\n"},
      {"tab typed among tab-led lines", "- a\n\n\t  one\n\t  two\n\t  three\n- b\n",
       code_text(1, "one\ntw    o\nthree\n"), "- a\n\n\t  one\n\t  tw    o\n\t  three\n- b\n"},
      {"line break typed in tab-led code", "- a\n\n\t  code\n- b\n", code_text(1, "co\nde\n"),
       "- a\n\n\t  co\n      de\n- b\n"},
      {"tab-led code of a numbered item", "1. a\n\n\t   one\n\t   two\n2. b\n", code_text(1, "one\n    two\n"),
       "1. a\n\n\t   one\n\t       two\n2. b\n"},
      {"crlf tab-led code", "- a\r\n\r\n\t  one\r\n\t  two\r\n- b\r\n", code_text(1, "one\n    two\n"),
       "- a\r\n\r\n\t  one\r\n\t      two\r\n- b\r\n"},
      {"tab-led code with a blank line", "- a\n\n\t  one\n\n\t  two\n- b\n", code_text(1, "one\n\n    two\n"),
       "- a\n\n\t  one\n\n\t      two\n- b\n"},
      // A tab that holds the code's indent and its first columns: the code
      // begins with the spaces the reader made of them.
      {"tab typed in code whose tab holds its first columns", "- a\n\n\t\tcode\n- b\n",
       code_text(1, "      code\n"), "- a\n\n\t\t    code\n- b\n"},
      {"tab-led code of an item made a paragraph", "- a\n\n\t  one\n\t  two\n- b\n", to_paragraph(1, "one\ntwo"),
       "- a\n\n  one\n  two\n- b\n"},
      {"crlf tab-led code of a numbered item made a paragraph", "1. a\r\n\r\n\t   code\r\n2. b\r\n",
       to_paragraph(1, "code"), "1. a\r\n\r\n   code\r\n2. b\r\n"},
      {"paragraph before tab-led code of an item", "- a\n\n\t  code\n- b\n", insert(1, paragraph("x")),
       "- a\n\n  x\n\n\t  code\n- b\n"},
      {"two-line paragraph before tab-led code of an item", "- a\n\n\t  code\n- b\n", insert(1, paragraph("x\ny")),
       "- a\n\n  x\n  y\n\n\t  code\n- b\n"},
      {"two-line quote paragraph before the code of an item in a quote", "> - a\n>\n>       code\n> - b\n",
       insert(1, BlockData{BlockType::blockquote(), "x\ny", {}, BlockAlignment::Left}),
       "> - a\n>\n>   x\n>   y\n>\n>       code\n> - b\n"},
  };
  for (const Case& c : cases) {
    Blocks blocks = parse(c.source).blocks;
    c.change(blocks);
    const std::string written = new_source(apply_block_edits(c.source, blocks, kAlignedMode));
    EXPECT_EQ(written, c.expected) << c.name;
    if (!written.starts_with("error: ")) {
      EXPECT_EQ(parse(written).blocks, blocks) << c.name << ": read back";
    }
  }
}

}  // namespace
}  // namespace nuv_document::source_document

namespace nuv_document::source_document {
namespace {

// A block stands in a quote when the containers written in front of it on
// its line hold a quote marker, however deep and whatever else they hold.
TEST(StandsInQuote, TheContainersInFrontOfTheBlock) {
  struct Case {
    const char* name;
    std::string source;
    std::size_t block;
    bool quoted;
  };
  const Case cases[] = {
      {"top-level paragraph", "a\n", 0, false},
      {"quote paragraph", "> a\n", 0, true},
      {"indented code of a quote", "> a\n>\n>     code\n", 1, true},
      {"indented code of an item", "- a\n\n      code\n", 1, false},
      {"indented code of an item in a quote", "> - a\n>\n>       code\n", 1, true},
      {"nested item of a quote", "> - a\n>   - b\n", 1, true},
      {"item of a quote in an item", "- x\n  > - a\n", 1, true},
      {"paragraph of an item", "- a\n\n  p\n", 1, false},
      {"tab-led code of an item", "- a\n\n\t  code\n", 1, false},
  };
  for (const Case& c : cases) {
    const ParsedDocument doc = parse(c.source);
    ASSERT_LT(c.block, doc.block_sources.size()) << c.name;
    EXPECT_EQ(stands_in_quote(c.source, doc.block_sources[c.block].start), c.quoted) << c.name;
  }
}

// Blocks edited together with a quote paragraph after them (Replace All,
// Restore all): the quote's markers are written once, and the lines between
// the blocks keep their bytes.
TEST(SourceEdit, QuoteParagraphsEditedWithTheBlocksBeforeThemKeepTheirMarkers) {
  struct Case {
    const char* source;
    const char* edited;  // every block's text with an "x" after it
  } cases[] = {
      {"- one\n- two\n\n> quoted\n\nEnd\n", "- onex\n- twox\n\n> quotedx\n\nEndx\n"},
      {"Para\n\n> quoted\n", "Parax\n\n> quotedx\n"},
      {"> a\n>\n> b\n", "> ax\n>\n> bx\n"},
      {"> a\n\n> b\n", "> ax\n\n> bx\n"},
      {"Para\n\n> q\n>\n> r\n", "Parax\n\n> qx\n>\n> rx\n"},
      {"Para\r\n\r\n>  q\r\n", "Parax\r\n\r\n>  qx\r\n"},
      {"> q\n\nPara\n", "> qx\n\nParax\n"},
  };
  for (const Case& c : cases) {
    const SourceEditOutcome r = edit(
        c.source, [](std::vector<BlockData>& b) { for (BlockData& x : b) x.text = std::string(x.text.view()) + "x"; },
        kExtendedMode);
    EXPECT_EQ(new_source(r), c.edited) << c.source;
  }
}

}  // namespace
}  // namespace nuv_document::source_document
