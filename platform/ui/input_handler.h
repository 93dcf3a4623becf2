// The input-method handler a focused text view registers while painting.
// Ranges are UTF-16 code units; text is UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ui/geometry.h"

namespace platform::ui {

struct U16Range {
  size_t start = 0, end = 0;
  friend bool operator==(const U16Range&, const U16Range&) = default;
  size_t length() const { return end - start; }
};

class InputHandler {
 public:
  virtual ~InputHandler();
  // The selection and whether it is reversed (the caret at its start).
  virtual std::optional<std::pair<U16Range, bool>> selected_text_range(bool ignore_disabled_input) = 0;
  virtual std::optional<U16Range> marked_text_range() = 0;
  // The text of `range`; `adjusted` receives the range actually returned.
  virtual std::optional<std::string> text_for_range(U16Range range, U16Range& adjusted) = 0;
  // Replaces `range` (none: the marked text, else the selection) with text.
  virtual void replace_text_in_range(std::optional<U16Range> range, std::string_view text) = 0;
  // The same, leaving the new text marked; `selection` is relative to it.
  virtual void replace_and_mark_text_in_range(std::optional<U16Range> range, std::string_view text,
                                              std::optional<U16Range> selection) = 0;
  virtual void unmark_text() = 0;
  virtual std::optional<Bounds> bounds_for_range(U16Range range, Bounds element_bounds) = 0;
  virtual std::optional<uint32_t> character_index_for_point(Point point) = 0;
};

// What a platform input method reports in one event (UTF-16 units).
struct InputMethodEvent {
  std::string commit;    // text to insert for good
  // Replace this many units starting this far from the composition start
  // (the marked text, else the selection) instead of the marked text.
  std::optional<std::pair<long, size_t>> replacement;
  std::string preedit;   // text being composed, shown marked
  std::optional<size_t> preedit_cursor;  // caret within the preedit
};

// Applies an input-method event: the commit replaces the replacement range
// (or the marked text / selection), then any new preedit is marked with the
// caret at its cursor; an empty event while text is marked clears it.
void apply_input_method_event(InputHandler& handler, const InputMethodEvent& event);

// UTF-16 length of UTF-8 text (characters above U+FFFF count 2).
size_t utf16_len(std::string_view text);
// UTF-16 units before byte offset `byte` (a byte inside a character counts
// the whole character).
size_t byte_to_utf16(std::string_view text, size_t byte);
// The first character start at or after UTF-16 unit `unit`; inside a
// surrogate pair, the start of the next character. Clamped to the text size.
size_t utf16_to_byte(std::string_view text, size_t unit);

struct ByteRange {
  size_t start = 0, end = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};
U16Range byte_range_to_utf16(std::string_view text, ByteRange range);
ByteRange utf16_range_to_bytes(std::string_view text, U16Range range);

}  // namespace platform::ui
