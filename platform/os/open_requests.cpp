/*
 * Carries document paths from a second start to the running instance over a Unix socket, and the
 * outcome back. The sender connects, writes its request, closes its writing side and reads until
 * the listener closes the connection. On the other side one thread accepts connections and gives
 * each to a detached thread, which checks the request, passes it to the caller's callback and
 * waits for the result before it answers. Those threads share the listener's State, so its
 * destructor stops the accepting thread first, then waits for the serving ones, and only then lets
 * State go.
 */
#include "platform/os/open_requests.h"

#include "platform/os/files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace platform::os {

namespace {

constexpr std::string_view kHeader = "NUV-OPEN/1";
constexpr std::string_view kSocketPrefix = "nuv-open";
constexpr std::string_view kSocketSuffix = ".sock";
// Bounds both directions, since read_request reads requests and answers alike; serve_one trims its
// answer to the same limit.
constexpr std::size_t kMaxRequestBytes = 64 * 1024;
constexpr auto kReadTimeout = std::chrono::seconds(2);
// The answer's first line; each refusal follows on a line of its own.
constexpr std::string_view kAccepted = "OK\n";
constexpr std::string_view kRefused = "REFUSED\n";

std::string errno_text(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }


std::expected<sockaddr_un, std::string> address_of(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // A path of exactly the array's size is refused too: the last byte must stay zero, as addr{}
  // left it, to end the string.
  if (path.size() >= sizeof addr.sun_path) return std::unexpected(std::string("socket path is too long"));
  std::memcpy(addr.sun_path, path.data(), path.size());
  return addr;
}

// Connects to the socket; an empty descriptor when nothing listens there.
std::expected<UniqueFd, std::string> connect_to(const std::string& path) {
  auto addr = address_of(path);
  if (!addr) return std::unexpected(addr.error());
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return std::unexpected(errno_text("socket"));
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) {
    // These errors mean that nobody is listening, for instance no socket file or one left behind
    // by an ended process. Callers tell this from a failure by the invalid descriptor.
    if (errno == ENOENT || errno == ECONNREFUSED || errno == ENOTSOCK) return UniqueFd();
    return std::unexpected(errno_text("connect"));
  }
  return fd;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a peer that has gone away into an error return; otherwise SIGPIPE would
    // end the process by default. A short send is normal, so the loop goes on with the remainder.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads until the peer ends its side, within the size and time limits (no
// time limit without a timeout).
std::expected<std::string, std::string> read_request(
    int fd, std::optional<std::chrono::milliseconds> timeout = std::chrono::milliseconds(kReadTimeout)) {
  std::string data;
  const auto deadline = std::chrono::steady_clock::now() + timeout.value_or(std::chrono::milliseconds(0));
  char buffer[4096];
  for (;;) {
    // Worked out afresh in each round against one fixed deadline, so a peer that sends a byte now
    // and then cannot stretch the total time. Less than a full millisecond left rounds to 0 and
    // counts as timed out.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (timeout && left.count() <= 0) return std::unexpected(std::string("request timed out"));
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeout ? static_cast<int>(left.count()) : -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::unexpected(std::string("request timed out"));
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno_text("read"));
    // The end of the stream is the only mark of a complete message; there is no length field.
    if (n == 0) return data;
    if (data.size() + static_cast<std::size_t>(n) > kMaxRequestBytes)
      return std::unexpected(std::string("request is too large"));
    data.append(buffer, static_cast<std::size_t>(n));
  }
}

// The NUL-ended fields of a request after its header.
std::expected<std::vector<std::string>, std::string> parse_request(std::string_view data) {
  // The NUL is part of the match, so a header that merely begins the same, such as "NUV-OPEN/12",
  // is refused. Header and NUL alone are well formed and give an empty list.
  if (!data.starts_with(kHeader) || data.size() == kHeader.size() || data[kHeader.size()] != '\0')
    return std::unexpected(std::string("malformed request"));
  data.remove_prefix(kHeader.size() + 1);
  std::vector<std::string> paths;
  while (!data.empty()) {
    const std::size_t end = data.find('\0');
    // Bytes without a closing NUL mean that the request was cut short, and then none of its paths
    // is used. Two NULs in a row give an empty path, which serve_one refuses later.
    if (end == std::string_view::npos) return std::unexpected(std::string("malformed request"));
    paths.emplace_back(data.substr(0, end));
    data.remove_prefix(end + 1);
  }
  return paths;
}

// A refusal as one line of the answer: control characters (a path may hold
// a line feed) shown as '?'.
std::string answer_line(std::string_view text) {
  std::string line(text);
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  line += '\n';
  return line;
}

