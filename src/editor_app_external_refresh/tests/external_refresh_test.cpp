// Headless main window on the fake clock: the poll of the open file, the
// reload of a clean document, the notice and the status bar's actions for a
// document with something to protect, and files that cannot be read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app_state/settings.h"
#include "editor_app_chrome/chrome.h"
#include "editor_app_dialogs/dialogs.h"
#include "editor_app_dialogs/version_compare.h"
#include "editor_app_document_file/document_file.h"
#include "editor_app_external_refresh/external_refresh.h"
#include "editor_app_file_lifecycle/file_lifecycle.h"
#include "editor_modes/window_modes.h"
#include "file_access/file_access.h"
#include "platform/ui/test/test_app.h"

namespace nuv::external_refresh {
namespace {

namespace fs = std::filesystem;
using editor_app::EditorAppHooks;
using platform::ui::test::TestApp;
using platform::ui::test::TestWindow;

void write_file(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class ExternalRefresh : public ::testing::Test {
 public:
  void SetUp() override {
    static int counter = 0;
    dir = fs::temp_directory_path() /
          ("nuv-external-refresh-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    fs::create_directories(dir / "appdata");
    setenv("APPDATA", (dir / "appdata").c_str(), 1);
    // Past the first start: no welcome dialog over the window.
    const std::optional<std::string> settings = app_state::settings_path();
    ASSERT_TRUE(settings.has_value());
    fs::create_directories(fs::path(*settings).parent_path());
    write_file(*settings, "onboarding_v1=completed\n");
    file_lifecycle::install_file_lifecycle(t.app());
    editor_app::document_file::install_document_file(t.app());
    install_external_refresh(t.app());
    editor_app_chrome::install_chrome(t.app());
    editor_app_dialogs::install_dialogs(t.app());
    editor_modes::install_mode_hooks(t.app());
    win.emplace(t.open_window_with<EditorApp>(
        [](ui::Window& w, ui::App& a) {
          return a.new_entity<EditorApp>([&](Ctx& cx) { return EditorApp::create(w, cx, std::nullopt); });
        },
        ui::Size{1100, 700}));
    t.run_until_parked();
    doc = dir / "doc.md";
    write_file(doc, "# Title\n\nFirst line.\n\nSecond line.\n");
    with([&](EditorApp& e, ui::Window& w, Ctx& cx) { file_lifecycle::open_path(e, doc.string(), false, false, w, cx); });
    ASSERT_EQ(source(), "# Title\n\nFirst line.\n\nSecond line.\n");
  }
  void TearDown() override {
    win.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  const EditorApp& e() { return win->root(t.app()); }
  template <class F>
  void with(F f) {
    win->update([&](EditorApp& ed, ui::Window& w, Ctx& cx) { f(ed, w, cx); });
    t.run_until_parked();
  }
  std::string source() { return e().markdown_source ? e().markdown_source->text() : std::string("<none>"); }
  void tick() {
    t.advance_clock(kPollInterval);
    t.run_until_parked();
  }
  void unlock() {
    with([](EditorApp& ed, ui::Window&, Ctx& cx) {
      ed.editing_enabled = true;
      ed.apply_edit_permission_to_inputs(cx);
    });
  }
  void type_at_end(const std::string& text) {
    ui::Window& window = win->window();
    std::size_t last = e().block_editors.size() - 1;
    e().block_editors.at(last).update(t.app(), [&](block_editor::BlockEditor& b, ui::Context<block_editor::BlockEditor>& c) {
      std::size_t end = b.block_data().text.size();
      b.selection = {end, end};
      b.replace_text_in_range(std::nullopt, text, window, c);
    });
    t.run_until_parked();
  }
  EditorAppHooks::ExternalChangeOffer offer() {
    return t.app().global<EditorAppHooks>().external_change_offer(e(), t.app());
  }
  bool shown(std::string_view id) {
    win->update([](EditorApp&, ui::Window&, Ctx& cx) { cx.notify(); });
    return win->bounds(id).has_value();
  }

  TestApp t;
  std::optional<TestWindow<EditorApp>> win;
  fs::path dir, doc;
};

const std::string kChanged = "# Title\n\nFirst line.\n\nSecond line, from elsewhere.\n";

TEST_F(ExternalRefresh, CleanLockedDocumentReloadsAfterTheSameTextIsReadTwice) {
  ASSERT_FALSE(e().editing_enabled);
  tick();  // reads the unchanged file
  // Same length, other bytes: the metadata check must not hide it.
  write_file(doc, "# Title\n\nFirst line.\n\nSecond LINE.\n");
  tick();
  EXPECT_EQ(source(), "# Title\n\nFirst line.\n\nSecond line.\n");  // seen once: nothing visible yet
  EXPECT_FALSE(offer().notice);
  tick();
  EXPECT_EQ(source(), "# Title\n\nFirst line.\n\nSecond LINE.\n");
  EXPECT_FALSE(offer().disk_differs);
  EXPECT_FALSE(offer().notice);

  // A file that changes between every two polls is never reloaded; it is once it holds still.
  for (int i = 0; i < 4; ++i) {
    write_file(doc, "version " + std::to_string(i) + "\n");
    tick();
  }
  EXPECT_EQ(source(), "# Title\n\nFirst line.\n\nSecond LINE.\n");
  t.advance_clock(kReloadQuiet);  // no reads for a while after the reload started
  tick();
  EXPECT_EQ(source(), "version 3\n");
}

TEST_F(ExternalRefresh, ProtectedDocumentKeepsItsTextAndShowsTheNoticeOnce) {
  struct Case {
    const char* name;
    std::function<void(ExternalRefresh&)> protect;
  };
  const std::vector<Case> cases = {
      {"unlocked", [](ExternalRefresh& f) { f.unlock(); }},
      {"selection across blocks",
       [](ExternalRefresh& f) {
         f.with([](EditorApp& ed, ui::Window&, Ctx&) {
           ed.cross_block_selection = editor_app::CrossBlockSelection{0, 0, 2, 3, false};
         });
       }},
      {"comment being typed",
       [](ExternalRefresh& f) {
         f.e().comment_input.update(f.t.app(), [](text_input::TextInput& i, ui::Context<text_input::TextInput>& c) {
           i.set_text("a note", text_input::Placement::End, c);
         });
       }},
  };
  const std::string original = source();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.protect(*this);
    write_file(doc, kChanged + c.name);
    for (int i = 0; i < 3; ++i) tick();
    EXPECT_EQ(source(), original);
    EXPECT_EQ(e().status_message, "doc.md" + std::string(kChangedOutside));
    EXPECT_EQ(e().status_kind, static_cast<std::uint8_t>(editor_app::StatusKind::Warning));
    EXPECT_TRUE(offer().disk_differs);
    EXPECT_TRUE(offer().notice);
    // Shown once: another status stays put at later polls.
    with([](EditorApp& ed, ui::Window&, Ctx&) { ed.set_status("Something else", editor_app::StatusKind::Warning); });
    tick();
    EXPECT_EQ(e().status_message, "Something else");
    // Undo the protection and put the file back: everything clears.
    with([](EditorApp& ed, ui::Window&, Ctx&) {
      ed.editing_enabled = false;
      ed.cross_block_selection.reset();
    });
    e().comment_input.update(t.app(), [](text_input::TextInput& i, ui::Context<text_input::TextInput>& cx) {
      i.set_text("", text_input::Placement::End, cx);
    });
    write_file(doc, original);
    tick();
    EXPECT_FALSE(offer().disk_differs);
    EXPECT_FALSE(offer().notice);
    EXPECT_EQ(e().status_message, "Something else");
  }
  // A collapsed selection and a blank comment do not protect.
  with([](EditorApp& ed, ui::Window&, Ctx&) { ed.cross_block_selection = editor_app::CrossBlockSelection{1, 2, 1, 2, false}; });
  e().comment_input.update(t.app(), [](text_input::TextInput& i, ui::Context<text_input::TextInput>& cx) {
    i.set_text("  ", text_input::Placement::End, cx);
  });
  write_file(doc, kChanged);
  tick();
  tick();
  EXPECT_EQ(source(), kChanged);
}

TEST_F(ExternalRefresh, UnsavedEditsShowKeepLocalAndSaveCopyButNotLoadDisk) {
  unlock();
  type_at_end(" Mine.");
  const std::string mine = source();
  ASSERT_EQ(mine, "# Title\n\nFirst line.\n\nSecond line. Mine.\n");
  write_file(doc, kChanged);
  tick();
  tick();
  EXPECT_EQ(source(), mine);
  EXPECT_TRUE(shown("status:external-keep-local"));
  EXPECT_TRUE(shown("status:external-save-copy"));
  EXPECT_FALSE(shown("status:external-load-disk"));
  // Compare goes with a shown warning; its view is not installed here, so it is drawn without an action.
  EXPECT_TRUE(shown("status:external-compare"));
  with([](EditorApp& ed, ui::Window&, Ctx&) { ed.set_status("Saved", editor_app::StatusKind::Success); });
  EXPECT_FALSE(shown("status:external-compare"));
  EXPECT_TRUE(shown("status:external-keep-local"));

  // Load disk, when asked all the same, refuses and keeps the controls.
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) { load_disk_version(ed, w, cx); });
  EXPECT_EQ(e().status_message, kLoadDiskUnavailable);
  EXPECT_EQ(source(), mine);
  EXPECT_TRUE(shown("status:external-keep-local"));

  // Keep local hides the controls at once and leaves both texts alone.
  win->click("status:external-keep-local");
  t.run_until_parked();
  EXPECT_EQ(e().status_message, kKeptLocal);
  EXPECT_FALSE(shown("status:external-keep-local"));
  EXPECT_EQ(source(), mine);
  EXPECT_EQ(read_file(doc), kChanged);
  // The version dismissed stays dismissed: the next polls leave the status alone.
  tick();
  tick();
  EXPECT_EQ(e().status_message, kKeptLocal);
  EXPECT_FALSE(offer().notice);
  // Another change of the file brings the notice back.
  write_file(doc, kChanged + "again\n");
  tick();
  EXPECT_EQ(e().status_message, "doc.md" + std::string(kChangedOutside));

  // Save copy: the warning, then Save As; the copy holds the window's text, the changed file stays.
  t.dialogs().answer_save_file((dir / "copy.md").string());
  win->click("status:external-save-copy");
  t.run_until_parked();
  ASSERT_FALSE(t.dialogs().requests().empty());
  EXPECT_EQ(t.dialogs().requests().back().kind, platform::ui::test::TestDialogs::Kind::SaveFile);
  EXPECT_EQ(read_file(dir / "copy.md"), mine);
  EXPECT_EQ(read_file(doc), kChanged + "again\n");
}

TEST_F(ExternalRefresh, LoadDiskReplacesAnUnlockedCleanDocument) {
  unlock();
  write_file(doc, kChanged);
  tick();
  EXPECT_EQ(source(), "# Title\n\nFirst line.\n\nSecond line.\n");
  ASSERT_TRUE(shown("status:external-load-disk"));
  win->click("status:external-load-disk");
  t.run_until_parked();
  EXPECT_EQ(source(), kChanged);
  EXPECT_FALSE(offer().disk_differs);
  EXPECT_FALSE(shown("status:external-keep-local"));
  // An untitled window has nothing to load.
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) {
    file_lifecycle::new_document(ed, w, cx);
    load_disk_version(ed, w, cx);
  });
  EXPECT_EQ(source(), "<none>");
}

