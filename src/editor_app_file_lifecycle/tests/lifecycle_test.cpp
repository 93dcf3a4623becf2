// Headless open, new and close flows of a main window with the scripted
// dialogs of the test backend: the unsaved-changes prompt and each answer,
// the guards, and loads that fail or are overtaken.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app_runtime/main_window.h"
#include "app_runtime/program.h"
#include "app_state/recent_files.h"
#include "document_package/package.h"
#include "editor_app_chrome/chrome.h"
#include "editor_app_file_lifecycle/file_lifecycle.h"
#include "editor_modes/window_modes.h"
#include "platform/ui/test/test_app.h"

namespace nuv::file_lifecycle {
namespace {

namespace fs = std::filesystem;
namespace ea = editor_app;
namespace nd = nuv_document;
using platform::ui::test::TestApp;
using platform::ui::test::TestDialogs;
using platform::ui::test::TestWindow;

constexpr std::size_t kSave = 0, kDontSave = 1, kCancel = 2;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    dir = fs::temp_directory_path() / ("nuv-lifecycle-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    fs::create_directories(dir / "appdata");
    setenv("APPDATA", (dir / "appdata").c_str(), 1);
    install_file_lifecycle(t.app());
    app_runtime::set_application_control(t.app(), {{}, [this] { ++quits; }});
    win.emplace(open_editor());
    // Documents open for editing here (the reading start has its own test).
    with([](EditorApp& ed, ui::Window&, Ctx&) { ed.first_load_reading_presentation = false; });
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  TestWindow<EditorApp> open_editor() {
    return t.open_window_with<EditorApp>(
        [](ui::Window& w, ui::App& a) {
          return a.new_entity<EditorApp>([&](Ctx& cx) { return EditorApp::create(w, cx, std::nullopt); });
        },
        ui::Size{900, 700});
  }
  std::string file(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  }
  const EditorApp& e() const { return win->root(t.app()); }
  TestDialogs& dialogs() { return t.dialogs(); }
  template <class F>
  void with(F f) {
    win->update([&](EditorApp& ed, ui::Window& w, Ctx& cx) { f(ed, w, cx); });
    t.run_until_parked();
  }
  void open(const std::string& path) {
    with([&](EditorApp& ed, ui::Window& w, Ctx& cx) { open_path_with_prompt(ed, path, w, cx); });
  }
  // Types at the start of the first block, as the user would.
  void type(const std::string& text) {
    ui::Window& window = win->window();
    e().block_editors.at(0).update(t.app(), [&](block_editor::BlockEditor& b, ui::Context<block_editor::BlockEditor>& c) {
      b.selection = {0, 0};
      b.replace_text_in_range(std::nullopt, text, window, c);
    });
    t.run_until_parked();
  }
  std::string first_block() const { return e().block_editors.at(0).read(t.app()).block_data().text.take(); }
  std::string path_text() const { return e().document_path(t.app()); }
  bool unsaved() { return has_unsaved_changes(const_cast<EditorApp&>(e()), t.app()); }
  const TestDialogs::Request* pending_message() {
    for (auto it = dialogs().requests().rbegin(); it != dialogs().requests().rend(); ++it)
      if (it->kind == TestDialogs::Kind::Message && !it->answered) return &*it;
    return nullptr;
  }
  std::size_t message_count() {
    std::size_t n = 0;
    for (const auto& r : dialogs().requests()) n += r.kind == TestDialogs::Kind::Message;
    return n;
  }
  void answer(std::size_t button) {
    ASSERT_TRUE(dialogs().press_button(button));
    t.run_until_parked();
  }

  mutable TestApp t;
  std::optional<TestWindow<EditorApp>> win;
  fs::path dir;
  int quits = 0;
};

TEST_F(Lifecycle, OpenDialogLoadsThePickedFile) {
  std::string a = file("a.md", "# Alpha\n\nFirst paragraph.\n");
  dialogs().answer_open_files(std::vector<std::string>{a});
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) { show_open_dialog(ed, w, cx); });
  const auto& request = dialogs().requests().front();
  EXPECT_EQ(request.kind, TestDialogs::Kind::OpenFiles);
  EXPECT_EQ(request.filters,
            (std::vector<ui::FileFilter>{{"NUV Documents", {"md", "markdown", "nuvpack", "mdpack"}}}));
  EXPECT_EQ(path_text(), a);
  EXPECT_EQ(first_block(), "Alpha");
  EXPECT_EQ(e().status_message, "Loaded a.md");
  EXPECT_EQ(e().status_kind, static_cast<std::uint8_t>(ea::StatusKind::Success));
  EXPECT_EQ(e().saved_path, a);
  EXPECT_FALSE(unsaved());
  EXPECT_TRUE(e().history.undo_stack().empty());
  EXPECT_EQ(message_count(), 0u);  // a clean document is left without a question
  // Cancelling the dialog changes nothing and shows nothing.
  dialogs().answer_open_files(std::nullopt);
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) { show_open_dialog(ed, w, cx); });
  EXPECT_EQ(e().status_message, "Loaded a.md");
  EXPECT_EQ(path_text(), a);
}

