// The reviewed changes overlay through a headless main window: refusals,
// marking, listing and stepping through changes, the old/new cards, Tab and
// Escape, forgetting, damaged records and results that arrive too late.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "block_editor/block_editor.h"
#include "editor_app/actions.h"
#include "editor_app_reviewed/reviewed.h"
#include "platform/os/files.h"
#include "platform/ui/test/test_app.h"

namespace nuv::editor_app_reviewed {
namespace {

namespace fs = std::filesystem;
namespace be = block_editor;
using platform::ui::test::TestApp;
using platform::ui::test::TestWindow;

// Seven blocks, counted from 0: the intro, then a heading and a paragraph for each of three
// sections. The tests type by block number, so adding a block here shifts those numbers.
constexpr std::string_view kText =
    "Intro line.\n\n# Goals\n\nShip the reader.\n\n# Risks\n\nLayout bugs.\n\n# Plan\n\nWeekly builds.\n";

// One headless window per test, with documents and baseline records in a temporary folder. The
// helpers let background work finish before they return, so a test can check the view right after
// a step.
class ReviewedView : public ::testing::Test {
 public:
  void SetUp() override {
    // The process id keeps test processes that run at the same time apart; the removal below
    // clears what an earlier process with the same id left behind.
    dir = fs::temp_directory_path() / ("nuv-reviewed-view-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "appdata");
    // Has to come before the first use of the store, so that records land under the test's folder
    // and not among the user's own.
    setenv("APPDATA", (dir / "appdata").c_str(), 1);
    install_reviewed_changes(t.app());
    win.emplace(t.open_window_with<EditorApp>(
        [](ui::Window& w, ui::App& a) {
          return a.new_entity<EditorApp>([&](Ctx& cx) { return EditorApp::create(w, cx, std::nullopt); });
        },
        ui::Size{1100, 800}));
  }
  void TearDown() override {
    // With an error code the removal reports failure without throwing, so cleanup cannot end the
    // test run.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  template <class F>
  void with(F f) {
    // The background load is applied after f has returned. Whatever f does after starting a load
    // therefore happens before its result arrives, which the test of late results relies on.
    win->update([&](EditorApp& e, ui::Window& w, Ctx& cx) { f(e, w, cx); });
    t.run_until_parked();
  }
  const EditorApp& e() { return win->root(t.app()); }
  void open(const std::string& name, std::string_view text) {
    // The file need not exist yet, which rules out plain canonical. The temporary stream on the
    // next line is closed at the end of its statement, so the file is complete before the window
    // gets its text.
    path = fs::weakly_canonical(dir / name).string();
    std::ofstream(path, std::ios::binary) << text;
    with([&](EditorApp& ed, ui::Window&, Ctx& cx) {
      ed.editing_enabled = true;
      ed.install_document_text(path, std::string(text), cx);
    });
  }
  void show() {
    win->dispatch(editor_host::ShowReviewedChanges{});
    t.run_until_parked();
  }
  const std::optional<ReviewedChangesView>& view() { return reviewed_view(t.app(), e().window_id); }
  bool shown(std::string_view id) { return win->bounds(id).has_value(); }
  void type(std::size_t block, std::string text) {
    ui::Window& window = win->window();
    e().block_editors.at(block).update(t.app(), [&](be::BlockEditor& ed, ui::Context<be::BlockEditor>& c) {
      // An empty selection at offset 0 together with no explicit range makes the replacement an
      // insertion at the start of the block.
      ed.selection = {0, 0};
      ed.replace_text_in_range(std::nullopt, text, window, c);
    });
    t.run_until_parked();
  }
  std::string record() {
    auto bytes = platform::os::read_file(rv::record_path(*rv::store_dir(), path));
    return bytes ? *bytes : "<none>";
  }

  // Declared before the window because members are destroyed in reverse order: the window has to
  // go while the app still exists.
  TestApp t;
  std::optional<TestWindow<EditorApp>> win;
  fs::path dir;
  std::string path;
};

TEST_F(ReviewedView, UntitledPackagesAndOtherFilesAreRefused) {
  // No document has been opened yet, so there is no saved path to compare by.
  show();
  EXPECT_EQ(e().status_message, kSaveLocalMarkdown);
  EXPECT_FALSE(view());
  for (const char* name : {"notes.nuvpack", "notes.txt"}) {
    open(name, "# A\n");
    show();
    EXPECT_EQ(e().status_message, kSaveLocalMarkdown) << name;
    EXPECT_FALSE(view()) << name;
  }
  // A rich document and an upper-case extension qualify.
  for (const char* name : {"notes.nuv.md", "NOTES.MARKDOWN"}) {
    open(name, "# A\n");
    show();
    EXPECT_TRUE(view()) << name;
    win->keystrokes("escape");
  }
}

TEST_F(ReviewedView, MarkEditStepThroughChangesAndForget) {
  open("notes.md", kText);
  show();
  ASSERT_TRUE(view());
  EXPECT_FALSE(view()->loading);
  ASSERT_TRUE(view()->outcome);
  // A missing record is a successful load without a hash, not an error; that is what allows a
  // first marking.
  EXPECT_FALSE(view()->outcome->record_sha256);
  EXPECT_TRUE(shown("reviewed-mark"));
  EXPECT_FALSE(shown("reviewed-forget"));
  EXPECT_EQ(view()->focus_order, (std::vector<std::string>{"reviewed-mark", "reviewed-refresh", "reviewed-close"}));
  // Looking at the view must leave no trace on disk; the folder may appear once something is
  // marked.
  EXPECT_FALSE(fs::exists(dir / "appdata" / "NUV" / "reviewed-versions-v1"));

  // Mark: a question first, then the record, and the view reopens on it.
  win->click("reviewed-mark");
  EXPECT_EQ(view()->confirmation, Confirmation::Mark);
  EXPECT_EQ(view()->focus_order, (std::vector<std::string>{"reviewed-confirm", "reviewed-cancel"}));
  win->click("reviewed-confirm");
  EXPECT_EQ(e().status_message, kMarked);
  // Confirming replaces the view and loads again, so this baseline was read back from the store
  // and not carried over from the old view.
  ASSERT_TRUE(view() && view()->outcome && view()->outcome->baseline);
  EXPECT_EQ(view()->outcome->baseline->source, kText);
  EXPECT_TRUE(view()->comparison->changes.empty());
  EXPECT_NE(record().find("\"source\":\"Intro line.\\n"), std::string::npos);
  EXPECT_EQ(e().markdown_source->text(), kText);  // the document is untouched

  // Edits since: the overlay is frozen until refreshed, then lists them.
  type(4, "Known ");  // "Layout bugs." in the Risks section
  // Typing made the document differ from the text held by the view, so both commands that would
  // change the record are gone.
  EXPECT_FALSE(shown("reviewed-mark"));
  EXPECT_FALSE(shown("reviewed-forget"));
  EXPECT_TRUE(shown("reviewed-refresh"));
  win->click("reviewed-refresh");
  // The comparison goes by section: one edited paragraph reports its whole section, heading
  // included, and leaves the other sections out.
  ASSERT_EQ(view()->comparison->changes.size(), 1u);
  const rv::SectionChange& change = view()->comparison->changes[0];
  EXPECT_EQ(change.kind, rv::SectionChangeKind::Edited);
  EXPECT_EQ(change.label, "Risks \u00b7 #risks");
  EXPECT_EQ(change.old_text, "# Risks\n\nLayout bugs.\n\n");
  EXPECT_EQ(change.new_text, "# Risks\n\nKnown Layout bugs.\n\n");
  EXPECT_EQ(view()->focus_order, (std::vector<std::string>{"reviewed-detail-0", "reviewed-mark", "reviewed-forget",
                                                           "reviewed-refresh", "reviewed-close"}));
  EXPECT_TRUE(shown("reviewed-section#0"));

  // Tab steps through the controls and wraps; Shift+Tab goes back.
  win->keystrokes("tab");
  EXPECT_EQ(view()->focus_handles.at("reviewed-detail-0").is_focused(win->window()), true);
  // With five controls, stepping back from index 0 gives (0 + 5 - 1) % 5 = 4, the close button.
  win->keystrokes("shift-tab");
  EXPECT_TRUE(view()->focus_handles.at("reviewed-close").is_focused(win->window()));
  win->keystrokes("tab");
  EXPECT_TRUE(view()->focus_handles.at("reviewed-detail-0").is_focused(win->window()));

  // The old and new text of the change.
  win->click("reviewed-detail-0");
  ASSERT_TRUE(view()->detail);
  EXPECT_FALSE(view()->pending_detail);
  ASSERT_EQ(view()->detail->size(), 1u);
  EXPECT_EQ((*view()->detail)[0].title, "Change 1 \u00b7 Modified \u00b7 original lines 3\u20133");
  EXPECT_EQ((*view()->detail)[0].body, "\u2212 Layout bugs.\n+ Known Layout bugs.\n");
  EXPECT_TRUE(shown("version-compare-section#0"));
  win->click("reviewed-summary");
  EXPECT_FALSE(view()->detail);
  EXPECT_TRUE(view()->focus.is_focused(win->window()));

  // Escape with a question open closes only the question.
  win->click("reviewed-forget");
  win->keystrokes("escape");
  ASSERT_TRUE(view());
  EXPECT_EQ(view()->confirmation, Confirmation::None);

  // Forget removes the record; the view reopens with none.
  win->click("reviewed-forget");
  win->click("reviewed-confirm");
  EXPECT_EQ(e().status_message, kForgotten);
  EXPECT_EQ(record(), "<none>");
  ASSERT_TRUE(view()->outcome);
  EXPECT_FALSE(view()->outcome->record_sha256);
  EXPECT_FALSE(shown("reviewed-forget"));

  // With no question open, the same key now closes the view, and focus returns to the editor.
  win->keystrokes("escape");
  EXPECT_FALSE(view());
  EXPECT_TRUE(e().focus_handle.is_focused(win->window()));
}

TEST_F(ReviewedView, DamagedRecordsAndAnotherWindowsChangeAreReported) {
  open("notes.md", kText);
  const std::string file = rv::record_path(*rv::store_dir(), path);
  fs::create_directories(fs::path(file).parent_path());
  // A record that can be read but not accepted still yields an outcome: it can be forgotten, but
  // not replaced by marking.
  std::ofstream(file) << "{\"schema\":2}";
  show();
  ASSERT_TRUE(view()->outcome && view()->outcome->damaged);
  EXPECT_FALSE(shown("reviewed-mark"));
  EXPECT_TRUE(shown("reviewed-forget"));

  // The record changes behind the view's back: the store refuses and keeps it.
  std::ofstream(file) << "{\"schema\":3}";
  // The document itself is unchanged, so the view's own check passes and the refusal comes from
  // the store, which compares the record with the one the view loaded.
  win->click("reviewed-forget");
  win->click("reviewed-confirm");
  EXPECT_EQ(view()->message, rv::kChangedElsewhere);
  EXPECT_EQ(view()->confirmation, Confirmation::None);
  EXPECT_EQ(record(), "{\"schema\":3}");

  // A record that cannot be read at all ends the load with its message.
  fs::remove(file);
  // A folder in place of the file makes reading fail outright, unlike a missing file, which counts
  // as no record.
  fs::create_directory(file);
  show();
  EXPECT_FALSE(view()->outcome);
  ASSERT_TRUE(view()->message);
  // Finding the text at position 0 is a prefix test; what follows the fixed part is left open.
  EXPECT_EQ(view()->message->rfind(rv::kCannotRead, 0), 0u) << *view()->message;
  EXPECT_FALSE(shown("reviewed-mark"));
  EXPECT_TRUE(shown("reviewed-refresh"));
}

TEST_F(ReviewedView, LateResultsAreDroppedAndFrozenViewsStoreNothing) {
  open("notes.md", kText);
  // The document changes while the load runs.
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) {
    show_reviewed_changes(ed, w, cx);
    // The text stays the same; the raised counter alone is enough to make the result stale.
    ++ed.document_generation;
  });
  EXPECT_FALSE(view()->loading);
  EXPECT_FALSE(view()->outcome);
  EXPECT_EQ(view()->message, kChangedWhileLoading);
  EXPECT_TRUE(view()->comparison->changes.empty());

