// The dispatcher's entries of the chart kinds: parse the masked text, then
// render. The direction override does not apply to charts.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "plovex_diagrams/error.h"
#include "plovex_diagrams/scene.h"

namespace plovex_diagrams::charts {

using ChartResult = std::expected<Scene, ParseError>;

// All eleven entries have the same signature, so a caller can keep them in one table of function
// pointers. On failure the result holds the ParseError of the kind's own parse, and the options
// are not used in that case.
ChartResult gantt_pipeline(std::string_view text, const RenderOptions& options, std::uint8_t direction);
ChartResult pie_pipeline(std::string_view text, const RenderOptions& options, std::uint8_t direction);
ChartResult kanban_pipeline(std::string_view text, const RenderOptions& options, std::uint8_t direction);
ChartResult packet_pipeline(std::string_view text, const RenderOptions& options, std::uint8_t direction);
ChartResult quadrant_pipeline(std::string_view text, const RenderOptions& options, std::uint8_t direction);
ChartResult sankey_pipeline(std::string_view text, const RenderOptions& options, std::uint8_t direction);
ChartResult treemap_pipeline(std::string_view text, const RenderOptions& options, std::uint8_t direction);
ChartResult xychart_pipeline(std::string_view text, const RenderOptions& options, std::uint8_t direction);
ChartResult radar_pipeline(std::string_view text, const RenderOptions& options, std::uint8_t direction);
ChartResult venn_pipeline(std::string_view text, const RenderOptions& options, std::uint8_t direction);
// A new kind needs a declaration here and a macro line in chart_pipelines.cpp. A declaration
// without that line compiles, but a call to it fails at link time.
ChartResult treeview_pipeline(std::string_view text, const RenderOptions& options, std::uint8_t direction);

}  // namespace plovex_diagrams::charts
