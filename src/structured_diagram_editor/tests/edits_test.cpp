/*
 * Exercises edits made through the structured editor and the change events they send out. Property
 * edits and operations take effect at once, while card moves, inline labels and contextual adds
 * send a proposal and stay open until apply_document_answer brings back a text and a verdict.
 * Tests act inside f.update and then check the state through f.read(), with changes(f.events())
 * giving the edits sent so far. Item indices shift when text is inserted or moved, so ids and
 * texts are captured before an edit and compared afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core_fixture.h"
#include "diagram_model/parse.h"
#include "structured_diagram_editor/contextual_add.h"
#include "structured_diagram_editor/inline.h"
#include "structured_diagram_editor/tests/sample_diagrams.h"

namespace structured_diagram_editor {
namespace {

using testing::changes;
using testing::Cx;
using testing::Editor;
using testing::Fixture;

using testing::kBoard;
using testing::kSequence;
// Parses to two items: the class at index 0 and its member at index 1. The inline tests rely on
// these positions.
constexpr const char* kClass = "classDiagram\n    class Animal\n    Animal : +name\n";

// Builds preview geometry by hand, so a test decides which items have a hit area and where. The
// 400 by 300 size matters too: an item without a hit area gets its label box at half of it, 200,
// 150.
StructuredPreview boxes(std::vector<PreviewItemRect> rects) {
  StructuredPreview p;
  p.size = {400, 300};
  p.hit_areas = std::move(rects);
  return p;
}

// Ids grow as items are created, so an id above the last one handed out before the edit marks a
// new item. An empty index gives false before it can be dereferenced.
bool is_new_id(Fixture& f, std::uint64_t old_last, std::optional<std::size_t> index) {
  return index && f.read().item_ids[*index] > old_last;
}

// The property inputs are filled by select_item and left untouched, so applying them yields a
// status message and no change event. An event here would put an empty step in the host's history.
TEST(StructuredApply, UnchangedPropertiesChangeNothing) {
  Fixture f(kBoard);
  f.update([](Editor& e, ui::Window&, Cx& cx) {
    e.select_item(1, cx);
    e.apply_properties(cx);
  });
  EXPECT_EQ(f.read().status, kNoChanges);
  EXPECT_TRUE(f.events().empty());
}

// Follows one property edit from input to text. Selecting comes first, in its own update, because
// the property inputs belong to the selected item. Afterwards index 1 must still be selected,
// carry the same id, and show the new value in both the source surface and its input.
TEST(StructuredApply, PropertiesKeepTheItemSelectedUnderItsId) {
  Fixture f(kBoard);
  f.update([](Editor& e, ui::Window&, Cx& cx) { e.select_item(1, cx); });
  const std::uint64_t id = f.read().item_ids[1];
  f.set_input(f.read().property_inputs[0], "Alpha");
  f.update([](Editor& e, ui::Window&, Cx& cx) { e.apply_properties(cx); });
  const auto c = changes(f.events());
  ASSERT_EQ(c.size(), 1u);
  // The event carries the whole text before and after the edit, and its after must equal what the
  // editor itself now holds.
  EXPECT_EQ(c[0].before, kBoard);
  EXPECT_EQ(c[0].after, f.read().source_text);
  EXPECT_TRUE(c[0].new_step);
  EXPECT_NE(f.read().source_text.find("Alpha"), std::string::npos);
  EXPECT_EQ(f.read().status, kDiagramUpdated);
  EXPECT_EQ(f.read().selection, std::optional<std::size_t>(1));
  EXPECT_EQ(f.read().item_ids[1], id);
  EXPECT_EQ(f.input_text(f.read().source_surface), f.read().source_text);
  EXPECT_EQ(f.input_text(f.read().property_inputs[0]), "Alpha");
}

// Adding runs once for three diagram kinds. The sequence and state cases add with no anchor item,
// while the card is added relative to card 1, which is selected first.
TEST(StructuredApply, AddingSelectsTheNewItem) {
  struct Case {
    const char* text;
    std::optional<std::size_t> selected;
    ItemKind kind;
  };
  const Case cases[] = {
      {kSequence, std::nullopt, ItemKind::Participant},
      {kBoard, 1, ItemKind::Card},
      {"stateDiagram-v2\n    [*] --> Idle\n    Idle --> Busy\n", std::nullopt, ItemKind::State},
  };
  for (const auto& c : cases) {
    Fixture f(c.text);
    // Taken before the add, because adding raises last_item_id and the new item could no longer be
    // told from the old ones.
    const std::uint64_t last = f.read().last_item_id;
    f.update([&](Editor& e, ui::Window&, Cx& cx) {
      if (c.selected) e.select_item(*c.selected, cx);
      e.apply_operation(diagram_editing::AddItem{c.selected, c.kind}, cx);
    });
    // The status is printed on failure because a refused operation explains itself there and sends
    // no event.
    ASSERT_EQ(changes(f.events()).size(), 1u) << c.text << f.read().status;
    ASSERT_TRUE(f.read().selection) << c.text;
    EXPECT_EQ(f.read().diagram->items[*f.read().selection].kind, c.kind) << c.text;
    EXPECT_TRUE(is_new_id(f, last, f.read().selection)) << c.text;
  }
}

// Covers two reasons for an edit to have no effect. The delete meets a locked editor; the reload
// then lifts the lock with the same text, so the move of item 0, the first column, is refused on
// its own account. The refusal leaves a status for the user but no event.
TEST(StructuredApply, RefusalsAndLocksLeaveTheTextAlone) {
  Fixture f(kBoard, true);
  f.update([](Editor& e, ui::Window&, Cx& cx) { e.apply_operation(diagram_editing::DeleteItem{1}, cx); });
  EXPECT_EQ(f.read().source_text, kBoard);
  f.update([](Editor& e, ui::Window&, Cx& cx) {
    e.reload_source(kBoard, false, false, cx);
    e.apply_operation(diagram_editing::MoveItem{0, false}, cx);
  });
  EXPECT_EQ(f.read().source_text, kBoard);
  EXPECT_FALSE(f.read().status.empty());
  EXPECT_TRUE(f.events().empty());
}

// Follows a card move from proposal to acceptance. The move sends its event at once, yet
// source_text stays on the old board and the preview is marked stale until the document answers.
TEST(StructuredDocumentMove, ProposalWaitsForTheDocument) {
  Fixture f(kBoard);
  f.update([](Editor& e, ui::Window&, Cx& cx) { e.select_item(1, cx); });
  // Card a changes its index when it moves, so its id is kept here to find it again after the
  // answer.
  const auto ids = f.read().item_ids;
  f.update([](Editor& e, ui::Window&, Cx& cx) { e.move_card_to_column(1, 3, cx); });
  auto c = changes(f.events());
  ASSERT_EQ(c.size(), 1u);
  EXPECT_TRUE(c[0].new_step);
  EXPECT_EQ(f.read().source_text, kBoard);
  EXPECT_TRUE(f.read().preview_stale);
  // Selecting another item during the wait is turned down with a status. Card a therefore stays
  // selected, which the last checks depend on.
  f.update([](Editor& e, ui::Window&, Cx& cx) { e.select_item(2, cx); });
  EXPECT_EQ(f.read().status, kWaitingForDocument);
  const std::string after = c[0].after;
  // An answer with another text does not end the wait.
  f.update([](Editor& e, ui::Window&, Cx& cx) { e.apply_document_answer("kanban\n", true, cx); });
  EXPECT_TRUE(f.read().pending_move.has_value());
  // The answer is matched by its text: the very text that was proposed ends the wait and becomes
  // the source.
  f.update([&](Editor& e, ui::Window&, Cx& cx) { e.apply_document_answer(after, true, cx); });
  EXPECT_FALSE(f.read().pending_move.has_value());
  EXPECT_EQ(f.read().source_text, after);
  EXPECT_EQ(f.read().notice, "Card moved. Layout is automatic.");
  // Card a moved after Done and kept its id; it is still selected.
  ASSERT_TRUE(f.read().selection);
  EXPECT_EQ(f.read().item_ids[*f.read().selection], ids[1]);
  EXPECT_EQ(f.read().diagram->items[*f.read().selection].values[0], "A");
  EXPECT_EQ(f.input_text(f.read().source_surface), after);
}

// Two ways for a move to fail: the document says no, or it says yes after the host has loaded
// another text. In the second case the accepted text was built from the old board, so taking it
// would overwrite the newer load.
TEST(StructuredDocumentMove, RefusedOrOvertakenAnswersKeepTheText) {
  struct Case {
    bool accepted;
    const char* reload;  // a text the host loaded in between
  };
  const Case cases[] = {{false, nullptr}, {true, "kanban\n  todo[Todo]\n    a[A]\n"}};
  for (const auto& c : cases) {
    Fixture f(kBoard);
    f.update([](Editor& e, ui::Window&, Cx& cx) { e.move_card_to_column(1, 3, cx); });
    // Using at(0) makes a missing proposal throw and fail the test, where a plain index would read
    // past the end.
    const std::string after = changes(f.events()).at(0).after;
    f.update([&](Editor& e, ui::Window&, Cx& cx) {
      if (c.reload) e.reload_source(c.reload, false, false, cx);
      e.apply_document_answer(after, c.accepted, cx);
    });
    EXPECT_FALSE(f.read().pending_move.has_value());
    // The text that stays is the latest one loaded: the reloaded board where there was a reload,
    // otherwise the starting one.
    EXPECT_EQ(f.read().source_text, c.reload ? c.reload : kBoard);
    EXPECT_EQ(f.read().notice, "The document did not accept the move. Select the connection and try again.");
  }
}

// Which value opens for editing depends on the item's kind. The slot is an index into the item's
// values, so the input must start with values[slot]; an empty slot means no inline edit opens at
// all.
TEST(StructuredInline, OpensOnTheItemsEditableValue) {
  struct Case {
    const char* text;
    std::size_t item;
    std::optional<std::size_t> slot;
  };
  const Case cases[] = {
      {kClass, 1, 1},                          // a member edits its signature
      {kSequence, 2, 3},                       // a message edits its text
      {"gantt\n    title Plan\n    dateFormat YYYY-MM-DD\n    section A\n    T1 :t1, 2026-01-03, 2d\n", 0,
       std::nullopt},                          // the title has no inline editor
  };
  for (const auto& c : cases) {
    Fixture f(c.text);
    // The geometry has to be in place before the edit begins, since the label box is taken from
    // the item's hit area at that moment.
    f.set_geometry(boxes({{c.item, 10, 20, 50, 30}}));
    f.update([&](Editor& e, ui::Window& w, Cx& cx) { e.begin_inline_edit(c.item, w, cx); });
    // Compared with an assert because the lines below dereference inline_edit, which is empty for
    // the title.
    ASSERT_EQ(f.read().inline_edit.has_value(), c.slot.has_value()) << c.text;
    if (!c.slot) continue;
    const InlineLabelEdit& edit = *f.read().inline_edit;
    EXPECT_EQ(edit.slot, *c.slot);
    EXPECT_EQ(edit.label_box, (SceneRect{10, 20, 50, 30}));
    EXPECT_EQ(f.input_text(edit.input), f.read().diagram->items[c.item].values[*c.slot]);
    EXPECT_EQ(f.read().selection, std::optional<std::size_t>(c.item));
  }
  Fixture f(kClass);
  // With no hit areas the edit still opens, on a 160 by 40 box placed at 200, 150, half of the 400
  // by 300 preview size.
  f.set_geometry(boxes({}));
  f.update([](Editor& e, ui::Window& w, Cx& cx) { e.begin_inline_edit(0, w, cx); });
  ASSERT_TRUE(f.read().inline_edit);
  EXPECT_EQ(f.read().inline_edit->label_box, (SceneRect{200, 150, 160, 40}));
}

// Walks one label through every outcome in order: closed unchanged, proposed, refused, proposed
// again, accepted. The edit stays open for as long as the proposal is unanswered, and a refusal
// keeps it open for another try.
TEST(StructuredInline, LabelProposalRoundTrip) {
  Fixture f(kBoard);
  f.set_geometry(boxes({{1, 10, 20, 50, 30}}));
  f.update([](Editor& e, ui::Window& w, Cx& cx) {
    e.begin_inline_edit(1, w, cx);
    e.apply_inline_edit(cx);  // unchanged: closes without a proposal
  });
  EXPECT_FALSE(f.read().inline_edit);
  EXPECT_TRUE(f.events().empty());

  f.update([](Editor& e, ui::Window& w, Cx& cx) { e.begin_inline_edit(1, w, cx); });
  // The padded input checks trimming: the proposal must contain a[Alpha] without the spaces.
  f.set_input(f.read().inline_edit->input, "  Alpha ");
  f.update([](Editor& e, ui::Window&, Cx& cx) { e.apply_inline_edit(cx); });
  auto c = changes(f.events());
  ASSERT_EQ(c.size(), 1u);
  EXPECT_TRUE(c[0].new_step);
  EXPECT_NE(c[0].after.find("a[Alpha]"), std::string::npos);
  // The input is locked during the wait, so what the user sees cannot drift from the text that was
  // proposed.
  EXPECT_TRUE(f.read().inline_edit->input.read(f.t.app()).read_only);
  // While the proposal is out, Apply, Cancel and Escape do nothing.
  f.update([](Editor& e, ui::Window& w, Cx& cx) {
    e.apply_inline_edit(cx);
    e.cancel_inline_edit(cx);
    e.escape(w, cx);
  });
  EXPECT_TRUE(f.read().inline_edit);
  EXPECT_EQ(changes(f.events()).size(), 1u);
  // Refused: open and editable again; Apply proposes again.
  f.update([&](Editor& e, ui::Window&, Cx& cx) { e.apply_document_answer(c[0].after, false, cx); });
  ASSERT_TRUE(f.read().inline_edit);
  EXPECT_FALSE(f.read().inline_edit->proposal);
  EXPECT_FALSE(f.read().inline_edit->input.read(f.t.app()).read_only);
  EXPECT_EQ(f.read().status, inline_label::kLabelRefused);
  // Nothing was retyped after the refusal, so the second proposal starts from the same source and
  // the same label as the first.
  f.update([](Editor& e, ui::Window&, Cx& cx) { e.apply_inline_edit(cx); });
  ASSERT_EQ(changes(f.events()).size(), 2u);
  const std::uint64_t id = f.read().item_ids[1];
  // The first proposal's text can serve as the answer to the second because both describe the same
  // edit of the same board.
  f.update([&](Editor& e, ui::Window&, Cx& cx) { e.apply_document_answer(c[0].after, true, cx); });
  EXPECT_FALSE(f.read().inline_edit);
  EXPECT_EQ(f.read().source_text, c[0].after);
  EXPECT_EQ(f.read().status, inline_label::kLabelUpdated);
  EXPECT_EQ(f.read().item_ids[1], id);
  EXPECT_EQ(f.read().selection, std::optional<std::size_t>(1));
}

// The board is replaced between opening the label and applying it, within one update. The edit's
// index was taken from the old diagram and could now name another item, so Apply refuses and sends
// nothing. The typed label stays in the input.
TEST(StructuredInline, ApplyRefusesWhenTheDiagramChangedUnderIt) {
  Fixture f(kBoard);
  f.set_geometry(boxes({{1, 10, 20, 50, 30}}));
  f.update([](Editor& e, ui::Window& w, Cx& cx) { e.begin_inline_edit(1, w, cx); });
  f.set_input(f.read().inline_edit->input, "Alpha");
  f.update([](Editor& e, ui::Window&, Cx& cx) {
    e.reload_source("kanban\n  todo[Todo]\n    a[A]\n", false, false, cx);
    e.apply_inline_edit(cx);
  });
  EXPECT_EQ(f.read().status, inline_label::kChangedOrLocked);
  EXPECT_TRUE(f.events().empty());
  EXPECT_EQ(f.input_text(f.read().inline_edit->input), "Alpha");
}

// Calls label_operation directly, without an editor, to check how it carries ids over. The keys 41
// and 42 stand for the two items of the class diagram.
TEST(StructuredInline, LabelKeysSkipIndicesPastTheKeyList) {
  const auto diagram = diagram_editing::parse_editable_diagram(kClass);
  ASSERT_TRUE(diagram);
  ASSERT_EQ(diagram->items.size(), 2u);
  // Index 1 is the member and slot 1 its signature, the same pair that begin_inline_edit picks for
  // this text.
  InlineLabelEdit edit;
  edit.index = 1;
  edit.slot = 1;
  // Both items keyed: both keys carried over, in item order.
  auto full = inline_label::label_operation(edit, " +age ", *diagram, {41, 42});
  ASSERT_TRUE(full) << full.error();
  EXPECT_NE(full->source.find("+age"), std::string::npos) << full->source;
  EXPECT_EQ(full->ids_after, (std::vector<std::uint64_t>{41, 42}));
  // A key list shorter than the items still gives the change; the missing key is skipped.
  auto short_keys = inline_label::label_operation(edit, "+age", *diagram, {41});
  ASSERT_TRUE(short_keys) << short_keys.error();
  // The first call passes the label with spaces around it and this one without, so equal sources
  // also show that the label is trimmed. The short key list affects ids_after alone.
  EXPECT_EQ(short_keys->source, full->source);
  EXPECT_EQ(short_keys->ids_after, (std::vector<std::uint64_t>{41}));
}

// An attribute has several editable fields behind one label. Switching is allowed while the input
// is unchanged; once it differs from the stored value, the switch is refused, so a half-typed
// value is not lost.
TEST(StructuredInline, AttributeFieldChipsNeedTheFieldApplied) {
  Fixture f("erDiagram\n    CUSTOMER {\n        string name \"full name\"\n    }\n");
  // Looks the attribute up by kind instead of assuming its index. The loop has no bound and ends
  // because the text above declares one attribute.
  std::size_t attribute = 0;
  while (f.read().diagram->items[attribute].kind != ItemKind::Attribute) ++attribute;
  f.set_geometry(boxes({{attribute, 10, 20, 50, 30}}));
  f.update([&](Editor& e, ui::Window& w, Cx& cx) {
    e.begin_inline_edit(attribute, w, cx);
    e.switch_inline_field(3, w, cx);
  });
  ASSERT_TRUE(f.read().inline_edit);
  EXPECT_EQ(f.read().inline_edit->slot, 3u);
  EXPECT_EQ(f.input_text(f.read().inline_edit->input), "full name");
  f.set_input(f.read().inline_edit->input, "changed");
  // Slot 3 now holds "changed" without having been applied, so the request for slot 1 leaves the
  // edit where it is and sets the status.
  f.update([](Editor& e, ui::Window& w, Cx& cx) { e.switch_inline_field(1, w, cx); });
  EXPECT_EQ(f.read().inline_edit->slot, 3u);
  EXPECT_EQ(f.read().status, inline_label::kChooseFieldFirst);
}

// Three activations share one rectangle, so a click alone cannot say which is meant. Repeated
// single clicks step through them from the last to the first and wrap around, while a double click
// keeps the current one so that it can be opened.
TEST(StructuredInline, OverlappingActivationsCycleOnSingleClicks) {
  Fixture f("sequenceDiagram\n    A->>B: one\n    A->>B: two\n    A->>B: three\n");
  StructuredPreview p = boxes({});
  // Items 2, 3 and 4 get the same box, from 10, 10 with size 20 by 40, which contains the clicked
  // point 15, 15.
  for (std::uint64_t i : {2, 3, 4}) p.activations.push_back({i, 10, 10, 20, 40});
  f.set_geometry(p);
  std::vector<std::size_t> picked;
  // The values are click counts. The four single clicks pick 4, 3, 2 and then 4 again; the double
  // click stays on 4.
  for (std::size_t clicks : {1, 1, 1, 1, 2}) {
    f.update([&](Editor& e, ui::Window&, Cx& cx) { picked.push_back(e.select_at_point(0, 15, 15, clicks, cx)); });
    EXPECT_EQ(f.read().status, inline_label::kOverlappingActivations);
  }
  EXPECT_EQ(picked, (std::vector<std::size_t>{4, 3, 2, 4, 4}));
  // No activation covers 300, 300, so the item passed as the first argument is returned.
  f.update([&](Editor& e, ui::Window&, Cx& cx) { picked.push_back(e.select_at_point(1, 300, 300, 1, cx)); });
  EXPECT_EQ(picked.back(), 1u);
}

// A contextual add shows the new card at once in the diagram, while source_text waits for the
// document. After acceptance the label edit stays open for naming, so one card takes two
// proposals: the insertion, then its name.
TEST(StructuredStaging, KanbanCardIsProposedAndNamedAfterAcceptance) {
  Fixture f(kBoard);
  f.set_geometry(boxes({{2, 10, 20, 50, 30}}));
  // Four ids before the add. The staged card lands at index 3, which pushes Done from 3 to 4, and
  // its id has to move along with it.
  const auto ids = f.read().item_ids;
  f.update([](Editor& e, ui::Window& w, Cx& cx) {
    e.select_item(2, cx);
    e.contextual_add(w, cx);
  });
  auto c = changes(f.events());
  ASSERT_EQ(c.size(), 1u) << f.read().status;
  EXPECT_TRUE(c[0].new_step);
  const InlineLabelEdit& edit = *f.read().inline_edit;
  EXPECT_TRUE(edit.new_node);
  EXPECT_EQ(edit.index, 3u);  // after the column's last card
  // The new card has no hit area of its own yet, so its label box is that of the card it was added
  // from.
  EXPECT_EQ(edit.label_box, (SceneRect{10, 20, 50, 30}));
  EXPECT_EQ(f.read().source_text, kBoard);
  EXPECT_EQ(f.read().diagram->items.size(), 5u);
  EXPECT_EQ(f.read().item_ids[4], ids[3]);  // Done keeps its id
  // Selecting something else is held back as well, since the staged card exists in the diagram but
  // not yet in the source.
  f.update([](Editor& e, ui::Window&, Cx& cx) { e.select_item(0, cx); });
  EXPECT_EQ(f.read().status, kFinishPendingEdit);

  f.update([&](Editor& e, ui::Window&, Cx& cx) { e.apply_document_answer(c[0].after, true, cx); });
  ASSERT_TRUE(f.read().inline_edit);
  EXPECT_EQ(f.read().status, inline_label::kItemAdded);
  EXPECT_EQ(f.read().source_text, c[0].after);
  // Acceptance unlocks the input again, which the naming below needs.
  EXPECT_FALSE(f.read().inline_edit->input.read(f.t.app()).read_only);
  f.set_input(f.read().inline_edit->input, "Gamma");
  f.update([](Editor& e, ui::Window&, Cx& cx) { e.apply_inline_edit(cx); });
  c = changes(f.events());
  ASSERT_EQ(c.size(), 2u);
  EXPECT_FALSE(c[1].new_step);  // the name joins the card's undo step
}

// T1 is selected, not the last task of its section, yet the new task must come after T2. It takes
// index 3, between T2 and section B.
TEST(StructuredStaging, GanttTaskGoesToTheEndOfItsSection) {
  Fixture f("gantt\n    dateFormat YYYY-MM-DD\n    section A\n    T1 :t1, 2026-01-03, 2d\n    T2 :t2, 2026-01-05, 1d\n"
            "    section B\n    T3 :t3, 2026-01-07, 1d\n");
  f.set_geometry(boxes({{1, 10, 20, 50, 30}}));
  const auto ids = f.read().item_ids;  // section A, T1, T2, section B, T3
  ASSERT_EQ(f.read().diagram->items[1].kind, ItemKind::Task);
  f.update([](Editor& e, ui::Window& w, Cx& cx) {
    e.select_item(1, cx);
    e.contextual_add(w, cx);
  });
  const auto c = changes(f.events());
  ASSERT_EQ(c.size(), 1u) << f.read().status;
  ASSERT_TRUE(f.read().inline_edit);
  EXPECT_EQ(f.read().inline_edit->index, 3u);
  // The two comparisons work as a pair. A task name missing from the text gives npos, the largest
  // value, which would pass this check but fail the next one.
  EXPECT_LT(c[0].after.find("T2"), c[0].after.find(f.read().diagram->items[3].values[0]));
  EXPECT_LT(c[0].after.find(f.read().diagram->items[3].values[0]), c[0].after.find("section B"));
  EXPECT_EQ(f.read().item_ids[4], ids[3]);  // section B keeps its id
  // The starting ids rise in item order, so the last of them is the highest, and a larger id is a
  // new one.
  EXPECT_GT(f.read().item_ids[3], ids.back());
}

// A refused insertion has to undo the staging completely: text, items and ids must equal the
// copies taken before the add. The selection is cleared, and the label edit stays open, marked as
// failed, until Escape closes it.
TEST(StructuredStaging, RefusedNodeRestoresTheDiagram) {
  Fixture f("mindmap\n  Root\n    Child\n");
  f.set_geometry(boxes({{1, 10, 20, 50, 30}}));
  const auto ids = f.read().item_ids;
  // A copy of the items, since the add changes the diagram in place of the one read here.
  const auto items = f.read().diagram->items;
  f.update([](Editor& e, ui::Window& w, Cx& cx) {
    e.select_item(1, cx);
    e.contextual_add(w, cx);
  });
  auto c = changes(f.events());
  ASSERT_EQ(c.size(), 1u) << f.read().status;
  f.update([&](Editor& e, ui::Window&, Cx& cx) { e.apply_document_answer(c[0].after, false, cx); });
  EXPECT_EQ(f.read().source_text, "mindmap\n  Root\n    Child\n");
  EXPECT_EQ(f.read().diagram->items, items);
  EXPECT_EQ(f.read().item_ids, ids);
  EXPECT_EQ(f.read().selection, std::nullopt);
  ASSERT_TRUE(f.read().inline_edit);
  EXPECT_TRUE(f.read().inline_edit->failed);
  EXPECT_EQ(f.read().status, inline_label::kNodeRefused);
  f.update([](Editor& e, ui::Window& w, Cx& cx) {
    e.apply_inline_edit(cx);
    // The status is checked between the two calls, inside the update, because the escape that
    // follows may replace it.
    EXPECT_EQ(e.status, inline_label::kChangedOrLocked);
    e.escape(w, cx);
  });
  EXPECT_FALSE(f.read().inline_edit);
}

// Entry i of the map names the old index now shown at position i, and an empty entry marks the new
// item. With three items and position 1, the old items 1 and 2 move to 2 and 3. A position past
// the end is brought back to it: 5 in an empty list gives one new entry.
TEST(StructuredStaging, InsertionMapsNameEveryOldItem) {
  using M = StagingMap;
  EXPECT_EQ(contextual_add::insertion_map(3, 1), (M{0, std::nullopt, 1, 2}));
  EXPECT_EQ(contextual_add::insertion_map(2, 2), (M{0, 1, std::nullopt}));
  EXPECT_EQ(contextual_add::insertion_map(0, 5), (M{std::nullopt}));
}

}  // namespace
}  // namespace structured_diagram_editor
