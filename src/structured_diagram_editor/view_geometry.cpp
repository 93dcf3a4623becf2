/*
 * Maps preview coordinates, pan and zoom to pane positions and picks the texts shown with them.
 * Points go through to_pane or the same formula written out, while widths, heights and radii are
 * only scaled. Offsets added after that step are pane pixels and do not grow with the zoom. Where
 * a clamp's upper limit depends on the canvas, it is kept at or above the lower one, since
 * std::clamp requires that order and a tiny canvas would break it. No state is kept between calls,
 * so they can come in any order.
 */
#include "structured_diagram_editor/view_geometry.h"

#include <algorithm>
#include <cmath>

#include "diagram_model/labels.h"

namespace structured_diagram_editor::view {

namespace {

// The borders count as inside, so a route end exactly on the canvas edge keeps its handle.
bool inside(ui::Point p, ui::Size canvas) {
  return p.x >= 0 && p.x <= canvas.width && p.y >= 0 && p.y <= canvas.height;
}

}  // namespace

// With pan (10, 20) and zoom 2, the point (5, 5) lands on (20, 30).
ui::Point to_pane(float x, float y, ViewPoint pan, float zoom) { return {pan.first + zoom * x, pan.second + zoom * y}; }

ui::Bounds rect_to_pane(float x, float y, float width, float height, ViewPoint pan, float zoom) {
  return {to_pane(x, y, pan, zoom), {zoom * width, zoom * height}};
}

std::string_view placeholder_text(bool stale) { return stale ? kUpdatingDiagram : kChooseItem; }

// The occurrence keeps ids distinct when one item has several label boxes.
std::string hit_area_id(std::uint64_t item_id, std::size_t occurrence) {
  return "structured-hit-" + std::to_string(item_id) + "-" + std::to_string(occurrence);
}

std::optional<connection_drag::SliceOutline> slice_outline(double centre_x, double centre_y, double radius,
                                                           double start_angle, double end_angle, ViewPoint pan,
                                                           float zoom, ui::Hsla colour) {
  // The comparison is exact, so a full circle given as 0 to 2π is not taken for an empty sector.
  if (start_angle == end_angle) return std::nullopt;
  // The margin is added before zooming and therefore scales too: at zoom 2 it moves the centre by
  // 32 pixels.
  const ui::Point c = to_pane(float(centre_x + kSliceMargin), float(centre_y + kSliceMargin), pan, zoom);
  return connection_drag::SliceOutline{colour, {c.x, c.y}, start_angle, end_angle, zoom * float(radius)};
}

connection_drag::ConnectionPath route_on_pane(const std::vector<PointF>& points, ViewPoint pan, float zoom,
                                              ui::Hsla colour) {
  connection_drag::ConnectionPath path{{}, colour};
  path.points.reserve(points.size());
  for (const PointF& p : points) {
    const ui::Point q = to_pane(p.first, p.second, pan, zoom);
    path.points.push_back({q.x, q.y});
  }
  return path;
}

std::optional<std::string_view> context_add_tooltip(EditableDiagramKind diagram, ItemKind item) {
  using D = EditableDiagramKind;
  using I = ItemKind;
  // A pair that does not match breaks out to the shared nullopt, as does a diagram kind without a
  // case. In a sequence diagram, for example, only a participant gets a text.
  switch (diagram) {
    case D::Gantt:
      if (item == I::Section || item == I::Task) return "Add task in this section";
      break;
    case D::Mindmap:
      if (item == I::Topic) return "Add child topic";
      break;
    case D::Er:
      if (item == I::Entity) return "Add related entity";
      break;
    case D::State:
      if (item == I::State || item == I::CompositeState) return "Add connected state";
      break;
    case D::Timeline:
      if (item == I::Section || item == I::Event) return "Add event in this section";
      break;
    case D::Pie:
      if (item == I::Slice) return "Add slice with value";
      break;
    case D::Kanban:
      if (item == I::Column || item == I::Card) return "Add card in this column";
      break;
    case D::Sequence:
      if (item == I::Participant) return "Add participant or message";
      break;
    case D::Class:
      if (item == I::Class) return "Add related class";
      break;
  }
  return std::nullopt;
}

std::optional<ui::Point> context_add_position(const ui::Bounds& label, ui::Size canvas) {
  const float x0 = label.left(), x1 = label.right(), y0 = label.top(), y1 = label.bottom();
  // A box that merely touches an edge counts as outside. Because the test is a negated
  // conjunction, a NaN coordinate is rejected as well.
  if (!(x1 > 0 && y1 > 0 && x0 < canvas.width && y0 < canvas.height)) return std::nullopt;
  // Places the button 6 pixels right of the label, but no further than 36 from the canvas's right
  // edge. On a canvas 400 wide, a label ending at 390 gives 364 instead of 396; on one narrower
  // than 40 the result is 4.
  const float left = std::clamp(x1 + 6, 4.0f, std::max(canvas.width - 36, 4.0f));
  // Subtracting 16 centres a button 32 high on the label: top 100 and height 20 give 94.
  const float top = std::clamp(y0 + label.size.height / 2 - 16, 4.0f, std::max(canvas.height - 36, 4.0f));
  return ui::Point{left, top};
}

std::string drag_notice(const std::optional<std::string>& candidate, std::string_view shown, std::string_view source,
                        bool card_drag) {
  if (!candidate) return std::string(shown) + std::string(kEscSuffix);
  // A candidate equal to the source means that releasing would change nothing, so only a differing
  // text announces a move.
  if (*candidate != source) return std::string(kReleaseToMove);
  return std::string(card_drag ? kCardOrderUnchanged : kConnectionUnchanged);
}

ui::Bounds drop_bar(float x, float y, float width, float height, ViewPoint pan, float zoom) {
  // The bar stays 4 pixels wide at every zoom, and the 2 taken off centres it. With no pan and
  // zoom 2, a box at x 10 and 20 wide gives a bar from 38 to 42, around its middle at 40.
  return {{pan.first + zoom * (x + width / 2) - 2, pan.second + zoom * y}, {4, zoom * height}};
}

std::array<std::optional<ui::Point>, 2> end_handle_centres(ui::Point p0, ui::Point p1, ui::Size canvas,
                                                           bool sequence) {
  const float w = canvas.width, h = canvas.height;
  // Outside sequence diagrams each handle sits exactly on its route end, and the two ends are
  // judged separately.
  if (!sequence) {
    return {inside(p0, canvas) ? std::optional<ui::Point>(p0) : std::nullopt,
            inside(p1, canvas) ? std::optional<ui::Point>(p1) : std::nullopt};
  }
  ui::Point q0 = p0, q1 = p1;
  // Ends less than 28 apart are each pushed 16 outwards, keeping their left-to-right order. Two
  // ends at x 100 go to 84 and 116, with the source on the left when they tie.
  if (std::hypot(p0.x - p1.x, p0.y - p1.y) < 28) {
    if (p0.x > p1.x) {
      q0.x += 16;
      q1.x -= 16;
    } else {
      q0.x -= 16;
      q1.x += 16;
    }
  }
  const auto clamp_point = [&](ui::Point q) {
    return ui::Point{std::clamp(q.x, 12.0f, std::max(w - 12, 12.0f)), std::clamp(q.y, 12.0f, std::max(h - 12, 12.0f))};
  };
  ui::Point c0 = clamp_point(q0), c1 = clamp_point(q1);
  const bool in0 = inside(p0, canvas), in1 = inside(p1, canvas);
  // Clamping can push the spread handles together again. Two ends at x 0 spread to -16 and 16,
  // then clamp to 12 and 16, only 4 apart.
  if (in0 && in1 && std::abs(c0.x - c1.x) < 24 && std::abs(c0.y - c1.y) < 24) {
    // 56 is the 32 between the centres plus 12 at either side, so from this width on the clamp
    // limits are in order. The ends at 12 and 16 become 12 and 44. The order comes from the
    // unclamped points, because clamping may have made the centres equal.
    if (w >= 56) {
      const float m = std::clamp((c0.x + c1.x) / 2 - 16, 12.0f, w - 44);
      const bool source_first = p0.x <= p1.x;
      c0.x = source_first ? m : m + 32;
      c1.x = source_first ? m + 32 : m;
    } else if (h >= 56) {
      const float m = std::clamp((c0.y + c1.y) / 2 - 16, 12.0f, h - 44);
      const bool source_first = p0.y <= p1.y;
      c0.y = source_first ? m : m + 32;
      c1.y = source_first ? m + 32 : m;
    }
  }
  std::array<std::optional<ui::Point>, 2> out;
  // The original route end decides whether a handle exists, so one that is off the canvas is not
  // pulled back in. The second test fails when the canvas is under 12 in a direction, as the clamp
  // then yields 12, beyond its edge.
  if (in0 && inside(c0, canvas)) out[0] = c0;
  if (in1 && inside(c1, canvas)) out[1] = c1;
  return out;
}

std::string_view end_handle_tooltip(std::optional<EditableDiagramKind> kind, bool source_end) {
  // An empty optional equals no enum value, so an unknown kind falls through to the relationship
  // wording.
  if (kind == EditableDiagramKind::State)
    return source_end ? "Drag to change transition source" : "Drag to change transition target";
  if (kind == EditableDiagramKind::Sequence)
    return source_end ? "Drag to change message sender \u00b7 Left/Right when focused"
                      : "Drag to change message recipient \u00b7 Left/Right when focused";
  return source_end ? "Drag to change relationship source" : "Drag to change relationship target";
}

std::string end_handle_id(std::uint64_t item_id, bool source_end) {
  return "structured-edge-" + std::to_string(item_id) + (source_end ? "-true" : "-false");
}

InlineBoxPlacement inline_box_placement(float label_x, float label_y, float label_width, ViewPoint pan, float zoom,
                                        ui::Size canvas) {
  const float w_canvas = canvas.width, h_canvas = canvas.height;
  const float raw = zoom * label_width;
  // The zoomed label width is held between 240 and 420, then cut to leave 8 pixels on each side,
  // though never below 80. A label 100 wide at zoom 1 on a canvas 200 wide gives 184.
  const float width = std::min(std::clamp(raw, 240.0f, 420.0f), std::max(w_canvas - 16, 80.0f));
  const float cx = pan.first + zoom * (label_x + label_width / 2);
  const float left = std::clamp(cx - width / 2, 8.0f, std::max(w_canvas - width - 8, 8.0f));
  const float ty = pan.second + zoom * label_y;
  // Keeps the top at least 180 above the canvas bottom where there is room. On a canvas 600 high
  // the top is at most 420, which leaves a height of 172 after the bottom margin of 8.
  const float top = std::clamp(ty, 8.0f, std::max(h_canvas - 180, 8.0f));
  return {left, top, width, std::max(h_canvas - top - 8, 16.0f)};
}

PanelFrame form_panel_frame(ui::Size canvas) {
  return {std::clamp(canvas.width - 16, 80.0f, 420.0f), std::max(canvas.height - 16, 16.0f)};
}

float item_indent(const std::vector<EditableItem>& items, std::size_t index) {
  std::size_t depth = 0;
  // An index past the end has no parent and gets indent 0.
  std::optional<std::size_t> at = index < items.size() ? items[index].parent : std::nullopt;
  // Parents always precede their children; the bound also stops a malformed chain.
  while (at && *at < items.size() && depth < items.size()) {
    ++depth;
    at = items[*at].parent;
  }
  // Two ancestors give 24; from eight on the indent stays at 96, so deep rows keep room for their
  // text.
  return std::min(12.0f * float(depth), 96.0f);
}

std::string item_row_label(const std::vector<EditableItem>& items, std::size_t index) {
  // The index is used unchecked, so callers must pass one within items.
  const EditableItem& item = items[index];
  return std::string(diagram_editing::item_kind_label(item.kind)) + " \u00b7 " +
         diagram_editing::item_list_label(item, items);
}

std::string_view kind_hint(std::optional<EditableDiagramKind> kind) {
  using D = EditableDiagramKind;
  if (kind == D::Mindmap)
    return "Drag a branch onto its new parent \u00b7 Double-click to edit text \u00b7 Drag background to pan \u00b7 "
           "Scroll to zoom";
  if (kind == D::Er || kind == D::Class)
    return "Double-click to edit text \u00b7 + adds a related node \u00b7 Select a relationship to drag its ends "
           "\u00b7 Drag background to pan";
  if (kind == D::State)
    return "Select an arrow and drag either end \u00b7 Double-click to edit text \u00b7 Drag background to pan "
           "\u00b7 Scroll to zoom";
  if (kind == D::Sequence)
    return "Select a message to drag its sender/recipient \u00b7 + adds a participant or message \u00b7 "
           "Double-click to edit text \u00b7 Drag background to pan";
  // Shared by the kinds without a hint of their own and by an empty kind.
  return "Select a diagram item \u00b7 Apply commits properties \u00b7 Layout is automatic \u00b7 Drag to pan "
         "\u00b7 Scroll to zoom";
}

// A width of exactly 850 is not narrow; source mode stacks the panels at any width.
bool narrow_layout(float viewport_width, bool source_mode) { return viewport_width < kNarrowViewport || source_mode; }


}  // namespace structured_diagram_editor::view
