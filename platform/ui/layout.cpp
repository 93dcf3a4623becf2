/*
 * Sizes and places a tree of boxes by flexbox rules. Nodes are requested children first, as a
 * container is given the ids of its children; compute_layout then settles the root's size and
 * hands over to Engine::compute, which treats a node as an embedded tree, a measured leaf, an
 * empty box or a flex container. The recursion has two modes: measuring returns a size and caches
 * it in the node, while performing also writes the bounds of the children, relative to their
 * parent's border box. Engine is a short-lived view over the vectors of a LayoutEngine, and ids
 * are indices into them, so an id holds until clear or truncate drops its node. The bounds readers
 * at the end give what the last performing run stored.
 */
#include "platform/ui/layout.h"

// GCC 12 reports std::optional<float> members as maybe-uninitialized here
// although every read is guarded by has_value(). Clang has no such warning.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform::ui {

namespace {

// Stands for "no maximum": the std::min in clampf then leaves the value as it is.
constexpr float kInf = std::numeric_limits<float>::infinity();
// Measured results kept per node. One pass can ask the same item for its max-content, its
// min-content and its cross size at a fixed main size, and each of these has different inputs.
constexpr size_t kCacheSlots = 4;

using OptF = std::optional<float>;

// A list lent for one layout call out of those kept between calls, so that
// the many calls of a frame (nested, one per depth of the tree) use their
// room again instead of allocating it each time. Layout runs on the UI
// thread; a list grown long by a rare container gives its room back.
template <class T>
class Scratch {
 public:
  // Takes the list out of the pool rather than sharing it, so a nested layout call gets another
  // list and cannot disturb the one its parent is still walking. With an empty pool, list_ simply
  // starts without room.
  Scratch() {
    std::vector<std::vector<T>>& kept = pool();
    if (!kept.empty()) {
      list_ = std::move(kept.back());
      kept.pop_back();
    }
  }
  ~Scratch() {
    // The limit counts elements, not bytes. A list over it is freed with this object instead of
    // going back to the pool.
    if (list_.capacity() > kKept) return;
    // Clearing destroys the elements but keeps the capacity, which is what the next borrower gains
    // from.
    list_.clear();
    pool().push_back(std::move(list_));
  }
  // A copy would hand in a second list on destruction, so each lent list has one owner.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::vector<T>& operator*() { return list_; }

 private:
  static constexpr size_t kKept = 64;
  static std::vector<std::vector<T>>& pool() {
    // One pool per element type and thread, so no locking is needed.
    static thread_local std::vector<std::vector<T>> kept;
    return kept;
  }
  std::vector<T> list_;
};

// A length with rem already resolved: auto, px or percent.
struct Dim {
  enum class Kind : uint8_t { Auto, Px, Percent };
  Kind kind = Kind::Auto;
  float value = 0;
  bool is_auto() const { return kind == Kind::Auto; }
  // Percent needs a base: 50 percent of 200 gives 100, but without a base the result is empty,
  // just as for auto. Callers then fall back to content size, zero or no limit.
  OptF resolve(OptF base) const {
    switch (kind) {
      case Kind::Px: return value;
      case Kind::Percent: if (base) return *base * value / 100; return std::nullopt;
      default: return std::nullopt;
    }
  }
  float resolve_or_zero(OptF base) const { return resolve(base).value_or(0); }
};

// Rem becomes px at once (1.5 rem at a rem of 16 is 24 px), while a percentage is kept as it is
// because its base is known only during layout.
Dim to_dim(const Length& l, float rem) {
  switch (l.kind) {
    case Length::Kind::Px: return {Dim::Kind::Px, l.value};
    case Length::Kind::Rem: return {Dim::Kind::Px, l.value * rem};
    case Length::Kind::Percent: return {Dim::Kind::Percent, l.value};
    default: return {};
  }
}

// A node's style with its lengths reduced to Dim. Rem was applied when the node was requested, so
// a later change of the rem size does not reach nodes that already exist.
struct LayoutStyle {
  Display display;
  FlexDirection direction;
  FlexWrap wrap;
  Justify justify;
  Align align_items;
  std::optional<Align> align_self;
  Position position;
  bool clip_x, clip_y;  // overflow other than visible
  float grow, shrink;
  Dim basis, column_gap, row_gap;
  Dim size[2], min_size[2], max_size[2];  // [0] width, [1] height
  Dim padding[4], margin[4], inset[4];    // top, right, bottom, left
  float border[4];
};

// Border-box sizes fixed by the caller; an empty one is left for the callee to work out.
struct Known { OptF w, h; };

// The inputs of one measuring call together with its result. An entry is used again only when all
// four inputs match.
struct CacheEntry {
  OptF kw, kh;
  AvailableSpace aw, ah;
  Size size;
};

}  // namespace

struct LayoutEngine::Node {
  LayoutStyle style;
  uint32_t first_child = 0, child_count = 0;
  MeasureFn measure;
  // Set for a node that stands for another engine's tree.
  LayoutEngine* embedded = nullptr;
  LayoutId embedded_root = 0;
  Bounds bounds;
  CacheEntry cache[kCacheSlots];
  uint8_t cache_len = 0, cache_next = 0;
  bool performed = false;
  OptF performed_w, performed_h;
};

namespace {

using Node = LayoutEngine::Node;

// Two empty values count as equal. The comparison of numbers is exact, so a size that differs only
// by rounding is a miss and is computed again.
bool same(OptF a, OptF b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || *a == *b;
}

// The lower bound wins when the two cross: clampf(50, 80, 60) gives 80. The sizing code relies on
// this to let a minimum beat a maximum.
float clampf(float v, float lo, float hi) { return std::max(lo, std::min(v, hi)); }

struct Engine {
  std::vector<Node>& nodes;
  const std::vector<LayoutId>& pool;

