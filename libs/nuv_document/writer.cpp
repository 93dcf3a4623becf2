// Writing blocks back as Markdown: the inline text of a block with its
// markers and escapes, the block level, and whole documents.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

#include "nuv_document/alignment.h"
#include "nuv_document/front_matter_internal.h"
#include "nuv_document/lib.h"
#include "nuv_document/serialization_ranges.h"
#include "nuv_document/structure_tree.h"
#include "nuv_document/text_util.h"
#include "nuv_document/work_count.h"
#include "platform/markdown/markdown.h"

namespace nuv_document {

namespace {

using K = InlineStyle::Kind;

bool is_emphasis(K k) { return k == K::Bold || k == K::Italic || k == K::Strikethrough; }

struct Opener {
  std::size_t pos, other;
  const StyleRange* range;
  std::size_t order;  // position in the normalized list
};

// Per-byte coverage of the stored ranges that change how characters are written.
struct Coverage {
  std::vector<std::int32_t> literal;     // Code, Math, CommonMarkAutolink, FootnoteReference, InlineHtml
  std::vector<std::int32_t> hard_break;  // HardBreak
  void build(std::size_t n, std::span<const StyleRange> ranges) {
    for (const StyleRange& r : ranges) {
      std::size_t s = r.range.start, e = std::min<std::size_t>(r.range.end, n);
      if (s >= e) continue;
      std::vector<std::int32_t>* v = nullptr;
      switch (r.style.kind) {
        case K::Code:
        case K::Math:
        case K::CommonMarkAutolink:
        case K::InlineHtml:
        case K::FootnoteReference: v = &literal; break;
        case K::HardBreak: v = &hard_break; break;
        default: break;
      }
      if (v == nullptr) continue;
      if (v->empty()) v->assign(n + 1, 0);
      ++(*v)[s];
      --(*v)[e];
    }
    for (auto* v : {&literal, &hard_break})
      for (std::size_t i = 1; i < v->size(); ++i) (*v)[i] += (*v)[i - 1];
  }
  static bool at(const std::vector<std::int32_t>& v, std::size_t p) { return !v.empty() && v[p] > 0; }
};

bool is_alnum(char32_t c) {
  if (c < 0x80) return detail::is_ascii_alnum(static_cast<unsigned char>(c));
  return platform::unicode::is_alphabetic(c) || platform::unicode::is_numeric(c);
}

// The start of the line of a position and the end of the blanks that begin
// it, for positions asked in order: each stretch of the text is looked at
// once.
class LineStarts {
 public:
  explicit LineStarts(std::string_view text) : text_(text) {}

  std::size_t line_start(std::size_t p) {
    if (p < scanned_) {
      std::size_t nl = p == 0 ? std::string_view::npos : text_.rfind('\n', p - 1);
      detail::count_steps(nl == std::string_view::npos ? p : p - nl);
      return nl == std::string_view::npos ? 0 : nl + 1;
    }
    std::size_t nl = text_.substr(scanned_, p - scanned_).rfind('\n');
    if (nl != std::string_view::npos) line_start_ = scanned_ + nl + 1;
    detail::count_steps(p - scanned_);
    scanned_ = p;
    return line_start_;
  }
  // The first position at or after `line_start` that is not a blank.
  std::size_t spaces_end(std::size_t line_start) {
    if (line_start != spaces_line_) {
      spaces_line_ = line_start;
      spaces_end_ = line_start;
      while (spaces_end_ < text_.size() && text_[spaces_end_] == ' ') ++spaces_end_;
      detail::count_steps(spaces_end_ - line_start);
    }
    return spaces_end_;
  }

 private:
  std::string_view text_;
  std::size_t scanned_ = 0;  // every line feed before it is accounted for
  std::size_t line_start_ = 0;
  std::size_t spaces_line_ = static_cast<std::size_t>(-1);
  std::size_t spaces_end_ = 0;
};

// The backslash rule for a character that is not literal. Brackets always
// get one: text that begins like a footnote definition ("[^1]: x") or holds
// a link stays text.
bool needs_backslash(std::string_view text, std::size_t p, char32_t c, std::size_t len, LineStarts& lines) {
  switch (c) {
    case '$':
    case '*':
    case '<':
    case '\\':
    case '_':
    case '`':
    case '|':
    case '[':
    case ']':
      return true;
    case '!':
      return p + 1 < text.size() && text[p + 1] == '[';
    case '&': {
      std::string_view after = text.substr(p + 1, 33);
      return after.find(';') != std::string_view::npos;
    }
    case '~':
      return (p > 0 && text[p - 1] == '~') || (p + 1 < text.size() && text[p + 1] == '~');
    default: break;
  }
  if (c != '#' && c != '+' && c != '-' && c != '=' && c != '>' && c != '.' && c != ')') return false;
  std::size_t line_start = lines.line_start(p);
  std::size_t stretch_size = p - line_start;
  std::size_t spaces = std::min(lines.spaces_end(line_start), p) - line_start;
  if (c == '.' || c == ')') {
    if (spaces >= 4) return false;
    std::size_t digits = stretch_size - spaces;
    if (digits < 1 || digits > 9) return false;
    for (std::size_t i = line_start + spaces; i < p; ++i)
      if (text[i] < '0' || text[i] > '9') return false;
    // At the end of the text the line alone would start an empty list item.
    if (p + len >= text.size()) return true;
    return detail::is_white(detail::decode_at(text, p + len).c);
  }
  return spaces == stretch_size && stretch_size < 4;
}

}  // namespace

namespace {

struct InlineContext {
  // Blanks at the start of the text are written as references (the reader
  // would drop them).
  bool is_paragraph = false;
  // A footnote definition separates its paragraphs by two line feeds.
  bool paragraph_breaks = false;
  // A link over a web or e-mail address may be written bare (the reader of
  // the extended modes links it; plain CommonMark does not).
  bool bare_addresses = true;
};

bool is_blank_char(char32_t c) { return c == ' ' || c == '\t'; }

// Whitespace that Markdown would strip or read as a paragraph break is
// written as a character reference: blanks at the end of a line or of the
// text, blanks after a line feed, a line feed at either end of the text and a
// line feed that would leave an empty line.
bool keeps_whitespace_by_reference(std::string_view text, std::size_t p, char32_t c, const InlineContext& ctx) {
  if (is_blank_char(c)) {
    if (p + 1 == text.size() || text[p + 1] == '\n' || text[p + 1] == '\r') return true;
    return p > 0 && text[p - 1] == '\n';
  }
  if (c == '\n') {
    if (p == 0 || p + 1 == text.size()) return true;
    return !ctx.paragraph_breaks && text[p - 1] == '\n';
  }
  return false;
}

// Whether a line written after a line of a paragraph would start a block of
// its own (an HTML block, a heading, a list, a quote, a fence, a rule, a
// table) and so end the paragraph, in any of the reader's feature sets.
bool line_starts_block(std::string_view line) {
  if (line.empty()) return false;
  // A letter, an escape or a reference begins no block.
  const auto first = static_cast<unsigned char>(line.front());
  const bool letter = (first | 0x20) >= 'a' && (first | 0x20) <= 'z';
  if (letter || first == '\\' || first == '&' || first >= 0x80) return false;
  detail::count_steps(line.size());
  std::string probe = "x\n";
  probe += line;
  namespace md = platform::markdown;
  for (md::Options options : {md::kPlain, md::kExtended}) {
    md::ParseResult parsed = md::parse(probe, options);
    const md::EventList& events = parsed.events;
    if (events.empty()) return true;
    const md::Event first_event = events.front(), last_event = events.back();
    if (first_event.type != md::EventType::kStart || first_event.tag != md::Tag::kParagraph ||
        last_event.type != md::EventType::kEnd || last_event.tag != md::Tag::kParagraph)
      return true;
  }
  return false;
}

// Emphasis of one kind that crosses itself, or the same range twice, would
// give marker runs that read back as something else ("**" for two "*"), so
// it is written as one range: each range, in list order, takes in the later
// ranges of its kind that cross it or equal it. Ranges of a parse never
// cross: for them that only drops repeated ranges, found after a sort.
void merge_crossing_emphasis(std::vector<StyleRange>& norm) {
  std::vector<bool> removed;
  for (K kind : {K::Bold, K::Italic, K::Strikethrough}) {
    std::vector<std::size_t> same;  // the kind's non-empty ranges, in list order
    for (std::size_t k = 0; k < norm.size(); ++k)
      if (norm[k].style.kind == kind && norm[k].range.start < norm[k].range.end) same.push_back(k);
    detail::count_steps(norm.size());
    if (same.size() < 2) continue;
    if (removed.empty()) removed.assign(norm.size(), false);
    // Outer first: by start, longer first. A range that ends past the range
    // it starts in crosses it.
    std::vector<std::size_t> order = same;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const StyleSpan &x = norm[a].range, &y = norm[b].range;
      return x.start != y.start ? x.start < y.start : x.end > y.end;
    });
    detail::count_steps(order.size());
    bool crossing = false;
    std::vector<std::size_t> open_ends;
    for (std::size_t k : order) {
      const StyleSpan& r = norm[k].range;
      while (!open_ends.empty() && open_ends.back() <= r.start) open_ends.pop_back();
      if (!open_ends.empty() && r.end > open_ends.back()) {
        crossing = true;
        break;
      }
      open_ends.push_back(r.end);
    }
    if (!crossing) {
      // Repeats stand together, the first of the list first.
      for (std::size_t k = 1; k < order.size(); ++k)
        if (norm[order[k]].range == norm[order[k - 1]].range) removed[order[k]] = true;
      continue;
    }
    for (std::size_t x = 0; x < same.size(); ++x) {
      std::size_t i = same[x];
      if (removed[i]) continue;
      for (std::size_t y = x + 1; y < same.size(); ++y) {
        std::size_t j = same[y];
        detail::count_steps(1);
        if (removed[j]) continue;
        const StyleSpan& a = norm[i].range;
        const StyleSpan& b = norm[j].range;
        bool overlapping = b.start < a.end && a.start < b.end;
        bool nested = (a.start <= b.start && b.end <= a.end) || (b.start <= a.start && a.end <= b.end);
        if (overlapping && (!nested || a == b)) {
          norm[i].range.end = std::max(a.end, b.end);
          removed[j] = true;
        }
      }
    }
  }
  if (removed.empty()) return;
  std::size_t kept = 0;
  for (std::size_t k = 0; k < norm.size(); ++k)
    if (!removed[k]) {
      if (kept != k) norm[kept] = std::move(norm[k]);
      ++kept;
    }
  norm.resize(kept);
}

