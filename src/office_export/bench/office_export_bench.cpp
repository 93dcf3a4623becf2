// DOCX, EPUB and RTF export of a 100-page document (text with inline styles
// and links, nested lists, code, tables, images, formulas and diagrams), from
// blocks to the finished bytes. Beside them, as a yardstick for turning the
// same text into markup, cmark-gfm rendering the document's Markdown to HTML.
#include <benchmark/benchmark.h>

#include <filesystem>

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
