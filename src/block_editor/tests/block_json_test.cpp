// Reading block clipboard JSON: the accepted forms, every fault a clean
// refusal, and the limits on size, depth and counts.
#include <gtest/gtest.h>

#include "block_editor/block_json.h"
#include "nuv_document/block_json.h"

namespace block_editor {
namespace {

namespace nd = nuv_document;

// Pastes the given JSON, unescaped, into a block that is otherwise valid, so a refusal can only
// come from the type. The argument must therefore bring its own quotes when it is a string.
std::string block_with_type(std::string_view type) {
  return std::string(R"({"block_type":)") + std::string(type) + R"(,"text":"t","ranges":[],"alignment":"Left"})";
}

// Each row is one JSON text and whether it must be read. A variant may be an object with one
// member, its struct fields may be given by name or as an array in order, and a variant without
// fields may also be a bare string. Whole numbers allow no fraction or exponent and must fit their
// type: 4294967295 and 255 pass, one more fails. Unknown members are skipped in a block but
// refused inside a range.
TEST(BlockJson, FormsAndFaults) {
  // An optional field such as an image's width may be left out of the object form, but the array
  // form needs every element, with null standing for none.
  struct Case {
    const char* name;
    std::string json;
    bool ok;
  } cases[] = {
      {"bare unit variant", block_with_type(R"("Paragraph")"), true},
      {"unit variant object", block_with_type(R"({"Paragraph":null})"), true},
      {"unit variant with object", block_with_type(R"({"Paragraph":{}})"), false},
      {"two variants", block_with_type(R"({"Paragraph":null,"Heading1":null})"), false},
      {"null type", block_with_type("null"), false},
      {"lower-case name", block_with_type(R"("paragraph")"), false},
      {"struct variant bare", block_with_type(R"("BulletList")"), false},
      {"struct variant object", block_with_type(R"({"BulletList":{"indent":2}})"), true},
      {"struct variant array", block_with_type(R"({"BulletList":[2]})"), true},
      {"struct variant empty array", block_with_type(R"({"BulletList":[]})"), false},
      {"indent with fraction", block_with_type(R"({"BulletList":{"indent":1.0}})"), false},
      {"indent with exponent", block_with_type(R"({"BulletList":{"indent":1e2}})"), false},
      {"negative indent", block_with_type(R"({"BulletList":{"indent":-1}})"), false},
      {"largest indent", block_with_type(R"({"BulletList":{"indent":4294967295}})"), true},
      {"indent past u32", block_with_type(R"({"BulletList":{"indent":4294967296}})"), false},
      {"indent past u64", block_with_type(R"({"BulletList":{"indent":18446744073709551616}})"), false},
      {"largest number", block_with_type(R"({"OrderedList":{"indent":0,"number":4294967295}})"), true},
      {"number past u32", block_with_type(R"({"OrderedList":{"indent":0,"number":4294967296}})"), false},
      {"task number past u32", block_with_type(R"({"TaskList":{"indent":0,"number":4294967296,"checked":true}})"), false},
      {"image without width", block_with_type(R"({"Image":{"src":"a.png"}})"), true},
      {"image array one element", block_with_type(R"({"Image":["a.png"]})"), false},
      {"image array with null", block_with_type(R"({"Image":["a.png",null]})"), true},
      {"width 255", block_with_type(R"({"Image":{"src":"a","width_percent":255}})"), true},
      {"width 256", block_with_type(R"({"Image":{"src":"a","width_percent":256}})"), false},
      {"task without number", block_with_type(R"({"TaskList":{"indent":0,"checked":true}})"), true},
      {"task without checked", block_with_type(R"({"TaskList":{"indent":0,"number":null}})"), false},
      {"table empty alignments", block_with_type(R"({"Table":{"headers":["a"],"rows":[["b"]],"alignments":[]}})"), true},
      {"table null alignment", block_with_type(R"({"Table":{"headers":[],"rows":[],"alignments":[null]}})"), false},
      {"block array form", R"(["Paragraph","x",[],"Left"])", true},
      {"block array three", R"(["Paragraph","x",[]])", false},
      {"block array five", R"(["Paragraph","x",[],"Left",1])", false},
      {"renamed member", R"({"block_type":"Paragraph","Text":"x","ranges":[],"alignment":"Left"})", false},
      {"duplicate text", R"({"block_type":"Paragraph","text":"x","text":"x","ranges":[],"alignment":"Left"})", false},
      {"null alignment", R"({"block_type":"Paragraph","text":"x","ranges":[],"alignment":null})", false},
      {"deep unknown member", R"({"x":[{"a":[[{"b":{}}]]}],"block_type":"Paragraph","text":"x","ranges":[],"alignment":"Left"})", true},
      {"unknown member in range",
       R"({"block_type":"Paragraph","text":"xy","ranges":[{"range":{"start":0,"end":1,"x":0},"style":"Bold"}],"alignment":"Left"})", false},
      {"range array form",
       R"({"block_type":"Paragraph","text":"xy","ranges":[{"range":[0,1],"style":{"Link":{"url":"u"}}}],"alignment":"Left"})", true},
      {"rich link with reference",
       R"({"block_type":"Paragraph","text":"xy","ranges":[{"range":[0,1],"style":{"RichLink":{"url":"u","title":"","reference":{"label":"L","normalized_label":"l","form":"Full"}}}}],"alignment":"Left"})", true},
      {"reference missing form",
       R"({"block_type":"Paragraph","text":"xy","ranges":[{"range":[0,1],"style":{"RichLink":{"url":"u","title":"","reference":{"label":"L","normalized_label":"l"}}}}],"alignment":"Left"})", false},
      {"reference null", R"({"block_type":"Paragraph","text":"","ranges":[{"range":[0,0],"style":{"InlineImage":["s","t",null]}}],"alignment":"Left"})", true},
      {"trailing garbage", block_with_type(R"("Paragraph")") + "x", false},
      {"truncated", R"({"block_type":"Paragraph","text":"x)", false},
      {"lone surrogate", R"({"block_type":"Paragraph","text":"\udc00","ranges":[],"alignment":"Left"})", false},
      {"control character", "{\"block_type\":\"Paragraph\",\"text\":\"a\x01\",\"ranges\":[],\"alignment\":\"Left\"}", false},
      {"invalid UTF-8", "{\"block_type\":\"Paragraph\",\"text\":\"\xC3\",\"ranges\":[],\"alignment\":\"Left\"}", false},
      {"empty", "", false},
      {"string", "\"x\"", false},
  };
  for (const Case& c : cases) {
    auto r = read_block_data(c.json);
    // Prints the case name and, on an unexpected refusal, the reader's reason, so a failing row
    // can be found in the table.
    EXPECT_EQ(r.has_value(), c.ok) << c.name << ": " << (r ? "" : r.error().reason);
  }
  // Acceptance alone does not show that an array element lands in the right field, so the indent 2
  // is compared as well.
  auto bullet = read_block_data(block_with_type(R"({"BulletList":[2]})"));
  ASSERT_TRUE(bullet);
  EXPECT_EQ(bullet->block_type, nd::BlockType::bullet_list(2));
  auto missing = read_block_data(R"({"block_type":"Paragraph","Text":"x","ranges":[],"alignment":"Left"})");
  // Member names are case-sensitive: "Text" is passed over as an unknown member, so the fault
  // reported is the absent "text" and not the odd name.
  EXPECT_EQ(missing.error().reason, "missing field `text`");
  auto length = read_block_data(R"({"block_type":{"BulletList":[]},"text":"","ranges":[],"alignment":"Left"})");
  // The message gives the length found and the length expected, and the wording is compared
  // exactly.
  EXPECT_EQ(length.error().reason, "invalid length 0, expected struct variant BlockType::BulletList with 1 element");
}

// Round trip through the writer: the blocks read back must equal the ones written, including
// quotes, a line break, a four-byte character and optional references.
TEST(BlockJson, ReadsWhatTheWriterWrites) {
  std::vector<nd::BlockData> blocks;
  // Offsets count UTF-8 bytes. The text starts with three one-byte characters, so the emoji takes
  // bytes 3 to 7, which is exactly the rich link's range.
  blocks.push_back({nd::BlockType::task_list(1, 4, true), "do \xF0\x9F\x98\x80 \"it\"\n",
                    {{{0, 2}, nd::InlineStyle::of(nd::InlineStyle::Kind::Bold)},
                     {{3, 7}, nd::InlineStyle::rich_link("u", "t", nd::ReferenceLink{"A", "a", nd::ReferenceLinkForm::Collapsed})},
                     {{8, 10}, nd::InlineStyle::math(true)},
                     {{10, 11}, nd::InlineStyle::of(nd::InlineStyle::Kind::InlineHtml)}},
                    nd::BlockAlignment::Justify});
  blocks.push_back({nd::BlockType::table({"h"}, {{"c"}}, {nd::BlockAlignment::None}), "", {}, nd::BlockAlignment::Left});
  blocks.push_back({nd::BlockType::image("a b.png", 50), "alt", {}, nd::BlockAlignment::Center});
  // The envelope is written by hand and only the block list comes from the writer, so the member
  // names the reader expects are fixed by this text.
  const std::string json = R"({"format":"nuv-blocks-v1","text":"plain","blocks":)" +
                           nd::blocks_to_json_text(blocks) + R"(,"whole_blocks":true})";
  auto clip = read_block_clipboard(json);
  ASSERT_TRUE(clip) << clip.error().reason;
  EXPECT_EQ(clip->format, "nuv-blocks-v1");
  EXPECT_EQ(clip->text, "plain");
  EXPECT_TRUE(clip->whole_blocks);
  EXPECT_EQ(clip->blocks, blocks);
  // A fault in the last block refuses the whole clipboard.
  std::string broken = json;
  // Searching from the end finds the alignment of the image, the last block. The length 8 covers
  // the six letters and both quotes, so the result is still valid JSON with an unknown alignment
  // name.
  broken.replace(broken.rfind("\"Center\""), 8, "\"Middle\"");
  EXPECT_FALSE(read_block_clipboard(broken));
}

TEST(BlockJson, Limits) {
  // Nesting: 127 levels inside an unknown member still fit; 200 do not.
  auto nested = [](size_t depth) {
    // Every opened bracket is closed again, so the text is well-formed at any depth and only the
    // limit can refuse it.
    return R"({"block_type":"Paragraph","text":"","ranges":[],"alignment":"Left","x":)" + std::string(depth, '[') +
           std::string(depth, ']') + "}";
  };
  // The block's own object is one level, so 126 arrays inside it make 127.
  EXPECT_TRUE(read_block_data(nested(126)));
  auto deep = read_block_data(nested(200));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().reason, "recursion limit exceeded");
  // At this depth a reader that recursed without a bound would exhaust the stack, so returning an
  // error at all is the point of the check.
  auto very_deep = read_block_data(nested(100000));
  EXPECT_FALSE(very_deep);
  // Size: refused before any reading.
  const std::string huge(kMaxClipboardJsonBytes + 1, ' ');
  // One byte over the cap is enough. Position 0 fits a refusal made before the first byte is read.
  auto big = read_block_data(huge);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().position, 0u);
  // Counts: an unknown member with more values than the cap.
  std::string many = R"({"x":[)";
  // Each pass of the loop adds two bytes, so the space is reserved up front to avoid repeated
  // copying.
  many.reserve(kMaxClipboardJsonValues * 2 + 64);
  // The loop writes as many zeros as the cap allows and the tail adds one more, so the array alone
  // goes over the limit. The text has to stay within the byte cap, or the size refusal would come
  // first and the reason below would differ.
  for (size_t i = 0; i < kMaxClipboardJsonValues; ++i) many += "0,";
  many += R"(0],"block_type":"Paragraph","text":"","ranges":[],"alignment":"Left"})";
  auto counted = read_block_data(many);
  ASSERT_FALSE(counted);
  EXPECT_EQ(counted.error().reason, "too many values");
}