// `text` with the `removed` bytes at each of `marks` (in order) replaced by
// `insert`.
std::string spliced_at(std::string_view text, std::span<const std::size_t> marks, std::size_t removed,
                       std::string_view insert) {
  std::string result;
  result.reserve(text.size() + insert.size() * marks.size());
  std::size_t from = 0;
  for (std::size_t mark : marks) {
    result.append(text, from, mark - from);
    result += insert;
    from = mark + removed;
  }
  result.append(text, from, std::string_view::npos);
  return result;
}

// A break written as a backslash and a line feed (at `marks` in `out`) whose
// next line would start a block is written as a break tag instead, which
// keeps that line on the line of the break: the reader takes the tag for the
// same break.
std::string keep_broken_lines_in_paragraph(std::string out, std::span<const std::size_t> marks) {
  std::vector<std::size_t> joined;
  for (std::size_t mark : marks) {
    std::string_view rest = std::string_view(out).substr(mark + 2);
    if (line_starts_block(rest.substr(0, rest.find('\n')))) joined.push_back(mark);
  }
  if (joined.empty()) return out;
  return spliced_at(out, joined, 2, "<br>");
}

// A line of the text (beginning at `marks` in `out`) that would start a
// block, which only HTML written as it stands can begin with, is indented by
// four spaces: there it continues the paragraph, as no block starts so far in.
// The breaks marked after it move with it.
void indent_lines_that_start_blocks(std::string& out, std::span<const std::size_t> marks,
                                    std::vector<std::size_t>& break_marks) {
  std::vector<std::size_t> indented;
  for (std::size_t mark : marks) {
    if (mark >= out.size() || out[mark] != '<') continue;
    std::string_view rest = std::string_view(out).substr(mark);
    if (line_starts_block(rest.substr(0, rest.find('\n')))) indented.push_back(mark);
  }
  if (indented.empty()) return;
  out = spliced_at(out, indented, 0, "    ");
  for (std::size_t& b : break_marks)
    b += 4 * static_cast<std::size_t>(std::upper_bound(indented.begin(), indented.end(), b) - indented.begin());
}

}  // namespace

std::vector<bool> detail::emphasis_with_underscores(std::string_view text, std::span<const StyleRange> ranges) {
  std::vector<bool> underscore(ranges.size(), false);
  for (K kind : {K::Italic, K::Bold}) {
    std::vector<std::size_t> same;
    for (std::size_t k = 0; k < ranges.size(); ++k)
      if (ranges[k].style.kind == kind && ranges[k].range.start < ranges[k].range.end) same.push_back(k);
    if (same.size() < 2) continue;
    // Outer first: by start, longer first, later in the list first.
    std::stable_sort(same.begin(), same.end(), [&](std::size_t a, std::size_t b) {
      const StyleSpan &x = ranges[a].range, &y = ranges[b].range;
      if (x.start != y.start) return x.start < y.start;
      if (x.end != y.end) return x.end > y.end;
      return a > b;
    });
    auto free_around = [&](std::size_t k) {
      const StyleSpan& r = ranges[k].range;
      bool free_before = r.start == 0 || !is_alnum(detail::decode_before(text, r.start).c);
      bool free_after = r.end >= text.size() || !is_alnum(detail::decode_at(text, r.end).c);
      return free_before && free_after;
    };
    // A range with a range of its kind directly inside that cannot take
    // the underscore (a letter touches it) takes it itself where it can:
    // "_a*b*_".
    std::vector<std::size_t> parent(same.size(), same.size());
    {
      std::vector<std::size_t> open;  // places in `same`
      for (std::size_t x = 0; x < same.size(); ++x) {
        while (!open.empty() && ranges[same[open.back()]].range.end <= ranges[same[x]].range.start) open.pop_back();
        if (!open.empty()) parent[x] = open.back();
        open.push_back(x);
      }
    }
    std::vector<bool> free(same.size()), bound_child(same.size(), false);
    for (std::size_t x = 0; x < same.size(); ++x) {
      free[x] = free_around(same[x]);
      if (!free[x] && parent[x] < same.size()) bound_child[parent[x]] = true;
    }
    for (std::size_t x = 0; x < same.size(); ++x) {
      const bool in_underscore = parent[x] < same.size() && underscore[same[parent[x]]];
      const bool inside_star = parent[x] < same.size() && !in_underscore;
      underscore[same[x]] = free[x] && !in_underscore && (inside_star || bound_child[x]);
    }
  }
  return underscore;
}

bool detail::letter_stops_closing_marker(char32_t before, std::size_t markers, char32_t c) {
  return is_alnum(c) && (markers > 1 || (!is_alnum(before) && !detail::is_white(before)));
}