TEST_F(ExternalRefresh, CleanMergeCombinesLocalAndDiskEditsInMemory) {
  unlock();
  write_file(doc, "# Title\n\nFirst line.\n\nSecond line.\n");
  type_at_end(" Mine.");
  write_file(doc, "# Title changed on disk\n\nFirst line.\n\nSecond line.\n");
  tick();
  ASSERT_TRUE(offer().clean_merge);
  ASSERT_TRUE(shown("status:external-merge"));
  win->click("status:external-merge");
  t.run_until_parked();
  EXPECT_EQ(source(), "# Title changed on disk\n\nFirst line.\n\nSecond line. Mine.\n");
  EXPECT_EQ(e().status_message, kCleanMergeApplied);
  EXPECT_EQ(read_file(doc), "# Title changed on disk\n\nFirst line.\n\nSecond line.\n");
  EXPECT_FALSE(offer().clean_merge);
  win->dispatch(editor_host::Undo{});
  t.run_until_parked();
  EXPECT_EQ(source(), "# Title\n\nFirst line.\n\nSecond line. Mine.\n");
}

// Every way out of a change from outside ends in a document that saves to its
// own file, unless the file changed again after the user's last choice: then
// the save stops, writes nothing and says what to do.
TEST_F(ExternalRefresh, EveryEndingOfAChangeFromOutsideSavesOrSaysWhy) {
  enum class Choice { KeepLocal, MergeFromBar, MergeFromCompare, CompareAndClose, LoadDisk, SaveCopy };
  struct Case {
    const char* name;
    bool edits;
    Choice choice;
    bool changed_again;
    std::string on_disk;  // after Ctrl+S
    bool saved;           // else "Save stopped: " and why
  };
  const std::string original = "# Title\n\nFirst line.\n\nSecond line.\n";
  const std::string mine = "# Title\n\nFirst line.\n\nSecond line. Mine.\n";
  const std::string theirs = "# Title from disk\n\nFirst line.\n\nSecond line.\n";
  const std::string merged = "# Title from disk\n\nFirst line.\n\nSecond line. Mine.\n";
  const std::string again = "# Title from disk, twice\n\nFirst line.\n\nSecond line.\n";
  const std::vector<Case> cases = {
      {"edits, keep local", true, Choice::KeepLocal, false, mine, true},
      {"edits, keep local, changed again", true, Choice::KeepLocal, true, again, false},
      {"no edits, keep local", false, Choice::KeepLocal, false, original, true},
      {"no edits, keep local, changed again", false, Choice::KeepLocal, true, again, false},
      {"edits, clean merge", true, Choice::MergeFromBar, false, merged, true},
      {"edits, clean merge, changed again", true, Choice::MergeFromBar, true, again, false},
      {"edits, merge from the compare view", true, Choice::MergeFromCompare, false, merged, true},
      {"edits, merge from the compare view, changed again", true, Choice::MergeFromCompare, true, again, false},
      // Comparing and going back is no choice: the plan stays on offer, the save stops.
      {"edits, compare and close the view", true, Choice::CompareAndClose, false, theirs, false},
      {"no edits, load disk", false, Choice::LoadDisk, false, theirs, true},
      {"no edits, load disk, changed again", false, Choice::LoadDisk, true, again, false},
      // Load disk refuses with unsaved edits: no choice was made.
      {"edits, load disk", true, Choice::LoadDisk, false, theirs, false},
      {"edits, save copy", true, Choice::SaveCopy, false, theirs, true},
      {"edits, save copy, changed again", true, Choice::SaveCopy, true, again, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path copy = dir / "copy.md";
    fs::remove(copy);
    write_file(doc, original);
    with([&](EditorApp& ed, ui::Window& w, Ctx& cx) { file_lifecycle::open_path(ed, doc.string(), false, false, w, cx); });
    ASSERT_EQ(source(), original);
    unlock();
    if (c.edits) type_at_end(" Mine.");
    write_file(doc, theirs);
    tick();
    ASSERT_TRUE(offer().notice);
    ASSERT_EQ(e().status_message, "doc.md" + std::string(kChangedOutside));
    switch (c.choice) {
      case Choice::KeepLocal:
        win->click("status:external-keep-local");
        break;
      case Choice::MergeFromBar:
        ASSERT_TRUE(shown("status:external-merge"));
        win->click("status:external-merge");
        break;
      case Choice::MergeFromCompare:
        win->click("status:external-compare");
        t.run_until_parked();
        ASSERT_TRUE(e().version_compare_open);
        EXPECT_EQ(e().status_message, "2 added lines, 2 removed lines. " +
                                          std::string(editor_app_dialogs::kCleanMergeAvailable));
        ASSERT_TRUE(shown("version-compare-apply"));
        win->click("version-compare-apply");
        break;
      case Choice::CompareAndClose:
        win->click("status:external-compare");
        t.run_until_parked();
        ASSERT_TRUE(e().version_compare_open);
        win->click("version-compare-close");
        break;
      case Choice::LoadDisk:
        with([](EditorApp& ed, ui::Window& w, Ctx& cx) { load_disk_version(ed, w, cx); });
        break;
      case Choice::SaveCopy:
        t.dialogs().answer_save_file(copy.string());
        win->click("status:external-save-copy");
        break;
    }
    t.run_until_parked();
    // The choice holds over the next polls.
    tick();
    tick();
    switch (c.choice) {
      case Choice::KeepLocal:
        EXPECT_EQ(e().status_message, kKeptLocal);
        EXPECT_FALSE(offer().notice);
        EXPECT_FALSE(offer().disk_differs);
        break;
      case Choice::MergeFromBar:
      case Choice::MergeFromCompare:
        EXPECT_EQ(source(), merged);
        EXPECT_EQ(e().status_message, kCleanMergeApplied);
        EXPECT_FALSE(e().version_compare_open);
        EXPECT_FALSE(offer().clean_merge);
        EXPECT_FALSE(shown("status:external-merge"));
        break;
      case Choice::CompareAndClose:
        EXPECT_FALSE(e().version_compare_open);
        EXPECT_TRUE(shown("status:external-merge"));
        EXPECT_TRUE(shown("status:external-keep-local"));
        break;
      case Choice::LoadDisk:
        EXPECT_EQ(source(), c.edits ? mine : theirs);
        if (c.edits) {
          EXPECT_EQ(e().status_message, kLoadDiskUnavailable);
        }
        break;
      case Choice::SaveCopy:
        EXPECT_EQ(read_file(copy), mine);
        EXPECT_EQ(e().document_path(t.app()), copy.string());
        break;
    }
    EXPECT_EQ(read_file(doc), theirs);  // no choice writes the file
    if (c.changed_again) {
      write_file(doc, again);
      if (c.choice != Choice::LoadDisk) {
        tick();
        if (c.choice != Choice::SaveCopy) {
          EXPECT_EQ(e().status_message, "doc.md" + std::string(kChangedOutside));
        }
      }
    }
    win->dispatch(editor_host::SaveDocument{});
    t.run_until_parked();
    EXPECT_EQ(read_file(doc), c.on_disk);
    if (c.saved) {
      EXPECT_EQ(e().status_message, "");
      EXPECT_FALSE(file_lifecycle::has_unsaved_changes(const_cast<EditorApp&>(e()), t.app()));
      if (c.choice == Choice::SaveCopy) {
        EXPECT_EQ(read_file(copy), mine);
      }
    } else {
      EXPECT_EQ(e().status_message, std::string(editor_app::document_file::kSaveStopped) +
                                        std::string(file_access::kChangedOutside));
    }
    // A later save of a saved document is refused only when the file moves on again.
    if (c.saved && c.choice != Choice::SaveCopy) {
      tick();
      EXPECT_FALSE(offer().notice);
      type_at_end(" More.");
      win->dispatch(editor_host::SaveDocument{});
      t.run_until_parked();
      EXPECT_EQ(read_file(doc), source());
      EXPECT_EQ(e().status_message, "");
    }
    with([](EditorApp& ed, ui::Window& w, Ctx& cx) { file_lifecycle::new_document(ed, w, cx); });
  }
}

// A file that goes away while the edits are open: Keep local makes "no file"
// the version a save may replace, so Save puts the document back in its
// place; a file that appears there again, or a folder, still stops it.
TEST_F(ExternalRefresh, AFileGoneWhileTheNoticeShowsSavesAfterKeepLocal) {
  struct Case {
    const char* name;
    void (*change)(const fs::path&);
    bool keep_local;
    void (*then)(const fs::path&);
    std::string on_disk;  // after Ctrl+S; "<folder>" for a folder
    std::string status;
  };
  const std::string mine = "# Title\n\nFirst line.\n\nSecond line. Mine.\n";
  auto gone = [](const fs::path& p) { fs::remove(p); };
  auto folder = [](const fs::path& p) {
    fs::remove(p);
    fs::create_directory(p);
  };
  auto nothing = [](const fs::path&) {};
  auto back = [](const fs::path& p) { write_file(p, "Back again\n"); };
  auto as_saved = [](const fs::path& p) { write_file(p, "# Title\n\nFirst line.\n\nSecond line.\n"); };
  const std::string stopped = std::string(editor_app::document_file::kSaveStopped);
  const std::vector<Case> cases = {
      {"deleted, keep local", gone, true, nothing, mine, ""},
      {"deleted, keep local, back again", gone, true, back, "Back again\n",
       stopped + std::string(file_access::kChangedOutside)},
      {"deleted, keep local, back as it was saved", gone, true, as_saved, mine, ""},
      {"deleted, no choice", gone, false, nothing, "<none>", stopped + std::string(file_access::kMovedOrDeleted)},
      {"replaced by a folder, keep local", folder, true, nothing, "<folder>",
       stopped + "Cannot check the current file before saving: Is a directory. Your edits are still open."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    fs::remove_all(doc, ec);
    write_file(doc, "# Title\n\nFirst line.\n\nSecond line.\n");
    with([&](EditorApp& ed, ui::Window& w, Ctx& cx) { file_lifecycle::open_path(ed, doc.string(), false, false, w, cx); });
    unlock();
    type_at_end(" Mine.");
    c.change(doc);
    tick();
    ASSERT_TRUE(offer().notice);
    if (c.keep_local) {
      win->click("status:external-keep-local");
      t.run_until_parked();
      tick();
      EXPECT_EQ(e().status_message, kKeptLocal);  // the next polls leave it
      EXPECT_FALSE(offer().notice);
    }
    c.then(doc);
    tick();
    win->dispatch(editor_host::SaveDocument{});
    t.run_until_parked();
    const std::string there = fs::is_directory(doc) ? "<folder>" : fs::exists(doc) ? read_file(doc) : "<none>";
    EXPECT_EQ(there, c.on_disk);
    EXPECT_EQ(e().status_message, c.status);
    with([](EditorApp& ed, ui::Window& w, Ctx& cx) { file_lifecycle::new_document(ed, w, cx); });
  }
}

// Two windows on one file: what one saves is a change from outside for the
// other, which keeps its own version or merges both and saves it.
TEST_F(ExternalRefresh, TwoWindowsOnOneFileEachSaveWhatTheUserChose) {
  struct Case {
    const char* name;
    const char* choice;  // the second window's status bar action
    std::string on_disk;
  };
  const std::vector<Case> cases = {
      {"keep local", "status:external-keep-local", "# Title\n\nFirst line.\n\nSecond line. Second window.\n"},
      {"clean merge", "status:external-merge", "# Title First window.\n\nFirst line.\n\nSecond line. Second window.\n"},
  };
  const std::string original = "# Title\n\nFirst line.\n\nSecond line.\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(doc, original);
    with([&](EditorApp& ed, ui::Window& w, Ctx& cx) { file_lifecycle::open_path(ed, doc.string(), false, false, w, cx); });
    TestWindow<EditorApp> other = t.open_window_with<EditorApp>(
        [](ui::Window& w, ui::App& a) {
          return a.new_entity<EditorApp>([&](Ctx& cx) { return EditorApp::create(w, cx, std::nullopt); });
        },
        ui::Size{1100, 700});
    t.run_until_parked();
    other.update([&](EditorApp& ed, ui::Window& w, Ctx& cx) {
      file_lifecycle::open_path(ed, doc.string(), false, false, w, cx);
    });
    t.run_until_parked();
    // The second window edits its last line; the first edits its title and saves.
    other.update([](EditorApp& ed, ui::Window&, Ctx& cx) {
      ed.editing_enabled = true;
      ed.apply_edit_permission_to_inputs(cx);
    });
    ui::Window& second = other.window();
    const EditorApp& o = other.root(t.app());
    o.block_editors.back().update(t.app(), [&](block_editor::BlockEditor& b, ui::Context<block_editor::BlockEditor>& bc) {
      std::size_t end = b.block_data().text.size();
      b.selection = {end, end};
      b.replace_text_in_range(std::nullopt, " Second window.", second, bc);
    });
    unlock();
    ui::Window& first = win->window();
    e().block_editors.front().update(t.app(), [&](block_editor::BlockEditor& b, ui::Context<block_editor::BlockEditor>& bc) {
      std::size_t end = b.block_data().text.size();
      b.selection = {end, end};
      b.replace_text_in_range(std::nullopt, " First window.", first, bc);
    });
    t.run_until_parked();
    win->dispatch(editor_host::SaveDocument{});
    t.run_until_parked();
    ASSERT_EQ(read_file(doc), "# Title First window.\n\nFirst line.\n\nSecond line.\n");
    tick();
    other.update([](EditorApp&, ui::Window&, Ctx& cx) { cx.notify(); });
    ASSERT_TRUE(other.bounds(c.choice).has_value());
    other.click(c.choice);
    t.run_until_parked();
    other.dispatch(editor_host::SaveDocument{});
    t.run_until_parked();
    EXPECT_EQ(read_file(doc), c.on_disk);
    EXPECT_EQ(o.status_message, "");
    other.update([](EditorApp&, ui::Window& w, Ctx&) { w.close_now(); });
    t.run_until_parked();
    with([](EditorApp& ed, ui::Window& w, Ctx& cx) { file_lifecycle::new_document(ed, w, cx); });
  }
}

TEST_F(ExternalRefresh, MergeRefusesWhenTheVersionsChangedOrConflict) {
  unlock();
  type_at_end(" Mine.");
  write_file(doc, "# Title\n\nFirst line.\n\nSecond line, theirs.\n");
  tick();
  EXPECT_FALSE(offer().clean_merge);  // both edited the same line
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) { apply_version_merge(ed, w, cx); });
  EXPECT_EQ(e().status_message, kCompareFirst);

  write_file(doc, "# Other title\n\nFirst line.\n\nSecond line.\n");
  tick();
  ASSERT_TRUE(offer().clean_merge);
  type_at_end(" More.");  // the local version moved on after the plan
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) { apply_version_merge(ed, w, cx); });
  EXPECT_EQ(e().status_message, std::string(kMergeNotApplied) + std::string(kMergeVersionsChanged));
  EXPECT_EQ(source(), "# Title\n\nFirst line.\n\nSecond line. Mine. More.\n");
  EXPECT_FALSE(offer().clean_merge);
  // Comparing again makes the plan for the versions as they are now; a
  // failed apply says why in the view, which stays open.
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) { cx.app().global<EditorAppHooks>().compare_versions(ed, w, cx); });
  ASSERT_TRUE(offer().clean_merge);
  write_file(doc, "# Other title\n\nFirst line, changed again.\n\nSecond line.\n");
  win->click("version-compare-apply");
  t.run_until_parked();
  EXPECT_TRUE(e().version_compare_open);
  EXPECT_TRUE(shown("version-compare-warning"));
  EXPECT_EQ(e().status_message, std::string(kMergeNotApplied) + std::string(kMergeVersionsChanged));
  EXPECT_FALSE(shown("version-compare-apply"));
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) { cx.app().global<EditorAppHooks>().compare_versions(ed, w, cx); });
  ASSERT_TRUE(offer().clean_merge);
  ASSERT_TRUE(shown("version-compare-apply"));
  win->click("version-compare-apply");
  t.run_until_parked();
  EXPECT_EQ(source(), "# Other title\n\nFirst line, changed again.\n\nSecond line. Mine. More.\n");
  EXPECT_FALSE(e().version_compare_open);
}

