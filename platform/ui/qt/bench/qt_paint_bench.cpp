// Painting a document-like 1280x850 frame with QPainter, and rasterizing a
// 200-node diagram SVG at 2x.
#include <benchmark/benchmark.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <string>

#include "platform/svg/svg.h"
#include "platform/ui/bench/diagram_layer.h"
#include "platform/text/text_system.h"
#include "platform/ui/qt/qt_painter.h"
#include "platform/ui/canvas.h"
#include "platform/ui/style.h"

using namespace platform::ui;

namespace {

// Creates the Qt application on the first call and returns the same one afterwards.
// QGuiApplication keeps references to argc and argv, so both are static and outlive it; the object
// is never deleted.
QGuiApplication& gui() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    // Qt picks its platform plugin in the constructor, so the variable has to be set before it; no
    // display is needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
  }();
  return *app;
}

using platform::ui::bench::diagram_layer;

// Builds the frame back to front: page, title strip and sidebar first, then sidebar entries, then
// blocks down the column from x = 280.
Scene document_scene(platform::text::TextSystem& text) {
  Scene scene;
  Bounds all{{0, 0}, {1280, 850}};
  auto add = [&](auto kind) { scene.primitives.push_back(Primitive{kind, all, 1}); };
  add(QuadPrimitive{all, rgb(0xfafafa), kTransparent, {}, {}});
  add(QuadPrimitive{{{0, 0}, {1280, 34}}, rgb(0xe8e8ec), rgb(0xc8c8d0), {0, 0, 1, 0}, {}});
  add(QuadPrimitive{{{0, 34}, {240, 816}}, rgb(0xf0f0f3), rgb(0xd0d0d8), {0, 1, 0, 0}, {}});
  const std::string para =
      "Markdown paragraphs wrap across the page with emphasis, code spans and links; "
      "each line is shaped once and painted as glyph runs from the font files.";
  platform::text::TextRun body{para.size(), {"DejaVu Sans", 400, false}, rgb(0x202020), std::nullopt, std::nullopt, std::nullopt};
  auto lines = text.shape(para, 15, std::span(&body, 1), 960.f);
  std::string item = "Sidebar entry with a file name.md";
  platform::text::TextRun side{item.size(), {"DejaVu Sans", 400, false}, rgb(0x404040), std::nullopt, std::nullopt, std::nullopt};
  auto side_line = text.shape(item, 13, std::span(&side, 1), std::nullopt);
  // Thirty entries 26 apart reuse one shaped line; the last starts at 44 + 29 * 26 = 798 and ends
  // at 818, inside the 850 high frame.
  for (int i = 0; i < 30; ++i)
    add(TextPrimitive{{16, 44 + 26.f * static_cast<float>(i)}, 20, side_line->front(), {}});
  // Paragraphs with bold, link and inline-code runs, headings, list items
  // with bullets, and code blocks on shadowed panels.
  std::string rich = "A paragraph with bold words, a link to the docs and inline code spans that wraps at the column.";
  platform::text::Font regular{"DejaVu Sans", 400, false}, bold{"DejaVu Sans", 700, false}, mono{"DejaVu Sans Mono", 400, false};
  std::vector<platform::text::TextRun> runs = {
      {17, regular, rgb(0x202020), std::nullopt, std::nullopt, std::nullopt},
      {10, bold, rgb(0x202020), std::nullopt, std::nullopt, std::nullopt},
      {3, regular, rgb(0x202020), std::nullopt, std::nullopt, std::nullopt},
      {16, regular, rgb(0x2060c0), std::nullopt, platform::text::Underline{rgb(0x2060c0), 1, false}, std::nullopt},
      {4, regular, rgb(0x202020), std::nullopt, std::nullopt, std::nullopt},
      {11, mono, rgb(0x803030), rgb(0xeeeef2), std::nullopt, std::nullopt},
  };
  // Run lengths count bytes and must add up to the string's size. The six runs take 61 of the 95
  // bytes, so the closing run gets 34; runs longer than the text would wrap this unsigned
  // subtraction.
  size_t used = 0;
  for (auto& r : runs) used += r.len;
  runs.push_back({rich.size() - used, regular, rgb(0x202020), std::nullopt, std::nullopt, std::nullopt});
  auto rich_lines = text.shape(rich, 15, runs, 940.f);
  std::string heading = "Section heading";
  platform::text::TextRun hr{heading.size(), bold, rgb(0x101010), std::nullopt, std::nullopt, std::nullopt};
  auto heading_line = text.shape(heading, 24, std::span(&hr, 1), std::nullopt);
  std::string code = "for (auto& block : document.blocks()) render(block, window);";
  platform::text::TextRun cr{code.size(), mono, rgb(0x303050), std::nullopt, std::nullopt, std::nullopt};
  auto code_line = text.shape(code, 13, std::span(&cr, 1), std::nullopt);
  float y = 50;
  // The height is tested only before a block starts, so the last block may run past the bottom
  // edge. Each case advances y, which is what ends the loop.
  for (int block = 0; y < 850; ++block) {
    // Six blocks repeat: a heading, three pairs of plain and rich paragraphs, a code panel, and a
    // three-item list.
    switch (block % 6) {
      case 0:
        add(TextPrimitive{{280, y}, 32, heading_line->front(), {}});
        y += 40;
        break;
      case 4: {
        // The shadow goes in before its panel, and the panel before its text. Four 18 high lines
        // starting 8 down end at y + 80, within the 90 high panel; the step of 100 leaves a gap of
        // 10.
        add(ShadowPrimitive{{{280, y}, {960, 90}}, Corners::all(6), BoxShadow{rgba(0x00000030), {0, 2}, 6, 0}});
        add(QuadPrimitive{{{280, y}, {960, 90}}, rgb(0xf4f4f8), rgb(0xdddde4), Edges::all(1), Corners::all(6)});
        for (int i = 0; i < 4; ++i) add(TextPrimitive{{296, y + 8 + 18.f * static_cast<float>(i)}, 18, code_line->front(), {}});
        y += 100;
        break;
      }
      case 5:
        for (int i = 0; i < 3; ++i) {
          float cy = y + 11;
          // A filled 6x6 square centered on cy, the middle of the 22 high row, serves as the
          // bullet, so list items exercise path filling too.
          add(PathPrimitive{{{286, cy - 3}, {292, cy - 3}, {292, cy + 3}, {286, cy + 3}}, true, rgb(0x404040), std::nullopt, 1});
          add(TextPrimitive{{300, y}, 22, side_line->front(), {}});
          y += 22;
        }
        y += 10;
        break;
      default:
        add(TextPrimitive{{280, y}, 22, lines->front(), {}});
        // Wrapping decides the height: a paragraph of one row advances y by 30, one of two rows by
        // 52.
        y += 22.f * static_cast<float>(lines->front()->row_count()) + 8;
        add(TextPrimitive{{280, y}, 22, rich_lines->front(), {}});
        y += 22.f * static_cast<float>(rich_lines->front()->row_count()) + 12;
    }
  }
  return scene;
}

