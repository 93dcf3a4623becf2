// Lines a reader can follow: edges of one drawing never share a line and keep
// their lanes apart, and no line, frame or outline runs through a text it
// does not belong to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "plovex_diagrams/engine.h"
#include "scene_checks.h"
#include "test_options.h"

namespace plovex_diagrams::testing {
namespace {

using Pt = std::pair<double, double>;

// One drawn path as a polyline (curves sampled), with its place among the
// scene's items.
struct Line {
  // Index into `Drawn::scene.items`. The order of items carries meaning: `texts_on_other_lines`
  // uses it to tell which line a label belongs to, and `lines_closer_than` prints it to name the
  // pair.
  std::size_t item;
  std::vector<Pt> points;
};

// The scene is kept next to the lines and texts taken from it because the checks on rects and
// circles read it directly.
struct Drawn {
  Scene scene;
  std::vector<Line> lines;
  // Texts with their glyph boxes (the middle em of each line of text) and
  // their place among the items.
  std::vector<std::pair<std::size_t, PlacedText>> texts;
};

// Renders the source and sorts the top-level paths and texts of the scene into `lines` and
// `texts`, both in drawing order. If rendering fails, the expectation below records it and an
// empty `Drawn` comes back. The checks find nothing in that, so this expectation is the one that
// reports the failure.
Drawn drawn_lines(const std::string& source) {
  Drawn d;
  auto s = render(source, light_options());
  EXPECT_TRUE(s) << source;
  if (!s) return d;
  d.scene = *s;
  for (std::size_t i = 0; i < d.scene.items.size(); ++i) {
    const auto& item = d.scene.items[i].value;
    if (const auto* p = std::get_if<Path>(&item)) {
      Line line{i, {}};
      // The pen position. A curve segment stores only its control points and its end, so its start
      // has to be carried over from the segment before; each branch must therefore update `at`
      // after use.
      Pt at{0, 0};
      for (const auto& seg : p->segments) {
        if (const auto* m = std::get_if<MoveTo>(&seg)) {
          at = {m->x, m->y};
          line.points.push_back(at);
        } else if (const auto* l = std::get_if<LineTo>(&seg)) {
          at = {l->x, l->y};
          line.points.push_back(at);
        } else if (const auto* c = std::get_if<CubicTo>(&seg)) {
          // Starts at 1 because t = 0 would repeat the point already added, and ends at 24 so that
          // t = 1 gives the exact end point. Halfway, at k = 12, the four points weigh 1/8, 3/8,
          // 3/8 and 1/8.
          for (int k = 1; k <= 24; ++k) {
            const double t = k / 24.0, u = 1 - t;
            line.points.push_back({u * u * u * at.first + 3 * u * u * t * c->x1 + 3 * u * t * t * c->x2 + t * t * t * c->x,
                                   u * u * u * at.second + 3 * u * u * t * c->y1 + 3 * u * t * t * c->y2 + t * t * t * c->y});
          }
          at = {c->x, c->y};
        } else if (const auto* q = std::get_if<QuadTo>(&seg)) {
          // The same sampling with one control point: at k = 12 the start, control and end weigh
          // 1/4, 1/2 and 1/4.
          for (int k = 1; k <= 24; ++k) {
            const double t = k / 24.0, u = 1 - t;
            line.points.push_back({u * u * at.first + 2 * u * t * q->x1 + t * t * q->x, u * u * at.second + 2 * u * t * q->y1 + t * t * q->y});
          }
          at = {q->x, q->y};
        }
      }
      d.lines.push_back(std::move(line));
    } else if (const auto* t = std::get_if<Text>(&item)) {
      // Measures this one text through the shared helper, with no offset, so its box agrees with
      // what the other scene checks use.
      SceneParts one;
      collect_parts({d.scene.items[i]}, 0, 0, one);
      PlacedText placed = one.texts.front();
      const double lines = 1 + static_cast<double>(std::count(t->text.begin(), t->text.end(), '\n'));
      // A line of text is 1.2 em high, so a twelfth of it is the 0.1 em above and below the
      // glyphs. Two lines in a 10 unit font give a box 24 high and an inset of 24 / 2 / 12 = 1,
      // leaving 22. Only the outer edges are trimmed; the space between lines still counts as
      // text.
      const double inset = placed.box.height() / lines / 12;
      placed.box.top += inset;
      placed.box.bottom -= inset;
      d.texts.push_back({i, placed});
    }
  }
  return d;
}

struct Segment {
  Pt a, b;
  // The tolerance absorbs rounding in computed coordinates. A segment of zero length is both
  // horizontal and vertical, which does no harm in `lines_closer_than` as it has no length to
  // share.
  bool horizontal() const { return std::abs(a.second - b.second) < 1e-6; }
  bool vertical() const { return std::abs(a.first - b.first) < 1e-6; }
};

std::vector<Segment> segments_of(const Line& l) {
  std::vector<Segment> out;
  // Written as `i + 1 < size` because `size() - 1` would wrap around for a line without points.
  // Lines of zero or one point give no segments.
  for (std::size_t i = 0; i + 1 < l.points.size(); ++i) out.push_back({l.points[i], l.points[i + 1]});
  return out;
}

// Pairs of lines with parallel axis-aligned steps that run side by side over
// more than 2 units closer than `gap` (0 apart: on one line), as "i/j".
std::vector<std::string> lines_closer_than(const Drawn& d, double gap) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < d.lines.size(); ++i)
    for (std::size_t j = i + 1; j < d.lines.size(); ++j) {
      bool close = false;
      for (const auto& s : segments_of(d.lines[i]))
        for (const auto& t : segments_of(d.lines[j])) {
          const bool h = s.horizontal() && t.horizontal(), v = s.vertical() && t.vertical();
          // Slanted pieces, including most samples of a curve, and pairs at right angles are
          // skipped, so edges may cross each other freely.
          if (!h && !v) continue;
          // The distance between the two parallel segments, measured on the coordinate that stays
          // constant along them.
          const double across = h ? std::abs(s.a.second - t.a.second) : std::abs(s.a.first - t.a.first);
          auto lo = [h](const Segment& g) { return h ? std::min(g.a.first, g.b.first) : std::min(g.a.second, g.b.second); };
          auto hi = [h](const Segment& g) { return h ? std::max(g.a.first, g.b.first) : std::max(g.a.second, g.b.second); };
          // Length of the stretch both segments cover, negative when they lie apart. Horizontal
          // steps over x 0 to 50 at y 10 and x 40 to 90 at y 15 share 10 units and are 5 apart:
          // too close for a gap of 10, fine for a gap of 1.
          const double along = std::min(hi(s), hi(t)) - std::max(lo(s), lo(t));
          // Both limits are strict: lanes exactly `gap` apart pass, and so do edges that share no
          // more than 2 units, such as a common end point.
          if (along > 2 && across < gap) close = true;
        }
      if (close) out.push_back(std::to_string(d.lines[i].item) + "/" + std::to_string(d.lines[j].item));
    }
  return out;
}