TEST_F(ExternalRefresh, UnreadableFilesKeepTheDocumentAndAreRetried) {
  const std::string original = source();
  fs::remove(doc);
  tick();
  const std::string gone = "doc.md" + std::string(kCannotRefresh) + "No such file or directory" +
                           std::string(kLastReadableRemains);
  EXPECT_EQ(e().status_message, gone);
  EXPECT_EQ(source(), original);
  with([](EditorApp& ed, ui::Window&, Ctx&) { ed.set_status("Other", editor_app::StatusKind::Warning); });
  tick();
  EXPECT_EQ(e().status_message, "Other");  // reported once, retried silently

  // A folder in its place, then a file over the size limit.
  fs::create_directory(doc);
  tick();
  EXPECT_EQ(e().status_message, "doc.md" + std::string(kCannotRefresh) + "not a regular file" +
                                    std::string(kLastReadableRemains));
  fs::remove(doc);
  write_file(doc, "");
  fs::resize_file(doc, file_lifecycle::kDocumentReadCap + 1);  // larger than a window opens (sparse)
  tick();
  EXPECT_EQ(e().status_message, "doc.md" + std::string(kCannotRefresh) + std::string(reading_anchor::kExceedsRefreshLimit) +
                                    std::string(kLastReadableRemains));
  EXPECT_EQ(source(), original);

  // Back with the saved text: the state clears, the status stays.
  write_file(doc, original);
  tick();
  EXPECT_FALSE(offer().notice);
  EXPECT_FALSE(offer().disk_differs);
  EXPECT_EQ(source(), original);
}