// Arg: the device pixel ratio (1 or 2).
void BM_PaintDocumentFrame(benchmark::State& state) {
  // Must come first: Qt's font handling needs a live QGuiApplication.
  gui();
  auto text = platform::text::make_system_text_system();
  // Shaping and scene building stay outside the loop, so only painting is timed.
  Scene scene = document_scene(*text);
  qt::ScenePainter painter(text, nullptr);
  int scale = static_cast<int>(state.range(0));
  QImage img(1280 * scale, 850 * scale, QImage::Format_ARGB32_Premultiplied);
  // Scene coordinates stay 1280x850 while the pixels grow: at scale 2 the image is 2560x1700 and
  // one unit covers two pixels each way.
  img.setDevicePixelRatio(scale);
  for (auto _ : state) {
    QPainter p(&img);
    painter.paint(p, scene, static_cast<float>(scale));
    // Ends painting before the pixels are read, and keeps the cost of finishing inside the timed
    // iteration.
    p.end();
    benchmark::DoNotOptimize(img.constBits());
  }
  state.counters["primitives"] = static_cast<double>(scene.primitives.size());
}
BENCHMARK(BM_PaintDocumentFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Lays nodes out in rows of 20, 58 apart across and 86 down. Node 37 is column 17 of row 1, at x =
// 1006, y = 106; with 200 nodes the last box ends at 1170, 834, inside the 1200x900 view.
std::string diagram_svg(int nodes) {
  std::string s = R"(<svg xmlns="http://www.w3.org/2000/svg" width="1200" height="900" viewBox="0 0 1200 900">)";
  for (int i = 0; i < nodes; ++i) {
    int x = 20 + (i % 20) * 58, y = 20 + (i / 20) * 86;
    // Links a node to its right neighbor across the 10 unit gap. Node 19 ends its row (20 % 20 is
    // 0) and gets no link, nor does the very last node.
    if (i + 1 < nodes && (i + 1) % 20)
      s += "<path d=\"M" + std::to_string(x + 48) + " " + std::to_string(y + 20) + " L" + std::to_string(x + 58) + " " +
           std::to_string(y + 20) + "\" stroke=\"#333\" fill=\"none\"/>";
    s += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
         "\" width=\"48\" height=\"40\" rx=\"4\" fill=\"#eef\" stroke=\"#336\"/>";
    s += "<text x=\"" + std::to_string(x + 24) + "\" y=\"" + std::to_string(y + 20) +
         "\" font-family=\"DejaVu Sans\" font-size=\"10\" text-anchor=\"middle\" dominant-baseline=\"central\">N" +
         std::to_string(i) + "</text>";
  }
  return s + "</svg>";
}

void BM_RasterizeDiagramSvg2x(benchmark::State& state) {
  std::string svg = diagram_svg(200);
  for (auto _ : state) {
    // Starts from the SVG text in each iteration; 2400x1800 is twice the document's own size.
    auto bm = platform::svg::rasterize(svg, 2400, 1800);
    benchmark::DoNotOptimize(bm);
  }
}
BENCHMARK(BM_RasterizeDiagramSvg2x)->Unit(benchmark::kMillisecond);

}  // namespace

