// The start-up offer of recovery copies through a headless main window:
// one dialog per copy left by a process that no longer runs, what Restore,
// Discard recovery copy and Later do, and when the offer stops.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "draft_recovery/writer.h"
#include "editor_app_draft_recovery/draft_recovery_window.h"
#include "editor_app_dialogs/dialogs.h"
#include "editor_app_dialogs/onboarding.h"
#include "editor_app_document_file/document_file.h"
#include "editor_app_file_lifecycle/file_lifecycle.h"
#include "platform/base/base64.h"
#include "platform/os/files.h"
#include "platform/ui/test/test_app.h"

namespace nuv::draft_recovery_window {
namespace {

namespace fs = std::filesystem;
namespace dr = ::draft_recovery;
using platform::ui::test::TestApp;
using platform::ui::test::TestDialogs;
using platform::ui::test::TestWindow;
using Ctx = ui::Context<EditorApp>;

// Binary mode keeps the bytes exactly as given, which the comparisons of source text and saved
// files rely on, and trunc replaces any earlier content. The stream closes when the function
// returns, so the file is complete before a window can read it.
void write_file(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// The id of a process that has ended.
std::uint32_t dead_pid() {
  // A real child is used because a made-up number could belong to a running process. The child
  // leaves through _exit, so it runs none of the test program's exit handlers and does not flush
  // its copied output buffers a second time.
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  // waitpid has already reaped the child by now. Without that it would stay a zombie, and a
  // zombie's id still counts as existing for a probe such as kill(pid, 0).
  return static_cast<std::uint32_t>(child);
}

// Gives each test its own drafts folder, start-up document and application. Tests put their copies
// in place first and open the window afterwards, because opening it is what brings up the offer.
class RecoveryOffer : public ::testing::Test {
 protected:
  // APPDATA is set again for every test, so a test that unsets it does not affect the next one.
  // Both installs come before any window exists.
  void SetUp() override {
    dir = folder.path();
    drafts = dir / "appdata" / "NUV" / "drafts";
    fs::create_directories(drafts);
    setenv("APPDATA", (dir / "appdata").c_str(), 1);
    startup = dir / "start.md";
    write_file(startup, "# Start document\n");
    file_lifecycle::install_file_lifecycle(t.app());
    install_draft_recovery(t.app());
  }
  // Closes the windows while the application and the temporary folder are still there.
  void TearDown() override {
    win.reset();
    other.reset();
  }
  // Writes a copy as an ended process would have left it. The name matters: copies are offered in
  // byte order of their file names, so tests number them to fix the order. With no original path
  // the copy stands for a document that was never saved.
  fs::path copy(const std::string& name, const std::string& source, std::optional<std::string> original,
                std::optional<std::string> base_dir = std::nullopt) {
    dr::DraftSnapshot s;
    s.owner_pid = dead_pid();
    s.original_path = std::move(original);
    s.base_dir = std::move(base_dir);
    s.source = source;
    s.modified_at = 1'700'000'000;
    fs::path p = drafts / name;
    write_file(p, *dr::encode_snapshot(s));
    return p;
  }
  // Opens with the start-up document. Passing std::nullopt to the other overload opens a window
  // with nothing to load.
  TestWindow<EditorApp> open_window() { return open_window(startup.string()); }
  TestWindow<EditorApp> open_window(std::optional<std::string> path) {
    auto w = t.open_window_with<EditorApp>(
        [path](ui::Window& w, ui::App& a) {
          return a.new_entity<EditorApp>([&](Ctx& cx) { return EditorApp::create(w, cx, path); });
        },
        ui::Size{900, 700});
    // Lets the start-up work run until it waits for an answer, so the first dialog, if there is
    // one, is already recorded when this returns.
    t.run_until_parked();
    return w;
  }
  const EditorApp& e() { return win->root(t.app()); }
  // The marker tells a window that has taken no document yet from one whose document is empty.
  std::string source() { return e().markdown_source ? e().markdown_source->text() : std::string("<none>"); }
  // Answered dialogs stay in the list, so the count only grows: after a press, an unchanged size
  // means that no further dialog followed.
  std::vector<TestDialogs::Request> messages() {
    std::vector<TestDialogs::Request> out;
    for (const auto& r : t.dialogs().requests())
      if (r.kind == TestDialogs::Kind::Message) out.push_back(r);
    return out;
  }
  // In the offer, 0 is Restore, 1 is Discard recovery copy and 2 is Later. Running until parked
  // afterwards lets the choice take effect and the next dialog appear. A failed ASSERT here leaves
  // only this helper, not the calling test.
  void press(std::size_t button) {
    ASSERT_TRUE(t.dialogs().press_button(button));
    t.run_until_parked();
  }

  // Made before the app and removed after it, with what the app writes as it ends.
  platform::os::TempFolder folder = platform::os::TempFolder::create("nuv-recovery-offer-").value();
  TestApp t;
  // Declared after the application, so they are also destroyed before it.
  std::optional<TestWindow<EditorApp>> win, other;
  fs::path dir, drafts, startup;
};

TEST_F(RecoveryOffer, DiscardRemovesACopyOnlyAfterTheChoiceAndLaterKeepsTheRest) {
  fs::path first = copy("10-aaaa.json", "first\n", "/notes/a.md");
  fs::path second = copy("9-bbbb.json", "second\n", std::nullopt);
  win.emplace(open_window());
  // Byte order of the names: "10-" before "9-".
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].title, kOfferTitle);
  EXPECT_EQ(messages()[0].text, std::string(kOfferLead) + "/notes/a.md" + std::string(kOfferTail));
  EXPECT_EQ(messages()[0].buttons,
            (std::vector<std::string>{"Restore", "Discard recovery copy", "Later"}));
  // Showing the question must not touch the copy; it goes only after the press below.
  EXPECT_TRUE(fs::exists(first));
  EXPECT_EQ(source(), "<none>");  // the start-up document waits for the offer
  press(1);
  EXPECT_FALSE(fs::exists(first));
  ASSERT_EQ(messages().size(), 2u);
  EXPECT_EQ(messages()[1].text, std::string(kOfferLead) + "Untitled document" + std::string(kOfferTail));
  press(2);
  EXPECT_TRUE(fs::exists(second));
  EXPECT_EQ(messages().size(), 2u);
  EXPECT_EQ(source(), "# Start document\n");

