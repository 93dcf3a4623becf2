/*
 * Checks the mindmap reader and renderer with GoogleTest, from source text to drawn scene. The
 * reader tests feed short texts to mm::parse and compare error offsets, shapes, labels and the
 * tree that indentation builds. The renderer tests pass a parsed diagram to mm::render, which
 * answers a scene and a list of topic boxes, and check one against the other. The last test enters
 * through pd::render, so the header has to select the diagram kind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "plovex_diagrams/engine.h"
#include "plovex_diagrams/mindmap/mindmap.h"
#include "../../tests/test_options.h"

namespace pd = plovex_diagrams;
namespace mm = plovex_diagrams::mindmap;

namespace {
// A failed parse is recorded without stopping the test, and an empty diagram comes back so that a
// missing value is not dereferenced.
mm::MindmapDiagram parsed(const std::string& text) {
  auto r = mm::parse(text);
  EXPECT_TRUE(r) << text;
  return r ? *r : mm::MindmapDiagram{};
}
}  // namespace

TEST(MindmapParse, HeaderErrors) {
  struct Case {
    std::string text;
    std::size_t at;
  };
  // Offsets 7 and 19 are the ends of their texts: a header with no topic fails there, past blank
  // and comment lines. In the third case the 4-byte comment and its LF put the word graph at 5.
  for (const Case& c : {Case{"mindmap", 7}, Case{"mindmap\n\n  %% note\n", 19}, Case{"%% c\ngraph TD", 5},
                        Case{"", 0}, Case{"  \n  mind", 5}}) {
    auto r = mm::parse(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().kind.tag, pd::ErrorTag::UnexpectedToken);
    EXPECT_EQ(r.error().start, c.at) << c.text;
    EXPECT_EQ(r.error().end, c.at);
  }
}

TEST(MindmapParse, ShapesAndTexts) {
  struct Case {
    std::string line;
    mm::MindmapShape shape;
    std::string text;
  };
  // A shape needs matching brackets at both ends of the line. With one close missing, ((x) falls
  // back to the single pair and keeps the inner bracket; a lone ( cannot serve as both ends, so it
  // stays text.
  for (const Case& c : {Case{"root((Main))", mm::MindmapShape::Default, "root((Main))"},
                        Case{"((Main))", mm::MindmapShape::Circle, "Main"},
                        Case{"(( Main ))", mm::MindmapShape::Circle, "Main"},
                        Case{"))Boom((", mm::MindmapShape::Bang, "Boom"},
                        Case{")Fog(", mm::MindmapShape::Cloud, "Fog"},
                        Case{"{{Six}}", mm::MindmapShape::Hexagon, "Six"},
                        Case{"[Box]", mm::MindmapShape::Square, "Box"},
                        Case{"()", mm::MindmapShape::Rounded, ""},
                        Case{"((x)", mm::MindmapShape::Rounded, "(x"},
                        Case{"(", mm::MindmapShape::Default, "("},
                        Case{"a \"q\" %% kept", mm::MindmapShape::Default, "a \"q\" %% kept"}}) {
    auto d = parsed("mindmap\n  " + c.line + "\n");
    EXPECT_EQ(d.shape, c.shape) << c.line;
    EXPECT_EQ(d.text, c.text) << c.line;
  }
  // The keyword is a prefix test: the rest of its line is the first topic.
  EXPECT_EQ(parsed("mindmapX").text, "X");
  EXPECT_EQ(parsed("mindmap Root\n  A").children.at(0).text, "A");
}

TEST(MindmapParse, IndentationBuildsTheTree) {
  // Indents are 0, 4, 2 and 3. B is shallower than A but deeper than the root, so it becomes the
  // root's second child, and C goes under B.
  auto d = parsed("mindmap\nRoot\n    A\n  B\n   C\n");
  ASSERT_EQ(d.children.size(), 2u);
  EXPECT_EQ(d.children[0].text, "A");
  EXPECT_EQ(d.children[1].text, "B");
  ASSERT_EQ(d.children[1].children.size(), 1u);
  EXPECT_EQ(d.children[1].children[0].text, "C");

  // B sits at column 0 like the root and has no parent, so it is left out together with C, which
  // must not slip under A.
  auto dropped = parsed("mindmap\nRoot\n  A\nB\n  C\n");
  ASSERT_EQ(dropped.children.size(), 1u);
  EXPECT_TRUE(dropped.children[0].children.empty());

  // Root and A share indent 2, yet A is a child: the root's own indent does not count.
  auto indented_root = parsed("mindmap\n  Root\n  A\n");
  ASSERT_EQ(indented_root.children.size(), 1u);

  auto tab_space = parsed("mindmap\nRoot\n\tA\n B\n");
  EXPECT_EQ(tab_space.children.size(), 2u);

  EXPECT_EQ(parsed("mindmap\r\nRoot\r\n  A\r\n    B\r\n"), parsed("mindmap\nRoot\n  A\n    B\n"));
}

TEST(MindmapParse, IconAndClassLines) {
  // Icon and class lines belong to the last topic read, whatever their own indent: :::more stands
  // level with A and still adds to it. The unclosed icon line leaves B without an icon.
  auto d = parsed("mindmap\nRoot\n  A\n\n  %% c\n    ::icon(fa fa-book)\n    :::urgent  large\n  :::more\n  B\n    ::icon(fa\n");
  ASSERT_EQ(d.children.size(), 2u);
  EXPECT_EQ(d.children[0].icon, "fa fa-book");
  EXPECT_EQ(d.children[0].classes, (std::vector<std::string>{"urgent", "large", "more"}));
  EXPECT_FALSE(d.children[1].icon);
  EXPECT_EQ(parsed("mindmap\nR\n ::icon(a)\n ::icon( x )\n").icon, " x ");
  // Before the first topic an icon line is a topic.
  EXPECT_EQ(parsed("mindmap\n::icon(x)\n").text, "::icon(x)");
}

TEST(MindmapParse, HostileNestingIsRefused) {
  std::string text = "mindmap\nR\n";
  for (int i = 1; i <= 70; ++i) text += std::string(static_cast<std::size_t>(i), ' ') + "n\n";
  auto r = mm::parse(text);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind.tag, pd::ErrorTag::Unsupported);
}

TEST(MindmapRender, RootOnly) {
  auto [scene, boxes] = mm::render(parsed("mindmap\nRoot"), pd::testing::light_options());
  ASSERT_EQ(boxes.size(), 1u);
  // Box coordinates are centres, so x is the margin of 40 plus half the width; two margins make
  // the 80 in the scene size.
  EXPECT_DOUBLE_EQ(boxes[0].x, 40 + boxes[0].width / 2);
  EXPECT_DOUBLE_EQ(boxes[0].y, 40 + boxes[0].height / 2);
  EXPECT_DOUBLE_EQ(scene.width, boxes[0].width + 80);
  EXPECT_DOUBLE_EQ(scene.height, boxes[0].height + 80);
  ASSERT_EQ(scene.items.size(), 2u);
  auto* rect = std::get_if<pd::Rect>(&scene.items[0].value);
  ASSERT_TRUE(rect);
  EXPECT_EQ(rect->style.fill, pd::testing::light_options().colour(1));
  EXPECT_DOUBLE_EQ(rect->rx, boxes[0].height / 2);
}

TEST(MindmapRender, ColoursAndItemOrder) {
  std::string text = "mindmap\nR\n";
  for (int i = 0; i < 9; ++i) text += "  c" + std::to_string(i) + "\n";
  text += "    deep\n";  // child of c8: c8 is no leaf
  auto d = parsed(text);
  auto [scene, boxes] = mm::render(d, pd::testing::light_options());
  ASSERT_EQ(boxes.size(), 11u);
  // Eleven topics give ten branch lines, then eleven pairs of box and label. Lines come first so
  // that boxes paint over them; box k is item 10 + 2k, with the root as box 0.
  ASSERT_EQ(scene.items.size(), 10u + 22u);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_TRUE(std::holds_alternative<pd::Path>(scene.items[i].value));
  // Branch 4 leaf at depth 1: t = 0.25 tint of #59a14f, stroke opaque.
  auto* leaf4 = std::get_if<pd::Rect>(&scene.items[10 + 2 * 5].value);
  ASSERT_TRUE(leaf4);
  EXPECT_EQ(leaf4->style.stroke, (pd::Rgba{0x59, 0xa1, 0x4f, 255}));
  // The casts drop the fraction: 0x59 is 89, and 89 * 0.25 + 191.25 = 213.5 gives 213.
  EXPECT_EQ(leaf4->style.fill, (pd::Rgba{static_cast<std::uint8_t>(0x59 * 0.25 + 255 * 0.75),
                                          static_cast<std::uint8_t>(0xa1 * 0.25 + 255 * 0.75),
                                          static_cast<std::uint8_t>(0x4f * 0.25 + 255 * 0.75), 255}));
  // The ninth child (branch 8) has children: opaque palette entry 0, white bold label.
  auto* c8 = std::get_if<pd::Rect>(&scene.items[10 + 2 * 9].value);
  ASSERT_TRUE(c8);
  EXPECT_EQ(c8->style.fill, (pd::Rgba{0x4e, 0x79, 0xa7, 255}));
  auto* c8_label = std::get_if<pd::Text>(&scene.items[10 + 2 * 9 + 1].value);
  ASSERT_TRUE(c8_label);
  EXPECT_TRUE(c8_label->font.bold);
  // The branch line to the child of c8 takes branch 8 (entry 0) at alpha 150.
  auto* line = std::get_if<pd::Path>(&scene.items[9].value);
  EXPECT_EQ(line->style.stroke, (pd::Rgba{0x4e, 0x79, 0xa7, 150}));

  auto dark = mm::render(d, pd::testing::dark_options()).first;
  auto* dark_leaf = std::get_if<pd::Rect>(&dark.items[10 + 2 * 1].value);
  EXPECT_EQ(dark_leaf->style.fill, (pd::Rgba{static_cast<std::uint8_t>(0x4e * 0.62), static_cast<std::uint8_t>(0x79 * 0.62),
                                              static_cast<std::uint8_t>(0xa7 * 0.62), 255}));
}

TEST(MindmapRender, TopicsStandApartInsideTheMargin) {
  std::string text = "mindmap\n((Centre))\n";
  for (int i = 0; i < 12; ++i) {
    text += "  Branch number " + std::to_string(i) + "\n";
    for (int j = 0; j < 5; ++j) text += "    Leaf " + std::to_string(i) + "." + std::to_string(j) + "\n";
  }
  auto d = parsed(text);
  auto a = mm::render(d, pd::testing::light_options());
  auto b = mm::render(d, pd::testing::light_options());
  // Two runs must agree exactly, so the layout may not depend on anything that varies between
  // calls.
  EXPECT_EQ(a.second, b.second);
  EXPECT_EQ(a.first.items, b.first.items);
  const auto& boxes = a.second;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_GE(boxes[i].x - boxes[i].width / 2, 40 - 1e-6);
    EXPECT_LE(boxes[i].x + boxes[i].width / 2, a.first.width - 40 + 1e-6);
    EXPECT_LE(boxes[i].y + boxes[i].height / 2, a.first.height - 40 + 1e-6);
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      // Boxes are apart when their centres differ on either axis by at least half the summed
      // sizes; touching counts as apart.
      bool apart = std::abs(boxes[i].x - boxes[j].x) >= (boxes[i].width + boxes[j].width) / 2 ||
                   std::abs(boxes[i].y - boxes[j].y) >= (boxes[i].height + boxes[j].height) / 2;
      EXPECT_TRUE(apart) << i << " overlaps " << j;
    }
  }
}

TEST(MindmapRender, DispatcherRendersMindmaps) {
  auto scene = pd::render("mindmap\n  Root\n    A\n", pd::testing::light_options());
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->items.size(), 5u);
}
