// Loaded grammar rules and the regular expressions behind them (shared by
// the loader and the line parser; not part of the layer's interface).
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <oniguruma.h>

#include "platform/textmate/testing.h"
#include "platform/textmate/textmate.h"

namespace platform::textmate {

// A set of byte values.
struct ByteSet {
  uint64_t w[4] = {0, 0, 0, 0};
  void add(uint8_t b) { w[b >> 6] |= uint64_t{1} << (b & 63); }
  bool has(uint8_t b) const { return (w[b >> 6] >> (b & 63)) & 1u; }
  void merge(const ByteSet& o) {
    for (int i = 0; i < 4; ++i) w[i] |= o.w[i];
  }
  bool operator==(const ByteSet&) const = default;
};

// Which bytes a line holds and where each last occurs, so that prefilters
// test required bytes without scanning the line.
struct LineBytes {
  ByteSet present;
  std::array<int, 256> last{};
  std::string_view text;
  void index(const char* str, int end) {
    text = std::string_view(str, static_cast<size_t>(end));
    present = ByteSet{};
    for (int i = 0; i < end; ++i) {
      const auto b = static_cast<uint8_t>(str[i]);
      present.add(b);
      last[b] = i;
    }
  }
};

// How many leading bytes of a match a prefilter looks at.
inline constexpr size_t kPrefilterDepth = 4;

// What must hold at the start of a match, before its first byte: nothing
// (`any`), or one of: the start of the text, the \G position, a byte of
// `prev` just before.
struct Before {
  bool any = true;
  bool at_start = false;
  bool at_g = false;
  ByteSet prev;
  bool operator==(const Before&) const = default;
};

// A leading byte sequence of matches and what must hold before it (as
// Before tells), its byte sets by their index among the prefilter's
// `path_sets` (paths share most of their sets).
struct PrefilterPath {
  uint8_t length = 0;
  uint8_t stars = 0;  // bit k: element k is a run of any length of its set
  bool any = true;
  bool at_start = false;
  bool at_g = false;
  uint16_t prev = 0;  // read unless `any`
  std::array<uint16_t, kPrefilterDepth> sets{};
};

// Words one of which the text at every match start begins with (compared
// without case when `icase`), such as the keywords of a long alternation:
// a finite reading of the pattern's leading literals, groups and
// alternatives (a leading look-ahead included). ASCII only.
struct LeadWords {
  bool icase = false;
  int max_length = 0;
  uint64_t lengths = 0;  // bit n: a word of n bytes
  ByteSet bytes;         // the bytes the words hold (both cases when icase)
  ByteSet first;         // their first bytes
  std::vector<std::string> words;  // lower case when icase
  std::vector<uint64_t> hashes;
  std::vector<uint32_t> table;  // open addressing: word index + 1, 0 empty
  // Whether the text at `pos` begins with a word (or may, where a
  // character beyond ASCII could fold to one).
  bool at(const unsigned char* str, int end, int pos) const;
  // The last place in [pos, from] that at() allows, or -1.
  int last(const unsigned char* str, int end, int pos, int from) const;
};

// What every match needs where it ends: the end of the searched text (a
// pattern that ends with $), or a text `word` right after it (a pattern that
// ends by looking ahead at that text); and before that place, a byte of each
// of `sets`, the last first, with runs of ASCII blanks allowed after the
// elements of `blanks` (bit k: between element k and what follows it). A
// byte beyond ASCII where a set is asked lets the text pass (\s and \w hold
// such characters too).
struct MatchEnd {
  std::string word;    // empty: the end of the text
  uint8_t length = 0;  // 0: nothing known
  uint8_t blanks = 0;
  std::array<ByteSet, kPrefilterDepth> sets;
  // Whether str[0, end) may hold such an end ($ holds at the end, or before
  // a line feed there; a word is looked for anywhere).
  bool allows(const char* str, int end) const;
  bool operator==(const MatchEnd&) const = default;
};
// Reads the end a pattern's matches need (length 0: none known).
MatchEnd make_match_end(std::string_view pattern);

// Two bytes side by side that every match holds at or after its start: a
// byte of `first` (ASCII) right before a byte of `second`, or right before
// the end of the searched text when `at_end`; such as the colon and the
// blank or line end after it that a YAML key needs. Bytes beyond ASCII are
// members of `second` (\s and \w hold such characters too).
struct RequiredPair {
  ByteSet first;
  ByteSet second;
  bool at_end = false;
  // The last place in [pos, end) of str[0, end) where such a pair starts,
  // or -1.
  int last(const char* str, int end, int pos) const;
  bool operator==(const RequiredPair&) const = default;
};
// Reads the pair a pattern's matches need (nullptr: none known).
std::shared_ptr<const RequiredPair> make_required_pair(std::string_view pattern);

// Where a pattern's matches can start: the possible first bytes and, when
// known, the possible leading byte sequences and what must hold before
// them. Inactive when the pattern may match anywhere or its reading was
// refused.
struct Prefilter {
  bool active = false;
  bool nullable = false;   // some matches may be empty
  bool any_start = false;  // only `required` narrows anything
  ByteSet first;
  // When `second_needed`, every path is two bytes or longer and its second
  // byte is in `second`.
  bool second_needed = false;
  ByteSet second;
  std::vector<PrefilterPath> paths;  // empty: the first byte alone decides
  std::vector<ByteSet> path_sets;    // the distinct sets of the paths
  // Each match holds, at or after its start, a byte of each of these.
  std::vector<ByteSet> required;
  // Each match holds, at or after its start, one of these words.
  std::vector<std::string> words;
  // Each match starts where the text begins with one of these.
  std::shared_ptr<const LeadWords> leads;
  // What the place where a match ends must hold (null: nothing known, as
  // for most patterns).
  std::shared_ptr<const MatchEnd> ends;
  // Two bytes side by side that each match holds (null: none known, as for
  // most patterns).
  std::shared_ptr<const RequiredPair> pair;
  const MatchEnd& match_end() const {
    static const MatchEnd kNothing;
    return ends ? *ends : kNothing;
  }
  // Whether nothing but that narrows anything (a search is then as
  // good as trying places).
  bool only_match_end() const {
    return any_start && required.empty() && words.empty() && leads == nullptr && pair == nullptr &&
           match_end().length != 0;
  }
  // The last start of a word of `words` in `text` at or after `pos`, or -1
  // (`present`: the bytes the text holds, when known).
  int words_bound(std::string_view text, int pos, const ByteSet* present = nullptr) const;
  // The first position in [pos, end] where a match of the pattern could
  // start, or -1 when there is none (only meaningful when active). \G
  // holds at `g_pos` only (-1: nowhere). Positions are visited character
  // by character from `pos`, as Oniguruma's search visits them.
  int find(const char* str, int end, int pos, int g_pos) const;
  // Whether a match could start at `pos`.
  bool allows(const char* str, int end, int pos, int g_pos) const;
  // The last position where a match starting at or after `pos` could start
  // (-1: none); a match may lie beyond it.
  int bound(const char* str, int end, int pos) const;
  // The same from an index of the whole line that `str` starts, for a
  // search of the whole line (its end is the searched text's end).
  int bound(const LineBytes& line, int end, int pos) const;
  // The first position in [pos, last] whose start the filter allows, or -1
  // (the requirements are not checked).
  int next(const char* str, int end, int pos, int g_pos, int last) const;
  // Whether the start of a match at `pos` passes (the requirements are not
  // checked).
  bool start_allowed(const char* str, int end, int pos, int g_pos) const;
};

// Whether every match of the pattern starts with a possessive run of blanks
// that nothing after it can tell apart from a longer one (see
// Regex::blank_lead).
bool leads_with_blank_run(std::string_view pattern);
// Whether every match of the pattern starts with \b (see
// Regex::boundary_lead).
bool leads_with_boundary(std::string_view pattern);
// Whether the place `pos` of str[0, end) may be a word boundary (bytes
// beyond ASCII count as either).
bool may_be_boundary(const char* str, int end, int pos);
// ASCII blanks, all of which \s matches.
bool is_blank_byte(char c);

// The length of the UTF-8 character with this lead byte, as Oniguruma
// counts it.
int char_length(unsigned char lead);

// Reads a pattern's prefilter (conservatively: it never rules out a
// position where the pattern matches). Required words are read only when
// asked for: Oniguruma's own search is quick on short patterns, and words
// pay off on the long ones (see words_worth_it).
Prefilter make_prefilter(std::string_view pattern, bool use_words = true);
inline bool words_worth_it(std::string_view pattern) { return pattern.size() >= 100; }

// A pattern that, after a fixed number of literal characters, holds a long
// alternation whose alternatives each start with known bytes: tried at one
// place, it can only match through the alternatives that start with the
// byte found there (an ASCII byte: bytes beyond ASCII may fold to several
// letters). `sources` are the pattern with the alternatives of one such
// byte only, in their order; `bucket` maps an ASCII byte to its source (-1:
// the pattern cannot match there); `beyond` is the source of a place whose
// character is beyond ASCII or where the text ends (-1: none), but for the
// few characters that fold to ASCII letters, where the whole pattern is
// tried (see folds_to_ascii_letter).
//
// A large part is split again by the byte after that one: `split` maps the
// first byte to one of `splits` (-1: none), which maps the second byte as
// `bucket` and `beyond` map the first (a character beyond ASCII that folds to
// ASCII letters takes the part of the first byte).
struct KeywordDispatch {
  int offset = 0;
  std::array<int16_t, 128> bucket{};
  int16_t beyond = -1;
  // The parts' patterns: texts of the compact form, or of `owned`.
  std::vector<std::string_view> sources;
  std::shared_ptr<const std::deque<std::string>> owned;
  struct Split {
    std::array<int16_t, 128> bucket{};
    int16_t beyond = -1;
  };
  std::array<int16_t, 128> split = none();
  std::vector<Split> splits;