bool detail::letter_stops_opening_marker(char32_t c, std::size_t markers, char32_t after) {
  return is_alnum(c) && (markers > 1 || platform::unicode::is_punctuation_or_symbol(after));
}

void detail::append_char_reference(std::string& out, char32_t c) {
  out += "&#";
  out += std::to_string(static_cast<std::uint32_t>(c));
  out += ';';
}

namespace {

std::string inline_text(std::string_view text, std::span<const StyleRange> ranges, const InlineContext& ctx) {
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 8);
  std::vector<StyleRange> norm = serialization_ranges::normalized_ranges(text, ranges);
  merge_crossing_emphasis(norm);

  // A link over a web or e-mail address that the reader finds bare in the
  // text again is written bare, as the reader of the extended modes links it.
  std::vector<Autolink> bare;
  for (const StyleRange& r : norm)
    if (r.style.kind == K::Link && ctx.bare_addresses) {
      find_autolinks(text, bare);
      break;
    }
  // The addresses come in order and apart: one at most starts where a link does.
  auto written_bare = [&](const StyleRange& r) {
    if (r.style.kind != K::Link) return false;
    auto a = std::lower_bound(bare.begin(), bare.end(), r.range.start,
                              [](const Autolink& x, std::size_t start) { return x.range.start < start; });
    return a != bare.end() && a->range == r.range && a->url == r.style.url();
  };

