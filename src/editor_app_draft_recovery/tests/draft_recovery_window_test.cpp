// Headless main window with a fake clock: when the recovery timer writes,
// rewrites and removes the window's copy, and how failures are reported.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "draft_recovery/writer.h"
#include "editor_app_draft_recovery/draft_recovery_window.h"
#include "editor_app_file_lifecycle/file_lifecycle.h"
#include "editor_app_navigation/navigation.h"
#include "nuv_editor/source_editor.h"
#include "platform/ui/test/test_app.h"

namespace nuv::draft_recovery_window {
namespace {

namespace fs = std::filesystem;
using platform::ui::test::TestApp;
using platform::ui::test::TestWindow;
using Ctx = ui::Context<EditorApp>;

class RecoveryWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    dir = fs::temp_directory_path() / ("nuv-recovery-window-" + std::to_string(::getpid()) + "-" +
                                       std::to_string(++counter));
    fs::create_directories(dir / "appdata");
    setenv("APPDATA", (dir / "appdata").c_str(), 1);
    file_lifecycle::install_file_lifecycle(t.app());
    install_draft_recovery(t.app());
    win.emplace(t.open_window_with<EditorApp>(
        [](ui::Window& w, ui::App& a) {
          return a.new_entity<EditorApp>([&](Ctx& cx) { return EditorApp::create(w, cx, std::nullopt); });
        },
        ui::Size{900, 700}));
    t.run_until_parked();
    // The window hands over its start-up document on its first frame; the
    // timer is started there (starting it again does nothing).
    with([](EditorApp& e, ui::Window&, Ctx& cx) { start_recovery_timer(e, cx); });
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
  void type(const std::string& text) {
    ui::Window& window = win->window();
    e().block_editors.at(0).update(t.app(), [&](block_editor::BlockEditor& b, ui::Context<block_editor::BlockEditor>& c) {
      b.selection = {0, 0};
      b.replace_text_in_range(std::nullopt, text, window, c);
    });
    t.run_until_parked();
  }
  // Lets the timer tick and waits for the writer to finish.
  void wait_one_interval() {
    t.advance_clock(kRecoveryInterval);
    t.run_until_parked();
    flush_recovery_copy(e(), t.app());
  }
  std::vector<fs::path> copies() const {
    std::vector<fs::path> out;
    const fs::path drafts = dir / "appdata" / "NUV" / "drafts";
    if (!fs::exists(drafts)) return out;
    for (const auto& entry : fs::directory_iterator(drafts)) out.push_back(entry.path());
    return out;
  }
  static std::uint64_t inode(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  fs::path dir;
  TestApp t;
  std::optional<TestWindow<EditorApp>> win;
};

TEST_F(RecoveryWindow, AWindowWithNothingTypedKeepsNoCopy) {
  wait_one_interval();
  wait_one_interval();
  EXPECT_FALSE(has_recovery_writer(e(), t.app()));
  EXPECT_TRUE(copies().empty());
}

TEST_F(RecoveryWindow, TimerWritesOnlyWhatChangedAndDiscardRemovesTheCopy) {
  type("Hello");
  t.advance_clock(kRecoveryInterval - std::chrono::seconds(1));
  t.run_until_parked();
  EXPECT_FALSE(has_recovery_writer(e(), t.app()));  // not yet due

  t.advance_clock(std::chrono::seconds(1));
  t.run_until_parked();
  flush_recovery_copy(e(), t.app());
  auto found = copies();
  ASSERT_EQ(found.size(), 1u);
  const fs::path copy = found[0];
  EXPECT_TRUE(copy.filename().string().starts_with(std::to_string(::getpid()) + "-"));
  auto snapshot = ::draft_recovery::read_snapshot(copy.string());
  ASSERT_TRUE(snapshot) << snapshot.error();
  EXPECT_NE(snapshot->source.find("Hello"), std::string::npos);
  EXPECT_EQ(snapshot->owner_pid, static_cast<std::uint32_t>(::getpid()));
  EXPECT_FALSE(snapshot->original_path);
  EXPECT_TRUE(snapshot->base_dir);

  // Nothing typed: the copy is not written again (a rewrite is a new file).
  const auto first = inode(copy);
  wait_one_interval();
  EXPECT_EQ(inode(copy), first);

  // Typed again: the same file gets the new text.
  type("More ");
  wait_one_interval();
  ASSERT_EQ(copies(), std::vector<fs::path>{copy});
  EXPECT_NE(::draft_recovery::read_snapshot(copy.string())->source.find("More Hello"), std::string::npos);

  bool removed = false;
  with([&](EditorApp& ed, ui::Window& w, Ctx& cx) { removed = discard_recovery_copy(ed, w, cx); });
  EXPECT_TRUE(removed);
  EXPECT_TRUE(copies().empty());
  // Still unsaved: the next tick writes a copy again.
  wait_one_interval();
  EXPECT_EQ(copies().size(), 1u);
}

// A document read from a file: its copy follows the text through typing and
// undo, is not written again while the text stays, and goes once the text
// is the one read again.
TEST_F(RecoveryWindow, AnOpenedDocumentsCopyFollowsItsText) {
  const fs::path file = dir / "doc.md";
  std::ofstream(file) << "Opened text\n\nSecond paragraph\n";
  with([&](EditorApp& ed, ui::Window&, Ctx& cx) {
    ed.install_document_text(file.string(), "Opened text\n\nSecond paragraph\n", cx);
  });
  ASSERT_TRUE(e().markdown_source);
  type("One ");
  wait_one_interval();
  auto found = copies();
  ASSERT_EQ(found.size(), 1u);
  const fs::path copy = found[0];
  auto source_of_copy = [&] { return ::draft_recovery::read_snapshot(copy.string())->source; };
  EXPECT_EQ(source_of_copy(), "One Opened text\n\nSecond paragraph\n");
  const auto first = inode(copy);
  wait_one_interval();
  EXPECT_EQ(inode(copy), first);
  type("Two ");
  wait_one_interval();
  EXPECT_EQ(source_of_copy(), "Two One Opened text\n\nSecond paragraph\n");
  win->dispatch(editor_host::Undo{});
  wait_one_interval();
  EXPECT_EQ(source_of_copy(), "One Opened text\n\nSecond paragraph\n");
  win->dispatch(editor_host::Undo{});
  wait_one_interval();
  EXPECT_TRUE(copies().empty());
}

// In Source mode the copy holds the Source editor's text, written again
// only once that text changed.
TEST_F(RecoveryWindow, ASourceModeCopyFollowsTheSourceEditor) {
  type("Hello");
  with([](EditorApp& ed, ui::Window&, Ctx& cx) {
    ed.view_mode = editor_app::ViewMode::Source;
    ed.sync_source_from_blocks(false, cx);
  });
  auto edit_source = [&](std::string_view with_text) {
    e().source_editor.update(t.app(), [&](source_editor::MarkupEditor& m, ui::Context<source_editor::MarkupEditor>& c) {
      m.replace_byte_range(0, 0, with_text, c);
    });
    t.run_until_parked();
  };
  edit_source("# ");
  wait_one_interval();
  auto found = copies();
  ASSERT_EQ(found.size(), 1u);
  const fs::path copy = found[0];
  auto source_of_copy = [&] { return ::draft_recovery::read_snapshot(copy.string()).value().source; };
  EXPECT_EQ(source_of_copy(), e().source_editor.read(t.app()).text());
  EXPECT_TRUE(source_of_copy().starts_with("# Hello")) << source_of_copy();
  const auto first = inode(copy);
  wait_one_interval();
  EXPECT_EQ(inode(copy), first);
  edit_source("Title\n\n");
  wait_one_interval();
  EXPECT_NE(inode(copy), first);
  EXPECT_TRUE(source_of_copy().starts_with("Title\n\n# Hello")) << source_of_copy();
}

// An opened document edited in Source mode: the editor's text is the
// document's, and the copy, written from the document's shared text, holds
// exactly what the editor shows after every edit.
TEST_F(RecoveryWindow, AnOpenedDocumentsSourceModeCopyHoldsTheEditorsText) {
  const fs::path file = dir / "doc.md";
  const std::string opened = "# Opened\n\n```rust\nfn main() {}\n```\n\nLast paragraph\n";
  std::ofstream(file) << opened;
  with([&](EditorApp& ed, ui::Window&, Ctx& cx) {
    ed.install_document_text(file.string(), opened, cx);
    ed.view_mode = editor_app::ViewMode::Source;
    ed.sync_source_from_blocks(false, cx);
    // The window takes the editor's edits into the document.
    nuv::editor_app_navigation::subscribe_source_editor(ed, cx);
  });
  ASSERT_TRUE(e().markdown_source);
  struct Edit {
    std::size_t at, removed;
    std::string with;
  } const edits[] = {{0, 0, "Intro\n\n"}, {20, 0, " more"}, {opened.size(), 0, "\nTail\n"}, {3, 4, ""}};
  std::optional<fs::path> copy;
  for (const Edit& edit : edits) {
    e().source_editor.update(t.app(), [&](source_editor::MarkupEditor& m, ui::Context<source_editor::MarkupEditor>& c) {
      const std::size_t at = std::min(edit.at, m.text().size());
      m.replace_byte_range(at, std::min(at + edit.removed, m.text().size()), edit.with, c);
    });
    t.run_until_parked();
    EXPECT_TRUE(e().source_editor_holds_source(t.app())) << edit.with;
    wait_one_interval();
    if (!copy) {
      ASSERT_EQ(copies().size(), 1u);
      copy = copies()[0];
    }
    EXPECT_EQ(::draft_recovery::read_snapshot(copy->string()).value().source, e().source_editor.read(t.app()).text())
        << edit.with;
  }
}

TEST_F(RecoveryWindow, FailuresShowInTheStatusLine) {
  // No folder can be made under a file.
  std::ofstream(dir / "file") << "x";
  setenv("APPDATA", (dir / "file").c_str(), 1);
  type("Hello");
  wait_one_interval();
  EXPECT_TRUE(e().status_message.starts_with(std::string(kUnavailable))) << e().status_message;
  EXPECT_FALSE(has_recovery_writer(e(), t.app()));

  // Retried on the next tick once the folder can be made.
  setenv("APPDATA", (dir / "appdata").c_str(), 1);
  wait_one_interval();
  ASSERT_EQ(copies().size(), 1u);
  const fs::path copy = copies()[0];

  // A failed background write is reported on the next tick, then queued again.
  fs::remove(copy);
  fs::create_directories(copy / "blocked");
  type("x");
  wait_one_interval();
  wait_one_interval();
  EXPECT_EQ(e().status_message, std::string(kUpdateFailed) + std::string(::draft_recovery::kCopyNotRegularFile) +
                                    " (" + copy.string() + ")");

  bool removed = true;
  with([&](EditorApp& ed, ui::Window& w, Ctx& cx) { removed = discard_recovery_copy(ed, w, cx); });
  EXPECT_FALSE(removed);
  EXPECT_TRUE(e().status_message.starts_with(std::string(kRemoveFailed))) << e().status_message;
  EXPECT_TRUE(fs::exists(copy / "blocked"));
}

TEST_F(RecoveryWindow, NothingIsQueuedWhileAnUpdateIsPrepared) {
  type("Hello");
  with([](EditorApp& ed, ui::Window&, Ctx&) { ed.preparing_update = true; });
  wait_one_interval();
  EXPECT_FALSE(has_recovery_writer(e(), t.app()));
}

}  // namespace
}  // namespace nuv::draft_recovery_window
