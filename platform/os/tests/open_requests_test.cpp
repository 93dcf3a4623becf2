/*
 * Tests how a newly started program hands its paths to one that is already running, over a Unix
 * socket in a temporary folder. The fixture starts a listener whose callbacks store delivered
 * paths, refusals and log lines under a mutex and signal a condition variable; the tests send a
 * request, wait for the expected count and then compare under the same mutex. Requests come from
 * hand_over_open_request, in places from a forked child with another folder or user, or as raw
 * bytes to reach the error paths. The socket name tests at the side need no listener.
 */
#include "platform/os/open_requests.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace os = platform::os;
namespace fs = std::filesystem;

namespace {

sockaddr_un address_of(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Copies at most one byte less than the field holds; the zeroed structure supplies the ending
  // NUL. A longer path would be cut.
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  return addr;
}

// Holds the listener and everything its callbacks record. Once listen() has run, a test must hold
// mutex_ to read delivered_, refused_, log_ or requests_.
class OpenRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name into this array, so it has to be writable and local.
    char pattern[] = "/tmp/nuv-open-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    socket_ = (dir_ / "nuv-open.sock").string();
    std::ofstream(dir_ / "a.md") << "# A\n";
    std::ofstream(dir_ / "notes.txt") << "x";
    // The folder and the FIFO carry a document's ending on purpose: their names pass the filter
    // given to the listener, so only the check of the file type can refuse them.
    fs::create_directory(dir_ / "folder.md");
    ASSERT_EQ(::mkfifo((dir_ / "pipe.md").c_str(), 0600), 0);
  }
  void TearDown() override {
    // Stops the listener while the members its callbacks use still exist. Left to the destructor
    // it would go last, because mutex_, changed_ and the vectors are declared after it and are
    // destroyed before it.
    listener_.reset();
    fs::remove_all(dir_);
  }

  void listen() {
    auto started = os::OpenRequestListener::start(
        socket_, [](std::string_view p) { return p.ends_with(".md"); },
        [this](os::OpenRequest request) {
          std::lock_guard lock(mutex_);
          // Runs before the loops below move the paths out of the request. Without program_open_
          // nobody calls answer, and the tests expect the sender to hear "opened" for the accepted
          // paths all the same.
          if (program_open_ && request.answer) request.answer(program_open_(request.paths));
          for (auto& p : request.paths) delivered_.push_back(std::move(p));
          for (auto& r : request.refusals) refused_.push_back(std::move(r));
          ++requests_;
          changed_.notify_all();
        },
        [this](std::string_view line) {
          std::lock_guard lock(mutex_);
          log_.emplace_back(line);
          changed_.notify_all();
        });
    ASSERT_TRUE(started) << started.error();
    listener_ = std::move(*started);
  }

  // Waits until the listener has delivered or logged `count` things in all.
  void wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    // Gives up silently after five seconds; the assertions after the call then report what is
    // missing.
    changed_.wait_for(lock, std::chrono::seconds(5), [&] { return delivered_.size() + log_.size() >= count; });
  }

  // Waits until `count` requests have been delivered.
  void wait_for_requests(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(5), [&] { return requests_ >= count; });
  }

  // Sends raw bytes as one request and returns the reply.
  std::string send_raw(std::string_view bytes) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr = address_of(socket_);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // MSG_NOSIGNAL turns a connection closed by the listener into an error instead of a SIGPIPE
    // that would end the test program. The shutdown that follows marks the end of the request
    // while the reply can still be read.
    EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    ::shutdown(fd, SHUT_WR);
    std::string reply;
    char buffer[64];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return reply;
  }

  fs::path dir_;
  std::string socket_;
  std::unique_ptr<os::OpenRequestListener> listener_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> delivered_, refused_, log_;
  // Also counts requests that deliver no path, which delivered_ cannot show.
  std::size_t requests_ = 0;
  // The program's own open of the paths it was given: what it refused.
  std::function<std::vector<std::string>(const std::vector<std::string>&)> program_open_;
};

