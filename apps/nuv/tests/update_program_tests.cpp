// The update client in the program's shell around the real editor view,
// headless: the banner after a plain manifest check over real HTTPS, a
// window session written by the restart and restored at the next launch,
// and "Install and restart" through the quit pass's prompts.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "seen_profile.h"
#include "app_runtime/main_window.h"
#include "app_runtime/program.h"
#include "editor_app_dialogs/update_state.h"
#include "nuv/editor_program.h"
#include "platform/os/process.h"
#include "platform/ui/test/test_app.h"
#include "tls_test_server.h"
#include "update_controller/update_controller.h"
#include "update_lifecycle/update_lifecycle.h"
#include "update_session/session_store.h"

namespace {

namespace ui = platform::ui;
namespace ar = app_runtime;
namespace fs = std::filesystem;
namespace wu = nuv_windows_update;
using nuv::editor_app::EditorApp;
using update_controller::UpdateController;
using update_controller::UpdatePhase;

// The update that DirectBackend offers. Its version is above the 1.17.127 that install() sets as
// running, so it counts as newer. The address is only carried along, since the fake download
// fetches nothing.
wu::VerifiedUpdate release_1_18() {
  wu::VerifiedUpdate r;
  r.version = platform::base::parse_semver("1.18.0").value();
  r.artifact_url = platform::url::parse("https://updates.example.test/p.msi").value();
  r.sha256 = std::string(64, 'a');
  r.size_bytes = 1000;
  r.envelope = "signed";
  return r;
}

// Tallies how handoffs end. The backend and its handoffs share one through a shared_ptr, so a test
// can still read the counts after a handoff has been destroyed.
struct Handover {
  int commits = 0;
  int dropped = 0;
};

// Stands in for the step that starts the installer and records only how it ended. Committing adds
// to commits and sets used; being destroyed without a commit adds to dropped. A restart that is
// called off therefore shows as dropped 1, commits 0.
struct FakeHandoff final : wu::UpdateHandoff {
  std::shared_ptr<Handover> record;
  bool used = false;
  explicit FakeHandoff(std::shared_ptr<Handover> r) : record(std::move(r)) {}
  ~FakeHandoff() override {
    if (!used) ++record->dropped;
  }
  bool keeps_running(int) override { return false; }
  std::expected<void, std::string> commit() override {
    used = true;
    ++record->commits;
    return {};
  }
};

// A backend whose every step succeeds at once, with no network and no package on disk, so the
// tests can walk the controller from Available through ReadyToInstall to Installing without
// waiting on anything outside.
struct DirectBackend final : wu::UpdateBackend {
  std::shared_ptr<Handover> record = std::make_shared<Handover>();
  bool is_available() const override { return true; }
  std::optional<std::string> unavailable_reason() const override { return std::nullopt; }
  bool can_reuse_package() const override { return true; }
  std::optional<std::string> reuse_package_reason() const override { return std::nullopt; }
  bool can_auto_download() const override { return true; }
  std::optional<std::string> auto_download_reason() const override { return std::nullopt; }
  std::expected<std::optional<wu::VerifiedUpdate>, std::string> check() override { return release_1_18(); }
  std::expected<wu::DownloadedPackage, std::string> download(const wu::VerifiedUpdate& r, wu::CancelFlag,
                                                             wu::Progress progress) override {
    // Reports the whole size in a single step, 1000 of 1000 bytes. The cancel flag is ignored, and
    // the package path is just a name: no file is written there.
    progress(r.size_bytes);
    return wu::DownloadedPackage{r, "C:\\Temp\\nuv-update-x\\package.msi"};
  }
  std::expected<void, std::string> verify(const wu::DownloadedPackage&) override { return {}; }
  std::expected<std::unique_ptr<wu::UpdateHandoff>, std::string> hand_over(const wu::DownloadedPackage&,
                                                                           const wu::HandoverRequest& request) override {
    // Kept so that a test can compare the transaction asked for here with the one in the session
    // file.
    last_request = request;
    return std::unique_ptr<wu::UpdateHandoff>(new FakeHandoff(record));
  }
  wu::HandoverRequest last_request;
};

// Runs the program's shell headless in a profile of its own. A test writes whatever session it
// needs, calls install() with its backend, then start_at_launch, and lets the app settle with
// run_until_parked before it looks at results.
class UpdateProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nuv_program::prepare_application(t.app());
    // Quitting only raises a counter, so a test can see that the editor would have quit while the
    // app stays alive to be examined.
    ar::set_application_control(t.app(), {{}, [this] { ++quits; }});
    nuv_program::register_application_listeners(t.app(), slot, quitting);
  }
  // Kept out of SetUp because each test brings its own backend and some write a session first. The
  // running version is fixed: lower than the 1.18.0 on offer and equal to the new_version of the
  // session restored below. A test that gives no manifest address gets one on the local machine,
  // so its check never goes out to a network.
  void install(update_lifecycle::Config config) {
    config.running_version = "1.17.127";
    if (config.manifest_url.empty()) config.manifest_url = "https://127.0.0.1:1/none";
    update_lifecycle::install_updates(t.app(), std::move(config));
  }
  // The cast is unchecked, so id must be an open window whose root view is an EditorApp. The
  // reference is good only while that window stays open.
  EditorApp& editor(ui::WindowId id) { return *static_cast<EditorApp*>(t.app().window(id)->root().entity.cell()->value()); }
  ui::test::AnyTestWindow window(ui::WindowId id) { return ui::test::AnyTestWindow(t, id); }
  update_session::UpdateSessionStore store() const { return update_session::UpdateSessionStore::locate().value(); }
  // This is the dialogs' UpdateController, which holds the status shown and takes requests. It is
  // a different type from update_controller::UpdateController, the one the unqualified name means
  // in these tests.
  const editor_app_dialogs::UpdateController& record() { return t.app().global<editor_app_dialogs::UpdateController>(); }

  // Declared first because members are built in order: the environment must point at the test's
  // folder before TestApp exists. dir_ reads from profile_, so it has to follow it.
  nuv_program::testing::SeenProfile profile_{"nuv-update-program-"};
  const fs::path dir_ = profile_.path();
  ui::test::TestApp t;
  ar::MainWindowSlot slot = ar::make_main_window_slot();
  ar::QuitFlag quitting = ar::make_quit_flag();
  int quits = 0;
};

