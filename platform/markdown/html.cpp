#include <array>
#include <charconv>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/markdown/internal.h"
#include "platform/markdown/markdown.h"

namespace platform::markdown {

namespace {

// Output is written straight into the string's buffer: room for the most a
// piece can take is made once, the piece is written through a pointer, and
// the string is cut back to what was written.
template <class Write>
inline void write_into(std::string& out, std::size_t most, Write write) {
  const std::size_t old = out.size();
  out.resize_and_overwrite(old + most, [&](char* buf, std::size_t) {
    return static_cast<std::size_t>(write(buf + old) - buf);
  });
}

inline char* copy_to(char* w, std::string_view s) {
  // An empty view may have no data at all, which memcpy must not be given.
  if (s.empty()) return w;
  std::memcpy(w, s.data(), s.size());
  return w + s.size();
}

constexpr std::array<bool, 256> kEscaped = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : {'&', '<', '>', '"', '\0'}) t[c] = true;
  return t;
}();

// Writes the escaped form of one of the characters in kEscaped.
inline char* put_escaped(char* w, char c) {
  switch (c) {
    case '&': return copy_to(w, "&amp;");
    case '<': return copy_to(w, "&lt;");
    case '>': return copy_to(w, "&gt;");
    case '"': return copy_to(w, "&quot;");
    default: return copy_to(w, "\xEF\xBF\xBD");  // U+FFFD stands for NUL
  }
}

// Longest escape of one input byte, and the slack the block copy below may
// write past the end of its output.
constexpr std::size_t kMostPerByte = 6;
constexpr std::size_t kBlockSlack = 16;
// Long texts are escaped a part at a time, so the room made ahead stays small.
constexpr std::size_t kEscapePart = 4096;

#if defined(__SSE2__)
// Bit i is set where byte i of the block needs escaping.
inline unsigned escape_mask(__m128i v) {
  const __m128i hit =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('&')), _mm_cmpeq_epi8(v, _mm_set1_epi8('<'))),
                   _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('>')), _mm_cmpeq_epi8(v, _mm_set1_epi8('"'))),
                                _mm_cmpeq_epi8(v, _mm_setzero_si128())));
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

char* escape_html_into(char* w, const char* p, const char* const end) {
#if defined(__SSE2__)
  // Sixteen bytes at a time: the block is copied whole, and where it holds a
  // character that needs escaping, the output goes on from that character.
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), v);
    const unsigned mask = escape_mask(v);
    if (mask == 0) {
      p += 16;
      w += 16;
      continue;
    }
    const int at = __builtin_ctz(mask);
    w = put_escaped(w + at, p[at]);
    p += at + 1;
  }
  // Fewer than sixteen left: with eight or more, the first and the last eight
  // bytes (they overlap) make one block; with four to seven, the first and
  // the last four. Without a character to escape they are written as they
  // are, else byte by byte below.
  const std::ptrdiff_t rest = end - p;
  if (rest >= 8) {
    std::uint64_t first, last;
    std::memcpy(&first, p, 8);
    std::memcpy(&last, end - 8, 8);
    if (escape_mask(_mm_set_epi64x(static_cast<long long>(last), static_cast<long long>(first))) == 0) {
      std::memcpy(w, &first, 8);
      std::memcpy(w + rest - 8, &last, 8);
      return w + rest;
    }
  } else if (rest >= 4) {
    std::uint32_t first, last;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, end - 4, 4);
    const __m128i v = _mm_cvtsi64_si128(static_cast<long long>((static_cast<std::uint64_t>(last) << 32) | first));
    if ((escape_mask(v) & 0xFF) == 0) {
      std::memcpy(w, &first, 4);
      std::memcpy(w + rest - 4, &last, 4);
      return w + rest;
    }
  }
#endif
  for (; p < end; ++p) {
    const char c = *p;
    if (kEscaped[static_cast<unsigned char>(c)]) {
      w = put_escaped(w, c);
    } else {
      *w++ = c;
    }
  }
  return w;
}

