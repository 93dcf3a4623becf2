// The inline label editor over a preview label: which value of an item it
// edits, the text change a label makes, and the buttons and field chips the
// preview draws with it. The shared form button is also used by the add
// forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "structured_diagram_editor/structured_editor.h"
#include "theme/palette.h"

namespace structured_diagram_editor::inline_label {

inline constexpr std::string_view kChangedOrLocked =
    "The diagram changed or editing is locked. Your label is retained; copy it or cancel and reopen the edit.";
inline constexpr std::string_view kLabelRefused =
    "The document did not accept this edit. Your label is retained; copy it or cancel and reopen the edit.";
inline constexpr std::string_view kNodeRefused =
    "The document did not accept the new node. Your text is retained; copy it or cancel.";
inline constexpr std::string_view kItemAdded = "Item added. Edit its text, or press Escape to keep the default.";
inline constexpr std::string_view kNodeAdded = "Node added. Name it, or press Escape to keep the default name.";
inline constexpr std::string_view kLabelUpdated = "Label updated.";
inline constexpr std::string_view kChooseFieldFirst = "Apply or cancel this field before choosing another.";
inline constexpr std::string_view kOverlappingActivations =
    "Overlapping activations: click again to select the next instruction.";

// The value an item's inline editor edits, or none when the item kind has
// no inline editor in that diagram kind.
std::optional<std::size_t> edit_slot(EditableDiagramKind diagram, ItemKind item);

// The text a label change gives: the new source and, when the change
// renumbers items, the ids of the new items.
struct LabelChange {
  std::string source;
  std::optional<std::vector<std::uint64_t>> ids_after;
};

// The change of typing `text` (trimmed) into the edit's value.
std::expected<LabelChange, std::string> label_operation(const InlineLabelEdit& edit, std::string_view text,
                                                       const EditableDiagram& diagram,
                                                       const std::vector<std::uint64_t>& ids);

using FormAction = std::function<void(StructuredDiagramEditor&, ui::Window&, ui::Context<StructuredDiagramEditor>&)>;

// A button of the inline editor and the add forms: the shared styled
// button with an id and label; a click, or Enter or Space while focused,
// runs the action and goes no further. `selected` draws it marked.
ui::Div form_button(StructuredDiagramEditor& editor, const theme::InterfacePalette& palette,
                    ui::Context<StructuredDiagramEditor>& cx, std::string id, std::string label, bool selected,
                    FormAction action);

// Apply (`structured-inline-apply`) or Cancel (`structured-inline-cancel`).
ui::Div action_button(bool apply, StructuredDiagramEditor& editor, const theme::InterfacePalette& palette,
                      ui::Context<StructuredDiagramEditor>& cx);
// An attribute field chip (`inline-field` + value index), marked when it is
// the edited value.
ui::Div field_button(std::size_t value_index, std::string label, std::size_t current, StructuredDiagramEditor& editor,
                     const theme::InterfacePalette& palette, ui::Context<StructuredDiagramEditor>& cx);

}  // namespace structured_diagram_editor::inline_label
