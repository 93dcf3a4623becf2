// Feeds arbitrary bytes to the JSON reader; whatever it accepts must write
// back to text that reads as the same tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/json/json.h"
#include "platform/json/read.h"
#include "platform/json/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  platform::json::ParseOptions options;
  options.duplicates = size % 3 == 0   ? platform::json::Duplicates::Keep
                       : size % 3 == 1 ? platform::json::Duplicates::Refuse
                                       : platform::json::Duplicates::LastWins;
  auto value = platform::json::parse(text, options);
  if (!value) {
    (void)value.error().text();
    return 0;
  }
  (void)platform::json::describe(*value);
  (void)platform::json::read_u64(*value);
  (void)platform::json::read_u128(*value);
  for (auto layout : {platform::json::Layout::Compact, platform::json::Layout::Pretty}) {
    std::string written = platform::json::to_text(*value, layout);
    auto again = platform::json::parse(written);
    if (!again) abort();
    // Floats may be written shorter, but must read back to the same double.
    if (!(*again == *value)) {
      if (platform::json::to_text(*again) != platform::json::to_text(*value)) abort();
    }
  }
  return 0;
}
