// The grid of a Table block: one text input per cell (header row first),
// built from the block and written back into it, the column widths and the
// layout applied to the cells, and the caret's moves between cells and into
// and out of the table.
//
// Every cell keeps its own text while it is typed in; the block's headers
// and rows catch up in sync_table_cells (the window calls it through its
// flush before it reads a block, every table operation calls it first).
// Column widths, the row range and the fingerprint read the live cell texts
// in the meantime.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "block_editor/block_view.h"
#include "block_editor/table_viewport.h"
#include "nuv_document/table_inline.h"
#include "nuv_document/table_layout.h"
#include "platform/unicode/unicode.h"

namespace block_editor {

using namespace events;
using K = nd::BlockType::Kind;

float table_cell_padding(float width, float zoom) {
  if (!(width > 0)) return 0;
  return std::min(width / 4, 8 * zoom);
}

float table_cell_text_width(float width, float zoom) {
  return std::max(width - 2 * table_cell_padding(width, zoom), 1.0f);
}

namespace {

text_input::Alignment cell_alignment(const std::vector<nd::BlockAlignment>& alignments, size_t column) {
  if (column >= alignments.size()) return text_input::Alignment::Left;
  switch (alignments[column]) {
    case nd::BlockAlignment::Center: return text_input::Alignment::Center;
    case nd::BlockAlignment::Right: return text_input::Alignment::Right;
    default: return text_input::Alignment::Left;
  }
}

text_input::TextInput::CellMetrics cell_metrics(const TextStyle& s) {
  return {s.font_size, s.font_weight, s.italic, s.line_height};
}

// The caret's x inside a cell as last laid out (0 without a layout).
float caret_x_in_cell(const text_input::TextInput& cell) {
  if (!cell.layout_is_current() || !cell.last_layout->line) return 0;
  const float lh = cell.line_height_override.value_or(cell.geometry_line_height());
  const auto p = text_input::caret_position(cell.alignment, *cell.last_layout->line, cell.cursor_offset(), lh,
                                            cell.available_width(), cell.caret_affinity);
  return p ? p->x : 0;
}

}  // namespace

// ---- Widths and layout ----

float BlockEditor::table_available_width() const {
  const float w = page_width(paper_size());
  return layout_mode == 0 ? w - side_margins(page_margins()) * zoom() : w;
}

namespace {

// The weight of every cell of one row of cell inputs.
std::vector<float> row_weights(const std::vector<ui::Entity<text_input::TextInput>>& row, const ui::App& app) {
  std::vector<float> out;
  out.reserve(row.size());
  for (const auto& cell : row) {
    const std::string& text = cell.read(app).text;
    out.push_back(nd::table_inline::reads_as_itself(text) ? std::sqrt(static_cast<float>(text.size()))
                                                          : nd::table_layout::cell_weight(text));
  }
  return out;
}

// A plain cell that reads as itself weighs the root of its length; other
// cells of equal text (common down a column) are weighed once.
std::vector<float> row_weights(const std::vector<std::string>& row,
                               std::unordered_map<std::string_view, float>& known) {
  std::vector<float> out;
  out.reserve(row.size());
  for (const std::string& cell : row) {
    if (nd::table_inline::reads_as_itself(cell)) {
      out.push_back(std::sqrt(static_cast<float>(cell.size())));
      continue;
    }
    auto [at, fresh] = known.try_emplace(cell, 0.0f);
    if (fresh) at->second = nd::table_layout::cell_weight(cell);
    out.push_back(at->second);
  }
  return out;
}

// The widths from the weights of every row: the largest weight of each column.
std::vector<float> widths_of(const std::vector<std::vector<float>>& rows, float available) {
  size_t n = 0;
  for (const auto& row : rows) n = std::max(n, row.size());
  std::vector<float> weights(n, 0.0f);
  for (const auto& row : rows)
    for (size_t c = 0; c < row.size(); ++c) weights[c] = std::max(weights[c], row[c]);
  return nd::table_layout::widths_from_weights(weights, available);
}

}  // namespace

namespace {

// Renews the stamp of every grid row that no longer holds the cells it was
// stamped with (a row is known by its first cell and its cell count); once
// per build of the table view.
void refresh_stamps(const BlockEditor& e) {
  if (e.table().table_build_stamps_fresh) return;
  if (e.table().table_build_style) e.table().table_build_stamps_fresh = true;
  auto& stamps = e.table().table_row_stamps;
  if (stamps.size() > e.table().table_rows.size()) stamps.resize(e.table().table_rows.size());
  for (size_t r = 0; r < e.table().table_rows.size(); ++r) {
    const auto& row = e.table().table_rows[r];
    if (r < stamps.size() && row.data() && stamps[r].cell_list == row.data() && stamps[r].cells == row.size())
      continue;
    const ui::EntityId first = row.empty() ? 0 : row[0].entity_id();
    if (r == stamps.size())
      stamps.push_back({++e.table().table_stamp_counter, first, row.size(), row.data()});
    else if (stamps[r].first_cell != first || stamps[r].cells != row.size())
      stamps[r] = {++e.table().table_stamp_counter, first, row.size(), row.data()};
    else stamps[r].cell_list = row.data();
  }
}

// Whether the grid rows still have the stamps `kept` (without copying them:
// a frame asks this of every row of a large table).
bool stamps_match(const BlockEditor& e, const std::vector<uint64_t>& kept) {
  refresh_stamps(e);
  if (kept.size() != e.table().table_row_stamps.size()) return false;
  for (size_t r = 0; r < kept.size(); ++r)
    if (kept[r] != e.table().table_row_stamps[r].stamp) return false;
  return true;
}

// The table's text style: the one of the current build when there is one.
TextStyle table_style(const BlockEditor& e) {
  return e.table().table_build_style ? *e.table().table_build_style : e.text_style();
}

}  // namespace

namespace {

// A plain loop: most cells are a few bytes, too short for a library search per cell.
bool has_dollar(const std::string& cell) {
  for (const char ch : cell)
    if (ch == '$') return true;
  return false;
}

size_t dollar_cells(const std::vector<std::string>& cells) {
  return static_cast<size_t>(std::count_if(cells.begin(), cells.end(), has_dollar));
}

}  // namespace

bool BlockEditor::table_may_hold_formulas() const {
  if (block_type.kind != K::Table) return false;
  const uint64_t version = block_type.payload_version();
  if (table().table_dollar_cells && table().table_dollar_cells->first == version)
    return table().table_dollar_cells->second != 0;
  size_t count = dollar_cells(block_type.headers());
  for (const auto& row : block_type.rows()) count += dollar_cells(row);
  table().table_dollar_cells = std::pair{version, count};
  return count != 0;
}

void BlockEditor::set_table_row(size_t grid_row, std::vector<std::string> cells) {
  std::optional<size_t> count;
  if (table().table_dollar_cells && table().table_dollar_cells->first == block_type.payload_version())
    count = table().table_dollar_cells->second -
            dollar_cells(grid_row == 0 ? block_type.headers() : block_type.rows()[grid_row - 1]) + dollar_cells(cells);
  block_type.set_table_row(grid_row, std::move(cells));
  if (count) table().table_dollar_cells = std::pair{block_type.payload_version(), *count};
}

bool BlockEditor::same_table_as(const nd::BlockType& other) const {
  if (block_type.kind == K::Table && other.kind == K::Table && table().table_equal_versions &&
      *table().table_equal_versions == std::pair{block_type.payload_version(), other.payload_version()})
    return true;
  return block_type == other;
}

void BlockEditor::note_same_table_as(const nd::BlockType& other) const {
  if (block_type.kind == K::Table && other.kind == K::Table)
    table().table_equal_versions = std::pair{block_type.payload_version(), other.payload_version()};
}

table_viewport::TableBuildScope::TableBuildScope(const BlockEditor& editor) : editor_(editor) {
  editor_.table().table_build_stamps_fresh = false;
  editor_.table().table_build_style = editor_.text_style();
}

table_viewport::TableBuildScope::~TableBuildScope() {
  editor_.table().table_build_style.reset();
  editor_.table().table_build_stamps_fresh = false;
}

std::vector<uint64_t> BlockEditor::table_stamps() const {
  refresh_stamps(*this);
  std::vector<uint64_t> out;
  out.reserve(table().table_row_stamps.size());
  for (const TableRowStamp& s : table().table_row_stamps) out.push_back(s.stamp);
  return out;
}

void BlockEditor::touch_table_row(size_t row) const {
  if (row < table().table_row_stamps.size()) table().table_row_stamps[row].stamp = ++table().table_stamp_counter;
}

std::shared_ptr<const TableRows> BlockEditor::shared_table_rows() const {
  bool same = table().table_rows_shared && table().table_rows_shared->size() == table().table_rows.size();
  for (size_t r = 0; same && r < table().table_rows.size(); ++r) {
    const auto& a = (*table().table_rows_shared)[r];
    const auto& b = table().table_rows[r];
    same = a.size() == b.size() && (a.empty() || (a.front() == b.front() && a.back() == b.back()));
  }
  if (!same) table().table_rows_shared = std::make_shared<const TableRows>(table().table_rows);
  return table().table_rows_shared;
}

namespace {

// The editor that owns the cell inputs `e` draws: the table's own editor
// for a part of it, else `e`.
const BlockEditor& cells_owner(const BlockEditor& e, std::optional<ui::Entity<BlockEditor>>& owner,
                               const ui::App& app) {
  if (e.table().table_fragment_source && (owner = e.table().table_fragment_source->upgrade()))
    return owner->read(app);
  return e;
}

}  // namespace

std::vector<float> BlockEditor::table_column_widths(const ui::App& app) const {
  std::optional<ui::Entity<BlockEditor>> owner;
  const BlockEditor* source = &cells_owner(*this, owner, app);
  const float available = table_available_width();
  if (source->block_type.kind != K::Table) return {};
  if (source->table().table_rows.empty())
    return nd::table_layout::column_widths(source->block_type.headers(), source->block_type.rows(), available);
  auto& cache = source->table().column_width_cache;
  if (cache && stamps_match(*source, cache->stamps)) {
    if (cache->available != available) {
      cache->widths = widths_of(cache->row_weights, available);
      cache->available = available;
    }
    return cache->widths;
  }
  std::vector<uint64_t> stamps = source->table_stamps();
  std::vector<std::vector<float>> weights(stamps.size());
  // The weights of the rows weighed again (and of rows gone) leave the
  // widest of their column, which is looked for again in a column whose
  // last widest cell left.
  std::vector<std::pair<float, size_t>> widest;
  std::vector<std::pair<size_t, float>> left;
  const bool widest_kept = cache && !cache->widest.empty();
  if (widest_kept) widest = std::move(cache->widest);
  const auto take = [&](const std::vector<float>& row) {
    for (size_t c = 0; c < row.size(); ++c) {
      if (c >= widest.size()) widest.resize(c + 1, {-std::numeric_limits<float>::infinity(), 0});
      if (row[c] > widest[c].first) widest[c] = {row[c], 1};
      else if (row[c] == widest[c].first) ++widest[c].second;
    }
  };
  for (size_t r = 0; r < stamps.size(); ++r) {
    if (cache && r < cache->stamps.size() && cache->stamps[r] == stamps[r]) {
      weights[r] = std::move(cache->row_weights[r]);
      continue;
    }
    weights[r] = row_weights(source->table().table_rows[r], app);
    if (!widest_kept) continue;
    if (r < cache->row_weights.size())
      for (size_t c = 0; c < cache->row_weights[r].size(); ++c) left.emplace_back(c, cache->row_weights[r][c]);
    take(weights[r]);
  }
  if (widest_kept)
    for (size_t r = stamps.size(); r < cache->row_weights.size(); ++r)
      for (size_t c = 0; c < cache->row_weights[r].size(); ++c) left.emplace_back(c, cache->row_weights[r][c]);
  std::vector<char> lost(widest.size());
  for (const auto& [c, w] : left)
    if (c < widest.size() && w == widest[c].first && --widest[c].second == 0) lost[c] = 1;
  if (!widest_kept || std::find(lost.begin(), lost.end(), 1) != lost.end()) {
    widest.clear();
    for (const auto& row : weights) take(row);
  }
  std::vector<float> most(widest.size(), 0.0f);
  for (size_t c = 0; c < widest.size(); ++c) most[c] = std::max(0.0f, widest[c].first);
  std::vector<float> widths = nd::table_layout::widths_from_weights(most, available);
  cache = ColumnWidthCache{widths, available, std::move(stamps), std::move(weights), std::move(widest)};
  return widths;
}

namespace {

// Applies a cell layout to the cells of one grid row; true when a cell changed.
bool apply_cell_layout(const TableCellLayout& layout, const std::vector<ui::Entity<text_input::TextInput>>& row,
                       ui::App& app) {
  bool changed = false;
  const float z = layout.zoom;
  const float line_height = layout.typography.line_height;
  for (size_t c = 0; c < row.size(); ++c) {
    const float w = c < layout.widths.size() ? layout.widths[c] : 0;
    const float text_width = table_cell_text_width(w, z);
    const auto alignment = cell_alignment(layout.alignments, c);
    const text_input::TextInput& now = row[c].read(app);
    if (now.fixed_width == text_width && now.alignment == alignment && now.line_height_override == line_height &&
        now.font_family == layout.family)
      continue;
    changed = true;
    row[c].update(app, [&](text_input::TextInput& input, ui::Context<text_input::TextInput>&) {
      input.invalidate_layout();
      input.fixed_width = text_width;
      input.alignment = alignment;
      input.line_height_override = line_height;
      input.font_family = layout.family;
    });
  }
  return changed;
}

}  // namespace

void BlockEditor::layout_table(const std::vector<float>& widths, ui::App& app) const {
  std::optional<ui::Entity<BlockEditor>> owner;
  const BlockEditor& source = cells_owner(*this, owner, app);
  const TextStyle style = table_style(*this);
  TableCellLayout next{widths, source.block_type.kind == K::Table ? source.block_type.alignments()
                                                                  : std::vector<nd::BlockAlignment>{},
                       resolve_font_family(style.font_family), style, zoom()};
  uint64_t& changes = source.table().cell_layout_changes;
  if (table().table_cell_layout && *table().table_cell_layout == next && table().table_cell_layout_changes == changes)
    return;
  table().table_cell_layout = next;
  // A large table's viewport lays out the cells of the rows it builds (and
  // the caret's moves those of the cell they enter); the rest wait until
  // they are built.
  if (table().is_table_fragment || !is_large_table()) {
    bool changed = false;
    for (const auto& row : table().table_rows)
      changed = apply_cell_layout(*table().table_cell_layout, row, app) || changed;
    if (changed) ++changes;
  }
  table().table_cell_layout_changes = changes;
}

void BlockEditor::lay_out_table_row(size_t row, ui::App& app) const {
  if (!table().table_cell_layout || row >= table().table_rows.size()) return;
  if (!apply_cell_layout(*table().table_cell_layout, table().table_rows[row], app)) return;
  std::optional<ui::Entity<BlockEditor>> owner;
  uint64_t& changes = cells_owner(*this, owner, app).table().cell_layout_changes;
  // This editor's own record stays good: the row now holds its layout.
  if (table().table_cell_layout_changes == changes) ++table().table_cell_layout_changes;
  ++changes;
}

void BlockEditor::relayout_table(ui::App& app) const {
  if (block_type.kind != K::Table || table().table_rows.empty()) return;
  layout_table(table_column_widths(app), app);
}

std::shared_ptr<const std::vector<float>> BlockEditor::table_row_offsets(const std::vector<float>& widths,
                                                                        ui::App& app) const {
  const TextStyle style = table_style(*this);
  auto& cache = table().table_viewport_cache;
  // Unwrapped widths depend on the texts and the typography; line counts also on the column widths.
  const bool same_type = cache && cache->typography == style && cache->dark == dark() && cache->zoom == zoom();
  const bool same_key = same_type && cache->widths == widths;
  if (same_key && cache->offsets && stamps_match(*this, cache->stamps)) return cache->offsets;
  std::vector<uint64_t> stamps = table_stamps();
  const std::string family = resolve_font_family(style.font_family);
  const auto shown_text = [&](size_t r, size_t c) {
    const text_input::TextInput& input = table().table_rows[r][c].read(app);
    return input.text.empty() ? input.placeholder : nd::table_inline::cell_inline_runs(input.text).text.take();
  };
  const auto shape = [&](const std::string& shown, std::optional<float> wrap) {
    pt::TextRun run;
    run.len = shown.size();
    run.font = {family, style.font_weight, style.italic};
    return app.text_system().shape(shown, style.font_size, std::span(&run, 1), wrap);
  };
  constexpr float kManyLines = std::numeric_limits<float>::infinity();
  // A cell of one line narrower than its text width takes one line; the
  // others are laid out at that width.
  const auto text_width = [&](size_t c) { return table_cell_text_width(c < widths.size() ? widths[c] : 0, zoom()); };
  const auto rows_at = [&](const std::string& shown, float width) -> size_t {
    if (shown.empty()) return 1;
    const auto lines = shape(shown, width);
    if (!lines) return 1;
    size_t rows = 0;
    for (const auto& line : *lines) rows += line->row_count();
    return rows;
  };
  const auto line_count = [&](size_t r, size_t c, float natural) -> size_t {
    const float width = text_width(c);
    return natural < width ? 1 : rows_at(shown_text(r, c), width);
  };
  // The same for a cell known by its key (its text, or its placeholder when empty).
  const auto line_count_of = [&](const std::string& key, size_t c, float natural) -> size_t {
    const float width = text_width(c);
    if (natural < width || key.empty()) return 1;
    return rows_at(nd::table_inline::cell_inline_runs(key).text.take(), width);
  };
  const auto cell_key = [&](size_t r, size_t c) -> std::string_view {
    const text_input::TextInput& input = table().table_rows[r][c].read(app);
    return input.text.empty() ? std::string_view(input.placeholder) : std::string_view(input.text);
  };
  const auto keeps_widths = [&](size_t r) {
    return same_type && r < cache->stamps.size() && cache->stamps[r] == stamps[r] &&
           cache->natural_widths[r].size() == table().table_rows[r].size();
  };
  // How wide each cell to measure is on one unwrapped line, at most. A text
  // in scripts whose characters shape alone as they do in a run (Latin,
  // Greek, Cyrillic, Armenian, CJK, kana, Hangul syllables, fullwidth forms:
  // no contextual forms) is bounded by the advances of its characters (each
  // measured once) with a margin for kerning, without shaping it: a cell
  // under its column's text width by that bound takes one line, and only
  // the others are laid out at the width. Other texts are shaped unwrapped:
  // cells of equal text once, many one-line texts to a call, one per line
  // of the call (each line is shaped on its own).
  std::array<float, 128> ascii_advances;
  ascii_advances.fill(-1);
  std::unordered_map<char32_t, float> other_advances;
  std::optional<float> pair_width;
  const auto one_line_width = [&](const std::string& text) {
    const auto lines = shape(text, std::nullopt);
    return lines && lines->size() == 1 ? lines->front()->width : kManyLines;
  };
  const auto measure = [&](std::string_view ch) {
    if (!pair_width) pair_width = one_line_width("xx");
    std::string framed = "x";
    framed.append(ch);
    framed += 'x';
    return std::max(one_line_width(std::string(ch)), one_line_width(framed) - *pair_width);
  };
  const auto shapes_alone = [](char32_t c) {
    return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0x590) || (c >= 0x3000 && c < 0xA000) ||
           (c >= 0xAC00 && c < 0xD7A4) || (c >= 0xFF00 && c < 0xFFF0);
  };
  const auto width_bound = [&](std::string_view shown) -> std::optional<float> {
    float sum = 0;
    for (size_t at = 0; at < shown.size();) {
      const auto u = static_cast<unsigned char>(shown[at]);
      if (u < 0x80) {
        if (u < 0x20 || u == 0x7F) return std::nullopt;
        float& a = ascii_advances[u];
        if (a < 0) a = measure(shown.substr(at, 1));
        sum += a;
        ++at;
        continue;
      }
      const auto cp = platform::unicode::decode(shown, at);
      if (cp.length == 0 || !cp.valid || !shapes_alone(cp.value)) return std::nullopt;
      auto [it, fresh] = other_advances.try_emplace(cp.value, 0.0f);
      if (fresh) it->second = measure(shown.substr(at, cp.length));
      sum += it->second;
      at += cp.length;
    }
    return sum * 1.05f + 1.0f;
  };
  constexpr float kToShape = -1;
  // The measurements of the rows that keep their widths stay where they are
  // (in place: a keystroke changes one row of thousands); only the other
  // rows are measured.
  std::vector<char> kept(stamps.size());
  for (size_t r = 0; r < stamps.size(); ++r) kept[r] = keeps_widths(r);
  std::vector<float> text_widths(widths.size());
  for (size_t c = 0; c < widths.size(); ++c) text_widths[c] = table_cell_text_width(widths[c], zoom());
  // New column widths keep the line count of a kept row when each of its
  // cells whose column changed width fits on one line at both widths; only
  // the columns whose widest cell does not are looked at row by row.
  bool keeps_lines = same_key;
  std::vector<std::pair<size_t, float>> recheck;
  if (same_type && !same_key && cache->widths.size() == widths.size() && cache->widest.size() >= widths.size()) {
    keeps_lines = true;
    for (size_t c = 0; c < widths.size(); ++c) {
      if (cache->widths[c] == widths[c]) continue;
      const float fits = std::min(table_cell_text_width(cache->widths[c], zoom()), text_widths[c]);
      if (cache->widest[c].first >= fits) recheck.emplace_back(c, fits);
    }
  }
  std::vector<std::vector<float>> natural;
  std::vector<size_t> lines;
  std::vector<TableViewportCache::ColumnTexts> columns;
  std::vector<std::vector<uint32_t>> text_ids;
  std::vector<std::pair<float, size_t>> widest;
  if (same_type) {
    natural = std::move(cache->natural_widths);
    columns = std::move(cache->column_texts);
    text_ids = std::move(cache->text_ids);
    widest = std::move(cache->widest);
  }
  if (keeps_lines) lines = std::move(cache->row_lines);
  // The natural widths measured again (and those of rows gone) leave the
  // widest of their column; the widest is looked for again in a column
  // whose last widest cell left.
  const bool widest_kept = same_type && !widest.empty();
  std::vector<std::pair<size_t, float>> left;
  const auto leaves = [&](const std::vector<float>& row) {
    for (size_t c = 0; c < row.size(); ++c) left.emplace_back(c, row[c]);
  };
  if (widest_kept) {
    for (size_t r = stamps.size(); r < natural.size(); ++r) leaves(natural[r]);
    for (size_t r = 0; r < stamps.size() && r < natural.size(); ++r)
      if (!kept[r]) leaves(natural[r]);
  }
  natural.resize(stamps.size());
  lines.resize(stamps.size(), 1);
  text_ids.resize(stamps.size());
  for (size_t r = 0; r < stamps.size(); ++r)
    if (!kept[r] || text_ids[r].size() != table().table_rows[r].size())
      text_ids[r].assign(table().table_rows[r].size(), TableViewportCache::kNoText);
  std::unordered_map<std::string_view, float> measured;
  {
    std::vector<std::pair<std::string_view, std::string>> pending;
    for (size_t r = 0; r < stamps.size(); ++r) {
      if (kept[r]) continue;
      natural[r].clear();
      natural[r].reserve(table().table_rows[r].size());
      for (size_t c = 0; c < table().table_rows[r].size(); ++c) {
        std::string shown = shown_text(r, c);
        float width = 0;
        if (shown.find('\n') != std::string::npos) width = kManyLines;
        else if (shown.empty()) width = 0;
        else if (const auto bound = width_bound(shown)) width = *bound;
        else if (auto [at, fresh] = measured.try_emplace(cell_key(r, c), kToShape); fresh) {
          width = kToShape;
          pending.emplace_back(at->first, std::move(shown));
        } else {
          width = kToShape;
        }
        natural[r].push_back(width);
      }
    }
    constexpr size_t kBatch = 2048;
    for (size_t from = 0; from < pending.size(); from += kBatch) {
      const size_t to = std::min(pending.size(), from + kBatch);
      std::string joined;
      for (size_t k = from; k < to; ++k) {
        if (k > from) joined += '\n';
        joined += pending[k].second;
      }
      const auto lines = shape(joined, std::nullopt);
      for (size_t k = from; k < to; ++k)
        measured[pending[k].first] =
            lines && lines->size() == to - from ? (*lines)[k - from]->width : one_line_width(pending[k].second);
    }
    if (!pending.empty())
      for (size_t r = 0; r < stamps.size(); ++r)
        if (!kept[r])
          for (size_t c = 0; c < natural[r].size(); ++c)
            if (natural[r][c] == kToShape) natural[r][c] = measured.at(cell_key(r, c));
  }
  const auto take = [&](size_t c, float w) {
    if (c >= widest.size()) widest.resize(c + 1, {-kManyLines, 0});
    if (w > widest[c].first) widest[c] = {w, 1};
    else if (w == widest[c].first) ++widest[c].second;
  };
  if (!widest_kept) {
    widest.clear();
    for (const auto& row : natural)
      for (size_t c = 0; c < row.size(); ++c) take(c, row[c]);
  } else {
    for (size_t r = 0; r < stamps.size(); ++r)
      if (!kept[r])
        for (size_t c = 0; c < natural[r].size(); ++c) take(c, natural[r][c]);
    std::vector<char> lost(widest.size());
    for (const auto& [c, w] : left)
      if (c < widest.size() && w == widest[c].first && --widest[c].second == 0) lost[c] = 1;
    for (size_t c = 0; c < lost.size(); ++c) {
      if (!lost[c]) continue;
      widest[c] = {-kManyLines, 0};
      for (const auto& row : natural)
        if (c < row.size()) take(c, row[c]);
    }
  }
  // Cells of equal text in one column wrap alike: laid out once per column
  // (a text is known by its number in its column once it was laid out).
  if (columns.size() < widths.size()) columns.resize(widths.size());
  std::vector<std::vector<size_t>> wrapped(widths.size());
  const auto cell_lines = [&](size_t r, size_t c, float natural) -> size_t {
    if (c < text_widths.size() && natural < text_widths[c]) return 1;
    if (c >= wrapped.size()) return line_count(r, c, natural);
    uint32_t& id = text_ids[r][c];
    TableViewportCache::ColumnTexts& column = columns[c];
    if (id == TableViewportCache::kNoText) {
      const std::string_view key = cell_key(r, c);
      auto at = column.ids.find(key);
      if (at == column.ids.end()) {
        at = column.ids.emplace(std::string(key), static_cast<uint32_t>(column.texts.size())).first;
        column.texts.push_back(&at->first);
      }
      id = at->second;
    }
    auto& known = wrapped[c];
    if (known.size() <= id) known.resize(column.texts.size(), 0);
    if (known[id] == 0) known[id] = line_count_of(*column.texts[id], c, natural);
    return known[id];
  };
  for (size_t r = 0; r < stamps.size(); ++r) {
    const std::vector<float>& row = natural[r];
    if (kept[r] && keeps_lines &&
        std::none_of(recheck.begin(), recheck.end(), [&](const auto& at) {
          return at.first < row.size() && row[at.first] >= at.second;
        }))
      continue;
    size_t most = 1;
    for (size_t c = 0; c < table().table_rows[r].size(); ++c) {
      const size_t n = cell_lines(r, c, row[c]);
      most = c == 0 ? n : std::max(most, n);
    }
    lines[r] = most;
  }
  auto offsets =
      std::make_shared<const std::vector<float>>(table_viewport::row_offsets(lines, style.line_height, zoom()));
  table().table_viewport_cache =
      TableViewportCache{widths,           style,           zoom(),        dark(),
                         std::move(stamps), std::move(natural), std::move(widest), std::move(lines),
                         offsets,          std::move(columns), std::move(text_ids)};
  return offsets;
}