  // When this is false, callers take padding plus border as the content size and skip a call to
  // compute.
  static bool has_content(const Node& n) {
    if (n.embedded) return n.embedded->node_has_content(n.embedded_root);
    return n.child_count || n.measure;
  }

  // The span points into the pool, so it holds only while no children are added.
  std::span<const LayoutId> children(const Node& n) const {
    return {pool.data() + n.first_child, n.child_count};
  }

  // Padding + border per edge (top, right, bottom, left) against the
  // containing block's width.
  void pb(const LayoutStyle& s, OptF cb_width, float out[4]) const {
    // Percentages use the width on all four edges, top and bottom included, and count as 0 while
    // the width is unknown. With a width of 200, 10 percent of padding and a border of 1 give 21
    // on every edge.
    for (int i = 0; i < 4; ++i)
      out[i] = std::max(0.f, s.padding[i].resolve_or_zero(cb_width)) + s.border[i];
  }

  // Returns the border-box size of a node. Without perform it is a question that may be asked many
  // times under different constraints; with perform the children are also given their final
  // bounds, and the callers here pass both sizes as known.
  Size compute(LayoutId id, Known known, AvailableSpace aw, AvailableSpace ah, OptF cb_width,
               bool perform) {
    // This reference is held across the recursion and the measure callback, so nothing may add
    // nodes to this engine until the call returns.
    Node& n = nodes[id];
    if (!perform) {
      for (uint8_t i = 0; i < n.cache_len; ++i) {
        const CacheEntry& e = n.cache[i];
        if (same(e.kw, known.w) && same(e.kh, known.h) && e.aw == aw && e.ah == ah) return e.size;
      }
    } else if (n.performed && known.w && known.h && same(n.performed_w, known.w) &&
               same(n.performed_h, known.h)) {
      // The subtree was already placed at this very size. Child bounds are relative to their
      // parent, so they stay right even if this node itself has moved.
      return {*known.w, *known.h};
    }
    Size result;
    if (n.embedded) {
      result = n.embedded->compute_embedded(n.embedded_root, known.w, known.h, aw, ah, cb_width, perform);
    } else if (n.measure) {
      result = compute_leaf(n, known, aw, ah, cb_width);
    } else if (n.child_count == 0) {
      // An empty box: its content is nothing but padding and border.
      float e[4];
      pb(n.style, cb_width, e);
      result = {known.w ? *known.w : e[1] + e[3], known.h ? *known.h : e[0] + e[2]};
    } else {
      result = compute_flex(id, known, aw, ah, cb_width, perform);
    }
    // Remembers the size the children were placed for, which the early return above compares on
    // the next performing call.
    if (perform) {
      n.performed = true;
      n.performed_w = result.width;
      n.performed_h = result.height;
    } else {
      // The slots form a ring: the first four misses fill 0 to 3, cache_next wraps to 0, and a
      // fifth overwrites the oldest entry while cache_len stays at 4.
      CacheEntry& e = n.cache[n.cache_next];
      e = {known.w, known.h, aw, ah, result};
      n.cache_next = static_cast<uint8_t>((n.cache_next + 1) % kCacheSlots);
      n.cache_len = static_cast<uint8_t>(std::min<size_t>(n.cache_len + 1, kCacheSlots));
    }
    return result;
  }

  // Takes padding or margins off a definite room, stopping at 0: 100 less 30 is 70, and 20 less 30
  // is 0. Min-content and max-content are modes without a length and pass through unchanged.
  static AvailableSpace shrink_avail(AvailableSpace a, float by) {
    if (a.is_definite()) return AvailableSpace::definite(std::max(0.f, a.value - by));
    return a;
  }

  // The measure function works in content-box terms, so padding and border are taken off before
  // the call and added again after it. With a known width of 100, 20 of horizontal and 10 of
  // vertical padding, it is asked for a width of 80, and an answer 30 high becomes 40.
  Size compute_leaf(Node& n, Known known, AvailableSpace aw, AvailableSpace ah, OptF cb_width) {
    const LayoutStyle& s = n.style;
    float e[4];
    pb(s, cb_width, e);
    float pbw = e[1] + e[3], pbh = e[0] + e[2];
    OptF kw = known.w ? OptF(std::max(0.f, *known.w - pbw)) : std::nullopt;
    OptF kh = known.h ? OptF(std::max(0.f, *known.h - pbh)) : std::nullopt;
    Size content{0, 0};
    // With both sizes known there is nothing to ask, so placing a leaf at its final size does not
    // run the callback.
    if (!(kw && kh)) content = n.measure(kw, kh, shrink_avail(aw, pbw), shrink_avail(ah, pbh));
    float w = known.w ? *known.w : content.width + pbw;
    float h = known.h ? *known.h : content.height + pbh;
    // A box cannot be smaller than its own padding and border, even if the caller fixed a smaller
    // size.
    return {std::max(w, pbw), std::max(h, pbh)};
  }

  // Style size of a child against its containing block, border-box.
  static Known style_size(const LayoutStyle& s, OptF cbw, OptF cbh) {
    return {s.size[0].resolve(cbw), s.size[1].resolve(cbh)};
  }

  // Working state of one in-flow child. The main size goes from basis (unclamped) to hypo (clamped
  // by min and max) to target (after growing or shrinking). The pointer s leads into nodes and
  // relies on that vector not moving during layout.
  struct Item {
    LayoutId id;
    const LayoutStyle* s;
    Known known;  // style size
    float margin[4];
    bool auto_margin[4];
    float basis, hypo, min_main, max_main, target;
    // The automatic minimum is measured only when the line shrinks.
    bool min_pending = false;
    OptF measure_cross;
    AvailableSpace cross_avail;
    OptF known_main;
    float pb_main = 0;
    float min_cross, max_cross;
    float cross = 0;
    bool frozen = false;
    float main_pos = 0, cross_pos = 0;
    Align align;
  };

