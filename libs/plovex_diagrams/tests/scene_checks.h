// Geometric checks over rendered scenes: where texts and shapes end up once
// group transforms are applied, whether a text stays inside its shape and
// the drawing, and which boxes overlap.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "plovex_diagrams/scene.h"
#include "plovex_diagrams/text_measure.h"

namespace plovex_diagrams::testing {

struct Box {
  double left = 0, top = 0, right = 0, bottom = 0;
  double width() const { return right - left; }
  double height() const { return bottom - top; }
  bool contains(const Box& o, double slack = 0.5) const {
    return o.left >= left - slack && o.right <= right + slack && o.top >= top - slack && o.bottom <= bottom + slack;
  }
  // Overlap of interiors by more than `slack` each way.
  bool overlaps(const Box& o, double slack = 0.5) const {
    return std::min(right, o.right) - std::max(left, o.left) > slack &&
           std::min(bottom, o.bottom) - std::max(top, o.top) > slack;
  }
};

struct PlacedText {
  std::string text;
  Box box;
};

struct PlacedShape {
  std::size_t kind = 0;  // ScenePrimitive variant index
  Box box;
};

// Texts with their measured extent (line breaks at LF and break tags) and
// the bounds of boxes, circles, ellipses and polygons, translated through
// groups and quarter turns. Other rotations and scaled groups are left out.
struct SceneParts {
  std::vector<PlacedText> texts;
  std::vector<PlacedShape> shapes;
};

inline void collect_parts(const std::vector<ScenePrimitive>& items, double dx, double dy, SceneParts& out) {
  for (const auto& item : items) {
    if (auto* t = std::get_if<Text>(&item.value)) {
      TextSize m = measure_label(t->text, kDefaultMetrics, t->font.size);
      double x0 = t->x;
      if (t->anchor == TextAnchor::Middle) x0 -= m.width / 2;
      if (t->anchor == TextAnchor::End) x0 -= m.width;
      out.texts.push_back({t->text, {x0 + dx, t->y - m.height / 2 + dy, x0 + m.width + dx, t->y + m.height / 2 + dy}});
    } else if (auto* r = std::get_if<Rect>(&item.value)) {
      out.shapes.push_back({0, {r->cx - r->width / 2 + dx, r->cy - r->height / 2 + dy, r->cx + r->width / 2 + dx,
                                r->cy + r->height / 2 + dy}});
    } else if (auto* c = std::get_if<Circle>(&item.value)) {
      out.shapes.push_back({1, {c->cx - c->r + dx, c->cy - c->r + dy, c->cx + c->r + dx, c->cy + c->r + dy}});
    } else if (auto* e = std::get_if<Ellipse>(&item.value)) {
      out.shapes.push_back({2, {e->cx - e->rx + dx, e->cy - e->ry + dy, e->cx + e->rx + dx, e->cy + e->ry + dy}});
    } else if (auto* p = std::get_if<Polygon>(&item.value)) {
      if (p->points.empty()) continue;
      Box b{INFINITY, INFINITY, -INFINITY, -INFINITY};
      for (auto [x, y] : p->points) {
        b.left = std::min(b.left, x + dx);
        b.right = std::max(b.right, x + dx);
        b.top = std::min(b.top, y + dy);
        b.bottom = std::max(b.bottom, y + dy);
      }
      out.shapes.push_back({5, b});
    } else if (auto* g = std::get_if<Group>(&item.value)) {
      if (g->transform.kind == GroupTransform::Kind::None) collect_parts(g->children, dx, dy, out);
      if (g->transform.kind == GroupTransform::Kind::Translate)
        collect_parts(g->children, dx + g->transform.a, dy + g->transform.b, out);
      // A quarter turn (a vertical axis title, say): the boxes turn with it.
      const double turns = g->transform.a / 90;
      if (g->transform.kind == GroupTransform::Kind::Rotate && turns == std::round(turns)) {
        SceneParts inner;
        collect_parts(g->children, 0, 0, inner);
        const double rad = g->transform.a * 3.141592653589793 / 180, c = std::round(std::cos(rad)),
                     s = std::round(std::sin(rad)), ox = g->transform.b, oy = g->transform.c;
        auto turned = [&](Box b) {
          Box r{INFINITY, INFINITY, -INFINITY, -INFINITY};
          for (double x : {b.left, b.right})
            for (double y : {b.top, b.bottom}) {
              const double tx = ox + c * (x - ox) - s * (y - oy) + dx, ty = oy + s * (x - ox) + c * (y - oy) + dy;
              r = {std::min(r.left, tx), std::min(r.top, ty), std::max(r.right, tx), std::max(r.bottom, ty)};
            }
          return r;
        };
        for (auto& t : inner.texts) out.texts.push_back({t.text, turned(t.box)});
        for (auto& sh : inner.shapes) out.shapes.push_back({sh.kind, turned(sh.box)});
      }
    }
  }
}

inline SceneParts scene_parts(const Scene& s) {
  SceneParts out;
  collect_parts(s.items, 0, 0, out);
  return out;
}

// Texts that reach outside the drawing (0, 0, width, height), by text.
inline std::vector<std::string> texts_outside_drawing(const Scene& s, double slack = 0.5) {
  std::vector<std::string> out;
  Box drawing{0, 0, s.width, s.height};
  for (const auto& t : scene_parts(s).texts)
    if (!drawing.contains(t.box, slack)) out.push_back(t.text);
  return out;
}

// The text whose text equals `text`, if any.
inline const PlacedText* find_placed(const SceneParts& parts, const std::string& text) {
  for (const auto& t : parts.texts)
    if (t.text == text) return &t;
  return nullptr;
}

// Pairs of shapes of `kind` (of at least min_size each way) whose interiors overlap.
inline std::size_t overlapping_pairs(const std::vector<PlacedShape>& shapes, std::size_t kind, double min_size = 0) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < shapes.size(); ++i)
    for (std::size_t j = i + 1; j < shapes.size(); ++j) {
      const auto &a = shapes[i], &b = shapes[j];
      if (a.kind != kind || b.kind != kind) continue;
      if (a.box.width() < min_size || b.box.width() < min_size || a.box.height() < min_size ||
          b.box.height() < min_size)
        continue;
      if (a.box.overlaps(b.box)) ++n;
    }
  return n;
}

}  // namespace plovex_diagrams::testing