bool BlockEditor::is_large_table() const {
  if (block_type.kind != K::Table) return false;
  size_t cells = block_type.headers().size();
  for (const auto& row : block_type.rows()) cells += row.size();
  return cells > kLargeTableCells;
}

std::optional<nd::BlockType> BlockEditor::table_row_range(size_t a, size_t b, const ui::App& app) const {
  if (block_type.kind != K::Table) return std::nullopt;
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
  if (!table().table_rows.empty()) {
    const auto texts = [&](const std::vector<ui::Entity<text_input::TextInput>>& row) {
      std::vector<std::string> out;
      out.reserve(row.size());
      for (const auto& cell : row) out.push_back(cell.read(app).text);
      return out;
    };
    headers = texts(table().table_rows[0]);
    for (size_t r = a; r < b && r + 1 < table().table_rows.size(); ++r)
      rows.push_back(texts(table().table_rows[r + 1]));
  } else {
    headers = block_type.headers();
    const auto& all = block_type.rows();
    for (size_t r = a; r < b && r < all.size(); ++r) rows.push_back(all[r]);
  }
  return nd::BlockType::table(std::move(headers), std::move(rows), block_type.alignments());
}

// ---- The grid ----

void subscribe_table_row(BlockEditor& e, size_t row, ui::Context<BlockEditor>& cx) {
  if (row >= e.table().table_rows.size() || row >= e.table().table_row_slots.size() || e.table().table_row_slots[row])
    return;
  auto slot = std::make_shared<size_t>(row);
  e.table().table_row_slots[row] = slot;
  for (const auto& cell : e.table().table_rows[row])
    e.table().table_cell_subscriptions.push_back(cx.subscribe<text_input::TextInputEvent>(
        cell, [slot](BlockEditor& b, const ui::Entity<text_input::TextInput>&, const text_input::TextInputEvent& ev,
                     ui::Context<BlockEditor>& c) { b.on_table_cell_event(*slot, ev, c); }));
}

