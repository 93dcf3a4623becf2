/*
 * Builds the editor's buttons, its toolbar and its selection bar, and carries out the actions that
 * start from them. The toolbar and the bar are rebuilt on redraw from the editor's fields, and a
 * press or key runs a handler that applies an operation, opens a pending one or emits an event.
 * What outlives a redraw is the map of focus handles, keyed by control id, so an id decides a
 * button's focus as well as its icon and its content style. Actions that can fail put their
 * message into `status` and return before changing the diagram text. Clipboard text passes through
 * the Mermaid normalizer on the way in and gets a fence on the way out.
 */
#include "flowchart_editor/controls.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "app_ui/app_ui.h"
#include "diagram_model/parse.h"
#include "flowchart/operations.h"
#include "mermaid_authoring/fences.h"

namespace flowchart_editor {

namespace controls {

using theme::Slot;

// Only these six ASCII characters count as blank, so an empty string or "\n \t" gives false, while
// a byte of a multi-byte space such as U+00A0 already counts as visible. The toolbar's edit group
// and start_from_example both use this as their test for an empty diagram.
bool has_visible_text(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    return !(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v');
  });
}

namespace {

struct IconEntry {
  std::string_view id;
  std::string_view icon;
};

// Ids are compared whole. The "flowchart-add-" entries have to match the id that
// edit_group_buttons builds from node_shape_name, including the spaces and slash in "Start / End";
// with another name the button would still work but show its label alone.
constexpr std::array<IconEntry, 13> kIcons = {{
    {"flowchart-diagram", "icons/material/account_tree.svg"},
    {"flowchart-source", "icons/material/markdown.svg"},
    {"flowchart-connect", "icons/material/link.svg"},
    {"flowchart-add-Process", "icons/material/article.svg"},
    {"flowchart-add-Decision", "icons/material/difference.svg"},
    {"flowchart-add-Start / End", "icons/material/notes.svg"},
    {"flowchart-undo", "icons/material/undo.svg"},
    {"flowchart-redo", "icons/material/redo.svg"},
    {"flowchart-copy", "icons/material/content_copy.svg"},
    {"flowchart-paste", "icons/material/content_paste.svg"},
    {"flowchart-done", "icons/material/checklist.svg"},
    {"flowchart-fit", "icons/material/center_focus_strong.svg"},
    {"flowchart-zoom-in", "icons/material/add.svg"},
}};

// Zoom-out has no row in kIcons because its minus sign is drawn as text. has_icon and
// button_content therefore both test for this id before they turn to the table.
constexpr std::string_view kZoomOutId = "flowchart-zoom-out";
// This id does have a table row, which makes has_icon true, but button_content draws a check mark
// as text instead of loading the listed picture.
constexpr std::string_view kDoneId = "flowchart-done";

// The code goes into the SetDirection operation and into the button's id; the label is only shown.
// The LR entry, for instance, gives the button "flowchart-direction-LR" with the text "→ Right".
struct Direction {
  std::string_view code;
  std::string_view label;
};
constexpr std::array<Direction, 4> kDirections = {{
    {"TD", "\u2193 Down"},
    {"LR", "\u2192 Right"},
    {"RL", "\u2190 Left"},
    {"BT", "\u2191 Up"},
}};

// The order here is the order of the buttons, both for adding a node in the toolbar and for
// changing a shape in the selection bar.
constexpr std::array<NodeShape, 3> kShapes = {NodeShape::Process, NodeShape::Decision, NodeShape::StartEnd};

ui::AnyElement plain_text(std::string s) { return ui::AnyElement(ui::div().child(std::move(s))); }

// Goes through the editor's request_focus, so that actions which receive no window, such as
// begin_branch, can still ask for the focus.
void focus_entity_field(FlowchartEditor& editor, const ui::Entity<MarkupEditor>& field,
                        ui::Context<FlowchartEditor>& cx) {
  editor.request_focus(field.read(cx.app()).focus_handle(), cx);
}

// Replaces the field's text through its own set_text. start_from_example, which uses it on the
// source surface, updates `source` and emits the change itself; replace_surface_text is the other
// route, an edit of the text range.
void set_field_text(const ui::Entity<MarkupEditor>& field, std::string text, ui::App& app) {
  field.update(app, [&](MarkupEditor& m, ui::Context<MarkupEditor>& mcx) { m.set_text(std::move(text), mcx); });
}

}  // namespace

// The keys that activate a focused button, equal to a click in control_button.
bool is_enter_or_space(const ui::KeyDownEvent& event) {
  return event.keystroke.key == "enter" || event.keystroke.key == "space";
}

// The id is looked at before the display mode, so some controls ignore the user's setting: with
// mode 0, "flowchart-undo" is a label only, yet "flowchart-add-Process" keeps icon and label and
// "flowchart-fit" stays an icon. A mode other than 0 or 1 means icon and label.
ControlContent content_style(std::uint8_t display_mode, std::string_view id) {
  if (id == "flowchart-fit" || id == "flowchart-zoom-in" || id == kZoomOutId) return ControlContent::IconOnly;
  if (id == "flowchart-connect" || id.starts_with("flowchart-add-")) return ControlContent::IconAndLabel;
  switch (display_mode) {
    case 0: return ControlContent::LabelOnly;
    case 1: return ControlContent::IconOnly;
    default: return ControlContent::IconAndLabel;
  }
}

// Gives nothing for controls without a picture, such as "flowchart-rename" or "flowchart-cancel";
// callers then fall back to the label.
std::optional<std::string_view> icon_for_id(std::string_view id) {
  for (const IconEntry& e : kIcons)
    if (e.id == id) return e.icon;
  return std::nullopt;
}

bool has_icon(std::string_view id) { return id == kZoomOutId || icon_for_id(id).has_value(); }

// The style is a wish that depends on an icon being there. In icon-only mode "flowchart-undo"
// shows just its picture, while "flowchart-rename", which has none, shows its label so that the
// button is not blank.
ui::Div button_content(std::uint8_t display_mode, std::string_view id, std::string_view label,
                       const InterfacePalette& palette) {
  const ControlContent style = content_style(display_mode, id);
  ui::Div row = ui::div().flex().flex_row().items_center().gap(ui::px(6));
  const bool icon = has_icon(id);
  if (icon && style != ControlContent::LabelOnly) {
    if (id == kZoomOutId) {
      // The box is as wide as the 18 px pictures of the other controls, so the sign takes the same
      // room in the row.
      row = std::move(row).child(ui::AnyElement(
          ui::div().w(ui::px(18)).flex().justify_center().text_size(20).child("\u2212")));
    } else if (id == kDoneId) {
      // Drawn in the on_accent colour because render_toolbar gives the Save button the accent
      // colour as its background.
      row = std::move(row).child(ui::AnyElement(ui::div()
                                                    .w(ui::px(18))
                                                    .h(ui::px(20))
                                                    .flex()
                                                    .items_center()
                                                    .justify_center()
                                                    .text_size(20)
                                                    .font_weight(600)
                                                    .text_color(palette[Slot::on_accent])
                                                    .child("\u2713")));
    } else {
      // The lookup has a value here: has_icon was true and the id is not zoom-out, which leaves
      // only ids found in kIcons.
      row = std::move(row).child(ui::AnyElement(
          ui::svg(std::string(*icon_for_id(id))).size(ui::px(18)).text_color(palette[Slot::text])));
    }
  }
  const bool show_label = style == ControlContent::LabelOnly || !icon || style == ControlContent::IconAndLabel;
  if (show_label) row = std::move(row).child(std::string(label));
  return row;
}

// Hands out the same focus handle for an id on later redraws. The buttons themselves are built
// anew, and with a fresh handle the rebuilt button would no longer be the one holding the focus.
// Two controls drawn under one id would share a handle, so ids have to be unique within the
// editor.
ui::FocusHandle control_focus(FlowchartEditor& editor, const std::string& id, ui::Window& window,
                              ui::Context<FlowchartEditor>& cx) {
  const std::uint64_t frame = window.frame_count();
  auto it = editor.control_focus.find(id);
  if (it == editor.control_focus.end())
    it = editor.control_focus.emplace(id, std::make_pair(cx.focus_handle(), frame)).first;
  // The stamp is renewed on each call, not just on creation, since prune_control_focus judges by
  // it whether the control is still being drawn.
  it->second.second = frame;
  return it->second.first;
}

// Drops the handles of controls that are no longer drawn, such as those of a selection bar that
// has changed. A handle that holds the focus is kept however old it is.
void prune_control_focus(FlowchartEditor& editor, ui::Window& window) {
  const std::uint64_t frame = window.frame_count();
  std::erase_if(editor.control_focus, [&](const auto& entry) {
    // A control last drawn in frame 10 is kept through frame 12 and dropped at 13. Adding to the
    // stamp, instead of subtracting from the frame number, keeps the unsigned values from wrapping
    // in the first frames.
    return entry.second.second + 2 < frame && !entry.second.first.is_focused(window);
  });
}

// The common base of the toolbar and selection bar buttons. It joins look, content, focus, tooltip
// and accessible name, and lets mouse and keyboard run the same action. Callers may go on styling
// the returned element, as Save does with its colours and the add buttons with a second press
// handler.
ui::Div control_button(FlowchartEditor& editor, const InterfacePalette& palette, ui::Window& window,
                       ui::Context<FlowchartEditor>& cx, std::string id, std::string label, std::string tooltip,
                       ControlAction action, ButtonLook look) {
  const std::uint8_t mode = editor.toolbar_display_mode;
  const ControlContent style = content_style(mode, id);
  const bool icon = has_icon(id);
  ui::Div button = look == ButtonLook::Hover ? app_ui::hover_button(palette, false)
                                             : app_ui::styled_button(palette, false);
  const ui::Hsla accent = palette[Slot::accent];
  button = std::move(button)
               .id(ui::ElementId(id))
               .track_focus(control_focus(editor, id, window, cx))
               .focus_style([accent](ui::Style& s) { s.border_color = accent; })
               .child(ui::AnyElement(button_content(mode, id, label, palette)));
  // The width follows what button_content really shows, hence the test for an icon beside the
  // style. An icon-only control that has no icon shows its label and needs the padding of the last
  // branch; a fixed 32 px would be too narrow for a text like "Add another connection".
  if (style == ControlContent::IconOnly && icon)
    button = std::move(button).flex_none().w(ui::px(32)).px_(ui::px(0));
  else if (style == ControlContent::IconAndLabel && icon)
    button = std::move(button).px_(ui::px(6)).min_w(ui::px(32));
  else
    button = std::move(button).px_(ui::px(9)).min_w(ui::px(32));
  // The label is set as the accessible name even when it is not drawn, so an icon-only button can
  // still be announced.
  button = app_ui::tooltip_text(std::move(button), palette, tooltip).accessibility(ui::AccessRole::Button, label);
  // The click and the key handler both need the action, and both outlive this call, so they share
  // ownership of one copy.
  auto shared = std::make_shared<ControlAction>(std::move(action));
  // The left press stops at the button; otherwise handlers of the elements around it would also
  // receive it.
  return std::move(button)
      .on_mouse_down(ui::MouseButton::Left,
                     [](const ui::MouseDownEvent&, ui::Window&, ui::App& app) { app.stop_propagation(); })
      .on_click(cx.listener([shared](FlowchartEditor& e, const ui::ClickEvent&, ui::Window& w,
                                     ui::Context<FlowchartEditor>& c) {
        // An empty action is allowed: nothing runs, but the click is still consumed.
        if (*shared) (*shared)(e, w, c);
        c.stop_propagation();
      }))
      .on_key_down(cx.listener([shared](FlowchartEditor& e, const ui::KeyDownEvent& k, ui::Window& w,
                                        ui::Context<FlowchartEditor>& c) {
        // Other keys return before propagation is stopped, so they can reach the handlers of
        // enclosing elements.
        if (!is_enter_or_space(k)) return;
        if (*shared) (*shared)(e, w, c);
        c.stop_propagation();
      }));
}

// ---- Toolbar ------------------------------------------------------------------

namespace {

ui::Div mark_selected(ui::Div button, const InterfacePalette& palette, bool selected) {
  if (!selected) return button;
  return std::move(button).bg(palette[Slot::selected_bg]).font_weight(600);
}

bool showing_source_mode(const FlowchartEditor& editor) { return editor.source_mode; }

// Builds the controls that change the diagram. The result is empty when editing is unavailable or
// the text did not parse into a model, since the operations behind these buttons work on the
// model.
std::vector<ui::AnyElement> edit_group_buttons(FlowchartEditor& editor, const InterfacePalette& palette,
                                               ui::Window& window, ui::Context<FlowchartEditor>& cx) {
  std::vector<ui::AnyElement> out;
  if (editor.editing_unavailable || !editor.model) return out;
  // Templates are offered only while the diagram has no nodes, and at most two of them; the loop
  // also stops early when the list is shorter.
  if (editor.model->nodes.empty()) {
    const auto templates = flowchart::flowchart_templates();
    for (std::size_t i = 0; i < 2 && i < templates.size(); ++i) {
      out.emplace_back(control_button(
          editor, palette, window, cx, "flowchart-template-" + std::to_string(i),
          std::string(templates[i].title) + " template", "Start from an existing flowchart template",
          [i](FlowchartEditor& e, ui::Window&, ui::Context<FlowchartEditor>& c) {
            e.apply_operation(flowchart::ApplyTemplate{i}, c);
          }));
    }
  }
  for (NodeShape shape : kShapes) {
    const std::string name(flowchart::node_shape_name(shape));
    ui::Div button = control_button(
        editor, palette, window, cx, "flowchart-add-" + name, "+ " + name,
        "Click to add, or drag onto a node, edge, or empty canvas",
        [shape](FlowchartEditor& e, ui::Window&, ui::Context<FlowchartEditor>& c) {
          // The press that began this click has already set palette_drag, so the drag is ended
          // first; left in place, it would go on after the click as if a shape were still being
          // carried.
          e.palette_drag = kNoPaletteDrag;
          e.drop_target = CanvasItem::nothing();
          pending::AddStep step;
          step.shape = shape;
          // With a node selected the new step follows it. With a connection or nothing selected,
          // `after` stays unset.
          if (e.selection.is_node()) step.after = e.selection.node;
          e.begin_pending_operation(step, c);
        });
    // The press starts a palette drag; the panel's release handling drops it.
    button = std::move(button).on_mouse_down(
        ui::MouseButton::Left, cx.listener([shape](FlowchartEditor& e, const ui::MouseDownEvent&, ui::Window&,
                                                   ui::Context<FlowchartEditor>& c) {
          // The shape is stored as its number, with kNoPaletteDrag standing for no drag. The drop
          // target is cleared as well, so a target left from an earlier drag cannot be taken for
          // this one's.
          e.palette_drag = static_cast<std::uint8_t>(shape);
          e.drop_target = CanvasItem::nothing();
          c.stop_propagation();
          c.notify();
        }));
    out.emplace_back(std::move(button));
  }
  out.emplace_back(control_button(editor, palette, window, cx, "flowchart-connect", "Connect",
                                  "Select a source node, then choose its target",
                                  [](FlowchartEditor& e, ui::Window&, ui::Context<FlowchartEditor>& c) {
                                    e.begin_connect(c);
                                  }));
  for (const Direction& d : kDirections) {
    // The handler runs after the loop has ended, so it captures its own copy of the code.
    std::string code(d.code);
    out.emplace_back(control_button(editor, palette, window, cx, "flowchart-direction-" + code,
                                    std::string(d.label), "Change automatic layout direction",
                                    [code](FlowchartEditor& e, ui::Window&, ui::Context<FlowchartEditor>& c) {
                                      e.apply_operation(flowchart::SetDirection{code}, c);
                                    }));
  }
  return out;
}

}  // namespace

// Lays out the groups from left to right: mode, editing, history, output, then completion at the
// far end. When the panel is too narrow the row wraps.
ui::AnyElement render_toolbar(FlowchartEditor& editor, const InterfacePalette& palette, ui::Window& window,
                              ui::Context<FlowchartEditor>& cx) {
  std::vector<ui::AnyElement> groups;
  const bool source_on = showing_source_mode(editor);

  std::vector<ui::AnyElement> mode;
  mode.emplace_back(mark_selected(
      control_button(editor, palette, window, cx, "flowchart-diagram", "Diagram",
                     "Show diagram; edit supported flowcharts visually",
                     [](FlowchartEditor& e, ui::Window&, ui::Context<FlowchartEditor>& c) {
                       e.set_source_mode(false, c);
                     }),
      palette, !source_on));
  mode.emplace_back(mark_selected(control_button(editor, palette, window, cx, "flowchart-source", "Source",
                                                 "Show source beside the diagram",
                                                 [](FlowchartEditor& e, ui::Window&, ui::Context<FlowchartEditor>& c) {
                                                   e.set_source_mode(true, c);
                                                 }),
                                  palette, source_on));
  groups.emplace_back(app_ui::toolbar_group("flowchart-toolbar-mode", std::move(mode)));

  // For a blank source the whole edit group is left out. A source with text that cannot be edited
  // visually still gets the group, but without buttons in it.
  if (has_visible_text(editor.source))
    groups.emplace_back(
        app_ui::toolbar_group("flowchart-toolbar-edit", edit_group_buttons(editor, palette, window, cx)));

  std::vector<ui::AnyElement> history;
  // Undo and Redo only emit an event; the editor's own fields are not touched here, so whoever
  // receives the event has to carry it out.
  history.emplace_back(control_button(editor, palette, window, cx, "flowchart-undo", "Undo",
                                      "Undo one document operation",
                                      [](FlowchartEditor&, ui::Window&, ui::Context<FlowchartEditor>& c) {
                                        c.emit(DiagramEditorEvent{DiagramEditorEvent::Undo{}});
                                      }));
  history.emplace_back(control_button(editor, palette, window, cx, "flowchart-redo", "Redo",
                                      "Redo one document operation",
                                      [](FlowchartEditor&, ui::Window&, ui::Context<FlowchartEditor>& c) {
                                        c.emit(DiagramEditorEvent{DiagramEditorEvent::Redo{}});
                                      }));
  groups.emplace_back(app_ui::toolbar_group("flowchart-toolbar-history", std::move(history)));

  std::vector<ui::AnyElement> output;
  // The handler reads `source` when it is clicked, not when the toolbar is built, so the copy has
  // the text of that moment.
  output.emplace_back(control_button(
      editor, palette, window, cx, "flowchart-copy", "Copy Mermaid", "Copy the current fenced Mermaid block",
      [](FlowchartEditor& e, ui::Window&, ui::Context<FlowchartEditor>& c) {
        copy_mermaid(c.app(), e.source);
      }));
  ui::Div paste = control_button(editor, palette, window, cx, "flowchart-paste", "Paste Mermaid",
                                 "Replace this diagram with Mermaid from the clipboard",
                                 [](FlowchartEditor& e, ui::Window&, ui::Context<FlowchartEditor>& c) {
                                   e.paste_mermaid(c);
                                 });
  // Only the look changes: the button keeps its handler, and it is paste_mermaid that returns
  // early while editing is unavailable. Both tests have to stay in step.
  if (editor.editing_unavailable) paste = std::move(paste).opacity(0.4f);
  output.emplace_back(std::move(paste));
  groups.emplace_back(app_ui::toolbar_group("flowchart-toolbar-output", std::move(output)));

  // An empty element that takes up the spare width and so pushes the completion group to the right
  // edge, with at least 12 px between.
  groups.emplace_back(ui::div().flex_grow(1).flex_shrink(1).min_w(ui::px(12)));

  std::vector<ui::AnyElement> completion;
  // Only a draft can be discarded, so for a diagram already in the document Save is the single
  // button of this group.
  if (editor.is_new_diagram)
    completion.emplace_back(control_button(editor, palette, window, cx, "flowchart-cancel", "Cancel",
                                           "Discard this diagram draft and return to the document",
                                           [](FlowchartEditor&, ui::Window&, ui::Context<FlowchartEditor>& c) {
                                             c.emit(DiagramEditorEvent{DiagramEditorEvent::Cancel{}});
                                           }));
  // Emits the same Done event for a draft and for an existing diagram; only the tooltip tells them
  // apart, and the receiver has to know which case it has.
  completion.emplace_back(
      control_button(editor, palette, window, cx, std::string(kDoneId), "Save",
                     editor.is_new_diagram ? "Insert this diagram into the document" : "Return to the document",
                     [](FlowchartEditor&, ui::Window&, ui::Context<FlowchartEditor>& c) {
                       c.emit(DiagramEditorEvent{DiagramEditorEvent::Done{}});
                     })
          .bg(palette[Slot::accent])
          .text_color(palette[Slot::on_accent])
          .font_weight(600));
  groups.emplace_back(app_ui::toolbar_group("flowchart-toolbar-completion", std::move(completion)));

  return ui::AnyElement(ui::div()
                            .id("flowchart-toolbar")
                            .w_full()
                            .min_w(ui::px(0))
                            .flex()
                            .flex_row()
                            .flex_wrap()
                            .items_center()
                            .gap(ui::px(16))
                            .py(ui::px(4))
                            .px_(ui::px(12))
                            .bg(palette[Slot::bg])
                            .children(std::move(groups)));
}

// ---- Selection bar ----------------------------------------------------------------

std::string connection_caption(std::uint64_t edge) { return "Connection " + std::to_string(edge + 1); }

namespace {

// Buttons for the selected node. Rename, branch, parallel connection and delete first open a
// pending operation, while a shape button applies its change at once.
std::vector<ui::AnyElement> node_buttons(FlowchartEditor& editor, const flowchart::FlowchartNode& node,
                                         const InterfacePalette& palette, ui::Window& window,
                                         ui::Context<FlowchartEditor>& cx) {
  std::vector<ui::AnyElement> out;
  // `node` points into the editor's model, which may have been replaced by the time a button is
  // clicked. The handlers therefore capture copies of its values and not the reference.
  const std::string id = node.id;
  const NodeShape current = node.shape;
  const std::string label = node.label;
  out.emplace_back(control_button(editor, palette, window, cx, "flowchart-rename", "Rename", "Edit this node label",
                                  [id, current](FlowchartEditor& e, ui::Window&, ui::Context<FlowchartEditor>& c) {
                                    e.begin_pending_operation(pending::RenameNode{id, current}, c);
                                  }));
  for (NodeShape shape : kShapes) {
    const std::string name(flowchart::node_shape_name(shape));
    // SetNode carries id, shape and label together, so the present label is passed along to keep
    // it when only the shape should change.
    out.emplace_back(control_button(editor, palette, window, cx, "flowchart-shape-" + name, name,
                                    "Change shape, preserving ID and connections",
                                    [id, label, shape](FlowchartEditor& e, ui::Window&, ui::Context<FlowchartEditor>& c) {
                                      e.apply_operation(flowchart::SetNode{id, shape, label}, c);
                                    }));
  }
  out.emplace_back(control_button(editor, palette, window, cx, "flowchart-branch", "Add branch",
                                  "Add a next step with an optional branch condition",
                                  [id](FlowchartEditor& e, ui::Window&, ui::Context<FlowchartEditor>& c) {
                                    e.begin_branch(id, c);
                                  }));
  out.emplace_back(control_button(editor, palette, window, cx, "flowchart-parallel", "Add another connection",
                                  "Explicitly allow a parallel connection",
                                  [id](FlowchartEditor& e, ui::Window&, ui::Context<FlowchartEditor>& c) {
                                    e.begin_parallel_connect(id, c);
                                  }));
  out.emplace_back(control_button(editor, palette, window, cx, "flowchart-delete-node", "Delete node",
                                  "Review affected connections before deleting",
                                  [id](FlowchartEditor& e, ui::Window&, ui::Context<FlowchartEditor>& c) {
                                    e.begin_pending_operation(pending::DeleteNode{id}, c);
                                  }));
  return out;
}

// Buttons for the connection with number `edge`, counted from zero. The handlers keep just that
// number, so it is looked up in the diagram as it stands at the click.
std::vector<ui::AnyElement> connection_buttons(FlowchartEditor& editor, std::uint64_t edge,
                                               const InterfacePalette& palette, ui::Window& window,
                                               ui::Context<FlowchartEditor>& cx) {
  std::vector<ui::AnyElement> out;
  out.emplace_back(control_button(editor, palette, window, cx, "flowchart-edge-label", "Edit condition",
                                  "Edit this connection's label",
                                  [edge](FlowchartEditor& e, ui::Window&, ui::Context<FlowchartEditor>& c) {
                                    e.begin_pending_operation(pending::EditConnectionLabel{edge}, c);
                                  }));
  // Makes the handler for either end, so the two buttons differ only in the captured end. It sets
  // pending_operation directly, without begin_pending_operation, and so has to ask for the redraw
  // itself.
  const auto change_end = [edge](ConnectionEnd end) {
    return [edge, end](FlowchartEditor& e, ui::Window&, ui::Context<FlowchartEditor>& c) {
      e.pending_operation = pending::ChangeConnectionEnd{edge, end};
      c.notify();
    };
  };
  out.emplace_back(control_button(editor, palette, window, cx, "flowchart-edge-source", "Change source",
                                  "Choose a new source node", change_end(ConnectionEnd::Source)));
  out.emplace_back(control_button(editor, palette, window, cx, "flowchart-edge-target", "Change target",
                                  "Choose a new target node", change_end(ConnectionEnd::Target)));
  out.emplace_back(control_button(editor, palette, window, cx, "flowchart-edge-insert", "Insert step",
                                  "Keep the original condition on the upstream connection",
                                  [edge](FlowchartEditor& e, ui::Window&, ui::Context<FlowchartEditor>& c) {
                                    // With `insert_on` set and `after` left unset, the step goes
                                    // onto this connection instead of behind a node.
                                    pending::AddStep step;
                                    step.insert_on = edge;
                                    step.shape = NodeShape::Process;
                                    e.begin_pending_operation(step, c);
                                  }));
  out.emplace_back(control_button(editor, palette, window, cx, "flowchart-edge-delete", "Delete connection",
                                  "Keep both endpoint nodes",
                                  [edge](FlowchartEditor& e, ui::Window&, ui::Context<FlowchartEditor>& c) {
                                    e.apply_operation(flowchart::DeleteConnection{edge}, c);
                                    // The selection holds the number of the connection just
                                    // deleted, so it is cleared after the operation, whatever the
                                    // outcome, and the bar goes back to its hint.
                                    e.selection = CanvasItem::nothing();
                                    c.notify();
                                  }));
  return out;
}

}  // namespace

// Decides text and buttons without building elements. The order of the tests matters: unavailable
// editing outranks everything and shows the read-only text, and a missing model has to be ruled
// out before `model->` is used further down. A selected node that is no longer in the model gives
// an empty bar.
SelectionBarContent selection_bar_content(const FlowchartEditor& editor) {
  using Buttons = SelectionBarContent::Buttons;
  if (editor.editing_unavailable) return {std::string(kReadOnlyBar), Buttons::None};
  if (!editor.model) return {};
  if (editor.selection.is_nothing())
    return {std::string(editor.model->nodes.empty() ? kFirstNodeHint : kSelectHint), Buttons::None};
  // The caption counts from one, so connection 0 reads "Connection 1", while the buttons go on
  // using the zero-based number.
  if (editor.selection.is_connection()) return {connection_caption(editor.selection.connection), Buttons::Connection};
  if (const flowchart::FlowchartNode* node = editor.model->find_node(editor.selection.node))
    return {node->label, Buttons::Node};
  return {};
}

ui::AnyElement render_selection_bar(FlowchartEditor& editor, const InterfacePalette& palette, ui::Window& window,
                                    ui::Context<FlowchartEditor>& cx) {
  const SelectionBarContent content = selection_bar_content(editor);
  std::vector<ui::AnyElement> items;
  if (content.text) items.push_back(plain_text(*content.text));
  if (content.buttons == SelectionBarContent::Buttons::Connection) {
    for (ui::AnyElement& b : connection_buttons(editor, editor.selection.connection, palette, window, cx))
      items.push_back(std::move(b));
  } else if (content.buttons == SelectionBarContent::Buttons::Node) {
    // The content holds only the label, so the node is looked up again for its id and shape. Only
    // the Node case gets here, which selection_bar_content returns only with a model present.
    if (const flowchart::FlowchartNode* node = editor.model->find_node(editor.selection.node))
      for (ui::AnyElement& b : node_buttons(editor, *node, palette, window, cx)) items.push_back(std::move(b));
  }
  return ui::AnyElement(ui::div()
                            .id("flowchart-selection-bar")
                            .w_full()
                            .min_w(ui::px(0))
                            .flex()
                            .flex_row()
                            .flex_wrap()
                            .items_center()
                            .gap(ui::px(6))
                            .p(ui::px(8))
                            .text_color(palette[Slot::text])
                            .children(std::move(items)));
}

// Treats an empty clipboard like an item without text, so the caller has a single case to test.
std::optional<std::string> clipboard_text(std::optional<ui::ClipboardItem> item) {
  if (!item) return std::nullopt;
  return item->text();
}

// Fails in two ways, each with a message fit for the status line: the clipboard holds no text, or
// the normalizer rejects it and its own error is passed on.
std::expected<std::string, std::string> clipboard_mermaid(ui::App& app) {
  const std::optional<std::string> text = clipboard_text(app.clipboard().read());
  if (!text) return std::unexpected(std::string(kClipboardHasNoText));
  const auto normalized = mermaid_authoring::normalize_pasted_mermaid(*text);
  if (!normalized) return std::unexpected(normalized.error());
  return std::string(*normalized);
}

// Only the clipboard copy gets the fence; the editor's source is left as it is.
void copy_mermaid(ui::App& app, std::string_view source) {
  app.clipboard().write(ui::ClipboardItem::text(mermaid_authoring::wrap_in_mermaid_fence(source)));
}

ui::Entity<MarkupEditor> new_text_field(ui::App& app, bool dark, const char* family) {
  return app.new_entity<MarkupEditor>([&](ui::Context<MarkupEditor>& c) { return MarkupEditor(c, dark, family); });
}

// Swaps the whole text as one range edit. The range counts UTF-16 units while size() counts bytes,
// so the end is converted: "a😀" has 5 bytes but ends at offset 3, and the byte count would point
// past the end.
void replace_surface_text(const ui::Entity<MarkupEditor>& surface, const std::string& text, ui::App& app) {
  surface.update(app, [&](MarkupEditor& m, ui::Context<MarkupEditor>& mcx) {
    m.replace_text_in_range(ui::U16Range{0, m.utf16_offset(m.text().size())}, text, mcx);
  });
}

}  // namespace controls

