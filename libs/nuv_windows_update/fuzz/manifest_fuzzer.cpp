// Treats arbitrary bytes as a release description and signs it with a key the
// checking context trusts, so that the manifest reader and every rule behind
// the signature see the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "update_fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > signed_manifest::MAX_PAYLOAD_BYTES + 64) return -1;
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  const std::string envelope = update_fuzz::signed_envelope(payload);
  update_fuzz::check_outcome(envelope, signed_manifest::verify_envelope(update_fuzz::context(), envelope,
                                                                        update_fuzz::kNow));
  return 0;
}
