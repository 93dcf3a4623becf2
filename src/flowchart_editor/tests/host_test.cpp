// The diagram editor's panel, keys and example gallery, driven headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "flowchart_editor/gallery.h"
#include "flowchart_editor/panel.h"
#include "flowchart_editor/tests/core_fixture.h"

namespace flowchart_editor::testing {
namespace {

// Templates, expected rows and capability_line are matched by index, so inserting or moving a
// template means moving its row here too. Other tests rely on the same order: they take index 1 as
// the decision example and index 3 as the state example.
TEST(Gallery, CatalogueInCardOrderWithExactTexts) {
  const auto templates = gallery::diagram_draft_templates();
  struct Row {
    std::string_view id, title, first_line, capability;
  } rows[] = {
      {"flowchart", "Process", "flowchart LR", gallery::kVisualEditing},
      {"decision", "Decision", "flowchart TD", gallery::kVisualEditing},
      {"sequence", "Sequence", "sequenceDiagram", gallery::kSourceEditing},
      {"state", "States", "stateDiagram-v2", gallery::kSourceEditing},
      {"class", "Classes", "classDiagram", gallery::kSourceEditing},
      {"pie", "Pie chart", "pie", gallery::kSourceEditing},
      {"gantt", "Gantt", "gantt", gallery::kSourceEditing},
      {"mindmap", "Mindmap", "mindmap", gallery::kSourceEditing},
      {"er", "Entity relationships", "erDiagram", gallery::kSourceEditing},
      {"timeline", "Timeline", "timeline", gallery::kSourceEditing},
      {"kanban", "Kanban", "kanban", gallery::kSourceEditing},
  };
  // A wrong count has to stop the test, because the loop runs over templates and indexes rows with
  // the same i.
  ASSERT_EQ(templates.size(), std::size(rows));
  for (std::size_t i = 0; i < templates.size(); ++i) {
    EXPECT_EQ(templates[i].id, rows[i].id);
    EXPECT_EQ(templates[i].title, rows[i].title);
    // Compares the text before the first newline. For a one-line source find gives npos, and
    // substr then yields the whole text.
    EXPECT_EQ(templates[i].source.substr(0, templates[i].source.find('\n')), rows[i].first_line);
    EXPECT_FALSE(templates[i].source.ends_with('\n')) << rows[i].id;
    EXPECT_EQ(gallery::capability_line(i, false), rows[i].capability) << rows[i].id;
    // With the structured editor every example is edited visually.
    EXPECT_EQ(gallery::capability_line(i, true), gallery::kVisualEditing) << rows[i].id;
  }
  // The loop looks at first lines only, so one example is pinned in full, with its line breaks and
  // four-space indents.
  EXPECT_EQ(templates[1].source,
            "flowchart TD\n    start[Start] --> choice{Ready?}\n    choice -->|Yes| done[Continue]\n"
            "    choice -->|No| fix[Fix the issue]\n    fix --> choice");
}

}  // namespace
}  // namespace flowchart_editor::testing

namespace flowchart_editor::testing {
namespace {

// A window whose whole content is the diagram editor's panel, as the host
// window shows it, with the editor's events recorded.
struct PanelHost {
  ui::Entity<FlowchartEditor> editor;
  std::vector<DiagramEditorEvent> events;
  // PanelFixture fills both in: watch redraws the host when the editor notifies, listen appends to
  // events.
  ui::Subscription watch, listen;
  // Focus target of the strip above the panel, which lets a test move the focus away from the
  // editor.
  ui::FocusHandle outside;

