// The main window's dialogs, banners and small windows: the diagram export
// dialog, drawn as a modal card above the window;
// the update banners above the document; the help and about windows.
//
// The window keeps one DialogState per main window in an application-wide
// store; every frame rebuilds the dialogs from it. The module installs its
// entry points into EditorAppHooks (install_dialogs) and draws its overlays by
// wrapping the window frame that the chrome installed before it.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor_app/editor_app.h"
#include "editor_app_dialogs/update_state.h"
#include "editor_app_diagrams/diagram_export_dialog.h"
#include "platform/ui/ui.h"
#include "theme/palette.h"

namespace editor_app_dialogs {

namespace ui = platform::ui;
using nuv::editor_app::EditorApp;
using theme::InterfacePalette;

// ---- Diagram export ---------------------------------------------------------------

struct DiagramExportDialog {
  editor_app_diagrams::DiagramExportDialogState state;
  ui::FocusHandle dialog_focus;
  std::array<ui::FocusHandle, 9> control_focus;
};

// ---- Per-window state ----------------------------------------------------------------

struct DialogState {
  std::optional<DiagramExportDialog> diagram_export;
  std::uint64_t next_dialog_id = 1;
  // The running preparation of a diagram export (dropped to cancel it).
  std::optional<ui::Task<void>> export_task;
  // Focus handles of the banner controls.
  std::optional<ui::FocusHandle> dismiss_focus;
};

DialogState& dialog_state(ui::App& app, ui::WindowId window);

// ---- Operations (also what the keys and buttons run) ---------------------------------

// Opens the diagram export dialog for the Mermaid block at `block` (format 0
// SVG, 1 PNG); replaces a dialog already open.
void open_diagram_export_dialog(EditorApp& e, std::size_t block, std::uint8_t format, ui::Window& window,
                                ui::Context<EditorApp>& cx);
void set_diagram_export_option(EditorApp& e, std::string_view group, std::size_t index, ui::Context<EditorApp>& cx);
// Prepares the image in the background, then asks where to save it and
// writes it atomically.
void confirm_diagram_export(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
void close_diagram_export_dialog(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);

// ---- Rendering --------------------------------------------------------------------------

// The modal dialog on top, if any (one at a time, in priority order).
std::optional<ui::AnyElement> render_dialog_overlay(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx,
                                                    const InterfacePalette& p);
// The update banner for the window's copy of the update status, if any.
std::optional<ui::AnyElement> render_update_banner(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx,
                                                   const InterfacePalette& p);

// The in-editor update's actions: its phase's button (download, cancel or
// install) and the auto-download switch; the banner and the settings window
// show it.
ui::Div auto_download_control(const DirectUpdate& u, const UpdateController& c, const InterfacePalette& p);

// ---- Small windows ------------------------------------------------------------------------

inline constexpr std::string_view kProgramVersion = "1.17.127";

inline constexpr std::string_view kHelpOpened = "Help opened";
inline constexpr std::string_view kHelpCouldNotOpen = "Help could not open: ";
inline constexpr std::string_view kAboutOpened = "About NUV opened";
inline constexpr std::string_view kAboutCouldNotOpen = "About NUV could not open: ";
inline constexpr std::string_view kHelpHeaderTitle = "NUV Help";
inline constexpr std::string_view kHelpHeaderSubtitle = "Local-first document editor";
// Opens the user guide ("NUV User Guide") on its first topic in the given
// appearance, in a window of its own brought to the front.
std::expected<void, std::string> open_help_window(ui::App& app, bool dark);
// Opens the about window in the given appearance, brought to the front.
std::expected<void, std::string> open_about_window(ui::App& app, bool dark);

// ---- Print dialog ------------------------------------------------------------------------

inline constexpr std::string_view kNoPrinters = "No printers detected. Print will use system default.";
// The printers a platform names for the window's print dialog (an app
// global; none where the platform lists none).
struct AvailablePrinters {
  std::vector<std::string> names;
};
void select_printer(EditorApp& e, std::string name, ui::Context<EditorApp>& cx);
void close_print_dialog(EditorApp& e, ui::Context<EditorApp>& cx);
// Starts printing; the dialog stays open until the job's result.
void print_from_dialog(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
std::optional<ui::AnyElement> render_print_dialog(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx,
                                                  const InterfacePalette& p);

// Installs the entry points into the window hooks. Call after the window
// chrome is installed: the overlays are drawn over its frame.
void install_dialogs(ui::App& app);

}  // namespace editor_app_dialogs
