/*
 * Covers the editor's state outside single edits: parsing and mode choice, item ids across
 * reparses, selection, reloads, pending work, Escape, fitting and undo steps for typed text. Ids
 * are the thread through it, since selection follows an item's id when a new text puts the item at
 * another index. Loads from the host send no events, whereas typing in source mode does.
 */
#include <gtest/gtest.h>

#include "core_fixture.h"
#include "structured_diagram_editor/tests/sample_diagrams.h"

namespace structured_diagram_editor {
namespace {

using testing::changes;
using testing::Cx;
using testing::Editor;
using testing::Fixture;
using Ev = DiagramEditorEvent;

// Both transitions between Idle and Busy carry labels, and the text parses, so the editor starts
// in diagram mode.
constexpr const char* kStates = "stateDiagram-v2\n    [*] --> Idle\n    Idle --> Busy : start\n    Busy --> Idle : stop\n";
using testing::kSequence;

// Text that parses opens as a diagram; the loop without an end does not parse and opens as source,
// still shown in full. Ids start at 1 in item order, so three items get 1, 2, 3 and last_item_id
// is 3.
TEST(StructuredLifecycle, ConstructionParsesAndChoosesTheMode) {
  struct Case {
    const char* text;
    bool parsed;
    bool source_mode;
  };
  const Case cases[] = {
      {kStates, true, false},
      {kSequence, true, false},
      {"sequenceDiagram\n    A->>B: hi\n    loop forever\n", false, true},
  };
  for (const auto& c : cases) {
    Fixture f(c.text);
    EXPECT_EQ(f.read().parsed(), c.parsed) << c.text;
    EXPECT_EQ(f.read().source_mode, c.source_mode) << c.text;
    EXPECT_EQ(f.input_text(f.read().source_surface), c.text);
    if (c.parsed) {
      std::vector<std::uint64_t> expected;
      for (std::size_t i = 0; i < f.read().diagram->items.size(); ++i) expected.push_back(i + 1);
      EXPECT_EQ(f.read().item_ids, expected);
      EXPECT_EQ(f.read().last_item_id, expected.size());
    } else {
      EXPECT_TRUE(f.read().item_ids.empty());
    }
  }
}

// Diagram mode can be unavailable for two reasons. Broken text is refused with a status and no
// event. Text of a kind this editor does not handle sends ModeChanged, and the editor itself stays
// in source mode, leaving the switch to the host.
TEST(StructuredLifecycle, DiagramModeIsRefusedForBrokenTextAndHandedBackForOtherKinds) {
  Fixture broken("sequenceDiagram\n    A->>B: hi\n    loop forever\n");
  broken.update([](Editor& e, ui::Window& w, Cx& cx) { e.set_mode(false, w, cx); });
  EXPECT_TRUE(broken.read().source_mode);
  EXPECT_EQ(broken.read().status, kPreservedInSource);
  EXPECT_TRUE(broken.events().empty());

  Fixture f(kStates);
  f.update([](Editor& e, ui::Window& w, Cx& cx) {
    e.set_mode(true, w, cx);
    e.reload_source("flowchart TD\n    A --> B\n", false, false, cx);
  });
  ASSERT_TRUE(f.read().source_mode);
  f.update([](Editor& e, ui::Window& w, Cx& cx) { e.set_mode(false, w, cx); });
  ASSERT_EQ(f.events().size(), 1u);
  EXPECT_TRUE(std::holds_alternative<Ev::ModeChanged>(f.events()[0].value));
  EXPECT_TRUE(f.read().source_mode);
}

// Two reparses in a row, with ids traced through both. The swap turns 1, 2, 3 into 2, 1, 3.
TEST(StructuredLifecycle, ReparseKeepsIdsByIdentifierValuesOrOffset) {
  Fixture f(kSequence);
  const auto before = f.read().item_ids;  // A, B, message
  ASSERT_EQ(before.size(), 3u);
  // Swapped participants keep their ids (matched by identifier).
  f.update([](Editor& e, ui::Window&, Cx& cx) {
    e.reparse_source("sequenceDiagram\n    participant B\n    participant A\n    A->>B: hi\n", cx);
  });
  EXPECT_EQ(f.read().item_ids, (std::vector<std::uint64_t>{before[1], before[0], before[2]}));
  // A renamed participant whose statement starts where it did keeps its id;
  // a brand-new item gets the next id.
  f.update([](Editor& e, ui::Window&, Cx& cx) {
    // C replaces B in a name of equal length, so the statements up to the first message start at
    // the same offsets as before. C and that message keep their ids in this way, and the second
    // message finds no old item to match.
    e.reparse_source("sequenceDiagram\n    participant C\n    participant A\n    A->>C: hi\n    C->>A: ok\n", cx);
  });
  const auto& ids = f.read().item_ids;
  ASSERT_EQ(ids.size(), 4u);  // C, A, message, message
  EXPECT_EQ(ids[0], before[1]);
  EXPECT_EQ(ids[1], before[0]);
  EXPECT_EQ(ids[2], before[2]);
  EXPECT_GT(ids[3], before[2]);
  EXPECT_EQ(f.read().last_item_id, *std::max_element(ids.begin(), ids.end()));
}

// In the first case Z takes the offset where A stood, but A is still found by its identifier, so Z
// gets a new id and the selected A moves from index 0 to 1. Matching by offset first would hand
// A's id, and the selection, to Z.
TEST(StructuredLifecycle, AnItemInsertedBeforeOthersTakesNoneOfTheirIds) {
  // The new item starts where the first old one did; identifiers and values win over offsets.
  struct Case {
    const char* before;
    const char* after;
    std::size_t selected;           // index selected before the edit
    std::vector<int> old_index_of;  // per new item: the old index whose id it keeps, -1 for a new id
  };
  const Case cases[] = {
      {kSequence, "sequenceDiagram\n    participant Z\n    participant A\n    participant B\n    A->>B: hi\n", 0,
       {-1, 0, 1, 2}},
      {kSequence, "sequenceDiagram\n    participant A\n    participant B\n    B->>A: new\n    A->>B: hi\n", 2,
       {0, 1, -1, 2}},
      {"pie\n    \"Dogs\" : 3\n    \"Cats\" : 2\n", "pie\n    \"Fish\" : 1\n    \"Dogs\" : 3\n    \"Cats\" : 2\n", 1,
       {-1, 0, 1}},
  };
  for (const auto& c : cases) {
    Fixture f(c.before);
    f.update([&](Editor& e, ui::Window&, Cx& cx) { e.select_item(c.selected, cx); });
    const auto old_ids = f.read().item_ids;
    const std::uint64_t old_last = f.read().last_item_id;
    f.update([&](Editor& e, ui::Window&, Cx& cx) { e.reparse_source(c.after, cx); });
    const auto& ids = f.read().item_ids;
    ASSERT_EQ(ids.size(), c.old_index_of.size()) << c.after;
    // Stays empty unless the selected old item turns up in the new list, so the same check covers
    // a kept and a dropped selection.
    std::optional<std::size_t> expected_selection;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (c.old_index_of[i] < 0) {
        EXPECT_GT(ids[i], old_last) << c.after << " item " << i;
        continue;
      }
      const auto old = static_cast<std::size_t>(c.old_index_of[i]);
      EXPECT_EQ(ids[i], old_ids[old]) << c.after << " item " << i;
      if (old == c.selected) expected_selection = i;
    }
    EXPECT_EQ(f.read().selection, expected_selection) << c.after;
  }
}

// Selection goes by item, not index. B moves from 1 to 0 and stays selected; once the message is
// removed from the text, the selection and its property inputs go with it.
TEST(StructuredLifecycle, SelectionFollowsTheItemAndIsDroppedWithIt) {
  Fixture f(kSequence);
  f.update([](Editor& e, ui::Window&, Cx& cx) { e.select_item(1, cx); });  // B
  EXPECT_EQ(f.read().property_inputs.size(), f.read().diagram->items[1].values.size());
  f.update([](Editor& e, ui::Window&, Cx& cx) {
    e.reparse_source("sequenceDiagram\n    participant B\n    participant A\n    A->>B: hi\n", cx);
  });
  EXPECT_EQ(f.read().selection, std::optional<std::size_t>(0));
  f.update([](Editor& e, ui::Window&, Cx& cx) {
    e.select_item(2, cx);  // the message
    e.reparse_source("sequenceDiagram\n    participant B\n    participant A\n", cx);
  });
  EXPECT_EQ(f.read().selection, std::nullopt);
  EXPECT_TRUE(f.read().property_inputs.empty());
}

// Three reloads, each changing more. The same text and lock cause no redraw; a new lock redraws
// but keeps the preview generation; a new text raises the generation, as the old preview no longer
// fits.
TEST(StructuredLifecycle, ReloadRedrawsAndRefreshesOnlyWhatChanged) {
  Fixture f(kStates);
  const std::uint64_t generation = f.read().preview_generation;
  const std::size_t redraws = f.redraws();
  f.update([](Editor& e, ui::Window&, Cx& cx) { e.reload_source(kStates, false, false, cx); });
  EXPECT_EQ(f.redraws(), redraws);
  EXPECT_EQ(f.read().preview_generation, generation);

  f.update([](Editor& e, ui::Window&, Cx& cx) {
    // Set by hand to show that a reload which changes something drops an open delete confirmation.
    e.confirm_delete = true;
    e.reload_source(kStates, true, false, cx);
  });
  EXPECT_GT(f.redraws(), redraws);
  EXPECT_EQ(f.read().preview_generation, generation);
  EXPECT_FALSE(f.read().confirm_delete);
  EXPECT_TRUE(f.read().source_surface.read(f.t.app()).read_only);

  f.update([](Editor& e, ui::Window&, Cx& cx) { e.reload_source("stateDiagram-v2\n    [*] --> \n", false, false, cx); });
  EXPECT_GT(f.read().preview_generation, generation);
  EXPECT_FALSE(f.read().parsed());
  EXPECT_TRUE(f.read().source_mode);
  EXPECT_EQ(f.input_text(f.read().source_surface), "stateDiagram-v2\n    [*] --> \n");
  // The host already has the text it loaded, so none of the reloads is reported back to it.
  EXPECT_TRUE(f.events().empty());
}

// With both a move and a pie form pending, the status names the move, since the answer from the
// document has to come first.
TEST(StructuredLifecycle, GuardNamesWhatIsPending) {
  Fixture f(kStates);
  struct Case {
    bool move;
    bool pie;
    std::string_view status;
    bool blocked;
  };
  const Case cases[] = {
      {false, false, "", false},
      {true, false, kWaitingForDocument, true},
      {false, true, kFinishPendingEdit, true},
      {true, true, kWaitingForDocument, true},
  };
  for (const auto& c : cases) {
    bool blocked = false;
    f.update([&](Editor& e, ui::Window&, Cx& cx) {
      // The fixture is shared by the cases, so status and pending state are cleared before each
      // one.
      e.status.clear();
      e.pending_move.reset();
      e.pie_add.reset();
      if (c.move) e.pending_move = PendingDocumentMove{};
      if (c.pie) e.pie_add = PieAddForm{};
      blocked = e.blocked_by_pending_edit(cx);
    });
    EXPECT_EQ(blocked, c.blocked);
    EXPECT_EQ(f.read().status, c.status);
  }
}

// Escape undoes one thing per press. It leaves a form alone while a move is unanswered, then
// cancels a drag, then a delete confirmation. With nothing left to cancel it tells the host, as
// Done or, with cancel_on_escape, as Cancel.
TEST(StructuredLifecycle, EscapeCancelsInnermostFirstThenReachesTheHost) {
  Fixture f(kStates);
  // A pie form with a move out stays.
  f.update([](Editor& e, ui::Window& w, Cx& cx) {
    e.pie_add = PieAddForm{};
    e.pending_move = PendingDocumentMove{};
    e.escape(w, cx);
  });
  EXPECT_TRUE(f.read().pie_add.has_value());
  f.update([](Editor& e, ui::Window& w, Cx& cx) {
    e.pie_add.reset();
    e.pending_move.reset();
    // Drag and confirmation are open together, so this press shows the order: the drag ends and
    // the confirmation survives until the next one.
    e.canvas_drag = CanvasDrag{};
    e.confirm_delete = true;
    e.escape(w, cx);
  });
  EXPECT_FALSE(f.read().canvas_drag.has_value());
  EXPECT_EQ(f.read().notice, kMoveCancelled);
  EXPECT_TRUE(f.read().confirm_delete);
  f.update([](Editor& e, ui::Window& w, Cx& cx) { e.escape(w, cx); });
  EXPECT_FALSE(f.read().confirm_delete);
  EXPECT_TRUE(f.events().empty());
  f.update([](Editor& e, ui::Window& w, Cx& cx) { e.escape(w, cx); });
  f.update([](Editor& e, ui::Window& w, Cx& cx) {
    e.cancel_on_escape = true;
    e.escape(w, cx);
  });
  ASSERT_EQ(f.events().size(), 2u);
  EXPECT_TRUE(std::holds_alternative<Ev::Done>(f.events()[0].value));
  EXPECT_TRUE(std::holds_alternative<Ev::Cancel>(f.events()[1].value));
}

// The scene is scaled into the canvas less 32 in each direction, then centred. For 432 by 232 and
// a scene of 800 by 400 that is 400 / 800 = 0.5, and the pan is (432 - 400) / 2 = 16.
TEST(StructuredLifecycle, FitCentresTheSceneAndCapsTheZoom) {
  struct Case {
    float canvas_w, canvas_h, scene_w, scene_h;
    float zoom, pan_x, pan_y;
  };
  const Case cases[] = {
      {1000, 600, 100, 50, 2.0f, 400, 250},
      {432, 232, 800, 400, 0.5f, 16, 16},
      {0, 0, 100, 100, 0.01f, -0.5f, -0.5f},
  };
  Fixture f(kStates);
  for (const auto& c : cases) {
    f.update([&](Editor& e, ui::Window&, Cx& cx) {
      // The canvas origin of 10, 20 does not enter the expected pan, which is relative to the
      // canvas.
      e.canvas_bounds = {{10, 20}, {c.canvas_w, c.canvas_h}};
      StructuredPreview p;
      p.size = {c.scene_w, c.scene_h};
      e.preview_geometry = p;
      e.fit_to_view = false;
      e.fit_preview(cx);
    });
    EXPECT_FLOAT_EQ(f.read().zoom, c.zoom);
    EXPECT_FLOAT_EQ(f.read().pan.first, c.pan_x);
    EXPECT_FLOAT_EQ(f.read().pan.second, c.pan_y);
    EXPECT_TRUE(f.read().fit_to_view);
  }
}

// Consecutive typing shares one undo step: the first change opens it and the second joins. Setting
// source mode again, though it is already on, ends the run, so the third change opens a new step.
TEST(StructuredLifecycle, SourceTypingStartsOneUndoStepPerRun) {
  Fixture f(kStates);
  f.update([](Editor& e, ui::Window& w, Cx& cx) { e.set_mode(true, w, cx); });
  // Types at the end of the text, as a user would, and drains the queue so that the change is
  // recorded before the next one.
  auto type = [&](std::string_view text) {
    f.read().source_surface.update(f.t.app(), [&](MarkupEditor& m, ui::Context<MarkupEditor>& c) {
      m.move_to(m.text().size(), c);
      m.insert_text(text, c);
    });
    f.t.run_until_parked();
  };
  type("    Busy --> Done\n");
  type("    Done --> [*]\n");
  f.update([](Editor& e, ui::Window& w, Cx& cx) { e.set_mode(true, w, cx); });
  type("    Idle --> Done\n");
  const auto c = changes(f.events());
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].before, kStates);
  EXPECT_TRUE(c[0].new_step);
  EXPECT_FALSE(c[1].new_step);
  EXPECT_TRUE(c[2].new_step);
  EXPECT_EQ(f.read().source_text, c[2].after);
  // Typing in Diagram mode never reaches the editor.
  f.update([](Editor& e, ui::Window& w, Cx& cx) { e.set_mode(false, w, cx); });
  ASSERT_FALSE(f.read().source_mode);
  type("    Done --> Idle\n");
  EXPECT_EQ(changes(f.events()).size(), 3u);
}

}  // namespace
}  // namespace structured_diagram_editor
