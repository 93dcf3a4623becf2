#include <gtest/gtest.h>

#include <chrono>

#include "flowchart_editor/delete_dialog.h"
#include "core_fixture.h"
#include "theme/palette.h"

namespace flowchart_editor {
namespace {

using testing::changes;

// The result may hold no model, when the text is outside the visual subset. The name and edge
// helpers accept that; target_label needs a real model.
VisualModel parse(std::string_view text) { return flowchart::parse_visual_flowchart(text); }

// Edges count in both directions, so A to B, C to A and A to D give 3 for A, while a loop from A
// to A counts once. With no such node or no model, the identifier stands in for the label and no
// edges are counted.
TEST(DeleteDialogText, CountsAndNamesWhatGoes) {
  struct Case {
    const char* text;
    const char* node;
    const char* message;
  };
  const Case cases[] = {
      {"flowchart TD\n    A[Start]", "A", "\u201cStart\u201d will be removed."},
      {"flowchart TD\n    A[Start] --> B", "A", "\u201cStart\u201d and its connected edge will be removed."},
      {"flowchart TD\n    A[Start] --> B\n    C --> A\n    A --> D", "A",
       "\u201cStart\u201d and its 3 connected edges will be removed."},
      {"flowchart TD\n    A[Start] --> A", "A", "\u201cStart\u201d and its connected edge will be removed."},
      {"flowchart TD\n    A[Start]", "gone", "\u201cgone\u201d will be removed."},
      {"flowchart TD\n    A --> B --> C", "A", "\u201cA\u201d will be removed."},  // outside the subset
      {"flowchart TD\n    A[Check<br/>stock]", "A", "\u201cCheck stock\u201d will be removed."},
  };
  for (const auto& c : cases) {
    const VisualModel model = parse(c.text);
    EXPECT_EQ(dialogs::delete_message(dialogs::node_display_name(model, c.node),
                                      dialogs::affected_connections(model, c.node)),
              c.message)
        << c.text;
  }
}

TEST(DeleteDialogText, LongNamesAreCutAtEightyCharacters) {
  const std::string hundred(100, 'x');
  const VisualModel model = parse("flowchart TD\n    A[" + hundred + "]");
  // The ellipsis comes on top of the 80 characters kept, so the result is 81 characters long.
  EXPECT_EQ(dialogs::node_display_name(model, "A"), std::string(80, 'x') + "\u2026");
  // The accented letter takes two bytes, so a limit measured in bytes would wrongly shorten this
  // name.
  const std::string eighty = std::string(40, 'y') + "\u00e9" + std::string(39, 'y');  // 80 characters, 81 bytes
  EXPECT_EQ(dialogs::node_display_name(parse("flowchart TD\n    A[" + eighty + "]"), "A"), eighty);
  // Runs of white space of any kind become one space.
  EXPECT_EQ(dialogs::node_display_name(parse("flowchart TD\n    A[a \u3000 b]"), "A"), "a b");
}

TEST(TargetList, DuplicateLabelsCarryTheirIdentifier) {
  const VisualModel model = parse("flowchart TD\n    a[Review] --> b[Review]\n    b --> c[Ship]");
  ASSERT_TRUE(model);
  // The index is the node's position in the model. Only labels that occur more than once get the
  // identifier, so Ship stays plain.
  EXPECT_EQ(dialogs::target_label(*model, 0), "Review (a)");
  EXPECT_EQ(dialogs::target_label(*model, 1), "Review (b)");
  EXPECT_EQ(dialogs::target_label(*model, 2), "Ship");
}

// ---- In a window ----------------------------------------------------------------

struct DialogHost {
  ui::Entity<FlowchartEditor> editor;
  // Must be kept for as long as the host lives; it is what turns an editor notification into a
  // redraw of this view.
  ui::Subscription watch;

