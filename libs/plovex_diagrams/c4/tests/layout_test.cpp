/*
 * Turns short C4 sources into layouts and compares boxes and sizes with hand-computed numbers. The
 * grid test goes through parse and then layout by way of the two helpers, while the size tests
 * call the measuring functions directly. A failed parse is reported but yields an empty diagram,
 * so later lookups run against a layout without elements. Boxes are given by their centre, width
 * and height.
 */
#include <gtest/gtest.h>

#include <string>

#include "plovex_diagrams/c4/c4.h"
#include "../../tests/test_options.h"

namespace pd = plovex_diagrams;
namespace c4 = plovex_diagrams::c4;

namespace {
c4::C4Diagram parsed_context(const std::string& body) {
  auto r = c4::parse("C4Context\n" + body);
  EXPECT_TRUE(r) << body;
  return r ? *r : c4::C4Diagram{};
}
c4::C4Layout laid_out(const std::string& body) { return c4::layout(parsed_context(body), pd::testing::light_options()); }
double w18(std::string_view t) { return pd::measure_text(t, pd::kDefaultMetrics, 18).width; }
}  // namespace

TEST(C4Layout, ReplaceWithLineFeed) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* out;
  } cases[] = {
      {"a<br>b<br>", "<br>", "a\nb\n"},
      {"aaa", "aa", "\na"},
      {"A<BR>b", "<br>", "A<BR>b"},
  };
  // Matches are taken from the left without overlap, so "aaa" with "aa" gives a line feed and one
  // "a"; matching is case-sensitive.
  for (const auto& c : cases) EXPECT_EQ(pd::replace_with_line_feed(c.text, c.pattern), c.out);
  auto two = c4::label_size("short<br/>a longer part", pd::font_at(18, std::nullopt));
  EXPECT_DOUBLE_EQ(two.height, 2 * 21.6);
  EXPECT_DOUBLE_EQ(two.width, w18("a longer part"));
  // Cyrillic letters count at full Latin width through the proxy.
  EXPECT_DOUBLE_EQ(c4::label_size("Привет", pd::font_at(14, std::nullopt)).width, 6 * 8.6);
}

TEST(C4Layout, ElementSizes) {
  auto o = pd::testing::light_options();
  c4::C4Element person{"p", "Short", std::nullopt, std::nullopt, std::nullopt, false, c4::C4ElementShape::Person};
  auto s = c4::element_size(person, o);
  EXPECT_EQ(s.width, 160);
  EXPECT_EQ(s.height, 100);
  person.description = "one<br>two<br>three";
  // One label line plus three description lines make 4 * 21.6, and the total of 150.4 exceeds the
  // 100 minimum seen above.
  EXPECT_DOUBLE_EQ(c4::element_size(person, o).height, 28 + 4 * 21.6 + 4 + 32);
  std::string label(22, 'x');  // 22 characters of 11.06: about 243 wide
  c4::C4Element db{"d", label, std::nullopt, std::nullopt, std::nullopt, false, c4::C4ElementShape::Database};
  EXPECT_DOUBLE_EQ(c4::element_size(db, o).width, (w18(label) + 40) / 0.7);
}

TEST(C4Layout, GridAndBands) {
  auto one = laid_out("System(a, A)");
  EXPECT_EQ(one.positions.at("a"), (c4::C4Box{110, 80, 160, 100}));

  // Three elements fill a row, so d wraps to the first column, one row pitch lower: 100 of height
  // plus a 40 gap.
  auto four = laid_out("System(a, A)\nSystem(b, B)\nSystem(c, C)\nSystem(d, D)");
  EXPECT_EQ(four.positions.at("c").cy, 80);
  EXPECT_EQ(four.positions.at("d").cx, 110);
  EXPECT_EQ(four.positions.at("d").cy, 80 + 140);

  auto rel = laid_out("System(a, A)\nSystem(b, B)\nRel(a, b, " + std::string(10, 'x') + ")");
  double lw = pd::measure_text(std::string(10, 'x'), pd::kDefaultMetrics, 18).width;
  EXPECT_DOUBLE_EQ(rel.gap.width, lw + 12 + 40);
  EXPECT_DOUBLE_EQ(rel.gap.height, 21.6 + 8 + 40);

  auto titled = laid_out("title T\nSystem(a, A)");
  EXPECT_DOUBLE_EQ(titled.positions.at("a").top(), 69.6);

  // Row x takes 30 to 170, so b1 starts at 170 and its element at 207.6, below the label band of
  // 37.6. The frame ends at 363.6, where b2 starts, as the empty boundary between them takes no
  // space.
  auto bands = laid_out(
      "System(x, X)\nSystem_Boundary(b1, One) {\nSystem(a, A)\n}\nBoundary(empty, E) {\n}\n"
      "Boundary(b2, Two) {\nSystem(b, B)\nSystem(c, C)\n}");
  EXPECT_FALSE(bands.positions.contains("__boundary_empty"));
  const auto& f1 = bands.positions.at("__boundary_b1");
  double band = 21.6 + 16;
  EXPECT_DOUBLE_EQ(f1.top(), 30 + 140);
  EXPECT_DOUBLE_EQ(bands.positions.at("a").top(), 30 + 140 + band);
  EXPECT_DOUBLE_EQ(f1.height, band + 140 + 16);
  EXPECT_EQ(f1.left(), 30);
  EXPECT_DOUBLE_EQ(f1.width, 46 + 160 - 30 + 16);  // the right edge so far: the first column only
  const auto& f2 = bands.positions.at("__boundary_b2");
  EXPECT_DOUBLE_EQ(f2.width, 46 + 200 + 160 - 30 + 16);
  EXPECT_DOUBLE_EQ(f2.top(), f1.bottom());
  EXPECT_EQ(bands.positions.at("__blabel_b2"), (c4::C4Box{38, f2.top() + band / 2, 0, 0}));
}
