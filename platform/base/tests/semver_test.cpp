/*
 * Checks version parsing, printing and ordering against fixed texts. parse_semver yields either a
 * version or an error string, and each test starts from it: one prints the result back and reads
 * its fields, one pins the exact error texts, and one compares versions listed in rising order.
 * The tests share no state, but a parser fault can fail the ordering test too.
 */
#include "platform/base/semver.h"

#include <gtest/gtest.h>

namespace platform::base {
namespace {

TEST(SemVer, ParsesAndPrintsCanonically) {
    // Printing must give back the same text, so the samples hold spellings that are easily
    // altered: 007 in build metadata keeps its zeros, 0a is allowed because it is not all digits,
    // and 18446744073709551615 is the largest 64-bit value.
    for (const char* text : {"0.0.0", "1.17.127", "1.18.0-beta.1", "1.0.0-alpha-1.0.x-y", "1.0.0+build.007",
                             "1.0.0-rc.1+sha.5114f85", "18446744073709551615.0.0", "1.0.0-0a"}) {
        auto v = parse_semver(text);
        ASSERT_TRUE(v.has_value()) << text << ": " << v.error();
        EXPECT_EQ(to_string(*v), text);
    }
    auto v = parse_semver("1.2.3-beta.4+exp.sha").value();
    EXPECT_EQ(v.major, 1u);
    EXPECT_EQ(v.minor, 2u);
    EXPECT_EQ(v.patch, 3u);
    EXPECT_EQ(v.prerelease, (std::vector<std::string>{"beta", "4"}));
    EXPECT_EQ(v.build, (std::vector<std::string>{"exp", "sha"}));
}

TEST(SemVer, RejectsInvalidText) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "empty string, expected a semantic version"},
        {"v1.0.0", "unexpected character 'v' at position 0 while parsing major version number"},
        {"1.0", "unexpected end of input while parsing patch version number"},
        {"1.0.0.0", "unexpected character '.' at position 5 after the version"},
        {"01.0.0", "invalid leading zero in major version number"},
        {"1.00.0", "invalid leading zero in minor version number"},
        {"1.0.0-01", "invalid leading zero in pre-release identifier"},
        {"1.0.0-", "empty pre-release identifier"},
        {"1.0.0-a..b", "unexpected character '.' at position 8 while parsing pre-release identifier"},
        {"1.0.0+", "empty build metadata"},
        {"1.0.0 ", "unexpected character ' ' at position 5 after the version"},
        {"1.0.0-a_b", "unexpected character '_' at position 7 after the version"},
        {"18446744073709551616.0.0", "value of major version number exceeds the 64-bit range"},
        {"1,0.0", "unexpected character ',' at position 1 after major version number"},
    };
    for (const auto& c : cases) {
        auto v = parse_semver(c.text);
        ASSERT_FALSE(v.has_value()) << c.text;
        EXPECT_EQ(v.error(), c.error) << c.text;
    }
}

TEST(SemVer, PrecedenceFollowsTheOrderingRules) {
    // Each is lower than the next.
    const char* ordered[] = {"1.0.0-alpha",      "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                             "1.0.0-beta.2",     "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
                             "1.0.1",            "1.1.0",         "1.17.127",         "1.18.0-beta.1",
                             "1.18.0",           "2.0.0",         "10.0.0"};
    for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
        auto a = parse_semver(ordered[i]).value();
        auto b = parse_semver(ordered[i + 1]).value();
        EXPECT_TRUE(compare_precedence(a, b) < 0) << ordered[i] << " < " << ordered[i + 1];
        EXPECT_TRUE(compare_precedence(b, a) > 0) << ordered[i + 1] << " > " << ordered[i];
    }
    // Build metadata has no say in precedence but counts for equality, so a result of 0 does not
    // mean that two versions are equal.
    auto a = parse_semver("1.0.0+a").value();
    auto b = parse_semver("1.0.0+b").value();
    EXPECT_TRUE(compare_precedence(a, b) == 0);
    EXPECT_NE(a, b);
    // Numeric identifiers compare by value, 2 before 10, where text order would put 10 first.
    EXPECT_TRUE(compare_precedence(parse_semver("1.0.0-2").value(), parse_semver("1.0.0-10").value()) < 0);
    EXPECT_TRUE(compare_precedence(parse_semver("1.0.0-1").value(), parse_semver("1.0.0-a").value()) < 0);
}

}  // namespace
}  // namespace platform::base
