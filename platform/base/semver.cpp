/*
 * Parses, prints and orders semantic versions. parse_semver moves one Reader from left to right
 * through the text: each helper starts at its position and leaves it on the first character it did
 * not take, which the parser then checks as a separator. Pre-release and build identifiers stay
 * strings, so they print exactly as read and may hold numbers of any length. The ordering relies
 * on the leading-zero check made while parsing pre-releases.
 */
#include "platform/base/semver.h"

#include <algorithm>
#include <charconv>

#include "platform/base/ascii.h"

namespace platform::base {
namespace {


bool is_identifier_char(char c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// False for an empty string, which would otherwise pass as a number.
bool all_digits(std::string_view s) {
    for (char c : s) {
        if (!is_ascii_digit(c)) return false;
    }
    return !s.empty();
}

// Bytes outside printable ASCII are shown by value, so a message stays readable and valid text
// even when the input is cut inside a UTF-8 sequence: 0xC3 appears as "byte 195".
std::string describe_char(char c, std::size_t position) {
    std::string shown = (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F)
                            ? std::string("'") + c + "'"
                            : "byte " + std::to_string(static_cast<unsigned char>(c));
    return "unexpected character " + shown + " at position " + std::to_string(position);
}

struct Reader {
    std::string_view text;
    std::size_t pos = 0;
};

std::expected<std::uint64_t, std::string> read_number(Reader& r, const char* what) {
    std::size_t start = r.pos;
    while (r.pos < r.text.size() && is_ascii_digit(r.text[r.pos])) ++r.pos;
    if (r.pos == start) {
        if (r.pos >= r.text.size()) return std::unexpected(std::string("unexpected end of input while parsing ") + what);
        return std::unexpected(describe_char(r.text[r.pos], r.pos) + " while parsing " + what);
    }
    std::string_view digits = r.text.substr(start, r.pos - start);
    // A lone "0" is fine, "01" is not.
    if (digits.size() > 1 && digits.front() == '0') {
        return std::unexpected(std::string("invalid leading zero in ") + what);
    }
    std::uint64_t value = 0;
    // The digits were checked above, so overflow is the one way this can fail:
    // 18446744073709551615 still fits, one more does not.
    auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (result.ec != std::errc()) return std::unexpected(std::string("value of ") + what + " exceeds the 64-bit range");
    return value;
}

// Expects the position just after the "-" or "+" and reads identifiers until one is not followed
// by a dot. An empty one is an error wherever it stands: "1.0.0-" ends too early, and "1.0.0-a..b"
// fails at position 8, on the second dot.
std::expected<std::vector<std::string>, std::string> read_identifiers(Reader& r, bool prerelease) {
    const char* what = prerelease ? "pre-release identifier" : "build metadata";
    std::vector<std::string> out;
    for (;;) {
        std::size_t start = r.pos;
        while (r.pos < r.text.size() && is_identifier_char(r.text[r.pos])) ++r.pos;
        std::string_view id = r.text.substr(start, r.pos - start);
        if (id.empty()) {
            if (r.pos >= r.text.size()) return std::unexpected(std::string("empty ") + what);
            return std::unexpected(describe_char(r.text[r.pos], r.pos) + " while parsing " + what);
        }
        // Applies to purely numeric pre-release identifiers: "01" fails, while "0a" passes, and so
        // does "001" as build metadata.
        if (prerelease && id.size() > 1 && id.front() == '0' && all_digits(id)) {
            return std::unexpected("invalid leading zero in pre-release identifier");
        }
        out.emplace_back(id);
        if (r.pos < r.text.size() && r.text[r.pos] == '.') {
            ++r.pos;
            continue;
        }
        return out;
    }
}

// Compares digits as text rather than converting them, so numbers beyond 64 bits work too: "10" is
// above "9" because it is longer, and at equal length text order is numeric order.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
    bool a_num = all_digits(a);
    bool b_num = all_digits(b);
    if (a_num && b_num) {
        // No leading zeros, so the longer number is the larger.
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    if (a_num) return std::strong_ordering::less;
    if (b_num) return std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '.';
        out += parts[i];
    }
    return out;
}

}  // namespace

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
    if (text.empty()) return std::unexpected(std::string("empty string, expected a semantic version"));
    Reader r{text};
    SemVer v;
    const char* names[] = {"major version number", "minor version number", "patch version number"};
    // Pointers into `v`, in the same order as `names`, let one loop fill the three numbers.
    std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
    for (int k = 0; k < 3; ++k) {
        auto n = read_number(r, names[k]);
        if (!n) return std::unexpected(n.error());
        *fields[k] = *n;
        if (k < 2) {
            // Names the number that should come next, so "1.2" and "1.2." both report the end of
            // input at the patch version number.
            if (r.pos >= text.size()) return std::unexpected(std::string("unexpected end of input while parsing ") + names[k + 1]);
            if (text[r.pos] != '.') return std::unexpected(describe_char(text[r.pos], r.pos) + " after " + names[k]);
            ++r.pos;
        }
    }
    if (r.pos < text.size() && text[r.pos] == '-') {
        ++r.pos;
        auto ids = read_identifiers(r, true);
        if (!ids) return std::unexpected(ids.error());
        v.prerelease = std::move(*ids);
    }
    // Must come after the pre-release: "+" ends an identifier but "-" is part of one, so in
    // "1.0.0+a-b" the build metadata is "a-b".
    if (r.pos < text.size() && text[r.pos] == '+') {
        ++r.pos;
        auto ids = read_identifiers(r, false);
        if (!ids) return std::unexpected(ids.error());
        v.build = std::move(*ids);
    }
    if (r.pos < text.size()) {
        return std::unexpected(describe_char(text[r.pos], r.pos) + " after the version");
    }
    return v;
}

std::string to_string(const SemVer& version) {
    std::string out = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                      std::to_string(version.patch);
    if (!version.prerelease.empty()) {
        out += '-';
        out += join(version.prerelease);
    }
    if (!version.build.empty()) {
        out += '+';
        out += join(version.build);
    }
    return out;
}

std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    if (a.prerelease.empty() || b.prerelease.empty()) {
        // A release ranks above any of its pre-releases.
        return a.prerelease.empty() <=> b.prerelease.empty();
    }
    std::size_t n = std::min(a.prerelease.size(), b.prerelease.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (auto c = compare_identifier(a.prerelease[i], b.prerelease[i]); c != 0) return c;
    }
    // All shared identifiers are equal here, so the longer list wins: "alpha" is below "alpha.1".
    return a.prerelease.size() <=> b.prerelease.size();
}

std::strong_ordering compare_with_build(const SemVer& a, const SemVer& b) {
    if (auto order = compare_precedence(a, b); order != 0) return order;
    if (a.build.empty() || b.build.empty()) return !a.build.empty() <=> !b.build.empty();
    // Borrows the pre-release comparison: with all numbers zero and both lists non-empty, the
    // identifiers alone decide.
    SemVer x, y;
    x.prerelease = a.build;
    y.prerelease = b.build;
    return compare_precedence(x, y);
}

}  // namespace platform::base
