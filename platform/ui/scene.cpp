#include "platform/ui/scene.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <span>

namespace platform::ui {

// Helpers of their own (the build may join this file with others).
namespace scene_helpers {
namespace {

float area(const Bounds& b) { return b.empty() ? 0.f : b.size.width * b.size.height; }

// ---- Hashes consistent with same_drawing (equal primitives hash alike) ----

uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}

uint64_t bits(float f) { return f == 0 ? 0 : std::bit_cast<uint32_t>(f); }

uint64_t mix(uint64_t h, const Bounds& b) {
  return mix(mix(mix(mix(h, bits(b.origin.x)), bits(b.origin.y)), bits(b.size.width)), bits(b.size.height));
}

uint64_t kind_hash(const Primitive& prim) {
  uint64_t h = mix(mix(0, prim.kind.index()), prim.clip);
  h = mix(h, bits(prim.opacity));
  return std::visit(
      [&](const auto& k) -> uint64_t {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, TextPrimitive>) {
          h = mix(mix(mix(h, bits(k.origin.x)), bits(k.origin.y)), bits(k.line_height));
          if (k.line) h = mix(mix(mix(h, k.line->len), k.line->glyphs.size()), bits(k.line->width));
          return h;
        } else if constexpr (std::is_same_v<K, PathPrimitive>) {
          h = mix(mix(h, k.points.size()), k.geometry ? k.geometry->points.size() : 0);
          return mix(mix(h, bits(k.transform.e)), bits(k.transform.f));
        } else if constexpr (std::is_same_v<K, ShadowPrimitive>) {
          return mix(mix(h, k.bounds), bits(k.shadow.blur_radius));
        } else {
          return mix(h, k.bounds);
        }
      },
      prim.kind);
}

// ---- Equality of what is drawn ----

bool same_glyphs(const std::vector<platform::text::Glyph>& a, const std::vector<platform::text::Glyph>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const platform::text::Glyph& x, const platform::text::Glyph& y) {
    return x.font == y.font && x.id == y.id && x.x == y.x && x.index == y.index && x.y == y.y && x.row == y.row;
  });
}

// Everything of a wrapped line that painting reads.
bool same_line(const platform::text::Line& a, const platform::text::Line& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  const platform::text::WrappedLine& x = *a;
  const platform::text::WrappedLine& y = *b;
  return x.len == y.len && x.width == y.width && x.ascent == y.ascent && x.descent == y.descent &&
         x.first_line_x == y.first_line_x && x.font_size == y.font_size && x.rtl == y.rtl &&
         x.underline_position == y.underline_position && x.underline_thickness == y.underline_thickness &&
         x.wrap_boundaries == y.wrap_boundaries && x.runs == y.runs && x.inline_boxes == y.inline_boxes &&
         x.row_widths == y.row_widths && x.visual_runs == y.visual_runs && same_glyphs(x.glyphs, y.glyphs);
}

bool same_geometry(const std::shared_ptr<const PathGeometry>& a, const std::shared_ptr<const PathGeometry>& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->closed == b->closed && a->bounds == b->bounds && a->subpath_starts == b->subpath_starts &&
         a->points == b->points;
}

bool same_source(const ImageSource& a, const ImageSource& b) {
  if (a.kind != b.kind || a.text != b.text) return false;
  if (a.bytes != b.bytes && (!a.bytes || !b.bytes || *a.bytes != *b.bytes)) return false;
  if (a.bitmap != b.bitmap &&
      (!a.bitmap || !b.bitmap || a.bitmap->width != b.bitmap->width || a.bitmap->height != b.bitmap->height ||
       a.bitmap->bgra != b.bitmap->bgra))
    return false;
  return true;
}