  std::vector<std::pair<std::size_t, std::string>> inserts;
  std::vector<Opener> openers, closers;
  for (const StyleRange& r : norm) {
    if (r.style.kind == K::HardBreak || written_bare(r)) continue;
    if (r.range.start < r.range.end) {
      std::size_t order = static_cast<std::size_t>(&r - norm.data());
      openers.push_back({r.range.start, r.range.end, &r, order});
      closers.push_back({r.range.end, r.range.start, &r, order});
    } else if (r.style.is_link() || r.style.kind == K::InlineImage) {
      inserts.emplace_back(r.range.start, inline_markup_marker(r.style, text, r.range.start, r.range.start, true) +
                                              inline_markup_marker(r.style, text, r.range.start, r.range.start, false));
    }
  }
  std::stable_sort(inserts.begin(), inserts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Over the same text, code spans go inside everything (markers inside a
  // code span would be literal text); other ranges nest as the list holds
  // them: the reader completes inner ranges first, so an earlier range is
  // written inside a later one (an image inside its link, emphasis inside
  // its link or the other way round).
  auto is_code = [](const Opener& o) { return o.range->style.kind == K::Code; };
  std::stable_sort(openers.begin(), openers.end(), [&](const Opener& a, const Opener& b) {
    if (a.pos != b.pos) return a.pos < b.pos;
    if (a.other != b.other) return a.other > b.other;
    if (is_code(a) != is_code(b)) return is_code(b);
    return a.order > b.order;
  });
  // Ranges over the same text close in the reverse order of their opening,
  // so that their markers nest.
  std::stable_sort(closers.begin(), closers.end(), [&](const Opener& a, const Opener& b) {
    if (a.pos != b.pos) return a.pos < b.pos;
    if (a.other != b.other) return a.other > b.other;
    if (is_code(a) != is_code(b)) return is_code(a);
    return a.order < b.order;
  });
  const std::vector<bool> underscore = detail::emphasis_with_underscores(text, norm);
  auto marker_of = [&](const StyleRange& r, std::size_t from, std::size_t to, bool opening) {
    std::string m = inline_markup_marker(r.style, text, from, to, opening);
    if (underscore[static_cast<std::size_t>(&r - norm.data())]) std::replace(m.begin(), m.end(), '*', '_');
    return m;
  };

  Coverage cover;
  if (!ranges.empty()) cover.build(text.size(), ranges);

  // Where the written text of each short-form reference begins, by its
  // place in the list (kNoMark before its opening marker is written).
  constexpr std::size_t kNoMark = static_cast<std::size_t>(-1);
  std::vector<std::size_t> reference_marks;
  auto is_short_reference = [](const StyleRange& r) {
    return (r.style.kind == K::RichLink || r.style.kind == K::InlineImage) && r.style.reference() &&
           r.style.reference()->form != ReferenceLinkForm::Full;
  };
  auto write_closer = [&](const Opener& c, std::size_t p) {
    const StyleRange& r = *c.range;
    if (is_short_reference(r)) {
      // The short forms repeat the written link text as the label; when the
      // writer's escapes change that text, the full form keeps the link.
      std::size_t at = static_cast<std::size_t>(&r - norm.data());
      if (at < reference_marks.size() && reference_marks[at] != kNoMark) {
        std::string_view written = std::string_view(out).substr(reference_marks[at]);
        const ReferenceLink& ref = *r.style.reference();
        if (written != ref.label) {
          out += "][" + ref.label + "]";
          return;
        }
        out += ref.form == ReferenceLinkForm::Collapsed ? "][]" : "]";
        return;
      }
    }
    out += marker_of(r, c.other, p, false);
  };
  auto write_opener = [&](const Opener& o, std::size_t p) {
    out += marker_of(*o.range, p, o.other, true);
    if (is_short_reference(*o.range)) {
      if (reference_marks.empty()) reference_marks.assign(norm.size(), kNoMark);
      reference_marks[static_cast<std::size_t>(o.range - norm.data())] = out.size();
    }
  };
  // The letter or digit `c` stands right before emphasis that opens at
  // `at`, with no closing marker in front of it, where it would keep the
  // emphasis from opening.
  auto stops_emphasis_opening = [&](char32_t c, std::size_t at, std::size_t from_closer, std::size_t from_opener) {
    if (at >= text.size()) return false;
    for (std::size_t k = from_closer; k < closers.size() && closers[k].pos <= at; ++k)
      if (closers[k].pos == at) return false;
    bool emphasis = false;
    std::size_t markers = 0;
    for (std::size_t k = from_opener; k < openers.size() && openers[k].pos <= at; ++k) {
      if (openers[k].pos != at) continue;
      ++markers;
      emphasis = emphasis || is_emphasis(openers[k].range->style.kind);
    }
    return emphasis && detail::letter_stops_opening_marker(c, markers, detail::decode_at(text, at).c);
  };
  // A strikethrough marker is written at `at`.
  auto tilde_marker_at = [&](std::size_t at, std::size_t from_closer, std::size_t from_opener) {
    for (std::size_t k = from_closer; k < closers.size() && closers[k].pos <= at; ++k)
      if (closers[k].pos == at && closers[k].range->style.kind == K::Strikethrough) return true;
    for (std::size_t k = from_opener; k < openers.size() && openers[k].pos <= at; ++k)
      if (openers[k].pos == at && openers[k].range->style.kind == K::Strikethrough) return true;
    return false;
  };
  // A link or image marker begins at `at`.
  auto link_opens_at = [&](std::size_t at, std::size_t from_opener, std::size_t from_insert) {
    for (std::size_t k = from_opener; k < openers.size() && openers[k].pos <= at; ++k)
      if (openers[k].pos == at && (openers[k].range->style.is_link() || openers[k].range->style.kind == K::InlineImage))
        return true;
    for (std::size_t k = from_insert; k < inserts.size() && inserts[k].first <= at; ++k)
      if (inserts[k].first == at) return true;
    return false;
  };

  // An underscore between two letters or digits can neither open nor close
  // emphasis, and is written bare (a reference label keeps its text): when
  // the letter before it was written as it stands and no marker stands
  // between it and the letter after its run of underscores.
  std::size_t underscore_run_end = 0;
  auto inside_word = [&](std::size_t at, std::size_t from_closer, std::size_t from_opener) {
    if (at == 0) return false;
    detail::Decoded before = detail::decode_before(text, at);
    if (!is_alnum(before.c) || !std::string_view(out).ends_with(text.substr(at - before.len, before.len)))
      return false;
    // The underscores of one run are asked in order: the run's end is found once.
    if (underscore_run_end <= at) {
      underscore_run_end = at;
      while (underscore_run_end < text.size() && text[underscore_run_end] == '_') ++underscore_run_end;
      detail::count_steps(underscore_run_end - at);
    }
    std::size_t run_end = underscore_run_end;
    if (run_end >= text.size()) return false;
    detail::Decoded after = detail::decode_at(text, run_end);
    if (!is_alnum(after.c)) return false;
    std::size_t reach = run_end + after.len;
    for (std::size_t k = from_closer; k < closers.size() && closers[k].pos <= reach; ++k)
      if (closers[k].pos > at) return false;
    for (std::size_t k = from_opener; k < openers.size() && openers[k].pos <= reach; ++k)
      if (openers[k].pos > at) return false;
    if (Coverage::at(cover.literal, at)) return false;
    return true;
  };

  // Any marker is written at `at`.
  auto marker_at = [&](std::size_t at, std::size_t from_closer, std::size_t from_opener, std::size_t from_insert) {
    for (std::size_t k = from_closer; k < closers.size() && closers[k].pos <= at; ++k)
      if (closers[k].pos == at) return true;
    for (std::size_t k = from_opener; k < openers.size() && openers[k].pos <= at; ++k)
      if (openers[k].pos == at) return true;
    for (std::size_t k = from_insert; k < inserts.size() && inserts[k].first <= at; ++k)
      if (inserts[k].first == at) return true;
    return false;
  };

  LineStarts lines(text);
  detail::count_steps(text.size());
  // A character written as it stands whatever surrounds it, when no marker
  // is written at it: a letter or digit (no marker right after it either, as
  // one could open before punctuation), a blank inside a line, and the
  // punctuation that never takes a backslash.
  auto written_as_is = [&](std::size_t at, std::size_t next_marker) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (detail::is_ascii_alnum(c)) return at + 1 < next_marker || at + 1 >= text.size();
    switch (c) {
      case ' ':
        return at > 0 && at + 1 < text.size() && text[at - 1] != '\n' && text[at + 1] != '\n' && text[at + 1] != '\r';
      case ',':
      case ';':
      case ':':
      case '"':
      case '\'':
      case '?':
      case '/':
      case '(':
      case '%':
      case '@':
      case '^':
      case '{':
      case '}':
        return true;
      default:
        return false;
    }
  };

  // Where a break was written as a backslash and a line feed, and where a
  // line begins after a line feed of the text.
  std::vector<std::size_t> break_marks, line_marks;
  std::size_t ii = 0, ci = 0, oi = 0;
  std::size_t p = 0;
  while (p < text.size()) {
    // Runs of such characters up to the next marker are copied in one go.
    std::size_t next_marker = static_cast<std::size_t>(-1);
    if (ii < inserts.size()) next_marker = std::min(next_marker, inserts[ii].first);
    if (ci < closers.size()) next_marker = std::min(next_marker, closers[ci].pos);
    if (oi < openers.size()) next_marker = std::min(next_marker, openers[oi].pos);
    if (p < next_marker) {
      std::size_t q = p;
      while (q < text.size() && q < next_marker && written_as_is(q, next_marker)) ++q;
      if (q > p) {
        out.append(text.substr(p, q - p));
        p = q;
        continue;
      }
    }
    for (; ii < inserts.size() && inserts[ii].first <= p; ++ii)
      if (inserts[ii].first == p) out += inserts[ii].second;
    bool emphasis_closes = false;
    std::size_t closing_markers = 0;
    for (; ci < closers.size() && closers[ci].pos <= p; ++ci) {
      if (closers[ci].pos != p) continue;
      write_closer(closers[ci], p);
      ++closing_markers;
      emphasis_closes = emphasis_closes || is_emphasis(closers[ci].range->style.kind);
    }
    for (; oi < openers.size() && openers[oi].pos <= p; ++oi)
      if (openers[oi].pos == p) write_opener(openers[oi], p);

    unsigned char b = static_cast<unsigned char>(text[p]);
    detail::Decoded d = b < 0x80 ? detail::Decoded{b, 1} : detail::decode_at(text, p);
    std::string_view ch = text.substr(p, d.len);
    if (d.c == '\n' && Coverage::at(cover.hard_break, p)) {
      // A backslash before the end of the block would stay a backslash; a
      // break before a line break (a break tag at the end of a line) is
      // written as that tag, and the line break after it as it stands.
      bool before_line_break = p + 2 < text.size() && text[p + 1] == '\n' &&
                               !Coverage::at(cover.hard_break, p + 1) && !Coverage::at(cover.literal, p + 1) &&
                               !marker_at(p + 1, ci, oi, ii);
      if (before_line_break) {
        out += "<br>\n";
        line_marks.push_back(out.size());
        p += 2;
        continue;
      }
      // A backslash at the very start would stay a backslash too.
      if (p == 0 || p + 1 == text.size()) {
        out += "<br>";
      } else {
        break_marks.push_back(out.size());
        out += "\\\n";
      }
    } else if (Coverage::at(cover.literal, p)) {
      out += ch;
    } else if (ctx.is_paragraph && p == 0 && is_blank_char(d.c)) {
      detail::append_char_reference(out, d.c);
    } else if (emphasis_closes && p > 0 &&
               detail::letter_stops_closing_marker(detail::decode_before(text, p).c, closing_markers, d.c)) {
      detail::append_char_reference(out, d.c);
    } else if (keeps_whitespace_by_reference(text, p, d.c, ctx)) {
      detail::append_char_reference(out, d.c);
    } else if (stops_emphasis_opening(d.c, p + d.len, ci, oi)) {
      detail::append_char_reference(out, d.c);
    } else {
      bool backslash = needs_backslash(text, p, d.c, d.len, lines);
      if (!backslash && d.c == '!') backslash = link_opens_at(p + d.len, oi, ii);
      if (!backslash && d.c == '~')
        backslash = (!out.empty() && out.back() == '~') || tilde_marker_at(p + d.len, ci, oi);
      if (backslash && d.c == '_' && inside_word(p, ci, oi)) backslash = false;
      if (backslash) out += '\\';
      out += ch;
      if (d.c == '\n') line_marks.push_back(out.size());
    }
    p += d.len;
  }
  for (; ci < closers.size(); ++ci)
    if (closers[ci].pos == p) write_closer(closers[ci], p);
  for (; ii < inserts.size(); ++ii)
    if (inserts[ii].first == p) out += inserts[ii].second;
  indent_lines_that_start_blocks(out, line_marks, break_marks);
  return keep_broken_lines_in_paragraph(std::move(out), break_marks);
}

}  // namespace

std::string write_inline_text(std::string_view text, std::span<const StyleRange> ranges, bool is_paragraph) {
  return inline_text(text, ranges, InlineContext{is_paragraph, false});
}

std::string code_block_fence(std::string_view code) {
  std::size_t longest = 0, run = 0;
  for (char c : code) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return std::string(std::max<std::size_t>(3, longest + 1), '`');
}

std::string escape_table_cell(std::string_view cell) {
  std::string out;
  out.reserve(cell.size());
  for (char c : cell) {
    if (c == '|') out += "\\|";
    else if (c == '\r' || c == '\n') out += ' ';
    else out += c;
  }
  return out;
}

std::vector<std::string> table_delimiter_cells(std::span<const BlockAlignment> alignments) {
  std::vector<std::string> out;
  out.reserve(alignments.size());
  for (BlockAlignment a : alignments) {
    switch (a) {
      case BlockAlignment::Center: out.emplace_back(":---:"); break;
      case BlockAlignment::Right: out.emplace_back("---:"); break;
      case BlockAlignment::None: out.emplace_back("---"); break;
      default: out.emplace_back(":---"); break;
    }
  }
  return out;
}

