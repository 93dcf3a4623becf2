/*
 * Checks how a reading place survives changes to its document, and how a file on disk is read
 * again. An anchor is made from a block index and byte offset, and records the headings above, the
 * block's kind, its normalized text and its occurrence among equal blocks. Resolving falls back
 * step by step from an exact match to the old position. Both work on parsed blocks and on a
 * described list, and must agree. File reads are limited in size, must agree twice in a row, and
 * are checked against the document's present state.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "nuv_document/lib.h"
#include "nuv_editor/reading_anchor.h"
#include "platform/base/fnv.h"
#include "platform/os/files.h"

namespace ra = reading_anchor;

namespace {

ra::AnchorBlock heading(uint8_t level, std::string_view text) {
  return ra::AnchorBlock{level, ra::heading_kind_label(level), text};
}
// Level 0 marks a block that is not a heading.
ra::AnchorBlock para(std::string_view text) { return ra::AnchorBlock{0, "Paragraph", text}; }

// Normalizing removes white space, including Unicode spaces, and lowercases the rest, so changes
// in spacing or case do not alter the text an anchor compares.
TEST(ReadingAnchor, NormalizedText) {
  struct Row {
    std::string text;
    std::string expected;
  } rows[] = {
      {"Hello  World", "helloworld"},
      {"hello world", "helloworld"},
      {"HelloWorld", "helloworld"},
      {"\tA\nB\xC2\xA0" "C\xE3\x80\x80" "D", "abcd"},  // tab, line feed, no-break space, ideographic space
      {"\xC3\x84pfel \xCE\xA3", "\xC3\xA4pfel\xCF\x83"},  // Ä -> ä, Σ alone -> σ
      {"\xC4\xB0", "i\xCC\x87"},                          // İ has a two-character lowercase mapping
      {"", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(ra::normalize_text(r.text), r.expected) << r.text;

  std::string exact(256, 'a');
  EXPECT_EQ(ra::normalize_text(exact), exact);
  std::string long_a(300, 'a');
  // Both texts exceed 256 characters and differ only in the last one. Their normalized forms share
  // the first 256 characters and the "#", and only the 16 hash digits tell them apart.
  std::string long_b = std::string(299, 'a') + "b";
  std::string na = ra::normalize_text(long_a);
  std::string nb = ra::normalize_text(long_b);
  EXPECT_EQ(na.size(), 256u + 1 + 16);
  EXPECT_EQ(na.substr(0, 257), std::string(256, 'a') + "#");
  EXPECT_EQ(na.substr(0, 257), nb.substr(0, 257));
  EXPECT_NE(na, nb);
  // The suffix is the FNV-1a hash of the whole normalized sequence.
  EXPECT_EQ(ra::normalize_text(std::string(257, 'A')),
            std::string(256, 'a') + "#" + platform::base::hex16(platform::base::fnv1a64(std::string(257, 'a'))));
}

// Quotes, backslashes and control characters are escaped, and so are invisible or unusual spaces,
// by code point. Printable letters such as é and the single quote stay as they are. The explicit
// length 8 in the fourth row is needed to keep the final zero byte, where a plain C string would
// end.
TEST(ReadingAnchor, LabelTextsInDebugNotation) {
  struct Row {
    std::string text;
    std::string label;
  } rows[] = {
      {"text", "\"text\""},
      {"markdown.svg", "\"markdown.svg\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {std::string("t\tr\rn\nz\0", 8), "\"t\\tr\\rn\\nz\\0\""},
      {"\x01\xE2\x80\x8B\xC2\xA0", "\"\\u{1}\\u{200b}\\u{a0}\""},
      {"caf\xC3\xA9 it's", "\"caf\xC3\xA9 it's\""},
  };
  for (const Row& r : rows) EXPECT_EQ(ra::label_text(r.text), r.label) << r.text;
  EXPECT_EQ(ra::heading_kind_label(2), "heading-2");
}

// Apart from headings, a label spells out the block's fields as well as its type. Since the label
// is the kind an anchor stores, list items with different indents or numbers, or code blocks with
// different info, count as different kinds.
TEST(ReadingAnchor, KindLabelsOfDocumentBlocks) {
  using nuv_document::BlockAlignment;
  using nuv_document::BlockType;
  struct Row {
    BlockType type;
    const char* label;
  } rows[] = {
      {BlockType::heading(2), "heading-2"},
      {BlockType::paragraph(), "Paragraph"},
      {BlockType::bullet_list(0), "BulletList { indent: 0 }"},
      {BlockType::ordered_list(1, 3), "OrderedList { indent: 1, number: 3 }"},
      {BlockType::task_list(2, std::nullopt, true), "TaskList { indent: 2, number: None, checked: true }"},
      {BlockType::task_list(0, 4, false), "TaskList { indent: 0, number: Some(4), checked: false }"},
      {BlockType::fenced_code_block("text"), "FencedCodeBlock { info: \"text\" }"},
      {BlockType::image("markdown.svg", 50), "Image { src: \"markdown.svg\", width_percent: Some(50) }"},
      {BlockType::table({"A", "B"}, {{"1", "2"}}, {BlockAlignment::Left, BlockAlignment::Center}),
       "Table { headers: [\"A\", \"B\"], rows: [[\"1\", \"2\"]], alignments: [Left, Center] }"},
      {BlockType::horizontal_rule(), "HorizontalRule"},
  };
  for (const Row& r : rows) EXPECT_EQ(ra::kind_label(r.type), r.label);

  std::vector<nuv_document::BlockData> doc(3);
  doc[0].block_type = BlockType::heading(1);
  doc[0].text = "Intro";
  doc[1].text = "same";
  doc[2].text = "same";
  auto a = ra::anchor_for_block(std::span<const nuv_document::BlockData>(doc), 2, 1);
  ASSERT_TRUE(a.has_value());
  // Occurrences count from zero: block 1 has the same kind and text in the same section, so block
  // 2 is number 1.
  EXPECT_EQ(a->occurrence, 1u);
  EXPECT_EQ(a->headings.size(), 1u);
  EXPECT_EQ(ra::resolve_anchor(*a, std::span<const nuv_document::BlockData>(doc)), (ra::AnchorPosition{2, 1}));
}

// A block's context is the path of headings above it, and a heading's own path includes itself.
// Occurrences tell equal headings under the same parent apart: the second "Notes" under "A" is
// number 1, while "Notes" under "B" is number 0 again.
TEST(ReadingAnchor, SectionContextsCountOccurrencesUnderEqualParents) {
  std::vector<ra::AnchorBlock> blocks = {heading(1, "A"), heading(2, "Notes"), para("x"), heading(2, "Notes"),
                                         heading(1, "B"), heading(2, "Notes"), heading(3, "Deep"), heading(2, "Next")};
  auto ctx = ra::block_contexts(blocks);
  ASSERT_EQ(ctx.size(), blocks.size());
  EXPECT_EQ(ctx[1].back().occurrence, 0u);
  EXPECT_EQ(ctx[2], ctx[1]);
  EXPECT_EQ(ctx[3].back().occurrence, 1u);
  EXPECT_EQ(ctx[5].back().occurrence, 0u);  // a different parent starts again
  EXPECT_EQ(ctx[6].size(), 3u);
  ASSERT_EQ(ctx[7].size(), 2u);  // the level-2 heading drops the deeper entry
  EXPECT_EQ(ctx[7][1].text, "next");
}

TEST(ReadingAnchor, AnchorsResolveThroughTheirRules) {
  std::vector<ra::AnchorBlock> doc = {heading(1, "Intro"), para("same"), para("same"), heading(1, "Other"),
                                      para("tail")};
  auto a = ra::anchor_for_block(doc, 2, 2);
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->occurrence, 1u);
  EXPECT_EQ(a->kind, "Paragraph");
  EXPECT_EQ(a->context, "same");
  EXPECT_EQ(ra::resolve_anchor(*a, doc), (ra::AnchorPosition{2, 2}));
  EXPECT_FALSE(ra::anchor_for_block(doc, 5, 0).has_value());

  // A paragraph inserted above in the same section: the exact rule still finds it.
  std::vector<ra::AnchorBlock> inserted = {heading(1, "Intro"), para("new"), para("same"), para("same"),
                                           heading(1, "Other"), para("tail")};
  // "same" is still the second of its kind under "Intro", so occurrence 1 leads to block 3
  // although everything moved down by one.
  EXPECT_EQ(ra::resolve_anchor(*a, inserted), (ra::AnchorPosition{3, 2}));

  // The anchored text edited: the nearest block of the same section.
  std::vector<ra::AnchorBlock> edited = {heading(1, "Intro"), para("same"), para("changed"), heading(1, "Other"),
                                         para("tail")};
  // Only one "same" is left, so occurrence 1 no longer exists. The place in the section then
  // decides: block 2 is at the old position and wins over block 1, even though block 1 still has
  // the anchored text.
  EXPECT_EQ(ra::resolve_anchor(*a, edited), (ra::AnchorPosition{2, 2}));

  // The heading renamed: the same content anywhere.
  auto t = ra::anchor_for_block(doc, 4, 1);
  std::vector<ra::AnchorBlock> renamed = {heading(1, "Intro"), para("tail"), heading(1, "Renamed"), para("x")};
  // No section called "Other" is left, so the search by content leaves the section and finds
  // "tail" under "Intro".
  EXPECT_EQ(ra::resolve_anchor(*t, renamed), (ra::AnchorPosition{1, 1}));

  // Nothing matches: the old ordinal, or the last block of a shorter document.
  std::vector<ra::AnchorBlock> unrelated = {para("p"), para("q")};
  // The old index 4 is past the end and becomes the last block, 1. Offset 1 is just the end of "q"
  // and stays.
  EXPECT_EQ(ra::resolve_anchor(*t, unrelated), (ra::AnchorPosition{1, 1}));
  EXPECT_FALSE(ra::resolve_anchor(*t, std::span<const ra::AnchorBlock>()).has_value());
}

// Offsets are bytes but must fall between characters. In "aéz" é takes bytes 1 and 2, so offset 2
// moves back to 1, and 99 becomes the length, 4. Resolving clamps again, because the text may have
// become shorter since.
TEST(ReadingAnchor, OffsetsAreClampedToCharacters) {
  std::vector<ra::AnchorBlock> doc = {para("a\xC3\xA9z")};
  EXPECT_EQ(ra::anchor_for_block(doc, 0, 2)->offset, 1u);
  EXPECT_EQ(ra::anchor_for_block(doc, 0, 99)->offset, 4u);
  auto a = ra::anchor_for_block(doc, 0, 4);
  std::vector<ra::AnchorBlock> shorter = {para("a\xC3\xA9")};
  EXPECT_EQ(ra::resolve_anchor(*a, shorter)->offset, 3u);
}

TEST(ReadingAnchor, AHeadingAnchorDoesNotMatchItsParagraphs) {
  std::vector<ra::AnchorBlock> doc = {heading(2, "Notes"), para("Notes")};
  auto a = ra::anchor_for_block(doc, 0, 0);
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->headings.size(), 1u);
  // Block 1 has the anchored text but is a paragraph, so it is no content match and the old index
  // 0 is used.
  std::vector<ra::AnchorBlock> without = {para("intro"), para("Notes")};
  // No heading any more: no exact or section match, and the kind differs.
  EXPECT_EQ(ra::resolve_anchor(*a, without)->block, 0u);
}

// An anchor of a document's blocks reads only the headings before the place
// and the blocks of its section; it must be the anchor of the whole list.
TEST(ReadingAnchor, DocumentAnchorsEqualThoseOfTheWholeBlockList) {
  const std::string documents[] = {
      "Lead\n\nsame\n\n# Intro\n\nsame\n\n- item\n- item\n\nsame\n\n## Notes\n\nsame\n\n"
      "# Intro\n\n## Notes\n\nsame\n\n```\nsame\n```\n\nsame\n\n### Deep\n\n## Notes\n\nSAME\n\n"
      "| a |\n|---|\n| same |\n\n####### not a heading\n\nsame\n",
      // Levels skipped and going back up, the same heading under other
      // parents, and headings that read the same only once normalized.
      "## Notes\n\nsame\n\n# A\n\n### Notes\n\nsame\n\n## Notes\n\nsame\n\n# B\n\n## Notes\n\nsame\n\n"
      "# A\n\n## Notes\n\n### Notes\n\nsame\n\n## NOTES\n\nsame\n\n##  Notes \n\nsame\n\n### Deep\n\n"
      "#### Deeper\n\n## Notes\n\n#### Deeper\n\nsame\n\n# A\n\nsame\n\n###### Six\n\n# A\n\n###### Six\n\nsame\n",
  };
  for (const std::string& markdown : documents) {
    const nuv_document::ParsedDocument parsed = nuv_document::parse_markdown(markdown, false);
    const std::vector<nuv_document::BlockData>& blocks = parsed.blocks;
    ASSERT_GT(blocks.size(), 15u);
    std::vector<ra::AnchorBlock> described;
    for (const nuv_document::BlockData& b : blocks) described.push_back(ra::anchor_block(b));
    for (size_t i = 0; i < blocks.size(); ++i) {
      SCOPED_TRACE(i);
      // The two calls pick different overloads, one reading the parsed blocks and one the
      // described list. Comparing whole anchors covers every recorded value, not just the text.
      EXPECT_EQ(ra::anchor_for_block(blocks, i, 2), ra::anchor_for_block(described, i, 2));
    }
    EXPECT_FALSE(ra::anchor_for_block(blocks, blocks.size(), 0).has_value());
  }
}

// Resolving over document blocks reads one section and the starts of texts;
// it finds what the rules over the whole described list find, in documents
// changed in every way the rules tell apart.
TEST(ReadingAnchor, DocumentResolutionEqualsThatOfTheWholeBlockList) {
  // Long enough to be shortened when normalized. The document holds this paragraph and another
  // with an "x" appended; both start with the same 256 characters, so comparing only the
  // beginnings cannot separate them.
  const std::string long_text(300, 'w');
  const std::string markdown =
      "Lead\n\nsame\n\n# Intro\n\nsame\n\n- item\n- item\n\nsame\n\n## Notes\n\nsame\n\n" + long_text +
      "\n\n# Intro\n\n## Notes\n\nsame\n\n```\nsame\n```\n\nsame\n\n### Deep\n\n## Notes\n\nSAME\n\n" +
      long_text + "x\n\n| a |\n|---|\n| same |\n\nsame\n";
  const std::vector<nuv_document::BlockData> original = nuv_document::parse_markdown(markdown, false).blocks;
  // Changes the first occurrence only: renaming "## Notes" leaves the later headings of that name
  // in place. The searched text must occur in the document, or replace throws for a position past
  // the end.
  auto replaced = [&](std::string_view from, std::string_view to) {
    std::string text = markdown;
    text.replace(text.find(from), from.size(), to);
    return nuv_document::parse_markdown(text, false).blocks;
  };
  const std::vector<std::pair<std::string, std::vector<nuv_document::BlockData>>> documents = {
      {"unchanged", original},
      {"a paragraph inserted at the top", replaced("Lead", "New\n\nLead")},
      {"a heading renamed", replaced("## Notes", "## Remarks")},
      {"the first heading removed", replaced("# Intro\n\nsame", "same")},
      {"a text edited", replaced("SAME", "other")},
      {"a heading before the lead", replaced("Lead", "# Top\n\nLead")},
      {"only headings", nuv_document::parse_markdown("# Intro\n\n## Notes\n", false).blocks},
      {"empty", {}},
  };
  // Each block's anchor is resolved in each changed document, so the fallback rules are also met
  // by blocks far from the change. For the empty document both ways must find nothing.
  for (size_t i = 0; i < original.size(); ++i) {
    const std::optional<ra::StoredAnchor> anchor = ra::anchor_for_block(original, i, 2);
    ASSERT_TRUE(anchor.has_value());
    for (const auto& [name, blocks] : documents) {
      SCOPED_TRACE(name + ", block " + std::to_string(i));
      std::vector<ra::AnchorBlock> described;
      for (const nuv_document::BlockData& b : blocks) described.push_back(ra::anchor_block(b));
      EXPECT_EQ(ra::resolve_anchor(*anchor, blocks), ra::resolve_anchor(*anchor, described));
    }
  }
}

class ExternalReads : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = platform::os::make_private_temp_folder("nuv-anchor-");
    // A fatal failure in SetUp keeps the test body from running without a folder.
    ASSERT_TRUE(dir.has_value());
    dir_ = *dir;
  }
  void TearDown() override { (void)platform::os::remove_tree(dir_); }
  std::string write(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    // Binary mode writes the bytes unchanged. The stream is a temporary that closes at the end of
    // this statement, so the file is complete before its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string dir_;
};

TEST_F(ExternalReads, SizeLimitFoldersAndEncoding) {
  // Exactly the limit is still allowed; the row for "big.md" has one byte more and is refused.
  std::string exact = write("exact.md", std::string(ra::kExternalReadLimit, 'a'));
  auto ok = ra::read_external_document(exact);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->text.size(), ra::kExternalReadLimit);
  EXPECT_EQ(ok->path, exact);

  using C = ra::ExternalReadError::Category;
  const std::string fifo = dir_ + "/pipe.md";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // no writer: opening must not wait for one
  // Folders and pipes are refused by their type. The position in the encoding message counts from
  // zero: after "ok" the bad byte is number 2.
  struct Row {
    std::string path;
    C category;
    std::string message;
  } rows[] = {
      {write("big.md", std::string(ra::kExternalReadLimit + 1, 'a')), C::InvalidData,
       "external document exceeds refresh size limit"},
      {dir_, C::InvalidInput, "not a regular file"},
      {fifo, C::InvalidInput, "not a regular file"},
      {write("bad.md", "ok\xFF"), C::InvalidData, "invalid UTF-8 at byte 2"},
  };
  for (const Row& r : rows) {
    auto got = ra::read_external_document(r.path);
    ASSERT_FALSE(got.has_value()) << r.path;
    EXPECT_EQ(got.error().category, r.category) << r.path;
    EXPECT_EQ(got.error().message, r.message) << r.path;
  }
  auto missing = ra::read_external_document(dir_ + "/missing.md");
  ASSERT_FALSE(missing.has_value());
  // Errors from the system get their own category. Their wording is not pinned down, only that
  // there is some.
  EXPECT_EQ(missing.error().category, C::System);
  EXPECT_FALSE(missing.error().message.empty());
  auto empty = ra::read_external_document(write("empty.md", ""));
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->text, "");
  // A caller's own limit.
  EXPECT_EQ(ra::read_external_document(write("five.md", "12345"), 4).error().message,
            "external document exceeds refresh size limit");
  EXPECT_EQ(ra::read_external_document(write("four.md", "1234"), 4)->text, "1234");
}

TEST(ExternalSettling, ReportsOnlyWhenTwoReadsAgree) {
  // Holds the last read that is still waiting for confirmation. The first read only fills it; an
  // equal second read is returned and empties it. Paths are compared by meaning, so forward and
  // backward slashes match.
  std::optional<ra::ExternalDocument> slot;
  EXPECT_FALSE(ra::settle_external_read(slot, {"C:/d/a.md", "A"}).has_value());
  auto second = ra::settle_external_read(slot, {"C:\\d\\a.md", "A"});
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->text, "A");
  EXPECT_FALSE(slot.has_value());

  EXPECT_FALSE(ra::settle_external_read(slot, {"/d/a.md", "A"}).has_value());
  // A differing read takes the place of the waiting one instead of being reported. "B" therefore
  // needs just one more equal read, and "A" is forgotten.
  EXPECT_FALSE(ra::settle_external_read(slot, {"/d/a.md", "B"}).has_value());
  auto third = ra::settle_external_read(slot, {"/d//./a.md", "B"});
  ASSERT_TRUE(third.has_value());
  EXPECT_EQ(third->text, "B");
  EXPECT_FALSE(ra::settle_external_read(slot, {"/d/A.md", "B"}).has_value());  // case matters
}

TEST(ExternalSettling, ApplicabilityOfAFinishedRead) {
  // A finished read may be used only if all conditions hold together: path and text are the
  // expected ones, the generation is unchanged, the document still has that path, and the read was
  // not refused. The rows after the first two break one condition each.
  ra::ExternalDocument read{"/d/a.md", "text"};
  struct Row {
    const char* what;
    const char* expected_path;
    const char* expected_text;
    uint64_t start_generation;
    std::optional<std::string_view> current_path;
    bool refused;
    bool result;
  } rows[] = {
      {"all match", "/d/a.md", "text", 4, "/d/a.md", false, true},
      {"spelled differently", "/d/./a.md", "text", 4, "\\d\\a.md", false, true},
      {"generation moved on", "/d/a.md", "text", 3, "/d/a.md", false, false},
      {"refused", "/d/a.md", "text", 4, "/d/a.md", true, false},
      {"document without a path", "/d/a.md", "text", 4, std::nullopt, false, false},
      {"other document", "/d/a.md", "text", 4, "/d/b.md", false, false},
      {"other text", "/d/a.md", "old", 4, "/d/a.md", false, false},
  };
  for (const Row& r : rows) {
    // The argument 4 is the present generation, so the row that started at 3 is out of date.
    EXPECT_EQ(ra::external_read_still_current(read, r.expected_path, r.expected_text, r.start_generation, 4,
                                              r.current_path, r.refused),
              r.result)
        << r.what;
  }
}

}  // namespace
