// XY charts: bar and line series over category slots with a value axis.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plovex_diagrams/error.h"
#include "plovex_diagrams/scene.h"

namespace plovex_diagrams::xychart {

struct XyAxis {
  enum class Kind : std::uint8_t { Categorical = 0, Range = 1 };
  Kind kind = Kind::Range;
  std::optional<std::string> title;
  std::vector<std::string> categories;  // categorical form
  std::optional<double> min, max;       // range form
  bool operator==(const XyAxis&) const = default;
};

struct XySeries {
  std::vector<double> values;
  std::optional<std::string> name;
  bool is_line = false;
  bool operator==(const XySeries&) const = default;
};

struct XyChart {
  XyAxis x_axis{XyAxis::Kind::Categorical, std::nullopt, {}, std::nullopt, std::nullopt};
  XyAxis y_axis;
  std::vector<XySeries> series;
  std::optional<std::string> title;
  bool horizontal = false;
  bool operator==(const XyChart&) const = default;
};

std::expected<XyChart, ParseError> parse(std::string_view text);
XyAxis parse_axis(std::string_view text);
std::optional<XySeries> parse_series(std::string_view text, bool is_line);
// The value-axis ticks of the range lo..hi, ascending.
std::vector<double> value_ticks(double lo, double hi);
// A tick's label: whole numbers without a point, others with one decimal.
std::string tick_label(double tick);
Scene render(const XyChart& chart, const RenderOptions& options);

}  // namespace plovex_diagrams::xychart
