// The version compare view: the window's current text against one other
// version (the file on disk, the saved baseline, a Git revision), as the line
// diff or as rendered rows, with change navigation and the clean merge of
// local and disk edits. It takes the document canvas's place while open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor_app/editor_app.h"
#include "nuv_document/block.h"
#include "platform/ui/ui.h"
#include "theme/palette.h"

namespace editor_app_dialogs {

namespace ui = platform::ui;
using nuv::editor_app::EditorApp;

inline constexpr std::size_t kCompareLineLimit = 2000;
inline constexpr std::size_t kCompareCharLimit = 120000;
inline constexpr std::size_t kVisualRowLimit = 600;

inline constexpr std::size_t kVersionLimit = 16'777'216;
inline constexpr std::string_view kComparisonUnavailable =
    "Version comparison is unavailable; current document remains unchanged: ";
inline constexpr std::string_view kNoSavedBaseline = "No saved baseline. Automatic merge is unavailable.";
inline constexpr std::string_view kConflictingEdits =
    "Conflicting edits. Automatic merge is unavailable; review both versions before editing.";
inline constexpr std::string_view kCleanMergeAvailable =
    "Clean merge available. Apply combines local and disk edits in memory; save when ready.";
inline constexpr std::string_view kEnterGitRevision = "Enter a Git revision, such as HEAD~1, a branch or commit ID.";
inline constexpr std::string_view kNotInGitWorktree = "This document is not inside a Git worktree.";
inline constexpr std::string_view kGitUnavailableForPath = "Git is unavailable for this document path.";
inline constexpr std::string_view kGitRevisionNotLoaded = "Git revision could not be loaded: ";

enum class CompareViewMode : std::uint8_t { Current = 0, Other = 1, Both = 2, Merged = 3, Markdown = 4 };

struct CompareSource {
  std::string label;
  std::string text;
};

// One row of the line diff: kind 0 unchanged, 1 only in the current text, 2
// only in the selected source; numbers are 1-based.
struct CompareLine {
  std::optional<std::size_t> old_number, new_number;
  std::string text;
  std::uint8_t kind = 0;
  bool operator==(const CompareLine&) const = default;
};

struct LineComparison {
  std::vector<CompareLine> lines;
  std::vector<std::size_t> change_lines;  // index in `lines` of each change's first row
  std::size_t removed_count = 0, added_count = 0;
  bool truncated = false;
};
LineComparison compare_lines(std::string_view current, std::string_view other);

// A rendered row: the block it parses to (none: shown as raw text), its raw
// Markdown, the index after its last line in `lines`, and its kind.
struct VisualRow {
  std::optional<nuv_document::BlockData> block;
  std::string text;
  std::size_t end_line = 0;
  std::uint8_t kind = 0;
};
struct VisualRows {
  std::vector<VisualRow> rows;
  bool truncated = false;
};
// Rows of consecutive lines of one kind, split at blank lines.
VisualRows visual_rows(const std::vector<CompareLine>& lines);
// Every line of a text as unchanged rows (the merge result).
VisualRows text_rows(std::string_view text);

// Whether a row is shown in a mode.
bool row_passes(CompareViewMode mode, const VisualRow& row);

struct VersionCompareView {
  std::vector<CompareSource> sources;
  std::size_t selected_source = 0;
  std::size_t selected_change = 0;
  CompareViewMode mode = CompareViewMode::Both;
  std::string message;
  std::optional<std::string> warning;
  bool git_loading = false;
  // Who a Git revision load belongs to: this view (a view opened again has a
  // token of its own) and its latest request.
  std::shared_ptr<const int> token = std::make_shared<const int>(0);
  std::uint64_t revision_request = 0;
  LineComparison diff;
  VisualRows rows;
  std::optional<VisualRows> merged_rows;
  ui::ScrollHandle scroll;
  // Block editors of the shown rows, kept while mode, width, theme and zoom stay.
  struct Cache {
    CompareViewMode mode = CompareViewMode::Both;
    float width = 0, scale = 0;
    bool dark = false;
    std::vector<std::optional<nuv::editor_app::BlockEditorHandle>> editors;
  };
  std::optional<Cache> visual_cache;

  // The row in the content list to scroll to for change `c` in `m`.
  std::size_t scroll_target_row(CompareViewMode m, std::size_t c) const;
  // Recomputes the diff and rows against the selected source; first change.
  void rebuild_selected_change();
  void select_source(std::size_t index);
  void set_mode(CompareViewMode m);
  void step_change(int delta);
};

// The window's open comparison, none while the view is closed.
std::optional<VersionCompareView>& version_compare(EditorApp& e, ui::App& app);

// Opens the comparison of the current text with the file on disk and the
// saved baseline (and the clean merge of both edits when there is one).
void open_version_compare(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
void close_version_compare(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
// The folder of the Git worktree that holds a document: the nearest folder
// above it with a ".git" entry.
std::optional<std::filesystem::path> git_worktree_of(const std::filesystem::path& document);
// The refusal of a typed revision (already trimmed); empty when it may be loaded.
std::string_view git_revision_error(std::string_view revision);
// Loads the revision typed in the window's Git field as a further source.
void compare_with_git_revision(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);

ui::AnyElement render_version_compare(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx,
                                      const theme::InterfacePalette& p);

}  // namespace editor_app_dialogs