// Each document opened becomes the last opened one and the first of the
// recent documents; a load that fails records nothing.
TEST_F(Lifecycle, OpenedDocumentsAreRecordedInTheStateFiles) {
  const std::string a = file("a.md", "Alpha\n"), b = file("b.md", "Beta\n");
  auto recent = [] { return app_state::read_recent_files(*app_state::recent_files_path()); };
  const std::vector<std::string> both = {app_state::canonical_path(b), app_state::canonical_path(a)};
  open(a);
  open(b);
  EXPECT_EQ(app_state::read_last_opened_path(), app_state::canonical_path(b));
  EXPECT_EQ(recent(), both);
  open((dir / "missing.md").string());
  open(file("binary.md", std::string("a\0b", 3)));
  EXPECT_EQ(path_text(), b);
  EXPECT_EQ(app_state::read_last_opened_path(), app_state::canonical_path(b));
  EXPECT_EQ(recent(), both);
}

TEST_F(Lifecycle, PickAfterANewerFlowIsDropped) {
  std::string a = file("a.md", "Alpha\n");
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) {
    show_open_dialog(ed, w, cx);
    ++ed.dialog_generation;  // a leave attempt or navigation meanwhile
  });
  ASSERT_EQ(dialogs().requests().size(), 1u);
  // The open dialog is answered late.
  ASSERT_TRUE(dialogs().pick_open_files(std::vector<std::string>{a}));
  t.run_until_parked();
  EXPECT_EQ(path_text(), "untitled.md");
}

