// Parsing to events and rendering to HTML on a large input (the CommonMark
// reference text repeated to 10 MB), side by side with two C libraries.
#include <benchmark/benchmark.h>
#include <cmark-gfm.h>
#include <malloc.h>
#include <md4c-html.h>
#include <md4c.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/markdown/markdown.h"

namespace md = platform::markdown;

namespace {

// A lower bound of 10,485,760 bytes: input() appends whole copies of the text, so the real size
// lies between this and almost one copy more.
constexpr std::size_t kInputSize = 10u << 20;

// The static inside the function is built by the first call and shared by the later ones. The
// benchmarks call this before their timed loop, so reading the file and repeating it stay out of
// the measured time.
const std::string& input() {
  static const std::string text = [] {
    std::ifstream in(std::string(NUV_NPM_DIR) + "/commonmark-spec/spec.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string one = ss.str();
    std::string all;
    // The loop below stops at the first size that reaches kInputSize, which is less than one copy
    // past it, so this single reservation covers the whole text.
    all.reserve(kInputSize + one.size());
    while (all.size() < kInputSize) all += one;
    return all;
  }();
  return text;
}

// Consumes events without storing them. Both offsets go into the sum, so the parser's work stays
// observable, and the added 1 makes an event with an empty range count too.
class CountingSink final : public md::EventSink {
 public:
  void on_event(const md::Event& e) override { count_ += e.end - e.start + 1; }
  std::size_t count_ = 0;
};

// The sink is made anew in each iteration and no event is kept, so the time is that of the parser
// plus one on_event call per event.
void BM_Events_Nuv(benchmark::State& state) {
  const std::string& text = input();
  for (auto _ : state) {
    CountingSink sink;
    md::parse(text, md::kPlain, sink);
    benchmark::DoNotOptimize(sink.count_);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// glibc can serve large allocations by mapping them directly; those bytes are counted in hblkhd
// and not in uordblks, so a large event vector could go missing without the second term.
std::size_t heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// The collecting form; "held_per_byte" is the heap the result holds (events,
// side arrays and decoded strings) per byte of input.
void BM_EventVector_Nuv(benchmark::State& state) {
  const std::string& text = input();
  std::size_t held = 0;
  for (auto _ : state) {
    // The difference is taken while the result is still alive and covers the whole process, so
    // nothing else may allocate in between. The counter reports the last iteration.
    const std::size_t before = heap_in_use();
    md::ParseResult r = md::parse(text, md::kPlain);
    held = heap_in_use() - before;
    benchmark::DoNotOptimize(r.events.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["held_per_byte"] = static_cast<double>(held) / static_cast<double>(text.size());
}

// Reading every event of a collected parse back, as the document model's
// passes do.
void BM_EventVectorRead_Nuv(benchmark::State& state) {
  const std::string& text = input();
  for (auto _ : state) {
    // The parse stands inside the timed loop, so the figure is parse plus read. It uses kExtended
    // where BM_EventVector_Nuv uses kPlain, so subtracting one from the other does not give the
    // cost of reading.
    md::ParseResult r = md::parse(text, md::kExtended);
    std::size_t sum = 0;
    for (const md::Event& e : r.events) sum += e.end - e.start + e.text.size();
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_EventsExtended_Nuv(benchmark::State& state) {
  const std::string& text = input();
  for (auto _ : state) {
    CountingSink sink;
    md::parse(text, md::kExtended, sink);
    benchmark::DoNotOptimize(sink.count_);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The same events streamed in eight runs side by side, each to a sink of its
// own; the peer is the parse above.
void BM_EventsExtendedInParts_Nuv(benchmark::State& state) {
  const std::string& text = input();
  for (auto _ : state) {
    // One sink per part keeps the parts from sharing a counter. The vector has its full size
    // before the parse starts, so the references handed out by the callback stay valid, and its
    // size is also the number of parts.
    std::vector<CountingSink> sinks(8);
    md::parse_in_parts(text, md::kExtended, sinks.size(),
                       [&](std::size_t index, std::size_t) -> md::EventSink& { return sinks[index]; });
    std::size_t count = 0;
    for (const CountingSink& sink : sinks) count += sink.count_;
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The user pointer given to md_parse is the address of a std::size_t counter. These callbacks
// return 0 because md4c stops the parse on any other value.
int md4c_enter(MD_BLOCKTYPE, void*, void* u) { ++*static_cast<std::size_t*>(u); return 0; }
int md4c_leave(MD_BLOCKTYPE, void*, void* u) { ++*static_cast<std::size_t*>(u); return 0; }
int md4c_span_enter(MD_SPANTYPE, void*, void* u) { ++*static_cast<std::size_t*>(u); return 0; }
int md4c_span_leave(MD_SPANTYPE, void*, void* u) { ++*static_cast<std::size_t*>(u); return 0; }
int md4c_text(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE size, void* u) {
  *static_cast<std::size_t*>(u) += size;
  return 0;
}

// Shared by both md4c benchmarks, which differ in the flags alone. Value initialisation leaves the
// callbacks that are not set here null.
void run_md4c(benchmark::State& state, unsigned flags) {
  const std::string& text = input();
  MD_PARSER parser{};
  parser.abi_version = 0;
  parser.flags = flags;
  parser.enter_block = md4c_enter;
  parser.leave_block = md4c_leave;
  parser.enter_span = md4c_span_enter;
  parser.leave_span = md4c_span_leave;
  parser.text = md4c_text;
  for (auto _ : state) {
    std::size_t count = 0;
    // MD_SIZE is narrower than std::size_t on 64-bit targets; an input of about 10 MB fits in it.
    md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, &count);
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Events_Md4c(benchmark::State& state) { run_md4c(state, MD_DIALECT_COMMONMARK); }
void BM_EventsExtended_Md4c(benchmark::State& state) {
  run_md4c(state, MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS | MD_FLAG_LATEXMATHSPANS);
}

void BM_Html_Nuv(benchmark::State& state) {
  const std::string& text = input();
  for (auto _ : state) {
    std::string html = md::render_html(text, md::kPlain);
    benchmark::DoNotOptimize(html.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Collects the pieces md4c emits into one string, so that the result has the same form as that of
// render_html. Reserving a quarter more than the input, 12.5 MB for 10 MB, avoids most regrowth
// while appending.
std::string md4c_html(const std::string& text) {
  std::string html;
  html.reserve(text.size() + text.size() / 4);
  md_html(
      text.data(), static_cast<MD_SIZE>(text.size()),
      [](const MD_CHAR* data, MD_SIZE size, void* user) { static_cast<std::string*>(user)->append(data, size); },
      &html, MD_DIALECT_COMMONMARK, 0);
  return html;
}

void BM_Html_Md4c(benchmark::State& state) {
  const std::string& text = input();
  for (auto _ : state) {
    std::string html = md4c_html(text);
    benchmark::DoNotOptimize(html.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Both renderers in turn within each iteration (the order swapping every
// time), so that a change of load on the machine reaches both alike.
// "md4c_per_nuv" is the median over the iterations of md4c-html's time over
// ours: 1 or more is level or ahead; the "_min" times are each one's fastest.
void BM_Html_Paired(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const std::string& text = input();
  std::vector<double> ratios;
  // The starting minimum is far above any real time, so the first iteration replaces it.
  double nuv_min = 1e300, md4c_min = 1e300;
  bool nuv_first = true;
  for (auto _ : state) {
    double times[2] = {0, 0};  // ours, md4c-html
    for (int turn = 0; turn < 2; ++turn) {
      // With nuv_first true, turn 0 is ours and turn 1 is not; with it false, turn 0 compares true
      // with false and md4c goes first.
      const bool ours = (turn == 0) == nuv_first;
      const auto start = Clock::now();
      std::string html = ours ? md::render_html(text, md::kPlain) : md4c_html(text);
      benchmark::DoNotOptimize(html.data());
      // The clock is read before html goes out of scope, so building the string is timed here and
      // freeing it is not.
      times[ours ? 0 : 1] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    nuv_first = !nuv_first;
    nuv_min = std::min(nuv_min, times[0]);
    md4c_min = std::min(md4c_min, times[1]);
    ratios.push_back(times[1] / times[0]);
  }
  // Places the median without a full sort. For an even count it is the upper of the two middle
  // values: of 4 ratios, index 2, the third smallest.
  std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2), ratios.end());
  state.counters["md4c_per_nuv"] = ratios[ratios.size() / 2];
  state.counters["nuv_min_ms"] = nuv_min;
  state.counters["md4c_min_ms"] = md4c_min;
}

void BM_Html_CmarkGfm(benchmark::State& state) {
  const std::string& text = input();
  for (auto _ : state) {
    // The library returns a malloc'd buffer that the caller owns, so it is released with free in
    // each iteration, and that release is part of the time.
    char* html = cmark_markdown_to_html(text.data(), text.size(), CMARK_OPT_DEFAULT);
    benchmark::DoNotOptimize(html);
    free(html);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Parsing to a node tree without rendering. Freeing the document node frees the whole tree, and
// this is timed as well.
void BM_Tree_CmarkGfm(benchmark::State& state) {
  const std::string& text = input();
  for (auto _ : state) {
    cmark_node* doc = cmark_parse_document(text.data(), text.size(), CMARK_OPT_DEFAULT);
    benchmark::DoNotOptimize(doc);
    cmark_node_free(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(BM_Events_Nuv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Events_Md4c)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventsExtended_Nuv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventsExtendedInParts_Nuv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventsExtended_Md4c)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventVector_Nuv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventVectorRead_Nuv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Html_Nuv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Html_Md4c)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Html_Paired)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Html_CmarkGfm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tree_CmarkGfm)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
