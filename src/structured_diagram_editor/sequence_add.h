// The sequence form: a new participant, or a message from the selected
// participant to a chosen recipient.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "structured_diagram_editor/structured_editor.h"
#include "theme/palette.h"

namespace structured_diagram_editor::sequence_add {

inline constexpr std::string_view kChangedOrLocked =
    "The diagram changed or editing is locked. Cancel and reopen the addition; your choices are retained.";
inline constexpr std::string_view kChooseRecipient = "Choose a recipient before adding a message.";

// A form button ("structured-sequence-add-" + key) carrying an action.
ui::Div action_button(std::string key, std::string label, bool selected, SequenceAddAction action,
                      StructuredDiagramEditor& editor, const theme::InterfacePalette& palette,
                      ui::Context<StructuredDiagramEditor>& cx);

// The participants of a sequence source, in item order, as the form lists
// them; none when the source does not parse.
std::vector<SequenceRecipient> recipients_of(std::string_view source);

}  // namespace structured_diagram_editor::sequence_add
