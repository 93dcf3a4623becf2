#include "plovex_diagrams/text_measure.h"

#include <algorithm>
#include <vector>

#include "plovex_diagrams/svg_writer.h"
#include "platform/unicode/unicode.h"

namespace plovex_diagrams {

namespace {
struct Range {
  char32_t lo, hi;
};

bool in(const Range* ranges, std::size_t n, char32_t c) {
  for (std::size_t i = 0; i < n; ++i)
    if (c >= ranges[i].lo && c <= ranges[i].hi) return true;
  return false;
}

constexpr Range kGreekCyrillic[] = {{0x370, 0x3FF}, {0x1F00, 0x1FFF}, {0x400, 0x4FF},
                                    {0x500, 0x52F}, {0x2DE0, 0x2DFF}, {0xA640, 0xA69F}};
constexpr Range kHebrewArabic[] = {{0x590, 0x5FF},  {0xFB1D, 0xFB4F}, {0x600, 0x6FF}, {0x750, 0x77F},
                                   {0x8A0, 0x8FF},  {0xFB50, 0xFDFF}, {0xFE70, 0xFEFF}};
constexpr Range kWide[] = {{0x1100, 0x11FF}, {0x3000, 0x303F}, {0x3040, 0x30FF}, {0x3100, 0x312F},
                           {0x3130, 0x318F}, {0x31F0, 0x31FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
                           {0xAC00, 0xD7AF}, {0xF900, 0xFAFF}, {0xFF01, 0xFF60}, {0x20000, 0x2A6DF}};
constexpr Range kEmoji[] = {{0x1F300, 0x1FAFF}, {0x200D, 0x200D}, {0xFE00, 0xFE0F}};
constexpr Range kSymbols[] = {{0x2000, 0x20CF}, {0x2100, 0x214F}, {0x2190, 0x21FF},
                              {0x2200, 0x23FF}, {0x2460, 0x24FF}, {0x2500, 0x25FF}};
constexpr Range kDingbats[] = {{0x2600, 0x27BF}, {0x27C0, 0x27EF}, {0x2980, 0x29FF}, {0x2B00, 0x2BFF}};

template <std::size_t N>
bool in(const Range (&r)[N], char32_t c) {
  return in(r, N, c);
}

double line_factor(std::string_view line) {
  double sum = 0;
  std::size_t i = 0;
  while (i < line.size()) sum += char_factor(next_code_point(line, i));
  return sum;
}

TextSize finish(const std::vector<std::string_view>& lines, const TextMetrics& m, double size) {
  double widest = 0;
  for (auto l : lines) widest = std::max(widest, line_factor(l));
  double scale = size / 14.0;
  return {scale * m.char_width * widest, static_cast<double>(lines.size()) * m.line_height * scale};
}

std::vector<std::string_view> split_lf(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t p = text.find('\n', start);
    if (p == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, p - start));
    start = p + 1;
  }
}

bool ieq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}
}  // namespace

char32_t next_code_point(std::string_view s, std::size_t& i) {
  auto cp = platform::unicode::decode(s, i);
  i += cp.length > 0 ? cp.length : 1;
  return cp.value;
}

void append_utf8(std::string& out, char32_t c) { platform::unicode::append_utf8(out, c); }

double char_factor(char32_t c) {
  if (c < 0x250 || (c >= 0x1E00 && c <= 0x1EFF)) return 1.0;
  if (in(kGreekCyrillic, c)) return 0.85;
  if (in(kHebrewArabic, c)) return 0.8;
  if (in(kWide, c)) return 1.8;
  if (in(kEmoji, c)) return 2.0;
  if (in(kSymbols, c)) return 1.0;
  if (in(kDingbats, c)) return 1.4;
  return 0.85;
}

TextSize measure_text(std::string_view text, const TextMetrics& metrics, double size) {
  return finish(split_lf(text), metrics, size);
}

TextSize measure_label(std::string_view text, const TextMetrics& metrics, double size) {
  // Break tags become line feeds; other tags are dropped.
  std::string plain;
  plain.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      std::size_t close = text.find('>', i);
      if (close != std::string_view::npos) {
        std::string_view tag = text.substr(i, close - i + 1);
        if (ieq(tag, "<br>") || ieq(tag, "<br/>") || ieq(tag, "<br />")) {
          plain.push_back('\n');
          i = close + 1;
          continue;
        }
        char n = i + 1 < text.size() ? text[i + 1] : ' ';
        bool tag_like = (n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z') || n == '/';
        if (tag_like && tag.find('\n') == std::string_view::npos) {
          i = close + 1;
          continue;
        }
      }
    }
    plain.push_back(text[i]);
    ++i;
  }
  // Emphasis marks are not counted where the writer turns them into runs.
  std::vector<std::string> lines;
  for (auto l : split_lf(plain)) {
    auto runs = svg_writer::emphasis_runs(l);
    if (runs.empty()) {
      lines.emplace_back(l);
    } else {
      std::string joined;
      for (auto& r : runs) joined += r.text;
      lines.push_back(std::move(joined));
    }
  }
  std::vector<std::string_view> views(lines.begin(), lines.end());
  return finish(views, metrics, size);
}

}  // namespace plovex_diagrams
