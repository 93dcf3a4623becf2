// The inspector's document typography controls: the document style picker
// (built-in, library and document styles), the document font buttons with
// the embedded-style switch and Save with Style, and the base font size.
//
// Contract:
// - Every section is rebuilt from the window on each render; the only state
//   the controls keep per window is whether the style list is open, the
//   window's copy of the user style library and the focus handles of the
//   keyboard-reachable controls.
// - Every document change goes through an operation of the window that
//   passes the edit gate itself; the controls are never disabled.
// - UI thread only.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document_style/document_style.h"
#include "document_style/library.h"
#include "inspector/inspector.h"
#include "inspector/rows.h"

namespace nuv::inspector {

inline constexpr std::string_view kEmbeddingDocumentStyle = "Embedding document style";
inline constexpr std::string_view kSelectBlockHint =
    "Select a block to show inline formatting, alignment, and list controls.";

// What the style controls keep for one window.
struct StyleControlsState {
  bool selector_open = false;
  std::optional<document_style::UserStyleLibrary> library;
  ui::FocusHandle selector_focus;
  ui::FocusHandle manage_focus;
  std::vector<ui::FocusHandle> option_focus;
};
StyleControlsState& style_controls_state(const EditorApp& e, ui::App& app);
// The window's copy of the user style library, read from disk at first use
// (an unreadable library counts as empty).
const document_style::UserStyleLibrary& window_style_library(const EditorApp& e, ui::App& app);
void reload_window_style_library(const EditorApp& e, ui::App& app);

// Equal after both families are normalised and both sizes clamped to 10..32.
bool styles_match(const document_style::DocumentStyle& a, const document_style::DocumentStyle& b);
// Default, the four built-in styles, the library's styles in library order
// and, when the window's style is none of those it names, "@document".
std::vector<StyleSelectorOption> style_selector_options(const EditorApp& e, ui::App& app);
std::string current_style_option_key(const EditorApp& e, ui::App& app);
// Closes the list and applies the option with this key ("@document" only
// repaints; a key no longer offered warns and changes nothing).
void select_style_option(EditorApp& e, std::string_view key, ui::Window& window, ui::Context<EditorApp>& cx);
void toggle_style_selector(EditorApp& e, ui::Context<EditorApp>& cx);
// Closes the list and opens the settings window.
void open_style_library(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
// The gate, then the Save As dialog for a rich document with its style embedded.
void save_with_style(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);

// "14" for 14, "14.5" for 14.5.
std::string format_font_size(float size);

// DOCUMENT STYLE (the Document tab).
ui::AnyElement render_document_style_section(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
// DOCUMENT FONT, a divider and BASE FONT SIZE (the Text tab without a block).
std::vector<ui::AnyElement> render_font_sections(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);

// Small builders the text and style sections share.
namespace controls {
// A line one pixel high across the column, in the border colour.
ui::AnyElement separator(const InterfacePalette& p);
// A click, and Enter or Space while focused, run `op` on the window (the
// key is consumed; other keys pass on).
ui::Div activate(ui::Div el, ui::WeakEntity<EditorApp> weak,
                 std::function<void(EditorApp&, ui::Window&, ui::Context<EditorApp>&)> op, bool keys);
}  // namespace controls

}  // namespace nuv::inspector
