// The related-item form of class and ER diagrams: the new node's connection
// settings, its Add and Cancel buttons and its choice chips.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "structured_diagram_editor/structured_editor.h"
#include "theme/palette.h"

namespace structured_diagram_editor::related_add {

inline constexpr std::string_view kChangedOrLocked =
    "The diagram changed or editing is locked. Your relationship choices are retained; cancel and reopen to continue.";
// The field index of the Identifying / Non-identifying pair.
inline constexpr int kIdentifyingField = -1;

// A chip's choice: field -1 is the identifying pair (0 "Identifying",
// 1 "Non-identifying"); any other field puts the text into that input.
void choose_option(StructuredDiagramEditor& editor, int field, std::size_t choice, std::string text,
                   ui::Context<StructuredDiagramEditor>& cx);

// Add (`related-apply`) or Cancel (`related-cancel`).
ui::Div action_button(bool apply, StructuredDiagramEditor& editor, const theme::InterfacePalette& palette,
                      ui::Context<StructuredDiagramEditor>& cx);
// A choice chip ("related-choice-" + field + "-" + choice).
ui::Div choice_button(int field, std::size_t choice, std::string text, bool selected, StructuredDiagramEditor& editor,
                      const theme::InterfacePalette& palette, ui::Context<StructuredDiagramEditor>& cx);

// The focus of the window lies in one of the form's inputs.
bool inputs_contain_focus(const StructuredDiagramEditor& editor, const ui::Window& window, const ui::App& app);

}  // namespace structured_diagram_editor::related_add
