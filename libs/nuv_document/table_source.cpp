#include "nuv_document/table_source.h"

#include <algorithm>
#include <cstring>

#include "nuv_document/source_edit.h"
#include "nuv_document/table_inline.h"

namespace nuv_document::table_source {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<TableLines> table_lines(std::string_view source, TextRange block, std::size_t body_rows) {
  if (block.start > block.end || block.end > source.size()) return std::nullopt;
  // The table starts its line, behind at most its indentation, or behind the
  // markers of the quotes and list items it stands in: its further lines
  // then each start with those markers as they continue (a quote's as they
  // stand, an item's marker as blanks), and a line is taken from after them.
  std::size_t start = block.start;
  while (start > 0 && is_blank(source[start - 1])) --start;
  std::string continuation;
  if (start > 0 && source[start - 1] != '\n') {
    const std::size_t line = source.rfind('\n', block.start - 1);
    start = line == std::string_view::npos ? 0 : line + 1;
    for (char c : source.substr(start, block.start - start)) {
      if (c == '>' || is_blank(c)) continuation += c;
      else if (std::strchr("-*+.)0123456789", c) != nullptr) continuation += ' ';
      else return std::nullopt;
    }
    start = block.start;
  }
  std::size_t end = block.end;
  if (end > start && source[end - 1] == '\n') --end;
  if (end > start && source[end - 1] == '\r') --end;
  TableLines out;
  out.body.reserve(body_rows);
  const char* data = source.data();
  std::size_t at = start, count = 0;
  while (true) {
    const void* found = std::memchr(data + at, '\n', end - at);
    std::size_t stop = found ? static_cast<std::size_t>(static_cast<const char*>(found) - data) : end;
    std::size_t line_end = stop > at && source[stop - 1] == '\r' ? stop - 1 : stop;
    TextRange line{at, line_end};
    if (count == 0) {
      out.header = line;
      if (found) out.line_ending = line_end < stop ? "\r\n" : "\n";
    } else if (count == 1) {
      out.delimiter = line;
    } else if (out.body.size() < body_rows) {
      out.body.push_back(line);
    } else {
      return std::nullopt;
    }
    ++count;
    if (!found) break;
    at = stop + 1;
    if (!continuation.empty()) {
      if (end - at < continuation.size() || source.substr(at, continuation.size()) != continuation)
        return std::nullopt;
      at += continuation.size();
    }
  }
  out.continuation = std::move(continuation);
  if (count != body_rows + 2) return std::nullopt;
  return out;
}

std::vector<CellSpan> cell_spans(std::string_view line) {
  std::vector<CellSpan> out;
  std::size_t at = 0;
  while (at < line.size() && is_blank(line[at])) ++at;
  if (at < line.size() && line[at] == '|') ++at;
  const auto add = [&](std::size_t from, std::size_t to) {
    std::size_t a = from, b = to;
    while (a < b && is_blank(line[a])) ++a;
    while (b > a && is_blank(line[b - 1])) --b;
    out.push_back({{from, to}, {a, b}});
  };
  std::size_t from = at;
  for (std::size_t i = at; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == '|') {
      add(from, i);
      from = i + 1;
    }
  }
  // What follows the last pipe is a cell unless it is blank.
  if (!trimmed(line.substr(from)).empty() || from == at) add(from, line.size());
  return out;
}

namespace {

// Characters, not bytes: a padded column lines up in a text editor.
std::size_t char_count(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

bool closed_by_pipe(std::string_view line, const CellSpan& span) {
  return span.segment.end < line.size() && line[span.segment.end] == '|';
}

}  // namespace

std::vector<std::optional<std::size_t>> padded_widths(std::span<const std::string_view> lines) {
  std::vector<std::optional<std::size_t>> out;
  if (lines.size() < 2) return out;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::vector<CellSpan> spans = cell_spans(lines[k]);
    if (k == 0) out.resize(spans.size());
    if (spans.size() < out.size()) out.resize(spans.size());
    for (std::size_t c = 0; c < out.size(); ++c) {
      const CellSpan& span = spans[c];
      const std::size_t width =
          char_count(lines[k].substr(span.segment.start, span.segment.end - span.segment.start));
      if (!closed_by_pipe(lines[k], span) || (k > 0 && out[c] != width)) out[c].reset();
      else if (k == 0) out[c] = width;
    }
    // An uneven table is known as such after a line or two.
    if (std::ranges::none_of(out, [](const auto& w) { return w.has_value(); })) break;
  }
  return out;
}