  // A second window of the same application scans nothing and opens its document.
  other.emplace(open_window());
  // The second copy is still on disk, so a new scan would have raised a third message.
  EXPECT_EQ(messages().size(), 2u);
  EXPECT_EQ(other->root(t.app()).markdown_source->text(), "# Start document\n");
}

// A process killed after its save landed but before it removed its copy
// leaves a copy that holds what the file holds: it is removed, not offered.
TEST_F(RecoveryOffer, OffersOnlyCopiesThatDifferFromTheirFile) {
  const fs::path saved = dir / "saved.md";
  write_file(saved, "# Saved\n\nOn disk.\n");
  struct Case {
    std::string name;
    std::string source;
    std::optional<std::string> original;
    bool offered;
  };
  const Case cases[] = {
      {"1-same.json", "# Saved\n\nOn disk.\n", saved.string(), false},
      {"2-edited.json", "# Saved\n\nOn disk, then edited.\n", saved.string(), true},
      {"3-gone.json", "# Saved\n\nOn disk.\n", (dir / "gone.md").string(), true},
      {"4-untitled.json", "# Saved\n\nOn disk.\n", std::nullopt, true},
  };
  for (const Case& c : cases) copy(c.name, c.source, c.original);
  // The same text with a style the file does not carry is still unsaved work.
  dr::DraftSnapshot styled = *dr::read_snapshot((drafts / "1-same.json").string());
  // Read before the window opens, since the scan deletes 1-same.json. Source and path stay
  // identical, which leaves the font size as the only difference that can cause an offer.
  styled.style.base_font_size = 20;
  write_file(drafts / "5-styled.json", *dr::encode_snapshot(styled));

  win.emplace(open_window());
  std::vector<std::string> offered;
  // While a dialog is open there is one more message than collected texts. Four offers take both
  // counts to 4; the last press adds no message, 4 > 4 fails and the loop ends.
  while (messages().size() > offered.size()) {
    offered.push_back(messages().back().text);
    press(1);  // Discard recovery copy, and on to the next
  }
  auto lead = [](const std::string& label) { return std::string(kOfferLead) + label + std::string(kOfferTail); };
  // The order follows the file names: 2-edited, 3-gone, 4-untitled, 5-styled. 1-same is missing
  // because its text and style match the file.
  EXPECT_EQ(offered, (std::vector<std::string>{lead(saved.string()), lead((dir / "gone.md").string()),
                                               lead("Untitled document"), lead(saved.string())}));
  EXPECT_FALSE(fs::exists(drafts / "1-same.json"));
  EXPECT_EQ(source(), "# Start document\n");
  // Neither the silent removal nor the discards may alter the document the copies came from.
  std::ifstream in(saved, std::ios::binary);
  std::stringstream on_disk;
  on_disk << in.rdbuf();
  EXPECT_EQ(on_disk.str(), "# Saved\n\nOn disk.\n");
}

TEST_F(RecoveryOffer, RestoreBringsBackTheCopyAsAnUnsavedUntitledDocument) {
  const std::string typed = "# Draft\n\nTyped before the crash, **all** of it.\n";
  fs::path first = copy("1-aaaa.json", typed, "/notes/a.md");
  fs::path second = copy("2-bbbb.json", "second\n", std::nullopt);
  win.emplace(open_window());
  press(0);
  EXPECT_EQ(source(), typed);
  // The document does not take over /notes/a.md as its path; the original is named only in the
  // status message.
  EXPECT_EQ(e().document_path(t.app()), "untitled.md");
  EXPECT_TRUE(file_lifecycle::has_unsaved_changes(const_cast<EditorApp&>(e()), t.app()));
  // Restoring is not an undo step, so Undo cannot take the window back to the empty document
  // before it.
  EXPECT_TRUE(e().history.undo_stack().empty());
  EXPECT_EQ(e().status_message, std::string(kRecoveredLead) + "/notes/a.md" + std::string(kRecoveredTail));
  // Neither the second copy nor the start-up document comes up now.
  EXPECT_EQ(messages().size(), 1u);
  EXPECT_TRUE(fs::exists(second));
  // The copy keeps its name and now belongs to this process, with the window's text.
  flush_recovery_copy(e(), t.app());
  auto taken = dr::read_snapshot(first.string());
  ASSERT_TRUE(taken.has_value());
  // The copy was written with the id of an ended process, so finding this process's id proves it
  // was taken over and rewritten.
  EXPECT_EQ(taken->owner_pid, static_cast<std::uint32_t>(::getpid()));
  EXPECT_EQ(taken->source, typed);
}

TEST_F(RecoveryOffer, RelativeLinksStillReachTheirFilesFromTheWorkingFolder) {
  copy("1-aaaa.json", "![x](images/x.png)\n", "/notes/a.md", "/notes");
  const fs::path cwd = fs::current_path();
  win.emplace(open_window());
  press(0);
  // The link was relative to /notes, but the restored document is untitled and resolves links from
  // the working folder. With /work/build as that folder, images/x.png has to become
  // ../../notes/images/x.png.
  const std::string expected = fs::relative("/notes/images/x.png", cwd).generic_string();
  EXPECT_NE(source().find("](" + expected + ")"), std::string::npos) << source();
}

// A copy that carried a staged image: its first save places the image beside
// the document and names it there; a save that cannot place it writes nothing.
struct ImageSaveCase {
  // Serves as the suffix of the test's name and selects the case that is skipped for the
  // superuser.
  const char* name;
  fs::path (*target)(const fs::path& dir);  // prepares the folder, gives the save target
  bool saved;
};

class RestoredImages : public RecoveryOffer, public ::testing::WithParamInterface<ImageSaveCase> {};

TEST_P(RestoredImages, GoBesideTheDocumentOnItsFirstSaveOrNothingIsWritten) {
  const ImageSaveCase& c = GetParam();
  if (std::string_view(c.name) == "ReadOnlyFolder" && ::geteuid() == 0)
    GTEST_SKIP() << "permissions do not bind the superuser";
  // Contains bytes that text handling could change, such as CR LF, so the comparison after the
  // save shows whether the image survived base64 and the write unaltered.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "picture bytes";
  dr::DraftSnapshot s;
  s.owner_pid = dead_pid();
  s.source = "# Pasted\n\n![p](nuv-images-old123/pic.png)\n";
  s.modified_at = 1'700'000'000;
  // The second string is the one the Markdown links to, which is how the save knows which link to
  // rename.
  s.assets.push_back({"/tmp/nuv-images-old123/pic.png", "nuv-images-old123/pic.png", "pic.png",
                      platform::base::base64_encode(png)});
  write_file(drafts / "1-aaaa.json", *dr::encode_snapshot(s));
  win.emplace(open_window());
  press(0);
  ASSERT_EQ(e().document_path(t.app()), "untitled.md");
  const fs::path target = c.target(dir);
  // Calls the write directly, without a save dialog, and hands back its result so that the same
  // save can be repeated.
  auto save = [&] {
    bool saved = false;
    win->update([&](EditorApp& ed, ui::Window& w, Ctx& cx) {
      saved = editor_app::document_file::write_document(ed, target.string(), false, w, cx);
    });
    t.run_until_parked();
    return saved;
  };
  EXPECT_EQ(save(), c.saved) << e().status_message;
  // Hides the fixture's member of the same name; from here on it means the folder that receives
  // the document.
  const fs::path folder = target.parent_path();
  std::vector<fs::path> image_folders;
  // For RemovedFolder the directory does not exist. With an error code the iterator starts at its
  // end instead of throwing, and the list stays empty.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.path().filename().string().starts_with("nuv-images-")) image_folders.push_back(entry.path());
  if (c.saved) {
    ASSERT_EQ(image_folders.size(), 1u);
    // The images get a folder name of the save's choosing, so the name is read from disk and then
    // expected in the link.
    const std::string name = image_folders[0].filename().string();
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              "# Pasted\n\n![p](" + name + "/pic.png)\n");
    std::ifstream image(image_folders[0] / "pic.png", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(image)), std::istreambuf_iterator<char>()), png);
    // A later save finds the same images there and keeps them.
    EXPECT_TRUE(save()) << e().status_message;
  } else {
    EXPECT_TRUE(image_folders.empty());
    // Also holds for TargetIsAFolder, where the target exists but is a directory.
    EXPECT_FALSE(fs::is_regular_file(target));
    EXPECT_TRUE(e().status_message.starts_with(editor_app::document_file::kSaveFailed)) << e().status_message;
    EXPECT_TRUE(file_lifecycle::has_unsaved_changes(const_cast<EditorApp&>(e()), t.app()));
  }
  // Gives the read-only folder its permissions back before the temporary folder is removed. Where
  // the folder does not exist, ec takes the error.
  fs::permissions(folder, fs::perms::owner_all, ec);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, RestoredImages,
    ::testing::Values(
        ImageSaveCase{"WritableFolder",
                      [](const fs::path& d) {
                        fs::create_directories(d / "out");
                        return d / "out" / "doc.md";
                      },
                      true},
        ImageSaveCase{"ReadOnlyFolder",
                      [](const fs::path& d) {
                        fs::create_directories(d / "ro");
                        // Read and execute still allow listing and entering the folder, but
                        // nothing can be created in it, so placing the images already fails.
                        fs::permissions(d / "ro", fs::perms::owner_read | fs::perms::owner_exec);
                        return d / "ro" / "doc.md";
                      },
                      false},
        ImageSaveCase{"RemovedFolder", [](const fs::path& d) { return d / "gone" / "doc.md"; }, false},
        // The images are placed, then the write fails: they go again.
        ImageSaveCase{"TargetIsAFolder",
                      [](const fs::path& d) {
                        fs::create_directories(d / "dir" / "doc.md");
                        return d / "dir" / "doc.md";
                      },
                      false}),
    [](const ::testing::TestParamInfo<ImageSaveCase>& info) { return std::string(info.param.name); });

