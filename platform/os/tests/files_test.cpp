/*
 * Exercises the file helpers of platform::os against a real file system: atomic replacement,
 * capped and no-follow reads, file identities, canonical paths and renames that refuse to
 * overwrite. FilesTest gives each of its cases a fresh temporary folder; the case builds files
 * there by short name and then compares contents, modes and the folder listing. The fixture's own
 * write() goes through atomic_replace, so a fault there shows up in cases about other functions
 * too. The two groups at the end need no fixture: one follows the life of a temporary folder, the
 * other checks pure text functions.
 */
#include "platform/os/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::os {
namespace {

namespace fs = std::filesystem;

class FilesTest : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so test bodies may use folder_
    // without checking that it holds a value.
    void SetUp() override {
        auto folder = TempFolder::create("nuv-files-test-");
        ASSERT_TRUE(folder.has_value()) << folder.error().message;
        folder_.emplace(std::move(*folder));
    }
    std::string path(const std::string& name) const { return folder_->path() + "/" + name; }
    // ASSERT returns from this helper only. After a failed write the test is marked as failed, but
    // its body goes on.
    void write(const std::string& name, const std::string& bytes) {
        auto ok = atomic_replace(path(name), bytes);
        ASSERT_TRUE(ok.has_value()) << ok.error().message;
    }
    // Directory iteration has no defined order, hence the sort. Hidden names are listed too, which
    // is what lets a leftover temporary file show up in a comparison.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(folder_->path())) out.push_back(entry.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Empty until SetUp fills it, because a TempFolder comes from create(), which can fail. There
    // is no TearDown: the folder goes away when the fixture is destroyed.
    std::optional<TempFolder> folder_;
};

TEST_F(FilesTest, AtomicReplaceCreatesAndReplaces) {
    write("a.md", "first");
    EXPECT_EQ(read_file(path("a.md")).value(), "first");
    // 0640 differs from the 0644 a new file gets under the common umask 022, so finding it again
    // after the replacement shows that the mode was carried over.
    ASSERT_EQ(::chmod(path("a.md").c_str(), 0640), 0);
    auto before = file_identity(path("a.md")).value();
    // The length is given because the text holds a NUL: 6 + 1 + 5 = 12 bytes. Built from the
    // literal alone, the string would end after "second".
    write("a.md", std::string("second\0bytes", 12));
    EXPECT_EQ(read_file(path("a.md")).value(), std::string("second\0bytes", 12));
    struct stat st {};
    ASSERT_EQ(::stat(path("a.md").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_NE(file_identity(path("a.md")).value(), before);  // a new file took its place
    write("empty", "");
    EXPECT_EQ(read_file(path("empty")).value(), "");
    EXPECT_EQ(names(), (std::vector<std::string>{"a.md", "empty"}));  // no temporary file remains
}

TEST_F(FilesTest, NewFileGetsTheUsualMode) {
    // A new file gets 0666 without the umask bits: 0666 & ~027 = 0640. The umask belongs to the
    // whole process, so it is put back before any assertion that could leave the test early.
    mode_t old = ::umask(027);
    write("new", "x");
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(path("new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(FilesTest, FailedReplaceLeavesTargetAndNoTemporaryFile) {
    write("doc.md", "original");
    struct Case {
        std::string name;
        std::string target;
        AtomicReplaceOptions options;
        FileErrorKind kind;
    };
    AtomicReplaceOptions refusing;
    // The hook runs when the temporary file is already written, so its error must both reach the
    // caller unchanged and cause that file to be removed.
    refusing.before_rename = [] {
        return std::expected<void, FileError>(
            std::unexpected(FileError{FileErrorKind::AlreadyExists, "changed on disk", 0}));
    };
    ASSERT_EQ(::mkdir(path("folder").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(path("folder/inner").c_str(), 0755), 0);
    std::vector<Case> cases;
    cases.push_back({"check before rename fails", path("doc.md"), refusing, FileErrorKind::AlreadyExists});
    cases.push_back({"target is a folder", path("folder"), {}, FileErrorKind::InvalidInput});
    cases.push_back({"folder missing", path("missing/doc.md"), {}, FileErrorKind::NotFound});
    // The cases share one folder. Each must leave doc.md and the listing as they were, or the next
    // one starts from a wrong state.
    for (auto& c : cases) {
        auto result = atomic_replace(c.target, "new bytes", c.options);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error().kind, c.kind) << c.name << ": " << result.error().message;
        EXPECT_EQ(read_file(path("doc.md")).value(), "original") << c.name;
        EXPECT_EQ(names(), (std::vector<std::string>{"doc.md", "folder"})) << c.name;
    }
    auto missing = atomic_replace(path("missing/doc.md"), "x");
    EXPECT_EQ(missing.error().message, "No such file or directory at path \"" + path("missing") + "\"");
}

TEST_F(FilesTest, ReadOnlyFolderRefusesTheTemporaryFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not apply to root";
    // Mode 0500 lets the owner enter and list the folder but not create files in it; the is_empty
    // check below relies on the listing.
    ASSERT_EQ(::mkdir(path("ro").c_str(), 0500), 0);
    auto result = atomic_replace(path("ro/doc.md"), "x");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, FileErrorKind::PermissionDenied);
    // The message names the folder the user can change, not the hidden
    // temporary file.
    EXPECT_EQ(result.error().message, "Permission denied at path \"" + path("ro") + "\"");
    EXPECT_TRUE(fs::is_empty(path("ro")));
}

TEST_F(FilesTest, ExhaustedTemporaryNames) {
    write(".nuv-save-", "squatter");
    AtomicReplaceOptions options;
    // With no random part the temporary name is the bare prefix, so all three attempts meet the
    // file written above.
    options.random_length = 0;  // the only name is taken
    options.max_attempts = 3;
    auto result = atomic_replace(path("doc.md"), "x", options);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, FileErrorKind::AlreadyExists);
    EXPECT_EQ(result.error().message, "too many temporary files exist at path \"" + folder_->path() + "\"");
    EXPECT_FALSE(fs::exists(path("doc.md")));
}

TEST_F(FilesTest, TemporaryFileIsNamedInTheTargetFolder) {
    AtomicReplaceOptions options;
    std::vector<std::string> seen;
    // At this moment the target does not exist yet, so the one name listed must be the temporary
    // file. Its 16 characters are the 10 of ".nuv-save-" and 6 random ones.
    options.before_rename = [&]() -> std::expected<void, FileError> {
        seen = names();
        return {};
    };
    ASSERT_TRUE(atomic_replace(path("t.txt"), "x", options).has_value());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].rfind(".nuv-save-", 0), 0u);
    EXPECT_EQ(seen[0].size(), 16u);
}