namespace {

void write_table_row(std::string& out, const std::vector<std::string>& cells, bool escape) {
  detail::count_steps(cells.size());
  out += "| ";
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += " | ";
    out += escape ? escape_table_cell(cells[i]) : cells[i];
  }
  out += " |\n";
}

void append_line_feeds_as(std::string& out, std::string_view text, std::string_view continuation) {
  std::size_t from = 0;
  while (true) {
    std::size_t nl = text.find('\n', from);
    if (nl == std::string_view::npos) {
      out.append(text.substr(from));
      return;
    }
    out.append(text.substr(from, nl - from));
    out += '\n';
    out += continuation;
    from = nl + 1;
  }
}

std::string escaped_quoted(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// A run of "#" at the end of a heading after a blank would be read as its
// closing sequence.
std::string heading_text(std::string written) {
  std::size_t run = written.size();
  while (run > 0 && written[run - 1] == '#') --run;
  if (run < written.size() && (run == 0 || written[run - 1] == ' ' || written[run - 1] == '\t'))
    written.insert(run, 1, '\\');
  return written;
}

bool ends_with_two_line_feeds(const std::string& s) { return s.size() >= 2 && s.ends_with("\n\n"); }

void append_reference_definitions(std::string& out, std::span<const BlockData> blocks) {
  std::map<std::string, const InlineStyle*> definitions;
  for (const BlockData& block : blocks)
    for (const StyleRange& r : block.ranges)
      if ((r.style.kind == K::RichLink || r.style.kind == K::InlineImage) && r.style.reference())
        definitions.try_emplace(r.style.reference()->normalized_label, &r.style);
  for (const auto& [key, style] : definitions) {
    out += '[';
    out += style->reference()->label;
    out += "]: ";
    out += link_destination_markup(style->url());
    if (!style->title().empty()) {
      out += " \"";
      out += escaped_quoted(style->title());
      out += '"';
    }
    out += '\n';
  }
}

}  // namespace

std::string write_markdown(std::span<const BlockData> blocks, bool reference_definitions, bool alignment_comments) {
  return detail::write_markdown_blocks(blocks, reference_definitions, alignment_comments, true);
}

std::string detail::write_markdown_blocks(std::span<const BlockData> blocks, bool reference_definitions,
                                          bool alignment_comments, bool parent_items, bool bare_addresses) {
  using BK = BlockType::Kind;
  std::string out;
  std::size_t estimate = 0;
  for (const BlockData& b : blocks) estimate += b.text.size() + 8;
  out.reserve(estimate + estimate / 8);
  std::vector<std::pair<std::uint64_t, std::size_t>> list_stack;  // (indent, content column)
  std::string continuation;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const BlockData& block = blocks[i];
    const BlockType& type = block.block_type;
    bool is_last = i + 1 == blocks.size();
    if (alignment_comments && (type.kind == BK::Paragraph || type.is_heading()))
      out += alignment::alignment_comment_line(block.alignment);
    std::size_t leading = 0;
    if (type.is_list_item()) {
      while (!list_stack.empty() && list_stack.back().first >= type.indent) list_stack.pop_back();
      leading = list_stack.empty() ? 0 : list_stack.back().second;
    } else {
      list_stack.clear();
    }
    switch (type.kind) {
      case BK::FencedCodeBlock:
      case BK::CodeBlock:
      case BK::Mermaid: {
        std::string fence = code_block_fence(block.text);
        if (type.kind == BK::FencedCodeBlock && type.info().find('`') != std::string::npos) {
          // A backtick fence cannot carry an info string with a backtick.
          std::size_t longest = 0, run = 0;
          for (char c : block.text) {
            run = c == '~' ? run + 1 : 0;
            longest = std::max(longest, run);
          }
          fence.assign(std::max<std::size_t>(3, longest + 1), '~');
        }
        out += fence;
        if (type.kind == BK::FencedCodeBlock) {
          // The reader takes backslash escapes and character references out
          // of an info string: the characters that begin them get a backslash.
          for (char c : type.info()) {
            if (c == '\\' || c == '&') out += '\\';
            out += c;
          }
        }
        else if (type.kind == BK::Mermaid) out += "mermaid";
        out += '\n';
        out += block.text;
        bool needs_feed = type.kind == BK::Mermaid ? (block.text.empty() || !block.text.ends_with('\n'))
                                                   : (!block.text.empty() && !block.text.ends_with('\n'));
        if (needs_feed) out += '\n';
        out += fence;
        out += "\n\n";
        continue;
      }
      case BK::HorizontalRule:
        // At the very start "---" would open a front-matter block.
        out += out.empty() ? "***\n\n" : "---\n\n";
        continue;
      case BK::Image:
        out += "![";
        out += write_inline_text(block.text, {}, false);
        out += "](";
        out += link_destination_markup(type.src());
        if (type.width_percent) {
          out += " \"nuv-width=";
          out += std::to_string(*type.width_percent);
          out += "%\"";
        }
        out += ")\n\n";
        continue;
      case BK::Table:
        write_table_row(out, type.headers(), true);
        write_table_row(out, table_delimiter_cells(type.alignments()), false);
        for (const auto& row : type.rows()) write_table_row(out, row, true);
        out += '\n';
        continue;
      default: break;
    }
    // Text blocks.
    std::size_t prefix_start = out.size();
    bool numbered = type.kind == BK::OrderedList || (type.kind == BK::TaskList && type.number);
    if (numbered && type.number.value_or(1) != 1 && i > 0 && !ends_with_two_line_feeds(out)) {
      const BlockType& prev = blocks[i - 1].block_type;
      bool continues = (prev.kind == BK::OrderedList || (prev.kind == BK::TaskList && prev.number)) &&
                       prev.indent == type.indent;
      if (!continues) {
        out += '\n';
        ++prefix_start;
      }
    }
    // An empty item cannot start inside the paragraph of the item before it:
    // a blank line ends that paragraph first.
    if (type.is_list_item() && type.kind != BK::TaskList && block.text.empty() && i > 0 &&
        !ends_with_two_line_feeds(out)) {
      const BlockData& prev = blocks[i - 1];
      if (prev.block_type.is_list_item() && prev.block_type.indent < type.indent && !prev.text.empty()) {
        out += '\n';
        ++prefix_start;
      }
    }
    if (type.is_list_item()) {
      out.append(leading, ' ');
      // An item nested in items that hold nothing of their own (the reader
      // keeps no block for them) stands behind their markers on its line.
      std::uint64_t depth = list_stack.empty() ? 0 : list_stack.back().first + 1;
      if (parent_items && type.indent > depth) {
        for (std::uint64_t k = depth; k < type.indent && k < depth + 64; ++k) out += "- ";
      }
      leading = 0;
    }
    switch (type.kind) {
      case BK::Paragraph: break;
      case BK::BulletList:
        out.append(leading, ' ');
        out += "* ";
        break;
      case BK::OrderedList:
        out.append(leading, ' ');
        out += std::to_string(type.number.value_or(1));
        out += ". ";
        break;
      case BK::TaskList:
        out.append(leading, ' ');
        if (type.number) {
          out += std::to_string(*type.number);
          out += ". ";
        } else {
          out += "* ";
        }
        out += type.checked ? "[x] " : "[ ] ";
        break;
      case BK::Blockquote: out += "> "; break;
      case BK::FootnoteDefinition:
        out += "[^";
        out += type.label();
        out += "]: ";
        break;
      default:
        if (type.is_heading()) {
          out.append(static_cast<std::size_t>(type.heading_level()), '#');
          out += ' ';
        }
        break;
    }
    std::size_t prefix_len = out.size() - prefix_start;
    if (type.is_list_item()) {
      std::size_t column = type.kind == BK::TaskList ? prefix_len - 4 : prefix_len;
      list_stack.emplace_back(type.indent, column);
      continuation.assign(column, ' ');
    } else if (type.kind == BK::Blockquote) {
      continuation = "> ";
    } else if (type.kind == BK::FootnoteDefinition) {
      continuation = "    ";
    } else {
      continuation.clear();
    }
    std::string written =
        inline_text(block.text, block.ranges, InlineContext{true, type.kind == BK::FootnoteDefinition, bare_addresses});
    if (type.is_heading()) {
      written = heading_text(std::move(written));
      // A heading of several lines keeps them in the underlined form.
      if (written.find('\n') != std::string::npos && type.heading_level() <= 2) {
        out.resize(prefix_start);
        out += written;
        out += type.heading_level() == 1 ? "\n===" : "\n---";
        written.clear();
      }
    }
    if (continuation.empty()) out += written;
    else append_line_feeds_as(out, written, continuation);
    out += '\n';
    if (is_last) {
      out += '\n';
    } else {
      const BlockType& next = blocks[i + 1].block_type;
      if (type.kind == BK::Blockquote && next.kind == BK::Blockquote) out += ">\n";
      else if (type.is_list_item() && next.is_list_item()) {
      } else out += '\n';
    }
  }
  if (reference_definitions) append_reference_definitions(out, blocks);
  return out;
}

