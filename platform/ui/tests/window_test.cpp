/*
 * Drives whole windows through TestApp: a test opens a small view, sends keys, clicks, wheel turns
 * or clock time, then checks what the view logged, what the scene holds, or what the fake platform
 * side was told. The views are entities, so a change made through update shows up in their
 * listeners and elements after a notify and a new frame. Several views write to a log owned by the
 * test through a pointer set after the window opens. Expectations in step tables are cumulative,
 * because the steps of one table share a window. Tables of independent cases build a fresh TestApp
 * per case instead. The image cache tests at the end skip the window and call the cache directly.
 */
#include <gtest/gtest.h>

#include "platform/ui/test/test_app.h"
#include "test_actions.h"

namespace platform::ui {
namespace {

using namespace std::chrono_literals;
using test::TestApp;

using test_actions::Undo;
// The text input tests bind these to keys in the TextInput context and InputHost handles them, so
// such a key has an effect only while that element is on the focus path.
NUV_ACTION(test, Paste);
NUV_ACTION(test, MoveLeft);
NUV_ACTION(test, SelectLeft);

// ---- Dispatch order ----

struct DispatchView {
  // Borrowed from the test and null until the test sets it. Listeners copy the pointer at render
  // time, so a notify has to follow the assignment or the listeners go on holding null.
  std::vector<std::string>* log = nullptr;
  // The log entry at which dispatch is to end. Empty means nowhere, since no entry is an empty
  // string.
  std::string stop_at;
  FocusHandle focus;
  explicit DispatchView(Context<DispatchView>& cx) : focus(cx.focus_handle()) {}

  // Gives an element one listener per phase, each logging its name before deciding whether
  // dispatch goes on. Keys and actions have opposite defaults: a key event travels on until
  // stop_propagation is called, whereas an action ends at a handler that does not call propagate.
  Div node(const std::string& name, Div d) {
    // Locals, so that the [=] listeners copy the pointer and the string rather than capture this.
    auto* l = log;
    std::string stop = stop_at;
    return std::move(d)
        .capture_key_down([=](const KeyDownEvent&, Window&, App& app) {
          l->push_back(name + " key capture");
          // The entry is logged first, so the stopping listener is itself the last one in the
          // expected log.
          if (stop == name + " key capture") app.stop_propagation();
        })
        .on_key_down([=](const KeyDownEvent&, Window&, App& app) {
          l->push_back(name + " key bubble");
          if (stop == name + " key bubble") app.stop_propagation();
        })
        .capture_action<Undo>([=](const Undo&, Window&, App& app) {
          l->push_back(name + " action capture");
          // The comparison is inverted here: keeping quiet is what ends an action, so propagate is
          // called at every place but the stopping one.
          if (stop != name + " action capture") app.propagate();
        })
        .on_action<Undo>([=](const Undo&, Window&, App& app) {
          l->push_back(name + " action bubble");
          if (stop != name + " action bubble") app.propagate();
        });
  }

  AnyElement render(Window&, Context<DispatchView>&) {
    // The root does not track the focus and the editor does. With focus the path is root then
    // editor, which puts both App and Editor on the context stack.
    return node("root", div().key_context("App").size_full())
        .child(node("editor", div().id("editor").key_context("Editor").track_focus(focus).w(px(100)).h(px(40))));
  }
};

// A bound key makes two full trips: the key event goes down in capture and up in bubble, and then
// the bound action does the same, ending at the app's own handler. Stopping the key at any point
// means the action is not dispatched.
TEST(Dispatch, KeysAndActionsFollowTheFocusPath) {
  struct Case {
    std::string stop_at;
    bool focused;
    std::vector<std::string> log;
  };
  // The longest possible log, in order. The expectation of every focused case is a prefix of it.
  const std::vector<std::string> all = {
      "root key capture",    "editor key capture",   "editor key bubble",  "root key bubble",
      "root action capture", "editor action capture", "editor action bubble", "root action bubble", "app"};
  // The first n entries, the stopping one included. "root key bubble" is the fourth, so stopping
  // there expects upto(4), which holds no action entry.
  auto upto = [&](size_t n) { return std::vector<std::string>(all.begin(), all.begin() + n); };
  const Case cases[] = {
      {"", true, all},
      {"editor key capture", true, upto(2)},
      {"root key bubble", true, upto(4)},
      {"editor action capture", true, upto(6)},
      {"root action bubble", true, upto(8)},
      // Without focus the path is the root alone and the Editor binding does not apply.
      {"", false, {"root key capture", "root key bubble"}},
  };
  for (const Case& c : cases) {
    // A new app per case, so bindings, focus and app-level handlers do not carry over.
    TestApp t;
    std::vector<std::string> log;
    // Last stop of the action, after the window's own path. It is reached only when "root action
    // bubble" propagated.
    t.app().on_action<Undo>([&](const Undo&, App& app) {
      log.push_back("app");
      app.propagate();
    });
    ASSERT_TRUE(t.app().bind_keys({{"ctrl-z", Undo{}, "Editor"}}));
    auto win = t.open_window<DispatchView>();
    win.update([&](DispatchView& v, Window& w, Context<DispatchView>& cx) {
      v.log = &log;
      v.stop_at = c.stop_at;
      if (c.focused) v.focus.focus(w);
      // Rebuilds the listeners with the log and stop point just set; those of an earlier frame
      // hold the old values.
      cx.notify();
    });
    win.keystrokes("ctrl-z");
    EXPECT_EQ(log, c.log) << "stop at '" << c.stop_at << "'";
    if (c.focused) {
      // Outermost context first. The binding names "Editor", the innermost one, which is why the
      // unfocused case yields key entries and no action.
      EXPECT_EQ(win.context_stack(), (std::vector<std::string>{"App", "Editor"}));
    }
  }
}

// Fields that bind their key handlers only while they hold the focus, as a
// long list of editors does.
struct FocusBoundFields {
  // Borrowed from the test, like the log in DispatchView, and copied into the listeners when a
  // field renders with the focus.
  std::vector<std::string>* log = nullptr;
  FocusHandle first, second;
  explicit FocusBoundFields(Context<FocusBoundFields>& cx) : first(cx.focus_handle()), second(cx.focus_handle()) {}

  // Decides at render time whether the field has handlers. A frame drawn while "first" is focused
  // therefore holds none for "second", even if the focus has moved there since.
  Div field(const char* name, const FocusHandle& focus, Window& window) {
    Div d = div().id(name).key_context("Editor").track_focus(focus).w(px(100)).h(px(40));
    // Both fields keep their id, key context and focus handle, so the unfocused one can still
    // receive the focus; just the handlers are left off.
    if (!focus.contains_focused(window)) return d;
    auto* l = log;
    std::string n = name;
    return std::move(d)
        .on_key_down([=](const KeyDownEvent& k, Window&, App&) { l->push_back(n + " " + k.keystroke.key); })
        .on_action<Undo>([=](const Undo&, Window&, App&) { l->push_back(n + " undo"); });
  }
  AnyElement render(Window& window, Context<FocusBoundFields>&) {
    return div().size_full().child(field("first", first, window)).child(field("second", second, window));
  }
};

// The frame on screen has handlers on "first" alone when the key arrives. Dispatching against that
// frame would log nothing, so the expected entries show that the pending frame is drawn before the
// key is routed. "ctrl-z" logs the key and then its action; "x" has no binding and logs the key
// alone.
TEST(Dispatch, KeysAfterAFocusMoveReachTheNewlyFocusedElementBeforeItsFrameIsDrawn) {
  struct Case {
    const char* keys;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"ctrl-z", {"second z", "second undo"}},
      {"x", {"second x"}},
  };
  for (const Case& c : cases) {
    TestApp t;
    std::vector<std::string> log;
    ASSERT_TRUE(t.app().bind_keys({{"ctrl-z", Undo{}, "Editor"}}));
    auto win = t.open_window<FocusBoundFields>();
    win.update([&](FocusBoundFields& v, Window& w, Context<FocusBoundFields>& cx) {
      v.log = &log;
      v.first.focus(w);
      cx.notify();
    });
    // The focus moves on (as a key moving to the next editor does) and no
    // frame is drawn before the next key arrives.
    (void)win.handle().update(t.app(), [](FocusBoundFields& v, Window& w, Context<FocusBoundFields>&) {
      // Goes through the window handle, not win.update, so the focus change is left waiting for a
      // frame.
      v.second.focus(w);
    });
    // Guards the premise of the test: had a frame been drawn already, "second" would have its
    // handlers and the case would prove nothing.
    ASSERT_TRUE(win.window().is_dirty());
    win.keystrokes(c.keys);
    EXPECT_EQ(log, c.log) << c.keys;
  }
}

// ---- Text input ----

struct InputHost {
  std::string text;
  // Half-open byte offsets into the UTF-8 text. An empty range is the caret.
  ByteRange selected_range;
  // The bytes of the composition in progress, unset when there is none.
  std::optional<ByteRange> marked;
  // Tells the input method which end of the selection is the caret: true puts it at the start. For
  // an empty range both ends coincide, so the flag makes no difference.
  bool reversed = false;
  FocusHandle focus;
  explicit InputHost(Context<InputHost>& cx) : focus(cx.focus_handle()) {}

  // Every edit goes through here and leaves the caret behind the inserted bytes: putting "x y" in
  // place of {3, 3} gives {6, 6}. The range must lie within the text with start no greater than
  // end. It is taken by value, so passing selected_range itself is fine although the function
  // overwrites it.
  void replace(ByteRange r, std::string_view s) {
    text.replace(r.start, r.end - r.start, s);
    selected_range = {r.start + s.size(), r.start + s.size()};
  }