// Each answer of the prompt for each entry that leaves a dirty document.
TEST_F(Lifecycle, PromptAnswersForEachEntry) {
  enum class Entry { Open, New, CloseWindow };
  struct Case {
    const char* name;
    Entry entry;
    std::size_t button;
    bool acted;
    bool saved;
  };
  const std::vector<Case> cases = {
      {"open, save", Entry::Open, kSave, true, true},
      {"open, don't save", Entry::Open, kDontSave, true, false},
      {"open, cancel", Entry::Open, kCancel, false, false},
      {"new, save", Entry::New, kSave, true, true},
      {"new, don't save", Entry::New, kDontSave, true, false},
      {"new, cancel", Entry::New, kCancel, false, false},
      {"close, save", Entry::CloseWindow, kSave, true, true},
      {"close, don't save", Entry::CloseWindow, kDontSave, true, false},
      {"close, cancel", Entry::CloseWindow, kCancel, false, false},
  };
  std::string other = file("other.md", "Other text\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!win->is_open()) {
      win.emplace(open_editor());
      with([](EditorApp& ed, ui::Window&, Ctx&) { ed.first_load_reading_presentation = false; });
    }
    with([](EditorApp& ed, ui::Window& w, Ctx& cx) { new_document(ed, w, cx); });
    std::string mine = file("mine.md", "Mine\n");
    open(mine);
    ASSERT_EQ(first_block(), "Mine");
    type("Edited ");
    ASSERT_TRUE(unsaved());
    quits = 0;
    const char* question = "";
    switch (c.entry) {
      case Entry::Open:
        open(other);
        question = "Save changes before opening another document?";
        break;
      case Entry::New:
        with([](EditorApp& ed, ui::Window& w, Ctx& cx) { new_document_with_prompt(ed, w, cx); });
        question = "Save changes before creating a new document?";
        break;
      case Entry::CloseWindow:
        with([](EditorApp& ed, ui::Window& w, Ctx& cx) { close_window_with_prompt(ed, w, cx); });
        question = "Save changes before closing this window?";
        break;
    }
    const auto* prompt = pending_message();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->title, "Unsaved changes");
    EXPECT_EQ(prompt->text, question);
    EXPECT_EQ(prompt->buttons, (std::vector<std::string>{"Save", "Don't Save", "Cancel"}));
    // Nothing happens before the answer.
    EXPECT_EQ(first_block(), "Edited Mine");
    answer(c.button);
    EXPECT_EQ(read_file(dir / "mine.md"), c.saved ? "Edited Mine\n" : "Mine\n");
    if (!c.acted) {
      EXPECT_EQ(first_block(), "Edited Mine");
      EXPECT_EQ(e().status_message, "Action canceled; document preserved");
      EXPECT_TRUE(unsaved());
      continue;
    }
    switch (c.entry) {
      case Entry::Open:
        EXPECT_EQ(path_text(), other);
        EXPECT_EQ(first_block(), "Other text");
        break;
      case Entry::New:
        EXPECT_EQ(path_text(), "untitled.md");
        EXPECT_EQ(first_block(), "");
        EXPECT_EQ(e().status_message, "New document created");
        EXPECT_FALSE(unsaved());
        break;
      case Entry::CloseWindow:
        EXPECT_FALSE(win->is_open());
        EXPECT_EQ(quits, 1);  // it was the last window
        break;
    }
  }
}

// A start that handed a document over waits through the question about the
// unsaved changes: it hears that the window asks, then how the open ended.
TEST_F(Lifecycle, AHandedOverDocumentIsSettledWhenTheQuestionEnds) {
  struct Told {
    std::vector<bool> asking;
    std::vector<std::optional<std::string>> done;
  };
  auto await = [&](const std::string& path, Told& told) {
    app_runtime::await_hand_over(t.app(), {path, [&told](std::optional<std::string> r) { told.done.push_back(r); },
                                           [&told](bool asking) { told.asking.push_back(asking); }});
  };
  std::string other = file("other.md", "Other\n");
  std::string binary = file("binary.md", std::string("a\0b", 3));
  struct Case {
    const char* name;
    std::size_t button;
    std::string path;
    std::vector<bool> asking;
    std::optional<std::string> refusal;
  };
  const std::vector<Case> cases = {
      {"cancel", kCancel, other, {true}, "Action canceled; document preserved"},
      {"don't save, refused", kDontSave, binary, {true, false},
       "could not read " + binary + ": the file holds binary data, not Markdown text"},
      {"don't save", kDontSave, other, {true, false}, std::nullopt},
      {"save", kSave, other, {true, false}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string mine = file("mine.md", "Mine\n");
    open(mine);
    type("Edited ");
    Told told;
    await(c.path, told);
    open(c.path);
    ASSERT_NE(pending_message(), nullptr);
    EXPECT_EQ(told.asking, std::vector<bool>{true});
    EXPECT_TRUE(told.done.empty());  // nothing is settled while the question waits
    answer(c.button);
    EXPECT_EQ(told.asking, c.asking);
    ASSERT_EQ(told.done.size(), 1u);
    EXPECT_EQ(told.done[0], c.refusal);
  }
  // Two documents while one question waits: the later one takes its place.
  std::string mine = file("mine.md", "Mine\n");
  open(mine);
  type("Edited ");
  Told first, later;
  await(binary, first);
  await(other, later);
  open(binary);
  const std::size_t questions = message_count();
  open(other);
  EXPECT_EQ(message_count(), questions);  // one question for both
  ASSERT_EQ(first.done.size(), 1u);
  EXPECT_EQ(first.done[0], std::string(kOpenSuperseded));
  EXPECT_TRUE(later.done.empty());
  answer(kDontSave);
  EXPECT_EQ(later.done, (std::vector<std::optional<std::string>>{std::nullopt}));
  EXPECT_EQ(path_text(), other);
  // An untitled document whose save dialog is closed stays, on the user's word.
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) { new_document(ed, w, cx); });
  type("Draft");
  dialogs().answer_save_file(std::nullopt);
  Told told;
  await(other, told);
  open(other);
  answer(kSave);
  EXPECT_EQ(told.done, (std::vector<std::optional<std::string>>{std::string(kActionCanceled)}));
  EXPECT_EQ(path_text(), "untitled.md");
}

