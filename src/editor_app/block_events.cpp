// The window's handling of the events its block editors emit: the edit
// pipeline of typing and of the structural edits made in a block (Enter,
// Backspace at the start, deleting a block, cutting), the splice of the
// changed blocks into the source and its recovery when the splice is refused.
#include <algorithm>

#include "editor_app/editor_app.h"
#include "editor_app/replace_stretch.h"
#include "editor_app/reveal.h"
#include "editor_app/review_host.h"
#include "editor_app/table_navigation.h"
#include "mermaid_authoring/fences.h"
#include "nuv_document/list_indent.h"
#include "nuv_document/splice_region.h"
#include "nuv_document/table_source.h"
#include "review/tracking.h"

namespace nuv::editor_app {

namespace be = block_editor;
namespace ev = block_editor::events;

namespace {

bool is_document_edit(const be::BlockEditorEvent& e) {
  return be::is_edit_event(e) && !std::holds_alternative<ev::MermaidEditStarted>(e);
}

// The block type of the block that Enter makes after a block of type `t`.
nd::BlockType type_after_split(const nd::BlockType& t) {
  using K = nd::BlockType::Kind;
  switch (t.kind) {
    case K::BulletList:
      return nd::BlockType::bullet_list(t.indent);
    case K::OrderedList:
      return nd::BlockType::ordered_list(t.indent, t.number.value_or(1) + 1);
    case K::TaskList:
      return nd::BlockType::task_list(t.indent, t.number ? std::optional(*t.number + 1) : std::nullopt, false);
    default:
      return nd::BlockType::paragraph();
  }
}

bool is_char_boundary(std::string_view s, std::size_t i) {
  return i == 0 || i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

}  // namespace

void EditorApp::show_block_type(std::size_t index, const nd::BlockType& type, ui::App& app) {
  block_editors[index].update(app, [&](be::BlockEditor& e, ui::Context<be::BlockEditor>& c) {
    e.block_type = type;
    e.layout_cache.reset();
    c.notify();
  });
}

std::size_t EditorApp::count_on_list_after(std::size_t i, ui::App& app) {
  if (i >= blocks_.size() || !blocks_[i].block_type.number || !blocks_[i].block_type.is_list_item()) return 0;
  return count_on_list_from(i, blocks_[i].block_type.indent, *blocks_[i].block_type.number + 1, app);
}

std::size_t EditorApp::count_on_list_from(std::size_t i, std::uint64_t level, std::uint64_t next, ui::App& app) {
  // The items that take another number, found first: their blocks are then
  // handed over from the snapshots at once.
  std::size_t end = i + 1;
  for (std::uint64_t n = next; end < blocks_.size() && end < block_editors.size(); ++end) {
    const nd::BlockType& t = blocks_[end].block_type;
    if (!t.is_list_item() || t.indent < level) break;
    if (t.indent > level) continue;  // nested in the item before
    if (!t.number || *t.number == n) break;
    ++n;
  }
  std::size_t reached = 0;
  const std::span<nd::BlockData> blocks = blocks_.writable(i + 1, end);
  for (std::size_t k = i + 1; k < end; ++k) {
    nd::BlockType& type = blocks[k - i - 1].block_type;
    if (type.indent > level) continue;
    type.number = static_cast<nd::BlockType::Number>(next++);
    show_block_type(k, type, app);
    reached = k - i;
  }
  return reached;
}

std::size_t EditorApp::count_on_items(std::size_t i, std::span<const std::size_t> items, std::uint64_t next,
                                      ui::App& app) {
  // The items that take another number, found first: their blocks are then
  // handed over from the snapshots at once.
  std::size_t taking = 0;
  for (std::uint64_t n = next; taking < items.size(); ++taking, ++n) {
    const std::size_t k = items[taking];
    if (k <= i || k >= blocks_.size() || k >= block_editors.size()) break;
    const nd::BlockType& t = blocks_[k].block_type;
    if (!t.is_list_item()) continue;
    if (!t.number || *t.number == n) break;
  }
  // (Up to the last item shown that takes another number.)
  while (taking > 0 && !blocks_[items[taking - 1]].block_type.is_list_item()) --taking;
  if (taking == 0) return 0;
  const std::span<nd::BlockData> blocks = blocks_.writable(items.front(), items[taking - 1] + 1);
  for (const std::size_t k : items.first(taking)) {
    nd::BlockType& type = blocks[k - items.front()].block_type;
    const auto number = static_cast<nd::BlockType::Number>(next++);
    if (!type.is_list_item()) continue;
    type.number = number;
    show_block_type(k, type, app);
  }
  return items[taking - 1] - i;
}

std::optional<std::vector<std::size_t>> EditorApp::later_items_in_list(std::size_t k, std::ptrdiff_t shift,
                                                                      bool after_item, std::size_t from,
                                                                      std::size_t* passed) {
  if (!markdown_source) return std::nullopt;
  const nd::ParsedDocument& doc = markdown_source->parse();
  if (k >= doc.blocks.size() || !doc.blocks[k].block_type.is_list_item() || !doc.blocks[k].block_type.number)
    return std::nullopt;
  const auto found = nd::list_indent::find_list_item(doc, k);
  if (!found || !found->list || (after_item && !found->previous)) return std::nullopt;
  std::vector<std::size_t> items;
  const nd::StructureNodeList list = found->list->children();
  const nd::StructureNode* it = found->item + 1;
  // From the first item after block `from` (as the parse has it), or the
  // one it opens.
  if (const std::ptrdiff_t b = static_cast<std::ptrdiff_t>(from) - shift;
      from > 0 && b >= 0 && static_cast<std::size_t>(b) < doc.block_sources.size() && it != list.end()) {
    const std::size_t at = doc.block_sources[static_cast<std::size_t>(b)].start;
    const nd::StructureNode* after = std::upper_bound(
        it, list.end(), at, [](std::size_t x, const nd::StructureNode& n) { return x < n.start; });
    if (after != it) {
      it = after - 1;
      const auto span = nd::list_indent::item_block_span(*it);
      if (!span || span->first != static_cast<std::size_t>(b)) ++it;
    }
  }
  if (passed) *passed = static_cast<std::size_t>(it - (found->item + 1));
  for (; it != list.end(); ++it) {
    const auto span = nd::list_indent::item_block_span(*it);
    if (!span || static_cast<std::ptrdiff_t>(span->first) + shift < 0) break;
    items.push_back(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(span->first) + shift));
  }
  return items;
}

std::size_t EditorApp::lift_items_joined_under(std::size_t joined, const nd::BlockType& removed, ui::App& app) {
  const nd::BlockType into = blocks_[joined].block_type;
  if (!removed.is_list_item() || !into.is_list_item() || removed.indent <= into.indent) return 0;
  const nd::BlockType::Indent out = removed.indent - into.indent;
  std::size_t k = joined + 1;
  for (; k < blocks_.size() && k < block_editors.size(); ++k) {
    const nd::BlockType& t = blocks_[k].block_type;
    if (!t.is_list_item() || t.indent <= removed.indent) break;
    nd::BlockData data = blocks_[k];
    data.block_type.indent -= out;
    show_block_type(k, data.block_type, app);
    blocks_.set(k, std::move(data));
  }
  if (k == joined + 1) return 0;
  // They now open the list under the joined item: the items of that list
  // after them count on from the last of them at its level.
  const nd::BlockType::Indent level = into.indent + 1;
  std::size_t last = joined + 1;
  for (std::size_t j = joined + 1; j < k; ++j)
    if (blocks_[j].block_type.indent == level) last = j;
  const nd::BlockType& counted_from = blocks_[last].block_type;
  const std::size_t counted =
      counted_from.number ? count_on_list_from(last, level, *counted_from.number + 1, app) : 0;
  return std::max(k - 1 - joined, counted ? last - joined + counted : 0);
}

// ---- Free helpers ----------------------------------------------------------------

std::optional<nd::BlockData> block_data_for_range(const nd::BlockData& block, std::size_t start, std::size_t end) {
  if (start > end || end > block.text.size() || !is_char_boundary(block.text, start) ||
      !is_char_boundary(block.text, end))
    return std::nullopt;
  nd::BlockData out;
  out.block_type = block.block_type;
  out.alignment = block.alignment;
  out.text = block.text.substr(start, end - start);
  for (const nd::StyleRange& r : block.ranges) {
    std::size_t s = std::max<std::size_t>(r.range.start, start), e = std::min<std::size_t>(r.range.end, end);
    if (s >= e) continue;
    out.ranges.edit().push_back({{s - start, e - start}, r.style});
  }
  return out;
}

std::optional<BlockRangeEdit> blocks_after_removal(std::span<const nd::BlockData> blocks,
                                                   std::pair<std::size_t, std::size_t> from,
                                                   std::pair<std::size_t, std::size_t> to) {
  auto start = std::min(from, to), end = std::max(from, to);
  if (start.first >= blocks.size() || end.first >= blocks.size()) return std::nullopt;
  BlockRangeEdit edit;
  std::size_t caret = 0;
  const nd::BlockData& first = blocks[start.first];
  const nd::BlockData& last = blocks[end.first];
  // From the start of a block to the start of a later one: the blocks in
  // front go whole and the later block stays as it is.
  if (start.second == 0 && end.second == 0 && end.first > start.first) {
    edit.blocks.push_back(last);
    edit.first = start.first;
    edit.last = end.first;
    edit.caret_block = start.first;
    return edit;
  }
  bool head = false;
  if (start.second > 0 && is_text_block(first.block_type)) {
    auto part = block_data_for_range(first, 0, std::min(start.second, first.text.size()));
    if (!part) return std::nullopt;
    caret = part->text.size();
    edit.blocks.push_back(std::move(*part));
    head = true;
  }
  if (end.second < last.text.size() && is_text_block(last.block_type)) {
    auto part = block_data_for_range(last, end.second, last.text.size());
    if (!part) return std::nullopt;
    if (start.first == end.first && head) {
      nd::BlockData& joined = edit.blocks.back();
      std::size_t shift = joined.text.size();
      joined.text.edit() += part->text;
      for (nd::StyleRange r : part->ranges) {
        r.range = {r.range.start + shift, r.range.end + shift};
        joined.ranges.edit().push_back(std::move(r));
      }
    } else {
      edit.blocks.push_back(std::move(*part));
    }
  }
  if (edit.blocks.empty()) edit.blocks.push_back(nd::BlockData{});
  edit.first = start.first;
  edit.last = end.first;
  edit.caret_block = start.first;
  edit.caret_offset = caret;
  edit.pasted_markdown = false;
  return edit;
}

std::optional<std::pair<std::size_t, nd::BlockData>> detect_block_rule(const nd::BlockData& block) {
  if (block.block_type.kind != nd::BlockType::Kind::Paragraph) return std::nullopt;
  const std::string_view t = block.text;
  if (t.find_first_of("\r\n") != std::string::npos) return std::nullopt;
  std::size_t marker = 0;
  nd::BlockType type;
  std::size_t hashes = 0;
  while (hashes < t.size() && t[hashes] == '#') ++hashes;
  if (hashes >= 1 && hashes <= 6 && hashes < t.size() && t[hashes] == ' ') {
    marker = hashes + 1;
    type = nd::BlockType::heading(static_cast<int>(hashes));
  } else if (t.size() >= 2 && t[0] == '-' && t[1] == ' ') {
    marker = 2;
    type = nd::BlockType::bullet_list(0);
  } else {
    return std::nullopt;
  }
  nd::BlockData out;
  out.block_type = std::move(type);
  out.alignment = block.alignment;
  out.text = t.substr(marker);
  for (const nd::StyleRange& r : block.ranges) {
    if (r.range.end <= marker) continue;
    nd::StyleRange moved = r;
    moved.range = {r.range.start > marker ? r.range.start - marker : 0, r.range.end - marker};
    out.ranges.edit().push_back(std::move(moved));
  }
  return std::pair{marker, std::move(out)};
}

// ---- Review bookkeeping -------------------------------------------------------------

std::optional<BlockEdit> EditorApp::widened_by_review(BlockEdit edit,
                                                      const std::vector<nd::FrontMatterComment>& comments_before,
                                                      const std::vector<nd::FrontMatterRevision>& revisions_before) const {
  const std::size_t end = edit.first + edit.new_count;
  std::size_t lo = edit.first, hi = end;
  if (!widen_to_changed_entries(comments_before, review_state.comments, edit.first, edit.old_count, edit.new_count, lo,
                                hi) ||
      !widen_to_changed_entries(revisions_before, review_state.revisions, edit.first, edit.old_count, edit.new_count,
                                lo, hi) ||
      hi > blocks_.size())
    return std::nullopt;
  const std::size_t more = (edit.first - lo) + (hi - end);
  return BlockEdit{lo, edit.old_count + more, edit.new_count + more};
}

void EditorApp::track_edited_blocks(std::size_t index, const nd::BlockData& block, ui::Context<EditorApp>& cx) {
  WindowReviewHost host(*this, cx);
  review::track_edited_blocks(host.review, host, index, block);
}

bool EditorApp::track_inserted_block(std::size_t index, const nd::BlockData& block, ui::Context<EditorApp>& cx) {
  WindowReviewHost host(*this, cx);
  review::after_block_inserted(host.review, host, index, block);
  return host.finish();
}

// ---- Focus and reveal ------------------------------------------------------------------

void EditorApp::reveal_block(std::size_t index, ui::Window& window, ui::Context<EditorApp>& cx) {
  (void)window;
  if (index >= block_editors.size()) return;
  ui::App& app = cx.app();
  count_reveal(app, window_id);
  // A heading placed at the top keeps that placement when the caret's own
  // reveal follows it in the same turn.
  std::optional<RevealRequest>& request = pending_reveal(app, window_id);
  const bool to_top = request && request->block == index && request->to_top;
  request = RevealRequest{index, to_top};
  // A large document first scrolls its row list to the block's row.
  if (auto* hooks = app.try_global<EditorAppHooks>(); hooks && hooks->ensure_block_laid_out)
    hooks->ensure_block_laid_out(*this, index, app);
  // The plain block list of a window without page views.
  if (list_state_) {
    ui::ListState state = *list_state_;
    cx.defer([state, index](ui::App&) mutable { state.scroll_to_reveal_item(index); });
  }
  cx.notify();
}

void EditorApp::reveal_block_for_caret(std::size_t index, ui::Window& window, ui::Context<EditorApp>& cx) {
  reveal_block(index, window, cx);
}

void EditorApp::focus_block(std::size_t index, ui::Window& window, ui::Context<EditorApp>& cx) {
  if (index >= block_editors.size()) return;
  focused_block = index;
  block_editors[index].read(cx.app()).focus_handle.focus(window);
  reveal_block(index, window, cx);
  cx.notify();
}

void EditorApp::focus_block_at(std::size_t index, std::size_t offset, ui::Window& window, ui::Context<EditorApp>& cx) {
  if (index >= block_editors.size()) return;
  focused_block = index;
  block_editors[index].update(cx.app(), [&](be::BlockEditor& e, ui::Context<be::BlockEditor>& c) {
    std::size_t at = std::min(offset, e.text.size());
    while (at > 0 && !is_char_boundary(e.text, at)) --at;
    e.set_caret(at, c);
  });
  block_editors[index].read(cx.app()).focus_handle.focus(window);
  reveal_block(index, window, cx);
  cx.notify();
}

void EditorApp::place_caret_at_block_edge(const BlockEditorHandle& editor, bool at_end, ui::App& app) {
  editor.update(app, [&](be::BlockEditor& e, ui::Context<be::BlockEditor>& c) {
    std::size_t at = at_end ? e.text.size() : 0;
    e.selection = {at, at};
    e.reversed = false;
    c.notify();
  });
}

std::pair<std::string, std::vector<nd::StyleRange>> EditorApp::split_block_text(const BlockEditorHandle& editor,
                                                                                std::size_t offset, ui::App& app) {
  std::pair<std::string, std::vector<nd::StyleRange>> tail;
  editor.update(app, [&](be::BlockEditor& e, ui::Context<be::BlockEditor>& c) {
    // The split works on the block's text as the document holds it: a code
    // block's ends with the line feed before its closing fence.
    nd::BlockData whole = e.block_data();
    const std::string_view text = whole.text;
    std::size_t at = std::min<std::size_t>(offset, e.text.size());
    std::string head(text.substr(0, at));
    tail.first = text.substr(at);
    std::size_t tail_from = at;
    if (e.code_line_end) {
      // The paragraph after a code block takes the code after the caret
      // without the line feeds that end the code's lines there: the one
      // at the caret closes the code, the last one belongs to the fence.
      tail.first.pop_back();
      if (!head.ends_with('\n') && tail.first.starts_with('\n')) {
        tail.first.erase(0, 1);
        ++tail_from;
      }
      if (!head.empty() && !head.ends_with('\n')) head += '\n';
    }
    const std::size_t tail_end = tail_from + tail.first.size();
    std::vector<nd::StyleRange> kept;
    for (const nd::StyleRange& r : e.ranges) {
      if (r.range.start < at) kept.push_back({{r.range.start, std::min<std::size_t>(r.range.end, at)}, r.style});
      const std::size_t start = std::max<std::size_t>(r.range.start, tail_from);
      const std::size_t end = std::min<std::size_t>(r.range.end, tail_end);
      if (start < end) tail.second.push_back({{start - tail_from, end - tail_from}, r.style});
    }
    whole.text = std::move(head);
    whole.ranges = std::move(kept);
    e.set_content(std::move(whole), c);
    e.selection = {0, 0};
    e.reversed = false;
  });
  return tail;
}

namespace {

// The block events whose handling below changes the editors only as the
// window's list takes it (the emitter aside, which is read again).
bool kept_in_step(const be::BlockEditorEvent& event) {
  return std::holds_alternative<ev::TextChanged>(event) || std::holds_alternative<ev::SplitBlock>(event) ||
         std::holds_alternative<ev::InsertParagraphBelow>(event) || std::holds_alternative<ev::DeleteBlock>(event) ||
         std::holds_alternative<ev::MergeWithPrevious>(event) || std::holds_alternative<ev::ToggleTask>(event) ||
         std::holds_alternative<ev::SetImageWidth>(event) || std::holds_alternative<ev::InputRuleTriggered>(event) ||
         std::holds_alternative<ev::PasteText>(event) || std::holds_alternative<ev::CutSelection>(event) ||
         std::holds_alternative<ev::TypeOverDocumentSelection>(event);
}

}  // namespace

// ---- Structural edits ------------------------------------------------------------------

std::optional<std::vector<nd::BlockData>> EditorApp::replace_block_stretch(std::size_t first, std::size_t old_count,
                                                                           std::vector<nd::BlockData> with,
                                                                           std::string_view unsafe,
                                                                           ui::Context<EditorApp>& cx) {
  // The undo step holds the state before; the list changes in place and the
  // source splices only the stretch that changed (a list out of step with
  // the source is spliced whole).
  DocumentSnapshot before = snapshot_from_blocks(blocks_as_edited(cx.app()));
  first = std::min(first, blocks_.size());
  old_count = std::min(old_count, blocks_.size() - first);
  const auto at = blocks_.all().begin() + static_cast<std::ptrdiff_t>(first);
  std::vector<nd::BlockData> replaced(at, at + static_cast<std::ptrdiff_t>(old_count));
  const std::size_t new_count = with.size();
  blocks_.replace(first, old_count, std::move(with));
  if (markdown_source) {
    markdown_source->set_mode(parse_mode());
    DocumentSource::Outcome out = markdown_source->splice_stretch(blocks_, first, old_count, new_count);
    if (auto* e = std::get_if<nd::SourceEditError>(&out)) {
      // A refused splice left the source as it was: the list goes back too.
      blocks_.replace(first, new_count, std::move(replaced));
      set_status(std::string(unsafe) + e->display(), StatusKind::Failure);
      cx.notify();
      return std::nullopt;
    }
  }
  history.push(std::move(before));
  if (markdown_source) mark_dirty_and_refresh_source(rich_document);
  return replaced;
}

std::optional<BlockEditorHandle> EditorApp::insert_block_at(std::size_t index, nd::BlockData block,
                                                            std::string_view unsafe, ui::Context<EditorApp>& cx) {
  const std::size_t n = std::min(index, block_editors.size());
  begin_structural_edit();
  if (!replace_block_stretch(n, 0, {std::move(block)}, unsafe, cx)) return std::nullopt;
  // The list was read before the edit and the new editor holds its block.
  const bool read = blocks_read_at_ == content_revision;
  BlockEditorHandle editor = spawn_block_editor_for_data(cx.app(), blocks_[n], document_folder(cx.app()));
  insert_at(block_editors, n, editor);
  focused_block = n;
  sync_block_editor_modes(cx, n, n + 1);
  take_spliced_block_editors(cx);
  sync_block_list_items();
  if (read) blocks_read_at_ = content_revision;
  note_editor_unread(n);
  if (!track_inserted_block(n, blocks_[n], cx)) note_blocks_replaced(n, 0, 1);
  return editor;
}

void EditorApp::insert_paragraph_after(std::size_t index, std::string_view status, ui::Window& window,
                                       ui::Context<EditorApp>& cx) {
  std::optional<BlockEditorHandle> editor = insert_block_at(index + 1, nd::BlockData{}, kParagraphUnsafe, cx);
  if (!editor) return;
  const std::size_t n = *focused_block;
  editor->read(cx.app()).focus_handle.focus(window);
  focus_on_next_frame(editor->read(cx.app()).focus_handle, window, cx);
  set_status(status, StatusKind::Success);
  reveal_block(n, window, cx);
  cx.notify();
}

bool EditorApp::apply_block_range_edit(const BlockRangeEdit& edit, ui::Window& window, ui::Context<EditorApp>& cx) {
  if (edit.first > edit.last || edit.last >= blocks_as_edited(cx.app()).size() || edit.blocks.empty()) return false;
  begin_structural_edit();
  std::optional<std::vector<nd::BlockData>> replaced =
      replace_block_stretch(edit.first, edit.last + 1 - edit.first, edit.blocks, kEditUnsafe, cx);
  if (!replaced) return false;
  const std::vector<nd::BlockData>& before = *replaced;
  const bool read = blocks_read_at_ == content_revision;
  cross_block_selection.reset();
  std::optional<std::string> folder = document_folder(cx.app());
  std::vector<BlockEditorHandle> fresh = spawn_block_editors_for_data(cx.app(), edit.blocks, folder);
  replace_stretch(block_editors, edit.first, edit.last + 1 - edit.first, fresh.begin(), fresh.end());
  sync_block_editor_modes(cx, edit.first, edit.first + fresh.size());
  take_spliced_block_editors(cx);
  sync_block_list_items();
  // The new editors are read again with the list (an editor may hold its
  // block otherwise than it was given).
  if (read) blocks_read_at_ = content_revision;
  for (std::size_t k = 0; k < fresh.size(); ++k) note_editor_unread(edit.first + k);
  bool review_changed = false;
  {
    // For review, the blocks the range keeps as they were at either end
    // stay themselves; between them the range reads as its leading blocks
    // edited, then the surplus old blocks deleted one after the other, then
    // the surplus new blocks inserted after the edited ones.
    WindowReviewHost host(*this, cx);
    const std::size_t shorter = std::min(before.size(), edit.blocks.size());
    std::size_t head = 0;
    while (head < shorter && before[head] == edit.blocks[head]) ++head;
    std::size_t tail = 0;
    while (tail < shorter - head && before[before.size() - 1 - tail] == edit.blocks[edit.blocks.size() - 1 - tail])
      ++tail;
    const std::size_t old_end = before.size() - tail, new_end = edit.blocks.size() - tail;
    const std::size_t common = std::min(old_end, new_end);
    for (std::size_t k = head; k < common; ++k)
      review::track_edited_blocks(host.review, host, edit.first + k, edit.blocks[k]);
    for (std::size_t k = common; k < old_end; ++k) {
      const bool dropped = review::drop_tracked_change(host.review, host, edit.first + common);
      review::after_block_removed(host.review, host, edit.first + common, before[k], dropped);
    }
    for (std::size_t k = common; k < new_end; ++k)
      review::after_block_inserted(host.review, host, edit.first + k, edit.blocks[k]);
    review_changed = host.finish();
  }
  if (!review_changed) note_blocks_replaced(edit.first, before.size(), fresh.size());
  mark_dirty_and_refresh_source(rich_document);
  history.set_current(snapshot_from_blocks(blocks_as_edited(cx.app())));
  std::size_t caret = std::min(edit.caret_block, block_editors.size() - 1);
  focus_block_at(caret, edit.caret_offset, window, cx);
  return true;
}

bool EditorApp::copy_selection_to_clipboard(std::pair<std::size_t, std::size_t> from,
                                            std::pair<std::size_t, std::size_t> to, ui::App& app) {
  if (auto* hooks = app.try_global<EditorAppHooks>(); hooks && hooks->copy_blocks_to_clipboard)
    return hooks->copy_blocks_to_clipboard(*this, from, to, app);
  auto start = std::min(from, to), end = std::max(from, to);
  const std::vector<nd::BlockData>& blocks = collect_block_contents(app);
  if (end.first >= blocks.size()) return false;
  std::string text;
  for (std::size_t i = start.first; i <= end.first; ++i) {
    const std::string_view t = blocks[i].text;
    std::size_t a = i == start.first ? std::min(start.second, t.size()) : 0;
    std::size_t b = i == end.first ? std::min(end.second, t.size()) : t.size();
    if (i > start.first) text += '\n';
    if (a < b) text.append(t, a, b - a);
  }
  if (text.empty()) return false;
  app.clipboard().write(ui::ClipboardItem::text(text));
  return true;
}

// ---- The event frame ------------------------------------------------------------------

bool EditorApp::patch_mermaid_fence(std::size_t i, std::string_view text, const BlockEditorHandle& editor,
                                    ui::App& app) {
  if (!markdown_source) {
    refresh_block(i, app);
    return true;
  }
  std::size_t ordinal = 0;
  for (std::size_t k = 0; k < i; ++k)
    if (blocks_[k].block_type.kind == nd::BlockType::Kind::Mermaid) ++ordinal;
  markdown_source->set_mode(parse_mode());
  // The window's copy of the block still holds the text the fence holds.
  std::optional<std::string> patched = mermaid_authoring::replace_mermaid_block_source(
      markdown_source->text(), ordinal, blocks_[i].text.view(), text, parse_mode());
  const bool done = patched.has_value();
  if (patched) markdown_source->assign(std::move(*patched));
  refresh_block(i, app);
  // A fence inside a quote or a list item (or indented) has its body lines
  // behind the same markers: the block's own splice writes them, and checks
  // that the source reads back as the blocks.
  const auto nested = [&] {
    const auto record = markdown_source->block_source(i);
    if (!record) return false;
    const std::string& source = markdown_source->text();
    const std::size_t before = record->start == 0 ? std::string::npos : source.rfind('\n', record->start - 1);
    const std::size_t line = before == std::string::npos ? 0 : before + 1;
    return line >= source.size() || (source[line] != '`' && source[line] != '~');
  };
  if (!done && !(nested() && !std::holds_alternative<nd::SourceEditError>(markdown_source->splice(blocks_, i)))) {
    // The block shows what its fence holds again; the source stays.
    std::string kept;
    std::size_t seen = 0;
    for (const nd::BlockData& b : markdown_source->parse().blocks) {
      if (b.block_type.kind != nd::BlockType::Kind::Mermaid || seen++ != ordinal) continue;
      kept = std::string(b.text.view());
      break;
    }
    editor.update(app, [&](be::BlockEditor& e, ui::Context<be::BlockEditor>& c) {
      // The panel's caret goes back to where the refused change began.
      std::optional<std::size_t> caret;
      if (e.has_source_editor()) {
        const ::source_editor::MarkupEditor& panel = e.mermaid().source_editor->read(app);
        const std::string_view was = panel.text();
        const std::size_t n = std::min(was.size(), kept.size());
        const std::size_t same = static_cast<std::size_t>(
            std::mismatch(was.begin(), was.begin() + static_cast<std::ptrdiff_t>(n), kept.begin()).first - was.begin());
        caret = std::min(panel.cursor_offset(), same);
      }
      e.set_mermaid_source(std::move(kept), c);
      if (caret)
        e.mermaid().source_editor->update(
            app, [&](::source_editor::MarkupEditor& m, ui::Context<::source_editor::MarkupEditor>& mc) {
              m.select_range(*caret, *caret, mc);
            });
    });
    refresh_block(i, app);
    return false;
  }
  // The body ends with a line feed: the block holds it, as a diagram read
  // from the file does, so that it stays what the source reads as (the
  // panel shows the text as typed).
  if (!text.empty() && !text.ends_with('\n')) {
    editor.update(app, [&](be::BlockEditor& e, ui::Context<be::BlockEditor>& c) {
      e.set_document_text(std::string(text) + '\n');
      c.notify();
    });
    refresh_block(i, app);
  }
  return true;
}

bool EditorApp::finish_block_edit(std::optional<SharedText> source_before, std::optional<std::size_t> changed,
                                  ui::Context<EditorApp>& cx, std::optional<BlockStretchEdit> stretch) {
  if (!markdown_source) return true;
  markdown_source->set_mode(parse_mode());
  DocumentSource::Outcome out =
      stretch ? markdown_source->splice_stretch(blocks_, stretch->first, stretch->old_count, stretch->new_count)
              : markdown_source->splice(blocks_, changed);
  if (auto* e = std::get_if<nd::SourceEditError>(&out)) {
    // The blocks go back to what the last good source describes: a refused
    // splice leaves the source as it was, and an edit that rewrote it before
    // the splice kept the text from before the edit.
    replace_document_from_markdown(source_before ? source_before->str() : markdown_source->text(), cx);
    set_status(std::string(kEditUnsafe) + e->display(), StatusKind::Failure);
    cx.notify();
    return false;
  }
  if (std::holds_alternative<DocumentSource::Applied>(out)) mark_dirty_and_refresh_source(rich_document);
  settle_parse_when_idle(cx);
  return true;
}

int EditorApp::splice_typed_table_row(std::size_t i, ui::App& app) {
  namespace ts = nd::table_source;
  using K = nd::BlockType::Kind;
  if (!markdown_source || i >= blocks_.size() || i >= block_editors.size()) return 0;
  const be::BlockEditor& e = block_editors[i].read(app);
  const nd::BlockType& model = blocks_[i].block_type;
  if (e.block_type.kind != K::Table || model.kind != K::Table || e.table().table_rows.empty() ||
      !e.table().typed_table_rows || e.table().table_fragment_source)
    return 0;
  const std::size_t body = model.rows().size();
  if (e.table().table_rows.size() != body + 1) return 0;
  const auto model_row = [&](std::size_t r) -> const std::vector<std::string>& {
    return r == 0 ? model.headers() : model.rows()[r - 1];
  };
  // The one typed row whose cells differ from the window's copy; the other
  // rows of the grid are as the block editor's table has them.
  std::optional<std::size_t> row;
  for (std::size_t r : *e.table().typed_table_rows) {
    if (r >= e.table().table_rows.size() || e.table().table_rows[r].size() != model_row(r).size()) return 0;
    bool same = true;
    for (std::size_t c = 0; c < e.table().table_rows[r].size() && same; ++c)
      same = e.table().table_rows[r][c].read(app).text == model_row(r)[c];
    if (same) continue;
    if (row) return 0;
    row = r;
  }
  if (!row || !e.same_table_as(model)) return 0;
  std::vector<std::string> texts;
  texts.reserve(e.table().table_rows[*row].size());
  for (const auto& cell : e.table().table_rows[*row]) texts.push_back(cell.read(app).text);

  // The row's line in the source, and that line with the changed cells.
  markdown_source->set_mode(parse_mode());
  const nd::ParsedDocument& doc = markdown_source->parse();
  if (doc.blocks.size() != blocks_.size()) return 0;
  auto record = std::find_if(doc.block_sources.begin(), doc.block_sources.end(),
                             [&](const nd::BlockSourceRange& r) { return r.index == i; });
  const nd::BlockType& parsed = doc.blocks[i].block_type;
  if (record == doc.block_sources.end() || parsed.kind != K::Table || parsed.rows().size() != body ||
      parsed.headers().size() != model.headers().size())
    return 0;
  const std::string& source = markdown_source->text();
  // A table behind the markers of a quote or a list item goes through the
  // splice of the whole block.
  const auto lines = ts::table_lines(source, {record->start, record->end}, body);
  if (!lines || !lines->continuation.empty()) return 0;
  const auto slice = [&](nd::TextRange r) { return std::string_view(source).substr(r.start, r.end - r.start); };
  const nd::TextRange at = lines->row(*row);
  std::vector<ts::CellEdit> changes;
  for (std::size_t c = 0; c < texts.size(); ++c)
    if (texts[c] != model_row(*row)[c]) changes.push_back({c, model_row(*row)[c], texts[c]});
  // A table padded to even columns stays so: the row's cells take the width
  // that the table's other lines give their column.
  std::vector<std::string_view> others{slice(lines->header), slice(lines->delimiter)};
  for (const nd::TextRange& r : lines->body) others.push_back(slice(r));
  others.erase(others.begin() + static_cast<std::ptrdiff_t>(*row == 0 ? 0 : *row + 1));
  // The first way of writing the line (the typed cells keeping the bytes
  // around what was typed, else as the writer writes them) that reads back
  // as the typed cells under the table's own header and delimiter lines,
  // with the document's link definitions.
  std::optional<std::string> line;
  std::optional<ts::ReadRow> read;
  for (std::string& way : ts::lines_with_edited_cells(slice(at), changes, ts::padded_widths(others))) {
    read = ts::read_row(*row == 0 ? std::string_view(way) : slice(lines->header), slice(lines->delimiter),
                        *row == 0 ? std::nullopt : std::optional<std::string_view>(way), doc, parsed.alignments(),
                        parse_mode());
    if (read && (*row == 0 ? ts::same_cells(read->headers, texts)
                           : read->headers == parsed.headers() && ts::same_cells(*read->row, texts))) {
      line = std::move(way);
      break;
    }
  }
  if (!line) return 0;
  const bool changed = *line != slice(at);
  if (changed) {
    std::vector<std::string> cells = *row == 0 ? read->headers : *read->row;
    const std::size_t r = *row;
    if (!markdown_source->replace_in_table(
            i, at, *line, [&](nd::BlockData& b) { b.block_type.set_table_row(r, std::move(cells)); }))
      return 0;
  }
  blocks_.writable(i).block_type.set_table_row(*row, texts);
  block_editors[i].update(app, [&](be::BlockEditor& b, ui::Context<be::BlockEditor>&) {
    b.set_table_row(*row, std::move(texts));
    b.table().typed_table_rows.emplace();
    // Equal before, and the same row set in both since.
    b.note_same_table_as(blocks_[i].block_type);
  });
  return changed ? 2 : 1;
}

int EditorApp::splice_table_row_moves(std::size_t i, ui::App& app) {
  namespace ts = nd::table_source;
  using K = nd::BlockType::Kind;
  if (!markdown_source || i >= blocks_.size() || i >= block_editors.size()) return 0;
  const be::BlockEditor& e = block_editors[i].read(app);
  // Only right after the operation (typing since would not be in the table yet).
  if (e.block_type.kind != K::Table || blocks_[i].block_type.kind != K::Table || !e.table().table_row_moves ||
      e.table().typed_table_rows || e.table().table_fragment_source)
    return 0;
  const be::BlockEditor::TableRowMoves& moves = *e.table().table_row_moves;
  const nd::BlockType& now = e.block_type;
  if (moves.body_from.size() != now.rows().size() || now.alignments() != blocks_[i].block_type.alignments())
    return 0;
  markdown_source->set_mode(parse_mode());
  const nd::ParsedDocument& doc = markdown_source->parse();
  if (doc.blocks.size() != blocks_.size()) return 0;
  auto record = std::find_if(doc.block_sources.begin(), doc.block_sources.end(),
                             [&](const nd::BlockSourceRange& r) { return r.index == i; });
  if (record == doc.block_sources.end()) return 0;
  const nd::BlockType& parsed = doc.blocks[i].block_type;
  const std::size_t old_body = parsed.rows().size();
  if (parsed.kind != K::Table || parsed.headers().size() != now.headers().size() ||
      old_body != blocks_[i].block_type.rows().size())
    return 0;
  const std::string& source = markdown_source->text();
  const auto lines = ts::table_lines(source, {record->start, record->end}, old_body);
  if (!lines || !lines->continuation.empty()) return 0;
  const auto slice = [&](nd::TextRange r) { return std::string_view(source).substr(r.start, r.end - r.start); };
  const std::string_view delimiter = slice(lines->delimiter);

  // The new lines: kept lines as they are written, new rows as the writer
  // writes them, each read back as the table's cells.
  std::vector<std::string> headers;
  std::string header_line;
  if (moves.new_header) {
    header_line = ts::written_row_line(now.headers());
    const auto read = ts::read_row(header_line, delimiter, std::nullopt, doc, parsed.alignments(), parse_mode());
    if (!read) return 0;
    headers = read->headers;
  } else {
    header_line = std::string(slice(lines->header));
    headers = parsed.headers();
  }
  if (!ts::same_cells(headers, now.headers())) return 0;
  // Each body row as the source will read it: a kept line reads as before,
  // an added one as read back.
  std::vector<std::vector<std::string>> added;  // the cells of added rows
  std::vector<std::string> fresh_lines;         // and their lines
  added.reserve(moves.body_from.size());
  fresh_lines.reserve(moves.body_from.size());
  std::vector<std::string_view> body;
  body.reserve(moves.body_from.size());
  for (std::size_t k = 0; k < moves.body_from.size(); ++k) {
    const long from = moves.body_from[k];
    const std::vector<std::string>* read_as = nullptr;
    if (from == be::BlockEditor::kHeaderTableRow) {
      body.push_back(slice(lines->header));
      read_as = &parsed.headers();
    } else if (from >= 0 && static_cast<std::size_t>(from) < old_body) {
      body.push_back(slice(lines->body[static_cast<std::size_t>(from)]));
      read_as = &parsed.rows()[static_cast<std::size_t>(from)];
    } else if (from == be::BlockEditor::kNewTableRow) {
      std::string line = ts::written_row_line(now.rows()[k]);
      auto read = ts::read_row(header_line, delimiter, line, doc, parsed.alignments(), parse_mode());
      if (!read || !read->row) return 0;
      added.push_back(std::move(*read->row));
      read_as = &added.back();
      fresh_lines.push_back(std::move(line));
      body.push_back(fresh_lines.back());
    } else {
      return 0;
    }
    if (!ts::same_cells(*read_as, now.rows()[k])) return 0;
  }
  // The table's text from its header line to its last line, and the stretch
  // of it that changed.
  const std::size_t start = lines->header.start;
  const std::size_t end = old_body == 0 ? lines->delimiter.end : lines->body.back().end;
  std::string text = header_line;
  text.append(lines->line_ending).append(delimiter);
  for (std::string_view line : body) text.append(lines->line_ending).append(line);
  const std::string_view was = std::string_view(source).substr(start, end - start);
  std::size_t head = 0;
  while (head < was.size() && head < text.size() && was[head] == text[head]) ++head;
  std::size_t tail = 0;
  while (tail < was.size() - head && tail < text.size() - head &&
         was[was.size() - 1 - tail] == text[text.size() - 1 - tail])
    ++tail;
  const bool changed = head < was.size() - tail || head < text.size() - tail;
  if (changed) {
    const std::string with = text.substr(head, text.size() - head - tail);
    // The parse's rows move to their new places; only added rows are new.
    const auto update = [&](nd::BlockData& b) {
      std::vector<std::string> old_headers = b.block_type.headers();
      std::vector<std::vector<std::string>> old_rows = b.block_type.take_rows();
      std::vector<std::vector<std::string>> rows;
      rows.reserve(moves.body_from.size());
      std::size_t next_added = 0;
      for (long from : moves.body_from) {
        if (from == be::BlockEditor::kHeaderTableRow) rows.push_back(old_headers);
        else if (from >= 0) rows.push_back(std::move(old_rows[static_cast<std::size_t>(from)]));
        else rows.push_back(std::move(added[next_added++]));
      }
      b.block_type.set_headers(std::move(headers));
      b.block_type.set_rows(std::move(rows));
    };
    if (!markdown_source->replace_in_table(i, {start + head, end - tail}, with, update)) return 0;
  }
  blocks_.writable(i).block_type = now;
  block_editors[i].update(app, [&](be::BlockEditor& b, ui::Context<be::BlockEditor>&) {
    b.table().table_row_moves.reset();
    b.table().typed_table_rows.emplace();
  });
  return changed ? 2 : 1;
}

void EditorApp::handle_block_editor_event(const BlockEditorHandle& emitter, const be::BlockEditorEvent& event,
                                          ui::Window& window, ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  // 1. The emitting block, looked up on every event.
  // Handles of one entity share its cell: comparing cells reads only the list.
  const ui::detail::EntityCell* const emitter_cell = emitter.cell().get();
  auto same = [emitter_cell](const BlockEditorHandle& h) { return h.cell().get() == emitter_cell; };
  std::size_t i = block_editors.size();
  if (focused_block && *focused_block < block_editors.size() && same(block_editors[*focused_block])) i = *focused_block;
  else i = static_cast<std::size_t>(std::find_if(block_editors.begin(), block_editors.end(), same) - block_editors.begin());
  if (i == block_editors.size()) return;
  if (blocks_.size() != block_editors.size()) collect_block_contents(app);
  // The emitter may hold what the list does not yet. The window's own work
  // on the edits below keeps the list as the other editors hold it: once it
  // is done, a list read before or during it still counts as read.
  note_editor_unread(i);
  struct KeepRead {
    EditorApp& w;
    std::size_t emitter;
    bool on, read;
    std::uint64_t reads;
    ~KeepRead() {
      // Not when too many editors were named unread to keep the list read.
      if (!on || !w.blocks_read_at_ || (!read && w.editor_reads_ == reads)) return;
      w.blocks_read_at_ = w.content_revision;
      if (!w.block_editors.empty()) w.note_editor_unread(std::min(emitter, w.block_editors.size() - 1));
    }
  } keep_read{*this, i, kept_in_step(event), blocks_read_at_ == content_revision, editor_reads_};

  // 2. Typing into a locked document.
  if (std::holds_alternative<ev::TypingRefused>(event)) {
    if (!editing_enabled && !preparing_update) show_read_only_feedback(cx);
    return;
  }
  // Links, footnotes and the viewer belong to the reading subsystem.
  if (std::holds_alternative<ev::OpenLink>(event) || std::holds_alternative<ev::OpenFootnote>(event) ||
      std::holds_alternative<ev::ReturnFromFootnote>(event) || std::holds_alternative<ev::OpenViewer>(event)) {
    if (auto* hooks = app.try_global<EditorAppHooks>(); hooks && hooks->handle_reading_event)
      hooks->handle_reading_event(*this, i, event, window, cx);
    return;
  }
  // A diagram's editor, its error in Source and its Quick Help.
  if (std::holds_alternative<ev::EditDiagram>(event) || std::holds_alternative<ev::ShowMermaidErrorInSource>(event) ||
      std::holds_alternative<ev::OpenMermaidHelp>(event)) {
    if (auto* hooks = app.try_global<EditorAppHooks>(); hooks && hooks->handle_diagram_event)
      hooks->handle_diagram_event(*this, i, event, window, cx);
    return;
  }
  // A diagram's export action opens the export dialog of the window.
  if (const auto* exported = std::get_if<ev::ExportDiagram>(&event)) {
    if (auto* hooks = app.try_global<EditorAppHooks>(); hooks && hooks->export_diagram)
      hooks->export_diagram(*this, i, exported->format, window, cx);
    return;
  }
  // Backspace or Delete in a block of a selection across blocks removes the
  // whole selection, as typing over it does.
  if ((std::holds_alternative<ev::MergeWithPrevious>(event) || std::holds_alternative<ev::DeleteBlock>(event)) &&
      cross_block_selection && emitter.read(app).in_document_selection) {
    if (auto* hooks = app.try_global<EditorAppHooks>(); hooks && hooks->handle_selection_event) {
      handle_block_editor_event(emitter, be::BlockEditorEvent{ev::TypeOverDocumentSelection{}}, window, cx);
      return;
    }
  }
  // 3. Backspace at the start after a non-text block: that block gets the focus.
  if (std::holds_alternative<ev::MergeWithPrevious>(event) && i > 0 && !is_text_block(blocks_[i - 1].block_type)) {
    cross_block_selection.reset();
    for (std::size_t k = 0; k < block_editors.size(); ++k) {
      if (k == i - 1) continue;
      if (!block_editors[k].read(app).selection.empty()) place_caret_at_block_edge(block_editors[k], false, app);
    }
    focus_block(i - 1, window, cx);
    return;
  }
  bool text_block = is_text_block(blocks_[i].block_type);
  // Where a refused edit puts the caret back.
  const std::size_t caret_before = [&] {
    const be::BlockEditor& e = emitter.read(app);
    if (const auto* split = std::get_if<ev::SplitBlock>(&event)) return split->offset;
    if (std::holds_alternative<ev::MergeWithPrevious>(event)) return std::size_t{0};
    return std::min(e.selection.start, e.selection.end);
  }();
  // 4. Enter on a non-text block adds a paragraph below it.
  bool split_as_paragraph = std::holds_alternative<ev::SplitBlock>(event) && !text_block;
  bool edit = is_document_edit(event);

  // 6. The block's Enter marker is read once per event.
  emitter.update(app, [&](be::BlockEditor& e, ui::Context<be::BlockEditor>&) { e.enter_pressed = false; });

  // 7. The edit gate.
  if (edit || std::holds_alternative<ev::MermaidEditStarted>(event)) {
    if (!ensure_editable(kDocumentEditAction, kEditingTheDocument, cx) || emitter.read(app).read_only) {
      apply_edit_permission_to_inputs(cx);
      return;
    }
  }
  // 8. A diagram block leaves the source through the removal of its fence,
  // which first checks that the source still holds what the block shows; a
  // refusal deletes nothing.
  std::optional<std::string> removed_diagram_source;
  if (std::holds_alternative<ev::DeleteBlock>(event) && markdown_source &&
      blocks_[i].block_type.kind == nd::BlockType::Kind::Mermaid) {
    std::size_t ordinal = 0;
    for (std::size_t k = 0; k < i; ++k)
      if (blocks_[k].block_type.kind == nd::BlockType::Kind::Mermaid) ++ordinal;
    auto removed = mermaid_authoring::remove_mermaid_block(markdown_source->text(), ordinal, blocks_[i].text.view(),
                                                           parse_mode());
    if (!removed) {
      set_status(std::string(kEditUnsafe) + removed.error(), StatusKind::Failure);
      cx.notify();
      return;
    }
    removed_diagram_source = std::move(*removed);
  }
  // 9. The edit generation and the source before the edit. A structural edit
  // records its undo step before it changes the blocks; should its splice be
  // refused, the history goes back to what it was with the blocks. Typing
  // changes the source only by its splice, which leaves it alone when
  // refused: a keystroke copies no text. The source before a structural
  // edit is kept as its shared pieces, written out only should the splice
  // be refused.
  std::optional<SharedText> source_before;
  std::optional<History> history_before;
  std::optional<std::size_t> changed;
  // The blocks a split, a deletion or a join put in the place of the
  // source's, when the list was in step with the source before.
  std::optional<BlockStretchEdit> stretch;
  bool typing = std::holds_alternative<ev::TextChanged>(event);
  // A diagram's source panel patches the body of its fence in the source
  // itself: no copy of the source, no block splice.
  const bool mermaid_source = std::holds_alternative<ev::MermaidSourceChanged>(event);
  // A warning or refusal speaks of an earlier attempt: a new edit replaces
  // it with its own outcome, as typing does.
  if (edit && (status_kind == static_cast<std::uint8_t>(StatusKind::Warning) ||
               status_kind == static_cast<std::uint8_t>(StatusKind::Failure)))
    status_message.clear();
  if (edit) {
    ++edit_generation;
    // The caches go; the list stays as the editors hold it (the emitter aside).
    invalidate_caches_as_read();
    // These change the blocks only by the structural edit they make below.
    edit_began_->awaits_structural_edit =
        split_as_paragraph || std::holds_alternative<ev::InsertParagraphBelow>(event) ||
        std::holds_alternative<ev::PasteText>(event) || std::holds_alternative<ev::CutSelection>(event) ||
        std::holds_alternative<ev::TypeOverDocumentSelection>(event);
    // Typing changes the one block (a refused splice reloads the document,
    // which the caches then take whole).
    if (typing) note_block_edited(i);
    if (markdown_source && !typing && !mermaid_source) {
      source_before = markdown_source->shared();
      history_before = history;
    }
  }

  // The review bookkeeping of the edit, by the review rules; the front
  // matter follows the lists once the blocks are spliced (step 11).
  bool review_changed = false;
  // The review lists as the edit found them.
  std::optional<std::pair<std::vector<nd::FrontMatterComment>, std::vector<nd::FrontMatterRevision>>> review_before;
  auto with_review = [&](auto&& record) {
    if (!review_before) review_before.emplace(review_state.comments, review_state.revisions);
    WindowReviewHost host(*this, cx);
    host.defer_front_matter = true;
    // The copy of the blocks follows the stretch the edit replaced.
    if (stretch) host.replaced_blocks = {stretch->first, stretch->old_count, stretch->new_count};
    record(host);
    if (host.finish()) review_changed = true;
  };

  // 10. The variant's own work.
  bool finish = edit;
  int row_spliced = 0;
  bool range_edit = false;
  // Whether the source's block `k` is the window's block `shown` as the
  // window's list holds it (its type and text).
  auto source_shows = [&](std::size_t k, std::size_t shown) {
    const nd::BlockData* parsed = markdown_source ? markdown_source->parsed_block(k) : nullptr;
    return parsed && parsed->block_type == blocks_[shown].block_type && parsed->text == blocks_[shown].text;
  };
  // Whether the source's block `k` stands in a quote.
  auto quoted = [&](std::size_t k) {
    const auto record = markdown_source ? markdown_source->block_source(k) : std::nullopt;
    return record && nd::source_document::stands_in_quote(markdown_source->text(), record->start);
  };
  auto make_quote_paragraph = [&] {
    emitter.update(app, [](be::BlockEditor& e, ui::Context<be::BlockEditor>& c) {
      e.block_type = nd::BlockType::blockquote();
      e.layout_cache.reset();
      c.notify();
    });
  };
  if (typing) {
    // Indented code in a quote made a paragraph (Ctrl+Enter at its start)
    // is a paragraph of that quote: a quote paragraph.
    if (markdown_source && blocks_[i].block_type.kind == nd::BlockType::Kind::CodeBlock &&
        emitter.read(app).block_type == nd::BlockType::paragraph() && source_shows(i, i) && quoted(i))
      make_quote_paragraph();
    // A paragraph given its first text between the nested items of a quote
    // is a quote paragraph: inside the quote every paragraph is one, and
    // outside it the item after it could not stay nested. (Between the
    // items of a quote's own list, or of a quote that stands in an item, a
    // paragraph can part the quote and stays a paragraph.)
    if (markdown_source && i > 0 && i + 1 < blocks_.size() && nd::source_document::is_empty_paragraph(blocks_[i]) &&
        blocks_[i - 1].block_type.is_list_item() && blocks_[i + 1].block_type.is_list_item() &&
        blocks_[i + 1].block_type.indent > 0 && emitter.read(app).block_type == nd::BlockType::paragraph()) {
      // The source holds no empty paragraph: the items around it are its
      // blocks i - 1 and i.
      if (source_shows(i - 1, i - 1) && source_shows(i, i + 1) && quoted(i)) {
        const std::vector<nd::source_document::BlockPlace> place =
            nd::source_document::block_places(markdown_source->parse(), i, i + 1);
        const std::string& containers = place.empty() ? std::string() : place[0].containers;
        const std::size_t quote = containers.find('Q');
        // Lists and items open in the quote besides the item's own.
        if (quote != std::string::npos && containers.size() - quote - 1 > 2) make_quote_paragraph();
      }
    }
    // The block changed itself already: its new state is committed to the
    // history (the state before becomes the undo step) once the splice below
    // has taken it. Typing in one row of a table rewrites only that row.
    const bool was_empty = nd::source_document::is_empty_paragraph(blocks_[i]);
    const nd::BlockData was = blocks_[i];
    row_spliced = markdown_source ? splice_typed_table_row(i, app) : 0;
    if (!row_spliced && markdown_source) row_spliced = splice_table_row_moves(i, app);
    if (!row_spliced) {
      refresh_block(i, app);
      // A block made an empty paragraph between the numbered items of a
      // list (an empty item left with Return, a paragraph between two lists
      // emptied) leaves the items after it numbered on from the one before,
      // as the file, which holds no empty paragraph, reads them.
      const nd::BlockType* next = i + 1 < blocks_.size() ? &blocks_[i + 1].block_type : nullptr;
      // The items after it in its list, past the further blocks of the items
      // between (code, a quote), take its number on, as the parse holds them
      // where it holds the item after another of its list (the first item's
      // digits start the list: the next one's then do).
      const nd::BlockData* emptied = markdown_source && !was_empty && nd::source_document::is_empty_paragraph(blocks_[i])
                                         ? markdown_source->parsed_block(i)
                                         : nullptr;
      const auto later = emptied && *emptied == was && emptied->block_type.is_list_item() &&
                                 emptied->block_type.number && next
                             ? later_items_in_list(i, 0, true)
                             : std::nullopt;
      if (later) {
        if (const std::size_t counted = count_on_items(i, *later, *emptied->block_type.number, app))
          stretch = BlockStretchEdit{i, 1 + counted, 1 + counted};
      } else if (!was_empty && nd::source_document::is_empty_paragraph(blocks_[i]) && next && next->is_list_item() &&
          next->number) {
        std::size_t before = i;
        while (before > 0 && blocks_[before - 1].block_type.is_list_item() &&
               blocks_[before - 1].block_type.indent > next->indent)
          --before;
        const nd::BlockType* item = before > 0 ? &blocks_[before - 1].block_type : nullptr;
        if (item && item->is_list_item() && item->indent == next->indent && item->number)
          if (const std::size_t counted = count_on_list_from(i, next->indent, *item->number + 1, app))
            stretch = BlockStretchEdit{i, 1 + counted, 1 + counted};
      }
      emitter.update(app, [](be::BlockEditor& e, ui::Context<be::BlockEditor>&) {
        if (e.block_type.kind != nd::BlockType::Kind::Table) return;
        e.table().table_row_moves.reset();
        if (!e.table().table_rows.empty()) e.table().typed_table_rows.emplace();
      });
    }
    with_review([&](WindowReviewHost& h) { review::track_edited_blocks(h.review, h, i, blocks_[i]); });
    status_message.clear();
    // A table keeps the caret in the cell that holds it.
    emitter.update(app, [&](be::BlockEditor& e, ui::Context<be::BlockEditor>&) { e.locate_child(window); });
    const be::BlockEditor& edited = emitter.read(app);
    const be::TablePart* edited_table = edited.table_if_any();
    if (auto cell = table_navigation::focused_table_cell(
            edited, edited_table ? edited_table->active_cell : std::nullopt, window))
      table_navigation::set_pending_cell_focus(*this, emitter.entity_id(), cell->first, cell->second, window, cx);
    else
      reveal_block_for_caret(i, window, cx);
    changed = i;
    cx.notify();
  } else if (std::holds_alternative<ev::InputRuleTriggered>(event)) {
    if (markdown_input_rules && view_mode != ViewMode::Source) {
      refresh_block(i, app);
      if (auto rule = detect_block_rule(blocks_[i])) {
        if (ensure_editable(kDocumentEditAction, "Formatting typed Markdown", cx)) {
          // Only for the focused block with the caret right after the
          // marker, and only when the converted block splices cleanly.
          const be::BlockEditor& typed = emitter.read(app);
          const bool at_marker = !typed.read_only && typed.focus_handle.is_focused(window) &&
                                 typed.selection.empty() && typed.selection.end == rule->first;
          if (!at_marker || block_change_refusal(i, rule->second, app)) return;
          record_undo_step(app);
          emitter.update(app, [&](be::BlockEditor& e, ui::Context<be::BlockEditor>& c) {
            e.apply_input_rule(rule->second.block_type, rule->first, c);
          });
          cx.notify();
        }
      }
    }
    return;
  } else if (std::holds_alternative<ev::SplitBlock>(event) && !split_as_paragraph) {
    std::size_t offset = std::get<ev::SplitBlock>(event).offset;
    history.push(snapshot_from_blocks(blocks_as_edited(app)));
    auto [tail_text, tail_ranges] = split_block_text(emitter, offset, app);
    // The code kept in a code block goes into the source by itself first,
    // which patches the block inside its fence (the fence stays as written);
    // the splice below then only adds the new block after it.
    refresh_block(i, app);
    if (markdown_source && blocks_[i].block_type.is_code()) {
      markdown_source->set_mode(parse_mode());
      if (std::holds_alternative<DocumentSource::Applied>(markdown_source->splice(blocks_, i)))
        mark_dirty_and_refresh_source(rich_document);
    }
    nd::BlockType fresh_type = type_after_split(blocks_[i].block_type);
    // Return at the end of an item that holds nested items opens the first
    // of them: an empty item of the outer list there could not hold them.
    if (const nd::BlockType next = i + 1 < blocks_.size() ? blocks_[i + 1].block_type : fresh_type;
        tail_text.empty() && blocks_[i].block_type.is_list_item() && next.is_list_item() &&
        next.indent > blocks_[i].block_type.indent)
      fresh_type = next.kind == nd::BlockType::Kind::BulletList ? nd::BlockType::bullet_list(next.indent)
                   : next.kind == nd::BlockType::Kind::OrderedList
                       ? nd::BlockType::ordered_list(next.indent, next.number.value_or(1))
                       : nd::BlockType::task_list(next.indent, next.number, false);
    // Return at the end of an item's text that further blocks of the item
    // follow (its indented code, its paragraphs) puts a paragraph of the
    // item in front of them: an item there would take them from it.
    const auto item_holds_next = [&] {
      if (!markdown_source || i + 1 >= blocks_.size() || !source_shows(i, i) || !source_shows(i + 1, i + 1)) return false;
      const auto item_source = markdown_source->block_source(i);
      const auto next_source = markdown_source->block_source(i + 1);
      return item_source && next_source && next_source->start >= item_source->start &&
             next_source->start < item_source->end;
    };
    if (tail_text.empty() && blocks_[i].block_type.is_list_item() && i + 1 < blocks_.size() &&
        !blocks_[i + 1].block_type.is_list_item() && item_holds_next())
      fresh_type = nd::BlockType::paragraph();
    nd::BlockData fresh{fresh_type, std::move(tail_text), std::move(tail_ranges), blocks_[i].alignment};
    BlockEditorHandle editor = spawn_block_editor_for_data(app, fresh, document_folder(app));
    insert_at(block_editors, i + 1, editor);
    focused_block = i + 1;
    sync_block_editor_modes(cx, i + 1, i + 2);
    take_spliced_block_editors(cx);
    sync_block_list_items();
    blocks_.insert(i + 1, std::move(fresh));
    note_editor_unread(i + 1);
    // The items after the new one count on past it, and past the further
    // blocks of the items between (code, a quote): those of its list in the
    // parse when the split item opens one there.
    // (An item that opens the first list nested in the split one goes before
    // that list's first item, which counts on with the rest of it.)
    std::size_t counted = count_on_list_after(i + 1, app);
    // The walk over the blocks stops at one that is no item: where that
    // stands in the list (code, a quote or a heading in one of its items,
    // or opening one), the items after it count on as the parse's list
    // holds them.
    const nd::BlockType& made = blocks_[i + 1].block_type;
    std::size_t stop = i + 2 + counted;
    while (stop < blocks_.size() && blocks_[stop].block_type.is_list_item() &&
           blocks_[stop].block_type.indent > made.indent)
      ++stop;
    const nd::BlockData* split = markdown_source ? markdown_source->parsed_block(i) : nullptr;
    const nd::BlockData* first_nested = markdown_source ? markdown_source->parsed_block(i + 1) : nullptr;
    if (stop < blocks_.size() && !blocks_[stop].block_type.is_list_item() && made.is_list_item() && made.number &&
        split && split->block_type == blocks_[i].block_type) {
      std::optional<std::vector<std::size_t>> later;
      std::size_t passed = 0;
      std::uint64_t next = *made.number + 1;
      if (made.kind == split->block_type.kind && made.indent == split->block_type.indent) {
        later = later_items_in_list(i, 1, false, stop, &passed);
      } else if (first_nested && i + 2 < blocks_.size() && first_nested->text == blocks_[i + 2].text &&
                 made.kind == first_nested->block_type.kind && made.indent == first_nested->block_type.indent &&
                 blocks_[i + 2].block_type.kind == made.kind && blocks_[i + 2].block_type.indent == made.indent) {
        // (The item opens the list nested in the split one, before its
        // first item, which counts on with the rest of it.)
        later = later_items_in_list(i + 1, 1, false, stop, &passed);
        ++next;
      }
      if (later) counted = std::max(counted, count_on_items(i + 1, *later, next + passed, app));
    }
    stretch = BlockStretchEdit{i, 1 + counted, 2 + counted, counted};
    with_review([&](WindowReviewHost& h) { review::after_block_split(h.review, h, i, blocks_[i], blocks_[i + 1]); });
    editor.read(app).focus_handle.focus(window);
    focus_on_next_frame(editor.read(app).focus_handle, window, cx);
    reveal_block_for_caret(i + 1, window, cx);
    cx.notify();
  } else if (std::holds_alternative<ev::InsertParagraphBelow>(event) || split_as_paragraph) {
    // It splices the source itself.
    insert_paragraph_after(i, kAddedParagraphBelow, window, cx);
    range_edit = true;
  } else if (std::holds_alternative<ev::DeleteBlock>(event)) {
    bool was_last = i + 1 == block_editors.size();
    history.push(snapshot_from_blocks(blocks_as_edited(app)));
    const nd::BlockData removed = blocks_[i];
    // An empty first item of a counted list taken away (Return at the end
    // of the item that holds the list, then Delete): the list keeps its
    // start, so that the items after it count as they did before it came.
    std::optional<std::vector<std::size_t>> later_items;
    if (i > 0 && removed.block_type.is_list_item() && removed.block_type.number && removed.text.empty() &&
        source_shows(i, i) && !later_items_in_list(i, -1, true))
      later_items = later_items_in_list(i, -1, false);
    erase_at(block_editors, i);
    blocks_.erase(i);
    const std::size_t counted = later_items ? count_on_items(i - 1, *later_items, *removed.block_type.number, app) : 0;
    stretch = BlockStretchEdit{i, 1 + counted, counted, counted};
    const bool refilled = block_editors.empty();
    if (refilled) {
      block_editors.push_back(spawn_block_editor(app, document_folder(app)));
      blocks_.insert(blocks_.size(), nd::BlockData{});
      note_editor_unread(0);
    }
    std::size_t target = std::min(i, block_editors.size() - 1);
    place_caret_at_block_edge(block_editors[target], was_last, app);
    focused_block = target;
    sync_block_editor_modes(cx, 0, refilled ? 1 : 0);
    take_spliced_block_editors(cx);
    sync_block_list_items();
    with_review([&](WindowReviewHost& h) {
      const bool dropped = review::drop_tracked_change(h.review, h, i);
      review::after_block_removed(h.review, h, i, removed, dropped);
    });
    set_status(kDeletedBlock, StatusKind::Success);
    block_editors[target].read(app).focus_handle.focus(window);
    reveal_block_for_caret(target, window, cx);
    cx.notify();
  } else if (std::holds_alternative<ev::MergeWithPrevious>(event)) {
    if (i > 0) {
      record_undo_step_from_blocks(blocks_.all());
      const nd::BlockData removed = blocks_[i];
      // A numbered item joined after an item of its list: the items after
      // it in that list (their first blocks, one place up once it is gone),
      // past the further blocks of the items between them.
      std::optional<std::vector<std::size_t>> later_items;
      if (removed.block_type.is_list_item() && removed.block_type.number && source_shows(i, i)) {
        later_items = later_items_in_list(i, -1, true);
        // An empty first item taken away (Return at the end of the item that
        // holds its list, then Backspace): the list keeps its start, so that
        // the items after it count as they did before it came.
        if (!later_items && removed.text.empty()) later_items = later_items_in_list(i, -1, false);
      }
      BlockEditorHandle previous = block_editors[i - 1];
      previous.update(app, [&](be::BlockEditor& e, ui::Context<be::BlockEditor>& c) {
        std::size_t join = e.text.size();
        nd::BlockData data = e.block_data();
        data.text.edit() += removed.text;
        for (nd::StyleRange r : removed.ranges) {
          r.range = {r.range.start + join, r.range.end + join};
          data.ranges.edit().push_back(std::move(r));
        }
        e.set_content(std::move(data), c);
        e.selection = {join, join};
        e.reversed = false;
      });
      previous.read(app).focus_handle.focus(window);
      erase_at(block_editors, i);
      blocks_.set(i - 1, previous.read(app).block_data());
      blocks_.erase(i);
      // The items nested in the first item of a list joined to the item that
      // holds the list would stand two levels below it: they come one level
      // out, right under the joined item.
      const std::size_t moved_out = lift_items_joined_under(i - 1, removed.block_type, app);
      // The items after a joined one count on from it; the items of its
      // list after one that had an item of its list before it take its
      // number on, whatever block it joined (the item before, a paragraph
      // of it or an item nested there).
      const std::size_t counted =
          later_items ? std::max(moved_out, count_on_items(i - 1, *later_items, *removed.block_type.number, app))
                      : std::max(moved_out, count_on_list_after(i - 1, app));
      stretch = BlockStretchEdit{i - 1, 2 + counted, 1 + counted, moved_out == 0 ? counted : 0};
      sync_block_list_items();
      with_review([&](WindowReviewHost& h) {
        const bool dropped = review::drop_tracked_change(h.review, h, i);
        review::after_blocks_merged(h.review, h, i, blocks_[i - 1], removed, dropped);
      });
      reveal_block_for_caret(i - 1, window, cx);
      cx.notify();
    }
  } else if (std::holds_alternative<ev::ToggleTask>(event)) {
    record_undo_step(app);
    emitter.update(app, [&](be::BlockEditor& e, ui::Context<be::BlockEditor>& c) {
      if (e.block_type.kind != nd::BlockType::Kind::TaskList) return;
      e.block_type.checked = !e.block_type.checked;
      e.layout_cache.reset();
      c.notify();
    });
    refresh_block(i, app);
    with_review([&](WindowReviewHost& h) { review::track_edited_blocks(h.review, h, i, blocks_[i]); });
    set_status(kTaskUpdated, StatusKind::Success);
    reveal_block_for_caret(i, window, cx);
    changed = i;
    cx.notify();
  } else if (auto* width = std::get_if<ev::SetImageWidth>(&event)) {
    record_undo_step(app);
    std::optional<std::uint8_t> percent = width->width_percent;
    emitter.update(app, [&](be::BlockEditor& e, ui::Context<be::BlockEditor>& c) {
      if (e.block_type.kind != nd::BlockType::Kind::Image) return;
      e.block_type.width_percent = percent && *percent >= 10 && *percent <= 99 ? percent : std::nullopt;
      e.layout_cache.reset();
      c.notify();
    });
    refresh_block(i, app);
    with_review([&](WindowReviewHost& h) { review::track_edited_blocks(h.review, h, i, blocks_[i]); });
    unsigned shown = percent ? std::clamp<unsigned>(*percent, 10, 100) : 100;
    set_status(std::string(kImageWidthPrefix) + std::to_string(shown) + "%", StatusKind::Success);
    changed = i;
    cx.notify();
  } else if (std::holds_alternative<ev::CutSelection>(event)) {
    const be::BlockEditor& e = emitter.read(app);
    std::pair<std::size_t, std::size_t> from{i, e.selection.start}, to{i, e.selection.end};
    if (e.in_document_selection && cross_block_selection) {
      from = {cross_block_selection->anchor_block, cross_block_selection->anchor_offset};
      to = {cross_block_selection->head_block, cross_block_selection->head_offset};
    } else if (!text_block) {
      from = {i, 0};
      to = {i, e.text.size()};
    }
    const std::vector<nd::BlockData>& blocks = collect_block_contents(app);
    if (auto removal = blocks_after_removal(blocks, from, to)) {
      bool copied = !text_block && from == to ? false : copy_selection_to_clipboard(from, to, app);
      if (!text_block && !copied) {
        // A whole non-text block goes to the clipboard as its Markdown.
        std::string markdown = nd::blocks_to_markdown(std::span(&blocks_[i], 1));
        app.clipboard().write(ui::ClipboardItem::text(markdown));
        copied = true;
      }
      if (copied && apply_block_range_edit(*removal, window, cx)) status_message = std::string(kCut);
    }
  } else if (const auto* up = std::get_if<ev::CaretExitUp>(&event)) {
    if (i > 0) table_navigation::move_caret_into_block(*this, i - 1, up->x, true, window, cx);
    return;
  } else if (const auto* down = std::get_if<ev::CaretExitDown>(&event)) {
    if (i + 1 < block_editors.size()) table_navigation::move_caret_into_block(*this, i + 1, down->x, false, window, cx);
    return;
  } else if (mermaid_source) {
    // The diagram's source editor changed the block: its new text becomes
    // the body of the block's fence, whose lines and everything around them
    // stay as they are; the history takes it when the source panel closes.
    if (!patch_mermaid_fence(i, std::get<ev::MermaidSourceChanged>(event).text, emitter, app)) {
      set_status(kMermaidNotPatched, StatusKind::Failure);
      cx.notify();
      return;
    }
    with_review([&](WindowReviewHost& h) { review::track_edited_blocks(h.review, h, i, blocks_[i]); });
    focused_block = i;
    status_message.clear();
    cx.notify();
  } else if (std::holds_alternative<ev::MermaidEditStarted>(event)) {
    // The state before the panel's edits is one undo step: Undo with the
    // panel open takes back what was typed there and nothing before it.
    history_before_diagram_source = history;
    record_undo_step(app);
    // The source is edited in the side panel's Text tab.
    inspector_tab = InspectorTab::Text;
    show_right_sidebar = true;
    set_status("Editing Mermaid source", StatusKind::Neutral);
    // Where the block draws the source editor itself, it comes into view.
    reveal_block(i, window, cx);
    cx.notify();
    return;
  } else if (std::holds_alternative<ev::MermaidEditFinished>(event)) {
    // The whole source session is one undo step back to the state recorded
    // when it began; a session that changed nothing leaves none.
    DocumentSnapshot now = snapshot_from_blocks(blocks_.all());
    const auto& steps = history.undo_stack();
    const History* before = history_before_diagram_source ? &*history_before_diagram_source : nullptr;
    if (before && before->undo_stack().size() + 1 == steps.size() && history.redo_stack().empty() &&
        steps.back().equals(now))
      history = std::move(*history_before_diagram_source);
    else
      history.set_current(std::move(now));
    history_before_diagram_source.reset();
    focus_block(i, window, cx);
    set_status("Mermaid source updated", StatusKind::Success);
    cx.notify();
    return;
  } else if (const auto* cell = std::get_if<ev::TableCellFocused>(&event)) {
    table_navigation::set_pending_cell_focus(*this, emitter.entity_id(), cell->row, cell->column, window, cx);
    return;
  } else if (std::holds_alternative<ev::ImageLayoutChanged>(event)) {
    mark_changed();
    cx.notify();
    return;
  } else if (const auto* indent = std::get_if<ev::ChangeListIndent>(&event)) {
    if (auto* hooks = app.try_global<EditorAppHooks>(); hooks && hooks->change_list_indentation)
      hooks->change_list_indentation(*this, i, indent->indent, window, cx);
    return;
  } else if (const auto* layout = std::get_if<ev::SetDiagramLayout>(&event)) {
    if (auto* hooks = app.try_global<EditorAppHooks>(); hooks && hooks->change_mermaid_layout_policy)
      hooks->change_mermaid_layout_policy(*this, layout->preference == 1, cx);
    return;
  } else if (std::holds_alternative<ev::ReplaceImage>(event)) {
    if (auto* hooks = app.try_global<EditorAppHooks>(); hooks && hooks->replace_image)
      hooks->replace_image(*this, i, window, cx);
    return;
  } else if (auto* hooks = app.try_global<EditorAppHooks>(); hooks && hooks->handle_selection_event) {
    // Selection across blocks, copy, paste and typing over the selection.
    // Pasting and typing over the selection are block range edits, which
    // splice the source themselves; the other edits end with the splice below.
    const bool taken = hooks->handle_selection_event(*this, i, event, window, cx);
    range_edit = taken && (std::holds_alternative<ev::PasteText>(event) ||
                           std::holds_alternative<ev::TypeOverDocumentSelection>(event));
  }

  // 11. The source.
  if (finish) {
    if (removed_diagram_source) {
      markdown_source->set_mode(parse_mode());
      markdown_source->assign(std::move(*removed_diagram_source));
      mark_dirty_and_refresh_source(rich_document);
    } else if (row_spliced == 2 || mermaid_source) {
      mark_dirty_and_refresh_source(rich_document);
    } else if (!row_spliced && !range_edit && !finish_block_edit(std::move(source_before), changed, cx, stretch)) {
      if (history_before) history = std::move(*history_before);
      // The document was read again from its source: the keys go on to the
      // block that took the refused one, with the caret where the edit began.
      // (A focus asked for the next frame by the refused edit comes first.)
      if (!block_editors.empty()) {
        const std::size_t k = std::min(i, block_editors.size() - 1);
        focus_block_at(k, caret_before, window, cx);
        focus_on_next_frame(block_editors[k].read(app).focus_handle, window, cx);
      }
      return;
    }
    // The front matter carries the review lists as the edit left them, also
    // when the blocks' splice left the text as it was (an emptied block
    // that goes has no text of its own).
    if (review_changed) mark_dirty_and_refresh_source(rich_document);
    // 12. Flow mode shows the source beside the blocks; Source mode shows it
    // as the document (a command there changes a block, as the toolbar's do).
    if (view_mode == ViewMode::Flow || view_mode == ViewMode::Source) sync_source_from_blocks(false, cx);
    // 13. The history's current state is the document after the edit.
    if (typing) commit_blocks_to_history(blocks_.all());
    else if (!mermaid_source) set_history_current_from_blocks(blocks_.all());
    // The caches kept per block follow the blocks that came or went, and
    // those whose review entries the edit changed besides (a deletion
    // recorded at the block after a join).
    bool named = !review_changed;
    if (stretch && review_changed && review_before)
      if (const std::optional<BlockEdit> wide =
              widened_by_review({stretch->first, stretch->old_count, stretch->new_count}, review_before->first,
                                review_before->second)) {
        const bool same_end = wide->first + wide->new_count == stretch->first + stretch->new_count;
        stretch = BlockStretchEdit{wide->first, wide->old_count, wide->new_count, same_end ? stretch->renumbered : 0};
        named = true;
      }
    if (stretch && named) {
      // The items only numbered on change in place, after the blocks that
      // came or went.
      const bool noted = edit_began_ && edit_began_->generation == edit_generation && !edit_began_->named;
      const std::size_t r = std::min({stretch->renumbered, stretch->old_count, stretch->new_count});
      note_blocks_replaced(stretch->first, stretch->old_count - r, stretch->new_count - r);
      if (noted && r > 0)
        note_edit({stretch->first + stretch->new_count - r, r, r, true}, content_revision, layout_revision);
    }
  }
}

}  // namespace nuv::editor_app
