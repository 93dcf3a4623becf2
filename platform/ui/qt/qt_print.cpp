/*
 * Prints numbered pages: a request becomes printer presets, a dialog lets the user change them,
 * and the accepted range is drawn page by page through a QPainter. The dialog's finished handler
 * either completes the task at once, when declined or given a bad range, or hands printer, page
 * callback and completer to a detached worker. The worker runs the page loop and queues its result
 * to the application object's thread. The page callback draws in points on a canvas that scales to
 * printer pixels. Errors travel as text inside the result.
 */
#include "platform/ui/qt/qt_print.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPen>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>

namespace platform::ui::qt {

namespace {

constexpr std::string_view kWorkerStopped = "Print worker stopped unexpectedly";

// NaN is caught first because std::clamp would hand it back unchanged. So -0.2 gives 0, 1.5 gives
// 1 and NaN gives 0.
float unit(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

QColor color_of(PrintColor c) { return QColor::fromRgbF(unit(c.r), unit(c.g), unit(c.b)); }

// Points from the page's top-left corner to printer pixels.
class QtPrintCanvas final : public PrintCanvas {
 public:
  // A point is 1/72 inch, so at 600 dpi the scale is 600 / 72 = 8.33 and x = 72 lands on pixel
  // 600. The axes scale separately, as a printer's two resolutions may differ. The painter is held
  // by reference and must outlive the canvas.
  QtPrintCanvas(QPainter& painter, float dpi_x, float dpi_y)
      : p_(painter), dpi_x_(dpi_x), dpi_y_(dpi_y), sx_(dpi_x / 72), sy_(dpi_y / 72) {}

  Size resolution() const override { return {dpi_x_, dpi_y_}; }

  std::optional<std::string> text(const PrintText& t) override {
    // Nullopt means success in the drawing methods; a string would be an error that makes
    // send_pages abort if the page callback passes it on.
    if (t.text.empty()) return std::nullopt;
    // The size below is not multiplied by sx_: QPainter converts point sizes by the device's dpi
    // itself, so scaling here would enlarge the text twice. The floor of 0.1 is there because
    // setPointSizeF needs a size above zero.
    QFont font(QString::fromStdString(t.family));
    // Point sizes are taken at the printer's resolution: an em of `size` points.
    font.setPointSizeF(std::max(double(t.size), 0.1));
    font.setBold(t.bold);
    font.setItalic(t.italic);
    p_.setFont(font);
    p_.setPen(color_of(t.color));
    // Given a point, drawText puts the left end of the baseline there, not the top of the text.
    p_.drawText(map(t.baseline), QString::fromStdString(t.text));
    return std::nullopt;
  }

  std::optional<std::string> line(Point from, Point to, float width, PrintColor color) override {
    QPen pen(color_of(color));
    // At least one device pixel: 0.05 points at 600 dpi is 0.42 pixels and becomes 1.
    pen.setWidthF(std::max(double(width) * sx_, 1.0));
    // Qt's default square cap would lengthen the line by half its width at both ends.
    pen.setCapStyle(Qt::FlatCap);
    p_.setPen(pen);
    p_.drawLine(map(from), map(to));
    return std::nullopt;
  }

  std::optional<std::string> rect(Bounds b, std::optional<PrintColor> fill, std::optional<PrintColor> stroke,
                                  float stroke_width) override {
    const QRectF r = map(b);
    // The painter keeps its pen between calls, so both branches set it; without NoPen an unstroked
    // rectangle would be outlined in the previous call's pen.
    if (stroke) {
      QPen pen(color_of(*stroke));
      pen.setWidthF(std::max(double(stroke_width) * sx_, 1.0));
      pen.setJoinStyle(Qt::MiterJoin);
      p_.setPen(pen);
    } else {
      p_.setPen(Qt::NoPen);
    }
    p_.setBrush(fill ? QBrush(color_of(*fill)) : QBrush(Qt::NoBrush));
    p_.drawRect(r);
    // Leaves no fill behind for whatever is drawn next.
    p_.setBrush(Qt::NoBrush);
    return std::nullopt;
  }

  std::optional<std::string> image(const std::uint8_t* bgra, std::uint32_t width, std::uint32_t height,
                                   Bounds b) override {
    if (width == 0 || height == 0) return std::nullopt;
    // Wraps the caller's bytes without copying, so they must stay valid during the draw call. Rows
    // are packed at four bytes a pixel, and RGB32 ignores the fourth, so the picture is drawn
    // opaque.
    const QImage image(bgra, int(width), int(height), int(width) * 4, QImage::Format_RGB32);
    p_.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p_.drawImage(map(b), image);
    return std::nullopt;
  }

 private:
  QPointF map(Point pt) const { return {double(pt.x) * sx_, double(pt.y) * sy_}; }
  QRectF map(Bounds b) const {
    return {double(b.origin.x) * sx_, double(b.origin.y) * sy_, double(b.size.width) * sx_,
            double(b.size.height) * sy_};
  }
  QPainter& p_;
  float dpi_x_, dpi_y_;
  double sx_, sy_;
};

class QtPrintService final : public PrintService {
 public:
  Task<PrintResult> print(WindowId, PrintRequest request, PrintPagePainter painter) override {
    auto [task, done] = make_task_completer<PrintResult>();
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    preset_printer(*printer, request);
    printer->setDocName(QString::fromStdString(request.title));
    // Zero to zero is Qt's way of saying the whole document.
    printer->setFromTo(0, 0);
    // The dialog has no owner: the editor stays usable while it is open.
    auto* dialog = new QPrintDialog(printer.get(), nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinMax(1, int(request.page_count));
    dialog->setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog->setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog->setOption(QAbstractPrintDialog::PrintPageRange, true);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [printer, request, painter = std::move(painter), done](int answer) mutable {
                       // A declined dialog is a normal outcome, false, and not an error.
                       if (answer != QDialog::Accepted) return done.complete(false);
                       std::uint32_t first = 1, last = request.page_count;
                       // The page fields count only when the user chose a range. With 5 pages, 2
                       // to 9 fails because 9 > 5; a first page of 0 is raised to 1, and a last
                       // page of 0 fails because first is then greater.
                       if (printer->printRange() == QPrinter::PageRange) {
                         first = std::uint32_t(std::max(printer->fromPage(), 1));
                         last = std::uint32_t(std::max(printer->toPage(), 0));
                         if (last > request.page_count || first > last)
                           return done.complete(std::unexpected(std::string(kInvalidPrintRange)));
                       }
                       start_worker(std::move(printer), std::move(request), std::move(painter), first, last,
                                    std::move(done));
                     });
    dialog->show();
    return std::move(task);
  }

 private:
  // The worker owns the printer and the painter; only its result comes back,
  // completed on the UI thread.
  static void start_worker(std::shared_ptr<QPrinter> printer, PrintRequest request, PrintPagePainter painter,
                           std::uint32_t first, std::uint32_t last, TaskCompleter<PrintResult> done) {
    // With no application object left the result is dropped, as there is no event loop to deliver
    // it on.
    auto deliver = [](TaskCompleter<PrintResult> completer, PrintResult result) {
      QCoreApplication* app = QCoreApplication::instance();
      if (!app) return;
      QMetaObject::invokeMethod(
          app, [completer = std::move(completer), result = std::move(result)]() mutable {
            completer.complete(std::move(result));
          },
          Qt::QueuedConnection);
    };
    // The completer is copied into the thread, not moved, because the catch below still needs it
    // when std::thread cannot start.
    try {
      std::thread([printer = std::move(printer), request = std::move(request), painter = std::move(painter), first,
                   last, done, deliver]() mutable {
        pthread_setname_np(pthread_self(), "nuv-print");
        // Stays the result if send_pages throws. The catch must swallow everything, since an
        // exception leaving a thread function ends the process.
        PrintResult result = std::unexpected(std::string(kWorkerStopped));
        try {
          result = send_pages(*printer, request, painter, first, last);
        } catch (...) {
        }
        printer.reset();
        deliver(std::move(done), std::move(result));
      }).detach();
    } catch (const std::system_error& e) {
      done.complete(std::unexpected(std::string(kCouldNotStartPrinting) + ": " + e.what()));
    }
  }
};

}  // namespace

// Sorting the sides first makes the size test independent of orientation: 297 x 210 gives 210 and
// 297, so A4, and w > h then selects landscape. A square page counts as portrait.
void preset_printer(QPrinter& printer, const PrintRequest& request) {
  const float w = request.page_width_mm, h = request.page_height_mm;
  const float short_side = std::min(w, h), long_side = std::max(w, h);
  QPageSize::PageSizeId id = QPageSize::Letter;
  if (std::abs(short_side - 210) < 1 && std::abs(long_side - 297) < 1) {
    id = QPageSize::A4;
  } else if (std::abs(short_side - 215.9f) < 1 && std::abs(long_side - 355.6f) < 1) {
    id = QPageSize::Legal;
  }
  printer.setPageSize(QPageSize(id));
  printer.setPageOrientation(w > h ? QPageLayout::Landscape : QPageLayout::Portrait);
  // Pages carry their own margins: the painter starts at the paper's corner.
  printer.setFullPage(true);
}

PrintResult send_pages(QPrinter& printer, const PrintRequest& request, const PrintPagePainter& painter,
                       std::uint32_t first, std::uint32_t last) {
  if (first < 1 || last > request.page_count || first > last) return std::unexpected(std::string(kInvalidPrintRange));
  printer.setFullPage(true);
  const int dpi_x = printer.logicalDpiX(), dpi_y = printer.logicalDpiY();
  if (dpi_x <= 0 || dpi_y <= 0) return std::unexpected(std::string(kInvalidPrinterResolution));
  QPainter p;
  if (!p.begin(&printer)) return std::unexpected(std::string(kCouldNotStartPrinting));
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  QtPrintCanvas canvas(p, float(dpi_x), float(dpi_y));
  // The painter's begin has already opened the first page, so newPage is called only between
  // pages: the range 2 to 4 calls the callback with indexes 1, 2 and 3, and newPage twice.
  for (std::uint32_t page = first; page <= last; ++page) {
    if (page != first && !printer.newPage()) {
      printer.abort();
      p.end();
      return std::unexpected(std::string("Could not start printer page"));
    }
    // Save and restore keep a page's pen, font or transform changes from reaching the next page.
    p.save();
    std::optional<std::string> error = painter(page - 1, canvas);
    p.restore();
    if (error) {
      // Aborting before end discards the job instead of finishing it as a shorter document.
      printer.abort();
      p.end();
      return std::unexpected(std::move(*error));
    }
  }
  if (!p.end()) return std::unexpected(std::string("Could not finish print job"));
  return true;
}

std::shared_ptr<PrintService> make_qt_print_service() { return std::make_shared<QtPrintService>(); }

void install_qt_print_service(App& app) { app.set_global(PrintServiceSlot{make_qt_print_service()}); }

}  // namespace platform::ui::qt
