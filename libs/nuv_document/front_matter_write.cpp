// Writing a document's front matter: the managed key lines are written from
// the record, every other line and the whole body keep their bytes.
//
// The review commands rewrite the front matter of a large document after
// every action, so one rewrite reads the old block once, writes the new one
// straight into the room reserved for the result and copies the body once,
// looking for carriage returns (for the document's line ending) as it copies.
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

// Where the writer puts its bytes: a growing string, or the reserved room of
// the result, which is filled without a check per piece but refuses (and
// says so) a piece that does not fit.
struct StringSink {
  std::string& s;
  void put(std::string_view v) { s.append(v); }
  void put(char c) { s.push_back(c); }
  std::size_t size() const { return s.size(); }
  std::string_view since(std::size_t from) const { return std::string_view(s).substr(from); }
};

struct RoomSink {
  char* const begin;
  char* p;
  char* const end;
  bool overflow = false;
  void put(std::string_view v) {
    if (v.size() > static_cast<std::size_t>(end - p)) {
      overflow = true;
      return;
    }
    // An empty view may hold no pointer at all, which memcpy must not see.
    if (v.empty()) return;
    std::memcpy(p, v.data(), v.size());
    p += v.size();
  }
  void put(char c) {
    if (p == end) {
      overflow = true;
      return;
    }
    *p++ = c;
  }
  std::size_t size() const { return static_cast<std::size_t>(p - begin); }
  std::string_view since(std::size_t from) const { return std::string_view(begin + from, p); }
};

template <typename Sink>
void put_unsigned(Sink& out, std::uint64_t n) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  (void)ec;  // 24 bytes hold every 64-bit number
  out.put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

template <typename Sink>
void put_escaped(Sink& out, std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* q = detail::next_field_special(text.data(), p, end);
    out.put(std::string_view(p, static_cast<std::size_t>(q - p)));
    if (q == end) break;
    out.put(detail::field_escape(*q));
    p = q + 1;
  }
}

std::string_view revision_word(RevisionKind kind) {
  switch (kind) {
    case RevisionKind::Deleted: return "deleted";
    case RevisionKind::Modified: return "modified";
    default: return "inserted";
  }
}

template <typename Sink>
void put_fields(Sink& out, const FrontMatter& fm, std::string_view le) {
  for (const FrontMatterField& f : fm.fields) {
    if (!is_style_key(f.key)) continue;
    out.put(f.key);
    out.put(": ");
    out.put(f.value);
    out.put(le);
  }
  for (const FrontMatterComment& c : fm.comments) {
    out.put("comment: ");
    put_unsigned(out, c.block);
    out.put('|');
    put_escaped(out, c.author);
    out.put('|');
    put_escaped(out, c.text);
    out.put(le);
  }
  // As format_revision_entry writes them.
  for (const FrontMatterRevision& r : fm.revisions) {
    out.put(r.extra ? "revision_v2: " : "revision: ");
    put_unsigned(out, r.block);
    out.put('|');
    out.put(revision_word(r.kind));
    out.put('|');
    put_escaped(out, r.text);
    if (r.extra) {
      out.put('|');
      put_escaped(out, *r.extra);
    }
    out.put(le);
  }
  if (fm.font_family) {
    out.put("font_family: \"");
    for (char c : *fm.font_family) {
      // The reader turns backslash-quote and backslash-backslash back.
      if (c == '"' || c == '\\') out.put('\\');
      out.put(c);
    }
    out.put('"');
    out.put(le);
  }
  if (fm.base_font_size && std::isfinite(*fm.base_font_size)) {
    out.put("base_font_size: ");
    out.put(format_size(*fm.base_font_size));
    out.put(le);
  }
}

// At least the length of what put_fields writes (every escaped character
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
template <typename Sink>
void write_head(Sink& out, std::string_view source, const Layout& l, const FrontMatter& fm, std::string_view le) {
  out.put(l.prefix);
  out.put("---");
  out.put(le);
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
        out.put(content.substr(run, at - run));
        run = next;
      }
      at = next;
    }
    out.put(content.substr(run));
    std::string_view copied = out.since(copied_from);
    if (!copied.empty() && !copied.ends_with(le)) out.put(le);
    put_fields(out, fm, le);
    out.put("---");
    return;
  }
  for (const FrontMatterField& f : fm.fields) {
    if (is_managed_key(f.key)) continue;
    out.put(f.key);
    out.put(": ");
    out.put(f.value);
    out.put(le);
  }
  put_fields(out, fm, le);
  out.put("---");
  out.put(le);
  out.put(le);
}

