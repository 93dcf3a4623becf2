// Feeds arbitrary bytes to the signed envelope check, as if the release
// service had answered with them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update_fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > signed_manifest::MAX_ENVELOPE_BYTES + 64) return -1;
  const std::string_view envelope(reinterpret_cast<const char*>(data), size);
  update_fuzz::check_outcome(envelope, signed_manifest::verify_envelope(update_fuzz::context(), envelope,
                                                                        update_fuzz::kNow));
  return 0;
}