TEST_F(Lifecycle, SavingAnUntitledDocumentAsksForAName) {
  type("Draft");
  std::string other = file("other.md", "Other\n");
  // The save dialog is cancelled: nothing is written, nothing opened.
  dialogs().answer_save_file(std::nullopt);
  open(other);
  answer(kSave);
  const auto& requests = dialogs().requests();
  ASSERT_EQ(requests.back().kind, TestDialogs::Kind::SaveFile);
  EXPECT_EQ(requests.back().title, "Save recovered or untitled document");
  EXPECT_EQ(requests.back().name, "untitled.nuv.md");
  EXPECT_EQ(requests.back().filters, (std::vector<ui::FileFilter>{{"NUV Documents", {"md", "markdown"}}}));
  EXPECT_EQ(first_block(), "Draft");
  EXPECT_EQ(path_text(), "untitled.md");
  // With a name: written there, then the other document opens.
  std::string target = (dir / "draft.md").string();
  dialogs().answer_save_file(target);
  open(other);
  answer(kSave);
  EXPECT_EQ(read_file(target).substr(0, 6), "Draft\n");
  EXPECT_EQ(path_text(), other);
}

TEST_F(Lifecycle, EditingDuringThePromptCancelsTheAction) {
  std::string mine = file("mine.md", "Mine\n");
  std::string other = file("other.md", "Other\n");
  open(mine);
  type("A");
  open(other);
  ASSERT_NE(pending_message(), nullptr);
  type("B");  // the prompt does not block the window
  answer(kDontSave);
  EXPECT_EQ(first_block(), "BAMine");
  EXPECT_EQ(path_text(), mine);
  EXPECT_EQ(e().status_message, kDocumentChanged);
  EXPECT_EQ(e().status_kind, static_cast<std::uint8_t>(ea::StatusKind::Warning));
  EXPECT_EQ(read_file(dir / "mine.md"), "Mine\n");
}

TEST_F(Lifecycle, ASecondLeaveAttemptMakesTheFirstPromptVoid) {
  std::string mine = file("mine.md", "Mine\n");
  std::string other = file("other.md", "Other\n");
  open(mine);
  type("A");
  open(other);
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) { new_document_with_prompt(ed, w, cx); });
  ASSERT_EQ(message_count(), 2u);
  answer(kDontSave);  // the first prompt: ends silently
  EXPECT_EQ(path_text(), mine);
  EXPECT_EQ(first_block(), "AMine");
  answer(kDontSave);  // the second: a new document
  EXPECT_EQ(path_text(), "untitled.md");
}

TEST_F(Lifecycle, OpeningTheOpenDirtyDocumentDoesNothing) {
  std::string mine = file("mine.md", "Mine\n");
  open(mine);
  type("A");
  open(mine);
  EXPECT_EQ(message_count(), 0u);
  EXPECT_EQ(first_block(), "AMine");
  // Clean, it is read anew.
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) { new_document(ed, w, cx); });
  open(mine);
  file("mine.md", "Changed on disk\n");
  open(mine);
  EXPECT_EQ(first_block(), "Changed on disk");
}