// ---- Actions ----------------------------------------------------------------------

void FlowchartEditor::begin_connect(ui::Context<FlowchartEditor>& cx) {
  // Without a selected node there is no source to connect from, so the user gets a hint, and an
  // operation already pending is left as it was.
  if (!selection.is_node()) {
    status = std::string(controls::kSelectSourceFirst);
    cx.notify();
    return;
  }
  // The flag is false for an ordinary connection; begin_parallel_connect passes true to allow a
  // second one between the same nodes.
  pending_operation = pending::Connect{selection.node, false};
  // The condition field is shared with other dialogs, so text typed there earlier has to be
  // cleared or it would turn up on this connection.
  controls::set_field_text(condition_input, "", cx.app());
  cx.notify();
}

void FlowchartEditor::paste_mermaid(ui::Context<FlowchartEditor>& cx) {
  if (editing_unavailable || fields_composing(cx.app())) return;
  const std::expected<std::string, std::string> next = controls::clipboard_mermaid(cx.app());
  if (!next) {
    status = next.error();
    cx.notify();
    return;
  }
  // Pasting the text that is already there makes no edit and does not switch to source mode
  // either.
  if (*next == source) return;
  set_source_mode(true, cx);
  // The new text enters as an edit of the source surface; neither `source` nor the model is
  // assigned here.
  controls::replace_surface_text(source_surface, *next, cx.app());
}

