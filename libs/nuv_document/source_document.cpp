/*
 * Finds the front matter that opens a Markdown text and turns its lines into typed data.
 * front_matter_range locates the block by byte offsets, and the other functions that need the
 * block start from it. split_front_matter feeds the block line by line to read_key_line, which
 * files each line as a comment, a revision, a font setting or a plain field. is_read_managed_line
 * answers whether a line would be accepted, without building an entry, so it has to change
 * together with read_key_line. Key splitting is shared through split_key_line, so parsing,
 * checking and display agree on what a key is.
 */
#include "nuv_document/source_document.h"

#include <charconv>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "nuv_document/front_matter_internal.h"
#include "nuv_document/lib.h"
#include "nuv_document/text_util.h"

namespace nuv_document {

namespace source_document {

namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
}

std::optional<FrontMatterRange> front_matter_range(std::string_view text) {
  // The search runs on the text behind the mark, so base is added back to every offset that is
  // returned.
  std::size_t base = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  std::string_view t = text.substr(base);
  std::size_t content;
  if (t.starts_with("---\n")) content = 4;
  else if (t.starts_with("---\r\n")) content = 5;
  else return std::nullopt;
  std::size_t at = content;
  while (at < t.size()) {
    std::size_t nl = t.find('\n', at);
    std::size_t next = nl == std::string_view::npos ? t.size() : nl + 1;
    std::string_view line = t.substr(at, next - at);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    // For "---\na: 1\n---\nText" the result is 4, 9, 13; with a byte-order mark in front it is 7,
    // 12, 16. The closing line must be exactly three dashes once its line break is stripped, and
    // it may end the text without a break. A block that is never closed counts as no front matter.
    if (line == "---") return FrontMatterRange{base + content, base + at, base + next};
    at = next;
  }
  return std::nullopt;
}

std::optional<std::string_view> front_matter_text(std::string_view text) {
  auto r = front_matter_range(text);
  if (!r) return std::nullopt;
  // An empty block gives an empty view, which is distinct from the nullopt of a text without a
  // block.
  return text.substr(r->content_start, r->content_end - r->content_start);
}

}  // namespace source_document

namespace {

// Splits at "|" characters that no backslash escapes, into at most `parts`.
std::vector<std::string_view> split_unescaped_bars(std::string_view value, std::size_t parts) {
  // With three parts, "3|a\|b|c|d" gives "3", "a\|b" and "c|d": the backslash stays in its piece
  // for the later unescape, and the last piece keeps any further bars.
  std::vector<std::string_view> out;
  std::size_t from = 0;
  bool escaped = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (escaped) {
      escaped = false;
      continue;
    }
    if (c == '\\') {
      escaped = true;
    } else if (c == '|' && out.size() + 1 < parts) {
      out.push_back(value.substr(from, i - from));
      from = i + 1;
    }
  }
  // The rest is pushed even when empty, so the result has at least one piece; callers compare the
  // size with the count they need.
  out.push_back(value.substr(from));
  return out;
}

std::optional<RevisionKind> revision_kind(std::string_view word) {
  if (word == "inserted") return RevisionKind::Inserted;
  if (word == "deleted") return RevisionKind::Deleted;
  if (word == "modified") return RevisionKind::Modified;
  return std::nullopt;
}

std::optional<float> read_float(std::string_view s) {
  // std::from_chars accepts no leading plus, so one is removed here; a second one makes the text
  // invalid.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s[0] == '+') return std::nullopt;
  float v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The number must fill the whole text, so "12px" is refused, as is a value out of float range.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// The font family is written quoted with "\" before "\" and '"'.
std::string unescape_quoted(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Only an escaped quote or backslash loses its backslash: a\"b\\c\d becomes a"b\c\d. Skipping
    // ahead keeps the second backslash of a pair from starting an escape of its own.
    if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '"' || s[i + 1] == '\\')) ++i;
    out += s[i];
  }
  return out;
}

// Needs at least three parts, which both callers check first. A bad block number, an unknown kind
// or an empty text drops the entry silently.
void read_revision(std::vector<std::string_view> parts, std::optional<std::string> extra, FrontMatter& fm) {
  std::uint64_t block = 0;
  if (!detail::parse_unsigned(detail::trim_white(parts[0]), block)) return;
  auto kind = revision_kind(detail::trim_white(parts[1]));
  if (!kind) return;
  std::string text = unescape_field(detail::trim_white(parts[2]));
  if (text.empty()) return;
  fm.revisions.push_back(FrontMatterRevision{std::move(text), std::move(extra), block, *kind});
}

