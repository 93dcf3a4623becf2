/*
 * Draws a framework scene through QPainter, rounding positions and sizes to device pixels so that
 * edges stay sharp at fractional scales. ScenePainter::paint sets scale_, which the snapping
 * helpers and most drawing methods read, then makes one pass over the primitives to measure layers
 * and a second to draw them. During the second pass a stack of Targets holds the surface in use:
 * the bottom one is the caller's painter, and those above are offscreen images blended downwards
 * when their layer ends. Each drawn primitive goes through paint_primitive to the method for its
 * kind. Fonts, icon rasters and blurred shadows are kept between calls in maps keyed by what they
 * depend on. The free functions convert colours, bitmaps and repaint areas between the framework's
 * types and Qt's.
 */
#include "platform/ui/qt/qt_painter.h"

#include <QtGui/QGlyphRun>
#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include <algorithm>
#include <cmath>

#include "platform/svg/svg.h"

namespace platform::ui::qt {

namespace text = platform::text;

namespace {

// Tinted icon rasters kept at most; the cache restarts beyond this.
constexpr size_t kMaxSvgRasters = 512;
// Blurred shadow rasters kept at most; the cache restarts beyond this.
constexpr size_t kMaxShadowRasters = 256;

Bounds to_bounds(const QRectF& r) {
  return {{static_cast<float>(r.x()), static_cast<float>(r.y())}, {static_cast<float>(r.width()), static_cast<float>(r.height())}};
}

bool no_radii(const Corners& c) {
  return c.top_left <= 0 && c.top_right <= 0 && c.bottom_right <= 0 && c.bottom_left <= 0;
}

// Limits each radius to half the shorter side, so that two arcs on one side cannot overlap: a 100
// x 20 box asked for radius 30 gets 10. The outer max keeps the limit at zero for a negative size,
// because std::clamp needs an upper bound no lower than its lower one.
Corners clamp_radii(const Bounds& b, Corners c) {
  float limit = std::max(0.f, std::min(b.size.width, b.size.height) / 2);
  c.top_left = std::clamp(c.top_left, 0.f, limit);
  c.top_right = std::clamp(c.top_right, 0.f, limit);
  c.bottom_right = std::clamp(c.bottom_right, 0.f, limit);
  c.bottom_left = std::clamp(c.bottom_left, 0.f, limit);
  return c;
}

// One pass of a box blur of `radius` over `n` values `stride` apart.
void box_blur_line(float* v, int n, int stride, int radius, std::vector<float>& tmp) {
  if (radius <= 0 || n <= 1) return;
  tmp.assign(static_cast<size_t>(n), 0);
  float sum = 0, inv = 1.f / static_cast<float>(2 * radius + 1);
  auto at = [&](int i) { return i < 0 || i >= n ? 0.f : v[static_cast<ptrdiff_t>(i) * stride]; };
  for (int i = -radius; i <= radius; ++i) sum += at(i);
  for (int i = 0; i < n; ++i) {
    tmp[static_cast<size_t>(i)] = sum * inv;
    // The window moves one step by adding the value that enters and taking off the one that
    // leaves, so the cost does not grow with the radius. Results go to tmp because v must keep its
    // old values until the last window has read them.
    sum += at(i + radius + 1) - at(i - radius);
  }
  for (int i = 0; i < n; ++i) v[static_cast<ptrdiff_t>(i) * stride] = tmp[static_cast<size_t>(i)];
}

// A Gaussian blur of standard deviation `sigma` approximated by three box
// blurs per axis, over a w x h coverage map.
void gaussian_blur(std::vector<float>& a, int w, int h, float sigma) {
  // Box sizes whose three passes match the Gaussian's variance.
  float ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int lower = static_cast<int>(std::floor(ideal));
  // Box sizes must be odd to have a centre pixel. For sigma 2 the ideal size is about 4.12, so
  // lower becomes 3 and upper 5.
  if (lower % 2 == 0) --lower;
  int upper = lower + 2;
  float m_ideal = (12 * sigma * sigma - 3.f * static_cast<float>(lower * lower) - 12.f * static_cast<float>(lower) - 9) /
                  (-4.f * static_cast<float>(lower) - 4);
  // The number of passes that use the smaller box. For sigma 2, m_ideal is 1.5 and m is 2, which
  // gives boxes of 3, 3 and 5 and radii of 1, 1 and 2. Together they reach 4 pixels, inside the
  // margin of 6 that paint_shadow leaves for that sigma.
  int m = static_cast<int>(std::lround(m_ideal));
  std::vector<float> tmp;
  for (int pass = 0; pass < 3; ++pass) {
    int radius = ((pass < m ? lower : upper) - 1) / 2;
    for (int y = 0; y < h; ++y) box_blur_line(a.data() + static_cast<ptrdiff_t>(y) * w, w, 1, radius, tmp);
    for (int x = 0; x < w; ++x) box_blur_line(a.data() + x, h, w, radius, tmp);
  }
}

// How one axis of a shadow raster maps onto the target: [src, src + len)
// drawn over [dst, dst + dst_len) (device pixels from the raster's origin).
struct Slice {
  // src and len are raster pixels, dst and dst_len are target pixels. Equal lengths mean a plain
  // copy, and len 1 with a longer dst_len means a stretched pixel; crop and paint_shadow tell the
  // two apart by this comparison.
  int src, len, dst, dst_len;
};

// The whole raster when it has the target's size; else its two ends as they
// are with the middle pixel stretched between them.
std::vector<Slice> slices(int raster, int target, int end) {
  if (raster == target) return {{0, raster, 0, target}};
  // Needs raster == 2 * end + 1 and a longer target. With end 10, raster 21 and target 50, the
  // pieces are 10 pixels copied to 0, pixel 10 stretched over 10 to 40, and 10 pixels copied to
  // 40.
  return {{0, end, 0, end}, {end, 1, end, target - 2 * end}, {end + 1, end, target - end, end}};
}

// The part of a slice drawn inside [lo, hi) (device pixels from the raster's
// origin): a piece copied as it is loses the same pixels on both sides, a
// stretched one keeps its one source pixel.
std::optional<Slice> crop(Slice s, int lo, int hi) {
  int from = std::max(s.dst, lo), to = std::min(s.dst + s.dst_len, hi);
  if (to <= from) return std::nullopt;
  // The lengths are compared before dst_len changes, since afterwards a copied piece would look
  // stretched. A piece {0, 10, 0, 10} cut to [4, 50) becomes {4, 6, 4, 6}, while a stretched {10,
  // 1, 10, 30} cut to [4, 20) becomes {10, 1, 10, 10}.
  if (s.len == s.dst_len) {
    s.src += from - s.dst;
    s.len = to - from;
  }
  s.dst = from;
  s.dst_len = to - from;
  return s;
}

}  // namespace

QColor to_qcolor(const Hsla& c) {
  // Hue is a fraction of a turn and wraps, so -0.25 becomes 0.75 and 1 becomes 0. The other
  // components are clamped instead, since fromHslF accepts only values from 0 to 1.
  float h = c.h - std::floor(c.h);
  return QColor::fromHslF(h, std::clamp(c.s, 0.f, 1.f), std::clamp(c.l, 0.f, 1.f), std::clamp(c.a, 0.f, 1.f));
}

QPainterPath rounded_rect_path(const Bounds& b, const Corners& radii) {
  QPainterPath path;
  if (b.empty()) return path;
  // The outline runs clockwise from the end of the top left arc. Qt measures angles anticlockwise
  // from three o'clock, hence the sweeps of -90. A corner without a radius gets no arc, and the
  // lines on either side meet in the corner itself.
  Corners r = clamp_radii(b, radii);
  float l = b.left(), t = b.top(), rt = b.right(), bt = b.bottom();
  path.moveTo(l + r.top_left, t);
  path.lineTo(rt - r.top_right, t);
  if (r.top_right > 0) path.arcTo(rt - 2 * r.top_right, t, 2 * r.top_right, 2 * r.top_right, 90, -90);
  path.lineTo(rt, bt - r.bottom_right);
  if (r.bottom_right > 0) path.arcTo(rt - 2 * r.bottom_right, bt - 2 * r.bottom_right, 2 * r.bottom_right, 2 * r.bottom_right, 0, -90);
  path.lineTo(l + r.bottom_left, bt);
  if (r.bottom_left > 0) path.arcTo(l, bt - 2 * r.bottom_left, 2 * r.bottom_left, 2 * r.bottom_left, 270, -90);
  path.lineTo(l, t + r.top_left);
  if (r.top_left > 0) path.arcTo(l, t, 2 * r.top_left, 2 * r.top_left, 180, -90);
  path.closeSubpath();
  return path;
}

QImage image_from_bitmap(const Bitmap& b) {
  // A bitmap with no area, or with fewer bytes than four for each pixel, gives a null image, which
  // callers must test for. The multiplication is done in size_t so that it does not wrap at 32
  // bits.
  if (b.width == 0 || b.height == 0 || b.bgra.size() < size_t{b.width} * b.height * 4) return QImage();
  // This QImage constructor wraps the bytes without copying them, so the bitmap must outlive the
  // image and any shallow copy of it.
  return QImage(b.bgra.data(), static_cast<int>(b.width), static_cast<int>(b.height), static_cast<qsizetype>(b.width) * 4,
                QImage::Format_ARGB32_Premultiplied);
}

QRegion damage_region(const std::vector<Bounds>& areas, float scale) {
  // Repaint rectangles are whole logical units. At a fractional scale their edges can fall inside
  // a device pixel, so one more unit is added on each side: at scale 1.5 a span from 10.2 to 20.5
  // becomes 9 to 22, and at scale 2 it becomes 10 to 21.
  const int margin = scale == std::floor(scale) ? 0 : 1;
  QRegion region;
  for (const Bounds& b : areas) {
    int l = static_cast<int>(std::floor(b.left())) - margin, t = static_cast<int>(std::floor(b.top())) - margin;
    int r = static_cast<int>(std::ceil(b.right())) + margin, bt = static_cast<int>(std::ceil(b.bottom())) + margin;
    region += QRect(l, t, r - l, bt - t);
  }
  return region;
}

std::vector<Bounds> device_pixel_areas(const QRegion& region, float scale) {
  if (scale <= 0) scale = 1;
  QRegion device;
  for (const QRect& r : region) {
    // Edges round outwards to whole device pixels. At scale 1.5 a rectangle from 1 to 4 covers
    // device pixels 1 to 6, which is returned as about 0.67 to 4 in logical units. The far edge is
    // computed as left + width because QRect::right() lies one less than that.
    int l = static_cast<int>(std::floor(static_cast<float>(r.left()) * scale));
    int t = static_cast<int>(std::floor(static_cast<float>(r.top()) * scale));
    int rt = static_cast<int>(std::ceil(static_cast<float>(r.left() + r.width()) * scale));
    int bt = static_cast<int>(std::ceil(static_cast<float>(r.top() + r.height()) * scale));
    device += QRect(l, t, rt - l, bt - t);
  }
  std::vector<Bounds> areas;
  // Rounding outwards can make neighbouring rectangles overlap. Collecting them in a QRegion first
  // merges them, so the areas returned are disjoint and painting them in turn does not blend a
  // pixel twice.
  for (const QRect& r : device)
    areas.push_back({{static_cast<float>(r.left()) / scale, static_cast<float>(r.top()) / scale},
                     {static_cast<float>(r.width()) / scale, static_cast<float>(r.height()) / scale}});
  return areas;
}

ScenePainter::ScenePainter(std::shared_ptr<text::TextSystem> text, AssetSource* assets)
    : text_(std::move(text)), assets_(assets) {}

ScenePainter::~ScenePainter() = default;

void ScenePainter::clear_caches() {
  // Pointers returned by raw_font point into fonts_ and must not be used after this. The SVG
  // sources in svg_sources_ stay, so icons are rasterized again without being loaded again.
  fonts_.clear();
  svgs_.clear();
  shadows_.clear();
}

QRectF ScenePainter::snap_rect(const Bounds& b) const {
  // Each edge is snapped by itself and the size is the difference, so boxes that share an edge
  // before snapping still share it afterwards. Snapping origin and size separately could open gaps
  // or overlaps of a pixel.
  float l = snap(b.left()), t = snap(b.top());
  return QRectF(l, t, snap(b.right()) - l, snap(b.bottom()) - t);
}

float ScenePainter::snap_width(float w) const {
  if (w <= 0) return 0;
  // A positive width covers at least one device pixel, so thin borders and lines do not vanish. At
  // scale 2 a width of 0.2 becomes 0.5, and at scale 1.5 a width of 1 becomes two pixels, about
  // 1.33.
  return std::max(1.f, std::round(w * scale_)) / scale_;
}

// A surface being painted: the window's own, or a layer's until it is
// blended into the one below.
struct ScenePainter::Target {
  // The painter to draw with: borrowed from the caller for the bottom target, otherwise the one
  // held by own.
  QPainter* painter = nullptr;
  uint32_t layer = 0;
  float opacity = 1;  // the product of the opacities of the layers painted offscreen up to here
  std::unique_ptr<QImage> image;
  // Declared after image so that it is destroyed first; a QPainter must not outlive the device it
  // paints on. Both sit behind pointers, so their addresses hold when the stack's vector moves its
  // elements.
  std::unique_ptr<QPainter> own;
  // Where the image's first pixel lies, in device pixels of the coordinates the scene uses.
  QPoint device_origin;
  // The clip last set on the painter, or nothing when it must be set again.
  std::optional<Bounds> clip;
  // The opacity last set on the painter. Real values lie between 0 and 1, so -1 forces the next
  // primitive to set it.
  float primitive_opacity = -1;
};

void ScenePainter::open_layer(std::vector<Target>& stack, const Scene& scene, uint32_t id, const Bounds& extent) {
  const Layer& layer = *scene.layer(id);
  Target t;
  t.layer = id;
  t.opacity = stack.back().opacity * layer.opacity;
  // The image covers whole device pixels around the extent: at scale 2, a span from 10.3 to 20.2
  // starts at pixel 20 and is 21 wide. The minimum of 1 below keeps the image from being null,
  // since a null image cannot be painted on.
  int x0 = static_cast<int>(std::floor(extent.left() * scale_)), y0 = static_cast<int>(std::floor(extent.top() * scale_));
  int x1 = static_cast<int>(std::ceil(extent.right() * scale_)), y1 = static_cast<int>(std::ceil(extent.bottom() * scale_));
  t.device_origin = QPoint(x0, y0);
  t.image = std::make_unique<QImage>(std::max(1, x1 - x0), std::max(1, y1 - y0), QImage::Format_ARGB32_Premultiplied);
  t.image->fill(Qt::transparent);
  t.image->setDevicePixelRatio(scale_);
  t.own = std::make_unique<QPainter>(t.image.get());
  t.own->setRenderHint(QPainter::Antialiasing, true);
  t.own->setRenderHint(QPainter::SmoothPixmapTransform, true);
  // Lets primitives keep their scene coordinates: together with the device pixel ratio, this puts
  // device pixel (x0, y0) of the scene at the image's first pixel.
  t.own->translate(-x0 / scale_, -y0 / scale_);
  t.painter = t.own.get();
  stack.push_back(std::move(t));
}

void ScenePainter::close_layer(std::vector<Target>& stack, const Scene& scene) {
  Target t = std::move(stack.back());
  stack.pop_back();
  const Layer& layer = *scene.layer(t.layer);
  if (layer.clip) {
    // Cut away what lies outside the rounded shape, with smooth edges.
    QPainterPath outside;
    outside.addRect(QRectF(t.device_origin.x() / scale_, t.device_origin.y() / scale_, t.image->width() / scale_,
                           t.image->height() / scale_));
    QRectF r = snap_rect(layer.clip->bounds);
    outside.addPath(rounded_rect_path(to_bounds(r), layer.clip->corner_radii));
    // Under the odd-even rule the full rectangle with the rounded shape inside it fills only what
    // lies between them.
    outside.setFillRule(Qt::OddEvenFill);
    t.painter->setClipping(false);
    t.painter->setOpacity(1);
    // DestinationOut erases by the alpha of what is drawn, so the antialiased edge of the path
    // removes part of a pixel's coverage. The clip and opacity left by the last primitive are
    // reset first, or parts of the outside would survive.
    t.painter->setCompositionMode(QPainter::CompositionMode_DestinationOut);
    t.painter->fillPath(outside, Qt::black);
  }
  // Painting on the image has to end before the image is drawn into the target below.
  t.own->end();
  Target& below = stack.back();
  // The layer's image may reach past the clip of the primitive drawn before it on this target.
  // Clearing the remembered clip and opacity makes paint() set both again for the next primitive.
  below.painter->setClipping(false);
  below.clip.reset();
  below.painter->setOpacity(std::clamp(layer.opacity, 0.f, 1.f));
  below.primitive_opacity = -1;
  below.painter->drawImage(QPointF(t.device_origin.x() / scale_, t.device_origin.y() / scale_), *t.image);
}

void ScenePainter::paint(QPainter& p, const Scene& scene, float scale, const std::optional<Bounds>& area) {
  scale_ = scale > 0 ? scale : 1;
  const QRectF area_rect = area ? QRectF(area->left(), area->top(), area->size.width, area->size.height) : QRectF();
  // The matching restore gives the caller back its clip, opacity and hints, all of which change
  // below. A clip the caller had set does not limit the drawing, because setClipRect replaces it.
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  // A layer goes offscreen when it is cut to a rounded shape or fades more
  // than one primitive; other layers only scale their primitive's opacity.
  size_t n_layers = scene.layers.size();
  std::vector<Bounds> extent(n_layers + 1);
  std::vector<uint32_t> count(n_layers + 1, 0);
  for (const Primitive& prim : scene.primitives) {
    if (prim.clip.empty() || prim.opacity <= 0) continue;
    // Layers are counted whole (that decides how they blend), but only what
    // falls inside the area is painted.
    Bounds ink = ink_bounds(prim).intersect(prim.clip);
    if (area) ink = ink.intersect(*area);
    // Layer ids are indices plus one, and 0 means no layer. Every ancestor is updated, because an
    // outer offscreen image must hold what its inner layers draw.
    for (uint32_t l = prim.layer; l != 0 && l <= n_layers; l = scene.layers[l - 1].parent) {
      extent[l] = unite(extent[l], ink);
      ++count[l];
    }
  }
  // Two overlapping primitives faded one by one would show through each other, so such a group is
  // drawn first and faded as a whole. With a single primitive both ways look the same, and no
  // image is needed.
  auto offscreen = [&](uint32_t l) {
    const Layer& layer = scene.layers[l - 1];
    return layer.clip || (layer.opacity < 1 && count[l] > 1);
  };
  std::vector<Target> stack(1);
  stack[0].painter = &p;
  std::vector<uint32_t> chain;
  for (const Primitive& prim : scene.primitives) {
    if (prim.clip.empty() || prim.opacity <= 0) continue;
    // Canvas paths outside their clip (most of a panned diagram) are
    // skipped, and so is everything outside the area.
    if (area) {
      if (!ink_bounds(prim).intersect(prim.clip).intersects(*area)) continue;
    } else if (auto* path = std::get_if<PathPrimitive>(&prim.kind);
               path && path->geometry && !ink_bounds(prim).intersects(prim.clip)) {
      continue;
    }
    chain.clear();
    bool hidden = false;
    for (uint32_t l = prim.layer; l != 0 && l <= n_layers; l = scene.layers[l - 1].parent) {
      if (offscreen(l)) chain.push_back(l);
      if (const auto& c = scene.layers[l - 1].clip; c && c->bounds.empty()) hidden = true;
    }
    if (hidden) continue;
    // The walk goes from the innermost layer outwards, while the stack has its outermost layer at
    // the bottom.
    std::reverse(chain.begin(), chain.end());
    // keep counts the targets that both lists share, including the bottom one. With layers 2 and 5
    // open and a chain of 2 and 7, keep ends at 2: layer 5 is closed and blended, layer 2 stays
    // open and layer 7 is opened on top of it.
    size_t keep = 1;
    while (keep < stack.size() && keep - 1 < chain.size() && stack[keep].layer == chain[keep - 1]) ++keep;
    while (stack.size() > keep) close_layer(stack, scene);
    while (stack.size() - 1 < chain.size()) {
      uint32_t l = chain[stack.size() - 1];
      Bounds reach = extent[l];
      // The extra unit leaves room for the snapped edge of the rounded clip, which close_layer
      // cuts smoothly.
      if (const auto& c = scene.layers[l - 1].clip) reach = reach.intersect(grow(c->bounds, 1));
      open_layer(stack, scene, l, reach);
    }
    Target& t = stack.back();
    // Only the primitive's clip is compared, since the area is the same for the whole call.
    if (!t.clip || *t.clip != prim.clip) {
      t.clip = prim.clip;
      t.painter->setClipRect(area ? snap_rect(prim.clip).intersected(area_rect) : snap_rect(prim.clip));
    }
    // The layers painted offscreen apply their own opacity when blended.
    float opacity = std::clamp(t.opacity > 0 ? prim.opacity / t.opacity : 0.f, 0.f, 1.f);
    // A primitive's opacity already includes that of its layers, hence the division. At 0.4 inside
    // an offscreen layer of 0.5 it is drawn at 0.8, and blending the layer brings it back to 0.4.
    if (t.primitive_opacity != opacity) {
      t.primitive_opacity = opacity;
      t.painter->setOpacity(opacity);
    }
    paint_primitive(*t.painter, prim, area ? prim.clip.intersect(*area) : prim.clip);
  }
  while (stack.size() > 1) close_layer(stack, scene);
  p.restore();
}

void ScenePainter::paint_primitive(QPainter& p, const Primitive& prim, const Bounds& visible) {
  // paint() remembers the clip and opacity it set and skips setting them again, so each method
  // must leave both as it found them. Only shadows use the visible part, to limit their own work.
  std::visit(
      [&](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, QuadPrimitive>) paint_quad(p, k);
        else if constexpr (std::is_same_v<K, ShadowPrimitive>) paint_shadow(p, k, visible);
        else if constexpr (std::is_same_v<K, TextPrimitive>) paint_text(p, k);
        else if constexpr (std::is_same_v<K, SvgPrimitive>) paint_svg(p, k, scale_);
        else if constexpr (std::is_same_v<K, ImagePrimitive>) paint_image(p, k);
        else paint_path(p, k);
      },
      prim.kind);
}