bool same_kind(const QuadPrimitive& a, const QuadPrimitive& b) {
  return a.bounds == b.bounds && a.background == b.background && a.border_color == b.border_color &&
         a.border_widths == b.border_widths && a.corner_radii == b.corner_radii;
}
bool same_kind(const ShadowPrimitive& a, const ShadowPrimitive& b) {
  return a.bounds == b.bounds && a.corner_radii == b.corner_radii && a.shadow == b.shadow;
}
bool same_kind(const TextPrimitive& a, const TextPrimitive& b) {
  return a.origin == b.origin && a.line_height == b.line_height && a.row_offsets == b.row_offsets &&
         same_line(a.line, b.line);
}
bool same_kind(const SvgPrimitive& a, const SvgPrimitive& b) {
  return a.bounds == b.bounds && a.asset == b.asset && a.color == b.color;
}
bool same_kind(const ImagePrimitive& a, const ImagePrimitive& b) {
  return a.bounds == b.bounds && a.corner_radii == b.corner_radii && a.grayscale == b.grayscale &&
         same_source(a.source, b.source);
}
bool same_kind(const PathPrimitive& a, const PathPrimitive& b) {
  return a.closed == b.closed && a.fill == b.fill && a.stroke == b.stroke && a.stroke_width == b.stroke_width &&
         a.nonzero == b.nonzero && a.transform == b.transform && a.fill_gradient == b.fill_gradient &&
         a.join == b.join && a.cap == b.cap && a.miter_limit == b.miter_limit && a.points == b.points &&
         a.subpath_starts == b.subpath_starts && same_geometry(a.geometry, b.geometry) &&
         same_geometry(a.clip_path, b.clip_path);
}

// Whether two primitives sit in layers alike, level by level up to the scene.
bool same_layers(const Scene& sa, uint32_t la, const Scene& sb, uint32_t lb) {
  while (true) {
    const Layer* x = sa.layer(la);
    const Layer* y = sb.layer(lb);
    if (!x || !y) return !x && !y;
    if (x->opacity != y->opacity || x->clip != y->clip) return false;
    la = x->parent;
    lb = y->parent;
  }
}

// A frame whose differences reach over this share of the window is painted whole.
constexpr float kWholeShare = 0.6f;
// How far ahead in either frame the matching looks for the next primitive
// both frames draw after one they do not share.
constexpr size_t kLookahead = 48;
// Unmatched primitives beyond which matching stops and the window is painted whole.
constexpr size_t kMaxUnmatched = 400;
// Damaged rectangles kept apart at most; beyond this they are joined into one.
constexpr size_t kMaxAreas = 24;
// Margin around each damaged rectangle (antialiased edges).
constexpr float kMargin = 1;

// ---- Text compared row by row ----

// Where rows [first, end) of a text primitive may leave ink.
Bounds text_rows_ink(const TextPrimitive& t, size_t first, size_t end) {
  float shift = 0;
  for (float o : t.row_offsets) shift = std::max(shift, o);
  const platform::text::WrappedLine& L = *t.line;
  Bounds b{{t.origin.x, t.origin.y + static_cast<float>(first) * t.line_height},
           {shift + L.width, static_cast<float>(end - first) * t.line_height}};
  return grow(b, std::max(L.font_size, t.line_height));
}

// Everything one row of a text primitive paints with: its pieces' glyphs,
// colours and lines, where each piece ends and where the row starts.
bool same_row(const TextPrimitive& ta, std::span<const TextPiece> pa, const TextPrimitive& tb,
              std::span<const TextPiece> pb, size_t row) {
  if (pa.size() != pb.size()) return false;
  const platform::text::WrappedLine& A = *ta.line;
  const platform::text::WrappedLine& B = *tb.line;
  auto row_x = [&](const TextPrimitive& t) { return row < t.row_offsets.size() ? t.row_offsets[row] : 0.f; };
  if (row_x(ta) != row_x(tb)) return false;
  auto piece_end = [&](const platform::text::WrappedLine& L, const TextPiece& p) {
    if (p.end < L.glyphs.size() && L.glyphs[p.end].row == row) return L.glyphs[p.end].x;
    return row < L.row_widths.size() ? L.row_widths[row] : L.width;
  };
  for (size_t k = 0; k < pa.size(); ++k) {
    const TextPiece& x = pa[k];
    const TextPiece& y = pb[k];
    const platform::text::TextRun& rx = A.runs[x.run];
    const platform::text::TextRun& ry = B.runs[y.run];
    if (x.end - x.begin != y.end - y.begin || rx.color != ry.color || rx.background != ry.background ||
        rx.underline != ry.underline || rx.strike != ry.strike || piece_end(A, x) != piece_end(B, y))
      return false;
    if (!std::equal(A.glyphs.begin() + static_cast<ptrdiff_t>(x.begin), A.glyphs.begin() + static_cast<ptrdiff_t>(x.end),
                    B.glyphs.begin() + static_cast<ptrdiff_t>(y.begin), [](const auto& g, const auto& h) {
                      return g.font == h.font && g.id == h.id && g.x == h.x && g.y == h.y;
                    }))
      return false;
  }
  return true;
}

