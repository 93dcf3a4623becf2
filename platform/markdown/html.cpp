#include <array>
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

constexpr std::array<bool, 256> kEscaped = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : {'&', '<', '>', '"', '\0'}) t[c] = true;
  return t;
}();

void append_escaped(std::string& out, char c) {
  switch (c) {
    case '&': out.append("&amp;", 5); break;
    case '<': out.append("&lt;", 4); break;
    case '>': out.append("&gt;", 4); break;
    case '"': out.append("&quot;", 6); break;
    default: out.append("\xEF\xBF\xBD", 3); break;  // U+FFFD stands for NUL
  }
}

void escape_html(std::string& out, std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const char* run = p;
#if defined(__SSE2__)
  // Sixteen bytes at a time while no character needs escaping.
  const __m128i amp = _mm_set1_epi8('&');
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i gt = _mm_set1_epi8('>');
  const __m128i quot = _mm_set1_epi8('"');
  const __m128i nul = _mm_setzero_si128();
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, lt)),
                                     _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, gt), _mm_cmpeq_epi8(v, quot)),
                                                  _mm_cmpeq_epi8(v, nul)));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask == 0) {
      p += 16;
      continue;
    }
    while (mask != 0) {
      const char* at = p + __builtin_ctz(mask);
      out.append(run, static_cast<std::size_t>(at - run));
      append_escaped(out, *at);
      run = at + 1;
      mask &= mask - 1;
    }
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    if (!kEscaped[static_cast<unsigned char>(*p)]) continue;
    out.append(run, static_cast<std::size_t>(p - run));
    append_escaped(out, *p);
    run = p + 1;
  }
  out.append(run, static_cast<std::size_t>(end - run));
}

bool href_safe(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-': case '_': case '.': case '+': case '!': case '*': case '(': case ')': case ',': case '%':
    case '#': case '@': case '?': case '=': case ';': case ':': case '/': case '$': case '~':
      return true;
    default:
      return false;
  }
}

