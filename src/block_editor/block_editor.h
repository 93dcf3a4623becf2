// The in-place editor of one rich block: a private copy of the block (type,
// text, style ranges, alignment), its caret and selection, its layout caches,
// the text element that draws it, text editing with style-range maintenance
// and the input-method handler.
//
// Contract:
// - Every offset inside a block is a UTF-8 byte offset into `text`, on a
//   character boundary; style ranges are end-exclusive byte ranges. Only the
//   input-method handler speaks UTF-16.
// - The caret and both selection ends stop on grapheme boundaries and never
//   inside an atomic unit: an inline formula laid out as mathematics, or an
//   inline HTML run (both move, select and delete as one piece).
// - The block never writes the document. Every change it made to itself and
//   every request only the window can carry out leaves it as a
//   BlockEditorEvent (events.h); the window splices announced changes into
//   the Markdown source.
// - Geometry (caret positions, hit tests, rows) comes from the lines laid out
//   by the block's last paint. Before the first paint there is none: caret
//   positions are missing, hit tests answer 0 and vertical moves leave the
//   block carrying x = 0.
// - A caret move or a selection change never shapes text again: the layout
//   cache is keyed by what changes the shaping (text, ranges, style, width,
//   appearance, the spelling checker's answer, the code highlight revision),
//   and the caret and selection are drawn over the cached lines.
// - Services of other parts of the program come in as values: the spelling
//   checker as the SpellingService app global, the document style as
//   resolved role typography, code highlight spans from the code highlighter
//   (highlight_code_block, asked first in every render).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "block_editor/boxed.h"
#include "block_editor/events.h"
#include "block_editor/diagram_magnifier.h"
#include "block_editor/mermaid_preview.h"
#include "block_editor/neighbours.h"
#include "block_editor/style_ranges.h"
#include "document_style/document_style.h"
#include "math_layout/math_layout.h"
#include "nuv_editor/source_editor.h"
#include "nuv_document/block.h"
#include "platform/text/text_system.h"
#include "platform/ui/ui.h"
#include "text_input/text_input.h"

