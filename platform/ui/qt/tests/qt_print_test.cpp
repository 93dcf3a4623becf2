// The Qt print path without a printer: paper presets, and pages drawn into a
// PDF file through QPrinter's PDF output.
#include "platform/ui/qt/qt_print.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QApplication>

#include "platform/ui/qt/tests/qt_test_app.h"

namespace platform::ui::qt {
namespace {

namespace fs = std::filesystem;

// Paper sizes go in as millimetres and must come out as a Qt page size id plus an orientation.
// 355.6 x 215.9 is Legal with its sides swapped, so it must be read as Legal turned to Landscape.
// 148 x 210 is A5, yet the case expects Letter: that size is not matched to a preset of its own.
TEST(QtPrint, PaperPresets) {
  struct Case {
    float width, height;
    QPageSize::PageSizeId size;
    QPageLayout::Orientation orientation;
  } cases[] = {
      {210, 297, QPageSize::A4, QPageLayout::Portrait},
      {355.6f, 215.9f, QPageSize::Legal, QPageLayout::Landscape},
      {215.9f, 279.4f, QPageSize::Letter, QPageLayout::Portrait},
      {148, 210, QPageSize::Letter, QPageLayout::Portrait},
  };
  // QPrinter needs an application object to exist before it is constructed.
  testing::qt_app();
  for (const Case& c : cases) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    preset_printer(printer, {"t", c.width, c.height, 1});
    EXPECT_EQ(printer.pageLayout().pageSize().id(), c.size) << c.width << "x" << c.height;
    EXPECT_EQ(printer.pageLayout().orientation(), c.orientation) << c.width << "x" << c.height;
  }
}

// Names a temporary PDF and deletes it on destruction. The process id keeps parallel test
// processes apart, but two instances in one process share the path, so they must not be alive
// together. Declare it before the printer: the printer is then destroyed first, and the file is
// removed after it.
struct PdfOut {
  fs::path path = fs::temp_directory_path() / ("nuv-print-test-" + std::to_string(::getpid()) + ".pdf");
  ~PdfOut() {
    // The error_code overload keeps a file that was never written from throwing out of the
    // destructor.
    std::error_code ec;
    fs::remove(path, ec);
  }
  // A file that cannot be opened gives an empty string, which then fails the caller's check of the
  // content.
  std::string read() const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

// Counts page objects by searching the raw bytes, so it relies on Qt writing them uncompressed and
// with one space. The page tree node "/Type /Pages" begins with the same 11 characters, and the
// 12-character compare leaves it out: a tree with two pages gives three hits and a count of 2.
std::size_t count_pages(const std::string& pdf) {
  std::size_t n = 0;
  for (std::size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1)) {
    if (pdf.compare(at, 12, "/Type /Pages") != 0) ++n;
  }
  return n;
}

// The last two arguments of send_pages are a 1-based, inclusive page range, while the painter gets
// 0-based indexes: pages 2 to 3 of 5 arrive as 1 and 2.
TEST(QtPrint, SendsTheChosenPagesWithVectorText) {
  testing::qt_app();
  PdfOut out;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(out.path.string()));
  const PrintRequest request{"Report", 210, 297, 5};
  preset_printer(printer, request);
  std::vector<std::uint32_t> drawn;
  const std::uint8_t pixel[4] = {0, 0, 255, 255};
  PrintResult result = send_pages(printer, request,
                                  [&](std::uint32_t index, PrintCanvas& canvas) -> std::optional<std::string> {
                                    drawn.push_back(index);
                                    EXPECT_GT(canvas.resolution().width, 72);
                                    if (auto e = canvas.text({"Page text", "Sans", 12, {72, 100}, {}, false, false}))
                                      return e;
                                    if (auto e = canvas.line({72, 110}, {500, 110}, 0.5f, {0.8f, 0.8f, 0.8f}))
                                      return e;
                                    if (auto e = canvas.rect({{72, 120}, {100, 50}}, PrintColor{0.9f, 0.9f, 0.9f},
                                                             PrintColor{}, 0.5f))
                                      return e;
                                    return canvas.image(pixel, 1, 1, {{72, 200}, {20, 20}});
                                  },
                                  2, 3);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_TRUE(*result);
  EXPECT_EQ(drawn, (std::vector<std::uint32_t>{1, 2}));
  const std::string pdf = out.read();
  ASSERT_TRUE(pdf.starts_with("%PDF-"));
  EXPECT_EQ(count_pages(pdf), 2u);
  // FontFile2 is the PDF key for an embedded TrueType program, so this also depends on "Sans"
  // resolving to a TrueType font.
  EXPECT_NE(pdf.find("/FontFile2"), std::string::npos) << "text is drawn with an embedded font, not as pixels";
}

// Pages 1 to 3 are asked for, but the first painter error ends the job and comes back unchanged,
// so the count stops at 1. The range 2 to 4 runs past the 3 pages and is refused before the
// painter is called, so the count stays at 1.
TEST(QtPrint, FailuresStopTheJob) {
  testing::qt_app();
  PdfOut out;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(out.path.string()));
  const PrintRequest request{"Report", 210, 297, 3};
  int calls = 0;
  auto failing = [&](std::uint32_t, PrintCanvas&) -> std::optional<std::string> {
    ++calls;
    return "Could not decode print image: broken";
  };
  EXPECT_EQ(send_pages(printer, request, failing, 1, 3), std::unexpected(std::string("Could not decode print image: broken")));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(send_pages(printer, request, failing, 2, 4), std::unexpected(std::string(kInvalidPrintRange)));
  EXPECT_EQ(calls, 1);
}

// Gives up silently after ten seconds, so callers must check their condition again before they use
// a result.
void run_until(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

QPrintDialog* open_print_dialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QPrintDialog*>(w); d && d->isVisible()) return d;
  return nullptr;
}

TEST(QtPrint, DialogOutcomes) {
  testing::qt_app();
  auto service = make_qt_print_service();
  // Atomic because the painter increments it on the printer's thread while the test reads it here.
  std::atomic<int> painted{0};
  auto painter = [&](std::uint32_t, PrintCanvas& canvas) -> std::optional<std::string> {
    ++painted;
    return canvas.text({"Printed", "Sans", 11, {72, 72}, {}, false, false});
  };

  // Canceling the dialog prints nothing.
  auto canceled = service->print(1, {"Report", 210, 297, 2}, painter);
  // No events are processed between print() and this lookup, so the first dialog has to be visible
  // by the time print() returns.
  QPrintDialog* dialog = open_print_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->maxPage(), 2);
  dialog->reject();
  run_until([&] { return canceled.is_ready(); });
  ASSERT_TRUE(canceled.is_ready());
  EXPECT_EQ(canceled.result(), PrintResult(false));
  EXPECT_EQ(painted, 0);

  // Accepted: the pages are drawn on the printer's own thread.
  PdfOut out;
  auto printed = service->print(1, {"Report", 210, 297, 2}, painter);
  run_until([] { return open_print_dialog() != nullptr; });
  dialog = open_print_dialog();
  ASSERT_NE(dialog, nullptr);
  dialog->printer()->setOutputFileName(QString::fromStdString(out.path.string()));
  dialog->done(QDialog::Accepted);  // keeps the PDF output set above
  run_until([&] { return printed.is_ready(); });
  ASSERT_TRUE(printed.is_ready());
  EXPECT_EQ(printed.result(), PrintResult(true));
  EXPECT_EQ(painted, 2);
  EXPECT_EQ(count_pages(out.read()), 2u);
}

}  // namespace
}  // namespace platform::ui::qt
