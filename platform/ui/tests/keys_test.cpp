/*
 * Checks the conversions between what the platform delivers and what the UI works with: keystrokes
 * and bindings, UTF-16 offsets, clipboard and URI text, window edges and input method events.
 * Cases sit in tables, and the loops print a row's input on failure so that the broken row can be
 * found. Parsed keystrokes feed the keymap lookup, which picks a binding by the path of contexts.
 * The input method test is the one with state between its steps: a recording handler keeps a text
 * buffer and relies on the UTF-16 conversions tested above it, so a mistake in those shows up
 * there too.
 */
#include <gtest/gtest.h>

#include "platform/ui/action.h"
#include "platform/ui/input.h"
#include "platform/ui/input_handler.h"
#include "platform/ui/services.h"
#include "test_actions.h"

namespace platform::ui {
namespace {

TEST(Keystroke, ParsesBindingSyntax) {
  struct Row {
    const char* source;
    // When false, the mods and key columns are fillers and only the error text is compared.
    bool ok;
    Modifiers mods;
    const char* key;
  };
  // A dash both separates modifiers and can be the key itself: "cmd--" is cmd plus "-", a lone "-"
  // is a bare key, but "ctrl-" has nothing left for a key and fails. Capital letters are refused,
  // so shift has to be spelled out, and a name of several letters must be a known key: f12 passes
  // while f0, f25 and "ab" do not.
  const Row rows[] = {
      {"a", true, {}, "a"},
      {"cmd-z", true, {.platform = true}, "z"},
      {"ctrl-shift-tab", true, {.control = true, .shift = true}, "tab"},
      {"alt-cmd-f12", true, {.alt = true, .platform = true}, "f12"},
      {"cmd--", true, {.platform = true}, "-"},
      {"cmd-+", true, {.platform = true}, "+"},
      {"-", true, {}, "-"},
      {"ctrl-и", true, {.control = true}, "и"},
      {"shift-pageup", true, {.shift = true}, "pageup"},
      {"enter", true, {}, "enter"},
      {"ctrl-1", true, {.control = true}, "1"},
      {"", false, {}, ""},
      {"ctrl-", false, {}, ""},
      {"cmd-Z", false, {}, ""},
      {"ctrl-foo", false, {}, ""},
      {"f0", false, {}, ""},
      {"f25", false, {}, ""},
      {"hyper-a", false, {}, ""},
      {"ctrl-ab", false, {}, ""},
  };
  for (const Row& r : rows) {
    auto k = Keystroke::parse(r.source);
    // ASSERT rather than EXPECT, because the lines below read the value or the error and must not
    // touch the one that is absent.
    ASSERT_EQ(k.has_value(), r.ok) << r.source;
    if (!r.ok) {
      EXPECT_EQ(k.error(), std::string("invalid keystroke \"") + r.source + "\"");
      continue;
    }
    EXPECT_EQ(k->modifiers, r.mods) << r.source;
    EXPECT_EQ(k->key, r.key) << r.source;
    // The printed form must parse back to an equal keystroke; "cmd--" is the row where a careless
    // printer or splitter would lose the key.
    EXPECT_EQ(Keystroke::parse(k->to_string()), k) << r.source;
  }
}

// A binding can match by the key or by the character the press produced. Shift and "=" typing "+"
// satisfies "cmd-+", with shift spent on making the character, yet it does not satisfy "cmd-=",
// where shift is left over. Letters get no such allowance: "ctrl-b" refuses ctrl-shift-b, and "a"
// refuses shift-a.
TEST(Keystroke, MatchesPressedKeys) {
  auto pressed = [](Modifiers m, std::string key, std::optional<std::string> ch) {
    return Keystroke{m, std::move(key), std::move(ch)};
  };
  struct Row {
    const char* binding;
    Keystroke pressed;
    bool match;
  };
  const Row rows[] = {
      {"ctrl-b", pressed({.control = true}, "b", "b"), true},
      {"ctrl-b", pressed({.control = true, .shift = true}, "b", "B"), false},
      {"ctrl-b", pressed({.control = true}, "и", "и"), false},
      {"ctrl-и", pressed({.control = true}, "и", "и"), true},
      {"cmd-+", pressed({.shift = true, .platform = true}, "=", "+"), true},
      {"cmd-+", pressed({.platform = true}, "+", "+"), true},
      {"cmd-=", pressed({.shift = true, .platform = true}, "=", "+"), false},
      {"cmd-=", pressed({.platform = true}, "=", "="), true},
      {"cmd--", pressed({.platform = true}, "-", "-"), true},
      {"shift-left", pressed({.shift = true}, "left", std::nullopt), true},
      {"left", pressed({.shift = true}, "left", std::nullopt), false},
      {"enter", pressed({}, "enter", std::nullopt), true},
      {"cmd-+", pressed({.control = true, .shift = true}, "=", "+"), false},
      {"a", pressed({.shift = true}, "a", "A"), false},
  };
  for (const Row& r : rows) {
    auto b = Keystroke::parse(r.binding);
    ASSERT_TRUE(b) << r.binding;
    EXPECT_EQ(b->matches(r.pressed), r.match) << r.binding << " vs " << r.pressed.to_string();
  }
}

// Simulated typing has to fill in the character a real press would carry: shift changes "a" to "A"
// and "=" to "+", ctrl leaves "v" as it is, and keys such as left or enter carry none.
TEST(Keystroke, TypedKeystrokesCarryTheProducedCharacter) {
  struct Row {
    const char* source;
    std::optional<std::string> key_char;
  };
  const Row rows[] = {{"a", "a"}, {"shift-a", "A"}, {"shift-=", "+"}, {"ctrl-v", "v"},
                      {"space", " "}, {"left", std::nullopt}, {"enter", std::nullopt}, {"ж", "ж"}};
  for (const Row& r : rows) EXPECT_EQ(Keystroke::parse_typed(r.source)->key_char, r.key_char) << r.source;
}

using test_actions::Undo;
NUV_ACTION(test, Copy);

// Lookup ranks bindings by how deep their context sits in the path, and list order decides only
// between equal depths.
TEST(Keymap, DeepestContextWinsAndLaterBreaksTies) {
  std::vector<BoundKey> keymap;
  auto bind = [&](const char* keys, Action a, std::optional<std::string> ctx) {
    keymap.push_back({*Keystroke::parse(keys), a, ctx});
  };
  bind("ctrl-z", Undo{}, std::nullopt);      // 0: root
  bind("ctrl-z", Copy{}, "Editor");          // 1
  bind("ctrl-z", Undo{}, "Workspace");       // 2
  bind("ctrl-c", Copy{}, "Workspace");       // 3
  bind("ctrl-c", Undo{}, "Workspace");       // 4: later, same depth
  bind("ctrl-x", Copy{}, "Missing");         // 5
  std::vector<std::string> app{"App"}, ws{"Workspace"}, ed{"Editor"};
  // Ordered from the root to the innermost element. It holds pointers, so the three vectors must
  // outlive it.
  std::vector<const std::vector<std::string>*> path{&app, &ws, &ed};
  auto z = Keystroke{{.control = true}, "z", "z"};
  auto c = Keystroke{{.control = true}, "c", "c"};
  auto x = Keystroke{{.control = true}, "x", "x"};
  // The result points into the keymap, so the entry is identified by address; adding a binding
  // after this point could move the entries and invalidate the comparison.
  EXPECT_EQ(match_binding(keymap, z, path), &keymap[1]);
  std::vector<const std::vector<std::string>*> shallow{&app, &ws};
  // Without Editor on the path, entry 1 no longer applies and the Workspace entry beats the one
  // that has no context.
  EXPECT_EQ(match_binding(keymap, z, shallow), &keymap[2]);
  std::vector<const std::vector<std::string>*> root_only{&app};
  EXPECT_EQ(match_binding(keymap, z, root_only), &keymap[0]);
  EXPECT_EQ(match_binding(keymap, c, path), &keymap[4]);
  // A context that is absent from the path disables its binding altogether; it does not fall back
  // to the root.
  EXPECT_EQ(match_binding(keymap, x, path), nullptr);
}

// The string literal is split before "c" because a hex escape would otherwise take that letter in
// as another hex digit.
TEST(Utf16, ConvertsOffsets) {
  // "aб😀c": a(1 byte, 1 unit) б(2 bytes, 1 unit) 😀(4 bytes, 2 units) c
  const std::string s = "a\xD0\xB1\xF0\x9F\x98\x80" "c";
  EXPECT_EQ(utf16_len(s), 5u);
  struct Row {
    size_t byte, unit;
  };
  // An offset inside a character counts the whole character: byte 4 lies within the emoji (bytes 3
  // to 7) and gives unit 4, its end. Offsets past the end clamp to the length, so 99 gives 5.
  const Row to_unit[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 4}, {7, 4}, {8, 5}, {99, 5}};
  for (auto r : to_unit) EXPECT_EQ(byte_to_utf16(s, r.byte), r.unit) << r.byte;
  const Row to_byte[] = {{0, 0}, {1, 1}, {3, 2}, {7, 3} /* mid-pair: after it */, {7, 4}, {8, 5}, {8, 9}};
  for (auto r : to_byte) EXPECT_EQ(utf16_to_byte(s, r.unit), r.byte) << r.unit;
  // Units 1 to 4 cover the two-byte letter and the emoji, which are bytes 1 to 7.
  EXPECT_EQ(utf16_range_to_bytes(s, {1, 4}), (ByteRange{1, 7}));
  EXPECT_EQ(byte_range_to_utf16(s, {3, 8}), (U16Range{2, 5}));
}

// Metadata travels with the text it describes and is dropped when the clipboard text differs. The
// quotes and the newline in the sample check that the text survives encoding.
TEST(Services, ClipboardMetadataCountsOnlyForTheSameText) {
  std::string payload = encode_clipboard_metadata("a \"b\"\n", R"({"blocks":[1,2]})");
  EXPECT_EQ(decode_clipboard_metadata(payload, "a \"b\"\n"), R"({"blocks":[1,2]})");
  EXPECT_EQ(decode_clipboard_metadata(payload, "other"), std::nullopt);
  EXPECT_EQ(decode_clipboard_metadata("not json", "x"), std::nullopt);
  auto item = ClipboardItem::text_with_metadata("x", "{}");
  EXPECT_EQ(item.text(), "x");
  EXPECT_EQ(item.metadata(), "{}");
  EXPECT_EQ(ClipboardItem::image("image/png", {1}).text(), std::nullopt);
}

TEST(Services, OpenTargetsBecomeUris) {
  struct Row {
    const char* target;
    std::optional<std::string> uri;
  };
  // Full URIs pass through unchanged. Paths are made absolute against the given directory, have
  // ".." resolved and are escaped, so "#" becomes %23 and cannot start a fragment. A leading dash
  // and an empty target yield nothing.
  const Row rows[] = {
      {"https://example.com/a?b", "https://example.com/a?b"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"/tmp/a b.md", "file:///tmp/a%20b.md"},
      {"notes/../x#1.md", "file:///home/user/x%231.md"},
      {"-rf", std::nullopt},
      {"", std::nullopt},
  };
  for (auto& r : rows) EXPECT_EQ(uri_for_open_target(r.target, "/home/user"), r.uri) << r.target;
}

TEST(Services, UriListsBecomePaths) {
  // Mixes both line endings with a comment and a web link, which are skipped, and a localhost
  // host, which is accepted as local.
  auto paths = paths_from_uri_list("# comment\r\nfile:///tmp/a%20b.md\r\nhttps://x/y\nfile://localhost/home/u/c.png\n");
  EXPECT_EQ(paths, (std::vector<std::string>{"/tmp/a b.md", "/home/u/c.png"}));
}

TEST(Services, ResizeEdgesOfFramelessWindows) {
  struct Row {
    Point p;
    std::optional<ResizeEdge> edge;
  };
  // The band reaches 5 px inward: (5, 599) is still a corner and (6, 6) is interior. Corners win
  // over sides, and x = 800 is already outside an 800 px window.
  const Row rows[] = {{{0, 0}, ResizeEdge::TopLeft},     {{799, 0}, ResizeEdge::TopRight},
                      {{5, 599}, ResizeEdge::BottomLeft}, {{795, 595}, ResizeEdge::BottomRight},
                      {{400, 2}, ResizeEdge::Top},        {{400, 598}, ResizeEdge::Bottom},
                      {{3, 300}, ResizeEdge::Left},       {{797, 300}, ResizeEdge::Right},
                      {{6, 6}, std::nullopt},             {{800, 300}, std::nullopt}};
  for (auto& r : rows) EXPECT_EQ(resize_edge_at(r.p, {800, 600}), r.edge) << r.p.x << "," << r.p.y;
}

// Records handler calls against a plain UTF-8 buffer.
struct RecordingHandler : InputHandler {
  std::string text;
  // Kept in UTF-8 bytes and converted to UTF-16 units only where the interface asks for them.
  ByteRange selection;
  std::optional<ByteRange> marked;
  std::vector<std::string> calls;
  std::optional<std::pair<U16Range, bool>> selected_text_range(bool) override {
    return std::pair{byte_range_to_utf16(text, selection), false};
  }
  std::optional<U16Range> marked_text_range() override {
    if (!marked) return std::nullopt;
    return byte_range_to_utf16(text, *marked);
  }
  std::optional<std::string> text_for_range(U16Range, U16Range&) override { return std::nullopt; }
  void replace(std::optional<U16Range> r, std::string_view s) {
    // An explicit range wins, then the marked text, then the selection; this is how a commit
    // replaces the composition without naming its range.
    ByteRange b = r ? utf16_range_to_bytes(text, *r) : marked.value_or(selection);
    text.replace(b.start, b.end - b.start, s);
    selection = {b.start + s.size(), b.start + s.size()};
    marked.reset();
    // Kept for the marking call, which needs the start of the new text after the old mark has been
    // cleared.
    last_start = b.start;
  }
  void replace_text_in_range(std::optional<U16Range> r, std::string_view s) override {
    calls.push_back("replace " + std::string(s));
    replace(r, s);
  }
  void replace_and_mark_text_in_range(std::optional<U16Range> r, std::string_view s, std::optional<U16Range> sel) override {
    calls.push_back("mark " + std::string(s) + (sel ? " @" + std::to_string(sel->start) : ""));
    replace(r, s);
    // Empty text leaves no mark, so an empty preedit ends the composition.
    if (!s.empty()) marked = ByteRange{last_start, last_start + s.size()};
  }
  void unmark_text() override { marked.reset(); }
  std::optional<Bounds> bounds_for_range(U16Range, Bounds) override { return std::nullopt; }
  std::optional<uint32_t> character_index_for_point(Point) override { return std::nullopt; }
  size_t last_start = 0;
};

TEST(InputMethod, EventsBecomeHandlerCalls) {
  struct Step {
    InputMethodEvent event;
    std::string text;
    std::vector<std::string> calls;
  };
  // The steps share one buffer. A caret that is not given falls at the end of the preedit in
  // UTF-16 units, hence @1 for a kana of three bytes. The last step deletes one unit before the
  // caret and commits in a single replace, turning units 1 to 2 of the text into the new
  // character.
  const Step steps[] = {
      {{"", std::nullopt, "ni", std::nullopt}, "ni", {"mark ni @2"}},
      {{"", std::nullopt, "にほ", 1}, "にほ", {"mark にほ @1"}},
      {{"日本", std::nullopt, "", std::nullopt}, "日本", {"replace 日本"}},
      {{"", std::nullopt, "ご", std::nullopt}, "日本ご", {"mark ご @1"}},
      {{"", std::nullopt, "", std::nullopt}, "日本", {"mark "}},
      {{"語", std::pair{-1L, size_t{1}}, "", std::nullopt}, "日語", {"replace 語"}},
  };
  RecordingHandler h;
  for (auto& s : steps) {
    h.calls.clear();
    apply_input_method_event(h, s.event);
    EXPECT_EQ(h.text, s.text);
    EXPECT_EQ(h.calls, s.calls);
  }
}

}  // namespace
}  // namespace platform::ui
