// The block model's values: payload equality and the JSON form of the block
// clipboard.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "nuv_document/block_json.h"
#include "nuv_document/lib.h"
#include "platform/json/writer.h"
#include "test_print.h"

namespace nuv_document {
namespace {

using SK = InlineStyle::Kind;

TEST(BlockModel, EqualityComparesTheVariantAndItsPayload) {
  EXPECT_EQ(BlockType::ordered_list(1, 3), BlockType::ordered_list(1, 3));
  EXPECT_NE(BlockType::ordered_list(1, 3), BlockType::ordered_list(1, 4));
  EXPECT_NE(BlockType::task_list(0, std::nullopt, false), BlockType::task_list(0, 0, false));
  EXPECT_NE(BlockType::bullet_list(0), BlockType::ordered_list(0, 1));
  EXPECT_NE(BlockType::image("a", 10), BlockType::image("a", std::nullopt));
  // Fields that the variant does not use take no part.
  BlockType stray = BlockType::paragraph();
  stray.indent = 7;
  EXPECT_EQ(stray, BlockType::paragraph());
  EXPECT_EQ(BlockType::heading(3).heading_level(), 3);
  EXPECT_NE(InlineStyle::math(true), InlineStyle::math(false));
  EXPECT_NE(InlineStyle::link("a"), InlineStyle::autolink("a"));
}

// A list item's number shares its word with the small fields after it:
// writing one leaves the others as they were.
TEST(BlockModel, WritingTheNumberKeepsTheFieldsBesideIt) {
  BlockType t = BlockType::task_list(2, 5, true);
  t.width_percent = 40;
  const std::optional<BlockType::Number> numbers[] = {9, std::nullopt, 0, 123456789, 4294967295u};
  for (const std::optional<BlockType::Number>& n : numbers) {
    t.number = n;
    EXPECT_EQ(t.number, n);
    EXPECT_EQ(t.kind, BlockType::Kind::TaskList);
    EXPECT_TRUE(t.checked);
    EXPECT_EQ(t.width_percent, 40);
    EXPECT_EQ(t.indent, 2u);
  }
  t.number = BlockType::ordered_list(0, 7).number;
  EXPECT_EQ(t, BlockType::task_list(2, 7, true));
}

// Copies of a block share its payloads (addresses, labels, table cells)
// until one of them is written to; the other keeps what it read.
TEST(BlockModel, CopiesShareAPayloadUntilOneIsWritten) {
  const InlineStyle link = InlineStyle::link("https://example.com/a/long/address");
  InlineStyle copy = link;
  EXPECT_EQ(copy.url().data(), link.url().data());
  copy.set_url("https://example.com/another");
  EXPECT_EQ(link.url(), "https://example.com/a/long/address");
  EXPECT_EQ(copy.url(), "https://example.com/another");
  EXPECT_EQ(InlineStyle(link).take_url(), "https://example.com/a/long/address");
  EXPECT_EQ(link.url(), "https://example.com/a/long/address");
  // So do a rich link's title and reference, also while the url of one
  // of them changes.
  const InlineStyle rich =
      InlineStyle::rich_link("u", "A title", ReferenceLink{"Ref", "ref", ReferenceLinkForm::Full});
  InlineStyle retitled = rich;
  retitled.set_url("v");
  EXPECT_EQ(&retitled.title(), &rich.title());
  retitled.set_title("");
  EXPECT_EQ(retitled.title(), "");
  EXPECT_EQ(rich.title(), "A title");
  EXPECT_EQ(retitled.reference(), rich.reference());
  EXPECT_EQ(rich.url(), "u");
  EXPECT_EQ(InlineStyle::rich_link("u", "", std::nullopt), InlineStyle::rich_link("u", "", std::nullopt));

  const BlockType table = BlockType::table({"a", "b"}, {{"1", "2"}, {"3", "4"}}, {});
  BlockType edited = table;
  EXPECT_EQ(edited.payload_version(), table.payload_version());
  edited.set_table_row(1, {"x", "y"});
  EXPECT_NE(edited.payload_version(), table.payload_version());
  EXPECT_EQ(table.rows(), (std::vector<std::vector<std::string>>{{"1", "2"}, {"3", "4"}}));
  EXPECT_EQ(edited.rows(), (std::vector<std::vector<std::string>>{{"x", "y"}, {"3", "4"}}));
  // A payload held once is written in place, under a new version.
  const std::uint64_t before = edited.payload_version();
  const auto* rows = &edited.rows();
  edited.set_table_row(2, {"z", "w"});
  EXPECT_EQ(&edited.rows(), rows);
  EXPECT_NE(edited.payload_version(), before);
  BlockType taken = table;
  EXPECT_EQ(taken.take_rows().size(), 2u);
  EXPECT_TRUE(taken.rows().empty());
  EXPECT_EQ(table.rows().size(), 2u);
  // Assignment lets go of the payload held before; a moved-from block reads
  // as without one.
  edited = table;
  EXPECT_EQ(edited, table);
  BlockType moved = std::move(edited);
  EXPECT_EQ(moved, table);
  EXPECT_EQ(edited.payload_version(), 0u);
}

// A block's text and ranges are held once by its copies; writing through
// one copy leaves the others as they were.
TEST(BlockModel, CopiesShareTheTextAndRangesUntilOneIsWritten) {
  const BlockData block{BlockType::paragraph(), std::string(40, 'a'), {{{0, 3}, InlineStyle::of(SK::Bold)}},
                        BlockAlignment::Left};
  BlockData copy = block;
  EXPECT_TRUE(copy.text.shares_buffer_with(block.text));
  EXPECT_EQ(copy.text.data(), block.text.data());
  EXPECT_EQ(copy.ranges.data(), block.ranges.data());
  copy.text.edit() += "b";
  copy.ranges.edit()[0].range.end = 5;
  EXPECT_EQ(block.text, std::string(40, 'a'));
  EXPECT_EQ(block.ranges[0].range.end, 3u);
  EXPECT_EQ(copy.text, std::string(40, 'a') + "b");
  EXPECT_EQ(copy.ranges[0].range.end, 5u);
  EXPECT_NE(copy, block);
  // A text held once is written in place.
  const char* own = copy.text.data();
  copy.text.edit().back() = 'c';
  EXPECT_EQ(copy.text.data(), own);
  // Taking leaves the copy empty and a shared text whole.
  BlockData other = block;
  EXPECT_EQ(other.text.take(), block.text);
  EXPECT_TRUE(other.text.empty());
  EXPECT_EQ(block.text.size(), 40u);
  // Equal contents compare equal however they are held.
  other.text = std::string(40, 'a');
  EXPECT_EQ(other.text, block.text);
  EXPECT_FALSE(other.text.shares_buffer_with(block.text));
  EXPECT_LT(SharedString("ab"), SharedString("b"));
}

// A text made from a value is held with its count of holders in one
// allocation; the first edit gives its holder a std::string of its own,
// which the holder keeps, shared by its later copies until one writes.
TEST(BlockModel, ATextIsHeldFrozenUntilEditedAndEditableAfter) {
  for (const std::string& made : {std::string("a"), std::string(15, 'b'), std::string(300, 'c')}) {
    SCOPED_TRACE(made.size());
    const SharedString text = made;
    EXPECT_TRUE(text.frozen());
    EXPECT_EQ(text, made);
    EXPECT_EQ(text.c_str()[made.size()], '\0');
    EXPECT_EQ(std::string(text.rbegin(), text.rend()), std::string(made.rbegin(), made.rend()));
    // A copy shares it; an edit leaves the other copies as they were.
    SharedString edited = text;
    EXPECT_EQ(edited.data(), text.data());
    edited.edit() += "!";
    EXPECT_FALSE(edited.frozen());
    EXPECT_TRUE(text.frozen());
    EXPECT_EQ(text, made);
    EXPECT_EQ(edited, made + "!");
    EXPECT_EQ(edited.c_str()[made.size() + 1], '\0');
    // A copy of an edited text shares its std::string; writing to either
    // leaves the other whole, and the text held once is written in place.
    SharedString copy = edited;
    EXPECT_TRUE(copy.shares_buffer_with(edited));
    copy.edit() += "?";
    EXPECT_EQ(edited, made + "!");
    EXPECT_EQ(copy, made + "!?");
    const char* own = copy.data();
    copy.edit().back() = '.';
    EXPECT_EQ(copy.data(), own);
    // Taking moves the text out of a holder that is alone, copies it out of
    // a shared one.
    SharedString shared = text;
    EXPECT_EQ(shared.take(), made);
    EXPECT_TRUE(shared.empty());
    EXPECT_EQ(text, made);
    SharedString alone = made;
    EXPECT_EQ(alone.take(), made);
    EXPECT_EQ(copy.take(), made + "!.");
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(edited.take(), made + "!");
  }
  // An empty text holds nothing, however made, and reads as "".
  for (SharedString empty : {SharedString(), SharedString(""), SharedString(std::string())}) {
    EXPECT_FALSE(empty.frozen());
    EXPECT_FALSE(empty.shares_buffer_with(SharedString()));
    EXPECT_STREQ(empty.c_str(), "");
    EXPECT_EQ(empty.take(), "");
    empty.edit() = "x";
    EXPECT_EQ(empty, "x");
    empty.clear();
    EXPECT_TRUE(empty.empty());
  }
  // The text an edit hands out is the one taken back.
  SharedString long_text = std::string(100, 'd');
  long_text.edit();
  const char* buffer = long_text.data();
  EXPECT_EQ(long_text.take().data(), buffer);
}

// A frozen list holds its items in the same allocation; they are made,
// moved and let go of as a std::vector's would be.
TEST(BlockModel, AListIsHeldFrozenWithItsItems) {
  auto item = std::make_shared<int>(7);
  std::vector<std::shared_ptr<int>> items(3, item);
  {
    const SharedVector<std::shared_ptr<int>> list(std::move(items));
    EXPECT_TRUE(list.frozen());
    EXPECT_EQ(item.use_count(), 4);  // moved in
    SharedVector<std::shared_ptr<int>> copy = list;
    EXPECT_EQ(item.use_count(), 4);
    EXPECT_EQ(copy.data(), list.data());
    copy.edit().pop_back();
    EXPECT_FALSE(copy.frozen());
    EXPECT_EQ(item.use_count(), 6);
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(copy.size(), 2u);
    EXPECT_EQ(*list.at(2), 7);
    EXPECT_THROW((void)list.at(3), std::out_of_range);
    EXPECT_EQ(std::span<const std::shared_ptr<int>>(list).size(), 3u);
    SharedVector<std::shared_ptr<int>> other = list;
    EXPECT_EQ(other.take().size(), 3u);
    EXPECT_EQ(item.use_count(), 6);
    EXPECT_EQ(copy.take().size(), 2u);
    EXPECT_EQ(item.use_count(), 4);
  }
  EXPECT_EQ(item.use_count(), 1);
  // A list that is alone gives its items up, to be taken or edited.
  SharedVector<std::shared_ptr<int>> alone({item, item});
  EXPECT_EQ(item.use_count(), 3);
  const std::vector<std::shared_ptr<int>> taken = alone.take();
  EXPECT_TRUE(alone.empty());
  EXPECT_EQ(item.use_count(), 3);
  alone = SharedVector<std::shared_ptr<int>>(taken);
  EXPECT_EQ(item.use_count(), 5);
  alone.edit().push_back(nullptr);
  EXPECT_FALSE(alone.frozen());
  EXPECT_EQ(item.use_count(), 5);
  const SharedVector<StyleRange> ranges = {{{0, 3}, InlineStyle::link("u")}, {{4, 5}, InlineStyle::of(SK::Bold)}};
  EXPECT_EQ(ranges, (std::vector<StyleRange>{{{0, 3}, InlineStyle::link("u")}, {{4, 5}, InlineStyle::of(SK::Bold)}}));
  EXPECT_FALSE(SharedVector<StyleRange>().frozen());
  EXPECT_EQ(SharedVector<StyleRange>().data(), nullptr);
}

// Copies are read on other threads while the copy that the window holds is
// edited: what they read stays as it was.
TEST(BlockModel, ACopyReadOnAnotherThreadStaysWhileTheOriginalIsEdited) {
  const std::string made(200, 'e');
  BlockData block{BlockType::paragraph(), made, {{{0, 3}, InlineStyle::link("u")}}, BlockAlignment::Left};
  const BlockData seen = block;
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0}, reads{0};
  std::thread reader([&] {
    while (!done.load()) {
      const BlockData copy = seen;
      if (copy.text != made || copy.ranges.size() != 1 || copy.ranges[0].range.end != 3) ++wrong;
      ++reads;
    }
  });
  for (int i = 0; i < 2000 || reads.load() < 1000; ++i) {
    block.text.edit() += "f";
    block.ranges.edit()[0].range.end = 4;
    const BlockData snapshot = block;  // the next edit makes a copy
    block = seen;
  }
  done = true;
  reader.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(seen.text, made);
}

std::vector<BlockData> every_variant() {
  ReferenceLink ref{"Foo  Bar", "foo bar", ReferenceLinkForm::Collapsed};
  std::vector<BlockData> blocks;
  auto add = [&](BlockType t, std::string text = "t", std::vector<StyleRange> ranges = {}) {
    blocks.push_back(BlockData{std::move(t), std::move(text), std::move(ranges), BlockAlignment::Justify});
  };
  add(BlockType::paragraph(), "all styles here",
      {{{0, 1}, InlineStyle::of(SK::Bold)},
       {{1, 2}, InlineStyle::of(SK::Italic)},
       {{2, 3}, InlineStyle::of(SK::Code)},
       {{3, 4}, InlineStyle::math(true)},
       {{4, 5}, InlineStyle::footnote_reference("n")},
       {{5, 6}, InlineStyle::of(SK::Strikethrough)},
       {{6, 7}, InlineStyle::of(SK::HardBreak)},
       {{7, 8}, InlineStyle::link("u")},
       {{8, 9}, InlineStyle::rich_link("u", "t", ref)},
       {{9, 10}, InlineStyle::rich_link("u", "t", std::nullopt)},
       {{10, 11}, InlineStyle::inline_image("s", "", ref)},
       {{11, 12}, InlineStyle::autolink("mailto:a@b.c")}});
  for (int level = 1; level <= 6; ++level) add(BlockType::heading(level));
  add(BlockType::bullet_list(2));
  add(BlockType::ordered_list(0, 3));
  add(BlockType::task_list(1, std::nullopt, true));
  add(BlockType::task_list(1, 4, false));
  add(BlockType::ordered_list(4294967295u, 4294967295u));  // the largest a list item holds
  add(BlockType::blockquote());
  add(BlockType::footnote_definition("note"));
  add(BlockType::fenced_code_block("js x"), "code\n");
  add(BlockType::code_block());
  add(BlockType::mermaid());
  add(BlockType::horizontal_rule(), "");
  add(BlockType::image("p q.png", 55), "alt");
  add(BlockType::image("p.png", std::nullopt), "alt");
  add(BlockType::table({"a", "b"}, {{"1", "2"}, {"3"}}, {BlockAlignment::Center, BlockAlignment::Right}), "");
  return blocks;
}

// A style's address reads back as it was set, whatever its length: through
// copies, a copy's edits, edits of the title, moving it out, and a write and
// parse of the text; a copy kept before an edit (an undo step) keeps it too.
TEST(BlockModel, AddressesOfEveryLengthReadBackAsSet) {
  const std::string addresses[] = {
      "",
      "u",
      "https://a.io/x",   // short enough for a string's own buffer
      "https://a.io/xyz",  // just past it
      "https://example.com/" + std::string(300, 'p') + "?q=1#top",
      "https://example.com/caf\xc3\xa9",
  };
  for (const std::string& url : addresses) {
    SCOPED_TRACE(url);
    const InlineStyle link = InlineStyle::link(url);
    EXPECT_EQ(link.url(), url);
    InlineStyle copy = link;
    copy.set_url(url + "/more");
    EXPECT_EQ(link.url(), url);
    EXPECT_EQ(copy.url(), url + "/more");

    const InlineStyle rich = InlineStyle::rich_link(url, "T", std::nullopt);
    InlineStyle retitled = rich;
    retitled.set_title("Other");
    EXPECT_EQ(retitled.url(), url);
    EXPECT_EQ(rich.title(), "T");
    InlineStyle taken = rich;
    EXPECT_EQ(taken.take_url(), url);
    EXPECT_EQ(taken.url(), "");
    EXPECT_EQ(taken.title(), "T");
    EXPECT_EQ(rich.url(), url);
    EXPECT_EQ(InlineStyle::inline_image(url, "", std::nullopt).src(), url);
    if (url.empty()) continue;

    ParsedDocument doc = parse_markdown("see [here](" + url + ") and [again](" + url + " \"T\")\n", false);
    ASSERT_EQ(doc.blocks.size(), 1u);
    ASSERT_EQ(doc.blocks[0].ranges.size(), 2u);
    EXPECT_EQ(doc.blocks[0].ranges[0].style.url(), url);
    EXPECT_EQ(doc.blocks[0].ranges[1].style.url(), url);
    EXPECT_EQ(parse_markdown(blocks_to_markdown(doc.blocks), false).blocks, doc.blocks);
    const BlockData kept = doc.blocks[0];
    doc.blocks[0].ranges.edit()[0].style.set_url("v");
    EXPECT_EQ(kept.ranges[0].style.url(), url);
    EXPECT_EQ(doc.blocks[0].ranges[1].style.url(), url);
    EXPECT_EQ(doc.blocks[0].ranges[0].style.url(), "v");
  }
}

// A parse holds an address or a code language that the text repeats once;
// writing to one of the blocks that use it leaves the others as they were.
TEST(BlockModel, AParseHoldsRepeatedPayloadsOnce) {
  ParsedDocument doc = parse_markdown(
      "[a](https://example.com/x) [b](https://example.com/x)\n\n```cpp\n1\n```\n\n"
      "[c](https://example.com/x \"T\") [d](https://example.com/x)\n\n```cpp\n2\n```\n",
      false);
  ASSERT_EQ(doc.blocks.size(), 4u);
  const InlineStyle& a = doc.blocks[0].ranges.at(0).style;
  const InlineStyle& c = doc.blocks[2].ranges.at(0).style;
  EXPECT_EQ(doc.blocks[0].ranges.at(1).style.url().data(), a.url().data());
  EXPECT_EQ(doc.blocks[2].ranges.at(1).style.url().data(), a.url().data());
  EXPECT_EQ(&doc.blocks[3].block_type.info(), &doc.blocks[1].block_type.info());
  // A title makes a payload of its own.
  EXPECT_EQ(c.url(), a.url());
  EXPECT_EQ(c.title(), "T");
  EXPECT_EQ(a.title(), "");

  doc.blocks[0].ranges.edit()[0].style.set_url("v");
  doc.blocks[3].block_type.set_info("py");
  EXPECT_EQ(doc.blocks[0].ranges[1].style.url(), "https://example.com/x");
  EXPECT_EQ(doc.blocks[2].ranges[1].style.url(), "https://example.com/x");
  EXPECT_EQ(doc.blocks[1].block_type.info(), "cpp");
  EXPECT_EQ(doc.blocks[3].block_type.info(), "py");
}

TEST(BlockModel, CodeLanguageIsTheFirstWordOfTheInfoString) {
  struct Case {
    const char* info;
    const char* language;
  } cases[] = {
      {"", ""},
      {"   \t ", ""},
      {"js", "js"},
      {"  c++  {.numberLines}", "c++"},
      {"rust\tattr", "rust"},
      {"py\xE3\x80\x80x", "py"},            // IDEOGRAPHIC SPACE
      {"\xC2\xA0\xC2\xA0go\xC2\xA0x", "go"},  // NO-BREAK SPACE before and after
      {"C\xE2\x80\x83#", "C"},              // EM SPACE
      {"Mermaid", "Mermaid"},                 // as written: no case change
  };
  for (const Case& c : cases) {
    EXPECT_EQ(info_first_word(c.info), c.language) << c.info;
    EXPECT_EQ(code_language(BlockType::fenced_code_block(c.info)), c.language) << c.info;
  }
  EXPECT_EQ(code_language(BlockType::code_block()), "");
  EXPECT_EQ(code_language(BlockType::paragraph()), "");
}

TEST(BlockModel, RunningTextReadsRightToLeftByItsFirstStrongCharacter) {
  const std::string arabic = "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 world";
  struct Case {
    BlockType type;
    std::string text;
    bool rtl;
  } cases[] = {
      {BlockType::paragraph(), arabic, true},
      {BlockType::paragraph(), "world " + arabic, false},
      {BlockType::heading(2), arabic, true},
      {BlockType::bullet_list(0), arabic, true},
      {BlockType::task_list(0, std::nullopt, true), arabic, true},
      {BlockType::blockquote(), arabic, true},
      {BlockType::footnote_definition("n"), arabic, true},
      // Code, diagrams and pictures keep their own direction.
      {BlockType::fenced_code_block("txt"), arabic, false},
      {BlockType::code_block(), arabic, false},
      {BlockType::image("a.png", std::nullopt), arabic, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reads_right_to_left(BlockData(c.type, c.text)), c.rtl) << static_cast<int>(c.type.kind) << c.text;
}

TEST(BlockJson, EveryVariantReadsBackEqual) {
  std::vector<BlockData> blocks = every_variant();
  std::string text = blocks_to_json_text(blocks);
  auto back = blocks_from_json_text(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, blocks);
}

TEST(BlockJson, ShapeOfVariantsAndRecords) {
  BlockData item{BlockType::ordered_list(0, 3), "x", {{{0, 1}, InlineStyle::of(SK::Bold)}}, BlockAlignment::Left};
  EXPECT_EQ(platform::json::to_text(block_to_json(item)),
            "{\"block_type\":{\"OrderedList\":{\"indent\":0,\"number\":3}},\"text\":\"x\","
            "\"ranges\":[{\"range\":{\"start\":0,\"end\":1},\"style\":\"Bold\"}],\"alignment\":\"Left\"}");
  BlockData task{BlockType::task_list(0, std::nullopt, false), "", {}, BlockAlignment::Left};
  EXPECT_EQ(platform::json::to_text(block_to_json(task).members()[0].value),
            "{\"TaskList\":{\"indent\":0,\"number\":null,\"checked\":false}}");
}

TEST(BlockJson, ReadingErrorsNameTheProblem) {
  struct Case {
    std::string json;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"[{\"block_type\":\"Para\",\"text\":\"\",\"ranges\":[],\"alignment\":\"Left\"}]", "unknown variant `Para`"},
      {"[{\"block_type\":\"Paragraph\",\"text\":\"\",\"ranges\":[]}]", "missing field `alignment`"},
      {"[{\"block_type\":{\"BulletList\":{}},\"text\":\"\",\"ranges\":[],\"alignment\":\"Left\"}]",
       "missing field `indent`"},
      {"[{\"block_type\":\"Paragraph\",\"text\":5,\"ranges\":[],\"alignment\":\"Left\"}]", "invalid type: integer `5`"},
      {"[{\"block_type\":{\"Image\":{\"src\":\"a\",\"width_percent\":300}},\"text\":\"\",\"ranges\":[],"
       "\"alignment\":\"Left\"}]",
       "invalid value: integer `300`, expected u8"},
      {"[{\"block_type\":{\"OrderedList\":{\"indent\":4294967296,\"number\":1}},\"text\":\"\",\"ranges\":[],"
       "\"alignment\":\"Left\"}]",
       "invalid value: integer `4294967296`, expected u32"},
      {"[{\"block_type\":{\"TaskList\":{\"indent\":0,\"number\":4294967296,\"checked\":false}},\"text\":\"\","
       "\"ranges\":[],\"alignment\":\"Left\"}]",
       "invalid value: integer `4294967296`, expected u32"},
  };
  for (const Case& c : cases) {
    auto r = blocks_from_json_text(c.json);
    ASSERT_FALSE(r) << c.json;
    EXPECT_NE(r.error().find(c.message), std::string::npos) << r.error();
  }
}

TEST(BlockJson, ReferenceLinkReading) {
  ReferenceLink expected{"A", "a", ReferenceLinkForm::Shortcut};
  for (std::string text : {"{\"form\":\"Shortcut\",\"label\":\"A\",\"normalized_label\":\"a\"}", "[\"A\",\"a\",\"Shortcut\"]"}) {
    auto tree = platform::json::parse(text);
    ASSERT_TRUE(tree);
    auto ref = ReferenceLink::deserialize(*tree);
    ASSERT_TRUE(ref) << ref.error().text();
    EXPECT_EQ(*ref, expected);
  }
  auto null_value = platform::json::parse(" null ");
  ASSERT_TRUE(null_value);
  auto none = read_optional_reference(&*null_value);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  for (std::string bad : {"{\"label\":\"A\",\"normalized_label\":\"a\"}", "[\"A\",\"a\"]", "{\"label\":1,\"normalized_label\":\"a\",\"form\":\"Full\"}",
                          "{\"label\":\"A\",\"normalized_label\":\"a\",\"form\":\"Half\"}", "\"A\""}) {
    auto tree = platform::json::parse(bad);
    ASSERT_TRUE(tree);
    auto ref = read_reference_link(*tree);
    EXPECT_FALSE(ref) << bad;
  }
}

// A style range keeps its offsets in 32 bits: one read past that holds the
// largest offset, past any text, never a wrapped one that lands inside it.
TEST(BlockJson, AnOffsetPastThirtyTwoBitsReadsAsTheLargest) {
  struct Case {
    std::string start, end;
    TextRange held;
  };
  const std::vector<Case> cases = {
      {"1", "4294967298", {1, UINT32_MAX}},
      {"4294967296", "4294967299", {UINT32_MAX, UINT32_MAX}},
      {"4294967295", "18446744073709551615", {UINT32_MAX, UINT32_MAX}},
  };
  for (const Case& c : cases) {
    auto back = blocks_from_json_text("[{\"block_type\":\"Paragraph\",\"text\":\"abcd\",\"ranges\":[{\"range\":{"
                                      "\"start\":" + c.start + ",\"end\":" + c.end +
                                      "},\"style\":\"Bold\"}],\"alignment\":\"Left\"}]");
    ASSERT_TRUE(back) << back.error();
    ASSERT_EQ(back->at(0).ranges.size(), 1u);
    EXPECT_EQ(back->at(0).ranges[0].range, c.held) << c.start << ".." << c.end;
  }
}

}  // namespace
}  // namespace nuv_document