namespace block_editor {

namespace ui = platform::ui;
namespace pt = platform::text;
namespace nd = nuv_document;
using U16Span = ui::U16Range;

// ---- Actions the block handles itself ----
NUV_ACTION(block_editor, Left);
NUV_ACTION(block_editor, Right);
NUV_ACTION(block_editor, Up);
NUV_ACTION(block_editor, Down);
NUV_ACTION(block_editor, PageUp);
NUV_ACTION(block_editor, PageDown);
NUV_ACTION(block_editor, Home);
NUV_ACTION(block_editor, End);
NUV_ACTION(block_editor, WordLeft);
NUV_ACTION(block_editor, WordRight);
NUV_ACTION(block_editor, SelectLeft);
NUV_ACTION(block_editor, SelectRight);
NUV_ACTION(block_editor, SelectWordLeft);
NUV_ACTION(block_editor, SelectWordRight);
NUV_ACTION(block_editor, SelectHome);
NUV_ACTION(block_editor, SelectEnd);
NUV_ACTION(block_editor, SelectPageUp);
NUV_ACTION(block_editor, SelectPageDown);
NUV_ACTION(block_editor, SelectDocumentStart);
NUV_ACTION(block_editor, SelectDocumentEnd);
NUV_ACTION(block_editor, Delete);
NUV_ACTION(block_editor, Backspace);
NUV_ACTION(block_editor, Paste);
NUV_ACTION(block_editor, DocumentStart);
NUV_ACTION(block_editor, DocumentEnd);
NUV_ACTION(block_editor, SelectAll);
NUV_ACTION(block_editor, Cut);
NUV_ACTION(block_editor, Copy);
NUV_ACTION(block_editor, ToggleBold);
NUV_ACTION(block_editor, ToggleItalic);
NUV_ACTION(block_editor, ToggleCode);
NUV_ACTION(block_editor, ToggleStrikethrough);
NUV_ACTION(block_editor, SetParagraph);
NUV_ACTION(block_editor, SetHeading1);
NUV_ACTION(block_editor, SetHeading2);
NUV_ACTION(block_editor, SetHeading3);
NUV_ACTION(block_editor, SetHeading4);
NUV_ACTION(block_editor, SetHeading5);
NUV_ACTION(block_editor, SetHeading6);
NUV_ACTION(block_editor, SetBulletList);
NUV_ACTION(block_editor, SetOrderedList);
NUV_ACTION(block_editor, SetTaskList);
NUV_ACTION(block_editor, SetBlockquote);
NUV_ACTION(block_editor, SetHorizontalRule);

inline constexpr std::string_view kKeyContext = "BlockEditor";
// The space between a code block's panel and its code, each side, at zoom 1.
inline constexpr float kCodePanelPadding = 12;
// The panel behind a quote's or a code block's text.
inline ui::Hsla text_panel_background(bool dark) { return ui::rgb(dark ? 0x18181B : 0xF8F9FA); }

// Registers the 44 actions above with the app (once, before the key map is
// built). Each is a unit action: data given with a binding is ignored.
void register_actions(ui::App& app);

// Kinds 0..13 have editable text; 14..17 (Mermaid, rule, image, table) do not.
bool shows_text(const nd::BlockType& type);

class BlockEditor;
// The view of a block where a page places it. A text block keeps its
// elements and their layout from frame to frame (a cached view): it renders
// again when it notifies, when anything every view reads changes (focus,
// window size, appearance), or when it no longer shows as it was rendered
// (rendered_view_current). Every other kind renders every frame.
ui::AnyElement placed_block_view(const ui::Entity<BlockEditor>& editor, ui::App& app);
// What placed_block_view does every frame besides placing the view: a text
// block that no longer shows as it was rendered renders again. A page that
// keeps the elements it placed the block with calls it every frame instead.
void keep_placed_view_current(const ui::Entity<BlockEditor>& editor, ui::App& app);
inline size_t kind_index(const nd::BlockType& type) { return static_cast<size_t>(type.kind); }

// ---- Typography ----

// The typography index of a block kind: 0 paragraph, 1..6 headings,
// 7 blockquote, 8 list, 9 code, 10 table.
int role_of(const nd::BlockType& type);

// A block's text style: its role's typography with the zoom applied.
using TextStyle = RoleTypography;

// Trims; empty -> "System"; "serif"/"system"/"monospace" (any ASCII case)
// -> "Serif"/"System"/"Monospace"; other names trimmed.
std::string canonical_font_family(std::string_view family);
// The canonical name with "Serif" -> "Times New Roman", "Monospace" ->
// "Courier New", "System" -> "Arial".
std::string resolve_font_family(std::string_view family);

// ---- Selection and layout records ----

struct Selection {
  size_t start = 0, end = 0;
  friend bool operator==(const Selection&, const Selection&) = default;
  bool empty() const { return start >= end; }
};

// The part of a selection of `text` that an inline style takes: without the
// spaces, tabs and line breaks at its ends (empty when it holds nothing else).
Selection styled_span(std::string_view text, Selection selection);
// The style ranges after toggling `style` over `span`: removed from the span
// when one range of it covers the span whole, added (merged) otherwise.
std::vector<nuv_document::StyleRange> toggled_style_ranges(std::vector<nuv_document::StyleRange> ranges,
                                                           Selection span, const nuv_document::InlineStyle& style);

// An inline unit the caret never enters: a formula or an inline HTML run.
struct AtomicRange {
  size_t start = 0, end = 0;
  bool display = false;  // a display formula
  friend bool operator==(const AtomicRange&, const AtomicRange&) = default;
};

// The four typing styles armed by a formatting toggle.
struct TypingStyle {
  bool bold = false, italic = false, code = false, strikethrough = false;
  friend bool operator==(const TypingStyle&, const TypingStyle&) = default;
};

// A highlighted span of a code block (kinds as the code highlighter classifies them).
// Offsets take 32 bits: only code the highlighter accepts, far shorter, has spans.
struct HighlightSpan {
  uint32_t start = 0, end = 0;
  uint8_t kind = 8;
  friend bool operator==(const HighlightSpan&, const HighlightSpan&) = default;
};

// The spans of `spans` (sorted, not overlapping) that overlap the bytes
// [start, end), clipped to them and shifted so that `start` becomes 0.
std::vector<HighlightSpan> clip_highlight_spans(const std::vector<HighlightSpan>& spans, size_t start, size_t end);

// The spelling checker as the text element asks it. The application installs
// it as an app global once a checker is available; until then a block shows
// the marks in the `misspellings` field of its spelling part.
struct SpellingService {
  // The byte ranges of the misspelt words of a text.
  std::function<std::vector<ByteSpan>(std::string_view)> check_text;
  // An identity of the checker's result for a text; it changes exactly when
  // that result changes (new language or dictionary).
  std::function<uint64_t(std::string_view)> cached_result_id;
};

// The application's spelling checker (the calling thread's) as a
// SpellingService, for the application to install as an app global.
SpellingService checker_spelling_service();

// Everything the shaped layout of a block depends on. The selection is not
// part of it: the caret and the selection are drawn over the cached lines.
struct LayoutKey {
  std::string display_text;
  std::vector<nd::StyleRange> display_ranges;
  TextStyle style;
  nd::BlockType block_type;
  bool dark = false;
  bool placeholder = false;
  std::optional<float> wrap_width;
  std::vector<ByteSpan> misspellings;
  uint64_t spelling_id = 0;
  uint64_t highlight_revision = 0;
  // A text laid out by pieces and shown as it is stays with the block alone:
  // display_text is left empty, and the hashes of the pieces tell whether
  // the block's text is still the one laid out (layout_holds_text).
  bool text_in_block = false;
  bool operator==(const LayoutKey&) const = default;
};

// A stretch of a text laid out on its own: a whole hard line, or a piece of a
// very long one, cut where a line may break (after a sentence when it can).
struct LayoutPiece {
  size_t start = 0, end = 0;  // display bytes, the line break after it not included
  bool continues = false;     // the next piece goes on with the same hard line
  size_t rows = 1;            // measured, or estimated until it is laid out
  bool measured = false;
  friend bool operator==(const LayoutPiece&, const LayoutPiece&) = default;
};

// A text with a very long hard line is laid out piece by piece: only the
// pieces near what is shown and near the caret hold shaped lines; the others
// stand as placeholders with their measured (or, until measured, estimated)
// rows, so that a 10 MB paragraph opens at the cost of one screen.
struct PieceLayout {
  std::vector<LayoutPiece> pieces;  // one per entry of LayoutCache::lines
  // The length of the text laid out, and the hash of each piece's bytes up to
  // the next piece (its line break included).
  size_t text_size = 0;
  std::vector<uint64_t> hashes;
  std::vector<pt::TextRun> runs;    // of the whole display text
  std::vector<size_t> run_starts;
  float font_size = 0, first_line_indent = 0;
  std::optional<float> wrap_width;
  // The text-relative y range shown by the last paint (none before the
  // first), and the one the shaped pieces were chosen for.
  std::optional<std::pair<float, float>> shown, laid_for;
  bool measuring = false;  // a task measures the pieces between frames
  // The placeholder lines, one per length, row count and continuation: the
  // pieces not shaped share them.
  std::map<std::tuple<size_t, size_t, bool>, pt::Line> placeholders;
};

struct LayoutCache {
  LayoutKey key;
  std::vector<pt::Line> lines;  // one per hard line of the display text (per piece when laid out by pieces)
  std::optional<PieceLayout> by_pieces;
  std::optional<math_layout::FormulaLayout> formulas;
  std::vector<AtomicRange> atomic_ranges;  // formula boxes (display offsets)
  std::vector<std::string> notes;
  float line_height = 0;
  float width = 0, height = 0;
};

// What the elements a block view rendered were made from, besides the
// editor's text and its layout: its settings, its kind and its modes. A view
// whose elements are kept from frame to frame renders again once any of them
// changed, also when no notify said so.
struct RenderedFrom {
  SharedSettings settings;
  nd::BlockType block_type;
  bool read_only = false, reading_presentation = false;
  uint8_t layout_mode = 0;
};

// What a block's last paint left: the lines it laid out, the bounds of its
// text and caret, and the marks drawn over them. Made by the first paint, so
// that an editor never drawn holds none of it.
struct PaintedGeometry {
  std::vector<pt::Line> laid_out_lines;
  std::optional<ui::Bounds> text_bounds;
  std::optional<ui::Bounds> caret_bounds;
  // A 2 px mark at the left edge on the row of the selection start while the
  // focused block has a selection.
  std::optional<ui::Bounds> selection_start_mark;
  // Focus mode: the window y that the painted caret's centre is pinned to.
  std::optional<float> pinned_caret_center_y;
  // Measures, between frames, the pieces of a text laid out by pieces.
  std::optional<ui::Task<void>> piece_measuring;
  // The last render of a text block's view (see RenderedFrom).
  std::optional<RenderedFrom> rendered_from;
};

// A footnote reference shown as its number: its block range and its display range.
struct FootnoteMapping {
  ByteSpan block;
  ByteSpan display;
};

struct DisplayText {
  std::string text;
  std::vector<nd::StyleRange> ranges;
  std::vector<FootnoteMapping> mappings;  // reading presentation only
};

// ---- The view ----

// Where the picture of an Image block stands.
enum class ImageLoadState : uint8_t { NotLoaded, Loading, Loaded, Failed };

// The rows of cell inputs of a Table block, header row first.
using TableRows = std::vector<std::vector<ui::Entity<text_input::TextInput>>>;

// ---- Tables ----

// The operations of a table, with their codes (0 to 2 are also the column
// alignments they set; 3, Justify, is never produced).
enum class TableAction : uint8_t {
  AlignLeft = 0,
  AlignCenter = 1,
  AlignRight = 2,
  SelectTable = 4,
  AddParagraphBelow = 5,
  DeleteTable = 6,
  InsertColumnLeft = 7,
  InsertColumnRight = 8,
  InsertRowAbove = 9,
  InsertRowBelow = 10,
  DeleteRow = 11,
  DeleteColumn = 12,
  SortAscending = 13,
  SortDescending = 14,
};

// A cell of the grid: row 0 is the header row, row k body row k - 1.
using TableCell = std::pair<size_t, size_t>;

// What the last sort left: the sorted column's texts in the new row order
// (one per body row), the column, the header cell count and the direction.
struct TableSortState {
  std::vector<std::string> texts;
  size_t column = 0;
  size_t header_count = 0;
  bool descending = false;
  friend bool operator==(const TableSortState&, const TableSortState&) = default;
};

// Column widths with the available width they were made for, and the cell
// weights of every grid row with the row stamps they were measured at (a
// row whose stamp is unchanged is not measured again).
struct ColumnWidthCache {
  std::vector<float> widths;
  float available = 0;
  std::vector<uint64_t> stamps;
  std::vector<std::vector<float>> row_weights;
  // Per column, the largest weight and how many cells have it; none when
  // not worked out yet.
  std::vector<std::pair<float, size_t>> widest;
};

// The layout last applied to the cell inputs.
struct TableCellLayout {
  std::vector<float> widths;
  std::vector<nd::BlockAlignment> alignments;
  std::string family;
  RoleTypography typography;
  float zoom = 1;
  friend bool operator==(const TableCellLayout&, const TableCellLayout&) = default;
};

// The row offsets of a large table with the inputs they were computed from:
// the unwrapped width of every cell and the line count of every grid row,
// with the row stamp they were measured at (a row whose stamp is unchanged
// keeps its widths, and its count while the column widths stay).
struct TableViewportCache {
  std::vector<float> widths;
  RoleTypography typography;
  float zoom = 1;
  bool dark = false;
  std::vector<uint64_t> stamps;
  // Per grid row, per cell: the width of its one line unwrapped, or a bound
  // above it from its characters' advances; infinite for a cell of more
  // than one line.
  std::vector<std::vector<float>> natural_widths;
  // Per column, the largest natural width of its cells and how many cells
  // have it: new column widths above it change no line count.
  std::vector<std::pair<float, size_t>> widest;
  std::vector<size_t> row_lines;
  std::shared_ptr<const std::vector<float>> offsets;
  // The distinct texts of the cells of each column that were laid out at a
  // column width (the others fit on one line), numbered; and per grid row,
  // per cell, the number of its text (kNoText before it is laid out), so
  // that new column widths lay out a kept row without reading its cells.
  static constexpr uint32_t kNoText = UINT32_MAX;
  struct ColumnTexts {
    std::map<std::string, uint32_t, std::less<>> ids;
    std::vector<const std::string*> texts;
  };
  std::vector<ColumnTexts> column_texts;
  std::vector<std::vector<uint32_t>> text_ids;
};

// The change stamp of one grid row: renewed whenever a cell of the row
// changes; also renewed when the row no longer holds the same cells (its
// first cell and its cell count tell).
struct TableRowStamp {
  uint64_t stamp = 0;
  ui::EntityId first_cell = 0;
  size_t cells = 0;
  // Where the row's cell list was when last seen: a row still there is not
  // read again (a grid row gets a new list only when it is built anew).
  const void* cell_list = nullptr;
};

// Cell padding on each side for a column width and zoom: min(w / 4, 8 zoom),
// 0 for a width that is not a positive number.
float table_cell_padding(float width, float zoom);
// The width the text of a cell wraps at: max(w - 2 padding, 1).
float table_cell_text_width(float width, float zoom);
// Tables of more header and body cells than this are drawn through the viewport.
inline constexpr size_t kLargeTableCells = 256;

class BlockEditor;

// How the last table operation moved rows (see TablePart::table_row_moves).
struct TableRowMoves {
  std::vector<long> body_from;
  bool new_header = false;
};

// The state of a Table block's editor (or of a table part's), made when
// first used.
struct TablePart {
  // The cell inputs (shared with the editors of the table's parts on
  // following pages).
  TableRows table_rows;
  // The cell the caret is in (row, column; the header row is row 0).
  std::optional<std::pair<size_t, size_t>> active_cell;
  bool table_menu_open = false;
  std::optional<ui::Point> table_menu_position;
  // A table part shown on a following page: its index among the parts, the
  // table's own editor and the first body row it shows.
  bool is_table_fragment = false;
  size_t table_fragment_index = 0;
  std::optional<ui::WeakEntity<BlockEditor>> table_fragment_source;
  size_t table_fragment_row_offset = 0;