// Works only for a new, still blank draft, so an example cannot overwrite text the user has
// already entered.
void FlowchartEditor::start_from_example(std::string example, ui::Context<FlowchartEditor>& cx) {
  if (editing_unavailable || !is_new_diagram || controls::has_visible_text(source)) return;
  // The old text is kept for the event at the end, which reports both versions. The parse that
  // follows has to read the new `source`, so the exchange comes first.
  std::string before = std::exchange(source, std::move(example));
  model = flowchart::parse_visual_flowchart(source);
  source_edit_burst = false;
  controls::set_field_text(source_surface, source, cx.app());
  const bool structured = diagram_editing::parse_editable_diagram(source).has_value();
  // Source mode is chosen only if neither parser accepts the example. Text that is no visual
  // flowchart but is accepted by parse_editable_diagram has model false and structured true, so
  // the diagram stays in view.
  set_source_mode(!model && !structured, cx);
  request_render(cx);
  cx.emit(DiagramEditorEvent{DiagramEditorEvent::SourceChanged{std::move(before), source, true}});
}

// Opens the add-step dialog for a process step after `node`, with the condition field already
// switched on and focused.
void FlowchartEditor::begin_branch(std::string node, ui::Context<FlowchartEditor>& cx) {
  pending::AddStep step;
  step.after = std::move(node);
  step.shape = NodeShape::Process;
  begin_pending_operation(step, cx);
  // Set after begin_pending_operation, so that nothing it prepares for the dialog can undo the
  // switch or the focus request below.
  dialog_has_condition = true;
  controls::focus_entity_field(*this, condition_input, cx);
  cx.notify();
}