  AnyElement render(Window&, Context<InputHost>& cx) {
    // The canvas below keeps a weak reference to this view, so the elements of a frame do not keep
    // the view alive.
    auto weak = cx.weak_entity();
    FocusHandle f = focus;
    return div().size_full().child(
        div()
            .id("host-input")
            .key_context("TextInput")
            .track_focus(focus)
            .accessibility(AccessRole::TextInput, "Name", text)
            .w(px(200))
            .h(px(24))
            .on_action<Paste>(cx.listener([](InputHost& v, const Paste&, Window&, Context<InputHost>& cx) {
              auto item = cx.app().clipboard().read();
              // An empty clipboard, or an item without text, leaves both the text and the
              // selection as they were.
              if (!item || !item->text()) return;
              // A copy, since line breaks are turned into spaces before the insert: the field is a
              // single line, and "x\ny" arrives as "x y".
              std::string s = *item->text();
              for (char& c : s)
                if (c == '\n') c = ' ';
              v.replace(v.selected_range, s);
              cx.notify();
            }))
            .on_action<MoveLeft>(cx.listener([](InputHost& v, const MoveLeft&, Window&, Context<InputHost>& cx) {
              // Starts from the selection's start even when the selection is not empty, so a
              // selection {1, 2} collapses to {0, 0}, one character before its start, and not to
              // {1, 1}.
              size_t p = v.selected_range.start;
              // UTF-8 continuation bytes have the form 10xxxxxx, so stepping back over them lands
              // on the first byte of a character. In "aб", from 3 it passes byte 2 and stops at 1.
              // The p > 0 test comes first, which keeps the decrement inside the loop condition
              // from going below zero.
              while (p > 0 && (static_cast<unsigned char>(v.text[--p]) & 0xC0) == 0x80) {
              }
              v.selected_range = {p, p};
              cx.notify();
            }))
            .on_action<SelectLeft>(cx.listener([](InputHost& v, const SelectLeft&, Window&, Context<InputHost>& cx) {
              // Moves the start back by one character and leaves the end in place, so repeated
              // presses grow the selection leftwards: {5, 5} becomes {4, 5}.
              size_t p = v.selected_range.start;
              while (p > 0 && (static_cast<unsigned char>(v.text[--p]) & 0xC0) == 0x80) {
              }
              v.selected_range.start = p;
              // The end that moved is the start, so the caret has to be reported there.
              v.reversed = true;
              cx.notify();
            }))
            .child(canvas<int>([](Bounds, Window&, App&) { return 0; },
                               [weak, f](Bounds, int&, Window& w, App& app) { handle_input(w, app, f, weak); })
                       .size_full()));
  }

