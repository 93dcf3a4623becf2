// Printing: the system print dialog and the pages sent to the printer it
// returns. The caller draws each page on a PrintCanvas in points; the
// backend maps points to the printer's pixels.
//
// Contract:
// - A page is drawn at its physical size with its top-left corner on the
//   paper's top-left corner; nothing is scaled to fit the printable area.
// - The painter is called once per page of the range the user chose, in
//   order, possibly on a thread of the backend: it must own what it reads.
// - The first error a canvas call or the painter returns stops the job; the
//   job is aborted and its text is the result.
// - The result is printed (true), canceled in the dialog (false) or the
//   error text; it completes on the UI thread.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/geometry.h"
#include "platform/ui/services.h"
#include "platform/ui/task.h"

namespace platform::ui {

struct PrintColor {
  float r = 0, g = 0, b = 0;  // 0..1
  friend bool operator==(const PrintColor&, const PrintColor&) = default;
};

struct PrintText {
  std::string text;  // one line, never empty
  std::string family;
  float size = 0;     // points
  Point baseline;     // left end of the baseline, points from the top-left
  PrintColor color;
  bool bold = false;
  bool italic = false;
  friend bool operator==(const PrintText&, const PrintText&) = default;
};

// One printed page; coordinates are points from the page's top-left corner,
// y growing downward. Each call returns nothing or the error that stops the
// job.
class PrintCanvas {
 public:
  virtual ~PrintCanvas() = default;
  // Printer pixels per inch, horizontally and vertically.
  virtual Size resolution() const = 0;
  virtual std::optional<std::string> text(const PrintText& text) = 0;
  virtual std::optional<std::string> line(Point from, Point to, float width, PrintColor color) = 0;
  // The stroke, when present, is `stroke_width` points wide.
  virtual std::optional<std::string> rect(Bounds bounds, std::optional<PrintColor> fill,
                                          std::optional<PrintColor> stroke, float stroke_width) = 0;
  // Opaque pixels, 4 bytes each (blue, green, red, 255), rows top to bottom,
  // stretched over `bounds`.
  virtual std::optional<std::string> image(const std::uint8_t* bgra, std::uint32_t width, std::uint32_t height,
                                           Bounds bounds) = 0;
};

struct PrintRequest {
  std::string title;  // the job's name in the print queue
  float page_width_mm = 0;
  float page_height_mm = 0;
  std::uint32_t page_count = 0;  // at least 1
};

// Draws page `index` (0-based) of the request.
using PrintPagePainter = std::function<std::optional<std::string>(std::uint32_t index, PrintCanvas& canvas)>;

// Printed (true), canceled in the dialog (false), or what went wrong.
using PrintResult = std::expected<bool, std::string>;

inline constexpr std::string_view kInvalidPrintRange = "Invalid print page range";
inline constexpr std::string_view kInvalidPrinterResolution = "Invalid printer resolution";
inline constexpr std::string_view kCouldNotStartPrinting = "Could not start printing";

class PrintService {
 public:
  virtual ~PrintService() = default;
  // Opens the print dialog on the default printer, preset with the paper
  // and orientation of the request, then sends the chosen pages.
  virtual Task<PrintResult> print(WindowId window, PrintRequest request, PrintPagePainter painter) = 0;
};

// The application's print service, as an App global; none: printing is not
// available on this backend.
struct PrintServiceSlot {
  std::shared_ptr<PrintService> service;
};

}  // namespace platform::ui
