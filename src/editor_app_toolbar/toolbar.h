// The toolbars of the main window: the editing toolbar shown while the
// document is unlocked for editing and the reading toolbar shown while it is
// locked, with what both share: the command table and its tooltip texts, the
// icon set, the display modes and the content of a button.
//
// Contract:
// - The toolbars keep no state: they are drawn from EditorApp (and the
//   chrome's sidebar tab and the navigation history) through ToolbarView, the
//   viewport width and the palette, and built again whenever one of those
//   changes, so active flags, labels and the layout follow the window of the
//   moment; a frame in which none changed reuses the last ones.
// - What a toolbar holds is a plain list of ToolbarButton values
//   (editing_toolbar_buttons, reading_toolbar_buttons) that the view draws;
//   each button names one ToolbarAction, and run_toolbar_action carries it
//   out through an operation of another subsystem. No button is ever
//   disabled: a command that may not run refuses inside itself (the edit
//   gate and the status line).
// - UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor_app/editor_app.h"
#include "platform/ui/ui.h"
#include "theme/palette.h"

namespace toolbar {

namespace ui = platform::ui;
using nuv::editor_app::EditorApp;
using nuv::editor_app::ViewMode;
using theme::InterfacePalette;

enum class ToolbarDisplayMode : std::uint8_t { Text = 0, Icons = 1, IconsText = 2 };

// The icons toolbar buttons can carry, in the order of their names.
enum class ToolbarIcon : std::uint8_t {
  CreateFile, Article, Code, Checklist, DataObject, AccountTree, FolderOpen, FormatBold, FormatH1, FormatH2,
  FormatH3, FormatItalic, FormatParagraph, FormatStrikethrough, Help, Image, ImportDocument, LeftPanelOpen, Link,
  Markdown, MoreHoriz, Notes, Redo, RightPanelOpen, Save, SaveAs, Search, Settings, Table, Undo
};
inline constexpr std::size_t kToolbarIconCount = 30;
// "icons/material/" + the icon's name + ".svg".
std::string icon_path(ToolbarIcon icon);

struct ToolbarCommand {
  std::string_view id;
  std::string_view label;
  std::string_view shortcut;  // display text only; the key map binds the keys
};
extern const std::array<ToolbarCommand, 31> TOOLBAR_COMMANDS;

// "Label (Shortcut)" for an id of the table (exact match); the id itself otherwise.
std::string command_tooltip(std::string_view id);

// What a button runs.
enum class ToolbarAction : std::uint8_t {
  ToggleSidebar, New, Open, Save, Undo, Redo, Bold, Italic, Strikethrough, InlineCode, CodeBlock, Link, Image,
  Diagram, Paragraph, Heading1, Heading2, Heading3, Table, TaskList, Pages, Flow, Source, TogglePreview,
  ToggleInspector, Find, ReadingOutline, Back, Forward, ReadingActions
};

inline constexpr std::string_view kInspectorOnlyInPagesAndFlow = "Inspector is available in Pages and Flow modes";

// The window state the toolbars read.
struct ToolbarView {
  bool editing_unlocked = true;
  ViewMode mode = ViewMode::Pages;
  ToolbarDisplayMode display = ToolbarDisplayMode::Icons;
  bool left_sidebar_shown = false;
  std::uint8_t left_sidebar_tab = 0;  // 0 Outline, 1 Files, 2 Find
  bool right_sidebar_shown = false;
  bool source_preview_shown = false;
  bool back_empty = true, forward_empty = true;
  bool operator==(const ToolbarView&) const = default;
};
ToolbarView toolbar_view(const EditorApp& e, ui::App& app);

struct ToolbarButton {
  std::string section;  // editing toolbar: PANEL, FILE, EDIT, STYLE, VIEW, PREVIEW or INSPECTOR
  std::string id;       // reading toolbar: the element id
  std::string label;
  std::optional<ToolbarIcon> icon;
  std::string tooltip;
  bool active = false;
  ToolbarAction action = ToolbarAction::New;
  bool labelled = true;   // reading toolbar: the content follows the display mode and width
  float opacity = 1.0f;
  bool operator==(const ToolbarButton&) const = default;
};

std::vector<ToolbarButton> editing_toolbar_buttons(const ToolbarView& view);
// Preview in Source mode, Inspector in Pages and Flow.
ToolbarButton panel_toggle_button(const ToolbarView& view);

// The viewport width from which the editing toolbar takes one row.
float wide_layout_threshold(ToolbarDisplayMode mode);

// Carries out a button's command on the window.
void run_toolbar_action(EditorApp& e, ToolbarAction action, ui::Window& window, ui::Context<EditorApp>& cx);

// The inside of a button for the display mode.
ui::AnyElement button_content(ToolbarDisplayMode mode, std::optional<ToolbarIcon> icon, std::string_view label,
                              bool active, const InterfacePalette& palette);
// One section: a wrapping row of its buttons.
ui::Div toolbar_section(std::string_view title, std::vector<ui::AnyElement> buttons);

// The editing toolbar while editing is unlocked, else the reading toolbar.
ui::AnyElement render_toolbars(EditorApp& e, float viewport_width, ui::Window& window, ui::Context<EditorApp>& cx,
                               const InterfacePalette& palette);

namespace reading {
// Labels show from this viewport width; below it the labelled buttons show icons only.
inline constexpr float kLabelWidth = 1100;
std::vector<ToolbarButton> reading_toolbar_buttons(const ToolbarView& view);
ui::AnyElement reading_button_content(ToolbarDisplayMode mode, ToolbarIcon icon, std::string_view label,
                                      float viewport_width, const InterfacePalette& palette);
ui::AnyElement render_reading_toolbar(EditorApp& e, float viewport_width, ui::Window& window,
                                      ui::Context<EditorApp>& cx, const InterfacePalette& palette);
}  // namespace reading

// Installs the toolbar as the window's toolbar hook.
void install_toolbar(ui::App& app);

}  // namespace toolbar