  // Works in a fixed order, each step using the one before: item bases and limits, line breaking,
  // the container's main size, growing or shrinking per line, cross sizes, and then, only when
  // performing, placement and absolute children. Lengths in here are content-box unless they
  // belong to an item or to the returned size.
  Size compute_flex(LayoutId id, Known known, AvailableSpace aw, AvailableSpace ah, OptF cb_width,
                    bool perform) {
    // Copy what we need: `nodes` stays stable (no insertion during layout).
    const LayoutStyle s = nodes[id].style;
    const bool row = s.direction == FlexDirection::Row;
    float e[4];
    pb(s, cb_width, e);
    const float pbw = e[1] + e[3], pbh = e[0] + e[2];
    const float pb_main = row ? pbw : pbh, pb_cross = row ? pbh : pbw;

    // Own min/max against the containing block.
    auto own_min = [&](int axis) {
      // A percentage minimum height gets no base here and so counts as none. Padding and border
      // set the floor, which keeps the later subtraction of them from going negative.
      return std::max(axis == 0 ? pbw : pbh, s.min_size[axis].resolve(axis == 0 ? cb_width : OptF()).value_or(0));
    };
    auto own_max = [&](int axis) {
      return s.max_size[axis].resolve(axis == 0 ? cb_width : OptF()).value_or(kInf);
    };

    OptF inner_w = known.w ? OptF(std::max(0.f, *known.w - pbw)) : std::nullopt;
    OptF inner_h = known.h ? OptF(std::max(0.f, *known.h - pbh)) : std::nullopt;
    OptF inner_main = row ? inner_w : inner_h;
    OptF inner_cross = row ? inner_h : inner_w;
    AvailableSpace avail_main = row ? aw : ah, avail_cross = row ? ah : aw;
    // A known size turns into definite room for the children; otherwise the room offered by the
    // parent is used, less this box's padding and border.
    AvailableSpace in_avail_main = inner_main ? AvailableSpace::definite(*inner_main)
                                              : shrink_avail(avail_main, pb_main);
    AvailableSpace in_avail_cross = inner_cross ? AvailableSpace::definite(*inner_cross)
                                                : shrink_avail(avail_cross, pb_cross);
    // A percentage gap counts as 0 while the inner size on its axis is unknown.
    const float main_gap = std::max(0.f, (row ? s.column_gap : s.row_gap).resolve_or_zero(inner_main));
    const float cross_gap = std::max(0.f, (row ? s.row_gap : s.column_gap).resolve_or_zero(inner_cross));

    // These indices let one body of code serve both directions. In a row the main edges are left
    // (3) and right (1) and the cross edges top (0) and bottom (2); in a column the two pairs
    // change places.
    const int M = row ? 0 : 1, C = row ? 1 : 0;                   // axis index in size[]
    const int ms = row ? 3 : 0, me = row ? 1 : 2;                 // main start/end edge
    const int cs = row ? 0 : 3, ce = row ? 2 : 1;                 // cross start/end edge
    auto main_of = [&](Size z) { return row ? z.width : z.height; };
    auto cross_of = [&](Size z) { return row ? z.height : z.width; };
    auto make_known = [&](OptF main, OptF cross) {
      return row ? Known{main, cross} : Known{cross, main};
    };
    auto make_avail = [&](AvailableSpace main, AvailableSpace cross, AvailableSpace out[2]) {
      out[0] = row ? main : cross;
      out[1] = row ? cross : main;
    };

    Scratch<Item> item_list;
    std::vector<Item>& items = *item_list;
    std::vector<LayoutId> absolutes;
    auto kids = children(nodes[id]);
    items.reserve(kids.size());
    for (LayoutId c : kids) {
      Node& cn = nodes[c];
      if (cn.style.display == Display::None) {
        // Resets bounds that an earlier layout may have left.
        cn.bounds = {};
        continue;
      }
      if (cn.style.position == Position::Absolute) {
        // Set aside before sizing, so an absolute child takes no part in the lines or in the
        // container's own size.
        absolutes.push_back(c);
        continue;
      }
      Item it{};
      it.id = c;
      it.s = &cn.style;
      const LayoutStyle& cs_ = cn.style;
      it.known = style_size(cs_, inner_w, inner_h);
      for (int i = 0; i < 4; ++i) {
        it.auto_margin[i] = cs_.margin[i].is_auto();
        // An auto margin counts as 0 through all the sizing and receives its share only at
        // placement. Percentages use the inner width on all four edges.
        it.margin[i] = cs_.margin[i].resolve_or_zero(inner_w);
      }
      it.align = cs_.align_self.value_or(s.align_items);
      float cpb[4];
      pb(cs_, inner_w, cpb);
      float c_pb_main = row ? cpb[1] + cpb[3] : cpb[0] + cpb[2];
      float c_pb_cross = row ? cpb[0] + cpb[2] : cpb[1] + cpb[3];
      OptF cbase_main = row ? inner_w : inner_h;
      OptF cbase_cross = row ? inner_h : inner_w;
      it.max_main = cs_.max_size[M].resolve(cbase_main).value_or(kInf);
      it.min_cross = std::max(c_pb_cross, cs_.min_size[C].resolve(cbase_cross).value_or(0));
      // Raised to the minimum, so that the range given to clampf is not reversed.
      it.max_cross = std::max(it.min_cross, cs_.max_size[C].resolve(cbase_cross).value_or(kInf));
      OptF k_main = row ? it.known.w : it.known.h;
      OptF k_cross = row ? it.known.h : it.known.w;
      if (k_cross) k_cross = clampf(*k_cross, it.min_cross, it.max_cross);
      // The cross size a stretched item will get, when already known.
      OptF stretched_cross;
      // With a single line and a known inner cross size, the stretched size can be told before
      // measuring: 200 inside with margins of 10 and 10 gives 180. Measuring against it lets
      // content wrap at the width it will really have. Wrapping containers must wait until their
      // lines are known.
      if (!k_cross && it.align == Align::Stretch && inner_cross && s.wrap == FlexWrap::NoWrap &&
          !it.auto_margin[cs] && !it.auto_margin[ce])
        stretched_cross = clampf(*inner_cross - it.margin[cs] - it.margin[ce], it.min_cross, it.max_cross);
      OptF measure_cross = k_cross ? k_cross : stretched_cross;
      // Content is measured unwrapped unless this container is itself being asked for its
      // min-content size; that question is then passed down.
      AvailableSpace content_mode = in_avail_main.kind == AvailableSpace::Kind::MinContent
                                        ? AvailableSpace::min_content()
                                        : AvailableSpace::max_content();
      AvailableSpace child_cross_avail =
          measure_cross ? AvailableSpace::definite(*measure_cross)
                        : shrink_avail(in_avail_cross, it.margin[cs] + it.margin[ce]);
      // Flex basis.
      OptF b = it.s->basis.resolve(cbase_main);
      // The order is the given basis, then the main size if the basis is auto, then the content. A
      // percentage basis without a base skips the main size and goes to the content.
      if (!b && it.s->basis.is_auto()) b = k_main;
      // Taken before the fallbacks below fill b, as it records that neither a basis nor a main
      // size was given.
      bool from_content = !b && content_mode.kind == AvailableSpace::Kind::MaxContent;
      if (!b && !has_content(cn)) b = c_pb_main;
      if (!b) {
        AvailableSpace av[2];
        make_avail(content_mode, child_cross_avail, av);
        b = main_of(compute(c, make_known(std::nullopt, measure_cross), av[0], av[1], inner_w, false));
      }
      it.basis = std::max(*b, c_pb_main);
      // Minimum main size: the given one, else the automatic minimum
      // (min-content) for items that do not clip along the main axis.
      OptF given_min = cs_.min_size[M].resolve(cbase_main);
      bool clips = row ? cs_.clip_x : cs_.clip_y;
      if (given_min) {
        it.min_main = std::max(*given_min, c_pb_main);
      } else if (!clips && from_content && it.max_main >= it.basis) {
        // min-content <= max-content = basis: it matters only when shrinking.
        it.min_main = c_pb_main;
        it.min_pending = true;
        it.measure_cross = measure_cross;
        it.cross_avail = child_cross_avail;
        it.known_main = k_main;
        it.pb_main = c_pb_main;
      } else if (!clips) {
        float mc = c_pb_main;  // an empty box has no content
        if (has_content(cn)) {
          AvailableSpace av[2];
          make_avail(AvailableSpace::min_content(), child_cross_avail, av);
          mc = main_of(compute(c, make_known(std::nullopt, measure_cross), av[0], av[1], inner_w, false));
        }
        // A given main size caps the automatic minimum: content needing 80 in an item of size 50
        // yields 50. The maximum caps it next, and padding plus border have the last word.
        if (k_main) mc = std::min(mc, *k_main);
        it.min_main = std::min(mc, it.max_main);
        it.min_main = std::max(it.min_main, c_pb_main);
      } else {
        // An item that clips on the main axis may shrink below its content, down to its padding
        // and border.
        it.min_main = c_pb_main;
      }
      it.max_main = std::max(it.max_main, it.min_main);
      it.hypo = clampf(it.basis, it.min_main, it.max_main);
      items.push_back(it);
    }

    auto outer_main = [&](const Item& it, float v) { return v + it.margin[ms] + it.margin[me]; };

    // Lines.
    struct FlexLine { size_t begin, end; float cross = 0; float pos = 0; };
    Scratch<FlexLine> line_list;
    std::vector<FlexLine>& lines = *line_list;
    {
      // Lines are filled greedily by hypothetical sizes. With 300 of room, a gap of 10 and three
      // items of 100, two items use 210, the third would need 320, and so it opens a second line.
      size_t begin = 0;
      float used = 0;
      for (size_t i = 0; i < items.size(); ++i) {
        float add = outer_main(items[i], items[i].hypo);
        bool must_break = false;
        if (s.wrap == FlexWrap::Wrap && i > begin) {
          // For a min-content question each item gets a line of its own, so the widest single item
          // decides the size.
          if (in_avail_main.kind == AvailableSpace::Kind::MinContent) must_break = true;
          else if (in_avail_main.is_definite() && used + main_gap + add > in_avail_main.value + 1e-3f)
            must_break = true;
        }
        if (must_break) {
          lines.push_back({begin, i});
          begin = i;
          used = 0;
        }
        used += (i > begin ? main_gap : 0) + add;
      }
      // Pushed even without items, so there is at least one line, possibly empty. The loops that
      // divide by the item count skip an empty one.
      lines.push_back({begin, items.size()});
    }

    // The container's inner main size.
    float content_main = 0;
    for (auto& ln : lines) {
      float sum = 0;
      for (size_t i = ln.begin; i < ln.end; ++i)
        sum += outer_main(items[i], items[i].hypo) + (i > ln.begin ? main_gap : 0);
      content_main = std::max(content_main, sum);
    }
    // A container without a fixed main size takes that of its longest line, held between its own
    // limits, which are border-box and so lose padding and border first.
    float container_main;
    if (inner_main) {
      container_main = *inner_main;
    } else {
      float mn = own_min(M) - pb_main, mx = own_max(M) - pb_main;
      container_main = clampf(content_main, mn, std::max(mn, mx));
    }

    // Resolve flexible lengths per line.
    for (auto& ln : lines) {
      size_t count = ln.end - ln.begin;
      // The count is unsigned, so count - 1 would wrap around on an empty line.
      if (!count) continue;
      float gaps = main_gap * static_cast<float>(count - 1);
      float hypo_sum = 0;
      for (size_t i = ln.begin; i < ln.end; ++i) hypo_sum += outer_main(items[i], items[i].hypo);
      // Decides one direction for the whole line. An exact fit counts as not growing, so it also
      // resolves the postponed minimums.
      bool growing = hypo_sum + gaps < container_main;
      if (!growing) {
        for (size_t i = ln.begin; i < ln.end; ++i) {
          Item& it = items[i];
          if (!it.min_pending) continue;
          it.min_pending = false;
          AvailableSpace av[2];
          make_avail(AvailableSpace::min_content(), it.cross_avail, av);
          float mc = main_of(compute(it.id, make_known(std::nullopt, it.measure_cross), av[0], av[1], inner_w, false));
          if (it.known_main) mc = std::min(mc, *it.known_main);
          it.min_main = std::max(std::min(mc, it.max_main), it.pb_main);
          it.max_main = std::max(it.max_main, it.min_main);
          it.hypo = clampf(it.basis, it.min_main, it.max_main);
        }
      }
      for (size_t i = ln.begin; i < ln.end; ++i) {
        Item& it = items[i];
        it.target = it.hypo;
        float factor = growing ? it.s->grow : it.s->shrink;
        // An item is fixed at its hypothetical size if its factor is 0 or if its limits have
        // already pushed it against the direction of the line: one cut down to its maximum may not
        // grow, and one raised to its minimum may not shrink.
        it.frozen = factor == 0 || (growing && it.basis > it.hypo) || (!growing && it.basis < it.hypo);
      }
      // Shares out the free space, clamps, fixes the items that hit a limit and repeats for the
      // rest. Two items of 200 in 300 of room first become 150 each; if one has a minimum of 180
      // it is fixed there, and the next pass takes the other to 120. Each pass fixes at least one
      // item, so count passes and a last look are enough.
      for (size_t guard = 0; guard <= count; ++guard) {
        float used = gaps;
        float factors = 0, scaled = 0;
        bool any = false;
        for (size_t i = ln.begin; i < ln.end; ++i) {
          Item& it = items[i];
          // A fixed item takes up its final size, the others their basis, so each pass starts
          // again from the basis and not from the previous target.
          used += it.margin[ms] + it.margin[me] + (it.frozen ? it.target : it.basis);
          if (!it.frozen) {
            any = true;
            factors += growing ? it.s->grow : it.s->shrink;
            scaled += it.s->shrink * it.basis;
          }
        }
        if (!any) break;
        float free = container_main - used;
        // Factors that sum to less than 1 hand out only that part of the space: with 100 free and
        // a single grow of 0.5, the item gains 50.
        if (growing && factors < 1) free = std::min(free, free * factors);
        float violation = 0;
        for (size_t i = ln.begin; i < ln.end; ++i) {
          Item& it = items[i];
          if (it.frozen) continue;
          float t = it.basis;
          if (growing) {
            if (factors > 0) t += free * it.s->grow / factors;
          } else if (scaled > 0) {
            // Shrinking is weighted by basis, so large items give up more: bases of 300 and 100
            // with equal factors share an overflow of 100 as 75 and 25.
            t += free * (it.s->shrink * it.basis) / scaled;
          }
          float cl = clampf(t, it.min_main, it.max_main);
          // The sign of the sum tells which limits dominate. Above 0 the minimums added more than
          // the maximums removed, so only items at their minimum are fixed in this pass, and the
          // reverse below 0.
          violation += cl - t;
          it.target = cl;
        }
        for (size_t i = ln.begin; i < ln.end; ++i) {
          Item& it = items[i];
          if (it.frozen) continue;
          float unclamped_gt_min = it.target;  // already clamped
          (void)unclamped_gt_min;
          if (std::fabs(violation) < 1e-4f) it.frozen = true;
          else if (violation > 0 && it.target <= it.min_main) it.frozen = true;
          else if (violation < 0 && it.target >= it.max_main) it.frozen = true;
        }
      }
    }

    // Cross sizes.
    for (auto& ln : lines) {
      float line_cross = 0;
      for (size_t i = ln.begin; i < ln.end; ++i) {
        Item& it = items[i];
        OptF k_cross = row ? it.known.h : it.known.w;
        if (k_cross) {
          it.cross = clampf(*k_cross, it.min_cross, it.max_cross);
        } else if (it.align == Align::Stretch && inner_cross && s.wrap == FlexWrap::NoWrap &&
                   !it.auto_margin[cs] && !it.auto_margin[ce]) {
          it.cross = clampf(*inner_cross - it.margin[cs] - it.margin[ce], it.min_cross, it.max_cross);
        } else {
          AvailableSpace av[2];
          make_avail(AvailableSpace::definite(it.target),
                     shrink_avail(in_avail_cross, it.margin[cs] + it.margin[ce]), av);
          // Measured with the final main size fixed, so the height of wrapped text in a row
          // follows the width the item really got.
          float c = cross_of(compute(it.id, make_known(it.target, std::nullopt), av[0], av[1], inner_w, false));
          it.cross = clampf(c, it.min_cross, it.max_cross);
        }
        line_cross = std::max(line_cross, it.cross + it.margin[cs] + it.margin[ce]);
      }
      ln.cross = line_cross;
    }
    float content_cross = 0;
    for (size_t i = 0; i < lines.size(); ++i) content_cross += lines[i].cross + (i ? cross_gap : 0);
    float container_cross;
    if (inner_cross) {
      container_cross = *inner_cross;
    } else {
      float mn = own_min(C) - pb_cross, mx = own_max(C) - pb_cross;
      container_cross = clampf(content_cross, mn, std::max(mn, mx));
    }
    // A single-line container has one line as deep as its whole inner cross size, so that centring
    // and stretching work against the container and not against the tallest item.
    if (s.wrap == FlexWrap::NoWrap && !lines.empty()) lines[0].cross = container_cross;

    Size own = row ? Size{container_main + pbw, container_cross + pbh}
                   : Size{container_cross + pbw, container_main + pbh};
    // A measuring call ends here: the size is complete, and positions are of no use to it.
    if (!perform) return own;

    // Stretch to the line, then place along both axes.
    float cross_cursor = row ? e[0] : e[3];
    for (auto& ln : lines) {
      ln.pos = cross_cursor;
      cross_cursor += ln.cross + cross_gap;
      size_t count = ln.end - ln.begin;
      if (!count) continue;
      float used = main_gap * static_cast<float>(count - 1);
      int auto_margins = 0;
      for (size_t i = ln.begin; i < ln.end; ++i) {
        Item& it = items[i];
        OptF k_cross = row ? it.known.h : it.known.w;
        // Repeated now that the depth of the line is final: in a line of 60, an item with cross
        // margins of 5 and 5 becomes 50.
        if (!k_cross && it.align == Align::Stretch && !it.auto_margin[cs] && !it.auto_margin[ce])
          it.cross = clampf(ln.cross - it.margin[cs] - it.margin[ce], it.min_cross, it.max_cross);
        used += outer_main(it, it.target);
        auto_margins += it.auto_margin[ms] + it.auto_margin[me];
      }
      // Negative when the items overflow the line; the branches below treat that case on its own.
      float free = container_main - used;
      float offset = row ? e[3] : e[0];
      float between = main_gap;
      float auto_margin_size = 0;
      // Auto margins take the positive free space before justify gets any: with 60 free, an item
      // with both margins auto gets 30 on each side and is centred. If nothing is free they stay 0
      // and the items pack from the start.
      if (auto_margins > 0 && free > 0) {
        auto_margin_size = free / static_cast<float>(auto_margins);
      } else if (auto_margins == 0) {
        switch (s.justify) {
          case Justify::Start: break;
          case Justify::Center: offset += free / 2; break;
          case Justify::End: offset += free; break;
          case Justify::SpaceBetween:
            // A lone item stays at the start, which also keeps the divisor above 0.
            if (count > 1 && free > 0) between += free / static_cast<float>(count - 1);
            break;
          case Justify::SpaceAround:
            if (free > 0) {
              // With 60 free and three items, each has 20 around it: 10 before the first and 20
              // more between neighbours.
              float each = free / static_cast<float>(count);
              offset += each / 2;
              between += each;
            } else {
              // On overflow the items are centred, spilling out equally at both ends.
              offset += free / 2;
            }
            break;
        }
      }
      for (size_t i = ln.begin; i < ln.end; ++i) {
        Item& it = items[i];
        float m_start = it.auto_margin[ms] ? auto_margin_size : it.margin[ms];
        float m_end = it.auto_margin[me] ? auto_margin_size : it.margin[me];
        it.main_pos = offset + m_start;
        offset += m_start + it.target + m_end + between;
        float outer = it.cross + it.margin[cs] + it.margin[ce];
        float room = ln.cross - outer;
        float cpos;
        if (it.auto_margin[cs] || it.auto_margin[ce]) {
          if (it.auto_margin[cs] && it.auto_margin[ce]) cpos = room / 2;
          else if (it.auto_margin[cs]) cpos = room;
          else cpos = 0;
          // An item deeper than its line stays at the line's start instead of moving out ahead of
          // it.
          cpos = std::max(0.f, cpos);
        } else {
          switch (it.align) {
            case Align::Center: cpos = room / 2; break;
            case Align::End: cpos = room; break;
            default: cpos = 0; break;
          }
        }
        it.cross_pos = ln.pos + cpos + it.margin[cs];
      }
    }

    // Comes after all positions are settled, since compute fills in the subtrees below the items,
    // while the bounds of the items themselves are written here by their parent.
    for (Item& it : items) {
      Known k = make_known(it.target, it.cross);
      compute(it.id, k, AvailableSpace::definite(*k.w), AvailableSpace::definite(*k.h), inner_w, true);
      Node& cn = nodes[it.id];
      cn.bounds.origin = row ? Point{it.main_pos, it.cross_pos} : Point{it.cross_pos, it.main_pos};
      cn.bounds.size = {*k.w, *k.h};
    }

    // Absolute children: by insets within the padding box.
    const float pad_w = own.width - s.border[1] - s.border[3];
    const float pad_h = own.height - s.border[0] - s.border[2];
    for (LayoutId c : absolutes) {
      Node& cn = nodes[c];
      const LayoutStyle cs_ = cn.style;
      float mg[4];
      for (int i = 0; i < 4; ++i) mg[i] = cs_.margin[i].resolve_or_zero(pad_w);
      OptF l = cs_.inset[3].resolve(pad_w), r = cs_.inset[1].resolve(pad_w);
      OptF t = cs_.inset[0].resolve(pad_h), b = cs_.inset[2].resolve(pad_h);
      OptF w = cs_.size[0].resolve(pad_w), h = cs_.size[1].resolve(pad_h);
      // Two opposite insets fix a missing size: in a padding box 300 wide, left 10 and right 20
      // without margins give 270. An explicit size has priority.
      if (!w && l && r) w = std::max(0.f, pad_w - *l - *r - mg[1] - mg[3]);
      if (!h && t && b) h = std::max(0.f, pad_h - *t - *b - mg[0] - mg[2]);
      auto clamp_axis = [&](OptF v, int axis, float base) -> OptF {
        if (!v) return v;
        float mn = cs_.min_size[axis].resolve(base).value_or(0);
        float mx = cs_.max_size[axis].resolve(base).value_or(kInf);
        return clampf(*v, mn, std::max(mn, mx));
      };
      w = clamp_axis(w, 0, pad_w);
      h = clamp_axis(h, 1, pad_h);
      // A size still missing comes from the content, within the width left between the insets and
      // with no limit on height. Both sizes are then clamped and known before the child is
      // performed.
      if (!w || !h) {
        AvailableSpace avw = w ? AvailableSpace::definite(*w)
                               : AvailableSpace::definite(std::max(0.f, pad_w - l.value_or(0) - r.value_or(0)));
        AvailableSpace avh = h ? AvailableSpace::definite(*h) : AvailableSpace::max_content();
        Size sz = compute(c, {w, h}, avw, avh, pad_w, false);
        w = clamp_axis(OptF(sz.width), 0, pad_w);
        h = clamp_axis(OptF(sz.height), 1, pad_h);
      }
      compute(c, {w, h}, AvailableSpace::definite(*w), AvailableSpace::definite(*h), pad_w, true);
      float x, y;
      // The left inset wins when both are set, as the top one does below. Insets count from the
      // inner edge of the border, and a child with neither starts at the corner of the content
      // box, past the padding too.
      if (l) x = s.border[3] + *l + mg[3];
      else if (r) x = s.border[3] + pad_w - *r - *w - mg[1];
      else x = e[3] + mg[3];
      if (t) y = s.border[0] + *t + mg[0];
      else if (b) y = s.border[0] + pad_h - *b - *h - mg[2];
      else y = e[0] + mg[0];
      cn.bounds = {{x, y}, {*w, *h}};
    }
    return own;
  }
};

}  // namespace