// Both views point into the line passed to split_key_line and are valid only as long as that text
// is.
struct KeyLine {
  std::string_view key;
  std::string_view value;
  bool quoted = false;
};

// The key and value of a line, both trimmed, the value without its double
// quotes; nothing for a line without a colon or with an empty key.
std::optional<KeyLine> split_key_line(std::string_view line) {
  // Only the first colon separates, so a value may contain colons itself.
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  KeyLine k;
  k.key = detail::trim_white(line.substr(0, colon));
  if (k.key.empty()) return std::nullopt;
  k.value = detail::trim_white(line.substr(colon + 1));
  // The length check keeps a lone quote character from being taken as both the opening and the
  // closing one.
  k.quoted = k.value.size() >= 2 && k.value.front() == '"' && k.value.back() == '"';
  if (k.quoted) k.value = k.value.substr(1, k.value.size() - 2);
  return k;
}

void read_key_line(std::string_view line, FrontMatter& fm) {
  auto k = split_key_line(line);
  if (!k) return;
  std::string_view key = k->key;
  std::string_view value = k->value;
  bool quoted = k->quoted;
  if (key == "comment") {
    auto parts = split_unescaped_bars(value, 3);
    // A malformed comment line is dropped here and does not fall through to the plain fields.
    if (parts.size() < 3) return;
    std::uint64_t block = 0;
    if (!detail::parse_unsigned(detail::trim_white(parts[0]), block)) return;
    std::string author = unescape_field(detail::trim_white(parts[1]));
    std::string text = unescape_field(detail::trim_white(parts[2]));
    if (author.empty() || text.empty()) return;
    fm.comments.push_back(FrontMatterComment{std::move(author), std::move(text), block});
  } else if (key == "revision") {
    auto parts = split_unescaped_bars(value, 3);
    if (parts.size() < 3) return;
    read_revision(std::move(parts), std::nullopt, fm);
  } else if (key == "revision_v2") {
    auto parts = split_unescaped_bars(value, 4);
    if (parts.size() < 4) return;
    std::string extra = unescape_field(detail::trim_white(parts[3]));
    std::optional<std::string> extra_opt;
    // An empty fourth part is stored as no extra at all, the same as for a "revision" line.
    if (!extra.empty()) extra_opt = std::move(extra);
    parts.pop_back();
    read_revision(std::move(parts), std::move(extra_opt), fm);
  } else if (key == "font_family" && !value.empty()) {
    fm.font_family = quoted ? unescape_quoted(value) : std::string(value);
  } else if (key == "base_font_size") {
    auto v = read_float(value);
    // from_chars also reads "inf" and "nan", hence the finite check. An unusable value clears a
    // size set by an earlier line.
    if (v && std::isfinite(*v)) fm.base_font_size = *v;
    else fm.base_font_size.reset();
  } else {
    // Unknown keys are kept in source order, duplicates included. A font_family line with an empty
    // value lands here too.
    fm.fields.push_back(FrontMatterField{std::string(key), std::string(value)});
  }
}

// The first `count` separators that split_unescaped_bars would cut at, as
// offsets into `value`; false when the value has fewer. A bar is escaped when
// an odd run of backslashes stands right before it.
bool find_separator_bars(std::string_view value, std::size_t count, std::size_t* bars) {
  // The caller's array must have room for count offsets; the search stops as soon as that many are
  // found.
  std::size_t found = 0;
  // A bar at `bar` is a separator when an even run of backslashes (none
  // included) stands right before it.
  auto take = [&](std::size_t bar) {
    // Counts back through the whole value rather than the loaded 16 bytes, so a backslash run that
    // crosses a chunk boundary is still counted in full.
    std::size_t backslashes = 0;
    while (backslashes < bar && value[bar - 1 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 0) bars[found++] = bar;
    return found == count;
  };
  std::size_t at = 0;
#if defined(__SSE2__)
  const __m128i bar = _mm_set1_epi8('|');
  for (; at + 16 <= value.size(); at += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value.data() + at));
    // Bit k of the mask stands for a bar at byte at + k. Clearing the lowest set bit each round
    // visits the bars from left to right, as the order of the offsets requires.
    for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, bar))); mask; mask &= mask - 1)
      if (take(at + static_cast<std::size_t>(__builtin_ctz(mask)))) return true;
  }
