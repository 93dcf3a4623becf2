// The block editor's actions: every one of the 44 reaches the focused block
// through the framework's dispatch; the clipboard and document requests, the
// inline style toggles on selections and carets, and the kind changes.
#include <gtest/gtest.h>

#include "host.h"

namespace block_editor::testing {
namespace {

using K = nd::BlockType::Kind;
using S = nd::InlineStyle::Kind;

// Helpers that open a focused text block and put it in the state a case needs. Opening comes
// first, since the other helpers act on the block that is open at the time.
class Actions : public BlockFixture, public ::testing::Test {
 protected:
  // Focus is given after opening because the dispatched actions have to reach a focused block.
  void open_text(std::string text, std::vector<nd::StyleRange> ranges = {}) {
    open(paragraph(std::move(text), std::move(ranges)), {.box_width = 400, .layout_mode = 1, .wrap = 400});
    focus();
  }
  // Equal offsets leave a plain caret; otherwise the caret is set at start and the selection grows
  // to end. The events recorded so far are dropped last, so a test then sees only what its action
  // reports.
  void select(size_t start, size_t end) {
    edit([&](BlockEditor& e, Context<BlockEditor>& cx) {
      e.set_caret(start, cx);
      if (end != start) e.extend_selection_to(end, cx);
    });
    clear_events();
  }
  // Recorded events are kept here, so callers follow it with select or clear_events before they
  // check numbers.
  void read_only() {
    edit([](BlockEditor& e, Context<BlockEditor>& cx) { e.set_read_only(true, cx); });
  }
  // Keeps the order of the block's own list, so comparing the result with an expected vector also
  // checks the order of the ranges.
  std::vector<nd::StyleRange> ranges_of(S kind) const {
    std::vector<nd::StyleRange> out;
    for (const auto& r : block().ranges)
      if (r.style.kind == kind) out.push_back(r);
    return out;
  }
};

TEST_F(Actions, RegisteredUnderTheirNames) {
  const char* names[] = {"block_editor::Backspace", "block_editor::SelectAll", "block_editor::Cut",
                         "block_editor::Copy", "block_editor::DocumentStart", "block_editor::DocumentEnd",
                         "block_editor::ToggleBold", "block_editor::ToggleStrikethrough", "block_editor::SetHeading6",
                         "block_editor::SetTaskList", "block_editor::SetHorizontalRule"};
  for (const char* n : names) {
    auto a = app.app().build_action(n);
    // The assertion stops the test before a null action is dereferenced on the next line.
    ASSERT_TRUE(a) << n;
    EXPECT_EQ(a->name(), n);
  }
  // Heading levels end at 6, and an unknown name has to give an empty result instead of some
  // default action.
  EXPECT_FALSE(app.app().build_action("block_editor::SetHeading7"));
}

// Checks which request each action raises and that it leaves the selection alone. Copy and Cut
// report nothing at a bare caret, and Cut in a read-only block reports 10, the same as Copy,
// instead of 11. SelectAll reports 14 whether or not the block can be edited.
TEST_F(Actions, RequestsToTheWindow) {
  struct Case {
    Action action;
    size_t start, end;
    bool read_only;
    std::vector<int> events;
  } cases[] = {
      {Copy{}, 1, 3, false, {10}},
      {Copy{}, 1, 3, true, {10}},
      {Copy{}, 2, 2, false, {}},
      {Cut{}, 1, 3, false, {11}},
      {Cut{}, 1, 3, true, {10}},
      {Cut{}, 2, 2, false, {}},
      {SelectAll{}, 2, 2, false, {14}},
      {SelectAll{}, 2, 2, true, {14}},
      {DocumentStart{}, 2, 2, false, {22}},
      {DocumentEnd{}, 2, 2, false, {23}},
  };
  for (Case& c : cases) {
    open_text("abcdef");
    // Read-only is set before the selection because select clears the events, including any that
    // the mode change raised.
    if (c.read_only) read_only();
    select(c.start, c.end);
    EXPECT_TRUE(win->dispatch(c.action));
    EXPECT_EQ(numbers(), c.events) << c.action.name() << " " << c.start << "-" << c.end << " ro " << c.read_only;
    // The block's own selection is left as it was.
    EXPECT_EQ(block().selection, (Selection{c.start, c.end})) << c.action.name();
  }
}

// The rule has empty text and no selection, yet both actions report, unlike a caret in a text
// block, where they report nothing.
TEST_F(Actions, NonTextBlocksAlwaysCopyWhole) {
  open(nd::BlockData{nd::BlockType::horizontal_rule(), "", {}, nd::BlockAlignment::Left},
       {.box_width = 400, .layout_mode = 1, .wrap = 400});
  focus();
  clear_events();
  win->dispatch(Copy{});
  win->dispatch(Cut{});
  EXPECT_EQ(numbers(), (std::vector<int>{10, 11}));
}

TEST_F(Actions, KeystrokesReachTheBlock) {
  // A few of the key map's bindings: the block's own context and the
  // window's context (formatting), which lies above the block.
  ASSERT_TRUE(app.app().bind_keys({{"end", End{}, "BlockEditor"},
                                   {"shift-home", SelectHome{}, "BlockEditor"},
                                   {"ctrl-c", Copy{}, "BlockEditor"},
                                   {"ctrl-x", Cut{}, "BlockEditor"},
                                   {"ctrl-a", SelectAll{}, "BlockEditor"},
                                   {"ctrl-home", DocumentStart{}, "BlockEditor"},
                                   {"ctrl-end", DocumentEnd{}, "BlockEditor"},
                                   {"ctrl-b", ToggleBold{}, "EditorApp"},
                                   {"ctrl-1", SetHeading1{}, "EditorApp"}}));
  open_text("abcdef");
  select(0, 0);
  // The first key moves the caret from 0 to 6 and the second extends the selection back to 0,
  // which gives the six characters that the copy and cut keys below need.
  win->keystrokes("end shift-home");
  EXPECT_EQ(block().selection, (Selection{0, 6}));
  clear_events();
  // All five keys can run in one go because none of these requests changes the selection: the cut
  // still finds 0 to 6 after the copy, and each key adds exactly one number.
  win->keystrokes("ctrl-c ctrl-x ctrl-a ctrl-home ctrl-end");
  EXPECT_EQ(numbers(), (std::vector<int>{10, 11, 14, 22, 23}));
}

TEST_F(Actions, ToggleOnASelection) {
  // Half bold: the whole selection becomes one bold range.
  open_text("abcdefgh", {styled(0, 4, S::Bold)});
  // Characters 2 and 3 are bold, 4 and 5 are not. A partly bold selection is filled, so 0 to 4
  // joined with 2 to 6 becomes 0 to 6.
  select(2, 6);
  win->dispatch(ToggleBold{});
  EXPECT_EQ(numbers(), std::vector<int>{44});
  EXPECT_EQ(ranges_of(S::Bold), (std::vector<nd::StyleRange>{styled(0, 6, S::Bold)}));
  // Again: bold leaves exactly the selection.
  win->dispatch(ToggleBold{});
  // Now 0 to 6 covers the whole selection 2 to 6, so the toggle removes bold there and only 0 to 2
  // remains.
  EXPECT_EQ(ranges_of(S::Bold), (std::vector<nd::StyleRange>{styled(0, 2, S::Bold)}));

  // Strictly inside an italic range: two italic ranges around it.
  open_text("abcdefgh", {styled(0, 8, S::Italic), styled(1, 2, S::Code)});
  // Cutting 3 to 5 out of 0 to 8 leaves 0 to 3 and 5 to 8. The untouched code range comes first in
  // the expected list, so the order in which the toggle stores the pieces matters here.
  select(3, 5);
  win->dispatch(ToggleItalic{});
  EXPECT_EQ(block().ranges, (std::vector<nd::StyleRange>{styled(1, 2, S::Code), styled(0, 3, S::Italic),
                                                         styled(5, 8, S::Italic)}));

  // Two touching ranges do not cover the selection: they merge, still bold.
  open_text("abcdefgh", {styled(0, 3, S::Bold), styled(3, 6, S::Bold)});
  // The selection 1 to 5 crosses the seam at 3, and neither range holds it alone. The toggle
  // therefore adds bold, joining both into 0 to 6, instead of removing it.
  select(1, 5);
  win->dispatch(ToggleBold{});
  EXPECT_EQ(ranges_of(S::Bold), (std::vector<nd::StyleRange>{styled(0, 6, S::Bold)}));

  // Read-only: nothing, with or without a selection.
  open_text("abcdefgh");
  read_only();
  // The pair 1 to 4 tests a selection and the pair 2 to 2 a caret, where the toggle would
  // otherwise set a typing style instead of a range.
  for (auto [s, e] : {std::pair<size_t, size_t>{1, 4}, {2, 2}}) {
    select(s, e);
    win->dispatch(ToggleCode{});
    EXPECT_TRUE(numbers().empty());
    EXPECT_TRUE(block().ranges.empty());
    EXPECT_FALSE(block().typing_style());
  }
}

// At a caret the toggle changes no text and reports no event; it only sets the style for the next
// typed character. The first press reverses the style found at the caret and each further press
// reverses the armed one.
TEST_F(Actions, ToggleAtACaretArmsTheTypingStyle) {
  struct Case {
    size_t caret;
    int presses;
    bool bold;
  } cases[] = {
      {2, 1, false},  // inside bold: armed off
      {2, 2, true},   // a second press arms it on again
      {4, 1, false},  // directly after the bold word counts as inside
      {6, 1, true},   // outside bold: armed on
  };
  for (const Case& c : cases) {
    open_text("abcd efgh", {styled(0, 4, S::Bold)});
    select(c.caret, c.caret);
    for (int i = 0; i < c.presses; ++i) win->dispatch(ToggleBold{});
    EXPECT_TRUE(numbers().empty()) << c.caret;
    // The style has to be present even when it is armed off, since an absent one would mean that
    // nothing was armed.
    ASSERT_TRUE(block().typing_style()) << c.caret;
    EXPECT_EQ(block().typing_style()->bold, c.bold) << c.caret << " x" << c.presses;
    win->type("z");
    // The typed character occupies caret to caret + 1, so it is bold only if one bold range spans
    // that whole stretch. With caret 2 and one press, no bold range may cover 2 to 3 although bold
    // text lies on both sides.
    const bool typed_bold = std::ranges::any_of(block().ranges, [&](const nd::StyleRange& r) {
      return r.style.kind == S::Bold && r.range.start <= c.caret && c.caret + 1 <= r.range.end;
    });
    EXPECT_EQ(typed_bold, c.bold) << c.caret << " x" << c.presses;
  }
}

// Changing the kind resets what belongs to the old kind: a bullet list at indent 2 becomes an
// ordered list at indent 0 that starts at number 1, and a task's number and check mark are
// dropped. Choosing the kind a block already has still reports 44.
TEST_F(Actions, KindChanges) {
  struct Case {
    nd::BlockType from;
    Action action;
    nd::BlockType to;
  } cases[] = {
      {nd::BlockType::heading(2), SetHeading2{}, nd::BlockType::heading(2)},
      {nd::BlockType::bullet_list(2), SetOrderedList{}, nd::BlockType::ordered_list(0, 1)},
      {nd::BlockType::ordered_list(1, 7), SetTaskList{}, nd::BlockType::task_list(0, std::nullopt, false)},
      {nd::BlockType::task_list(3, 2, true), SetBulletList{}, nd::BlockType::bullet_list(0)},
      {nd::BlockType::paragraph(), SetBlockquote{}, nd::BlockType::blockquote()},
      {nd::BlockType::blockquote(), SetParagraph{}, nd::BlockType::paragraph()},
      {nd::BlockType::paragraph(), SetHeading6{}, nd::BlockType::heading(6)},
      {nd::BlockType::image("a.png", 50), SetParagraph{}, nd::BlockType::paragraph()},
      {nd::BlockType::paragraph(), SetHorizontalRule{}, nd::BlockType::horizontal_rule()},
  };
  for (Case& c : cases) {
    // The same text, bold range and centring are given to every kind, even the image, so the
    // checks below show that a kind change carries them over.
    open(nd::BlockData{c.from, "alt text", {styled(0, 3, S::Bold)}, nd::BlockAlignment::Center},
         {.box_width = 400, .layout_mode = 1, .wrap = 400});
    focus();
    clear_events();
    EXPECT_TRUE(win->dispatch(c.action)) << c.action.name();
    EXPECT_EQ(numbers(), std::vector<int>{44}) << c.action.name();
    EXPECT_EQ(block().block_type, c.to) << c.action.name();
    EXPECT_EQ(block().text, "alt text");
    EXPECT_EQ(block().ranges.size(), 1u);
    EXPECT_EQ(block().alignment, nd::BlockAlignment::Center);
  }
  // A table keeps its kind and cells: no other kind could hold them.
  open(nd::BlockData{nd::BlockType::table({"a"}, {{"1"}}, {}), "", {}, nd::BlockAlignment::Left},
       {.box_width = 400, .layout_mode = 1, .wrap = 400});
  // Focus and clearing come before the dispatch, so an empty event list can only mean that the
  // action itself reported nothing.
  focus();
  clear_events();
  win->dispatch(SetBlockquote{});
  EXPECT_EQ(block().block_type, nd::BlockType::table({"a"}, {{"1"}}, {}));
  EXPECT_TRUE(numbers().empty());
  // Read-only: the kind stays and nothing is reported.
  open_text("abc");
  read_only();
  // No selection is made here, so the events are cleared by hand.
  clear_events();
  win->dispatch(SetHeading1{});
  EXPECT_EQ(block().block_type, nd::BlockType::paragraph());
  EXPECT_TRUE(numbers().empty());
}

}  // namespace
}  // namespace block_editor::testing
