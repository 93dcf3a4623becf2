/*
 * Supplies the scene's colour strings, fonts, marker names and clamped option lookups, and
 * shortens edge paths to make room for markers. For the trimming, trim_path_for_markers turns a
 * marker kind and scale into a length and passes it to trim_end, then trim_start. These drop whole
 * segments while the length covers them and shorten the one that remains, working in place on the
 * caller's vector.
 */
#include "plovex_diagrams/scene.h"

#include <algorithm>
#include <cmath>

namespace plovex_diagrams {

namespace {
constexpr const char* kDefaultFamily =
    "'Intel One Mono', 'SF Mono', 'Cascadia Code', 'JetBrains Mono', 'Fira Code', 'Consolas', 'Menlo', monospace";

void hex2(std::string& out, std::uint8_t v) {
  static constexpr char digits[] = "0123456789abcdef";
  out.push_back(digits[v >> 4]);
  out.push_back(digits[v & 15]);
}

struct Pt {
  double x, y;
};

// Clears `has` for Close, which has no point of its own; the returned origin is then a filler and
// must not be used.
Pt end_point(const PathSegment& s, bool& has) {
  has = true;
  if (auto* m = std::get_if<MoveTo>(&s)) return {m->x, m->y};
  if (auto* l = std::get_if<LineTo>(&s)) return {l->x, l->y};
  if (auto* c = std::get_if<CubicTo>(&s)) return {c->x, c->y};
  if (auto* q = std::get_if<QuadTo>(&s)) return {q->x, q->y};
  if (auto* a = std::get_if<ArcTo>(&s)) return {a->x, a->y};
  has = false;
  return {0, 0};
}

// Arcs do not count, so trimming stops when it meets one. set_end handles the same three kinds,
// and the two must stay in step.
bool is_drawn_segment(const PathSegment& s) {
  return std::holds_alternative<LineTo>(s) || std::holds_alternative<CubicTo>(s) ||
         std::holds_alternative<QuadTo>(s);
}

void set_end(PathSegment& s, Pt p) {
  if (auto* l = std::get_if<LineTo>(&s)) { l->x = p.x; l->y = p.y; }
  if (auto* c = std::get_if<CubicTo>(&s)) { c->x = p.x; c->y = p.y; }
  if (auto* q = std::get_if<QuadTo>(&s)) { q->x = p.x; q->y = p.y; }
}

double dist(Pt a, Pt b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Divides by the distance, so the points must differ; both callers test d > 0 first.
Pt toward(Pt from, Pt to, double len) {
  double d = dist(from, to);
  return {from.x + (to.x - from.x) / d * len, from.y + (to.y - from.y) / d * len};
}

// Segment lengths are straight distances between end points, even for curves. With a length of 16
// and points (0,0), (100,0), (105,0), the last segment is dropped for 5 and the remaining 11 move
// the end to (89,0). The first segment is not removed.
void trim_end(std::vector<PathSegment>& segs, double len) {
  while (len > 0 && segs.size() >= 2) {
    PathSegment& last = segs.back();
    if (!is_drawn_segment(last)) return;
    bool has = false;
    Pt e = end_point(last, has);
    // The point before the last segment, looking back past Close segments.
    std::optional<Pt> prev;
    for (std::size_t i = segs.size() - 1; i-- > 0;) {
      bool h = false;
      Pt p = end_point(segs[i], h);
      if (h) { prev = p; break; }
    }
    if (!prev) return;
    double w = dist(*prev, e);
    if (len >= w) {
      segs.pop_back();
      len -= w;
      continue;
    }
    Pt ref = *prev;
    // A curve arrives along the line from its last control point, so sliding the end along that
    // line keeps the direction in which the marker points.
    if (auto* c = std::get_if<CubicTo>(&last)) ref = {c->x2, c->y2};
    if (auto* q = std::get_if<QuadTo>(&last)) ref = {q->x1, q->y1};
    double d = dist(e, ref);
    // A straight segment passes this test, since len < w was settled above; a curve whose control
    // point lies no farther than len away keeps its end.
    if (d > 0 && len < d) set_end(last, toward(e, ref, len));
    return;
  }
}

void trim_start(std::vector<PathSegment>& segs, double len) {
  while (len > 0 && segs.size() >= 2) {
    auto* m = std::get_if<MoveTo>(&segs[0]);
    if (!m || !is_drawn_segment(segs[1])) return;
    Pt s{m->x, m->y};
    bool has = false;
    Pt e = end_point(segs[1], has);
    double v = dist(s, e);
    if (len >= v) {
      // The MoveTo takes over the end of the segment about to be erased, so the path still opens
      // with a MoveTo and has no gap.
      m->x = e.x;
      m->y = e.y;
      segs.erase(segs.begin() + 1);
      len -= v;
      continue;
    }
    Pt r = e;
    if (auto* c = std::get_if<CubicTo>(&segs[1])) r = {c->x1, c->y1};
    if (auto* q = std::get_if<QuadTo>(&segs[1])) r = {q->x1, q->y1};
    double d = dist(s, r);
    if (d > 0 && len < d) {
      Pt n = toward(s, r, len);
      m->x = n.x;
      m->y = n.y;
    }
    return;
  }
}
}  // namespace

std::string Rgba::to_string() const {
  std::string s = "#";
  hex2(s, r);
  hex2(s, g);
  hex2(s, b);
  if (a != 255) hex2(s, a);
  return s;
}

TextFont default_font() {
  TextFont f;
  f.family = kDefaultFamily;
  f.size = 14;
  return f;
}

TextFont font_at(double size, std::optional<Rgba> fill, bool bold) {
  TextFont f = default_font();
  f.size = size;
  f.fill = fill;
  f.bold = bold;
  return f;
}

const char* marker_name(MarkerKind k) {
  switch (k) {
    case MarkerKind::ArrowPoint: return "arrow-point";
    case MarkerKind::ArrowBarb: return "arrow-barb";
    case MarkerKind::ArrowOpen: return "arrow-open";
    case MarkerKind::Circle: return "marker-circle";
    case MarkerKind::Cross: return "marker-cross";
    case MarkerKind::Aggregation: return "marker-aggregation";
    case MarkerKind::Composition: return "marker-composition";
    case MarkerKind::Dependency: return "marker-dependency";
    case MarkerKind::Extension: return "marker-extension";
    case MarkerKind::None: return "";
  }
  // Reached for a value outside the enumerators, such as one cast from an integer.
  return "";
}

// Defined out of line because ScenePrimitive is still incomplete where Group is declared. Nested
// groups are compared recursively.
bool Group::operator==(const Group& o) const { return children == o.children && transform == o.transform; }

double RenderOptions::text_size(int n) const { return font_sizes[std::clamp(n, 1, 6) - 1]; }

const Rgba& RenderOptions::colour(int n) const { return palette[std::clamp(n, 0, 25)]; }

// At scale 1.5 an aggregation gives 2, a dependency 1.8 and an arrow point 2.4.
double marker_trim_length(MarkerKind k, double scale) {
  switch (k) {
    case MarkerKind::Aggregation:
    case MarkerKind::Composition: return scale * 16.0 / 12.0;
    case MarkerKind::Dependency: return scale * 12.0 / 10.0;
    case MarkerKind::None: return 0;
    default: return scale * 16.0 / 10.0;
  }
}

void trim_path_for_markers(std::vector<PathSegment>& segments, MarkerKind start, MarkerKind end, double scale) {
  double le = marker_trim_length(end, scale);
  // The finite check matters: an infinite length would use up one drawn segment after another. On
  // a short path the end marker takes its share first and the start gets what is left.
  if (le > 0 && std::isfinite(le)) trim_end(segments, le);
  double ls = marker_trim_length(start, scale);
  if (ls > 0 && std::isfinite(ls)) trim_start(segments, ls);
}

}  // namespace plovex_diagrams
