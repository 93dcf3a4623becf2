/*
 * Drives the file panel's state over a real folder tree and checks what it reports. The panel does
 * not move files: an accepted rename or move becomes a MoveRequested event, and the caller reports
 * back with `note_document_moved`. Outcomes for the user arrive as a status. Both are emptied when
 * taken, so the tests drain them between steps to see just what the next call produced. A rename
 * or move is begun with its source and then applied, and a refusal keeps the source so that the
 * user can try again.
 */
#include "file_panel/panel_state.h"

#include "platform/os/files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace file_tree_component {
namespace {

namespace fs = std::filesystem;
using Kind = FileTreeStatusKind;

class Panel : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = platform::os::TempFolder::create("nuv-panel-");
        ASSERT_TRUE(made.has_value());
        temp_.emplace(std::move(*made));
        // The panel reports canonical paths, so the expected ones must be built from a canonical
        // base.
        base_ = platform::os::canonical_path(temp_->path()).value();
        root_ = base_ + "/ws";
        // "outside" lies beside the workspace, not in it, for the tests of the boundary.
        for (const char* file : {"ws/a.md", "ws/docs/b.md", "ws/docs/sub/c.md", "ws/other/d.md", "outside/e.md"}) {
            fs::create_directories(fs::path(base_ + "/" + file).parent_path());
            ASSERT_TRUE(platform::os::atomic_replace(base_ + "/" + file, "# x\n").has_value());
        }
        // The link leads to a file inside the workspace, so its refusal cannot come from the
        // boundary check.
        fs::create_symlink(root_ + "/a.md", root_ + "/link.md");
        // The callback collects the paths the panel records. It captures the fixture, whose
        // `recorded_` is declared before `panel_` and therefore outlives it.
        panel_ = FileTreeState([this](const std::string& path) { recorded_.push_back(path); });
        // The blanks around the path show that the field is trimmed; afterwards it holds the clean
        // root.
        panel_.path_text = "  " + root_ + "  ";
        ASSERT_TRUE(panel_.set_workspace_root());
        // Setting the workspace produces events and a status of its own, which would otherwise
        // appear in the first checks of each test.
        panel_.take_events();
        panel_.take_status();
    }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }
    void write(const std::string& relative, std::string_view text) const {
        ASSERT_TRUE(platform::os::atomic_replace(path(relative), text).has_value());
    }
    // Takes the status, so a second call returns nothing until the panel sets a new one.
    std::optional<FileTreeStatus> status() { return panel_.take_status(); }

    std::optional<platform::os::TempFolder> temp_;
    std::string base_, root_;
    std::vector<std::string> recorded_;
    FileTreeState panel_;
};

TEST_F(Panel, WorkspaceFromTheFolderField) {
    EXPECT_EQ(panel_.root_text(), root_);
    EXPECT_EQ(panel_.path_text, root_);
    EXPECT_EQ(recorded_, std::vector<std::string>{root_});
    // Folders that are not expanded count as one entry each, and link.md is not listed.
    EXPECT_EQ(panel_.entries().size(), 3u);  // docs/, other/, a.md

    panel_.path_text = "   ";
    EXPECT_FALSE(panel_.set_workspace_root());
    EXPECT_EQ(status(), (FileTreeStatus{"Enter a workspace folder path", Kind::Error}));
    panel_.path_text = path("a.md");
    EXPECT_FALSE(panel_.set_workspace_root());
    EXPECT_EQ(status(), (FileTreeStatus{"Cannot scan folder: workspace root must be a directory", Kind::Error}));
    EXPECT_EQ(panel_.root_text(), root_);  // a failed scan keeps the workspace

    panel_.refresh_for_path(path("docs/sub/c.md"));
    // The folders above the document are expanded, but the root is not part of the set.
    EXPECT_EQ(panel_.expanded_folders(), (std::set<std::string>{path("docs"), path("docs/sub")}));
}

TEST(PanelStart, FolderFieldStartsAtTheCurrentFolder) {
    EXPECT_EQ(FileTreeState().path_text, fs::current_path().string());
    EXPECT_TRUE(FileTreeState().open_documents().empty());
    EXPECT_TRUE(FileTreeState().root_text().empty());
}