std::string blocks_to_markdown(std::span<const BlockData> blocks) { return write_markdown(blocks, true, false); }

namespace {

using NK = StructureNode::Kind;

// A piece of the written tree: a text, pieces joined by line feeds, or a
// piece whose lines are indented by a container. Containers of containers
// are written in one pass at the end (Layout), so that a line deep in them is
// copied once however deep it stands. Pieces stand in one list and name
// their children by place in it, so that neither making, writing nor freeing
// a deep tree of them takes the thread's stack.
struct Piece {
  enum class Kind : std::uint8_t { Text, Join, Indent };
  Kind kind = Kind::Text;
  std::string text;                   // Text: the text; Join: the separator
  std::vector<std::size_t> children;  // Join: the pieces; Indent: the one indented
  // Indent: the first line begins with `first`, later lines with `prefix`,
  // empty ones with `bare`.
  std::string first, prefix, bare;
  bool empty = true;  // writes nothing
};

class Pieces {
 public:
  const Piece& operator[](std::size_t i) const { return list_[i]; }

  std::size_t text(std::string text) {
    Piece p;
    p.empty = text.empty();
    p.text = std::move(text);
    return add(std::move(p));
  }
  std::size_t joined(std::vector<std::size_t> pieces, std::string_view separator) {
    Piece p;
    p.kind = Piece::Kind::Join;
    p.text = separator;
    p.empty = pieces.empty() || (pieces.size() == 1 && list_[pieces[0]].empty);
    p.children = std::move(pieces);
    return add(std::move(p));
  }
  std::size_t indented(std::size_t inner, std::string first, std::string prefix, std::string bare) {
    Piece p;
    p.kind = Piece::Kind::Indent;
    p.empty = first.empty() && list_[inner].empty;
    p.children.push_back(inner);
    p.first = std::move(first);
    p.prefix = std::move(prefix);
    p.bare = std::move(bare);
    return add(std::move(p));
  }

 private:
  std::size_t add(Piece p) {
    list_.push_back(std::move(p));
    return list_.size() - 1;
  }
  std::vector<Piece> list_;
};

// Writes pieces into one text. The indents of the open containers stand on
// a stack; a line's indents are written when its first character comes, or
// when it ends empty: each container's prefix, or the innermost non-empty
// bare indent and the prefixes outside it.
class Layout {
 public:
  Layout(std::string& out, const Pieces& pieces) : out_(out), pieces_(pieces) {}

  void write(std::size_t piece) {
    // What is left to do: a piece to write, a separator of a join before its
    // next piece, or the close of an indent.
    struct Step {
      enum class Kind : std::uint8_t { Write, Separator, Close } kind;
      std::size_t piece;
    };
    std::vector<Step> todo{{Step::Kind::Write, piece}};
    while (!todo.empty()) {
      Step step = todo.back();
      todo.pop_back();
      const Piece& p = pieces_[step.piece];
      if (step.kind == Step::Kind::Separator) {
        text(p.text);
        continue;
      }
      if (step.kind == Step::Kind::Close) {
        // A text that ends with a line feed ends with an empty line.
        if (pending_) content(p.bare, levels_.size() - 1);
        if (!bare_levels_.empty() && bare_levels_.back() == levels_.size() - 1) bare_levels_.pop_back();
        levels_.pop_back();
        continue;
      }
      switch (p.kind) {
        case Piece::Kind::Text: text(p.text); break;
        case Piece::Kind::Join:
          for (std::size_t i = p.children.size(); i > 0; --i) {
            todo.push_back({Step::Kind::Write, p.children[i - 1]});
            if (i > 1) todo.push_back({Step::Kind::Separator, step.piece});
          }
          break;
        case Piece::Kind::Indent:
          content(p.first);
          levels_.push_back(&p);
          if (!p.bare.empty()) bare_levels_.push_back(levels_.size() - 1);
          todo.push_back({Step::Kind::Close, step.piece});
          todo.push_back({Step::Kind::Write, p.children[0]});
          break;
      }
    }
  }
  void text(std::string_view s) {
    std::size_t from = 0;
    while (from <= s.size()) {
      std::size_t nl = s.find('\n', from);
      content(s.substr(from, nl == std::string_view::npos ? std::string_view::npos : nl - from));
      if (nl == std::string_view::npos) break;
      line_feed();
      from = nl + 1;
    }
  }

 private:
  // Characters of a line within the first `depth` containers.
  void content(std::string_view s) { content(s, levels_.size()); }
  void content(std::string_view s, std::size_t depth) {
    if (s.empty()) return;
    if (pending_) {
      for (std::size_t k = 0; k < depth; ++k) out_ += levels_[k]->prefix;
      detail::count_steps(depth);
      pending_ = false;
    }
    out_ += s;
    detail::count_steps(s.size());
  }
  void line_feed() {
    if (pending_) {
      // An empty line: blank inside the innermost container with a bare
      // indent, its prefix outside that.
      if (!bare_levels_.empty()) {
        std::size_t j = bare_levels_.back();
        for (std::size_t k = 0; k < j; ++k) out_ += levels_[k]->prefix;
        out_ += levels_[j]->bare;
        detail::count_steps(j + 1);
      }
    }
    out_ += '\n';
    pending_ = true;
  }

  std::string& out_;
  const Pieces& pieces_;
  std::vector<const Piece*> levels_;     // the open containers, outermost first
  std::vector<std::size_t> bare_levels_;  // those of them with a bare indent
  bool pending_ = false;                  // a line has begun and nothing is written on it yet
};

// Writing the blocks of a parse inside the lists, list items and quotes of
// its structure tree. Every node becomes a piece of lines without a final
// line feed; containers put their markers in front of the pieces of their
// children. The tree is gone through with a stack of its open containers
// rather than by recursion, so a tree of any depth is written.
class TreeWriter {
 public:
  TreeWriter(std::span<const BlockData> blocks, bool alignment_comments, bool bare_addresses)
      : blocks_(blocks),
        alignment_comments_(alignment_comments),
        bare_addresses_(bare_addresses),
        referenced_(blocks.size(), false) {}

