// The application-wide update controller: it chooses how newer releases are
// found (a signed check through the update back end when direct installation
// is available, else the plain manifest check), runs checks, downloads and
// verifications as background jobs, keeps the auto-download preference and
// publishes one status that the views render. It lives on the UI thread as
// an application global; the restart for the update drives its install
// transitions.
//
// Contract:
// - Checks, downloads, verifications and the session acknowledgement never
//   run on the UI thread; their results come back with the generation they
//   started with, and results of another generation change nothing.
// - The first check starts when the controller is created, then every
//   6 hours.
// - A failure keeps the selected release, so a download can be retried.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app_state/settings.h"
#include "nuv_windows_update/editor_backend.h"
#include "platform/ui/ui.h"
#include "update_manifest/update_manifest.h"
#include "update_session/update_session.h"

namespace update_controller {

namespace ui = platform::ui;
using nuv_windows_update::DownloadedPackage;
using nuv_windows_update::UpdateBackend;
using nuv_windows_update::VerifiedUpdate;

inline constexpr std::string_view kSavePreferencesFailed = "Could not save update preferences: ";
inline constexpr std::string_view kDownloadCanceled = "Update download canceled";
inline constexpr std::string_view kOtherRelease = "Downloaded update does not match the selected release";
inline constexpr std::string_view kAcknowledgeFailed =
    "Update session was restored, but its checkpoint could not be acknowledged: ";
inline constexpr std::string_view kNotInstalled =
    "The update was not installed. Your previous version and saved session were restored.";
inline constexpr auto kRecheckInterval = std::chrono::seconds(21600);
inline constexpr auto kProgressInterval = std::chrono::milliseconds(100);

enum class UpdatePhase : std::uint8_t {
  Idle, Checking, Available, Downloading, Verifying, ReadyToInstall, PreparingRestart, Installing, Failed,
};
bool is_busy(UpdatePhase phase);

struct DirectUpdateSnapshot {
  std::optional<VerifiedUpdate> release;
  std::optional<std::string> error;
  std::uint64_t downloaded = 0;
  UpdatePhase phase = UpdatePhase::Idle;
};

struct UpdateCheckStatus {
  struct NotChecked {};
  struct Checking {};
  struct UpToDate {};
  struct ManualUpdateAvailable { update_manifest::ManifestRelease release; };
  struct Failed { std::string error; };
  struct Direct { DirectUpdateSnapshot snapshot; };
  std::variant<NotChecked, Checking, UpToDate, ManualUpdateAvailable, Failed, Direct> value;
};

struct RestoredUpdateSession {
  update_session::UpdateSession session;
  std::uint64_t remaining = 0;
  bool failed = false;
};

// What the restart takes from the controller.
struct InstallRequest {
  VerifiedUpdate release;
  std::string package;
};

// The controller's surroundings; the program builds them from the build's
// settings, tests inject their own.
struct Environment {
  std::shared_ptr<UpdateBackend> backend;
  std::string running_version;
  // The plain manifest check (runs on the background executor).
  std::function<update_manifest::CheckResult()> manual_check;
  std::function<app_state::AppSettings()> load_settings;
  std::function<std::expected<void, std::string>(const app_state::AppSettings&)> save_settings;
  // Acknowledges a restored session (runs on the background executor).
  std::function<std::expected<void, std::string>(const update_session::UpdateSession&)> acknowledge;
  // Runs after every change the views show (UI thread).
  std::function<void(ui::App&)> changed;
  // Puts a warning into every main window's status line (UI thread).
  std::function<void(ui::App&, const std::string&)> warn_windows;
};

class UpdateController {
 public:
  explicit UpdateController(Environment env);

  // The application's controller; the first call creates it with the
  // installed environment maker, starts the first check and the re-check loop.
  static UpdateController& global(ui::App& app);
  // The controller when it exists.
  static UpdateController* existing(ui::App& app);
  static void install(ui::App& app, std::function<Environment()> make);

  void check_now(ui::App& app);
  std::expected<void, std::string> set_auto_download(ui::App& app, bool enabled);
  void start_download(ui::App& app);
  void cancel_download(ui::App& app);
  void dismiss_banner(ui::App& app);
  std::optional<InstallRequest> begin_install(ui::App& app);
  void mark_installing(ui::App& app);
  void return_to_ready(ui::App& app, std::optional<std::string> error);
  void fail_install(ui::App& app, std::string error);
  void discard_package(ui::App& app);
  void note_window_restored(ui::App& app, bool success);
  void set_restored_session(std::optional<RestoredUpdateSession> restored) { restored_ = std::move(restored); }
  void publish(ui::App& app);
  // Replaces the error text shown under the status (publish to show it).
  void set_error(std::optional<std::string> error) { error_ = std::move(error); }

  UpdatePhase phase() const { return phase_; }
  const UpdateCheckStatus& status() const { return status_; }
  bool auto_download() const { return auto_download_; }
  bool banner_dismissed() const { return banner_dismissed_; }
  const std::optional<std::string>& error() const { return error_; }
  const std::optional<VerifiedUpdate>& selected_release() const { return selected_; }
  const std::optional<DownloadedPackage>& package() const { return package_; }
  const std::optional<RestoredUpdateSession>& restored_session() const { return restored_; }
  const std::shared_ptr<UpdateBackend>& backend() const { return env_.backend; }
  const Environment& environment() const { return env_; }
  std::uint64_t phase_generation() const { return generation_; }
  // Read by the quit check on the background executor.
  std::shared_ptr<const std::atomic<UpdatePhase>> shared_phase() const { return shared_phase_; }

  // Steps of the background jobs, applied on the UI thread (public for tests).
  void finish_check(ui::App& app, std::uint64_t generation,
                    std::expected<std::optional<VerifiedUpdate>, std::string> result);
  void finish_manual_check(ui::App& app, std::uint64_t generation, update_manifest::CheckResult result);
  void finish_download(ui::App& app, std::uint64_t generation, std::expected<DownloadedPackage, std::string> result);
  // One sample of the download's progress; false when the sampling ends.
  bool progress_step(ui::App& app, std::uint64_t generation, std::uint64_t bytes, bool finished);

 private:
  void set_phase(UpdatePhase phase);
  void notify(ui::App& app);

  std::optional<VerifiedUpdate> selected_;
  std::optional<std::string> error_;
  std::uint64_t downloaded_ = 0;
  UpdatePhase phase_ = UpdatePhase::Idle;
  std::optional<DownloadedPackage> package_;
  std::uint64_t generation_ = 0;
  std::optional<RestoredUpdateSession> restored_;
  UpdateCheckStatus status_;
  Environment env_;
  nuv_windows_update::CancelFlag cancel_ = std::make_shared<std::atomic<bool>>(false);
  std::uint64_t manual_generation_ = 0;
  // The version the last finished plain check offered (the status reads
  // Checking while the next one runs).
  std::optional<platform::base::SemVer> last_manual_version_;
  bool auto_download_ = false;
  bool banner_dismissed_ = false;
  std::shared_ptr<std::atomic<UpdatePhase>> shared_phase_ = std::make_shared<std::atomic<UpdatePhase>>(UpdatePhase::Idle);
};

}  // namespace update_controller
