// Documents opened from a public repository link: the banner that names the
// shown snapshot's origin, version and fetch time with its actions, and the
// dialog in which a link is entered. The fetching itself belongs to the
// remote documents service, which the window reaches through
// RemoteDocumentService (an application global) and which keeps each
// window's RemoteDocumentState up to date.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor_app/editor_app.h"
#include "platform/ui/ui.h"
#include "text_input/text_input.h"
#include "theme/palette.h"

namespace editor_app_dialogs {

namespace ui = platform::ui;
using nuv::editor_app::EditorApp;

enum class RepositoryProvider : std::uint8_t { GitHub, GitLab };

struct RepositoryLink {
  RepositoryProvider provider = RepositoryProvider::GitHub;
  std::vector<std::string> project_segments;
  std::string reference;
  std::vector<std::string> path_segments;
};

struct RemoteSnapshot {
  RepositoryLink link;
  std::string commit;  // 40 or 64 ASCII characters
  std::shared_ptr<const std::string> source;
  std::int64_t fetched_at = 0;  // Unix time in seconds
};

struct RemoteLinkDialog {
  ui::Entity<text_input::TextInput> url_input;
  ui::Subscription url_input_subscription;
  ui::FocusHandle saved_copy_focus, cancel_focus, open_focus;
};

// A window's repository document, kept by the remote documents service.
struct RemoteDocumentState {
  std::shared_ptr<const RemoteSnapshot> source;
  bool from_saved_copy = false;
  std::optional<ui::Task<void>> load_task;  // set while a load runs
  std::uint64_t load_generation = 0;
  std::optional<std::string> link_error;
  std::optional<RemoteLinkDialog> dialog;
};
RemoteDocumentState& remote_state(const EditorApp& e, ui::App& app);

// What the remote documents service offers the window.
struct RemoteDocumentService {
  // Checks the link and starts its load (from the saved copy when asked); a
  // refused link goes to the state's link_error. Closing the dialog on
  // success and the error on failure are the service's.
  std::function<void(EditorApp&, std::string url, bool saved_copy, ui::Window&, ui::Context<EditorApp>&)> open_link;
  std::function<void(EditorApp&, ui::Window&, ui::Context<EditorApp>&)> refresh;
  // The web page of the file at a version.
  std::function<std::string(const RepositoryLink&, std::string_view version)> original_file_url;
};

// Texts of the banner.
std::string remote_title(const RepositoryLink& link);
std::string remote_version_label(const RepositoryLink& link, std::string_view commit);
// The local date and time to the minute, "2025-03-07 09:05"; empty outside
// the years -9999 to 9999.
std::string remote_fetch_time(std::int64_t unix_seconds);
std::string remote_detail_line(const RemoteSnapshot& snapshot, bool from_saved_copy);

void show_open_link_dialog(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
void close_open_link_dialog(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
void open_repository_link(EditorApp& e, bool saved_copy, ui::Window& window, ui::Context<EditorApp>& cx);

std::optional<ui::AnyElement> render_remote_source_banner(EditorApp& e, ui::Window& window,
                                                          ui::Context<EditorApp>& cx, const theme::InterfacePalette& p);
std::optional<ui::AnyElement> render_open_link_dialog(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx,
                                                      const theme::InterfacePalette& p);

}  // namespace editor_app_dialogs