// Defined here because Node is complete only in this source file, and destroying the vector of
// nodes needs the complete type.
LayoutEngine::LayoutEngine() = default;
LayoutEngine::~LayoutEngine() = default;

// Ids handed out earlier mean nothing after this, and new ones start again from 0.
void LayoutEngine::clear() {
  nodes_.clear();
  child_pool_.clear();
}

static LayoutStyle make_layout_style(const Style& s, float rem) {
  LayoutStyle l{};
  l.display = s.display;
  l.direction = s.direction;
  l.wrap = s.wrap;
  l.justify = s.justify;
  l.align_items = s.align_items;
  l.align_self = s.align_self;
  l.position = s.position;
  l.clip_x = s.overflow_x != Overflow::Visible;
  l.clip_y = s.overflow_y != Overflow::Visible;
  l.grow = s.grow;
  l.shrink = s.shrink;
  l.basis = to_dim(s.basis, rem);
  l.column_gap = to_dim(s.column_gap, rem);
  l.row_gap = to_dim(s.row_gap, rem);
  l.size[0] = to_dim(s.width, rem);
  l.size[1] = to_dim(s.height, rem);
  l.min_size[0] = to_dim(s.min_width, rem);
  l.min_size[1] = to_dim(s.min_height, rem);
  l.max_size[0] = to_dim(s.max_width, rem);
  l.max_size[1] = to_dim(s.max_height, rem);
  // The order top, right, bottom, left must match the edge indices used by pb and compute_flex.
  const Length* pads[4] = {&s.padding.top, &s.padding.right, &s.padding.bottom, &s.padding.left};
  const Length* margins[4] = {&s.margin.top, &s.margin.right, &s.margin.bottom, &s.margin.left};
  const Length* insets[4] = {&s.inset.top, &s.inset.right, &s.inset.bottom, &s.inset.left};
  const float borders[4] = {s.border_widths.top, s.border_widths.right, s.border_widths.bottom,
                            s.border_widths.left};
  for (int i = 0; i < 4; ++i) {
    l.padding[i] = to_dim(*pads[i], rem);
    l.margin[i] = to_dim(*margins[i], rem);
    l.inset[i] = to_dim(*insets[i], rem);
    l.border[i] = borders[i];
  }
  return l;
}

