#include "platform/ui/qt/qt_painter.h"

#include <QtGui/QGlyphRun>
#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>

#include "platform/svg/svg.h"

namespace platform::ui::qt {

namespace text = platform::text;

namespace {

// Tinted icon rasters kept at most; the cache restarts beyond this.
constexpr size_t kMaxSvgRasters = 512;
// Blur is approximated by this many layers at most.
constexpr int kMaxShadowLayers = 8;

QRectF to_qrect(const Bounds& b) { return QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height); }

bool no_radii(const Corners& c) {
  return c.top_left <= 0 && c.top_right <= 0 && c.bottom_right <= 0 && c.bottom_left <= 0;
}

Corners clamp_radii(const Bounds& b, Corners c) {
  float limit = std::max(0.f, std::min(b.size.width, b.size.height) / 2);
  c.top_left = std::clamp(c.top_left, 0.f, limit);
  c.top_right = std::clamp(c.top_right, 0.f, limit);
  c.bottom_right = std::clamp(c.bottom_right, 0.f, limit);
  c.bottom_left = std::clamp(c.bottom_left, 0.f, limit);
  return c;
}

}  // namespace

QColor to_qcolor(const Hsla& c) {
  float h = c.h - std::floor(c.h);
  return QColor::fromHslF(h, std::clamp(c.s, 0.f, 1.f), std::clamp(c.l, 0.f, 1.f), std::clamp(c.a, 0.f, 1.f));
}

QPainterPath rounded_rect_path(const Bounds& b, const Corners& radii) {
  QPainterPath path;
  if (b.empty()) return path;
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
  if (b.width == 0 || b.height == 0 || b.bgra.size() < size_t{b.width} * b.height * 4) return QImage();
  return QImage(b.bgra.data(), static_cast<int>(b.width), static_cast<int>(b.height), static_cast<qsizetype>(b.width) * 4,
                QImage::Format_ARGB32_Premultiplied);
}

ScenePainter::ScenePainter(std::shared_ptr<text::TextSystem> text, AssetSource* assets)
    : text_(std::move(text)), assets_(assets) {}

ScenePainter::~ScenePainter() = default;

void ScenePainter::clear_caches() {
  fonts_.clear();
  svgs_.clear();
}

void ScenePainter::paint(QPainter& p, const Scene& scene, float scale) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  std::optional<Bounds> clip;
  float opacity = -1;
  for (const Primitive& prim : scene.primitives) {
    if (prim.clip.empty() || prim.opacity <= 0) continue;
    if (!clip || *clip != prim.clip) {
      clip = prim.clip;
      p.setClipRect(to_qrect(prim.clip));
    }
    if (opacity != prim.opacity) {
      opacity = prim.opacity;
      p.setOpacity(std::clamp(opacity, 0.f, 1.f));
    }
    std::visit(
        [&](const auto& k) {
          using K = std::decay_t<decltype(k)>;
          if constexpr (std::is_same_v<K, QuadPrimitive>) paint_quad(p, k);
          else if constexpr (std::is_same_v<K, ShadowPrimitive>) paint_shadow(p, k);
          else if constexpr (std::is_same_v<K, TextPrimitive>) paint_text(p, k);
          else if constexpr (std::is_same_v<K, SvgPrimitive>) paint_svg(p, k, scale);
          else if constexpr (std::is_same_v<K, ImagePrimitive>) paint_image(p, k);
          else paint_path(p, k);
        },
        prim.kind);
  }
  p.restore();
}