TEST_F(ExternalRefresh, TheOpenNotesTheFileAsReadAndAChangeSinceIsStillFound) {
  // The open noted the file as it read it: a poll of the untouched file reads nothing.
  const auto loaded = file_lifecycle::loaded_file(e(), t.app());
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->first, doc.string());
  EXPECT_EQ(loaded->second, file_signature(doc.string()));
  EXPECT_TRUE(read_for_refresh(doc.string(), loaded->second).unchanged);
  // Written after the read, before the first poll: found and reloaded as ever.
  write_file(doc, kChanged);
  tick();
  tick();
  EXPECT_EQ(source(), kChanged);
  // A new document was not read from a file.
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) { file_lifecycle::new_document(ed, w, cx); });
  EXPECT_FALSE(file_lifecycle::loaded_file(e(), t.app()).has_value());
}

TEST_F(ExternalRefresh, FilesUpToTheOpenLimitAreWatched) {
  // Above the reading module's own 16 MiB default, within what a window opens.
  const std::string big = std::string(std::size_t{20} << 20, 'a') + "\n";
  const fs::path path = dir / "big.md";
  write_file(path, big);
  ReadOutcome first = read_for_refresh(path.string(), std::nullopt);
  ASSERT_TRUE(first.read.has_value()) << first.read.error().message;
  EXPECT_EQ(first.read->text.size(), big.size());
  ASSERT_TRUE(first.signature.has_value());
  // Once a read matched, an untouched file is not read again.
  EXPECT_TRUE(read_for_refresh(path.string(), first.signature).unchanged);
}

