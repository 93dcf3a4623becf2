/*
 * Fixes, in memory and without touching the disk, the numbers, names and messages that the style
 * rules yield. The expectations build on one another: sizes and spacings follow from the base size
 * and preset, overrides then win role by role, and a style made from Word data is stated in the
 * same roles and units. Much of the work is in tables whose rows differ from a default style by
 * one or two fields. A changed ratio or order of checks therefore shows up as a single named row.
 */
#include "document_style/document_style.h"

#include <gtest/gtest.h>

#include <cmath>

#include "document_style/word_styles.h"

namespace document_style {
namespace {

using R = StyleRole;

// Leaves the family and the roles at their defaults, so whatever differs in a result comes from
// the base size or the preset. No validation runs here.
DocumentStyle with_base(float base, std::optional<DocumentStylePreset> preset = std::nullopt) {
  DocumentStyle s;
  s.base_font_size = base;
  s.style_preset = preset;
  return s;
}

TEST(RoleTypography, DefaultsAndOverrides) {
  const DocumentStyle def;
  const RoleTypography p = role_typography(def, R::Paragraph);
  EXPECT_EQ(p.font_family, "System");
  EXPECT_EQ(p.font_size, 14);
  EXPECT_EQ(p.font_weight, 400);
  // Compared exactly, so the expected value has to be computed in float as well; a double 1.57
  // would give a slightly different product.
  EXPECT_EQ(p.line_height, 14 * 1.57f);
  EXPECT_EQ(p.spacing_before, 0);
  EXPECT_EQ(p.spacing_after, 7);
  EXPECT_FALSE(p.italic);
  EXPECT_TRUE(role_typography(def, R::Heading6).italic);
  EXPECT_EQ(role_typography(def, R::Code).font_family, "Monospace");
  // 12.6 is 0.9 times the base of 14. The literal is a double, hence the tolerance.
  EXPECT_NEAR(role_typography(def, R::Code).font_size, 12.6, 0.005);

  // A base of 28 is twice the default, which shows that sizes and spacings scale with it: 2 x 28 =
  // 56 for the size, then 1.35 x 56 = 75.6 for the line height.
  const RoleTypography h1 = role_typography(with_base(28), R::Heading1);
  EXPECT_EQ(h1.font_size, 56);
  EXPECT_NEAR(h1.line_height, 75.6, 0.005);
  EXPECT_EQ(h1.spacing_before, 48);
  EXPECT_EQ(h1.spacing_after, 16);

  // With a base of 20 a paragraph is followed by half the base, 10, unless the Legal preset sets
  // it to 0; Report leaves it at 10. In the override row 12 replaces the preset's 8, while the
  // space after stays at the preset's 3, so overrides win field by field.
  struct Spacing { DocumentStyle style; R role; float before; float after; };
  DocumentStyle legal_override = with_base(20, DocumentStylePreset::Legal);
  legal_override.roles[R::Heading5].spacing_before = 12;
  const Spacing spacings[] = {
      {with_base(20, DocumentStylePreset::Legal), R::Paragraph, 0, 0},
      {with_base(20), R::Paragraph, 0, 10},
      {with_base(20, DocumentStylePreset::Legal), R::Heading5, 8, 3},
      {legal_override, R::Heading5, 12, 3},
      {with_base(20, DocumentStylePreset::Report), R::Paragraph, 0, 10},
  };
  for (const Spacing& c : spacings) {
    const RoleTypography t = role_typography(c.style, c.role);
    EXPECT_EQ(t.spacing_before, c.before) << role_key(c.role);
    EXPECT_EQ(t.spacing_after, c.after) << role_key(c.role);
  }

  DocumentStyle o;
  o.roles[R::Paragraph].first_line_indent = 24;
  // The indent is set on two roles, but only the paragraph gives it back; the block quote still
  // reads 0.
  o.roles[R::Blockquote].first_line_indent = 24;
  // A size override does not carry the line height along: it stays at 30.8, which is 2.2 x 14,
  // below the new size of 40.
  o.roles[R::Heading2].font_size = 40;
  // Heading 6 is italic by default, so an explicit false has to be told apart from an unset value.
  o.roles[R::Heading6].italic = false;
  o.roles[R::Paragraph].italic = true;
  o.roles[R::Code].font_family = "Fira Code";
  EXPECT_EQ(role_typography(o, R::Paragraph).first_line_indent, 24);
  EXPECT_EQ(role_typography(o, R::Blockquote).first_line_indent, 0);
  EXPECT_NEAR(role_typography(o, R::Heading2).line_height, 30.8, 0.005);
  EXPECT_EQ(role_typography(o, R::Heading2).font_size, 40);
  EXPECT_FALSE(role_typography(o, R::Heading6).italic);
  EXPECT_TRUE(role_typography(o, R::Paragraph).italic);
  EXPECT_EQ(role_typography(o, R::Code).font_family, "Fira Code");
}

TEST(DocumentStyleNames, FamiliesPresetsAndClasses) {
  // Built-in names match in any ASCII case after trimming and come back in their standard
  // spelling, and blank input becomes System. Other names keep their spelling and lose just the
  // outer blanks. The last row shows that trimming also covers blanks beyond ASCII.
  const std::pair<std::string_view, std::string_view> families[] = {
      {" serif ", "Serif"}, {"MONOSPACE", "Monospace"}, {"", "System"}, {"   ", "System"},
      {"\tGeorgia", "Georgia"}, {"sans-serif", "sans-serif"}, {"Serif Pro", "Serif Pro"},
      {"\xEF\xBC\xB3\xEF\xBC\xA5\xEF\xBC\xB2\xEF\xBC\xA9\xEF\xBC\xA6", "\xEF\xBC\xB3\xEF\xBC\xA5\xEF\xBC\xB2\xEF\xBC\xA9\xEF\xBC\xA6"},
      {"\xE3\x80\x80system\xC2\xA0", "System"},
  };
  for (auto [in, out] : families) EXPECT_EQ(normalize_font_family(in), out) << in;

  // Lenient on case and outer blanks, unlike the YAML reader, which refuses `Legal`.
  EXPECT_EQ(preset_from_name(" Legal "), DocumentStylePreset::Legal);
  EXPECT_EQ(preset_from_name("REPORT"), DocumentStylePreset::Report);
  EXPECT_EQ(preset_from_name(""), std::nullopt);
  EXPECT_EQ(preset_from_name("memo"), std::nullopt);

  // Names overlap, so precedence matters: "Noto Sans Mono" must count as Monospace despite "Sans",
  // and "Microsoft Sans Serif" must not become Serif because it contains that word.
  const std::pair<std::string_view, std::string_view> classes[] = {
      {"Courier New", "Monospace"}, {"Noto Sans Mono", "Monospace"}, {"Georgia", "Serif"},
      {"Times New Roman", "Serif"}, {"Microsoft Sans Serif", "System"}, {"Arial", "System"}, {"", "System"},
  };
  for (auto [in, out] : classes) EXPECT_EQ(classify_font_family(in), out) << in;
}

TEST(ValidateStyle, FirstFailureInOrder) {
  struct Case { const char* what; DocumentStyle style; std::string message; };
  // Starts from a default style, which is valid, so a row fails solely for what its change does.
  const auto with = [](auto change) {
    DocumentStyle s;
    change(s);
    return s;
  };
  // Both ends of a range are accepted, as the rows for 6 and 96 show. NaN must fail too: every
  // ordered comparison with it is false, so a check that looks just for "too small" or "too large"
  // would let it through.
  const Case cases[] = {
      {"default", {}, ""},
      {"base 6", with([](DocumentStyle& s) { s.base_font_size = 6; }), ""},
      {"base 96", with([](DocumentStyle& s) { s.base_font_size = 96; }), ""},
      {"base 5.9", with([](DocumentStyle& s) { s.base_font_size = 5.9f; }), "base_font_size must be between 6 and 96"},
      {"base NaN", with([](DocumentStyle& s) { s.base_font_size = NAN; }), "base_font_size must be between 6 and 96"},
      {"blank family", with([](DocumentStyle& s) { s.font_family = "   "; }), "font_family must not be empty"},
      {"weight 950", with([](DocumentStyle& s) { s.roles[R::Table].font_weight = 950; }),
       "font_weight must be between 100 and 900"},
      {"NaN line height", with([](DocumentStyle& s) { s.roles[R::List].line_height = NAN; }),
       "line_height must be between 6 and 160"},
      {"negative spacing", with([](DocumentStyle& s) { s.roles[R::Code].spacing_before = -4; }),
       "spacing_before must be between 0 and 160"},
      {"indent on a heading", with([](DocumentStyle& s) { s.roles[R::Heading1].first_line_indent = 161; }),
       "first_line_indent must be between 0 and 160"},
      {"empty override family", with([](DocumentStyle& s) { s.roles[R::Paragraph].font_family = ""; }),
       "font_family override must not be empty"},
      {"numbers of the role first", with([](DocumentStyle& s) {
         // Two faults in one role: the size is reported, so a role's numbers are checked before
         // its family.
         s.roles[R::Paragraph].font_family = "";
         s.roles[R::Paragraph].font_size = 2;
       }),
       "font_size must be between 6 and 96"},
  };
  for (const Case& c : cases) {
    auto r = validate_style(c.style);
    // An empty message marks a style that must pass.
    if (c.message.empty()) {
      EXPECT_TRUE(r.has_value()) << c.what;
    } else {
      ASSERT_FALSE(r.has_value()) << c.what;
      EXPECT_EQ(r.error().message, c.message) << c.what;
      EXPECT_EQ(r.error().kind, StyleError::Kind::InvalidData);
    }
  }
}

TEST(WordStyles, StyleFromImportedWordStyles) {
  using W = ImportedWordStyle;
  // No Word styles at all gives no style, which callers can tell from a default one.
  EXPECT_EQ(parse_style_map({}), std::nullopt);

  // Word sizes count half points: 48 is 24 pt, or about 29.03 units. A heading alone leaves the
  // document's family and base size at their defaults.
  auto only_h1 = parse_style_map({{"heading_1", W{.size = 48}}});
  ASSERT_TRUE(only_h1);
  EXPECT_EQ(only_h1->font_family, "System");
  EXPECT_EQ(only_h1->base_font_size, 14);
  EXPECT_NEAR(*only_h1->roles[R::Heading1].font_size, 24 * 1.2095238, 0.01);

  auto unset_rule = parse_style_map({{"heading_1", W{}}});
  EXPECT_NEAR(*unset_rule->roles[R::Heading1].line_height, 1.35 * 28, 0.01);  // default size 2 x 14

  // The paragraph style also sets the document's family and base size: 24 half points are 12 pt,
  // and 12 x 1.2095238 = 14.51.
  auto para = parse_style_map({{"paragraph", W{.font = "Times New Roman", .size = 24}}});
  EXPECT_EQ(para->font_family, "Serif");
  EXPECT_NEAR(para->base_font_size, 14.51, 0.005);
  EXPECT_EQ(para->roles[R::Paragraph].font_family, "Serif");

  // 80 half points give 48.38 units. The base size is capped at 32, while the paragraph's own
  // override keeps the full size.
  auto big = parse_style_map({{"paragraph", W{.size = 80}}});
  EXPECT_EQ(big->base_font_size, 32);
  EXPECT_NEAR(*big->roles[R::Paragraph].font_size, 48.38, 0.005);

  // The expected 16.69 is 1.15 times the text size of 14.51, not the 14.51 that 240 twentieths of
  // a point would come to.
  auto fixed = parse_style_map({{"paragraph", W{.size = 24, .line_rule = W::LineRule::Fixed, .line = 240}}});
  EXPECT_NEAR(*fixed->roles[R::Paragraph].line_height, 16.69, 0.005);

  // A proportional line of 480 is twice 240 and yields 2.4 times the text size; a spacing of 240
  // is in twentieths of a point, so 12 pt. Fields that Word left unset stay unset in the role.
  auto doubled = parse_style_map(
      {{"paragraph", W{}}, {"list", W{.size = 33, .spacing_before = 240, .line_rule = W::LineRule::Proportional,
                                      .line = 480}}});
  // 33 half points are 16.5 pt, so the halving has to be done in floating point.
  const float list_size = 33 * 0.5f * kWordPointToUnits;
  EXPECT_NEAR(*doubled->roles[R::List].line_height, list_size * 2.4, 0.01);
  EXPECT_NEAR(*doubled->roles[R::List].spacing_before, 12 * 1.2095238, 0.001);
  EXPECT_FALSE(doubled->roles[R::List].spacing_after);
  EXPECT_FALSE(doubled->roles[R::List].font_weight);

  // Without a paragraph entry the list's font decides the document's family. Its line height is
  // 1.35 x 14 = 18.9.
  auto from_list = parse_style_map({{"list", W{.font = "Courier New"}}});
  EXPECT_EQ(from_list->font_family, "Monospace");
  EXPECT_NEAR(*from_list->roles[R::List].line_height, 18.9, 0.001);
}

}  // namespace
}  // namespace document_style
