// Printing through a headless main window and the recording print service:
// the pages handed to the service, the dialog's outcomes and the failures
// as statuses, and the drawing of single pages on the canvas.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "editor_app/tests/window.h"
#include "editor_app_export/export_app.h"
#include "editor_app_export/print.h"
#include "export/print_furniture.h"
#include "platform/image/image.h"
#include "platform/ui/test/test_print.h"

namespace nuv::editor_app::testing {
namespace {

namespace ex = export_print;
namespace fs = std::filesystem;
namespace ep = ::export_print;
using platform::ui::PrintColor;
using platform::ui::PrintText;
using platform::ui::test::PrintedCall;
using platform::ui::test::PrintedImage;
using platform::ui::test::PrintedLine;
using platform::ui::test::PrintedRect;
using platform::ui::test::TestPrintService;

// The texts drawn on a printed page, in order.
std::vector<std::string> texts(const std::vector<PrintedCall>& calls) {
  std::vector<std::string> out;
  for (const PrintedCall& c : calls) {
    if (const auto* t = std::get_if<PrintText>(&c)) out.push_back(t->text);
  }
  return out;
}

class PrintFixture : public ::testing::Test, public WindowFixture {
 public:
  // The recording service goes into the app's global slot, where print jobs find it; the fixture
  // keeps a share of it to read the jobs afterwards. service has its initializer below, and
  // members are built before this body runs, so the slot gets a live service.
  PrintFixture() {
    std::string pattern = (fs::temp_directory_path() / "nuv-print-job-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    app.app().set_global(platform::ui::PrintServiceSlot{service});
    ex::install_print(app.app());
  }
  ~PrintFixture() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void open_file(const std::string& text) {
    const std::string path = (dir / "report.md").string();
    std::ofstream(path, std::ios::binary) << text;
    open(text, path);
  }
  void print() {
    win->update([&](EditorApp& e, Window& w, Context<EditorApp>& cx) {
      app.app().global<EditorAppHooks>().start_print(e, w, cx);
    });
    app.run_until_parked();
  }
  // The pages PDF export lays out for the window now.
  ep::LaidOutDocument pdf_pages() {
    // The layout needs the window's context, so it is made inside an update and carried out
    // through an optional. A failed layout marks the test as failed but does not stop it: the
    // caller gets a document without pages and has to check for pages before it indexes them.
    std::optional<ep::LaidOutDocument> out;
    win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
      auto laid = ep::layout_pages(ex::pdf_layout_input(e, window, cx), cx.app().text_system());
      if (laid) out = std::move(*laid);
    });
    EXPECT_TRUE(out);
    return out ? *out : ep::LaidOutDocument{};
  }
  std::string status() const { return w().status_message; }
  std::shared_ptr<TestPrintService> service = std::make_shared<TestPrintService>();
  fs::path dir;
};

std::string long_document() {
  std::string md = "# Quarterly report\n\n";
  for (int i = 0; i < 120; ++i) md += "Paragraph " + std::to_string(i) + " of the report with some words.\n\n";
  return md;
}

TEST_F(PrintFixture, SendsThePdfPagesWithFurniture) {
  open_file(long_document());
  win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) {
    e.footer_input.update(cx.app(), [](auto& input, auto&) { input.text = "Confidential"; });
  });
  // Laid out after the footer is set and before printing, so it describes the same content the job
  // will see. The PDF layout has no print furniture yet; adding it here gives the ops the printed
  // pages are compared with.
  ep::LaidOutDocument expected = pdf_pages();
  ASSERT_GE(expected.pages.size(), 3u);
  ep::add_print_furniture(expected);
  const std::string n = std::to_string(expected.pages.size());

  print();
  EXPECT_EQ(status(), ex::kPrinted);
  EXPECT_EQ(w().status_kind, std::uint8_t(StatusKind::Success));
  ASSERT_EQ(service->jobs().size(), 1u);
  const TestPrintService::Job& job = service->jobs()[0];
  EXPECT_EQ(job.window, w().window_id);
  EXPECT_EQ(job.request.title, expected.title);
  EXPECT_EQ(job.request.page_width_mm, expected.page_width_mm);
  EXPECT_EQ(job.request.page_height_mm, expected.page_height_mm);
  ASSERT_EQ(job.request.page_count, expected.pages.size());
  ASSERT_EQ(job.pages.size(), expected.pages.size());
  // Page sizes are in millimetres and ops in points, 72 to the inch of 25.4 mm, which is about
  // 2.83465 points per millimetre. A page 297 mm high comes to about 841.9 points.
  const float height = expected.page_height_mm * 2.83465f;
  for (std::size_t i = 0; i < job.pages.size(); ++i) {
    // Every non-empty text op of the PDF page, furniture included, in order.
    std::vector<std::string> want;
    for (const ep::PageOp& op : expected.pages[i].ops) {
      if (const auto* t = std::get_if<ep::TextOp>(&op); t && !t->text.empty()) want.push_back(t->text);
    }
    const std::vector<std::string> got = texts(job.pages[i].calls);
    EXPECT_EQ(got, want) << "page " << i + 1;
    // The sizes are unsigned, so size() - 2 would wrap round on a page with fewer than two texts.
    // The furniture is drawn last: first the footer text, then the page number.
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[got.size() - 2], "Confidential");
    EXPECT_EQ(got.back(), "Page " + std::to_string(i + 1) + " of " + n);
  }
  // The first text (the title) is placed at its PDF point, measured from the top.
  const auto& title = std::get<PrintText>(job.pages[0].calls.front());
  const auto& op = std::get<ep::TextOp>(expected.pages[0].ops.front());
  // PDF points count up from the bottom edge and the printer's down from the top, so y becomes
  // height minus y: a baseline at 700 on an 800 point page is printed at 100.
  EXPECT_EQ(title.baseline, (platform::ui::Point{op.x, height - op.y}));
  EXPECT_EQ(title.size, op.size);
}