TEST_F(Panel, OutsideTheWorkspace) {
    EXPECT_FALSE(panel_.is_outside_workspace(path("docs/b.md")));
    EXPECT_TRUE(panel_.is_outside_workspace(base_ + "/outside/e.md"));
    // The file-system root is not reported as outside, with or without a workspace, while any
    // named document is when no workspace is set.
    EXPECT_FALSE(panel_.is_outside_workspace("/"));
    FileTreeState empty;
    EXPECT_TRUE(empty.is_outside_workspace("doc.md"));
    EXPECT_FALSE(empty.is_outside_workspace("/"));
}

TEST_F(Panel, FirstActivationDoesNotRescan) {
    // With the folder gone, a scan must fail and leave an error. No status after the first call
    // therefore proves that it did not scan, and the error after the second proves that it did.
    fs::remove_all(root_);
    panel_.recheck_workspace(true);
    EXPECT_FALSE(status().has_value());
    panel_.recheck_workspace(true);
    const auto s = status();
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->kind, Kind::Error);
    // Only the beginning is compared, since the rest depends on the failure reported below the
    // panel.
    EXPECT_TRUE(s->message.starts_with("Cannot scan folder: ")) << s->message;
}

TEST_F(Panel, OpenDocumentsAreListedOnceAndForgotten) {
    panel_.note_document_opened(path("a.md"));
    // The second spelling normalises to the a.md already listed, so the list does not grow.
    panel_.note_document_opened(path("docs/../a.md"));
    panel_.note_document_opened(path("docs/b.md"));
    EXPECT_EQ(panel_.open_documents(), (std::vector<std::string>{path("a.md"), path("docs/b.md")}));
    EXPECT_EQ(panel_.active_document(), path("docs/b.md"));
    EXPECT_EQ(panel_.other_open_document(path("a.md")), path("docs/b.md"));
    panel_.forget_document(path("docs/b.md"));
    EXPECT_EQ(panel_.open_documents(), std::vector<std::string>{path("a.md")});
    // Forgetting the active document does not make the remaining one active; the caller has to
    // choose.
    EXPECT_FALSE(panel_.active_document().has_value());
    EXPECT_FALSE(panel_.other_open_document(path("a.md")).has_value());
}

TEST_F(Panel, RenameChecks) {
    struct Case {
        std::string source;
        std::string name;
        std::string message;  // empty: accepted
    };
    // Names are trimmed before they are checked, so " . " is refused as "." and "  new.md  " is
    // accepted as new.md. Both kinds of slash and a drive prefix are refused whatever the
    // platform. An entry's own name counts as taken. In the accepted case the source docs/./b.md
    // comes back in the event as docs/b.md.
    const Case cases[] = {
        {path("a.md"), "a/b.md", "Cannot rename entry: name must be a single file or directory name"},
        {path("a.md"), "a\\b.md", "Cannot rename entry: name must be a single file or directory name"},
        {path("a.md"), "..", "Cannot rename entry: name must be a single file or directory name"},
        {path("a.md"), " . ", "Cannot rename entry: name must be a single file or directory name"},
        {path("a.md"), "C:x.md", "Cannot rename entry: name must be a single file or directory name"},
        {path("a.md"), "a.md", "Cannot rename entry: rename destination already exists"},
        {path("a.md"), "docs", "Cannot rename entry: rename destination already exists"},
        {root_, "x", "Cannot rename entry: workspace root cannot be renamed"},
        {path("link.md"), "y.md", "Cannot rename entry: symbolic links cannot be modified through the file tree"},
        {base_ + "/outside/e.md", "y.md", "Cannot rename entry: entry is outside the workspace root"},
        {path("docs/./b.md"), "  new.md  ", ""},
    };
    for (const auto& c : cases) {
        panel_.begin_rename(c.source);
        panel_.rename_text = c.name;
        panel_.apply_rename();
        // Taken on every turn, so that the accepted case sees its own request and nothing from the
        // refusals before it.
        const auto events = panel_.take_events();
        if (c.message.empty()) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(std::get<event::MoveRequested>(events[0]), (event::MoveRequested{path("docs/b.md"), path("docs/new.md")}));
            EXPECT_FALSE(status().has_value());
        } else {
            EXPECT_EQ(status(), (FileTreeStatus{c.message, Kind::Error})) << c.name;
            EXPECT_EQ(panel_.rename_source(), c.source);  // the form stays open to correct the name
        }
    }
    panel_.cancel_rename();
    EXPECT_FALSE(panel_.rename_source().has_value());
    EXPECT_TRUE(std::holds_alternative<event::RenameCanceled>(panel_.take_events().at(0)));

    // The source exists on disk; the missing workspace alone causes the refusal.
    FileTreeState no_workspace;
    no_workspace.begin_rename(path("a.md"));
    no_workspace.rename_text = "z.md";
    no_workspace.apply_rename();
    EXPECT_EQ(no_workspace.take_status(), (FileTreeStatus{"Scan a workspace folder before renaming entries", Kind::Error}));
}