LayoutId LayoutEngine::request_layout(const Style& style, std::span<const LayoutId> children) {
  Node n;
  n.style = make_layout_style(style, rem_size_);
  // The children's ids are copied to the end of the pool as one unbroken run: with 5 ids already
  // there, three children take places 5 to 7. The caller's span is not needed afterwards.
  n.first_child = static_cast<uint32_t>(child_pool_.size());
  n.child_count = static_cast<uint32_t>(children.size());
  child_pool_.insert(child_pool_.end(), children.begin(), children.end());
  nodes_.push_back(std::move(n));
  return static_cast<LayoutId>(nodes_.size() - 1);
}

LayoutId LayoutEngine::request_measured_layout(const Style& style, MeasureFn measure) {
  Node n;
  n.style = make_layout_style(style, rem_size_);
  // The callback is kept in the node and runs later, during layout, so what it refers to must live
  // until then.
  n.measure = std::move(measure);
  nodes_.push_back(std::move(n));
  return static_cast<LayoutId>(nodes_.size() - 1);
}

LayoutId LayoutEngine::request_embedded_layout(LayoutEngine& inner, LayoutId inner_root) {
  Node n;
  if (inner_root < inner.nodes_.size()) n.style = inner.nodes_[inner_root].style;
  // A plain pointer: the inner engine must outlive this node and must keep its root node until
  // layout and the extent queries are done.
  n.embedded = &inner;
  n.embedded_root = inner_root;
  nodes_.push_back(std::move(n));
  return static_cast<LayoutId>(nodes_.size() - 1);
}