// The rows in which two text primitives drawn at the same place paint
// differently, as ink areas; none when they cannot be compared by row (what
// every row reads differs, or a line's rows are out of order).
std::optional<std::vector<Bounds>> changed_rows(const TextPrimitive& a, const TextPrimitive& b) {
  if (!a.line || !b.line || a.origin != b.origin || a.line_height != b.line_height) return std::nullopt;
  const platform::text::WrappedLine& A = *a.line;
  const platform::text::WrappedLine& B = *b.line;
  if (A.glyphs.empty() || B.glyphs.empty() || A.runs.empty() || B.runs.empty() || A.font_size != B.font_size ||
      A.ascent != B.ascent || A.descent != B.descent || A.underline_position != B.underline_position ||
      A.underline_thickness != B.underline_thickness || A.glyphs.front().font != B.glyphs.front().font)
    return std::nullopt;
  const std::vector<TextPiece> pa = text_pieces(A), pb = text_pieces(B);
  // Each line's pieces, split at its rows.
  auto by_row = [](const platform::text::WrappedLine& L, const std::vector<TextPiece>& pieces,
                   std::vector<std::span<const TextPiece>>& rows) {
    rows.assign(L.row_count(), {});
    size_t k = 0;
    while (k < pieces.size()) {
      uint32_t row = L.glyphs[pieces[k].begin].row;
      if (row >= rows.size() || !rows[row].empty()) return false;
      size_t end = k + 1;
      while (end < pieces.size() && L.glyphs[pieces[end].begin].row == row) ++end;
      rows[row] = std::span(pieces).subspan(k, end - k);
      k = end;
    }
    return true;
  };
  std::vector<std::span<const TextPiece>> ra, rb;
  if (!by_row(A, pa, ra) || !by_row(B, pb, rb)) return std::nullopt;
  std::vector<Bounds> changed;
  const size_t rows = std::max(ra.size(), rb.size());
  for (size_t r = 0; r < rows; ++r) {
    bool in_a = r < ra.size(), in_b = r < rb.size();
    if (in_a && in_b && same_row(a, ra[r], b, rb[r], r)) continue;
    Bounds area;
    if (in_a) area = text_rows_ink(a, r, r + 1);
    if (in_b) area = unite(area, text_rows_ink(b, r, r + 1));
    // Neighbouring rows join into one area.
    if (!changed.empty() && changed.back().intersects(area)) changed.back() = unite(changed.back(), area);
    else changed.push_back(area);
  }
  return changed;
}

struct Side {
  const Scene& scene;
  std::vector<uint32_t> drawn;  // indices of the primitives that draw something
  std::vector<uint64_t> hashes;
  std::vector<bool> matched;
};

Side prepare(const Scene& scene) {
  Side s{scene, {}, {}, {}};
  s.drawn.reserve(scene.primitives.size());
  s.hashes.reserve(scene.primitives.size());
  for (uint32_t i = 0; i < scene.primitives.size(); ++i) {
    const Primitive& p = scene.primitives[i];
    if (draws_nothing(scene, p)) continue;
    s.drawn.push_back(i);
    s.hashes.push_back(kind_hash(p));
  }
  s.matched.assign(s.drawn.size(), false);
  return s;
}

