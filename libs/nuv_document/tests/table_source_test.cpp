// Rewriting a table's source a row line at a time: the lines of a table,
// one line's cells rewritten in place, and reading a line back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nuv_document/table_source.h"

namespace nuv_document::table_source {
namespace {

TEST(TableSource, CellsAreRewrittenInPlace) {
  struct Case {
    const char* line;
    std::size_t column;
    const char* text;
    std::optional<std::string> out;
  } cases[] = {
      {"| pear   | x |", 0, "pears", "| pears   | x |"},
      {"|fig|  |", 1, "n", "|fig| n |"},
      {"|fig||", 1, "n", "|fig| n |"},
      {"a | b", 1, "c|d", "a | c\\|d"},
      {"| `a\\|b` | y |", 0, "`a|b`q", "| `a\\|b`q | y |"},
      {"| x |", 0, "  y  ", "| y |"},
      {"| x | y |", 0, "", "|  | y |"},
      {"| \u6f22\u5b57 | \U0001F600 |", 1, "\U0001F600!", "| \u6f22\u5b57 | \U0001F600! |"},
      {"| a | b |", 2, "z", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::pair<std::size_t, std::string_view> change{c.column, c.text};
    EXPECT_EQ(line_with_cells(c.line, std::span(&change, 1)), c.out) << c.line << " / " << c.text;
  }
  // Several cells of one line at once.
  const std::pair<std::size_t, std::string_view> both[] = {{0, "1"}, {2, "3"}};
  EXPECT_EQ(line_with_cells("|a|b|c|", both), "|1|b|3|");
  EXPECT_EQ(written_row_line(std::vector<std::string>{"", "a|b"}), "|  | a\\|b |");
}

TEST(TableSource, APaddedColumnKeepsItsWidth) {
  const std::vector<std::string_view> padded{"| Name  | Qty |", "|-------|----:|", "| pear  |  12 |"};
  const auto widths = padded_widths(padded);
  EXPECT_EQ(widths, (std::vector<std::optional<std::size_t>>{7, 5}));
  struct Case {
    const char* line;
    std::size_t column;
    const char* text;
    const char* out;
  } cases[] = {
      {"| fig   |   3 |", 0, "figs", "| figs  |   3 |"},     // shorter and longer texts keep the width
      {"| fig   |   3 |", 0, "f", "| f     |   3 |"},
      {"| fig   |   3 |", 1, "120", "| fig   | 120 |"},     // padded on the left stays so
      {"| fig   |   3 |", 0, "apricots", "| apricots |   3 |"},  // too wide: one space each side
      {"| fig |  3 |", 0, "date", "| date  |  3 |"},        // a ragged row is evened out
      {"|       |   3 |", 0, "kiwi", "| kiwi  |   3 |"},
      {"| fig   |   3 |", 0, "\u00e9t\u00e9", "| \u00e9t\u00e9   |   3 |"},  // characters, not bytes
  };
  for (const Case& c : cases) {
    const std::pair<std::size_t, std::string_view> change{c.column, c.text};
    EXPECT_EQ(line_with_cells(c.line, std::span(&change, 1), widths), c.out) << c.line << " / " << c.text;
  }
  // Lines that disagree, or a single line, give no width.
  const std::vector<std::string_view> uneven{"| a | bb |", "|---|---|", "| ccc | d |"};
  EXPECT_EQ(padded_widths(uneven), (std::vector<std::optional<std::size_t>>{std::nullopt, std::nullopt}));
  EXPECT_TRUE(padded_widths(std::span(padded).first(1)).empty());
  // No closing pipe: the last cell is left as it is.
  const std::vector<std::string_view> open_ended{"a   | b", "----|--", "c   | d"};
  EXPECT_EQ(padded_widths(open_ended), (std::vector<std::optional<std::size_t>>{4, std::nullopt}));
}

TEST(TableSource, LinesOfATable) {
  const std::string doc = "Intro\n\n| a |\n|---|\n| 1 |\n| 2 |\n\nTail\n";
  const TextRange block{doc.find('|'), doc.find("\n\nTail") + 1};
  const auto lines = table_lines(doc, block, 2);
  ASSERT_TRUE(lines);
  const auto text = [&](TextRange r) { return doc.substr(r.start, r.end - r.start); };
  EXPECT_EQ(text(lines->row(0)), "| a |");
  EXPECT_EQ(text(lines->delimiter), "|---|");
  EXPECT_EQ(text(lines->row(2)), "| 2 |");
  EXPECT_FALSE(table_lines(doc, block, 3));
  EXPECT_FALSE(table_lines(doc, {block.start + 1, block.end}, 2));  // not at a line start

  // Behind the markers of a quote or a list item, which each further line
  // repeats (an item's marker as blanks); a line without them ends the match.
  struct Contained {
    std::string doc;
    std::optional<std::string> continuation;
  } contained[] = {
      {"> | a |\n> |---|\n> | 1 |\n", "> "},
      {"- | a |\n  |---|\n  | 1 |\n", "  "},
      {"> 10. | a |\n>     |---|\n>     | 1 |\n", ">     "},
      {"> | a |\n|---|\n> | 1 |\n", std::nullopt},
      {"x | a |\n|---|\n| 1 |\n", std::nullopt},
  };
  for (const Contained& k : contained) {
    SCOPED_TRACE(k.doc);
    const std::size_t at = k.doc.find('|');
    const auto found = table_lines(k.doc, {at, k.doc.size()}, 1);
    ASSERT_EQ(found.has_value(), k.continuation.has_value());
    if (!found) continue;
    EXPECT_EQ(found->continuation, *k.continuation);
    EXPECT_EQ(k.doc.substr(found->header.start, found->header.end - found->header.start), "| a |");
    EXPECT_EQ(k.doc.substr(found->delimiter.start, found->delimiter.end - found->delimiter.start), "|---|");
    EXPECT_EQ(k.doc.substr(found->body[0].start, found->body[0].end - found->body[0].start), "| 1 |");
  }
  EXPECT_EQ(lines->continuation, "");

  const std::string crlf = "| a |\r\n|---|\r\n| 1 |\r\n";
  const auto c = table_lines(crlf, {0, crlf.size()}, 1);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->line_ending, "\r\n");
  EXPECT_EQ(crlf.substr(c->body[0].start, c->body[0].end - c->body[0].start), "| 1 |");
}

TEST(TableSource, LinesReadBackUnderTheirHeader) {
  const std::vector<BlockAlignment> alignments{BlockAlignment::None, BlockAlignment::Right};
  const auto row = read_row("| a | b |", "|---|--:|", "| 1 | x\\|y |", "", alignments, kExtendedMode);
  ASSERT_TRUE(row && row->row);
  EXPECT_EQ(*row->row, (std::vector<std::string>{"1", "x|y"}));
  EXPECT_TRUE(same_cells(*row->row, std::vector<std::string>{" 1", "x|y "}));
  EXPECT_FALSE(same_cells(*row->row, std::vector<std::string>{"1"}));
  // A line that starts another block, or other alignments, do not read as the row.
  EXPECT_FALSE(read_row("| a | b |", "|---|--:|", "> q", "", alignments, kExtendedMode));
  EXPECT_FALSE(read_row("| a | b |", "|---|---|", "| 1 | 2 |", "", alignments, kExtendedMode));
  // A header line alone.
  const auto header = read_row("| c | d |", "|---|--:|", std::nullopt, "", alignments, kExtendedMode);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->headers, (std::vector<std::string>{"c", "d"}));
  EXPECT_FALSE(header->row);
  // References in a cell resolve against the definitions of the document,
  // given as text or as the document's parse.
  const ParsedDocument doc = parse_markdown_with_mode("Text\n\n[r]: /u\n", kExtendedMode);
  for (const auto& read : {read_row("| a | b |", "|---|--:|", "| [x][r] | 2 |", "[r]: /u\n", alignments, kExtendedMode),
                           read_row("| a | b |", "|---|--:|", "| [x][r] | 2 |", doc, alignments, kExtendedMode)}) {
    ASSERT_TRUE(read && read->row);
    EXPECT_EQ(read->row->front(), "[x](/u)");
  }
}

}  // namespace
}  // namespace nuv_document::table_source