// Painting a panned canvas of 2,000 paths (the flattened paths are reused;
// only their transform changes) into a 1280x850 frame.
void BM_PaintPannedCanvas2000Paths(benchmark::State& state) {
  gui();
  // The scene holds one quad and paths but no text, so the fake text system is enough.
  platform::ui::qt::ScenePainter painter(platform::text::make_fake_text_system(), nullptr);
  auto layer = diagram_layer();
  QImage img(1280, 850, QImage::Format_ARGB32_Premultiplied);
  Bounds all{{0, 0}, {1280, 850}};
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    // Counting before use makes the first offset (-1, -1). Frame 250 gives (-50, 0); neighboring
    // frames always differ, so each one is painted at a new offset.
    Transform t = Transform::translate(-static_cast<float>(frame % 200), -static_cast<float>(frame % 50));
    Scene scene;
    scene.primitives.push_back(Primitive{QuadPrimitive{all, rgb(0xffffff), kTransparent, {}, {}}, all, 1});
    for (const PathPrimitive& prim : layer->primitives(1)) {
      // The layer's primitives are read-only here, so each is copied before its transform is set;
      // that copying is part of the measured time.
      PathPrimitive p = prim;
      p.transform = t;
      scene.primitives.push_back(Primitive{std::move(p), all, 1});
    }
    QPainter p(&img);
    painter.paint(p, scene, 1);
    p.end();
    benchmark::DoNotOptimize(img.constBits());
  }
}
BENCHMARK(BM_PaintPannedCanvas2000Paths)->Unit(benchmark::kMillisecond);

// Supplies main, which runs the benchmarks registered above. Its flags do not reach Qt, because
// gui() passes its own argument list.
BENCHMARK_MAIN();
