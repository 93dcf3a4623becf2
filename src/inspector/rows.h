// The small builders the inspector's tabs share: section headings, the
// equal-width option buttons (theme, inline style, block style, clipboard,
// margins, paper, alignment), statistics rows, the spelling status line and
// the choice of a document style from the style selector.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "document_style/document_style.h"
#include "inspector/inspector.h"
#include "nuv_document/block.h"
#include "spellcheck/document_statistics.h"

namespace nuv::inspector {

namespace nd = nuv_document;

// A section heading ("DOCUMENT STYLE", "PAPER SIZE", "EXPORT").
ui::AnyElement section_heading(std::string_view text, const InterfacePalette& palette);

// A one-line text field in the panel's framed box.
ui::AnyElement framed_input(const ui::Entity<text_input::TextInput>& input, const InterfacePalette& palette);

// The shared option button: the common choice button with the id, an
// equal share of its row and the label.
ui::Div option_button(std::string id, std::string_view label, bool selected, const InterfacePalette& palette);

// "☀️ Light" (dark = false) or "🌙 Dark" (dark = true): switches the window's
// appearance and saves `theme_mode` (1 light, 2 dark) unless the option is
// already in effect. `border_hover` picks the hover colour of an unselected
// segment (border, else hover).
ui::AnyElement theme_option(std::string_view label, bool dark, bool selected, const InterfacePalette& palette, Ctx& cx,
                            bool border_hover = true);
// Applies the theme option's choice to the window (nothing when in effect).
void choose_theme(EditorApp& e, bool dark, Ctx& cx);

ui::AnyElement inline_style_button(std::string_view label, nd::InlineStyle style, bool selected,
                                   const InterfacePalette& palette, Ctx& cx);
// "Heading 4" to "Heading 6" carry the tooltip "heading_4" to "heading_6".
ui::AnyElement block_style_button(std::string_view label, nd::BlockType type, bool selected,
                                  const InterfacePalette& palette, Ctx& cx);
using WindowCommand = std::function<void(EditorApp&, ui::Window&, Ctx&)>;
ui::AnyElement clipboard_button(std::string_view label, WindowCommand command, bool selected,
                                const InterfacePalette& palette, Ctx& cx);
// Margin presets: 0 narrow, 1 normal, 2 wide.
ui::AnyElement margin_button(std::string_view label, std::uint32_t preset, bool selected,
                             const InterfacePalette& palette, Ctx& cx);
// Papers: 0 A4, 1 Letter, 2 Legal, taken in the window's current
// orientation.
ui::AnyElement paper_size_button(std::string_view label, std::uint32_t paper, float custom_width, bool selected,
                                 const InterfacePalette& palette, Ctx& cx);
// The paper value a paper button sets: the paper in the orientation of the
// window's current paper (landscape values are 3..5).
std::uint32_t paper_in_orientation(std::uint32_t paper, std::uint32_t current);
ui::AnyElement alignment_button(std::string_view label, nd::BlockAlignment alignment, bool selected,
                                const InterfacePalette& palette, Ctx& cx);

// A label on the left, the bold value on the right.
ui::AnyElement statistics_row(const InterfacePalette& palette, std::string_view label, std::string value);

// The spelling and readability status under the statistics.
std::string spelling_status_line(const text_analysis::DocumentStatistics& stats);

// One entry of the document style selector ("@document" is the document's
// own current style).
struct StyleSelectorOption {
  std::string key, name, description;
  document_style::DocumentStyle style;
};
inline constexpr std::string_view kDocumentStyleKey = "@document";
inline constexpr std::string_view kStyleUnavailable =
    "This document style is no longer available. Open Manage styles to choose another.";
// Applies the option with the key from the freshly listed options (the
// caller closes its list first); "@document" only redraws; an unknown key
// warns and keeps the style.
void choose_document_style(EditorApp& e, std::string_view key, std::span<const StyleSelectorOption> options, Ctx& cx);

}  // namespace nuv::inspector
