/*
 * Lends the window's review state to a host object for one operation and takes it back at the end.
 * The constructor converts the front matter lists to the review library's form and moves the block
 * copy and the source base out of the window. The overrides then turn the library's requests into
 * changes of the window's editors, source and undo history. Calls that make the window read its
 * own lists go through write_back first, and finish returns the rest. The EditorApp methods at the
 * end use such a host to open a document or to carry its review data over to other blocks.
 */
#include "editor_app/review_host.h"

#include <algorithm>
#include <utility>

#include "review/front_matter_entries.h"
#include "review/carry.h"
#include "review/tracking.h"

namespace nuv::editor_app {

namespace {

// Compares entries in place, without converting either list. std::equal with both ends given is
// false for lists of different length, and order counts: the same two entries swapped make the
// lists differ.
template <class Stored, class Held>
bool same_list(const std::vector<Stored>& stored, const std::vector<Held>& held) {
  return std::equal(stored.begin(), stored.end(), held.begin(), held.end(),
                    [](const Stored& a, const Held& b) { return review::entries::same_entry(a, b); });
}

std::string trimmed_text(const ui::Entity<text_input::TextInput>& input, ui::App& app) {
  return std::string(review::trim_white_space(input.read(app).text));
}

}  // namespace

// The block copy and the source base are moved, not copied, so until finish runs they must be read
// from the host. The original source is copied, and the window keeps its own meanwhile.
WindowReviewHost::WindowReviewHost(EditorApp& e, ui::Context<EditorApp>& cx, ui::Window* window)
    : e_(e), cx_(cx), window_(window) {
  review.state.comments = review::comments_from_front_matter(e.review_state.comments);
  review.state.changes = review::changes_from_front_matter(e.review_state.revisions);
  // The window keeps the copy in step with every edit of its blocks.
  review.state.block_snapshot = std::move(e.review_state.blocks);
  review.fields.tracking_enabled = e.review_state.tracking;
  review.fields.show_comment_cards = e.review_state.comments_visible;
  review.fields.show_change_cards = e.review_state.tracked_changes_visible;
  // Ties the block copy to the content revision it was taken over at; replace_reviewed_state
  // clears this when another document's blocks come in.
  review.snapshot_revision = e.content_revision;
  review.source_base = std::move(e.review_state.source_base);
  review.original_source = e.review_state.original_source;
  review.state.held_comments = e.review_state.held_comments;
}

WindowReviewHost::~WindowReviewHost() {
  // finish must not run twice: the second run would move an already emptied source base over the
  // one just handed back.
  if (!finished_) finish();
}

bool WindowReviewHost::lists_differ() const {
  return !same_list(e_.review_state.comments, review.state.comments) ||
         !same_list(e_.review_state.revisions, review.state.changes);
}

void WindowReviewHost::write_back() {
  // After a first write-back the window's lists equal the host's, so a second one finds no
  // difference. The two flags therefore only get set here: they remember a change made earlier in
  // the operation.
  if (lists_differ()) {
    lists_changed_ = front_matter_due_ = true;
    e_.review_state.comments = review::front_matter_comments(review.state.comments);
    e_.review_state.revisions = review::front_matter_revisions(review.state.changes);
  }
  // These plain settings are copied back each time and do not count as a change of the lists, so
  // switching a card display causes no front matter rewrite.
  e_.review_state.tracking = review.fields.tracking_enabled;
  e_.review_state.held_comments = review.state.held_comments;
  e_.review_state.comments_visible = review.fields.show_comment_cards;
  e_.review_state.tracked_changes_visible = review.fields.show_change_cards;
}

bool WindowReviewHost::finish() {
  finished_ = true;
  // Has to come before the test of front_matter_due_ below, since a change of the lists not yet
  // written back is first noticed here.
  write_back();
  e_.review_state.source_base = std::move(review.source_base);
  // The copy of the blocks is held only while changes are tracked: each
  // edited block is compared with it, and switching tracking on takes it anew.
  if (review.fields.tracking_enabled) e_.review_state.blocks = std::move(review.state.block_snapshot);
  else std::vector<nd::BlockData>().swap(e_.review_state.blocks);
  // The source from before the pending changes, while changes are tracked
  // or some are pending.
  if (review.fields.tracking_enabled || !review.state.changes.empty())
    e_.review_state.original_source = std::move(review.original_source);
  else
    e_.review_state.original_source.reset();
  // When mark_dirty_and_refresh_source already ran and the lists stayed as they were since,
  // nothing is due and the source is not rewritten again, yet the result is still true.
  if (front_matter_due_ && !defer_front_matter) {
    front_matter_due_ = false;
    e_.mark_dirty_and_refresh_source(e_.rich_document);
  }
  return lists_changed_;
}

bool WindowReviewHost::ensure_editable(std::uint8_t action_kind, std::string_view label) {
  return e_.ensure_editable(action_kind, label, cx_);
}

void WindowReviewHost::set_status(std::string text, review::StatusKind kind) {
  // The kind crosses as its number, so the order of review::StatusKind must agree with how the
  // window reads that number.
  e_.set_status(text, static_cast<std::uint8_t>(kind));
}

void WindowReviewHost::redraw() { cx_.notify(); }

std::string WindowReviewHost::document_path() const { return e_.document_path(cx_.app()); }

bool WindowReviewHost::in_source_mode() const { return e_.view_mode == ViewMode::Source; }

nd::ParseMode WindowReviewHost::parse_mode() const { return e_.parse_mode(); }

std::string WindowReviewHost::reviewer_name() const { return trimmed_text(e_.reviewer_input, cx_.app()); }

std::uint64_t WindowReviewHost::document_revision() const { return e_.content_revision; }

std::size_t WindowReviewHost::block_count() const { return e_.block_editors.size(); }

nd::BlockData WindowReviewHost::block(std::size_t index) const {
  // The window's block list is used only while it has one entry per editor. Just after an
  // insertion there may be 6 editors and 5 listed blocks; positions then no longer match, and the
  // editor itself is read. The index must be below block_count(), as it is not checked here.
  if (e_.blocks().size() == e_.block_editors.size()) return e_.blocks()[index];
  return e_.block_editors[index].read(cx_.app()).block_data();
}

bool WindowReviewHost::block_equals(std::size_t index, const nd::BlockData& b) const {
  // Compares with the listed block in place, which spares the copy that block() returns.
  if (e_.blocks().size() == e_.block_editors.size()) return e_.blocks()[index] == b;
  return block(index) == b;
}

void WindowReviewHost::flush_block_editors() { e_.collect_block_contents(cx_.app()); }

void WindowReviewHost::flush_block_editors(std::size_t first, std::size_t end) {
  // The list holds the other blocks as their editors do.
  e_.read_block_editors(first, end, cx_.app());
}

std::vector<nd::BlockData> WindowReviewHost::collect_block_data() { return e_.collect_block_contents(cx_.app()); }

void WindowReviewHost::insert_block_editor(std::size_t index, nd::BlockData b) {
  ui::App& app = cx_.app();
  auto editor = e_.spawn_block_editor_for_data(app, b, e_.document_folder(app));
  // An index past the end appends: with 3 editors, 7 becomes 3.
  index = std::min(index, e_.block_editors.size());
  e_.block_editors.insert(e_.block_editors.begin() + static_cast<std::ptrdiff_t>(index), editor);
  after_structure_change();
}

void WindowReviewHost::remove_block_editor(std::size_t index) {
  // An index without an editor is ignored, and no resubscribing or collecting follows.
  if (index >= e_.block_editors.size()) return;
  e_.block_editors.erase(e_.block_editors.begin() + static_cast<std::ptrdiff_t>(index));
  after_structure_change();
}

void WindowReviewHost::set_block_content(std::size_t index, nd::BlockData b) {
  if (index >= e_.block_editors.size()) return;
  e_.block_editors[index].update(cx_.app(), [&](block_editor::BlockEditor& ed, ui::Context<block_editor::BlockEditor>& c) {
    ed.set_content(std::move(b), c);
    // Read after set_content, so it is the length of the new text. The old selection could reach
    // past a shorter text; the caret goes to the end instead.
    const std::size_t end = ed.text.size();
    ed.selection = {end, end};
    ed.reversed = false;
  });
  e_.collect_block_contents(cx_.app());
}

void WindowReviewHost::set_block_type(std::size_t index, nd::BlockType type) {
  if (index >= e_.block_editors.size()) return;
  e_.block_editors[index].update(cx_.app(), [&](block_editor::BlockEditor& ed, ui::Context<block_editor::BlockEditor>& c) {
    // Starts from the editor's present data and replaces the type alone, so the block's other
    // content is kept.
    nd::BlockData data = ed.block_data();
    data.block_type = std::move(type);
    ed.set_content(std::move(data), c);
  });
  e_.collect_block_contents(cx_.app());
}

// origin[j] is the present index of the editor that is to show blocks[j], or empty for a new one,
// so it needs at least as many entries as blocks. With editors A, B, C and origins 2, none, 0 the
// result is C, a new editor, A, and B is dropped.
void WindowReviewHost::replace_block_editors(std::span<const nd::BlockData> blocks,
                                             std::span<const std::optional<std::size_t>> origin) {
  ui::App& app = cx_.app();
  const std::optional<std::string> folder = e_.document_folder(app);
  std::vector<BlockEditorHandle> editors;
  editors.reserve(blocks.size());
  for (std::size_t j = 0; j < blocks.size(); ++j) {
    // An origin past the present editors is treated like none: a new editor is made.
    if (!origin[j] || *origin[j] >= e_.block_editors.size()) {
      editors.push_back(e_.spawn_block_editor_for_data(app, blocks[j], folder));
      continue;
    }
    BlockEditorHandle kept = e_.block_editors[*origin[j]];
    // An editor whose listed block already equals the wanted one is left untouched and so keeps
    // its caret and selection. When the list and the editors differ in number the comparison means
    // nothing, and the content is set anyway.
    if (!(e_.blocks().size() == e_.block_editors.size() && e_.blocks()[*origin[j]] == blocks[j]))
      kept.update(app, [&](block_editor::BlockEditor& ed, ui::Context<block_editor::BlockEditor>& c) {
        ed.set_content(blocks[j], c);
        const std::size_t end = ed.text.size();
        ed.selection = {end, end};
        ed.reversed = false;
      });
    editors.push_back(std::move(kept));
  }
  // Replaced only after the loop, because the origins are indexes into the old list.
  e_.block_editors = std::move(editors);
  // With 3 editors left, a focused index of 4 is cleared and one of 2 stays.
  if (e_.focused_block && *e_.focused_block >= e_.block_editors.size()) e_.focused_block.reset();
  after_structure_change();
}

const std::optional<std::string>& WindowReviewHost::cached_source() const {
  // The whole text is built on the first request and kept for later ones, until set_cached_source
  // or an undeferred mark_dirty_and_refresh_source drops it. Without a source the result stays
  // empty and the next call looks again.
  if (!source_copy_ && e_.markdown_source) source_copy_ = e_.markdown_source->text();
  return source_copy_;
}

namespace {

// Holds the shared pieces and joins them into one string only when str is called.
class KeptPieces final : public review::KeptText {
 public:
  explicit KeptPieces(SharedText text) : text_(std::move(text)) {}
  std::string str() const override { return text_.str(); }

