#include "review/front_matter_rewrite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <numeric>
#include <span>
#include <string_view>

#include "nuv_document/source_document.h"
#include "nuv_document/source_edit.h"
#include "review/front_matter_entries.h"

namespace review {

namespace nd = nuv_document;
namespace sd = nuv_document::source_document;

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kDashes = "---";

// Whether every line of `lines` (each ending in `le`) reads back as a line
// the writer owns; one that does not would be kept as a line of its own by
// the next rewrite.
bool all_lines_managed(std::string_view lines, std::string_view le) {
  if (lines.empty()) return true;
  std::string block;
  block.reserve(lines.size() + 2 * (kDashes.size() + le.size()));
  block.append(kDashes).append(le).append(lines).append(kDashes).append(le);
  std::string bare;
  bare.append(kDashes).append(le).append(kDashes).append(le);
  return sd::replace_front_matter(block, nd::FrontMatter{}) == bare;
}

// Byte lengths of the `le`-ended lines of `text`; nothing when it does not
// end with a line ending.
std::optional<std::vector<std::size_t>> line_lengths(std::string_view text, std::string_view le) {
  std::vector<std::size_t> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(le, at);
    if (end == std::string_view::npos) return std::nullopt;
    out.push_back(end + le.size() - at);
    at = end + le.size();
  }
  return out;
}

bool is_style_key(std::string_view key) { return key == "style_preset" || key == "style_snapshot"; }

// The rest of the closing dash line, its line break included.
std::string_view closing_rest(std::string_view source, std::size_t after_dashes) {
  std::size_t nl = source.find('\n', after_dashes);
  return source.substr(after_dashes, nl == std::string_view::npos ? std::string_view::npos : nl + 1 - after_dashes);
}

void put_entry(nd::FrontMatter& fm, nd::FrontMatterComment c) { fm.comments.push_back(std::move(c)); }
void put_entry(nd::FrontMatter& fm, nd::FrontMatterRevision r) { fm.revisions.push_back(std::move(r)); }

// One list's entries that differ from what was written, as a splice of the
// managed lines.
template <typename Item>
struct EntrySplice {
  std::size_t head = 0;      // entries kept in front
  std::size_t old_count = 0;  // entries replaced
  std::size_t offset = 0;     // bytes of the kept lines in front, from the list's first line
  std::size_t old_bytes = 0;
  std::string text;                    // the new lines
  std::vector<std::size_t> new_lines;  // their lengths
  std::span<const Item> new_entries;
};

template <typename Stored, typename Item>
std::optional<EntrySplice<Item>> entry_splice(const std::vector<Stored>& written, std::span<const std::size_t> lines,
                                              const std::vector<Item>& wanted, std::string_view le) {
  using entries::same_entry;
  EntrySplice<Item> s;
  const std::size_t shorter = std::min(written.size(), wanted.size());
  while (s.head < shorter && same_entry(written[s.head], wanted[s.head])) ++s.head;
  std::size_t tail = 0;
  while (tail < shorter - s.head && same_entry(written[written.size() - 1 - tail], wanted[wanted.size() - 1 - tail])) ++tail;
  s.old_count = written.size() - s.head - tail;
  s.offset = std::accumulate(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(s.head), std::size_t{0});
  s.old_bytes = std::accumulate(lines.begin() + static_cast<std::ptrdiff_t>(s.head),
                                lines.begin() + static_cast<std::ptrdiff_t>(s.head + s.old_count), std::size_t{0});
  s.new_entries = std::span<const Item>(wanted).subspan(s.head, wanted.size() - s.head - tail);
  for (const Item& e : s.new_entries) {
    nd::FrontMatter one;
    put_entry(one, entries::entry_of(e));
    std::string line = sd::write_front_matter_fields(one, le);
    // One line per entry, as the lengths assume.
    if (line.size() < le.size() || line.find(le) != line.size() - le.size()) return std::nullopt;
    s.new_lines.push_back(line.size());
    s.text += line;
  }
  if (!all_lines_managed(s.text, le)) return std::nullopt;
  return s;
}

