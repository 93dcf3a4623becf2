// The editor's only access to its update state folder (the "updates" folder
// of the per-user data folder): the transaction lock, the pending session
// of an update restart and the install result the update helper leaves.
//
// Contract:
// - Every operation opens and closes its files itself (except the lock file
//   begin_transaction hands back) and blocks: call it off the UI thread.
// - A failing operation leaves every file as it was; nothing is repaired.
// - pending-session.json is replaced atomically and read at most 1 MiB + 1
//   byte; last-install-result.json at most 64 KiB + 1 byte.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/files.h"
#include "update_session/update_session.h"

namespace update_session {

inline constexpr std::string_view kStateUnavailable = "Application state directory is unavailable";
inline constexpr std::string_view kLockWouldBlock = "lock acquisition failed because the operation would block";
inline constexpr std::string_view kLockFailed = "lock acquisition failed due to I/O error";
inline constexpr std::string_view kUnfinishedSession =
    "An unfinished update session must be resolved before starting another update";
inline constexpr std::string_view kSessionTooLarge = "Update session exceeds size limit";
inline constexpr std::string_view kOtherSession = "Refusing to remove another update session";
inline constexpr std::string_view kAcknowledgeMismatch =
    "Update startup acknowledgement does not match the pending session";
inline constexpr std::string_view kSessionFile = "pending-session.json";
inline constexpr std::string_view kLockFile = "transaction.lock";
inline constexpr std::string_view kInstallResultFile = "last-install-result.json";
inline constexpr std::size_t kMaxSessionBytes = 1048576;
inline constexpr std::size_t kMaxInstallResultBytes = 65536;

// The locked transaction.lock; the lock lasts until this goes away.
struct TransactionLock {
  platform::os::UniqueFd file;
};

class UpdateSessionStore {
 public:
  // The updates folder inside platform::os::user_data_folder().
  static std::expected<UpdateSessionStore, std::string> locate();
  explicit UpdateSessionStore(std::string folder) : folder_(std::move(folder)) {}

  const std::string& folder() const { return folder_; }
  std::string session_path() const;

  std::expected<TransactionLock, std::string> begin_transaction() const;
  std::expected<std::optional<UpdateSession>, std::string> read_pending() const;
  std::expected<void, std::string> write_pending(const UpdateSession& session) const;
  std::expected<void, std::string> remove_pending(std::string_view transaction_id) const;
  // Removes a pending-session file that cannot be read as a session (on the
  // user's word); a readable session is refused with kOtherSession.
  std::expected<void, std::string> remove_unreadable() const;
  std::expected<void, std::string> acknowledge_startup(std::string_view transaction_id,
                                                       std::string_view running_version,
                                                       std::string_view running_executable) const;
  bool startup_version_confirmed(const UpdateSession& session, std::string_view running_version) const;
  // When pending-session.json was last written (seconds since the epoch).
  std::optional<std::int64_t> pending_written_at() const;

 private:
  std::string folder_;
};

// Whether the process that wrote a session written at `written_at` still
// runs: this process always counts; a process that started after the
// session was written is another program that reuses the id; a process the
// system cannot rule out counts as running.
bool is_owner_running(std::uint32_t pid, std::optional<std::int64_t> written_at);

// Paths compared component by component (repeated separators and "."
// components do not matter).
bool same_program_path(std::string_view a, std::string_view b);

}  // namespace update_session