  std::string write(std::span<const StructureNode> roots) {
    index_nodes(roots);
    std::vector<std::size_t> chunks = build(roots);
    flush(blocks_.size(), chunks);
    std::string out;
    Layout layout(out, pieces_);
    for (std::size_t c : chunks) {
      layout.write(c);
      layout.text("\n\n");
    }
    return out;
  }

 private:
  // Marks the blocks that a node points at, and finds the first block index
  // under every container (the first in document order).
  void index_nodes(std::span<const StructureNode> roots) {
    std::vector<const StructureNode*> waiting;  // open containers without a first index yet
    detail::walk_structure(
        roots,
        [&](const StructureNode& n, std::size_t) {
          if (n.kind == NK::Block) {
            if (n.index() && *n.index() < referenced_.size()) referenced_[*n.index()] = true;
            if (n.index()) {
              for (const StructureNode* c : waiting) first_index_.emplace(c, *n.index());
              waiting.clear();
            }
            return false;
          }
          if (!n.children().empty()) waiting.push_back(&n);
          return true;
        },
        [&](const StructureNode& n, std::size_t) {
          if (!waiting.empty() && waiting.back() == &n) waiting.pop_back();
        });
    // An empty quote has no node for its block: it takes the empty quote
    // block that stands among the blocks no node points at, after the last
    // block before it, so that the block is written inside it and nowhere else.
    std::size_t after = 0;  // past the last block seen
    detail::walk_structure(
        roots,
        [&](const StructureNode& n, std::size_t) {
          if (n.kind == NK::Block && n.index()) after = std::max(after, *n.index() + 1);
          if (n.kind == NK::Quote && n.children().empty()) {
            for (std::size_t j = after; j < blocks_.size() && !referenced_[j]; ++j) {
              const BlockData& b = blocks_[j];
              if (b.block_type.kind != BlockType::Kind::Blockquote || !b.text.empty()) continue;
              referenced_[j] = true;
              empty_quote_block_.emplace(&n, j);
              after = j + 1;
              break;
            }
          }
          return n.kind != NK::Block;
        });
  }

  std::optional<std::size_t> first_index(const StructureNode& n) const {
    if (n.kind == NK::Block) return n.index() ? std::optional<std::size_t>(*n.index()) : std::nullopt;
    if (auto q = empty_quote_block_.find(&n); q != empty_quote_block_.end()) return q->second;
    auto it = first_index_.find(&n);
    return it == first_index_.end() ? std::nullopt : std::optional<std::size_t>(it->second);
  }

  // Blocks that no node points at (footnote definitions, an empty quote's
  // block) are written where they stand among the nodes, in block order.
  void flush(std::size_t before, std::vector<std::size_t>& chunks) {
    for (; next_ < before && next_ < blocks_.size(); ++next_)
      if (!referenced_[next_]) chunks.push_back(pieces_.text(lone_block(blocks_[next_])));
  }

  std::string lone_block(const BlockData& b) const {
    return trimmed(detail::write_markdown_blocks(std::span<const BlockData>(&b, 1), false, alignment_comments_, true,
                                                 bare_addresses_));
  }

  static std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }

  // A block inside containers: quote paragraphs and the text of list
  // blocks that are not an item's own first block are plain paragraphs
  // there (the containers write the markers).
  std::string leaf(std::size_t i) {
    const BlockData& b = blocks_[i];
    next_ = std::max(next_, i + 1);
    if (b.block_type.kind == BlockType::Kind::Blockquote || b.block_type.is_list_item()) {
      BlockData plain;
      plain.text = b.text;
      plain.ranges = b.ranges;
      return trimmed(
          detail::write_markdown_blocks(std::span<const BlockData>(&plain, 1), false, false, true, bare_addresses_));
    }
    return lone_block(b);
  }

  // An open container, or the roots: the nodes still to write and the
  // pieces written so far.
  struct Frame {
    const StructureNode* node = nullptr;  // null for the roots
    const StructureNode* at = nullptr;
    const StructureNode* end = nullptr;
    std::vector<std::size_t> chunks;
    // Siblings: the last list written and how many chunks there were after it.
    const StructureNode* last_list = nullptr;
    std::size_t last_list_chunk = 0;
    // A list: the number of its next item. An item: its marker and column.
    std::uint64_t number = 1;
    std::string marker;
  };

  std::vector<std::size_t> build(std::span<const StructureNode> roots) {
    std::vector<Frame> stack(1);
    stack[0].at = roots.data();
    stack[0].end = roots.data() + roots.size();
    while (true) {
      Frame& f = stack.back();
      if (f.at == f.end) {
        if (stack.size() == 1) return std::move(f.chunks);
        Frame done = std::move(f);
        stack.pop_back();
        deliver(stack.back(), *done.node, close(done, stack.back()));
        continue;
      }
      const StructureNode& n = *f.at++;
      if (f.node && f.node->kind == NK::List) {
        // The children of a list: its items, and other nodes as they come.
        if (n.kind == NK::ListItem) stack.push_back(open_item(f, n));
        else if (auto c = leaf_node(n)) f.chunks.push_back(*c);
        else if (n.kind == NK::Quote || n.kind == NK::List) stack.push_back(open(n));
        continue;
      }
      if (auto first = first_index(n)) flush(*first, f.chunks);
      // Two lists of one marker next to each other would be read as one
      // list: an empty comment keeps them apart (in the source something
      // without a block of its own did, such as a link definition).
      if (n.kind == NK::List && f.last_list && f.last_list->marker == n.marker && f.last_list_chunk == f.chunks.size())
        f.chunks.push_back(pieces_.text("<!-- -->"));
      if (n.kind == NK::RawHtml) {
        // The pieces of one HTML block stand next to each other.
        std::string html(n.text());
        for (; f.at != f.end && f.at->kind == NK::RawHtml; ++f.at) html += f.at->text();
        html = trimmed(std::move(html));
        while (!html.empty() && html.back() == '\r') html.pop_back();
        if (!html.empty()) f.chunks.push_back(pieces_.text(std::move(html)));
        continue;
      }
      if (auto c = leaf_node(n)) {
        deliver(f, n, *c);
      } else if (n.kind == NK::Quote || n.kind == NK::List) {
        stack.push_back(open(n));
      }
    }
  }

  // A block leaf's piece; nothing for a leaf without a block, and for a
  // container (which gets a frame of its own).
  std::optional<std::size_t> leaf_node(const StructureNode& n) {
    if (n.kind != NK::Block || !n.index() || *n.index() >= blocks_.size()) return std::nullopt;
    return pieces_.text(leaf(*n.index()));
  }

  static Frame open(const StructureNode& n) {
    Frame f;
    f.node = &n;
    f.at = n.children().begin();
    f.end = n.children().end();
    if (n.kind == NK::List) f.number = n.start_number() ? *n.start_number() : 1;
    return f;
  }

