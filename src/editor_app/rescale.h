// Drawing the blocks at another scale (the zoom, the page size factor, pages
// fitted to the window): what is laid out in pixels is laid out again, while
// the page breaks stay, for pages are laid out in page units whatever the
// scale.
#pragma once

#include "editor_app/editor_app.h"

namespace nuv::editor_app {

void relayout_at_new_scale(EditorApp& e);

}  // namespace nuv::editor_app