  ui::AnyElement render(ui::Window& window, ui::Context<DialogHost>& cx) {
    // Drawing happens inside the editor's own update, because the listeners and the dialog need
    // the editor's context rather than the host's.
    return editor.update(cx.app(), [&](FlowchartEditor& e, ui::Context<FlowchartEditor>& ec) {
      e.apply_focus_request(window);
      ui::Div root = ui::div().id("panel").relative().size_full().flex().flex_col().track_focus(e.focus_handle);
      // The listener leaves a mark in status, so a test can tell whether a click got through to
      // the canvas.
      root = std::move(root).child(ui::div().id("canvas").flex_1().on_mouse_down(
          ui::MouseButton::Left, ec.listener([](FlowchartEditor& ed, const ui::MouseDownEvent&, ui::Window&,
                                                ui::Context<FlowchartEditor>&) { ed.status = "canvas pressed"; })));
      // Added after the canvas so that it lies above it. No dialog is returned when there is
      // nothing to ask.
      if (auto dialog = e.render_operation_dialog(theme::palette_for(false), window, ec))
        root = std::move(root).child(std::move(*dialog));
      return ui::AnyElement(std::move(root));
    });
  }
};

// Windowed counterpart of EditorFixture. It records no events; tests look at the drawn elements
// and the editor's state instead.
class DialogFixture {
 public:
  explicit DialogFixture(std::string text) {
    win.emplace(t.open_window_with<DialogHost>([&](ui::Window&, ui::App& app) {
      auto editor = FlowchartEditor::create(app, text, false, false);
      return app.new_entity<DialogHost>([&](ui::Context<DialogHost>& cx) {
        DialogHost h;
        h.editor = editor;
        h.watch = cx.observe(editor, [](DialogHost&, const ui::Entity<FlowchartEditor>&, ui::Context<DialogHost>& c) {
          c.notify();
        });
        return h;
      });
    }));
    settle();
  }
  void settle() {
    t.run_until_parked();
    t.advance_clock(std::chrono::milliseconds(kRenderDelayMs));
    t.run_until_parked();
  }
  // The host owns the editor, so it is fetched through the window's root view each time.
  ui::Entity<FlowchartEditor> editor() { return win->root(t.app()).editor; }
  const FlowchartEditor& read() { return editor().read(t.app()); }
  // Opens the dialog through the editor's own entry point, then lets the redraw happen so that
  // bounds exist when the caller asks for them.
  void open(PendingOperation op) {
    editor().update(t.app(), [&](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
      e.begin_pending_operation(op, cx);
    });
    t.run_until_parked();
  }

