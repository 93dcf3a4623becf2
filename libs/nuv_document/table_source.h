// Editing a table's Markdown one row line at a time: where the lines of a
// table sit in its source, where each cell's text sits in a row line, a row
// line with some cells rewritten (every other byte kept), and the check that
// such a line reads back as the intended cells.
//
// A table's source is its header line, its delimiter line and one line per
// body row, so a change to the cells of one row, or a row added, removed or
// moved, touches only those lines; the rest of the file stays byte for byte.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nuv_document/block.h"
#include "nuv_document/lib.h"

namespace nuv_document::table_source {

// The lines of a table block, each without its line ending, as ranges of
// the whole source.
struct TableLines {
  TextRange header;
  TextRange delimiter;
  std::vector<TextRange> body;
  std::string_view line_ending = "\n";  // the ending of the table's first line
  // What each line after the first starts with in front of the table's own
  // text: the markers of the quotes and list items the table stands in
  // (empty for a table at the top level, whose lines hold their indentation).
  std::string continuation;

  // Grid row 0 is the header line, grid row k the line of body row k - 1.
  TextRange row(std::size_t grid_row) const { return grid_row == 0 ? header : body[grid_row - 1]; }
};

// The lines of the table whose source is `block` in `source`; none unless
// the block starts a line (behind its indentation or its containers' markers,
// which each further line repeats) and holds exactly `body_rows` + 2 lines.
std::optional<TableLines> table_lines(std::string_view source, TextRange block, std::size_t body_rows);

// One cell of a row line: the stretch between its separators and, inside
// it, its text without the spaces and tabs around it (offsets in the line).
struct CellSpan {
  TextRange segment;
  TextRange content;
};

// The cells of a row line, split at the pipes that are not escaped.
std::vector<CellSpan> cell_spans(std::string_view line);

// The width in characters between the pipes of each column on which all of
// `lines` agree (a table padded to even columns); none for a column where
// they differ, where one of them has no closing pipe, or for fewer than two
// lines.
std::vector<std::optional<std::size_t>> padded_widths(std::span<const std::string_view> lines);

// The line with the given cells (column, new text) written in place of
// theirs, escaped as the writer escapes cells and without the spaces around
// them; none when the line has no such column. An empty cell's text is
// written between single spaces. Where `widths` gives a column a width that
// the new text fits in, the cell is padded to it (on the side its padding
// was on); a text too wide for it keeps one space of padding.
std::optional<std::string> line_with_cells(std::string_view line,
                                           std::span<const std::pair<std::size_t, std::string_view>> cells,
                                           std::span<const std::optional<std::size_t>> widths = {});

// The same with each cell's text given as it is to stand in the line
// (escaped already), for texts that keep the bytes of the source.
std::optional<std::string> line_with_written_cells(std::string_view line,
                                                   std::span<const std::pair<std::size_t, std::string>> cells,
                                                   std::span<const std::optional<std::size_t>> widths = {});

// A cell typed in: its column, and its Markdown before and now.
struct CellEdit {
  std::size_t column = 0;
  std::string_view was;
  std::string_view now;
};

// The line with the edited cells written in, in the order to try them: first
// lines in which each cell keeps the bytes of its text that the edit did not
// touch (its escapes, character references and run delimiters as the source
// writes them; a pipe typed is escaped), then the line of line_with_cells,
// each cell as the writer writes it. Which one reads back as the edited cells
// is for the caller to find. Empty when the line has no such column.
std::vector<std::string> lines_with_edited_cells(std::string_view line, std::span<const CellEdit> cells,
                                                 std::span<const std::optional<std::size_t>> widths = {});

// A new row line as the writer writes it.
std::string written_row_line(std::span<const std::string> cells);

// The cells a row line reads as, under `header_line` and `delimiter_line`
// (a header line alone when `row_line` is none), in `mode`, with the
// document's link definitions after the table. None unless the lines read
// as one table with exactly `columns` header cells and `alignments`.
struct ReadRow {
  std::vector<std::string> headers;
  std::optional<std::vector<std::string>> row;
};
std::optional<ReadRow> read_row(std::string_view header_line, std::string_view delimiter_line,
                                std::optional<std::string_view> row_line, std::string_view definitions,
                                std::span<const BlockAlignment> alignments, ParseMode mode);

// The same with the link definitions of `document`, the parse of the
// document the table stands in, looked up in its index.
std::optional<ReadRow> read_row(std::string_view header_line, std::string_view delimiter_line,
                                std::optional<std::string_view> row_line, const ParsedDocument& document,
                                std::span<const BlockAlignment> alignments, ParseMode mode);

// Whether the read cells are the wanted ones: equal once the spaces and
// tabs around each wanted cell are dropped (a cell is read without them).
bool same_cells(std::span<const std::string> read, std::span<const std::string> wanted);

// `text` without the spaces and tabs at its ends.
std::string_view trimmed(std::string_view text);

}  // namespace nuv_document::table_source
