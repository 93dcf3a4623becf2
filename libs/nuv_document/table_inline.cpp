/*
 * Turns a table cell's Markdown into one paragraph of plain text with style ranges. Cells of plain
 * words are recognised by their characters and taken over unparsed; the others go through the
 * Markdown parser behind a short lead-in, which is cut off again afterwards.
 */
#include "nuv_document/table_inline.h"

#include "nuv_document/lib.h"

namespace nuv_document::table_inline {

std::vector<BlockData> parse_cell(std::string_view markdown) {
  return parse_markdown_with_mode(markdown, kAlignedMode).blocks;
}

bool reads_as_itself(std::string_view cell) {
  // Blanks at the ends are left to the parser, which may drop them.
  if (cell.empty() || cell.front() == ' ' || cell.back() == ' ') return false;
  char previous = 0;
  for (const char ch : cell) {
    const bool word = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    const bool mark = ch == ' ' || ch == ',' || ch == '.' || ch == '-' || ch == '%' || ch == '+' || ch == '(' ||
                      ch == ')' || ch == '/' || ch == '#' || ch == '?' || ch == ';' || ch == '=';
    if (!word && !mark) return false;
    // Runs of spaces, dashes or dots are left to the parser.
    if (mark && ch == previous && (ch == ' ' || ch == '-' || ch == '.')) return false;
    previous = ch;
  }
  for (std::size_t at = cell.find('.'); at != std::string_view::npos; at = cell.find('.', at + 1))
    if (at >= 3) {
      const std::string_view before = cell.substr(at - 3, 3);
      if ((before[0] | 0x20) == 'w' && (before[1] | 0x20) == 'w' && (before[2] | 0x20) == 'w') return false;
    }
  return true;
}

BlockData cell_inline_runs(std::string_view cell) {
  if (reads_as_itself(cell)) {
    BlockData out;
    out.text = std::string(cell);
    return out;
  }
  // Starting with a word keeps a cell such as `# a` or `- a` from being read as a heading or list.
  std::string text = "x ";
  text.append(cell);
  std::vector<BlockData> blocks = parse_cell(text);
  BlockData out;
  for (std::size_t bi = 0; bi < blocks.size(); ++bi) {
    BlockData& b = blocks[bi];
    if (bi == 0) {
      std::size_t cut = 0;
      if (b.text.size() >= 2 && b.text.starts_with("x ")) cut = 2;
      else if (b.block_type.kind != BlockType::Kind::Table && !b.text.empty()) cut = 1;
      b.text.edit().erase(0, cut);
      // Ranges follow the cut and stop at 0: `**a**` parses to `x a` with style 2..3, which
      // becomes 0..1.
      for (StyleRange& r : b.ranges.edit()) {
        r.range = {r.range.start > cut ? r.range.start - cut : 0, r.range.end > cut ? r.range.end - cut : 0};
      }
    }
    if (!out.text.empty()) out.text.edit() += '\n';
    // Measured after the line break is added: behind `ab` a block's ranges shift by 3.
    std::size_t shift = out.text.size();
    out.text.edit() += b.text;
    for (StyleRange r : b.ranges) {
      r.range = {r.range.start + shift, r.range.end + shift};
      out.ranges.edit().push_back(std::move(r));
    }
  }
  return out;
}

}  // namespace nuv_document::table_inline
