/*
 * Checks the text statistics in two ways: against tables of expected results, and against slow
 * reference counts built directly on the platform's word segmentation. platform_words and
 * platform_syllables are those references; random_text and a table of contexts supply the inputs
 * on which they must equal count_words and text_statistics. The syllable reference calls
 * normalize_word itself, so it relies on the separate normalisation table near the end. The
 * remaining tests cover when readability scores are present, how they are computed, and mixed
 * case.
 */
#include "text_analysis/text_analysis.h"

#include "platform/unicode/unicode.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

namespace {

using text_analysis::Readability;
using text_analysis::TextStatistics;
namespace uni = platform::unicode;

// ---- Counting ----------------------------------------------------------------

struct CountCase {
  const char* name;
  std::string text;
  // Four fields of one type filled by position: a row with two numbers swapped still compiles, so
  // keep this order in the table.
  size_t words, characters, sentences, syllables;
};

// Counted by hand. Syllables are only counted for words of ASCII letters.
TEST(TextStatistics, HandCountedTexts) {
  const std::vector<CountCase> cases = {
      {"empty", "", 0, 0, 0, 0},
      {"white space only", "  \n\t \xE3\x80\x80", 0, 6, 0, 0},
      {"two words, no punctuation", "Hello world", 2, 11, 1, 3},
      {"silent final e", "The cake.", 2, 9, 1, 2},
      {"each stop counts", "Wait... what?!", 2, 14, 5, 2},
      {"contraction, number, version, plural", "It's 2024; v1.2 ships.", 4, 22, 2, 3},
      {"hyphenated words, identifiers and URLs count", "well-known snake_case http://a.example/b", 6, 40, 1, 9},
      {"Chinese: dictionary words, full stop is not a sentence mark", "我喜欢猫。", 3, 5, 1, 0},
      {"Japanese", "コーヒーを飲む", 3, 7, 1, 0},
      {"Korean", "한국어 문장입니다.", 2, 10, 1, 0},
      {"Arabic", "مرحبا بالعالم.", 2, 14, 1, 0},
      {"Hebrew", "שלום עולם!", 2, 10, 1, 0},
      {"Russian", "Привет, мир! Как дела?", 4, 22, 2, 0},
      {"emoji are no words, their scalars count", "👍🏽 hi 👨‍👩‍👧 there", 2, 17, 1, 2},
      {"combining accent stays in its word", "cafe\xCC\x81 cafe", 2, 10, 1, 2},
      {"precomposed accented word", "caf\xC3\xA9 au lait", 3, 12, 1, 2},
      {"typographic apostrophe keeps a word together", "don\xE2\x80\x99t stop", 2, 10, 1, 2},
      {"Markdown markup around words", "**Bold** and `code` [link](x.md)", 5, 32, 1, 5},
      {"e-mail address is one word", "Write to me@example.org today", 4, 29, 1, 7},
      {"ill-formed byte counts as one character", "a\xFF" "b", 2, 3, 1, 2},
  };
  for (const CountCase& c : cases) {
    TextStatistics s = text_analysis::text_statistics(c.text, Readability::Scored);
    EXPECT_EQ(s.words, c.words) << c.name;
    EXPECT_EQ(s.characters, c.characters) << c.name;
    EXPECT_EQ(s.sentences, c.sentences) << c.name;
    EXPECT_EQ(s.syllables, c.syllables) << c.name;
    // count_words keeps its own counter, so it is held to the same expected number as the
    // statistics.
    EXPECT_EQ(text_analysis::count_words(c.text), c.words) << c.name;
  }
}

// Characters are scalar values, not what a reader sees as one character.
TEST(TextStatistics, CharactersAreScalarValuesNotGraphemes) {
  // The family emoji is three people linked by two joiners, hence 5.
  const std::vector<std::pair<std::string, size_t>> cases = {
      {"👨‍👩‍👧", 5}, {"👍🏽", 2}, {"e\xCC\x81", 2}, {"🇫🇷", 2}};
  for (const auto& [text, scalars] : cases) {
    EXPECT_EQ(text_analysis::text_statistics(text, Readability::Scored).characters, scalars) << text;
    EXPECT_EQ(uni::grapheme_count(text), 1u) << text;
  }
  // Kept out of the table because this word is more than one grapheme, and the loop above expects
  // exactly one.
  EXPECT_EQ(text_analysis::text_statistics("नमस्ते", Readability::Scored).characters, 6u);
}

struct SyllableCase {
  const char* word;
  size_t syllables;
};

TEST(TextStatistics, SyllablesOfOneWord) {
  // A syllable is a run of vowels, y included, and a final e is taken off only when there is more
  // than one run. "readable" has ea, a, e, so 3 - 1 = 2; "queue" is a single run and stays 1;
  // "brr" has none and is raised to 1. Digits vanish before counting, so "a1e" becomes "ae" with
  // one run, while "2024" has no letters left and gives 0.
  const std::vector<SyllableCase> cases = {
      {"hello", 2},    {"world", 1},     {"cake", 1},  {"the", 1},       {"Rhythm", 1},   {"xyz", 1},
      {"brr", 1},      {"queue", 1},     {"bee", 1},   {"readable", 2},  {"maybe", 1},    {"don't", 1},
      {"'Tis", 1},     {"rock'n'roll", 2}, {"ok'e", 1}, {"AEIOU", 1},    {"2024", 0},     {"a1e", 1},
      {"snake_case", 3}, {"e.g", 1},     {"naïve", 0}, {"Ελλάδα", 0},
  };
  for (const SyllableCase& c : cases)
    EXPECT_EQ(text_analysis::text_statistics(c.word, Readability::Scored).syllables, c.syllables) << c.word;
}

// ---- Readability ---------------------------------------------------------------

TEST(TextStatistics, ReadabilityScoresInSinglePrecision) {
  TextStatistics s = text_analysis::text_statistics("Hello world", Readability::Scored);
  // Stops the test here if a score is absent, since the next lines dereference both.
  ASSERT_TRUE(s.reading_ease && s.grade_level);
  // The parentheses follow the order of operations in text_statistics; single-precision rounding
  // depends on that order. The inputs are 2 words, 1 sentence and 3 syllables.
  EXPECT_FLOAT_EQ(*s.reading_ease, (206.835f - (2.f * 1.015f) / 1.f) - (3.f * 84.6f) / 2.f);  // 77.905
  EXPECT_FLOAT_EQ(*s.grade_level, ((3.f * 11.8f) / 2.f + (2.f * 0.39f) / 1.f) + (-15.59f));    // 2.89

  // Unclamped: long words in one sentence go below zero.
  TextStatistics hard = text_analysis::text_statistics(
      "Internationalization institutionalization incomprehensibility uncharacteristically", Readability::Scored);
  ASSERT_TRUE(hard.reading_ease);
  // Four words of 8 syllables each in one sentence: 206.835 - 4.06 - 676.8 is about -474.
  EXPECT_LT(*hard.reading_ease, 0.f);
}

struct AbsentCase {
  const char* name;
  std::string text;
  Readability readability;
};

TEST(TextStatistics, ReadabilityAbsent) {
  // Each row defeats a condition for scoring. One word with a non-ASCII letter withdraws the
  // scores of the whole text, and numbers are words without syllables, so "2024 1999." has 2 words
  // but 0 syllables.
  const std::vector<AbsentCase> cases = {
      {"empty text", "", Readability::Scored},
      {"one word with an accented letter", "A nice caf\xC3\xA9 here.", Readability::Scored},
      {"Cyrillic word", "Hello мир.", Readability::Scored},
      {"Russian spelling language, English text", "Hello world.", Readability::Withheld},
      {"no syllables", "2024 1999.", Readability::Scored},
      {"no words", "!!! ...", Readability::Scored},
  };
  for (const AbsentCase& c : cases) {
    TextStatistics s = text_analysis::text_statistics(c.text, c.readability);
    EXPECT_FALSE(s.reading_ease) << c.name;
    EXPECT_FALSE(s.grade_level) << c.name;
  }
}

// ---- Word segmentation -----------------------------------------------------------

// Words as the platform's segmentation of the whole text gives them.
size_t platform_words(const std::string& text) {
  size_t words = 0;
  // Segments also cover spaces and punctuation, so a segment counts once its first alphabetic or
  // numeric character is found; the break keeps it from counting again.
  for (const uni::WordSegment& s : uni::word_segments(text)) {
    for (size_t i = s.start; i < s.end;) {
      uni::CodePoint cp = uni::decode(text, i);
      if (uni::is_alphabetic(cp.value) || uni::is_numeric(cp.value)) {
        ++words;
        break;
      }
      i += cp.length;
    }
  }
  return words;
}

// Syllables of the platform's words, by the rule written out over the
// normalised word.
size_t platform_syllables(const std::string& text) {
  size_t total = 0;
  for (const uni::WordSegment& s : uni::word_segments(text)) {
    std::string word = text.substr(s.start, s.end - s.start);
    bool alphanumeric = false, non_ascii_letter = false;
    for (size_t i = 0; i < word.size();) {
      uni::CodePoint cp = uni::decode(word, i);
      alphanumeric = alphanumeric || uni::is_alphabetic(cp.value) || uni::is_numeric(cp.value);
      non_ascii_letter = non_ascii_letter || (cp.value >= 0x80 && uni::is_alphabetic(cp.value));
      i += cp.length;
    }
    // A non-ASCII letter excludes the word, but a non-ASCII mark does not: "don’t" with a
    // typographic apostrophe goes on as "dont" and gives 1.
    if (!alphanumeric || non_ascii_letter) continue;
    // For words of ASCII bytes text_statistics counts without building this string, so the
    // comparison sets two different routes against each other.
    std::string normalized = text_analysis::normalize_word(word);
    // Without this, a number such as "2024" would have no vowel run and be raised to 1 below.
    if (normalized.empty()) continue;
    size_t groups = 0;
    bool in_group = false;
    for (char c : normalized) {
      bool vowel = std::string_view("aeiouy").find(c) != std::string_view::npos;
      if (vowel && !in_group) ++groups;
      in_group = vowel;
    }
    // "cake" has 2 runs and a final e, so 1; "the" has 1 run and keeps it; "brr" has 0 and becomes
    // 1.
    total += groups > 1 && normalized.back() == 'e' ? groups - 1 : groups == 0 ? 1 : groups;
  }
  return total;
}

// The generator is taken by reference so that successive calls continue its sequence instead of
// repeating a text. The alphabet must not be empty, as its size is the divisor.
std::string random_text(std::mt19937& rng, const std::vector<std::string>& alphabet, size_t pieces) {
  std::string s;
  for (size_t k = 0; k < pieces; ++k) s += alphabet[rng() % alphabet.size()];
  return s;
}

// The ASCII fast path and the split into separately segmented stretches give
// the platform's words of the whole text.
TEST(CountWords, AgreesWithThePlatformSegmentation) {
  // A fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 rng(109);
  // Repeated entries are drawn more often: the space is listed twice, and the loop below adds the
  // listed punctuation marks a second time.
  std::vector<std::string> ascii = {"a", "Z", "e", "Io", "y", "0", "7", "_", ".", "'", ":", ",", ";", " ", " ", "\n", "\r\n", "\t"};
  for (char c = 0x21; c < 0x7F; ++c)
    if (!std::isalnum(static_cast<unsigned char>(c))) ascii.push_back(std::string(1, c));
  // Keeping the ASCII pieces in the mixed alphabet puts fast characters next to ones left to the
  // platform, which exercises the cuts for_each_word makes between the two.
  std::vector<std::string> mixed = ascii;
  for (const char* extra : {"é", "ñ", "ß", "Ω", "ж", "Ա", "ب", "ქ", "ệ", "ἀ", "«", "»", "“", "”", "‘", "…", "–", "€",
                            "·", "\xC2\xB2", "\xD7\xB3", "\xE2\x80\xA4", "\xCC\x81", "e\xCC\x81", "\xCC\x81", "猫", "喜欢", "コ", "ー", "한", "ש", "م", "ж",
                            "\xE2\x80\x99", "\xE2\x80\x94", "👍", "\xF0\x9F\x8F\xBD", "\xE2\x80\x8D", "\xC2\xA0",
                            "\xE3\x80\x80", "ไป", "\xEF\xBC\x91", "\xFF", "\xC3", "\xE2\x80", "א", "\"", "가", "ea",
                            "ou", "e"})
    mixed.push_back(extra);
  for (int round = 0; round < 4000; ++round) {
    // Elements of a braced list are evaluated left to right, so the ASCII text is drawn first and
    // the sequence stays reproducible.
    for (const std::string& text : {random_text(rng, ascii, 40), random_text(rng, mixed, 40)}) {
      ASSERT_EQ(text_analysis::count_words(text), platform_words(text)) << "'" << text << "'";
      ASSERT_EQ(text_analysis::text_statistics(text, Readability::Scored).syllables, platform_syllables(text))
          << "'" << text << "'";
    }
  }
}

// Every character the fast path may classify, in the contexts where the word
// rules tell classes apart, counts as the platform's segmentation counts it.
TEST(CountWords, AgreesWithThePlatformForEveryCharacterInContext) {
  // X marks where the tested character goes. "aXb" and "1X2" show whether it joins letters or
  // digits, and "aXXb" whether two in a row still do; the Hebrew and Hangul rows cover the quote
  // rules and the runs that join nothing else.
  const std::vector<std::string> contexts = {
      "X",   "aX",  "Xa",  "aXb", "1X2", "aX1",  "1Xa", "X X", "a_X", "X_a", "X@a", "a.X",  "X.a", "1.X",
      "X'a", "X'",  "aX'", "X\"a", "1,X", "X,1", "aXXb", "a X b", "X1", "1X", "a'X", "X:a", "XXX", "\nX\n",
      "X'X", "X\"X", "X'1", "1'X", "אX", "Xא", "א'X", "א\"X", "X가", "가X", "X_가",
  };
  std::vector<char32_t> characters;
  // The upper bound repeats kFastLimit; if that is raised, raise this too, or the added characters
  // go untested here.
  for (char32_t c = 0x80; c < 0x2200; ++c) characters.push_back(c);
  // The step of 97 shares no factor with 28, the number of final-consonant forms per syllable
  // block, so the samples pass through all of those forms.
  for (char32_t c = 0xAC00; c <= 0xD7A3; c += 97) characters.push_back(c);  // Hangul syllables, sampled
  // The step does not land on the last syllable, so the end of the range is added by hand.
  characters.push_back(0xD7A3);
  for (char32_t c : characters) {
    std::string x = uni::encode_utf8(c);
    for (const std::string& context : contexts) {
      std::string text;
      // Walks bytes, which is harmless for the Hebrew and Hangul contexts: no byte of a multi-byte
      // UTF-8 character equals 'X'.
      for (char k : context) {
        if (k == 'X')
          text += x;
        else
          text += k;
      }
      ASSERT_EQ(text_analysis::count_words(text), platform_words(text)) << "U+" << std::hex << uint32_t(c) << " in " << context;
    }
  }
}

// ---- Normalisation and mixed case --------------------------------------------------

struct NormalizeCase {
  std::string word, normalized;
};

TEST(NormalizeWord, Table) {
  const std::vector<NormalizeCase> cases = {
      {"Don't", "don't"},     {"'Tis", "tis"},           {"''", ""},           {"123", ""},
      {"HELLO", "hello"},     {"(hello),", "hello"},     {"rock'n'roll", "rock'n'roll"},
      {"don\xE2\x80\x99t", "dont"}, {"Привет", "привет"}, {"ÉCOLE", "école"},     {"e.g.", "eg"},
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul"}, {"ΟΔΟΣ", "οδοσ"}, {"x2y", "xy"},
  };
  for (const NormalizeCase& c : cases) EXPECT_EQ(text_analysis::normalize_word(c.word), c.normalized) << c.word;
}

struct MixedCase {
  std::string word;
  bool mixed;
};

TEST(IsMixedCase, Table) {
  // Mixed case needs at least three letters, a lowercase one, and an uppercase one after the first
  // letter. "aB" fails on length, "Hello" on the position of its capital and "HELLO" on the
  // missing lowercase; "A1b2C" passes because digits are skipped and A, b, C make three.
  const std::vector<MixedCase> cases = {
      {"eMail", true},  {"McDonald", true}, {"camelCase", true}, {"iPhone", true},   {"ПриВет", true},
      {"Hello", false}, {"HELLO", false},   {"ab", false},       {"aB", false},      {"hello", false},
      {"A1b2C", true},  {"x-Y-z", true},    {"", false},         {"123", false},
  };
  for (const MixedCase& c : cases) EXPECT_EQ(text_analysis::is_mixed_case(c.word), c.mixed) << c.word;
}

}  // namespace