  // Draws the panel inside an update of the editor, since render_panel needs the editor's own
  // context, and stacks it under a 10 px strip. The strip carries the outside handle and gives
  // pointer tests a place in the window but off the panel: the point (5, 5) falls on it.
  ui::AnyElement render(ui::Window& window, ui::Context<PanelHost>& cx) {
    ui::AnyElement panel = editor.update(
        cx.app(), [&](FlowchartEditor& e, ui::Context<FlowchartEditor>& ec) { return e.render_panel(window, ec); });
    // The panel's wrapper grows to fill what the strip leaves, 690 of 700 px in the fixture's
    // window. Its zero minimum height lets it shrink below the height of its content instead of
    // overflowing the window.
    return ui::AnyElement(ui::div()
                              .size_full()
                              .flex()
                              .flex_col()
                              .child(ui::div().id("outside").track_focus(outside).h(ui::px(10)))
                              .child(ui::div().flex_1().min_h(ui::px(0)).flex().flex_col().child(std::move(panel))));
  }
};

// Opens a window on a PanelHost and drives it by keys, by the mouse or by direct updates of the
// editor. update() and keys() settle by themselves. Calls made straight on win, such as click or
// mouse_up, do not, so a test has to call settle() before it reads their result.
class PanelFixture {
 public:
  // unavailable goes to create and gives the read-only editor. new_diagram is applied after
  // creation by setting two fields, before the host subscribes, so this setup leaves no trace in
  // events.
  explicit PanelFixture(std::string text, bool new_diagram = false, bool unavailable = false) {
    win.emplace(t.open_window_with<PanelHost>(
        [&](ui::Window&, ui::App& app) {
          auto editor = FlowchartEditor::create(app, text, false, unavailable);
          if (new_diagram)
            editor.update(app, [](FlowchartEditor& e, ui::Context<FlowchartEditor>&) {
              e.is_new_diagram = true;
              e.source_mode = false;
            });
          return app.new_entity<PanelHost>([&](ui::Context<PanelHost>& cx) {
            PanelHost h;
            h.editor = editor;
            h.outside = cx.focus_handle();
            // Passes the editor's notifications on to the host, whose render is what draws the
            // panel.
            h.watch = cx.observe(editor, [](PanelHost&, const ui::Entity<FlowchartEditor>&,
                                            ui::Context<PanelHost>& c) { c.notify(); });
            // Events are kept in order of arrival and the fixture never clears them, so a check on
            // their number covers everything since the window opened.
            h.listen = cx.template subscribe<DiagramEditorEvent>(
                editor, [](PanelHost& host, const ui::Entity<FlowchartEditor>&, const DiagramEditorEvent& ev,
                           ui::Context<PanelHost>&) { host.events.push_back(ev); });
            return h;
          });
        },
        ui::Size{1000, 700}));
    // Finishes the first render and the background work, so a test can read the gallery images or
    // the canvas bounds right after construction.
    settle();
  }

  // The first run lets queued tasks start their timers, the clock step makes a delayed render fall
  // due, and the second run finishes what that releases. Without the first run a timer not yet
  // started would miss the clock step.
  void settle() {
    t.run_until_parked();
    t.advance_clock(std::chrono::milliseconds(kRenderDelayMs));
    t.run_until_parked();
  }
  ui::Entity<FlowchartEditor> editor() { return win->root(t.app()).editor; }
  const FlowchartEditor& read() { return editor().read(t.app()); }
  // Notifies after f even when f does not, so a test can write fields such as status or
  // palette_drag directly and still get a redraw.
  template <class F>
  void update(F&& f) {
    editor().update(t.app(), [&](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
      f(e, cx);
      cx.notify();
    });
    settle();
  }
  const std::vector<DiagramEditorEvent>& events() { return win->root(t.app()).events; }
  void keys(std::string_view k) {
    win->keystrokes(k);
    settle();
  }
  std::string status_line() { return panel::status_line_text(read()); }
  // An element counts as shown when the window has bounds for its id. Its size and position are
  // not looked at.
  bool shown(std::string_view id) { return win->bounds(id).has_value(); }

  // Declared before win so that the app exists when the window is opened and outlives it, as
  // members are destroyed in reverse order. win is optional because the constructor's body fills
  // it.
  ui::test::TestApp t;
  std::optional<ui::test::TestWindow<PanelHost>> win;
};

// A chain of three nodes. The closing newline matters: the canvas test appends a further line
// straight to this text.
constexpr const char* kThreeSteps = "flowchart TD\n    a[A] --> b[B]\n    b --> c[C]\n";

// True if at least one recorded event holds a V. It says nothing about how many there are or in
// which order they came.
template <class V>
bool holds(const std::vector<DiagramEditorEvent>& events) {
  return std::any_of(events.begin(), events.end(),
                     [](const DiagramEditorEvent& e) { return std::holds_alternative<V>(e.value); });
}

// Whitespace alone counts as blank here. Choosing a card is then a normal change of the source: a
// single change whose before is the exact whitespace it replaced, marked as a new step.
TEST(Panel, NewBlankDiagramShowsElevenCardsUntilAnExampleIsChosen) {
  PanelFixture f("  \n\n", true);
  EXPECT_TRUE(f.shown(gallery::kGalleryId));
  for (const auto& t : gallery::diagram_draft_templates())
    EXPECT_TRUE(f.shown(std::string(gallery::kCardIdPrefix) + std::string(t.id))) << t.id;
  EXPECT_EQ(f.status_line(), panel::kGalleryHint);
  // The previews arrive from the background job, one per card.
  ASSERT_EQ(f.read().gallery_images.size(), 11u);
  EXPECT_TRUE(f.read().gallery_images[1].has_value());
  // 0 is the light appearance; loading the source as dark makes it 1.
  EXPECT_EQ(f.read().gallery_appearance, 0);

  f.win->click("diagram-draft-template-decision");
  f.settle();
  // The card's text becomes the source and is parsed into a model, and the split takes the
  // gallery's place.
  EXPECT_EQ(f.read().source, gallery::diagram_draft_templates()[1].source);
  EXPECT_TRUE(f.read().model.has_value());
  EXPECT_FALSE(f.shown(gallery::kGalleryId));
  EXPECT_TRUE(f.shown(panel::kSplitId));
  const auto changed = changes(f.events());
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].before, "  \n\n");
  EXPECT_TRUE(changed[0].new_step);
}

