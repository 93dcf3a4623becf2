/*
 * Resolves a document style into the typography of one text role and checks or tidies the values
 * that go into a style. Each role starts from a row of defaults scaled by the base font size, and
 * an override then replaces single fields. Resolving does not validate, so styles from outside
 * need validate_style first. The name helpers share one trimming function and compare letters by
 * ASCII case only.
 */
#include "document_style/document_style.h"

#include <cmath>

#include "platform/json/writer.h"

namespace document_style {
namespace {

// Both factors multiply the base font size, so line_factor is not relative to the role's own size.
// At base 14 heading_1 is 28 high with a line height of 2.7 * 14 = 37.8.
struct RoleDefaults {
  float size_factor;
  float weight;
  float line_factor;
  float before;  // at base 14
  float after;
};

// Indexed by the value of StyleRole, so the rows must stay in the order of that enum.
constexpr std::array<RoleDefaults, kRoleCount> kDefaults = {{
    {1.0f, 400, 1.57f, 0, 7},    // paragraph
    {2.0f, 700, 2.7f, 24, 8},    // heading_1
    {1.57f, 700, 2.2f, 18, 6},   // heading_2
    {1.28f, 700, 1.8f, 14, 4},   // heading_3
    {1.14f, 700, 1.6f, 10, 4},   // heading_4
    {1.0f, 700, 1.57f, 10, 4},   // heading_5
    {1.0f, 400, 1.57f, 10, 4},   // heading_6
    {1.0f, 400, 1.57f, 6, 6},    // blockquote
    {1.0f, 400, 1.57f, 0, 2},    // list
    {0.9f, 400, 1.4f, 6, 6},     // code
    {0.9f, 400, 1.35f, 6, 6},    // table
}};

// Leaves bytes outside A to Z alone, so multi-byte UTF-8 characters pass through unchanged
// whatever the locale.
char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  return true;
}

// Length of the White_Space character at the start of `s`, or 0.
std::size_t space_at_start(std::string_view s) {
  if (s.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D)) return 1;
  if (b0 == 0xC2 && s.size() >= 2) {
    const auto b1 = static_cast<unsigned char>(s[1]);
    // U+0085 and U+00A0, the two white space characters that UTF-8 writes in two bytes.
    return b1 == 0x85 || b1 == 0xA0 ? 2 : 0;
  }
  if (s.size() < 3) return 0;
  const auto b1 = static_cast<unsigned char>(s[1]);
  const auto b2 = static_cast<unsigned char>(s[2]);
  if (b0 == 0xE1 && b1 == 0x9A && b2 == 0x80) return 3;  // U+1680
  // These are U+2000 to U+200A, U+2028, U+2029 and U+202F.
  if (b0 == 0xE2 && b1 == 0x80 && (b2 <= 0x8A || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) return 3;
  if (b0 == 0xE2 && b1 == 0x81 && b2 == 0x9F) return 3;  // U+205F
  if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80) return 3;  // U+3000
  return 0;
}

// Tries the last one, two and three bytes and accepts a tail only if it is exactly one space
// character. A final byte of 0xA0 is therefore not enough: "à" is C3 A0 and stays whole.
std::size_t space_at_end(std::string_view s) {
  for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len) {
    const std::string_view tail = s.substr(s.size() - len);
    if (space_at_start(tail) == len) return len;
  }
  return 0;
}

std::string bound_text(float f) { return platform::json::format_f32(f, false); }

}  // namespace

// The result is a view into the caller's bytes and must not outlive them. Text made only of white
// space gives an empty view.
std::string_view trim_unicode_space(std::string_view text) {
  while (std::size_t n = space_at_start(text)) text.remove_prefix(n);
  while (std::size_t n = space_at_end(text)) text.remove_suffix(n);
  return text;
}

std::string_view role_key(StyleRole role) { return kRoleKeys[static_cast<std::size_t>(role)]; }

// Needs an exact match: unlike preset_from_name, it neither trims nor ignores case.
std::optional<StyleRole> role_from_key(std::string_view key) {
  for (std::size_t i = 0; i < kRoleCount; ++i)
    if (kRoleKeys[i] == key) return static_cast<StyleRole>(i);
  return std::nullopt;
}

std::string_view preset_name(DocumentStylePreset preset) { return kPresetNames[static_cast<std::size_t>(preset)]; }

std::optional<DocumentStylePreset> preset_from_name(std::string_view text) {
  const std::string_view t = trim_unicode_space(text);
  for (std::size_t i = 0; i < kPresetNames.size(); ++i)
    if (equals_ascii_nocase(t, kPresetNames[i])) return static_cast<DocumentStylePreset>(i);
  return std::nullopt;
}

// Tests whether each field is set, not its value, so italic set to false still counts as an
// override. A new field must be added here too.
bool TextStyleOverride::is_empty() const {
  return !font_family && !font_size && !font_weight && !italic && !line_height && !spacing_before &&
         !spacing_after && !first_line_indent;
}

