#include "text_analysis/text_analysis.h"

#include "platform/unicode/unicode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace text_analysis {

namespace uni = platform::unicode;

namespace {

// ---- Word segmentation -------------------------------------------------------

// What a character does at word boundaries, for the characters the fast path
// segments itself (UAX #29 with the platform's choices). Everything else is
// `Slow` and is left to the platform's segmentation.
enum class WordClass : uint8_t {
  Other,      // breaks on both sides
  Letter,     // ALetter, alphanumeric
  AtSign,     // "@": a letter to the platform's rules, not alphanumeric
  Digit,      // Numeric
  Connector,  // "_" (ExtendNumLet)
  MidNumLet,  // ".", U+2018, U+2019, U+2024: joins letters and digits
  Apostrophe, // "'": as MidNumLet, and may end a word after a Hebrew letter
  Quote,      // '"': joins two Hebrew letters, else Other
  MidNum,     // ",", ";": joins digits
  Hebrew,     // Hebrew_Letter: a letter with the quote rules above
  Hangul,     // Hangul syllables: runs of them are words, joined to nothing else
  Slow,
};

constexpr std::array<WordClass, 128> ascii_classes() {
  std::array<WordClass, 128> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[static_cast<size_t>(c)] = t[static_cast<size_t>(c - 32)] = WordClass::Letter;
  for (int c = '0'; c <= '9'; ++c) t[static_cast<size_t>(c)] = WordClass::Digit;
  t['@'] = WordClass::AtSign;
  t['_'] = WordClass::Connector;
  t['.'] = WordClass::MidNumLet;
  t['\''] = WordClass::Apostrophe;
  t['"'] = WordClass::Quote;
  t[','] = t[';'] = WordClass::MidNum;
  return t;  // the colon is Other, as in the platform's rules
}
constexpr std::array<WordClass, 128> kAsciiClasses = ascii_classes();

// Non-ASCII characters below this bound may take the fast path.
constexpr char32_t kFastLimit = 0x2200;

struct FastRange {
  char32_t first, last;
};
// Alphabetic characters of these blocks are plain letters (ALetter): Latin,
// IPA, Greek, Cyrillic, Armenian, Arabic letters, Georgian, Latin and Greek
// extended.
constexpr FastRange kLetterRanges[] = {
    {0x00C0, 0x024F}, {0x0250, 0x02AF}, {0x0388, 0x03FF}, {0x0400, 0x052F}, {0x0531, 0x0587},
    {0x0620, 0x064A}, {0x0671, 0x06D3}, {0x10D0, 0x10FF}, {0x1E00, 0x1EFF}, {0x1F00, 0x1FFF},
};
// Punctuation and symbols that break on both sides.
// (Superscript digits and fractions are numeric, so they stay with the
// platform.)
constexpr FastRange kOtherRanges[] = {
    {0x00A1, 0x00A9}, {0x00AB, 0x00AC}, {0x00AE, 0x00B1}, {0x00B4, 0x00B4}, {0x00B6, 0x00B6},
    {0x00B8, 0x00B8}, {0x00BB, 0x00BB}, {0x00BF, 0x00BF}, {0x00D7, 0x00D7}, {0x00F7, 0x00F7},
    {0x2010, 0x2017}, {0x201A, 0x2023}, {0x2025, 0x2026}, {0x2030, 0x203E}, {0x20A0, 0x20C0},
    {0x2100, 0x2101}, {0x2116, 0x2116}, {0x2122, 0x2122}, {0x2190, 0x21FF},
};

// The classes of the non-ASCII characters below kFastLimit, built once.
const std::array<WordClass, kFastLimit>& fast_classes() {
  static const auto table = [] {
    auto t = std::make_unique<std::array<WordClass, kFastLimit>>();
    t->fill(WordClass::Slow);
    for (const FastRange& r : kLetterRanges)
      for (char32_t c = r.first; c <= r.last; ++c)
        if (uni::is_alphabetic(c) && !uni::is_mark(c)) (*t)[c] = WordClass::Letter;
    for (char32_t c : {0x00AAu, 0x00B5u, 0x00BAu}) (*t)[c] = WordClass::Letter;
    for (const FastRange& r : kOtherRanges)
      for (char32_t c = r.first; c <= r.last; ++c) (*t)[c] = WordClass::Other;
    for (char32_t c : {0x2018u, 0x2019u, 0x2024u}) (*t)[c] = WordClass::MidNumLet;
    for (char32_t c = 0x05D0; c <= 0x05EA; ++c) (*t)[c] = WordClass::Hebrew;
    for (char32_t c = 0x05EF; c <= 0x05F2; ++c) (*t)[c] = WordClass::Hebrew;
    for (char32_t c = 0; c < 0x80; ++c) (*t)[c] = kAsciiClasses[c];
    return t;
  }();
  return *table;
}

// A character of the text with its class.
struct Char {
  size_t length = 1;
  WordClass cls = WordClass::Slow;
};

inline Char char_at(const unsigned char* p, size_t i, size_t n, const std::array<WordClass, kFastLimit>& table) {
  const unsigned char b0 = p[i];
  if (b0 < 0x80) return {1, kAsciiClasses[b0]};
  if (b0 >= 0xC2 && b0 < 0xE0 && i + 1 < n && (p[i + 1] & 0xC0) == 0x80)
    return {2, table[((b0 & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu)]};
  if (b0 >= 0xE0 && b0 < 0xF0 && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
    char32_t c = ((b0 & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
    if (c >= 0x800 && c < kFastLimit) return {3, table[c]};
    if (c >= 0xAC00 && c <= 0xD7A3) return {3, WordClass::Hangul};
  }
  return {1, WordClass::Slow};
}

bool joins(WordClass c) {
  return c == WordClass::Letter || c == WordClass::AtSign || c == WordClass::Digit || c == WordClass::Connector ||
         c == WordClass::Hebrew || c == WordClass::Hangul;
}
// Whether `next` continues a word whose last character is `prev`.
bool joins_after(WordClass prev, WordClass next) {
  if (prev == WordClass::Hangul || next == WordClass::Hangul) return prev == next;
  return joins(next);
}
bool is_letter(WordClass c) { return c == WordClass::Letter || c == WordClass::AtSign || c == WordClass::Hebrew; }
bool is_alphanumeric(WordClass c) {
  return c == WordClass::Letter || c == WordClass::Digit || c == WordClass::Hebrew || c == WordClass::Hangul;
}
bool joins_letters(WordClass mid) { return mid == WordClass::MidNumLet || mid == WordClass::Apostrophe; }
bool joins_digits(WordClass mid) { return joins_letters(mid) || mid == WordClass::MidNum; }

// What the segmenter knows of a word's characters.
enum class Script : uint8_t { Ascii, Unknown };

// Calls on_word for every word of a text without Slow characters.
template <typename OnWord>
void fast_words(std::string_view text, OnWord& on_word) {
  const auto& table = fast_classes();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    Char first = char_at(p, i, n, table);
    if (!joins(first.cls)) {
      i += first.length;
      continue;
    }
    const size_t start = i;
    bool alphanumeric = is_alphanumeric(first.cls);
    size_t longest = first.length;  // 1: every character of the word is ASCII
    WordClass prev = first.cls;
    i += first.length;
    while (i < n) {
      Char next = char_at(p, i, n, table);
      if (joins_after(prev, next.cls)) {
        alphanumeric = alphanumeric || is_alphanumeric(next.cls);
        longest = std::max(longest, next.length);
        prev = next.cls;
        i += next.length;
        continue;
      }
      // One middle character between two letters (rules 6, 7, 7b and 7c) or
      // two digits (rules 11 and 12).
      if (i + next.length < n) {
        Char after = char_at(p, i + next.length, n, table);
        if ((is_letter(prev) && joins_letters(next.cls) && is_letter(after.cls)) ||
            (prev == WordClass::Digit && joins_digits(next.cls) && after.cls == WordClass::Digit) ||
            (prev == WordClass::Hebrew && next.cls == WordClass::Quote && after.cls == WordClass::Hebrew)) {
          alphanumeric = alphanumeric || is_alphanumeric(after.cls);
          longest = std::max({longest, next.length, after.length});
          prev = after.cls;
          i += next.length + after.length;
          continue;
        }
      }
      // An apostrophe after a Hebrew letter ends the word (rule 7a).
      if (prev == WordClass::Hebrew && next.cls == WordClass::Apostrophe) i += next.length;
      break;
    }
    if (alphanumeric) on_word(text.substr(start, i - start), longest == 1 ? Script::Ascii : Script::Unknown);
  }
}

bool has_alphanumeric(std::string_view segment) {
  for (size_t i = 0; i < segment.size();) {
    uni::CodePoint cp = uni::decode(segment, i);
    if (uni::is_alphabetic(cp.value) || uni::is_numeric(cp.value)) return true;
    i += cp.length;
  }
  return false;
}

template <typename OnWord>
void platform_words(std::string_view text, OnWord& on_word) {
  for (const uni::WordSegment& s : uni::word_segments(text)) {
    std::string_view segment = text.substr(s.start, s.end - s.start);
    if (has_alphanumeric(segment)) on_word(segment, Script::Unknown);
  }
}

size_t first_non_ascii(std::string_view text, size_t i) {
  const size_t n = text.size();
  const char* p = text.data();
  while (i + 8 <= n) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word & 0x8080808080808080ull) break;
    i += 8;
  }
  while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
  return i;
}

// The first character at or after `i` (and before `limit`) that the fast
// path leaves to the platform; `limit` when there is none. ASCII characters
// all have a fast class.
size_t first_slow(std::string_view text, size_t i, size_t limit) {
  const auto& table = fast_classes();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  while (i < limit) {
    if (p[i] < 0x80) {
      uint64_t word;
      if (i + 8 <= limit && (std::memcpy(&word, p + i, 8), (word & 0x8080808080808080ull) == 0))
        i += 8;
      else
        ++i;
      continue;
    }
    Char c = char_at(p, i, text.size(), table);
    if (c.cls == WordClass::Slow) return i;
    i += c.length;
  }
  return limit;
}

// A word boundary whatever surrounds it: after a line feed (rule 3a), or
// after a space that is followed by a character of a fast class other than a
// space (such a character is never Extend, Format, a joiner or a space, so
// nothing can join it to the space). Segmenting the pieces between such
// offsets one by one gives the segments of the whole text.
bool is_fixed_boundary(std::string_view text, size_t p) {
  if (p == 0 || p >= text.size()) return true;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  if (bytes[p - 1] == '\n') return true;
  if (bytes[p - 1] != ' ' || bytes[p] == ' ') return false;
  return bytes[p] < 0x80 || char_at(bytes, p, text.size(), fast_classes()).cls != WordClass::Slow;
}

size_t next_fixed_boundary(std::string_view text, size_t p) {
  const size_t n = text.size();
  for (++p; p < n; ++p) {
    auto before = static_cast<unsigned char>(text[p - 1]);
    if (before != '\n' && before != ' ') continue;
    if (is_fixed_boundary(text, p)) return p;
  }
  return n;
}

// Calls on_word(word, script) for every word of the text, in order. Stretches of
// characters the fast path knows are segmented by it; each stretch holding
// another character is segmented by the platform, widened to fixed
// boundaries on both sides.
template <typename OnWord>
void for_each_word(std::string_view text, OnWord&& on_word) {
  const size_t n = text.size();
  size_t pos = 0;
  while (pos < n) {
    size_t q = first_slow(text, pos, n);
    if (q >= n) {
      fast_words(text.substr(pos), on_word);
      return;
    }
    size_t start = q;
    while (start > pos && !is_fixed_boundary(text, start)) --start;
    fast_words(text.substr(pos, start - pos), on_word);
    size_t end = next_fixed_boundary(text, q);
    while (end < n) {
      size_t following = next_fixed_boundary(text, end);
      if (first_slow(text, end, following) >= following) break;
      end = following;
    }
    platform_words(text.substr(start, end - start), on_word);
    pos = end;
  }
}

// ---- Syllables -------------------------------------------------------------


bool contains_non_ascii_letter(std::string_view word) {
  const auto& table = fast_classes();
  const auto* p = reinterpret_cast<const unsigned char*>(word.data());
  for (size_t i = 0; i < word.size();) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    Char c = char_at(p, i, word.size(), table);
    if (c.cls == WordClass::Letter) return true;
    uni::CodePoint cp = uni::decode(word, i);
    if (uni::is_alphabetic(cp.value)) return true;
    i += cp.length;
  }
  return false;
}

