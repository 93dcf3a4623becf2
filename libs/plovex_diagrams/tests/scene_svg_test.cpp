/*
 * Builds small scenes by hand, writes them to SVG through one helper, and compares the text
 * character for character, so attribute order, indentation and number format are all pinned. The
 * lower tests skip the writer and call the scene library directly: trimming paths for markers,
 * fitting text, colours and text widths. Most SVG tests compare whole documents or the content of
 * the outer group; one compares against a stored file. A deliberate change in output format
 * therefore means updating the literals here and that file together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>
#include <sstream>

#include "plovex_diagrams/scene.h"
#include "plovex_diagrams/svg_writer.h"
#include "plovex_diagrams/text_measure.h"
#include "test_options.h"

namespace pd = plovex_diagrams;
namespace sw = plovex_diagrams::svg_writer;
using pd::MarkerKind;

namespace {
// Shared start of the expected documents; the tests append the viewBox and size, which depend on
// the scene.
const std::string kHead = "<svg xmlns=\"http://www.w3.org/2000/svg\" ";

// The writer settings repeat the 20 padding, 1.5 stroke width and #333333 that light_options also
// carries, so a scene drawn with the default options sees one consistent set of values.
std::string svg(const pd::Scene& s, pd::RenderOptions o = pd::testing::light_options()) {
  return sw::write_svg({20, 1.5, {0x33, 0x33, 0x33, 255}}, s, o);
}

// The lines between the group start and end tags.
std::string body(const std::string& doc) {
  // Matches only while the padding is 20, since the padding appears in the translate of the outer
  // group.
  auto a = doc.find("<g transform=\"translate(20, 20)\">\n");
  // Including the closing svg tag in the pattern singles out the outer group: a nested group ends
  // in the same tag but is not followed by it.
  auto b = doc.rfind("  </g>\n</svg>\n");
  // Moves from the start of the group tag to the first character after its line break, so the
  // result starts with the indentation of the first item.
  a = doc.find('\n', a) + 1;
  return doc.substr(a, b - a);
}

// Binary mode keeps line endings as stored, which a byte-for-byte comparison needs. A file that
// can't be opened yields an empty string, so the comparison in the caller fails rather than this
// function.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

pd::Path line_path(double x1, double y1, double x2, double y2) {
  pd::Path p;
  p.segments = {pd::MoveTo{x1, y1}, pd::LineTo{x2, y2}};
  return p;
}
}  // namespace

// Numbers get at most two decimals with trailing zeros dropped. Ties follow the exact binary
// value: 0.125 and 0.375 are exact and go to the even digit, 0.12 and 0.38, while 2.675 is stored
// slightly below the tie and gives 2.67. A small negative such as -0.001 keeps its sign as "-0",
// but negative zero is written "0". Huge values stop at the 64-bit integer limits, and non-finite
// ones become "0" so that the SVG stays parseable.
TEST(NumberFormat, IntegersDecimalsTiesAndNonFinite) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {
      {20, "20"},        {1.5, "1.5"},     {2.004, "2"},        {0.999, "1"},
      {3.14159, "3.14"}, {-0.001, "-0"},   {-0.0, "0"},         {0.125, "0.12"},
      {0.375, "0.38"},   {2.675, "2.67"},  {1e300, "9223372036854775807"},
      {-1e300, "-9223372036854775808"},    {NAN, "0"},          {INFINITY, "0"},
      {-INFINITY, "0"},  {55.2857142857, "55.29"},
  };
  // The value is streamed because the expected text alone would not tell which row failed.
  for (const auto& c : cases) EXPECT_EQ(sw::format_number(c.v), c.text) << c.v;
}

// A scene of size zero still gets the padding on both sides, 0 + 2 * 20 = 40, and no defs block,
// as no marker is used.
TEST(SvgWriter, EmptyScene) {
  pd::Scene s;
  EXPECT_EQ(svg(s), kHead + "viewBox=\"0 0 40 40\" width=\"40\" height=\"40\">\n"
                            "  <g transform=\"translate(20, 20)\">\n"
                            "  </g>\n"
                            "</svg>\n");
}

// Covers two rules. A path with no style gets the default stroke and width, but once a stroke is
// set the width is left out, as the red path shows. Marker definitions are shared by kind and
// colour: three paths give two definitions, in order of first use, with the colour in the id so
// that the red one doesn't collide with the grey one.
TEST(SvgWriter, UnstyledPathGetsDefaultsAndOneMarkerPerColour) {
  pd::Scene s;
  // The drawing becomes 100 + 2 * 20 = 140 each way.
  s.width = s.height = 100;
  auto a = line_path(0, 0, 100, 100);
  a.end_marker = MarkerKind::ArrowPoint;
  s.push(a);
  s.push(a);  // same marker and colour: one definition
  auto b = line_path(0, 100, 100, 0);
  b.style.stroke = pd::Rgba{255, 0, 0, 255};
  b.start_marker = MarkerKind::ArrowPoint;
  s.push(b);
  EXPECT_EQ(svg(s),
            kHead + "viewBox=\"0 0 140 140\" width=\"140\" height=\"140\">\n"
                    "  <defs>\n"
                    "    <marker id=\"arrow-point-333333\" viewBox=\"0 0 10 10\" refX=\"8\" refY=\"5\" markerWidth=\"8\" "
                    "markerHeight=\"8\" orient=\"auto-start-reverse\">\n"
                    "      <path d=\"M10 5 L0 10 L4 5 L0 0 Z\" fill=\"#333333\" />\n"
                    "    </marker>\n"
                    "    <marker id=\"arrow-point-ff0000\" viewBox=\"0 0 10 10\" refX=\"8\" refY=\"5\" markerWidth=\"8\" "
                    "markerHeight=\"8\" orient=\"auto-start-reverse\">\n"
                    "      <path d=\"M10 5 L0 10 L4 5 L0 0 Z\" fill=\"#ff0000\" />\n"
                    "    </marker>\n"
                    "  </defs>\n"
                    "  <g transform=\"translate(20, 20)\">\n"
                    "    <path d=\"M0 0 L100 100\" fill=\"none\" stroke=\"#333333\" stroke-width=\"1.5\" "
                    "marker-end=\"url(#arrow-point-333333)\" />\n"
                    "    <path d=\"M0 0 L100 100\" fill=\"none\" stroke=\"#333333\" stroke-width=\"1.5\" "
                    "marker-end=\"url(#arrow-point-333333)\" />\n"
                    "    <path d=\"M0 100 L100 0\" fill=\"none\" stroke=\"#ff0000\" "
                    "marker-start=\"url(#arrow-point-ff0000)\" />\n"
                    "  </g>\n"
                    "</svg>\n");
}

TEST(SvgWriter, PrimitiveForms) {
  struct Case {
    pd::ScenePrimitive item;
    std::string lines;
  };
  // Rectangles are held by centre and written by corner: x = 50 - 100 / 2 = 0, y = 20 - 40 / 2 =
  // 0. The zero x radius is omitted while the y radius of 5 is written.
  pd::Rect r{50, 20, 100, 40, 0, 5, {}};
  // Zero alpha is written as "none", not as an eight-digit colour.
  r.style.fill = pd::Rgba{0, 0, 0, 0};
  r.style.stroke = pd::Rgba{0xec, 0xec, 0xff, 0xb2};
  r.style.dash_array = std::vector<double>{3, 3};
  r.style.classes = {"a", "b"};
  // Lines are 1.2 times the font size apart and centred on y as a block: at size 10 the step is
  // 12, so two lines around 50 start at 50 - 12 / 2 = 44.
  pd::Text multi{pd::TextAnchor::Middle, 10, 50, "a<br/>b", pd::font_at(10, std::nullopt)};
  // The control character must vanish from the output, because XML 1.0 doesn't allow it even in
  // escaped form; the markup characters and quotes are escaped instead.
  pd::Text plain{pd::TextAnchor::Start, 1, 2, "x < y\x01 & \"z\"", pd::font_at(14, pd::Rgba{1, 2, 3, 255}, true)};
  pd::Text emph{pd::TextAnchor::End, 0, 0, "*Note*: **bold**", pd::font_at(14, std::nullopt)};
  // The star has no partner, yet it still switches to italics for the rest of its line and is
  // itself dropped. The break tag ends that line, so "x" comes out plain. The first line is at 0 -
  // 16.8 / 2 = -8.4.
  pd::Text lone{pd::TextAnchor::End, 0, 0, "2 * 3 <br  >x", pd::font_at(14, std::nullopt)};
  pd::Group g{{pd::Circle{1, 2, 3, {}}}, {pd::GroupTransform::Kind::Translate, 5, 6, 0}};
  // A group without a transform or children still writes its tags, with no transform attribute.
  pd::Group bare{{}, {}};
  // Three quarters of a turn from (10, 0) ends at (0, -10), as y points down. The sweep is over
  // half a turn, so the large-arc flag is 1. The cosine at the end is a tiny negative number, not
  // zero, which is why the expected x is "-0".
  pd::Arc arc{0, 0, 10, 0, 3 * std::numbers::pi / 2, {}};
  pd::Path all;
  all.segments = {pd::MoveTo{0, 0}, pd::CubicTo{1, 2, 3, 4, 5, 6}, pd::QuadTo{1, 1, 2, 2},
                  pd::ArcTo{5, 5, 0, true, false, 9, 9}, pd::Close{}};
  // Setting only the width is enough to suppress the default stroke colour in the expected line.
  all.style.stroke_width = 2;
  Case cases[] = {
      {r, "    <rect x=\"0\" y=\"0\" width=\"100\" height=\"40\" ry=\"5\" fill=\"none\" stroke=\"#ececffb2\" "
          "stroke-dasharray=\"3 3\" class=\"a b\" />\n"},
      {multi, "    <text x=\"10\" y=\"44\" text-anchor=\"middle\" dominant-baseline=\"central\" font-size=\"10px\" "
              "font-family=\"" + pd::default_font().family + "\">\n"
              "      <tspan x=\"10\" dy=\"0\">a</tspan>\n"
              "      <tspan x=\"10\" dy=\"12\">b</tspan>\n"
              "    </text>\n"},
      {plain, "    <text x=\"1\" y=\"2\" text-anchor=\"start\" dominant-baseline=\"central\" font-size=\"14px\" "
              "font-family=\"" + pd::default_font().family + "\" fill=\"#010203\" font-weight=\"bold\">"
              "x &lt; y &amp; &quot;z&quot;</text>\n"},
      {emph, "    <text x=\"0\" y=\"0\" text-anchor=\"end\" dominant-baseline=\"central\" font-size=\"14px\" "
             "font-family=\"" + pd::default_font().family + "\">\n"
             "      <tspan font-style=\"italic\">Note</tspan>\n"
             "      <tspan>: </tspan>\n"
             "      <tspan font-weight=\"bold\">bold</tspan>\n"
             "    </text>\n"},
      {lone, "    <text x=\"0\" y=\"-8.4\" text-anchor=\"end\" dominant-baseline=\"central\" font-size=\"14px\" "
             "font-family=\"" + pd::default_font().family + "\">\n"
             "      <tspan x=\"0\" dy=\"0\">\n"
             "        <tspan>2 </tspan>\n"
             "        <tspan font-style=\"italic\"> 3 </tspan>\n"
             "      </tspan>\n"
             "      <tspan x=\"0\" dy=\"16.8\">x</tspan>\n"
             "    </text>\n"},
      {g, "    <g transform=\"translate(5, 6)\">\n      <circle cx=\"1\" cy=\"2\" r=\"3\" />\n    </g>\n"},
      {bare, "    <g>\n    </g>\n"},
      {arc, "    <path d=\"M10 0 A10 10 0 1 1 -0 -10\" fill=\"none\" stroke=\"#333333\" />\n"},
      {all, "    <path d=\"M0 0 C1 2 3 4 5 6 Q1 1 2 2 A5 5 0 1 0 9 9 Z\" fill=\"none\" stroke-width=\"2\" />\n"},
      {pd::Polygon{{{0, 0}, {1.5, 2}}, {}}, "    <polygon points=\"0,0 1.5,2\" />\n"},
      {pd::Ellipse{1, 2, 3, 4, {}}, "    <ellipse cx=\"1\" cy=\"2\" rx=\"3\" ry=\"4\" />\n"},
  };
  for (const auto& c : cases) {
    // Every case gets its own scene, so body returns the lines of that one item.
    pd::Scene s;
    s.items.push_back(c.item);
    EXPECT_EQ(body(svg(s)), c.lines);
  }
}

// The backdrop is written without its alpha: 0x80 goes in, yet the fill has six digits. EmptyScene
// covers the other side, where the opaque white of light_options writes no rectangle.
TEST(SvgWriter, BackgroundUnlessOpaqueWhite) {
  pd::Scene s;
  auto o = pd::testing::light_options();
  o.background = {0x1e, 0x1e, 0x2e, 0x80};
  std::string doc = svg(s, o);
  EXPECT_NE(doc.find("  <rect width=\"100%\" height=\"100%\" fill=\"#1e1e2e\">\n  </rect>\n"), std::string::npos);
}

// Compares a scene mixing a styled frame, markers at both ends, opacity and two-line text with the
// stored drawing.
TEST(SvgWriter, GoldenHandBuiltScene) {
  pd::Scene s;
  s.width = 200;
  s.height = 120;
  pd::Rect frame{100, 60, 180, 100, 5, 5, {}};
  frame.style.fill = pd::Rgba{0xec, 0xf2, 0xdc, 0x99};
  frame.style.stroke = pd::Rgba{0xa8, 0xae, 0x8e, 255};
  frame.style.stroke_width = 1;
  s.push(frame);
  auto edge = line_path(40, 60, 160, 60);
  edge.start_marker = MarkerKind::Circle;
  edge.end_marker = MarkerKind::Composition;
  edge.style.opacity = 0.5;
  s.push(edge);
  // Draws one short line per marker kind, 10 apart. The kinds come from casting 0 to 8, so the
  // stored drawing depends on the numeric order of the enumerators.
  for (int k = 0; k <= 8; ++k) {
    auto p = line_path(10, 10.0 * k, 20, 10.0 * k);
    p.end_marker = static_cast<MarkerKind>(k);
    s.push(p);
  }
  // An upper-case break tag and bold markup in one label.
  s.push(pd::Text{pd::TextAnchor::Middle, 100, 60, "Start<BR>**go**", pd::font_at(18, pd::Rgba{0x33, 0x33, 0x33, 255})});
  std::string got = svg(s);
  std::string want = read_file(std::string(NUV_TEST_DATA) + "/hand_built_scene.svg");
  EXPECT_EQ(got, want);
}

// Trimming shortens a path so that the marker's tip, not the stroke, lands on the endpoint. The
// length taken off grows with the scale and depends on the marker kind.
TEST(MarkerTrim, TrimsEndThenStart) {
  // Straight-line distance between the first and last points. It needs a MoveTo in front and a
  // LineTo at the back, else std::get throws.
  auto len = [](const std::vector<pd::PathSegment>& s) {
    auto a = std::get<pd::MoveTo>(s.front());
    auto b = std::get<pd::LineTo>(s.back());
    return std::hypot(b.x - a.x, b.y - a.y);
  };
  std::vector<pd::PathSegment> p{pd::MoveTo{0, 0}, pd::LineTo{10, 0}};
  // An arrow point takes 1.6 per unit of scale: 1.6 * 1.5 = 2.4. That agrees with its definition
  // above, where the tip lies 2 of 10 viewBox units beyond refX, drawn at 8 / 10 size.
  pd::trim_path_for_markers(p, MarkerKind::None, MarkerKind::ArrowPoint, 1.5);
  EXPECT_NEAR(len(p), 10 - 2.4, 1e-9);
  // A scale of zero or below must leave the path alone, not lengthen it.
  for (double scale : {0.0, -1.0}) {
    std::vector<pd::PathSegment> q{pd::MoveTo{0, 0}, pd::LineTo{10, 0}};
    pd::trim_path_for_markers(q, MarkerKind::ArrowPoint, MarkerKind::ArrowPoint, scale);
    EXPECT_EQ(len(q), 10);
  }
  // With one segment there is no earlier point to give a direction, so even a trim of 16 changes
  // nothing.
  std::vector<pd::PathSegment> single{pd::LineTo{10, 0}};
  pd::trim_path_for_markers(single, MarkerKind::None, MarkerKind::ArrowPoint, 10);
  EXPECT_EQ(std::get<pd::LineTo>(single[0]).x, 10);
  // Longer than the last segment: it goes, the trim continues on the one before.
  std::vector<pd::PathSegment> two{pd::MoveTo{0, 0}, pd::LineTo{10, 0}, pd::LineTo{11, 0}};
  // The last segment is 1 long, so it is removed and the remaining 3 come off the one before: 10 -
  // 3 = 7.
  pd::trim_path_for_markers(two, MarkerKind::None, MarkerKind::Aggregation, 3);  // 4 long
  ASSERT_EQ(two.size(), 2u);
  EXPECT_NEAR(std::get<pd::LineTo>(two[1]).x, 7, 1e-9);
  // A curve whose control point is nearer than the trim keeps its end.
  std::vector<pd::PathSegment> curve{pd::MoveTo{0, 0}, pd::CubicTo{0, 50, 99, 100, 100, 100}};
  // The second control point is 1 away from the end and the trim is 2.4, so the end stays at 100.
  pd::trim_path_for_markers(curve, MarkerKind::None, MarkerKind::ArrowPoint, 1.5);
  EXPECT_EQ(std::get<pd::CubicTo>(curve[1]).x, 100);
  // The start moves towards the first control point.
  std::vector<pd::PathSegment> start{pd::MoveTo{0, 0}, pd::LineTo{0, 10}};
  // Here 6 comes off at scale 5, moving the start from y = 0 to y = 6.
  pd::trim_path_for_markers(start, MarkerKind::Dependency, MarkerKind::None, 5);
  EXPECT_NEAR(std::get<pd::MoveTo>(start[0]).y, 6, 1e-9);
}

// A text whose words are wider than its box even at the smallest size, in a
// box of endless height (or a height past any number of lines): every line
// is kept, none is cut off.
TEST(Scene, TextFittedToAnEndlessHeightKeepsEveryLine) {
  pd::TextMetrics m;
  // At the smallest size, 8, a word of eight letters is about 8 * 8.6 * 8 / 14 = 39 wide, over the
  // limit of 30. Each word therefore takes its own line, and three lines hold the two breaks
  // counted below.
  const pd::FittedText finite = pd::fit_text("fourteen fourteen fourteen", 30, 1e6, 14, 8, m);
  for (double height : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::max()}) {
    const pd::FittedText f = pd::fit_text("fourteen fourteen fourteen", 30, height, 14, 8, m);
    EXPECT_EQ(f.text, finite.text) << height;
    EXPECT_EQ(f.size, 8);
  }
  EXPECT_EQ(std::count(finite.text.begin(), finite.text.end(), '\n'), 2);
}

TEST(Scene, ColoursAndTextMeasure) {
  EXPECT_EQ((pd::Rgba{0x33, 0x33, 0x33, 255}).to_string(), "#333333");
  EXPECT_EQ((pd::Rgba{0xec, 0xec, 0xff, 0xb2}).to_string(), "#ececffb2");
  pd::TextMetrics m;
  auto start = pd::measure_text("Start", m, 18);
  EXPECT_NEAR(start.width, 5 * 8.6 * 18 / 14, 1e-9);
  EXPECT_NEAR(start.height, 21.6, 1e-9);
  // A label is as wide as its widest line, "ab", and as high as its lines together.
  auto two = pd::measure_label("ab<br/>a", m, 14);
  EXPECT_NEAR(two.width, 2 * 8.6, 1e-9);
  EXPECT_NEAR(two.height, 2 * 16.8, 1e-9);
  // Markup must not add width. A star with text after it counts as nothing, so "a * b" measures
  // four characters, but a star ending the label is kept as a character, so "a*" measures two.
  EXPECT_NEAR(pd::measure_label("**ab**", m, 14).width, 2 * 8.6, 1e-9);
  EXPECT_NEAR(pd::measure_label("a * b", m, 14).width, 4 * 8.6, 1e-9);
  EXPECT_NEAR(pd::measure_label("a*", m, 14).width, 2 * 8.6, 1e-9);
  // Width multipliers relative to a plain Latin letter, one sample per range of code points.
  // Comparison is exact, as the factors are table values rather than computed ones.
  struct Case {
    char32_t c;
    double f;
  } factors[] = {{U'a', 1.0}, {0x1E00, 1.0}, {0x3B1, 0.85}, {0x5D0, 0.8}, {0x4E2D, 1.8},
                 {0x1F600, 2.0}, {0x2192, 1.0}, {0x2600, 1.4}, {0xE000, 0.85}};
  for (const auto& f : factors) EXPECT_EQ(pd::char_factor(f.c), f.f) << static_cast<unsigned>(f.c);
}
