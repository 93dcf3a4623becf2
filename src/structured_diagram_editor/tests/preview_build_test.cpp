// The background build: per diagram kind, which drawn shapes are tied to
// which items, and the messages when drawing and items disagree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "diagram_model/parse.h"
#include "plovex_diagrams/class/class_diagram.h"
#include "plovex_diagrams/engine.h"
#include "plovex_diagrams/er/er.h"
#include "plovex_diagrams/sequence/sequence.h"
#include "plovex_diagrams/state/state.h"
#include "structured_diagram_editor/preview.h"
#include "structured_diagram_editor/relational_preview.h"
#include "structured_diagram_editor/state_preview.h"

namespace structured_diagram_editor {
namespace {

namespace pd = plovex_diagrams;

// Parses with the editable parser, so the items have the indices the build is expected to report.
// A parse failure is recorded without stopping the test, and value_or then supplies an empty
// diagram, because reading the value of a failed result would be undefined or throw.
StructuredPreviewJob job_of(std::string_view source) {
  auto diagram = diagram_editing::parse_editable_diagram(source);
  EXPECT_TRUE(diagram.has_value()) << (diagram ? "" : diagram.error());
  return StructuredPreviewJob{diagram.value_or(EditableDiagram{}), false};
}

// Builds a preview that is expected to succeed. An error is reported as a non-fatal failure with
// its message and an empty preview is returned, so the caller's own checks still run. Tests that
// expect a refusal call build_structured_preview directly and read error().
StructuredPreview build_ok(const StructuredPreviewJob& job) {
  auto result = preview::build_structured_preview(job);
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error());
  return result.value_or(StructuredPreview{});
}

// Keeps the build's order, so element 0 is the first area made for the item. Many tests read just
// that element after checking for non-empty, because rectangles from the label pass may follow the
// box.
std::vector<PreviewItemRect> rects_of(const std::vector<PreviewItemRect>& rects, std::size_t item) {
  std::vector<PreviewItemRect> out;
  for (const auto& r : rects)
    if (r.item_index == item) out.push_back(r);
  return out;
}

std::size_t index_of(const EditableDiagram& d, ItemKind kind, std::string_view id) {
  for (std::size_t i = 0; i < d.items.size(); ++i)
    if (d.items[i].kind == kind && d.items[i].id == id) return i;
  ADD_FAILURE() << "no item " << id;
  return 0;
}

// Counts from zero in item order. The decrement sits behind the kind test, so other kinds don't
// use up n: for State, Transition, Transition and n = 1, the first Transition compares 1 with 0
// and lowers n, and the second one is returned.
std::size_t nth_of_kind(const EditableDiagram& d, ItemKind kind, std::size_t n) {
  for (std::size_t i = 0; i < d.items.size(); ++i)
    if (d.items[i].kind == kind && n-- == 0) return i;
  ADD_FAILURE() << "too few items of the kind";
  return 0;
}

// Expected layouts and scenes are computed with these options and compared with what the build
// returns. They have to stay equal to the options the build uses for these jobs, or the font sizes
// and with them the box sizes drift apart.
const pd::RenderOptions kOptions = preview::preview_render_options(false);

// ---- Common ------------------------------------------------------------------

TEST(PreviewBuild, SizeIsSceneWithPaddingAndSvgIsWritten) {
  const auto job = job_of("pie\n    \"A\" : 1\n");
  const auto preview = build_ok(job);
  auto chart = pd::render(job.diagram.source, kOptions);
  ASSERT_TRUE(chart.has_value());
  // The extra 32 is 16 pixels of padding on both sides. The same 16 is added to x and y wherever a
  // later test turns scene coordinates into preview coordinates.
  EXPECT_FLOAT_EQ(preview.size.first, static_cast<float>(chart->width + 32));
  EXPECT_FLOAT_EQ(preview.size.second, static_cast<float>(chart->height + 32));
  EXPECT_TRUE(preview.svg.starts_with("<svg")) << preview.svg.substr(0, 40);
}

TEST(PreviewBuild, EngineParseErrorNamesLineAndColumn) {
  // Filled by hand because kind and source must disagree here, and job_of would derive both from
  // one text.
  StructuredPreviewJob job;
  job.diagram.kind = EditableDiagramKind::Sequence;
  job.diagram.source = "graph TD\n";  // not a sequence header: the engine's reader refuses
  auto result = preview::build_structured_preview(job);
  ASSERT_FALSE(result.has_value());
  // Compares the prefix alone: the position is what the preview promises, while the words after it
  // come from the engine.
  EXPECT_TRUE(result.error().starts_with("Line 1, column 1: ")) << result.error();
}

TEST(PreviewBuild, LabelMatchFilter) {
  EditableItem note{.values = {"Idle", "Right", "Ready", ""}, .kind = ItemKind::StateNote};
  // The text equals the note's third value and is still refused, so a state note is not tied
  // through its drawn label. Notes are tied by their box instead, see
  // NoteMatchesByAttachedStateAndText.
  EXPECT_FALSE(preview::label_matches_item(0, note, "Ready"));
  EditableItem branch{.values = {"retry"}, .kind = ItemKind::Branch};
  // Branch conditions are drawn in square brackets, so the brackets belong to the comparison:
  // retry matches [retry] and nothing else.
  EXPECT_TRUE(preview::label_matches_item(0, branch, "[retry]"));
  EXPECT_FALSE(preview::label_matches_item(0, branch, "[other]"));
  // Without a special case an empty condition would equal the drawn text [], and such a label
  // would be tied to a branch that has no text.
  EditableItem empty_branch{.values = {""}, .kind = ItemKind::Branch};
  EXPECT_FALSE(preview::label_matches_item(0, empty_branch, "[]"));
}

// Makes a single text for a hand-built scene. x and y are the anchor point in scene coordinates,
// before padding, and y acts as the baseline in the rectangles expected below.
pd::Text text_at(std::string text, pd::TextAnchor anchor, double x, double y, double size) {
  pd::Text t;
  t.anchor = anchor;
  t.x = x;
  t.y = y;
  t.text = std::move(text);
  t.font.size = size;
  return t;
}

TEST(PreviewBuild, LabelRectanglesAroundDrawnTexts) {
  // Alpha belongs to one item, while twice is the label of two transitions, which makes it
  // ambiguous.
  const std::vector<EditableItem> items = {
      EditableItem{.values = {"Alpha", "", "Normal"}, .id = "Alpha", .kind = ItemKind::State},
      EditableItem{.values = {"A", "B", "twice", ""}, .kind = ItemKind::Transition},
      EditableItem{.values = {"B", "C", "twice", ""}, .kind = ItemKind::Transition},
  };
  // The rectangles follow from the text. Alpha has 5 characters at 14 px: 5 x 14 x 0.7 = 49 wide,
  // plus a margin of 4 on both sides gives 57. The height is 1.5 x 14 = 21. The top is y - 14 +
  // 16, so 52 for y = 50. The left edge is the text's left edge + 16 - 4, hence the + 12. At size
  // 2 the text would be 7 wide, so the minimum of 20 applies and gives 28.
  struct Case {
    const char* name;
    pd::Text text;
    std::vector<PreviewItemRect> builder;
    std::optional<PreviewItemRect> expected;
  } cases[] = {
      {"middle anchored", text_at("Alpha", pd::TextAnchor::Middle, 100, 50, 14), {},
       PreviewItemRect{0, 100 - 24.5f + 12, 50 + 16 - 14, 57, 21}},
      {"start anchored", text_at("Alpha", pd::TextAnchor::Start, 100, 50, 14), {},
       PreviewItemRect{0, 100 + 12, 52, 57, 21}},
      {"end anchored", text_at("Alpha", pd::TextAnchor::End, 100, 50, 14), {}, PreviewItemRect{0, 100 - 49 + 12, 52, 57, 21}},
      {"short text is 20 wide", text_at("Alpha", pd::TextAnchor::Start, 0, 0, 2), {}, PreviewItemRect{0, 12, 14, 28, 3}},
      {"inside a builder rectangle", text_at("Alpha", pd::TextAnchor::Middle, 100, 50, 14),
       {PreviewItemRect{0, 116, 66, 10, 10}}, std::nullopt},
      {"on a builder rectangle's edge", text_at("Alpha", pd::TextAnchor::Middle, 100, 50, 14),
       {PreviewItemRect{0, 100, 50, 16, 16}}, std::nullopt},
      {"label of two items", text_at("twice", pd::TextAnchor::Middle, 10, 10, 14), {}, std::nullopt},
      {"label of no item", text_at("Beta", pd::TextAnchor::Middle, 10, 10, 14), {}, std::nullopt},
  };
  // With padding, the anchor (100, 50) lies at (116, 66). That is the top left corner of the first
  // builder rectangle and the bottom right corner of the second, so both edge cases must count as
  // covered and add nothing.
  for (const auto& c : cases) {
    pd::Scene scene;
    scene.push(c.text);
    // The pass appends to the list it is given, so each case works on a copy and the original size
    // stays available for the count.
    std::vector<PreviewItemRect> areas = c.builder;
    preview::append_label_rects(scene, items, areas);
    // Fatal on purpose: areas.back() below would otherwise read a builder rectangle, or an empty
    // list.
    ASSERT_EQ(areas.size(), c.builder.size() + (c.expected ? 1 : 0)) << c.name;
    if (!c.expected) continue;
    const auto& r = areas.back();
    EXPECT_EQ(r.item_index, c.expected->item_index) << c.name;
    EXPECT_FLOAT_EQ(r.x, c.expected->x) << c.name;
    EXPECT_FLOAT_EQ(r.y, c.expected->y) << c.name;
    EXPECT_FLOAT_EQ(r.width, c.expected->width) << c.name;
    EXPECT_FLOAT_EQ(r.height, c.expected->height) << c.name;
  }

  // Rectangles of the pass itself hide nothing: the same label twice gets two.
  pd::Scene scene;
  scene.push(text_at("Alpha", pd::TextAnchor::Middle, 100, 50, 14));
  // Moved by one pixel, its anchor falls inside the first label's rectangle. It would be dropped
  // if the pass compared against its own results as well as the builder's.
  scene.push(text_at("Alpha", pd::TextAnchor::Middle, 101, 51, 14));
  std::vector<PreviewItemRect> areas;
  preview::append_label_rects(scene, items, areas);
  EXPECT_EQ(areas.size(), 2u);
}

// ---- State -------------------------------------------------------------------------

TEST(StatePreviewBuild, CompositeHeaderThenInnerStatesAndTransitionRoutes) {
  const auto job = job_of(
      "stateDiagram-v2\n"
      "    [*] --> Idle\n"
      "    Idle --> Parent\n"
      "    state Parent {\n"
      "        [*] --> Inner\n"
      "        Inner --> Other\n"
      "    }\n");
  const auto preview = build_ok(job);
  const auto& d = job.diagram;
  // Expected positions come from the engine's own layout of the masked source instead of fixed
  // numbers, so the test follows changes in the engine's spacing.
  auto masked = preview::masked_engine_source(d.source);
  const auto layout = pd::state::layout_default(*pd::state::parse(*masked), kOptions);
  auto node = std::find_if(layout.nodes.begin(), layout.nodes.end(), [](const auto& n) { return n.id == "Parent"; });
  ASSERT_NE(node, layout.nodes.end());
  // The header is a 24 high strip of the node. The node has to be taller, or the check below could
  // not tell the strip from the whole box.
  ASSERT_GT(node->height, 24.0);

  const std::size_t parent = index_of(d, ItemKind::CompositeState, "Parent");
  const auto parent_rects = rects_of(preview.hit_areas, parent);
  ASSERT_FALSE(parent_rects.empty());
  // 24 for the strip plus a margin of 4 above and below. The same margin explains the - 4 in y and
  // the + 8 in width.
  EXPECT_FLOAT_EQ(parent_rects[0].height, 32.0f);
  EXPECT_FLOAT_EQ(parent_rects[0].y, static_cast<float>(node->cy - node->height / 2) + 16 - 4);
  EXPECT_FLOAT_EQ(parent_rects[0].width, static_cast<float>(node->width) + 8);
  // Composites come first.
  EXPECT_EQ(preview.hit_areas.front().item_index, parent);
  // Exactly one each: the name is drawn inside the state's box, which already covers it, so the
  // label pass adds no second rectangle.
  for (std::string_view id : {"Idle", "Inner", "Other"})
    EXPECT_EQ(rects_of(preview.hit_areas, index_of(d, ItemKind::State, id)).size(), 1u) << id;

  // Start transitions at top level and inside the composite find their routes.
  const std::size_t top_start = nth_of_kind(d, ItemKind::Transition, 0);
  // Transitions count through the whole source, nested ones included: 0 is the top-level start, 1
  // is Idle to Parent, 2 is the start inside Parent and 3 is Inner to Other.
  const std::size_t inner_start = nth_of_kind(d, ItemKind::Transition, 2);
  for (std::size_t t : {top_start, inner_start}) {
    auto c = std::find_if(preview.connections.begin(), preview.connections.end(),
                          [t](const auto& c) { return c.item_index == t; });
    ASSERT_NE(c, preview.connections.end()) << t;
    EXPECT_GE(c->points.size(), 2u);
  }
}

// Both items fit both drawn routes and both go labels. Since nothing tells them apart, neither
// gets an area, instead of a click selecting the wrong one.
TEST(StatePreviewBuild, DuplicateTransitionsGetNoRouteAndNoLabel) {
  const auto job = job_of(
      "stateDiagram-v2\n"
      "    A --> B : go\n"
      "    A --> B : go\n");
  const auto preview = build_ok(job);
  EXPECT_TRUE(preview.connections.empty());
  for (const auto& r : preview.hit_areas) EXPECT_NE(job.diagram.items[r.item_index].kind, ItemKind::Transition);
}

TEST(StatePreviewBuild, EventLabelOfSingleTransitionGetsLabelRectangle) {
  const auto job = job_of(
      "stateDiagram-v2\n"
      "    A --> B : go\n");
  const auto preview = build_ok(job);
  const std::size_t t = nth_of_kind(job.diagram, ItemKind::Transition, 0);
  const auto rects = rects_of(preview.hit_areas, t);
  ASSERT_EQ(rects.size(), 1u);
  // Two characters at 18 px: max(2 x 18 x 0.7, 20) + 8 wide, 27 high.
  EXPECT_FLOAT_EQ(rects[0].width, 33.2f);
  EXPECT_FLOAT_EQ(rects[0].height, 27.0f);
}

// One question to endpoint_matches: does this side of the transition fit the id the engine gave to
// the end of a drawn edge? The parent is an index into the item list, and 0 there means the
// composite Parent.
struct EndpointCase {
  const char* name;
  std::vector<std::string> values;
  std::optional<std::size_t> parent;
  state_preview::EndpointSide side;
  const char* end_id;
  bool matches;
};

TEST(StatePreviewBuild, EndpointMatching) {
  std::vector<EditableItem> items(2);
  items[0].kind = ItemKind::CompositeState;
  items[0].id = "Parent";
  // The editor writes Start / End for both pseudo states, and the side decides which is meant:
  // From gives [*]_start, To gives [*]_end. Inside a composite the engine id carries the prefix
  // Parent. and the bare id must not match. A composite named as an endpoint matches its own id or
  // its inner pseudo state: [*]_end when leaving it, [*]_start when entering it.
  const EndpointCase cases[] = {
      {"start at top", {"Start / End", "Idle", "", ""}, std::nullopt, state_preview::EndpointSide::From, "[*]_start", true},
      {"start in composite", {"Start / End", "Idle", "", "Parent"}, 0, state_preview::EndpointSide::From,
       "Parent.[*]_start", true},
      {"start in composite, top id", {"Start / End", "Idle", "", "Parent"}, 0, state_preview::EndpointSide::From,
       "[*]_start", false},
      {"end at top", {"Idle", "Start / End", "", ""}, std::nullopt, state_preview::EndpointSide::To, "[*]_end", true},
      {"plain state", {"Parent", "Done", "", ""}, std::nullopt, state_preview::EndpointSide::From, "Parent", true},
      {"out of composite", {"Parent", "Done", "", ""}, std::nullopt, state_preview::EndpointSide::From,
       "Parent.[*]_end", true},
      {"into composite", {"Idle", "Parent", "", ""}, std::nullopt, state_preview::EndpointSide::To, "Parent.[*]_start",
       true},
      {"into composite, wrong pseudo", {"Idle", "Parent", "", ""}, std::nullopt, state_preview::EndpointSide::To,
       "Parent.[*]_end", false},
      {"other state", {"Idle", "Done", "", ""}, std::nullopt, state_preview::EndpointSide::To, "Idle", false},
  };
  for (const auto& c : cases) {
    // Just the transition is replaced. The composite stays at index 0, where the parent index and
    // the names in the cases expect to find it.
    items[1] = EditableItem{.parent = c.parent, .values = c.values, .kind = ItemKind::Transition};
    EXPECT_EQ(state_preview::endpoint_matches(items, items[1], c.side, c.end_id), c.matches) << c.name;
  }
}

TEST(StatePreviewBuild, NoteMatchesByAttachedStateAndText) {
  pd::state::StateLayoutNode node;
  // The engine id of a note is the id of the attached state with -note added, so it is compared
  // with the item's first value, and the drawn text with its third.
  node.id = "Idle-note";
  node.text = "Ready";
  EditableItem note{.values = {"Idle", "Right", "Ready", ""}, .kind = ItemKind::StateNote};
  EXPECT_TRUE(state_preview::node_matches_item(node, note));
  note.values[2] = "Other";
  EXPECT_FALSE(state_preview::node_matches_item(node, note));
  // The same id as the drawn node, but of kind Transition: equal ids alone do not tie a node to an
  // item.
  EditableItem state{.id = "Idle-note", .kind = ItemKind::Transition};
  EXPECT_FALSE(state_preview::node_matches_item(node, state));
}

// ---- Mindmap, gantt, timeline -------------------------------------------------------

TEST(TemporalPreviewBuild, MindmapTopicsPairByPositionOnlyWhenCountsAgree) {
  auto job = job_of("mindmap\n  Root\n    Left\n    Right\n");
  auto preview = build_ok(job);
  std::size_t topic_rects = 0;
  for (const auto& r : preview.hit_areas)
    if (job.diagram.items[r.item_index].kind == ItemKind::Topic) ++topic_rects;
  // At least three, because label rectangles may come on top of the boxes. The boxes lead the list
  // in topic order, which the two checks below rely on.
  EXPECT_GE(topic_rects, 3u);
  EXPECT_EQ(preview.hit_areas[0].item_index, nth_of_kind(job.diagram, ItemKind::Topic, 0));
  EXPECT_EQ(preview.hit_areas[2].item_index, nth_of_kind(job.diagram, ItemKind::Topic, 2));

  // One drawn node more than Topic items: the build shows, nothing is tied by box.
  const std::size_t last = nth_of_kind(job.diagram, ItemKind::Topic, 2);
  // The source is left alone, so the engine still draws three nodes for two topics. Pairing by
  // position could then shift every topic after the gap, so no box is tied. At most the two
  // remaining labels get a rectangle.
  job.diagram.items.erase(job.diagram.items.begin() + static_cast<std::ptrdiff_t>(last));
  preview = build_ok(job);
  for (const auto& r : preview.hit_areas) EXPECT_GT(r.height, 0);  // only label rectangles, if any
  EXPECT_LE(preview.hit_areas.size(), 2u);
}

TEST(TemporalPreviewBuild, GanttTasksAndSectionsAreTiedInOrder) {
  const auto job = job_of(
      "gantt\n"
      "    dateFormat YYYY-MM-DD\n"
      "    section Build\n"
      "    Design : a1, 2024-01-01, 3d\n"
      "    Code : a2, after a1, 5d\n");
  const auto preview = build_ok(job);
  const std::size_t section = nth_of_kind(job.diagram, ItemKind::Section, 0);
  EXPECT_FALSE(rects_of(preview.hit_areas, section).empty());
  for (std::size_t n = 0; n < 2; ++n)
    EXPECT_FALSE(rects_of(preview.hit_areas, nth_of_kind(job.diagram, ItemKind::Task, n)).empty()) << n;
  // Code depends on Design through after a1, but such a dependency is not reported as a
  // connection.
  EXPECT_TRUE(preview.connections.empty());
}

TEST(TemporalPreviewBuild, GanttMismatchMessages) {
  auto job = job_of("gantt\n    dateFormat YYYY-MM-DD\n    section Build\n    Design : a1, 2024-01-01, 3d\n");
  auto fewer = job;
  // Only the item goes; the source still draws the task. A count that differs is an error here,
  // unlike the mindmap, which still builds.
  fewer.diagram.items.erase(fewer.diagram.items.begin() +
                            static_cast<std::ptrdiff_t>(nth_of_kind(fewer.diagram, ItemKind::Task, 0)));
  EXPECT_EQ(preview::build_structured_preview(fewer).error(), "Gantt geometry differs from Source.");

  // Tasks before any section line form an unnamed section, which has no item
  // and no box; its tasks are still tied.
  StructuredPreviewJob unnamed;
  unnamed.diagram.kind = EditableDiagramKind::Gantt;
  unnamed.diagram.source = "gantt\n    dateFormat YYYY-MM-DD\n    Design : a1, 2024-01-01, 3d\n";
  unnamed.diagram.items = {EditableItem{.values = {"Design", "2024-01-01", "3d", ""}, .id = "a1", .kind = ItemKind::Task}};
  auto result = preview::build_structured_preview(unnamed);
  ASSERT_TRUE(result.has_value()) << result.error();
  // Checked first because the loop below would pass on an empty list. The task is the sole item,
  // so each area must carry index 0.
  EXPECT_FALSE(result->hit_areas.empty());
  for (const auto& r : result->hit_areas) EXPECT_EQ(r.item_index, 0u);
}

TEST(TemporalPreviewBuild, TimelineEntriesComeFirstAndMultipleEntriesRefuse) {
  const auto job = job_of(
      "timeline\n"
      "    section Early\n"
      "    2020 : Start\n"
      "    2021 : Launch\n");
  const auto preview = build_ok(job);
  const std::size_t e0 = nth_of_kind(job.diagram, ItemKind::Event, 0);
  const std::size_t e1 = nth_of_kind(job.diagram, ItemKind::Event, 1);
  // Two entry boxes lead, one per event in order, before period and section boxes.
  ASSERT_GE(preview.hit_areas.size(), 5u);
  EXPECT_EQ(preview.hit_areas[0].item_index, e0);
  EXPECT_EQ(preview.hit_areas[1].item_index, e1);
  // An event item holds both the period and its entry, so it owns two boxes: the entry at the
  // front and the period box further back.
  EXPECT_EQ(rects_of(preview.hit_areas, e0).size(), 2u);

  StructuredPreviewJob multiple;
  multiple.diagram.kind = EditableDiagramKind::Timeline;
  multiple.diagram.source = "timeline\n    2021 : Launch : Review\n";
  // One period with two entries has no single entry box to pair with the event, so the build
  // refuses with its own message rather than choosing one.
  multiple.diagram.items = {EditableItem{.values = {"2021", "Launch"}, .kind = ItemKind::Event}};
  EXPECT_EQ(preview::build_structured_preview(multiple).error(), "Use Source for Timeline periods with multiple entries.");
}

// ---- Pie and kanban -------------------------------------------------------------------

TEST(PieKanbanPreviewBuild, PieLegendEntriesAndWedgesInSliceOrder) {
  const auto job = job_of("pie\n    \"A\" : 1\n    \"B\" : 2\n    \"C\" : 1\n");
  const auto preview = build_ok(job);
  ASSERT_EQ(preview.hit_areas.size(), 3u);
  ASSERT_EQ(preview.pie_slices.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t item = nth_of_kind(job.diagram, ItemKind::Slice, i);
    EXPECT_EQ(preview.hit_areas[i].item_index, item);
    EXPECT_EQ(preview.pie_slices[i].item_index, item);
    EXPECT_EQ(preview.pie_slices[i].slice_index, i);
    // The legend entry, in preview pixels.
    EXPECT_FLOAT_EQ(preview.hit_areas[i].x, static_cast<float>(preview.pie_slices[i].legend_center.first -
                                                               preview.pie_slices[i].legend_size.first / 2) +
                                                16);
  }
  // The first wedge starts at the top, at -pi/2, and the wedges together make a full turn. With
  // values 1, 2 and 1 the total is 4, so B spans 2/4 of 2 pi, which is pi.
  EXPECT_NEAR(preview.pie_slices[0].start_angle, -std::numbers::pi / 2, 1e-9);
  EXPECT_NEAR(preview.pie_slices[2].end_angle - preview.pie_slices[0].start_angle, 2 * std::numbers::pi, 1e-9);
  EXPECT_NEAR(preview.pie_slices[1].end_angle - preview.pie_slices[1].start_angle, std::numbers::pi, 1e-9);
}

TEST(PieKanbanPreviewBuild, PieOfZerosAndSliceCountMismatch) {
  StructuredPreviewJob zero_job;
  zero_job.diagram.kind = EditableDiagramKind::Pie;
  zero_job.diagram.source = "pie\n    \"A\" : 0\n    \"B\" : 0\n";
  zero_job.diagram.items = {EditableItem{.values = {"A", "0"}, .kind = ItemKind::Slice},
                            EditableItem{.values = {"B", "0"}, .kind = ItemKind::Slice}};
  // With a total of zero no slice has a share. The build still succeeds and simply ties nothing,
  // while a wrong number of items, tested next, is an error.
  const auto zeros = build_ok(zero_job);
  EXPECT_TRUE(zeros.hit_areas.empty());
  EXPECT_TRUE(zeros.pie_slices.empty());

  auto job = job_of("pie\n    \"A\" : 1\n    \"B\" : 2\n");
  job.diagram.items.pop_back();
  EXPECT_EQ(preview::build_structured_preview(job).error(), "Pie geometry differs from Source.");
}

TEST(PieKanbanPreviewBuild, KanbanHeadersCardsAndColumnBodies) {
  const auto job = job_of(
      "kanban\n"
      "  todo[To do]\n"
      "    t1[Write]\n"
      "    t2[Test]\n"
      "  done[Done]\n"
      "    t3[Ship]\n"
      "    t4[Rest]\n");
  const auto preview = build_ok(job);
  const auto& d = job.diagram;
  // Two headers and four cards. Each header comes directly before its own cards, column by column,
  // as in the source.
  ASSERT_EQ(preview.hit_areas.size(), 6u);
  const char* order[] = {"todo", "t1", "t2", "done", "t3", "t4"};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(d.items[preview.hit_areas[i].item_index].id, order[i]) << i;
  ASSERT_EQ(preview.kanban_columns.size(), 2u);
  EXPECT_EQ(preview.kanban_columns[0].item_index, preview.hit_areas[0].item_index);
  // The header strip (36 high) sits at the top of the column body.
  EXPECT_FLOAT_EQ(preview.hit_areas[0].height, 36.0f);
  // The hit area covers just the header strip; the full column body is reported separately in
  // kanban_columns.
  EXPECT_GT(preview.kanban_columns[0].height, preview.hit_areas[0].height);
}

TEST(PieKanbanPreviewBuild, KanbanMismatchMessages) {
  auto job = job_of("kanban\n  todo[To do]\n    t1[Write]\n");
  auto extra = job;
  // The added item is neither column nor card and still makes the counts differ, so the comparison
  // is over the whole item list.
  extra.diagram.items.push_back(EditableItem{.values = {"x"}, .id = "x", .kind = ItemKind::Title});
  EXPECT_EQ(preview::build_structured_preview(extra).error(), "Kanban geometry differs from Source.");

  auto renamed = job;
  for (auto& item : renamed.diagram.items)
    if (item.id == "t1") item.id = "zz";
  EXPECT_EQ(preview::build_structured_preview(renamed).error(), "Missing Kanban canvas ID.");

  // Two items with one id: every record with that id resolves to the first.
  StructuredPreviewJob twice;
  twice.diagram.kind = EditableDiagramKind::Kanban;
  twice.diagram.source = "kanban\n  todo[To do]\n    todo[Write]\n";
  twice.diagram.items = {EditableItem{.values = {"To do"}, .id = "todo", .kind = ItemKind::Column},
                         EditableItem{.parent = 0, .values = {"Write"}, .id = "todo", .kind = ItemKind::Card}};
  auto result = preview::build_structured_preview(twice);
  ASSERT_TRUE(result.has_value());
  // Both records resolve to item 0, so the card's area selects the column.
  EXPECT_EQ(result->hit_areas[0].item_index, result->hit_areas[1].item_index);
}

// ---- Class and ER --------------------------------------------------------------------

TEST(RelationalPreviewBuild, ClassMemberRowsFieldsFirstAtTheirTexts) {
  const auto job = job_of(
      "classDiagram\n"
      "    class Animal {\n"
      "        +move() void\n"
      "        +int age\n"
      "    }\n");
  const auto preview = build_ok(job);
  const auto& d = job.diagram;
  const std::size_t cls = index_of(d, ItemKind::Class, "Animal");
  // The method is written first in the source and is therefore member 0, but fields are drawn
  // first, so the field is texts[0] and the method texts[1].
  const std::size_t method = nth_of_kind(d, ItemKind::Member, 0);
  const std::size_t field = nth_of_kind(d, ItemKind::Member, 1);
  auto masked = preview::masked_engine_source(d.source);
  const auto layout = pd::class_diagram::layout_with_options(*pd::class_diagram::parse(*masked), kOptions);
  const auto scene = pd::class_diagram::render(layout, kOptions);
  const auto& box = layout.classes.at(0);
  // Row positions are read from the drawn texts within the class box. The expected two are the
  // member rows; the class name is not among them.
  const auto texts = relational_preview::scene_texts_in_box(scene, box.cx - box.width / 2, box.cy - box.height / 2,
                                                            box.width, box.height);
  ASSERT_EQ(texts.size(), 2u);

  // Class rectangle grown by 3 on every side, then field row, then method row.
  auto class_rects = rects_of(preview.hit_areas, cls);
  ASSERT_FALSE(class_rects.empty());
  EXPECT_FLOAT_EQ(class_rects[0].x, static_cast<float>(box.cx - box.width / 2 - 3) + 16);
  EXPECT_FLOAT_EQ(class_rects[0].width, static_cast<float>(box.width + 6));
  auto field_rects = rects_of(preview.hit_areas, field);
  auto method_rects = rects_of(preview.hit_areas, method);
  ASSERT_FALSE(field_rects.empty());
  ASSERT_FALSE(method_rects.empty());
  // A row is 21.6 high and its top lies 0.7 of that, 15.12, above the text's position, so the text
  // sits within the row rather than on its edge.
  EXPECT_FLOAT_EQ(field_rects[0].y, static_cast<float>(texts[0].first.second - 0.7 * 21.6) + 16);
  EXPECT_FLOAT_EQ(method_rects[0].y, static_cast<float>(texts[1].first.second - 0.7 * 21.6) + 16);
  EXPECT_FLOAT_EQ(field_rects[0].height, 21.6f);
  EXPECT_LT(field_rects[0].y, method_rects[0].y);
}

TEST(RelationalPreviewBuild, MemberTextMismatchDropsRowsButKeepsClass) {
  auto job = job_of("classDiagram\n    class Animal {\n        +int age\n        +move() void\n    }\n");
  // Changes the item's signature but not the source, so the drawn row says int age while the item
  // says int years.
  job.diagram.items[nth_of_kind(job.diagram, ItemKind::Member, 0)].values[1] = "int years";
  const auto preview = build_ok(job);
  EXPECT_FALSE(rects_of(preview.hit_areas, index_of(job.diagram, ItemKind::Class, "Animal")).empty());
  // This is the member that was not changed. One differing text drops all rows of the class,
  // because pairing by position is no longer reliable, while the class box itself stays.
  EXPECT_TRUE(rects_of(preview.hit_areas, nth_of_kind(job.diagram, ItemKind::Member, 1)).empty());
}

TEST(RelationalPreviewBuild, RelationshipRoutesNeedExactlyOneItem) {
  const auto twice = build_ok(job_of("classDiagram\n    A --> B\n    A --> B\n"));
  EXPECT_TRUE(twice.connections.empty());
  // The same two classes in opposite directions are distinct relationships, so each route finds
  // exactly one item.
  const auto job = job_of("classDiagram\n    A --> B\n    B --> A\n");
  const auto both = build_ok(job);
  ASSERT_EQ(both.connections.size(), 2u);
  EXPECT_NE(both.connections[0].item_index, both.connections[1].item_index);
  for (const auto& c : both.connections) EXPECT_GE(c.points.size(), 2u);
}

TEST(RelationalPreviewBuild, ErAttributeRowsByPosition) {
  const auto job = job_of(
      "erDiagram\n"
      "    CUSTOMER {\n"
      "        string name\n"
      "        int age\n"
      "        string city\n"
      "    }\n"
      "    CUSTOMER ||--o{ ORDER : places\n");
  const auto preview = build_ok(job);
  const auto& d = job.diagram;
  auto masked = preview::masked_engine_source(d.source);
  const auto layout = pd::er::layout(*pd::er::parse(*masked), kOptions);
  const auto& box = *std::find_if(layout.nodes.begin(), layout.nodes.end(), [](const auto& n) { return n.name == "CUSTOMER"; });
  const std::size_t entity = index_of(d, ItemKind::Entity, "CUSTOMER");
  auto entity_rects = rects_of(preview.hit_areas, entity);
  ASSERT_FALSE(entity_rects.empty());
  // The entity box grows by 3 on every side, but attribute rows keep the plain box width.
  EXPECT_FLOAT_EQ(entity_rects[0].y, static_cast<float>(box.cy - box.height / 2 - 3) + 16);
  EXPECT_FLOAT_EQ(entity_rects[0].height, static_cast<float>(box.height + 6));
  for (std::size_t j = 0; j < 3; ++j) {
    auto rows = rects_of(preview.hit_areas, nth_of_kind(d, ItemKind::Attribute, j));
    ASSERT_FALSE(rows.empty()) << j;
    // Rows are computed, not read from texts: row j starts at the box top plus the header plus j
    // row heights, so city, j = 2, lies two rows below name.
    EXPECT_FLOAT_EQ(rows[0].y, static_cast<float>(box.cy - box.height / 2 + box.header_height +
                                                  static_cast<double>(j) * box.row_height) +
                                   16)
        << j;
    EXPECT_FLOAT_EQ(rows[0].width, static_cast<float>(box.width));
  }
  ASSERT_EQ(preview.connections.size(), 1u);
  EXPECT_EQ(d.items[preview.connections[0].item_index].kind, ItemKind::Relationship);
}

TEST(RelationalPreviewBuild, NamespaceBandIsEighteenHigh) {
  const auto job = job_of("classDiagram\n    namespace Shapes {\n        class Circle\n    }\n");
  const auto preview = build_ok(job);
  auto rects = rects_of(preview.hit_areas, index_of(job.diagram, ItemKind::Namespace, "Shapes"));
  ASSERT_FALSE(rects.empty());
  EXPECT_FLOAT_EQ(rects[0].height, 18.0f);
}

TEST(RelationalPreviewBuild, MemberOrderingIsStableFieldsFirst) {
  // The pair keeps the item's original index beside a copy of the item, so sorting the rows does
  // not lose the link to the item list.
  auto member = [](std::size_t i, std::string signature) {
    return relational_preview::IndexedItem{i, EditableItem{.values = {"", std::move(signature), ""}, .kind = ItemKind::Member}};
  };
  std::vector<relational_preview::IndexedItem> rows = {member(0, "run()"), member(1, "int a"), member(2, "stop(x)"),
                                                       member(3, "int b")};
  relational_preview::order_member_rows(rows);
  std::vector<std::size_t> order;
  for (const auto& r : rows) order.push_back(r.first);
  // Signatures with parentheses count as methods and go last: fields 1 and 3, then methods 0 and
  // 2, each group in its original order.
  EXPECT_EQ(order, (std::vector<std::size_t>{1, 3, 0, 2}));
}

// ---- Sequence ----------------------------------------------------------------------

TEST(SequencePreviewBuild, ParticipantsLifelinesAndMessage) {
  const auto job = job_of("sequenceDiagram\n    participant A\n    participant B\n    A->>B: hello\n");
  const auto preview = build_ok(job);
  const auto& d = job.diagram;
  const std::size_t a = index_of(d, ItemKind::Participant, "A");
  // A participant is drawn at both ends of its lifeline, so it owns two boxes.
  EXPECT_EQ(rects_of(preview.hit_areas, a).size(), 2u);
  EXPECT_EQ(rects_of(preview.hit_areas, index_of(d, ItemKind::Participant, "B")).size(), 2u);
  EXPECT_EQ(preview.lifelines.size(), 2u);
  EXPECT_FLOAT_EQ(preview.lifelines[0].width, 20.0f);
  const std::size_t message = nth_of_kind(d, ItemKind::Message, 0);
  const auto rects = rects_of(preview.hit_areas, message);
  ASSERT_EQ(rects.size(), 1u);
  ASSERT_EQ(preview.connections.size(), 1u);
  ASSERT_EQ(preview.connections[0].points.size(), 2u);
  const float line_y = preview.connections[0].points[0].second;
  EXPECT_FLOAT_EQ(rects[0].height, 42.0f);
  // The message area starts 35 above the arrow, where the text is, and with a height of 42 reaches
  // 7 below it.
  EXPECT_FLOAT_EQ(line_y - rects[0].y, 35.0f);
}

TEST(SequencePreviewBuild, SelfMessageLoop) {
  const auto job = job_of("sequenceDiagram\n    participant A\n    A->>A: think\n");
  const auto preview = build_ok(job);
  auto masked = preview::masked_engine_source(job.diagram.source);
  const auto layout = pd::sequence::layout_default(*pd::sequence::parse(*masked), kOptions);
  const auto& m = layout.messages.at(0);
  ASSERT_TRUE(m.self);
  const auto rects = rects_of(preview.hit_areas, nth_of_kind(job.diagram, ItemKind::Message, 0));
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_FLOAT_EQ(rects[0].width, static_cast<float>(m.text_width + 52));
  EXPECT_FLOAT_EQ(rects[0].height, 40.0f);
  EXPECT_FLOAT_EQ(rects[0].x, static_cast<float>(m.start_x - 5) + 16);
  ASSERT_EQ(preview.connections.size(), 1u);
  const auto& points = preview.connections[0].points;
  // The loop is drawn as a curve and returned as 25 sampled points, 24 segments. It leaves and
  // rejoins the lifeline at the same x, 30 lower.
  ASSERT_EQ(points.size(), 25u);
  EXPECT_FLOAT_EQ(points.front().first, points.back().first);
  EXPECT_FLOAT_EQ(points.back().second - points.front().second, 30.0f);
}

TEST(SequencePreviewBuild, AltFragmentFrameAndBranchBand) {
  const auto job = job_of(
      "sequenceDiagram\n"
      "    participant A\n"
      "    participant B\n"
      "    alt ok\n"
      "        A->>B: yes\n"
      "    else failed\n"
      "        A->>B: no\n"
      "    end\n");
  const auto preview = build_ok(job);
  auto masked = preview::masked_engine_source(job.diagram.source);
  const auto layout = pd::sequence::layout_default(*pd::sequence::parse(*masked), kOptions);
  const auto& block = layout.blocks.at(0);
  const auto frame = rects_of(preview.hit_areas, nth_of_kind(job.diagram, ItemKind::Block, 0));
  // The frame is four strips and not one rectangle, so messages inside the fragment do not lie
  // under the block's area. Element 0 is the 24 high top strip, the others are 6 wide edges; the
  // bottom one starts 3 above the frame line and is centred on it.
  ASSERT_EQ(frame.size(), 4u);
  EXPECT_FLOAT_EQ(frame[0].height, 24.0f);
  EXPECT_FLOAT_EQ(frame[1].width, 6.0f);
  EXPECT_FLOAT_EQ(frame[3].y, static_cast<float>(block.y + block.height - 3) + 16);
  // The first section, ok, belongs to the block item itself. Branch 0 is the else part, matched
  // with the first divider, and its band starts 8 below that line.
  const auto band = rects_of(preview.hit_areas, nth_of_kind(job.diagram, ItemKind::Branch, 0));
  ASSERT_EQ(band.size(), 1u);
  EXPECT_FLOAT_EQ(band[0].height, 12.0f);
  EXPECT_FLOAT_EQ(band[0].y, static_cast<float>(block.dividers.at(0).y + 8) + 16);
}

TEST(SequencePreviewBuild, MismatchesRefuseTheWholeGeometry) {
  const auto job = job_of("sequenceDiagram\n    participant A\n    participant B\n    loop again\n        A->>B: hi\n    end\n");
  auto retyped = job;
  // The keyword changes from loop to opt while all counts stay equal, so this reaches the
  // comparison of fragment types.
  retyped.diagram.items[nth_of_kind(retyped.diagram, ItemKind::Block, 0)].values[0] = "opt";
  EXPECT_EQ(preview::build_structured_preview(retyped).error(), "Sequence branch geometry differs from Source.");

  auto fewer = job;
  fewer.diagram.items.erase(fewer.diagram.items.begin() +
                            static_cast<std::ptrdiff_t>(nth_of_kind(fewer.diagram, ItemKind::Participant, 1)));
  EXPECT_EQ(preview::build_structured_preview(fewer).error(),
            "Sequence geometry differs from its editable structure. Use the item list or Source.");

  auto no_block = job;
  // Changing the kind rather than erasing the item keeps the list's indices intact, so parent
  // indices still point at the same entries and just the number of blocks is wrong.
  no_block.diagram.items[nth_of_kind(no_block.diagram, ItemKind::Block, 0)].kind = ItemKind::Title;
  EXPECT_EQ(preview::build_structured_preview(no_block).error(), "Sequence fragment geometry differs from Source.");
}

TEST(SequencePreviewBuild, ActivationByMessageClosedByStatement) {
  const auto job = job_of(
      "sequenceDiagram\n"
      "    participant A\n"
      "    participant B\n"
      "    A->>+B: start\n"
      "    B->>A: reply\n"
      "    deactivate B\n");
  const auto preview = build_ok(job);
  const std::size_t opener = nth_of_kind(job.diagram, ItemKind::Message, 0);
  const std::size_t closer = nth_of_kind(job.diagram, ItemKind::Activation, 0);
  // The first entry is the bar itself, tied to the message whose + opened it. The second is a
  // small handle for the deactivate statement that closes it.
  ASSERT_EQ(preview.activations.size(), 2u);
  EXPECT_EQ(preview.activations[0].item_index, opener);
  EXPECT_GE(preview.activations[0].height, 6.0f);
  EXPECT_EQ(preview.activations[1].item_index, closer);
  EXPECT_FLOAT_EQ(preview.activations[1].height, 8.0f);
  // The handle is 8 high, so its middle is y + 4, and that must lie exactly on the lower end of
  // the bar.
  EXPECT_FLOAT_EQ(preview.activations[1].y + 4, preview.activations[0].y + preview.activations[0].height);
  // Also hit areas, after the messages.
  EXPECT_EQ(rects_of(preview.hit_areas, closer).size(), 1u);
}

TEST(SequencePreviewBuild, NoLabelRectangles) {
  const auto job = job_of("sequenceDiagram\n    participant A\n    Note right of A: hello\n");
  const auto preview = build_ok(job);
  // Two participant boxes and the note: nothing from a label pass.
  EXPECT_EQ(preview.hit_areas.size(), 3u);
}

}  // namespace
}  // namespace structured_diagram_editor
