// The window's dialogs, banners and small windows through a headless window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app_state/settings.h"
#include "editor_app/tests/window.h"
#include "editor_app_dialogs/dialogs.h"
#include "editor_app_dialogs/windows.h"
#include "onboarding/first_run.h"

namespace editor_app_dialogs {
namespace {

using nuv::editor_app::testing::WindowFixture;
namespace be = block_editor;
namespace ead = editor_app_diagrams;

// A file that cannot be opened gives an empty string instead of an exception, so a missing export
// shows up as a failed content check.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test a headless editor window with the dialogs installed and a scratch folder of its
// own. The helpers look the dialog state up again at each call, so they see what the last key or
// click has changed.
class Dialogs : public ::testing::Test {
 protected:
  // Both members are already built when this body runs. The first-run claim comes before the
  // dialogs are installed, so that they find it taken.
  Dialogs() {
    // The first-run offer belongs to the onboarding tests; here it is taken.
    if (auto folder = app_state::app_data_dir()) onboarding::claim_first_run(*folder);
    install_dialogs(f.app.app());
    std::filesystem::create_directories(folder_);
  }
  // The error code overload keeps a failed removal from throwing out of a destructor.
  ~Dialogs() override {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  // An element counts as shown if it has bounds in the window, so the tests look at what was laid
  // out, not only at flags.
  bool shown(std::string_view id) const { return f.win->bounds(id).has_value(); }
  DialogState& state() { return dialog_state(f.app.app(), f.w().window_id); }
  // Needs an open dialog, as the optional is not checked here; tests assert that it is set before
  // they read through this.
  const DiagramExportDialog& dialog() { return *state().diagram_export; }
  // The focus stop holding the focus, or -1.
  int focused_control() {
    // Covers the nine control stops only. The dialog's own focus handle is not among them, so
    // right after opening the result is -1.
    for (std::size_t i = 0; i < 9; ++i)
      if (dialog().control_focus[i].is_focused(f.win->window())) return int(i);
    return -1;
  }
  // Brings up the export dialog for a document with one diagram; format 1 is PNG and 0 is SVG. The
  // document gets a path in the scratch folder, as if it had been saved there.
  void open_export(std::uint8_t format) {
    f.open("# Diagram\n\n```mermaid\nflowchart TD\n  A --> B\n```\n", (folder_ / "notes.md").string());
    f.win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>&) { e.saved_path = (folder_ / "notes.md").string(); });
    f.emit(1, be::events::ExportDiagram{format});
  }

