/*
 * Draws the flowchart canvas from the editor's state and turns pointer and wheel input back into
 * changes of that state. render_canvas stacks the picture, highlights, badges, buttons, handles
 * and label box; the input handlers change selection, hover, pan or zoom and call notify to have
 * it drawn again. Overlays map diagram coordinates to the canvas with the same padding, zoom and
 * pan, which keeps them on top of the picture. A layout row and a connection number are different
 * things: connection_edges leads from the first to the second.
 */
#include "flowchart_editor/canvas.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "app_ui/app_ui.h"
#include "flowchart_editor/controls.h"
#include "flowchart_editor/picking.h"

namespace flowchart_editor::canvas {

namespace pf = plovex_diagrams::flowchart;
using theme::Slot;

namespace {

// Below this a segment counts as parallel to an axis.
constexpr double kParallelEpsilon = 2.220446049250313e-16;

ui::Hsla with_alpha(ui::Hsla c, float percent) {
  c.a *= percent / 100.0f;
  return c;
}

// An empty string counts as blank too, so an empty label is treated like one made of spaces.
bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                      [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; });
}

bool has_label_text(const pf::LaidOutEdge& row) { return row.label && !blank(*row.label); }

// The row's edge index, when the render has one for it.
std::optional<std::uint64_t> row_edge(const FlowchartRender& render, std::size_t row) {
  // The list can be shorter than the layout's rows. A row without an entry gets neither highlight
  // nor badge.
  if (row >= render.connection_edges.size()) return std::nullopt;
  return render.connection_edges[row];
}

// The kind is checked before the number, so whatever index a node item or an empty item carries
// can't match a connection.
bool matches_connection(const CanvasItem& item, std::uint64_t edge) {
  return item.is_connection() && item.connection == edge;
}

bool matches_node(const CanvasItem& item, std::string_view id) { return item.is_node() && item.node == id; }

// Highlights, badges and "+" need a current picture of a flowchart.
bool interactive(const FlowchartEditor& e) { return !e.render_pending && !e.render_error && e.model.has_value(); }

// Layout gives a node's centre; the result is its box relative to the canvas corner. With centre x
// 100, width 80, zoom 2 and pan 10, left is 130 plus twice the padding.
ui::Bounds node_screen_box(const pf::LaidOutNode& n, float zoom, std::pair<float, float> pan) {
  const float left = float((n.x - n.width / 2 + kRenderPadding) * zoom) + pan.first;
  const float top = float((n.y - n.height / 2 + kRenderPadding) * zoom) + pan.second;
  return {{left, top}, {float(n.width * zoom), float(n.height * zoom)}};
}

// Open intervals intersect on both axes.
bool overlaps(float al, float at, float ar, float ab, float bl, float bt, float br, float bb) {
  return al < br && bl < ar && at < bb && bt < ab;
}

using controls::is_enter_or_space;

std::pair<float, float> pair_of(ui::Point p) { return {p.x, p.y}; }

}  // namespace

// The padding is added before scaling because it belongs to the picture and grows with zoom, while
// pan is already in pixels. At zoom 0.5 and pan 20, x 30 lands at 35 plus half the padding.
ui::Point to_canvas(DiagramPoint p, float zoom, std::pair<float, float> pan) {
  return {pan.first + float((p.x + kRenderPadding) * zoom), pan.second + float((p.y + kRenderPadding) * zoom)};
}

// Returns the parts of the line outside the box, so a highlight doesn't run through its label. For
// each segment, start and end are the fractions of its length where it enters and leaves the box.
// From (0,0) to (100,0) with a box 20 wide centred on (50,0) they are 0.4 and 0.6, leaving 0 to 40
// and 60 to 100.
std::vector<Segment> clip_around_box(const Polyline& line, const std::optional<DiagramBox>& box) {
  std::vector<Segment> out;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const DiagramPoint m = line[i], l = line[i + 1];
    if (!box) {
      out.push_back({m, l});
      continue;
    }
    const double x0 = box->x - box->width / 2, x1 = box->x + box->width / 2;
    const double y0 = box->y - box->height / 2, y1 = box->y + box->height / 2;
    const double ox = l.x - m.x, oy = l.y - m.y;
    double start = 0, end = 1;
    // A vertical segment would divide by zero below. It either lies beside the box and is kept
    // whole, or x puts no limit on the range and y decides alone.
    if (std::abs(ox) < kParallelEpsilon) {
      if (m.x < x0 || m.x > x1) {
        out.push_back({m, l});
        continue;
      }
    } else {
      // ta and tb swap order when the segment runs right to left, so the smaller one is taken as
      // the entry.
      const double ta = (x0 - m.x) / ox, tb = (x1 - m.x) / ox;
      start = std::max(0.0, std::min(ta, tb));
      end = std::min(1.0, std::max(ta, tb));
    }
    if (std::abs(oy) < kParallelEpsilon) {
      if (m.y < y0 || m.y > y1) {
        out.push_back({m, l});
        continue;
      }
    } else {
      const double ta = (y0 - m.y) / oy, tb = (y1 - m.y) / oy;
      // Narrows the range found for x, because a point is in the box only where both axes agree.
      start = std::max(start, std::min(ta, tb));
      end = std::min(end, std::max(ta, tb));
    }
    // An empty range means a miss. A segment from 0 to 100 and a box from 120 to 150 give start
    // 1.2 and end 1, so the segment is kept whole.
    if (start > end) {
      out.push_back({m, l});
      continue;
    }
    // A start of 0 means the segment begins inside the box and an end of 1 that it finishes there,
    // so that side has no piece. A segment wholly inside disappears.
    if (start > 0) out.push_back({m, {m.x + start * ox, m.y + start * oy}});
    if (end < 1) out.push_back({{m.x + end * ox, m.y + end * oy}, l});
  }
  return out;
}

