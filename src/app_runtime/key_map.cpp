/*
 * Holds the application's keyboard shortcuts in one constant table and binds them to the app group
 * by group. Each group is copied out of the table, its action names are turned into action
 * objects, and the resulting bindings are handed to the app in one call. A single report travels
 * by reference through all these steps and gathers the names that could not be built and the
 * errors from binding, so a failure in one group does not stop the next. The group number in an
 * entry is what ties it to a binding call; its place in the table only sets the order within its
 * group.
 */
#include "app_runtime/key_map.h"

#include <array>
#include <optional>

namespace app_runtime {

namespace {

// Each command shortcut comes twice, with the platform key ("cmd-") and with
// Control; the formatting shortcuts also on the Russian-layout letter of the
// same physical key.
constexpr std::array<KeyMapEntry, kKeyMapSize> kKeyMap{{
    // Group 1
    {"backspace", "text_input::Backspace", "TextInput", 1},
    {"delete", "text_input::Delete", "TextInput", 1},
    {"left", "text_input::Left", "TextInput", 1},
    {"right", "text_input::Right", "TextInput", 1},
    {"up", "text_input::Up", "TextInput", 1},
    {"down", "text_input::Down", "TextInput", 1},
    {"alt-left", "text_input::WordLeft", "TextInput", 1},
    {"ctrl-left", "text_input::WordLeft", "TextInput", 1},
    {"alt-right", "text_input::WordRight", "TextInput", 1},
    {"ctrl-right", "text_input::WordRight", "TextInput", 1},
    {"cmd-up", "text_input::DocumentStart", "TextInput", 1},
    {"ctrl-home", "text_input::DocumentStart", "TextInput", 1},
    {"cmd-down", "text_input::DocumentEnd", "TextInput", 1},
    {"ctrl-end", "text_input::DocumentEnd", "TextInput", 1},
    {"cmd-left", "text_input::Home", "TextInput", 1},
    {"home", "text_input::Home", "TextInput", 1},
    {"cmd-right", "text_input::End", "TextInput", 1},
    {"end", "text_input::End", "TextInput", 1},
    {"pageup", "text_input::PageUp", "TextInput", 1},
    {"pagedown", "text_input::PageDown", "TextInput", 1},
    {"shift-left", "text_input::SelectLeft", "TextInput", 1},
    {"shift-right", "text_input::SelectRight", "TextInput", 1},
    {"shift-home", "text_input::SelectHome", "TextInput", 1},
    {"cmd-shift-left", "text_input::SelectHome", "TextInput", 1},
    {"shift-end", "text_input::SelectEnd", "TextInput", 1},
    {"cmd-shift-right", "text_input::SelectEnd", "TextInput", 1},
    {"alt-shift-left", "text_input::SelectWordLeft", "TextInput", 1},
    {"ctrl-shift-left", "text_input::SelectWordLeft", "TextInput", 1},
    {"alt-shift-right", "text_input::SelectWordRight", "TextInput", 1},
    {"ctrl-shift-right", "text_input::SelectWordRight", "TextInput", 1},
    {"cmd-shift-up", "text_input::SelectDocumentStart", "TextInput", 1},
    {"ctrl-shift-home", "text_input::SelectDocumentStart", "TextInput", 1},
    {"cmd-shift-down", "text_input::SelectDocumentEnd", "TextInput", 1},
    {"ctrl-shift-end", "text_input::SelectDocumentEnd", "TextInput", 1},
    {"shift-pageup", "text_input::SelectPageUp", "TextInput", 1},
    {"shift-pagedown", "text_input::SelectPageDown", "TextInput", 1},
    {"cmd-a", "text_input::SelectAll", "TextInput", 1},
    {"ctrl-a", "text_input::SelectAll", "TextInput", 1},
    {"cmd-v", "text_input::Paste", "TextInput", 1},
    {"ctrl-v", "text_input::Paste", "TextInput", 1},
    {"cmd-c", "text_input::Copy", "TextInput", 1},
    {"ctrl-c", "text_input::Copy", "TextInput", 1},
    {"cmd-x", "text_input::Cut", "TextInput", 1},
    {"ctrl-x", "text_input::Cut", "TextInput", 1},
    {"enter", "text_input::Submit", "TextInput", 1},
    // Group 2
    {"backspace", "markup_editor::Backspace", "MarkupEditor", 2},
    {"delete", "markup_editor::Delete", "MarkupEditor", 2},
    {"left", "markup_editor::Left", "MarkupEditor", 2},
    {"right", "markup_editor::Right", "MarkupEditor", 2},
    {"up", "markup_editor::Up", "MarkupEditor", 2},
    {"down", "markup_editor::Down", "MarkupEditor", 2},
    {"alt-left", "markup_editor::WordLeft", "MarkupEditor", 2},
    {"ctrl-left", "markup_editor::WordLeft", "MarkupEditor", 2},
    {"alt-right", "markup_editor::WordRight", "MarkupEditor", 2},
    {"ctrl-right", "markup_editor::WordRight", "MarkupEditor", 2},
    {"cmd-up", "markup_editor::DocumentStart", "MarkupEditor", 2},
    {"ctrl-home", "markup_editor::DocumentStart", "MarkupEditor", 2},
    {"cmd-down", "markup_editor::DocumentEnd", "MarkupEditor", 2},
    {"ctrl-end", "markup_editor::DocumentEnd", "MarkupEditor", 2},
    {"cmd-left", "markup_editor::Home", "MarkupEditor", 2},
    {"home", "markup_editor::Home", "MarkupEditor", 2},
    {"cmd-right", "markup_editor::End", "MarkupEditor", 2},
    {"end", "markup_editor::End", "MarkupEditor", 2},
    {"pageup", "markup_editor::PageUp", "MarkupEditor", 2},
    {"pagedown", "markup_editor::PageDown", "MarkupEditor", 2},
    {"shift-left", "markup_editor::SelectLeft", "MarkupEditor", 2},
    {"shift-right", "markup_editor::SelectRight", "MarkupEditor", 2},
    {"shift-up", "markup_editor::SelectUp", "MarkupEditor", 2},
    {"shift-down", "markup_editor::SelectDown", "MarkupEditor", 2},
    {"shift-home", "markup_editor::SelectHome", "MarkupEditor", 2},
    {"cmd-shift-left", "markup_editor::SelectHome", "MarkupEditor", 2},
    {"shift-end", "markup_editor::SelectEnd", "MarkupEditor", 2},
    {"cmd-shift-right", "markup_editor::SelectEnd", "MarkupEditor", 2},
    {"alt-shift-left", "markup_editor::SelectWordLeft", "MarkupEditor", 2},
    {"ctrl-shift-left", "markup_editor::SelectWordLeft", "MarkupEditor", 2},
    {"alt-shift-right", "markup_editor::SelectWordRight", "MarkupEditor", 2},
    {"ctrl-shift-right", "markup_editor::SelectWordRight", "MarkupEditor", 2},
    {"cmd-shift-up", "markup_editor::SelectDocumentStart", "MarkupEditor", 2},
    {"ctrl-shift-home", "markup_editor::SelectDocumentStart", "MarkupEditor", 2},
    {"cmd-shift-down", "markup_editor::SelectDocumentEnd", "MarkupEditor", 2},
    {"ctrl-shift-end", "markup_editor::SelectDocumentEnd", "MarkupEditor", 2},
    {"shift-pageup", "markup_editor::SelectPageUp", "MarkupEditor", 2},
    {"shift-pagedown", "markup_editor::SelectPageDown", "MarkupEditor", 2},
    {"cmd-a", "markup_editor::SelectAll", "MarkupEditor", 2},
    {"ctrl-a", "markup_editor::SelectAll", "MarkupEditor", 2},
    {"cmd-v", "markup_editor::Paste", "MarkupEditor", 2},
    {"ctrl-v", "markup_editor::Paste", "MarkupEditor", 2},
    {"cmd-c", "markup_editor::Copy", "MarkupEditor", 2},
    {"ctrl-c", "markup_editor::Copy", "MarkupEditor", 2},
    {"cmd-x", "markup_editor::Cut", "MarkupEditor", 2},
    {"ctrl-x", "markup_editor::Cut", "MarkupEditor", 2},
    // Group 3
    {"backspace", "block_editor::Backspace", "BlockEditor", 3},
    {"delete", "block_editor::Delete", "BlockEditor", 3},
    {"left", "block_editor::Left", "BlockEditor", 3},
    {"right", "block_editor::Right", "BlockEditor", 3},
    {"up", "block_editor::Up", "BlockEditor", 3},
    {"down", "block_editor::Down", "BlockEditor", 3},
    {"alt-left", "block_editor::WordLeft", "BlockEditor", 3},
    {"ctrl-left", "block_editor::WordLeft", "BlockEditor", 3},
    {"alt-right", "block_editor::WordRight", "BlockEditor", 3},
    {"ctrl-right", "block_editor::WordRight", "BlockEditor", 3},
    {"cmd-up", "block_editor::DocumentStart", "BlockEditor", 3},
    {"ctrl-home", "block_editor::DocumentStart", "BlockEditor", 3},
    {"cmd-down", "block_editor::DocumentEnd", "BlockEditor", 3},
    {"ctrl-end", "block_editor::DocumentEnd", "BlockEditor", 3},
    {"cmd-left", "block_editor::Home", "BlockEditor", 3},
    {"home", "block_editor::Home", "BlockEditor", 3},
    {"cmd-right", "block_editor::End", "BlockEditor", 3},
    {"end", "block_editor::End", "BlockEditor", 3},
    {"pageup", "block_editor::PageUp", "BlockEditor", 3},
    {"pagedown", "block_editor::PageDown", "BlockEditor", 3},
    {"shift-left", "block_editor::SelectLeft", "BlockEditor", 3},
    {"shift-right", "block_editor::SelectRight", "BlockEditor", 3},
    {"shift-up", "editor_host::ExtendSelectionUp", "BlockEditor", 3},
    {"shift-down", "editor_host::ExtendSelectionDown", "BlockEditor", 3},
    {"shift-home", "block_editor::SelectHome", "BlockEditor", 3},
    {"cmd-shift-left", "block_editor::SelectHome", "BlockEditor", 3},
    {"shift-end", "block_editor::SelectEnd", "BlockEditor", 3},
    {"cmd-shift-right", "block_editor::SelectEnd", "BlockEditor", 3},
    {"alt-shift-left", "block_editor::SelectWordLeft", "BlockEditor", 3},
    {"ctrl-shift-left", "block_editor::SelectWordLeft", "BlockEditor", 3},
    {"alt-shift-right", "block_editor::SelectWordRight", "BlockEditor", 3},
    {"ctrl-shift-right", "block_editor::SelectWordRight", "BlockEditor", 3},
    {"cmd-shift-up", "block_editor::SelectDocumentStart", "BlockEditor", 3},
    {"ctrl-shift-home", "block_editor::SelectDocumentStart", "BlockEditor", 3},
    {"cmd-shift-down", "block_editor::SelectDocumentEnd", "BlockEditor", 3},
    {"ctrl-shift-end", "block_editor::SelectDocumentEnd", "BlockEditor", 3},
    {"shift-pageup", "block_editor::SelectPageUp", "BlockEditor", 3},
    {"shift-pagedown", "block_editor::SelectPageDown", "BlockEditor", 3},
    {"cmd-a", "block_editor::SelectAll", "BlockEditor", 3},
    {"ctrl-a", "block_editor::SelectAll", "BlockEditor", 3},
    {"cmd-v", "block_editor::Paste", "BlockEditor", 3},
    {"ctrl-v", "block_editor::Paste", "BlockEditor", 3},
    {"cmd-c", "block_editor::Copy", "BlockEditor", 3},
    {"ctrl-c", "block_editor::Copy", "BlockEditor", 3},
    {"cmd-x", "block_editor::Cut", "BlockEditor", 3},
    {"ctrl-x", "block_editor::Cut", "BlockEditor", 3},
    {"cmd-b", "block_editor::ToggleBold", "EditorApp", 3},
    {"ctrl-b", "block_editor::ToggleBold", "EditorApp", 3},
    {"cmd-и", "block_editor::ToggleBold", "EditorApp", 3},
    {"ctrl-и", "block_editor::ToggleBold", "EditorApp", 3},
    {"cmd-i", "block_editor::ToggleItalic", "EditorApp", 3},
    {"ctrl-i", "block_editor::ToggleItalic", "EditorApp", 3},
    {"cmd-ш", "block_editor::ToggleItalic", "EditorApp", 3},
    {"ctrl-ш", "block_editor::ToggleItalic", "EditorApp", 3},
    {"cmd-e", "block_editor::ToggleCode", "EditorApp", 3},
    {"ctrl-e", "block_editor::ToggleCode", "EditorApp", 3},
    {"cmd-у", "block_editor::ToggleCode", "EditorApp", 3},
    {"ctrl-у", "block_editor::ToggleCode", "EditorApp", 3},
    {"cmd-shift-x", "block_editor::ToggleStrikethrough", "EditorApp", 3},
    {"ctrl-shift-x", "block_editor::ToggleStrikethrough", "EditorApp", 3},
    {"cmd-shift-ч", "block_editor::ToggleStrikethrough", "EditorApp", 3},
    {"ctrl-shift-ч", "block_editor::ToggleStrikethrough", "EditorApp", 3},
    {"cmd-shift-e", "editor_host::SetCodeBlock", "EditorApp", 3},
    {"ctrl-shift-e", "editor_host::SetCodeBlock", "EditorApp", 3},
    {"cmd-shift-у", "editor_host::SetCodeBlock", "EditorApp", 3},
    {"ctrl-shift-у", "editor_host::SetCodeBlock", "EditorApp", 3},
    {"cmd-0", "block_editor::SetParagraph", "EditorApp", 3},
    {"ctrl-0", "block_editor::SetParagraph", "EditorApp", 3},
    {"ctrl-q", "block_editor::SetBlockquote", "EditorApp", 3},
    {"ctrl-й", "block_editor::SetBlockquote", "EditorApp", 3},
    {"cmd-l", "block_editor::SetBulletList", "EditorApp", 3},
    {"ctrl-l", "block_editor::SetBulletList", "EditorApp", 3},
    {"cmd-д", "block_editor::SetBulletList", "EditorApp", 3},
    {"ctrl-д", "block_editor::SetBulletList", "EditorApp", 3},
    {"cmd-shift-o", "block_editor::SetOrderedList", "EditorApp", 3},
    {"ctrl-shift-o", "block_editor::SetOrderedList", "EditorApp", 3},
    {"cmd-shift-щ", "block_editor::SetOrderedList", "EditorApp", 3},
    {"ctrl-shift-щ", "block_editor::SetOrderedList", "EditorApp", 3},
    {"cmd-shift-l", "block_editor::SetTaskList", "EditorApp", 3},
    {"ctrl-shift-l", "block_editor::SetTaskList", "EditorApp", 3},
    {"cmd-shift-д", "block_editor::SetTaskList", "EditorApp", 3},
    {"ctrl-shift-д", "block_editor::SetTaskList", "EditorApp", 3},
    // Group 4
    {"ctrl-alt-left", "editor_host::NavigationBack", "", 4},
    {"ctrl-alt-right", "editor_host::NavigationForward", "", 4},
    {"alt-left", "editor_host::NavigationBack", "EditorApp", 4},
    {"alt-right", "editor_host::NavigationForward", "EditorApp", 4},
    {"cmd-[", "editor_host::NavigationBack", "", 4},
    {"cmd-]", "editor_host::NavigationForward", "", 4},
    // Group 5
    {"cmd-n", "editor_host::NewDocument", "", 5},
    {"ctrl-n", "editor_host::NewDocument", "", 5},
    {"cmd-o", "editor_host::OpenDocument", "", 5},
    {"ctrl-o", "editor_host::OpenDocument", "", 5},
    {"cmd-shift-o", "editor_host::OpenRemoteDocument", "", 5},
    {"ctrl-shift-o", "editor_host::OpenRemoteDocument", "", 5},
    {"cmd-s", "editor_host::SaveDocument", "", 5},
    {"ctrl-s", "editor_host::SaveDocument", "", 5},
    {"cmd-shift-s", "editor_host::SaveDocumentAs", "", 5},
    {"ctrl-shift-s", "editor_host::SaveDocumentAs", "", 5},
    {"cmd-p", "editor_host::PrintDocument", "", 5},
    {"ctrl-p", "editor_host::PrintDocument", "", 5},
    {"cmd-alt-m", "editor_host::OpenLocalFeedback", "EditorApp", 5},
    {"ctrl-alt-m", "editor_host::OpenLocalFeedback", "EditorApp", 5},
    {"cmd-shift-k", "editor_host::OpenReadingActions", "EditorApp", 5},
    {"ctrl-shift-k", "editor_host::OpenReadingActions", "EditorApp", 5},
    {"cmd-alt-r", "editor_host::ShowReviewedChanges", "EditorApp", 5},
    {"ctrl-alt-r", "editor_host::ShowReviewedChanges", "EditorApp", 5},
    {"cmd-f", "editor_host::Find", "", 5},
    {"ctrl-f", "editor_host::Find", "", 5},
    {"cmd-g", "editor_host::FindNext", "", 5},
    {"ctrl-g", "editor_host::FindNext", "", 5},
    {"cmd-shift-g", "editor_host::FindPrevious", "", 5},
    {"ctrl-shift-g", "editor_host::FindPrevious", "", 5},
    {"cmd-z", "editor_host::Undo", "EditorApp", 5},
    {"ctrl-z", "editor_host::Undo", "EditorApp", 5},
    {"cmd-shift-z", "editor_host::Redo", "EditorApp", 5},
    {"cmd-y", "editor_host::Redo", "EditorApp", 5},
    {"ctrl-shift-z", "editor_host::Redo", "EditorApp", 5},
    {"ctrl-y", "editor_host::Redo", "EditorApp", 5},
    {"f1", "editor_host::OpenHelp", "EditorApp", 5},
    {"cmd-,", "editor_host::OpenSettings", "", 5},
    {"ctrl-,", "editor_host::OpenSettings", "", 5},
    // Group 6
    {"cmd-1", "block_editor::SetHeading1", "EditorApp", 6},
    {"ctrl-1", "block_editor::SetHeading1", "EditorApp", 6},
    {"cmd-2", "block_editor::SetHeading2", "EditorApp", 6},
    {"ctrl-2", "block_editor::SetHeading2", "EditorApp", 6},
    {"cmd-3", "block_editor::SetHeading3", "EditorApp", 6},
    {"ctrl-3", "block_editor::SetHeading3", "EditorApp", 6},
    {"cmd-4", "block_editor::SetHeading4", "EditorApp", 6},
    {"ctrl-4", "block_editor::SetHeading4", "EditorApp", 6},
    {"cmd-5", "block_editor::SetHeading5", "EditorApp", 6},
    {"ctrl-5", "block_editor::SetHeading5", "EditorApp", 6},
    {"cmd-6", "block_editor::SetHeading6", "EditorApp", 6},
    {"ctrl-6", "block_editor::SetHeading6", "EditorApp", 6},
    // Group 7
    {"cmd-shift-f", "editor_host::ToggleFocusMode", "EditorApp", 7},
    {"ctrl-shift-f", "editor_host::ToggleFocusMode", "EditorApp", 7},
    {"escape", "editor_host::ExitFocusMode", "EditorApp", 7},
    // Group 8
    {"cmd-+", "editor_host::ZoomIn", "EditorApp", 8},
    {"cmd-=", "editor_host::ZoomIn", "EditorApp", 8},
    {"ctrl-+", "editor_host::ZoomIn", "EditorApp", 8},
    {"ctrl-=", "editor_host::ZoomIn", "EditorApp", 8},
    {"cmd--", "editor_host::ZoomOut", "EditorApp", 8},
    {"ctrl--", "editor_host::ZoomOut", "EditorApp", 8},
}};

// Turns table entries into bindings in the same order, leaving out those whose action the app
// cannot build. The result may therefore be shorter than the input, or empty, and the report tells
// which names were the cause. Nothing is bound here; the caller has to pass the result on.
std::vector<ui::KeyBinding> resolve(ui::App& app, const std::vector<KeyMapEntry>& entries, KeyMapReport& report) {
  std::vector<ui::KeyBinding> out;
  // An upper limit, since each entry gives at most one binding. For group 1 this is room for 45,
  // and the vector does not grow again in the loop.
  out.reserve(entries.size());
  for (const auto& e : entries) {
    // The table holds actions as text, so a misspelt name compiles and shows up only here at run
    // time. An action the app cannot build at this moment is skipped for good, as nothing in these
    // functions tries it again later.
    auto action = app.build_action(e.action);
    if (!action) {
      std::string name(e.action);
      bool listed = false;
      // Several keystrokes share an action, so the name is looked for before it is added. If
      // editor_host::NavigationBack could not be built, group 4 would lose ctrl-alt-left, alt-left
      // and cmd-[, but the report would hold the name once and the other three bindings would
      // still be made. The search covers the whole report, so names from earlier groups count as
      // well.
      for (const auto& u : report.unknown_actions) listed = listed || u == name;
      if (!listed) report.unknown_actions.push_back(std::move(name));
      // Only this entry is dropped. Leaving here also keeps the code below from taking a value out
      // of an empty action.
      continue;
    }
    // An empty context in the table means a binding without a context, which is passed as no value
    // and not as an empty string. So cmd-s, with an empty context, gets none, while cmd-z gets
    // "EditorApp". The context matters because keystrokes repeat across the table: alt-left stands
    // for a different action in each of TextInput, MarkupEditor, BlockEditor and EditorApp.
    std::optional<std::string> context;
    if (!e.context.empty()) context = std::string(e.context);
    // The action and the context are moved into the binding, so neither may be used after this
    // line. Both the "cmd-" and the "ctrl-" form of a shortcut are added on every platform; there
    // is no platform test here.
    out.emplace_back(std::string(e.keystroke), std::move(*action), std::move(context));
  }
  return out;
}

// Hands a whole list to the app in one call, so a failure adds one error for the list and not one
// per binding. The error goes into the report and the function returns normally, which lets the
// caller go on with the next group.
void bind_list(ui::App& app, const std::vector<ui::KeyBinding>& bindings, KeyMapReport& report) {
  // A list is empty when no entry has the group number or when none of its actions could be built.
  // The second case is already in the report through resolve; the first leaves no trace there.
  if (bindings.empty()) return;
  auto done = app.bind_keys(bindings);
  if (!done) report.errors.push_back(done.error());
}

}  // namespace

// A view of the constant table without a copy. It stays valid for the life of the program and
// shows the entries as written, including those whose actions the app cannot build. Its length is
// kKeyMapSize, which must follow the table: a value too small does not compile, and one too large
// leaves default entries at the end.
std::span<const KeyMapEntry> key_map() { return kKeyMap; }

// Copies the entries of one group in table order. The whole table is scanned, so a group's entries
// need not stand together to be found. A number that no entry uses gives an empty vector, not an
// error.
std::vector<KeyMapEntry> key_map_group(int group) {
  std::vector<KeyMapEntry> out;
  for (const auto& e : kKeyMap)
    if (e.group == group) out.push_back(e);
  return out;
}

// The full path for one group: select, resolve, bind. Both inner steps write to the same report,
// unknown names from the first and a binding error from the second. Calling it again for the same
// group hands the same bindings to the app once more, as no record is kept of the groups already
// done.
void bind_group(ui::App& app, int group, KeyMapReport& report) {
  bind_list(app, resolve(app, key_map_group(group), report), report);
}

// Unlike the functions for the other groups, this one only builds the bindings and leaves it to
// the caller to bind them. Unknown actions are still written to the report. With all actions
// available it returns six bindings: four without a context and the two alt-arrow ones for
// EditorApp.
std::vector<ui::KeyBinding> navigation_bindings(ui::App& app, KeyMapReport& report) {
  return resolve(app, key_map_group(4), report);
}

// These three wrappers fix the group number, so it must match the last field of the table's
// entries. Here group 6 gives 12 entries, six heading levels each with a "cmd-" and a "ctrl-"
// keystroke.
void bind_heading_keys(ui::App& app, KeyMapReport& report) { bind_group(app, 6, report); }
// Group 7 has three entries: two keystrokes that toggle the mode and escape, which only leaves it.
// All three carry the EditorApp context.
void bind_focus_mode_keys(ui::App& app, KeyMapReport& report) { bind_group(app, 7, report); }
// Zooming in is listed under both "+" and "=", zooming out only under "-". With the two modifiers
// that makes six entries.
void bind_zoom_keys(ui::App& app, KeyMapReport& report) { bind_group(app, 8, report); }

// Binds groups 1 to 8 once each, in rising order. A group number newly added to the table needs a
// call here too; without one its entries appear in key_map() but are never bound by this function,
// and the report does not mention them. The actions should be available to the app before this
// runs.
KeyMapReport install_key_map(ui::App& app) {
  // Starts empty and is shared by all the calls below. If it is still empty at the end, each
  // action name was built and no binding call failed.
  KeyMapReport report;
  bind_group(app, 1, report);
  bind_group(app, 2, report);
  bind_group(app, 3, report);
  // Group 4 takes two steps because navigation_bindings does not bind. The effect is the same as
  // bind_group with 4, and the group keeps its place between 3 and 5. Keep the order when editing:
  // some keystrokes occur in several groups, such as cmd-shift-o, which is SetOrderedList for
  // EditorApp in group 3 and OpenRemoteDocument without a context in group 5.
  bind_list(app, navigation_bindings(app, report), report);
  bind_group(app, 5, report);
  bind_heading_keys(app, report);
  bind_focus_mode_keys(app, report);
  bind_zoom_keys(app, report);
  // Problems are only returned, not logged or thrown, so a caller that drops the report will not
  // learn that a shortcut is absent.
  return report;
}

}  // namespace app_runtime
