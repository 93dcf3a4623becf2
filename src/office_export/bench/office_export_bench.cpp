// DOCX, EPUB and RTF export of a 100-page document (text with inline styles
// and links, nested lists, code, tables, images, formulas and diagrams), from
// blocks to the finished bytes. Beside them, as a yardstick for turning the
// same text into markup, cmark-gfm rendering the document's Markdown to HTML.
//
// Then a document of one small state diagram (wide:0), and one of a mind
// map wider than the text (wide:1), exported to DOCX, EPUB and RTF beside
// the HTML export of the same blocks: what one diagram costs in the office
// formats (where it becomes a picture, whose pixel size the counters show)
// against the markup writer (where it stays vector text).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <utility>

#include "export/html_writer.h"
#include "nuv_document/lib.h"
#include "office_export/docx.h"
#include "office_export/epub.h"
#include "office_export/rtf.h"
#include "office_export/tests/reference_document.h"

#ifdef NUV_BENCH_CMARK_GFM
#include <cmark-gfm.h>
#endif

using namespace office_export;
namespace ts = office_export::test_support;

namespace {

struct LongDocument {
  std::string folder = ts::make_temp_folder();
  std::vector<nuv_document::BlockData> blocks = ts::make_long_document(folder, 100);
  std::string markdown = ts::make_long_markdown(100);
  ~LongDocument() { std::filesystem::remove_all(folder); }
};

const LongDocument& document() {
  static const LongDocument doc;
  return doc;
}

void BM_DocxExport100Pages(benchmark::State& state) {
  const LongDocument& doc = document();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto out = write_docx(doc.blocks, {}, {}, {}, doc.folder, false);
    if (!out) state.SkipWithError(out.error().c_str());
    bytes = out ? out->size() : 0;
    benchmark::DoNotOptimize(out);
  }
  state.counters["blocks"] = static_cast<double>(doc.blocks.size());
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DocxExport100Pages)->Unit(benchmark::kMillisecond);

void BM_EpubExport100Pages(benchmark::State& state) {
  const LongDocument& doc = document();
  EpubInput in;
  in.blocks = doc.blocks;
  in.document_folder = doc.folder;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto out = write_epub(in);
    if (!out) state.SkipWithError(out.error().c_str());
    bytes = out ? out->size() : 0;
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EpubExport100Pages)->Unit(benchmark::kMillisecond);

void BM_RtfExport100Pages(benchmark::State& state) {
  const LongDocument& doc = document();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto out = rtf::write_rtf(doc.blocks, {}, {}, doc.folder, false);
    if (!out) state.SkipWithError(out.error().c_str());
    bytes = out ? out->size() : 0;
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RtfExport100Pages)->Unit(benchmark::kMillisecond);

constexpr std::string_view kOneDiagram = R"(# Door

```mermaid
stateDiagram-v2
  [*] --> Closed
  Closed --> Open: push
  Open --> Closed: pull
  Closed --> Locked: lock
  Locked --> Closed: unlock
```
)";

// A mind map wider than the text: the office formats draw it narrower
// than its own size, and its picture is made for the size it is drawn at.
constexpr std::string_view kOneWideDiagram = R"(# Plan

```mermaid
mindmap
  root((Plan))
    Goals
      Speed
      Memory
    Risks
      Time
      Scope
    People
      Lead
      Team
```
)";

const std::vector<nuv_document::BlockData>& one_diagram() {
  static const auto blocks = nuv_document::parse_markdown_with_mode(kOneDiagram, nuv_document::kAlignedMode).blocks;
  return blocks;
}

const std::vector<nuv_document::BlockData>& one_wide_diagram() {
  static const auto blocks =
      nuv_document::parse_markdown_with_mode(kOneWideDiagram, nuv_document::kAlignedMode).blocks;
  return blocks;
}

// The pixel size of the first picture in an export: the header of a PNG
// stored as it is (DOCX, EPUB), else the picture size of an RTF picture.
std::pair<double, double> picture_pixels(std::string_view out) {
  constexpr std::string_view kPng = "\x89PNG\r\n\x1a\n";
  if (const std::size_t at = out.find(kPng); at != std::string_view::npos && at + 24 <= out.size()) {
    auto be32 = [&](std::size_t i) {
      double v = 0;
      for (std::size_t k = 0; k < 4; ++k) v = v * 256 + static_cast<unsigned char>(out[i + k]);
      return v;
    };
    return {be32(at + 16), be32(at + 20)};
  }
  auto number_after = [&](std::string_view word) {
    const std::size_t at = out.find(word);
    return at == std::string_view::npos ? 0.0 : std::atof(std::string(out.substr(at + word.size(), 12)).c_str());
  };
  return {number_after("\\picw"), number_after("\\pich")};
}

template <typename Export>
void run_one_diagram(benchmark::State& state, Export&& export_blocks) {
  const auto& blocks = state.range(0) == 0 ? one_diagram() : one_wide_diagram();
  std::size_t bytes = 0;
  std::pair<double, double> pixels;
  for (auto _ : state) {
    std::expected<std::string, std::string> out = export_blocks(blocks);
    if (!out) {
      state.SkipWithError(out.error().c_str());
      break;
    }
    bytes = out->size();
    benchmark::DoNotOptimize(out);
    if (pixels.first == 0) pixels = picture_pixels(*out);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["picture_w"] = pixels.first;
  state.counters["picture_h"] = pixels.second;
}

void BM_OneDiagramDocx(benchmark::State& state) {
  run_one_diagram(state, [](const auto& blocks) { return write_docx(blocks, {}, {}, {}, std::nullopt, false); });
}
BENCHMARK(BM_OneDiagramDocx)->ArgName("wide")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_OneDiagramEpub(benchmark::State& state) {
  run_one_diagram(state, [](const auto& blocks) {
    EpubInput in;
    in.blocks = blocks;
    return write_epub(in);
  });
}
BENCHMARK(BM_OneDiagramEpub)->ArgName("wide")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_OneDiagramRtf(benchmark::State& state) {
  run_one_diagram(state, [](const auto& blocks) { return rtf::write_rtf(blocks, {}, {}, std::nullopt, false); });
}
BENCHMARK(BM_OneDiagramRtf)->ArgName("wide")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same blocks as HTML, with the page text box of an A4 page at the
// default margins (the size the export step passes).
void BM_OneDiagramHtml(benchmark::State& state) {
  run_one_diagram(state, [](const auto& blocks) {
    export_print::HtmlExportInput in;
    in.blocks = blocks;
    in.page_width = 642;
    in.page_height = 971;
    return export_print::build_html(in);
  });
}
BENCHMARK(BM_OneDiagramHtml)->ArgName("wide")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

#ifdef NUV_BENCH_CMARK_GFM
void BM_Peer_CmarkGfmHtml100Pages(benchmark::State& state) {
  const LongDocument& doc = document();
  for (auto _ : state) {
    char* html = cmark_markdown_to_html(doc.markdown.data(), doc.markdown.size(), CMARK_OPT_DEFAULT);
    benchmark::DoNotOptimize(html);
    free(html);
  }
}
BENCHMARK(BM_Peer_CmarkGfmHtml100Pages)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