// Gives the lines to stroke for one row, or nothing when the row is not selected, hovered or a
// drop target. The state is checked before any clipping because this runs for each row on every
// redraw.
std::optional<Highlight> highlight_segments(std::size_t row, const FlowchartEditor& editor) {
  if (!editor.render || !editor.render->layout) return std::nullopt;
  const FlowchartRender& render = *editor.render;
  const std::optional<std::uint64_t> edge = row_edge(render, row);
  if (!edge || row >= render.layout->edges.size()) return std::nullopt;
  // Selection and drop target give the strong look, and they win when the row is hovered as well.
  const bool emphasis = matches_connection(editor.selection, *edge) || matches_connection(editor.drop_target, *edge);
  if (!emphasis && !matches_connection(editor.hover, *edge)) return std::nullopt;
  const pf::LaidOutEdge& laid = render.layout->edges[row];
  std::optional<DiagramBox> box;
  // The label is taken to sit on the middle layout point. Its box grows by 4 in total, 2 on each
  // side, in diagram units, so the gap scales with zoom. Blank labels leave no gap.
  if (has_label_text(laid) && laid.label_size && !laid.points.empty()) {
    const DiagramPoint& mid = laid.points[laid.points.size() / 2];
    box = DiagramBox{mid.x, mid.y, laid.label_size->first + 4, laid.label_size->second + 4};
  }
  Highlight h;
  h.emphasis = emphasis;
  // A row without a path still returns a highlight, only with no segments to draw.
  if (row < render.connection_paths.size()) h.segments = clip_around_box(render.connection_paths[row], box);
  return h;
}

// The order is the preference, as place_add_button keeps the earlier of two equal places. A box
// from (100,50) to (200,90) gives (208,16), (208,55), (60,16), (60,55) and (208,94).
std::array<ui::Point, 5> add_button_candidates(const ui::Bounds& b) {
  const float l = b.left(), r = b.right(), t = b.top(), bottom = b.bottom();
  const float y = t + b.size.height / 2;
  return {{{r + 8, t - 34}, {r + 8, y - 15}, {l - 40, t - 34}, {l - 40, y - 15}, {r + 8, bottom + 4}}};
}

// Moves each candidate into the canvas, adds up what it would cover and returns the cheapest. A
// node costs 1000, a label 100 and a line segment 1, so crossing five segments beats covering one
// label. These are sums, not strict ranks: 101 segments outweigh a label.
std::optional<ui::Point> place_add_button(std::span<const ui::Point> candidates, ui::Size canvas,
                                          const FlowchartEditor& editor) {
  // The size check is also what keeps the clamps below valid, since their upper bound would
  // otherwise fall below zero.
  if (candidates.empty() || canvas.width < kAddButtonWidth || canvas.height < kAddButtonHeight) return std::nullopt;
  const float zoom = editor.zoom;
  const auto pan = editor.pan;
  struct Place {
    ui::Point at;
    long cost = 0;
  };
  std::vector<Place> places;
  places.reserve(candidates.size());
  // Everything a candidate can touch lies within their union.
  float ul = canvas.width, ut = canvas.height, ur = 0, ub = 0;
  // The union starts inside out, with left at the canvas width and right at 0, so the first place
  // sets all four sides.
  for (ui::Point c : candidates) {
    const ui::Point p{std::clamp(c.x, 0.0f, canvas.width - kAddButtonWidth),
                      std::clamp(c.y, 0.0f, canvas.height - kAddButtonHeight)};
    places.push_back({p, 0});
    ul = std::min(ul, p.x);
    ut = std::min(ut, p.y);
    ur = std::max(ur, p.x + kAddButtonWidth);
    ub = std::max(ub, p.y + kAddButtonHeight);
  }
  // Adds `cost` to every place the open rectangle l..r x t..b overlaps.
  const auto charge = [&](float l, float t, float r, float b, long cost) {
    // One test against the union spares the check of each place for items that are nowhere near
    // the button.
    if (!overlaps(ul, ut, ur, ub, l, t, r, b)) return;
    for (Place& place : places)
      if (overlaps(place.at.x, place.at.y, place.at.x + kAddButtonWidth, place.at.y + kAddButtonHeight, l, t, r, b))
        place.cost += cost;
  };
  if (editor.render && editor.render->layout) {
    const pf::FlowchartLayout& layout = *editor.render->layout;
    for (const pf::LaidOutNode& n : layout.nodes) {
      const ui::Bounds b = node_screen_box(n, zoom, pan);
      // The margin of 4 matches the highlight frame drawn around a node. The selected node is
      // charged as well: candidates on its right start 8 pixels away and go free, but one that
      // clamping pushed back over the node pays.
      charge(b.left() - 4, b.top() - 4, b.right() + 4, b.bottom() + 4, 1000);
    }
    for (const pf::LaidOutEdge& row : layout.edges) {
      if (!row.label_size || row.points.empty()) continue;
      const ui::Point centre = to_canvas(row.points[row.points.size() / 2], zoom, pan);
      // Half the label's size in pixels plus a margin of 3 that does not scale with zoom.
      const float hw = float(row.label_size->first * zoom) / 2 + 3, hh = float(row.label_size->second * zoom) / 2 + 3;
      charge(centre.x - hw, centre.y - hh, centre.x + hw, centre.y + hh, 100);
    }
  }
  if (editor.render)
    for (const Polyline& line : editor.render->connection_paths) {
      // A shorter line has no segment, and an empty one has no first point to convert.
      if (line.size() < 2) continue;
      ui::Point a = to_canvas(line[0], zoom, pan);
      for (std::size_t i = 1; i < line.size(); ++i) {
        const ui::Point b = to_canvas(line[i], zoom, pan);
        // Tests the segment's bounding box, not the line itself, so a long diagonal may charge
        // places it only passes near. The margin of 3 gives horizontal and vertical segments an
        // area to overlap.
        charge(std::min(a.x, b.x) - 3, std::min(a.y, b.y) - 3, std::max(a.x, b.x) + 3, std::max(a.y, b.y) + 3, 1);
        a = b;
      }
    }
  const Place* best = &places.front();
  // Strictly less, so the first of several equal places stays. The list has at least one entry
  // because empty candidates returned above.
  for (const Place& place : places)
    if (place.cost < best->cost) best = &place;
  return best->at;
}

