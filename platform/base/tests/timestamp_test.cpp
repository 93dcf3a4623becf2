/*
 * Checks RFC 3339 parsing and formatting against known pairs of text and Unix seconds. Tables
 * cover accepted and refused input, and formatted seconds are parsed back, so parser and formatter
 * also check each other. Only the last check reads the real clock.
 */
#include "platform/base/timestamp.h"

#include <gtest/gtest.h>

namespace platform::base {
namespace {

TEST(Rfc3339, ParsesDateTimes) {
    struct Case {
        const char* text;
        std::int64_t seconds;
        std::uint32_t nanos;
    };
    // The offset rows name one instant: 14:34:56 less 2 hours and 07:04:56 plus 5 hours 30 minutes
    // are both 12:34:56 UTC. Fraction digits after the ninth are cut, not rounded, and second 60
    // at the end of 2016 gives the first second of 2017.
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0, 0},
        {"2026-03-01T12:34:56Z", 1772368496, 0},
        {"2026-03-01t12:34:56z", 1772368496, 0},
        {"2026-03-01T14:34:56+02:00", 1772368496, 0},
        {"2026-03-01T07:04:56-05:30", 1772368496, 0},
        {"2026-03-01T12:34:56.5Z", 1772368496, 500000000},
        {"2026-03-01T12:34:56.123456789123Z", 1772368496, 123456789},
        {"2024-02-29T00:00:00Z", 1709164800, 0},
        {"1969-12-31T23:59:59Z", -1, 0},
        {"0000-01-01T00:00:00Z", -62167219200, 0},
        {"9999-12-31T23:59:59Z", 253402300799, 0},
        {"2016-12-31T23:59:60Z", 1483228800, 0},
    };
    for (const auto& c : cases) {
        auto t = parse_rfc3339(c.text);
        ASSERT_TRUE(t.has_value()) << c.text << ": " << t.error();
        EXPECT_EQ(t->seconds, c.seconds) << c.text;
        EXPECT_EQ(t->nanoseconds, c.nanos) << c.text;
    }
}

TEST(Rfc3339, RejectsOtherText) {
    // Near misses: 2025 has no 29 February, a dot needs a digit after it, and an offset needs its
    // colon.
    for (const char* text : {"", "2026-03-01", "2026-03-01T12:34:56", "2026-03-01 12:34:56Z", "2026-3-01T12:34:56Z",
                             "2026-13-01T00:00:00Z", "2026-00-01T00:00:00Z", "2025-02-29T00:00:00Z",
                             "2026-04-31T00:00:00Z", "2026-03-01T24:00:00Z", "2026-03-01T12:60:00Z",
                             "2026-03-01T12:34:61Z", "2026-03-01T12:34:56.Z", "2026-03-01T12:34:56+0200",
                             "2026-03-01T12:34:56+24:00", "2026-03-01T12:34:56Zx", " 2026-03-01T12:34:56Z",
                             "+2026-03-01T12:34:56Z", "2026-03-01T12:34:56+02:00:00"}) {
        auto t = parse_rfc3339(text);
        ASSERT_FALSE(t.has_value()) << text;
        EXPECT_EQ(t.error(), std::string(1, '"').append(text).append("\" is not an RFC 3339 date-time"));
    }
}

TEST(Rfc3339, FormatsUtc) {
    struct Case {
        std::int64_t seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {1772368496, "2026-03-01T12:34:56Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {253402300799, "9999-12-31T23:59:59Z"},
        {-62167219200, "0000-01-01T00:00:00Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_rfc3339_utc(c.seconds), c.text);
        EXPECT_EQ(parse_rfc3339(c.text)->seconds, c.seconds);
    }
    // 7,000,000 ns are 7 ms, which must be padded to three digits.
    EXPECT_EQ(format_rfc3339_utc_millis(1772368496, 7000000), "2026-03-01T12:34:56.007Z");
    // Every day across several leap cycles survives a round trip.
    for (std::int64_t day = -719468; day < 2932896; day += 211) {
        // The days run from 0000-03-01 to before 9999-12-31, where formatting does not clamp, and
        // 3723 seconds make the time 01:02:03, so swapped fields would show.
        std::int64_t s = day * 86400 + 3723;
        EXPECT_EQ(parse_rfc3339(format_rfc3339_utc(s))->seconds, s);
    }
    EXPECT_GT(now_utc().seconds, 1700000000);
}

}  // namespace
}  // namespace platform::base
