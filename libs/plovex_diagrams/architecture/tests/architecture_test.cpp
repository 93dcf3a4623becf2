/*
 * Checks the architecture reader and renderer with fixed texts and exact results. The parse tests
 * mostly put a short body under the header line through a shared helper and compare the fields
 * read. The render tests hand such a diagram to the renderer and pull the shapes of one type out
 * of the scene. The last test enters through the general render call instead, which has to pick
 * this diagram kind from the header line.
 */
#include <gtest/gtest.h>

#include "plovex_diagrams/architecture/architecture.h"
#include "plovex_diagrams/engine.h"
#include "../../tests/test_options.h"

namespace pd = plovex_diagrams;
namespace ar = plovex_diagrams::architecture;
using Side = ar::ArchitectureSide;

namespace {
// A failed parse is reported with its body and then yields an empty diagram, as dereferencing an
// expected that holds an error is undefined.
ar::ArchitectureDiagram parsed(const std::string& body) {
  auto r = ar::parse("architecture-beta\n" + body);
  EXPECT_TRUE(r) << body;
  return r ? *r : ar::ArchitectureDiagram{};
}
template <class T>
std::vector<const T*> items(const pd::Scene& s) {
  // The pointers lead into the scene's own items, in their order, so the scene has to outlive them
  // unchanged.
  std::vector<const T*> out;
  for (const auto& i : s.items)
    if (auto* p = std::get_if<T>(&i.value)) out.push_back(p);
  return out;
}
}  // namespace

TEST(ArchitectureParse, HeaderErrors) {
  // A wrong first line is marked from 0 to 1. A text that ends without a header is marked over at
  // most 10 characters: none for the empty text, 10 for the lone note.
  for (auto [text, end] : {std::pair<std::string, std::size_t>{"graph TD", 1}, {"", 0}, {"x", 1}, {"%% only comments here", 10}}) {
    auto r = ar::parse(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().start, 0u);
    EXPECT_EQ(r.error().end, end) << text;
  }
}

TEST(ArchitectureParse, Statements) {
  // Six service lines leave five services, as the one without an icon in round brackets is
  // dropped. A parent is kept by name even if its group comes later (api) or has no group line
  // (g).
  auto d = parsed(
      "service db(database)[Database] in api\nservice s2(x)\nservice bad[Database]\ngroup api(cloud)[ API layer ]\n"
      "service s(x)[T] in g\nservice t(x) in g\nservice u(x)[T] inside g\njunction j1 in api\njunction j2\n"
      "junction j  in g\ntitle My system\n%% note\n");
  ASSERT_EQ(d.services.size(), 5u);
  EXPECT_EQ(d.services[0], (ar::ArchitectureService{"db", "database", "Database", "api"}));
  EXPECT_EQ(d.services[1].title, "s2");
  EXPECT_FALSE(d.services[1].parent);
  EXPECT_EQ(d.services[2].parent, "g");
  EXPECT_EQ(d.services[3].parent, "g");
  // "inside" is not the keyword "in", so the service stays but has no parent.
  EXPECT_FALSE(d.services[4].parent);
  EXPECT_EQ(d.groups.at(0).title, " API layer ");
  ASSERT_EQ(d.junctions.size(), 3u);
  EXPECT_EQ(d.junctions[0].parent, "api");
  EXPECT_FALSE(d.junctions[1].parent);
  // Two blanks before "in" have the same effect on a junction.
  EXPECT_FALSE(d.junctions[2].parent);
}

TEST(ArchitectureParse, Edges) {
  struct Case {
    std::string line;
    bool ok;
    ar::ArchitectureEdge edge;
  };
  // A refused edge shows as an empty edge list and not as a parse error, since parsed() still
  // expects success.
  for (const Case& c : {Case{"db:R -- L:server", true, {"db", "server", false, false, Side::Right, Side::Left}},
                        Case{"db:R --> L:server", true, {"db", "server", false, true, Side::Right, Side::Left}},
                        Case{"db:R <-- L:server", true, {"db", "server", true, false, Side::Right, Side::Left}},
                        Case{"R:db -- server:L", true, {"db", "server", false, false, Side::Right, Side::Left}},
                        Case{"db{group}:B --> T:server{group}", true, {"db", "server", false, true, Side::Bottom, Side::Top}},
                        Case{"db{group:B -- T:server", false, {}}, Case{"db:X -- L:server", false, {}},
                        Case{"db -- server", false, {}}, Case{"db:R:x -- L:server", false, {}},
                        Case{"db:r -- L:server", false, {}}, Case{"db:R <--> L:server", false, {}}}) {
    auto d = parsed(c.line);
    ASSERT_EQ(d.edges.size(), c.ok ? 1u : 0u) << c.line;
    if (c.ok) {
      EXPECT_EQ(d.edges[0], c.edge) << c.line;
    }
  }
}

