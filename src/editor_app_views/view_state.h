// What the page views of one main window keep between frames: the scrolling
// canvas's list and row maps, the ruler drag, the Source preview's block map
// and last synchronised position, the typewriter animation and the word
// counts of the page footers. One record per window, held in an app global
// by window id and dropped with the window's views.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "block_editor/block_editor.h"
#include "editor_app_views/geometry.h"
#include "platform/ui/ui.h"

namespace editor_app_views {

// What the scrolling canvas was built for; any difference rebuilds it.
struct CanvasKey {
  std::uint64_t generation = 0;
  float width = 0;
  float scale = 0;
  std::uint8_t mode = 0;
  bool focus_mode = false;
  bool comments_shown = false;
  bool changes_shown = false;
  // The window's count of paginations (page rows only).
  std::uint64_t pages = 0;
  friend bool operator==(const CanvasKey&, const CanvasKey&) = default;
};

// The blocks painted by the page rows, this frame and the last complete one.
struct BlockBoundsRecord {
  std::vector<PaintedBlock> last_frame;
  std::vector<PaintedBlock> current_frame;
  // Where the list stood when the last frame was painted.
  ui::ListOffset last_frame_top;
};

// Where the Pages list was when focus mode began, to return to it unchanged.
struct FocusReturn {
  enum class Kind : std::uint8_t { None, Pending, Recorded };
  Kind kind = Kind::None;
  ui::ListOffset recorded;
  std::uint64_t generation = 0;
  CanvasKey pages_key;
  ui::ListOffset pages_position;
};

struct VirtualCanvasState {
  // A block to keep in place after the next paint: (block, its top below the viewport top).
  std::optional<std::pair<std::size_t, float>> anchor;
  FocusReturn focus_return;
  IndexList block_to_row;
  // The focus handle of each page row (page rows only: block rows carry
  // their editors' handles in the list).
  std::vector<std::optional<ui::FocusHandle>> rows;
  // Shared with the rows' renderer, which outlives a rebuild of this state.
  std::shared_ptr<const IndexList> flow_blocks = std::make_shared<const IndexList>();
  CanvasKey key;
  ui::ListState list;
  std::shared_ptr<BlockBoundsRecord> block_bounds = std::make_shared<BlockBoundsRecord>();
  // Pages outside focus mode: one row per page; else leading, blocks, trailing.
  bool page_rows = false;
  std::size_t page_count = 0;
};

// The last position the Source preview was brought to.
struct PreviewSyncMemo {
  bool valid = false;
  std::size_t source_offset = 0;
  float source_position = 0;
  ui::Bounds source_viewport, preview_viewport;
  float scale = 0;
};

struct TypewriterAnimation {
  ui::TimePoint start;
  ui::EntityId block = 0;
  std::size_t caret = 0;
  float distance = 0;
  float scrolled = 0;
};

struct ViewState {
  std::optional<VirtualCanvasState> canvas;
  // A block the canvas is to scroll to once it is built.
  std::optional<std::size_t> pending_scroll_block;
  // Flow: a block to bring to the top of the canvas.
  std::optional<std::size_t> flow_scroll_request;
  // Pages: the sideways scroll of the canvas around a sheet wider than it.
  ui::ScrollHandle canvas_x_scroll;
  // Pages: the caret last seen by the sideways reveal (its block, place and
  // the block's length); a change brings a sideways-scrolled sheet round to it.
  struct SidewaysCaret {
    std::uint64_t block = 0;
    std::size_t caret = 0;
    std::size_t length = 0;
    friend bool operator==(const SidewaysCaret&, const SidewaysCaret&) = default;
  };
  std::optional<SidewaysCaret> sideways_caret;
  // Where the sideways reveal last found the focused block: looked at first,
  // so that a block focused by a click is not searched for on every frame.
  std::size_t sideways_block = 0;

  // The ruler drag.
  MarginHandle active_margin = MarginHandle::None;
  float drag_start_x = 0;
  float drag_start_margin = 0;

  // The Source pane and its preview.
  ui::ScrollHandle source_scroll;
  std::optional<std::pair<std::uint64_t, std::vector<SourceBlock>>> source_map;  // (source revision, map)
  PreviewSyncMemo preview_memo;
  // Small documents: per block its painted (top, height) in the preview.
  std::shared_ptr<std::vector<std::optional<ui::Bounds>>> preview_block_bounds =
      std::make_shared<std::vector<std::optional<ui::Bounds>>>();

  // Whether the document is large, for the layout revision and block count it was decided at.
  std::optional<std::pair<std::pair<std::uint64_t, std::size_t>, bool>> large;

  // What the caret follower last saw: the document and view, and the
  // caret of the focused block; a change brings the view to the caret.
  struct CaretSeen {
    std::uint64_t epoch = 0;
    std::uint8_t mode = 0;
    ui::EntityId block = 0;
    std::size_t anchor = 0, head = 0, length = 0;
    friend bool operator==(const CaretSeen&, const CaretSeen&) = default;
  };
  std::optional<CaretSeen> caret_seen;
  // The block rows laid out this frame (the first row of a block split over
  // pages), for revealing blocks that lay out no text of their own.
  std::shared_ptr<std::vector<PaintedBlock>> painted_rows = std::make_shared<std::vector<PaintedBlock>>();
  // The view mode those rows were drawn in: rows of another view say nothing
  // of where the blocks are now.
  std::optional<std::uint8_t> painted_mode;
  // Where the follower last found the focused block.
  std::size_t caret_block = 0;
  // Pages: the display scale of the sheets before they were fitted to the
  // document area, and the fitted one last set.
  float base_page_scale = 1;
  std::optional<float> fitted_page_scale;
  // Frames the window's reveal request has waited for its block's layout.
  int reveal_waits = 0;

  std::optional<TypewriterAnimation> typewriter;
  bool front_matter_hidden = false;

  // Word counts per block, for the content revision they were counted at,
  // and their sum.
  std::optional<std::pair<std::uint64_t, std::vector<std::size_t>>> block_words;
  std::size_t block_words_total = 0;
  // A large document's word counts while they are counted a slice at a
  // time: the counts (of the blocks below `counted`), their sum, and the
  // slices (the last task started, and whether it still runs).
  struct WordCounting {
    std::pair<std::uint64_t, std::vector<std::size_t>> counts;
    std::size_t counted = 0, total = 0;
  };
  std::optional<WordCounting> word_counting;
  std::optional<ui::Task<void>> word_counting_slices;
  bool word_counting_running = false;

  // Pages: the editors that draw the parts of tables split over pages, by
  // (table editor, part index).
  std::map<std::pair<ui::EntityId, std::size_t>, ui::Entity<block_editor::BlockEditor>> table_parts;
  // The editors that draw the parts of code blocks split over pages, by
  // (code block editor, part index).
  std::map<std::pair<ui::EntityId, std::size_t>, ui::Entity<block_editor::BlockEditor>> code_pieces;
};

ViewState& view_state(ui::App& app, ui::WindowId window);

}  // namespace editor_app_views
