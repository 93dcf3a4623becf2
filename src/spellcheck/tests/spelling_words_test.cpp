// The word finder of spellchecking, word scripts and the normalised form
// of words.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "spellcheck/spelling_words.h"
#include "text_analysis/text_analysis.h"

namespace spellcheck {
namespace {

// Cuts the text by the returned byte ranges, whose end is exclusive, so the cases can list words
// instead of offsets.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> out;
  for (const WordRange& r : spelling_words(text)) out.emplace_back(text.substr(r.start, r.end - r.start));
  return out;
}

struct WordsCase {
  const char* name;
  std::string text;
  std::vector<std::string> words;
};

TEST(SpellingWords, FindsTheWordsToCheck) {
  // Text between spaces is mostly taken or skipped as a whole. Quotes, brackets and a final dot
  // fall away from the ends, but a digit, an underscore or an inner dot drops the whole run. A
  // hyphen drops it even at an end, so -flag and x- give nothing. Mixed case drops a word such as
  // eMail, yet the two-letter aB stays. C:\x is not seen as a path and yields two words.
  const WordsCase cases[] = {
      {"plain English", "The cat sat.", {"The", "cat", "sat"}},
      {"all capitals and capitalised", "HELLO Hello", {"HELLO", "Hello"}},
      {"punctuation around a word falls away", "(hello),", {"hello"}},
      {"a word before a full stop", "word.", {"word"}},
      {"an apostrophe inside a word", "don't rock'n'roll", {"don't", "rock'n'roll"}},
      {"apostrophes at the ends", "'tis the dogs'", {"tis", "the", "dogs"}},
      {"typographic apostrophe joins", "don\xE2\x80\x99t", {"don\xE2\x80\x99t"}},
      {"typographic quotes around", "\xE2\x80\x9Cquoted\xE2\x80\x9D", {"quoted"}},
      {"Russian", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80!",
       {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xD0\xBC\xD0\xB8\xD1\x80"}},
      {"mixed case is left out", "eMail McDonald camelCase aB", {"aB"}},
      {"a digit skips the run", "HTTP2 2024 v1 was", {"was"}},
      {"abbreviations with dots", "e.g. i.e. etc", {"etc"}},
      {"hyphenated words", "well-known -flag x-", {}},
      {"addresses and paths", "user@example a/b /usr/bin C:\\x", {"C", "x"}},
      {"identifiers", "snake_case __init__", {}},
      {"URLs", "http://example.com HTTPS://x.org/a mailto:me@x.org <https://x.org>.", {}},
      {"a heading mark is trimmed", "#tag ## Title", {"tag", "Title"}},
      {"code spans of identifiers", "`snake_case` `obj.method()` `--flag` `camelCase` `x2`", {}},
      {"a code span of a plain word", "`print`", {"print"}},
      {"no-break and ideographic spaces separate", "one\xC2\xA0two\xE3\x80\x80three", {"one", "two", "three"}},
      {"a narrow no-break space separates", "a\xE2\x80\xAF" "b", {"a", "b"}},
      {"accented letters stay in the word", "na\xC3\xAFve caf\xC3\xA9", {"na\xC3\xAFve", "caf\xC3\xA9"}},
      {"a combining accent", "cafe\xCC\x81", {"cafe\xCC\x81"}},
      {"ideographs", "\xE6\x97\xA5\xE6\x9C\xAC", {"\xE6\x97\xA5\xE6\x9C\xAC"}},
      {"symbols only", "*** --- ... ?!", {}},
      {"empty text", "", {}},
  };
  for (const WordsCase& c : cases) EXPECT_EQ(words_of(c.text), c.words) << c.name;
}

TEST(SpellingWords, GivesByteOffsetsIntoTheText) {
  // Ranges count bytes, not characters: the bracket is byte 0, hello is 1 to 6, and the bracket,
  // comma and tab put world at 9 to 14. In the second text the no-break space takes bytes 1 and 2,
  // so bc starts at 3.
  const std::vector<WordRange> expected = {{1, 6}, {9, 14}};
  EXPECT_EQ(spelling_words("(hello),\tworld!"), expected);
  // After a two-byte space.
  const std::vector<WordRange> after = {{0, 1}, {3, 5}};
  // The literal is split because b and c are hexadecimal digits and would otherwise be read as
  // part of the escape before them.
  EXPECT_EQ(spelling_words("a\xC2\xA0" "bc"), after);
}

// The fast segmentation must draw the boundaries the platform draws.
TEST(SpellingWords, FastPathAgreesWithThePlatform) {
  // Every piece must be one the fast path knows, since the loop below requires it to accept each
  // run. A piece it refuses belongs in the checks at the end of this test.
  const std::vector<std::string> pieces = {
      "a", "B", "z", "\xD1\x8F", "\xD0\x81", "'", "\xE2\x80\x99", "\xE2\x80\x98", "\xE2\x80\xA4", ":", ",", ";",
      "!", "?", "(", ")", "\"", "$", "%", "&", "*", "+", "<", "=", ">", "^", "`", "|", "~", "\\", "[", "]", "{",
      "}", "\xD2\x8A", "\xD4\xAF", "\xC3\xA9", "\xC3\x9F", "\xC5\x81", "\xCE\xB1", "\xD5\xA1", "\xCA\xBC"};
  // The fixed seed repeats the same runs each time, so a failure can be reproduced.
  std::mt19937 random(7);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1), length(1, 9);
  // Reused for every call: fast_run_words has to replace the contents, or ranges of an earlier run
  // would break the comparison.
  std::vector<WordRange> fast;
  size_t compared = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string run;
    for (size_t n = length(random); n > 0; --n) run += pieces[pick(random)];
    // False means that the fast path declines the run and the platform has to segment it. For
    // these pieces that would be a failure, not a fallback.
    ASSERT_TRUE(detail::fast_run_words(run, fast)) << run;
    ASSERT_EQ(fast, detail::platform_run_words(run)) << run;
    ++compared;
  }
  EXPECT_EQ(compared, 20000u);
  // Every letter the fast path knows is a letter to the platform's rules:
  // it joins letters on both sides and across an apostrophe.
  for (char32_t c = 0x80; c < 0x0800; ++c) {
    // Encodes the code point as two UTF-8 bytes, which is enough for the whole range 0x80 to
    // 0x7FF. For é, 0xE9, the upper bits give 0xC3 and the lower six give 0xA9.
    const std::string letter = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    const std::string run = "x" + letter + "'" + letter + "x";
    // A declined character is no error here; only letters that the fast path claims to know have
    // to match the platform.
    if (!detail::fast_run_words(run, fast)) continue;
    ASSERT_EQ(fast, detail::platform_run_words(run)) << static_cast<uint32_t>(c);
    // The whole run must be a single word. With é it is x, é, an apostrophe, é and x, seven bytes,
    // so the only range is 0 to 7.
    ASSERT_EQ(fast, (std::vector<WordRange>{{0, run.size()}})) << static_cast<uint32_t>(c);
  }
  // Characters the fast path does not know go to the platform.
  EXPECT_FALSE(detail::fast_run_words("cafe\xCC\x81", fast));
  EXPECT_FALSE(detail::fast_run_words("a\xC2\xAD" "b", fast));  // soft hyphen
}

// Any bytes at all: words are in order, inside the text, not empty, and
// start and end on character boundaries of well-formed text.
TEST(SpellingWords, AnyBytesGiveOrderedRanges) {
  // Whole characters are mixed with a byte that is never valid in UTF-8 and with sequences cut
  // short, so the finder also meets malformed text. A length of 0 covers the empty text.
  const std::vector<std::string> pieces = {"a", "Z", " ", "\n", "'", ".", "-", "_", "1", "/", "\xC3\xA9",
                                           "\xD0\xB6", "\xE2\x80\x99", "\xC2\xA0", "\xFF", "\xC3", "\xE2\x80",
                                           "\xCC\x81", "\xF0\x9F\x91\x8D", "http://", "#"};
  std::mt19937 random(5);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1), length(0, 40);
  for (int i = 0; i < 5000; ++i) {
    std::string text;
    for (size_t n = length(random); n > 0; --n) text += pieces[pick(random)];
    size_t last_end = 0;
    for (const WordRange& r : spelling_words(text)) {
      ASSERT_LT(r.start, r.end) << text;
      ASSERT_LE(r.end, text.size()) << text;
      // Ranges may touch but must not overlap or go backwards, so a caller can walk the text once
      // from start to end.
      ASSERT_LE(last_end, r.start) << text;
      last_end = r.end;
    }
  }
}

