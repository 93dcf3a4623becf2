/*
 * Turns sizes, offsets and block lists into the numbers the page views lay out and scroll with;
 * besides IndexList::set, which rewrites its own list, nothing here keeps state between calls. The
 * scroll sync functions form a chain: source_block_map sorts blocks by start,
 * block_at_source_offset searches that order, source_depth gives a fraction of the block, and
 * preview_scroll_offset turns that fraction into an offset. flow_rows returns its two maps as
 * IndexList values, so a document with no block hidden stores nothing per block.
 */
#include "editor_app_views/geometry.h"

#include <algorithm>
#include <cmath>

#include "nuv_document/lib.h"

namespace editor_app_views {

namespace {

constexpr float kSidePanel = 280;
constexpr float kNarrowWindow = 920;
// Must match the 7 px splitter that render_source_preview_split draws, or canvas_width is off by
// the difference.
constexpr float kSplitter = 7;
constexpr float kMinimumSpan = 20;
constexpr float kScrollTolerance = 0.5f;
constexpr float kFocusSheetPadding = 52;

std::string whole_pixels(float v) { return std::to_string(static_cast<long long>(std::lround(v))); }

}  // namespace

// ---- Large documents ----

std::size_t table_cell_count(const nd::BlockType& type) {
  if (type.kind != nd::BlockType::Kind::Table) return 0;
  std::size_t cells = type.headers().size();
  for (const auto& row : type.rows()) cells += row.size();
  return cells;
}

bool is_large_document(std::span<const nd::BlockData> blocks) {
  // Both limits are exclusive: 256 blocks are not large, 257 are. A table of 4 headers and 64 rows
  // of 4 cells has 260 cells and is large by itself.
  if (blocks.size() > kLargeDocumentLimit) return true;
  return std::any_of(blocks.begin(), blocks.end(),
                     [](const nd::BlockData& b) { return table_cell_count(b.block_type) > kLargeDocumentLimit; });
}

bool keeps_reading_width(const nd::BlockType& type) {
  using K = nd::BlockType::Kind;
  switch (type.kind) {
    case K::FencedCodeBlock:
    case K::CodeBlock:
    case K::Table: return false;
    default: return true;
  }
}

// ---- Page geometry ----

float page_height(std::uint8_t paper, float page_width) {
  // Height over width of each paper, the millimetre quotient formed first.
  switch (paper) {
    case 1: return page_width * (279.4f / 215.9f);
    case 2: return page_width * (355.6f / 215.9f);
    case 3: return page_width * (210.0f / 297.0f);
    case 4: return page_width * (215.9f / 279.4f);
    case 5: return page_width * (215.9f / 355.6f);
    default: return page_width * (297.0f / 210.0f);
  }
}

std::pair<float, float> preset_margins(std::uint32_t preset, std::pair<float, float> custom) {
  switch (preset) {
    case 0: return {40, 40};
    case 1: return {80, 80};
    case 2: return {120, 120};
    default: return custom;
  }
}

float text_column_width(float scale, float page_width, float left_margin, float right_margin) {
  const float w = scale * (page_width - left_margin - right_margin);
  // The minimum is not scaled: a 794 px page with margins of 80 gives 634 at scale 1, but 240
  // instead of 158.5 at scale 0.25.
  return w <= kMinimumTextBox ? kMinimumTextBox : w;
}

// ---- Page margins from the ruler ----

std::optional<std::pair<float, float>> margins_from_ruler(MarginHandle handle, float drag_start_margin, float delta,
                                                          float zoom_factor, float page_width,
                                                          std::pair<float, float> current, bool current_is_custom) {
  if (handle == MarginHandle::None) return std::nullopt;
  // Moving the right handle leftwards, a negative delta, widens its margin.
  if (handle == MarginHandle::Right) delta = -delta;
  // The start margin is divided too, so it must be in screen pixels like delta: (160 + 40) / 2
  // gives 100 page pixels.
  float margin = (drag_start_margin + delta) / std::max(zoom_factor, 0.1f);
  margin = std::max(margin, kMinimumMargin);
  const float other = handle == MarginHandle::Left ? current.second : current.first;
  const float other_kept = current_is_custom ? std::round(other) : other;
  // On an 800 px page with 80 on the other side the limit is 480. On a page too narrow for the
  // text box, the minimum margin wins.
  const float upper = std::max(page_width - other_kept - kMinimumTextBox, kMinimumMargin);
  margin = std::round(std::min(margin, upper));
  return handle == MarginHandle::Left ? std::pair{margin, other_kept} : std::pair{other_kept, margin};
}

std::string margins_status(std::pair<float, float> margins) {
  return "Page margins: L " + whole_pixels(margins.first) + " px / R " + whole_pixels(margins.second) + " px";
}

// ---- Source preview scroll sync ----

std::vector<SourceBlock> source_block_map(std::string_view markdown) {
  const nd::ParsedDocument parsed = nd::parse_markdown_with_mode(markdown, nd::kAlignedMode);
  std::vector<SourceBlock> map;
  map.reserve(parsed.block_sources.size());
  for (const auto& r : parsed.block_sources) map.push_back(SourceBlock{r.start, r.end, r.index});
  // block_at_source_offset does a binary search and needs this order. Blocks with equal starts
  // keep their parse order, so the search lands on the last of them.
  std::stable_sort(map.begin(), map.end(), [](const SourceBlock& a, const SourceBlock& b) { return a.start < b.start; });
  return map;
}

std::optional<std::size_t> block_at_source_offset(std::span<const SourceBlock> map, std::size_t offset) {
  // Finds the first block starting after the offset and steps back one: starts 0, 10, 25 and
  // offset 12 give 1. The result is a position in the map, not the block's own number, and an
  // offset in the gap after a block still belongs to that block.
  auto it = std::upper_bound(map.begin(), map.end(), offset,
                             [](std::size_t o, const SourceBlock& b) { return o < b.start; });
  if (it == map.begin()) return std::nullopt;
  return static_cast<std::size_t>(std::prev(it) - map.begin());
}

float source_depth(float y, float y0, std::optional<float> y1) {
  float span = y1 ? *y1 - y0 : kMinimumSpan;
  // Also catches an end above the start, so the division never meets zero or a negative span.
  if (span < kMinimumSpan) span = kMinimumSpan;
  return std::clamp((y - y0) / span, 0.0f, 1.0f);
}

float preview_scroll_offset(float current_offset, float block_top, float block_height, float depth,
                            float viewport_top, float max_offset) {
  const float target = block_top + depth * block_height;
  // Offset -100, target 400 and viewport top 100 give -400, held at -350 when max_offset is 350.
  // Raising max_offset to 0 keeps the lower bound from exceeding the upper, which std::clamp
  // requires.
  return std::clamp(current_offset - (target - viewport_top), -std::max(max_offset, 0.0f), 0.0f);
}

// ---- Typewriter scrolling ----

TypewriterMove typewriter_move(float caret_top, float caret_height, float viewport_top, float viewport_height,
                               float fraction, bool may_animate) {
  const float line = viewport_top + fraction * viewport_height;
  const float d = caret_top + caret_height * 0.5f - line;
  // Positive d means the caret is below the line. Only such moves animate; a caret above it, or
  // 160 px or more below, jumps.
  if (may_animate && d > kScrollTolerance && d < kTypewriterAnimationLimit)
    return {TypewriterMove::Kind::Animate, d};
  if (std::fabs(d) > kScrollTolerance) return {TypewriterMove::Kind::Jump, d};
  return {};
}

float sideways_reveal_offset(float caret_left, float caret_right, float view_left, float view_right, float offset,
                             float max_offset, float margin) {
  // A viewport too narrow for both margins keeps the caret at its left edge.
  const float left = view_left + margin;
  const float right = std::max(left, view_right - margin);
  float next = offset;
  // A larger offset moves the content right. In a view from 0 to 300 with margin 24, a caret
  // ending at 310 lowers the offset by 34.
  if (caret_left < left) next = offset + (left - caret_left);
  else if (caret_right > right) next = offset - (caret_right - right);
  return std::clamp(next, -std::max(max_offset, 0.0f), 0.0f);
}

float typewriter_progress(float elapsed_seconds, float distance) {
  const float t = std::clamp(elapsed_seconds / kTypewriterAnimationSeconds, 0.0f, 1.0f);
  const float rest = 1.0f - t;
  // Fast at first, then slowing: halfway through the time, 0.875 of the distance is covered, 140
  // of 160 px.
  return (1.0f - rest * rest * rest) * distance;
}

// ---- Scrolling canvas ----

float canvas_width(const CanvasWidthInput& in) {
  float w = in.viewport_width;
  if (!in.focus_mode) {
    if (in.left_sidebar) w -= kSidePanel;
    // The narrow window test uses the full viewport width, not what the left sidebar leaves.
    if (in.right_panel && (in.mode == 1 || (in.mode == 0 && in.viewport_width >= kNarrowWindow))) w -= kSidePanel;
  }
  const bool wide_minimum = in.mode == 0 || (in.mode == 2 && !in.preview);
  w = std::max(w, wide_minimum ? 320.0f : 1.0f);
  if (in.mode == 2 && in.preview) {
    // The split is taken after the minimum above: 1200 px at ratio 0.5 gives 593.
    w = w * (1.0f - in.split_ratio) - kSplitter;
    if (w <= 1.0f) w = 1.0f;
  }
  return w;
}

// Replaces an existing item and never grows the list, so i must be below size().
void IndexList::set(std::size_t i, std::size_t value) {
  if (items_.empty() && count_ != 0) {
    items_.resize(count_);
    // Each number is read before count_ and lookup_ are cleared, since they are its source.
    // Counting 3 from 5, then set(1, 9), gives 5, 9, 7. Copies sharing the lookup keep theirs.
    for (std::size_t k = 0; k < count_; ++k) items_[k] = lookup_ ? (*lookup_)(k) : first_ + k;
    count_ = 0;
    lookup_.reset();
  }
  items_[i] = value;
}

bool operator==(const IndexList& a, const IndexList& b) {
  if (a.size() != b.size()) return false;
  // Compares item by item through operator[], so a count equals a written list of the same
  // numbers.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

FlowRows flow_rows(std::size_t block_count, std::span<const std::size_t> hidden_sorted) {
  // As the hidden list is sorted, a first entry past the end means that no block is hidden.
  if (hidden_sorted.empty() || hidden_sorted.front() >= block_count)
    return {IndexList::counting(block_count, 0), IndexList::counting(block_count, 1)};
  auto hidden = hidden_sorted.begin();
  std::vector<std::size_t> block_to_row(block_count, 0), flow_blocks;
  flow_blocks.reserve(block_count);
  for (std::size_t i = 0; i < block_count; ++i) {
    while (hidden != hidden_sorted.end() && *hidden < i) ++hidden;
    if (hidden != hidden_sorted.end() && *hidden == i) continue;
    // Taken before the push, so rows start at 1. Five blocks with 1 and 3 hidden give blocks 0, 2,
    // 4 and rows 1, 0, 2, 0, 3.
    block_to_row[i] = flow_blocks.size() + 1;
    flow_blocks.push_back(i);
  }
  return {IndexList(std::move(flow_blocks)), IndexList(std::move(block_to_row))};
}

std::optional<std::pair<std::size_t, float>> first_visible_block(std::span<const PaintedBlock> painted,
                                                                 ui::Bounds viewport) {
  const PaintedBlock* best = nullptr;
  for (const PaintedBlock& p : painted) {
    // The comparisons are strict, so a block that only touches an edge does not count as visible.
    const bool meets = p.bounds.top() < viewport.bottom() && p.bounds.bottom() > viewport.top() &&
                       p.bounds.left() < viewport.right() && p.bounds.right() > viewport.left();
    if (!meets) continue;
    if (!best || p.bounds.top() < best->bounds.top()) best = &p;
  }
  if (!best) return std::nullopt;
  return std::pair{best->block, best->bounds.top() - viewport.top()};
}

float focus_padding(bool focus_mode, bool editable, std::uint8_t mode, float viewport_height, float page_scale,
                    float zoom) {
  if (!focus_mode) return 0;
  // Stays below the sheet padding, so the padding decides when the view is not editable or is
  // Source. An editable 900 px viewport gives 876 in Pages and 426 in Flow.
  float a = -24;
  if (editable && mode != 2) a = (mode == 0 ? 1.0f : 0.5f) * viewport_height - 24;
  return std::max(a, kFocusSheetPadding * page_scale * zoom);
}

}  // namespace editor_app_views