TEST(ArchitectureRender, SingleServiceAndEmpty) {
  auto empty = ar::render(parsed("group g(cloud)\n"), pd::testing::light_options());
  EXPECT_TRUE(empty.items.empty());
  EXPECT_DOUBLE_EQ(empty.width, 100);
  auto s = ar::render(parsed("service db(database)[DB]\n"), pd::testing::light_options());
  // The single box sits in the middle: 90 and 80 are half of 180 and 160.
  EXPECT_DOUBLE_EQ(s.width, 180);
  EXPECT_DOUBLE_EQ(s.height, 160);
  auto rects = items<pd::Rect>(s);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_DOUBLE_EQ(rects[0]->cx, 90);
  EXPECT_DOUBLE_EQ(rects[0]->cy, 80);
  EXPECT_EQ(items<pd::Text>(s)[0]->text, "DB");
}

TEST(ArchitectureRender, IconGlyphs) {
  // A known name such as "disk" is matched with its case and has a glyph of its own; "Disk" falls
  // back to its first three letters in upper case. "öl" shows that letters count, not bytes.
  for (auto [icon, glyph] : {std::pair<std::string, std::string>{"Disk", "DIS"}, {"disk", "DSK"}, {"k8s", "K8S"}, {"", ""},
                             {"straße", "STR"}, {"öl", "ÖL"}}) {
    EXPECT_EQ(ar::icon_glyph(icon), glyph) << icon;
  }
}

TEST(ArchitectureRender, ServicesStandApartInsideTheMargin) {
  std::string body = "group a(cloud)[A]\ngroup b(cloud)[B]\ngroup empty(cloud)[E]\n";
  for (int i = 0; i < 24; ++i) body += "service s" + std::to_string(i) + "(server)[S" + std::to_string(i) + "] in " + (i % 2 ? "a" : "b") + "\n";
  for (int i = 0; i < 6; ++i) body += "junction j" + std::to_string(i) + "\n";
  // Odd services are in a and even ones in b, so each of these 23 links crosses between the
  // groups.
  for (int i = 1; i < 24; ++i) body += "s" + std::to_string(i - 1) + ":R --> L:s" + std::to_string(i) + "\n";
  body += "s0:B -- T:j0\nghost:R -- L:s1\n";
  auto d = parsed(body);
  auto a = ar::render(d, pd::testing::light_options());
  auto b = ar::render(d, pd::testing::light_options());
  // Two runs over one diagram have to agree item by item, so the layout may not depend on chance.
  EXPECT_EQ(a.items, b.items);
  auto rects = items<pd::Rect>(a);
  // The 24 services and 6 junctions have solid outlines; a dashed rectangle is a group frame.
  std::vector<const pd::Rect*> boxes;
  for (const auto* r : rects)
    if (!r->style.dash_array) boxes.push_back(r);
  ASSERT_EQ(boxes.size(), 30u);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_GE(boxes[i]->cx - boxes[i]->width / 2, 40 - 1e-6);
    EXPECT_LE(boxes[i]->cy + boxes[i]->height / 2, a.height - 40 + 1e-6);
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      // Distance on one axis is enough, and boxes that just touch still pass.
      bool apart = std::abs(boxes[i]->cx - boxes[j]->cx) >= (boxes[i]->width + boxes[j]->width) / 2 ||
                   std::abs(boxes[i]->cy - boxes[j]->cy) >= (boxes[i]->height + boxes[j]->height) / 2;
      EXPECT_TRUE(apart) << i << " overlaps " << j;
    }
  }
  // Two frames (the empty group draws none), 24 edges (the ghost edge is not drawn).
  EXPECT_EQ(rects.size() - boxes.size(), 2u);
  EXPECT_EQ(items<pd::Path>(a).size(), 24u);
}

TEST(ArchitectureRender, DispatcherRendersArchitecture) {
  auto s = pd::render("architecture-beta\nservice a(disk)\nservice b(disk)\na:R --> L:b\n", pd::testing::light_options());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->items.size(), 9u);
}
