/*
 * Checks how parsed nodes turn into typed values and how faults are worded. must_parse supplies
 * the trees, resolve is tested on bare scalars, and read_heading chains read_record and
 * read_optional through two levels so that key paths build up as they would in a real reader.
 * Where the full text() of an error is compared, path, message and position are all pinned; where
 * only message is compared, the position does not matter to the case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/yaml/read.h"

namespace platform::yaml {
namespace {

// A failed parse is recorded with its text and gives a default Node, so the calling test goes on.
// ASSERT_TRUE would not compile here, since it returns without a value.
Node must_parse(std::string_view text) {
  auto r = parse(text);
  EXPECT_TRUE(r.has_value()) << text << ": " << (r ? "" : r.error().text());
  return r ? std::move(*r) : Node();
}

TEST(YamlResolve, ReadsPlainScalarsByTheCoreSchema) {
  struct ResolveCase {
    const char* text;
    ScalarType type;
    double number;
  };
  // The edges: 18446744073709551616 is 2^64, one more than a uint64_t holds, so it falls over to
  // Float. A prefix or exponent without digits ("0x", "1e") stays a string, as does "yes". Quotes
  // or a !!str tag make a string of 14.
  const ResolveCase cases[] = {
      {"14", ScalarType::Int, 14},      {"-4", ScalarType::Int, -4},
      {"+7", ScalarType::Int, 7},       {"0x1F", ScalarType::Int, 31},
      {"0o17", ScalarType::Int, 15},    {"0b101", ScalarType::Int, 5},
      {"14.0", ScalarType::Float, 14},  {"1.57", ScalarType::Float, 1.57},
      {".5", ScalarType::Float, 0.5},   {"1e3", ScalarType::Float, 1000},
      {"-2.5E-1", ScalarType::Float, -0.25}, {".inf", ScalarType::Float, HUGE_VAL},
      {"-.Inf", ScalarType::Float, -HUGE_VAL}, {"+.INF", ScalarType::Float, HUGE_VAL},
      {"18446744073709551616", ScalarType::Float, 18446744073709551616.0},
      {"true", ScalarType::Bool, 0},    {"FALSE", ScalarType::Bool, 0},
      {"~", ScalarType::Null, 0},       {"yes", ScalarType::String, 0},
      {"bold", ScalarType::String, 0},  {"'14'", ScalarType::String, 0},
      {"1.2.3", ScalarType::String, 0}, {"0x", ScalarType::String, 0},
      {"1e", ScalarType::String, 0},    {"!!str 14", ScalarType::String, 0},
  };
  for (const ResolveCase& c : cases) {
    // Resolved holds plain values and no pointer into the tree, so it may outlive the temporary
    // node.
    Resolved r = resolve(must_parse(c.text));
    EXPECT_EQ(r.type, c.type) << c.text;
    if (c.type == ScalarType::Int || c.type == ScalarType::Float) {
      EXPECT_EQ(r.number, c.number) << c.text;
    }
  }
  // NaN compares unequal even to itself, so it cannot stand in the table.
  EXPECT_TRUE(std::isnan(resolve(must_parse(".NaN")).number));
  EXPECT_TRUE(resolve(must_parse("True")).boolean);
}

// A field's position in this array is the number later passed to Record::get and Record::path: 1
// is font_size, 2 is italic.
constexpr Field kOverrideFields[] = {{"font_family", Presence::Optional},
                                     {"font_size", Presence::Optional},
                                     {"italic", Presence::Optional}};
// The last value sets empty_is_empty_mapping; refuse_unknown keeps its default of false, so
// unknown keys are skipped.
constexpr RecordSpec kOverride{"struct TextStyleOverride", kOverrideFields, true};

// The two fields without a Presence are required, as the missing field case below shows.
constexpr Field kStyleFields[] = {{"font_family"}, {"base_font_size"}, {"roles", Presence::Optional}};
constexpr RecordSpec kStyle{"struct DocumentStyle", kStyleFields, true};

// Reads the style's roles.heading_2 record, as a store would.
std::expected<Record, Error> read_heading(const Node& root) {
  auto style = read_record(root, kStyle, "");
  if (!style) return std::unexpected(style.error());
  const Node* roles = style->get(2);
  if (roles == nullptr) return std::unexpected(Error{"no roles", "", 0, 0});
  // find gives nullptr for an absent key and the result is dereferenced below, so a case that has
  // roles must also have heading_2 in it.
  const Node* heading = roles->find("heading_2");
  // style->path(2) is "roles", since the root path is empty, and this makes it "roles.heading_2".
  std::string path = child_path(style->path(2), "heading_2");
  auto record = read_record(*heading, kOverride, path);
  if (!record) return record;
  // The test is on the expected, not on the optional inside it: a left out or null font_size is a
  // success without a value, and only a value of the wrong kind ends the read.
  if (auto size = read_optional<float>(record->get(1), record->path(1), read_f32); !size) {
    return std::unexpected(size.error());
  }
  if (auto italic = read_optional<bool>(record->get(2), record->path(2), read_bool); !italic) {
    return std::unexpected(italic.error());
  }
  return record;
}

TEST(YamlRecord, ReportsFaultsWithKeyPathAndPosition) {
  struct RecordCase {
    const char* text;
    const char* error;  // empty: accepted
  };
  // Columns count from 1: four spaces and "font_size: " fill 15 columns, so the value begins at
  // 16. A duplicate is placed at the second key but carries the path of the record, and a missing
  // field is placed where the record begins. An empty value after "heading_2:" passes as an empty
  // mapping, while a written ~ is refused. "Italic" differs from "italic" in case, so it is
  // unknown and its 5 is not looked at.
  const RecordCase cases[] = {
      {"font_family: A\nbase_font_size: 14\nroles:\n  heading_2:\n    font_size: 20\n", ""},
      {"font_family: A\nbase_font_size: 14\nroles:\n  heading_2:\n", ""},
      {"font_family: A\nbase_font_size: 14\nroles:\n  heading_2:\n    font_size: ~\n    italic: null\n", ""},
      {"font_family: A\nbase_font_size: 14\nroles:\n  heading_2:\n    font_size: x\n",
       "roles.heading_2.font_size: invalid type: string \"x\", expected f32 at line 5 column 16"},
      {"font_family: A\nbase_font_size: 14\nroles:\n  heading_2:\n    font_size: '14'\n",
       "roles.heading_2.font_size: invalid type: string \"14\", expected f32 at line 5 column 16"},
      {"font_family: A\nbase_font_size: 14\nroles:\n  heading_2:\n    italic: yes\n",
       "roles.heading_2.italic: invalid type: string \"yes\", expected a boolean at line 5 column 13"},
      {"font_family: A\nbase_font_size: 14\nroles:\n  heading_2: ~\n",
       "roles.heading_2: invalid type: unit value, expected struct TextStyleOverride at line 4 column 14"},
      {"font_family: A\nbase_font_size: 14\nroles:\n  heading_2: [1]\n",
       "roles.heading_2: invalid type: sequence, expected struct TextStyleOverride at line 4 column 14"},
      {"font_family: A\nbase_font_size: 14\nroles:\n  heading_2:\n    font_size: 1\n    font_size: 2\n",
       "roles.heading_2: duplicate field `font_size` at line 6 column 5"},
      {"font_family: A\nbase_font_size: 14\nroles:\n  heading_2:\n    'italic': true\n    Italic: 5\n", ""},
      {"base_font_size: 14\n", "missing field `font_family` at line 1 column 1"},
      {"font_family: A\nfont_family: B\nbase_font_size: 14\n", "duplicate field `font_family` at line 2 column 1"},
      {"- a\n", "invalid type: sequence, expected struct DocumentStyle at line 1 column 1"},
      {"font_family: A\nbase_font_size: 14\n[x]: 1\n",
       "invalid type: sequence, expected field identifier at line 3 column 1"},
  };
  for (const RecordCase& c : cases) {
    // The tree is a temporary that ends with this statement, so the node pointers in the Record
    // must not be followed afterwards; the checks use only success or the error, which owns its
    // strings.
    auto r = read_heading(must_parse(c.text));
    if (c.error[0] == '\0') {
      EXPECT_TRUE(r.has_value()) << c.text << ": " << r.error().text();
    } else {
      ASSERT_FALSE(r.has_value()) << c.text;
      EXPECT_EQ(r.error().text(), c.error) << c.text;
    }
  }
}

TEST(YamlRecord, ReadsAnEmptyValueAsAnEmptyMappingWhenAllowed) {
  // Static, because a constexpr RecordSpec can hold a span only over storage of static duration.
  static constexpr Field kFields[] = {{"package_version"}, {"format"}};
  constexpr RecordSpec lenient{"struct Manifest", kFields, true};
  // A bare "---" is one document whose root is an empty plain scalar. The lenient spec takes it
  // for a mapping without keys, so the first required field in declared order is the one reported.
  auto missing = read_record(must_parse("---\n"), lenient, "");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "missing field `package_version`");
  constexpr RecordSpec strict{"struct Manifest", kFields, false};
  EXPECT_EQ(read_record(must_parse("---\n"), strict, "").error().message,
            "invalid type: unit value, expected struct Manifest");
  // Quotes make this a string, so the allowance for empty plain scalars does not apply.
  EXPECT_EQ(read_record(must_parse("''"), lenient, "").error().message,
            "invalid type: string \"\", expected struct Manifest");
}

TEST(YamlScalars, RefuseOtherKindsAndRanges) {
  EXPECT_EQ(read_u32(must_parse("4294967295"), "v").value(), UINT32_MAX);
  // An integer outside the range is an invalid value; a scalar of another type, even the whole
  // number 1.0, is an invalid type.
  EXPECT_EQ(read_u32(must_parse("4294967296"), "v").error().text(),
            "v: invalid value: integer `4294967296`, expected u32 at line 1 column 1");
  EXPECT_EQ(read_u32(must_parse("-1"), "v").error().message, "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(read_u32(must_parse("1.0"), "v").error().message,
            "invalid type: floating point `1.0`, expected u32");
  EXPECT_EQ(read_u32(must_parse("'1'"), "v").error().message, "invalid type: string \"1\", expected u32");
  // The magnitude here is 2^63, one more than INT64_MAX, so the sign has to be taken into account
  // before the range check.
  EXPECT_EQ(read_i64(must_parse("-9223372036854775808"), "v").value(), INT64_MIN);
  // The widening goes one way: an integer is accepted where a float is expected.
  EXPECT_EQ(read_f32(must_parse("14"), "v").value(), 14.0f);
  EXPECT_TRUE(std::isinf(read_f32(must_parse("-.inf"), "v").value()));
  EXPECT_EQ(read_f64(must_parse("true"), "v").error().message, "invalid type: boolean `true`, expected f64");
  EXPECT_EQ(read_string(must_parse("14"), "v").value(), "14");
  EXPECT_EQ(read_string(must_parse("{}"), "v").error().message, "invalid type: map, expected a string");
  // The first two elements read well and the third fails, so the whole list is refused and the
  // path carries the index counted from 0.
  auto list = read_sequence<std::string>(must_parse("[a, 'b', [c]]"), "assets", read_string);
  ASSERT_FALSE(list.has_value());
  EXPECT_EQ(list.error().text(), "assets[2]: invalid type: sequence, expected a string at line 1 column 10");
  constexpr std::string_view kPresets[] = {"report", "proposal", "manual", "legal"};
  EXPECT_EQ(read_unit_variant(must_parse("legal"), "style_preset", kPresets).value(), 3u);
  EXPECT_EQ(read_unit_variant(must_parse("Legal"), "style_preset", kPresets).error().text(),
            "style_preset: unknown variant `Legal`, expected one of `report`, `proposal`, `manual`, "
            "`legal` at line 1 column 1");
  EXPECT_EQ(read_unit_variant(must_parse("[a]"), "p", kPresets).error().message,
            "invalid type: sequence, expected variant identifier");
}

}  // namespace
}  // namespace platform::yaml