  // The part that opened the table menu (the menu is drawn only there).
  size_t table_menu_fragment = 0;
  // A part continuing a body row from the previous page shows only these
  // lines (first, end) of its first body row.
  std::optional<std::pair<size_t, size_t>> first_row_line_window;
  std::vector<ui::Subscription> table_cell_subscriptions;
  Boxed<TableSortState> table_sort;
  // The menu's own focus handle (made when the menu first opens) and one
  // focus handle per menu item (made when the menu opens), in menu order.
  ui::FocusHandle table_menu_focus;
  std::vector<ui::FocusHandle> table_menu_item_focus;
  // The change stamps of the grid rows (see table_stamps) and, for each
  // grid row, the row index its cells' subscriptions report (moved with the
  // row when rows are reordered).
  mutable std::vector<TableRowStamp> table_row_stamps;
  mutable uint64_t table_stamp_counter = 0;
  std::vector<std::shared_ptr<size_t>> table_row_slots;
  // The grid rows as the viewport reads them after the render; shared while
  // the grid keeps its rows.
  mutable std::shared_ptr<const TableRows> table_rows_shared;
  mutable Boxed<ColumnWidthCache> column_width_cache;
  mutable Boxed<TableCellLayout> table_cell_layout;
  // The cell inputs are shared with the parts that draw the table on pages,
  // each applying its own layout to them. The table's editor counts the
  // layouts that changed a cell; an editor's table_cell_layout holds only
  // while that count is still the one it left.
  mutable uint64_t cell_layout_changes = 0;
  mutable uint64_t table_cell_layout_changes = 0;
  mutable Boxed<TableViewportCache> table_viewport_cache;
  // While the table view builds the table (table_viewport::TableBuildScope):
  // the table's text style, read once, and whether the row stamps were
  // renewed in this build.
  mutable std::optional<TextStyle> table_build_style;
  mutable bool table_build_stamps_fresh = false;
  // How many cells of the table hold a "$", for the table payload version
  // they were counted for (see table_may_hold_formulas).
  mutable std::optional<std::pair<uint64_t, size_t>> table_dollar_cells;
  // The payload versions of this table and of the window's copy of the block
  // when the two were last found equal (see same_table_as).
  mutable std::optional<std::pair<uint64_t, uint64_t>> table_equal_versions;
  // The grid rows typed in since the grid was built or the window last took
  // the cells; none once the table changed otherwise (an operation), so that
  // the window reads the whole table.
  std::optional<std::vector<size_t>> typed_table_rows;
  // The rows of the table's last operation that moved, added or removed
  // whole rows, for the window to rewrite only those lines of the source:
  // for each body row now, the body row it was (BlockEditor::kNewTableRow
  // for an added row, kHeaderTableRow for the former header row), and
  // whether the header row is new. None after any other change.
  Boxed<TableRowMoves> table_row_moves;
};

// The picture of an Image block's editor, made when first used.
struct ImagePart {
  // Whether the image actions control is shown; the image render makes it
  // (none before an image was drawn), clears it at the start of each render
  // and hands it to the control when editable.
  std::shared_ptr<bool> image_actions_shown;
  ImageLoadState image_state = ImageLoadState::NotLoaded;
  uint64_t image_load_generation = 0;
  std::optional<std::pair<float, float>> image_size;
  // The decoded bytes of a "data:image/" source, drawn by the image element.
  std::optional<ui::ImageSource> embedded_image;
  // The probe of the picture's natural size (runs off the UI thread).
  std::optional<ui::Task<void>> image_probe_task;
  // Why a local picture cannot be shown and, for one that names a regular
  // file, its path, as the probe found them (none while it runs): the
  // render never asks the file system itself.
  std::optional<std::string_view> failure_reason;
  std::optional<std::string> picture_file;
  std::optional<ui::Point> image_menu_anchor;
  // The image actions button ("⋯"), made when first drawn.
  std::optional<ui::FocusHandle> image_button_focus;
  // The focus of the image's replace control, made when first drawn.
  ui::FocusHandle image_menu_focus;
};

// The last lens image of a diagram's magnifier with the raster and inputs it
// was cut from.
struct MagnifierLens {
  std::shared_ptr<const ui::Bitmap> raster;
  diagram_magnifier::LensParams params;
  ui::ImageSource image;
};

// The state of a Mermaid block's editor, made when first used.
struct MermaidPart {
  // The embedded editor of the diagram source (created with the block).
  std::optional<ui::Entity<::source_editor::MarkupEditor>> source_editor;
  ui::Subscription source_editor_subscription;
  bool source_editing = false;
  // The window's side panel draws the source section of this block; the
  // block then leaves it out under itself, so the one source editor is laid
  // out in one place.
  bool source_section_elsewhere = false;
  // The completion list under the source: shown while open, with the
  // highlighted item.
  bool source_completion_open = false;
  std::size_t source_completion_index = 0;
  // The source text an accepted completion left: its change keeps the list
  // hidden.
  std::optional<std::string> source_completion_accepted;
  bool mermaid_menu_open = false;
  std::optional<ui::Point> mermaid_menu_position;
  // While the source is typed the old picture is held; each change starts a
  // new generation, and the hold ends once a generation has rested 300 ms.
  bool mermaid_preview_hold = false;
  uint64_t mermaid_preview_generation = 0;
  std::optional<ui::Task<void>> mermaid_preview_timer;
  bool magnifier_on = false;
  float magnifier_size = 156;
  std::optional<ui::Point> magnifier_pointer;
  // The preview's bounds as last laid out (written by the element that lays
  // it out; made when the preview is first laid out), and the last lens image
  // with the raster and inputs it was cut from.
  std::shared_ptr<std::optional<ui::Bounds>> magnifier_bounds;
  Boxed<MagnifierLens> magnifier_lens_cache;
  // The Mermaid actions button ("⋯") and its menu, made when first drawn
  // or opened.
  std::optional<ui::FocusHandle> mermaid_button_focus;
  ui::FocusHandle mermaid_menu_focus;
  // The last rendered picture and the render on its way (mermaid_preview.cpp).
  MermaidPreviewState mermaid_preview_state;
  std::optional<ui::Task<void>> mermaid_render_task;
};

// The spelling menu of a block's editor, made when it first opens: where it
// opened and the misspelt word it acts on.
struct SpellingPart {
  // Spelling marks of the current text, used while no SpellingService is
  // installed (then `spelling_id` names their version).
  std::vector<ByteSpan> misspellings;
  uint64_t spelling_id = 0;
  ui::FocusHandle spelling_menu_focus;
  bool spelling_menu_open = false;
  std::optional<ui::Point> spelling_menu_position;
  std::optional<ByteSpan> spelling_target;
};

// A code block's colours and its requests to the code highlighter, made
// with the first of either.
struct HighlightPart {
  // The spans shown, and their revision (renewed with every new set).
  std::vector<HighlightSpan> highlight_spans;
  uint64_t highlight_revision = 0;
  // The language and code the spans were made or asked for, and the request
  // on its way (dropping it cancels the job).
  Boxed<std::pair<std::string, std::string>> highlight_request;
  std::optional<ui::Task<void>> highlight_task;
  std::shared_ptr<std::atomic<bool>> highlight_cancel;
  // Requests started; an answer is applied only while it is unchanged.
  uint64_t highlight_generation = 0;
};

// `handle`, made now when it is not yet.
inline const ui::FocusHandle& made_focus(ui::FocusHandle& handle, ui::App& app) {
  if (!handle) handle = app.focus_handle();
  return handle;
}

// A focus handle whose id is taken at once and whose handle is made only
// when first needed (to be drawn or focused): a window holds one per block,
// and most blocks are never drawn. Reading whether it is focused needs only
// the id; an empty one (id 0) is never focused.
class ReservedFocus {
 public:
  ReservedFocus() = default;
  explicit ReservedFocus(ui::FocusId id) : word_(id ? id << 1 | 1 : 0) {}
  ReservedFocus(const ReservedFocus& o) : word_(o.handle_made() ? made(*o.made_handle()) : o.word_) {}
  ReservedFocus(ReservedFocus&& o) noexcept : word_(std::exchange(o.word_, o.reserved_word())) {}
  ReservedFocus& operator=(const ReservedFocus& o) {
    if (this != &o) *this = ReservedFocus(o);
    return *this;
  }
  ReservedFocus& operator=(ReservedFocus&& o) noexcept {
    if (this != &o) {
      drop();
      word_ = std::exchange(o.word_, o.reserved_word());
    }
    return *this;
  }
  ~ReservedFocus() { drop(); }

