// Style ranges under edits, keys at block edges and the events they emit,
// pointer releases on links and footnotes, paste and input rules.
#include <gtest/gtest.h>

#include "host.h"

namespace block_editor::testing {
namespace {

using Kind = nd::InlineStyle::Kind;
using Ranges = std::vector<nd::StyleRange>;

// googletest builds a new fixture for each TEST_F, so no state passes between tests. Within a
// test, each call of open starts over with another block.
class Editing : public BlockFixture, public ::testing::Test {};

// Gives only the style; the cases wrap it in styled to set the bytes it covers.
nd::InlineStyle link(const char* url) { return nd::InlineStyle::link(url); }
// As in the two helpers below, the range is half open and counted in bytes: bold(0, 2) covers "ab"
// of "ab cd".
nd::StyleRange bold(size_t a, size_t b) { return styled(a, b, Kind::Bold); }
nd::StyleRange italic(size_t a, size_t b) { return styled(a, b, Kind::Italic); }
nd::StyleRange code(size_t a, size_t b) { return styled(a, b, Kind::Code); }

// Bold, italic and code grow when text is typed at either edge or inside. A link grows only from
// inside: at its end it stays as it was, and at its start it moves right with its text.
TEST_F(Editing, StyleRangesUnderTyping) {
  struct Case {
    const char* name;
    std::string text;
    Ranges ranges;
    Selection selection;
    std::string typed;
    // Without a value the typed text follows the ranges around it. With a value it gets exactly
    // those styles, so an empty TypingStyle inside bold(0, 4) at offset 2 leaves bold(0, 2) and
    // bold(3, 5) around the plain "x".
    std::optional<TypingStyle> armed;
    std::string expected_text;
    // Text typed over a selection takes the style found at the selection's start. In "aa bb cc"
    // with [1, 7) replaced by "X", bold reaches over the "X" and becomes [0, 2), while italic,
    // which began at 3, keeps only the last "c" at [2, 3).
    Ranges expected;
  } cases[] = {
      {"after bold", "ab cd", {bold(0, 2)}, {2, 2}, "x", {}, "abx cd", {bold(0, 3)}},
      {"before bold", "ab cd", {bold(3, 5)}, {3, 3}, "x", {}, "ab xcd", {bold(3, 6)}},
      {"inside bold", "abcd", {bold(0, 4)}, {2, 2}, "x", {}, "abxcd", {bold(0, 5)}},
      {"end of code", "ab cd", {code(0, 2)}, {2, 2}, "x", {}, "abx cd", {code(0, 3)}},
      // The list keeps its order, the order the reader gives it.
      {"start of bold before code", "ab cd", {bold(0, 2), code(3, 5)}, {0, 0}, "x", {}, "xab cd", {bold(0, 3), code(4, 6)}},
      {"inside bold before code", "ab cd", {bold(0, 2), code(3, 5)}, {1, 1}, "x", {}, "axb cd", {bold(0, 3), code(4, 6)}},
      {"end of link", "ab cd", {styled(0, 2, link("u"))}, {2, 2}, "x", {}, "abx cd", {styled(0, 2, link("u"))}},
      {"start of link", "ab cd", {styled(0, 2, link("u"))}, {0, 0}, "x", {}, "xab cd", {styled(1, 3, link("u"))}},
      {"inside link", "ab cd", {styled(0, 2, link("u"))}, {1, 1}, "x", {}, "axb cd", {styled(0, 3, link("u"))}},
      {"selection inside link", "abcd", {styled(0, 4, link("u"))}, {1, 3}, "XY", {}, "aXYd", {styled(0, 4, link("u"))}},
      {"selection past link end", "abcd ef", {styled(0, 4, link("u"))}, {2, 6}, "Z", {}, "abZf", {styled(0, 2, link("u"))}},
      {"selection over several styles", "aa bb cc", {bold(0, 5), italic(3, 8)}, {1, 7}, "X", {}, "aXc",
       {bold(0, 2), italic(2, 3)}},
      {"armed bold in plain text", "ab", {}, {1, 1}, "xy", TypingStyle{true, false, false, false}, "axyb", {bold(1, 3)}},
      {"armed plain inside bold", "abcd", {bold(0, 4)}, {2, 2}, "x", TypingStyle{}, "abxcd", {bold(0, 2), bold(3, 5)}},
      {"italic split and merged", "abcdefgh", {italic(2, 6)}, {4, 4}, "xyz", {}, "abcdxyzefgh", {italic(2, 9)}},
  };
  for (const Case& c : cases) {
    open(paragraph(c.text, c.ranges));
    edit([&](BlockEditor& e, Context<BlockEditor>& cx) {
      e.selection = c.selection;
      e.set_typing_style(c.armed);
      // With no range given, the text goes over the selection set above, or in at the caret when
      // the selection is empty.
      e.replace_text_in_range(std::nullopt, c.typed, win->window(), cx);
    });
    EXPECT_EQ(block().text, c.expected_text) << c.name;
    // The vectors are compared whole, so order counts, and two touching ranges of one style fail
    // where a single merged one is expected.
    EXPECT_EQ(block().ranges, c.expected) << c.name;
    // One insertion reports one event, however many characters it brings and however many ranges
    // it changes.
    EXPECT_EQ(numbers(), std::vector<int>{44}) << c.name;
  }
}

// The table calls remove_span on a bare vector, with no block involved. The second half deletes
// through the window's actions, where the text and its ranges must change together.
TEST_F(Editing, StyleRangesUnderDeletion) {
  // Each case removes bytes [2, 5). An offset up to 2 stays, one inside falls to 2, and one from 5
  // on moves back by 3: [4, 8) becomes [2, 5). A range that lies wholly inside, such as [3, 4),
  // ends up empty and is dropped.
  struct Case {
    nd::StyleRange before;
    std::optional<nd::StyleRange> after;
  } cases[] = {
      {italic(0, 10), italic(0, 7)},
      {italic(3, 4), std::nullopt},
      {italic(4, 8), italic(2, 5)},
      {italic(6, 9), italic(3, 6)},
      {italic(0, 2), italic(0, 2)},
      {italic(5, 9), italic(2, 6)},
  };
  for (const Case& c : cases) {
    std::vector<nd::StyleRange> ranges = {c.before};
    StyleRanges::remove_span(ranges, 2, 5);
    EXPECT_EQ(ranges, c.after ? Ranges{*c.after} : Ranges{}) << c.before.range.start << "-" << c.before.range.end;
  }
  // Delete and Backspace remove whole clusters and keep ranges in step.
  open(paragraph("ab\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7" "cd", {bold(2, 12)}));
  edit([](BlockEditor& e, Context<BlockEditor>&) { e.selection = {2, 2}; });
  focus();
  // The flag is two code points of four bytes each, so one Delete takes bytes [2, 10) and the bold
  // range [2, 12) shrinks to [2, 4). The caret stays at 2, which is why the Backspace below
  // removes "b" and moves the range to [1, 3).
  win->dispatch(Delete{});
  EXPECT_EQ(block().text, "abcd");
  EXPECT_EQ(block().ranges, (Ranges{bold(2, 4)}));
  win->dispatch(Backspace{});
  EXPECT_EQ(block().text, "acd");
  EXPECT_EQ(block().ranges, (Ranges{bold(1, 3)}));
}

// Keys that change the document's structure leave the block's own text alone and only emit an
// event: after Enter in "abcd" the text is still "abcd". Keys that edit inside the block change
// the text and report 44.
TEST_F(Editing, KeysAtBlockEdges) {
  using BK = nd::BlockType::Kind;
  struct Case {
    const char* name;
    nd::BlockType type;
    std::string text;
    size_t caret;
    // Case matters: "Delete" and "Backspace" are dispatched as actions, while any other string,
    // "delete" and "backspace" included, is sent as keystrokes.
    const char* keys;  // keystrokes, or an action name
    bool read_only;
    // The exact events in order; an empty list means the key must emit nothing.
    std::vector<int> events;
    std::string expected_text;
  } cases[] = {
      {"enter splits", nd::BlockType::paragraph(), "abcd", 2, "enter", false, {16}, "abcd"},
      {"enter on image", nd::BlockType::image("a.png", std::nullopt), "", 0, "enter", false, {15, 17}, ""},
      {"enter in code", nd::BlockType::code_block(), "ab", 1, "enter", false, {44}, "a\nb"},
      {"ctrl-enter in code splits", nd::BlockType::fenced_code_block("c"), "ab", 1, "ctrl-enter", false, {16}, "ab"},
      {"shift-enter soft break", nd::BlockType::paragraph(), "ab", 1, "shift-enter", false, {44}, "a\nb"},
      {"backspace at start merges", nd::BlockType::paragraph(), "ab", 0, "backspace", false, {19}, "ab"},
      {"backspace in rule deletes block", nd::BlockType::horizontal_rule(), "", 0, "backspace", false, {18}, ""},
      {"delete in table deletes block", nd::BlockType::of(BK::Table), "", 0, "delete", false, {18}, ""},
      {"delete at end does nothing", nd::BlockType::paragraph(), "ab", 2, "Delete", false, {}, "ab"},
      {"backspace inside text", nd::BlockType::paragraph(), "ab", 2, "Backspace", false, {44}, "a"},
      {"tab indents list", nd::BlockType::bullet_list(0), "x", 0, "tab", false, {39}, "x"},
      {"shift-tab outdents", nd::BlockType::ordered_list(1, 3), "x", 0, "shift-tab", false, {39}, "x"},
      {"tab in paragraph passes", nd::BlockType::paragraph(), "x", 0, "tab", false, {}, "x"},
      {"tab in code indents", nd::BlockType::fenced_code_block("py"), "x", 0, "tab", false, {44}, "    x"},
      {"shift-tab in code passes", nd::BlockType::code_block(), "x", 0, "shift-tab", false, {}, "x"},
      {"read-only enter swallowed", nd::BlockType::paragraph(), "ab", 1, "enter", true, {}, "ab"},
      {"read-only delete ignored", nd::BlockType::paragraph(), "ab", 0, "Delete", true, {}, "ab"},
  };
  for (const Case& c : cases) {
    open(nd::BlockData{c.type, c.text, {}, nd::BlockAlignment::Left});
    focus();
    edit([&](BlockEditor& e, Context<BlockEditor>& cx) {
      e.selection = {c.caret, c.caret};
      e.set_read_only(c.read_only, cx);
    });
    // Comes after the focus and the read-only switch, so that only events caused by the key are
    // compared.
    clear_events();
    const std::string keys = c.keys;
    if (keys == "Delete") win->dispatch(Delete{});
    else if (keys == "Backspace") win->dispatch(Backspace{});
    else win->keystrokes(keys);
    EXPECT_EQ(numbers(), c.events) << c.name;
    EXPECT_EQ(block().text, c.expected_text) << c.name;
    // The split must be reported at the caret, for instance at byte 2 of "abcd".
    if (c.events == std::vector<int>{16}) {
      EXPECT_EQ(std::get<events::SplitBlock>(events()[0]).offset, c.caret) << c.name;
    }
    // Both directions send the same event, and only its flag tells them apart: true for tab, false
    // for shift-tab.
    if (c.events == std::vector<int>{39}) {
      EXPECT_EQ(std::get<events::ChangeListIndent>(events()[0]).indent, keys == "tab") << c.name;
    }
  }
  // The soft break carries a HardBreak range; two in a row give one range.
  open(paragraph("ab"));
  focus();
  edit([](BlockEditor& e, Context<BlockEditor>&) { e.selection = {1, 1}; });
  win->keystrokes("shift-enter shift-enter");
  EXPECT_EQ(block().text, "a\n\nb");
  EXPECT_EQ(block().ranges, (Ranges{styled(1, 3, Kind::HardBreak)}));
}

TEST_F(Editing, ImageActionsTakeTabAndEscapeClosesTheMenu) {
  // The focus can only be asked of a Window, so the answer is carried out of the update callback
  // through a captured variable.
  auto image_menu_focused = [&] {
    bool focused = false;
    win->update([&](Host& h, Window& w, Context<Host>& cx) {
      focused = h.editor.read(cx.app()).image().image_menu_focus.is_focused(w);
    });
    return focused;
  };
  // An embedded picture (the test platform draws none) shows no fallback card.
  open(nd::BlockData{nd::BlockType::image("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8/"
                                          "5+hHgAHggJ/PchI7wAAAABJRU5ErkJggg==",
                                          std::nullopt),
                     "alt", {}, nd::BlockAlignment::Left});
  focus();
  // Without the actions control shown, Tab passes on.
  win->keystrokes("tab");
  EXPECT_FALSE(image_menu_focused());
  edit([](BlockEditor& e, Context<BlockEditor>&) { *e.image().image_actions_shown = true; });
  clear_events();  // the picture's size arrived
  win->keystrokes("tab");
  EXPECT_TRUE(image_menu_focused());
  // The key only moves the focus; the block reports nothing to its host.
  EXPECT_TRUE(numbers().empty());

  // Escape closes the open menu, forgets its anchor and gives the focus back.
  focus();
  // Sets the open state directly, with no click, so the test covers only the way Escape undoes it.
  edit([](BlockEditor& e, Context<BlockEditor>&) {
    e.menu_open = true;
    e.image().image_menu_anchor = Point{10, 20};
  });
  win->keystrokes("escape");
  EXPECT_FALSE(block().menu_open);
  EXPECT_FALSE(block().image().image_menu_anchor);
  EXPECT_FALSE(image_menu_focused());

  // A read-only image keeps Tab for the window.
  edit([](BlockEditor& e, Context<BlockEditor>& cx) { e.set_read_only(true, cx); });
  win->keystrokes("tab");
  EXPECT_FALSE(image_menu_focused());
}

TEST_F(Editing, LinkClicks) {
  // "see link here" with the link over "link", wrapped so "here" is on row 1.
  open(paragraph("see link here\nnext line", {styled(4, 8, link("https://example.com"))}));
  focus();
  const Bounds b = text_bounds();
  clear_events();
  // At 8 px per character, x = 42 falls in the character at byte 5, inside the link's [4, 8).
  win->click_at({b.left() + 8 * 5 + 2, b.top() + 10});
  // The press and the release are reported first, and the link is opened last, on the release.
  EXPECT_EQ(numbers(), (std::vector<int>{7, 9, 26}));
  EXPECT_EQ(std::get<events::OpenLink>(events()[2]).url, "https://example.com");
  // Outside the link, and on the second hard line below it: no link.
  clear_events();
  win->click_at({b.left() + 8 * 10, b.top() + 10});
  // The same x as the click that opened the link, one 24 px row lower: a hit test that ignored the
  // row would open it here too.
  win->click_at({b.left() + 8 * 5 + 2, b.top() + 24 + 10});
  EXPECT_EQ(numbers(), (std::vector<int>{7, 9, 7, 9}));
  // A release after a drag selection only ends the selection.
  clear_events();
  win->mouse_down({b.left() + 8 * 4, b.top() + 10});
  win->mouse_move({b.left() + 8 * 7, b.top() + 10}, MouseButton::Left);
  // Byte 7 still belongs to the link, so the release lands on it; it is the selection not being
  // empty that keeps the link closed.
  edit([](BlockEditor& e, Context<BlockEditor>&) { e.selection = {4, 7}; });
  win->mouse_up({b.left() + 8 * 7, b.top() + 10});
  EXPECT_EQ(numbers(), (std::vector<int>{7, 8, 9}));
}

TEST_F(Editing, FootnotesInReadingPresentation) {
  // "note[^a] end" shows as "note[3] end".
  open(paragraph("note[^a] end", {styled(4, 8, nd::InlineStyle::footnote_reference("a"))}));
  // The label "a" has to be mapped to a number for the reference to be drawn as "[3]".
  edit([](BlockEditor& e, Context<BlockEditor>& cx) {
    e.set_footnote_numbers({{"a", 3}}, cx);
    e.set_read_only(true, cx);
    e.set_reading_presentation(true, cx);
  });
  focus();
  ASSERT_TRUE(block().layout_cache);
  // Only the laid-out text holds the number. The block's text keeps "[^a]", so offsets on screen
  // and in the text differ from here on.
  EXPECT_EQ(block().layout_cache->key.display_text, "note[3] end");
  const Bounds b = text_bounds();
  // Offsets after the reference are corrected by the length difference.
  EXPECT_EQ(block().offset_for_point({b.left() + 8 * 5 + 2, b.top() + 5}), 4u);
  // x = 72 is offset 9 of the shown text. "[^a]" is one byte longer than "[3]", so the offset in
  // the block's text is 10.
  EXPECT_EQ(block().offset_for_point({b.left() + 8 * 9, b.top() + 5}), 10u);
  clear_events();
  win->click_at({b.left() + 8 * 5 + 2, b.top() + 5});
  EXPECT_EQ(numbers(), (std::vector<int>{7, 9, 27}));
  EXPECT_EQ(std::get<events::OpenFootnote>(events()[2]).label, "a");
  // Enter on the reference opens it too; a definition block returns.
  clear_events();
  // Offset 5 counts in the block's own text, where the reference covers [4, 8).
  edit([](BlockEditor& e, Context<BlockEditor>&) { e.selection = {5, 5}; });
  win->keystrokes("enter");
  EXPECT_EQ(numbers(), std::vector<int>{27});
  open(nd::BlockData{nd::BlockType::footnote_definition("a"), "Text.", {}, nd::BlockAlignment::Left});
  // Both settings are made again because another block has been opened.
  edit([](BlockEditor& e, Context<BlockEditor>& cx) {
    e.set_read_only(true, cx);
    e.set_reading_presentation(true, cx);
  });
  focus();
  clear_events();
  win->keystrokes("enter");
  EXPECT_EQ(numbers(), std::vector<int>{28});
}

TEST_F(Editing, PasteLinksAndInputRules) {
  open(paragraph("xy"));
  focus();
  // A "\r\n" pair must become one line break, not two, and a lone "\r" becomes one as well.
  app.clipboard().write(ClipboardItem::text("a\r\nb\rc"));
  clear_events();
  win->dispatch(Paste{});
  ASSERT_EQ(numbers(), std::vector<int>{13});
  EXPECT_EQ(std::get<events::PasteText>(events()[0]).text, "a\nb\nc");
  // The block inserts nothing itself; the event hands the text to the host.
  EXPECT_EQ(block().text, "xy");

  // A link over text that already reads as the link text only restyles it;
  // an older link is cut back to the parts outside.
  open(paragraph("go here now", {styled(0, 7, link("old"))}));
  // Bytes [3, 7) already read "here", so the text stays as it is. The old link [0, 7) keeps only
  // [0, 3), and the caret goes to the end of the new one.
  edit([](BlockEditor& e, Context<BlockEditor>& cx) { e.apply_link(3, 7, "here", "new", cx); });
  EXPECT_EQ(block().text, "go here now");
  EXPECT_EQ(block().ranges, (Ranges{styled(0, 3, link("old")), styled(3, 7, link("new"))}));
  EXPECT_EQ(block().selection, (Selection{7, 7}));

  open(paragraph("## title"));
  edit([](BlockEditor& e, Context<BlockEditor>& cx) {
    e.selection = {1, 1};
    // Removes the first two bytes, "##", and leaves the space. The caret at 1 lies inside the
    // removed part and must stop at 0, as an unsigned 1 - 2 would wrap round.
    e.apply_input_rule(nd::BlockType::heading(2), 2, cx);
  });
  EXPECT_EQ(block().text, " title");
  EXPECT_EQ(block().selection, (Selection{0, 0}));
  EXPECT_EQ(block().block_type, nd::BlockType::heading(2));
}

TEST_F(Editing, LayoutCacheIsKeptAcrossCaretMoves) {
  open(paragraph("some styled text", {bold(0, 4)}));
  focus();
  ASSERT_TRUE(block().layout_cache);
  // A copy, because the typing below replaces the cached line it is compared with.
  const pt::Line before = block().layout_cache->lines[0];
  edit([](BlockEditor& e, Context<BlockEditor>& cx) { e.set_caret(5, cx); });
  ASSERT_TRUE(block().caret_bounds());
  EXPECT_EQ(block().layout_cache->lines[0], before);
  edit([&](BlockEditor& e, Context<BlockEditor>& cx) { e.replace_text_in_range(std::nullopt, "x", win->window(), cx); });
  EXPECT_NE(block().layout_cache->lines[0], before);
  // Empty blocks keep one line: a zero-width space, or the heading's placeholder.
  open(nd::BlockData{nd::BlockType::heading(2), "", {}, nd::BlockAlignment::Left});
  focus();
  // The placeholder exists only in the layout and takes its number from the heading's level.
  EXPECT_EQ(block().layout_cache->key.display_text, "Heading 2");
  // The caret stands before the placeholder, at the left edge, because the block's text is empty.
  EXPECT_FLOAT_EQ(block().caret_bounds()->origin.x, text_bounds().left());
}

}  // namespace
}  // namespace block_editor::testing
