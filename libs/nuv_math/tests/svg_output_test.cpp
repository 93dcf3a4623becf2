// The SVG documents are well-formed XML with the root the callers rely on,
// and they draw ink where the formula's parts are.
#include <cairo.h>
#include <gtest/gtest.h>
#include <librsvg/rsvg.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "nuv_math/formula_renderer.h"

namespace {

// One renderer serves all tests here, so the fonts are parsed once, on first use. Its cache is
// shared as well, which does no harm because the tests look only at the documents and not at cache
// counts.
nuv_math::FormulaRenderer& renderer() {
  static nuv_math::FormulaRenderer r = std::move(*nuv_math::FormulaRenderer::create());
  return r;
}

std::shared_ptr<const nuv_math::RenderedFormula> render(const char* tex, bool display = false,
                                                        std::uint8_t red = 0) {
  nuv_math::FormulaOptions o;
  // font_size counts 1/64 px, so this is 24 px.
  o.font_size = 64 * 24;
  o.display = display;
  o.red = red;
  auto r = renderer().render(tex, o);
  EXPECT_TRUE(r) << tex << ": " << (r ? "" : r.error());
  return r ? *r : nullptr;
}

std::string attr(xmlNode* n, const char* name) {
  xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
  std::string s = v ? reinterpret_cast<const char*>(v) : "";
  // xmlGetProp returns a copy that the caller must free, which is why the text goes into a
  // std::string first. A missing attribute gives an empty string.
  xmlFree(v);
  return s;
}

// A rasterized formula at its pixel size times `zoom`, as ARGB pixels.
struct Raster {
  int w = 0, h = 0;
  std::vector<std::uint32_t> px;
  // Pixels are stored row by row without padding; x and y must lie inside the image.
  std::uint32_t at(int x, int y) const { return px[std::size_t(y) * std::size_t(w) + std::size_t(x)]; }
  // Ink (alpha > 0) in the rectangle given as fractions of the image.
  bool ink(double x0, double y0, double x1, double y1) const {
    // The start is rounded down and the end up, so a partly covered row or column is included:
    // with h = 30, 0.0 to 0.35 covers rows 0 to 10. A pixel counts only when its alpha is above 64
    // of 255, which leaves out faint antialiased edges.
    for (int y = int(y0 * h); y < int(std::ceil(y1 * h)) && y < h; ++y)
      for (int x = int(x0 * w); x < int(std::ceil(x1 * w)) && x < w; ++x)
        if ((at(x, y) >> 24) > 64) return true;
    return false;
  }
};

Raster rasterize(const nuv_math::RenderedFormula& f, double zoom = 4) {
  Raster r;
  // Rounded up so that a fractional size keeps its last column: a width of 10.3 at zoom 4 is 41.2,
  // hence 42 pixels. The viewport below keeps the unrounded 41.2, so the drawing is not stretched.
  r.w = int(std::ceil(f.width * zoom));
  r.h = int(std::ceil(f.height * zoom));
  GError* err = nullptr;
  RsvgHandle* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(f.svg.data()), f.svg.size(), &err);
  EXPECT_NE(h, nullptr);
  if (!h) return r;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, r.w, r.h);
  cairo_t* cr = cairo_create(s);
  RsvgRectangle viewport{0, 0, f.width * zoom, f.height * zoom};
  EXPECT_TRUE(rsvg_handle_render_document(h, cr, &viewport, &err));
  // Cairo requires a flush before the surface's memory is read directly.
  cairo_surface_flush(s);
  int stride = cairo_image_surface_get_stride(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  r.px.resize(std::size_t(r.w) * std::size_t(r.h));
  // Cairo may pad its rows, so stride can exceed w * 4; copying row by row drops the padding that
  // at() does not expect.
  for (int y = 0; y < r.h; ++y)
    std::memcpy(&r.px[std::size_t(y) * std::size_t(r.w)], data + y * stride, std::size_t(r.w) * 4);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  g_object_unref(h);
  return r;
}

}  // namespace