TEST_F(UpdateProgramTest, PlainCheckShowsTheManualBannerUntilDismissed) {
  using platform::http::test::Reply;
  // Gives the same answer to every request, whatever its path. Content-Length is computed from the
  // body, so the manifest can be edited without touching the header.
  platform::http::test::TlsTestServer server([](const std::string&) {
    const std::string body =
        R"({"schema":"tormelay.update-manifest.v1","updateAvailable":true,"release":{"version":"1.18.0",)"
        R"("artifact":{"format":"msi","url":"https://downloads.example.test/nuv-1.18.0.msi","sha256":")" +
        std::string(64, 'b') + R"("}}})";
    return Reply{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body};
  });
  update_lifecycle::Config config;
  config.manifest_url = server.url("/api/inst/v1/apps/nuv/manifest");
  config.extra_ca_file = server.ca_file();
  // With no installer available the check can only announce the release. The reason given here is
  // the text expected back in installer_error.
  config.backend = std::make_shared<wu::UnavailableBackend>(std::string(platform::update_os::kNotAvailable));
  install(config);
  ar::start_at_launch(std::nullopt, slot, t.app());
  t.run_until_parked();
  ASSERT_TRUE(slot->window);
  ASSERT_TRUE(std::holds_alternative<editor_app_dialogs::UpdateStatus::Available>(record().status.value));
  EXPECT_EQ(record().installer_error, std::string(platform::update_os::kNotAvailable));
  ui::Window& w = *t.app().window(*slot->window);
  EXPECT_TRUE(w.element_bounds("update-available-banner"));
  window(*slot->window).click("update-banner:dismiss");
  t.run_until_parked();
  EXPECT_FALSE(w.element_bounds("update-available-banner"));
  EXPECT_TRUE(UpdateController::global(t.app()).banner_dismissed());
  // A check that finds the same release keeps it hidden.
  record().on_request(editor_app_dialogs::UpdateRequest::CheckNow);
  t.run_until_parked();
  EXPECT_FALSE(w.element_bounds("update-available-banner"));
}

