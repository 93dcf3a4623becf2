// Local feedback in the main window: which documents take it, the window's
// copy of the document's remarks kept in step with the store and the
// edited document, the form's actions and the feedback report.
#include <algorithm>
#include <filesystem>
#include <utility>

#include "editor_app_review/review_window.h"
#include "file_access/export_guard.h"
#include "review/comments.h"
#include "review/review_state.h"

namespace nuv::editor_app_review {

namespace nd = nuv_document;
namespace ea = editor_app;
namespace fs = std::filesystem;
namespace lr = local_review;

namespace {

// Folds A to Z and leaves all other bytes alone, so the result does not depend on the locale and
// UTF-8 bytes pass through unchanged.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// The window's document path when it names a saved file (not an untitled
// placeholder).
std::optional<std::string> saved_document_path(const EditorApp& e, ui::App& app) {
  // Surrounding white space is dropped first, so a blank path and a padded "untitled.md" both give
  // no path. The two names are matched exactly: "docs/untitled.md" counts as a saved file.
  std::string path(review::trim_white_space(e.document_path(app)));
  if (path.empty() || path == "untitled.md" || path == "untitled.nuv.md") return std::nullopt;
  return path;
}

// Two absent paths are equal, which keeps a window without local feedback from being reset at each
// sync. Present paths are compared by their parts without touching the disk: "a//b.md" equals
// "a/b.md", but "a/./b.md" does not.
bool same_path(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) return !a && !b;
  return fs::path(*a) == fs::path(*b);
}

void set_input(const ui::Entity<text_input::TextInput>& input, std::string text, ui::App& app) {
  input.update(app, [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
    t.set_text(std::move(text), text_input::Placement::Start, c);
  });
}

void clear_input(const ui::Entity<text_input::TextInput>& input, ui::App& app) {
  input.update(app, [](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) { t.clear(c); });
}

std::string trimmed(const ui::Entity<text_input::TextInput>& input, ui::App& app) {
  return std::string(review::trim_white_space(input.read(app).text));
}

// The local-comment gate: only a prepared update refuses.
bool local_gate(EditorApp& e, Ctx& cx) {
  if (!e.preparing_update) return true;
  return e.ensure_editable(review::kReviewActionKind, kLocalCommentsLabel, cx);
}

// A collapsed cross-block selection does not count, so the editors' own selections are then asked.
// attach_local_remark needs this test because ordered_selection_range falls back to a whole block
// when nothing is selected.
bool has_selected_passage(EditorApp& e, ui::App& app) {
  if (e.cross_block_selection) {
    const auto& s = *e.cross_block_selection;
    if (s.anchor_block != s.head_block || s.anchor_offset != s.head_offset) return true;
  }
  return std::ranges::any_of(e.block_editors, [&](const auto& ed) { return !ed.read(app).selection.empty(); });
}

LocalFeedbackState& local_state(EditorApp& e, ui::App& app) { return review_window_state(app, e.window_id).local; }

// Waits for the save dialog, then writes the report if the window still matches it. The parameters
// are taken by value so that they live in the coroutine's frame across the wait; references to the
// caller's locals would dangle.
ui::Task<void> save_feedback_task(ui::WeakEntity<EditorApp> self, ui::AsyncApp async,
                                  ui::Task<std::optional<std::string>> dialog, std::string path, std::string report,
                                  std::vector<lr::Remark> remarks, std::uint64_t revision, std::uint64_t generation) {
  std::optional<std::string> chosen = co_await std::move(dialog);
  if (!chosen) co_return;
  std::expected<std::string, std::string> target = *chosen;
  if (fs::path(*chosen).filename().empty()) target = std::unexpected(std::string(kDocumentHasNoFilename));
  (void)self.update(async, [&](EditorApp& e, Ctx& cx) {
    ui::App& app = cx.app();
    LocalFeedbackState& st = local_state(e, app);
    const std::optional<std::string> now = saved_document_path(e, app);
    // The report was built before the dialog opened. A different path, revision, edit generation
    // or remark list means that it no longer describes the window, so a warning is shown and
    // nothing is written.
    if (!now || !same_path(now, path) || e.content_revision != revision || e.edit_generation != generation ||
        st.remarks != remarks) {
      e.set_status(kFeedbackChangedWhileOpen, ea::StatusKind::Warning);
      cx.notify();
      return;
    }
    if (!target) {
      e.set_status(std::string(kFeedbackNotSaved) + target.error(), ea::StatusKind::Failure);
      cx.notify();
      return;
    }
    // The document and the store are inputs the report must never replace.
    std::vector<std::string> inputs{path};
    if (auto store = lr::store_path()) inputs.push_back(*store);
    auto capture = file_access::capture_export_inputs(*target, inputs);
    std::expected<void, file_access::FileError> written =
        capture ? file_access::write_export_output(std::move(*capture), report)
                : std::expected<void, file_access::FileError>(std::unexpected(capture.error()));
    if (written)
      e.set_status(kFeedbackSaved, ea::StatusKind::Success);
    else
      e.set_status(std::string(kFeedbackNotSaved) + written.error().message, ea::StatusKind::Failure);
    cx.notify();
  });
}

}  // namespace

