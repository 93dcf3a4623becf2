// A window that embeds a structured editor's whole view (its own render) in
// a box that leaves a margin free on the right and at the bottom, so a
// release "outside the editor" has somewhere to land; with a recorder of the
// events the editor emits.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nuv_editor/source_editor.h"
#include "platform/ui/test/test_app.h"
#include "structured_diagram_editor/preview.h"
#include "structured_diagram_editor/render.h"
#include "structured_diagram_editor/structured_editor.h"

namespace structured_diagram_editor::testing {

namespace ui = platform::ui;

struct EditorHost {
  ui::Entity<StructuredDiagramEditor> editor;
  std::vector<DiagramEditorEvent> events;
  ui::Subscription listen;
  float width = 0, height = 0;

  ui::AnyElement render(ui::Window&, ui::Context<EditorHost>&) {
    return ui::AnyElement(ui::div().id("editor-host").size_full().child(
        ui::div().id("editor-box").w(ui::px(width)).h(ui::px(height)).flex().flex_col().child(ui::view(editor))));
  }
};

class EditorViewFixture {
 public:
  // The editor gets `size`; the window is 40 wider and taller.
  explicit EditorViewFixture(std::string text, ui::Size size = {1000, 600}, bool read_only = false) {
    source_editor::register_actions(t.app());
    (void)t.app().bind_keys(source_editor::default_key_bindings());
    win.emplace(t.open_window_with<EditorHost>(
        [&](ui::Window&, ui::App& app) {
          auto editor = StructuredDiagramEditor::create(app, text, false, read_only);
          return app.new_entity<EditorHost>([&](ui::Context<EditorHost>& cx) {
            EditorHost h;
            h.editor = editor;
            h.width = size.width;
            h.height = size.height;
            h.listen = cx.template subscribe<DiagramEditorEvent>(
                editor, [](EditorHost& host, const ui::Entity<StructuredDiagramEditor>&, const DiagramEditorEvent& ev,
                           ui::Context<EditorHost>&) { host.events.push_back(ev); });
            return h;
          });
        },
        {size.width + 40, size.height + 40}));
    settle();
  }

  void settle() {
    t.run_until_parked();
    t.advance_clock(std::chrono::milliseconds(kPreviewDelayMs));
    t.run_until_parked();
  }

  // f(editor, window, cx) as one update of the editor, then a redraw.
  void update(const std::function<void(StructuredDiagramEditor&, ui::Window&, ui::Context<StructuredDiagramEditor>&)>& f) {
    win->update([&](EditorHost& h, ui::Window& w, ui::Context<EditorHost>& hc) {
      h.editor.update(hc.app(), [&](StructuredDiagramEditor& e, ui::Context<StructuredDiagramEditor>& cx) {
        f(e, w, cx);
        cx.notify();
      });
    });
    t.run_until_parked();
  }
  void focus(const ui::FocusHandle& handle) {
    win->update([&](EditorHost&, ui::Window& w, ui::Context<EditorHost>&) { handle.focus(w); });
    t.run_until_parked();
  }
  bool focused(const ui::FocusHandle& handle) { return handle.is_focused(win->window()); }

  ui::Entity<StructuredDiagramEditor> editor() { return win->root(t.app()).editor; }
  const StructuredDiagramEditor& read() { return editor().read(t.app()); }
  const std::vector<DiagramEditorEvent>& events() { return win->root(t.app()).events; }
  template <class E>
  std::size_t count() {
    std::size_t n = 0;
    for (const DiagramEditorEvent& e : events()) n += std::holds_alternative<E>(e.value) ? 1 : 0;
    return n;
  }
  bool shown(std::string_view id) { return win->bounds(id).has_value(); }
  ui::Bounds at(std::string_view id) {
    std::optional<ui::Bounds> b = win->bounds(id);
    if (!b) {
      ADD_FAILURE() << "no element " << id;
      return {};
    }
    return *b;
  }

  ui::test::TestApp t;
  std::optional<ui::test::TestWindow<EditorHost>> win;
};

}  // namespace structured_diagram_editor::testing
