// A headless diagram editor with a recorder of the events it emits.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "flowchart_editor/flowchart_editor.h"
#include "platform/ui/test/test_app.h"

namespace flowchart_editor::testing {

namespace ui = platform::ui;

// The smallest chart with an edge: two steps.
inline constexpr const char* kTwoSteps = "flowchart TD\n    A[Start] --> B[End]";

// The subscription is stored beside the events it fills, so listening lasts as long as the
// recorder does. Events are appended in the order they arrive, and nothing here clears them.
struct Recorder {
  std::vector<DiagramEditorEvent> events;
  ui::Subscription subscription;
};

// Only the SourceChanged events.
inline std::vector<DiagramEditorEvent::SourceChanged> changes(const std::vector<DiagramEditorEvent>& events) {
  std::vector<DiagramEditorEvent::SourceChanged> out;
  for (const auto& e : events)
    if (const auto* c = std::get_if<DiagramEditorEvent::SourceChanged>(&e.value)) out.push_back(*c);
  return out;
}

class EditorFixture {
 public:
  // The recorder subscribes after the editor exists, so events emitted during creation are not
  // recorded.
  explicit EditorFixture(std::string text, bool dark = false, bool unavailable = false) {
    editor = FlowchartEditor::create(t.app(), std::move(text), dark, unavailable);
    recorder = t.app().new_entity<Recorder>([&](ui::Context<Recorder>& cx) {
      Recorder r;
      r.subscription = cx.template subscribe<DiagramEditorEvent>(
          editor, [](Recorder& rec, const ui::Entity<FlowchartEditor>&, const DiagramEditorEvent& ev,
                     ui::Context<Recorder>&) { rec.events.push_back(ev); });
      return r;
    });
    // No window lays out the canvas here, so its size is set by hand. The centre, (400, 300), is
    // what the zoom test calculates with.
    editor.update(t.app(), [](FlowchartEditor& e, ui::Context<FlowchartEditor>&) { e.canvas_bounds = {{0, 0}, {800, 600}}; });
    settle();
  }

  // Lets the debounce pass and the background render land.
  void settle() {
    // The first run starts queued work, the clock then passes the render delay, and the second run
    // finishes what the timer released.
    t.run_until_parked();
    t.advance_clock(std::chrono::milliseconds(kRenderDelayMs));
    t.run_until_parked();
  }

  template <class F>
  decltype(auto) update(F&& f) {
    return editor.update(t.app(), std::forward<F>(f));
  }
  const FlowchartEditor& read() { return editor.read(t.app()); }
  const std::vector<DiagramEditorEvent>& events() { return recorder.read(t.app()).events; }
  std::string label_text() { return read().label_input.read(t.app()).text(); }
  // Does not run pending tasks; a test that depends on the resulting change event must do that
  // itself.
  void set_label_text(std::string text) {
    read().label_input.update(t.app(), [&](MarkupEditor& m, ui::Context<MarkupEditor>& c) { m.set_text(text, c); });
  }
  // Types into the source surface as the user would (a change event follows).
  void type_in_source(std::string_view text) {
    read().source_surface.update(t.app(), [&](MarkupEditor& m, ui::Context<MarkupEditor>& c) {
      // Moving to the end first makes the text an append, wherever the cursor was.
      m.move_to(m.text().size(), c);
      m.insert_text(text, c);
    });
    t.run_until_parked();
  }

  // Declared first so that it is destroyed last, after the entity handles that belong to its app.
  ui::test::TestApp t;
  ui::Entity<FlowchartEditor> editor;
  ui::Entity<Recorder> recorder;
};

}  // namespace flowchart_editor::testing
