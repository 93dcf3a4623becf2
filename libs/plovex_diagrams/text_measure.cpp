/*
 * Estimates how much room text takes without fonts, and fits plain text into a box. Each code
 * point gets a width factor, line_factor sums them over a line, and finish turns the widest sum
 * and the line count into a size scaled from 14 px. measure_text and measure_label differ only in
 * how they prepare the lines before finish. fit_text builds on the same sums: it wraps, shrinks
 * the font and at last cuts with an ellipsis, then measures its own result, so the reported size
 * matches the returned text.
 */
#include "plovex_diagrams/text_measure.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "plovex_diagrams/svg_writer.h"
#include "platform/unicode/unicode.h"

namespace plovex_diagrams {

namespace {
struct Range {
  char32_t lo, hi;
};

// Both bounds are inclusive, so a single code point is written as a range with equal ends, such as
// {0x200D, 0x200D}.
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

// Takes the length from the array type, so a table can gain or lose ranges without a count to keep
// in step.
template <std::size_t N>
bool in(const Range (&r)[N], char32_t c) {
  return in(r, N, c);
}

// The loop ends because next_code_point moves i by at least one byte. An empty line sums to 0.
double line_factor(std::string_view line) {
  double sum = 0;
  std::size_t i = 0;
  while (i < line.size()) sum += char_factor(next_code_point(line, i));
  return sum;
}

// Example with the default metrics: lines "ab" and "abc" at size 28 give scale 2, width 2 * 8.6 *
// 3 = 51.6 and height 2 * 16.8 * 2 = 67.2.
TextSize finish(const std::vector<std::string_view>& lines, const TextMetrics& m, double size) {
  double widest = 0;
  for (auto l : lines) widest = std::max(widest, line_factor(l));
  double scale = size / 14.0;
  return {scale * m.char_width * widest, static_cast<double>(lines.size()) * m.line_height * scale};
}

// Returns at least one line: an empty text gives one empty line and "a\n" gives "a" and "". The
// views point into the text, which must outlive them.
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

// Folds ASCII capitals in a only, so b has to be passed in lower case.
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
  // A decoded length of 0 still moves one byte on, which keeps the callers' loops from standing
  // still.
  i += cp.length > 0 ? cp.length : 1;
  return cp.value;
}

void append_utf8(std::string& out, char32_t c) { platform::unicode::append_utf8(out, c); }

// The first match wins, so the order counts where tables overlap: U+200D lies in both kEmoji and
// kSymbols and gets 2.0 because kEmoji is asked first.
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
        // Break tags are tested before the general tag rule, which would otherwise drop "<br>"
        // without starting a new line.
        if (ieq(tag, "<br>") || ieq(tag, "<br/>") || ieq(tag, "<br />")) {
          plain.push_back('\n');
          i = close + 1;
          continue;
        }
        // A '<' counts as markup only before an ASCII letter or '/', so the one in "a < b > c" is
        // measured as text. So is one whose '>' lies beyond a line feed or is absent.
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
  // The views are taken once lines has stopped growing, because a reallocation would move the
  // strings and leave earlier views dangling.
  std::vector<std::string_view> views(lines.begin(), lines.end());
  return finish(views, metrics, size);
}

