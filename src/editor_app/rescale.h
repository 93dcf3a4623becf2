// Drawing the blocks at another scale (the zoom, the page size factor, pages
// fitted to the window) or in another style: what is laid out in pixels is
// laid out again, while the page breaks stay, for pages are laid out in page
// units whatever the scale.
#pragma once

#include "editor_app/editor_app.h"

namespace nuv::editor_app {

// The window's layout at a new scale: the kept pages stay, under the new
// layout revision.
void relayout_at_new_scale(EditorApp& e);

// Hands every block editor the window's style and block scale, in one pass;
// a block that already has them is left as it is. No block asks for a
// redraw of its own: the blocks are drawn inside the window's view, so the
// window's next frame (the caller notifies the window) draws the blocks in
// view from their new state, and the others are drawn from it when they come
// into view. True when any block changed.
bool restyle_blocks(EditorApp& e, ui::App& app);

// After the zoom, the page size factor, the paper or the display changed:
// the pages are fitted to the document area first (by the page views, when
// they are installed), then the blocks take the resulting scale in one pass
// and are laid out again at it when it is new to them. The caller notifies
// the window.
void rescale_blocks(EditorApp& e, ui::App& app);

}  // namespace nuv::editor_app
