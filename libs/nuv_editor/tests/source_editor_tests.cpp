#include "nuv_editor/source_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <tuple>

#include "nuv_highlight/service.h"
#include "platform/ui/test/test_app.h"

namespace {

using namespace platform::ui;
using namespace source_editor;
using platform::ui::test::TestApp;

struct Host {
  Entity<MarkupEditor> editor;
  ScrollHandle scroll;
  std::vector<MarkupEditorEvent> events;
  Subscription sub;
  bool hidden = false;  // the editor is not drawn
  explicit Host(Context<Host>& cx)
      : editor(cx.app().new_entity<MarkupEditor>(
            [](Context<MarkupEditor>& ecx) { return MarkupEditor(ecx, false, "monospace"); })) {
    sub = cx.subscribe<MarkupEditorEvent>(editor, [](Host& h, const Entity<MarkupEditor>&, const MarkupEditorEvent& e,
                                                     Context<Host>&) { h.events.push_back(e); });
    editor.update(cx.app(), [&](MarkupEditor& e, Context<MarkupEditor>&) { e.set_scroll_handle(scroll); });
  }
  AnyElement render(Window&, Context<Host>&) {
    if (hidden) return div().size_full();
    return div().size_full().child(
        div().id("scroller").size_full().flex_col().overflow_y_scroll().track_scroll(scroll).child(
            AnyElement(std::make_unique<ViewElement>(make_any_view(editor)))));
  }
};

// The editor's colouring is that of a whole build of its text. A long text
// is coloured as it is drawn: its lines without a list are those not drawn
// since, and every line drawn shows the whole build's colours.
::testing::AssertionResult coloured_as_whole(const MarkupEditor& e) {
  const auto whole = source_syntax::SourceColouring::build(e.text(), e.revision, e.colouring_key, &e.colouring);
  if (e.colouring.revision != e.revision) return ::testing::AssertionFailure() << "an older revision";
  if (e.colouring.regions != whole.regions) return ::testing::AssertionFailure() << "other code regions";
  if (e.colouring.lines.size() != whole.lines.size()) return ::testing::AssertionFailure() << "other lines";
  const bool drawn_only = e.text().size() >= (1 << 20);
  size_t coloured = 0;
  for (size_t i = 0; i < whole.lines.size(); ++i) {
    if (!e.colouring.lines[i] && !drawn_only) return ::testing::AssertionFailure() << "line " << i << " uncoloured";
    if (e.colouring.lines[i] && *e.colouring.lines[i] != *whole.lines[i])
      return ::testing::AssertionFailure() << "line " << i << " differs";
    coloured += e.colouring.lines[i] ? 1 : 0;
    const auto* shaped = i < e.layout.lines.size() ? e.layout.lines[i].get() : nullptr;
    if (shaped && e.layout.key && e.layout.key->colour_revision == e.colour_revision &&
        (!shaped->runs || *shaped->runs != *whole.lines[i]))
      return ::testing::AssertionFailure() << "line " << i << " is drawn in other colours";
  }
  if (coloured == 0) return ::testing::AssertionFailure() << "no line coloured";
  return ::testing::AssertionSuccess();
}

// A text held by the editor's owner, which makes every change the editor asks for.
struct StringHost final : TextHost {
  std::string bytes;
  bool refuse = false;
  size_t changes = 0;
  explicit StringHost(std::string text) : bytes(std::move(text)) {}
  const std::string& text() const override { return bytes; }
  bool replace(size_t a, size_t b, std::string_view with) override {
    if (refuse) return false;
    bytes.replace(a, b - a, with);
    ++changes;
    return true;
  }
  std::shared_ptr<const std::string> snapshot() const override { return std::make_shared<const std::string>(bytes); }
};

struct Fixture {
  TestApp app;
  test::TestWindow<Host> win;
  Fixture() : win(open()) {}
  test::TestWindow<Host> open() {
    register_actions(app);
    EXPECT_TRUE(app.app().bind_keys(default_key_bindings()));
    return app.open_window<Host>({400, 200});
  }
  Entity<MarkupEditor> editor() { return win.root().editor; }
  const MarkupEditor& ed() { return editor().read(app); }
  // An editor of its own, not drawn, holding `text`.
  Entity<MarkupEditor> undrawn(const std::string& text = {}) {
    Entity<MarkupEditor> e =
        app.app().new_entity<MarkupEditor>([](Context<MarkupEditor>& cx) { return MarkupEditor(cx, false, "monospace"); });
    if (!text.empty()) e.update(app, [&](MarkupEditor& m, Context<MarkupEditor>& cx) { m.set_text(text, cx); });
    return e;
  }
  template <class F>
  void with(F f) {
    editor().update(app, f);
    app.run_until_parked();
  }
  void set_text(std::string t) {
    with([&](MarkupEditor& e, Context<MarkupEditor>& cx) { e.set_text(t, cx); });
  }
  std::string editor_id() { return "markup-editor#" + std::to_string(editor().entity_id()); }
  void focus() { win.click(editor_id()); }
  size_t changed_count() {
    size_t n = 0;
    for (auto& e : win.root().events) n += std::holds_alternative<MarkupEditorEvent::Changed>(e.value);
    return n;
  }
};

TEST(SourceEditorFunctions, LineIndexFontsAndMessages) {
  EXPECT_EQ(line_index(""), (std::vector<LineRange>{{0, 0}}));
  EXPECT_EQ(line_index("a\nb"), (std::vector<LineRange>{{0, 1}, {2, 3}}));
  EXPECT_EQ(line_index("a\n"), (std::vector<LineRange>{{0, 1}, {2, 2}}));
  EXPECT_EQ(line_index("a\r\nb"), (std::vector<LineRange>{{0, 2}, {3, 4}}));

  struct Case { const char* in; const char* out; };
  for (auto c : {Case{"serif", "Times New Roman"}, Case{"System", ".SystemUIFont"}, Case{"", ".SystemUIFont"},
                 Case{" MONOSPACE ", "Menlo"}, Case{"Fira Code", "Fira Code"}, Case{"mono space", "mono space"}})
    EXPECT_EQ(resolve_font_family(c.in), c.out) << c.in;

  EXPECT_EQ(error_line_of_message("Parse error on LINE 12: x"), (ErrorMarker{"Parse error on LINE 12: x", 12}));
  for (const char* none : {"no number here", "line x", "line 0", "line 99999999999999999999999"})
    EXPECT_FALSE(error_line_of_message(none)) << none;

  // Words: underscores end words.
  EXPECT_EQ(next_word_end("abc_def", 1), 3u);
  EXPECT_EQ(previous_word_start("abc_def", 7), 4u);
  EXPECT_EQ(next_word_end("  héllo wörld", 0), 8u);
  EXPECT_EQ(previous_word_start("foo  ", 5), 0u);
}

TEST(SourceEditor, OwnerOperationsAndRevisions) {
  Fixture f;
  f.with([](MarkupEditor& e, Context<MarkupEditor>& cx) {
    e.set_text(std::string(120, 'x'), cx);
    e.select_range(120, 120, cx);
    e.set_text(std::string(50, 'a'), cx);
  });
  EXPECT_EQ(f.ed().selected_range(), (std::pair<size_t, size_t>{50, 50}));
  f.with([](MarkupEditor& e, Context<MarkupEditor>& cx) { e.set_text(std::string(49, 'a') + "\xC3\xA9zz", cx); });
  EXPECT_EQ(f.ed().selected_range(), (std::pair<size_t, size_t>{49, 49}));  // byte 50 is inside the accent
  EXPECT_EQ(f.changed_count(), 0u);
  uint64_t rev = f.ed().revision;
  f.with([](MarkupEditor& e, Context<MarkupEditor>& cx) { e.update_text(e.text(), cx); });
  EXPECT_EQ(f.ed().revision, rev);

  f.with([](MarkupEditor& e, Context<MarkupEditor>& cx) {
    e.set_text("hello world", cx);
    e.select_range(6, 11, cx);
    e.update_text("say hello world", cx);
  });
  EXPECT_EQ(f.ed().selected_range(), (std::pair<size_t, size_t>{10, 15}));

  f.with([](MarkupEditor& e, Context<MarkupEditor>& cx) {
    e.set_error_marker(ErrorMarker{"bad", 1}, cx);
    e.replace_byte_range(20, 0, "X", cx);  // clamped and ordered
  });
  EXPECT_EQ(f.ed().text(), "X");
  EXPECT_FALSE(f.ed().error_marker);
  EXPECT_EQ(f.ed().selected_range(), (std::pair<size_t, size_t>{1, 1}));
  EXPECT_EQ(f.changed_count(), 1u);
  // The event names the stretch replaced: all 15 bytes of "say hello world".
  EXPECT_EQ(std::get<MarkupEditorEvent::Changed>(f.win.root().events.back().value),
            (MarkupEditorEvent::Changed{0, 15, "X"}));

  // An empty text replacing an empty range is still a change.
  f.with([](MarkupEditor& e, Context<MarkupEditor>& cx) { e.insert_text("", cx); });
  EXPECT_EQ(f.changed_count(), 2u);
  EXPECT_EQ(std::get<MarkupEditorEvent::Changed>(f.win.root().events.back().value),
            (MarkupEditorEvent::Changed{1, 0, ""}));

  f.with([](MarkupEditor& e, Context<MarkupEditor>& cx) {
    e.set_read_only(true, cx);
    e.replace_byte_range(0, 2, "no", cx);
    e.insert_text("no", cx);
  });
  EXPECT_EQ(f.ed().text(), "X");
  EXPECT_EQ(f.changed_count(), 2u);
  EXPECT_TRUE(std::holds_alternative<MarkupEditorEvent::EditRefused>(f.win.root().events.back().value));

  f.with([](MarkupEditor& e, Context<MarkupEditor>&) { e.set_font_size(40); });
  EXPECT_EQ(f.ed().font_size, 24);
  EXPECT_EQ(f.ed().line_height(), 36);
}

TEST(MarkupEditorOffsets, UtfSixteenOffsetsFollowEveryEdit) {
  Fixture f;
  f.set_text("h\u00e9llo\n\U0001D11E w\u00f6rld\n\nplain line\nlast \u4e2d\u6587");
  struct Edit {
    size_t a, b;
    std::string with;
  };
  // Inside a line, across lines, new lines, characters of 2, 3 and 4 bytes, at both ends.
  const std::vector<Edit> edits = {{1, 1, "x"},           {3, 3, "\u00e9\n\U0001D11E"}, {0, 0, "\n"},
                                   {5, 14, ""},           {2, 2, "a\nb\nc"},          {0, 4, "\u4e2d"},
                                   {100, 100, "\n\u00e9"}, {0, 100, "one\ntwo"}};
  for (const Edit& edit : edits) {
    f.with([&](MarkupEditor& e, Context<MarkupEditor>& cx) { e.replace_byte_range(edit.a, edit.b, edit.with, cx); });
    const MarkupEditor& e = f.ed();
    SCOPED_TRACE(e.text());
    for (size_t b = 0; b <= e.text().size(); ++b) {
      if (b < e.text().size() && (static_cast<unsigned char>(e.text()[b]) & 0xC0) == 0x80) continue;
      EXPECT_EQ(e.utf16_offset(b), byte_to_utf16(e.text(), b)) << b;
    }
    const size_t units = byte_to_utf16(e.text(), e.text().size());
    for (size_t u = 0; u <= units + 1; ++u) {
      const size_t linear = std::min(utf16_to_byte(e.text(), u), e.text().size());
      // A unit inside a pair names the character's start.
      size_t start = linear;
      while (start > 0 && start < e.text().size() && (static_cast<unsigned char>(e.text()[start]) & 0xC0) == 0x80) --start;
      EXPECT_EQ(e.byte_offset_of_utf16(u), start) << u;
    }
  }
}

struct KeyCase {
  const char* text;
  size_t cursor;
  const char* keys;
  const char* expect_text;
  size_t start, end;
};

TEST(SourceEditor, KeysMoveSelectAndEdit) {
  const KeyCase cases[] = {
      {"e\xCC\x81x", 3, "backspace", "x", 0, 0},                                          // combining accent
      {"a\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 9, "backspace", "a", 1, 1},                   // flag
      {"0123456789abcdefghij\nxyz\nlong line here", 7, "down", nullptr, 24, 24},       // line end
      {"0123456789abcdefghij\nxyz\nlong line here", 7, "down down", nullptr, 28, 28},  // column 3
      {"ab\ncd", 1, "up", nullptr, 0, 0},
      {"ab\ncd", 4, "down", nullptr, 5, 5},
      {"abc_def ghi", 1, "alt-right", nullptr, 3, 3},
      {"abc_def ghi", 7, "ctrl-left", nullptr, 4, 4},
      {"long\ntext", 2, "pagedown", nullptr, 9, 9},
      {"long\ntext", 7, "shift-pageup", nullptr, 0, 7},
      {"ab\r\ncd", 0, "end", nullptr, 3, 3},
      {"ab\ncd", 4, "home shift-end", nullptr, 3, 5},
      {"abc", 3, "shift-left shift-left left", nullptr, 1, 1},
      {"abc", 1, "shift-right shift-right right", nullptr, 3, 3},
      {"abc", 2, "ctrl-a", nullptr, 0, 3},
      {"abc", 1, "delete", "ac", 1, 1},
      {"abc", 3, "delete", "abc", 3, 3},
      {"abc", 0, "backspace", "abc", 0, 0},
      {"abc", 1, "shift-right tab", "a    c", 5, 5},
      {"abc", 1, "enter", "a\nbc", 2, 2},
      {"abc", 1, "shift-tab", "a    bc", 5, 5},
      {"abc", 1, "ctrl-enter", "abc", 1, 1},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.set_text(c.text);
    f.with([&](MarkupEditor& e, Context<MarkupEditor>& cx) { e.select_range(c.cursor, c.cursor, cx); });
    f.focus();
    f.with([&](MarkupEditor& e, Context<MarkupEditor>& cx) { e.select_range(c.cursor, c.cursor, cx); });
    f.win.keystrokes(c.keys);
    EXPECT_EQ(f.ed().text(), c.expect_text ? c.expect_text : c.text) << c.keys << " in " << c.text;
    EXPECT_EQ(f.ed().selected_range(), (std::pair<size_t, size_t>{c.start, c.end})) << c.keys << " in " << c.text;
  }
}

TEST(SourceEditor, ReadOnlyKeysAndTyping) {
  Fixture f;
  f.set_text("abc");
  f.focus();
  f.with([](MarkupEditor& e, Context<MarkupEditor>& cx) {
    e.set_read_only(true, cx);
    e.select_range(0, 3, cx);
  });
  f.win.keystrokes("backspace delete tab enter");
  EXPECT_TRUE(f.win.root().events.empty());
  f.win.type("xy");
  EXPECT_EQ(f.win.root().events.size(), 2u);  // one refusal per keystroke
  f.win.keystrokes("ctrl-x");
  EXPECT_EQ(f.ed().text(), "abc");
  EXPECT_EQ(f.app.clipboard().read()->text(), "abc");
}

TEST(SourceEditor, SuggestionKeysGoToTheOwner) {
  Fixture f;
  f.set_text("ab\ncd\nef");
  f.focus();
  f.with([](MarkupEditor& e, Context<MarkupEditor>& cx) {
    e.set_suggestion_keys(true);
    e.select_range(4, 4, cx);
  });
  auto last_key = [&] { return std::get<MarkupEditorEvent::SuggestionKey>(f.win.root().events.back().value).key; };
  f.win.keystrokes("ctrl-space");
  EXPECT_EQ(last_key(), SuggestionKey::Request);
  f.win.keystrokes("down");  // list not visible: moves
  EXPECT_EQ(f.ed().selected_range().first, 7u);
  f.win.type("x");  // an edit shows suggestions
  EXPECT_TRUE(f.ed().suggestions_visible);
  struct Case { const char* key; SuggestionKey expect; };
  for (auto c : {Case{"down", SuggestionKey::Next}, Case{"shift-up", SuggestionKey::Previous},
                 Case{"tab", SuggestionKey::Accept}, Case{"shift-tab", SuggestionKey::Previous},
                 Case{"escape", SuggestionKey::Dismiss}, Case{"cmd-enter", SuggestionKey::Done}}) {
    f.win.keystrokes(c.key);
    EXPECT_EQ(last_key(), c.expect) << c.key;
  }
  EXPECT_EQ(f.ed().text(), "ab\ncd\nexf");
  f.win.keystrokes("up");
  EXPECT_EQ(f.ed().selected_range().first, 5u);
}

TEST(SourceEditor, ClipboardJoinsTextEntries) {
  Fixture f;
  f.set_text("one");
  f.focus();
  f.with([](MarkupEditor& e, Context<MarkupEditor>& cx) { e.select_range(3, 3, cx); });
  ClipboardItem item = ClipboardItem::text("A\r\n");
  item.entries.push_back(ClipboardItem::image("image/png", {1, 2}).entries.front());
  item.entries.push_back(ClipboardItem::text("B").entries.front());
  f.app.clipboard().write(item);
  f.win.keystrokes("ctrl-v");
  EXPECT_EQ(f.ed().text(), "oneA\r\nB");
  f.app.clipboard().write(ClipboardItem::image("image/png", {1}));
  f.win.keystrokes("ctrl-v");
  EXPECT_EQ(f.ed().text(), "oneA\r\nB");
  f.win.keystrokes("shift-home ctrl-c");
  EXPECT_EQ(f.app.clipboard().read()->text(), "B");
  f.win.keystrokes("cmd-x");
  EXPECT_EQ(f.ed().text(), "oneA\r\n");
}

TEST(SourceEditor, InputMethodOperations) {
  Fixture f;
  f.set_text("a\xF0\x9F\x98\x80" "b");  // a, U+1F600, b
  f.focus();
  f.with([](MarkupEditor& e, Context<MarkupEditor>& cx) { e.select_range(0, 6, cx); });
  InputHandler* h = f.win.input_handler();
  ASSERT_TRUE(h);
  auto sel = h->selected_text_range(false);
  ASSERT_TRUE(sel);
  EXPECT_EQ(sel->first, (U16Range{0, 4}));
  EXPECT_FALSE(h->marked_text_range());
  U16Range adjusted;
  EXPECT_EQ(h->text_for_range({2, 4}, adjusted), "b");  // mid-pair start moves after the character
  EXPECT_EQ(adjusted, (U16Range{3, 4}));
  h->replace_text_in_range(U16Range{1, 2}, "");  // ends inside the pair: the whole character goes
  f.app.run_until_parked();
  EXPECT_EQ(f.ed().text(), "ab");

  h = f.win.input_handler();
  h->replace_and_mark_text_in_range(std::nullopt, "ka", U16Range{1, 1});
  f.app.run_until_parked();
  EXPECT_EQ(f.ed().text(), "akab");
  EXPECT_EQ(f.win.input_handler()->marked_text_range(), (U16Range{1, 3}));
  EXPECT_EQ(f.ed().selected_range(), (std::pair<size_t, size_t>{2, 2}));
  // Placed in the window by the editor's own bounds, whatever the platform passes.
  auto b = f.win.input_handler()->bounds_for_range({1, 3}, Bounds{{100, 50}, {300, 100}});
  ASSERT_TRUE(b);
  EXPECT_EQ(b->origin, (Point{f.ed().last_bounds->origin.x + 6.5f, f.ed().last_bounds->origin.y}));
  EXPECT_GE(b->size.width, 2);
  f.win.input_handler()->replace_text_in_range(std::nullopt, "か");
  f.app.run_until_parked();
  EXPECT_EQ(f.ed().text(), "aかb");
  EXPECT_FALSE(f.ed().marked_range);
  f.win.input_handler()->replace_and_mark_text_in_range(std::nullopt, "x", std::nullopt);
  f.win.input_handler()->unmark_text();
  f.app.run_until_parked();
  EXPECT_FALSE(f.ed().marked_range);
  EXPECT_EQ(f.changed_count(), 4u);
  auto origin = f.ed().last_bounds->origin;
  auto ix = f.win.input_handler()->character_index_for_point({origin.x + 1000, origin.y + 2});
  EXPECT_EQ(ix, 4u);  // end of the row
}

TEST(SourceEditor, PointerSelectsAndDrags) {
  Fixture f;
  f.set_text("hello\nworld\n");
  f.focus();
  const auto& e = f.ed();
  ASSERT_TRUE(e.last_bounds);
  Point o = e.last_bounds->origin;
  float lh = e.line_height();
  // Fake font at 13 px: 6.5 px per character.
  f.win.mouse_down({o.x + 6.5f * 2, o.y + lh * 0.5f});
  f.win.mouse_move({o.x + 6.5f * 3, o.y + lh * 1.5f}, MouseButton::Left);
  f.win.mouse_up({o.x + 6.5f * 3, o.y + lh * 1.5f});
  EXPECT_EQ(f.ed().selected_range(), (std::pair<size_t, size_t>{2, 9}));
  EXPECT_FALSE(f.ed().is_selecting);
  // Right-to-left selection, then shift-click extends from the kept anchor.
  f.win.mouse_down({o.x + 6.5f * 4, o.y + lh * 1.5f});
  f.win.mouse_move({o.x + 6.5f * 1, o.y + lh * 0.5f}, MouseButton::Left);
  f.win.mouse_up({o.x + 6.5f * 1, o.y + lh * 0.5f});
  EXPECT_EQ(f.ed().selected_range(), (std::pair<size_t, size_t>{1, 10}));
  EXPECT_TRUE(f.ed().selection_reversed);
  f.win.mouse_down({o.x + 6.5f * 5, o.y + lh * 1.5f}, MouseButton::Left, Modifiers{.shift = true});
  f.win.mouse_up({o.x + 6.5f * 5, o.y + lh * 1.5f});
  EXPECT_EQ(f.ed().selected_range(), (std::pair<size_t, size_t>{10, 11}));
  // Below the last line: start of the last line; left of the text: row start.
  f.win.click_at({o.x + 50, o.y + lh * 3 + 2});
  EXPECT_EQ(f.ed().selected_range(), (std::pair<size_t, size_t>{12, 12}));
  f.win.click_at({o.x - 30, o.y + lh * 1.5f});
  EXPECT_EQ(f.ed().selected_range(), (std::pair<size_t, size_t>{6, 6}));
}

TEST(SourceEditor, ScrollsThroughTheOwnersHandle) {
  Fixture f;
  std::string t;
  for (int i = 0; i < 100; ++i) t += "line " + std::to_string(i) + "\n";
  f.set_text(t);
  auto scroll = f.win.root().scroll;
  float lh = f.ed().line_height();
  // Unfocused: a new selection does not scroll.
  f.with([](MarkupEditor& e, Context<MarkupEditor>& cx) { e.select_range(e.text().size(), e.text().size(), cx); });
  EXPECT_EQ(scroll.offset().y, 0);
  f.with([](MarkupEditor& e, Context<MarkupEditor>&) { e.request_scroll_to_offset(e.line_ranges[10].start); });
  f.win.window().refresh();
  f.app.run_until_parked();
  EXPECT_FLOAT_EQ(scroll.offset().y, -10 * lh);
  auto top = f.ed().top_visible_offset();
  ASSERT_TRUE(top);
  EXPECT_EQ(top->first, f.ed().line_ranges[10].start);
  EXPECT_EQ(f.ed().y_for_offset(f.ed().line_ranges[10].start), 10 * lh);
  // The last line scrolls only as far as the range allows.
  f.with([](MarkupEditor& e, Context<MarkupEditor>&) { e.request_scroll_to_offset(e.text().size()); });
  f.win.window().refresh();
  f.app.run_until_parked();
  EXPECT_FLOAT_EQ(scroll.offset().y, -scroll.max_offset().y);
  // Focus brings the pending cursor scroll: the end is visible.
  f.with([](MarkupEditor& e, Context<MarkupEditor>& cx) { e.select_range(0, 0, cx); });
  f.win.update([](Host& h, Window& w, Context<Host>& cx) { h.editor.read(cx.app()).focus.focus(w); });
  EXPECT_EQ(scroll.offset().y, 0);
}

// An editor kept in step with a long text but not drawn since it took it
// holds no colour list a line; one that is drawn, or holds a short text, has
// a list for every line, the edited lines' made at once.
TEST(SourceEditor, ColourListsWaitForTheFirstDrawingOfALongText) {
  std::string long_text;
  for (int i = 0; i < 500; ++i) long_text += "line " + std::to_string(i) + " *text*\n";
  struct Case {
    const char* what;
    bool drawn;
    std::string text;
    bool lists;
  } cases[] = {
      {"long, never drawn", false, long_text, false},
      {"long, drawn", true, long_text, true},
      {"short, never drawn", false, "one *line*\ntwo\n", true},
      {"long, drawn before it took the text", true, long_text, false},
  };
  for (const Case& c : cases) {
    Fixture f;
    Entity<MarkupEditor> editor = c.drawn ? f.editor() : f.undrawn();
    auto edit = [&](auto step) {
      editor.update(f.app, step);
      f.app.run_until_parked();
    };
    // Drawn, then no longer shown while it takes the text.
    if (c.drawn && !c.lists) f.win.update([](Host& h, Window&, Context<Host>&) { h.hidden = true; });
    edit([&](MarkupEditor& e, Context<MarkupEditor>& cx) { e.set_text(c.text, cx); });
    edit([&](MarkupEditor& e, Context<MarkupEditor>& cx) { e.replace_in_step(5, 5, "x", cx); });
    std::string now = c.text;
    now.insert(5, "x");
    const MarkupEditor& e = editor.read(f.app);
    EXPECT_EQ(e.text(), now) << c.what;
    EXPECT_EQ(e.line_ranges, line_index(now)) << c.what;
    if (!c.lists) {
      EXPECT_TRUE(e.colouring.lines.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(e.colouring.lines.size(), e.line_ranges.size()) << c.what;
    EXPECT_TRUE(e.colouring.lines[0]) << c.what;
  }
}

// An editor following a text its owner holds is mended by the same edits as
// one holding the text: the same line index, UTF-16 starts and selection.
// Given the text back it is the same editor; until then it refuses edits.
TEST(SourceEditor, FollowsATextHeldElsewhere) {
  struct Edit {
    size_t a, b;
    std::string with;
  };
  const std::string start = "# T\u00edtulo\n\nsome text\nmore \xf0\x9f\x98\x80 here\n";
  const Edit edits[] = {{5, 5, "x"}, {0, 0, "\n\n"}, {10, 20, ""}, {3, 3, "a\nb\nc"}, {12, 14, "\xc3\xa9"}};
  Fixture f;
  auto make = [&] { return f.undrawn(); };
  Entity<MarkupEditor> own = make(), follower = make();
  own.update(f.app, [&](MarkupEditor& e, Context<MarkupEditor>& cx) {
    e.set_text(start, cx);
    e.select_range(8, 12, cx);
  });
  follower.update(f.app, [&](MarkupEditor& e, Context<MarkupEditor>& cx) {
    e.set_text(start, cx);
    e.select_range(8, 12, cx);
  });
  std::string owner = start;
  for (const Edit& edit : edits) {
    owner.replace(edit.a, edit.b - edit.a, edit.with);
    own.update(f.app, [&](MarkupEditor& e, Context<MarkupEditor>& cx) { e.replace_in_step(edit.a, edit.b, edit.with, cx); });
    follower.update(f.app, [&](MarkupEditor& e, Context<MarkupEditor>& cx) {
      e.replace_in_step_elsewhere(edit.a, edit.b, edit.with, owner, cx);
    });
    const MarkupEditor& a = own.read(f.app);
    const MarkupEditor& b = follower.read(f.app);
    ASSERT_EQ(a.text(), owner);
    EXPECT_FALSE(b.holds_text());
    EXPECT_TRUE(b.text().empty());
    EXPECT_EQ(b.line_ranges, a.line_ranges.ranges()) << edit.with;
    EXPECT_EQ(b.line_utf16_starts, a.line_utf16_starts) << edit.with;
    EXPECT_EQ(b.selected_range(), a.selected_range()) << edit.with;
  }
  // The digits of a counted list's later items written anew, width for
  // width, after a change before them: the lines written over in place keep
  // their entries, and the index and UTF-16 starts are those of the text.
  {
    std::string list = "# T\u00edtulo\n\n";
    for (int k = 1; k <= 40; ++k) list += std::to_string(k) + ". item \xc3\xa9 " + std::to_string(k) + "\n";
    struct InPlace {
      const char* what;
      std::string find;  // the change is made after the end of this
      size_t cut;        // bytes taken away there
      std::string with;  // put there
      int by;            // what the later items count on by
    };
    const InPlace cases[] = {
        {"a Return in an item", "3. item \xc3\xa9 3", 0, "\n4. new", 1},
        {"an item's line taken away", "3. item \xc3\xa9 3\n", 13, "", -1},
        {"a letter typed before the next item's digits, on its line", "3. item \xc3\xa9 3\n", 0, "x", 1},
    };
    for (const InPlace& c : cases) {
      SCOPED_TRACE(c.what);
      const size_t a = list.find(c.find) + c.find.size();
      std::string after = list.substr(0, a) + c.with + list.substr(a + c.cut);
      // The later items' digits, from the first digit after the change.
      size_t digits_from = std::string::npos;
      const size_t rest = a + c.with.size();
      for (size_t at = after[rest] == '\n' ? rest + 1 : rest; at < after.size(); at = after.find('\n', at) + 1) {
        const size_t dot = after.find('.', at);
        const std::string digits = std::to_string(std::stoi(after.substr(at, dot - at)) + c.by);
        if (digits.size() != dot - at) continue;  // a wider number stays
        after.replace(at, dot - at, digits);
        if (digits_from == std::string::npos) digits_from = at;
      }
      ASSERT_NE(digits_from, std::string::npos);
      Entity<MarkupEditor> in_place = make();
      in_place.update(f.app, [&](MarkupEditor& e, Context<MarkupEditor>& cx) { e.follow_text_elsewhere(list, cx); });
      in_place.update(f.app, [&](MarkupEditor& e, Context<MarkupEditor>& cx) {
        e.replace_in_step_elsewhere(a, list.size(), std::string_view(after).substr(a), after, after.size() - digits_from,
                                    cx);
      });
      const MarkupEditor::TextIndex expected = MarkupEditor::index_text(after);
      EXPECT_EQ(in_place.read(f.app).line_ranges, expected.lines.ranges());
      EXPECT_EQ(in_place.read(f.app).line_utf16_starts, expected.utf16);
    }
  }
  // A splice made to a text the follower did not follow (its index is of
  // an older one) leaves the index to be read again whole, not mended
  // past the text's end.
  {
    Entity<MarkupEditor> behind = make();
    behind.update(f.app, [&](MarkupEditor& e, Context<MarkupEditor>& cx) { e.follow_text_elsewhere(start + start, cx); });
    behind.update(f.app, [&](MarkupEditor& e, Context<MarkupEditor>& cx) {
      e.replace_in_step_elsewhere(owner.size() - 1, owner.size(), "", owner.substr(0, owner.size() - 1), cx);
    });
    EXPECT_EQ(behind.read(f.app).line_ranges,
              MarkupEditor::index_text(owner.substr(0, owner.size() - 1)).lines.ranges());
  }
  follower.update(f.app, [&](MarkupEditor& e, Context<MarkupEditor>& cx) {
    e.replace_byte_range(0, 1, "refused", cx);
    e.copy(cx);
  });
  EXPECT_TRUE(follower.read(f.app).line_ranges == own.read(f.app).line_ranges.ranges());
  const uint64_t revision = follower.read(f.app).revision;
  follower.update(f.app, [&](MarkupEditor& e, Context<MarkupEditor>& cx) { e.take_text(owner, cx); });
  const MarkupEditor& b = follower.read(f.app);
  EXPECT_TRUE(b.holds_text());
  EXPECT_EQ(b.text(), owner);
  EXPECT_EQ(b.revision, revision);  // not read again
  EXPECT_EQ(b.utf16_offset(owner.size()), own.read(f.app).utf16_offset(owner.size()));
  // Its own again, it edits its text.
  follower.update(f.app, [&](MarkupEditor& e, Context<MarkupEditor>& cx) { e.replace_byte_range(0, 0, "z", cx); });
  EXPECT_EQ(follower.read(f.app).text(), "z" + owner);
  EXPECT_EQ(follower.read(f.app).line_ranges, line_index("z" + owner));
  // Following a whole text is taking it as set_text does, without the copy.
  for (auto* e : {&own, &follower})
    e->update(f.app, [&](MarkupEditor& m, Context<MarkupEditor>& cx) { m.select_range(3, 6, cx); });
  own.update(f.app, [&](MarkupEditor& e, Context<MarkupEditor>& cx) { e.set_text(start, cx); });
  follower.update(f.app, [&](MarkupEditor& e, Context<MarkupEditor>& cx) { e.follow_text_elsewhere(start, cx); });
  EXPECT_FALSE(follower.read(f.app).holds_text());
  EXPECT_EQ(follower.read(f.app).line_ranges, own.read(f.app).line_ranges.ranges());
  EXPECT_EQ(follower.read(f.app).line_utf16_starts, own.read(f.app).line_utf16_starts);
  EXPECT_EQ(follower.read(f.app).selected_range(), own.read(f.app).selected_range());
}

// An editor following a text held elsewhere that is told of several
// changes at once (each in the text the ones before it left) ends with the
// index a fresh read of the text gives, and the selection of one told of
// them one by one, whether the changes lie far apart, on one line,
// overlap, come back to front or break lines.
TEST(SourceEditor, FollowsSeveralChangesHeldElsewhere) {
  struct Edit {
    size_t a, b;
    std::string with;
  };
  struct Case {
    const char* what;
    std::vector<Edit> edits;
  };
  std::string start = "---\ntitle: T\n---\n\n";
  for (int i = 0; i < 40; ++i) start += "- item " + std::to_string(i) + " text \xc3\xa9 here\n";
  const size_t far = start.size() - 30;
  const Case cases[] = {
      {"front matter, then an item far below", {{4, 12, "title: T\nreview: x"}, {far + 9, far + 9, "\n- "}}},
      {"an item far below, then the front matter", {{far, far + 3, ""}, {4, 4, "changes:\n  - a\n"}}},
      {"two changes on one line", {{30, 31, "XY"}, {34, 35, "\xe2\x82\xac"}}},
      {"a line broken after a change on it", {{20, 20, "X"}, {26, 26, "\n\n"}}},
      {"a line joined to the next after a change on it", {{20, 20, "X"}, {40, 41, ""}}},
      {"a line broken before a change on it", {{30, 30, "\xc3\xa9"}, {22, 22, "\n"}}},
      {"the second inside the first", {{40, 42, "abc\ndef"}, {43, 44, "Z"}}},
      {"the second takes in the first and more", {{50, 51, "q"}, {45, 60, "\n"}}},
      {"lines joined, then lines broken further on", {{25, 60, ""}, {far - 40, far - 38, "\n\n\n"}}},
      {"three apart", {{0, 0, "\n"}, {100, 110, ""}, {far, far, "\xf0\x9f\x98\x80"}}},
      {"the front matter shortened, then an item far below taken out", {{4, 12, "t"}, {far - 22, far, ""}}},
      {"the front matter lengthened, then lines far below taken out", {{4, 4, "changes: x\n"}, {far - 60, far, ""}}},
      {"the whole text", {{0, start.size(), "x\ny"}, {1, 2, ""}}},
      {"at the very end", {{start.size() - 1, start.size(), ""}, {0, 3, "+++"}}},
  };
  Fixture f;
  auto make = [&](const std::string& text) { return f.undrawn(text); };
  for (const Case& c : cases) {
    Entity<MarkupEditor> one_by_one = make(start), at_once = make(start);
    for (auto* e : {&one_by_one, &at_once})
      e->update(f.app, [&](MarkupEditor& m, Context<MarkupEditor>& cx) {
        m.follow_text_elsewhere(start, cx);
        m.select_range(70, 90, cx);
      });
    std::string now = start;
    std::vector<source_syntax::TextEdit> edits;
    for (const Edit& edit : c.edits) {
      now.replace(edit.a, edit.b - edit.a, edit.with);
      edits.push_back({edit.a, edit.b, edit.a + edit.with.size()});
      one_by_one.update(f.app, [&](MarkupEditor& e, Context<MarkupEditor>& cx) {
        e.replace_in_step_elsewhere(edit.a, edit.b, edit.with, now, cx);
      });
    }
    std::set<const void*> lists_before;
    const auto& before = at_once.read(f.app).colouring.lines;
    for (size_t k = 0; k < before.size(); ++k) lists_before.insert(before[k].get());
    at_once.update(f.app, [&](MarkupEditor& e, Context<MarkupEditor>& cx) { e.replace_in_step_elsewhere(edits, now, cx); });
    const MarkupEditor::TextIndex fresh = MarkupEditor::index_text(now);
    const MarkupEditor& got = at_once.read(f.app);
    EXPECT_EQ(got.line_ranges, fresh.lines.ranges()) << c.what;
    EXPECT_EQ(got.line_utf16_starts, fresh.utf16) << c.what;
    EXPECT_EQ(got.selected_range(), one_by_one.read(f.app).selected_range()) << c.what;
    // Mended about the stretches, not read whole: the lines between them
    // keep their colour lists.
    size_t kept = 0;
    for (size_t k = 0; k < got.colouring.lines.size(); ++k) kept += lists_before.count(got.colouring.lines[k].get());
    if (now.size() > start.size() / 2) {
      EXPECT_GT(kept, got.line_ranges.size() / 2) << c.what;
    }
  }
  // Changes told to an editor whose index is of another text: it reads the
  // text again whole rather than mending past its end.
  Entity<MarkupEditor> behind = make(start + start);
  behind.update(f.app, [&](MarkupEditor& e, Context<MarkupEditor>& cx) { e.follow_text_elsewhere(start + start, cx); });
  std::string now = start;
  now.replace(0, 3, "");
  const source_syntax::TextEdit edit{0, 3, 0};
  behind.update(f.app, [&](MarkupEditor& e, Context<MarkupEditor>& cx) {
    e.replace_in_step_elsewhere(std::span(&edit, 1), now, cx);
  });
  EXPECT_EQ(behind.read(f.app).line_ranges, MarkupEditor::index_text(now).lines.ranges());
}

// An editor showing its host's text holds none of its own: typing,
// deleting, pasting and the input method's edits are made by the host (the
// change event names each), an edit the host refuses changes nothing, and
// hidden again it lets go of its layout; shown again in step it reads
// nothing again. A text of its own given to it ends the hosting.
TEST(SourceEditor, AHostedEditorEditsItsHostsText) {
  Fixture f;
  const std::string start = "# Title\n\nsome text\n";
  auto host = std::make_shared<StringHost>(start);
  f.with([&](MarkupEditor& e, Context<MarkupEditor>& cx) {
    e.set_text(start, cx);
    e.show_hosted_text(host, true, cx);
  });
  f.focus();
  struct Step {
    const char* what;
    std::function<void()> act;
    std::string expect;
  };
  const Step steps[] = {
      {"typing at the end", [&] { f.with([](MarkupEditor& e, Context<MarkupEditor>& cx) { e.move_to(e.text().size(), cx); });
                                  f.win.keystrokes("a b"); }, start + "ab"},
      {"backspace", [&] { f.win.keystrokes("backspace"); }, start + "a"},
      {"delete at the start", [&] { f.with([](MarkupEditor& e, Context<MarkupEditor>& cx) { e.move_to(0, cx); });
                                    f.win.keystrokes("delete"); }, " Title\n\nsome text\na"},
      {"paste over a selection", [&] {
         f.app.app().clipboard().write(ClipboardItem::text("\u00e9\n"));
         f.with([](MarkupEditor& e, Context<MarkupEditor>& cx) { e.select_range(1, 6, cx); });
         f.win.keystrokes("ctrl-v");
       }, " \u00e9\n\n\nsome text\na"},
      {"the input method", [&] {
         f.with([](MarkupEditor& e, Context<MarkupEditor>& cx) { e.replace_text_in_range(U16Range{0, 1}, "##", cx); });
       }, "##\u00e9\n\n\nsome text\na"},
  };
  for (const Step& step : steps) {
    const size_t changed = f.changed_count();
    step.act();
    const MarkupEditor& e = f.ed();
    EXPECT_EQ(host->bytes, step.expect) << step.what;
    EXPECT_EQ(e.text(), step.expect) << step.what;
    EXPECT_TRUE(e.hosted()) << step.what;
    EXPECT_EQ(e.line_ranges, line_index(step.expect)) << step.what;
    EXPECT_GT(f.changed_count(), changed) << step.what;
  }
  // Refused: nothing changes, and the owner hears of it.
  host->refuse = true;
  const std::string before = host->bytes;
  const size_t refused = f.win.root().events.size();
  f.win.keystrokes("z");
  EXPECT_EQ(f.ed().text(), before);
  ASSERT_GT(f.win.root().events.size(), refused);
  EXPECT_TRUE(std::holds_alternative<MarkupEditorEvent::EditRefused>(f.win.root().events.back().value));
  host->refuse = false;
  // Hidden, it keeps only what describes the text; shown again in step it
  // reads nothing again.
  f.with([&](MarkupEditor& e, Context<MarkupEditor>& cx) { e.hide_text_elsewhere(host->bytes, cx); });
  EXPECT_FALSE(f.ed().holds_text());
  EXPECT_TRUE(f.ed().layout.lines.empty());
  EXPECT_EQ(f.ed().line_ranges, line_index(host->bytes));
  const uint64_t revision = f.ed().revision;
  f.with([&](MarkupEditor& e, Context<MarkupEditor>& cx) { e.show_hosted_text(host, true, cx); });
  EXPECT_EQ(f.ed().revision, revision);
  EXPECT_EQ(f.ed().text(), host->bytes);
  // A text of its own ends the hosting; the host's text stays as it was.
  f.set_text("own");
  EXPECT_FALSE(f.ed().hosted());
  EXPECT_EQ(f.ed().text(), "own");
  EXPECT_EQ(host->bytes, before);
}

// Each way of bringing an edit into the editor (in step holding the text,
// in step while the owner holds it, following the owner's whole new text,
// read here or beforehand)
// mends its line index and UTF-16 line starts to those an editor given the
// new text afresh has: byte and UTF-16 offsets map alike everywhere.
TEST(SourceEditor, IndexMendedAboutAnEditAsGivenAfresh) {
  struct Edit {
    const char* what;
    size_t a, b;
    std::string with;
  };
  // ASCII, CRLF, two- and three-byte characters and a surrogate pair.
  const std::string start = "# T\u00edtulo\r\n\r\nsome text\r\nmore \xf0\x9f\x98\x80 here\n\u65e5\u672c\nend";
  const size_t n = start.size(), emoji = start.find("\xf0"), cr = start.find('\r');
  const Edit edits[] = {
      {"insert at the start", 0, 0, "x"},
      {"a line break at the start", 0, 0, "\r\n"},
      {"insert in the middle", 12, 12, "abc"},
      {"insert at the end", n, n, "\n\xf0\x9f\x98\x81"},
      {"delete at the start", 0, 2, ""},
      {"delete the last line break", n - 4, n - 3, ""},
      {"delete across line breaks", 5, 20, ""},
      {"delete a CR of a CRLF", cr, cr + 1, ""},
      {"delete the surrogate pair", emoji, emoji + 4, ""},
      {"replace across line breaks by lines", 9, 24, "a\r\nb\nc"},
      {"replace ASCII by a surrogate pair", 14, 15, "\xf0\x9f\x98\x80"},
      {"replace a surrogate pair by ASCII", emoji, emoji + 4, "ab"},
      {"replace everything", 0, n, "\u00e9\n"},
      {"everything removed", 0, n, ""},
  };
  Fixture f;
  auto make = [&](const std::string& text) { return f.undrawn(text); };
  for (const Edit& edit : edits) {
    std::string after = start;
    after.replace(edit.a, edit.b - edit.a, edit.with);
    const Entity<MarkupEditor> fresh = make(after);
    Entity<MarkupEditor> in_step = make(start), elsewhere = make(start), following = make(start);
    // Showing a host's text: the edit made by the editor (the host makes it),
    // and one the owner made in the host's text and then told the editor of.
    Entity<MarkupEditor> edited = make(start), told = make(start);
    auto edited_host = std::make_shared<StringHost>(start), told_host = std::make_shared<StringHost>(start);
    in_step.update(f.app, [&](MarkupEditor& e, Context<MarkupEditor>& cx) { e.replace_in_step(edit.a, edit.b, edit.with, cx); });
    edited.update(f.app, [&](MarkupEditor& e, Context<MarkupEditor>& cx) {
      e.show_hosted_text(edited_host, true, cx);
      e.replace_byte_range(edit.a, edit.b, edit.with, cx);
    });
    told.update(f.app, [&](MarkupEditor& e, Context<MarkupEditor>& cx) {
      e.show_hosted_text(told_host, true, cx);
      told_host->bytes = after;
      e.replace_in_step(edit.a, edit.b, edit.with, cx);
    });
    EXPECT_EQ(edited_host->bytes, after) << edit.what;
    elsewhere.update(f.app, [&](MarkupEditor& e, Context<MarkupEditor>& cx) {
      e.replace_in_step_elsewhere(edit.a, edit.b, edit.with, after, cx);
      e.take_text(after, cx);
    });
    following.update(f.app, [&](MarkupEditor& e, Context<MarkupEditor>& cx) {
      e.follow_text_elsewhere(after, cx);
      e.take_text(after, cx);
    });
    // Following it with its index read beforehand (as on another thread).
    Entity<MarkupEditor> prepared = make(start);
    prepared.update(f.app, [&](MarkupEditor& e, Context<MarkupEditor>& cx) {
      e.follow_text_elsewhere(after, MarkupEditor::index_text(after), cx);
      e.take_text(after, cx);
    });
    const MarkupEditor& want = fresh.read(f.app);
    for (const Entity<MarkupEditor>* mended : {&in_step, &elsewhere, &following, &prepared, &edited, &told}) {
      const MarkupEditor& got = mended->read(f.app);
      ASSERT_EQ(got.text(), after) << edit.what;
      EXPECT_EQ(got.line_ranges, want.line_ranges.ranges()) << edit.what;
      EXPECT_EQ(got.line_utf16_starts, want.line_utf16_starts) << edit.what;
      for (size_t at = 0; at <= after.size(); ++at) {
        if (at < after.size() && (static_cast<unsigned char>(after[at]) & 0xC0) == 0x80) continue;
        const size_t unit = platform::ui::byte_to_utf16(after, at);
        EXPECT_EQ(got.utf16_offset(at), unit) << edit.what << " at byte " << at;
        EXPECT_EQ(got.byte_offset_of_utf16(unit), at) << edit.what << " at unit " << unit;
      }
    }
  }
}

TEST(SourceEditor, LayoutReshapesOnlyChangedLines) {
  Fixture f;
  std::string t;
  for (int i = 0; i < 2000; ++i) t += "line " + std::to_string(i) + " text\n";
  f.set_text(t);
  uint64_t shaped = f.ed().layout.lines_shaped;
  f.with([](MarkupEditor& e, Context<MarkupEditor>& cx) { e.replace_byte_range(e.line_ranges[1000].start, e.line_ranges[1000].start, "x", cx); });
  EXPECT_EQ(f.ed().layout.lines_shaped, shaped + 1);
  f.win.resize({500, 200});
  f.app.run_until_parked();
  EXPECT_EQ(f.ed().layout.lines_shaped, shaped + 1 + f.ed().line_ranges.size());

  // After edits that change a line's rows or the number of lines, every
  // laid-out line holds its line's text and every top is the sum of the
  // heights above it.
  const std::string wide(300, 'w');
  const auto tops_follow_heights = [&] {
    const MarkupEditor& e = f.ed();
    const LayoutCache& l = e.layout;
    const float lh = e.line_height();
    float h = 0;
    if (l.lines.size() != e.line_ranges.size()) return false;
    for (std::size_t i = 0; i < l.lines.size(); ++i) {
      const LineRange& r = e.line_ranges[i];
      const std::string_view shaped_text = l.lines[i] ? std::string_view(l.lines[i]->text) : std::string_view();
      if (shaped_text != std::string_view(e.text()).substr(r.start, r.end - r.start)) return false;
      if (l.line_tops[i] != h) return false;
      h += l.shaped_line(i) ? static_cast<float>(l.shaped_line(i)->row_count()) * lh : lh;
    }
    return l.content_height == h + 4;
  };
  // In the middle and at the top (where the tops after the change move
  // with their lines and shift): lines that grow, go, come and shrink.
  for (const std::size_t line : {std::size_t{10}, std::size_t{0}})
    for (const std::string& with : {wide + " " + wide, std::string(), std::string("a\nb\n") + wide, std::string("z"),
                                    std::string("\n\n"), std::string("q\n") + wide + "\n"}) {
      f.with([&](MarkupEditor& e, Context<MarkupEditor>& cx) {
        e.replace_byte_range(e.line_ranges[line].start, e.line_ranges[line].end, with, cx);
      });
      EXPECT_TRUE(tops_follow_heights()) << line << ": " << with.size();
    }
  // Whole lines taken away: the line after them moves up to the line before.
  f.with([&](MarkupEditor& e, Context<MarkupEditor>& cx) {
    e.replace_byte_range(e.line_ranges[10].start, e.line_ranges[12].start, "", cx);
  });
  EXPECT_TRUE(tops_follow_heights()) << "lines taken away";
  // Two edits before the next layout, the second one further up.
  f.with([&](MarkupEditor& e, Context<MarkupEditor>& cx) {
    e.replace_byte_range(e.line_ranges[30].start, e.line_ranges[30].start, "late\n", cx);
    e.replace_byte_range(e.line_ranges[5].start, e.line_ranges[5].start, "early", cx);
  });
  EXPECT_TRUE(tops_follow_heights());

  // Error band between lines 3 and 4; line 6 of a 5-line text shows none.
  f.set_text("1\n2\n3\n4\n5");
  float lh = f.ed().line_height();
  f.with([](MarkupEditor& e, Context<MarkupEditor>& cx) { e.set_error_marker(ErrorMarker{"bad  thing\n here", 3}, cx); });
  ASSERT_TRUE(f.ed().layout.error_band);
  EXPECT_EQ(f.ed().layout.error_band->second, 3 * lh);
  EXPECT_EQ(f.ed().layout.line_tops[3], 4 * lh);
  f.with([](MarkupEditor& e, Context<MarkupEditor>& cx) { e.set_error_marker(ErrorMarker{"bad", 6}, cx); });
  EXPECT_FALSE(f.ed().layout.error_band);
  EXPECT_EQ(f.ed().layout.line_tops[3], 3 * lh);
}

// Loads and compiles a grammar before a test relies on a highlight finishing
// within the service's time budget (a first use can take longer than the
// budget on a slow or instrumented build; timed-out results are not cached).
void warm_up_grammar(const std::string& language, const std::string& code) {
  auto service = highlight::shared_service();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto outcome = service->highlight({language, code}, std::make_shared<std::atomic<bool>>(false));
    if (outcome.status || outcome.status.error() != highlight::HighlightError::TimedOut) return;
  }
}

TEST(SourceEditor, ColoursMarkdownAndFencedCode) {
  warm_up_grammar("cpp", "int x = 1;\n");
  Fixture f;
  f.set_text("# Title\n\n```cpp\nint x = 1;\n```\n");
  const auto& c = f.ed().colouring;
  ASSERT_EQ(c.lines.size(), f.ed().line_ranges.size());
  bool marker = false;
  for (const auto& r : *c.lines[0]) marker |= r.kind == markup_syntax::ColourKind::Marker;
  EXPECT_TRUE(marker);
  // The code is highlighted by the background job and applied afterwards.
  uint64_t before = f.ed().colour_revision;
  f.app.run_until_parked();
  bool token = false;
  for (const auto& r : *f.ed().colouring.lines[3]) token |= r.kind.type == markup_syntax::ColourKind::Type::Token;
  EXPECT_TRUE(token);
  EXPECT_GE(f.ed().colour_revision, before);
  // Two quick edits: only the last text's colouring is kept.
  f.with([](MarkupEditor& e, Context<MarkupEditor>& cx) {
    e.insert_text("a", cx);
    e.insert_text("b", cx);
  });
  EXPECT_EQ(f.ed().colouring.revision, f.ed().revision);
}

// A long text is coloured whole only once typing pauses: a keystroke
// colours the lines it touched at once, and the colouring of the whole text
// comes after a pause, for the last text.
TEST(SourceEditor, LongTextIsColouredWholeAfterAPause) {
  Fixture f;
  std::string text;
  while (text.size() < (1 << 20)) text += "Some *prose* with `code` in it.\n\n";
  f.set_text(text);
  // Keystrokes that open a code block running to the end of the text: the
  // lines about them alone cannot be coloured again.
  for (auto [at, typed] : {std::pair<size_t, const char*>{0, "~~~\n"}, {3, "x"}})
    f.with([&](MarkupEditor& e, Context<MarkupEditor>& cx) {
      e.select_range(at, at, cx);
      e.insert_text(typed, cx);
    });
  EXPECT_FALSE(coloured_as_whole(f.ed()));
  // The typed line is coloured at once, over its new length.
  ASSERT_EQ(f.ed().colouring.lines.size(), f.ed().line_ranges.size());
  ASSERT_TRUE(f.ed().colouring.lines[0]);
  uint64_t coloured = 0;
  for (const auto& r : *f.ed().colouring.lines[0]) coloured += r.length;
  EXPECT_EQ(coloured, f.ed().line_ranges[0].end - f.ed().line_ranges[0].start);
  f.app.advance_clock(std::chrono::milliseconds(300));
  f.app.run_until_parked();
  f.win.window().refresh();
  f.app.run_until_parked();
  EXPECT_TRUE(coloured_as_whole(f.ed()));
}

// A long text is coloured where it is drawn: the lines shown after a
// scroll far down and after edits there hold the colours of a whole build
// of the text then, the code block drawn gets its highlights, and lines far
// from any drawn hold no list.
TEST(SourceEditor, LongTextIsColouredWhereItIsDrawn) {
  warm_up_grammar("cpp", "int x = 1;\n");
  Fixture f;
  std::string text;
  while (text.size() < (1 << 20)) text += "Some *prose* with `code` in it.\n\n";
  const size_t fence = text.size();
  text += "```cpp\nint x = 1;\n```\n\n# The end\n";
  f.set_text(text);
  f.app.run_until_parked();
  f.win.window().refresh();
  f.app.run_until_parked();
  EXPECT_TRUE(coloured_as_whole(f.ed()));
  const size_t code_line = f.ed().line_of_offset(fence) + 1;
  EXPECT_FALSE(f.ed().colouring.lines[code_line]);
  auto scroll_to = [&](size_t offset) {
    f.with([&](MarkupEditor& e, Context<MarkupEditor>&) { e.request_scroll_to_offset(offset); });
    f.win.window().refresh();
    f.app.run_until_parked();
    f.win.window().refresh();
    f.app.run_until_parked();
  };
  scroll_to(fence);
  EXPECT_TRUE(coloured_as_whole(f.ed()));
  EXPECT_FALSE(f.ed().colouring.lines[f.ed().line_ranges.size() / 2]);
  auto has_token = [&] {
    const auto& list = f.ed().colouring.lines[f.ed().line_of_offset(fence) + 1];
    if (!list) return false;
    return std::any_of(list->begin(), list->end(),
                       [](const auto& r) { return r.kind.type == markup_syntax::ColourKind::Type::Token; });
  };
  EXPECT_TRUE(has_token());
  // Edits there: the fence loses its language, the text above gets a
  // heading mark; the drawn lines follow.
  for (auto [at, removed, with] : {std::tuple<size_t, size_t, const char*>{fence + 3, 3, ""}, {fence - 2, 0, "\n# "}}) {
    f.with([&](MarkupEditor& e, Context<MarkupEditor>& cx) { e.replace_byte_range(at, at + removed, with, cx); });
    f.app.advance_clock(std::chrono::milliseconds(300));
    f.app.run_until_parked();
    f.win.window().refresh();
    f.app.run_until_parked();
    EXPECT_TRUE(coloured_as_whole(f.ed())) << with;
  }
  EXPECT_FALSE(has_token());
  // Back at the top, the lines there are coloured again as drawn.
  scroll_to(0);
  EXPECT_TRUE(coloured_as_whole(f.ed()));
  EXPECT_TRUE(f.ed().colouring.lines[0]);
}

// A code block whose highlight did not come in time (its grammar still
// loading) is asked for again and drawn highlighted.
TEST(SourceEditor, AHighlightThatTimedOutIsAskedForAgain) {
  class Slow final : public highlight::HighlightProvider {
   public:
    Slow() {
      d_.id = "slow";
      d_.version = "1";
      d_.grammars = {{"Slow", {}}};
    }
    const highlight::ProviderDescriptor& descriptor() const override { return d_; }
    std::expected<highlight::HighlightResponse, highlight::HighlightError> highlight(
        const highlight::HighlightRequest& r, const highlight::HighlightContext&) const override {
      if (calls_++ < 2) return std::unexpected(highlight::HighlightError::TimedOut);
      highlight::HighlightResponse out;
      out.request_id = r.request_id;
      out.spans.push_back({0, 3, highlight::TokenKind::Keyword});
      return out;
    }

   private:
    highlight::ProviderDescriptor d_;
    mutable std::atomic<int> calls_{0};
  };
  auto service = std::make_shared<highlight::HighlightService>();
  ASSERT_TRUE(service->register_provider(std::make_shared<Slow>()).has_value());
  Fixture f;
  f.with([&](MarkupEditor& e, Context<MarkupEditor>&) { e.highlight_service = service; });
  f.set_text("Text\n\nEnd\n");
  f.app.run_until_parked();
  f.with([](MarkupEditor& e, Context<MarkupEditor>& cx) { e.replace_byte_range(6, 6, "```slow\nabc def\n```\n\n", cx); });
  for (int i = 0; i < 4; ++i) {
    f.app.advance_clock(std::chrono::milliseconds(300));
    f.app.run_until_parked();
    f.win.window().refresh();
    f.app.run_until_parked();
  }
  const auto& list = f.ed().colouring.lines[3];
  ASSERT_TRUE(list);
  EXPECT_EQ(list->front(), (markup_syntax::ColourRun{3, markup_syntax::ColourKind::Token(highlight::TokenKind::Keyword)}));
  EXPECT_TRUE(coloured_as_whole(f.ed()));
}

TEST(SourceEditor, AccessibilitySetValue) {
  Fixture f;
  f.set_text("old");
  const AccessNode* node = f.win.access_node("markdown-source");
  ASSERT_TRUE(node);
  EXPECT_EQ(node->name, "Markdown source");
  EXPECT_EQ(node->text_value(), "old");
  const uint64_t revision = node->value_revision;
  EXPECT_TRUE(node->settable);
  EXPECT_EQ(node->actions, (std::vector<AccessActionKind>{AccessActionKind::SetValue}));
  size_t changed = f.changed_count();
  // The request reaches the editor through the window, as the platform sends it.
  EXPECT_TRUE(f.win.access_action("markdown-source", {AccessActionKind::SetValue, "new text"}));
  EXPECT_EQ(f.ed().text(), "new text");
  EXPECT_EQ(f.ed().selected_range(), (std::pair<size_t, size_t>{8, 8}));
  EXPECT_EQ(f.changed_count(), changed + 1);
  EXPECT_EQ(f.win.access_node("markdown-source")->text_value(), "new text");
  EXPECT_NE(f.win.access_node("markdown-source")->value_revision, revision);
  // A request without a value, and any other action: nothing.
  EXPECT_TRUE(f.win.access_action("markdown-source", {AccessActionKind::SetValue, std::nullopt}));
  EXPECT_FALSE(f.win.access_action("markdown-source", {AccessActionKind::Click, {}}));
  EXPECT_EQ(f.ed().text(), "new text");
  EXPECT_EQ(f.changed_count(), changed + 1);
  // A read-only editor offers no set-value action and ignores a late one.
  f.with([](MarkupEditor& e, Context<MarkupEditor>& cx) {
    e.set_read_only(true, cx);
    e.accessibility_set_value("x", cx);
  });
  EXPECT_TRUE(f.win.access_node("markdown-source")->read_only);
  EXPECT_FALSE(f.win.access_action("markdown-source", {AccessActionKind::SetValue, "y"}));
  EXPECT_EQ(f.ed().text(), "new text");
}

}  // namespace

namespace {

TEST(SourceEditor, PaintsNumbersCursorAndSelection) {
  Fixture f;
  f.focus();
  auto quads = [&] {
    std::vector<Bounds> out;
    for (const auto& p : f.win.scene().primitives)
      if (auto* q = std::get_if<QuadPrimitive>(&p.kind)) out.push_back(q->bounds);
    return out;
  };
  auto texts = [&] {
    size_t n = 0;
    for (const auto& p : f.win.scene().primitives) n += std::holds_alternative<TextPrimitive>(p.kind);
    return n;
  };
  // Empty text: one line, its number, and the cursor at the content's top left.
  Point o = f.ed().last_bounds->origin;
  EXPECT_EQ(texts(), 2u);
  auto q = quads();
  ASSERT_FALSE(q.empty());
  EXPECT_EQ(q.back(), (Bounds{{o.x, o.y + 2}, {2, 16}}));
  EXPECT_EQ(f.win.bounds(f.editor_id())->origin.x + 56, o.x);

  // An empty line inside a selection shows a one-space block; no cursor.
  f.set_text("ab\n\ncd");
  f.with([](MarkupEditor& e, Context<MarkupEditor>& cx) { e.select_range(1, 5, cx); });
  q = quads();
  float lh = f.ed().line_height();
  ASSERT_GE(q.size(), 3u);
  EXPECT_EQ(q[q.size() - 3], (Bounds{{o.x + 6.5f, o.y}, {6.5f, lh}}));
  EXPECT_EQ(q[q.size() - 2], (Bounds{{o.x, o.y + lh}, {6.5f, lh}}));
  EXPECT_EQ(q[q.size() - 1], (Bounds{{o.x, o.y + 2 * lh}, {6.5f, lh}}));

  // Without line numbers: no gutter, only the lines themselves.
  f.with([](MarkupEditor& e, Context<MarkupEditor>&) { e.set_line_numbers(false); });
  f.win.window().refresh();
  f.app.run_until_parked();
  EXPECT_EQ(f.ed().last_bounds->origin.x, f.win.bounds(f.editor_id())->origin.x);
  EXPECT_EQ(texts(), 3u);
}

TEST(SourceEditor, EditedLinesAreColouredAtOnceAndOthersKeepTheirRuns) {
  Fixture f;
  f.set_text("plain\nsecond\nthird");
  auto before = f.ed().colouring.lines;
  f.with([&](MarkupEditor& e, Context<MarkupEditor>& cx) {
    e.replace_byte_range(6, 6, "# ", cx);
    // Still inside the update: the background job has not run yet.
    ASSERT_EQ(e.colouring.lines.size(), 3u);
    EXPECT_EQ(e.colouring.lines[2], before[2]);
    EXPECT_EQ(e.colouring.lines[1]->front().kind, markup_syntax::ColourKind::Marker);
  });
  EXPECT_EQ(f.ed().colouring.revision, f.ed().revision);
}

// An edit that opens a fence changes the colouring of lines it did not
// touch: once the whole text is coloured, the drawn lines take it.
// Edits typed in a row, some between two drawings, leave the colouring of
// the drawn editor that of the whole text each time: in prose, in code, and
// opening and closing blocks.
TEST(SourceEditor, TypingKeepsTheColouringOfTheWholeText) {
  Fixture f;
  std::string text = "# Title\n\nSome *prose* with `code`.\nMore prose.\n\n```rust\nfn main() {}\n\nlet x = 1;\n```\n\n";
  for (int i = 0; i < 40; ++i) text += "Paragraph " + std::to_string(i) + " with [a link](x).\n\n    indented\n\n";
  text += "<!--\n\nhidden\n\n-->\n\nEnd\n";
  f.set_text(text);
  f.app.run_until_parked();
  f.win.window().refresh();
  f.app.run_until_parked();
  ASSERT_TRUE(coloured_as_whole(f.ed()));
  auto at = [](const MarkupEditor& e, std::string_view needle) { return e.text().find(needle); };
  const std::vector<std::pair<const char*, std::function<void(MarkupEditor&, Context<MarkupEditor>&)>>> steps = {
      {"a letter in prose", [&](MarkupEditor& e, auto& cx) { e.replace_byte_range(at(e, "More"), at(e, "More"), "x", cx); }},
      {"letters in two places",
       [&](MarkupEditor& e, auto& cx) {
         e.replace_byte_range(at(e, "Paragraph 3 "), at(e, "Paragraph 3 "), "a", cx);
         e.replace_byte_range(at(e, "Paragraph 30"), at(e, "Paragraph 30"), "b", cx);
       }},
      {"a letter in code", [&](MarkupEditor& e, auto& cx) { e.replace_byte_range(at(e, "main"), at(e, "main"), "y", cx); }},
      {"a fence opened", [&](MarkupEditor& e, auto& cx) { e.replace_byte_range(at(e, "Paragraph 5"), at(e, "Paragraph 5"), "```\n", cx); }},
      {"the fence closed", [&](MarkupEditor& e, auto& cx) { e.replace_byte_range(at(e, "Paragraph 7"), at(e, "Paragraph 7"), "```\n", cx); }},
      {"an indented block ended", [&](MarkupEditor& e, auto& cx) { e.replace_byte_range(at(e, "    indented"), at(e, "    indented") + 4, "", cx); }},
      {"the comment closed early", [&](MarkupEditor& e, auto& cx) { e.replace_byte_range(at(e, "hidden"), at(e, "hidden"), "-->\n", cx); }},
      {"a line joined", [&](MarkupEditor& e, auto& cx) { e.replace_byte_range(at(e, "\n\nEnd") , at(e, "\n\nEnd") + 1, "", cx); }},
      {"at the start", [&](MarkupEditor& e, auto& cx) { e.replace_byte_range(0, 2, "", cx); }},
      {"at the end", [&](MarkupEditor& e, auto& cx) { e.replace_byte_range(e.text().size(), e.text().size(), "\n```\nopen", cx); }},
  };
  for (const auto& [what, edit] : steps) {
    f.with(edit);
    f.win.window().refresh();
    f.app.run_until_parked();
    EXPECT_TRUE(coloured_as_whole(f.ed())) << what;
  }
}

// Lines of one colour and length share a run list: a line moved to where
// such a line stood is drawn with its own text.
TEST(SourceEditor, LinesSharingARunListAreDrawnWithTheirOwnText) {
  Fixture f;
  f.set_text("ab\n\nab\n\ncd");
  f.app.run_until_parked();
  f.win.window().refresh();
  f.app.run_until_parked();
  f.with([](MarkupEditor& e, Context<MarkupEditor>& cx) { e.replace_byte_range(0, 0, "ab\n\n", cx); });
  f.win.window().refresh();
  f.app.run_until_parked();
  const MarkupEditor& e = f.ed();
  ASSERT_TRUE(coloured_as_whole(e));
  const std::vector<std::string> expected = {"ab", "", "ab", "", "ab", "", "cd"};
  ASSERT_EQ(e.layout.lines.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_TRUE(e.layout.lines[i]) << i;
    EXPECT_EQ(e.layout.lines[i]->text, expected[i]) << i;
  }
}

TEST(SourceEditor, LinesAnEditKeptTakeTheColouringOfTheWholeText) {
  Fixture f;
  f.set_text("``\nlet a = 1;\n");
  f.app.run_until_parked();
  const auto before = f.ed().colouring.lines[1];
  f.with([](MarkupEditor& e, Context<MarkupEditor>& cx) { e.replace_byte_range(2, 2, "`", cx); });
  f.app.advance_clock(std::chrono::milliseconds(300));
  f.app.run_until_parked();
  f.win.window().refresh();
  f.app.run_until_parked();
  const MarkupEditor& e = f.ed();
  ASSERT_TRUE(coloured_as_whole(e));
  ASSERT_TRUE(e.colouring.lines[1] && before);
  EXPECT_NE(*e.colouring.lines[1], *before);
  ASSERT_EQ(e.layout.lines.size(), e.colouring.lines.size());
  for (size_t i = 0; i < e.layout.lines.size(); ++i) {
    ASSERT_TRUE(e.layout.lines[i] && e.layout.lines[i]->runs && e.colouring.lines[i]) << i;
    EXPECT_EQ(*e.layout.lines[i]->runs, *e.colouring.lines[i]) << i;
  }
}

}  // namespace

namespace {

TEST(SourceEditor, LargeTextsShapeTheLinesTheyDraw) {
  Fixture f;
  std::string t;
  for (int i = 0; i < 6000; ++i) t += "row " + std::to_string(i) + "\n";
  f.set_text(t);
  const auto& L = f.ed().layout;
  uint64_t shaped = L.lines_shaped;
  EXPECT_LT(shaped, 100u);
  EXPECT_FALSE(f.ed().y_for_offset(f.ed().line_ranges[5000].start));
  // A scroll request shapes its line and puts it at the top.
  f.with([](MarkupEditor& e, Context<MarkupEditor>&) { e.request_scroll_to_offset(e.line_ranges[5000].start); });
  f.win.window().refresh();
  f.app.run_until_parked();
  float lh = f.ed().line_height();
  EXPECT_EQ(f.ed().y_for_offset(f.ed().line_ranges[5000].start), 5000 * lh);
  EXPECT_FLOAT_EQ(f.win.root().scroll.offset().y, -5000 * lh);
  EXPECT_LT(L.lines_shaped, shaped + 100u);
  EXPECT_TRUE(L.lines[5005]);  // drawn after the scroll
}

// A line waiting for its shape keeps no copy of its text: drawn later, it
// shows the text it has then, also after edits before it moved it.
TEST(SourceEditor, LinesShapedLateShowTheirTextOfThen) {
  Fixture f;
  std::string t;
  for (int i = 0; i < 6000; ++i) t += "row " + std::to_string(i) + "\n";
  f.set_text(t);
  f.win.window().refresh();
  f.app.run_until_parked();
  const auto& L = f.ed().layout;
  EXPECT_FALSE(L.lines[3000]);
  f.with([](MarkupEditor& e, Context<MarkupEditor>& cx) {
    e.replace_byte_range(0, 0, "new first line\nand a second\n", cx);
    e.replace_byte_range(e.line_ranges[2999].start, e.line_ranges[2999].end, "changed while waiting", cx);
  });
  f.win.window().refresh();
  f.app.run_until_parked();
  f.with([](MarkupEditor& e, Context<MarkupEditor>&) { e.request_scroll_to_offset(e.line_ranges[2995].start); });
  f.win.window().refresh();
  f.app.run_until_parked();
  ASSERT_EQ(L.lines.size(), 6003u);
  for (size_t i = 2995; i < 3005; ++i) {
    ASSERT_TRUE(L.lines[i]) << i;
    const std::string expected = i == 2999 ? "changed while waiting" : "row " + std::to_string(i - 2);
    EXPECT_EQ(L.lines[i]->text, expected) << i;
    ASSERT_TRUE(L.lines[i]->line) << i;
  }
}

// A new layout of the same text (a colouring that came later) lets the lines
// above the view wait for their shape again, with one row each: the line at
// the top of the view stays there, also when the cursor's line above it is
// shaped again.
TEST(SourceEditor, TheTopLineStaysWhenTheLinesAboveAreLaidOutAgain) {
  Fixture f;
  std::string t = std::string(400, 'w') + " wraps over rows\n";
  for (int i = 1; i < 6000; ++i) t += "row " + std::to_string(i) + "\n";
  f.set_text(t);
  ASSERT_TRUE(f.ed().layout.shaped_line(0));
  ASSERT_GT(f.ed().layout.shaped_line(0)->row_count(), 1u);  // drawn at the top, shaped whole
  f.with([](MarkupEditor& e, Context<MarkupEditor>&) { e.request_scroll_to_offset(e.line_ranges[5000].start); });
  f.win.window().refresh();
  f.app.run_until_parked();
  ASSERT_EQ(f.ed().top_visible_offset()->first, f.ed().line_ranges[5000].start);
  f.with([](MarkupEditor& e, Context<MarkupEditor>& cx) {
    e.colouring.lines.clear();
    ++e.colour_revision;
    cx.notify();
  });
  f.win.window().refresh();
  f.app.run_until_parked();
  ASSERT_TRUE(f.ed().top_visible_offset());
  EXPECT_EQ(f.ed().top_visible_offset()->first, f.ed().line_ranges[5000].start);
}

}  // namespace

namespace {

std::vector<Bounds> quads_of(const Scene& scene) {
  std::vector<Bounds> out;
  for (const auto& p : scene.primitives)
    if (auto* q = std::get_if<QuadPrimitive>(&p.kind)) out.push_back(q->bounds);
  return out;
}

}  // namespace

// Fake font at 13 px: 6.5 px per character; the words wrap into two rows.
TEST(SourceEditor, WrappedRowsKeepCaretSelectionAndCompositionOnTheirRow) {
  Fixture f;
  std::string text;
  for (int i = 0; i < 15; ++i) text += "word ";
  f.set_text(text);
  f.focus();
  ASSERT_TRUE(f.ed().layout.shaped_line(0));
  const auto& line = *f.ed().layout.shaped_line(0);
  ASSERT_EQ(line.wrap_boundaries.size(), 1u);
  const size_t wrap = line.wrap_boundaries[0];
  const Point o = f.ed().last_bounds->origin;
  const float lh = f.ed().line_height();

  // A selection over the wrap highlights the end of row 0 and the start of row 1.
  f.with([&](MarkupEditor& e, Context<MarkupEditor>& cx) { e.select_range(wrap - 2, wrap + 3, cx); });
  auto q = quads_of(f.win.scene());
  ASSERT_GE(q.size(), 2u);
  EXPECT_EQ(q[q.size() - 2], (Bounds{{o.x + 6.5f * static_cast<float>(wrap - 2), o.y}, {13, lh}}));
  EXPECT_EQ(q[q.size() - 1], (Bounds{{o.x, o.y + lh}, {6.5f * 3, lh}}));

  // The caret at the wrap point is drawn at the start of the continuation row.
  f.with([&](MarkupEditor& e, Context<MarkupEditor>& cx) { e.select_range(wrap, wrap, cx); });
  EXPECT_EQ(quads_of(f.win.scene()).back(), (Bounds{{o.x, o.y + lh + 2}, {2, 16}}));
  // Clicking past the end of row 0 keeps the caret there.
  f.win.click_at({o.x + 6.5f * static_cast<float>(wrap) + 8, o.y + lh * 0.5f});
  EXPECT_EQ(f.ed().selected_range(), (std::pair<size_t, size_t>{wrap, wrap}));
  EXPECT_EQ(quads_of(f.win.scene()).back().origin, (Point{o.x + 6.5f * static_cast<float>(wrap), o.y + 2}));

  // A composition starting at the wrap point is placed on one row.
  auto b = f.win.input_handler()->bounds_for_range({wrap, wrap + 2}, Bounds{{0, 0}, {400, 200}});
  ASSERT_TRUE(b);
  EXPECT_EQ(*b, (Bounds{{o.x, o.y + lh}, {13, lh}}));
}

TEST(SourceEditor, DragEndsWhenTheButtonIsReleasedOutside) {
  Fixture f;
  f.set_text("hello\nworld");
  f.focus();
  const Point o = f.ed().last_bounds->origin;
  const float lh = f.ed().line_height();
  f.win.mouse_down({o.x + 6.5f, o.y + lh * 0.5f});
  f.win.mouse_move({o.x + 6.5f * 3, o.y + lh * 0.5f}, MouseButton::Left);
  ASSERT_EQ(f.ed().selected_range(), (std::pair<size_t, size_t>{1, 3}));
  // Released below the editor, then the pointer comes back without the button.
  f.win.mouse_up({o.x + 6.5f * 3, 195});
  EXPECT_FALSE(f.ed().is_selecting);
  f.win.mouse_move({o.x + 6.5f * 4, o.y + lh * 1.5f});
  EXPECT_EQ(f.ed().selected_range(), (std::pair<size_t, size_t>{1, 3}));
}

// "ab אבג cd": the Hebrew word is shown reversed; arrows move on screen.
TEST(SourceEditor, ArrowsFollowTheVisualOrderOfRightToLeftText) {
  Fixture f;
  f.set_text("ab \xD7\x90\xD7\x91\xD7\x92 cd");
  f.focus();
  f.with([](MarkupEditor& e, Context<MarkupEditor>& cx) { e.select_range(2, 2, cx); });
  std::vector<size_t> walk;
  for (int i = 0; i < 5; ++i) {
    f.win.keystrokes("right");
    walk.push_back(f.ed().cursor_offset());
  }
  EXPECT_EQ(walk, (std::vector<size_t>{3, 7, 5, 3, 10}));
  walk.clear();
  for (int i = 0; i < 3; ++i) {
    f.win.keystrokes("left");
    walk.push_back(f.ed().cursor_offset());
  }
  EXPECT_EQ(walk, (std::vector<size_t>{9, 5, 7}));
}

namespace {

// An owner's edit elsewhere brought into the editor: the line index is the
// one the whole text gives, the untouched lines keep their colour runs, the
// selection moves with the text, and nothing is reported as the user's edit.
TEST(SourceEditor, ReplaceInStepMendsTheLineIndexAboutTheStretch) {
  struct Case {
    size_t a, b;
    std::string with;
  };
  const std::string start = "# one\n\ntwo words\nthree\n\n- four\nfive";
  const std::vector<Case> cases = {
      {8, 8, "x"},          // inside a line
      {11, 11, "\n\n"},     // new lines
      {6, 7, ""},           // a line joined to the one before
      {0, 2, ""},           // at the start
      {start.size(), start.size(), "\nsix"},  // at the end
      {2, start.size() - 2, "a\nb"},         // most of the text
      {17, 24, "3\n4\n5\n"},                 // across lines
  };
  for (const Case& c : cases) {
    Fixture f;
    f.set_text(start);
    f.with([&](MarkupEditor& e, Context<MarkupEditor>& cx) { e.select_range(start.size() - 1, start.size(), cx); });
    const size_t events = f.changed_count();
    auto before = f.ed().colouring.lines;
    f.with([&](MarkupEditor& e, Context<MarkupEditor>& cx) {
      e.replace_in_step(c.a, c.b, c.with, cx);
      // Still inside the update: lines before the stretch keep their runs.
      if (c.a > 6) {
        EXPECT_EQ(e.colouring.lines[0], before[0]) << c.a;
      }
    });
    std::string expected = start;
    expected.replace(c.a, c.b - c.a, c.with);
    EXPECT_EQ(f.ed().text(), expected);
    EXPECT_EQ(f.ed().line_ranges, line_index(expected)) << c.a << ".." << c.b;
    EXPECT_EQ(f.ed().colouring.lines.size(), f.ed().line_ranges.size());
    EXPECT_EQ(f.changed_count(), events);
    // The selection was the last character: it moves with the text after
    // the stretch, and stays within the text otherwise.
    if (c.b <= start.size() - 1) {
      EXPECT_EQ(f.ed().selected.start, expected.size() - 1) << c.a;
      EXPECT_EQ(f.ed().selected.end, expected.size()) << c.a;
    } else {
      EXPECT_LE(f.ed().selected.end, expected.size());
    }
  }
}

}  // namespace

namespace {

// The drawn lines of a list whose colours do not change keep their layout:
// across a letter typed in one of them (which alone is laid out again), and
// across a colouring of the whole text after a fence opened far below them,
// made whole or as drawn.
TEST(SourceEditor, LinesWhoseColoursStayKeepTheirLayout) {
  for (size_t size : {size_t{200} << 10, size_t{1} << 20}) {
    Fixture f;
    std::string text;
    for (int k = 0; text.size() < size; ++k) text += "- item " + std::to_string(k) + " with `code`\n  and *more*\n";
    f.set_text(text);
    f.win.window().refresh();
    f.app.run_until_parked();
    const size_t drawn = 8;
    auto layouts = [&] {
      std::vector<const LayoutCache::ShapedLine*> out;
      for (size_t i = 0; i < drawn; ++i) out.push_back(f.ed().layout.lines.at(i).get());
      return out;
    };
    const auto before = layouts();
    for (const auto* l : before) ASSERT_TRUE(l) << size;
    f.with([](MarkupEditor& e, Context<MarkupEditor>& cx) { e.replace_byte_range(e.line_ranges[2].end, e.line_ranges[2].end, "x", cx); });
    f.win.window().refresh();
    f.app.run_until_parked();
    auto now = layouts();
    for (size_t i = 0; i < drawn; ++i) {
      if (i == 2) EXPECT_NE(now[i], before[i]) << size;
      else EXPECT_EQ(now[i], before[i]) << size << " line " << i;
    }
    const size_t mid = f.ed().line_ranges[f.ed().line_ranges.size() / 2].start;
    f.with([&](MarkupEditor& e, Context<MarkupEditor>& cx) { e.replace_byte_range(mid, mid, "~~~\n", cx); });
    f.app.advance_clock(std::chrono::milliseconds(300));
    f.app.run_until_parked();
    f.win.window().refresh();
    f.app.run_until_parked();
    ASSERT_TRUE(coloured_as_whole(f.ed())) << size;
    EXPECT_EQ(layouts(), now) << size;
  }
}

}  // namespace
