// The application's update state as the windows show it: the status the
// update controller reports, the banner's dismissed flag and the installer's
// availability. The controller that drives it keeps it in this one
// application-wide record and redraws the windows when it changes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace editor_app_dialogs {

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release;  // dot-separated identifiers, empty when none
  std::string build;        // build metadata, empty when none
};
// major.minor.patch, then "-" and the pre-release part and "+" and the build
// part when present.
std::string version_text(const SemanticVersion& v);

struct UpdateRelease {
  SemanticVersion version;
  std::string download_page_url;
  std::uint64_t package_size = 0;
};

enum class DirectUpdatePhase : std::uint8_t {
  UpToDate = 0, Checking = 1, Available = 2, Downloading = 3, Verifying = 4,
  ReadyToInstall = 5, PreparingRestart = 6, Installing = 7, Failed = 8,
};

struct DirectUpdate {
  std::optional<UpdateRelease> release;
  std::uint64_t downloaded = 0;
  std::optional<std::string> detail;
  DirectUpdatePhase phase = DirectUpdatePhase::UpToDate;
};

struct UpdateStatus {
  struct NotChecked {};
  struct Checking {};
  struct UpToDate {};
  struct Available { UpdateRelease release; };
  struct CheckFailed { std::string error; };
  struct Direct { DirectUpdate update; };
  std::variant<NotChecked, Checking, UpToDate, Available, CheckFailed, Direct> value;
};

// What the views ask of the controller: the update banner's buttons, and
// the Settings window's "Check now". The auto-download switch asks for the
// opposite of the state it showed when drawn.
enum class UpdateRequest : std::uint8_t {
  Download, Cancel, InstallAndRestart, TurnAutoDownloadOn, TurnAutoDownloadOff, CheckNow, DismissBanner,
  DiscardUnfinishedSession,
};

// The restart's refusal while the record of an earlier restart is on disk;
// the banner then offers to discard that record.
inline constexpr std::string_view kUnfinishedSessionText =
    "An unfinished update session must be resolved before starting another update";
inline constexpr std::string_view kDiscardUnfinishedLabel = "Discard unfinished update";

// The application-wide update record (an app global).
struct UpdateController {
  UpdateStatus status;
  bool banner_dismissed = false;
  // Why the update cannot be installed from inside the editor; nothing when it can.
  std::optional<std::string> installer_error;
  bool auto_download = false;
  // Receives the banner's requests; unset until the update subsystem runs.
  std::function<void(UpdateRequest)> on_request;

  const std::optional<std::string>& installer_unavailable_reason() const { return installer_error; }
};

// The one-line text of an in-editor update's phase.
std::string update_status_text(const DirectUpdate& update);

}  // namespace editor_app_dialogs
