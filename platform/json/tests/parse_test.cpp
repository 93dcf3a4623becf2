/*
 * Runs parse over short texts and checks either the exact error text with its position or the tree
 * that comes back: kinds, positions, number forms and members. Later tests set one ParseOptions
 * field at a time, for nesting depth, input size and duplicate members, and compare with the
 * default behaviour. The closing tests check UTF-8 validation on its own and show that copied,
 * moved and partly reassigned trees stay independent.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/json/json.h"

namespace platform::json {
namespace {

struct BadCase {
  // A std::string rather than a const char*, because one row carries a NUL byte: the length 4 in
  // std::string("[1]\0", 4) keeps it, and the parser must refuse it as a trailing character.
  std::string text;
  std::string error;  // Error::text()
};

TEST(JsonParse, RefusesMalformedTextWithReasonAndPosition) {
  const BadCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{}{}", "trailing characters at line 1 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{a:1}", "key must be a string at line 1 column 2"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"// c\n1", "expected value at line 1 column 1"},
      {"/* c */ 1", "expected value at line 1 column 1"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"NaN", "expected value at line 1 column 1"},
      {"'a'", "expected value at line 1 column 1"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"+1", "expected value at line 1 column 1"},
      {"1e999", "number out of range at line 1 column 1"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
      {"\"\\uD800\"", "lone leading surrogate in hex escape at line 1 column 8"},
      {"\"\\uDC00\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xC3\x28\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xC0\xAF\"", "invalid unicode code point at line 1 column 2"},
      {"[\n  1,\n  x]", "expected value at line 3 column 3"},
      {std::string("[1]\0", 4), "trailing characters at line 1 column 4"},
  };
  for (const BadCase& c : cases) {
    auto r = parse(c.text);
    // Leaves the test when a text is accepted, since error() may not be read from a result that
    // holds a value; the rows after it are then not run.
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().text(), c.error) << c.text;
  }
}

TEST(JsonParse, ReadsEveryKindWithPositions) {
  auto r = parse(" {\"a\": [true, false, null],\n \"b\": \"x\\u00e9\\uD83D\\uDE00\\n\\/\",\"c\":{}} \r\n\t");
  ASSERT_TRUE(r.has_value()) << r.error().text();
  const Value& v = *r;
  ASSERT_TRUE(v.is_object());
  // A position is that of the value's first byte. The leading space puts the object at column 2,
  // and the f of false is the fifteenth byte of the first line.
  EXPECT_EQ(v.line(), 1u);
  EXPECT_EQ(v.column(), 2u);
  ASSERT_EQ(v.members().size(), 3u);
  const Value& a = v.members()[0].value;
  ASSERT_TRUE(a.is_array());
  EXPECT_EQ(a.items()[0], Value::boolean(true));
  EXPECT_EQ(a.items()[1], Value::boolean(false));
  EXPECT_TRUE(a.items()[2].is_null());
  EXPECT_EQ(a.items()[1].column(), 15u);
  const Value& b = *v.find("b");
  // The escape 00e9 becomes two bytes, C3 A9. The surrogates D83D and DE00 join into one code
  // point, 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes four bytes.
  EXPECT_EQ(b.as_string(), "x\xC3\xA9\xF0\x9F\x98\x80\n/");
  EXPECT_EQ(b.line(), 2u);
  EXPECT_EQ(b.column(), 7u);
  EXPECT_TRUE(v.find("c")->is_object());
  EXPECT_EQ(v.find("zzz"), nullptr);
}

TEST(JsonParse, TellsIntegersFromFractions) {
  struct NumberCase {
    const char* text;
    NumberForm form;
    // As doubles, 18446744073709551615 and 18446744073709551616 are both 2^64, so for these two
    // rows only the form tells the results apart.
    double value;
  };
  // A fraction or exponent makes a Float even when the value is whole, as with 1e2. Other numbers
  // go by range: up to 2^64-1 Unsigned, above that BigInteger, from -1 down to -2^63 Negative, and
  // lower ones Float. -0 is a Float because an integer zero has no sign. 1e-400 quietly becomes 0,
  // while 1e999 is refused.
  const NumberCase cases[] = {
      {"0", NumberForm::Unsigned, 0},
      {"18446744073709551615", NumberForm::Unsigned, 18446744073709551615.0},
      {"18446744073709551616", NumberForm::BigInteger, 18446744073709551616.0},
      {"-1", NumberForm::Negative, -1},
      {"-9223372036854775808", NumberForm::Negative, -9223372036854775808.0},
      {"-9223372036854775809", NumberForm::Float, -9223372036854775809.0},
      {"-0", NumberForm::Float, 0},
      {"1.0", NumberForm::Float, 1},
      {"1e2", NumberForm::Float, 100},
      {"1E-2", NumberForm::Float, 0.01},
      {"-2.5e+3", NumberForm::Float, -2500},
      {"1e-400", NumberForm::Float, 0},
  };
  for (const NumberCase& c : cases) {
    auto r = parse(c.text);
    ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error().text();
    EXPECT_EQ(r->number_form(), c.form) << c.text;
    EXPECT_EQ(r->as_double(), c.value) << c.text;
  }
  EXPECT_EQ(parse("18446744073709551615")->as_u64(), UINT64_MAX);
  EXPECT_EQ(parse("-5")->as_i64(), -5);
  EXPECT_FALSE(parse("1.0")->as_u64().has_value());
  auto big = parse("340282366920938463463374607431768211455");
  // All 128 bits set is 2^128-1. One more still parses, as a big integer, but no longer fits the
  // accessor, which comes back empty.
  EXPECT_EQ(big->as_u128(), ~static_cast<unsigned __int128>(0));
  EXPECT_FALSE(parse("340282366920938463463374607431768211456")->as_u128().has_value());
}