// Puts the badge just right of the row's label, or near the line's midpoint when it has none. The
// offsets of 6 and 8 are pixels and don't scale, so the badge keeps its distance at any zoom.
std::optional<ui::Point> badge_position(std::size_t row, const FlowchartEditor& editor) {
  if (!editor.render || !editor.render->layout) return std::nullopt;
  const FlowchartRender& render = *editor.render;
  if (!row_edge(render, row) || row >= render.layout->edges.size()) return std::nullopt;
  const pf::LaidOutEdge& laid = render.layout->edges[row];
  if (laid.points.empty()) return std::nullopt;
  DiagramPoint anchor;
  float d = 0;
  if (has_label_text(laid)) {
    anchor = laid.points[laid.points.size() / 2];
    // Half the label's width in pixels: a label 40 wide at zoom 0.5 gives 10, so the badge starts
    // 16 pixels right of the label's centre.
    if (laid.label_size) d = float(laid.label_size->first / 2 * editor.zoom);
  } else {
    // The first point stands in when no midpoint can be found; the list is known to be non-empty
    // here.
    anchor = polyline_midpoint(laid.points).value_or(laid.points.front());
  }
  return ui::Point{d + float((anchor.x + kRenderPadding) * editor.zoom) + editor.pan.first + 6,
                   float((anchor.y + kRenderPadding) * editor.zoom) + editor.pan.second - 8};
}

// An error takes precedence over a pending update. With a picture on screen the text says that it
// is the last good one; without one the bare message is shown. No value means that no strip is
// drawn.
std::optional<std::string> status_strip_text(bool has_image, const std::optional<std::string>& error, bool stale) {
  if (has_image) {
    if (error) return std::string(kLastGoodPrefix) + *error;
    if (stale) return std::string(kUpdatingLastGood);
    return std::nullopt;
  }
  if (error) return *error;
  if (stale) return std::string(kUpdatingDiagram);
  return std::nullopt;
}

std::optional<std::string> status_text(const FlowchartEditor& editor) {
  return status_strip_text(editor.render.has_value(), editor.render_error, editor.render_pending);
}

// The exponential makes turns add up: scrolling by dy and then by -dy returns to the same zoom
// unless a limit was reached on the way.
ZoomPan wheel_zoom(float zoom, std::pair<float, float> pan, std::pair<float, float> pointer, float dy) {
  return zoom_about(zoom, pan, pointer, std::exp(kWheelZoomRate * dy));
}

// Keeps the diagram point under the pointer in place. Going from zoom 1 to 2 with pan 20 and
// pointer 120, the new pan is 120 - 2 * 100 = -80, and the point that was at 120 is still there.
ZoomPan zoom_about(float zoom, std::pair<float, float> pan, std::pair<float, float> pointer, float factor) {
  const float next = std::clamp(zoom * factor, kMinZoom, kMaxZoom);
  // Uses the zoom after clamping, not the factor asked for. At a limit the ratio is then 1 and the
  // pan stays put, where the raw factor would make the picture slide.
  const float ratio = zoom > 0 ? next / zoom : 1.0f;
  return {next,
          {pointer.first - ratio * (pointer.first - pan.first), pointer.second - ratio * (pointer.second - pan.second)}};
}

// A final line break doesn't open another line: "a\nb" and "a\nb\n" are both 2, a lone break is 1
// and empty text is 0.
std::size_t label_line_count(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  if (text.back() == '\n') --lines;
  return lines;
}

// Sizes the label editor from its anchor and text, centres it on the anchor and pushes it back
// inside the canvas. Readable limits apply first and the canvas limits last, so on a small canvas
// the box may go below its usual minimum.
ui::Bounds inline_label_box(const DiagramBox& anchor, float zoom, std::pair<float, float> pan, ui::Size canvas,
                            std::size_t lines) {
  // At zoom 1 an anchor 100 wide asks for 124 and gets the minimum of 180.
  float width = std::clamp(float(anchor.width) * zoom + 24, 180.0f, 480.0f);
  width = std::min(width, std::max(canvas.width - 16, 1.0f));
  // Empty text gets the height of one line, 52. Three lines give 124, and from five on it stays at
  // 196 and the text scrolls.
  float height = lines == 0 ? 52.0f : float(std::min<std::size_t>(lines, 5)) * 36 + 16;
  height = std::clamp(height, 52.0f, 196.0f);
  height = std::min(height, std::max(canvas.height - 16, 1.0f));
  const ui::Point centre = to_canvas({anchor.x, anchor.y}, zoom, pan);
  // The inner limit of 0 covers a canvas narrower than the box, which then starts at the left
  // edge.
  const float left = std::min(std::max(0.0f, centre.x - width / 2), std::max(canvas.width - width, 0.0f));
  const float top = std::min(std::max(0.0f, centre.y - height / 2), std::max(canvas.height - height, 0.0f));
  return {{left, top}, {width, height}};
}

