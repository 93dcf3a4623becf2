// The pie slice form: category and value of a new slice, proposed to the
// document as one move.
#pragma once

#include <string_view>

#include "structured_diagram_editor/structured_editor.h"
#include "theme/palette.h"

namespace structured_diagram_editor::pie_add {

inline constexpr std::string_view kChangedOrLocked =
    "The diagram changed or editing is locked. Your slice values are retained; copy them or cancel.";
inline constexpr std::string_view kNewCategory = "New category";

// Add slice (`pie-add-apply`) or Cancel (`pie-add-cancel`).
ui::Div action_button(bool apply, StructuredDiagramEditor& editor, const theme::InterfacePalette& palette,
                      ui::Context<StructuredDiagramEditor>& cx);

}  // namespace structured_diagram_editor::pie_add
