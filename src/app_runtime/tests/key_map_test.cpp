#include "app_runtime/key_map.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "app_runtime/tests/standin_actions.h"
#include "platform/ui/test/test_app.h"
#include "platform/ui/ui.h"

namespace app_runtime {
namespace {

namespace ui = platform::ui;

TEST(KeyMap, CountsPerContextAndGroup) {
  std::map<std::string, size_t> per_context;
  std::map<int, size_t> per_group;
  int last_group = 1;
  for (const auto& e : key_map()) {
    ++per_context[std::string(e.context)];
    ++per_group[e.group];
    // Equal groups may follow each other, a smaller number may not. Starting at 1 also rejects a
    // first row with a group below 1.
    EXPECT_GE(e.group, last_group) << "groups are installed in order: " << e.keystroke;
    last_group = e.group;
  }
  // The three expectations describe the same rows: the contexts add up as 24+46+72+46+45 = 233 and
  // the groups as 45+46+82+6+33+12+3+6 = 233. A new binding therefore changes the total, one
  // context and one group, and the installed count further down.
  EXPECT_EQ(key_map().size(), 233u);
  EXPECT_EQ(per_context, (std::map<std::string, size_t>{
                             {"", 24}, {"BlockEditor", 46}, {"EditorApp", 72}, {"MarkupEditor", 46}, {"TextInput", 45}}));
  EXPECT_EQ(per_group, (std::map<int, size_t>{{1, 45}, {2, 46}, {3, 82}, {4, 6}, {5, 33}, {6, 12}, {7, 3}, {8, 6}}));
}

TEST(KeyMap, EveryActionLandsInItsContext) {
  // The views' own actions live in their own contexts; the window's and the
  // formatting actions in "EditorApp" or without context.
  for (const auto& e : key_map()) {
    std::string_view ns = e.action.substr(0, e.action.find("::"));
    if (ns == "text_input") {
      EXPECT_EQ(e.context, "TextInput") << e.action;
    } else if (ns == "markup_editor") {
      EXPECT_EQ(e.context, "MarkupEditor") << e.action;
    } else if (e.context == "BlockEditor") {
      // Two window actions are bound inside the block as well, so the namespace alone does not
      // decide the context here.
      EXPECT_TRUE(ns == "block_editor" || e.action == "editor_host::ExtendSelectionUp" ||
                  e.action == "editor_host::ExtendSelectionDown")
          << e.action;
    } else {
      EXPECT_TRUE(e.context == "EditorApp" || e.context.empty()) << e.action << " in " << e.context;
    }
  }
}

TEST(KeyMap, EveryKeystrokeParsesAndCmdIsThePlatformKey) {
  for (const auto& e : key_map()) {
    auto k = ui::Keystroke::parse(e.keystroke);
    ASSERT_TRUE(k) << e.keystroke << ": " << k.error();
    // cmd is looked for only at the start but ctrl anywhere, so a row has to write cmd first for
    // the parsed modifiers to agree with its text.
    const bool cmd = e.keystroke.starts_with("cmd-");
    const bool ctrl = e.keystroke.find("ctrl-") != std::string_view::npos;
    // "cmd-" is the Super key and never Control; "ctrl-" is Control.
    EXPECT_EQ(k->modifiers.platform, cmd) << e.keystroke;
    EXPECT_EQ(k->modifiers.control, ctrl) << e.keystroke;
  }
  // Keys that the text of the table spells out: Cyrillic twins, punctuation.
  struct Row {
    std::string_view keystroke, key;
    bool platform, control, shift, alt;
  };
  // The hyphen separates modifiers and is also a key: "cmd--" must parse as the platform modifier
  // with key "-", not as an empty key.
  const Row rows[] = {
      {"cmd-и", "и", true, false, false, false},  {"ctrl-shift-ч", "ч", false, true, true, false},
      {"cmd--", "-", true, false, false, false},  {"ctrl-+", "+", false, true, false, false},
      {"cmd-,", ",", true, false, false, false},  {"cmd-[", "[", true, false, false, false},
      {"ctrl-alt-left", "left", false, true, false, true}, {"f1", "f1", false, false, false, false},
  };
  for (const auto& r : rows) {
    auto k = ui::Keystroke::parse(r.keystroke);
    ASSERT_TRUE(k) << r.keystroke;
    EXPECT_EQ(k->key, r.key) << r.keystroke;
    EXPECT_EQ(k->modifiers, (ui::Modifiers{.control = r.control, .alt = r.alt, .shift = r.shift, .platform = r.platform}))
        << r.keystroke;
  }
}

TEST(KeyMap, NoTwoBindingsOfOneContextCollide) {
  std::vector<std::pair<ui::Keystroke, const KeyMapEntry*>> parsed;
  for (const auto& e : key_map()) parsed.emplace_back(*ui::Keystroke::parse(e.keystroke), &e);
  for (size_t i = 0; i < parsed.size(); ++i)
    for (size_t j = i + 1; j < parsed.size(); ++j) {
      const auto& [a, ea] = parsed[i];
      const auto& [b, eb] = parsed[j];
      // Contexts are compared by exact text, so one keystroke may stand in both "EditorApp" and
      // "BlockEditor"; the focus path settles those cases at dispatch.
      if (ea->context != eb->context) continue;
      // Equal keystrokes fail even when both rows name the same action, which catches plain
      // duplicates.
      EXPECT_FALSE(a == b) << ea->keystroke << " is bound twice in \"" << ea->context << "\"";
      if (ea->action != eb->action) {
        // `matches` is tried in both directions because it need not be symmetric. Rows with the
        // same action are exempt, since whichever one fires the result is the same.
        EXPECT_FALSE(a.matches(b) || b.matches(a))
            << ea->keystroke << " (" << ea->action << ") and " << eb->keystroke << " (" << eb->action << ")";
      }
    }
}

TEST(KeyMap, CommandShortcutsComeInCmdAndCtrlPairs) {
  std::set<std::tuple<std::string, std::string, std::string>> bound;
  for (const auto& e : key_map())
    bound.emplace(std::string(e.keystroke), std::string(e.action), std::string(e.context));
  for (const auto& e : key_map()) {
    if (!e.keystroke.starts_with("cmd-")) continue;
    // Dropping the four characters of "cmd-" keeps the other modifiers: "cmd-shift-o" becomes
    // "ctrl-shift-o".
    std::string twin = "ctrl-" + std::string(e.keystroke.substr(4));
    // The navigation brackets have their Control form in ctrl-alt-left/right.
    if (twin == "ctrl-[" || twin == "ctrl-]") continue;
    // Text movement uses Home/End with Control for the platform's arrows.
    if (!e.action.starts_with("editor_host::") && !e.action.starts_with("block_editor::Toggle") &&
        !e.action.starts_with("block_editor::Set") && e.keystroke.find("-shift-") == std::string_view::npos &&
        (e.keystroke.ends_with("up") || e.keystroke.ends_with("down") || e.keystroke.ends_with("left") ||
         e.keystroke.ends_with("right")))
      continue;
    if (e.keystroke.starts_with("cmd-shift-") &&
        (e.keystroke.ends_with("up") || e.keystroke.ends_with("down") || e.keystroke.ends_with("left") ||
         e.keystroke.ends_with("right")))
      continue;
    // The twin must carry the same action in the same context; a ctrl row bound to something else
    // does not count. The check runs from cmd to ctrl, so a ctrl row without a cmd form, such as
    // ctrl-q, passes.
    EXPECT_TRUE(bound.count({twin, std::string(e.action), std::string(e.context)})) << e.keystroke << " without " << twin;
  }
  // Quote has no platform form, and nothing is bound to quitting.
  for (const auto& e : key_map()) {
    EXPECT_NE(e.keystroke, "cmd-q");
    EXPECT_NE(e.action, "editor_host::QuitApplication");
  }
}

TEST(KeyMap, InstallWithoutRegisteredActionsNamesThemAndBindsNothing) {
  ui::test::TestApp t;
  KeyMapReport report = install_key_map(t.app());
  // An unregistered action is reported apart from the errors, so this list stays empty although
  // nothing could be bound.
  EXPECT_TRUE(report.errors.empty());
  EXPECT_EQ(t.app().key_bindings().size(), 0u);
  // Each missing name is listed once, however many rows use it: 233 rows give 127 names.
  EXPECT_EQ(report.unknown_actions.size(), 127u);  // distinct action names of the table
  EXPECT_EQ(report.unknown_actions.front(), "text_input::Backspace");
}

// ---- Dispatch through a window ----

struct BlockLeaf {
  ui::FocusHandle focus;
  explicit BlockLeaf(ui::Context<BlockLeaf>& cx) : focus(cx.focus_handle()) {}
  ui::AnyElement render(ui::Window&, ui::Context<BlockLeaf>&) {
    return ui::div().id("block").key_context("BlockEditor").track_focus(focus).size_full();
  }
};

struct Host {
  ui::FocusHandle focus;
  // The host renders this leaf as its child, so with the focus in the leaf the path holds
  // "EditorApp" outside and "BlockEditor" inside.
  ui::Entity<BlockLeaf> block;
  explicit Host(ui::Context<Host>& cx)
      : focus(cx.focus_handle()), block(cx.app().new_entity<BlockLeaf>([](auto& c) { return BlockLeaf(c); })) {}
  ui::AnyElement render(ui::Window&, ui::Context<Host>&) {
    return ui::div().id("root").key_context("EditorApp").track_focus(focus).size_full().child(ui::view(block));
  }
};

TEST(KeyMap, InstalledBindingsFireByContextOnTheFocusPath) {
  ui::test::TestApp t;
  test::register_standin_actions(t.app());
  KeyMapReport report = install_key_map(t.app());
  ASSERT_TRUE(report.ok()) << (report.unknown_actions.empty() ? report.errors.front() : report.unknown_actions.front());
  ASSERT_EQ(t.app().key_bindings().size(), 233u);

  auto win = t.open_window<Host>();
  auto& app = t.app();
  struct Case {
    bool in_block;
    std::string_view keys;
    std::string_view action;
  };
  // The pairs show the precedence: alt-left in a block finds the inner WordLeft, while
  // ctrl-alt-left has no winner there and falls through to the window's NavigationBack.
  const Case cases[] = {
      {true, "alt-left", "block_editor::WordLeft"},
      {false, "alt-left", "editor_host::NavigationBack"},
      {true, "ctrl-alt-left", "editor_host::NavigationBack"},
      {true, "shift-up", "editor_host::ExtendSelectionUp"},
      {false, "ctrl-b", "block_editor::ToggleBold"},
      {true, "ctrl-и", "block_editor::ToggleBold"},
      {false, "cmd-shift-o", "block_editor::SetOrderedList"},
      {false, "ctrl-s", "editor_host::SaveDocument"},
      {true, "cmd-=", "editor_host::ZoomIn"},
      {false, "ctrl--", "editor_host::ZoomOut"},
      {false, "escape", "editor_host::ExitFocusMode"},
      {false, "ctrl-q", "block_editor::SetBlockquote"},
  };
  for (const auto& c : cases) {
    if (c.in_block) {
      auto block = win.root_entity().read(app).block;
      win.window().focus(block.read(app).focus);
    } else {
      win.window().focus(win.root_entity().read(app).focus);
    }
    // The focus change has to settle before the context stack is read, or the lookup could use the
    // previous case's path.
    t.run_until_parked();
    auto k = ui::Keystroke::parse(c.keys);
    ASSERT_TRUE(k);
    const ui::BoundKey* hit = nullptr;
    std::vector<std::vector<std::string>> stack_storage;
    for (const auto& ctx : win.context_stack()) stack_storage.push_back({ctx});
    std::vector<const std::vector<std::string>*> path;
    // Pointers are taken in a second loop, after the storage has stopped growing; a later
    // `push_back` could move the inner vectors and leave earlier pointers dangling.
    for (auto& s : stack_storage) path.push_back(&s);
    hit = ui::match_binding(app.key_bindings(), *k, path);
    ASSERT_NE(hit, nullptr) << c.keys;
    EXPECT_EQ(hit->action.name(), c.action) << c.keys << (c.in_block ? " in a block" : " in the window");
  }
}

}  // namespace
}  // namespace app_runtime