// The extension includes its dot: "notes.MD" gives ".MD", and "MD" matches without regard to case.
// "notes" gives an empty extension and "notes." a lone dot; both are refused by the length test
// before the dot is cut off.
bool uses_local_feedback(const EditorApp& e, ui::App& app) {
  if (review::is_rich_document(e.document_path(app))) return false;
  const std::optional<std::string> path = saved_document_path(e, app);
  if (!path) return false;
  const std::string ext = fs::path(*path).extension().string();
  if (ext.size() < 2) return false;
  const std::string_view bare = std::string_view(ext).substr(1);
  return equals_ascii_nocase(bare, "md") || equals_ascii_nocase(bare, "markdown");
}

// Runs on each frame and at the start of several actions, so an unchanged document leaves early. A
// changed path reloads the remarks; a changed revision resolves the loaded ones against the blocks
// again.
void sync_local_feedback(EditorApp& e, ui::Window& window, Ctx& cx) {
  (void)window;
  ui::App& app = cx.app();
  ReviewWindowState& rs = review_window_state(app, e.window_id);
  // Blocks may have been removed since the target was chosen: with three editors the valid targets
  // are 0 to 2, and a stored 3 is dropped.
  if (rs.comment_target_block && *rs.comment_target_block >= e.block_editors.size()) rs.comment_target_block.reset();
  LocalFeedbackState& st = rs.local;
  std::optional<std::string> current;
  if (uses_local_feedback(e, app)) current = saved_document_path(e, app);
  if (!same_path(current, st.path)) {
    // Replacing the whole state keeps the draft, the edited id and the remarks of the former
    // document from being applied to the new one. The path has to be set before the reload, which
    // returns at once without it.
    st = LocalFeedbackState{};
    st.path = current;
    reload_local_feedback(e, cx);
  } else {
    if (st.synced_revision == e.content_revision) return;
    // Only an edit of the document drops the draft; a revision cleared by a
    // reload or a store (which the opening itself runs) does not, or the
    // draft made on opening would be gone at the next frame.
    if (st.synced_revision && trimmed(e.comment_input, app).empty()) st.draft_remark.reset();
  }
  LocalFeedbackState& s = local_state(e, app);
  // resolved_blocks runs parallel to remarks: entry i holds the result for remark i, and the panel
  // looks it up by that position.
  s.resolved_blocks.clear();
  if (!s.remarks.empty()) {
    const std::vector<nd::BlockData>& blocks = e.collect_block_contents(app);
    s.resolved_blocks.reserve(s.remarks.size());
    for (const lr::Remark& r : s.remarks) s.resolved_blocks.push_back(lr::resolve_remark(r, blocks));
  }
  // Set even when the reload above failed, so a store that cannot be read is not tried again on
  // the next frame.
  s.synced_revision = e.content_revision;
}

// A failure keeps the remarks already held and leaves the error for the panel to show. Success
// clears the synced revision, so the next sync resolves the new list; it does not ask for a
// repaint, which is left to the caller.
void reload_local_feedback(EditorApp& e, Ctx& cx) {
  LocalFeedbackState& st = local_state(e, cx.app());
  if (!st.path) return;
  auto fail = [&](const std::string& error) {
    e.set_status(std::string(kLocalFeedbackPrefix) + error, ea::StatusKind::Failure);
    st.last_error = error;
    cx.notify();
  };
  auto store = lr::store_path();
  if (!store) return fail(store.error());
  auto remarks = lr::load_remarks(*store, *st.path);
  if (!remarks) return fail(remarks.error());
  st.remarks = std::move(*remarks);
  st.last_error.reset();
  st.synced_revision.reset();
}