TEST(FormulaSvgOutput, WellFormedWithTheRequiredRoot) {
  // The last formula contains < and &, which would make the document malformed if they reached it
  // unescaped.
  const char* formulas[] = {"x", "\\frac{a}{b}", "\\sqrt[3]{x}", "\\color{red}{x} + y",
                            "\\begin{pmatrix} 1 & 2 \\\\ 3 & 4 \\end{pmatrix}", "\\text{a < b & c}"};
  for (const char* tex : formulas) {
    auto f = render(tex, true);
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->svg.starts_with("<?xml ")) << tex;
    xmlDoc* doc = xmlReadMemory(f->svg.data(), int(f->svg.size()), "formula.svg", nullptr, XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr) << tex;
    xmlNode* root = xmlDocGetRootElement(doc);
    EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "svg");
    // The name alone is not enough: without the SVG namespace the root would be an element that
    // merely happens to be called svg.
    ASSERT_NE(root->ns, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(root->ns->href), "http://www.w3.org/2000/svg");
    std::string w = attr(root, "width"), h = attr(root, "height"), vb = attr(root, "viewBox");
    EXPECT_TRUE(w.ends_with("pt") && h.ends_with("pt")) << tex;
    ASSERT_TRUE(vb.starts_with("0 0 ")) << vb;
    double vw = 0, vh = 0;
    // Skips the four characters of "0 0 " checked above and reads the width and height that
    // follow.
    ASSERT_EQ(std::sscanf(vb.c_str() + 4, "%lf %lf", &vw, &vh), 2);
    // The root's size is in pt and the formula's in px, so only the ratios are compared, as these
    // do not depend on the unit.
    EXPECT_NEAR(vw / vh, f->width / f->height, 0.01) << tex;
    EXPECT_NEAR(std::atof(w.c_str()) / std::atof(h.c_str()), f->width / f->height, 0.01) << tex;
    xmlFreeDoc(doc);
  }
}

TEST(FormulaSvgOutput, InkWhereThePartsAre) {
  {
    // A display fraction: numerator above, denominator below, the rule across the middle.
    auto f = render("\\frac{a}{b}", true);
    Raster r = rasterize(*f);
    // Ends as the last row in which more than 60% of the pixels are nearly opaque, as a fraction
    // of the height. If no row qualifies it stays 0 and the check against 0.3 fails.
    double axis_row = 0;
    for (int y = 0; y < r.h; ++y) {
      int run = 0;
      for (int x = 0; x < r.w; ++x) run += (r.at(x, y) >> 24) > 200;
      if (run > r.w * 0.6) axis_row = double(y) / r.h;
    }
    EXPECT_GT(axis_row, 0.3);
    EXPECT_LT(axis_row, 0.6);
    EXPECT_TRUE(r.ink(0.3, 0.0, 0.7, 0.3));
    EXPECT_TRUE(r.ink(0.3, 0.7, 0.7, 1.0));
    EXPECT_FALSE(r.ink(0.0, 0.0, 0.1, 0.3));  // side bearing beside the numerator
  }
  {
    // x^2: the exponent is up and to the right, nothing at the bottom right.
    auto f = render("x^2");
    Raster r = rasterize(*f);
    EXPECT_TRUE(r.ink(0.65, 0.0, 1.0, 0.35));
    EXPECT_FALSE(r.ink(0.7, 0.85, 1.0, 1.0));
    EXPECT_TRUE(r.ink(0.0, 0.5, 0.5, 1.0));
  }
  {
    // The radical sign on the left, its rule along the top over the radicand.
    auto f = render("\\sqrt{x}");
    Raster r = rasterize(*f);
    EXPECT_TRUE(r.ink(0.0, 0.5, 0.35, 1.0));
    // Finds the first row with strong ink in the right half. The left half is skipped because the
    // radical sign itself stands there; -1 means that no row was found.
    int top_row = -1;
    for (int y = 0; y < r.h && top_row < 0; ++y)
      for (int x = r.w / 2; x < r.w; ++x)
        if ((r.at(x, y) >> 24) > 200) {
          top_row = y;
          break;
        }
    ASSERT_GE(top_row, 0);
    EXPECT_LT(top_row, r.h / 4);
    // The rule must run to the right edge, so ink is looked for in the last 5% of the width, in
    // the rows starting at top_row.
    EXPECT_TRUE(r.ink(0.95, double(top_row) / r.h, 1.0, double(top_row + 2) / r.h));
  }
  {
    // \cancel strikes from the bottom left to the top right; \bcancel the other way.
    Raster up = rasterize(*render("\\cancel{\\phantom{M}}")), down = rasterize(*render("\\bcancel{\\phantom{M}}"));
    // The phantom takes up the space of an M but draws nothing, so the ink comes from the strike
    // alone and the opposite corners can be required to be empty.
    EXPECT_TRUE(up.ink(0.0, 0.85, 0.15, 1.0));
    EXPECT_TRUE(up.ink(0.85, 0.0, 1.0, 0.15));
    EXPECT_FALSE(up.ink(0.0, 0.0, 0.2, 0.2));
    EXPECT_TRUE(down.ink(0.0, 0.0, 0.15, 0.15));
    EXPECT_FALSE(down.ink(0.0, 0.8, 0.2, 1.0));
  }
  {
    // Symbols from the fallback font are drawn by the built-in renderer.
    for (const char* sym : {"\\bigstar", "\\blacklozenge"}) {
      Raster r = rasterize(*render(sym));
      // Both symbols are solid shapes, so the centre pixel must be fully opaque.
      EXPECT_EQ(r.at(r.w / 2, r.h / 2) >> 24, 0xFFu) << sym;
    }
  }
  {
    // The requested colour reaches the pixels.
    auto f = render("\\blacksquare", false, 255);
    Raster r = rasterize(*f);
    std::uint32_t centre = r.at(r.w / 2, r.h / 2);
    // Cairo's ARGB32 pixels hold colour multiplied by alpha; at full alpha that equals the plain
    // colour, so pure red reads as 0xFFFF0000.
    EXPECT_EQ(centre, 0xFFFF0000u);
  }
}

