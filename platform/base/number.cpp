/*
 * Formats floating-point numbers as short plain decimal text that reads back to the same value,
 * and parses decimal text strictly, with errors that quote the input. For formatting,
 * std::to_chars picks the digits and expand_exponent removes any exponent. Floating-point parsing
 * checks the whole syntax by hand, leaves the conversion to std::from_chars, and settles overflow
 * and underflow from the magnitude noted during the check. Integers go to from_chars after a look
 * at the sign.
 */
#include "platform/base/number.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "platform/base/ascii.h"

namespace platform::base {
namespace {

// Turns the scientific or fixed text of std::to_chars into plain decimal.
std::string expand_exponent(std::string_view text) {
    std::string out;
    if (!text.empty() && text.front() == '-') {
        out.push_back('-');
        text.remove_prefix(1);
    }
    std::size_t e = text.find_first_of("eE");
    if (e == std::string_view::npos) {
        out.append(text);
        return out;
    }
    std::string_view mantissa = text.substr(0, e);
    int exponent = 0;
    std::string_view exp_text = text.substr(e + 1);
    // from_chars does not accept a leading '+' and would leave the exponent at 0.
    if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

    // The mantissa is held as bare digits plus the place of the point: "1.5e-07" gives "15" and 1,
    // and the exponent then moves the point to -6.
    std::string digits;
    int point = 0;  // digits before the decimal point
    bool seen_point = false;
    for (char c : mantissa) {
        if (c == '.') {
            seen_point = true;
            continue;
        }
        digits.push_back(c);
        if (!seen_point) ++point;
    }
    point += exponent;
    const std::size_t start = out.size();
    // The point lies left of all digits: for -6, six zeros go before "15", giving 0.00000015.
    if (point <= 0) {
        out.append("0.");
        out.append(static_cast<std::size_t>(-point), '0');
        out.append(digits);
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        // "1e+20" has one digit and its point at 21, so 20 zeros follow.
        out.append(digits);
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        std::string_view d = digits;
        out.append(d.substr(0, static_cast<std::size_t>(point)));
        out.push_back('.');
        out.append(d.substr(static_cast<std::size_t>(point)));
    }
    // Trim trailing zeros of a fraction, and a bare point.
    if (out.find('.', start) != std::string::npos) {
        while (out.size() > start && out.back() == '0') out.pop_back();
        if (out.size() > start && out.back() == '.') out.pop_back();
    }
    return out;
}

// NaN and the infinities are handled before to_chars so that their spelling is fixed here;
// parse_floating accepts all three texts.
template <typename T>
std::string format_shortest(T value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return expand_exponent(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

// Folds only `a`; `b` must already be in lower case.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}


// The text between double quotes.
std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    out.append(text);
    out.push_back('"');
    return out;
}

std::string invalid_number(std::string_view text) { return quoted(text) + " is not a valid number"; }

// Accepts an optional sign, then inf, infinity or nan in any case, or digits with an optional
// point and exponent. Spaces, empty text and a lone "." are errors. A value too large or too small
// for T is not an error: it becomes infinity or zero.
template <typename T>
std::expected<T, std::string> parse_floating(std::string_view text) {
    std::string_view body = text;
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
        return negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
    }
    if (equals_ignoring_case(body, "nan")) {
        return negative ? -std::numeric_limits<T>::quiet_NaN() : std::numeric_limits<T>::quiet_NaN();
    }
    // Check the syntax and estimate the decimal magnitude for out-of-range values.
    std::size_t i = 0;
    std::size_t int_digits = 0;
    std::size_t frac_digits = 0;
    long long leading_magnitude = 0;  // position of the first non-zero digit
    bool nonzero_seen = false;
    long long position = 0;
    while (i < body.size() && is_ascii_digit(body[i])) {
        if (!nonzero_seen && body[i] != '0') {
            nonzero_seen = true;
            leading_magnitude = 0;
        }
        if (nonzero_seen) ++leading_magnitude;
        ++int_digits;
        ++i;
    }
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && is_ascii_digit(body[i])) {
            --position;
            if (!nonzero_seen && body[i] != '0') {
                nonzero_seen = true;
                // In 0.05 the 5 is at position -2, so the magnitude is -1; 123.4 has magnitude 3.
                // A number of magnitude m is at least 10^(m-1) and below 10^m.
                leading_magnitude = position + 1;
            }
            ++frac_digits;
            ++i;
        }
    }
    if (int_digits + frac_digits == 0) return std::unexpected(invalid_number(text));
    long long exponent = 0;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
            exp_negative = body[i] == '-';
            ++i;
        }
        std::size_t exp_start = i;
        while (i < body.size() && is_ascii_digit(body[i])) {
            // Stops growing at nine digits, so a long exponent cannot overflow; by then it is far
            // outside the range of T.
            if (exponent < 100000000) exponent = exponent * 10 + (body[i] - '0');
            ++i;
        }
        // Refuses an exponent without digits, such as "1e" or "1e+".
        if (i == exp_start) return std::unexpected(invalid_number(text));
        if (exp_negative) exponent = -exponent;
    }
    if (i != body.size()) return std::unexpected(invalid_number(text));

    T value{};
    auto result = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // The error code does not say which way the value is out of range. 1e400 has 1 + 400 =
        // 401, so it is infinity; 1e-400 has -399, so it is zero.
        bool overflow = nonzero_seen && leading_magnitude + exponent > 0;
        value = overflow ? std::numeric_limits<T>::infinity() : T(0);
    } else if (result.ec != std::errc() || result.ptr != body.data() + body.size()) {
        // "5." is not read whole by from_chars; read it without the point.
        std::string copy(body);
        std::size_t point = copy.find('.');
        // Drops the point only when no digit follows it, which keeps the value: "5.e3" becomes
        // "5e3".
        if (point != std::string::npos && (point + 1 == copy.size() || !is_ascii_digit(copy[point + 1]))) {
            copy.erase(point, 1);
            result = std::from_chars(copy.data(), copy.data() + copy.size(), value, std::chars_format::general);
            if (result.ec == std::errc::result_out_of_range) {
                bool overflow = nonzero_seen && leading_magnitude + exponent > 0;
                value = overflow ? std::numeric_limits<T>::infinity() : T(0);
            } else if (result.ec != std::errc() || result.ptr != copy.data() + copy.size()) {
                return std::unexpected(invalid_number(text));
            }
        } else {
            return std::unexpected(invalid_number(text));
        }
    }
    // The sign was set aside because from_chars refuses '+'; putting it back here also turns "-0"
    // into negative zero.
    return negative ? -value : value;
}

}  // namespace

