// The shell around the main window, driven headless with a stand-in editor
// view: opening and showing the main window, the application-wide actions,
// the quit flow, the run step and the program entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app_runtime/app_actions.h"
#include "app_runtime/main_window.h"
#include "app_runtime/program.h"
#include "app_runtime/system_shell.h"
#include "app_runtime/tests/standin_actions.h"
#include "platform/ui/test/test_app.h"
#include "theme/palette.h"

namespace app_runtime {
namespace {

namespace ui = platform::ui;

// A main window's view as the shell sees it.
struct FakeEditor {
  // The document the window was created with. Paths handed to a living window go to `opened_paths`
  // instead, so a test can tell a new window from a reused one.
  std::optional<std::string> path;
  std::vector<std::string> opened_paths;
  // The last warning or open failure shown; a newer text replaces the older one.
  std::string status;
  int settings_opened = 0, onboarding_opened = 0, close_prompts = 0;
  // Makes the quit pass get a pending prompt for this window and makes a close request leave it
  // open. Answering a prompt does not clear it.
  bool dirty = false;
  // Makes the unsaved-changes question come back without a task, which is how a view says it will
  // not be left now.
  bool refuses_to_leave = false;
  bool recovery_removal_fails = false;
  bool document_changed_after_prompt = false;
  int recovery_discards = 0, recovery_updates = 0;
  ui::FocusHandle focus;
  explicit FakeEditor(ui::Context<FakeEditor>& cx, std::optional<std::string> p)
      : path(std::move(p)), focus(cx.focus_handle()) {}
  ui::AnyElement render(ui::Window&, ui::Context<FakeEditor>&) {
    return ui::div().id("editor-app-root").key_context("EditorApp").track_focus(focus).size_full();
  }
};

// The shell's world: windows, prompts waiting for an answer, what quit.
struct Shell {
  ui::test::TestApp t;
  MainWindowSlot slot = make_main_window_slot();
  int activations = 0, quits = 0, opens = 0;
  // Applies to one open: the failing call resets it, so the next attempt succeeds.
  bool fail_next_open = false;
  bool installing = false;
  // The reason the quit check gives against quitting; empty lets the quit go on.
  std::optional<std::string> veto;
  int quit_checks = 0, discarded_downloads = 0;
  // Prompts shown, in order, with their windows; answer them with answer().
  struct Prompt {
    ui::WindowId window;
    std::string question;
    // Completing this resumes the coroutine that waits for the answer; until then its task stays
    // pending.
    ui::TaskCompleter<std::optional<PromptOutcome>> done;
  };
  std::vector<Prompt> prompts;
  std::function<void(ui::App&)> on_open;  // observes the app when a window opens

  ui::App& app() { return t.app(); }

  template <class F>
  static auto with_editor(ui::App& a, ui::WindowId id, F f) {
    // The typed handle is rebuilt from the bare id. If the window is gone, the error comes back in
    // the result and `f` does not run.
    return ui::WindowHandle<FakeEditor>(id).update(a, [&](FakeEditor& e, ui::Window& w, auto& cx) {
      return f(e, w, cx);
    });
  }
  // Reads the editor straight from the window's root, without an update. The id must name an
  // existing window whose root is a FakeEditor, since the cast checks neither.
  static FakeEditor& editor(ui::App& a, ui::WindowId id) {
    ui::Window* w = a.window(id);
    EXPECT_NE(w, nullptr);
    return *static_cast<FakeEditor*>(w->root().entity.cell()->value());
  }
  FakeEditor& editor(ui::WindowId id) { return editor(app(), id); }

