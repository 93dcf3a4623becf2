// A window that shows a diagram editor's toolbar, selection bar and canvas
// (as the panel places them), with a recorder of the events it emits.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flowchart_editor/canvas.h"
#include "flowchart_editor/controls.h"
#include "flowchart_editor/flowchart_editor.h"
#include "platform/ui/test/test_app.h"
#include "theme/palette.h"

namespace flowchart_editor::testing {

namespace ui = platform::ui;

// A chart of three steps, a decision among them, and a labelled edge.
inline constexpr std::string_view kChart =
    "flowchart TD\n"
    "    A[Start] --> B{Check}\n"
    "    B -->|Yes| C[Done]\n"
    "    B --> A\n";

// The window's root view. It draws the editor's parts itself instead of calling render_panel, so
// tests see the canvas without the gallery, the source split or the status line.
struct CanvasHost {
  ui::Entity<FlowchartEditor> editor;
  std::vector<DiagramEditorEvent> events;
  // Held as fields so that both subscriptions last as long as the host.
  ui::Subscription watch, listen;

  ui::AnyElement render(ui::Window& window, ui::Context<CanvasHost>& cx) {
    // The elements are built inside an editor update because the toolbar, selection bar and canvas
    // take the editor's own context.
    return editor.update(cx.app(), [&](FlowchartEditor& e, ui::Context<FlowchartEditor>& ec) {
      // Label reopening and focus requests are handled before the elements are built, so this same
      // frame reflects them; the canvas is told below whether the editor has the focus.
      e.reopen_label_at_paint(ec);
      e.apply_focus_request(window);
      const theme::InterfacePalette& palette = theme::palette_for(e.dark);
      return ui::AnyElement(ui::div()
                                .id("flowchart-editor")
                                .track_focus(e.focus_handle)
                                .size_full()
                                .flex()
                                .flex_col()
                                .child(controls::render_toolbar(e, palette, window, ec))
                                .child(controls::render_selection_bar(e, palette, window, ec))
                                .child(canvas::render_canvas(e, palette, e.focus_handle.is_focused(window), window,
                                                             ec)));
    });
  }
};

class CanvasFixture {
 public:
  // Opens the window and settles it, so a test starts with the first debounce already passed.
  explicit CanvasFixture(std::string text, bool unavailable = false, bool new_diagram = false,
                         ui::Size size = {800, 600}) {
    win.emplace(t.open_window_with<CanvasHost>(
        [&](ui::Window&, ui::App& app) {
          auto editor = FlowchartEditor::create(app, text, false, unavailable);
          // These flags are set before the host exists, so the host's first frame already sees
          // them.
          if (new_diagram)
            editor.update(app, [](FlowchartEditor& e, ui::Context<FlowchartEditor>&) {
              e.is_new_diagram = true;
              e.source_mode = false;
            });
          return app.new_entity<CanvasHost>([&](ui::Context<CanvasHost>& cx) {
            CanvasHost h;
            h.editor = editor;
            // The host draws the editor's content, so it has to redraw whenever the editor
            // notifies.
            h.watch = cx.observe(editor, [](CanvasHost&, const ui::Entity<FlowchartEditor>&,
                                            ui::Context<CanvasHost>& c) { c.notify(); });
            h.listen = cx.template subscribe<DiagramEditorEvent>(
                editor, [](CanvasHost& host, const ui::Entity<FlowchartEditor>&, const DiagramEditorEvent& ev,
                           ui::Context<CanvasHost>&) { host.events.push_back(ev); });
            return h;
          });
        },
        size));
    settle();
  }

  // Lets the debounce pass, the background render land and the canvas
  // report its bounds.
  void settle() {
    // The order matters: the first run lets the render task reach its timer, the clock then moves
    // by exactly the debounce delay, and the second run carries out the build and applies its
    // result. Moving the clock first could leave a timer that starts afterwards still waiting.
    t.run_until_parked();
    t.advance_clock(std::chrono::milliseconds(kRenderDelayMs));
    t.run_until_parked();
  }

  ui::Entity<FlowchartEditor> editor() { return win->root(t.app()).editor; }
  const FlowchartEditor& read() { return editor().read(t.app()); }
  // Runs f(editor, cx) as one update, redraws and runs until parked.
  template <class F>
  void update(F&& f) {
    // The clock does not move here, so a render that f requests stays pending until settle is
    // called, and hit_test finds nothing until then.
    editor().update(t.app(), [&](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
      f(e, cx);
      cx.notify();
    });
    t.run_until_parked();
  }
  // This is a reference to the live list, so it also shows events recorded later; changes returns
  // a copy that stays as it was.
  const std::vector<DiagramEditorEvent>& events() { return win->root(t.app()).events; }
  std::vector<DiagramEditorEvent::SourceChanged> changes() {
    std::vector<DiagramEditorEvent::SourceChanged> out;
    for (const auto& e : events())
      if (const auto* c = std::get_if<DiagramEditorEvent::SourceChanged>(&e.value)) out.push_back(*c);
    return out;
  }
  std::string field_text(const ui::Entity<MarkupEditor>& field) { return field.read(t.app()).text(); }

  // Window position of a diagram point on the current canvas.
  ui::Point at_diagram(double x, double y) {
    // The result depends on the current zoom, pan and canvas bounds, so ask for the position again
    // after anything that changes them.
    const FlowchartEditor& e = read();
    const ui::Point p = canvas::to_canvas({x, y}, e.zoom, e.pan);
    return {e.canvas_bounds.left() + p.x, e.canvas_bounds.top() + p.y};
  }
  // Window position of a laid-out node's centre.
  ui::Point at_node(std::string_view id) {
    // Needs a finished visual render, because neither the picture nor its layout is checked before
    // use.
    for (const auto& n : read().render->layout->nodes)
      if (n.id == id) return at_diagram(n.x, n.y);
    // An unknown id marks the test as failed but lets it run on with a default point.
    ADD_FAILURE() << "no node " << id;
    return {};
  }
  bool shown(std::string_view id) { return win->bounds(id).has_value(); }
  // Focuses a control button by its element id.
  void focus_control(const std::string& id) {
    // The id must already have an entry in control_focus. The handle is copied out before
    // focusing, so nothing refers to the editor's map while the focus changes.
    ui::FocusHandle handle = read().control_focus.at(id).first;
    handle.focus(win->window());
    t.run_until_parked();
  }

  // Declared before win so that it is destroyed after it: the window must not outlive its app.
  ui::test::TestApp t;
  // Optional because the window can only be opened in the constructor's body, once the app exists.
  std::optional<ui::test::TestWindow<CanvasHost>> win;
};

}  // namespace flowchart_editor::testing