TEST_F(Lifecycle, FailedLoadsLeaveTheDocument) {
  std::string mine = file("mine.md", "Mine\n");
  open(mine);
  struct Case {
    const char* name;
    std::string path;
    std::string status;
  };
  std::string missing = (dir / "missing.md").string();
  std::string binary = file("binary.md", std::string("a\0b", 3));
  std::string latin = file("latin.md", "caf\xe9");
  const std::vector<Case> cases = {
      {"missing", missing, "Open failed: could not read " + missing + ": No such file or directory"},
      {"folder", dir.string(), "Open failed: could not read " + dir.string() + ": it is a folder, not a document file"},
      {"binary", binary, "Open failed: could not read " + binary + ": the file holds binary data, not Markdown text"},
      {"not UTF-8", latin, "Open failed: could not read " + latin + ": stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.path);
    EXPECT_EQ(e().status_message, c.status);
    EXPECT_EQ(e().status_kind, static_cast<std::uint8_t>(ea::StatusKind::Failure));
    EXPECT_EQ(path_text(), mine);
    EXPECT_EQ(first_block(), "Mine");
    EXPECT_FALSE(unsaved());
  }
}

TEST_F(Lifecycle, AnOpenPackageKeepsItsPicturesOnDisk) {
  const std::string picture = "\x89PNG\r\n\x1a\n picture bytes";
  std::ofstream(dir / "pic.png", std::ios::binary) << picture;
  auto archive = nuv_package::write_package("![Map](pic.png)\n", {}, dir.string(), false);
  ASSERT_TRUE(archive) << archive.error();
  open(file("survey.nuvpack", *archive));
  const nd::BlockType type = e().block_editors.at(0).read(t.app()).block_data().block_type;
  ASSERT_EQ(type.kind, nd::BlockType::Kind::Image);
  // The view, the exports and the first save read the picture from where
  // the package put it, for as long as the document is open.
  EXPECT_EQ(read_file(type.src()), picture);
  open(file("plain.md", "Plain\n"));
  EXPECT_FALSE(fs::exists(type.src()));
}

TEST_F(Lifecycle, ALoadOvertakenByASecondOpenInstallsOnlyTheSecond) {
  std::string slow = file("slow.md", "Slow\n");
  std::string fast = file("fast.md", "Fast\n");
  int installs = 0;
  // Both reads are queued before either result comes back.
  with([&](EditorApp& ed, ui::Window& w, Ctx& cx) {
    load_document(ed, slow, false, false, w, cx);
    load_document(ed, fast, false, false, w, cx);
    installs = static_cast<int>(ed.document_epoch);
  });
  EXPECT_EQ(e().document_epoch, static_cast<std::uint64_t>(installs) + 1);
  EXPECT_EQ(path_text(), fast);
  EXPECT_EQ(first_block(), "Fast");
  EXPECT_EQ(e().status_message, "Loaded fast.md");
}

TEST_F(Lifecycle, AChangeDuringALoadKeepsTheDocument) {
  std::string mine = file("mine.md", "Mine\n");
  std::string other = file("other.md", "Other\n");
  open(mine);
  with([&](EditorApp& ed, ui::Window& w, Ctx& cx) {
    load_document(ed, other, false, false, w, cx);
    // Only the footer changes while the file is read.
    ed.footer_input.update(cx.app(), [](text_input::TextInput& f, ui::Context<text_input::TextInput>& c) {
      f.set_text("Page footer", text_input::Placement::End, c);
    });
  });
  EXPECT_EQ(path_text(), mine);
  EXPECT_EQ(e().status_message, kDocumentChanged);
}

// While a document is read the window says which one it opens, and the
// document shown takes no typing: the open is not canceled by an edit to a
// document that is about to go, and nothing typed is lost to it.
TEST_F(Lifecycle, TypingWhileADocumentOpensWaitsForIt) {
  std::string mine = file("mine.md", "Mine\n");
  std::string other = file("other.md", "Other\n");
  open(mine);
  // Started without running the read: the window is as it is meanwhile.
  (void)win->handle().update(t.app(), [&](EditorApp& ed, ui::Window& w, Ctx& cx) {
    load_document(ed, other, false, false, w, cx);
  });
  EXPECT_EQ(e().status_message, "Opening other.md\u2026");
  EXPECT_EQ(e().status_kind, editor_app_chrome::kStatusNotice);
  EXPECT_TRUE(e().block_editors.at(0).read(t.app()).read_only);
  EXPECT_TRUE(e().footer_input.read(t.app()).read_only);
  type("typed ");
  EXPECT_EQ(path_text(), other);
  EXPECT_EQ(first_block(), "Other");
  EXPECT_EQ(e().status_message, "Loaded other.md");
  EXPECT_FALSE(e().block_editors.at(0).read(t.app()).read_only);
  EXPECT_FALSE(e().footer_input.read(t.app()).read_only);
  EXPECT_FALSE(unsaved());

  // A failed open gives the document shown its input back.
  with([&](EditorApp& ed, ui::Window& w, Ctx& cx) { load_document(ed, dir.string() + "/gone.md", false, false, w, cx); });
  EXPECT_TRUE(e().status_message.starts_with(kOpenFailed)) << e().status_message;
  type("kept ");
  EXPECT_EQ(first_block(), "kept Other");
}

// A view switch in the middle of a long open leaves the document shown
// without input: what is typed then goes nowhere, the open completes in the
// view picked (also when the document opens for reading) and the file is
// shown unchanged.
TEST_F(Lifecycle, AViewSwitchDuringALongOpenLetsTheOpenComplete) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "Paragraph " + std::to_string(i) + "\n\n";
  const std::string path = file("long.md", text);
  struct Row {
    ea::ViewMode picked;
    bool reading_start;
  } rows[] = {{ea::ViewMode::Pages, false}, {ea::ViewMode::Source, false}, {ea::ViewMode::Flow, false},
              {ea::ViewMode::Pages, true}, {ea::ViewMode::Source, true}};
  for (const auto [picked, reading_start] : rows) {
    SCOPED_TRACE(static_cast<int>(picked) * 10 + reading_start);
    with([&](EditorApp& ed, ui::Window& w, Ctx& cx) {
      new_document(ed, w, cx);
      ed.view_mode = picked == ea::ViewMode::Flow ? ea::ViewMode::Pages : ea::ViewMode::Flow;
      ed.first_load_reading_presentation = reading_start;
      ed.sync_block_editor_modes(cx);
    });
    (void)win->handle().update(t.app(), [&](EditorApp& ed, ui::Window& w, Ctx& cx) {
      load_document(ed, path, false, false, w, cx);
    });
    auto& queue = static_cast<platform::ui::test::TestDispatcher&>(t.platform().dispatcher());
    bool switched = false;
    for (int guard = 0; guard < 100000 && queue.run_one(); ++guard) {
      if (switched || !e().status_message.ends_with("42%")) continue;
      switched = true;
      // Each step in a turn of its own, the load's turns around them.
      (void)win->handle().update(t.app(), [&](EditorApp& ed, ui::Window& w, Ctx& cx) {
        editor_modes::switch_editor_mode(ed, static_cast<editor_modes::EditorMode>(picked), w, cx);
      });
      ASSERT_EQ(e().block_editors.size(), 1u);
      EXPECT_TRUE(e().block_editors[0].read(t.app()).read_only);
      EXPECT_TRUE(e().source_editor.read(t.app()).read_only);
      ui::Window& window = win->window();
      e().block_editors[0].update(t.app(), [&](block_editor::BlockEditor& b, ui::Context<block_editor::BlockEditor>& c) {
        b.replace_text_in_range(std::nullopt, "x", window, c);
      });
      EXPECT_EQ(first_block(), "");
    }
    t.run_until_parked();
    ASSERT_TRUE(switched);
    EXPECT_EQ(e().status_message, "Loaded long.md");
    EXPECT_EQ(path_text(), path);
    ASSERT_EQ(e().block_editors.size(), 300u);
    EXPECT_EQ(first_block(), "Paragraph 0");
    EXPECT_EQ(e().view_mode, picked);
    EXPECT_EQ(e().editing_enabled, !reading_start);
    EXPECT_FALSE(unsaved());
    const auto other_modes = std::count_if(e().block_editors.begin(), e().block_editors.end(), [&](const auto& b) {
      return b.read(t.app()).read_only != reading_start;
    });
    EXPECT_EQ(other_modes, 0);
  }
}

