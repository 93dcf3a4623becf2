/*
 * Paints small scenes into white images and reads the pixels back. Most tests build primitives,
 * run them through a ScenePainter and compare chosen points with colours worked out from the
 * geometry; others count pixels or compare neighbouring values where exact colours depend on
 * blurring or fonts. The later tests cover partial repainting, where the areas that changed
 * between two scenes are painted over the first frame and must give the same image as a full
 * repaint. They also check that a region is split into separate areas on whole device pixels.
 */
#include "platform/ui/qt/qt_painter.h"

#include <gtest/gtest.h>

#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include <functional>
#include <set>

#include "platform/text/text_system.h"
#include "platform/ui/bundled_icons.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "platform/ui/style.h"
#include "platform/ui/canvas.h"
#include "platform/ui/vector_path.h"

namespace platform::ui::qt {
namespace {

using testing::qt_app;

class MapAssets final : public AssetSource {
 public:
  // The transparent comparator lets load() look up a string_view without building a std::string.
  std::map<std::string, std::string, std::less<>> files;
  std::optional<std::string> load(std::string_view path) override {
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::string> list(std::string_view) override { return {}; }
};

// Paints at scale 1, so logical and device pixels coincide and tests can read coordinates straight
// from the scene. The white ground is what "nothing drawn" looks like in the checks.
QImage paint(const Scene& scene, ScenePainter& painter, QSize size = {64, 64}) {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  QPainter p(&img);
  painter.paint(p, scene, 1);
  // Finishes the painting before the image is handed back, so no painter is still active on it
  // when pixels are read.
  p.end();
  return img;
}

// The default clip is as large as the default image of paint(). A scene on a larger image has to
// pass its own clip, or it would be cut at 64 px.
Primitive prim(auto kind, Bounds clip = {{0, 0}, {64, 64}}, float opacity = 1) { return Primitive{kind, clip, opacity}; }

struct Pixel {
  int x, y;
  QRgb rgb;
};

// Allows a difference of 3 per colour channel for rounding: black at half opacity over white is
// 127.5, so 127 and 128 both pass. Alpha is not compared.
void expect_pixels(const QImage& img, std::initializer_list<Pixel> pixels) {
  for (const auto& px : pixels) {
    QRgb got = img.pixel(px.x, px.y);
    EXPECT_NEAR(qRed(got), qRed(px.rgb), 3) << px.x << "," << px.y;
    EXPECT_NEAR(qGreen(got), qGreen(px.rgb), 3) << px.x << "," << px.y;
    EXPECT_NEAR(qBlue(got), qBlue(px.rgb), 3) << px.x << "," << px.y;
  }
}

TEST(QtPainter, QuadsBordersClipsAndOpacity) {
  qt_app();
  ScenePainter painter(platform::text::make_fake_text_system(), nullptr);
  const QRgb white = qRgb(255, 255, 255), red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
  Scene scene;
  // A red square with a 4 px blue top border and a 2 px left one.
  scene.primitives.push_back(prim(QuadPrimitive{{{0, 0}, {32, 32}}, rgb(0xff0000), rgb(0x0000ff), {4, 0, 0, 2}, {}}));
  // A rounded green quad: its corners stay white.
  scene.primitives.push_back(prim(QuadPrimitive{{{32, 0}, {32, 32}}, rgb(0x00ff00), kTransparent, {}, Corners::all(12)}));
  // Clipped to its left half.
  scene.primitives.push_back(prim(QuadPrimitive{{{0, 32}, {32, 32}}, rgb(0x0000ff), kTransparent, {}, {}}, {{0, 32}, {16, 32}}));
  // Half transparent black over white.
  scene.primitives.push_back(prim(QuadPrimitive{{{32, 32}, {32, 32}}, rgb(0x000000), kTransparent, {}, {}}, {{0, 0}, {64, 64}}, 0.5f));
  QImage img = paint(scene, painter);
  // The border widths run top, right, bottom, left, so blue fills rows 0 to 3 and columns 0 to 1.
  // At the green corner, the centre of pixel (33, 1) is about 14.8 px from the arc's centre (44,
  // 12), beyond the radius of 12, so it stays white.
  expect_pixels(img, {{16, 1, blue}, {16, 3, blue}, {16, 5, red}, {0, 16, blue}, {1, 16, blue}, {3, 16, red},
                      {48, 16, qRgb(0, 255, 0)}, {33, 1, white}, {62, 1, white}, {33, 30, white},
                      {8, 48, blue}, {24, 48, white}, {48, 48, qRgb(128, 128, 128)}});
}

TEST(QtPainter, VectorPathsFillByTheirRuleAndStrokeTheirDashes) {
  qt_app();
  ScenePainter painter(platform::text::make_fake_text_system(), nullptr);
  const QRgb white = qRgb(255, 255, 255), red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
  // Two squares wound the same way, the inner one in the outer.
  VectorPath ring;
  ring.move_to({4, 4}).line_to({28, 4}).line_to({28, 28}).line_to({4, 28}).close();
  ring.move_to({12, 12}).line_to({20, 12}).line_to({20, 20}).line_to({12, 20}).close();
  Scene scene;
  // Under the even-odd rule a point in the inner square is enclosed twice, an even count, so (16,
  // 16) is a hole.
  for (auto& p : vector_primitives(ring, {}, {.fill = rgb(0xff0000), .fill_rule = FillRule::EvenOdd}))
    scene.primitives.push_back(prim(p));
  // The same path without an explicit rule, moved right by 32. Both outlines turn the same way and
  // their windings add up, so the matching point (48, 16) is filled.
  for (auto& p : vector_primitives(ring, Transform::translate(32, 0), {.fill = rgb(0xff0000)}))
    scene.primitives.push_back(prim(p));
  // A dashed line, 8 on and 8 off, 4 px wide.
  VectorPath line;
  line.move_to({0, 48}).line_to({64, 48});
  for (auto& p : vector_primitives(line, {}, {.stroke = rgb(0x0000ff), .stroke_width = 4, .dashes = {8, 8}}))
    scene.primitives.push_back(prim(p));
  QImage img = paint(scene, painter);
  // The stroke is centred on y 48 and covers rows 46 to 49. Dashes start at x 0: 0 to 8 is on, 8
  // to 16 off and 16 to 24 on again, which gives blue, white and blue at 4, 12 and 20.
  expect_pixels(img, {{8, 8, red}, {16, 16, white}, {40, 8, red}, {48, 16, red}, {30, 16, white},
                      {4, 48, blue}, {12, 48, white}, {20, 48, blue}, {4, 56, white}});
}

TEST(QtPainter, CanvasPathsUnderTheirTransformWithGradientsClipsAndJoins) {
  qt_app();
  ScenePainter painter(platform::text::make_fake_text_system(), nullptr);
  const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0), green = qRgb(0, 160, 0);
  CanvasLayer layer;
  // A square filled left red to right blue.
  VectorPath square;
  square.move_to({0, 0}).line_to({16, 0}).line_to({16, 16}).line_to({0, 16}).close();
  VectorPaint shaded;
  shaded.fill_gradient = Gradient::linear({0, 0}, {16, 0}, {{0, rgb(0xff0000)}, {1, rgb(0x0000ff)}});
  layer.add({1, square, shaded, std::nullopt});
  // A green square cut to a triangle by its clip.
  VectorPath cut;
  // The clip keeps the half of the square above and left of the line from (32, 0) to (16, 16).
  // Drawn at twice the size, that line is x + y = 64: (40, 20) is just inside it and (60, 28)
  // outside.
  cut.move_to({16, 0}).line_to({32, 0}).line_to({16, 16}).close();
  VectorPaint fill;
  fill.fill = rgb(0x00a000);
  VectorPath green_square;
  green_square.move_to({16, 0}).line_to({32, 0}).line_to({32, 16}).line_to({16, 16}).close();
  layer.add({2, green_square, fill, cut});
  // Two sharp corners, 2 units wide: mitred (a point beyond the corner) and
  // bevelled (cut at it).
  for (auto [x, join] : {std::pair{2.f, LineJoin::Miter}, std::pair{18.f, LineJoin::Bevel}}) {
    VectorPath corner;
    corner.move_to({x, 30}).line_to({x + 6, 20}).line_to({x + 12, 30});
    VectorPaint pen;
    pen.stroke = rgb(0x000000);
    pen.stroke_width = 2;
    pen.join = join;
    // At this corner the miter is about 1.94 times the stroke width, so a limit of 10 leaves the
    // point whole.
    pen.miter_limit = 10;
    layer.add({3, corner, pen, std::nullopt});
  }
  // Drawn twice as large: canvas (x, y) at (2x, 2y).
  const Transform t = Transform::scale(2, 2);
  Scene scene;
  // Each primitive is taken by value because its transform is replaced before it goes into the
  // scene.
  for (PathPrimitive p : layer.primitives(2)) {
    p.transform = t;
    scene.primitives.push_back(prim(p));
  }
  QImage img = paint(scene, painter);
  // The centre of pixel 2 is at canvas x 1.25 of a gradient 16 wide, so about 8 percent blue;
  // pixel 29 is at 14.75, about 92 percent. The loose bounds leave room for how the gradient is
  // sampled.
  QRgb left = img.pixel(2, 16), right = img.pixel(29, 16);
  EXPECT_GT(qRed(left), 200);
  EXPECT_LT(qBlue(left), 60);
  EXPECT_GT(qBlue(right), 200);
  EXPECT_LT(qRed(right), 60);
  // Inside the clip the square shows, beyond its diagonal it does not.
  expect_pixels(img, {{36, 4, green}, {60, 28, white}, {40, 20, green}});
  // The miter reaches past the corner's apex (x 8, y 20 in canvas units:
  // 16, 40 drawn), the bevel stops short of it.
  expect_pixels(img, {{16, 38, black}, {48, 37, white}});
}

TEST(QtPainter, RoundedBordersLeaveTheInsideAlone) {
  qt_app();
  ScenePainter painter(platform::text::make_fake_text_system(), nullptr);
  Scene scene;
  // No fill is given, only a border, so the middle must keep the ground colour. The border covers
  // rows 8 to 10 at the top and 53 to 55 at the bottom.
  scene.primitives.push_back(prim(QuadPrimitive{{{8, 8}, {48, 48}}, std::nullopt, rgb(0x0000ff), Edges::all(3), Corners::all(10)}));
  QImage img = paint(scene, painter);
  expect_pixels(img, {{32, 9, qRgb(0, 0, 255)}, {9, 32, qRgb(0, 0, 255)}, {32, 32, qRgb(255, 255, 255)},
                      {8, 8, qRgb(255, 255, 255)}, {32, 54, qRgb(0, 0, 255)}});
}

TEST(QtPainter, ShadowsDarkenAroundTheBox) {
  qt_app();
  ScenePainter painter(platform::text::make_fake_text_system(), nullptr);
  Scene scene;
  // The offset moves the shadow down by 4, from rows 16 to 48 to rows 20 to 52. Row 53 is thus
  // just outside its lower edge, where only the blur can darken it.
  scene.primitives.push_back(prim(ShadowPrimitive{{{16, 16}, {32, 32}}, {}, BoxShadow{rgba(0x000000ff), {0, 4}, 8, 0}}));
  QImage img = paint(scene, painter);
  EXPECT_LT(qRed(img.pixel(32, 32)), 40);     // under the box
  EXPECT_LT(qRed(img.pixel(32, 53)), 250);    // in the blur below
  // The shadow must fade outwards, so the row past the edge is lighter than one well inside.
  EXPECT_GT(qRed(img.pixel(32, 53)), qRed(img.pixel(32, 40)));
  EXPECT_EQ(qRed(img.pixel(2, 2)), 255);      // far away
}

TEST(QtPainter, ShadowsAreBlurredSmoothlyAtAnyLength) {
  qt_app();
  ScenePainter painter(platform::text::make_fake_text_system(), nullptr);
  Scene scene;
  // A long box: its middle is drawn stretched from the blurred short shape.
  scene.primitives.push_back(prim(ShadowPrimitive{{{40, 40}, {200, 40}}, Corners::all(6), BoxShadow{rgba(0x000000ff), {}, 16, 0}},
                                  {{0, 0}, {280, 120}}));
  QImage img = paint(scene, painter, {280, 120});
  // Down through the middle: darker towards the box, in many small steps,
  // the same above and below it, and at any x along the side.
  std::set<int> levels;
  // The box spans y 40 to 80 in an image 120 high, so row y mirrors row 119 - y. The walk goes
  // from the outer blur into the box, and no step may get lighter.
  for (int y = 10; y < 60; ++y) {
    int v = qRed(img.pixel(140, y)), next = qRed(img.pixel(140, y + 1));
    EXPECT_GE(v, next) << y;
    EXPECT_NEAR(v, qRed(img.pixel(140, 119 - y)), 1) << y;
    // Exact equality, unlike the mirrored check: x 90 and x 140 both lie on the long side away
    // from the corners, where the shadow must not vary along the box.
    EXPECT_EQ(v, qRed(img.pixel(90, y))) << y;
    levels.insert(v);
  }
  // More than 20 different greys rule out a blur that falls off in a few visible bands.
  EXPECT_GT(levels.size(), 20u);
  EXPECT_LE(qRed(img.pixel(140, 60)), 3);  // under the box
  EXPECT_EQ(qRed(img.pixel(140, 2)), 255);   // beyond the blur
  // A corner is rounder than a side: lighter on the diagonal at the same depth.
  EXPECT_GT(qRed(img.pixel(36, 36)), qRed(img.pixel(140, 36)));
}

TEST(QtPainter, EdgesFallOnDevicePixels) {
  qt_app();
  ScenePainter painter(platform::text::make_fake_text_system(), nullptr);
  Scene scene;
  // Fractional edges and a thin border would otherwise blur across two pixels.
  scene.primitives.push_back(prim(QuadPrimitive{{{4.4f, 4.6f}, {20.2f, 20.3f}}, rgb(0xff0000), rgb(0x0000ff), {0.5f, 0, 0, 0}, {}}));
  QImage img = paint(scene, painter);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // Every pixel must be exactly one of three colours. An edge painted at a fractional place
      // would leave a blend and fail here.
      QRgb px = img.pixel(x, y);
      bool pure = px == qRgb(255, 255, 255) || px == qRgb(255, 0, 0) || px == qRgb(0, 0, 255);
      ASSERT_TRUE(pure) << x << "," << y << " " << std::hex << px;
    }
  // The edges 4.4, 4.6, 24.6 and 24.9 round to 4, 5, 25 and 25, so the box covers columns 4 to 24
  // and rows 5 to 24. The 0.5 px border still takes a whole row, row 5.
  expect_pixels(img, {{4, 5, qRgb(0, 0, 255)}, {4, 6, qRgb(255, 0, 0)}, {24, 24, qRgb(255, 0, 0)},
                      {3, 10, qRgb(255, 255, 255)}, {25, 10, qRgb(255, 255, 255)}, {10, 25, qRgb(255, 255, 255)}});
}

TEST(QtPainter, LayersFadeAsOneAndClipToRoundedShapes) {
  qt_app();
  ScenePainter painter(platform::text::make_fake_text_system(), nullptr);
  const QRgb white = qRgb(255, 255, 255), red = qRgb(255, 0, 0);
  Scene scene;
  scene.layers.push_back(Layer{0, 0.5f, std::nullopt});                                   // 1: a faded group
  scene.layers.push_back(Layer{0, 1, RoundedRect{{{32, 0}, {32, 32}}, Corners::all(12)}});  // 2: a rounded clip
  scene.layers.push_back(Layer{0, 0.5f, std::nullopt});                                   // 3: one faded primitive
  auto quad = [](Bounds b, uint32_t rgb_value) { return QuadPrimitive{b, rgb(rgb_value), kTransparent, {}, {}}; };
  // Red under blue in the group: only blue shows, at half strength.
  for (uint32_t c : {0xff0000u, 0x0000ffu}) {
    // The primitive carries the same opacity as its layer, which must count only once: applied
    // twice, blue over white would come out near (191, 191, 255).
    Primitive p = prim(quad({{0, 0}, {32, 32}}, c), {{0, 0}, {64, 64}}, 0.5f);
    p.layer = 1;
    scene.primitives.push_back(p);
  }
  Primitive clipped = prim(quad({{32, 0}, {32, 32}}, 0xff0000));
  clipped.layer = 2;
  scene.primitives.push_back(clipped);
  Primitive single = prim(quad({{0, 32}, {32, 32}}, 0x000000), {{0, 0}, {64, 64}}, 0.5f);
  single.layer = 3;
  scene.primitives.push_back(single);
  QImage img = paint(scene, painter);
  // Fading the group as a whole gives (128, 128, 255). Had each box been faded on its own, red
  // would show through and the result would be about (128, 64, 191).
  expect_pixels(img, {{16, 16, qRgb(128, 128, 255)}, {48, 16, red}, {33, 1, white}, {62, 30, white},
                      {48, 1, red}, {16, 48, qRgb(128, 128, 128)}, {48, 48, white}});
  // The rounded edge is smooth: some pixels on the arc are in between.
  int between = 0;
  for (int y = 0; y < 12; ++y)
    for (int x = 32; x < 44; ++x) {
      // Green is 0 in the red box and 255 on the white ground, so a value in between is a partly
      // covered pixel of the arc. The 12 by 12 square scanned is the corner's radius.
      int g = qGreen(img.pixel(x, y));
      between += g > 10 && g < 245;
    }
  EXPECT_GE(between, 6);
}

TEST(QtPainter, BitmapsAndTintedIcons) {
  qt_app();
  auto assets = std::make_shared<MapAssets>();
  assets->files["icons/box.svg"] =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect x="0" y="0" width="8" height="16" fill="black"/></svg>)";
  // The painter gets a bare pointer, so the shared pointer declared before it keeps the assets
  // alive until the painter is gone.
  ScenePainter painter(platform::text::make_fake_text_system(), assets.get());
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->width = 2;
  bitmap->height = 1;
  bitmap->bgra = {255, 0, 0, 255, 0, 0, 255, 255};  // blue, red
  Scene scene;
  scene.primitives.push_back(prim(ImagePrimitive{{{0, 0}, {32, 16}}, ImageSource::from_bitmap(bitmap), {}, false}));
  // The final true asks for a grey version of the same bitmap; the check below needs only equal
  // channels, not a particular grey.
  scene.primitives.push_back(prim(ImagePrimitive{{{0, 16}, {32, 16}}, ImageSource::from_bitmap(bitmap), {}, true}));
  scene.primitives.push_back(prim(SvgPrimitive{{{32, 32}, {32, 32}}, "icons/box.svg", rgb(0xff0000)}));
  // An icon the assets cannot supply must leave its place blank, without disturbing the other
  // primitives; (16, 48) has to stay white.
  scene.primitives.push_back(prim(SvgPrimitive{{{0, 32}, {32, 32}}, "icons/missing.svg", rgb(0xff0000)}));
  QImage img = paint(scene, painter);
  // The two source pixels are stretched to 32 px, so they are read near the outer ends, away from
  // where they meet. The icon's file is black in its left half only: (36, 48) must take the tint
  // and (60, 48) stay white.
  expect_pixels(img, {{2, 8, qRgb(0, 0, 255)}, {29, 8, qRgb(255, 0, 0)}, {36, 48, qRgb(255, 0, 0)},
                      {60, 48, qRgb(255, 255, 255)}, {16, 48, qRgb(255, 255, 255)}});
  QRgb gray = img.pixel(2, 24);
  EXPECT_EQ(qRed(gray), qGreen(gray));
  EXPECT_EQ(qGreen(gray), qBlue(gray));
}

