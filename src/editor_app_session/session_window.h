// A main window's part in an update restart: the WindowSession built from
// its live state before the restart, and after it the session that the new
// window takes and applies once its document question is settled (view
// mode, zoom, focus mode, editing intent, Source caret, open documents, then
// on the next frame the scroll position), reporting whether it was restored.
//
// Contract:
// - Every session a window takes leads to exactly one report: false from
//   the restore when the session no longer fits the window (another
//   document, unsaved changes, a document that did not open), else from
//   the scroll step on the next frame (false when the document changed
//   meanwhile). Nothing on disk changes either way.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "editor_app/editor_app.h"
#include "editor_app_session/window_session.h"

namespace nuv::editor_app_session {

namespace ui = platform::ui;
using editor_app::EditorApp;
using Ctx = ui::Context<EditorApp>;

inline constexpr std::string_view kSessionNotReopened =
    "An update session file could not be reopened. The restart checkpoint has been kept; your files were not changed.";

// The sessions an update restart left for the windows it opens, in window
// order, and where each window's outcome goes (none: nobody counts them).
struct PendingWindowSessions {
  std::vector<WindowSession> waiting;
  std::size_t taken = 0;
  std::function<void(bool restored)> report;
};
void set_pending_window_sessions(ui::App& app, std::vector<WindowSession> sessions,
                                 std::function<void(bool restored)> report);

// The window's record as the restart stores it.
WindowSession window_session(EditorApp& e, Ctx& cx);

// Holds `session` as the window's pending session (replacing an older one).
void hold_pending_session(EditorApp& e, WindowSession session, ui::App& app);
// Applies the pending session when it fits; see the contract.
void restore_window_session(EditorApp& e, bool document_ready, ui::Window& window, Ctx& cx);
// The next frame's step of a restore.
void apply_session_scroll(EditorApp& e, ui::Window& window, Ctx& cx);
void report_session_restore(EditorApp& e, bool restored, ui::App& app);
// Whether the window still waits to restore a session (pending or scroll).
bool session_restore_pending(const EditorApp& e, ui::App& app);

// New windows take the next waiting session at their start-up document and
// restore it when its document is installed or fails to load.
void install_window_session(ui::App& app);

}  // namespace nuv::editor_app_session
