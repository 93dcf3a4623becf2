/*
 * Drives Writer through chained calls and compares the exact text in both layouts, then checks
 * escaping, number formatting and whole trees. Each begin needs its end, and in an object key()
 * comes before the value; commas and indentation then follow from the calls. The float and tree
 * tests also parse the written text again and compare the values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/json/read.h"
#include "platform/json/writer.h"

namespace platform::json {
namespace {

TEST(JsonWriter, WritesCompactTextInTheGivenKeyOrder) {
  Writer w;
  w.begin_object()
      .key("state")
      .string("Prepare")
      .key("detail")
      .begin_object()
      .key("owner_pid")
      .unsigned_number(42)
      .key("envelope")
      .begin_array()
      .unsigned_number(123)
      .unsigned_number(34)
      .end_array()
      .key("empty")
      .begin_array()
      .end_array()
      .key("none")
      .null()
      .key("flag")
      .boolean(false)
      .key("neg")
      .signed_number(-7)
      .end_object()
      .end_object();
  EXPECT_EQ(w.text(),
            "{\"state\":\"Prepare\",\"detail\":{\"owner_pid\":42,\"envelope\":[123,34],\"empty\":[],"
            "\"none\":null,\"flag\":false,\"neg\":-7}}");
}

TEST(JsonWriter, WritesPrettyTextWithTwoSpaces) {
  Writer list(Layout::Pretty);
  list.begin_array().string("C:\\a.md").string("/b.md").end_array();
  EXPECT_EQ(list.text(), "[\n  \"C:\\\\a.md\",\n  \"/b.md\"\n]");

  // An empty container stays on one line in the pretty layout too.
  Writer empty(Layout::Pretty);
  empty.begin_array().end_array();
  EXPECT_EQ(empty.text(), "[]");

  Writer obj(Layout::Pretty);
  obj.begin_object().key("a").begin_object().end_object().key("b").begin_object().key("c").unsigned_number(1).end_object().end_object();
  EXPECT_EQ(obj.text(), "{\n  \"a\": {},\n  \"b\": {\n    \"c\": 1\n  }\n}");
}

TEST(JsonWriter, EscapesStringsTheSharedWay) {
  struct EscapeCase {
    std::string in;
    std::string out;
  };
  const EscapeCase cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {std::string("\0\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
      {"\x7f/\xC3\xA9\xE2\x80\xA8", "\"\x7f/\xC3\xA9\xE2\x80\xA8\""},
      {"bad\xFFtail", "\"bad\xEF\xBF\xBDtail\""},
      {"a long run of plain text to pass the eight-byte steps \"x\"", "\"a long run of plain text to pass the eight-byte steps \\\"x\\\"\""},
  };
  for (const EscapeCase& c : cases) {
    std::string out;
    append_string(out, c.in);
    EXPECT_EQ(out, c.out);
  }
}

TEST(JsonWriter, FormatsNumbersShortestThatReadBack) {
  struct FloatCase {
    float value;
    const char* text;
  };
  // Whole values get ".0" so that they read back as floats; 1e+20 has an exponent and needs none.
  const FloatCase cases[] = {{14.0f, "14.0"}, {12.5f, "12.5"}, {1.57f, "1.57"}, {700.0f, "700.0"},
                             {0.1f, "0.1"},   {-4.0f, "-4.0"}, {1e20f, "1e+20"}};
  for (const FloatCase& c : cases) {
    Writer w;
    w.f32(c.value);
    EXPECT_EQ(w.text(), c.text);
    EXPECT_EQ(read_f32(parse(w.text()).value()).value(), c.value);
  }
  EXPECT_EQ(format_f32(14.0f, false), "14");
  EXPECT_EQ(format_f64(0.1), "0.1");
  // JSON has no infinity or NaN, so both become null and still count as elements for the commas.
  Writer nonfinite;
  nonfinite.begin_array()
      .f32(std::numeric_limits<float>::infinity())
      .f64(std::nan(""))
      .u128(~static_cast<unsigned __int128>(0))
      .end_array();
  EXPECT_EQ(nonfinite.text(), "[null,null,340282366920938463463374607431768211455]");
}

TEST(JsonWriter, RoundTripsTrees) {
  // The compact output must match byte for byte, so these texts have no spaces and spell numbers
  // and escapes as the writer does.
  const char* texts[] = {
      "{\"a\":[1,-2,3.5,\"s\\n\",{\"b\":null,\"c\":true}],\"n\":99999999999999999999,\"e\":{}}",
      "[]",
      "\"x\"",
  };
  for (const char* text : texts) {
    auto v = parse(text);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(to_text(*v), text);
    auto again = parse(to_text(*v, Layout::Pretty));
    ASSERT_TRUE(again.has_value());
    // Positions differ between the two layouts, so equality must depend on content alone.
    EXPECT_EQ(*again, *v);
  }
}

}  // namespace
}  // namespace platform::json
