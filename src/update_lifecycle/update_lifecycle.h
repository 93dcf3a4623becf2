// The editor's update life cycle: the controller's surroundings in the
// program (settings, the plain manifest check, the session store, the
// windows' status lines and the update banner's record), the first windows
// at launch (a pending update-restart session restored, or one plain
// window), the quit pass's consultation of the controller, and the restart
// for the update ("Install and restart").
//
// Contract:
// - The launch looks for a pending session on the background executor and
//   opens no window until it knows; a document named on the command line
//   opens at once and leaves any session untouched.
// - The restart never drops unsaved work: every window goes through the
//   quit pass's save-or-discard prompt first, and any failure or Cancel
//   makes every window editable again, removes this attempt's session file,
//   tells the helper to stand down and returns the controller to
//   ReadyToInstall with the reason.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_runtime/app_actions.h"
#include "nuv_windows_update/editor_backend.h"
#include "platform/ui/ui.h"
#include "update_session/session_store.h"

namespace update_lifecycle {

namespace ui = platform::ui;

inline constexpr std::string_view kUnreadablePrefix = "Update session could not be read: ";
inline constexpr std::string_view kUnreadableSuffix = ". The checkpoint has been kept.";
inline constexpr std::string_view kCheckpointFailed =
    "Update canceled because an editor changed or recovery could not be queued";
inline constexpr std::string_view kEditorChanged = "Update canceled because an editor changed";
inline constexpr std::string_view kEditorChangedBeforeRestart = "Update canceled because an editor changed before restart";
inline constexpr std::string_view kRecoveryNotRemoved = "Update canceled because a recovery copy could not be removed";
inline constexpr std::string_view kCleanupFailed = "Update session cleanup failed: ";

// The build's and the settings' values the program passes in.
struct Config {
  std::string running_version;
  // The plain manifest's address (a setting; the build gives its default).
  std::string manifest_url;
  // Tests only: a certificate authority for a local release service.
  std::string extra_ca_file;
  // The update back end; none: built from the system's update services.
  std::shared_ptr<nuv_windows_update::UpdateBackend> backend;
};

// Installs the controller's environment, the banner's link to it, the quit
// pass's hooks and the launch. Nothing runs until the first window asks.
void install_updates(ui::App& app, Config config);

// ---- Launch ----

using Lookup = std::expected<std::optional<update_session::UpdateSession>, std::string>;

// Background: the session to restore, nothing, or why the session file
// could not be read. A stale unarmed session of an editor that has exited
// is removed here.
Lookup find_restorable_session(const update_session::UpdateSessionStore& store, const std::string& running_version,
                               std::optional<std::string> running_executable);
// UI thread: opens the session's windows or one plain window.
void open_launch_windows(ui::App& app, Lookup lookup, const app_runtime::MainWindowSlot& slot);
// "Update session could not be read: " + error + ". The checkpoint has been kept." in the window.
void report_unreadable_session(ui::App& app, ui::WindowId window, const std::string& error);

// ---- Restart ----

inline constexpr std::string_view kSessionInUse = "The unfinished update session belongs to a running NUV";

// Removes the pending session that keeps a new update from starting, on
// the user's word: a damaged file, or the record of a restart whose editor
// has exited and that this start did not restore. A session whose editor
// still runs, or that is being restored, stays; the reason is the
// controller's error text.
void discard_unfinished_session(ui::App& app);

// The "Install and restart" button.
void install_and_restart(ui::App& app);
// Every recorded window is still a main window and still holds the
// document its prompt confirmed, and no other main window is open.
bool windows_unchanged(ui::App& app, const std::vector<app_runtime::WindowRecord>& records);

}  // namespace update_lifecycle
