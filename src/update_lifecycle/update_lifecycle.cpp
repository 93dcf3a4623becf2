/*
 * Joins the update controller to the editor's windows, the session file on disk and the program's
 * quit path. Settings, session access and view callbacks go into the controller as an environment
 * of closures, while button presses in the windows come back through handle_request. File and
 * package work runs on the background executor, and coroutines bring the result to the UI side,
 * checking after a wait that the app still exists. A restart writes an unarmed session, clears the
 * recovery copies, writes the session again as armed and then commits the handoff, in that order.
 * The next launch uses the armed flag to decide what may be restored.
 */
#include "update_lifecycle/update_lifecycle.h"

#include <unistd.h>

#include <algorithm>

#include "app_state/settings.h"
#include "editor_app/editor_app.h"
#include "editor_app_dialogs/update_state.h"
#include "editor_app_session/session_window.h"
#include "nuv_windows_update/editor_backend.h"
#include "platform/os/process.h"
#include "platform/update_os/update_os.h"
#include "update_controller/update_controller.h"
#include "update_manifest/update_manifest.h"

namespace update_lifecycle {

namespace ar = app_runtime;
namespace ea = nuv::editor_app;
namespace dialogs = editor_app_dialogs;
namespace us = update_session;
using update_controller::UpdateCheckStatus;
using update_controller::UpdateController;
using update_controller::UpdatePhase;

// Ties the session store's text to the copy the dialogs use: changing one without the other stops
// the build.
static_assert(us::kUnfinishedSession == dialogs::kUnfinishedSessionText);

namespace {

// State kept for the life of the app: the values given to install_updates and the main window slot
// that launch receives, which the restart later reads to find the active window.
struct LifecycleGlobal {
  Config config;
  ar::MainWindowSlot slot;
};

// Creates the record on first use, so install_updates and launch need no separate setup step. The
// reference points into the app's own global, so assignments through it persist.
LifecycleGlobal& lifecycle(ui::App& app) {
  if (!app.has_global<LifecycleGlobal>()) app.set_global(LifecycleGlobal{});
  return app.global<LifecycleGlobal>();
}

// A failed path lookup becomes an empty optional rather than an error. find_restorable_session
// then neither removes nor restores a session, because it can't tell whether the session belongs
// to this program.
std::optional<std::string> running_executable() {
  auto path = platform::os::current_executable_path();
  if (!path) return std::nullopt;
  return *path;
}

// Runs f on the editor in a window, or returns WindowGone when the window is missing, closed, has
// no root or has a root of another type. The type test must come before the WindowHandle is built,
// since a bare id says nothing about what the window holds. Callers that need f's result must test
// the expected first.
template <class F>
auto update_editor(ui::App& app, ui::WindowId id, F&& f) {
  using R = decltype(f(std::declval<ea::EditorApp&>(), std::declval<ui::Context<ea::EditorApp>&>()));
  ui::Window* w = app.window(id);
  if (!w || w->closed() || !w->root().entity || w->root().entity.cell()->type != &typeid(ea::EditorApp))
    return std::expected<R, ui::WindowGone>(std::unexpected(ui::WindowGone{}));
  return ui::WindowHandle<ea::EditorApp>(id).update(
      app, [&](ea::EditorApp& e, ui::Window&, ui::Context<ea::EditorApp>& cx) { return f(e, cx); });
}

// The view's callbacks are optional, so with no show_warning set the text is dropped. A window
// that can't show it doesn't stop the others from being tried.
void warn_windows(ui::App& app, const std::string& text) {
  const auto& view = ar::main_window_view(app);
  for (ui::WindowId id : ar::main_windows(app))
    if (view.show_warning) (void)view.show_warning(app, id, text);
}

// Flattens the identifier lists into dotted text: prerelease parts "beta" and "1" become "beta.1",
// and an empty list gives an empty string.
dialogs::SemanticVersion shown_version(const platform::base::SemVer& v) {
  auto joined = [](const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : ".") + p;
    return out;
  };
  return {v.major, v.minor, v.patch, joined(v.prerelease), joined(v.build)};
}

// Copies the controller's state into the record the windows draw from.
void publish_to_views(ui::App& app) {
  // Uses the existing controller and does nothing without one, so drawing never brings a
  // controller into being.
  UpdateController* c = UpdateController::existing(app);
  if (!c) return;
  if (!app.has_global<dialogs::UpdateController>()) app.set_global(dialogs::UpdateController{});
  auto& record = app.global<dialogs::UpdateController>();
  record.banner_dismissed = c->banner_dismissed();
  record.auto_download = c->auto_download();
  const auto& backend = c->backend();
  // An unavailable backend gives its own reason. A working backend that can't download by itself
  // gives the automatic download reason instead, and otherwise the field is cleared, so an old
  // message doesn't linger.
  record.installer_error = backend->is_available() ? std::nullopt : backend->unavailable_reason();
  if (backend->is_available() && !backend->can_auto_download()) record.installer_error = backend->auto_download_reason();
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, UpdateCheckStatus::NotChecked>) {
          record.status.value = dialogs::UpdateStatus::NotChecked{};
        } else if constexpr (std::is_same_v<S, UpdateCheckStatus::Checking>) {
          record.status.value = dialogs::UpdateStatus::Checking{};
        } else if constexpr (std::is_same_v<S, UpdateCheckStatus::UpToDate>) {
          record.status.value = dialogs::UpdateStatus::UpToDate{};
        } else if constexpr (std::is_same_v<S, UpdateCheckStatus::ManualUpdateAvailable>) {
          // The manual route passes 0 as the size, where the direct route below passes the
          // release's byte count.
          record.status.value =
              dialogs::UpdateStatus::Available{{shown_version(s.release.version), s.release.download_url, 0}};
        } else if constexpr (std::is_same_v<S, UpdateCheckStatus::Failed>) {
          record.status.value = dialogs::UpdateStatus::CheckFailed{s.error};
        } else {
          // Whatever status isn't named above lands here and must have a snapshot, so a new
          // alternative without one fails to compile until it gets its own branch.
          dialogs::DirectUpdate u;
          if (s.snapshot.release)
            u.release = dialogs::UpdateRelease{shown_version(s.snapshot.release->version),
                                               s.snapshot.release->artifact_url.serialize(),
                                               s.snapshot.release->size_bytes};
          u.downloaded = s.snapshot.downloaded;
          u.detail = s.snapshot.error;
          // The phase crosses by number, so both enums must keep the same values in the same
          // order. Adding a phase to one means adding it to the other at the same place.
          u.phase = static_cast<dialogs::DirectUpdatePhase>(s.snapshot.phase);
          record.status.value = dialogs::UpdateStatus::Direct{std::move(u)};
        }
      },
      c->status().value);
  // Refreshes the app's windows of whatever kind, not just the main ones, because the record is
  // shared by anything that draws it.
  for (ui::WindowId id : app.window_ids())
    if (ui::Window* w = app.window(id)) w->refresh();
}

