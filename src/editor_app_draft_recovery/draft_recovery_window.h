// The main window's recovery copy: every few seconds, and when a flow asks,
// the window hands a snapshot of its unsaved document to its recovery writer;
// the copy is removed once the document has nothing unsaved or is replaced.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "editor_app/editor_app.h"

namespace nuv::draft_recovery_window {

namespace ui = platform::ui;
using editor_app::EditorApp;

inline constexpr std::chrono::seconds kRecoveryInterval{5};

inline constexpr std::string_view kUpdateFailed = "Recovery copy could not be updated: ";
inline constexpr std::string_view kUnavailable = "Recovery copy unavailable: ";
inline constexpr std::string_view kQueueFailed = "Recovery copy could not be queued: ";
inline constexpr std::string_view kRemoveFailed = "Recovery copy could not be removed: ";

// The start-up offer.
inline constexpr std::string_view kOfferTitle = "Recover unsaved work?";
inline constexpr std::string_view kOfferLead = "NUV found an unsaved recovery copy of ";
inline constexpr std::string_view kOfferTail =
    ". Restore opens an unsaved copy and leaves the original file unchanged.";
inline constexpr std::string_view kRestoreButton = "Restore";
inline constexpr std::string_view kDiscardButton = "Discard recovery copy";
inline constexpr std::string_view kLaterButton = "Later";
inline constexpr std::string_view kUnavailableTitle = "Recovery copy unavailable";
inline constexpr std::string_view kRecoveredLead = "Recovered unsaved copy of ";
inline constexpr std::string_view kRecoveredUntitled = "an untitled document";
inline constexpr std::string_view kRecoveredTail = ". Save As to keep it; the original file is unchanged.";

// Queues a snapshot when the document has unsaved changes that differ from
// the last queued one; removes the copy when nothing is unsaved; reports a
// failed earlier write.
void update_recovery_copy(EditorApp& editor, ui::Window& window, ui::Context<EditorApp>& cx);

// Removes the window's copy (waiting for the writer); false with a status
// message when it could not be removed.
bool discard_recovery_copy(EditorApp& editor, ui::Window& window, ui::Context<EditorApp>& cx);

// Starts the window's recovery timer (once per window): every
// kRecoveryInterval it runs update_recovery_copy; when the window has gone it
// ends and lets the writer finish what it was given.
void start_recovery_timer(EditorApp& editor, ui::Context<EditorApp>& cx);

// Whether the window has a recovery writer.
bool has_recovery_writer(const EditorApp& editor, ui::App& app);
// Waits until the window's writer has handled everything queued so far.
void flush_recovery_copy(const EditorApp& editor, ui::App& app);

// Turns the recovery copy at `copy_path` into the window's unsaved, untitled
// document and takes the copy over (it now belongs to this process and is
// kept up to date by the window). Any failure comes before the window is
// touched and is returned as its text.
std::expected<void, std::string> restore_recovery_copy(EditorApp& editor, const std::string& copy_path,
                                                       ui::Window& window, ui::Context<EditorApp>& cx);

// The start-up offer of a window: the first window of the application scans
// the recovery folder in the background; each copy left by a process that no
// longer runs is offered in its own dialog (Restore, Discard recovery copy,
// Later). Once the offer is settled, and only if the window was not touched
// meanwhile, `open_startup` opens the start-up document.
using StartupOpener = std::function<void(EditorApp&, std::optional<std::string>, ui::Window&, ui::Context<EditorApp>&)>;
void offer_recovery_copies(EditorApp& editor, std::optional<std::string> startup_path, StartupOpener open_startup,
                           ui::Window& window, ui::Context<EditorApp>& cx);

// Installs the recovery entry points into the window hooks; when a window
// hands over its start-up document its timer starts and the offer runs
// before the document opens. Install after the document life cycle.
void install_draft_recovery(ui::App& app);

}  // namespace nuv::draft_recovery_window
