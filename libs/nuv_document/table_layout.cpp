/*
 * Shares a table's width among its columns by the length of their text. Each cell is weighed by
 * its longest line, the largest weight in a column counts for it, and the weights are then turned
 * into widths.
 */
#include "nuv_document/table_layout.h"

#include <algorithm>
#include <cmath>

#include "nuv_document/table_inline.h"
#include "nuv_document/text_util.h"

namespace nuv_document::table_layout {

float cell_weight(const std::string& cell) {
  std::string text = table_inline::cell_inline_runs(cell).text.take();
  if (text.empty()) return 0;
  std::size_t longest = 0, at = 0;
  while (at <= text.size()) {
    std::size_t nl = text.find('\n', at);
    std::size_t next = nl == std::string::npos ? text.size() : nl;
    std::string_view line = std::string_view(text).substr(at, next - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = detail::trim_white(line);
    std::size_t count = 0;
    // Steps by decoded characters, not bytes, so accented letters count once.
    for (std::size_t i = 0; i < line.size(); i += detail::decode_at(line, i).len) ++count;
    longest = std::max(longest, count);
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  // The root dampens long cells: 100 characters weigh 10, only 2.5 times as much as 16.
  return std::sqrt(static_cast<float>(longest));
}

std::vector<float> column_widths(const std::vector<std::string>& headers,
                                 const std::vector<std::vector<std::string>>& rows, float width) {
  std::size_t n = headers.size();
  // Rows may be longer than the header.
  for (const auto& r : rows) n = std::max(n, r.size());
  if (n == 0) return {};
  std::vector<float> weights(n, 0.0f);
  for (std::size_t c = 0; c < n; ++c) {
    if (c < headers.size()) weights[c] = std::max(weights[c], cell_weight(headers[c]));
    for (const auto& r : rows)
      if (c < r.size()) weights[c] = std::max(weights[c], cell_weight(r[c]));
  }
  return widths_from_weights(weights, width);
}

std::vector<float> widths_from_weights(const std::vector<float>& weights, float width) {
  const std::size_t n = weights.size();
  if (n == 0) return {};
  float w = width > 0 ? width : 0.0f;  // also 0 for NaN
  float share = w / static_cast<float>(n);
  float total = 0;
  for (float x : weights) total += x;
  std::vector<float> out(n);
  // Half the width is shared by weight and half evenly, so an empty column keeps some. Width 100
  // with weights 1 and 3 gives 37.5 and 62.5.
  for (std::size_t c = 0; c < n; ++c) out[c] = total != 0 ? 0.5f * w * weights[c] / total + 0.5f * share : share;
  float others = 0;
  for (std::size_t c = 0; c + 1 < n; ++c) others += out[c];
  // The last column takes the remainder, which absorbs rounding.
  out[n - 1] = std::max(0.0f, w - others);
  return out;
}

}  // namespace nuv_document::table_layout
