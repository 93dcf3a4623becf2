// Venn diagrams: one circle per set, sized by the set's size and placed by a
// fixed rule for their number, with labels for sets and their overlaps.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plovex_diagrams/error.h"
#include "plovex_diagrams/scene.h"

namespace plovex_diagrams::venn {

struct VennSet {
  std::string id;
  std::string label;
  double size = 10;
  bool operator==(const VennSet&) const = default;
};

struct VennUnion {
  std::vector<std::string> sets;
  std::optional<std::string> label;
  double size = 0;
  bool operator==(const VennUnion&) const = default;
};

struct VennDiagram {
  std::vector<VennSet> sets;
  std::vector<VennUnion> unions;
  std::optional<std::string> title;
  bool operator==(const VennDiagram&) const = default;
};

struct LabelAndSize {
  std::optional<std::string> label;
  std::optional<double> size;
  bool operator==(const LabelAndSize&) const = default;
};

std::expected<VennDiagram, ParseError> parse(std::string_view text);
LabelAndSize parse_label_and_size(std::string_view text);
Scene render(const VennDiagram& diagram, const RenderOptions& options);

}  // namespace plovex_diagrams::venn
