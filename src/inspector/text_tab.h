// The inspector's Text tab: the focused block's type, the conversions to
// other block types, inline formatting, the clipboard commands on the
// focused text element, alignment and list levels.
//
// Contract:
// - Rebuilt from the window and the focused block editor on every render;
//   every control calls one window operation, which passes the edit gate
//   itself when it changes the document.
// - UI thread only.
#pragma once

#include <string_view>
#include <vector>

#include "inspector/inspector.h"
#include "nuv_document/block.h"

namespace nuv::inspector {

inline constexpr std::string_view kCutLabel = "Cut";

// The name ACTIVE STYLE shows for a block type.
std::string_view block_type_label(const nuv_document::BlockType& type);

// The clipboard commands on the text element that holds the keyboard focus
// (a text field, the Source editor or a block editor); nothing without one.
// Cut and Paste in a block editor do nothing while the block is locked and
// pass the edit gate otherwise.
void copy_focused_selection(EditorApp& e, ui::Window& window, Ctx& cx);
void cut_focused_selection(EditorApp& e, ui::Window& window, Ctx& cx);
void select_all_in_focused(EditorApp& e, ui::Window& window, Ctx& cx);
// Indent + and Indent -: the gate, then the focused list item's level.
void change_focused_list_indentation(EditorApp& e, bool increase, ui::Window& window, Ctx& cx);

// The focused block's sections (Mermaid panel and quick help, ACTIVE STYLE,
// CONVERT BLOCK STYLE, TEXT FORMATTING, CLIPBOARD & EDITING, ALIGNMENT and,
// for a list item, LIST SETTINGS); none without a focused block.
std::vector<ui::AnyElement> render_text_block_sections(const PanelContext& p);

// Before a frame is drawn: the Text tab draws the focused Mermaid block's
// source section, so that block leaves it out under itself; the block that
// had it before gets it back.
void place_mermaid_source_section(EditorApp& e, ui::Window& window, Ctx& cx);

// Fills the table's slots for DOCUMENT STYLE, the Text tab's block sections
// and its font sections.
void install_text_sections(InspectorSections& sections);

}  // namespace nuv::inspector
