// The figures of the statistics panel for a whole document: the counted
// figures of text_analysis::text_statistics together with the spelling
// figures of the calling thread's spellchecker.
//
// It lives beside the spellchecker (which itself builds on text_analysis),
// in the text_analysis namespace where the panel looks for it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spellcheck/spellcheck.h"

namespace text_analysis {

struct DocumentStatistics {
  std::vector<spellcheck::MisspelledWord> flagged;
  std::string status;
  std::optional<std::string> message;
  std::optional<float> reading_ease;
  std::optional<float> grade_level;
  size_t words = 0;
  size_t characters = 0;
  size_t sentences = 0;
  size_t syllables = 0;
  size_t unchecked_words = 0;
  // Spelling words that were judged: 0 while the result is pending.
  size_t checked_words = 0;
  bool fallback_without_word_list = false;
  bool pending = false;
  spellcheck::SpellingLanguage language = spellcheck::SpellingLanguage::EnglishAndRussian;
  friend bool operator==(const DocumentStatistics&, const DocumentStatistics&) = default;
};

// Statistics of `text` with the given checker (the readability scores are
// withheld while its language is Russian). May add an entry to the
// checker's result cache; no other effect.
DocumentStatistics document_statistics(spellcheck::Spellchecker& checker, std::string_view text);

// The same with the calling thread's checker.
DocumentStatistics document_statistics(std::string_view text);

}  // namespace text_analysis
