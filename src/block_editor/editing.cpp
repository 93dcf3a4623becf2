// Text replacement with style-range maintenance, the operations built on it,
// and the keys and pointer releases a block handles itself.
#include <algorithm>

#include "block_editor/block_editor.h"
#include "block_editor/block_rules.h"
#include "platform/unicode/unicode.h"

namespace block_editor {

using namespace events;
using Kind = nd::InlineStyle::Kind;

std::vector<nd::InlineStyle> BlockEditor::inherited_styles(size_t s, size_t e) const {
  std::vector<nd::InlineStyle> out;
  const Kind order[] = {Kind::Bold, Kind::Italic, Kind::Code, Kind::Strikethrough};
  if (!typing_style()) {
    for (Kind k : order) {
      for (const nd::StyleRange& r : ranges) {
        if (r.style.kind == k && r.range.start <= s && s <= r.range.end) {
          out.push_back(nd::InlineStyle::of(k));
          break;
        }
      }
    }
  } else {
    const TypingStyle& armed = *typing_style();
    const bool flags[] = {armed.bold, armed.italic, armed.code, armed.strikethrough};
    for (size_t i = 0; i < 4; ++i)
      if (flags[i]) out.push_back(nd::InlineStyle::of(order[i]));
  }
  for (const nd::StyleRange& r : ranges) {
    if (!r.style.is_link()) continue;
    const bool take = s == e ? (r.range.start < s && s < r.range.end) : (r.range.start <= s && r.range.end >= e);
    if (take && std::find(out.begin(), out.end(), r.style) == out.end()) out.push_back(r.style);
  }
  return out;
}

ByteSpan BlockEditor::replace_range(size_t s, size_t e, std::string_view t) {
  set_marker_end(std::nullopt);
  // Callers pass boundaries; a stray offset is clamped so the text stays whole.
  e = std::min(e, text.size());
  s = std::min(s, e);
  const std::vector<nd::InlineStyle> styles = inherited_styles(s, e);
  StyleRanges::remove_span(ranges.edit(), s, e);
  StyleRanges::insert_span(ranges.edit(), s, t.size(), styles);
  text.edit().replace(s, e - s, t);
  // Code typed into a code block that held no line (emptied, or opened
  // empty) ends, in the document, with the line feed written before the
  // closing fence: the block hands it back with it, as the file reads it.
  if (!code_line_end && !text.empty() && is_code_kind(block_type)) code_line_end = true;
  // A text laid out by pieces keeps its layout until the next frame, which
  // takes over the pieces the edit left as they were.
  if (!layout_cache || !layout_cache->by_pieces) layout_cache.reset();
  return {s, s + t.size()};
}

void BlockEditor::insert_soft_break(ui::Context<BlockEditor>& cx) {
  const Selection s = clamped_selection();
  const ByteSpan inserted = replace_range(s.start, s.end, "\n");
  StyleRanges::add_merged(ranges.edit(), inserted.start, inserted.end, nd::InlineStyle::of(Kind::HardBreak));
  selection = {inserted.end, inserted.end};
  reversed = false;
  cx.emit(BlockEditorEvent{TextChanged{}});
  cx.notify();
}

void BlockEditor::apply_link(size_t s, size_t e, std::string_view link_text, std::string_view url,
                             ui::Context<BlockEditor>& cx) {
  if (read_only) return;
  const Selection c = [&] {
    const Selection saved = selection;
    selection = {s, e};
    const Selection r = clamped_selection();
    selection = saved;
    return r;
  }();
  ByteSpan span{c.start, c.end};
  if (span.end - span.start != link_text.size() || std::string_view(text).substr(span.start, span.end - span.start) != link_text)
    span = replace_range(span.start, span.end, link_text);
  std::vector<nd::StyleRange> cut;
  cut.reserve(ranges.size() + 1);
  for (nd::StyleRange& r : ranges.edit()) {
    if (!r.style.is_link() || r.range.start >= span.end || r.range.end <= span.start) {
      cut.push_back(std::move(r));
      continue;
    }
    if (r.range.start < span.start) cut.push_back(nd::StyleRange{{r.range.start, span.start}, r.style});
    if (r.range.end > span.end) cut.push_back(nd::StyleRange{{span.end, r.range.end}, r.style});
  }
  ranges = std::move(cut);
  StyleRanges::add_merged(ranges.edit(), span.start, span.end, nd::InlineStyle::link(std::string(url)));
  layout_cache.reset();
  selection = {span.end, span.end};
  reversed = false;
  set_typing_style(std::nullopt);
  cx.emit(BlockEditorEvent{TextChanged{}});
  cx.notify();
}

void BlockEditor::apply_input_rule(nd::BlockType new_type, size_t n, ui::Context<BlockEditor>& cx) {
  n = std::min(n, text.size());
  if (n > 0) replace_range(0, n, "");
  selection.start = selection.start > n ? selection.start - n : 0;
  selection.end = selection.end > n ? selection.end - n : 0;
  block_type = std::move(new_type);
  settle_code_line_end();
  set_marker_end(std::nullopt);
  layout_cache.reset();
  cx.emit(BlockEditorEvent{TextChanged{}});
  cx.notify();
}

std::optional<std::string> BlockEditor::footnote_label_at(size_t offset) const {
  for (const nd::StyleRange& r : ranges) {
    if (r.style.kind != Kind::FootnoteReference) continue;
    if (r.range.start <= offset && offset < r.range.end && footnote_numbers().contains(r.style.label()))
      return r.style.label();
  }
  return std::nullopt;
}

bool BlockEditor::on_key_down(const ui::Keystroke& key, ui::Window& window, ui::Context<BlockEditor>& cx) {
  const std::string& k = key.key;
  const ui::Modifiers& m = key.modifiers;
  const bool text_kind = shows_text(block_type);
  // Footnote navigation in reading presentation.
  if (k == "enter" && read_only && reading_presentation && selection.empty()) {
    if (block_type.kind == nd::BlockType::Kind::FootnoteDefinition) {
      cx.emit(BlockEditorEvent{ReturnFromFootnote{}});
      return true;
    }
    if (auto label = footnote_label_at(normalized_head())) {
      cx.emit(BlockEditorEvent{OpenFootnote{*label}});
      return true;
    }
  }
  // Tab from a focused image block moves into its actions control.
  if (const ImagePart* picture = image_if_any();
      k == "tab" && !read_only && block_type.kind == nd::BlockType::Kind::Image && picture &&
      picture->image_actions_shown && *picture->image_actions_shown && focus_handle.is_focused(window)) {
    made_focus(image().image_menu_focus, cx.app()).focus(window);
    cx.notify();
    return true;
  }
  if (k == "escape" && menu_open) {
    menu_open = false;
    if (ImagePart* picture = image_if_any()) picture->image_menu_anchor.reset();
    focus_handle.focus(window);
    cx.notify();
    return true;
  }
  if (read_only && (k == "tab" || k == "enter" || k == "delete" || k == "backspace")) return true;
  if (!read_only) {
    if (k == "enter") {
      enter_pressed = true;
      if (!text_kind) {
        cx.emit(BlockEditorEvent{ClearDocumentSelection{}});
        cx.emit(BlockEditorEvent{InsertParagraphBelow{}});
      } else if (is_code_kind(block_type) && !m.control && !m.platform) {
        replace_text_in_range(std::nullopt, "\n", window, cx);
      } else if (m.shift && !is_code_kind(block_type)) {
        insert_soft_break(cx);
      } else if (block_type.kind == nd::BlockType::Kind::CodeBlock && normalized_head() == 0) {
        // Ctrl+Enter at the start of indented code: no code stays above the
        // paragraph, and indented code cannot stand empty, so the block
        // itself becomes the paragraph that takes the code, as the paragraph
        // after a fence does, without the line feed that ended the code.
        code_line_end = false;
        apply_input_rule(nd::BlockType::paragraph(), 0, cx);
      } else if (block_type.is_list_item() && text.empty() && !m.control && !m.platform) {
        // Enter on an empty item leaves its list: a nested item moves out
        // one level, an item of the outermost list becomes a paragraph.
        if (block_type.indent > 0) cx.emit(BlockEditorEvent{ChangeListIndent{false}});
        else apply_input_rule(nd::BlockType::paragraph(), 0, cx);
      } else {
        cx.emit(BlockEditorEvent{SplitBlock{normalized_head()}});
      }
      return true;
    }
    if (k == "delete" && !text_kind) {
      cx.emit(BlockEditorEvent{DeleteBlock{}});
      return true;
    }
    if (k == "backspace") {
      if (!text_kind) {
        cx.emit(BlockEditorEvent{DeleteBlock{}});
        return true;
      }
      if (normalized_head() == 0 && clamped_selection().empty()) {
        cx.emit(BlockEditorEvent{MergeWithPrevious{}});
        return true;
      }
    }
    if (k == "tab" && block_type.is_list_item() && !m.control && !m.alt && !m.platform) {
      cx.emit(BlockEditorEvent{ChangeListIndent{!m.shift}});
      return true;
    }
    // Tab in code indents by four spaces, as in the Source editor.
    if (k == "tab" && is_code_kind(block_type) && !m.shift && !m.control && !m.alt && !m.platform) {
      replace_text_in_range(std::nullopt, "    ", window, cx);
      return true;
    }
  }
  // Shift+Up and Shift+Down extend the selection through the key map.
  if ((k == "up" || k == "down") && !m.shift) {
    move_vertically(k == "up" ? -1 : 1, cx);
    return true;
  }
  return false;
}

void BlockEditor::on_pointer_move(ui::Point point, ui::Context<BlockEditor>& cx) {
  if (!pointer_selecting || block_type.kind == nd::BlockType::Kind::Table) return;
  cx.emit(BlockEditorEvent{PointerDragged{point.x, point.y}});
}

void BlockEditor::on_pointer_release(ui::Point p, ui::Context<BlockEditor>& cx) {
  pointer_selecting = false;
  cx.emit(BlockEditorEvent{PointerReleased{}});
  if (read_only && reading_presentation && selection.empty()) {
    if (block_type.kind == nd::BlockType::Kind::FootnoteDefinition) {
      cx.emit(BlockEditorEvent{ReturnFromFootnote{}});
      return;
    }
    if (auto label = footnote_label_at(offset_for_point(p))) {
      cx.emit(BlockEditorEvent{OpenFootnote{*label}});
      return;
    }
  }
  if (!selection.empty() || !text_bounds() || laid_out_lines().empty()) return;
  const ui::Bounds& b = *text_bounds();
  if (p.y < b.top() || p.y > b.bottom()) return;
  // The hard line under the point, and the point relative to its top.
  const float lh = line_height();
  float ry = p.y - b.top();
  size_t line = 0;
  for (; line + 1 < laid_out_lines().size(); ++line) {
    const float h = static_cast<float>(laid_out_lines()[line]->row_count()) * lh;
    if (ry < h) break;
    ry -= h;
  }
  if (auto url = link_at_point(line, {p.x - b.left(), ry})) cx.emit(BlockEditorEvent{OpenLink{*url}});
}

void BlockEditor::delete_forward(ui::Window& window, ui::Context<BlockEditor>& cx) {
  if (read_only) return;
  if (!shows_text(block_type)) {
    cx.emit(BlockEditorEvent{DeleteBlock{}});
    return;
  }
  if (clamped_selection().empty()) {
    const size_t c = normalized_head();
    const size_t next = next_caret_stop(c);
    if (next == c) return;
    selection = {c, c};
    reversed = false;
    extend_selection_to(next, cx);
  }
  replace_text_in_range(std::nullopt, "", window, cx);
}

void BlockEditor::delete_backward(ui::Window& window, ui::Context<BlockEditor>& cx) {
  if (read_only) return;
  if (!shows_text(block_type)) {
    cx.emit(BlockEditorEvent{DeleteBlock{}});
    return;
  }
  if (clamped_selection().empty()) {
    const size_t c = normalized_head();
    if (c == 0) {
      cx.emit(BlockEditorEvent{MergeWithPrevious{}});
      return;
    }
    selection = {c, c};
    reversed = false;
    extend_selection_to(previous_caret_stop(c), cx);
  }
  replace_text_in_range(std::nullopt, "", window, cx);
}

void BlockEditor::paste(ui::Context<BlockEditor>& cx) {
  if (read_only) return;
  auto item = cx.app().clipboard().read();
  if (!item) return;
  auto t = item->text();
  if (!t) return;
  std::string out;
  out.reserve(t->size());
  for (size_t i = 0; i < t->size(); ++i) {
    const char c = (*t)[i];
    if (c == '\r') {
      out.push_back('\n');
      if (i + 1 < t->size() && (*t)[i + 1] == '\n') ++i;
    } else {
      out.push_back(c);
    }
  }
  cx.emit(BlockEditorEvent{PasteText{std::move(out)}});
}

}  // namespace block_editor
