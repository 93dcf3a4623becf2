// Page layout for PDF export and printing: walks the pagination the Pages
// view uses and turns every page item into positioned drawing operations
// (text runs, rules, boxes, images, SVG drawings) with the heading anchors
// and link areas of the document. Text is measured with the same text
// system and fonts that the PDF embeds, so lines break where the Pages view
// breaks them.
//
// Contract:
// - Page breaks are the pagination's alone: the cursor is never compared
//   with the page bottom.
// - The first failure ends the layout; its message is the whole result and
//   no partial document exists.
// - Nothing given is changed; nothing outlives a call.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "document_style/document_style.h"
#include "export/page_model.h"
#include "export/pdf_writer.h"
#include "nuv_document/block.h"
#include "nuv_document/lib.h"
#include "nuv_math/formula_renderer.h"
#include "platform/text/text_system.h"

namespace export_print {

// One entry of a page of the pagination, by block index (positions in the
// block list handed to the layout).
struct ExportTableRows {
  std::size_t block_index = 0, fragment_index = 0;
  std::size_t first_row = 0, end_row = 0;
};
struct ExportTableRowLines {
  std::size_t first_line = 0, end_line = 0;
  std::size_t block_index = 0, fragment_index = 0;
  std::size_t first_row = 0, end_row = 0;
};
struct ExportBlock {
  std::size_t block_index = 0;
};
struct ExportCodeLines {
  std::string text;  // bytes [start, end) of the block text
  std::size_t block_index = 0, chunk_index = 0;
  std::size_t start = 0, end = 0;
  bool last = false;
};
struct ExportPageItem {
  using TableRows = ExportTableRows;
  using TableRowLines = ExportTableRowLines;
  using Block = ExportBlock;
  using CodeLines = ExportCodeLines;
  std::variant<TableRows, TableRowLines, Block, CodeLines> value;
};
using ExportPagination = std::vector<std::vector<ExportPageItem>>;

// Everything the layout reads of the exported window.
struct PageLayoutInput {
  std::vector<nuv_document::BlockData> blocks;  // what the pagination's indexes name
  ExportPagination pages;
  document_style::DocumentStyle style;
  Paper paper;
  Margins margins;
  bool mermaid_adapt_to_page = false;
  std::optional<std::string> document_folder;  // base of relative image sources
  std::vector<nuv_document::FrontMatterField> metadata;
  std::string header, footer;  // as typed; trimmed by the layout
};

std::expected<LaidOutDocument, std::string> layout_pages(const PageLayoutInput& input,
                                                         platform::text::TextSystem& text_system);

// The finished PDF file of the input: layout, drawing with embedded fonts,
// SVG drawings, link annotations and post-processing.
std::expected<std::string, std::string> render_pdf(const PageLayoutInput& input,
                                                   platform::text::TextSystem& text_system,
                                                   const FontLocator& locate);

// ---- Pieces of the layout ----

// The maximal stretches of a text that are alternately emoji and not.
struct EmojiStretch {
  std::string_view text;
  bool emoji = false;
  bool operator==(const EmojiStretch&) const = default;
};
std::vector<EmojiStretch> split_emoji_runs(std::string_view text);

// How far each run of one line advances, in page pixels; nothing when a
// width cannot be measured, an empty list without run lengths.
std::optional<std::vector<float>> measure_run_widths(std::string_view line_text,
                                                     std::span<const nuv_document::StyleRange> ranges,
                                                     std::span<const std::size_t> run_lengths,
                                                     const document_style::RoleTypography& typography,
                                                     float wrap_width, platform::text::TextSystem& text_system);

namespace table {

struct PositionedRun {
  nuv_document::InlineRun run;
  float width = 0;  // output units
  std::shared_ptr<const nuv_math::RenderedFormula> formula;
};

struct CellLine {
  std::vector<PositionedRun> runs;
  float baseline_offset = 0;  // output units, how far the baseline moves down
  float width = 0;            // output units
};

// The lines of one cell, exactly as many as the cell's line count.
std::vector<CellLine> layout_cell_lines(std::string_view cell_markdown,
                                        const document_style::RoleTypography& typography, float wrap_width,
                                        float scale, platform::text::TextSystem& text_system);

// Half the font size per character, in page pixels.
std::vector<float> estimate_run_widths(std::span<const nuv_document::InlineRun> runs,
                                       const document_style::RoleTypography& typography);

}  // namespace table

// Appends the operations of one cell line whose nominal baseline is y and
// whose left end is x (points).
void draw_cell_line(const table::CellLine& line, std::vector<PageOp>& ops,
                    const document_style::RoleTypography& typography, float scale, float x, float y);

}  // namespace export_print