  Shell() {
    test::register_standin_actions(app());
    MainWindowView view;
    view.open = [this](ui::App& a, const ui::WindowOptions& options,
                       std::optional<std::string> path) -> std::expected<ui::WindowId, std::string> {
      // Counts attempts, so an open that fails below is included.
      ++opens;
      // Runs before the window exists and before the failure branch, so the observer sees the
      // application exactly as it was prepared when the first window was asked for.
      if (on_open) on_open(a);
      if (fail_next_open) {
        fail_next_open = false;
        return std::unexpected(std::string("no display"));
      }
      auto handle = a.open_window<FakeEditor>(options, [&](ui::Window& w, ui::App& app) {
        auto e = app.new_entity<FakeEditor>([&](ui::Context<FakeEditor>& cx) { return FakeEditor(cx, path); });
        w.focus(e.read(app).focus);
        return e;
      });
      return handle.id();
    };
    view.is_main = [](const ui::Window& w) {
      // The entity is tested first because a window's root may be empty; the type comparison then
      // keeps windows with another root out.
      return w.root().entity && w.root().entity.cell()->type == &typeid(FakeEditor);
    };
    // Adapts an editor callback to `WindowResult`: what the callback returns is dropped and a gone
    // window's error passes through. It is a local of the constructor, so the view's callbacks
    // below capture it by copy and can run after the constructor has returned.
    auto update = [](ui::App& a, ui::WindowId id, auto f) -> WindowResult {
      return with_editor(a, id, [&](FakeEditor& e, ui::Window& w, auto& cx) { f(e, w, cx); });
    };
    view.open_path_with_prompt = [update](ui::App& a, ui::WindowId id, std::string p) {
      return update(a, id, [&](FakeEditor& e, auto&, auto&) { e.opened_paths.push_back(p); });
    };
    view.open_settings = [update](ui::App& a, ui::WindowId id) {
      return update(a, id, [](FakeEditor& e, auto&, auto&) { ++e.settings_opened; });
    };
    view.open_onboarding = [update](ui::App& a, ui::WindowId id) {
      return update(a, id, [](FakeEditor& e, auto&, auto&) { ++e.onboarding_opened; });
    };
    view.show_warning = [update](ui::App& a, ui::WindowId id, std::string text) {
      return update(a, id, [&](FakeEditor& e, auto&, auto& cx) {
        e.status = text;
        cx.notify();
      });
    };
    view.show_open_failure = [update](ui::App& a, ui::WindowId id, std::string reason) {
      return update(a, id, [&](FakeEditor& e, auto&, auto& cx) {
        // The prefix separates an open failure from a plain warning, as both end up in `status`.
        e.status = "Open failed: " + reason;
        cx.notify();
      });
    };
    view.close_with_prompt = [](ui::App& a, ui::WindowId id) -> WindowResult {
      // The request is counted before the dirty check, so a close that leaves the window open
      // still shows up in `close_prompts`.
      auto r = with_editor(a, id, [](FakeEditor& e, auto&, auto&) { return ++e.close_prompts; });
      if (!r) return std::unexpected(r.error());
      // The close happens after the update has returned, not from within the editor's own
      // callback. A dirty window stays open, as if its user had not answered yet.
      if (!editor(a, id).dirty) close_main_window_now(a, id);
      return {};
    };
    // Gives the quit pass four different answers: an error for a gone window, an empty optional
    // for a refusal, a finished task when there is nothing to save, and otherwise a pending task
    // whose completer waits in `prompts`.
    view.confirm_unsaved_changes = [this](ui::App&, ui::WindowId id, std::string question)
        -> std::expected<std::optional<ui::Task<std::optional<PromptOutcome>>>, ui::WindowGone> {
      ui::Window* w = app().window(id);
      if (!w || w->closed()) return std::unexpected(ui::WindowGone{});
      FakeEditor& e = editor(id);
      if (e.refuses_to_leave) return std::optional<ui::Task<std::optional<PromptOutcome>>>();
      // A finished task lets the pass go on without a dialog, which is why clean windows leave
      // `prompts` empty.
      if (!e.dirty) return std::optional(ui::Task<std::optional<PromptOutcome>>::ready(PromptOutcome::NothingToSave));
      auto [task, done] = ui::make_task_completer<std::optional<PromptOutcome>>();
      prompts.push_back({id, std::move(question), std::move(done)});
      return std::optional(std::move(task));
    };
    view.confirm_document_unchanged = [this](ui::App&, ui::WindowId id,
                                             PromptOutcome) -> std::expected<bool, ui::WindowGone> {
      ui::Window* w = app().window(id);
      if (!w || w->closed()) return std::unexpected(ui::WindowGone{});
      // True means the document is still the one the user answered for; false has to stop the
      // quit, because the answer no longer covers its contents.
      return !editor(id).document_changed_after_prompt;
    };
    view.discard_recovery_copy = [this](ui::App&, ui::WindowId id) -> std::expected<bool, ui::WindowGone> {
      FakeEditor& e = editor(id);
      // Counted even when the removal is set to fail, so the counter means attempts.
      ++e.recovery_discards;
      return !e.recovery_removal_fails;
    };
    view.update_recovery_copy = [this](ui::App&, ui::WindowId id) -> WindowResult {
      ++editor(id).recovery_updates;
      return {};
    };
    set_main_window_view(app(), std::move(view));
    // Activation and quitting are only counted; the test process goes on and can inspect the
    // windows after a quit.
    set_application_control(app(), {[this] { ++activations; }, [this] { ++quits; }});
    UpdateLifecycle lifecycle;
    // The callbacks read the shell's fields when they are called, so a test can change
    // `installing` or `veto` between two requests.
    lifecycle.installing = [this] { return installing; };
    lifecycle.quit_check = [this]() -> std::optional<std::string> {
      ++quit_checks;
      return veto;
    };
    // With nothing to keep, a quit that goes through also discards the download, which the clean
    // quit test counts.
    lifecycle.keep_downloaded_package = [] { return false; };
    lifecycle.discard_download = [this] { ++discarded_downloads; };
    set_update_lifecycle(app(), std::move(lifecycle));
    register_application_actions<editor_host::ShowMainWindow, editor_host::OpenSettings, editor_host::OpenOnboarding,
                                 editor_host::QuitApplication>(app(), slot, quit_flag);
  }

