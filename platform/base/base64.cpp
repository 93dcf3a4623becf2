/*
 * Converts bytes to base64 and back through one alphabet and the inverse table derived from it at
 * compile time. Encoding turns three bytes into four symbols and pads what is left over. Decoding
 * checks the length and then every symbol before it produces output, so the bit work can use table
 * values without testing them.
 */
#include "platform/base/base64.h"

#include <array>
#include <cstdint>

namespace platform::base {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a character to its place in kAlphabet. The others hold -1, not 0, because 0 is the value of
// 'A'; '=' is among them, which is how misplaced padding is noticed.
constexpr std::array<std::int8_t, 256> make_table() {
    std::array<std::int8_t, 256> table{};
    for (auto& v : table) v = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr auto kTable = make_table();

std::string symbol_error(unsigned char c, std::size_t offset) {
    return "Invalid base64 symbol " + std::to_string(c) + " at offset " + std::to_string(offset) + ".";
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
    out.reserve(base64_encoded_length(bytes.size()));
    std::size_t i = 0;
    // Goes through unsigned char, since a signed char from 0x80 up would spread its sign over the
    // bits of the other bytes.
    auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        // "Man" is 0x4D616E, which splits into 19, 22, 5 and 46: "TWFu".
        std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += kAlphabet[v & 63];
    }
    std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        std::uint32_t v = byte(i) << 16;
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += "==";
    } else if (rest == 2) {
        std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8;
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += '=';
    }
    return out;
}

std::expected<std::string, std::string> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::unexpected("Invalid base64 length " + std::to_string(text.size()) + ": not a multiple of 4.");
    }
    std::size_t padding = 0;
    // Non-empty text has at least four characters by now, so size() - 2 is in range. A third '='
    // counts as data and is refused below: "A===" fails at offset 1.
    if (!text.empty() && text.back() == '=') {
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    }
    const std::size_t data_end = text.size() - padding;
    for (std::size_t k = 0; k < data_end; ++k) {
        unsigned char c = static_cast<unsigned char>(text[k]);
        if (kTable[c] < 0) {
            if (c == '=') return std::unexpected("Invalid base64 padding at offset " + std::to_string(k) + ".");
            return std::unexpected(symbol_error(c, k));
        }
    }
    std::string out;
    out.reserve(text.size() / 4 * 3);
    auto value = [&](std::size_t k) { return static_cast<std::uint32_t>(kTable[static_cast<unsigned char>(text[k])]); };
    std::size_t i = 0;
    for (; i + 4 <= data_end; i += 4) {
        std::uint32_t v = value(i) << 18 | value(i + 1) << 12 | value(i + 2) << 6 | value(i + 3);
        out += static_cast<char>(v >> 16 & 0xFF);
        out += static_cast<char>(v >> 8 & 0xFF);
        out += static_cast<char>(v & 0xFF);
    }
    if (padding == 2) {
        std::uint32_t v = value(i) << 18 | value(i + 1) << 12;
        // Two symbols carry 12 bits for one byte, so the low 4 must be zero: "TQ==" gives "M",
        // while "TR==" would give the same byte and is refused.
        if ((v & 0xFFFF) != 0) {
            return std::unexpected("Invalid base64 last symbol at offset " + std::to_string(i + 1) +
                                   ": its unused bits are not zero.");
        }
        out += static_cast<char>(v >> 16 & 0xFF);
    } else if (padding == 1) {
        std::uint32_t v = value(i) << 18 | value(i + 1) << 12 | value(i + 2) << 6;
        // Three symbols carry 18 bits for two bytes, which leaves 2 that must be zero.
        if ((v & 0xFF) != 0) {
            return std::unexpected("Invalid base64 last symbol at offset " + std::to_string(i + 2) +
                                   ": its unused bits are not zero.");
        }
        out += static_cast<char>(v >> 16 & 0xFF);
        out += static_cast<char>(v >> 8 & 0xFF);
    }
    return out;
}

}  // namespace platform::base
