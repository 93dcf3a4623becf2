// The Mermaid branch of the block view.
#pragma once

#include "block_editor/block_view.h"

namespace block_editor::view {

// The picture (or the positioned error panel), the status line, and while
// the block has focus the "⋯" button with the Mermaid actions menu; a right
// press anywhere on the block opens the menu at the pointer.
ui::AnyElement mermaid(ui::Div root, BlockEditor& editor, const RenderContext& rc, ui::Window& window,
                       ui::Context<BlockEditor>& cx);

}  // namespace block_editor::view
