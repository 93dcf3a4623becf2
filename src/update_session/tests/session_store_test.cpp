/*
 * Tests the session store on real files in a temporary folder, and the owner check on a forked
 * child process. The fixture gives each test its own store whose folder does not exist yet; tests
 * fill it through the store, or through put() when the bytes must be ones the store would not
 * write. Many cases change a single detail of an otherwise matching session or result, so that a
 * refusal can be traced to that detail.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/os/files.h"
#include "update_session/session_store.h"

namespace {

namespace fs = std::filesystem;
using namespace update_session;

std::string error_text(const std::expected<void, std::string>& r) { return r ? "" : r.error(); }

// root is declared before store because store's initializer reads root.path(), and members are
// initialized in order of declaration.
struct StoreTest : ::testing::Test {
  platform::os::TempFolder root = std::move(platform::os::TempFolder::create("nuv-update-store-").value());
  UpdateSessionStore store{root.path() + "/NUV/updates"};

  // One valid session whose id, versions and path the tests repeat as literals. Changing a value
  // here means changing those literals too.
  static UpdateSession session(bool armed = false) {
    UpdateSession s;
    s.transaction_id = "0123456789abcdef0123456789abcdef";
    s.owner_pid = 4242;
    s.executable = "/opt/nuv/bin/nuv";
    s.old_version = "1.17.127";
    s.new_version = "1.18.0";
    s.armed = armed;
    s.windows.resize(1);
    return s;
  }
  // Writes the bytes straight to the file, past the validation and size limit of write_pending.
  void put(std::string_view name, const std::string& bytes) {
    fs::create_directories(store.folder());
    std::ofstream(store.folder() + "/" + std::string(name), std::ios::binary) << bytes;
  }
  bool has_session() const { return fs::exists(store.session_path()); }
};

// With no folder, reading finds no session and both removing calls succeed. The last check makes
// sure that none of them created the folder on the way.
TEST_F(StoreTest, MissingFolderIsNoSession) {
  auto read = store.read_pending();
  ASSERT_TRUE(read);
  EXPECT_FALSE(*read);
  EXPECT_TRUE(store.remove_pending("0123456789abcdef0123456789abcdef"));
  EXPECT_TRUE(store.acknowledge_startup("0123456789abcdef0123456789abcdef", "1.18.0", "/opt/nuv/bin/nuv"));
  EXPECT_FALSE(fs::exists(store.folder()));
}

TEST_F(StoreTest, SizeLimitCountsBytesOfTheFile) {
  auto text = to_json(session());
  ASSERT_TRUE(text);
  // Trailing spaces are valid JSON white space, so the file can be brought to exactly 1048576
  // bytes without changing the session. One more space must then fail, although the JSON is the
  // same.
  put(kSessionFile, *text + std::string(kMaxSessionBytes - text->size(), ' '));
  auto read = store.read_pending();
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE(*read);
  put(kSessionFile, *text + std::string(kMaxSessionBytes + 1 - text->size(), ' '));
  read = store.read_pending();
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), kSessionTooLarge);
}

TEST_F(StoreTest, DamagedOrForeignFilesAreRefusedAndKept) {
  // Three ways to be unusable: no JSON at all, JSON that is not a session, and bytes that are not
  // valid UTF-8. remove_pending must fail on each and leave the file in place.
  for (const std::string& bytes : {std::string("not json"), std::string("{\"schema\":1}"), std::string("\x89PNG\r\n")}) {
    put(kSessionFile, bytes);
    EXPECT_FALSE(store.read_pending()) << bytes;
    EXPECT_FALSE(store.remove_pending("0123456789abcdef0123456789abcdef"));
    EXPECT_TRUE(has_session());
  }
  // A link in place of the file is not followed.
  fs::remove(store.session_path());
  // The target holds a valid session, so only the link itself can be the reason for the refusal.
  auto text = to_json(session());
  std::ofstream(root.path() + "/elsewhere.json") << *text;
  fs::create_symlink(root.path() + "/elsewhere.json", store.session_path());
  EXPECT_FALSE(store.read_pending());
}

TEST_F(StoreTest, TransactionLockAndLeftoverSession) {
  auto first = store.begin_transaction();
  ASSERT_TRUE(first) << first.error();
  // Called in the same process on purpose: flock treats each open of the file separately, so the
  // second attempt conflicts even here.
  auto second = store.begin_transaction();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), kLockWouldBlock);
  EXPECT_FALSE(has_session());
  *first = {};
  ASSERT_TRUE(store.write_pending(session()));
  // Getting kUnfinishedSession and not kLockWouldBlock also shows that the first lock was given
  // up, since the session is looked for only after locking.
  auto blocked = store.begin_transaction();
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), kUnfinishedSession);
  // The lock was released with the refusal.
  ASSERT_TRUE(store.remove_pending("0123456789abcdef0123456789abcdef"));
  // Would fail with kLockWouldBlock if the refused call above had kept its descriptor open.
  EXPECT_TRUE(store.begin_transaction());
}

TEST_F(StoreTest, WriteRemoveAndAcknowledge) {
  // An owner id of 0 makes the session invalid. The refusal comes from to_json, before any file is
  // touched, hence no session afterwards.
  UpdateSession invalid = session();
  invalid.owner_pid = 0;
  EXPECT_EQ(error_text(store.write_pending(invalid)), kInvalidSession);
  EXPECT_FALSE(has_session());

  ASSERT_TRUE(store.write_pending(session(false)));
  // The same id in upper case counts as another session.
  EXPECT_EQ(error_text(store.remove_pending("0123456789ABCDEF0123456789ABCDEF")), kOtherSession);
  // Id, version and path all match here; the session is refused only because it is not armed.
  EXPECT_EQ(error_text(store.acknowledge_startup("0123456789abcdef0123456789abcdef", "1.18.0", "/opt/nuv/bin/nuv")),
            kAcknowledgeMismatch);
  EXPECT_TRUE(has_session());

  // Replaces the unarmed session in place, as write_pending does not mind an existing file.
  ASSERT_TRUE(store.write_pending(session(true)));
  EXPECT_EQ(error_text(store.acknowledge_startup("0123456789abcdef0123456789abcdef", "1.18.0", "/opt/other/nuv")),
            kAcknowledgeMismatch);
  // The doubled separator and the "." component do not change the path, so this is the same
  // program as /opt/nuv/bin/nuv and the session is removed.
  EXPECT_TRUE(store.acknowledge_startup("0123456789abcdef0123456789abcdef", "1.18.0", "/opt//nuv/./bin/nuv"));
  EXPECT_FALSE(has_session());
}

TEST_F(StoreTest, RollbackConfirmsTheOldVersion) {
  const UpdateSession s = session(true);
  EXPECT_TRUE(store.startup_version_confirmed(s, "1.18.0"));
  EXPECT_FALSE(store.startup_version_confirmed(s, "1.19.0"));
  // No install result exists yet, so the old version has nothing to confirm it.
  EXPECT_FALSE(store.startup_version_confirmed(s, "1.17.127"));
  // Left without its closing brace so that each tail below can add the last member and close the
  // object. The extra "other" member shows that unknown members do no harm.
  const std::string base = R"({"transaction":"0123456789abcdef0123456789abcdef","oldVersion":"1.17.127",)"
                           R"("newVersion":"1.18.0","installedVersion":"1.17.127","other":[1])";
  // Only the first tail confirms. The others have the value false, no such member, a string
  // instead of a boolean, text after the object, and padding that takes a correct result past the
  // 65536-byte limit.
  struct Case {
    std::string tail;
    bool confirmed;
  } cases[] = {
      {R"(,"rollbackConfirmed":true})", true},
      {R"(,"rollbackConfirmed":false})", false},
      {"}", false},
      {R"(,"rollbackConfirmed":"true"})", false},
      {R"(,"rollbackConfirmed":true} x)", false},
      {R"(,"rollbackConfirmed":true})" + std::string(kMaxInstallResultBytes, ' '), false},
  };
  for (const Case& c : cases) {
    put(kInstallResultFile, base + c.tail);
    EXPECT_EQ(store.startup_version_confirmed(s, "1.17.127"), c.confirmed) << c.tail.substr(0, 40);
  }
  // Correct in everything but the transaction id, like a result left over from another update.
  put(kInstallResultFile, R"({"transaction":"ffffffffffffffffffffffffffffffff","oldVersion":"1.17.127",)"
                          R"("newVersion":"1.18.0","installedVersion":"1.17.127","rollbackConfirmed":true})");
  EXPECT_FALSE(store.startup_version_confirmed(s, "1.17.127"));
}

TEST(OwnerLivenessTest, StartTimeRulesOutAReusedId) {
  // The written time 0 lies long before this process started, yet the answer is true: the own id
  // is accepted before any time is compared.
  EXPECT_TRUE(is_owner_running(static_cast<std::uint32_t>(::getpid()), 0));
  // The child only waits for a signal, which gives a live process with a known id and a start time
  // of about now.
  const pid_t child = ::fork();
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  const auto now = static_cast<std::int64_t>(::time(nullptr));
  // Five seconds ahead keeps the child's start time clearly before the written time. Without a
  // written time, being alive is enough.
  EXPECT_TRUE(is_owner_running(static_cast<std::uint32_t>(child), now + 5));
  EXPECT_TRUE(is_owner_running(static_cast<std::uint32_t>(child), std::nullopt));
  // A session written long before this process started is not its.
  EXPECT_FALSE(is_owner_running(static_cast<std::uint32_t>(child), now - 3600));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // Follows waitpid because a killed child keeps its process id until it is reaped. The time is
  // one that was accepted above, so only the missing process can make this false.
  EXPECT_FALSE(is_owner_running(static_cast<std::uint32_t>(child), now + 5));
}

}  // namespace
