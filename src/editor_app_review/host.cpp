// The review rules run over the main window: the window as a review host,
// and the rich-document operations of the review panel.
#include <algorithm>
#include <map>
#include <utility>

#include "editor_app/review_host.h"
#include "editor_app_review/review_window.h"
#include "review/changes.h"
#include "review/comments.h"
#include "review/tracking.h"

namespace nuv::editor_app_review {

namespace nd = nuv_document;
namespace ea = editor_app;

namespace {

struct ReviewWindowStates {
  std::map<ui::WindowId, ReviewWindowState> by_window;
};

// The comment form's target and edit as the review rules left them.
void keep_comment_form(ReviewWindowState& st, const review::ReviewFields& fields) {
  st.comment_target_block = fields.comment_target_block;
  st.editing_comment = fields.editing_comment;
}

// The window as the review rules see it, with the review panel's own state
// and the local feedback of plain documents.
class WindowHost final : public ea::WindowReviewHost {
 public:
  WindowHost(EditorApp& e, ui::Window& window, Ctx& cx) : WindowReviewHost(e, cx, &window) {
    const ReviewWindowState& st = review_window_state(cx.app(), e.window_id);
    review.fields.review_panel_mode = st.panel_mode;
    review.fields.comment_target_block = st.comment_target_block;
    review.fields.editing_comment = st.editing_comment;
  }
  ~WindowHost() override {
    ReviewWindowState& st = review_window_state(cx_.app(), e_.window_id);
    st.panel_mode = review.fields.review_panel_mode;
    keep_comment_form(st, review.fields);
  }
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // Lets only the first undo step through (a batch is one step).
  bool single_undo_step = false;

  void push_undo_snapshot() override {
    if (single_undo_step && undo_pushed_) return;
    undo_pushed_ = true;
    WindowReviewHost::push_undo_snapshot();
  }
  bool uses_local_feedback() const override { return editor_app_review::uses_local_feedback(e_, cx_.app()); }
  void submit_local_feedback() override { save_local_comment(e_, *window_, cx_); }

 private:
  bool undo_pushed_ = false;
};

}  // namespace

ReviewWindowState& review_window_state(ui::App& app, ui::WindowId window) {
  if (!app.has_global<ReviewWindowStates>()) app.set_global(ReviewWindowStates{});
  return app.global<ReviewWindowStates>().by_window[window];
}

void take_loaded_review_fields(EditorApp& e, const review::ReviewFields& fields, ui::App& app) {
  keep_comment_form(review_window_state(app, e.window_id), fields);
}

bool is_rich_document(const EditorApp& e, ui::App& app) { return review::is_rich_document(e.document_path(app)); }

std::string review_block_label(EditorApp& e, std::size_t index, ui::App& app) {
  if (index >= e.block_editors.size()) return review::review_block_label(index, nullptr);
  const nd::BlockData b = e.blocks().size() == e.block_editors.size() ? e.blocks()[index]
                                                                        : e.block_editors[index].read(app).block_data();
  return review::review_block_label(index, &b);
}

void toggle_change_tracking(EditorApp& e, ui::Window& window, Ctx& cx) {
  WindowHost host(e, window, cx);
  review::toggle_change_tracking(host.review, host);
}

void accept_tracked_change(EditorApp& e, std::size_t index, ui::Window& window, Ctx& cx) {
  WindowHost host(e, window, cx);
  review::accept_tracked_change(host.review, host, index);
}

void reject_tracked_change(EditorApp& e, std::size_t index, ui::Window& window, Ctx& cx) {
  WindowHost host(e, window, cx);
  review::reject_tracked_change(host.review, host, index);
}

void accept_all_tracked_changes(EditorApp& e, ui::Window& window, Ctx& cx) {
  if (!e.ensure_editable(review::kReviewActionKind, review::kAcceptingLabel, cx)) return;
  if (!is_rich_document(e, cx.app())) {
    e.set_status(review::kSaveBeforeAccepting, ea::StatusKind::Warning);
    cx.notify();
    return;
  }
  if (e.review_state.revisions.empty()) return;
  (void)window;
  // The document text stays; only the front matter loses its change lines.
  e.record_undo_step(cx.app());
  ++e.edit_generation;
  e.review_state.revisions.clear();
  // The document as it is now is what rejects to come take back.
  if (e.review_state.tracking && e.markdown_source) e.review_state.original_source = editor_app::kept_text_of(*e.markdown_source);
  else e.review_state.original_source.reset();
  e.invalidate_caches();
  e.mark_dirty_and_refresh_source(e.rich_document);
  if (e.view_mode == ea::ViewMode::Source) e.sync_source_from_blocks(false, cx);
  e.resnapshot_review_blocks(cx.app());
  e.refresh_history_baseline(cx.app());
  e.review_state.tracked_changes_visible = false;
  e.set_status(kAllChangesAccepted, ea::StatusKind::Success);
  cx.notify();
}

void reject_all_tracked_changes(EditorApp& e, ui::Window& window, Ctx& cx) {
  if (e.review_state.revisions.empty()) {
    // The gate and the rich-document rule still speak for an empty list.
    WindowHost host(e, window, cx);
    review::reject_tracked_change(host.review, host, 0);
    return;
  }
  WindowHost host(e, window, cx);
  const review::RejectAllOutcome outcome = review::reject_all_tracked_changes(host.review, host);
  if (outcome != review::RejectAllOutcome::OneByOne) return;
  // A list level comes back through the source first, and blocks side by
  // side that cannot be written back as one stretch are spliced each on its
  // own: the changes go one at a time, the last one first (so that each finds its change at the end of
  // the list and the indices of the ones before it stay meaningful), still
  // as one undo step.
  host.single_undo_step = true;
  while (!host.review.state.changes.empty()) {
    const std::size_t before = host.review.state.changes.size();
    review::reject_tracked_change(host.review, host, before - 1);
    if (host.review.state.changes.size() >= before) return;  // refused; its status stands
  }
  e.set_status(kAllChangesRejected, ea::StatusKind::Success);
}

void submit_review_comment(EditorApp& e, ui::Window& window, Ctx& cx) {
  WindowHost host(e, window, cx);
  review::submit_review_comment(host.review, host);
}

void edit_review_comment(EditorApp& e, std::size_t index, ui::Window& window, Ctx& cx) {
  WindowHost host(e, window, cx);
  review::edit_review_comment(host.review, host, index);
}

void resolve_review_comment(EditorApp& e, std::size_t index, ui::Window& window, Ctx& cx) {
  WindowHost host(e, window, cx);
  review::resolve_review_comment(host.review, host, index);
}

void cancel_comment_edit(EditorApp& e, ui::Window& window, Ctx& cx) {
  (void)window;
  review_window_state(cx.app(), e.window_id).editing_comment.reset();
  e.comment_input.update(cx.app(), [](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) { t.clear(c); });
  cx.notify();
}

}  // namespace nuv::editor_app_review