TEST(QtPainter, BundledIconsRasteriseTinted) {
  qt_app();
  auto assets = bundled_icon_assets();
  ScenePainter painter(platform::text::make_fake_text_system(), assets.get());
  Scene scene;
  scene.primitives.push_back(prim(SvgPrimitive{{{0, 0}, {32, 32}}, "icons/material/save.svg", rgb(0x0000ff)}));
  scene.primitives.push_back(prim(SvgPrimitive{{{32, 0}, {32, 32}}, "icons/window/close.svg", rgb(0xff0000)}));
  QImage img = paint(scene, painter);
  // Counts instead of fixed points, so the test does not depend on the icons' exact outlines. Any
  // pixel that is neither ground nor a blend of its half's tint goes to other, including an icon
  // spilling into its neighbour's half.
  int blue = 0, red = 0, other = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      QRgb px = img.pixel(x, y);
      if (px == qRgb(255, 255, 255)) continue;
      bool left = x < 32;
      // Antialiased edges blend the tint with the white ground.
      if (left && qBlue(px) == 255 && qRed(px) == qGreen(px)) ++blue;
      else if (!left && qRed(px) == 255 && qGreen(px) == qBlue(px)) ++red;
      else ++other;
    }
  EXPECT_GT(blue, 100);
  EXPECT_GT(red, 50);
  EXPECT_EQ(other, 0);
}