// Runs `f` in a child process started in `folder`; its exit status.
template <class F>
int in_child(const fs::path& folder, F f) {
  // A fork, because the current folder belongs to the whole process. Only the calling thread
  // exists in the child; the listener goes on in the parent. The child leaves through _exit, so it
  // runs no destructors and does not remove the parent's folder or socket. Status 3 means that the
  // folder could not be entered, and -1 that the child did not exit normally.
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(3);
    ::_exit(f());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

TEST_F(OpenRequests, ADocumentFromAnotherProcessIsDeliveredAndOthersAreRefused) {
  // Having no listener is not an error: the call succeeds and says that nobody received the
  // request.
  auto none = os::hand_over_open_request(socket_, {(dir_ / "a.md").string()});
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->received);  // nothing listens yet
  listen();
  struct stat st {};
  ASSERT_EQ(::lstat(socket_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A second process hands over a relative path, a folder, a FIFO, a file
  // that is no document and one that does not exist; it learns that one
  // was taken and why each of the others was not.
  const std::string d = dir_.string();
  // The reasons keep the order of the request and name absolute paths, though the child passes
  // bare names: they are resolved against the child's folder.
  const std::vector<std::string> reasons = {
      d + "/folder.md: it is not a regular file", d + "/pipe.md: it is not a regular file",
      d + "/notes.txt: it is not a document", d + "/gone.md: No such file or directory"};
  EXPECT_EQ(in_child(dir_, [&] {
              auto handed =
                  os::hand_over_open_request(socket_, {"a.md", "folder.md", "pipe.md", "notes.txt", "gone.md"});
              return handed && handed->received && handed->opened && handed->refusals == reasons ? 0 : 1;
            }),
            0);
  // One delivered path and four logged refusals make five.
  wait_for(5);
  std::lock_guard lock(mutex_);
  EXPECT_EQ(delivered_, std::vector<std::string>{(dir_ / "a.md").string()});
  EXPECT_EQ(refused_, reasons);
  EXPECT_EQ(requests_, 1u);
  ASSERT_EQ(log_.size(), 4u);
  EXPECT_NE(log_[0].find("not a regular file"), std::string::npos) << log_[0];
  EXPECT_NE(log_[1].find("not a regular file"), std::string::npos) << log_[1];
  EXPECT_NE(log_[2].find("not a document"), std::string::npos) << log_[2];
  EXPECT_NE(log_[3].find("No such file"), std::string::npos) << log_[3];
}

// The answer waits for the program's own open: a document it refuses (too
// large, not text) is refused to the start that asked, with its reason.
TEST_F(OpenRequests, TheProgramsOwnRefusalsReachTheStartThatAsked) {
  std::ofstream(dir_ / "big.md") << "x";
  // Set before listen(), so that no callback can read the function while it is being assigned.
  program_open_ = [](const std::vector<std::string>& paths) {
    std::vector<std::string> refused;
    for (const std::string& p : paths)
      if (p.ends_with("big.md")) refused.push_back(p + ": The file is too large to open");
    return refused;
  };
  listen();
  const std::string big = (dir_ / "big.md").string(), a = (dir_ / "a.md").string();
  struct Case {
    std::vector<std::string> paths;
    bool opened;
    std::vector<std::string> reasons;
  };
  // "opened" is true as soon as one path was opened: with a.md and big.md it is true and one
  // reason still comes back; with big.md alone it is false.
  const Case cases[] = {
      {{big}, false, {big + ": The file is too large to open"}},
      {{a, big}, true, {big + ": The file is too large to open"}},
      {{a}, true, {}},
  };
  for (const Case& c : cases) {
    auto handed = os::hand_over_open_request(socket_, c.paths);
    ASSERT_TRUE(handed) << handed.error();
    EXPECT_TRUE(handed->received);
    EXPECT_EQ(handed->opened, c.opened) << c.paths.size();
    EXPECT_EQ(handed->refusals, c.reasons) << c.paths.size();
  }
}

// A program that asks its user before it opens the document answers once
// the question is settled; the start waits for that answer and hears it.
TEST_F(OpenRequests, TheStartHearsHowTheQuestionOfTheProgramEnded) {
  const std::string a = (dir_ / "a.md").string();
  struct Case {
    std::vector<std::string> refusals;
    bool opened;
  };
  const Case cases[] = {{{a + ": Action canceled; document preserved"}, false}, {{}, true}};
  for (const Case& c : cases) {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<os::OpenRequest> asked;
    // Starts its own listener instead of using listen(), because the request has to outlive the
    // callback. The variables captured by reference are declared before it and so are destroyed
    // after it.
    auto started = os::OpenRequestListener::start(
        socket_, [](std::string_view) { return true; },
        [&](os::OpenRequest request) {
          request.asking(true);
          std::lock_guard lock(mutex);
          // Keeping the request keeps its answer function usable after the callback has returned.
          asked = std::move(request);
          changed.notify_all();
        },
        [](std::string_view) {});
    ASSERT_TRUE(started) << started.error();
    std::expected<os::HandOver, std::string> handed;
    // The hand-over blocks until the answer is given below, so it needs a thread of its own.
    // "handed" is read only after the join.
    std::thread start([&] { handed = os::hand_over_open_request(socket_, {a}); });
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return asked.has_value(); });
      asked->asking(false);
      asked->answer(c.refusals);
    }
    start.join();
    ASSERT_TRUE(handed) << handed.error();
    EXPECT_TRUE(handed->received);
    EXPECT_EQ(handed->opened, c.opened);
    EXPECT_EQ(handed->refusals, c.refusals);
    // Frees the socket path for the next round; a listener still alive there would make the next
    // start fail.
    started->reset();
  }
}