void BlockEditor::rebuild_table_cells(ui::Context<BlockEditor>& cx) {
  table().table_cell_layout.reset();
  table().table_viewport_cache.reset();
  table().column_width_cache.reset();
  table().table_cell_subscriptions.clear();
  table().table_row_slots.clear();
  table().table_row_stamps.clear();
  table().table_rows_shared.reset();
  table().table_rows.clear();
  table().typed_table_rows.emplace();
  if (block_type.kind != K::Table) return;
  const float available = table_available_width();
  // The cells' weights are kept for the column widths of later renders.
  std::vector<std::vector<float>> weights;
  weights.reserve(block_type.rows().size() + 1);
  std::unordered_map<std::string_view, float> known;
  weights.push_back(row_weights(block_type.headers(), known));
  for (const auto& cells : block_type.rows()) weights.push_back(row_weights(cells, known));
  const std::vector<float> widths = widths_of(weights, available);
  const TextStyle style = text_style();
  const std::string family = resolve_font_family(style.font_family);
  const auto& alignments = block_type.alignments();
  const bool locked = read_only, dark_cells = dark();
  const float z = zoom();
  const auto row_of = [&](const std::vector<std::string>& cells, bool header) {
    std::vector<ui::Entity<text_input::TextInput>> row;
    row.reserve(cells.size());
    for (size_t c = 0; c < cells.size(); ++c)
      row.push_back(cx.app().new_entity<text_input::TextInput>([&](ui::Context<text_input::TextInput>& ic) {
        text_input::TextInput input(ic, header ? "Header" : "", cells[c]);
        input.table_cell = true;
        input.focus_only_selection = true;
        input.dark = dark_cells;
        input.read_only = locked;
        input.font_family = family;
        input.fixed_width = table_cell_text_width(c < widths.size() ? widths[c] : 0, z);
        input.alignment = cell_alignment(alignments, c);
        input.line_height_override = style.line_height;
        return input;
      }));
    return row;
  };
  table().table_rows.reserve(block_type.rows().size() + 1);
  table().table_rows.push_back(row_of(block_type.headers(), true));
  for (const auto& cells : block_type.rows()) table().table_rows.push_back(row_of(cells, false));
  // A large table's rows are listened to once the viewport builds them (a
  // cell reports typing only once it is drawn with the focus).
  table().table_row_slots.assign(table().table_rows.size(), nullptr);
  if (!is_large_table())
    for (size_t r = 0; r < table().table_rows.size(); ++r) subscribe_table_row(*this, r, cx);
  table().column_width_cache = ColumnWidthCache{widths, available, table_stamps(), std::move(weights)};
  cx.notify();
}

