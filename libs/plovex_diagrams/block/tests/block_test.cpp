/*
 * Small diagram texts go through the reader and the renderer here, and the results are checked as
 * numbers or against a stored picture. The reader tests look at blocks, edges and column counts,
 * or at the tag and text range of an error. The render tests feed a parsed diagram to the renderer
 * and check positions in the scene, with a fixed set of light options so that the numbers stay
 * stable. The tests share no state.
 */
#include <gtest/gtest.h>

#include "plovex_diagrams/block/block.h"
#include "plovex_diagrams/engine.h"
#include "../../timeline/tests/golden.h"
#include "../../tests/scene_checks.h"
#include "../../tests/test_options.h"

namespace pd = plovex_diagrams;
namespace bk = plovex_diagrams::block;
using Shape = bk::BlockShape;

namespace {
// The header is put in front, so bodies hold statements only. A failed read is recorded but does
// not stop the test: the caller goes on with an empty diagram, which is why callers check sizes
// with ASSERT before they index.
bk::BlockDiagram parsed(const std::string& body) {
  auto r = bk::parse("block-beta\n" + body);
  EXPECT_TRUE(r) << body;
  return r ? *r : bk::BlockDiagram{};
}
// The pointers lead into the scene's own items and keep their order, so index 0 is the first item
// of that type. The scene must be a named variable that outlives the result; passing a temporary
// would leave the pointers dangling.
template <class T>
std::vector<const T*> items(const pd::Scene& s) {
  std::vector<const T*> out;
  for (const auto& i : s.items)
    if (auto* p = std::get_if<T>(&i.value)) out.push_back(p);
  return out;
}
}  // namespace

TEST(BlockParse, Header) {
  struct Case {
    std::string text;
    bool ok;
    std::size_t end;
  };
  // Comment lines and indentation may come before the header. Further words are accepted after
  // "block-beta" but not in "block x". Failures start at 0 even when the text is empty, where the
  // range is 0 to 0.
  for (const Case& c : {Case{"block", true, 0}, Case{"%% c\n  block-beta columns", true, 0}, Case{"block x", false, 1},
                        Case{"x", false, 1}, Case{"", false, 0}, Case{"%% only a comment", false, 10}}) {
    auto r = bk::parse(c.text);
    EXPECT_EQ(r.has_value(), c.ok) << c.text;
    if (!r) {
      EXPECT_EQ(r.error().start, 0u);
      EXPECT_EQ(r.error().end, c.end) << c.text;
    }
  }
}

TEST(BlockParse, BlockStatements) {
  struct Case {
    std::string line;
    std::string id, label;
    std::uint64_t span;
    Shape shape;
  };
  // A suffix counts as a span only when it is a number after the last colon: "block:group:2" gives
  // id "block:group" and span 2, while "x:y" stays whole as the id. Span 0 becomes 1. A bracketed
  // label runs to the last closing bracket, so "a[x] y]" reads "x] y", and a missing bracket is
  // tolerated. "A --- B" is no edge here but one block named by the whole line.
  for (const Case& c : {Case{"a[\"Start\"]:2", "a", "Start", 2, Shape::Rectangle},
                        Case{"a[\"Start\"]", "a", "Start", 1, Shape::Rectangle}, Case{"a", "a", "a", 1, Shape::Rectangle},
                        Case{"x:3", "x", "x", 3, Shape::Rectangle}, Case{"x:0", "x", "x", 1, Shape::Rectangle},
                        Case{"x:y", "x:y", "x:y", 1, Shape::Rectangle}, Case{"r(soft)", "r", "soft", 1, Shape::Rounded},
                        Case{"s([pill])", "s", "pill", 1, Shape::Stadium}, Case{"c((dot))", "c", "dot", 1, Shape::Circle},
                        Case{"d{choice}", "d", "choice", 1, Shape::Diamond}, Case{"h{{hex}}", "h", "hex", 1, Shape::Hexagon},
                        Case{"db[(data)]", "db", "data", 1, Shape::Cylinder}, Case{"a[\"x\"", "a", "x", 1, Shape::Rectangle},
                        Case{"a[[x]]", "a", "x", 1, Shape::Rectangle}, Case{"q['x']", "q", "x", 1, Shape::Rectangle},
                        Case{"A --- B", "A --- B", "A --- B", 1, Shape::Rectangle},
                        Case{"--> B", "--> B", "--> B", 1, Shape::Rectangle},
                        Case{"block:group:2", "block:group", "block:group", 2, Shape::Rectangle},
                        Case{"a b c", "a b c", "a b c", 1, Shape::Rectangle},
                        Case{"a[x] y]", "a", "x] y", 1, Shape::Rectangle}}) {
    // The size check below also shows that the added "end" line makes no block.
    auto d = parsed(c.line + "\nend\n");
    ASSERT_EQ(d.blocks.size(), 1u) << c.line;
    EXPECT_EQ(d.blocks[0].id, c.id) << c.line;
    EXPECT_EQ(d.blocks[0].label, c.label) << c.line;
    EXPECT_EQ(d.blocks[0].span, c.span) << c.line;
    EXPECT_EQ(d.blocks[0].shape, c.shape) << c.line;
  }
}

