// Parsing speed of the bundled grammars on a 10,000-line C++ file and a
// 10,000-line Markdown document with fenced code, beside a plain Oniguruma
// scan (one word/number/string pattern over every line) of the same text.
#include <benchmark/benchmark.h>

#include <oniguruma.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/textmate/textmate.h"

namespace tmg = platform::textmate;

namespace {

std::string cpp_text(int lines) {
  static const char* kLines[] = {
      "#include <vector>",
      "// A small counter that keeps its total.",
      "template <typename T>",
      "class Counter {",
      " public:",
      "  explicit Counter(T start) : total_(start) {}",
      "  void add(const std::vector<T>& values) {",
      "    for (const T& v : values) total_ += v * 2 + 0x1f;",
      "  }",
      "  T total() const { return total_; }  /* the sum */",
      "  static constexpr const char* kName = \"counter\\n\";",
      " private:",
      "  T total_ = 0;",
      "};",
      "int main(int argc, char** argv) {",
      "  Counter<long> c(argc);",
      "  if (argc > 1 && argv[1][0] == '-') { c.add({1, 2, 3}); }",
      "  return static_cast<int>(c.total()) % 255;",
      "}",
      "",
  };
  std::string out;
  for (int i = 0; i < lines; ++i) {
    out += kLines[i % (sizeof kLines / sizeof *kLines)];
    out += '\n';
  }
  return out;
}

std::string markdown_text(int lines) {
  static const char* kLines[] = {
      "# A heading with *emphasis*",
      "",
      "Some prose with `code`, **strong** text and a [link](https://example.com).",
      "- a list item",
      "- another item with _emphasis_",
      "",
      "```cpp",
      "int f(int x) { return x * 2; }  // twice",
      "const char* s = \"text\";",
      "```",
      "",
      "> a quote that goes on",
      "",
      "```python",
      "def f(x):",
      "    return [i for i in range(x)]  # list",
      "```",
      "",
      "1. first",
      "2. second",
  };
  std::string out;
  for (int i = 0; i < lines; ++i) {
    out += kLines[i % (sizeof kLines / sizeof *kLines)];
    out += '\n';
  }
  return out;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

void parse_all(benchmark::State& state, const char* grammar_name, const std::string& text) {
  const tmg::Grammar* g = tmg::find_default_grammar(grammar_name);
  if (g == nullptr) {
    state.SkipWithError("grammar missing");
    return;
  }
  auto lines = split_lines(text);
  std::vector<tmg::ScopeStackOp> ops;
  for (auto _ : state) {
    tmg::ParseState parse(tmg::bundled_grammars(), *g);
    size_t count = 0;
    for (std::string_view line : lines) {
      ops.clear();
      (void)parse.parse_line(line, ops);
      count += ops.size();
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void plain_scan(benchmark::State& state, const std::string& text) {
  OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
  onig_initialize(encodings, 1);
  regex_t* re = nullptr;
  OnigErrorInfo info;
  const std::string pattern = R"([A-Za-z_]\w*|\d+|"(?:[^"\\]|\\.)*"|//.*$)";
  const auto* p = reinterpret_cast<const OnigUChar*>(pattern.data());
  onig_new(&re, p, p + pattern.size(), ONIG_OPTION_CAPTURE_GROUP, ONIG_ENCODING_UTF8, ONIG_SYNTAX_DEFAULT, &info);
  OnigRegion* region = onig_region_new();
  auto lines = split_lines(text);
  for (auto _ : state) {
    size_t matches = 0;
    for (std::string_view line : lines) {
      const auto* s = reinterpret_cast<const OnigUChar*>(line.data());
      const auto* e = s + line.size();
      const OnigUChar* at = s;
      while (at < e) {
        int r = onig_search(re, s, e, at, e, region, ONIG_OPTION_NONE);
        if (r < 0) break;
        ++matches;
        at = s + (region->end[0] > r ? region->end[0] : r + 1);
      }
    }
    benchmark::DoNotOptimize(matches);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  onig_region_free(region, 1);
  onig_free(re);
}

std::string python_text(int lines) {
  static const char* kLines[] = {
      "import os", "", "class Counter:", "    \"\"\"Keeps a total.\"\"\"", "    def __init__(self, start=0):",
      "        self.total = start  # the sum", "    def add(self, values):",
      "        for v in values:", "            self.total += v * 2 + 0x1f", "        return f\"total {self.total}\"",
      "", "def main(argv):", "    c = Counter(len(argv))", "    if len(argv) > 1 and argv[1].startswith('-'):",
      "        c.add([1, 2, 3])", "    return c.total % 255", "",
  };
  std::string out;
  for (int i = 0; i < lines; ++i) {
    out += kLines[i % (sizeof kLines / sizeof *kLines)];
    out += '\n';
  }
  return out;
}

std::string rust_text(int lines) {
  static const char* kLines[] = {
      "use std::collections::HashMap;", "", "/// Keeps a total.", "pub struct Counter<T> {", "    total: T,", "}",
      "impl Counter<i64> {", "    pub fn new(start: i64) -> Self { Self { total: start } }",
      "    pub fn add(&mut self, values: &[i64]) {", "        for v in values { self.total += v * 2 + 0x1f; }", "    }",
      "}", "fn main() {", "    let mut c = Counter::new(3);", "    c.add(&[1, 2, 3]); // note",
      "    println!(\"{}\", c.total % 255);", "}",
  };
  std::string out;
  for (int i = 0; i < lines; ++i) {
    out += kLines[i % (sizeof kLines / sizeof *kLines)];
    out += '\n';
  }
  return out;
}

void BM_Python10kLines(benchmark::State& state) { parse_all(state, "Python", python_text(10'000)); }
void BM_Rust10kLines(benchmark::State& state) { parse_all(state, "Rust", rust_text(10'000)); }
BENCHMARK(BM_Python10kLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rust10kLines)->Unit(benchmark::kMillisecond);

void BM_Cpp10kLines(benchmark::State& state) { parse_all(state, "C++", cpp_text(10'000)); }
void BM_Cpp10kLinesPlainOniguruma(benchmark::State& state) { plain_scan(state, cpp_text(10'000)); }
void BM_Markdown10kLines(benchmark::State& state) { parse_all(state, "Markdown", markdown_text(10'000)); }
void BM_Markdown10kLinesPlainOniguruma(benchmark::State& state) { plain_scan(state, markdown_text(10'000)); }

BENCHMARK(BM_Cpp10kLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cpp10kLinesPlainOniguruma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Markdown10kLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Markdown10kLinesPlainOniguruma)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
