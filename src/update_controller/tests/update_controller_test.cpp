// The controller's states with a scripted back end and manifest check; the
// UI framework's test application runs the background jobs and timers.
#include <gtest/gtest.h>

#include <deque>

#include "platform/ui/test/test_app.h"
#include "update_controller/update_controller.h"

namespace {

using namespace update_controller;
using nuv_windows_update::CancelFlag;
using nuv_windows_update::HandoverRequest;
using nuv_windows_update::Progress;
using nuv_windows_update::UpdateHandoff;
using P = UpdatePhase;

// A signed release that passes for well formed: the digest has the 64 hex digits of a SHA-256.
// Size and envelope are parameters so that a test can vary one of them while the version stays the
// same.
VerifiedUpdate release(const std::string& version, std::uint64_t size = 1000, const std::string& envelope = "e1") {
  VerifiedUpdate r;
  r.version = platform::base::parse_semver(version).value();
  r.artifact_url = platform::url::parse("https://updates.example.test/p.msi").value();
  r.sha256 = std::string(64, 'a');
  r.size_bytes = size;
  r.envelope = envelope;
  r.target = "x86_64-pc-windows-msvc";
  return r;
}

// A back end that plays a script. Tests change its fields between steps, and the controller sees
// the change at its next call because both hold the same object.
struct FakeBackend final : UpdateBackend {
  bool available = true;
  std::deque<std::expected<std::optional<VerifiedUpdate>, std::string>> checks;
  // When empty, download() reports the full signed size as progress and returns a package for the
  // requested release.
  std::function<std::expected<DownloadedPackage, std::string>(const VerifiedUpdate&, CancelFlag, Progress)> on_download;
  std::expected<void, std::string> verified;
  int downloads = 0;
  bool is_available() const override { return available; }
  std::optional<std::string> unavailable_reason() const override {
    return available ? std::nullopt : std::optional<std::string>("not here");
  }
  bool can_reuse_package() const override { return true; }
  std::optional<std::string> reuse_package_reason() const override { return std::nullopt; }
  bool can_auto_download() const override { return true; }
  std::optional<std::string> auto_download_reason() const override { return std::nullopt; }
  std::expected<std::optional<VerifiedUpdate>, std::string> check() override {
    auto r = checks.front();
    // The last entry stays in the queue and answers every later check, so one scripted result is
    // enough for repeated checks. The queue must hold an entry before a check runs, as front() on
    // an empty deque is undefined.
    if (checks.size() > 1) checks.pop_front();
    return r;
  }
  std::expected<DownloadedPackage, std::string> download(const VerifiedUpdate& r, CancelFlag cancel,
                                                         Progress progress) override {
    ++downloads;
    if (on_download) return on_download(r, std::move(cancel), std::move(progress));
    progress(r.size_bytes);
    return DownloadedPackage{r, "C:\\Temp\\package.msi"};
  }
  std::expected<void, std::string> verify(const DownloadedPackage&) override { return verified; }
  std::expected<std::unique_ptr<UpdateHandoff>, std::string> hand_over(const DownloadedPackage&,
                                                                       const HandoverRequest&) override {
    // Handing over fails in every case; the restart test moves through the install phases by
    // calling the controller's own methods instead.
    return std::unexpected(std::string("no helper"));
  }
};

// Owns the test application, the fake back end and the stored state behind the controller's
// environment. The callbacks read these members when they are called, so a test can alter them
// after construction. They hold `this`, so a Fixture has to stay where it was built.
struct Fixture {
  platform::ui::test::TestApp t;
  std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
  app_state::AppSettings stored;
  std::optional<std::string> save_error;
  std::deque<update_manifest::CheckResult> manual;
  std::vector<std::string> warnings;
  int changes = 0;
  std::expected<void, std::string> acknowledged;
  int acknowledgements = 0;

