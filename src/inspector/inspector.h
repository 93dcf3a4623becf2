// The inspector: the panel at the right edge of the main window with its
// Document, Text, Review, Export and Statistics tabs. The panel keeps no
// state of its own apart from the window's selected tab; it is rebuilt from
// the window on every frame. Each tab's sections are drawn by renderers
// that the files owning them put into the application's section table.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "editor_app/editor_app.h"
#include "platform/ui/ui.h"
#include "theme/palette.h"
#include "window_frame/frame.h"

namespace nuv::inspector {

namespace ui = platform::ui;
using editor_app::EditorApp;
using editor_app::InspectorTab;
using theme::InterfacePalette;
using Ctx = ui::Context<EditorApp>;

// The panel takes the width the views leave free beside the document.
inline constexpr float kPanelWidth = window_frame::kSidePanelWidth;
inline constexpr std::string_view kScrollId = "right-inspector-scroll";

// One tab of the strip: its value, name (the tooltip) and icon.
struct TabEntry {
  InspectorTab tab;
  std::string_view name;
  std::string_view icon;
};
inline constexpr std::array<TabEntry, 5> kTabs = {{
    {InspectorTab::Document, "Document", "icons/material/article.svg"},
    {InspectorTab::Text, "Text", "icons/material/format_paragraph.svg"},
    {InspectorTab::Review, "Review", "icons/material/chat_bubble.svg"},
    {InspectorTab::Export, "Export", "icons/material/save_as.svg"},
    {InspectorTab::Statistics, "Statistics", "icons/material/bar_chart.svg"},
}};

// What a section renderer is drawn for: the window, its palette and the
// focused block (the block whose editor holds the keyboard focus, else the
// block the window recorded as focused while that index is valid).
struct PanelContext {
  EditorApp& editor;
  ui::Window& window;
  Ctx& cx;
  const InterfacePalette& palette;
  std::optional<std::size_t> focused_block;
};

// A renderer returns the sections it shows, top to bottom (none to show
// nothing).
using SectionRenderer = std::function<std::vector<ui::AnyElement>(const PanelContext&)>;

// The section renderers of the tabs. An empty slot shows nothing.
struct InspectorSections {
  // Document tab: DOCUMENT STYLE, then in Pages the page setup sections.
  SectionRenderer document_style;
  SectionRenderer page_setup;
  // Text tab: the block sections of the focused block, or, with no block
  // focused, DOCUMENT FONT and BASE FONT SIZE.
  SectionRenderer text_block;
  SectionRenderer text_fonts;
  // The Mermaid quick help of the focused block while it is open for it
  // (placed by the Text tab's block sections).
  SectionRenderer mermaid_help;
  // Statistics tab: writing goal, statistics, spelling status, block count.
  SectionRenderer statistics;
};

// The application's section table (created on first use).
InspectorSections& inspector_sections(ui::App& app);

// The Text tab's focused block.
std::optional<std::size_t> focused_block(const EditorApp& e, ui::Window& window, ui::App& app);

// Whether the panel is drawn in the window's current state: the switch is
// on, focus mode is off, versions are not compared, no diagram editor
// takes the document's place, the view is Pages or Flow.
bool panel_shown(const EditorApp& e);
// In Pages, a window narrower than 920 px shows the panel over the page.
bool panel_floats(const EditorApp& e, float window_width);

// The panel: the tab strip above the scroll area with the selected tab's
// sections.
ui::AnyElement render_inspector_panel(EditorApp& e, ui::Window& window, Ctx& cx);

// The sections of one tab (the content column's children).
std::vector<ui::AnyElement> render_tab_sections(const PanelContext& p, InspectorTab tab);

// Selects a tab and asks for a redraw.
void select_tab(EditorApp& e, InspectorTab tab, Ctx& cx);
// Shows the panel on its Text tab.
void show_text_tab(EditorApp& e, Ctx& cx);

// One row of the Export tab.
struct ExportAction {
  std::string_view id, label, description;
};
inline constexpr std::array<ExportAction, 7> kExportActions = {{
    {"export.html", "Export HTML", "Save the styled document as an HTML file."},
    {"export.pdf", "Export PDF", "Write the current paginated document as a PDF file."},
    {"export.rtf", "Export RTF", "Preserve rich text structure in RTF."},
    {"export.docx", "Export DOCX", "Create an OpenXML Word document."},
    {"export.nuv_package", "Export NUV Package", "Create a portable NUV package."},
    {"export.epub", "Export EPUB", "Create a reflowable EPUB 3 package."},
    {"export.print", "Print", "Open the platform print workflow."},
}};
// Runs the export row with the given id.
void run_export_action(EditorApp& e, std::string_view id, ui::Window& window, Ctx& cx);

// The Flow reading appearance panel (Document tab), none outside Flow
// reading.
std::optional<ui::AnyElement> render_reading_appearance(EditorApp& e, const InterfacePalette& palette, Ctx& cx);

// Puts the inspector into the window: the panel beside (or over) the
// document, the right-panel report the views leave room for, and the tab
// sections.
void install_inspector(ui::App& app);

}  // namespace nuv::inspector