TEST_F(ExternalRefresh, AReadOfTheFileAsItWasBeforeASaveRaisesNoNotice) {
  unlock();
  const std::string before = source();
  const std::optional<FileSignature> old = file_signature(doc.string());
  type_at_end(" Mine.");
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) { editor_app::document_file::save_document(ed, w, cx); });
  ASSERT_EQ(read_file(doc), "# Title\n\nFirst line.\n\nSecond line. Mine.\n");
  // The answer of a read started before the save comes back afterwards.
  with([&](EditorApp& ed, ui::Window& w, Ctx& cx) {
    ReadOutcome late;
    late.read = reading_anchor::ExternalDocument{doc.string(), before};
    late.signature = old;
    apply_external_read(ed, doc.string(), std::move(late), w, cx);
  });
  tick();
  EXPECT_FALSE(offer().notice);
  EXPECT_FALSE(offer().disk_differs);
  EXPECT_EQ(e().status_message.find(kChangedOutside), std::string::npos);
}

// The Save command writes on the background pool: while it writes, no read
// of the file starts; once written, the file is known to hold the saved text.
TEST_F(ExternalRefresh, NoReadStartsWhileASaveIsWrittenAndTheWrittenFileIsKnown) {
  unlock();
  type_at_end(" Mine.");
  win->handle().update(t.app(), [](EditorApp& ed, ui::Window& w, Ctx& cx) {
    editor_app::document_file::save_document(ed, w, cx);
    poll_external_change(ed, w, cx);
  });
  const ExternalState* s = external_state(e(), t.app());
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->read_in_flight);
  t.run_until_parked();
  ASSERT_EQ(read_file(doc), "# Title\n\nFirst line.\n\nSecond line. Mine.\n");
  const auto noted = file_lifecycle::loaded_file(e(), t.app());
  ASSERT_TRUE(noted.has_value());
  EXPECT_EQ(noted->first, doc.string());
  EXPECT_EQ(noted->second, file_signature(doc.string()));
  tick();
  ASSERT_TRUE(external_state(e(), t.app())->clean_file.has_value());
  EXPECT_EQ(external_state(e(), t.app())->clean_file->second, file_signature(doc.string()));
  EXPECT_FALSE(offer().notice);
  EXPECT_FALSE(offer().disk_differs);
}

TEST_F(ExternalRefresh, UntitledDocumentsAreNeverRead) {
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) { file_lifecycle::new_document(ed, w, cx); });
  tick();
  EXPECT_EQ(external_state(e(), t.app()), nullptr);
}

}  // namespace
}  // namespace nuv::external_refresh
