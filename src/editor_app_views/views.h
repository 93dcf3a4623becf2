// The page views of the main window: the document area below the toolbar,
// which shows the document as page sheets (Pages), as one continuous page
// (Flow), or as Markdown source with an optional rendered preview beside it
// (Source); the scrolling canvas that carries large documents; the
// typewriter canvas of focus mode; the front matter panel; the reading
// typography of Flow reading; and the page margins set from the ruler.
//
// Contract:
// - Everything is rebuilt each frame from the window's state and the
//   per-window ViewState; the scroll positions live in scroll handles and
//   list states that outlive the frames.
// - A document that is not large (at most 256 blocks, no table of more than
//   256 cells) is drawn whole; a large one through the scrolling canvas,
//   which lays out and paints only the rows in view plus 400 px.
// - The views never change the document: margins and reading typography go
//   through the window's own state (and the edit gate for the margins).
// - UI thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "block_editor/boxed.h"
#include "editor_app/editor_app.h"
#include "editor_app_views/geometry.h"
#include "editor_app_views/view_state.h"
#include "platform/ui/ui.h"
#include "theme/palette.h"

namespace editor_app_views {

using nuv::editor_app::EditorApp;
using theme::InterfacePalette;

inline constexpr std::string_view kSourceCaption = "Edit Markdown source directly. Changes are parsed back into the document.";
inline constexpr std::string_view kSourcePreviewCaption = "Edit Markdown source. Preview updates as you type.";
inline constexpr std::string_view kUntitledDocument = "Untitled Document";
inline constexpr std::string_view kChangingPageMargins = "Changing page margins";
inline constexpr std::string_view kHideFrontMatter = "Hide frontmatter";
inline constexpr std::string_view kShowFrontMatter = "Show frontmatter";

// Installs the document area as the window's document renderer.
void install_editor_app_views(ui::App& app);

// One item of a page as a row draws it: a whole block, or a piece of a
// table or code block that the Pages layout split over pages. Made from the
// page item when its page is drawn (the pagination's pages are what the
// view keeps); a code piece's text is the page item's, which must outlive
// the slot.
struct PageSlot {
  enum class Kind : std::uint8_t { WholeBlock, TablePart, ClippedTablePart, CodePiece };
  Kind kind = Kind::WholeBlock;
  std::size_t block = 0;
  std::size_t piece = 0;
  std::size_t first_row = 0, end_row = 0;    // table parts: body rows [first, end)
  std::size_t first_line = 0, end_line = 0;  // clipped table parts
  std::size_t start = 0, end = 0;            // code pieces: bytes of the block text
  std::string_view text;                     // code pieces: those bytes
  bool last = true;                          // code pieces: the last piece
  bool begins_block() const { return piece == 0; }
};
// The slot of a page item, and the slots of a page in order.
PageSlot page_slot(const nuv::editor_app::PageItem& item);
std::vector<PageSlot> page_slots_of(const nuv::editor_app::Page& page);

// ---- The values every view of one frame shares ----
struct FrameValues {
  std::uint8_t mode = 0;  // 0 Pages, 1 Flow, 2 Source
  bool focus_mode = false;
  bool preview = false;
  bool editable = true;
  bool typewriter = false;  // focus mode outside Source in an editable document
  float scale = 1;          // K
  float page_width = 720, page_height = 1018.2856f;
  std::pair<float, float> margins{80, 80};
  float column_width = 560;  // the width the blocks are laid out at
  float viewport_height = 0;
  block_editor::SharedStyle style;  // the window's document style, which the blocks drawn take
  InterfacePalette palette;
  std::string title;  // the document's file name, or "Untitled Document"
  ui::WeakEntity<EditorApp> weak;
};
FrameValues frame_values(const EditorApp& e, const ui::Window& window);

// Word counts per block (counted again after the content changed), of the
// whole document and of each page (the blocks a page begins).
const std::vector<std::size_t>& block_word_counts(const EditorApp& e, ui::App& app);
std::size_t document_word_count(const EditorApp& e, ui::App& app);
// The document's word count for a frame: a large document not counted yet
// (or changed other than inside blocks) is counted a slice at a time
// between frames, and has no count until then.
std::optional<std::size_t> document_word_count_between_frames(EditorApp& e, ui::Context<EditorApp>& cx);

// Whether the window's document is large (decided again after each change).
bool large_document(const EditorApp& e, ui::App& app);

// A press on the space after the last block: focuses a trailing empty
// paragraph, else appends one (through the edit gate).
void add_paragraph_at_end(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);

// The file name of a path ("Untitled Document" without one).
std::string document_title(std::optional<std::string_view> path);

namespace render_page_sheet {

// The element of page n of m: a sheet in Pages, the undecorated single page
// in Flow and in the Source preview.
ui::AnyElement render_page(const EditorApp& e, std::size_t n, std::span<const PageSlot> slots, std::size_t page_count,
                           std::size_t page_words, std::optional<std::size_t> total_words,
                           const std::shared_ptr<const FrameValues>& f, ui::Window& window, ui::App& app);

// One block row of a page.
ui::AnyElement render_block_row(const PageSlot& slot, const EditorApp& e, const FrameValues& f, ui::Window& window,
                                ui::App& app);

// The listener of a press beside the blocks' text: the caret goes to the
// nearest line of the nearest block.
ui::Listener<ui::MouseDownEvent> page_margin_listener(ui::WeakEntity<EditorApp> weak);

// The scrolling column of Flow and of the Source preview.
ui::AnyElement render_reading_scroll(const EditorApp& e, ui::AnyElement content, const FrameValues& f,
                                     std::string id, const ui::ScrollHandle& handle);

// The document area: Source pane, plain page view, scrolling canvas or the
// Source preview split.
ui::AnyElement render_source_preview_split(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);

// "Page words: <n> · Total words: <t>" ("Page words: <n>" while the total
// is being counted) and "<footer> | Page <n> of <m>".
std::string footer_words_text(std::size_t page_words, std::optional<std::size_t> total_words);
std::string footer_page_text(std::string_view footer, std::size_t n, std::size_t m);

// A zero-size element for a page area that scrolls sideways around `area`:
// after layout, when the focused block's caret has moved since the last
// frame and lies outside the visible part of the area, it scrolls the area
// sideways just enough to show it.
ui::AnyElement keep_caret_in_view_sideways(ui::WeakEntity<EditorApp> weak, ui::ScrollHandle area);

}  // namespace render_page_sheet

namespace render_canvas {

// The front matter of the cached source as a read-only panel with its fold
// toggle; nothing without front matter.
std::optional<ui::AnyElement> render_front_matter_panel(const EditorApp& e, const InterfacePalette& palette,
                                                        ui::WeakEntity<EditorApp> weak, ui::Window& window,
                                                        ui::App& app);
// The front-matter text shown: without its trailing line breaks.
std::string front_matter_body(std::string_view front_matter);
void toggle_front_matter(EditorApp& e, ui::Context<EditorApp>& cx);

// The Source editor on its sheet inside a scrolling pane.
ui::AnyElement render_source_pane(EditorApp& e, const InterfacePalette& palette, std::string id,
                                  std::string_view caption, ui::App& app);

}  // namespace render_canvas

namespace virtual_canvas {

// The canvas of a large document (Pages rows, or Flow rows with the leading
// and trailing rows), rebuilt when its key changes.
ui::AnyElement render_scroll_canvas(EditorApp& e, const FrameValues& f, ui::Window& window,
                                    ui::Context<EditorApp>& cx);
// Pages: the window's pagination, with the words of each page.
struct PagedSlots {
  // At least one page: the pagination's own pages (shared with the window's
  // cache of them), or one empty page.
  std::shared_ptr<const nuv::editor_app::PageList> pages;
  // One count per page, shared with the pagination (not copied each frame).
  std::shared_ptr<const std::vector<std::size_t>> page_words;
};
PagedSlots page_slots(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
// Whether a block's row is laid out in view (always for small documents and Source).
// The first block of the top page row in view, or the block a scroll is
// bringing into view; none outside the page rows.
std::optional<std::size_t> first_shown_page_block(const EditorApp& e, ui::App& app);
bool is_block_row_measured(const EditorApp& e, std::size_t block, ui::App& app);
// Scrolls the canvas to a block (recorded until the canvas exists).
bool ensure_block_laid_out(EditorApp& e, std::size_t block, ui::App& app);

}  // namespace virtual_canvas

namespace typewriter_canvas {

// Wraps the page area so that the pending typewriter scroll shows in the frame it was asked for.
ui::AnyElement wrap(ui::AnyElement page_area, EditorApp& e, ui::Context<EditorApp>& cx);
// Consumes the window's typewriter request; true when it scrolled or started an animation.
bool typewriter_scroll_target(EditorApp& e, ui::Window& window, ui::App& app);
void step_typewriter_animation(EditorApp& e, ui::Window& window, ui::App& app);
void finish_typewriter_animation(EditorApp& e, ui::App& app);

}  // namespace typewriter_canvas

namespace caret_reveal {

// A zero-size element for the page area of Pages and Flow: after layout it
// scrolls the area so that a caret that moved since the last frame, or the
// block the window asked to reveal (`EditorApp::pending_reveal`), shows.
ui::AnyElement keep_caret_in_view(ui::WeakEntity<EditorApp> weak);

}  // namespace caret_reveal

namespace source_preview {

// Brings the preview to the block at the top of the source view.
void sync_preview_to_source(EditorApp& e, ui::Window& window, ui::App& app);

}  // namespace source_preview

namespace reading_typography {

// The reader's Flow typography after its bounds: font one of "System",
// "Serif", "Monospace"; size 12..28 (18 when not finite); leading 1.2..2.0
// (1.6); width 480..1100 (760).
nuv::editor_app::ReadingTypography normalize(nuv::editor_app::ReadingTypography t);
void set_reading_typography_option(EditorApp& e, std::string_view key, std::string_view value,
                                   ui::Context<EditorApp>& cx);
void apply_reading_typography(EditorApp& e, nuv::editor_app::ReadingTypography t, ui::Context<EditorApp>& cx);

}  // namespace reading_typography

// ---- Page margins ----

// Stores the margins (preset 0..2, or 3 with custom values) through the edit
// gate, lays the pages out again and rewraps the blocks; false when refused.
bool set_page_margins(EditorApp& e, std::uint32_t preset, std::pair<float, float> custom, ui::Context<EditorApp>& cx);
void begin_margin_drag(EditorApp& e, MarginHandle handle, float pointer_x, ui::Context<EditorApp>& cx);
void set_page_margins_from_ruler(EditorApp& e, const ui::MouseMoveEvent& event, ui::Context<EditorApp>& cx);
void end_margin_drag(EditorApp& e, ui::Context<EditorApp>& cx);

}  // namespace editor_app_views