// Every proper prefix of a valid clipboard and every single-byte change of
// it is read to the end or refused with a reason; nothing crashes, and a
// refusal keeps nothing.
TEST(BlockJson, TruncatedAndMutatedClipboardsAreCleanRefusals) {
  // Two small blocks that still use links, a reference, a number, a table and alignments, so that
  // cuts and changed bytes fall in many parts of the reader. The text is kept short because the
  // reader runs once per prefix and up to fourteen times per byte.
  std::vector<nd::BlockData> blocks;
  blocks.push_back({nd::BlockType::ordered_list(1, 3), "x ð",
                    {{{0, 1}, nd::InlineStyle::link("u")},
                     {{2, 6}, nd::InlineStyle::inline_image("s", "t", nd::ReferenceLink{"L", "l", nd::ReferenceLinkForm::Full})}},
                    nd::BlockAlignment::Right});
  blocks.push_back({nd::BlockType::table({"a"}, {{"b"}}, {nd::BlockAlignment::Center}), "", {}, nd::BlockAlignment::Left});
  const std::string json = R"({"format":"nuv-blocks-v1","text":"t","blocks":)" + nd::blocks_to_json_text(blocks) +
                           R"(,"whole_blocks":false})";
  // The untouched text must be accepted first; otherwise the refusals below would prove nothing.
  ASSERT_TRUE(read_block_clipboard(json));
  // The length stops one short of the full text. The last byte is the brace that closes the
  // clipboard, so every prefix lacks it and must be refused, the empty one included.
  for (size_t n = 0; n < json.size(); ++n) {
    auto r = read_block_clipboard(std::string_view(json).substr(0, n));
    ASSERT_FALSE(r) << n;
    EXPECT_FALSE(r.error().reason.empty()) << n;
    // The position may equal n, because a cut text can fail exactly at its end.
    EXPECT_LE(r.error().position, n) << n;
  }
  // Characters that open, close or separate JSON values, the escape sign, pieces of numbers and
  // words, a space, and a byte that cannot begin a UTF-8 character.
  const char replacements[] = {'"', '{', '}', '[', ']', ',', ':', '\\', '0', '-', 'n', 'x', ' ', '\x80'};
  size_t accepted = 0;
  for (size_t i = 0; i < json.size(); ++i)
    for (char c : replacements) {
      // Writing the same byte again would leave the clipboard unchanged and count it as an
      // accepted mutation.
      if (json[i] == c) continue;
      std::string mutated = json;
      mutated[i] = c;
      auto r = read_block_clipboard(mutated);
      if (r) {
        ++accepted;  // e.g. a digit or a letter inside a string: still one whole clipboard
        // An accepted change may alter a value but must not lose or add a block.
        EXPECT_EQ(r->blocks.size(), blocks.size());
      } else {
        EXPECT_FALSE(r.error().reason.empty());
      }
    }
  // Without this, a reader that refused every changed text would pass the loop above.
  EXPECT_GT(accepted, 0u);
}