  static constexpr std::array<int16_t, 128> none() {
    std::array<int16_t, 128> a{};
    a.fill(-1);
    return a;
  }
};
// Whether the character, beyond ASCII, is one whose case folding or case
// variants start with an ASCII letter (such as the Kelvin sign or a long
// s): ignoring case, a pattern's ASCII letters may match it.
bool folds_to_ascii_letter(uint32_t code);
std::optional<KeywordDispatch> make_keyword_dispatch(std::string_view pattern);

// ---- A matcher of its own (small_matcher.cpp) -------------------------------------
//
// Patterns of a plain shape are matched without Oniguruma, exactly as
// Oniguruma matches them, where the text they read is ASCII (elsewhere
// Oniguruma answers): most of what a first screen tries is then never
// compiled (compiling large patterns, and classes under ignored case, is
// most of a language's first use).

struct SmallProgram;
struct SmallProgramDeleter {
  void operator()(SmallProgram* p) const;
};
using SmallProgramPtr = std::unique_ptr<SmallProgram, SmallProgramDeleter>;
// Reads a pattern in the form Oniguruma compiles (see compiled_form);
// nullptr when it holds what this matcher does not read.
SmallProgramPtr make_small_program(std::string_view compiled);
// A program written out (for the compact form) and read back (nullptr: the
// bytes are unusable).
void encode_small_program(const SmallProgram& p, std::string& out);
// (The bytes must outlive the program read from them.)
SmallProgramPtr decode_small_program(std::string_view bytes);
// What a try or search answers when it went past the work the matcher
// allows: Oniguruma decides then.
inline constexpr int kSmallGaveUp = -0x7fff0000;
// As regex_match_status and regex_search (with the range at the end), or
// kSmallGaveUp.
int small_match_status(const SmallProgram& p, const char* str, int end, int at, OnigRegion* region,
                       OnigOptionType options);
int small_search(const SmallProgram& p, const char* str, int end, int start, OnigRegion* region,
                 OnigOptionType options);

// The program of the matcher of its own when it reads the pattern and
// Oniguruma compiles it, else nullptr (what the build reads of the bundled
// grammars' patterns).
SmallProgramPtr small_matchable_program(std::string_view pattern);

// Whether str[0, end) is UTF-8 throughout, every character in its shortest
// form (what the matcher of its own reads; other text is Oniguruma's).
bool plain_utf8(const char* str, int end);

// The text the engine compiles for a pattern: its form for text searched
// line by line, made cheaper to compile where that matches the same.
std::string compiled_form(std::string_view pattern);

// A pattern compiled on first need, kept once compiled.
class CompileSlot {
 public:
  CompileSlot() = default;
  ~CompileSlot();
  CompileSlot(const CompileSlot&) = delete;
  CompileSlot& operator=(const CompileSlot&) = delete;
  // The compiled pattern (nullptr: Oniguruma refused it).
  regex_t* get(std::string_view source) const;
  bool compiled() const { return re_.load(std::memory_order_acquire) != nullptr; }

