/*
 * Follows style text from parsing to drawing: colours and dash lists are read from strings,
 * statements are read off a cursor into class and property lists, and those are resolved into one
 * style per element. Values that can't be read are dropped without an error, so most cases check
 * that an earlier or unset value survives. The last test covers laying one style over another and
 * drawing a label with its backing box.
 */
#include <gtest/gtest.h>

#include "plovex_diagrams/style.h"
#include "test_options.h"

namespace pd = plovex_diagrams;
namespace st = plovex_diagrams::style;
using pd::Rgba;
using pd::ShapeStyle;
using pd::StyleProperty;

namespace {
// Starts from a style with nothing set, so an empty field afterwards means that the property was
// refused.
ShapeStyle applied(std::vector<StyleProperty> props) {
  ShapeStyle s;
  st::apply_properties(s, props);
  return s;
}
}  // namespace

// Properties apply in order and a later readable value wins. Names are case-sensitive, unlike
// colour names. Short colours double each digit, so #900 gives 0x99 = 153.
TEST(Style, ApplyProperties) {
  auto s = applied({{"fill", "#f00"}, {"stroke", "#900"}, {"stroke-width", "2px"}});
  EXPECT_EQ(s.fill, (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(s.stroke, (Rgba{153, 0, 0, 255}));
  EXPECT_EQ(s.stroke_width, 2.0);
  // Repeated unit suffixes are all stripped, but a blank between number and unit makes the value
  // unreadable.
  EXPECT_EQ(applied({{"stroke-width", "2pxpx"}}).stroke_width, 2.0);
  EXPECT_FALSE(applied({{"stroke-width", "2 px"}}).stroke_width);
  EXPECT_EQ(applied({{"stroke-dasharray", "5 5"}}).dash_array, (std::vector<double>{5, 5}));
  EXPECT_EQ(applied({{"fill", "none"}}).fill, (Rgba{0, 0, 0, 0}));
  EXPECT_FALSE(applied({{"FILL", "#f00"}}).fill);
  EXPECT_FALSE(applied({{"fill", "#12"}}).fill);
  EXPECT_EQ(applied({{"fill", "#ff000080"}}).fill, (Rgba{255, 0, 0, 128}));
  EXPECT_EQ(applied({{"fill", "red"}, {"fill", "bogus"}}).fill, (Rgba{255, 0, 0, 255}));  // unreadable leaves it
  // "nan" parses as a number in many readers; here it must not replace the 0.5.
  EXPECT_EQ(applied({{"opacity", "0.5"}, {"opacity", "nan"}}).opacity, 0.5);
  EXPECT_EQ(applied({{"stroke-dasharray", "1"}, {"stroke-dasharray", "x"}}).dash_array, (std::vector<double>{1}));
}

// Surrounding blanks and letter case are ignored. Five digits, non-hex digits and names outside
// the known table give no colour, even for a valid CSS name such as "chartreuse".
TEST(Style, Colours) {
  struct Case {
    const char* text;
    std::optional<Rgba> colour;
  } cases[] = {
      {" #F0C ", Rgba{255, 0, 204, 255}}, {"LightGrey", Rgba{211, 211, 211, 255}},
      {"transparent", Rgba{0, 0, 0, 0}},  {"#12345", std::nullopt},
      {"#gg0000", std::nullopt},          {"chartreuse", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(st::parse_colour(c.text), c.colour) << c.text;
}

// Commas and blanks both separate. Empty, unreadable and infinite entries are skipped without
// failing the list, so "4 x 2" gives 4 and 2, while negative numbers pass through.
TEST(Style, DashLists) {
  struct Case {
    const char* text;
    std::vector<double> numbers;
  } cases[] = {
      {"5 5", {5, 5}}, {"5,5", {5, 5}}, {"5, 5", {5, 5}}, {"10,,5,", {10, 5}}, {"4 x 2", {4, 2}},
      {"none", {}},    {"-1 0", {-1, 0}}, {"inf 2", {2}},
  };
  for (const auto& c : cases) EXPECT_EQ(st::parse_dash_list(c.text), c.numbers) << c.text;
}

// Readers take what they can and leave the cursor where the caller must go on, so the positions
// matter as much as the results.
TEST(Style, StatementReaders) {
  pd::tokens::Cursor a(" a, b c");
  auto ca = st::class_assignment(a);
  ASSERT_TRUE(ca);
  EXPECT_EQ(ca->ids, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(ca->class_name, "c");
  // No blank and class name follow the ids, so the statement is refused.
  pd::tokens::Cursor b("a,b-c");
  EXPECT_FALSE(st::class_assignment(b));
  // Blanks around the commas and colons belong to neither the names nor the values.
  pd::tokens::Cursor d(" my-class fill:#f00 , stroke : red,");
  auto def = st::class_def(d);
  ASSERT_TRUE(def);
  EXPECT_EQ(def->name, "my-class");
  EXPECT_EQ(def->properties, (std::vector<StyleProperty>{{"fill", "#f00"}, {"stroke", "red"}}));
  EXPECT_EQ(d.peek(), ',');  // a trailing comma stays unread
  pd::tokens::Cursor e("fill:red,nocolon,x:y");
  auto list = st::property_list(e);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 1u);
  // The list ends before the comma at 8, since "nocolon" is not a property; x:y is not reached.
  EXPECT_EQ(e.pos, 8u);
  pd::tokens::Cursor f("nocolon,x:y");
  EXPECT_FALSE(st::property_list(f));
  // Without even one property the reader fails and hasn't moved.
  EXPECT_EQ(f.pos, 0u);
}

// For one element, a style statement beats its classes, and among classes the later one wins: n1
// is green, n2 is blue. An element that nothing matches has no entry, so callers must look it up
// before use.
TEST(Style, ResolutionPrecedence) {
  std::vector<pd::ClassDef> defs{{"a", {{"fill", "red"}}}, {"b", {{"fill", "blue"}}}, {"u", {{"x", "y"}}}};
  std::vector<std::string> ab{"a", "b"}, u{"u"}, none{};
  std::vector<pd::StyleStatement> styles{{{"n1"}, {{"fill", "green"}}}};
  std::vector<st::StyleTarget> els{{"n1", ab}, {"n2", ab}, {"n3", none}, {"n4", u}};
  auto r = st::resolve_styles(els, defs, styles);
  EXPECT_EQ(r.at("n1").fill, (Rgba{0, 128, 0, 255}));
  EXPECT_EQ(r.at("n2").fill, (Rgba{0, 0, 255, 255}));
  EXPECT_FALSE(r.count("n3"));
  EXPECT_TRUE(r.count("n4"));  // matched, even with no recognised property
  EXPECT_FALSE(r.at("n4").fill);
  // A class named "default" reaches every element, so n3 now gets an entry too.
  defs.push_back({"default", {{"stroke", "red"}}});
  auto r2 = st::resolve_styles(els, defs, {});
  EXPECT_EQ(r2.size(), 4u);
  EXPECT_EQ(r2.at("n3").stroke, (Rgba{255, 0, 0, 255}));
}

TEST(Style, OverlayAndLabel) {
  ShapeStyle base;
  base.fill = Rgba{1, 1, 1, 255};
  base.stroke_width = 1.5;
  base.classes = {"k"};
  ShapeStyle top;
  top.stroke_width = 4;
  top.dash_array = std::vector<double>{3, 3};
  // Only fields set in the top style replace those below; its unset fill and empty class list
  // leave the base values in place.
  st::overlay(base, top);
  EXPECT_EQ(base.fill, (Rgba{1, 1, 1, 255}));
  EXPECT_EQ(base.stroke_width, 4.0);
  EXPECT_EQ(base.dash_array, (std::vector<double>{3, 3}));
  EXPECT_EQ(base.classes, (std::vector<std::string>{"k"}));

  auto o = pd::testing::light_options();
  pd::Scene s;
  // Without a size the label is a bare text; with one, a rectangle is pushed first so that the
  // text is drawn over it.
  st::push_label(s, 10, 20, "yes", std::nullopt, o);
  ASSERT_EQ(s.items.size(), 1u);
  st::push_label(s, 10, 20, "yes", std::make_pair(30.0, 10.0), o);
  ASSERT_EQ(s.items.size(), 3u);
  auto& r = std::get<pd::Rect>(s.items[1].value);
  // The box grows by 4 on each side: 30 + 8 = 38 and 10 + 8 = 18.
  EXPECT_EQ(r.width, 38);
  EXPECT_EQ(r.height, 18);
  EXPECT_EQ(r.style.fill, o.palette[5]);
  auto& t = std::get<pd::Text>(s.items[2].value);
  EXPECT_EQ(t.font.size, o.font_sizes[1]);
  EXPECT_EQ(t.font.fill, o.palette[4]);
}