TEST(BlockJson, NestingThroughKnownMembersIsBounded) {
  // Arrays of arrays where a table's rows expect strings, deeper than the
  // budget: refused by the budget or by the element reader, never by the stack.
  const std::string deep_rows = R"({"block_type":{"Table":{"headers":[],"rows":)" + std::string(100000, '[') +
                                std::string(100000, ']') + R"(,"alignments":[]}},"text":"","ranges":[],"alignment":"Left"})";
  // Only the refusal is checked, not its reason, since either of the two readers may be the one
  // that stops.
  EXPECT_FALSE(read_block_data(deep_rows));
  // A variant object inside a variant object where a struct is expected.
  std::string nested_styles = R"({"block_type":"Paragraph","text":"","ranges":[{"range":[0,0],"style":)";
  // Each pass opens one object, and the line below closes all 5000, so the text is balanced and
  // the fault lies in an object where true or false belongs.
  for (int i = 0; i < 5000; ++i) nested_styles += R"({"Math":)";
  nested_styles += "true" + std::string(5000, '}') + R"(}],"alignment":"Left"})";
  EXPECT_FALSE(read_block_data(nested_styles));
  // The duplicate is refused before its (malformed) value is looked at.
  auto dup = read_block_data(R"({"text":"a","text":@,"block_type":"Paragraph","ranges":[],"alignment":"Left"})");
  ASSERT_FALSE(dup);
  // The sign after the second "text" is not JSON. A reader that parsed the value before checking
  // the name would report a syntax fault, so this exact reason proves the order.
  EXPECT_EQ(dup.error().reason, "duplicate field `text`");
}

}  // namespace
}  // namespace block_editor
