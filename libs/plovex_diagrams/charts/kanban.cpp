/*
 * Reads an indented kanban outline into columns and cards, then draws the columns side by side.
 * The parser decides between column and card by indentation alone, and takes the metadata of a
 * card from the same line as its text. The renderer first measures all columns, because they share
 * the height of the tallest one, and then places them from left to right. Card height and the
 * metadata line must be computed the same way in both passes.
 */
#include "plovex_diagrams/charts/kanban.h"

#include <algorithm>

#include "plovex_diagrams/charts/chart_common.h"
#include "plovex_diagrams/text_measure.h"
#include "plovex_diagrams/tokens.h"

namespace plovex_diagrams::kanban {

using charts::trim;

namespace {

const Rgba kKanbanPalette[6] = {charts::rgb(0x4e79a7), charts::rgb(0xf28e2c), charts::rgb(0x59a14f),
                                charts::rgb(0xe15759), charts::rgb(0xaf7aa1), charts::rgb(0x76b7b2)};

// Counts bytes, not characters or columns: a tab counts as 1, and a wider Unicode space as its
// UTF-8 length.
std::size_t leading_space_bytes(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t n = i;
    if (!tokens::is_unicode_whitespace(next_code_point(s, n))) break;
    i = n;
  }
  return i;
}

// Removes every q at both ends, not just one pair.
std::string_view strip_ends(std::string_view s, char q) {
  while (!s.empty() && s.front() == q) s.remove_prefix(1);
  while (!s.empty() && s.back() == q) s.remove_suffix(1);
  return s;
}

// Reads key and value pairs between "@{" and the next '}'. If either is absent the card stays
// unchanged, and unknown keys are skipped.
void read_metadata(std::string_view line, KanbanCard& card) {
  std::size_t open = line.find("@{");
  if (open == std::string_view::npos) return;
  std::size_t close = line.find('}', open + 2);
  if (close == std::string_view::npos) return;
  std::string_view meta = line.substr(open + 2, close - open - 2);
  std::size_t start = 0;
  for (;;) {
    // Pieces are cut at commas before quotes are removed, so a comma ends a value even inside
    // quotes.
    std::size_t comma = meta.find(',', start);
    std::string_view piece =
        trim(meta.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    std::size_t colon = piece.find(':');
    if (!piece.empty() && colon != std::string_view::npos) {
      std::string key = charts::ascii_lower(trim(piece.substr(0, colon)));
      // Double quotes go first, then single ones. The value keeps its case, while the key is
      // compared in lower case.
      std::string value(strip_ends(strip_ends(trim(piece.substr(colon + 1)), '"'), '\''));
      if (key == "ticket") {
        card.ticket = value;
      } else if (key == "assigned") {
        card.assigned = value;
      } else if (key == "priority") {
        // An unknown priority clears the field, also when an earlier pair in the block had set it.
        std::string v = charts::ascii_lower(value);
        if (v == "very high") card.priority = KanbanPriority::VeryHigh;
        else if (v == "high") card.priority = KanbanPriority::High;
        else if (v == "medium") card.priority = KanbanPriority::Medium;
        else if (v == "low") card.priority = KanbanPriority::Low;
        else if (v == "very low") card.priority = KanbanPriority::VeryLow;
        else card.priority.reset();
      }
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
}

bool has_meta(const KanbanCard& c) { return c.priority || c.assigned || c.ticket; }

}  // namespace

// Gives "t1[Write docs]" the id t1 and the label "Write docs". The metadata part is cut off first,
// so brackets inside it do not count.
ItemText parse_item_text(std::string_view text) {
  if (std::size_t at = text.find("@{"); at != std::string_view::npos) text = trim(text.substr(0, at));
  // Square brackets are tried before round ones. Taking the first opener and the last closer keeps
  // nested pairs in the label: "a[b[c]]" gives "b[c]".
  for (auto [open, close] : {std::pair{'[', ']'}, std::pair{'(', ')'}}) {
    std::size_t o = text.find(open);
    std::size_t c = text.rfind(close);
    if (o != std::string_view::npos && c != std::string_view::npos && c > o)
      return {std::string(trim(text.substr(0, o))), std::string(text.substr(o + 1, c - o - 1))};
  }
  // Without brackets the first word is the id and the whole text the label, so "Fix login" gives
  // Fix and "Fix login".
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t n = i;
    if (tokens::is_unicode_whitespace(next_code_point(text, n))) break;
    i = n;
  }
  return {std::string(text.substr(0, i)), std::string(text)};
}

std::expected<KanbanBoard, ParseError> parse(std::string_view text) {
  tokens::Cursor c(text);
  tokens::repeat(c);
  if (!c.starts_with("kanban")) return std::unexpected(ParseError::unexpected(c.pos, text));
  KanbanBoard board;
  std::optional<KanbanColumn> current;
  std::size_t column_indent = 0;
  std::size_t items = 0;
  std::size_t start = c.pos + 6;
  // The bound is inclusive, so a final newline leads to one more empty line, which is skipped.
  // Without a final newline, start ends up past the size and the loop stops.
  while (start <= text.size()) {
    std::size_t lf = text.find('\n', start);
    std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view raw = text.substr(start, end - start);
    std::size_t line_start = start;
    start = end + 1;
    std::string_view line = trim(raw);
    if (line.empty() || line.starts_with("%%")) continue;
    if (++items > charts::kMaxItems)
      return std::unexpected(charts::limit_error("more than 20000 columns and cards", text, line_start));
    std::size_t indent = leading_space_bytes(raw);
    // A line indented deeper than the current column is a card; any other line opens a new column.
    // With columns at 2 and cards at 4, a line at 6 is also a card of that column, not a child of
    // the card above.
    if (current && indent > column_indent) {
      ItemText it = parse_item_text(line);
      KanbanCard card;
      card.id = std::move(it.id);
      card.label = std::move(it.label);
      read_metadata(line, card);
      current->cards.push_back(std::move(card));
      continue;
    }
    // A column is stored only when the next one begins, so the last one is added after the loop.
    if (current) board.columns.push_back(std::move(*current));
    ItemText it = parse_item_text(line);
    current = KanbanColumn{std::move(it.id), std::move(it.label), {}};
    column_indent = indent;
  }
  if (current) board.columns.push_back(std::move(*current));
  return board;
}

std::string_view priority_name(KanbanPriority p) {
  switch (p) {
    case KanbanPriority::VeryHigh: return "Very High";
    case KanbanPriority::High: return "High";
    case KanbanPriority::Medium: return "Medium";
    case KanbanPriority::Low: return "Low";
    case KanbanPriority::VeryLow: return "Very Low";
  }
  return "";
}

// Joins the fields that are set, in the fixed order priority, assigned, ticket, with a middle dot
// between them. A card without metadata gives an empty string.
std::string card_meta_line(const KanbanCard& card) {
  std::vector<std::string> parts;
  if (card.priority) parts.emplace_back(priority_name(*card.priority));
  if (card.assigned) parts.push_back("@" + *card.assigned);
  if (card.ticket) parts.push_back(*card.ticket);
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += " \u00b7 ";
    out += parts[i];
  }
  return out;
}

// An empty board returns early, which also keeps columns.size() - 1 below from wrapping around.
std::pair<Scene, std::vector<KanbanRegion>> render(const KanbanBoard& board, const RenderOptions& options) {
  std::vector<KanbanRegion> regions;
  if (board.columns.empty()) return {charts::empty_scene(), regions};
  const double cs = options.text_size(1), ls = options.text_size(2), ms = options.text_size(4);
  const double lh = 1.2 * ls;
  // Adds 0.8 of a line for the metadata. The measuring pass and the drawing pass both call this,
  // so the column height fits the cards.
  auto card_height = [&](const KanbanCard& c) { return 20 + lh + (has_meta(c) ? 0.8 * lh : 0); };

  std::vector<double> widths;
  double tallest = 0, total_width = 32;
  for (const auto& col : board.columns) {
    double w = std::max(200.0, 40 + charts::text_width(col.label, cs));
    // Covers the 36 high header, 8 above the first card and 8 below the last one.
    double h = 52;
    for (const auto& card : col.cards) {
      // The 40 is made up of 10 between column and card and 10 between card and text, on each
      // side.
      w = std::max({w, 40 + charts::text_width(card.label, ls), 40 + charts::text_width(card_meta_line(card), ms)});
      h += card_height(card);
    }
    // The check matters because size() - 1 is unsigned and would wrap to a huge number for an
    // empty column.
    if (!col.cards.empty()) h += 8 * static_cast<double>(col.cards.size() - 1);
    widths.push_back(w);
    tallest = std::max(tallest, h);
    total_width += w;
  }
  total_width += 16 * static_cast<double>(board.columns.size() - 1);

  Scene scene;
  scene.width = total_width;
  scene.height = tallest + 32;
  double x = 16;
  for (std::size_t i = 0; i < board.columns.size(); ++i) {
    const auto& col = board.columns[i];
    const Rgba k = kKanbanPalette[i % 6];
    const double w = widths[i], cx = x + w / 2;
    scene.push(charts::rect_at(cx, 16 + tallest / 2, w, tallest, 8,
                               charts::fill_stroke_style(charts::with_alpha(k, 20), charts::with_alpha(k, 60), 1)));
    scene.push(charts::rect_at(cx, 34, w, 36, 8, charts::fill_style(charts::with_alpha(k, 50))));
    scene.push(charts::text_at(TextAnchor::Middle, cx, 34, col.label, cs, k, true));
    // A column region carries two rectangles, the whole body and its header; a card region leaves
    // the second one at its default.
    regions.push_back({KanbanRegion::Kind::Column, col.id, {cx, 16 + tallest / 2, w, tallest}, {cx, 34, w, 36}});
    // The header ends at 52, so the first card starts 8 below it.
    double y = 60;
    for (const auto& card : col.cards) {
      const double h = card_height(card), cy = y + h / 2;
      scene.push(charts::rect_at(cx, cy, w - 20, h, 6,
                                 charts::fill_stroke_style(options.background, charts::with_alpha(k, 80), 1)));
      // Moves the label up to make room for the metadata line, which is placed half a line below
      // the centre.
      scene.push(charts::text_at(TextAnchor::Middle, cx, has_meta(card) ? cy - 0.3 * lh : cy, card.label, ls,
                                 options.colour(2), false));
      std::string meta = card_meta_line(card);
      if (!meta.empty())
        scene.push(charts::text_at(TextAnchor::Middle, cx, cy + 0.5 * lh, std::move(meta), ms, options.colour(23), false));
      regions.push_back({KanbanRegion::Kind::Card, card.id, {cx, cy, w - 20, h}, {}});
      y += h + 8;
    }
    x += w + 16;
  }
  return {std::move(scene), std::move(regions)};
}

Scene render_scene(const KanbanBoard& board, const RenderOptions& options) { return render(board, options).first; }

}  // namespace plovex_diagrams::kanban
