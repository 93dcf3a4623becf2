// Column widths of a table from the text of its cells.
#pragma once

#include <string>
#include <vector>

namespace nuv_document::table_layout {

// One width per column, adding up to `width` (0 for a width that is not a
// positive number).
std::vector<float> column_widths(const std::vector<std::string>& headers,
                                 const std::vector<std::vector<std::string>>& rows, float width);

// The two steps of column_widths, for callers that keep the weights of
// their cells and measure again only the cells that changed: the weight of
// one cell (the square root of its longest line in characters), and the
// widths from the largest weight of each column.
float cell_weight(const std::string& cell);
std::vector<float> widths_from_weights(const std::vector<float>& weights, float width);

}  // namespace nuv_document::table_layout