TEST_F(FilesTest, SymbolicLinkAtTargetIsReplacedNotFollowed) {
    write("real", "real");
    ASSERT_EQ(::symlink("real", path("link").c_str()), 0);
    // The rename replaces the directory entry itself. Writing through the link would have changed
    // "real" instead.
    write("link", "new");
    EXPECT_EQ(read_file(path("real")).value(), "real");
    EXPECT_FALSE(fs::is_symlink(path("link")));
    EXPECT_EQ(read_file(path("link")).value(), "new");
}

TEST_F(FilesTest, CappedReads) {
    write("five", "12345");
    struct Case {
        std::size_t limit;
        bool ok;
    };
    // The limit is inclusive: 5 bytes pass with a limit of 5 and fail with 4. A limit of 0 means
    // no bytes at all, not "unlimited".
    for (const Case& c : {Case{5, true}, Case{100, true}, Case{4, false}, Case{0, false}}) {
        auto read = read_file_capped(path("five"), c.limit);
        ASSERT_EQ(read.has_value(), c.ok) << c.limit;
        if (read) {
            EXPECT_EQ(*read, "12345");
        } else {
            EXPECT_EQ(read.error().kind, FileErrorKind::TooLarge);
            EXPECT_EQ(read.error().message, "file is too large (more than " + std::to_string(c.limit) + " bytes)");
        }
    }
    EXPECT_EQ(read_file_capped(path("nothing"), 10).error().kind, FileErrorKind::NotFound);
    EXPECT_EQ(read_file_capped(path("nothing"), 10).error().message, "No such file or directory");
    EXPECT_FALSE(read_file(folder_->path()).has_value());  // a folder is not read as a file
}