TEST_F(Panel, MoveChecks) {
    // Occupies the name that a.md would get in "other".
    write("other/a.md", "# taken\n");
    struct Case {
        std::string source;
        std::string destination;
        std::string message;
    };
    // The destination is the folder to move into, and the entry keeps its name. In the accepted
    // case the root is given with a trailing slash, and docs/sub/c.md still becomes c.md directly
    // below the root, without a doubled separator.
    const Case cases[] = {
        {path("docs/b.md"), path("docs"), "Cannot move entry: entry is already in that folder"},
        {path("docs"), path("docs/sub"), "Cannot move entry: folder cannot be moved into itself"},
        {path("a.md"), path("other"), "Cannot move entry: destination already exists"},
        {path("docs/b.md"), path("a.md"), "Cannot move entry: destination must be a directory"},
        {root_, path("docs"), "Cannot move entry: workspace root cannot be moved"},
        {path("a.md"), base_ + "/outside", "Cannot move entry: entry is outside the workspace root"},
        {path("link.md"), path("docs"), "Cannot move entry: symbolic links cannot be modified through the file tree"},
        {path("docs/sub/c.md"), root_ + "/", ""},
    };
    for (const auto& c : cases) {
        panel_.begin_move(c.source);
        // Beginning a move sets an Info status. Reading it here also removes it, so the later
        // check sees the answer of `apply_move`.
        EXPECT_EQ(status()->kind, Kind::Info);
        panel_.apply_move(c.destination);
        const auto events = panel_.take_events();
        if (c.message.empty()) {
            ASSERT_EQ(events.size(), 2u);  // the Info status, then the request
            EXPECT_EQ(std::get<event::MoveRequested>(events[1]), (event::MoveRequested{path("docs/sub/c.md"), path("c.md")}));
        } else {
            EXPECT_EQ(status(), (FileTreeStatus{c.message, Kind::Error})) << c.source << " -> " << c.destination;
            // The move stays pending after a refusal, so another folder can be chosen.
            EXPECT_EQ(panel_.move_source(), c.source);
        }
    }
}

TEST_F(Panel, FolderPickerAnswerIsCheckedAgainstWhatItOpenedWith) {
    panel_.note_document_opened(path("a.md"));
    // The request keeps what was current when the picker opened, and `finish_move_dialog` compares
    // it with the state at the time of the answer.
    auto request = panel_.begin_move_with_dialog(path("a.md"));
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->root, root_);
    EXPECT_EQ(status(), (FileTreeStatus{"Moving a.md: choose a destination folder", Kind::Info}));
    // No folder means that the user closed the picker, which also ends the pending move.
    panel_.finish_move_dialog(std::nullopt, *request);
    EXPECT_EQ(status(), (FileTreeStatus{"Move canceled", Kind::Info}));
    EXPECT_FALSE(panel_.move_source().has_value());

    request = panel_.begin_move_with_dialog(path("a.md"));
    // Simulates a switch to another document while the picker is open. The chosen folder would be
    // valid, so only this change can cancel the move.
    panel_.set_active_document(path("docs/b.md"));
    panel_.take_events();
    panel_.finish_move_dialog(path("other"), *request);
    EXPECT_EQ(status(), (FileTreeStatus{"Move canceled because the workspace or active document changed", Kind::Warning}));
    for (const auto& e : panel_.take_events()) EXPECT_FALSE(std::holds_alternative<event::MoveRequested>(e));

    panel_.set_read_only(true);
    // In read-only mode there is no request, so the caller has nothing to open a picker with.
    EXPECT_FALSE(panel_.begin_move_with_dialog(path("a.md")).has_value());
    EXPECT_EQ(status()->kind, Kind::Warning);
}