TEST(BlockParse, SpacesColumnsAndEdges) {
  // A space with a count becomes that many separate one-block entries, so the six first lines give
  // 2 + 1 + 3 + 2 + 1 = 9 blocks. The styling lines add none.
  auto d = parsed("a\nb\nspace\nspace:3\nspace 2\nspace::+1\nclassDef red fill:#f00\nclass a red\nstyle a fill:#f00\n");
  ASSERT_EQ(d.blocks.size(), 2u + 1 + 3 + 2 + 1);
  EXPECT_EQ(d.blocks[2].id, "__space_2");
  EXPECT_EQ(d.blocks[2].shape, Shape::Space);
  // With no columns line the count is chosen by the reader: these nine blocks give 4, the two
  // below under "columns auto" give 2, and an empty body gives 1. When columns is set twice, the
  // later value wins.
  EXPECT_EQ(d.columns, 4u);
  EXPECT_EQ(parsed("columns auto\na\nb").columns, 2u);
  EXPECT_EQ(parsed("columns 3\ncolumns 5\n").columns, 5u);
  EXPECT_EQ(parsed("").columns, 1u);

  // The first and fifth lines are the same edge, and both are kept: seven lines make seven edges.
  auto e = parsed("A --> B\nA -.-> B\nA ==> B\nA -- \"yes\" --> B\nA --> B\nA == \"go\" ==> B\nA -- \"open --> B\n");
  ASSERT_EQ(e.edges.size(), 7u);
  EXPECT_EQ(e.edges[0].kind, bk::BlockEdgeKind::Normal);
  EXPECT_EQ(e.edges[1].kind, bk::BlockEdgeKind::Dotted);
  EXPECT_EQ(e.edges[1].to, "B");
  EXPECT_EQ(e.edges[2].kind, bk::BlockEdgeKind::Thick);
  EXPECT_EQ(e.edges[3].label, "yes");
  EXPECT_EQ(e.edges[3].from, "A");
  EXPECT_FALSE(e.edges[4].label);
  EXPECT_EQ(e.edges[5].label, "go");
  EXPECT_EQ(e.edges[6].label, "open ");  // an unclosed label reads to the arrow
  // Naming A and B in an edge does not create blocks for them.
  EXPECT_TRUE(e.blocks.empty());
}