 private:
  mutable std::atomic<bool> done_{false};
  mutable std::atomic<regex_t*> re_{nullptr};
};

// A pattern compiled on first use (several threads may compile different
// patterns at once); searching is lock-free.
class Regex {
 public:
  // What the constructor reads of a pattern's text, one bit each.
  enum Fact : uint16_t {
    kBackReferences = 1 << 0,
    kGAnchor = 1 << 1,
    kAAnchor = 1 << 2,
    kStartAnchored = 1 << 3,
    kAnchorCaret = 1 << 4,
    kAnchorG = 1 << 5,
    kHeavy = 1 << 6,
    kBlankLead = 1 << 7,
    kBoundaryLead = 1 << 8,
    kSmall = 1 << 9,  // the matcher of its own reads it (and Oniguruma compiles it)
  };
  explicit Regex(std::string source);
  // A pattern of the compact form: its facts as read before, its prefilter
  // and keyword dispatch encoded (see compact.cpp) and the program of the
  // matcher of its own (when kSmall), decoded on first use. The texts must
  // outlive the pattern.
  Regex(std::string_view source, uint16_t facts, std::string_view encoded, std::string_view small = {});
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  std::string_view source() const { return source_; }
  bool has_back_references() const { return has_back_references_; }
  bool has_g_anchor() const { return has_g_; }
  bool has_a_anchor() const { return has_a_; }
  // Set when every top-level alternative starts with ^, \A or \G: such a
  // pattern can match only at the start of a line or where \G holds.
  bool start_anchored() const { return start_anchored_; }
  bool start_anchor_caret() const { return anchor_caret_; }  // ^ or \A among them
  bool start_anchor_g() const { return anchor_g_; }          // \G among them
  // Trying the pattern at one place is costly: many groups, or a long
  // pattern that is more than a list of words.
  bool heavy() const { return heavy_; }
  // Set when every match starts with a possessive run of blanks (\s*+) and
  // nothing after it depends on where the match started: a match starting
  // inside a run of blanks then also starts one byte earlier, so only the
  // first place of a run needs trying.
  bool blank_lead() const { return blank_lead_; }
  // Set when every match starts with \b (after look-aheads only): a match
  // can start only at a word boundary.
  bool boundary_lead() const { return boundary_lead_; }
  // The compiled pattern, or nullptr when Oniguruma refused it. Compiled on
  // first use.
  regex_t* get() const;
  bool compiled() const { return whole_.compiled(); }
  // The pattern's prefilter, read on first use (without compiling the
  // pattern, so that a pattern the prefilter keeps from being tried is never
  // compiled).
  const Prefilter& prefilter() const;
  // Reads the prefilter and compiles what tries need (the whole pattern, or
  // the parts of its dispatch).
  void prepare() const;
  // Whether the pattern has a keyword dispatch (read with the prefilter).
  bool dispatches() const { return dispatch() != nullptr; }
  const KeywordDispatch* dispatch() const { return prefilter(), analysis_->dispatch.get(); }
  uint16_t facts() const;
  // The program of the matcher of its own, read on first use; nullptr
  // unless the pattern came with kSmall.
  const SmallProgram* small() const;
  // A search of str[0, end) from `start` to its end, and a try at `at`, as
  // regex_search and regex_match_status answer them: by the matcher of its
  // own when it reads the pattern and can answer, else by Oniguruma
  // (compiling the pattern on first use).
  int search(const char* str, int end, int start, OnigRegion* region, OnigOptionType options) const;
  int match_status(const char* str, int end, int at, OnigRegion* region, OnigOptionType options) const;

