// The main window's recovery copy: every few seconds, and when a flow asks,
// the window hands a snapshot of its unsaved document to its recovery writer;
// the copy is removed once the document has nothing unsaved or is replaced.
#pragma once

#include <chrono>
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

// Installs the recovery entry points into the window hooks; the timer starts
// when a window hands over its start-up document. Install after the document
// life cycle.
void install_draft_recovery(ui::App& app);

}  // namespace nuv::draft_recovery_window
