#include "file_access/file_access.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "temp_dir.h"

namespace fs = std::filesystem;
using file_access::save_checked;
using file_access::write_file_atomically;

class AtomicWrite : public TempDir {};

TEST_F(AtomicWrite, CreatesFoldersReplacesAndLeavesNoTemporaryFile) {
    ASSERT_TRUE(write_file_atomically(path("a/b/c.md"), "one"));
    EXPECT_EQ(read(path("a/b/c.md")), "one");
    chmod(path("a/b/c.md").c_str(), 0640);
    ASSERT_TRUE(write_file_atomically(path("a/b/c.md"), "two"));
    EXPECT_EQ(read(path("a/b/c.md")), "two");
    EXPECT_EQ(fs::status(path("a/b/c.md")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(AtomicWrite, WritesThroughASymbolicLink) {
    write(path("real.md"), "old");
    fs::create_symlink(path("real.md"), path("link.md"));
    ASSERT_TRUE(write_file_atomically(path("link.md"), "new"));
    EXPECT_TRUE(fs::is_symlink(path("link.md")));
    EXPECT_EQ(read(path("real.md")), "new");
}

TEST_F(AtomicWrite, RefusesFoldersAndReadOnlyTargetsBeforeWriting) {
    fs::create_directory(path("folder"));
    auto folder = write_file_atomically(path("folder"), "x");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().message, path("folder") + " is not a regular file");

    write(path("ro.md"), "keep");
    chmod(path("ro.md").c_str(), 0444);
    auto ro = write_file_atomically(path("ro.md"), "x");
    ASSERT_FALSE(ro);
    EXPECT_EQ(ro.error().message, path("ro.md") + " is read-only");
    EXPECT_EQ(read(path("ro.md")), "keep");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(AtomicWrite, AFailedWriteLeavesTargetAndNoTemporaryFile) {
    write(path("doc.md"), "original");
    // Make writes past 4 KiB fail (EFBIG) in a child process.
    pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        auto r = write_file_atomically(path("doc.md"), std::string(100000, 'x'));
        _exit(r ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read(path("doc.md")), "original");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(AtomicWrite, KilledWriterLeavesOldOrNewContentNeverPartial) {
    const std::string a(300000, 'a'), b(200000, 'b');
    write(path("doc.md"), a);
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        pid_t child = fork();
        if (child == 0) {
            for (int i = 0;; ++i) (void)write_file_atomically(path("doc.md"), i % 2 ? a : b);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(100, 5000)(rng)));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        auto content = read(path("doc.md"));
        EXPECT_TRUE(content == a || content == b) << "round " << round << " size " << content.size();
    }
}

class CheckedSave : public TempDir {};

TEST_F(CheckedSave, RefusesExternalChangesAndKeepsTheirBytes) {
    write(path("doc.md"), "loaded");
    ASSERT_TRUE(save_checked(path("doc.md"), "edited", "loaded"));
    EXPECT_EQ(read(path("doc.md")), "edited");

    write(path("doc.md"), "someone else");
    auto changed = save_checked(path("doc.md"), "mine", "edited");
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error().message, file_access::kChangedOutside);
    EXPECT_EQ(read(path("doc.md")), "someone else");

    auto longer = save_checked(path("doc.md"), "mine", "someone");  // a prefix of what is there
    ASSERT_FALSE(longer);
    EXPECT_EQ(longer.error().message, file_access::kChangedOutside);

    fs::remove(path("doc.md"));
    auto gone = save_checked(path("doc.md"), "mine", "someone else");
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().message, file_access::kMovedOrDeleted);
    EXPECT_FALSE(fs::exists(path("doc.md")));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(CheckedSave, IdenticalBytesWriteNothing) {
    write(path("doc.md"), "same");
    auto before = fs::last_write_time(path("doc.md"));
    auto inode = fs::hard_link_count(path("doc.md"));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(save_checked(path("doc.md"), "same", "same"));
    EXPECT_EQ(fs::last_write_time(path("doc.md")), before);
    EXPECT_EQ(fs::hard_link_count(path("doc.md")), inode);
}

TEST_F(CheckedSave, AChangeJustBeforeTheRenameIsCaught) {
    write(path("doc.md"), "loaded");
    auto r = file_access::detail::write_resolved(
        path("doc.md"), "mine",
        [&]() -> std::expected<void, file_access::FileError> {
            write(path("doc.md"), "late change");
            return file_access::check_unchanged_on_disk(path("doc.md"), "loaded");
        },
        true);
    ASSERT_FALSE(r);
    EXPECT_EQ(read(path("doc.md")), "late change");
    EXPECT_TRUE(leftovers().empty());
}