  // The pattern to try at `pos` of str[0, end): the part of a keyword
  // dispatch for the byte found there, else the whole pattern (compiled on
  // first use); nullptr when it cannot match there or Oniguruma refused it.
  regex_t* at_place(const char* str, int end, int pos) const;

 private:
  // (A grammar holds thousands of patterns: the facts take a bit each.)
  std::unique_ptr<char[]> owned_;
  std::string_view source_;
  bool has_back_references_ : 1 = false;
  bool has_g_ : 1 = false;
  bool has_a_ : 1 = false;
  bool start_anchored_ : 1 = false;
  bool anchor_caret_ : 1 = false;
  bool anchor_g_ : 1 = false;
  bool heavy_ : 1 = false;
  bool blank_lead_ : 1 = false;
  bool boundary_lead_ : 1 = false;
  bool small_flag_ : 1 = false;
  mutable std::once_flag small_once_;
  mutable std::once_flag prefilter_once_;
  mutable SmallProgramPtr small_;
  std::string_view small_encoded_;
  std::string_view encoded_;  // the compact form's prefilter, when read from it
  // What is read of the pattern on first use (apart, as most patterns of
  // a grammar are never read).
  struct Analysis {
    Prefilter prefilter;
    std::unique_ptr<const KeywordDispatch> dispatch;  // apart: few patterns have one
    std::unique_ptr<CompileSlot[]> parts;  // one per dispatch source
  };
  mutable std::unique_ptr<Analysis> analysis_;
  // The dispatch part `index`, compiled on first use (nullptr: refused).
  regex_t* part_regex(size_t index) const;

