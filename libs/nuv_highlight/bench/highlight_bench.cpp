// Highlighting a 10,000-line C++ file and a 10,000-line Markdown document
// with fenced code through the built-in provider (spans out, no time budget),
// beside a plain Oniguruma scan (one word/number/string pattern over every
// line) of the same text in the same run.
#include <benchmark/benchmark.h>

#include <oniguruma.h>

#include <string>
#include <string_view>

#include "nuv_highlight/builtin.h"

namespace {

// Cycles through the lines until `count` are written, each ended by a newline. The list must not
// be empty, as its size is the divisor.
std::string repeat_lines(const std::vector<const char*>& lines, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += lines[static_cast<size_t>(i) % lines.size()];
    out += '\n';
  }
  return out;
}

// Built on the first call and kept, so both C++ benchmarks read the same string. The 20 lines are
// repeated 500 times.
const std::string& cpp_text() {
  static const std::string text = repeat_lines(
      {"#include <vector>", "// A small counter that keeps its total.", "template <typename T>", "class Counter {",
       " public:", "  explicit Counter(T start) : total_(start) {}", "  void add(const std::vector<T>& values) {",
       "    for (const T& v : values) total_ += v * 2 + 0x1f;", "  }",
       "  T total() const { return total_; }  /* the sum */",
       "  static constexpr const char* kName = \"counter\\n\";", " private:", "  T total_ = 0;", "};",
       "int main(int argc, char** argv) {", "  Counter<long> c(argc);",
       "  if (argc > 1 && argv[1][0] == '-') { c.add({1, 2, 3}); }", "  return static_cast<int>(c.total()) % 255;",
       "}", ""},
      10'000);
  return text;
}

// Also 20 lines repeated 500 times. Both fences are closed within the 20, so no copy starts inside
// the code block of the one before.
const std::string& markdown_text() {
  static const std::string text = repeat_lines(
      {"# A heading with *emphasis*", "",
       "Some prose with `code`, **strong** text and a [link](https://example.com).", "- a list item",
       "- another item with _emphasis_", "", "```cpp", "int f(int x) { return x * 2; }  // twice",
       "const char* s = \"text\";", "```", "", "> a quote that goes on", "", "```python", "def f(x):",
       "    return [i for i in range(x)]  # list", "```", "", "1. first", "2. second"},
      10'000);
  return text;
}

// Calls the provider directly, so the limits that come with each request are set here. The
// provider keeps its parse state per thread and grammar, which lets later iterations reuse
// patterns compiled in earlier ones.
void highlight_text(benchmark::State& state, const char* language, const std::string& text) {
  highlight::BuiltinProvider provider;
  highlight::HighlightRequest request;
  request.language = language;
  request.code = text;
  highlight::HighlightContext context;
  context.cancel = std::make_shared<std::atomic<bool>>(false);
  // Going over this count would end the request with OutputLimit and cut the measurement short.
  context.max_spans = 100'000'000;
  context.time_budget = std::chrono::hours(1);
  for (auto _ : state) {
    // The budget counts from this moment, so it is set anew for each iteration; otherwise all
    // iterations together would draw on the one hour.
    context.start = std::chrono::steady_clock::now();
    auto out = provider.highlight(request, context);
    if (!out) state.SkipWithError("highlighting failed");
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// Compiles the pattern and makes the region once, before the timed loop, so only searching is
// measured.
void plain_scan(benchmark::State& state, const std::string& text) {
  OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
  onig_initialize(encodings, 1);
  regex_t* re = nullptr;
  OnigErrorInfo info;
  const std::string pattern = R"([A-Za-z_]\w*|\d+|"(?:[^"\\]|\\.)*"|//.*$)";
  const auto* p = reinterpret_cast<const OnigUChar*>(pattern.data());
  onig_new(&re, p, p + pattern.size(), ONIG_OPTION_CAPTURE_GROUP, ONIG_ENCODING_UTF8, ONIG_SYNTAX_DEFAULT, &info);
  OnigRegion* region = onig_region_new();
  for (auto _ : state) {
    size_t matches = 0;
    size_t start = 0;
    while (start < text.size()) {
      size_t nl = text.find('\n', start);
      // The line keeps its newline, as in the provider, which also parses up to and including it.
      size_t end = nl == std::string::npos ? text.size() : nl + 1;
      const auto* s = reinterpret_cast<const OnigUChar*>(text.data() + start);
      const auto* e = reinterpret_cast<const OnigUChar*>(text.data() + end);
      const OnigUChar* at = s;
      while (at < e) {
        // The search begins at `at`, but the string still begins at `s`, so the result and the
        // region's offsets count from the start of the line.
        int r = onig_search(re, s, e, at, e, region, ONIG_OPTION_NONE);
        // Negative means no further match in this line, or an error; either way the scan goes on
        // with the next line.
        if (r < 0) break;
        ++matches;
        // Goes on behind the match, or one byte further if it was empty, so the loop always
        // advances. In "int f" the first match is 0 to 3, and the next search starts at 3 and
        // finds 4 to 5.
        at = s + (region->end[0] > r ? region->end[0] : r + 1);
      }
      start = end;
    }
    benchmark::DoNotOptimize(matches);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  // The 1 frees the region itself and not only its offset arrays.
  onig_region_free(region, 1);
  onig_free(re);
}

// The text is an argument, so it is built before the timed loop starts.
void BM_HighlightCpp10kLines(benchmark::State& s) { highlight_text(s, "C++", cpp_text()); }
void BM_PlainOnigurumaCpp10kLines(benchmark::State& s) { plain_scan(s, cpp_text()); }
void BM_HighlightMarkdown10kLines(benchmark::State& s) { highlight_text(s, "Markdown", markdown_text()); }
void BM_PlainOnigurumaMarkdown10kLines(benchmark::State& s) { plain_scan(s, markdown_text()); }

BENCHMARK(BM_HighlightCpp10kLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainOnigurumaCpp10kLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HighlightMarkdown10kLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainOnigurumaMarkdown10kLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
