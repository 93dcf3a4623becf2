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
#include <mutex>
#include <thread>

namespace os = platform::os;
namespace fs = std::filesystem;

namespace {

sockaddr_un address_of(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  return addr;
}

class OpenRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/nuv-open-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    socket_ = (dir_ / "nuv-open.sock").string();
    std::ofstream(dir_ / "a.md") << "# A\n";
    std::ofstream(dir_ / "notes.txt") << "x";
    fs::create_directory(dir_ / "folder.md");
    ASSERT_EQ(::mkfifo((dir_ / "pipe.md").c_str(), 0600), 0);
  }
  void TearDown() override {
    listener_.reset();
    fs::remove_all(dir_);
  }

  void listen() {
    auto started = os::OpenRequestListener::start(
        socket_, [](std::string_view p) { return p.ends_with(".md"); },
        [this](std::vector<std::string> paths) {
          std::lock_guard lock(mutex_);
          for (auto& p : paths) delivered_.push_back(std::move(p));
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
    changed_.wait_for(lock, std::chrono::seconds(5), [&] { return delivered_.size() + log_.size() >= count; });
  }

  // Sends raw bytes as one request and returns the reply.
  std::string send_raw(std::string_view bytes) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr = address_of(socket_);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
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
  std::vector<std::string> delivered_, log_;
};

}  // namespace

TEST_F(OpenRequests, ADocumentFromAnotherProcessIsDeliveredAndOthersAreRefused) {
  auto none = os::hand_over_open_request(socket_, {(dir_ / "a.md").string()});
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);  // nothing listens yet
  listen();
  struct stat st {};
  ASSERT_EQ(::lstat(socket_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A second process hands over a relative path, a folder, a FIFO, a file
  // that is no document and one that does not exist.
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(dir_.c_str()) != 0) ::_exit(3);
    auto handed = os::hand_over_open_request(socket_, {"a.md", "folder.md", "pipe.md", "notes.txt", "gone.md"});
    ::_exit(handed && *handed ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  wait_for(5);
  std::lock_guard lock(mutex_);
  EXPECT_EQ(delivered_, std::vector<std::string>{(dir_ / "a.md").string()});
  ASSERT_EQ(log_.size(), 4u);
  EXPECT_NE(log_[0].find("not a regular file"), std::string::npos) << log_[0];
  EXPECT_NE(log_[1].find("not a regular file"), std::string::npos) << log_[1];
  EXPECT_NE(log_[2].find("not a document"), std::string::npos) << log_[2];
  EXPECT_NE(log_[3].find("No such file"), std::string::npos) << log_[3];
}

TEST_F(OpenRequests, MalformedOversizedAndRelativeRequestsAreRefused) {
  listen();
  const std::string a = (dir_ / "a.md").string();
  const std::pair<std::string, std::string> rows[] = {
      {"hello", "malformed request"},
      {std::string("NUV-OPEN/1\0", 11) + a, "malformed request"},  // the path is not ended
      {std::string("NUV-OPEN/1\0a.md\0", 16), "not absolute"},
      {std::string("NUV-OPEN/1\0", 11) + std::string(70 * 1024, 'x'), "too large"},
  };
  std::size_t expected = 0;
  for (const auto& [bytes, reason] : rows) {
    send_raw(bytes);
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
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  listen();
  auto second = os::OpenRequestListener::start(
      socket_, [](std::string_view) { return true; }, [](std::vector<std::string>) {}, [](std::string_view) {});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "another instance is running");
  auto handed = os::hand_over_open_request(socket_, {(dir_ / "a.md").string()});
  ASSERT_TRUE(handed) << handed.error();
  EXPECT_TRUE(*handed);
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
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    auto handed = os::hand_over_open_request(socket_, {(dir_ / "a.md").string()});
    ::_exit(handed && *handed ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  wait_for(1);
  std::lock_guard lock(mutex_);
  EXPECT_TRUE(delivered_.empty());
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find("another user"), std::string::npos) << log_[0];
}