  CompileSlot whole_;
};

// Compiles a pattern now (for the resolved end patterns of one parse).
regex_t* compile_regex(std::string_view source);
// Oniguruma's one-time set-up.
void ensure_oniguruma();

// Matches at `at` only; returns `at` or -1.
int regex_match_at(regex_t* re, const char* str, int end, int at, OnigRegion* region, OnigOptionType options);
// Matches at `at` only; returns the match length, ONIG_MISMATCH or another
// Oniguruma status (a retry limit).
int regex_match_status(regex_t* re, const char* str, int end, int at, OnigRegion* region, OnigOptionType options);
// Searches `str[0, end)` for a match starting in [start, range) (range ==
// end: anywhere); returns the match start or -1 (also when a retry limit was
// hit).
int regex_search(regex_t* re, const char* str, int end, int start, int range, OnigRegion* region,
                 OnigOptionType options);

// ---- Scope selectors (for injections) ----------------------------------------

// Which side of the normal patterns an injection goes.
enum class InjectionPriority : int8_t { Left = -1, Normal = 0, Right = 1 };

// A compiled selector: a list of alternatives, each with a priority.
class Selector {
 public:
  explicit Selector(std::string_view text);
  ~Selector();
  Selector(Selector&&) noexcept;
  // The priority of the first alternative that matches the scopes (outermost
  // first), or nothing.
  std::optional<InjectionPriority> match(const std::vector<std::string_view>& scopes) const;