LayoutEngine::Checkpoint LayoutEngine::checkpoint() const { return {nodes_.size(), child_pool_.size()}; }

// Drops what was requested after the checkpoint. Both vectors are cut together because a node's
// run of children is added along with it. After a checkpoint at 10 nodes, ids from 10 upwards are
// invalid and will be given out again.
void LayoutEngine::truncate(Checkpoint c) {
  if (c.nodes < nodes_.size()) nodes_.resize(c.nodes);
  if (c.children < child_pool_.size()) child_pool_.resize(c.children);
}

// Called by the outer engine's compute in place of its own recursion. A separate Engine is built
// over this object's vectors, as the ids below root belong to them.
Size LayoutEngine::compute_embedded(LayoutId root, std::optional<float> known_width, std::optional<float> known_height,
                                    AvailableSpace available_width, AvailableSpace available_height,
                                    std::optional<float> containing_width, bool perform) {
  if (root >= nodes_.size()) return {};
  Engine eng{nodes_, child_pool_};
  Size size = eng.compute(root, {known_width, known_height}, available_width, available_height, containing_width,
                          perform);
  if (perform) nodes_[root].bounds = {{0, 0}, size};
  return size;
}

bool LayoutEngine::node_has_content(LayoutId id) const {
  if (id >= nodes_.size()) return false;
  const Node& n = nodes_[id];
  if (n.embedded) return n.embedded->node_has_content(n.embedded_root);
  return n.child_count || n.measure;
}