// True when some stretch of the segment lies in the box. The part from `t0` to `t1` is what
// remains after cutting at each side in turn. For (0,5) to (20,5) and a box spanning x 5 to 10 and
// y 0 to 10, the left side raises `t0` to 0.25 and the right side lowers `t1` to 0.5, so they
// meet.
bool segment_meets_box(const Segment& s, const Box& b) {
  // Liang-Barsky clipping of the segment against the box.
  double t0 = 0, t1 = 1;
  const double dx = s.b.first - s.a.first, dy = s.b.second - s.a.second;
  // One entry each for left, right, top and bottom. A negative value means the segment heads
  // inward across that side, which can only raise `t0`; a positive one means it heads outward and
  // can only lower `t1`.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {s.a.first - b.left, b.right - s.a.first, s.a.second - b.top, b.bottom - s.a.second};
  for (int k = 0; k < 4; ++k) {
    // Parallel to this side, so dividing would fail. The segment is either wholly outside it, or
    // the side puts no limit on it.
    if (std::abs(p[k]) < 1e-12) {
      if (q[k] < 0) return false;
    } else {
      const double r = q[k] / p[k];
      if (p[k] < 0) t0 = std::max(t0, r);
      else t1 = std::min(t1, r);
    }
  }
  // Strict, so grazing a corner at a single point is not a meeting.
  return t0 < t1;
}

