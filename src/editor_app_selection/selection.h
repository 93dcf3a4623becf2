// The main window's selection across blocks and its block clipboard.
//
// The window keeps one selection that may run from a position in one block
// to a position in another; the block editors show their slice of it. Copy
// puts the selection on the system clipboard as one text entry (plain text
// or Markdown) carrying the block record as its metadata; paste reads the
// record back when it is valid for the entry's text and pastes the text
// otherwise. Every paste, cut and typing over the selection is one undo
// step and one splice of the source, which keeps every byte outside the
// replaced blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "document_selection/document_selection.h"
#include "editor_app/editor_app.h"

namespace nuv::editor_app::selection {

inline constexpr std::string_view kPastedMarkdown = "Pasted Markdown";
inline constexpr std::string_view kPastedText = "Pasted text";

// Installs the window's selection entry points into the application's hooks.
void install_selection(ui::App& app);

// Shows the window's selection in every block editor (a block never laid
// out yet takes its part when it is first drawn).
void push_block_selection(EditorApp& w, ui::App& app);
// Block `index` takes its part of the window's selection, before it is drawn.
void show_selection_in_block(const EditorApp& w, std::size_t index, ui::App& app);
// Block `index` lies inside the window's selection across blocks.
bool in_window_selection(const EditorApp& w, std::size_t index, ui::App& app);
// Removes the window's selection; every block but `keep` loses its own.
void collapse_block_selections(EditorApp& w, std::optional<std::size_t> keep, ui::App& app);
// Extends the selection by a unit (0 grapheme, 1 line, 2 line boundary,
// 3 document); false when the focused block editor should handle the key.
bool extend_block_selection(EditorApp& w, std::uint8_t unit, bool forward, ui::Window& window,
                            ui::Context<EditorApp>& cx);
// The range a block event acts on: the window's selection when the block
// lies inside it, a whole non-text block, else the block's own selection.
document_selection::DocumentSelection effective_selection(EditorApp& w, std::size_t index, ui::App& app);
bool copy_to_clipboard(EditorApp& w, const document_selection::DocumentSelection& range, ui::App& app);
// Pastes `text` (the clipboard's) into block `index` over the selection.
void paste_into_document(EditorApp& w, std::size_t index, std::string_view text, ui::Window& window,
                         ui::Context<EditorApp>& cx);
// Replaces the window's selection by typed text.
void replace_selection_with_text(EditorApp& w, std::string_view text, ui::Window& window, ui::Context<EditorApp>& cx);
void select_all(EditorApp& w, ui::Window& window, ui::Context<EditorApp>& cx);
// Gives the paragraphs of the selection across blocks one list kind (a
// bullet list asked of bullet items only turns them back into paragraphs);
// false when there is no selection over several blocks.
bool convert_selection_to_list(EditorApp& w, const nd::BlockType& type, ui::Context<EditorApp>& cx);

inline constexpr std::string_view kChangingToList = "Changing selected paragraphs to a list";

}  // namespace nuv::editor_app::selection