TEST(QtPainter, GlyphRunsFromTheFontFiles) {
  qt_app();
  auto text = platform::text::make_system_text_system();
  ScenePainter painter(text, nullptr);
  std::string s = "Hé Жж 中";
  // The run's length is in bytes, so s.size() covers the whole string even though its letters take
  // more than one byte each in places.
  platform::text::TextRun run{s.size(), {"DejaVu Sans", 400, false}, rgb(0x000000), std::nullopt, std::nullopt, std::nullopt};
  auto lines = text->shape(s, 20, std::span(&run, 1), std::nullopt);
  ASSERT_TRUE(lines.has_value());
  ASSERT_EQ(lines->size(), 1u);
  Scene scene;
  scene.primitives.push_back(prim(TextPrimitive{{4, 4}, 24, lines->front(), {}}, {{0, 0}, {200, 40}}));
  QImage img = paint(scene, painter, {200, 40});
  int dark = 0, dark_outside = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      bool d = qRed(img.pixel(x, y)) < 128;
      dark += d;
      // Dark pixels must fall between the text's origin at x 4 and its shaped width, with 2 px to
      // spare for rounding and overhang. Glyphs drawn with other advances than the shaping used
      // would run past this.
      if (d && (x < 4 || x > 4 + static_cast<int>(lines->front()->width) + 2)) ++dark_outside;
    }
  EXPECT_GT(dark, 50);
  EXPECT_EQ(dark_outside, 0);
}

