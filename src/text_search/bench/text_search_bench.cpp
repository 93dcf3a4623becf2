// Find and replace-all over a 10 MB document, beside a plain byte scan of the
// same text (memmem and std::string::find, exact case) as the peer.
#include "text_search/text_search.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kDocumentBytes = 10 * 1024 * 1024;
constexpr size_t kParagraphBytes = 520;

enum class Script { Latin, Cyrillic };

// A Markdown-like document of paragraphs separated by blank lines, with the
// word "Needle" (in varying case) about once per 1,000 bytes: some 10,000
// occurrences in 10 MB.
std::string make_document(Script script) {
  static const char* latin[] = {"the", "quick", "Brown", "fox", "jumps", "over", "a", "lazy", "dog;", "café",
                                "**bold**", "naïve", "“quoted”", "words—dash", "and", "Markdown", "text.", "It",
                                "reads", "well,", "[link](https://example.com)", "`code`", "again", "2024"};
  static const char* cyrillic[] = {"Съешь", "же", "ещё", "этих", "мягких", "французских", "булок,", "да",
                                   "выпей", "чаю.", "Широкая", "электрификация", "южных", "губерний", "даст",
                                   "мощный", "толчок", "подъёму", "сельского", "хозяйства."};
  const char* const* words = script == Script::Latin ? latin : cyrillic;
  const size_t count = script == Script::Latin ? std::size(latin) : std::size(cyrillic);
  const char* needles[] = {"needle", "Needle", "NEEDLE"};
  std::string doc;
  doc.reserve(kDocumentBytes + 1024);
  size_t word = 0, since_needle = 0, needle = 0, paragraph = 0;
  while (doc.size() < kDocumentBytes) {
    std::string_view next = words[(word * 7 + word / count) % count];
    ++word;
    if (since_needle >= 1000) {
      next = needles[needle++ % 3];
      since_needle = 0;
    }
    doc += next;
    since_needle += next.size() + 1;
    paragraph += next.size() + 1;
    if (paragraph >= kParagraphBytes) {
      doc += "\n\n";
      paragraph = 0;
    } else {
      doc += ' ';
    }
  }
  return doc;
}

const std::string& document(Script script) {
  static const std::string latin = make_document(Script::Latin);
  static const std::string cyrillic = make_document(Script::Cyrillic);
  return script == Script::Latin ? latin : cyrillic;
}

// The document as the window holds it in Pages and Flow: one block per
// paragraph.
const std::vector<std::string_view>& block_texts() {
  static const std::vector<std::string_view> blocks = [] {
    std::vector<std::string_view> out;
    std::string_view doc = document(Script::Latin);
    for (size_t at = 0; at < doc.size();) {
      size_t end = doc.find("\n\n", at);
      if (end == std::string_view::npos) end = doc.size();
      out.push_back(doc.substr(at, end - at));
      at = end + 2;
    }
    return out;
  }();
  return blocks;
}

std::vector<text_search::DocumentMatch> collect(const std::vector<std::string_view>& blocks, std::string_view query) {
  std::vector<text_search::DocumentMatch> matches;
  for (size_t b = 0; b < blocks.size(); ++b)
    for (const text_search::Match& m : text_search::find_matches(blocks[b], query))
      matches.push_back({b, m.start, m.end});
  return matches;
}

void report(benchmark::State& state, size_t bytes, size_t matches) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["matches"] = static_cast<double>(matches);
}

// Source mode: every match of the whole Markdown text.
void BM_FindAllInSource(benchmark::State& state) {
  const std::string& doc = document(static_cast<Script>(state.range(0)));
  size_t found = 0;
  for (auto _ : state) {
    auto matches = text_search::find_matches(doc, "needle");
    found = matches.size();
    benchmark::DoNotOptimize(matches.data());
  }
  report(state, doc.size(), found);
}
BENCHMARK(BM_FindAllInSource)->Arg(0)->Arg(1)->ArgName("cyrillic")->Unit(benchmark::kMillisecond);

// A query with letters beyond ASCII: the text is lower-cased character by
// character with its offset map ("CAFÉ" in the Latin text, "Электрификация"
// in capitals in the Cyrillic one).
void BM_FindNonAsciiQueryInSource(benchmark::State& state) {
  const auto script = static_cast<Script>(state.range(0));
  const std::string& doc = document(script);
  const char* query = script == Script::Latin ? "CAF\xC3\x89" : "ЭЛЕКТРИФИКАЦИЯ";
  size_t found = 0;
  for (auto _ : state) {
    auto matches = text_search::find_matches(doc, query);
    found = matches.size();
    benchmark::DoNotOptimize(matches.data());
  }
  report(state, doc.size(), found);
}
BENCHMARK(BM_FindNonAsciiQueryInSource)->Arg(0)->Arg(1)->ArgName("cyrillic")->Unit(benchmark::kMillisecond);