TEST(Panel, TabWalksTheCardsAndBringsEachToTheTop) {
  PanelFixture f("", true);
  // at() throws on a missing card instead of reading past the end.
  const auto card_focused = [&](std::size_t i) {
    return f.read().gallery_cards.at(i).focus.is_focused(f.win->window());
  };
  // Tab reaches the first card (after the toolbar's own stops).
  for (int i = 0; i < 40 && !card_focused(0); ++i) f.keys("tab");
  // The limit of 40 presses makes an unreachable first card fail here instead of looping forever.
  ASSERT_TRUE(card_focused(0));
  // From the first card on, a single Tab has to move exactly one card in catalogue order, with no
  // other stop between them.
  for (std::size_t i = 1; i <= 4; ++i) {
    f.keys("tab");
    ASSERT_TRUE(card_focused(i)) << i;
  }
  // The fifth card starts the second row: it was scrolled to the top.
  const auto card = f.win->bounds("diagram-draft-template-class");
  const auto gallery = f.win->bounds(gallery::kGalleryId);
  ASSERT_TRUE(card && gallery);
  // The offset turns negative once the content has moved up. The 1 px tolerance below leaves room
  // for fractional layout positions.
  EXPECT_LT(f.read().gallery_scroll.offset().y, 0);
  EXPECT_NEAR(card->origin.y, gallery->origin.y, 1);
  f.keys("shift-tab");
  EXPECT_TRUE(card_focused(3));
  // Enter on a focused card chooses it.
  f.keys("enter");
  // Shift-Tab went from index 4 back to 3, so Enter installs the state example.
  EXPECT_EQ(f.read().source, gallery::diagram_draft_templates()[3].source);
}

// The third fixture argument makes the editor read-only. The cards are still drawn, but a click
// neither changes the empty source nor sends an event of any kind.
TEST(Panel, ReadOnlyGalleryShowsButChoosesNothing) {
  PanelFixture f("", true, true);
  EXPECT_TRUE(f.shown(gallery::kGalleryId));
  f.win->click("diagram-draft-template-flowchart");
  f.settle();
  EXPECT_EQ(f.read().source, "");
  EXPECT_TRUE(f.events().empty());
}

TEST(Gallery, PreviewsOfAnEarlierAppearanceAreDiscarded) {
  PanelFixture f("", true);
  ASSERT_EQ(f.read().gallery_images.size(), 11u);
  // Dark appearance: the previews empty and are made again in the new palette.
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& c) { e.load_source(e.source, false, true, c); });
  EXPECT_EQ(f.read().gallery_appearance, 1);
  ASSERT_EQ(f.read().gallery_images.size(), 11u);
  // A late job of the light appearance changes nothing.
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& c) {
    // The late batch is empty on purpose: if it were accepted, the count would fall from 11 to 0.
    gallery::install_previews(e, {}, false, c);
  });
  EXPECT_EQ(f.read().gallery_images.size(), 11u);
}

