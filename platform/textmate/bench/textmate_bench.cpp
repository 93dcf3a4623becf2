// Parsing speed of the bundled grammars on 10,000-line C++, Markdown (with
// fenced code), Python and Rust texts, beside a plain Oniguruma scan (one
// word/number/string pattern over every line) of the same text. Each
// language's run reports its MB/s and, measured in the same run, the plain
// scan's MB/s; the first use of a grammar (load and compile) is measured
// apart.
#include <benchmark/benchmark.h>

#include <oniguruma.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/textmate/bundled.h"
#include "platform/textmate/internal.h"
#include "platform/textmate/textmate.h"

namespace tmg = platform::textmate;

namespace {

// Repeats a 20-line sample until the count is reached, so 10,000 lines are exactly 500 whole
// copies.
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

// Each copy opens and closes its own fences, so after a whole number of copies no fenced block is
// left open. 10,000 lines make 500 copies of 20.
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

// Each view keeps its newline, so "a\nb" gives "a\n" and "b", and the sizes add up to the whole
// text. A final newline adds no empty line. The views point into text, which must outlive them.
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

// The sample has 17 lines, so 10,000 lines are 588 whole copies and the first 4 lines of another.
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

// One plain Oniguruma scan over the lines; returns the match count.
size_t plain_pass(regex_t* re, OnigRegion* region, const std::vector<std::string_view>& lines) {
  size_t matches = 0;
  for (std::string_view line : lines) {
    const auto* s = reinterpret_cast<const OnigUChar*>(line.data());
    const auto* e = s + line.size();
    const OnigUChar* at = s;
    while (at < e) {
      // The search starts at at, but the string still begins at s, so the offsets in r and region
      // count from the start of the line. A negative result, whether no match or an error, ends
      // the line.
      int r = onig_search(re, s, e, at, e, region, ONIG_OPTION_NONE);
      if (r < 0) break;
      ++matches;
      // Continues behind the match: one found at 3 and ending at 7 resumes at 7. An empty match
      // would resume one byte further on, so the loop can't stand still.
      at = s + (region->end[0] > r ? region->end[0] : r + 1);
    }
  }
  return matches;
}

// Owns the compiled pattern and the match region for one benchmark. It must not be copied, as the
// destructor frees both pointers.
struct PlainScan {
  regex_t* re = nullptr;
  OnigRegion* region = nullptr;
  PlainScan() {
    OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
    // Oniguruma has to be initialized with its encodings before a pattern is compiled.
    onig_initialize(encodings, 1);
    OnigErrorInfo info;
    // Matches words, digit runs, quoted strings with escapes, and // comments up to the line end.
    // The alternatives are tried in this order at each position, so 0x1f counts as two matches,
    // "0" and "x1f".
    const std::string pattern = R"([A-Za-z_]\w*|\d+|"(?:[^"\\]|\\.)*"|//.*$)";
    const auto* p = reinterpret_cast<const OnigUChar*>(pattern.data());
    onig_new(&re, p, p + pattern.size(), ONIG_OPTION_CAPTURE_GROUP, ONIG_ENCODING_UTF8, ONIG_SYNTAX_DEFAULT, &info);
    region = onig_region_new();
  }
  ~PlainScan() {
    // The second argument frees the region itself as well as the arrays it holds.
    onig_region_free(region, 1);
    onig_free(re);
  }
};

// Decimal megabytes: 1,000,000 bytes are 1 MB.
double mb(size_t bytes) { return static_cast<double>(bytes) / 1e6; }

// The plain scan's MB/s over the text (best of a few passes).
double plain_mb_per_s(const std::vector<std::string_view>& lines, size_t bytes) {
  // Built before the clock is first read, so compiling the pattern is not part of any measured
  // pass.
  PlainScan scan;
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(plain_pass(scan.re, scan.region, lines));
    // The fastest pass is kept because interruptions can only make a pass slower. A text of 0.25
    // MB scanned in 0.001 s gives 250 MB/s.
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return mb(bytes) / best;
}

size_t parse_pass(const tmg::Grammar& g, const std::vector<std::string_view>& lines, std::vector<tmg::ScopeStackOp>& ops) {
  // A new state for each pass, so every pass starts at the top of the text. Within a pass the same
  // state goes through the lines in order, which constructs spanning several lines need.
  tmg::ParseState parse(tmg::bundled_grammars(), g);
  size_t count = 0;
  for (std::string_view line : lines) {
    // Clearing keeps the vector's capacity, so later lines and passes seldom have to allocate. The
    // summed count gives the caller a result to hand to DoNotOptimize.
    ops.clear();
    (void)parse.parse_line(line, ops);
    count += ops.size();
  }
  return count;
}

// Parses the whole text per iteration. The grammar is loaded and its
// patterns compiled by one pass before timing starts.
void parse_all(benchmark::State& state, const char* grammar_name, const std::string& text) {
  const tmg::Grammar* g = tmg::find_default_grammar(grammar_name);
  // A missing grammar marks the run as failed and returns before the timing loop.
  if (g == nullptr) {
    state.SkipWithError("grammar missing");
    return;
  }
  auto lines = split_lines(text);
  std::vector<tmg::ScopeStackOp> ops;
  benchmark::DoNotOptimize(parse_pass(*g, lines, ops));
  // Measured before the state loop, so the plain scan's time doesn't enter the parser's result.
  const double plain = plain_mb_per_s(lines, text.size());
  for (auto _ : state) benchmark::DoNotOptimize(parse_pass(*g, lines, ops));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  // kIsRate divides the total by the measured time, so this counter reads as MB per second. The
  // plain figure below is already a rate and is stored without the flag.
  state.counters["MB"] =
      benchmark::Counter(mb(text.size()) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["plain_MB/s"] = plain;
}

void plain_scan(benchmark::State& state, const std::string& text) {
  // The pattern and the line list are prepared before the state loop, so only the scanning is
  // timed.
  PlainScan scan;
  auto lines = split_lines(text);
  for (auto _ : state) benchmark::DoNotOptimize(plain_pass(scan.re, scan.region, lines));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["MB"] =
      benchmark::Counter(mb(text.size()) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Built at the first call and then kept until the program ends. Benchmarks on this text therefore
// share one copy, and the line views they hold stay valid.
const std::string& cpp() {
  static const std::string text = cpp_text(10'000);
  return text;
}
const std::string& markdown() {
  static const std::string text = markdown_text(10'000);
  return text;
}
const std::string& python() {
  static const std::string text = python_text(10'000);
  return text;
}
const std::string& rust() {
  static const std::string text = rust_text(10'000);
  return text;
}

// Each language has a pair of runs over the same text, one through the grammar and one through the
// plain pattern, so their rates can be compared directly.
void BM_Cpp10kLines(benchmark::State& state) { parse_all(state, "C++", cpp()); }
void BM_Cpp10kLinesPlainOniguruma(benchmark::State& state) { plain_scan(state, cpp()); }
void BM_Markdown10kLines(benchmark::State& state) { parse_all(state, "Markdown", markdown()); }
void BM_Markdown10kLinesPlainOniguruma(benchmark::State& state) { plain_scan(state, markdown()); }
void BM_Python10kLines(benchmark::State& state) { parse_all(state, "Python", python()); }
void BM_Python10kLinesPlainOniguruma(benchmark::State& state) { plain_scan(state, python()); }
void BM_Rust10kLines(benchmark::State& state) { parse_all(state, "Rust", rust()); }
void BM_Rust10kLinesPlainOniguruma(benchmark::State& state) { plain_scan(state, rust()); }

// The first use of the C++ grammar in a fresh set: loading the compact form
// of the grammars it reaches and compiling the patterns of its first 20
// lines.
void BM_CppFirstUse(benchmark::State& state) {
  auto lines = split_lines(cpp());
  // 20 lines are exactly one copy of the C++ sample, so each kind of line in it is parsed once.
  lines.resize(20);
  // Read once outside the loop, so reading the bundle is not timed, only adding its entries to a
  // set and using them.
  const auto bundle = tmg::read_compact_bundle(tmg::bundled_compact_grammars());
  if (!bundle) {
    state.SkipWithError("no bundle");
    return;
  }
  for (auto _ : state) {
    // A new set in each iteration is what makes every iteration a first use. With a set kept
    // across iterations, later ones could find the grammar already loaded. Building and destroying
    // the set are part of the timed work.
    tmg::GrammarSet set;
    for (const auto& [scope, compact] : *bundle) set.add_lazy_compact(std::string(scope), compact);
    // Looked up by scope name here, whereas parse_all goes by the grammar's display name.
    const tmg::Grammar* g = set.find("source.cpp");
    if (g == nullptr) {
      state.SkipWithError("grammar missing");
      return;
    }
    tmg::ParseState parse(set, *g);
    std::vector<tmg::ScopeStackOp> ops;
    for (std::string_view line : lines) (void)parse.parse_line(line, ops);
    benchmark::DoNotOptimize(ops.size());
  }
}

// The unit affects only how times are printed; the byte and MB rates stay the same.
BENCHMARK(BM_Cpp10kLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cpp10kLinesPlainOniguruma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Markdown10kLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Markdown10kLinesPlainOniguruma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Python10kLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Python10kLinesPlainOniguruma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rust10kLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rust10kLinesPlainOniguruma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CppFirstUse)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace. The registrations above run
// during static initialization, before main starts.
BENCHMARK_MAIN();
