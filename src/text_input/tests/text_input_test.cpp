/*
 * Drives a text field inside a simulated window and checks its text, byte and UTF-16 ranges,
 * emitted events, painted primitives and geometry. A host view holds the field, logs the events it
 * emits and notes the arrow actions that the field leaves unhandled. The fixture builds the app,
 * the key bindings and the window; a test then changes the field directly through its entity or
 * through simulated keys, pointer and input method. The helpers let the app run until it is
 * parked, so that later checks see the state and the scene after repainting. Two rule tests call
 * the free word and range functions without a window.
 */
#include "text_input/text_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/ui/test/test_app.h"
#include "theme/palette.h"

namespace text_input {
namespace {

using namespace platform::ui;
using platform::ui::test::TestApp;

NUV_ACTION(host, Moved);

// A window with one field 200 px wide (the fake font: 8 px per character at 16 px).
struct Host {
  Entity<TextInput> input;
  // Events in the order the field emitted them, so tests can check both how many there were and
  // which came last.
  std::vector<TextInputEvent> events;
  // Names of arrow actions that reached this view. An entry appears when the field reports an
  // arrow key as unhandled, as a table cell does at its edges.
  std::vector<std::string> propagated;
  std::vector<Subscription> subs;

  explicit Host(Context<Host>& cx)
      : input(cx.app().new_entity<TextInput>([](Context<TextInput>& c) { return TextInput(c, "Name", ""); })) {
    subs.push_back(cx.subscribe<TextInputEvent>(
        input, [](Host& h, const Entity<TextInput>&, const TextInputEvent& e, Context<Host>&) { h.events.push_back(e); }));
  }

  AnyElement render(Window&, Context<Host>& cx) {
    using C = Context<Host>;
    // These listeners sit on the parent of the field, so they run for an action that the focused
    // field has passed on and stay silent for one it consumed.
    return div()
        .size_full()
        .on_action<Left>(cx.listener([](Host& h, const Left&, Window&, C&) { h.propagated.push_back("left"); }))
        .on_action<Right>(cx.listener([](Host& h, const Right&, Window&, C&) { h.propagated.push_back("right"); }))
        .on_action<Up>(cx.listener([](Host& h, const Up&, Window&, C&) { h.propagated.push_back("up"); }))
        .on_action<Down>(cx.listener([](Host& h, const Down&, Window&, C&) { h.propagated.push_back("down"); }))
        .flex_col()
        .items_start()
        .child(div().id("box").w(px(200)).flex_col().child(view(input)));
  }
};

class TextInputTest : public ::testing::Test {
 protected:
  TextInputTest() {
    register_actions(app.app());
    EXPECT_TRUE(app.app().bind_keys(key_bindings()));
    win.emplace(app.open_window<Host>());
  }
  // Reads the entity afresh on each call, so a check made after an edit sees the new state.
  const TextInput& field() { return win->root(app).input.read(app); }
  Entity<TextInput> entity() { return win->root(app).input; }
  template <class F>
  void edit(F f) {
    // The functor gets the field and its context, so a test can set public members directly as
    // well as call methods. Running until parked afterwards lets notifications, events and
    // repainting finish before the next check.
    entity().update(app.app(), [&](TextInput& t, Context<TextInput>& cx) { f(t, cx); });
    app.run_until_parked();
  }
  // Puts the caret at a byte offset, not a character index. set_text runs first because its
  // placement rewrites the selection, which would undo an earlier move_to.
  void set(std::string text, size_t caret) {
    edit([&](TextInput& t, Context<TextInput>& cx) {
      t.set_text(std::move(text), Placement::Start, cx);
      t.move_to(caret, cx);
    });
  }
  // The element id contains the entity id. Clicks and bounds lookups use it to find this field in
  // the window.
  std::string id() { return "text-input#" + std::to_string(entity().entity_id()); }
  void focus() {
    // Focus comes from a real click, so it also moves the caret. Tests that need a certain caret
    // or selection set it after this call.
    win->click(id());
    app.run_until_parked();
  }
  std::vector<TextInputEvent> events() { return win->root(app).events; }
  Window& window() { return win->window(); }

