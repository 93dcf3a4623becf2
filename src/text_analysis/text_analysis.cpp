#include "text_analysis/text_analysis.h"

#include "platform/unicode/unicode.h"

#include <cstring>

namespace text_analysis {

namespace uni = platform::unicode;

namespace {

// ---- Word segmentation -------------------------------------------------------

bool is_ascii_letter(unsigned char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; }
bool is_ascii_digit(unsigned char c) { return static_cast<unsigned char>(c - '0') < 10; }

bool is_ascii_alphanumeric(unsigned char c) { return is_ascii_letter(c) || is_ascii_digit(c); }
// The platform's word rules treat "@" as a letter, so that an e-mail address
// stays one word; it is not alphanumeric for counting.
bool is_word_letter(unsigned char c) { return is_ascii_letter(c) || c == '@'; }
// Letters, digits and the connector "_" hold together (UAX #29 rules 5, 8 to
// 10, 13a and 13b).
bool joins(unsigned char c) { return is_word_letter(c) || is_ascii_digit(c) || c == '_'; }
// One of these between two letters keeps them in one word (rules 6 and 7):
// full stop and apostrophe. The colon is not one, as in the platform's rules.
bool joins_letters(unsigned char c) { return c == '.' || c == '\''; }
// One of these between two digits keeps them in one word (rules 11 and 12).
bool joins_digits(unsigned char c) { return c == '.' || c == '\'' || c == ',' || c == ';'; }

// Calls on_word for every word of an ASCII text.
template <typename OnWord>
void ascii_words(std::string_view text, OnWord& on_word) {
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    auto c = static_cast<unsigned char>(text[i]);
    if (!joins(c)) {
      ++i;
      continue;
    }
    size_t start = i;
    bool alphanumeric = is_ascii_alphanumeric(c);
    ++i;
    while (i < n) {
      auto prev = static_cast<unsigned char>(text[i - 1]);
      auto next = static_cast<unsigned char>(text[i]);
      if (joins(next)) {
        alphanumeric = alphanumeric || is_ascii_alphanumeric(next);
        ++i;
        continue;
      }
      if (i + 1 < n) {
        auto after = static_cast<unsigned char>(text[i + 1]);
        if ((is_word_letter(prev) && joins_letters(next) && is_word_letter(after)) ||
            (is_ascii_digit(prev) && joins_digits(next) && is_ascii_digit(after))) {
          alphanumeric = alphanumeric || is_ascii_alphanumeric(after);
          i += 2;
          continue;
        }
      }
      break;
    }
    if (alphanumeric) on_word(text.substr(start, i - start));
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
void unicode_words(std::string_view text, OnWord& on_word) {
  for (const uni::WordSegment& s : uni::word_segments(text)) {
    std::string_view segment = text.substr(s.start, s.end - s.start);
    if (has_alphanumeric(segment)) on_word(segment);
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

// A word boundary whatever surrounds it: after a line feed (rule 3a), or
// after a space that is followed by an ASCII character other than a space
// (nothing can join a space to such a character). Segmenting the pieces
// between such offsets one by one gives the segments of the whole text.
bool is_fixed_boundary(std::string_view text, size_t p) {
  if (p == 0 || p >= text.size()) return true;
  auto before = static_cast<unsigned char>(text[p - 1]);
  auto at = static_cast<unsigned char>(text[p]);
  return before == '\n' || (before == ' ' && at < 0x80 && at != ' ');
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

// Calls on_word(word) for every word of the text, in order. ASCII stretches
// take the fast path; each stretch holding other characters is segmented by
// the platform, widened to fixed boundaries on both sides.
template <typename OnWord>
void for_each_word(std::string_view text, OnWord&& on_word) {
  const size_t n = text.size();
  size_t pos = 0;
  while (pos < n) {
    size_t q = first_non_ascii(text, pos);
    if (q >= n) {
      ascii_words(text.substr(pos), on_word);
      return;
    }
    size_t start = q;
    while (start > pos && !is_fixed_boundary(text, start)) --start;
    ascii_words(text.substr(pos, start - pos), on_word);
    size_t end = next_fixed_boundary(text, q);
    while (end < n) {
      size_t following = next_fixed_boundary(text, end);
      if (first_non_ascii(text, end) >= following) break;
      end = following;
    }
    unicode_words(text.substr(start, end - start), on_word);
    pos = end;
  }
}

// ---- Syllables -------------------------------------------------------------

bool contains_non_ascii_letter(std::string_view word) {
  for (size_t i = 0; i < word.size();) {
    if (static_cast<unsigned char>(word[i]) < 0x80) {
      ++i;
      continue;
    }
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

// The same count without building the normalised word, for a word of ASCII
// bytes only: letters and apostrophes are kept, the rest dropped.
size_t plain_ascii_word_syllables(std::string_view word) {
  size_t first = 0, last = word.size();
  while (first < last && !is_ascii_letter(static_cast<unsigned char>(word[first]))) ++first;
  while (last > first && !is_ascii_letter(static_cast<unsigned char>(word[last - 1]))) --last;
  if (first == last) return 0;  // no letter: normalises to nothing
  size_t groups = 0;
  bool in_group = false;
  for (size_t i = first; i < last; ++i) {
    auto c = static_cast<unsigned char>(word[i]);
    if (is_ascii_letter(c)) {
      bool vowel = is_vowel(static_cast<char>(c | 0x20));
      if (vowel && !in_group) ++groups;
      in_group = vowel;
    } else if (c == '\'') {
      in_group = false;
    }
  }
  bool ends_with_e = (static_cast<unsigned char>(word[last - 1]) | 0x20) == 'e';
  if (groups > 1 && ends_with_e) return groups - 1;
  return groups == 0 ? 1 : groups;
}

bool all_ascii(std::string_view s) { return first_non_ascii(s, 0) >= s.size(); }

size_t count_scalar_values(std::string_view text) {
  if (uni::is_valid_utf8(text)) {
    size_t count = 0;
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
  }
  size_t count = 0;
  for (size_t i = 0; i < text.size(); i += uni::decode(text, i).length) ++count;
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
  for_each_word(text, [&](std::string_view) { ++words; });
  return words;
}

TextStatistics text_statistics(std::string_view text, Readability readability) {
  TextStatistics stats;
  bool non_ascii_letter = false;
  for_each_word(text, [&](std::string_view word) {
    ++stats.words;
    if (all_ascii(word)) {
      stats.syllables += plain_ascii_word_syllables(word);
    } else if (contains_non_ascii_letter(word)) {
      non_ascii_letter = true;
    } else {
      stats.syllables += ascii_word_syllables(word);
    }
  });
  stats.characters = count_scalar_values(text);
  for (char c : text) stats.sentences += c == '.' || c == '!' || c == '?';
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
