// Mindmaps: the indentation reader that turns topic lines into a tree, and
// the renderer that grows the tree out of both sides of the root (a column
// per depth, a band per subtree) and draws branch curves under coloured
// topic shapes.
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
#include "plovex_diagrams/tokens.h"

namespace plovex_diagrams::mindmap {

// Against hostile texts: topics per diagram and nesting of topics.
inline constexpr std::size_t kMaxTopics = 2000;
inline constexpr std::size_t kMaxDepth = 64;

enum class MindmapShape : std::uint8_t { Default = 0, Square = 1, Rounded = 2, Circle = 3, Cloud = 4, Bang = 5, Hexagon = 6 };

struct MindmapNode {
  std::string text;
  std::vector<MindmapNode> children;
  std::vector<std::string> classes;
  std::optional<std::string> icon;
  MindmapShape shape = MindmapShape::Default;
  bool operator==(const MindmapNode&) const = default;
};

using MindmapDiagram = MindmapNode;

struct FlatEntry {
  std::size_t indent = 0;
  MindmapNode node;
};

std::expected<MindmapDiagram, ParseError> parse(std::string_view text);

// Advances over whole blank and "%%" lines.
void skip_blank_lines(tokens::Cursor& c);
// The bytes up to the next LF (a CR stays); the cursor moves past the LF.
std::string_view take_line(tokens::Cursor& c);
// Takes the entries indented deeper than `limit` from the front of `list` as
// the topic's subtree. `pos` is the first unused entry.
void build_tree(MindmapNode& topic, std::vector<FlatEntry>& list, std::size_t& pos, std::size_t limit);

struct MindmapNodeBox {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const MindmapNodeBox&) const = default;
};

struct PlacedTopic {
  std::string text;
  std::size_t depth = 0;
  std::size_t branch = 0;
  double x = 0, y = 0, width = 0, height = 0;
  bool has_children = false;
  MindmapShape shape = MindmapShape::Default;
};

struct BranchLine {
  std::size_t parent = 0;
  std::size_t child = 0;
};

void flatten(const MindmapNode& topic, std::vector<PlacedTopic>& placed, std::vector<BranchLine>& lines,
             bool has_parent, std::size_t parent_index, std::size_t depth, std::size_t branch);

std::pair<Scene, std::vector<MindmapNodeBox>> render(const MindmapDiagram& diagram, const RenderOptions& options);
Scene render_entry(const MindmapDiagram& diagram, const RenderOptions& options);

// The pipeline's answer without the drawing, which cannot fail once the text
// is read: the reader's error, or nothing.
std::expected<void, ParseError> check_text(std::string_view masked_text);

// The dispatcher's pipeline.
std::expected<Scene, ParseError> run_pipeline(std::string_view masked_text, const RenderOptions& options,
                                              std::uint8_t direction_override);

}  // namespace plovex_diagrams::mindmap
