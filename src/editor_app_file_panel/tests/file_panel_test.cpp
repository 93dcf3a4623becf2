// The file panel through the window: the open-documents list, opening and
// closing from it, rename and move of the active document with their
// collisions, the workspace scan off the UI thread and the search hits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "editor_app/tests/window.h"
#include "editor_app_chrome/chrome.h"
#include "editor_app_file_panel/file_panel.h"
#include "editor_app_file_lifecycle/file_lifecycle.h"
#include "editor_app_document_file/document_file.h"

namespace editor_app_file_panel {
namespace {

namespace fs = std::filesystem;
using nuv::editor_app::EditorAppHooks;
using nuv::editor_app::testing::WindowFixture;

// Drives the panel through a test window: the tests click elements by id, run the app until
// nothing is pending, then check the panel state, the status message and the files on disk. The
// fixture builds a small workspace under the temp folder and opens one document from it. Opening a
// path from a row or a hit goes to a recorder instead of loading the document, so those tests
// check which path was asked for. Dialog answers are either queued before the click or given by
// pressing a button afterwards.
void write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Reads in binary so that line endings are compared exactly. A file that cannot be opened gives an
// empty string, which fails a comparison with expected text instead of throwing.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test starts with notes.md open from a workspace that also holds other.md and sub/keep.md,
// with the Files tab in front.
class FilePanel : public ::testing::Test {
 protected:
  FilePanel() {
    // The folder name depends only on the process, so tests run one after another in a process
    // share it; clearing it first keeps files of an earlier test out of the scans.
    fs::remove_all(root_);
    fs::create_directories(root_ / "data");
    setenv("APPDATA", (root_ / "data").c_str(), 1);
    editor_app_chrome::install_chrome(f.app);
    nuv::file_lifecycle::install_file_lifecycle(f.app.app());
    install_file_panel(f.app);
    auto& h = f.app.app().global<EditorAppHooks>();
    // Set after the installs so that none of them can put its own function over the recorder. A
    // click on a row therefore leaves the window's document as it is.
    h.open_path_with_prompt = [this](EditorApp&, std::string path, ui::Window&, ui::Context<EditorApp>&) {
      opened.push_back(path);
    };
    // The tests compare paths as strings, and the temp folder may be reached through a symbolic
    // link, so the expected paths start from the resolved form. The folder must exist by now for
    // canonical to succeed.
    ws_ = fs::canonical(root_) / "ws";
    // The contents matter to later tests: the relative image link must be rewritten by a move, and
    // "Beta line" is the only line the search test finds.
    write(ws_ / "notes.md", "# Notes\n\nSee [pic](img/a.png).\n");
    write(ws_ / "other.md", "alpha\nBeta line\nno\n");
    write(ws_ / "sub" / "keep.md", "kept\n");
    open_file(ws_ / "notes.md");
    // The panel is laid out only while its tab is chosen; on another tab the ids the tests click
    // would not exist.
    editor_app_chrome::chrome_state(f.app.app(), w().window_id).left_sidebar_tab = editor_app_chrome::SidebarTab::Files;
    redraw();
  }
  ~FilePanel() override {
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing, as an exception leaving a
    // destructor would end the test run.
    fs::remove_all(root_, ec);
  }
  void open_file(const fs::path& path) {
    f.open(read(path), path.string());
    redraw();
  }
  // Draws a frame with the sidebar shown and lets the background work finish, so the workspace
  // scan started by an opened document is complete on return.
  void redraw() {
    f.win->update([](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
      e.show_left_sidebar = true;
      cx.notify();
    });
    f.app.run_until_parked();
  }
  // Hands the reference out of the update call. That works because the state belongs to the
  // window, which the fixture holds for the whole test.
  FileTreeState& state() {
    FileTreeState* out = nullptr;
    f.win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) { out = &panel_state(e, cx); });
    return *out;
  }
  // Replaces the whole text of the field, not the state's rename_text, which changes when Apply
  // rename copies the field into it.
  void type_rename(std::string name) {
    f.win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
      rename_field(e, cx).update(cx.app(), [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
        t.set_text(name, text_input::Placement::End, c);
      });
    });
  }
  const EditorApp& w() const { return f.w(); }
  // True for an element that was laid out in the last frame, even if it is transparent; a list row
  // scrolled far away is not laid out and counts as not shown.
  bool shown(std::string_view id) const { return f.win->bounds(id).has_value(); }
  std::string status() const { return w().status_message; }

  const fs::path root_ = fs::temp_directory_path() / ("nuv-file-panel-tests-" + std::to_string(::getpid()));
  fs::path ws_;
  WindowFixture f;
  std::vector<std::string> opened;
};

