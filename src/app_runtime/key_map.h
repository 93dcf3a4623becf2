// The editor's keyboard shortcuts: constant bindings of keystrokes to named
// actions, installed once at start-up in eight groups. There is no keymap
// file and no setting changes them.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/app.h"

namespace app_runtime {

namespace ui = platform::ui;

// One binding as data: keystroke, the action's full name and the key context
// (empty: no context, active wherever the keyboard focus is).
struct KeyMapEntry {
  std::string_view keystroke;
  std::string_view action;
  std::string_view context;
  int group = 0;  // installing group, 1 to 8
};

inline constexpr std::string_view kTextInputContext = "TextInput";
inline constexpr std::string_view kMarkupEditorContext = "MarkupEditor";
inline constexpr std::string_view kBlockEditorContext = "BlockEditor";
inline constexpr std::string_view kEditorAppContext = "EditorApp";

inline constexpr size_t kKeyMapSize = 233;
inline constexpr int kKeyMapGroups = 8;

// Every binding, in installation order (group 1 first).
std::span<const KeyMapEntry> key_map();
// The bindings of one group, in their order.
std::vector<KeyMapEntry> key_map_group(int group);

// What installing a group did: actions that no module has registered are
// left out of the key map and named here, so that the caller can report them.
struct KeyMapReport {
  std::vector<std::string> unknown_actions;
  std::vector<std::string> errors;  // keystrokes the framework refused
  bool ok() const { return unknown_actions.empty() && errors.empty(); }
};

// Hands one group to the framework's bind-keys operation as one list.
void bind_group(ui::App& app, int group, KeyMapReport& report);

// Group 4, the six navigation bindings, for the run step to install.
std::vector<ui::KeyBinding> navigation_bindings(ui::App& app, KeyMapReport& report);
// Groups 6 to 8.
void bind_heading_keys(ui::App& app, KeyMapReport& report);
void bind_focus_mode_keys(ui::App& app, KeyMapReport& report);
void bind_zoom_keys(ui::App& app, KeyMapReport& report);

// Installs the whole key map, groups 1 to 8 in order.
KeyMapReport install_key_map(ui::App& app);

}  // namespace app_runtime
