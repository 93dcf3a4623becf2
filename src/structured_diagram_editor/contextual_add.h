// The "+" on the selected preview item: a related item added the way the
// diagram kind suits, then staged with its name editor open while the new
// text is proposed to the document.
#pragma once

#include <cstddef>
#include <vector>

#include "structured_diagram_editor/structured_editor.h"

namespace structured_diagram_editor::contextual_add {

// The mapping for a text whose items are the current `count` items in
// order with one new item inserted at `position`.
StagingMap insertion_map(std::size_t count, std::size_t position);

}  // namespace structured_diagram_editor::contextual_add
