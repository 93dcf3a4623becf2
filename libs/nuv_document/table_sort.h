// The order of a table's body rows when sorted by one column.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace nuv_document::table_sort {

// Position k holds the input index of the row that goes to place k. Empty
// cells come last in both directions; equal keys keep their input order.
std::vector<std::size_t> sorted_row_order(const std::vector<std::vector<std::string>>& rows, std::size_t column,
                                          bool descending);

}  // namespace nuv_document::table_sort
