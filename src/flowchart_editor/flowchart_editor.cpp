/*
 * Holds the editor's state and keeps its forms of one diagram in step: the source text, the model
 * parsed from it, the text surface and the rendered picture. Changes come in through load_source,
 * commit_source, typing in the surface or events of an embedded structured editor. On the editor's
 * own paths, source is replaced first, the model is reparsed, the selection is carried over and a
 * render is requested; commits and typing also emit SourceChanged to the host. While
 * structured_editor is set it owns the editing, and this class passes calls on and mirrors its
 * text and mode. Focus changes are queued until a window is at hand.
 */
#include "flowchart_editor/flowchart_editor.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "diagram_model/parse.h"
#include "flowchart_editor/canvas.h"
#include "flowchart_editor/controls.h"
#include "plovex_diagrams/engine.h"

namespace flowchart_editor {

namespace {

using plovex_diagrams::DiagramKind;

using controls::new_text_field;

}  // namespace

// The model is parsed from the source member because the text argument has already been moved
// from. This relies on source being declared before model, since members are initialised in
// declaration order.
FlowchartEditor::FlowchartEditor(ui::Context<FlowchartEditor>& cx, std::string text, bool dark_flag,
                                 bool unavailable)
    : source(std::move(text)), model(flowchart::parse_visual_flowchart(source)),
      editing_unavailable(unavailable), dark(dark_flag) {
  ui::App& app = cx.app();
  // 1-2. The source surface and its change events.
  source_surface = new_text_field(app, dark, "Monospace");
  source_surface.update(app, [&](MarkupEditor& m, ui::Context<MarkupEditor>& c) {
    m.set_text(source, c);
    m.set_scroll_handle(source_scroll);
    m.set_read_only(editing_unavailable, c);
  });
  source_subscription = cx.template subscribe<source_editor::MarkupEditorEvent>(
      source_surface, [](FlowchartEditor& e, const ui::Entity<MarkupEditor>&,
                         const source_editor::MarkupEditorEvent& ev,
                         ui::Context<FlowchartEditor>& c) { e.on_source_surface_event(ev, c); });
  // 3. The label and condition fields.
  label_input = new_text_field(app, dark, "System");
  condition_input = new_text_field(app, dark, "System");
  // Both fields get the same setup. Each is tied to its own scroll handle, the one text_field_box
  // later tracks.
  for (auto [field, scroll] : {std::pair{&label_input, &label_scroll}, std::pair{&condition_input, &condition_scroll}})
    field->update(app, [&](MarkupEditor& m, ui::Context<MarkupEditor>& c) {
      m.set_scroll_handle(*scroll);
      m.set_line_numbers(false);
      m.set_read_only(editing_unavailable, c);
    });
  label_subscription = cx.template subscribe<source_editor::MarkupEditorEvent>(
      label_input, [](FlowchartEditor& e, const ui::Entity<MarkupEditor>&, const source_editor::MarkupEditorEvent& ev,
                      ui::Context<FlowchartEditor>& c) { e.on_label_input_event(ev, c); });
  // 4-5. The model (parsed above) and Source mode.
  const DiagramKind kind = plovex_diagrams::detect_kind(source);
  // Opens in Source when a flowchart could not be parsed or the kind is unknown. For other kinds
  // the flag stays false, which ensure_structured_editor needs, as it does nothing in Source mode.
  source_mode = (!model && kind == DiagramKind::Flowchart) || kind == DiagramKind::Unknown;
  // 6. Focus handles; every other field keeps its initial value.
  focus_handle = cx.focus_handle();
  // The two buttons of the delete confirmation get their handles here, not while drawing, so that
  // the focus survives the rebuilding of the dialog.
  dialog_cancel_focus = cx.focus_handle().tab_index(0).tab_stop(true);
  dialog_confirm_focus = cx.focus_handle().tab_index(0).tab_stop(true);
  // 7-8. The structured editor when the text calls for one, else the first render.
  ensure_structured_editor(cx);
  // With an embedded editor in place the picture comes from there, so no render is requested.
  if (!structured_editor) request_render(cx);
}

ui::Entity<FlowchartEditor> FlowchartEditor::create(ui::App& app, std::string text, bool dark_flag, bool unavailable) {
  // The constructor needs the entity's own context for its subscriptions and handles, so it runs
  // inside new_entity.
  return app.new_entity<FlowchartEditor>([&](ui::Context<FlowchartEditor>& cx) {
    return FlowchartEditor(cx, std::move(text), dark_flag, unavailable);
  });
}

// ---- Host interface -------------------------------------------------------------

namespace {

// Kinds that neither the visual nor a structured editor takes: edited in Source.
bool kind_without_editor(DiagramKind kind) {
  // Flowchart is listed because the caller asks only after the visual parse has failed. The last
  // test goes by enumerator order: every kind declared after Mindmap counts as having no editor,
  // so reordering the enumeration changes the answer.
  return kind == DiagramKind::Flowchart || kind == DiagramKind::Requirement || kind == DiagramKind::GitGraph ||
         kind == DiagramKind::XyChart || static_cast<std::uint8_t>(kind) > static_cast<std::uint8_t>(DiagramKind::Mindmap);
}

using EdgeTriple = std::tuple<std::string_view, std::string_view, std::string_view>;

// The triple holds views into the edge's strings and is valid only as long as the model that owns
// the edge is alive and unchanged.
EdgeTriple triple_of(const flowchart::FlowchartEdge& edge) { return {edge.source, edge.target, edge.label}; }

}  // namespace

void FlowchartEditor::load_source(std::string text, bool unavailable, bool dark_flag, ui::Context<FlowchartEditor>& cx) {
  editing_unavailable = unavailable;
  const bool changed = text != source;
  // A drag in progress refers to items of the current model, so it is dropped when that model is
  // about to change or editing is no longer possible.
  if (editing_unavailable || changed) {
    connection_drag.reset();
    drop_target = CanvasItem::nothing();
  }
  // The embedded editor takes over the whole reload. Only source and dark are kept up to date
  // here; the model and the text surface stay behind until the editor is released.
  if (structured_editor) {
    dark = dark_flag;
    source = text;
    structured_editor->reload(cx.app(), std::move(text), editing_unavailable, dark);
    cx.notify();
    return;
  }
  // Compared before dark is overwritten further down, as the render request depends on the
  // difference.
  const bool dark_changed = dark_flag != dark;
  if (changed) {
    label_reopen.reset();
    source = std::move(text);
    // The old model is kept just long enough for remap_selection to translate the selection from
    // it. After a refusal there is nothing to translate, so selection and hover are cleared.
    VisualModel previous = std::exchange(model, flowchart::parse_visual_flowchart(source));
    if (!previous) {
      selection = CanvasItem::nothing();
      hover = CanvasItem::nothing();
    } else {
      remap_selection(previous);
    }
    // A new diagram that is still blank leaves Source mode so that shows_gallery can hold; text
    // that no editor here can take is forced into it.
    if (is_new_diagram && !controls::has_visible_text(source))
      source_mode = false;
    else if (!model && kind_without_editor(plovex_diagrams::detect_kind(source)))
      source_mode = true;
    pending_operation.reset();
    // Ends the run of typing, so the first keystroke after a load is reported as a new step.
    source_edit_burst = false;
    // By now source already holds the new text, so a change event from this call finds both texts
    // equal and on_source_surface_event ignores it.
    source_surface.update(cx.app(), [&](MarkupEditor& m, ui::Context<MarkupEditor>& c) { m.set_text(source, c); });
  }
  dark = dark_flag;
  for (const ui::Entity<MarkupEditor>* field : {&source_surface, &label_input, &condition_input})
    field->update(cx.app(), [&](MarkupEditor& m, ui::Context<MarkupEditor>& c) {
      m.set_read_only(editing_unavailable, c);
      m.set_dark(dark);
      c.notify();
    });
  if (changed || dark_changed) request_render(cx);
  cx.notify();
}

void FlowchartEditor::show_message(std::string text, ui::Context<FlowchartEditor>& cx) {
  status = std::move(text);
  if (structured_editor) structured_editor->show_message(cx.app(), status);
  cx.notify();
}

bool FlowchartEditor::has_pending_work() const {
  if (label_edit) return true;
  return structured_editor && structured_editor->has_pending_work();
}

void FlowchartEditor::set_toolbar_display_mode(std::uint8_t mode, ui::Context<FlowchartEditor>& cx) {
  if (mode == toolbar_display_mode) return;
  toolbar_display_mode = mode;
  if (structured_editor) structured_editor->set_toolbar_display_mode(cx.app(), mode);
  cx.notify();
}

// ---- The embedded structured editor -----------------------------------------------

void FlowchartEditor::ensure_structured_editor(ui::Context<FlowchartEditor>& cx) {
  // The embedded editor is created at most once, and not while Source is shown or a label is being
  // edited in place.
  if (source_mode || label_edit || structured_editor) return;
  if (!diagram_editing::is_item_model_kind(plovex_diagrams::detect_kind(source))) return;
  // The factory is an optional global; where none is registered, this editor simply carries on by
  // itself.
  const auto* factory = cx.app().try_global<StructuredEditorFactory>();
  if (!factory || !factory->create) return;
  std::shared_ptr<EmbeddedEditor> editor =
      factory->create(cx.app(), source, dark, editing_unavailable, is_new_diagram, toolbar_display_mode);
  if (!editor) return;
  source_mode = editor->source_mode(cx.app());
  // Subscribed while the local pointer still owns the editor; after the move below it would be
  // null.
  structured_subscription = editor->subscribe(cx);
  structured_editor = std::move(editor);
}

void FlowchartEditor::on_structured_editor_event(ui::EntityId emitter, const DiagramEditorEvent& event,
                                                 ui::Context<FlowchartEditor>& cx) {
  // Events are accepted only from the editor currently held, so a late one from an editor already
  // released changes nothing.
  if (!structured_editor || structured_editor->entity_id() != emitter) return;
  if (const auto* changed = std::get_if<DiagramEditorEvent::SourceChanged>(&event.value)) {
    source = changed->after;
    cx.emit(event);
  } else if (std::holds_alternative<DiagramEditorEvent::ModeChanged>(event.value)) {
    // The text is no longer of the structured kinds: take it back.
    std::shared_ptr<EmbeddedEditor> released = std::move(structured_editor);
    structured_editor.reset();
    structured_subscription = ui::Subscription();
    // That picture is shown in the meantime, so the canvas is not left without one until the
    // render requested below arrives.
    if (auto picture = released->picture(cx.app())) {
      FlowchartRender shown;
      shown.image = std::move(picture->first);
      shown.size = picture->second;
      render = std::move(shown);
    }
    source_mode = false;
    // Model and surface were not followed while the embedded editor was in charge, so both are
    // rebuilt from the mirrored source.
    model = flowchart::parse_visual_flowchart(source);
    source_surface.update(cx.app(), [&](MarkupEditor& m, ui::Context<MarkupEditor>& c) { m.set_text(source, c); });
    source_edit_burst = false;
    request_render(cx);
  } else {
    cx.emit(event);
  }
  cx.notify();
}

// ---- Modes and commits ------------------------------------------------------------

void FlowchartEditor::set_source_mode(bool on, ui::Context<FlowchartEditor>& cx) {
  const bool was_source = source_mode;
  source_mode = on;
  // The flag has to be set before this call, which returns at once while source_mode is true.
  if (!on) ensure_structured_editor(cx);
  if (structured_editor) {
    if (auto focus = structured_editor->set_source_mode(cx.app(), on)) request_focus(*focus, cx);
    // The embedded editor has the last word on the mode: its answer is read back, whatever was
    // asked for.
    source_mode = structured_editor->source_mode(cx.app());
    cx.notify();
    return;
  }
  pending_operation.reset();
  palette_drag = kNoPaletteDrag;
  source_edit_burst = false;
  status.clear();
  // The Source half takes (or gives back) half of the diagram's width: the
  // diagram is fitted to the new canvas once its size is known, instead of
  // keeping an offset meant for the other width (which left it off to the
  // right).
  if (on != was_source) auto_fit = true;
  request_focus(on ? source_surface.read(cx.app()).focus : focus_handle, cx);
  cx.notify();
}

// The way an edit made outside the text surface becomes the new source. Text equal to the current
// source is dropped without an event, so it adds no undo step; new_step is passed to the host
// unchanged.
void FlowchartEditor::commit_source(std::string text, bool new_step, ui::Context<FlowchartEditor>& cx) {
  if (text == source) return;
  std::string before = std::exchange(source, std::move(text));
  VisualModel previous = std::exchange(model, flowchart::parse_visual_flowchart(source));
  if (previous) remap_selection(previous);
  // Must come after source is replaced, or the surface's own change event would look like typing
  // and be reported a second time.
  source_surface.update(cx.app(), [&](MarkupEditor& m, ui::Context<MarkupEditor>& c) { m.set_text(source, c); });
  // Keeps the present zoom and pan, so the view does not jump to a new fit after each edit.
  auto_fit = false;
  status = kLayoutAutomatic;
  request_render(cx);
  // The old text is moved into the event, as it is not needed again, while source is copied
  // because it remains the current text.
  cx.emit(DiagramEditorEvent{DiagramEditorEvent::SourceChanged{std::move(before), source, new_step}});
  cx.notify();
}

void FlowchartEditor::on_source_surface_event(const source_editor::MarkupEditorEvent& event,
                                              ui::Context<FlowchartEditor>& cx) {
  if (!std::holds_alternative<source_editor::MarkupEditorEvent::Changed>(event.value)) return;
  const std::string& shown = source_surface.read(cx.app()).text();
  // Only real typing gets past this line: text set by the program equals source already, and
  // outside Source mode the surface merely follows.
  if (editing_unavailable || !source_mode || shown == source) return;
  std::string before = std::exchange(source, shown);
  // The first change of a run finds false and is emitted as a new step; later ones find true and
  // continue it. Typing three letters gives new_step true, false, false until a load or a mode
  // switch resets the flag.
  const bool burst = std::exchange(source_edit_burst, true);
  VisualModel previous = std::exchange(model, flowchart::parse_visual_flowchart(source));
  if (!previous)
    selection = CanvasItem::nothing();
  else
    remap_selection(previous);
  request_render(cx);
  cx.emit(DiagramEditorEvent{DiagramEditorEvent::SourceChanged{std::move(before), source, !burst}});
  cx.notify();
}

// ---- Selection ------------------------------------------------------------------------

void FlowchartEditor::select_item(CanvasItem item, ui::Context<FlowchartEditor>& cx) {
  selection = std::move(item);
  // Changing the selection also closes an open dialog, since its operation is dropped.
  pending_operation.reset();
  cx.notify();
}

// Call after model has been replaced, passing the model it replaced. Nodes are found again by
// identifier. A connection is known only by its index, which an edit may shift, so it is found by
// source, target and label, and by its rank among identical edges.
void FlowchartEditor::remap_selection(const VisualModel& previous) {
  hover = CanvasItem::nothing();
  if (selection.is_nothing()) return;
  if (!model) {
    selection = CanvasItem::nothing();
    return;
  }
  if (selection.is_node()) {
    if (!model->find_node(selection.node)) selection = CanvasItem::nothing();
    return;
  }
  const std::uint64_t index = selection.connection;
  // Cleared in advance, so each early return below, and a search that finds no match, leaves
  // nothing selected.
  selection = CanvasItem::nothing();
  if (!previous || index >= previous->edges.size()) return;
  const EdgeTriple wanted = triple_of(previous->edges[index]);
  const auto same = [&](const flowchart::FlowchartEdge& e) { return triple_of(e) == wanted; };
  // k is the number of identical edges before the selected one. With old edges A to B, A to C and
  // A to B, all with equal labels, and index 2 selected, k is 1 and n_old is 2; if the new model
  // also has two of them, the second is selected, and if it has three, the selection is dropped.
  const auto k = std::count_if(previous->edges.begin(), previous->edges.begin() + static_cast<std::ptrdiff_t>(index), same);
  const auto n_old = std::count_if(previous->edges.begin(), previous->edges.end(), same);
  const auto n_new = std::count_if(model->edges.begin(), model->edges.end(), same);
  if (n_old > 1 && n_old != n_new) return;  // the parallel edges cannot be told apart
  std::ptrdiff_t seen = 0;
  for (std::size_t i = 0; i < model->edges.size(); ++i) {
    if (!same(model->edges[i])) continue;
    // The rank is compared before it is incremented, so k = 0 picks the first match.
    if (seen++ == k) {
      selection = CanvasItem::make_connection(i);
      return;
    }
  }
}

// ---- Escape ---------------------------------------------------------------------------

bool FlowchartEditor::fields_composing(const ui::App& app) const {
  // A marked range means an input method is still composing text in that field.
  for (const ui::Entity<MarkupEditor>* field : {&label_input, &condition_input, &source_surface})
    if (field->read(app).marked_range) return true;
  return false;
}

// Each call undoes just the innermost thing in progress, in this order: connection drag, text
// composition, label edit, palette drag, pending operation, selection. Only when none of them is
// left does it ask the host to close the editor, so the order of the tests is what the user
// experiences as stepping outwards.
void FlowchartEditor::cancel(ui::Context<FlowchartEditor>& cx) {
  if (connection_drag) {
    connection_drag.reset();
    drop_target = CanvasItem::nothing();
    status.clear();
    cx.notify();
    return;
  }
  if (fields_composing(cx.app())) return;  // the key belongs to the composition
  if (label_edit) {
    label_edit.reset();
    status.clear();
    request_focus(focus_handle, cx);
    cx.notify();
    return;
  }
  // Ends the palette drag and notes whether there was one; if so, pending operation and selection
  // are left alone this time.
  const bool palette_was_dragging = std::exchange(palette_drag, kNoPaletteDrag) != kNoPaletteDrag;
  if (!palette_was_dragging) {
    if (pending_operation && std::holds_alternative<pending::AddStep>(*pending_operation) && !editing_unavailable) {
      // Escape in an add-step dialog adds the step with the default label.
      label_input.update(cx.app(), [](MarkupEditor& m, ui::Context<MarkupEditor>& c) {
        // Both fields are overwritten before the operation runs, so anything typed so far is
        // discarded. When editing is unavailable, the next branch just drops the operation.
        m.set_text(std::string(kNewNodeLabel), c);
      });
      condition_input.update(cx.app(), [](MarkupEditor& m, ui::Context<MarkupEditor>& c) { m.set_text({}, c); });
      run_pending_operation(cx);
    } else if (pending_operation) {
      pending_operation.reset();
    } else if (selection.is_nothing()) {
      // Leaving a new diagram is reported as Cancel, leaving an existing one as Done.
      if (is_new_diagram)
        cx.emit(DiagramEditorEvent{DiagramEditorEvent::Cancel{}});
      else
        cx.emit(DiagramEditorEvent{DiagramEditorEvent::Done{}});
    } else {
      selection = CanvasItem::nothing();
    }
  }
  drop_target = CanvasItem::nothing();
  hover = CanvasItem::nothing();
  request_focus(focus_handle, cx);
  cx.notify();
}

// ---- View state ---------------------------------------------------------------------

void FlowchartEditor::fit_render() {
  if (!render) return;
  // Sizes are raised to at least 1 so that a canvas not yet laid out, or an empty picture, cannot
  // cause a division by zero or a negative zoom.
  const float canvas_w = std::max(canvas_bounds.size.width, 1.0f);
  const float canvas_h = std::max(canvas_bounds.size.height, 1.0f);
  const float w = std::max(render->size.first, 1.0f);
  const float h = std::max(render->size.second, 1.0f);
  // Leaves 16 px free on each side, takes the tighter axis and never enlarges more than eightfold.
  // A 400 by 300 picture on an 832 by 632 canvas gives 800 / 400 = 2 and 600 / 300 = 2, so zoom is
  // 2 and pan is 16, 16.
  zoom = std::min({std::max(canvas_w - 32.0f, 1.0f) / w, std::max(canvas_h - 32.0f, 1.0f) / h, 8.0f});
  pan = {(canvas_w - zoom * w) / 2, (canvas_h - zoom * h) / 2};
}

void FlowchartEditor::fit_to_view(ui::Context<FlowchartEditor>& cx) {
  // Set even when there is no picture yet and fit_render does nothing, so the wish to fit is
  // remembered.
  auto_fit = true;
  fit_render();
  cx.notify();
}

void FlowchartEditor::zoom_by(float factor, ui::Context<FlowchartEditor>& cx) {
  const canvas::ZoomPan next =
      canvas::zoom_about(zoom, pan, {canvas_bounds.size.width / 2, canvas_bounds.size.height / 2}, factor);
  zoom = next.zoom;
  pan = next.pan;
  // A zoom chosen by hand ends automatic fitting, which would otherwise replace it.
  auto_fit = false;
  cx.notify();
}

// Moves pan by the least amount that brings the selected item into view and leaves zoom alone. It
// requests no redraw itself.
void FlowchartEditor::reveal_selection() {
  if (selection.is_nothing()) return;
  const std::optional<DiagramBox> box = selected_item_bounds(selection);
  if (!box) return;
  const auto shift_for = [this](float extent, float pan_axis, double centre, double size) -> float {
    // An axis this short has no room between the two 24 px margins, so it is left as it is.
    if (extent <= 48) return 0;
    // a and b are the item's edges on the canvas; the box gives its centre, hence the half size
    // taken off, and the picture's padding is added before scaling.
    const float a = pan_axis + zoom * static_cast<float>(centre - size / 2 + kRenderPadding);
    const float b = a + zoom * static_cast<float>(size);
    // An item too large for the margins is centred. Otherwise the nearer margin decides: on a 400
    // px axis, an item from -10 to 90 moves by 34, and one from 290 to 390 by -14.
    if (b - a > extent - 48) return extent / 2 - (a + b) / 2;
    if (a < 24) return 24 - a;
    if (b > extent - 24) return (extent - 24) - b;
    return 0;
  };
  const float dx = shift_for(canvas_bounds.size.width, pan.first, box->x, box->width);
  const float dy = shift_for(canvas_bounds.size.height, pan.second, box->y, box->height);
  // Shifts below a hundredth of a pixel are rounding noise and are skipped, so repeated calls do
  // not make the view creep.
  if (std::abs(dx) >= 0.01f) pan.first += dx;
  if (std::abs(dy) >= 0.01f) pan.second += dy;
}

bool FlowchartEditor::shows_gallery() const { return is_new_diagram && !controls::has_visible_text(source) && !source_mode; }

// ---- Focus --------------------------------------------------------------------------

void FlowchartEditor::request_focus(ui::FocusHandle handle, ui::Context<FlowchartEditor>& cx) {
  // Focusing needs a window, which most callers lack, so the handle waits here for
  // apply_focus_request. There is one slot: a later request replaces an earlier one.
  focus_request = std::move(handle);
  cx.notify();
}

void FlowchartEditor::apply_focus_request(ui::Window& window) {
  if (!focus_request) return;
  const ui::FocusHandle handle = std::move(*focus_request);
  // Cleared before focusing, so each request is applied once and one made while the focus changes
  // is not wiped out.
  focus_request.reset();
  handle.focus(window);
}

}  // namespace flowchart_editor
