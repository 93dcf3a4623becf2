// Pure placement rules of the structured editor's view: where the preview
// pane puts its overlays (hit areas, the slice outline, the "+" button, the
// end handles, the drop bar, the inline label box, the add form panels), the
// texts of its status strip and notice box, the item list's indent and the
// hint line, and the wheel zoom about the pointer. Nothing here touches an
// entity; every function is a plain computation over numbers and model
// values, so the view and its tests share one definition.
//
// Pane coordinates are logical pixels from the preview pane's top-left
// corner; a preview point p is drawn at `pan` + `zoom` * p.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diagram_model/model.h"
#include "flowchart_editor/canvas.h"
#include "platform/ui/geometry.h"
#include "structured_diagram_editor/preview_strokes.h"

namespace structured_diagram_editor::view {

namespace ui = platform::ui;
using diagram_editing::EditableDiagramKind;
using diagram_editing::EditableItem;
using diagram_editing::ItemKind;
using ViewPoint = std::pair<float, float>;

using flowchart_editor::canvas::kLastGoodPrefix;
using flowchart_editor::canvas::kMaxZoom;
using flowchart_editor::canvas::kMinZoom;
using flowchart_editor::canvas::kUpdatingDiagram;
using flowchart_editor::canvas::kUpdatingLastGood;
using flowchart_editor::canvas::kWheelZoomRate;
inline constexpr std::string_view kChooseItem = "Choose an item or add one to begin.";
inline constexpr std::string_view kEscSuffix = " \u00b7 Esc to cancel";
inline constexpr std::string_view kReleaseToMove = "Release to move \u00b7 Esc to cancel";
inline constexpr std::string_view kCardOrderUnchanged = "Card order unchanged \u00b7 Esc to cancel";
inline constexpr std::string_view kConnectionUnchanged = "Connection unchanged \u00b7 Esc to cancel";

// Pie sector centres come without the preview's margin.
inline constexpr float kSliceMargin = 16.0f;
// Below this viewport width the diagram body stacks the side panel under the preview.
inline constexpr float kNarrowViewport = 850.0f;

// A preview point on the pane.
ui::Point to_pane(float x, float y, ViewPoint pan, float zoom);
// A preview rectangle on the pane.
ui::Bounds rect_to_pane(float x, float y, float width, float height, ViewPoint pan, float zoom);

// The status strip over the preview, when one is due.
using flowchart_editor::canvas::status_strip_text;
// The placeholder shown while there is no image.
std::string_view placeholder_text(bool stale);

// "structured-hit-7-0": the n-th label box of the item with id 7.
std::string hit_area_id(std::uint64_t item_id, std::size_t occurrence);

// The outline stroke of a pie sector on the pane: its centre shifted by the
// margin and zoomed, its radius zoomed, its angles as they are. Nothing for
// an empty sector (equal angles).
std::optional<connection_drag::SliceOutline> slice_outline(double centre_x, double centre_y, double radius,
                                                           double start_angle, double end_angle, ViewPoint pan,
                                                           float zoom, ui::Hsla colour);
// The route stroke of a connection on the pane: every preview point zoomed
// and panned, in order.
connection_drag::ConnectionPath route_on_pane(const std::vector<PointF>& points, ViewPoint pan, float zoom,
                                              ui::Hsla colour);

// The "+" button's tooltip for a selected item of a diagram kind, when the
// pair offers a contextual add.
std::optional<std::string_view> context_add_tooltip(EditableDiagramKind diagram, ItemKind item);
// The "+" button's top-left corner beside a label box given on the pane, or
// nothing when the box lies wholly outside the canvas.
std::optional<ui::Point> context_add_position(const ui::Bounds& label, ui::Size canvas);

// The canvas notice while a drag has moved: what releasing would do.
// `candidate` is the candidate text, or nothing when the drag shows `shown`.
std::string drag_notice(const std::optional<std::string>& candidate, std::string_view shown, std::string_view source,
                        bool card_drag);

// The drop-target bar on a participant's lifeline box (preview coordinates).
ui::Bounds drop_bar(float x, float y, float width, float height, ViewPoint pan, float zoom);

// The centres of the source and target end handles of a connection whose
// route ends map to p0 and p1 on the pane; nothing for an end without a
// handle. Sequence messages spread coinciding ends apart.
std::array<std::optional<ui::Point>, 2> end_handle_centres(ui::Point p0, ui::Point p1, ui::Size canvas,
                                                           bool sequence);
// The end handle's tooltip; `kind` is nothing when the text did not parse.
std::string_view end_handle_tooltip(std::optional<EditableDiagramKind> kind, bool source_end);
// "structured-edge-7-true" for the source end of the item with id 7.
std::string end_handle_id(std::uint64_t item_id, bool source_end);

// The inline label editor's box near a label (preview coordinates).
struct InlineBoxPlacement {
  float left = 0, top = 0, width = 0, max_height = 0;
  friend bool operator==(const InlineBoxPlacement&, const InlineBoxPlacement&) = default;
};
InlineBoxPlacement inline_box_placement(float label_x, float label_y, float label_width, ViewPoint pan, float zoom,
                                        ui::Size canvas);

// The frame of an add form panel: its width and largest height.
struct PanelFrame {
  float width = 0, max_height = 0;
  friend bool operator==(const PanelFrame&, const PanelFrame&) = default;
};
PanelFrame form_panel_frame(ui::Size canvas);

// An item row's left indent: 12 per ancestor, at most 96.
float item_indent(const std::vector<EditableItem>& items, std::size_t index);
// Item `index`'s row label: the kind's label, " · ", the item's list label.
std::string item_row_label(const std::vector<EditableItem>& items, std::size_t index);
// The hint line of a diagram kind (nothing: no diagram).
std::string_view kind_hint(std::optional<EditableDiagramKind> kind);
// The diagram body stacks its panels.
bool narrow_layout(float viewport_width, bool source_mode);

// Wheel zoom about the pointer (pane coordinates).
using flowchart_editor::canvas::wheel_zoom;
using flowchart_editor::canvas::ZoomPan;

}  // namespace structured_diagram_editor::view