std::optional<std::string> line_with_cells(std::string_view line,
                                           std::span<const std::pair<std::size_t, std::string_view>> cells,
                                           std::span<const std::optional<std::size_t>> widths) {
  std::vector<std::pair<std::size_t, std::string>> written;
  written.reserve(cells.size());
  for (const auto& [column, text] : cells) written.emplace_back(column, escape_table_cell(trimmed(text)));
  return line_with_written_cells(line, written, widths);
}

std::optional<std::string> line_with_written_cells(std::string_view line,
                                                   std::span<const std::pair<std::size_t, std::string>> cells,
                                                   std::span<const std::optional<std::size_t>> widths) {
  const std::vector<CellSpan> spans = cell_spans(line);
  std::vector<std::pair<std::size_t, std::string_view>> order;
  order.reserve(cells.size());
  for (const auto& [column, text] : cells) order.emplace_back(column, text);
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::string out(line);
  for (const auto& [column, text] : order) {
    if (column >= spans.size()) return std::nullopt;
    const CellSpan& span = spans[column];
    const std::string_view written = text;
    const bool blank = span.content.start == span.content.end;
    // The padding as written: a blank cell counts as padded on the right.
    const std::size_t lead = blank ? std::min<std::size_t>(1, span.segment.end - span.segment.start)
                                   : span.content.start - span.segment.start;
    const std::size_t trail = blank ? span.segment.end - span.segment.start - lead : span.segment.end - span.content.end;
    if (column < widths.size() && widths[column] && closed_by_pipe(line, span)) {
      // A padded column: the cell takes the column's width again, the
      // padding on the side it was on (before the text in a column padded on
      // the left); a text too wide for the column keeps one space each side.
      const std::size_t width = *widths[column], used = char_count(written);
      const bool left_padded = !blank && lead > trail;
      const std::size_t fixed = left_padded ? trail : lead;     // the side kept as written
      const std::size_t least = left_padded ? 1 : std::min<std::size_t>(trail, 1);
      std::size_t before = std::min<std::size_t>(lead, 1), after = std::min<std::size_t>(trail, 1);
      if (used + fixed + least <= width) {
        before = left_padded ? width - used - fixed : fixed;
        after = left_padded ? fixed : width - used - fixed;
      }
      out.replace(span.segment.start, span.segment.end - span.segment.start,
                  std::string(before, ' ').append(written).append(after, ' '));
      continue;
    }
    if (blank) {
      if (written.empty()) continue;
      std::string spaced(1, ' ');
      spaced.append(written).append(1, ' ');
      out.replace(span.segment.start, span.segment.end - span.segment.start, spaced);
    } else {
      out.replace(span.content.start, span.content.end - span.content.start, written);
    }
  }
  return out;
}

namespace {

// Text placed into a cell with every pipe escaped: those the inline writer
// escaped already (behind an odd number of backslashes) as they are.
std::string with_pipes_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  std::size_t backslashes = 0;
  for (char c : text) {
    if (c == '|' && backslashes % 2 == 0) out += '\\';
    backslashes = c == '\\' ? backslashes + 1 : 0;
    out += c;
  }
  return out;
}

// The texts of a cell whose source text is `content`, read as `was` and now
// `now`, with the bytes the edit did not touch as `content` has them: the
// edit of the cell's plain text placed as a paragraph's is. Over the bytes
// it replaces stand first the bytes typed into the cell's Markdown (what
// changed from `was` to `now`), then the new plain text as the inline writer
// escapes it; a pipe is escaped in both. Each once, in the order to try them.
std::vector<std::string> kept_cell_texts(std::string_view content, std::string_view was, std::string_view now) {
  std::vector<std::string> out;
  if (content.empty()) return out;
  was = trimmed(was);
  now = trimmed(now);
  const BlockData old_cell = table_inline::cell_inline_runs(was);
  const BlockData new_cell = table_inline::cell_inline_runs(now);
  std::vector<source_document::TextPatch> patches = source_document::kept_runs_patches(content, old_cell, new_cell);
  if (auto kept = source_document::kept_bytes_patch(content, old_cell, new_cell))
    patches.insert(patches.begin(), std::move(*kept));
  // A line break cannot stand in a row line: typed so, only the plain text's
  // way is tried.
  const auto [same_start, same_end] = source_document::common_ends(was, now);
  const std::string_view typed = now.substr(same_start, now.size() - same_end - same_start);
  const bool typed_fits = typed.find_first_of("\r\n") == std::string_view::npos;
  const auto add = [&](const source_document::TextPatch& patch, std::string_view text) {
    std::string cell(content.substr(0, patch.start));
    cell += with_pipes_escaped(text);
    cell += content.substr(patch.end);
    if (std::ranges::find(out, cell) == out.end()) out.push_back(std::move(cell));
  };
  for (const source_document::TextPatch& patch : patches) {
    if (typed_fits) add(patch, typed);
    add(patch, patch.text);
  }
  return out;
}

}  // namespace