 private:
  SharedText text_;
};

}  // namespace

std::shared_ptr<const review::KeptText> kept_text_of(const DocumentSource& source) {
  return std::make_shared<const KeptPieces>(source.shared());
}

std::shared_ptr<const review::KeptText> WindowReviewHost::kept_source() const {
  if (!e_.markdown_source) return nullptr;
  return kept_text_of(*e_.markdown_source);
}

void WindowReviewHost::set_cached_source(std::string source) {
  // Dropped first, so that the next cached_source reads the new text and not the copy of the old
  // one.
  source_copy_.reset();
  if (e_.markdown_source) e_.markdown_source->assign(std::move(source));
  else e_.markdown_source.emplace(std::move(source), e_.parse_mode());
}

review::SourcePatch WindowReviewHost::patch_source_for_blocks(std::span<const nd::BlockData> blocks) {
  auto patched = e_.patch_source_for_blocks(blocks);
  // Two layers are unwrapped: an empty outer value means there is nothing to patch, an inner one
  // without a value carries the error, and otherwise the inner value is the new text.
  if (!patched) return review::SourcePatchUnchanged{};
  if (!*patched) return review::SourcePatchError{patched->error()};
  return review::SourcePatchText{std::move(**patched)};
}

const nd::ParsedDocument* WindowReviewHost::cached_parse() const {
  // A parse made in another mode than the window's present one is withheld. The pointer refers
  // into the window's source and must not be kept across a change of it.
  if (!e_.markdown_source || e_.markdown_source->mode() != e_.parse_mode()) return nullptr;
  return &e_.markdown_source->parse();
}

void WindowReviewHost::mark_dirty_and_refresh_source() {
  // The lists go back before the refresh, which would otherwise build the front matter from the
  // window's old ones.
  write_back();
  // Set even when the lists compare equal, so that finish reports a change to a caller that
  // rewrites the front matter itself.
  lists_changed_ = true;
  if (defer_front_matter) {
    // The block event has invalidated its caches and rewrites the front
    // matter after its splice.
    front_matter_due_ = true;
    e_.mark_dirty_and_refresh_source(false);
    return;
  }
  // The refresh below does the rewriting, so finish need not repeat it unless the lists change
  // again.
  front_matter_due_ = false;
  source_copy_.reset();
  e_.invalidate_caches();
  e_.mark_dirty_and_refresh_source(e_.rich_document);
}

void WindowReviewHost::sync_source_from_blocks() {
  if (e_.view_mode != ViewMode::Source) return;
  write_back();
  e_.sync_source_from_blocks(false, cx_);
}

void WindowReviewHost::refresh_derived_state() {
  e_.invalidate_caches();
  e_.sync_block_list_items();
  e_.sync_block_editor_modes(cx_);
}

void WindowReviewHost::push_undo_snapshot() {
  // The undo step is recorded from the window, so the host's lists must be there first or the step
  // would hold older ones.
  write_back();
  e_.record_undo_step(cx_.app());
  ++e_.edit_generation;
}

void WindowReviewHost::refresh_history_baseline() {
  write_back();
  e_.refresh_history_baseline(cx_.app());
}

std::string WindowReviewHost::comment_text() const { return trimmed_text(e_.comment_input, cx_.app()); }

void WindowReviewHost::set_reviewer_name_text(std::string text) {
  e_.reviewer_input.update(cx_.app(), [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
    t.set_text(std::move(text), text_input::Placement::Start, c);
  });
}

void WindowReviewHost::set_comment_text(std::string text) {
  e_.comment_input.update(cx_.app(), [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
    t.set_text(std::move(text), text_input::Placement::Start, c);
  });
}

void WindowReviewHost::clear_comment_input() {
  e_.comment_input.update(cx_.app(), [](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
    // An input that is already empty is left alone.
    if (!t.text.empty()) t.clear(c);
  });
}

void WindowReviewHost::focus_comment_input() {
  if (window_) e_.comment_input.read(cx_.app()).focus_handle.focus(*window_);
}

std::optional<review::CrossBlockSelection> WindowReviewHost::cross_block_selection() const {
  if (!e_.cross_block_selection) return std::nullopt;
  const auto& s = *e_.cross_block_selection;
  return review::CrossBlockSelection{{s.anchor_block, s.anchor_offset}, {s.head_block, s.head_offset}};
}

std::optional<std::size_t> WindowReviewHost::keyboard_focus_block() const {
  if (!window_) return std::nullopt;
  // Asks each editor's own focus handle, whereas focused_block returns the index the window
  // remembers.
  for (std::size_t i = 0; i < e_.block_editors.size(); ++i)
    if (e_.block_editors[i].read(cx_.app()).focus_handle.is_focused(*window_)) return i;
  return std::nullopt;
}

std::optional<std::size_t> WindowReviewHost::focused_block() const { return e_.focused_block; }

// Needed after each change in the number or order of editors. Collecting comes last and brings the
// block list back in step with them; until then block() may have to read the editors.
void WindowReviewHost::after_structure_change() {
  e_.resubscribe_block_editors(cx_);
  e_.sync_block_list_items();
  e_.sync_block_editor_modes(cx_);
  e_.collect_block_contents(cx_.app());
}

// ---- Opening a document -------------------------------------------------------------

void EditorApp::replace_reviewed_state(std::vector<nd::FrontMatterComment> comments,
                                       std::vector<nd::FrontMatterRevision> revisions, bool copy_current,
                                       ui::Context<EditorApp>& cx) {
  WindowReviewHost host(*this, cx);
  // The lists are the document's own front matter: there is nothing to write.
  host.defer_front_matter = true;
  if (!copy_current) {
    host.review.snapshot_revision.reset();
    // Another document: the blocks kept on entering Source are not its own.
    host.review.source_base.reset();
  }
  review::replace_reviewed_state(host.review, host, review::comments_from_front_matter(comments),
                                 review::changes_from_front_matter(revisions));
  // Another document: its rejects take back what it holds as it opens.
  if (!copy_current) host.review.original_source = host.kept_source();
  // Called here and not left to the destructor, so that the window already holds the new lists
  // when the hook below runs. The fields passed to the hook are still intact, as finish only
  // copies them.
  host.finish();
  // The cards the window had picked belong to the document that is gone.
  review_state.selected_comment.reset();
  review_state.selected_change.reset();
  if (auto* h = cx.app().try_global<EditorAppHooks>(); h && h->review_data_loaded)
    h->review_data_loaded(*this, host.review.fields, cx.app());
}

std::optional<EditorApp::ReviewCarry> EditorApp::review_carry(ui::App& app) {
  if (review_state.comments.empty() && review_state.revisions.empty()) return std::nullopt;
  ReviewCarry carry{{}, review_state.comments, review_state.revisions};
  // The carried blocks must be the ones the lists refer to. In Source those are the blocks kept on
  // entering it, not what the text now holds.
  if (view_mode == ViewMode::Source && review_state.source_base) carry.blocks = *review_state.source_base;
  else carry.blocks = collect_block_contents(app);
  return carry;
}

std::size_t EditorApp::carry_review_data(ReviewCarry from, ui::Context<EditorApp>& cx) {
  // If the lists changed since they were taken, they no longer belong to the carried blocks.
  // Nothing is moved then, and 0 is returned just as when nothing was lost.
  if (review_state.comments != from.comments || review_state.revisions != from.revisions) return 0;
  WindowReviewHost host(*this, cx);
  std::vector<nd::BlockData> now = host.collect_block_data();
  const std::size_t lost = review::carry_review_across(host.review.state, from.blocks, now);
  // In Source the lists now name these blocks until Source is left.
  if (view_mode == ViewMode::Source)
    host.review.source_base = std::make_shared<const std::vector<nd::BlockData>>(std::move(now));
  // Follows the carrying, so that the copy used for later comparisons is taken from the blocks the
  // lists now name.
  review::resnapshot_review_blocks(host.review, host);
  host.finish();
  return lost;
}

void EditorApp::follow_restored_review_base(std::shared_ptr<const std::vector<nd::BlockData>> base,
                                            ui::Context<EditorApp>& cx) {
  const bool reviewed = !review_state.comments.empty() || !review_state.revisions.empty();
  if (view_mode == ViewMode::Source) {
    // Until Source is left the lists name the blocks of the step restored.
    review_state.source_base =
        !reviewed ? nullptr : base ? std::move(base) : std::make_shared<const std::vector<nd::BlockData>>(blocks_.all());
    return;
  }
  // A step taken in Source names the blocks the window entered Source with:
  // its lists follow their blocks into the step's own, as leaving Source does.
  if (!base) return;
  // Passing the window's present lists makes the equality check in carry_review_data hold, so the
  // entries are carried from the base to the restored blocks.
  const std::size_t lost = carry_review_data(ReviewCarry{*base, review_state.comments, review_state.revisions}, cx);
  if (lost > 0) set_status(review::lost_blocks_text(lost), StatusKind::Warning);
}

}  // namespace nuv::editor_app