// Each type is formatted as itself: 0.1f gives "0.1", while widened to double it would give
// "0.10000000149011612".
std::string format_float(float value) { return format_shortest(value); }
std::string format_double(double value) { return format_shortest(value); }

// Reading straight into float rounds once, and makes 1e39 infinity although a double could hold
// it.
std::expected<float, std::string> parse_float(std::string_view text) { return parse_floating<float>(text); }
std::expected<double, std::string> parse_double(std::string_view text) { return parse_floating<double>(text); }

std::expected<std::int64_t, std::string> parse_int64(std::string_view text) {
    std::string_view body = text;
    if (!body.empty() && body.front() == '+') body.remove_prefix(1);
    // "+-5" must be refused here: with the '+' removed, from_chars would read it as -5.
    if (body.empty() || !(is_ascii_digit(body.front()) || (body.front() == '-' && text.front() != '+'))) {
        return std::unexpected(invalid_number(text));
    }
    std::int64_t value = 0;
    auto result = std::from_chars(body.data(), body.data() + body.size(), value);
    // Overflow is tested before leftover characters, so too many digits followed by letters are
    // reported as out of range.
    if (result.ec == std::errc::result_out_of_range) {
        return std::unexpected(quoted(text) + " is out of range");
    }
    // "12x" converts to 12 without an error code; only the end pointer shows that the 'x' was left
    // over.
    if (result.ec != std::errc() || result.ptr != body.data() + body.size()) {
        return std::unexpected(invalid_number(text));
    }
    return value;
}

std::expected<std::uint64_t, std::string> parse_uint64(std::string_view text) {
    std::string_view body = text;
    if (!body.empty() && body.front() == '+') body.remove_prefix(1);
    // Requiring a digit first refuses every '-', even in "-0".
    if (body.empty() || !is_ascii_digit(body.front())) return std::unexpected(invalid_number(text));
    std::uint64_t value = 0;
    auto result = std::from_chars(body.data(), body.data() + body.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        return std::unexpected(quoted(text) + " is out of range");
    }
    if (result.ec != std::errc() || result.ptr != body.data() + body.size()) {
        return std::unexpected(invalid_number(text));
    }
    return value;
}

}  // namespace platform::base
