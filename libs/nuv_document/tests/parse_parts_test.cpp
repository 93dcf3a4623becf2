// Parsing a body in parts side by side gives exactly the document that
// parsing it in one piece gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "nuv_document/code_regions.h"
#include "nuv_document/lib.h"
#include "nuv_document/parse_internal.h"
#include "nuv_document/work_count.h"
#include "test_print.h"

namespace nuv_document {
namespace {

// Sets how bodies are cut into parts while it lives.
class PartsSetting {
 public:
  // The whole settings value is copied into saved_ before the body overwrites it, because member
  // initializers run first. The four values given here leave out stretch_bytes, so a test that
  // needs a certain stretch sets it after building this object.
  PartsSetting(std::size_t min_bytes, std::size_t part_bytes, std::size_t max_parts, std::size_t threads)
      : saved_(parts::settings()) {
    parts::settings() = {min_bytes, part_bytes, max_parts, threads};
  }
  // Restoring the full copy also undoes changes made directly to parts::settings() while the
  // object lived, such as stretch_bytes. It runs on an early return from a failed ASSERT as well,
  // so one test's cutting never leaks into the next.
  ~PartsSetting() { parts::settings() = saved_; }

 private:
  parts::Settings saved_;
};

// No text reaches a minimum of SIZE_MAX bytes, so the parse stays in one piece whatever settings
// were in force before. This is the reference result that the cut parse is held against.
ParsedDocument parse_whole(std::string_view text, ParseMode mode) {
  PartsSetting whole(SIZE_MAX, 1, 1, 1);
  return parse_markdown_with_mode(text, mode);
}

// A minimum of 0 bytes makes even the shortest text a candidate for cutting. The result is built
// before the local setting is destroyed, so the whole parse runs under it.
ParsedDocument parse_cut(std::string_view text, ParseMode mode, std::size_t part_bytes, std::size_t max_parts,
                         std::size_t threads) {
  PartsSetting cut(0, part_bytes, max_parts, threads);
  return parse_markdown_with_mode(text, mode);
}

// Compares the parts' document with the whole one, naming the first field
// that differs, and the steps counted for each.
void expect_same(std::string_view text, std::size_t part_bytes, std::size_t max_parts, std::size_t threads = 4) {
  for (ParseMode mode : {kPlainMode, kExtendedMode, kAlignedMode}) {
    SCOPED_TRACE("mode " + std::to_string(mode) + ", parts of " + std::to_string(part_bytes) + " bytes");
    // The step counter is only ever read as a difference. The reading called between closes the
    // first parse and opens the second, so nothing that counts steps may be put between these
    // calls. Cutting must neither add steps nor lose those done on other threads.
    const std::uint64_t before = detail::work_steps;
    const ParsedDocument whole = parse_whole(text, mode);
    const std::uint64_t between = detail::work_steps;
    const ParsedDocument cut = parse_cut(text, mode, part_bytes, max_parts, threads);
    EXPECT_EQ(detail::work_steps - between, between - before);
    EXPECT_EQ(cut.front_matter, whole.front_matter);
    // This has to be an ASSERT, since the loop below indexes cut.blocks by the length of
    // whole.blocks. A failure leaves only this function; the calling test goes on with its next
    // text.
    ASSERT_EQ(cut.blocks.size(), whole.blocks.size());
    for (std::size_t i = 0; i < whole.blocks.size(); ++i) ASSERT_EQ(cut.blocks[i], whole.blocks[i]) << "block " << i;
    EXPECT_TRUE(cut.block_sources == whole.block_sources);
    EXPECT_TRUE(cut.source_only_regions == whole.source_only_regions);
    EXPECT_TRUE(cut.structure == whole.structure);
    EXPECT_TRUE(cut.link_definitions == whole.link_definitions);
    EXPECT_EQ(cut.footnote_labels, whole.footnote_labels);
    // The comparison of whole documents comes last and catches a difference in a field that has no
    // line of its own above.
    EXPECT_TRUE(cut == whole);
  }
}

// A document that mixes every kind of block, in a random order; `crlf`
// ends its lines with CR LF.
std::string generated_document(unsigned seed, std::size_t bytes, bool crlf) {
  // Uses and definitions are separate pieces, so a [ref], [later] or [^n1] may land far from its
  // definition, in another part. The parts must still resolve them as one text would, also where a
  // definition occurs many times or comes after its use.
  static const std::vector<std::string> kPieces = {
      "# Heading with *emphasis* and [a link][later]\n",
      "Setext heading\n===\n",
      "Second level\n---\n",
      "A paragraph with **strong**, `code`, $x^2$, ~~gone~~ and a note[^n1].\nA lazy second line.\n",
      "Text with https://example.com/bare and <https://example.com/angle> and a [ref] use.\n",
      "- one\n- two\n  - nested *deep*\n  - [ ] a task\n- [x] done\n",
      "1. first\n2. second\n\n   loose paragraph\n3) other marker\n",
      "7. starts at seven\n8. eight\n",
      "> quoted\nlazy continuation\n> > nested quote\n> > - list in quote\n",
      "> [!NOTE]\n> tagged quote\n",
      "| a | b | c |\n|:--|:-:|--:|\n| 1 | *2* | [x](/y) |\n| 4 | `|` \\| |\n",
      "```cpp\nint main() {}\n\n```\n",
      "```mermaid\ngraph TD; A-->B\n```\n",
      "~~~\nunclosed tilde fence closed later\n~~~\n",
      "    indented code\n    more\n",
      "<div>\n<p>html block</p>\n</div>\n",
      "<!-- nuv:align=center -->\nCentered paragraph\n",
      "<!-- a comment -->\n",
      "[later]: https://example.com/later \"Title\"\n",
      "[ref]: /ref\n[unused]: /unused\n",
      "[^n1]: The footnote text.\n\n    Its second paragraph.\n",
      "[^n2]: Another note with a [ref].\n",
      "***\n",
      "![image](/img.png \"nuv-width=50%\")\n",
      "Hard break  \nand soft\\\nbreak <br> here.\n",
      "- item\n\n- loose item\n\n      code in item\n",
      "Term *unclosed emphasis and [unclosed bracket\n",
      "$$\ndisplay math\n$$\n",
  };
  // The standard fixes the output of mt19937 for a seed, and taking it modulo the size avoids
  // library-dependent distributions. A seed named in a failure therefore gives the same document
  // again on any platform.
  std::mt19937 rng(seed);
  std::string out = "---\ntitle: Generated\ntags: [a, b]\n---\n";
  while (out.size() < bytes) {
    out += kPieces[rng() % kPieces.size()];
    // Mostly a blank line between blocks; sometimes none, so that blocks
    // interrupt or continue one another.
    if (rng() % 4 != 0) out += '\n';
  }
  if (!crlf) return out;
  // The pieces hold no carriage return of their own, so each line feed gains exactly one and no
  // line ends in CR CR LF.
  std::string converted;
  for (char c : out) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  return converted;
}

TEST(ParseInParts, GeneratedDocumentsEqualTheParseInOnePiece) {
  for (unsigned seed : {1u, 2u, 3u}) {
    for (bool crlf : {false, true}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + (crlf ? " CRLF" : " LF"));
      const std::string text = generated_document(seed, 60000, crlf);
      // By size alone, 60000 bytes in parts of 4096 make about 15, below the limit of 24. Parts of
      // 20000 run into the limit of 3, as the text is slightly longer than asked. The last call
      // cuts too, but has a single thread do the work.
      expect_same(text, 4096, 24, 3);
      expect_same(text, 20000, 3, 3);
      expect_same(text, 8000, 8, 1);
    }
  }
}

TEST(ParseInParts, SmallAndEdgeTextsEqualTheParseInOnePiece) {
  // These texts leave little or nothing to cut: no bytes, only blank lines, only front matter,
  // only a definition. In the last one the hex escape ends at '#', which is no hex digit, so the
  // heading mark directly follows the three bytes.
  for (std::string text : {"", "\n\n\n", "one paragraph", "---\na: 1\n---\n", "---\na: 1\n---\nbody\n",
                           "[x]: /only-a-definition\n", "- a\n- b\n", "a\n\nb\n\nc\n\nd\n\ne\n",
                           "\xEF\xBB\xBF# after a byte order mark\n\npara\n"}) {
    SCOPED_TRACE(text);
    expect_same(text, 1, 8);
  }
}

// The code blocks and raw blocks found reading a text in parts are those
// found reading it in one piece.
void expect_same_code_regions(std::string_view text, std::size_t part_bytes, std::size_t max_parts,
                              std::size_t threads) {
  for (bool full_syntax : {false, true}) {
    SCOPED_TRACE(std::string(full_syntax ? "full syntax" : "plain") + ", parts of " + std::to_string(part_bytes));
    // Each scan gets its own braces so that its setting is undone before the next one is made,
    // while both results live on for the comparison.
    code_regions::CodeRegionScan whole, cut;
    {
      PartsSetting one_piece(SIZE_MAX, 1, 1, 1);
      whole = code_regions::scan_code_regions(text, full_syntax);
    }
    {
      PartsSetting parts_of(0, part_bytes, max_parts, threads);
      cut = code_regions::scan_code_regions(text, full_syntax);
    }
    EXPECT_TRUE(cut.regions == whole.regions);
    EXPECT_TRUE(cut.raw_blocks == whole.raw_blocks);
  }
}

TEST(ParseInParts, CodeBlocksFoundInPartsAreThoseFoundInOnePiece) {
  for (unsigned seed : {1u, 2u}) {
    for (bool crlf : {false, true}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + (crlf ? " CRLF" : " LF"));
      const std::string text = generated_document(seed, 60000, crlf);
      const auto whole = code_regions::scan_code_regions(text, true);
      // Without this check two empty lists would compare equal and the test would prove nothing.
      EXPECT_FALSE(whole.regions.empty());
      expect_same_code_regions(text, 4096, 24, 3);
      expect_same_code_regions(text, 8000, 8, 1);
    }
  }
  // In the second text the fence is never closed, so the code runs to the end. A part that began
  // after the blank line without knowing this would take the last line for a heading.
  for (std::string text : {"", "```\nunclosed\n\n# not a heading\n", "---\na: 1\n---\n    code\n",
                           "<div>\n\n```\nx\n```\n", "- a\n\n      code in a list\n\nb\n"}) {
    SCOPED_TRACE(text);
    expect_same_code_regions(text, 1, 8, 4);
  }
}

