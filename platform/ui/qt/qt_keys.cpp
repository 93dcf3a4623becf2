/*
 * Translates Qt's key codes, modifier flags and mouse buttons into the framework's own input
 * types. keystroke_from_qt tries its sources in a fixed order: modifier keys are rejected, then
 * come the named keys, the function keys, the key's own character and last the produced text. The
 * functions are stateless, and an empty optional means that the input has no counterpart.
 */
#include "platform/ui/qt/qt_keys.h"

#include <array>
#include <string_view>
#include <utility>

namespace platform::ui::qt {

namespace {

// Searched from the front by code. Several codes may share a name, as Return and Enter do. The
// size must match the entries: a larger one would add an entry with code 0 and an empty name.
constexpr std::array<std::pair<int, std::string_view>, 22> kNamed = {{
    {Qt::Key_Return, "enter"},       {Qt::Key_Enter, "enter"},         {Qt::Key_Escape, "escape"},
    {Qt::Key_Tab, "tab"},            {Qt::Key_Backtab, "tab"},         {Qt::Key_Backspace, "backspace"},
    {Qt::Key_Delete, "delete"},      {Qt::Key_Space, "space"},         {Qt::Key_Up, "up"},
    {Qt::Key_Down, "down"},          {Qt::Key_Left, "left"},           {Qt::Key_Right, "right"},
    {Qt::Key_Home, "home"},          {Qt::Key_End, "end"},             {Qt::Key_PageUp, "pageup"},
    {Qt::Key_PageDown, "pagedown"},  {Qt::Key_Insert, "insert"},       {Qt::Key_Menu, "menu"},
    {Qt::Key_CapsLock, "capslock"},  {Qt::Key_Print, "printscreen"},   {Qt::Key_Pause, "pause"},
    {Qt::Key_NumLock, "numlock"},
}};

// Keys that give no keystroke on their own; they show up only in the modifiers of other keys.
bool is_modifier_key(int key) {
  switch (key) {
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Meta: case Qt::Key_Alt: case Qt::Key_AltGr:
    case Qt::Key_Super_L: case Qt::Key_Super_R: case Qt::Key_Hyper_L: case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch: case Qt::Key_unknown:
      return true;
    default:
      return false;
  }
}

// Whether the produced text is something to insert (no control characters).
bool printable(const QString& text) {
  // Empty text counts as not printable, which sends the caller to the key's own character.
  if (text.isEmpty()) return false;
  for (QChar c : text)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
  return true;
}

}  // namespace

Modifiers modifiers_from_qt(Qt::KeyboardModifiers m) {
  Modifiers out;
  out.control = m.testFlag(Qt::ControlModifier);
  out.alt = m.testFlag(Qt::AltModifier);
  out.shift = m.testFlag(Qt::ShiftModifier);
  out.platform = m.testFlag(Qt::MetaModifier);
  return out;
}

// key names the key independent of shift, while key_char holds the text it would insert. Shift
// with A gives key "a" and key_char "A".
std::optional<Keystroke> keystroke_from_qt(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
  if (is_modifier_key(key)) return std::nullopt;
  Keystroke k;
  k.modifiers = modifiers_from_qt(modifiers);
  // Must run before the character branch, since Qt::Key_Space is also a valid character code and
  // would get " " as its name.
  for (auto& [code, name] : kNamed) {
    if (code == key) {
      k.key = std::string(name);
      // Qt reports shift and tab as a key of its own; setting shift here makes it "tab" with shift
      // even if the flag was missing.
      if (key == Qt::Key_Backtab) k.modifiers.shift = true;
      // The one named key that is given text to insert.
      if (key == Qt::Key_Space) k.key_char = " ";
      return k;
    }
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
    // Relies on Qt numbering the function keys in sequence: F5 is F1 + 4, which gives "f5".
    k.key = "f" + std::to_string(key - Qt::Key_F1 + 1);
    return k;
  }
  // The produced character; under ctrl Qt reports a control character, so
  // the key's own character (shifted or not) stands in for it.
  if (key > 0 && key < 0x110000 && !(key >= 0xD800 && key <= 0xDFFF)) {
    // Qt names printable keys by the upper-case character of the layout.
    char32_t c = static_cast<char32_t>(key);
    // The range test above admits only valid Unicode code points, without 0 and the surrogates.
    // One above U+FFFF becomes two UTF-16 units here.
    QString s = QString::fromUcs4(&c, 1);
    k.key = s.toLower().toStdString();
    k.key_char = printable(text) ? text.toStdString() : (k.modifiers.shift ? s.toUpper() : s.toLower()).toStdString();
  } else if (printable(text)) {
    // Qt's special keys lie above the Unicode range, so the produced text has to supply both the
    // name and the character.
    k.key = text.toLower().toStdString();
    k.key_char = text.toStdString();
  } else {
    // Neither a usable code nor printable text, so there is nothing to name the key by.
    return std::nullopt;
  }
  return k;
}

std::optional<MouseButton> mouse_button_from_qt(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton: return MouseButton::Left;
    case Qt::RightButton: return MouseButton::Right;
    case Qt::MiddleButton: return MouseButton::Middle;
    case Qt::BackButton: return MouseButton::Back;
    case Qt::ForwardButton: return MouseButton::Forward;
    default: return std::nullopt;
  }
}

}  // namespace platform::ui::qt
