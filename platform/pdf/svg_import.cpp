/*
 * Renders an SVG through librsvg onto a cairo surface whose output is collected in a string. Both
 * public functions follow the same path: prepare checks the document and opens it, the caller
 * creates a PDF or SVG surface of the document's size, and draw renders it and disposes of the
 * surface. The output string is complete only once draw has returned.
 */
#include "platform/pdf/svg_import.h"

#include <cmath>

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include "platform/svg/svg.h"

namespace platform::pdf {

namespace {

// Largest side of a drawing, in points (about 5 metres).
constexpr double kMaxSide = 14400;

// The closure is the std::string that collects the output. Cairo may call this at any time until
// the surface is finished, so the string must neither move nor die before then.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Holds the one reference to the handle and drops it on destruction. Pass it by reference: a copy
// would release the same handle twice.
struct Prepared {
  RsvgHandle* handle = nullptr;
  double width = 0, height = 0;
  ~Prepared() {
    if (handle) g_object_unref(handle);
  }
};

// Reads the document for drawing. The renderer ignores
// dominant-baseline, so text placed on its central baseline is first moved
// to where that baseline puts it, as for every other rendering of an SVG.
std::expected<void, std::string> prepare(std::string_view original, Prepared& out) {
  // Both the size check and the renderer work on this corrected text. It must stay alive while
  // svg, a view into it, is in use.
  const std::string corrected = platform::svg::with_central_baselines(original);
  const std::string_view svg = corrected;
  auto doc = platform::svg::parse(svg);
  if (!doc) return std::unexpected(doc.error());
  auto size = doc->intrinsic_size();
  // Written as a negated comparison so that NaN is refused too; infinity needs the separate
  // isfinite test.
  if (!(size.width > 0) || !(size.height > 0) || !std::isfinite(size.width) || !std::isfinite(size.height))
    return std::unexpected(std::string("SVG has no size"));
  if (size.width > kMaxSide || size.height > kMaxSide)
    return std::unexpected(std::string("SVG is too large to convert"));
  GError* error = nullptr;
  out.handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
  if (!out.handle) {
    std::string message = error && error->message ? error->message : "SVG could not be read";
    if (error) g_error_free(error);
    return std::unexpected(message);
  }
  out.width = size.width;
  out.height = size.height;
  return {};
}

// Takes over the surface and destroys it on success and failure alike, so callers must not touch
// it afterwards.
std::expected<void, std::string> draw(const Prepared& p, cairo_surface_t* surface) {
  cairo_t* cr = cairo_create(surface);
  RsvgRectangle viewport{0, 0, p.width, p.height};
  GError* error = nullptr;
  gboolean ok = rsvg_handle_render_document(p.handle, cr, &viewport, &error);
  cairo_destroy(cr);
  // Finishing flushes the remaining output through append. The status is read after this step so
  // that errors raised while writing the end of the document are caught as well.
  cairo_surface_finish(surface);
  std::string message;
  if (!ok) message = error && error->message ? error->message : "SVG could not be drawn";
  if (error) g_error_free(error);
  cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (!ok) return std::unexpected(message);
  if (status != CAIRO_STATUS_SUCCESS) return std::unexpected(std::string(cairo_status_to_string(status)));
  return {};
}

}  // namespace

std::expected<SvgAsPdf, std::string> svg_to_pdf(std::string_view svg) {
  Prepared p;
  if (auto ok = prepare(svg, p); !ok) return std::unexpected(ok.error());
  SvgAsPdf out;
  out.width = p.width;
  out.height = p.height;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append, &out.pdf, p.width, p.height);
  if (auto ok = draw(p, surface); !ok) return std::unexpected(ok.error());
  return out;
}

std::expected<std::string, std::string> normalize_svg(std::string_view svg) {
  Prepared p;
  if (auto ok = prepare(svg, p); !ok) return std::unexpected(ok.error());
  std::string out;
  cairo_surface_t* surface = cairo_svg_surface_create_for_stream(append, &out, p.width, p.height);
  // Keeps the written size in plain user units. Written in pt, a width of 120 would read back as
  // 160, because CSS counts 96 units to 72 points.
  cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_USER);
  if (auto ok = draw(p, surface); !ok) return std::unexpected(ok.error());
  return out;
}

}  // namespace platform::pdf