// Each block has its own fixture, so one window and its state are gone before the next opens.
TEST(Panel, StatusLineAndFallbackNoticeFollowTheEditor) {
  {
    PanelFixture f(kThreeSteps);
    EXPECT_EQ(f.status_line(), panel::kVisualHint);
    EXPECT_FALSE(f.shown(panel::kFallbackId));
    // A status message takes the place of the mode's hint.
    f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>&) { e.status = "Refused."; });
    EXPECT_EQ(f.status_line(), "Refused.");
  }
  {
    // Subgraphs are outside the visual subset: a preview with the notice.
    PanelFixture f("flowchart TD\n    subgraph s\n    a --> b\n    end\n");
    // Source mode is switched off explicitly, so the checks do not depend on the mode in which an
    // unsupported text opens.
    f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& c) { e.set_source_mode(false, c); });
    EXPECT_EQ(panel::fallback_notice(f.read(), f.t.app()), std::string(panel::kFallbackPreview));
    EXPECT_TRUE(f.shown(panel::kFallbackId));
    EXPECT_EQ(f.status_line(), panel::kPreviewHint);
    // In Source mode the notice also gives a reason between a fixed start and a fixed end. Only
    // the two ends are checked, which leaves the wording of the reason free.
    f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& c) { e.set_source_mode(true, c); });
    const auto notice = panel::fallback_notice(f.read(), f.t.app());
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->starts_with("Visual editing unavailable: ")) << *notice;
    EXPECT_TRUE(notice->ends_with(" Diagram shows a preview.")) << *notice;
    EXPECT_TRUE(f.shown(panel::kSourceSurfaceId));
    EXPECT_EQ(f.status_line(), panel::kSourceHint);
  }
  {
    // A new diagram in Source mode with a blank text: the split, no notice.
    PanelFixture f("", true);
    f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& c) { e.set_source_mode(true, c); });
    EXPECT_TRUE(f.shown(panel::kSourceSurfaceId));
    EXPECT_FALSE(f.shown(panel::kFallbackId));
    // Source mode is enough to hide the gallery, although the diagram is still new and blank.
    EXPECT_FALSE(f.shown(gallery::kGalleryId));
    EXPECT_EQ(f.status_line(), panel::kSourceHint);
  }
}

// The Source half halves the diagram's canvas: whether the diagram was
// fitted or placed by an edit or the zoom buttons, it lies inside the canvas
// that is left, and again inside the whole canvas when the Source half goes.
TEST(Panel, TheSourceViewKeepsTheDiagramInsideItsCanvas) {
  // before runs once Source mode is off and settled, so it acts on the whole canvas. It is a plain
  // function pointer, so the lambdas in the table cannot capture anything.
  struct Case {
    const char* name;
    void (*before)(FlowchartEditor&, ui::Context<FlowchartEditor>&);
  };
  const Case cases[] = {
      {"fitted", [](FlowchartEditor&, ui::Context<FlowchartEditor>&) {}},
      {"after an edit",
       [](FlowchartEditor& e, ui::Context<FlowchartEditor>& c) { e.commit_source(e.source + "    c --> d\n", true, c); }},
      {"after a zoom", [](FlowchartEditor& e, ui::Context<FlowchartEditor>& c) { e.zoom_by(0.8f, c); }},
  };
  for (const Case& c : cases) {
    // A fresh fixture for each case keeps the pan and zoom of one from reaching the next.
    PanelFixture f(kThreeSteps);
    f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.set_source_mode(false, cx); });
    f.update(c.before);
    // The order matters: true narrows the canvas first, then false widens it in the same fixture,
    // so the second check starts from the placement the first one left.
    for (bool source : {true, false}) {
      f.update([source](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) { e.set_source_mode(source, cx); });
      const FlowchartEditor& e = f.read();
      ASSERT_TRUE(e.render) << c.name;
      // The horizontal edges in canvas coordinates, with the picture's width scaled by the zoom.
      // With a pan of 20, a zoom of 0.5 and a width of 400, right is 20 + 0.5 * 400 = 220, which
      // may not exceed the canvas width. The height is not checked.
      const float left = e.pan.first, right = e.pan.first + e.zoom * e.render->size.first;
      EXPECT_GE(left, 0) << c.name << " source " << source;
      EXPECT_LE(right, e.canvas_bounds.size.width) << c.name << " source " << source;
    }
  }
}

