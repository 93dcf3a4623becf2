/*
 * Keeps blocks, cached source and review state together while tests edit a document. Most editing
 * commands take an undo snapshot, change the blocks, patch the source from them, report the change
 * to the review operations and finally rewrite the front matter. That order lets the review see
 * the new blocks and lets the front matter record what the review made of them. Indenting runs the
 * other way, changing the source first and parsing the blocks from it. The remaining methods are
 * the calls the review operations make back into the window.
 */
#include "review/tests/fake_window.h"

#include <stdexcept>
#include <variant>

#include "nuv_document/lib.h"
#include "nuv_document/list_indent.h"
#include "nuv_document/source_edit.h"
#include "review/tracking.h"

namespace review::testing {

namespace nd = nuv_document;

std::vector<nd::BlockData> parse_blocks(std::string_view markdown, bool rich) {
  return nd::parse_markdown(markdown, rich).blocks;
}

FakeWindow FakeWindow::open(std::string markdown, std::string path) {
  FakeWindow w;
  w.path = std::move(path);
  // The path has to be set by now, because the parse mode is derived from it. The text is moved
  // into the source after parsing, which still reads it.
  nd::ParsedDocument parsed = nd::parse_markdown_with_mode(markdown, w.parse_mode());
  w.blocks = std::move(parsed.blocks);
  if (parsed.front_matter) w.front_matter = *parsed.front_matter;
  w.source = std::move(markdown);
  replace_reviewed_state(w.review, w, comments_from_front_matter(w.front_matter.comments),
                         changes_from_front_matter(w.front_matter.revisions));
  // Taken last, so the baseline includes the comments and changes just loaded from the front
  // matter.
  w.history_current = w.capture();
  return w;
}

nd::ParseMode FakeWindow::parse_mode() const {
  // Worked out from the path at the time of the call, so a test that changes the path changes the
  // mode as well.
  return is_rich_document(path) ? nd::kAlignedMode : nd::kExtendedMode;
}

std::string FakeWindow::reviewer_name() const { return std::string(trim_white_space(name)); }
std::string FakeWindow::comment_text() const { return std::string(trim_white_space(comment)); }

bool FakeWindow::ensure_editable(std::uint8_t, std::string_view label) {
  // Recorded before the gate is looked at, so tests can tell a refused request from one that was
  // never made.
  gate_labels.emplace_back(label);
  if (!gate_open) {
    status = std::string(label) + " is disabled while reading. Unlock beside the filename to edit.";
    status_kind = StatusKind::Warning;
  }
  return gate_open;
}

void FakeWindow::set_status(std::string text, StatusKind kind) {
  status = std::move(text);
  status_kind = kind;
}

// Changes the blocks and the revision alone: source, undo history and dirty flag are left to the
// caller. An index equal to the block count appends.
void FakeWindow::insert_block_editor(std::size_t index, nd::BlockData block) {
  ++revision;
  blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(index), std::move(block));
}

void FakeWindow::remove_block_editor(std::size_t index) {
  ++revision;
  blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(index));
}

void FakeWindow::set_block_content(std::size_t index, nd::BlockData block) {
  ++revision;
  blocks.at(index) = std::move(block);
  // The index is kept as passed; later insertions or removals do not renumber it.
  content_set.push_back(index);
}

void FakeWindow::set_block_type(std::size_t index, nd::BlockType type) {
  ++revision;
  blocks.at(index).block_type = std::move(type);
  type_set.push_back(index);
}

// Returns the patched text without storing it, so the caller decides whether to take it. No cached
// source and an edit that changes nothing both come back as unchanged.
SourcePatch FakeWindow::patch_source_for_blocks(std::span<const nd::BlockData> edited) {
  if (!source) return SourcePatchUnchanged{};
  nd::SourceEditOutcome outcome = nd::source_document::apply_block_edits(*source, edited, parse_mode());
  if (auto* failure = std::get_if<nd::SourceEditError>(&outcome)) return SourcePatchError{failure->display()};
  if (auto* edit = std::get_if<nd::SourceEdit>(&outcome)) return SourcePatchText{std::move(edit->source)};
  return SourcePatchUnchanged{};
}

void FakeWindow::mark_dirty_and_refresh_source() {
  // Set for plain documents too, although the rewrite below is for rich documents with a cached
  // source.
  dirty = true;
  if (!is_rich_document(path) || !source) return;
  // The other fields from the record, the lists from the review state.
  front_matter_writer.rewrite(*source, front_matter, review.state);
}

void FakeWindow::push_undo_snapshot() {
  Snapshot s = capture();
  // A snapshot equal to the newest entry is not stacked again, so two calls with no change between
  // them cost one undo step. The current state is refreshed either way.
  if (undo_stack.empty() || !(undo_stack.back() == s)) undo_stack.push_back(s);
  history_current = std::move(s);
}

Snapshot FakeWindow::capture() const {
  return Snapshot{.blocks = blocks, .comments = review.state.comments, .changes = review.state.changes, .source = source};
}

std::string FakeWindow::markdown() const {
  if (source) return *source;
  // Without a cached source the text is built from the blocks. The lists go into a copy of the
  // record, which itself stays as it was.
  nd::FrontMatter fm = front_matter;
  store_review_lists(fm, review.state);
  return nd::document_to_markdown(fm, blocks, is_rich_document(path));
}