TEST_F(Lifecycle, ALargeDocumentIsBuiltInBatches) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "Paragraph " + std::to_string(i) + "\n\n";
  const std::string path = file("long.md", text);
  // Step the UI thread one item at a time: between two batches other work
  // (a frame, a key) gets its turn, the status says how far the load got and
  // the window still shows its old document.
  (void)win->handle().update(t.app(), [&](EditorApp& ed, ui::Window& w, Ctx& cx) {
    load_document(ed, path, false, false, w, cx);
  });
  auto& queue = static_cast<platform::ui::test::TestDispatcher&>(t.platform().dispatcher());
  std::vector<std::string> progress;
  bool other_work_ran_midway = false;
  for (int guard = 0; guard < 100000 && queue.run_one(); ++guard) {
    const std::string& status = e().status_message;
    if (status.ends_with("%") && (progress.empty() || progress.back() != status)) {
      progress.push_back(status);
      EXPECT_TRUE(editor_app_chrome::status_kind_shown(e().status_kind));  // in the status bar
      if (progress.size() == 1)
        queue.post([&] { other_work_ran_midway = !e().status_message.ends_with("100%"); });
      EXPECT_EQ(e().block_editors.size(), 1u);  // the untitled document's one block
    }
  }
  t.run_until_parked();
  // The last batch and the install share a turn.
  EXPECT_EQ(progress, (std::vector<std::string>{"Opening long.md\u2026 42%", "Opening long.md\u2026 85%"}));
  EXPECT_TRUE(other_work_ran_midway);
  EXPECT_EQ(e().status_message, "Loaded long.md");
  ASSERT_EQ(e().block_editors.size(), 300u);
  EXPECT_EQ(e().block_editors[299].read(t.app()).block_data().text, "Paragraph 299");
  EXPECT_EQ(e().markdown_source->text(), text);
  // No review copy is held while changes are not tracked.
  EXPECT_TRUE(e().review_state.blocks.empty());
  // The saved baseline shares the text the source holds.
  EXPECT_EQ(e().saved_markdown.buffer(), e().markdown_source->text_buffer());
  EXPECT_FALSE(unsaved());
  // An empty document has no batch and still installs.
  open(file("empty.md", ""));
  EXPECT_EQ(e().status_message, "Loaded empty.md");
  EXPECT_FALSE(unsaved());
}