  // Input method handler.
  std::optional<std::pair<U16Range, bool>> selected_text_range(bool, Window&, Context<InputHost>&) {
    // Input methods count UTF-16 units while the view counts UTF-8 bytes, so every range is
    // converted on its way in and out. An emoji such as 😀 takes 4 bytes but 2 units.
    return std::pair{byte_range_to_utf16(text, selected_range), reversed};
  }
  std::optional<U16Range> marked_text_range(Window&, Context<InputHost>&) {
    if (!marked) return std::nullopt;
    return byte_range_to_utf16(text, *marked);
  }
  // Reports through adjusted which range the returned text really covers. In "a😀にほ" the request
  // {2, 4} starts between the two units of the emoji; it becomes bytes {5, 8}, which convert back
  // to {3, 4}.
  std::optional<std::string> text_for_range(U16Range r, U16Range& adjusted, Window&, Context<InputHost>&) {
    ByteRange b = utf16_range_to_bytes(text, r);
    // Computed from the byte range, not from r, because the conversion may have moved an end to a
    // character boundary.
    adjusted = byte_range_to_utf16(text, b);
    return text.substr(b.start, b.end - b.start);
  }
  void replace_text_in_range(std::optional<U16Range> r, std::string_view s, Window&, Context<InputHost>& cx) {
    // Order of preference: the range the input method names, then the running composition, then
    // the selection. Committing text without a range thus replaces the preedit instead of adding
    // to it.
    ByteRange target = r ? utf16_range_to_bytes(text, *r) : marked.value_or(selected_range);
    replace(target, s);
    // Comes after the target has been worked out, since the mark may be that target.
    marked.reset();
    cx.notify();
  }
  // Inserts preedit text and marks it, so the next call without a range replaces it again. The two
  // ranges have different origins: r counts from the start of the whole text, sel from the start
  // of s.
  void replace_and_mark_text_in_range(std::optional<U16Range> r, std::string_view s, std::optional<U16Range> sel,
                                      Window&, Context<InputHost>& cx) {
    ByteRange target = r ? utf16_range_to_bytes(text, *r) : marked.value_or(selected_range);
    replace(target, s);
    // Covers exactly the inserted bytes. "にほ" is 6 bytes long, so inserted at 5 it is marked as
    // {5, 11}.
    marked = ByteRange{target.start, target.start + s.size()};
    // Without sel the caret stays behind the preedit, where replace put it. With sel {1, 1} in
    // "にほ" the relative byte range is {3, 3}, and from a target at 5 the caret becomes {8, 8}.
    if (sel) {
      ByteRange rel = utf16_range_to_bytes(s, *sel);
      selected_range = {target.start + rel.start, target.start + rel.end};
    }
    cx.notify();
  }
  // Drops the mark and leaves the text, so a composition that is ended this way stays as ordinary
  // text.
  void unmark_text(Window&, Context<InputHost>&) { marked.reset(); }
  // Hands back the bounds it is given, whatever the range. The accessibility test recognises this
  // answer and so knows that its query came through the input handler.
  std::optional<Bounds> bounds_for_range(U16Range, Bounds element, Window&, Context<InputHost>&) { return element; }
  std::optional<uint32_t> character_index_for_point(Point, Window&, Context<InputHost>&) { return 0; }
};

TEST(TextInputView, TypePasteSelect) {
  TestApp app;
  ASSERT_TRUE(app.app().bind_keys({{"ctrl-v", Paste{}, "TextInput"},
                                   {"left", MoveLeft{}, "TextInput"},
                                   {"shift-left", SelectLeft{}, "TextInput"}}));
  auto win = app.open_window<InputHost>();
  // The press focuses the tracked element. Typed text reaches the view through its input handler,
  // which needs that focus.
  win.click("host-input");
  win.type("aб");
  app.clipboard().write(ClipboardItem::text("x\ny"));
  // After typing, the text is 3 bytes long with the caret at 3. The paste makes it 6 bytes with
  // the caret at 6, "left" moves to 5 and "shift-left" extends the start to 4, which selects the
  // space.
  win.keystrokes("ctrl-v left shift-left");
  EXPECT_EQ(win.root(app).text, "aбx y");
  EXPECT_EQ(win.root(app).selected_range, (ByteRange{4, 5}));
  // Ctrl/cmd keystrokes without a binding insert nothing.
  win.keystrokes("ctrl-k");
  EXPECT_EQ(win.root(app).text, "aбx y");
}

TEST(TextInputView, ComposesWithAnInputMethod) {
  TestApp app;
  auto win = app.open_window<InputHost>();
  win.click("host-input");
  // 5 bytes but 3 UTF-16 units. The gap between the two counts is what the ranges checked below
  // depend on.
  win.type("a😀");
  win.compose("にほ");
  InputHandler* h = win.input_handler();
  ASSERT_NE(h, nullptr);
  app.app().update([&](App&) {
    // The preedit follows the 3 units already there and adds one unit per character, hence {3, 5},
    // with the caret at its end.
    EXPECT_EQ(h->marked_text_range(), (U16Range{3, 5}));
    EXPECT_EQ(h->selected_text_range(false)->first, (U16Range{5, 5}));
    U16Range adjusted;
    EXPECT_EQ(h->text_for_range({2, 4}, adjusted), "に");  // a start inside a pair moves past it
    EXPECT_EQ(adjusted, (U16Range{3, 4}));
  });
  // No range is left over from the composition: the marked bytes {5, 11} are replaced, so the
  // preedit does not remain beside the result.
  win.commit("日本");
  EXPECT_EQ(win.root(app).text, "a😀日本");
  EXPECT_EQ(win.root(app).marked, std::nullopt);
  // The handler is only used while its focus handle is focused.
  win.update([](InputHost&, Window& w, Context<InputHost>&) { w.blur(); });
  EXPECT_EQ(win.input_handler(), nullptr);
}

// Moving the focus away has to settle both sides: the view gives up its mark, and the platform's
// input method is reset so that it does not go on composing. The reset count shows that the second
// part happens just when something was marked.
TEST(TextInputView, FocusMovingToAnotherViewEndsTheComposition) {
  TestApp app;
  auto win = app.open_window<InputHost>();
  win.click("host-input");
  win.type("a");
  win.compose("にほ");
  // A handle that no element tracks, which is enough to take the focus away from the field.
  FocusHandle other = app.app().focus_handle();
  // Moving focus without a composition resets nothing.
  EXPECT_EQ(win.native().input_method_resets, 0);
  win.update([&](InputHost&, Window& w, Context<InputHost>&) { w.focus(other); });
  EXPECT_EQ(win.root(app).text, "aにほ");  // the preedit stays as typed
  EXPECT_EQ(win.root(app).marked, std::nullopt);
  EXPECT_EQ(win.native().input_method_resets, 1);
  // Back and away again with nothing marked: no further reset.
  win.click("host-input");
  win.update([&](InputHost&, Window& w, Context<InputHost>&) { w.focus(other); });
  EXPECT_EQ(win.native().input_method_resets, 1);
}

// ---- Accessibility ----

TEST(Accessibility, FramesTellAssistiveTechnologyOfFocusValueCaretAndSelection) {
  TestApp app;
  ASSERT_TRUE(app.app().bind_keys({{"left", MoveLeft{}, "TextInput"}, {"shift-left", SelectLeft{}, "TextInput"}}));
  auto win = app.open_window<InputHost>();
  const AccessNode* field = win.access_node("Name");
  ASSERT_TRUE(field);
  // Copied out, as the later steps look the node up again in newer frames. The expected events
  // compare against this id, so they also check that the field keeps it from frame to frame.
  const AccessNodeId id = field->id;
  EXPECT_EQ(field->role, AccessRole::TextInput);
  EXPECT_TRUE(field->focusable);
  EXPECT_FALSE(field->focused);
  EXPECT_FALSE(field->text_selection);  // not focused: no caret
  // The first frame has no earlier one to differ from and sends nothing.
  EXPECT_TRUE(win.native().access_events.empty());

  using K = AccessEventKind;
  struct Step {
    const char* what;
    std::function<void()> act;
    // In the values below, a ValueChanged carries the text from before the change, and a
    // CaretMoved carries the new caret offset.
    std::vector<AccessEvent> events;
    // The fixed end first, then the caret: {2, 1} is a selection made leftwards from 2 to 1.
    AccessTextSelection selection;
  };
  // The steps run in order on one window. Typing "ab" gives two pairs of events, one per
  // character. SelectionChanged appears when a selection opens and again when it collapses, but
  // not when an empty one merely moves along with the caret.
  const Step steps[] = {
      {"focus", [&] { win.click("host-input"); }, {{K::Focus, id, {}, 0}, {K::CaretMoved, id, {}, 0}}, {0, 0}},
      {"type", [&] { win.type("ab"); },
       {{K::ValueChanged, id, "", 0}, {K::CaretMoved, id, {}, 1}, {K::ValueChanged, id, "a", 0},
        {K::CaretMoved, id, {}, 2}},
       {2, 2}},
      // The selection grows leftwards: the caret is its start.
      {"select", [&] { win.keystrokes("shift-left"); }, {{K::CaretMoved, id, {}, 1}, {K::SelectionChanged, id, {}, 0}},
       {2, 1}},
      {"collapse", [&] { win.keystrokes("left"); }, {{K::CaretMoved, id, {}, 0}, {K::SelectionChanged, id, {}, 0}},
       {0, 0}},
      // Frames that change nothing assistive technology sees say nothing.
      {"hover", [&] { win.mouse_move({300, 300}); }, {}, {0, 0}},
  };
  for (const Step& step : steps) {
    // Discards the events of earlier steps, so each comparison sees those of its own step.
    win.native().access_events.clear();
    step.act();
    EXPECT_EQ(win.native().access_events, step.events) << step.what;
    const AccessNode* n = win.access_node("Name");
    ASSERT_TRUE(n) << step.what;
    EXPECT_TRUE(n->focused) << step.what;
    // Compares addresses: both lookups must lead to the same node of the current tree.
    EXPECT_EQ(win.window().focused_access_node(), n) << step.what;
    EXPECT_EQ(n->text_selection, step.selection) << step.what;
  }
  // Text geometry goes through the field's input handler, only while it has
  // the focus (this one answers with the window's bounds it is given).
  EXPECT_EQ(win.window().access_character_bounds(id, 0), (Bounds{{0, 0}, {800, 600}}));
  EXPECT_EQ(win.window().access_offset_at(id, {5, 5}), 0u);
  // An id that does not belong to the focused field gets no answer.
  EXPECT_FALSE(win.window().access_character_bounds(id + 1, 0));

  // Nobody listening: nothing is worked out or sent.
  win.native().access_listening = false;
  // Cleared after listening is switched off, so that an empty list afterwards can be blamed on the
  // typing alone.
  win.native().access_events.clear();
  win.type("c");
  EXPECT_TRUE(win.native().access_events.empty());
  // The tree itself is still kept up to date. The caret was at 0 after the collapse, so "c" went
  // in front of "ab".
  EXPECT_EQ(win.access_node("Name")->value, "cab");
  win.native().access_listening = true;
  FocusHandle other = app.app().focus_handle();
  win.update([&](InputHost&, Window& w, Context<InputHost>&) { w.focus(other); });
  EXPECT_FALSE(win.access_node("Name")->focused);
  EXPECT_FALSE(win.access_node("Name")->text_selection);
  // Without the focus there is no input handler to ask, so the same query that succeeded above now
  // has no result.
  EXPECT_EQ(win.window().access_character_bounds(id, 0), std::nullopt);
}

// A view that keeps its long value itself: frames hold a revision and a way
// to the text, not the text.
struct KeptText {
  std::string text = "abc";
  // Stands for the text when frames are compared. It must change together with the text, otherwise
  // the change goes unreported.
  uint64_t revision = 1;
  // Counts how often the text was asked for. Mutable because the read access below sees the view
  // as const.
  mutable int handed_out = 0;
  AnyElement render(Window&, Context<KeptText>& cx) {
    AccessNode node;
    node.role = AccessRole::TextInput;
    node.name = "Kept";
    node.value_revision = revision;
    // Runs whenever someone asks the node for its text, possibly long after this render. It holds
    // the view weakly and answers with an empty string once the view is gone. The app is held by
    // plain pointer and has to outlive the node.
    node.value_text = [weak = cx.weak_entity(), app = &cx.app()] {
      return weak.read_with(*app, [](const KeptText& k) {
        ++k.handed_out;
        return k.text;
      }).value_or(std::string());
    };
    return div().id("kept").w(px(100)).h(px(20)).accessibility(std::move(node));
  }
};

TEST(Accessibility, AKeptValueIsComparedByRevisionAndHandedOutWhenAskedFor) {
  TestApp app;
  auto win = app.open_window<KeptText>();
  const AccessNodeId id = win.access_node("Kept")->id;
  // Applies one change and returns the events it caused. Text and revision are passed separately
  // so that a case can alter one without the other.
  auto change = [&](std::string text, uint64_t revision) {
    win.native().access_events.clear();
    win.update([&](KeptText& k, Window&, Context<KeptText>& cx) {
      k.text = std::move(text);
      k.revision = revision;
      cx.notify();
    });
    return win.native().access_events;
  };
  using K = AccessEventKind;
  struct Case {
    const char* what;
    std::string text;
    uint64_t revision;
    std::vector<AccessEvent> events;
  };
  // The cases build on each other. The last one reports "abcd" as the text before, not "other":
  // "other" was set under an unchanged revision and was therefore not read.
  const Case cases[] = {
      {"changed: told with the text before", "abcd", 2, {{K::ValueChanged, id, "abc", 0}}},
      {"same revision: the text is not read", "other", 2, {}},
      {"new revision", "xyz", 3, {{K::ValueChanged, id, "abcd", 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(change(c.text, c.revision), c.events) << c.what;
  // The node holds no text of its own; text_value gets "xyz" by calling the view's function.
  EXPECT_EQ(win.access_node("Kept")->value, std::nullopt);
  EXPECT_EQ(win.access_node("Kept")->text_value(), "xyz");
  EXPECT_TRUE(win.access_node("Kept")->has_text_value());

  // Nobody listening: the text is never asked for; once someone listens
  // again, changes are told from the text then handed out.
  win.native().access_listening = false;
  // Taken after the reads above, so that the comparison covers just the change made while nobody
  // listens.
  const int handed = win.root(app).handed_out;
  EXPECT_TRUE(change("quiet", 4).empty());
  EXPECT_EQ(win.root(app).handed_out, handed);
  win.native().access_listening = true;
  // Nothing was read while nobody listened, so the text before the change is unknown and the event
  // carries nullopt in its place. The text is read this time, and the next change can name
  // "heard".
  EXPECT_EQ(change("heard", 5), (std::vector<AccessEvent>{{K::ValueChanged, id, std::nullopt, 0}}));
  EXPECT_EQ(change("heard!", 6), (std::vector<AccessEvent>{{K::ValueChanged, id, "heard", 0}}));
}

TEST(Accessibility, RolesAreTypedAndKnownNamesMapToThem) {
  const std::pair<const char*, AccessRole> cases[] = {
      {"button", AccessRole::Button},           {"text input", AccessRole::TextInput},
      {"progress indicator", AccessRole::ProgressIndicator}, {"menu item", AccessRole::MenuItem},
      {"submenu", AccessRole::Menu},             {"made up", AccessRole::Generic},
  };
  // "submenu" shows that several names may lead to one role, and "made up" that an unknown name
  // becomes Generic rather than an error.
  for (auto& [name, role] : cases) EXPECT_EQ(AccessRole(name), role) << name;
  // Casts each number from Generic to ScrollArea to a kind, which relies on the enumerators being
  // consecutive. A kind placed after ScrollArea would not be visited.
  for (int k = AccessRole::Generic; k <= AccessRole::ScrollArea; ++k) {
    AccessRole r(static_cast<AccessRole::Kind>(k));
    EXPECT_EQ(AccessRole(r.name()), r) << r.name();
  }
}

// ---- View caching ----

struct Cell {
  // Becomes part of the element id, so tests can address a cell as "cell#0", "cell#1" and so on.
  size_t index = 0;
  // Both live in the entity and survive from frame to frame. The render count is how the tests
  // tell a reused view from a rendered one.
  int renders = 0, clicks = 0;
  AnyElement render(Window&, Context<Cell>& cx) {
    ++renders;
    return div()
        .id(ElementId("cell", index))
        .w(px(100))
        .h(px(20))
        .bg(rgb(0xffffff))
        .hover([](Style& s) { s.background = rgb(0x00ff00); })
        .on_click(cx.listener([](Cell& c, const ClickEvent&, Window&, Context<Cell>& cx) {
          ++c.clicks;
          cx.notify();
        }))
        .child(std::to_string(clicks));
  }
};

// Holds the cells as entities and shows them through cached_view, so that a render of the grid
// need not render the cells. The focusable strip on top gives the test something to focus outside
// the cells.
struct Grid {
  std::vector<Entity<Cell>> cells;
  FocusHandle focus;
  int renders = 0;
  explicit Grid(Context<Grid>& cx) : focus(cx.focus_handle()) {
    // Created once, in the constructor. Creating them in render would give new entities with fresh
    // counts on every frame.
    for (size_t i = 0; i < 3; ++i) cells.push_back(cx.app().new_entity<Cell>([i](Context<Cell>&) { return Cell{i}; }));
  }
  AnyElement render(Window&, Context<Grid>&) {
    ++renders;
    Div d = div().size_full().flex_col().child(div().id("grid-focus").track_focus(focus).h(px(10)));
    for (auto& c : cells) d = std::move(d).child(cached_view(c));
    return d;
  }
};

TEST(ViewCaching, OnlyViewsThatNotifiedRenderAgain) {
  TestApp app;
  auto win = app.open_window<Grid>();
  // The render count of each cell, in order, read without updating the cells and so without
  // causing a render.
  auto renders = [&] {
    std::vector<int> out;
    for (auto& c : win.root().cells) out.push_back(c.read(app).renders);
    return out;
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<int> renders;
  };
  // Counts add up over the steps, so what a step rendered is the difference from the row before:
  // "click" raises the last cell from 1 to 2, while "focus" and "resize" raise all three by one.
  const Step steps[] = {
      {"open", [] {}, {1, 1, 1}},
      {"one notifies", [&] { win.root().cells[1].update(app.app(), [](Cell&, Context<Cell>& cx) { cx.notify(); }); }, {1, 2, 1}},
      // Hover restyles the cell from element state; nothing renders.
      {"hover", [&] { win.hover("cell#0"); }, {1, 2, 1}},
      {"hover elsewhere", [&] { win.hover("cell#2"); }, {1, 2, 1}},
      {"parent notifies", [&] { win.update([](Grid&, Window&, Context<Grid>& cx) { cx.notify(); }); }, {1, 2, 1}},
      // Listeners of reused elements still answer; the click notifies.
      {"click", [&] { win.click("cell#2"); }, {1, 2, 2}},
      // Everything a view may read without notifying renders them all.
      {"focus", [&] { win.update([](Grid& g, Window& w, Context<Grid>&) { w.focus(g.focus); }); }, {2, 3, 3}},
      {"resize", [&] { win.resize({640, 480}); }, {3, 4, 4}},
  };
  for (const Step& step : steps) {
    step.act();
    // Lets pending notifications and frames finish before the counts are read.
    app.run_until_parked();
    EXPECT_EQ(renders(), step.renders) << step.what;
    EXPECT_TRUE(win.bounds("cell#0") && win.bounds("cell#2")) << step.what;
  }
  EXPECT_EQ(win.root().cells[2].read(app).clicks, 1);
  // The opening, its own notify, the focus change and the resize each render the grid; the notify
  // did so without rendering a single cell.
  EXPECT_GT(win.root().renders, 3);
  // The hovered cell is painted in its hover colour though it did not render.
  win.hover("cell#1");
  EXPECT_TRUE(test::has_quad(win.scene(), rgb(0x00ff00)));
  EXPECT_EQ(renders(), (std::vector<int>{3, 4, 4}));
  EXPECT_GT(win.window().view_reuses(), 10u);
}

// An entity that no window shows and nothing observes has nobody to tell of
// its notify: once shown, its view renders what it then holds, and it
// renders again on each later notify like any other.
TEST(ViewCaching, AViewShownAfterItsEntityNotifiedRendersWhatItHolds) {
  TestApp app;
  auto win = app.open_window<Grid>();
  // Held by the test alone at this point. Index 7 sets its element id apart from those of the
  // grid's own three cells.
  auto later = app.app().new_entity<Cell>([](Context<Cell>&) { return Cell{7}; });
  auto click = [&](int clicks) {
    later.update(app.app(), [&](Cell& c, Context<Cell>& cx) {
      c.clicks = clicks;
      cx.notify();
    });
    app.run_until_parked();
  };
  click(5);
  // The notify had no view to reach, so nothing rendered.
  EXPECT_EQ(later.read(app).renders, 0);
  win.update([&](Grid& g, Window&, Context<Grid>& cx) {
    g.cells.push_back(later);
    cx.notify();
  });
  app.run_until_parked();
  // One render, from being shown for the first time. The earlier notify does not add a second.
  EXPECT_EQ(later.read(app).renders, 1);
  EXPECT_TRUE(win.bounds("cell#7"));
  click(6);
  EXPECT_EQ(later.read(app).renders, 2);
  // The grid rendered again to take in the new cell, yet its first cell was reused.
  EXPECT_EQ(win.root().cells[0].read(app).renders, 1);
  // An entity not shown but observed tells its observer.
  struct Watcher {
    std::vector<Subscription> subs;
  };
  std::vector<int> seen;
  auto watcher = app.app().new_entity<Watcher>([](Context<Watcher>&) { return Watcher{}; });
  auto unseen = app.app().new_entity<Cell>([](Context<Cell>&) { return Cell{8}; });
  watcher.update(app.app(), [&](Watcher& w, Context<Watcher>& cx) {
    w.subs.push_back(cx.observe(unseen, [&](Watcher&, const Entity<Cell>& c, Context<Watcher>&) {
      // Reads the cell at the time of the call, so the value seen is the one set before the
      // notify.
      seen.push_back(c.read(app).clicks);
    }));
  });
  unseen.update(app.app(), [](Cell& c, Context<Cell>& cx) {
    c.clicks = 1;
    cx.notify();
  });
  app.run_until_parked();
  EXPECT_EQ(seen, std::vector<int>{1});
}

// ---- Focus ----

struct FocusView {
  // Index 0 belongs to the outer element and indexes 1 to 4 to the fields "field#1" to "field#4"
  // inside it.
  std::vector<FocusHandle> handles;
  std::vector<std::string>* log = nullptr;
  std::vector<Subscription> subs;
  // When set, the next render makes field 1 suppress the default action of a left press, which is
  // to take the focus.
  bool prevent = false;
  explicit FocusView(Context<FocusView>& cx) {
    // tab index, tab stop
    const std::pair<int, bool> spec[] = {{0, true}, {2, true}, {1, true}, {0, false}, {1, true}};
    // The index in spec is the handle's number in the tests. Handle 3 has tab index 0 like handle
    // 0 but is no tab stop, so it can be focused directly and is passed over by tabbing.
    for (auto [ix, stop] : spec) handles.push_back(cx.focus_handle().tab_index(ix).tab_stop(stop));
  }
  AnyElement render(Window&, Context<FocusView>&) {
    Div outer = div().id("outer").track_focus(handles[0]).size_full().flex_col();
    for (size_t i = 1; i < handles.size(); ++i) {
      Div d = div().id(ElementId("field", i)).track_focus(handles[i]).w(px(50)).h(px(20));
      if (prevent && i == 1)
        d = std::move(d).on_mouse_down(MouseButton::Left, [](const MouseDownEvent&, Window&, App& a) { a.prevent_default(); });
      outer = std::move(outer).child(std::move(d));
    }
    return outer;
  }
};

TEST(Focus, TabOrderFollowsTabIndexThenTreeOrder) {
  TestApp t;
  auto win = t.open_window<FocusView>();
  // Moves the focus the given number of times and records which handle holds it after each move.
  // It goes on from wherever the last call ended.
  auto order = [&](bool forward, int steps) {
    std::vector<size_t> seen;
    for (int i = 0; i < steps; ++i) {
      win.update([&](FocusView& v, Window& w, Context<FocusView>&) {
        forward ? w.focus_next() : w.focus_prev();
        for (size_t k = 0; k < v.handles.size(); ++k)
          if (v.handles[k].is_focused(w)) seen.push_back(k);
      });
    }
    return seen;
  };
  // Tab indexes 0,2,1,(not a stop),1 -> 0, 2, 4, 1, then around.
  EXPECT_EQ(order(true, 5), (std::vector<size_t>{0, 2, 4, 1, 0}));
  // Starts at handle 0, where the forward walk ended, so the first step back wraps round to the
  // last stop, handle 1.
  EXPECT_EQ(order(false, 3), (std::vector<size_t>{1, 4, 2}));
  // Tab is never implicit.
  win.keystrokes("tab");
  // No binding exists for the key, so the focus stays on handle 2, where the backward walk left
  // it.
  EXPECT_TRUE(win.root().handles[2].is_focused(win.window()));
}

TEST(Focus, PressFocusesTheInnermostTrackedElementWithEffects) {
  TestApp t;
  std::vector<std::string> log;
  auto win = t.open_window<FocusView>();
  win.update([&](FocusView& v, Window& w, Context<FocusView>&) {
    // The two kinds of listener differ in scope: focus_in and focus_out watch the outer element
    // with everything inside it, on_focus and on_blur one handle alone. The subscriptions are
    // stored in the view.
    v.subs.push_back(w.on_focus_in(v.handles[0], [&](Window&, App&) { log.push_back("outer in"); }));
    v.subs.push_back(w.on_focus(v.handles[2], [&](Window&, App&) { log.push_back("field 2 focus"); }));
    v.subs.push_back(w.on_blur(v.handles[2], [&](Window&, App&) { log.push_back("field 2 blur"); }));
    v.subs.push_back(w.on_focus_out(v.handles[0], [&](Window&, App&) { log.push_back("outer out"); }));
  });
  win.click("field#2");
  EXPECT_TRUE(win.root().handles[2].is_focused(win.window()));
  // contains_focused asks whether the focus is on the handle or below it, within_focused whether
  // the handle is on or below the focused one. A press on field 2 makes the first true for the
  // outer handle.
  EXPECT_TRUE(win.root().handles[0].contains_focused(win.window()));
  EXPECT_TRUE(win.root().handles[2].within_focused(win.window()));
  EXPECT_EQ(log, (std::vector<std::string>{"outer in", "field 2 focus"}));
  win.click_at({700, 500});  // only the outer element is hit
  EXPECT_TRUE(win.root().handles[0].is_focused(win.window()));
  // The focus went from field 2 to the outer element itself, so it did not leave the outer subtree
  // and "outer out" is not logged yet.
  EXPECT_EQ(log.back(), "field 2 blur");
  win.update([](FocusView& v, Window&, Context<FocusView>& cx) {
    v.prevent = true;
    cx.notify();
  });
  win.click("field#1");
  // The press on field 1 was prevented from moving the focus, which stays on the outer handle.
  EXPECT_TRUE(win.root().handles[0].is_focused(win.window()));
  win.update([](FocusView&, Window& w, Context<FocusView>&) { w.blur(); });
  EXPECT_EQ(log.back(), "outer out");
}

// ---- Windows ----

struct Closable {
  // Read at the moment of the close request, so changing it takes effect without a notify or a new
  // frame.
  bool allow = false;
  FocusHandle focus;
  // Starts at a value that is neither a button index nor nullopt. Finding nullopt at the end
  // therefore proves that the waiting task resumed with a cancelled dialog.
  std::optional<size_t> answer = 99;
  // Stored in the view so that the task waiting for the dialog is kept after the update that
  // started it.
  Task<void> dialog;
  explicit Closable(Context<Closable>& cx) : focus(cx.focus_handle()) {}
  AnyElement render(Window& w, Context<Closable>& cx) {
    auto weak = cx.weak_entity();
    w.on_should_close([weak](Window&, App& app) {
      // If the view no longer exists there is nobody to object, and the window may close.
      return weak.update(app, [](Closable& c, Context<Closable>&) { return c.allow; }).value_or(true);
    });
    return div().track_focus(focus).size_full();
  }
};

TEST(Windows, CloseIsAskedAndHandlesFailCleanlyAfterIt) {
  TestApp t;
  auto win = t.open_window<Closable>();
  auto handle = win.handle();
  // A copy that remains usable by the test while the view changes.
  FocusHandle focus = win.root().focus;
  win.update([&](Closable& c, Window& w, Context<Closable>& cx) {
    focus.focus(w);
    MessageOptions question;
    question.level = MessageLevel::Warning;
    question.title = "Save?";
    question.buttons = {"Yes", "No"};
    Task<std::optional<size_t>> asked = cx.app().dialogs().message(w.id(), question);
    // Waits for the dialog without keeping the view alive: the coroutine gets a weak reference and
    // updates through it once the answer arrives. The lambda is mutable so that the captured task
    // can be moved into co_await.
    c.dialog = cx.spawn([asked = std::move(asked)](WeakEntity<Closable> self, AsyncApp cx) mutable -> Task<void> {
      auto answer = co_await std::move(asked);
      self.update(cx, [&](Closable& c, Context<Closable>&) { c.answer = answer; });
    });
  });
  ASSERT_EQ(t.dialogs().requests().size(), 1u);
  EXPECT_EQ(t.dialogs().requests()[0].title, "Save?");
  EXPECT_FALSE(win.close());
  EXPECT_TRUE(handle.is_open(t.app()));
  // A strong handle, taken while the window is still open. It keeps the view alive past the close,
  // so its answer can be read at the end.
  auto root = *handle.root(t.app());
  win.update([](Closable& c, Window&, Context<Closable>&) { c.allow = true; });
  // Fetched after the refused close, which shows that the window and its focus were left as they
  // were. The pointer is not used again once the window has closed.
  Window* w = t.app().window(handle.id());
  EXPECT_TRUE(focus.is_focused(*w));
  EXPECT_TRUE(win.close());
  EXPECT_TRUE(t.native_window(handle.id())->closed);
  EXPECT_EQ(t.app().window(handle.id()), nullptr);
  // A handle to a closed window returns an error value and does not run the function.
  EXPECT_EQ(handle.update(t.app(), [](Closable&, Window&, Context<Closable>&) { return 1; }),
            std::unexpected(WindowGone{}));
  // The dialog of the closed window was cancelled.
  EXPECT_EQ(root.read(t.app()).answer, std::nullopt);
}

// ---- Element state ----

struct StateProbe : Element {
  // Borrowed from the view. The probe is built anew for each frame, so anything that should last
  // has to live outside it.
  std::vector<int>* seen;
  LayoutId request_layout(Window& window, App&) override {
    // Element state is looked up by the full id path, so the id has to be pushed before
    // current_global_id is read, and popped again before returning to keep the stack balanced.
    window.push_element_id("probe");
    // The function supplies the starting value when no state is stored under the id. A number
    // above 1 in the log therefore means that the state of an earlier frame was found.
    auto counter = window.element_state<int>(window.current_global_id(), [] { return 0; });
    seen->push_back(++*counter);
    window.pop_element_id();
    return window.request_layout(Style{}, {});
  }
};

struct StateView {
  // Decides whether the probe is part of the next frame at all.
  bool show = true;
  std::vector<int> seen;
  AnyElement render(Window&, Context<StateView>&) {
    Div d = div().size_full();
    if (show) {
      StateProbe p;
      p.seen = &seen;
      d = std::move(d).child(std::move(p));
    }
    return d;
  }
};

TEST(ElementState, KeptWhileRenderedAndDroppedOtherwise) {
  TestApp t;
  auto win = t.open_window<StateView>();
  auto rerender = [&](bool show) {
    win.update([&](StateView& v, Window&, Context<StateView>& cx) {
      v.show = show;
      cx.notify();
    });
  };
  rerender(true);
  rerender(true);
  rerender(false);
  rerender(true);
  // Opening the window logs 1 and the two renders with the probe log 2 and 3. The frame without it
  // logs nothing and drops the state, so the probe starts again at 1 when it comes back.
  EXPECT_EQ(win.root().seen, (std::vector<int>{1, 2, 3, 1}));
}

// ---- Mouse, scrolling, overlays ----

struct Board {
  std::vector<std::string> log;
  ScrollHandle scroll;
  AnyElement render(Window&, Context<Board>& cx) {
    // Ten rows of 50 px in a box of 100 px leave 400 px to scroll. flex_none on the rows matters:
    // without it they could shrink to fit and there would be no range.
    Div list = div().id("list").overflow_y_scroll().track_scroll(scroll).flex_col().w(px(100)).h(px(100));
    for (int i = 0; i < 10; ++i) list = std::move(list).child(div().id(ElementId("row", i)).h(px(50)).flex_none());
    return div()
        .size_full()
        .child(std::move(list))
        .child(div()
                   .id("button")
                   .w(px(40))
                   .h(px(20))
                   .bg(rgb(0x336699))
                   .hover([](Style& s) { s.background = rgb(0xff0000); })
                   .tooltip([](Window&, App&) { return AnyElement(div().id("tip").w(px(30)).h(px(10))); })
                   .on_click(cx.listener([](Board& b, const ClickEvent& e, Window&, Context<Board>&) {
                     // Logs the platform's click count, which tells a double click from two single
                     // ones.
                     b.log.push_back("click " + std::to_string(e.up.click_count));
                   })))
        .child(div().id("drop").w(px(40)).h(px(40)).bg(rgb(0x000000)).drag_over([](Style& s) { s.background = rgb(0x00ff00); }).on_drop_paths(
            [](const std::vector<std::string>& p) { return !p.empty(); },
            cx.listener([](Board& b, const std::vector<std::string>& paths, Window&, Context<Board>&) {
              b.log.push_back("drop " + paths[0]);
            })));
  }
};

// A 100 x 100 scroll container (overflow on both axes) around `content`.
struct ScrollRange {
  ScrollHandle scroll;
  // Called on each render to build the content afresh, since the elements are consumed by the
  // frame they are drawn in.
  std::function<Div()> content;
  AnyElement render(Window&, Context<ScrollRange>&) {
    return div().size_full().child(
        div().id("scroller").overflow_scroll().track_scroll(scroll).flex_col().w(px(100)).h(px(100)).child(content()));
  }
};

TEST(Scrolling, RangeReachesDeeperDescendants) {
  struct Case {
    const char* name;
    std::function<Div()> content;
    Point max;
  };
  // Exactly as large as the scroll container. A range measured from the direct child alone would
  // be zero, so the cases with a range depend on looking further down.
  auto wrapper = [] { return div().flex_col().size_full(); };
  auto box = [](float w, float h) { return div().w(px(w)).h(px(h)).flex_none(); };
  // Each maximum is the farthest visible edge less the container's 100 px: the absolute box ends
  // at 480 + 20 and gives 400, and the child with a margin ends at 150 + 5 and gives 55. Clipped
  // or hidden content adds nothing on the axis concerned.
  const Case cases[] = {
      {"tall child of a full-height wrapper", [&] { return wrapper().child(box(50, 2000)); }, {0, 1900}},
      {"two wrappers deep", [&] { return wrapper().child(wrapper().child(box(50, 700))); }, {0, 600}},
      {"wide grandchild", [&] { return wrapper().child(div().flex().child(box(300, 10))); }, {200, 0}},
      {"clipping wrapper keeps its content", [&] { return wrapper().overflow_hidden().child(box(50, 2000)); }, {0, 0}},
      {"wrapper clipping one axis", [&] { return wrapper().overflow_x_hidden().child(box(400, 500)); }, {0, 400}},
      {"absolute descendant", [&] { return wrapper().relative().child(box(20, 20).absolute().top(px(480)).left(px(0))); },
       {0, 400}},
      {"hidden descendant", [&] { return wrapper().child(box(50, 2000).hidden()); }, {0, 0}},
      {"direct child with its end margin", [&] { return box(50, 150).mb(px(5)); }, {0, 55}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp t;
    // Builds the view by hand, because it needs the case's content before its first render.
    auto win = t.open_window_with<ScrollRange>([&](Window&, App& app) {
      return app.new_entity<ScrollRange>([&](Context<ScrollRange>&) { return ScrollRange{{}, c.content}; });
    });
    ScrollHandle h = win.root().scroll;
    EXPECT_EQ(h.max_offset(), c.max);
    // Far more than any range in the table, so the offset must stop at the limit. Offsets are
    // negative: the content moves up and left.
    win.scroll_wheel({50, 50}, {-5000, -5000});
    EXPECT_EQ(h.offset(), (Point{-c.max.x, -c.max.y}));
  }
}

TEST(Mouse, ClickHoverTooltipAndDrop) {
  TestApp t;
  auto win = t.open_window<Board>();
  // The coordinates below rely on this place: the press at {110, 10} and the search for a quad
  // starting at x = 100.
  ASSERT_EQ(win.bounds("button"), (Bounds{{100, 0}, {40, 20}}));
  win.click("button", {}, 2);
  EXPECT_EQ(win.root().log, (std::vector<std::string>{"click 2"}));
  // Press inside, release outside: no click.
  win.mouse_down({110, 10});
  win.mouse_up({300, 300});
  // The earlier entry is still the only one, so the press and release added none.
  EXPECT_EQ(win.root().log.size(), 1u);

  // Reads the painted colour from the scene, recognising the button by its left edge at 100. It
  // returns a default colour if no such quad is found.
  auto button_color = [&] {
    for (auto& p : win.scene().primitives)
      if (auto* q = std::get_if<QuadPrimitive>(&p.kind); q && q->bounds.origin.x == 100) return *q->background;
    return Hsla{};
  };
  win.hover("button");
  EXPECT_EQ(button_color(), rgb(0xff0000));
  EXPECT_FALSE(win.bounds("tip"));
  // One millisecond short of the delay, so together with the next step this pins the tooltip to
  // exactly 500 ms of hovering.
  t.advance_clock(499ms);
  EXPECT_FALSE(win.bounds("tip"));
  t.advance_clock(1ms);
  ASSERT_TRUE(win.bounds("tip"));
  EXPECT_EQ(win.bounds("tip")->size, (Size{30, 10}));
  win.mouse_move({500, 500});
  EXPECT_FALSE(win.bounds("tip"));
  EXPECT_EQ(button_color(), rgb(0x336699));

  auto drop_color = [&] {
    for (auto& p : win.scene().primitives)
      if (auto* q = std::get_if<QuadPrimitive>(&p.kind); q && q->bounds == *win.bounds("drop")) return *q->background;
    return Hsla{};
  };
  // The accept function takes any list that is not empty, and the drag_over style is applied while
  // the files are over the element.
  win.drag_files(win.bounds("drop")->center(), {"/tmp/a.md"});
  EXPECT_EQ(drop_color(), rgb(0x00ff00));
  win.drag_exit();
  EXPECT_EQ(drop_color(), rgb(0x000000));
  // The exit above ended the drag, so the files have to come in again before they can be dropped.
  win.drag_files(win.bounds("drop")->center(), {"/tmp/a.md"});
  win.drop_files(win.bounds("drop")->center(), {"/tmp/a.md"});
  EXPECT_EQ(drop_color(), rgb(0x000000));
  EXPECT_EQ(win.root().log.back(), "drop /tmp/a.md");
}

TEST(Scrolling, WheelMovesContentWithinItsRange) {
  TestApp t;
  auto win = t.open_window<Board>();
  struct Step {
    float delta;
    bool in_lines;
    float offset;
  };
  // Offsets carry over from step to step. One line counts as 24 px, which takes -30 to -54; the
  // next delta is cut off at -400, and scrolling back by 500 stops at 0.
  const Step steps[] = {{-30, false, -30}, {-1, true, -54}, {-1000, false, -400}, {500, false, 0}};
  for (auto s : steps) {
    win.scroll_wheel({50, 50}, {0, s.delta}, s.in_lines);
    EXPECT_EQ(win.root().scroll.offset().y, s.offset);
    // The row has really moved in the drawn frame, not just in the scroll handle.
    EXPECT_EQ(win.bounds("row#0")->origin.y, s.offset);
  }
  EXPECT_EQ(win.root().scroll.max_offset().y, 400);
  win.update([](Board& b, Window&, Context<Board>& cx) {
    b.scroll.scroll_to_item(5);
    cx.notify();
  });
  // Row 5 spans 250 to 300, so bringing its lower edge to the bottom of the 100 px view takes an
  // offset of -200. The row at the top is then 200 / 50 = 4.
  EXPECT_EQ(win.root().scroll.offset().y, -200);
  EXPECT_EQ(win.root().scroll.top_item(), 4u);
}

// ---- Text and overlays ----

struct TextView {
  AnyElement render(Window&, Context<TextView>&) {
    return div()
        .size_full()
        .flex_col()
        .items_start()
        .text_size(10)
        .line_height(px(12))
        .child(div().id("one").child("abcd"))
        .child(div().id("wrapped").w(px(40)).child("aaaa bbbb"))
        .child(div().id("centered").w(px(40)).text_center().child(text("ab")))
        .child(div().id("clipped").w(px(30)).whitespace_nowrap().text_ellipsis().child(text("abc defgh")))
        .child(div().id("base").w(px(10)).h(px(10)).bg(rgb(0x111111)))
        .child(deferred(div().id("overlay").absolute().top(px(0)).left(px(0)).w(px(5)).h(px(5)).bg(rgb(0x222222))))
        .child(div().id("after").w(px(10)).h(px(10)).bg(rgb(0x333333)))
        .child(anchored().position({790, 590}).child(div().id("menu").w(px(50)).h(px(30))));
  }
};

TEST(TextAndOverlays, TextMeasuresWithTheFakeFontAndOverlaysPaintLast) {
  TestApp t;
  auto win = t.open_window<TextView>();
  EXPECT_EQ(win.bounds("one")->size, (Size{20, 12}));      // 4 chars x 5 px
  // "aaaa bbbb" is nine characters or 45 px, too wide for 40, so it breaks at the space into two
  // rows of 12 px.
  EXPECT_EQ(win.bounds("wrapped")->size, (Size{40, 24}));  // two rows
  // Asked to stand at {790, 590} in a window of 800 by 600, the 50 by 30 menu is moved back until
  // it just fits.
  EXPECT_EQ(win.bounds("menu"), (Bounds{{750, 570}, {50, 30}}));
  std::vector<Hsla> quads;
  const TextPrimitive* centered = nullptr;
  for (auto& p : win.scene().primitives) {
    if (auto* q = std::get_if<QuadPrimitive>(&p.kind)) quads.push_back(*q->background);
    // Picks out "ab" by its length, the only text of two bytes in the view.
    if (auto* tp = std::get_if<TextPrimitive>(&p.kind); tp && tp->line->len == 2) centered = tp;
  }
  // The overlay is declared between the other two boxes but painted after both, because it is
  // deferred.
  EXPECT_EQ(quads, (std::vector<Hsla>{rgb(0x111111), rgb(0x333333), rgb(0x222222)}));
  ASSERT_NE(centered, nullptr);
  // "ab" is 10 px wide in a box of 40, which leaves (40 - 10) / 2 = 15 before it.
  EXPECT_EQ(centered->row_offsets, (std::vector<float>{15}));
  // 30 px hold six 5 px characters: "abc d" and the ellipsis.
  const TextPrimitive* clipped = nullptr;
  for (auto& p : win.scene().primitives)
    if (auto* tp = std::get_if<TextPrimitive>(&p.kind); tp && tp->origin.y == win.bounds("clipped")->origin.y) clipped = tp;
  ASSERT_NE(clipped, nullptr);
  // The length counts UTF-8 bytes: five for "abc d" and three for the ellipsis, 8 in all.
  EXPECT_EQ(clipped->line->len, std::string("abc d\u2026").size());
}

// A faded card holding a rounded clipping box; a deferred overlay after both.
struct Layered {
  AnyElement render(Window&, Context<Layered>&) {
    return div()
        .size_full()
        .child(div().opacity(0.5f).bg(rgb(0x111111)).w(px(100)).h(px(100)).child(
            div().overflow_hidden().rounded(8).border(2).border_color(rgb(0x999999)).bg(rgb(0x222222)).w(px(50)).h(px(40)).child(
                div().size_full().bg(rgb(0x333333)))))
        .child(div().overflow_hidden().w(px(10)).h(px(10)).child(div().size_full().bg(rgb(0x444444))))
        .child(deferred(div().w(px(5)).h(px(5)).bg(rgb(0x555555))));
  }
};

TEST(Layers, GroupOpacityAndRoundedClipsPaintAsLayers) {
  TestApp t;
  auto win = t.open_window<Layered>();
  const Scene& scene = win.scene();
  // One layer for the faded card and one for the rounded clip inside it. The plain clipping box
  // and the deferred overlay add none.
  ASSERT_EQ(scene.layers.size(), 2u);
  // Layer numbers are shifted by one: 0 is the scene itself and n refers to layers[n - 1]. The
  // parent value 1 further down therefore means the faded card.
  EXPECT_EQ(scene.layers[0].parent, 0u);
  EXPECT_EQ(scene.layers[0].opacity, 0.5f);
  EXPECT_FALSE(scene.layers[0].clip);
  // The rounded box clips inside its border, radii less the border width.
  EXPECT_EQ(scene.layers[1].parent, 1u);
  EXPECT_EQ(scene.layers[1].opacity, 1.f);
  // The box is 50 by 40 with a border of 2, so the clip starts at {2, 2} and measures 46 by 36,
  // and its radius is 8 - 2 = 6.
  EXPECT_EQ(scene.layers[1].clip, (RoundedRect{{{2, 2}, {46, 36}}, Corners::all(6)}));
  struct Seen {
    Hsla color;
    uint32_t layer;
    float opacity;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  // The opacity on a primitive is the inherited one: the innermost quad lies in layer 2, whose own
  // opacity is 1, and still carries the card's 0.5.
  for (auto& p : scene.primitives)
    if (auto* q = std::get_if<QuadPrimitive>(&p.kind)) seen.push_back({*q->background, p.layer, p.opacity});
  // The border is drawn by its box, outside its own clip; square clips make no layer.
  EXPECT_EQ(seen, (std::vector<Seen>{{rgb(0x111111), 1, 0.5f},
                                     {rgb(0x222222), 1, 0.5f},
                                     {rgb(0x333333), 2, 0.5f},
                                     {rgb(0x444444), 0, 1.f},
                                     {rgb(0x555555), 0, 1.f}}));
}

}  // namespace
}  // namespace platform::ui

namespace platform::ui {
namespace {

// Answers load requests at once and records them, so a test can tell exactly which source was
// loaded at which size. A bitmap gets the requested dimensions but no pixels; its width is what
// identifies a raster later.
struct ScriptedLoader : ImageLoader {
  std::vector<std::string> asked;
  std::expected<std::shared_ptr<const Bitmap>, std::string> load(const ImageSource& s, Size size) override {
    // Keyed by source and size together, as in "path:a.png@40x30". Failed requests are recorded
    // too, since this comes before the check.
    asked.push_back(ImageCache::key(s, size));
    if (s.text == "missing.png") return std::unexpected("not found");
    auto b = std::make_shared<Bitmap>();
    b->width = static_cast<uint32_t>(size.width);
    b->height = static_cast<uint32_t>(size.height);
    return b;
  }
};

struct Gallery {
  AnyElement render(Window&, Context<Gallery>&) {
    // Returns a function that builds a placeholder with the given id, by which the test can see
    // which of them is on screen. The id is kept as a pointer, so it must be a string literal or
    // something equally lasting.
    auto placeholder = [](const char* id) { return [id] { return AnyElement(div().id(id).size_full()); }; };
    return div()
        .size_full()
        .child(img(ImageSource::path("a.png")).w(px(40)).h(px(30)).with_loading(placeholder("loading-a")))
        .child(img(ImageSource::path("missing.png"))
                   .w(px(20))
                   .h(px(20))
                   .with_loading(placeholder("loading-b"))
                   .with_fallback(placeholder("broken")));
  }
};

TEST(Images, RastersLoadInTheBackgroundWithLoadingAndFallback) {
  test::TestApp t;
  auto loader = std::make_shared<ScriptedLoader>();
  // Set before the window opens, because the first frame already asks for images.
  t.set_image_loader(loader);
  auto win = t.open_window<Gallery>();
  // The first frame asked for both rasters; loads ran and the window redrew.
  EXPECT_EQ(loader->asked, (std::vector<std::string>{"path:a.png@40x30", "path:missing.png@20x20"}));
  EXPECT_FALSE(win.bounds("loading-a"));
  // Placed right after the 40 px image and filling the failed image's own 20 by 20 box, so a
  // failure does not disturb the layout.
  EXPECT_EQ(win.bounds("broken"), (Bounds{{40, 0}, {20, 20}}));
  const ImagePrimitive* shown = nullptr;
  // The failed image contributes no primitive, so the one found is that of "a.png".
  for (auto& p : win.scene().primitives)
    if (auto* i = std::get_if<ImagePrimitive>(&p.kind)) shown = i;
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->source.kind, ImageSource::Kind::Bitmap);
  EXPECT_EQ(shown->source.bitmap->width, 40u);
  // Cached: another frame asks nothing new; a new device size does.
  win.window().refresh();
  t.run_until_parked();
  // The failure is remembered as well: "missing.png" is not tried again on the next frame.
  EXPECT_EQ(loader->asked.size(), 2u);
  t.native_window(win.id())->set_scale(2);
  win.window().refresh();
  t.run_until_parked();
  // Rasters are requested in device pixels, so 20 by 20 at a scale of 2 becomes 40 by 40, a new
  // key.
  EXPECT_EQ(loader->asked.back(), "path:missing.png@40x40");
}

struct OneImage {
  // Changed by the test to make the same source need a raster of another size.
  float width = 40;
  AnyElement render(Window&, Context<OneImage>&) {
    return div().size_full().child(img(ImageSource::path("a.png")).w(px(width)).h(px(30)).with_loading([] {
      return AnyElement(div().id("loading").size_full());
    }));
  }
};

// Collects the image primitives in paint order. The pointers lead into the scene, so they have to
// be fetched again after a new frame is drawn.
std::vector<const ImagePrimitive*> images_in(const Scene& scene) {
  std::vector<const ImagePrimitive*> out;
  for (auto& p : scene.primitives)
    if (auto* i = std::get_if<ImagePrimitive>(&p.kind)) out.push_back(i);
  return out;
}

TEST(Images, WhileANewSizeLoadsTheLastRasterIsPaintedScaledAndSupersededJobsAreDropped) {
  test::TestApp t;
  auto loader = std::make_shared<ScriptedLoader>();
  t.set_image_loader(loader);
  auto win = t.open_window<OneImage>();
  ASSERT_EQ(loader->asked, (std::vector<std::string>{"path:a.png@40x30"}));

  // Frames drawn before the background runs: never blank, never the
  // placeholder; the 40px raster is stretched over the new bounds.
  for (float width : {60.f, 90.f}) {
    // Updates the entity itself and then draws by hand, because letting the app run on would also
    // let the background load finish.
    win.root_entity().update(t.app(), [&](OneImage& v, Context<OneImage>& cx) {
      v.width = width;
      cx.notify();
    });
    t.app().draw_dirty_windows();
    auto shown = images_in(win.scene());
    ASSERT_EQ(shown.size(), 1u) << width;
    EXPECT_EQ(shown[0]->bounds, (Bounds{{0, 0}, {width, 30}}));
    // The width tells which raster is shown: still the first one, while the bounds already have
    // the new width.
    EXPECT_EQ(shown[0]->source.bitmap->width, 40u);
    EXPECT_FALSE(win.bounds("loading"));
  }
  // The 60px job was superseded before it ran: only the 90px raster is made.
  t.run_until_parked();
  EXPECT_EQ(loader->asked, (std::vector<std::string>{"path:a.png@40x30", "path:a.png@90x30"}));
  auto shown = images_in(win.scene());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->source.bitmap->width, 90u);
  EXPECT_FALSE(win.bounds("loading"));
}

TEST(Images, TheCacheKeepsDecodedPixelsWithinItsBudgetDroppingTheLeastRecentlyUsed) {
  ImageCache cache;
  cache.set_memory_budget(250);
  // Sets the byte count and nothing else, as that is what the budget is measured in.
  auto bitmap = [](size_t bytes) {
    auto b = std::make_shared<Bitmap>();
    b->bgra.resize(bytes);
    return std::shared_ptr<const Bitmap>(b);
  };
  // Frame 0 uses a, frame 1 uses b, frame 2 uses c: 300 bytes in all.
  const char* names[] = {"a", "b", "c"};
  for (const char* n : names) {
    auto src = ImageSource::path(n);
    // The order per image is fixed: insert makes the entry, finish looks it up by key to store the
    // result, and end_frame closes the frame in which it was used.
    cache.insert(ImageCache::key(src, {10, 10}), src);
    cache.finish(ImageCache::key(src, {10, 10}), bitmap(100));
    cache.end_frame();
  }
  // The oldest went; the others stay.
  EXPECT_EQ(cache.memory_used(), 200u);
  EXPECT_FALSE(cache.find(ImageCache::key(ImageSource::path("a"), {10, 10})));
  EXPECT_TRUE(cache.find(ImageCache::key(ImageSource::path("b"), {10, 10})));
  // A raster in use in the frame just drawn stays even over budget.
  auto big = ImageSource::path("big");
  cache.insert(ImageCache::key(big, {50, 50}), big);
  cache.finish(ImageCache::key(big, {50, 50}), bitmap(400));
  cache.end_frame();
  EXPECT_TRUE(cache.find(ImageCache::key(big, {50, 50})));
  // The new raster alone is over budget. Both older entries went to make room, but the one just
  // drawn stays, since dropping it would mean loading it again for the next frame.
  EXPECT_EQ(cache.memory_used(), 400u);
  // A result for an entry already dropped is ignored.
  cache.finish("path:gone@1x1", bitmap(10));
  // The entry for "big" is the only one left; the late result did not create another.
  EXPECT_EQ(cache.size(), 1u);
}

TEST(Images, AForgottenSourceIsReadAgain) {
  ImageCache cache;
  auto bitmap = std::make_shared<const Bitmap>();
  auto a = ImageSource::path("a.png"), b = ImageSource::path("b.png");
  for (Size size : {Size{10, 10}, Size{20, 20}}) {
    cache.insert(ImageCache::key(a, size), a);
    cache.finish(ImageCache::key(a, size), bitmap);
  }
  cache.insert(ImageCache::key(b, {10, 10}), b);
  // Inserted but not finished, which is the state of a load still on its way.
  ImageState& loading = cache.insert(ImageCache::key(a, {30, 30}), a);
  // Copied out before forget, which removes the entry and leaves the loading reference dangling.
  // The flag is shared, so it can still be read afterwards.
  auto superseded = loading.superseded;
  cache.forget(a);
  // Every size of the source went, its load on the way included; others stay.
  EXPECT_TRUE(superseded->load());
  EXPECT_FALSE(cache.find(ImageCache::key(a, {10, 10})));
  EXPECT_FALSE(cache.latest_for(a));
  EXPECT_FALSE(cache.ready_for(a));
  EXPECT_TRUE(cache.find(ImageCache::key(b, {10, 10})));
  cache.finish(ImageCache::key(a, {30, 30}), bitmap);
  // The late result for the forgotten size was ignored, and the entry of the other source remains.
  EXPECT_EQ(cache.size(), 1u);
}

}  // namespace
}  // namespace platform::ui

namespace platform::ui {
namespace {

// Lays its child out twice in one frame, keeping only the second attempt.
struct Relayout : Element {
  // Called once per attempt, so each layout works on a fresh child.
  std::function<AnyElement()> make;
  AnyElement child;
  // Takes no children into its own layout. The child is laid out separately in prepaint, once the
  // bounds are known.
  LayoutId request_layout(Window& window, App&) override { return window.request_layout(Style{}, {}); }
  // Shows how to throw away a trial layout: take a checkpoint, prepaint the first child, rewind,
  // then do the real one. Whatever the first child recorded during prepaint is undone, so it
  // counts once in the frame.
  void prepaint(Bounds bounds, Window& window, App& app) override {
    // Has to be taken before the first child is prepainted, or its records would survive the
    // rewind.
    PrepaintCheckpoint checkpoint = window.prepaint_index();
    child = make();
    window.layout_as_root(child, {100, 100});
    child.prepaint(bounds.origin, window, app);
    window.rewind_prepaint(checkpoint);
    child = make();
    window.layout_as_root(child, {50, 100});
    child.prepaint(bounds.origin, window, app);
  }
  // Paints the child left by the second attempt; the first was replaced without being painted.
  void paint(Bounds, Window& window, App& app) override { child.paint(window, app); }
};

struct Chrome {
  AnyElement render(Window&, Context<Chrome>&) {
    Relayout r;
    r.make = [] { return AnyElement(div().id("redone").child("abcde fghij")); };
    return div()
        .size_full()
        .flex_col()
        .accessibility("window", "Editor")
        .child(div()
                   .id("title-bar")
                   .h(px(30))
                   .window_control(WindowControlArea::Drag)
                   .accessibility("toolbar", "Title")
                   .child(div().id("close").w(px(30)).h(px(30)).cursor(CursorStyle::PointingHand)
                              .window_control(WindowControlArea::Close).accessibility("button", "Close")))
        .child(std::move(r));
  }
};

TEST(WindowChrome, ControlsCursorsAccessibilityAndRelayout) {
  test::TestApp t;
  auto win = t.open_window<Chrome>();
  Window& w = win.window();
  struct Row {
    Point at;
    std::optional<WindowControlArea> area;
  };
  // The close button lies inside the drag area, and at {10, 10} the inner one wins. The last point
  // is below the 30 px title bar and belongs to neither.
  const Row rows[] = {{{10, 10}, WindowControlArea::Close}, {{100, 10}, WindowControlArea::Drag}, {{100, 100}, std::nullopt}};
  for (auto& r : rows) EXPECT_EQ(w.window_control_at(r.at), r.area);
  win.mouse_move({10, 10});
  EXPECT_EQ(win.native().cursor, CursorStyle::PointingHand);

  const AccessNode& root = w.access_tree().children.at(0);
  EXPECT_EQ(root.role, "window");
  // The relaid text has no accessibility node of its own, so the title bar is the root's single
  // child.
  ASSERT_EQ(root.children.size(), 1u);
  EXPECT_EQ(root.children[0].name, "Title");
  EXPECT_EQ(root.children[0].children.at(0).role, "button");
  EXPECT_EQ(root.children[0].children[0].bounds, (Bounds{{0, 0}, {30, 30}}));

  // Only the second layout of the subtree was kept (it wraps at 50 px).
  int recorded = 0;
  // Adds 1 for each recorded path ending in the id. Without the rewind the discarded attempt would
  // be counted as well.
  for (auto& e : w.recorded_elements()) recorded += e.path.ends_with("/redone");
  EXPECT_EQ(recorded, 1);
  // Two rows at a font size of 16 and a line height of 1.3, that is 41.6 px. A single row would be
  // 20.8.
  EXPECT_EQ(win.bounds("redone")->size, (Size{50, 2 * 16 * 1.3f}));
}

}  // namespace
}  // namespace platform::ui

namespace platform::ui {
namespace {

struct Covered {
  std::vector<std::string> log;
  AnyElement render(Window&, Context<Covered>& cx) {
    // Takes cx by reference, which is fine because it is called during this render only. The
    // listener it returns keeps just the name.
    auto clicked = [&cx](const char* name) {
      return cx.listener([name](Covered& c, const ClickEvent&, Window&, Context<Covered>&) { c.log.push_back(name); });
    };
    return div()
        .size_full()
        .child(div().id("under").w(px(50)).h(px(50)).on_click(clicked("under")).child(
            div().id("inner").w(px(50)).h(px(20)).on_click(clicked("inner"))))
        .child(deferred(div().id("cover").absolute().top(px(0)).left(px(0)).w(px(25)).h(px(50)).occlude()));
  }
};

// The cover is 25 px wide and painted last, so it lies over the left half of both clickable boxes.
// It has no click handler, and still nothing below it is told of the click.
TEST(Mouse, OccludingElementsBlockHitsBelowAndClicksBubble) {
  struct Row {
    Point at;
    std::vector<std::string> log;
  };
  // The inner box is 20 px high, so {40, 10} hits it and {40, 40} hits just the box around it.
  const Row rows[] = {
      {{10, 10}, {}},                  // under the cover
      {{40, 10}, {"inner", "under"}},  // bubbles from the inner element outwards
      {{40, 40}, {"under"}},
  };
  for (auto& r : rows) {
    test::TestApp t;
    auto win = t.open_window<Covered>();
    win.click_at(r.at);
    EXPECT_EQ(win.root().log, r.log) << r.at.x << "," << r.at.y;
  }
}

// A custom element noting the text size it inherits in each phase.
struct SizeProbe final : Element {
  // Shared with the view, because the probe itself belongs to a single frame.
  std::shared_ptr<std::vector<float>> seen;
  LayoutId request_layout(Window& window, App&) override {
    // The inherited style is read from the window, not handed over as an argument, so it has to be
    // in force during each phase separately. A phase that lost it would log a different size.
    seen->push_back(window.text_style().font_size);
    Style s;
    s.width = px(10);
    s.height = px(10);
    return window.request_layout(s, {});
  }
  void prepaint(Bounds, Window& window, App&) override { seen->push_back(window.text_style().font_size); }
  void paint(Bounds, Window& window, App&) override { seen->push_back(window.text_style().font_size); }
};

struct Inherits {
  std::shared_ptr<std::vector<float>> seen = std::make_shared<std::vector<float>>();
  AnyElement render(Window&, Context<Inherits>&) {
    SizeProbe probe;
    probe.seen = seen;
    // The size is set on the outer box and the probe sits one level further in, so the value has
    // to pass through an element that sets nothing.
    return div().text_size(12).child(div().child(AnyElement(std::move(probe))));
  }
};

TEST(TextStyles, InheritedInLayoutPrepaintAndPaint) {
  test::TestApp t;
  auto win = t.open_window<Inherits>();
  // One entry each for layout, prepaint and paint, in that order, from a single frame.
  EXPECT_EQ(*win.root().seen, (std::vector<float>{12, 12, 12}));
}

}  // namespace
}  // namespace platform::ui
