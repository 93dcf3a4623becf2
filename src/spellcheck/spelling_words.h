// Which parts of a text are words to spellcheck, and which script a word is
// written in.
//
// Contracts:
// - A text is split at Unicode white space into runs. A run is skipped whole
//   when, with the characters at its ends that are neither alphanumeric nor
//   "_" or "-" trimmed away, it starts with "http://", "https://" or
//   "mailto:" (ASCII letters in any case), or holds "#", "-", "/", "@", "_",
//   ".", or an ASCII digit: URLs, paths, e-mail addresses, identifiers,
//   hyphenated words, numbers and abbreviations yield no word.
// - Other runs are split at the Unicode word boundaries (UAX #29, as the
//   platform's word segmentation draws them); a segment is a word when it
//   holds a letter and is not mixed-case (text_analysis::is_mixed_case).
//   "don't" and "rock'n'roll" stay one word; surrounding punctuation falls
//   away.
// - Runs of ASCII characters and of Latin, Greek, Cyrillic and Armenian
//   letters (with the apostrophes that join letters) are segmented by a fast
//   path that draws the same boundaries; runs holding any other character
//   (combining marks, other scripts, other punctuation) go to the platform.
// - Pure functions, safe on any byte string; linear in the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

namespace spellcheck {

// A word of a checked text: byte offsets, end exclusive.
struct WordRange {
  size_t start = 0;
  size_t end = 0;
  friend bool operator==(const WordRange&, const WordRange&) = default;
};

// The words of `text` to spellcheck, in text order.
std::vector<WordRange> spelling_words(std::string_view text);

// Calls `on_word(WordRange)` for every word of `text`, in order, without
// building a list.
template <typename OnWord>
void for_each_spelling_word(std::string_view text, OnWord&& on_word);

enum class WordScript : uint8_t {
  None,     // mixed scripts, accented or other letters, or no letter
  English,  // only ASCII letters
  Russian,  // only Ё, А to я and ё
};

// The script of a word's letters.
WordScript word_script(std::string_view word);

namespace detail {
void scan_words(std::string_view text, void (*emit)(void*, WordRange), void* context);
// The platform's segmentation of one run, for comparison in tests.
std::vector<WordRange> platform_run_words(std::string_view run);
// The fast path's segmentation of one run; nothing when the run holds a
// character it does not know.
bool fast_run_words(std::string_view run, std::vector<WordRange>& out);
}  // namespace detail

template <typename OnWord>
void for_each_spelling_word(std::string_view text, OnWord&& on_word) {
  detail::scan_words(
      text, [](void* context, WordRange range) { (*static_cast<std::remove_reference_t<OnWord>*>(context))(range); },
      &on_word);
}

}  // namespace spellcheck
