// Commands that add one whole new block to the main window's document: a
// 3 x 2 table, an image and a Mermaid diagram. Each one passes the edit gate, splices the new
// block into the source (nothing outside its range changes), records one
// undo step, keeps the block-indexed annotations on their blocks and moves
// the keyboard focus into the new block.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "editor_app/editor_app.h"

namespace nuv::editor_app::insertion {

inline constexpr std::string_view kInsertingTable = "Inserting a table";
inline constexpr std::string_view kInsertingImage = "Inserting an image";
inline constexpr std::string_view kInsertedTable = "Inserted 3 \u00d7 2 table";
inline constexpr std::string_view kInsertedImage = "Inserted image";
inline constexpr std::string_view kInsertingDiagram = "Inserting a diagram";
inline constexpr std::string_view kInsertedDiagram = "Inserted Mermaid diagram";

// A path whose extension is png, jpg, jpeg, gif, webp or svg (any case).
bool image_kind_for_path(std::string_view path);

// A 3 x 2 table after the focused block (else the active one, else at the
// end); the first header cell takes the focus.
void insert_table(EditorApp& w, ui::Window& window, ui::Context<EditorApp>& cx);
// An image block after `after_block` (clamped to the end), caret after its
// alt text.
void insert_image(EditorApp& w, std::size_t after_block, std::string alt, std::string source, ui::Window& window,
                  ui::Context<EditorApp>& cx);
// A Mermaid block holding `text` after `anchor` (else after the focused
// block, the active one, or at the end); a document that is one empty
// paragraph gets the diagram in its place. The new block takes the focus
// (the Source editor in Source mode). False when the edit gate refused or
// the source could not take the block (the status says why).
bool insert_mermaid_block(EditorApp& w, std::optional<std::size_t> anchor, std::string text, ui::Window& window,
                          ui::Context<EditorApp>& cx);

}  // namespace nuv::editor_app::insertion