// Takes its node from the button that was clicked, not from the selection, and so needs no test
// like the one in begin_connect.
void FlowchartEditor::begin_parallel_connect(std::string node, ui::Context<FlowchartEditor>& cx) {
  pending_operation = pending::Connect{std::move(node), true};
  controls::set_field_text(condition_input, "", cx.app());
  cx.notify();
}

void FlowchartEditor::add_step_after(std::string node, ui::Context<FlowchartEditor>& cx) {
  // A step is added only to a picture that matches the text and while no label is being edited or
  // waiting to be reopened; a second call before the new label opens is therefore ignored.
  if (editing_unavailable || render_pending || render_error || label_edit || label_reopen) return;
  // The call names the node its button was drawn for. If the selection has moved on since, the
  // request is out of date and is dropped without a message.
  if (!selection.is_node() || selection.node != node) return;
  if (!model) {
    status = model.error();
    cx.notify();
    return;
  }
  if (!model->find_node(node)) {
    status = std::string(flowchart::kNodeGone);
    cx.notify();
    return;
  }
  flowchart::AddNode add;
  add.shape = NodeShape::Process;
  add.label = std::string(kNewNodeLabel);
  add.from = node;
  // The operation returns the changed text and leaves the editor as it is, so a failure up to this
  // point needs nothing but the status message.
  auto next = flowchart::apply_flowchart_operation(*model, add);
  if (!next) {
    status = next.error();
    cx.notify();
    return;
  }
  // The id has to be worked out before the commit. It relies on the operation having picked the
  // same free id from the same text; once the new node is in `source`, that id is taken and
  // unique_id would return another.
  const std::string id = flowchart::unique_id(source, "step");
  commit_source(*next, true, cx);
  selection = CanvasItem::make_node(id);
  // Asks for the new node's label to be opened for editing, together with the text as it stands
  // after the commit, so this line has to stay below commit_source.
  label_reopen = LabelReopen{LabelTarget::make_node(id), source};
  // A pan in progress and an older pending operation are dropped, so that neither goes on acting
  // beside the new node's label.
  pan_anchor.reset();
  pending_operation.reset();
  cx.notify();
}

}  // namespace flowchart_editor
