/*
 * Keeps the state of an update restart in one folder: a lock file, the pending session and the
 * install result. An update begins with begin_transaction, whose lock the caller holds while it
 * writes the session; after the restart acknowledge_startup checks the session against the running
 * program and deletes it. Only begin_transaction takes the lock; the other operations neither take
 * nor test it. The removing operations go through read_pending first, so what they delete depends
 * on what the file holds.
 */
#include "update_session/session_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "draft_recovery/writer.h"
#include "file_access/file_access.h"
#include "platform/json/json.h"
#include "platform/os/paths.h"
#include "platform/os/process.h"

namespace update_session {

namespace os = platform::os;
namespace json = platform::json;

namespace {

std::string join(const std::string& folder, std::string_view name) {
  return os::join_path(folder, name, os::native_path_flavor());
}

std::string os_text(int error_number) { return os::file_error_from_errno(error_number).message; }

// False for a missing member and for one of another type; the type is tested before as_string() is
// called.
bool text_member(const json::Value& object, std::string_view key, std::string_view expected) {
  const json::Value* v = object.find(key);
  return v && v->is_string() && v->as_string() == expected;
}

}  // namespace

// Only works out the path and creates nothing; the folder is made in begin_transaction. The cause
// of a missing data folder is replaced by one fixed text.
std::expected<UpdateSessionStore, std::string> UpdateSessionStore::locate() {
  auto base = os::user_data_folder();
  if (!base) return std::unexpected(std::string(kStateUnavailable));
  return UpdateSessionStore(join(*base, "updates"));
}

std::string UpdateSessionStore::session_path() const { return join(folder_, kSessionFile); }

// Takes the lock first and looks for a session second. In the other order, another process could
// write a session between the look and the lock. On each refusal fd goes out of scope, which
// releases the lock again.
std::expected<TransactionLock, std::string> UpdateSessionStore::begin_transaction() const {
  if (auto made = file_access::create_folders(folder_); !made) return std::unexpected(made.error().message);
  const std::string lock_path = join(folder_, kLockFile);
  // O_CLOEXEC matters for the lock: an flock lasts until every copy of the descriptor is closed,
  // so a started program that inherited it would keep the folder locked. O_NOFOLLOW refuses a
  // symbolic link in place of the lock file.
  os::UniqueFd fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return std::unexpected(os_text(errno));
  // LOCK_NB makes a held lock an immediate refusal instead of a wait. The lock belongs to this
  // open of the file, so a second call in the same process is refused as well.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
    return std::unexpected(std::string(errno == EWOULDBLOCK ? kLockWouldBlock : kLockFailed));
  struct stat st {};
  // lstat asks only whether something has that name, so a damaged session or a dangling link
  // blocks a new update too.
  if (::lstat(session_path().c_str(), &st) == 0) return std::unexpected(std::string(kUnfinishedSession));
  return TransactionLock{std::move(fd)};
}

// Has three outcomes callers must keep apart: an empty optional for no file, a session, or an
// error for a file that is there but cannot be used. Only NotFound counts as no session.
std::expected<std::optional<UpdateSession>, std::string> UpdateSessionStore::read_pending() const {
  auto fd = os::open_no_follow(session_path());
  if (!fd) {
    if (fd.error().kind == os::FileErrorKind::NotFound) return std::optional<UpdateSession>();
    return std::unexpected(fd.error().message);
  }
  auto bytes = os::read_fd_capped(fd->get(), kMaxSessionBytes);
  if (!bytes) {
    if (bytes.error().kind == os::FileErrorKind::TooLarge) return std::unexpected(std::string(kSessionTooLarge));
    return std::unexpected(bytes.error().message);
  }
  auto session = from_json(*bytes);
  if (!session) return std::unexpected(session.error());
  return std::optional<UpdateSession>(std::move(*session));
}

std::expected<void, std::string> UpdateSessionStore::write_pending(const UpdateSession& session) const {
  auto bytes = to_json(session);
  if (!bytes) return std::unexpected(bytes.error());
  // Uses the same limit as read_pending, so a session too large to be read back is refused before
  // the old file is replaced.
  if (bytes->size() > kMaxSessionBytes) return std::unexpected(std::string(kSessionTooLarge));
  if (auto written = file_access::write_file_atomically(session_path(), *bytes); !written)
    return std::unexpected(written.error().message);
  return {};
}

// Succeeds when there is nothing to remove, so it can be repeated. An unreadable file is an error
// and stays, since its transaction id is unknown; ids are compared exactly, including letter case.
std::expected<void, std::string> UpdateSessionStore::remove_pending(std::string_view transaction_id) const {
  auto pending = read_pending();
  if (!pending) return std::unexpected(pending.error());
  if (!*pending) return {};
  if ((*pending)->transaction_id != transaction_id) return std::unexpected(std::string(kOtherSession));
  // ENOENT means the file went away after it was read, which is the wanted result.
  if (::unlink(session_path().c_str()) != 0 && errno != ENOENT) return std::unexpected(os_text(errno));
  return {};
}

// Covers the case remove_pending must refuse, a file that yields no transaction id. unlink removes
// a symbolic link itself and leaves its target alone.
std::expected<void, std::string> UpdateSessionStore::remove_unreadable() const {
  if (read_pending()) return std::unexpected(std::string(kOtherSession));
  if (::unlink(session_path().c_str()) != 0 && errno != ENOENT) return std::unexpected(os_text(errno));
  return {};
}

std::expected<void, std::string> UpdateSessionStore::acknowledge_startup(std::string_view transaction_id,
                                                                         std::string_view running_version,
                                                                         std::string_view running_executable) const {
  auto pending = read_pending();
  if (!pending) return std::unexpected(pending.error());
  if (!*pending) return {};
  const UpdateSession& s = **pending;
  // The tests run left to right and stop at the first failure, so the install result is read only
  // for an armed session with the right id. A session not yet armed is refused even if all else
  // fits.
  const bool matches = s.armed && s.transaction_id == transaction_id &&
                       startup_version_confirmed(s, running_version) &&
                       same_program_path(s.executable, running_executable);
  if (!matches) return std::unexpected(std::string(kAcknowledgeMismatch));
  if (::unlink(session_path().c_str()) != 0 && errno != ENOENT) return std::unexpected(os_text(errno));
  return {};
}

// The new version is confirmed by its number alone. The old version needs the install result as
// proof, and a third version is refused without reading any file.
bool UpdateSessionStore::startup_version_confirmed(const UpdateSession& s, std::string_view running_version) const {
  if (running_version == s.new_version) return true;
  if (running_version != s.old_version) return false;
  // The old version still runs: only a confirmed rollback of this very
  // transaction lets its session be restored.
  auto bytes = os::read_file_capped(join(folder_, kInstallResultFile), kMaxInstallResultBytes, false);
  if (!bytes) return false;
  auto tree = json::parse(*bytes);
  if (!tree || !tree->is_object()) return false;
  const json::Value* rollback = tree->find("rollbackConfirmed");
  // All four texts must match, so a result left by an earlier update proves nothing for this one.
  // rollbackConfirmed must be the JSON value true; the string "true" does not count.
  return text_member(*tree, "transaction", s.transaction_id) && text_member(*tree, "oldVersion", s.old_version) &&
         text_member(*tree, "newVersion", s.new_version) && text_member(*tree, "installedVersion", running_version) &&
         rollback && rollback->is_bool() && rollback->as_bool();
}

// Whole seconds, with the fraction dropped, which is one reason for the slack in is_owner_running.
// Any lstat failure gives nullopt, and is_owner_running then cannot use the start time to rule a
// process out.
std::optional<std::int64_t> UpdateSessionStore::pending_written_at() const {
  struct stat st {};
  if (::lstat(session_path().c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

// The time test detects a reused process id. For a session written at 1000, a process started at
// 1001 still counts as the owner, one started at 1002 does not.
bool is_owner_running(std::uint32_t pid, std::optional<std::int64_t> written_at) {
  if (pid == static_cast<std::uint32_t>(::getpid())) return true;
  if (!draft_recovery::is_process_running(pid)) return false;
  if (!written_at) return true;
  auto started = os::process_start_time(pid);
  // One second of slack for the rounding of both times.
  return !started || *started <= *written_at + 1;
}

bool same_program_path(std::string_view a, std::string_view b) {
  return os::paths_equal(a, b, os::native_path_flavor());
}

}  // namespace update_session