// Takes the complete new list, so callers change a copy and pass it in. The window's list is
// replaced after the store has accepted the change; on failure it stays as it was. Without a path
// the result is false with no message.
bool store_local_remarks(EditorApp& e, std::vector<lr::Remark> remarks, Ctx& cx) {
  LocalFeedbackState& st = local_state(e, cx.app());
  if (!st.path) return false;
  auto fail = [&](const std::string& error) {
    e.set_status(std::string(kFeedbackNotSaved) + error, ea::StatusKind::Failure);
    st.last_error = error;
    cx.notify();
    return false;
  };
  auto store = lr::store_path();
  if (!store) return fail(store.error());
  auto saved = lr::save_remarks(*store, *st.path, st.remarks, remarks);
  if (!saved) return fail(saved.error());
  st.remarks = std::move(remarks);
  st.last_error.reset();
  st.synced_revision.reset();
  return true;
}

// Gives one range per touched block, in document order. A real cross-block selection wins, then a
// single editor with a selection, then the stored target, the anchor of a collapsed selection or
// the focused block. The result is empty when no block in range is found.
std::vector<lr::PassageRange> ordered_selection_range(EditorApp& e, ui::Window& window, ui::App& app) {
  (void)window;
  const std::size_t n = e.block_editors.size();
  const std::vector<nd::BlockData>& blocks = e.collect_block_contents(app);
  std::vector<lr::PassageRange> out;
  if (e.cross_block_selection) {
    const auto& s = *e.cross_block_selection;
    std::pair a{s.anchor_block, s.anchor_offset}, h{s.head_block, s.head_offset};
    if (a != h) {
      // Pairs compare by block first and then by offset, so a backward selection is put in order:
      // anchor (4, 2) and head (2, 7) give block 2 from 7 to its end, block 3 whole and block 4
      // from 0 to 2.
      auto [first, last] = std::minmax(a, h);
      if (last.first >= n) return {};
      for (std::size_t b = first.first; b <= last.first; ++b) {
        const std::size_t len = blocks[b].text.size();
        const std::size_t start = b == first.first ? std::min(first.second, len) : 0;
        const std::size_t end = b == last.first ? std::min(last.second, len) : len;
        out.push_back({b, start, end});
      }
      return out;
    }
  }
  std::optional<std::size_t> block;
  std::size_t with_selection = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (!e.block_editors[i].read(app).selection.empty()) {
      ++with_selection;
      block = i;
    }
  if (with_selection != 1) {
    block.reset();
    const auto target = review_window_state(app, e.window_id).comment_target_block;
    if (target && *target < n)
      block = target;
    else if (e.cross_block_selection)
      block = e.cross_block_selection->anchor_block;
    else
      block = e.focused_block;
  }
  if (!block || *block >= n) return {};
  const auto sel = e.block_editors[*block].read(app).clamped_selection();
  // A block without a selection stands for its whole text: a text of size 40 gives the range 0 to
  // 40.
  if (sel.empty()) return {{*block, 0, blocks[*block].text.size()}};
  return {{*block, sel.start, sel.end}};
}

// An edited remark comes first, then the draft, then a new remark over the current selection. Each
// case changes a copy of the list, and the form is cleared after the store has succeeded, so a
// failure keeps the typed text for another try.
void save_local_comment(EditorApp& e, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  sync_local_feedback(e, window, cx);
  if (!local_gate(e, cx)) return;
  const std::string author = trimmed(e.reviewer_input, app);
  const std::string body = trimmed(e.comment_input, app);
  // The limits apply to the trimmed text and count bytes, not characters: "é" takes two in UTF-8.
  // A length equal to the limit is accepted.
  if (author.empty() || author.size() > kMaxReviewerNameBytes || body.empty() || body.size() > kMaxCommentBytes) {
    e.set_status(kNameAndCommentLimits, ea::StatusKind::Warning);
    cx.notify();
    return;
  }
  LocalFeedbackState& st = local_state(e, app);
  std::vector<lr::Remark> next = st.remarks;
  if (st.editing_remark_id) {
    // Author and body change while the id and the passage stay. The remark may have gone since the
    // edit began, for example after a reload.
    auto it = std::ranges::find(next, *st.editing_remark_id, &lr::Remark::id);
    if (it == next.end()) {
      e.set_status(kCommentRemoved, ea::StatusKind::Warning);
      cx.notify();
      return;
    }
    it->author = author;
    it->body = body;
  } else if (st.draft_remark) {
    // The draft keeps the passage taken when it was made, so the comment lands there even if the
    // selection has moved since. Its placeholder author and body are replaced here.
    lr::Remark r = *st.draft_remark;
    r.author = author;
    r.body = body;
    next.push_back(std::move(r));
  } else {
    const std::vector<lr::PassageRange> passages = ordered_selection_range(e, window, app);
    auto made = lr::new_remark(e.collect_block_contents(app), passages, author, body);
    if (!made) {
      e.set_status(made.error(), ea::StatusKind::Warning);
      cx.notify();
      return;
    }
    next.push_back(std::move(*made));
  }
  if (!store_local_remarks(e, std::move(next), cx)) return;
  LocalFeedbackState& after = local_state(e, app);
  after.editing_remark_id.reset();
  after.draft_remark.reset();
  clear_input(e.comment_input, app);
  e.set_status(kCommentSavedLocally, ea::StatusKind::Success);
  cx.notify();
}