TEST_F(FilePanel, ListsOpenedDocumentsAndScansTheWorkspaceOffTheUiThread) {
  EXPECT_EQ(state().open_documents(), std::vector<std::string>{(ws_ / "notes.md").string()});
  EXPECT_EQ(state().root_text(), ws_.string());
  // Asserted rather than expected, because the next line reads element 0 and must not run on an
  // empty list.
  ASSERT_EQ(state().entries().size(), 3u);  // sub, notes.md, other.md
  EXPECT_EQ(state().entries()[0].name, "sub");
  // A document in a workspace of 10,000 documents in 1,000 folders: the
  // window goes on before the scan comes back.
  write(root_ / "elsewhere" / "far.md", "far\n");
  // Folder 735 becomes g7/f735: ten groups of 100 folders with ten empty documents each. Together
  // with far.md that makes the 10,001 counted at the end.
  for (int folder = 0; folder < 1000; ++folder) {
    const fs::path dir = root_ / "elsewhere" / ("g" + std::to_string(folder / 100)) / ("f" + std::to_string(folder));
    fs::create_directories(dir);
    for (int i = 0; i < 10; ++i) std::ofstream(dir / ("n" + std::to_string(i) + ".md"));
  }
  std::string root_right_after;
  // The document change, the follow and the reading of the root share one update, so the scan's
  // answer has had no chance to come back. The old root seen here shows that following does not
  // wait for the scan.
  f.win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
    e.install_document_text((root_ / "elsewhere" / "far.md").string(), "far\n", cx);
    follow_window_document(e, cx);
    root_right_after = panel_state(e, cx).root_text();
  });
  EXPECT_EQ(root_right_after, ws_.string());
  // The document joins the list at once, while the new root and entries are checked after the
  // background work has run.
  EXPECT_EQ(state().open_documents().size(), 2u);
  f.app.run_until_parked();
  EXPECT_EQ(state().root_text(), fs::canonical(root_ / "elsewhere").string());
  ASSERT_EQ(state().entries().size(), 11u);  // g0..g9, far.md
  std::size_t documents = 0;
  // Takes itself as a parameter because a lambda cannot name itself. Folders are not counted, but
  // their children are visited.
  auto count = [&](auto& self, const std::vector<file_tree::WorkspaceEntry>& list) -> void {
    for (const auto& entry : list) {
      if (entry.kind == file_tree::EntryKind::File) ++documents;
      self(self, entry.children);
    }
  };
  count(count, state().entries());
  EXPECT_EQ(documents, 10001u);
}