TEST(JsonParse, LimitsNesting) {
  // A depth of 2 gives "[[]]": the innermost array is empty, and it counts as a level.
  auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse(nested(127)).has_value());
  auto deep = parse(nested(128));
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().message, "recursion limit exceeded");
  ParseOptions options;
  options.max_nesting = 128;
  EXPECT_TRUE(parse(nested(128), options).has_value());
  // Hostile depth is refused without exhausting the stack.
  EXPECT_FALSE(parse(std::string(10'000'000, '['), options).has_value());
  EXPECT_FALSE(parse(std::string(100000, '{'), options).has_value());
}

TEST(JsonParse, RefusesInputAboveTheSizeCapBeforeReading) {
  ParseOptions options;
  // Four bytes are exactly at the cap and pass. In the second text the fifth byte is only a space,
  // yet it counts too.
  options.max_input_bytes = 4;
  EXPECT_TRUE(parse("[1] ", options).has_value());
  auto r = parse("[1]  ", options);
  ASSERT_FALSE(r.has_value());
  // This error has no "at line L column C" part, unlike the parse errors above.
  EXPECT_EQ(r.error().text(), kInputTooLarge);
}

TEST(JsonParse, HandlesDuplicateMembersPerPolicy) {
  const std::string text = "{\"a\":1,\"b\":2,\"a\":3}";
  auto kept = parse(text);
  ASSERT_TRUE(kept.has_value());
  // By default the parser keeps every member given, and find returns the last one of that name.
  EXPECT_EQ(kept->members().size(), 3u);
  EXPECT_EQ(kept->find("a")->as_u64(), 3u);

  ParseOptions last_wins;
  last_wins.duplicates = Duplicates::LastWins;
  auto merged = parse(text, last_wins);
  ASSERT_TRUE(merged.has_value());
  ASSERT_EQ(merged->members().size(), 2u);
  // The later value takes the place of the first "a", so the order stays a, b and the value is 3.
  EXPECT_EQ(merged->members()[0].key, "a");
  EXPECT_EQ(merged->members()[0].value.as_u64(), 3u);

  ParseOptions refuse;
  refuse.duplicates = Duplicates::Refuse;
  auto refused = parse(text, refuse);
  ASSERT_FALSE(refused.has_value());
  // The position is the opening quote of the second "a" key, byte 14.
  EXPECT_EQ(refused.error().text(), "duplicate field `a` at line 1 column 14");

  // Large objects take the hashed path.
  std::string wide = "{";
  // Each member ends in a comma because one more follows: k7 comes again as member 41, so merging
  // leaves 40 and changes k7 from 7 to 0.
  for (int i = 0; i < 40; ++i) wide += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  wide += "\"k7\":0}";
  EXPECT_FALSE(parse(wide, refuse).has_value());
  auto wide_merged = parse(wide, last_wins);
  ASSERT_TRUE(wide_merged.has_value());
  EXPECT_EQ(wide_merged->members().size(), 40u);
  EXPECT_EQ(wide_merged->find("k7")->as_u64(), 0u);
}

TEST(JsonParse, ValidatesUtf8) {
  EXPECT_TRUE(is_valid_utf8("plain ascii and \xC3\xA9 and \xF0\x9F\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("\xFF"));
  // E2 opens a three-byte sequence, but the text ends after two of its bytes.
  EXPECT_FALSE(is_valid_utf8("abc\xE2\x82"));
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(is_valid_utf8("\xED\xB0\x80"));      // surrogate
}

TEST(JsonParse, CopiesAndComparesTrees) {
  auto r = parse("{\"a\":[1,-2,3.5,\"s\",{\"b\":null}],\"n\":99999999999999999999}");
  ASSERT_TRUE(r.has_value());
  Value copy = *r;
  EXPECT_EQ(copy, *r);
  Value moved = std::move(copy);
  EXPECT_EQ(moved, *r);
  // Changes the nested 1 to 2 in the moved tree only. If a copy shared its nodes with the source,
  // *r would change as well and the two would still be equal.
  moved.mutable_members()[0].value.mutable_items()[0] = Value::unsigned_number(2);
  EXPECT_FALSE(moved == *r);
  EXPECT_EQ(r->find("n")->big_integer_digits(), "99999999999999999999");
  // Taking a part of a tree in place of the whole.
  Value whole = *r;
  // The value assigned lives inside the tree it replaces, so it must be taken out before the old
  // members go. The assignment from items()[4] below does the same by copying.
  whole = std::move(whole.mutable_members()[0].value);
  ASSERT_TRUE(whole.is_array());
  EXPECT_EQ(whole.items().size(), 5u);
  whole = whole.items()[4];
  EXPECT_TRUE(whole.find("b")->is_null());
}

}  // namespace
}  // namespace platform::json
