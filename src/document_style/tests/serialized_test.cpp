/*
 * Pins the exact text and error messages of the YAML and JSON forms of a style. Each table row is
 * read and, if that succeeds, written again, so one string shows both what the reader accepted and
 * how the writer puts it. Errors are compared with their line and column. The two readers differ
 * on purpose in the rows: YAML validates the finished style, while JSON takes structs as arrays
 * too and leaves values unchecked.
 */
#include "document_style/serialized.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/json/json.h"

namespace document_style {
namespace {

using R = StyleRole;

// What a read gives: the style's YAML form, or the error text.
std::string yaml_outcome(std::string_view text) {
  // Skipped keys and null members vanish in the second writing, so a row shows that they were
  // ignored. The "error: " mark keeps a failure apart from any YAML form.
  auto r = read_style_yaml(text);
  return r ? write_style_yaml(*r) : "error: " + r.error().message;
}

// Two different marks tell text that is not JSON from JSON that does not describe a style.
std::string json_outcome(std::string_view text) {
  auto v = platform::json::parse(text);
  if (!v) return "parse: " + v.error().text();
  auto r = document_style_from_json(*v);
  return r ? write_style_json(*r) : "error: " + r.error().text();
}

constexpr std::string_view kHead = "font_family: System\nbase_font_size: 14\n";

TEST(StyleYaml, ReadingTable) {
  struct Case { std::string text; std::string outcome; };
  const std::string head(kHead);
  // An empty `roles:` counts as absent, but an explicit `~` is refused; for plain members such as
  // `italic`, null is fine. Columns point at the value: `style_preset: ` is 14 characters long,
  // hence column 15. For a repeated key they point at the second key, even if the first held
  // nothing. `yes` is a string, not a boolean, and the number 12 is taken as a family name and
  // written quoted so that it stays one. The two range and emptiness failures at the end come from
  // validation and lack the prefix.
  const Case cases[] = {
      {head, "font_family: System\nbase_font_size: 14.0\n"},
      {"font_family: Serif\nbase_font_size: 14.0\ntitle: [x, y]\n", "font_family: Serif\nbase_font_size: 14.0\n"},
      {head + "style_preset: ~\n", "font_family: System\nbase_font_size: 14.0\n"},
      {head + "style_preset: manual\n", "font_family: System\nbase_font_size: 14.0\nstyle_preset: manual\n"},
      {head + "style_preset: Legal\n",
       "error: invalid document style: style_preset: unknown variant `Legal`, expected one of `report`, "
       "`proposal`, `manual`, `legal` at line 3 column 15"},
      {head + "roles: {}\n", "font_family: System\nbase_font_size: 14.0\n"},
      {head + "roles:\n", "font_family: System\nbase_font_size: 14.0\n"},
      {head + "roles: ~\n",
       "error: invalid document style: roles: invalid type: unit value, expected struct StyleRoleOverrides at line 3 "
       "column 8"},
      {head + "roles: [a]\n",
       "error: invalid document style: roles: invalid type: sequence, expected struct StyleRoleOverrides at line 3 "
       "column 8"},
      {head + "roles:\n  heading_1:\n    font_size: 20\n  heading_7: [1]\n  Paragraph: 3\n",
       "font_family: System\nbase_font_size: 14.0\nroles:\n  heading_1:\n    font_size: 20.0\n"},
      {head + "roles:\n  'heading_1':\n    \"font_weight\": 700\n",
       "font_family: System\nbase_font_size: 14.0\nroles:\n  heading_1:\n    font_weight: 700.0\n"},
      {head + "roles:\n  heading_1: {}\n  heading_1:\n",
       "error: invalid document style: roles: duplicate field `heading_1` at line 5 column 3"},
      {head + "roles:\n  heading_1:\n    font_size: 1\n    font_size: 2\n",
       "error: invalid document style: roles.heading_1: duplicate field `font_size` at line 6 column 5"},
      {head + "roles:\n  heading_1: ~\n",
       "error: invalid document style: roles.heading_1: invalid type: unit value, expected struct "
       "TextStyleOverride at line 4 column 14"},
      {head + "roles:\n  heading_1:\n    font_size:\n    italic: null\n    color: red\n",
       "font_family: System\nbase_font_size: 14.0\n"},
      {head + "roles:\n  table:\n    font_weight: bold\n",
       "error: invalid document style: roles.table.font_weight: invalid type: string \"bold\", expected f32 at "
       "line 5 column 18"},
      {head + "roles:\n  table:\n    font_size: '14'\n",
       "error: invalid document style: roles.table.font_size: invalid type: string \"14\", expected f32 at line 5 "
       "column 16"},
      {head + "roles:\n  table:\n    italic: yes\n",
       "error: invalid document style: roles.table.italic: invalid type: string \"yes\", expected a boolean at "
       "line 5 column 13"},
      {head + "roles:\n  table:\n    font_family: [a]\n",
       "error: invalid document style: roles.table.font_family: invalid type: sequence, expected a string at line "
       "5 column 18"},
      {head + "roles:\n  list:\n    font_family: 12\n    italic: false\n    spacing_before: 1.57\n",
       "font_family: System\nbase_font_size: 14.0\nroles:\n  list:\n    font_family: '12'\n    italic: false\n"
       "    spacing_before: 1.57\n"},
      {"font_family: System\n", "error: invalid document style: missing field `base_font_size` at line 1 column 1"},
      {"base_font_size: 14\n", "error: invalid document style: missing field `font_family` at line 1 column 1"},
      {"font_family: A\nfont_family: B\nbase_font_size: 14\n",
       "error: invalid document style: duplicate field `font_family` at line 2 column 1"},
      {"", "error: invalid document style: EOF while parsing a value"},
      {"- a\n", "error: invalid document style: invalid type: sequence, expected struct DocumentStyle at line 1 "
               "column 1"},
      {head + "---\n" + head,
       "error: invalid document style: deserializing from YAML containing more than one document is not "
       "supported at line 3 column 1"},
      {"font_family: System\nbase_font_size: 200\n", "error: base_font_size must be between 6 and 96"},
      {"font_family: ''\nbase_font_size: 14\n", "error: font_family must not be empty"},
  };
  for (const Case& c : cases) EXPECT_EQ(yaml_outcome(c.text), c.outcome) << c.text;
}

TEST(StyleYaml, WritesShortestFloatsAndRoundTrips) {
  DocumentStyle s;
  // Would read as a boolean if written plain, so the writer has to quote it. The colon and space
  // in the family below need quotes for a similar reason.
  s.font_family = "true";
  s.base_font_size = 12.5f;
  s.style_preset = DocumentStylePreset::Legal;
  // Set first, yet written after the paragraph: the output follows the fixed role order, not the
  // order of assignment. The false must appear, as it differs from an unset value.
  s.roles[R::Heading6].italic = false;
  // 1.57f is not exactly 1.57; widened to double and printed in full it would show stray digits.
  // The shortest text for the float is enough to get the same value back.
  s.roles[R::Paragraph].spacing_before = 1.57f;
  s.roles[R::Code].font_family = "Fira: Code";
  s.roles[R::Table].spacing_after = 0.1f;
  const std::string text = write_style_yaml(s);
  EXPECT_EQ(text,
            "font_family: 'true'\nbase_font_size: 12.5\nstyle_preset: legal\nroles:\n  paragraph:\n"
            "    spacing_before: 1.57\n  heading_6:\n    italic: false\n  code:\n    font_family: 'Fira: Code'\n"
            "  table:\n    spacing_after: 0.1\n");
  auto back = read_style_yaml(text);
  ASSERT_TRUE(back) << back.error().message;
  // Exact equality, floats included, so the shortened numbers must not lose a bit.
  EXPECT_EQ(*back, s);
}

TEST(StyleJson, ReadingTable) {
  struct Case { std::string text; std::string outcome; };
  // Arrays are read by position, and missing members at the end count as absent if they are
  // optional. `[null,null,700,true]` thus sets the weight and italics. There are 11 roles, so a
  // twelfth element is too many: the array opens at column 48, elements begin at 49 and are 3
  // apart, and 49 + 11 x 3 = 82. For a repeated key the position is that of the second value,
  // column 83, not of the key as in YAML.
  const Case cases[] = {
      {R"({"font_family":"System","base_font_size":14})", R"({"font_family":"System","base_font_size":14.0})"},
      {R"(["Serif",16])", R"({"font_family":"Serif","base_font_size":16.0})"},
      {R"(["Serif"])", "error: invalid length 1, expected struct DocumentStyle with 4 elements at line 1 column 1"},
      {R"({"font_family":"S","base_font_size":14,"style_preset":null,"x":[1]})",
       R"({"font_family":"S","base_font_size":14.0})"},
      {R"({"font_family":"S","base_font_size":14,"roles":null})",
       "error: invalid type: null, expected struct StyleRoleOverrides at line 1 column 48"},
      {R"({"font_family":"S","base_font_size":14,"roles":[{"font_size":20}]})",
       R"({"font_family":"S","base_font_size":14.0,"roles":{"paragraph":{"font_size":20.0}}})"},
      {R"({"font_family":"S","base_font_size":14,"roles":[{},{},{},{},{},{},{},{},{},{},{},{}]})",
       "error: trailing characters at line 1 column 82"},
      {R"({"font_family":"S","base_font_size":14,"roles":{"code":[null,null,700,true]}})",
       R"({"font_family":"S","base_font_size":14.0,"roles":{"code":{"font_weight":700.0,"italic":true}}})"},
      {R"({"font_family":"S","base_font_size":14,"roles":{"code":{"font_size":"14"}}})",
       "error: invalid type: string \"14\", expected f32 at line 1 column 69"},
      {R"({"font_family":"S","base_font_size":14,"roles":{"code":{"font_size":1,"font_size":2}}})",
       "error: duplicate field `font_size` at line 1 column 83"},
      {R"({"font_family":"S","base_font_size":14,"roles":{"list":null}})",
       "error: invalid type: null, expected struct TextStyleOverride at line 1 column 56"},
  };
  for (const Case& c : cases) EXPECT_EQ(json_outcome(c.text), c.outcome) << c.text;

  DocumentStyle inf;
  // JSON has no infinity, so null is written. Since null reads back as absent, such a value does
  // not survive a round trip, while the italics beside it do.
  inf.roles[R::List].font_size = INFINITY;
  inf.roles[R::List].italic = true;
  EXPECT_EQ(write_style_json(inf),
            R"({"font_family":"System","base_font_size":14.0,"roles":{"list":{"font_size":null,"italic":true}}})");
}

}  // namespace
}  // namespace document_style
