// Ishikawa (fish-bone) diagrams: the indentation reader (effect, categories,
// causes, sub-causes) and the renderer (spine, slanted bones, cause lines and
// sub-cause ticks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plovex_diagrams/error.h"
#include "plovex_diagrams/scene.h"

namespace plovex_diagrams::ishikawa {

// Against hostile texts: items per diagram and levels below the top level.
inline constexpr std::size_t kMaxItems = 5000;
inline constexpr std::size_t kMaxDepth = 64;

struct IshikawaNode {
  std::string label;
  std::vector<IshikawaNode> children;
  // Children, their children, and so on.
  std::size_t descendant_count() const;
  bool operator==(const IshikawaNode&) const = default;
};

struct IshikawaDiagram {
  std::string head;
  std::vector<IshikawaNode> categories;
  bool operator==(const IshikawaDiagram&) const = default;
};

struct IshikawaItem {
  std::size_t indent = 0;
  std::size_t level = 0;
  std::string text;
};

std::expected<IshikawaDiagram, ParseError> parse(std::string_view text);
// The node at `position` and its subtree at `depth`, and the position after it.
std::pair<IshikawaNode, std::size_t> build_node(const std::vector<IshikawaItem>& items, std::size_t position,
                                                std::size_t depth);
Scene render(const IshikawaDiagram& diagram, const RenderOptions& options);

std::expected<Scene, ParseError> run_pipeline(std::string_view masked_text, const RenderOptions& options,
                                              std::uint8_t direction_override);

}  // namespace plovex_diagrams::ishikawa
