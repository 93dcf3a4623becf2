// Feeds arbitrary text to the style reader; a style it accepts is written
// and read back as the same style.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "document_style/serialized.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto style = document_style::read_style_yaml(text);
  if (!style) return 0;
  auto back = document_style::read_style_yaml(document_style::write_style_yaml(*style));
  if (!back || !(*back == *style)) abort();
  return 0;
}
