/*
 * Writes, replaces and deletes one recovery copy on a background thread, and lists copies whose
 * owner has ended. Public calls turn into requests that send puts on a locked queue; run_writer
 * takes them out in order and handle does the file work, answering through a reply slot where the
 * request has one. Failed writes also leave a text in a second locked channel, which take_error
 * reads without waiting. Closing the queue lets the thread finish what is queued before it is
 * joined. The start-up scan needs no writer and goes through the folder directly.
 */
#include "draft_recovery/writer.h"
#include "draft_recovery/folder_stream.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include "file_access/file_access.h"
#include "platform/base/random.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/os/process.h"

namespace draft_recovery {

namespace os = platform::os;

namespace {

std::string system_message(int error_number) { return os::file_error_from_errno(error_number).message; }

std::string displayed(const std::string& path) { return os::display_path(path, os::native_path_flavor()); }

// What the thread keeps between requests.
struct ThreadState {
  // Shared with the RecoveryWriter, so both channels stay valid for as long as either side uses
  // them, and moving the writer object does not disturb the running thread.
  std::shared_ptr<detail::RequestChannel> requests;
  std::shared_ptr<detail::ErrorChannel> errors;
  std::string path;
  // Touched by the writer thread alone, so it needs no lock; others learn it through a
  // LastErrorRequest.
  std::optional<std::string> last_error;
};

std::expected<void, std::string> write_copy(const std::string& path, WriteRequest& request) {
  DraftSnapshot& snapshot = *request.snapshot;
  if (request.staging_folder) {
    // Packing comes before anything touches the copy, so a bad staging folder leaves the previous
    // copy as it was.
    auto assets = collect_imported_images(*request.staging_folder);
    if (!assets) return std::unexpected(std::move(assets.error()));
    snapshot.assets = std::move(*assets);
  }
  // The head, then the text as the snapshot holds it: a long text is
  // written from its own pieces, never copied into one string first.
  auto head = encode_snapshot_head(snapshot);
  if (!head) return std::unexpected(std::move(head.error()));
  // These are views into head and the snapshot, so both must stay alive and unchanged until the
  // write below returns.
  std::vector<std::string_view> pieces{*head};
  for (std::string_view piece : snapshot.source_pieces()) pieces.push_back(piece);
  // The copy is replaced, never written through: a link or other entry
  // planted at its name is refused.
  struct stat st {};
  // lstat looks at the entry itself; stat would follow a link and report the regular file behind
  // it, so the check below would let the link pass.
  const bool existed = ::lstat(path.c_str(), &st) == 0;
  if (existed && !S_ISREG(st.st_mode)) return std::unexpected(std::string(kCopyNotRegularFile));
  if (auto written = file_access::write_file_atomically(path, pieces); !written)
    return std::unexpected(std::move(written.error().message));
  // Copies hold the user's unsaved text: readable by the user alone. Later
  // replacements keep this mode.
  if (!existed) (void)::chmod(path.c_str(), 0600);
  return {};
}

// Carries out one request on the writer thread. A write has no reply, so its failure is kept in
// last_error and the error channel; the other three requests answer through their slot.
void handle(ThreadState& state, RecoveryRequest& request) {
  if (auto* write = std::get_if<WriteRequest>(&request)) {
    auto written = write_copy(state.path, *write);
    if (written) {
      state.last_error.reset();
      return;
    }
    // Copied here first, because the push below moves the text away. A later success clears
    // last_error, but the queued text stays until take_error collects it.
    state.last_error = written.error();
    std::lock_guard lock(state.errors->mutex);
    state.errors->texts.push_back(std::move(written.error()));
  } else if (auto* remove = std::get_if<RemoveRequest>(&request)) {
    // A file that is already missing counts as removed, so removing before the first write
    // succeeds. Any other failure goes to the caller alone and leaves last_error unchanged.
    if (::unlink(state.path.c_str()) == 0 || errno == ENOENT) {
      state.last_error.reset();
      remove->reply.send(std::nullopt);
    } else {
      remove->reply.send(system_message(errno));
    }
  } else if (auto* flush = std::get_if<FlushRequest>(&request)) {
    // Reaching this request is the whole answer: the queue is handled in order by one thread, so
    // everything sent before it is done.
    flush->reply.send(std::monostate{});
  } else if (auto* last = std::get_if<LastErrorRequest>(&request)) {
    last->reply.send(state.last_error);
  }
}

void run_writer(ThreadState state) {
  // A copy of a long document takes a while to write: the window's thread
  // goes first on a busy machine.
  os::lower_current_thread_priority();
  auto& channel = *state.requests;
  try {
    for (;;) {
      // Declared inside the loop so that each request is destroyed before the next is taken. This
      // releases a written snapshot's text before a following flush is answered, and closes the
      // reply slot if handling throws.
      RecoveryRequest request;
      {
        std::unique_lock lock(channel.mutex);
        channel.wake.wait(lock, [&] { return !channel.queue.empty() || channel.senders_gone; });
        // An empty queue here means that the senders are gone. As long as requests remain they are
        // handled even after closing, which is how dropping a writer still saves the last
        // snapshot.
        if (channel.queue.empty()) break;
        request = std::move(channel.queue.front());
        channel.queue.pop_front();
      }
      // Runs without the channel lock, so callers can queue more requests while a slow write is in
      // progress.
      handle(state, request);
    }
  } catch (...) {
    // An allocation failure ends the thread; senders then learn that the
    // channel is closed instead of waiting forever.
  }
  // Declared outside the locked block, so leftover requests are destroyed after the lock is
  // released. Destroying them closes their reply slots and wakes anyone waiting, who then gets
  // kReceiveClosed.
  std::deque<RecoveryRequest> dropped;
  {
    std::lock_guard lock(channel.mutex);
    // Set under the same lock that send takes, so a request is either in the queue swapped out
    // below or refused; none can be left behind unanswered.
    channel.receiver_gone = true;
    dropped.swap(channel.queue);
  }
}

}  // namespace

std::expected<RecoveryWriter, std::string> RecoveryWriter::create(const std::string& folder) {
  std::array<std::uint8_t, 8> random{};
  if (auto drawn = platform::base::random_bytes(random); !drawn) return std::unexpected(std::move(drawn.error()));
  std::uint64_t value = 0;
  // Shifts the bytes in with the first one highest: 0x01 then 0x02 gives 0x0102. Eight bytes fill
  // the 64 bits exactly.
  for (std::uint8_t byte : random) value = (value << 8) | byte;
  const auto pid = static_cast<std::uint32_t>(::getpid());
  return open(os::join_path(folder, copy_file_name(pid, value), os::native_path_flavor()));
}

std::expected<RecoveryWriter, std::string> RecoveryWriter::open(const std::string& copy_path) {
  auto parent = os::parent_path(copy_path, os::native_path_flavor());
  if (!parent || parent->empty() || !os::file_name(copy_path, os::native_path_flavor()))
    return std::unexpected(std::string(kInvalidRecoveryPath));
  if (auto made = file_access::create_folders(*parent); !made) return std::unexpected(std::move(made.error().message));
  // Only the user may list or enter the folder of copies.
  struct stat st {};
  // Tightens only a real folder that belongs to this user and grants something to group or others:
  // 0755 & 077 is 055, so it becomes 0700, while 0700 & 077 is 0 and is left alone.
  if (::lstat(parent->c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
      (st.st_mode & 077) != 0)
    (void)::chmod(parent->c_str(), 0700);

  RecoveryWriter writer;
  writer.path_ = copy_path;
  writer.requests_ = std::make_shared<detail::RequestChannel>();
  writer.errors_ = std::make_shared<detail::ErrorChannel>();
  // The thread gets its own path string and its own references to the channels, and never refers
  // to the writer object, which is moved on return.
  ThreadState state{writer.requests_, writer.errors_, copy_path, std::nullopt};
  try {
    writer.thread_ = std::thread(run_writer, std::move(state));
  } catch (const std::system_error& error) {
    writer.requests_->senders_gone = true;
    return std::unexpected(std::string(error.what()));
  }
  // Linux limits a thread name to 16 bytes with the terminator and rejects a longer one instead of
  // cutting it, so the 18-byte name is shortened here to "nuv-draft-recov".
  const std::string name(kWriterThreadName.substr(0, 15));
  (void)::pthread_setname_np(writer.thread_.native_handle(), name.c_str());
  return writer;
}

RecoveryWriter& RecoveryWriter::operator=(RecoveryWriter&& other) noexcept {
  if (this != &other) {
    // The old thread must be joined first, since assigning to a std::thread that is still joinable
    // ends the program. This also means the assignment blocks until the old writer's queue is
    // done.
    shut_down();
    path_ = std::move(other.path_);
    requests_ = std::move(other.requests_);
    errors_ = std::move(other.errors_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

RecoveryWriter::~RecoveryWriter() { shut_down(); }

// Can run more than once and on a moved-from writer: the channel pointer is then null and the
// thread not joinable, so both steps are skipped.
void RecoveryWriter::shut_down() {
  if (requests_) {
    {
      std::lock_guard lock(requests_->mutex);
      // Set under the lock so that the thread cannot miss it between testing its wait condition
      // and going to sleep, which would leave the join below waiting forever.
      requests_->senders_gone = true;
    }
    requests_->wake.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  requests_.reset();
}

std::expected<void, std::string> RecoveryWriter::send(RecoveryRequest request) {
  if (!requests_) return std::unexpected(std::string(kSendClosed));
  {
    std::lock_guard lock(requests_->mutex);
    // The receiver is gone once the thread has ended, for example after an allocation failure. A
    // refused request is destroyed on return, which closes any reply slot it carries.
    if (requests_->receiver_gone || requests_->senders_gone) return std::unexpected(std::string(kSendClosed));
    requests_->queue.push_back(std::move(request));
  }
  requests_->wake.notify_one();
  return {};
}

std::expected<void, std::string> RecoveryWriter::write(DraftSnapshot snapshot,
                                                       std::optional<std::string> staging_folder) {
  // The snapshot sits behind a pointer, so passing the request through the queue does not move its
  // contents again. Success means only that it was queued; a write error appears later through
  // take_error or request_last_error.
  return send(WriteRequest{std::make_unique<DraftSnapshot>(std::move(snapshot)), std::move(staging_folder)});
}

std::expected<ReplyReceiver<std::optional<std::string>>, std::string> RecoveryWriter::send_remove() {
  // One slot joins the two ends: the sender travels inside the request and the receiver goes back
  // to the caller, who can wait or poll.
  auto slot = std::make_shared<detail::ReplySlot<std::optional<std::string>>>();
  if (auto sent = send(RemoveRequest{detail::ReplySender<std::optional<std::string>>(slot)}); !sent)
    return std::unexpected(std::move(sent.error()));
  return ReplyReceiver<std::optional<std::string>>(slot);
}

std::expected<ReplyReceiver<std::optional<std::string>>, std::string> send_remove(RecoveryWriter& writer) {
  return writer.send_remove();
}

std::optional<std::string> RecoveryWriter::remove() {
  auto receiver = send_remove();
  // A closed channel is reported as an error text too, so an empty result means that the file is
  // really gone.
  if (!receiver) return receiver.error();
  auto reply = receiver->wait();
  if (!reply) return reply.error();
  return std::move(*reply);
}

std::expected<void, std::string> RecoveryWriter::flush() {
  auto slot = std::make_shared<detail::ReplySlot<std::monostate>>();
  if (auto sent = send(FlushRequest{detail::ReplySender<std::monostate>(slot)}); !sent) return sent;
  auto reply = ReplyReceiver<std::monostate>(slot).wait();
  if (!reply) return std::unexpected(std::move(reply.error()));
  return {};
}

std::expected<ReplyReceiver<std::optional<std::string>>, std::string> RecoveryWriter::request_last_error() {
  auto slot = std::make_shared<detail::ReplySlot<std::optional<std::string>>>();
  if (auto sent = send(LastErrorRequest{detail::ReplySender<std::optional<std::string>>(slot)}); !sent)
    return std::unexpected(std::move(sent.error()));
  return ReplyReceiver<std::optional<std::string>>(slot);
}

std::optional<std::string> RecoveryWriter::take_error() {
  if (!errors_) return std::nullopt;
  std::lock_guard lock(errors_->mutex);
  if (errors_->texts.empty()) return std::nullopt;
  // The path is added here rather than by the thread, so the last error stays the bare reason. The
  // front text is moved out before it is popped.
  std::string text = std::move(errors_->texts.front()) + " (" + displayed(path_) + ")";
  errors_->texts.pop_front();
  return text;
}

bool is_process_running(std::uint32_t pid) {
  if (pid == static_cast<std::uint32_t>(::getpid())) return true;
  // Widening to 64 bits keeps large ids positive: 0xFFFFFFFF stays 4294967295 instead of turning
  // into -1.
  return os::is_process_running(static_cast<std::int64_t>(pid));
}

std::expected<std::vector<std::string>, std::string> scan_recovery_folder(const std::string& folder) {
  auto stream = detail::open_folder(folder);
  if (!stream) {
    if (stream.error() == ENOENT) return std::vector<std::string>{};
    return std::unexpected(system_message(stream.error()));
  }
  DIR* dir = stream->get();
  const int dir_fd = ::dirfd(dir);

  std::vector<std::string> kept;
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared on every round because the calls further down may have set it.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) return std::unexpected(system_message(errno));
      break;
    }
    const std::string name = entry->d_name;
    // A plain name in this folder, nothing that could lead outside it.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) continue;
    if (os::path_extension(name, os::PathFlavor::Posix) != std::optional<std::string>("json")) continue;
    struct stat st {};
    // Looks the name up relative to the open folder and does not follow links, so a link to a
    // regular file is seen as a link and skipped below.
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // removed meanwhile
      return std::unexpected(system_message(errno));
    }
    // Must come before the read: opening a FIFO for reading could block until somebody writes to
    // it.
    if (!S_ISREG(st.st_mode)) continue;
    const std::string path = os::join_path(folder, name, os::native_path_flavor());
    auto snapshot = read_snapshot(path);
    // Only a readable copy with a running owner is left out. One that cannot be read names no
    // owner, so it is kept and later listed as failed.
    if (snapshot && is_process_running(snapshot->owner_pid)) continue;
    kept.push_back(path);
  }
  // The paths share the same folder prefix, so sorting them sorts by name, independent of the
  // order readdir gave.
  std::sort(kept.begin(), kept.end());
  return kept;
}

std::vector<RecoveryEntry> recovery_entries(const std::vector<std::string>& paths) {
  std::vector<RecoveryEntry> entries;
  entries.reserve(paths.size());
  for (const std::string& path : paths) {
    // Read anew, as the scan passes on only paths. A copy that has changed or vanished since then
    // is described as it is now, and a failed read still gives an entry.
    auto snapshot = read_snapshot(path);
    if (!snapshot) {
      entries.push_back({path, true, displayed(path) + ": " + snapshot.error() + std::string(kKeptSuffix)});
    } else {
      entries.push_back({path, false,
                         snapshot->original_path ? displayed(*snapshot->original_path) : std::string(kUntitledLabel)});
    }
  }
  return entries;
}

std::expected<std::vector<RecoveryEntry>, std::string> scan_at_startup(bool this_window_scans) {
  if (!this_window_scans) return std::vector<RecoveryEntry>{};
  auto folder = recovery_folder();
  // Having no recovery folder is treated as having nothing to offer, not as an error.
  if (!folder) return std::vector<RecoveryEntry>{};
  // What a writer killed in the middle of a copy left behind.
  (void)file_access::remove_stale_save_files(*folder);
  auto paths = scan_recovery_folder(*folder);
  if (!paths) return std::unexpected(std::move(paths.error()));
  return recovery_entries(*paths);
}

}  // namespace draft_recovery