  struct Node;

 private:
  std::vector<std::pair<InjectionPriority, std::unique_ptr<Node>>> alternatives_;
};

struct Rule;
struct Repository;
struct GrammarData;

// Items that never move once made (rules and repositories are pointed at),
// made a block at a time: a grammar has thousands of rules. When the count
// is known ahead (the compact form), the first block holds exactly that.
template <class T>
class StableList {
 public:
  static constexpr size_t kBlock = 128;
  // Makes the first block hold `n` items; only while the list is empty.
  void reserve_exactly(size_t n) {
    if (size_ != 0 || n == 0) return;
    blocks_.clear();
    blocks_.push_back(std::make_unique<T[]>(n));
    first_ = capacity_ = n;
  }
  T& emplace_back() {
    if (size_ == capacity_) {
      blocks_.push_back(std::make_unique<T[]>(kBlock));
      capacity_ += kBlock;
    }
    return (*this)[size_++];
  }
  T& operator[](size_t i) {
    return i < first_ ? blocks_[0][i] : blocks_[1 + (i - first_) / kBlock][(i - first_) % kBlock];
  }
  const T& operator[](size_t i) const {
    return i < first_ ? blocks_[0][i] : blocks_[1 + (i - first_) / kBlock][(i - first_) % kBlock];
  }
  size_t size() const { return size_; }

  template <class List, class Item>
  struct Iterator {
    List* list;
    size_t i;
    Item& operator*() const { return (*list)[i]; }
    Iterator& operator++() {
      ++i;
      return *this;
    }
    bool operator==(const Iterator& o) const { return i == o.i; }
  };
  Iterator<StableList, T> begin() { return {this, 0}; }
  Iterator<StableList, T> end() { return {this, size_}; }
  Iterator<const StableList, const T> begin() const { return {this, 0}; }
  Iterator<const StableList, const T> end() const { return {this, size_}; }

 private:
  std::vector<std::unique_ptr<T[]>> blocks_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t first_ = kBlock;  // the items of the first block
};

// Objects made in place a block at a time, destroyed with the arena (the
// patterns of a grammar: thousands of them). They never move.
template <class T>
class ObjectArena {
 public:
  static constexpr size_t kBlock = 64;
  ObjectArena() = default;
  ObjectArena(const ObjectArena&) = delete;
  ObjectArena& operator=(const ObjectArena&) = delete;
  ~ObjectArena() {
    for (size_t i = 0; i < size_; ++i) std::launder(slot(i))->~T();
  }
  template <class... Args>
  T* make(Args&&... args) {
    if (size_ % kBlock == 0) blocks_.push_back(std::unique_ptr<Slot[]>(new Slot[kBlock]));
    T* made = new (slot(size_)) T(std::forward<Args>(args)...);
    ++size_;
    return made;
  }

 private:
  struct Slot {
    alignas(T) std::byte bytes[sizeof(T)];
  };
  T* slot(size_t i) { return reinterpret_cast<T*>(blocks_[i / kBlock][i % kBlock].bytes); }
  std::vector<std::unique_ptr<Slot[]>> blocks_;
  size_t size_ = 0;
};

// Runs of items side by side in a few large blocks (the capture and pattern
// lists of a grammar's rules: thousands of short lists). Runs never move.
// For items with nothing to destroy.
template <class T>
class RunArena {
 public:
  static constexpr size_t kBlock = 512;
  // A run holding a copy of `items`.
  std::span<const T> keep(std::span<const T> items) {
    std::span<T> run = make(items.size());
    std::copy(items.begin(), items.end(), run.begin());
    return run;
  }
  // A run of `n` default items.
  std::span<T> make(size_t n) {
    if (n == 0) return {};
    if (n > kBlock / 4) {
      blocks_.push_back(std::make_unique<T[]>(n));
      return std::span<T>(blocks_.back().get(), n);
    }
    if (left_ < n) {
      blocks_.push_back(std::make_unique<T[]>(kBlock));
      next_ = blocks_.back().get();
      left_ = kBlock;
    }
    std::span<T> run(next_, n);
    next_ += n;
    left_ -= n;
    return run;
  }

