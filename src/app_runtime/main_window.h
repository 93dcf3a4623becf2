// The main window: a window whose root view is the editor, held in the one
// shared MainWindowSlot, opened, shown, given documents and closed through
// the operations here.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/ui.h"

namespace app_runtime {

namespace ui = platform::ui;

inline constexpr std::string_view kProductName = "NUV \u2014 Quillane";
inline constexpr std::string_view kVersion = "1.17.127";
inline constexpr std::string_view kUserAgent = "NUV/1.17.127";
inline constexpr std::string_view kOpenFailedPrefix = "Failed to open window: ";

// "NUV — Quillane — v1.17.127"
std::string main_window_title();
// Origin (50, 50), 1280 x 850, self-drawn title bar, no minimum size.
ui::WindowOptions main_window_options();

// What the save-or-discard prompt of one window ended with (Cancel aside).
enum class PromptOutcome : uint8_t { Saved, Discarded, NothingToSave };

using WindowResult = std::expected<void, ui::WindowGone>;

// The editor view as the shell sees it: each operation is an update of the
// main window's root view and fails with WindowGone when the window no
// longer exists or its root is not the editor. The program binds these to
// the editor view once (set_main_window_view).
struct MainWindowView {
  // Opens a window with `options` whose root is a new editor for `path`; the
  // window's keyboard focus goes to the editor's focus handle.
  std::function<std::expected<ui::WindowId, std::string>(ui::App&, const ui::WindowOptions&,
                                                         std::optional<std::string>)>
      open;
  // Whether the window's root view is the editor.
  std::function<bool(const ui::Window&)> is_main;
  std::function<WindowResult(ui::App&, ui::WindowId, std::string)> open_path_with_prompt;
  std::function<WindowResult(ui::App&, ui::WindowId)> open_settings;
  std::function<WindowResult(ui::App&, ui::WindowId)> open_onboarding;
  // Sets the window status to a warning with this text and redraws.
  std::function<WindowResult(ui::App&, ui::WindowId, std::string)> show_warning;
  // Shows the window's own open-failure message for this reason and redraws.
  std::function<WindowResult(ui::App&, ui::WindowId, std::string)> show_open_failure;
  // The close request: asks "Save changes before closing this window?" when
  // needed and closes the window itself (close_main_window_now).
  std::function<WindowResult(ui::App&, ui::WindowId)> close_with_prompt;
  // Starts the window's save-or-discard flow with the question; none when the
  // window refuses to leave its document. The task yields none on Cancel.
  std::function<std::expected<std::optional<ui::Task<std::optional<PromptOutcome>>>, ui::WindowGone>(
      ui::App&, ui::WindowId, std::string)>
      confirm_unsaved_changes;
  // Still holds the document state the prompt confirmed (reports its own
  // cancellation message when not).
  std::function<std::expected<bool, ui::WindowGone>(ui::App&, ui::WindowId, PromptOutcome)>
      confirm_document_unchanged;
  std::function<std::expected<bool, ui::WindowGone>(ui::App&, ui::WindowId)> discard_recovery_copy;
  std::function<WindowResult(ui::App&, ui::WindowId)> update_recovery_copy;
};

void set_main_window_view(ui::App& app, MainWindowView view);
const MainWindowView& main_window_view(ui::App& app);

// Program-level services that the shell cannot reach through the framework:
// bringing the application to the front and ending its event loop.
struct ApplicationControl {
  std::function<void()> activate;
  std::function<void()> quit;
};
void set_application_control(ui::App& app, ApplicationControl control);
ApplicationControl& application_control(ui::App& app);

// The shared holder of at most one main window (UI thread only).
struct MainWindowState {
  std::optional<ui::WindowId> window;
};
using MainWindowSlot = std::shared_ptr<MainWindowState>;
inline MainWindowSlot make_main_window_slot() { return std::make_shared<MainWindowState>(); }

// The ids of open windows whose root view is the editor, in the framework's
// window order.
std::vector<ui::WindowId> main_windows(ui::App& app);

// Opens a main window (optionally on a document); on failure writes
// "Failed to open window: " and the error to standard error and returns none.
std::optional<ui::WindowId> open_main_window(ui::App& app, std::optional<std::string> path);
// Activates the application, then the slot's window, or opens a new empty
// main window into the slot when that one is gone.
void show_main_window(const MainWindowSlot& slot, ui::App& app);
// Opens the document in a living main window (with the unsaved-changes
// prompt) and brings it to the front.
WindowResult open_in_main_window(ui::App& app, ui::WindowId window, std::string path);
// Opens a new main window on the document and stores it in the slot.
void open_main_window_with_document(ui::App& app, std::string path, const MainWindowSlot& slot);

// The close request of a main window from the window system: the window
// stays open and the editor's close prompt decides (and closes it itself).
// Registered by the window root on every main window.
void install_close_handler(ui::App& app, ui::WindowId window);
// Closes a main window whose close prompt has been answered.
void close_main_window_now(ui::App& app, ui::WindowId window);

}  // namespace app_runtime
