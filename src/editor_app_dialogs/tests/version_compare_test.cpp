// The version compare view: its line diff and rows, and the view through a
// headless window over a document in a real temporary Git repository.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "editor_app/tests/window.h"
#include "editor_app_dialogs/dialogs.h"
#include "editor_app_dialogs/version_compare.h"
#include "text_input/text_input.h"

namespace editor_app_dialogs {
namespace {

using nuv::editor_app::testing::WindowFixture;
namespace fs = std::filesystem;

TEST(CompareLines, KindsNumbersAndChanges) {
  // A CompareLine holds the line number in the current text, the number in the other text, the
  // line itself and its kind: 0 in both, 1 only in the current text, 2 only in the other. A
  // missing number means the line is absent on that side. The changes are indexes into the
  // combined lines, not line numbers of either text.
  struct Case {
    const char* name;
    const char* current;
    const char* other;
    std::vector<CompareLine> lines;
    std::vector<std::size_t> changes;
    std::size_t removed, added;
  };
  // In "two changes", a and x take indexes 0 and 1, b and c take 2 and 3, d and y take 4 and 5. A
  // removed line directly followed by an added one is a single change, named by its first index,
  // so the result is {0, 4}.
  const Case cases[] = {
      {"identical", "a\nb\n", "a\nb\n", {{1, 1, "a", 0}, {2, 2, "b", 0}}, {}, 0, 0},
      {"changed middle line",
       "a\nb\nc\n",
       "a\nB\nc\n",
       {{1, 1, "a", 0}, {2, std::nullopt, "b", 1}, {std::nullopt, 2, "B", 2}, {3, 3, "c", 0}},
       {1},
       1,
       1},
      {"added at the end without newline",
       "a\n",
       "a\nz",
       {{1, 1, "a", 0}, {std::nullopt, 2, "z  [no newline at end of file]", 2}},
       {1},
       0,
       1},
      {"two changes", "a\nb\nc\nd\n", "x\nb\nc\ny\n",
       {{1, std::nullopt, "a", 1}, {std::nullopt, 1, "x", 2}, {2, 2, "b", 0}, {3, 3, "c", 0}, {4, std::nullopt, "d", 1},
        {std::nullopt, 4, "y", 2}},
       {0, 4},
       2,
       2},
      {"empty", "", "", {}, {}, 0, 0},
  };
  for (const Case& c : cases) {
    const LineComparison d = compare_lines(c.current, c.other);
    EXPECT_EQ(d.lines, c.lines) << c.name;
    EXPECT_EQ(d.change_lines, c.changes) << c.name;
    EXPECT_EQ(d.removed_count, c.removed) << c.name;
    EXPECT_EQ(d.added_count, c.added) << c.name;
    EXPECT_FALSE(d.truncated) << c.name;
  }
}

TEST(CompareLines, StopsAtItsLimits) {
  std::string many;
  // 2500 lines are more than the limit. The two texts are identical, which shows that equal lines
  // count towards it as well.
  for (int i = 0; i < 2500; ++i) many += "line " + std::to_string(i) + "\n";
  const LineComparison d = compare_lines(many, many);
  EXPECT_EQ(d.lines.size(), kCompareLineLimit);
  EXPECT_TRUE(d.truncated);
  // Ten characters over the limit for one line: the line stays a single entry, gets a marker at
  // its end, and sets the same truncated flag as too many lines do.
  const std::string long_line(kCompareCharLimit + 10, 'x');
  const LineComparison l = compare_lines(long_line + "\n", long_line + "\n");
  ASSERT_EQ(l.lines.size(), 1u);
  EXPECT_TRUE(l.lines[0].text.ends_with(" \u2026 [line truncated]"));
  EXPECT_TRUE(l.truncated);
}

// Works on a view built by hand, without a window. Source 0 is the current text and the selected
// source is the one compared with it; rebuilding derives both the line diff and the rows from that
// pair.
TEST(CompareRows, RowsScrollTargetsAndFilters) {
  VersionCompareView v;
  v.sources = {{"Current", "# Title\n\nFirst paragraph.\n\nSecond.\n"}, {"Disk", "# Title\n\nFirst paragraph.\n\nChanged.\n"}};
  v.selected_source = 1;
  v.rebuild_selected_change();
  ASSERT_EQ(v.diff.change_lines.size(), 1u);
  // Heading, first paragraph, the removed and the added paragraph.
  ASSERT_EQ(v.rows.rows.size(), 4u);
  EXPECT_TRUE(v.rows.rows[0].block);
  EXPECT_EQ(v.rows.rows[2].kind, 1);
  EXPECT_EQ(v.rows.rows[3].kind, 2);
  // Rows 0 and 1 are the unchanged heading and paragraph, so the change starts at row 2, whether
  // both sides or only one is asked for. Merged gives the top row.
  EXPECT_EQ(v.scroll_target_row(CompareViewMode::Both, 0), 2u);
  EXPECT_EQ(v.scroll_target_row(CompareViewMode::Current, 0), 2u);
  EXPECT_EQ(v.scroll_target_row(CompareViewMode::Other, 0), 2u);
  EXPECT_EQ(v.scroll_target_row(CompareViewMode::Merged, 0), 0u);
  // Three lines above the change, never above the first.
  EXPECT_EQ(v.scroll_target_row(CompareViewMode::Markdown, 0), v.diff.change_lines[0] - 3);
  // An index of 1 less three lines would wrap round in an unsigned type, so the target has to stop
  // at 0. In the case before it the change is at index 4 and the target is 1.
  v.diff.change_lines = {1};
  EXPECT_EQ(v.scroll_target_row(CompareViewMode::Markdown, 0), 0u);
  // Navigation wraps both ways.
  v.rebuild_selected_change();
  // Only the list of changes is replaced, as stepping depends on its length: with three entries,
  // one step back from 0 lands on 2 and one step forward returns to 0.
  v.diff.change_lines = {0, 3, 5};
  v.step_change(-1);
  EXPECT_EQ(v.selected_change, 2u);
  v.step_change(1);
  EXPECT_EQ(v.selected_change, 0u);
  // Selecting a source in Merge result goes back to All markup.
  v.merged_rows = text_rows("x\n");
  // Source 1 is already the selected one, so choosing the same source again must also leave Merge
  // result.
  v.set_mode(CompareViewMode::Merged);
  v.select_source(1);
  EXPECT_EQ(v.mode, CompareViewMode::Both);
}

// Keeps three versions of one file that differ in the last paragraph: "Beta." in the first commit,
// "Beta two." in the second and "Beta on disk." uncommitted. Each source of the view can therefore
// be told from the others by its text.
class CompareView : public ::testing::Test {
 protected:
  CompareView() {
    install_dialogs(f.app.app());
    // The folder name depends only on the process id, so tests in one process share it and each
    // has to start from an empty folder.
    fs::remove_all(repo_);
    fs::create_directories(repo_);
    write("# Notes\n\nAlpha.\n\nBeta.\n");
    git("init -q");
    git("add notes.md");
    // The name and address are given on the command line, so the commit works on a machine where
    // Git has no user configured.
    git("-c user.name=T -c user.email=t@example.org commit -q -m first");
    write("# Notes\n\nAlpha.\n\nBeta two.\n");
    // The -a option stages the edit of the tracked file, so no second add is needed.
    git("-c user.name=T -c user.email=t@example.org commit -q -a -m second");
    write("# Notes\n\nAlpha.\n\nBeta on disk.\n");
  }
  ~CompareView() override {
    // With an error code the removal reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    fs::remove_all(repo_, ec);
  }
  // Binary mode keeps the line ends as written, since texts are compared exactly. The temporary
  // stream closes at the end of the statement, so the file is complete before Git reads it.
  void write(const std::string& text) { std::ofstream(repo_ / "notes.md", std::ios::binary) << text; }
  // ASSERT_EQ returns from the function it is in, so it needs a void function and cannot stand in
  // the constructor. Git's output is discarded; a failure shows the command instead.
  void git(const std::string& args) {
    const std::string cmd = "git -C '" + repo_.string() + "' " + args + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  bool shown(std::string_view id) const { return f.win->bounds(id).has_value(); }
  // Empty while the view is closed, so tests use it both to check that the view is open and to
  // read its contents.
  std::optional<VersionCompareView>& view() {
    return version_compare(const_cast<EditorApp&>(f.w()), f.app.app());
  }
  // The document is opened with the text of the first commit, which becomes the saved baseline,
  // and is then replaced by the given text as an unsaved edit. The file on disk is left alone, so
  // baseline, disk and current text can all differ.
  void open_compare(std::string current) {
    f.open("# Notes\n\nAlpha.\n\nBeta.\n", (repo_ / "notes.md").string());
    f.win->update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      e.replace_document_from_markdown(current, cx);
      e.mark_changed();
      cx.app().global<nuv::editor_app::EditorAppHooks>().compare_versions(e, w, cx);
    });
  }
  // The field belongs to the editor and not to the compare view, so it can be filled before the
  // view opens and keeps its text when the view is opened again.
  void set_revision(std::string text) {
    f.win->update([&](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
      e.git_revision_input.update(cx.app(), [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
        t.set_text(text, text_input::Placement::End, c);
      });
    });
  }

