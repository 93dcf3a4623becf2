// Repository documents in the main window: the service the open-link dialog
// and the repository banner call. A load fetches on the HTTP runtime (the
// UI thread only waits), builds the block editors 64 blocks per turn, and
// installs the snapshot read-only only while the window's document is the
// one the load started from; a cancelled or superseded load touches nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "editor_app/editor_app.h"
#include "platform/ui/ui.h"
#include "remote_document/fetch.h"

namespace editor_app_remote_document {

namespace ui = platform::ui;
using nuv::editor_app::EditorApp;
using Ctx = ui::Context<EditorApp>;

inline constexpr std::size_t REMOTE_BLOCK_CHUNK = 64;

inline constexpr std::string_view kPausedForUpdate = "Repository loading paused while preparing the update.";
inline constexpr std::string_view kChangedWhileLoading = "The current document changed while loading. Try the link again.";
inline constexpr std::string_view kOpenedForReading = "Repository snapshot opened for reading. Save a local copy to edit.";
inline constexpr std::string_view kAlreadyLatest = "You already have the latest repository version.";
inline constexpr std::string_view kClearSelection = "Clear the text selection, then refresh to open the new version.";
inline constexpr std::string_view kSnapshotUpdated = "Repository snapshot updated.";
inline constexpr std::string_view kCopyNotSaved = "Opened the repository file, but could not save an offline copy.";
inline constexpr std::string_view kSaveQuestion = "Save changes before opening the repository snapshot?";

// Where fetches reach the providers; tests point it at a local server.
struct RemoteDocumentSettings {
  remote_document::ProviderOrigins origins = remote_document::default_origins();
  remote_document::FetchOptions fetch;
};

// The snapshot a window shows, if any.
remote_document::SharedSnapshot shown_snapshot(const EditorApp& e, ui::App& app);

// Starts a fetch of the link and the window's load for it (nothing while an
// update is prepared).
void open_remote_snapshot(EditorApp& e, remote_document::FetchMode mode, remote_document::RepositoryLink link,
                          ui::Window& window, Ctx& cx);
void refresh_remote_document(EditorApp& e, ui::Window& window, Ctx& cx);
// Ends the running load without aborting it and shows the text as a warning
// (status line and the dialog's error line).
void cancel_remote_load_with_status(EditorApp& e, std::string_view text, Ctx& cx);

// Provides the remote documents service; install before the dialogs.
void install_remote_document(ui::App& app, RemoteDocumentSettings settings = {});

}  // namespace editor_app_remote_document
