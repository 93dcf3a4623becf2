// Live spellchecking of block texts: English words are judged against the
// fallback word set (word_list.h) and the user dictionary
// (user_dictionary.h); Russian words are recognised and counted as
// unchecked, since no Russian dictionary is available here.
//
// Contracts:
// - All mutable state (language, user dictionary, result cache, generation)
//   lives in one Spellchecker per UI thread; the free functions below use the
//   calling thread's own. The word set is process-wide and is built once by
//   a loader thread that the first `configure` of the process starts.
// - A configured checker never waits for the loader: while the set is being
//   built, `check_text` answers `pending` and `suggestions` answers nothing.
//   (An unconfigured checker, as in tools and tests, builds or waits for the
//   set when it first needs it.)
// - Results are cached per exact text (at most kMaxCachedTexts texts and
//   kMaxCachedBytes bytes), so drawing a block again does not check it again.
//   The `generation` advances with every change that can alter a result.
// - Texts longer than kMaxCheckedBytes are not checked, with a note.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "spellcheck/spelling_words.h"
#include "spellcheck/user_dictionary.h"
#include "spellcheck/word_list.h"

namespace spellcheck {

enum class SpellingLanguage : uint8_t { Off = 0, English = 1, Russian = 2, EnglishAndRussian = 3 };

// "off", "en" and "ru" name their languages; every other setting means
// English and Russian.
SpellingLanguage parse_spelling_language(std::string_view setting);
std::string_view setting_string(SpellingLanguage language);

inline constexpr size_t kMaxCheckedBytes = 524288;
inline constexpr size_t kMaxCachedTexts = 512;
inline constexpr size_t kMaxCachedBytes = 4194304;
inline constexpr size_t kMaxSuggestions = 6;

inline constexpr std::string_view kAvailabilityStatus =
    "English dictionary fallback. Russian dictionary unavailable on this backend.";
inline constexpr std::string_view kTextTooLarge =
    "This text is too large for live spelling; split it into smaller paragraphs.";

struct MisspelledWord {
  std::string word;  // as written in the checked text
  size_t start = 0;
  size_t end = 0;
  friend bool operator==(const MisspelledWord&, const MisspelledWord&) = default;
};

struct SpellcheckResult {
  std::vector<MisspelledWord> flagged;
  std::string status;
  std::optional<std::string> message;
  size_t unchecked_words = 0;
  bool pending = false;
  bool fallback_without_word_list = false;
  SpellingLanguage language = SpellingLanguage::EnglishAndRussian;
  friend bool operator==(const SpellcheckResult&, const SpellcheckResult&) = default;
};

// The spelling state of one UI thread.
class Spellchecker {
 public:
  explicit Spellchecker(std::shared_ptr<WordListSource> words);

  // First call only: sets the language from its setting string, loads the
  // user dictionary from `dictionary_path`, starts the word-list loader,
  // empties the cache and advances the generation. Later calls do nothing.
  void configure(std::string_view setting, const std::optional<std::string>& dictionary_path);
  bool configured() const { return configured_; }

  void set_language(SpellingLanguage language);
  void refresh();
  SpellingLanguage language() const { return language_; }
  uint64_t generation() const { return generation_; }

  SpellcheckResult check_text(std::string_view text);
  uint64_t revision_for_text(std::string_view text) const;
  std::vector<std::string> suggestions(std::string_view word);

  // Adds the normalized word to the dictionary file at `dictionary_path`
  // (read again first, so that words added elsewhere are kept) and then to
  // the set in memory. Refused, with the file left as it is, when the file
  // cannot be read.
  std::expected<void, std::string> add_word(std::string_view word, const std::optional<std::string>& dictionary_path);
  bool user_dictionary_contains(std::string_view normalized) const;
  const UserWords& user_words() const { return user_words_; }
  // Why the dictionary file could not be read at configuration, if it could not.
  const std::optional<std::string>& user_dictionary_problem() const { return dictionary_problem_; }

  // True from configuration while the word set was not built yet.
  bool word_list_loading() const { return word_list_loading_; }
  // The window's poll: once the set is built, clears `word_list_loading`,
  // advances the generation and returns true.
  bool finish_word_list_loading();

 private:
  struct CacheEntry {
    std::string text;
    SpellcheckResult result;
    uint64_t generation = 0;
  };

  SpellcheckResult check_uncached(std::string_view text);
  bool accepts_english(std::string_view word, const FallbackWords& words) const;
  void remember(std::string_view text, const SpellcheckResult& result);
  void clear_cache();
  void filter_user_words(SpellcheckResult& result) const;

  std::shared_ptr<WordListSource> words_;
  bool configured_ = false;
  SpellingLanguage language_ = SpellingLanguage::EnglishAndRussian;
  bool word_list_loading_ = false;
  UserWords user_words_;
  std::optional<std::string> dictionary_problem_;
  std::list<CacheEntry> cache_;  // oldest first
  std::unordered_map<std::string_view, std::list<CacheEntry>::iterator> cache_index_;
  size_t cached_bytes_ = 0;
  uint64_t generation_ = 0;
};

// ---- The calling thread's checker ----------------------------------------------

Spellchecker& thread_spellchecker();

void configure(std::string_view setting);
void set_language(SpellingLanguage language);
void refresh();
SpellingLanguage language();
uint64_t generation();
SpellcheckResult check_text(std::string_view text);
uint64_t revision_for_text(std::string_view text);
std::vector<std::string> suggestions(std::string_view word);
std::expected<void, std::string> add_word(std::string_view word);
bool user_dictionary_contains(std::string_view normalized);
std::optional<std::string> user_dictionary_problem();
bool word_list_loading();
bool finish_word_list_loading();

}  // namespace spellcheck