TEST_F(FilePanel, RowsOpenAndCloseDocuments) {
  // Adds a list entry without showing the document, which gives an inactive row next to the active
  // notes.md.
  state().note_document_opened((ws_ / "other.md").string());
  redraw();
  // The id is built with the same prefix and path hash as in open_row; a change there has to be
  // made here as well.
  f.win->click(ui::ElementId("files:open", std::hash<std::string>{}((ws_ / "other.md").string())).to_string());
  f.app.run_until_parked();
  EXPECT_EQ(opened, std::vector<std::string>{(ws_ / "other.md").string()});
  // Closing a document that is not the window's only drops it from the list.
  f.win->click(ui::ElementId("files:close", std::hash<std::string>{}((ws_ / "other.md").string())).to_string());
  f.app.run_until_parked();
  EXPECT_EQ(state().open_documents(), std::vector<std::string>{(ws_ / "notes.md").string()});
  // With nothing open: the hint and a count of 0.
  state().forget_document((ws_ / "notes.md").string());
  f.win->update([](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
    // The list is already empty, but the actions block depends on the window's document. Without
    // clearing the path Rename… could still be drawn and the last check would fail.
    e.saved_path.reset();
    cx.notify();
  });
  f.app.run_until_parked();
  EXPECT_TRUE(shown("files:hint"));
  EXPECT_FALSE(shown("files:rename-active"));
}

TEST_F(FilePanel, ClosingTheShownDocumentAsksAboutUnsavedChangesOtherEntriesDoNot) {
  const std::string notes = (ws_ / "notes.md").string(), other = (ws_ / "other.md").string();
  state().note_document_opened(other);
  // Gives the shown document an unsaved change, the condition for the question checked below.
  f.type(0, 0, "X");
  redraw();
  auto close = [&](const std::string& path) {
    f.win->click(ui::ElementId("files:close", std::hash<std::string>{}(path)).to_string());
    f.app.run_until_parked();
  };
  // Finds the first message still waiting for an answer, so prompts answered earlier in the test
  // do not count, and null means that nothing was asked.
  auto pending = [&]() -> const platform::ui::test::TestDialogs::Request* {
    for (const auto& r : f.app.dialogs().requests())
      if (r.kind == platform::ui::test::TestDialogs::Kind::Message && !r.answered) return &r;
    return nullptr;
  };
  // Another entry of the list goes at once, even with unsaved changes shown.
  close(other);
  EXPECT_EQ(pending(), nullptr);
  EXPECT_EQ(state().open_documents(), std::vector<std::string>{notes});
  EXPECT_EQ(w().status_message, "Closed other.md");
  EXPECT_EQ(w().saved_path, notes);

  // The shown document asks first; Cancel keeps it.
  state().note_document_opened(other);
  close(notes);
  const auto* prompt = pending();
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->text, "Save changes before closing this document?");
  ASSERT_TRUE(f.app.dialogs().press_button(2));
  f.app.run_until_parked();
  // The order counts too: after Cancel the document keeps its place in front of the one added
  // later.
  EXPECT_EQ(state().open_documents(), (std::vector<std::string>{notes, other}));
  EXPECT_EQ(w().saved_path, notes);

  // Don't Save: gone from the list, the next open document is shown.
  close(notes);
  ASSERT_NE(pending(), nullptr);
  ASSERT_TRUE(f.app.dialogs().press_button(1));
  f.app.run_until_parked();
  EXPECT_EQ(state().open_documents(), std::vector<std::string>{other});
  // The window really shows the next document here. This switch cannot have gone through the
  // recorded hook, which would have left saved_path alone.
  EXPECT_EQ(w().saved_path, other);
  // The typed X was dropped, not written: the file still has its first contents.
  EXPECT_EQ(read(ws_ / "notes.md"), "# Notes\n\nSee [pic](img/a.png).\n");
}

