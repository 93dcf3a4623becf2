/*
 * Judges the English words of a text against a shared word set and remembers the outcome per exact
 * text. A check answers at once for oversized texts or while the set is loading, and otherwise
 * takes a cached result or scans the words; the user dictionary is applied last, to the copy
 * handed out. Changes of language or user words empty the cache and advance the generation, which
 * callers compare through revision_for_text to learn what to redraw. The free functions at the end
 * forward to one checker per thread, so no locking is done here.
 */
#include "spellcheck/spellcheck.h"

#include <algorithm>

#include "platform/unicode/unicode.h"
#include "text_analysis/text_analysis.h"

namespace spellcheck {

namespace uni = platform::unicode;

namespace {

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool has_ascii_letter(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; });
}

// ASCII bytes are stepped over without decoding; punctuation such as U+2019 is decoded but is not
// alphabetic, so "don’t" gives false and "café" gives true.
bool has_non_ascii_letter(std::string_view word) {
  for (size_t i = 0; i < word.size();) {
    const auto b = static_cast<unsigned char>(word[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    uni::CodePoint cp = uni::decode(word, i);
    if (uni::is_alphabetic(cp.value)) return true;
    i += cp.length;
  }
  return false;
}

// text_analysis::normalize_word, without building a new string for the
// plain ASCII words that make up most texts.
void normalize_into(std::string_view word, std::string& out) {
  if (!is_ascii(word)) {
    out = text_analysis::normalize_word(word);
    return;
  }
  out.clear();
  for (char ch : word) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
      out.push_back(static_cast<char>(c | 0x20));
    else if (c == '\'')
      out.push_back('\'');
  }
  const size_t first = out.find_first_not_of('\'');
  if (first == std::string::npos) {
    out.clear();
    return;
  }
  // The tail goes first so that the index in first still holds: "'Dogs''" becomes "'dogs''", then
  // "'dogs", then "dogs".
  out.erase(out.find_last_not_of('\'') + 1);
  out.erase(0, first);
}

// Whether the set holds the word, or the word without all its trailing "s".
bool known(std::string_view normalized, const FallbackWords& words) {
  if (words.contains(normalized)) return true;
  if (normalized.empty() || normalized.back() != 's') return false;
  // "cats" is looked up again as "cat", but "glass" as "gla", so a word ending in a double s has
  // to be in the set itself.
  const size_t last = normalized.find_last_not_of('s');
  return words.contains(normalized.substr(0, last == std::string_view::npos ? 0 : last + 1));
}

constexpr std::string_view kRightQuote = "\xE2\x80\x99";  // U+2019

}  // namespace

SpellingLanguage parse_spelling_language(std::string_view setting) {
  if (setting == "off") return SpellingLanguage::Off;
  if (setting == "en") return SpellingLanguage::English;
  if (setting == "ru") return SpellingLanguage::Russian;
  return SpellingLanguage::EnglishAndRussian;
}

// "en-ru" is not a string that parse_spelling_language tests for; it reads back correctly through
// that function's default.
std::string_view setting_string(SpellingLanguage language) {
  switch (language) {
    case SpellingLanguage::Off: return "off";
    case SpellingLanguage::English: return "en";
    case SpellingLanguage::Russian: return "ru";
    case SpellingLanguage::EnglishAndRussian: break;
  }
  return "en-ru";
}

Spellchecker::Spellchecker(std::shared_ptr<WordListSource> words) : words_(std::move(words)) {}

void Spellchecker::configure(std::string_view setting, const std::optional<std::string>& dictionary_path) {
  if (configured_) return;
  configured_ = true;
  language_ = parse_spelling_language(setting);
  // A dictionary that cannot be read does not stop configuration: the user set stays empty and the
  // error is kept for the interface.
  if (auto loaded = load_user_dictionary(dictionary_path)) {
    user_words_ = std::move(*loaded);
    dictionary_problem_.reset();
  } else {
    user_words_.clear();
    dictionary_problem_ = std::move(loaded.error());
  }
  words_->start();
  // The set may be ready already, for instance when another thread's checker had it built; then no
  // loading phase is reported.
  word_list_loading_ = words_->ready() == nullptr;
  clear_cache();
  ++generation_;
}

// The cache is keyed by text alone, so results made for the former language have to go. Setting
// the same language again keeps both cache and generation.
void Spellchecker::set_language(SpellingLanguage language) {
  if (language == language_) return;
  language_ = language;
  clear_cache();
  ++generation_;
}

void Spellchecker::refresh() {
  clear_cache();
  ++generation_;
}

// Returns true once per loading phase. The cache can stay: pending answers are never stored, and
// anything stored meanwhile had no English word to judge and so did not depend on the set.
bool Spellchecker::finish_word_list_loading() {
  if (!word_list_loading_ || words_->ready() == nullptr) return false;
  word_list_loading_ = false;
  ++generation_;
  return true;
}

