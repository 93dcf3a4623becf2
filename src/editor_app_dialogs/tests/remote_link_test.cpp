// The repository-source banner and the open-link dialog, from the states the
// remote documents service keeps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>

#include "app_state/settings.h"
#include "editor_app/tests/window.h"
#include "editor_app_chrome/chrome.h"
#include "editor_app_dialogs/dialogs.h"
#include "editor_app_dialogs/remote_link.h"
#include "onboarding/first_run.h"

namespace editor_app_dialogs {
namespace {

using nuv::editor_app::testing::WindowFixture;

// Forty hexadecimal digits, the length of a full commit id. Labels in the tests below show the
// first eight, 01234567.
const std::string kCommit = "0123456789abcdef0123456789abcdef01234567";

// Everything but the reference is fixed, so a difference between two labels or addresses in these
// tests can come only from the reference or the version passed beside it.
RepositoryLink link(std::string reference) {
  return RepositoryLink{RepositoryProvider::GitHub, {"owner", "repo"}, std::move(reference), {"docs", "guide.md"}};
}

TEST(RemoteBannerTexts, TitleVersionAndFetchTime) {
  EXPECT_EQ(remote_title(link("main")), "owner/repo/docs/guide.md");
  struct Case {
    std::string reference;
    std::string label;
  };
  // A reference of forty hexadecimal digits equal to the commit, in either letter case, is shown
  // once as "Commit 01234567". The seven digits of "0123456" are too short for that and are
  // treated like a branch or tag name, with an arrow to the commit.
  for (const Case& c : {Case{"main", "main \u2192 01234567"}, Case{kCommit, "Commit 01234567"},
                        Case{"0123456789ABCDEF0123456789ABCDEF01234567", "Commit 01234567"},
                        Case{"0123456", "0123456 \u2192 01234567"}, Case{"v1.2", "v1.2 \u2192 01234567"}})
    EXPECT_EQ(remote_version_label(link(c.reference), kCommit), c.label) << c.reference;
  // The fetch time is read on the user's own clock: a plain local date and
  // time to the minute, in every time zone.
  struct Time {
    // A POSIX zone string: its offset is what must be added to local time to reach UTC, so the
    // sign looks reversed. "XST-5:30" is five and a half hours ahead of UTC and "YST8" is eight
    // hours behind.
    const char* zone;
    std::int64_t seconds;
    std::string text;
  };
  // The value is copied because setenv may invalidate the pointer getenv returned. An empty
  // optional means TZ was not set, which the end of the test must tell apart from a set value.
  const std::optional<std::string> saved_zone =
      std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
  // 1741338303 is 09:05:03 UTC, so the zones give 09:05, 14:35 and 01:05 with the seconds dropped.
  // Years 1 to 9999 have a text: 253402300799 is the last second that prints, and one more gives
  // an empty string.
  for (const Time& t : {Time{"UTC0", 0, "1970-01-01 00:00"}, Time{"UTC0", 1741338303, "2025-03-07 09:05"},
                        Time{"XST-5:30", 1741338303, "2025-03-07 14:35"}, Time{"YST8", 1741338303, "2025-03-07 01:05"},
                        Time{"YST8", 0, "1969-12-31 16:00"}, Time{"UTC0", 253402300799, "9999-12-31 23:59"},
                        Time{"UTC0", 253402300800, ""}, Time{"UTC0", -377705116801, ""},
                        Time{"UTC0", -62135596800, "0001-01-01 00:00"}}) {
    ::setenv("TZ", t.zone, 1);
    ::tzset();
    EXPECT_EQ(remote_fetch_time(t.seconds), t.text) << t.zone << " " << t.seconds;
  }
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  // This time is one second past the printable range, so the detail line keeps its words around an
  // empty time and reads "Fetched .".
  RemoteSnapshot s{link("main"), kCommit, std::make_shared<const std::string>("# Guide\n"), 253402300800};
  EXPECT_EQ(remote_detail_line(s, true), "Saved copy \u00b7 main \u2192 01234567 \u00b7 Fetched . Images stay online.");
  // Zero is an ordinary time here, not a mark for a missing one: it prints as 1970-01-01 00:00 in
  // the UTC zone set above.
  s.fetched_at = 0;
  EXPECT_EQ(remote_detail_line(s, false),
            "Repository copy \u00b7 main \u2192 01234567 \u00b7 Fetched 1970-01-01 00:00. Images stay online.");
  // TZ belongs to the whole process, so later tests would otherwise run in UTC. A variable that
  // was unset is removed again rather than left empty.
  if (saved_zone) ::setenv("TZ", saved_zone->c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}

class RemoteLink : public ::testing::Test {
 protected:
  RemoteLink() {
    RemoteDocumentService service;
    // The answer is immediate: an address containing "github.com" clears the error, any other sets
    // it. No load task is started, so a load runs only where a test stores one itself.
    service.open_link = [this](EditorApp& e, std::string url, bool saved_copy, ui::Window&, ui::Context<EditorApp>& cx) {
      requests.push_back((saved_copy ? "saved:" : "fresh:") + url);
      RemoteDocumentState& st = remote_state(e, cx.app());
      if (url.find("github.com") == std::string::npos) st.link_error = "Use a GitHub or GitLab file link";
      else st.link_error.reset();
    };
    service.refresh = [this](EditorApp&, ui::Window&, ui::Context<EditorApp>&) { requests.push_back("refresh"); };
    // The version takes the place of the branch in the address, so callers can pass either a
    // commit or a reference. Two project and two path segments are indexed without a check, which
    // is what link() supplies.
    service.original_file_url = [](const RepositoryLink& l, std::string_view version) {
      return "https://github.com/" + l.project_segments[0] + "/" + l.project_segments[1] + "/blob/" +
             std::string(version) + "/" + l.path_segments[0] + "/" + l.path_segments[1];
    };
    f.app.app().set_global(std::move(service));
    text_input::register_actions(f.app.app());
    f.app.app().bind_keys(text_input::key_bindings());
    // The first-run offer belongs to the onboarding tests; here it is taken.
    if (auto folder = app_state::app_data_dir()) onboarding::claim_first_run(*folder);
    // The banner sits below the toolbars in the frame the chrome draws.
    editor_app_chrome::install_chrome(f.app.app());
    install_dialogs(f.app.app());
  }
  bool shown(std::string_view id) const { return f.win->bounds(id).has_value(); }
  RemoteDocumentState& state() { return remote_state(f.w(), f.app.app()); }
  // Writing the state directly does not redraw the window, so the notify call is what brings the
  // banner up or changes it.
  void show_snapshot(bool saved_copy) {
    state().source = std::make_shared<const RemoteSnapshot>(
        RemoteSnapshot{link("main"), kCommit, std::make_shared<const std::string>("# Guide\n"), 0});
    state().from_saved_copy = saved_copy;
    f.win->update([](EditorApp&, ui::Window&, ui::Context<EditorApp>& cx) { cx.notify(); });
  }
  // Needs an open dialog, since the optional is dereferenced. The text is set from code and leaves
  // the focus where it was.
  void set_url(std::string text) {
    auto input = state().dialog->url_input;
    f.win->update([&](EditorApp&, ui::Window&, ui::Context<EditorApp>& cx) {
      input.update(cx.app(), [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
        t.set_text(text, text_input::Placement::End, c);
      });
    });
  }
  // Gives the position in the Tab order: 0 the address field, 1 the saved copy button, 2 Cancel, 3
  // Open, and -1 when the focus is on none of them. The dialog must be open.
  int focused_stop() {
    const auto& d = *state().dialog;
    const ui::Window& w = f.win->window();
    if (d.url_input.read(f.app.app()).focus_handle.is_focused(w)) return 0;
    if (d.saved_copy_focus.is_focused(w)) return 1;
    if (d.cancel_focus.is_focused(w)) return 2;
    if (d.open_focus.is_focused(w)) return 3;
    return -1;
  }

  WindowFixture f;
  std::vector<std::string> requests;
};

TEST_F(RemoteLink, BannerFollowsTheSnapshotAndRunsItsActions) {
  EXPECT_FALSE(shown("remote-source-banner"));
  show_snapshot(false);
  EXPECT_TRUE(shown("remote-source-banner"));
  f.win->click("remote-refresh");
  EXPECT_EQ(requests, std::vector<std::string>{"refresh"});
  f.win->click("remote-copy-source");
  EXPECT_EQ(f.app.clipboard().read()->text(), "# Guide\n");
  f.win->click("remote-original");
  ASSERT_EQ(f.app.opened_uris().size(), 1u);
  // The original file is opened at the fetched commit, not at "main", so it matches the copy shown
  // even after the branch moves.
  EXPECT_EQ(f.app.opened_uris()[0], "https://github.com/owner/repo/blob/" + kCommit + "/docs/guide.md");
  // While a load runs the first button cancels it, with no message.
  state().load_task = f.app.app().spawn([](ui::AsyncApp) -> ui::Task<void> { co_return; });
  const auto generation = state().load_generation;
  f.win->click("remote-refresh");
  EXPECT_FALSE(state().load_task);
  EXPECT_EQ(state().load_generation, generation + 1);
  // Still the one request from the first click: the same button cancelled the load and did not ask
  // for another refresh.
  EXPECT_EQ(requests.size(), 1u);
  // "Open link…" opens the dialog prefilled with the link at its reference.
  f.win->click("remote-open-link");
  ASSERT_TRUE(state().dialog);
  EXPECT_EQ(state().dialog->url_input.read(f.app.app()).text, "https://github.com/owner/repo/blob/main/docs/guide.md");
}

TEST_F(RemoteLink, DialogFocusCycleKeysAndErrors) {
  f.win->dispatch(editor_host::OpenRemoteDocument{});
  ASSERT_TRUE(state().dialog);
  EXPECT_TRUE(shown("remote-link-backdrop"));
  EXPECT_EQ(focused_stop(), 0);
  // Four Tabs from the field visit the three buttons and wrap back to the field; Shift+Tab then
  // wraps the other way, from 0 to 3.
  for (int expected : {1, 2, 3, 0}) {
    f.win->keystrokes("tab");
    EXPECT_EQ(focused_stop(), expected);
  }
  f.win->keystrokes("shift-tab");
  EXPECT_EQ(focused_stop(), 3);
  // A refused link shows its message and "Retry"; Enter in the field opens.
  set_url("https://example.org/readme.md");
  f.win->click("remote-link-open");
  EXPECT_EQ(requests.back(), "fresh:https://example.org/readme.md");
  EXPECT_TRUE(shown("remote-link-error"));
  ASSERT_NE(f.win->access_node("remote-link-open"), nullptr);
  EXPECT_EQ(f.win->access_node("remote-link-open")->name, "Retry");
  set_url("https://github.com/owner/repo/blob/main/README.md");
  // The focus is still on Open, so three steps back go 3, 2, 1, 0 and reach the field, where Enter
  // is to be tried.
  f.win->keystrokes("shift-tab shift-tab shift-tab");
  EXPECT_EQ(focused_stop(), 0);
  f.win->keystrokes("enter");
  EXPECT_EQ(requests.back(), "fresh:https://github.com/owner/repo/blob/main/README.md");
  EXPECT_FALSE(shown("remote-link-error"));
  f.win->click("remote-link-cached");
  EXPECT_EQ(requests.back(), "saved:https://github.com/owner/repo/blob/main/README.md");
  // While a load runs, the open buttons do nothing; Escape cancels and closes.
  state().load_task = f.app.app().spawn([](ui::AsyncApp) -> ui::Task<void> { co_return; });
  // The task was stored without the window knowing, so a redraw is asked for before the buttons
  // are clicked.
  f.win->update([](EditorApp&, ui::Window&, ui::Context<EditorApp>& cx) { cx.notify(); });
  const std::size_t before = requests.size();
  f.win->click("remote-link-open");
  EXPECT_EQ(requests.size(), before);
  const auto generation = state().load_generation;
  f.win->click_at({3, 3});
  EXPECT_TRUE(state().dialog);
  f.win->keystrokes("escape");
  EXPECT_FALSE(state().dialog);
  EXPECT_FALSE(state().load_task);
  // Only a rise is required here, while the banner's cancel above is held to exactly one step.
  EXPECT_GT(state().load_generation, generation);
  EXPECT_TRUE(f.w().focus_handle.is_focused(f.win->window()));
}

}  // namespace
}  // namespace editor_app_dialogs
