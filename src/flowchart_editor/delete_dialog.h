// The two dialogs of a pending flowchart operation, rebuilt from the
// editor's fields on every redraw (they keep no state of their own): the
// operation prompt, a strip inside the visual area that asks for a label, a
// condition or a target node; and the delete confirmation, a modal box over
// the whole panel that swallows the pointer events meant for the panel
// beneath. What Apply, a chosen target or a confirmed delete do is the
// editor's operations; no button here is ever disabled, an operation that
// cannot be applied is refused when it runs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "flowchart_editor/flowchart_editor.h"
#include "platform/ui/ui.h"
#include "theme/palette.h"

namespace flowchart_editor {

namespace dialogs {

inline constexpr std::string_view kLabelCaption = "Label \u00b7 Enter applies \u00b7 Shift+Enter adds a line";
inline constexpr std::string_view kConditionCaption = "Branch condition (optional)";
inline constexpr std::string_view kConnectionConditionCaption = "Connection condition (optional)";
inline constexpr std::string_view kChooseTargetCaption = "Choose a target on the diagram or below";
inline constexpr std::string_view kDeleteTitle = "Delete node?";
inline constexpr std::string_view kDeleteNote = "Undo restores the node and its connections together.";
inline constexpr std::size_t kNameLimit = 80;

// The edges that deleting the node removes (a loop counts once); 0 for a
// model that is a refusal reason.
std::size_t affected_connections(const VisualModel& model, std::string_view node);
// The node's label (or its identifier when the model lacks it) on one line,
// white-space runs collapsed, cut to 80 characters followed by "…".
std::string node_display_name(const VisualModel& model, std::string_view node);
// "“Name” will be removed.", "… and its connected edge …", "… and its N connected edges …".
std::string delete_message(std::string_view name, std::size_t connections);
// A target row's label: the node's label, with " (id)" when another node
// has exactly the same label.
std::string target_label(const flowchart::FlowchartModel& model, std::size_t node_index);

}  // namespace dialogs

namespace controls {

// The framed box a dialog field is shown in: the field's own view inside a
// 72 px high box of the given width that scrolls vertically.
ui::Div text_field_box(std::string id, const ui::Entity<MarkupEditor>& field, const ui::ScrollHandle& scroll,
                       float width, const theme::InterfacePalette& palette);

}  // namespace controls

}  // namespace flowchart_editor
