// The version compare view: its comparison data, its element tree and its
// clicks.
#include "editor_app_dialogs/version_compare.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "app_ui/app_ui.h"
#include "nuv_document/lib.h"
#include "nuv_document/text_util.h"
#include "nuv_editor/line_diff.h"
#include "nuv_editor/source_editor.h"
#include "text_input/text_input.h"

namespace editor_app_dialogs {

namespace dv = document_versions;
namespace ea = nuv::editor_app;
using theme::Slot;
using Ctx = ui::Context<EditorApp>;

namespace {

// Both notes are appended to a row's own text, so they travel with it into the Markdown list and
// into the text that visual_rows parses. Their length isn't counted against the character limit.
constexpr std::string_view kTruncatedLine = " \u2026 [line truncated]";
constexpr std::string_view kNoNewline = "  [no newline at end of file]";

// The lines of a text without their endings, and whether the last one had none.
std::vector<std::string_view> split_lines(std::string_view text, bool& last_unterminated) {
  std::vector<std::string_view> out;
  for (std::string_view line : dv::collect_change_lines(text)) {
    last_unterminated = !line.ends_with('\n');
    if (line.ends_with('\n')) line.remove_suffix(1);
    // Runs after the newline is gone, so "a\r\n" and "a\n" both come out as "a". The difference in
    // endings is then no longer visible in the row text.
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
  }
  return out;
}

// Holds one slot per window; an empty optional means that window has no comparison open.
struct WindowComparisons {
  std::map<ui::WindowId, std::optional<VersionCompareView>> by_window;
};

}  // namespace

// Walks the edits in order with two cursors, o in the current text and n in the other one, and
// emits unchanged (kind 0), removed (1) and added (2) rows. It relies on the edits being sorted
// and not overlapping. Reaching a limit ends the walk early with truncated set, and the rows
// gathered so far are kept.
LineComparison compare_lines(std::string_view current, std::string_view other) {
  LineComparison out;
  bool old_open = false, new_open = false;
  const auto old_lines = split_lines(current, old_open);
  const auto new_lines = split_lines(other, new_open);
  const auto edits = dv::diff_lines(current, other);
  std::size_t chars = 0;
  // Appends one row, or returns false once a limit is reached so that the loops stop. A line that
  // crosses the character limit is still added in shortened form and returns true; the next call
  // is the one refused.
  auto push = [&](std::optional<std::size_t> o, std::optional<std::size_t> n, std::string_view text, bool last,
                  std::uint8_t kind) {
    if (out.lines.size() >= kCompareLineLimit || chars >= kCompareCharLimit) {
      out.truncated = true;
      return false;
    }
    CompareLine line{o, n, std::string(text), kind};
    if (chars + text.size() > kCompareCharLimit) {
      // Here keep is smaller than the line's size, so text[keep] is in range. The loop below backs
      // up to the start of a UTF-8 character: with 10 bytes left and a three-byte character in
      // bytes 9 to 11, byte 10 is a continuation byte, so the cut moves to 9 and the whole
      // character is dropped.
      std::size_t keep = kCompareCharLimit - chars;
      while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
      line.text = std::string(text.substr(0, keep)) + std::string(kTruncatedLine);
      out.truncated = true;
    } else if (last) {
      // Without this note, two last lines that differ only in their final newline would read the
      // same. A line that was cut short gets the truncation note instead.
      line.text += kNoNewline;
    }
    // Adds the full length even when the line was cut, which pushes the total past the limit and
    // makes the next call stop.
    chars += text.size();
    out.lines.push_back(std::move(line));
    return true;
  };
  std::size_t o = 0, n = 0;
  // Emits the lines both texts share, up to an index in the current text. Both cursors move
  // together here, which keeps the two line numbers right after earlier edits have shifted them
  // apart. Line numbers are one-based, the cursors zero-based.
  auto unchanged_until = [&](std::size_t old_end) {
    while (o < old_end) {
      if (!push(o + 1, n + 1, old_lines[o], o + 1 == old_lines.size() && old_open, 0)) return false;
      ++o;
      ++n;
    }
    return true;
  };
  for (const dv::LineEdit& edit : edits) {
    if (!unchanged_until(edit.old_start)) return out;
    // Records where the change starts as an index into the output rows, not as a line number of
    // either text. It must be taken before the rows of the edit are pushed.
    out.change_lines.push_back(out.lines.size());
    // Both totals take in the whole edit before its rows are pushed, so they can exceed the number
    // of coloured rows when a limit cuts the edit short.
    out.removed_count += edit.old_end - edit.old_start;
    out.added_count += edit.lines.size();
    for (; o < edit.old_end; ++o)
      if (!push(o + 1, std::nullopt, old_lines[o], o + 1 == old_lines.size() && old_open, 1)) return out;
    // The edit's own lines serve only for their count; the text comes from new_lines, whose
    // endings are already stripped. n therefore has to advance once per added line to stay in
    // step.
    for (std::size_t k = 0; k < edit.lines.size(); ++k, ++n)
      if (!push(std::nullopt, n + 1, new_lines[n], n + 1 == new_lines.size() && new_open, 2)) return out;
  }
  // Emits what follows the last edit, or the whole text when there are no edits. The result can be
  // ignored because push has already set truncated if it stopped.
  unchanged_until(old_lines.size());
  // A change at the very end may have left the list empty of its lines.
  if (!out.change_lines.empty() && out.change_lines.back() >= out.lines.size()) out.change_lines.back() = out.lines.empty() ? 0 : out.lines.size() - 1;
  return out;
}

// Groups diff lines into rows that can each be drawn as one document block. A row ends where the
// kind changes or after the blank line that follows its text. For unchanged lines "a", "b", "",
// "c" the rows are "a\nb" with end_line 3 and "c" with end_line 4. Every line belongs to some row
// unless the row limit stops the loop.
VisualRows visual_rows(const std::vector<CompareLine>& lines) {
  VisualRows out;
  std::size_t i = 0;
  while (i < lines.size()) {
    if (out.rows.size() >= kVisualRowLimit) {
      out.truncated = true;
      break;
    }
    const std::uint8_t kind = lines[i].kind;
    std::size_t j = i;
    std::string text;
    bool any_text = false;
    // Lines of this kind up to a blank line, which closes the row.
    while (j < lines.size() && lines[j].kind == kind) {
      const bool blank = lines[j].text.find_first_not_of(" \t") == std::string::npos;
      // A blank line closes a row only once the row has text, and is counted into end_line without
      // being added to the text. Leading blank lines stay with the row that follows them.
      if (blank && any_text) {
        ++j;
        break;
      }
      if (!text.empty() || any_text) text += '\n';
      text += lines[j].text;
      any_text = any_text || !blank;
      ++j;
    }
    VisualRow row;
    row.kind = kind;
    // One past the row's last line. These values rise from row to row, which lets
    // scroll_target_row find the row holding a line by taking the first whose end_line is greater.
    row.end_line = j;
    row.text = text;
    // A run of nothing but blank lines isn't parsed and keeps an empty block, which the renderer
    // shows as a placeholder.
    if (any_text) {
      nuv_document::ParsedDocument parsed = nuv_document::parse_markdown(text, false);
      if (parsed.blocks.size() == 1) {
        row.block = parsed.blocks.front();
      } else if (parsed.blocks.size() > 1) {
        // Several blocks without blank lines between them (list items, for
        // one): a row per line when each line is a block of its own.
        std::vector<VisualRow> split;
        for (std::size_t k = i; k < j; ++k) {
          // Blank lines yield no row of their own here; they extend the row before them, so that
          // the end_line values leave no gap.
          if (lines[k].text.find_first_not_of(" \t") == std::string::npos) {
            if (!split.empty()) split.back().end_line = k + 1;
            continue;
          }
          nuv_document::ParsedDocument one = nuv_document::parse_markdown(lines[k].text, false);
          // One line that isn't exactly one block gives up the whole split. The group then stays a
          // single row without a block and is drawn as plain text.
          if (one.blocks.size() != 1) {
            split.clear();
            break;
          }
          split.push_back(VisualRow{one.blocks.front(), lines[k].text, k + 1, kind});
        }
        if (!split.empty()) {
          split.back().end_line = j;
          for (auto& r : split) {
            // The limit is checked again here because a single group can add many rows at once,
            // while the outer check runs once per group.
            if (out.rows.size() >= kVisualRowLimit) {
              out.truncated = true;
              return out;
            }
            out.rows.push_back(std::move(r));
          }
          i = j;
          continue;
        }
      }
    }
    out.rows.push_back(std::move(row));
    i = j;
  }
  return out;
}

// Gives a plain text, the merge result, the same row form as a comparison. All lines are unchanged
// and carry the same number on both sides. Only the row limit applies, since compare_lines is not
// involved.
VisualRows text_rows(std::string_view text) {
  std::vector<CompareLine> lines;
  bool open = false;
  std::size_t k = 0;
  for (std::string_view line : split_lines(text, open)) {
    ++k;
    lines.push_back(CompareLine{k, k, std::string(line), 0});
  }
  return visual_rows(lines);
}

// Decides which rows a mode shows: Current drops added rows, Other drops removed ones, and both
// need a parsed block. The scroll target, the editor cache and the drawing loop all use this test,
// so their positions agree; a separate filter in one of them would shift the indexes.
bool row_passes(CompareViewMode mode, const VisualRow& row) {
  switch (mode) {
    case CompareViewMode::Current: return row.block && row.kind != 2;
    case CompareViewMode::Other: return row.block && row.kind != 1;
    default: return true;
  }
}

// Turns a change number into the index of a child in the scrolled list. Merged has rows unrelated
// to this diff, and an unknown change has no place, so both go to the top.
std::size_t VersionCompareView::scroll_target_row(CompareViewMode m, std::size_t c) const {
  if (m == CompareViewMode::Merged || c >= diff.change_lines.size()) return 0;
  const std::size_t line = diff.change_lines[c];
  if (m == CompareViewMode::Markdown) return line >= 3 ? line - 3 : 0;
  std::optional<std::size_t> last;
  std::size_t shown = 0;
  for (const VisualRow& row : rows.rows) {
    if (!row_passes(m, row)) continue;
    if (row.end_line > line) return shown;
    last = shown++;
  }
  return last.value_or(0);
}

// Needs the current text at the front of sources and a valid selected_source. The order matters:
// rows are built from the diff, and the scroll target reads both.
void VersionCompareView::rebuild_selected_change() {
  const std::string& current = sources.front().text;
  const std::string& other = sources[selected_source].text;
  diff = compare_lines(current, other);
  rows = visual_rows(diff.lines);
  // The cache key holds only mode, width, scale and appearance, not the content, so new rows have
  // to drop it here or the old editors would stay on screen.
  visual_cache.reset();
  selected_change = 0;
  scroll.scroll_to_item(scroll_target_row(mode, 0));
}

void VersionCompareView::select_source(std::size_t index) {
  if (index >= sources.size()) return;
  // Choosing the source already selected does nothing, except in Merged, where it is the way back
  // to the comparison.
  if (index == selected_source && mode != CompareViewMode::Merged) return;
  selected_source = index;
  if (mode == CompareViewMode::Merged) mode = CompareViewMode::Both;
  rebuild_selected_change();
}

// Keeps the selected change and scrolls to it in the new layout, since the same change has a
// different row index in each mode. The renderer rebuilds its editors when it sees the mode
// differ.
void VersionCompareView::set_mode(CompareViewMode m) {
  if (m == mode) return;
  mode = m;
  scroll.scroll_to_item(scroll_target_row(m, selected_change));
}

void VersionCompareView::step_change(int delta) {
  const std::size_t n = diff.change_lines.size();
  if (n == 0) return;
  // Wraps at both ends without an unsigned underflow. With 3 changes, stepping back from 0 gives
  // (0 + 3 + 2) % 3 = 2, and forward from 2 gives (2 + 3 + 4) % 3 = 0. The delta must not be below
  // minus n; the buttons pass 1 and -1. The early return keeps the modulus from being zero.
  selected_change = (selected_change + n + static_cast<std::size_t>(delta + int(n))) % n;
  scroll.scroll_to_item(scroll_target_row(mode, selected_change));
}

// Every access to a window's comparison goes through here, so a view whose flag was cleared
// elsewhere is dropped at the next lookup. The map creates an empty slot on first use, and its
// references stay valid when other windows add theirs.
std::optional<VersionCompareView>& version_compare(EditorApp& e, ui::App& app) {
  if (!app.has_global<WindowComparisons>()) app.set_global(WindowComparisons{});
  auto& slot = app.global<WindowComparisons>().by_window[e.window_id];
  // The window's own Escape handling closes the view by its flag.
  if (slot && !e.version_compare_open) slot.reset();
  return slot;
}

void open_version_compare(EditorApp& e, ui::Window& window, Ctx& cx) {
  (void)window;
  ui::App& app = cx.app();
  // A document that was never saved has no disk version to compare with, so nothing opens.
  if (!e.saved_path) return;
  // A comparison starts by dropping the clean merge of an earlier one.
  auto* hooks = app.try_global<ea::EditorAppHooks>();
  auto record = [&](std::optional<ea::EditorAppHooks::CleanMergePlan> plan) {
    if (hooks && hooks->record_clean_merge) hooks->record_clean_merge(e, app, std::move(plan));
  };
  // Done before anything can fail, so that an unreadable file or a conflict leaves no plan from a
  // previous comparison behind.
  record(std::nullopt);
  dv::VersionLoadContext context;
  context.max_bytes = kVersionLimit;
  auto loaded = dv::load_revision_text(context, dv::VersionSource{dv::VersionSource::Disk{*e.saved_path}});
  if (!loaded) {
    e.set_status(std::string(kComparisonUnavailable) + loaded.error().message(), ea::StatusKind::Warning);
    cx.notify();
    return;
  }
  const std::string disk = std::move(loaded->text);
  VersionCompareView view;
  const std::string current = e.document_markdown(app);
  // The current text must come first: rebuild_selected_change takes it as the left side, and the
  // source buttons start at index 1. Disk is added last and selected, whether or not there is a
  // baseline between them.
  view.sources.push_back({"Current", current});
  if (e.saved_markdown) view.sources.push_back({"Saved baseline", *e.saved_markdown});
  view.sources.push_back({"Disk", disk});
  view.selected_source = view.sources.size() - 1;
  // A three-way merge needs the last saved text as its base. Without one, the two versions can
  // only be compared, and the Merge result tab stays hidden.
  if (!e.saved_markdown) {
    view.message = std::string(kNoSavedBaseline);
  } else {
    auto version = [](std::string key, std::string text) {
      return *dv::DocumentVersion::create(SIZE_MAX, dv::VersionSource{dv::VersionSource::Memory{std::move(key)}},
                                          std::move(text));
    };
    // The saved text is the base, the open document the local side and the file on disk the other
    // side. The same strings feed the panes, so the merge describes exactly what is displayed.
    dv::VersionMerge merge =
        dv::merge_three_way(version("saved", *e.saved_markdown), version("local", current), version("disk", disk));
    if (auto merged = merge.merged_text()) {
      view.message = std::string(kCleanMergeAvailable);
      view.merged_rows = text_rows(*merged);
      // The plan carries the path and the fingerprints of the three inputs, not the merged text.
      record(ea::EditorAppHooks::CleanMergePlan{*e.saved_path, merge.base.fingerprint, merge.local.fingerprint,
                                                merge.other.fingerprint});
    } else {
      view.message = std::string(kConflictingEdits);
    }
  }
  // Has to run before the status line is composed, because that reads the line counts from the
  // diff.
  view.rebuild_selected_change();
  e.set_status(std::to_string(view.diff.added_count) + " added lines, " + std::to_string(view.diff.removed_count) +
                   " removed lines. " + view.message,
               ea::StatusKind::Warning);
  // The flag must be set before the next lookup, which would otherwise discard the view just
  // stored.
  version_compare(e, app) = std::move(view);
  e.version_compare_open = true;
  cx.notify();
}

void close_version_compare(EditorApp& e, ui::Window& window, Ctx& cx) {
  // Once the slot is empty, a Git load still running finds no view to write to.
  version_compare(e, cx.app()).reset();
  e.close_version_compare(window, cx);
}

// Finds the nearest enclosing folder with a .git entry. For /a/b/doc.md it tries /a/b, /a and then
// the root.
std::optional<std::filesystem::path> git_worktree_of(const std::filesystem::path& document) {
  std::error_code ec;
  for (std::filesystem::path dir = document.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    // Tests only that the entry exists, without following a link, since linked worktrees and
    // submodules have a .git file rather than a folder. An error, such as a folder that can't be
    // read, counts as no entry and the search moves up.
    const std::filesystem::file_status status = std::filesystem::symlink_status(dir / ".git", ec);
    if (!ec && std::filesystem::exists(status)) return dir;
    // The parent of a root path is the root itself, so without this stop the loop would never end.
    // A relative path ends through the empty check instead.
    if (dir == dir.root_path() || dir.parent_path() == dir) break;
  }
  return std::nullopt;
}

// Checks the form only; whether the revision exists shows when it is loaded. A leading dash could
// be read as an option on a Git command line, and a NUL would end a C string early. An empty
// result means the text is acceptable.
std::string_view git_revision_error(std::string_view revision) {
  if (revision.empty() || revision.front() == '-' || revision.find('\0') != std::string_view::npos)
    return kEnterGitRevision;
  return {};
}

void compare_with_git_revision(EditorApp& e, ui::Window& window, Ctx& cx) {
  auto& slot = version_compare(e, cx.app());
  if (!slot || slot->git_loading || !e.saved_path) return;
  std::error_code ec;
  std::filesystem::path path(*e.saved_path);
  // Resolves symbolic links first, so that the worktree is searched from the file's real location.
  // If that fails, the saved path is used as it stands.
  if (auto canonical = std::filesystem::canonical(path, ec); !ec) path = std::move(canonical);
  auto refuse = [&](std::string_view message) {
    slot->warning = std::string(message);
    cx.notify();
  };
  const std::optional<std::filesystem::path> worktree = git_worktree_of(path);
  if (!worktree) return refuse(kNotInGitWorktree);
  // Gives the path as seen from the top of the worktree: /repo/docs/a.md under /repo becomes
  // docs/a.md.
  const std::filesystem::path relative = path.lexically_relative(*worktree);
  if (relative.empty() || *relative.begin() == "..") return refuse(kGitUnavailableForPath);
  const std::string revision(
      nuv_document::detail::trim_white(e.git_revision_input.read(cx.app()).text));
  if (auto refused = git_revision_error(revision); !refused.empty()) return refuse(refused);

  // Set only after all the refusals, because while it is true further requests return at once; a
  // refusal after this point would block the button.
  slot->git_loading = true;
  slot->warning.reset();
  const std::uint64_t request = ++slot->revision_request;
  dv::VersionSource source{dv::VersionSource::Git{worktree->string(), revision, relative.string()}};
  cx.notify();
  // The task takes copies of everything it needs, since the view, the document or the window may
  // change while it waits. The token, request number and load generation are compared on return to
  // recognise an outdated result.
  auto task = cx.spawn([source, revision, token = slot->token, generation = e.load_generation, request,
                        id = window.id()](ui::WeakEntity<EditorApp> weak, ui::AsyncApp async) -> ui::Task<void> {
    // Loading runs on the background executor, and the coroutine resumes to apply the result
    // through the weak handle.
    auto job = async.background().spawn([source] {
      dv::VersionLoadContext context;
      context.max_bytes = kVersionLimit;
      return dv::load_revision_text(context, source);
    });
    std::expected<dv::DocumentVersion, dv::VersionError> loaded = co_await std::move(job);
    (void)weak.update(async, [&](EditorApp& ed, Ctx& c) {
      // Only the request of the view that is open now, over the document
      // that asked, is applied.
      auto& view = version_compare(ed, c.app());
      if (!view || view->token != token || view->revision_request != request || ed.load_generation != generation)
        return;
      view->git_loading = false;
      // A failed load changes only the warning; the sources and the comparison on screen stay as
      // they were.
      if (!loaded) {
        view->warning = std::string(kGitRevisionNotLoaded) + loaded.error().message();
      } else {
        // One Git pane at most: a new revision takes the place of the last.
        std::erase_if(view->sources, [](const CompareSource& s) { return s.label.starts_with("Git "); });
        // The "Git " prefix is what the erase above looks for, so the two must match and no other
        // source label may begin with it.
        view->sources.push_back({"Git " + revision, std::move(loaded->text)});
        view->selected_source = view->sources.size() - 1;
        if (view->mode == CompareViewMode::Merged) view->mode = CompareViewMode::Both;
        view->rebuild_selected_change();
      }
      c.notify();
    });
    (void)id;
  });
  task.detach();
}

// ---- Rendering ----------------------------------------------------------------------

namespace {

using Op = std::function<void(EditorApp&, ui::Window&, Ctx&)>;

// Click, Enter or Space, and the accessibility action all go through the same run closure, so they
// can't drift apart. The weak handle keeps a button from holding the editor alive.
ui::Div compare_button(std::string id, std::string label, bool selected, const theme::InterfacePalette& p,
                       ui::WeakEntity<EditorApp> weak, ui::FocusHandle focus, Op op) {
  auto run = [weak, op](ui::Window& w, ui::App& app) {
    weak.update(app, [&](EditorApp& e, Ctx& cx) { op(e, w, cx); });
  };
  ui::AccessNode node;
  node.role = "button";
  node.name = label;
  node.identifier = id;
  node.toggled = selected;
  return app_ui::identified_button(ui::ElementId(id), p, selected)
      .flex_none()
      .track_focus(focus)
      .on_click([run](const ui::ClickEvent&, ui::Window& w, ui::App& app) { run(w, app); })
      .on_key_down([run, focus](const ui::KeyDownEvent& k, ui::Window& w, ui::App& app) {
        // Keys count only while this button itself has the focus. A handled key is stopped so that
        // it doesn't also act on an enclosing element.
        if (!focus.is_focused(w) || (k.keystroke.key != "enter" && k.keystroke.key != "space")) return;
        run(w, app);
        app.stop_propagation();
      })
      .accessibility(std::move(node))
      .on_access_action({ui::AccessActionKind::Click},
                        [run](const ui::AccessAction&, ui::Window& w, ui::App& app) { run(w, app); })
      .child(std::move(label));
}

// Focus handles of the view's buttons, by element id, kept while the window lives.
ui::FocusHandle button_focus(EditorApp& e, Ctx& cx, const std::string& id) {
  struct Handles {
    std::map<std::pair<ui::WindowId, std::string>, ui::FocusHandle> by_id;
  };
  // The handles have to survive redraws: a fresh one for each frame would lose keyboard focus
  // whenever the view is drawn again. The same id in two windows gets separate handles.
  if (!cx.app().has_global<Handles>()) cx.app().set_global(Handles{});
  auto& map = cx.app().global<Handles>().by_id;
  auto [it, inserted] = map.try_emplace({e.window_id, id});
  if (inserted) it->second = cx.focus_handle().tab_index(0).tab_stop(true);
  return it->second;
}

std::string number_cell(std::optional<std::size_t> n) {
  std::string s = n ? std::to_string(*n) : std::string();
  // Pads on the left to five characters, so 42 becomes three spaces and "42", and a missing number
  // becomes five spaces. Longer numbers are kept whole. The columns line up because the Markdown
  // list uses a monospace font.
  if (s.size() < 5) s.insert(0, 5 - s.size(), ' ');
  return s;
}

ui::Hsla kind_color(std::uint8_t kind, const theme::InterfacePalette& p) {
  return kind == 1 ? p[Slot::error] : kind == 2 ? p[Slot::positive] : p[Slot::text_muted];
}

// Draws one diff line with both line numbers, a sign and the text. An empty line is given a space,
// so that its text cell isn't empty.
ui::AnyElement line_row(std::size_t index, const CompareLine& line, const theme::InterfacePalette& p) {
  auto row = ui::div().id(ui::ElementId("version-compare-line", index)).flex_row().flex_none().min_w(ui::px(0));
  if (line.kind != 0) {
    ui::Hsla tint = kind_color(line.kind, p);
    tint.a = 0.1f;
    row = std::move(row).bg(tint);
  }
  return std::move(row)
      .child(ui::div().w(ui::px(100)).flex_none().pr(ui::px(8)).text_right().whitespace_nowrap().text_color(p[Slot::text_muted]).child(
          number_cell(line.old_number) + " " + number_cell(line.new_number)))
      .child(ui::div().w(ui::px(20)).flex_none().text_color(kind_color(line.kind, p)).child(
          line.kind == 1 ? "\u2212" : line.kind == 2 ? "+" : " "))
      .child(ui::div().flex_grow(1).min_w(ui::px(0)).pr(ui::px(16)).child(line.text.empty() ? " " : line.text));
}

}  // namespace

// Must be called only while the window has a comparison, as the slot is read without a check. It
// draws from the stored view and changes only its editor cache; every other change comes from the
// buttons' operations.
ui::AnyElement render_version_compare(EditorApp& e, ui::Window& window, Ctx& cx, const theme::InterfacePalette& p) {
  auto& slot = version_compare(e, cx.app());
  VersionCompareView& v = *slot;
  auto weak = cx.weak_entity();
  auto view_op = [](std::function<void(VersionCompareView&)> f) -> Op {
    return [f](EditorApp& ed, ui::Window&, Ctx& c) {
      // Looks the view up again at the time of the click, because the one drawn may have been
      // closed or replaced by then.
      auto& s = version_compare(ed, c.app());
      if (!s) return;
      f(*s);
      c.notify();
    };
  };
  auto button = [&](std::string id, std::string label, bool selected, Op op) {
    return compare_button(id, std::move(label), selected, p, weak, button_focus(e, cx, id), std::move(op));
  };
  const std::string& other_label = v.sources[v.selected_source].label;
  const ui::Hsla muted = p[Slot::text_muted];
  auto header =
      ui::div()
          .flex_row()
          .flex_wrap()
          .flex_none()
          .items_center()
          .justify_between()
          .gap(ui::px(8))
          .p(ui::px(12))
          .border_b(1)
          .border_color(p[Slot::border])
          .child(ui::div()
                     .flex_col()
                     .gap(ui::px(3))
                     .child(ui::div().font_weight(700).child("Review versions"))
                     .child(ui::div().text_color(muted).child(
                         v.mode == CompareViewMode::Merged ? std::string("Current + Disk \u00b7 read-only")
                                                           : "Current \u2192 " + other_label + " \u00b7 read-only")))
          .child(button("version-compare-close", "Back to document \u00b7 Esc", false,
                        [](EditorApp& ed, ui::Window& w, Ctx& c) { close_version_compare(ed, w, c); }));
  auto row_look = [](ui::Div d, float top) {
    return std::move(d).flex_row().flex_wrap().flex_none().items_center().gap(ui::px(6)).px_(ui::px(12)).pt(ui::px(top)).pb(ui::px(8));
  };
  auto sources = row_look(ui::div(), 8).child(ui::div().child("Compare with"));
  // Starts at 1 because entry 0 is the current text, which is always the left side. The index goes
  // into the operation, and select_source checks its range again.
  for (std::size_t i = 1; i < v.sources.size(); ++i)
    sources = std::move(sources).child(button("version-compare-source-" + std::to_string(i), v.sources[i].label,
                                              i == v.selected_source,
                                              view_op([i](VersionCompareView& s) { s.select_source(i); })));
  struct Tab {
    CompareViewMode mode;
    const char* name;
    const char* label;
  };
  auto modes = row_look(ui::div(), 0);
  for (const Tab& t : {Tab{CompareViewMode::Both, "Both", "All markup"}, Tab{CompareViewMode::Current, "Current", "Current"},
                       Tab{CompareViewMode::Other, "Other", "Other version"},
                       Tab{CompareViewMode::Merged, "Merged", "Merge result"},
                       Tab{CompareViewMode::Markdown, "Markdown", "Markdown"}}) {
    if (t.mode == CompareViewMode::Merged && !v.merged_rows) continue;
    const CompareViewMode m = t.mode;
    modes = std::move(modes).child(button(std::string("version-compare-view-") + t.name, t.label, v.mode == m,
                                          view_op([m](VersionCompareView& s) { s.set_mode(m); })));
  }
  auto root = ui::div()
                  .id("version-compare-inline")
                  .flex_col()
                  .flex_grow(1)
                  .flex_shrink(1)
                  .flex_basis(ui::px(0))
                  .min_w(ui::px(0))
                  .overflow_hidden()
                  .size_full()
                  .bg(p[Slot::page_bg])
                  .text_color(p[Slot::text])
                  .text_size(p.text_sizes[4])
                  .child(std::move(header))
                  .child(std::move(sources))
                  .child(std::move(modes));
  const std::size_t changes = v.diff.change_lines.size();
  // The merge result has no changes to step through. When the diff was cut short the counter adds
  // "shown", since changes beyond the limit are not in its total.
  if (v.mode != CompareViewMode::Merged && changes > 0)
    root = std::move(root).child(
        row_look(ui::div(), 0)
            .child(button("version-compare-change--1", "Previous change", false,
                          view_op([](VersionCompareView& s) { s.step_change(-1); })))
            .child(button("version-compare-change-1", "Next change", false,
                          view_op([](VersionCompareView& s) { s.step_change(1); })))
            .child(ui::div().id("version-compare-counter").child(std::to_string(v.selected_change + 1) + " / " +
                                                                 std::to_string(changes) +
                                                                 (v.diff.truncated ? " shown" : ""))));
  if (v.mode != CompareViewMode::Merged)
    root = std::move(root).child(
        ui::div().id("version-compare-summary").flex_none().px_(ui::px(12)).py(ui::px(6)).bg(p[Slot::hover]).child(
            v.diff.removed_count == 0 && v.diff.added_count == 0
                ? std::string("Both versions contain identical text")
                : "\u2212 " + std::to_string(v.diff.removed_count) + " current lines   + " +
                      std::to_string(v.diff.added_count) + " " + other_label + " lines"));
  // The content list.
  auto lines = ui::div()
                   .id("version-compare-lines")
                   .flex_col()
                   .flex_grow(1)
                   .flex_basis(ui::px(0))
                   .min_w(ui::px(0))
                   .min_h(ui::px(0))
                   .overflow_y_scroll()
                   .track_scroll(v.scroll)
                   .on_scroll_wheel([](const ui::ScrollWheelEvent&, ui::Window&, ui::App& app) { app.stop_propagation(); });
  auto empty = [] { return ui::div().p(ui::px(20)).child("Empty document"); };
  bool truncated = false;
  if (v.mode == CompareViewMode::Markdown) {
    truncated = v.diff.truncated;
    if (v.diff.lines.empty()) {
      lines = std::move(lines).child(empty());
    } else {
      lines = std::move(lines).font_family(source_editor::resolve_font_family("Monospace")).text_size(14).line_height(ui::px(22));
      // One child per kept line, in order, so that child indexes equal line indexes as
      // scroll_target_row assumes. The limits in compare_lines bound the number of children.
      for (std::size_t i = 0; i < v.diff.lines.size(); ++i) lines = std::move(lines).child(line_row(i, v.diff.lines[i], p));
    }
  } else {
    const VisualRows& list = v.mode == CompareViewMode::Merged && v.merged_rows ? *v.merged_rows : v.rows;
    truncated = list.truncated;
    // Leaves a margin of 32 and caps the width at 840: a 700 wide window gives 668 with 620 for
    // the content, a 1200 wide one gives 840 and 792. The lower bound of 1 keeps very narrow
    // windows from producing a negative width.
    const float width = std::clamp(window.viewport_size().width - 32, 1.0f, 840.0f);
    const float inner = std::max(1.0f, width - 48);
    const float scale = e.zoom * (e.view_mode == ea::ViewMode::Pages ? e.physical_page_scale * e.page_scale_adjustment : 1.0f);
    // Editors are spawned only when something that affects their look has changed; otherwise each
    // redraw would create a new one for every row.
    if (!v.visual_cache || v.visual_cache->mode != v.mode || v.visual_cache->width != width ||
        v.visual_cache->dark != e.dark_appearance || v.visual_cache->scale != scale) {
      VersionCompareView::Cache cache{v.mode, width, scale, e.dark_appearance, {}};
      const auto folder = e.document_folder(cx.app());
      for (const VisualRow& row : list.rows) {
        if (!row_passes(v.mode, row)) continue;
        if (!row.block) {
          // A row without a block still takes an entry, so that the list of editors keeps one
          // place per shown row.
          cache.editors.push_back(std::nullopt);
          continue;
        }
        auto editor = e.spawn_block_editor_for_data(cx.app(), *row.block, folder);
        editor.update(cx.app(), [](block_editor::BlockEditor& b, ui::Context<block_editor::BlockEditor>& c) {
          b.set_read_only(true, c);
        });
        cache.editors.push_back(editor);
      }
      v.visual_cache = std::move(cache);
    }
    if (list.rows.empty()) {
      lines = std::move(lines).child(empty());
    } else {
      lines = std::move(lines).py(ui::px(14));
      std::size_t shown = 0;
      for (const VisualRow& row : list.rows) {
        if (!row_passes(v.mode, row)) continue;
        // Only the combined view marks changes. Current and Other each show one version as a plain
        // document, and the merge result has unchanged rows only.
        const bool marked = v.mode == CompareViewMode::Both && row.kind != 0;
        const ui::Hsla mark = marked ? kind_color(row.kind, p) : muted;
        auto r = ui::div()
                     .id(ui::ElementId("version-review-row", shown))
                     .flex_row()
                     .flex_none()
                     .w(ui::px(width))
                     .mx(ui::Length{})
                     .items_start()
                     .px_(ui::px(12))
                     .py(ui::px(3));
        if (marked) {
          ui::Hsla tint = mark;
          tint.a = 0.12f;
          r = std::move(r).bg(tint);
        }
        r = std::move(r).child(ui::div().w(ui::px(24)).flex_none().text_color(mark).child(
            marked ? (row.kind == 1 ? "\u2212" : "+") : ""));
        // shown counts the rows that pass the same filter used to fill the cache, so it is the
        // right index; the position in list.rows would not be.
        const auto& editor = v.visual_cache->editors[shown];
        if (editor) {
          r = std::move(r).child(ui::div().flex_grow(1).min_w(ui::px(0)).w(ui::px(inner)).child(ui::view(*editor)));
        } else {
          // Newlines count as blank here too, since one row can hold several blank lines.
          const bool blank = row.text.find_first_not_of(" \t\n") == std::string::npos;
          r = std::move(r).child(ui::div()
                                     .flex_grow(1)
                                     .min_w(ui::px(0))
                                     .font_family(source_editor::resolve_font_family("Monospace"))
                                     .text_size(p.text_sizes[4])
                                     .text_color(mark)
                                     .child(blank ? std::string("(blank line)") : row.text));
        }
        lines = std::move(lines).child(std::move(r));
        ++shown;
      }
    }
  }
  // Added after the rows, so it doesn't move the child indexes used for scrolling.
  if (truncated)
    lines = std::move(lines).child(ui::div()
                                       .id("version-compare-preview-note")
                                       .flex_none()
                                       .p(ui::px(16))
                                       .font_family(p.font_family)
                                       .text_color(p[Slot::warning_text])
                                       .child("Preview limit reached. Only the beginning of the document is shown."));
  root = std::move(root).child(std::move(lines));
  auto footer = ui::div()
                    .id("version-compare-footer")
                    .flex_col()
                    .flex_none()
                    .gap(ui::px(8))
                    .p(ui::px(12))
                    .border_t(1)
                    .border_color(p[Slot::border])
                    .child(ui::div().text_color(muted).child(v.message));
  if (v.warning)
    footer = std::move(footer).child(ui::div().id("version-compare-warning").text_color(p[Slot::warning_text]).child(*v.warning));
  auto actions = ui::div()
                     .flex_row()
                     .flex_wrap()
                     .items_center()
                     .gap(ui::px(8))
                     .child(ui::div().w(ui::px(160)).flex_none().child(ui::view(e.git_revision_input)))
                     .child(button("version-compare-git-revision", v.git_loading ? "Loading Git\u2026" : "Load Git",
                                   false, [](EditorApp& ed, ui::Window& w, Ctx& c) { compare_with_git_revision(ed, w, c); }));
  auto* hooks = cx.app().try_global<ea::EditorAppHooks>();
  // The merge is offered only when both hooks are set and the offer reports a clean merge.
  if (hooks && hooks->external_change_offer && hooks->apply_version_merge &&
      hooks->external_change_offer(e, cx.app()).clean_merge)
    actions = std::move(actions).child(button("version-compare-apply", "Apply clean disk merge", false,
                                              [](EditorApp& ed, ui::Window& w, Ctx& c) {
                                                // The hooks are fetched again on click rather than
                                                // captured, since they may have changed after the
                                                // button was drawn.
                                                if (auto* h = c.app().try_global<ea::EditorAppHooks>(); h && h->apply_version_merge)
                                                  h->apply_version_merge(ed, w, c);
                                              }));
  footer = std::move(footer).child(std::move(actions));
  return std::move(root).child(std::move(footer));
}

}  // namespace editor_app_dialogs
