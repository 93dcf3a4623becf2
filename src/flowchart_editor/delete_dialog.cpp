/*
 * Builds the elements for the operation waiting in the editor's pending_operation, and the texts
 * they show. render_operation_dialog is the entry point: it returns nothing while no operation
 * waits, sends a node deletion to the modal confirmation and hands every other kind to the prompt
 * strip. The buttons change nothing themselves; their handlers call back into the editor to run
 * the operation, choose its target or drop it. The text helpers in dialogs work from the parsed
 * model alone and accept one that holds a refusal reason, except target_label, which needs a real
 * model and a valid index.
 */
#include "flowchart_editor/delete_dialog.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "app_ui/app_ui.h"
#include "flowchart_editor/controls.h"

namespace flowchart_editor {

namespace {

using theme::Slot;

// One UTF-8 sequence at `i` (advanced past it); malformed bytes stand for themselves.
char32_t next_scalar(std::string_view text, std::size_t& i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  // The lead byte tells how many continuation bytes follow: three from 0xF0, two from 0xE0, one
  // from 0xC0. Anything lower, including a stray continuation byte, is taken as a single byte.
  int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
  // A sequence that would run past the end of the text is read as one plain byte, so the loop
  // below never indexes beyond the last byte.
  if (i + static_cast<std::size_t>(extra) >= text.size() + (extra == 0 ? 1 : 0) && extra > 0) extra = 0;
  // The mask keeps only the payload bits of the lead byte: five, four or three of them for one,
  // two or three followers. For the bytes C3 A9, C3 gives 3, and the loop then yields (3 << 6) |
  // 0x29 = 0xE9, which is "é".
  char32_t c = extra == 0 ? byte : byte & (0x3F >> extra);
  std::size_t j = i + 1;
  for (int k = 0; k < extra; ++k, ++j) {
    const auto b = static_cast<unsigned char>(text[j]);
    if ((b & 0xC0) != 0x80) {
      // On a broken sequence only the lead byte is consumed, so the byte that interrupted it is
      // examined afresh by the next call and not lost.
      ++i;
      return byte;
    }
    c = (c << 6) | (b & 0x3F);
  }
  i = j;
  return c;
}

// Covers the line breaks and the wide and no-break spaces of Unicode as well as ASCII blanks, so
// that a label of several lines collapses to one in node_display_name.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

ui::Div caption(std::string_view text) { return ui::div().flex_none().child(ui::text(std::string(text))); }

// Shared by both Cancel buttons. Clearing pending_operation is what closes the dialog, since
// render_operation_dialog then returns nothing; the focus goes back to the editor's own handle
// because the focused field or button disappears with the dialog.
void close_dialog(FlowchartEditor& e, ui::Window&, ui::Context<FlowchartEditor>& cx) {
  e.pending_operation.reset();
  e.request_focus(e.focus_handle, cx);
  cx.notify();
}

ui::AnyElement target_list(FlowchartEditor& editor, const theme::InterfacePalette& palette, ui::Window& window,
                           ui::Context<FlowchartEditor>& cx) {
  ui::Div list = ui::div()
                     .id("flowchart-targets")
                     .flex()
                     .flex_row()
                     .flex_wrap()
                     .gap(ui::px(6))
                     .max_h(ui::px(120))
                     .overflow_y_scroll();
  // A model that is a refusal reason has no nodes, so the list is built empty.
  if (editor.model) {
    for (std::size_t i = 0; i < editor.model->nodes.size(); ++i) {
      // The identifier is copied because the click handler runs long after this loop, when the
      // model may have been replaced by a new parse; an index or a reference could then point at
      // another node or at nothing.
      std::string id = editor.model->nodes[i].id;
      list = std::move(list).child(
          controls::control_button(editor, palette, window, cx, "flowchart-target-" + id,
                                   dialogs::target_label(*editor.model, i), "Connect to this node",
                                   [id](FlowchartEditor& e, ui::Window&, ui::Context<FlowchartEditor>& c) {
                                     e.choose_operation_target(id, c);
                                   })
              .flex_none());
    }
  }
  return ui::AnyElement(std::move(list));
}

// Requires pending_operation to be set, which render_operation_dialog checks first. The kind of
// operation decides the captions and fields and whether an Apply button is shown; Cancel is added
// for every kind.
ui::AnyElement operation_prompt(FlowchartEditor& editor, const theme::InterfacePalette& palette, ui::Window& window,
                                ui::Context<FlowchartEditor>& cx) {
  const PendingOperation& operation = *editor.pending_operation;
  // The two boxes are lambdas so that a field's view is built only in the branch that shows it.
  auto label_box = [&] {
    return controls::text_field_box("flowchart-label-field", editor.label_input, editor.label_scroll, 300, palette);
  };
  auto condition_box = [&] {
    return controls::text_field_box("flowchart-condition-field", editor.condition_input, editor.condition_scroll, 260,
                                     palette);
  };
  std::vector<ui::AnyElement> children;
  bool apply = true;
  // Only a step added after an existing node can carry a branch condition, so both fields are
  // offered here; a step without a predecessor falls to the next branch and gets the label alone.
  // dialog_has_condition only changes the order, putting the condition first.
  if (const auto* add = std::get_if<pending::AddStep>(&operation); add && add->after) {
    if (editor.dialog_has_condition) {
      children.emplace_back(caption(dialogs::kConditionCaption));
      children.emplace_back(condition_box());
      children.emplace_back(caption(dialogs::kLabelCaption));
      children.emplace_back(label_box());
    } else {
      children.emplace_back(caption(dialogs::kLabelCaption));
      children.emplace_back(label_box());
      children.emplace_back(caption(dialogs::kConditionCaption));
      children.emplace_back(condition_box());
    }
  } else if (std::holds_alternative<pending::AddStep>(operation) ||
             std::holds_alternative<pending::RenameNode>(operation)) {
    children.emplace_back(caption(dialogs::kLabelCaption));
    children.emplace_back(label_box());
  } else if (std::holds_alternative<pending::EditConnectionLabel>(operation)) {
    // A connection's text is edited in the same label_input that serves node labels; only the
    // caption differs.
    children.emplace_back(caption(dialogs::kConnectionConditionCaption));
    children.emplace_back(label_box());
  } else if (std::holds_alternative<pending::Connect>(operation)) {
    // No Apply button for a connection: clicking a target goes through choose_operation_target
    // instead. The condition stands above the list so that it can be filled in before that click.
    apply = false;
    children.emplace_back(caption(dialogs::kChooseTargetCaption));
    children.emplace_back(caption(dialogs::kConnectionConditionCaption));
    children.emplace_back(condition_box());
    children.emplace_back(target_list(editor, palette, window, cx));
  } else {
    // The remaining kinds need just a target. DeleteNode never gets here, as
    // render_operation_dialog has already sent it to the confirmation.
    apply = false;
    children.emplace_back(caption(dialogs::kChooseTargetCaption));
    children.emplace_back(target_list(editor, palette, window, cx));
  }
  if (apply)
    children.emplace_back(controls::control_button(editor, palette, window, cx, "flowchart-apply", "Apply",
                                                   "Apply this operation",
                                                   [](FlowchartEditor& e, ui::Window&, ui::Context<FlowchartEditor>& c) {
                                                     e.run_pending_operation(c);
                                                   })
                              .flex_none());
  children.emplace_back(controls::control_button(editor, palette, window, cx, "flowchart-operation-cancel", "Cancel",
                                                 "Discard this pending operation", close_dialog)
                            .flex_none());
  return ui::div()
      .id("flowchart-prompt")
      .flex()
      .flex_row()
      .flex_wrap()
      .items_center()
      .gap(ui::px(8))
      .p(ui::px(12))
      .bg(palette[Slot::toolbar_bg])
      .border_t(1)
      .border_color(palette[Slot::accent])
      .children(std::move(children));
}

ui::AnyElement delete_confirmation(FlowchartEditor& editor, const std::string& node,
                                   const theme::InterfacePalette& palette, ui::Window& window,
                                   ui::Context<FlowchartEditor>& cx) {
  // The count feeds both the message and the button's wording, so the two agree on whether
  // connections are lost.
  const std::size_t count = dialogs::affected_connections(editor.model, node);
  const std::string message = dialogs::delete_message(dialogs::node_display_name(editor.model, node), count);
  // These handlers end the event at the dialog. Without them a press, release or wheel turn would
  // travel on to the handlers of the elements that contain it.
  const auto stop_mouse_down = [](const ui::MouseDownEvent&, ui::Window&, ui::App& app) { app.stop_propagation(); };
  const auto stop_mouse_up = [](const ui::MouseUpEvent&, ui::Window&, ui::App& app) { app.stop_propagation(); };
  const auto stop_wheel = [](const ui::ScrollWheelEvent&, ui::Window&, ui::App& app) { app.stop_propagation(); };

  ui::Div cancel = controls::control_button(editor, palette, window, cx, "flowchart-delete-cancel", "Cancel",
                                            "Keep the node and its connections", close_dialog)
                       .track_focus(editor.dialog_cancel_focus)
                       .bg(palette[Slot::toolbar_bg])
                       .border_color(palette[Slot::border]);
  // The hover colour is the danger colour at nine tenths of its opacity, computed here and
  // captured by value because the style callback runs after this function has returned.
  ui::Hsla hover = palette[Slot::danger];
  hover.a *= 0.9f;
  ui::Div confirm =
      app_ui::styled_button(palette, false)
          .id("flowchart-confirm-delete")
          .track_focus(editor.dialog_confirm_focus)
          .bg(palette[Slot::danger])
          .text_color(ui::Hsla{0, 0, 1, 1})
          .hover([hover](ui::Style& s) { s.background = hover; })
          .min_h(ui::px(32))
          .pt(ui::px(6))
          .pb(ui::px(6))
          .max_w(ui::relative(1))
          .child(ui::text(count > 0 ? "Delete node and connections" : "Delete node"))
          .on_mouse_down(ui::MouseButton::Left, stop_mouse_down)
          .on_click(cx.listener([](FlowchartEditor& e, const ui::ClickEvent&, ui::Window&,
                                   ui::Context<FlowchartEditor>& c) {
            // The operation runs first and the focus is requested second: the editor holds a
            // single focus request, so this later one replaces any that running the operation may
            // have left.
            e.run_pending_operation(c);
            e.request_focus(e.focus_handle, c);
            c.stop_propagation();
          }));
  confirm = app_ui::tooltip_text(std::move(confirm), palette,
                                 "Delete this node and its connections as one undoable operation");

  // Both maximum sizes are relative to the backdrop, so in a small panel the box shrinks and
  // scrolls and its buttons can still be reached.
  ui::Div box = ui::div()
                    .id("flowchart-delete-dialog")
                    .w(ui::px(480))
                    .max_w(ui::relative(1))
                    .max_h(ui::relative(1))
                    .overflow_y_scroll()
                    .flex()
                    .flex_col()
                    .gap(ui::px(16))
                    .p(ui::px(20))
                    .rounded(10)
                    .border(1)
                    .border_color(palette[Slot::border])
                    .bg(palette[Slot::page_bg])
                    .shadow(ui::BoxShadow{ui::Hsla{0, 0, 0, 0.1f}, {0, 10}, 15, -3})
                    .shadow(ui::BoxShadow{ui::Hsla{0, 0, 0, 0.1f}, {0, 4}, 6, -4})
                    .child(ui::div().text_size(20).font_weight(600).child(ui::text(std::string(dialogs::kDeleteTitle))))
                    .child(ui::div().child(ui::text(message)))
                    .child(ui::div()
                               .text_color(palette[Slot::text_muted])
                               .child(ui::text(std::string(dialogs::kDeleteNote))))
                    .child(ui::div()
                               .flex()
                               .flex_row()
                               .flex_wrap()
                               .justify_end()
                               .gap(ui::px(8))
                               .child(std::move(cancel))
                               .child(std::move(confirm)));
  // The backdrop fills its container and centres the box within a 20 px padding. It occludes what
  // lies beneath, so a click beside the box neither reaches the diagram nor closes the dialog.
  return ui::div()
      .id("flowchart-delete-backdrop")
      .absolute()
      .top(ui::px(0))
      .left(ui::px(0))
      .w(ui::relative(1))
      .h(ui::relative(1))
      .bg(palette[Slot::modal_backdrop])
      .p(ui::px(20))
      .flex()
      .items_center()
      .justify_center()
      .occlude()
      .on_mouse_down(ui::MouseButton::Left, stop_mouse_down)
      .on_mouse_up(ui::MouseButton::Left, stop_mouse_up)
      .on_scroll_wheel(stop_wheel)
      .child(std::move(box));
}

}  // namespace

namespace dialogs {

// One test with "or" looks at both ends of an edge, which is why a loop is counted a single time.
// With edges A to B, B to B and C to D, node B gives 2.
std::size_t affected_connections(const VisualModel& model, std::string_view node) {
  if (!model) return 0;
  return static_cast<std::size_t>(std::count_if(model->edges.begin(), model->edges.end(), [&](const auto& edge) {
    return edge.source == node || edge.target == node;
  }));
}

// Copies the text scalar by scalar and writes a space only once a visible character follows it, so
// blanks at either end vanish. "  Load\n  data " becomes "Load data".
std::string node_display_name(const VisualModel& model, std::string_view node) {
  const flowchart::FlowchartNode* found = model ? model->find_node(node) : nullptr;
  // A view into the model's label or the caller's argument; nothing is copied until the loop
  // appends to out.
  const std::string_view text = found ? std::string_view(found->label) : node;
  std::string out;
  std::size_t scalars = 0;
  bool pending_space = false;
  bool cut = false;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = next_scalar(text, i);
    if (is_unicode_space(c)) {
      // Stays false while nothing has been written, which drops leading white space.
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) {
      // The limit is tested before the space is written, and only when more text follows: 80
      // characters with trailing blanks are shown whole, while 80 characters, a blank and another
      // word are cut.
      if (scalars == kNameLimit) {
        cut = true;
        break;
      }
      out.push_back(' ');
      ++scalars;
      pending_space = false;
    }
    // Tested again because the space just written counts as a character and may itself have
    // reached the limit.
    if (scalars == kNameLimit) {
      cut = true;
      break;
    }
    // The original bytes are appended, not a re-encoded scalar, so malformed input passes through
    // unchanged.
    out.append(text.substr(start, i - start));
    ++scalars;
  }
  // The ellipsis comes on top of the limit, so a cut name holds 81 characters.
  if (cut) out += "\u2026";
  return out;
}

std::string delete_message(std::string_view name, std::size_t connections) {
  std::string out = "\u201c" + std::string(name) + "\u201d";
  if (connections == 0) return out + " will be removed.";
  if (connections == 1) return out + " and its connected edge will be removed.";
  return out + " and its " + std::to_string(connections) + " connected edges will be removed.";
}

std::string target_label(const flowchart::FlowchartModel& model, std::size_t node_index) {
  const flowchart::FlowchartNode& node = model.nodes[node_index];
  // The count includes the node itself, so 2 is the first value that means a namesake exists. Two
  // nodes labelled "Check" with the identifiers n1 and n4 are listed as "Check (n1)" and "Check
  // (n4)". Each call scans all nodes, so building the whole list takes quadratic time.
  const auto same = std::count_if(model.nodes.begin(), model.nodes.end(),
                                  [&](const flowchart::FlowchartNode& n) { return n.label == node.label; });
  if (same < 2) return node.label;
  return node.label + " (" + node.id + ")";
}

}  // namespace dialogs