// Reads back what serve_one writes: "REFUSED", a line feed and "/a: it is not a document" give
// opened false and one refusal. An empty reply, which is what a connection closed without an
// answer leaves, is an error.
std::expected<HandOver, std::string> parse_answer(std::string_view reply) {
  HandOver out;
  out.received = true;
  if (reply.starts_with(kAccepted)) {
    out.opened = true;
    reply.remove_prefix(kAccepted.size());
  } else if (reply.starts_with(kRefused)) {
    reply.remove_prefix(kRefused.size());
  } else {
    return std::unexpected(std::string("the running program refused the request"));
  }
  while (!reply.empty()) {
    const std::size_t end = reply.find('\n');
    out.refusals.emplace_back(reply.substr(0, end));
    // A last line without a line feed is still kept; find gave npos, so substr took all that was
    // left.
    if (end == std::string_view::npos) break;
    reply.remove_prefix(end + 1);
  }
  return out;
}

}  // namespace

// ":0" gives "nuv-open-_3A0.sock" and "wayland-0" gives "nuv-open-wayland-0.sock". The underscore
// itself is written as "_5F", so an escape cannot be confused with a plain underscore in the
// display's name.
std::string open_request_socket_name(const char* wayland_display, const char* x_display) {
  const char* display = wayland_display != nullptr && wayland_display[0] != '\0' ? wayland_display : x_display;
  std::string name(kSocketPrefix);
  if (display != nullptr && display[0] != '\0') {
    static constexpr char kHex[] = "0123456789ABCDEF";
    name += '-';
    for (const char* p = display; *p != '\0'; ++p) {
      const auto c = static_cast<unsigned char>(*p);
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-') {
        name += static_cast<char>(c);
      } else {
        name += '_';
        name += kHex[c >> 4];
        name += kHex[c & 0xf];
      }
    }
  }
  name += kSocketSuffix;
  return name;
}

std::expected<std::string, std::string> open_request_socket_path() {
  const std::string socket_name = open_request_socket_name(std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"));
  // A relative value is passed over, since it would lead to a different socket for each current
  // folder.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
    return (std::filesystem::path(runtime) / socket_name).string();
  // A private folder of our own in the temporary folder.
  const char* tmp = std::getenv("TMPDIR");
  std::filesystem::path base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
  const std::filesystem::path folder = base / ("nuv-" + std::to_string(::getuid()));
  // An existing folder is no error here, as an earlier start will usually have made it; the checks
  // that follow decide whether it may be used.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(errno_text("runtime folder"));
  struct stat st {};
  // lstat does not follow links, so a symbolic link at this name is seen as a link and fails the
  // folder test.
  if (::lstat(folder.c_str(), &st) != 0) return std::unexpected(errno_text("runtime folder"));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    return std::unexpected(std::string("runtime folder ") + folder.string() + " is not private to this user");
  return (folder / socket_name).string();
}

std::expected<HandOver, std::string> hand_over_open_request(const std::string& socket_path,
                                                             const std::vector<std::string>& paths) {
  auto fd = connect_to(socket_path);
  if (!fd) return std::unexpected(fd.error());
  if (!fd->valid()) return HandOver{};
  std::string request(kHeader);
  request += '\0';
  for (const std::string& p : paths) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(p, ec);
    // Normalising works on the text only: "../b.md" from "/home/u/docs" is sent as "/home/u/b.md".
    // If no absolute path can be made, the path goes out as given and the listener's own check
    // decides.
    request += ec ? p : absolute.lexically_normal().string();
    request += '\0';
  }
  if (request.size() > kMaxRequestBytes) return std::unexpected(std::string("request is too large"));
  // Closing the writing side tells the listener that the request is complete; without it the
  // listener would read on until its time limit. The reading side stays open for the answer.
  if (!send_all(fd->get(), request) || ::shutdown(fd->get(), SHUT_WR) != 0)
    return std::unexpected(errno_text("send"));
  // The program answers once it has tried to open the paths, which waits
  // for its user when it asks about unsaved changes first.
  auto reply = read_request(fd->get(), std::nullopt);
  if (!reply) return std::unexpected(reply.error());
  return parse_answer(*reply);
}

// Lives on the heap at a fixed address, because the accepting thread and the serving threads use
// it through plain pointers.
struct OpenRequestListener::State {
  std::string path;
  ino_t inode = 0;  // the socket file this listener made
  UniqueFd listening;
  UniqueFd wake_read, wake_write;  // a pipe that ends the thread's wait
  Accept accept;
  Deliver deliver;
  Log log;
  std::thread thread;

