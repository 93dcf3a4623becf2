// Reading and writing 16 MiB JSON documents, side by side with nlohmann-json
// on the same text: a recovery copy of a large document (a few huge strings)
// and a store of many small records.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/json/json.h"
#include "platform/json/writer.h"

namespace {

// 16 MiB, or 16,777,216 bytes. many_records() measures its written text against it;
// recovery_copy() splits it by raw size, before escaping, into 12 MiB of source and about 3.2 MiB
// of image data.
constexpr size_t kTarget = size_t{16} << 20;

// A recovery copy: Markdown source with line breaks, quotes, tabs and
// non-ASCII text, plus one Base64 image.
const std::string& recovery_copy() {
  // Built once, on the first call, and kept for the whole run. The library may call a benchmark
  // function several times to settle its iteration count, and each call then gets the same text
  // without building it again.
  static const std::string text = [] {
    std::string source;
    const std::string paragraph =
        "## Section \"heading\"\n\nSome *emphasis* and `code` with a tab\there, caf\xC3\xA9 and "
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E text; a [link](https://example.invalid/a?b=c) and a "
        "backslash \\ in it.\n\n- item one\n- item two\n\n";
    while (source.size() < kTarget * 3 / 4) source += paragraph;
    std::string data;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The index walks the 64 letters in a fixed pattern (0, 7, 14, 22, ...), so each run makes the
    // same data. None of the letters needs escaping, which gives the parsers one very long plain
    // run, unlike the paragraphs above with their quotes and line breaks.
    for (size_t i = 0; data.size() < kTarget / 5; ++i) data.push_back(alphabet[(i * 7 + i / 3) % 64]);
    platform::json::Writer w;
    w.begin_object()
        .key("version").unsigned_number(1)
        .key("owner_pid").unsigned_number(4812)
        .key("original_path").string("/home/user/Documents/report.nuv.md")
        .key("base_dir").string("/home/user/Documents")
        .key("source").string(source)
        .key("style").begin_object()
        .key("font_family").string("System")
        .key("base_font_size").f32(14.0f)
        .end_object()
        .key("modified_at").unsigned_number(1765900000)
        .key("assets").begin_array().begin_object()
        .key("source").string("/tmp/nuv-images-abc123/image-1.png")
        .key("portable").string("nuv-images-abc123/image-1.png")
        .key("name").string("image-1.png")
        .key("data").string(data)
        .end_object().end_array()
        .end_object();
    return w.take();
  }();
  return text;
}

// A store of many small records with short strings, integers and floats.
const std::string& many_records() {
  static const std::string text = [] {
    platform::json::Writer w;
    w.begin_object().key("schema").unsigned_number(1).key("files").begin_object();
    // The size is read back from the unfinished text, so the loop stops after the first record
    // that reaches 16 MiB and the document ends slightly above the target.
    for (size_t i = 0; w.text().size() < kTarget; ++i) {
      w.key("key" + std::to_string(i)).begin_object();
      w.key("path").string("/home/user/notes/doc" + std::to_string(i) + ".md");
      w.key("zoom").f32(1.25f);
      w.key("scroll_y").f32(1234.5f + static_cast<float>(i));
      w.key("list_item").unsigned_number(i);
      w.key("focus").boolean(i % 2 == 0);
      w.key("headings").begin_array();
      for (int h = 1; h <= 3; ++h) {
        // Each heading is a nested array of level, title and 0; the quotes in the title make even
        // these short strings need escapes.
        w.begin_array().unsigned_number(static_cast<uint64_t>(h)).string("Heading \"" + std::to_string(h) + "\"").unsigned_number(0).end_array();
      }
      w.end_array();
      w.end_object();
    }
    w.end_object().end_object();
    return w.take();
  }();
  return text;
}

// The tree is made and destroyed inside the loop, so the time covers freeing it as well as
// parsing.
void parse_ours(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto v = platform::json::parse(text);
    if (!v) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Needs no check of the result: nlohmann's parse throws on malformed text by default.
void parse_nlohmann(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto v = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Parsing happens once, ahead of the timed loop. Throughput counts the size of the input text, not
// of the output, so both writers are rated on the same number of bytes.
void write_ours(benchmark::State& state, const std::string& text) {
  auto v = platform::json::parse(text);
  for (auto _ : state) {
    std::string out = platform::json::to_text(*v);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void write_nlohmann(benchmark::State& state, const std::string& text) {
  auto v = nlohmann::json::parse(text);
  for (auto _ : state) {
    // Without an argument dump() writes compact text, with no indentation.
    std::string out = v.dump();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The text is passed as an argument, so building it on first use falls before the timed loop.
void BM_ParseRecoveryCopy_Ours(benchmark::State& s) { parse_ours(s, recovery_copy()); }
void BM_ParseRecoveryCopy_Nlohmann(benchmark::State& s) { parse_nlohmann(s, recovery_copy()); }
void BM_WriteRecoveryCopy_Ours(benchmark::State& s) { write_ours(s, recovery_copy()); }
void BM_WriteRecoveryCopy_Nlohmann(benchmark::State& s) { write_nlohmann(s, recovery_copy()); }
void BM_ParseManyRecords_Ours(benchmark::State& s) { parse_ours(s, many_records()); }
void BM_ParseManyRecords_Nlohmann(benchmark::State& s) { parse_nlohmann(s, many_records()); }
void BM_WriteManyRecords_Ours(benchmark::State& s) { write_ours(s, many_records()); }
void BM_WriteManyRecords_Nlohmann(benchmark::State& s) { write_nlohmann(s, many_records()); }

BENCHMARK(BM_ParseRecoveryCopy_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseRecoveryCopy_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRecoveryCopy_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRecoveryCopy_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseManyRecords_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseManyRecords_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteManyRecords_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteManyRecords_Nlohmann)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main(), which runs the benchmarks registered above, and so stands outside the unnamed
// namespace.
BENCHMARK_MAIN();
