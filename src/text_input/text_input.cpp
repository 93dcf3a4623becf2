/*
 * Implements the editing model of a single-paragraph text field: word, grapheme and range rules,
 * key bindings, selection, clipboard, input method calls, and pointer and arrow movement. Offsets
 * are UTF-8 bytes, and UTF-16 ranges from the input method are converted on entry and on return.
 * User edits pass through the two replace methods, which choose a target range, change the text,
 * set the caret and emit Changed; owner calls such as set_text only ask for a repaint. Movement
 * goes through move_to and select_to, and pointer and vertical movement read the layout kept from
 * an earlier pass. Arrow handlers return false when the enclosing view should get the key.
 */
#include "text_input/text_input.h"

#include <algorithm>

#include "platform/unicode/unicode.h"

namespace text_input {

namespace uc = platform::unicode;

// ---- Word and grapheme rules ----

bool is_word_char(char32_t c) { return uc::is_alphabetic(c) || uc::is_numeric(c); }

// Walks left over non-word characters, then over one word, and returns the start of that word.
// From 7 in "abc def" it passes f, e and d, meets the space with pos at 4 and returns 4. From 4 it
// skips the space first and returns 0.
size_t previous_word_start(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  bool seen_word = false;
  size_t pos = offset;
  while (pos > 0) {
    const auto cp = uc::decode_before(text, pos);
    const bool word = is_word_char(cp.value);
    if (!word && seen_word) return pos;
    if (word) seen_word = true;
    // The step is at least one byte, so the loop ends even if decoding reports a length of zero.
    pos -= std::max<size_t>(cp.length, 1);
  }
  return 0;
}

// Mirror of previous_word_start: skips what lies before the next word and stops right after it.
// With no further word the result is the text length.
size_t next_word_end(std::string_view text, size_t offset) {
  bool seen_word = false;
  size_t pos = std::min(offset, text.size());
  while (pos < text.size()) {
    const auto cp = uc::decode(text, pos);
    const bool word = is_word_char(cp.value);
    if (!word && seen_word) return pos;
    if (word) seen_word = true;
    pos += std::max<size_t>(cp.length, 1);
  }
  return text.size();
}

size_t previous_grapheme(std::string_view text, size_t offset) {
  if (offset == 0) return 0;
  // The offset is capped because callers may hold one from a longer text.
  return uc::previous_grapheme_boundary(text, std::min(offset, text.size()));
}

size_t next_grapheme(std::string_view text, size_t offset) {
  if (offset >= text.size()) return text.size();
  return uc::next_grapheme_boundary(text, offset);
}

ByteRange clamp_range(std::string_view text, size_t start, size_t end) {
  // Caps the offset and moves it out of the middle of a character. The test finds UTF-8
  // continuation bytes, which have the form 10xxxxxx; the length check comes first so that the
  // byte past the end is not read. An offset at the start of a combining mark is left alone, since
  // that byte is not a continuation byte.
  const auto snap = [&](size_t at) {
    at = std::min(at, text.size());
    if (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
      at = uc::previous_grapheme_boundary(text, at);
    }
    return at;
  };
  start = snap(start);
  end = snap(end);
  // Swapped after snapping, so the result is ordered whichever way the ends were given.
  if (end < start) std::swap(start, end);
  return {start, end};
}

// ---- Actions and keys ----

void register_actions(ui::App& app) {
  app.register_action<Backspace>();
  app.register_action<Delete>();
  app.register_action<Left>();
  app.register_action<Right>();
  app.register_action<Up>();
  app.register_action<Down>();
  app.register_action<WordLeft>();
  app.register_action<WordRight>();
  app.register_action<DocumentStart>();
  app.register_action<DocumentEnd>();
  app.register_action<PageUp>();
  app.register_action<PageDown>();
  app.register_action<SelectLeft>();
  app.register_action<SelectRight>();
  app.register_action<SelectWordLeft>();
  app.register_action<SelectWordRight>();
  app.register_action<SelectDocumentStart>();
  app.register_action<SelectDocumentEnd>();
  app.register_action<SelectPageUp>();
  app.register_action<SelectPageDown>();
  app.register_action<SelectHome>();
  app.register_action<SelectEnd>();
  app.register_action<SelectAll>();
  app.register_action<Home>();
  app.register_action<End>();
  app.register_action<Paste>();
  app.register_action<Cut>();
  app.register_action<Copy>();
  app.register_action<Submit>();
}

// Every action bound here is also registered in register_actions, so a new one belongs in both
// lists. The bindings carry the field's key context. Arrows with ctrl or alt move by word, while
// cmd with left or right goes to Home and End.
std::vector<ui::KeyBinding> key_bindings() {
  const std::string c(kKeyContext);
  return {
      {"backspace", Backspace{}, c},
      {"delete", Delete{}, c},
      {"left", Left{}, c},
      {"right", Right{}, c},
      {"up", Up{}, c},
      {"down", Down{}, c},
      {"alt-left", WordLeft{}, c},
      {"alt-right", WordRight{}, c},
      {"ctrl-left", WordLeft{}, c},
      {"ctrl-right", WordRight{}, c},
      {"cmd-up", DocumentStart{}, c},
      {"cmd-down", DocumentEnd{}, c},
      {"cmd-left", Home{}, c},
      {"cmd-right", End{}, c},
      {"ctrl-home", DocumentStart{}, c},
      {"ctrl-end", DocumentEnd{}, c},
      {"pageup", PageUp{}, c},
      {"pagedown", PageDown{}, c},
      {"shift-left", SelectLeft{}, c},
      {"shift-right", SelectRight{}, c},
      {"shift-home", SelectHome{}, c},
      {"shift-end", SelectEnd{}, c},
      {"cmd-shift-left", SelectHome{}, c},
      {"cmd-shift-right", SelectEnd{}, c},
      {"alt-shift-left", SelectWordLeft{}, c},
      {"alt-shift-right", SelectWordRight{}, c},
      {"ctrl-shift-left", SelectWordLeft{}, c},
      {"ctrl-shift-right", SelectWordRight{}, c},
      {"cmd-shift-up", SelectDocumentStart{}, c},
      {"cmd-shift-down", SelectDocumentEnd{}, c},
      {"ctrl-shift-home", SelectDocumentStart{}, c},
      {"ctrl-shift-end", SelectDocumentEnd{}, c},
      {"shift-pageup", SelectPageUp{}, c},
      {"shift-pagedown", SelectPageDown{}, c},
      {"cmd-a", SelectAll{}, c},
      {"cmd-v", Paste{}, c},
      {"cmd-c", Copy{}, c},
      {"cmd-x", Cut{}, c},
      {"ctrl-a", SelectAll{}, c},
      {"ctrl-v", Paste{}, c},
      {"ctrl-c", Copy{}, c},
      {"ctrl-x", Cut{}, c},
      {"home", Home{}, c},
      {"end", End{}, c},
      {"enter", Submit{}, c},
  };
}

// ---- Construction and owner operations ----

TextInput::TextInput(ui::Context<TextInput>& cx, std::string placeholder_, std::string text_)
    : text(std::move(text_)), placeholder(std::move(placeholder_)), focus_handle(cx.focus_handle()) {}

// Takes the field by value and hands it back as a boxed field that takes part in tab order.
TextInput TextInput::with_option(TextInput input) {
  input.focus_handle.tab_index(0).tab_stop(true);
  input.boxed = true;
  return input;
}

// Replaces the text on behalf of the owner: no Changed is emitted, and read-only does not block
// it.
void TextInput::set_text(std::string t, Placement placement, ui::Context<TextInput>& cx) {
  text = std::move(t);
  switch (placement) {
    case Placement::End:
      selected_range = {text.size(), text.size()};
      selection_reversed = false;
      break;
    case Placement::Start: selected_range = {0, 0}; break;
    case Placement::SelectAll: selected_range = {0, text.size()}; break;
  }
  cx.notify();
}

void TextInput::clear(ui::Context<TextInput>& cx) {
  text.clear();
  selected_range = {0, 0};
  scroll_x = 0;
  cx.notify();
}

void TextInput::set_read_only(bool flag, ui::Context<TextInput>& cx) {
  // Setting the same value again must not end a composition in progress, so it returns before the
  // mark is dropped.
  if (flag == read_only) return;
  read_only = flag;
  // Only the mark goes; the composed characters remain as ordinary text.
  marked_range.reset();
  cx.notify();
}

void TextInput::set_dark(bool flag, ui::Context<TextInput>& cx) {
  dark = flag;
  cx.notify();
}

void TextInput::set_font_family(std::string name, ui::Context<TextInput>& cx) {
  font_family = std::move(name);
  cx.notify();
}

void TextInput::focus(ui::Window& window, ui::Context<TextInput>& cx) {
  last_bounds.reset();
  focus_handle.focus(window);
  cx.notify();
}

// ---- Editing primitives ----

void TextInput::move_to(size_t offset, ui::Context<TextInput>& cx) {
  selected_range = {offset, offset};
  // At a wrap point one offset has two places on screen, and this picks the start of the later
  // row. Callers that know better from a hit test set the affinity after this call, as it would be
  // overwritten otherwise.
  caret_affinity = platform::text::Affinity::Downstream;
  cx.notify();
}

// Moves the end where the caret is and keeps the other as the anchor. With {2, 5} not reversed,
// offset 1 gives {2, 1}, which is swapped to {1, 2} and marked reversed; the anchor 2 is now the
// end. An empty selection works with either value of the flag, because a wrong guess is put right
// by the same swap.
void TextInput::select_to(size_t offset, ui::Context<TextInput>& cx) {
  if (selection_reversed) selected_range.start = offset;
  else selected_range.end = offset;
  caret_affinity = platform::text::Affinity::Downstream;
  if (selected_range.end < selected_range.start) {
    std::swap(selected_range.start, selected_range.end);
    selection_reversed = !selection_reversed;
  }
  cx.notify();
}

void TextInput::select_all(ui::Context<TextInput>& cx) {
  // Collapsing to 0 first makes the start the anchor, so the caret ends up after the last
  // character of a non-empty text.
  move_to(0, cx);
  select_to(text.size(), cx);
}

void TextInput::copy(ui::Context<TextInput>& cx) {
  if (selected_range.start == selected_range.end) return;
  // The selection can be set without checks, and substr throws when the start is past the end of
  // the text.
  const ByteRange r = clamp_range(text, selected_range.start, selected_range.end);
  cx.app().clipboard().write(ui::ClipboardItem::text(text.substr(r.start, r.end - r.start)));
}

void TextInput::cut(ui::Window& window, ui::Context<TextInput>& cx) {
  if (selected_range.start == selected_range.end) return;
  // Copying comes before the replacement, which empties the selection. In a read-only field the
  // copy still takes place and the replacement is refused.
  copy(cx);
  replace_text_in_range(std::nullopt, "", window, cx);
}

void TextInput::paste(ui::Window& window, ui::Context<TextInput>& cx) {
  auto item = cx.app().clipboard().read();
  if (!item) return;
  auto t = item->text();
  if (!t) return;
  // Newlines become spaces because the field holds one paragraph; other characters, carriage
  // returns included, pass through.
  std::replace(t->begin(), t->end(), '\n', ' ');
  replace_text_in_range(std::nullopt, *t, window, cx);
}

// Picks what an edit replaces: the explicit range if there is one, else the composition, else the
// selection. That order lets each composition step replace the one before it.
ByteRange TextInput::target_range(std::optional<U16Range> range) const {
  ByteRange r;
  if (range) r = {offset_from_utf16(range->start), offset_from_utf16(range->end)};
  else if (marked_range) r = *marked_range;
  else r = selected_range;
  return clamp_range(text, r.start, r.end);
}

// Changes the text and nothing else. The range must already be clamped, and the caller has to set
// the selection and mark and emit the event.
void TextInput::edit(ByteRange r, std::string_view t) {
  text.replace(r.start, r.end - r.start, t);
}

void TextInput::replace_text_in_range(std::optional<U16Range> range, std::string_view t, ui::Window&,
                                      ui::Context<TextInput>& cx) {
  if (read_only) {
    marked_range.reset();
    return;
  }
  // Read before the mark is reset below, since without an explicit range the mark decides what is
  // replaced.
  const ByteRange r = target_range(range);
  edit(r, t);
  const size_t caret = r.start + t.size();
  selected_range = {caret, caret};
  marked_range.reset();
  // Emitted on each accepted call, even when the text comes out the same; callers with nothing to
  // do return earlier.
  cx.emit(TextInputEvent::Changed);
  cx.notify();
}

void TextInput::replace_and_mark_text_in_range(std::optional<U16Range> range, std::string_view t,
                                               std::optional<U16Range> selection, ui::Window&,
                                               ui::Context<TextInput>& cx) {
  if (read_only) {
    marked_range.reset();
    return;
  }
  const ByteRange r = target_range(range);
  edit(r, t);
  // Empty text cancels the composition: the old marked text is already erased, and no empty mark
  // is left behind.
  if (!t.empty()) marked_range = ByteRange{r.start, r.start + t.size()};
  else marked_range.reset();
  if (selection) {
    // The selection counts UTF-16 units from the start of t, not of the field, so it is converted
    // within t and then shifted by r.start.
    const size_t a = ui::utf16_to_byte(t, selection->start), b = ui::utf16_to_byte(t, selection->end);
    selected_range = {r.start + std::min(a, b), r.start + std::max(a, b)};
  } else {
    selected_range = {r.start + t.size(), r.start + t.size()};
  }
  cx.emit(TextInputEvent::Changed);
  cx.notify();
}

// The text was announced with Changed when it was composed, so dropping the mark emits nothing.
void TextInput::unmark_text(ui::Window&, ui::Context<TextInput>&) { marked_range.reset(); }

// ---- Conversions ----

size_t TextInput::offset_to_utf16(size_t offset) const { return ui::byte_to_utf16(text, offset); }

// Returns the first character start at or after the given unit, so an offset between the halves of
// a pair moves past the character. In "a😀z" units 1, 2, 3 and 4 give bytes 1, 5, 5 and 6.
size_t TextInput::offset_from_utf16(size_t offset) const {
  size_t units = 0, pos = 0;
  while (pos < text.size()) {
    if (units >= offset) return pos;
    const auto cp = uc::decode(text, pos);
    units += cp.value > 0xFFFF ? 2 : 1;
    pos += std::max<size_t>(cp.length, 1);
  }
  return text.size();
}

ByteRange TextInput::range_from_utf16(U16Range range) const {
  return clamp_range(text, offset_from_utf16(range.start), offset_from_utf16(range.end));
}

U16Range TextInput::range_to_utf16(ByteRange range) const {
  const ByteRange r = clamp_range(text, range.start, range.end);
  return {offset_to_utf16(r.start), offset_to_utf16(r.end)};
}

std::optional<std::pair<U16Range, bool>> TextInput::selected_text_range(bool, ui::Window&,
                                                                        ui::Context<TextInput>&) {
  // Answers with an empty range for a bare caret, and adds which end the caret is on.
  return std::pair{range_to_utf16(selected_range), selection_reversed};
}

std::optional<U16Range> TextInput::marked_text_range(ui::Window&, ui::Context<TextInput>&) {
  if (!marked_range) return std::nullopt;
  return range_to_utf16(*marked_range);
}

std::optional<std::string> TextInput::text_for_range(U16Range range, U16Range& adjusted, ui::Window&,
                                                     ui::Context<TextInput>&) {
  const ByteRange r = range_from_utf16(range);
  // Computed back from the bytes used, so the caller learns when its range was moved or shortened.
  adjusted = range_to_utf16(r);
  const auto boundary = [&](size_t at) {
    return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
  };
  if (!boundary(r.start) || !boundary(r.end)) return std::nullopt;
  return text.substr(r.start, r.end - r.start);
}

// ---- Actions ----

bool TextInput::move_visually(int direction, ui::Context<TextInput>& cx) {
  // A false result sends the caller to movement in text order. A selection has to collapse first,
  // and a layout of other text would give wrong positions.
  if (selected_range.start != selected_range.end || !layout_is_current() || !last_layout->line) return false;
  const auto& layout = *last_layout->line;
  const auto geometry = line_geometry(alignment, layout, geometry_line_height(), available_width());
  // Without right-to-left text, screen order and text order agree, so the simpler path serves.
  if (!geometry.has_right_to_left()) return false;
  if (auto next = geometry.move_visually({cursor_offset(), caret_affinity}, direction)) {
    move_to(std::min(next->index, text.size()), cx);
    caret_affinity = next->affinity;
    return true;
  }
  // At the row's edge: on along the text in the paragraph's direction.
  const bool forward = (direction > 0) != layout.rtl;
  move_to(forward ? next_grapheme(text, cursor_offset()) : previous_grapheme(text, cursor_offset()), cx);
  return true;
}

bool TextInput::on_left(ui::Context<TextInput>& cx) {
  // Both ends must be 0: a cell with a selection that starts at 0 still uses the key to collapse
  // it. False passes the key to the enclosing view.
  if (table_cell && selected_range.start == 0 && selected_range.end == 0) return false;
  if (move_visually(-1, cx)) return true;
  // The key that ends a selection puts the caret on its left edge and goes no further.
  if (selected_range.start != selected_range.end) move_to(selected_range.start, cx);
  else move_to(previous_grapheme(text, cursor_offset()), cx);
  return true;
}

bool TextInput::on_right(ui::Context<TextInput>& cx) {
  if (table_cell && selected_range.start == text.size() && selected_range.end == text.size()) return false;
  if (move_visually(1, cx)) return true;
  if (selected_range.start != selected_range.end) move_to(selected_range.end, cx);
  else move_to(next_grapheme(text, cursor_offset()), cx);
  return true;
}

// Moves by one visual row, keeping the caret's current x. That x is taken anew on each call, so no
// earlier column is remembered. True means the key was used, even if the caret stayed.
bool TextInput::move_vertically(int direction, ui::Context<TextInput>& cx) {
  if (text.empty()) {
    if (table_cell) return false;
    move_to(0, cx);
    return true;
  }
  if (!last_layout || !last_layout->line) return true;
  const auto& layout = *last_layout->line;
  const float lh = geometry_line_height();
  const float width = available_width();
  const auto pos = caret_position(alignment, layout, cursor_offset(), lh, width, caret_affinity);
  if (!pos) return true;
  // The affinity is needed here, since an offset at a wrap point belongs to two rows.
  const long line = static_cast<long>(layout.row_for_index(cursor_offset(), caret_affinity));
  const long target = line + direction;
  const bool empty_selection = selected_range.start == selected_range.end;
  if (target < 0) {
    // A cell lets the key out only for a bare caret; with a selection the key goes to the start of
    // the text instead.
    if (table_cell && empty_selection) return false;
    move_to(0, cx);
    return true;
  }
  // The number of wrap boundaries is also the index of the last row: two rows have one boundary,
  // so a target of 2 is past the end.
  if (target > static_cast<long>(layout.wrap_boundaries.size())) {
    if (table_cell && empty_selection) return false;
    move_to(text.size(), cx);
    return true;
  }
  // Aims at the middle of the target row, so rounding cannot pick a neighbour: with a line height
  // of 20, row 1 is tested at y 30.
  const platform::text::Caret hit =
      line_geometry(alignment, layout, lh, width).hit({pos->x, (static_cast<float>(target) + 0.5f) * lh});
  move_to(std::min(hit.index, text.size()), cx);
  caret_affinity = hit.affinity;
  return true;
}

void TextInput::backspace(ui::Window& window, ui::Context<TextInput>& cx) {
  if (selected_range.start == selected_range.end) {
    if (selected_range.start == 0) return;
    // Widens the caret to the character before it, so that the replacement below deletes it like a
    // selection. In a read-only field the widened selection remains, because the deletion is
    // refused.
    select_to(previous_grapheme(text, cursor_offset()), cx);
  }
  replace_text_in_range(std::nullopt, "", window, cx);
}

void TextInput::delete_forward(ui::Window& window, ui::Context<TextInput>& cx) {
  if (selected_range.start == selected_range.end) {
    // At the end there is nothing to delete, and returning here avoids a Changed for no change.
    if (selected_range.end >= text.size()) return;
    select_to(next_grapheme(text, cursor_offset()), cx);
  }
  replace_text_in_range(std::nullopt, "", window, cx);
}

void TextInput::mouse_down(const ui::MouseDownEvent& e, ui::Window& window, ui::Context<TextInput>& cx) {
  is_selecting = true;
  // Here the layout does not match the raw text: an unfocused cell draws rendered text, and a
  // stale layout belongs to older text. The hit position would mean nothing, so the press focuses
  // the field and puts the caret at the end.
  if ((table_cell && !text.empty() && !focus_handle.is_focused(window)) ||
      (last_layout && last_layout->text != text)) {
    focus_handle.focus(window);
    move_to(text.size(), cx);
    return;
  }
  const platform::text::Caret hit = caret_for_mouse_position(e.position);
  const size_t offset = hit.index;
  if (e.click_count == 3) {
    selected_range = {0, text.size()};
    selection_reversed = false;
    cx.notify();
    return;
  }
  if (e.click_count == 2 && !text.empty()) {
    // Grows in both directions from the clicked offset. In "abc_def" a double click at 1 selects
    // {0, 3}, since the underscore ends a word. Between two non-word characters the range stays
    // empty and the click acts as a single one.
    size_t start = std::min(offset, text.size()), end = start;
    while (start > 0) {
      const auto cp = uc::decode_before(text, start);
      if (!is_word_char(cp.value)) break;
      start -= std::max<size_t>(cp.length, 1);
    }
    while (end < text.size()) {
      const auto cp = uc::decode(text, end);
      if (!is_word_char(cp.value)) break;
      end += std::max<size_t>(cp.length, 1);
    }
    if (start != end) {
      selected_range = {start, end};
      selection_reversed = false;
      cx.notify();
      return;
    }
  }
  if (e.modifiers.shift) select_to(offset, cx);
  else move_to(offset, cx);
  // Set last, because both calls above reset the affinity.
  caret_affinity = hit.affinity;
}

void TextInput::mouse_move(const ui::MouseMoveEvent& e, ui::Window&, ui::Context<TextInput>& cx) {
  // Without a press that began in the field, movement must not change the selection.
  if (!is_selecting) return;
  const platform::text::Caret hit = caret_for_mouse_position(e.position);
  select_to(hit.index, cx);
  caret_affinity = hit.affinity;
}

void TextInput::on_blur(ui::Window&, ui::Context<TextInput>& cx) {
  if (focus_only_selection && (selected_range.start != selected_range.end || selection_reversed)) {
    // Read before the range and the flag change, because the caret's place depends on both.
    const size_t caret = cursor_offset();
    selected_range = {caret, caret};
    selection_reversed = false;
    cx.notify();
  }
  // A cell looks different with and without focus, so it repaints even when its selection stayed
  // the same.
  if (table_cell) cx.notify();
  // Emitted last, so the range is already collapsed when the event goes out.
  cx.emit(TextInputEvent::Blurred);
}

}  // namespace text_input
