// Reads arbitrary bytes as a message body between the editor, the broker and
// the worker, and checks that an accepted message writes back to a body that
// reads as the same message.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "nuv_windows_update/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  auto message = helper::decode_message(body);
  if (!message) return 0;
  auto written = helper::encode_message(*message);
  if (!written) return 0;
  auto again = helper::decode_message(*written);
  if (!again || !(*again == *message)) {
    std::fprintf(stderr, "a message reads differently once written: %s\n", written->c_str());
    std::abort();
  }
  return 0;
}