ui::AnyElement loading_placeholder() {
  return ui::AnyElement(ui::div().p(ui::px(16)).child(std::string(kLoadingDiagram)));
}

ui::AnyElement fallback_placeholder() {
  return ui::AnyElement(ui::div().p(ui::px(16)).child(std::string(kUnableToDisplay)));
}

// ---- Input ------------------------------------------------------------------------

void on_canvas_mouse_down(FlowchartEditor& editor, const ui::MouseDownEvent& event, ui::Window& window,
                          ui::Context<FlowchartEditor>& cx) {
  // Focus moves to the editor even when the press is otherwise ignored.
  editor.focus_handle.focus(window);
  // While a new picture is pending, the one on screen may not match the model, so a press on it
  // must not select or edit.
  if (editor.render_pending) return;
  const std::pair<float, float> at = pair_of(event.position);
  const CanvasItem hit = editor.hit_test(at);
  // A press on empty space only arms a pan; the move handler starts it. The selection is left
  // alone.
  if (hit.is_nothing()) {
    editor.pan_anchor = at;
    editor.panning = false;
  } else if (event.click_count == 2 && !editor.editing_unavailable) {
    editor.begin_label_edit(hit.is_node() ? LabelTarget::make_node(hit.node) : LabelTarget::make_connection(hit.connection),
                            cx);
  } else {
    // These two operations wait for a node. A click on a node completes them through
    // choose_operation_target, while a click on a connection drops the operation and selects the
    // connection.
    const bool waits_for_target = editor.pending_operation &&
                                  (std::holds_alternative<pending::Connect>(*editor.pending_operation) ||
                                   std::holds_alternative<pending::ChangeConnectionEnd>(*editor.pending_operation));
    if (hit.is_connection() || !waits_for_target) {
      editor.selection = hit;
      editor.pending_operation.reset();
      cx.notify();
    } else {
      editor.choose_operation_target(hit.node, cx);
    }
  }
  cx.stop_propagation();
}

void on_canvas_mouse_move(FlowchartEditor& editor, const ui::MouseMoveEvent& event, ui::Window&,
                          ui::Context<FlowchartEditor>& cx) {
  const std::pair<float, float> at = pair_of(event.position);
  // The gestures are tried in a fixed order: end drag, palette drag, pan, then plain hover. Each
  // returns, so an active drag never changes the hover as well.
  if (editor.connection_drag) {
    editor.update_connection_drag(at, cx);
    return;
  }
  if (editor.palette_drag != kNoPaletteDrag) {
    editor.palette_pointer = at;
    editor.drop_target = editor.hit_test(at);
    cx.notify();
    return;
  }
  // Both are needed: the anchor says that the press began on empty space, and the button that it
  // is still held.
  if (event.pressed_button == ui::MouseButton::Left && editor.pan_anchor) {
    const float dx = at.first - editor.pan_anchor->first, dy = at.second - editor.pan_anchor->second;
    // Small jitter during a click stays below the threshold and moves nothing. The anchor is kept
    // until then, so the first step covers the whole distance and the picture doesn't lag behind
    // the pointer.
    if (editor.panning || std::hypot(dx, dy) > kPanThreshold) {
      editor.pan.first += dx;
      editor.pan.second += dy;
      editor.pan_anchor = at;
      editor.panning = true;
      editor.hover = CanvasItem::nothing();
      // A view moved by hand must stay: with auto_fit on, the next change of canvas size would fit
      // the diagram again and undo the pan.
      editor.auto_fit = false;
      cx.notify();
    }
    return;
  }
  CanvasItem next = editor.hit_test(at);
  // Without this check every mouse move would redraw the canvas.
  if (next == editor.hover) return;
  editor.hover = std::move(next);
  cx.notify();
}

void on_canvas_leave(FlowchartEditor& editor, ui::Context<FlowchartEditor>& cx) {
  if (editor.hover.is_nothing()) return;
  editor.hover = CanvasItem::nothing();
  cx.notify();
}

void on_canvas_wheel(FlowchartEditor& editor, const ui::ScrollWheelEvent& event, ui::Window&,
                     ui::Context<FlowchartEditor>& cx) {
  // A wheel turn cancels an end drag, and its drag hint with it (as Escape does).
  if (std::exchange(editor.connection_drag, std::nullopt)) editor.status.clear();
  editor.drop_target = CanvasItem::nothing();
  const float dy = event.pixel_delta().y;
  // Pan is measured from the canvas corner, so the pointer has to be as well, or the zoom would
  // centre on the wrong point.
  const ZoomPan next = wheel_zoom(editor.zoom, editor.pan,
                                  {event.position.x - editor.canvas_bounds.left(),
                                   event.position.y - editor.canvas_bounds.top()},
                                  dy);
  editor.pan = next.pan;
  editor.zoom = next.zoom;
  editor.auto_fit = false;
  // The old hover was found at the old zoom; the next mouse move picks again.
  editor.hover = CanvasItem::nothing();
  cx.notify();
  cx.stop_propagation();
}