namespace {

double line_width(std::string_view line, const TextMetrics& m, double size) {
  return size / 14.0 * m.char_width * line_factor(line);
}

// Greedy wrap at spaces (and at existing line feeds); a word wider than the
// line stays whole on its own line.
std::vector<std::string> wrap_words(std::string_view text, double max_width, const TextMetrics& m, double size) {
  std::vector<std::string> lines;
  for (auto para : split_lf(text)) {
    std::string cur;
    std::size_t i = 0;
    bool any = false;
    // The bound includes para.size() so that an empty paragraph still passes through once. Its
    // word is empty, i then moves past the end, and the paragraph comes out as one empty line.
    while (i <= para.size()) {
      std::size_t sp = para.find(' ', i);
      if (sp == std::string_view::npos) sp = para.size();
      std::string_view word = para.substr(i, sp - i);
      i = sp + 1;
      // Leading, trailing and repeated spaces produce empty words, so wrapped lines hold single
      // spaces between words.
      if (word.empty()) continue;
      if (!any) {
        cur = std::string(word);
        any = true;
      } else if (line_width(cur + " " + std::string(word), m, size) <= max_width) {
        cur += ' ';
        cur += word;
      } else {
        lines.push_back(std::move(cur));
        cur = std::string(word);
      }
    }
    lines.push_back(std::move(cur));
  }
  return lines;
}

// The longest prefix of `line` (whole code points) that with an ellipsis
// fits max_width; at least one code point.
std::string ellipsize(std::string_view line, double max_width, const TextMetrics& m, double size, bool force) {
  static constexpr std::string_view kEllipsis = "\u2026";
  // With force the ellipsis is added even to a line that fits, to show that later lines were cut.
  if (!force && line_width(line, m, size) <= max_width) return std::string(line);
  std::size_t i = 0, keep = 0;
  double w = line_width(kEllipsis, m, size);
  while (i < line.size()) {
    std::size_t j = i;
    double cw = size / 14.0 * m.char_width * char_factor(next_code_point(line, j));
    // The keep > 0 test lets the first code point in whatever its width. Example: "abcdef" at size
    // 14 with max_width 40 starts at 8.6 for the ellipsis and reaches 34.4 after three letters; a
    // fourth would make 43, so the result is "abc…".
    if (keep > 0 && w + cw > max_width) break;
    w += cw;
    i = j;
    keep = i;
  }
  std::string out(line.substr(0, keep));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  out += kEllipsis;
  return out;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out.push_back('\n');
    out += lines[i];
  }
  return out;
}

}  // namespace

FittedText fit_text(std::string_view text, double max_width, double max_height, double size, double min_size,
                    const TextMetrics& metrics) {
  const double line_height = metrics.line_height / 14.0;  // per pixel of font size
  auto fits = [&](const std::vector<std::string>& lines, double s) {
    if (static_cast<double>(lines.size()) * line_height * s > max_height + 1e-9) return false;
    for (const auto& l : lines)
      if (line_width(l, metrics, s) > max_width + 1e-9) return false;
    return true;
  };
  auto done = [&](std::vector<std::string> lines, double s) {
    FittedText f;
    f.text = join_lines(lines);
    f.size = s;
    f.measured = measure_text(f.text, metrics, s);
    return f;
  };
  // A minimum above the starting size is lowered to it, so the search never enlarges the text.
  min_size = std::min(min_size, size);
  const TextSize whole = measure_text(text, metrics, size);
  if (text.empty() || (whole.width <= max_width + 1e-9 && whole.height <= max_height + 1e-9)) {
    FittedText f;
    f.text = std::string(text);
    f.size = size;
    f.measured = whole;
    return f;
  }
  // Each round takes 10% off, and the last one lands exactly on min_size: from 14 down to 10 the
  // sizes are 14, 12.6, 11.34, 10.206 and 10. Wrapping is redone each time because smaller letters
  // let more words share a line.
  for (double s = size;; s = std::max(min_size, s * 0.9)) {
    auto lines = wrap_words(text, max_width, metrics, s);
    if (fits(lines, s)) return done(std::move(lines), s);
    if (s <= min_size) break;
  }
  auto lines = wrap_words(text, max_width, metrics, min_size);
  // The rows that fit, at least one; every line when the height holds more
  // (or when it is not a finite number).
  const double rows = std::floor((max_height + 1e-9) / (line_height * min_size));
  // Example: max_height 50 at min_size 10 with the default metrics gives 12 per row, floor(50 /
  // 12) = 4 rows. The negated comparison is also true for NaN, so such a value never reaches the
  // integer cast.
  const std::size_t room =
      !(rows < static_cast<double>(lines.size())) ? lines.size() : static_cast<std::size_t>(std::max(1.0, rows));
  bool cut = lines.size() > room;
  if (cut) lines.resize(room);
  // The last kept line gets a forced ellipsis when lines were dropped; the others get one only
  // when a single word is wider than the box.
  for (std::size_t i = 0; i < lines.size(); ++i)
    lines[i] = ellipsize(lines[i], max_width, metrics, min_size, cut && i + 1 == lines.size());
  return done(std::move(lines), min_size);
}

}  // namespace plovex_diagrams
