// The document style: a font family, a base font size, an optional preset
// and optional overrides for eleven text roles, and the one function that
// turns it into the typography of a role.
//
// Guarantees:
// - role_typography is the only source of role sizes, weights, line heights,
//   spacings, indents and families; it never fails and clamps nothing.
// - validate_style is the one check of styles that come from outside
//   (files, the library, packages); its messages are lower-case sentences
//   without a final full stop.
// - normalize_font_family gives each generic family one spelling.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace document_style {

enum class StyleRole : std::uint8_t {
  Paragraph = 0,
  Heading1,
  Heading2,
  Heading3,
  Heading4,
  Heading5,
  Heading6,
  Blockquote,
  List,
  Code,
  Table,
};
inline constexpr std::size_t kRoleCount = 11;
// Keys of the roles in role order ("paragraph", "heading_1", ... "table").
inline constexpr std::array<std::string_view, kRoleCount> kRoleKeys = {
    "paragraph", "heading_1", "heading_2", "heading_3", "heading_4", "heading_5",
    "heading_6", "blockquote", "list",     "code",      "table"};
std::string_view role_key(StyleRole role);
std::optional<StyleRole> role_from_key(std::string_view key);

enum class DocumentStylePreset : std::uint8_t { Report = 0, Proposal, Manual, Legal };
inline constexpr std::array<std::string_view, 4> kPresetNames = {"report", "proposal", "manual", "legal"};
std::string_view preset_name(DocumentStylePreset preset);
// Lenient: trims white space, ASCII case-insensitive; anything else is none.
std::optional<DocumentStylePreset> preset_from_name(std::string_view text);

struct TextStyleOverride {
  std::optional<std::string> font_family;
  std::optional<float> font_size;
  std::optional<float> font_weight;
  std::optional<bool> italic;
  std::optional<float> line_height;
  std::optional<float> spacing_before;
  std::optional<float> spacing_after;
  std::optional<float> first_line_indent;

  bool is_empty() const;
  // Floats compare as floats (a NaN member is never equal).
  bool operator==(const TextStyleOverride&) const = default;
};

struct StyleRoleOverrides {
  std::array<TextStyleOverride, kRoleCount> roles{};

  TextStyleOverride& operator[](StyleRole r) { return roles[static_cast<std::size_t>(r)]; }
  const TextStyleOverride& operator[](StyleRole r) const { return roles[static_cast<std::size_t>(r)]; }
  bool is_empty() const;
  bool operator==(const StyleRoleOverrides&) const = default;
};

struct DocumentStyle {
  std::string font_family = "System";
  float base_font_size = 14;
  std::optional<DocumentStylePreset> style_preset;
  StyleRoleOverrides roles;

  // "System", 14, no preset, no overrides.
  static DocumentStyle default_style() { return {}; }
  bool is_default() const { return *this == DocumentStyle{}; }
  bool operator==(const DocumentStyle&) const = default;
};

// The resolved typography of one role, in the editor's size units.
struct RoleTypography {
  std::string font_family;
  float font_size = 14;
  float font_weight = 400;
  float line_height = 0;  // absolute
  float spacing_before = 0;
  float spacing_after = 0;
  float first_line_indent = 0;
  bool italic = false;
  friend bool operator==(const RoleTypography&, const RoleTypography&) = default;
};

RoleTypography role_typography(const DocumentStyle& style, StyleRole role);

// Trimmed; empty gives "System"; "serif", "system", "monospace" in any ASCII
// case give "Serif", "System", "Monospace"; anything else stays as it is.
std::string normalize_font_family(std::string_view family);

// "Monospace", "Serif" or "System" for a free font name (Word fonts, imports).
std::string_view classify_font_family(std::string_view name);

// An invalid-data or file-system failure carrying the user-facing text.
struct StyleError {
  enum class Kind : std::uint8_t { InvalidData, FileSystem };
  Kind kind = Kind::InvalidData;
  std::string message;
  bool operator==(const StyleError&) const = default;
};

inline StyleError invalid_data(std::string message) { return {StyleError::Kind::InvalidData, std::move(message)}; }

// Nothing when valid; else the first failure, in the documented order.
std::expected<void, StyleError> validate_style(const DocumentStyle& style);

// Trims surrounding Unicode white space (the characters of White_Space).
std::string_view trim_unicode_space(std::string_view text);

}  // namespace document_style
