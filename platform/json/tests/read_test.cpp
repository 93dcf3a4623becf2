/*
 * Parses small texts and runs the typed readers over the trees, checking accepted values and the
 * exact refusal texts. The constexpr specs and the variant list below are the shapes the tables
 * are read against; in a table, an empty error string marks a row that must be accepted. Records,
 * map spans and variant payloads point into the parsed tree, so its Value must outlive them, while
 * the scalar readers return values of their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/json/read.h"

namespace platform::json {
namespace {

// Uses EXPECT because ASSERT returns without a value, which a function with a result does not
// allow. A text that fails to parse is therefore recorded as a failure, and the test goes on with
// a default Value.
Value must_parse(std::string_view text) {
  auto r = parse(text);
  EXPECT_TRUE(r.has_value()) << text << ": " << (r ? "" : r.error().text());
  return r ? std::move(*r) : Value();
}

// A small stand-in for a store's record: an image with a required source and
// an optional width, readable as an object or as a two-element array.
constexpr Field kImageFields[] = {{"src"}, {"width_percent", Presence::Optional}};
// The order of the fields gives the index for at() and get(): src is 0, width_percent is 1. The
// last argument turns on the array form; unknown members are skipped, as refuse_unknown stays
// false.
constexpr RecordSpec kImage{"struct variant BlockType::Image", kImageFields, true};

constexpr Field kRangeFields[] = {{"start"}, {"end"}};
// Here unknown members are refused as well. The last text replaces the usual count wording, so []
// gives "expected struct Range" without "with 2 elements".
constexpr RecordSpec kRange{"struct Range", kRangeFields, true, true, "struct Range"};

// The two Defaulted fields stand last, so the array form may stop before them: ["System",14] is
// complete, while ["System"] lacks a required element. The error text still counts all 4 fields.
constexpr Field kStyleFields[] = {{"font_family"},
                                  {"base_font_size"},
                                  {"style_preset", Presence::Defaulted},
                                  {"roles", Presence::Defaulted}};
constexpr RecordSpec kStyle{"struct DocumentStyle", kStyleFields, true};

struct RecordCase {
  const char* text;
  const RecordSpec* spec;
  const char* error;  // empty: accepted
};

TEST(JsonRecord, ChecksShapeMembersAndArrayForm) {
  // A missing field or a wrong length is placed at the start of the record, but a duplicate or
  // unknown member at its value: the second "a" of the src row is at column 18, and the 0 of x at
  // column 24. Names match by exact case, so "Src" is skipped as unknown and src is then missing.
  // An Optional field may be left out of an object, yet the array form needs its element, if only
  // as null.
  const RecordCase cases[] = {
      {"{\"src\":\"a.png\"}", &kImage, ""},
      {"{\"width_percent\":null,\"src\":\"a.png\",\"extra\":[{\"x\":[1,{}]}]}", &kImage, ""},
      {"{}", &kImage, "missing field `src` at line 1 column 1"},
      {"{\"src\":\"a\",\"src\":\"a\"}", &kImage, "duplicate field `src` at line 1 column 18"},
      {"{\"Src\":\"a\"}", &kImage, "missing field `src` at line 1 column 1"},
      {"[\"a.png\",null]", &kImage, ""},
      {"[\"a.png\"]", &kImage,
       "invalid length 1, expected struct variant BlockType::Image with 2 elements at line 1 column 1"},
      {"[\"a.png\",1,2]", &kImage, "trailing characters at line 1 column 12"},
      {"\"Image\"", &kImage,
       "invalid type: string \"Image\", expected struct variant BlockType::Image at line 1 column 1"},
      {"null", &kImage, "invalid type: null, expected struct variant BlockType::Image at line 1 column 1"},
      {"{\"start\":1,\"end\":2}", &kRange, ""},
      {"[1,2]", &kRange, ""},
      {"[]", &kRange, "invalid length 0, expected struct Range at line 1 column 1"},
      {"{\"start\":1,\"end\":2,\"x\":0}", &kRange,
       "unknown field `x`, expected `start` or `end` at line 1 column 24"},
      {"[\"System\",14]", &kStyle, ""},
      {"[\"System\"]", &kStyle,
       "invalid length 1, expected struct DocumentStyle with 4 elements at line 1 column 1"},
      {"{\"base_font_size\":14}", &kStyle, "missing field `font_family` at line 1 column 1"},
  };
  for (const RecordCase& c : cases) {
    // Has to be a variable that lives as long as r, because the Record holds pointers into this
    // tree and copies nothing.
    Value v = must_parse(c.text);
    auto r = read_record(v, *c.spec);
    if (c.error[0] == '\0') {
      EXPECT_TRUE(r.has_value()) << c.text << ": " << r.error().text();
    } else {
      ASSERT_FALSE(r.has_value()) << c.text;
      EXPECT_EQ(r.error().text(), c.error) << c.text;
    }
  }
}

TEST(JsonRecord, GivesFieldsByIndexTellingAbsentFromNull) {
  Value v = must_parse("{\"width_percent\":null,\"src\":\"a\"}");
  auto r = read_record(v, kImage);
  ASSERT_TRUE(r.has_value());
  // at() dereferences without a check, so it is for Required fields such as src; an Optional one
  // left out would be a null pointer.
  EXPECT_EQ(read_string(r->at(0)).value(), "a");
  // get() keeps the two cases apart: a null that was written gives a pointer to a null value, a
  // member left out gives nullptr. present() turns both into nullptr.
  ASSERT_NE(r->get(1), nullptr);
  EXPECT_TRUE(r->get(1)->is_null());
  EXPECT_EQ(r->present(1), nullptr);
  auto width = read_optional<uint8_t>(r->get(1), read_u8);
  // Two layers: the outer result says that reading succeeded, the inner optional that there was no
  // value. A null passes the first and leaves the second empty.
  ASSERT_TRUE(width.has_value());
  EXPECT_FALSE(width->has_value());

  Value absent = must_parse("{\"src\":\"a\"}");
  auto r2 = read_record(absent, kImage);
  ASSERT_TRUE(r2.has_value());
  EXPECT_EQ(r2->get(1), nullptr);

  Value given = must_parse("[\"a\",50]");
  auto r3 = read_record(given, kImage);
  ASSERT_TRUE(r3.has_value());
  // In the array form the place of an element decides its field, so 50 is found at index 1,
  // width_percent.
  EXPECT_EQ(read_optional<uint8_t>(r3->get(1), read_u8).value(), std::optional<uint8_t>(50));
}

struct ScalarCase {
  const char* text;
  const char* error;  // empty: accepted
};

TEST(JsonScalars, RefuseOtherKindsAndOutOfRangeValues) {
  // An integer outside the range is an invalid value, as with -1; whatever is not taken for an
  // integer is an invalid type, even the whole numbers 1.0 and 1e2. 2^64 belongs to the second
  // group: the tree holds it as a big integer, and the message shows it as floating point with
  // ".0".
  const ScalarCase u64_cases[] = {
      {"18446744073709551615", ""},
      {"18446744073709551616",
       "invalid type: floating point `18446744073709551616.0`, expected u64 at line 1 column 1"},
      {"-1", "invalid value: integer `-1`, expected u64 at line 1 column 1"},
      {"1.0", "invalid type: floating point `1.0`, expected u64 at line 1 column 1"},
      {"1e2", "invalid type: floating point `100.0`, expected u64 at line 1 column 1"},
      {"\"7\"", "invalid type: string \"7\", expected u64 at line 1 column 1"},
      {"true", "invalid type: boolean `true`, expected u64 at line 1 column 1"},
      {"[1]", "invalid type: sequence, expected u64 at line 1 column 1"},
      {"{}", "invalid type: map, expected u64 at line 1 column 1"},
  };
  for (const ScalarCase& c : u64_cases) {
    auto r = read_u64(must_parse(c.text));
    if (c.error[0] == '\0') {
      EXPECT_TRUE(r.has_value()) << c.text;
    } else {
      ASSERT_FALSE(r.has_value()) << c.text;
      EXPECT_EQ(r.error().text(), c.error) << c.text;
    }
  }
  // The integer readers are tried at the edges of their ranges: u8 takes 255 and refuses 256, u32
  // likewise around 2^32, i64 takes its lowest value and i32 refuses 2^31.
  EXPECT_EQ(read_u8(must_parse("255")).value(), 255);
  EXPECT_EQ(read_u8(must_parse("256")).error().message, "invalid value: integer `256`, expected u8");
  EXPECT_EQ(read_u32(must_parse("4294967295")).value(), UINT32_MAX);
  EXPECT_EQ(read_u32(must_parse("4294967296")).error().message,
            "invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(read_i64(must_parse("-9223372036854775808")).value(), INT64_MIN);
  EXPECT_EQ(read_i32(must_parse("2147483648")).error().message,
            "invalid value: integer `2147483648`, expected i32");
  EXPECT_EQ(read_u128(must_parse("340282366920938463463374607431768211455")).value(),
            ~static_cast<unsigned __int128>(0));
  EXPECT_EQ(read_f32(must_parse("1.57")).value(), 1.57f);
  // 1e300 fits a double, so it parses; narrowing to float, whose largest value is about 3.4e38,
  // then gives infinity instead of an error.
  EXPECT_TRUE(std::isinf(read_f32(must_parse("1e300")).value()));
  // The float readers take integer text, though the integer readers refuse 1.0.
  EXPECT_EQ(read_f64(must_parse("14")).value(), 14.0);
  EXPECT_EQ(read_f32(must_parse("\"14\"")).error().message,
            "invalid type: string \"14\", expected f32");
  EXPECT_EQ(read_string(must_parse("null")).error().message, "invalid type: null, expected a string");
  EXPECT_EQ(read_bool(must_parse("0")).error().message, "invalid type: integer `0`, expected a boolean");
  EXPECT_EQ(read_string(must_parse("\"a\\\"b\\n\"")).value(), "a\"b\n");
  // The string is decoded first and escaped again for the message, so quotes and line breaks in it
  // cannot break up the error text.
  EXPECT_EQ(read_bool(must_parse("\"a\\\"b\\n\"")).error().message,
            "invalid type: string \"a\\\"b\\n\", expected a boolean");
}

TEST(JsonScalars, ReadsArraysAndMaps) {
  auto list = read_array<std::string>(must_parse("[\"a\",\"b\"]"), read_string);
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(*list, (std::vector<std::string>{"a", "b"}));
  // read_array stops at the first element its reader refuses and passes that error on, so the
  // position is that of 256, column 4, not of the array.
  auto bad = read_array<uint8_t>(must_parse("[1,256]"), read_u8);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().text(), "invalid value: integer `256`, expected u8 at line 1 column 4");
  EXPECT_EQ(read_array<uint8_t>(must_parse("{}"), read_u8).error().message,
            "invalid type: map, expected a sequence");
  // The default parse keeps duplicates and read_map does not merge them, so both x members are in
  // the span.
  Value map = must_parse("{\"x\":1,\"x\":2}");
  EXPECT_EQ(read_map(map).value().size(), 2u);
  EXPECT_FALSE(read_map(must_parse("[]")).has_value());
}

// The index that read_variant returns is the place in this list. Entries without a Payload take
// None.
constexpr Variant kBlockType[] = {{"Paragraph"},
                                  {"Heading1"},
                                  {"BulletList", Payload::Struct},
                                  {"Finished", Payload::Newtype}};

TEST(JsonEnum, ReadsExternallyTaggedVariants) {
  struct EnumCase {
    const char* text;
    size_t index;
    bool payload;
    const char* error;
  };
  // Only the outer form is checked: [2] and {"indent":2} both pass as the BulletList payload,
  // whose content is left to the caller. The null of {"Paragraph":null} is accepted but not handed
  // on, so payload is nullptr there. An object with two members is refused as a whole, at its own
  // start, and names must match in case.
  const EnumCase cases[] = {
      {"\"Paragraph\"", 0, false, ""},
      {"{\"Paragraph\":null}", 0, false, ""},
      {"{\"BulletList\":{\"indent\":2}}", 2, true, ""},
      {"{\"BulletList\":[2]}", 2, true, ""},
      {"{\"Finished\":3}", 3, true, ""},
      {"{\"Paragraph\":{}}", 0, false, "invalid type: map, expected unit at line 1 column 14"},
      {"{\"Paragraph\":null,\"Heading1\":null}", 0, false, "expected value at line 1 column 1"},
      {"null", 0, false, "expected value at line 1 column 1"},
      {"\"BulletList\"", 0, false,
       "invalid type: unit variant, expected struct variant at line 1 column 1"},
      {"\"Finished\"", 0, false, "invalid type: unit variant, expected newtype variant at line 1 column 1"},
      {"\"paragraph\"", 0, false,
       "unknown variant `paragraph`, expected one of `Paragraph`, `Heading1`, `BulletList`, `Finished` "
       "at line 1 column 1"},
  };
  for (const EnumCase& c : cases) {
    auto r = read_variant(must_parse(c.text), kBlockType);
    if (c.error[0] == '\0') {
      ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error().text();
      EXPECT_EQ(r->index, c.index) << c.text;
      EXPECT_EQ(r->payload != nullptr, c.payload) << c.text;
    } else {
      ASSERT_FALSE(r.has_value()) << c.text;
      EXPECT_EQ(r.error().text(), c.error) << c.text;
    }
  }
  constexpr std::string_view kForms[] = {"Full", "Collapsed"};
  EXPECT_EQ(read_unit_variant(must_parse("\"Collapsed\""), kForms).value(), 1u);
  // Two names are joined by "or"; the four of the table above are listed after "one of".
  EXPECT_EQ(read_unit_variant(must_parse("\"x\""), kForms).error().message,
            "unknown variant `x`, expected `Full` or `Collapsed`");
}

TEST(JsonMessages, FollowTheSharedWording) {
  constexpr std::string_view one[] = {"a"};
  EXPECT_EQ(unknown_field("x", one), "unknown field `x`, expected `a`");
  // With no names to offer, the message says so instead of ending in an empty list.
  EXPECT_EQ(unknown_field("x", {}), "unknown field `x`, there are no fields");
  EXPECT_EQ(element_count_text("struct variant InlineStyle::Link", 1),
            "struct variant InlineStyle::Link with 1 element");
  EXPECT_EQ(untagged_mismatch("Version"), "data did not match any variant of untagged enum Version");
  EXPECT_EQ(describe_string(std::string("a\0", 2)), "string \"a\\u{0}\"");
  EXPECT_EQ(describe_float(1.5), "floating point `1.5`");
}

}  // namespace
}  // namespace platform::json