// Text the reader would leave unread is an error over its line's range,
// never a diagram that silently lacks it.
TEST(BlockParse, LinesNotReadToTheirEndAreErrors) {
  struct Case {
    std::string line;
    pd::ErrorTag tag;
  };
  const Case cases[] = {
      {"Frontend blockArrowId<[\"  \"]>(right) Backend", pd::ErrorTag::UnexpectedToken},
      {"space:2 Database", pd::ErrorTag::UnexpectedToken},
      {"spaceship", pd::ErrorTag::UnexpectedToken},
      {"a[\"Start\"] b c:2", pd::ErrorTag::UnexpectedToken},
      {"s([pill]) more", pd::ErrorTag::UnexpectedToken},
      {"d{yes} no", pd::ErrorTag::UnexpectedToken},
      {"columns 3 wide", pd::ErrorTag::UnexpectedToken},
      {"A -.-> B[Label]", pd::ErrorTag::MalformedEdge},
      {"A -- yes --> B", pd::ErrorTag::MalformedEdge},
      {"A -- \"yes\" maybe --> B", pd::ErrorTag::MalformedEdge},
  };
  for (const Case& c : cases) {
    // The prefix is 11 + 4 + 2 = 17 characters and the line is followed by two blanks. The
    // expected range leaves out both the indentation and those blanks: "spaceship" must be
    // reported as 17 to 26.
    const std::string before = "block-beta\n  a\n  ";
    auto r = bk::parse(before + c.line + "  \nb\n");
    ASSERT_FALSE(r) << c.line;
    EXPECT_EQ(r.error().kind.tag, c.tag) << c.line;
    EXPECT_EQ(r.error().start, before.size()) << c.line;
    EXPECT_EQ(r.error().end, before.size() + c.line.size()) << c.line;
  }
  // The engine reports it like its other errors.
  const std::string text = "block-beta\nspace:2 Database\n";
  // Offsets count from the start of the whole text, header included: 11 for the header and its
  // line feed, plus 16 for the statement, ends at 27.
  auto drawn = pd::render(text, pd::RenderOptions{});
  ASSERT_FALSE(drawn);
  EXPECT_EQ(drawn.error().start, 11u);
  EXPECT_EQ(drawn.error().end, 27u);
}

TEST(BlockParse, HostileCountsAreRefused) {
  // The limits are 5000 blocks and 1000 columns. The last body shows that spaces add up over
  // lines: each 4000 would pass alone, but 8000 together does not.
  for (const char* body : {"space:1000000000000", "columns 100000000", "space 4000\nspace 4000"}) {
    auto r = bk::parse(std::string("block-beta\n") + body);
    ASSERT_FALSE(r) << body;
    EXPECT_EQ(r.error().kind.tag, pd::ErrorTag::Unsupported);
  }
}

TEST(BlockRender, GridPlacement) {
  // Cells are 120 by 60 with gaps of 16 and a margin of 24. Two columns give a width of 24 + 120 +
  // 16 + 120 + 24 = 304. The two-cell block does not fit beside "a" and moves to the next row,
  // which pushes "c" to a third: 3 * 60 + 2 * 16 + 48 = 260 high. Spanning takes in the gap, hence
  // 256.
  auto s = bk::render(parsed("columns 2\na\nb:2\nc\n"), pd::testing::light_options());
  EXPECT_DOUBLE_EQ(s.width, 304);
  EXPECT_DOUBLE_EQ(s.height, 260);
  auto rects = items<pd::Rect>(s);
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_DOUBLE_EQ(rects[0]->cx, 84);
  EXPECT_DOUBLE_EQ(rects[1]->width, 256);
  EXPECT_DOUBLE_EQ(rects[1]->cy, 54 + 76);
  EXPECT_DOUBLE_EQ(rects[2]->cy, 54 + 152);

  auto one = bk::render(parsed("a"), pd::testing::light_options());
  EXPECT_DOUBLE_EQ(one.width, 168);
  EXPECT_DOUBLE_EQ(one.height, 108);
  // Nothing is drawn for "space:0", and the width is 100, not the 168 of a single cell.
  auto empty = bk::render(parsed("space:0"), pd::testing::light_options());
  EXPECT_TRUE(empty.items.empty());
  EXPECT_DOUBLE_EQ(empty.width, 100);
}

