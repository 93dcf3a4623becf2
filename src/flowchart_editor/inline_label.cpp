// Inline label editing: a one-field editor over a node or a connection,
// applied as one flowchart operation and kept until the host accepts it.
#include <algorithm>
#include <utility>

#include "flowchart_editor/flowchart_editor.h"

namespace flowchart_editor {

namespace {

// Box size for a connection whose layout entry carries no label_size; width and height fall back
// together, as both test the same optional.
constexpr double kDefaultLabelWidth = 80;
constexpr double kDefaultLabelHeight = 24;

// An empty string counts as blank too, since all_of holds on an empty range. Only these four ASCII
// characters are treated as white space.
bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

}  // namespace

// Finds the box the label editor is anchored to, from the rendered layout and not from the model.
// An item that the layout does not hold gives nullopt, which begin_label_edit takes as a reason
// not to open.
std::optional<DiagramBox> FlowchartEditor::selected_item_bounds(const CanvasItem& item) const {
  if (!render || !render->layout) return std::nullopt;
  const auto& layout = *render->layout;
  if (item.is_node()) {
    for (const auto& node : layout.nodes)
      if (node.id == item.node) return DiagramBox{node.x, node.y, node.width, node.height};
    return std::nullopt;
  }
  if (!item.is_connection()) return std::nullopt;
  // A connection's number is not its position in the layout: connection_edges gives the number for
  // each position. With connection_edges {0, 2, 1}, connection 2 is found at j = 1, and j indexes
  // both layout.edges and connection_paths.
  const auto& edges = render->connection_edges;
  const auto at = std::find(edges.begin(), edges.end(), item.connection);
  if (at == edges.end()) return std::nullopt;
  const auto j = static_cast<std::size_t>(at - edges.begin());
  if (j >= layout.edges.size()) return std::nullopt;
  const auto& connection = layout.edges[j];
  DiagramBox box;
  box.width = connection.label_size ? connection.label_size->first : kDefaultLabelWidth;
  box.height = connection.label_size ? connection.label_size->second : kDefaultLabelHeight;
  // Visible text is anchored at the middle entry of the points: 5 points give index 2, and so do
  // 4. A missing or blank label uses the midpoint of the drawn path instead, so a connection
  // without text can still be given one.
  if (connection.label && !is_blank(*connection.label)) {
    if (connection.points.empty()) return std::nullopt;
    const auto& p = connection.points[connection.points.size() / 2];
    box.x = p.x;
    box.y = p.y;
    return box;
  }
  if (j >= render->connection_paths.size()) return std::nullopt;
  const std::optional<DiagramPoint> centre = polyline_midpoint(render->connection_paths[j]);
  if (!centre) return std::nullopt;
  box.x = centre->x;
  box.y = centre->y;
  return box;
}

// Opens the field over the target's label. It does nothing while a render is pending or failed,
// because the anchor comes from the render, nor while another label is open. Every check precedes
// the resets below, so a target that is gone leaves the selection and any open dialog alone.
void FlowchartEditor::begin_label_edit(LabelTarget target, ui::Context<FlowchartEditor>& cx) {
  if (editing_unavailable || render_pending || render_error || label_edit) return;
  const std::optional<DiagramBox> anchor = selected_item_bounds(target.item());
  if (!anchor) return;
  if (!model) {
    status = kOutsideVisualSubset;
    cx.notify();
    return;
  }
  std::string initial;
  if (target.kind == LabelTarget::Kind::Connection) {
    if (target.connection >= model->edges.size()) return;
    initial = model->edges[target.connection].label;
  } else {
    const flowchart::FlowchartNode* node = model->find_node(target.node);
    if (!node) return;
    initial = node->label;
  }
  // The edit is now certain to open, so state that competes with it is dropped: a label kept from
  // an earlier commit, an open dialog and a started pan.
  retained_label.reset();
  pending_operation.reset();
  pan_anchor.reset();
  selection = target.item();
  status.clear();
  // The text follows the zoom within limits: zoom 1 gives 18, zoom 0.5 would give 9 and is raised
  // to 14, zoom 2 would give 36 and is cut to 24.
  const float font_size = std::clamp(18.0f * zoom, 14.0f, 24.0f);
  // The operation dialogs use this same field with their own font size, so size and text are set
  // at each opening. Selecting everything lets typing replace the old label.
  label_input.update(cx.app(), [&](MarkupEditor& m, ui::Context<MarkupEditor>& c) {
    m.set_font_size(font_size);
    m.set_text(initial, c);
    m.select_range(0, m.text().size(), c);
  });
  // The source is stored so that apply_label_edit can tell whether the diagram changed meanwhile.
  // The final true makes the edit an undo step of its own.
  label_edit = LabelEdit{source, std::move(initial), std::move(target), *anchor, true};
  request_focus(label_input.read(cx.app()).focus, cx);
  cx.notify();
}

// Called at the start of each panel render. The request survives from frame to frame until the
// render of its text has arrived, and is dropped once the source differs or the render failed.
void FlowchartEditor::reopen_label_at_paint(ui::Context<FlowchartEditor>& cx) {
  if (!label_reopen) return;
  if (label_reopen->source != source || editing_unavailable || render_error) {
    label_reopen.reset();
    return;
  }
  if (render_pending) return;  // waits for the render of this text
  // Cleared before the attempt, so a request is tried once even if begin_label_edit declines it.
  LabelReopen request = std::move(*label_reopen);
  label_reopen.reset();
  // begin_label_edit leaves an already open label as it is; that label must keep its own new_step.
  const bool was_open = label_edit.has_value();
  begin_label_edit(std::move(request.target), cx);
  // The label joins the undo step of the operation that asked for it.
  if (!was_open && label_edit) label_edit->new_step = false;
}

// Returns true when the key is used up; false hands it back to on_key_capture, which goes on with
// its own rules.
bool FlowchartEditor::handle_label_key(const ui::Keystroke& keystroke, ui::Context<FlowchartEditor>& cx) {
  if (!label_edit) return false;
  const bool composing = label_input.read(cx.app()).marked_range.has_value();
  const ui::Modifiers& mods = keystroke.modifiers;
  const auto apply_and_leave = [&] {
    const bool closed = apply_label_edit(cx);
    if (closed) request_focus(focus_handle, cx);
    return closed;
  };
  if (keystroke.key == "enter" || keystroke.key == "tab") {
    if (composing) return false;
    if (keystroke.key == "enter" && mods.shift) {
      label_input.update(cx.app(), [](MarkupEditor& m, ui::Context<MarkupEditor>& c) { m.insert_text("\n", c); });
      return true;
    }
    // Handled even when the label was refused; otherwise Tab would go on to on_key_capture and
    // move the focus away from the open field.
    apply_and_leave();
    return true;
  }
  if (keystroke.key == "escape") {
    if (composing) return false;
    cancel(cx);
    return true;
  }
  // The open label is applied first and the host is asked only if that worked, so undo never runs
  // past text still being typed. Composition needs no test here, as apply_label_edit refuses it.
  if (keystroke.key == "z" && (mods.control || mods.platform)) {
    const bool redo = mods.shift;
    if (apply_and_leave()) {
      if (redo)
        cx.emit(DiagramEditorEvent{DiagramEditorEvent::Redo{}});
      else
        cx.emit(DiagramEditorEvent{DiagramEditorEvent::Undo{}});
    }
    return true;
  }
  return false;
}

// Returns true when no label remains open, also when none was, so on_undo and on_redo can call it
// unconditionally. On false the field keeps its text and the status gives the reason.
bool FlowchartEditor::apply_label_edit(ui::Context<FlowchartEditor>& cx) {
  if (!label_edit) return true;
  const MarkupEditor& field = label_input.read(cx.app());
  if (field.marked_range) {
    status = kFinishComposition;
    cx.notify();
    return false;
  }
  if (editing_unavailable) {
    status = kLabelEditingUnavailable;
    cx.notify();
    return false;
  }
  if (label_edit->source != source) {
    status = kDiagramChangedWhileTyping;
    cx.notify();
    return false;
  }
  std::string text = field.text();
  // Unchanged text closes the field without a commit, so it creates no undo step.
  if (text == label_edit->initial_label) {
    label_edit.reset();
    status.clear();
    cx.notify();
    return true;
  }
  if (!model) {
    status = model.error();
    cx.notify();
    return false;
  }
  auto next = label_operation(label_edit->target, text);
  if (!next) {
    status = std::move(next.error());
    cx.notify();
    return false;
  }
  const CanvasItem target = label_edit->target.item();
  const bool new_step = label_edit->new_step;
  // Kept until finish_pending_label learns whether the host accepted the text. A moved-from
  // optional still holds a value, so label_edit needs the reset to count as closed.
  retained_label = std::move(label_edit);
  label_edit.reset();
  commit_source(std::move(*next), new_step, cx);
  // Set after the commit, so the edited item ends up selected whatever the commit did to the
  // selection.
  selection = target;
  cx.notify();
  return true;
}

std::expected<std::string, std::string> FlowchartEditor::label_operation(const LabelTarget& target,
                                                                         std::string_view text) const {
  if (!model) return std::unexpected(model.error());
  if (target.kind == LabelTarget::Kind::Node) {
    // SetNode carries the shape as well as the label, so the node's present shape is passed along
    // to keep it.
    const flowchart::FlowchartNode* node = model->find_node(target.node);
    if (!node) return std::unexpected(std::string(flowchart::kNodeGone));
    return flowchart::apply_flowchart_operation(*model, flowchart::SetNode{node->id, node->shape, std::string(text)});
  }
  return flowchart::apply_flowchart_operation(
      *model, flowchart::SetEdgeLabel{static_cast<std::size_t>(target.connection), std::string(text)});
}

// Returns true only when an open label could not be applied; the focus then goes back to the field
// so that the text can be corrected.
bool FlowchartEditor::press_outside_label(ui::Context<FlowchartEditor>& cx) {
  if (!label_edit) return false;
  if (apply_label_edit(cx)) {
    request_focus(focus_handle, cx);
    return false;
  }
  request_focus(label_input.read(cx.app()).focus, cx);
  return true;
}

void FlowchartEditor::on_label_input_event(const source_editor::MarkupEditorEvent& event,
                                           ui::Context<FlowchartEditor>& cx) {
  // The dialogs share this field, so its changes ask for a repaint here only while a label is
  // open.
  if (label_edit && std::holds_alternative<source_editor::MarkupEditorEvent::Changed>(event.value)) cx.notify();
}

// Takes the host's answer to a commit. A structured editor gets the answer itself, and its source
// is copied back so that both hold the same text. Otherwise acceptance forgets the retained label
// and refusal opens it again.
void FlowchartEditor::finish_pending_label(std::string_view after, bool accepted, ui::Context<FlowchartEditor>& cx) {
  if (structured_editor) {
    structured_editor->finish_pending_label(cx.app(), after, accepted);
    source = structured_editor->source(cx.app());
    cx.notify();
    return;
  }
  if (accepted) {
    retained_label.reset();
    return;
  }
  // The refused operation may have asked for a label to open; that request falls with it.
  label_reopen.reset();
  if (retained_label) {
    label_edit = std::move(retained_label);
    retained_label.reset();
    status = kLabelRefused;
    request_focus(label_input.read(cx.app()).focus, cx);
  }
  cx.notify();
}

}  // namespace flowchart_editor