// The lowest point an operation draws at (points from the page's bottom).
float lowest(const ep::PageOp& op) {
  // A line is measured by its lower end, and its stroke width is not counted. Text is taken to
  // reach a quarter of its size below the baseline, so 12 point text at 59 goes down to 56.
  // Pictures, diagrams and rectangles keep their lower edge in y.
  return std::visit(
      [](const auto& o) -> float {
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, ep::LineOp>) {
          return std::min(o.y1, o.y2);
        } else if constexpr (std::is_same_v<T, ep::TextOp>) {
          return o.y - 0.25f * o.size;  // the descenders below the baseline
        } else {
          return o.y;
        }
      },
      op);
}

#if defined(NUV_PDFTOTEXT_TOOL) && defined(NUV_PDFTOPPM_TOOL)
std::string run_tool(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), p)) out.append(buffer.data(), n);
  ::pclose(p);
  return out;
}
#endif

// A diagram, a picture or a table that would end below the last line a page
// holds goes to the next page whole, in Pages and in Flow alike: nothing is
// drawn in the band the page furniture uses. The item is moved down the page
// by the paragraphs before it until it no longer fits.
TEST_F(PrintFixture, ItemsNearAPageEndStayAboveTheBottomMargin) {
  {
    // A tall picture: 100 x 300 pixels, one colour.
    platform::image::Bitmap b{100, 300, false, std::vector<std::uint8_t>(100 * 300 * 4, 0)};
    for (std::size_t i = 3; i < b.bgra.size(); i += 4) b.bgra[i] = 255;
    std::ofstream(dir / "tall.png", std::ios::binary) << *platform::image::encode_png(b);
  }
  const std::vector<std::string> labels = {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"};
  std::string diagram = "```mermaid\nflowchart TD\n";
  for (std::size_t i = 0; i + 1 < labels.size(); ++i)
    diagram += "  N" + std::to_string(i) + "[" + labels[i] + "] --> N" + std::to_string(i + 1) + "[" + labels[i + 1] +
               "]\n";
  diagram += "```\n";
  std::string table = "| Name | Value |\n|---|---|\n";
  for (int r = 0; r < 14; ++r) table += "| row " + std::to_string(r) + " | some words in a cell |\n";
  struct Item {
    std::string what, markdown;
  } items[] = {{"diagram", diagram}, {"picture", "![](tall.png \"nuv-width=60%\")\n"}, {"table", table}};

  for (const Item& item : items) {
    for (ViewMode mode : {ViewMode::Pages, ViewMode::Flow}) {
      // Limits the reading back by the PDF tools to one layout for each item and mode; the check
      // on the ops runs for all nine paragraph counts from 0 to 24. It holds the description of
      // that layout, and staying empty fails the test after the loop.
      std::optional<std::string> pdf_checked;
      for (int before = 0; before <= 24; before += 3) {
        std::string md = "# Report\n\n";
        for (int i = 0; i < before; ++i) md += "Paragraph " + std::to_string(i) + " of the report with some words.\n\n";
        md += item.markdown + "\nAfter the item.\n";
        open_file(md);
        app.run_until_parked();
        win->update([&](EditorApp& e, Window&, Context<EditorApp>&) { e.view_mode = mode; });
        const std::string where = item.what + (mode == ViewMode::Flow ? " in Flow" : " in Pages") + " after " +
                                  std::to_string(before) + " paragraphs";
        const ep::LaidOutDocument laid = pdf_pages();
        ASSERT_FALSE(laid.pages.empty()) << where;
        // The lowest point allowed, in points from the page's bottom and scaled with the document.
        // Half a point of rounding is tolerated: at scale 1 nothing may reach below 55.5, so the
        // baseline of 12 point text stays at 58.5 or higher.
        const float margin = 56.0f * laid.scale;
        for (std::size_t p = 0; p < laid.pages.size(); ++p)
          for (const ep::PageOp& op : laid.pages[p].ops)
            ASSERT_GE(lowest(op), margin - 0.5f) << where << ", page " << p + 1 << ", op " << op.index();

        // Once, where the item first reaches the second page (moved there
        // whole, or a table split): the PDF read back by the PDF tools.
        if (pdf_checked || laid.pages.size() < 2) continue;
        // Two pages alone do not show that the item moved, as paragraphs or the closing line may
        // have made the second one. A diagram counts as an SvgOp, a picture as an ImageOp, and a
        // table by a cell text such as row 7.
        bool item_on_second = false;
        for (const ep::PageOp& op : laid.pages[1].ops) {
          if (std::holds_alternative<ep::SvgOp>(op) || std::holds_alternative<ep::ImageOp>(op)) item_on_second = true;
          if (const auto* t = std::get_if<ep::TextOp>(&op); t && t->text.starts_with("row ")) item_on_second = true;
        }
        if (!item_on_second) continue;
        pdf_checked = where;
#if defined(NUV_PDFTOTEXT_TOOL) && defined(NUV_PDFTOPPM_TOOL)
        std::optional<std::expected<std::string, std::string>> bytes;
        win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
          bytes = ex::render_window_pdf(e, window, cx);
        });
        ASSERT_TRUE(bytes && *bytes) << where;
        const fs::path pdf = dir / "items.pdf";
        std::ofstream(pdf, std::ios::binary) << **bytes;
        // Every line of text is there to read (the diagram's labels are
        // drawn as outlines, which the band check below covers).
        const std::string text = run_tool(std::string(NUV_PDFTOTEXT_TOOL) + " '" + pdf.string() + "' -");
        std::vector<std::string> lines = {"After the item."};
        for (int i = 0; i < before; ++i) lines.push_back("Paragraph " + std::to_string(i) + " of the report");
        if (item.what == "table")
          for (int r = 0; r < 14; ++r) lines.push_back("row " + std::to_string(r));
        for (const std::string& line : lines) EXPECT_NE(text.find(line), std::string::npos) << where << ": " << line;
        // 72 dots per inch: one pixel per point. The band between the
        // footer's line and the body's lowest line is blank on every page.
        const fs::path prefix = dir / "items-page";
        run_tool(std::string(NUV_PDFTOPPM_TOOL) + " -r 72 -gray '" + pdf.string() + "' '" + prefix.string() + "'");
        std::size_t pages_seen = 0;
        for (const auto& entry : fs::directory_iterator(dir)) {
          const std::string name = entry.path().filename().string();
          if (!name.starts_with("items-page") || !name.ends_with(".pgm")) continue;
          ++pages_seen;
          std::ifstream in(entry.path(), std::ios::binary);
          // A binary PGM has its magic, width, height and maximum as text, then a single
          // whitespace byte, then one byte a pixel. get() takes exactly that byte; skipping
          // whitespace instead could swallow pixels that happen to have such a value.
          std::string magic;
          int width = 0, height = 0, max = 0;
          in >> magic >> width >> height >> max;
          in.get();
          std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
          in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
          ASSERT_EQ(magic, "P5") << name;
          // Rows count from the top. On a page 842 pixels high with a margin of 56, the rows 787
          // to 807 must be blank; the footer's line and text lie below them. Values over 240 count
          // as blank.
          const int band_top = height - static_cast<int>(margin) + 1, band_bottom = height - 34;
          for (int y = band_top; y < band_bottom; ++y)
            for (int x = 0; x < width; ++x)
              ASSERT_GT(pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)],
                        240)
                  << where << ", " << name << " is drawn on at " << x << ", " << y;
          // Removed after its check, or the pages of this PDF would be counted again with those of
          // the next one.
          fs::remove(entry.path());
        }
        EXPECT_EQ(pages_seen, laid.pages.size()) << where;
#endif
      }
      EXPECT_TRUE(pdf_checked) << item.what << ": never moved to the next page";
    }
  }
}

