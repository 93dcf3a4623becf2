// Statistics and word counts of a 10 MB document, beside the platform's
// word segmentation of the whole text and a whitespace token count as peers.
#include "text_analysis/text_analysis.h"

#include "platform/unicode/unicode.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

namespace {

// A lower bound: generation stops after the word that reaches it, so a document can run slightly
// over.
constexpr size_t kDocumentBytes = 10 * 1024 * 1024;

// The values double as benchmark arguments and as indexes into the docs array, so their order must
// match both.
enum class Script { Latin, Cyrillic, Mixed };

// Uses no randomness, so every run measures the same text.
std::string make_document(Script script) {
  static const char* latin[] = {"The", "quick", "brown", "fox", "jumps", "over", "a", "lazy", "dog;", "it's",
                                "**bold**", "readable", "“quoted”", "words—dash", "and", "Markdown", "text.",
                                "Café", "reads", "well,", "[link](https://example.com/a_b)", "`code`", "v1.2.3",
                                "2024"};
  static const char* cyrillic[] = {"Съешь", "же", "ещё", "этих", "мягких", "французских", "булок,", "да",
                                   "выпей", "чаю.", "Широкая", "электрификация", "южных", "губерний", "даст",
                                   "мощный", "толчок", "подъёму", "сельского", "хозяйства."};
  // Mixes scripts written without spaces, right-to-left words, an emoji with a modifier and a
  // combining mark, where splitting at spaces and finding word boundaries give different results.
  static const char* mixed[] = {"我喜欢猫。", "コーヒーを飲む", "한국어", "مرحبا", "שלום", "👍🏽", "naïve", "cafe\xCC\x81",
                                "the", "plain", "words", "here.", "Привет,", "мир!"};
  const char* const* words = script == Script::Latin ? latin : script == Script::Cyrillic ? cyrillic : mixed;
  // The chosen array has decayed to a pointer and lost its length, so the count must be selected
  // by the same condition.
  const size_t count = script == Script::Latin    ? std::size(latin)
                       : script == Script::Cyrillic ? std::size(cyrillic)
                                                    : std::size(mixed);
  std::string doc;
  // The extra 1024 bytes take the overrun of the last word without a reallocation.
  doc.reserve(kDocumentBytes + 1024);
  size_t word = 0, paragraph = 0;
  while (doc.size() < kDocumentBytes) {
    // Steps through the list by 7 and shifts by one after each pass: with 24 Latin words the
    // indexes start 0, 7, 14, and the second pass starts at 1. Without the shift the mixed list,
    // 14 long, would only alternate between entries 0 and 7.
    std::string_view next = words[(word * 7 + word / count) % count];
    ++word;
    doc += next;
    paragraph += next.size() + 1;
    // Lengths are in bytes, including the separator. The newline replaces the space, so
    // neighbouring words stay separated either way.
    if (paragraph >= 520) {
      doc += '\n';
      paragraph = 0;
    } else {
      doc += ' ';
    }
  }
  return doc;
}

const std::string& document(Script script) {
  // The first call builds all three documents, whichever is asked for. Callers fetch theirs before
  // the timing loop, so this cost is not measured.
  static const std::string docs[] = {make_document(Script::Latin), make_document(Script::Cyrillic),
                                     make_document(Script::Mixed)};
  return docs[static_cast<int>(script)];
}

void BM_TextStatistics(benchmark::State& state) {
  const std::string& doc = document(static_cast<Script>(state.range(0)));
  size_t words = 0;
  for (auto _ : state) {
    auto stats = text_analysis::text_statistics(doc, text_analysis::Readability::Scored);
    // Each iteration overwrites the count, so the counter shows the words of one pass and not a
    // sum.
    words = stats.words;
    benchmark::DoNotOptimize(stats);
  }
  // Iterations times document size lets the library report throughput in bytes per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
  state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(BM_TextStatistics)->ArgName("latin_cyrillic_mixed")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_CountWords(benchmark::State& state) {
  const std::string& doc = document(static_cast<Script>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(text_analysis::count_words(doc));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_CountWords)->ArgName("latin_cyrillic_mixed")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Peer: the platform's word segmentation of the whole text in one call,
// keeping segments with a letter or digit.
void BM_PeerPlatformSegments(benchmark::State& state) {
  namespace uni = platform::unicode;
  const std::string& doc = document(static_cast<Script>(state.range(0)));
  size_t words = 0;
  for (auto _ : state) {
    // Reset inside the loop so that the reported counter covers a single pass.
    words = 0;
    for (const uni::WordSegment& s : uni::word_segments(doc)) {
      // Advances by whole code points and stops at the first letter or digit, so a segment counts
      // once at most and one made of spaces or punctuation not at all.
      for (size_t i = s.start; i < s.end;) {
        uni::CodePoint cp = uni::decode(doc, i);
        if (uni::is_alphabetic(cp.value) || uni::is_numeric(cp.value)) {
          ++words;
          break;
        }
        i += cp.length;
      }
    }
    benchmark::DoNotOptimize(words);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
  state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(BM_PeerPlatformSegments)->ArgName("latin_cyrillic_mixed")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Peer: counting runs of non-space bytes, the cheapest possible word count.
void BM_PeerWhitespaceTokens(benchmark::State& state) {
  const std::string& doc = document(static_cast<Script>(state.range(0)));
  for (auto _ : state) {
    size_t tokens = 0;
    bool in_token = false;
    for (char c : doc) {
      // Comparing bytes is enough: in UTF-8 these four ASCII values never occur inside a
      // multi-byte character.
      bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
      // Adds one only where a token starts, so "a  b" counts 2 despite the double space.
      tokens += !space && !in_token;
      in_token = !space;
    }
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}
// Runs on the Latin document alone.
BENCHMARK(BM_PeerWhitespaceTokens)->ArgName("latin_cyrillic_mixed")->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
