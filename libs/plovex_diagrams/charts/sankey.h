// Sankey diagrams: flows "source,target,value" between nodes derived from
// their names, drawn as columns of bars joined by curved bands.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "plovex_diagrams/error.h"
#include "plovex_diagrams/scene.h"

namespace plovex_diagrams::sankey {

struct SankeyLink {
  std::string source;
  std::string target;
  double value = 0;
  bool operator==(const SankeyLink&) const = default;
};

struct SankeyDiagram {
  std::vector<SankeyLink> links;
  bool operator==(const SankeyDiagram&) const = default;
};

struct IndexLink {
  std::size_t source = 0, target = 0;
  double value = 0;
  bool operator==(const IndexLink&) const = default;
};

struct NodeValues {
  std::vector<double> outgoing_total, incoming_total, value;
};

std::expected<SankeyDiagram, ParseError> parse(std::string_view text);
std::size_t line_start_offset(std::string_view text, std::size_t line);

// Node names in order of first appearance (source before target).
std::vector<std::string> collect_nodes(const SankeyDiagram& diagram);
std::vector<IndexLink> link_indices(const SankeyDiagram& diagram, const std::vector<std::string>& nodes);
NodeValues node_values(std::size_t node_count, const std::vector<IndexLink>& links);
// Nodes without incoming links, ascending.
std::vector<std::size_t> source_nodes(std::size_t node_count, const std::vector<IndexLink>& links);
// The ordering positions of one node's neighbours: sources of its incoming
// links, then targets of its outgoing links, in link order.
std::vector<double> neighbour_positions(std::size_t node, const std::vector<std::vector<std::size_t>>& incoming,
                                        const std::vector<std::vector<std::size_t>>& outgoing,
                                        const std::vector<double>& positions);

Scene render(const SankeyDiagram& diagram, const RenderOptions& options);

}  // namespace plovex_diagrams::sankey