  ui::FocusId id() const { return handle_made() ? made_handle()->id() : word_ >> 1; }
  explicit operator bool() const { return id() != 0; }
  bool is_focused(const ui::Window& window) const { return window.is_focused(id()); }
  bool contains_focused(const ui::Window& window) const { return window.contains_focused(id()); }
  bool within_focused(const ui::Window& window) const { return window.within_focused(id()); }
  void focus(ui::Window& window) const { window.focus(handle()); }
  // The handle (made now when it is not yet); copies share it.
  const ui::FocusHandle& handle() const {
    if (!handle_made() && word_ != 0) word_ = made(ui::FocusHandle(word_ >> 1));
    return handle_made() ? *made_handle() : none();
  }
  operator const ui::FocusHandle&() const { return handle(); }
  friend bool operator==(const ReservedFocus& a, const ReservedFocus& b) { return a.id() == b.id(); }

 private:
  static const ui::FocusHandle& none() {
    static const ui::FocusHandle empty;
    return empty;
  }
  // One word: the id shifted up with the low bit set until the handle is
  // made (an editor never drawn nor focused holds only that), then the
  // handle's address.
  bool handle_made() const { return word_ != 0 && (word_ & 1) == 0; }
  ui::FocusHandle* made_handle() const { return reinterpret_cast<ui::FocusHandle*>(word_); }
  static std::uintptr_t made(ui::FocusHandle handle) {
    return reinterpret_cast<std::uintptr_t>(new ui::FocusHandle(std::move(handle)));
  }
  // What a moved-from one keeps: its id, without the handle.
  std::uintptr_t reserved_word() const { return id() ? id() << 1 | 1 : 0; }
  void drop() {
    if (handle_made()) delete made_handle();
    word_ = 0;
  }
  mutable std::uintptr_t word_ = 0;
};

// What the block editors of one window are built with: made once and shared
// by every editor built from it (the style is one shared copy).
struct BlockEditorSetup {
  bool dark = false;
  PageMargins margins;
  PaperSize paper;
  // The document's style; its font family and base size are the editor's.
  SharedStyle style;
  float zoom = 1;
  // The document's footnote numbers and folder.
  SharedFootnoteNumbers footnote_numbers;
  SharedFolder folder;
  bool mermaid_adapt_to_page = false;
};

class BlockEditor {
 public:
  // Builds a block editor (see block content and window settings below).
  // With `build_table_cells`, a Table block gets its cell inputs at once
  // (rebuild_table_cells); a Mermaid block always gets its source editor.
  BlockEditor(ui::Context<BlockEditor>& cx, nd::BlockType block_type, std::string text,
              std::vector<nd::StyleRange> ranges, bool dark, PageMargins margins, nd::BlockAlignment alignment,
              float base_font_size, std::string_view font_family, PaperSize paper_size,
              bool build_table_cells = false);
  // The same for a block's content with the window's settings, as if
  // set_style_and_zoom(setup.style, setup.zoom) followed, showing the
  // setup's footnote numbers.
  BlockEditor(ui::Context<BlockEditor>& cx, const nd::BlockData& block, const BlockEditorSetup& setup);
  // The editor of a table part shown on a following page: no text, no
  // ranges, left-aligned, sharing the given cell inputs of the table's own editor.
  static BlockEditor new_with_child_rows(ui::Context<BlockEditor>& cx, nd::BlockType block_type, bool dark,
                                         PageMargins margins, float base_font_size, std::string_view font_family,
                                         PaperSize paper_size, TableRows rows);

  // ---- Block content (a private copy) ----
  // The small fields after it sit in its free tail, so that an editor, of
  // which a long document holds one a block, stays a word smaller.
  [[no_unique_address]] nd::BlockType block_type;
  // Left, Center, Right or Justify (drawn left-aligned); handed back unchanged.
  nd::BlockAlignment alignment = nd::BlockAlignment::Left;
  // (Every editor has these: each flag takes a bit.) Whether the block's
  // text in the document ends with the line feed that `text` leaves out
  // (a code block that holds code always does).
  bool code_line_end : 1 = false;

  // ---- Flags ----
  bool in_document_selection : 1 = false;
  bool pointer_selecting : 1 = false;
  bool enter_pressed : 1 = false;
  bool menu_open : 1 = false;
  bool read_only : 1 = false;
  bool reading_presentation : 1 = false;
  bool fit_mermaid_preview : 1 = true;
  // 0, 1 or 2.
  uint8_t layout_mode : 2 = 0;

  // ---- Selection and typing ----
  bool reversed : 1 = false;
  // Which row a caret at a wrap point is drawn on (set by row moves and clicks).
  pt::Affinity caret_affinity : 1 = pt::Affinity::Downstream;

  // The text as edited (a code block's without its closing line feed, so
  // that the caret never stands on a line after the code; block_data()
  // hands it back with it).
  nd::SharedString text;
  nd::SharedVector<nd::StyleRange> ranges;
  Selection selection;
  // Set only while composing, after a list marker is typed or once a style
  // is armed: held together on the heap only while one of them is set.
  const std::optional<ByteSpan>& marked_range() const { return typing_marks().marked_range; }
  const std::optional<size_t>& marker_end() const { return typing_marks().marker_end; }
  const std::optional<TypingStyle>& typing_style() const { return typing_marks().typing_style; }
  void set_marked_range(std::optional<ByteSpan> range) { change_typing_marks(&TypingMarks::marked_range, range); }
  void set_marker_end(std::optional<size_t> end) { change_typing_marks(&TypingMarks::marker_end, end); }
  void set_typing_style(std::optional<TypingStyle> style) { change_typing_marks(&TypingMarks::typing_style, style); }

  // ---- Appearance, page and document (the window's settings, shared) ----
  const EditorSettings& settings() const { return settings_.get(); }
  bool dark() const { return settings_->dark; }
  float zoom() const { return settings_->zoom; }
  float base_font_size() const { return settings_->base_font_size; }
  const SharedStyle& document_style() const { return settings_->document_style; }
  const std::string& font_family() const { return settings_->font_family; }
  const PaperSize& paper_size() const { return settings_->paper_size; }
  const PageMargins& page_margins() const { return settings_->page_margins; }
  std::pair<float, float> page_text_size() const { return settings_->page_text_size; }
  bool mermaid_adapt_to_page() const { return settings_->mermaid_adapt_to_page; }
  std::optional<float> diagram_height_limit() const { return settings_->diagram_height_limit; }
  const SharedFootnoteNumbers& footnote_numbers() const { return settings_->footnote_numbers; }
  // Image blocks: the folder relative sources resolve against. Every change
  // of the folder starts a new load (set_document_folder).
  const SharedFolder& document_folder() const { return settings_->document_folder; }
  // Changes this editor's settings with change(EditorSettings&); nothing
  // else follows (no redraw, no layout dropped).
  template <class F>
  void change_settings(F&& change) {
    settings_.change(std::forward<F>(change));
  }

