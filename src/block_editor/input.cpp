// The input-method handler: UTF-16 ranges at the interface, byte offsets
// inside; typed text, compositions and Markdown marker tracking.
#include <algorithm>

#include "block_editor/block_editor.h"
#include "platform/unicode/unicode.h"

namespace block_editor {

namespace uc = platform::unicode;
using namespace events;

namespace {

// Clamped to the text and moved back to a character start.
size_t char_boundary(std::string_view text, size_t offset) {
  // An offset equal to the size is kept as it is: the loop tests the bound before it reads a byte.
  // In "é", stored as C3 A9, offset 1 lands on A9, a continuation byte, and moves back to 0.
  offset = std::min(offset, text.size());
  while (offset > 0 && offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) --offset;
  return offset;
}

}  // namespace

// Each end is converted and snapped on its own, then the two are put in order, so the result keeps
// start <= end <= text.size() and callers can subtract or cut with it directly.
ByteSpan BlockEditor::byte_range_of(U16Span range) const {
  if (text.empty()) return {};
  size_t a = char_boundary(text, uc::utf16_to_byte(text, range.start));
  size_t b = char_boundary(text, uc::utf16_to_byte(text, range.end));
  if (b < a) std::swap(a, b);
  return {a, b};
}

// The ends are snapped before conversion, so the UTF-16 count is taken over whole characters even
// when a stored offset is stale or past the end.
U16Span BlockEditor::utf16_range_of(ByteSpan range) const {
  if (text.empty()) return {};
  size_t a = char_boundary(text, range.start), b = char_boundary(text, range.end);
  if (b < a) std::swap(a, b);
  return {uc::byte_to_utf16(text, a), uc::byte_to_utf16(text, b)};
}

// The range comes back in ascending order, so the direction of the selection survives only in the
// flag.
std::pair<ui::U16Range, bool> BlockEditor::input_selected_range() const {
  return {utf16_range_of({selection.start, selection.end}), reversed};
}

std::optional<ui::U16Range> BlockEditor::input_marked_range() const {
  if (!marked_range()) return std::nullopt;
  return utf16_range_of(*marked_range());
}

// The range returned is computed back from the snapped bytes, so it describes the text handed out,
// which may be less than was asked for.
std::pair<std::string, ui::U16Range> BlockEditor::input_text_for_range(ui::U16Range range) const {
  const ByteSpan b = byte_range_of(range);
  return {text.substr(b.start, b.end - b.start), utf16_range_of(b)};
}

// ---- The framework's handler methods ----

std::optional<std::pair<ui::U16Range, bool>> BlockEditor::selected_text_range(bool, ui::Window&,
                                                                              ui::Context<BlockEditor>&) {
  return input_selected_range();
}

std::optional<ui::U16Range> BlockEditor::marked_text_range(ui::Window&, ui::Context<BlockEditor>&) {
  return input_marked_range();
}

std::optional<std::string> BlockEditor::text_for_range(ui::U16Range range, ui::U16Range& adjusted, ui::Window&,
                                                       ui::Context<BlockEditor>&) {
  auto [piece, adjusted_range] = input_text_for_range(range);
  adjusted = adjusted_range;
  // A structured binding is not moved implicitly on return; without std::move the string would be
  // copied.
  return std::move(piece);
}

void BlockEditor::unmark_text(ui::Window&, ui::Context<BlockEditor>&) { input_unmark_text(); }

void BlockEditor::replace_text_in_range(std::optional<ui::U16Range> range, std::string_view new_text, ui::Window&,
                                        ui::Context<BlockEditor>& cx) {
  input_replace_text(range, new_text, cx);
}

void BlockEditor::replace_and_mark_text_in_range(std::optional<ui::U16Range> range, std::string_view t,
                                                 std::optional<ui::U16Range> selected, ui::Window&,
                                                 ui::Context<BlockEditor>& cx) {
  input_replace_and_mark_text(range, t, selected, cx);
}

std::optional<ui::Bounds> BlockEditor::bounds_for_range(ui::U16Range range, ui::Bounds element, ui::Window&,
                                                        ui::Context<BlockEditor>&) {
  return input_bounds_for_range(range, element);
}

std::optional<uint32_t> BlockEditor::character_index_for_point(ui::Point point, ui::Window&,
                                                                ui::Context<BlockEditor>&) {
  return input_index_for_point(point);
}

// ---- The operations ----

ByteSpan BlockEditor::target_range(std::optional<ui::U16Range> range) const {
  // An explicit range wins, then the running composition, then the selection. Typing during a
  // composition therefore replaces the composed text.
  ByteSpan r;
  if (range) r = byte_range_of(*range);
  else if (marked_range()) r = *marked_range();
  else r = {selection.start, selection.end};
  // The marked range and the selection are stored byte offsets that have not been through
  // byte_range_of, so the result is snapped and ordered here for all three sources.
  size_t c = char_boundary(text, r.start), d = char_boundary(text, r.end);
  if (d < c) std::swap(c, d);
  return {c, d};
}

void BlockEditor::input_replace_text(std::optional<ui::U16Range> range, std::string_view new_text,
                                     ui::Context<BlockEditor>& cx) {
  // Refused typing also ends a composition, so no marked range lingers over text that cannot
  // change.
  if (read_only) {
    set_marked_range(std::nullopt);
    cx.emit(BlockEditorEvent{TypingRefused{}});
    return;
  }
  // The typed text travels in the event; this block's own text and selection stay untouched.
  if (in_document_selection) {
    cx.emit(BlockEditorEvent{TypeOverDocumentSelection{std::string(new_text)}});
    return;
  }
  if (!shows_text(block_type)) return;
  ByteSpan target = target_range(range);
  // A plain selection never splits a grapheme cluster or an atomic unit.
  if (!range && !marked_range()) {
    // The two ends are normalized separately, with neighbours on opposite sides as second
    // argument; the end's is held at 0 because subtracting from 0 would wrap around.
    const Selection s = clamped_selection();
    target = {normalized_caret(s.start, s.start + 1), normalized_caret(s.end, s.end > 0 ? s.end - 1 : 0)};
    // For a bare caret the two results can cross. The target then collapses to an empty range at
    // its start, which makes the edit a plain insertion.
    if (target.end < target.start) target.end = target.start;
  }
  type_text(target, range.has_value(), new_text, cx);
}

void BlockEditor::type_text(ByteSpan target, bool had_range, std::string_view t, ui::Context<BlockEditor>& cx) {
  const size_t c = target.start, d = target.end;
  bool trigger_rule = false;
  bool marker_inserted = false;
  ByteSpan inserted{c, c};
  // Markers are tracked only for a single byte typed at a bare caret in a paragraph, with no
  // explicit range and no composition. The size is in bytes, so "é" does not qualify.
  const bool track = block_type.kind == nd::BlockType::Kind::Paragraph && c == d && !had_range && !marked_range() &&
                     t.size() == 1 && [&] {
                       // Where typed text would inherit the code style, a dash or hash is literal
                       // and starts no marker.
                       for (const nd::InlineStyle& s : inherited_styles(c, d))
                         if (s.kind == nd::InlineStyle::Kind::Code) return false;
                       return true;
                     }();
  if (track) {
    const char ch = t[0];
    if (ch == ' ') {
      // This must be read before the insertion below, which clears the marker. With "##" typed the
      // marker ends at 2, so a space typed at 2 triggers the rule and one typed elsewhere does
      // not.
      trigger_rule = marker_end() && *marker_end() == c;
    } else if (ch == '-') {
      inserted = replace_range(c, d, t);
      if (c == 0) set_marker_end(inserted.end);
      marker_inserted = true;
    } else if (ch == '#') {
      // A hash extends a marker only if everything before the caret is hashes. After a leading "-"
      // the marker ends at 1, but a hash typed there fails this test and clears the marker through
      // the ordinary path.
      const bool continues = c == 0 || (marker_end() && *marker_end() == c &&
                                        std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(c),
                                                    [](char x) { return x == '#'; }));
      if (continues) {
        inserted = replace_range(c, d, t);
        set_marker_end(inserted.end);
        marker_inserted = true;
      }
    }
  }
  // Everything else is inserted here, including the space that triggers a rule, and ends the
  // marker.
  if (!marker_inserted) {
    inserted = replace_range(c, d, t);
    set_marker_end(std::nullopt);
  }
  selection = {inserted.end, inserted.end};
  caret_affinity = pt::Affinity::Downstream;
  set_marked_range(std::nullopt);
  cx.emit(BlockEditorEvent{TextChanged{}});
  // Sent after TextChanged, when the text already holds the space and the caret stands behind it.
  if (trigger_rule) cx.emit(BlockEditorEvent{InputRuleTriggered{}});
  cx.notify();
}

