/*
 * Checks how FlowchartEditor embeds the structured editor and talks to it. The host passes loads,
 * messages, display settings and document answers inward; the embedded editor's changes and cancel
 * come back out as the host's own events. A Recorder subscribed to the host collects those events,
 * and a fake clock lets the delayed preview work finish. When the text turns into a kind the host
 * edits itself, the embedded editor is dropped.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "flowchart_editor/flowchart_editor.h"
#include "platform/ui/test/test_app.h"
#include "structured_diagram_editor/host.h"
#include "structured_diagram_editor/preview.h"

namespace structured_diagram_editor {
namespace {

using flowchart_editor::FlowchartEditor;
using Ev = DiagramEditorEvent;
using HostCx = ui::Context<FlowchartEditor>;

constexpr const char* kIdleThenBusy = "stateDiagram-v2\n    [*] --> Idle\n    Idle --> Busy\n";

// Keeps the subscription beside the list it fills, so both last as long as the recorder entity.
struct Recorder {
  std::vector<Ev> events;
  ui::Subscription subscription;
};

// Sets up a host with a recorder attached. The structured editor is optional, so that a host
// without one can be tested too.
class HostFixture {
 public:
  explicit HostFixture(std::string text, bool install = true) {
    // Installing comes before create, because the host decides during creation whether there is an
    // editor to embed.
    if (install) install_structured_editor(t.app());
    host = FlowchartEditor::create(t.app(), std::move(text), false, false);
    recorder = t.app().new_entity<Recorder>([&](ui::Context<Recorder>& cx) {
      Recorder r;
      r.subscription = cx.template subscribe<Ev>(
          host, [](Recorder& rec, const ui::Entity<FlowchartEditor>&, const Ev& ev, ui::Context<Recorder>&) {
            rec.events.push_back(ev);
          });
      return r;
    });
    settle();
  }
  // Preview work starts after a delay. The first run lets queued tasks set their timers, the clock
  // then passes the delay, and the second run carries out what has become due.
  void settle() {
    t.run_until_parked();
    t.advance_clock(std::chrono::milliseconds(kPreviewDelayMs));
    t.run_until_parked();
  }
  const FlowchartEditor& read() { return host.read(t.app()); }
  // Valid only while an editor is embedded; structured_editor is null otherwise. Tests check that
  // before they call this or inner().
  ui::Entity<StructuredDiagramEditor> structured() { return *embedded_entity(*read().structured_editor); }
  const StructuredDiagramEditor& inner() { return structured().read(t.app()); }
  // Drains the queue after the update, so events have reached the recorder by the time a test
  // looks at them. The clock stands still here, unlike in settle().
  template <class F>
  void host_update(F&& f) {
    host.update(t.app(), std::forward<F>(f));
    t.run_until_parked();
  }
  template <class F>
  void inner_update(F&& f) {
    structured().update(t.app(), std::forward<F>(f));
    t.run_until_parked();
  }
  const std::vector<Ev>& events() { return recorder.read(t.app()).events; }

  // Declared first and so destroyed last, after the entity handles below that refer to it.
  ui::test::TestApp t;
  ui::Entity<FlowchartEditor> host;
  ui::Entity<Recorder> recorder;
};

// Embedding needs both a diagram kind the structured editor handles and an installed editor. The
// last case repeats the first text without installing and gets the host's own editor.
TEST(StructuredHost, EmbedsOnlyForItemModelKindsWithAnInstalledEditor) {
  struct Case {
    const char* text;
    bool install;
    bool embedded;
  };
  const Case cases[] = {
      {kIdleThenBusy, true, true},
      {"pie\n    \"A\" : 1\n", true, true},
      {"flowchart TD\n    A --> B\n", true, false},
      {"gitGraph\n    commit\n", true, false},
      {kIdleThenBusy, false, false},
  };
  for (const auto& c : cases) {
    HostFixture f(c.text, c.install);
    EXPECT_EQ(f.read().structured_editor != nullptr, c.embedded) << c.text;
    if (!c.embedded) continue;
    EXPECT_FALSE(f.read().source_mode);
    EXPECT_EQ(f.inner().source_text, c.text);
    EXPECT_FALSE(f.inner().cancel_on_escape);
  }
}

// One host goes through the whole traffic between the two editors, and later steps build on the
// state left by earlier ones.
TEST(StructuredHost, ChangesMessagesAndAnswersPassThrough) {
  HostFixture f(kIdleThenBusy);
  f.inner_update([](StructuredDiagramEditor& e, ui::Context<StructuredDiagramEditor>& cx) {
    e.apply_operation(diagram_editing::AddItem{std::nullopt, ItemKind::State}, cx);
  });
  ASSERT_EQ(f.events().size(), 1u);
  const auto& changed = std::get<Ev::SourceChanged>(f.events()[0].value);
  EXPECT_EQ(changed.before, kIdleThenBusy);
  // The host's source follows the embedded editor's change without a separate load.
  EXPECT_EQ(f.read().source, changed.after);

  f.host_update([](FlowchartEditor& h, HostCx& cx) { h.show_message("Finish this diagram first.", cx); });
  EXPECT_EQ(f.inner().status, "Finish this diagram first.");

  // A proposal keeps the host waiting until its answer comes back.
  f.inner_update([](StructuredDiagramEditor& e, ui::Context<StructuredDiagramEditor>& cx) {
    // inner_update does not advance the clock, so no preview redraw has been waited for since the
    // add above; the flag is cleared by hand.
    e.preview_stale = false;
    diagram_editing::CanvasEdit change;
    change.source = e.source_text + "    Busy --> Idle\n";
    // An identity map: entry k is k for the items present now, so each keeps its id through the
    // proposal.
    for (std::size_t k = 0; k < e.item_ids.size(); ++k) change.item_map.push_back(k);
    e.propose_document_move(std::move(change), cx);
  });
  EXPECT_TRUE(f.read().has_pending_work());
  // Read from the last event, because the add above has already recorded one. The answer must
  // repeat this text exactly.
  const std::string proposed = std::get<Ev::SourceChanged>(f.events().back().value).after;
  f.host_update([&](FlowchartEditor& h, HostCx& cx) { h.finish_pending_label(proposed, true, cx); });
  EXPECT_FALSE(f.read().has_pending_work());
  EXPECT_EQ(f.inner().source_text, proposed);
  EXPECT_EQ(f.read().source, proposed);

  // A load that also locks, and a toolbar setting, must both reach the embedded editor.
  f.host_update([](FlowchartEditor& h, HostCx& cx) {
    h.load_source(kIdleThenBusy, true, false, cx);
    h.set_toolbar_display_mode(1, cx);
  });
  EXPECT_EQ(f.inner().source_text, kIdleThenBusy);
  EXPECT_TRUE(f.inner().read_only);
  EXPECT_EQ(f.inner().toolbar_display_mode, 1);

  f.inner_update([](StructuredDiagramEditor& e, ui::Context<StructuredDiagramEditor>&) {
    e.cancel_on_escape = true;
  });
  // With cancel_on_escape set and nothing pending, cancelling reaches the host as a Cancel event.
  f.inner_update([](StructuredDiagramEditor& e, ui::Context<StructuredDiagramEditor>& cx) { e.cancel_pending(cx); });
  EXPECT_TRUE(std::holds_alternative<Ev::Cancel>(f.events().back().value));
}

// Loading a flowchart does not remove the embedded editor at once: it stays, in source mode.
// Asking for diagram mode is what makes it hand the text back, and the host then shows its own
// model of the same text.
TEST(StructuredHost, ModeChangedHandsTheDiagramBack) {
  HostFixture f(kIdleThenBusy);
  f.host_update([](FlowchartEditor& h, HostCx& cx) { h.load_source("flowchart TD\n    A --> B\n", false, false, cx); });
  ASSERT_TRUE(f.read().structured_editor);
  EXPECT_TRUE(f.inner().source_mode);
  const std::size_t before = f.events().size();
  f.host_update([](FlowchartEditor& h, HostCx& cx) { h.set_source_mode(false, cx); });
  EXPECT_FALSE(f.read().structured_editor);
  EXPECT_FALSE(f.read().source_mode);
  EXPECT_TRUE(f.read().model_valid());
  EXPECT_EQ(f.read().source_surface.read(f.t.app()).text(), "flowchart TD\n    A --> B\n");
  EXPECT_EQ(f.events().size(), before);  // not passed on
}

// Starts from an empty text and puts the host into the new diagram state by hand, then picks an
// example. Both the example and the new diagram flag have to reach the embedded editor.
TEST(StructuredHost, ChoosingAStructuredExampleForANewDiagramEmbedsTheEditor) {
  HostFixture f("");
  f.host_update([](FlowchartEditor& h, HostCx& cx) {
    h.is_new_diagram = true;
    h.source_mode = false;
    h.start_from_example(kIdleThenBusy, cx);
  });
  ASSERT_TRUE(f.read().structured_editor);
  EXPECT_EQ(f.inner().source_text, kIdleThenBusy);
  EXPECT_TRUE(f.inner().is_new_diagram);
  EXPECT_TRUE(f.inner().cancel_on_escape);  // Escape with nothing open cancels the draft
}

// A minimal view that renders the editor's panel. Observing the editor and notifying on its
// changes makes the panel redraw when the editor does.
struct PanelHost {
  ui::Entity<FlowchartEditor> editor;
  ui::Subscription watch;
  ui::AnyElement render(ui::Window& window, ui::Context<PanelHost>& cx) {
    return editor.update(cx.app(), [&](FlowchartEditor& e, HostCx& ec) { return e.render_panel(window, ec); });
  }
};

// Looks for one element from each face in the laid-out window. Exactly one of the two must have
// bounds, so the faces can neither overlap nor both be missing.
TEST(StructuredHost, PanelShowsTheStructuredEditorInPlaceOfItsOwnFace) {
  struct Case {
    const char* text;
    bool structured;
  };
  const Case cases[] = {{kIdleThenBusy, true}, {"flowchart TD\n    A --> B\n", false}};
  for (const auto& c : cases) {
    ui::test::TestApp t;
    install_structured_editor(t.app());
    auto win = t.open_window_with<PanelHost>([&](ui::Window&, ui::App& app) {
      auto editor = FlowchartEditor::create(app, c.text, false, false);
      return app.new_entity<PanelHost>([&](ui::Context<PanelHost>& cx) {
        PanelHost h;
        h.editor = editor;
        h.watch = cx.observe(editor, [](PanelHost&, const ui::Entity<FlowchartEditor>&, ui::Context<PanelHost>& hc) {
          hc.notify();
        });
        return h;
      });
    });
    t.advance_clock(std::chrono::milliseconds(kPreviewDelayMs));
    t.run_until_parked();
    EXPECT_EQ(win.bounds("structured-done").has_value(), c.structured) << c.text;
    EXPECT_EQ(win.bounds("flowchart-editor").has_value(), !c.structured) << c.text;
  }
}

}  // namespace
}  // namespace structured_diagram_editor
