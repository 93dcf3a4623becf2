// State diagrams ("stateDiagram" / "stateDiagram-v2" headers): the parsed
// model, the reader, the layout over the layered graph layout with its
// state-specific refinements, and the scene renderer.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plovex_diagrams/error.h"
#include "plovex_diagrams/scene.h"
#include "plovex_diagrams/style.h"
#include "plovex_diagrams/text_measure.h"
#include "plovex_diagrams/tokens.h"

namespace platform::graph_layout {
class Graph;
}

namespace plovex_diagrams::state {

enum class StateKind : std::uint8_t { Simple, Start, End, Fork, Join, Choice, History, Composite };
enum class NotePosition : std::uint8_t { LeftOf = 0, RightOf = 1 };

// An end written "[*]" is kept as those three bytes: as `from` the start
// pseudo-state of the enclosing body, as `to` its end pseudo-state.
struct Transition {
  std::string from;
  std::string to;
  std::optional<std::string> label;
  bool operator==(const Transition&) const = default;
};

struct StateNote {
  std::string target;  // a state id or "[*]"
  std::string text;    // lines joined with LF
  NotePosition position = NotePosition::RightOf;
  bool operator==(const StateNote&) const = default;
};

struct State;

struct Region {
  std::vector<State> states;
  std::vector<Transition> transitions;
  bool operator==(const Region&) const;
};

// The body of a composite state; with regions, `states` and `transitions`
// are the regions' lists concatenated in region order.
struct CompositeState {
  std::vector<State> states;
  std::vector<Transition> transitions;
  std::vector<StateNote> notes;
  std::vector<Region> regions;
  std::optional<Direction> direction;
  bool operator==(const CompositeState&) const;
};

struct State {
  std::string id;  // never "[*]"
  std::vector<std::string> classes;
  std::optional<std::string> label;
  StateKind kind = StateKind::Simple;
  CompositeState body;  // used when kind is Composite
  bool operator==(const State&) const = default;
};

struct StateDiagram {
  std::vector<State> states;
  std::vector<Transition> transitions;
  std::vector<StateNote> notes;
  std::vector<ClassDef> class_defs;
  std::vector<StyleStatement> styles;
  Direction direction = Direction::TB;
  bool operator==(const StateDiagram&) const = default;
};

// Reads a state diagram. The only reading error is a missing header
// (UnexpectedToken where the header should be); going past the engine's
// nesting or size limits answers Unsupported.
std::expected<StateDiagram, ParseError> parse(std::string_view text);

// --- layout ---

enum class StateNodeShape : std::uint8_t {
  Box = 1,
  StartDot = 14,
  EndDot = 15,
  ForkBar = 16,
  ChoiceDiamond = 17,
  HistoryDot = 18,
  NoteBox = 21,
};

struct StateLayoutNode {
  std::optional<ShapeStyle> style;
  std::string id;
  std::string text;
  double cx = 0, cy = 0, width = 0, height = 0;
  std::size_t regions = 0;
  bool is_composite = false;
  StateNodeShape shape = StateNodeShape::Box;
};

struct XY {
  double x = 0;
  double y = 0;
  bool operator==(const XY&) const = default;
};

struct StateLayoutEdge {
  std::optional<std::pair<double, double>> label_size;
  std::string from;
  std::string to;
  std::vector<XY> points;
  std::optional<std::string> label;
};

struct LabelPosition {
  bool present = false;
  double x = 0, y = 0;
};

struct Segment {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct BoxXYWH {
  double x = 0, y = 0, width = 0, height = 0;
};

struct StateLayout {
  std::vector<StateLayoutNode> nodes;  // drawn nodes by name, then notes
  std::vector<StateLayoutEdge> edges;
  std::vector<LabelPosition> label_positions;  // one per edge
  std::vector<Segment> region_dividers;
  std::vector<BoxXYWH> region_boxes;
  double width = 0;
  double height = 0;
};

StateLayout layout(const StateDiagram& diagram, const RenderOptions& options, const TextMetrics& metrics);
// `layout` with the default metrics 8.6 and 16.8.
StateLayout layout_default(const StateDiagram& diagram, const RenderOptions& options);

// --- the graph the layered layout sees ---

using NodeMap = std::map<std::string, std::size_t, std::less<>>;

struct StateGraphContext {
  platform::graph_layout::Graph* graph = nullptr;
  NodeMap node_map;
  std::set<std::string, std::less<>> hidden;  // routing-only nodes, never drawn
  TextMetrics metrics;
  double state_font_size = 18;
  double label_font_size = 18;
  // Per graph edge: the index into the added transitions, or -1 for a
  // routing edge.
  std::vector<std::ptrdiff_t> edge_transition;
};

struct ParentScope {
  std::size_t node = 0;
  std::string name;
};

// Adds one level (and, recursively, everything inside it). `added` receives
// every transition that got an edge, in edge order.
void add_level_to_graph(const std::vector<State>& states, const std::vector<Transition>& transitions,
                        const std::optional<ParentScope>& parent, StateGraphContext& ctx,
                        std::vector<const Transition*>& added);

std::size_t region_count(const std::vector<State>& states, std::string_view name);
void collect_nested_notes(const std::vector<State>& states, std::vector<const StateNote*>& out);
std::vector<std::pair<std::string, std::vector<std::string>>> collect_state_classes(const std::vector<State>& states);
std::map<std::size_t, std::string_view> node_names(const NodeMap& map);
std::vector<std::size_t> region_start_anchors(const State& composite, std::size_t regions, const NodeMap& map);

// --- refinement passes (horizontal moves only) ---

void restore_region_order(const State& s, platform::graph_layout::Graph& g, const NodeMap& map);
void center_composite_contents(const State& s, platform::graph_layout::Graph& g, const NodeMap& map);
void align_initial_and_final(const std::vector<Transition>& transitions, const std::vector<State>& states,
                             std::string_view prefix, platform::graph_layout::Graph& g, const NodeMap& map);
void align_initial_and_final_nested(const State& s, platform::graph_layout::Graph& g, const NodeMap& map);
void align_with_composites(const std::vector<Transition>& transitions, const std::vector<State>& states,
                           platform::graph_layout::Graph& g, const NodeMap& map);
void align_with_composites_nested(const State& s, platform::graph_layout::Graph& g, const NodeMap& map);

struct EdgeLabelBox {
  double x = 0, y = 0, width = 0, height = 0;
};
std::vector<EdgeLabelBox> edge_label_boxes(const platform::graph_layout::Graph& g);

// Composite records, largest area first (stable).
std::vector<const StateLayoutNode*> composite_boxes_by_area(const std::vector<StateLayoutNode>& nodes);

// --- rendering ---

Scene render(const StateLayout& layout, const RenderOptions& options);

namespace clip {
// Cuts a transition path where it enters (or leaves) each composite box.
std::vector<PathSegment> clip_to_composites(std::vector<PathSegment> path,
                                            const std::vector<const StateLayoutNode*>& composites);
}  // namespace clip

// The pipeline's answer without the drawing, which cannot fail once the text
// is read: the reader's error, or nothing.
std::expected<void, ParseError> check_text(std::string_view masked_text);

// The dispatcher's pipeline for state diagrams.
std::expected<Scene, ParseError> run_pipeline(std::string_view masked_text, const RenderOptions& options,
                                              std::uint8_t direction_override);

}  // namespace plovex_diagrams::state
