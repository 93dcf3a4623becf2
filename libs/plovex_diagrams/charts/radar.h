// Radar charts: named axes around a centre, numeric curves drawn as filled
// polygons over a graticule of rings.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plovex_diagrams/error.h"
#include "plovex_diagrams/scene.h"

namespace plovex_diagrams::radar {

enum class Graticule : std::uint8_t { Circle = 0, Polygon = 1 };

struct RadarAxis {
  std::string id;
  std::string label;
  bool operator==(const RadarAxis&) const = default;
};

struct RadarCurve {
  std::string id;
  std::string label;
  // Value j belongs to axis j; parse_curve puts keyed values into this order too.
  std::vector<double> values;
  bool operator==(const RadarCurve&) const = default;
};

struct RadarChart {
  std::vector<RadarAxis> axes;
  std::vector<RadarCurve> curves;
  std::optional<std::string> title;
  double min = 0;
  // When empty, render ends the scale at the largest finite value, or at min + 1 if that is
  // higher.
  std::optional<double> max;
  // parse keeps this between 1 and 1000, and render clamps it again.
  std::uint64_t ticks = 5;
  Graticule graticule = Graticule::Polygon;
  bool operator==(const RadarChart&) const = default;
};

std::expected<RadarChart, ParseError> parse(std::string_view text);
std::vector<RadarAxis> parse_axes(std::string_view text);
// Keys are matched against axes, so those must be read first; nullopt means the text isn't a
// usable curve.
std::optional<RadarCurve> parse_curve(std::string_view text, const std::vector<RadarAxis>& axes);
Scene render(const RadarChart& chart, const RenderOptions& options);

}  // namespace plovex_diagrams::radar
