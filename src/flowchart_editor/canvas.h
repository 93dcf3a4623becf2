// The flowchart canvas: the visual editing surface of the flowchart editor,
// and the read-only preview of any other text. It shows the last successful
// render, panned and zoomed inside a clipped rectangle, and draws over it the
// hover, selection and drop-target highlights, a numbered badge on every
// connection, the "+" button after the selected node, the end handles of the
// selected connection with the line of an end drag, the label of a palette
// drag, the inline label editor's box, a status line while the picture is
// stale or failed, and the Fit and zoom controls.
//
// The canvas keeps no state: it is rebuilt from the editor's fields on every
// redraw and never lays out or renders Mermaid itself. A diagram point p is
// drawn at canvas position `pan` + (p + 16) * `zoom`; canvas positions are
// pixels from the top-left corner of the canvas's inner area, whose window
// rectangle the canvas reports into `canvas_bounds` after each layout.
//
// While the picture is pending or failed, or the text is outside the visual
// subset, the last image stays visible without highlights, badges, "+" or
// handles. The pointer, wheel and key handlers it attaches are the canvas
// input: selecting, hovering, panning, zooming about the pointer, opening the
// label editor by double click, choosing a pending operation's target,
// following palette and connection-end drags.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "flowchart_editor/flowchart_editor.h"
#include "flowchart_editor/render.h"
#include "platform/ui/ui.h"
#include "theme/palette.h"

namespace flowchart_editor::canvas {

namespace ui = platform::ui;
using theme::InterfacePalette;

inline constexpr std::string_view kLoadingDiagram = "Loading diagram\u2026";
inline constexpr std::string_view kUnableToDisplay = "Unable to display diagram. Source remains available.";
inline constexpr std::string_view kUpdatingDiagram = "Updating diagram\u2026";
inline constexpr std::string_view kUpdatingLastGood = "Updating\u2026 \u00b7 Last successful diagram";
inline constexpr std::string_view kLastGoodPrefix = "Last successful diagram \u00b7 ";

// Size of the "+" button and the smallest canvas that has room for it.
inline constexpr float kAddButtonWidth = 32;
inline constexpr float kAddButtonHeight = 30;
// Wheel zoom: the factor per pixel of vertical delta is e^(0.006 dy).
inline constexpr float kWheelZoomRate = 0.006f;
inline constexpr float kMinZoom = 0.05f;
inline constexpr float kMaxZoom = 5.0f;
// Movement after which a press on empty canvas becomes a pan.
inline constexpr float kPanThreshold = 3.0f;

// A straight stretch of a connection's route, in diagram units.
struct Segment {
  DiagramPoint from;
  DiagramPoint to;
  friend bool operator==(const Segment&, const Segment&) = default;
};

struct Highlight {
  std::vector<Segment> segments;
  bool emphasis = false;  // the selection or the drop target (else the hover)
};

// The canvas position of a diagram point.
ui::Point to_canvas(DiagramPoint p, float zoom, std::pair<float, float> pan);

// The polyline's segments with the parts inside `box` cut away (the label
// box, already enlarged); without a box every segment whole.
std::vector<Segment> clip_around_box(const Polyline& line, const std::optional<DiagramBox>& box);

// The highlight of layout row `row`: nothing when its edge is neither the
// hover, the selection nor the drop target.
std::optional<Highlight> highlight_segments(std::size_t row, const FlowchartEditor& editor);

// The five places tried for the "+" button beside a node's on-screen box.
std::array<ui::Point, 5> add_button_candidates(const ui::Bounds& node_box);
// The cheapest candidate (clamped into the canvas) by how many node boxes,
// label boxes and route segments it would cover; the earlier on a tie.
std::optional<ui::Point> place_add_button(std::span<const ui::Point> candidates, ui::Size canvas,
                                          const FlowchartEditor& editor);

// Where the badge of layout row `row` goes (its top-left corner on the
// canvas), or nothing for a row without route points or edge.
std::optional<ui::Point> badge_position(std::size_t row, const FlowchartEditor& editor);

// The text of the status line over the picture, when one is due.
std::optional<std::string> status_text(const FlowchartEditor& editor);
// The status line over a diagram picture: the failure or the update under
// way, said against the last good picture when one is shown.
std::optional<std::string> status_strip_text(bool has_image, const std::optional<std::string>& error, bool stale);

// Wheel zoom about the pointer: the picture point under `pointer` (canvas
// coordinates) stays under it. `dy` is the vertical delta in pixels.
struct ZoomPan {
  float zoom = 1;
  std::pair<float, float> pan{0, 0};
};
ZoomPan wheel_zoom(float zoom, std::pair<float, float> pan, std::pair<float, float> pointer, float dy);
// Zoom by `factor`, kept within the zoom range, about `pointer`.
ZoomPan zoom_about(float zoom, std::pair<float, float> pan, std::pair<float, float> pointer, float factor);

// Lines of a label field's text: line feeds separate them, a final line
// feed adds none, an empty text has none.
std::size_t label_line_count(std::string_view text);
// The inline label editor's rectangle on a canvas of `canvas` size.
ui::Bounds inline_label_box(const DiagramBox& anchor, float zoom, std::pair<float, float> pan, ui::Size canvas,
                            std::size_t lines);

ui::AnyElement loading_placeholder();
ui::AnyElement fallback_placeholder();

// The canvas element; `focused`: the editor's own focus handle holds the
// window focus.
ui::AnyElement render_canvas(FlowchartEditor& editor, const InterfacePalette& palette, bool focused,
                             ui::Window& window, ui::Context<FlowchartEditor>& cx);

// ---- Input on the canvas ------------------------------------------------------

void on_canvas_mouse_down(FlowchartEditor& editor, const ui::MouseDownEvent& event, ui::Window& window,
                          ui::Context<FlowchartEditor>& cx);
void on_canvas_mouse_move(FlowchartEditor& editor, const ui::MouseMoveEvent& event, ui::Window& window,
                          ui::Context<FlowchartEditor>& cx);
void on_canvas_leave(FlowchartEditor& editor, ui::Context<FlowchartEditor>& cx);
void on_canvas_wheel(FlowchartEditor& editor, const ui::ScrollWheelEvent& event, ui::Window& window,
                     ui::Context<FlowchartEditor>& cx);
// The canvas's inner window rectangle after a layout.
void report_canvas_bounds(FlowchartEditor& editor, ui::Bounds bounds, ui::Context<FlowchartEditor>& cx);

// A full-size, unpainted child that, whenever a layout gives it other bounds
// than `known`, hands them to `report` on the next frame.
template <class Editor>
ui::AnyElement bounds_reporter(ui::Bounds known, ui::Context<Editor>& cx,
                               void (*report)(Editor&, ui::Bounds, ui::Context<Editor>&)) {
  auto weak = cx.weak_entity();
  return ui::AnyElement(ui::canvas<int>(
                            [known, weak, report](ui::Bounds b, ui::Window& w, ui::App&) {
                              if (b != known)
                                w.on_next_frame([weak, b, report](ui::Window&, ui::App& app) {
                                  weak.update(app, [&](Editor& e, ui::Context<Editor>& c) { report(e, b, c); });
                                });
                              return 0;
                            },
                            [](ui::Bounds, int&, ui::Window&, ui::App&) {})
                            .absolute()
                            .top(ui::px(0))
                            .left(ui::px(0))
                            .size_full());
}

}  // namespace flowchart_editor::canvas