  TestApp app;
  std::optional<test::TestWindow<Host>> win;
};

TEST(TextInputRules, WordBoundaries) {
  // Offsets are bytes. A Cyrillic letter takes two, so the second word of the Russian case starts
  // at 6 * 2 + 1 = 13 and ends at 19. The underscore is not a word character, so "abc_def" behaves
  // like "abc def". With no word left in the direction of travel, the result is the end of the
  // text, as in the case that starts at 5 in "  x  ".
  struct Case { std::string_view text; size_t from, prev, next; } cases[] = {
      {"abc def", 7, 4, 7}, {"abc def", 4, 0, 7}, {"abc def", 3, 0, 7}, {"abc def", 0, 0, 3},
      {"abc_def", 7, 4, 7}, {"abc_def", 0, 0, 3}, {"  x  ", 5, 2, 5},   {"привет мир", 19, 13, 19},
      {"a1, b2", 2, 0, 6},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(previous_word_start(c.text, c.from), c.prev) << c.text << " @" << c.from;
    EXPECT_EQ(next_word_end(c.text, c.from), c.next) << c.text << " @" << c.from;
  }
}

TEST(TextInputRules, ClampRangeSnapsBackToGraphemeStart) {
  const std::string t = "a\xC3\xA9z";  // a é z
  // The text is 4 bytes long and é fills bytes 1 and 2. Offset 2 is inside é and goes back to 1,
  // while 99 is capped at 4.
  EXPECT_EQ(clamp_range(t, 2, 99), (ByteRange{1, 4}));
  // Ends given in the wrong order are swapped.
  EXPECT_EQ(clamp_range(t, 4, 0), (ByteRange{0, 4}));
  // Offset 3 already starts z, so it stays where it is.
  EXPECT_EQ(clamp_range(t, 3, 3), (ByteRange{3, 3}));
}

TEST_F(TextInputTest, NewFieldKeepsCaretAtStart) {
  // This field is separate from the one in the window; it is built with text to show that the
  // caret does not start at the end.
  auto e = app.app().new_entity<TextInput>([](Context<TextInput>& c) { return TextInput(c, "", "hello"); });
  EXPECT_EQ(e.read(app).selected_range, (ByteRange{0, 0}));
  EXPECT_TRUE(e.read(app).dark);
  EXPECT_EQ(e.read(app).font_family, "System");
  // edit works on the window's own field, which is still empty, so selecting everything gives an
  // empty range.
  edit([](TextInput& t, Context<TextInput>& cx) { t.select_all(cx); });
  EXPECT_EQ(field().selected_range, (ByteRange{0, 0}));
}

TEST_F(TextInputTest, TypingAndDeletingByGraphemeAndWord) {
  focus();
  win->type("ab cd");
  EXPECT_EQ(field().text, "ab cd");
  // One Changed for each typed character; the click that gave focus added none.
  EXPECT_EQ(events().size(), 5u);
  // From 5 the word step goes to 3, the start of "cd". Backspace then removes the space at 2 and
  // leaves the caret there.
  win->keystrokes("ctrl-left backspace");
  EXPECT_EQ(field().text, "abcd");
  EXPECT_EQ(field().selected_range, (ByteRange{2, 2}));
  // Delete removes the c after the caret and leaves the caret at 2.
  win->keystrokes("delete end");
  EXPECT_EQ(field().text, "abd");

  // A user-visible character must go as a whole. The accent case removes three bytes, e plus a
  // two-byte mark, and the emoji case removes two emoji together with the joiner between them. The
  // last two cases press a key at an edge where there is nothing to delete.
  struct Case { std::string text; std::string keys; std::string after; } cases[] = {
      {"xe\xCC\x81", "backspace", "x"},                              // letter + combining accent
      {"x\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", "backspace", "x"},  // ZWJ emoji
      {"\xF0\x9F\x98\x80y", "home delete", "y"},                      // non-BMP
      {"ab", "home backspace", "ab"},
      {"ab", "end delete", "ab"},
  };
  for (const auto& c : cases) {
    set(c.text, c.text.size());
    win->keystrokes(c.keys);
    EXPECT_EQ(field().text, c.after) << c.keys;
  }
}

TEST_F(TextInputTest, SelectionByKeys) {
  focus();
  set("one two three", 4);
  // Each case starts with the caret at 6, between the w and the o of "two". An arrow without shift
  // collapses a selection to its edge: {6, 8} becomes 6 on left and 8 on right. After ctrl-a the
  // caret is at 13, so a word step left lands on 8, the start of "three".
  struct Case { std::string keys; ByteRange sel; bool reversed; } cases[] = {
      {"shift-right shift-right", {6, 8}, false},
      {"left", {5, 5}, false},
      {"shift-right shift-right left", {6, 6}, false},
      {"shift-right shift-right right", {8, 8}, false},
      {"alt-shift-right", {6, 7}, false},
      {"shift-home", {0, 6}, true},
      {"ctrl-shift-end", {6, 13}, false},
      {"ctrl-a", {0, 13}, false},
      {"ctrl-a ctrl-left", {8, 8}, false},
      {"pageup", {0, 0}, false},
      {"shift-pagedown", {6, 13}, false},
  };
  for (const auto& c : cases) {
    edit([](TextInput& t, Context<TextInput>& cx) {
      // move_to leaves the direction flag alone, so it is cleared here to give each case the same
      // start, even after the case that ends reversed.
      t.selection_reversed = false;
      t.move_to(6, cx);
    });
    win->keystrokes(c.keys);
    EXPECT_EQ(field().selected_range, c.sel) << c.keys;
    EXPECT_EQ(field().selection_reversed, c.reversed) << c.keys;
  }
}

TEST_F(TextInputTest, ClipboardAndReadOnly) {
  focus();
  app.clipboard().write(ClipboardItem::text("x\ny\r\nz"));
  win->keystrokes("ctrl-v");
  // Each newline becomes one space and the carriage return stays, so the pasted text keeps its
  // length.
  EXPECT_EQ(field().text, "x y\r z");
  win->keystrokes("ctrl-a ctrl-c");
  EXPECT_EQ(app.clipboard().read()->text(), "x y\r z");
  win->keystrokes("home shift-right ctrl-x");
  EXPECT_EQ(app.clipboard().read()->text(), "x");
  EXPECT_EQ(field().text, " y\r z");
  win->keystrokes("ctrl-x");  // empty selection: nothing
  EXPECT_EQ(app.clipboard().read()->text(), "x");

  set("keep", 0);
  edit([](TextInput& t, Context<TextInput>& cx) { t.set_read_only(true, cx); });
  // Counting from here shows that the refused edits below emit nothing.
  const size_t before = events().size();
  // Cut in a read-only field still copies; the removal that follows is refused.
  win->keystrokes("ctrl-a ctrl-x");
  EXPECT_EQ(app.clipboard().read()->text(), "keep");
  EXPECT_EQ(field().text, "keep");
  win->keystrokes("end backspace");
  win->type("z");
  EXPECT_EQ(field().text, "keep");
  EXPECT_EQ(field().selected_range, (ByteRange{3, 4}));  // extended over the grapheme, nothing deleted
  // Submitting is not an edit, so it works while read-only. It is also the one event added since
  // the count was taken.
  win->keystrokes("enter");
  ASSERT_EQ(events().size(), before + 1);
  EXPECT_EQ(events().back(), TextInputEvent::Submitted);
  // Empty clipboard: paste does nothing.
  edit([](TextInput& t, Context<TextInput>& cx) { t.set_read_only(false, cx); });
  // The clipboard does hold an item here, but an image has no text, so paste stops at its second
  // check.
  app.clipboard().write(ClipboardItem::image("image/png", {1, 2}));
  win->keystrokes("ctrl-v");
  EXPECT_EQ(field().text, "keep");
}

TEST_F(TextInputTest, OwnerOperationsEmitNoChange) {
  // Text set by the owner causes a repaint but no Changed, so an owner that writes in response to
  // an event does not hear itself.
  edit([](TextInput& t, Context<TextInput>& cx) { t.set_text("abc", Placement::End, cx); });
  EXPECT_EQ(field().selected_range, (ByteRange{3, 3}));
  edit([](TextInput& t, Context<TextInput>& cx) { t.set_text("abc", Placement::SelectAll, cx); });
  EXPECT_EQ(field().selected_range, (ByteRange{0, 3}));
  edit([](TextInput& t, Context<TextInput>& cx) { t.clear(cx); });
  EXPECT_EQ(field().text, "");
  EXPECT_TRUE(events().empty());
}

TEST_F(TextInputTest, AssistiveSetValueReplacesTheWholeText) {
  edit([](TextInput& t, Context<TextInput>& cx) {
    // The first string is the id by which the access node is found, the second its spoken name.
    t.accessibility = std::pair<std::string, std::string>{"remote-link-url", "Markdown URL"};
    t.set_text("a😀b", Placement::Start, cx);
  });
  const AccessNode* node = win->access_node("remote-link-url");
  ASSERT_TRUE(node);
  EXPECT_EQ(node->name, "Markdown URL");
  EXPECT_EQ(node->value, "a😀b");
  // The node of an editable field offers setting the value and no other action.
  EXPECT_EQ(node->actions, (std::vector<AccessActionKind>{AccessActionKind::SetValue}));
  // Replaced as a user edit (UTF-16 range over the whole text): one Changed,
  // the caret after the new text.
  EXPECT_TRUE(win->access_action("remote-link-url", {AccessActionKind::SetValue, "https://é.example"}));
  EXPECT_EQ(field().text, "https://é.example");
  EXPECT_EQ(field().selected_range, (ByteRange{18, 18}));
  EXPECT_EQ(events(), (std::vector<TextInputEvent>{TextInputEvent::Changed}));
  EXPECT_EQ(win->access_node("remote-link-url")->value, "https://é.example");
  // No value, another action, or a read-only field: nothing changes.
  EXPECT_TRUE(win->access_action("remote-link-url", {AccessActionKind::SetValue, std::nullopt}));
  // The result tells whether the request was accepted. A set without a value is accepted without
  // effect, whereas an action the field does not offer, or a set on a read-only field, is turned
  // down.
  EXPECT_FALSE(win->access_action("remote-link-url", {AccessActionKind::Click, {}}));
  edit([](TextInput& t, Context<TextInput>& cx) { t.set_read_only(true, cx); });
  EXPECT_TRUE(win->access_node("remote-link-url")->read_only);
  EXPECT_FALSE(win->access_action("remote-link-url", {AccessActionKind::SetValue, "x"}));
  EXPECT_EQ(field().text, "https://é.example");
  // Still the one event from the successful replacement.
  EXPECT_EQ(events().size(), 1u);
}

TEST_F(TextInputTest, InputMethodOperations) {
  focus();
  ASSERT_NE(win->input_handler(), nullptr);
  // The handler is registered anew at every paint.
  struct Current {
    test::TestWindow<Host>* w;
    // Fetches the handler at each use, so a call made after a repaint goes to the one registered
    // last.
    InputHandler* operator->() const { return w->input_handler(); }
  } h{&*win};
  set("\xC3\xA1" "b", 0);  // á b
  // Bytes {2, 3} hold the b, since á takes two bytes. In UTF-16 á is one unit, which gives {1, 2}.
  edit([](TextInput& t, Context<TextInput>&) { t.selected_range = {2, 3}; });
  auto sel = h->selected_text_range(false);
  ASSERT_TRUE(sel);
  EXPECT_EQ(sel->first, (U16Range{1, 2}));
  // An explicit range takes precedence over the selection and is counted in UTF-16 units.
  h->replace_text_in_range(U16Range{1, 2}, "c");
  app.run_until_parked();
  EXPECT_EQ(field().text, "\xC3\xA1" "c");

  // Non-BMP: two units; an offset between them maps past the character.
  set("a\xF0\x9F\x98\x80z", 0);  // a 😀 z
  U16Range adjusted;
  EXPECT_EQ(h->text_for_range({1, 3}, adjusted), "\xF0\x9F\x98\x80");
  EXPECT_EQ(adjusted, (U16Range{1, 3}));
  // Unit 2 is the second half of the emoji's pair. The start moves on to unit 3, so the text is
  // just z, and the adjusted range reports what was really read.
  EXPECT_EQ(h->text_for_range({2, 4}, adjusted), "z");
  EXPECT_EQ(adjusted, (U16Range{3, 4}));
  edit([](TextInput& t, Context<TextInput>&) { t.selected_range = {5, 6}; });
  EXPECT_EQ(h->selected_text_range(false)->first, (U16Range{3, 4}));

  // A composition of three CJK characters with the caret after the second.
  set("ab", 2);
  // The caret is counted in UTF-16 units inside the composed text. Two characters of three bytes
  // each make 6, and the composition starts at byte 2, hence 8. The mark covers 3 * 3 bytes, from
  // 2 to 11, which is units 2 to 5.
  win->compose("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", U16Range{2, 2});
  EXPECT_EQ(field().selected_range, (ByteRange{8, 8}));
  EXPECT_EQ(field().marked_range, (ByteRange{2, 11}));
  EXPECT_EQ(h->marked_text_range(), (U16Range{2, 5}));
  win->compose("\xF0\x9F\x98\x80");  // replaces the marked text
  EXPECT_EQ(field().text, "ab\xF0\x9F\x98\x80");
  EXPECT_EQ(h->marked_text_range(), (U16Range{2, 4}));
  // A commit replaces the marked text, ends the composition and puts the caret after the new
  // character, at 2 + 3 = 5.
  win->commit("\xE4\xB8\xAD");
  EXPECT_EQ(field().text, "ab\xE4\xB8\xAD");
  EXPECT_FALSE(h->marked_text_range());
  EXPECT_EQ(field().selected_range, (ByteRange{5, 5}));

  // An empty composition step removes the marked text; unmark keeps the text.
  win->compose("x");
  win->compose("");
  EXPECT_EQ(field().text, "ab\xE4\xB8\xAD");
  EXPECT_FALSE(field().marked_range);
  win->compose("y");
  // Ending the composition this way keeps the y as ordinary text, unlike the empty step before it,
  // which removed the x.
  app.app().update([&](App&) { h->unmark_text(); });
  app.run_until_parked();
  EXPECT_EQ(field().text, "ab\xE4\xB8\xADy");
  EXPECT_FALSE(field().marked_range);

  // Becoming read-only drops the composition; replacing is refused.
  win->compose("q");
  edit([](TextInput& t, Context<TextInput>& cx) { t.set_read_only(true, cx); });
  EXPECT_FALSE(field().marked_range);
  win->compose("w");
  // The q typed into the composition stays when the mark is dropped, while the w is refused.
  EXPECT_EQ(field().text, "ab\xE4\xB8\xADyq");

  // Geometry: the fake font gives 8 px per narrow character, 16 per wide one.
  edit([](TextInput& t, Context<TextInput>& cx) {
    t.set_read_only(false, cx);
    t.set_text("abcd", Placement::End, cx);
  });
  const Bounds field_bounds = *win->bounds(id());
  // Units 1 to 3 are "bc": the rectangle starts one character in, at 8 px, and is two characters
  // wide.
  auto b = h->bounds_for_range({1, 3}, Bounds{});
  ASSERT_TRUE(b);
  EXPECT_FLOAT_EQ(b->origin.x, field_bounds.origin.x + 8);
  EXPECT_FLOAT_EQ(b->size.width, 16);
  // 17 px lies just past the boundary at 16, so the nearest index is 2. A point below the field
  // has no index.
  EXPECT_EQ(h->character_index_for_point({field_bounds.origin.x + 17, field_bounds.origin.y + 2}), 2u);
  EXPECT_FALSE(h->character_index_for_point({field_bounds.origin.x + 17, field_bounds.bottom() + 10}));
}

TEST_F(TextInputTest, PointerClicksAndDrag) {
  set("one two", 0);
  focus();
  const Bounds b = *win->bounds(id());
  const float y = b.origin.y + 4;
  const auto at = [&](float x) { return Point{b.origin.x + x, y}; };
  win->click_at(at(33));  // between "one " t|wo -> offset 4
  EXPECT_EQ(field().selected_range, (ByteRange{4, 4}));
  // 49 px is nearest to offset 6, and the word around it runs from 4 to 7.
  win->click_at(at(49), {}, 2);  // inside "two"
  EXPECT_EQ(field().selected_range, (ByteRange{4, 7}));
  // Offset 3 sits between "one" and the space. The scan to the left finds the word, so a double
  // click at its very end still selects it.
  win->click_at(at(24), {}, 2);  // just after "one"
  EXPECT_EQ(field().selected_range, (ByteRange{0, 3}));
  win->click_at(at(4), {}, 3);
  EXPECT_EQ(field().selected_range, (ByteRange{0, 7}));
  // A plain click sets the anchor at 1; the click with shift then moves the other end to 5.
  win->click_at(at(8));
  Modifiers shift;
  shift.shift = true;
  win->click_at(at(40), shift);
  EXPECT_EQ(field().selected_range, (ByteRange{1, 5}));
  // Drag: press, move, release, then movement no longer selects.
  win->mouse_down(at(8));
  // A move with the button held extends from the anchor at 1 to offset 3.
  win->mouse_move(at(24), MouseButton::Left);
  win->mouse_up(at(24));
  EXPECT_EQ(field().selected_range, (ByteRange{1, 3}));
  win->mouse_move(at(48));
  EXPECT_EQ(field().selected_range, (ByteRange{1, 3}));
  // Below the field: the text length.
  EXPECT_EQ(field().index_for_mouse_position({b.origin.x, b.bottom() + 5}), 7u);
  // A position above the field maps to the start of the text, whatever its x.
  EXPECT_EQ(field().index_for_mouse_position({b.origin.x + 40, b.origin.y - 5}), 0u);
}

TEST_F(TextInputTest, TableCellEdgeKeysReachTheEnclosingView) {
  edit([](TextInput& t, Context<TextInput>& cx) {
    t.table_cell = true;
    t.set_text("ab", Placement::Start, cx);
  });
  focus();
  edit([](TextInput& t, Context<TextInput>& cx) { t.move_to(0, cx); });
  // The first left is at offset 0 already, so it goes to the host. Two rights move the caret to 2,
  // the third is at the end and goes out, and so does up on the only row.
  win->keystrokes("left right right right up");
  EXPECT_EQ(field().selected_range, (ByteRange{2, 2}));
  EXPECT_EQ(win->root(app).propagated, (std::vector<std::string>{"left", "right", "up"}));
  win->keystrokes("down");
  EXPECT_EQ(win->root(app).propagated.back(), "down");
  // Outside cell mode the field handles every bound key.
  edit([](TextInput& t, Context<TextInput>& cx) {
    t.table_cell = false;
    t.move_to(0, cx);
  });
  win->keystrokes("left up");
  // The count stays at the four actions from cell mode: here left and up at offset 0 are consumed
  // although the caret does not move.
  EXPECT_EQ(win->root(app).propagated.size(), 4u);
}

TEST_F(TextInputTest, CellLayoutAndEnteringFromNeighbours) {
  // Three rows of four characters at 8 px in a 40 px wide cell.
  edit([&](TextInput& t, Context<TextInput>& cx) {
    t.table_cell = true;
    t.fixed_width = 40.0f;
    // Assigned directly, so the layout made next is the one from the explicit refresh with a line
    // height of 20.
    t.text = "aaaa bbbb cccc";
    t.refresh_cell_layout({16, 400, false, 20}, app.app());
    ASSERT_TRUE(t.layout_is_current());
    EXPECT_EQ(t.last_layout->line->row_count(), 3u);
    EXPECT_EQ(t.last_line_height, 20.0f);
    const auto before = t.last_layout;
    t.refresh_cell_layout({16, 400, false, 20}, app.app());
    EXPECT_EQ(t.last_layout, before);  // already current: untouched
    // The last row starts at byte 10, and 17 px is nearest to two characters in, so the caret
    // lands on 12. The same x on the first row gives 2.
    t.offset_on_adjacent_line(-1, 0, 17, cx);  // from below: last row, near x 17
    EXPECT_EQ(t.selected_range, (ByteRange{12, 12}));
    t.offset_on_adjacent_line(1, 0, 17, cx);  // from above: first row
    EXPECT_EQ(t.selected_range, (ByteRange{2, 2}));
    // A second argument of -1 or 1 means coming in from the side: -1 puts the caret at the end of
    // the text, 14, and 1 at its start.
    t.offset_on_adjacent_line(1, -1, 0, cx);
    EXPECT_EQ(t.selected_range, (ByteRange{14, 14}));
    t.offset_on_adjacent_line(-1, 1, 0, cx);
    EXPECT_EQ(t.selected_range, (ByteRange{0, 0}));
    // Changing the text without a new layout makes the stored rows useless for finding an offset,
    // so entry falls back to the text's end.
    t.text = "changed";
    t.offset_on_adjacent_line(-1, 0, 5, cx);  // stale layout: the end
    EXPECT_EQ(t.selected_range, (ByteRange{7, 7}));
  });
  // A cell draws with the built-in palette even when another theme is installed.
  EXPECT_EQ(field().palette(), theme::build_palette(true));
  // Down on the last line with a selection stays in the cell and goes to the end.
  edit([](TextInput& t, Context<TextInput>& cx) {
    t.fixed_width.reset();
    t.set_text("ab", Placement::SelectAll, cx);
  });
  focus();
  // The click that focused the cell put the caret at the end, so the selection is made again
  // before the key is pressed.
  edit([](TextInput& t, Context<TextInput>& cx) { t.set_text("ab", Placement::SelectAll, cx); });
  const size_t propagated = win->root(app).propagated.size();
  win->keystrokes("down");
  EXPECT_EQ(field().selected_range, (ByteRange{2, 2}));
  EXPECT_EQ(win->root(app).propagated.size(), propagated);
}

TEST_F(TextInputTest, UnfocusedCellShowsRenderedMarkdown) {
  edit([](TextInput& t, Context<TextInput>& cx) {
    t.table_cell = true;
    t.set_text("**bold** x", Placement::Start, cx);
  });
  // Returns the line of the first text primitive in the current scene. It is called again after
  // each change, because the scene is redrawn.
  const auto drawn = [&]() -> platform::text::Line {
    for (const auto& p : win->scene().primitives)
      if (auto* t = std::get_if<TextPrimitive>(&p.kind)) return t->line;
    return nullptr;
  };
  ASSERT_TRUE(drawn());
  // The four asterisks are gone from the drawn line, while the field's own text still has 10
  // bytes.
  EXPECT_EQ(drawn()->len, 6u);  // "bold x"
  ASSERT_FALSE(drawn()->runs.empty());
  EXPECT_EQ(drawn()->runs[0].font.weight, 700);
  // A press focuses the cell with the caret at the end of its raw text.
  focus();
  EXPECT_EQ(drawn()->len, 10u);
  // Offsets in the drawn line do not match the raw text, so the press does not use the position it
  // hit.
  EXPECT_EQ(field().selected_range, (ByteRange{10, 10}));
}

TEST_F(TextInputTest, UnfocusedCellLaysFormulasOutAsMathematics) {
  // Line height for 16 px text, 21.6 px, which a row without formulas keeps.
  const float lh = 16 * 1.35f;
  const auto show = [&](std::string cell) {
    edit([&](TextInput& t, Context<TextInput>& cx) {
      t.table_cell = true;
      t.fixed_width = 200.0f;
      t.set_text(std::move(cell), Placement::Start, cx);
    });
  };
  const auto texts = [&] {
    std::vector<TextPrimitive> out;
    for (const auto& p : win->scene().primitives)
      if (auto* t = std::get_if<TextPrimitive>(&p.kind)) out.push_back(*t);
    return out;
  };
  const auto images = [&] {
    std::vector<ImagePrimitive> out;
    for (const auto& p : win->scene().primitives)
      if (auto* i = std::get_if<ImagePrimitive>(&p.kind)) out.push_back(*i);
    return out;
  };

  // A formula taller than the text: a whole number of (larger) line heights,
  // its image painted over the box that stands in for its source.
  show("a $\\frac{1}{2}$ b");
  ASSERT_EQ(texts().size(), 1u);
  const TextPrimitive text = texts()[0];
  ASSERT_EQ(text.line->inline_boxes.size(), 1u);
  EXPECT_EQ(text.line->inline_boxes[0].start, 2u);  // "a " before it
  const float height = win->bounds(id())->size.height;
  EXPECT_GT(height, lh);
  // The ratio must be a whole number within rounding, so rows below the cell keep to the same
  // grid.
  EXPECT_NEAR(height / lh, std::round(height / lh), 1e-3);
  EXPECT_GT(text.line_height, lh);
  // The field stores the enlarged height, so later caret and hit calculations use the row as it
  // was painted.
  EXPECT_EQ(field().last_line_height, text.line_height);
  ASSERT_EQ(images().size(), 1u);
  const ImagePrimitive image = images()[0];
  ASSERT_TRUE(image.source.bitmap);
  // Byte 2 is where the box starts in the line, so the image has to sit at the x the layout gives
  // for that index, and within the row's height.
  EXPECT_FLOAT_EQ(image.bounds.origin.x, text.origin.x + text.line->position_for_index(2, text.line_height)->x);
  EXPECT_FLOAT_EQ(image.bounds.size.width, text.line->inline_boxes[0].width);
  EXPECT_GE(image.bounds.origin.y, text.origin.y);
  EXPECT_LE(image.bounds.bottom(), text.origin.y + text.line_height);

  // Right alignment moves text and formula together.
  edit([](TextInput& t, Context<TextInput>& cx) {
    // The member is set directly, so notify is needed to get a repaint.
    t.alignment = Alignment::Right;
    cx.notify();
  });
  const float shift = texts()[0].row_offsets[0];
  EXPECT_GT(shift, 0);
  EXPECT_FLOAT_EQ(images()[0].bounds.origin.x, image.bounds.origin.x + shift);
  edit([](TextInput& t, Context<TextInput>& cx) {
    t.alignment = Alignment::Left;
    cx.notify();
  });

  // Focused, the cell shows its raw text: no formula.
  focus();
  EXPECT_TRUE(images().empty());
  EXPECT_TRUE(texts()[0].line->inline_boxes.empty());
  // Taking focus away makes the cell draw its rendered form again, which the cases below depend
  // on.
  app.app().update([&](App&) { window().blur(); });
  app.run_until_parked();

  // Without formulas, or with one that cannot be rendered, the cell is one
  // plain line and the source stays as text.
  struct Case { std::string cell; size_t shown; } cases[] = {
      {"costs $5 or $6", 14},
      {"$\\nosuchcommand$", 16},
  };
  for (const auto& c : cases) {
    show(c.cell);
    EXPECT_TRUE(images().empty()) << c.cell;
    ASSERT_EQ(texts().size(), 1u) << c.cell;
    EXPECT_EQ(texts()[0].line->len, c.shown) << c.cell;
    EXPECT_TRUE(texts()[0].line->inline_boxes.empty()) << c.cell;
    EXPECT_FLOAT_EQ(texts()[0].line_height, lh) << c.cell;
    EXPECT_NEAR(win->bounds(id())->size.height, lh, 0.01) << c.cell;
  }
}

TEST_F(TextInputTest, BlurEventAndFocusOnlySelection) {
  edit([](TextInput& t, Context<TextInput>& cx) {
    t.focus_only_selection = true;
    t.set_text("abc", Placement::SelectAll, cx);
  });
  focus();
  // Selected again because focusing by click moved the caret. With the selection not reversed, the
  // caret is its end, so blur collapses it to 3.
  edit([](TextInput& t, Context<TextInput>& cx) { t.set_text("abc", Placement::SelectAll, cx); });
  app.app().update([&](App&) { window().blur(); });
  app.run_until_parked();
  EXPECT_EQ(field().selected_range, (ByteRange{3, 3}));
  ASSERT_FALSE(events().empty());
  EXPECT_EQ(events().back(), TextInputEvent::Blurred);
}

TEST_F(TextInputTest, PaintingPlaceholderCaretScrollAndWrap) {
  focus();
  const auto palette = theme::palette_for(true);
  bool placeholder = false, caret = false;
  // An empty focused field paints both its placeholder and a caret. The caret is recognised as a
  // quad 2 px wide in the cursor colour.
  for (const auto& p : win->scene().primitives) {
    if (auto* t = std::get_if<TextPrimitive>(&p.kind))
      placeholder |= !t->line->runs.empty() && t->line->runs[0].color == palette[theme::Slot::input_placeholder];
    if (auto* q = std::get_if<QuadPrimitive>(&p.kind))
      caret |= q->bounds.size.width == 2 && q->background == palette[theme::Slot::input_cursor];
  }
  EXPECT_TRUE(placeholder);
  EXPECT_TRUE(caret);

  // Boxed: 178 px inside the paddings and borders; the caret stays 8 px inside the right edge.
  edit([](TextInput& t, Context<TextInput>&) { t.boxed = true; });
  win->type(std::string(40, 'a'));
  // 40 characters take 320 px, so the text scrolls by 320 - 178 + 8 = 150 px.
  EXPECT_FLOAT_EQ(field().scroll_x, 40 * 8 - 178 + 8);
  win->keystrokes("home");
  EXPECT_FLOAT_EQ(field().scroll_x, 0);

  // A fixed width never scrolls; the text wraps and the field grows by rows.
  edit([](TextInput& t, Context<TextInput>& cx) {
    t.boxed = false;
    t.fixed_width = 80.0f;
    t.set_text("aaaa bbbb cccc", Placement::End, cx);
  });
  EXPECT_FLOAT_EQ(field().scroll_x, 0);
  const float lh = 16 * 1.35f;
  // At 80 px a row holds ten characters: "aaaa bbbb " fills the first row and "cccc" wraps to the
  // second.
  EXPECT_NEAR(win->bounds(id())->size.height, 2 * lh, 0.01);
  // The caret at 14 is 32 px into the second row, which is offset 4 in the first. Another up
  // leaves the top row and goes to 0.
  win->keystrokes("up");  // from the second row to the first, same x
  EXPECT_EQ(field().selected_range, (ByteRange{4, 4}));
  win->keystrokes("up");
  EXPECT_EQ(field().selected_range, (ByteRange{0, 0}));
  // The first down goes from 0 to the start of the second row, offset 10; the second leaves the
  // last row and goes to the end.
  win->keystrokes("down down");
  EXPECT_EQ(field().selected_range, (ByteRange{14, 14}));
}

}  // namespace
}  // namespace text_input