TEST_F(Panel, MovedFolderRebasesOpenDocumentsOnce) {
    panel_.note_document_opened(path("docs/sub/c.md"));
    panel_.note_document_opened(path("a.md"));
    // Opened last, so this document inside the folder is the active one when the folder moves.
    panel_.note_document_opened(path("docs/b.md"));
    panel_.take_events();
    fs::rename(path("docs"), path("other/docs"));  // what the window's move did
    panel_.note_document_moved(path("docs"), path("other/docs"));
    // Paths below the moved folder change in place: the order stays, and a.md is untouched.
    EXPECT_EQ(panel_.open_documents(),
              (std::vector<std::string>{path("other/docs/sub/c.md"), path("a.md"), path("other/docs/b.md")}));
    EXPECT_EQ(panel_.active_document(), path("other/docs/b.md"));
    size_t moved_events = 0;
    for (const auto& e : panel_.take_events()) {
        if (auto* moved = std::get_if<event::ActiveDocumentMoved>(&e)) {
            ++moved_events;
            EXPECT_EQ(moved->path, path("other/docs/b.md"));
        }
    }
    // Two open documents moved, but the event concerns the active one and must be sent once, not
    // once for each document.
    EXPECT_EQ(moved_events, 1u);
    EXPECT_EQ(recorded_.back(), root_);  // the rescan recorded the root after the document
    EXPECT_EQ(status(), (FileTreeStatus{"Moved to " + path("other/docs") + ". Links from other documents are unchanged",
                                        Kind::Success}));
    // The old "docs" paths are gone from the set, and the folders leading to the active document
    // at its new place are open.
    EXPECT_EQ(panel_.expanded_folders(), (std::set<std::string>{path("other"), path("other/docs")}));
}

TEST_F(Panel, SearchInOpenDocuments) {
    // The first line has the word twice and ends in CR LF, yet gives one hit with its text
    // trimmed. The escapes spell an upper-case É in UTF-8; each is followed by a character that is
    // not a hex digit, which would otherwise join the escape.
    write("a.md", "  Alpha beta alpha  \r\nnone\n\xC3\x89T\xC3\x89 here\n");
    write("notes.txt", "alpha\n");
    write("docs/b.md", "x\nALPHA\n");
    // notes.txt contains the word but is not Markdown, and missing.md does not exist. Neither
    // gives a hit, and neither stops the search of the others.
    for (const char* p : {"a.md", "notes.txt", "docs/b.md", "missing.md"}) panel_.note_document_opened(path(p));
    panel_.search_open_documents("  alpha ");
    // Hits follow the order in which the documents were opened, with lines counted from 1.
    EXPECT_EQ(panel_.search_hits(), (std::vector<OpenDocumentMatch>{{path("a.md"), "Alpha beta alpha", 1},
                                                                   {path("docs/b.md"), "ALPHA", 2}}));
    EXPECT_EQ(status(), (FileTreeStatus{"Found 2 matches in open documents", Kind::Success}));
    panel_.search_open_documents("\xC3\xA9t\xC3\xA9");  // lowercase é finds É
    EXPECT_EQ(panel_.search_hits().at(0).line_number, 3u);
    EXPECT_EQ(status(), (FileTreeStatus{"Found 1 matches in open documents", Kind::Success}));
    // A blank query is not a match for everything: it clears the earlier hits and ends in a
    // warning.
    panel_.search_open_documents("   ");
    EXPECT_TRUE(panel_.search_hits().empty());
    EXPECT_EQ(status(), (FileTreeStatus{"No matches found in open documents", Kind::Warning}));
}

TEST_F(Panel, ReadOnlyRefusesAndClearsRenameAndMove) {
    panel_.begin_rename(path("a.md"));
    panel_.begin_move(path("docs/b.md"));
    EXPECT_FALSE(panel_.rename_source().has_value());  // a move ends a rename
    panel_.begin_rename(path("a.md"));
    EXPECT_EQ(panel_.move_source(), path("docs/b.md"));  // a rename leaves the move
    panel_.set_read_only(true);
    EXPECT_FALSE(panel_.rename_source().has_value());
    EXPECT_FALSE(panel_.move_source().has_value());
    // Drops whatever status is left, so the warning below must come from the refused rename.
    status();
    panel_.begin_rename(path("a.md"));
    EXPECT_EQ(status()->kind, Kind::Warning);
    EXPECT_FALSE(panel_.rename_source().has_value());
}

}  // namespace
}  // namespace file_tree_component