#endif
  // Handles the last bytes that do not fill a 16-byte load, or the whole value when SSE2 is not
  // available.
  for (; at < value.size(); ++at)
    if (value[at] == '|' && take(at)) return true;
  return false;
}

// What read_revision accepts, without building the entry.
bool revision_reads(std::string_view block, std::string_view kind, std::string_view text) {
  std::uint64_t number = 0;
  return detail::parse_unsigned(detail::trim_white(block), number) && revision_kind(detail::trim_white(kind)) &&
         !detail::trim_white(text).empty();
}

}  // namespace

namespace detail {

// Mirrors read_key_line for the managed keys. An unescaped text is empty
// only when its escaped form is, so the emptiness checks look at the
// trimmed parts as they stand.
bool is_read_managed_line(std::string_view line) {
  auto k = split_key_line(line);
  if (!k) return false;
  std::string_view key = k->key;
  std::string_view value = k->value;
  // Three is the largest count asked for below, by revision_v2.
  std::size_t bars[3];
  if (key == "comment") {
    if (!find_separator_bars(value, 2, bars)) return false;
    std::uint64_t block = 0;
    return parse_unsigned(trim_white(value.substr(0, bars[0])), block) &&
           !trim_white(value.substr(bars[0] + 1, bars[1] - bars[0] - 1)).empty() &&
           !trim_white(value.substr(bars[1] + 1)).empty();
  }
  if (key == "revision") {
    if (!find_separator_bars(value, 2, bars)) return false;
    return revision_reads(value.substr(0, bars[0]), value.substr(bars[0] + 1, bars[1] - bars[0] - 1),
                          value.substr(bars[1] + 1));
  }
  if (key == "revision_v2") {
    // Three bars are required, but the part after the last may be empty, since read_key_line
    // accepts a missing extra.
    if (!find_separator_bars(value, 3, bars)) return false;
    return revision_reads(value.substr(0, bars[0]), value.substr(bars[0] + 1, bars[1] - bars[0] - 1),
                          value.substr(bars[1] + 1, bars[2] - bars[1] - 1));
  }
  if (key == "font_family") return !value.empty();
  if (key == "base_font_size") {
    auto v = read_float(value);
    return v && std::isfinite(*v);
  }
  // read_key_line stores these two as plain fields whatever their value, so the key alone decides.
  return key == "style_preset" || key == "style_snapshot";
}

}  // namespace detail

FrontMatterSplit split_front_matter(std::string_view text) {
  auto range = source_document::front_matter_range(text);
  // Without front matter the body is the whole text, including any byte-order mark; otherwise the
  // mark goes with the block.
  if (!range) return {std::nullopt, text};
  FrontMatter fm;
  std::string_view content = text.substr(range->content_start, range->content_end - range->content_start);
  std::size_t at = 0;
  while (at < content.size()) {
    std::size_t nl = content.find('\n', at);
    std::size_t next = nl == std::string_view::npos ? content.size() : nl;
    read_key_line(content.substr(at, next - at), fm);
    // After a last line without a break this steps one past the end, which ends the loop.
    at = next + 1;
  }
  return {std::move(fm), text.substr(range->end)};
}

}  // namespace nuv_document

namespace nuv_document::source_document {

std::optional<std::string> shown_front_matter_text(std::string_view text) {
  auto front = front_matter_text(text);
  if (!front) return std::nullopt;
  std::string shown;
  bool any = false;
  std::string_view rest = *front;
  while (!rest.empty()) {
    const std::size_t feed = rest.find('\n');
    // The line keeps its break, so the lines shown are copied byte for byte.
    const std::string_view line = feed == std::string_view::npos ? rest : rest.substr(0, feed + 1);
    rest.remove_prefix(line.size());
    // The key alone hides a line, so a malformed comment or revision is left out as well.
    if (auto k = split_key_line(line); k && (k->key == "comment" || k->key == "revision" || k->key == "revision_v2"))
      continue;
    shown += line;
    // Blank lines are copied but do not count as content: a block holding only review lines and
    // blanks gives nullopt.
    any = any || !detail::trim_white(line).empty();
  }
  if (!any) return std::nullopt;
  return shown;
}

}  // namespace nuv_document::source_document
