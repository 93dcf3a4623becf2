// The review rules run over the main window: the window as a review host,
// and the rich-document operations of the review panel.
#include <algorithm>
#include <map>
#include <utility>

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

std::vector<review::ReviewComment> to_comments(const std::vector<nd::FrontMatterComment>& in) {
  std::vector<review::ReviewComment> out;
  out.reserve(in.size());
  for (const auto& c : in) out.push_back({.author = c.author, .body = c.text, .block = static_cast<std::size_t>(c.block)});
  return out;
}

std::vector<nd::FrontMatterComment> from_comments(const std::vector<review::ReviewComment>& in) {
  std::vector<nd::FrontMatterComment> out;
  out.reserve(in.size());
  for (const auto& c : in) out.push_back({.author = c.author, .text = c.body, .block = c.block});
  return out;
}

std::vector<review::TrackedChange> to_changes(const std::vector<nd::FrontMatterRevision>& in) {
  std::vector<review::TrackedChange> out;
  out.reserve(in.size());
  for (const auto& r : in)
    out.push_back({.original = r.text,
                   .author = r.extra,
                   .block = static_cast<std::size_t>(r.block),
                   .kind = static_cast<review::TrackedChangeKind>(static_cast<std::uint8_t>(r.kind))});
  return out;
}

std::vector<nd::FrontMatterRevision> from_changes(const std::vector<review::TrackedChange>& in) {
  std::vector<nd::FrontMatterRevision> out;
  out.reserve(in.size());
  for (const auto& c : in)
    out.push_back({.text = c.original,
                   .extra = c.author,
                   .block = c.block,
                   .kind = static_cast<nd::RevisionKind>(static_cast<std::uint8_t>(c.kind))});
  return out;
}

std::string trimmed_text(const ui::Entity<text_input::TextInput>& input, ui::App& app) {
  return std::string(review::trim_white_space(input.read(app).text));
}

// The window as the review rules see it. The review lists are taken from
// the window when the host is made and written back before anything that
// reads them from the window (front matter, snapshots) and when it ends.
class WindowHost final : public review::ReviewHost {
 public:
  WindowHost(EditorApp& e, ui::Window& window, Ctx& cx) : e_(e), window_(window), cx_(cx), app_(cx.app()) {
    ReviewWindowState& st = review_window_state(app_, e.window_id);
    review.state.comments = to_comments(e.review_state.comments);
    review.state.changes = to_changes(e.review_state.revisions);
    review.state.block_snapshot = e.review_state.blocks;
    review.fields.tracking_enabled = e.review_state.tracking;
    review.fields.show_comment_cards = e.review_state.comments_visible;
    review.fields.show_change_cards = e.review_state.tracked_changes_visible;
    review.fields.review_panel_mode = st.panel_mode;
    review.fields.comment_target_block = st.comment_target_block;
    review.fields.editing_comment = st.editing_comment;
    review.snapshot_revision = e.content_revision;
  }
  ~WindowHost() override { write_back(); }
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  void write_back() {
    ReviewWindowState& st = review_window_state(app_, e_.window_id);
    e_.review_state.comments = from_comments(review.state.comments);
    e_.review_state.revisions = from_changes(review.state.changes);
    e_.review_state.blocks = review.state.block_snapshot;
    e_.review_state.tracking = review.fields.tracking_enabled;
    e_.review_state.comments_visible = review.fields.show_comment_cards;
    e_.review_state.tracked_changes_visible = review.fields.show_change_cards;
    st.panel_mode = review.fields.review_panel_mode;
    st.comment_target_block = review.fields.comment_target_block;
    st.editing_comment = review.fields.editing_comment;
  }

  // Lets only the first undo step through (a batch is one step).
  bool single_undo_step = false;
  review::WindowReview review;

