// A table cell's Markdown as inline text, and the Markdown of pasted lines as
// blocks.
#pragma once

#include <string_view>
#include <vector>

#include "nuv_document/block.h"

namespace nuv_document::table_inline {

std::vector<BlockData> parse_cell(std::string_view markdown);
// The cell as one left-aligned paragraph: its plain text and inline styles.
BlockData cell_inline_runs(std::string_view cell);
// Whether the cell is plain words that read as themselves, with no styles:
// ASCII letters and digits, single inner spaces and punctuation that starts
// no inline construct, no web address. Such a cell is not parsed.
bool reads_as_itself(std::string_view cell);

}  // namespace nuv_document::table_inline