// Expects the blocks to be changed already. A failed patch throws, so a test stops there instead
// of going on with a source that no longer matches its blocks.
void FakeWindow::patch_source() {
  ++revision;
  SourcePatch outcome = patch_source_for_blocks(blocks);
  if (auto* failure = std::get_if<SourcePatchError>(&outcome)) throw std::runtime_error(failure->message);
  if (auto* text = std::get_if<SourcePatchText>(&outcome)) source = std::move(text->text);
  dirty = true;
}

void FakeWindow::edit_block(std::size_t index, nd::BlockData block) {
  push_undo_snapshot();
  blocks.at(index) = block;
  patch_source();
  track_edited_blocks(review, *this, index, block);
  mark_dirty_and_refresh_source();
}

void FakeWindow::type_text(std::size_t index, std::string text) {
  nd::BlockData block = blocks.at(index);
  block.text = std::move(text);
  // The ranges belonged to the old text, so they go with it; the block's type is kept.
  block.ranges.clear();
  edit_block(index, std::move(block));
}

void FakeWindow::insert_block(std::size_t index, nd::BlockData block) {
  push_undo_snapshot();
  blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(index), block);
  patch_source();
  // Gives the start, the number of blocks before and the number after: an insertion at 4 is {4, 0,
  // 1}. It is set ahead of the review call so that the review can take it during that call.
  if (names_replaced) replaced = ReplacedBlocks{index, 0, 1};
  after_block_inserted(review, *this, index, block);
  mark_dirty_and_refresh_source();
}

void FakeWindow::delete_block(std::size_t index) {
  push_undo_snapshot();
  // Must come before the erase, while the index still names the block being deleted. The result is
  // passed on to the review call after the removal.
  bool dropped = drop_tracked_change(review, *this, index);
  nd::BlockData removed = blocks.at(index);
  blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(index));
  patch_source();
  if (names_replaced) replaced = ReplacedBlocks{index, 1, 0};
  after_block_removed(review, *this, index, removed, dropped);
  mark_dirty_and_refresh_source();
}

// Needs an index of at least 1. The earlier block survives and gains the text with no separator,
// so "One." and "Two." become "One.Two.".
void FakeWindow::merge_into_previous(std::size_t index) {
  push_undo_snapshot();
  bool dropped = drop_tracked_change(review, *this, index);
  nd::BlockData removed = blocks.at(index);
  nd::BlockData merged = blocks.at(index - 1);
  merged.text.edit() += removed.text;
  blocks[index - 1] = merged;
  blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(index));
  patch_source();
  if (names_replaced) replaced = ReplacedBlocks{index - 1, 2, 1};
  after_blocks_merged(review, *this, index, merged, removed, dropped);
  mark_dirty_and_refresh_source();
}

void FakeWindow::split_block(std::size_t index, std::size_t at) {
  push_undo_snapshot();
  nd::BlockData first = blocks.at(index);
  nd::BlockData second;
  // Enter drops the blanks at the split, as a reparse would.
  std::size_t second_start = at;
  while (second_start < first.text.size() && first.text[second_start] == ' ') ++second_start;
  // Splitting "One two" at 3 moves the start of the second part to 4, giving "two". Splitting at 4
  // gives the same, since the loop below then moves the end of the first part back to 3. This copy
  // must be made before the first text is cut.
  second.text = first.text.substr(second_start);
  while (at > 0 && first.text[at - 1] == ' ') --at;
  first.text.edit().resize(at);
  first.ranges.clear();
  blocks[index] = first;
  blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(index + 1), second);
  patch_source();
  if (names_replaced) replaced = ReplacedBlocks{index, 1, 2};
  after_block_split(review, *this, index, first, second);
  mark_dirty_and_refresh_source();
}

// Needs a cached source, which is edited directly. An item that cannot move throws after the
// snapshot has been pushed.
void FakeWindow::indent_block(std::size_t index, bool deeper) {
  ++revision;
  push_undo_snapshot();
  nd::SourceEditOutcome outcome = nd::list_indent::change_list_indent(*source, index, deeper, parse_mode());
  auto* edit = std::get_if<nd::SourceEdit>(&outcome);
  if (edit == nullptr) throw std::runtime_error("list item cannot move");
  source = std::move(edit->source);
  std::vector<nd::BlockData> now = nd::parse_markdown_with_mode(*source, parse_mode()).blocks;
  // The old blocks are kept to find which ones the new parse changed. Those alone are reported, at
  // their index in the new list.
  std::vector<nd::BlockData> before = blocks;
  blocks = now;
  for (std::size_t j = 0; j < now.size() && j < before.size(); ++j)
    if (!(now[j] == before[j])) track_edited_blocks(review, *this, j, now[j]);
  mark_dirty_and_refresh_source();
}

void FakeWindow::undo() {
  // With nothing to undo, the revision stays put too.
  if (undo_stack.empty()) return;
  Snapshot s = std::move(undo_stack.back());
  undo_stack.pop_back();
  blocks = std::move(s.blocks);
  review.state.comments = std::move(s.comments);
  review.state.changes = std::move(s.changes);
  source = std::move(s.source);
  // Going back still counts as a change, so the number rises and never returns to an earlier
  // value. The review's own block snapshot is renewed last, from the restored blocks.
  ++revision;
  resnapshot_review_blocks(review, *this);
}

}  // namespace review::testing
