// RFC 3339 date-times and UTC timestamps.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace platform::base {

struct Timestamp {
    // Whole seconds since 1970-01-01T00:00:00Z (negative before it).
    std::int64_t seconds = 0;
    // Fraction of the second, 0 to 999,999,999 (finer digits are dropped).
    std::uint32_t nanoseconds = 0;

    bool operator==(const Timestamp&) const = default;
};

// Reads an RFC 3339 date-time: full date, "T" (or "t"), full time with an
// optional fraction of a second, then "Z" (or "z") or a numeric offset
// "+hh:mm"/"-hh:mm". Dates and times are range-checked (month lengths,
// leap years); a leap second (":60") is accepted and counted as the next
// second. The result is the instant in UTC.
std::expected<Timestamp, std::string> parse_rfc3339(std::string_view text);

// "YYYY-MM-DDTHH:MM:SSZ" for years 0 to 9999 (clamped to that range).
std::string format_rfc3339_utc(std::int64_t seconds);
// Same with a fraction of the second: "YYYY-MM-DDTHH:MM:SS.mmmZ" (milliseconds).
std::string format_rfc3339_utc_millis(std::int64_t seconds, std::uint32_t nanoseconds);

// The current time.
Timestamp now_utc();

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);
void civil_from_days(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day);

}  // namespace platform::base
