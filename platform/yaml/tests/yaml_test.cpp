/*
 * Checks the parser on its own: the shape, styles and positions of the tree, the null spellings,
 * aliases, the limits in ParseOptions and the wording of errors. Tests that need a limit lower it
 * in a local ParseOptions, so small inputs can stand just inside and just outside it. The last
 * test builds Error values by hand, as the shortening of long paths needs no parser.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/yaml/yaml.h"

namespace platform::yaml {
namespace {

TEST(YamlParse, ReadsOneDocumentWithStylesAndPositions) {
  auto r = parse(
      "font_family: 'Serif'\n"
      "size: 14\n"
      "roles:\n"
      "  heading_1:\n"
      "    italic: true\n"
      "list:\n"
      "- \"a\\tb\"\n"
      "- |\n"
      "  block\n"
      "empty:\n");
  ASSERT_TRUE(r.has_value()) << r.error().text();
  const Node& root = *r;
  ASSERT_TRUE(root.is_mapping());
  ASSERT_EQ(root.entry_count(), 5u);
  EXPECT_EQ(root.key(0).text(), "font_family");
  EXPECT_EQ(root.value(0).text(), "Serif");
  EXPECT_EQ(root.value(0).style(), Style::SingleQuoted);
  EXPECT_EQ(root.value(1).style(), Style::Plain);
  const Node* italic = root.find("roles")->find("heading_1")->find("italic");
  ASSERT_NE(italic, nullptr);
  // Positions count from 1 and name the value, not its key: four spaces and "italic: " fill 12
  // columns, so true begins at 13.
  EXPECT_EQ(italic->line(), 5u);
  EXPECT_EQ(italic->column(), 13u);
  const Node& list = *root.find("list");
  ASSERT_TRUE(list.is_sequence());
  EXPECT_EQ(list.items()[0].text(), "a\tb");
  EXPECT_EQ(list.items()[0].style(), Style::DoubleQuoted);
  // A literal block without a chomping sign keeps one final line break.
  EXPECT_EQ(list.items()[1].text(), "block\n");
  EXPECT_EQ(list.items()[1].style(), Style::Literal);
  EXPECT_TRUE(root.find("empty")->is_empty_plain());
  EXPECT_TRUE(root.find("empty")->is_null());
}

TEST(YamlParse, TellsNullSpellings) {
  struct NullCase {
    const char* text;
    bool null;
  };
  // A tag outweighs the text: "!!null x" is null and "!!str ~" is not. Quotes also rule null out,
  // even around nothing, while a bare "---" leaves an empty plain scalar, which is null.
  const NullCase cases[] = {{"~", true},     {"null", true},   {"Null", true},  {"NULL", true},
                            {"nUll", false}, {"'~'", false},   {"\"\"", false}, {"---\n", true},
                            {"!!null x", true}, {"!!str ~", false}};
  for (const NullCase& c : cases) {
    auto r = parse(c.text);
    ASSERT_TRUE(r.has_value()) << c.text;
    EXPECT_EQ(r->is_null(), c.null) << c.text;
  }
}

TEST(YamlParse, RefusesWhatIsNotExactlyOneDocument) {
  struct BadCase {
    std::string text;
    std::string error;
  };
  // Where a message has two positions, the first belongs to what was being parsed and the last to
  // the fault itself. The path names the slot being filled: in "a: [1, 2" two items are done,
  // hence a[2]. For the bytes C3 28 the fault is the second byte, which should have continued the
  // character, so the column is 5 and not 4.
  const BadCase cases[] = {
      {"", "EOF while parsing a value"},
      {"# only a comment\n", "EOF while parsing a value"},
      {"a: 1\n---\nb: 2\n", "deserializing from YAML containing more than one document is not supported at line 2 column 1"},
      {"a: 1\nb\n", "could not find expected ':', while scanning a simple key at line 2 column 1 at line 3 column 1"},
      {"a: [1, 2\n", "a[2]: did not find expected ',' or ']', while parsing a flow sequence at line 1 column 4 at line 2 column 1"},
      {"a: *missing\n", "a: unknown anchor at line 1 column 4"},
      {"a: \xFF\n", "stream did not contain valid UTF-8 at line 1 column 4"},
      {"a: 1\nb: \xC3\x28\n", "stream did not contain valid UTF-8 at line 2 column 5"},
      {"roles:\n  x: 1\n y: 2\n", "did not find expected key, while parsing a block mapping at line 1 column 1 at line 3 column 2"},
  };
  for (const BadCase& c : cases) {
    auto r = parse(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().text(), c.error) << c.text;
  }
  // An empty view without storage is refused like empty text, not a crash.
  auto none = parse(std::string_view());
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().text(), "EOF while parsing a value");
}

TEST(YamlParse, SkipsAUtf8ByteOrderMark) {
  auto r = parse("\xEF\xBB\xBF" "a: 1\n");
  ASSERT_TRUE(r.has_value());
  // The mark must not end up in the first key, or a lookup of "a" would miss it.
  EXPECT_EQ(r->key(0).text(), "a");
}

TEST(YamlParse, FollowsAliasesWithinBudget) {
  auto r = parse("base: &b {size: 14, italic: true}\ncopy: *b\n");
  ASSERT_TRUE(r.has_value()) << r.error().text();
  // The two nodes lie on different lines; equality leaves positions out.
  EXPECT_EQ(*r->find("copy"), *r->find("base"));

  // Each level doubles the expansion: refused long before it grows.
  std::string bomb = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  // Each list holds ten aliases of the one before, so a1 stands for 100 scalars and a11 would
  // stand for 10^12.
  for (int i = 1; i < 12; ++i) {
    std::string prev = "*a" + std::to_string(i - 1);
    bomb += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [" + prev + ", " + prev + ", " +
            prev + ", " + prev + ", " + prev + ", " + prev + ", " + prev + ", " + prev + ", " + prev +
            ", " + prev + "]\n";
  }
  auto refused = parse(bomb);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, kRepetitionLimit);

  // Large scalars repeated through aliases count their bytes.
  ParseOptions small;
  // The size of the text is added to this limit: 619 bytes of input allow 1619. Keys, the value of
  // a and its kept copy come to 1202 when b is reached, and the 600 of the first alias go past the
  // limit.
  small.max_expanded_bytes = 1000;
  std::string big = "a: &a " + std::string(600, 'x') + "\nb: *a\nc: *a\n";
  EXPECT_FALSE(parse(big, small).has_value());
}

TEST(YamlParse, LimitsDepthAndSize) {
  std::string deep;
  // 64 open sequences are the deepest nesting accepted by default; the wrapped text below opens a
  // 65th.
  for (int i = 0; i < 64; ++i) deep += "[";
  for (int i = 0; i < 64; ++i) deep += "]";
  EXPECT_TRUE(parse(deep).has_value());
  auto refused = parse("[" + deep + "]");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, kRecursionLimit);
  // Any refusal will do here; which limit gives it is not checked.
  EXPECT_FALSE(parse(std::string(1'000'000, '[')).has_value());

  ParseOptions few;
  // The sequence counts as a node too, so four scalars make exactly five and the fifth scalar is
  // one too many.
  few.max_nodes = 5;
  EXPECT_TRUE(parse("[a, b, c, d]", few).has_value());
  EXPECT_EQ(parse("[a, b, c, d, e]", few).error().text(),
            "[4]: YAML document exceeds its node limit at line 1 column 14");

  ParseOptions options;
  options.max_input_bytes = 8;
  // The limit is inclusive: this text is 8 bytes, the next one 9. The refusal has no position
  // because it comes before any parsing.
  EXPECT_TRUE(parse("a: 12345", options).has_value());
  auto big = parse("a: 123456", options);
  ASSERT_FALSE(big.has_value());
  EXPECT_EQ(big.error().text(), kInputTooLarge);
}

TEST(YamlParse, RefusesDuplicateKeysWhenAsked) {
  const char* text = "a: 1\nb:\n  c: 1\n  c: 2\n";
  auto kept = parse(text);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->find("b")->entry_count(), 2u);
  // By default both entries stay in the tree and find returns the last.
  EXPECT_EQ(kept->find("b")->find("c")->text(), "2");
  ParseOptions options;
  options.refuse_duplicate_keys = true;
  auto refused = parse(text, options);
  ASSERT_FALSE(refused.has_value());
  // The path stops at b, the mapping that holds the key twice, because the second c has not been
  // added when the fault is found.
  EXPECT_EQ(refused.error().text(), "b: duplicate entry with key \"c\" at line 4 column 3");
}

TEST(YamlError, LongPathsFollowTheReasonShortened) {
  // 121 bytes: an x and forty indexes of three bytes each. Brackets stand at 1, 4, 7 and so on, so
  // the front is cut at 22, after seven indexes, and the back starts at 97, leaving eight.
  const std::string deep = "x" + [] {
    std::string p;
    for (int i = 0; i < 40; ++i) p += "[0]";
    return p;
  }();
  // "é" is two bytes: a cut never splits it.
  const std::string accents = std::string(23, 'a') + "\u00e9" + std::string(40, 'b') + "\u00e9" + std::string(23, 'c');
  struct Case {
    Error error;
    std::string text;
  };
  const Case cases[] = {
      {{"bad", "", 2, 3}, "bad at line 2 column 3"},
      {{"bad", "roles.heading_1.font_size", 2, 3}, "roles.heading_1.font_size: bad at line 2 column 3"},
      {{"bad", std::string(64, 'k'), 0, 0}, std::string(64, 'k') + ": bad"},
      {{"bad", std::string(65, 'k'), 0, 0}, "bad, in " + std::string(24, 'k') + "\u2026" + std::string(24, 'k')},
      {{std::string(kRecursionLimit), deep, 1, 44}, "recursion limit exceeded at line 1 column 44, in x[0][0][0][0][0][0][0]\u2026[0][0][0][0][0][0][0][0]"},
      {{"bad", accents, 0, 0}, "bad, in " + std::string(23, 'a') + "\u2026" + std::string(23, 'c')},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.text(), c.text) << c.error.path;
  // Keys are cut where they start.
  const std::string keys = "roles.heading_1.font_size.very_long_key_name.another_long_key_name.leaf";
  EXPECT_EQ((Error{"bad", keys, 0, 0}.text()), "bad, in roles.heading_1\u2026.leaf");
}

}  // namespace
}  // namespace platform::yaml
