// A window that shows a structured editor's preview pane inside a root that
// carries the editor's focus handle, with a recorder of the events the
// editor emits. Geometry can be replaced by a known one, so overlays are
// placed at predictable spots.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/test/test_app.h"
#include "structured_diagram_editor/preview.h"
#include "structured_diagram_editor/preview_pane.h"
#include "structured_diagram_editor/structured_editor.h"
#include "theme/palette.h"

namespace structured_diagram_editor::testing {

namespace ui = platform::ui;
using Editor = StructuredDiagramEditor;
using Cx = ui::Context<StructuredDiagramEditor>;

struct PaneHost {
  ui::Entity<Editor> editor;
  std::vector<DiagramEditorEvent> events;
  ui::Subscription watch, listen;

  ui::AnyElement render(ui::Window& window, ui::Context<PaneHost>& cx) {
    return editor.update(cx.app(), [&](Editor& e, Cx& ec) {
      return ui::AnyElement(ui::div()
                                .id("pane-host")
                                .track_focus(e.focus_handle)
                                .size_full()
                                .flex()
                                .flex_col()
                                .child(preview_pane::render_preview_pane(e, theme::palette_for(e.dark), window, ec)));
    });
  }
};

class PaneFixture {
 public:
  explicit PaneFixture(std::string text, bool read_only = false, ui::Size size = {800, 600}) {
    win.emplace(t.open_window_with<PaneHost>(
        [&](ui::Window&, ui::App& app) {
          auto editor = Editor::create(app, text, false, read_only);
          return app.new_entity<PaneHost>([&](ui::Context<PaneHost>& cx) {
            PaneHost h;
            h.editor = editor;
            h.watch = cx.observe(editor, [](PaneHost&, const ui::Entity<Editor>&, ui::Context<PaneHost>& c) {
              c.notify();
            });
            h.listen = cx.template subscribe<DiagramEditorEvent>(
                editor, [](PaneHost& host, const ui::Entity<Editor>&, const DiagramEditorEvent& ev,
                           ui::Context<PaneHost>&) { host.events.push_back(ev); });
            return h;
          });
        },
        size));
    settle();
  }

  // Lets the debounce pass, the background build land and the pane report its bounds.
  void settle() {
    t.run_until_parked();
    t.advance_clock(std::chrono::milliseconds(kPreviewDelayMs));
    t.run_until_parked();
  }

  template <class F>
  decltype(auto) update(F&& f) {
    auto r = editor().update(t.app(), [&](Editor& e, Cx& cx) {
      cx.notify();
      return f(e, cx);
    });
    t.run_until_parked();
    return r;
  }
  void update_void(const std::function<void(Editor&, Cx&)>& f) {
    editor().update(t.app(), [&](Editor& e, Cx& cx) {
      f(e, cx);
      cx.notify();
    });
    t.run_until_parked();
  }

  ui::Entity<Editor> editor() { return win->root(t.app()).editor; }
  const Editor& read() { return editor().read(t.app()); }
  const std::vector<DiagramEditorEvent>& events() { return win->root(t.app()).events; }
  bool shown(std::string_view id) { return win->bounds(id).has_value(); }
  ui::Bounds at(std::string_view id) {
    std::optional<ui::Bounds> b = win->bounds(id);
    if (!b) {
      ADD_FAILURE() << "no element " << id;
      return {};
    }
    return *b;
  }
  // The window point of a preview point.
  ui::Point window_point(float x, float y) {
    const Editor& e = read();
    return {e.canvas_bounds.left() + e.pan.first + e.zoom * x, e.canvas_bounds.top() + e.pan.second + e.zoom * y};
  }
  // Installs a known, current preview at zoom 1 and no pan (the image stays as built).
  void set_geometry(StructuredPreview preview) {
    update_void([&](Editor& e, Cx&) {
      e.preview_geometry = std::move(preview);
      e.preview_stale = false;
      e.preview_error.reset();
      e.fit_to_view = false;
      e.zoom = 1.0f;
      e.pan = {0, 0};
    });
  }

  ui::test::TestApp t;
  std::optional<ui::test::TestWindow<PaneHost>> win;
};

}  // namespace structured_diagram_editor::testing