// Without fit_content, a root size not given by the style fills the available room; with it, the
// content decides. Either way both sizes are known before the performing call.
void LayoutEngine::compute_layout(LayoutId root, Size available, bool fit_content) {
  if (root >= nodes_.size()) return;
  Engine eng{nodes_, child_pool_};
  const LayoutStyle& s = nodes_[root].style;
  OptF w = s.size[0].resolve(available.width), h = s.size[1].resolve(available.height);
  auto aw = AvailableSpace::definite(available.width), ah = AvailableSpace::definite(available.height);
  if (fit_content) {
    if (!w) {
      // fit-content: the content's width within the room, never below its minimum.
      float most = eng.compute(root, {std::nullopt, h}, AvailableSpace::max_content(), ah, available.width, false).width;
      float least = eng.compute(root, {std::nullopt, h}, AvailableSpace::min_content(), ah, available.width, false).width;
      // With 300 available, a content width of 500 gives 300 and one of 200 gives 200; with only
      // 50 available and a minimum of 80, the result is 80.
      w = std::max(least, std::min(most, available.width));
    }
    // The height is asked for after the width is settled, because wrapped content grows taller as
    // it gets narrower.
    if (!h) h = eng.compute(root, {w, std::nullopt}, aw, ah, available.width, false).height;
  }
  if (!w) w = available.width;
  if (!h) h = available.height;
  eng.compute(root, {w, h}, AvailableSpace::definite(*w), AvailableSpace::definite(*h), available.width, true);
  nodes_[root].bounds = {{0, 0}, {*w, *h}};
}

