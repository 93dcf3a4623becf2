#include "platform/ui/input_handler.h"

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
  return i < text.size() ? i : text.size();
}

U16Range byte_range_to_utf16(std::string_view text, ByteRange r) {
  return {byte_to_utf16(text, r.start), byte_to_utf16(text, r.end)};
}

ByteRange utf16_range_to_bytes(std::string_view text, U16Range r) {
  return {utf16_to_byte(text, r.start), utf16_to_byte(text, r.end)};
}

}  // namespace platform::ui