// Requests act on the controller or start one of the two longer operations below,
// install_and_restart and discard_unfinished_session. Those return at once and report later
// through the controller.
void handle_request(ui::App& app, dialogs::UpdateRequest request) {
  UpdateController& c = UpdateController::global(app);
  switch (request) {
    case dialogs::UpdateRequest::Download: c.start_download(app); break;
    case dialogs::UpdateRequest::Cancel: c.cancel_download(app); break;
    case dialogs::UpdateRequest::InstallAndRestart: install_and_restart(app); break;
    case dialogs::UpdateRequest::TurnAutoDownloadOn: (void)c.set_auto_download(app, true); break;
    case dialogs::UpdateRequest::TurnAutoDownloadOff: (void)c.set_auto_download(app, false); break;
    case dialogs::UpdateRequest::CheckNow: c.check_now(app); break;
    case dialogs::UpdateRequest::DismissBanner: c.dismiss_banner(app); break;
    case dialogs::UpdateRequest::DiscardUnfinishedSession: discard_unfinished_session(app); break;
  }
}

// The closures copy the values they need from config, so the environment stays valid after the
// caller's Config is gone.
update_controller::Environment make_environment(const Config& config) {
  update_controller::Environment env;
  env.running_version = config.running_version;
  env.backend = config.backend;
  // A backend supplied in the config wins; the system one is built only when none was given.
  if (!env.backend)
    env.backend = nuv_windows_update::make_backend(
        config.running_version, helper::Environment::built_in(platform::update_os::system_services()));
  env.manual_check = [version = config.running_version, url = config.manifest_url, ca = config.extra_ca_file] {
    return update_manifest::check_manifest(version, url, ca);
  };
  env.load_settings = [] { return app_state::load_settings(); };
  // Reduces the settings error to its message, the form in which the controller takes failures.
  env.save_settings = [](const app_state::AppSettings& s) -> std::expected<void, std::string> {
    auto saved = app_state::save_settings(s);
    if (!saved) return std::unexpected(saved.error().message);
    return {};
  };
  // Confirms to the session store that this version has started for the given transaction. The
  // store and the executable path are looked up at call time, and a failure of either is returned
  // before anything is acknowledged.
  env.acknowledge = [version = config.running_version](const us::UpdateSession& s) -> std::expected<void, std::string> {
    auto store = us::UpdateSessionStore::locate();
    if (!store) return std::unexpected(store.error());
    auto exe = platform::os::current_executable_path();
    if (!exe) return std::unexpected(exe.error());
    return store->acknowledge_startup(s.transaction_id, version, *exe);
  };
  env.changed = publish_to_views;
  env.warn_windows = warn_windows;
  return env;
}

