// Parse, write back, parse again: the blocks must come back equal. Every
// CommonMark example and a few real documents go through the loop; the
// examples listed below change in a way the writer's one output form
// documents (see the reasons).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "nuv_document/block_json.h"
#include "nuv_document/lib.h"
#include "test_print.h"
#include "real_document_folder.h"

namespace nuv_document {
namespace {

struct Example {
  int number = 0;
  std::string markdown;
};

std::vector<Example> commonmark_examples() {
  std::ifstream in(std::string(NUV_NPM_DIR) + "/commonmark-spec/spec.txt", std::ios::binary);
  std::vector<Example> out;
  std::string line;
  const std::string fence(32, '`');
  bool in_markdown = false, in_example = false;
  Example current;
  while (std::getline(in, line)) {
    if (!in_example && line.rfind(fence + " example", 0) == 0) {
      in_example = in_markdown = true;
      current = Example{static_cast<int>(out.size()) + 1, {}};
      continue;
    }
    if (!in_example) continue;
    if (line == fence) {
      in_example = false;
      out.push_back(current);
      continue;
    }
    if (in_markdown && line == ".") {
      in_markdown = false;
      continue;
    }
    if (!in_markdown) continue;
    std::string replaced;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line.compare(i, 3, "\xE2\x86\x92") == 0) {
        replaced += '\t';
        i += 2;
      } else {
        replaced += line[i];
      }
    }
    current.markdown += replaced + "\n";
  }
  return out;
}

std::string describe(const std::vector<BlockData>& blocks) { return blocks_to_json_text(blocks); }

// The documented normalizations of the writer, applied to both sides before
// they are compared: indented code comes back fenced; styles over the same
// text come back in the writer's nesting order; the same emphasis twice over
// the same text is written once.
std::vector<BlockData> normalized(std::vector<BlockData> blocks) {
  for (BlockData& b : blocks) {
    if (b.block_type.kind == BlockType::Kind::CodeBlock) b.block_type = BlockType::fenced_code_block("");
    std::vector<StyleRange>& ranges = b.ranges.edit();
    std::stable_sort(ranges.begin(), ranges.end(), [](const StyleRange& x, const StyleRange& y) {
      if (x.range.start != y.range.start) return x.range.start < y.range.start;
      if (x.range.end != y.range.end) return x.range.end < y.range.end;
      return x.style.kind < y.style.kind;
    });
    auto same_emphasis = [](const StyleRange& x, const StyleRange& y) {
      auto k = x.style.kind;
      bool emphasis = k == InlineStyle::Kind::Bold || k == InlineStyle::Kind::Italic ||
                      k == InlineStyle::Kind::Strikethrough;
      return emphasis && x == y;
    };
    ranges.erase(std::unique(ranges.begin(), ranges.end(), same_emphasis), ranges.end());
  }
  return blocks;
}

// The shape of a structure tree: kinds, markers, tightness and the texts of
// raw HTML, without offsets. The lines of one HTML block count as one text,
// without the blank lines at its end (written as the one blank line after it).
std::string shape(std::span<const StructureNode> nodes) {
  std::string out;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const StructureNode& n = nodes[i];
    out += "(" + std::to_string(static_cast<int>(n.kind));
    if (n.kind == StructureNode::Kind::List) out += std::string(1, n.marker) + (n.tight ? "t" : "l");
    if (n.kind == StructureNode::Kind::RawHtml) {
      std::string html(n.text());
      for (; i + 1 < nodes.size() && nodes[i + 1].kind == StructureNode::Kind::RawHtml; ++i) html += nodes[i + 1].text();
      while (!html.empty() && std::string_view(" \t\r\n").find(html.back()) != std::string_view::npos) html.pop_back();
      out += "'" + html + "'";
    }
    out += shape(n.children()) + ")";
  }
  return out;
}

// Round trip of one text; empty when the blocks come back equal.
std::string round_trip_difference(std::string_view markdown, ParseMode mode) {
  ParsedDocument first = parse_markdown_with_mode(markdown, mode);
  std::string written = write_markdown(first.blocks, true, mode == kAlignedMode);
  ParsedDocument second = parse_markdown_with_mode(written, mode);
  if (normalized(first.blocks) == normalized(second.blocks)) return {};
  return "written:\n" + written + "\nfirst:  " + describe(first.blocks) + "\nsecond: " + describe(second.blocks);
}

