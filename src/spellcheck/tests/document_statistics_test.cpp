// The statistics panel's figures: text counts joined with spelling.
#include <gtest/gtest.h>

#include <future>

#include "spellcheck/document_statistics.h"

namespace text_analysis {
namespace {

using spellcheck::FallbackWords;
using spellcheck::SpellingLanguage;
using spellcheck::Spellchecker;
using spellcheck::WordListSource;

// Builds the word set from a newline-separated list and returns only once it is complete, so no
// test that uses it sees a pending result by chance of timing. The list is captured by value
// because the loader runs apart from this call and may still read it later.
std::shared_ptr<WordListSource> source_with(std::string list) {
  auto source = std::make_shared<WordListSource>([list] {
    FallbackWords words;
    words.set_word_list_loaded(words.add_list(list) > 0);
    words.finish();
    return words;
  });
  source->wait();
  return source;
}

TEST(DocumentStatistics, EmptyText) {
  Spellchecker checker(source_with("hello\n"));
  DocumentStatistics s = document_statistics(checker, "");
  EXPECT_EQ(s.words, 0u);
  EXPECT_EQ(s.characters, 0u);
  EXPECT_EQ(s.sentences, 0u);
  EXPECT_EQ(s.syllables, 0u);
  EXPECT_FALSE(s.reading_ease);
  EXPECT_FALSE(s.grade_level);
  EXPECT_TRUE(s.flagged.empty());
  EXPECT_EQ(s.checked_words, 0u);
  EXPECT_EQ(s.status, spellcheck::kAvailabilityStatus);
}

TEST(DocumentStatistics, CountsAndSpellingTogether) {
  Spellchecker checker(source_with("hello\nworld\nwell\nknown\n"));
  DocumentStatistics s = document_statistics(checker, "Hello world");
  EXPECT_EQ(s.words, 2u);
  EXPECT_EQ(s.characters, 11u);
  EXPECT_EQ(s.sentences, 1u);
  // hel-lo gives two syllables and world one. The 11 characters above include the space, and the
  // text counts as one sentence even without a full stop.
  EXPECT_EQ(s.syllables, 3u);
  EXPECT_TRUE(s.reading_ease);
  EXPECT_TRUE(s.grade_level);
  EXPECT_EQ(s.checked_words, 2u);
  EXPECT_EQ(s.unchecked_words, 0u);

  // Words of the counts that the spelling finder leaves out (hyphenated,
  // numbers), a Russian word left unchecked and a flagged word.
  s = document_statistics(checker, "Hello \xD0\xBC\xD0\xB8\xD1\x80 well-known 2024 wrold.");
  // The hyphen splits here: Hello, мир, well, known, 2024 and wrold make six. The two spelling
  // counts below add up to only three, because well, known and 2024 never reach the checker.
  EXPECT_EQ(s.words, 6u);
  EXPECT_EQ(s.unchecked_words, 1u);
  EXPECT_EQ(s.checked_words, 2u);  // Hello, wrold
  ASSERT_EQ(s.flagged.size(), 1u);
  EXPECT_EQ(s.flagged[0].word, "wrold");
  EXPECT_FALSE(s.reading_ease);  // a Cyrillic word
}

TEST(DocumentStatistics, RussianWithholdsScores) {
  Spellchecker checker(source_with("hello\nworld\n"));
  checker.set_language(SpellingLanguage::Russian);
  DocumentStatistics s = document_statistics(checker, "Hello world.");
  EXPECT_FALSE(s.reading_ease);
  EXPECT_FALSE(s.grade_level);
  EXPECT_EQ(s.language, SpellingLanguage::Russian);
  // The setting alone decides this: the text is English, yet both words stay unjudged and the
  // scores are withheld. Switching the same checker back to a setting with English brings the
  // score back.
  EXPECT_EQ(s.unchecked_words, 2u);
  EXPECT_EQ(s.checked_words, 0u);
  checker.set_language(SpellingLanguage::EnglishAndRussian);
  EXPECT_TRUE(document_statistics(checker, "Hello world.").reading_ease);
}

TEST(DocumentStatistics, TooLargeAndPending) {
  Spellchecker checker(source_with("hello\n"));
  std::string large(spellcheck::kMaxCheckedBytes + 1, 'a');
  // The space splits the text into two words, so it is the total size, one byte over the limit,
  // that stops the check.
  large[10] = ' ';
  DocumentStatistics s = document_statistics(checker, large);
  EXPECT_EQ(s.message, std::string(spellcheck::kTextTooLarge));
  EXPECT_TRUE(s.flagged.empty());
  EXPECT_EQ(s.checked_words, 0u);

  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  auto held = std::make_shared<WordListSource>([gate] {
    gate.wait();
    return FallbackWords();
  });
  Spellchecker waiting(held);
  // Needed before the call below: a checker that was never configured waits for the word set, and
  // the gate opens only later on this same thread.
  waiting.configure("en", std::nullopt);
  s = document_statistics(waiting, "Hello world");
  EXPECT_TRUE(s.pending);
  EXPECT_EQ(s.checked_words, 0u);
  EXPECT_EQ(s.words, 2u);
  // Opens the gate, then waits, so the loader has finished before the test ends.
  release.set_value();
  held->wait();
}

}  // namespace
}  // namespace text_analysis