void ScenePainter::paint_quad(QPainter& p, const QuadPrimitive& q) {
  if (q.bounds.empty()) return;
  const Edges& w = q.border_widths;
  bool border = q.border_color.a > 0 && (w.top > 0 || w.right > 0 || w.bottom > 0 || w.left > 0);
  bool square = no_radii(q.corner_radii);
  if (q.background && q.background->a > 0) {
    if (square) {
      p.fillRect(to_qrect(q.bounds), to_qcolor(*q.background));
    } else {
      p.fillPath(rounded_rect_path(q.bounds, q.corner_radii), to_qcolor(*q.background));
    }
  }
  if (!border) return;
  QColor bc = to_qcolor(q.border_color);
  if (square) {
    const Bounds& b = q.bounds;
    if (w.top > 0) p.fillRect(QRectF(b.left(), b.top(), b.size.width, w.top), bc);
    if (w.bottom > 0) p.fillRect(QRectF(b.left(), b.bottom() - w.bottom, b.size.width, w.bottom), bc);
    float inner_top = b.top() + w.top, inner_h = b.size.height - w.top - w.bottom;
    if (inner_h > 0) {
      if (w.left > 0) p.fillRect(QRectF(b.left(), inner_top, w.left, inner_h), bc);
      if (w.right > 0) p.fillRect(QRectF(b.right() - w.right, inner_top, w.right, inner_h), bc);
    }
    return;
  }
  // The ring between the outer shape and the inner one (radii shrink by the
  // adjacent border widths).
  Corners r = clamp_radii(q.bounds, q.corner_radii);
  Bounds inner{{q.bounds.left() + w.left, q.bounds.top() + w.top},
               {q.bounds.size.width - w.left - w.right, q.bounds.size.height - w.top - w.bottom}};
  Corners ir{std::max(0.f, r.top_left - std::max(w.left, w.top)), std::max(0.f, r.top_right - std::max(w.right, w.top)),
             std::max(0.f, r.bottom_right - std::max(w.right, w.bottom)),
             std::max(0.f, r.bottom_left - std::max(w.left, w.bottom))};
  QPainterPath ring = rounded_rect_path(q.bounds, r);
  if (!inner.empty()) ring.addPath(rounded_rect_path(inner, ir));
  ring.setFillRule(Qt::OddEvenFill);
  p.fillPath(ring, bc);
}

void ScenePainter::paint_shadow(QPainter& p, const ShadowPrimitive& s) {
  const BoxShadow& sh = s.shadow;
  if (sh.color.a <= 0) return;
  Bounds base{{s.bounds.left() + sh.offset.x - sh.spread_radius, s.bounds.top() + sh.offset.y - sh.spread_radius},
              {s.bounds.size.width + 2 * sh.spread_radius, s.bounds.size.height + 2 * sh.spread_radius}};
  if (base.empty()) return;
  auto grown = [&](float d) {
    Bounds b{{base.left() - d, base.top() - d}, {base.size.width + 2 * d, base.size.height + 2 * d}};
    Corners c = s.corner_radii;
    c.top_left += d, c.top_right += d, c.bottom_right += d, c.bottom_left += d;
    return rounded_rect_path(b, c);
  };
  if (sh.blur_radius <= 0.5f) {
    p.fillPath(grown(0), to_qcolor(sh.color));
    return;
  }
  // Layers from the outer edge of the blur inwards; each layer's alpha is
  // chosen so that the coverage after k of n layers is a * k / n: a linear
  // falloff across the blur radius reaching the full colour inside.
  int layers = std::clamp(static_cast<int>(std::ceil(sh.blur_radius / 2)), 2, kMaxShadowLayers);
  float a = std::clamp(sh.color.a, 0.f, 1.f), covered = 0;
  for (int i = 0; i < layers; ++i) {
    float target = a * static_cast<float>(i + 1) / static_cast<float>(layers);
    Hsla c = sh.color;
    c.a = covered >= 1 ? 0 : 1 - (1 - target) / (1 - covered);
    covered = target;
    float d = sh.blur_radius * (1.f - 2.f * static_cast<float>(i) / static_cast<float>(layers)) / 2;
    p.fillPath(grown(d), to_qcolor(c));
  }
}