bool same_at(const Side& b, size_t i, const Side& a, size_t j) {
  if (b.hashes[i] != a.hashes[j]) return false;
  const Primitive& x = b.scene.primitives[b.drawn[i]];
  const Primitive& y = a.scene.primitives[a.drawn[j]];
  return same_drawing(x, y) && same_layers(b.scene, x.layer, a.scene, y.layer);
}

// Where a primitive leaves ink on screen.
Bounds drawn_area(const Primitive& p) { return ink_bounds(p).intersect(p.clip); }

// For two text primitives at the same place, alike but for some rows, in
// layers alike: where those rows draw (cut to the clip).
std::optional<std::vector<Bounds>> rows_apart(const Side& b, size_t i, const Side& a, size_t j) {
  const Primitive& x = b.scene.primitives[b.drawn[i]];
  const Primitive& y = a.scene.primitives[a.drawn[j]];
  const auto* tx = std::get_if<TextPrimitive>(&x.kind);
  const auto* ty = std::get_if<TextPrimitive>(&y.kind);
  if (!tx || !ty || x.clip != y.clip || x.opacity != y.opacity || !same_layers(b.scene, x.layer, a.scene, y.layer))
    return std::nullopt;
  auto rows = changed_rows(*tx, *ty);
  if (rows)
    for (Bounds& r : *rows) r = r.intersect(x.clip);
  return rows;
}

// Per layer (index = layer id), the union of where its primitives and those
// of the layers inside it draw.
std::vector<Bounds> layer_extents(const Side& s) {
  std::vector<Bounds> extent(s.scene.layers.size() + 1);
  for (uint32_t idx : s.drawn) {
    const Primitive& p = s.scene.primitives[idx];
    Bounds ink = drawn_area(p);
    for (uint32_t l = p.layer; l != 0 && l <= s.scene.layers.size(); l = s.scene.layers[l - 1].parent)
      extent[l] = unite(extent[l], ink);
  }
  return extent;
}

// Joins overlapping rectangles (so that their count stays small).
void join_overlapping(std::vector<Bounds>& areas) {
  bool joined = true;
  while (joined) {
    joined = false;
    for (size_t i = 0; i < areas.size() && !joined; ++i)
      for (size_t j = i + 1; j < areas.size(); ++j) {
        if (!areas[i].intersects(areas[j])) continue;
        areas[i] = unite(areas[i], areas[j]);
        areas.erase(areas.begin() + static_cast<ptrdiff_t>(j));
        joined = true;
        break;
      }
  }
}

}  // namespace
}  // namespace scene_helpers

std::vector<TextPiece> text_pieces(const platform::text::WrappedLine& L) {
  std::vector<TextPiece> pieces;
  if (L.glyphs.empty() || L.runs.empty()) return pieces;
  // The run of each glyph, walking the runs along the byte offsets (which
  // go back where right-to-left text is laid out).
  std::vector<uint32_t> run_of(L.glyphs.size());
  size_t run = 0, end = L.runs[0].len, start = 0;
  for (size_t i = 0; i < L.glyphs.size(); ++i) {
    size_t idx = L.glyphs[i].index;
    if (idx < start) run = 0, start = 0, end = L.runs[0].len;
    while (idx >= end && run + 1 < L.runs.size()) start = end, end += L.runs[++run].len;
    run_of[i] = static_cast<uint32_t>(run);
  }
  for (size_t i = 0; i < L.glyphs.size();) {
    const platform::text::Glyph& first = L.glyphs[i];
    size_t j = i + 1;
    while (j < L.glyphs.size() && L.glyphs[j].font == first.font && L.glyphs[j].row == first.row &&
           run_of[j] == run_of[i])
      ++j;
    pieces.push_back({i, j, run_of[i]});
    i = j;
  }
  return pieces;
}

