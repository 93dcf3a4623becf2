// Node and connection operations: applying one flowchart operation with its
// refusals, the operation dialogs' pending state, dragging a connection's
// end onto another node.
#include <algorithm>
#include <utility>

#include "flowchart_editor/flowchart_editor.h"

namespace flowchart_editor {

namespace {

// Fills a field in one update; without font_size it keeps its present size. The end of the
// selection is read from the field because `text` has been moved out by then.
void set_field_text(const ui::Entity<MarkupEditor>& field, std::string text, ui::App& app, bool select_all,
                    std::optional<float> font_size = std::nullopt) {
  field.update(app, [&](MarkupEditor& m, ui::Context<MarkupEditor>& c) {
    if (font_size) m.set_font_size(*font_size);
    m.set_text(std::move(text), c);
    if (select_all) m.select_range(0, m.text().size(), c);
  });
}

}  // namespace

// Must be called before an operation changes the source: run_pending_operation takes the id first
// and then looks for it in the model to find the step it added.
std::string FlowchartEditor::fresh_step_id() const { return flowchart::unique_id(source, "step"); }

// Ends either in one commit with its own undo step or in a status text with the refusal, the
// source staying as it was. Nothing is returned, so a caller has to look at the model to learn
// whether the operation took effect.
void FlowchartEditor::apply_operation(flowchart::FlowchartOperation operation, ui::Context<FlowchartEditor>& cx) {
  if (editing_unavailable) return;
  if (!model) {
    status = model.error();
    cx.notify();
    return;
  }
  auto next = flowchart::apply_flowchart_operation(*model, std::move(operation));
  if (next)
    commit_source(std::move(*next), true, cx);
  else
    status = std::move(next.error());
  cx.notify();
}

// Fills both fields, stores the operation and moves the focus. The fields are read only when the
// operation runs, so they are reset at each start; otherwise text from an earlier dialog or label
// edit would be applied.
void FlowchartEditor::begin_pending_operation(PendingOperation operation, ui::Context<FlowchartEditor>& cx) {
  if (editing_unavailable) return;
  dialog_has_condition = false;
  std::string prefill(kNewNodeLabel);
  if (const auto* rename = std::get_if<pending::RenameNode>(&operation)) {
    const flowchart::FlowchartNode* node = model ? model->find_node(rename->node) : nullptr;
    prefill = node ? node->label : std::string();
  } else if (const auto* edit = std::get_if<pending::EditConnectionLabel>(&operation)) {
    // Both tests guard the index, since && binds tighter than ?:. With 3 edges, connection 3 gives
    // an empty prefill instead of a read past the end.
    prefill = model && edit->connection < model->edges.size() ? model->edges[edit->connection].label : std::string();
  }
  // The inline label editor scales this field's font with the zoom, so the dialog sets its own
  // size again.
  set_field_text(label_input, std::move(prefill), cx.app(), true, 13.0f);
  set_field_text(condition_input, {}, cx.app(), false);
  const bool deleting = std::holds_alternative<pending::DeleteNode>(operation);
  pending_operation = std::move(operation);
  // The confirmation starts on Cancel, so an Enter pressed at once keeps the node. A palette drag
  // is ended as well, so a later release cannot replace the confirmation with an add-step dialog.
  if (deleting) {
    palette_drag = kNoPaletteDrag;
    drop_target = CanvasItem::nothing();
    request_focus(dialog_cancel_focus, cx);
  } else {
    request_focus(label_input.read(cx.app()).focus, cx);
  }
  cx.notify();
}

// Turns the pending operation and the field texts into one flowchart operation. While either field
// is composing it returns with the dialog still open, because the text is not final.
void FlowchartEditor::run_pending_operation(ui::Context<FlowchartEditor>& cx) {
  if (label_input.read(cx.app()).marked_range || condition_input.read(cx.app()).marked_range) return;
  if (editing_unavailable || !pending_operation) return;
  // Apply leaves these two pending; choose_operation_target completes them once a node is picked.
  if (std::holds_alternative<pending::Connect>(*pending_operation) ||
      std::holds_alternative<pending::ChangeConnectionEnd>(*pending_operation))
    return;  // these wait for a target
  // Taken out before it is applied, so the dialog closes even if the operation is refused; the
  // reason then appears in the status.
  PendingOperation operation = std::move(*pending_operation);
  pending_operation.reset();
  std::string label = label_input.read(cx.app()).text();
  std::string condition = condition_input.read(cx.app()).text();
  const std::string fresh = fresh_step_id();
  bool adds = false;
  flowchart::FlowchartOperation op = std::visit(
      [&](auto& o) -> flowchart::FlowchartOperation {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, pending::AddStep>) {
          adds = true;
          // insert_on takes precedence over `after`, and the condition text is not used on this
          // path.
          if (o.insert_on) return flowchart::InsertStep{static_cast<std::size_t>(*o.insert_on), o.shape, label};
          return flowchart::AddNode{o.shape, label, o.after, condition};
        } else if constexpr (std::is_same_v<T, pending::RenameNode>) {
          return flowchart::SetNode{o.node, o.shape, label};
        } else if constexpr (std::is_same_v<T, pending::EditConnectionLabel>) {
          return flowchart::SetEdgeLabel{static_cast<std::size_t>(o.connection), label};
        } else if constexpr (std::is_same_v<T, pending::DeleteNode>) {
          return flowchart::DeleteNode{o.node};
        } else {
          // The visitor is compiled for every alternative of the variant, so the target operations
          // need a branch that returns a value.
          return flowchart::DeleteNode{};  // not reached: target operations returned above
        }
      },
      operation);
  apply_operation(std::move(op), cx);
  // The new step is selected once it exists (a refused add selects nothing new).
  if (adds && model && model->find_node(fresh)) {
    selection = CanvasItem::make_node(fresh);
    cx.notify();
  }
}