// Ink never leaves the document: rendered into a larger canvas, nothing is
// drawn outside the formula's own rectangle.
TEST(FormulaSvgOutput, InkInsideTheDocument) {
  const char* formulas[] = {"V", "f", "W^2", "f(V)", "Y", "\\int f", "x'_1", "\\widehat{ABC}",
                            "\\overbrace{a+b+c}^{n}", "\\boxed{W}", "\\xrightarrow{f} W", "\\cancel{W}",
                            "\\xcancel{ab}", "\\underrightarrow{AB}", "\\bigstar\\blacklozenge"};
  for (const char* tex : formulas)
    for (bool display : {false, true}) {
      auto f = render(tex, display);
      ASSERT_TRUE(f);
      const double zoom = 4, margin = 8;
      // Leaves 8 pixels free on every side: a width of 10 gives 10 * 4 + 16 = 56 pixels.
      int w = int(std::ceil(f->width * zoom + 2 * margin)), h = int(std::ceil(f->height * zoom + 2 * margin));
      GError* err = nullptr;
      RsvgHandle* handle =
          rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(f->svg.data()), f->svg.size(), &err);
      ASSERT_NE(handle, nullptr);
      cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
      cairo_t* cr = cairo_create(s);
      // The document's own viewport, with its overflow drawn too.
      cairo_translate(cr, margin, margin);
      // Both factors come to zoom. Scaling after the translation keeps the margin at 8 canvas
      // pixels; in the other order it would become 32.
      cairo_scale(cr, f->width * zoom / (f->width * 1.0), f->height * zoom / (f->height * 1.0));
      RsvgRectangle viewport{0, 0, f->width, f->height};
      std::string unclipped = f->svg;
      // Puts the attribute straight after the root's tag name. Without it, ink beyond the viewport
      // could be clipped away and the test would have nothing to detect.
      unclipped.insert(unclipped.find("<svg ") + 5, "overflow=\"visible\" ");
      // The first handle only shows that the unchanged document loads; it is released before the
      // variable takes the edited one.
      g_object_unref(handle);
      handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(unclipped.data()), unclipped.size(), &err);
      ASSERT_NE(handle, nullptr);
      ASSERT_TRUE(rsvg_handle_render_document(handle, cr, &viewport, &err));
      cairo_surface_flush(s);
      int stride = cairo_image_surface_get_stride(s);
      unsigned char* data = cairo_image_surface_get_data(s);
      int outside = 0, inside = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          unsigned alpha = data[y * stride + x * 4 + 3];
          // One pixel of tolerance around the rectangle allows for antialiasing at its edges.
          bool in = x >= margin - 1 && x <= margin + f->width * zoom + 1 && y >= margin - 1 &&
                    y <= margin + f->height * zoom + 1;
          if (alpha > 32) (in ? inside : outside)++;
        }
      // Guards against an empty drawing, which would satisfy the outside check trivially.
      EXPECT_GT(inside, 0) << tex;
      EXPECT_EQ(outside, 0) << tex << (display ? " (display)" : "");
      cairo_destroy(cr);
      cairo_surface_destroy(s);
      g_object_unref(handle);
    }
}
