// Block diagrams: the line reader (blocks with shapes and spans, spaces,
// column settings, edges) and the renderer that places blocks row by row on
// a grid of fixed cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plovex_diagrams/error.h"
#include "plovex_diagrams/scene.h"

namespace plovex_diagrams::block {

// Against hostile texts: blocks (spaces included), edges and grid columns.
inline constexpr std::size_t kMaxBlocks = 5000;
inline constexpr std::size_t kMaxEdges = 10000;
inline constexpr std::uint64_t kMaxColumns = 1000;

enum class BlockShape : std::uint8_t {
  Rectangle = 0, Rounded = 1, Stadium = 2, Diamond = 3, Hexagon = 4, Circle = 5, Cylinder = 6, Space = 7,
};
enum class BlockEdgeKind : std::uint8_t { Normal = 0, Dotted = 1, Thick = 2 };

struct BlockItem {
  std::string id;
  std::string label;
  std::vector<BlockItem> children;  // always empty: blocks are not nested
  std::uint64_t span = 1;
  BlockShape shape = BlockShape::Rectangle;
  bool operator==(const BlockItem&) const = default;
};

struct BlockEdge {
  std::string from, to;
  std::optional<std::string> label;
  BlockEdgeKind kind = BlockEdgeKind::Normal;
  bool operator==(const BlockEdge&) const = default;
};

struct BlockDiagram {
  std::vector<BlockItem> blocks;
  std::vector<BlockEdge> edges;
  std::uint64_t columns = 1;
  bool operator==(const BlockDiagram&) const = default;
};

std::expected<BlockDiagram, ParseError> parse(std::string_view text);
// Label and shape of the text from a block's first bracket to its end.
std::pair<std::string, BlockShape> parse_shape(std::string_view text);

Scene render(const BlockDiagram& diagram, const RenderOptions& options);

std::expected<Scene, ParseError> run_pipeline(std::string_view masked_text, const RenderOptions& options,
                                              std::uint8_t direction_override);

}  // namespace plovex_diagrams::block