  // ---- Focus ----
  // The block's own focus handle (its id taken with the editor, the handle
  // made when the block is first drawn or focused). Each menu has its own in
  // its kind's part (a menu takes the focus while it is open), made when
  // first used.
  ReservedFocus focus_handle;

  // ---- Kind-specific state ----
  // Image blocks: the picture's state (see ImagePart).
  ImagePart& image() { return parts().image.get(); }
  const ImagePart& image() const { return parts().image.get(); }
  // The picture's state when it was made (never makes it).
  const ImagePart* image_if_any() const { return parts_ ? parts_->image.find() : nullptr; }
  ImagePart* image_if_any() { return parts_ ? parts_->image.find() : nullptr; }
  // Table blocks: their grid, menu and caches (see TablePart).
  static constexpr long kNewTableRow = -1, kHeaderTableRow = -2;
  using TableRowMoves = block_editor::TableRowMoves;
  TablePart& table() { return parts().table.get(); }
  const TablePart& table() const { return parts().table.get(); }
  // The table state when it was made (never makes it): for code that reads any block.
  const TablePart* table_if_any() const { return parts_ ? parts_->table.find() : nullptr; }
  TablePart* table_if_any() { return parts_ ? parts_->table.find() : nullptr; }
  // Whether the block holds cell inputs (never makes the table state).
  bool has_table_cells() const {
    const TablePart* t = table_if_any();
    return t && !t->table_rows.empty();
  }

  // Mermaid blocks: the embedded editor of the diagram source (created with
  // the block) and the state of its menu, preview and magnifier lens (see
  // MermaidPart).
  using MagnifierLens = block_editor::MagnifierLens;
  MermaidPart& mermaid() { return parts().mermaid.get(); }
  const MermaidPart& mermaid() const { return parts().mermaid.get(); }
  // The Mermaid state when it was made (never makes it).
  const MermaidPart* mermaid_if_any() const { return parts_ ? parts_->mermaid.find() : nullptr; }
  MermaidPart* mermaid_if_any() { return parts_ ? parts_->mermaid.find() : nullptr; }
  // Whether the block has its diagram source editor (never makes the Mermaid state).
  bool has_source_editor() const {
    const MermaidPart* m = mermaid_if_any();
    return m && m->source_editor.has_value();
  }
  // The picture to show: the render of the current source and settings, the
  // held or older picture while a new render runs off the UI thread (which
  // this starts), none before the first render arrives.
  std::optional<MermaidPreviewResult> mermaid_preview(ui::Context<BlockEditor>& cx);
  // A finished render; dropped unless it answers the latest request.
  void apply_mermaid_render(uint64_t generation, std::shared_ptr<const MermaidRendered> rendered,
                            ui::Context<BlockEditor>& cx);
  // Replaces the source from outside the block (and the embedded editor's
  // text); the picture is rendered again.
  void set_mermaid_source(std::string source, ui::Context<BlockEditor>& cx);
  // The Mermaid actions (mermaid_actions.cpp): every action closes the menu
  // and focuses the block first.
  void run_mermaid_action(const MermaidMenuAction& action, ui::Window& window, ui::Context<BlockEditor>& cx);
  void begin_source_editing(ui::Window& window, ui::Context<BlockEditor>& cx);
  void show_diagram_error(const MermaidDiagnostic& diagnostic, ui::Window& window, ui::Context<BlockEditor>& cx);
  // The source section of a Mermaid block while its source is edited: the
  // header with Done, the picture or the error line, the key hint and the
  // embedded source editor (mermaid_inspector.cpp). None otherwise.
  std::optional<ui::AnyElement> render_mermaid_inspector(ui::Window& window, ui::Context<BlockEditor>& cx);
  // The completion list of the Mermaid source: a suggestion key of the
  // source editor (Request, Next, Previous, Accept, Dismiss), and a pick of
  // item `index` with the pointer.
  void handle_source_completion(::source_editor::SuggestionKey key, ui::Context<BlockEditor>& cx);
  void pick_source_completion(std::size_t index, ui::Context<BlockEditor>& cx);

  // The spelling menu (see SpellingPart).
  SpellingPart& spelling() { return parts().spelling.get(); }
  const SpellingPart& spelling() const { return parts().spelling.get(); }
  // The spelling menu's state when it was made (never makes it).
  const SpellingPart* spelling_if_any() const { return parts_ ? parts_->spelling.find() : nullptr; }
  // The spelling menu (spelling_actions.cpp). Opening needs an editable text
  // block that is not code and a press on a word the checker flags exactly;
  // otherwise nothing changes.
  void open_spelling_menu_at(ui::Point point, ui::Window& window, ui::Context<BlockEditor>& cx);
  // A replacement word is written over the target like a typed edit
  // (TextChanged, caret after it); none adds the word to the user dictionary
  // (a refusal is silent). The menu closes first; a stale target, a
  // read-only or code block apply nothing.
  void apply_spelling_choice(std::optional<std::string> choice, ui::Window& window, ui::Context<BlockEditor>& cx);
  void close_spelling_menu(ui::Window& window, ui::Context<BlockEditor>& cx);
  // The text of the target; empty when it no longer lies on character
  // boundaries of the text.
  std::string spelling_word() const;
  // The menu while open (an empty element otherwise).
  ui::AnyElement render_spelling_menu(ui::Window& window, ui::Context<BlockEditor>& cx);

  // ---- Code highlighting (filled by the code highlighter) ----
  // The spans shown and their revision (none and 0 in a block never highlighted).
  const std::vector<HighlightSpan>& highlight_spans() const;
  uint64_t highlight_revision() const {
    const HighlightPart* h = highlighting_if_any();
    return h ? h->highlight_revision : 0;
  }
  // The requests to the code highlighter (see HighlightPart).
  HighlightPart& highlighting() { return parts().highlight.get(); }
  const HighlightPart& highlighting() const { return parts().highlight.get(); }
  // The request state when it was made (never makes it).
  const HighlightPart* highlighting_if_any() const { return parts_ ? parts_->highlight.find() : nullptr; }
  // An editor that shows only the bytes [start, end) of a code block (a part
  // of a block split over page sheets): it borrows the spans of the editor
  // that holds the whole block and never asks the highlighter itself. The
  // subscription redraws it when that editor changes.
  struct HighlightSource {
    ui::Entity<BlockEditor> editor;
    size_t start = 0, end = 0;
    std::optional<ui::Subscription> redraw;
  };
  // The editor it borrows from, if any (never makes the parts).
  const HighlightSource* highlight_source() const { return parts_ ? parts_->highlight_source.operator->() : nullptr; }
  HighlightSource* highlight_source() { return parts_ ? parts_->highlight_source.operator->() : nullptr; }
  void set_highlight_source(HighlightSource source) { parts().highlight_source = std::move(source); }

  // ---- Caches and geometry of the last paint ----
  Boxed<LayoutCache> layout_cache;
  // The geometry of the last paint (see PaintedGeometry); empty before the
  // first paint.
  const std::vector<pt::Line>& laid_out_lines() const { return painted_or_none().laid_out_lines; }
  const std::optional<ui::Bounds>& text_bounds() const { return painted_or_none().text_bounds; }
  const std::optional<ui::Bounds>& caret_bounds() const { return painted_or_none().caret_bounds; }
  const std::optional<ui::Bounds>& selection_start_mark() const { return painted_or_none().selection_start_mark; }
  const std::optional<float>& pinned_caret_center_y() const { return painted_or_none().pinned_caret_center_y; }
  void set_pinned_caret_center_y(std::optional<float> y) { painted().pinned_caret_center_y = y; }
  // Lets the laid-out lines go (their memory too), keeping the bounds; the
  // view is rendered anew when it is drawn again.
  void drop_laid_out_lines() {
    if (PaintedGeometry* g = parts_ ? parts_->painted.find() : nullptr) {
      std::vector<pt::Line>().swap(g->laid_out_lines);
      g->rendered_from.reset();
    }
  }
  // Measures, between frames, the pieces of a text laid out by pieces.
  void set_piece_measuring(ui::Task<void> task) { painted().piece_measuring = std::move(task); }