// Plays the launch after an update: an armed session of two windows is on disk before the program
// starts, and both must come back with their mode and zoom, after which the file is gone.
TEST_F(UpdateProgramTest, ArmedSessionReopensItsWindowsAndIsAcknowledged) {
  const fs::path doc = dir_ / "notes.md";
  std::ofstream(doc) << "# Notes\n\nSome text.\n";
  // Yields the id of a process that has certainly ended, as the old editor has after a restart.
  // The child leaves by _exit so that it runs none of the test program's exit handlers, and
  // waitpid reaps it, since until then its id would still be in use.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  update_session::UpdateSession s;
  s.transaction_id = "00112233445566778899aabbccddeeff";
  s.owner_pid = static_cast<std::uint32_t>(child);
  s.executable = platform::os::current_executable_path().value();
  s.old_version = "1.17.100";
  // Equal to the running version from install(), so this launch is the updated program the session
  // was waiting for.
  s.new_version = "1.17.127";
  s.armed = true;
  // An index into windows: 1 is the untitled one, which is why the slot is expected to hold
  // windows[1] after the start.
  s.active_window = 1;
  update_session::WindowSession with_doc;
  with_doc.active_file = doc.string();
  with_doc.files = {doc.string()};
  // The session has its own names for the modes: "markup" comes back as Source, and "meta", used
  // for the second window, as Flow.
  with_doc.mode = "markup";
  with_doc.zoom = 1.25f;
  update_session::WindowSession untitled;
  untitled.mode = "meta";
  s.windows = {with_doc, untitled};
  ASSERT_TRUE(store().write_pending(s));

  update_lifecycle::Config config;
  config.backend = std::make_shared<wu::UnavailableBackend>("off");
  install(config);
  ar::start_at_launch(std::nullopt, slot, t.app());
  t.run_until_parked();
  const auto windows = ar::main_windows(t.app());
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(slot->window, windows[1]);
  EXPECT_EQ(editor(windows[0]).view_mode, nuv::editor_app::ViewMode::Source);
  EXPECT_FLOAT_EQ(editor(windows[0]).zoom, 1.25f);
  EXPECT_EQ(editor(windows[1]).view_mode, nuv::editor_app::ViewMode::Flow);
  // Both windows reported; the controller acknowledged and removed the session.
  t.run_until_parked();
  EXPECT_FALSE(fs::exists(store().session_path()));
  EXPECT_FALSE(UpdateController::global(t.app()).restored_session());
}

TEST_F(UpdateProgramTest, UnreadableSessionOpensOnePlainWindowThatSaysSo) {
  // Opening a file for writing doesn't create its folder, and here no write_pending call has come
  // before to do so.
  fs::create_directories(store().folder());
  // JSON cut off after the first key, so the file exists but can't be parsed.
  std::ofstream(store().session_path()) << "{\"schema\":";
  update_lifecycle::Config config;
  config.backend = std::make_shared<wu::UnavailableBackend>("off");
  install(config);
  ar::start_at_launch(std::nullopt, slot, t.app());
  t.run_until_parked();
  ASSERT_EQ(ar::main_windows(t.app()).size(), 1u);
  const std::string& status = editor(*slot->window).status_message;
  // Only the start and end of the message are checked; the reason between them comes from the
  // reader of the file and may change its wording.
  EXPECT_TRUE(status.starts_with("Update session could not be read: ")) << status;
  EXPECT_TRUE(status.ends_with(". The checkpoint has been kept.")) << status;
  EXPECT_TRUE(fs::exists(store().session_path()));
}

TEST_F(UpdateProgramTest, InstallAndRestartGoesThroughThePromptsAndQuits) {
  auto backend = std::make_shared<DirectBackend>();
  update_lifecycle::Config config;
  config.backend = backend;
  install(config);
  ar::start_at_launch(std::nullopt, slot, t.app());
  t.run_until_parked();
  ASSERT_TRUE(slot->window);
  const ui::WindowId id = *slot->window;
  UpdateController& c = UpdateController::global(t.app());
  ASSERT_EQ(c.phase(), UpdatePhase::Available);
  window(id).click("direct-update:download");
  t.run_until_parked();
  ASSERT_EQ(c.phase(), UpdatePhase::ReadyToInstall);

  // Cancel in the prompt: nothing is installed and the window stays editable.
  editor(id).unsaved_origin = true;
  window(id).click("direct-update:install");
  t.run_until_parked();
  ASSERT_FALSE(t.dialogs().requests().empty());
  EXPECT_EQ(t.dialogs().requests().back().text, "Save changes before installing the update and restarting NUV?");
  // Buttons are pressed by index: 2 is Cancel, and 1 further down is Don't Save.
  EXPECT_TRUE(t.dialogs().press_button(2));
  t.run_until_parked();
  EXPECT_EQ(c.phase(), UpdatePhase::ReadyToInstall);
  EXPECT_FALSE(c.error());
  // The handoff is made before the prompt is answered, so cancelling has to let go of it: one
  // dropped, none committed.
  EXPECT_EQ(backend->record->dropped, 1);
  EXPECT_EQ(backend->record->commits, 0);
  EXPECT_FALSE(fs::exists(store().session_path()));
  EXPECT_FALSE(editor(id).preparing_update);
  EXPECT_EQ(quits, 0);

  // Don't Save: the armed session is written, the helper committed, the editor quits.
  window(id).click("direct-update:install");
  t.run_until_parked();
  EXPECT_TRUE(t.dialogs().press_button(1));
  t.run_until_parked();
  EXPECT_EQ(backend->record->commits, 1);
  EXPECT_EQ(c.phase(), UpdatePhase::Installing);
  EXPECT_EQ(quits, 1);
  auto pending = store().read_pending();
  // There are two layers to test: whether the file could be read, and whether it held a session.
  // The message tells the two failures apart.
  ASSERT_TRUE(pending && *pending) << (pending ? "none" : pending.error());
  EXPECT_TRUE((*pending)->armed);
  // The installer's request and the saved session must carry the same transaction, which ties the
  // next launch to this update.
  EXPECT_EQ((*pending)->transaction_id, backend->last_request.transaction);
  EXPECT_EQ((*pending)->new_version, "1.18.0");
  EXPECT_EQ((*pending)->windows.size(), 1u);
  EXPECT_TRUE(editor(id).preparing_update);
  // A quit while installing does nothing.
  const int before = quits;
  ar::request_quit(quitting, t.app());
  t.run_until_parked();
  EXPECT_EQ(quits, before);
}