void report_canvas_bounds(FlowchartEditor& editor, ui::Bounds bounds, ui::Context<FlowchartEditor>& cx) {
  // Ends the cycle: a redraw that reports unchanged bounds must not ask for another redraw.
  if (bounds == editor.canvas_bounds) return;
  // Stored before the fit, so the new size is already in place when fit_to_view runs.
  editor.canvas_bounds = bounds;
  if (editor.auto_fit) editor.fit_to_view(cx);
  cx.notify();
}

// ---- Drawing ----------------------------------------------------------------------

namespace {

using Ctx = ui::Context<FlowchartEditor>;

// Ends are in canvas pixels, already zoomed and panned, and the width doesn't scale with zoom.
struct StrokeLine {
  ui::Point from, to;
  float width = 1;
  ui::Hsla color;
};

// A layer that fills the canvas and strokes straight lines given in canvas
// coordinates.
ui::AnyElement stroke_layer(std::vector<StrokeLine> lines) {
  // The paint callback holds a shared, constant list, so copying the callback doesn't copy the
  // lines and they live as long as it does.
  auto shared = std::make_shared<const std::vector<StrokeLine>>(std::move(lines));
  return ui::AnyElement(ui::canvas<int>([](ui::Bounds, ui::Window&, ui::App&) { return 0; },
                                        [shared](ui::Bounds b, int&, ui::Window& w, ui::App&) {
                                          for (const StrokeLine& s : *shared) {
                                            ui::PathPrimitive p;
                                            // Painting works in window coordinates, so the layer's
                                            // own corner is added to each point.
                                            p.points = {{b.left() + s.from.x, b.top() + s.from.y},
                                                        {b.left() + s.to.x, b.top() + s.to.y}};
                                            p.stroke = s.color;
                                            p.stroke_width = s.width;
                                            w.paint_path(std::move(p));
                                          }
                                        })
                            .absolute()
                            .top(ui::px(0))
                            .left(ui::px(0))
                            .size_full());
}

// Pan places the picture and zoom stretches it, so both take effect without rendering the diagram
// again. This must agree with to_canvas, or the overlays drift off the picture.
ui::AnyElement image_element(const FlowchartRender& render, const FlowchartEditor& editor) {
  return ui::AnyElement(ui::img(render.image)
                            .absolute()
                            .left(ui::px(editor.pan.first))
                            .top(ui::px(editor.pan.second))
                            .w(ui::px(render.size.first * editor.zoom))
                            .h(ui::px(render.size.second * editor.zoom))
                            .with_loading([] { return loading_placeholder(); })
                            .with_fallback([] { return fallback_placeholder(); }));
}

// Strong rows get 4-pixel lines at 80 percent, hovered ones 2 pixels at 40. The caller must have
// checked that there is a render.
std::vector<StrokeLine> connection_highlight_lines(const FlowchartEditor& editor, const InterfacePalette& palette) {
  std::vector<StrokeLine> out;
  const std::size_t rows = editor.render->layout ? editor.render->layout->edges.size() : 0;
  for (std::size_t row = 0; row < rows; ++row) {
    const std::optional<Highlight> h = highlight_segments(row, editor);
    if (!h) continue;
    const float width = h->emphasis ? 4.0f : 2.0f;
    const ui::Hsla color = with_alpha(palette[Slot::accent], h->emphasis ? 80.0f : 40.0f);
    for (const Segment& s : h->segments)
      out.push_back({to_canvas(s.from, editor.zoom, editor.pan), to_canvas(s.to, editor.zoom, editor.pan), width,
                     color});
  }
  return out;
}

// The button stays away while a label is edited or an operation waits for its target, when adding
// a step would get in the way.
bool add_button_due(const FlowchartEditor& e) {
  return !e.pending_operation && !e.label_edit && !e.label_reopen && !e.editing_unavailable &&
         e.canvas_bounds.size.width >= kAddButtonWidth && e.canvas_bounds.size.height >= kAddButtonHeight;
}

// Dereferences the render and its layout without a check, so render_canvas tests both before
// calling. Frames each marked node and puts the "+" beside the selected one.
void add_node_highlights(std::vector<ui::AnyElement>& out, FlowchartEditor& editor, const InterfacePalette& palette,
                         ui::Window& window, Ctx& cx) {
  const pf::FlowchartLayout& layout = *editor.render->layout;
  const ui::Size canvas = editor.canvas_bounds.size;
  bool plus_placed = false;
  for (const pf::LaidOutNode& n : layout.nodes) {
    const bool strong = matches_node(editor.selection, n.id) || matches_node(editor.drop_target, n.id);
    const bool weak = !strong && matches_node(editor.hover, n.id);
    if (!strong && !weak) continue;
    const ui::Bounds box = node_screen_box(n, editor.zoom, editor.pan);
    out.emplace_back(ui::div()
                         .absolute()
                         .left(ui::px(box.left() - 4))
                         .top(ui::px(box.top() - 4))
                         .w(ui::px(box.size.width + 8))
                         .h(ui::px(box.size.height + 8))
                         .rounded(5)
                         .border(strong ? 2.0f : 1.0f)
                         .border_color(strong ? palette[Slot::accent] : with_alpha(palette[Slot::accent], 45)));
    // A drop target is framed too, but only the selection gets the button, and it is tried at most
    // once per pass.
    if (plus_placed || !matches_node(editor.selection, n.id) || !add_button_due(editor)) continue;
    plus_placed = true;
    // A node scrolled out of view gets no button. Clamping would otherwise pull it to the canvas
    // edge, far from the node it belongs to.
    if (box.right() < 0 || box.left() > canvas.width || box.bottom() < 0 || box.top() > canvas.height) continue;
    const std::array<ui::Point, 5> candidates = add_button_candidates(box);
    const std::optional<ui::Point> at = place_add_button(candidates, canvas, editor);
    if (!at) continue;
    // Copied because the click comes later, when the layout this node lives in may have been
    // replaced.
    const std::string id = n.id;
    out.emplace_back(controls::control_button(
                         editor, palette, window, cx, "flowchart-node-plus-" + id, "+", "Add a connected next step (N)",
                         [id](FlowchartEditor& e, ui::Window&, Ctx& c) { e.add_step_after(id, c); },
                         controls::ButtonLook::Hover)
                         .absolute()
                         .left(ui::px(at->x))
                         .top(ui::px(at->y))
                         .w(ui::px(kAddButtonWidth))
                         .min_w(ui::px(kAddButtonWidth))
                         .h(ui::px(kAddButtonHeight))
                         .px_(ui::px(0)));
  }
}

void add_badges(std::vector<ui::AnyElement>& out, FlowchartEditor& editor, const InterfacePalette& palette,
                ui::Window& window, Ctx& cx) {
  const std::size_t rows = editor.render->layout ? editor.render->layout->edges.size() : 0;
  for (std::size_t row = 0; row < rows; ++row) {
    const std::optional<ui::Point> at = badge_position(row, editor);
    if (!at) continue;
    // Indexing is in range here: badge_position gives no place for a row that has no connection
    // number.
    const std::uint64_t edge = editor.render->connection_edges[row];
    const bool marked = matches_connection(editor.selection, edge) || matches_connection(editor.drop_target, edge);
    // Shown numbers start at 1 while the index starts at 0, so connection 0 reads as 1.
    ui::Div badge = controls::control_button(
                        editor, palette, window, cx, "flowchart-edge-" + std::to_string(edge),
                        "\u2197 " + std::to_string(edge + 1), "Select this connection",
                        [edge](FlowchartEditor& e, ui::Window&, Ctx& c) {
                          // Acts like a press on the connection itself: it becomes the selection
                          // and any waiting operation is dropped.
                          e.selection = CanvasItem::make_connection(edge);
                          e.pending_operation.reset();
                          c.notify();
                        },
                        controls::ButtonLook::Hover)
                        .absolute()
                        .left(ui::px(at->x))
                        .top(ui::px(at->y))
                        .pt(ui::px(1))
                        .pb(ui::px(1))
                        .pl(ui::px(3))
                        .pr(ui::px(3))
                        .min_w(ui::px(0))
                        .h(ui::auto_length())
                        .text_size(palette.text_sizes[2])
                        .on_mouse_move(cx.listener([edge](FlowchartEditor& e, const ui::MouseMoveEvent&, ui::Window&,
                                                          Ctx& c) {
                          // During a palette drag the badge marks its own connection as the drop
                          // target and stops the event, so the canvas's hit test can't replace it
                          // with what lies underneath. Other moves pass through to the canvas.
                          if (e.palette_drag == kNoPaletteDrag) return;
                          e.drop_target = CanvasItem::make_connection(edge);
                          c.notify();
                          c.stop_propagation();
                        }));
    if (marked) badge = std::move(badge).bg(palette[Slot::selected_bg]).border_color(palette[Slot::accent]);
    out.emplace_back(std::move(badge));
  }
}

ui::AnyElement status_line(std::string text, const InterfacePalette& palette) {
  return ui::AnyElement(ui::div()
                            .id("diagram-preview-status")
                            .absolute()
                            .top(ui::px(0))
                            .left(ui::px(0))
                            .right(ui::px(0))
                            .p(ui::px(8))
                            .bg(palette[Slot::toolbar_bg])
                            .child(std::move(text)));
}

std::optional<ui::AnyElement> palette_label(const FlowchartEditor& editor, const InterfacePalette& palette) {
  // Besides the idle value, numbers above 2 are turned away, so the cast below only sees 0 to 2.
  if (editor.palette_drag == kNoPaletteDrag || !editor.palette_pointer || editor.palette_drag > 2) return std::nullopt;
  const std::string name(flowchart::node_shape_name(static_cast<NodeShape>(editor.palette_drag)));
  // Converts from window to canvas coordinates and shifts by 14 pixels, so the pointer doesn't
  // cover the name.
  const float x = editor.palette_pointer->first - editor.canvas_bounds.left() + 14;
  const float y = editor.palette_pointer->second - editor.canvas_bounds.top() + 14;
  return ui::AnyElement(ui::div()
                            .absolute()
                            .left(ui::px(x))
                            .top(ui::px(y))
                            .p(ui::px(10))
                            .rounded(8)
                            .border(2)
                            .border_color(palette[Slot::accent])
                            .bg(palette[Slot::toolbar_bg])
                            .whitespace_nowrap()
                            .child(name + " \u00b7 auto layout"));
}

ui::AnyElement canvas_controls(FlowchartEditor& editor, const InterfacePalette& palette, ui::Window& window, Ctx& cx) {
  std::vector<ui::AnyElement> buttons;
  buttons.emplace_back(controls::control_button(
      editor, palette, window, cx, "flowchart-fit", "Fit", "Fit the diagram in this canvas",
      [](FlowchartEditor& e, ui::Window&, Ctx& c) {
        e.fit_to_view(c);
        c.notify();
      },
      controls::ButtonLook::Hover));
  buttons.emplace_back(controls::control_button(
      editor, palette, window, cx, "flowchart-zoom-out", "\u2212", "Zoom out",
      [](FlowchartEditor& e, ui::Window&, Ctx& c) {
        // 0.8 and the 1.25 of the other button are reciprocals, so one step out and one step in
        // cancel unless a zoom limit cuts in.
        e.zoom_by(0.8f, c);
        c.notify();
      },
      controls::ButtonLook::Hover));
  buttons.emplace_back(controls::control_button(
      editor, palette, window, cx, "flowchart-zoom-in", "+", "Zoom in",
      [](FlowchartEditor& e, ui::Window&, Ctx& c) {
        e.zoom_by(1.25f, c);
        c.notify();
      },
      controls::ButtonLook::Hover));
  return ui::AnyElement(app_ui::canvas_controls("flowchart-canvas-controls", palette, std::move(buttons)));
}

// A running end drag is not excluded, so the handles stay on screen while one of them is being
// dragged.
bool handles_due(const FlowchartEditor& e) {
  return e.selection.is_connection() && !e.editing_unavailable && !e.render_pending && !e.render_error &&
         !e.label_edit && !e.pending_operation && e.model.has_value() && e.render.has_value();
}

// Looks up the row by connection number, since the two may differ, and returns null when the row
// or its path is absent. The pointer leads into the current render and must not be kept beyond
// this pass.
const Polyline* selected_polyline(const FlowchartEditor& e) {
  const FlowchartRender& r = *e.render;
  for (std::size_t j = 0; j < r.connection_edges.size(); ++j)
    if (r.connection_edges[j] == e.selection.connection)
      return j < r.connection_paths.size() ? &r.connection_paths[j] : nullptr;
  return nullptr;
}

// Builds the round grip for one end of the selected connection. It works by dragging, or from the
// keyboard by starting the same change as a waiting operation that a click on a node completes.
ui::AnyElement end_handle(FlowchartEditor& editor, const InterfacePalette& palette, ui::Window& window, Ctx& cx,
                          std::uint64_t edge, ConnectionEnd end, ui::Point centre) {
  const bool target = end == ConnectionEnd::Target;
  const std::string id = "flowchart-edge-" + std::to_string(edge) + "-" + (target ? "target" : "source") + "-handle";
  // Remembers which picture the handle was built for. After a new render the same number may mean
  // another connection, so both ways of using the handle pass on or compare this value.
  const std::uint64_t generation = editor.render_generation;
  const ui::Hsla accent = palette[Slot::accent];
  ui::Div handle = app_ui::hover_button(palette, false)
                       .id(ui::ElementId(id))
                       .track_focus(controls::control_focus(editor, id, window, cx))
                       .focus_style([accent](ui::Style& s) { s.border_color = accent; })
                       .absolute()
                       .left(ui::px(centre.x - 14))
                       .top(ui::px(centre.y - 14))
                       .w(ui::px(28))
                       .h(ui::px(28))
                       .min_w(ui::px(28))
                       .px_(ui::px(0))
                       .items_center()
                       .justify_center()
                       .bg(palette[Slot::page_bg])
                       .border_color(accent)
                       .child(target ? "\u27a4" : "\u25cb");
  handle = app_ui::tooltip_text(std::move(handle), palette,
                                target ? "Drag to change target; or use Change target"
                                       : "Drag to change source; or use Change source");
  return ui::AnyElement(
      std::move(handle)
          .on_mouse_down(ui::MouseButton::Left,
                         cx.listener([edge, end, generation](FlowchartEditor& e, const ui::MouseDownEvent& d,
                                                             ui::Window& w, Ctx& c) {
                           e.focus_handle.focus(w);
                           e.begin_connection_drag(edge, end, pair_of(d.position), generation, c);
                           c.prevent_default();  // the focus stays with the editor, not the handle
                           c.stop_propagation();
                         }))
          .on_mouse_up(ui::MouseButton::Left,
                       cx.listener([](FlowchartEditor& e, const ui::MouseUpEvent& u, ui::Window&, Ctx& c) {
                         // While dragging, the handle is drawn under the pointer, so the release
                         // usually lands here and not on the canvas. Without a drag the event goes
                         // on to others.
                         if (!e.connection_drag) return;
                         e.finish_connection_drag(pair_of(u.position), c);
                         c.stop_propagation();
                       }))
          .on_key_down(cx.listener([edge, end, generation](FlowchartEditor& e, const ui::KeyDownEvent& k,
                                                           ui::Window&, Ctx& c) {
            if (!is_enter_or_space(k)) return;
            if (e.editing_unavailable || e.render_pending || e.render_generation != generation) return;
            e.pending_operation = pending::ChangeConnectionEnd{edge, end};
            c.notify();
            c.stop_propagation();
          })));
}

void add_end_handles(std::vector<ui::AnyElement>& out, FlowchartEditor& editor, const InterfacePalette& palette,
                     ui::Window& window, Ctx& cx) {
  if (!handles_due(editor)) return;
  const std::uint64_t edge = editor.selection.connection;
  const Polyline* line = selected_polyline(editor);
  const std::optional<ConnectionDrag>& drag = editor.connection_drag;
  std::optional<ui::Point> pointer;
  // The drag keeps its pointer in window coordinates; the handle and the line need it relative to
  // the canvas.
  if (drag)
    pointer = ui::Point{drag->pointer.first - editor.canvas_bounds.left(),
                        drag->pointer.second - editor.canvas_bounds.top()};
  if (drag && line && !line->empty()) {
    // Paths run from source to target, so dragging the target keeps the front in place and
    // dragging the source keeps the back.
    const DiagramPoint fixed = drag->end == ConnectionEnd::Target ? line->front() : line->back();
    out.push_back(stroke_layer(
        {{to_canvas(fixed, editor.zoom, editor.pan), *pointer, 3.0f, with_alpha(palette[Slot::accent], 75)}}));
  }
  for (ConnectionEnd end : {ConnectionEnd::Source, ConnectionEnd::Target}) {
    std::optional<ui::Point> centre;
    // The dragged end follows the pointer even when the connection has no path; the other end
    // needs the path and is left out without one.
    if (drag && drag->end == end) centre = pointer;
    else if (line && !line->empty())
      centre = to_canvas(end == ConnectionEnd::Source ? line->front() : line->back(), editor.zoom, editor.pan);
    if (!centre) continue;
    out.push_back(end_handle(editor, palette, window, cx, edge, end, *centre));
  }
}

std::optional<ui::AnyElement> inline_label(FlowchartEditor& editor, const InterfacePalette& palette, Ctx& cx) {
  if (!editor.label_edit) return std::nullopt;
  // Counts the text as it is being typed, so the box grows with it.
  const std::size_t lines = label_line_count(editor.label_input.read(cx.app()).text());
  const ui::Bounds box =
      inline_label_box(editor.label_edit->anchor, editor.zoom, editor.pan, editor.canvas_bounds.size, lines);
  return ui::AnyElement(
      ui::div()
          .id("flowchart-inline-label")
          .absolute()
          .left(ui::px(box.left()))
          .top(ui::px(box.top()))
          .w(ui::px(box.size.width))
          .h(ui::px(box.size.height))
          .flex()
          .flex_col()
          .overflow_hidden()
          .border(2)
          .border_color(palette[Slot::accent])
          .rounded(5)
          .bg(palette[Slot::page_bg])
          .on_mouse_down(ui::MouseButton::Left,
                         [](const ui::MouseDownEvent&, ui::Window&, ui::App& app) { app.stop_propagation(); })
          .on_mouse_down_out(cx.listener([](FlowchartEditor& e, const ui::MouseDownEvent& d, ui::Window&, Ctx& c) {
            if (d.button != ui::MouseButton::Left || !e.label_edit) return;
            // When the editor reports the press as handled, it is stopped here, so the same click
            // doesn't also select or pan on the canvas.
            if (e.press_outside_label(c)) {
              c.prevent_default();
              c.stop_propagation();
            }
          }))
          .child(ui::div()
                     .id("flowchart-inline-label-scroll")
                     .flex_grow(1)
                     .flex_basis(ui::px(0))
                     .min_h(ui::px(0))
                     .overflow_y_scroll()
                     .track_scroll(editor.label_scroll)
                     .pt(ui::px(6))
                     .pb(ui::px(6))
                     .pl(ui::px(8))
                     .pr(ui::px(8))
                     .child(ui::view(editor.label_input))));
}

}  // namespace

