/*
 * Pins the exact text that the emitter and its quoting and number helpers write, then reads it
 * back with parse, resolve and read_f32 to show that the values survive. A change in indentation,
 * quoting or escapes therefore fails here even where the result is still valid YAML. The tests
 * built on tables print the input with a failure, since one loop runs many cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/yaml/emit.h"
#include "platform/yaml/read.h"

namespace platform::yaml {
namespace {

TEST(YamlEmit, WritesBlockMappingsAndSequences) {
  Emitter e;
  e.begin_mapping()
      .key("font_family").string("Serif")
      .key("base_font_size").f32(16.0f)
      .key("roles").begin_mapping()
      .key("heading_1").begin_mapping().key("font_weight").f32(700.0f).key("italic").boolean(false).end_mapping()
      .end_mapping()
      .key("assets").begin_sequence().string("a.png").begin_mapping().key("x").unsigned_number(1).key("y").null().end_mapping().begin_sequence().string("p").string("q").end_sequence().end_sequence()
      .key("none").begin_mapping().end_mapping()
      .key("nothing").begin_sequence().end_sequence()
      .end_mapping();
  // A sequence under a key starts at the key's own column, while a nested mapping goes in by two.
  // YAML 1.1 lists a plain y among its booleans, hence the quotes expected around that key.
  EXPECT_EQ(e.text(),
            "font_family: Serif\n"
            "base_font_size: 16.0\n"
            "roles:\n"
            "  heading_1:\n"
            "    font_weight: 700.0\n"
            "    italic: false\n"
            "assets:\n"
            "- a.png\n"
            "- x: 1\n"
            "  'y': ~\n"
            "- - p\n"
            "  - q\n"
            "none: {}\n"
            "nothing: []\n");
  auto back = parse(e.text());
  ASSERT_TRUE(back.has_value()) << back.error().text();
  // Item 2 of assets is the inner sequence, so this also shows that the compact form "- - p" nests
  // as meant.
  EXPECT_EQ(back->find("assets")->items()[2].items()[1].text(), "q");

  Emitter empty;
  empty.begin_mapping().end_mapping();
  EXPECT_EQ(empty.text(), "{}\n");
}

// A reader takes a key for one only within 1024 characters of its start:
// longer keys, beside short ones, read back with values of every kind.
TEST(YamlEmit, LongKeysReadBack) {
  for (std::size_t length : {1000u, 1021u, 1022u, 1023u, 1024u, 1025u, 5000u}) {
    // The pieces make bytes, characters and written length differ: é is two bytes but one
    // character, and a quote with a line break needs escapes. A two-byte piece can pass the asked
    // length by one: 1021 gives a key of 1022 bytes.
    for (const std::string& piece : {std::string("k"), std::string("\xC3\xA9"), std::string("\"\n")}) {
      std::string key;
      while (key.size() < length) key += piece;
      Emitter e;
      e.begin_mapping()
          .key(key).string("v")
          .key(key + "m").begin_mapping().key(key).string("inner").end_mapping()
          .key(key + "s").begin_sequence().string("x").end_sequence()
          .key("next").string("w")
          .end_mapping();
      auto back = parse(e.text());
      ASSERT_TRUE(back.has_value()) << length << ": " << back.error().text();
      ASSERT_EQ(back->entry_count(), 4u) << length;
      EXPECT_EQ(back->key(0).text(), key);
      EXPECT_EQ(back->value(0).text(), "v");
      EXPECT_EQ(back->value(1).key(0).text(), key);
      EXPECT_EQ(back->value(1).value(0).text(), "inner");
      EXPECT_EQ(back->value(2).items().at(0).text(), "x");
      EXPECT_EQ(back->key(3).text(), "next");
    }
  }
}

TEST(YamlEmit, QuotesStringsThatWouldReadBackDifferently) {
  struct QuoteCase {
    std::string in;
    std::string out;
  };
  // Some literals are split after a hex escape because the escape takes in the hex digits that
  // follow: "\x07esc" would swallow the e. The nul case passes its length, or the string would end
  // before the zero byte.
  const QuoteCase cases[] = {
      {"Serif", "Serif"},
      {"Segoe UI", "Segoe UI"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"14", "'14'"},
      {"1.5", "'1.5'"},
      {".inf", "'.inf'"},
      {"true", "'true'"},
      {"yes", "'yes'"},
      {"null", "'null'"},
      {"~", "'~'"},
      {"", "''"},
      {" padded ", "' padded '"},
      {"a: b", "'a: b'"},
      {"x #y", "'x #y'"},
      {"- item", "'- item'"},
      {"-x", "-x"},
      {"*ref", "'*ref'"},
      {"it's", "it's"},
      {"'quoted'", "'''quoted'''"},
      {"---", "'---'"},
      {"a\tb", "'a\tb'"},
      {"two\nlines", "\"two\\nlines\""},
      {std::string("nul\0", 4), "\"nul\\0\""},
      {"bell\x07" "esc\x1b" "del\x7f", "\"bell\\aesc\\edel\\x7F\""},
      {"nel\xC2\x85" "ls\xE2\x80\xA8" "bom\xEF\xBB\xBF", "\"nel\\Nls\\Lbom\\uFEFF\""},
      {"bad\xFF", "\"bad\xEF\xBF\xBD\""},
  };
  for (const QuoteCase& c : cases) {
    std::string quoted = quote_string(c.in);
    EXPECT_EQ(quoted, c.out) << c.in;
    auto back = parse("v: " + quoted + "\n");
    ASSERT_TRUE(back.has_value()) << quoted << ": " << back.error().text();
    const Node& v = *back->find("v");
    // The invalid byte comes out as U+FFFD, so this input cannot read back equal.
    if (c.in != "bad\xFF") {
      EXPECT_EQ(v.text(), c.in) << quoted;
      // Equal text is not enough: 14 without quotes would keep its text but resolve as an integer.
      EXPECT_EQ(resolve(v).type, ScalarType::String) << quoted;
    }
  }
}

TEST(YamlEmit, DoubleQuotesWithEveryNonPrintableEscaped) {
  EXPECT_EQ(double_quoted("Title \"x\"\t\\"), "\"Title \\\"x\\\"\\t\\\\\"");
  // The escape \x80 names the code point U+0080, which the input holds as the two bytes C2 80.
  EXPECT_EQ(double_quoted("\x01\xC2\x80\xEF\xBF\xBE"), "\"\\x01\\x80\\uFFFE\"");
  auto back = parse("t: " + double_quoted("\x01\xC2\x80 \xF0\x9F\x98\x80\r\n") + "\n");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->find("t")->text(), "\x01\xC2\x80 \xF0\x9F\x98\x80\r\n");
}

TEST(YamlEmit, WritesNumbersThatReadBack) {
  struct FloatCase {
    float value;
    const char* text;
  };
  const FloatCase cases[] = {{14.0f, "14.0"}, {1.57f, "1.57"}, {0.0f, "0.0"}, {-4.0f, "-4.0"},
                             {std::numeric_limits<float>::infinity(), ".inf"},
                             {-std::numeric_limits<float>::infinity(), "-.inf"}};
  for (const FloatCase& c : cases) {
    EXPECT_EQ(format_f32(c.value), c.text);
    // 1.57 has no exact float, so the short text must round back to the very same one.
    EXPECT_EQ(read_f32(parse(c.text).value(), "").value(), c.value);
  }
  // NaN is unequal to itself, so its text alone is compared, outside the loop.
  EXPECT_EQ(format_f32(std::nanf("")), ".nan");
}

}  // namespace
}  // namespace platform::yaml