bool is_vowel(char c) {
  return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y';
}

// Syllables of a word whose letters are all ASCII.
size_t ascii_word_syllables(std::string_view word) {
  std::string normalized = normalize_word(word);
  if (normalized.empty()) return 0;
  size_t groups = 0;
  bool in_group = false;
  for (char c : normalized) {
    bool vowel = is_vowel(c);
    if (vowel && !in_group) ++groups;
    in_group = vowel;
  }
  if (groups > 1 && normalized.back() == 'e') return groups - 1;
  return groups == 0 ? 1 : groups;
}

// What a byte of an ASCII word is to syllable counting.
enum : uint8_t { kDropped = 0, kConsonant = 1, kVowel = 2, kApostrophe = 3 };

constexpr std::array<uint8_t, 128> syllable_classes() {
  std::array<uint8_t, 128> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[static_cast<size_t>(c)] = t[static_cast<size_t>(c - 32)] = kConsonant;
  for (char v : std::string_view("aeiouy"))
    t[static_cast<size_t>(v)] = t[static_cast<size_t>(v - 32)] = kVowel;
  t['\''] = kApostrophe;
  return t;
}
constexpr std::array<uint8_t, 128> kSyllableClasses = syllable_classes();

// The same count without building the normalised word, for a word of ASCII
// bytes only: letters and apostrophes are kept, the rest dropped, and the
// apostrophes at either end of what is kept do not matter.
size_t plain_ascii_word_syllables(std::string_view word) {
  size_t groups = 0;
  bool in_group = false, any_letter = false;
  uint8_t last_letter = 0;
  for (char ch : word) {
    const uint8_t k = kSyllableClasses[static_cast<unsigned char>(ch) & 0x7F];
    if (k == kDropped) continue;
    const bool vowel = k == kVowel;
    groups += vowel && !in_group;
    in_group = vowel;
    if (k != kApostrophe) {
      any_letter = true;
      last_letter = static_cast<uint8_t>(ch | 0x20);
    }
  }
  if (!any_letter) return 0;  // normalises to nothing
  if (groups > 1 && last_letter == 'e') return groups - 1;
  return groups == 0 ? 1 : groups;
}