// ---- Launch ----

ui::Task<void> finish_launch(ui::AsyncApp cx, ui::Task<Lookup> job, ar::MainWindowSlot slot) {
  // The windows wait for this result. The lookup and slot are parameters taken by value, so they
  // live in the coroutine's frame after the lambda that started it has gone.
  Lookup lookup = co_await std::move(job);
  ui::App* app = cx.app();
  if (!app) co_return;
  open_launch_windows(*app, std::move(lookup), slot);
}

void launch(std::optional<std::string> path, const ar::MainWindowSlot& slot, ui::App& app) {
  lifecycle(app).slot = slot;
  if (path) {
    // A document named on the command line: its window at once, and any
    // pending session stays on disk untouched.
    slot->window = ar::open_main_window(app, std::move(path));
    UpdateController::global(app);
    return;
  }
  // Copied out here so the background job doesn't touch the app's global from another thread.
  const std::string version = lifecycle(app).config.running_version;
  auto job = app.background().spawn([version]() -> Lookup {
    auto store = us::UpdateSessionStore::locate();
    if (!store) return std::unexpected(store.error());
    return find_restorable_session(*store, version, running_executable());
  });
  app.spawn([job = std::move(job), slot](ui::AsyncApp cx) mutable { return finish_launch(cx, std::move(job), slot); })
      .detach();
}

// ---- Restart ----

struct Prepared {
  us::TransactionLock lock;
  std::unique_ptr<nuv_windows_update::UpdateHandoff> handoff;
};
using PrepareResult = std::expected<std::shared_ptr<Prepared>, std::string>;

// Copied by value into the background jobs, so each write or removal works on the session as it
// stood when the job was started. Later changes to the session need a new job to reach the disk.
struct Attempt {
  std::string transaction;
  us::UpdateSessionStore store{""};
  us::UpdateSession session;
};

