/*
 * Lets the flowchart editor host a structured diagram editor through the EmbeddedEditor interface
 * alone. Installation stores a factory as an app global; the factory creates the editor entity and
 * wraps it in an adapter. Host calls go down through the adapter as reads of the entity or updates
 * on it, and the editor's events come back up through a subscription. The adapter keeps no diagram
 * state, so every answer reflects the entity at the time of the call.
 */
#include "structured_diagram_editor/host.h"

#include <memory>
#include <utility>

#include "flowchart_editor/flowchart_editor.h"
#include "structured_diagram_editor/structured_editor.h"

namespace structured_diagram_editor {

namespace {

using flowchart_editor::FlowchartEditor;

class Embedded final : public flowchart_editor::EmbeddedEditor {
 public:
  Embedded(ui::App& app, ui::Entity<StructuredDiagramEditor> editor) : app_(&app), editor_(std::move(editor)) {}

  ui::EntityId entity_id() const override { return editor_.entity_id(); }
  ui::AnyElement view() const override { return ui::AnyElement(ui::view(editor_)); }
  std::string source(const ui::App& app) const override { return editor_.read(app).source_text; }
  bool source_mode(const ui::App& app) const override { return editor_.read(app).source_mode; }
  bool has_pending_work() const override { return editor_.read(*app_).has_pending_work(); }
  std::optional<std::pair<ui::ImageSource, std::pair<float, float>>> picture(const ui::App& app) const override {
    const StructuredDiagramEditor& e = editor_.read(app);
    // The image and its geometry are separate optionals; with either one unset there is no
    // picture, so a caller never gets an image without its size.
    if (!e.preview_image || !e.preview_geometry) return std::nullopt;
    return std::pair{*e.preview_image, e.preview_geometry->size};
  }
  void reload(ui::App& app, std::string text, bool editing_unavailable, bool dark) override {
    // The lambda captures the parameters by reference and moves from the text, which relies on
    // update running it once, before it returns.
    editor_.update(app, [&](StructuredDiagramEditor& e, ui::Context<StructuredDiagramEditor>& cx) {
      e.reload_source(std::move(text), editing_unavailable, dark, cx);
    });
  }
  void show_message(ui::App& app, std::string text) override {
    editor_.update(app, [&](StructuredDiagramEditor& e, ui::Context<StructuredDiagramEditor>& cx) {
      e.set_status(std::move(text), cx);
    });
  }
  // A refusal takes the same path as an acceptance, with accepted false, so the editor hears of
  // both outcomes.
  void finish_pending_label(ui::App& app, std::string_view after, bool accepted) override {
    editor_.update(app, [&](StructuredDiagramEditor& e, ui::Context<StructuredDiagramEditor>& cx) {
      e.apply_document_answer(after, accepted, cx);
    });
  }
  void set_toolbar_display_mode(ui::App& app, std::uint8_t mode) override {
    editor_.update(app, [&](StructuredDiagramEditor& e, ui::Context<StructuredDiagramEditor>& cx) {
      e.set_toolbar_display_mode(mode, cx);
    });
  }
  std::optional<ui::FocusHandle> set_source_mode(ui::App& app, bool on) override {
    return editor_.update(app, [&](StructuredDiagramEditor& e, ui::Context<StructuredDiagramEditor>& cx) {
      return e.switch_mode(on, cx);
    });
  }
  const ui::Entity<StructuredDiagramEditor>& entity() const { return editor_; }
  ui::Subscription subscribe(ui::Context<FlowchartEditor>& cx) override {
    return cx.template subscribe<DiagramEditorEvent>(
        editor_, [](FlowchartEditor& host, const ui::Entity<StructuredDiagramEditor>& from,
                    const DiagramEditorEvent& event, ui::Context<FlowchartEditor>& c) {
          // The sender's id goes along so that the host can tell which embedded editor raised the
          // event.
          host.on_structured_editor_event(from.entity_id(), event, c);
        });
  }

 private:
  // Not owned, so the app must outlive the adapter. It serves has_pending_work, whose signature
  // supplies no app.
  ui::App* app_;
  ui::Entity<StructuredDiagramEditor> editor_;
};

}  // namespace

// Embedded is local to this file, so the cast has to happen here; any other implementation yields
// nullopt.
std::optional<ui::Entity<StructuredDiagramEditor>> embedded_entity(const flowchart_editor::EmbeddedEditor& embedded) {
  if (const auto* e = dynamic_cast<const Embedded*>(&embedded)) return e->entity();
  return std::nullopt;
}

void install_structured_editor(ui::App& app) {
  flowchart_editor::StructuredEditorFactory factory;
  factory.create = [](ui::App& a, std::string source, bool dark, bool editing_unavailable, bool is_new_diagram,
                      std::uint8_t display_mode) -> std::shared_ptr<flowchart_editor::EmbeddedEditor> {
    // Here dark precedes editing_unavailable, while reload takes them the other way round; both
    // are bool, so a swap would compile silently.
    auto editor = StructuredDiagramEditor::create(a, std::move(source), dark, editing_unavailable);
    editor.update(a, [&](StructuredDiagramEditor& e, ui::Context<StructuredDiagramEditor>& cx) {
      e.is_new_diagram = is_new_diagram;
      // Escape cancels only for a new diagram: is_new_diagram false leaves both flags false.
      e.cancel_on_escape = is_new_diagram;
      e.set_toolbar_display_mode(display_mode, cx);
    });
    return std::make_shared<Embedded>(a, std::move(editor));
  };
  app.set_global(std::move(factory));
}

}  // namespace structured_diagram_editor