// The origin is relative to the parent's border box, so an absolute position takes the sum over
// the ancestors. An unknown id yields empty bounds.
Bounds LayoutEngine::layout_bounds(LayoutId id) const {
  return id < nodes_.size() ? nodes_[id].bounds : Bounds{};
}

// The far edges of the descendants of `n`, relative to its border box,
// gathered on each axis that `n`'s children let overflow through.
void LayoutEngine::descendant_extent(const LayoutEngine& engine, const Node& n, bool along_x, bool along_y,
                                     Point origin, Size& far) {
  if (n.embedded) {
    // Goes on in the inner engine with the same origin, because the inner root's own bounds start
    // at 0, 0.
    descendant_extent(*n.embedded, n.embedded->nodes_[n.embedded_root], along_x, along_y, origin, far);
    return;
  }
  for (uint32_t k = 0; k < n.child_count; ++k) {
    const Node& c = engine.nodes_[engine.child_pool_[n.first_child + k]];
    if (c.style.display == Display::None) continue;
    Point at = origin + c.bounds.origin;
    if (along_x) far.width = std::max(far.width, at.x + c.bounds.size.width);
    if (along_y) far.height = std::max(far.height, at.y + c.bounds.size.height);
    // The child's own box has been counted by now; clipping only stops what lies inside it, and
    // per axis. A child that clips x alone still passes on the heights of its descendants.
    bool x = along_x && !c.style.clip_x, y = along_y && !c.style.clip_y;
    if (x || y) descendant_extent(engine, c, x, y, at, far);
  }
}

// Measured from the node's border-box origin, so padding and border at the start are already part
// of the child positions. It needs a performing layout to have run first.
Size LayoutEngine::scrollable_extent(LayoutId id) const {
  if (id >= nodes_.size()) return {};
  const Node& n = nodes_[id];
  const LayoutStyle& s = n.style;
  // In-flow content: the children's margin boxes, then the end padding and
  // border (percentages, which need the containing block, count as none).
  Size in_flow;
  for (uint32_t k = 0; k < n.child_count; ++k) {
    const Node& c = nodes_[child_pool_[n.first_child + k]];
    if (c.style.display == Display::None) continue;
    // A negative end margin does not reduce the extent. A child ending at 180 with a margin of 10,
    // in a box with end padding of 8 and a border of 1, gives 199.
    in_flow.width = std::max(in_flow.width, c.bounds.right() + std::max(0.f, c.style.margin[1].resolve_or_zero(std::nullopt)));
    in_flow.height = std::max(in_flow.height, c.bounds.bottom() + std::max(0.f, c.style.margin[2].resolve_or_zero(std::nullopt)));
  }
  if (n.child_count > 0) {
    in_flow.width += s.padding[1].resolve_or_zero(std::nullopt) + s.border[1];
    in_flow.height += s.padding[2].resolve_or_zero(std::nullopt) + s.border[2];
  }
  // Descendants overflowing their own boxes count as they are.
  Size deep;
  descendant_extent(*this, n, true, true, {0, 0}, deep);
  return {std::max(in_flow.width, deep.width), std::max(in_flow.height, deep.height)};
}

size_t LayoutEngine::node_count() const { return nodes_.size(); }

}  // namespace platform::ui