void restore_window_after_disarm(ui::App& app, ui::WindowId id) {
  (void)update_editor(app, id, [](ea::EditorApp& e, ui::Context<ea::EditorApp>& cx) {
    // The flag has to be cleared before the permissions are applied to the inputs, mirroring the
    // checkpoint, which sets it first.
    e.preparing_update = false;
    e.apply_edit_permission_to_inputs(cx);
    cx.notify();
  });
  const auto& view = ar::main_window_view(app);
  // The restart may already have cleared the recovery copies, so a new one is asked for now that
  // the user can type again.
  if (view.update_recovery_copy) (void)view.update_recovery_copy(app, id);
}

// Undoes an attempt: windows editable again and their recovery copies
// queued, this attempt's session file removed, the controller back to
// ReadyToInstall with the message.
ui::Task<void> disarm_restart(ui::AsyncApp cx, Attempt attempt, std::optional<std::string> message) {
  ui::App* app = cx.app();
  if (!app) co_return;
  // Done before the first wait, so the user can go on editing while the session file is being
  // removed.
  for (ui::WindowId id : ar::main_windows(*app)) restore_window_after_disarm(*app, id);
  auto removal = app->background().spawn([attempt]() -> std::expected<void, std::string> {
    return attempt.store.remove_pending(attempt.transaction);
  });
  auto removed = co_await std::move(removal);
  app = cx.app();
  if (!app) co_return;
  // The original reason takes precedence. A cleanup error is shown only when there was none, as
  // after a Cancel in the save prompts.
  if (!message && !removed) message = std::string(kCleanupFailed) + removed.error();
  UpdateController& c = UpdateController::global(*app);
  c.return_to_ready(*app, message);
  // A package the backend can't use a second time is dropped after the return to ready; the
  // publish below then shows the final state in one go.
  if (!c.backend()->can_reuse_package()) c.discard_package(*app);
  c.publish(*app);
}