TEST(QtPainter, TextLinesFollowTheFontOnDevicePixels) {
  qt_app();
  auto text = platform::text::make_system_text_system();
  ScenePainter painter(text, nullptr);
  // Spaces only: what is drawn is the underline alone, then the strike alone.
  std::string s = "            ";
  platform::text::TextRun run{s.size(), {"DejaVu Sans", 400, false}, rgb(0x000000), std::nullopt,
                              platform::text::Underline{rgb(0x000000), 1, false}, std::nullopt};
  auto under = text->shape(s, 20, std::span(&run, 1), std::nullopt);
  // The run is reused for the second shaping, so the underline has to go first or both lines would
  // be drawn.
  run.underline.reset();
  run.strike = platform::text::Strike{rgb(0x000000), 1};
  auto strike = text->shape(s, 20, std::span(&run, 1), std::nullopt);
  ASSERT_TRUE(under && strike);
  const platform::text::WrappedLine& L = *under->front();
  ASSERT_GT(L.underline_thickness, 0);
  auto id = text->font_id({"DejaVu Sans", 400, false});
  ASSERT_TRUE(id);
  auto metrics = text->metrics(*id, 20);
  ASSERT_TRUE(metrics);
  for (float scale : {1.f, 2.f}) {
    for (int which = 0; which < 2; ++which) {
      SCOPED_TRACE(std::to_string(scale) + (which ? " strike" : " underline"));
      Scene scene;
      // A fractional origin: the baseline still lands on a device pixel.
      scene.primitives.push_back(prim(TextPrimitive{{4, 3.3f}, 24, (which ? strike : under)->front(), {}}, {{0, 0}, {200, 40}}));
      // The image is sized in device pixels and told its ratio, so the painter keeps working in
      // logical units while the checks below read device rows.
      QImage img(static_cast<int>(200 * scale), static_cast<int>(40 * scale), QImage::Format_ARGB32_Premultiplied);
      img.setDevicePixelRatio(scale);
      img.fill(Qt::white);
      QPainter p(&img);
      painter.paint(p, scene, scale);
      p.end();
      auto device = [&](float v) { return static_cast<int>(std::lround(v * scale)); };
      // The baseline is rounded first and the line is then placed from that rounded row. Rounding
      // only the final position could land one row away.
      int baseline = device(3.3f + L.baseline_y(0, 24));
      float thickness = which ? metrics->strikeout_thickness : L.underline_thickness;
      int rows = std::max(1, device(thickness));
      // The strike position is measured upwards from the baseline to the line's top edge, the
      // underline position downwards to its middle, hence the half thickness taken off only for
      // the underline.
      int top = which ? device(static_cast<float>(baseline) / scale - metrics->strikeout_position)
                      : device(static_cast<float>(baseline) / scale + L.underline_position - static_cast<float>(rows) / scale / 2);
      // A column well inside the twelve spaces, where the line must be present.
      int x = device(40);
      // Exactly `rows` fully dark rows at the font's place, nothing half-dark.
      for (int y = 0; y < img.height(); ++y) {
        // No tolerance here: each row is fully black or fully white, so a line spread over two
        // rows fails.
        int v = qRed(img.pixel(x, y));
        if (y >= top && y < top + rows) EXPECT_EQ(v, 0) << y;
        else EXPECT_EQ(v, 255) << y;
      }
    }
  }
}

