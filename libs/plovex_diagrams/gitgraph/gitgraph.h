// Git graphs: the line reader (commits, branches, checkouts, merges,
// cherry-picks) and the renderer that replays the statements into commits on
// lanes and draws labels, lane lines, cross-branch links and commit markers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "plovex_diagrams/error.h"
#include "plovex_diagrams/scene.h"

namespace plovex_diagrams::gitgraph {

// Against hostile texts: statements per diagram.
inline constexpr std::size_t kMaxStatements = 10000;

enum class GitGraphOrientation : std::uint8_t { LR = 0, TB = 1, BT = 2 };
enum class CommitType : std::uint8_t { Normal = 0, Reverse = 1, Highlight = 2 };

struct Commit {
  std::optional<std::string> id, tag;
  CommitType type = CommitType::Normal;
  bool operator==(const Commit&) const = default;
};
struct Branch {
  std::string name;
  std::optional<std::int32_t> order;  // read, not used for lanes
  bool operator==(const Branch&) const = default;
};
struct Checkout {
  std::string name;
  bool operator==(const Checkout&) const = default;
};
struct Merge {
  std::string branch;
  std::optional<std::string> id, tag;
  CommitType type = CommitType::Normal;
  bool operator==(const Merge&) const = default;
};
struct CherryPick {
  std::optional<std::string> id, tag;
  bool operator==(const CherryPick&) const = default;
};
using GitStatement = std::variant<Commit, Branch, Checkout, Merge, CherryPick>;

struct GitGraphDiagram {
  GitGraphOrientation orientation = GitGraphOrientation::LR;
  std::vector<GitStatement> statements;
  bool operator==(const GitGraphDiagram&) const = default;
};

std::expected<GitGraphDiagram, ParseError> parse(std::string_view text);
// The value after the first `key` in `args`: a quoted text, or the word up
// to the next blank.
std::optional<std::string> keyed_value(std::string_view args, std::string_view key);

struct GitCommit {
  std::string branch;
  std::optional<std::size_t> parent;
  std::optional<std::string> id, tag;
  bool merge = false;
  CommitType type = CommitType::Normal;
};
// The statements replayed into commits, in time order.
std::vector<GitCommit> replay(const GitGraphDiagram& diagram);

Scene render(const GitGraphDiagram& diagram, const RenderOptions& options);

std::expected<Scene, ParseError> run_pipeline(std::string_view masked_text, const RenderOptions& options,
                                              std::uint8_t direction_override);

}  // namespace plovex_diagrams::gitgraph