// Carries the restart from the prepared package to the quit. After each wait the app is fetched
// again, and failures gather in one variable: once it is set the remaining steps are skipped and
// the single disarm near the end undoes the attempt.
ui::Task<void> restart_task(ui::AsyncApp cx, ui::Task<PrepareResult> prepare, Attempt attempt) {
  PrepareResult prepared = co_await std::move(prepare);
  if (!prepared) {
    auto undo = disarm_restart(cx, attempt, prepared.error());
    co_await std::move(undo);
    co_return;
  }
  std::shared_ptr<Prepared> held = *prepared;
  // Any disarm below runs before the helper is told to stand down and the
  // lock is released (held goes last).
  auto pass = ar::save_all_windows(cx, std::string(ar::kUpdateRestartQuestion));
  std::optional<std::vector<ar::WindowRecord>> records = co_await std::move(pass);
  std::optional<std::string> failure;
  ui::App* app = cx.app();
  if (!app) co_return;
  // No records means the save pass was not completed, which is the user's choice rather than a
  // fault, so the disarm carries no message.
  if (!records) {
    auto undo = disarm_restart(cx, attempt, std::nullopt);
    co_await std::move(undo);
    co_return;
  }
  // Checkpoint: every window's session, and no more edits until the end.
  const ar::MainWindowSlot slot = lifecycle(*app).slot;
  // An empty list counts as a failure too, since there would be nothing to restore.
  if (records->empty() || !windows_unchanged(*app, *records)) failure = std::string(kCheckpointFailed);
  for (std::size_t i = 0; !failure && i < records->size(); ++i) {
    const ui::WindowId id = (*records)[i].window;
    // Sessions are appended in record order and the loop stops at the first failure, so i is also
    // the window's index in session.windows. With records for windows 7 and 9 and the slot on 9,
    // active_window becomes 1.
    if (slot && slot->window == id) attempt.session.active_window = i;
    auto taken = update_editor(*app, id, [](ea::EditorApp& e, ui::Context<ea::EditorApp>& cx2) {
      // The session is captured and editing is blocked within the same update, so no keystroke can
      // fall between the snapshot and the lock.
      auto s = nuv::editor_app_session::window_session(e, cx2);
      e.preparing_update = true;
      e.apply_edit_permission_to_inputs(cx2);
      cx2.notify();
      return s;
    });
    if (!taken) failure = std::string(kCheckpointFailed);
    else attempt.session.windows.push_back(std::move(*taken));
  }
  if (!failure) {
    // The first write is unarmed, which find_restorable_session never restores. If the program
    // dies now, the next start of the same version and executable removes the file.
    attempt.session.armed = false;
    auto write = app->background().spawn([attempt]() { return attempt.store.write_pending(attempt.session); });
    auto written = co_await std::move(write);
    if (!written) failure = written.error();
  }
  app = cx.app();
  if (!app) co_return;
  // The event loop ran during the write, so windows may have been opened, closed or changed. This
  // must be settled before the recovery copies are deleted.
  if (!failure && !windows_unchanged(*app, *records)) failure = std::string(kEditorChanged);
  if (!failure && !ar::clear_recovery_for_quit(*app, *records)) failure = std::string(kRecoveryNotRemoved);
  if (!failure) {
    // Armed only once the recovery copies are gone; from here the file on disk can be restored by
    // the new version.
    attempt.session.armed = true;
    auto write = app->background().spawn([attempt]() { return attempt.store.write_pending(attempt.session); });
    auto written = co_await std::move(write);
    if (!written) failure = written.error();
  }
  app = cx.app();
  if (!app) co_return;
  // Checked once more because the second write also gave the event loop time to run. Beyond this
  // point the helper is told to go ahead.
  if (!failure && !windows_unchanged(*app, *records)) failure = std::string(kEditorChangedBeforeRestart);
  if (!failure) {
    // The commit is the last step that can fail. The job holds its own reference to the prepared
    // state, which keeps the lock and handoff alive while it runs.
    auto commit = app->background().spawn([held]() { return held->handoff->commit(); });
    auto committed = co_await std::move(commit);
    if (!committed) failure = committed.error();
  }
  if (failure) {
    auto undo = disarm_restart(cx, attempt, failure);
    co_await std::move(undo);
    co_return;
  }
  app = cx.app();
  if (!app) co_return;
  UpdateController& c = UpdateController::global(*app);
  // Must precede the quit, because the installing hook reads this phase while the program is
  // closing.
  c.mark_installing(*app);
  // Lets go of the lock and handoff before the quit begins instead of leaving it to the end of the
  // coroutine.
  held.reset();
  // The save pass is done: the windows are not asked again.
  if (auto quit = ar::application_control(*app).quit) quit();
}

}  // namespace

void install_updates(ui::App& app, Config config) {
  // Stored before anything can launch, since launch and install_and_restart read the running
  // version from here.
  lifecycle(app).config = config;
  UpdateController::install(app, [config] { return make_environment(config); });
  if (!app.has_global<dialogs::UpdateController>()) app.set_global(dialogs::UpdateController{});
  // The callbacks below keep this plain pointer, so the app must outlive the hooks and the
  // banner's record.
  ui::App* self = &app;
  app.global<dialogs::UpdateController>().on_request = [self](dialogs::UpdateRequest r) { handle_request(*self, r); };
  auto& hooks = ar::update_lifecycle(app);
  hooks.installing = [self] {
    UpdateController* c = UpdateController::existing(*self);
    return c && c->phase() == UpdatePhase::Installing;
  };
  // The exit work of this program's update service: nothing to finish, no veto.
  hooks.quit_check = []() -> std::optional<std::string> { return std::nullopt; };
  // With no controller there is nothing to throw away, so the answer is to keep.
  hooks.keep_downloaded_package = [self] {
    UpdateController* c = UpdateController::existing(*self);
    return !c || c->backend()->can_reuse_package();
  };
  hooks.discard_download = [self] {
    if (UpdateController* c = UpdateController::existing(*self)) {
      c->discard_package(*self);
      c->publish(*self);
    }
  };
  hooks.launch = launch;
}

