// The editor's side of the update chain: the back end through which the
// update controller checks for a signed release, downloads and verifies its
// installer package and hands it to the update helper. NativeUpdater runs
// on the system's update services; UnavailableBackend stands in when they
// cannot be set up (on Linux always: the system layer answers that direct
// installation is not available).
//
// Contract:
// - Nothing downloaded is handed on unverified: a download ends with the
//   package's size, SHA-256, installer identity and signature checked
//   against the signed release, and the hand-over checks them again.
// - check, download, verify and hand_over block; call them off the UI thread.
// - A failed download deletes its package; staging folders stay registered
//   (held open) until the back end goes away, which removes them; folders
//   an earlier run left behind are removed when a back end is made.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "nuv_windows_update/helper.h"

namespace nuv_windows_update {

using signed_manifest::VerifiedUpdate;

inline constexpr std::string_view kNotConfigured = "Native updater is not configured";
inline constexpr std::string_view kPackageFileName = "package.msi";
inline constexpr std::uint64_t kLargestSignedSize = 200000000;

struct DownloadedPackage {
  VerifiedUpdate release;
  std::string package;
};

struct HandoverRequest {
  std::string transaction;
  std::string executable;
  std::string session_file;
  std::uint32_t owner_pid = 0;
};

// The armed hand-over: commit tells the helper to install; dropping it
// uncommitted sends Cancel.
class UpdateHandoff {
 public:
  virtual ~UpdateHandoff() = default;
  // Whether the editor keeps running after the commit (never, here).
  virtual bool keeps_running(int reserved) = 0;
  virtual std::expected<void, std::string> commit() = 0;
};

using Progress = std::function<void(std::uint64_t written)>;
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

class UpdateBackend {
 public:
  virtual ~UpdateBackend() = default;
  virtual bool is_available() const = 0;
  virtual std::optional<std::string> unavailable_reason() const = 0;
  virtual bool can_reuse_package() const = 0;
  virtual std::optional<std::string> reuse_package_reason() const = 0;
  virtual bool can_auto_download() const = 0;
  virtual std::optional<std::string> auto_download_reason() const = 0;
  virtual std::expected<std::optional<VerifiedUpdate>, std::string> check() = 0;
  virtual std::expected<DownloadedPackage, std::string> download(const VerifiedUpdate& release, CancelFlag cancel,
                                                                 Progress progress) = 0;
  virtual std::expected<void, std::string> verify(const DownloadedPackage& staged) = 0;
  virtual std::expected<std::unique_ptr<UpdateHandoff>, std::string> hand_over(const DownloadedPackage& staged,
                                                                               const HandoverRequest& request) = 0;
};

class UnavailableBackend final : public UpdateBackend {
 public:
  explicit UnavailableBackend(std::string reason) : reason_(std::move(reason)) {}
  bool is_available() const override { return false; }
  std::optional<std::string> unavailable_reason() const override { return reason_; }
  bool can_reuse_package() const override { return true; }
  std::optional<std::string> reuse_package_reason() const override { return std::nullopt; }
  bool can_auto_download() const override { return true; }
  std::optional<std::string> auto_download_reason() const override { return std::nullopt; }
  std::expected<std::optional<VerifiedUpdate>, std::string> check() override;
  std::expected<DownloadedPackage, std::string> download(const VerifiedUpdate&, CancelFlag, Progress) override;
  std::expected<void, std::string> verify(const DownloadedPackage&) override;
  std::expected<std::unique_ptr<UpdateHandoff>, std::string> hand_over(const DownloadedPackage&,
                                                                       const HandoverRequest&) override;

 private:
  std::string reason_;
};

// Waits of the download and the hand-over (tests shorten them).
struct EditorLimits {
  std::chrono::seconds download_connect{10};
  std::chrono::seconds download_stall{300};
  std::chrono::milliseconds helper_hello{30'000};
  std::chrono::milliseconds helper_ready{300'000};
  std::chrono::milliseconds commit_answer{3'000};
  int max_download_redirects = 4;
};

class NativeUpdater final : public UpdateBackend {
 public:
  // Checks that this editor is the registered, signed, non-elevated
  // installation of `current_version`; the first failure's text otherwise.
  static std::expected<std::shared_ptr<NativeUpdater>, std::string> create(std::string current_version,
                                                                          helper::Environment env,
                                                                          EditorLimits limits = {},
                                                                          std::string extra_ca_file = {});
  ~NativeUpdater() override;

  bool is_available() const override { return true; }
  std::optional<std::string> unavailable_reason() const override { return std::nullopt; }
  bool can_reuse_package() const override { return true; }
  std::optional<std::string> reuse_package_reason() const override { return std::nullopt; }
  bool can_auto_download() const override { return true; }
  std::optional<std::string> auto_download_reason() const override { return std::nullopt; }
  std::expected<std::optional<VerifiedUpdate>, std::string> check() override;
  std::expected<DownloadedPackage, std::string> download(const VerifiedUpdate& release, CancelFlag cancel,
                                                         Progress progress) override;
  std::expected<void, std::string> verify(const DownloadedPackage& staged) override;
  std::expected<std::unique_ptr<UpdateHandoff>, std::string> hand_over(const DownloadedPackage& staged,
                                                                       const HandoverRequest& request) override;

  std::size_t staging_folder_count() const;

 private:
  NativeUpdater(helper::Environment env, signed_manifest::UpdateContext context, EditorLimits limits,
                std::string extra_ca_file);
  std::expected<void, std::string> still_offered(const VerifiedUpdate& release);
  std::expected<void, std::string> register_folder(native::StagingFolder folder);
  std::expected<std::string, std::string> temporary_folder() const;

  helper::Environment env_;
  signed_manifest::UpdateContext context_;
  EditorLimits limits_;
  std::string extra_ca_file_;
  mutable std::mutex mutex_;
  std::vector<native::StagingFolder> staging_;
};

// The back end for this editor: a NativeUpdater when the system's update
// services allow it, else an UnavailableBackend holding the reason.
std::shared_ptr<UpdateBackend> make_backend(const std::string& current_version, helper::Environment env,
                                            EditorLimits limits = {}, std::string extra_ca_file = {});

// The copy loop's rule for one piece of the body: the text that ends the
// download, if any. `written` is the total before this piece.
std::optional<std::string> download_piece_refusal(std::uint64_t written, std::uint64_t piece, std::uint64_t signed_size,
                                                  bool canceled);

}  // namespace nuv_windows_update