std::vector<std::string> lines_with_edited_cells(std::string_view line, std::span<const CellEdit> cells,
                                                 std::span<const std::optional<std::size_t>> widths) {
  std::vector<std::string> out;
  const auto add = [&](std::optional<std::string> written) {
    if (written && std::ranges::find(out, *written) == out.end()) out.push_back(std::move(*written));
  };
  const std::vector<CellSpan> spans = cell_spans(line);
  std::vector<std::vector<std::string>> kept(cells.size());
  std::size_t tries = 0;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    if (cells[k].column >= spans.size()) return out;
    const TextRange content = spans[cells[k].column].content;
    kept[k] = kept_cell_texts(line.substr(content.start, content.end - content.start), cells[k].was, cells[k].now);
    tries = std::max(tries, kept[k].size());
  }
  // The n-th way of each cell (its last once it has no more): typing
  // changes one cell, whose ways these are.
  for (std::size_t n = 0; n < tries; ++n) {
    std::vector<std::pair<std::size_t, std::string>> written;
    written.reserve(cells.size());
    for (std::size_t k = 0; k < cells.size(); ++k)
      written.emplace_back(cells[k].column, kept[k].empty() ? escape_table_cell(trimmed(cells[k].now))
                                                            : kept[k][std::min(n, kept[k].size() - 1)]);
    add(line_with_written_cells(line, written, widths));
  }
  std::vector<std::pair<std::size_t, std::string_view>> anew;
  anew.reserve(cells.size());
  for (const CellEdit& cell : cells) anew.emplace_back(cell.column, cell.now);
  add(line_with_cells(line, anew, widths));
  return out;
}

std::string written_row_line(std::span<const std::string> cells) {
  std::string out = "| ";
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += " | ";
    out += escape_table_cell(cells[i]);
  }
  out += " |";
  return out;
}

namespace {

std::optional<ReadRow> read_parsed_row(std::string_view header_line, std::string_view delimiter_line,
                                       std::optional<std::string_view> row_line, std::string_view definitions,
                                       const ParsedDocument* document, std::span<const BlockAlignment> alignments,
                                       ParseMode mode) {
  std::string text;
  text.reserve(header_line.size() + delimiter_line.size() + (row_line ? row_line->size() : 0) + definitions.size() +
               8);
  text.append(header_line).append("\n").append(delimiter_line).append("\n");
  if (row_line) text.append(*row_line).append("\n");
  if (!definitions.empty()) text.append("\n").append(definitions);
  ParsedDocument doc = document ? detail::parse_part_of(text, mode, *document) : parse_markdown_with_mode(text, mode);
  if (doc.blocks.size() != 1 || doc.blocks[0].block_type.kind != BlockType::Kind::Table) return std::nullopt;
  const BlockType& t = doc.blocks[0].block_type;
  if (t.rows().size() != (row_line ? 1u : 0u) || !std::ranges::equal(t.alignments(), alignments)) return std::nullopt;
  ReadRow out;
  out.headers = t.headers();
  if (row_line) out.row = t.rows().front();
  return out;
}

}  // namespace

std::optional<ReadRow> read_row(std::string_view header_line, std::string_view delimiter_line,
                                std::optional<std::string_view> row_line, std::string_view definitions,
                                std::span<const BlockAlignment> alignments, ParseMode mode) {
  return read_parsed_row(header_line, delimiter_line, row_line, definitions, nullptr, alignments, mode);
}

std::optional<ReadRow> read_row(std::string_view header_line, std::string_view delimiter_line,
                                std::optional<std::string_view> row_line, const ParsedDocument& document,
                                std::span<const BlockAlignment> alignments, ParseMode mode) {
  return read_parsed_row(header_line, delimiter_line, row_line, {}, &document, alignments, mode);
}

bool same_cells(std::span<const std::string> read, std::span<const std::string> wanted) {
  if (read.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < read.size(); ++i)
    if (read[i] != trimmed(wanted[i])) return false;
  return true;
}

}  // namespace nuv_document::table_source
