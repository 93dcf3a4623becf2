/*
 * Builds the toolbar and the properties panel of the structured diagram editor and carries out
 * some of their actions. Their buttons come from control_button, which derives icon, tooltip, size
 * and blocking rule from the button's id, so ids and their prefixes carry behaviour. A click,
 * Enter or Space goes through activate, which asks about a pending edit before it runs the action.
 * Actions get the editor passed in when they run, so they read its state at that moment and not as
 * it was when drawn. Focus handles are kept in the editor's form_focus under the same ids and so
 * outlast a render; render_properties first drops those of buttons that come and go.
 */
#include "structured_diagram_editor/controls.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "app_ui/app_ui.h"
#include "diagram_edit/operations.h"
#include "diagram_model/choices.h"
#include "flowchart_editor/controls.h"

namespace structured_diagram_editor {

namespace controls {

using theme::Slot;
using Event = DiagramEditorEvent;

namespace {

// Has no row in kIcons: button_content draws a minus sign as text for it, and has_icon counts it
// as having an icon all the same.
constexpr std::string_view kZoomOutId = "structured-zoom-out";
// Ids are compared with this by starts_with. A button under it gets the plus icon, keeps its label
// in each display mode and is sized as in mode 2.
constexpr std::string_view kAddPrefix = "structured-add-";
// An id under this prefix marks an item row, for which Enter also opens the inline name editor.
constexpr std::string_view kItemPrefix = "structured-item-";
constexpr std::string_view kChoicePrefix = "structured-choice-";
constexpr std::string_view kColumnPrefix = "kanban-column-";
constexpr std::string_view kSectionPrefix = "structured-temporal-section-";
constexpr std::string_view kAddIcon = "icons/material/add.svg";

// Both views point at string literals, so entries can be copied and returned freely without owning
// text.
struct Entry {
  std::string_view id;
  std::string_view text;
};

// An id without a row here, and without the add prefix, has no icon and depends on its label to be
// recognizable.
constexpr std::array<Entry, 9> kIcons = {{
    {"structured-diagram", "icons/material/account_tree.svg"},
    {"structured-source", "icons/material/markdown.svg"},
    {"structured-fit", "icons/material/center_focus_strong.svg"},
    {"structured-zoom-in", kAddIcon},
    {"structured-undo", "icons/material/undo.svg"},
    {"structured-redo", "icons/material/redo.svg"},
    {"structured-copy", "icons/material/content_copy.svg"},
    {"structured-paste", "icons/material/content_paste.svg"},
    {"structured-done", "icons/material/checklist.svg"},
}};

// These rows are searched before the prefix rules, so an exact id wins. Keep the count in the type
// equal to the number of rows: too small does not compile, too large leaves entries with an empty
// id.
constexpr std::array<Entry, 20> kTooltips = {{
    {"structured-diagram", "Show the visual diagram editor"},
    {"structured-source", "Edit the Mermaid source directly"},
    {"structured-fit", "Fit the diagram to the available space"},
    {"structured-zoom-in", "Zoom in on the diagram"},
    {"structured-zoom-out", "Zoom out of the diagram"},
    {"structured-undo", "Undo the last diagram change"},
    {"structured-redo", "Redo the last diagram change"},
    {"structured-copy", "Copy the Mermaid source"},
    {"structured-paste", "Replace this diagram with Mermaid from the clipboard"},
    {"structured-cancel", "Discard this diagram draft"},
    {"structured-done", "Finish editing and apply the diagram"},
    {"structured-apply", "Apply the edited properties"},
    {"structured-reset", "Reset properties to their saved values"},
    {"structured-delete", "Delete the selected item"},
    {"structured-move-up", "Move the selected item earlier"},
    {"structured-move-down", "Move the selected item later"},
    {"structured-indent", "Make the selected item a child"},
    {"structured-outdent", "Move the selected item up a level"},
    {"structured-confirm-delete", "Confirm deletion"},
    {"structured-cancel-delete", "Keep the selected items"},
}};

// The order inside each of these lists is the order of the Add buttons in the toolbar.
constexpr ItemKind kGanttAdds[] = {ItemKind::Task, ItemKind::Section};
constexpr ItemKind kMindmapAdds[] = {ItemKind::Topic};
constexpr ItemKind kErAdds[] = {ItemKind::Entity, ItemKind::Attribute, ItemKind::Relationship};
constexpr ItemKind kStateAdds[] = {ItemKind::State, ItemKind::CompositeState, ItemKind::Transition,
                                   ItemKind::StateNote};
constexpr ItemKind kTimelineAdds[] = {ItemKind::Event, ItemKind::Section};
constexpr ItemKind kPieAdds[] = {ItemKind::Slice};
constexpr ItemKind kKanbanAdds[] = {ItemKind::Card, ItemKind::Column};
constexpr ItemKind kSequenceAdds[] = {ItemKind::Participant, ItemKind::Message, ItemKind::Note,
                                      ItemKind::Numbering,   ItemKind::Block,   ItemKind::Branch,
                                      ItemKind::Activation};
constexpr ItemKind kClassAdds[] = {ItemKind::Class, ItemKind::Member, ItemKind::ClassRelationship,
                                   ItemKind::Namespace};

// Membership here decides three things at once: the button works while an edit is pending, is
// sized as in mode 1 and shows no label.
bool is_zoom_bar(std::string_view id) {
  return id == "structured-fit" || id == "structured-zoom-in" || id == kZoomOutId;
}

using flowchart_editor::controls::is_enter_or_space;

bool has_item(const EditableDiagram& diagram, ItemKind kind) {
  return std::any_of(diagram.items.begin(), diagram.items.end(),
                     [kind](const EditableItem& item) { return item.kind == kind; });
}

// What a control's two listeners share, fixed when the control is built.
struct Binding {
  // May be empty; activate tests it before the call.
  ControlAction action;
  bool works_while_blocked = false;
  bool item_row = false;
};

// `enter_key` is true only for the Enter key, so a click or Space on an item row runs its action
// without opening the name editor.
void activate(const Binding& binding, bool enter_key, StructuredDiagramEditor& editor, ui::Window& window,
              EditorCtx& cx) {
  // The order of the operands matters: blocked_by_pending_edit is not called at all for a control
  // that works while blocked.
  if (!binding.works_while_blocked && editor.blocked_by_pending_edit(cx)) return;
  if (binding.action) binding.action(editor, window, cx);
  // The selection is read after the action has run, because the action may have just changed it.
  if (binding.item_row && enter_key && editor.selection) editor.begin_inline_edit(*editor.selection, window, cx);
}

ui::AnyElement text_line(std::string text) { return ui::AnyElement(ui::div().child(ui::text(std::move(text)))); }

ui::Div button_row(float gap) { return ui::div().flex().flex_row().flex_wrap().items_center().gap(ui::px(gap)); }

}  // namespace

// ---- Add controls --------------------------------------------------------------------

std::string_view kind_caption(EditableDiagramKind kind) {
  // There is no default case, so a compiler can warn when a new diagram kind is not handled here.
  switch (kind) {
    case EditableDiagramKind::Gantt: return "Gantt";
    case EditableDiagramKind::Mindmap: return "Mindmap";
    case EditableDiagramKind::Er: return "Entity relationships";
    case EditableDiagramKind::State: return "State";
    case EditableDiagramKind::Timeline: return "Timeline";
    case EditableDiagramKind::Pie: return "Pie";
    case EditableDiagramKind::Kanban: return "Kanban";
    case EditableDiagramKind::Sequence: return "Sequence";
    case EditableDiagramKind::Class: return "Classes";
  }
  return {};
}

// The span refers to one of the constant lists above and stays valid for the whole program; a
// value without a case gives an empty span.
std::span<const ItemKind> addable_kinds(EditableDiagramKind kind) {
  switch (kind) {
    case EditableDiagramKind::Gantt: return kGanttAdds;
    case EditableDiagramKind::Mindmap: return kMindmapAdds;
    case EditableDiagramKind::Er: return kErAdds;
    case EditableDiagramKind::State: return kStateAdds;
    case EditableDiagramKind::Timeline: return kTimelineAdds;
    case EditableDiagramKind::Pie: return kPieAdds;
    case EditableDiagramKind::Kanban: return kKanbanAdds;
    case EditableDiagramKind::Sequence: return kSequenceAdds;
    case EditableDiagramKind::Class: return kClassAdds;
  }
  return {};
}

// Numbering and the title are offered only while the diagram has none. A sequence diagram that has
// numbering but no title gets the other six of its seven kinds, plus the title.
AddControls add_controls(const EditableDiagram& diagram) {
  AddControls out;
  for (ItemKind kind : addable_kinds(diagram.kind))
    if (kind != ItemKind::Numbering || !has_item(diagram, ItemKind::Numbering)) out.kinds.push_back(kind);
  switch (diagram.kind) {
    case EditableDiagramKind::Gantt:
    case EditableDiagramKind::Timeline:
    case EditableDiagramKind::Pie:
    case EditableDiagramKind::Sequence:
      out.title = !has_item(diagram, ItemKind::Title);
      break;
    // Kinds not listed above leave `title` at its default.
    default:
      break;
  }
  return out;
}

// ---- Derived from the id -------------------------------------------------------------------

std::string control_tooltip(std::string_view id, std::string_view label) {
  // The label matters only when no row matches: "structured-add-title" with the label "Add title"
  // gives "Add title to the diagram", while "structured-undo" gives its row's text whatever the
  // label.
  for (const Entry& e : kTooltips)
    if (e.id == id) return std::string(e.text);
  if (id.starts_with(kAddPrefix)) return std::string(label) + " to the diagram";
  if (id.starts_with(kItemPrefix)) return "Select " + std::string(label);
  if (id.starts_with(kChoicePrefix)) return "Choose " + std::string(label);
  return std::string(label);
}

// Gives nothing for the zoom-out button, which is why button_content and has_icon test that id
// separately.
std::optional<std::string_view> icon_for_id(std::string_view id) {
  for (const Entry& e : kIcons)
    if (e.id == id) return e.text;
  if (id.starts_with(kAddPrefix)) return kAddIcon;
  return std::nullopt;
}

bool has_icon(std::string_view id) { return id == kZoomOutId || icon_for_id(id).has_value(); }

// Zooming and copying leave the diagram text as it is, so a pending edit need not stop them.
bool works_while_blocked(std::string_view id) { return is_zoom_bar(id) || id == "structured-copy"; }

bool is_item_row(std::string_view id) { return id.starts_with(kItemPrefix); }

// The toolbar's display mode applies only to ids that are neither zoom buttons nor Add buttons;
// those have a fixed mode.
std::uint8_t sizing_mode(std::uint8_t display_mode, std::string_view id) {
  if (is_zoom_bar(id)) return 1;
  if (id.starts_with(kAddPrefix)) return 2;
  return display_mode;
}

// In mode 1 a label is hidden only if an icon can stand in for it: "structured-undo" shows its
// icon alone, while "structured-apply" has none and keeps its label, as it would otherwise be
// blank.
bool shows_label(std::uint8_t display_mode, std::string_view id) {
  if (is_zoom_bar(id)) return false;
  return !(display_mode == 1 && has_icon(id) && !id.starts_with(kAddPrefix));
}

// In mode 1 "structured-undo" gets a fixed width of 32 and "structured-apply" a padding of 9 with
// a minimum width of 32. In mode 2 both get a padding of 6 with the same minimum.
ButtonSizing button_sizing(std::uint8_t display_mode, std::string_view id) {
  const std::uint8_t mode = sizing_mode(display_mode, id);
  // A set width makes control_button ignore the other two values, so they are zero here.
  if (mode == 1 && has_icon(id)) return {32.0f, 0.0f, 0.0f};
  if (mode <= 1) return {std::nullopt, 9.0f, 32.0f};
  return {std::nullopt, 6.0f, 32.0f};
}

ui::Div button_content(std::uint8_t display_mode, std::string_view id, std::string_view label,
                       const InterfacePalette& palette) {
  ui::Div row = ui::div().flex().flex_row().items_center().justify_center().gap(ui::px(6));
  // Must come before the icon lookup, which finds nothing for this id; the box of 18 has the same
  // width as the icons.
  if (id == kZoomOutId) {
    row = std::move(row).child(
        ui::AnyElement(ui::div().w(ui::px(18)).flex().justify_center().text_size(20).child(ui::text("\u2212"))));
  } else if (std::optional<std::string_view> icon = icon_for_id(id)) {
    row = std::move(row).child(
        ui::AnyElement(ui::svg(std::string(*icon)).size(ui::px(18)).text_color(palette[Slot::text])));
  }
  if (shows_label(display_mode, id)) row = std::move(row).child(ui::AnyElement(ui::text(std::string(label))));
  return row;
}

ui::Div control_button(StructuredDiagramEditor& editor, const InterfacePalette& palette, EditorCtx& cx, std::string id,
                       std::string label, ControlAction action, bool selected) {
  const std::uint8_t mode = editor.toolbar_display_mode;
  // try_emplace keeps the handle from an earlier render, so the focus survives a redraw; only a
  // new handle is set up. Two controls with the same id would share one handle, so ids must be
  // unique.
  auto [it, fresh] = editor.form_focus.try_emplace(id);
  if (fresh) it->second = cx.focus_handle().tab_index(0).tab_stop(true);
  const ui::Hsla accent = palette[Slot::accent];
  ui::Div button = app_ui::hover_button(palette, false)
                       .track_focus(it->second)
                       .focus_style([accent](ui::Style& s) { s.border_color = accent; })
                       .child(ui::AnyElement(button_content(mode, id, label, palette)));
  // Either the width is fixed and the side padding removed, or the width follows the content with
  // a padding and a lower limit.
  const ButtonSizing sizing = button_sizing(mode, id);
  if (sizing.width) button = std::move(button).flex_none().w(ui::px(*sizing.width)).px_(ui::px(0));
  else button = std::move(button).px_(ui::px(sizing.padding)).min_w(ui::px(sizing.min_width));
  if (selected) button = std::move(button).bg(palette[Slot::selected_bg]);
  button = app_ui::tooltip_element(std::move(button), palette, ui::ElementId(id),
                                   std::make_shared<const std::string>(control_tooltip(id, label)))
               .accessibility(ui::AccessRole::Button, label);
  // Both listeners hold this one object through a shared pointer, so the action is stored once and
  // lives as long as either of them.
  auto binding = std::make_shared<const Binding>(Binding{std::move(action), works_while_blocked(id), is_item_row(id)});
  // Stopping the mouse press here keeps it from also starting something in the elements around the
  // button.
  return std::move(button)
      .on_mouse_down(ui::MouseButton::Left,
                     [](const ui::MouseDownEvent&, ui::Window&, ui::App& app) { app.stop_propagation(); })
      .on_click(cx.listener([binding](StructuredDiagramEditor& e, const ui::ClickEvent&, ui::Window& w, EditorCtx& c) {
        activate(*binding, false, e, w, c);
        c.stop_propagation();
      }))
      .on_key_down(
          cx.listener([binding](StructuredDiagramEditor& e, const ui::KeyDownEvent& k, ui::Window& w, EditorCtx& c) {
            // Other keys return before stop_propagation and so travel on to whoever handles them.
            if (!is_enter_or_space(k)) return;
            activate(*binding, k.keystroke.key == "enter", e, w, c);
            c.stop_propagation();
          }));
}

// ---- Toolbar --------------------------------------------------------------------------------

ui::AnyElement render_toolbar(StructuredDiagramEditor& editor, float width, const InterfacePalette& palette,
                              EditorCtx& cx) {
  // Captures by reference, which is fine only because it is used within this call; the actions
  // passed to it must hold their own values.
  const auto button = [&](std::string id, std::string label, ControlAction action, bool selected = false) {
    return ui::AnyElement(
        control_button(editor, palette, cx, std::move(id), std::move(label), std::move(action), selected));
  };
  // Undo, Redo, Cancel and Done are not carried out here: their buttons only emit the event, of
  // which each action keeps a copy.
  const auto emit = [](Event event) {
    return [event](StructuredDiagramEditor&, ui::Window&, EditorCtx& c) { c.emit(event); };
  };
  std::vector<ui::AnyElement> groups;

  std::vector<ui::AnyElement> mode;
  mode.push_back(button(
      "structured-diagram", "Diagram",
      [](StructuredDiagramEditor& e, ui::Window& w, EditorCtx& c) { e.set_mode(false, w, c); }, !editor.source_mode));
  mode.push_back(button(
      "structured-source", "Source",
      [](StructuredDiagramEditor& e, ui::Window& w, EditorCtx& c) { e.set_mode(true, w, c); }, editor.source_mode));
  groups.emplace_back(app_ui::toolbar_group("structured-toolbar-mode", std::move(mode)));

  // Without a parsed diagram there is no kind to name and nothing to add to, so the whole group is
  // left out. A read-only editor gets the caption alone.
  if (editor.diagram) {
    std::vector<ui::AnyElement> edit;
    edit.emplace_back(ui::div()
                          .px_(ui::px(6))
                          .text_color(palette[Slot::text_muted])
                          .child(ui::text(std::string(kind_caption(editor.diagram->kind)))));
    if (!editor.read_only) {
      const AddControls adds = add_controls(*editor.diagram);
      for (ItemKind kind : adds.kinds) {
        // The name becomes part of the button id, so the labels of the kinds offered together must
        // differ, or their buttons would share a focus handle.
        const std::string name(diagram_editing::item_kind_label(kind));
        edit.push_back(button(std::string(kAddPrefix) + name, "Add " + name,
                              [kind](StructuredDiagramEditor& e, ui::Window& w, EditorCtx& c) {
                                // A slice goes through the pie form; the other kinds are added at
                                // once.
                                if (kind == ItemKind::Slice) {
                                  e.open_pie_add(w, c);
                                  return;
                                }
                                // The selection is read when the button is used, so the item is
                                // added relative to what is selected then.
                                e.apply_operation(diagram_editing::AddItem{e.selection, kind}, c);
                              }));
      }
      if (adds.title)
        edit.push_back(button("structured-add-title", "Add title",
                              [](StructuredDiagramEditor& e, ui::Window&, EditorCtx& c) {
                                // A title does not depend on the selected item, so no selection is
                                // passed.
                                e.apply_operation(diagram_editing::AddItem{std::nullopt, ItemKind::Title}, c);
                              }));
    }
    groups.emplace_back(app_ui::toolbar_group("structured-toolbar-edit", std::move(edit)));
  }

  std::vector<ui::AnyElement> history;
  history.push_back(button("structured-undo", "Undo", emit(Event{Event::Undo{}})));
  history.push_back(button("structured-redo", "Redo", emit(Event{Event::Redo{}})));
  groups.emplace_back(app_ui::toolbar_group("structured-toolbar-history", std::move(history)));

  std::vector<ui::AnyElement> clipboard;
  clipboard.push_back(button("structured-copy", "Copy Mermaid", [](StructuredDiagramEditor& e, ui::Window&, EditorCtx& c) {
    flowchart_editor::controls::copy_mermaid(c.app(), e.source_text);
  }));
  // Built without the `button` helper because the opacity has to be set while it is still a Div.
  ui::Div paste = control_button(editor, palette, cx, "structured-paste", "Paste Mermaid",
                                 [](StructuredDiagramEditor& e, ui::Window& w, EditorCtx& c) { e.paste_mermaid(w, c); });
  // Only the look changes here; the refusal itself is in paste_mermaid, which returns at once in a
  // read-only editor.
  if (editor.read_only) paste = std::move(paste).opacity(0.4f);
  clipboard.emplace_back(std::move(paste));
  groups.emplace_back(app_ui::toolbar_group("structured-toolbar-clipboard", std::move(clipboard)));

  // An empty element that takes up the free width and so pushes the completion group to the far
  // end of the row.
  groups.emplace_back(ui::div().flex_grow(1).flex_shrink(1).min_w(ui::px(0)));

  std::vector<ui::AnyElement> completion;
  if (editor.is_new_diagram) completion.push_back(button("structured-cancel", "Cancel", emit(Event{Event::Cancel{}})));
  completion.push_back(button("structured-done", "Done", emit(Event{Event::Done{}})));
  groups.emplace_back(app_ui::toolbar_group("structured-toolbar-completion", std::move(completion)));

  return ui::AnyElement(ui::div()
                            .id(std::string(kToolbarId))
                            .w(ui::px(width))
                            .max_w(ui::percent(100))
                            .min_w(ui::px(0))
                            .flex_none()
                            .flex()
                            .flex_row()
                            .flex_wrap()
                            .items_center()
                            .gap(ui::px(16))
                            .py(ui::px(4))
                            .pr(ui::px(12))
                            .bg(palette[Slot::bg])
                            .children(std::move(groups)));
}

// ---- Properties panel ---------------------------------------------------------------------

std::vector<std::string> property_texts(const StructuredDiagramEditor& editor, const ui::App& app) {
  // Gives one text per input, with an empty one for a missing input, so that an index means the
  // same field in both lists.
  std::vector<std::string> out;
  out.reserve(editor.property_inputs.size());
  for (const ui::Entity<MarkupEditor>& input : editor.property_inputs)
    out.push_back(input ? input.read(app).text() : std::string());
  return out;
}

ui::AnyElement choice_buttons(StructuredDiagramEditor& editor, const InterfacePalette& palette, EditorCtx& cx,
                              const std::vector<std::string>& options, std::size_t field, std::string_view current) {
  std::vector<ui::AnyElement> buttons;
  buttons.reserve(options.size());
  for (std::size_t k = 0; k < options.size(); ++k) {
    const std::string& option = options[k];
    // Field and option position make the id: the first option of field 2 is
    // "structured-choice-2-0".
    std::string id = std::string(kChoicePrefix) + std::to_string(field) + "-" + std::to_string(k);
    // An empty option is shown as "None", but the action below still passes on the empty string.
    std::string label = option.empty() ? std::string("None") : option;
    if (editor.diagram && editor.selection)
      label = option.empty() ? label : diagram_editing::choice_option_label(*editor.diagram, *editor.selection, field, option);
    // The highlighted option is the one equal to `current`, the text now in the field, so a choice
    // shows before it is applied. The option is captured by value because the list does not
    // outlive the render.
    buttons.emplace_back(control_button(
        editor, palette, cx, std::move(id), std::move(label),
        [field, option](StructuredDiagramEditor& e, ui::Window&, EditorCtx& c) {
          e.choose_property_option(field, option, c);
        },
        option == current));
  }
  return ui::AnyElement(button_row(4).w_full().children(std::move(buttons)));
}

namespace {

// A group of buttons standing one below another under a heading, with a hint after them.
ui::AnyElement move_group(std::string heading, std::vector<ui::AnyElement> buttons, std::string_view hint) {
  return ui::AnyElement(ui::div()
                            .flex()
                            .flex_col()
                            .items_start()
                            .gap(ui::px(4))
                            .child(text_line(std::move(heading)))
                            .children(std::move(buttons))
                            .child(text_line(std::string(hint))));
}

// Needs a parsed diagram and a valid `card`. The buttons remember item indexes from this render,
// not ids.
ui::AnyElement column_group(StructuredDiagramEditor& editor, const InterfacePalette& palette, EditorCtx& cx,
                            std::size_t card) {
  const auto& items = editor.diagram->items;
  std::vector<ui::AnyElement> buttons;
  // Bounded by both lists because the button id below is taken from item_ids at the same index.
  for (std::size_t i = 0; i < items.size() && i < editor.item_ids.size(); ++i) {
    if (items[i].kind != ItemKind::Column) continue;
    const std::string name = items[i].values.empty() ? std::string() : items[i].values[0];
    // The id is built from the item's own id and not its index, so a button keeps its identity
    // when columns change places. The label adds the column's id to tell columns of the same name
    // apart.
    buttons.emplace_back(control_button(editor, palette, cx, std::string(kColumnPrefix) + std::to_string(editor.item_ids[i]),
                                        name + " \u00b7 " + items[i].id,
                                        [card, i](StructuredDiagramEditor& e, ui::Window&, EditorCtx& c) {
                                          e.move_card_to_column(card, i, c);
                                        }));
  }
  return move_group("Move to column", std::move(buttons), kColumnDropHint);
}

ui::AnyElement section_group(StructuredDiagramEditor& editor, const InterfacePalette& palette, EditorCtx& cx,
                             std::size_t index) {
  const auto& items = editor.diagram->items;
  const std::optional<std::size_t> parent = items[index].parent;
  std::vector<ui::AnyElement> buttons;
  // Sends no section at all, and is highlighted while the item has no parent.
  buttons.emplace_back(control_button(
      editor, palette, cx, std::string(kSectionPrefix) + "root", "No section",
      [index](StructuredDiagramEditor& e, ui::Window&, EditorCtx& c) { e.move_item_to_section(index, std::nullopt, c); },
      !parent.has_value()));
  // Counts sections only and starts at 1: for a task, a section, a task and a section, the two
  // sections are labelled 1 and 2, even if their names are equal.
  std::size_t position = 0;
  for (std::size_t i = 0; i < items.size() && i < editor.item_ids.size(); ++i) {
    if (items[i].kind != ItemKind::Section) continue;
    ++position;
    const std::string name = items[i].values.empty() ? std::string() : items[i].values[0];
    // Highlighted when this section is the parent; an absent parent equals no index.
    buttons.emplace_back(control_button(
        editor, palette, cx, std::string(kSectionPrefix) + std::to_string(editor.item_ids[i]),
        name + " \u00b7 " + std::to_string(position),
        [index, i](StructuredDiagramEditor& e, ui::Window&, EditorCtx& c) { e.move_item_to_section(index, i, c); },
        parent == i));
  }
  const bool gantt = editor.diagram->kind == EditableDiagramKind::Gantt;
  return move_group("Move to section", std::move(buttons), gantt ? kGanttSectionHint : kTimelineSectionHint);
}

// The caller must have checked the diagram and `index`, as both are used without a test here.
std::vector<ui::AnyElement> action_rows(StructuredDiagramEditor& editor, const InterfacePalette& palette, EditorCtx& cx,
                                        std::size_t index) {
  const EditableItem& item = editor.diagram->items[index];
  const bool sequence = editor.diagram->kind == EditableDiagramKind::Sequence;
  // The operation is stored by value inside the action and passed on without being moved from, so
  // the button can be used more than once.
  const auto apply = [](DiagramEditOperation operation) {
    return [operation = std::move(operation)](StructuredDiagramEditor& e, ui::Window&, EditorCtx& c) {
      e.apply_operation(operation, c);
    };
  };
  const auto row = [&](std::vector<ui::AnyElement> buttons) {
    return ui::AnyElement(button_row(6).w_full().children(std::move(buttons)));
  };
  std::vector<ui::AnyElement> rows;
  // While the question is open only its two buttons are returned, so neither the edit nor the move
  // rows can be used meanwhile.
  if (editor.confirm_delete) {
    // Counts the whole group that goes with the item, so the user sees the extent of the deletion
    // beforehand.
    const std::size_t count = diagram_editing::item_group_size(*editor.diagram, index);
    rows.push_back(text_line("Delete " + std::to_string(count) +
                             " item(s), including contained items and connected relationships?"));
    std::vector<ui::AnyElement> prompt;
    prompt.emplace_back(control_button(editor, palette, cx, "structured-confirm-delete", "Confirm delete",
                                       apply(diagram_editing::DeleteItem{index})));
    prompt.emplace_back(control_button(editor, palette, cx, "structured-cancel-delete", "Keep items",
                                       [](StructuredDiagramEditor& e, ui::Window&, EditorCtx& c) {
                                         // Keeping the items only clears the flag; the diagram was
                                         // not touched yet.
                                         e.confirm_delete = false;
                                         c.notify();
                                       }));
    rows.push_back(row(std::move(prompt)));
    return rows;
  }
  std::vector<ui::AnyElement> first;
  first.emplace_back(control_button(editor, palette, cx, "structured-apply", "Apply",
                                    [](StructuredDiagramEditor& e, ui::Window&, EditorCtx& c) { e.apply_properties(c); }));
  first.emplace_back(control_button(editor, palette, cx, "structured-reset", "Reset fields",
                                    [](StructuredDiagramEditor& e, ui::Window&, EditorCtx& c) {
                                      // Making the inputs anew discards what was typed in them
                                      // since the last apply.
                                      e.rebuild_property_inputs(c);
                                      c.notify();
                                    }));
  first.emplace_back(control_button(editor, palette, cx, "structured-delete", "Delete",
                                    [](StructuredDiagramEditor& e, ui::Window&, EditorCtx& c) {
                                      // Deletes nothing yet: the next render shows the question,
                                      // and its confirm button carries the operation.
                                      e.confirm_delete = true;
                                      c.notify();
                                    }));
  rows.push_back(row(std::move(first)));
  const bool card = item.kind == ItemKind::Card;
  std::vector<ui::AnyElement> second;
  // The operation is the same MoveItem for all kinds; only the captions differ, since for a card
  // the step is a change of column.
  second.emplace_back(control_button(editor, palette, cx, "structured-move-up", card ? "Previous column" : "Move earlier",
                                     apply(diagram_editing::MoveItem{index, false})));
  second.emplace_back(control_button(editor, palette, cx, "structured-move-down", card ? "Next column" : "Move later",
                                     apply(diagram_editing::MoveItem{index, true})));
  rows.push_back(row(std::move(second)));
  // Topics can be indented in any diagram that has them, the other four kinds only in a sequence
  // diagram. A participant or a branch gets no such row.
  const bool nests = item.kind == ItemKind::Topic ||
                     (sequence && (item.kind == ItemKind::Message || item.kind == ItemKind::Note ||
                                   item.kind == ItemKind::Block || item.kind == ItemKind::Activation));
  if (nests) {
    std::vector<ui::AnyElement> third;
    third.emplace_back(control_button(editor, palette, cx, "structured-indent",
                                      sequence ? "Into previous block" : "Make child",
                                      apply(diagram_editing::IndentItem{index, true})));
    third.emplace_back(control_button(editor, palette, cx, "structured-outdent",
                                      sequence ? "Outside block" : "Move up a level",
                                      apply(diagram_editing::IndentItem{index, false})));
    rows.push_back(row(std::move(third)));
  }
  return rows;
}

// The panel's option, column and section buttons come and go with the
// selection: their focus handles are made afresh on every render, except the
// one that holds the focus.
void drop_panel_focus(StructuredDiagramEditor& editor, const ui::Window& window) {
  std::erase_if(editor.form_focus, [&](const auto& entry) {
    const std::string_view key = entry.first;
    // Keys made from item ids and option positions would otherwise pile up in the map as the
    // selection changes.
    const bool panel =
        key.starts_with(kChoicePrefix) || key.starts_with(kColumnPrefix) || key.starts_with(kSectionPrefix);
    return panel && !entry.second.is_focused(window);
  });
}

}  // namespace

ui::AnyElement render_properties(StructuredDiagramEditor& editor, const InterfacePalette& palette, ui::Window& window,
                                 EditorCtx& cx) {
  // Has to run before the buttons are built, because control_button puts the handles for this
  // render into the same map.
  drop_panel_focus(editor, window);
  ui::Div panel = ui::div()
                      .id(std::string(kPropertiesId))
                      .flex()
                      .flex_col()
                      .flex_grow(1)
                      .flex_shrink(1)
                      .flex_basis(ui::px(0))
                      .min_h(ui::px(0))
                      .min_w(ui::px(0))
                      .overflow_y_scroll()
                      .track_scroll(editor.properties_scroll)
                      .p(ui::px(14))
                      .gap(ui::px(8))
                      .bg(palette[Slot::toolbar_bg]);
  std::vector<ui::AnyElement> children;
  // The selection can point past the end of the list, so the range is checked as well; the rest of
  // the function and its helpers rely on this.
  const bool selected = editor.diagram && editor.selection && *editor.selection < editor.diagram->items.size();
  if (!selected) return ui::AnyElement(std::move(panel).child(text_line(std::string(kSelectAnItem))));
  const std::size_t index = *editor.selection;
  const EditableItem& item = editor.diagram->items[index];
  // An end marker gets a single line of text, with neither fields nor actions.
  if (item.kind == ItemKind::End) return ui::AnyElement(std::move(panel).child(text_line(std::string(kEndOfBlock))));
  children.emplace_back(ui::div()
                            .font_weight(600)
                            .text_color(palette[Slot::text])
                            .child(ui::text(std::string(diagram_editing::item_kind_label(item.kind)) + " properties")));
  const std::span<const std::string_view> labels = diagram_editing::property_labels(item.kind);
  // The texts of all fields are read first because the options of one field are worked out with
  // the others at hand.
  const std::vector<std::string> texts = property_texts(editor, cx.app());
  // Labels and inputs may differ in number, so the shorter count is used; `texts` is as long as
  // the inputs, which keeps texts[i] in range.
  const std::size_t fields = std::min(labels.size(), editor.property_inputs.size());
  for (std::size_t i = 0; i < fields; ++i) {
    ui::Div group =
        ui::div().flex().flex_col().w_full().gap(ui::px(4)).text_color(palette[Slot::text_muted]).child(
            ui::text(std::string(labels[i])));
    const std::vector<std::string> options = diagram_editing::choice_property_options(*editor.diagram, index, i, texts);
    // A field with a fixed set of options is shown as buttons instead of its input. The input
    // still exists and holds the chosen text.
    if (!options.empty()) {
      group = std::move(group).child(choice_buttons(editor, palette, cx, options, i, texts[i]));
    } else {
      ui::Div box = ui::div()
                        .id("structured-field-" + std::to_string(i))
                        .w_full()
                        .h(ui::px(48))
                        .overflow_y_scroll()
                        .py(ui::px(5))
                        .px_(ui::px(8))
                        .border(1)
                        .border_color(palette[Slot::border])
                        .rounded(6)
                        .bg(palette[Slot::page_bg])
                        .child(ui::view(editor.property_inputs[i]));
      // A field without a scroll handle is still drawn, only its scroll position is not tracked.
      if (i < editor.property_scrolls.size()) box = std::move(box).track_scroll(editor.property_scrolls[i]);
      group = std::move(group).child(std::move(box));
    }
    children.emplace_back(std::move(group));
  }
  // The choice buttons above are drawn for a read-only editor too; choose_property_option refuses
  // their use.
  if (editor.read_only) {
    children.push_back(text_line(std::string(kPropertiesLocked)));
  } else {
    const EditableDiagramKind kind = editor.diagram->kind;
    if (kind == EditableDiagramKind::Kanban && item.kind == ItemKind::Card)
      children.push_back(column_group(editor, palette, cx, index));
    // Only tasks in a Gantt chart and events in a timeline can be moved between sections this way.
    if ((kind == EditableDiagramKind::Gantt && item.kind == ItemKind::Task) ||
        (kind == EditableDiagramKind::Timeline && item.kind == ItemKind::Event))
      children.push_back(section_group(editor, palette, cx, index));
    for (ui::AnyElement& row : action_rows(editor, palette, cx, index)) children.push_back(std::move(row));
  }
  return ui::AnyElement(std::move(panel).children(std::move(children)));
}

}  // namespace controls

// ---- Actions ----------------------------------------------------------------------------------

void StructuredDiagramEditor::paste_mermaid(ui::Window& window, ui::Context<StructuredDiagramEditor>& cx) {
  ui::App& app = cx.app();
  if (read_only || inputs_composing(app)) return;
  const std::expected<std::string, std::string> next = flowchart_editor::controls::clipboard_mermaid(app);
  if (!next) {
    set_status(next.error(), cx);
    return;
  }
  // Pasting the text that is already there does nothing, not even switch to the source view.
  if (*next == source_text) return;
  set_mode(true, window, cx);
  // set_mode may leave the editor in diagram mode; the text is then not written anywhere.
  if (!source_mode) return;
  // The text goes into the source surface and is not assigned to source_text here.
  flowchart_editor::controls::replace_surface_text(source_surface, *next, app);
}

// Changes only the input texts and not the diagram; the Apply button's apply_properties is a
// separate step.
void StructuredDiagramEditor::choose_property_option(std::size_t field, std::string option,
                                                     ui::Context<StructuredDiagramEditor>& cx) {
  if (read_only || field >= property_inputs.size()) return;
  ui::App& app = cx.app();
  const auto set_text = [&](std::size_t at, std::string text) {
    property_inputs[at].update(app, [&](MarkupEditor& m, ui::Context<MarkupEditor>& mcx) {
      m.set_text(std::move(text), mcx);
    });
  };
  set_text(field, std::move(option));
  // For a task, any choice in field 3, the empty one included, also clears field 1. A choice in
  // another field leaves field 1 alone, unless it is field 1 itself.
  if (field == 3 && diagram && selection && *selection < diagram->items.size() &&
      diagram->items[*selection].kind == ItemKind::Task && property_inputs.size() > 1)
    set_text(1, std::string());
  cx.notify();
}

}  // namespace structured_diagram_editor