  // ---- Window settings ----
  // Takes the document's style (family, base size, preset and role
  // overrides; every role's typography comes from it) and the zoom.
  void apply_style_and_zoom(const DocumentStyle& style, float zoom, ui::Context<BlockEditor>& cx);
  // The same without asking for a redraw, for an editor that is being built
  // or one drawn inside a view that is drawn again anyway.
  void set_style_and_zoom(const DocumentStyle& style, float zoom);
  // The shared style: false, and nothing changes, when the editor already
  // has that style and zoom.
  bool set_style_and_zoom(const SharedStyle& style, float zoom);
  void set_footnote_numbers(std::map<std::string, uint64_t> numbers, ui::Context<BlockEditor>& cx);
  // Shares the numbers with every editor given the same ones.
  void set_footnote_numbers(SharedFootnoteNumbers numbers, ui::Context<BlockEditor>& cx);
  void set_read_only(bool flag, ui::Context<BlockEditor>& cx);
  void set_reading_presentation(bool flag, ui::Context<BlockEditor>& cx);
  // Stores a different folder (compared component by component) and reloads
  // an Image block's picture.
  void set_document_folder(std::optional<std::filesystem::path> folder, ui::Context<BlockEditor>& cx);
  // Drops the loaded picture of an Image block and starts a new load.
  void reload_image(ui::Context<BlockEditor>& cx);
  // Starts the natural-size probe of a loading Image block (once per load).
  void start_image_probe(ui::Context<BlockEditor>& cx);
  // Reloads the picture when this image block's source names `path`.
  void reload_image_if_showing(const std::filesystem::path& path, ui::Context<BlockEditor>& cx);
  // Builds the cell inputs of a Table block from its headers and rows,
  // header row first, each marked as a table cell and locked with the block.
  void rebuild_table_cells(ui::Context<BlockEditor>& cx);
  // Events of the embedded Mermaid source editor: a changed source becomes
  // the block text (MermaidSourceChanged) and starts a new preview
  // generation; a refused edit reports TypingRefused; the done key ends
  // source editing (MermaidEditFinished).
  void on_source_editor_event(const ::source_editor::MarkupEditorEvent& event, ui::Context<BlockEditor>& cx);
  // Stores new highlight spans of a code block; the next layout colours them.
  void store_highlight_spans(std::vector<HighlightSpan> spans, ui::Context<BlockEditor>& cx);
  // Code blocks, first in every render: when the spans are not those of the
  // block's text and language (the first word of a fence's info), takes them
  // from the code highlighter's cache or asks for them on a background task
  // (plain text meanwhile); answers of older requests are dropped. A block
  // that stops being code drops its spans and its running request.
  void highlight_code_block(ui::Context<BlockEditor>& cx);
  // The answer of request `generation`: stored only when no newer request
  // started since, dropped otherwise.
  void apply_highlight_result(uint64_t generation, std::vector<HighlightSpan> spans, ui::Context<BlockEditor>& cx);
  // The block as the window collects it.
  nd::BlockData block_data() const;
  // Whether `document_text` is this block's text as block_data() gives it.
  bool holds_text(std::string_view document_text) const;
  // Sets the text of the block as the document has it (a code block's
  // closing line feed set apart), keeping the selection inside it.
  void set_document_text(std::string document_text);
  // After a change of kind: a code block sets its closing line feed apart,
  // a block that stops being code takes it back.
  void settle_code_line_end();
  // Replaces the content after the window changed the document itself.
  void set_content(nd::BlockData data, ui::Context<BlockEditor>& cx);

  // ---- Typography ----
  TextStyle text_style() const;
  pt::Hsla text_color() const;
  static pt::Hsla text_color(const nd::BlockType& type, bool dark);
  // A list item's marker: the label in the block's text style and colour, in
  // a box `width` x zoom wide and one line height high.
  ui::Div list_marker(std::string label, float width) const;

  // ---- Caret stops and normalisation ----
  // Atomic units: formula boxes of the valid layout and inline HTML runs.
  std::vector<AtomicRange> atomic_ranges() const;
  bool layout_is_current() const;
  size_t previous_caret_stop(size_t offset) const;
  size_t next_caret_stop(size_t offset) const;
  size_t next_word_end(size_t offset) const;
  size_t normalized_caret(size_t offset, size_t reference) const;
  size_t head() const { return reversed ? selection.start : selection.end; }
  size_t anchor() const { return reversed ? selection.end : selection.start; }
  size_t normalized_head() const { return normalized_caret(head(), head()); }
  Selection clamped_selection() const;

  // ---- Selection setters ----
  void set_caret(size_t offset, ui::Context<BlockEditor>& cx);
  void extend_selection_to(size_t offset, ui::Context<BlockEditor>& cx);
  void select_at_point(ui::Point point, int click_count, bool shift, ui::Window& window,
                       ui::Context<BlockEditor>& cx);

  // ---- Geometry ----
  float line_height() const;
  // A hard line's geometry with its rows aligned in the text bounds.
  // The geometry of a hard line starting at `start`, its rows aligned in `width`.
  pt::LineGeometry geometry_of(const pt::WrappedLine& line, size_t start, float width) const;
  pt::LineGeometry line_geometry(size_t line) const;
  // Start offset of each laid-out line.
  std::vector<size_t> line_starts() const;
  std::optional<size_t> row_end(const pt::WrappedLine& line, size_t row) const;
  // The point of a line-relative offset on a row of a hard line, relative to
  // the line's origin (alignment shift included, as in caret_position). An
  // offset at a wrap boundary is placed at the end of `row` when that row
  // ends there, else at the start of the row that begins there. None past
  // the line or for a row the line does not have.
  std::optional<ui::Point> position_in_line(size_t line, size_t offset, size_t row) const;
  // Top-left of the caret relative to the text origin (alignment shift included).
  std::optional<ui::Point> caret_position(size_t offset, pt::Affinity affinity = pt::Affinity::Downstream) const;
  // The x shift of one row for the block's alignment.
  std::optional<float> alignment_offset(size_t line, size_t row, float width) const;
  // The caret place on a global visual row nearest to x (text-relative).
  std::optional<pt::Caret> caret_at_row_x(size_t row, float x) const;
  std::optional<size_t> offset_at_row_x(size_t row, float x) const;
  // The hit test: a window point to a block offset.
  size_t offset_for_point(ui::Point point) const;
  pt::Caret caret_for_point(ui::Point point) const;
  size_t row_boundary_offset(size_t offset, bool to_end) const;
  // A new offset on the neighbouring row, or (when the row lies outside the block) the x to carry.
  struct AdjacentLine {
    std::optional<size_t> offset;
    float x = 0;
  };
  AdjacentLine offset_on_adjacent_line(size_t offset, bool down) const;
  // The URL of a link under the point (text-relative) on a row of a hard line.
  std::optional<std::string> link_at_point(size_t line, ui::Point point) const;
  // The global visual row of an offset.
  std::optional<size_t> global_row(size_t offset, pt::Affinity affinity) const;

  // ---- Movements ----
  void move_vertically(int direction, ui::Context<BlockEditor>& cx);
  void page_up(ui::Context<BlockEditor>& cx);
  void page_down(ui::Context<BlockEditor>& cx);
  void move_left(ui::Context<BlockEditor>& cx);
  void move_right(ui::Context<BlockEditor>& cx);
  void move_to_start(ui::Context<BlockEditor>& cx) { set_caret(0, cx); }
  void move_to_end(ui::Context<BlockEditor>& cx) { set_caret(text.size(), cx); }
  void word_left(ui::Context<BlockEditor>& cx);
  void word_right(ui::Context<BlockEditor>& cx);
  void select_left(ui::Context<BlockEditor>& cx);
  void select_right(ui::Context<BlockEditor>& cx);
  void select_word_left(ui::Context<BlockEditor>& cx);
  void select_word_right(ui::Context<BlockEditor>& cx);
  void select_to_start(ui::Context<BlockEditor>& cx);
  void select_to_end(ui::Context<BlockEditor>& cx);

  // ---- Editing ----
  ByteSpan replace_range(size_t start, size_t end, std::string_view new_text);
  std::vector<nd::InlineStyle> inherited_styles(size_t start, size_t end) const;
  void apply_link(size_t start, size_t end, std::string_view link_text, std::string_view url,
                  ui::Context<BlockEditor>& cx);
  void apply_input_rule(nd::BlockType new_type, size_t marker_length, ui::Context<BlockEditor>& cx);
  void insert_soft_break(ui::Context<BlockEditor>& cx);
  // True when the key was handled (its propagation stops).
  bool on_key_down(const ui::Keystroke& key, ui::Window& window, ui::Context<BlockEditor>& cx);
  void on_pointer_release(ui::Point point, ui::Context<BlockEditor>& cx);
  void on_pointer_move(ui::Point point, ui::Context<BlockEditor>& cx);
  void delete_forward(ui::Window& window, ui::Context<BlockEditor>& cx);
  void delete_backward(ui::Window& window, ui::Context<BlockEditor>& cx);
  void paste(ui::Context<BlockEditor>& cx);