TEST_F(RecoveryOffer, TouchingTheWindowWhileADialogIsOpenEndsTheOffer) {
  fs::path first = copy("1-aaaa.json", "first\n", std::nullopt);
  copy("2-bbbb.json", "second\n", std::nullopt);
  win.emplace(open_window());
  ASSERT_EQ(messages().size(), 1u);
  ui::Window& window = win->window();
  // Types into the document behind the open dialog, so the window now holds work that a restore
  // would overwrite.
  e().block_editors.at(0).update(t.app(), [&](block_editor::BlockEditor& b, ui::Context<block_editor::BlockEditor>& c) {
    b.replace_text_in_range(std::nullopt, "mine", window, c);
  });
  t.run_until_parked();
  // Restore is pressed, yet it must do nothing: the typed text stays, the copy is kept and the
  // second copy is not offered.
  press(0);
  EXPECT_EQ(messages().size(), 1u);
  EXPECT_TRUE(fs::exists(first));
  EXPECT_EQ(e().block_editors.at(0).read(t.app()).block_data().text, "mine");
  EXPECT_EQ(e().document_path(t.app()), "untitled.md");  // no start-up document either
}

TEST_F(RecoveryOffer, DamagedCopiesAreReportedAndKept) {
  write_file(drafts / "1-bad.json", "{not json");
  win.emplace(open_window());
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].title, kUnavailableTitle);
  EXPECT_TRUE(messages()[0].text.starts_with((drafts / "1-bad.json").string() + ": "));
  EXPECT_TRUE(messages()[0].text.ends_with(dr::kKeptSuffix));
  // Only acknowledges the report; start-up then goes on to its document.
  press(0);
  EXPECT_TRUE(fs::exists(drafts / "1-bad.json"));
  EXPECT_EQ(source(), "# Start document\n");
}

