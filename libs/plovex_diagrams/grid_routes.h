// Edges between boxes that stand on a grid of cells (block and architecture
// diagrams): routes leave and reach the drawn outline of their boxes, run
// along the gaps between rows and columns and never through a box; routes
// sharing a gap keep lanes of their own and edges sharing a side of a box
// leave it at ports of their own. Edge labels are moved clear of boxes and
// of one another.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "plovex_diagrams/geometry.h"

namespace plovex_diagrams::grid_routes {

using geometry::XY;

// The drawn outline of a box, for the points where routes meet it.
enum class Outline : std::uint8_t { Box, Circle, Diamond, Cylinder };

struct Grid {
  std::uint64_t rows = 0, columns = 1;
  double cell_w = 0, cell_h = 0;      // a one-cell box
  double gap_x = 0, gap_y = 0;        // between cells
  double margin_x = 0, margin_y = 0;  // before the first cell; at least half a gap
  double lane_reach = 1e9;            // how far from a gap's middle its lanes may lie
  double lane_shift_y = 0;            // lanes between rows centre this far below the gap's middle
  double pitch_x() const { return cell_w + gap_x; }
  double pitch_y() const { return cell_h + gap_y; }
};

// A box on the grid: its cells and its drawn outline (centre and size; a
// circle's size is its diameter, a cylinder's its drawn width). A box that
// is not solid (an empty cell an edge names) is never an obstacle.
struct Box {
  std::uint64_t row = 0, col = 0, span = 1;
  double x = 0, y = 0, w = 0, h = 0;
  Outline outline = Outline::Box;
  double port_reach = 0;  // how far from the centre routes may leave the top or bottom
  bool solid = true;
};

class Router {
 public:
  Router(const Grid& grid, std::vector<Box> boxes);

  // The routes of edges between boxes (index pairs into the boxes), each a
  // polyline of horizontal and vertical steps from the border of its first
  // box to the border of its second: straight between neighbours in a row,
  // else through the gaps; a box to itself gets a loop over its top. Edges
  // sharing a side of a box leave it side by side in the order of the boxes
  // they go to, so that they do not cross there.
  std::vector<std::vector<XY>> routes(const std::vector<std::pair<std::size_t, std::size_t>>& edges);

  // Areas (titles, say) that a route moved aside must keep out of.
  void keep_out_of(std::vector<geometry::LabelObstacle> areas) { keep_out_ = std::move(areas); }

  // Lines drawn beside the routes (the sides of frames, say) that no route
  // may run along: a step on or close beside one moves aside.
  void keep_off(std::vector<std::pair<XY, XY>> lines) { keep_off_ = std::move(lines); }

  // Where a w x h label of `route` goes: beside one of its steps, nearest
  // the middle of its longest one, clear of boxes, earlier labels, every
  // route and the drawing's edge (width x height); else above that middle
  // when it is clear of all but the routes, else the nearest such place
  // along or beside the route. The label is remembered for the labels after
  // it.
  XY place_label(const std::vector<XY>& route, double w, double h, double width, double height);

 private:
  enum class Way : std::uint8_t { Loop, Straight, Over, Down, Up };
  bool occupied(std::uint64_t r, std::uint64_t c) const { return cell_[r * grid_.columns + c] >= 0; }
  bool clear_down(double x, std::uint64_t r0, std::uint64_t r1) const;
  double boundary_x(std::uint64_t k) const;
  double chan_above(std::uint64_t r) const;
  XY top_at(std::size_t box, double x) const;
  XY bottom_at(std::size_t box, double x) const;
  double lane(bool vertical, std::uint64_t k);
  Way way(std::size_t from, std::size_t to);
  std::vector<XY> route(std::size_t from, std::size_t to, Way way, double x_from, double x_to);
  void keep_off_shared_lines(std::vector<std::vector<XY>>& routes,
                             const std::vector<std::pair<std::size_t, std::size_t>>& edges) const;
  bool step_clear(XY a, XY b) const;

  Grid grid_;
  std::vector<Box> boxes_;
  std::vector<std::int32_t> cell_;  // solid box per cell, -1 for none
  // Routes per gap: counted in a first pass over the edges, then spread
  // evenly across the gap in the second.
  std::unordered_map<std::uint64_t, std::size_t> lane_use_, lane_count_;
  bool counting_ = false;
  static constexpr std::size_t kCarefulRoutes = 2000;
  bool careful_ = true;
  std::unordered_map<std::uint64_t, bool> straight_pairs_;
  // The cell of the label and line files that holds (x, y).
  std::uint64_t cell_key(double x, double y) const {
    const auto cx = static_cast<std::uint64_t>(std::clamp(std::floor(x / grid_.pitch_x()), 0.0, 1e6));
    const auto cy = static_cast<std::uint64_t>(std::clamp(std::floor(y / grid_.pitch_y()), 0.0, 1e9));
    return cy * 1'000'003 + cx;
  }
  std::vector<geometry::LabelObstacle> labels_, lines_, keep_out_;
  std::vector<std::pair<XY, XY>> keep_off_;
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> label_cells_;
  std::vector<std::pair<std::uint64_t, std::size_t>> line_cells_;  // by cell
  std::size_t search_budget_ = 20'000'000;  // obstacle comparisons of the ring search
};

}  // namespace plovex_diagrams::grid_routes