TEST_F(Lifecycle, TheFirstDocumentOpensForReadingWhenTheSettingsAskForIt) {
  with([](EditorApp& ed, ui::Window&, Ctx&) { ed.first_load_reading_presentation = true; });
  open(file("a.md", "A\n"));
  EXPECT_EQ(e().view_mode, ea::ViewMode::Flow);
  EXPECT_FALSE(e().editing_enabled);
  EXPECT_FALSE(e().show_left_sidebar);
  EXPECT_FALSE(e().show_right_sidebar);
  // The second document keeps what the user chose meanwhile.
  with([](EditorApp& ed, ui::Window&, Ctx&) {
    ed.editing_enabled = true;
    ed.show_left_sidebar = true;
  });
  open(file("b.md", "B\n"));
  EXPECT_TRUE(e().editing_enabled);
  EXPECT_TRUE(e().show_left_sidebar);
}

// The block editors of a long document (three batches) show the modes the
// install leaves, however the view was when they were built: the reading
// start's Flow, the window's own view, or the view the user picked while the
// document was loading.
TEST_F(Lifecycle, EveryBlockEditorShowsTheModesOfTheInstall) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += "Paragraph " + std::to_string(i) + "\n\n";
  const std::string path = file("long.md", text);
  struct Case {
    bool reading_start;
    ea::ViewMode view;
    bool source_picked_midway;
    ea::ViewMode shown;
    bool read_only, rendered;
  };
  const Case cases[] = {
      {true, ea::ViewMode::Pages, false, ea::ViewMode::Flow, true, true},
      {true, ea::ViewMode::Source, false, ea::ViewMode::Flow, true, true},
      {false, ea::ViewMode::Source, false, ea::ViewMode::Source, false, false},
      {false, ea::ViewMode::Flow, false, ea::ViewMode::Flow, false, true},
      {true, ea::ViewMode::Pages, true, ea::ViewMode::Source, false, false},
  };
  for (const Case& c : cases) {
    with([&](EditorApp& ed, ui::Window&, Ctx&) {
      ed.first_load_reading_presentation = c.reading_start;
      ed.editing_enabled = true;
      ed.view_mode = c.view;
    });
    (void)win->handle().update(t.app(), [&](EditorApp& ed, ui::Window& w, Ctx& cx) {
      load_document(ed, path, false, false, w, cx);
    });
    auto& queue = static_cast<platform::ui::test::TestDispatcher&>(t.platform().dispatcher());
    for (int guard = 0; guard < 100000 && queue.run_one(); ++guard)
      if (c.source_picked_midway && e().status_message.ends_with("42%") && e().view_mode != ea::ViewMode::Source)
        win->update([](EditorApp& ed, ui::Window&, Ctx&) {
          ed.first_load_reading_presentation = false;
          ed.view_mode = ea::ViewMode::Source;
        });
    t.run_until_parked();
    const int at = static_cast<int>(&c - cases);
    ASSERT_EQ(e().status_message, "Loaded long.md") << at;
    ASSERT_EQ(e().block_editors.size(), 300u) << at;
    EXPECT_EQ(e().view_mode, c.shown) << at;
    const auto other_modes = std::count_if(e().block_editors.begin(), e().block_editors.end(), [&](const auto& editor) {
      const block_editor::BlockEditor& b = editor.read(t.app());
      return b.read_only != c.read_only || b.reading_presentation != c.rendered || b.layout_mode != (c.rendered ? 1 : 2);
    });
    EXPECT_EQ(other_modes, 0) << at;
  }
}