  // Declared before the window so that the window is destroyed first, while its app still exists.
  ui::test::TestApp t;
  std::optional<ui::test::TestWindow<DialogHost>> win;
};

// Reading order: rows first (the prompt wraps), then left to right.
bool reads_before(const ui::Bounds& a, const ui::Bounds& b) {
  // Tops are compared exactly, so two fields count as one row only when their top edges line up.
  return a.top() < b.top() || (a.top() == b.top() && a.left() < b.left());
}

// B sits in the middle and touches both edges, so deleting it must leave no edges at all.
constexpr const char* kFlow = "flowchart TD\n    A[Start] --> B[Review]\n    B --> C[Ship]";

TEST(OperationPrompt, FieldOrderFollowsTheCondition) {
  DialogFixture f(kFlow);
  f.open(pending::AddStep{std::nullopt, std::string("B"), NodeShape::Process});
  auto label = f.win->bounds("flowchart-label-field"), condition = f.win->bounds("flowchart-condition-field");
  ASSERT_TRUE(label && condition);
  EXPECT_TRUE(reads_before(*label, *condition));
  f.editor().update(f.t.app(), [](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
    // Set directly, without reopening the dialog, to show that the order is decided at each draw.
    e.dialog_has_condition = true;
    cx.notify();
  });
  f.t.run_until_parked();
  label = f.win->bounds("flowchart-label-field");
  condition = f.win->bounds("flowchart-condition-field");
  EXPECT_TRUE(reads_before(*condition, *label));
  EXPECT_TRUE(f.win->bounds("flowchart-apply"));
  EXPECT_FALSE(f.win->bounds("flowchart-targets"));
  // A free step or a step on a connection asks for the label alone.
  f.open(pending::AddStep{0, std::nullopt, NodeShape::Process});
  EXPECT_TRUE(f.win->bounds("flowchart-label-field"));
  EXPECT_FALSE(f.win->bounds("flowchart-condition-field"));
  EXPECT_EQ(f.win->bounds("flowchart-label-field")->size.width, 300);
}

TEST(OperationPrompt, ApplyAndCancel) {
  DialogFixture f(kFlow);
  f.open(pending::RenameNode{"B", NodeShape::Process});
  f.editor().read(f.t.app()).label_input.update(f.t.app(), [](MarkupEditor& m, ui::Context<MarkupEditor>& c) {
    m.set_text("Check", c);
  });
  f.win->click("flowchart-apply");
  EXPECT_FALSE(f.read().pending_operation);
  // The label is read from the model rather than the field, which proves that the change went
  // through the source.
  EXPECT_EQ(f.read().model->find_node("B")->label, "Check");
  EXPECT_FALSE(f.win->bounds("flowchart-prompt"));

  f.open(pending::EditConnectionLabel{0});
  f.win->click("flowchart-operation-cancel");
  EXPECT_FALSE(f.read().pending_operation);
  // Closing must hand the focus back to the editor, or its keys would stop working after a dialog.
  EXPECT_TRUE(f.read().focus_handle.is_focused(f.win->window()));
}

TEST(OperationPrompt, TargetListHoldsEveryNodeAndConnects) {
  DialogFixture f(kFlow);
  f.editor().update(f.t.app(), [](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
    // Written straight to the field, so a notification is needed to get the dialog drawn.
    e.pending_operation = pending::Connect{"C", false};
    cx.notify();
  });
  f.t.run_until_parked();
  for (const char* id : {"flowchart-target-A", "flowchart-target-B", "flowchart-target-C"})
    EXPECT_TRUE(f.win->bounds(id)) << id;
  // Choosing a target is the confirmation itself, so there is no Apply button. The source node C
  // is listed too, since a node may connect to itself.
  EXPECT_FALSE(f.win->bounds("flowchart-apply"));
  EXPECT_TRUE(f.win->bounds("flowchart-condition-field"));
  f.win->click("flowchart-target-A");
  EXPECT_FALSE(f.read().pending_operation);
  EXPECT_NE(f.read().source.find("C --> A"), std::string::npos) << f.read().source;
}

TEST(OperationPrompt, LabelsStayInIconMode) {
  DialogFixture f(kFlow);
  f.editor().update(f.t.app(), [](FlowchartEditor& e, ui::Context<FlowchartEditor>& cx) {
    e.set_toolbar_display_mode(1, cx);
  });
  f.open(pending::RenameNode{"B", NodeShape::Process});
  // Buttons without icons keep their text and so their width.
  ASSERT_TRUE(f.win->bounds("flowchart-apply"));
  // A width above 32 stands for a button that still shows its text.
  EXPECT_GT(f.win->bounds("flowchart-apply")->size.width, 32);
  EXPECT_GT(f.win->bounds("flowchart-operation-cancel")->size.width, 32);
}

TEST(DeleteConfirmation, CancelHasTheFocusAndTheBackdropSwallowsClicks) {
  DialogFixture f(kFlow);
  f.open(pending::DeleteNode{"B"});
  ASSERT_TRUE(f.win->bounds("flowchart-delete-dialog"));
  EXPECT_EQ(f.win->bounds("flowchart-delete-dialog")->size.width, 480);
  // The focus starts on Cancel, so a stray key press does not confirm a deletion.
  EXPECT_TRUE(f.read().dialog_cancel_focus.is_focused(f.win->window()));
  // A click on the backdrop beside the box: nothing closes, nothing beneath hears it.
  f.win->click_at({5, 5});
  EXPECT_TRUE(f.read().pending_operation);
  EXPECT_EQ(f.read().status, "");
  f.win->click("flowchart-delete-cancel");
  EXPECT_FALSE(f.read().pending_operation);
  EXPECT_FALSE(f.win->bounds("flowchart-delete-backdrop"));
  EXPECT_EQ(f.read().source, kFlow);
}

TEST(DeleteConfirmation, ConfirmDeletesTheNodeAndItsConnections) {
  DialogFixture f(kFlow);
  f.open(pending::DeleteNode{"B"});
  f.win->click("flowchart-confirm-delete");
  EXPECT_FALSE(f.read().pending_operation);
  EXPECT_EQ(f.read().model->find_node("B"), nullptr);
  // Edges that name a deleted node must go with it. Both edges of this chart touch B, so the list
  // ends up empty.
  EXPECT_TRUE(f.read().model->edges.empty());
  EXPECT_TRUE(f.read().focus_handle.is_focused(f.win->window()));
}

}  // namespace
}  // namespace flowchart_editor