void escape_href(std::string& out, std::string_view url) {
  static const char kHex[] = "0123456789ABCDEF";
  for (char ch : url) {
    const auto c = static_cast<unsigned char>(ch);
    if (href_safe(c)) {
      out += ch;
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '\'') {
      out += "&#x27;";
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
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
    if (!out.empty() && out.back() != '\n') out += '\n';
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
        out += ' ';
        return;
      case EventType::kStart:
        if (e.tag == Tag::kImage) ++s.plain;
        return;
      case EventType::kEnd:
        if (e.tag != Tag::kImage) return;
        if (--s.plain > 0) return;
        out += '"';
        if (!e.title.empty()) {
          out += " title=\"";
          escape_html(out, e.title);
          out += '"';
        }
        out += " />";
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
          out += "<p>";
          break;
        case Tag::kHeading:
          s.cr();
          out += "<h";
          out += static_cast<char>('0' + e.level);
          if (!e.id.empty()) {
            out += " id=\"";
            escape_html(out, e.id);
            out += '"';
          }
          if (!e.classes.empty()) {
            out += " class=\"";
            escape_html(out, e.classes);
            out += '"';
          }
          out += '>';
          break;
        case Tag::kBlockQuote:
          s.cr();
          if (e.text.empty()) {
            out += "<blockquote>\n";
          } else {
            out += "<blockquote class=\"markdown-alert-";
            for (char c : e.text) out += static_cast<char>(c | 0x20);
            out += "\">\n";
          }
          break;
        case Tag::kCodeBlock: {
          s.cr();
          out += "<pre><code";
          const std::string_view info = e.text;
          std::size_t end = 0;
          while (end < info.size() && info[end] != ' ' && info[end] != '\t') ++end;
          if (end > 0) {
            out += " class=\"language-";
            escape_html(out, info.substr(0, end));
            out += '"';
          }
          out += '>';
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
              out += "<ol start=\"";
              out += std::to_string(e.number);
              out += "\">\n";
            } else {
              out += "<ol>\n";
            }
          } else {
            out += "<ul>\n";
          }
          break;
        case Tag::kItem:
          s.cr();
          out += "<li>";
          break;
        case Tag::kFootnoteDefinition: {
          s.cr();
          const auto& [anchor, n] = s.footnote(e.label);
          out += "<div class=\"footnote-definition\" id=\"";
          escape_html(out, anchor);
          out += "\"><sup class=\"footnote-definition-label\">";
          out += std::to_string(n);
          out += "</sup>\n";
          break;
        }
        case Tag::kTable:
          s.cr();
          s.alignments.assign(e.alignments.begin(), e.alignments.end());
          s.body_started = false;
          out += "<table>\n";
          break;
        case Tag::kTableHead:
          s.in_head = true;
          s.cell = 0;
          out += "<thead>\n<tr>\n";
          break;
        case Tag::kTableRow:
          if (!s.body_started) {
            out += "<tbody>\n";
            s.body_started = true;
          }
          s.cell = 0;
          out += "<tr>\n";
          break;
        case Tag::kTableCell: {
          out += s.in_head ? "<th" : "<td";
          const Alignment a = s.cell < s.alignments.size() ? s.alignments[s.cell] : Alignment::kNone;
          switch (a) {
            case Alignment::kLeft: out += " align=\"left\""; break;
            case Alignment::kCenter: out += " align=\"center\""; break;
            case Alignment::kRight: out += " align=\"right\""; break;
            case Alignment::kNone: break;
          }
          out += '>';
          break;
        }
        case Tag::kEmphasis:
          out += "<em>";
          break;
        case Tag::kStrong:
          out += "<strong>";
          break;
        case Tag::kStrikethrough:
          out += "<del>";
          break;
        case Tag::kLink:
          out += "<a href=\"";
          if (e.link_type == LinkType::kEmail) out += "mailto:";
          escape_href(out, e.destination);
          out += '"';
          if (!e.title.empty()) {
            out += " title=\"";
            escape_html(out, e.title);
            out += '"';
          }
          out += '>';
          break;
        case Tag::kImage:
          out += "<img src=\"";
          escape_href(out, e.destination);
          out += "\" alt=\"";
          s.plain = 1;
          break;
        case Tag::kMetadataBlock:
          s.in_metadata = true;
          break;
        case Tag::kSuperscript:
          out += "<sup>";
          break;
        case Tag::kSubscript:
          out += "<sub>";
          break;
      }
      break;
    case EventType::kEnd:
      switch (e.tag) {
        case Tag::kParagraph:
          out += "</p>\n";
          break;
        case Tag::kHeading:
          out += "</h";
          out += static_cast<char>('0' + e.level);
          out += ">\n";
          break;
        case Tag::kBlockQuote:
          s.cr();
          out += "</blockquote>\n";
          break;
        case Tag::kCodeBlock:
          out += "</code></pre>\n";
          s.in_code = false;
          break;
        case Tag::kHtmlBlock:
          s.cr();
          s.in_html = false;
          break;
        case Tag::kList:
          s.cr();
          out += e.ordered ? "</ol>\n" : "</ul>\n";
          break;
        case Tag::kItem:
          out += "</li>\n";
          break;
        case Tag::kFootnoteDefinition:
          s.cr();
          out += "</div>\n";
          break;
        case Tag::kTable:
          if (s.body_started) out += "</tbody>\n";
          out += "</table>\n";
          break;
        case Tag::kTableHead:
          s.in_head = false;
          out += "</tr>\n</thead>\n";
          break;
        case Tag::kTableRow:
          out += "</tr>\n";
          break;
        case Tag::kTableCell:
          out += s.in_head ? "</th>\n" : "</td>\n";
          ++s.cell;
          break;
        case Tag::kEmphasis:
          out += "</em>";
          break;
        case Tag::kStrong:
          out += "</strong>";
          break;
        case Tag::kStrikethrough:
          out += "</del>";
          break;
        case Tag::kLink:
          out += "</a>";
          break;
        case Tag::kImage:
        case Tag::kMetadataBlock:
          break;
        case Tag::kSuperscript:
          out += "</sup>";
          break;
        case Tag::kSubscript:
          out += "</sub>";
          break;
      }
      break;
    case EventType::kText:
      escape_html(out, e.text);
      break;
    case EventType::kCode:
      out += "<code>";
      escape_html(out, e.text);
      out += "</code>";
      break;
    case EventType::kInlineMath:
      out += "<span class=\"math math-inline\">";
      escape_html(out, e.text);
      out += "</span>";
      break;
    case EventType::kDisplayMath:
      out += "<span class=\"math math-display\">";
      escape_html(out, e.text);
      out += "</span>";
      break;
    case EventType::kHtml: {
      // Raw lines, written with LF line endings.
      std::string_view line = e.text;
      if (line.ends_with("\r\n")) {
        line.remove_suffix(2);
        out += line;
        out += '\n';
      } else if (line.ends_with('\r')) {
        line.remove_suffix(1);
        out += line;
        out += '\n';
      } else {
        out += line;
      }
      break;
    }
    case EventType::kInlineHtml:
      out += e.text;
      break;
    case EventType::kFootnoteReference: {
      const auto& [anchor, n] = s.footnote(e.label);
      out += "<sup class=\"footnote-reference\"><a href=\"#";
      escape_html(out, anchor);
      out += "\">";
      out += std::to_string(n);
      out += "</a></sup>";
      break;
    }
    case EventType::kSoftBreak:
      out += '\n';
      break;
    case EventType::kHardBreak:
      out += "<br />\n";
      break;
    case EventType::kRule:
      s.cr();
      out += "<hr />\n";
      break;
    case EventType::kTaskMarker:
      out += e.checked ? "<input checked=\"\" disabled=\"\" type=\"checkbox\"> "
                       : "<input disabled=\"\" type=\"checkbox\"> ";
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