Lookup find_restorable_session(const us::UpdateSessionStore& store, const std::string& running_version,
                               std::optional<std::string> running_executable) {
  auto pending = store.read_pending();
  if (!pending) return std::unexpected(pending.error());
  if (!*pending) return std::optional<us::UpdateSession>();
  const us::UpdateSession& s = **pending;
  const auto written_at = store.pending_written_at();
  if (!s.armed && running_executable && !us::is_owner_running(s.owner_pid, written_at) &&
      s.old_version == running_version && us::same_program_path(*running_executable, s.executable)) {
    if (auto removed = store.remove_pending(s.transaction_id); !removed) return std::unexpected(removed.error());
    return std::optional<us::UpdateSession>();
  }
  if (s.armed && store.startup_version_confirmed(s, running_version) && !us::is_owner_running(s.owner_pid, written_at)) {
    if (!running_executable || !us::same_program_path(*running_executable, s.executable))
      return std::optional<us::UpdateSession>();
    // s refers into pending, so the move has to be the last use of either.
    return std::move(*pending);
  }
  return std::optional<us::UpdateSession>();
}

void report_unreadable_session(ui::App& app, ui::WindowId window, const std::string& error) {
  (void)update_editor(app, window, [&](ea::EditorApp& e, ui::Context<ea::EditorApp>& cx) {
    e.set_status(std::string(kUnreadablePrefix) + error + std::string(kUnreadableSuffix), ea::StatusKind::Warning);
    cx.notify();
  });
}

void open_launch_windows(ui::App& app, Lookup lookup, const ar::MainWindowSlot& slot) {
  // A window may have been opened while the lookup ran. The result is then ignored, and a session
  // that was found stays on disk.
  if (!ar::main_windows(app).empty()) {
    UpdateController::global(app);
    return;
  }
  if (lookup && *lookup) {
    const us::UpdateSession session = std::move(**lookup);
    UpdateController& c = UpdateController::global(app);
    c.set_restored_session(update_controller::RestoredUpdateSession{session, session.windows.size(), false});
    // The sessions must be registered before the windows open, because open_main_window is given
    // no session of its own. The callback tells the controller how each restoration went.
    nuv::editor_app_session::set_pending_window_sessions(app, session.windows, [&app](bool restored) {
      if (UpdateController* controller = UpdateController::existing(app)) controller->note_window_restored(app, restored);
    });
    std::vector<ui::WindowId> opened;
    for (std::size_t i = 0; i < session.windows.size(); ++i)
      if (auto id = ar::open_main_window(app, std::nullopt)) opened.push_back(*id);
    // The index comes from a file and some windows may have failed to open, so it is checked
    // against those that did. With three windows open and index 1, the second is brought to the
    // front and becomes the slot's window.
    if (session.active_window < opened.size()) {
      const ui::WindowId front = opened[session.active_window];
      if (ui::Window* w = app.window(front)) w->activate();
      slot->window = front;
    }
    return;
  }
  auto opened = ar::open_main_window(app, std::nullopt);
  slot->window = opened;
  // Only a failed lookup is reported; an empty one is the ordinary start. The message needs a
  // window, so it waits until one is open.
  if (!lookup && opened) report_unreadable_session(app, *opened, lookup.error());
  UpdateController::global(app);
}

namespace {

ui::Task<void> report_discard(ui::AsyncApp cx, ui::Task<std::expected<void, std::string>> job) {
  auto result = co_await std::move(job);
  ui::App* app = cx.app();
  if (!app) co_return;
  UpdateController& c = UpdateController::global(*app);
  // Success clears an earlier error, so the banner doesn't keep showing a reason that no longer
  // holds.
  c.set_error(result ? std::nullopt : std::optional<std::string>(result.error()));
  c.publish(*app);
}

}  // namespace