// How each byte is written in a link destination: as it is, as an entity,
// or percent-encoded.
enum class HrefClass : std::uint8_t { kSafe, kAmp, kApostrophe, kPercent };

constexpr std::array<HrefClass, 256> kHrefClass = [] {
  std::array<HrefClass, 256> t{};
  for (auto& c : t) c = HrefClass::kPercent;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = HrefClass::kSafe;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = HrefClass::kSafe;
  for (int c = '0'; c <= '9'; ++c) t[c] = HrefClass::kSafe;
  for (unsigned char c : std::string_view("-_.+!*(),%#@?=;:/$~")) t[c] = HrefClass::kSafe;
  t['&'] = HrefClass::kAmp;
  t['\''] = HrefClass::kApostrophe;
  return t;
}();

char* escape_href_into(char* w, const char* p, const char* const end) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    switch (kHrefClass[c]) {
      case HrefClass::kSafe: *w++ = static_cast<char>(c); break;
      case HrefClass::kAmp: w = copy_to(w, "&amp;"); break;
      case HrefClass::kApostrophe: w = copy_to(w, "&#x27;"); break;
      case HrefClass::kPercent:
        w[0] = '%';
        w[1] = kHex[c >> 4];
        w[2] = kHex[c & 15];
        w += 3;
        break;
    }
  }
  return w;
}

// Room an event's fixed markup takes at most (the longest, a footnote
// definition's opening, is near 110 bytes with its number).
constexpr std::size_t kMarkupRoom = 256;

// Writes an event into room made for all of it beforehand: one check of the
// string's capacity per event, the pieces then written through a pointer.
class RoomWriter {
 public:
  RoomWriter(const char* begin, char* w) : begin_(begin), w_(w) {}
  template <std::size_t N>
  void put(const char (&s)[N]) {
    std::memcpy(w_, s, N - 1);
    w_ += N - 1;
  }
  void put(char c) { *w_++ = c; }
  void put(std::string_view s) { w_ = copy_to(w_, s); }
  void escape(std::string_view s) { w_ = escape_html_into(w_, s.data(), s.data() + s.size()); }
  void href(std::string_view s) { w_ = escape_href_into(w_, s.data(), s.data() + s.size()); }
  void lower(std::string_view s) {
    for (char c : s) *w_++ = static_cast<char>(c | 0x20);
  }
  void number(std::uint64_t n) { w_ = std::to_chars(w_, w_ + 20, n).ptr; }
  // Ends the line unless the output is empty or ends one already.
  void cr() {
    if (w_ != begin_ && w_[-1] != '\n') *w_++ = '\n';
  }
  char* end() const { return w_; }

 private:
  const char* begin_;
  char* w_;
};

// Writes an event with long strings piece by piece, making room for a part
// of a long text at a time so that the room made ahead stays small.
class PieceWriter {
 public:
  explicit PieceWriter(std::string& out) : out_(out) {}
  template <std::size_t N>
  void put(const char (&s)[N]) {
    put(std::string_view(s, N - 1));
  }
  void put(char c) { out_ += c; }
  void put(std::string_view s) { out_.append(s); }
  void escape(std::string_view s) { in_parts(s, kBlockSlack, escape_html_into); }
  void href(std::string_view s) { in_parts(s, 0, escape_href_into); }
  void lower(std::string_view s) {
    write_into(out_, s.size(), [&](char* w) {
      RoomWriter r(w, w);
      r.lower(s);
      return r.end();
    });
  }
  void number(std::uint64_t n) {
    char digits[20];
    put(std::string_view(digits, static_cast<std::size_t>(std::to_chars(digits, digits + 20, n).ptr - digits)));
  }
  void cr() {
    if (!out_.empty() && out_.back() != '\n') out_ += '\n';
  }

 private:
  void in_parts(std::string_view s, std::size_t slack, char* (*write)(char*, const char*, const char*)) {
    const char* p = s.data();
    const char* const end = p + s.size();
    while (p < end) {
      const char* const part_end = end - p > static_cast<std::ptrdiff_t>(kEscapePart) ? p + kEscapePart : end;
      write_into(out_, static_cast<std::size_t>(part_end - p) * kMostPerByte + slack,
                 [&](char* w) { return write(w, p, part_end); });
      p = part_end;
    }
  }