// Builds the element tree for one redraw. Children are added from back to front: the picture, its
// highlights and badges, then the status line, the zoom buttons and the end handles, with the
// label box on top of them all.
ui::AnyElement render_canvas(FlowchartEditor& editor, const InterfacePalette& palette, bool focused,
                             ui::Window& window, ui::Context<FlowchartEditor>& cx) {
  std::vector<ui::AnyElement> children;
  children.push_back(bounds_reporter(editor.canvas_bounds, cx, &report_canvas_bounds));
  if (editor.render) {
    children.push_back(image_element(*editor.render, editor));
    // The last picture stays up during an update or after an error, but without highlights, badges
    // and the add button, as these could point at things the model no longer has.
    if (interactive(editor)) {
      children.push_back(stroke_layer(connection_highlight_lines(editor, palette)));
      if (editor.render->layout) {
        add_node_highlights(children, editor, palette, window, cx);
        add_badges(children, editor, palette, window, cx);
      }
    }
  }
  if (std::optional<std::string> text = status_text(editor)) children.push_back(status_line(std::move(*text), palette));
  if (std::optional<ui::AnyElement> label = palette_label(editor, palette)) children.push_back(std::move(*label));
  children.push_back(canvas_controls(editor, palette, window, cx));
  add_end_handles(children, editor, palette, window, cx);
  if (std::optional<ui::AnyElement> label = inline_label(editor, palette, cx)) children.push_back(std::move(*label));
  // Comes after the controls of this pass have asked for their focus handles; earlier, those still
  // to be built could not be counted as in use.
  controls::prune_control_focus(editor, window);

  // The overlays are placed absolutely against this element, which also cuts off whatever zoom and
  // pan push past its edges.
  return ui::AnyElement(
      ui::div()
          .id("flowchart-canvas")
          .relative()
          .flex_grow(1)
          .flex_shrink(1)
          .flex_basis(ui::px(0))
          .w_full()
          .min_w(ui::px(0))
          .min_h(ui::px(0))
          .overflow_hidden()
          .bg(palette[Slot::page_bg])
          .border(1)
          .border_color(focused ? with_alpha(palette[Slot::accent], 50) : palette[Slot::border])
          .on_mouse_down(ui::MouseButton::Left, cx.listener(&on_canvas_mouse_down))
          .on_mouse_move(cx.listener(&on_canvas_mouse_move))
          .on_hover([weak = cx.weak_entity()](bool inside, ui::Window&, ui::App& app) {
            // Only leaving matters here, since moves inside go to the move handler. The weak
            // handle keeps this callback from holding the editor alive.
            if (inside) return;
            weak.update(app, [](FlowchartEditor& e, Ctx& c) { on_canvas_leave(e, c); });
          })
          .on_scroll_wheel(cx.listener(&on_canvas_wheel))
          .children(std::move(children)));
}

}  // namespace flowchart_editor::canvas
