// Pie charts: quoted labels with values, drawn as slices with a legend.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plovex_diagrams/error.h"
#include "plovex_diagrams/scene.h"

namespace plovex_diagrams::pie {

struct PieSlice {
  std::string label;
  double value = 0;
  bool operator==(const PieSlice&) const = default;
};

struct PieChart {
  std::vector<PieSlice> slices;
  std::optional<std::string> title;
  // Makes render append each value to its legend label in square brackets.
  bool show_data = false;
  bool operator==(const PieChart&) const = default;
};

// Held by its centre, not its corner: the left edge is cx - width / 2.
struct LegendBox {
  double cx = 0, cy = 0, width = 0, height = 0;
  bool operator==(const LegendBox&) const = default;
};

struct PieSliceRegion {
  LegendBox legend;
  // These defaults match the centre at which render draws the pie. render then moves them, with
  // the legend box, by the shift that keeps texts in view.
  double pie_cx = 180, pie_cy = 200;
  std::size_t index = 0;
  double radius = 140;
  double start_angle = 0, end_angle = 0;  // radians; equal for an undrawn slice
  bool operator==(const PieSliceRegion&) const = default;
};

std::expected<PieChart, ParseError> parse(std::string_view text);
// With no slices, or a total that is not above zero, the scene is empty and there are no regions.
std::pair<Scene, std::vector<PieSliceRegion>> render(const PieChart& chart, const RenderOptions& options);
Scene render_scene(const PieChart& chart, const RenderOptions& options);
// Pairs the two lists by position and stops at the shorter one.
std::vector<PieSliceRegion> slice_regions(const std::vector<LegendBox>& legend_boxes,
                                          const std::vector<std::pair<double, double>>& angles);

}  // namespace plovex_diagrams::pie