// A long text looked through for its code blocks a stretch at a time finds
// those found reading it in one piece: stretches of every size, cut inside
// code blocks, lists, quotes, HTML blocks, tables and link definitions, and a
// block longer than a stretch.
TEST(ParseInParts, CodeBlocksFoundAStretchAtATimeAreThoseFoundInOnePiece) {
  const std::string generated = generated_document(3, 60000, false);
  const std::string generated_crlf = generated_document(4, 30000, true);
  const std::string long_block = "para\n\n```\n" + std::string(5000, 'x') + "\n\n# in code\n```\n\n    indented\n";
  // The indented line after [d] continues the paragraph that the definition opened, and indented
  // code cannot interrupt a paragraph. Read from a cut just before it, the same line would look
  // like code. The final ~~~ fence stays open to the end of the text.
  const std::string interrupted = "para\n# heading\n- item\n\n      code in the item\n> quote\n> ```\n> q\n"
                                  "> ```\n\n<div>\n\nstill html\n</div>\n\n| a |\n|---|\n| 1 |\n\n[d]: /after-a-table\n"
                                  "    not code\n\n~~~ x\nend\n";
  for (const std::string* text : {&generated, &generated_crlf, &long_block, &interrupted}) {
    for (bool full_syntax : {false, true}) {
      code_regions::CodeRegionScan whole;
      {
        PartsSetting one_piece(SIZE_MAX, 1, 1, 1);
        whole = code_regions::scan_code_regions(*text, full_syntax);
      }
      for (std::size_t stretch : {std::size_t{1}, std::size_t{7}, std::size_t{100}, std::size_t{4096}}) {
        SCOPED_TRACE("stretches of " + std::to_string(stretch) + (full_syntax ? ", full syntax" : ", plain"));
        PartsSetting parts_of(0, 8000, 8, 3);
        // This must follow the construction of parts_of, which assigns the settings as a whole.
        // The destructor puts the earlier stretch size back after each round.
        parts::settings().stretch_bytes = stretch;
        const auto cut = code_regions::scan_code_regions(*text, full_syntax);
        EXPECT_TRUE(cut.regions == whole.regions);
        EXPECT_TRUE(cut.raw_blocks == whole.raw_blocks);
      }
    }
  }
}

TEST(ParseInParts, MarkdownFilesOfTheRepositoryEqualTheParseInOnePiece) {
  namespace fs = std::filesystem;
  const fs::path root(NUV_SOURCE_DIR);
  std::size_t files = 0;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() && (name.starts_with(".") || name == "build" || name == "third_party" ||
                               name == "node_modules")) {
      // This only stops the iterator from entering the directory; the loop's own increment then
      // moves past it.
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file() || it->path().extension() != ".md") continue;
    // Binary mode keeps CR LF pairs as they are on platforms that would otherwise translate them.
    std::ifstream in(it->path(), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    SCOPED_TRACE(it->path().string());
    expect_same(content.str(), 1, 8);
    ++files;
  }
  // A wrong root or an overly broad skip rule would compare no file at all and still pass without
  // this line.
  EXPECT_GT(files, 0u);
}

}  // namespace
}  // namespace nuv_document
