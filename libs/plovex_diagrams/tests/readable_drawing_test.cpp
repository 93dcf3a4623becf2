// Drawings a user can read: labels are never dropped, they stay inside their
// shapes and the drawing, and styles and nesting keep what they say.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plovex_diagrams/engine.h"
#include "plovex_diagrams/flowchart/flowchart.h"
#include "scene_checks.h"
#include "test_options.h"

namespace plovex_diagrams::testing {
namespace {

Scene rendered(const std::string& text) {
  auto s = render(text, light_options());
  EXPECT_TRUE(s) << text << "\n" << (s ? "" : s.error().to_string());
  return s ? *s : Scene{};
}

// Every label named in `labels` is drawn (possibly wrapped with line feeds or
// shortened) inside a box-like shape and inside the drawing.
struct LabelCase {
  std::string source;
  std::vector<std::string> labels;
};

std::string without_breaks(std::string t) {
  for (auto& c : t)
    if (c == '\n') c = ' ';
  return t;
}

TEST(ReadableDrawing, LongLabelsAreKeptInsideTheirShapes) {
  const LabelCase cases[] = {
      {"journey\ntitle Day\nsection Cook\n  Choose a recipe: 5: Me\n  Go to the supermarket around the corner: 3: Me\n",
       {"Choose a recipe", "Go to the supermarket around the corner"}},
      {"block-beta\ncolumns 3\na[\"Load balancer\"]\nb(\"Application server\")\nc[(\"Primary database\")]\n",
       {"Load balancer", "Application server", "Primary database"}},
      {"packet-beta\n0-15: \"Source Port\"\n16-31: \"Destination Port\"\n32: \"URG\"\n33: \"ACK\"\n34-63: \"Window\"\n",
       {"Source Port", "Destination Port", "URG", "ACK", "Window"}},
      {"treemap-beta\n\"Costs\"\n    \"Salaries and wages\": 500\n    \"Office rent\": 120\n    \"Travel expenses\": 20\n",
       {"Salaries and wages", "Office rent", "Travel expenses"}},
  };
  for (const auto& c : cases) {
    Scene s = rendered(c.source);
    SceneParts parts = scene_parts(s);
    EXPECT_EQ(texts_outside_drawing(s), std::vector<std::string>{}) << c.source;
    for (const auto& label : c.labels) {
      const PlacedText* found = nullptr;
      for (const auto& t : parts.texts) {
        std::string plain = without_breaks(t.text);
        std::string stem = plain.ends_with("\u2026") ? plain.substr(0, plain.size() - 3) : plain;
        if (!stem.empty() && label.starts_with(stem) && (plain == label || plain.ends_with("\u2026"))) found = &t;
      }
      ASSERT_NE(found, nullptr) << "label dropped: " << label << "\n" << c.source;
      bool inside = false;
      for (const auto& shape : parts.shapes)
        if (shape.box.width() > 10 && shape.box.contains(found->box)) inside = true;
      EXPECT_TRUE(inside) << "label outside its shape: " << label << "\n" << c.source;
    }
  }
}

TEST(ReadableDrawing, StrokeOnlyStyleKeepsTheDefaultFill) {
  const std::string sources[] = {
      "classDiagram\nclass Order\nclass Item\nOrder --> Item\nstyle Order stroke:#c00\n",
      "erDiagram\nORDER ||--o{ ITEM : has\nstyle ORDER stroke:#c00\n",
  };
  for (const auto& src : sources) {
    Scene s = rendered(src);
    const Rect* styled = nullptr;
    for (const auto& item : s.items)
      if (auto* r = std::get_if<Rect>(&item.value); r && r->style.stroke == Rgba{0xcc, 0, 0, 255}) styled = r;
    ASSERT_NE(styled, nullptr) << src;
    EXPECT_EQ(styled->style.fill, light_options().colour(0)) << src;
    EXPECT_TRUE(styled->style.stroke_width) << src;
  }
  // A fill-only class keeps the border.
  Scene s = rendered("classDiagram\nclass Item\nclassDef soft fill:#efe\nclass Item:::soft\n");
  for (const auto& item : s.items)
    if (auto* r = std::get_if<Rect>(&item.value); r && r->width > 20) EXPECT_TRUE(r->style.stroke);
}

TEST(ReadableDrawing, SequenceNumbersFitTheirDiscsAndAsyncMessagesHaveHeads) {
  Scene s = rendered("sequenceDiagram\nautonumber 9\nA-)B: one\nB--)A: two\nA->>B: three\nB-->>A: four\n");
  SceneParts parts = scene_parts(s);
  std::size_t discs = 0;
  for (const char* n : {"9", "10", "11", "12"}) {
    const PlacedText* t = find_placed(parts, n);
    ASSERT_NE(t, nullptr) << n;
    for (const auto& shape : parts.shapes)
      if (shape.kind == 1 && shape.box.overlaps(t->box, 0)) {
        EXPECT_TRUE(shape.box.contains(t->box, 0)) << n;
        ++discs;
      }
  }
  EXPECT_EQ(discs, 4u);
  std::size_t heads = 0;
  for (const auto& item : s.items)
    if (auto* p = std::get_if<Path>(&item.value); p && p->end_marker != MarkerKind::None) ++heads;
  EXPECT_EQ(heads, 4u);
}

TEST(ReadableDrawing, FlowchartNodeBelongsToTheInnermostSubgraphNamingIt) {
  const std::string src =
      "flowchart TB\nsubgraph outer[Outer]\n  X --> Y\n  subgraph inner[Inner]\n    Y --> Z\n  end\nend\n";
  auto d = flowchart::parse(src);
  ASSERT_TRUE(d);
  auto lay = flowchart::layout(*d, light_options());
  auto frame = [&](const std::string& id) {
    for (const auto& f : lay.frames)
      if (f.id == id) return Box{f.x - f.width / 2, f.y - f.height / 2, f.x + f.width / 2, f.y + f.height / 2};
    ADD_FAILURE() << "no frame " << id;
    return Box{};
  };
  auto node = [&](const std::string& id) {
    for (const auto& n : lay.nodes)
      if (n.id == id) return Box{n.x - n.width / 2, n.y - n.height / 2, n.x + n.width / 2, n.y + n.height / 2};
    ADD_FAILURE() << "no node " << id;
    return Box{};
  };
  EXPECT_TRUE(frame("inner").contains(node("Y")));
  EXPECT_TRUE(frame("inner").contains(node("Z")));
  EXPECT_FALSE(frame("inner").overlaps(node("X")));
  EXPECT_TRUE(frame("outer").contains(frame("inner")));
}

TEST(ReadableDrawing, FlowchartFramesAndTitlesLieInsideTheDrawing) {
  const std::string sources[] = {
      "flowchart LR\nsubgraph s1[A rather long subgraph title]\n  a\nend\n",
      "flowchart TB\nsubgraph one[First group title]\n  a --> b\nend\nsubgraph two[Second]\n  c\nend\nb --> c\n",
  };
  for (const auto& src : sources) {
    Scene s = rendered(src);
    EXPECT_TRUE(texts_outside_drawing(s).empty()) << src;
    SceneParts parts = scene_parts(s);
    Box drawing{0, 0, s.width, s.height};
    for (const auto& shape : parts.shapes) EXPECT_TRUE(drawing.contains(shape.box)) << src;
    for (const auto& t : parts.texts) {
      bool in_frame = false;
      for (const auto& shape : parts.shapes)
        if (shape.box.contains(t.box)) in_frame = true;
      EXPECT_TRUE(in_frame) << t.text << "\n" << src;
    }
  }
}

}  // namespace
}  // namespace plovex_diagrams::testing
