/*
 * Colours Markdown prose in two stages. markup_runs cuts the stretch into lines, and scan_line
 * pushes spans for each, shifted to stretch offsets and free to overlap. spans_to_runs then sorts
 * and flattens them into runs laid end to end, with append_run joining equal neighbours. Nothing
 * carries over from one line to the next, so a code span or link text must close on its own line.
 * The order in which scan_line pushes spans matters, because it decides between spans with the
 * same start.
 */
#include "nuv_editor/markup_syntax.h"

#include <algorithm>

#include "nuv_document/lib.h"
#include "platform/unicode/unicode.h"

namespace markup_syntax {

void append_run(std::vector<ColourRun>& runs, uint64_t length, ColourKind kind) {
  // The last run may come from an earlier call on the same vector; it is extended too, so
  // neighbours never share a kind.
  if (!runs.empty() && runs.back().kind == kind) {
    runs.back().length += length;
    return;
  }
  runs.push_back(ColourRun{length, kind});
}

namespace {

LinkRanges angle_autolinks(std::string_view line) {
  if (line.find('<') == std::string_view::npos) return {};  // every autolink starts with one
  LinkRanges out;
  for (auto [s, e] : nuv_document::collect_commonmark_events(line)) out.emplace_back(s, e);
  return out;
}

LinkRanges bare_links(std::string_view line) {
  LinkRanges out;
  for (const nuv_document::Autolink& link : nuv_document::find_autolinks(line)) {
    out.emplace_back(link.range.start, link.range.end);
  }
  return out;
}

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool is_bullet(char c) { return c == '-' || c == '*' || c == '+'; }

void scan_line(std::string_view line, uint64_t o, std::vector<ColourSpan>& spans, const LinkFinders& finders) {
  // Line start.
  size_t lead = 0;
  while (lead < line.size()) {
    platform::unicode::CodePoint cp = platform::unicode::decode(line, lead);
    // A zero length would leave lead unchanged and loop forever.
    if (cp.length == 0 || !platform::unicode::is_white_space(cp.value)) break;
    lead += cp.length;
  }
  std::string_view t = line.substr(lead);
  const uint64_t m = o + lead;
  if (!t.empty()) {
    if (t[0] == '#') {
      size_t n = 0;
      while (n < t.size() && t[n] == '#') ++n;
      spans.push_back({m, m + n, ColourKind::Marker});
    } else if (t[0] == '>') {
      spans.push_back({m, m + 1, ColourKind::Quote});
    } else if (t.size() >= 2 && is_bullet(t[0]) && t[1] == ' ') {
      spans.push_back({m, m + 1, ColourKind::Marker});
    }
    // Task box after an item prefix.
    size_t prefix = 0;
    if (t.size() >= 2 && is_bullet(t[0]) && t[1] == ' ') {
      prefix = 2;
    } else {
      size_t d = 0;
      while (d < t.size() && t[d] >= '0' && t[d] <= '9') ++d;
      // For "12. [x] ", d is 2 and prefix 4. Testing d + 1 first keeps both lookups inside t.
      if (d > 0 && d + 1 < t.size() && (t[d] == ')' || t[d] == '.') && t[d + 1] == ' ') prefix = d + 2;
    }
    // The box needs a fourth byte of white space, which keeps "[x](url)" out. The line's own
    // newline counts, so "- [x]" passes before a newline but not at the very end of the stretch.
    if (prefix > 0 && t.size() >= prefix + 4) {
      std::string_view box = t.substr(prefix, 4);
      if (box[0] == '[' && (box[1] == ' ' || box[1] == 'x' || box[1] == 'X') && box[2] == ']' &&
          is_ascii_space(box[3])) {
        spans.push_back({m + prefix, m + prefix + 3, ColourKind::Marker});
      }
    }
  }
  // Inline scan of the whole line.
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == '*' || c == '_') {
      size_t n = i + 1 < line.size() && line[i + 1] == c ? 2 : 1;
      spans.push_back({o + i, o + i + n, ColourKind::Marker});
      i += n;
    } else if (c == '[') {
      size_t close = line.find(']', i + 1);
      size_t paren_close = std::string_view::npos;
      if (close != std::string_view::npos && close + 1 < line.size() && line[close + 1] == '(') {
        paren_close = line.find(')', close + 2);
      }
      if (paren_close == std::string_view::npos) {
        ++i;
        continue;
      }
      // "[ab](cd)" at 0 has close 3 and paren_close 7, giving Link [0,4) and Marker [4,8).
      spans.push_back({o + i, o + close + 1, ColourKind::Link});
      spans.push_back({o + close + 1, o + paren_close + 1, ColourKind::Marker});
      i = paren_close + 1;
    } else if (c == '`') {
      size_t close = line.find('`', i + 1);
      if (close == std::string_view::npos) {
        ++i;
        continue;
      }
      spans.push_back({o + i, o + close + 1, ColourKind::Code});
      i = close + 1;
    } else if (c == '~') {
      size_t n = 0;
      while (i + n < line.size() && line[i + n] == '~') ++n;
      // Three or more tildes get no span, but are still skipped as a whole.
      if (n <= 2) spans.push_back({o + i, o + i + n, ColourKind::Marker});
      i += n;
    } else {
      ++i;
    }
  }
  // Either finder may be left unset; calling an empty std::function would throw.
  if (finders.autolinks) {
    for (auto [s, e] : finders.autolinks(line)) spans.push_back({o + s, o + e, ColourKind::Link});
  }
  if (finders.bare_links) {
    for (auto [s, e] : finders.bare_links(line)) spans.push_back({o + s, o + e, ColourKind::Link});
  }
}

}  // namespace

const LinkFinders& default_link_finders() {
  static const LinkFinders finders{angle_autolinks, bare_links};
  return finders;
}

void markup_runs(std::string_view stretch, std::vector<ColourRun>& runs, const LinkFinders& finders) {
  std::vector<ColourSpan> spans;
  size_t o = 0;
  while (o < stretch.size()) {
    size_t nl = stretch.find('\n', o);
    size_t end = nl == std::string_view::npos ? stretch.size() : nl + 1;
    scan_line(stretch.substr(o, end - o), o, spans, finders);
    o = end;
  }
  spans_to_runs(0, stretch.size(), std::move(spans), ColourKind::Text, runs);
}

void spans_to_runs(uint64_t start, uint64_t end, std::vector<ColourSpan> spans, ColourKind default_kind,
                   std::vector<ColourRun>& runs) {
  // Stability keeps push order for equal starts, so line-start marks beat inline ones, and both
  // beat the finders' links.
  std::stable_sort(spans.begin(), spans.end(),
                   [](const ColourSpan& a, const ColourSpan& b) { return a.start < b.start; });
  uint64_t pos = start;
  for (const ColourSpan& s : spans) {
    if (s.start > pos && pos < end) {
      uint64_t to = std::min(s.start, end);
      append_run(runs, to - pos, default_kind);
      pos = to;
    }
    // An overlapped span keeps only its tail: after [2,6), a span [4,9) adds a run of 3 from 6.
    // One wholly covered adds nothing.
    uint64_t from = std::max(pos, s.start);
    uint64_t to = std::min(s.end, end);
    if (from < to) {
      append_run(runs, to - from, s.kind);
      pos = to;
    }
  }
  if (pos < end) append_run(runs, end - pos, default_kind);
}

}  // namespace markup_syntax
