// Quadrant charts: named points with coordinates between 0 and 1 on a plot
// split into four tinted quadrants.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plovex_diagrams/error.h"
#include "plovex_diagrams/scene.h"

namespace plovex_diagrams::quadrant {

struct QuadrantPoint {
  std::string name;
  double x = 0;
  double y = 0;  // grows upwards
  bool operator==(const QuadrantPoint&) const = default;
};

struct QuadrantChart {
  std::vector<QuadrantPoint> points;
  std::optional<std::string> title;
  std::optional<std::string> x_left, x_right;
  std::optional<std::string> y_bottom, y_top;
  // Quadrant 1 top right, 2 top left, 3 bottom left, 4 bottom right.
  std::array<std::optional<std::string>, 4> quadrant_labels;
  bool operator==(const QuadrantChart&) const = default;
};

std::expected<QuadrantChart, ParseError> parse(std::string_view text);
Scene render(const QuadrantChart& chart, const RenderOptions& options);

}  // namespace plovex_diagrams::quadrant
