// The editor's preview requests: debounce, generations, installing results,
// failures and the Source surface's marker, fitting and the zoom step.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "diagram_model/parse.h"
#include "platform/ui/test/test_app.h"
#include "structured_diagram_editor/preview.h"

namespace structured_diagram_editor {
namespace {

using std::chrono::milliseconds;
using Ctx = ui::Context<StructuredDiagramEditor>;

constexpr std::string_view kTwoSlices = "pie\n    \"A\" : 1\n    \"B\" : 2\n";
constexpr std::string_view kThreeSlices = "pie\n    \"A\" : 1\n    \"B\" : 2\n    \"C\" : 3\n";
constexpr std::string_view kFourSlices = "pie\n    \"A\" : 1\n    \"B\" : 2\n    \"C\" : 3\n    \"D\" : 4\n";

// Runs the editor on a test app without a window, so nothing draws it. The clock moves only when a
// test advances it, which lets the tests stop just before or just after the preview delay.
class PreviewPipeline : public ::testing::Test {
 protected:
  template <class F>
  decltype(auto) update(F&& f) {
    return editor.update(t.app(), std::forward<F>(f));
  }
  void open(std::string_view source) {
    // No pane lays the editor out here, so its canvas size is set by hand. Fitting and the zoom
    // centre (300, 200) are computed from these 600 by 400 bounds, and other values would change
    // the expected numbers below.
    editor = StructuredDiagramEditor::create(t.app(), std::string(source), false, false);
    update([](StructuredDiagramEditor& e, Ctx&) { e.canvas_bounds = {{0, 0}, {600, 400}}; });
  }
  const StructuredDiagramEditor& read() { return editor.read(t.app()); }
  // The first run lets queued work reach its timer before the clock moves; the second lets the
  // expired timer, the build and the install finish. Advancing the clock first would leave a timer
  // that had not started yet still waiting.
  void settle() {
    t.run_until_parked();
    t.advance_clock(milliseconds(kPreviewDelayMs));
    t.run_until_parked();
  }
  void wait(int ms) {
    t.run_until_parked();
    t.advance_clock(milliseconds(ms));
    t.run_until_parked();
  }
  // Replaces the editor's text as an applied edit does, then asks for a preview.
  void change_text(std::string_view source) {
    // The text and its parsed diagram must both be replaced before refresh_preview, because the
    // request works from them: a diagram that disagrees with the text is refused, and one that
    // failed to parse starts no build.
    update([&](StructuredDiagramEditor& e, Ctx& cx) {
      e.source_text = std::string(source);
      e.diagram = diagram_editing::parse_editable_diagram(source);
      e.refresh_preview(cx);
    });
  }
  std::optional<source_editor::ErrorMarker> marker() { return read().source_surface.read(t.app()).error_marker; }
  // Gives 0 when no geometry is installed, so a count above 0 also proves that a preview has
  // arrived.
  std::size_t slices_shown() { return read().preview_geometry ? read().preview_geometry->pie_slices.size() : 0; }

