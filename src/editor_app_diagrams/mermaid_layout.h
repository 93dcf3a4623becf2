// The application-wide flowchart layout policy and the reveal of a diagram
// error in Source: the settings value, the window's status texts, and the
// caret offset of a Mermaid error's line and column in the document text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "nuv_document/lib.h"

namespace editor_app_diagrams {

enum class MermaidLayoutPreference : std::uint8_t { preserve_direction = 0, adapt_to_page = 1 };

inline constexpr std::string_view kMermaidLayoutSettingsKey = "mermaid_layout_policy";

// "preserve_direction" or "adapt_to_page".
std::string_view layout_preference_name(MermaidLayoutPreference preference);
// The settings value; anything unknown reads as the default, preserve_direction.
MermaidLayoutPreference layout_preference_from_setting(std::string_view value);
// The status text shown when a window chooses the preference.
std::string_view layout_preference_status(MermaidLayoutPreference preference);

// The byte offset in document_text of a diagram error at a 1-based line and
// column (characters) of the block_index-th block's Mermaid body, or nothing
// when the parsed document has no such block. Lines past the end stop at the
// block's end; columns past a line's end stop before its line break.
std::optional<std::size_t> mermaid_error_caret(std::string_view document_text, nuv_document::ParseMode mode,
                                               std::size_t block_index, std::size_t line, std::size_t column);

}  // namespace editor_app_diagrams
