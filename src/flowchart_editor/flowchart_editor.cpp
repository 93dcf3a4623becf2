#include "flowchart_editor/flowchart_editor.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "plovex_diagrams/engine.h"

namespace flowchart_editor {

namespace {

using plovex_diagrams::DiagramKind;

ui::Entity<MarkupEditor> new_field(ui::App& app, bool dark, const char* family) {
  return app.new_entity<MarkupEditor>([&](ui::Context<MarkupEditor>& c) { return MarkupEditor(c, dark, family); });
}

}  // namespace

FlowchartEditor::FlowchartEditor(ui::Context<FlowchartEditor>& cx, std::string text, bool dark_flag,
                                 bool unavailable)
    : source(std::move(text)), model(flowchart::parse_visual_flowchart(source)),
      editing_unavailable(unavailable), dark(dark_flag) {
  ui::App& app = cx.app();
  // 1-2. The source surface and its change events.
  source_surface = new_field(app, dark, "Monospace");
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
  label_input = new_field(app, dark, "System");
  condition_input = new_field(app, dark, "System");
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
  source_mode = (!model && kind == DiagramKind::Flowchart) || kind == DiagramKind::Unknown;
  // 6. Focus handles; every other field keeps its initial value.
  focus_handle = cx.focus_handle();
  dialog_cancel_focus = cx.focus_handle().tab_index(0).tab_stop(true);
  dialog_confirm_focus = cx.focus_handle().tab_index(0).tab_stop(true);
  // 8. The first render.
  request_render(cx);
}

ui::Entity<FlowchartEditor> FlowchartEditor::create(ui::App& app, std::string text, bool dark_flag, bool unavailable) {
  return app.new_entity<FlowchartEditor>([&](ui::Context<FlowchartEditor>& cx) {
    return FlowchartEditor(cx, std::move(text), dark_flag, unavailable);
  });
}

}  // namespace flowchart_editor
