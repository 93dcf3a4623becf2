#include "spellcheck/spelling_words.h"

#include <algorithm>
#include <array>
#include <memory>

#include "platform/unicode/unicode.h"
#include "text_analysis/text_analysis.h"

namespace spellcheck {

namespace uni = platform::unicode;

namespace {

// ---- Characters --------------------------------------------------------------

bool is_ascii_letter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_ascii_white_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_alphanumeric(char32_t c) { return uni::is_alphabetic(c) || uni::is_numeric(c); }

// Whether a character may stay at the end of a trimmed run.
bool keeps_trim(char32_t c) { return c == U'_' || c == U'-' || is_alphanumeric(c); }

// ---- The fast segmentation ---------------------------------------------------

// What a character does at word boundaries, for the characters the fast
// path segments itself. Everything else sends the run to the platform.
enum class Kind : uint8_t {
  Other,   // breaks on both sides
  Letter,  // ALetter: ASCII letters and the letters of fast_letters()
  Middle,  // joins two letters: "'", ".", U+2018, U+2019, U+2024
  Slow,
};

constexpr std::array<Kind, 128> ascii_kinds() {
  std::array<Kind, 128> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[static_cast<size_t>(c)] = t[static_cast<size_t>(c - 32)] = Kind::Letter;
  t['\''] = t['.'] = Kind::Middle;
  // Digits and "_" join words and take other rules; runs that hold them
  // are skipped before segmentation, but a run's trimmed ends are not
  // checked, so they stay with the platform.
  for (int c = '0'; c <= '9'; ++c) t[static_cast<size_t>(c)] = Kind::Slow;
  t['_'] = Kind::Slow;
  // "@" counts as a letter to the platform's word rules.
  t['@'] = Kind::Slow;
  for (int c = 0; c < 0x20; ++c) t[static_cast<size_t>(c)] = Kind::Slow;
  t[0x7F] = Kind::Slow;
  return t;
}
constexpr std::array<Kind, 128> kAsciiKinds = ascii_kinds();

// The letters of Latin-1, Latin Extended, IPA, Greek, Cyrillic and Armenian
// (combining marks, signs and punctuation of these blocks excepted), built
// once from the platform's properties. All of them are plain letters to the
// word rules.
constexpr char32_t kLettersFirst = 0x00C0, kLettersLast = 0x0587;
const std::array<bool, kLettersLast - kLettersFirst + 1>& fast_letters() {
  static const auto table = [] {
    std::array<bool, kLettersLast - kLettersFirst + 1> t{};
    for (char32_t c = kLettersFirst; c <= kLettersLast; ++c)
      t[c - kLettersFirst] = uni::is_alphabetic(c) && !uni::is_mark(c);
    return t;
  }();
  return table;
}

struct Char {
  size_t length = 1;
  Kind kind = Kind::Slow;
};

Char char_at(std::string_view s, size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {1, kAsciiKinds[b0]};
  uni::CodePoint cp = uni::decode(s, i);
  if (!cp.valid) return {cp.length, Kind::Slow};
  if (cp.value >= kLettersFirst && cp.value <= kLettersLast)
    return {cp.length, fast_letters()[cp.value - kLettersFirst] ? Kind::Letter : Kind::Slow};
  if (cp.value == 0x2018 || cp.value == 0x2019 || cp.value == 0x2024) return {cp.length, Kind::Middle};
  return {cp.length, Kind::Slow};
}

// ---- Words of a segment ------------------------------------------------------

bool all_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// text_analysis::is_mixed_case for a word of ASCII bytes.
bool ascii_mixed_case(std::string_view word) {
  size_t letters = 0;
  bool lower = false, upper_after_first = false;
  for (char ch : word) {
    const auto c = static_cast<unsigned char>(ch);
    if (!is_ascii_letter(c)) continue;
    const bool upper = c <= 'Z';
    lower = lower || !upper;
    upper_after_first = upper_after_first || (letters > 0 && upper);
    ++letters;
  }
  return letters >= 3 && lower && upper_after_first;
}

bool mixed_case(std::string_view word) {
  return all_ascii(word) ? ascii_mixed_case(word) : text_analysis::is_mixed_case(word);
}

bool has_alphanumeric(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    uni::CodePoint cp = uni::decode(s, i);
    if (is_alphanumeric(cp.value)) return true;
    i += cp.length;
  }
  return false;
}

bool has_alphabetic(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    uni::CodePoint cp = uni::decode(s, i);
    if (uni::is_alphabetic(cp.value)) return true;
    i += cp.length;
  }
  return false;
}

// ---- Runs ----------------------------------------------------------------------

bool starts_with_ascii_lower(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 0x20);
    if (c != static_cast<unsigned char>(prefix[i])) return false;
  }
  return true;
}

// Whether the trimmed run is a URL, a path, an identifier, a number or the
// like, which yields no word.
bool skipped(std::string_view trimmed) {
  if (starts_with_ascii_lower(trimmed, "http://") || starts_with_ascii_lower(trimmed, "https://") ||
      starts_with_ascii_lower(trimmed, "mailto:"))
    return true;
  for (char ch : trimmed) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '#' || c == '-' || c == '/' || c == '@' || c == '_' || c == '.' || is_ascii_digit(c)) return true;
  }
  return false;
}

