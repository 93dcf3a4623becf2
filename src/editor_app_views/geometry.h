// The arithmetic of the main window's page views, kept apart from drawing so
// that every rule can be checked on its own: when a document is large, the
// view scale and text column, the page margins a ruler drag gives, the
// scroll position the Source preview follows, the typewriter scroll and the
// rows of the scrolling canvas.
//
// Contract:
// - Every value is a 32-bit float computed in the order the rules state it;
//   nothing here touches a window, so the functions are pure and cheap.
// - Scroll offsets follow the framework's convention: a scroll handle's
//   offset is 0 at the top and negative further down (never above 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nuv_document/block.h"
#include "platform/ui/geometry.h"

namespace editor_app_views {

namespace nd = nuv_document;
namespace ui = platform::ui;

// ---- Large documents ----

// More blocks than this, or a table with more cells than this, make a large
// document: it is drawn by the scrolling canvas, which builds visible rows only.
inline constexpr std::size_t kLargeDocumentLimit = 256;

// Header cells plus every body row's cells of a table block; 0 for other blocks.
std::size_t table_cell_count(const nd::BlockType& type);
bool is_large_document(std::span<const nd::BlockData> blocks);

// Text blocks, pictures and diagrams keep to the reading width in Flow;
// code and tables use the whole column.
bool keeps_reading_width(const nd::BlockType& type);

// ---- Page geometry ----

// Page height in layout pixels of a paper (0 A4, 1 Letter, 2 Legal, 3..5 their
// landscapes, 6 custom): the page width times the paper's height over its
// width; a custom paper is proportioned like A4.
float page_height(std::uint8_t paper, float page_width);

// The side margins (left, right) in page pixels of a margin preset (0 narrow
// 40, 1 normal 80, 2 wide 120, 3 custom with its own values).
std::pair<float, float> preset_margins(std::uint32_t preset, std::pair<float, float> custom);

// The text column of a block row: K x (page width - margins), at least 240.
float text_column_width(float scale, float page_width, float left_margin, float right_margin);

// ---- Page margins from the ruler ----

enum class MarginHandle : std::uint8_t { None, Left, Right };

inline constexpr float kMinimumMargin = 24;
inline constexpr float kMinimumTextBox = 240;

// The margins after a ruler drag: the dragged side follows the pointer
// (delta in screen pixels from the drag's start, divided by the zoom factor,
// at least 0.1), stays at least 24 page pixels and leaves at least 240 page
// pixels of text box (never below 24), rounded to a whole pixel; the other
// side keeps its value (a custom value rounded). Nothing for no handle.
std::optional<std::pair<float, float>> margins_from_ruler(MarginHandle handle, float drag_start_margin, float delta,
                                                          float zoom_factor, float page_width,
                                                          std::pair<float, float> current, bool current_is_custom);

// "Page margins: L <left> px / R <right> px".
std::string margins_status(std::pair<float, float> margins);

// ---- Source preview scroll sync ----

// One block of the Source text: its source bytes [start, end) and index.
struct SourceBlock {
  std::size_t start = 0, end = 0, block = 0;
  friend bool operator==(const SourceBlock&, const SourceBlock&) = default;
};

// The blocks of a Markdown text in source order (the extension parse).
std::vector<SourceBlock> source_block_map(std::string_view markdown);

// The last block whose source starts at or before the offset; none before the first.
std::optional<std::size_t> block_at_source_offset(std::span<const SourceBlock> map, std::size_t offset);

// How deep the source view's top is in a block: (y - y0) over the block's
// source height (y1 - y0, 20 px when the end line is unknown or the block is
// shorter than that), clamped to [0, 1].
float source_depth(float y, float y0, std::optional<float> y1);

// The preview's new scroll offset that brings the point `depth` into the
// preview block (top, height) to the viewport's top, clamped to [-max, 0].
float preview_scroll_offset(float current_offset, float block_top, float block_height, float depth,
                            float viewport_top, float max_offset);

// ---- Typewriter scrolling ----

struct TypewriterMove {
  enum class Kind : std::uint8_t { None, Animate, Jump };
  Kind kind = Kind::None;
  float distance = 0;
  friend bool operator==(const TypewriterMove&, const TypewriterMove&) = default;
};

inline constexpr float kTypewriterAnimationLimit = 160;
inline constexpr float kTypewriterAnimationSeconds = 0.1f;

// The move that brings the caret line's centre to the viewport top plus
// `fraction` of its height: animated for 0.5 < d < 160 px when allowed, at
// once for |d| > 0.5 px, nothing otherwise.
TypewriterMove typewriter_move(float caret_top, float caret_height, float viewport_top, float viewport_height,
                               float fraction, bool may_animate);

// The sideways offset that shows a caret spanning [caret_left, caret_right]
// inside a viewport [view_left, view_right], keeping `margin` px clear of the
// edges; `offset` when it already shows, else the nearest offset within
// [-max_offset, 0] (0 shows the area's left edge).
float sideways_reveal_offset(float caret_left, float caret_right, float view_left, float view_right, float offset,
                             float max_offset, float margin);

// The distance an ease-out cubic animation of `distance` px has covered
// after `elapsed` seconds of its 100 ms (all of it from then on).
float typewriter_progress(float elapsed_seconds, float distance);

// ---- Scrolling canvas ----

// The canvas's width from the viewport: less the shown side panels (the
// right panel only in Flow, or in Pages from 920 px on), at least 320 in
// Pages and Source without preview, at least 1 otherwise; the preview's
// share of the Source split.
struct CanvasWidthInput {
  float viewport_width = 0;
  std::uint8_t mode = 0;  // 0 Pages, 1 Flow, 2 Source
  bool focus_mode = false;
  bool left_sidebar = false, right_panel = false;
  bool preview = false;
  float split_ratio = 0.5f;
};
float canvas_width(const CanvasWidthInput& in);

// A list of block or row numbers that holds nothing per item while it is a
// plain count from a first number (n items: first, first + 1, ...) or is
// looked up: the row maps of a long document's Flow canvas with no block
// hidden are counts, those of its page rows are found from the pages, and
// would otherwise take two words a block. Writing an item writes the list
// out first.
class IndexList {
 public:
  using Lookup = std::function<std::size_t(std::size_t)>;

