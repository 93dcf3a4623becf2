/*
 * Checks the shared chart helpers against tables of literal inputs and expected results: reading
 * numbers, writing them, cutting text into lines and measuring its width. The tests share no
 * state, so their order does not matter. The layout tests of single charts build their expected
 * positions on the same widths, so a change here moves those too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plovex_diagrams/charts/chart_common.h"

namespace charts = plovex_diagrams::charts;

TEST(ChartText, NumbersReadFiniteDecimalsOnly) {
  struct Case {
    std::string text;
    std::optional<double> value;
  } cases[] = {
      {"12", 12},         {"+3.5", 3.5},        {"-0.25", -0.25},    {".5", 0.5},      {"5.", 5},
      {"1e3", 1000},      {"1E-2", 0.01},       {"inf", std::nullopt}, {"NaN", std::nullopt},
      {"Infinity", std::nullopt}, {"1e999", std::nullopt}, {std::string(400, '9'), std::nullopt},
      {"", std::nullopt}, {".", std::nullopt},  {"1,5", std::nullopt}, {" 1", std::nullopt}, {"0x10", std::nullopt},
      {"1e", std::nullopt}, {"++1", std::nullopt},
  };
  // Both sides are optionals, so a rejected text must equal nullopt; a result of 0 would not pass
  // for a failure.
  for (const auto& c : cases) EXPECT_EQ(charts::read_number(c.text), c.value) << c.text;
}

TEST(ChartText, NumbersWithWords) {
  const double inf = std::numeric_limits<double>::infinity();
  for (const char* word : {"inf", "INF", "+Infinity", "infinity"}) EXPECT_EQ(charts::read_any_number(word), inf) << word;
  EXPECT_EQ(charts::read_any_number("-inf"), -inf);
  for (const char* word : {"nan", "NaN", "-nan"}) {
    // NaN compares unequal to itself, so the value is unwrapped and tested with isnan.
    auto v = charts::read_any_number(word);
    ASSERT_TRUE(v) << word;
    EXPECT_TRUE(std::isnan(*v)) << word;
  }
  EXPECT_EQ(charts::read_any_number("2.5"), 2.5);
  for (const char* bad : {"infinit", "in f", "nan1", "++inf", "", " inf", "1e"}) EXPECT_FALSE(charts::read_any_number(bad)) << bad;
}

TEST(ChartText, NumberTexts) {
  struct Case {
    double v;
    const char* whole;
    const char* one_decimal;
    const char* shortest;
  } cases[] = {
      {2.5, "2", "2.5", "2.5"},       {3.5, "4", "3.5", "3.5"},     {-0.4, "-0", "-0.4", "-0.4"},
      {0.25, "0", "0.2", "0.25"},     {0.35, "0", "0.3", "0.35"},   {42, "42", "42.0", "42"},
      {1e21, "1000000000000000000000", "1000000000000000000000.0", "1000000000000000000000"},
      {0.1, "0", "0.1", "0.1"},
  };
  // Exact ties go to the even digit: 2.5 gives "2" but 3.5 gives "4", and 0.25 gives "0.2". 0.35
  // is stored slightly below its decimal value, so it gives "0.3" without being a tie.
  for (const auto& c : cases) {
    EXPECT_EQ(charts::whole_number_text(c.v), c.whole) << c.v;
    EXPECT_EQ(charts::one_decimal_text(c.v), c.one_decimal) << c.v;
    EXPECT_EQ(charts::shortest_number_text(c.v), c.shortest) << c.v;
  }
  EXPECT_EQ(charts::whole_number_text(std::numeric_limits<double>::quiet_NaN()), "0");
  // Unlike the text functions above, this one moves ties away from zero, so the two are not
  // interchangeable.
  EXPECT_EQ(charts::round_half_away(2.5), 3);
  EXPECT_EQ(charts::round_half_away(-2.5), -3);
}

TEST(ChartText, TrimUnquoteAndLines) {
  EXPECT_EQ(charts::trim_unquote(" \u00a0\"\"Name\"  "), "Name");
  // Quotes go from the ends only; the one between a and b stays.
  EXPECT_EQ(charts::unquote("\"a\"b\""), "a\"b");
  auto lines = charts::split_lines("a\r\nbb\n\nc\r");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].text, "a");
  // Offsets count the carriage return and line feed: "a\r\n" fills 0 to 2, so "bb" starts at 3.
  EXPECT_EQ(lines[1].offset, 3u);
  EXPECT_EQ(lines[3].text, "c\r");  // a carriage return ends a line only before a line feed
  // A final line feed ends its line and opens no empty one.
  EXPECT_EQ(charts::split_lines("x\n").size(), 1u);
}

// The fixed width table every chart measures with: 8.6 units per Latin
// character at 14, scaled linearly with the size.
TEST(ChartText, WidthTable) {
  EXPECT_DOUBLE_EQ(charts::text_width("abcd", 14), 4 * 8.6);
  // The widest line counts, here six characters, and size 28 doubles the width at 14.
  EXPECT_DOUBLE_EQ(charts::text_width("ab\nabcdef", 28), 6 * 8.6 * 2);
  EXPECT_DOUBLE_EQ(charts::text_width("\u4e2d", 14), 1.8 * 8.6);
  EXPECT_DOUBLE_EQ(charts::text_width("", 18), 0);
}