  std::string& out_;
};

}  // namespace

using Footnote = std::pair<const std::string, std::size_t>;

struct HtmlRenderer::State {
  explicit State(std::string& o) : out(o) {}
  std::string& out;
  int plain = 0;  // inside image alternative text
  bool in_metadata = false;
  bool in_head = false;
  bool body_started = false;
  bool html_lines = false;  // a line of the open HTML block is written
  std::vector<Alignment> alignments;
  std::size_t cell = 0;
  std::unordered_map<std::string, std::size_t> footnotes;

  // Labels match without regard to case, so numbers and anchors go by the
  // normalised label.
  const Footnote& footnote(std::string_view label) {
    return *footnotes.emplace(normalize_label(label), footnotes.size() + 1).first;
  }
  template <class Out>
  void write(const Event& e, const Footnote* note, Out& o);
};

HtmlRenderer::HtmlRenderer(std::string& out) : state_(std::make_unique<State>(out)) {}
HtmlRenderer::~HtmlRenderer() = default;

void HtmlRenderer::on_event(const Event& e) {
  State& s = *state_;
  if (s.in_metadata) {
    if (e.type == EventType::kEnd && e.tag == Tag::kMetadataBlock) s.in_metadata = false;
    return;
  }
  const Footnote* note = nullptr;
  if (s.plain == 0 && (e.type == EventType::kFootnoteReference ||
                       (e.type == EventType::kStart && e.tag == Tag::kFootnoteDefinition))) {
    note = &s.footnote(e.label);
  }
  const std::size_t strings = e.text.size() + e.title.size() + e.destination.size() + e.id.size() +
                              e.classes.size() + (note != nullptr ? note->first.size() : 0);
  if (strings > kEscapePart) {
    PieceWriter o(s.out);
    s.write(e, note, o);
    return;
  }
  const std::size_t before = s.out.size();
  write_into(s.out, kMarkupRoom + strings * kMostPerByte + kBlockSlack, [&](char* w) {
    RoomWriter o(w - before, w);
    s.write(e, note, o);
    return o.end();
  });
}