  // The process id keeps test processes that run at the same time out of each other's folder.
  const std::filesystem::path folder_ =
      std::filesystem::temp_directory_path() / ("nuv-dialogs-tests-" + std::to_string(::getpid()));
  WindowFixture f;
};

// Checks the starting choices for PNG: light appearance, opaque background and a scale of 2.
TEST_F(Dialogs, DiagramExportOpensFocusedWithTheWindowsAppearance) {
  open_export(1);
  ASSERT_TRUE(state().diagram_export);
  EXPECT_TRUE(shown("diagram-export-dialog"));
  // The dialog as a whole has the focus, not one of its controls, which is why the first Tab in
  // the tests below lands on control 0.
  EXPECT_TRUE(dialog().dialog_focus.is_focused(f.win->window()));
  const auto& s = dialog().state;
  EXPECT_TRUE(mermaid_export::export_is_png(s.options));
  EXPECT_FALSE(mermaid_export::export_is_dark(s.options));
  EXPECT_FALSE(mermaid_export::export_is_transparent(s.options));
  EXPECT_EQ(mermaid_export::export_scale(s.options), 2);
  // The number in the id is a position, not the factor; a later test clicks this same button and
  // gets a scale of 4.
  EXPECT_TRUE(shown("scale#2"));
}

// Walks the whole focus ring in both directions for both formats.
TEST_F(Dialogs, DiagramExportTabCyclesThroughItsControls) {
  struct Case {
    std::uint8_t format;
    std::vector<int> order;
  };
  // SVG has no scale buttons, so its stops 4 to 6 are left out and Tab goes from 3 straight to 7.
  for (const Case& c : {Case{1, {0, 1, 2, 3, 4, 5, 6, 7, 8}}, Case{0, {0, 1, 2, 3, 7, 8}}}) {
    open_export(c.format);
    EXPECT_EQ(shown("scale#0"), c.format == 1);
    for (int expected : c.order) {
      f.win->keystrokes("tab");
      EXPECT_EQ(focused_control(), expected) << int(c.format);
    }
    // One more Tab after the last stop returns to the first, and Shift+Tab from there goes back to
    // the last.
    f.win->keystrokes("tab");
    EXPECT_EQ(focused_control(), c.order.front());
    f.win->keystrokes("shift-tab");
    EXPECT_EQ(focused_control(), c.order.back());
    // Closing here lets the next format start with a new dialog and no control focused.
    f.win->keystrokes("escape");
    EXPECT_FALSE(state().diagram_export);
  }
}

// Runs as one sequence on one dialog, so each step starts from the options the steps before it
// have left.
TEST_F(Dialogs, DiagramExportKeysAndClicks) {
  open_export(1);
  // Enter on an option selects it and leaves the dialog open.
  f.win->keystrokes("tab tab enter");
  ASSERT_TRUE(state().diagram_export);
  // The first Tab reaches control 0 and the second control 1, which is the dark appearance. Were
  // Enter also taken by the dialog itself, it would start the export, and the busy check below
  // would catch that.
  EXPECT_TRUE(mermaid_export::export_is_dark(dialog().state.options));
  EXPECT_FALSE(dialog().state.busy);
  f.win->click("background#1");
  EXPECT_TRUE(mermaid_export::export_is_transparent(dialog().state.options));
  // Position 2, counted from 0, stands for the scale of 4.
  f.win->click("scale#2");
  EXPECT_EQ(mermaid_export::export_scale(dialog().state.options), 4);
  // A press on the backdrop outside the card keeps the dialog.
  f.win->click_at({4, 4});
  EXPECT_TRUE(state().diagram_export);
  // While preparing, options and Save do nothing; Escape still closes.
  state().diagram_export->state.busy = true;
  // The appearance is dark at this point, so a click that took effect would turn it light and be
  // noticed.
  f.win->click("appearance#0");
  EXPECT_TRUE(mermaid_export::export_is_dark(dialog().state.options));
  f.win->keystrokes("escape");
  EXPECT_FALSE(state().diagram_export);
  // Closing must give the focus back to the editor, or typing would go nowhere.
  EXPECT_TRUE(f.w().focus_handle.is_focused(f.win->window()));
  // Enter on Cancel closes.
  open_export(0);
  // Going backwards from the dialog's own focus, the first step reaches stop 8 and the second stop
  // 7, which is Cancel.
  f.win->keystrokes("shift-tab shift-tab enter");
  EXPECT_FALSE(state().diagram_export);
}

// Follows an export from the key press to the file on disk and the message in the status line.
TEST_F(Dialogs, DiagramExportWritesTheChosenFile) {
  open_export(0);
  const auto target = folder_ / "picked.svg";
  // The answer is queued before the key press, so the save request finds it waiting.
  f.app.dialogs().answer_save_file(target.string());
  // With the focus still on the dialog and no control chosen, Enter means Save.
  f.win->keystrokes("enter");
  // The export goes on in tasks after the key press, so they have to run out before the file and
  // the closed dialog can be checked.
  f.app.run_until_parked();
  EXPECT_FALSE(state().diagram_export);
  // Shows that the path came through the save dialog and was not chosen without asking.
  ASSERT_FALSE(f.app.dialogs().requests().empty());
  const std::string svg = read_file(target);
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_EQ(f.w().status_message, "Diagram exported");
}

// The dialog was opened for one version of the diagram, and Save must not write out another. The
// refusal keeps the dialog open with a message.
TEST_F(Dialogs, DiagramExportRefusesAChangedDiagramUntilAnOptionChanges) {
  open_export(0);
  // The document changes under the open dialog.
  f.win->update([](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
    // Only the arrow's target changes, from B to C, so the diagram is still in the same place and
    // differs in its text alone.
    e.replace_document_from_markdown("# Diagram\n\n```mermaid\nflowchart TD\n  A --> C\n```\n", cx);
    e.mark_changed();
  });
  f.win->click("diagram-export-save");
  ASSERT_TRUE(state().diagram_export);
  EXPECT_EQ(dialog().state.message, std::string(ead::kExportChangedBeforeSave));
  EXPECT_TRUE(shown("diagram-export-error"));
  f.win->click("appearance#1");
  // Choosing an option takes the message away, both from the state and from the screen.
  EXPECT_FALSE(dialog().state.message);
  EXPECT_FALSE(shown("diagram-export-error"));
}

// ---- Update banners ---------------------------------------------------------------

class UpdateBanners : public Dialogs {
 protected:
  // The banners read this application-wide controller, so the tests steer them by writing to it
  // directly.
  UpdateController& controller() { return f.app.app().global<UpdateController>(); }
  // Writing to the controller alone would not redraw the window, hence the notify. Unless told
  // otherwise, each call also brings back a banner dismissed earlier.
  void set(UpdateStatus status, bool dismissed = false) {
    controller().status = std::move(status);
    controller().banner_dismissed = dismissed;
    f.win->update([](EditorApp&, ui::Window&, ui::Context<EditorApp>& cx) { cx.notify(); });
  }
  // Together with the 250 bytes set in direct(), the size of 1000 makes a download that is a
  // quarter done.
  static UpdateRelease release() {
    UpdateRelease r;
    r.version = {1, 18, 0, "beta.1", ""};
    r.download_page_url = "https://example.org/nuv/download";
    r.package_size = 1000;
    return r;
  }
  // The release can be left out to cover a phase that has nothing to offer; the table below
  // expects no banner then, even for Available.
  static UpdateStatus direct(DirectUpdatePhase phase, bool with_release = true) {
    DirectUpdate u;
    if (with_release) u.release = release();
    u.phase = phase;
    u.downloaded = 250;
    return UpdateStatus{UpdateStatus::Direct{u}};
  }
};

// All rows run in the same window, so each one also checks that the banner and controls of the row
// before it are gone.
TEST_F(UpdateBanners, StatesDecideTheBannerAndItsControls) {
  using P = DirectUpdatePhase;
  struct Case {
    const char* name;
    UpdateStatus status;
    bool dismissed;
    const char* banner;  // nullptr: none
    // Dismissing is expected only where an update waits for the user, available or ready to
    // install. Progress is expected only while downloading.
    bool dismiss, progress;
  };
  const Case cases[] = {
      {"not checked", UpdateStatus{}, false, nullptr, false, false},
      {"up to date", UpdateStatus{UpdateStatus::UpToDate{}}, false, nullptr, false, false},
      {"check failed", UpdateStatus{UpdateStatus::CheckFailed{"offline"}}, false, nullptr, false, false},
      {"available", UpdateStatus{UpdateStatus::Available{release()}}, false, "update-available-banner", true, false},
      {"available, dismissed", UpdateStatus{UpdateStatus::Available{release()}}, true, nullptr, false, false},
      {"direct without release", direct(P::Available, false), false, nullptr, false, false},
      {"direct available", direct(P::Available), false, "direct-update-banner", true, false},
      {"downloading", direct(P::Downloading), false, "direct-update-banner", false, true},
      {"verifying", direct(P::Verifying), false, "direct-update-banner", false, false},
      {"ready", direct(P::ReadyToInstall), false, "direct-update-banner", true, false},
      {"failed", direct(P::Failed), false, "direct-update-banner", false, false},
      {"direct dismissed", direct(P::ReadyToInstall), true, nullptr, false, false},
  };
  for (const Case& c : cases) {
    set(c.status, c.dismissed);
    // Both banners are checked in every row, so showing the wrong one fails as well. The null test
    // must come first, since a std::string cannot be built from a null pointer.
    EXPECT_EQ(shown("update-available-banner"), c.banner && std::string(c.banner) == "update-available-banner") << c.name;
    EXPECT_EQ(shown("direct-update-banner"), c.banner && std::string(c.banner) == "direct-update-banner") << c.name;
    EXPECT_EQ(shown("update-banner:dismiss"), c.dismiss) << c.name;
    EXPECT_EQ(shown("update-banner-progress"), c.progress) << c.name;
  }
}

TEST_F(UpdateBanners, TextsFollowThePhaseAndVersion) {
  // The fourth field follows a hyphen and the fifth a plus sign; an empty one brings no separator
  // with it.
  EXPECT_EQ(version_text({1, 18, 0, "beta.1", ""}), "1.18.0-beta.1");
  EXPECT_EQ(version_text({2, 0, 1, "", "build.7"}), "2.0.1+build.7");
  using P = DirectUpdatePhase;
  // Only the available, downloading and ready texts name the version; the others stand without it.
  const std::pair<P, const char*> texts[] = {
      {P::UpToDate, "NUV is up to date"},
      {P::Checking, "Checking for verified updates\u2026"},
      {P::Available, "NUV 1.18.0-beta.1 is available"},
      {P::Downloading, "Downloading NUV 1.18.0-beta.1\u2026"},
      {P::Verifying, "Verifying the downloaded update\u2026"},
      {P::ReadyToInstall, "NUV 1.18.0-beta.1 is ready to install"},
      {P::PreparingRestart, "Preparing to save documents and restart\u2026"},
      {P::Installing, "Installing the update\u2026"},
      {P::Failed, "Update could not be completed"},
  };
  for (const auto& [phase, text] : texts)
    EXPECT_EQ(update_status_text(std::get<UpdateStatus::Direct>(direct(phase).value).update), text);
  // Without a release the version is empty but the phase's text stands.
  EXPECT_EQ(update_status_text(DirectUpdate{}), "NUV is up to date");
  // The phase is set but there is no release, so the text must not depend on one.
  EXPECT_EQ(update_status_text(DirectUpdate{std::nullopt, 0, std::nullopt, P::Checking}),
            "Checking for verified updates\u2026");
}

// Requests are only recorded here and never carried out, so the controller's settings change just
// where the test sets them.
TEST_F(UpdateBanners, ButtonsReachTheControllerAndTheDownloadPage) {
  std::vector<UpdateRequest> requests;
  controller().on_request = [&](UpdateRequest r) { requests.push_back(r); };
  set(direct(DirectUpdatePhase::ReadyToInstall));
  f.win->click("direct-update:install");
  f.win->click("direct-update:auto-download");
  // The auto-download switch starts off, so its first press asks to turn it on.
  EXPECT_EQ(requests, (std::vector{UpdateRequest::InstallAndRestart, UpdateRequest::TurnAutoDownloadOn}));
  // The switch asks for the opposite of what it shows, however often it is
  // pressed before the controller answers.
  controller().auto_download = true;
  set(direct(DirectUpdatePhase::ReadyToInstall));
  requests.clear();
  f.win->click("direct-update:auto-download");
  f.win->click("direct-update:auto-download");
  // The setting was not changed between the two presses, so both ask for the same thing. A switch
  // that kept its own state would have asked for Off and then On.
  EXPECT_EQ(requests, (std::vector{UpdateRequest::TurnAutoDownloadOff, UpdateRequest::TurnAutoDownloadOff}));
  // Without in-editor installation there is no auto-download switch.
  controller().installer_error = "The installer is missing";
  set(direct(DirectUpdatePhase::Available));
  EXPECT_TRUE(shown("direct-update:download"));
  // Downloading by hand stays possible; only the switch goes.
  EXPECT_FALSE(shown("direct-update:auto-download"));

  set(UpdateStatus{UpdateStatus::Available{release()}});
  f.win->click("update-available-banner:download");
  // This banner opens the release's page instead of sending a request. The count is asserted first
  // because the next line reads the first element.
  ASSERT_EQ(f.app.opened_uris().size(), 1u);
  EXPECT_EQ(f.app.opened_uris()[0], "https://example.org/nuv/download");
}

TEST_F(UpdateBanners, DismissByKeyboardAndBackWhenCleared) {
  set(UpdateStatus{UpdateStatus::Available{release()}});
  // The handle exists once the banner has been drawn, so it is read after set().
  const ui::FocusHandle dismiss = *state().dismiss_focus;
  f.win->update([&](EditorApp&, ui::Window& w, ui::Context<EditorApp>&) { dismiss.focus(w); });
  f.win->keystrokes("space");
  EXPECT_TRUE(controller().banner_dismissed);
  EXPECT_FALSE(shown("update-available-banner"));
  // Clearing the flag is enough to bring the banner back with the same status; the second
  // dismissal then goes by mouse.
  controller().banner_dismissed = false;
  set(controller().status);
  EXPECT_TRUE(shown("update-available-banner"));
  f.win->click("update-banner:dismiss");
  EXPECT_TRUE(controller().banner_dismissed);
}

// ---- Print dialog ----------------------------------------------------------------

TEST_F(Dialogs, PrintDialogPicksAPrinterPrintsAndCancels) {
  // The hook is replaced by a counter, so no print job is started by the test.
  int prints = 0;
  auto& hooks = f.app.app().global<nuv::editor_app::EditorAppHooks>();
  hooks.start_print = [&](EditorApp&, ui::Window&, ui::Context<EditorApp>&) { ++prints; };
  auto open_dialog = [&] {
    // The dialog is opened by its flag alone, and the notify gets it drawn.
    f.win->update([](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
      e.print_dialog_open = true;
      cx.notify();
    });
  };
  EXPECT_FALSE(shown("printers-scroll-container"));
  // No printers named: the list says so.
  open_dialog();
  EXPECT_TRUE(shown("printers-scroll-container"));
  EXPECT_FALSE(shown("print-dialog-printer#0"));
  // The printers come from a global that was not set before, which is the empty case checked
  // above.
  f.app.app().set_global(AvailablePrinters{{"Office", "Home"}});
  open_dialog();
  f.win->click("print-dialog-printer#1");
  // Positions count from 0, so 1 is the second printer. Picking one leaves the dialog open.
  EXPECT_EQ(f.w().selected_printer, "Home");
  EXPECT_TRUE(f.w().print_dialog_open);
  // Print starts the job and leaves the dialog to its result.
  f.win->click("print-dialog-print");
  EXPECT_EQ(prints, 1);
  EXPECT_TRUE(f.w().print_dialog_open);
  f.win->click("print-dialog-cancel");
  EXPECT_FALSE(f.w().print_dialog_open);
  EXPECT_FALSE(shown("printers-scroll-container"));
  // Cancel closes the dialog but does not take back the chosen printer.
  EXPECT_EQ(f.w().selected_printer, "Home");
  EXPECT_EQ(kNoPrinters, "No printers detected. Print will use system default.");
}

// ---- Help and about --------------------------------------------------------------

TEST_F(Dialogs, HelpSectionsSelectOnRelease) {
  f.win->dispatch(editor_host::OpenHelp{});
  const auto ids = f.app.app().window_ids();
  // The editor and the guide make two windows, and the newest id comes last.
  ASSERT_EQ(ids.size(), 2u);
  ui::test::AnyTestWindow help(f.app, ids.back());
  EXPECT_EQ(help.native().title(), "NUV User Guide");
  EXPECT_EQ(f.win->root().status_message, kHelpOpened);
  // Each time the guide is asked for, another window opens.
  f.win->dispatch(editor_host::OpenHelp{});
  EXPECT_EQ(f.app.app().window_ids().size(), 3u);
  help.mouse_move({1, 1});
  // Reads the section from the help window's own state; the update gives a wrapped result, which
  // the checks unwrap with a star.
  auto section = [&] {
    return ui::WindowHandle<HelpWindow>(help.id()).update(f.app.app(), [](HelpWindow& h, ui::Window&, ui::Context<HelpWindow>&) {
      return h.section;
    });
  };
  EXPECT_EQ(*section(), 0);
  EXPECT_TRUE(help.bounds("help-navigation-scroll"));
  EXPECT_TRUE(help.bounds("help-header-title"));
  EXPECT_TRUE(help.bounds("help-header-subtitle"));
  EXPECT_EQ(kHelpHeaderTitle, "NUV Help");
  EXPECT_EQ(kHelpHeaderSubtitle, "Local-first document editor");
  for (unsigned i = 0; i < 7; ++i) EXPECT_TRUE(help.bounds("help-section#" + std::to_string(i))) << i;
  help.click("help-section#3");
  EXPECT_EQ(*section(), 3);
  EXPECT_EQ(help_topics()[3].entries.size(), 5u);
  // A press that starts on another button and is released over "Review".
  help.mouse_down(help.bounds("help-section#1")->center());
  help.mouse_up(help.bounds("help-section#4")->center());
  // The button under the release decides, not the one under the press, so the section goes from 3
  // to 4 and not to 1.
  EXPECT_EQ(*section(), 4);
  // A press released outside all buttons, and other buttons, change nothing.
  help.mouse_down(help.bounds("help-section#2")->center());
  help.mouse_up(help.bounds("help-content-scroll")->center());
  help.click_at(help.bounds("help-section#6")->center(), {}, 1, ui::MouseButton::Right);
  // Had either step above counted, the section would now be 2 or 6.
  EXPECT_EQ(*section(), 4);
  // Keyboard shortcuts: eight entries, the last with the F1 badge and the only icon.
  help.click("help-section#6");
  const auto entries = help_topics()[6].entries;
  ASSERT_EQ(entries.size(), 8u);
  EXPECT_EQ(entries.back().shortcut, "F1");
  // The bound stops one short of the end, so the last entry, the one with an icon, is left out.
  for (std::size_t i = 0; i + 1 < entries.size(); ++i) EXPECT_EQ(entries[i].icon, kNoHelpIcon);
  // Listed in the order of the sections; positions 3 and 6 repeat the 5 and 8 checked above.
  const std::size_t counts[] = {9, 17, 10, 5, 6, 6, 8};
  for (std::size_t t = 0; t < 7; ++t) EXPECT_EQ(help_topics()[t].entries.size(), counts[t]) << t;
}

// The appearance is set before the window is opened, and the last check reads it from the About
// window itself.
TEST_F(Dialogs, AboutOpensInTheWindowsAppearance) {
  f.win->update([](EditorApp& e, ui::Window&, ui::Context<EditorApp>&) { e.dark_appearance = true; });
  auto& hooks = f.app.app().global<nuv::editor_app::EditorAppHooks>();
  f.win->update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { hooks.open_about(e, w, cx); });
  const auto ids = f.app.app().window_ids();
  ASSERT_EQ(ids.size(), 2u);
  ui::test::AnyTestWindow about(f.app, ids.back());
  EXPECT_EQ(about.native().title(), "About NUV");
  EXPECT_EQ(about.native().bounds(), (ui::Bounds{{260, 180}, {520, 360}}));
  EXPECT_EQ(f.win->root().status_message, kAboutOpened);
  EXPECT_EQ(f.win->root().status_kind, 0);
  // Each About opens another window and says so again.
  f.win->update([](EditorApp& e, ui::Window&, ui::Context<EditorApp>&) { e.status_message.clear(); });
  // The status text has just been cleared, so finding it again below proves that the second
  // opening wrote it.
  f.win->update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { hooks.open_about(e, w, cx); });
  EXPECT_EQ(f.app.app().window_ids().size(), 3u);
  EXPECT_EQ(f.win->root().status_message, kAboutOpened);
  about.mouse_move({1, 1});
  EXPECT_TRUE(about.bounds("about-nuv-window"));
  auto dark = ui::WindowHandle<AboutWindow>(about.id()).update(
      f.app.app(), [](AboutWindow& a, ui::Window&, ui::Context<AboutWindow>&) { return a.dark; });
  EXPECT_TRUE(*dark);
}

}  // namespace
}  // namespace editor_app_dialogs
