/*
 * Checks the translation of Qt key events, modifiers and mouse buttons into the toolkit's own
 * types. A table of key events is turned into keystrokes, whose printed form and typed character
 * are compared, and a binding parsed from text must then match the result. Keys that give no
 * keystroke, such as a modifier pressed alone, must return an empty optional.
 */
#include "platform/ui/qt/qt_keys.h"

#include <gtest/gtest.h>

namespace platform::ui::qt {
namespace {

// One key event and what it must become. The printed keystroke and the binding may differ:
// "shift-cmd-+" is matched by the binding "cmd-+", since shift was already used up in producing
// the plus sign.
struct KeyCase {
  // A plain int, so that a bare code such as 0x0418 can be listed beside the named Qt keys.
  int key;
  Qt::KeyboardModifiers modifiers;
  const char* text;
  const char* keystroke;  // to_string(), "" for none
  // The character the key stands for, which is not always the event's text: with ctrl the text is
  // a control character such as \x01, yet "a" is expected. Enter, tab and escape carry text too
  // but must yield none.
  std::optional<std::string> key_char;
  const char* binding;    // a binding that must match, or nullptr
};

TEST(QtKeys, KeyEventsBecomeKeystrokes) {
  const KeyCase cases[] = {
      {Qt::Key_A, Qt::NoModifier, "a", "a", "a", "a"},
      {Qt::Key_A, Qt::ShiftModifier, "A", "shift-a", "A", "shift-a"},
      {Qt::Key_A, Qt::ControlModifier, "\x01", "ctrl-a", "a", "ctrl-a"},
      {Qt::Key_B, Qt::MetaModifier, "b", "cmd-b", "b", "cmd-b"},
      {Qt::Key_A, Qt::AltModifier, "å", "alt-a", "å", "alt-a"},
      // Russian layout: the letter of the layout, lower-cased.
      {0x0418, Qt::NoModifier, "и", "и", "и", "и"},
      {0x0418, Qt::ControlModifier, "\x09", "ctrl-и", "и", "ctrl-и"},
      {0x0418, Qt::ShiftModifier, "И", "shift-и", "И", "shift-и"},
      // Shifted punctuation matches by the produced character.
      {Qt::Key_Plus, Qt::MetaModifier | Qt::ShiftModifier, "+", "shift-cmd-+", "+", "cmd-+"},
      {Qt::Key_Exclam, Qt::ShiftModifier, "!", "shift-!", "!", "!"},
      {Qt::Key_Minus, Qt::MetaModifier, "-", "cmd--", "-", "cmd--"},
      {Qt::Key_1, Qt::NoModifier, "1", "1", "1", "1"},
      {Qt::Key_Return, Qt::NoModifier, "\r", "enter", std::nullopt, "enter"},
      {Qt::Key_Enter, Qt::KeypadModifier, "\r", "enter", std::nullopt, "enter"},
      {Qt::Key_Backtab, Qt::ShiftModifier, "", "shift-tab", std::nullopt, "shift-tab"},
      {Qt::Key_Tab, Qt::NoModifier, "\t", "tab", std::nullopt, "tab"},
      {Qt::Key_Escape, Qt::NoModifier, "\x1b", "escape", std::nullopt, "escape"},
      {Qt::Key_Space, Qt::NoModifier, " ", "space", " ", "space"},
      {Qt::Key_Space, Qt::ControlModifier, " ", "ctrl-space", " ", "ctrl-space"},
      {Qt::Key_PageDown, Qt::NoModifier, "", "pagedown", std::nullopt, "pagedown"},
      {Qt::Key_Left, Qt::ShiftModifier | Qt::AltModifier, "", "alt-shift-left", std::nullopt, "alt-shift-left"},
      {Qt::Key_F5, Qt::NoModifier, "", "f5", std::nullopt, "f5"},
      {Qt::Key_F12, Qt::ControlModifier, "", "ctrl-f12", std::nullopt, "ctrl-f12"},
      {Qt::Key_Delete, Qt::NoModifier, "\x7f", "delete", std::nullopt, "delete"},
      {Qt::Key_Backspace, Qt::NoModifier, "\b", "backspace", std::nullopt, "backspace"},
      {Qt::Key_Shift, Qt::ShiftModifier, "", "", std::nullopt, nullptr},
      {Qt::Key_Control, Qt::ControlModifier, "", "", std::nullopt, nullptr},
      {Qt::Key_Meta, Qt::MetaModifier, "", "", std::nullopt, nullptr},
      {Qt::Key_unknown, Qt::NoModifier, "", "", std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keystroke);
    auto k = keystroke_from_qt(c.key, c.modifiers, QString::fromUtf8(c.text));
    if (std::string_view(c.keystroke).empty()) {
      EXPECT_FALSE(k.has_value());
      // Leaves before the assertion below, which would otherwise fail and end the whole test at
      // the first row without a keystroke.
      continue;
    }
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(k->to_string(), c.keystroke);
    EXPECT_EQ(k->key_char, c.key_char);
    if (c.binding) {
      auto b = Keystroke::parse(c.binding);
      ASSERT_TRUE(b.has_value()) << b.error();
      // The binding is the one asked and the pressed keystroke is the argument; the order matters
      // because the binding may leave out a shift that the keystroke has.
      EXPECT_TRUE(b->matches(*k)) << c.binding;
    }
  }
}

TEST(QtKeys, ModifiersAndButtons) {
  struct Case {
    Qt::KeyboardModifiers in;
    Modifiers out;
  };
  const Case cases[] = {
      {Qt::NoModifier, {}},
      {Qt::ControlModifier, {.control = true}},
      {Qt::AltModifier | Qt::ShiftModifier, {.alt = true, .shift = true}},
      {Qt::MetaModifier, {.platform = true}},
      {Qt::KeypadModifier, {}},
  };
  // Compares the whole struct, so a modifier set by mistake fails as well as a missing one. The
  // keypad flag must leave everything unset.
  for (const auto& c : cases) EXPECT_EQ(modifiers_from_qt(c.in), c.out);
  EXPECT_EQ(mouse_button_from_qt(Qt::LeftButton), MouseButton::Left);
  EXPECT_EQ(mouse_button_from_qt(Qt::RightButton), MouseButton::Right);
  EXPECT_EQ(mouse_button_from_qt(Qt::MiddleButton), MouseButton::Middle);
  EXPECT_EQ(mouse_button_from_qt(Qt::BackButton), MouseButton::Back);
  // No button gives an empty optional rather than falling back to some real button.
  EXPECT_EQ(mouse_button_from_qt(Qt::NoButton), std::nullopt);
}

}  // namespace
}  // namespace platform::ui::qt
