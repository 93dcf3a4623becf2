// Turns a Scene into the text of a standalone SVG document. The output is
// fixed to the byte (element and attribute order, indentation, numbers,
// colours, escaping and marker definitions): previews and exported files are
// drawn from it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plovex_diagrams/scene.h"

namespace plovex_diagrams::svg_writer {

struct SvgParams {
  double padding = 20;
  double stroke_width = 1.5;  // default width of paths with neither stroke nor width
  Rgba line_colour{0x33, 0x33, 0x33, 255};  // default stroke and marker colour
};

// Never fails. The options are read only for the background colour.
std::string write_svg(const SvgParams& params, const Scene& scene, const RenderOptions& options);

// Number format of every number in the output: integers without a point,
// other values with at most two decimals. Non-finite values are written as 0
// so that no NaN or infinity ever reaches a document.
std::string format_number(double v);

// One emphasis run of a text line: "**" toggles bold, "*" italic. A line
// without any bold or italic run yields no runs (it is written unchanged).
struct EmphasisRun {
  std::string text;
  bool bold = false;
  bool italic = false;
};
std::vector<EmphasisRun> emphasis_runs(std::string_view line);

}  // namespace plovex_diagrams::svg_writer