void BlockEditor::input_replace_and_mark_text(std::optional<ui::U16Range> range, std::string_view t,
                                              std::optional<ui::U16Range> selected, ui::Context<BlockEditor>& cx) {
  // Cleared ahead of the early returns, so a composition drops the marker even when its text is
  // refused.
  set_marker_end(std::nullopt);
  if (read_only) {
    set_marked_range(std::nullopt);
    cx.emit(BlockEditorEvent{TypingRefused{}});
    return;
  }
  if (in_document_selection) {
    cx.emit(BlockEditorEvent{TypeOverDocumentSelection{std::string(t)}});
    return;
  }
  if (!shows_text(block_type)) {
    set_marked_range(std::nullopt);
    return;
  }
  // With no explicit range, each update of a composition replaces the text marked by the previous
  // one.
  const ByteSpan target = target_range(range);
  const ByteSpan inserted = replace_range(target.start, target.end, t);
  // An empty text cancels the composition rather than leaving an empty marked range.
  if (t.empty()) set_marked_range(std::nullopt);
  else set_marked_range(inserted);
  if (selected) {
    const std::string_view piece(t);
    // The selection counts UTF-16 units within the new text, not the block. For "né" inserted at
    // byte 10, unit 2 is byte 3 of the piece and gives 13.
    auto local = [&](size_t unit) { return inserted.start + char_boundary(piece, uc::utf16_to_byte(piece, unit)); };
    size_t a = local(selected->start), b = local(selected->end);
    if (b < a) std::swap(a, b);
    selection = {a, b};
  } else {
    selection = {inserted.end, inserted.end};
  }
  caret_affinity = pt::Affinity::Downstream;
  cx.emit(BlockEditorEvent{TextChanged{}});
  cx.notify();
}

