// The fallback word set, its loading from word list files, the suggestion
// index and the loader thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "platform/os/files.h"
#include "spellcheck/word_list.h"

namespace spellcheck {
namespace {

// Binary mode keeps "\r\n" and invalid bytes exactly as given, and the stream closes on return, so
// the file is complete before a loader opens it.
void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Plain Levenshtein distance over bytes (the words here are ASCII).
size_t levenshtein(std::string_view a, std::string_view b) {
  // One row of the distance table is enough: before round i, row[j] is the distance between the
  // first i - 1 bytes of a and the first j bytes of b.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // Keeps the previous row's value at j - 1, which row[j - 1] has already lost by the time the
    // substitution cost needs it.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// finish() is not called here, so these lookups are answered by the sorted pending words and not
// by the index.
TEST(FallbackWords, AlwaysHoldTheBuiltInWords) {
  FallbackWords words;
  EXPECT_EQ(words.size(), 113u);
  EXPECT_EQ(builtin_words().size(), 113u);
  for (std::string_view w : builtin_words()) EXPECT_TRUE(words.contains(w)) << w;
  EXPECT_FALSE(words.word_list_loaded());
}

TEST(FallbackWords, AddsNormalisedLinesOfAList) {
  FallbackWords words;
  // The literals are split after \xA9 and \x9F because a hex escape would otherwise swallow the
  // following "c" or "e" as a further digit.
  const size_t added = words.add_list(
      "Aaron's\r\nO'Neil\nab\n\n\xC3\xA9" "clair\nZebra\n'quoted'\nthe\n123\nStra\xC3\x9F" "e\nlast");
  // Aaron's, O'Neil, Zebra, 'quoted', the, last; not "ab" (2 bytes), the
  // accented words, the empty line or the number.
  EXPECT_EQ(added, 6u);
  for (std::string_view w : {"aaron's", "o'neil", "zebra", "quoted", "last"}) EXPECT_TRUE(words.contains(w)) << w;
  // contains() expects a normalized word and does not fold its argument, so "Zebra" is absent
  // although "zebra" is held. "eclair" checks that an accented word is left out rather than
  // stripped of its accent.
  for (std::string_view w : {"ab", "\xC3\xA9" "clair", "eclair", "123", "Zebra", "aaron's\r"})
    EXPECT_FALSE(words.contains(w)) << w;
  // "the" counts among the six accepted lines but is already built in, so the set grows by five.
  EXPECT_EQ(words.size(), 113u + 5u);
}

TEST(FallbackWords, LoadsTheFirstReadableList) {
  auto folder = platform::os::TempFolder::create();
  ASSERT_TRUE(folder);
  const std::string dir = folder->path();
  // "receive" comes before the invalid bytes, so its absence later shows that such a file is
  // refused whole and not read up to the bad line.
  write_file(dir + "/bad-utf8", "receive\n\xFF\xFE\n");
  write_file(dir + "/good", "receive\nweather\n");
  write_file(dir + "/other", "zebra\n");
  write_file(dir + "/empty", "");
  std::filesystem::create_directory(dir + "/folder");

  struct Case {
    const char* name;
    std::vector<std::string> paths;
    bool loaded;
    std::vector<std::string_view> present, absent;
  };
  // The last case differs from the missing file: an empty file is readable, so the search ends
  // there, "good" is not tried and the loaded flag stays false.
  const Case cases[] = {
      {"missing, then good", {dir + "/missing", dir + "/good", dir + "/other"}, true, {"weather"}, {"zebra"}},
      {"invalid UTF-8 is skipped", {dir + "/bad-utf8", dir + "/other"}, true, {"zebra"}, {"receive"}},
      {"a folder is skipped", {dir + "/folder", dir + "/good"}, true, {"receive"}, {}},
      {"nothing readable", {dir + "/missing"}, false, {"the"}, {"receive"}},
      {"an empty list contributes nothing", {dir + "/empty", dir + "/good"}, false, {"the"}, {"receive"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> paths(c.paths.begin(), c.paths.end());
    FallbackWords words = load_fallback_words(paths);
    EXPECT_EQ(words.word_list_loaded(), c.loaded) << c.name;
    for (std::string_view w : c.present) EXPECT_TRUE(words.contains(w)) << c.name << ": " << w;
    for (std::string_view w : c.absent) EXPECT_FALSE(words.contains(w)) << c.name << ": " << w;
  }
}

// Words added after the index was built are found at once and join the
// index when it is built again.
TEST(FallbackWords, AListAddedAfterFinishingJoinsTheIndex) {
  FallbackWords words;
  words.add_list("receive\nweather\n");
  words.finish();
  // The result counts accepted lines, so "weather" is counted again although the index already
  // holds it.
  EXPECT_EQ(words.add_list("zebra\nweather\n"), 2u);
  EXPECT_TRUE(words.contains("zebra"));
  EXPECT_TRUE(words.contains("receive"));
  EXPECT_EQ(words.size(), 113u + 3u);
  // "zebre" is one substitution from "zebra", yet nothing is found: nearest() searches only the
  // built index, while contains() also looks at the pending words.
  EXPECT_TRUE(words.index().nearest("zebre", 1, 6).empty());
  // The second finish() must carry over the words of the first index as well as the pending one,
  // which the lookups below check.
  words.finish();
  EXPECT_EQ(words.size(), 113u + 3u);
  EXPECT_EQ(words.index().nearest("zebre", 1, 6), (std::vector<std::string>{"zebra"}));
  EXPECT_EQ(words.index().nearest("weathen", 1, 6), (std::vector<std::string>{"weather"}));
  for (std::string_view w : builtin_words()) EXPECT_TRUE(words.contains(w)) << w;
}

// The index must give exactly what a scan of every word gives.
TEST(SuggestionIndex, AgreesWithAScanOfEveryWord) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> letter(0, 4), length(1, 9);
  auto random_word = [&] {
    std::string w;
    // The second draw is independent of the first and may itself be 4, so the words are made of
    // "a" to "e" and apostrophes. So few letters give many near neighbours and shared endings.
    for (int n = length(random); n > 0; --n) w += static_cast<char>(letter(random) == 4 ? '\'' : 'a' + letter(random));
    return w;
  };
  std::vector<std::string> words;
  for (int i = 0; i < 3000; ++i) words.push_back(random_word());
  // The index needs its words in byte order.
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  SuggestionIndex index(words);
  for (int q = 0; q < 400; ++q) {
    const std::string query = random_word();
    for (size_t bound : {0u, 1u, 2u}) {
      std::vector<std::pair<size_t, std::string>> scan;
      for (const std::string& w : words)
        if (size_t d = levenshtein(query, w); d <= bound) scan.emplace_back(d, w);
      // Pairs sort by distance and then by bytes, which is the order nearest() promises, so the
      // cut at six must pick the same words.
      std::sort(scan.begin(), scan.end());
      std::vector<std::string> expected;
      for (size_t i = 0; i < scan.size() && i < 6; ++i) expected.push_back(scan[i].second);
      ASSERT_EQ(index.nearest(query, bound, 6), expected) << query << " within " << bound;
    }
  }
}

TEST(SuggestionIndex, EmptyAndLongQueries) {
  SuggestionIndex empty;
  EXPECT_TRUE(empty.nearest("word", 2, 6).empty());
  SuggestionIndex index(std::vector<std::string>{"cat", "cot", "dog"});
  // The query exceeds the longest word, 3, by more than the bound, so nearest() returns before it
  // allocates its table.
  EXPECT_TRUE(index.nearest(std::string(10000, 'c'), 2, 6).empty());
  EXPECT_EQ(index.nearest("cat", 1, 6), (std::vector<std::string>{"cat", "cot"}));
  // With room for one result the exact match at distance 0 wins over "cot" at distance 1.
  EXPECT_EQ(index.nearest("cat", 1, 1), (std::vector<std::string>{"cat"}));
}

TEST(WordListSource, BuildsOnceOnItsOwnThread) {
  std::promise<void> release;
  // The build blocks on this gate, so the set cannot be finished when ready() is checked below.
  std::shared_future<void> gate = release.get_future().share();
  // Plain variables suffice: the loader writes them before it publishes the set, and the test
  // reads them only after wait() has seen it.
  int builds = 0;
  std::thread::id builder;
  WordListSource source([&] {
    ++builds;
    builder = std::this_thread::get_id();
    gate.wait();
    FallbackWords words;
    words.add_list("receive\n");
    words.set_word_list_loaded(true);
    words.finish();
    return words;
  });
  EXPECT_FALSE(source.started());
  source.start();
  source.start();
  EXPECT_TRUE(source.started());
  EXPECT_EQ(source.ready(), nullptr);  // does not wait
  // This has to come before wait(), since the build cannot end while the gate is shut.
  release.set_value();
  const FallbackWords& words = source.wait();
  EXPECT_TRUE(words.contains("receive"));
  EXPECT_EQ(source.ready(), &words);
  EXPECT_EQ(builds, 1);
  EXPECT_TRUE(builder != std::this_thread::get_id());
}

}  // namespace
}  // namespace spellcheck