// Texts that a line runs through, other than the line drawn just before the
// text (an edge's own label follows it).
std::vector<std::string> texts_on_other_lines(const Drawn& d) {
  std::vector<std::string> out;
  for (const auto& [at, t] : d.texts) {
    for (const auto& l : d.lines) {
      // Depends on the drawing order: a text at index 7 is excused from the line at index 6 and
      // from no other. An item drawn between an edge and its label would end that exemption.
      if (l.item + 1 == at) continue;
      bool meets = false;
      for (const auto& s : segments_of(l)) meets = meets || segment_meets_box(s, t.box);
      if (meets) {
        out.push_back(t.text);
        // One entry per text is enough, however many lines cross it.
        break;
      }
    }
  }
  return out;
}

// Texts that a dashed frame's border runs through.
std::vector<std::string> texts_across_frames(const Drawn& d) {
  std::vector<std::string> out;
  for (const auto& item : d.scene.items)
    if (const auto* r = std::get_if<Rect>(&item.value); r && r->style.dash_array) {
      // Rects are stored by centre and size, while `Box` wants its four sides.
      const Box frame{r->cx - r->width / 2, r->cy - r->height / 2, r->cx + r->width / 2, r->cy + r->height / 2};
      for (const auto& [at, t] : d.texts)
        if (frame.overlaps(t.box, 0) && !frame.contains(t.box, 0)) out.push_back(t.text);
    }
  return out;
}

// Texts that a circle's outline runs through (wherever a group moved them).
std::vector<std::string> texts_across_circles(const Drawn& d) {
  std::vector<std::string> out;
  // Takes circles and texts from `scene_parts`, not from `d.texts`, so that both are in drawing
  // coordinates even when they sit inside groups.
  const SceneParts parts = scene_parts(d.scene);
  for (const auto& shape : parts.shapes) {
    // Kind 1 is a circle. Those up to 80 wide are left out, which limits the check to large
    // outlines.
    if (shape.kind != 1 || shape.box.width() <= 80) continue;
    const double cx = (shape.box.left + shape.box.right) / 2, cy = (shape.box.top + shape.box.bottom) / 2;
    const double r = shape.box.width() / 2;
    for (const auto& t : parts.texts) {
      const double lines = 1 + static_cast<double>(std::count(t.text.begin(), t.text.end(), '\n'));
      // These boxes come straight from `scene_parts`, so they need the same trimming to the glyphs
      // that `drawn_lines` applies to its own.
      const double inset = t.box.height() / lines / 12;
      const Box b{t.box.left, t.box.top + inset, t.box.right, t.box.bottom - inset};
      // The point of the text box nearest to the centre; it is the centre itself when the box
      // covers it.
      const double nx = std::clamp(cx, b.left, b.right), ny = std::clamp(cy, b.top, b.bottom);
      // Distances to the farther side on each axis, which together give the farthest corner.
      const double fx = std::max(std::abs(cx - b.left), std::abs(cx - b.right));
      const double fy = std::max(std::abs(cy - b.top), std::abs(cy - b.bottom));
      const bool reaches = std::hypot(nx - cx, ny - cy) < r;
      const bool inside = std::hypot(fx, fy) <= r;
      // The outline cuts the text when its nearest point is within the radius and its farthest
      // corner is not. With radius 50 around (0,0), a box over x 30 to 60 and y -5 to 5 has
      // distances 30 and about 60.2 and is reported; over x 10 to 40 the corner is at about 40.3
      // and it passes.
      if (reaches && !inside) out.push_back(t.text);
    }
  }
  return out;
}

