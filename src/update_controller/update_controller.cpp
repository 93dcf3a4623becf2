/*
 * Drives the life of an update on the UI thread, from the check through download and verification
 * to the hand-over for installation. Slow work goes to background jobs. Each job is awaited by a
 * small coroutine that looks the controller up again and passes the result to a finishing method.
 * Starting a check or download, or cancelling a running download, raises a generation counter, so
 * a result carrying an older number is dropped. The phase decides which operations may start, and
 * views see a change once the status is published or the changed callback runs.
 */
#include "update_controller/update_controller.h"

#include <algorithm>

namespace update_controller {

namespace {

struct ControllerGlobal {
  std::shared_ptr<UpdateController> controller;
  std::function<Environment()> make;
};

// Two empty values count as the same version, and an empty and a filled one as different, so an
// update that appears or disappears is a change too.
bool same_version(const std::optional<VerifiedUpdate>& a, const std::optional<VerifiedUpdate>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || a->version == b->version;
}

// Every 6 hours while the application lives.
ui::Task<void> recheck_loop(ui::AsyncApp cx) {
  for (;;) {
    auto wait = cx.timer(kRecheckInterval);
    co_await std::move(wait);
    // The application and the controller are looked up after every wait, because either may have
    // gone while the coroutine was suspended. A pointer kept across the wait could dangle.
    ui::App* app = cx.app();
    if (!app) co_return;
    UpdateController* c = UpdateController::existing(*app);
    if (!c) co_return;
    c->check_now(*app);
  }
}

ui::Task<void> apply_check(ui::AsyncApp cx, ui::Task<std::expected<std::optional<VerifiedUpdate>, std::string>> job,
                           std::uint64_t generation) {
  auto result = co_await std::move(job);
  ui::App* app = cx.app();
  if (!app) co_return;
  if (UpdateController* c = UpdateController::existing(*app)) c->finish_check(*app, generation, std::move(result));
}

ui::Task<void> apply_manual_check(ui::AsyncApp cx, ui::Task<update_manifest::CheckResult> job,
                                  std::uint64_t generation) {
  auto result = co_await std::move(job);
  ui::App* app = cx.app();
  if (!app) co_return;
  if (UpdateController* c = UpdateController::existing(*app))
    c->finish_manual_check(*app, generation, std::move(result));
}

// Written by the background download job and read by the sampling loop on the UI thread, hence the
// atomics. The shared pointer keeps it alive for whichever of the two ends last.
struct DownloadShared {
  std::atomic<std::uint64_t> progress{0};
  std::atomic<bool> finished{false};
};

ui::Task<void> sample_progress(ui::AsyncApp cx, std::shared_ptr<DownloadShared> shared, std::uint64_t generation) {
  for (;;) {
    auto wait = cx.timer(kProgressInterval);
    co_await std::move(wait);
    ui::App* app = cx.app();
    if (!app) co_return;
    UpdateController* c = UpdateController::existing(*app);
    if (!c) co_return;
    // The loop ends as soon as the controller reports another generation or a phase outside
    // download and verification, so a cancelled download stops its own sampler.
    if (!c->progress_step(*app, generation, shared->progress.load(), shared->finished.load())) co_return;
  }
}

ui::Task<void> apply_download(ui::AsyncApp cx, ui::Task<std::expected<DownloadedPackage, std::string>> job,
                              std::uint64_t generation) {
  auto result = co_await std::move(job);
  ui::App* app = cx.app();
  if (!app) co_return;
  if (UpdateController* c = UpdateController::existing(*app)) c->finish_download(*app, generation, std::move(result));
}

ui::Task<void> apply_acknowledgement(ui::AsyncApp cx, ui::Task<std::expected<void, std::string>> job,
                                     bool not_installed) {
  auto result = co_await std::move(job);
  ui::App* app = cx.app();
  if (!app) co_return;
  UpdateController* c = UpdateController::existing(*app);
  if (!c) co_return;
  const Environment& env = c->environment();
  if (!result) {
    // A failed acknowledgement keeps the session and marks it failed. The accessor is const, so a
    // changed copy is stored back.
    if (c->restored_session()) {
      RestoredUpdateSession kept = *c->restored_session();
      kept.failed = true;
      c->set_restored_session(std::move(kept));
    }
    if (env.warn_windows) env.warn_windows(*app, std::string(kAcknowledgeFailed) + result.error());
    co_return;
  }
  c->set_restored_session(std::nullopt);
  if (not_installed && env.warn_windows) env.warn_windows(*app, std::string(kNotInstalled));
}

}  // namespace

// ReadyToInstall is not busy, so a periodic check may run while a verified package waits;
// finish_check then decides whether that package is kept.
bool is_busy(UpdatePhase p) {
  return p == UpdatePhase::Checking || p == UpdatePhase::Downloading || p == UpdatePhase::Verifying ||
         p == UpdatePhase::PreparingRestart || p == UpdatePhase::Installing;
}

UpdateController::UpdateController(Environment env) : env_(std::move(env)) {
  if (!env_.backend) env_.backend = std::make_shared<nuv_windows_update::UnavailableBackend>("");
  if (env_.load_settings) auto_download_ = env_.load_settings().auto_download_updates;
}

// Only stores the maker. It has to run before the first global() call, which otherwise builds the
// controller from an empty Environment.
void UpdateController::install(ui::App& app, std::function<Environment()> make) {
  app.set_global(ControllerGlobal{nullptr, std::move(make)});
}

// Never creates a controller, so a late background result cannot bring one into being.
UpdateController* UpdateController::existing(ui::App& app) {
  auto* g = app.try_global<ControllerGlobal>();
  return g ? g->controller.get() : nullptr;
}

UpdateController& UpdateController::global(ui::App& app) {
  if (!app.has_global<ControllerGlobal>()) app.set_global(ControllerGlobal{});
  ControllerGlobal& g = app.global<ControllerGlobal>();
  if (g.controller) return *g.controller;
  // The controller is stored before the first check starts, because the coroutines find it through
  // existing().
  g.controller = std::make_shared<UpdateController>(g.make ? g.make() : Environment{});
  UpdateController& c = *g.controller;
  c.check_now(app);
  app.spawn([](ui::AsyncApp cx) { return recheck_loop(cx); }).detach();
  return c;
}

// Every phase change must go through here: phase_ serves the UI thread, while the atomic copy can
// be read from the background executor.
void UpdateController::set_phase(UpdatePhase phase) {
  phase_ = phase;
  shared_phase_->store(phase);
}

void UpdateController::notify(ui::App& app) {
  if (env_.changed) env_.changed(app);
}

// Copies the current fields into a snapshot, so later changes to the phase or error stay out of
// the status until the next publish.
void UpdateController::publish(ui::App& app) {
  status_.value = UpdateCheckStatus::Direct{DirectUpdateSnapshot{selected_, error_, downloaded_, phase_}};
  notify(app);
}

void UpdateController::check_now(ui::App& app) {
  if (is_busy(phase_)) return;
  // The plain check leaves the phase alone, so is_busy cannot see it; the status is what stops a
  // second one from starting.
  if (std::holds_alternative<UpdateCheckStatus::Checking>(status_.value)) return;
  if (env_.backend->is_available()) {
    if (phase_ != UpdatePhase::Idle && phase_ != UpdatePhase::Available && phase_ != UpdatePhase::ReadyToInstall &&
        phase_ != UpdatePhase::Failed)
      return;
    const std::uint64_t generation = ++generation_;
    set_phase(UpdatePhase::Checking);
    error_.reset();
    publish(app);
    auto job = app.background().spawn([backend = env_.backend] { return backend->check(); });
    app.spawn([job = std::move(job), generation](ui::AsyncApp cx) mutable {
         return apply_check(cx, std::move(job), generation);
       }).detach();
    return;
  }
  // The plain check has its own counter, so it neither invalidates a direct check or download nor
  // is invalidated by one.
  const std::uint64_t generation = ++manual_generation_;
  status_.value = UpdateCheckStatus::Checking{};
  notify(app);
  auto check = env_.manual_check;
  auto job = app.background().spawn([check]() -> update_manifest::CheckResult {
    if (!check) return std::optional<update_manifest::ManifestRelease>();
    return check();
  });
  app.spawn([job = std::move(job), generation](ui::AsyncApp cx) mutable {
       return apply_manual_check(cx, std::move(job), generation);
     }).detach();
}

void UpdateController::finish_check(ui::App& app, std::uint64_t generation,
                                    std::expected<std::optional<VerifiedUpdate>, std::string> result) {
  if (generation != generation_ || phase_ != UpdatePhase::Checking) return;
  const std::optional<VerifiedUpdate> before = selected_;
  // On failure the selected release and any package stay, and start_download accepts Failed as
  // long as a release is selected.
  if (!result) {
    set_phase(UpdatePhase::Failed);
    error_ = result.error();
  } else {
    std::optional<VerifiedUpdate>& found = *result;
    // A package already downloaded for the offered release is reused. If another release or none
    // is offered, the package is dropped, since it could no longer be installed as the selected
    // one.
    if (package_ && found && helper::same_release(package_->release, *found)) {
      set_phase(UpdatePhase::ReadyToInstall);
    } else {
      package_.reset();
      set_phase(found ? UpdatePhase::Available : UpdatePhase::Idle);
    }
    selected_ = std::move(found);
    error_.reset();
  }
  // A dismissed banner returns only when the version changes: 1.18.0 found again leaves it hidden,
  // 1.19.0 shows it.
  if (!same_version(before, selected_)) banner_dismissed_ = false;
  publish(app);
  if (auto_download_ && env_.backend->can_auto_download() && phase_ == UpdatePhase::Available) start_download(app);
}

void UpdateController::finish_manual_check(ui::App& app, std::uint64_t generation,
                                           update_manifest::CheckResult result) {
  if (generation != manual_generation_) return;
  // A banner hidden by the user stays hidden while checks offer the same version.
  const std::optional<platform::base::SemVer> before_version = std::exchange(last_manual_version_, std::nullopt);
  if (!result) {
    status_.value = UpdateCheckStatus::Failed{result.error()};
  } else if (!*result) {
    status_.value = UpdateCheckStatus::UpToDate{};
  } else {
    if (before_version != (*result)->version) banner_dismissed_ = false;
    last_manual_version_ = (*result)->version;
    status_.value = UpdateCheckStatus::ManualUpdateAvailable{std::move(**result)};
  }
  notify(app);
}

std::expected<void, std::string> UpdateController::set_auto_download(ui::App& app, bool enabled) {
  // The settings are loaded afresh so that saving changes this one preference and keeps the others
  // as stored.
  app_state::AppSettings settings = env_.load_settings ? env_.load_settings() : app_state::AppSettings{};
  settings.auto_download_updates = enabled;
  auto saved = env_.save_settings ? env_.save_settings(settings) : std::expected<void, std::string>();
  // When saving fails, auto_download_ keeps its old value, so memory and the stored preference do
  // not drift apart.
  if (!saved) {
    error_ = std::string(kSavePreferencesFailed) + saved.error();
    publish(app);
    return std::unexpected(*error_);
  }
  auto_download_ = enabled;
  notify(app);
  if (auto_download_ && env_.backend->can_auto_download() && phase_ == UpdatePhase::Available) start_download(app);
  return {};
}

void UpdateController::start_download(ui::App& app) {
  if (!env_.backend->is_available()) return;
  const bool allowed = (phase_ == UpdatePhase::Available || phase_ == UpdatePhase::Failed) && selected_;
  if (!allowed) return;
  const std::uint64_t generation = ++generation_;
  set_phase(UpdatePhase::Downloading);
  error_.reset();
  downloaded_ = 0;
  const VerifiedUpdate release = *selected_;
  // Each download gets a new flag. An earlier job still holds its own, which stays set, so
  // cancelling one download cannot stop the next.
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  banner_dismissed_ = false;
  auto shared = std::make_shared<DownloadShared>();
  publish(app);
  auto job = app.background().spawn(
      [release, backend = env_.backend, cancel = cancel_, shared]() -> std::expected<DownloadedPackage, std::string> {
        auto package = backend->download(release, cancel, [shared](std::uint64_t n) { shared->progress.store(n); });
        if (!package) return std::unexpected(package.error());
        if (cancel->load()) return std::unexpected(std::string(kDownloadCanceled));
        // Set before verification begins, so the sampler can show Verifying while this job is
        // still working.
        shared->finished.store(true);
        if (auto verified = backend->verify(*package); !verified) return std::unexpected(verified.error());
        return package;
      });
  app.spawn([shared, generation](ui::AsyncApp cx) { return sample_progress(cx, shared, generation); }).detach();
  app.spawn([job = std::move(job), generation](ui::AsyncApp cx) mutable {
       return apply_download(cx, std::move(job), generation);
     }).detach();
}

bool UpdateController::progress_step(ui::App& app, std::uint64_t generation, std::uint64_t bytes, bool finished) {
  if (generation != generation_) return false;
  bool changed = false;
  if (phase_ == UpdatePhase::Downloading) {
    // The count is capped at the release size: with 1000 bytes expected, a report of 1200 is shown
    // as 1000.
    const std::uint64_t capped = selected_ ? std::min(bytes, selected_->size_bytes) : 0;
    if (capped != downloaded_) {
      downloaded_ = capped;
      changed = true;
    }
  }
  if (finished && phase_ == UpdatePhase::Downloading) {
    set_phase(UpdatePhase::Verifying);
    changed = true;
  }
  if (changed) publish(app);
  return phase_ == UpdatePhase::Downloading || phase_ == UpdatePhase::Verifying;
}

void UpdateController::finish_download(ui::App& app, std::uint64_t generation,
                                       std::expected<DownloadedPackage, std::string> result) {
  // Verifying is accepted as well as Downloading, because the job may end before or after the
  // sampler has seen the finished flag.
  if (generation != generation_ || (phase_ != UpdatePhase::Downloading && phase_ != UpdatePhase::Verifying)) return;
  if (!result) {
    set_phase(UpdatePhase::Failed);
    error_ = result.error();
  } else if (selected_ && helper::same_release(result->release, *selected_)) {
    package_ = std::move(*result);
    set_phase(UpdatePhase::ReadyToInstall);
  } else {
    set_phase(UpdatePhase::Failed);
    error_ = std::string(kOtherRelease);
  }
  publish(app);
}

void UpdateController::cancel_download(ui::App& app) {
  cancel_->store(true);
  if (phase_ == UpdatePhase::Downloading || phase_ == UpdatePhase::Verifying) {
    // The job may still be running, so its result must be made stale: a download started as
    // generation 5 reports 5, the counter now says 6, and finish_download ignores it.
    ++generation_;
    set_phase(UpdatePhase::Available);
    error_.reset();
  }
  publish(app);
}

void UpdateController::dismiss_banner(ui::App& app) {
  banner_dismissed_ = true;
  notify(app);
}

// Hands out copies and keeps package_, so return_to_ready can go back to ReadyToInstall without
// another download.
std::optional<InstallRequest> UpdateController::begin_install(ui::App& app) {
  if (phase_ != UpdatePhase::ReadyToInstall || !package_) return std::nullopt;
  set_phase(UpdatePhase::PreparingRestart);
  error_.reset();
  publish(app);
  return InstallRequest{package_->release, package_->package};
}

void UpdateController::mark_installing(ui::App& app) {
  if (phase_ == UpdatePhase::PreparingRestart) set_phase(UpdatePhase::Installing);
  publish(app);
}

// Changes the phase and error without publishing; the caller has to publish before views see them.
// fail_install and discard_package work the same way.
void UpdateController::return_to_ready(ui::App&, std::optional<std::string> error) {
  if (phase_ != UpdatePhase::PreparingRestart) return;
  set_phase(UpdatePhase::ReadyToInstall);
  error_ = std::move(error);
}

void UpdateController::fail_install(ui::App&, std::string error) {
  if (phase_ != UpdatePhase::Installing) return;
  // After a failed installation the package is not reused. The selected release remains, so it can
  // be downloaded again.
  package_.reset();
  set_phase(UpdatePhase::Failed);
  error_ = std::move(error);
}

void UpdateController::discard_package(ui::App&) {
  package_.reset();
  if (is_busy(phase_)) return;
  // An error outranks a selected release here: with both present the phase becomes Failed, with
  // only a release Available, with neither Idle.
  set_phase(error_ ? UpdatePhase::Failed : selected_ ? UpdatePhase::Available : UpdatePhase::Idle);
}

// Called once for each restored window. With three remaining, the third call starts the
// acknowledgement, unless one of them failed; further calls do nothing because the count is zero.
void UpdateController::note_window_restored(ui::App& app, bool success) {
  if (!restored_ || restored_->remaining == 0) return;
  restored_->failed = restored_->failed || !success;
  --restored_->remaining;
  if (restored_->remaining != 0 || restored_->failed) return;
  // If the session was saved by 1.17.127 and 1.17.127 is running again, the update did not take
  // effect, and the user is told so after the acknowledgement.
  const bool not_installed = restored_->session.old_version == env_.running_version;
  auto acknowledge = env_.acknowledge;
  auto job = app.background().spawn([acknowledge, session = restored_->session]() -> std::expected<void, std::string> {
    if (!acknowledge) return {};
    return acknowledge(session);
  });
  app.spawn([job = std::move(job), not_installed](ui::AsyncApp cx) mutable {
       return apply_acknowledgement(cx, std::move(job), not_installed);
     }).detach();
}

}  // namespace update_controller
