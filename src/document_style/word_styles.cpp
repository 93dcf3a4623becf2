/*
 * Builds a DocumentStyle from imported Word styles in two passes. One map entry sets the base font
 * and size, then every role present in the map gets its own overrides, with line height worked out
 * from the role's final size.
 */
#include "document_style/word_styles.h"

#include <algorithm>

namespace document_style {

std::optional<DocumentStyle> parse_style_map(const ImportedStyleMap& map) {
  if (map.empty()) return std::nullopt;
  DocumentStyle style;
  // With neither "paragraph" nor "list" in the map the base keeps its defaults, but the roles are
  // still read.
  const ImportedWordStyle* base = nullptr;
  if (auto it = map.find("paragraph"); it != map.end()) {
    base = &it->second;
  } else if (auto list = map.find("list"); list != map.end()) {
    base = &list->second;
  }
  if (base != nullptr) {
    style.font_family = base->font ? std::string(classify_font_family(*base->font)) : "System";
    // Half-points to points to units: 24 is 12 points, about 14.5 units.
    const float size = base->size ? *base->size * 0.5f * kWordPointToUnits : 14.0f;
    style.base_font_size = std::clamp(size, 10.0f, 32.0f);
  }
  for (std::size_t i = 0; i < kRoleCount; ++i) {
    const auto entry = map.find(kRoleKeys[i]);
    if (entry == map.end()) continue;
    const ImportedWordStyle& w = entry->second;
    const auto role = static_cast<StyleRole>(i);
    const float default_size = role_typography(style, role).font_size;
    TextStyleOverride& o = style.roles[role];
    if (w.font) o.font_family = std::string(classify_font_family(*w.font));
    if (w.size) o.font_size = std::clamp(*w.size * 0.5f * kWordPointToUnits, 10.0f, 96.0f);
    // Without an imported size, line height builds on the role's default size.
    const float size = o.font_size.value_or(default_size);
    if (w.spacing_before) o.spacing_before = *w.spacing_before / 20.0f * kWordPointToUnits;
    if (w.spacing_after) o.spacing_after = *w.spacing_after / 20.0f * kWordPointToUnits;
    switch (w.line_rule) {
      case ImportedWordStyle::LineRule::Fixed:
        o.line_height = std::clamp(w.line / 20.0f * kWordPointToUnits, 1.15f * size, 160.0f);
        break;
      case ImportedWordStyle::LineRule::Proportional:
        // At size 20 a line of 360 gives 20 * 1.2 * 1.5 = 36, between the bounds 23 and 160.
        o.line_height = std::clamp(size * 1.2f * w.line / 240.0f, 1.15f * size, 160.0f);
        break;
      case ImportedWordStyle::LineRule::Unset:
        o.line_height = std::min(1.35f * size, 160.0f);
        break;
    }
  }
  return style;
}

}  // namespace document_style