TEST_F(FilesTest, AFifoOpensAtOnceAndIsNotReadAsAFile) {
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    // No writer ever comes: a blocking open would wait here for good.
    auto fd = open_for_reading(path("pipe"));
    ASSERT_TRUE(fd.has_value()) << fd.error().message;
    EXPECT_EQ(::fcntl(fd->get(), F_GETFL) & O_NONBLOCK, 0);  // reads wait as usual
    // The refusal has to come from the file type. Reading a FIFO without a writer gives end of
    // file at once, so it would otherwise pass for an empty file.
    auto read = read_file_capped(path("pipe"), 100);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind, FileErrorKind::InvalidInput);
    EXPECT_EQ(read.error().message, "not a regular file");
}

TEST_F(FilesTest, NoFollowOpenAndIdentity) {
    write("file", "content");
    ASSERT_EQ(::symlink("file", path("link").c_str()), 0);
    // A hard link is a second name of the same file and shares its identity. A symbolic link
    // shares it only when followed; asked about itself, it has its own.
    ASSERT_EQ(::link(path("file").c_str(), path("hard").c_str()), 0);
    EXPECT_TRUE(open_no_follow(path("file")).has_value());
    auto refused = open_no_follow(path("link"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, FileErrorKind::InvalidInput);
    EXPECT_FALSE(read_file(path("link"), false).has_value());
    EXPECT_EQ(read_file(path("link")).value(), "content");

    auto id = file_identity(path("file")).value();
    EXPECT_EQ(file_identity(path("hard")).value(), id);
    EXPECT_EQ(file_identity(path("link")).value(), id);
    EXPECT_NE(file_identity(path("link"), false).value(), id);
    auto fd = open_for_reading(path("file")).value();
    EXPECT_EQ(file_identity_of_fd(fd.get()).value(), id);
    EXPECT_EQ(file_identity(path("none")).error().kind, FileErrorKind::NotFound);

    // The temporary folder's path may itself contain a symbolic link, so expected results are
    // built on its canonical form.
    auto real_folder = canonical_path(folder_->path()).value();
    EXPECT_EQ(canonical_path(path("link")).value(), real_folder + "/file");
    // "x/.." is not folded away as text: x does not exist, so the whole path is not found,
    // although "file" does exist.
    EXPECT_EQ(canonical_path(folder_->path() + "/./x/../file").error().kind, FileErrorKind::NotFound);
    EXPECT_EQ(canonical_path(folder_->path() + "/./file").value(), real_folder + "/file");
}

TEST_F(FilesTest, RenameWithoutReplacing) {
    write("a", "A");
    write("b", "B");
    auto clash = rename_no_replace(path("a"), path("b"));
    ASSERT_FALSE(clash.has_value());
    EXPECT_EQ(clash.error().kind, FileErrorKind::AlreadyExists);
    EXPECT_EQ(read_file(path("b")).value(), "B");
    // This also shows that the refused rename left "a" in place with its content.
    ASSERT_TRUE(rename_no_replace(path("a"), path("c")).has_value());
    EXPECT_FALSE(fs::exists(path("a")));
    EXPECT_EQ(read_file(path("c")).value(), "A");
    EXPECT_EQ(rename_no_replace(path("gone"), path("d")).error().kind, FileErrorKind::NotFound);
}

TEST(TempFolder, PrivateAndRemoved) {
    std::string kept;
    {
        auto folder = TempFolder::create("nuv-temp-test-");
        ASSERT_TRUE(folder.has_value());
        kept = folder->path();
        struct stat st {};
        ASSERT_EQ(::stat(kept.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // A file inside makes the folder non-empty, so its removal at the end of the scope has to
        // take the contents along.
        ASSERT_TRUE(atomic_replace(kept + "/inner", "x").has_value());
    }
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_FALSE(make_private_temp_folder("a/b").has_value());
    EXPECT_EQ(make_private_temp_folder("x", "/nonexistent-parent").error().kind, FileErrorKind::NotFound);
}

TEST(PathText, QuotedAndContainingFolder) {
    EXPECT_EQ(quoted_path(R"(C:\a "b")"), R"("C:\\a \"b\"")");
    struct Case {
        const char* path;
        const char* folder;
    };
    // A bare name lies in ".", repeated slashes count as one ("x//a" gives "x"), and the root
    // keeps its slash.
    for (const Case& c : {Case{"a.md", "."}, Case{"/a.md", "/"}, Case{"x/y/a.md", "x/y"}, Case{"x//a", "x"},
                          Case{"//a", "/"}}) {
        EXPECT_EQ(containing_folder(c.path), c.folder) << c.path;
    }
}

}  // namespace
}  // namespace platform::os
