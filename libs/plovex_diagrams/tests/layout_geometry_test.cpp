// Geometry of laid-out drawings, checked the way a reader would look at
// them: boxes stand apart, texts cross neither boxes nor other texts and stay
// in the drawing and in their own box, edges start and end on the outline of
// a box and never run across one, and group frames do not overlap. Small
// drawings that once showed a fault, then generated ones of 10 to 200 items.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "plovex_diagrams/engine.h"
#include "scene_checks.h"
#include "test_options.h"

namespace plovex_diagrams::testing {
namespace {

using Pt = std::pair<double, double>;

// The box is filled in for each kind, as the overlap and text checks work on it alone. The centre
// and radius have meaning only for CircleK, and pts only for PolyK.
struct Outline {
  enum Kind { RectK, CircleK, PolyK } kind = RectK;
  Box box;
  double cx = 0, cy = 0, r = 0;
  std::vector<Pt> pts;
};

// A scene sorted into what the checks need. Filled by drawn() and only read by faults(), so a new
// kind of check usually starts with a list here.
struct Drawing {
  Scene scene;
  std::vector<Outline> shapes;           // solid node shapes
  std::vector<Box> frames;               // dashed group frames
  std::vector<std::vector<Pt>> routes;   // straight-line paths
  std::vector<PlacedText> texts;
};

// Projects p onto the line through a and b and clamps the result to the segment, so beyond an end
// the distance is to that end. For p (5,3), a (0,0) and b (4,0), t is 20 / 16 = 1.25, clamped to
// 1, and the distance is hypot(1,3), about 3.16. A segment of zero length takes t = 0 and avoids
// dividing by zero.
double segment_distance(Pt p, Pt a, Pt b) {
  const double dx = b.first - a.first, dy = b.second - a.second, l = dx * dx + dy * dy;
  double t = l > 0 ? ((p.first - a.first) * dx + (p.second - a.second) * dy) / l : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.first - a.first - t * dx, p.second - a.second - t * dy);
}

// Counts the sides that a ray from p towards larger x crosses; an odd count means inside. For the
// square 0..10 and p (5,5) only the side at x = 10 counts, so the answer is true. An empty polygon
// gives false, as the loop never runs.
bool in_polygon(const std::vector<Pt>& poly, Pt p) {
  bool in = false;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const auto [xi, yi] = poly[i];
    const auto [xj, yj] = poly[j];
    // The first test holds only when the side's two ends lie on different sides of p's height, so
    // yj - yi can't be zero in the division after it.
    if ((yi > p.second) != (yj > p.second) && p.first < (xj - xi) * (p.second - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

// Starting j at the last point brings in the side that closes the polygon. Without points the
// result stays infinite.
double edge_distance(const std::vector<Pt>& poly, Pt p) {
  double d = INFINITY;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) d = std::min(d, segment_distance(p, poly[j], poly[i]));
  return d;
}

// Strictly inside, deeper than `margin`.
bool inside(const Outline& s, Pt p, double margin) {
  switch (s.kind) {
    case Outline::CircleK: return std::hypot(p.first - s.cx, p.second - s.cy) < s.r - margin;
    case Outline::PolyK: return in_polygon(s.pts, p) && edge_distance(s.pts, p) > margin;
    // Rectangles leave the switch and are tested against the box below it.
    case Outline::RectK: break;
  }
  return p.first > s.box.left + margin && p.first < s.box.right - margin && p.second > s.box.top + margin &&
         p.second < s.box.bottom - margin;
}

// Within `tol` of the outline, on either side of it. For a rectangle that is the box grown by tol,
// less the part deeper than tol: with a left side at 10 and tol 3.5, x from 6.5 to 13.5 passes at
// mid-height.
bool on_border(const Outline& s, Pt p, double tol) {
  switch (s.kind) {
    case Outline::CircleK: return std::abs(std::hypot(p.first - s.cx, p.second - s.cy) - s.r) <= tol;
    case Outline::PolyK: return edge_distance(s.pts, p) <= tol;
    case Outline::RectK: break;
  }
  const Box& b = s.box;
  const bool near_box = p.first >= b.left - tol && p.first <= b.right + tol && p.second >= b.top - tol &&
                        p.second <= b.bottom + tol;
  return near_box && !inside(s, p, tol);
}

// Renders the text and sorts the scene's items by type. A failed render is reported here and
// returns a drawing with empty lists, in which faults() finds nothing, so the same failure is not
// reported a second time.
Drawing drawn(const std::string& text) {
  Drawing d;
  auto s = render(text, light_options());
  EXPECT_TRUE(s) << text.substr(0, 200);
  if (!s) return d;
  d.scene = *s;
  for (const auto& item : d.scene.items) {
    if (auto* r = std::get_if<Rect>(&item.value)) {
      // Rect holds its centre and size, while Box takes left, top, right, bottom.
      Box b{r->cx - r->width / 2, r->cy - r->height / 2, r->cx + r->width / 2, r->cy + r->height / 2};
      // The dash pattern is the only thing that tells a group frame from a node. A node drawn with
      // dashes would be taken for a frame and escape the shape checks.
      if (r->style.dash_array) d.frames.push_back(b);
      else d.shapes.push_back({Outline::RectK, b});
    } else if (auto* c = std::get_if<Circle>(&item.value)) {
      d.shapes.push_back({Outline::CircleK, {c->cx - c->r, c->cy - c->r, c->cx + c->r, c->cy + c->r}, c->cx, c->cy, c->r});
    } else if (auto* p = std::get_if<Polygon>(&item.value)) {
      Outline o{Outline::PolyK};
      // The box starts inside out so that the first point sets all four sides. Starting from zeros
      // would stretch it to the origin.
      o.box = {INFINITY, INFINITY, -INFINITY, -INFINITY};
      for (auto [x, y] : p->points) {
        o.pts.emplace_back(x, y);
        o.box = {std::min(o.box.left, x), std::min(o.box.top, y), std::max(o.box.right, x), std::max(o.box.bottom, y)};
      }
      d.shapes.push_back(std::move(o));
    } else if (auto* path = std::get_if<Path>(&item.value)) {
      std::vector<Pt> pts;
      // One segment that is neither a move nor a line rules out the whole path, so curved edges
      // take no part in the route checks.
      bool straight = true;
      for (const auto& seg : path->segments) {
        if (auto* m = std::get_if<MoveTo>(&seg)) pts.emplace_back(m->x, m->y);
        else if (auto* l = std::get_if<LineTo>(&seg)) pts.emplace_back(l->x, l->y);
        else straight = false;
      }
      // A route needs two points, since the checks read its front and back and walk it in pairs.
      if (straight && pts.size() >= 2) d.routes.push_back(std::move(pts));
    }
  }
  d.texts = scene_parts(d.scene).texts;
  return d;
}

// What is wrong with a drawing, one line per fault (empty when sound).
struct Checks {
  // The brace lists further down fill these flags by position, so a new flag belongs at the end
  // and reordering would silently change what each list checks. Flags left out of a list keep the
  // default given here.
  bool boxes_apart = true;
  bool edges_on_borders = false;   // every route starts and ends on a shape's outline
  bool edges_clear = false;        // no route runs through a shape
  bool texts_in_boxes = false;     // a text lies inside a shape or clear of all of them
  bool texts_clear_of_shapes = false;
  bool frames_apart = false;
  bool edges_clear_of_texts = false;  // no route runs through a text
  bool edges_off_frames = false;      // no route runs along the border of a frame
};

// Collects each fault as a line of text instead of failing at once, so that one run shows several.
// The two text checks at the top have no flag and apply to each drawing; the rest run only when
// their flag in `c` is set.
std::vector<std::string> faults(const Drawing& d, const Checks& c) {
  std::vector<std::string> out;
  const Box drawing{0, 0, d.scene.width, d.scene.height};
  for (const auto& t : d.texts)
    if (!drawing.contains(t.box, 0.5)) out.push_back("text outside the drawing: " + t.text);
  // j starts after i, so a pair is reported once and a text is never compared with itself.
  for (std::size_t i = 0; i < d.texts.size(); ++i)
    for (std::size_t j = i + 1; j < d.texts.size(); ++j)
      if (d.texts[i].box.overlaps(d.texts[j].box)) out.push_back("texts overlap: " + d.texts[i].text + " / " + d.texts[j].text);
  if (c.boxes_apart)
    for (std::size_t i = 0; i < d.shapes.size(); ++i)
      for (std::size_t j = i + 1; j < d.shapes.size(); ++j) {
        // Bounding boxes are compared, not outlines, so two circles can count as overlapping where
        // only the corners of their boxes meet. A shape that lies wholly within another is
        // allowed.
        const Box &a = d.shapes[i].box, &b = d.shapes[j].box;
        if (a.overlaps(b) && !a.contains(b) && !b.contains(a)) out.push_back("shapes overlap");
      }
  if (c.texts_in_boxes || c.texts_clear_of_shapes)
    for (const auto& t : d.texts) {
      // A text that fits in some shape's box belongs there and is let off the test below, even if
      // another shape overlaps it. With texts_clear_of_shapes alone `own` stays false, so a text
      // that overlaps a shape is a fault even when it lies wholly inside it.
      bool own = false;
      for (const auto& s : d.shapes) own = own || (c.texts_in_boxes && s.box.contains(t.box, 0.5));
      if (own) continue;
      for (const auto& s : d.shapes)
        if (s.box.overlaps(t.box)) {
          out.push_back("text across a shape: " + t.text);
          // One report per text is enough, however many shapes it crosses.
          break;
        }
    }
  for (const auto& r : d.routes) {
    if (c.edges_on_borders)
      for (Pt end : {r.front(), r.back()}) {
        // Resting on the outline of one shape will do; which shape the edge was meant to reach is
        // not checked.
        bool on = false;
        for (const auto& s : d.shapes) on = on || on_border(s, end, 3.5);
        if (!on) out.push_back("edge ends off its box at " + std::to_string(end.first) + "," + std::to_string(end.second));
      }
    if (c.edges_clear)
      for (std::size_t k = 1; k < r.size(); ++k) {
        const Pt a = r[k - 1], b = r[k];
        const Box sb{std::min(a.first, b.first), std::min(a.second, b.second), std::max(a.first, b.first),
                     std::max(a.second, b.second)};
        for (const auto& s : d.shapes) {
          // A quick test that skips shapes far from this step. It must accept equality: a level
          // step has a box of zero height, so at y = 5 against a shape from 0 to 10 both sides
          // come to 5, and a strict comparison would skip it.
          if (!(std::min(sb.right, s.box.right) >= std::max(sb.left, s.box.left) &&
                std::min(sb.bottom, s.box.bottom) >= std::max(sb.top, s.box.top)))
            continue;
          const double len = std::hypot(b.first - a.first, b.second - a.second);
          // Samples the step about once per unit: a length of 10.6 gives 10 steps and 11 samples,
          // 1.06 apart. The lower bound of 1 keeps the division below valid for a step of zero
          // length.
          const int steps = std::max(1, static_cast<int>(len));
          bool through = false;
          for (int q = 0; q <= steps && !through; ++q) {
            const double f = static_cast<double>(q) / steps;
            // The margin of 2 lets an edge end on an outline, or slightly within it, without
            // counting as running through. It is tighter than the 3.5 allowed for ends above, so
            // an end 3 deep passes there and is caught here.
            through = inside(s, {a.first + f * (b.first - a.first), a.second + f * (b.second - a.second)}, 2);
          }
          if (through) {
            out.push_back("edge runs through a shape");
            // Leaves the loop over shapes, so a step is reported once at most, while later steps
            // of the route are still checked.
            break;
          }
        }
      }
  }
  if (c.edges_clear_of_texts)
    for (const auto& r : d.routes)
      for (std::size_t k = 1; k < r.size(); ++k)
        for (const auto& t : d.texts) {
          const Pt a = r[k - 1], b = r[k];
          // Skips a step whose extent lies wholly to one side of the text's box; merely touching a
          // side counts as clear.
          if (std::max(a.first, b.first) <= t.box.left || std::min(a.first, b.first) >= t.box.right ||
              std::max(a.second, b.second) <= t.box.top || std::min(a.second, b.second) >= t.box.bottom)
            continue;
          const int steps = std::max(1, static_cast<int>(std::hypot(b.first - a.first, b.second - a.second)));
          bool through = false;
          for (int q = 0; q <= steps && !through; ++q) {
            const double f = static_cast<double>(q) / steps, x = a.first + f * (b.first - a.first),
                         y = a.second + f * (b.second - a.second);
            // A sample must lie more than 1 unit inside the text's box, so an edge that grazes the
            // box is accepted.
            through = x > t.box.left + 1 && x < t.box.right - 1 && y > t.box.top + 1 && y < t.box.bottom - 1;
          }
          if (through) out.push_back("edge runs through the text " + t.text);
        }
  if (c.frames_apart) {
    for (std::size_t i = 0; i < d.frames.size(); ++i)
      for (std::size_t j = i + 1; j < d.frames.size(); ++j)
        if (d.frames[i].overlaps(d.frames[j])) out.push_back("frames overlap");
    // A shape may stand inside a frame or away from it; only one that straddles the border is a
    // fault.
    for (const auto& f : d.frames)
      for (const auto& s : d.shapes)
        if (f.overlaps(s.box) && !f.contains(s.box)) out.push_back("a box stands across a frame");
  }
  // A step closer than 4 to a frame's side and parallel to it, for more than
  // a few units, reads as part of the frame.
  if (c.edges_off_frames)
    for (const auto& r : d.routes)
      for (std::size_t k = 1; k < r.size(); ++k) {
        const Pt a = r[k - 1], b = r[k];
        // Slanted steps are neither level nor upright and are left out, as they can't follow a
        // frame's side.
        const bool level = std::abs(a.second - b.second) < 0.5, upright = std::abs(a.first - b.first) < 0.5;
        for (const auto& f : d.frames) {
          // Measures the length that the step and the frame's side have in common. A step from 0
          // to 30 beside a side from 20 to 100 shares 30 - 20 = 10, which is over 4 and counts.
          auto along = [](double a0, double a1, double b0, double b1) {
            return std::min(std::max(a0, a1), b1) - std::max(std::min(a0, a1), b0) > 4;
          };
          const bool on_level = level && (std::abs(a.second - f.top) < 4 || std::abs(a.second - f.bottom) < 4) &&
                                along(a.first, b.first, f.left, f.right);
          // An upright step is compared with the left and right sides only, so an edge that enters
          // a frame straight through its top or bottom is not a fault.
          const bool on_upright = upright && (std::abs(a.first - f.left) < 4 || std::abs(a.first - f.right) < 4) &&
                                  along(a.second, b.second, f.top, f.bottom);
          if (on_level || on_upright)
            out.push_back("edge runs along a frame at " + std::to_string(a.first) + "," + std::to_string(a.second));
        }
      }
  return out;
}

struct Case {
  std::string name;
  std::string text;
  Checks checks;
};

// Also has frames_apart on, the sixth flag; the two after it keep their default of false.
constexpr Checks kBoxesAndEdges{true, true, true, true, false, true};
// Adds the last two flags for drawings with groups: edges keep clear of texts and don't follow a
// frame's border.
constexpr Checks kGroupedBoxesAndEdges{true, true, true, true, false, true, true, true};
// With all flags off, the two unflagged text checks remain: texts stay in the drawing and don't
// overlap each other.
constexpr Checks kTextsOnly{false, false, false, false, false, false};
// Here a text may not even lie inside a shape, which suits labels that stand beside their bars.
constexpr Checks kTextsAndBars{true, false, false, false, true, false};

// Uses EXPECT, so an unsound drawing doesn't stop the cases after it. At most five faults are
// printed, as one misplaced box in a large drawing can cause many.
void expect_sound(const Case& c) {
  Drawing d = drawn(c.text);
  auto f = faults(d, c.checks);
  if (f.size() > 5) f.resize(5);
  // The lambda runs only when the check fails, because gtest evaluates the streamed message only
  // then.
  EXPECT_TRUE(f.empty()) << c.name << ":\n  " << [&] {
    std::string all;
    for (const auto& s : f) all += s + "\n  ";
    return all;
  }();
}

// Each entry carries its own flags, since diagram kinds differ in what may overlap. The circles of
// a Venn diagram are meant to, so those entries check texts only.
TEST(LayoutGeometry, DrawingsThatShowedFaults) {
  const Case cases[] = {
      {"block edges across boxes and hidden labels",
       "block-beta\ncolumns 3\na[\"Client\"]\nb[\"Gateway\"]\nc[\"Service\"]\nd((\"Cache\"))\ne{\"Decide\"}\nf[(\"Store\")]\n"
       "g[\"App server 1\"]:2\nh[\"Queue\"]\na --> c\na -- \"reads\" --> f\nd --> f\nb --> g\ne --> h\n"
       "c -- \"writes\" --> g\n",
       kBoxesAndEdges},
      {"block labels past their box",
       "block-beta\ncolumns 4\nlb[\"Load balancer\"]:4\ns1[\"App server 1\"]\ns2[\"App server 2\"]\ns3[\"App server 3\"]\n"
       "s4[\"App server 4\"]\ndb[(\"Primary database\")]:2\nrep[(\"Replica\")]:2\nlb --> s1\nlb --> s2\nlb --> s3\n"
       "lb --> s4\ns1 -- \"sql\" --> db\ns4 -- \"sql\" --> rep\ndb -- \"replicates\" --> rep\n",
       kBoxesAndEdges},
      {"block edge between a circle and a wide block",
       "block-beta\ncolumns 3\nA\nspace\nB((\"round\")):1\nC:3\nA -- \"go\" --> B\nB --> C\nC --> A\nA --> A\n",
       kBoxesAndEdges},
      {"architecture groups and edges",
       "architecture-beta\ngroup api(cloud)[API]\ngroup data(database)[Data]\ngroup edge(internet)[Edge]\n"
       "service gw(internet)[Gateway] in edge\nservice cdn(internet)[CDN] in edge\nservice web(server)[Web] in api\n"
       "service auth(server)[Auth] in api\nservice db(database)[Database] in data\nservice cache(disk)[Cache] in data\n"
       "service lone(server)[Outside]\njunction j\ngw:R --> L:web\nweb:R --> L:db\nauth:B --> T:cache\ncdn:R --> L:gw\n"
       "web:B --> T:auth\nlone:L -- R:j\nj:T -- B:db\ncdn:B --> T:cache\n",
       kGroupedBoxesAndEdges},
      {"architecture edges under long group titles",
       "architecture-beta\ngroup platform(cloud)[Customer facing platform services of the company]\n"
       "group storage(database)[Storage]\nservice web(internet)[Web shop] in platform\n"
       "service api(server)[Order API] in platform\nservice search(server)[Search] in platform\n"
       "service db(database)[Orders] in storage\nservice files(disk)[Files] in storage\nservice mail(server)[Mail relay]\n"
       "web:R --> L:api\napi:R --> L:db\nsearch:B --> T:files\napi:B --> T:search\nmail:L --> R:web\nfiles:L -- R:db\n",
       kGroupedBoxesAndEdges},
      {"architecture id shared by a service and a junction",
       "architecture-beta\nservice a(server)[A2] in g\njunction a\n"
       "group g(cloud)[A group title much wider than its members]\nservice b(server)[B]\na:R -- L:b\n",
       Checks{false, true, true, true, false, true, true, true}},  // the junction is drawn on its service
      {"quadrant point names side by side",
       "quadrantChart\ntitle Vendors\nx-axis Weak --> Strong\ny-axis Costly --> Cheap\n"
       "Strong integration: [0.70, 0.50]\nVendor B: [0.74, 0.50]\nVendor C: [0.72, 0.52]\nVendor D: [0.96, 0.98]\n"
       "Vendor E: [0.97, 0.97]\nVendor F: [0.98, 0.99]\n",
       kTextsOnly},
      {"venn of three", "venn-beta\ntitle Skills\nset A[\"Front end\"]:10\nset B[\"Back end\"]:8\nset C[\"Operations\"]:5\n"
                        "union A,B[\"Full stack\"]\nunion B,C[\"Platform\"]\nunion A,C[\"Tooling\"]\nunion A,B,C[\"Everyone\"]\n",
       kTextsOnly},
      {"venn of four", "venn-beta\ntitle Languages\nset A[\"Python developers\"]:20\nset B[\"Rust developers\"]:8\n"
                       "set C[\"Go developers\"]:6\nset D[\"Java developers\"]:12\nunion A,B[\"Py+Rust\"]\n"
                       "union B,C[\"Systems\"]\nunion A,C[\"Cloud tools\"]\nunion A,B,C[\"All three\"]\n",
       kTextsOnly},
      {"venn of two", "venn-beta\nset A[\"Front end\"]:10\nset B[\"Back end\"]:10\nunion A,B[\"Full stack\"]\n", kTextsOnly},
      {"sankey small sources", "sankey-beta\nCoal,Electricity,30\nGas,Electricity,20\nSolar,Electricity,2\n"
                               "Wind,Electricity,3\nNuclear,Electricity,1\nTidal,Electricity,1\nElectricity,Homes,20\n"
                               "Electricity,Industry,30\nElectricity,Losses,8\n",
       kTextsAndBars},
      {"sankey narrow band", "sankey-beta\nA,B,10\nB,C,1\nB,D,9\n", kTextsAndBars},
      {"ishikawa with sub-causes",
       "ishikawa\nLate deliveries\nPeople\n  Too few drivers on weekends\n    Low pay\n    Long shifts\n"
       "  Training gaps for new staff\n  Poor communication between shifts\nProcess\n  Manual route planning\n"
       "    Paper maps\n  Orders batched once a day\nEquipment\n  Old vans break down often\n  Scanners fail in the cold\n"
       "Materials\n  Packaging tears\nEnvironment\n  Traffic\n  Weather delays in winter\nManagement\n  Unclear priorities\n",
       kTextsOnly},
      {"timeline title over sections without names",
       "timeline\ntitle Space exploration\n1957 : Sputnik 1\n1969 : Moon landing : First steps on the Moon\n",
       Checks{false, false, false, true, false, false}},
      {"tree view with a long name deep down",
       "treeView-beta\n  home\n    ana\n      Documents\n        thesis_final_version_3_with_all_the_comments.odt\n",
       kTextsOnly},
      {"xychart axis title beside its tick labels",
       "xychart-beta\ntitle \"Monthly sales revenue\"\nx-axis [January, February, March]\n"
       "y-axis \"Revenue (thousands)\" 0 --> 120\nbar [52, 61, 75]\n",
       kTextsOnly},
      {"xychart tick labels wider than the margin",
       "xychart-beta\ny-axis \"Visitors per year\" 0 --> 2500000\nbar [1200000, 2400000]\n", kTextsOnly},
      {"xychart tick labels without an axis title", "xychart-beta\nbar [1200000.5, 2400000]\n", kTextsOnly},
      {"mindmap", "mindmap\n  ((Launch a product))\n    Market research\n      Interviews\n      Surveys\n"
                  "    ))Funding((\n      Angel investors\n      Grants\n    )Team(\n      Hire designers\n"
                  "      Hire engineers\n    {{Risks}}\n      Delays\n      Competition\n",
       Checks{true, false, false, true, false, false}},
  };
  for (const auto& c : cases) expect_sound(c);
}

// Generated drawings: a fixed seed, so a failure repeats.
std::string words(std::mt19937& rng, int min_words, int max_words) {
  static const char* pool[] = {"alpha", "data", "store", "cache", "queue", "api", "auth", "report", "user", "billing",
                               "search", "index", "log", "mail", "edge", "worker"};
  // The range of `pick` must match the 16 words of the pool. Shrinking the pool without it would
  // read past the end of the array.
  std::uniform_int_distribution<int> count(min_words, max_words), pick(0, 15);
  std::string out;
  for (int i = count(rng); i > 0; --i) out += std::string(out.empty() ? "" : " ") + pool[pick(rng)];
  return out;
}

// Writes diagram source of the given kind, with size growing with n. An unknown kind gives an
// empty string. Each random choice comes from the same `rng`, so adding or removing one changes
// the text that follows it, and with it the drawings under test.
std::string generated(const std::string& kind, int n, std::mt19937& rng) {
  // Gives 0 to k - 1. For k of 0 or less it gives 0, as the distribution needs an upper bound no
  // smaller than its lower one.
  auto below = [&](int k) { return std::uniform_int_distribution<int>(0, std::max(k - 1, 0))(rng); };
  std::string t;
  if (kind == "block") {
    // Keeps the grid roughly square: 10 blocks get 3 columns, 50 get 7 and 200 get 14.
    const int columns = std::max(3, static_cast<int>(std::sqrt(n)));
    t = "block-beta\ncolumns " + std::to_string(columns) + "\n";
    static const char* shapes[] = {"[\"%\"]", "(\"%\")", "((\"%\"))", "{\"%\"}", "{{\"%\"}}", "([\"%\"])", "[(\"%\")]"};
    for (int i = 0; i < n; ++i) {
      if (below(8) == 0) t += "space\n";
      std::string shape = shapes[below(7)];
      // Each shape has one '%' that marks where the label goes. A new shape needs it too, since
      // replace() throws when find() has found nothing.
      shape.replace(shape.find('%'), 1, words(rng, 1, 3));
      t += "b" + std::to_string(i) + shape + (below(5) == 0 ? ":2" : "") + "\n";
    }
    // Both ends are drawn freely, so loops from a block to itself and repeated edges occur.
    for (int i = 0; i < n; ++i) {
      t += "b" + std::to_string(below(n));
      t += below(3) == 0 ? " -- \"" + words(rng, 1, 1) + "\" --> " : " --> ";
      t += "b" + std::to_string(below(n)) + "\n";
    }
  } else if (kind == "architecture") {
    t = "architecture-beta\n";
    // 10 services share 1 group, 50 share 8 and 200 share 33.
    const int groups = std::max(1, n / 6);
    for (int g = 0; g < groups; ++g) t += "group g" + std::to_string(g) + "(cloud)[" + words(rng, 1, 2) + "]\n";
    for (int i = 0; i < n; ++i) {
      t += "service s" + std::to_string(i) + "(server)[" + words(rng, 1, 2) + "]";
      // About one service in five stays outside the groups. A group may also end up with no
      // service at all.
      if (below(5) != 0) t += " in g" + std::to_string(below(groups));
      t += "\n";
    }
    for (int j = 0; j < n / 10; ++j) t += "junction j" + std::to_string(j) + "\n";
    for (int i = 0; i < n; ++i) t += "s" + std::to_string(below(n)) + ":R --> L:s" + std::to_string(below(n)) + "\n";
    for (int j = 0; j < n / 10; ++j) t += "j" + std::to_string(j) + ":T -- B:s" + std::to_string(below(n)) + "\n";
  } else if (kind == "mindmap") {
    t = "mindmap\n  Root topic\n";
    int depth = 1;
    for (int i = 1; i < n; ++i) {
      // Moves one level up, stays, or goes one level down, within 1 to 5. The indent is 2 * depth
      // + 2, so depth 1 gives 4 spaces and stays below the root, which has 2.
      depth = std::clamp(depth + below(3) - 1, 1, 5);
      t += std::string(static_cast<std::size_t>(2 * depth + 2), ' ') + words(rng, 1, 3) + "\n";
    }
  } else if (kind == "ishikawa") {
    t = "ishikawa\nThe effect of it all\n";
    int used = 1;
    while (used < n) {
      t += words(rng, 1, 2) + "\n";
      ++used;
      // Counting down from below(4) to 0 gives one to four causes, and the inner loop, from
      // below(3) - 1, none to two sub-causes. Both stop early once `used` reaches n.
      for (int c = below(4); c >= 0 && used < n; --c, ++used) {
        t += "  " + words(rng, 2, 5) + "\n";
        for (int s = below(3) - 1; s >= 0 && used < n; --s, ++used) t += "    " + words(rng, 1, 2) + "\n";
      }
    }
  } else if (kind == "sankey") {
    t = "sankey-beta\n";
    const int layers = 4;
    for (int i = 0; i < n; ++i) {
      // Links lead from layer 0, 1 or 2 to the next one, so the flow can't form a cycle.
      const int from = below(layers - 1);
      // The number of names per layer grows with n: 3 for n = 10 and 27 for n = 200. Amounts run
      // from 1 to 50, so no link is empty.
      t += "n" + std::to_string(from) + "_" + std::to_string(below(n / 8 + 2)) + ",n" + std::to_string(from + 1) + "_" +
           std::to_string(below(n / 8 + 2)) + "," + std::to_string(1 + below(50)) + "\n";
    }
  } else if (kind == "quadrant") {
    t = "quadrantChart\ntitle Spread\nx-axis Low --> High\ny-axis Low --> High\n";
    std::uniform_real_distribution<double> u(0, 1);
    // The index makes each name unique even when the random word repeats, which the test that
    // looks points up by name relies on.
    for (int i = 0; i < n; ++i)
      t += "P" + std::to_string(i) + " " + words(rng, 1, 1) + ": [" + std::to_string(u(rng)) + ", " + std::to_string(u(rng)) + "]\n";
  } else if (kind == "venn") {
    t = "venn-beta\n";
    // 10 gives 3 sets and 30 gives 5; the cap of 6 takes effect from 40.
    const int sets = std::min(6, 2 + n / 10);
    for (int i = 0; i < sets; ++i)
      t += "set S" + std::to_string(i) + "[\"" + words(rng, 1, 2) + "\"]:" + std::to_string(5 + below(20)) + "\n";
    // Only neighbouring sets are joined, so three sets get two unions.
    for (int i = 0; i + 1 < sets; ++i)
      t += "union S" + std::to_string(i) + ",S" + std::to_string(i + 1) + "[\"" + words(rng, 1, 1) + "\"]\n";
  }
  return t;
}

TEST(LayoutGeometry, GeneratedDrawingsOfTenToTwoHundredItems) {
  struct Row {
    std::string kind;
    std::vector<int> sizes;
    Checks checks;
  };
  const Row rows[] = {
      {"block", {10, 50, 200}, kBoxesAndEdges},
      {"architecture", {10, 50, 200}, kGroupedBoxesAndEdges},
      {"mindmap", {10, 50, 200}, Checks{true, false, false, true, false, false}},
      {"ishikawa", {10, 50, 200}, kTextsOnly},
      {"sankey", {10, 50, 200}, kTextsAndBars},
      // A 500 x 500 plot holds a few dozen named points, and a Venn diagram
      // a handful of sets.
      {"quadrant", {10, 30}, kTextsOnly},
      {"venn", {10, 30}, kTextsOnly},
  };
  for (const auto& row : rows)
    for (int n : row.sizes)
      for (unsigned seed : {1u, 2u, 3u}) {
        // A fresh generator for each drawing makes its text independent of the drawings before it.
        // The sizes are far below 7919, so no two pairs of seed and size start alike. The
        // distributions are left to the standard library, so another library may draw other texts
        // from the same seed.
        std::mt19937 rng(seed * 7919 + static_cast<unsigned>(n));
        expect_sound({row.kind + " of " + std::to_string(n) + " (seed " + std::to_string(seed) + ")",
                      generated(row.kind, n, rng), row.checks});
      }
}

// A quadrant point's name stands beside its own point: within three lines of
// it, covering no point, also where the points crowd together or sit at the
// plot's edge.
TEST(LayoutGeometry, QuadrantNamesStandBesideTheirPoints) {
  std::vector<std::string> texts = {
      "quadrantChart\ntitle Vendors\nx-axis Weak --> Strong\ny-axis Costly --> Cheap\n"
      "Strong integration: [0.70, 0.50]\nVendor B: [0.74, 0.50]\nVendor C: [0.72, 0.52]\nVendor D: [0.96, 0.98]\n"
      "Vendor E: [0.97, 0.97]\nVendor F: [0.98, 0.99]\n",
      "quadrantChart\nRadio: [0.45, 0.23]\nCorner: [0.0, 0.0]\nTop: [0.5, 1.0]\nA long name at the right edge: [1.0, 0.4]\n"};
  for (int n : {10, 20})
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
      // Seeds 1 to 3 with n = 10 repeat drawings of the test above, here under the stricter rule
      // for names.
      std::mt19937 rng(seed * 7919 + static_cast<unsigned>(n));
      texts.push_back(generated("quadrant", n, rng));
    }
  for (const auto& text : texts) {
    const Drawing d = drawn(text);
    std::vector<std::pair<Circle, std::string>> points;  // each point, then its name
    // Pairs a circle with the item right after it, so this relies on the renderer adding a name
    // directly behind its point. Writing k + 1 on the left also copes with an empty scene, where
    // size() - 1 would wrap around.
    for (std::size_t k = 0; k + 1 < d.scene.items.size(); ++k) {
      const auto* c = std::get_if<Circle>(&d.scene.items[k].value);
      const auto* t = std::get_if<Text>(&d.scene.items[k + 1].value);
      // The radius tells points from other circles.
      if (c && t && c->r == 5) points.emplace_back(*c, t->text);
    }
    // If the radius or the item order changed, no pairs would be found and the loop below would
    // pass without checking anything; this stops that.
    ASSERT_FALSE(points.empty()) << text;
    for (const auto& [point, name] : points) {
      const auto placed = std::find_if(d.texts.begin(), d.texts.end(), [&](const auto& t) { return t.text == name; });
      // Must be an ASSERT, as `placed` is dereferenced next.
      ASSERT_NE(placed, d.texts.end()) << name;
      const Box& b = placed->box;
      // Distance from the point to the box along one axis, zero when the point lies within its
      // span. For a box from 20 to 60 and a point at 12 it is max(8, 0, -48) = 8.
      const double dx = std::max({b.left - point.cx, 0.0, point.cx - b.right});
      const double dy = std::max({b.top - point.cy, 0.0, point.cy - b.bottom});
      // The height of the name's box counts as one line, so a name 14 high may stand up to 42
      // away.
      EXPECT_LE(std::hypot(dx, dy), 3 * b.height()) << name << " stands " << std::hypot(dx, dy) / b.height() << " lines from its point in\n" << text;
      // Includes the name's own point. The square reaches 4 each way while the circle has radius
      // 5, so a name may touch the rim of a point by up to a unit.
      for (const auto& [other, other_name] : points)
        EXPECT_FALSE(b.overlaps(Box{other.cx - 4, other.cy - 4, other.cx + 4, other.cy + 4}))
            << name << " covers the point of " << other_name;
    }
  }
}

}  // namespace
}  // namespace plovex_diagrams::testing