// When nothing of a request can be opened, the start that asked is told so,
// with the reasons; the running program learns them too.
TEST_F(OpenRequests, ARequestWithNothingToOpenIsAnsweredAsRefused) {
  listen();
  const std::string d = dir_.string();
  struct Case {
    std::vector<std::string> paths;
    std::vector<std::string> reasons;
  };
  // The last case has a line break in the name. The sender gets it as "?", which keeps each reason
  // on one line, while the running program keeps the real name, as the final check shows.
  const Case cases[] = {
      {{"gone.md"}, {d + "/gone.md: No such file or directory"}},
      {{"notes.txt", "folder.md"},
       {d + "/notes.txt: it is not a document", d + "/folder.md: it is not a regular file"}},
      {{"line\nbreak.md"}, {d + "/line?break.md: No such file or directory"}},
  };
  std::size_t seen = 0;
  for (const Case& c : cases) {
    ++seen;
    EXPECT_EQ(in_child(dir_, [&] {
                auto handed = os::hand_over_open_request(socket_, c.paths);
                return handed && handed->received && !handed->opened && handed->refusals == c.reasons ? 0 : 1;
              }),
              0)
        << c.paths.front();
    // Nothing is delivered here, so the requests are counted instead of the paths.
    wait_for_requests(seen);
  }
  std::lock_guard lock(mutex_);
  EXPECT_TRUE(delivered_.empty());
  EXPECT_EQ(requests_, 3u);
  // 1 + 2 + 1 reasons from the three requests; index 3 is the one with the line break.
  ASSERT_EQ(refused_.size(), 4u);
  EXPECT_EQ(refused_[3], d + "/line\nbreak.md: No such file or directory");
}