 private:
  std::vector<std::unique_ptr<T[]>> blocks_;
  T* next_ = nullptr;
  size_t left_ = 0;
};

// One entry of a "patterns" list: an inline rule or an include.
struct PatternRef {
  const Rule* rule = nullptr;
  std::string_view include;  // "#name", "$self", "$base", "scope" or "scope#name"
  const Repository* repository = nullptr;  // where "#name" is looked up
};

// Rules by name, in name order (one allocation where a hash map would make
// one per name).
struct Repository {
  std::vector<std::pair<std::string_view, const Rule*>> rules;
  const Repository* parent = nullptr;
  // The rule of that name here, or nullptr.
  const Rule* find(std::string_view name) const {
    const auto it = std::lower_bound(rules.begin(), rules.end(), name,
                                     [](const auto& entry, std::string_view n) { return entry.first < n; });
    return it != rules.end() && it->first == name ? it->second : nullptr;
  }
  // Puts the rules added in name order; of equal names the last added stays.
  void finish() {
    const auto by_name = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::stable_sort(rules.begin(), rules.end(), by_name);
    auto out = rules.begin();
    for (auto it = rules.begin(); it != rules.end(); ++it) {
      if (out != rules.begin() && std::prev(out)->first == it->first) {
        *std::prev(out) = *it;
      } else {
        *out++ = *it;
      }
    }
    rules.erase(out, rules.end());
    rules.shrink_to_fit();
  }
};

// A scope name as written (may hold $n references) split into its parts.
// Its texts belong to the grammar (GrammarData::texts or the compact form).
// (The text is kept as a pointer and a 32-bit length: a grammar holds
// thousands of names.)
struct ScopeName {
  const char* data = nullptr;
  uint32_t size = 0;
  bool dynamic = false;
  bool single = false;  // one part, the whole text (most names)
  std::string_view text() const { return std::string_view(data, size); }
  void set_text(std::string_view t) {
    data = t.data();
    size = static_cast<uint32_t>(t.size());
  }
  bool empty() const { return size == 0; }
  // Hands each part (parts are separated by blanks) to `on`, in order.
  template <class F>
  void each_part(F&& on) const {
    const std::string_view raw = text();
    if (single) {
      on(raw);
      return;
    }
    size_t i = 0;
    while (i < raw.size()) {
      while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t')) ++i;
      size_t j = i;
      while (j < raw.size() && raw[j] != ' ' && raw[j] != '\t') ++j;
      if (j > i) on(raw.substr(i, j - i));
      i = j;
    }
  }
};

struct Capture {
  int index = 0;
  const Rule* rule = nullptr;  // name, contentName and patterns
};

enum class RuleKind : uint8_t { Match, BeginEnd, BeginWhile, Container };

struct Rule {
  const GrammarData* grammar = nullptr;
  RuleKind kind = RuleKind::Container;
  bool apply_end_pattern_last = false;
  // (Set beside `flat`.)
  mutable bool flat_has_base = false;
  mutable std::once_flag flat_once;
  ScopeName name;
  ScopeName content_name;
  // (Held by the grammar's arena.)
  const Regex* match = nullptr;  // match, or begin
  const Regex* end = nullptr;    // end, or while