void BlockEditor::sync_table_cells(ui::Context<BlockEditor>& cx) {
  if (block_type.kind != K::Table || table().table_rows.empty()) return;
  // Compared in place first: a table already in step is not copied.
  const auto& headers = block_type.headers();
  const auto& body = block_type.rows();
  bool same = table().table_rows.size() == body.size() + 1;
  for (size_t r = 0; same && r < table().table_rows.size(); ++r) {
    const auto& want = r == 0 ? headers : body[r - 1];
    same = table().table_rows[r].size() == want.size();
    for (size_t c = 0; same && c < want.size(); ++c) same = table().table_rows[r][c].read(cx.app()).text == want[c];
  }
  if (same) return;
  auto t = table_row_range(0, table().table_rows.size() - 1, cx.app());
  if (t->headers() == block_type.headers() && t->rows() == block_type.rows()) return;
  block_type.set_headers(t->headers());
  block_type.set_rows(t->rows());
}

void BlockEditor::on_table_cell_event(size_t row, text_input::TextInputEvent event, ui::Context<BlockEditor>& cx) {
  switch (event) {
    case text_input::TextInputEvent::Changed:
      touch_table_row(row);
      if (table().typed_table_rows && std::find(table().typed_table_rows->begin(), table().typed_table_rows->end(),
                                                row) == table().typed_table_rows->end())
        table().typed_table_rows->push_back(row);
      cx.emit(BlockEditorEvent{TextChanged{}});
      cx.notify();
      break;
    case text_input::TextInputEvent::Submitted:
      if (!read_only && row + 1 == table().table_rows.size()) cx.emit(BlockEditorEvent{InsertParagraphBelow{}});
      break;
    default:
      break;
  }
}

