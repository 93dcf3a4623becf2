/*
 * Runs `execute_move` on hand-made plans, without the planning checks, to pin down what the file
 * step itself guarantees. A plan with both texts parks the source, compares it with the text
 * planned from and writes the new text at the destination; a plan without texts is a plain rename.
 * Each test starts from a new folder with notes/doc.md, one image and an empty archive. Folder
 * listings are compared as well as contents, so a parked or temporary file left behind fails the
 * test.
 */
#include "file_panel/moves.h"

#include "platform/os/files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace document_moves {
namespace {

namespace fs = std::filesystem;

class Move : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = platform::os::TempFolder::create("nuv-move-test-");
        ASSERT_TRUE(made.has_value());
        temp_.emplace(std::move(*made));
        dir_ = platform::os::canonical_path(temp_->path()).value();
        fs::create_directories(dir_ + "/notes/images");
        fs::create_directories(dir_ + "/archive");
        write("notes/doc.md", kOld);
        write("notes/images/a.png", "png");
    }
    void write(const std::string& relative, std::string_view text) const {
        ASSERT_TRUE(platform::os::atomic_replace(dir_ + "/" + relative, text).has_value());
    }
    // "<missing>" stands for any failed read, so it also shows up when a file is not where it
    // should be.
    std::string read(const std::string& relative) const {
        return platform::os::read_file(dir_ + "/" + relative).value_or("<missing>");
    }
    // Names in a folder, temporary files included.
    std::vector<std::string> names(const std::string& relative) const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_ + "/" + relative)) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }
    // The third field must equal the bytes on disk for the move to go through; a test that wants a
    // refusal changes the file, not the plan.
    MovePlan rewriting(const std::string& to) const {
        return MovePlan{dir_ + "/notes/doc.md", dir_ + "/" + to, std::string(kOld), std::string(kNew)};
    }

    static constexpr std::string_view kOld = "![a](images/a.png)\n";
    // Supplied ready-made: links are rewritten when a move is planned, and `execute_move` writes
    // this text as it stands.
    static constexpr std::string_view kNew = "![a](../notes/images/a.png)\n";
    std::optional<platform::os::TempFolder> temp_;
    std::string dir_;
};

TEST_F(Move, RewritingMoveWritesTheNewTextAndLeavesAssetsInPlace) {
    // The destination is a newly written file, so the mode of the source has to be carried over.
    // The unusual 0444 shows that it was, as default permissions would differ.
    ASSERT_EQ(::chmod((dir_ + "/notes/doc.md").c_str(), 0444), 0);
    auto moved = execute_move(rewriting("archive/doc.md"));
    ASSERT_TRUE(moved.has_value()) << moved.error().message;
    EXPECT_EQ(*moved, dir_ + "/archive/doc.md");
    EXPECT_EQ(read("archive/doc.md"), kNew);
    EXPECT_EQ(names("notes"), std::vector<std::string>{"images"});  // no parked or temporary file left
    EXPECT_EQ(names("archive"), std::vector<std::string>{"doc.md"});
    EXPECT_EQ(read("notes/images/a.png"), "png");
    struct stat st {};
    ASSERT_EQ(::stat((dir_ + "/archive/doc.md").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST_F(Move, ChangedOutsideIsNotMovedAndTheSourceComesBack) {
    // The file now differs from kOld in the plan, as if another program had saved it between
    // planning and moving.
    write("notes/doc.md", "edited elsewhere\n");
    auto moved = execute_move(rewriting("archive/doc.md"));
    ASSERT_FALSE(moved.has_value());
    EXPECT_EQ(moved.error().message, kChangedOutside);
    EXPECT_EQ(read("notes/doc.md"), "edited elsewhere\n");
    // Together with the empty archive this shows that the source was put back under its own name
    // and nothing was half-written.
    EXPECT_EQ(names("notes"), (std::vector<std::string>{"doc.md", "images"}));
    EXPECT_TRUE(names("archive").empty());
}

TEST_F(Move, DestinationThatAppearedIsNeverOverwritten) {
    write("archive/doc.md", "someone else's\n");
    auto moved = execute_move(rewriting("archive/doc.md"));
    ASSERT_FALSE(moved.has_value());
    EXPECT_EQ(moved.error().kind, platform::os::FileErrorKind::AlreadyExists);
    // The message names a parked path only when the source could not return to its name; here it
    // did.
    EXPECT_EQ(moved.error().message.find(kOriginalPreservedAt), std::string::npos);
    EXPECT_EQ(read("archive/doc.md"), "someone else's\n");
    EXPECT_EQ(read("notes/doc.md"), kOld);
    EXPECT_EQ(names("notes"), (std::vector<std::string>{"doc.md", "images"}));
    EXPECT_EQ(names("archive"), std::vector<std::string>{"doc.md"});
}

TEST_F(Move, MissingDestinationFolderFailsBeforeTheSourceIsTouched) {
    // The folder "gone" does not exist and is not created for the move.
    auto moved = execute_move(rewriting("gone/doc.md"));
    ASSERT_FALSE(moved.has_value());
    EXPECT_EQ(moved.error().kind, platform::os::FileErrorKind::NotFound);
    EXPECT_EQ(read("notes/doc.md"), kOld);
    EXPECT_EQ(names("notes"), (std::vector<std::string>{"doc.md", "images"}));
}

TEST_F(Move, PlainMovesRenameFoldersAndPackagesAndRefuseAnOccupiedName) {
    write("notes/book.nuvpack", "zip");
    // The empty braces leave both texts unset, which selects the plain move.
    auto package = execute_move(MovePlan{dir_ + "/notes/book.nuvpack", dir_ + "/archive/book.nuvpack", {}, {}});
    ASSERT_TRUE(package.has_value());
    EXPECT_EQ(read("archive/book.nuvpack"), "zip");

    auto folder = execute_move(MovePlan{dir_ + "/notes", dir_ + "/archive/notes", {}, {}});
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(read("archive/notes/images/a.png"), "png");

    write("other.md", "x");
    // A bare POSIX rename would replace the existing file without a word, so the occupied name has
    // to be refused explicitly. Both files are read afterwards to show that neither changed.
    auto refused = execute_move(MovePlan{dir_ + "/other.md", dir_ + "/archive/book.nuvpack", {}, {}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, kDestinationExists);
    EXPECT_EQ(refused.error().kind, platform::os::FileErrorKind::AlreadyExists);
    EXPECT_EQ(read("archive/book.nuvpack"), "zip");
    EXPECT_EQ(read("other.md"), "x");
}

TEST_F(Move, RemoveFileOwned) {
    EXPECT_TRUE(remove_file_owned(dir_ + "/notes/doc.md").has_value());
    // Removing a file that is already gone is an error with its own kind, not a silent success.
    auto again = remove_file_owned(dir_ + "/notes/doc.md");
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().kind, platform::os::FileErrorKind::NotFound);
}

}  // namespace
}  // namespace document_moves
