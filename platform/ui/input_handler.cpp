/*
 * Converts offsets between UTF-8 bytes and UTF-16 units, and turns one input-method event into
 * calls on an InputHandler. Both conversions walk from the start of the text, so their cost grows
 * with the offset. Four-byte sequences count as two units, the rest as one.
 */
#include "platform/ui/input_handler.h"

#include <algorithm>

namespace platform::ui {

InputHandler::~InputHandler() = default;

namespace {
// Byte length of the UTF-8 sequence led by `c` (1 for stray bytes).
size_t seq_len(unsigned char c) {
  if (c >= 0xF0) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC0) return 2;
  return 1;
}
}  // namespace

size_t utf16_len(std::string_view text) { return byte_to_utf16(text, text.size()); }

// For "a" followed by a four-byte character, byte 1 gives 1 and byte 2 gives 3.
size_t byte_to_utf16(std::string_view text, size_t byte) {
  size_t units = 0;
  for (size_t i = 0; i < text.size() && i < byte;) {
    size_t n = seq_len(static_cast<unsigned char>(text[i]));
    units += n == 4 ? 2 : 1;
    i += n;
  }
  return units;
}

size_t utf16_to_byte(std::string_view text, size_t unit) {
  size_t units = 0, i = 0;
  while (i < text.size() && units < unit) {
    size_t n = seq_len(static_cast<unsigned char>(text[i]));
    units += n == 4 ? 2 : 1;
    i += n;
  }
  // A sequence cut off at the end can carry i past the text, hence the clamp.
  return i < text.size() ? i : text.size();
}

void apply_input_method_event(InputHandler& h, const InputMethodEvent& e) {
  bool marked = h.marked_text_range().has_value();
  if (!e.commit.empty() || e.replacement) {
    std::optional<U16Range> range;
    if (e.replacement) {
      size_t base = 0;
      if (auto m = h.marked_text_range()) base = m->start;
      else if (auto sel = h.selected_text_range(false)) base = sel->first.start;
      // With a base of 10, a replacement of {-3, 3} covers 7 to 10.
      long start = static_cast<long>(base) + e.replacement->first;
      size_t s = start < 0 ? 0 : static_cast<size_t>(start);
      range = U16Range{s, s + e.replacement->second};
    }
    h.replace_text_in_range(range, e.commit);
    // The commit has taken the place of the marked text, so the clearing branch below must not
    // run.
    marked = false;
  }
  if (!e.preedit.empty()) {
    // A missing cursor means the end of the preedit, and a larger one is clamped to it.
    size_t c = std::min(e.preedit_cursor.value_or(utf16_len(e.preedit)), utf16_len(e.preedit));
    h.replace_and_mark_text_in_range(std::nullopt, e.preedit, U16Range{c, c});
  } else if (marked) {
    h.replace_and_mark_text_in_range(std::nullopt, "", std::nullopt);
  }
}

U16Range byte_range_to_utf16(std::string_view text, ByteRange r) {
  return {byte_to_utf16(text, r.start), byte_to_utf16(text, r.end)};
}

ByteRange utf16_range_to_bytes(std::string_view text, U16Range r) {
  return {utf16_to_byte(text, r.start), utf16_to_byte(text, r.end)};
}

}  // namespace platform::ui
