// Which pending session the launch restores, removes or keeps.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/os/files.h"
#include "update_lifecycle/update_lifecycle.h"

namespace {

namespace fs = std::filesystem;
using namespace update_session;

const std::string kExe = "/opt/nuv/bin/nuv";

// Yields the id of a process that has certainly ended: the child exits at once and waitpid reaps
// it, so not even a zombie is left to look alive. The child uses _exit to skip the test program's
// own exit handlers.
std::uint32_t exited_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return static_cast<std::uint32_t>(child);
}

// Each test gets its own temporary folder. The store's path is built from root, so root has to
// stay declared first.
struct LaunchTest : ::testing::Test {
  platform::os::TempFolder root = std::move(platform::os::TempFolder::create("nuv-launch-").value());
  UpdateSessionStore store{root.path() + "/updates"};

  // Builds a session that is valid in itself, with the active window index 1 inside the three
  // windows, so the outcome depends only on the armed flag, the owner, the version and the
  // executable.
  UpdateSession session(bool armed, std::uint32_t owner) {
    UpdateSession s;
    s.transaction_id = "0123456789abcdef0123456789abcdef";
    s.owner_pid = owner;
    s.executable = kExe;
    s.old_version = "1.17.127";
    s.new_version = "1.18.0";
    s.armed = armed;
    s.windows.resize(3);
    s.active_window = 1;
    return s;
  }
  // Folds the three possible results into one string, so that a failing expectation prints the
  // error text instead of a bare false.
  std::string outcome(const std::string& version, std::optional<std::string> exe = kExe) {
    auto r = update_lifecycle::find_restorable_session(store, version, exe);
    if (!r) return "error: " + r.error();
    return *r ? "restore" : "none";
  }
  bool kept() const { return fs::exists(store.session_path()); }
};

TEST_F(LaunchTest, NoSessionFile) { EXPECT_EQ(outcome("1.18.0"), "none"); }

// Removal needs all of this together: not armed, owner gone, and the old version running from the
// same executable. The next test changes these one at a time.
TEST_F(LaunchTest, StaleUnarmedSessionOfAnExitedEditorIsRemoved) {
  ASSERT_TRUE(store.write_pending(session(false, exited_pid())));
  EXPECT_EQ(outcome("1.17.127"), "none");
  EXPECT_FALSE(kept());
}

TEST_F(LaunchTest, SessionsThatDoNotQualifyStay) {
  // Each row must give no session and also leave the file in place, which tells "not for this
  // launch" apart from "stale".
  struct Case {
    const char* name;
    bool armed;
    bool owner_alive;
    const char* version;
    std::string exe;
  } cases[] = {
      {"unarmed, owner runs", false, true, "1.17.127", kExe},
      {"unarmed, another version runs", false, false, "1.18.0", kExe},
      {"unarmed, another program", false, false, "1.17.127", "/opt/other/nuv"},
      {"armed, owner runs", true, true, "1.18.0", kExe},
      {"armed, no rollback confirmed", true, false, "1.17.127", kExe},
      {"armed, another installation", true, false, "1.18.0", "/opt/other/nuv"},
  };
  for (const Case& c : cases) {
    // The test process itself serves as the living owner.
    const std::uint32_t owner = c.owner_alive ? static_cast<std::uint32_t>(::getpid()) : exited_pid();
    ASSERT_TRUE(store.write_pending(session(c.armed, owner)));
    EXPECT_EQ(outcome(c.version, c.exe), "none") << c.name;
    EXPECT_TRUE(kept()) << c.name;
    // Clears the file so that the next row's kept() check cannot pass on a leftover.
    fs::remove(store.session_path());
  }
}

TEST_F(LaunchTest, ArmedSessionRestoresIntoTheNewOrConfirmedOldVersion) {
  ASSERT_TRUE(store.write_pending(session(true, exited_pid())));
  // The path is spelled with a doubled slash and a dot component, yet names the same program, so
  // the comparison must not be a plain string match.
  EXPECT_EQ(outcome("1.18.0", "/opt//nuv/./bin/nuv"), "restore");
  EXPECT_TRUE(kept());  // until the controller acknowledges it
  // The result carries the session's transaction and both versions and confirms the rollback. With
  // it, the old version 1.17.127 may restore the armed session, which the table above refuses
  // without it.
  std::ofstream(store.folder() + "/last-install-result.json")
      << R"({"transaction":"0123456789abcdef0123456789abcdef","oldVersion":"1.17.127","newVersion":"1.18.0",)"
         R"("installedVersion":"1.17.127","rollbackConfirmed":true})";
  EXPECT_EQ(outcome("1.17.127"), "restore");
  // Without a known executable path nothing is restored, although the version fits.
  EXPECT_EQ(outcome("1.18.0", std::nullopt), "none");
}

TEST_F(LaunchTest, UnreadableSessionIsReportedAndKept) {
  fs::create_directories(store.folder());
  std::ofstream(store.session_path())
      << R"({"schema":1,"transaction_id":"0123456789abcdef0123456789abcdef","owner_pid":42,"executable":"/opt/nuv",)"
         R"("old_version":"1.17.127","new_version":"1.18.0","armed":true,"active_window":0,"windows":[)"
         R"({"files":[],"mode":"text","focus":false,"zoom":20,"scroll_y":0,"list_offset":0,"source_cursor":0}]})";
  // A damaged session must surface as an error and not as "none", and the file must survive.
  EXPECT_EQ(outcome("1.18.0"), "error: Invalid update window state");
  EXPECT_TRUE(kept());
  // Opening the stream again truncates the earlier content. One byte over the limit is enough, and
  // the size error shows that the length is judged before the content.
  std::ofstream(store.session_path()) << std::string(kMaxSessionBytes + 1, ' ');
  EXPECT_EQ(outcome("1.18.0"), "error: Update session exceeds size limit");
}

}  // namespace