// Save As of an untitled document starts where the panel's open and save
// dialogs start: the panel's folder field, else the workspace.
TEST_F(FilePanel, SaveAsOfAnUntitledDocumentStartsInThePanelsFolder) {
  // Installed for this test because the fixture's own set-up does not include it.
  nuv::editor_app::document_file::install_document_file(f.app.app());
  f.win->update([](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { nuv::file_lifecycle::new_document(e, w, cx); });
  // The subfolder differs from the workspace root, so a dialog that ignored the field and fell
  // back to the workspace would fail the folder check.
  state().path_text = (ws_ / "sub").string();
  // Queued before the dialog is asked for. The empty answer cancels it, so nothing is saved, yet
  // the request is recorded with its folder and suggested name.
  f.app.dialogs().answer_save_file(std::nullopt);
  f.win->update([](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
    cx.app().global<EditorAppHooks>().show_save_as_dialog(e, false, false, w, cx);
  });
  f.app.run_until_parked();
  const auto& requests = f.app.dialogs().requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().kind, platform::ui::test::TestDialogs::Kind::SaveFile);
  EXPECT_EQ(requests.back().folder, (ws_ / "sub").string());
  EXPECT_EQ(requests.back().name, "untitled.md");
}

TEST_F(FilePanel, RenameMovesTheFileOrRefusesAnOccupiedName) {
  f.win->click("files:rename-active");
  f.app.run_until_parked();
  ASSERT_TRUE(shown("files:apply-rename"));
  EXPECT_EQ(state().rename_text, "notes.md");
  struct Case {
    std::string name;
    std::string status;
  };
  // An occupied name, a name with a separator, and the parent folder. The first is refused for
  // what is on disk, the other two for not being a single name.
  const Case refusals[] = {
      {"other.md", "Cannot rename entry: rename destination already exists"},
      {"a/b.md", "Cannot rename entry: name must be a single file or directory name"},
      {"..", "Cannot rename entry: name must be a single file or directory name"},
  };
  for (const Case& c : refusals) {
    type_rename(c.name);
    f.win->click("files:apply-rename");
    f.app.run_until_parked();
    EXPECT_EQ(status(), c.status) << c.name;
    EXPECT_TRUE(fs::exists(ws_ / "notes.md"));
    // A refusal leaves the form open, which also lets the next case type and press Apply rename
    // without starting over.
    EXPECT_TRUE(shown("files:apply-rename"));
  }
  // The spaces around the name are dropped: the file on disk is renamed.md exactly.
  type_rename("  renamed.md ");
  f.win->click("files:apply-rename");
  f.app.run_until_parked();
  EXPECT_FALSE(fs::exists(ws_ / "notes.md"));
  EXPECT_EQ(read(ws_ / "renamed.md"), "# Notes\n\nSee [pic](img/a.png).\n");
  EXPECT_EQ(w().saved_path, (ws_ / "renamed.md").string());
  EXPECT_EQ(state().open_documents(), std::vector<std::string>{(ws_ / "renamed.md").string()});
  EXPECT_FALSE(shown("files:apply-rename"));
  // A prefix test: searching backwards from position 0 gives 0 only if the text starts with the
  // phrase, so the rest of the message is left open.
  EXPECT_EQ(status().rfind("Moved to ", 0), 0u) << status();
}

TEST_F(FilePanel, EscapeCancelsTheRename) {
  f.win->click("files:rename-active");
  f.app.run_until_parked();
  // No click on the field is needed, since Rename… has put the focus there and the key passes from
  // the field to the form's handler.
  f.win->keystrokes("escape");
  f.app.run_until_parked();
  EXPECT_FALSE(state().rename_source().has_value());
  EXPECT_TRUE(shown("files:rename-active"));
}