namespace text_input {
namespace {

TEST_F(TextInputTest, InputMethodIsToldWhenTheCaretOrCompositionChanges) {
  // Counts how often the native window was told that the input method's view of the field had
  // changed.
  auto updates = [&] { return win->native().input_method_updates; };
  const int before = updates();
  focus();
  EXPECT_EQ(updates(), before + 1);  // the field takes input
  // The steps run in order on the same field and each needs the state left by the one before: the
  // letter typed first is what the caret key passes and the selection covers. told is the number
  // of notices expected from that step alone.
  struct Step {
    const char* what;
    std::function<void()> act;
    int told;
  } steps[] = {
      {"typing", [&] { win->type("a"); }, 1},
      {"a frame that moved nothing", [&] { window().refresh(); app.run_until_parked(); }, 0},
      {"a caret key", [&] { win->keystrokes("left"); }, 1},
      {"selecting", [&] { win->keystrokes("shift-right"); }, 1},
      {"composing", [&] { win->compose("k"); }, 1},
      {"changing the composition", [&] { win->compose("ka"); }, 1},
      {"committing", [&] { win->commit("か"); }, 1},
  };
  for (const Step& s : steps) {
    const int n = updates();
    s.act();
    EXPECT_EQ(updates(), n + s.told) << s.what;
  }
}

TEST_F(TextInputTest, CompositionIsUnderlinedAndWrapsWithItsRow) {
  focus();
  edit([](TextInput& t, Context<TextInput>& cx) {
    t.fixed_width = 80.0f;
    t.alignment = Alignment::Center;
    t.set_text("aaaa bbbbbb", Placement::End, cx);
  });
  const Bounds b = *win->bounds(id());
  const float lh = 16 * 1.35f;
  // The caret at the wrap point, at the start of the centred second row ("bbbbbb", 48 px of 80).
  set("aaaa bbbbbb", 5);
  auto caret = [&]() -> std::optional<Bounds> {
    for (const auto& p : win->scene().primitives)
      if (auto* q = std::get_if<QuadPrimitive>(&p.kind); q && q->bounds.size.width == 2) return q->bounds;
    return std::nullopt;
  };
  ASSERT_TRUE(caret());
  // Offset 5 is both the end of the first row and the start of the second. move_to picks the
  // second, whose 48 px are centred in 80, leaving (80 - 48) / 2 = 16 px on the left.
  EXPECT_EQ(caret()->origin, (Point{b.origin.x + 16, b.origin.y + lh}));
  // A composition there: its rectangle is on the second row; its text is underlined.
  win->compose("xy");
  // Two composed characters at offset 5 are 16 px wide. The row grows to 64 px and still fits, so
  // they stay on the second row.
  auto rect = win->input_handler()->bounds_for_range({5, 7}, b);
  ASSERT_TRUE(rect);
  EXPECT_NEAR(rect->origin.y, b.origin.y + lh, 0.01);
  EXPECT_NEAR(rect->size.height, lh, 0.01);
  EXPECT_NEAR(rect->size.width, 16, 0.01);
  const auto ink = field().palette()[theme::Slot::input_text];
  int underlines = 0;
  // An underline is recognised as a quad in the text colour that is as wide as the two characters.
  // It must lie inside the second row, and there must be exactly one.
  for (const auto& p : win->scene().primitives)
    if (auto* q = std::get_if<QuadPrimitive>(&p.kind); q && q->background == ink && q->bounds.size.width == 16) {
      ++underlines;
      EXPECT_GT(q->bounds.origin.y, b.origin.y + lh);
      EXPECT_LT(q->bounds.origin.y, b.origin.y + 2 * lh);
    }
  EXPECT_EQ(underlines, 1);
}

}  // namespace
}  // namespace text_input

namespace text_input {
namespace {

// "ab אבג cd": the Hebrew word is shown reversed; arrows move on screen and
// a click lands where it was made.
TEST_F(TextInputTest, RightToLeftTextFollowsTheVisualOrder) {
  focus();
  set("ab \xD7\x90\xD7\x91\xD7\x92 cd", 2);
  std::vector<size_t> walk;
  for (int i = 0; i < 5; ++i) {
    win->keystrokes("right");
    walk.push_back(field().cursor_offset());
  }
  // Bytes 3 to 9 hold three Hebrew letters of two bytes each. Moving right on screen passes the
  // last letter first, so offsets fall from 7 to 5 to 3, and crossing the following space gives
  // 10.
  EXPECT_EQ(walk, (std::vector<size_t>{3, 7, 5, 3, 10}));
  // 8 px per character: the Hebrew word lies between 24 and 48; alef is rightmost.
  const Bounds b = *win->bounds(id());
  // 41 px is nearest to the edge at 40, between the first and second Hebrew letters, which is byte
  // 5.
  win->click_at({b.origin.x + 41, b.origin.y + 5});
  EXPECT_EQ(field().cursor_offset(), 5u);
}

}  // namespace
}  // namespace text_input
