// Semantic versions (SemVer 2.0.0): parsing, canonical text and precedence.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace platform::base {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    // Dot-separated identifiers after "-"; empty for a release.
    std::vector<std::string> prerelease;
    // Dot-separated identifiers after "+"; never affects precedence.
    std::vector<std::string> build;

    // Field-by-field equality (build metadata included).
    bool operator==(const SemVer&) const = default;
};

// Reads "MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]": numbers without leading
// zeros, no prefix such as "v", no white space. The error describes what is
// wrong, e.g. "unexpected character 'v' at position 0".
std::expected<SemVer, std::string> parse_semver(std::string_view text);

// The canonical text, e.g. "1.18.0-beta.1+build.5".
std::string to_string(const SemVer& version);

// Precedence: numbers compared numerically; a pre-release is lower than the
// release; pre-release identifiers compared in order (numeric ones
// numerically and lower than alphanumeric ones, which compare in ASCII
// order; a shorter list that is a prefix is lower). Build metadata is ignored.
std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

// Precedence, then build metadata as the last tie-break: no build metadata
// ranks lowest, identifiers compare as pre-release identifiers do. Versions
// that differ only in build metadata are never equal here.
std::strong_ordering compare_with_build(const SemVer& a, const SemVer& b);

}  // namespace platform::base