Bounds ink_bounds(const Primitive& prim) {
  using namespace scene_helpers;
  return std::visit(
      [](const auto& k) -> Bounds {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, QuadPrimitive> || std::is_same_v<K, SvgPrimitive> ||
                      std::is_same_v<K, ImagePrimitive>) {
          return k.bounds;
        } else if constexpr (std::is_same_v<K, ShadowPrimitive>) {
          const BoxShadow& sh = k.shadow;
          return grow(k.bounds.offset(sh.offset), std::max(0.f, sh.spread_radius) + 1.5f * sh.blur_radius + 1);
        } else if constexpr (std::is_same_v<K, TextPrimitive>) {
          if (!k.line) return {};
          return text_rows_ink(k, 0, k.line->row_count());
        } else {
          // A stroke reaches out by half its width, and at a miter join by
          // up to the miter limit times that.
          float pad = k.stroke ? k.stroke_width * std::max(1.f, k.miter_limit) : 0;
          if (k.geometry) {
            // Shared geometry knows its bounds (in path units).
            const Bounds& b = k.geometry->bounds;
            const Transform& tr = k.transform;
            Point c[] = {tr.apply({b.left() - pad, b.top() - pad}), tr.apply({b.right() + pad, b.top() - pad}),
                         tr.apply({b.left() - pad, b.bottom() + pad}), tr.apply({b.right() + pad, b.bottom() + pad})};
            float l = c[0].x, r = l, t = c[0].y, bt = t;
            for (const Point& pt : c) {
              l = std::min(l, pt.x), t = std::min(t, pt.y), r = std::max(r, pt.x), bt = std::max(bt, pt.y);
            }
            return grow(Bounds{{l, t}, {r - l, bt - t}}, 1);
          }
          if (k.points.empty()) return {};
          float l = k.points[0].x, t = k.points[0].y, r = l, bt = t;
          for (const Point& pt : k.points) {
            l = std::min(l, pt.x), t = std::min(t, pt.y), r = std::max(r, pt.x), bt = std::max(bt, pt.y);
          }
          return grow(Bounds{{l, t}, {r - l, bt - t}}, std::max(pad, k.stroke_width) + 1);
        }
      },
      prim.kind);
}

bool draws_nothing(const Scene& scene, const Primitive& prim) {
  if (prim.clip.empty() || prim.opacity <= 0) return true;
  for (uint32_t l = prim.layer; l != 0 && l <= scene.layers.size(); l = scene.layers[l - 1].parent)
    if (const auto& c = scene.layers[l - 1].clip; c && c->bounds.empty()) return true;
  return false;
}

bool same_drawing(const Primitive& a, const Primitive& b) {
  using namespace scene_helpers;
  if (a.kind.index() != b.kind.index() || a.clip != b.clip || a.opacity != b.opacity) return false;
  return std::visit(
      [&](const auto& x) {
        using K = std::decay_t<decltype(x)>;
        return same_kind(x, std::get<K>(b.kind));
      },
      a.kind);
}