  // Two refreshes in a row: only the second load is applied.
  RequestToken first;
  with([&](EditorApp& ed, ui::Window& w, Ctx& cx) {
    show_reviewed_changes(ed, w, cx);
    // Keeping the token alive also keeps its address from being reused, so the comparison of the
    // two tokens below is meaningful.
    first = reviewed_view(cx.app(), ed.window_id)->request;
    show_reviewed_changes(ed, w, cx);
  });
  EXPECT_NE(view()->request, first);
  EXPECT_TRUE(view()->outcome);
  with([&](EditorApp& ed, ui::Window&, Ctx& cx) {
    // Delivers an error under the old token by hand. Had it been accepted, its text would now be
    // the view's message.
    apply_reviewed_load(ed, first, std::unexpected(std::string("stale")), cx);
  });
  EXPECT_FALSE(view()->message);

  // A question confirmed after the document changed stores nothing.
  win->click("reviewed-mark");
  type(1, "x");
  // Called directly because the frozen overlay no longer offers the confirm button; the operation
  // must refuse by itself.
  with([](EditorApp& ed, ui::Window& w, Ctx& cx) { mark_version_reviewed(ed, w, cx); });
  EXPECT_EQ(view()->message, kChangedBeforeStore);
  EXPECT_EQ(view()->confirmation, Confirmation::Mark);
  EXPECT_FALSE(shown("reviewed-confirm"));
  EXPECT_TRUE(shown("reviewed-cancel"));
  EXPECT_EQ(record(), "<none>");
}

TEST_F(ReviewedView, ListsAtMostOneHundredTwentyEightChangesAndCountsTheRest) {
  std::string reviewed, current;
  for (int i = 0; i < 130; ++i) {
    reviewed += "# S" + std::to_string(i) + "\n\nold\n\n";
    current += "# S" + std::to_string(i) + "\n\nnew\n\n";
  }
  open("many.md", current);
  // Written straight to the store, with an empty load standing for "no record seen before", so the
  // first view already finds a baseline.
  ASSERT_TRUE(rv::save_baseline(*rv::store_dir(), path, {}, std::string_view(reviewed)));
  show();
  ASSERT_TRUE(view()->outcome && view()->outcome->baseline);
  EXPECT_EQ(view()->comparison->changes.size(), 128u);
  EXPECT_EQ(view()->comparison->omitted, 2u);
  EXPECT_TRUE(shown("reviewed-section#127"));
  EXPECT_FALSE(shown("reviewed-section#128"));
  // One control for each listed change, then mark, forget, refresh and close; the two omitted
  // changes get none.
  EXPECT_EQ(view()->focus_order.size(), 128u + 4u);
  EXPECT_EQ(view()->focus_order[127], "reviewed-detail-127");
  EXPECT_EQ(view()->focus_order[128], "reviewed-mark");
}

TEST(ReviewTime, IsWrittenInUtcWithFourDigitYears) {
  EXPECT_EQ(format_review_time(0), "1970-01-01 00:00 UTC");
  // The last second of a leap day in a century year: seconds are cut off, not rounded up to the
  // next minute.
  EXPECT_EQ(format_review_time(951782400 + 86399), "2000-02-29 23:59 UTC");
  EXPECT_EQ(format_review_time(253402300799ull), "9999-12-31 23:59 UTC");
  // One second past the year 9999 would need a fifth digit.
  EXPECT_EQ(format_review_time(253402300800ull), "earlier");
}

}  // namespace
}  // namespace nuv::editor_app_reviewed
