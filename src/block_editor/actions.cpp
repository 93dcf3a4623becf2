// The block editor's own actions: the registry entries of the 44 actions,
// clipboard and whole-document requests, the inline style toggles and the
// block kind changes. Movement, selection, deletion and paste live with the
// caret and editing code; the root element binds them all (block_view.cpp).
#include <algorithm>

#include "block_editor/block_editor.h"

namespace block_editor {

Selection styled_span(std::string_view text, Selection selection) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  size_t s = std::min(selection.start, text.size()), e = std::min(selection.end, text.size());
  while (s < e && blank(text[s])) ++s;
  while (e > s && blank(text[e - 1])) --e;
  return {s, e};
}

using namespace events;

namespace {

template <class... A>
void register_all(ui::App& app) {
  (app.register_action<A>(), ...);
}

bool is_toggle_style(nd::InlineStyle::Kind k) {
  using K = nd::InlineStyle::Kind;
  return k == K::Bold || k == K::Italic || k == K::Code || k == K::Strikethrough;
}

bool& typing_flag(TypingStyle& t, nd::InlineStyle::Kind k) {
  using K = nd::InlineStyle::Kind;
  switch (k) {
    case K::Bold: return t.bold;
    case K::Italic: return t.italic;
    case K::Code: return t.code;
    default: return t.strikethrough;
  }
}

}  // namespace

void register_actions(ui::App& app) {
  register_all<Backspace, Delete, Left, Right, Up, Down, WordLeft, WordRight, DocumentStart, DocumentEnd, PageUp,
               PageDown, SelectLeft, SelectRight, SelectWordLeft, SelectWordRight, SelectDocumentStart,
               SelectDocumentEnd, SelectPageUp, SelectPageDown, SelectHome, SelectEnd, SelectAll, Home, End, Paste,
               Cut, Copy, ToggleBold, ToggleItalic, ToggleCode, ToggleStrikethrough, SetParagraph, SetHeading1,
               SetHeading2, SetHeading3, SetHeading4, SetHeading5, SetHeading6, SetBulletList, SetOrderedList,
               SetTaskList, SetBlockquote, SetHorizontalRule>(app);
}

// A whole non-text block counts as selected.
static bool has_something_to_copy(const BlockEditor& e) {
  return e.in_document_selection || !shows_text(e.block_type) || e.selection.start < e.selection.end;
}

void BlockEditor::on_cut(ui::Context<BlockEditor>& cx) {
  if (!has_something_to_copy(*this)) return;
  if (read_only) cx.emit(BlockEditorEvent{CopySelection{}});
  else cx.emit(BlockEditorEvent{CutSelection{}});
}

void BlockEditor::on_copy(ui::Context<BlockEditor>& cx) {
  if (has_something_to_copy(*this)) cx.emit(BlockEditorEvent{CopySelection{}});
}

void BlockEditor::on_select_all(ui::Context<BlockEditor>& cx) { cx.emit(BlockEditorEvent{SelectAllBlocks{}}); }
void BlockEditor::on_document_start(ui::Context<BlockEditor>& cx) { cx.emit(BlockEditorEvent{MoveToDocumentStart{}}); }
void BlockEditor::on_document_end(ui::Context<BlockEditor>& cx) { cx.emit(BlockEditorEvent{MoveToDocumentEnd{}}); }

std::vector<nd::StyleRange> toggled_style_ranges(std::vector<nd::StyleRange> ranges, Selection span,
                                                const nd::InlineStyle& style) {
  const size_t s = span.start, e = span.end;
  const bool covered = std::ranges::any_of(
      ranges, [&](const nd::StyleRange& r) { return r.style == style && r.range.start <= s && r.range.end >= e; });
  if (!covered) {
    StyleRanges::add_merged(ranges, s, e, style);
    return ranges;
  }
  std::vector<nd::StyleRange> others, rebuilt;
  for (nd::StyleRange& r : ranges) {
    if (!(r.style == style)) {
      others.push_back(std::move(r));
      continue;
    }
    if (r.range.start < e && s < r.range.end) {
      if (r.range.start < s) rebuilt.push_back({{r.range.start, s}, r.style});
      if (e < r.range.end) rebuilt.push_back({{e, r.range.end}, r.style});
    } else {
      rebuilt.push_back(std::move(r));
    }
  }
  others.insert(others.end(), std::make_move_iterator(rebuilt.begin()), std::make_move_iterator(rebuilt.end()));
  return others;
}

void BlockEditor::toggle_inline_style(const nd::InlineStyle& style, ui::Context<BlockEditor>& cx) {
  if (read_only) return;
  if (selection.start < selection.end) {
    // The style goes to the selected words, not to the spaces around them
    // (Markdown cannot open or close a style next to a space).
    const Selection span = styled_span(text, selection);
    if (span.empty()) return;
    set_typing_style(std::nullopt);
    ranges = toggled_style_ranges(ranges.take(), span, style);
    cx.emit(BlockEditorEvent{TextChanged{}});
    cx.notify();
    return;
  }
  const size_t caret = normalized_head();
  TypingStyle flags;
  if (typing_style()) {
    flags = *typing_style();
  } else {
    for (const nd::StyleRange& r : ranges) {
      if (!is_toggle_style(r.style.kind) || r.range.start > caret || caret > r.range.end) continue;
      typing_flag(flags, r.style.kind) = true;
    }
  }
  if (!is_toggle_style(style.kind)) return;
  bool& flag = typing_flag(flags, style.kind);
  flag = !flag;
  set_typing_style(flags);
  cx.notify();
}

void BlockEditor::set_block_kind(nd::BlockType kind, ui::Context<BlockEditor>& cx) {
  if (read_only) return;
  // A table's whole content is its cells, which no other kind can hold: a
  // kind key pressed in a cell (Ctrl+Q) would leave an empty block in its place.
  if (block_type.kind == nd::BlockType::Kind::Table) return;
  block_type = std::move(kind);
  settle_code_line_end();
  cx.emit(BlockEditorEvent{TextChanged{}});
  cx.notify();
}

}  // namespace block_editor