// Each display has its own meeting place, and no display name leads out of
// the folder.
TEST(OpenRequestSocket, TheNameCarriesTheDisplay) {
  struct Case {
    const char *wayland, *x;
    std::string name;
  };
  // Wayland's name wins over X's, and an empty value counts as unset. A character that could lead
  // astray becomes "_" and its hex code: ":" is _3A and "/" is _2F. The underscore itself becomes
  // _5F; otherwise the names ":0" and "_3A0" would share one socket.
  const Case cases[] = {
      {nullptr, ":0", "nuv-open-_3A0.sock"},
      {nullptr, ":1", "nuv-open-_3A1.sock"},
      {"", "localhost:10.0", "nuv-open-localhost_3A10.0.sock"},
      {"wayland-0", ":0", "nuv-open-wayland-0.sock"},
      {"/run/user/1000/wayland-1", nullptr, "nuv-open-_2Frun_2Fuser_2F1000_2Fwayland-1.sock"},
      {nullptr, "../../x", "nuv-open-.._2F.._2Fx.sock"},
      {nullptr, "_3A0", "nuv-open-_5F3A0.sock"},
      {nullptr, nullptr, "nuv-open.sock"},
      {"", "", "nuv-open.sock"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(os::open_request_socket_name(c.wayland, c.x), c.name)
        << (c.wayland ? c.wayland : "-") << " " << (c.x ? c.x : "-");
}

TEST(OpenRequestSocket, TwoDisplaysMeetInTwoPlaces) {
  char pattern[] = "/tmp/nuv-runtime-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string runtime = pattern;
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // A Wayland name would take precedence and hide the change of DISPLAY.
  unsetenv("WAYLAND_DISPLAY");
  setenv("DISPLAY", ":5", 1);
  auto first = os::open_request_socket_path();
  setenv("DISPLAY", ":6", 1);
  auto second = os::open_request_socket_path();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, runtime + "/nuv-open-_3A5.sock");
  EXPECT_EQ(*second, runtime + "/nuv-open-_3A6.sock");
  fs::remove_all(runtime);
}

TEST_F(OpenRequests, MalformedOversizedAndRelativeRequestsAreRefused) {
  listen();
  const std::string a = (dir_ / "a.md").string();
  // A request is a header and then the paths, each ended by a NUL. The lengths are explicit
  // because the literals contain NULs: the header takes 10 + 1 = 11 bytes, and with "a.md" and its
  // NUL 16.
  const std::pair<std::string, std::string> rows[] = {
      {"hello", "malformed request"},
      {std::string("NUV-OPEN/1\0", 11) + a, "malformed request"},  // the path is not ended
      {std::string("NUV-OPEN/1\0a.md\0", 16), "not absolute"},
      {std::string("NUV-OPEN/1\0", 11) + std::string(70 * 1024, 'x'), "too large"},
  };
  std::size_t expected = 0;
  for (const auto& [bytes, reason] : rows) {
    send_raw(bytes);
    // Each row adds exactly one log line and delivers nothing, so the total to wait for grows by
    // one per row. The lock below ends with each pass, since wait_for locks the same mutex.
    wait_for(++expected);
    std::lock_guard lock(mutex_);
    ASSERT_EQ(log_.size(), expected);
    EXPECT_NE(log_.back().find(reason), std::string::npos) << log_.back();
  }
  std::lock_guard lock(mutex_);
  EXPECT_TRUE(delivered_.empty());
}

TEST_F(OpenRequests, AStaleSocketIsReplacedAndALiveOneIsNot) {
  {
    // A socket file left by a program that ended without removing it.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr = address_of(socket_);
    // Bound but never listening, then closed: the file stays behind, and nobody answers a
    // connection to it.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  listen();
  auto second = os::OpenRequestListener::start(
      socket_, [](std::string_view) { return true; }, [](os::OpenRequest) {}, [](std::string_view) {});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "another instance is running");
  // The refused second start must not have removed or replaced the socket of the first.
  auto handed = os::hand_over_open_request(socket_, {(dir_ / "a.md").string()});
  ASSERT_TRUE(handed) << handed.error();
  EXPECT_TRUE(handed->received && handed->opened);
  listener_.reset();
  EXPECT_FALSE(fs::exists(socket_));  // removed when the listener stops
}

TEST_F(OpenRequests, ARequestFromAnotherUserIsRefused) {
  if (::getuid() != 0) GTEST_SKIP() << "needs to run as root to connect as another user";
  listen();
  // Let the other user reach the socket, so that the listener itself decides.
  ::chmod(dir_.c_str(), 0755);
  ::chmod(socket_.c_str(), 0666);
  const pid_t child = ::fork();
  if (child == 0) {
    // The group changes first: once the user is no longer root, setgid would be refused.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    auto handed = os::hand_over_open_request(socket_, {(dir_ / "a.md").string()});
    ::_exit(handed && handed->received ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Status 1 is the wanted refusal. 0 would mean that the request was received, and 3 that the
  // child could not change its user.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  wait_for(1);
  std::lock_guard lock(mutex_);
  EXPECT_TRUE(delivered_.empty());
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find("another user"), std::string::npos) << log_[0];
}
