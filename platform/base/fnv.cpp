/*
 * Writes a 64-bit value as fixed-width hexadecimal text.
 */
#include "platform/base/fnv.h"

namespace platform::base {

std::string hex16(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(16, '0');
    // Fills from the right, lowest four bits first: 0x1f ends in "1f".
    for (int i = 15; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
        value >>= 4;
    }
    return out;
}

}  // namespace platform::base
