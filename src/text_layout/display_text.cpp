// The shown text of a block (numbered footnote references as "[n]") and the
// word under an offset.
#include <algorithm>
#include <limits>

#include "platform/unicode/unicode.h"
#include "text_layout/text_layout.h"

namespace text_layout {

namespace {

namespace uc = platform::unicode;

// Turns source text into shown text and maps offsets between the two. Footnote references that
// have a number become replacements, sorted by start and freed of duplicates; build then walks
// them once and records where each accepted one lies in source and display bytes. Those spans
// drive the rest: style ranges are moved with them, and display_offset uses them for single
// offsets. The walk over spans depends on their being in order and not overlapping. Word lookup at
// the end is separate and works on the text it is given.
struct Replacement {
  std::size_t start = 0, end = 0;
  std::string text;
};

// A reference whose label has no number is left out, so its source text stays visible.
std::vector<Replacement> replacements_of(std::span<const nd::StyleRange> ranges, const FootnoteNumbers& numbers) {
  std::vector<Replacement> out;
  for (const nd::StyleRange& r : ranges) {
    if (r.style.kind != nd::InlineStyle::Kind::FootnoteReference) continue;
    auto it = numbers.find(r.style.label());
    if (it == numbers.end()) continue;
    out.push_back({r.range.start, r.range.end, "[" + std::to_string(it->second) + "]"});
  }
  // Duplicates must be neighbours for the check below, which compares only with the last one kept.
  // The stable sort lets the first listed win when two share a start.
  std::stable_sort(out.begin(), out.end(), [](const Replacement& a, const Replacement& b) { return a.start < b.start; });
  std::vector<Replacement> unique;
  for (Replacement& r : out)
    if (unique.empty() || unique.back().start != r.start || unique.back().end != r.end) unique.push_back(std::move(r));
  return unique;
}

// Builds the shown text (when `out` is given) and the spans.
std::vector<ReplacementSpan> build(std::string_view text, const std::vector<Replacement>& reps, std::string* out) {
  std::vector<ReplacementSpan> spans;
  std::size_t pos = 0, shown = 0;
  for (const Replacement& r : reps) {
    // A replacement that overlaps an accepted one or runs past the text is dropped, which keeps
    // the spans ordered and the substr calls in bounds.
    if (r.start < pos || r.end > text.size() || r.end < r.start) continue;
    if (out) out->append(text.substr(pos, r.start - pos));
    // Positions are counted even without out, so replacement_spans gets the same spans as
    // display_text without building a string.
    shown += r.start - pos;
    const std::size_t display_start = shown;
    if (out) out->append(r.text);
    shown += r.text.size();
    spans.push_back({r.start, r.end, display_start, shown});
    pos = r.end;
  }
  if (out) out->append(text.substr(pos));
  return spans;
}

// Growth of a span as a signed amount.
long long growth(const ReplacementSpan& s) {
  // A five-byte reference shown as "[2]" grows by 3 - 5 = -2. The subtraction is signed because
  // the shown form is often shorter.
  const long long shown = s.display_end > s.display_start ? static_cast<long long>(s.display_end - s.display_start) : 0;
  const long long source = s.source_end > s.source_start ? static_cast<long long>(s.source_end - s.source_start) : 0;
  return shown - source;
}

// Clamps at 0 and at the largest size_t instead of wrapping around.
std::size_t saturating_add(std::size_t value, long long delta) {
  if (delta < 0) {
    const auto down = static_cast<unsigned long long>(-delta);
    return down >= value ? 0 : value - static_cast<std::size_t>(down);
  }
  const auto up = static_cast<unsigned long long>(delta);
  return up > std::numeric_limits<std::size_t>::max() - value ? std::numeric_limits<std::size_t>::max()
                                                              : value + static_cast<std::size_t>(up);
}

// A range end moved into the shown text: a span that holds it strictly
// gives its display start (`start` side) or end; otherwise the growth of the
// spans that start before it is added.
std::size_t moved(std::size_t offset, std::span<const ReplacementSpan> spans, bool is_start) {
  std::size_t value = offset;
  long long total = 0;
  for (const ReplacementSpan& s : spans) {
    if (s.source_start < offset && offset < s.source_end) return is_start ? s.display_start : s.display_end;
    if (s.source_start < offset) total += growth(s);
  }
  return saturating_add(value, total);
}

bool is_word_char(char32_t c) { return uc::is_alphabetic(c) || uc::is_numeric(c); }

}  // namespace

std::vector<ReplacementSpan> replacement_spans(std::string_view text, std::span<const nd::StyleRange> ranges,
                                               const FootnoteNumbers& numbers) {
  return build(text, replacements_of(ranges, numbers), nullptr);
}

DisplayText display_text(std::string_view text, std::span<const nd::StyleRange> ranges,
                         const FootnoteNumbers& numbers) {
  const std::vector<Replacement> reps = replacements_of(ranges, numbers);
  DisplayText out;
  if (reps.empty()) {
    out.text = std::string(text);
    out.ranges.assign(ranges.begin(), ranges.end());
    return out;
  }
  const std::vector<ReplacementSpan> spans = build(text, reps, &out.text);
  out.ranges.reserve(ranges.size());
  for (const nd::StyleRange& r : ranges) {
    nd::StyleRange m = r;
    // With source 4..9 shown at 4..7, a range 6..12 becomes 4..10: its start snaps to the display
    // start, and its end is 12 - 2.
    m.range = {moved(r.range.start, spans, true), moved(r.range.end, spans, false)};
    out.ranges.push_back(std::move(m));
  }
  return out;
}

// An offset inside a replaced reference goes to its display start, since the caret has no place
// within the number. For source 4..9 shown at 4..7, offset 6 gives 4, offset 9 gives 7 and offset
// 11 gives 9.
std::size_t display_offset(std::size_t source_offset, std::span<const ReplacementSpan> spans) {
  long long total = 0;
  for (const ReplacementSpan& s : spans) {
    if (s.source_start > source_offset) break;
    if (source_offset < s.source_end) return s.display_start;
    total += growth(s);
  }
  return saturating_add(source_offset, total);
}

std::optional<ByteRange> word_range_at(std::string_view text, std::size_t offset) {
  struct Char {
    std::size_t offset;
    char32_t value;
  };
  // Decoding to a list first lets the search step backwards by whole characters.
  std::vector<Char> chars;
  for (std::size_t at = 0; at < text.size();) {
    const uc::CodePoint cp = uc::decode(text, at);
    chars.push_back({at, cp.value});
    at += std::max<std::size_t>(cp.length, 1);
  }
  // An offset at the end of the text matches no character, so the index stays past the last one
  // and a word that ends the text is still found.
  std::size_t i = chars.size();
  for (std::size_t k = 0; k < chars.size(); ++k)
    if (chars[k].offset == offset) {
      i = k;
      break;
    }
  std::size_t start = i, end = i;
  while (start > 0 && is_word_char(chars[start - 1].value)) --start;
  while (end < chars.size() && is_word_char(chars[end].value)) ++end;
  // Both directions are searched, so in "ab cd" offset 2 still yields 0..2. Nothing is returned
  // only when neither neighbour is a word character.
  if (start >= end) return std::nullopt;
  return ByteRange{chars[start].offset, end < chars.size() ? chars[end].offset : text.size()};
}

}  // namespace text_layout