template <typename Stored, typename Item>
void apply_to_record(std::vector<Stored>& written, std::vector<std::size_t>& lines, const EntrySplice<Item>& s) {
  auto replace = [&](auto& list, auto first, auto last) {
    const auto at = list.begin() + static_cast<std::ptrdiff_t>(s.head);
    list.erase(at, at + static_cast<std::ptrdiff_t>(s.old_count));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(s.head), first, last);
  };
  std::vector<Stored> added;
  added.reserve(s.new_entries.size());
  for (const Item& e : s.new_entries) added.push_back(entries::entry_of(e));
  replace(written, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  replace(lines, s.new_lines.begin(), s.new_lines.end());
}

// Replaces `old` bytes at `at` by `text`, moving what follows once, piece by
// piece, and tells whether the moved bytes hold a carriage return: each
// piece is looked through just before it is moved, while it is in the cache.
bool splice_noting_return(std::string& s, std::size_t at, std::size_t old, std::string_view text) {
  constexpr std::size_t kPiece = 16 * 1024;
  const std::size_t rest = s.size() - at - old;
  const std::size_t from = at + old;
  const std::size_t to = at + text.size();
  bool seen = false;
  if (text.size() <= old) {
    char* d = s.data();
    for (std::size_t done = 0; done < rest; done += kPiece) {
      const std::size_t len = std::min(kPiece, rest - done);
      if (!seen) seen = std::memchr(d + from + done, '\r', len) != nullptr;
      std::memmove(d + to + done, d + from + done, len);
    }
    std::memcpy(d + at, text.data(), text.size());
    s.resize(to + rest);
    return seen;
  }
  s.resize(to + rest);
  char* d = s.data();
  for (std::size_t left = rest; left > 0;) {
    const std::size_t len = std::min(kPiece, left);
    left -= len;
    if (!seen) seen = std::memchr(d + from + left, '\r', len) != nullptr;
    std::memmove(d + to + left, d + from + left, len);
  }
  std::memcpy(d + at, text.data(), text.size());
  return seen;
}

}  // namespace

void FrontMatterRewriter::rewrite(std::string& source, const nd::FrontMatter& front_matter) {
  if (last_ && rewrite_entries(source, front_matter, front_matter.comments, front_matter.revisions)) return;
  rewrite_whole(source, front_matter);
}

void FrontMatterRewriter::rewrite(std::string& source, const nd::FrontMatter& front_matter, const ReviewState& state) {
  if (last_ && rewrite_entries(source, front_matter, state.comments, state.changes)) return;
  nd::FrontMatter whole = front_matter;
  whole.comments = front_matter_comments(state.comments);
  whole.revisions = front_matter_revisions(state.changes);
  rewrite_whole(source, std::move(whole));
}

void FrontMatterRewriter::rewrite_whole(std::string& source, nd::FrontMatter fm) {
  source = sd::replace_front_matter(source, fm);
  last_.reset();
  // The rewrite writes the managed lines last in the block; find them so the
  // next rewrite can splice them.
  const std::optional<sd::FrontMatterRange> range = sd::front_matter_range(source);
  if (!range || range->content_start < 2) return;
  const std::string_view text(source);
  const std::string_view le = text.substr(range->content_start - 2, 2) == kCrLf ? kCrLf : "\n";
  std::string fields = sd::write_front_matter_fields(fm, le);
  if (range->content_end - range->content_start < fields.size()) return;
  const std::size_t begin = range->content_end - fields.size();
  if (text.substr(begin, fields.size()) != fields || text.substr(range->content_end, kDashes.size()) != kDashes) return;
  // A pair in the block of a document written with bare line feeds would
  // turn the next rewrite to pairs.
  if (le != kCrLf && text.substr(0, range->content_end).find(kCrLf) != std::string_view::npos) return;
  if (!all_lines_managed(fields, le)) return;
  std::optional<std::vector<std::size_t>> lines = line_lengths(fields, le);
  if (!lines) return;
  const std::size_t styles =
      static_cast<std::size_t>(std::ranges::count_if(fm.fields, [](const auto& f) { return is_style_key(f.key); }));
  const std::size_t tail_lines =
      (fm.font_family ? 1 : 0) + (fm.base_font_size && std::isfinite(*fm.base_font_size) ? 1 : 0);
  if (lines->size() != styles + fm.comments.size() + fm.revisions.size() + tail_lines) return;

  Written w;
  w.line_ending = std::string(le);
  w.before_fields = std::string(text.substr(0, begin));
  w.style_bytes = std::accumulate(lines->begin(), lines->begin() + static_cast<std::ptrdiff_t>(styles), std::size_t{0});
  auto comments_end = lines->begin() + static_cast<std::ptrdiff_t>(styles + fm.comments.size());
  w.comment_lines.assign(lines->begin() + static_cast<std::ptrdiff_t>(styles), comments_end);
  w.revision_lines.assign(comments_end, comments_end + static_cast<std::ptrdiff_t>(fm.revisions.size()));
  w.closing_rest = std::string(closing_rest(text, range->content_end + kDashes.size()));
  w.fields = std::move(fields);
  w.source_size = source.size();
  w.front_matter = std::move(fm);
  last_ = std::move(w);
}

