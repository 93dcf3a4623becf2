// Input events and keystrokes.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/ui/geometry.h"

namespace platform::ui {

struct Modifiers {
  bool control = false;
  bool alt = false;
  bool shift = false;
  bool platform = false;  // "cmd": the Super key
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
  bool any() const { return control || alt || shift || platform; }
};

// A key with its modifiers. `key` is a named key ("enter", "left", "f1"), a
// digit, punctuation, or the lower-cased letter of the active layout
// ("b", "и"). `key_char` is the character the keystroke produces, if any.
struct Keystroke {
  Modifiers modifiers;
  std::string key;
  std::optional<std::string> key_char;
  friend bool operator==(const Keystroke&, const Keystroke&) = default;

  // Parses the binding syntax: "cmd-", "ctrl-", "alt-", "shift-" prefixes,
  // then one key ("cmd--" is cmd with the minus key).
  static std::expected<Keystroke, std::string> parse(std::string_view source);
  // The keystroke a key press produces on a US layout (letters, digits and
  // punctuation get a key_char unless ctrl/cmd is held; shift-a types "A").
  static std::expected<Keystroke, std::string> parse_typed(std::string_view source);
  std::string to_string() const;
  // Whether this bound keystroke matches a pressed one: letters compare the
  // lower-cased layout letter with exact modifiers; other keys also match the
  // produced character ignoring shift ("cmd-+" matches cmd-shift-=).
  bool matches(const Keystroke& pressed) const;
};

// Named keys accepted in bindings.
bool is_named_key(std::string_view key);

enum class MouseButton : uint8_t { Left, Right, Middle, Back, Forward };

struct MouseDownEvent {
  MouseButton button = MouseButton::Left;
  Point position;
  Modifiers modifiers;
  int click_count = 1;
};
struct MouseUpEvent {
  MouseButton button = MouseButton::Left;
  Point position;
  Modifiers modifiers;
  int click_count = 1;
};
struct MouseMoveEvent {
  Point position;
  std::optional<MouseButton> pressed_button;
  Modifiers modifiers;
};
struct MouseExitEvent {
  Point position;
  Modifiers modifiers;
};
// Wheel: either lines (24 px each) or pixels.
struct ScrollWheelEvent {
  Point position;
  Point delta;
  bool in_lines = false;
  Modifiers modifiers;
  Point pixel_delta() const { return in_lines ? Point{delta.x * 24, delta.y * 24} : delta; }
};
struct FileDropEvent {
  Point position;
  std::vector<std::string> paths;
};
// Files dragged over the window (before a drop); `exited` when the drag left.
struct FileDragEvent {
  Point position;
  std::vector<std::string> paths;
  bool exited = false;
};
struct KeyDownEvent {
  Keystroke keystroke;
  bool is_held = false;
};
struct KeyUpEvent {
  Keystroke keystroke;
};
struct ClickEvent {
  MouseDownEvent down;
  MouseUpEvent up;
};

using MouseEvent = std::variant<MouseDownEvent, MouseUpEvent, MouseMoveEvent, MouseExitEvent,
                                ScrollWheelEvent, FileDropEvent, FileDragEvent>;
using InputEvent = std::variant<MouseDownEvent, MouseUpEvent, MouseMoveEvent, MouseExitEvent,
                                ScrollWheelEvent, FileDropEvent, FileDragEvent, KeyDownEvent, KeyUpEvent>;

enum class DispatchPhase : uint8_t { Capture, Bubble };

// The paths in a "text/uri-list" drop (file:// URIs, percent-decoded; other
// schemes and comments skipped).
std::vector<std::string> paths_from_uri_list(std::string_view uri_list);

}  // namespace platform::ui