// Painting only what changed between two frames over the first frame's
// pixels leaves exactly the pixels of painting the second frame whole.
TEST(QtPainter, PaintingTheDamageGivesTheWholeRepaintsPixels) {
  qt_app();
  auto text = platform::text::make_system_text_system();
  ScenePainter painter(text, nullptr);
  const Size size{320, 200};
  const Bounds all{{0, 0}, size};
  auto shaped = [&](const std::string& s, uint32_t color, std::optional<float> wrap = std::nullopt) {
    platform::text::TextRun run{s.size(), {"DejaVu Sans", 400, false}, rgb(color), std::nullopt,
                                platform::text::Underline{rgb(0xcc0000), 1, true}, std::nullopt};
    auto lines = text->shape(s, 15, std::span(&run, 1), wrap);
    return lines && !lines->empty() ? lines->front() : platform::text::Line{};
  };
  auto quad = [&](Bounds b, uint32_t color, uint32_t layer = 0, float opacity = 1) {
    return Primitive{QuadPrimitive{b, rgb(color), rgb(0x333333), {1, 1, 1, 1}, Corners::all(3)}, all, opacity, layer};
  };
  // A tool bar with a shadow, three lines of text over a long shadow (a
  // page's: a typed key repaints across its stretched middle), a caret, a
  // fading group of two overlapping boxes, a box cut to a rounded shape and a
  // stroke.
  struct Frame {
    std::string second_line = "The second line";
    std::string paragraph = "A paragraph that wraps over rows";
    Point caret{130, 62};
    uint32_t group_color = 0x2266ff;
    Point shadow_at{200, 140};
    bool split_group = false;
    uint32_t stroke = 0x008800;
  };
  auto scene_of = [&](const Frame& f) {
    Scene s;
    s.layers.push_back(Layer{0, 0.6f, std::nullopt});
    s.layers.push_back(Layer{0, 1, RoundedRect{{{20, 150}, {60, 40}}, Corners::all(10)}});
    // The split gives the second box a layer of its own with the same fading. Where the boxes
    // overlap, x 240 to 270 and y 60 to 80, red then shows through, although neither box moved or
    // changed colour.
    if (f.split_group) s.layers.push_back(Layer{0, 0.6f, std::nullopt});
    s.primitives.push_back(Primitive{ShadowPrimitive{{f.shadow_at, {80, 30}}, Corners::all(4), BoxShadow{rgba(0x00000080), {0, 2}, 6, 0}}, all});
    s.primitives.push_back(quad({f.shadow_at, {80, 30}}, 0xf0f0f0));
    s.primitives.push_back(quad({{0, 0}, {320, 28}}, 0xeeeeee));
    s.primitives.push_back(Primitive{ShadowPrimitive{{{8, 36}, {290, 64}}, Corners::all(6), BoxShadow{rgba(0x00000040), {0, 3}, 10, 0}}, all});
    const std::string lines[] = {"First line of text", f.second_line, "Third line, with more words"};
    for (int k = 0; k < 3; ++k)
      s.primitives.push_back(Primitive{TextPrimitive{{12.3f, 34 + 22.f * static_cast<float>(k)}, 22, shaped(lines[k], 0x111111), {}}, all});
    s.primitives.push_back(Primitive{TextPrimitive{{150.4f, 96}, 19, shaped(f.paragraph, 0x224488, 90), {}}, all});
    s.primitives.push_back(Primitive{QuadPrimitive{{f.caret, {1.5f, 18}}, rgb(0x000000), kTransparent, {}, {}}, all});
    s.primitives.push_back(quad({{220, 40}, {50, 40}}, 0xff0000, 1, 0.6f));
    s.primitives.push_back(quad({{240, 60}, {50, 40}}, f.group_color, f.split_group ? 3 : 1, 0.6f));
    // The box reaches 5 px past the layer's rounded shape on every side, so the visible outline
    // comes from the clip alone.
    s.primitives.push_back(quad({{15, 145}, {70, 50}}, 0xffaa00, 2));
    Primitive path{PathPrimitive{}, all};
    auto& pp = std::get<PathPrimitive>(path.kind);
    pp.points = {{110, 150}, {150, 190}, {170, 150}};
    pp.stroke = rgb(f.stroke);
    pp.stroke_width = 3;
    pp.join = LineJoin::Miter;
    // The primitive is copied into the scene here, so everything set through pp has to come before
    // this.
    s.primitives.push_back(path);
    return s;
  };
  auto whole = [&](const Scene& scene, float scale) {
    QImage img(static_cast<int>(size.width * scale), static_cast<int>(size.height * scale), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    img.fill(Qt::white);
    QPainter p(&img);
    painter.paint(p, scene, scale);
    return img;
  };
  // One named edit to the default frame. The unedited frame is the picture before, so a case
  // describes just the difference.
  struct Case {
    const char* what;
    std::function<void(Frame&)> change;
  };
  const std::vector<Case> cases = {
      {"a character typed", [](Frame& f) { f.second_line += "s"; }},
      {"a character typed in a wrapped paragraph's first row", [](Frame& f) { f.paragraph.insert(1, "n"); }},
      {"a wrapped paragraph's last word longer", [](Frame& f) { f.paragraph += "s"; }},
      {"the caret moved", [](Frame& f) { f.caret = {60.5f, 84}; }},
      {"a box of the fading group recoloured", [](Frame& f) { f.group_color = 0x00cc44; }},
      {"the fading group split in two", [](Frame& f) { f.split_group = true; }},
      {"a shadowed box moved", [](Frame& f) { f.shadow_at = {190, 120}; }},
      {"a stroke recoloured", [](Frame& f) { f.stroke = 0x880088; }},
  };
  for (float scale : {1.f, 2.f}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(scale));
      Frame next;
      c.change(next);
      const Scene before = scene_of(Frame{}), after = scene_of(next);
      Damage damage = scene_damage(before, after, size);
      // Damage covering everything would turn the comparison into two full repaints and prove
      // nothing, and empty damage would mean the change was missed.
      ASSERT_FALSE(damage.whole);
      ASSERT_FALSE(damage.none());
      QImage img = whole(before, scale);
      {
        QPainter p(&img);
        for (const Bounds& area : device_pixel_areas(damage_region(damage.areas, scale), scale)) {
          // The old pixels are cleared to the ground that whole() starts from, since translucent
          // shadows and smooth edges would otherwise build up over the first frame. At scale 2 an
          // area may begin on half a unit, which QRectF keeps.
          p.fillRect(QRectF(area.left(), area.top(), area.size.width, area.size.height), Qt::white);
          painter.paint(p, after, scale, area);
        }
      }
      QImage expected = whole(after, scale);
      int differ = 0;
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) differ += img.pixel(x, y) != expected.pixel(x, y);
      EXPECT_EQ(differ, 0);
      EXPECT_NE(whole(before, scale), expected);  // the change shows
    }
  }
}