std::optional<TableCell> BlockEditor::focused_table_cell(ui::Window& window) const {
  const TablePart* t = table_if_any();
  if (!t) return std::nullopt;
  const std::optional<ui::FocusId> focused = window.focused();
  if (!focused) return std::nullopt;
  const TableRows& rows = t->table_rows;
  // The active cell is the one that usually holds the focus.
  if (const auto& a = t->active_cell; a && a->first < rows.size() && a->second < rows[a->first].size() &&
                                      rows[a->first][a->second].read(window.app()).focus_handle.id() == *focused)
    return a;
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      if (rows[r][c].read(window.app()).focus_handle.id() == *focused) return TableCell{r, c};
  return std::nullopt;
}

// ---- Moving the caret ----

std::optional<BlockEditor::EnteredCell> BlockEditor::move_table_cell(float x, bool from_below, ui::Window& window,
                                                                     ui::Context<BlockEditor>& cx) {
  if (block_type.kind != K::Table) return std::nullopt;
  if (table().table_rows.empty()) rebuild_table_cells(cx);
  if (table().table_rows.empty()) return std::nullopt;
  const size_t row = from_below ? table().table_rows.size() - 1 : 0;
  const std::vector<float> widths = table_column_widths(cx.app());
  layout_table(widths, cx.app());
  lay_out_table_row(row, cx.app());
  const auto& cells = table().table_rows[row];
  if (cells.empty()) return std::nullopt;
  size_t column = cells.size() - 1;
  float edge = 0;
  for (size_t c = 0; c < cells.size() && c < widths.size(); ++c) {
    edge += widths[c];
    if (edge > x) {
      column = c;
      break;
    }
  }
  float left = 0;
  for (size_t c = 0; c < column && c < widths.size(); ++c) left += widths[c];
  const float w = column < widths.size() ? widths[column] : 0;
  const float inner_x = std::max(0.0f, x - left - table_cell_padding(w, zoom()));
  const TextStyle style = text_style();
  cells[column].update(cx.app(), [&](text_input::TextInput& input, ui::Context<text_input::TextInput>& c) {
    input.refresh_cell_layout(cell_metrics(style), c.app());
    input.last_bounds.reset();
    input.offset_on_adjacent_line(from_below ? -1 : 1, 0, inner_x, c);
    input.focus_handle.focus(window);
  });
  table().active_cell = TableCell{row, column};
  cx.notify();
  return EnteredCell{row, column, cells[column].read(cx.app()).focus_handle};
}