  const fs::path repo_ = fs::temp_directory_path() / ("nuv-compare-tests-" + std::to_string(::getpid()));
  WindowFixture f;
};

TEST_F(CompareView, ComparesWithDiskSavedAndGitRevisions) {
  open_compare("# Notes\n\nAlpha changed.\n\nBeta.\n");
  ASSERT_TRUE(view());
  EXPECT_TRUE(shown("version-compare-inline"));
  EXPECT_EQ(f.win->context_stack().back(), "VersionCompare");
  // Index 0 is the current text, 1 the saved baseline and 2 the disk, which is selected at first.
  // A loaded Git revision is added as index 3.
  ASSERT_EQ(view()->sources.size(), 3u);
  EXPECT_EQ(view()->sources[1].label, "Saved baseline");
  EXPECT_EQ(view()->sources[2].label, "Disk");
  EXPECT_EQ(view()->selected_source, 2u);
  // Local and disk edits touch different paragraphs: a clean merge.
  EXPECT_EQ(view()->message, kCleanMergeAvailable);
  EXPECT_TRUE(shown("version-compare-view-Merged"));
  EXPECT_EQ(view()->diff.change_lines.size(), 2u);
  // The step direction is the end of the id, so "--1" is the button for one step back and "-1" the
  // one for a step forward. Stepping back from the first of two changes wraps to index 1.
  EXPECT_TRUE(shown("version-compare-change--1"));
  f.win->click("version-compare-change--1");
  EXPECT_EQ(view()->selected_change, 1u);
  f.win->click("version-compare-view-Markdown");
  EXPECT_EQ(view()->mode, CompareViewMode::Markdown);
  EXPECT_TRUE(shown("version-compare-line#0"));
  f.win->click("version-compare-view-Merged");
  // Merge result is one finished text and not a comparison, so it has neither a summary nor
  // buttons to step through changes.
  EXPECT_FALSE(shown("version-compare-summary"));
  EXPECT_FALSE(shown("version-compare-change-1"));
  // The saved baseline: only the local edit differs; Merge result goes back to All markup.
  f.win->click("version-compare-source-1");
  EXPECT_EQ(view()->mode, CompareViewMode::Both);
  EXPECT_EQ(view()->diff.change_lines.size(), 1u);

  // The committed revisions, typed with blanks around them: one Git pane,
  // the latest revision's.
  struct Load {
    const char *typed, *label, *text;
  } loads[] = {{"  HEAD ", "Git HEAD", "# Notes\n\nAlpha.\n\nBeta two.\n"},
               {"HEAD~1", "Git HEAD~1", "# Notes\n\nAlpha.\n\nBeta.\n"}};
  // The second revision replaces the first one's pane, so the count stays at 4. The load ends in
  // the background, and its result is there only after the app has run until it is idle.
  for (const Load& l : loads) {
    set_revision(l.typed);
    f.win->click("version-compare-git-revision");
    f.app.run_until_parked();
    ASSERT_EQ(view()->sources.size(), 4u) << l.typed;
    EXPECT_EQ(view()->sources[3].label, l.label);
    EXPECT_EQ(view()->sources[3].text, l.text);
    EXPECT_EQ(view()->selected_source, 3u);
    EXPECT_FALSE(view()->warning);
  }
  // A revision Git does not know ends as the footer's warning.
  set_revision("no-such-revision");
  f.win->click("version-compare-git-revision");
  f.app.run_until_parked();
  ASSERT_TRUE(view()->warning);
  EXPECT_TRUE(view()->warning->starts_with(kGitRevisionNotLoaded)) << *view()->warning;
  EXPECT_TRUE(shown("version-compare-warning"));
  EXPECT_FALSE(view()->git_loading);
  // The failed load leaves the earlier Git pane in place.
  EXPECT_EQ(view()->sources.size(), 4u);
  // Revisions of blanks, or that look like an option, are refused before Git runs.
  for (const char* refused : {"   ", "\t", "--output=x", " -x"}) {
    set_revision(refused);
    f.win->click("version-compare-git-revision");
    f.app.run_until_parked();
    EXPECT_EQ(view()->warning, std::string(kEnterGitRevision)) << refused;
  }
  // Git takes --output as the name of a file to write, so a file named x here would show that the
  // text had reached Git as an option.
  EXPECT_FALSE(fs::exists(repo_ / "x"));

  // Tab moves through the view's controls; Escape closes it.
  f.win->keystrokes("escape");
  EXPECT_FALSE(view());
  EXPECT_FALSE(shown("version-compare-inline"));
  EXPECT_TRUE(f.w().focus_handle.is_focused(f.win->window()));
}

// A result that comes after the view was opened again belongs to the old
// view: it is dropped, and the new view is not loading.
TEST_F(CompareView, ALateRevisionIsDroppedByTheViewOpenedAgain) {
  open_compare("# Notes\n\nAlpha changed.\n\nBeta.\n");
  set_revision("HEAD");
  // Loading, closing and opening again happen within one update, so the old load's result can
  // arrive only when the new view is already in place.
  f.win->update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
    compare_with_git_revision(e, w, cx);
    EXPECT_TRUE(version_compare(e, cx.app())->git_loading);
    close_version_compare(e, w, cx);
    cx.app().global<nuv::editor_app::EditorAppHooks>().compare_versions(e, w, cx);
  });
  f.app.run_until_parked();
  ASSERT_TRUE(view());
  EXPECT_FALSE(view()->git_loading);
  // Three sources mean that no Git pane was added by the late result.
  EXPECT_EQ(view()->sources.size(), 3u);
  // The new view's own load is applied.
  f.win->click("version-compare-git-revision");
  f.app.run_until_parked();
  EXPECT_EQ(view()->sources.back().label, "Git HEAD");
}