void discard_unfinished_session(ui::App& app) {
  UpdateController& c = UpdateController::global(app);
  std::optional<std::string> restoring;
  // Read on the UI side before the job starts. An empty optional never equals a transaction id, so
  // without a restored session that test blocks nothing.
  if (c.restored_session()) restoring = c.restored_session()->session.transaction_id;
  auto job = app.background().spawn([restoring]() -> std::expected<void, std::string> {
    auto store = us::UpdateSessionStore::locate();
    if (!store) return std::unexpected(store.error());
    auto pending = store->read_pending();
    // A file that can't be parsed has no transaction id to match, so it needs its own removal
    // call.
    if (!pending) return store->remove_unreadable();
    if (!*pending) return {};
    const us::UpdateSession& s = **pending;
    if (s.transaction_id == restoring || us::is_owner_running(s.owner_pid, store->pending_written_at()))
      return std::unexpected(std::string(kSessionInUse));
    return store->remove_pending(s.transaction_id);
  });
  app.spawn([job = std::move(job)](ui::AsyncApp cx) mutable { return report_discard(cx, std::move(job)); }).detach();
}

bool windows_unchanged(ui::App& app, const std::vector<ar::WindowRecord>& records) {
  const auto current = ar::main_windows(app);
  // Equal counts plus the search below show that both sets are the same. With records for 1 and 2
  // and windows 1 and 3 open, the counts agree but 3 has no record, so the result is false.
  if (current.size() != records.size()) return false;
  for (ui::WindowId id : current)
    if (std::none_of(records.begin(), records.end(), [id](const ar::WindowRecord& r) { return r.window == id; }))
      return false;
  return ar::confirm_saved_windows(app, records);
}

void install_and_restart(ui::App& app) {
  UpdateController& c = UpdateController::global(app);
  // The controller decides whether an install may begin; an empty answer ends the request without
  // touching the disk or the windows.
  std::optional<update_controller::InstallRequest> request = c.begin_install(app);
  if (!request) return;
  std::shared_ptr<nuv_windows_update::UpdateBackend> backend = c.backend();
  Attempt attempt;
  attempt.transaction = us::new_transaction_id();
  auto store = us::UpdateSessionStore::locate();
  // Early failures take the same undo path as later ones, so the controller leaves the installing
  // attempt and shows the reason. The attempt is copied when this is called, with whatever has
  // been filled in by then.
  auto fail_now = [&](std::string why) {
    app.spawn([attempt, why](ui::AsyncApp cx) { return disarm_restart(cx, attempt, why); }).detach();
  };
  if (!store) return fail_now(store.error());
  attempt.store = *store;
  auto exe = platform::os::current_executable_path();
  if (!exe) return fail_now(exe.error());
  const auto pid = static_cast<std::uint32_t>(::getpid());
  nuv_windows_update::HandoverRequest handover{attempt.transaction, *exe, store->session_path(), pid};
  attempt.session.transaction_id = attempt.transaction;
  attempt.session.owner_pid = pid;
  attempt.session.executable = *exe;
  attempt.session.old_version = lifecycle(app).config.running_version;
  attempt.session.new_version = platform::base::to_string(request->release.version);
  nuv_windows_update::DownloadedPackage package{request->release, request->package};
  auto prepare = app.background().spawn([store = *store, package, handover, backend]() -> PrepareResult {
    // The lock is taken before the package is verified and handed over, and it goes into the
    // result, so it covers the whole attempt without a gap.
    auto lock = store.begin_transaction();
    if (!lock) return std::unexpected(lock.error());
    if (auto verified = backend->verify(package); !verified) return std::unexpected(verified.error());
    auto handoff = backend->hand_over(package, handover);
    if (!handoff) return std::unexpected(handoff.error());
    // Shared ownership is needed because the handoff can't be copied, while the commit job and the
    // coroutine both hold it.
    return std::make_shared<Prepared>(Prepared{std::move(*lock), std::move(*handoff)});
  });
  app.spawn([prepare = std::move(prepare), attempt](ui::AsyncApp cx) mutable {
       return restart_task(cx, std::move(prepare), attempt);
     }).detach();
}

}  // namespace update_lifecycle