  // An item of `list`: its own block goes first, written after its marker.
  Frame open_item(Frame& list, const StructureNode& item) {
    Frame f = open(item);
    const BlockData* own = nullptr;
    if (f.at != f.end && f.at->kind == NK::Block && f.at->index() && *f.at->index() < blocks_.size() &&
        blocks_[*f.at->index()].block_type.is_list_item()) {
      own = &blocks_[*f.at->index()];
      next_ = std::max(next_, *f.at->index() + 1);
      ++f.at;
    }
    const StructureNode& l = *list.node;
    if (l.start_number()) {
      if (own && own->block_type.number) list.number = *own->block_type.number;
      f.marker = std::to_string(list.number);
      f.marker += l.marker == ')' ? ')' : '.';
    } else {
      f.marker = l.marker == '+' || l.marker == '*' ? l.marker : '-';
    }
    f.marker += ' ';
    ++list.number;
    if (own) {
      std::string first;
      if (own->block_type.kind == BlockType::Kind::TaskList) first = own->block_type.checked ? "[x] " : "[ ] ";
      first += inline_text(own->text, own->ranges, InlineContext{true, false, bare_addresses_});
      // An item with no text of its own starts with its next node on the
      // marker's line: on a line of its own an empty marker could not start
      // an item after a paragraph, and a blank line after it would end the
      // item.
      if (!first.empty() || f.at == f.end || !fits_on_marker_line(*f.at, f.marker))
        f.chunks.push_back(pieces_.text(std::move(first)));
    } else if (f.at != f.end && !fits_on_marker_line(*f.at, f.marker)) {
      // An item that the reader keeps no block for has nothing of its own
      // either: its marker alone on its line.
      f.chunks.push_back(pieces_.text(""));
    }
    return f;
  }

  // Whether a node can follow an item's `marker` on its line: the markers
  // of first items of lists in lists stand on that line too, and what ends
  // it must not make it a rule ("- - -", "* ***").
  bool fits_on_marker_line(const StructureNode& n, std::string line) const {
    auto block = [&](const StructureNode& b) -> const BlockData* {
      return b.kind == NK::Block && b.index() && *b.index() < blocks_.size() ? &blocks_[*b.index()] : nullptr;
    };
    auto not_a_rule = [](std::string_view text) {
      std::size_t marks = 0;
      char mark = 0;
      for (char c : text) {
        if (c == ' ') continue;
        if ((c != '-' && c != '*' && c != '_') || (mark && c != mark)) return true;
        mark = c;
        ++marks;
      }
      return marks < 3;
    };
    const StructureNode* at = &n;
    for (std::size_t depth = 0; depth < 64; ++depth) {
      if (const BlockData* b = block(*at)) {
        if (b->block_type.kind == BlockType::Kind::HorizontalRule) return not_a_rule(line + "***");
        if (!b->block_type.is_list_item()) return true;
        return !b->text.empty() || b->block_type.kind == BlockType::Kind::TaskList || not_a_rule(line);
      }
      if (at->kind != NK::List) return true;
      if (at->start_number()) return true;  // a number is no rule
      line += at->marker == '+' || at->marker == '*' ? at->marker : '-';
      line += ' ';
      if (at->children().empty() || at->children().front().children().empty()) return not_a_rule(line);
      at = &at->children().front().children().front();
    }
    return false;
  }

  // The piece of a finished container inside `parent`, when it writes one.
  std::optional<std::size_t> close(Frame& f, const Frame& parent) {
    const StructureNode& n = *f.node;
    switch (n.kind) {
      case NK::Quote: {
        if (auto q = empty_quote_block_.find(&n); q != empty_quote_block_.end()) next_ = std::max(next_, q->second + 1);
        std::size_t inner = pieces_.joined(std::move(f.chunks), "\n\n");
        if (pieces_[inner].empty) return pieces_.text(">");
        return pieces_.indented(inner, "> ", "> ", ">");
      }
      case NK::List: return pieces_.joined(std::move(f.chunks), n.tight ? "\n" : "\n\n");
      case NK::ListItem: {
        // Item frames are opened for the items of a list only.
        std::size_t inner = pieces_.joined(std::move(f.chunks), parent.node->tight ? "\n" : "\n\n");
        if (pieces_[inner].empty) {
          f.marker.pop_back();
          return pieces_.text(std::move(f.marker));
        }
        std::string column(f.marker.size(), ' ');
        return pieces_.indented(inner, std::move(f.marker), std::move(column), "");
      }
      default: return std::nullopt;
    }
  }

  // Hands a finished node's piece to the frame that holds the node.
  static void deliver(Frame& to, const StructureNode& n, std::optional<std::size_t> piece) {
    if (!piece) return;
    to.chunks.push_back(*piece);
    if (!to.node || to.node->kind != NK::List) {
      to.last_list = n.kind == NK::List ? &n : nullptr;
      to.last_list_chunk = to.chunks.size();
    }
  }

  std::span<const BlockData> blocks_;
  bool alignment_comments_;
  bool bare_addresses_;
  std::vector<bool> referenced_;
  std::size_t next_ = 0;
  Pieces pieces_;
  std::unordered_map<const StructureNode*, std::size_t> first_index_;
  std::unordered_map<const StructureNode*, std::size_t> empty_quote_block_;
};

}  // namespace

std::string write_structured_markdown(std::span<const BlockData> blocks, std::span<const StructureNode> structure,
                                      bool reference_definitions, bool alignment_comments) {
  return write_structured_markdown(blocks, structure, reference_definitions, alignment_comments, kExtendedMode);
}

std::string write_structured_markdown(std::span<const BlockData> blocks, std::span<const StructureNode> structure,
                                      bool reference_definitions, bool alignment_comments, ParseMode mode) {
  const bool bare_addresses = mode != kPlainMode;
  if (structure.empty()) {
    return detail::write_markdown_blocks(blocks, reference_definitions, alignment_comments, true, bare_addresses);
  }
  std::string out = TreeWriter(blocks, alignment_comments, bare_addresses).write(structure);
  if (out.empty()) out = "\n\n";
  if (reference_definitions) append_reference_definitions(out, blocks);
  return out;
}

namespace {

std::string_view revision_word(RevisionKind kind) {
  switch (kind) {
    case RevisionKind::Deleted: return "deleted";
    case RevisionKind::Modified: return "modified";
    default: return "inserted";
  }
}

std::string font_size_text(float size) {
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, size, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf, p);
}

}  // namespace

namespace detail {

void append_revision_entry(std::string& out, const FrontMatterRevision& revision) {
  out += revision.extra ? "revision_v2: " : "revision: ";
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, revision.block);
  (void)ec;  // 24 bytes hold every 64-bit number
  out.append(digits, end).append(1, '|').append(revision_word(revision.kind)).append(1, '|');
  append_escaped_field(out, revision.text);
  if (revision.extra) {
    out += '|';
    append_escaped_field(out, *revision.extra);
  }
}

}  // namespace detail

std::string format_revision_entry(const FrontMatterRevision& revision) {
  std::string out;
  detail::append_revision_entry(out, revision);
  return out;
}

std::string document_to_markdown(const FrontMatter& front_matter, std::span<const BlockData> blocks, bool rich) {
  return document_to_markdown(front_matter, blocks, {}, rich);
}

std::string document_to_markdown(const FrontMatter& front_matter, std::span<const BlockData> blocks,
                                 std::span<const StructureNode> structure, bool rich) {
  std::string out;
  if (rich && !front_matter.empty()) {
    out += "---\n";
    for (const FrontMatterField& f : front_matter.fields) {
      out += f.key;
      out += ": ";
      out += f.value;
      out += '\n';
    }
    for (const FrontMatterComment& c : front_matter.comments) {
      out += "comment: ";
      out += std::to_string(c.block);
      out += '|';
      out += escape_field(c.author);
      out += '|';
      out += escape_field(c.text);
      out += '\n';
    }
    for (const FrontMatterRevision& r : front_matter.revisions) {
      out += format_revision_entry(r);
      out += '\n';
    }
    if (front_matter.font_family) {
      out += "font_family: \"";
      out += escaped_quoted(*front_matter.font_family);
      out += "\"\n";
    }
    if (front_matter.base_font_size && std::isfinite(*front_matter.base_font_size)) {
      out += "base_font_size: ";
      out += font_size_text(*front_matter.base_font_size);
      out += '\n';
    }
    out += "---\n\n";
  }
  out += write_structured_markdown(blocks, structure, true, rich);
  return out;
}

}  // namespace nuv_document