// Pages and Flow, Find next: every block searched, then the match after the
// caret chosen (the first match the command selects).
void BM_FindNextInBlocks(benchmark::State& state) {
  const auto& blocks = block_texts();
  size_t found = 0;
  for (auto _ : state) {
    auto matches = collect(blocks, "needle");
    auto next = text_search::next_match(matches, blocks.size() / 2, 0, 0, text_search::Direction::Forward);
    found = matches.size();
    benchmark::DoNotOptimize(next);
  }
  report(state, document(Script::Latin).size(), found);
}
BENCHMARK(BM_FindNextInBlocks)->Unit(benchmark::kMillisecond);

// A query that never occurs: the whole text is scanned without a hit.
void BM_FindAbsentInSource(benchmark::State& state) {
  const std::string& doc = document(Script::Latin);
  for (auto _ : state) benchmark::DoNotOptimize(text_search::find_matches(doc, "haystack"));
  report(state, doc.size(), 0);
}
BENCHMARK(BM_FindAbsentInSource)->Unit(benchmark::kMillisecond);

// Peer: an exact-case byte scan of the same text with memmem.
void BM_PeerMemmem(benchmark::State& state) {
  const std::string& doc = document(Script::Latin);
  size_t found = 0;
  for (auto _ : state) {
    found = 0;
    const char* at = doc.data();
    const char* end = doc.data() + doc.size();
    while (const void* hit = memmem(at, static_cast<size_t>(end - at), "Needle", 6)) {
      ++found;
      at = static_cast<const char*>(hit) + 6;
    }
    benchmark::DoNotOptimize(found);
  }
  report(state, doc.size(), found);
}
BENCHMARK(BM_PeerMemmem)->Unit(benchmark::kMillisecond);

// Peer: the same scan with std::string::find.
void BM_PeerStringFind(benchmark::State& state) {
  const std::string& doc = document(Script::Latin);
  size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (size_t at = doc.find("Needle"); at != std::string::npos; at = doc.find("Needle", at + 6)) ++found;
    benchmark::DoNotOptimize(found);
  }
  report(state, doc.size(), found);
}
BENCHMARK(BM_PeerStringFind)->Unit(benchmark::kMillisecond);

// Replace-all in Source mode: some 10,000 matches of a 10 MB text.
void BM_ReplaceAllInSource(benchmark::State& state) {
  const std::string& doc = document(Script::Latin);
  size_t found = text_search::find_matches(doc, "needle").size();
  for (auto _ : state) {
    auto replaced = text_search::replace_matches(doc, {}, doc.size() / 2, doc.size() / 2, "needle", "thread");
    benchmark::DoNotOptimize(replaced->text.data());
  }
  report(state, doc.size(), found);
}
BENCHMARK(BM_ReplaceAllInSource)->Unit(benchmark::kMillisecond);

// Replace-all in Pages and Flow: the text part over copies of every block
// (the copies are made outside the timing).
void BM_ReplaceAllInBlocks(benchmark::State& state) {
  const auto& texts = block_texts();
  std::vector<text_search::BlockData> original;
  original.reserve(texts.size());
  for (std::string_view t : texts) {
    text_search::BlockData block{nuv_document::BlockType::paragraph(), std::string(t), {}};
    block.ranges.edit().push_back({{0, 3}, nuv_document::InlineStyle::of(nuv_document::InlineStyle::Kind::Bold)});
    original.push_back(std::move(block));
  }
  std::vector<text_search::TextRange> selections(original.size());
  size_t found = collect(texts, "needle").size();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<text_search::BlockData> blocks = original;
    state.ResumeTiming();
    auto results = text_search::replace_in_blocks(blocks, selections, "needle", "thread");
    benchmark::DoNotOptimize(results.data());
  }
  report(state, document(Script::Latin).size(), found);
}
BENCHMARK(BM_ReplaceAllInBlocks)->Unit(benchmark::kMillisecond);

// Peer: rebuilding the text around every exact-case occurrence with memmem.
void BM_PeerReplaceMemmem(benchmark::State& state) {
  const std::string& doc = document(Script::Latin);
  for (auto _ : state) {
    std::string out;
    out.reserve(doc.size());
    const char* at = doc.data();
    const char* end = doc.data() + doc.size();
    while (const void* hit = memmem(at, static_cast<size_t>(end - at), "Needle", 6)) {
      out.append(at, static_cast<const char*>(hit));
      out += "Thread";
      at = static_cast<const char*>(hit) + 6;
    }
    out.append(at, end);
    benchmark::DoNotOptimize(out.data());
  }
  report(state, doc.size(), 0);
}
BENCHMARK(BM_PeerReplaceMemmem)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
