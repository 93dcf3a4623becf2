// The command table, the buttons of both toolbars and what they run.
#include "editor_app_toolbar/toolbar.h"

#include "editor_app_chrome/chrome.h"
#include "editor_app_commands/commands.h"
#include "editor_app_navigation/navigation.h"
#include "editor_modes/window_modes.h"

namespace toolbar {

namespace ea = nuv::editor_app;
namespace nd = nuv_document;
using A = ToolbarAction;
using I = ToolbarIcon;

namespace {

// Indexed by the numeric value of ToolbarIcon, so the order must follow the enum. Too many names
// fail to compile, but too few would compile and leave empty names at the end.
constexpr std::array<std::string_view, kToolbarIconCount> kIconNames = {
    "create_file", "article", "code", "checklist", "data_object", "account_tree", "folder_open", "format_bold",
    "format_h1", "format_h2", "format_h3", "format_italic", "format_paragraph", "format_strikethrough", "help",
    "image", "import_document", "left_panel_open", "link", "markdown", "more_horiz", "notes", "redo",
    "right_panel_open", "save", "save_as", "search", "settings", "table", "undo"};

// Sets the fields common to both toolbars and leaves id, labelled and opacity at their defaults,
// which the reading toolbar adjusts afterwards.
ToolbarButton button(std::string section, std::string label, I icon, std::string tooltip, bool active, A action) {
  ToolbarButton b;
  b.section = std::move(section);
  b.label = std::move(label);
  b.icon = icon;
  b.tooltip = std::move(tooltip);
  b.active = active;
  b.action = action;
  return b;
}

// Takes the hook as a pointer to member, so one function covers every command that another module
// supplies. If the hooks global or that hook is missing, the command does nothing and reports
// nothing.
void run_hook(ea::EditorAppHooks::Command ea::EditorAppHooks::*member, EditorApp& e, ui::Window& w,
              ui::Context<EditorApp>& cx) {
  if (auto* h = cx.app().try_global<ea::EditorAppHooks>(); h && h->*member) (h->*member)(e, w, cx);
}

}  // namespace

// The shortcuts are display text for tooltips; no key is bound here, so a changed binding has to
// be copied into this table by hand. The entry count is part of the type and must be raised with
// each addition.
const std::array<ToolbarCommand, 31> TOOLBAR_COMMANDS = {{
    {"reading_actions", "Reading actions", "Cmd/Ctrl+Shift+K"},
    {"local_feedback", "Local feedback", "Cmd/Ctrl+Alt+M"},
    {"new", "New", "Cmd/Ctrl+N"},
    {"open", "Open", "Cmd/Ctrl+O"},
    {"save", "Save", "Cmd/Ctrl+S"},
    {"save_as", "Save As", "Cmd/Ctrl+Shift+S"},
    {"print", "Print", "Cmd/Ctrl+P"},
    {"find", "Find", "Cmd/Ctrl+F"},
    {"find_next", "Find Next", "Cmd/Ctrl+G"},
    {"find_previous", "Find Previous", "Cmd/Ctrl+Shift+G"},
    {"undo", "Undo", "Cmd/Ctrl+Z"},
    {"redo", "Redo", "Cmd/Ctrl+Shift+Z"},
    {"bold", "Bold", "Cmd/Ctrl+B"},
    {"italic", "Italic", "Cmd/Ctrl+I"},
    {"code", "Inline Code", "Cmd/Ctrl+E"},
    {"code_block", "Code Block", "Cmd/Ctrl+Shift+E"},
    {"strikethrough", "Strikethrough", "Cmd/Ctrl+Shift+X"},
    {"paragraph", "Paragraph", "Cmd/Ctrl+0"},
    {"heading_1", "Heading 1", "Cmd/Ctrl+1"},
    {"heading_2", "Heading 2", "Cmd/Ctrl+2"},
    {"heading_3", "Heading 3", "Cmd/Ctrl+3"},
    {"heading_4", "Heading 4", "Cmd/Ctrl+4"},
    {"heading_5", "Heading 5", "Cmd/Ctrl+5"},
    {"heading_6", "Heading 6", "Cmd/Ctrl+6"},
    {"bullet_list", "Bullet List", "Cmd/Ctrl+L"},
    {"ordered_list", "Ordered List", "Cmd/Ctrl+Shift+O"},
    {"task_list", "Task List", "Cmd/Ctrl+Shift+L"},
    {"blockquote", "Blockquote", "Ctrl+Q"},
    {"focus", "Focus Mode", "Cmd/Ctrl+Shift+F"},
    {"settings", "Settings", "Cmd+,"},
    {"help", "Help", "F1"},
}};

// Save_as style names become file paths: "create_file" gives "icons/material/create_file.svg".
std::string icon_path(ToolbarIcon icon) {
  return "icons/material/" + std::string(kIconNames[std::size_t(icon)]) + ".svg";
}

// A linear search with exact, case-sensitive comparison: "bold" gives "Bold (Cmd/Ctrl+B)". An
// unknown id is returned as it is, so a mistyped id shows up in the tooltip instead of failing.
std::string command_tooltip(std::string_view id) {
  for (const auto& c : TOOLBAR_COMMANDS)
    if (c.id == id) return std::string(c.label) + " (" + std::string(c.shortcut) + ")";
  return std::string(id);
}

// Copies what the button lists need into a plain value. Both lists are computed from that alone,
// and the drawing code compares it to decide whether to build the toolbars again, so state missing
// here has no effect on them.
ToolbarView toolbar_view(const EditorApp& e, ui::App& app) {
  ToolbarView v;
  v.editing_unlocked = e.editing_enabled;
  v.mode = e.view_mode;
  // The setting is a bare number. Only 0 to 2 are cast to the enum, and a larger value falls back
  // to icons, so no mode outside the enum reaches the layout code.
  v.display = e.toolbar_display_mode <= 2 ? ToolbarDisplayMode(e.toolbar_display_mode) : ToolbarDisplayMode::Icons;
  v.left_sidebar_shown = e.show_left_sidebar;
  // Kept as a number, which ties the values compared in reading_toolbar_buttons to the order of
  // the SidebarTab enum.
  v.left_sidebar_tab = std::uint8_t(editor_app_chrome::chrome_state(app, e.window_id).left_sidebar_tab);
  v.right_sidebar_shown = e.show_right_sidebar;
  v.source_preview_shown = e.source_preview_visible;
  const auto& history = nuv::editor_app_navigation::navigation_state(app, e.window_id).history;
  // Only emptiness is copied. Going from one stored place to five leaves the snapshot equal, so it
  // causes no new build.
  v.back_empty = history.back.empty();
  v.forward_empty = history.forward.empty();
  return v;
}

// One position serves two panels: the preview in Source mode, the Inspector otherwise. In Source
// the label and tooltip also change with the state, while the Inspector keeps its text and differs
// only in the active flag.
ToolbarButton panel_toggle_button(const ToolbarView& v) {
  if (v.mode == ViewMode::Source) {
    const bool shown = v.source_preview_shown;
    return button("PREVIEW", shown ? "Hide preview" : "Preview", I::Article,
                  shown ? "Hide rendered preview" : "Show rendered preview beside source", shown, A::TogglePreview);
  }
  return button("INSPECTOR", "Inspector", I::RightPanelOpen, "Show or hide Inspector in Pages and Flow modes",
                v.right_sidebar_shown, A::ToggleInspector);
}

std::vector<ToolbarButton> editing_toolbar_buttons(const ToolbarView& v) {
  const auto tip = [](std::string_view id) { return command_tooltip(id); };
  // The order is part of the contract with render_toolbars, which groups neighbours with the same
  // section name and then places the groups by index. A button put outside its section's run would
  // open a new group and shift the ones after it.
  std::vector<ToolbarButton> out = {
      button("PANEL", "Outline", I::LeftPanelOpen, "Show or hide Outline", v.left_sidebar_shown, A::ToggleSidebar),
      button("FILE", "New", I::CreateFile, tip("new"), false, A::New),
      button("FILE", "Open", I::FolderOpen, tip("open"), false, A::Open),
      button("FILE", "Save", I::Save, tip("save"), false, A::Save),
      button("EDIT", "Undo", I::Undo, tip("undo"), false, A::Undo),
      button("EDIT", "Redo", I::Redo, tip("redo"), false, A::Redo),
      button("STYLE", "Bold", I::FormatBold, tip("bold"), false, A::Bold),
      button("STYLE", "Italic", I::FormatItalic, tip("italic"), false, A::Italic),
      button("STYLE", "Strike", I::FormatStrikethrough, tip("strikethrough"), false, A::Strikethrough),
      button("STYLE", "Inline Code", I::Code, tip("code"), false, A::InlineCode),
      button("STYLE", "Code Block", I::DataObject, tip("code_block"), false, A::CodeBlock),
      button("STYLE", "Link", I::Link, "Insert a link for the selected text", false, A::Link),
      button("STYLE", "Image", I::Image, "Insert an image from a file path or URL", false, A::Image),
      button("STYLE", "Diagram", I::AccountTree, "Create a diagram, then insert it with Done", false, A::Diagram),
      button("STYLE", "Paragraph", I::FormatParagraph, tip("paragraph"), false, A::Paragraph),
      button("STYLE", "Heading 1", I::FormatH1, tip("heading_1"), false, A::Heading1),
      button("STYLE", "Heading 2", I::FormatH2, tip("heading_2"), false, A::Heading2),
      button("STYLE", "Heading 3", I::FormatH3, tip("heading_3"), false, A::Heading3),
      button("STYLE", "Table", I::Table, "Insert a 3 × 2 table", false, A::Table),
      button("STYLE", "Task List", I::Checklist, tip("task_list"), false, A::TaskList),
      button("VIEW", "Pages", I::Article, "Edit with pages, margins, and print layout", v.mode == ViewMode::Pages,
             A::Pages),
      button("VIEW", "Flow", I::Notes, "Edit continuously without page breaks", v.mode == ViewMode::Flow, A::Flow),
      button("VIEW", "Source", I::Markdown, "Edit raw Markdown source", v.mode == ViewMode::Source, A::Source),
  };
  // Stays last, so it forms the sixth group whether its section is called PREVIEW or INSPECTOR.
  out.push_back(panel_toggle_button(v));
  return out;
}

// The smallest window width at which all sections fit the single-row layout for that mode; labels
// need far more room than icons, hence 1012 against 2024 and 3894.
float wide_layout_threshold(ToolbarDisplayMode mode) {
  switch (mode) {
    case ToolbarDisplayMode::Text: return 2024;
    case ToolbarDisplayMode::Icons: return 1012;
    case ToolbarDisplayMode::IconsText: return 3894;
  }
  // Reached only with a value outside the enum; it then behaves like icons only.
  return 1012;
}

namespace reading {

std::vector<ToolbarButton> reading_toolbar_buttons(const ToolbarView& v) {
  // Reading buttons have no section, as their place follows from list order, but they do need an
  // id: it keys the tooltip, the focus handle and the accessibility node.
  auto b = [](std::string id, std::string label, I icon, std::string tooltip, bool active, A action) {
    ToolbarButton out = button("", std::move(label), icon, std::move(tooltip), active, action);
    out.id = std::move(id);
    return out;
  };
  std::vector<ToolbarButton> out = {
      b("reading:open", "Open", I::FolderOpen, command_tooltip("open"), false, A::Open),
      b("reading:find", "Find", I::Search, command_tooltip("find"), v.left_sidebar_shown && v.left_sidebar_tab == 2,
        A::Find),
      b("reading:outline", "Outline", I::LeftPanelOpen, "Show or hide Outline",
        v.left_sidebar_shown && v.left_sidebar_tab == 0, A::ReadingOutline),
  };
  // The arrows come as a pair as soon as either direction has a place. With one place behind and
  // none ahead, Back has opacity 1.0 and Forward 0.4.
  if (!v.back_empty || !v.forward_empty) {
    ToolbarButton back = b("reading:back", "←", I::Article, "Back (Ctrl+Alt+Left)", false, A::Back);
    // The helper needs an icon argument, so the one passed is removed again. With no icon the
    // drawing code shows the label, here the arrow, at any width and in any display mode.
    back.icon.reset();
    back.labelled = false;
    back.opacity = v.back_empty ? 0.4f : 1.0f;
    ToolbarButton forward = b("reading:forward", "→", I::Article, "Forward (Ctrl+Alt+Right)", false, A::Forward);
    forward.icon.reset();
    forward.labelled = false;
    forward.opacity = v.forward_empty ? 0.4f : 1.0f;
    out.push_back(std::move(back));
    out.push_back(std::move(forward));
  }
  // Besides being a button, this entry divides the row: the drawing code puts what is before it on
  // the left and what is after it on the right. Its label is empty, so it is marked as not
  // labelled.
  ToolbarButton actions = b("reading-actions-open", "", I::MoreHoriz, command_tooltip("reading_actions"), false,
                            A::ReadingActions);
  actions.labelled = false;
  out.push_back(std::move(actions));
  out.push_back(b("reading:pages", "Pages", I::Article, "Read with pages and print layout",
                  v.mode == ViewMode::Pages, A::Pages));
  out.push_back(b("reading:flow", "Flow", I::Notes, "Read continuously without page breaks", v.mode == ViewMode::Flow,
                  A::Flow));
  out.push_back(b("reading:source", "Source", I::Markdown, "Read raw Markdown source", v.mode == ViewMode::Source,
                  A::Source));
  return out;
}

}  // namespace reading

// The single entry point for both toolbars, whether by mouse, key or accessibility action.
// Commands of other modules go through hooks, while formatting, view modes and sidebars are
// handled by direct calls or field changes.
void run_toolbar_action(EditorApp& e, ToolbarAction action, ui::Window& w, ui::Context<EditorApp>& cx) {
  using H = ea::EditorAppHooks;
  namespace cmd = editor_app_commands;
  auto style = [&](nd::InlineStyle::Kind kind) { cmd::toggle_inline_style(e, nd::InlineStyle::of(kind), w, cx); };
  auto block = [&](nd::BlockType type) { cmd::set_block_type(e, std::move(type), w, cx); };
  switch (action) {
    case A::ToggleSidebar:
      // Flips visibility alone and leaves the selected tab, so the sidebar comes back on the tab
      // it was hidden with. The field is written directly, so saving and notify must follow for it
      // to be stored and drawn.
      e.show_left_sidebar = !e.show_left_sidebar;
      cmd::save_settings(e, cx);
      cx.notify();
      return;
    case A::New: return run_hook(&H::new_document_with_prompt, e, w, cx);
    case A::Open: return run_hook(&H::show_open_dialog, e, w, cx);
    case A::Save: return run_hook(&H::save_document, e, w, cx);
    case A::Undo: return e.undo(w, cx);
    case A::Redo: return e.redo(w, cx);
    case A::Bold: return style(nd::InlineStyle::Kind::Bold);
    case A::Italic: return style(nd::InlineStyle::Kind::Italic);
    case A::Strikethrough: return style(nd::InlineStyle::Kind::Strikethrough);
    case A::InlineCode: return style(nd::InlineStyle::Kind::Code);
    case A::CodeBlock: return run_hook(&H::set_code_block, e, w, cx);
    case A::Link: return run_hook(&H::begin_insert_link, e, w, cx);
    case A::Image: return run_hook(&H::begin_insert_image, e, w, cx);
    case A::Diagram: return run_hook(&H::open_diagram_gallery, e, w, cx);
    case A::Paragraph: return block(nd::BlockType::paragraph());
    case A::Heading1: return block(nd::BlockType::heading(1));
    case A::Heading2: return block(nd::BlockType::heading(2));
    case A::Heading3: return block(nd::BlockType::heading(3));
    case A::Table: return run_hook(&H::insert_table, e, w, cx);
    case A::TaskList: return block(nd::BlockType::task_list(0, std::nullopt, false));
    case A::Pages: return editor_modes::switch_editor_mode(e, editor_modes::EditorMode::Pages, w, cx);
    case A::Flow: return editor_modes::switch_editor_mode(e, editor_modes::EditorMode::Flow, w, cx);
    // Source has an entry function of its own, unlike Pages and Flow, which share
    // switch_editor_mode.
    case A::Source: return editor_modes::enter_source_mode(e, w, cx);
    case A::TogglePreview: return editor_modes::toggle_source_preview(e, w, cx);
    case A::ToggleInspector:
      // The toolbar shows no Inspector button in Source mode, but the command can still be called
      // from elsewhere. The refusal sets a warning and returns before the sidebar flag is changed
      // or saved.
      if (e.view_mode == ViewMode::Source) {
        e.set_status(kInspectorOnlyInPagesAndFlow, ea::StatusKind::Warning);
        cx.notify();
        return;
      }
      e.show_right_sidebar = !e.show_right_sidebar;
      cmd::save_settings(e, cx);
      cx.notify();
      return;
    case A::Find: return run_hook(&H::open_find, e, w, cx);
    case A::ReadingOutline: {
      // A reference, so the assignment below changes the window's own state.
      auto& tab = editor_app_chrome::chrome_state(cx.app(), e.window_id).left_sidebar_tab;
      // Must be read before the tab is overwritten; afterwards an open sidebar would look as if it
      // were on Outline and would be hidden. Hidden gives shown on Outline, open on Find gives a
      // switch to Outline, and open on Outline gives hidden.
      const bool showing_outline = e.show_left_sidebar && tab == editor_app_chrome::SidebarTab::Outline;
      tab = editor_app_chrome::SidebarTab::Outline;
      e.show_left_sidebar = !showing_outline;
      cmd::save_settings(e, cx);
      cx.notify();
      return;
    }
    case A::Back: return run_hook(&H::navigate_back, e, w, cx);
    case A::Forward: return run_hook(&H::navigate_forward, e, w, cx);
    case A::ReadingActions: return run_hook(&H::open_reading_actions, e, w, cx);
  }
}

}  // namespace toolbar
