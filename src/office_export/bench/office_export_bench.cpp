// DOCX, EPUB and RTF export of a 100-page document (text with inline styles
// and links, nested lists, code, tables, images, formulas and diagrams), from
// blocks to the finished bytes. Beside them, as a yardstick for turning the
// same text into markup, cmark-gfm rendering the document's Markdown to HTML.
//
// Then a document of one small state diagram, exported to DOCX, EPUB and RTF
// beside the HTML export of the same blocks: what one diagram costs in the
// office formats (where it becomes a picture) against the markup writer
// (where it stays vector text).
#include <benchmark/benchmark.h>

#include <filesystem>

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

const std::vector<nuv_document::BlockData>& one_diagram() {
  static const auto blocks = nuv_document::parse_markdown_with_mode(kOneDiagram, nuv_document::kAlignedMode).blocks;
  return blocks;
}

template <typename Export>
void run_one_diagram(benchmark::State& state, Export&& export_blocks) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::expected<std::string, std::string> out = export_blocks(one_diagram());
    if (!out) {
      state.SkipWithError(out.error().c_str());
      break;
    }
    bytes = out->size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_OneDiagramDocx(benchmark::State& state) {
  run_one_diagram(state, [](const auto& blocks) { return write_docx(blocks, {}, {}, {}, std::nullopt, false); });
}
BENCHMARK(BM_OneDiagramDocx)->Unit(benchmark::kMillisecond);

void BM_OneDiagramEpub(benchmark::State& state) {
  run_one_diagram(state, [](const auto& blocks) {
    EpubInput in;
    in.blocks = blocks;
    return write_epub(in);
  });
}
BENCHMARK(BM_OneDiagramEpub)->Unit(benchmark::kMillisecond);

void BM_OneDiagramRtf(benchmark::State& state) {
  run_one_diagram(state, [](const auto& blocks) { return rtf::write_rtf(blocks, {}, {}, std::nullopt, false); });
}
BENCHMARK(BM_OneDiagramRtf)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_OneDiagramHtml)->Unit(benchmark::kMillisecond);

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
