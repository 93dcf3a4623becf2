// Column widths of a table from the text of its cells.
#pragma once

#include <string>
#include <vector>

namespace nuv_document::table_layout {

// One width per column, adding up to `width` (0 for a width that is not a
// positive number).
std::vector<float> column_widths(const std::vector<std::string>& headers,
                                 const std::vector<std::vector<std::string>>& rows, float width);

}  // namespace nuv_document::table_layout