Damage scene_damage(const Scene& before, const Scene& after, Size viewport) {
  using namespace scene_helpers;
  const Bounds window{{0, 0}, viewport};
  const float whole_area = area(window);
  if (whole_area <= 0) return Damage::everything();
  Side b = prepare(before), a = prepare(after);

  // Match in paint order: primitives both frames draw alike stay; after
  // one they do not share, the nearest pair further on that they do share
  // (fewest skipped on both sides) takes the matching up again.
  size_t i = 0, j = 0, unmatched = 0;
  // Text drawn at the same place in both frames that differs only in some
  // of its rows (a key typed in a paragraph): those rows are damaged.
  std::vector<Bounds> changed_text;
  while (i < b.drawn.size() && j < a.drawn.size()) {
    if (same_at(b, i, a, j)) {
      b.matched[i++] = true;
      a.matched[j++] = true;
      continue;
    }
    if (auto rows = rows_apart(b, i, a, j)) {
      changed_text.insert(changed_text.end(), rows->begin(), rows->end());
      b.matched[i++] = true;
      a.matched[j++] = true;
      continue;
    }
    bool found = false;
    for (size_t d = 1; d <= kLookahead && !found; ++d)
      for (size_t p = 0; p <= d; ++p) {
        size_t q = d - p;
        if (i + p >= b.drawn.size() || j + q >= a.drawn.size()) continue;
        if (!same_at(b, i + p, a, j + q)) continue;
        unmatched += d;
        i += p;
        j += q;
        found = true;
        break;
      }
    if (!found) {
      ++i;
      ++j;
      unmatched += 2;
    }
    if (unmatched > kMaxUnmatched) return Damage::everything();
  }

  // Matched primitives must sit in layers that correspond one to one: a
  // layer split or merged blends differently where its primitives overlap.
  // A fading layer with a primitive gained or lost may change how it is
  // blended too. Such layers are damaged over all they cover.
  std::vector<uint32_t> b_to_a(before.layers.size() + 1, 0), a_to_b(after.layers.size() + 1, 0);
  std::vector<bool> b_disturbed(before.layers.size() + 1, false), a_disturbed(after.layers.size() + 1, false);
  bool disturbed = false;
  for (size_t x = 0, y = 0; x < b.drawn.size(); ++x) {
    if (!b.matched[x]) continue;
    while (!a.matched[y]) ++y;
    uint32_t lb = before.primitives[b.drawn[x]].layer, la = after.primitives[a.drawn[y]].layer;
    while (lb != 0 && la != 0 && lb <= before.layers.size() && la <= after.layers.size()) {
      if ((b_to_a[lb] != 0 && b_to_a[lb] != la) || (a_to_b[la] != 0 && a_to_b[la] != lb)) {
        b_disturbed[lb] = a_disturbed[la] = disturbed = true;
        if (b_to_a[lb] != 0) a_disturbed[b_to_a[lb]] = true;
        if (a_to_b[la] != 0) b_disturbed[a_to_b[la]] = true;
      }
      b_to_a[lb] = la;
      a_to_b[la] = lb;
      lb = before.layers[lb - 1].parent;
      la = after.layers[la - 1].parent;
    }
    ++y;
  }

  Damage damage;
  float total = 0;
  auto add = [&](Bounds r) {
    r = grow(r, kMargin).intersect(window);
    if (r.empty()) return;
    total += area(r);
    damage.areas.push_back(r);
  };
  auto unmatched_side = [&](const Side& s, std::vector<bool>& fading) {
    for (size_t x = 0; x < s.drawn.size(); ++x) {
      if (s.matched[x]) continue;
      const Primitive& p = s.scene.primitives[s.drawn[x]];
      add(drawn_area(p));
      for (uint32_t l = p.layer; l != 0 && l <= s.scene.layers.size(); l = s.scene.layers[l - 1].parent)
        if (s.scene.layers[l - 1].opacity < 1) fading[l] = disturbed = true;
    }
  };
  unmatched_side(b, b_disturbed);
  unmatched_side(a, a_disturbed);
  for (const Bounds& rows : changed_text) add(rows);
  if (disturbed) {
    std::vector<Bounds> b_extent = layer_extents(b), a_extent = layer_extents(a);
    for (uint32_t l = 1; l < b_disturbed.size(); ++l)
      if (b_disturbed[l]) {
        add(b_extent[l]);
        if (b_to_a[l] != 0) add(a_extent[b_to_a[l]]);
      }
    for (uint32_t l = 1; l < a_disturbed.size(); ++l)
      if (a_disturbed[l]) {
        add(a_extent[l]);
        if (a_to_b[l] != 0) add(b_extent[a_to_b[l]]);
      }
  }
  if (total > kWholeShare * whole_area) return Damage::everything();
  if (damage.areas.size() <= 4 * kMaxAreas) join_overlapping(damage.areas);
  if (damage.areas.size() > kMaxAreas) {
    Bounds all;
    for (const Bounds& r : damage.areas) all = unite(all, r);
    damage.areas.assign(1, all);
  }
  total = 0;
  for (const Bounds& r : damage.areas) total += area(r);
  if (total > kWholeShare * whole_area) return Damage::everything();
  return damage;
}

}  // namespace platform::ui