TEST(BlockRender, EdgesLabelsAndShapes) {
  auto s = bk::render(parsed("columns 3\nA\nspace\nB((a long label here))\nA -- \"go\" --> B\nA --> nowhere\n"
                             "wide_label_that_does_not_fit\n"),
                      pd::testing::light_options());
  auto paths = items<pd::Path>(s);
  // The edge to "nowhere" names no block and is left out without an error, so one path remains.
  ASSERT_EQ(paths.size(), 1u);
  auto& seg = paths[0]->segments;
  auto start = std::get<pd::MoveTo>(seg[0]);
  auto end = std::get<pd::LineTo>(seg[1]);
  // With edges the gaps widen to 48: A's centre is at 108, B's at 444.
  EXPECT_DOUBLE_EQ(start.x, 108 + 60);     // right border of A
  EXPECT_DOUBLE_EQ(end.x, 444 - 30 - 3);   // B's circle, not its cell, pulled back by 3
  EXPECT_EQ(paths[0]->end_marker, pd::MarkerKind::ArrowPoint);
  auto circles = items<pd::Circle>(s);
  ASSERT_EQ(circles.size(), 1u);
  EXPECT_DOUBLE_EQ(circles[0]->r, 30);
  // Texts: the edge label and every block's label; labels wider than their
  // block are wrapped or drawn smaller and stay inside the outline.
  auto texts = items<pd::Text>(s);
  // The space between A and B has no text and no outline, but keeps its cell.
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0]->text, "go");
  EXPECT_EQ(texts[1]->text, "A");
  auto parts = pd::testing::scene_parts(s);
  ASSERT_EQ(parts.shapes.size(), 3u);
  // Text 0 is the edge label, which has no outline, so text i belongs to shape i - 1.
  for (std::size_t i = 1; i < parts.texts.size(); ++i)
    EXPECT_TRUE(parts.shapes[i - 1].box.contains(parts.texts[i].box)) << parts.texts[i].text;
  EXPECT_EQ(texts[2]->text, "a long\nlabel\nhere");
  EXPECT_FALSE(texts[3]->text.empty());
}

TEST(BlockRender, LongLabelsAreKeptInsideTheirShape) {
  const char* labels[] = {"Load balancer", "Authentication service gateway", "x", "Supercalifragilisticexpialidocious"};
  const char* shapes[] = {"[\"%\"]", "(\"%\")", "((\"%\"))", "{\"%\"}", "{{\"%\"}}", "([\"%\"])", "[(\"%\")]"};
  for (const char* label : labels)
    for (const char* shape : shapes) {
      // The percent sign marks where the label goes; quotes around it keep its blanks and letters
      // apart from the brackets. Four labels in seven shapes give 28 drawings.
      std::string form = shape;
      form.replace(form.find('%'), 1, label);
      auto s = bk::render(parsed("columns 2\nn" + form + "\n"), pd::testing::light_options());
      auto parts = pd::testing::scene_parts(s);
      ASSERT_EQ(parts.texts.size(), 1u) << form;
      ASSERT_EQ(parts.shapes.size(), 1u) << form;
      EXPECT_TRUE(parts.shapes[0].box.contains(parts.texts[0].box)) << form;
      EXPECT_TRUE(pd::testing::texts_outside_drawing(s).empty()) << form;
    }
}

TEST(BlockRender, LabelsKeepAMarginInsideTheirBox) {
  // Fonts that draw the label may run wider than its measure: "App server 1"
  // measures just under the 112 inside a one-cell block, so it wraps to keep
  // 12 clear on each side.
  auto s = bk::render(parsed("columns 4\ns1[\"App server 1\"]\ns2[\"App server 22\"]\ns3[\"Cache\"]\n"),
                      pd::testing::light_options());
  auto parts = pd::testing::scene_parts(s);
  ASSERT_EQ(parts.texts.size(), 3u);
  ASSERT_EQ(parts.shapes.size(), 3u);
  // Without edges, texts and shapes line up by index. A block 120 wide with 12 clear on both sides
  // leaves 96 for its text; the 1e-9 only absorbs rounding.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_GE(parts.texts[i].box.left, parts.shapes[i].box.left + 12 - 1e-9) << parts.texts[i].text;
    EXPECT_LE(parts.texts[i].box.right, parts.shapes[i].box.right - 12 + 1e-9) << parts.texts[i].text;
  }
  EXPECT_EQ(parts.texts[0].text, "App\nserver 1");
}

TEST(BlockRender, GoldenSvg) {
  // Covers six of the outlines (the circle is not among them) and the three edge kinds. In three
  // columns "d" and "e" leave one cell free, so the two-cell "f" starts a third row.
  pd::testing::expect_golden(BLOCK_TEST_DATA, "block_shapes",
                             "block-beta\ncolumns 3\na[\"Start\"]\nb(soft)\nc{choice}\nd{{hex}}\ne[(db)]\nf([pill]):2\n"
                             "a --> b\nb -.-> c\nc ==> d\nd -- \"ok\" --> e\n");
}
