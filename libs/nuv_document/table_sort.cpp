/*
 * Builds one lowercased, trimmed key per row, then stably sorts row indices by those keys, so the
 * rows themselves never move. The keys compare as numbers only if every non-empty one passes
 * read_number; a single other text switches the whole column to byte-wise string order, where "10"
 * precedes "9".
 */
#include "nuv_document/table_sort.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <optional>

#include "nuv_document/text_util.h"
#include "platform/unicode/unicode.h"

namespace nuv_document::table_sort {

namespace {

// A whole-key decimal number with a finite value.
std::optional<double> read_number(std::string_view s) {
  // This scan admits only sign, digits, one point and exponent, because from_chars alone would
  // also take "inf" and "nan".
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  bool point = false;
  while (i < s.size()) {
    if (s[i] >= '0' && s[i] <= '9') ++digits;
    else if (s[i] == '.' && !point) point = true;
    else break;
    ++i;
  }
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp;
    if (exp == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  std::string_view t = s;
  // from_chars rejects a leading plus.
  if (t.front() == '+') t.remove_prefix(1);
  double v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

std::vector<std::size_t> sorted_row_order(const std::vector<std::vector<std::string>>& rows, std::size_t column,
                                          bool descending) {
  std::size_t n = rows.size();
  std::vector<std::string> keys(n);
  std::vector<std::optional<double>> numbers(n);
  bool numeric = true;
  for (std::size_t i = 0; i < n; ++i) {
    // A row too short for the column keeps an empty key.
    if (column < rows[i].size()) keys[i] = platform::unicode::to_lower(detail::trim_white(rows[i][column]));
    if (keys[i].empty()) continue;
    numbers[i] = read_number(keys[i]);
    if (!numbers[i]) numeric = false;
  }
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    bool ea = keys[a].empty(), eb = keys[b].empty();
    // Decided before the direction is applied, so descending cannot move empty cells to the front.
    if (ea != eb) return eb;
    int c = 0;
    // Both keys are empty or both filled here, so the numeric branch dereferences only set values.
    if (ea) c = 0;
    else if (numeric) c = *numbers[a] < *numbers[b] ? -1 : (*numbers[b] < *numbers[a] ? 1 : 0);
    else c = keys[a] < keys[b] ? -1 : (keys[b] < keys[a] ? 1 : 0);
    // Equal keys give false either way, which stable_sort needs to keep their order.
    return descending ? c > 0 : c < 0;
  });
  return order;
}

}  // namespace nuv_document::table_sort
