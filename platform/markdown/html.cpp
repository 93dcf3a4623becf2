#include <array>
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

inline char* put(char* w, std::string_view s) {
  std::memcpy(w, s.data(), s.size());
  return w + s.size();
}

// Appends a string literal; its length is known where it is used, so the
// copy is a few moves.
template <std::size_t N>
inline void append(std::string& out, const char (&s)[N]) {
  write_into(out, N - 1, [&](char* w) {
    std::memcpy(w, s, N - 1);
    return w + (N - 1);
  });
}

inline void append(std::string& out, char c) {
  write_into(out, 1, [&](char* w) {
    *w = c;
    return w + 1;
  });
}

inline void append(std::string& out, std::string_view s) {
  write_into(out, s.size(), [&](char* w) { return put(w, s); });
}

constexpr std::array<bool, 256> kEscaped = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : {'&', '<', '>', '"', '\0'}) t[c] = true;
  return t;
}();

// Writes the escaped form of one of the characters in kEscaped.
inline char* put_escaped(char* w, char c) {
  switch (c) {
    case '&': return put(w, "&amp;");
    case '<': return put(w, "&lt;");
    case '>': return put(w, "&gt;");
    case '"': return put(w, "&quot;");
    default: return put(w, "\xEF\xBF\xBD");  // U+FFFD stands for NUL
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

void escape_html(std::string& out, std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* const part_end = end - p > static_cast<std::ptrdiff_t>(kEscapePart) ? p + kEscapePart : end;
    write_into(out, static_cast<std::size_t>(part_end - p) * kMostPerByte + kBlockSlack,
               [&](char* w) { return escape_html_into(w, p, part_end); });
    p = part_end;
  }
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

void escape_href(std::string& out, std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char* p = url.data();
  const char* const end = p + url.size();
  while (p < end) {
    const char* const part_end = end - p > static_cast<std::ptrdiff_t>(kEscapePart) ? p + kEscapePart : end;
    write_into(out, static_cast<std::size_t>(part_end - p) * kMostPerByte, [&](char* w) {
      for (const char* q = p; q < part_end; ++q) {
        const auto c = static_cast<unsigned char>(*q);
        switch (kHrefClass[c]) {
          case HrefClass::kSafe: *w++ = static_cast<char>(c); break;
          case HrefClass::kAmp: w = put(w, "&amp;"); break;
          case HrefClass::kApostrophe: w = put(w, "&#x27;"); break;
          case HrefClass::kPercent:
            w[0] = '%';
            w[1] = kHex[c >> 4];
            w[2] = kHex[c & 15];
            w += 3;
            break;
        }
      }
      return w;
    });
    p = part_end;
  }
}

}  // namespace

struct HtmlRenderer::State {
  explicit State(std::string& o) : out(o) {}
  std::string& out;
  int plain = 0;  // inside image alternative text
  bool in_code = false;
  bool in_html = false;
  bool in_metadata = false;
  bool in_head = false;
  bool body_started = false;
  std::vector<Alignment> alignments;
  std::size_t cell = 0;
  std::unordered_map<std::string, std::size_t> footnotes;

  void cr() {
    if (!out.empty() && out.back() != '\n') append(out, '\n');
  }
  // Labels match without regard to case, so numbers and anchors go by the
  // normalised label.
  const std::pair<const std::string, std::size_t>& footnote(std::string_view label) {
    return *footnotes.emplace(normalize_label(label), footnotes.size() + 1).first;
  }
};

HtmlRenderer::HtmlRenderer(std::string& out) : state_(std::make_unique<State>(out)) {}
HtmlRenderer::~HtmlRenderer() = default;

void HtmlRenderer::on_event(const Event& e) {
  State& s = *state_;
  std::string& out = s.out;
  if (s.in_metadata) {
    if (e.type == EventType::kEnd && e.tag == Tag::kMetadataBlock) s.in_metadata = false;
    return;
  }
  if (s.plain > 0) {
    switch (e.type) {
      case EventType::kText:
      case EventType::kCode:
      case EventType::kInlineHtml:
      case EventType::kInlineMath:
      case EventType::kDisplayMath:
        escape_html(out, e.text);
        return;
      case EventType::kSoftBreak:
      case EventType::kHardBreak:
        append(out, ' ');
        return;
      case EventType::kStart:
        if (e.tag == Tag::kImage) ++s.plain;
        return;
      case EventType::kEnd:
        if (e.tag != Tag::kImage) return;
        if (--s.plain > 0) return;
        append(out, '"');
        if (!e.title.empty()) {
          append(out, " title=\"");
          escape_html(out, e.title);
          append(out, '"');
        }
        append(out, " />");
        return;
      default:
        return;
    }
  }
  switch (e.type) {
    case EventType::kStart:
      switch (e.tag) {
        case Tag::kParagraph:
          s.cr();
          append(out, "<p>");
          break;
        case Tag::kHeading:
          s.cr();
          append(out, "<h");
          append(out, static_cast<char>('0' + e.level));
          if (!e.id.empty()) {
            append(out, " id=\"");
            escape_html(out, e.id);
            append(out, '"');
          }
          if (!e.classes.empty()) {
            append(out, " class=\"");
            escape_html(out, e.classes);
            append(out, '"');
          }
          append(out, '>');
          break;
        case Tag::kBlockQuote:
          s.cr();
          if (e.text.empty()) {
            append(out, "<blockquote>\n");
          } else {
            append(out, "<blockquote class=\"markdown-alert-");
            write_into(out, e.text.size(), [&](char* w) {
              for (char c : e.text) *w++ = static_cast<char>(c | 0x20);
              return w;
            });
            append(out, "\">\n");
          }
          break;
        case Tag::kCodeBlock: {
          s.cr();
          append(out, "<pre><code");
          const std::string_view info = e.text;
          std::size_t end = 0;
          while (end < info.size() && info[end] != ' ' && info[end] != '\t') ++end;
          if (end > 0) {
            append(out, " class=\"language-");
            escape_html(out, info.substr(0, end));
            append(out, '"');
          }
          append(out, '>');
          s.in_code = true;
          break;
        }
        case Tag::kHtmlBlock:
          s.cr();
          s.in_html = true;
          break;
        case Tag::kList:
          s.cr();
          if (e.ordered) {
            if (e.number != 1) {
              append(out, "<ol start=\"");
              append(out, std::to_string(e.number));
              append(out, "\">\n");
            } else {
              append(out, "<ol>\n");
            }
          } else {
            append(out, "<ul>\n");
          }
          break;
        case Tag::kItem:
          s.cr();
          append(out, "<li>");
          break;
        case Tag::kFootnoteDefinition: {
          s.cr();
          const auto& [anchor, n] = s.footnote(e.label);
          append(out, "<div class=\"footnote-definition\" id=\"");
          escape_html(out, anchor);
          append(out, "\"><sup class=\"footnote-definition-label\">");
          append(out, std::to_string(n));
          append(out, "</sup>\n");
          break;
        }
        case Tag::kTable:
          s.cr();
          s.alignments.assign(e.alignments.begin(), e.alignments.end());
          s.body_started = false;
          append(out, "<table>\n");
          break;
        case Tag::kTableHead:
          s.in_head = true;
          s.cell = 0;
          append(out, "<thead>\n<tr>\n");
          break;
        case Tag::kTableRow:
          if (!s.body_started) {
            append(out, "<tbody>\n");
            s.body_started = true;
          }
          s.cell = 0;
          append(out, "<tr>\n");
          break;
        case Tag::kTableCell: {
          append(out, s.in_head ? "<th" : "<td");
          const Alignment a = s.cell < s.alignments.size() ? s.alignments[s.cell] : Alignment::kNone;
          switch (a) {
            case Alignment::kLeft: append(out, " align=\"left\""); break;
            case Alignment::kCenter: append(out, " align=\"center\""); break;
            case Alignment::kRight: append(out, " align=\"right\""); break;
            case Alignment::kNone: break;
          }
          append(out, '>');
          break;
        }
        case Tag::kEmphasis:
          append(out, "<em>");
          break;
        case Tag::kStrong:
          append(out, "<strong>");
          break;
        case Tag::kStrikethrough:
          append(out, "<del>");
          break;
        case Tag::kLink:
          append(out, "<a href=\"");
          if (e.link_type == LinkType::kEmail) append(out, "mailto:");
          escape_href(out, e.destination);
          append(out, '"');
          if (!e.title.empty()) {
            append(out, " title=\"");
            escape_html(out, e.title);
            append(out, '"');
          }
          append(out, '>');
          break;
        case Tag::kImage:
          append(out, "<img src=\"");
          escape_href(out, e.destination);
          append(out, "\" alt=\"");
          s.plain = 1;
          break;
        case Tag::kMetadataBlock:
          s.in_metadata = true;
          break;
        case Tag::kSuperscript:
          append(out, "<sup>");
          break;
        case Tag::kSubscript:
          append(out, "<sub>");
          break;
      }
      break;
    case EventType::kEnd:
      switch (e.tag) {
        case Tag::kParagraph:
          append(out, "</p>\n");
          break;
        case Tag::kHeading:
          append(out, "</h");
          append(out, static_cast<char>('0' + e.level));
          append(out, ">\n");
          break;
        case Tag::kBlockQuote:
          s.cr();
          append(out, "</blockquote>\n");
          break;
        case Tag::kCodeBlock:
          append(out, "</code></pre>\n");
          s.in_code = false;
          break;
        case Tag::kHtmlBlock:
          s.cr();
          s.in_html = false;
          break;
        case Tag::kList:
          s.cr();
          append(out, e.ordered ? "</ol>\n" : "</ul>\n");
          break;
        case Tag::kItem:
          append(out, "</li>\n");
          break;
        case Tag::kFootnoteDefinition:
          s.cr();
          append(out, "</div>\n");
          break;
        case Tag::kTable:
          if (s.body_started) append(out, "</tbody>\n");
          append(out, "</table>\n");
          break;
        case Tag::kTableHead:
          s.in_head = false;
          append(out, "</tr>\n</thead>\n");
          break;
        case Tag::kTableRow:
          append(out, "</tr>\n");
          break;
        case Tag::kTableCell:
          append(out, s.in_head ? "</th>\n" : "</td>\n");
          ++s.cell;
          break;
        case Tag::kEmphasis:
          append(out, "</em>");
          break;
        case Tag::kStrong:
          append(out, "</strong>");
          break;
        case Tag::kStrikethrough:
          append(out, "</del>");
          break;
        case Tag::kLink:
          append(out, "</a>");
          break;
        case Tag::kImage:
        case Tag::kMetadataBlock:
          break;
        case Tag::kSuperscript:
          append(out, "</sup>");
          break;
        case Tag::kSubscript:
          append(out, "</sub>");
          break;
      }
      break;
    case EventType::kText:
      escape_html(out, e.text);
      break;
    case EventType::kCode:
      append(out, "<code>");
      escape_html(out, e.text);
      append(out, "</code>");
      break;
    case EventType::kInlineMath:
      append(out, "<span class=\"math math-inline\">");
      escape_html(out, e.text);
      append(out, "</span>");
      break;
    case EventType::kDisplayMath:
      append(out, "<span class=\"math math-display\">");
      escape_html(out, e.text);
      append(out, "</span>");
      break;
    case EventType::kHtml: {
      // Raw lines, written with LF line endings.
      std::string_view line = e.text;
      if (line.ends_with("\r\n")) {
        line.remove_suffix(2);
        append(out, line);
        append(out, '\n');
      } else if (line.ends_with('\r')) {
        line.remove_suffix(1);
        append(out, line);
        append(out, '\n');
      } else {
        append(out, line);
      }
      break;
    }
    case EventType::kInlineHtml:
      append(out, e.text);
      break;
    case EventType::kFootnoteReference: {
      const auto& [anchor, n] = s.footnote(e.label);
      append(out, "<sup class=\"footnote-reference\"><a href=\"#");
      escape_html(out, anchor);
      append(out, "\">");
      append(out, std::to_string(n));
      append(out, "</a></sup>");
      break;
    }
    case EventType::kSoftBreak:
      append(out, '\n');
      break;
    case EventType::kHardBreak:
      append(out, "<br />\n");
      break;
    case EventType::kRule:
      s.cr();
      append(out, "<hr />\n");
      break;
    case EventType::kTaskMarker:
      if (e.checked) {
        append(out, "<input checked=\"\" disabled=\"\" type=\"checkbox\"> ");
      } else {
        append(out, "<input disabled=\"\" type=\"checkbox\"> ");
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
