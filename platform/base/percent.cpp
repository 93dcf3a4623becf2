/*
 * Converts bytes to and from percent-encoded text and checks byte strings for UTF-8. Both decoders
 * run the same loop: the lenient one passes no place for an error and keeps malformed escapes,
 * while the strict one passes an offset and drops the output once that offset is set. Decoding
 * yields raw bytes that need not be UTF-8, which is_valid_utf8 can tell.
 */
#include "platform/base/percent.h"

#include <cstdint>

namespace platform::base {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_ascii_alnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Decodes; returns the offset of the first malformed escape via `bad`.
std::string decode(std::string_view text, std::size_t* bad) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // -1 stands for a missing digit as well as a wrong one, so the "%" that ends "100%" is
            // malformed and nothing past the end is read.
            int hi = i + 1 < text.size() ? hex_value(text[i + 1]) : -1;
            int lo = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                // Decoded bytes are not scanned again: "%2541" gives "%41", not "A".
                i += 2;
                continue;
            }
            // npos means no error so far, so the caller must start with it; later errors leave the
            // first offset in place.
            if (bad != nullptr && *bad == std::string_view::npos) *bad = i;
        }
        out += text[i];
    }
    return out;
}

}  // namespace

std::string percent_decode(std::string_view text) { return decode(text, nullptr); }

std::expected<std::string, std::string> percent_decode_strict(std::string_view text) {
    std::size_t bad = std::string_view::npos;
    std::string out = decode(text, &bad);
    if (bad != std::string_view::npos) {
        return std::unexpected("Invalid percent escape at offset " + std::to_string(bad) + ".");
    }
    return out;
}

std::string percent_encode(std::string_view bytes, std::string_view keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        // Bytes from 0x80 up are escaped even when `keep` lists them.
        if (is_ascii_alnum(c) || (c < 0x80 && keep.find(ch) != std::string_view::npos)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    auto at = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[k]); };
    while (i < n) {
        std::uint8_t c = at(i);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        // The lead byte narrows the range of the second byte: after 0xE0 it starts at 0xA0 (no
        // overlongs), after 0xED it ends at 0x9F (no surrogates).
        std::uint8_t lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (i + len > n) return false;
        std::uint8_t second = at(i + 1);
        if (second < lo || second > hi) return false;
        for (std::size_t k = 2; k < len; ++k) {
            if ((at(i + k) & 0xC0) != 0x80) return false;
        }
        i += len;
    }
    return true;
}

}  // namespace platform::base
