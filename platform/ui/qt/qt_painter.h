// Paints the framework's scene with QPainter: quads with per-corner radii and
// per-side borders, blurred shadows, clips (rounded ones through layers),
// group opacity, shaped glyph runs drawn through QRawFont from the text
// system's font files, images and tinted SVG icons. Edges of boxes, borders,
// icons and text baselines fall on device pixels, so that lines stay crisp.
#pragma once

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainterPath>
#include <QtGui/QRawFont>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/ui/scene.h"
#include "platform/ui/services.h"

class QPainter;
class QRegion;

namespace platform::ui::qt {

QColor to_qcolor(const Hsla& c);
// A rectangle with its own radius per corner (radii clamped to half the sides).
QPainterPath rounded_rect_path(const Bounds& b, const Corners& radii);
// Wraps a premultiplied BGRA bitmap without copying (valid while `b` lives).
QImage image_from_bitmap(const Bitmap& b);
// What a window repaints for damaged areas: whole logical pixels around
// them, at a fractional scale one more, so that the device pixels Qt
// flushes take in every changed one.
QRegion damage_region(const std::vector<Bounds>& areas, float scale);
// A region in logical pixels as rectangles that do not overlap, each grown
// to whole device pixels (so that each can be painted on its own).
std::vector<Bounds> device_pixel_areas(const QRegion& region, float scale);

class ScenePainter {
 public:
  ScenePainter(std::shared_ptr<platform::text::TextSystem> text, AssetSource* assets);
  ~ScenePainter();

  // Paints in logical pixels; `scale` is the device pixel ratio (for rasters
  // and for placing edges on device pixels). With an `area` (on whole device
  // pixels) only what falls inside it is painted, the same pixels there as
  // painting the whole scene gives; the rest is left as it was.
  void paint(QPainter& painter, const Scene& scene, float scale, const std::optional<Bounds>& area = std::nullopt);
  // Forgets rasters and fonts (e.g. after the scale changed).
  void clear_caches();

 private:
  struct Target;
  // Positions and rectangles rounded to the nearest device pixel.
  float snap(float v) const { return std::round(v * scale_) / scale_; }
  QRectF snap_rect(const Bounds& b) const;
  // A line width: whole device pixels, at least one.
  float snap_width(float w) const;
  // `visible`: the part of the primitive's clip being painted.
  void paint_primitive(QPainter& p, const Primitive& prim, const Bounds& visible);
  void open_layer(std::vector<Target>& stack, const Scene& scene, uint32_t layer, const Bounds& extent);
  void close_layer(std::vector<Target>& stack, const Scene& scene);
  void paint_quad(QPainter& p, const QuadPrimitive& q);
  // Only the pieces of the shadow inside `visible` (the primitive's clip and
  // the area being painted) are drawn.
  void paint_shadow(QPainter& p, const ShadowPrimitive& s, const Bounds& visible);
  void paint_text(QPainter& p, const TextPrimitive& t);
  void paint_svg(QPainter& p, const SvgPrimitive& s, float scale);
  void paint_image(QPainter& p, const ImagePrimitive& i);
  void paint_path(QPainter& p, const PathPrimitive& path);
  struct FontEntry {
    QRawFont font;
    bool synthetic_italic = false;
    bool synthetic_bold = false;
    bool valid = false;
    float strike_position = 0, strike_thickness = 0;  // px above the baseline; 0: unknown
  };
  const FontEntry* raw_font(platform::text::FontId id, float size);

  std::shared_ptr<platform::text::TextSystem> text_;
  AssetSource* assets_;
  std::map<std::pair<uint32_t, float>, FontEntry> fonts_;
  std::map<std::string, QImage> svgs_;  // tinted rasters by (asset, size, colour)
  std::unordered_map<std::string, std::string> svg_sources_;
  // Blurred shadow shapes, coloured, at device size (the middle of a long
  // side is drawn stretched from one pixel).
  std::unordered_map<std::string, QImage> shadows_;
  float scale_ = 1;
};

}  // namespace platform::ui::qt