  // ---- Actions (actions.cpp) ----
  // Cut and Copy: with a selection across blocks, in a non-text block (taken
  // whole) or with a non-empty selection, ask the window to cut (copy in a
  // read-only block) or copy; otherwise nothing.
  void on_cut(ui::Context<BlockEditor>& cx);
  void on_copy(ui::Context<BlockEditor>& cx);
  // Asks the window to select every block; the block's own selection stays.
  void on_select_all(ui::Context<BlockEditor>& cx);
  void on_document_start(ui::Context<BlockEditor>& cx);
  void on_document_end(ui::Context<BlockEditor>& cx);
  // With a selection: removes `style` from it when one range of that style
  // covers it whole (splitting that range around it), else adds the style
  // over it merged with its neighbours; reports TextChanged. With a caret:
  // arms the style for the next typed text (Bold, Italic, Code and
  // Strikethrough only). Nothing in a read-only block.
  void toggle_inline_style(const nd::InlineStyle& style, ui::Context<BlockEditor>& cx);
  // Replaces the block kind (dropping the old kind's payload; text, ranges,
  // alignment and selection stay) and reports TextChanged, even when the
  // kind is unchanged. Nothing in a read-only block.
  void set_block_kind(nd::BlockType kind, ui::Context<BlockEditor>& cx);

  // ---- Child editors (child_editors.cpp) ----
  // Sets `active_cell` to the first cell (row by row) whose input holds the
  // focus; unchanged when none does or nothing in the window is focused.
  void locate_child(ui::Window& window);
  // A fingerprint (SipHash-1-3, keys 0) of the cell texts: of the cell
  // inputs when built, else of the table's headers and rows; the hash of
  // nothing for other blocks. Fingerprints of the two forms never compare.
  uint64_t child_rows_hash(const ui::App& app) const;

  // ---- Tables (table.cpp, table_actions.cpp) ----
  // The width the table is laid out in: the page width, less the side
  // margins times the zoom while the window has not set the layout mode.
  float table_available_width() const;
  // Column widths for the current cells and width (cached by cell-text hash
  // and width in the table's own editor; a part asks its table's editor).
  std::vector<float> table_column_widths(const ui::App& app) const;
  // Applies widths, alignments, font and line height to every cell input
  // (skipped when nothing changed since the last time); in a large table
  // only to the rows laid out with lay_out_table_row (the rows the viewport
  // builds and the cell the caret enters).
  void layout_table(const std::vector<float>& widths, ui::App& app) const;
  void lay_out_table_row(size_t row, ui::App& app) const;
  void relayout_table(ui::App& app) const;
  // More than 256 header and body cells in the block's table.
  bool is_large_table() const;
  // Whether a cell of the block's table holds a "$" (only such cells can
  // hold a formula, which raises the table's line height); looked for again
  // only when the table's cells change.
  bool table_may_hold_formulas() const;
  // Sets one grid row of the block's table (0 is the header row), keeping
  // the count of cells with a "$" without looking at the other rows.
  void set_table_row(size_t grid_row, std::vector<std::string> cells);
  // Whether the block's table equals `other` (the window's copy of the block
  // type); a pair found equal before and unchanged since is not compared
  // cell by cell again.
  bool same_table_as(const nd::BlockType& other) const;
  // Records that the block's table and `other` are equal now.
  void note_same_table_as(const nd::BlockType& other) const;
  // The header row, body rows [a, b) and the alignments, from the live cell
  // texts when the grid is built; none for a block that is no table.
  // Requires a <= b <= number of body rows.
  std::optional<nd::BlockType> table_row_range(size_t a, size_t b, const ui::App& app) const;
  // Writes the cell texts back into the table's headers and rows.
  void sync_table_cells(ui::Context<BlockEditor>& cx);
  // The change stamp of every grid row (one per row of `table_rows`): a
  // stamp changes whenever the texts of its row may have changed, so
  // measurements kept per row stay valid while its stamp does.
  std::vector<uint64_t> table_stamps() const;
  // Renews the stamp of grid row `row`.
  void touch_table_row(size_t row) const;
  // The grid rows shared (made once per change of the grid).
  std::shared_ptr<const TableRows> shared_table_rows() const;
  // Enters the table from the block above (first row) or below (last row) at
  // x from the table's left edge: places the caret, focuses the cell and
  // records it; none for a block that is no table or has no rows.
  struct EnteredCell {
    size_t row = 0, column = 0;
    ui::FocusHandle focus;
  };
  std::optional<EnteredCell> move_table_cell(float x, bool from_below, ui::Window& window,
                                             ui::Context<BlockEditor>& cx);
  // Moves from the focused cell by one step; leaves the table (CaretExitUp /
  // CaretExitDown) past the first or last row; lets the action pass on when
  // no cell of this table has the focus.
  void table_cell_at(int row_step, int column_step, ui::Window& window, ui::Context<BlockEditor>& cx);
  // Ctrl/Cmd+Enter in a cell: rows below/above (Shift), columns right/left (Alt, Alt+Shift).
  // Tab and Shift+Tab in a cell: the next or the previous cell, row after row.
  void table_cell_enter(const ui::KeyDownEvent& event, ui::Window& window, ui::Context<BlockEditor>& cx);
  void step_to_neighbour_cell(TableCell from, bool forward, ui::Window& window, ui::Context<BlockEditor>& cx);
  void on_table_cell_event(size_t row, text_input::TextInputEvent event, ui::Context<BlockEditor>& cx);
  // The focused cell of this table's grid, if any.
  std::optional<TableCell> focused_table_cell(ui::Window& window) const;
  void focus_table_cell(size_t row, size_t column, ui::Window& window, ui::Context<BlockEditor>& cx);
  // Row offsets of a large table from the line counts of its cells (cached
  // until the cells, widths, typography, appearance or zoom change).
  std::shared_ptr<const std::vector<float>> table_row_offsets(const std::vector<float>& widths, ui::App& app) const;
  // Puts the body rows of the grid in the given order (body row k becomes
  // old body row order[k]), keeping the cell inputs and what is measured
  // per row; rebuilds the grid when it does not hold those rows.
  void reorder_table_body(const std::vector<size_t>& order, ui::Context<BlockEditor>& cx);
  // Runs one table operation (closing the menu first).
  void apply_table_action(TableAction action, ui::Window& window, ui::Context<BlockEditor>& cx);
  bool table_action_enabled(TableAction action, const ui::App& app) const;
  void delete_table_row(size_t index, ui::Context<BlockEditor>& cx);
  void delete_table_column(size_t index, ui::Context<BlockEditor>& cx);
  // The last sort while the cells still show its order.
  std::optional<TableSortState> current_table_sort(const ui::App& app) const;
  std::string table_menu_title(const ui::App& app) const;
  // A right-button press in the table (or its part `fragment`).
  void open_table_menu(std::optional<TableCell> cell, ui::Point position, size_t fragment, ui::Window& window,
                       ui::Context<BlockEditor>& cx);
  // The actions menu, drawn while open in the part it was opened in.
  ui::AnyElement render_table_actions_menu(ui::Window& window, ui::Context<BlockEditor>& cx);

  // ---- Input method (UTF-16 at the interface) ----
  U16Span utf16_range_of(ByteSpan range) const;
  ByteSpan byte_range_of(U16Span range) const;
  // The eight handler operations. The platform reaches them through the
  // framework's handler methods below, which forward here.
  std::pair<ui::U16Range, bool> input_selected_range() const;
  std::optional<ui::U16Range> input_marked_range() const;
  std::pair<std::string, ui::U16Range> input_text_for_range(ui::U16Range range) const;
  void input_replace_text(std::optional<ui::U16Range> range, std::string_view new_text, ui::Context<BlockEditor>& cx);
  void input_replace_and_mark_text(std::optional<ui::U16Range> range, std::string_view new_text,
                                   std::optional<ui::U16Range> selected, ui::Context<BlockEditor>& cx);
  void input_unmark_text() { set_marked_range(std::nullopt); }
  std::optional<ui::Bounds> input_bounds_for_range(ui::U16Range range, ui::Bounds element) const;
  uint32_t input_index_for_point(ui::Point point) const;
  std::optional<std::pair<ui::U16Range, bool>> selected_text_range(bool ignore_disabled, ui::Window&,
                                                                   ui::Context<BlockEditor>&);
  std::optional<ui::U16Range> marked_text_range(ui::Window&, ui::Context<BlockEditor>&);
  std::optional<std::string> text_for_range(ui::U16Range range, ui::U16Range& adjusted, ui::Window&,
                                            ui::Context<BlockEditor>&);
  void replace_text_in_range(std::optional<ui::U16Range> range, std::string_view new_text, ui::Window&,
                             ui::Context<BlockEditor>& cx);
  void replace_and_mark_text_in_range(std::optional<ui::U16Range> range, std::string_view new_text,
                                      std::optional<ui::U16Range> selected, ui::Window&,
                                      ui::Context<BlockEditor>& cx);
  void unmark_text(ui::Window&, ui::Context<BlockEditor>&);
  std::optional<ui::Bounds> bounds_for_range(ui::U16Range range, ui::Bounds element, ui::Window&,
                                             ui::Context<BlockEditor>&);
  std::optional<uint32_t> character_index_for_point(ui::Point point, ui::Window&, ui::Context<BlockEditor>&);

