/*
 * Merges two separate passes over one text, the counts and readability from text_statistics and
 * the spelling result of the given checker, into one record.
 */
#include "spellcheck/document_statistics.h"

#include "text_analysis/text_analysis.h"

namespace text_analysis {

DocumentStatistics document_statistics(spellcheck::Spellchecker& checker, std::string_view text) {
  // Readability scores are withheld while the checker's language is Russian; the counts are still
  // copied.
  const Readability readability =
      checker.language() == spellcheck::SpellingLanguage::Russian ? Readability::Withheld : Readability::Scored;
  TextStatistics counts = text_statistics(text, readability);
  spellcheck::SpellcheckResult spelling = checker.check_text(text);

  DocumentStatistics stats;
  stats.words = counts.words;
  stats.characters = counts.characters;
  stats.sentences = counts.sentences;
  stats.syllables = counts.syllables;
  stats.reading_ease = counts.reading_ease;
  stats.grade_level = counts.grade_level;
  stats.flagged = std::move(spelling.flagged);
  stats.status = std::move(spelling.status);
  stats.message = std::move(spelling.message);
  stats.unchecked_words = spelling.unchecked_words;
  stats.fallback_without_word_list = spelling.fallback_without_word_list;
  stats.pending = spelling.pending;
  stats.language = spelling.language;
  // While the check is pending, checked_words keeps its initial value. Otherwise it is the
  // difference, held at 0 because unsigned subtraction would wrap: 10 words with 3 unchecked give
  // 7, and 3 with 5 give 0.
  if (!spelling.pending) {
    size_t spelling_words = 0;
    spellcheck::for_each_spelling_word(text, [&](spellcheck::WordRange) { ++spelling_words; });
    stats.checked_words = spelling_words > spelling.unchecked_words ? spelling_words - spelling.unchecked_words : 0;
  }
  return stats;
}

DocumentStatistics document_statistics(std::string_view text) {
  return document_statistics(spellcheck::thread_spellchecker(), text);
}

}  // namespace text_analysis