// The run without the characters at its ends that are neither alphanumeric
// nor "_" or "-"; empty when nothing remains.
std::string_view trim_run(std::string_view run) {
  size_t start = 0, end = run.size();
  while (start < end) {
    const auto c = static_cast<unsigned char>(run[start]);
    if (c < 0x80) {
      if (is_ascii_letter(c) || is_ascii_digit(c) || c == '_' || c == '-') break;
      ++start;
      continue;
    }
    uni::CodePoint cp = uni::decode(run, start);
    if (keeps_trim(cp.value)) break;
    start += cp.length;
  }
  while (end > start) {
    const auto c = static_cast<unsigned char>(run[end - 1]);
    if (c < 0x80) {
      if (is_ascii_letter(c) || is_ascii_digit(c) || c == '_' || c == '-') break;
      --end;
      continue;
    }
    uni::CodePoint cp = uni::decode_before(run, end);
    if (keeps_trim(cp.value)) break;
    end -= cp.length;
  }
  return run.substr(start, end - start);
}

struct Emitter {
  void (*emit)(void*, WordRange);
  void* context;
};

// Emits the word segments of a run that holds a letter and are not mixed-case.
void emit_segments(std::string_view text, size_t offset, const std::vector<WordRange>& segments, Emitter& out) {
  for (const WordRange& s : segments) {
    std::string_view segment = text.substr(offset + s.start, s.end - s.start);
    if (!mixed_case(segment)) out.emit(out.context, {offset + s.start, offset + s.end});
  }
}

size_t run_end(std::string_view text, size_t i) {
  const size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (is_ascii_white_space(c)) return i;
      ++i;
      continue;
    }
    uni::CodePoint cp = uni::decode(text, i);
    if (uni::is_white_space(cp.value)) return i;
    i += cp.length;
  }
  return n;
}

size_t run_start(std::string_view text, size_t i) {
  const size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (!is_ascii_white_space(c)) return i;
      ++i;
      continue;
    }
    uni::CodePoint cp = uni::decode(text, i);
    if (!uni::is_white_space(cp.value)) return i;
    i += cp.length;
  }
  return n;
}

}  // namespace

namespace detail {

bool fast_run_words(std::string_view run, std::vector<WordRange>& out) {
  out.clear();
  const size_t n = run.size();
  size_t i = 0;
  while (i < n) {
    Char c = char_at(run, i);
    if (c.kind == Kind::Slow) return false;
    if (c.kind != Kind::Letter) {
      i += c.length;
      continue;
    }
    const size_t start = i;
    i += c.length;
    while (i < n) {
      Char next = char_at(run, i);
      if (next.kind == Kind::Slow) return false;
      if (next.kind == Kind::Letter) {
        i += next.length;
        continue;
      }
      if (next.kind == Kind::Middle && i + next.length < n) {
        Char after = char_at(run, i + next.length);
        if (after.kind == Kind::Slow) return false;
        if (after.kind == Kind::Letter) {
          i += next.length + after.length;
          continue;
        }
      }
      break;
    }
    out.push_back({start, i});
  }
  return true;
}

std::vector<WordRange> platform_run_words(std::string_view run) {
  std::vector<WordRange> out;
  for (const uni::WordSegment& s : uni::word_segments(run)) {
    std::string_view segment = run.substr(s.start, s.end - s.start);
    if (has_alphanumeric(segment) && has_alphabetic(segment)) out.push_back({s.start, s.end});
  }
  return out;
}

void scan_words(std::string_view text, void (*emit)(void*, WordRange), void* context) {
  Emitter out{emit, context};
  std::vector<WordRange> segments;
  size_t i = run_start(text, 0);
  while (i < text.size()) {
    const size_t end = run_end(text, i);
    std::string_view run = text.substr(i, end - i);
    std::string_view trimmed = trim_run(run);
    if (!trimmed.empty() && !skipped(trimmed)) {
      if (!fast_run_words(run, segments)) segments = platform_run_words(run);
      emit_segments(text, i, segments, out);
    }
    i = run_start(text, end);
  }
}

}  // namespace detail

std::vector<WordRange> spelling_words(std::string_view text) {
  std::vector<WordRange> words;
  for_each_spelling_word(text, [&](WordRange range) { words.push_back(range); });
  return words;
}

WordScript word_script(std::string_view word) {
  if (all_ascii(word))
    return std::any_of(word.begin(), word.end(), [](char c) { return is_ascii_letter(static_cast<unsigned char>(c)); })
               ? WordScript::English
               : WordScript::None;
  bool english = true, russian = true, any = false;
  for (size_t i = 0; i < word.size();) {
    uni::CodePoint cp = uni::decode(word, i);
    i += cp.length;
    if (!cp.valid || !uni::is_alphabetic(cp.value)) continue;
    any = true;
    const char32_t c = cp.value;
    english = english && c < 0x80;
    russian = russian && (c == 0x0401 || (c >= 0x0410 && c <= 0x044F) || c == 0x0451);
    if (!english && !russian) return WordScript::None;
  }
  if (!any) return WordScript::None;
  return english ? WordScript::English : WordScript::Russian;
}

}  // namespace spellcheck