TEST_F(FilePanel, MoveAsksForAFolderAndKeepsLinksWorking) {
  // Canceled, then a folder that already holds the name, then a free one.
  f.app.dialogs().answer_pick_folder(std::nullopt);
  f.win->click("files:move-active");
  f.app.run_until_parked();
  EXPECT_EQ(status(), "Move canceled");
  // Puts a different file under the same name in the target folder; its text is read again below
  // to show that the refused move did not overwrite it.
  write(ws_ / "taken" / "notes.md", "someone else\n");
  f.app.dialogs().answer_pick_folder((ws_ / "taken").string());
  f.win->click("files:move-active");
  f.app.run_until_parked();
  EXPECT_EQ(status(), "Cannot move entry: destination already exists");
  EXPECT_EQ(read(ws_ / "taken" / "notes.md"), "someone else\n");
  f.app.dialogs().answer_pick_folder((ws_ / "sub").string());
  f.win->click("files:move-active");
  f.app.run_until_parked();
  EXPECT_FALSE(fs::exists(ws_ / "notes.md"));
  // From sub, the image in the workspace's img folder is one level up, so img/a.png has to become
  // ../img/a.png for the link to reach the same file.
  EXPECT_EQ(read(ws_ / "sub" / "notes.md"), "# Notes\n\nSee [pic](../img/a.png).\n");
  EXPECT_EQ(w().saved_path, (ws_ / "sub" / "notes.md").string());
  EXPECT_EQ(state().open_documents(), std::vector<std::string>{(ws_ / "sub" / "notes.md").string()});
}

TEST_F(FilePanel, SearchHitsOpenTheirDocument) {
  // The search covers listed documents, so other.md is listed without being the one shown.
  state().note_document_opened((ws_ / "other.md").string());
  editor_app_chrome::chrome_state(f.app.app(), w().window_id).left_sidebar_tab = editor_app_chrome::SidebarTab::Find;
  f.win->update([](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
    e.find_input.update(cx.app(), [](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
      // Written in capitals while the file has "Beta", so the single hit also shows that the
      // search ignores case.
      t.set_text("BETA", text_input::Placement::End, c);
    });
    cx.app().global<EditorAppHooks>().search_open_documents(e, w, cx);
  });
  f.app.run_until_parked();
  ASSERT_EQ(state().search_hits().size(), 1u);
  EXPECT_EQ(status(), "Found 1 matches in open documents");
  f.win->click(ui::ElementId("files:hit", 0).to_string());
  f.app.run_until_parked();
  EXPECT_EQ(opened, std::vector<std::string>{(ws_ / "other.md").string()});
}

// A long list builds only the rows in view; scrolling brings the others in
// and they answer clicks as the first ones do.
TEST_F(FilePanel, RowsFarDownTheListShowWhenScrolledAndOpenTheirDocument) {
  constexpr int kDocuments = 1000;
  // Document 800, for example, is d8/note-800.md. These files are never written; the rows need
  // only the paths.
  auto doc = [&](int i) { return (ws_ / ("d" + std::to_string(i / 100)) / ("note-" + std::to_string(i) + ".md")).string(); };
  for (int i = 0; i < kDocuments; ++i) state().note_document_opened(doc(i));
  state().note_document_opened((ws_ / "notes.md").string());
  redraw();
  auto row_id = [&](const std::string& path) {
    return ui::ElementId("files:open", std::hash<std::string>{}(path)).to_string();
  };
  auto rows_laid_out = [&] {
    std::size_t n = 0;
    // Adds 1 for each recorded element whose path contains the id prefix of a row's open area, so
    // one laid-out row counts once.
    for (const auto& r : f.win->window().recorded_elements()) n += r.path.find("/files:open#") != std::string::npos;
    return n;
  };
  EXPECT_EQ(f.win->window().element_bounds("files:count").has_value(), true);
  EXPECT_TRUE(shown(row_id(doc(0))));
  // The bound allows for the rows in view plus the 200 px laid out beyond them, about four rows of
  // 50 px, and would fail if all thousand were built.
  EXPECT_LT(rows_laid_out(), 40u);
  EXPECT_FALSE(shown(row_id(doc(800))));
  const ui::Bounds panel = *f.win->bounds("files-panel");
  // About 50 px a row: 800 rows down takes some 40,000 px of wheel.
  for (int step = 0; step < 400 && !shown(row_id(doc(800))); ++step) {
    f.win->scroll_wheel(panel.center(), {0, -600});
    f.app.run_until_parked();
  }
  ASSERT_TRUE(shown(row_id(doc(800))));
  EXPECT_LT(rows_laid_out(), 40u);
  const ui::Bounds row = *f.win->bounds(row_id(doc(800)));
  // The loop stops as soon as the row is laid out, which can happen before it is fully in view, so
  // one row height of slack is allowed at both ends.
  EXPECT_GE(row.top(), panel.top() - row.size.height);
  EXPECT_LE(row.bottom(), panel.bottom() + row.size.height);
  f.win->click(row_id(doc(800)));
  f.app.run_until_parked();
  EXPECT_EQ(opened, std::vector<std::string>{doc(800)});
  // The close button of a row down there drops that document.
  f.win->click(ui::ElementId("files:close", std::hash<std::string>{}(doc(799))).to_string());
  f.app.run_until_parked();
  // The thousand added documents and notes.md make 1,001 entries, and closing one leaves 1,000.
  EXPECT_EQ(state().open_documents().size(), static_cast<std::size_t>(kDocuments));
  EXPECT_FALSE(shown(row_id(doc(799))));
  // Closing a row replaces all the list items, so this also shows that the scroll position was
  // restored: at the top, row 800 would not be laid out.
  EXPECT_TRUE(shown(row_id(doc(800))));
}