  // Declared below the constructor but initialized before its body runs, as members are, so the
  // registration up there receives a live flag.
  QuitFlag quit_flag = make_quit_flag();

  // Sends an application-level action the way a menu without a focused
  // window does: the app listeners of its type.
  void dispatch(const ui::Action& action) {
    // Calls the listeners of the action's type directly, past key bindings and focus, then runs
    // the queued work so that a quit pass gets as far as its first prompt or its end.
    for (const auto& l : app().app_action_listeners())
      if (l.type == action.type()) l.fn(action, app());
    t.run_until_parked();
  }
  // An empty outcome is a cancel. After the answer the pass runs on to the next window's prompt or
  // to its end, so callers can check the result at once. An index without a prompt throws.
  void answer(size_t prompt, std::optional<PromptOutcome> outcome) {
    prompts.at(prompt).done.complete(outcome);
    t.run_until_parked();
  }
  std::vector<ui::WindowId> windows() { return main_windows(app()); }
};

TEST(MainWindow, OpensAtItsPlaceWithTheTitleAndFocus) {
  Shell s;
  auto id = open_main_window(s.app(), std::string("notes.md"));
  ASSERT_TRUE(id);
  EXPECT_EQ(main_window_title(), "NUV \u2014 Quillane \u2014 v1.17.127");
  auto* native = s.t.native_window(*id);
  // The bounds are the origin (50, 50) followed by the size 1280 by 850.
  EXPECT_EQ(native->bounds(), (ui::Bounds{{50, 50}, {1280, 850}}));
  EXPECT_EQ(native->title(), main_window_title());
  EXPECT_EQ(main_window_options().min_size, (ui::Size{0, 0}));
  EXPECT_EQ(s.editor(*id).path, std::optional<std::string>("notes.md"));
  EXPECT_TRUE(s.app().window(*id)->is_focused(s.editor(*id).focus.id()));
  // Opening a main window also brings the application to the front, once.
  EXPECT_EQ(s.activations, 1);
}

TEST(MainWindow, FailureIsWrittenToStandardErrorAndLeavesTheSlotEmpty) {
  Shell s;
  // Proves that a failed open clears the slot: without this stale id an untouched slot would pass
  // the check too.
  s.slot->window = 99;  // a stale handle
  s.fail_next_open = true;
  testing::internal::CaptureStderr();
  show_main_window(s.slot, s.app());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to open window: no display\n");
  EXPECT_FALSE(s.slot->window);
  EXPECT_TRUE(s.windows().empty());
}

TEST(MainWindow, ShowActivatesTheLivingWindowOrReplacesAClosedOne) {
  Shell s;
  show_main_window(s.slot, s.app());
  ASSERT_TRUE(s.slot->window);
  ui::WindowId first = *s.slot->window;
  // Opening may activate the native window by itself, so the next check counts from here instead
  // of from zero.
  int before = s.t.native_window(first)->activations;
  show_main_window(s.slot, s.app());
  EXPECT_EQ(s.slot->window, first);
  EXPECT_EQ(s.t.native_window(first)->activations, before + 1);
  // The second show reached the living window and did not ask the view for another one.
  EXPECT_EQ(s.opens, 1);

  close_main_window_now(s.app(), first);
  EXPECT_TRUE(s.windows().empty());
  EXPECT_EQ(s.slot->window, first);  // a closed window stays until replaced
  s.dispatch(editor_host::ShowMainWindow{});
  ASSERT_TRUE(s.slot->window);
  // The closed window's id is not used again, so an old handle cannot reach the new window by
  // accident.
  EXPECT_NE(*s.slot->window, first);
  EXPECT_EQ(s.t.native_window(*s.slot->window)->bounds(), (ui::Bounds{{50, 50}, {1280, 850}}));
  EXPECT_FALSE(s.editor(*s.slot->window).path);
}

TEST(ApplicationActions, SettingsAndOnboardingOpenOnTheMainWindow) {
  Shell s;
  // No main window: a new empty one opens first, then settings on it.
  s.dispatch(editor_host::OpenSettings{});
  ASSERT_EQ(s.windows().size(), 1u);
  // The slot was empty before the action, so this also shows that the new window was stored in it
  // before settings were opened.
  EXPECT_EQ(s.editor(*s.slot->window).settings_opened, 1);
  // With a window open: no new window; onboarding on request.
  s.dispatch(editor_host::OpenOnboarding{});
  EXPECT_EQ(s.windows().size(), 1u);
  EXPECT_EQ(s.editor(*s.slot->window).onboarding_opened, 1);
  // Opening failed: nothing more happens.
  close_main_window_now(s.app(), *s.slot->window);
  s.fail_next_open = true;
  // Keeps the expected failure message out of the test output; its text is checked in the window
  // tests.
  testing::internal::CaptureStderr();
  s.dispatch(editor_host::OpenSettings{});
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(s.windows().empty());
}

TEST(MainWindow, WindowManagerCloseGoesThroughTheClosePrompt) {
  Shell s;
  show_main_window(s.slot, s.app());
  ui::WindowId id = *s.slot->window;
  s.editor(id).dirty = true;
  // The request is refused for a dirty document and, further down, for a clean one too: the shell
  // never lets the window manager close the window itself but runs the view's close afterwards,
  // which is why the queued work has to run before the counters are read.
  EXPECT_FALSE(s.app().request_close(id));
  s.t.run_until_parked();
  EXPECT_EQ(s.editor(id).close_prompts, 1);
  EXPECT_EQ(s.windows().size(), 1u);
  // A clean document closes from the same path.
  s.editor(id).dirty = false;
  EXPECT_FALSE(s.app().request_close(id));
  s.t.run_until_parked();
  EXPECT_TRUE(s.windows().empty());
}

// Two clean windows take the whole path in one dispatch: no prompt, one quit check, the download
// discarded, a recovery copy removed per window, and a single quit.
TEST(Quit, CleanWindowsQuitAfterRemovingTheirRecoveryCopies) {
  Shell s;
  auto a = open_main_window(s.app(), std::nullopt);
  auto b = open_main_window(s.app(), std::nullopt);
  s.dispatch(editor_host::QuitApplication{});
  EXPECT_TRUE(s.prompts.empty());  // nothing to save: no dialog
  EXPECT_EQ(s.quit_checks, 1);
  EXPECT_EQ(s.discarded_downloads, 1);
  EXPECT_EQ(s.editor(*a).recovery_discards, 1);
  EXPECT_EQ(s.editor(*b).recovery_discards, 1);
  EXPECT_EQ(s.quits, 1);
  // The flag is down again after a successful pass, not just after a canceled one.
  EXPECT_FALSE(*s.quit_flag);
}

TEST(Quit, NoMainWindowQuitsAtOnce) {
  Shell s;
  s.dispatch(editor_host::QuitApplication{});
  // With no window to ask, the pass is trivially complete and goes straight on to quitting.
  EXPECT_EQ(s.quits, 1);
}

TEST(Quit, CancelInTheSecondWindowKeepsTheFirstSavedAndEverythingOpen) {
  Shell s;
  auto a = open_main_window(s.app(), std::nullopt);
  auto b = open_main_window(s.app(), std::nullopt);
  s.editor(*a).dirty = s.editor(*b).dirty = true;
  s.dispatch(editor_host::QuitApplication{});
  ASSERT_EQ(s.prompts.size(), 1u);  // one window at a time
  // Windows are asked in the order they were opened, and the second question appears only after
  // the first is answered.
  EXPECT_EQ(s.prompts[0].window, *a);
  EXPECT_EQ(s.prompts[0].question, "Save changes before quitting?");
  s.answer(0, PromptOutcome::Saved);
  ASSERT_EQ(s.prompts.size(), 2u);
  EXPECT_EQ(s.prompts[1].window, *b);
  // Cancels at the second window. The quit check comes after the prompts, so it is never reached,
  // and the first window stays open although its answer was Saved.
  s.answer(1, std::nullopt);
  EXPECT_EQ(s.quits, 0);
  EXPECT_EQ(s.quit_checks, 0);
  EXPECT_EQ(s.windows().size(), 2u);
  EXPECT_FALSE(*s.quit_flag);
  // A new quit request is accepted and prompts again.
  s.dispatch(editor_host::QuitApplication{});
  EXPECT_EQ(s.prompts.size(), 3u);
}

TEST(Quit, RepeatedRequestsRunOnePass) {
  Shell s;
  auto a = open_main_window(s.app(), std::nullopt);
  s.editor(*a).dirty = true;
  s.dispatch(editor_host::QuitApplication{});
  // Arrives while the first pass waits for its answer and is dropped: one prompt, and later one
  // quit instead of two.
  s.dispatch(editor_host::QuitApplication{});
  EXPECT_EQ(s.prompts.size(), 1u);
  s.answer(0, PromptOutcome::Discarded);
  EXPECT_EQ(s.quits, 1);
}

TEST(Quit, DroppedWhileAnUpdateInstallsThenAccepted) {
  Shell s;
  open_main_window(s.app(), std::nullopt);
  s.installing = true;
  s.dispatch(editor_host::QuitApplication{});
  EXPECT_EQ(s.quits, 0);
  // The request is dropped before the quit check. It is not kept for later either, since the
  // second request after the installation leads to exactly one quit.
  EXPECT_EQ(s.quit_checks, 0);
  EXPECT_FALSE(*s.quit_flag);
  s.installing = false;
  s.dispatch(editor_host::QuitApplication{});
  EXPECT_EQ(s.quits, 1);
}

TEST(Quit, VetoShowsTheReasonInEveryMainWindow) {
  Shell s;
  auto a = open_main_window(s.app(), std::nullopt);
  auto b = open_main_window(s.app(), std::nullopt);
  s.veto = "the update is being prepared";
  s.dispatch(editor_host::QuitApplication{});
  EXPECT_EQ(s.quits, 0);
  // The pass puts "Quit canceled: " in front of the reason, and both windows get the text although
  // no single one caused the veto.
  EXPECT_EQ(s.editor(*a).status, "Quit canceled: the update is being prepared");
  EXPECT_EQ(s.editor(*b).status, "Quit canceled: the update is being prepared");
  // Recovery copies are removed only after the quit check agrees, so a vetoed quit leaves them in
  // place for the windows that stay open.
  EXPECT_EQ(s.editor(*a).recovery_discards, 0);
  s.veto.reset();
  s.dispatch(editor_host::QuitApplication{});
  EXPECT_EQ(s.quits, 1);
}

TEST(Quit, StopsWhenTheWindowsChangedDuringThePrompts) {
  struct Row {
    const char* name;
    std::function<void(Shell&, ui::WindowId)> during_prompt;
    // How often the first window must write its recovery copy again.
    int recovery_updates;
  };
  // In the first two rows the pass stops before any copy is removed, so nothing has to be
  // restored: 0 updates. In the third a removal was attempted and failed, so the window's copy is
  // brought up to date once before the pass gives up.
  const Row rows[] = {
      {"a window opened", [](Shell& s, ui::WindowId) { open_main_window(s.app(), std::nullopt); }, 0},
      {"the document changed", [](Shell& s, ui::WindowId w) { s.editor(w).document_changed_after_prompt = true; }, 0},
      {"recovery removal failed", [](Shell& s, ui::WindowId w) { s.editor(w).recovery_removal_fails = true; }, 1},
  };
  for (const auto& row : rows) {
    Shell s;
    auto a = open_main_window(s.app(), std::nullopt);
    s.editor(*a).dirty = true;
    s.dispatch(editor_host::QuitApplication{});
    ASSERT_EQ(s.prompts.size(), 1u) << row.name;
    // Changes the world while the pass is suspended on its prompt; the answer that follows is a
    // plain Saved, so the change alone must stop the quit.
    row.during_prompt(s, *a);
    s.answer(0, PromptOutcome::Saved);
    EXPECT_EQ(s.quits, 0) << row.name;
    EXPECT_EQ(s.editor(*a).recovery_updates, row.recovery_updates) << row.name;
    // An abandoned pass must lower the flag, or later quit requests would be dropped.
    EXPECT_FALSE(*s.quit_flag) << row.name;
  }
}

TEST(Quit, AWindowThatRefusesToLeaveStopsThePass) {
  Shell s;
  auto a = open_main_window(s.app(), std::nullopt);
  s.editor(*a).refuses_to_leave = true;
  s.dispatch(editor_host::QuitApplication{});
  EXPECT_EQ(s.quits, 0);
  // A refusal is not a question: the pass ends without showing a dialog, even though the window is
  // not dirty.
  EXPECT_TRUE(s.prompts.empty());
}

TEST(Quit, UpdateRestartQuestionIsPassedThrough) {
  Shell s;
  auto a = open_main_window(s.app(), std::nullopt);
  s.editor(*a).dirty = true;
  // Three states in one value: the outer optional is empty until the coroutine ends, the inner one
  // is empty when the pass was stopped, and otherwise it holds the windows with their answers.
  std::optional<std::optional<std::vector<WindowRecord>>> result;
  auto task = s.app().spawn([&result](ui::AsyncApp cx) -> ui::Task<void> {
    // Runs the window pass by itself, without the quit action, so neither the quit check nor the
    // quit takes part.
    auto pass = save_all_windows(cx, std::string(kUpdateRestartQuestion));
    result = co_await std::move(pass);
  });
  s.t.run_until_parked();
  ASSERT_EQ(s.prompts.size(), 1u);
  EXPECT_EQ(s.prompts[0].question, "Save changes before installing the update and restarting NUV?");
  s.answer(0, PromptOutcome::Saved);
  ASSERT_TRUE(result && *result);
  // The record keeps the answer next to the window id, so a caller can later check each document
  // against what its user chose.
  EXPECT_EQ(**result, (std::vector<WindowRecord>{{*a, PromptOutcome::Saved}}));
}

// ---- Run step and open requests ----

TEST(RunStep, PreparesTheApplicationInOrderBeforeTheFirstWindow) {
  Shell s;
  // A fresh app: the shell's own listeners are not registered on it.
  ui::test::TestApp t;
  test::register_standin_actions(t.app());
  // Borrows the first shell's view for the fresh application. Its open callback creates windows in
  // the application it is passed, so they belong to `t`, while `on_open` of `s` still observes
  // them.
  set_main_window_view(t.app(), main_window_view(s.app()));
  struct Seen {
    bool theme = false;
    size_t listeners = 0, bindings = 0;
  };
  std::optional<Seen> seen;
  // Takes its snapshot of `t` at the moment the first window is asked for. If the run step opened
  // the window earlier, the theme, listeners or bindings would be missing here.
  s.on_open = [&](ui::App&) {
    seen = Seen{theme::application_theme().installed(), t.app().app_action_listeners().size(),
                t.app().key_bindings().size()};
  };
  auto [sender, receiver] = make_open_request_channel();
  MainWindowSlot slot = make_main_window_slot();
  int registered = 0;
  KeyMapReport report = run_application(std::move(receiver), std::nullopt, slot, t.app(),
                                        [&](ui::App& a, const MainWindowSlot& sl, const QuitFlag& q) {
                                          ++registered;
                                          register_application_actions<editor_host::ShowMainWindow,
                                                                       editor_host::OpenSettings,
                                                                       editor_host::OpenOnboarding,
                                                                       editor_host::QuitApplication>(a, sl, q);
                                        });
  EXPECT_TRUE(report.ok());
  // An empty snapshot would mean no window was ever asked for, and the checks on it would have
  // nothing to read.
  ASSERT_TRUE(seen);
  EXPECT_TRUE(seen->theme);
  // One listener for each of the four action types registered above.
  EXPECT_EQ(seen->listeners, 4u);
  EXPECT_EQ(seen->bindings, 233u);
  EXPECT_EQ(registered, 1);
  // Exactly one main window, without a document.
  ASSERT_TRUE(slot->window);
  EXPECT_EQ(main_windows(t.app()).size(), 1u);

  // The open-request listener started after the window: a request opens in it.
  sender.send({"", "file:///home/user/My%20Notes.md?x=1#top"});
  // The listener sleeps between polls, so a request is seen only once the test clock has moved by
  // one interval.
  t.advance_clock(kOpenRequestPoll);
  t.run_until_parked();
  ui::Window* w = t.app().window(*slot->window);
  auto* editor = static_cast<FakeEditor*>(w->root().entity.cell()->value());
  EXPECT_EQ(editor->opened_paths, (std::vector<std::string>{"/home/user/My Notes.md"}));
  // Undecodable lists open nothing; a closed main window gets a new one.
  sender.send({"", "file://"});
  t.advance_clock(kOpenRequestPoll);
  EXPECT_EQ(main_windows(t.app()).size(), 1u);
  // Every path of a list is opened, in order: the first in a new window,
  // the next ones in that window.
  close_main_window_now(t.app(), *slot->window);
  // The slot still names the closed window. The first path therefore creates a new one and becomes
  // its `path`; the empty entry is skipped; the third finds the living window and lands in
  // `opened_paths`.
  sender.send({"/tmp/other.md", "", "file:///tmp/third.md"});
  t.advance_clock(kOpenRequestPoll);
  t.run_until_parked();
  ASSERT_EQ(main_windows(t.app()).size(), 1u);
  auto* fresh = static_cast<FakeEditor*>(t.app().window(*slot->window)->root().entity.cell()->value());
  EXPECT_EQ(fresh->path, std::optional<std::string>("/tmp/other.md"));
  EXPECT_EQ(fresh->opened_paths, (std::vector<std::string>{"/tmp/third.md"}));
  // What another start asked for and could not be opened shows in the window.
  sender.send_refusal("/tmp/missing.md: No such file or directory");
  t.advance_clock(kOpenRequestPoll);
  t.run_until_parked();
  // The refusal goes to the window already open and keeps its text whole behind the prefix.
  EXPECT_EQ(fresh->status, "Open failed: /tmp/missing.md: No such file or directory");
  EXPECT_EQ(main_windows(t.app()).size(), 1u);
}

TEST(RunStep, APathOpensAtOnceAndSkipsTheSavedSession) {
  Shell s;
  bool asked = false;
  // Stands in for the update life cycle and keeps the two ways apart: a path opens one window and
  // returns, no path plays a saved session of two windows and sets `asked`.
  update_lifecycle(s.app()).launch = [&](std::optional<std::string> path, const MainWindowSlot& slot, ui::App& app) {
    if (path) {
      slot->window = open_main_window(app, path);
      return;
    }
    asked = true;
    // The slot takes the first session window; the second is opened without being stored, so later
    // requests go to a.md.
    slot->window = open_main_window(app, std::string("a.md"));
    (void)open_main_window(app, std::string("b.md"));
  };
  start_at_launch(std::string("doc.md"), s.slot, s.app());
  EXPECT_FALSE(asked);
  ASSERT_EQ(s.windows().size(), 1u);
  EXPECT_EQ(s.editor(*s.slot->window).path, std::optional<std::string>("doc.md"));
  // Without a path the session's windows come back.
  Shell r;
  // The callback works on the slot and application it is given, so the copy opens its windows in
  // `r` and leaves those of `s` alone.
  update_lifecycle(r.app()).launch = update_lifecycle(s.app()).launch;
  start_at_launch(std::nullopt, r.slot, r.app());
  ASSERT_EQ(r.windows().size(), 2u);
  EXPECT_EQ(r.editor(*r.slot->window).path, std::optional<std::string>("a.md"));
}

TEST(OpenRequests, FileReferencesDecode) {
  struct Row {
    std::string_view in;
    std::optional<std::string> out;
  };
  // The cut at "?" or "#" applies to plain paths too. "%FF%FE" decodes to bytes that are not UTF-8
  // and gives nothing, while the "%" in "100%.md" has no two hex digits after it and stays as
  // written.
  const Row rows[] = {
      {"file:///a/b%20c.md", "/a/b c.md"}, {"/plain/path.md", "/plain/path.md"},
      {"file://", std::nullopt},           {"", std::nullopt},
      {"file:///x.md#frag", "/x.md"},      {"rel/y.md?q", "rel/y.md"},
      {"%FF%FE", std::nullopt},            {"100%.md", "100%.md"},
  };
  for (const auto& r : rows) EXPECT_EQ(decode_file_reference(r.in), r.out) << r.in;
}

TEST(OpenRequests, SenderDropsListsOnceTheReceiverIsGone) {
  auto [sender, receiver] = make_open_request_channel();
  EXPECT_TRUE(sender.send({"a"}));
  // Draining takes the lists out of the queue, so a second call would not deliver them again.
  EXPECT_EQ(receiver.drain().size(), 1u);
  EXPECT_TRUE(sender.send_refusal("c: why"));
  EXPECT_EQ(receiver.drain_refusals(), std::vector<std::string>{"c: why"});
  EXPECT_TRUE(receiver.drain_refusals().empty());
  { OpenRequestReceiver gone = std::move(receiver); }
  // The receiver moved into `gone` ended with its block and closed the channel, although the
  // moved-from variable is still in scope. A false result tells the sender that nothing was
  // queued.
  EXPECT_FALSE(sender.send({"b"}));
  EXPECT_FALSE(sender.send_refusal("d: why"));
}

// ---- Program entry ----

TEST(ProgramEntry, DispatchesTheDiffCommandOnExactlyDiff) {
  struct Row {
    std::vector<std::string> args;
    bool diff;
    // The argument as typed; the loop below turns it into the absolute form.
    std::optional<std::string> path;
  };
  // Case, a trailing space or an extension makes the word a document name instead of the command.
  // With two names the first is the document and "b.md" is left out.
  const Row rows[] = {
      {{"nuv"}, false, std::nullopt},
      {{"nuv", "diff"}, true, std::nullopt},
      {{"nuv", "DIFF"}, false, "DIFF"},
      {{"nuv", "diff "}, false, "diff "},
      {{"nuv", "diff.md"}, false, "diff.md"},
      {{"nuv", "notes/a.md", "b.md"}, false, "notes/a.md"},
      {{"nuv", "/docs/c.md"}, false, "/docs/c.md"},
  };
  // The path is made absolute against the working folder.
  const std::filesystem::path here = std::filesystem::current_path();
  for (const auto& r : rows) {
    EXPECT_EQ(is_diff_command(r.args), r.diff) << r.args.back();
    if (!r.diff) {
      // Joining with an absolute right side yields that side alone, so the row "/docs/c.md" is
      // expected unchanged while "diff.md" gets the working folder in front.
      EXPECT_EQ(document_path_argument(r.args),
                r.path ? std::optional((here / *r.path).string()) : std::nullopt) << r.args.back();
    }
  }
  // An empty path must not turn into the working folder itself, which a plain join would produce.
  EXPECT_EQ(absolute_document_path(""), "");
}

TEST(ProgramEntry, DiffRunsWithoutTheFrameworkAndPassesItsStatus) {
  ProgramPlatform platform;
  bool created = false;
  // Returns no application, because the diff command must end before one is asked for; the flag
  // proves that it does.
  platform.create_app = [&]() -> std::unique_ptr<ui::App> {
    created = true;
    return nullptr;
  };
  std::vector<std::string> received;
  auto diff = [&](const std::vector<std::string>& args) -> std::expected<int, std::string> {
    // Recorded before the error branch, so the arguments are known for failing calls too. They
    // start after the program name and the word "diff".
    received = args;
    if (!args.empty() && args[0] == "--context") return std::unexpected(std::string("Missing value for --context"));
    // A status other than 0 and 2 shows that the runner's own value is passed on, apart from the 2
    // used for errors.
    return 1;
  };
  EXPECT_EQ(program_main({"nuv", "diff"}, diff, platform, {}), 1);
  EXPECT_TRUE(received.empty());
  EXPECT_EQ(program_main({"nuv", "diff", "--stat", "HEAD"}, diff, platform, {}), 1);
  EXPECT_EQ(received, (std::vector<std::string>{"--stat", "HEAD"}));
  testing::internal::CaptureStderr();
  // An error text from the runner is written to standard error with a line break, and the process
  // status becomes 2.
  EXPECT_EQ(program_main({"nuv", "diff", "--context"}, diff, platform, {}), 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Missing value for --context\n");
  EXPECT_FALSE(created);
}

TEST(ProgramEntry, RunsTheEditorWithThePathAndTheHooks) {
  ProgramPlatform platform;
  // The application owns the platform; this pointer only observes it and is used inside `run`,
  // while the application exists.
  ui::test::TestPlatform* test_platform = nullptr;
  std::string agent;
  std::function<void(std::vector<std::string>)> open_urls;
  std::function<void()> reopen;
  std::vector<std::optional<std::string>> opened;
  std::vector<std::string> requested;
  platform.create_app = [&] {
    auto p = std::make_unique<ui::test::TestPlatform>();
    test_platform = p.get();
    return std::make_unique<ui::App>(std::move(p));
  };
  platform.install_http_client = [&](ui::App&, std::string_view ua) { agent = std::string(ua); };
  platform.on_open_urls = [&](ui::App&, OpenRequestSender sender) {
    // The hook keeps its own copy of the sender, so the platform can queue lists long after the
    // registration has returned.
    open_urls = [sender](std::vector<std::string> list) { sender.send(std::move(list)); };
  };
  platform.on_reopen = [&](ui::App&, std::function<void()> f) { reopen = f; };
  size_t windows_after_reopen = 0;
  // Plays the event loop: it prepares the view, reports the launch, fires the hooks and returns,
  // which ends the program. Whatever needs the application is read in here.
  platform.run = [&](ui::App& app, std::function<void()> launched) {
    // Must come before `launched`, because the run step installs the key map and can bind only
    // registered actions.
    test::register_standin_actions(app);
    MainWindowView view;
    view.open = [&](ui::App& a, const ui::WindowOptions& options,
                    std::optional<std::string> path) -> std::expected<ui::WindowId, std::string> {
      opened.push_back(path);
      return a.open_window<FakeEditor>(options, [&](ui::Window&, ui::App& ap) {
                return ap.new_entity<FakeEditor>([&](ui::Context<FakeEditor>& cx) { return FakeEditor(cx, path); });
              }).id();
    };
    view.is_main = [](const ui::Window& w) { return w.root().entity.cell()->type == &typeid(FakeEditor); };
    // Records the requests instead of opening them, so paths reaching a living window stay apart
    // from those in `opened`.
    view.open_path_with_prompt = [&](ui::App&, ui::WindowId, std::string p) -> WindowResult {
      requested.push_back(p);
      return {};
    };
    set_main_window_view(app, std::move(view));
    EXPECT_TRUE(opened.empty());  // nothing is shown before the event loop runs
    launched();
    // The reopen hook shows the main window: it exists, so no new one.
    reopen();
    windows_after_reopen = main_windows(app).size();
    // An open request from the platform reaches the listener through the channel.
    open_urls({"file:///tmp/next.md"});
    open_urls({"rel/other.md"});
    // Moves the clock by one poll and runs the queued tasks until none is left, so the requests
    // are handled before the loop returns.
    test_platform->dispatcher_.advance_clock(kOpenRequestPoll, [&] { while (test_platform->dispatcher_.run_one()) {} });
  };
  // The diff runner is empty, which works because these arguments lead to the editor and it is
  // never called.
  int status = program_main({"nuv", "notes.md", "ignored.md"}, {}, platform,
                            [](ui::App& a, const MainWindowSlot& sl, const QuitFlag& q) {
                              register_application_actions<editor_host::ShowMainWindow, editor_host::OpenSettings,
                                                           editor_host::OpenOnboarding, editor_host::QuitApplication>(
                                  a, sl, q);
                            });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(agent, "NUV/1.17.127");
  // Paths from outside reach the window absolute.
  const std::filesystem::path here = std::filesystem::current_path();
  // One entry shows three things: the path was made absolute, "ignored.md" was not opened, and the
  // reopen hook created no second window.
  EXPECT_EQ(opened, (std::vector<std::optional<std::string>>{(here / "notes.md").string()}));
  EXPECT_EQ(windows_after_reopen, 1u);
  // The file reference was absolute already and only lost its prefix, while the relative one was
  // joined to the working folder.
  EXPECT_EQ(requested, (std::vector<std::string>{"/tmp/next.md", (here / "rel/other.md").string()}));
}

}  // namespace
}  // namespace app_runtime
