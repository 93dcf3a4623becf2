/*
 * Carries application-wide actions to a main window and runs a quit as one coroutine. A request
 * sets a shared flag and spawns the task, which gathers one record per main window, waits for the
 * update check on the background executor and passes the records to the final step. That step
 * compares them with the windows open by then and quits only if they still agree. A stage that
 * gives no result ends the task, and the flag is cleared on the way out.
 */
#include "app_runtime/app_actions.h"

#include <algorithm>

namespace app_runtime {

namespace {

struct UpdateLifecycleGlobal {
  UpdateLifecycle lifecycle;
};

// Clears the quit flag when the quit task ends, however it ends.
struct QuitFlagReset {
  QuitFlag flag;
  ~QuitFlagReset() {
    if (flag) *flag = false;
  }
};

bool recorded(const std::vector<WindowRecord>& records, ui::WindowId id) {
  return std::any_of(records.begin(), records.end(), [id](const WindowRecord& r) { return r.window == id; });
}

}  // namespace

void set_update_lifecycle(ui::App& app, UpdateLifecycle lifecycle) {
  app.set_global(UpdateLifecycleGlobal{std::move(lifecycle)});
}

// Creates an empty global on first use, so callers can test each callback even when
// set_update_lifecycle was not called before.
UpdateLifecycle& update_lifecycle(ui::App& app) {
  if (!app.has_global<UpdateLifecycleGlobal>()) app.set_global(UpdateLifecycleGlobal{});
  return app.global<UpdateLifecycleGlobal>().lifecycle;
}

ui::Task<std::optional<std::vector<WindowRecord>>> save_all_windows(ui::AsyncApp cx, std::string question) {
  ui::App* app = cx.app();
  if (!app) co_return std::nullopt;
  // This list is taken once. A window opened during the prompts is not asked, and finish_quit
  // notices it later.
  const std::vector<ui::WindowId> windows = main_windows(*app);
  std::vector<WindowRecord> records;
  for (ui::WindowId id : windows) {
    // The application may have gone during the previous window's wait, so the pointer is fetched
    // again in each round.
    app = cx.app();
    if (!app) co_return std::nullopt;
    auto confirm = main_window_view(*app).confirm_unsaved_changes;
    if (!confirm) co_return std::nullopt;
    auto started = confirm(*app, id, question);
    if (!started || !*started) co_return std::nullopt;
    ui::Task<std::optional<PromptOutcome>> prompt = std::move(**started);
    std::optional<PromptOutcome> outcome = co_await std::move(prompt);
    if (!outcome) co_return std::nullopt;
    records.push_back(WindowRecord{id, *outcome});
  }
  co_return records;
}

void open_settings_from_main_window(const MainWindowSlot& slot, ui::App& app) {
  show_main_window(slot, app);
  // The slot may still be empty here, and the callback needs a window id.
  if (!slot->window) return;
  const auto& view = main_window_view(app);
  if (view.open_settings) (void)view.open_settings(app, *slot->window);
}

void open_onboarding_from_main_window(const MainWindowSlot& slot, ui::App& app) {
  show_main_window(slot, app);
  if (!slot->window) return;
  const auto& view = main_window_view(app);
  if (view.open_onboarding) (void)view.open_onboarding(app, *slot->window);
}

// The flag is tested and set before the task is spawned, so a second request made during the
// prompts returns at once.
void request_quit(const QuitFlag& quitting, ui::App& app) {
  if (*quitting) return;
  *quitting = true;
  auto& lifecycle = update_lifecycle(app);
  if (lifecycle.installing && lifecycle.installing()) {
    *quitting = false;
    return;
  }
  auto task = app.spawn([quitting](ui::AsyncApp cx) { return quit_application(cx, quitting); });
  task.detach();
}

ui::Task<void> quit_application(ui::AsyncApp cx, QuitFlag quitting) {
  // Lives in the coroutine frame, so each co_return below clears the flag.
  QuitFlagReset reset{quitting};
  auto pass = save_all_windows(cx, std::string(kQuitQuestion));
  std::optional<std::vector<WindowRecord>> records = co_await std::move(pass);
  if (!records) co_return;
  ui::App* app = cx.app();
  if (!app) co_return;
  auto check = start_update_quit_check(*app);
  std::optional<std::string> veto = co_await std::move(check);
  app = cx.app();
  if (!app) co_return;
  if (veto) {
    report_quit_canceled(*app, *veto);
    co_return;
  }
  finish_quit(*app, *records);
}

ui::Task<std::optional<std::string>> start_update_quit_check(ui::App& app) {
  // Taken on the calling side, so the background job does not touch the application's global.
  auto check = update_lifecycle(app).quit_check;
  auto job = app.background().spawn([check = std::move(check)]() -> std::optional<std::string> {
    if (!check) return std::nullopt;
    return check();
  });
  return job;
}

void show_quit_canceled(ui::App& app, ui::WindowId window, const std::string& message) {
  const auto& view = main_window_view(app);
  if (view.show_warning) (void)view.show_warning(app, window, std::string(kQuitCanceledPrefix) + message);
}

void report_quit_canceled(ui::App& app, const std::string& message) {
  for (ui::WindowId id : main_windows(app)) show_quit_canceled(app, id, message);
}

bool confirm_saved_windows(ui::App& app, const std::vector<WindowRecord>& records) {
  const auto& view = main_window_view(app);
  for (const auto& r : records) {
    if (!view.confirm_document_unchanged) return false;
    auto same = view.confirm_document_unchanged(app, r.window, r.outcome);
    if (!same || !*same) return false;
  }
  return true;
}

bool clear_recovery_for_quit(ui::App& app, const std::vector<WindowRecord>& records) {
  const auto& view = main_window_view(app);
  bool all_removed = true;
  for (const auto& r : records) {
    auto removed = view.discard_recovery_copy ? view.discard_recovery_copy(app, r.window)
                                              : std::expected<bool, ui::WindowGone>(false);
    if (!removed || !*removed) {
      all_removed = false;
      // With windows A, B and C and a failure at B, C is not tried, yet all three get a new copy
      // below because A's is already gone.
      break;
    }
  }
  if (all_removed) return true;
  // Keep crash protection while the application stays open.
  for (const auto& r : records)
    if (view.update_recovery_copy) (void)view.update_recovery_copy(app, r.window);
  return false;
}

bool finish_quit(ui::App& app, const std::vector<WindowRecord>& records) {
  auto& lifecycle = update_lifecycle(app);
  bool keep = lifecycle.keep_downloaded_package ? lifecycle.keep_downloaded_package() : false;
  if (!keep && lifecycle.discard_download) lifecycle.discard_download();
  // A main window opened or closed while the prompts were shown stops the quit.
  const auto current = main_windows(app);
  // With distinct ids, equal counts and membership together prove the same set: records 1, 2
  // against windows 1, 3 pass the count but fail on 3.
  if (current.size() != records.size()) return false;
  for (ui::WindowId id : current)
    if (!recorded(records, id)) return false;
  if (!confirm_saved_windows(app, records)) return false;
  // Comes after the other checks, so a quit they stop leaves the recovery copies in place.
  if (!clear_recovery_for_quit(app, records)) return false;
  auto& control = application_control(app);
  if (control.quit) control.quit();
  return true;
}

}  // namespace app_runtime
