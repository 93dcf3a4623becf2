// Fenced code blocks in the main window: the code-block command (wrap the
// lines at the caret in Source mode, turn the focused block into a fenced
// code block in Pages and Flow, or, inside a code block already, go to the
// language field) and the "CODE BLOCK · LANGUAGE" panel that rewrites the
// first word of a fence's info string.
//
// Contract:
// - Every change passes the edit gate first and is one undo step. A
//   language change replaces only the first word of the info string (or
//   inserts it right after the opening fence): every other byte of the
//   source stays as it was, the fence characters and attributes included.
// - The panel acts only on the region it was filled for: a caret that moved
//   to another region or a document that changed since applies nothing.
// - Mermaid blocks are never treated as code here.
// - UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor_app/editor_app.h"
#include "nuv_document/block.h"
#include "nuv_document/code_regions.h"
#include "platform/ui/ui.h"

namespace editor_app_fenced_code {

namespace ui = platform::ui;
namespace nd = nuv_document;
using nuv::editor_app::EditorApp;

inline constexpr std::string_view kCreatingCodeBlock = "Creating a code block";
inline constexpr std::string_view kChangingCodeLanguage = "Changing code language";
inline constexpr std::string_view kUseDiagramForMermaid = "Use Diagram to edit Mermaid source";
inline constexpr std::string_view kCodeBlockNotCreated = "Code block was not created: ";
inline constexpr std::string_view kLanguageRefused =
    "Enter one language name, such as java, python or text. Use Diagram for Mermaid.";
inline constexpr std::string_view kLanguageUpdated = "Code language updated";
inline constexpr std::string_view kPanelCaption = "CODE BLOCK \u00B7 LANGUAGE";
inline constexpr std::string_view kApplyTooltip = "Apply code language (Enter)";
inline constexpr std::string_view kSourceHint = "Apply or Enter changes the language. Use text for plain code.";
inline constexpr std::string_view kBlockHint = "Enter: new code line \u00B7 Cmd/Ctrl+Enter: paragraph after code";

// A fenced code block (or a Mermaid block, info "mermaid") of the document:
// its block index and its source range.
struct CodeRegion {
  std::size_t block_index = 0;
  std::string info;
  std::size_t start = 0, end = 0;
  friend bool operator==(const CodeRegion&, const CodeRegion&) = default;
};

// The regions of a parsed document, numbered by block; other blocks (an
// indented code block too) advance the numbering only.
std::vector<CodeRegion> collect_code_regions(const nd::ParsedDocument& parsed);
// The first fenced region starting at `start` that has an info string.
std::optional<nd::code_regions::FencedCodeRegion> region_starting_at(
    const std::vector<nd::code_regions::FencedCodeRegion>& regions, std::size_t start);
// The first whitespace-separated word of an info string.
std::string first_info_word(std::string_view info);

// The Source-mode wrap: the lines touched by the selection [start, end) in
// a fence of backticks (one longer than the longest run inside, at least
// three). Replace [from, to) by `text`; the caret goes to `caret`.
struct LineWrap {
  std::size_t from = 0, to = 0;
  std::string text;
  std::size_t caret = 0;
  friend bool operator==(const LineWrap&, const LineWrap&) = default;
};
LineWrap wrap_lines_in_fence(std::string_view source, std::size_t start, std::size_t end);

// The Markdown the regions are measured against: the Source editor's text in
// Source mode, else the cached source (or the document's Markdown).
std::string current_source_text(EditorApp& e, ui::App& app);
// The region under the caret (Source: the editor's caret; Pages and Flow:
// the focused or remembered block, when it is a fenced code block).
std::optional<CodeRegion> code_region_at_cursor(EditorApp& e, ui::Window& window, ui::App& app);

// The command (key and toolbar): runs when the Source editor, or in Pages
// and Flow a block, has the focus.
void set_code_block(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
void create_code_block(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
// Applies the language field's text to the region the panel shows.
void apply_code_language(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
// The panel for the region under the caret; none without one or for Mermaid.
std::optional<ui::AnyElement> render_code_language_panel(EditorApp& e, ui::Window& window,
                                                         ui::Context<EditorApp>& cx);

// Installs the command and draws the panel with the document: above the
// Source pane in Source mode (focus mode off), at the top right of the
// document in Pages and Flow. Install after the page views.
void install_fenced_code(ui::App& app);

}  // namespace editor_app_fenced_code