bool StyleRoleOverrides::is_empty() const {
  for (const TextStyleOverride& o : roles)
    if (!o.is_empty()) return false;
  return true;
}

RoleTypography role_typography(const DocumentStyle& style, StyleRole role) {
  const auto index = static_cast<std::size_t>(role);
  const RoleDefaults& d = kDefaults[index];
  const float b = style.base_font_size;
  float before;
  float after;
  // Legal spacing is fixed and ignores the base size. Otherwise it scales: heading_2 at base 28
  // gets 2 * 18 = 36 before and 2 * 6 = 12 after.
  if (style.style_preset == DocumentStylePreset::Legal) {
    const bool minor_heading = role == StyleRole::Heading4 || role == StyleRole::Heading5 || role == StyleRole::Heading6;
    before = minor_heading ? 8.0f : 0.0f;
    after = minor_heading ? 3.0f : 0.0f;
  } else {
    before = (b / 14.0f) * d.before;
    after = (b / 14.0f) * d.after;
  }
  const TextStyleOverride& o = style.roles.roles[index];
  RoleTypography t;
  // Code falls back to Monospace even when the document names another family; only an override on
  // the role changes that.
  t.font_family = o.font_family ? *o.font_family : role == StyleRole::Code ? std::string("Monospace") : style.font_family;
  t.font_size = o.font_size.value_or(d.size_factor * b);
  t.font_weight = o.font_weight.value_or(d.weight);
  // Built from the base size, so overriding font_size alone leaves the line height as it was.
  t.line_height = o.line_height.value_or(b * d.line_factor);
  t.spacing_before = o.spacing_before.value_or(before);
  t.spacing_after = o.spacing_after.value_or(after);
  // An indent override on a role other than Paragraph is ignored.
  t.first_line_indent = role == StyleRole::Paragraph ? o.first_line_indent.value_or(0.0f) : 0.0f;
  t.italic = o.italic.value_or(role == StyleRole::Heading6);
  return t;
}

std::string normalize_font_family(std::string_view family) {
  const std::string_view t = trim_unicode_space(family);
  if (t.empty()) return "System";
  if (equals_ascii_nocase(t, "serif")) return "Serif";
  if (equals_ascii_nocase(t, "system")) return "System";
  if (equals_ascii_nocase(t, "monospace")) return "Monospace";
  return std::string(t);
}

// Order decides between names that match twice. "DejaVu Sans Mono" is caught by "mono" first, and
// "Sans Serif" contains "serif" but the "sans" in it makes it System.
std::string_view classify_font_family(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = lower_ascii(c);
  for (std::string_view mono : {"courier", "consolas", "menlo", "monaco", "mono"})
    if (lower.find(mono) != std::string::npos) return "Monospace";
  for (std::string_view serif : {"times", "cambria", "georgia", "garamond", "palatino", "serif"})
    if (lower.find(serif) != std::string::npos) return lower.find("sans") != std::string::npos ? "System" : "Serif";
  return "System";
}

std::expected<void, StyleError> validate_style(const DocumentStyle& style) {
  if (trim_unicode_space(style.font_family).empty()) return std::unexpected(invalid_data("font_family must not be empty"));
  const float b = style.base_font_size;
  // NaN compares false with both bounds, so without the isfinite test it would pass as valid.
  if (!std::isfinite(b) || b < 6 || b > 96)
    return std::unexpected(invalid_data("base_font_size must be between 6 and 96"));
  struct Range {
    std::string_view name;
    std::optional<float> TextStyleOverride::*field;
    float min;
    float max;
  };
  static constexpr Range kRanges[] = {
      {"font_size", &TextStyleOverride::font_size, 6, 96},
      {"font_weight", &TextStyleOverride::font_weight, 100, 900},
      {"line_height", &TextStyleOverride::line_height, 6, 160},
      {"spacing_before", &TextStyleOverride::spacing_before, 0, 160},
      {"spacing_after", &TextStyleOverride::spacing_after, 0, 160},
      {"first_line_indent", &TextStyleOverride::first_line_indent, 0, 160},
  };
  // Roles are checked in enum order, and within a role the numbers come before the font family.
  // The first failure returns at once, with a message that names the field but not the role.
  for (const TextStyleOverride& o : style.roles.roles) {
    for (const Range& r : kRanges) {
      const std::optional<float>& v = o.*(r.field);
      if (v && (!std::isfinite(*v) || *v < r.min || *v > r.max))
        return std::unexpected(invalid_data(std::string(r.name) + " must be between " + bound_text(r.min) + " and " +
                                            bound_text(r.max)));
    }
    if (o.font_family && trim_unicode_space(*o.font_family).empty())
      return std::unexpected(invalid_data("font_family override must not be empty"));
  }
  return {};
}

}  // namespace document_style
