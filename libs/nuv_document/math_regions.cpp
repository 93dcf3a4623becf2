// Which dollar spans count as formulas.
#include "nuv_document/math_regions.h"

#include "nuv_document/text_util.h"

namespace nuv_document::math_regions {

namespace {

using detail::decode_at;
using detail::is_white;

// A carriage return counts as blank, so the rest of a CRLF line cut at its line feed still passes.
// An empty view is blank too.
bool is_blank(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\r') return false;
  return true;
}

// Tests decoded characters rather than bytes. An empty view gives true, which is how the caller
// refuses a formula with nothing between its delimiters.
bool only_white(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto d = decode_at(s, i);
    if (!is_white(d.c)) return false;
    i += d.len;
  }
  return true;
}

// The delimiter at `at` (length 2) stands alone on its line: at most three
// spaces before it, only blanks after it up to the line feed.
bool alone_on_line(std::string_view source, std::size_t at) {
  // At offset 0 the subtraction would wrap to npos and rfind would search the whole source, so
  // that case is handled apart.
  std::size_t nl_before = at == 0 ? std::string_view::npos : source.rfind('\n', at - 1);
  std::size_t line_start = nl_before == std::string_view::npos ? 0 : nl_before + 1;
  std::string_view before = source.substr(line_start, at - line_start);
  // Only spaces pass: a tab, or a quote marker as in "> $$", makes the result false.
  if (before.size() > 3 || before.find_first_not_of(' ') != std::string_view::npos) return false;
  std::size_t after = at + 2;
  std::size_t nl = source.find('\n', after);
  std::string_view rest = source.substr(after, (nl == std::string_view::npos ? source.size() : nl) - after);
  return is_blank(rest);
}

}  // namespace

std::optional<MathSpan> recognize_math_span(std::string_view source, std::size_t start, std::size_t end,
                                            std::string_view tex, bool display) {
  std::size_t d = display ? 2 : 1;
  // Testing start > end first keeps the subtraction from wrapping. The length test keeps the two
  // delimiters from overlapping: "$$$" as display has 3 bytes, fewer than 4.
  if (start > end || end > source.size() || end - start < 2 * d) return std::nullopt;
  std::string_view span = source.substr(start, end - start);
  std::string_view delim = display ? "$$" : "$";
  if (!span.starts_with(delim) || !span.ends_with(delim)) return std::nullopt;
  std::string_view inner = span.substr(d, span.size() - 2 * d);
  // Past this point `inner` is not empty, which the decoding of its first and last characters
  // below relies on.
  if (only_white(inner)) return std::nullopt;
  if (display) {
    std::size_t first = inner.find('\n');
    if (first == std::string_view::npos) return std::nullopt;
    std::size_t last = inner.rfind('\n');
    // The formula needs lines of its own: "$$\nx\n$$" passes, while "$$\nx$$" fails because "x"
    // follows the last line feed.
    if (!is_blank(inner.substr(0, first)) || !is_blank(inner.substr(last + 1))) return std::nullopt;
    if (!alone_on_line(source, start) || !alone_on_line(source, end - 2)) return std::nullopt;
  } else {
    if (inner.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
    if (is_white(decode_at(inner, 0).c) || is_white(detail::decode_before(inner, inner.size()).c))
      return std::nullopt;
    // In "$5$6" the span "$5$" is refused because the digit 6 follows it.
    if (end < source.size() && ((source[end] >= '0' && source[end] <= '9') || source[end] == '$'))
      return std::nullopt;
    if (start > 0 && source[start - 1] == '$') return std::nullopt;
  }
  MathSpan span_out;
  span_out.tex = std::string(tex);
  span_out.range = {start, end};
  span_out.inner = {start + d, end - d};
  span_out.display = display;
  return span_out;
}

// Reads block text, not the source, and trusts the Math ranges without repeating the checks on
// neighbouring characters and lines. A formula that occurs twice gives one entry.
std::set<std::pair<std::string, bool>> collect_math_spans(std::span<const BlockData> blocks) {
  std::set<std::pair<std::string, bool>> out;
  for (const BlockData& b : blocks) {
    for (const StyleRange& r : b.ranges) {
      if (r.style.kind != InlineStyle::Kind::Math) continue;
      bool display = r.style.display;
      std::size_t d = display ? 2 : 1;
      std::size_t s = r.range.start, e = r.range.end;
      // A range that does not fit its text is skipped, before substr could throw or the length
      // wrap.
      if (s > e || e > b.text.size() || e - s < 2 * d) continue;
      std::string_view span = std::string_view(b.text).substr(s, e - s);
      std::string_view delim = display ? "$$" : "$";
      if (!span.starts_with(delim) || !span.ends_with(delim)) continue;
      out.emplace(std::string(span), display);
    }
  }
  return out;
}

}  // namespace nuv_document::math_regions
