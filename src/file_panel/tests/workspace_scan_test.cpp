/*
 * Runs the workspace scan on real temporary trees and checks what it keeps, in which order, and
 * where its limits cut it off. Tests on the fixture create files below a canonical root, scan it,
 * and reduce the nested result to an indented outline or to counts that can be compared at once.
 * Links, a locked folder and parallel scans get their own tests, and a plain table covers the
 * folder names to skip.
 */
#include "file_panel/workspace_scan.h"

#include "platform/os/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace file_tree {
namespace {

namespace fs = std::filesystem;

class Scan : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = platform::os::TempFolder::create("nuv-scan-");
        ASSERT_TRUE(made.has_value());
        temp_.emplace(std::move(*made));
        // The scan returns canonical paths, and the tests compare them as text with paths built on
        // this root.
        root_ = platform::os::canonical_path(temp_->path()).value();
    }

    // Creates an empty file (and its folders) below the root.
    void touch(const std::string& relative) const {
        const fs::path path = fs::path(root_) / relative;
        // Opening comes first and folders are made only after a failure, which spares the tests
        // with thousands of files a folder check for each one.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            fs::create_directories(path.parent_path());
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        }
        ASSERT_GE(fd, 0) << relative;
        ::close(fd);
    }
    void folder(const std::string& relative) const { fs::create_directories(fs::path(root_) / relative); }

    WorkspaceScan scan() const {
        auto result = scan_workspace(root_);
        // EXPECT is used because ASSERT can't leave a function that returns a value. A failed scan
        // is recorded here and then yields an empty tree, so a test expecting no entries still
        // fails.
        EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message);
        return result ? std::move(*result) : WorkspaceScan{};
    }

    std::optional<platform::os::TempFolder> temp_;
    std::string root_;
};

// The tree as "name/" for folders with their children indented, one line each.
std::string outline(const std::vector<WorkspaceEntry>& entries, int depth = 0) {
    std::string out;
    for (const auto& e : entries) {
        // Entries are printed in the order they hold, so comparing outlines also checks the
        // sorting.
        out += std::string(static_cast<size_t>(depth) * 2, ' ') + e.name + (e.kind == EntryKind::Folder ? "/" : "") + "\n";
        out += outline(e.children, depth + 1);
    }
    return out;
}

size_t count_files(const std::vector<WorkspaceEntry>& entries) {
    size_t n = 0;
    for (const auto& e : entries) n += e.kind == EntryKind::File ? 1 : count_files(e.children);
    return n;
}

size_t count_folders(const std::vector<WorkspaceEntry>& entries) {
    size_t n = 0;
    // A folder counts itself and those below it. The root is not counted, because callers pass
    // only its entries.
    for (const auto& e : entries) n += e.kind == EntryKind::Folder ? 1 + count_folders(e.children) : 0;
    return n;
}

TEST_F(Scan, RootChecks) {
    touch("plain.md");
    auto file_root = scan_workspace(root_ + "/plain.md");
    ASSERT_FALSE(file_root.has_value());
    EXPECT_EQ(file_root.error().message, kRootNotDirectory);
    auto missing = scan_workspace(root_ + "/missing");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, platform::os::FileErrorKind::NotFound);

    // The root comes back canonical, and every path is built on it.
    folder("sub");
    touch("sub/a.md");
    auto through_dots = scan_workspace(root_ + "/sub/..");
    ASSERT_TRUE(through_dots.has_value());
    EXPECT_EQ(through_dots->root, root_);
    // Guards the indexing below. The two entries are "sub" and "plain.md", and folders sort first,
    // so "sub" is at index 0.
    ASSERT_EQ(through_dots->entries.size(), 2u);
    EXPECT_EQ(through_dots->entries[0].path, root_ + "/sub");
    EXPECT_EQ(through_dots->entries[0].children[0].path, root_ + "/sub/a.md");
}

TEST_F(Scan, KeepsMarkdownAndSkipsHiddenAndBuildFolders) {
    touch(".git/x.md");
    touch("node_modules/pkg/readme.md");
    touch(".hidden/h.md");
    touch("Build/kept.md");      // names compare with case
    touch("build/skipped.md");
    touch("docs/readme.txt");    // a folder without Markdown is left out
    touch("empty/.keep");
    touch(".draft.md");          // hidden files are listed; only folders are skipped
    touch(".md");                // no extension
    touch("notes.txt");
    touch("pack.nuvpack");
    touch("b.md");
    touch("A.md");
    touch("z/deep.markdown");
    touch("\xC3\x89mile.md");    // É sorts by its lowercase é, after every ASCII letter
    touch("f.md");
    // Folders come before files, each group by lowercased name. The dot of ".draft.md" sorts
    // before the letters, and "A.md" before "b.md" because case is folded. "docs" and "empty" are
    // missing because a folder with no kept children is dropped.
    EXPECT_EQ(outline(scan().entries),
              "Build/\n  kept.md\nz/\n  deep.markdown\n.draft.md\nA.md\nb.md\nf.md\npack.nuvpack\n\xC3\x89mile.md\n");
}

TEST_F(Scan, OnlyIgnoredContentGivesNoEntries) {
    touch(".git/config");
    touch("node_modules/a/index.md");
    touch("notes.txt");
    EXPECT_TRUE(scan().entries.empty());
}