template <class Out>
void HtmlRenderer::State::write(const Event& e, const Footnote* note, Out& o) {
  State& s = *this;
  // Text, the most frequent event, is written alike everywhere.
  if (e.type == EventType::kText) {
    o.escape(e.text);
    return;
  }
  if (s.plain > 0) {
    switch (e.type) {
      case EventType::kText:
      case EventType::kCode:
      case EventType::kInlineHtml:
      case EventType::kInlineMath:
      case EventType::kDisplayMath:
        o.escape(e.text);
        return;
      case EventType::kSoftBreak:
      case EventType::kHardBreak:
        o.put(' ');
        return;
      case EventType::kStart:
        if (e.tag == Tag::kImage) ++s.plain;
        return;
      case EventType::kEnd:
        if (e.tag != Tag::kImage) return;
        if (--s.plain > 0) return;
        o.put('"');
        if (!e.title.empty()) {
          o.put(" title=\"");
          o.escape(e.title);
          o.put('"');
        }
        o.put(" />");
        return;
      default:
        return;
    }
  }
  switch (e.type) {
    case EventType::kStart:
      switch (e.tag) {
        case Tag::kParagraph:
          o.cr();
          o.put("<p>");
          break;
        case Tag::kHeading:
          o.cr();
          o.put("<h");
          o.put(static_cast<char>('0' + e.level));
          if (!e.id.empty()) {
            o.put(" id=\"");
            o.escape(e.id);
            o.put('"');
          }
          if (!e.classes.empty()) {
            o.put(" class=\"");
            o.escape(e.classes);
            o.put('"');
          }
          o.put('>');
          break;
        case Tag::kBlockQuote:
          o.cr();
          if (e.text.empty()) {
            o.put("<blockquote>\n");
          } else {
            o.put("<blockquote class=\"markdown-alert-");
            o.lower(e.text);
            o.put("\">\n");
          }
          break;
        case Tag::kCodeBlock: {
          o.cr();
          o.put("<pre><code");
          const std::string_view info = e.text;
          std::size_t end = 0;
          while (end < info.size() && info[end] != ' ' && info[end] != '\t') ++end;
          if (end > 0) {
            o.put(" class=\"language-");
            o.escape(info.substr(0, end));
            o.put('"');
          }
          o.put('>');
          break;
        }
        case Tag::kHtmlBlock:
          o.cr();
          s.html_lines = false;
          break;
        case Tag::kList:
          o.cr();
          if (e.ordered) {
            if (e.number != 1) {
              o.put("<ol start=\"");
              o.number(e.number);
              o.put("\">\n");
            } else {
              o.put("<ol>\n");
            }
          } else {
            o.put("<ul>\n");
          }
          break;
        case Tag::kItem:
          o.cr();
          o.put("<li>");
          break;
        case Tag::kFootnoteDefinition: {
          o.cr();
          const auto& [anchor, n] = *note;
          o.put("<div class=\"footnote-definition\" id=\"");
          o.escape(anchor);
          o.put("\"><sup class=\"footnote-definition-label\">");
          o.number(n);
          o.put("</sup>\n");
          break;
        }
        case Tag::kTable:
          o.cr();
          s.alignments.assign(e.alignments.begin(), e.alignments.end());
          s.body_started = false;
          o.put("<table>\n");
          break;
        case Tag::kTableHead:
          s.in_head = true;
          s.cell = 0;
          o.put("<thead>\n<tr>\n");
          break;
        case Tag::kTableRow:
          if (!s.body_started) {
            o.put("<tbody>\n");
            s.body_started = true;
          }
          s.cell = 0;
          o.put("<tr>\n");
          break;
        case Tag::kTableCell: {
          o.put(s.in_head ? "<th" : "<td");
          const Alignment a = s.cell < s.alignments.size() ? s.alignments[s.cell] : Alignment::kNone;
          switch (a) {
            case Alignment::kLeft: o.put(" align=\"left\""); break;
            case Alignment::kCenter: o.put(" align=\"center\""); break;
            case Alignment::kRight: o.put(" align=\"right\""); break;
            case Alignment::kNone: break;
          }
          o.put('>');
          break;
        }
        case Tag::kEmphasis:
          o.put("<em>");
          break;
        case Tag::kStrong:
          o.put("<strong>");
          break;
        case Tag::kStrikethrough:
          o.put("<del>");
          break;
        case Tag::kLink:
          o.put("<a href=\"");
          if (e.link_type == LinkType::kEmail) o.put("mailto:");
          o.href(e.destination);
          o.put('"');
          if (!e.title.empty()) {
            o.put(" title=\"");
            o.escape(e.title);
            o.put('"');
          }
          o.put('>');
          break;
        case Tag::kImage:
          o.put("<img src=\"");
          o.href(e.destination);
          o.put("\" alt=\"");
          s.plain = 1;
          break;
        case Tag::kMetadataBlock:
          s.in_metadata = true;
          break;
        case Tag::kSuperscript:
          o.put("<sup>");
          break;
        case Tag::kSubscript:
          o.put("<sub>");
          break;
      }
      break;
    case EventType::kEnd:
      switch (e.tag) {
        case Tag::kParagraph:
          o.put("</p>\n");
          break;
        case Tag::kHeading:
          o.put("</h");
          o.put(static_cast<char>('0' + e.level));
          o.put(">\n");
          break;
        case Tag::kBlockQuote:
          o.cr();
          o.put("</blockquote>\n");
          break;
        case Tag::kCodeBlock:
          o.put("</code></pre>\n");
          break;
        case Tag::kHtmlBlock:
          o.cr();
          break;
        case Tag::kList:
          o.cr();
          o.put(e.ordered ? "</ol>\n" : "</ul>\n");
          break;
        case Tag::kItem:
          o.put("</li>\n");
          break;
        case Tag::kFootnoteDefinition:
          o.cr();
          o.put("</div>\n");
          break;
        case Tag::kTable:
          if (s.body_started) o.put("</tbody>\n");
          o.put("</table>\n");
          break;
        case Tag::kTableHead:
          s.in_head = false;
          o.put("</tr>\n</thead>\n");
          break;
        case Tag::kTableRow:
          o.put("</tr>\n");
          break;
        case Tag::kTableCell:
          o.put(s.in_head ? "</th>\n" : "</td>\n");
          ++s.cell;
          break;
        case Tag::kEmphasis:
          o.put("</em>");
          break;
        case Tag::kStrong:
          o.put("</strong>");
          break;
        case Tag::kStrikethrough:
          o.put("</del>");
          break;
        case Tag::kLink:
          o.put("</a>");
          break;
        case Tag::kImage:
        case Tag::kMetadataBlock:
          break;
        case Tag::kSuperscript:
          o.put("</sup>");
          break;
        case Tag::kSubscript:
          o.put("</sub>");
          break;
      }
      break;
    case EventType::kText:
      o.escape(e.text);
      break;
    case EventType::kCode:
      o.put("<code>");
      o.escape(e.text);
      o.put("</code>");
      break;
    case EventType::kInlineMath:
      o.put("<span class=\"math math-inline\">");
      o.escape(e.text);
      o.put("</span>");
      break;
    case EventType::kDisplayMath:
      o.put("<span class=\"math math-display\">");
      o.escape(e.text);
      o.put("</span>");
      break;
    case EventType::kHtml: {
      // Raw lines, each ended by one LF: the last line of the text may have
      // no line ending, and may be empty once container markers and
      // indentation are taken from it. An empty text that no line of the
      // block comes before is no line (an event made with its defaults).
      std::string_view line = e.text;
      if (line.empty() && !s.html_lines) break;
      s.html_lines = true;
      if (line.ends_with("\r\n")) {
        line.remove_suffix(2);
      } else if (line.ends_with('\r') || line.ends_with('\n')) {
        line.remove_suffix(1);
      }
      o.put(line);
      o.put('\n');
      break;
    }
    case EventType::kInlineHtml:
      o.put(e.text);
      break;
    case EventType::kFootnoteReference: {
      const auto& [anchor, n] = *note;
      o.put("<sup class=\"footnote-reference\"><a href=\"#");
      o.escape(anchor);
      o.put("\">");
      o.number(n);
      o.put("</a></sup>");
      break;
    }
    case EventType::kSoftBreak:
      o.put('\n');
      break;
    case EventType::kHardBreak:
      o.put("<br />\n");
      break;
    case EventType::kRule:
      o.cr();
      o.put("<hr />\n");
      break;
    case EventType::kTaskMarker:
      if (e.checked) {
        o.put("<input checked=\"\" disabled=\"\" type=\"checkbox\"> ");
      } else {
        o.put("<input disabled=\"\" type=\"checkbox\"> ");
      }
      break;
  }
}

std::string render_html(std::string_view source, Options options) {
  std::string out;
  out.reserve(source.size() + source.size() / 4);
  detail::advise_huge_pages(out.data(), out.capacity());
  HtmlRenderer renderer(out);
  parse(source, options, renderer);
  return out;
}

std::string render_html(std::string_view source, Options options, const KnownDefinitions& known) {
  std::string out;
  out.reserve(source.size() + source.size() / 4);
  HtmlRenderer renderer(out);
  parse(source, options, renderer, known);
  return out;
}

std::string render_html(std::span<const Event> events) {
  std::string out;
  HtmlRenderer renderer(out);
  for (const Event& e : events) renderer.on_event(e);
  return out;
}

std::string render_html(const EventList& events) {
  std::string out;
  HtmlRenderer renderer(out);
  for (const Event& e : events) renderer.on_event(e);
  return out;
}

}  // namespace platform::markdown