// Texts that meet a box (a rect with a stroke that is not a frame and not a
// label background) without lying inside it.
std::vector<std::string> texts_touching_boxes(const Drawn& d) {
  std::vector<std::string> out;
  for (const auto& item : d.scene.items)
    if (const auto* r = std::get_if<Rect>(&item.value); r && r->style.stroke && !r->style.dash_array) {
      const Box box{r->cx - r->width / 2, r->cy - r->height / 2, r->cx + r->width / 2, r->cy + r->height / 2};
      for (const auto& [at, t] : d.texts)
        if (box.overlaps(t.box, 0) && !box.contains(t.box, 0)) out.push_back(t.text);
    }
  return out;
}

using Strings = std::vector<std::string>;

TEST(LinesAndLabels, EdgesKeepTheirOwnLanes) {
  struct Case {
    const char* source;
    // Compared strictly, so 10 demands lanes at least 10 apart, while 1 only rules out lines that
    // lie on, or almost on, each other.
    double gap;  // the least distance between the lanes of two edges
  };
  const Case cases[] = {
      {"block-beta\ncolumns 3\na[\"Client\"]\nb[\"Gateway\"]\nc[\"Service\"]\nd((\"Cache\"))\ne{\"Decide\"}\n"
       "f[(\"Store\")]\ng[\"App server 1\"]:2\nh[\"Queue\"]\na --> c\na -- \"reads\" --> f\nd --> f\nb --> g\n"
       "e --> h\nc -- \"writes\" --> g\n",
       10},
      {"architecture-beta\ngroup api(cloud)[API]\ngroup data(database)[Data]\ngroup edge(internet)[Edge]\n"
       "service gw(internet)[Gateway] in edge\nservice cdn(internet)[CDN] in edge\nservice web(server)[Web] in api\n"
       "service auth(server)[Auth] in api\nservice db(database)[Database] in data\nservice cache(disk)[Cache] in data\n"
       "service lone(server)[Outside]\njunction j\ngw:R --> L:web\nweb:R --> L:db\nauth:B --> T:cache\n"
       "cdn:R --> L:gw\nweb:B --> T:auth\nlone:L -- R:j\nj:T -- B:db\ncdn:B --> T:cache\n",
       1},
      {"architecture-beta\ngroup platform(cloud)[Customer facing platform services of the company]\n"
       "group storage(database)[Storage]\nservice web(internet)[Web shop] in platform\n"
       "service api(server)[Order API] in platform\nservice search(server)[Search] in platform\n"
       "service db(database)[Orders] in storage\nservice files(disk)[Files] in storage\nservice mail(server)[Mail relay]\n"
       "web:R --> L:api\napi:R --> L:db\nsearch:B --> T:files\napi:B --> T:search\nmail:L --> R:web\nfiles:L -- R:db\n",
       1},
  };
  for (const auto& c : cases) {
    const Drawn d = drawn_lines(c.source);
    // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
    // item pairs that run too close.
    EXPECT_EQ(lines_closer_than(d, c.gap), Strings{}) << c.source;
  }
}

