#include "structured_diagram_editor/structured_editor.h"

#include <utility>

#include "diagram_model/parse.h"

namespace structured_diagram_editor {

StructuredDiagramEditor::StructuredDiagramEditor(ui::Context<StructuredDiagramEditor>& cx, std::string source,
                                                 bool dark_flag, bool read_only_flag)
    : source_text(std::move(source)), diagram(diagram_editing::parse_editable_diagram(source_text)),
      read_only(read_only_flag), dark(dark_flag) {
  ui::App& app = cx.app();
  source_surface = app.new_entity<MarkupEditor>(
      [&](ui::Context<MarkupEditor>& c) { return MarkupEditor(c, dark, "Monospace"); });
  source_surface.update(app, [&](MarkupEditor& m, ui::Context<MarkupEditor>& c) {
    m.set_text(source_text, c);
    m.set_scroll_handle(source_scroll);
    m.set_read_only(read_only, c);
  });
  source_subscription = cx.template subscribe<source_editor::MarkupEditorEvent>(
      source_surface, [](StructuredDiagramEditor& e, const ui::Entity<MarkupEditor>&,
                         const source_editor::MarkupEditorEvent& ev,
                         ui::Context<StructuredDiagramEditor>& c) { e.on_source_surface_change(ev, c); });
  focus_handle = cx.focus_handle();
  sender_focus = cx.focus_handle().tab_index(0).tab_stop(true);
  recipient_focus = cx.focus_handle().tab_index(0).tab_stop(true);
  if (diagram) {
    for (std::size_t i = 0; i < diagram->items.size(); ++i) item_ids.push_back(i + 1);
    last_item_id = item_ids.size();
  }
  source_mode = !diagram.has_value();
  refresh_preview(cx);
}

ui::Entity<StructuredDiagramEditor> StructuredDiagramEditor::create(ui::App& app, std::string source, bool dark_flag,
                                                                    bool read_only_flag) {
  return app.new_entity<StructuredDiagramEditor>([&](ui::Context<StructuredDiagramEditor>& cx) {
    return StructuredDiagramEditor(cx, std::move(source), dark_flag, read_only_flag);
  });
}

}  // namespace structured_diagram_editor