TEST_F(PrintFixture, PageRangeKeepsTheDocumentsPageNumbers) {
  open_file(long_document());
  const std::size_t count = pdf_pages().pages.size();
  ASSERT_GE(count, 3u);
  // The range counts pages from 1 and includes both ends, so 2 to 3 gives two printed pages. Their
  // numbers and the total still come from the whole document, which is why the count is taken from
  // the full layout.
  service->answer({.range = std::pair<std::uint32_t, std::uint32_t>{2, 3}});
  print();
  EXPECT_EQ(status(), ex::kPrinted);
  const auto& pages = service->jobs().at(0).pages;
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(texts(pages[0].calls).back(), "Page 2 of " + std::to_string(count));
  EXPECT_EQ(texts(pages[1].calls).back(), "Page 3 of " + std::to_string(count));
}

TEST_F(PrintFixture, OutcomesBecomeTheStatus) {
  struct Case {
    const char* name;
    TestPrintService::Answer answer;
    std::string status;
    StatusKind kind;
  } cases[] = {
      {"canceled in the dialog", {.cancel = true}, std::string(ex::kPrintingCanceled), StatusKind::Warning},
      {"range past the end", {.range = std::pair<std::uint32_t, std::uint32_t>{1, 99}}, "Invalid print page range",
       StatusKind::Failure},
      {"drawing fails", {.fail_at = 2, .failure = "Could not draw printer text: device gone"},
       "Could not draw printer text: device gone", StatusKind::Failure},
  };
  open_file("# Short\n\nOne page.\n");
  for (const Case& c : cases) {
    service->answer(c.answer);
    // Every result closes the window's print dialog.
    win->update([](EditorApp& e, Window&, Context<EditorApp>&) { e.print_dialog_open = true; });
    print();
    EXPECT_EQ(status(), c.status) << c.name;
    EXPECT_EQ(w().status_kind, std::uint8_t(c.kind)) << c.name;
    EXPECT_FALSE(w().print_dialog_open) << c.name;
  }
  // The failing job stopped at its third call.
  const auto& failed = service->jobs().back();
  ASSERT_EQ(failed.pages.size(), 1u);
  // fail_at counts from zero: with 2, the calls 0 and 1 are recorded and the next one fails.
  EXPECT_EQ(failed.pages[0].calls.size(), 2u);
}