TEST(QtPainter, RegionsBecomeSeparateAreasOnDevicePixels) {
  qt_app();
  // Two overlapping rectangles: areas that do not overlap, covering both.
  QRegion region = QRegion(10, 10, 20, 20) + QRegion(25, 25, 20, 10);
  // Scale 1.5 is the hard case: the second rectangle's left edge at 25 falls on 37.5, so the areas
  // cannot simply be the region multiplied by the scale.
  for (float scale : {1.f, 1.5f, 2.f}) {
    auto areas = device_pixel_areas(region, scale);
    QRegion device;
    int area_sum = 0;
    for (const Bounds& a : areas) {
      QRectF r(a.left() * scale, a.top() * scale, a.size.width * scale, a.size.height * scale);
      EXPECT_EQ(r, QRectF(r.toRect())) << scale;  // whole device pixels
      device += r.toRect();
      area_sum += r.toRect().width() * r.toRect().height();
    }
    // Iterating a QRegion yields rectangles that do not overlap, so this is the true covered area:
    // 400 + 200 - 25 = 575 at scale 1. Areas overlapping each other would make their own sum
    // larger.
    int device_area = 0;
    for (const QRect& r : device) device_area += r.width() * r.height();
    EXPECT_EQ(area_sum, device_area) << scale;  // no pixel twice
    for (const QRect& r : region)
      EXPECT_TRUE(device.contains(QRect(QPoint(static_cast<int>(r.left() * scale), static_cast<int>(r.top() * scale)),
                                        QSize(static_cast<int>(r.width() * scale), static_cast<int>(r.height() * scale)))))
          << scale;
  }
}

}  // namespace
}  // namespace platform::ui::qt