bool all_ascii(std::string_view s) { return first_non_ascii(s, 0) >= s.size(); }

// High bit set in each byte of `v` that is zero.
inline uint64_t zero_bytes(uint64_t v) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  return ~(((v & kLow7) + kLow7) | v | kLow7);
}

// The number of bytes whose high bit is set in `v`, where no other bit is.
inline size_t count_high_bits(uint64_t v) {
  return static_cast<size_t>(((v >> 7) * 0x0101010101010101ull) >> 56);
}

// The sentence marks ".", "!" and "?" of the text, eight bytes at a time.
size_t count_sentence_marks(std::string_view text) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  const char* p = text.data();
  const size_t n = text.size();
  size_t marks = 0, k = 0;
  for (; k + 8 <= n; k += 8) {
    uint64_t v;
    std::memcpy(&v, p + k, 8);
    marks += count_high_bits(zero_bytes(v ^ (kOnes * '.')) | zero_bytes(v ^ (kOnes * '!')) |
                             zero_bytes(v ^ (kOnes * '?')));
  }
  for (; k < n; ++k) marks += p[k] == '.' || p[k] == '!' || p[k] == '?';
  return marks;
}

// Unicode scalar values; an ill-formed sequence counts as one.
size_t count_scalar_values(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t count = 0, i = 0;
  while (i < n) {
    uint64_t word;
    if (i + 8 <= n && (std::memcpy(&word, p + i, 8), (word & 0x8080808080808080ull) == 0)) {
      i += 8;
      count += 8;
      continue;
    }
    const unsigned char b0 = p[i];
    size_t length = 1;
    if (b0 >= 0x80) {
      if (b0 >= 0xC2 && b0 < 0xE0 && i + 1 < n && (p[i + 1] & 0xC0) == 0x80)
        length = 2;
      else
        length = uni::decode(text, i).length;
    }
    i += length;
    ++count;
  }
  return count;
}