// Completes an operation that waits for a node. Any other pending operation is left untouched.
void FlowchartEditor::choose_operation_target(std::string node, ui::Context<FlowchartEditor>& cx) {
  if (editing_unavailable || !pending_operation) return;
  if (const auto* change = std::get_if<pending::ChangeConnectionEnd>(&*pending_operation)) {
    // `change` points into pending_operation, so the data is copied before the reset destroys it;
    // the Connect branch does the same.
    const pending::ChangeConnectionEnd taken = *change;
    pending_operation.reset();
    reconnect_connection(taken.connection, taken.end, std::move(node), cx);
  } else if (const auto* connect = std::get_if<pending::Connect>(&*pending_operation)) {
    const pending::Connect taken = *connect;
    pending_operation.reset();
    // The new connection's text comes from the condition field, not from label_input.
    apply_operation(flowchart::Connect{taken.from, std::move(node), condition_input.read(cx.app()).text(), taken.parallel},
                    cx);
  }
}

// ---- Dragging a connection's end ------------------------------------------------

void FlowchartEditor::begin_connection_drag(std::uint64_t connection, ConnectionEnd end, std::pair<float, float> pointer,
                                            std::uint64_t generation, ui::Context<FlowchartEditor>& cx) {
  // The generation ties the press to the render it was made on. A press from an older render is
  // refused, because its connection number may no longer name the same edge.
  if (editing_unavailable || render_pending || render_error || generation != render_generation || label_edit) return;
  if (selection != CanvasItem::make_connection(connection)) return;
  if (!model || connection >= model->edges.size()) return;
  // Source and generation are kept so that connection_drop_target can reject the drop if either
  // changes during the drag.
  connection_drag = ConnectionDrag{source, connection, generation, pointer, end};
  // Other gestures and dialogs end here. on_mouse_up returns early for a connection drag, so a
  // leftover pan or palette drag would otherwise act on a later release.
  pan_anchor.reset();
  palette_drag = kNoPaletteDrag;
  pending_operation.reset();
  hover = CanvasItem::nothing();
  drop_target = CanvasItem::nothing();
  status = kDragToReconnect;
  cx.notify();
}