TEST_F(Scan, DepthLimit) {
    // The root is listed at depth 0, so "d0" is scanned at depth 1 and "d15" at depth 16, the
    // deepest allowed. "d16" would be depth 17: it is never opened, and "lost.md" goes unseen.
    std::string sixteen, seventeen;
    for (int i = 0; i < 16; ++i) sixteen += "d" + std::to_string(i) + "/";
    seventeen = sixteen + "d16/";
    touch(sixteen + "found.md");
    touch(seventeen + "lost.md");
    const auto entries = scan().entries;
    EXPECT_EQ(count_files(entries), 1u);
    const WorkspaceEntry* at = &entries.at(0);
    while (!at->children.empty() && at->children[0].kind == EntryKind::Folder) at = &at->children[0];
    EXPECT_EQ(at->children.at(0).name, "found.md");
}

TEST_F(Scan, SymbolicLinksAreNeverFollowed) {
    // A folder full of documents outside the workspace, reached by links.
    auto outside = platform::os::TempFolder::create("nuv-outside-");
    ASSERT_TRUE(outside.has_value());
    for (int i = 0; i < 3; ++i) {
        const int fd = ::open((outside->path() + "/o" + std::to_string(i) + ".md").c_str(), O_WRONLY | O_CREAT, 0644);
        ::close(fd);
    }
    touch("inside/a.md");
    fs::create_directory_symlink(outside->path(), fs::path(root_) / "outside-link");
    fs::create_directory_symlink(outside->path(), fs::path(root_) / "inside" / "nested-link");
    fs::create_symlink(outside->path() + "/o0.md", fs::path(root_) / "file-link.md");
    // Loops: a folder linking to its parent and to the root.
    fs::create_directory_symlink("..", fs::path(root_) / "inside" / "loop");
    fs::create_directory_symlink(root_, fs::path(root_) / "inside" / "root-loop");
    // A link is neither a folder nor a regular file to the scan, so it is dropped before anything
    // asks where it leads. If links were followed, "root-loop" would repeat the tree down to the
    // depth limit.
    EXPECT_EQ(outline(scan().entries), "inside/\n  a.md\n");
}

TEST_F(Scan, UnreadableFolderIsSkippedWithoutFailing) {
    touch("open/a.md");
    touch("locked/b.md");
    ASSERT_EQ(::chmod((root_ + "/locked").c_str(), 0), 0);
    // The child may run under another user id, which needs permission to list the root.
    ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
    // The superuser reads any folder: scan as an ordinary user in a child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group must change first, since a process that has given up the superuser may no
        // longer set it. Exit code 2 means the switch failed, 1 a wrong result. _exit ends the
        // child without running the test framework's or the fixture's cleanup, which belongs to
        // the parent.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        auto result = scan_workspace(root_);
        ::_exit(result && outline(result->entries) == "open/\n  a.md\n" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod((root_ + "/locked").c_str(), 0755);
    // The checks wait until the folder's mode is restored, because a failing ASSERT returns at
    // once and would leave a locked folder for the cleanup.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(Scan, ListingLimitExaminesTheFirstEntriesOnly) {
    for (int i = 0; i < 2500; ++i) touch("many/" + std::to_string(i) + ".md");
    // Only the number is compared: the cap applies in the order the system lists the files, before
    // sorting, so which ones survive can vary.
    EXPECT_EQ(count_files(scan().entries), kMaxListedEntries);
}

TEST_F(Scan, FolderLimitIsSharedByTheWholeTree) {
    for (int i = 0; i < 45; ++i) {
        for (int j = 0; j < 45; ++j) touch("p" + std::to_string(i) + "/c" + std::to_string(j) + "/x.md");
    }
    // 45 + 45 * 45 = 2070 folders hold documents; 2000 are scanned, and the
    // listing of the last one stops at once, so 1999 are kept.
    EXPECT_EQ(count_folders(scan().entries), kMaxScannedFolders - 1);
}

TEST_F(Scan, TenThousandFilesInAThousandFoldersOffTheCallingThread) {
    for (int f = 0; f < 1000; ++f) {
        for (int i = 0; i < 10; ++i) touch("g" + std::to_string(f / 100) + "/f" + std::to_string(f) + "/n" + std::to_string(i) + ".md");
    }
    // Two scans at once on other threads: nothing is shared between calls.
    auto first = std::async(std::launch::async, [&] { return scan_workspace(root_); });
    auto second = std::async(std::launch::async, [&] { return scan_workspace(root_); });
    auto a = first.get();
    auto b = second.get();
    ASSERT_TRUE(a.has_value() && b.has_value());
    EXPECT_EQ(count_files(a->entries), 10000u);
    // 1000 "f" folders plus the ten "g" folders above them, since f / 100 runs from 0 to 9. That
    // stays below the folder cap, so nothing is cut.
    EXPECT_EQ(count_folders(a->entries), 1010u);
    // Compares whole trees including order, which holds because the names within a folder differ
    // and sorting removes any effect of the listing order.
    EXPECT_EQ(a->entries, b->entries);
}

TEST(SkippedFolderName, Table) {
    struct Case {
        const char* name;
        bool skipped;
    };
    // Names match whole and with case, so "Build", "library" and "builds" are scanned. Any leading
    // dot is enough to skip, while the empty name has no first character to test and is not
    // skipped.
    const Case cases[] = {{"", false},         {".git", true},        {".", true},         {"dist", true},
                          {"build", true},     {"Build", false},      {"target", true},    {"vendor", true},
                          {"Library", true},   {"library", false},    {"DerivedData", true}, {"__pycache__", true},
                          {"Applications", true}, {"node_modules", true}, {"docs", false}, {"builds", false}};
    for (const auto& c : cases) EXPECT_EQ(is_skipped_folder_name(c.name), c.skipped) << c.name;
}

}  // namespace
}  // namespace file_tree
