// The recovery writer: one background thread per window that writes, removes
// and reports on the window's recovery copy, fed through an unbounded
// first-in-first-out request channel; and the start-up scan that lists the
// copies left behind by processes that no longer run.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "draft_recovery/snapshot.h"

namespace draft_recovery {

// The thread's name (the system keeps its first 15 bytes).
inline constexpr std::string_view kWriterThreadName = "nuv-draft-recovery";
inline constexpr std::string_view kSendClosed = "sending on a closed channel";
inline constexpr std::string_view kReceiveClosed = "receiving on a closed channel";
inline constexpr std::string_view kInvalidRecoveryPath = "Invalid recovery path";
inline constexpr std::string_view kCopyNotRegularFile = "Recovery copy path is not a regular file";
inline constexpr std::string_view kUntitledLabel = "Untitled document";
inline constexpr std::string_view kKeptSuffix = ". The recovery file has been kept.";

namespace detail {

// One reply: set once by the writer thread, or closed when it goes away
// without answering.
template <class T>
struct ReplySlot {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<T> value;
  bool sender_gone = false;
};

template <class T>
class ReplySender {
 public:
  explicit ReplySender(std::shared_ptr<ReplySlot<T>> slot) : slot_(std::move(slot)) {}
  ReplySender(ReplySender&&) noexcept = default;
  ReplySender& operator=(ReplySender&&) noexcept = default;
  ~ReplySender() { close(); }
  void send(T value) {
    if (!slot_) return;
    {
      std::lock_guard lock(slot_->mutex);
      slot_->value = std::move(value);
    }
    close();
  }

 private:
  void close() {
    if (!slot_) return;
    {
      std::lock_guard lock(slot_->mutex);
      slot_->sender_gone = true;
    }
    slot_->ready.notify_all();
    slot_.reset();
  }
  std::shared_ptr<ReplySlot<T>> slot_;
};

}  // namespace detail

// The receiving end of one reply.
template <class T>
class ReplyReceiver {
 public:
  explicit ReplyReceiver(std::shared_ptr<detail::ReplySlot<T>> slot) : slot_(std::move(slot)) {}
  // Waits for the answer; kReceiveClosed when the thread ended first.
  std::expected<T, std::string> wait() {
    std::unique_lock lock(slot_->mutex);
    slot_->ready.wait(lock, [&] { return slot_->sender_gone; });
    if (!slot_->value) return std::unexpected(std::string(kReceiveClosed));
    return std::move(*slot_->value);
  }
  // The answer when it has come; nothing while it is still pending.
  std::optional<std::expected<T, std::string>> try_receive() {
    std::lock_guard lock(slot_->mutex);
    if (!slot_->sender_gone) return std::nullopt;
    if (!slot_->value) return std::expected<T, std::string>(std::unexpected(std::string(kReceiveClosed)));
    return std::expected<T, std::string>(std::move(*slot_->value));
  }

 private:
  std::shared_ptr<detail::ReplySlot<T>> slot_;
};

struct WriteRequest {
  std::unique_ptr<DraftSnapshot> snapshot;
  std::optional<std::string> staging_folder;
};
struct RemoveRequest {
  detail::ReplySender<std::optional<std::string>> reply;
};
struct FlushRequest {
  detail::ReplySender<std::monostate> reply;
};
struct LastErrorRequest {
  detail::ReplySender<std::optional<std::string>> reply;
};
using RecoveryRequest = std::variant<WriteRequest, RemoveRequest, FlushRequest, LastErrorRequest>;

namespace detail {
struct RequestChannel {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<RecoveryRequest> queue;
  bool senders_gone = false;
  bool receiver_gone = false;
};
struct ErrorChannel {
  std::mutex mutex;
  std::deque<std::string> texts;
};
}  // namespace detail

class RecoveryWriter {
 public:
  // A new copy "{pid}-{random}.json" in `folder` (created when missing).
  static std::expected<RecoveryWriter, std::string> create(const std::string& folder);
  // Takes over the copy at `copy_path` (a restore); its folder is created
  // when missing.
  static std::expected<RecoveryWriter, std::string> open(const std::string& copy_path);

  RecoveryWriter(RecoveryWriter&&) noexcept = default;
  RecoveryWriter& operator=(RecoveryWriter&& other) noexcept;
  RecoveryWriter(const RecoveryWriter&) = delete;
  RecoveryWriter& operator=(const RecoveryWriter&) = delete;
  // Closes the request channel and waits until everything queued is done.
  // The copy file stays.
  ~RecoveryWriter();

  const std::string& path() const { return path_; }

  // Queues the snapshot (its images packed from `staging_folder` when
  // given) and returns at once.
  std::expected<void, std::string> write(DraftSnapshot snapshot,
                                         std::optional<std::string> staging_folder = std::nullopt);
  // Deletes the copy file once earlier requests are done; the error text
  // when it could not (a missing file is fine).
  std::optional<std::string> remove();
  std::expected<ReplyReceiver<std::optional<std::string>>, std::string> send_remove();
  // Returns once every earlier request is done.
  std::expected<void, std::string> flush();
  std::expected<ReplyReceiver<std::optional<std::string>>, std::string> request_last_error();
  // One failed-write text, without waiting: the reason, then the copy's
  // shortened path in parentheses (so a status line that is cut off still
  // says why).
  std::optional<std::string> take_error();

 private:
  RecoveryWriter() = default;
  std::expected<void, std::string> send(RecoveryRequest request);
  void shut_down();

  std::string path_;
  std::shared_ptr<detail::RequestChannel> requests_;
  std::shared_ptr<detail::ErrorChannel> errors_;
  std::thread thread_;
};

// Queues a Remove request and returns where its answer arrives.
std::expected<ReplyReceiver<std::optional<std::string>>, std::string> send_remove(RecoveryWriter& writer);

// One line of the start-up offer.
struct RecoveryEntry {
  std::string path;
  bool failed = false;
  std::string label;
  bool operator==(const RecoveryEntry&) const = default;
};

// True for this process, when the system cannot tell, and for a running process.
bool is_process_running(std::uint32_t pid);

// The copies in `folder` that no live process owns, unreadable ones
// included, in byte order of their names. Only regular files named "*.json"
// directly in the folder are read; links, folders and other entries are
// skipped. A missing folder gives an empty list.
std::expected<std::vector<std::string>, std::string> scan_recovery_folder(const std::string& folder);

// The offer's lines for the scanned copies, in the given order.
std::vector<RecoveryEntry> recovery_entries(const std::vector<std::string>& paths);

// The start-up job: nothing when this window does not scan or there is no
// recovery folder; else the entries of the recovery folder, once the stale
// temporary files of killed writes are gone from it
// (file_access::remove_stale_save_files).
std::expected<std::vector<RecoveryEntry>, std::string> scan_at_startup(bool this_window_scans);

}  // namespace draft_recovery
