// Overlay strokes over the preview, stable item keys and the item lookups.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/ui/test/test_app.h"
#include "structured_diagram_editor/item_lookups.h"
#include "structured_diagram_editor/preview_strokes.h"
#include "structured_diagram_editor/sequence_structure_preview.h"

namespace structured_diagram_editor {
namespace {

namespace cd = connection_drag;

// Colour given to each overlay description in these stroke tests, so a path built from one must
// carry it as its stroke.
const ui::Hsla kAccent{0.6f, 0.5f, 0.5f, 1.0f};
// The origin differs from zero and between x and y, so a forgotten offset or swapped axes changes
// the expected numbers.
const ui::Bounds kCanvas{{100, 50}, {400, 300}};

// ---- Strokes ------------------------------------------------------------------------

TEST(PreviewStrokes, DragLineIsOffsetByTheCanvasOrigin) {
  // Positions go in relative to the canvas and come out in window coordinates: (10, 20) plus the
  // origin (100, 50) gives (110, 70), and (30, 40) gives (130, 90).
  auto path = cd::drag_line_path({kAccent, {10, 20}, {30, 40}}, kCanvas);
  ASSERT_TRUE(path.has_value());
  ASSERT_EQ(path->points.size(), 2u);
  EXPECT_FLOAT_EQ(path->points[0].x, 110);
  EXPECT_FLOAT_EQ(path->points[0].y, 70);
  EXPECT_FLOAT_EQ(path->points[1].x, 130);
  EXPECT_FLOAT_EQ(path->points[1].y, 90);
  EXPECT_FLOAT_EQ(path->stroke_width, 2);
  EXPECT_EQ(path->stroke, kAccent);
  EXPECT_FALSE(path->fill.has_value());
  // A pointer that has not moved draws nothing.
  EXPECT_FALSE(cd::drag_line_path({kAccent, {10, 20}, {10, 20}}, kCanvas).has_value());
}

TEST(PreviewStrokes, ConnectionPathFollowsEveryPoint) {
  // The middle point gets x 5 + 100 = 105 and the last one y 0 + 50 = 50. Checking different axes
  // on different points shows that both offsets reach beyond the first point.
  auto path = cd::connection_path({{{0, 0}, {5, 5}, {10, 0}}, kAccent}, kCanvas);
  ASSERT_TRUE(path.has_value());
  ASSERT_EQ(path->points.size(), 3u);
  EXPECT_FLOAT_EQ(path->points[1].x, 105);
  EXPECT_FLOAT_EQ(path->points[2].y, 50);
  EXPECT_FLOAT_EQ(path->stroke_width, 2);
  // One point, or none, forms no segment, so the result is an empty optional and not a path with
  // too few points.
  EXPECT_FALSE(cd::connection_path({{{1, 1}}, kAccent}, kCanvas).has_value());
  EXPECT_FALSE(cd::connection_path({{}, kAccent}, kCanvas).has_value());
}

TEST(PreviewStrokes, SelfMessageLoopHighlightsAllItsPoints) {
  // The second argument is a margin added to both axes: the curve starts at (100, 200), so the
  // first preview point is (116, 216). The 25 points make 24 equal steps, which puts index 12
  // exactly half way.
  const auto loop = sequence_structure_preview::to_preview_points(sequence_structure_preview::self_message_curve(100, 200), 16);
  ASSERT_EQ(loop.size(), 25u);
  EXPECT_FLOAT_EQ(loop.front().first, 116);
  EXPECT_FLOAT_EQ(loop.front().second, 216);
  EXPECT_FLOAT_EQ(loop.back().second, 246);
  // Half way the curve swings 30 px out (0.75 x 40).
  EXPECT_FLOAT_EQ(loop[12].first, 146);
  // With the canvas at (0, 0) there is no offset to check; what counts is that all 25 loop points
  // survive, the inner ones included.
  auto path = cd::connection_path({loop, kAccent}, {{0, 0}, {1, 1}});
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(path->points.size(), 25u);
}

TEST(PreviewStrokes, SliceOutlineIsTwoRadiiAndAnArc) {
  // The render passes a zoomed wedge: centre (c + 16) x 2, radius r x 2.
  const float zoom = 2;
  // The centre comes to (392, 432) and the radius to 280. Margin and zoom are already applied
  // here, so slice_outline_path has just the canvas origin left to add.
  cd::SliceOutline outline{kAccent, {(180 + 16) * zoom, (200 + 16) * zoom}, 0, std::numbers::pi / 2, 140 * zoom};
  auto path = cd::slice_outline_path(outline, kCanvas);
  ASSERT_TRUE(path.has_value());
  // The 83 points are the centre, 81 arc points for 80 segments, and the centre again. Starting
  // and ending there gives the two straight radii.
  ASSERT_EQ(path->points.size(), 83u);
  EXPECT_FLOAT_EQ(path->stroke_width, 3);
  const ui::Point centre{100 + 392, 50 + 432};
  EXPECT_EQ(path->points.front(), centre);
  EXPECT_EQ(path->points.back(), centre);
  // Arc start at angle 0 and end at pi/2 (down on screen), 280 px out.
  EXPECT_NEAR(path->points[1].x, centre.x + 280, 1e-3);
  // At angle 0 the arc starts level with the centre and to its right. Window y grows downwards, so
  // the angle pi/2 ends below the centre and not above it.
  EXPECT_NEAR(path->points[1].y, centre.y, 1e-3);
  EXPECT_NEAR(path->points[81].x, centre.x, 1e-3);
  EXPECT_NEAR(path->points[81].y, centre.y + 280, 1e-3);
  // Indices 0 and 82 are the centre itself and would have distance 0, so the loop covers just the
  // arc points 1 to 81.
  for (std::size_t i = 1; i <= 81; ++i)
    EXPECT_NEAR(std::hypot(path->points[i].x - centre.x, path->points[i].y - centre.y), 280, 1e-2) << i;
}

// ---- Item keys --------------------------------------------------------------------

TEST(PreviewItemKeys, KeysFollowTheIndicesOrder) {
  const std::vector<std::uint64_t> keys = {11, 12, 13, 14};
  // The result follows the order of the indices and is not sorted: 2, 0, 3 pick 13, 11, 14.
  EXPECT_EQ(cd::item_keys_for_indices({2, 0, 3}, keys), (std::vector<std::uint64_t>{13, 11, 14}));
  EXPECT_EQ(cd::item_keys_for_indices({}, keys), std::vector<std::uint64_t>{});
  // Index 9 lies past the four keys. It is skipped without a placeholder, so the result can be
  // shorter than the index list.
  EXPECT_EQ(cd::item_keys_for_indices({1, 9}, keys), std::vector<std::uint64_t>{12});
}

// ---- Lookups ----------------------------------------------------------------------

EditableItem item(ItemKind kind, std::string id, std::vector<std::string> values = {}) {
  // Leaving out the values is enough for lookups that go by kind and id alone.
  return EditableItem{.values = std::move(values), .id = std::move(id), .kind = kind};
}

TEST(ItemLookups, HasPropertiesTrimsOnlyTheEditedThirdValue) {
  // The item every case is compared with; its third value is the event and its fourth the
  // container.
  const EditableItem transition = item(ItemKind::Transition, "", {"A", "B", "go", "Parent"});
  // Each row changes one thing against the first, so a failing name points at the rule that broke.
  // White space around the event is ignored, including the Unicode spaces U+00A0 and U+3000, while
  // case, container, origin and kind must match exactly.
  struct Case {
    const char* name;
    ItemKind kind;
    std::vector<std::string> edited;
    bool expected;
  } cases[] = {
      {"equal", ItemKind::Transition, {"A", "B", "go", "Parent"}, true},
      {"event with spaces", ItemKind::Transition, {"A", "B", "  go\t", "Parent"}, true},
      {"event with no-break spaces", ItemKind::Transition, {"A", "B", "\u00a0go\u3000", "Parent"}, true},
      {"event in other case", ItemKind::Transition, {"A", "B", "Go", "Parent"}, false},
      {"other container", ItemKind::Transition, {"A", "B", "go", ""}, false},
      {"from differs", ItemKind::Transition, {"X", "B", "go", "Parent"}, false},
      {"other kind", ItemKind::StateNote, {"A", "B", "go", "Parent"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(item_has_properties(c.kind, c.edited, transition), c.expected) << c.name;
}

TEST(ItemLookups, ContainerChangeOnlyForNotesAndTransitions) {
  // The fourth value is the container after the edit; an item has moved when its own fourth value
  // differs from "Other".
  const std::vector<std::string> edited = {"A", "B", "go", "Other"};
  // The container differs here too, yet a State gives no result: the kind is tested as well as the
  // value.
  EXPECT_FALSE(container_change_item(item(ItemKind::State, "A", {"A", "", "", "Parent"}), edited));
  EXPECT_FALSE(container_change_item(std::nullopt, edited));
  EXPECT_FALSE(container_change_item(item(ItemKind::Transition, "", {"A", "B", "go", "Other"}), edited));
  // The returned item still holds the old container "Parent", so the caller gets the state before
  // the edit and not the edited values.
  auto moved = container_change_item(item(ItemKind::Transition, "", {"A", "B", "go", "Parent"}), edited);
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->values[3], "Parent");
  // An empty container compared with "Other" is also a change, so a note moved into a container
  // from the top level counts.
  EXPECT_TRUE(container_change_item(item(ItemKind::StateNote, "", {"A", "Left", "hi", ""}), edited));
}

TEST(ItemLookups, FindByName) {
  // "Ann" occurs as two participants and an attribute, which tests duplicates and kinds together:
  // the lowest matching index wins, and an equal name of another kind is passed over.
  const std::vector<EditableItem> items = {item(ItemKind::Class, "Shop"),      item(ItemKind::Participant, "Ann"),
                                           item(ItemKind::Participant, "Ann"), item(ItemKind::Entity, "ORDER"),
                                           item(ItemKind::Attribute, "Ann")};
  EXPECT_EQ(find_participant(items, "Ann"), 1u);
  EXPECT_EQ(find_participant(items, "Shop"), std::nullopt);
  EXPECT_EQ(find_entity_or_class(items, "Shop"), 0u);
  EXPECT_EQ(find_entity_or_class(items, "ORDER"), 3u);
  EXPECT_EQ(find_entity_or_class(items, "Ann"), std::nullopt);
}

TEST(ItemLookups, NewAttributeIsTheFirstWithAnUnknownName) {
  const std::vector<EditableItem> now = {item(ItemKind::Entity, "A"), item(ItemKind::Attribute, "old"),
                                         item(ItemKind::Attribute, "fresh"), item(ItemKind::Attribute, "later")};
  EditableDiagram before;
  // "later" was known before as a Title, not as an Attribute. The last check of this test depends
  // on that: a name counts as known whatever kind of item carried it.
  before.items = {item(ItemKind::Entity, "A"), item(ItemKind::Attribute, "old"), item(ItemKind::Title, "later")};
  EXPECT_EQ(find_new_attribute(now, before), 2u);
  // With no earlier diagram no name is known, so the first attribute, index 1, is new. The entity
  // at index 0 is passed over for its kind. An empty diagram gives the same answer.
  EXPECT_EQ(find_new_attribute(now, std::nullopt), 1u);
  EXPECT_EQ(find_new_attribute(now, EditableDiagram{}), 1u);
  before.items.push_back(item(ItemKind::Attribute, "fresh"));
  EXPECT_EQ(find_new_attribute(now, before), std::nullopt);
}

TEST(ItemLookups, SnapshotPairsUpToTheShorterList) {
  const std::vector<EditableItem> items = {item(ItemKind::Topic, "a"), item(ItemKind::Topic, "b"), item(ItemKind::Topic, "c"),
                                           item(ItemKind::Topic, "d"), item(ItemKind::Topic, "e")};
  // Five items and four keys give four pairs; item "e" has no key and is left out.
  const auto pairs = snapshot_keyed_items(items, {7, 8, 9, 10});
  ASSERT_EQ(pairs.size(), 4u);
  EXPECT_EQ(pairs[3].first.id, "d");
  EXPECT_EQ(pairs[3].second, 10u);
  EXPECT_EQ(snapshot_keyed_items(items, {}).size(), 0u);
}

// ---- Focus in text fields -------------------------------------------------------

namespace focus_test {

// Root view for the focus test: three editors in a column, so focus can sit inside or outside a
// chosen group of fields.
struct Fields {
  std::vector<ui::Entity<MarkupEditor>> editors;
  explicit Fields(ui::Context<Fields>& cx) {
    for (int i = 0; i < 3; ++i)
      editors.push_back(cx.app().new_entity<MarkupEditor>(
          [](ui::Context<MarkupEditor>& ecx) { return MarkupEditor(ecx, false, "System"); }));
  }
  ui::AnyElement render(ui::Window&, ui::Context<Fields>&) {
    auto root = ui::div().size_full().flex_col();
    // Three rows of 40 px fill 120 of the 200 px window height, so all the editors are visible and
    // can be clicked.
    for (const auto& editor : editors)
      root = std::move(root).child(ui::div().h(ui::px(40)).child(
          ui::AnyElement(std::make_unique<ui::ViewElement>(ui::make_any_view(editor)))));
    return ui::AnyElement(std::move(root));
  }
};

TEST(ItemLookups, FieldsContainFocus) {
  ui::test::TestApp t;
  auto win = t.open_window<Fields>({300, 200});
  t.run_until_parked();
  // This copies the entity handles, so the test can go on using them without reading the root view
  // again.
  const auto editors = win.root().editors;
  const std::vector<ui::Entity<MarkupEditor>> first_two = {editors[0], editors[1]};
  auto focused_in = [&](const std::vector<ui::Entity<MarkupEditor>>& fields) {
    return fields_contain_focus(fields, win.window(), t.app());
  };
  // Before the first click no editor has focus, so the group must not report any.
  EXPECT_FALSE(focused_in(first_two));
  // The element id ends in the editor's entity id, which singles out one of three otherwise equal
  // editors.
  win.click("markup-editor#" + std::to_string(editors[1].entity_id()));
  t.run_until_parked();
  EXPECT_TRUE(focused_in(first_two));
  EXPECT_FALSE(focused_in({editors[2]}));
  // An empty group contains no focus even though an editor in the window is focused.
  EXPECT_FALSE(focused_in({}));
  win.click("markup-editor#" + std::to_string(editors[2].entity_id()));
  t.run_until_parked();
  EXPECT_FALSE(focused_in(first_two));
  EXPECT_TRUE(focused_in({editors[2]}));
}

}  // namespace focus_test

}  // namespace
}  // namespace structured_diagram_editor