// Examples whose blocks change, with the normalization that changes them.
const std::map<int, std::string_view>& documented_changes() {
  constexpr std::string_view kShortReference =
      "a shortcut or collapsed reference whose link text the writer escapes is written in the full form";
  static const std::map<int, std::string_view> changes = {
      {194, kShortReference},
      {564, kShortReference},
  };
  return changes;
}

TEST(RoundTrip, EveryCommonMarkExampleComesBackAsTheSameBlocks) {
  auto examples = commonmark_examples();
  ASSERT_GT(examples.size(), 600u);
  const auto& documented = documented_changes();
  std::set<int> unexpectedly_equal;
  for (const Example& ex : examples) {
    // With alignment comments the examples read and write the same way.
    EXPECT_TRUE(round_trip_difference(ex.markdown, kAlignedMode) == round_trip_difference(ex.markdown, kExtendedMode))
        << "example " << ex.number;
    std::string diff = round_trip_difference(ex.markdown, kExtendedMode);
    bool known = documented.count(ex.number) != 0;
    if (!diff.empty() && !known)
      ADD_FAILURE() << "example " << ex.number << ":\n" << ex.markdown << "\n" << diff;
    if (diff.empty() && known) unexpectedly_equal.insert(ex.number);
  }
  for (int n : unexpectedly_equal) ADD_FAILURE() << "example " << n << " is listed as changing but comes back equal";
}

using test_data::read_file;

// Real documents go through the document writer in both kinds: the blocks,
// alignments and front matter come back equal. Plain CommonMark reads and
// writes them too.
TEST(RoundTrip, RealDocumentsComeBackAsTheSameDocument) {
  for (const char* name : {"guide.md", "report.nuv.md", "notes.md"}) {
    SCOPED_TRACE(name);
    std::string text = read_file(std::string(NUV_TEST_DATA) + "/" + name);
    ASSERT_FALSE(text.empty());
    for (bool rich : {false, true}) {
      ParsedDocument first = parse_markdown(text, rich);
      ASSERT_GT(first.blocks.size(), 5u);
      std::string written = document_to_markdown(first.front_matter.value_or(FrontMatter{}), first.blocks, rich);
      ParsedDocument second = parse_markdown(written, rich);
      EXPECT_EQ(normalized(first.blocks), normalized(second.blocks)) << written;
      if (rich) {
        EXPECT_EQ(first.front_matter, second.front_matter) << written;
      }
      // A second round changes nothing at all.
      EXPECT_EQ(written, document_to_markdown(second.front_matter.value_or(FrontMatter{}), second.blocks, rich));
    }
    ParsedDocument first = parse_markdown_with_mode(text, kPlainMode);
    std::string written = write_structured_markdown(first.blocks, first.structure, true, false, kPlainMode);
    ParsedDocument second = parse_markdown_with_mode(written, kPlainMode);
    EXPECT_EQ(normalized(first.blocks), normalized(second.blocks)) << written;
    EXPECT_EQ(written, write_structured_markdown(second.blocks, second.structure, true, false, kPlainMode));
  }
}

