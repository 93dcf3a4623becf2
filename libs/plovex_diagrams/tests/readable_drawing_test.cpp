// Drawings a user can read: labels are never dropped, they stay inside their
// shapes and the drawing, and styles and nesting keep what they say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plovex_diagrams/engine.h"
#include "plovex_diagrams/flowchart/flowchart.h"
#include "plovex_diagrams/geometry.h"
#include "plovex_diagrams/state/state.h"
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

// A class styled with a stroke alone keeps the default fill; an ER entity
// has that stroke and no fill of its own (drawn unfilled, never black).
TEST(ReadableDrawing, StrokeOnlyStyles) {
  struct Case {
    std::string source;
    std::optional<Rgba> fill;
  } cases[] = {
      {"classDiagram\nclass Order\nclass Item\nOrder --> Item\nstyle Order stroke:#c00\n", light_options().colour(0)},
      {"erDiagram\nORDER ||--o{ ITEM : has\nstyle ORDER stroke:#c00\n", Rgba{0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    Scene s = rendered(c.source);
    const Rect* styled = nullptr;
    for (const auto& item : s.items)
      if (auto* r = std::get_if<Rect>(&item.value); r && r->style.stroke == Rgba{0xcc, 0, 0, 255}) styled = r;
    ASSERT_NE(styled, nullptr) << c.source;
    EXPECT_EQ(styled->style.fill, c.fill) << c.source;
    // The class keeps the default outline width; the entity has its style's (none).
    EXPECT_EQ(styled->style.stroke_width.has_value(), c.source.starts_with("class")) << c.source;
  }
  // A fill-only class keeps the border.
  Scene s = rendered("classDiagram\nclass Item\nclassDef soft fill:#efe\nclass Item:::soft\n");
  for (const auto& item : s.items)
    if (auto* r = std::get_if<Rect>(&item.value); r && r->width > 20) {
      EXPECT_TRUE(r->style.stroke);
    }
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

// Realistic diagrams of every kind: no text reaches outside the drawing, no
// two shapes (boxes, circles, polygons by their bounds) overlap unless one
// holds the other (frames, lanes, composites), and the named labels are all
// drawn (wrapped or shortened at worst).
struct DrawingCase {
  const char* file;
  std::vector<std::string> labels;
  bool boxes_apart = true;
};

std::string read_drawing(const std::string& name) {
  std::ifstream in(std::string(NUV_TEST_DATA) + "/drawings/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool label_drawn(const SceneParts& parts, const std::string& label) {
  for (const auto& t : parts.texts) {
    std::string plain = without_breaks(t.text);
    if (plain.find(label) != std::string::npos) return true;
    if (plain.ends_with("\u2026") && plain.size() > 3 && label.starts_with(plain.substr(0, plain.size() - 3)))
      return true;
  }
  return false;
}

// Shapes (boxes, circles, polygons by their bounds) that overlap without
// one holding the other, as "i/j" pairs.
std::vector<std::string> crossing_shapes(const SceneParts& parts) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < parts.shapes.size(); ++i)
    for (std::size_t j = i + 1; j < parts.shapes.size(); ++j) {
      const Box &a = parts.shapes[i].box, &b = parts.shapes[j].box;
      if (a.width() < 12 || a.height() < 12 || b.width() < 12 || b.height() < 12) continue;
      if (a.contains(b) || b.contains(a) || !a.overlaps(b)) continue;
      out.push_back(std::to_string(i) + "/" + std::to_string(j));
    }
  return out;
}

// Texts whose glyphs overlap, as "text / text" pairs. A text's box holds
// whole lines (1.2 em each); the glyphs fill the middle em of each line.
std::vector<std::string> crossing_texts(const SceneParts& parts) {
  auto glyphs = [](const PlacedText& t) {
    const double lines = 1 + static_cast<double>(std::count(t.text.begin(), t.text.end(), '\n'));
    const double inset = t.box.height() / lines / 12;
    return Box{t.box.left, t.box.top + inset, t.box.right, t.box.bottom - inset};
  };
  std::vector<std::string> out;
  for (std::size_t i = 0; i < parts.texts.size(); ++i)
    for (std::size_t j = i + 1; j < parts.texts.size(); ++j)
      if (glyphs(parts.texts[i]).overlaps(glyphs(parts.texts[j]), 1))
        out.push_back(parts.texts[i].text + " / " + parts.texts[j].text);
  return out;
}

TEST(ReadableDrawing, EveryKindKeepsItsTextsAndBoxesApart) {
  const DrawingCase cases[] = {
      {"flowchart.mmd", {"Order received", "Stock available?", "Print label", "Hand to courier", "Warehouse"}},
      {"state.mmd", {"Idle", "Loading", "Viewing", "Editing", "Closed", "give up", "shown as a banner"}},
      {"sequence.mmd", {"Web app", "Auth service", "Look up the user", "The session lasts one hour"}},
      {"class.mmd", {"Order", "Customer", "LineItem", "Product", "places"}},
      {"er.mmd", {"CUSTOMER", "ORDER", "LINE_ITEM", "PRODUCT", "ordered in"}},
      {"requirement.mmd", {"login_req", "reset_req", "login_page"}},
      {"pie.mmd", {"Rent and utilities", "Groceries", "Savings"}},
      {"timeline.mmd", {"First prototype", "Public beta", "Team of fifty people"}},
      {"kanban.mmd", {"To do", "Write the release notes", "Redesign the settings window", "Done"}},
      {"gantt.mmd", {"Wireframes", "Visual design", "Front end", "Beta test"}},
      {"gitgraph.mmd", {"login form", "hotfix", "v1.0"}},
      {"xychart.mmd", {"Monthly sales revenue", "January", "June"}},
      {"mindmap.mmd", {"Launch a product", "Market research", "Funding", "Angel investors", "Competition"}},
      {"sankey.mmd", {"Salary", "Budget", "Savings", "Leisure"}},
      {"packet.mmd", {"Source Port", "Sequence Number", "URG", "Window"}},
      {"quadrant.mmd", {"Newsletter for existing customers", "Billboards in the city centre", "Radio"}},
      {"venn.mmd", {"Front end", "Back end", "Operations"}, false},  // sets overlap by design
      {"radar.mmd", {"Communication skills", "Leadership and mentoring", "Time management"}, false},  // curves overlap
      {"journey.mmd", {"Choose a recipe", "Go to the supermarket around the corner", "Cook dinner"}},
      {"treeview.mmd", {"settings_window.cpp", "getting_started.md", "README.md"}},
      {"ishikawa.mmd", {"Late deliveries", "Too few drivers", "Old vans break down"}},
      {"treemap.mmd", {"Salaries and wages", "Office rent", "Travel expenses"}},
      {"block.mmd", {"Load balancer", "Application server", "Primary database", "Background worker"}},
      {"c4.mmd", {"Customer", "Online shop", "Payment provider", "Charges cards"}},
      {"architecture.mmd", {"Gateway", "Database", "Cache", "Edge", "Data"}},
  };
  for (const auto& c : cases) {
    const std::string source = read_drawing(c.file);
    ASSERT_FALSE(source.empty()) << c.file;
    Scene s = rendered(source);
    SceneParts parts = scene_parts(s);
    EXPECT_EQ(texts_outside_drawing(s), std::vector<std::string>{}) << c.file;
    for (const auto& label : c.labels) EXPECT_TRUE(label_drawn(parts, label)) << c.file << ": " << label;
    EXPECT_EQ(crossing_texts(parts), std::vector<std::string>{}) << c.file;
    if (c.boxes_apart) {
      EXPECT_EQ(crossing_shapes(parts), std::vector<std::string>{}) << c.file;
    }
  }
}

// Edge ends lie on the boxes of the nodes they join (not in empty space and
// not at a centre), in flowcharts with nested and own-direction subgraphs and
// in state diagrams with composites.
TEST(ReadableDrawing, EdgesEndOnTheirNodes) {
  struct End {
    double x, y;
  };
  // A cylinder's caps reach past its box by a quarter of their height.
  auto on_box = [](End p, double cx, double cy, double w, double h) {
    const bool near = std::abs(p.x - cx) <= w / 2 + 1.5 && std::abs(p.y - cy) <= h / 2 + 1.5 + h / 8;
    const bool off_centre = std::abs(p.x - cx) > 2 || std::abs(p.y - cy) > 2;
    return near && off_centre;
  };
  for (const char* file : {"flowchart.mmd"}) {
    auto d = flowchart::parse(read_drawing(file));
    ASSERT_TRUE(d) << file;
    auto lay = flowchart::layout(*d, light_options());
    auto node = [&](const std::string& id) -> const flowchart::LaidOutNode* {
      for (const auto& n : lay.nodes)
        if (n.id == id) return &n;
      return nullptr;
    };
    for (const auto& e : lay.edges) {
      const auto *a = node(e.from), *b = node(e.to);
      if (!a || !b || e.points.size() < 2) continue;
      EXPECT_TRUE(on_box({e.points.front().x, e.points.front().y}, a->x, a->y, a->width, a->height))
          << file << ": " << e.from << " -> " << e.to;
      EXPECT_TRUE(on_box({e.points.back().x, e.points.back().y}, b->x, b->y, b->width, b->height))
          << file << ": " << e.from << " -> " << e.to;
    }
  }
  auto d = state::parse(read_drawing("state.mmd"));
  ASSERT_TRUE(d);
  auto lay = state::layout_default(*d, light_options());
  auto node = [&](const std::string& id) -> const state::StateLayoutNode* {
    for (const auto& n : lay.nodes)
      if (n.id == id) return &n;
    return nullptr;
  };
  for (const auto& e : lay.edges) {
    const auto *a = node(e.from), *b = node(e.to);
    if (!a || !b || e.points.size() < 2) continue;
    EXPECT_TRUE(on_box({e.points.front().x, e.points.front().y}, a->cx, a->cy, a->width, a->height))
        << e.from << " -> " << e.to;
    EXPECT_TRUE(on_box({e.points.back().x, e.points.back().y}, b->cx, b->cy, b->width, b->height))
        << e.from << " -> " << e.to;
  }
}

// Small sources that used to stack items on one spot or let texts meet.
TEST(ReadableDrawing, NeighboursAndTopicsAreNotStacked) {
  const std::string sources[] = {
      // Two states entering a composite, two leaving it, the final state under one of them.
      "stateDiagram-v2\nA --> M\nB --> M\nstate M {\n  [*] --> x\n  x --> y\n}\nM --> C: ok\nM --> D: fail\n"
      "C --> [*]: done\nD --> [*]: stop\n",
      // Topics around a circle root, a bang and a cloud.
      "mindmap\n  ((A rather long central topic))\n    One\n    Two\n    ))Bang topic((\n      Leaf\n    )Cloud topic(\n"
      "      Leaf two\n    Three\n    Four\n",
      // Groups whose members start side by side.
      "architecture-beta\n  group a[Alpha]\n  group b[Beta]\n  group c[Gamma]\n  service s1(server)[One] in a\n"
      "  service s2(server)[Two] in a\n  service s3(disk)[Three] in b\n  service s4(disk)[Four] in b\n"
      "  service s5(database)[Five] in c\n  s1:R --> L:s3\n  s3:R --> L:s5\n  s2:B --> T:s4\n",
      // Concurrent regions, the first holding a composite wider than its
      // column: the divider keeps clear of it.
      "stateDiagram-v2\n  state Outer {\n    state Inner {\n      a --> b\n    }\n    Inner --> c\n    --\n    d --> e\n  }\n"
      "  [*] --> Outer\n  Outer --> f\n  note left of Outer: grouped states\n",
      // A git graph top to bottom: branch names side by side at the top,
      // long commit names left of the first lane, tags right of the last.
      "gitGraph TB:\n  commit id: \"a first commit with a long name\"\n  commit id: \"second\" tag: \"release-candidate-1\"\n"
      "  branch feature\n  commit id: \"feature work item\"\n  checkout main\n  commit id: \"main work\"\n"
      "  merge feature tag: \"v2.0.0\"\n",
      // A note on a state inside a composite: the composite holds it.
      "stateDiagram-v2\n  A --> B: go\n  A --> B: also go\n  B --> A: come back\n  B --> B: stay\n  state C {\n    x --> y\n"
      "    note right of x: inner note\n  }\n  B --> C\n",
      // An entity or class related to itself: the label stands beside the loop.
      "erDiagram\n  EMPLOYEE ||--o{ EMPLOYEE : manages\n  EMPLOYEE }o--|| DEPARTMENT : \"works in\"\n",
      "classDiagram\n  class Node {\n    +Node next\n  }\n  Node --> Node : next in the list\n  Node <|-- Leaf\n",
      // Category names wider than their slots.
      "xychart-beta\n  x-axis [\"January sales figures\", \"February sales figures\", \"March sales figures\", \"April\", \"May\", "
      "\"June\", \"July\", \"August\", \"September\", \"October\", \"November\", \"December\"]\n"
      "  y-axis \"Revenue\" 0 --> 100\n  bar [10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 20, 30]\n",
      // A subgraph with its own direction between the nodes it links.
      "flowchart TB\n  start --> a1\n  subgraph S[Side by side]\n    direction LR\n    a1 --> a2 --> a3\n  end\n"
      "  a3 --> finish\n  start --> other --> finish\n",
  };
  for (const auto& src : sources) {
    Scene s = rendered(src);
    SceneParts parts = scene_parts(s);
    EXPECT_EQ(crossing_shapes(parts), std::vector<std::string>{}) << src;
    EXPECT_EQ(crossing_texts(parts), std::vector<std::string>{}) << src;
    EXPECT_EQ(texts_outside_drawing(s), std::vector<std::string>{}) << src;
  }
}

// Two or more relations between the same pair of nodes, and labelled edges
// meeting at one node: every label is drawn, and no label meets another or
// a node.
TEST(ReadableDrawing, LabelsOfParallelRelationsStayApart) {
  const LabelCase cases[] = {
      {"flowchart LR\n  A -->|first way| B\n  A -->|second way| B\n  A -->|third way| B\n",
       {"first way", "second way", "third way"}},
      {"flowchart TB\n  A -- yes --> B\n  B -- back again --> A\n",
       {"yes", "back again"}},
      {"stateDiagram-v2\n  A --> B: go on\n  A --> B: also go\n  A --> B: third go\n",
       {"go on", "also go", "third go"}},
      {"classDiagram\n  Order --> Item : holds\n  Order --> Item : orders again\n  Item --> Order : belongs to\n",
       {"holds", "orders again", "belongs to"}},
      {"erDiagram\n  ORDER ||--o{ ITEM : holds\n  ORDER ||--o{ ITEM : returns\n  ITEM }o--|| ORDER : \"belongs to\"\n",
       {"holds", "returns", "belongs to"}},
      {"requirementDiagram\nrequirement r1 {\nid: 1\ntext: the text\n}\nelement e1 {\ntype: simulation\n}\n"
       "e1 - satisfies -> r1\ne1 - verifies -> r1\ne1 - traces -> r1\n",
       {"<<satisfies>>", "<<verifies>>", "<<traces>>"}},
      // Labelled edges meeting at one node, and a label beside a node.
      {"flowchart LR\n  A -->|a rather long label| D\n  B -->|another long label| D\n  C -->|a third long label| D\n"
       "  D -->|out| E\n  E -->|back to the start| A\n",
       {"a rather long label", "another long label", "a third long label", "out", "back to the start"}},
      {"classDiagram\n  A --> D : a rather long label\n  B --> D : another long label\n  C --> D : a third long label\n"
       "  D --> A : back to the start\n",
       {"a rather long label", "another long label", "a third long label", "back to the start"}},
      {"stateDiagram-v2\n  A --> D: a rather long label\n  B --> D: another long label\n  C --> D: a third long label\n"
       "  D --> A: back to the start\n",
       {"a rather long label", "another long label", "a third long label", "back to the start"}},
  };
  for (const auto& c : cases) {
    Scene s = rendered(c.source);
    SceneParts parts = scene_parts(s);
    for (const auto& label : c.labels) EXPECT_NE(find_placed(parts, label), nullptr) << label << "\n" << c.source;
    EXPECT_EQ(crossing_texts(parts), std::vector<std::string>{}) << c.source;
    EXPECT_EQ(crossing_shapes(parts), std::vector<std::string>{}) << c.source;
    EXPECT_EQ(texts_outside_drawing(s), std::vector<std::string>{}) << c.source;
  }
}

// Chart labels of neighbouring items: small pie slices side by side, close
// quadrant points. Every label is drawn, none meets another, all stay in
// the drawing.
TEST(ReadableDrawing, LabelsOfNeighbouringChartItemsStayApart) {
  const LabelCase cases[] = {
      {"pie\n  \"Big\": 95\n  \"A\": 1\n  \"B\": 1\n  \"C\": 1\n  \"D\": 1\n  \"E\": 1\n", {"95%"}},
      // Small slices at the top, on both sides of the start, and at the bottom.
      {"pie\n  \"A\": 1\n  \"B\": 1\n  \"Big\": 46\n  \"C\": 1\n  \"D\": 1\n  \"E\": 1\n  \"Half\": 47\n"
       "  \"F\": 1\n  \"G\": 1\n",
       {"46%", "47%"}},
      {"pie title A rather long title for the chart\n  \"A\": 1\n  \"B\": 1\n  \"Big\": 96\n  \"C\": 1\n  \"D\": 1\n",
       {"96%", "A rather long title for the chart"}},
      {"pie title Shares\n  \"a\": 10\n  \"b\": 10\n  \"c\": 2\n  \"d\": 2\n  \"e\": 2\n  \"f\": 70\n  \"g\": 2\n"
       "  \"h\": 2\n",
       {"70%", "10%"}},
      {"quadrantChart\n  title Reach\n  Campaign A: [0.30, 0.60]\n  Campaign B: [0.31, 0.61]\n  Campaign C: [0.32, 0.59]\n"
       "  Campaign D: [0.30, 0.62]\n",
       {"Campaign A", "Campaign B", "Campaign C", "Campaign D"}},
      // Close points at the right edge and at the bottom.
      {"quadrantChart\n  Alpha product: [0.97, 0.05]\n  Beta product: [0.98, 0.06]\n  Gamma product: [0.96, 0.04]\n"
       "  Delta: [0.5, 0.5]\n  Epsilon: [0.51, 0.5]\n",
       {"Alpha product", "Beta product", "Gamma product", "Delta", "Epsilon"}},
  };
  for (const auto& c : cases) {
    Scene s = rendered(c.source);
    SceneParts parts = scene_parts(s);
    for (const auto& label : c.labels) EXPECT_NE(find_placed(parts, label), nullptr) << label << "\n" << c.source;
    EXPECT_EQ(crossing_texts(parts), std::vector<std::string>{}) << c.source;
    EXPECT_EQ(texts_outside_drawing(s), std::vector<std::string>{}) << c.source;
  }
}

// Where an edge label goes: where it is when clear, else along its route
// from the middle outward, else beside the route; with its budget spent it
// stays.
TEST(ReadableDrawing, EdgeLabelSlidesOrStepsAsideWithinItsBudget) {
  using geometry::LabelObstacle;
  using geometry::XY;
  struct Case {
    std::vector<LabelObstacle> obstacles;
    std::size_t budget;
    XY expected;
  };
  const std::vector<XY> route{{0, 0}, {0, 100}};
  const Case cases[] = {
      {{}, 100, {0, 50}},
      {{{-20, 40, 20, 60, false}}, 100, {0, 70}},
      {{{-20, -10, 20, 110, false}}, 100, {-42, 50}},
      {{{-20, -10, 20, 110, false}, {-80, 30, -30, 70, false}}, 100, {42, 50}},
      {{{-20, 40, 20, 60, false}}, 0, {0, 50}},
      {{{-20, -10, 20, 110, false}}, 5, {0, 50}},
  };
  for (const auto& c : cases) {
    std::size_t budget = c.budget;
    const XY at = geometry::clear_label_centre(route, {0, 50}, 40, 20, c.obstacles, &budget);
    EXPECT_NEAR(at.first, c.expected.first, 1e-9) << c.obstacles.size() << " / " << c.budget;
    EXPECT_NEAR(at.second, c.expected.second, 1e-9) << c.obstacles.size() << " / " << c.budget;
  }
}

}  // namespace
}  // namespace plovex_diagrams::testing