void BlockEditor::table_cell_at(int row_step, int column_step, ui::Window& window, ui::Context<BlockEditor>& cx) {
  const auto focused = focused_table_cell(window);
  if (!focused) {
    cx.propagate();
    return;
  }
  const auto [r, c] = *focused;
  const std::vector<float> widths = table_column_widths(cx.app());
  const float t = caret_x_in_cell(table().table_rows[r][c].read(cx.app()));
  const long target_row = static_cast<long>(r) + row_step;
  if (row_step != 0 && (target_row < 0 || target_row >= static_cast<long>(table().table_rows.size()))) {
    float x = 0;
    for (size_t k = 0; k < c && k < widths.size(); ++k) x += widths[k];
    x += table_cell_padding(c < widths.size() ? widths[c] : 0, zoom()) + t;
    if (row_step > 0) cx.emit(BlockEditorEvent{CaretExitDown{x}});
    else cx.emit(BlockEditorEvent{CaretExitUp{x}});
    return;
  }
  const long target_column = static_cast<long>(c) + column_step;
  if (target_row < 0 || target_column < 0) return;
  const auto& row = table().table_rows[static_cast<size_t>(target_row)];
  if (static_cast<size_t>(target_column) >= row.size()) return;
  const TextStyle style = text_style();
  lay_out_table_row(static_cast<size_t>(target_row), cx.app());
  row[static_cast<size_t>(target_column)].update(
      cx.app(), [&](text_input::TextInput& input, ui::Context<text_input::TextInput>& ic) {
        if (row_step != 0) {
          input.refresh_cell_layout(cell_metrics(style), ic.app());
          input.offset_on_adjacent_line(row_step > 0 ? 1 : -1, 0, t, ic);
        } else {
          input.offset_on_adjacent_line(0, column_step > 0 ? 1 : -1, 0, ic);
        }
        input.focus_handle.focus(window);
      });
  table().active_cell = TableCell{static_cast<size_t>(target_row), static_cast<size_t>(target_column)};
  cx.emit(BlockEditorEvent{TableCellFocused{static_cast<uint64_t>(target_row), static_cast<uint64_t>(target_column)}});
  cx.notify();
}