// Gives the node that a release at this point would attach to, or nullopt. Highlighting and the
// final drop both ask here, so they follow the same rules.
std::optional<std::string> FlowchartEditor::connection_drop_target(std::pair<float, float> pointer) const {
  if (!connection_drag || editing_unavailable) return std::nullopt;
  if (connection_drag->generation != render_generation || connection_drag->source != source) return std::nullopt;
  const CanvasItem hit = hit_test(pointer);
  if (!hit.is_node() || !model || connection_drag->connection >= model->edges.size()) return std::nullopt;
  const flowchart::FlowchartEdge& edge = model->edges[connection_drag->connection];
  const bool source_end = connection_drag->end == ConnectionEnd::Source;
  const std::string& current = source_end ? edge.source : edge.target;
  if (hit.node == current) return hit.node;  // dropping back changes nothing
  // Builds the edge as it would be after the drop and refuses a duplicate. Dragging the target end
  // of A to B onto C gives A to C, which is rejected if another edge already runs from A to C; the
  // dragged edge itself is skipped.
  const std::string& from = source_end ? hit.node : edge.source;
  const std::string& to = source_end ? edge.target : hit.node;
  for (std::size_t i = 0; i < model->edges.size(); ++i)
    if (i != connection_drag->connection && model->edges[i].source == from && model->edges[i].target == to)
      return std::nullopt;
  return hit.node;
}

// The target is worked out anew at each move, so the highlight disappears as soon as the pointer
// leaves an acceptable node.
void FlowchartEditor::update_connection_drag(std::pair<float, float> pointer, ui::Context<FlowchartEditor>& cx) {
  if (!connection_drag) return;
  connection_drag->pointer = pointer;
  const std::optional<std::string> target = connection_drop_target(pointer);
  drop_target = target ? CanvasItem::make_node(*target) : CanvasItem::nothing();
  cx.notify();
}

void FlowchartEditor::finish_connection_drag(std::pair<float, float> pointer, ui::Context<FlowchartEditor>& cx) {
  // Comes first because connection_drop_target reads connection_drag, which is emptied next. The
  // reset is needed since a moved-from optional still holds a value.
  const std::optional<std::string> target = connection_drop_target(pointer);
  const std::optional<ConnectionDrag> drag = std::move(connection_drag);
  connection_drag.reset();
  drop_target = CanvasItem::nothing();
  if (!drag || !target) {
    status = kConnectionUnchanged;
    cx.notify();
    return;
  }
  reconnect_connection(drag->connection, drag->end, *target, cx);
}

// Shared by the drag and by choose_operation_target. It commits for itself instead of calling
// apply_operation, because the connection should be selected only after a success.
void FlowchartEditor::reconnect_connection(std::uint64_t connection, ConnectionEnd end, std::string node,
                                           ui::Context<FlowchartEditor>& cx) {
  if (editing_unavailable || render_pending) return;
  if (!model) {
    status = model.error();
    cx.notify();
    return;
  }
  const auto edge = static_cast<std::size_t>(connection);
  // Both arms are converted explicitly, as ?: needs a common type and the two operations are
  // unrelated structs.
  flowchart::FlowchartOperation op = end == ConnectionEnd::Target
                                         ? flowchart::FlowchartOperation(flowchart::ChangeTarget{edge, std::move(node)})
                                         : flowchart::FlowchartOperation(flowchart::ChangeSource{edge, std::move(node)});
  auto next = flowchart::apply_flowchart_operation(*model, std::move(op));
  if (!next) {
    status = std::move(next.error());
    cx.notify();
    return;
  }
  commit_source(std::move(*next), true, cx);
  // Selects by the old number, which relies on the operation keeping the edge at its position in
  // the list.
  selection = CanvasItem::make_connection(connection);
  cx.notify();
}

}  // namespace flowchart_editor