  // Its lists (held by the grammar's arenas).
  std::span<const Capture> captures() const { return {captures_, captures_size_}; }  // match, or begin
  std::span<const Capture> end_captures() const { return {end_captures_, end_captures_size_}; }  // end, or while
  std::span<const PatternRef> patterns() const { return {patterns_, patterns_size_}; }
  void set_captures(std::span<const Capture> list) {
    captures_ = list.data();
    captures_size_ = static_cast<uint32_t>(list.size());
  }
  void set_end_captures(std::span<const Capture> list) {
    end_captures_ = list.data();
    end_captures_size_ = static_cast<uint32_t>(list.size());
  }
  void set_patterns(std::span<const PatternRef> list) {
    patterns_ = list.data();
    patterns_size_ = static_cast<uint32_t>(list.size());
  }

  // The rules this rule's patterns stand for, with includes expanded; a null
  // entry stands for "$base" (then flat_has_base is set). Built once (under
  // flat_once), on first use (see flatten).
  mutable std::unique_ptr<const Rule*[]> flat;
  mutable uint32_t flat_size = 0;

 private:
  // (Pointers and 32-bit counts apart: a grammar holds thousands of rules.)
  uint32_t captures_size_ = 0;
  uint32_t end_captures_size_ = 0;
  uint32_t patterns_size_ = 0;
  const Capture* captures_ = nullptr;
  const Capture* end_captures_ = nullptr;
  const PatternRef* patterns_ = nullptr;
};


// An injection of the grammar: where it applies and the patterns it brings.
struct Injection {
  std::string selector_text;
  std::unique_ptr<Selector> selector;
  const Rule* rule = nullptr;  // a container of the injected patterns
};

struct GrammarData {
  const GrammarSet* set = nullptr;
  std::string scope_name;
  std::vector<std::string> scope_parts;
  StableList<Rule> rules;
  StableList<Repository> repositories;
  const Rule* root = nullptr;
  const Repository* top_repository = nullptr;
  std::vector<Injection> injections;
  // The patterns, capture lists and pattern lists of the rules.
  ObjectArena<Regex> regexes;
  RunArena<Capture> capture_lists;
  RunArena<PatternRef> pattern_lists;
  // The texts that names, includes and repository keys of a grammar read
  // from JSON point into (those of the compact form point into it).
  std::deque<std::string> texts;
};

// Loads a grammar from JSON.
std::expected<std::unique_ptr<GrammarData>, std::string> load_grammar(std::string_view json, const GrammarSet* set);

// ---- The compact form ----------------------------------------------------------
//
// Grammars as the loader leaves them, with every pattern's prefilter and
// keyword dispatch read: what the build makes of the bundled grammars, so
// that a first use reads no JSON and no pattern. Only the build that wrote
// it reads it (native byte order, no promise across versions).

// The grammar, written out (its patterns' prefilters are read now).
std::string write_compact_grammar(const GrammarData& grammar);
// Reads a grammar written by write_compact_grammar; `bytes` must outlive it.
std::expected<std::unique_ptr<GrammarData>, std::string> load_compact_grammar(std::string_view bytes,
                                                                            const GrammarSet* set);
// A bundle of grammars: each scope name with its compact form.
std::string write_compact_bundle(const std::vector<std::pair<std::string, std::string>>& grammars);
std::expected<std::vector<std::pair<std::string_view, std::string_view>>, std::string> read_compact_bundle(
    std::string_view bytes);
// A scope name from its text (which must outlive it).
ScopeName make_scope_name(std::string_view raw);
// A pattern's prefilter and keyword dispatch, encoded and decoded (false:
// the bytes are unusable, and the outputs are left as they were).
void encode_prefilter(const Prefilter& prefilter, const KeywordDispatch* dispatch, std::string& out);
bool decode_prefilter(std::string_view bytes, Prefilter& prefilter, std::optional<KeywordDispatch>& dispatch);

// Finds a grammar by scope from inside a parse.
const Grammar* find_grammar(const GrammarSet& set, std::string_view scope);

// The flattened pattern list of a rule.
std::span<const Rule* const> flatten(const Rule& rule);

}  // namespace platform::textmate
