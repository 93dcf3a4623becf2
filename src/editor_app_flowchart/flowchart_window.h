// The main window's diagram editor: opening it over a Mermaid block or over a
// new draft (the example gallery), showing its panel in place of the
// document, and turning its events into document changes.
//
// Contract:
// - A window has at most one diagram editor. While it is open its panel
//   replaces the document canvas, and the window shows no toolbar, side bar
//   or status bar.
// - Block editing: every change the editor reports is written into the
//   edited Mermaid block at once, as one document edit with undo, and only
//   while the block still holds the text the editor last knew; only the
//   fence's body changes in the source. The block is found by its ordinal
//   among the document's Mermaid blocks.
// - Draft editing: changes stay in a private draft with its own undo and
//   redo; Done inserts the draft as a new Mermaid block, and only while the
//   document is exactly as it was when the draft was opened; Cancel discards
//   it without asking.
// - The editor is kept in step with the document on every frame: the block's
//   text, its lock, the window's appearance and toolbar display mode. It
//   closes when the window's document is replaced by another one.
// - Everything runs on the UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "editor_app/editor_app.h"
#include "editor_app_diagrams/diagram_editor_bridge.h"
#include "flowchart_editor/flowchart_editor.h"

namespace editor_app_flowchart {

namespace ui = platform::ui;
using nuv::editor_app::EditorApp;
using flowchart_editor::FlowchartEditor;

inline constexpr std::string_view kOpenedMermaidHelp = "Opened Mermaid Quick Help";

// One window's diagram editor.
struct DiagramEditorState {
  std::optional<ui::Entity<FlowchartEditor>> editor;
  ui::Subscription subscription;  // the editor's events
  ui::Subscription observation;   // its redraws
  // Block editing: the edited block's ordinal among the Mermaid blocks.
  std::size_t ordinal = 0;
  // Draft editing: the draft and the focus to give back when it is discarded.
  std::optional<editor_app_diagrams::DiagramDraft> draft;
  std::optional<ui::FocusHandle> return_focus;
  // The insert target of a new diagram: the anchor block (none: no target).
  std::optional<std::size_t> insert_anchor;
  // The window's document when the editor opened: the editor goes with it.
  std::uint64_t document_epoch = 0;
};

DiagramEditorState& diagram_editor_state(ui::App& app, ui::WindowId window);

// The toolbar's Diagram button: a new draft on the example gallery.
void open_diagram_gallery(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
// "Edit diagram" of the Mermaid block at `block`; nothing for a read-only or
// non-Mermaid block.
void open_diagram_editor(EditorApp& e, std::size_t block, ui::Window& window, ui::Context<EditorApp>& cx);
// Writes one change of the ordinal-th Mermaid block; true when written.
bool write_back_diagram(EditorApp& e, std::size_t ordinal, std::string_view before, std::string_view after,
                        bool record_undo, ui::Context<EditorApp>& cx);
// Discards the draft and ends draft editing.
void close_diagram_draft(EditorApp& e, ui::Context<EditorApp>& cx);
// Closes the editor without asking, a draft with it (the window is closing).
void drop_diagram_editor(EditorApp& e, ui::Context<EditorApp>& cx);
// Brings the open editor in line with the document (the block's text and
// lock, the appearance and toolbar mode); closes it when its block went and
// it holds no unfinished label.
void refresh_diagram_editor(EditorApp& e, ui::Context<EditorApp>& cx);
// True (after telling the user in the editor) when the diagram editor keeps
// the document from being closed, replaced or left.
bool diagram_editor_blocks_leaving(EditorApp& e, ui::Context<EditorApp>& cx);
// The panel of the open editor, with the window's Undo, Redo and Escape
// actions routed to it; none while no editor is open.
std::optional<ui::AnyElement> render_diagram_editor(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);

// A Mermaid block's request to show its error: the Source view with the
// caret at the 1-based line and column of the block's diagram body.
void show_mermaid_line_in_source(EditorApp& e, std::size_t block, std::size_t line, std::size_t column,
                                 ui::Window& window, ui::Context<EditorApp>& cx);
// A Mermaid block's Quick Help: the block becomes the active one and the
// right side panel shows.
void open_mermaid_help(EditorApp& e, std::size_t block, ui::Context<EditorApp>& cx);

// The window's copy of the flowchart layout preference, pushed to its
// Mermaid blocks (they render again); nothing when it already holds it.
void apply_mermaid_layout_preference(EditorApp& e, bool adapt_to_page, ui::Context<EditorApp>& cx);

// Installs the entry points into EditorAppHooks; a layout preference chosen
// in one window reaches every main window.
void install_flowchart(ui::App& app);

}  // namespace editor_app_flowchart
