// Block formatting commands: the focused block's kind, the inline styles of
// its selection, its alignment and the indentation of a list item.
#include <variant>

#include "editor_app_commands/commands.h"
#include "nuv_document/list_indent.h"
#include "nuv_document/splice_region.h"

namespace editor_app_commands {

namespace ea = nuv::editor_app;
namespace be = block_editor;
using K = nd::BlockType::Kind;

namespace {

bool is_heading(const nd::BlockType& t) { return t.kind >= K::Heading1 && t.kind <= K::Heading6; }

void emit_changed(be::BlockEditor&, ui::Context<be::BlockEditor>& c) {
  c.emit(be::BlockEditorEvent{be::events::TextChanged{}});
  c.notify();
}

}  // namespace

std::optional<std::size_t> command_block(EditorApp& e, ui::Window& window, ui::App& app) {
  for (std::size_t i = 0; i < e.block_editors.size(); ++i)
    if (e.block_editors[i].read(app).focus_handle.contains_focused(window)) {
      e.focused_block = i;
      return i;
    }
  if (e.focused_block && *e.focused_block < e.block_editors.size()) return e.focused_block;
  return std::nullopt;
}

void set_block_type(EditorApp& e, nd::BlockType type, ui::Window& window, ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  if (!e.ensure_editable(ea::kDocumentEditAction, kChangingBlockType, cx)) return;
  // A list asked over a selection across blocks turns each of its
  // paragraphs into a list item.
  if (type.kind == K::BulletList || type.kind == K::OrderedList || type.kind == K::TaskList)
    if (auto* hooks = app.try_global<ea::EditorAppHooks>(); hooks && hooks->convert_selection_to_list)
      if (hooks->convert_selection_to_list(e, type, cx)) return;
  auto index = command_block(e, window, app);
  if (!index) return;
  const auto& editor = e.block_editors[*index];
  if (editor.read(app).read_only) return;
  // A bullet list asked of a bullet list item turns it back into a paragraph.
  const nd::BlockType& was = editor.read(app).block_type;
  if (type.kind == K::BulletList && was.kind == K::BulletList) type = nd::BlockType::paragraph();
  // A list item made another kind of item stays at its depth.
  if (type.is_list_item() && was.is_list_item()) type.indent = was.indent;
  // A change the source cannot take is refused before anything is recorded,
  // so no undo step is left that would change nothing.
  nd::BlockData changed = e.blocks_as_edited(app)[*index];
  changed.block_type = type;
  if (auto refusal = e.block_change_refusal(*index, std::move(changed), app)) {
    e.set_status(std::string(ea::kEditUnsafe) + *refusal, ea::StatusKind::Failure);
    cx.notify();
    return;
  }
  e.record_undo_step(app);
  editor.update(app, [&](be::BlockEditor& b, ui::Context<be::BlockEditor>& c) { b.apply_input_rule(type, 0, c); });
  cx.notify();
}

void toggle_inline_style(EditorApp& e, nd::InlineStyle style, ui::Window& window, ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  if (!e.ensure_editable(ea::kDocumentEditAction, kFormattingText, cx)) return;
  auto index = command_block(e, window, app);
  if (!index) return;
  const auto& editor = e.block_editors[*index];
  const be::BlockEditor& b = editor.read(app);
  if (b.read_only) return;
  // Only a selection changes the document; a caret flips the style of the
  // next typed text. A change the source cannot take is refused before
  // anything is recorded, so no undo step is left that would change nothing.
  if (b.selection.start < b.selection.end) {
    const be::Selection span = be::styled_span(b.text, b.selection);
    if (span.empty()) return;
    nd::BlockData changed = e.blocks_as_edited(app)[*index];
    changed.ranges = be::toggled_style_ranges(changed.ranges.take(), span, style);
    if (auto refusal = e.block_change_refusal(*index, std::move(changed), app)) {
      e.set_status(std::string(ea::kEditUnsafe) + *refusal, ea::StatusKind::Failure);
      cx.notify();
      return;
    }
    e.record_undo_step(app);
  }
  editor.update(app, [&](be::BlockEditor& blk, ui::Context<be::BlockEditor>& c) { blk.toggle_inline_style(style, c); });
  cx.notify();
}

void set_alignment(EditorApp& e, nd::BlockAlignment alignment, ui::Window& window, ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  if (!e.ensure_editable(ea::kDocumentEditAction, kChangingAlignment, cx)) return;
  auto index = command_block(e, window, app);
  if (!index) return;
  const auto& editor = e.block_editors[*index];
  const be::BlockEditor& b = editor.read(app);
  if (b.alignment == alignment) return;
  auto refuse = [&](std::string text, ea::StatusKind kind) {
    e.set_status(text, kind);
    cx.notify();
  };
  if (!e.rich_document) return refuse(std::string(kAlignmentNeedsRich), ea::StatusKind::Warning);
  if (b.block_type.kind != K::Paragraph && !is_heading(b.block_type))
    return refuse(std::string(kAlignmentOnlyText), ea::StatusKind::Warning);
  if (e.block_editors.size() >= 2 && b.block_type.kind == K::Paragraph && b.text.empty() && b.ranges.empty())
    return refuse(std::string(kAlignmentNeedsText), ea::StatusKind::Warning);
  // A trial splice: only whether the source can hold the alignment counts.
  nd::BlockData changed = e.blocks_as_edited(app)[*index];
  changed.alignment = alignment;
  if (auto refusal = e.block_change_refusal(*index, std::move(changed), app))
    return refuse(std::string(kAlignmentNotApplied) + *refusal, ea::StatusKind::Failure);
  e.record_undo_step(app);
  editor.update(app, [&](be::BlockEditor& blk, ui::Context<be::BlockEditor>& c) {
    blk.alignment = alignment;
    emit_changed(blk, c);
  });
  cx.notify();
}

namespace {

namespace sd = nd::source_document;

// Editor `k`, which showed `was`, takes `now` after the list moved: its type
// alone while its text and styles stay, the block whole otherwise.
void take_moved_block(EditorApp& e, std::size_t k, const nd::BlockData& was, const nd::BlockData& now, ui::App& app) {
  const bool same_text = was.text == now.text && was.ranges == now.ranges;
  e.block_editors[k].update(app, [&](be::BlockEditor& b, ui::Context<be::BlockEditor>& c) {
    if (same_text) {
      b.block_type = now.block_type;
      c.notify();
    } else {
      b.set_content(now, c);
    }
  });
}

// A list item moved one level in or out where the source's parse holds the
// window's blocks as they are: only the item's lines change, the text around
// them is read to show that they read as the item moved, and the source
// reads again only the nodes around them. False, changing nothing, where
// that cannot be shown (the whole text is then read).
bool change_list_indentation_in_place(EditorApp& e, std::size_t index, bool increase, ui::Window& window,
                                      ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  if (!e.markdown_source) return false;
  ea::DocumentSource& source = *e.markdown_source;
  source.set_mode(e.parse_mode());
  const std::vector<nd::BlockData>& blocks = e.blocks_as_edited(app);
  if (blocks.size() != e.block_editors.size() || blocks.size() != source.block_count() || index >= blocks.size())
    return false;
  const nd::ParsedDocument& doc = source.parse();
  const std::string& text = source.text();
  auto planned = nd::list_indent::plan_list_indent(text, doc, index, increase);
  // (An item with none before it to go under, or none holding it to leave.)
  if (std::holds_alternative<nd::NoChange>(planned)) return true;
  const auto* change = std::get_if<nd::list_indent::IndentChange>(&planned);
  if (!change) return false;
  const nd::list_indent::BlockSpan span = change->span;
  // The blocks moved are the window's as they stand.
  for (std::size_t k = span.first; k <= span.last; ++k)
    if (k >= blocks.size() || !(blocks[k] == doc.blocks[k])) return false;
  const std::vector<nd::BlockData> moved = nd::list_indent::moved_blocks(doc.blocks, *change, increase);
  // The lines as moved, or behind a line break (see IndentChange): the first
  // that reads as the item moved, a block leaving its list among them.
  const std::string* chosen = nullptr;
  for (const std::string* lines : {&change->text, &change->apart}) {
    if (lines->empty()) continue;
    const sd::EditedText edited{text, {change->start, change->end}, *lines};
    // The items of an ordered list after the region may number on otherwise:
    // the window takes their numbers from the parse read after the change.
    const sd::RegionCheck check = sd::check_region_read_back(text, doc, edited, {change->start, change->end},
                                                             span.first, span.last + 1, moved, e.parse_mode(),
                                                             nd::list_indent::reads_reindented, true);
    if (check == sd::RegionCheck::NotLocal) return false;
    if (check != sd::RegionCheck::Different) {
      chosen = lines;
      break;
    }
  }
  if (!chosen) return false;
  e.record_undo_step_from_blocks(blocks);
  ++e.edit_generation;
  e.invalidate_caches_as_read();
  const std::optional<ea::DocumentSource::BlockStretch> read = source.replace_noted({change->start, change->end}, *chosen);
  // The blocks read again: the moved ones, and the items around them that
  // their list numbers anew (all of them when the parse had to be let go).
  const std::size_t from = read ? std::min(read->first, span.first) : 0;
  const std::size_t to = read ? std::max(read->new_end, span.last + 1) : blocks.size();
  // An empty item that went past the blocks after it leaves their texts one
  // place up: those editors take the blocks whole.
  for (std::size_t k = from; k < to && k < blocks.size(); ++k) {
    const nd::BlockData* now = source.parsed_block(k);
    if (!now || *now == blocks[k]) continue;
    const nd::BlockData block = *now;
    take_moved_block(e, k, blocks[k], block, app);
    e.note_editor_unread(k);
    e.track_edited_blocks(k, block, cx);
  }
  // The caret stays in the empty item, where it went.
  if (change->goes_past && span.last < e.block_editors.size()) {
    e.block_editors[span.last].update(app, [&](be::BlockEditor& b, ui::Context<be::BlockEditor>& c) {
      b.selection = {0, 0};
      c.notify();
    });
    e.block_editors[span.last].read(app).focus_handle.focus(window);
    e.focused_block = span.last;
    index = span.last;
  }
  // The items after them that only number on take their numbers in place.
  const std::size_t numbered_to = read && read->numbered_on.by != 0 ? std::max(to, read->numbered_on.end) : to;
  if (numbered_to > to) e.number_items_on(to, read->numbered_on, app);
  // Only the editors changed are read again, and only their blocks named as
  // changed for the caches.
  e.blocks_as_edited(app);
  e.note_blocks_replaced(from, numbered_to - from, numbered_to - from);
  e.mark_dirty_and_refresh_source(e.rich_document);
  e.status_message.clear();
  e.sync_source_from_blocks(false, cx);
  e.set_history_current_from_blocks(e.blocks());
  e.reveal_block_on_next_frame(index, window, cx);
  cx.notify();
  return true;
}

}  // namespace

void change_list_indentation(EditorApp& e, std::size_t index, bool increase, ui::Window& window,
                             ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  if (!e.ensure_editable(ea::kDocumentEditAction, kChangingListIndentation, cx)) return;
  if (index >= e.block_editors.size() || e.block_editors[index].read(app).read_only) return;
  if (change_list_indentation_in_place(e, index, increase, window, cx)) return;
  auto warn = [&](std::string text) {
    e.set_status(std::string(kListNotChanged) + text, ea::StatusKind::Warning);
    cx.notify();
  };
  const nd::ParseMode mode = e.parse_mode();
  std::string text = e.markdown_source ? e.markdown_source->text() : e.document_markdown(app);
  nd::ParsedDocument parsed = nd::parse_markdown_with_mode(text, mode);
  const std::vector<nd::BlockData> visual = e.collect_block_contents(app);
  // The blocks as shown reach the working text first when they differ from
  // it block for block.
  if (visual.size() == parsed.blocks.size() && visual != parsed.blocks) {
    nd::SourceEditOutcome synced = nd::source_document::apply_block_edits(text, visual, mode);
    if (const auto* error = std::get_if<nd::SourceEditError>(&synced)) return warn(error->display());
    if (auto* edit = std::get_if<nd::SourceEdit>(&synced)) {
      text = std::move(edit->source);
      parsed = nd::parse_markdown_with_mode(text, mode);
    }
  }
  // Shown blocks against parsed blocks, in order; empty paragraphs shown
  // without a source are skipped.
  std::vector<std::size_t> matched;  // visual index of parsed block k
  std::optional<std::size_t> parsed_index;
  std::size_t cursor = 0;
  for (std::size_t v = 0; v < visual.size(); ++v) {
    const nd::BlockData& b = visual[v];
    if (cursor < parsed.blocks.size()) {
      const nd::BlockData& p = parsed.blocks[cursor];
      if (p.block_type == b.block_type && p.text == b.text && p.ranges == b.ranges && p.alignment == b.alignment) {
        if (v == index) parsed_index = cursor;
        matched.push_back(v);
        ++cursor;
        continue;
      }
    }
    if (b.block_type.kind == K::Paragraph && b.text.empty() && b.ranges.empty()) continue;
    return warn(std::string(kListBlocksDisagree));
  }
  if (matched.empty() || !parsed_index || cursor != parsed.blocks.size()) return;
  nd::SourceEditOutcome moved = nd::list_indent::change_list_indent(text, *parsed_index, increase, mode);
  if (const auto* error = std::get_if<nd::SourceEditError>(&moved)) return warn(error->display());
  auto* edit = std::get_if<nd::SourceEdit>(&moved);
  if (!edit) return;
  nd::ParsedDocument reparsed = nd::parse_markdown_with_mode(edit->source, mode);
  e.record_undo_step(app);
  ++e.edit_generation;
  if (e.markdown_source) e.markdown_source->assign(std::move(edit->source));
  else e.markdown_source.emplace(std::move(edit->source), mode);
  // (An empty item that went past the blocks after it leaves their texts
  // one place up.)
  std::optional<std::size_t> went;
  for (std::size_t j = 0; j < reparsed.blocks.size() && j < matched.size(); ++j) {
    const std::size_t v = matched[j];
    const nd::BlockData& now = reparsed.blocks[j];
    if (visual[v] == now) continue;
    const bool same_text = visual[v].text == now.text && visual[v].ranges == now.ranges;
    if (!same_text && now.text.empty() && j > *parsed_index) went = v;
    take_moved_block(e, v, visual[v], now, app);
    e.track_edited_blocks(v, now, cx);
  }
  if (went) {
    e.block_editors[*went].update(app, [&](be::BlockEditor& b, ui::Context<be::BlockEditor>& c) {
      b.selection = {0, 0};
      c.notify();
    });
    e.block_editors[*went].read(app).focus_handle.focus(window);
    e.focused_block = *went;
    index = *went;
  }
  e.collect_block_contents(app);
  e.mark_dirty_and_refresh_source(e.rich_document);
  e.invalidate_caches();
  e.status_message.clear();
  e.sync_source_from_blocks(false, cx);
  e.refresh_history_baseline(app);
  e.reveal_block_on_next_frame(index, window, cx);
  cx.notify();
}

}  // namespace editor_app_commands
