#include "document_selection/clipboard.h"

#include <gtest/gtest.h>

namespace document_selection {
namespace {

nd::BlockData para(std::string text, std::vector<nd::StyleRange> ranges = {}) {
  return {nd::BlockType::paragraph(), std::move(text), std::move(ranges), nd::BlockAlignment::Left};
}
DocumentSelection sel(std::size_t ab, std::size_t ao, std::size_t hb, std::size_t ho) { return {{ab, ao}, {hb, ho}}; }

TEST(BlockClipboard, RecordOfABoldParagraphIsCompactAndOrdered) {
  const std::vector<nd::BlockData> doc = {para("Hi", {{{0, 2}, nd::InlineStyle::of(nd::InlineStyle::Kind::Bold)}})};
  auto entry = copy_to_block_clipboard(sel(0, 0, 0, 2), doc);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->text, "**Hi**\n\n");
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
  auto entry = copy_to_block_clipboard(sel(0, 4, 6, 4), doc);
  ASSERT_TRUE(entry);
  auto record = read_block_clipboard(entry->text, entry->metadata);
  ASSERT_TRUE(record);
  EXPECT_FALSE(record->whole_blocks);
  ASSERT_EQ(record->blocks.size(), doc.size());
  EXPECT_EQ(record->blocks[0].text, "two");
  for (std::size_t i = 1; i + 1 < doc.size(); ++i) EXPECT_EQ(record->blocks[i], doc[i]) << i;
  EXPECT_EQ(record->blocks.back().text, "tail");
  EXPECT_FALSE(copy_to_block_clipboard(sel(0, 3, 0, 3), doc));
}

TEST(BlockClipboard, HostileOrMismatchedRecordsAreRefused) {
  const std::string good =
      R"({"format":"nuv-blocks-v1","text":"T","blocks":[{"block_type":"Paragraph","text":"aé","ranges":[],"alignment":"Left"}],"whole_blocks":false})";
  ASSERT_TRUE(read_block_clipboard("T", good));
  auto with = [&](std::string from, std::string to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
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

}  // namespace
}  // namespace document_selection