void ScenePainter::paint_quad(QPainter& p, const QuadPrimitive& q) {
  if (q.bounds.empty()) return;
  QRectF r = snap_rect(q.bounds);
  if (r.isEmpty()) return;
  Bounds b = to_bounds(r);
  Edges w{snap_width(q.border_widths.top), snap_width(q.border_widths.right), snap_width(q.border_widths.bottom),
          snap_width(q.border_widths.left)};
  bool border = q.border_color.a > 0 && (w.top > 0 || w.right > 0 || w.bottom > 0 || w.left > 0);
  bool square = no_radii(q.corner_radii);
  if (q.background && q.background->a > 0) {
    if (square) {
      p.fillRect(r, to_qcolor(*q.background));
    } else {
      p.fillPath(rounded_rect_path(b, q.corner_radii), to_qcolor(*q.background));
    }
  }
  if (!border) return;
  QColor bc = to_qcolor(q.border_color);
  if (square) {
    if (w.top > 0) p.fillRect(QRectF(b.left(), b.top(), b.size.width, w.top), bc);
    if (w.bottom > 0) p.fillRect(QRectF(b.left(), b.bottom() - w.bottom, b.size.width, w.bottom), bc);
    // The side strips fill only the height between the top and bottom ones, so a translucent
    // border is not blended twice in the corners. A box 50 high with borders of 1 gets side strips
    // 48 high.
    float inner_top = b.top() + w.top, inner_h = b.size.height - w.top - w.bottom;
    if (inner_h > 0) {
      if (w.left > 0) p.fillRect(QRectF(b.left(), inner_top, w.left, inner_h), bc);
      if (w.right > 0) p.fillRect(QRectF(b.right() - w.right, inner_top, w.right, inner_h), bc);
    }
    return;
  }
  // The ring between the outer shape and the inside of the border.
  RoundedRect inner = padding_shape(b, w, clamp_radii(b, q.corner_radii));
  QPainterPath ring = rounded_rect_path(b, q.corner_radii);
  // When the borders leave no inside, nothing is cut out and the whole outer shape is filled with
  // the border colour.
  if (!inner.bounds.empty()) ring.addPath(rounded_rect_path(inner.bounds, inner.corner_radii));
  ring.setFillRule(Qt::OddEvenFill);
  p.fillPath(ring, bc);
}