  // Serves one connection from start to end on its own thread. The early returns send nothing
  // back, which the other side reports as a refused request.
  void serve_one(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
      log("Open request refused: it came from another user");
      return;
    }
    auto data = read_request(fd);
    if (!data) {
      log("Open request refused: " + data.error());
      return;
    }
    auto paths = parse_request(*data);
    if (!paths) {
      log("Open request refused: " + paths.error());
      return;
    }
    OpenRequest request;
    for (std::string& p : *paths) {
      struct stat st {};
      std::string reason;
      // The empty test comes first because front() needs at least one character. stat, unlike
      // lstat, follows links, so a link to a regular file is taken.
      if (p.empty() || p.front() != '/') reason = "the path is not absolute";
      else if (::stat(p.c_str(), &st) != 0) reason = std::strerror(errno);
      else if (!S_ISREG(st.st_mode)) reason = "it is not a regular file";
      else if (!accept(p)) reason = "it is not a document";
      if (reason.empty()) {
        request.paths.push_back(std::move(p));
        continue;
      }
      log("Open request refused for " + p + ": " + reason);
      request.refusals.push_back(p + ": " + reason);
    }
    // Copied before the request is moved into deliver, since the answer sent at the end still
    // needs these lines; the number of paths is saved for the same reason.
    std::vector<std::string> refusals = request.refusals;
    const std::size_t taken = request.paths.size();
    std::size_t not_opened = 0;
    if (taken > 0) {
      // What the program did with them, waited for here: the answer's
      // guard tells when the last copy of the answer goes uncalled.
      struct Answered {
        std::mutex mutex;
        std::condition_variable done_changed;
        bool done = false;
        bool asking = false;
        std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + kAnswerWait;
        std::vector<std::string> refusals;
        void settle(std::vector<std::string> r) {
          std::lock_guard lock(mutex);
          // The first result stands. Later calls, among them the one from Guard's destructor after
          // a normal answer, change nothing.
          if (done) return;
          done = true;
          refusals = std::move(r);
          done_changed.notify_all();
        }
        void ask(bool now) {
          std::lock_guard lock(mutex);
          asking = now;
          // The program gets the full wait again from this moment: a question answered after 100
          // seconds moves the deadline to 130 seconds. While asking is true the deadline is not
          // looked at.
          if (!now) deadline = std::chrono::steady_clock::now() + kAnswerWait;
        }
      };
      struct Guard {
        explicit Guard(std::shared_ptr<Answered> a) : answered(std::move(a)) {}
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        // Runs when the last copy of the answer function is gone. If none was called, the empty
        // list counts as everything opened, so the waiting thread need not sit out the deadline.
        ~Guard() { answered->settle({}); }
        std::shared_ptr<Answered> answered;
      };
      // Shared ownership keeps this object alive for a program that answers after the wait has
      // ended here; its call then has no effect on the answer sent.
      auto answered = std::make_shared<Answered>();
      auto guard = std::make_shared<Guard>(answered);
      request.answer = [guard](std::vector<std::string> r) { guard->answered->settle(std::move(r)); };
      // Holds the state and not the guard, so keeping this function around does not hide that the
      // answer was dropped.
      request.asking = [answered](bool now) { answered->ask(now); };
      deliver(std::move(request));
      // Gives up this thread's own reference; otherwise the guard could not run its destructor
      // during the wait below.
      guard.reset();
      // In short waits, so that a listener being stopped does not wait on it.
      std::unique_lock lock(answered->mutex);
      while (!answered->done && !stopping.load() &&
             (answered->asking || std::chrono::steady_clock::now() < answered->deadline))
        answered->done_changed.wait_for(lock, std::chrono::milliseconds(100));
      // Capped so that surplus refusal lines cannot exceed the paths taken. With 3 taken and 2
      // refusals the answer is "OK"; with 3 and 3 it is "REFUSED". When the deadline passes the
      // list is empty and all count as opened.
      not_opened = std::min(answered->refusals.size(), taken);
      for (std::string& r : answered->refusals) refusals.push_back(std::move(r));
    } else if (!request.refusals.empty()) {
      // Here answer and asking are left empty, and calling an empty std::function throws, so
      // deliver must test them or look at paths first. A request without any paths is not
      // delivered at all.
      deliver(std::move(request));
    }
    // The answer stays within what the other side reads.
    std::string answer(taken > not_opened ? kAccepted : kRefused);
    for (const std::string& r : refusals) {
      std::string line = answer_line(r);
      // Only whole lines are sent. Those that no longer fit are dropped, while the verdict at the
      // front still arrives.
      if (answer.size() + line.size() > kMaxRequestBytes) break;
      answer += line;
    }
    send_all(fd, answer);
  }

  // Each start is served on a thread of its own, since its answer waits
  // for the program's open; the listener is not gone before they are.
  std::atomic<bool> stopping{false};
  std::mutex serving_mutex;
  std::condition_variable serving_changed;
  std::size_t serving = 0;

  void run() {
    for (;;) {
      pollfd p[2] = {{listening.get(), POLLIN, 0}, {wake_read.get(), POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (p[1].revents != 0) return;
      if ((p[0].revents & POLLIN) == 0) continue;
      UniqueFd client(::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!client.valid()) continue;
      {
        // Counted before the thread exists, so that wait_for_serving cannot see zero between the
        // accept and the thread's first step.
        std::lock_guard lock(serving_mutex);
        ++serving;
      }
      try {
        std::thread([this, fd = std::make_shared<UniqueFd>(std::move(client))] {
          serve_one(fd->get());
          // Closing the connection ends the sender's read, which has no time limit of its own.
          fd->reset();
          std::lock_guard lock(serving_mutex);
          --serving;
          // Notifying under the lock keeps the condition variable alive during the call: the
          // waiter needs the same mutex before it can return and let State be destroyed.
          serving_changed.notify_all();
        }).detach();
      } catch (const std::system_error&) {
        std::lock_guard lock(serving_mutex);
        // No thread will lower the count for this connection, and wait_for_serving would otherwise
        // wait for ever.
        --serving;
      }
    }
  }

  // A thread waiting for the program's result sees the flag within about 100 milliseconds. A
  // thread still inside deliver is waited for until that returns, so the listener must not be
  // destroyed from within deliver: it would wait for itself.
  void wait_for_serving() {
    stopping = true;
    std::unique_lock lock(serving_mutex);
    serving_changed.wait(lock, [&] { return serving == 0; });
  }
};

OpenRequestListener::OpenRequestListener(std::unique_ptr<State> state) : state_(std::move(state)) {}

OpenRequestListener::~OpenRequestListener() {
  if (!state_) return;
  if (state_->wake_write.valid()) {
    const char stop = 1;
    [[maybe_unused]] ssize_t n = ::write(state_->wake_write.get(), &stop, 1);
  }
  // Joined before the serving threads are awaited, because only the accepting thread can raise
  // their count.
  if (state_->thread.joinable()) state_->thread.join();
  state_->wait_for_serving();
  state_->listening.reset();
  // Removed only while it is still ours: a later instance may have replaced it.
  struct stat st {};
  if (::lstat(state_->path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == state_->inode)
    ::unlink(state_->path.c_str());
}

std::expected<std::unique_ptr<OpenRequestListener>, std::string> OpenRequestListener::start(std::string socket_path,
                                                                                             Accept accept,
                                                                                             Deliver deliver, Log log) {
  auto addr = address_of(socket_path);
  if (!addr) return std::unexpected(addr.error());
  // Returns the plain errno value so that the caller can tell a name in use from other failures.
  auto bind_socket = [&]() -> std::expected<UniqueFd, int> {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return std::unexpected(errno);
    // The socket is made with mode 0600: nobody else may even connect.
    const mode_t old = ::umask(0177);
    // The mask belongs to the whole process, so it is put back straight after this call, whether
    // or not it worked. errno is saved first, before later calls can change it.
    const int bound = ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr);
    const int error = errno;
    ::umask(old);
    if (bound != 0) return std::unexpected(error);
    return fd;
  };
  auto fd = bind_socket();
  if (!fd && fd.error() == EADDRINUSE) {
    // A name in use may belong to a live instance or be left over from one that ended; only trying
    // to connect tells them apart.
    auto live = connect_to(socket_path);
    if (live && live->valid()) return std::unexpected(std::string("another instance is running"));
    // Stale: a socket of ours that nobody answers. Anything else stays.
    struct stat st {};
    if (::lstat(socket_path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::getuid())
      return std::unexpected(std::string("something else is at ") + socket_path);
    ::unlink(socket_path.c_str());
    fd = bind_socket();
  }
  if (!fd) return std::unexpected("listen: " + std::string(std::strerror(fd.error())));
  if (::listen(fd->get(), 16) != 0) return std::unexpected(errno_text("listen"));
  auto state = std::make_unique<State>();
  struct stat made {};
  // Remembered so that the destructor can tell this file from one that another instance later made
  // at the same path.
  if (::lstat(socket_path.c_str(), &made) == 0) state->inode = made.st_ino;
  state->path = std::move(socket_path);
  state->listening = std::move(*fd);
  state->accept = std::move(accept);
  state->deliver = std::move(deliver);
  state->log = std::move(log);
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) return std::unexpected(errno_text("pipe"));
  state->wake_read = UniqueFd(wake[0]);
  state->wake_write = UniqueFd(wake[1]);
  State* s = state.get();
  // Started last, once each field that run reads has been set.
  state->thread = std::thread([s] { s->run(); });
  return std::unique_ptr<OpenRequestListener>(new OpenRequestListener(std::move(state)));
}

}  // namespace platform::os