const ScenePainter::FontEntry* ScenePainter::raw_font(text::FontId id, float size) {
  auto key = std::make_pair(id.value, size);
  auto it = fonts_.find(key);
  if (it == fonts_.end()) {
    FontEntry e;
    if (auto face = text_->face(id); face && !face->path.empty()) {
      e.font = QRawFont(QString::fromStdString(face->path), size, QFont::PreferNoHinting);
      e.valid = e.font.isValid();
      e.synthetic_italic = face->synthetic_italic;
      e.synthetic_bold = face->synthetic_bold;
    }
    it = fonts_.emplace(key, std::move(e)).first;
  }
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
  // Run index per glyph, walking the runs along the byte offsets.
  std::vector<uint32_t> run_of(L.glyphs.size());
  {
    size_t run = 0, end = L.runs[0].len, start = 0;
    for (size_t i = 0; i < L.glyphs.size(); ++i) {
      size_t idx = L.glyphs[i].index;
      if (idx < start) run = 0, start = 0, end = L.runs[0].len;
      while (idx >= end && run + 1 < L.runs.size()) start = end, end += L.runs[++run].len;
      run_of[i] = static_cast<uint32_t>(run);
    }
  }
  QVector<quint32> ids;
  QVector<QPointF> positions;
  size_t i = 0;
  while (i < L.glyphs.size()) {
    const text::Glyph& first = L.glyphs[i];
    size_t j = i + 1;
    while (j < L.glyphs.size() && L.glyphs[j].font == first.font && L.glyphs[j].row == first.row &&
           run_of[j] == run_of[i])
      ++j;
    const text::TextRun& run = L.runs[run_of[i]];
    float baseline = t.origin.y + L.baseline_y(first.row, t.line_height);
    float x0 = row_x(first.row) + first.x;
    float x1 = row_x(first.row) + ((j < L.glyphs.size() && L.glyphs[j].row == first.row) ? L.glyphs[j].x : row_end(first.row));
    if (run.background && run.background->a > 0) {
      float top = t.origin.y + static_cast<float>(first.row) * t.line_height;
      p.fillRect(QRectF(x0, top, x1 - x0, t.line_height), to_qcolor(*run.background));
    }
    if (const FontEntry* entry = raw_font(first.font, L.font_size)) {
      const QRawFont* font = &entry->font;
      ids.resize(static_cast<qsizetype>(j - i));
      positions.resize(static_cast<qsizetype>(j - i));
      for (size_t k = i; k < j; ++k) {
        ids[static_cast<qsizetype>(k - i)] = L.glyphs[k].id;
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
    if (run.underline && run.underline->color.a > 0) {
      float th = std::max(1.f, run.underline->thickness);
      float y = baseline + std::max(1.f, L.descent * 0.4f);
      QColor c = to_qcolor(run.underline->color);
      if (run.underline->wavy) {
        QPainterPath wave;
        float amp = th * 1.5f, step = th * 2.f;
        wave.moveTo(x0, y);
        bool up = true;
        for (float x = x0; x < x1; x += step, up = !up) wave.quadTo(x + step / 2, y + (up ? -amp : amp), std::min(x + step, x1), y);
        p.strokePath(wave, QPen(c, th));
      } else {
        p.fillRect(QRectF(x0, y, x1 - x0, th), c);
      }
    }
    if (run.strike && run.strike->color.a > 0) {
      float th = std::max(1.f, run.strike->thickness);
      float y = baseline - L.ascent * 0.3f - th / 2;
      p.fillRect(QRectF(x0, y, x1 - x0, th), to_qcolor(run.strike->color));
    }
    i = j;
  }
}

void ScenePainter::paint_svg(QPainter& p, const SvgPrimitive& s, float scale) {
  if (s.bounds.empty() || !assets_) return;
  int w = static_cast<int>(std::lround(s.bounds.size.width * scale));
  int h = static_cast<int>(std::lround(s.bounds.size.height * scale));
  if (w <= 0 || h <= 0) return;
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
        img = QImage(bm->bgra.data(), static_cast<int>(bm->width), static_cast<int>(bm->height),
                     static_cast<qsizetype>(bm->width) * 4, QImage::Format_ARGB32_Premultiplied)
                  .copy();
        if (s.color) {
          QPainter tint(&img);
          tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
          tint.fillRect(img.rect(), to_qcolor(*s.color));
        }
        img.setDevicePixelRatio(scale);
      }
    }
    it = svgs_.emplace(key, std::move(img)).first;
  }
  if (!it->second.isNull()) p.drawImage(to_qrect(s.bounds), it->second);
}

void ScenePainter::paint_image(QPainter& p, const ImagePrimitive& i) {
  if (i.bounds.empty() || i.source.kind != ImageSource::Kind::Bitmap || !i.source.bitmap) return;
  QImage img = image_from_bitmap(*i.source.bitmap);
  if (img.isNull()) return;
  if (i.grayscale) img = img.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (no_radii(i.corner_radii)) {
    p.drawImage(to_qrect(i.bounds), img);
    return;
  }
  p.save();
  p.setClipPath(rounded_rect_path(i.bounds, i.corner_radii), Qt::IntersectClip);
  p.drawImage(to_qrect(i.bounds), img);
  p.restore();
}

void ScenePainter::paint_path(QPainter& p, const PathPrimitive& path) {
  if (path.points.size() < 2) return;
  QPainterPath qp;
  qp.moveTo(path.points[0].x, path.points[0].y);
  for (size_t k = 1; k < path.points.size(); ++k) qp.lineTo(path.points[k].x, path.points[k].y);
  if (path.closed) qp.closeSubpath();
  if (path.fill && path.fill->a > 0) p.fillPath(qp, to_qcolor(*path.fill));
  if (path.stroke && path.stroke->a > 0 && path.stroke_width > 0) {
    QPen pen(to_qcolor(*path.stroke), path.stroke_width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.strokePath(qp, pen);
  }
}

}  // namespace platform::ui::qt