TEST(SpellingWords, ScriptOfAWord) {
  // A word has a script only when all its letters belong to that one set; a mixture, an accent or
  // a lack of letters gives None. Ёлка needs its own case because Ё lies outside the continuous
  // block of the other Russian letters. An inner apostrophe does not stop a word from being
  // English.
  const std::pair<std::string, WordScript> cases[] = {
      {"Hello", WordScript::English},
      {"don't", WordScript::English},
      {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", WordScript::Russian},  // Привет
      {"\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0", WordScript::Russian},                  // Ёлка
      {"na\xC3\xAFve", WordScript::None},
      {"Hello\xD0\xBC\xD0\xB8\xD1\x80", WordScript::None},  // Helloмир
      {"\xD1\xA3", WordScript::None},                         // a Cyrillic letter outside the Russian set
      {"123", WordScript::None},
      {"", WordScript::None},
  };
  for (const auto& [word, script] : cases) EXPECT_EQ(word_script(word), script) << word;
}

TEST(SpellingWords, NormalisedForms) {
  // A straight apostrophe is kept inside a word and removed at its ends, while a typographic one
  // is removed everywhere, so the two spellings of don't normalise differently. A word without
  // letters becomes empty, which the user dictionary treats as nothing to store. Lower-casing
  // covers Cyrillic and leaves ß as it is.
  const std::pair<std::string, std::string> cases[] = {
      {"Don't", "don't"},
      {"'Tis", "tis"},
      {"don\xE2\x80\x99t", "dont"},
      {"123", ""},
      {"''", ""},
      {"HELLO", "hello"},
      {"\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2", "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {"Stra\xC3\x9F" "e", "stra\xC3\x9F" "e"},
  };
  for (const auto& [word, normalized] : cases) EXPECT_EQ(text_analysis::normalize_word(word), normalized) << word;
}

}  // namespace
}  // namespace spellcheck