TEST(LinesAndLabels, NoLineRunsThroughAText) {
  struct Case {
    const char* source;
    // Each source names the one check that suits its kind of diagram, so a new check must keep
    // this signature to be usable here.
    Strings (*check)(const Drawn&);
  };
  // The first source is also used in `EdgesKeepTheirOwnLanes`: spreading its lanes must not push
  // an edge through a label.
  const Case cases[] = {
      // Edge labels stay off the other edges.
      {"block-beta\ncolumns 3\na[\"Client\"]\nb[\"Gateway\"]\nc[\"Service\"]\nd((\"Cache\"))\ne{\"Decide\"}\n"
       "f[(\"Store\")]\ng[\"App server 1\"]:2\nh[\"Queue\"]\na --> c\na -- \"reads\" --> f\nd --> f\nb --> g\n"
       "e --> h\nc -- \"writes\" --> g\n",
       texts_on_other_lines},
      // A merge curve passes beside the commit names.
      {"gitGraph\n  commit id: \"init\"\n  commit id: \"readme\"\n  branch feature\n  checkout feature\n"
       "  commit id: \"login form\"\n  commit id: \"validation\"\n  checkout main\n  commit id: \"hotfix\"\n"
       "  merge feature\n  branch release\n  checkout release\n  commit id: \"version bump\" tag: \"v1.0\"\n",
       texts_on_other_lines},
      // Relationship labels keep off a boundary's dashed border.
      {"C4Component\n  title Components of the order API\n  Container(web, \"Web application\", \"TypeScript\")\n"
       "  Container_Boundary(api, \"Order API\") {\n    Component(ctrl, \"Order controller\", \"Go\", \"HTTP endpoints\")\n"
       "    Component(svc, \"Order service\", \"Go\", \"Business rules\")\n"
       "    Component(repo, \"Order repository\", \"Go\", \"Persistence\")\n    Component(pay, \"Payment client\", \"Go\")\n"
       "    Component(events, \"Event publisher\", \"Go\")\n    Component(auth, \"Auth middleware\", \"Go\")\n  }\n"
       "  ContainerDb(db, \"Order database\", \"PostgreSQL\")\n  System_Ext(psp, \"Payment provider\")\n"
       "  ContainerQueue(queue, \"Events\", \"Kafka\")\n  Rel(web, auth, \"Calls\")\n  Rel(auth, ctrl, \"Passes requests\")\n"
       "  Rel(ctrl, svc, \"Uses\")\n  Rel(svc, repo, \"Uses\")\n  Rel(svc, pay, \"Uses\")\n  Rel(svc, events, \"Uses\")\n"
       "  Rel(repo, db, \"Reads and writes\", \"SQL\")\n  Rel(pay, psp, \"Charges\", \"HTTPS\")\n"
       "  Rel(events, queue, \"Publishes\")\n  Rel(ctrl, repo, \"Reads order lists\")\n  Rel(web, ctrl, \"Polls status\")\n",
       texts_across_frames},
      // Set and overlap names wider than their region.
      {"venn-beta\ntitle Skills\nset A[\"Front end\"]:10\nset B[\"Back end\"]:8\nset C[\"Operations\"]:5\n"
       "union A,B[\"Full stack\"]\nunion B,C[\"Platform\"]\nunion A,C[\"Tooling\"]\nunion A,B,C[\"Everyone\"]\n",
       texts_across_circles},
      {"venn-beta\ntitle Languages\nset A[\"Python developers\"]:20\nset B[\"Rust developers\"]:8\n"
       "set C[\"Go developers\"]:6\nset D[\"Java developers\"]:12\nunion A,B[\"Py+Rust\"]\nunion B,C[\"Systems\"]\n"
       "union A,C[\"Cloud tools\"]\nunion A,B,C[\"All three\"]\n",
       texts_across_circles},
      // Multiplicities beside the ends of a relation, clear of the boxes.
      {"classDiagram\n  class Library {\n    +String name\n    +addBook(Book b)\n  }\n  class Book {\n"
       "    +String isbn\n    +String title\n  }\n  class Member {\n    +String id\n  }\n  class Loan {\n"
       "    +Date due\n  }\n  Library \"1\" *-- \"1..*\" Book : holds\n  Member \"1\" --> \"0..5\" Loan : borrows\n"
       "  Loan \"*\" --> \"1\" Book : of\n",
       texts_touching_boxes},
  };
  for (const auto& c : cases) {
    const Drawn d = drawn_lines(c.source);
    EXPECT_EQ(c.check(d), Strings{}) << c.source;
  }
}

}  // namespace
}  // namespace plovex_diagrams::testing
