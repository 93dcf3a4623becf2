// PDF export of a 100-page Markdown document with tables, images and 20
// Mermaid diagrams: the page layout from the document's blocks and its
// pagination (text measured with the system fonts, diagrams rendered,
// images loaded), then drawing, SVG forms, links and post-processing.
// Reports the peak resident memory too.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "export/page_layout.h"
#include "nuv_document/lib.h"
#include "platform/image/image.h"

using namespace export_print;

namespace {

namespace nd = nuv_document;

std::string photo(std::uint32_t w, std::uint32_t h) {
  platform::image::Bitmap b{w, h, false, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::size_t i = 0; i < b.bgra.size(); ++i)
    b.bgra[i] = (i % 4 == 3) ? 255 : static_cast<std::uint8_t>((i * 7) ^ (i >> 9));
  return *platform::image::encode_png(b);
}

struct Document {
  std::filesystem::path folder;
  PageLayoutInput input;
};

// 100 pages: each a heading, two paragraphs with a link and inline code,
// a list and a table of 8 rows; every other page an image, every fifth a
// diagram.
Document make_document() {
  Document d;
  d.folder = std::filesystem::temp_directory_path() / ("nuv-pdf-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(d.folder);
  std::ofstream(d.folder / "photo.png", std::ios::binary) << photo(400, 260);
  std::string md;
  for (int p = 0; p < 100; ++p) {
    const std::string n = std::to_string(p);
    md += "## Section " + n + "\n\n";
    md += "Paragraph " + n + " explains the **results** of the quarter with `inline code`, a "
          "[reference](https://example.com/" + n + ") and enough words to wrap over several lines of the page, "
          "so that measuring and breaking lines is part of the work.\n\n";
    md += "- first point of section " + n + "\n- second point with *emphasis*\n\n";
    md += "| Region | Units | Revenue |\n|---|--:|--:|\n";
    for (int r = 0; r < 8; ++r) md += "| Region " + std::to_string(r) + " | " + std::to_string(r * 13) + " | " +
                                      std::to_string(r * 1000 + p) + " |\n";
    md += "\n";
    if (p % 2 == 0) md += "![Figure " + n + "](photo.png)\n\n";
    if (p % 5 == 0)
      md += "```mermaid\nflowchart LR\n  A" + n + "[Start] --> B{Check " + n + "}\n  B --> C[Done]\n  B --> D[Retry]\n"
            "  D --> A" + n + "\n```\n\n";
  }
  d.input.blocks = nd::parse_markdown_with_mode(md, nd::kAlignedMode).blocks;
  d.input.document_folder = d.folder.string();
  // One page per section: it starts at each level-two heading.
  for (std::size_t i = 0; i < d.input.blocks.size(); ++i) {
    if (d.input.blocks[i].block_type.kind == nd::BlockType::Kind::Heading2 || d.input.pages.empty())
      d.input.pages.emplace_back();
    if (d.input.blocks[i].block_type.kind == nd::BlockType::Kind::Table)
      d.input.pages.back().push_back({ExportPageItem::TableRows{i, 0, 0, 8}});
    else
      d.input.pages.back().push_back({ExportPageItem::Block{i}});
  }
  return d;
}

void BM_ExportPdf100Pages(benchmark::State& state) {
  Document d = make_document();
  auto text_system = platform::text::make_system_text_system();
  const FontLocator locate = system_font_locator();
  std::size_t size = 0;
  for (auto _ : state) {
    auto bytes = render_pdf(d.input, *text_system, locate);
    if (!bytes) {
      state.SkipWithError(bytes.error().c_str());
      break;
    }
    size = bytes->size();
    benchmark::DoNotOptimize(bytes);
  }
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["pages"] = static_cast<double>(d.input.pages.size());
  state.counters["bytes"] = static_cast<double>(size);
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  std::error_code ec;
  std::filesystem::remove_all(d.folder, ec);
}
BENCHMARK(BM_ExportPdf100Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
