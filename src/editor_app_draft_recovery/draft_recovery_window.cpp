#include "editor_app_draft_recovery/draft_recovery_window.h"

#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "draft_recovery/writer.h"
#include "editor_app/hooks.h"
#include "editor_app_document_file/document_file.h"
#include "editor_app_file_permissions/file_permissions.h"
#include "platform/os/paths.h"

namespace nuv::draft_recovery_window {

namespace dr = ::draft_recovery;
namespace os = platform::os;
using editor_app::EditorAppHooks;
using editor_app::StatusKind;
using Ctx = ui::Context<EditorApp>;

namespace {

// What was last handed to the writer.
struct QueuedCopy {
  std::string markdown;
  document_style::DocumentStyle style;
  std::optional<std::string> path;
};

struct WindowRecovery {
  std::optional<dr::RecoveryWriter> writer;
  std::optional<QueuedCopy> last_queued;
  bool timer_started = false;
};

// Per-window state, keyed by window id. Held through a pointer so that the
// map can be moved into the app's globals.
struct RecoveryWindows {
  std::shared_ptr<std::map<ui::WindowId, WindowRecovery>> windows =
      std::make_shared<std::map<ui::WindowId, WindowRecovery>>();
};

WindowRecovery& state_of(ui::App& app, ui::WindowId id) {
  if (!app.has_global<RecoveryWindows>()) app.set_global(RecoveryWindows{});
  return (*app.global<RecoveryWindows>().windows)[id];
}

WindowRecovery* find_state(ui::App& app, ui::WindowId id) {
  auto* all = app.try_global<RecoveryWindows>();
  if (!all) return nullptr;
  auto it = all->windows->find(id);
  return it == all->windows->end() ? nullptr : &it->second;
}

bool paths_match(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) return !a && !b;
  return os::paths_equal(*a, *b, os::native_path_flavor());
}

bool unsaved(EditorApp& e, ui::App& app) {
  auto* h = app.try_global<EditorAppHooks>();
  return h && h->has_unsaved_changes && h->has_unsaved_changes(e, app);
}

std::optional<std::string> working_folder() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  if (ec || cwd.empty()) return std::nullopt;
  return cwd.string();
}

}  // namespace

bool discard_recovery_copy(EditorApp& e, ui::Window&, Ctx& cx) {
  WindowRecovery* state = find_state(cx.app(), e.window_id);
  if (!state) return true;
  if (state->writer) {
    if (auto error = state->writer->remove()) {
      e.set_status(std::string(kRemoveFailed) + *error, StatusKind::Warning);
      cx.notify();
      return false;
    }
  }
  state->last_queued.reset();
  return true;
}

void update_recovery_copy(EditorApp& e, ui::Window& window, Ctx& cx) {
  if (e.preparing_update) return;
  ui::App& app = cx.app();
  WindowRecovery& state = state_of(app, e.window_id);
  if (state.writer) {
    if (auto failed = state.writer->take_error()) {
      state.last_queued.reset();
      e.set_status(std::string(kUpdateFailed) + *failed, StatusKind::Warning);
      cx.notify();
    }
  }
  if (!unsaved(e, app)) {
    if (state.last_queued) (void)discard_recovery_copy(e, window, cx);
    return;
  }

  QueuedCopy current{e.markdown_for_kind(true, app), editor_app::document_file::window_style(e),
                     file_permissions::saved_document_path(e, app)};
  if (state.last_queued && state.last_queued->markdown == current.markdown &&
      state.last_queued->style == current.style && paths_match(state.last_queued->path, current.path))
    return;

  if (!state.writer) {
    auto folder = dr::recovery_folder();
    std::expected<dr::RecoveryWriter, std::string> created =
        folder ? dr::RecoveryWriter::create(*folder) : std::unexpected(folder.error());
    if (!created) {
      e.set_status(std::string(kUnavailable) + created.error(), StatusKind::Warning);
      cx.notify();
      return;
    }
    state.writer.emplace(std::move(*created));
  }

  dr::DraftSnapshot snapshot;
  snapshot.owner_pid = static_cast<std::uint32_t>(::getpid());
  snapshot.original_path = current.path;
  auto folder = e.document_folder(app);
  snapshot.base_dir = folder && !folder->empty() ? folder : working_folder();
  snapshot.source = current.markdown;
  snapshot.style = current.style;
  snapshot.modified_at = dr::unix_seconds(std::chrono::system_clock::now());
  if (auto queued = state.writer->write(std::move(snapshot)); !queued) {
    e.set_status(std::string(kQueueFailed) + queued.error(), StatusKind::Warning);
    cx.notify();
    return;
  }
  state.last_queued = std::move(current);
}

void start_recovery_timer(EditorApp& e, Ctx& cx) {
  WindowRecovery& state = state_of(cx.app(), e.window_id);
  if (state.timer_started) return;
  state.timer_started = true;
  const ui::WindowId id = e.window_id;
  cx.spawn([id](ui::WeakEntity<EditorApp> self, ui::AsyncApp async) -> ui::Task<void> {
      for (;;) {
        co_await async.timer(kRecoveryInterval);
        auto ticked = self.update(async, [](EditorApp& ed, Ctx& c) {
          ui::Window* window = c.app().window(ed.window_id);
          if (!window || window->closed()) return false;
          update_recovery_copy(ed, *window, c);
          return true;
        });
        if (!ticked || !*ticked) break;
      }
      // The window has gone: its writer finishes what it was given.
      (void)async.update([id](ui::App& app) {
        if (auto* all = app.try_global<RecoveryWindows>()) all->windows->erase(id);
      });
    }).detach();
}

bool has_recovery_writer(const EditorApp& e, ui::App& app) {
  WindowRecovery* state = find_state(app, e.window_id);
  return state && state->writer.has_value();
}

void flush_recovery_copy(const EditorApp& e, ui::App& app) {
  WindowRecovery* state = find_state(app, e.window_id);
  if (state && state->writer) (void)state->writer->flush();
}

void install_draft_recovery(ui::App& app) {
  if (!app.has_global<EditorAppHooks>()) app.set_global(EditorAppHooks{});
  if (!app.has_global<RecoveryWindows>()) app.set_global(RecoveryWindows{});
  EditorAppHooks& h = app.global<EditorAppHooks>();
  h.update_recovery_copy = update_recovery_copy;
  h.discard_recovery_copy = discard_recovery_copy;
  auto open_startup = h.open_startup_document;
  h.open_startup_document = [open_startup](EditorApp& e, std::optional<std::string> path, ui::Window& w, Ctx& cx) {
    start_recovery_timer(e, cx);
    if (open_startup) open_startup(e, std::move(path), w, cx);
  };
}

}  // namespace nuv::draft_recovery_window