template <typename Comments, typename Revisions>
bool FrontMatterRewriter::rewrite_entries(std::string& source, const nd::FrontMatter& fm, const Comments& wanted_comments,
                                          const Revisions& wanted_revisions) {
  Written& w = *last_;
  const nd::FrontMatter& was = w.front_matter;
  if (source.size() != w.source_size || fm.fields != was.fields || fm.font_family != was.font_family ||
      fm.base_font_size != was.base_font_size)
    return false;
  // The block must still be as the last rewrite left it; the body may have
  // changed, but a pair in it makes a document written with bare line feeds
  // a document with pairs.
  const std::string_view text(source);
  const std::size_t begin = w.before_fields.size();
  const std::size_t end = begin + w.fields.size();
  if (text.substr(0, begin) != w.before_fields || text.substr(begin, w.fields.size()) != w.fields ||
      text.substr(end, kDashes.size()) != kDashes || closing_rest(text, end + kDashes.size()) != w.closing_rest)
    return false;

  auto comments = entry_splice(was.comments, w.comment_lines, wanted_comments, w.line_ending);
  if (!comments) return false;
  auto revisions = entry_splice(was.revisions, w.revision_lines, wanted_revisions, w.line_ending);
  if (!revisions) return false;

  // One stretch of the managed lines is replaced, from the first changed
  // entry line to the last.
  const bool comments_change = comments->old_count > 0 || !comments->new_entries.empty();
  const bool revisions_change = revisions->old_count > 0 || !revisions->new_entries.empty();
  const std::size_t comment_at = w.style_bytes + comments->offset;
  const std::size_t revision_at =
      w.style_bytes + std::accumulate(w.comment_lines.begin(), w.comment_lines.end(), std::size_t{0}) +
      revisions->offset;
  std::size_t from = end - begin;
  std::size_t to = from;
  std::string lines;
  if (comments_change && revisions_change) {
    from = comment_at;
    to = revision_at + revisions->old_bytes;
    lines = comments->text;
    lines.append(w.fields, comment_at + comments->old_bytes, revision_at - comment_at - comments->old_bytes);
    lines += revisions->text;
  } else if (comments_change) {
    from = comment_at;
    to = comment_at + comments->old_bytes;
    lines = std::move(comments->text);
  } else if (revisions_change) {
    from = revision_at;
    to = revision_at + revisions->old_bytes;
    lines = std::move(revisions->text);
  }
  const bool returns = splice_noting_return(source, begin + from, to - from, lines);
  w.fields.replace(from, to - from, lines);
  apply_to_record(w.front_matter.revisions, w.revision_lines, *revisions);
  apply_to_record(w.front_matter.comments, w.comment_lines, *comments);
  w.source_size = source.size();
  // A pair in the body turns a document written with bare line feeds to
  // pairs: the whole block is written again with them.
  if (returns && w.line_ending != kCrLf &&
      std::string_view(source).substr(begin + w.fields.size()).find(kCrLf) != std::string_view::npos)
    rewrite_whole(source, std::move(w.front_matter));
  return true;
}

}  // namespace review