  // ---- Drawing ----
  DisplayText display_text() const;
  // Whether display_text() gives the text and ranges as they are (no
  // footnote reference is shown as its number).
  bool shows_text_as_is() const;
  std::optional<float> wrap_width() const;
  // Stores a new layout; a redraw is requested when its formula notes changed.
  void store_layout_cache(LayoutCache cache, ui::Context<BlockEditor>& cx);
  // Records the geometry of a paint: the laid-out lines, the text bounds and
  // the selection-start mark (focused block with a selection only).
  void store_layout(std::vector<pt::Line> lines, ui::Bounds bounds, bool focused);
  // Records the caret rectangle of a placement, or none.
  void store_caret_bounds(std::optional<ui::Bounds> bounds) { painted().caret_bounds = bounds; }
  // The selection's rectangles over the laid-out lines in `bounds` (window
  // coordinates), one per row the selection touches; the newline between
  // hard lines is never highlighted.
  std::vector<ui::Bounds> selection_quads(const std::vector<pt::Line>& lines, ui::Bounds bounds) const;
  // The element that shows the block's text (used by the block view).
  ui::AnyElement text_element(ui::Context<BlockEditor>& cx);
  // The block view (block_view.cpp), built every frame: the root element
  // with the block's identity, key context "BlockEditor", focus, the 44
  // action handlers, key and pointer handlers and its frame, then the
  // decorations of the kind around the text element (heading weight, list
  // markers, task checkbox, quote bar, footnote label, code panel) or the
  // divider line with its delete button.
  ui::AnyElement render(ui::Window& window, ui::Context<BlockEditor>& cx);
  // Whether the elements of the last render still show this editor as it
  // is: a text block rendered with its settings, kind and modes as they are
  // now, its text layout current (text, styles, spelling marks, colouring,
  // wrap width), and no menu open. False for every other kind.
  bool rendered_view_current(ui::App& app);
  // The focus handle of a divider's delete button (made on first use).
  const ui::FocusHandle& divider_button_focus(ui::App& app) { return made_focus(parts().divider_button_focus, app); }

 private:
  struct TypingMarks {
    std::optional<ByteSpan> marked_range;
    std::optional<size_t> marker_end;
    std::optional<TypingStyle> typing_style;
  };
  // Held with the parts (see Parts), on the heap only while one is set.
  const TypingMarks& typing_marks() const {
    static const TypingMarks kNone;
    return parts_ && parts_->typing_marks ? *parts_->typing_marks : kNone;
  }
  template <class T>
  void change_typing_marks(std::optional<T> TypingMarks::*mark, std::optional<T> value) {
    if (!parts_ || !parts_->typing_marks) {
      if (!value) return;
      parts().typing_marks.emplace();
    }
    Boxed<TypingMarks>& marks = parts_->typing_marks;
    (*marks).*mark = std::move(value);
    if (!marks->marked_range && !marks->marker_end && !marks->typing_style) marks.reset();
  }
  SharedSettings settings_;
  PaintedGeometry& painted() { return parts().painted.get(); }
  const PaintedGeometry& painted_or_none() const;
  // The parts of a kind and of the menus, each made on first use, behind one
  // pointer: an editor that needs none of them holds only that.
  struct Parts {
    SidePart<ImagePart> image;
    SidePart<TablePart> table;
    SidePart<MermaidPart> mermaid;
    SidePart<SpellingPart> spelling;
    SidePart<HighlightPart> highlight;
    SidePart<PaintedGeometry> painted;
    Boxed<HighlightSource> highlight_source;
    ui::FocusHandle divider_button_focus;
    Boxed<TypingMarks> typing_marks;
  };
  mutable Boxed<Parts> parts_;
  Parts& parts() const { return parts_ ? *parts_ : parts_.emplace(); }

  // The focus handles and the kind's own parts (both constructors).
  void finish_construction(ui::Context<BlockEditor>& cx, bool build_table_cells);
  // Emits ClearDocumentSelection when the window's selection spans this block
  // and no pointer press is in progress.
  void clear_document_selection_if_flagged(ui::Context<BlockEditor>& cx);
  bool emits_offsets_in_display() const { return read_only && reading_presentation && !text.empty(); }
  size_t display_to_block_offset(size_t offset) const;
  std::optional<std::string> footnote_label_at(size_t offset) const;
  // Type-in path shared by typed text and committed compositions.
  void type_text(ByteSpan target, bool had_range, std::string_view new_text, ui::Context<BlockEditor>& cx);
  ByteSpan target_range(std::optional<ui::U16Range> range) const;
};

// A long document holds one editor a block: its flags share a word with
// the block type.
static_assert(sizeof(BlockEditor) <= 88);

// ---- Texts laid out by pieces ----

// A text with a hard line longer than this is laid out by pieces of about
// kPieceBytes.
inline constexpr size_t kLongLineBytes = 32 * 1024;
inline constexpr size_t kPieceBytes = 4 * 1024;

// The pieces of a text: every hard line of at most `long_line` bytes whole;
// a longer one cut every `piece` bytes or so, after a sentence end, else
// after a space, else between two characters.
std::vector<LayoutPiece> cut_into_pieces(std::string_view text, size_t long_line = kLongLineBytes,
                                         size_t piece = kPieceBytes);
// Whether `text`, shown with `key`, is laid out by pieces: wrapped, with a
// hard line longer than kLongLineBytes and no formula or inline image.
bool lays_out_by_pieces(const LayoutKey& key, std::string_view text);
// The text a layout was made for: its key's, or `block_text` when the key
// leaves the text with the block.
std::string_view laid_out_text(const LayoutCache& c, std::string_view block_text);
// Whether the layout `c` was made for exactly `text`: its key's text, or,
// when the key leaves the text with the block, the pieces' bytes.
bool layout_holds_text(const LayoutCache& c, std::string_view text);
// Starts a layout by pieces of `text` shown with `c.key`: every piece a
// placeholder with estimated rows. `runs` cover the whole text.
void start_piece_layout(LayoutCache& c, std::string_view text, std::vector<pt::TextRun> runs,
                        float first_line_indent);
// Shapes the pieces of `text` (the text laid out) that rows [top, bottom)
// (text-relative y) show and those holding or beside the `offsets`; lets the
// glyphs of the others go. True when the lines changed.
bool lay_out_pieces_near(LayoutCache& c, std::string_view text, float top, float bottom,
                         std::span<const size_t> offsets, pt::TextSystem& text_system);
// Measures the pieces of `text` not measured yet, for about `budget`; true
// while some remain. Stops at a piece whose bytes changed since the layout.
bool measure_pieces(LayoutCache& c, std::string_view text, std::chrono::nanoseconds budget,
                    pt::TextSystem& text_system);
bool has_unmeasured_pieces(const LayoutCache& c);
// Keeps, after an edit, the rows and shaped lines of the pieces the edit
// left as they were (those before it and those after it).
void reuse_pieces(LayoutCache& now, const LayoutCache& before);
// The height of a block's text when it is laid out by pieces: as laid out
// so far, or estimated before its first layout; none for other texts.
std::optional<float> long_text_height(const BlockEditor& e);

// The word (alphabetic or numeric characters) touching a byte offset, if any.
std::optional<ByteSpan> word_range_at(std::string_view text, size_t offset);
size_t previous_word_start(std::string_view text, size_t offset);
size_t next_word_end(std::string_view text, size_t offset);

}  // namespace block_editor
