// Word counts, text statistics and the word normalisation shared with
// spellchecking.
//
// Contracts:
// - Words are the segments of the text between Unicode word boundaries
//   (UAX #29, as the platform's word segmentation draws them) that contain an
//   alphanumeric character (Alphabetic or Numeric): numbers, the parts of
//   hyphenated words, identifiers, URL pieces and e-mail addresses all count.
//   Stretches of ASCII, Latin, Greek, Cyrillic, Armenian, Arabic and Georgian
//   letters with common punctuation are segmented by a fast path that draws
//   the same boundaries; stretches holding other characters (ideographs,
//   kana, Hebrew, combining marks, emoji ...) go to the platform, which uses
//   dictionaries for Chinese, Japanese and Thai.
// - Characters are Unicode scalar values (an ill-formed UTF-8 sequence counts
//   as one); sentences are the ".", "!" and "?" characters, with a text that
//   holds anything but white space counting at least one.
// - Every function is pure and safe on any byte string; cost is linear in the
//   text (about 10 MB in well under 100 ms on the fast path; the platform's
//   segmentation is several times slower).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace text_analysis {

// Whether the two English readability scores may be given. They are withheld
// while the spelling language is Russian.
enum class Readability : uint8_t { Scored, Withheld };

// The counted figures of a document's plain text.
struct TextStatistics {
  size_t words = 0;
  size_t characters = 0;
  size_t sentences = 0;
  size_t syllables = 0;
  // Flesch reading ease and Flesch-Kincaid grade level, unrounded; absent
  // when withheld, when a word holds a non-ASCII letter, or when words,
  // sentences or syllables is 0.
  std::optional<float> reading_ease;
  std::optional<float> grade_level;
  friend bool operator==(const TextStatistics&, const TextStatistics&) = default;
};

// The number of words of `text`.
size_t count_words(std::string_view text);

// Words, characters, sentences, syllables and readability of `text`.
// Syllables are counted for words of ASCII letters only (others count 0):
// groups of the vowels a, e, i, o, u and y in the normalised word, one less
// when there are several and the word ends with "e", at least 1.
TextStatistics text_statistics(std::string_view text, Readability readability);

// The word reduced to its letters and inner ASCII apostrophes, each letter in
// its full lower-case form ("Don't" -> "don't", "'Tis" -> "tis"); empty when
// the word has no letter. The typographic apostrophe is dropped like any
// other non-letter.
std::string normalize_word(std::string_view word);

// True when the word has at least three letters, one of them lower-case and
// one other than the first upper-case ("eMail", "McDonald", "camelCase"; not
// "Hello", "HELLO" or "aB").
bool is_mixed_case(std::string_view word);

}  // namespace text_analysis