TEST(Panel, FocusComesBackToTheEditor) {
  PanelFixture f(kThreeSteps);
  // The focus goes to the strip, and the notify that follows gives the host one more draw before
  // the check.
  f.win->update([&](PanelHost& h, ui::Window& w, ui::Context<PanelHost>&) { h.outside.focus(w); });
  f.settle();
  f.win->update([](PanelHost&, ui::Window&, ui::Context<PanelHost>& c) { c.notify(); });
  f.settle();
  EXPECT_TRUE(f.read().focus_handle.is_focused(f.win->window()));
  // While the host holds the focus (an open window menu) it stays there.
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>&) { e.host_holds_focus = true; });
  // The same steps as above with only host_holds_focus changed, so the flag alone accounts for the
  // different outcome.
  f.win->update([&](PanelHost& h, ui::Window& w, ui::Context<PanelHost>&) { h.outside.focus(w); });
  f.settle();
  f.win->update([](PanelHost&, ui::Window&, ui::Context<PanelHost>& c) { c.notify(); });
  f.settle();
  EXPECT_TRUE(f.win->root().outside.is_focused(f.win->window()));
}

// Cycling follows the chain and wraps at both ends. The first press acts as if a were current:
// right gives b, left wraps to c, and three times right goes b, c, a. With a single node both
// directions end on it.
TEST(Keys, NodeCyclingZoomAndFit) {
  struct Case {
    const char* text;
    const char* keys;
    const char* selected;
  } cases[] = {
      {kThreeSteps, "right", "b"},
      {kThreeSteps, "left", "c"},
      {kThreeSteps, "right right right", "a"},
      {"flowchart TD\n    only[Only]\n", "right", "only"},
      {"flowchart TD\n    only[Only]\n", "left", "only"},
  };
  for (const Case& c : cases) {
    PanelFixture f(c.text);
    f.keys(c.keys);
    EXPECT_EQ(f.read().selection, CanvasItem::make_node(c.selected)) << c.keys;
  }
  PanelFixture f(kThreeSteps);
  const float zoom = f.read().zoom;
  f.keys("=");
  // The two zoom factors are reciprocal, 1.25 * 0.8 = 1, so = followed by - comes back to the
  // starting zoom up to rounding.
  EXPECT_FLOAT_EQ(f.read().zoom, zoom * 1.25f);
  f.keys("-");
  EXPECT_FLOAT_EQ(f.read().zoom, zoom * 1.25f * 0.8f);
  // With Ctrl held the key is not a zoom key, so the value stays as it was.
  f.keys("ctrl-=");
  EXPECT_FLOAT_EQ(f.read().zoom, zoom * 1.25f * 0.8f);
}

TEST(Keys, DeleteConfirmationTakesEveryKey) {
  PanelFixture f(kThreeSteps);
  f.keys("right");
  f.keys("delete");
  ASSERT_TRUE(f.read().pending_operation);
  EXPECT_TRUE(std::holds_alternative<pending::DeleteNode>(*f.read().pending_operation));
  // A letter and Ctrl+Z do nothing while it is open.
  f.keys("x ctrl-z");
  EXPECT_TRUE(f.read().pending_operation);
  // A Ctrl+Z that got past the dialog would have left an Undo event here.
  EXPECT_TRUE(f.events().empty());
  // Enter on Cancel (the first focus) closes without deleting.
  f.keys("enter");
  EXPECT_FALSE(f.read().pending_operation);
  EXPECT_EQ(f.read().source, kThreeSteps);
  // Tab to Delete, then Enter deletes.
  f.keys("delete tab enter");
  // No arrow key was pressed after the cancel, so b was still selected when Delete came again, and
  // its declaration is now gone.
  EXPECT_FALSE(f.read().pending_operation);
  EXPECT_EQ(f.read().source.find("b[B]"), std::string::npos) << f.read().source;
  // Escape closes it.
  f.keys("right delete escape");
  EXPECT_FALSE(f.read().pending_operation);
}

// Undo and redo leave the editor as events for the host. PanelHost merely records them, so no text
// is restored here.
TEST(Keys, UndoRedoAndAddRequests) {
  PanelFixture f(kThreeSteps);
  f.keys("ctrl-z");
  EXPECT_TRUE(holds<DiagramEditorEvent::Undo>(f.events()));
  f.keys("ctrl-shift-z");
  EXPECT_TRUE(holds<DiagramEditorEvent::Redo>(f.events()));
  // n with nothing selected opens the add dialog.
  f.keys("n");
  ASSERT_TRUE(f.read().pending_operation);
  EXPECT_TRUE(std::holds_alternative<pending::AddStep>(*f.read().pending_operation));
  // Escape is not a cancel in this dialog, unlike in the delete confirmation.
  f.keys("escape");  // adds the step with the default label
  EXPECT_NE(f.read().source.find("New node"), std::string::npos) << f.read().source;
}