// A session file already on disk must block the restart early: no dialog, no handoff dropped or
// committed, and the file left as it was until the user discards it.
TEST_F(UpdateProgramTest, LeftoverSessionStopsTheRestartBeforeAnyPrompt) {
  auto backend = std::make_shared<DirectBackend>();
  update_lifecycle::Config config;
  config.backend = backend;
  install(config);
  ar::start_at_launch(std::nullopt, slot, t.app());
  t.run_until_parked();
  UpdateController& c = UpdateController::global(t.app());
  record().on_request(editor_app_dialogs::UpdateRequest::Download);
  t.run_until_parked();
  fs::create_directories(store().folder());
  std::ofstream(store().session_path()) << "left over";
  record().on_request(editor_app_dialogs::UpdateRequest::InstallAndRestart);
  t.run_until_parked();
  EXPECT_TRUE(t.dialogs().requests().empty());
  EXPECT_EQ(c.phase(), UpdatePhase::ReadyToInstall);
  EXPECT_EQ(c.error(), std::string(update_session::kUnfinishedSession));
  EXPECT_TRUE(fs::exists(store().session_path()));
  // Both counts are zero exactly when their sum is, as neither ever goes down.
  EXPECT_EQ(backend->record->dropped + backend->record->commits, 0);

  // The banner offers to discard the record; then the restart asks as usual.
  window(*slot->window).click("direct-update:discard-session");
  t.run_until_parked();
  EXPECT_FALSE(fs::exists(store().session_path()));
  EXPECT_FALSE(c.error());
  // Nothing in this test marks the document unsaved, so the restart reaches Installing without a
  // button being pressed.
  record().on_request(editor_app_dialogs::UpdateRequest::InstallAndRestart);
  t.run_until_parked();
  EXPECT_EQ(c.phase(), UpdatePhase::Installing);
  EXPECT_EQ(backend->record->commits, 1);
}

TEST_F(UpdateProgramTest, TheRecordOfARunningEditorIsNotDiscarded) {
  update_lifecycle::Config config;
  config.backend = std::make_shared<DirectBackend>();
  install(config);
  ar::start_at_launch(std::string((dir_ / "a.md").string()), slot, t.app());
  t.run_until_parked();
  update_session::UpdateSession s;
  s.transaction_id = "00112233445566778899aabbccddeeff";
  // The test's own process is the owner, so the owner is certainly still running. That is the
  // opposite of the ended child used for the restored session, and the discard must be refused
  // with the file kept.
  s.owner_pid = static_cast<std::uint32_t>(::getpid());
  s.executable = "/opt/nuv/nuv";
  s.old_version = "1.17.127";
  s.new_version = "1.18.0";
  s.windows.resize(1);
  ASSERT_TRUE(store().write_pending(s));
  update_lifecycle::discard_unfinished_session(t.app());
  t.run_until_parked();
  EXPECT_TRUE(fs::exists(store().session_path()));
  EXPECT_EQ(UpdateController::global(t.app()).error(), std::string(update_lifecycle::kSessionInUse));
}

}  // namespace
