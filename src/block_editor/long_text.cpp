// Texts with a very long hard line, laid out piece by piece: the line is cut
// into pieces of a few kilobytes where a line may break, each piece wraps on
// its own (a piece starts a new row), and only the pieces near what is shown
// and near the caret are shaped. The others stand as placeholder lines with
// their measured rows, or with rows estimated from the pieces measured so
// far; the placeholders are measured a slice at a time between frames.
#include <algorithm>
#include <cmath>

#include "block_editor/block_editor.h"
#include "platform/unicode/unicode.h"

namespace block_editor {

namespace {

namespace uc = platform::unicode;

// Where a piece starting before `from` ends: after the first sentence end in
// [from, to), else after the first space there, else at the first character
// boundary from `from` on.
size_t cut_point(std::string_view text, size_t from, size_t to) {
  to = std::min(to, text.size());
  for (size_t i = from; i + 1 < to; ++i)
    if ((text[i] == '.' || text[i] == '!' || text[i] == '?') && text[i + 1] == ' ') return i + 2;
  for (size_t i = from; i < to; ++i)
    if (text[i] == ' ') return i + 1;
  size_t at = from;
  while (at < text.size() && !uc::is_grapheme_boundary(text, at)) ++at;
  return at;
}

bool is_shaped(const pt::Line& line) { return line && line->layout != nullptr; }

// A placeholder for a piece not shaped: its rows spread evenly over its
// bytes. Pieces of the same length, rows and continuation share one.
pt::Line placeholder_line(PieceLayout& p, const LayoutPiece& piece) {
  const size_t len = piece.end - piece.start;
  const size_t rows = std::max<size_t>(piece.rows, 1);
  pt::Line& shared = p.placeholders[{len, rows, piece.continues}];
  if (shared) return shared;
  auto line = std::make_shared<pt::WrappedLine>();
  line->len = len;
  line->width = p.wrap_width.value_or(0);
  line->continues = piece.continues;
  line->wrap_boundaries.reserve(rows - 1);
  line->visual_runs.reserve(rows);
  size_t previous = 0;
  for (size_t k = 1; k <= rows; ++k) {
    const size_t boundary = k == rows ? len : len * k / rows;
    if (k < rows) line->wrap_boundaries.push_back(boundary);
    line->visual_runs.push_back({previous, boundary, 0, 0, static_cast<uint32_t>(k - 1), false});
    previous = boundary;
  }
  line->row_widths.assign(rows, 0.0f);
  shared = std::move(line);
  return shared;
}

// The bytes one row holds, on average over the pieces measured so far; a
// guess from the font size before any is.
double bytes_per_row(const PieceLayout& p) {
  size_t bytes = 0, rows = 0;
  for (const LayoutPiece& piece : p.pieces)
    if (piece.measured) {
      bytes += piece.end - piece.start;
      rows += piece.rows;
    }
  if (rows > 0 && bytes > 0) return static_cast<double>(bytes) / static_cast<double>(rows);
  const double advance = std::max(1.0f, p.font_size * 0.5f);
  return std::max(1.0, static_cast<double>(p.wrap_width.value_or(600.0f)) / advance);
}

// Estimates the rows of the pieces not measured yet; their placeholders follow.
void refresh_estimates(LayoutCache& c) {
  PieceLayout& p = *c.by_pieces;
  const double per_row = bytes_per_row(p);
  size_t rows = 0;
  for (size_t i = 0; i < p.pieces.size(); ++i) {
    LayoutPiece& piece = p.pieces[i];
    if (!piece.measured) {
      const size_t guess =
          std::max<size_t>(1, static_cast<size_t>(std::ceil(static_cast<double>(piece.end - piece.start) / per_row)));
      if (guess != piece.rows || !c.lines[i]) {
        piece.rows = guess;
        c.lines[i] = placeholder_line(p, piece);
      }
    } else if (!c.lines[i]) {
      c.lines[i] = placeholder_line(p, piece);
    }
    rows += piece.rows;
  }
  // Placeholders no piece shows any more go.
  std::erase_if(p.placeholders, [](const auto& entry) { return entry.second.use_count() == 1; });
  c.height = c.line_height * static_cast<float>(std::max<size_t>(rows, 1));
}

// The runs over bytes [start, end) of the whole text, moved to start at 0.
std::vector<pt::TextRun> runs_between(const PieceLayout& p, size_t start, size_t end) {
  std::vector<pt::TextRun> out;
  auto it = std::upper_bound(p.run_starts.begin(), p.run_starts.end(), start);
  size_t i = it == p.run_starts.begin() ? 0 : static_cast<size_t>(it - p.run_starts.begin()) - 1;
  for (; i < p.runs.size() && p.run_starts[i] < end; ++i) {
    const size_t a = std::max(start, p.run_starts[i]), b = std::min(end, p.run_starts[i] + p.runs[i].len);
    if (a >= b) continue;
    pt::TextRun run = p.runs[i];
    run.len = b - a;
    out.push_back(std::move(run));
  }
  if (out.empty() && !p.runs.empty()) {
    out.push_back(p.runs.front());
    out.back().len = end - start;
  }
  return out;
}

// The bytes piece i stands for: its own and the line break after it.
std::string_view piece_bytes(const PieceLayout& p, std::string_view text, size_t i) {
  const size_t end = i + 1 < p.pieces.size() ? p.pieces[i + 1].start : text.size();
  return text.substr(p.pieces[i].start, end - p.pieces[i].start);
}

uint64_t hash_of(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

// Whether piece i of `text` holds the bytes it was cut from.
bool piece_holds(const PieceLayout& p, std::string_view text, size_t i) {
  return text.size() == p.text_size && hash_of(piece_bytes(p, text, i)) == p.hashes[i];
}

// Shapes piece i of `text`; false (the placeholder stays) when the text
// system fails.
bool shape_piece(LayoutCache& c, std::string_view whole, size_t i, pt::TextSystem& text_system) {
  PieceLayout& p = *c.by_pieces;
  LayoutPiece& piece = p.pieces[i];
  const std::string_view text = whole.substr(piece.start, piece.end - piece.start);
  const std::vector<pt::TextRun> runs = runs_between(p, piece.start, piece.end);
  auto laid = math_layout::layout_runs_with_math(text, {}, p.font_size, c.line_height, runs, p.wrap_width,
                                                 piece.start == 0 ? p.first_line_indent : 0, c.key.dark, text_system);
  if (!laid || laid->lines.size() != 1 || !laid->lines[0]) return false;
  pt::Line line = std::move(laid->lines[0]);
  if (piece.continues) {
    auto copy = std::make_shared<pt::WrappedLine>(*line);
    copy->continues = true;
    line = std::move(copy);
  }
  piece.rows = line->row_count();
  piece.measured = true;
  c.lines[i] = std::move(line);
  return true;
}

size_t piece_at(const PieceLayout& p, size_t offset) {
  auto it = std::upper_bound(p.pieces.begin(), p.pieces.end(), offset,
                             [](size_t o, const LayoutPiece& piece) { return o < piece.start; });
  return it == p.pieces.begin() ? 0 : static_cast<size_t>(it - p.pieces.begin()) - 1;
}

}  // namespace

std::vector<LayoutPiece> cut_into_pieces(std::string_view text, size_t long_line, size_t piece) {
  std::vector<LayoutPiece> out;
  piece = std::max<size_t>(piece, 1);
  size_t a = 0;
  for (;;) {
    const size_t nl = text.find('\n', a);
    const size_t b = nl == std::string_view::npos ? text.size() : nl;
    size_t p = a;
    if (b - a > long_line) {
      while (b - p > piece + piece / 2) {
        const size_t cut = cut_point(text, p + piece, std::min(b, p + 2 * piece));
        if (cut <= p || cut >= b) break;
        out.push_back({p, cut, true});
        p = cut;
      }
    }
    out.push_back({p, b, false});
    if (nl == std::string_view::npos) break;
    a = nl + 1;
  }
  return out;
}

bool lays_out_by_pieces(const LayoutKey& key, std::string_view text) {
  if (key.placeholder || !key.wrap_width) return false;
  for (const nd::StyleRange& r : key.display_ranges)
    if (r.style.kind == nd::InlineStyle::Kind::Math || r.style.kind == nd::InlineStyle::Kind::InlineImage) return false;
  if (text.size() <= kLongLineBytes) return false;
  size_t a = 0;
  for (;;) {
    const size_t nl = text.find('\n', a);
    const size_t b = nl == std::string_view::npos ? text.size() : nl;
    if (b - a > kLongLineBytes) return true;
    if (nl == std::string_view::npos) return false;
    a = nl + 1;
  }
}

std::string_view laid_out_text(const LayoutCache& c, std::string_view block_text) {
  return c.key.text_in_block ? block_text : std::string_view(c.key.display_text);
}

bool layout_holds_text(const LayoutCache& c, std::string_view text) {
  if (!c.key.text_in_block) return c.key.display_text == text;
  if (!c.by_pieces || text.size() != c.by_pieces->text_size) return false;
  for (size_t i = 0; i < c.by_pieces->pieces.size(); ++i)
    if (!piece_holds(*c.by_pieces, text, i)) return false;
  return true;
}

void start_piece_layout(LayoutCache& c, std::string_view text, std::vector<pt::TextRun> runs,
                        float first_line_indent) {
  PieceLayout p;
  p.pieces = cut_into_pieces(text);
  p.text_size = text.size();
  p.hashes.reserve(p.pieces.size());
  for (size_t i = 0; i < p.pieces.size(); ++i) p.hashes.push_back(hash_of(piece_bytes(p, text, i)));
  p.runs = std::move(runs);
  p.run_starts.reserve(p.runs.size());
  size_t at = 0;
  for (const pt::TextRun& r : p.runs) {
    p.run_starts.push_back(at);
    at += r.len;
  }
  p.font_size = c.key.style.font_size;
  p.first_line_indent = first_line_indent;
  p.wrap_width = c.key.wrap_width;
  c.lines.assign(p.pieces.size(), nullptr);
  c.width = p.wrap_width.value_or(200);
  c.by_pieces = std::move(p);
  refresh_estimates(c);
}

bool lay_out_pieces_near(LayoutCache& c, std::string_view text, float top, float bottom,
                         std::span<const size_t> offsets, pt::TextSystem& text_system) {
  if (!c.by_pieces || text.size() != c.by_pieces->text_size) return false;
  PieceLayout& p = *c.by_pieces;
  const size_t n = p.pieces.size();
  std::vector<char> wanted(n, 0);
  float y = 0;
  for (size_t i = 0; i < n; ++i) {
    const float h = static_cast<float>(p.pieces[i].rows) * c.line_height;
    if (y + h > top && y < bottom) wanted[i] = 1;
    if (y >= bottom) break;
    y += h;
  }
  for (size_t o : offsets) {
    const size_t i = piece_at(p, o);
    for (size_t k = i > 0 ? i - 1 : 0; k <= i + 1 && k < n; ++k) wanted[k] = 1;
  }
  bool changed = false;
  for (size_t i = 0; i < n; ++i) {
    if (wanted[i] && !is_shaped(c.lines[i])) {
      changed |= piece_holds(p, text, i) && shape_piece(c, text, i, text_system);
    } else if (!wanted[i] && is_shaped(c.lines[i])) {
      // Far from the view: its rows are kept, its glyphs let go.
      c.lines[i] = placeholder_line(p, p.pieces[i]);
      changed = true;
    }
  }
  if (changed) refresh_estimates(c);
  return changed;
}

bool measure_pieces(LayoutCache& c, std::string_view text, std::chrono::nanoseconds budget,
                    pt::TextSystem& text_system) {
  if (!c.by_pieces) return false;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  PieceLayout& p = *c.by_pieces;
  bool more = false;
  for (size_t i = 0; i < p.pieces.size(); ++i) {
    if (p.pieces[i].measured) continue;
    if (Clock::now() - start >= budget) {
      more = true;
      break;
    }
    // A text changed since it was laid out is laid out anew by the next
    // frame: its pieces are not measured meanwhile.
    if (!piece_holds(p, text, i)) break;
    if (!shape_piece(c, text, i, text_system)) {
      p.pieces[i].measured = true;  // the estimate stands
      continue;
    }
    c.lines[i] = placeholder_line(p, p.pieces[i]);
  }
  refresh_estimates(c);
  return more;
}

void reuse_pieces(LayoutCache& now, const LayoutCache& before) {
  if (!now.by_pieces || !before.by_pieces) return;
  PieceLayout& p = *now.by_pieces;
  const PieceLayout& q = *before.by_pieces;
  if (p.wrap_width != q.wrap_width || p.font_size != q.font_size || p.first_line_indent != q.first_line_indent ||
      now.line_height != before.line_height || now.key.dark != before.key.dark)
    return;
  // A piece is the same when its bytes (told by their hash), its runs and
  // whether it starts the text are: its rows and its shaped line still hold.
  auto same = [&](size_t i, size_t j) {
    const LayoutPiece &x = p.pieces[i], &y = q.pieces[j];
    return x.end - x.start == y.end - y.start && x.continues == y.continues && (x.start == 0) == (y.start == 0) &&
           p.hashes[i] == q.hashes[j] && runs_between(p, x.start, x.end) == runs_between(q, y.start, y.end);
  };
  auto take = [&](size_t i, size_t j) {
    if (!q.pieces[j].measured) return;
    p.pieces[i].rows = q.pieces[j].rows;
    p.pieces[i].measured = true;
    now.lines[i] = is_shaped(before.lines[j]) ? before.lines[j] : placeholder_line(p, p.pieces[i]);
  };
  // From the front up to the first change, then from the back.
  size_t front = 0;
  const size_t n = p.pieces.size(), m = q.pieces.size();
  for (; front < n && front < m && same(front, front); ++front) take(front, front);
  for (size_t k = 1; k <= n - front && k <= m - front; ++k) {
    const size_t i = n - k, j = m - k;
    if (p.text_size - p.pieces[i].start != q.text_size - q.pieces[j].start || !same(i, j)) break;
    take(i, j);
  }
  refresh_estimates(now);
}

bool has_unmeasured_pieces(const LayoutCache& c) {
  if (!c.by_pieces) return false;
  return std::any_of(c.by_pieces->pieces.begin(), c.by_pieces->pieces.end(),
                     [](const LayoutPiece& piece) { return !piece.measured; });
}

}  // namespace block_editor

namespace block_editor {

std::optional<float> long_text_height(const BlockEditor& e) {
  if (e.layout_cache && e.layout_cache->by_pieces) return e.layout_cache->height;
  if (e.text.size() <= kLongLineBytes || e.block_type.kind == nd::BlockType::Kind::Table) return std::nullopt;
  const std::optional<float> wrap = e.wrap_width();
  if (!wrap) return std::nullopt;
  for (const nd::StyleRange& r : e.ranges)
    if (r.style.kind == nd::InlineStyle::Kind::Math || r.style.kind == nd::InlineStyle::Kind::InlineImage)
      return std::nullopt;
  // Not laid out yet: rows estimated from the font size, one more per hard line.
  size_t longest = 0, lines = 1, a = 0;
  for (size_t nl; (nl = e.text.find('\n', a)) != std::string::npos; a = nl + 1, ++lines)
    longest = std::max(longest, nl - a);
  longest = std::max(longest, e.text.size() - a);
  if (longest <= kLongLineBytes) return std::nullopt;
  const TextStyle style = e.text_style();
  const double per_row = std::max(1.0, static_cast<double>(*wrap) / std::max(1.0f, style.font_size * 0.5f));
  const double rows = std::ceil(static_cast<double>(e.text.size()) / per_row) + static_cast<double>(lines);
  return style.line_height * static_cast<float>(rows);
}

}  // namespace block_editor
