// HTML export of a 10 MB document: paragraphs with inline styles and links,
// headings, lists, task items, quotes, tables and code blocks. Measured from
// the window's blocks to the finished file, and from the Markdown text
// (parse included), beside md4c's Markdown-to-HTML renderer on the same text.
#include <benchmark/benchmark.h>

#include <md4c-html.h>

#include "export/html_writer.h"
#include "nuv_document/lib.h"

namespace nd = nuv_document;

namespace {

std::string make_document(std::string_view fence) {
  {
    std::string s;
    s.reserve(10'100'000);
    for (int i = 0; s.size() < 10'000'000; ++i) {
      const std::string n = std::to_string(i);
      s += "## Section " + n + "\n\n";
      s += "Plain text with *emphasis*, **strong words**, `inline code`, ~~struck~~ and a "
           "[link](https://example.org/page" + n + ") to follow; \"quotes\" & <angle> brackets stay text.\n\n";
      s += "- first item " + n + "\n- second item\n  - nested item\n- [x] done task\n\n";
      s += "> A quoted line of section " + n + ".\n\n";
      s += "| Name | Value | Note |\n|------|------:|:----:|\n| alpha | " + n + " | *one* |\n| beta | 2 | two |\n\n";
      s += std::string(fence) + "\nint main() {\n  return " + n + ";\n}\n```\n\n";
    }
    return s;
  }
}

// Every section's code block is highlighted (a C++ fence).
const std::string& ten_megabytes() {
  static const std::string text = make_document("```cpp");
  return text;
}

void BM_HtmlExportFromBlocks(benchmark::State& state) {
  // Argument 1: the code blocks carry no language, so nothing is highlighted.
  static const std::string plain_code = make_document("```");
  const std::string& text = state.range(0) ? plain_code : ten_megabytes();
  export_print::HtmlExportInput input;
  input.blocks = nd::parse_markdown_with_mode(text, nd::kAlignedMode).blocks;
  input.page_width = 560;
  input.page_height = 900;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto html = export_print::build_html(input);
    bytes = html ? html->size() : 0;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["input_MB"] = static_cast<double>(text.size()) / 1e6;
  state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["blocks"] = static_cast<double>(input.blocks.size());
}
BENCHMARK(BM_HtmlExportFromBlocks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HtmlExportFromMarkdown(benchmark::State& state) {
  for (auto _ : state) {
    export_print::HtmlExportInput input;
    input.blocks = nd::parse_markdown_with_mode(ten_megabytes(), nd::kAlignedMode).blocks;
    auto html = export_print::build_html(input);
    benchmark::DoNotOptimize(html);
  }
}
BENCHMARK(BM_HtmlExportFromMarkdown)->Unit(benchmark::kMillisecond)->Iterations(3);

// Peer: md4c renders the same Markdown straight to HTML.
void BM_Md4cHtml(benchmark::State& state) {
  const std::string& text = ten_megabytes();
  for (auto _ : state) {
    std::string out;
    out.reserve(text.size() * 2);
    md_html(text.data(), static_cast<MD_SIZE>(text.size()),
            [](const MD_CHAR* t, MD_SIZE n, void* u) { static_cast<std::string*>(u)->append(t, n); }, &out,
            MD_DIALECT_GITHUB, 0);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Md4cHtml)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
