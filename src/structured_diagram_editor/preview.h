// The structured editor's preview: the snapshot handed to the background
// build, the build itself (engine render, SVG text and the geometry that ties
// what is drawn back to the diagram's items) and the picture the editor keeps
// once a build has succeeded. Everything here except `run_preview_task` is
// pure and may run on any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diagram_model/model.h"
#include "platform/ui/scene.h"
#include "plovex_diagrams/scene.h"

namespace structured_diagram_editor {

// Margin, in preview pixels, added around the engine's scene on every side.
inline constexpr float kPreviewPadding = 16.0f;
// Debounce between a preview request and its build.
inline constexpr int kPreviewDelayMs = 120;

using PreviewPoint = std::pair<float, float>;

// A clickable rectangle of an item, in preview pixels (top-left corner).
struct PreviewItemRect {
  std::uint64_t item_index = 0;
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PreviewItemRect&) const = default;
};

// The drawn path of a connection item, in preview pixels, in drawing order.
struct PreviewConnection {
  std::uint64_t item_index = 0;
  std::vector<PreviewPoint> points;
  bool operator==(const PreviewConnection&) const = default;
};

// One pie wedge, in scene coordinates (without the padding).
struct PreviewPieSlice {
  std::uint64_t item_index = 0;
  std::pair<double, double> legend_center{0, 0};
  std::pair<double, double> legend_size{0, 0};
  std::pair<double, double> pie_center{0, 0};
  std::uint64_t slice_index = 0;
  double radius = 0;
  double start_angle = 0, end_angle = 0;  // radians
  bool operator==(const PreviewPieSlice&) const = default;
};

// The geometry lists of one build; only the lists of the diagram's kind are
// filled. `hit_areas` order matters: an item's first record is where its
// inline label editor opens, and hit tests run from the last record back.
struct PreviewGeometry {
  std::vector<PreviewItemRect> hit_areas;
  std::vector<PreviewConnection> connections;
  std::vector<PreviewItemRect> lifelines;
  std::vector<PreviewItemRect> activations;
  std::vector<PreviewPieSlice> pie_slices;
  std::vector<PreviewItemRect> kanban_columns;
  bool operator==(const PreviewGeometry&) const = default;
};

// A successful build.
struct StructuredPreview {
  std::string svg;
  PreviewPoint size{0, 0};  // scene size + 2 x padding: the SVG's natural size
  PreviewGeometry geometry;
};

// What the editor shows of its last successful build.
struct InstalledPreview {
  platform::ui::ImageSource image;
  PreviewPoint size{0, 0};
  PreviewGeometry geometry;
};

// An owned snapshot of what a build needs; no reference into the editor.
struct StructuredPreviewJob {
  diagram_editing::EditableDiagram diagram;
  bool dark = false;
};

// A build's outcome: the preview, or the one message the editor shows.
using PreviewBuildResult = std::expected<StructuredPreview, std::string>;
// A builder's outcome: the engine's scene, or its message.
using SceneResult = std::expected<plovex_diagrams::Scene, std::string>;

namespace preview {

// Engine options of the preview: the built-in diagram theme of the document.
plovex_diagrams::RenderOptions preview_render_options(bool dark);

// Renders the job's source with the builder of its kind, writes the SVG with
// the preview padding and adds the label rectangles (mindmap, ER, state and
// class only).
PreviewBuildResult build_structured_preview(const StructuredPreviewJob& job);

// Whether a drawn text is the label of the item (the label pass's filter).
bool label_matches_item(std::size_t item_index, const diagram_editing::EditableItem& item, std::string_view text);

// Mindmap: one inflated box per Topic item when the counts agree.
SceneResult build_mindmap_preview(const StructuredPreviewJob& job, const plovex_diagrams::RenderOptions& options,
                                  float padding, std::vector<PreviewItemRect>& hit_areas);

// Gantt when the job's kind is Gantt, Timeline otherwise.
SceneResult build_temporal_preview(const StructuredPreviewJob& job, const plovex_diagrams::RenderOptions& options,
                                   float padding, std::vector<PreviewItemRect>& hit_areas);

// An engine parse error as the editor shows it: "Line <l>, column <c>: <message>",
// so the Source surface can mark the line.
std::string engine_error_text(std::string_view source, const plovex_diagrams::ParseError& error);

}  // namespace preview

}  // namespace structured_diagram_editor
