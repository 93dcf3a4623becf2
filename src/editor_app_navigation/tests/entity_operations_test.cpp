// What the window does to one block editor at a time, seen through a
// headless window: merging blocks, image widths, task flags, tracked
// deletions and the read-only flags the lock and the Source preview push.
#include <gtest/gtest.h>

#include "editor_app/tests/window.h"
#include "editor_app_commands/commands.h"
#include "editor_app_navigation/navigation.h"

namespace nuv::editor_app_navigation {
namespace {

namespace ev = block_editor::events;
namespace nd = nuv_document;
using editor_app::testing::WindowFixture;
using Kind = nd::InlineStyle::Kind;

// The window fixture is a member and so exists before the constructor body installs the commands
// and navigation on its app; each test opens its document after that.
class EntityOperations : public ::testing::Test {
 protected:
  EntityOperations() {
    editor_app_commands::install_commands(f.app.app());
    install_navigation(f.app.app());
  }
  // Reduces the style ranges to kind and range, so that a test can compare the whole list at once.
  std::vector<std::pair<Kind, nd::TextRange>> styles(std::size_t i) const {
    std::vector<std::pair<Kind, nd::TextRange>> out;
    for (const nd::StyleRange& r : f.block(i).block_data().ranges) out.emplace_back(r.style.kind, r.range);
    return out;
  }
  WindowFixture f;
};

// The second block sends the event. Its italic range 0-2 moves by the three bytes of "abc" to 3-5,
// and the caret lands at 3, where the two texts meet.
TEST_F(EntityOperations, MergingKeepsBothBlocksStylesAndPutsTheCaretAtTheJunction) {
  f.open("**a**bc\n\n*de*\n");
  f.emit(1, ev::MergeWithPrevious{});
  ASSERT_EQ(f.block_count(), 1u);
  EXPECT_EQ(f.block(0).block_data().text, "abcde");
  EXPECT_EQ(styles(0), (std::vector<std::pair<Kind, nd::TextRange>>{{Kind::Bold, {0, 1}}, {Kind::Italic, {3, 5}}}));
  EXPECT_EQ(f.block(0).selection.start, 3u);
  EXPECT_EQ(f.block(0).selection.end, 3u);
}

TEST_F(EntityOperations, ImageWidthsAndTaskFlags) {
  struct Case {
    std::optional<std::uint8_t> asked;
    std::optional<std::uint8_t> stored;
  };
  // The cases run in turn on the same image, so 100 following 50, and no width following 99, also
  // show that a stored width is cleared. 10 and 99 are kept, while 5 and 100 leave none.
  const Case cases[] = {{50, 50}, {100, std::nullopt}, {5, std::nullopt}, {10, 10}, {99, 99}, {std::nullopt, std::nullopt}};
  f.open("![x](a.png)\n\nPlain paragraph\n\n- [ ] task\n");
  for (const Case& c : cases) {
    f.emit(0, ev::SetImageWidth{c.asked});
    // The cast makes a failure print the width as a number; a std::uint8_t would be printed as a
    // character.
    EXPECT_EQ(f.block(0).block_data().block_type.width_percent, c.stored) << int(c.asked.value_or(0));
  }
  // Toggling the task flag of a paragraph changes nothing; of a task, inverts it.
  const std::string before = f.source();
  f.emit(1, ev::ToggleTask{});
  EXPECT_EQ(f.source(), before);
  EXPECT_EQ(f.block(1).block_data().block_type.kind, nd::BlockType::Kind::Paragraph);
  f.emit(2, ev::ToggleTask{});
  EXPECT_TRUE(f.block(2).block_data().block_type.checked);
}

TEST_F(EntityOperations, DeletingABlockOfAPlainDocumentRecordsNoTrackedChange) {
  f.open("One\n\nTwo\n\nThree\n");
  // Tracking is switched on so that the empty revision list below means something: the block goes
  // at once, from three to two, without a revision.
  f.win->update([](EditorApp& e, ui::Window&, Ctx&) { e.review_state.tracking = true; });
  f.emit(1, ev::DeleteBlock{});
  EXPECT_EQ(f.block_count(), 2u);
  EXPECT_TRUE(f.w().review_state.revisions.empty());
}

TEST_F(EntityOperations, UnlockingLeavesTheSourcePreviewReadOnly) {
  f.open("One\n\nTwo\n");
  auto unlock = [&](bool on) {
    // The request goes through the app's global hook, which needs the window and its context,
    // hence the update.
    f.win->update([&](EditorApp& e, ui::Window& w, Ctx& cx) {
      cx.app().global<editor_app::EditorAppHooks>().request_edit_unlock(e, on, w, cx);
    });
  };
  auto read_only = [&] {
    std::vector<bool> out;
    for (std::size_t i = 0; i < f.block_count(); ++i) out.push_back(f.block(i).read_only);
    return out;
  };
  unlock(false);
  // The view fields are set directly, without a mode switch, so the unlock that follows has to
  // take them into account by itself.
  f.win->update([](EditorApp& e, ui::Window&, Ctx&) {
    e.view_mode = editor_app::ViewMode::Source;
    e.source_preview_visible = true;
  });
  unlock(true);
  EXPECT_TRUE(f.w().editing_enabled);
  EXPECT_EQ(read_only(), (std::vector<bool>{true, true}));
  // The view mode stays Source here, so only the hidden preview differs from before. Locking and
  // unlocking again then leaves both blocks editable.
  f.win->update([](EditorApp& e, ui::Window&, Ctx&) { e.source_preview_visible = false; });
  unlock(false);
  unlock(true);
  EXPECT_EQ(read_only(), (std::vector<bool>{false, false}));
}

}  // namespace
}  // namespace nuv::editor_app_navigation
