// The fallback English word set: the built-in words plus the system word
// list, with an index for suggestions, built once per process by a loader
// thread of its own.
//
// Contracts:
// - Words are normalized (text_analysis::normalize_word), longer than 2
//   bytes and hold no non-ASCII letter, so every word is made of the bytes
//   a to z and the apostrophe.
// - The first readable list among the given paths is used; a missing file,
//   one that is not a regular file, one larger than kMaxWordListBytes or one
//   that is not UTF-8 is unreadable. Reading never fails visibly: without a
//   list the set holds the built-in words only and `word_list_loaded` is
//   false.
// - Suggestions are the words within a bounded Levenshtein distance
//   (insertions, deletions, substitutions; no transpositions), nearest first
//   and then in byte order. They come from a trie walked with one row of the
//   distance table per trie level: a branch is left as soon as the smallest
//   value of its row exceeds the bound, so a query visits a small part of
//   the set (well under a millisecond for 100,000 words).
// - A finished set holds its words in that trie alone, with its equal
//   branches held once (under half a megabyte for the system list of
//   100,000 words), which also answers lookups.
// - A built set is read-only and may be read from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace spellcheck {

// The system word lists, tried in this order.
inline constexpr std::string_view kSystemWordLists[] = {"/usr/share/dict/words", "/usr/dict/words",
                                                        "/usr/share/dict/web2"};
// A larger file is not read as a word list.
inline constexpr size_t kMaxWordListBytes = size_t{64} << 20;

// The words that are always in the set.
std::span<const std::string_view> builtin_words();

// The words of the set as a graph of letters, for lookups and suggestions:
// a trie whose equal branches (the same letters and word ends below) are
// held once, so common endings such as "ing" or "'s" cost one branch for
// all their words. Its letters are bytes: the words it is made for are ASCII.
class SuggestionIndex {
 public:
  SuggestionIndex() = default;
  // `sorted_words`: distinct words in ascending byte order.
  explicit SuggestionIndex(const std::vector<std::string>& sorted_words);

  // The words within `max_distance` of `word`, by distance and then by
  // bytes, at most `limit` of them.
  std::vector<std::string> nearest(std::string_view word, size_t max_distance, size_t limit) const;
  bool contains(std::string_view word) const;
  // Every word, in byte order.
  std::vector<std::string> words() const;

  size_t node_count() const { return terminal_.size(); }
  size_t word_count() const { return word_count_; }

 private:
  friend class FallbackWords;
  // Builds the graph of `words`: distinct words in ascending byte order
  // (size() and operator[], which gives a std::string_view).
  template <class Words>
  void build(const Words& words);

  // Node 0 is the root. The edges leaving node n are [first_edge_[n],
  // first_edge_[n + 1]), in byte order of their letters.
  std::vector<uint32_t> first_edge_;
  std::vector<char> edge_letters_;
  std::vector<uint32_t> edge_targets_;
  std::vector<bool> terminal_;  // whether a word ends at each node
  size_t longest_ = 0;
  size_t word_count_ = 0;
};

class FallbackWords {
 public:
  FallbackWords();  // the built-in words only
  // Adds the words of a word list text (lines ended by LF or CRLF);
  // returns how many lines gave a word.
  size_t add_list(std::string_view text);
  // Builds the suggestion index, which then holds every word; call once the
  // words are all added.
  void finish();

  bool contains(std::string_view normalized) const;
  bool word_list_loaded() const { return word_list_loaded_; }
  void set_word_list_loaded(bool loaded) { word_list_loaded_ = loaded; }
  size_t size() const { return index_.word_count() + pending_.size(); }
  const SuggestionIndex& index() const { return index_; }

 private:
  // Where a word's letters are in pending_text_.
  struct WordAt {
    uint32_t at = 0;
    uint32_t size = 0;
  };
  std::string_view word(WordAt w) const { return std::string_view(pending_text_).substr(w.at, w.size); }
  void append_pending(std::string_view word, std::vector<WordAt>& to);
  // The words added since the index was built: distinct, in byte order and
  // none of them in the index.
  std::vector<WordAt> pending_;
  std::string pending_text_;
  SuggestionIndex index_;
  bool word_list_loaded_ = false;
};

// The set built from the built-in words and the first readable list.
FallbackWords load_fallback_words(std::span<const std::string_view> paths);

// A word set built once on a thread of its own. The thread is started at
// most once, is not joined, and keeps what it builds alive by itself, so the
// source may go away while it runs.
class WordListSource {
 public:
  explicit WordListSource(std::function<FallbackWords()> build);
  // A source that reads the system word lists.
  static std::shared_ptr<WordListSource> system();

  // Starts the loader thread unless it was started before.
  void start();
  bool started() const;
  // The built set, or nullptr while it is not built. Never waits.
  const FallbackWords* ready() const;
  // Starts the loader if needed and waits until the set is built.
  const FallbackWords& wait();

 private:
  struct Shared {
    std::function<FallbackWords()> build;
    std::once_flag started;
    std::atomic<bool> was_started{false};
    std::mutex mutex;
    std::condition_variable done;
    std::unique_ptr<const FallbackWords> words;
    std::atomic<const FallbackWords*> built{nullptr};
  };
  std::shared_ptr<Shared> shared_;
};

}  // namespace spellcheck