// The index holds views and iterators into cache_, so the two are always emptied together.
void Spellchecker::clear_cache() {
  cache_index_.clear();
  cache_.clear();
  cached_bytes_ = 0;
}

SpellcheckResult Spellchecker::check_text(std::string_view text) {
  if (text.size() > kMaxCheckedBytes) {
    SpellcheckResult result;
    result.status = kAvailabilityStatus;
    result.language = language_;
    size_t words = 0;
    // The words are still counted, so the caller can show how many went unchecked. This answer is
    // not cached and the count is repeated on each call.
    for_each_spelling_word(text, [&](WordRange) { ++words; });
    result.unchecked_words = words;
    if (language_ != SpellingLanguage::Off) result.message = std::string(kTextTooLarge);
    return result;
  }
  const bool judges_english =
      language_ == SpellingLanguage::English || language_ == SpellingLanguage::EnglishAndRussian;
  // Without an ASCII letter no word can be English, so such a text is answered even while the set
  // loads. An unconfigured checker passes on and may wait in check_uncached.
  if (configured_ && judges_english && !text.empty() && has_ascii_letter(text) && words_->ready() == nullptr) {
    SpellcheckResult result;
    result.status = kAvailabilityStatus;
    result.language = language_;
    result.pending = true;
    return result;
  }
  SpellcheckResult result;
  if (auto hit = cache_index_.find(text); hit != cache_index_.end()) {
    // Moves the hit to the young end, so eviction takes the least recently used text. Splicing
    // keeps list iterators valid, and the index needs no update.
    cache_.splice(cache_.end(), cache_, hit->second);
    result = hit->second->result;
  } else {
    result = check_uncached(text);
    remember(text, result);
  }
  // Works on the copy; the cached result keeps the words that the user dictionary hides.
  filter_user_words(result);
  return result;
}

SpellcheckResult Spellchecker::check_uncached(std::string_view text) {
  SpellcheckResult result;
  result.status = kAvailabilityStatus;
  result.language = language_;
  const bool judges_english =
      language_ == SpellingLanguage::English || language_ == SpellingLanguage::EnglishAndRussian;
  // Fetched at the first English word, so a text without one never touches the loader.
  const FallbackWords* words = nullptr;
  for_each_spelling_word(text, [&](WordRange range) {
    std::string_view word = text.substr(range.start, range.end - range.start);
    if (!judges_english || word_script(word) != WordScript::English) {
      // No script, a language that is not selected, or Russian, for which
      // there is no dictionary.
      ++result.unchecked_words;
      return;
    }
    if (words == nullptr) words = words_->ready();
    if (words == nullptr) words = &words_->wait();
    // Without the word list a miss would prove nothing, so the word counts as unchecked instead of
    // flagged.
    if (!words->word_list_loaded()) {
      ++result.unchecked_words;
      result.fallback_without_word_list = true;
      return;
    }
    if (!accepts_english(word, *words)) result.flagged.push_back({std::string(word), range.start, range.end});
  });
  return result;
}

bool Spellchecker::accepts_english(std::string_view word, const FallbackWords& words) const {
  if (has_non_ascii_letter(word)) return true;
  // Reused between calls to spare an allocation per word.
  thread_local std::string normalized;
  normalize_into(word, normalized);
  // Mixed-case words never get here: the word finder leaves them out.
  if (normalized.size() <= 2) return true;
  if (known(normalized, words)) return true;
  // "don’t" written with the typographic apostrophe is the word "don't".
  if (word.find(kRightQuote) != std::string_view::npos) {
    std::string plain;
    for (size_t at = 0; at < word.size();) {
      // The quote's three bytes become one: "don’t" shrinks from 7 bytes to the 5 of "don't".
      // Other bytes are copied unchanged.
      if (word.substr(at, kRightQuote.size()) == kRightQuote) {
        plain.push_back('\'');
        at += kRightQuote.size();
      } else {
        plain.push_back(word[at++]);
      }
    }
    std::string apostrophe = text_analysis::normalize_word(plain);
    if (apostrophe.size() > 2 && known(apostrophe, words)) return true;
  }
  return false;
}

// Call only after a failed lookup: a second entry for the same text would not get into the index.
// Oldest entries leave until both limits have room; at 512 texts one goes before the new one
// enters. A checked text is at most an eighth of the byte limit, so it always fits.
void Spellchecker::remember(std::string_view text, const SpellcheckResult& result) {
  while (!cache_.empty() && (cache_.size() >= kMaxCachedTexts || cached_bytes_ + text.size() > kMaxCachedBytes)) {
    // Before pop_front, because the index key is a view of this entry's text.
    cache_index_.erase(cache_.front().text);
    cached_bytes_ -= cache_.front().text.size();
    cache_.pop_front();
  }
  cache_.push_back({std::string(text), result, generation_});
  cached_bytes_ += text.size();
  // The key views the stored copy, not the caller's text, which may not outlive the call. List
  // nodes do not move, so the view stays good.
  cache_index_.emplace(cache_.back().text, std::prev(cache_.end()));
}