TEST_F(PrintFixture, StopsBeforeTheDialog) {
  // Declining the limitation review: no job, the export-canceled warning.
  open_file("Logo ![i](data:image/png;base64,AAAA) inline.\n");
  app.dialogs().answer_message(1);
  print();
  EXPECT_EQ(status(), ex::kExportCanceled);
  EXPECT_TRUE(service->jobs().empty());

  // A layout failure is reported with the layout's own text.
  open_file("![Logo](nowhere.png)\n");
  print();
  EXPECT_TRUE(status().starts_with("PDF/Print stopped: Image unavailable: Logo.")) << status();
  EXPECT_EQ(w().status_kind, std::uint8_t(StatusKind::Failure));
  EXPECT_TRUE(service->jobs().empty());

  // Without a print service.
  app.app().set_global(platform::ui::PrintServiceSlot{});
  open_file("# Short\n");
  print();
  EXPECT_EQ(status(), ex::kPrintingUnavailable);
}

TEST(PrintPage, DrawsOpsFromTheTopLeft) {
  // Positions are flipped on an 800 point page: the baseline at 700 goes to 100, the line at 36 to
  // 764, and the rectangle with its lower edge at 100 and height 20 gets its top at 680. Serif
  // comes out as Times New Roman, the emoji family as Symbola, and a gray of 0.8 as three equal
  // channels.
  ep::LaidOutPage page;
  page.ops.push_back(ep::TextOp{"", "Serif", 12, {0, 0, 0}, 10, 20});
  page.ops.push_back(ep::TextOp{"Hi", "Serif", 12, {1, 0, 0}, 10, 700, true});
  page.ops.push_back(ep::TextOp{"\xF0\x9F\x98\x80", std::string(ep::kEmojiFamily), 12, {0, 0, 0}, 40, 700});
  page.ops.push_back(ep::LineOp{10, 36, 200, 36, 0.5f, 0.8f});
  page.ops.push_back(ep::RectOp{0.9f, std::nullopt, 10, 100, 50, 20});
  platform::ui::test::RecordingPrintCanvas canvas({600, 600}, std::nullopt, "");
  ASSERT_EQ(ex::draw_print_page(page, 800, canvas), std::nullopt);
  ASSERT_EQ(canvas.calls.size(), 4u);  // the empty text draws nothing
  EXPECT_EQ(std::get<PrintText>(canvas.calls[0]),
            (PrintText{"Hi", "Times New Roman", 12, {10, 100}, {1, 0, 0}, true, false}));
  EXPECT_EQ(std::get<PrintText>(canvas.calls[1]).family, "Symbola");
  EXPECT_EQ(std::get<PrintedLine>(canvas.calls[2]), (PrintedLine{{10, 764}, {200, 764}, 0.5f, {0.8f, 0.8f, 0.8f}}));
  EXPECT_EQ(std::get<PrintedRect>(canvas.calls[3]),
            (PrintedRect{{{10, 680}, {50, 20}}, PrintColor{0.9f, 0.9f, 0.9f}, std::nullopt, 0.5f}));
}