void edit_local_remark(EditorApp& e, const std::string& id, ui::Window& window, Ctx& cx) {
  if (!local_gate(e, cx)) return;
  ui::App& app = cx.app();
  LocalFeedbackState& st = local_state(e, app);
  auto it = std::ranges::find(st.remarks, id, &lr::Remark::id);
  if (it == st.remarks.end()) return;
  st.editing_remark_id = it->id;
  set_input(e.reviewer_input, it->author, app);
  set_input(e.comment_input, it->body, app);
  e.comment_input.read(app).focus_handle.focus(window);
  cx.notify();
}

void attach_local_remark(EditorApp& e, const std::string& id, ui::Window& window, Ctx& cx) {
  if (!local_gate(e, cx)) return;
  ui::App& app = cx.app();
  if (!has_selected_passage(e, app)) {
    e.set_status(kSelectNewPassage, ea::StatusKind::Warning);
    cx.notify();
    return;
  }
  std::vector<lr::Remark> next = local_state(e, app).remarks;
  auto it = std::ranges::find(next, id, &lr::Remark::id);
  if (it == next.end()) return;
  auto made = lr::new_remark(e.collect_block_contents(app), ordered_selection_range(e, window, app), it->author, it->body);
  if (!made) {
    e.set_status(made.error(), ea::StatusKind::Warning);
    cx.notify();
    return;
  }
  // new_remark supplies the new passage; putting the old id back keeps the remark's identity, and
  // assigning in place keeps its position in the list.
  made->id = it->id;
  *it = std::move(*made);
  if (!store_local_remarks(e, std::move(next), cx)) return;
  e.set_status(kCommentAttached, ea::StatusKind::Success);
  cx.notify();
}

void resolve_local_remark(EditorApp& e, const std::string& id, ui::Window& window, Ctx& cx) {
  (void)window;
  if (!local_gate(e, cx)) return;
  std::vector<lr::Remark> next = local_state(e, cx.app()).remarks;
  // Resolving removes the remark from the list and the store rather than marking it.
  std::erase_if(next, [&](const lr::Remark& r) { return r.id == id; });
  if (!store_local_remarks(e, std::move(next), cx)) return;
  // An edit still open on the removed remark would end in kCommentRemoved at the next save.
  local_state(e, cx.app()).editing_remark_id.reset();
  cx.notify();
}

// Clears the local and the rich edit together, since both forms type into the same comment_input.
// The reviewer name stays.
void cancel_local_edit(EditorApp& e, Ctx& cx) {
  ReviewWindowState& rs = review_window_state(cx.app(), e.window_id);
  rs.local.editing_remark_id.reset();
  rs.local.draft_remark.reset();
  rs.editing_comment.reset();
  clear_input(e.comment_input, cx.app());
  cx.notify();
}

void copy_local_feedback(EditorApp& e, ui::Window& window, Ctx& cx) {
  sync_local_feedback(e, window, cx);
  ui::App& app = cx.app();
  const LocalFeedbackState& st = local_state(e, app);
  if (!st.path) return;
  std::string report = lr::feedback_markdown(*st.path, st.remarks, e.collect_block_contents(app));
  app.clipboard().write(ui::ClipboardItem::text(std::move(report)));
  e.set_status(kFeedbackCopied, ea::StatusKind::Success);
  cx.notify();
}

