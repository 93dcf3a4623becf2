/*
 * Draws all its randomness through random_bytes; the other two functions turn those bytes into
 * characters or numbers, discard values that would favour some results, and hand on its error
 * unchanged.
 */
#include "platform/base/random.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace platform::base {

std::expected<void, std::string> random_bytes(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        // getrandom may deliver fewer bytes than asked for, so each call continues at `done`; a
        // call interrupted by a signal is simply repeated.
        ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(std::string("The secure random source failed: ") + std::strerror(errno) + ".");
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

std::expected<std::string, std::string> random_alphanumeric(std::size_t length) {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    out.reserve(length);
    std::uint8_t buffer[64];
    while (out.size() < length) {
        if (auto ok = random_bytes(buffer); !ok) return std::unexpected(ok.error());
        for (std::uint8_t b : buffer) {
            // 248 = 4 * 62: rejecting larger bytes keeps the draw uniform.
            if (b < 248 && out.size() < length) out += kChars[b % 62];
        }
    }
    return out;
}

std::expected<std::uint64_t, std::string> random_below(std::uint64_t bound) {
    if (bound == 0) return std::unexpected(std::string("The bound of a random draw must be positive."));
    // The largest multiple of `bound` that fits, so each remainder is equally likely below it. For
    // bound 10, UINT64_MAX ends in 5, and the six highest values are drawn again.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
    for (;;) {
        std::uint64_t v = 0;
        if (auto ok = random_bytes(std::span(reinterpret_cast<std::uint8_t*>(&v), sizeof v)); !ok) {
            return std::unexpected(ok.error());
        }
        if (v < limit) return v % bound;
    }
}

}  // namespace platform::base
