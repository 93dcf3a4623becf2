// Spellchecking of a 10,000-word text, suggestions for one word and loading
// the system word list, each beside a plain peer: a std::unordered_set
// lookup loop over the same words, a scan of every word with the bounded
// edit distance, and reading the list into a std::unordered_set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "spellcheck/spellcheck.h"
#include "text_analysis/text_analysis.h"

namespace {

using namespace spellcheck;

std::shared_ptr<WordListSource> system_source() {
  static auto source = [] {
    auto s = std::make_shared<WordListSource>(
        [] { return load_fallback_words(std::span<const std::string_view>(kSystemWordLists)); });
    s->wait();
    return s;
  }();
  return source;
}

// A text of 10,000 words: common words with capitals, punctuation, a few
// misspellings, a URL and an identifier now and then.
const std::string& ten_thousand_words() {
  static const std::string text = [] {
    const char* words[] = {"the",      "document", "editor",   "reads",     "paragraphs", "and",     "headings",
                           "with",     "their",    "words",    "because",   "spelling",  "matters", "when",
                           "people",   "write",    "letters",  "tomorrow",  "beautiful", "weather", "receive",
                           "separate", "friend",   "believe",  "calendar",  "rhythm",    "don't",   "it's",
                           "recieve",  "seperate", "wether",   "definately"};
    std::mt19937 random(3);
    std::uniform_int_distribution<size_t> pick(0, std::size(words) - 1), chance(0, 99);
    std::string out;
    for (int i = 0; i < 10000; ++i) {
      std::string word = words[pick(random)];
      if (chance(random) < 8) word[0] = static_cast<char>(word[0] - 32);
      if (chance(random) < 1) word = "https://example.com/" + word;
      if (chance(random) < 1) word += "_id";
      out += word;
      out += chance(random) < 10 ? ". " : chance(random) < 10 ? ", " : " ";
    }
    return out;
  }();
  return text;
}

void BM_CheckText(benchmark::State& state) {
  Spellchecker checker(system_source());
  const std::string& text = ten_thousand_words();
  size_t flagged = 0;
  for (auto _ : state) {
    checker.refresh();  // every iteration checks the text again
    flagged = checker.check_text(text).flagged.size();
    benchmark::DoNotOptimize(flagged);
  }
  state.counters["flagged"] = static_cast<double>(flagged);
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_CheckText)->Unit(benchmark::kMillisecond);

// The same with accented and Cyrillic words in every run of ten, which
// the platform's segmentation handles.
void BM_CheckTextMixedScripts(benchmark::State& state) {
  Spellchecker checker(system_source());
  std::string text;
  size_t word = 0;
  for (char c : ten_thousand_words()) {
    if (c == ' ' && ++word % 10 == 0) text += word % 20 == 0 ? " caf\xC3\xA9 na\xC3\xAFve" : " \xD0\xBC\xD0\xB8\xD1\x80";
    text += c;
  }
  for (auto _ : state) {
    checker.refresh();
    benchmark::DoNotOptimize(checker.check_text(text));
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_CheckTextMixedScripts)->Unit(benchmark::kMillisecond);

void BM_CheckTextCached(benchmark::State& state) {
  Spellchecker checker(system_source());
  const std::string& text = ten_thousand_words();
  checker.check_text(text);
  for (auto _ : state) benchmark::DoNotOptimize(checker.check_text(text));
}
BENCHMARK(BM_CheckTextCached)->Unit(benchmark::kMillisecond);

void BM_SpellingWords(benchmark::State& state) {
  const std::string& text = ten_thousand_words();
  size_t words = 0;
  for (auto _ : state) {
    words = spelling_words(text).size();
    benchmark::DoNotOptimize(words);
  }
  state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(BM_SpellingWords)->Unit(benchmark::kMillisecond);

// The list's words as the set holds them.
const std::vector<std::string>& list_words() {
  static const std::vector<std::string> words = [] {
    std::ifstream in{std::string(kSystemWordLists[0])};
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
      std::string w = text_analysis::normalize_word(line);
      if (w.size() > 2 && std::all_of(w.begin(), w.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        out.push_back(std::move(w));
    }
    return out;
  }();
  return words;
}

// Peer: the same words, split on spaces and lower-cased beforehand, looked
// up in a std::unordered_set of the list.
void BM_PeerUnorderedSetLookup(benchmark::State& state) {
  const std::unordered_set<std::string> set(list_words().begin(), list_words().end());
  std::vector<std::string> words;
  std::istringstream in(ten_thousand_words());
  for (std::string w; in >> w;) {
    std::string lower;
    for (char c : w)
      if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') lower.push_back(static_cast<char>(c | 0x20));
    words.push_back(lower);
  }
  size_t missing = 0;
  for (auto _ : state) {
    missing = 0;
    for (const std::string& w : words) missing += set.count(w) == 0;
    benchmark::DoNotOptimize(missing);
  }
  state.counters["missing"] = static_cast<double>(missing);
}
BENCHMARK(BM_PeerUnorderedSetLookup)->Unit(benchmark::kMillisecond);

const char* kMisspellings[] = {"helo", "recieve", "definately", "accomodate", "existance", "qwzrtxvb"};

void BM_Suggestions(benchmark::State& state) {
  Spellchecker checker(system_source());
  const char* word = kMisspellings[state.range(0)];
  state.SetLabel(word);
  for (auto _ : state) benchmark::DoNotOptimize(checker.suggestions(word));
}
BENCHMARK(BM_Suggestions)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

size_t bounded_levenshtein(std::string_view a, std::string_view b, size_t bound, std::vector<size_t>& row) {
  row.resize(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0], smallest = row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
      smallest = std::min(smallest, row[j]);
    }
    if (smallest > bound) return bound + 1;
  }
  return row[b.size()];
}

// Peer: every word of the list compared with the bounded distance (length
// filter first, rows stopped when their minimum exceeds the bound).
void BM_PeerSuggestionScan(benchmark::State& state) {
  const std::string word = text_analysis::normalize_word(kMisspellings[state.range(0)]);
  state.SetLabel(word);
  const size_t bound = word.size() < 6 ? 1 : 2;
  std::vector<size_t> row;
  for (auto _ : state) {
    std::vector<std::pair<size_t, std::string_view>> found;
    for (const std::string& w : list_words()) {
      if (std::max(w.size(), word.size()) - std::min(w.size(), word.size()) > bound) continue;
      if (size_t d = bounded_levenshtein(w, word, bound, row); d <= bound) found.emplace_back(d, w);
    }
    std::sort(found.begin(), found.end());
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_PeerSuggestionScan)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

// The whole build of the loader thread: read, normalise, index.
void BM_LoadWordList(benchmark::State& state) {
  size_t size = 0;
  for (auto _ : state) {
    FallbackWords words = load_fallback_words(std::span<const std::string_view>(kSystemWordLists));
    size = words.size();
    benchmark::DoNotOptimize(size);
  }
  state.counters["words"] = static_cast<double>(size);
}
BENCHMARK(BM_LoadWordList)->Unit(benchmark::kMillisecond);

// Peer: the file's lines read into a std::unordered_set as they are.
void BM_PeerLoadIntoUnorderedSet(benchmark::State& state) {
  for (auto _ : state) {
    std::ifstream in{std::string(kSystemWordLists[0])};
    std::unordered_set<std::string> set;
    for (std::string line; std::getline(in, line);) set.insert(line);
    benchmark::DoNotOptimize(set.size());
  }
}
BENCHMARK(BM_PeerLoadIntoUnorderedSet)->Unit(benchmark::kMillisecond);

// What the UI thread spends: configuring starts the loader and returns.
void BM_ConfigureReturnsAtOnce(benchmark::State& state) {
  std::vector<std::shared_ptr<WordListSource>> built;  // freed after the timing
  for (auto _ : state) {
    state.PauseTiming();
    auto source = std::make_shared<WordListSource>(
        [] { return load_fallback_words(std::span<const std::string_view>(kSystemWordLists)); });
    Spellchecker checker(source);
    state.ResumeTiming();
    checker.configure("en", std::nullopt);
    state.PauseTiming();
    source->wait();
    built.push_back(source);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ConfigureReturnsAtOnce)->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