// The first Enter, in condition_input, moves the focus and keeps the operation pending. The
// second, in label_input, applies it and hands the focus back to the editor.
TEST(Keys, EnterInTheBranchDialogGoesFromConditionToLabelThenApplies) {
  PanelFixture f(kThreeSteps);
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& c) { e.begin_branch("c", c); });
  ASSERT_TRUE(f.read().condition_input.read(f.t.app()).focus_handle().is_focused(f.win->window()));
  f.win->type("Maybe");
  f.keys("shift-enter");
  EXPECT_EQ(f.read().condition_input.read(f.t.app()).text(), "Maybe\n");
  // Takes the line break out again, so that the condition appears in the source as plain Maybe
  // between the pipes.
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& c) {
    e.condition_input.update(c.app(), [](MarkupEditor& m, ui::Context<MarkupEditor>& mc) { m.set_text("Maybe", mc); });
  });
  f.keys("enter");
  EXPECT_TRUE(f.read().label_input.read(f.t.app()).focus_handle().is_focused(f.win->window()));
  ASSERT_TRUE(f.read().pending_operation);
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>& c) {
    e.label_input.update(c.app(), [](MarkupEditor& m, ui::Context<MarkupEditor>& mc) { m.set_text("Later", mc); });
  });
  f.keys("enter");
  EXPECT_FALSE(f.read().pending_operation);
  // The match ends at the opening bracket and the label is looked for separately, so the test does
  // not fix how the label is written inside the brackets.
  EXPECT_NE(f.read().source.find("c -->|Maybe| step["), std::string::npos) << f.read().source;
  EXPECT_NE(f.read().source.find("Later"), std::string::npos) << f.read().source;
  EXPECT_TRUE(f.read().focus_handle.is_focused(f.win->window()));
}

TEST(Pointer, AClickOnEmptyCanvasClearsAndAPanDoesNot) {
  PanelFixture f(kThreeSteps);
  f.keys("right");
  ASSERT_TRUE(f.read().selection.is_node());
  const ui::Bounds canvas = f.read().canvas_bounds;
  // 6 px in from the bottom left corner of the canvas, away from the nodes. For a canvas at (0,
  // 50) with a height of 600 this is (6, 644).
  const ui::Point empty{canvas.origin.x + 6, canvas.origin.y + canvas.size.height - 6};
  // A press and release that moved more than 3 px is a pan.
  f.win->mouse_down(empty);
  // 40 px right and 20 px up: well past the limit, and directed into the canvas from its corner.
  f.win->mouse_move({empty.x + 40, empty.y - 20}, ui::MouseButton::Left);
  f.win->mouse_up({empty.x + 40, empty.y - 20});
  f.settle();
  EXPECT_TRUE(f.read().selection.is_node());
  // A press and release in place is a click: the selection goes.
  f.win->mouse_down(empty);
  f.win->mouse_up(empty);
  f.settle();
  EXPECT_TRUE(f.read().selection.is_nothing());
  // The anchor may not outlive the release, whether the press ended as a pan or as a click.
  EXPECT_FALSE(f.read().pan_anchor);
}

TEST(Pointer, AReleaseOutsideThePanelEndsEveryDrag) {
  PanelFixture f(kThreeSteps);
  // Plants the drag state directly instead of pressing on the palette and the canvas, so that one
  // release has to end both kinds.
  f.update([](FlowchartEditor& e, ui::Context<FlowchartEditor>&) {
    e.palette_drag = static_cast<std::uint8_t>(NodeShape::Decision);
    e.pan_anchor = std::pair{10.0f, 10.0f};
  });
  EXPECT_TRUE(f.shown("flowchart-editor"));
  f.win->mouse_up({5, 5});  // over the host's strip above the panel
  f.settle();
  EXPECT_EQ(f.read().palette_drag, kNoPaletteDrag);
  EXPECT_FALSE(f.read().pan_anchor);
  // A shape released off the canvas adds nothing, so no dialog may open for it.
  EXPECT_FALSE(f.read().pending_operation);
}

// Selecting is not editing: right still moves to b, while n and delete open no dialog and leave
// the text alone.
TEST(Keys, ReadOnlyLeavesEditingKeysAlone) {
  PanelFixture f(kThreeSteps, false, true);
  f.keys("right n delete");
  EXPECT_FALSE(f.read().pending_operation);
  EXPECT_EQ(f.read().source, kThreeSteps);
  EXPECT_EQ(f.read().selection, CanvasItem::make_node("b"));
}

}  // namespace
}  // namespace flowchart_editor::testing
