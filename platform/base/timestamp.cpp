/*
 * Converts between RFC 3339 text and seconds since 1970 in UTC, using plain integer arithmetic and
 * no time zone data. Parsing checks the layout, then the ranges, then turns the date into a day
 * number and takes off the offset. Formatting splits seconds into a day and a time of day and goes
 * back through civil_from_days. Times before 1970 are negative, so divisions round down rather
 * than toward zero.
 */
#include "platform/base/timestamp.h"

#include <chrono>

namespace platform::base {
namespace {

// Formatting clamps to these bounds so that the year fits in exactly four digits.
constexpr std::int64_t kMinSeconds = -62167219200;  // 0000-01-01T00:00:00Z
constexpr std::int64_t kMaxSeconds = 253402300799;  // 9999-12-31T23:59:59Z

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, since it indexes the table; the parser tests the month before it calls this.
unsigned days_in_month(std::int64_t y, unsigned m) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// Refuses signs and spaces, which general number parsers may accept. The length is tested before
// any character is read, so a short text fails cleanly. On failure value may hold a partial
// number.
bool digits(std::string_view text, std::size_t pos, std::size_t count, int& value) {
    if (pos + count > text.size()) return false;
    value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

std::string two(unsigned v) {
    return std::string{static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
}

}  // namespace

// Counts years from March, so a leap day comes last in its year and month lengths follow one
// formula. For 1970-01-01 the year becomes 1969: era 4, yoe 369, doy 306, doe 135080, and 4 *
// 146097 + 135080 - 719468 = 0.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Subtracting 399 first makes the division round down for negative years: -1 gives era -1 and
    // yoe 399, never a negative yoe.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, std::int64_t& year, unsigned& month, unsigned& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. On the last day of an era, doe 146096, this
    // is (146096 - 100 + 4 - 1) / 365 = 399, not 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    // mp counts from March as 0, so 10 and 11 are January and February, which belong to the next
    // calendar year.
    month = mp < 10 ? mp + 3 : mp - 9;
    year = y + (month <= 2);
}

std::expected<Timestamp, std::string> parse_rfc3339(std::string_view text) {
    std::string invalid(1, '"');
    invalid.append(text);
    invalid.append("\" is not an RFC 3339 date-time");
    int year, month, day, hour, minute, second;
    // The order matters: the size test comes before the first direct index, and 19 characters
    // cover every fixed position read here.
    if (!digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' || !digits(text, 5, 2, month) ||
        text[7] != '-' || !digits(text, 8, 2, day) || (text[10] != 'T' && text[10] != 't') ||
        !digits(text, 11, 2, hour) || text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' ||
        !digits(text, 17, 2, second)) {
        return std::unexpected(invalid);
    }
    if (month < 1 || month > 12 || day < 1 ||
        static_cast<unsigned>(day) > days_in_month(year, static_cast<unsigned>(month)) || hour > 23 ||
        minute > 59 || second > 60) {
        return std::unexpected(invalid);
    }
    std::size_t pos = 19;
    std::uint32_t nanos = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        std::size_t start = pos;
        // The first digit is worth 100,000,000 ns, so .5 gives 500,000,000. After nine digits
        // scale is 0 and further digits add nothing.
        std::uint32_t scale = 100000000;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            nanos += static_cast<std::uint32_t>(text[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start) return std::unexpected(invalid);
    }
    if (pos >= text.size()) return std::unexpected(invalid);
    std::int64_t offset_seconds = 0;
    if (text[pos] == 'Z' || text[pos] == 'z') {
        ++pos;
    } else if (text[pos] == '+' || text[pos] == '-') {
        int oh, om;
        if (!digits(text, pos + 1, 2, oh) || pos + 3 >= text.size() || text[pos + 3] != ':' ||
            !digits(text, pos + 4, 2, om) || oh > 23 || om > 59) {
            return std::unexpected(invalid);
        }
        offset_seconds = (oh * 60 + om) * 60;
        if (text[pos] == '-') offset_seconds = -offset_seconds;
        pos += 6;
    } else {
        return std::unexpected(invalid);
    }
    if (pos != text.size()) return std::unexpected(invalid);
    std::int64_t days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // Local time is UTC plus the offset, so the offset is subtracted. Second 60 simply carries
    // into the next minute. An offset can push the result just outside years 0 to 9999, which
    // formatting then clamps.
    std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second - offset_seconds;
    return Timestamp{seconds, nanos};
}

std::string format_rfc3339_utc(std::int64_t seconds) {
    if (seconds < kMinSeconds) seconds = kMinSeconds;
    if (seconds > kMaxSeconds) seconds = kMaxSeconds;
    // Rounds down: -1 gives day -1 and rest 86399, which prints as 23:59:59 on 1969-12-31.
    std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    std::int64_t rest = seconds - days * 86400;
    std::int64_t year;
    unsigned month, day;
    civil_from_days(days, year, month, day);
    std::string out;
    out += two(static_cast<unsigned>(year / 100));
    out += two(static_cast<unsigned>(year % 100));
    out += '-' + two(month) + '-' + two(day) + 'T';
    out += two(static_cast<unsigned>(rest / 3600)) + ':' + two(static_cast<unsigned>(rest / 60 % 60)) + ':' +
           two(static_cast<unsigned>(rest % 60)) + 'Z';
    return out;
}

std::string format_rfc3339_utc_millis(std::int64_t seconds, std::uint32_t nanoseconds) {
    std::string out = format_rfc3339_utc(seconds);
    unsigned millis = (nanoseconds / 1000000) % 1000;
    out.pop_back();
    out += '.';
    out += static_cast<char>('0' + millis / 100);
    out += two(millis % 100);
    out += 'Z';
    return out;
}

Timestamp now_utc() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    // Rounds down so that the nanosecond part is never negative: -1 ns becomes second -1 and
    // 999,999,999 ns.
    std::int64_t secs = ns >= 0 ? ns / 1000000000 : -((-ns + 999999999) / 1000000000);
    return Timestamp{secs, static_cast<std::uint32_t>(ns - secs * 1000000000)};
}

}  // namespace platform::base