namespace controls {

// The scroll handle should be the one the field itself was given, as the editor's constructor does
// for the label and condition fields; box and field then share one scroll position.
ui::Div text_field_box(std::string id, const ui::Entity<MarkupEditor>& field, const ui::ScrollHandle& scroll,
                       float width, const theme::InterfacePalette& palette) {
  return ui::div()
      .id(std::move(id))
      .w(ui::px(width))
      .max_w(ui::relative(1))
      .h(ui::px(72))
      .overflow_y_scroll()
      .track_scroll(scroll)
      .pt(ui::px(6))
      .pb(ui::px(6))
      .pl(ui::px(8))
      .pr(ui::px(8))
      .rounded(5)
      .border(1)
      .border_color(palette[Slot::border])
      .bg(palette[Slot::page_bg])
      .child(ui::view(field));
}

}  // namespace controls

std::optional<ui::AnyElement> FlowchartEditor::render_operation_dialog(const theme::InterfacePalette& palette,
                                                                       ui::Window& window,
                                                                       ui::Context<FlowchartEditor>& cx) {
  if (!pending_operation) return std::nullopt;
  if (const auto* deleting = std::get_if<pending::DeleteNode>(&*pending_operation)) {
    // The identifier is copied out of the variant, so the confirmation does not depend on
    // pending_operation keeping its present value.
    const std::string node = deleting->node;
    return delete_confirmation(*this, node, palette, window, cx);
  }
  return operation_prompt(*this, palette, window, cx);
}

}  // namespace flowchart_editor