std::optional<ui::Bounds> BlockEditor::input_bounds_for_range(ui::U16Range range, ui::Bounds element) const {
  if (laid_out_lines().empty()) return std::nullopt;
  const ByteSpan b = byte_range_of(range);
  // The hard line holding the range's start; the part of the range on it.
  const auto starts = line_starts();
  size_t line = 0;
  while (line + 1 < starts.size() && starts[line + 1] <= b.start) ++line;
  const size_t start = starts[line];
  const size_t len = laid_out_lines()[line]->len;
  // A start on the line break itself, equal to start + len, still belongs to this line.
  if (b.start < start || b.start > start + len) return std::nullopt;
  // A range running over several hard lines is cut at the end of the first: with a line over 0 to
  // 5, a range 2 to 9 gives the box of 2 to 5.
  const size_t end = std::min(b.end, start + len);
  size_t rows_before = 0;
  // Hard lines above may wrap, so rows are summed, not lines: two lines of 3 and 1 rows put the
  // top 4 line heights down.
  for (size_t i = 0; i < line; ++i) rows_before += laid_out_lines()[i]->row_count();
  const float top = element.origin.y + static_cast<float>(rows_before) * line_height();
  const pt::Rect r = line_geometry(line).range_rect(b.start - start, end - start);
  return ui::Bounds{{element.origin.x + r.x, top + r.y}, {r.width, r.height}};
}

uint32_t BlockEditor::input_index_for_point(ui::Point point) const {
  const size_t offset = offset_for_point(point);
  return static_cast<uint32_t>(uc::byte_to_utf16(text, std::min(offset, text.size())));
}

}  // namespace block_editor