  // The app is declared before the editor handle, so it is destroyed after it and the handle is
  // released while its app still exists.
  ui::test::TestApp t;
  ui::Entity<StructuredDiagramEditor> editor;
};

TEST_F(PreviewPipeline, FirstPreviewArrivesAfterTheDelay) {
  open(kTwoSlices);
  t.run_until_parked();
  EXPECT_TRUE(read().preview_stale);
  EXPECT_FALSE(read().preview_geometry.has_value());
  // Stops 10 ms short of the delay; the next wait supplies the missing 10, so the two together
  // make exactly kPreviewDelayMs.
  wait(kPreviewDelayMs - 10);
  EXPECT_FALSE(read().preview_geometry.has_value());
  wait(10);
  EXPECT_FALSE(read().preview_stale);
  ASSERT_TRUE(read().preview_geometry.has_value());
  ASSERT_TRUE(read().preview_image.has_value());
  EXPECT_EQ(read().preview_image->kind, ui::ImageSource::Kind::Svg);
  EXPECT_TRUE(read().preview_image->text.starts_with("<svg"));
  EXPECT_EQ(slices_shown(), 2u);
  EXPECT_GT(read().preview_geometry->size.first, 32.0f);
}

TEST_F(PreviewPipeline, QuickEditsBuildOnceForTheLastText) {
  open(kTwoSlices);
  settle();
  const std::uint64_t before = read().preview_generation;
  change_text(kThreeSlices);
  wait(50);
  change_text(kFourSlices);
  wait(50);
  change_text(kThreeSlices);
  // By now 150, 100 and 50 ms have passed since the three requests, in order of age.
  wait(50);
  // The first two requests have passed their delay without replacing anything.
  EXPECT_EQ(slices_shown(), 2u);
  EXPECT_TRUE(read().preview_stale);
  wait(kPreviewDelayMs);
  // Each change_text raises the generation by one, even for requests that never install a result,
  // hence three for three edits.
  EXPECT_EQ(read().preview_generation, before + 3);
  EXPECT_FALSE(read().preview_stale);
  EXPECT_EQ(slices_shown(), 3u);
}

TEST_F(PreviewPipeline, ResultOfAnOlderRequestIsDropped) {
  open(kTwoSlices);
  settle();
  // Taken before the edit, so it is one behind the editor's generation once change_text has run.
  const std::uint64_t old_generation = read().preview_generation;
  change_text(kFourSlices);
  // Three slices differ from both the two on show and the four being awaited, so the slice count
  // tells which result was installed.
  auto stale = preview::build_structured_preview(StructuredPreviewJob{*diagram_editing::parse_editable_diagram(kThreeSlices)});
  ASSERT_TRUE(stale.has_value());
  update([&](StructuredDiagramEditor& e, Ctx& cx) { e.apply_preview_result(old_generation, std::move(stale), cx); });
  EXPECT_EQ(slices_shown(), 2u);
  // A dropped result must leave the preview stale, since the request for four slices is still on
  // its way.
  EXPECT_TRUE(read().preview_stale);
  settle();
  EXPECT_EQ(slices_shown(), 4u);
}

TEST_F(PreviewPipeline, FailedBuildKeepsTheLastPictureAndMarksTheLine) {
  open(kTwoSlices);
  settle();
  const auto image = read().preview_image->text;
  update([&](StructuredDiagramEditor& e, Ctx& cx) {
    // Passing the current generation makes the editor accept this failure; with an older one it
    // would be dropped as in the test above.
    e.apply_preview_result(e.preview_generation, std::unexpected(std::string("Line 2, column 5: unexpected token")), cx);
  });
  EXPECT_EQ(read().preview_error, "Line 2, column 5: unexpected token");
  EXPECT_EQ(read().preview_image->text, image);
  EXPECT_EQ(slices_shown(), 2u);
  ASSERT_TRUE(marker().has_value());
  EXPECT_EQ(marker()->line, 2u);

  // The next request clears both; its success installs the new picture.
  change_text(kThreeSlices);
  // Checked before settle, because the old error and marker go as soon as the request is made, not
  // when its build succeeds.
  EXPECT_FALSE(read().preview_error.has_value());
  EXPECT_FALSE(marker().has_value());
  settle();
  EXPECT_EQ(slices_shown(), 3u);
}

TEST_F(PreviewPipeline, BuilderMessageFromTheBackgroundIsShown) {
  open(kTwoSlices);
  settle();
  // Items that no longer agree with the text: the build refuses.
  update([&](StructuredDiagramEditor& e, Ctx& cx) {
    // The text still has two slices while the diagram is left with one item.
    e.diagram->items.pop_back();
    e.refresh_preview(cx);
  });
  settle();
  EXPECT_EQ(read().preview_error, "Pie geometry differs from Source.");
  EXPECT_EQ(slices_shown(), 2u);
  EXPECT_FALSE(read().preview_stale);
}

TEST_F(PreviewPipeline, UnparsedTextStartsNoBuild) {
  open(kTwoSlices);
  settle();
  update([&](StructuredDiagramEditor& e, Ctx& cx) {
    e.diagram = std::unexpected(std::string("Line 3: this line cannot be edited visually. Use Source."));
    e.refresh_preview(cx);
  });
  // With nothing to build the preview must not stay stale, or the pane would announce an update
  // that never comes.
  EXPECT_FALSE(read().preview_stale);
  EXPECT_EQ(read().preview_error, "Line 3: this line cannot be edited visually. Use Source.");
  ASSERT_TRUE(marker().has_value());
  EXPECT_EQ(marker()->line, 3u);
  const std::uint64_t generation = read().preview_generation;
  settle();
  // An unchanged generation after the full delay shows that no further request was made in the
  // meantime.
  EXPECT_EQ(read().preview_generation, generation);
  EXPECT_EQ(slices_shown(), 2u);

  change_text(kThreeSlices);
  EXPECT_FALSE(marker().has_value());
}

TEST_F(PreviewPipeline, FittingFollowsEverySuccessfulPreviewOnly) {
  open(kTwoSlices);
  settle();
  ASSERT_TRUE(read().fit_to_view);
  const auto size = read().preview_geometry->size;
  // A margin of 32 is taken from each canvas dimension and the zoom is capped at 2. A picture of
  // 100 by 100 would allow 5.68 and 3.68, so it gets 2, and its horizontal pan is (600 - 200) / 2
  // = 200.
  const float expected = std::min({(600.0f - 32) / size.first, (400.0f - 32) / size.second, 2.0f});
  EXPECT_FLOAT_EQ(read().zoom, expected);
  EXPECT_FLOAT_EQ(read().pan.first, (600 - expected * size.first) * 0.5f);

  // After a manual zoom a new preview keeps the zoom.
  update([](StructuredDiagramEditor& e, Ctx& cx) { e.zoom_preview(1.25f, cx); });
  // zoom_preview switches fitting off, and that flag is what keeps later previews from replacing
  // the user's zoom.
  EXPECT_FALSE(read().fit_to_view);
  const float zoomed = read().zoom;
  change_text(kThreeSlices);
  settle();
  EXPECT_FLOAT_EQ(read().zoom, zoomed);
}

TEST_F(PreviewPipeline, ZoomStepsAreClampedAboutTheCanvasCentre) {
  open(kTwoSlices);
  settle();
  // The first two steps leave the range 0.05 to 5: 4.5 x 1.25 = 5.625 becomes 5, and 0.06 x 0.8 =
  // 0.048 becomes 0.05. The other two stay inside it.
  struct Case {
    float from, factor, to;
  } cases[] = {{4.5f, 1.25f, 5.0f}, {0.06f, 0.8f, 0.05f}, {1.0f, 1.25f, 1.25f}, {1.0f, 0.8f, 0.8f}};
  for (const auto& c : cases) {
    update([&](StructuredDiagramEditor& e, Ctx& cx) {
      e.zoom = c.from;
      e.pan = {40, -20};
      e.notice = "Release to move";
      e.zoom_preview(c.factor, cx);
    });
    EXPECT_FLOAT_EQ(read().zoom, c.to) << c.from;
    // The scene point under the centre (300, 200) stays there.
    const float scene_x = (300 - 40) / c.from, scene_y = (200 + 20) / c.from;
    // For 1.0 x 1.25 the scene point is (260, 220), which scales to (325, 275), so the pan has to
    // become (-25, -75).
    EXPECT_NEAR(read().pan.first + scene_x * c.to, 300, 1e-3);
    EXPECT_NEAR(read().pan.second + scene_y * c.to, 200, 1e-3);
    EXPECT_TRUE(read().notice.empty());
  }
}

TEST_F(PreviewPipeline, InlineEditorFollowsItsItemsNewLabelBox) {
  open(kTwoSlices);
  settle();
  const auto first = read().preview_geometry->hit_areas.at(1);
  // Opens a label edit on item 1 with a box of 1, 2, 3, 4 that no real layout would give, so it is
  // plain whether the new preview replaced it.
  auto open_edit = [&](bool new_node) {
    update([&](StructuredDiagramEditor& e, Ctx&) {
      InlineLabelEdit edit;
      edit.snapshot = e.source_text;
      edit.index = 1;
      edit.new_node = new_node;
      edit.label_box = SceneRect{1, 2, 3, 4};
      e.inline_edit = std::move(edit);
    });
  };
  open_edit(false);
  update([](StructuredDiagramEditor& e, Ctx& cx) { e.refresh_preview(cx); });
  settle();
  EXPECT_EQ(read().inline_edit->label_box, (SceneRect{first.x, first.y, first.width, first.height}));

  // An edit for a node still to be added keeps its box, because index 1 then does not stand for
  // the item being typed.
  open_edit(true);
  update([](StructuredDiagramEditor& e, Ctx& cx) { e.refresh_preview(cx); });
  settle();
  EXPECT_EQ(read().inline_edit->label_box, (SceneRect{1, 2, 3, 4}));
}

TEST_F(PreviewPipeline, ClosedEditorDropsItsPendingTask) {
  open(kTwoSlices);
  t.run_until_parked();
  // Gives up the test's handle while the delay is still running, so the timer fires after the
  // editor has been let go.
  editor = {};
  settle();  // nothing to install into, nothing fails
  SUCCEED();
}

}  // namespace
}  // namespace structured_diagram_editor
