// A headless structured editor inside a window, with a recorder of the
// events it emits and a count of its redraws.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/test/test_app.h"
#include "structured_diagram_editor/preview.h"
#include "structured_diagram_editor/structured_editor.h"

namespace structured_diagram_editor::testing {

namespace ui = platform::ui;
using Editor = StructuredDiagramEditor;
using Cx = ui::Context<StructuredDiagramEditor>;

struct Host {
  ui::Entity<Editor> editor;
  std::vector<DiagramEditorEvent> events;
  std::size_t redraws = 0;
  // Both subscriptions are stored in the host, so they live as long as the window's root that
  // their callbacks write to.
  ui::Subscription events_subscription;
  ui::Subscription redraw_subscription;

  // Draws an empty box and never the editor, so no layout pass here gives the editor its canvas
  // size; the Fixture constructor sets that by hand.
  ui::AnyElement render(ui::Window&, ui::Context<Host>&) { return ui::AnyElement(ui::div().size_full()); }
};

// Keeps emission order and skips every other kind of event; the result is a copy, so events
// recorded later don't show up in it.
inline std::vector<DiagramEditorEvent::SourceChanged> changes(const std::vector<DiagramEditorEvent>& events) {
  std::vector<DiagramEditorEvent::SourceChanged> out;
  for (const auto& e : events)
    if (const auto* c = std::get_if<DiagramEditorEvent::SourceChanged>(&e.value)) out.push_back(*c);
  return out;
}

class Fixture {
 public:
  // f(Editor&, Window&, Cx&) inside an update of the editor; its result.
  template <class F>
  decltype(auto) update(F&& f) {
    // The outer update supplies the Window that f needs, since the inner one passes only the
    // editor and its context.
    return *win->update([&](Host& h, ui::Window& w, ui::Context<Host>& hc) {
      return h.editor.update(hc.app(), [&](Editor& e, Cx& cx) { return f(e, w, cx); });
    });
  }

  explicit Fixture(std::string text, bool read_only = false) {
    win.emplace(t.open_window_with<Host>([&](ui::Window&, ui::App& app) {
      // The editor has to exist before the host, which subscribes to it while being built.
      auto editor = Editor::create(app, text, false, read_only);
      return app.new_entity<Host>([&](ui::Context<Host>& cx) {
        Host h;
        h.editor = editor;
        h.events_subscription = cx.template subscribe<DiagramEditorEvent>(
            editor, [](Host& host, const ui::Entity<Editor>&, const DiagramEditorEvent& ev, ui::Context<Host>&) {
              host.events.push_back(ev);
            });
        h.redraw_subscription = cx.observe(editor, [](Host& host, const ui::Entity<Editor>&, ui::Context<Host>&) {
          ++host.redraws;
        });
        return h;
      });
    }));
    update([](Editor& e, ui::Window&, Cx&) { e.canvas_bounds = {{0, 0}, {800, 600}}; });
    // Events and redraws caused by this first pass stay recorded, as the fixture never resets
    // them; take a baseline after construction when counting.
    settle();
  }

  // Lets the debounce pass and the background build land.
  void settle() {
    // Work already queued runs first so that it can start its timer; only then does moving the
    // clock by the full delay expire it, and the last run carries out what the timer released.
    t.run_until_parked();
    t.advance_clock(std::chrono::milliseconds(kPreviewDelayMs));
    t.run_until_parked();
  }

  const Editor& read() { return win->root().editor.read(t.app()); }
  // Refers to the live list, which grows as the editor emits; copy it or note its size to compare
  // before and after.
  const std::vector<DiagramEditorEvent>& events() { return win->root().events; }
  std::size_t redraws() { return win->root().redraws; }
  std::string input_text(const ui::Entity<MarkupEditor>& input) { return input.read(t.app()).text(); }
  void set_input(const ui::Entity<MarkupEditor>& input, std::string text) {
    input.update(t.app(), [&](MarkupEditor& m, ui::Context<MarkupEditor>& c) { m.set_text(std::move(text), c); });
  }
  // Replaces the preview geometry with a known one (current, not stale).
  void set_geometry(StructuredPreview preview) {
    update([&](Editor& e, ui::Window&, Cx&) {
      e.preview_geometry = std::move(preview);
      e.preview_stale = false;
      e.preview_error.reset();
      // Zoom 1 and pan 0 leave the given geometry unscaled and unshifted, whatever view an earlier
      // step left behind.
      e.zoom = 1.0f;
      e.pan = {0, 0};
    });
  }

  // Declared before win, so the window is destroyed first, while the app that opened it still
  // exists.
  ui::test::TestApp t;
  std::optional<ui::test::TestWindow<Host>> win;
};

}  // namespace structured_diagram_editor::testing
