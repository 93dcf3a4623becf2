/*
 * Checks that copied blocks give the expected text and JSON record, that a record reads back as
 * the same blocks or is refused, and that long selections written in parts equal the text written
 * in one go. Each test builds its own document in memory. The long ones compare
 * copy_to_block_clipboard, write_block_clipboard and text_of_blocks with plainer ways to build the
 * same result, so the two sides must stay independent.
 */
#include "document_selection/clipboard.h"

#include <gtest/gtest.h>

#include "nuv_document/block_json.h"
#include "nuv_document/lib.h"
#include "platform/json/writer.h"

namespace document_selection {
namespace {

nd::BlockData para(std::string text, std::vector<nd::StyleRange> ranges = {}) {
  return {nd::BlockType::paragraph(), std::move(text), std::move(ranges), nd::BlockAlignment::Left};
}
// The arguments are anchor block, anchor offset, head block, head offset; a head before the anchor
// makes a backward selection.
DocumentSelection sel(std::size_t ab, std::size_t ao, std::size_t hb, std::size_t ho) { return {{ab, ao}, {hb, ho}}; }

TEST(BlockClipboard, RecordOfABoldParagraphIsCompactAndOrdered) {
  const std::vector<nd::BlockData> doc = {para("Hi", {{{0, 2}, nd::InlineStyle::of(nd::InlineStyle::Kind::Bold)}})};
  auto entry = copy_to_block_clipboard(sel(0, 0, 0, 2), doc);
  ASSERT_TRUE(entry);
  // The bold range keeps the paragraph from counting as plain, so the text is Markdown and ends
  // with the writer's blank line.
  EXPECT_EQ(entry->text, "**Hi**\n\n");
  // Compared byte for byte, which fixes the order of the members and the absence of spaces. In the
  // raw string \n is the two-character JSON escape, while the text above holds real line feeds.
  // The selection covers the full paragraph, hence whole_blocks is true.
  EXPECT_EQ(entry->metadata,
            R"({"format":"nuv-blocks-v1","text":"**Hi**\n\n","blocks":[{"block_type":"Paragraph","text":"Hi","ranges":)"
            R"([{"range":{"start":0,"end":2},"style":"Bold"}],"alignment":"Left"}],"whole_blocks":true})");
}

TEST(BlockClipboard, CopyAndReadBackEveryKind) {
  std::vector<nd::BlockData> doc = {
      para("one two"),
      {nd::BlockType::heading(3), "Head", {}, nd::BlockAlignment::Center},
      {nd::BlockType::task_list(2, 4, true), "task", {}, nd::BlockAlignment::Left},
      {nd::BlockType::image("a b.png", 40), "alt", {}, nd::BlockAlignment::Left},
      {nd::BlockType::table({"h1", "h2"}, {{"a", "b"}}, {nd::BlockAlignment::Left, nd::BlockAlignment::Right}), "", {},
       nd::BlockAlignment::Left},
      {nd::BlockType::fenced_code_block("cpp"), "int x;\n\"q\"", {}, nd::BlockAlignment::Left},
      para("tail end", {{{0, 4}, nd::InlineStyle::link("https://e.x/?a=\"1\"")}}),
  };
  // Starts at offset 4 of "one two" and stops at offset 4 of "tail end", so the outer blocks are
  // cut to "two" and "tail" and the record is not marked whole.
  auto entry = copy_to_block_clipboard(sel(0, 4, 6, 4), doc);
  ASSERT_TRUE(entry);
  auto record = read_block_clipboard(entry->text, entry->metadata);
  ASSERT_TRUE(record);
  EXPECT_FALSE(record->whole_blocks);
  ASSERT_EQ(record->blocks.size(), doc.size());
  EXPECT_EQ(record->blocks[0].text, "two");
  // The blocks between the cut ends must come back equal in full: kind, text, styles and
  // alignment. The image, the table and the code with quotes and a line feed are among them.
  for (std::size_t i = 1; i + 1 < doc.size(); ++i) EXPECT_EQ(record->blocks[i], doc[i]) << i;
  EXPECT_EQ(record->blocks.back().text, "tail");
  // A caret inside text selects nothing, so there is no entry.
  EXPECT_FALSE(copy_to_block_clipboard(sel(0, 3, 0, 3), doc));
}

TEST(BlockClipboard, HostileOrMismatchedRecordsAreRefused) {
  // The record that the cases below change in one place each. Its block text "aé" has 3 bytes, the
  // last two forming one character.
  const std::string good =
      R"({"format":"nuv-blocks-v1","text":"T","blocks":[{"block_type":"Paragraph","text":"aé","ranges":[],"alignment":"Left"}],"whole_blocks":false})";
  // The unchanged record has to pass first; otherwise the refusals below would prove nothing.
  ASSERT_TRUE(read_block_clipboard("T", good));
  // Replaces the first match only. If `from` no longer occurs in the record, replace throws
  // std::out_of_range, so a stale case fails instead of testing the unchanged record.
  auto with = [&](std::string from, std::string to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // The range 0..2 ends between the two bytes of é, and 0..9 runs past the 3 bytes of text. Some
  // cases stand in pairs to mark a limit: indent 256 passes and 257 does not, and an unknown extra
  // member passes while a second "text" does not. The 100000 open brackets must be refused too; a
  // reader that recursed for each of them could run out of stack.
  struct Case {
    const char* name;
    std::string text, metadata;
    bool accepted;
  } cases[] = {
      {"text changed by one byte", "U", good, false},
      {"other format", "T", with("nuv-blocks-v1", "nuv-blocks-v2"), false},
      {"no blocks", "T", with(R"([{"block_type":"Paragraph","text":"aé","ranges":[],"alignment":"Left"}])", "[]"), false},
      {"range inside a character", "T", with(R"("ranges":[])", R"("ranges":[{"range":{"start":0,"end":2},"style":"Bold"}])"), false},
      {"range past the text", "T", with(R"("ranges":[])", R"("ranges":[{"range":{"start":0,"end":9},"style":"Bold"}])"), false},
      {"range backwards", "T", with(R"("ranges":[])", R"("ranges":[{"range":{"start":1,"end":0},"style":"Bold"}])"), false},
      {"indent 257", "T", with(R"("Paragraph")", R"({"BulletList":{"indent":257}})"), false},
      {"indent 256", "T", with(R"("Paragraph")", R"({"BulletList":{"indent":256}})"), true},
      {"image width 0", "T", with(R"("Paragraph")", R"({"Image":{"src":"a","width_percent":0}})"), false},
      {"image width 101", "T", with(R"("Paragraph")", R"({"Image":{"src":"a","width_percent":101}})"), false},
      {"image width null", "T", with(R"("Paragraph")", R"({"Image":{"src":"a","width_percent":null}})"), true},
      {"task without number", "T", with(R"("Paragraph")", R"({"TaskList":{"indent":0,"checked":true}})"), true},
      {"unknown kind", "T", with(R"("Paragraph")", R"("Poem")"), false},
      {"missing alignment", "T", with(R"(,"alignment":"Left")", ""), false},
      {"extra member", "T", with(R"("whole_blocks")", R"("x":[1,2],"whole_blocks")"), true},
      {"member twice", "T", with(R"("text":"T")", R"("text":"T","text":"T")"), false},
      {"not JSON", "T", "{\"format\":", false},
      {"trailing garbage", "T", good + "}", false},
      {"deep nesting", "T", R"({"format":"nuv-blocks-v1","text":"T","blocks":)" + std::string(100000, '['), false},
      {"invalid UTF-8", "T", with("aé", "a\xff"), false},
      {"oversized", "T", std::string(kMaxRecordBytes + 1, ' '), false},
  };
  for (const Case& c : cases) EXPECT_EQ(read_block_clipboard(c.text, c.metadata).has_value(), c.accepted) << c.name;
}

// A long selection of every kind, in the orders that carry state from one
// block to the next in the Markdown writer (lists, quotes, numbered items
// after other blocks, rules), so that the text written in pieces and the
// record written in one pass are checked against the plain writers.
TEST(BlockClipboard, LargeSelectionsWriteTheSameTextAndRecord) {
  const auto bold = nd::InlineStyle::of(nd::InlineStyle::Kind::Bold);
  const std::vector<nd::BlockData> pattern = {
      {nd::BlockType::heading(2), "Head \"q\"", {{{0, 4}, bold}}, nd::BlockAlignment::Center},
      para("para with *stars* and \\ slash\ttab"),
      {nd::BlockType::bullet_list(0), "item", {}, nd::BlockAlignment::Left},
      {nd::BlockType::bullet_list(1), "nested", {}, nd::BlockAlignment::Left},
      para("after list"),
      {nd::BlockType::ordered_list(0, 3), "three", {}, nd::BlockAlignment::Left},
      {nd::BlockType::ordered_list(0, 4), "four", {}, nd::BlockAlignment::Left},
      {nd::BlockType::blockquote(), "quote", {}, nd::BlockAlignment::Left},
      {nd::BlockType::blockquote(), "quote two", {}, nd::BlockAlignment::Left},
      para("after quote", {{{0, 5}, nd::InlineStyle::link("https://e.x/a b")}, {{6, 11}, nd::InlineStyle::math(true)}}),
      {nd::BlockType::horizontal_rule(), "", {}, nd::BlockAlignment::Left},
      {nd::BlockType::task_list(0, std::nullopt, true), "done", {}, nd::BlockAlignment::Left},
      {nd::BlockType::image("p q.png", 50), "alt", {}, nd::BlockAlignment::Left},
      {nd::BlockType::table({"a", "b|c"}, {{"1", "2"}}, {nd::BlockAlignment::Right, nd::BlockAlignment::Left}), "", {},
       nd::BlockAlignment::Left},
      {nd::BlockType::fenced_code_block("js"), "let a = `x`;\n", {}, nd::BlockAlignment::Left},
      {nd::BlockType::footnote_definition("n1"), "note\nmore", {}, nd::BlockAlignment::Left},
      {nd::BlockType::mermaid(), "graph TD\nA-->B", {}, nd::BlockAlignment::Left},
      para("ünïcödé \x01 control"),
  };
  // The pattern has 18 blocks, so the loop stops at 20016. That is well above the 4096 blocks from
  // which text_pieces cuts, and the cuts fall at different places in the pattern.
  std::vector<nd::BlockData> blocks;
  while (blocks.size() < 20000) blocks.insert(blocks.end(), pattern.begin(), pattern.end());
  // The right side is written in one go and serves as the reference for the joined pieces.
  EXPECT_EQ(text_of_blocks(blocks), nd::blocks_to_markdown(blocks));

  // The text is not the Markdown of these blocks. Reading only has to find the same text in the
  // record, so this must still be accepted.
  BlockClipboard record{std::string(kBlockClipboardFormat), "T \"x\"\n", pattern, false};
  // The expected record is built as a generic JSON value and printed by the general writer. The
  // members must be added in the order in which write_block_clipboard writes them.
  std::vector<platform::json::Member> members;
  members.push_back({"format", platform::json::Value::string(record.format)});
  members.push_back({"text", platform::json::Value::string(record.text)});
  members.push_back({"blocks", nd::blocks_to_json(record.blocks)});
  members.push_back({"whole_blocks", platform::json::Value::boolean(false)});
  EXPECT_EQ(write_block_clipboard(record), platform::json::to_text(platform::json::Value::object(std::move(members))));
  auto back = read_block_clipboard(record.text, write_block_clipboard(record));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->blocks, pattern);
}

// A selection from a block's start to a block's end takes the blocks as they
// are; the entry equals the one made from pieces cut out of them, also when
// a block holds an empty range or one past its text (cutting drops those).
TEST(BlockClipboard, WholeBlockSelectionsGiveTheEntryOfTheirPieces) {
  const auto bold = nd::InlineStyle::of(nd::InlineStyle::Kind::Bold);
  const std::vector<nd::BlockData> clean = {
      para("first", {{{0, 5}, bold}}),
      {nd::BlockType::bullet_list(0), "item", {}, nd::BlockAlignment::Left},
      {nd::BlockType::horizontal_rule(), "", {}, nd::BlockAlignment::Left},
      para(""),
      {nd::BlockType::table({"a"}, {{"1"}}, {nd::BlockAlignment::Left}), "", {}, nd::BlockAlignment::Left},
      para("last one"),
  };
  std::vector<nd::BlockData> empty_range = clean;
  // An empty range covers no text, so append_clipped drops it from the piece, and the entry must
  // not carry it either.
  empty_range[1].ranges = {{{2, 2}, bold}};
  std::vector<nd::BlockData> range_past = clean;
  // "last one" has 8 bytes, so the piece holds this range as 5..8; an entry that copied 5..40
  // unchanged would differ.
  range_past[5].ranges = {{{5, 40}, bold}};
  // Full patterns are appended, so the document ends with "last one", and offset 8 in the cases
  // below is the end of its text.
  std::vector<nd::BlockData> long_document;  // written in parts side by side
  while (long_document.size() < 9000) long_document.insert(long_document.end(), clean.begin(), clean.end());
  // Offsets of 0 on the rule and the table still take them whole. The caret on block 3 also
  // selects something, because that paragraph is empty and selected_blocks keeps empty blocks.
  struct Case {
    const char* name;
    const std::vector<nd::BlockData>& doc;
    DocumentSelection selection;
  } cases[] = {
      {"all", clean, sel(0, 0, 5, 8)},
      {"all, backwards", clean, sel(5, 8, 0, 0)},
      {"one block", clean, sel(5, 0, 5, 8)},
      {"ends on a rule and a table", clean, sel(2, 0, 4, 0)},
      {"ends on an empty block", clean, sel(3, 0, 3, 0)},
      {"empty range", empty_range, sel(0, 0, 5, 8)},
      {"range past the text", range_past, sel(0, 0, 5, 8)},
      {"long document", long_document, sel(0, 0, long_document.size() - 1, 8)},
      {"long document from its second block", long_document, sel(1, 0, long_document.size() - 1, 8)},
  };
  for (const Case& c : cases) {
    std::optional<std::vector<nd::BlockData>> pieces = selected_blocks(c.selection, c.doc);
    ASSERT_TRUE(pieces) << c.name;
    const std::optional<ClipboardEntry> entry = copy_to_block_clipboard(c.selection, c.doc);
    ASSERT_TRUE(entry) << c.name;
    EXPECT_EQ(entry->text, text_of_blocks(*pieces)) << c.name;
    // The last value is whole_blocks: each case runs from a block's start to a block's end,
    // backwards included, so true is expected throughout.
    EXPECT_EQ(entry->metadata, write_block_clipboard({std::string(kBlockClipboardFormat), entry->text, *pieces, true}))
        << c.name;
  }
}

// Long selections are written in parts side by side; the entry is the one
// written in one go: the paragraphs joined or the Markdown of the blocks,
// and the record of that text and the blocks.
TEST(BlockClipboard, LongCopiesGiveTheEntryWrittenInOneGo) {
  const auto bold = nd::InlineStyle::of(nd::InlineStyle::Kind::Bold);
  // Appends full patterns until there are at least 9000 blocks, more than the 4096 that
  // text_pieces needs before it cuts.
  auto repeated = [](const std::vector<nd::BlockData>& pattern) {
    std::vector<nd::BlockData> out;
    while (out.size() < 9000) out.insert(out.end(), pattern.begin(), pattern.end());
    return out;
  };
  // Joins the paragraphs in a plain loop, apart from text_piece, so that a line feed lost or
  // doubled where two pieces meet shows up.
  auto joined = [](const std::vector<nd::BlockData>& blocks) {
    std::string text;
    for (std::size_t i = 0; i < blocks.size(); ++i) text += (i ? "\n" : "") + std::string(blocks[i].text);
    return text;
  };
  const nd::ReferenceLink ref{"Ref", "ref", nd::ReferenceLinkForm::Full};
  // Holds quotes, a tab, a control character and empty paragraphs: the first three need escapes in
  // the record, and the empty ones must still add their line feed.
  const std::vector<nd::BlockData> plain = repeated({para("plain \"quoted\" words"), para(""), para("tab\tand \x02")});
  const std::vector<nd::BlockData> styled =
      repeated({para("bold start", {{{0, 4}, bold}}), {nd::BlockType::heading(1), "Title", {}, nd::BlockAlignment::Left},
                {nd::BlockType::bullet_list(0), "item", {}, nd::BlockAlignment::Left}, para("after the list")});
  std::vector<nd::BlockData> referenced = styled;
  // The styled pattern has 4 blocks, so index 4500 is a "bold start" paragraph in the middle of
  // the document. This one reference link is enough to make text_pieces give a single piece.
  referenced[4500].ranges = {{{0, 5}, nd::InlineStyle::rich_link("https://e.x", "", ref)}};
  // Bytes that are not UTF-8 at the ends of blocks, where parts meet.
  const std::vector<nd::BlockData> broken_plain = repeated({para("ends in \xC3"), para("\xA9 starts")});
  const std::vector<nd::BlockData> broken_styled =
      repeated({para("ends in \xC3", {{{0, 4}, bold}}), para("\xA9 starts"), para("\xE2\x80")});
  struct Case {
    const char* name;
    const std::vector<nd::BlockData>& doc;
    std::string text;
  } cases[] = {
      {"unstyled paragraphs", plain, joined(plain)},
      {"styled blocks", styled, nd::blocks_to_markdown(styled)},
      {"a reference link", referenced, nd::blocks_to_markdown(referenced)},
      {"broken bytes in paragraphs", broken_plain, joined(broken_plain)},
      {"broken bytes in styled blocks", broken_styled, nd::blocks_to_markdown(broken_styled)},
  };
  for (const Case& c : cases) {
    // Runs from the first byte to the last, so the record is expected to be marked whole.
    const DocumentSelection all = sel(0, 0, c.doc.size() - 1, c.doc.back().text.size());
    const std::optional<ClipboardEntry> entry = copy_to_block_clipboard(all, c.doc);
    ASSERT_TRUE(entry) << c.name;
    // Compared inside EXPECT_TRUE, so a failure names the case instead of printing two texts of
    // thousands of blocks.
    EXPECT_TRUE(entry->text == c.text) << c.name;
    EXPECT_TRUE(entry->metadata == write_block_clipboard({std::string(kBlockClipboardFormat), c.text, c.doc, true}))
        << c.name;
    // Calls the writer directly as well, which tells a fault in the text from one in the copy.
    EXPECT_TRUE(text_of_blocks(c.doc) == c.text) << c.name;
  }
}

}  // namespace
}  // namespace document_selection