TEST(PrintPage, PicturesAreFlattenedOntoWhite) {
  // A 1x1 SVG square drawn into a 72 pt box on a 600 dpi printer.
  ep::LaidOutPage page;
  page.ops.push_back(ep::SvgOp{
      "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect width='10' height='10' "
      "fill='#0000ff'/></svg>",
      0, 0, 72, 72});
  // These bytes cannot be decoded. Ops are drawn in order and the first failure ends the page, so
  // the diagram before it is already recorded when the error comes back.
  page.ops.push_back(ep::ImageOp{"not an image", 0, 0, 10, 10});
  platform::ui::test::RecordingPrintCanvas canvas({600, 600}, std::nullopt, "");
  const std::optional<std::string> error = ex::draw_print_page(page, 800, canvas);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->starts_with(ex::kCouldNotDecodeImage)) << *error;
  ASSERT_EQ(canvas.calls.size(), 1u);
  const auto& image = std::get<PrintedImage>(canvas.calls[0]);
  // The 72 point box is one inch, so at 600 dots an inch the bitmap is 600 pixels wide and high.
  // Its top is 800 - 72 = 728, and the blue fill reads 255, 0, 0, 255 because the bytes run blue,
  // green, red, alpha.
  EXPECT_EQ(image.width, 600u);
  EXPECT_EQ(image.height, 600u);
  EXPECT_EQ(image.bounds, (platform::ui::Bounds{{0, 728}, {72, 72}}));
  EXPECT_EQ((std::vector<std::uint8_t>(image.bgra.begin(), image.bgra.begin() + 4)),
            (std::vector<std::uint8_t>{255, 0, 0, 255}));
}

TEST(PrintPage, CompositeAndDiagramScale) {
  // Each result channel is the colour already weighted by alpha, plus 255 minus alpha. For
  // half-transparent red, 128 + 127 gives 255 and 0 + 127 gives 127; a straight 255 weighted by
  // 128 / 255 comes to the same 128. Straight colour bytes under alpha 0 drop out, and white
  // remains.
  struct Case {
    std::vector<std::uint8_t> bgra;
    bool premultiplied;
    std::vector<std::uint8_t> want;
  } cases[] = {
      {{0, 0, 128, 128}, true, {127, 127, 255, 255}},   // red at half alpha
      {{0, 0, 255, 128}, false, {127, 127, 255, 255}},  // the same, straight
      {{9, 9, 9, 0}, false, {255, 255, 255, 255}},      // transparent: white
      {{0, 0, 0, 0}, true, {255, 255, 255, 255}},
      {{10, 20, 30, 255}, true, {10, 20, 30, 255}},  // opaque: unchanged
  };
  for (const Case& c : cases) {
    platform::image::Bitmap b{1, 1, c.premultiplied, c.bgra};
    EXPECT_EQ(ex::composite_on_white(b), c.want);
  }
  // Pixels needed for the box, divided by the diagram's size. 72 points at 600 dots an inch are
  // 600 pixels, and over 100 that is 6.
  EXPECT_DOUBLE_EQ(ex::diagram_bitmap_scale(100, 100, 72, 72, {600, 600}), 6);
  // The box asks for 6000 pixels, a scale of 60, but the bitmap's side is held at 4096 pixels, so
  // 40.96 comes out.
  EXPECT_DOUBLE_EQ(ex::diagram_bitmap_scale(100, 100, 720, 720, {600, 600}), 40.96);
  // The axes differ here: 300 / 100 is 3 across and 600 / 50 is 12 down, and the larger one is
  // taken.
  EXPECT_DOUBLE_EQ(ex::diagram_bitmap_scale(100, 50, 72, 72, {300, 600}), 600.0 / 72 * 72 / 50);
}

}  // namespace
}  // namespace nuv::editor_app::testing
