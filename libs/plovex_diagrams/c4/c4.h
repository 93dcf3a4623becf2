// C4 architecture diagrams: the line reader and its check of unsupported
// features, the grid layout of elements and boundary bands, the orthogonal
// router, the placement of relationship labels and routes, and the renderer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plovex_diagrams/error.h"
#include "plovex_diagrams/scene.h"
#include "plovex_diagrams/text_measure.h"

namespace plovex_diagrams {
// Copy of `text` with every (non-overlapping, left to right) occurrence of
// `pattern` replaced by one line feed.
std::string replace_with_line_feed(std::string_view text, std::string_view pattern);
}  // namespace plovex_diagrams

namespace plovex_diagrams::c4 {

// Route coordinates closer than kTol are the same; kInf is the distance of
// what no route reaches (for the router and the placement of labels alike).
inline constexpr double kTol = 1e-6;
inline constexpr double kInf = std::numeric_limits<double>::infinity();

// Against hostile texts: elements, boundaries and relationships per diagram.
inline constexpr std::size_t kMaxElements = 300;
inline constexpr std::size_t kMaxBoundaries = 300;
inline constexpr std::size_t kMaxRelationships = 600;
// States one router search may take from its queue before it gives up (the
// relationship then falls back to a straight line).
inline constexpr std::size_t kMaxRouterSteps = 200000;
// Grid nodes one router search may span (bounds its memory).
inline constexpr std::size_t kMaxRouterNodes = 1000000;

// Work the relationship placement of one diagram may spend: router queue
// steps, and obstacle/route tests of label positions and grid lines. Once
// either is spent, the remaining relationships go to the relaxed search,
// and once its own steps are spent too, to straight lines, so that a
// hostile diagram renders in bounded time.
struct PlacementWork {
  std::uint64_t steps = 60000;
  std::uint64_t checks = 3000000;
  // Queue steps of the relaxed searches that place what the exact search
  // could not (their label tests are not counted).
  std::uint64_t relaxed_steps = 1000000;
};
// The work left in the placement running on this thread; null outside one.
PlacementWork* placement_work();

// ---------------------------------------------------------------- model

enum class C4ElementShape : std::uint8_t { Person = 0, System = 1, Container = 2, Component = 3, Database = 4, Queue = 5 };

struct C4Element {
  std::string alias;
  std::string label;
  std::optional<std::string> technology;
  std::optional<std::string> description;
  std::optional<std::string> boundary;
  bool external = false;
  C4ElementShape shape = C4ElementShape::System;
  bool operator==(const C4Element&) const = default;
};

struct C4Boundary {
  std::string id;
  std::string label;
  bool operator==(const C4Boundary&) const = default;
};

struct C4Relationship {
  std::string from, to, label;
  std::optional<std::string> technology;
  bool operator==(const C4Relationship&) const = default;
};

struct C4Diagram {
  std::vector<C4Element> elements;
  std::vector<C4Boundary> boundaries;
  std::vector<C4Relationship> relationships;
  std::optional<std::string> title;
  std::uint8_t kind = 0;  // 0 C4Context, 1 C4Container, 2 C4Component, 3 C4Dynamic
};

// ---------------------------------------------------------------- reader

// Refuses nested boundaries, directed/bidirectional relationship macros and
// styling commands with an Unsupported error spanning the offending line.
std::expected<void, ParseError> check_unsupported(std::string_view text);
// Reads the header, title, elements, boundaries and relationships; fails only
// before or without a header (and past the count limits).
std::expected<C4Diagram, ParseError> parse(std::string_view text);
// The parenthesised, comma-separated (quote-aware) argument list of a macro
// line; nothing when the line has no well-formed list.
std::optional<std::vector<std::string>> parse_arguments(std::string_view text);

// ---------------------------------------------------------------- layout

struct C4Box {
  double cx = 0, cy = 0, width = 0, height = 0;
  double left() const { return cx - width / 2; }
  double right() const { return cx + width / 2; }
  double top() const { return cy - height / 2; }
  double bottom() const { return cy + height / 2; }
  bool operator==(const C4Box&) const = default;
};

// Element aliases, "__boundary_<id>" frames and "__blabel_<id>" label anchors.
using C4Positions = std::map<std::string, C4Box>;

struct C4TextLine {
  std::string text;
  TextFont font;
};

std::vector<C4TextLine> element_text_lines(const C4Element& element, const RenderOptions& options);
// Break tags count as line breaks; a Latin proxy keeps non-Latin letters at
// full width.
TextSize label_size(std::string_view text, const TextFont& font);
TextSize element_size(const C4Element& element, const RenderOptions& options);

struct C4Size {
  double width = 0, height = 0;
};
void place_grid(const std::vector<C4Element>& elements, const std::vector<std::size_t>& indices, double left_x,
                double& current_y, C4Positions& positions, double& right_edge, C4Size cell, C4Size gap);

struct C4Layout {
  C4Positions positions;
  C4Size cell;
  C4Size gap;
};
// Needs at least one element.
C4Layout layout(const C4Diagram& diagram, const RenderOptions& options);

// ---------------------------------------------------------------- routing

struct C4Point {
  double x = 0, y = 0;
  bool operator==(const C4Point&) const = default;
};
using C4Route = std::vector<C4Point>;

struct RoutedPath {
  C4Route points;
  double cost = 0;
};

// The router keeps its search memory between calls on a thread; this frees
// it when a large grid left it big.
void trim_router_memory();

double segment_cost(C4Point a, C4Point b, const std::vector<C4Route>& routes);
bool segments_overlap(C4Point a, C4Point b, C4Point c, C4Point d);

// One orthogonal route from a port of `source` to (target_x, target_y) that
// avoids obstacle interiors and never runs along an existing route; nothing
// when none exists within `budget` (which may be infinite).
std::optional<RoutedPath> route_orthogonal(const C4Box& source, double target_x, double target_y,
                                           const std::vector<C4Box>& obstacles, const std::vector<C4Route>& routes,
                                           double budget = std::numeric_limits<double>::infinity());

// How a search runs. The exact search above is `RouterMode{}`. The relaxed
// one, for relationships the exact search could not place within the
// diagram's work, lets a route run along an existing one (paying `overlap`
// per unit of shared length) so that a route exists wherever the boxes
// leave a way, does not price crossings, weights the distance estimate so
// that the search heads for the target, and spends no diagram work.
struct RouterMode {
  double weight = 1;
  bool relaxed = false;
  std::size_t max_steps = kMaxRouterSteps;
  // When finite, the grid keeps within this distance of the source box and
  // the target point.
  double margin = std::numeric_limits<double>::infinity();
  double overlap = 10;
};
// One segment of a route: horizontal at `at` from lo to hi, or vertical. A
// slanted one (only a straight fallback line is one) counts as vertical at
// its first x; `even_x` and `even_y` tell which of its ends' coordinates
// agree.
struct C4Segment {
  bool horizontal = false;
  double at = 0, lo = 0, hi = 0;
  bool even_x = false, even_y = false;
  double x() const { return horizontal ? lo : at; }
  double y() const { return horizontal ? at : lo; }
};
// The segments of `routes`, in route order, for the searches of one
// placement.
std::vector<C4Segment> route_segments(const std::vector<C4Route>& routes);
// The cost of the move from a to b beside routes given as their segments
// (the same as segment_cost over the routes they came from).
double segment_cost_beside(C4Point a, C4Point b, const std::vector<C4Segment>& segments);
// route_orthogonal over routes given as their segments, in route order.
std::optional<RoutedPath> route_orthogonal_beside(const C4Box& source, double target_x, double target_y,
                                                  const std::vector<C4Box>& obstacles,
                                                  const std::vector<C4Segment>& segments, double budget);
// Orders segments as a relaxed search wants them: by the line they lie on.
void sort_by_line(std::vector<C4Segment>& segments);
// Merges the two runs, each in that order, split at `middle`.
void merge_by_line(std::vector<C4Segment>& segments, std::size_t middle);
// Avoids the segments of `routes` followed by those of `more`. For a
// relaxed search with a finite margin, `routes` must be ordered by line.
std::optional<RoutedPath> route_search(const C4Box& source, double target_x, double target_y,
                                       const std::vector<C4Box>& obstacles, const std::vector<C4Segment>& routes,
                                       const std::vector<C4Route>& more, double budget, const RouterMode& mode);

// ---------------------------------------------------------------- placement

struct C4RelationshipRoute {
  C4Route points;
  std::string text;
  C4Box label;
};

struct PlacedRelationship {
  C4Route points;
  C4Box label;
};

// For a relationship the exact placement could not place: the first label
// position and way through it whose two legs the relaxed search routes.
std::optional<PlacedRelationship> place_relationship_relaxed(const C4Box& source, const C4Box& target,
                                                             double label_width, double label_height,
                                                             const std::vector<C4Box>& obstacles,
                                                             const std::vector<C4Route>& routes);
// The same with the segments of `routes` at hand, ordered by line.
std::optional<PlacedRelationship> place_relationship_relaxed(const C4Box& source, const C4Box& target,
                                                             double label_width, double label_height,
                                                             const std::vector<C4Box>& obstacles,
                                                             const std::vector<C4Route>& routes,
                                                             const std::vector<C4Segment>& segments);
std::map<std::string, C4Box> shape_boxes(const std::vector<C4Element>& elements, const C4Positions& positions);
std::vector<C4Box> obstacle_boxes(const std::vector<C4Element>& elements, const std::map<std::string, C4Box>& shapes);
bool label_position_free(const C4Box& label, const std::vector<C4Box>& obstacles, const std::vector<C4Route>& routes);
std::optional<PlacedRelationship> place_relationship(const C4Box& source, const C4Box& target, double label_width,
                                                     double label_height, const std::vector<C4Box>& obstacles,
                                                     const std::vector<C4Route>& routes);
// The same, with the routes' segments in route order already at hand.
std::optional<PlacedRelationship> place_relationship(const C4Box& source, const C4Box& target, double label_width,
                                                     double label_height, const std::vector<C4Box>& obstacles,
                                                     const std::vector<C4Route>& routes,
                                                     const std::vector<C4Segment>& in_route_order);
std::vector<C4RelationshipRoute> route_relationships(const C4Positions& positions, const C4Diagram& diagram,
                                                     const RenderOptions& options, PlacementWork work = {});

// ---------------------------------------------------------------- drawing

Scene render(const C4Diagram& diagram, const RenderOptions& options);

// The dispatcher's pipeline: the check, the reader, then the renderer.
std::expected<Scene, ParseError> run_pipeline(std::string_view masked_text, const RenderOptions& options,
                                              std::uint8_t direction_override);

}  // namespace plovex_diagrams::c4
