// Bringing a block into view: the window asks, and the page views carry the
// request out once the block is laid out (the caret, or the selection's
// moving end, of a text block; else the whole block), scrolling no further
// than needed, or so that the block starts at the top of the view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "editor_app/editor_app.h"

namespace nuv::editor_app {

struct RevealRequest {
  std::size_t block = 0;
  bool to_top = false;
};

// The request of a window, kept until the page views take it.
std::optional<RevealRequest>& pending_reveal(ui::App& app, ui::WindowId window);

// How many times the window was asked to bring a block into view (a key, a
// find, the outline): a place restored after a view change yields to a
// reveal asked for since it was taken.
std::uint64_t reveal_count(ui::App& app, ui::WindowId window);
// Counts one such request (`EditorApp::reveal_block`, `EditorApp::scroll_block_into_view`).
void count_reveal(ui::App& app, ui::WindowId window);

// `EditorApp::reveal_block` with the block placed at the top of the view
// (a heading followed from the outline or a link).
void reveal_block_at_top(EditorApp& e, std::size_t index, ui::Window& window, ui::Context<EditorApp>& cx);

}  // namespace nuv::editor_app
