// Pieces of the block view shared by its files: the interface palette of a
// block, interface sizes and the branch of each non-text kind.
#pragma once

#include "block_editor/block_editor.h"
#include "theme/palette.h"

namespace block_editor::view {

// What every branch of a render reads besides the block editor itself.
struct RenderContext {
  theme::InterfacePalette palette;
  // The block or one of its menus holds the focus, not a child view, and the
  // block is no table fragment.
  bool focused = false;
};

// Interface size N: N px times the interface font scale of the palette.
float interface_size(const theme::InterfacePalette& palette, float n);

// The divider branch: restyles the root as a 22 x zoom px row holding the
// 1 px rule and, while focused, the "Delete divider" button.
ui::Div divider(ui::Div root, BlockEditor& editor, const RenderContext& rc, ui::Context<BlockEditor>& cx);

// The table branch: the root gets the cell-movement actions and the
// Ctrl/Cmd+Enter keys; its child is the grid (or the "Empty Table"
// placeholder) followed by the actions menu.
ui::AnyElement table(ui::Div root, BlockEditor& editor, const RenderContext& rc, ui::Window& window,
                     ui::Context<BlockEditor>& cx);

// The width an image block's picture is scaled against: the page's text
// column, at least 1 px.
float image_page_width(const BlockEditor& editor);

// The image branch: the picture (or its fallback card), the caption, and
// while focused the image actions button and menu.
ui::AnyElement image(ui::Div root, BlockEditor& editor, const RenderContext& rc, ui::Window& window,
                     ui::Context<BlockEditor>& cx);

}  // namespace block_editor::view

namespace block_editor::detail {

// SipHash-2-4 of a byte string: checks the hasher that child_rows_hash runs
// with one compression and three finalisation rounds.
uint64_t sip_hash_2_4(uint64_t k0, uint64_t k1, std::string_view bytes);

}  // namespace block_editor::detail