// Every block editor of a loaded document holds its footnote numbers, short
// or long (the long one's are worked out with its blocks, off the UI thread).
TEST_F(Lifecycle, EveryBlockEditorHoldsTheFootnoteNumbers) {
  for (const int paragraphs : {3, 300}) {
    std::string text = "First[^b] and[^a].\n\n";
    for (int i = 0; i < paragraphs; ++i) text += "Paragraph " + std::to_string(i) + "\n\n";
    text += "[^a]: A.\n\n[^b]: B.\n";
    open(file("notes.md", text));
    ASSERT_EQ(e().status_message, "Loaded notes.md") << paragraphs;
    ASSERT_EQ(e().block_editors.size(), static_cast<std::size_t>(paragraphs) + 3) << paragraphs;
    const std::map<std::string, std::uint64_t> numbers{{"a", 2}, {"b", 1}};
    const auto without = std::count_if(e().block_editors.begin(), e().block_editors.end(), [&](const auto& editor) {
      return editor.read(t.app()).footnote_numbers().get() != numbers;
    });
    EXPECT_EQ(without, 0) << paragraphs;
  }
}

TEST_F(Lifecycle, CleanWindowClosesAndQuitsWithoutAQuestion) {
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) { close_window_with_prompt(ed, w, cx); });
  EXPECT_EQ(message_count(), 0u);
  EXPECT_FALSE(win->is_open());
  EXPECT_EQ(quits, 1);
}

TEST_F(Lifecycle, UpdatePreparationRefusesEveryEntrySilently) {
  std::string other = file("other.md", "Other\n");
  type("A");
  with([&](EditorApp& ed, ui::Window& w, Ctx& cx) {
    ed.preparing_update = true;
    ed.status_message.clear();
    open_path_with_prompt(ed, other, w, cx);
    new_document_with_prompt(ed, w, cx);
    close_window_with_prompt(ed, w, cx);
  });
  EXPECT_EQ(message_count(), 0u);
  EXPECT_TRUE(win->is_open());
  EXPECT_EQ(first_block(), "A");
  EXPECT_EQ(e().status_message, "");
}

TEST_F(Lifecycle, UnsavedChangesFollowTextStyleAndStorage) {
  std::string mine = file("mine.md", "Mine\n");
  open(mine);
  EXPECT_FALSE(unsaved());
  with([](EditorApp& ed, ui::Window&, Ctx&) { ed.base_font_size = 18; });
  EXPECT_TRUE(unsaved());
  with([](EditorApp& ed, ui::Window&, Ctx&) { ed.base_font_size = 14; });
  EXPECT_FALSE(unsaved());
  with([](EditorApp& ed, ui::Window&, Ctx&) { ed.unsaved_origin = true; });
  EXPECT_TRUE(unsaved());
}

}  // namespace
}  // namespace nuv::file_lifecycle