TEST_F(RecoveryOffer, AFolderThatCannotBeScannedIsReportedAndStartUpGoesOn) {
  fs::remove_all(drafts);
  // A regular file now stands where the folder should be, so listing it fails.
  write_file(drafts, "not a folder");
  win.emplace(open_window());
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].title, kUnavailableTitle);
  press(0);
  EXPECT_EQ(source(), "# Start document\n");
  EXPECT_TRUE(fs::is_regular_file(drafts));
}

TEST_F(RecoveryOffer, WithoutAPerUserFolderNothingIsOffered) {
  copy("1-aaaa.json", "first\n", std::nullopt);
  // The copy exists but can no longer be located. This has to happen before the window opens,
  // because the scan belongs to its start-up.
  unsetenv("APPDATA");
  win.emplace(open_window());
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(source(), "# Start document\n");
}

// A first start with nothing to open: the setup dialog waits until the offer
// is done, and is not shown at all once copies were offered.
TEST_F(RecoveryOffer, TheFirstRunSetupWaitsForTheOffer) {
  editor_app_dialogs::install_dialogs(t.app());
  // Asks for a redraw, lets pending work run and asks once more, so a setup dialog that was merely
  // waiting for a frame gets its chance to appear before the check.
  auto setup_shown = [&] {
    win->update([](EditorApp&, ui::Window&, Ctx& cx) { cx.notify(); });
    t.run_until_parked();
    win->update([](EditorApp&, ui::Window&, Ctx& cx) { cx.notify(); });
    return editor_app_dialogs::onboarding(const_cast<EditorApp&>(e()), t.app()).has_value();
  };
  copy("1-aaaa.json", "first\n", std::nullopt);
  win.emplace(open_window(std::nullopt));
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_FALSE(setup_shown());  // not beside the question
  press(2);                     // Later
  EXPECT_FALSE(setup_shown());
}

// The counterpart of the test above: the same window with an empty drafts folder does get the
// setup dialog, so its absence there is due to the offer.
TEST_F(RecoveryOffer, WithNothingToOfferTheFirstRunSetupFollows) {
  editor_app_dialogs::install_dialogs(t.app());
  win.emplace(open_window(std::nullopt));
  EXPECT_TRUE(messages().empty());
  win->update([](EditorApp&, ui::Window&, Ctx& cx) { cx.notify(); });
  t.run_until_parked();
  win->update([](EditorApp&, ui::Window&, Ctx& cx) { cx.notify(); });
  EXPECT_TRUE(editor_app_dialogs::onboarding(const_cast<EditorApp&>(e()), t.app()).has_value());
}

}  // namespace
}  // namespace nuv::draft_recovery_window