TEST_F(CompareView, ADocumentOutsideAGitWorktreeHasNoRevisions) {
  const fs::path alone = fs::temp_directory_path() / ("nuv-compare-alone-" + std::to_string(::getpid()));
  fs::create_directories(alone);
  // The test means nothing if the temporary folder itself lies in a worktree, so it stops here in
  // that case.
  ASSERT_FALSE(git_worktree_of(alone / "notes.md")) << "a temporary folder inside a worktree";
  std::ofstream(alone / "notes.md", std::ios::binary) << "# Notes\n";
  f.open("# Notes\n", (alone / "notes.md").string());
  f.win->update([&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
    e.replace_document_from_markdown("# Notes changed\n", cx);
    e.mark_changed();
    cx.app().global<nuv::editor_app::EditorAppHooks>().compare_versions(e, w, cx);
  });
  ASSERT_TRUE(view());
  // A well-formed revision, so the warning below comes from the missing worktree and not from the
  // check on the typed text.
  set_revision("HEAD");
  f.win->click("version-compare-git-revision");
  f.app.run_until_parked();
  EXPECT_EQ(view()->warning, std::string(kNotInGitWorktree));
  EXPECT_FALSE(view()->git_loading);
  EXPECT_EQ(git_worktree_of(repo_ / "notes.md"), repo_);
  fs::remove_all(alone);
}

TEST_F(CompareView, IdenticalVersionsAndConflicts) {
  // Puts the baseline text back on disk, so current text, baseline and disk are all the same and
  // there is no change to step to.
  write("# Notes\n\nAlpha.\n\nBeta.\n");
  open_compare("# Notes\n\nAlpha.\n\nBeta.\n");
  ASSERT_TRUE(view());
  EXPECT_EQ(view()->diff.change_lines.size(), 0u);
  EXPECT_FALSE(shown("version-compare-change-1"));
  EXPECT_TRUE(shown("version-compare-summary"));
  f.win->click("version-compare-close");
  EXPECT_FALSE(view());
  // The same paragraph edited on both sides.
  write("# Notes\n\nAlpha on disk.\n\nBeta.\n");
  // Against the baseline "Alpha.", the editor has "Alpha here." and the disk "Alpha on disk.".
  // Both sides changed the same paragraph, so there is no clean merge and the Merge result button
  // is not offered.
  open_compare("# Notes\n\nAlpha here.\n\nBeta.\n");
  EXPECT_EQ(view()->message, kConflictingEdits);
  EXPECT_FALSE(shown("version-compare-view-Merged"));
}

}  // namespace
}  // namespace editor_app_dialogs