void ScenePainter::paint_shadow(QPainter& p, const ShadowPrimitive& s, const Bounds& visible) {
  const BoxShadow& sh = s.shadow;
  if (sh.color.a <= 0) return;
  float spread = sh.spread_radius;
  Bounds base = grow(s.bounds.offset(sh.offset), spread);
  if (base.empty()) return;
  // The shape in device pixels: a snapped rectangle, radii grown with the spread.
  int x0 = static_cast<int>(std::lround(base.left() * scale_)), y0 = static_cast<int>(std::lround(base.top() * scale_));
  int w = static_cast<int>(std::lround(base.right() * scale_)) - x0, h = static_cast<int>(std::lround(base.bottom() * scale_)) - y0;
  if (w <= 0 || h <= 0) return;
  // A square corner stays square whatever the spread. A radius of 8 with spread 4 at scale 2
  // becomes 24 pixels, and a negative spread larger than the radius gives 0.
  auto radius = [&](float r) { return r > 0 ? std::max(0.f, (r + spread) * scale_) : 0.f; };
  Corners r{radius(s.corner_radii.top_left), radius(s.corner_radii.top_right), radius(s.corner_radii.bottom_right),
            radius(s.corner_radii.bottom_left)};
  r = clamp_radii({{0, 0}, {static_cast<float>(w), static_cast<float>(h)}}, r);
  // The blur's standard deviation is half its radius; it reaches about 3 sigma.
  float sigma = sh.blur_radius * scale_ / 2;
  // A blur this small is under a pixel wide, so the shape is filled directly and nothing is
  // cached.
  if (sigma < 0.5f) {
    Corners logical{r.top_left / scale_, r.top_right / scale_, r.bottom_right / scale_, r.bottom_left / scale_};
    p.fillPath(rounded_rect_path({{x0 / scale_, y0 / scale_}, {w / scale_, h / scale_}}, logical), to_qcolor(sh.color));
    return;
  }
  int margin = static_cast<int>(std::ceil(3 * sigma));
  // Further than this from both ends of a side, the blurred profile no longer changes along it,
  // which is what allows one pixel to stand for the whole middle.
  int corner = static_cast<int>(std::ceil(std::max({r.top_left, r.top_right, r.bottom_right, r.bottom_left}))) + margin;
  // A long side is drawn from a short shape: its middle pixel stretched.
  int mw = std::min(w, 2 * corner + 1), mh = std::min(h, 2 * corner + 1);
  QColor color = to_qcolor(sh.color);
  // The key holds what the raster's pixels depend on, and neither the position nor the full length
  // of a shortened side. An 800 x 100 shadow with radius 8 and sigma 4 has margin 12 and corner
  // 20, so it shares a 41 x 41 shape, 65 x 65 with margins, with a longer one.
  std::string key = std::to_string(mw) + "x" + std::to_string(mh) + "/" + std::to_string(r.top_left) + "," +
                    std::to_string(r.top_right) + "," + std::to_string(r.bottom_right) + "," +
                    std::to_string(r.bottom_left) + "/" + std::to_string(sigma) + "#" + std::to_string(color.rgba());
  auto it = shadows_.find(key);
  if (it == shadows_.end()) {
    if (shadows_.size() >= kMaxShadowRasters) shadows_.clear();
    int iw = mw + 2 * margin, ih = mh + 2 * margin;
    QImage shape(iw, ih, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
      // The inner block ends the painter before the pixels of shape are read.
      QPainter sp(&shape);
      sp.setRenderHint(QPainter::Antialiasing, true);
      sp.fillPath(rounded_rect_path({{static_cast<float>(margin), static_cast<float>(margin)},
                                     {static_cast<float>(mw), static_cast<float>(mh)}},
                                    r),
                  Qt::black);
    }
    std::vector<float> cover(static_cast<size_t>(iw) * static_cast<size_t>(ih));
    for (int y = 0; y < ih; ++y) {
      const QRgb* line = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
      for (int x = 0; x < iw; ++x) cover[static_cast<size_t>(y) * iw + x] = static_cast<float>(qAlpha(line[x])) / 255.f;
    }
    // Only coverage is blurred; the colour is applied afterwards, at full float precision until
    // the final rounding.
    gaussian_blur(cover, iw, ih, sigma);
    QImage out(iw, ih, QImage::Format_ARGB32_Premultiplied);
    float cr = static_cast<float>(color.redF()), cg = static_cast<float>(color.greenF()),
          cb = static_cast<float>(color.blueF()), ca = static_cast<float>(color.alphaF());
    for (int y = 0; y < ih; ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
      for (int x = 0; x < iw; ++x) {
        float a = std::clamp(cover[static_cast<size_t>(y) * iw + x], 0.f, 1.f) * ca;
        // The format wants premultiplied values, so each colour channel is multiplied by the
        // alpha: full red at alpha 0.5 is stored as red 128, alpha 128.
        line[x] = qRgba(static_cast<int>(std::lround(cr * a * 255)), static_cast<int>(std::lround(cg * a * 255)),
                        static_cast<int>(std::lround(cb * a * 255)), static_cast<int>(std::lround(a * 255)));
      }
    }
    it = shadows_.emplace(key, std::move(out)).first;
  }
  const QImage& img = it->second;
  // Whole pixels are copied as they are: no filtering across the pieces.
  bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  int ox = x0 - margin, oy = y0 - margin;
  // What lies outside the visible part is not drawn at all: a page's shadow
  // spans the page, and a key repaints a few lines of it.
  int left = static_cast<int>(std::floor(visible.left() * scale_)) - ox,
      right = static_cast<int>(std::ceil(visible.right() * scale_)) - ox,
      top = static_cast<int>(std::floor(visible.top() * scale_)) - oy,
      bottom = static_cast<int>(std::ceil(visible.bottom() * scale_)) - oy;
  // Each axis is cut into one or three pieces, and their combinations give up to nine parts. In
  // the 800 pixel example the target is 824 wide: 32 pixels copied at each end and one pixel
  // stretched over the 760 between them.
  for (const Slice& whole_x : slices(img.width(), w + 2 * margin, margin + corner)) {
    std::optional<Slice> sx = crop(whole_x, left, right);
    if (!sx) continue;
    for (const Slice& whole_y : slices(img.height(), h + 2 * margin, margin + corner)) {
      std::optional<Slice> sy = crop(whole_y, top, bottom);
      if (!sy) continue;
      QRectF target((ox + sx->dst) / scale_, (oy + sy->dst) / scale_, sx->dst_len / scale_, sy->dst_len / scale_);
      // The middle, one pixel stretched both ways, is that pixel's colour:
      // filled as such rather than scaled (most of a page lies under it).
      if (sx->len != sx->dst_len && sy->len != sy->dst_len) {
        // The raster holds premultiplied values while QColor takes plain ones, so the pixel is
        // converted back first.
        p.fillRect(target, QColor::fromRgba(qUnpremultiply(img.pixel(sx->src, sy->src))));
        continue;
      }
      p.drawImage(target, img, QRectF(sx->src, sy->src, sx->len, sy->len));
    }
  }
  p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

const ScenePainter::FontEntry* ScenePainter::raw_font(text::FontId id, float size) {
  auto key = std::make_pair(id.value, size);
  auto it = fonts_.find(key);
  if (it == fonts_.end()) {
    FontEntry e;
    if (auto face = text_->face(id); face && !face->path.empty()) {
      e.font = QRawFont(QString::fromStdString(face->path), size, QFont::PreferVerticalHinting);
      e.valid = e.font.isValid();
      e.synthetic_italic = face->synthetic_italic;
      e.synthetic_bold = face->synthetic_bold;
    }
    if (auto m = text_->metrics(id, size)) {
      e.strike_position = m->strikeout_position;
      e.strike_thickness = m->strikeout_thickness;
    }
    it = fonts_.emplace(key, std::move(e)).first;
  }
  // An entry whose font could not be loaded stays cached and gives null, so the load is not tried
  // again at each paint. paint_text then skips the glyphs but still draws backgrounds and lines.
  return it->second.valid ? &it->second : nullptr;
}

void ScenePainter::paint_text(QPainter& p, const TextPrimitive& t) {
  if (!t.line) return;
  const text::WrappedLine& L = *t.line;
  if (L.glyphs.empty() || L.runs.empty()) return;
  auto row_x = [&](uint32_t row) {
    return t.origin.x + (row < t.row_offsets.size() ? t.row_offsets[row] : 0.f);
  };
  auto row_end = [&](uint32_t row) { return row < L.row_widths.size() ? L.row_widths[row] : L.width; };
  QVector<quint32> ids;
  QVector<QPointF> positions;
  for (const TextPiece& piece : text_pieces(L)) {
    const size_t i = piece.begin, j = piece.end;
    // The first glyph's row and font are used for the whole piece, so a piece must not span two
    // rows or two fonts.
    const text::Glyph& first = L.glyphs[i];
    const text::TextRun& run = L.runs[piece.run];
    // Baselines on device pixels keep glyphs from blurring vertically.
    float baseline = snap(t.origin.y + L.baseline_y(first.row, t.line_height));
    float x0 = row_x(first.row) + first.x;
    // A piece ends where the next glyph on its row starts, so backgrounds and lines of
    // neighbouring pieces join without a gap. The last piece on a row runs to the row's width.
    float x1 = row_x(first.row) + ((j < L.glyphs.size() && L.glyphs[j].row == first.row) ? L.glyphs[j].x : row_end(first.row));
    if (run.background && run.background->a > 0) {
      float top = t.origin.y + static_cast<float>(first.row) * t.line_height;
      p.fillRect(snap_rect({{x0, top}, {x1 - x0, t.line_height}}), to_qcolor(*run.background));
    }
    if (const FontEntry* entry = raw_font(first.font, L.font_size)) {
      const QRawFont* font = &entry->font;
      ids.resize(static_cast<qsizetype>(j - i));
      positions.resize(static_cast<qsizetype>(j - i));
      for (size_t k = i; k < j; ++k) {
        ids[static_cast<qsizetype>(k - i)] = L.glyphs[k].id;
        // Positions are already absolute, which is why the run is drawn at (0, 0) below.
        positions[static_cast<qsizetype>(k - i)] = QPointF(row_x(first.row) + L.glyphs[k].x, baseline + L.glyphs[k].y);
      }
      QGlyphRun gr;
      gr.setRawFont(*font);
      gr.setGlyphIndexes(ids);
      gr.setPositions(positions);
      p.setPen(to_qcolor(run.color));
      // Synthetic bold: the run again, shifted by the emboldening width.
      float bold_dx = entry->synthetic_bold ? L.font_size / 24 : 0;
      if (entry->synthetic_italic) {
        // Synthetic italic: shear about the baseline.
        p.save();
        p.translate(0, baseline);
        // Combined with the current transform, this moves a point to the right in proportion to
        // its height above the baseline. The translations around it keep the baseline in place;
        // without them the shift would depend on how far down the text stands.
        p.setTransform(QTransform(1, 0, -text::kSyntheticSlant, 1, 0, 0), true);
        p.translate(0, -baseline);
        p.drawGlyphRun(QPointF(0, 0), gr);
        if (bold_dx > 0) p.drawGlyphRun(QPointF(bold_dx, 0), gr);
        p.restore();
      } else {
        p.drawGlyphRun(QPointF(0, 0), gr);
        if (bold_dx > 0) p.drawGlyphRun(QPointF(bold_dx, 0), gr);
      }
    }
    // Lines where the font puts them (the line's first font, so that they
    // run straight across fallback faces), whole device pixels thick.
    if (run.underline && run.underline->color.a > 0) {
      bool from_font = L.underline_thickness > 0;
      float th = snap_width(from_font && !run.underline->wavy ? L.underline_thickness : std::max(1.f, run.underline->thickness));
      // The font's position is taken as the middle of the line, measured downwards from the
      // baseline, so half the thickness is taken off to get the top. Without font metrics the
      // offset comes from the descent, and is at least 1.
      float y = from_font ? snap(baseline + L.underline_position - th / 2) : baseline + std::max(1.f, L.descent * 0.4f);
      QColor c = to_qcolor(run.underline->color);
      if (run.underline->wavy) {
        QPainterPath wave;
        float amp = th * 1.5f, step = th * 2.f;
        wave.moveTo(x0, y);
        bool up = true;
        // Each step is one arch, alternately above and below y. A quadratic curve rises to half
        // the height of its control point, so a thickness of 1 gives arches 0.75 high and 2 long.
        // The last arch is shortened to end at x1.
        for (float x = x0; x < x1; x += step, up = !up) wave.quadTo(x + step / 2, y + (up ? -amp : amp), std::min(x + step, x1), y);
        p.strokePath(wave, QPen(c, th));
      } else {
        p.fillRect(QRectF(x0, y, x1 - x0, th), c);
      }
    }
    if (run.strike && run.strike->color.a > 0) {
      const FontEntry* lead = raw_font(L.glyphs.front().font, L.font_size);
      bool from_font = lead && lead->strike_thickness > 0;
      float th = snap_width(from_font ? lead->strike_thickness : std::max(1.f, run.strike->thickness));
      // Strike positions are measured upwards from the baseline, hence the subtraction, where the
      // underline's position is added.
      float y = from_font ? snap(baseline - lead->strike_position) : baseline - L.ascent * 0.3f - th / 2;
      p.fillRect(QRectF(x0, y, x1 - x0, th), to_qcolor(run.strike->color));
    }
  }
}

void ScenePainter::paint_svg(QPainter& p, const SvgPrimitive& s, float scale) {
  if (s.bounds.empty() || !assets_) return;
  int w = static_cast<int>(std::lround(s.bounds.size.width * scale));
  int h = static_cast<int>(std::lround(s.bounds.size.height * scale));
  if (w <= 0 || h <= 0) return;
  // The size in the key is in device pixels, so a change of scale yields a new raster instead of a
  // stretched one. An icon without a tint has no colour part and keeps its own colours.
  std::string key = s.asset + "@" + std::to_string(w) + "x" + std::to_string(h);
  if (s.color) {
    QColor c = to_qcolor(*s.color);
    key += "#" + std::to_string(c.rgba());
  }
  auto it = svgs_.find(key);
  if (it == svgs_.end()) {
    if (svgs_.size() >= kMaxSvgRasters) svgs_.clear();
    QImage img;
    auto src = svg_sources_.find(s.asset);
    if (src == svg_sources_.end()) src = svg_sources_.emplace(s.asset, assets_->load(s.asset).value_or("")).first;
    if (!src->second.empty()) {
      if (auto bm = platform::svg::rasterize(src->second, static_cast<uint32_t>(w), static_cast<uint32_t>(h))) {
        // The deep copy is needed because the QImage only wraps bm's bytes, which are gone at the
        // end of this block.
        img = QImage(bm->bgra.data(), static_cast<int>(bm->width), static_cast<int>(bm->height),
                     static_cast<qsizetype>(bm->width) * 4, QImage::Format_ARGB32_Premultiplied)
                  .copy();
        if (s.color) {
          QPainter tint(&img);
          // SourceIn replaces the colour and keeps the icon's alpha, multiplied by that of the
          // tint, so smooth edges stay smooth.
          tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
          tint.fillRect(img.rect(), to_qcolor(*s.color));
        }
        img.setDevicePixelRatio(scale);
      }
    }
    // A failed rasterization is stored as a null image, so the same key is not tried again until
    // the cache is cleared.
    it = svgs_.emplace(key, std::move(img)).first;
  }
  // The raster's pixels on the device's, from the nearest device pixel.
  if (!it->second.isNull()) p.drawImage(QRectF(snap(s.bounds.left()), snap(s.bounds.top()), w / scale, h / scale), it->second);
}

void ScenePainter::paint_image(QPainter& p, const ImagePrimitive& i) {
  if (i.bounds.empty() || i.source.kind != ImageSource::Kind::Bitmap || !i.source.bitmap) return;
  QImage img = image_from_bitmap(*i.source.bitmap);
  if (img.isNull()) return;
  if (i.grayscale) img = img.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QRectF r = snap_rect(i.bounds);
  if (no_radii(i.corner_radii)) {
    p.drawImage(r, img);
    return;
  }
  // Rounded corners with smooth edges: the image as the brush of the shape.
  QBrush brush(img);
  // The scale applies to image pixels before the translation does. An image 200 pixels wide in a
  // box 100 wide at x 20 is scaled by 0.5, so its right edge lands at 120.
  brush.setTransform(QTransform::fromTranslate(r.x(), r.y()).scale(r.width() / img.width(), r.height() / img.height()));
  p.fillPath(rounded_rect_path(to_bounds(r), i.corner_radii), brush);
}

namespace {

// Builds one path from points cut into subpaths at the indices in starts, which should be in
// ascending order. Six points with starts 0 and 3 give two separate triangles when closed. The
// first point begins a subpath even if starts is empty.
QPainterPath polylines(const std::vector<Point>& points, const std::vector<uint32_t>& starts, bool closed) {
  QPainterPath qp;
  size_t next = 0;
  for (size_t k = 0; k < points.size(); ++k) {
    bool begins = k == 0;
    while (next < starts.size() && starts[next] <= k) begins |= starts[next++] == k;
    if (begins) {
      // The subpath before must be closed before moveTo; afterwards closeSubpath would act on the
      // new one. The last subpath is closed after the loop.
      if (k > 0 && closed) qp.closeSubpath();
      qp.moveTo(points[k].x, points[k].y);
    } else {
      qp.lineTo(points[k].x, points[k].y);
    }
  }
  if (closed) qp.closeSubpath();
  return qp;
}

QBrush gradient_brush(const Gradient& g) {
  QGradientStops stops;
  // Qt accepts stop positions only from 0 to 1, so offsets are clamped. The gradient's points are
  // in the same coordinates as the path's, and any transform moves both together.
  for (const GradientStop& s : g.stops) stops.push_back({std::clamp(s.offset, 0.f, 1.f), to_qcolor(s.color)});
  if (g.kind == Gradient::Kind::Radial) {
    QRadialGradient r(QPointF(g.start.x, g.start.y), g.radius);
    r.setStops(stops);
    return QBrush(r);
  }
  QLinearGradient l(QPointF(g.start.x, g.start.y), QPointF(g.end.x, g.end.y));
  l.setStops(stops);
  return QBrush(l);
}

}  // namespace

void ScenePainter::paint_path(QPainter& p, const PathPrimitive& path) {
  const bool shared = path.geometry != nullptr;
  // Shared geometry takes precedence over the primitive's own points, and its subpaths and closed
  // flag are used along with it. Fewer than two points draw nothing.
  const auto& points = shared ? path.geometry->points : path.points;
  if (points.size() < 2) return;
  const Transform& t = path.transform;
  QPainterPath qp = shared ? polylines(points, path.geometry->subpath_starts, path.geometry->closed)
                           : polylines(points, path.subpath_starts, path.closed);
  // QPainterPath fills by the odd-even rule unless told otherwise.
  if (path.nonzero) qp.setFillRule(Qt::WindingFill);
  const bool transformed = !(t == Transform{});
  if (transformed || path.clip_path) {
    p.save();
    if (transformed) p.setTransform(QTransform(t.a, t.b, t.c, t.d, t.e, t.f), true);
    if (path.clip_path) {
      QPainterPath clip = polylines(path.clip_path->points, path.clip_path->subpath_starts, true);
      clip.setFillRule(Qt::WindingFill);
      // The transform is set first, so the clip path is read in the path's own coordinates.
      // Intersecting keeps the primitive's clip from paint() in force, where replacing it would
      // let the path draw outside.
      p.setClipPath(clip, Qt::IntersectClip);
    }
  }
  if (path.fill_gradient) p.fillPath(qp, gradient_brush(*path.fill_gradient));
  else if (path.fill && path.fill->a > 0) p.fillPath(qp, to_qcolor(*path.fill));
  if (path.stroke && path.stroke->a > 0 && path.stroke_width > 0) {
    // The pen's width is in the path's coordinates, so a transform that doubles the size draws a
    // width of 2 as 4. The stroke comes after the fill and covers its edge.
    QPen pen(to_qcolor(*path.stroke), path.stroke_width);
    switch (path.join) {
      case LineJoin::Round: pen.setJoinStyle(Qt::RoundJoin); break;
      case LineJoin::Miter:
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setMiterLimit(path.miter_limit);
        break;
      case LineJoin::Bevel: pen.setJoinStyle(Qt::BevelJoin); break;
    }
    switch (path.cap) {
      case LineCap::Round: pen.setCapStyle(Qt::RoundCap); break;
      case LineCap::Butt: pen.setCapStyle(Qt::FlatCap); break;
      case LineCap::Square: pen.setCapStyle(Qt::SquareCap); break;
    }
    p.strokePath(qp, pen);
  }
  // Must match the condition of the save above. Without the restore, the narrowed clip and the
  // transform would also apply to later primitives, as paint() does not set an unchanged clip
  // again.
  if (transformed || path.clip_path) p.restore();
}

}  // namespace platform::ui::qt