// Words are compared in normalized form, as add_word stores them, but no trailing "s" is dropped:
// adding "foo" leaves "foos" flagged.
void Spellchecker::filter_user_words(SpellcheckResult& result) const {
  if (user_words_.empty()) return;
  std::string normalized;
  std::erase_if(result.flagged, [&](const MisspelledWord& w) {
    normalize_into(w.word, normalized);
    return user_words_.contains(std::string_view(normalized));
  });
}

// A text cached at generation 3 still answers 3 after loading ends at 4, while one that was
// pending answers 4 and gets drawn again. The lookup does not count as a use for eviction.
uint64_t Spellchecker::revision_for_text(std::string_view text) const {
  auto hit = cache_index_.find(text);
  return hit == cache_index_.end() ? generation_ : hit->second->generation;
}

std::vector<std::string> Spellchecker::suggestions(std::string_view word) {
  std::string normalized;
  normalize_into(word, normalized);
  if (normalized.empty() || user_words_.contains(std::string_view(normalized))) return {};
  if (normalized.size() <= 2 || has_non_ascii_letter(normalized)) return {};
  // Short words allow a distance of 1, since 2 would match too much: "teh" gets 1, "recieve" with
  // 7 bytes gets 2.
  const size_t distance = normalized.size() < 6 ? 1 : 2;
  const FallbackWords* words = words_->ready();
  if (words == nullptr) {
    if (configured_) return {};  // no waiting for the loader
    words = &words_->wait();
  }
  return words->index().nearest(normalized, distance, kMaxSuggestions);
}

// The file is written before memory changes, so any failure leaves the set in use as it was. A
// word already in memory succeeds without touching the file.
std::expected<void, std::string> Spellchecker::add_word(std::string_view word,
                                                        const std::optional<std::string>& dictionary_path) {
  std::string normalized = text_analysis::normalize_word(word);
  if (normalized.empty()) return std::unexpected(std::string(kEntryNeedsLetters));
  if (user_words_.contains(std::string_view(normalized))) return {};
  // The file as it is now, so that words added since it was loaded, by hand
  // or by another instance, are kept; a file that cannot be read is never
  // replaced.
  auto on_disk = load_user_dictionary(dictionary_path);
  if (!on_disk) return std::unexpected(std::string(kWordNotAdded) + on_disk.error());
  UserWords next = std::move(*on_disk);
  next.insert(std::move(normalized));
  if (auto saved = save_user_dictionary(dictionary_path, next); !saved) return std::unexpected(saved.error());
  // Takes over the whole file content, so words added elsewhere start to count here too, and words
  // removed from the file stop counting.
  user_words_ = std::move(next);
  dictionary_problem_.reset();
  // Cached results hold no user words, yet their entries carry old generations; dropping them
  // makes revision_for_text report the change.
  clear_cache();
  ++generation_;
  return {};
}

// The caller passes the normalized form; nothing is normalized here.
bool Spellchecker::user_dictionary_contains(std::string_view normalized) const {
  return user_words_.contains(normalized);
}

// ---- The calling thread's checker ----------------------------------------------

Spellchecker& thread_spellchecker() {
  thread_local Spellchecker checker(WordListSource::system());
  return checker;
}

void configure(std::string_view setting) {
  Spellchecker& checker = thread_spellchecker();
  // Tested here as well, so that repeated calls do not look up the dictionary path.
  if (checker.configured()) return;
  checker.configure(setting, user_dictionary_path());
}
// Before configure this lasts only until that call, which sets the language from its own setting.
void set_language(SpellingLanguage language) { thread_spellchecker().set_language(language); }
void refresh() { thread_spellchecker().refresh(); }
SpellingLanguage language() { return thread_spellchecker().language(); }
uint64_t generation() { return thread_spellchecker().generation(); }
SpellcheckResult check_text(std::string_view text) { return thread_spellchecker().check_text(text); }
uint64_t revision_for_text(std::string_view text) { return thread_spellchecker().revision_for_text(text); }
std::vector<std::string> suggestions(std::string_view word) { return thread_spellchecker().suggestions(word); }
std::expected<void, std::string> add_word(std::string_view word) {
  return thread_spellchecker().add_word(word, user_dictionary_path());
}
bool user_dictionary_contains(std::string_view normalized) {
  return thread_spellchecker().user_dictionary_contains(normalized);
}
std::optional<std::string> user_dictionary_problem() { return thread_spellchecker().user_dictionary_problem(); }
bool word_list_loading() { return thread_spellchecker().word_list_loading(); }
bool finish_word_list_loading() { return thread_spellchecker().finish_word_list_loading(); }

}  // namespace spellcheck
