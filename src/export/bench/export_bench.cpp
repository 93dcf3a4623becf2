// PDF export of a long document: 100 pages of text, tables, images and 20
// diagrams, from laid-out pages to the finished file (drawing, SVG forms,
// links and post-processing). Reports the peak resident memory too.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include "export/pdf_writer.h"
#include "platform/image/image.h"

using namespace export_print;

namespace {

// Fills the pixel bytes from their index, with every fourth byte, the alpha, set to 255 for an
// opaque image. The low byte of i * 7 repeats every 256 bytes; mixing in i >> 9, which changes
// every 512, keeps the picture from being one short repeating pattern.
std::string photo(std::uint32_t w, std::uint32_t h) {
  platform::image::Bitmap b{w, h, false, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::size_t i = 0; i < b.bgra.size(); ++i) b.bgra[i] = (i % 4 == 3) ? 255 : static_cast<std::uint8_t>((i * 7) ^ (i >> 9));
  return *platform::image::encode_png(b);
}

// A flowchart-like drawing: boxes, arrows and labels as outlines.
std::string diagram(int k) {
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="500" height="300">)";
  for (int i = 0; i < 12; ++i) {
    // Four columns by three rows: box 5 lands at x = 20 + 1 * 120 = 140 and y = 20 + 1 * 90 = 110.
    int x = 20 + (i % 4) * 120, y = 20 + (i / 4) * 90;
    svg += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
           "\" width=\"100\" height=\"50\" rx=\"6\" fill=\"#eef\" stroke=\"#335\"/>";
    // The arrow spans the 20-unit gap between columns. Its drop of k % 7 varies the markup, so 20
    // diagrams give seven distinct drawings, and diagrams 0 and 7 are identical.
    svg += "<path d=\"M" + std::to_string(x + 100) + " " + std::to_string(y + 25) + " l20 " + std::to_string(k % 7) +
           "\" stroke=\"#335\" fill=\"none\"/>";
    svg += "<path d=\"M" + std::to_string(x + 10) + " " + std::to_string(y + 30) +
           " c5 -10 10 -10 15 0 s10 10 15 0 l5 -8 l5 8 z\" fill=\"#335\"/>";
  }
  return svg + "</svg>";
}

// Places everything at fixed steps without measuring text. y starts at the top of the body and
// decreases, since PDF coordinates grow upwards; heading, lines and table take 24 + 336 + 96 = 456
// points before any picture.
LaidOutDocument long_document() {
  PageGeometry g = page_geometry({PaperKind::A4}, {MarginPreset::Normal});
  LaidOutDocument d;
  d.title = "Benchmark";
  d.font_family = "System";
  d.page_width_mm = g.width_mm;
  d.page_height_mm = g.height_mm;
  d.margin_left_pt = g.margin_left_pt;
  d.margin_right_pt = g.margin_right_pt;
  d.scale = g.scale;
  const std::string image = photo(400, 300);
  const float x = g.margin_left_pt;
  int diagrams = 0;
  for (int p = 0; p < 100; ++p) {
    LaidOutPage page;
    float y = g.body_top_pt;
    page.ops.push_back(TextOp{"Section " + std::to_string(p + 1), "System", 16, {0, 0, 0}, x, y, true, false});
    d.anchors.push_back({"section-" + std::to_string(p + 1), static_cast<std::uint64_t>(p), y});
    y -= 24;
    for (int line = 0; line < 24; ++line, y -= 14) {
      page.ops.push_back(TextOp{"The quick brown fox jumps over the lazy dog, line " + std::to_string(line) +
                                    " of a paragraph with several words.",
                                "System", 10, {0.1f, 0.1f, 0.2f}, x, y, line % 7 == 0, line % 5 == 0});
    }
    // A table of 6 rows and 3 columns.
    for (int r = 0; r < 6; ++r, y -= 16) {
      page.ops.push_back(RectOp{r == 0 ? std::optional<float>(0.93f) : std::nullopt, 0.7f, x, y - 4, 460, 16});
      for (int c = 0; c < 3; ++c)
        page.ops.push_back(TextOp{"Cell " + std::to_string(r) + "." + std::to_string(c), "System", 9, {0, 0, 0},
                                  x + 4 + c * 150, y, r == 0, false});
    }
    // Pages 0, 5, ... 95 get the image. The other pages take diagrams until 20 are used, so the
    // last diagram falls on page index 24.
    if (p % 5 == 0) page.ops.push_back(ImageOp{image, x, y - 160, 200, 150});
    else if (diagrams < 20) {
      page.ops.push_back(SvgOp{diagram(diagrams++), x, y - 200, 333, 200});
    }
    page.ops.push_back(LineOp{x, 80, x + 460, 80, 0.5f, 0.7f});
    // Each link goes one page back: page index 3 points to "section-3", anchored on index 2. The
    // first page has none because no "section-0" anchor exists.
    if (p > 0) d.links.push_back({PdfLinkInternal{"section-" + std::to_string(p)}, static_cast<std::uint64_t>(p), x, 100, x + 50, 110});
    d.pages.push_back(std::move(page));
  }
  return d;
}

void BM_WritePdf100Pages(benchmark::State& state) {
  // Built before the loop, so layout and image encoding stay out of the measured time.
  const LaidOutDocument doc = long_document();
  const FontLocator locate = system_font_locator();
  std::size_t size = 0;
  for (auto _ : state) {
    auto out = write_pdf(doc, {"Header", "Footer", "System"}, locate);
    if (!out) state.SkipWithError(out.error().c_str());
    size = out ? out->size() : 0;
    benchmark::DoNotOptimize(out);
  }
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["pdf_bytes"] = static_cast<double>(size);
  // Linux reports ru_maxrss in kilobytes. The peak covers the whole process, including building
  // the document.
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_WritePdf100Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