  bool ensure_editable(std::uint8_t action_kind, std::string_view label) override {
    return e_.ensure_editable(action_kind, label, cx_);
  }
  void set_status(std::string text, review::StatusKind kind) override {
    e_.set_status(text, static_cast<std::uint8_t>(kind));
  }
  void redraw() override { cx_.notify(); }
  std::string document_path() const override { return e_.document_path(app_); }
  bool in_source_mode() const override { return e_.view_mode == ea::ViewMode::Source; }
  nd::ParseMode parse_mode() const override { return e_.parse_mode(); }
  std::string reviewer_name() const override { return trimmed_text(e_.reviewer_input, app_); }
  std::uint64_t document_revision() const override { return e_.content_revision; }
  std::size_t block_count() const override { return e_.block_editors.size(); }
  nd::BlockData block(std::size_t index) const override {
    if (e_.blocks().size() == e_.block_editors.size()) return e_.blocks()[index];
    return e_.block_editors[index].read(app_).block_data();
  }
  bool block_equals(std::size_t index, const nd::BlockData& b) const override {
    if (e_.blocks().size() == e_.block_editors.size()) return e_.blocks()[index] == b;
    return block(index) == b;
  }
  void flush_block_editors() override { e_.collect_block_contents(app_); }
  std::vector<nd::BlockData> collect_block_data() override { return e_.collect_block_contents(app_); }
  void insert_block_editor(std::size_t index, nd::BlockData b) override {
    auto editor = e_.spawn_block_editor_for_data(app_, b, e_.document_folder(app_));
    index = std::min(index, e_.block_editors.size());
    e_.block_editors.insert(e_.block_editors.begin() + static_cast<std::ptrdiff_t>(index), editor);
    after_structure_change();
  }
  void remove_block_editor(std::size_t index) override {
    if (index >= e_.block_editors.size()) return;
    e_.block_editors.erase(e_.block_editors.begin() + static_cast<std::ptrdiff_t>(index));
    after_structure_change();
  }
  void set_block_content(std::size_t index, nd::BlockData b) override {
    if (index >= e_.block_editors.size()) return;
    e_.block_editors[index].update(app_, [&](block_editor::BlockEditor& ed, ui::Context<block_editor::BlockEditor>& c) {
      ed.set_content(std::move(b), c);
      const std::size_t end = ed.text.size();
      ed.selection = {end, end};
      ed.reversed = false;
    });
    e_.collect_block_contents(app_);
  }
  void set_block_type(std::size_t index, nd::BlockType type) override {
    if (index >= e_.block_editors.size()) return;
    e_.block_editors[index].update(app_, [&](block_editor::BlockEditor& ed, ui::Context<block_editor::BlockEditor>& c) {
      nd::BlockData data = ed.block_data();
      data.block_type = std::move(type);
      ed.set_content(std::move(data), c);
    });
    e_.collect_block_contents(app_);
  }
  void replace_block_editors(std::span<const nd::BlockData> blocks,
                             std::span<const std::optional<std::size_t>> origin) override {
    const std::optional<std::string> folder = e_.document_folder(app_);
    std::vector<ea::BlockEditorHandle> editors;
    editors.reserve(blocks.size());
    for (std::size_t j = 0; j < blocks.size(); ++j) {
      if (!origin[j] || *origin[j] >= e_.block_editors.size()) {
        editors.push_back(e_.spawn_block_editor_for_data(app_, blocks[j], folder));
        continue;
      }
      ea::BlockEditorHandle kept = e_.block_editors[*origin[j]];
      if (!(e_.blocks().size() == e_.block_editors.size() && e_.blocks()[*origin[j]] == blocks[j]))
        kept.update(app_, [&](block_editor::BlockEditor& ed, ui::Context<block_editor::BlockEditor>& c) {
          ed.set_content(blocks[j], c);
          const std::size_t end = ed.text.size();
          ed.selection = {end, end};
          ed.reversed = false;
        });
      editors.push_back(std::move(kept));
    }
    e_.block_editors = std::move(editors);
    if (e_.focused_block && *e_.focused_block >= e_.block_editors.size()) e_.focused_block.reset();
    after_structure_change();
  }
  const std::optional<std::string>& cached_source() const override {
    if (!source_copy_ && e_.markdown_source) source_copy_ = e_.markdown_source->text();
    return source_copy_;
  }
  void set_cached_source(std::string source) override {
    source_copy_.reset();
    if (e_.markdown_source)
      e_.markdown_source->assign(std::move(source));
    else
      e_.markdown_source.emplace(std::move(source), e_.parse_mode());
  }
  void discard_cached_source() override {
    source_copy_.reset();
    e_.markdown_source.reset();
  }
  review::SourcePatch patch_source_for_blocks(std::span<const nd::BlockData> blocks) override {
    auto patched = e_.patch_source_for_blocks(blocks);
    if (!patched) return review::SourcePatchUnchanged{};
    if (!*patched) return review::SourcePatchError{patched->error()};
    return review::SourcePatchText{std::move(**patched)};
  }
  const nd::ParsedDocument* cached_parse() const override {
    if (!e_.markdown_source || e_.markdown_source->mode() != e_.parse_mode()) return nullptr;
    return &e_.markdown_source->parse();
  }
  void mark_dirty_and_refresh_source() override {
    write_back();
    source_copy_.reset();
    e_.invalidate_caches();
    e_.mark_dirty_and_refresh_source(e_.rich_document);
  }
  void sync_source_from_blocks() override {
    if (e_.view_mode != ea::ViewMode::Source) return;
    write_back();
    e_.sync_source_from_blocks(false, cx_);
  }
  void refresh_derived_state() override {
    e_.invalidate_caches();
    e_.sync_block_list_items();
    e_.sync_block_editor_modes(cx_);
  }
  void push_undo_snapshot() override {
    if (single_undo_step && undo_pushed_) return;
    undo_pushed_ = true;
    write_back();
    e_.record_undo_step(app_);
    ++e_.edit_generation;
  }
  void refresh_history_baseline() override {
    write_back();
    e_.refresh_history_baseline(app_);
  }
  std::string comment_text() const override { return trimmed_text(e_.comment_input, app_); }
  void set_reviewer_name_text(std::string text) override {
    e_.reviewer_input.update(app_, [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
      t.set_text(std::move(text), text_input::Placement::Start, c);
    });
  }
  void set_comment_text(std::string text) override {
    e_.comment_input.update(app_, [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
      t.set_text(std::move(text), text_input::Placement::Start, c);
    });
  }
  void clear_comment_input() override {
    e_.comment_input.update(app_, [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) { t.clear(c); });
  }
  void focus_comment_input() override { e_.comment_input.read(app_).focus_handle.focus(window_); }
  std::optional<review::CrossBlockSelection> cross_block_selection() const override {
    if (!e_.cross_block_selection) return std::nullopt;
    const auto& s = *e_.cross_block_selection;
    return review::CrossBlockSelection{{s.anchor_block, s.anchor_offset}, {s.head_block, s.head_offset}};
  }
  std::optional<std::size_t> keyboard_focus_block() const override {
    for (std::size_t i = 0; i < e_.block_editors.size(); ++i)
      if (e_.block_editors[i].read(app_).focus_handle.is_focused(window_)) return i;
    return std::nullopt;
  }
  std::optional<std::size_t> focused_block() const override { return e_.focused_block; }
  bool uses_local_feedback() const override { return editor_app_review::uses_local_feedback(e_, app_); }
  void submit_local_feedback() override { save_local_comment(e_, window_, cx_); }

 private:
  void after_structure_change() {
    e_.resubscribe_block_editors(cx_);
    e_.sync_block_list_items();
    e_.sync_block_editor_modes(cx_);
    e_.collect_block_contents(app_);
  }

  EditorApp& e_;
  ui::Window& window_;
  Ctx& cx_;
  ui::App& app_;
  mutable std::optional<std::string> source_copy_;
  bool undo_pushed_ = false;
};

}  // namespace

ReviewWindowState& review_window_state(ui::App& app, ui::WindowId window) {
  if (!app.has_global<ReviewWindowStates>()) app.set_global(ReviewWindowStates{});
  return app.global<ReviewWindowStates>().by_window[window];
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
  // A list level comes back through the source first: the changes go one at
  // a time, the last one first (so that each finds its change at the end of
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
