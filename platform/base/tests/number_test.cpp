/*
 * Checks number formatting and parsing at the edges of each type. Formatting is compared with
 * exact text and then fed back through the parser, so the two must agree with each other; parsing
 * is also tested on its own for accepted syntax, overflow, underflow and error messages.
 */
#include "platform/base/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace platform::base {
namespace {

TEST(FormatFloat, ShortestPlainDecimal) {
    struct Case {
        float value;
        const char* text;
    };
    // Covers the largest float and, with 1e-45f, the smallest subnormal, whose shortest text needs
    // just one significant digit. Comparing text also tells "-0" from "0", which compare equal as
    // numbers.
    const Case cases[] = {
        {14.0f, "14"},       {10.5f, "10.5"},   {0.0f, "0"},          {-0.0f, "-0"},
        {0.1f, "0.1"},       {-2.25f, "-2.25"}, {1e-7f, "0.0000001"}, {1.5e-5f, "0.000015"},
        {1e10f, "10000000000"}, {16777216.0f, "16777216"}, {3.4028235e38f, "340282350000000000000000000000000000000"},
        {1e-45f, "0.000000000000000000000000000000000000000000001"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_float(c.value), c.text) << c.text;
}

TEST(FormatDouble, ShortestPlainDecimal) {
    struct Case {
        double value;
        const char* text;
    };
    // 0.30000000000000004 needs all 17 digits, since "0.3" reads back as a neighbouring value.
    const Case cases[] = {
        {42.0, "42"},   {42.5, "42.5"}, {0.1, "0.1"}, {1e21, "1000000000000000000000"},
        {1.25e-10, "0.000000000125"}, {123456789.125, "123456789.125"}, {0.30000000000000004, "0.30000000000000004"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_double(c.value), c.text) << c.text;
}

TEST(FormatFloat, ReadsBackToTheSameValue) {
    // A sweep over many magnitudes, including subnormals.
    for (float v = 1e-44f; v < 1e38f; v *= 3.7f) {
        // Multiplying by 3.7 gives values with varied digits instead of round ones. The last step
        // may overflow to infinity, which ends the loop as well.
        auto text = format_float(v);
        EXPECT_EQ(text.find('e'), std::string::npos) << text;
        auto back = parse_float(text);
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_EQ(*back, v) << text;
    }
    for (double v = 1e-300; v < 1e300; v *= 17.3) {
        auto back = parse_double(format_double(v));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, v);
    }
}

TEST(ParseDouble, AcceptedSyntax) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        double value;
    };
    // "0.000e999999999" must stay zero: a huge exponent means overflow only when some digit is not
    // zero. Leading zeros, as in "007", are allowed.
    const Case cases[] = {
        {"0", 0.0},         {"+1.5", 1.5},   {"-2", -2.0},     {".5", 0.5},         {"5.", 5.0},
        {"1e3", 1000.0},    {"1E+3", 1000.0}, {"25e-1", 2.5},  {"007", 7.0},        {"inf", inf},
        {"-Infinity", -inf}, {"+INF", inf},  {"1e400", inf},   {"-1e400", -inf},    {"1e-400", 0.0},
        {"0.000e999999999", 0.0}, {"123456789012345678901234567890", 1.2345678901234568e29},
    };
    for (const auto& c : cases) {
        auto v = parse_double(c.text);
        ASSERT_TRUE(v.has_value()) << c.text << ": " << v.error();
        EXPECT_EQ(*v, c.value) << c.text;
    }
    // NaN differs from itself, so it can't be a row in the table above.
    auto nan = parse_double("NaN");
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
    // The sign must survive underflow; EXPECT_EQ would not notice, as -0.0 equals 0.0.
    auto neg_zero = parse_double("-1e-400");
    ASSERT_TRUE(neg_zero.has_value());
    EXPECT_TRUE(std::signbit(*neg_zero));
}

TEST(ParseFloat, RangeIsThatOfFloat) {
    // 1e39 and 1e-50 are ordinary doubles, so these lines show that the limits of float apply.
    EXPECT_EQ(parse_float("1e39").value(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(parse_float("1e-50").value(), 0.0f);
    EXPECT_EQ(parse_float("10.5").value(), 10.5f);
}

TEST(ParseNumbers, RejectsMalformedText) {
    // Includes forms that C's strtod reads at least in part, such as leading space, "0x10" and
    // "nan(1)". The last entry is a digit outside ASCII.
    for (const char* text : {"", " 1", "1 ", "+", "-", ".", "e5", "1e", "1e+", "0x10", "1,5", "--1", "+-1", "1.2.3",
                             "infinit", "nan(1)", "١"}) {
        auto v = parse_double(text);
        EXPECT_FALSE(v.has_value()) << text;
        if (!v) {
            // The message quotes the input unchanged, so empty text gives a bare pair of quotes in
            // front.
            EXPECT_EQ(v.error(), std::string(1, '"').append(text).append("\" is not a valid number"));
        }
        EXPECT_FALSE(parse_float(text).has_value()) << text;
    }
}

TEST(ParseIntegers, StrictDecimal) {
    // The lowest value has no positive counterpart in 64 bits, so reading the digits first and
    // negating afterwards would overflow.
    EXPECT_EQ(parse_int64("-9223372036854775808").value(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(parse_int64("+42").value(), 42);
    EXPECT_EQ(parse_uint64("18446744073709551615").value(), std::numeric_limits<std::uint64_t>::max());
    // One above the maximum is reported as out of range, not as malformed.
    EXPECT_EQ(parse_uint64("18446744073709551616").error(), "\"18446744073709551616\" is out of range");
    for (const char* text : {"", "-", "+-1", "1.0", " 1", "1x", "0x1"}) {
        EXPECT_FALSE(parse_int64(text).has_value()) << text;
        EXPECT_FALSE(parse_uint64(text).has_value()) << text;
    }
    // Kept out of the list above because parse_int64 accepts "-1".
    EXPECT_FALSE(parse_uint64("-1").has_value());
}

}  // namespace
}  // namespace platform::base
