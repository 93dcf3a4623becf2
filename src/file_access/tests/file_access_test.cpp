/*
 * Runs saves on real files in a temporary folder and then looks at what is left on disk. The
 * AtomicWrite tests cover the replacement itself: links, modes, owners, refusals, failed and
 * killed writers, and the sweep of old temporary files. The CheckedSave tests cover the comparison
 * with the loaded bytes, before the write and right before the rename. Child processes are used
 * where a test needs a file-size limit or a kill that must not hit the test program. Many tests
 * end by checking that leftovers() is empty.
 */
#include "file_access/file_access.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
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
    // Neither a nor a/b exists yet, so this also runs the recursion in create_folders.
    ASSERT_TRUE(write_file_atomically(path("a/b/c.md"), "one"));
    EXPECT_EQ(read(path("a/b/c.md")), "one");
    // The mode is set after the first save, so the permissions checked below must have been
    // carried over by the second one.
    chmod(path("a/b/c.md").c_str(), 0640);
    ASSERT_TRUE(write_file_atomically(path("a/b/c.md"), "two"));
    EXPECT_EQ(read(path("a/b/c.md")), "two");
    EXPECT_EQ(fs::status(path("a/b/c.md")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(AtomicWrite, WritesBytesGivenInPiecesOneAfterTheOther) {
    // The empty piece in the middle must add nothing and must not end the write early.
    const std::string_view pieces[] = {"one ", "", "two", "\nthree"};
    ASSERT_TRUE(write_file_atomically(path("pieces.md"), std::span<const std::string_view>(pieces)));
    EXPECT_EQ(read(path("pieces.md")), "one two\nthree");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(AtomicWrite, WritesThroughASymbolicLink) {
    write(path("real.md"), "old");
    fs::create_symlink(path("real.md"), path("link.md"));
    // The rename has to land on real.md. Done on link.md, it would turn the link into a regular
    // file and leave the old text in real.md.
    ASSERT_TRUE(write_file_atomically(path("link.md"), "new"));
    EXPECT_TRUE(fs::is_symlink(path("link.md")));
    EXPECT_EQ(read(path("real.md")), "new");
}

TEST_F(AtomicWrite, CreatingLeavesAFileThatIsThereAlone) {
    ASSERT_TRUE(file_access::create_file_atomically(path("new.md"), "mine"));
    EXPECT_EQ(read(path("new.md")), "mine");
    // The file from the first call now stands in the way, and the AlreadyExists error comes back
    // with the wording for outside changes.
    auto again = file_access::create_file_atomically(path("new.md"), "other");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, file_access::kChangedOutside);
    EXPECT_EQ(read(path("new.md")), "mine");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(AtomicWrite, RefusesFoldersAndReadOnlyTargetsBeforeWriting) {
    fs::create_directory(path("folder"));
    auto folder = write_file_atomically(path("folder"), "x");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().message, path("folder") + " is not a regular file");

    write(path("ro.md"), "keep");
    // The refusal rests on the mode bits, so this also holds when the tests run as root, who could
    // otherwise write the file.
    chmod(path("ro.md").c_str(), 0444);
    auto ro = write_file_atomically(path("ro.md"), "x");
    ASSERT_FALSE(ro);
    EXPECT_EQ(ro.error().message, path("ro.md") + " is read-only");
    EXPECT_EQ(read(path("ro.md")), "keep");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(AtomicWrite, AFailedWriteLeavesTargetAndNoTemporaryFile) {
    // Writes past 4 KiB fail (EFBIG) in a child process, whether or not the
    // program itself ignores the file-size signal.
    for (auto disposition : {SIG_IGN, SIG_DFL}) {
        write(path("doc.md"), "original");
        pid_t child = fork();
        if (child == 0) {
            signal(SIGXFSZ, disposition);
            // The limit is far below the 100000 bytes written, so the write fails after it has
            // begun. It is set in the child, so the parent can still write its own files.
            rlimit limit{4096, 4096};
            setrlimit(RLIMIT_FSIZE, &limit);
            auto r = write_file_atomically(path("doc.md"), std::string(100000, 'x'));
            // _exit ends the child without running the test framework's cleanup a second time. The
            // exit status carries the verdict: 0 only for a TooLarge error.
            _exit(!r && r.error().kind == platform::os::FileErrorKind::TooLarge ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // With the default disposition SIGXFSZ would kill the child. WIFEXITED is then false, so
        // an error that arrives as a signal fails the test.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_EQ(read(path("doc.md")), "original");
        EXPECT_TRUE(leftovers().empty());
    }
}

TEST_F(AtomicWrite, KilledWriterLeavesOldOrNewContentNeverPartial) {
    // The two texts differ in letter and length, so a cut or mixed file equals neither of them.
    const std::string a(300000, 'a'), b(200000, 'b');
    write(path("doc.md"), a);
    // The fixed seed gives the same series of delays on each run.
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        pid_t child = fork();
        if (child == 0) {
            // The child never leaves this loop by itself. It starts with b, since the file already
            // holds a, and then alternates.
            for (int i = 0;; ++i) (void)write_file_atomically(path("doc.md"), i % 2 ? a : b);
        }
        // The wait of 100 to 5000 microseconds lets the kill fall at different points of a save.
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(100, 5000)(rng)));
        kill(child, SIGKILL);
        // Waiting for the child makes sure it has stopped writing before the file is read.
        waitpid(child, nullptr, 0);
        auto content = read(path("doc.md"));
        // Leftovers are not checked here, because SIGKILL gives the writer no chance to remove its
        // temporary file.
        EXPECT_TRUE(content == a || content == b) << "round " << round << " size " << content.size();
    }
}

TEST_F(AtomicWrite, RefusesTargetsAReplacementWouldNotKeepWhole) {
    // "old" is also what save_checked is told to expect below. linked.md therefore passes the
    // comparison and is refused for its second name alone.
    write(path("linked.md"), "old");
    fs::create_hard_link(path("linked.md"), path("other-name.md"));
    ASSERT_EQ(mkfifo(path("pipe.md").c_str(), 0600), 0);
    fs::create_symlink(path("missing.md"), path("dangling.md"));
    // A link to itself makes realpath fail with ELOOP, while the dangling link above fails with
    // ENOENT.
    fs::create_symlink(path("loop.md"), path("loop.md"));
    struct Case {
        std::string file;
        std::string message;
    };
    const Case cases[] = {
        {"linked.md", path("linked.md") +
                          " has 1 other name (hard links) that would keep the old text if it were replaced. Nothing "
                          "was written; use Save As to save a separate copy."},
        {"pipe.md", path("pipe.md") + " is not a regular file"},
        {"dangling.md", path("dangling.md") + " is a symbolic link to \"" + path("missing.md") +
                            "\", which does not exist. Create that file or use Save As to save elsewhere."},
        {"loop.md",
         path("loop.md") + " is a symbolic link that leads back to itself, so there is no file to save into."},
    };
    for (const Case& c : cases) {
        auto written = write_file_atomically(path(c.file), "new");
        ASSERT_FALSE(written) << c.file;
        EXPECT_EQ(written.error().message, c.message);
        // The checked save of a pipe is refused before anything reads it.
        auto saved = save_checked(path(c.file), "new", "old");
        ASSERT_FALSE(saved) << c.file;
    }
    EXPECT_EQ(read(path("linked.md")), "old");
    EXPECT_EQ(read(path("other-name.md")), "old");
    EXPECT_EQ(fs::status(path("pipe.md")).type(), fs::file_type::fifo);
    EXPECT_FALSE(fs::exists(path("missing.md")));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(AtomicWrite, KeepsOwnerGroupAndExtendedAttributes) {
    write(path("doc.md"), "old");
    // Not every file system accepts user attributes, so the result decides whether they are
    // checked later. The length 4 leaves out the terminating zero.
    const bool attribute = setxattr(path("doc.md").c_str(), "user.nuv-test", "kept", 4, 0) == 0;
    // Another owner as root; else another of the user's groups, if any.
    uid_t owner = getuid();
    gid_t group = getgid();
    if (geteuid() == 0) {
        owner = 65534;
        group = 65534;
    } else {
        gid_t groups[64];
        int count = getgroups(64, groups);
        // If getgroups fails it returns -1, the loop does not run, and the group stays the current
        // one.
        for (int i = 0; i < count; ++i)
            if (groups[i] != getegid()) group = groups[i];
    }
    // False when no different owner or group was found, or when chown is refused; the ownership
    // checks are then left out.
    const bool owned = (owner != getuid() || group != getgid()) && chown(path("doc.md").c_str(), owner, group) == 0;
    if (!attribute && !owned) GTEST_SKIP() << "neither attributes nor other owners can be set here";

    ASSERT_TRUE(write_file_atomically(path("doc.md"), "new"));
    EXPECT_EQ(read(path("doc.md")), "new");
    if (attribute) {
        // The attribute is stored without a terminating zero, so the zeroed array is what makes
        // the value a proper string.
        char value[16] = {};
        EXPECT_EQ(getxattr(path("doc.md").c_str(), "user.nuv-test", value, sizeof value), 4);
        EXPECT_STREQ(value, "kept");
    }
    if (owned) {
        struct stat st {};
        ASSERT_EQ(stat(path("doc.md").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, owner);
        EXPECT_EQ(st.st_gid, group);
    }
}

TEST_F(AtomicWrite, SavesRemoveTemporaryFilesThatKilledSavesLeft) {
    // Sets both times an hour back, well past the one minute after which a temporary file counts
    // as stale. AT_SYMLINK_NOFOLLOW ages a link itself instead of the file it points to.
    auto age = [&](const std::string& name) {
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = time(nullptr) - 3600;
        times[0].tv_nsec = times[1].tv_nsec = 0;
        utimensat(AT_FDCWD, path(name).c_str(), times, AT_SYMLINK_NOFOLLOW);
    };
    struct Case {
        std::string name;
        bool aged;
        bool removed;
    };
    // The first two names fit the pattern and are old, so they go. The others each miss one
    // condition: too fresh, five or seven characters instead of six, a character that is no letter
    // or digit, a held lock, or another prefix.
    const Case cases[] = {
        {".nuv-save-Ab12Cd", true, true},
        {".nuv-save-zz9ZZ9", true, true},
        {".nuv-save-Fresh1", false, false},  // may be a save in progress
        {".nuv-save-Ab12C", true, false},
        {".nuv-save-Ab12C!", true, false},
        {".nuv-save-Ab12Cde", true, false},
        {".nuv-save-Lock3d", true, false},  // a live save holds its lock
        {".settings.tmp-Ab12Cd", true, false},
        {"notes.md", true, false},
    };
    for (const Case& c : cases) {
        write(path(c.name), "partial");
        if (c.aged) age(c.name);
    }
    // The folder and the link below have names that fit the pattern and are old, yet both must
    // stay: only regular files may be swept.
    fs::create_directory(path(".nuv-save-Dir123"));
    age(".nuv-save-Dir123");
    fs::create_symlink(path("notes.md"), path(".nuv-save-Lnk123"));
    age(".nuv-save-Lnk123");
    // An flock lock belongs to this one opening of the file, so it also stands against the sweep's
    // own opening within the same process.
    const int locked = open(path(".nuv-save-Lock3d").c_str(), O_RDONLY);
    ASSERT_EQ(flock(locked, LOCK_EX), 0);

    write(path("doc.md"), "loaded");
    // The sweep runs inside this save, at the end of write_resolved, while the lock is still held.
    ASSERT_TRUE(save_checked(path("doc.md"), "edited", "loaded"));
    // Closing releases the lock, so the last sweep counts exactly one file: Lock3d. Fresh1 is
    // still less than a minute old and stays.
    close(locked);
    for (const Case& c : cases) EXPECT_EQ(fs::exists(path(c.name)), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_directory(path(".nuv-save-Dir123")));
    EXPECT_TRUE(fs::is_symlink(path(".nuv-save-Lnk123")));
    EXPECT_EQ(read(path("doc.md")), "edited");
    // Once its writer is gone, the unlocked one goes at the next open or save.
    EXPECT_EQ(file_access::remove_stale_save_files(dir_), 1u);
}

class CheckedSave : public TempDir {};

TEST_F(CheckedSave, RefusesExternalChangesAndKeepsTheirBytes) {
    write(path("doc.md"), "loaded");
    ASSERT_TRUE(save_checked(path("doc.md"), "edited", "loaded"));
    EXPECT_EQ(read(path("doc.md")), "edited");

    write(path("doc.md"), "someone else");
    // "edited" is what the earlier save left, so this plays a window that has not noticed the
    // other writer.
    auto changed = save_checked(path("doc.md"), "mine", "edited");
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error().message, file_access::kChangedOutside);
    EXPECT_EQ(read(path("doc.md")), "someone else");

    auto longer = save_checked(path("doc.md"), "mine", "someone");  // a prefix of what is there
    ASSERT_FALSE(longer);
    EXPECT_EQ(longer.error().message, file_access::kChangedOutside);

    fs::remove(path("doc.md"));
    // The expected bytes are the last ones on disk, so only the missing file can cause the
    // refusal. The save must not bring the file back.
    auto gone = save_checked(path("doc.md"), "mine", "someone else");
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().message, file_access::kMovedOrDeleted);
    EXPECT_FALSE(fs::exists(path("doc.md")));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(CheckedSave, ALongFileIsComparedToItsLastByte) {
    // Longer than the stretch the check reads at a time, so that a difference
    // lies past the first one.
    const std::string loaded = std::string(std::size_t{3} << 20, 'a') + "end\n";
    struct Case {
        const char* name;
        std::string on_disk;
        bool saves;
    };
    // The shorter file matches in all its bytes and is caught by the size test at its end. The
    // longer one is caught when more bytes arrive than are still expected.
    const std::vector<Case> cases = {
        {"as loaded", loaded, true},
        {"last byte differs", loaded.substr(0, loaded.size() - 1) + "!", false},
        {"one byte shorter", loaded.substr(0, loaded.size() - 1), false},
        {"one byte longer", loaded + "x", false},
    };
    for (const Case& c : cases) {
        write(path("doc.md"), c.on_disk);
        auto saved = save_checked(path("doc.md"), "mine", loaded);
        EXPECT_EQ(saved.has_value(), c.saves) << c.name;
        if (!c.saves) {
            EXPECT_EQ(saved.error().message, file_access::kChangedOutside) << c.name;
        }
        // A refused save must leave the other bytes exactly as they were.
        EXPECT_EQ(read(path("doc.md")), c.saves ? std::string("mine") : c.on_disk) << c.name;
    }
}

TEST_F(CheckedSave, IdenticalBytesWriteNothing) {
    write(path("doc.md"), "same");
    auto before = fs::last_write_time(path("doc.md"));
    auto inode = fs::hard_link_count(path("doc.md"));
    // The pause lets a rewrite show up as a different modification time.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(save_checked(path("doc.md"), "same", "same"));
    EXPECT_EQ(fs::last_write_time(path("doc.md")), before);
    EXPECT_EQ(fs::hard_link_count(path("doc.md")), inode);
}

TEST_F(CheckedSave, AChangeJustBeforeTheRenameIsCaught) {
    write(path("doc.md"), "loaded");
    // Calls the inner write directly, without the first comparison of save_checked, so only the
    // callback can notice the change.
    auto r = file_access::detail::write_resolved(
        path("doc.md"), "mine",
        [&]() -> std::expected<void, file_access::FileError> {
            // Plays another program that writes once the new bytes are prepared. The error
            // returned next has to stop the rename, or "late change" would be lost.
            write(path("doc.md"), "late change");
            return file_access::check_unchanged_on_disk(path("doc.md"), "loaded");
        },
        true);
    ASSERT_FALSE(r);
    EXPECT_EQ(read(path("doc.md")), "late change");
    EXPECT_TRUE(leftovers().empty());
}