void save_local_feedback_file(EditorApp& e, ui::Window& window, Ctx& cx) {
  sync_local_feedback(e, window, cx);
  ui::App& app = cx.app();
  const LocalFeedbackState& st = local_state(e, app);
  if (!st.path) return;
  std::string path = *st.path;
  std::string report = lr::feedback_markdown(path, st.remarks, e.collect_block_contents(app));
  std::vector<lr::Remark> remarks = st.remarks;
  if (app.window(e.window_id) != &window) return;
  ui::SaveFileOptions options;
  options.filters = {{"Markdown feedback", {"md"}}};
  options.name = "feedback.md";
  auto dialog = app.dialogs().save_file(e.window_id, std::move(options));
  // The revision and generation are captured as they are now, for the comparison after the dialog.
  // The lambda moves its captures into the task's parameters because a coroutine's frame keeps
  // parameters, not the captures of the lambda that started it.
  cx.spawn([dialog = std::move(dialog), path = std::move(path), report = std::move(report),
            remarks = std::move(remarks), revision = e.content_revision,
            generation = e.edit_generation](ui::WeakEntity<EditorApp> self, ui::AsyncApp async) mutable {
      return save_feedback_task(std::move(self), std::move(async), std::move(dialog), std::move(path),
                                std::move(report), std::move(remarks), revision, generation);
    }).detach();
}

namespace {

// Drops a stale draft and, when nothing is being edited, makes one over
// the passage selected now.
void local_feedback_selection(EditorApp& e, ui::Window& window, ui::App& app) {
  LocalFeedbackState& st = local_state(e, app);
  // With an empty comment field nothing hangs on the old draft, so it may be replaced. Once text
  // has been typed, the draft keeps its passage while the user selects elsewhere.
  if (trimmed(e.comment_input, app).empty()) st.draft_remark.reset();
  if (st.editing_remark_id || st.draft_remark) return;
  auto made = lr::new_remark(e.collect_block_contents(app), ordered_selection_range(e, window, app), "Reviewer", "Draft");
  if (made) local_state(e, app).draft_remark = std::move(*made);
}

}  // namespace

void set_review_panel_mode(EditorApp& e, review::ReviewPanelMode mode, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  // The sync comes first because it sets the path that the reload needs. The draft is made last,
  // over the blocks as they are now.
  sync_local_feedback(e, window, cx);
  reload_local_feedback(e, cx);
  local_feedback_selection(e, window, app);
  ReviewWindowState& rs = review_window_state(app, e.window_id);
  rs.panel_mode = mode;
  if (!rs.comment_target_block) {
    if (e.focused_block && *e.focused_block < e.block_editors.size())
      rs.comment_target_block = e.focused_block;
    else if (!e.block_editors.empty())
      rs.comment_target_block = 0;
  }
  if (mode == review::ReviewPanelMode::TrackedChanges) {
    e.set_status(kChangesSelected, ea::StatusKind::Neutral);
  } else {
    e.review_state.comments_visible = true;
    e.set_status(kCommentsSelected, ea::StatusKind::Neutral);
  }
  cx.notify();
}

void open_local_feedback(EditorApp& e, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  sync_local_feedback(e, window, cx);
  reload_local_feedback(e, cx);
  if (!uses_local_feedback(e, app)) {
    e.set_status(kOpenPlainMarkdown, ea::StatusKind::Warning);
    cx.notify();
    return;
  }
  ReviewWindowState& rs = review_window_state(app, e.window_id);
  rs.panel_mode = review::ReviewPanelMode::Comments;
  // ordered_selection_range reads this target, so it is set before the draft is made. The smaller
  // index aims at the earlier block: anchor 5 and head 2 give 2.
  if (e.cross_block_selection)
    rs.comment_target_block = std::min(e.cross_block_selection->anchor_block, e.cross_block_selection->head_block);
  else
    rs.comment_target_block = e.focused_block;
  local_feedback_selection(e, window, app);
  local_state(e, app).dialog_open = true;
  e.comment_input.read(app).focus_handle.focus(window);
  cx.notify();
}

// The typed text, its draft and the edited id stay, so reopening the dialog carries on with them.
// The focus goes back to the editor because the field that held it leaves the window with the
// dialog.
void close_local_feedback_dialog(EditorApp& e, ui::Window& window, Ctx& cx) {
  local_state(e, cx.app()).dialog_open = false;
  e.focus_handle.focus(window);
  cx.notify();
}

void go_to_passage(EditorApp& e, std::size_t block, ui::Window& window, Ctx& cx) {
  local_state(e, cx.app()).dialog_open = false;
  e.focus_block(block, window, cx);
  cx.notify();
}

}  // namespace nuv::editor_app_review
