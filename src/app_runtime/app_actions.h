// The application-wide actions (show the main window, settings, onboarding,
// quit) that work without a focused window, and the quit flow: the
// save-or-discard pass over every main window, the update client's veto and
// the final clean-up.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_runtime/main_window.h"
#include "platform/ui/ui.h"

namespace app_runtime {

inline constexpr std::string_view kQuitQuestion = "Save changes before quitting?";
inline constexpr std::string_view kUpdateRestartQuestion =
    "Save changes before installing the update and restarting NUV?";
inline constexpr std::string_view kQuitCanceledPrefix = "Quit canceled: ";

// Set while a quit is under way; serialises quit requests.
using QuitFlag = std::shared_ptr<bool>;
inline QuitFlag make_quit_flag() { return std::make_shared<bool>(false); }

// What the quit flow needs of the application's update controller. Without
// a configured updater nothing is installing, nothing vetoes a quit and no
// package is kept.
struct UpdateLifecycle {
  // The controller is installing an update ("Installing the update…").
  std::function<bool()> installing;
  // Runs on the background executor; a message vetoes the quit.
  std::function<std::optional<std::string>()> quit_check;
  // Whether the update client keeps its downloaded package at exit.
  std::function<bool()> keep_downloaded_package;
  // Drops the downloaded package and publishes the controller's state.
  std::function<void()> discard_download;
  // Opens the first window(s): the document's window when a path is given
  // (no session is looked for), else the windows of a pending update-restart
  // session or one plain main window, which it may open later (after a look
  // on the background executor). It fills the slot with the window it opens
  // or activates.
  std::function<void(std::optional<std::string> path, const MainWindowSlot&, ui::App&)> launch;
};
void set_update_lifecycle(ui::App& app, UpdateLifecycle lifecycle);
UpdateLifecycle& update_lifecycle(ui::App& app);

// One main window that completed its save-or-discard prompt.
struct WindowRecord {
  ui::WindowId window = 0;
  PromptOutcome outcome = PromptOutcome::NothingToSave;
  friend bool operator==(const WindowRecord&, const WindowRecord&) = default;
};

// Runs every main window's save-or-discard prompt in turn with the question;
// none when a window cancels, refuses or is gone (later windows are not asked).
ui::Task<std::optional<std::vector<WindowRecord>>> save_all_windows(ui::AsyncApp cx, std::string question);

// The four listeners' effects.
void open_settings_from_main_window(const MainWindowSlot& slot, ui::App& app);
void open_onboarding_from_main_window(const MainWindowSlot& slot, ui::App& app);
// Starts the quit task unless a quit is under way or an update installs.
void request_quit(const QuitFlag& quitting, ui::App& app);

// The quit task: prompts, the update veto, then finish_quit.
ui::Task<void> quit_application(ui::AsyncApp cx, QuitFlag quitting);
// The update client's veto check on the background executor.
ui::Task<std::optional<std::string>> start_update_quit_check(ui::App& app);
// "Quit canceled: " and the message in every main window's status line.
void report_quit_canceled(ui::App& app, const std::string& message);
void show_quit_canceled(ui::App& app, ui::WindowId window, const std::string& message);
// Quits when the prompted windows are still the main windows, still hold the
// confirmed documents and their recovery copies are gone; true when it quit.
bool finish_quit(ui::App& app, const std::vector<WindowRecord>& records);
// Every recorded window is open and unchanged since its prompt.
bool confirm_saved_windows(ui::App& app, const std::vector<WindowRecord>& records);
// Removes the recovery copies of the recorded windows; when one removal
// fails, queues fresh copies for all of them and answers false.
bool clear_recovery_for_quit(ui::App& app, const std::vector<WindowRecord>& records);

// Registers the four application-level listeners, in this order: show main
// window, settings, onboarding (each with a share of the slot) and quit
// (with the quit flag). The action types are the editor's.
template <class ShowMainWindow, class OpenSettings, class OpenOnboarding, class QuitApplication>
void register_application_actions(ui::App& app, const MainWindowSlot& slot, const QuitFlag& quitting) {
  app.on_action<ShowMainWindow>([slot](const ShowMainWindow&, ui::App& a) { show_main_window(slot, a); });
  app.on_action<OpenSettings>([slot](const OpenSettings&, ui::App& a) { open_settings_from_main_window(slot, a); });
  app.on_action<OpenOnboarding>(
      [slot](const OpenOnboarding&, ui::App& a) { open_onboarding_from_main_window(slot, a); });
  app.on_action<QuitApplication>([quitting](const QuitApplication&, ui::App& a) { request_quit(quitting, a); });
}

}  // namespace app_runtime
