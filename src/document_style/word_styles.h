// A document style from the paragraph formatting of imported Word styles.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "document_style/document_style.h"

namespace document_style {

// Word points to the editor's size units.
inline constexpr float kWordPointToUnits = 1.2095238f;

// One Word style's paragraph formatting as the DOCX importer collects it.
struct ImportedWordStyle {
  enum class LineRule : std::uint8_t { Unset, Fixed, Proportional };
  std::optional<std::string> font;
  std::optional<std::uint16_t> size;  // half-points
  std::optional<std::uint16_t> spacing_before;  // twips
  std::optional<std::uint16_t> spacing_after;   // twips
  LineRule line_rule = LineRule::Unset;
  std::uint16_t line = 0;  // twips (Fixed) or 240ths of a line (Proportional)
};

// Role key ("paragraph" ... "table") to the Word style imported for it.
using ImportedStyleMap = std::map<std::string, ImportedWordStyle, std::less<>>;

// The imported document's style, or none for an empty map. Not validated.
std::optional<DocumentStyle> parse_style_map(const ImportedStyleMap& map);

}  // namespace document_style