TEST_F(FilePanel, RenameWaitsForAnOpenDiagramEditor) {
  f.win->update([](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
    // Set in the same update as the request, so the hook already sees the diagram editor open when
    // it decides.
    e.diagram_editor_open = true;
    cx.app().global<EditorAppHooks>().rename_document(e, w, cx);
  });
  f.app.run_until_parked();
  EXPECT_FALSE(state().rename_source().has_value());
  EXPECT_EQ(f.win->root().status_message, kCloseDiagramBeforeRenaming);
}

// File > Rename… with the rename form below thousands of rows: the list
// scrolls to the form; the form keeps the keys while it is scrolled away.
TEST_F(FilePanel, RenameFormBelowALongListIsBroughtIntoViewAndKeepsItsKeys) {
  // With notes.md that is 1,001 rows, so the form is the last of 1,003 items and far below the
  // first view.
  for (int i = 0; i < 1000; ++i) state().note_document_opened((ws_ / ("n" + std::to_string(i) + ".md")).string());
  f.win->update([](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
    e.show_left_sidebar = true;
    cx.app().global<EditorAppHooks>().rename_document(e, w, cx);
  });
  f.app.run_until_parked();
  ASSERT_TRUE(state().rename_source().has_value());
  const ui::Bounds panel = *f.win->bounds("files-panel");
  ASSERT_TRUE(shown("files:rename-box"));
  // The half pixel allows for rounding in the layout; the whole form, down to its buttons, has to
  // be inside the panel.
  EXPECT_LE(f.win->bounds("files:apply-rename")->bottom(), panel.bottom() + 0.5f);
  // Tab to Apply rename, scroll the form out of view, then Enter applies.
  type_rename("renamed.md");
  f.win->keystrokes("tab");
  f.app.run_until_parked();
  // Up to 60,000 px back, more than the roughly 50,000 px of rows, so the list ends at its top.
  for (int step = 0; step < 30; ++step) f.win->scroll_wheel(panel.center(), {0, 2000});
  f.app.run_until_parked();
  // The first added row being laid out confirms that the form is well out of view before Enter is
  // pressed.
  EXPECT_TRUE(shown(ui::ElementId("files:open", std::hash<std::string>{}((ws_ / "n0.md").string())).to_string()));
  f.win->keystrokes("enter");
  f.app.run_until_parked();
  // Enter reaches the button only because the list keeps the item holding the focus laid out.
  // Without the handle given in the splice, the button would be gone and the key lost.
  EXPECT_TRUE(fs::exists(ws_ / "renamed.md"));
  EXPECT_FALSE(state().rename_source().has_value());
}

}  // namespace
}  // namespace editor_app_file_panel