// Copies n bytes and tells whether they hold a carriage return. Each piece
// is looked through just before it is copied, while it is in the cache.
bool copy_noting_return(char* to, const char* from, std::size_t n) {
  constexpr std::size_t kPiece = 16 * 1024;
  bool seen = false;
  for (std::size_t at = 0; at < n; at += kPiece) {
    std::size_t len = std::min(kPiece, n - at);
    if (!seen) seen = std::memchr(from + at, '\r', len) != nullptr;
    std::memcpy(to + at, from + at, len);
  }
  return seen;
}

// The whole result with line ending `le`, written into reserved room: the
// head, then the tail copied once. `crlf_in_tail` tells whether the tail
// holds a carriage return and line feed pair. Nothing when the room was too
// small.
std::optional<std::string> write_in_room(std::string_view source, const Layout& l, const FrontMatter& fm,
                                         std::string_view le, std::size_t room, bool& crlf_in_tail) {
  std::string out;
  bool fits = true;
  out.resize_and_overwrite(room, [&](char* buf, std::size_t n) {
    RoomSink sink{buf, buf, buf + n};
    write_head(sink, source, l, fm, le);
    if (sink.overflow || l.tail.size() > static_cast<std::size_t>(sink.end - sink.p)) {
      fits = false;
      return std::size_t{0};
    }
    bool returns = copy_noting_return(sink.p, l.tail.data(), l.tail.size());
    crlf_in_tail = returns && l.tail.find(kCrLf) != std::string_view::npos;
    return sink.size() + l.tail.size();
  });
  if (!fits) return std::nullopt;
  return out;
}

// The same with a growing string.
std::string write_growing(std::string_view source, const Layout& l, const FrontMatter& fm, std::string_view le) {
  std::string out;
  StringSink sink{out};
  write_head(sink, source, l, fm, le);
  out.append(l.tail);
  return out;
}

}  // namespace

std::string write_front_matter_fields(const FrontMatter& fm, std::string_view le) {
  std::string out;
  out.reserve(fields_bound(fm));
  StringSink sink{out};
  put_fields(sink, fm, le);
  return out;
}

std::string replace_front_matter(std::string_view source, const FrontMatter& fm) {
  const Layout l = layout_of(source);
  if (!l.range && fm.empty()) return std::string(source);
  // The document's line ending: a pair anywhere in the text makes it CR LF.
  // The head is small and looked through first; the tail is looked through
  // while it is copied. The head ends in dashes or a byte-order mark, so no
  // pair spans the two.
  const std::size_t room = l.head.size() + 16 + fields_bound(fm) +
                           (l.range ? l.range->content_end - l.range->content_start : 0) + l.tail.size();
  const bool crlf_in_head = l.head.find(kCrLf) != std::string_view::npos;
  bool crlf_in_tail = false;
  auto out = write_in_room(source, l, fm, crlf_in_head ? kCrLf : "\n", room, crlf_in_tail);
  if (!out) return write_growing(source, l, fm, crlf_in_head || source.find(kCrLf) != std::string_view::npos ? kCrLf : "\n");
  if (crlf_in_head || !crlf_in_tail) return std::move(*out);
  // The tail has the pair though the head does not: written again with it.
  out = write_in_room(source, l, fm, kCrLf, room, crlf_in_tail);
  return out ? std::move(*out) : write_growing(source, l, fm, kCrLf);
}

FrontMatterRewrite front_matter_rewrite(std::string_view source, const FrontMatter& fm, std::string_view le) {
  const Layout l = layout_of(source);
  FrontMatterRewrite r{{0, l.head.size()}, std::string(l.head)};
  if (!l.range && fm.empty()) return r;
  r.text.clear();
  StringSink sink{r.text};
  write_head(sink, source, l, fm, le);
  return r;
}

}  // namespace nuv_document::source_document
