// The flexbox engine: nodes are requested bottom-up each frame, then the
// whole tree is laid out at once. Bounds are relative to the parent's
// border box.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/ui/geometry.h"
#include "platform/ui/style.h"

namespace platform::ui {

using LayoutId = uint32_t;

// The space a measured leaf may take along one axis.
struct AvailableSpace {
  enum class Kind : uint8_t { Definite, MinContent, MaxContent };
  Kind kind = Kind::MaxContent;
  float value = 0;
  static AvailableSpace definite(float v) { return {Kind::Definite, v}; }
  static AvailableSpace min_content() { return {Kind::MinContent, 0}; }
  static AvailableSpace max_content() { return {Kind::MaxContent, 0}; }
  bool is_definite() const { return kind == Kind::Definite; }
  friend bool operator==(const AvailableSpace&, const AvailableSpace&) = default;
};

// Measures a leaf's content box. Known sizes are content-box sizes.
using MeasureFn = std::function<Size(std::optional<float> known_width,
                                     std::optional<float> known_height,
                                     AvailableSpace available_width,
                                     AvailableSpace available_height)>;

class LayoutEngine {
 public:
  LayoutEngine();
  ~LayoutEngine();
  LayoutEngine(const LayoutEngine&) = delete;
  LayoutEngine& operator=(const LayoutEngine&) = delete;

  // Forgets every node (a new frame).
  void clear();
  void set_rem_size(float rem) { rem_size_ = rem; }
  float rem_size() const { return rem_size_; }

  LayoutId request_layout(const Style& style, std::span<const LayoutId> children);
  LayoutId request_measured_layout(const Style& style, MeasureFn measure);
  // A node standing for the tree under `inner_root` of another engine (a
  // view laid out once and kept): it takes that root's style, and laying it
  // out lays out that tree in `inner`, which keeps its results (and its
  // measures) for as long as it is not cleared. `inner` must outlive this
  // engine's use of the node.
  LayoutId request_embedded_layout(LayoutEngine& inner, LayoutId inner_root);

  // The nodes requested so far; truncating to a checkpoint forgets the nodes
  // requested after it (those laid out only for one frame).
  struct Checkpoint {
    size_t nodes = 0, children = 0;
  };
  Checkpoint checkpoint() const;
  void truncate(Checkpoint checkpoint);

  // Lays out the tree under `root` inside `available`: the root's
  // percentages resolve against it; its automatic sizes fill it, or fit
  // the content with `fit_content`.
  void compute_layout(LayoutId root, Size available, bool fit_content = false);

  // The node's border box relative to its parent's border box (the root:
  // relative to the origin).
  Bounds layout_bounds(LayoutId id) const;
  // How far a scroll container's content reaches, from its border box's
  // top-left: its children's margin boxes plus its end padding and border,
  // and whatever deeper descendants draw beyond them through boxes that do
  // not clip on that axis.
  Size scrollable_extent(LayoutId id) const;
  size_t node_count() const;

  struct Node;
  // For embedding engines: lays out `root` as the content of a node of
  // another engine (border-box sizes, as that node was asked).
  Size compute_embedded(LayoutId root, std::optional<float> known_width, std::optional<float> known_height,
                        AvailableSpace available_width, AvailableSpace available_height,
                        std::optional<float> containing_width, bool perform);
  bool node_has_content(LayoutId id) const;

 private:
  static void descendant_extent(const LayoutEngine& engine, const Node& n, bool along_x, bool along_y, Point origin,
                                Size& far);
  float rem_size_ = 16;
  std::vector<Node> nodes_;
  std::vector<LayoutId> child_pool_;
};

}  // namespace platform::ui