// Documents that once changed on a write and read back, written whole with
// their tree (the document's own writer, which imports reach too) and block
// by block: in every parse mode the blocks come back equal.
TEST(RoundTrip, WrittenDocumentsReadBackAsTheSameBlocks) {
  const std::vector<std::string_view> kInputs = {
      // Inline HTML after a soft break that would open an HTML block at the
      // start of a line.
      "a\n    <div>x\n", "a\n    <pre>x\n", "a\n    </div>x\n", "a\n    <!-- c -->\n", "a\n    <?x?>\n",
      "a\n    <![CDATA[x]]>\n", "a\n    <!DOCTYPE html>\n", "a<br>\n    <div>x\n", "- a\n      <div>x\n",
      "> a\n>     <pre>x\n",
      // Empty quotes in list items.
      "- > \n- a\n", "* >\n\n  x\n", "1. - > \n1.\n",
      // Fence info strings with a backslash escape or a reference.
      "~~~\\&ouml;\nx\n~~~\n", "```a\\\\b &amp;\nx\n```\n", "~~~a`b\\&c\nx\n~~~\n",
      // An item whose first block is not text.
      "- a\n  - <img src=\"x.png\">\n", "- a\n  - <div>x\n", "1. a\n   1. <div>\n", "* a\n  *\n    ***\n",
      "-\n  -\n    -\n", "- a\n\n- \n  - b\n", "-\n\n  x\n",
      // Emphasis directly inside emphasis of its kind, touching a letter.
      "_a*b*_\n", "__a**b**__\n", "*a_b_*\n", "_*a*b_\n",
      // A table first in an item of a list of two.
      "1. | a |\n   |---|\n2. b\n", "- | a |\n  |---|\n- b\n",
      // Emphasis inside emphasis of its kind in table cells.
      "| _a*b*_ | x |\n|---|---|\n| __a**b**__ | *a_b_* |\n",
      // A letter right next to an emphasis marker that punctuation stands on
      // the other side of, in table cells.
      "| *foo.*&#98;ar | &#97;*(b)* |\n|---|---|\n| **a.**&#98; | x&#97;**(b)** |\n",
      "| ~~a.~~&#98; | &#233;***(b)*** | *a.*[&#108;](u) | `c`*&#40;b)*&#98; |\n|-|-|-|-|\n",
      // An HTML block after a tab partly taken by quote markers.
      ">>\t<!-- x\n", ">\t<div>\n", "- >\t<!-- x\n",
      // Blank lines inside an HTML block in a list item.
      "- <pre>\n\n- b\n", "- <?php\n  ", "1. <!--\n\n\n2. b\n",
      // Text that begins like a footnote definition, read where footnotes are not.
      "\\[^1]: x\n",
  };
  for (std::string_view input : kInputs) {
    for (ParseMode mode : {kPlainMode, kExtendedMode, kAlignedMode}) {
      ParsedDocument first = parse_markdown_with_mode(input, mode);
      const std::string whole = write_structured_markdown(first.blocks, first.structure, true, mode == kAlignedMode, mode);
      const ParsedDocument second = parse_markdown_with_mode(whole, mode);
      EXPECT_EQ(describe(normalized(second.blocks)), describe(normalized(first.blocks)))
          << "mode " << mode << ", written whole:\n" << input << "---\n" << whole;
      EXPECT_EQ(shape(second.structure), shape(first.structure))
          << "mode " << mode << ", written whole:\n" << input << "---\n" << whole;
      EXPECT_EQ(round_trip_difference(input, mode), "") << "mode " << mode << ", written block by block:\n" << input;
    }
  }
}

// Blocks that come from elsewhere (an imported file) written by the document
// writer in both kinds read back as the same blocks: text that begins like
// a footnote definition stays text.
TEST(RoundTrip, WrittenBlocksReadBackAsTheSameBlocks) {
  auto one = [](BlockType type, std::string text) {
    BlockData b;
    b.block_type = std::move(type);
    b.text = std::move(text);
    return std::vector<BlockData>{b};
  };
  const std::vector<std::vector<BlockData>> kInputs = {
      one(BlockType::paragraph(), "[^1]: x"),
      one(BlockType::paragraph(), "[^note]: a [^1]: b"),
      one(BlockType::paragraph(), "[^1]:"),
      one(BlockType::bullet_list(0), "[^1]: x"),
      one(BlockType::blockquote(), "[^1]: x"),
      one(BlockType::footnote_definition("n"), "[^1]: x"),
  };
  for (const std::vector<BlockData>& blocks : kInputs) {
    for (bool rich : {false, true}) {
      const std::string written = document_to_markdown(FrontMatter{}, blocks, rich);
      EXPECT_EQ(describe(parse_markdown(written, rich).blocks), describe(blocks)) << "rich " << rich << ":\n" << written;
    }
  }
}

}  // namespace
}  // namespace nuv_document