bool has_non_white_space(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    uni::CodePoint cp = uni::decode(text, i);
    if (!uni::is_white_space(cp.value)) return true;
    i += cp.length;
  }
  return false;
}

void append_lower(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c));
    return;
  }
  // One character at a time, without context.
  out += uni::to_lower(uni::encode_utf8(c));
}

}  // namespace

size_t count_words(std::string_view text) {
  size_t words = 0;
  for_each_word(text, [&](std::string_view, Script) { ++words; });
  return words;
}

TextStatistics text_statistics(std::string_view text, Readability readability) {
  TextStatistics stats;
  bool non_ascii_letter = false;
  for_each_word(text, [&](std::string_view word, Script script) {
    ++stats.words;
    if (script == Script::Ascii || all_ascii(word)) {
      stats.syllables += plain_ascii_word_syllables(word);
    } else if (contains_non_ascii_letter(word)) {
      non_ascii_letter = true;
    } else {
      stats.syllables += ascii_word_syllables(word);
    }
  });
  stats.characters = count_scalar_values(text);
  stats.sentences = count_sentence_marks(text);
  if (stats.sentences == 0 && has_non_white_space(text)) stats.sentences = 1;

  if (readability == Readability::Scored && !non_ascii_letter && stats.words > 0 && stats.sentences > 0 &&
      stats.syllables > 0) {
    const auto words = static_cast<float>(stats.words);
    const auto sentences = static_cast<float>(stats.sentences);
    const auto syllables = static_cast<float>(stats.syllables);
    stats.reading_ease = (206.835f - (words * 1.015f) / sentences) - (syllables * 84.6f) / words;
    stats.grade_level = ((syllables * 11.8f) / words + (words * 0.39f) / sentences) + (-15.59f);
  }
  return stats;
}

std::string normalize_word(std::string_view word) {
  std::string out;
  out.reserve(word.size());
  for (size_t i = 0; i < word.size();) {
    uni::CodePoint cp = uni::decode(word, i);
    i += cp.length;
    if (cp.valid && (cp.value == U'\'' || uni::is_alphabetic(cp.value))) append_lower(out, cp.value);
  }
  size_t first = out.find_first_not_of('\'');
  if (first == std::string::npos) return {};
  size_t last = out.find_last_not_of('\'');
  return out.substr(first, last - first + 1);
}

bool is_mixed_case(std::string_view word) {
  size_t letters = 0;
  bool lower = false, upper_after_first = false;
  for (size_t i = 0; i < word.size();) {
    uni::CodePoint cp = uni::decode(word, i);
    i += cp.length;
    if (!cp.valid || !uni::is_alphabetic(cp.value)) continue;
    lower = lower || uni::is_lowercase(cp.value);
    if (letters > 0 && uni::is_uppercase(cp.value)) upper_after_first = true;
    ++letters;
  }
  return letters >= 3 && lower && upper_after_first;
}

}  // namespace text_analysis