  IndexList() = default;
  explicit IndexList(std::vector<std::size_t> items) : items_(std::move(items)) {}
  static IndexList counting(std::size_t n, std::size_t first) {
    IndexList list;
    list.count_ = n;
    list.first_ = first;
    return list;
  }
  // n items, item i being lookup(i).
  static IndexList looked_up(std::size_t n, Lookup lookup) {
    IndexList list;
    list.count_ = n;
    list.lookup_ = std::make_shared<const Lookup>(std::move(lookup));
    return list;
  }

  std::size_t size() const { return items_.empty() ? count_ : items_.size(); }
  bool empty() const { return size() == 0; }
  std::size_t operator[](std::size_t i) const {
    if (!items_.empty()) return items_[i];
    return lookup_ ? (*lookup_)(i) : first_ + i;
  }
  // Whether the list counts on from its first index (no list of its own).
  bool counts() const { return items_.empty() && !lookup_; }
  void set(std::size_t i, std::size_t value);

  friend bool operator==(const IndexList& a, const IndexList& b);
  friend bool operator==(const IndexList& a, const std::vector<std::size_t>& b) { return a == IndexList(b); }

 private:
  std::vector<std::size_t> items_;  // empty while the list is a count or looked up
  std::size_t count_ = 0, first_ = 0;
  std::shared_ptr<const Lookup> lookup_;
};

// The Flow rows of the canvas: the blocks shown (every block not hidden),
// and each block's row (blocks without a row map to row 0). Row 0 is the
// leading row; block i of the shown list is row i + 1. With no block hidden
// both are counts.
struct FlowRows {
  IndexList flow_blocks;
  IndexList block_to_row;
};
FlowRows flow_rows(std::size_t block_count, std::span<const std::size_t> hidden_sorted);

// The topmost painted block that meets the viewport, with its top's
// distance below the viewport top (negative above it); ties keep the earlier.
struct PaintedBlock {
  std::size_t block = 0;
  ui::Bounds bounds;
};
std::optional<std::pair<std::size_t, float>> first_visible_block(std::span<const PaintedBlock> painted,
                                                                 ui::Bounds viewport);

// The focus padding above the first and below the last row: none outside
// focus mode; else max(F x viewport height - 24, 52 x scale) with F 1 in
// Pages and 0.5 in Flow while editable, and 52 x scale otherwise.
float focus_padding(bool focus_mode, bool editable, std::uint8_t mode, float viewport_height, float page_scale,
                    float zoom);

}  // namespace editor_app_views