void BlockEditor::table_cell_enter(const ui::KeyDownEvent& event, ui::Window& window, ui::Context<BlockEditor>& cx) {
  const ui::Keystroke& k = event.keystroke;
  if (k.key == "tab" && !k.modifiers.control && !k.modifiers.platform && !k.modifiers.alt) {
    if (const auto focused = focused_table_cell(window)) {
      cx.stop_propagation();
      step_to_neighbour_cell(*focused, !k.modifiers.shift, window, cx);
    }
    return;
  }
  if (k.key != "enter" || !(k.modifiers.control || k.modifiers.platform)) return;
  const auto focused = focused_table_cell(window);
  if (!focused) return;
  cx.stop_propagation();
  if (read_only) return;
  table().active_cell = focused;
  TableAction action = TableAction::InsertRowBelow;
  if (k.modifiers.alt) action = k.modifiers.shift ? TableAction::InsertColumnLeft : TableAction::InsertColumnRight;
  else if (k.modifiers.shift) action = TableAction::InsertRowAbove;
  apply_table_action(action, window, cx);
}

void BlockEditor::step_to_neighbour_cell(TableCell from, bool forward, ui::Window& window,
                                         ui::Context<BlockEditor>& cx) {
  const TableRows& rows = table().table_rows;
  auto [r, c] = from;
  // The cell after (or before) this one in reading order; rows without
  // cells are passed over, and the ends of the table stay where they are.
  for (;;) {
    if (forward) {
      if (c + 1 < rows[r].size()) {
        ++c;
        break;
      }
      if (++r >= rows.size()) return;
      c = 0;
      if (!rows[r].empty()) break;
    } else {
      if (c > 0 && c <= rows[r].size()) {
        --c;
        break;
      }
      if (r == 0) return;
      --r;
      c = rows[r].size();
    }
  }
  lay_out_table_row(r, cx.app());
  // The cell's text is selected, as a table cell reached by Tab is in a word
  // processor: typing replaces it (a new table's "Header 2"), and an arrow key
  // keeps it and goes to either end.
  rows[r][c].update(cx.app(), [&](text_input::TextInput& input, ui::Context<text_input::TextInput>& ic) {
    input.select_all(ic);
    input.last_bounds.reset();
    input.focus_handle.focus(window);
  });
  table().active_cell = TableCell{r, c};
  cx.emit(BlockEditorEvent{TableCellFocused{static_cast<uint64_t>(r), static_cast<uint64_t>(c)}});
  cx.notify();
}

void BlockEditor::focus_table_cell(size_t row, size_t column, ui::Window& window, ui::Context<BlockEditor>& cx) {
  table().active_cell = TableCell{row, column};
  cx.emit(BlockEditorEvent{TableCellFocused{row, column}});
  if (row < table().table_rows.size() && column < table().table_rows[row].size())
    table().table_rows[row][column].update(cx.app(),
                                           [&](text_input::TextInput& input, ui::Context<text_input::TextInput>&) {
                                             input.last_bounds.reset();
                                             input.focus_handle.focus(window);
                                           });
  cx.notify();
}

}  // namespace block_editor