  Fixture() {
    UpdateController::install(t.app(), [this] {
      Environment env;
      env.backend = backend;
      // The restored-session test relies on this version: it makes it either the old or the new
      // version of the session.
      env.running_version = "1.17.127";
      env.manual_check = [this]() -> update_manifest::CheckResult {
        auto r = manual.front();
        // As with the back end's checks, the last manual result is kept and repeated.
        if (manual.size() > 1) manual.pop_front();
        return r;
      };
      env.load_settings = [this] { return stored; };
      env.save_settings = [this](const app_state::AppSettings& s) -> std::expected<void, std::string> {
        // A refused save returns before `stored` is written, so the stored settings keep their old
        // values.
        if (save_error) return std::unexpected(*save_error);
        stored = s;
        return {};
      };
      env.acknowledge = [this](const update_session::UpdateSession&) {
        ++acknowledgements;
        return acknowledged;
      };
      env.changed = [this](platform::ui::App&) { ++changes; };
      env.warn_windows = [this](platform::ui::App&, const std::string& w) { warnings.push_back(w); };
      return env;
    });
  }
  UpdateController& c() { return UpdateController::global(t.app()); }
  // Runs queued work until nothing is ready. Before this call a test sees the state in which an
  // operation has started but its result has not arrived.
  void settle() { t.run_until_parked(); }
};

TEST(UpdateControllerTest, SignedCheckOutcomes) {
  Fixture f;
  f.backend->checks = {std::optional(release("1.18.0"))};
  f.c();
  // Nothing has settled yet, so the first check is still under way when the controller is first
  // looked at.
  EXPECT_EQ(f.c().phase(), P::Checking);
  f.c().check_now(f.t.app());  // busy: nothing
  f.settle();
  EXPECT_EQ(f.c().phase(), P::Available);
  ASSERT_TRUE(std::holds_alternative<UpdateCheckStatus::Direct>(f.c().status().value));

  // A verified package of the same release survives a re-check with a re-signed envelope.
  f.c().start_download(f.t.app());
  f.settle();
  ASSERT_EQ(f.c().phase(), P::ReadyToInstall);
  // Only the envelope differs from the downloaded release, so the package must be kept and the
  // phase must return to ReadyToInstall without another download.
  f.backend->checks = {std::optional(release("1.18.0", 1000, "re-signed"))};
  f.c().check_now(f.t.app());
  f.settle();
  EXPECT_EQ(f.c().phase(), P::ReadyToInstall);
  EXPECT_TRUE(f.c().package());

  // A different version makes the held package useless: it is dropped and the phase goes back to
  // Available.
  f.backend->checks = {std::optional(release("1.18.1"))};
  f.c().check_now(f.t.app());
  f.settle();
  EXPECT_EQ(f.c().phase(), P::Available);
  EXPECT_FALSE(f.c().package());

  // A failed check keeps the release, so the download can be retried.
  f.backend->checks = {std::unexpected(std::string("Update signature is invalid"))};
  f.c().check_now(f.t.app());
  f.settle();
  EXPECT_EQ(f.c().phase(), P::Failed);
  EXPECT_EQ(f.c().error(), "Update signature is invalid");
  EXPECT_TRUE(f.c().selected_release());
  // The release kept from the earlier check is enough to start from Failed; no new check is needed
  // in between.
  f.c().start_download(f.t.app());
  EXPECT_EQ(f.c().phase(), P::Downloading);
  f.settle();

  // An empty optional means that the check succeeded and found no update. Unlike a failure, it
  // clears both the release and the package.
  f.backend->checks = {std::optional<VerifiedUpdate>()};
  f.c().check_now(f.t.app());
  f.settle();
  EXPECT_EQ(f.c().phase(), P::Idle);
  EXPECT_FALSE(f.c().package());
  EXPECT_FALSE(f.c().selected_release());
}

TEST(UpdateControllerTest, DownloadProgressCancelAndStaleResults) {
  Fixture f;
  f.backend->checks = {std::optional(release("1.18.0", 1000))};
  f.settle();
  f.c();
  f.settle();
  ASSERT_EQ(f.c().phase(), P::Available);
  // Captured by reference below, so changing it later changes what the next download reports.
  std::uint64_t sent = 0;
  f.backend->on_download = [&](const VerifiedUpdate& r, CancelFlag, Progress progress) {
    progress(sent);
    return std::expected<DownloadedPackage, std::string>(DownloadedPackage{r, "p"});
  };
  // Progress is capped at the signed size.
  f.c().start_download(f.t.app());
  // The step carries the number 99 instead of the value of phase_generation(), and is expected to
  // be refused.
  EXPECT_TRUE(f.c().progress_step(f.t.app(), 99, 5000, false) == false);
  // Cancelling takes effect at once and keeps the release selected. The job may still finish with
  // a package, which must not be stored.
  f.c().cancel_download(f.t.app());
  EXPECT_EQ(f.c().phase(), P::Available);
  f.settle();  // the cancelled job's result arrives with an old generation
  EXPECT_EQ(f.c().phase(), P::Available);
  EXPECT_FALSE(f.c().package());

  // The job now reports 5000 bytes for a release signed as 1000; the excess must not stop the
  // package from becoming ready.
  sent = 5000;
  f.c().start_download(f.t.app());
  f.settle();
  EXPECT_EQ(f.c().phase(), P::ReadyToInstall);

  // A verified package of another release fails.
  f.backend->checks = {std::optional(release("1.18.2"))};
  f.c().check_now(f.t.app());
  f.settle();
  // Ignores the requested 1.18.2 and returns a package for 1.18.3, which the controller must
  // refuse although the download itself succeeded.
  f.backend->on_download = [](const VerifiedUpdate&, CancelFlag, Progress) {
    return std::expected<DownloadedPackage, std::string>(DownloadedPackage{release("1.18.3"), "p"});
  };
  f.c().start_download(f.t.app());
  f.settle();
  EXPECT_EQ(f.c().phase(), P::Failed);
  EXPECT_EQ(f.c().error(), kOtherRelease);

  // Clearing the function brings back the default download, which returns the right release, so
  // the failure that follows comes from verify().
  f.backend->on_download = {};
  f.backend->verified = std::unexpected(std::string("Downloaded update size or SHA-256 differs from signed metadata"));
  f.c().start_download(f.t.app());
  f.settle();
  EXPECT_EQ(f.c().phase(), P::Failed);
  EXPECT_EQ(f.c().error(), "Downloaded update size or SHA-256 differs from signed metadata");
  EXPECT_FALSE(f.c().package());
}

// Drives progress_step by hand between start_download and settle(), so the job's own result cannot
// move the phase in the meantime.
TEST(UpdateControllerTest, ProgressSamplingMovesToVerifying) {
  Fixture f;
  f.backend->checks = {std::optional(release("1.18.0", 1000))};
  f.c();
  f.settle();
  f.c().start_download(f.t.app());
  // Without running the job: the sampler's steps decide on their own.
  const auto& snap = [&]() -> const DirectUpdateSnapshot& {
    // Looks the snapshot up afresh on each call, so that it follows status changes. std::get
    // throws if the status is no longer Direct.
    return std::get<UpdateCheckStatus::Direct>(f.c().status().value).snapshot;
  };
  // Taken after start_download, so it is the number of the running download; steps must carry it
  // to be accepted.
  const std::uint64_t g = f.c().phase_generation();
  EXPECT_TRUE(f.c().progress_step(f.t.app(), g, 400, false));
  EXPECT_EQ(snap().downloaded, 400u);
  // 4000 exceeds the signed size of 1000, so 1000 is what gets recorded.
  EXPECT_TRUE(f.c().progress_step(f.t.app(), g, 4000, false));
  EXPECT_EQ(snap().downloaded, 1000u);
  // The last argument tells that the transfer has finished, which moves the phase on to Verifying.
  EXPECT_TRUE(f.c().progress_step(f.t.app(), g, 1000, true));
  EXPECT_EQ(f.c().phase(), P::Verifying);
  // An older generation is refused, which ends a sampler left over from an earlier download.
  EXPECT_FALSE(f.c().progress_step(f.t.app(), g - 1, 1000, true));
  f.settle();
}

TEST(UpdateControllerTest, AutoDownloadAndItsPreference) {
  Fixture f;
  f.backend->checks = {std::optional(release("1.18.0"))};
  f.c();
  f.settle();
  ASSERT_EQ(f.c().phase(), P::Available);
  // The preference must be saved before it takes effect: if saving fails, it stays off and no
  // download starts.
  f.save_error = "disk full";
  auto refused = f.c().set_auto_download(f.t.app(), true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Could not save update preferences: disk full");
  EXPECT_FALSE(f.c().auto_download());
  EXPECT_EQ(f.backend->downloads, 0);

  f.save_error.reset();
  // A release is already Available, so switching the preference on starts its download at once,
  // without waiting for another check.
  ASSERT_TRUE(f.c().set_auto_download(f.t.app(), true));
  EXPECT_TRUE(f.stored.auto_download_updates);
  EXPECT_EQ(f.c().phase(), P::Downloading);
  f.settle();
  EXPECT_EQ(f.backend->downloads, 1);

  // With auto-download on, a check that selects a release downloads it.
  f.backend->checks = {std::optional(release("1.19.0"))};
  f.c().check_now(f.t.app());
  f.settle();
  // The count rises from 1 to 2 without a call to start_download.
  EXPECT_EQ(f.backend->downloads, 2);
  EXPECT_EQ(f.c().phase(), P::ReadyToInstall);
}

TEST(UpdateControllerTest, BannerDismissalFollowsTheVersion) {
  Fixture f;
  f.backend->checks = {std::optional(release("1.18.0"))};
  f.c();
  f.settle();
  f.c().dismiss_banner(f.t.app());
  // The same version is found again, so the dismissal holds.
  f.c().check_now(f.t.app());
  f.settle();
  EXPECT_TRUE(f.c().banner_dismissed());
  // Only the build metadata differs from 1.18.0. SemVer ranks the two as equal, yet for the banner
  // they count as different versions and it shows again.
  f.backend->checks = {std::optional(release("1.18.0+b.2"))};
  f.c().check_now(f.t.app());
  f.settle();
  EXPECT_FALSE(f.c().banner_dismissed());
  f.c().dismiss_banner(f.t.app());
  // Starting a download also brings a dismissed banner back, even though the version has not
  // changed.
  f.c().start_download(f.t.app());
  EXPECT_FALSE(f.c().banner_dismissed());
  f.settle();
}

TEST(UpdateControllerTest, PlainManifestCheckWhenDirectInstallIsUnavailable) {
  Fixture f;
  // With the back end unavailable the controller uses the environment's manual_check. The outcome
  // then shows in status(), while phase() is Idle.
  f.backend->available = false;
  update_manifest::ManifestRelease m;
  m.version = platform::base::parse_semver("1.18.0").value();
  m.download_url = "https://dl.example.test/nuv.msi";
  f.manual = {std::optional(m)};
  f.c();
  EXPECT_TRUE(std::holds_alternative<UpdateCheckStatus::Checking>(f.c().status().value));
  f.c().check_now(f.t.app());  // a check already runs
  f.settle();
  ASSERT_TRUE(std::holds_alternative<UpdateCheckStatus::ManualUpdateAvailable>(f.c().status().value));
  EXPECT_EQ(f.c().phase(), P::Idle);
  f.c().dismiss_banner(f.t.app());
  f.c().check_now(f.t.app());
  // Dismissal follows the version on this path too: the repeated manifest names 1.18.0 again.
  f.settle();
  EXPECT_TRUE(f.c().banner_dismissed());

  f.manual = {std::unexpected(std::string("update server returned HTTP 500"))};
  f.c().check_now(f.t.app());
  f.settle();
  auto* failed = std::get_if<UpdateCheckStatus::Failed>(&f.c().status().value);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->error, "update server returned HTTP 500");

  // The next check works again.
  f.manual = {std::optional<update_manifest::ManifestRelease>()};
  f.c().check_now(f.t.app());
  f.settle();
  EXPECT_TRUE(std::holds_alternative<UpdateCheckStatus::UpToDate>(f.c().status().value));
  // A manifest check yields nothing that can be installed directly, so the request has no effect
  // and the back end is never asked.
  f.c().start_download(f.t.app());
  EXPECT_EQ(f.c().phase(), P::Idle);
  EXPECT_EQ(f.backend->downloads, 0);

  // Every six hours a check runs by itself.
  f.manual = {std::optional(m)};
  // One second past the interval makes the timer due. The status was UpToDate before, so the
  // change shows that a check ran without check_now.
  f.t.advance_clock(kRecheckInterval + std::chrono::seconds(1));
  EXPECT_TRUE(std::holds_alternative<UpdateCheckStatus::ManualUpdateAvailable>(f.c().status().value));
}

TEST(UpdateControllerTest, RestartTransitions) {
  Fixture f;
  f.backend->checks = {std::optional(release("1.18.0"))};
  f.c();
  f.settle();
  // The release is known but no package has been downloaded, so there is nothing to install yet.
  EXPECT_FALSE(f.c().begin_install(f.t.app()));
  f.c().start_download(f.t.app());
  f.settle();
  auto request = f.c().begin_install(f.t.app());
  ASSERT_TRUE(request);
  EXPECT_EQ(f.c().phase(), P::PreparingRestart);
  // A second request is refused while the first is being prepared, so one restart cannot be
  // started twice.
  EXPECT_FALSE(f.c().begin_install(f.t.app()));
  // A check during the restart must not replace the release or the phase.
  f.c().check_now(f.t.app());
  EXPECT_EQ(f.c().phase(), P::PreparingRestart);
  // Goes back to ReadyToInstall with the reason kept in error(); the package is still there, so
  // begin_install works again below.
  f.c().return_to_ready(f.t.app(), std::string("Update canceled because an editor changed"));
  EXPECT_EQ(f.c().phase(), P::ReadyToInstall);
  EXPECT_EQ(f.c().error(), "Update canceled because an editor changed");
  ASSERT_TRUE(f.c().begin_install(f.t.app()));
  f.c().mark_installing(f.t.app());
  EXPECT_EQ(f.c().phase(), P::Installing);
  // The shared phase is read through load(), apart from the controller's own accessor, and must
  // agree with it.
  EXPECT_EQ(f.c().shared_phase()->load(), P::Installing);
  f.c().discard_package(f.t.app());  // busy phases are kept
  EXPECT_EQ(f.c().phase(), P::Installing);
  f.c().fail_install(f.t.app(), "helper failed");
  EXPECT_EQ(f.c().phase(), P::Failed);
  // Failed is not a busy phase, but discarding the package still leaves it in place rather than
  // resetting it to Idle.
  f.c().discard_package(f.t.app());
  EXPECT_EQ(f.c().phase(), P::Failed);
}

TEST(UpdateControllerTest, RestoredSessionIsAcknowledgedOnceEveryWindowReported) {
  // The running version is 1.17.127 in both rounds. It matches the session's new version when the
  // update took effect, and its old version when it did not; the second case adds a warning but is
  // still acknowledged.
  for (const bool old_version_running : {false, true}) {
    Fixture f;
    f.backend->available = false;
    f.manual = {std::optional<update_manifest::ManifestRelease>()};
    RestoredUpdateSession restored;
    restored.session.old_version = old_version_running ? "1.17.127" : "1.17.100";
    restored.session.new_version = old_version_running ? "1.18.0" : "1.17.127";
    // One count per window to be restored. Two reports leave one outstanding, so settling at that
    // point must not acknowledge anything.
    restored.remaining = 3;
    f.c().set_restored_session(restored);
    f.c().note_window_restored(f.t.app(), true);
    f.c().note_window_restored(f.t.app(), true);
    f.settle();
    EXPECT_EQ(f.acknowledgements, 0);
    f.c().note_window_restored(f.t.app(), true);
    f.settle();
    EXPECT_EQ(f.acknowledgements, 1);
    // A successful acknowledgement ends the session, so it cannot be acknowledged again.
    EXPECT_FALSE(f.c().restored_session());
    if (old_version_running)
      EXPECT_EQ(f.warnings, std::vector<std::string>{std::string(kNotInstalled)});
    else
      EXPECT_TRUE(f.warnings.empty());
  }
  Fixture failing;
  failing.backend->available = false;
  failing.manual = {std::optional<update_manifest::ManifestRelease>()};
  RestoredUpdateSession restored;
  restored.remaining = 2;
  failing.c().set_restored_session(restored);
  // One window that failed to restore blocks the acknowledgement, even though the last report is a
  // success, and no warning is given.
  failing.c().note_window_restored(failing.t.app(), false);
  failing.c().note_window_restored(failing.t.app(), true);
  failing.settle();
  EXPECT_EQ(failing.acknowledgements, 0);
  EXPECT_TRUE(failing.warnings.empty());

  Fixture refused;
  refused.backend->available = false;
  refused.manual = {std::optional<update_manifest::ManifestRelease>()};
  refused.acknowledged = std::unexpected(std::string("Update startup acknowledgement does not match the pending session"));
  // The record is used again with a count of 1, so a single report is enough to trigger the
  // acknowledgement.
  restored.remaining = 1;
  refused.c().set_restored_session(restored);
  refused.c().note_window_restored(refused.t.app(), true);
  refused.settle();
  // A refused acknowledgement keeps the session and marks it failed, and the windows are warned
  // with the reason appended to the fixed text.
  ASSERT_TRUE(refused.c().restored_session());
  EXPECT_TRUE(refused.c().restored_session()->failed);
  EXPECT_EQ(refused.warnings, std::vector<std::string>{std::string(kAcknowledgeFailed) +
                                                       "Update startup acknowledgement does not match the pending session"});
}

}  // namespace
