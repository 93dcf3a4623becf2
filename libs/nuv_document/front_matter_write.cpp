// Writing a document's front matter: the managed key lines are written from
// the record, every other line and the whole body keep their bytes.
//
// The review commands rewrite the front matter of a large document after
// every action, so one rewrite reads the old block once, writes the new one
// straight into the result and copies the body once, looking for the
// document's line ending while it copies.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "nuv_document/front_matter_internal.h"
#include "nuv_document/source_document.h"
#include "nuv_document/source_edit.h"
#include "nuv_document/text_util.h"

namespace nuv_document::source_document {

namespace {

constexpr std::string_view kManagedKeys[] = {"comment",        "revision",     "revision_v2",   "font_family",
                                             "base_font_size", "style_preset", "style_snapshot"};
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kCrLf = "\r\n";

bool is_managed_key(std::string_view key) {
  for (std::string_view k : kManagedKeys)
    if (k == key) return true;
  return false;
}

bool is_style_key(std::string_view key) { return key == "style_preset" || key == "style_snapshot"; }

// Shortest decimal form that reads back to the same value, no exponent.
std::string format_size(float v) {
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  std::string s(buf, p);
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

void append_unsigned(std::string& out, std::uint64_t n) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  (void)ec;  // 24 bytes hold every 64-bit number
  out.append(digits, end);
}

void append_fields(std::string& out, const FrontMatter& fm, std::string_view le) {
  for (const FrontMatterField& f : fm.fields) {
    if (!is_style_key(f.key)) continue;
    out.append(f.key).append(": ").append(f.value).append(le);
  }
  for (const FrontMatterComment& c : fm.comments) {
    out.append("comment: ");
    append_unsigned(out, c.block);
    out += '|';
    detail::append_escaped_field(out, c.author);
    out += '|';
    detail::append_escaped_field(out, c.text);
    out.append(le);
  }
  for (const FrontMatterRevision& r : fm.revisions) {
    detail::append_revision_entry(out, r);
    out.append(le);
  }
  if (fm.font_family) {
    out += "font_family: \"";
    for (char c : *fm.font_family) {
      // The reader turns backslash-quote and backslash-backslash back.
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out.append("\"").append(le);
  }
  if (fm.base_font_size && std::isfinite(*fm.base_font_size))
    out.append("base_font_size: ").append(format_size(*fm.base_font_size)).append(le);
}

// At least the length of what append_fields writes (every escaped character
// at most doubles; a number has at most 20 digits, a size at most 64
// characters), and of the other-key lines of a new block.
std::size_t fields_bound(const FrontMatter& fm) {
  constexpr std::size_t kLineEnd = 2, kNumber = 20;
  std::size_t n = 0;
  for (const FrontMatterField& f : fm.fields) n += f.key.size() + 2 + f.value.size() + kLineEnd;
  for (const FrontMatterComment& c : fm.comments)
    n += 9 + kNumber + 2 + 2 * (c.author.size() + c.text.size()) + kLineEnd;
  for (const FrontMatterRevision& r : fm.revisions)
    n += 13 + kNumber + 10 + 2 * r.text.size() + (r.extra ? 1 + 2 * r.extra->size() : 0) + kLineEnd;
  if (fm.font_family) n += 15 + 2 * fm.font_family->size() + kLineEnd;
  if (fm.base_font_size) n += 16 + 64 + kLineEnd;
  return n;
}

// Where the block's lines are and what stands before and after them.
struct Layout {
  std::optional<FrontMatterRange> range;
  std::string_view prefix;  // a byte-order mark, or nothing
  std::string_view head;    // the bytes up to the tail: prefix, block, closing dashes
  std::string_view tail;    // what follows unchanged: the closing line's break and the body, or the whole text
};

Layout layout_of(std::string_view source) {
  Layout l;
  l.range = front_matter_range(source);
  if (l.range) {
    std::size_t open = l.range->content_start >= 5 && source.substr(l.range->content_start - 5, 5) == "---\r\n" ? 5 : 4;
    l.prefix = source.substr(0, l.range->content_start - open);
    l.head = source.substr(0, l.range->content_end + 3);
    l.tail = source.substr(l.range->content_end + 3);
  } else {
    l.prefix = source.starts_with(kByteOrderMark) ? kByteOrderMark : std::string_view();
    l.head = l.prefix;
    l.tail = source.substr(l.prefix.size());
  }
  return l;
}

// Everything in front of the tail, with line ending `le`.
void write_head(std::string& out, std::string_view source, const Layout& l, const FrontMatter& fm,
                std::string_view le) {
  out.append(l.prefix).append("---").append(le);
  if (l.range) {
    // Lines the writer does not own are copied in runs, byte for byte.
    std::string_view content = source.substr(l.range->content_start, l.range->content_end - l.range->content_start);
    const std::size_t copied_from = out.size();
    std::size_t run = 0, at = 0;
    while (at < content.size()) {
      std::size_t nl = content.find('\n', at);
      std::size_t next = nl == std::string_view::npos ? content.size() : nl + 1;
      std::string_view bare = content.substr(at, next - at);
      while (!bare.empty() && (bare.back() == '\r' || bare.back() == '\n')) bare.remove_suffix(1);
      if (detail::is_read_managed_line(bare)) {
        out.append(content.substr(run, at - run));
        run = next;
      }
      at = next;
    }
    out.append(content.substr(run));
    std::string_view copied = std::string_view(out).substr(copied_from);
    if (!copied.empty() && !copied.ends_with(le)) out.append(le);
    append_fields(out, fm, le);
    out.append("---");
    return;
  }
  for (const FrontMatterField& f : fm.fields)
    if (!is_managed_key(f.key)) out.append(f.key).append(": ").append(f.value).append(le);
  append_fields(out, fm, le);
  out.append("---").append(le).append(le);
}

// Appends `tail` to `out` unless it holds a carriage return and line feed
// pair: then stops in front of the piece that holds it and returns true.
// Each piece is looked through just before it is copied, while it is still
// in the cache.
bool append_if_no_crlf(std::string& out, std::string_view tail) {
  constexpr std::size_t kPiece = 16 * 1024;
  const char* const end = tail.data() + tail.size();
  for (std::size_t at = 0; at < tail.size(); at += kPiece) {
    std::size_t n = std::min(kPiece, tail.size() - at);
    const char* p = tail.data() + at;
    const char* const stop = p + n;
    while ((p = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(stop - p))))) {
      if (p + 1 < end && p[1] == '\n') return true;
      ++p;
    }
    out.append(tail.substr(at, n));
  }
  return false;
}

}  // namespace

std::string write_front_matter_fields(const FrontMatter& fm, std::string_view le) {
  std::string out;
  out.reserve(fields_bound(fm));
  append_fields(out, fm, le);
  return out;
}

std::string replace_front_matter(std::string_view source, const FrontMatter& fm) {
  const Layout l = layout_of(source);
  if (!l.range && fm.empty()) return std::string(source);
  // The document's line ending: a pair anywhere in the text makes it CR LF.
  // The head is small and read first; the body is read as it is copied. The
  // head ends in dashes or a byte-order mark, so no pair spans the two.
  const std::size_t bound = 16 + fields_bound(fm) + (l.range ? l.range->content_end - l.range->content_start : 0);
  std::string out;
  out.reserve(l.head.size() + bound + l.tail.size());
  if (l.head.find(kCrLf) != std::string_view::npos) {
    write_head(out, source, l, fm, kCrLf);
    out.append(l.tail);
    return out;
  }
  write_head(out, source, l, fm, "\n");
  if (!append_if_no_crlf(out, l.tail)) return out;
  // The body has the pair though the block does not: written again with it.
  out.clear();
  write_head(out, source, l, fm, kCrLf);
  out.append(l.tail);
  return out;
}

}  // namespace nuv_document::source_document
