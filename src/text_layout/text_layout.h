// Text layout for blocks, table cells and page sheets: the styled runs of a
// text (inline styles, selection, misspellings), its wrapped visual lines,
// the line count of a table cell, and the measurement of whole blocks on a
// page sheet (block heights, table row heights, the visual lines a code
// block or paragraph is split at).
//
// Contract:
// - Stateless: every call shapes again through the text system it is given;
//   callers that need speed keep the results (the window keeps one height
//   per block until the block, the page width or the typography changes).
// - Offsets are UTF-8 byte offsets; lengths are page-sheet pixels.
// - Never fails: a failed shaping gives one unmeasured line or one line of
//   the typography's line height; widths at or below 0 are raised to 1 px.
// - The runs' lengths add up to the text length; style, misspelled and
//   selection offsets past the end are clamped, inverted ranges cover nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document_style/document_style.h"
#include "math_layout/math_layout.h"
#include "nuv_document/block.h"
#include "page_geometry/page_geometry.h"
#include "platform/text/text_system.h"

namespace block_editor {
using DocumentStyle = document_style::DocumentStyle;
}
namespace platform::ui {
class Window;
}

namespace text_layout {

namespace nd = nuv_document;
namespace pt = platform::text;
using RoleTypography = document_style::RoleTypography;
using StyledRun = math_layout::StyledRun;
using math_layout::LaidOutText;
using render_page_sheet::PageMargins;
using render_page_sheet::PaperSize;

// ---- Colours (24-bit sRGB; the selection colours carry their alpha) ----
struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0xFF;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};
struct RunPalette {
  Rgba body, empty_text, link, code_text, code_background, selection, misspelling;
};
const RunPalette& run_palette(bool dark);
pt::Hsla to_hsla(Rgba color);

// ---- Styled runs ----

struct ByteRange {
  std::size_t start = 0, end = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// A selection and whether it is shown (a block shows it while it has focus).
struct ShownSelection {
  std::size_t start = 0, end = 0;
  bool shown = false;
};

// The font every run starts from: the typography's family resolved to a
// concrete family, its weight and its italic flag.
pt::Font base_font(const RoleTypography& typography);

// The styled runs of a text of `length` bytes.
std::vector<StyledRun> text_runs(std::size_t length, std::span<const nd::StyleRange> ranges,
                                 std::optional<ShownSelection> selection, bool dark,
                                 std::span<const ByteRange> misspelled, const pt::Font& base);

// ---- Laid-out text ----

// One wrapped line: bytes [start, end), the extent of its glyphs and where
// it starts (the first-line indent on the first line of an indented
// paragraph), and whether its paragraph runs right to left (by its first
// strong character). Inside one paragraph a line's end is the next line's
// start; between paragraphs the one-byte line break lies between them.
struct VisualLine {
  std::size_t start = 0, end = 0;
  float width = 0;
  float x_offset = 0;
  bool rtl = false;
  friend bool operator==(const VisualLine&, const VisualLine&) = default;
};

// The text with its inline formulas laid out at `wrap_width`, or the
// shaper's failure.
std::expected<LaidOutText, pt::TextError> layout_styled_text(std::string_view text,
                                                             std::span<const nd::StyleRange> ranges, bool dark,
                                                             const RoleTypography& typography, float wrap_width,
                                                             pt::TextSystem& text_system);
std::expected<LaidOutText, pt::TextError> layout_styled_text(std::string_view text,
                                                             std::span<const nd::StyleRange> ranges, bool dark,
                                                             const RoleTypography& typography, float wrap_width,
                                                             platform::ui::Window& window);

// The visual lines of a text in order; empty for an empty text; one line
// {0, length, 0, 0} when the layout fails.
std::vector<VisualLine> line_ranges(std::string_view text, std::span<const nd::StyleRange> ranges, bool dark,
                                    const RoleTypography& typography, float wrap_width, pt::TextSystem& text_system);
std::vector<VisualLine> line_ranges(std::string_view text, std::span<const nd::StyleRange> ranges, bool dark,
                                    const RoleTypography& typography, float wrap_width, platform::ui::Window& window);

// The lines a table cell needs at `width`: the larger of its Markdown
// source's lines and its rendered lines, at least 1.
std::size_t layout_text(std::string_view cell_markdown, bool dark, const RoleTypography& typography, float width,
                        pt::TextSystem& text_system);
std::size_t layout_text(std::string_view cell_markdown, bool dark, const RoleTypography& typography, float width,
                        platform::ui::Window& window);

// ---- Block measurement on a page sheet ----

// The page settings of one measurement; `dark` chooses colours only.
struct PageTextContext {
  PaperSize paper;
  RoleTypography typography;
  PageMargins margins;
  bool dark = false;
};

struct TableRowHeights {
  std::vector<float> row_heights;  // one per body row
  float header_height = 0;
  friend bool operator==(const TableRowHeights&, const TableRowHeights&) = default;
};

// The style role of a block kind (0 paragraph, 1..6 headings, 7 blockquote,
// 8 list, 9 code, 10 table); Mermaid, rules, images and footnotes use 0.
document_style::StyleRole style_role(const nd::BlockType& type);
// The typography of a block in a block editor's style (a table's line
// height raised for the formulas of its cells).
RoleTypography block_typography(const block_editor::DocumentStyle& style, const nd::BlockType& type);
// The text indent of list items and quotes.
float text_indent(const nd::BlockType& type);
// page width - side margins - text indent, at least 1.
float page_text_width(const nd::BlockType& type, const PaperSize& paper, const PageMargins& margins);
// What an empty text block shows: "Heading 1".."Heading 6", "Quote",
// "Type code here..." or a zero-width space.
std::string_view placeholder_text(const nd::BlockType& type);

// The visual lines of a block's text at its page text width.
std::vector<VisualLine> page_line_ranges(std::string_view text, const nd::BlockType& type,
                                         std::span<const nd::StyleRange> ranges, const PageTextContext& context,
                                         pt::TextSystem& text_system);
// The height of a block's text content (its placeholder when empty) at its
// page text width, spacing not included.
float text_block_height(std::string_view text, const nd::BlockType& type, std::span<const nd::StyleRange> ranges,
                        const PageTextContext& context, pt::TextSystem& text_system);

// What measuring a block reads of its block editor.
struct BlockSource {
  const nd::BlockType& block_type;
  std::string_view text;
  std::span<const nd::StyleRange> ranges;
  const block_editor::DocumentStyle& style;
  bool dark = false;                                  // the block's own appearance (table cells)
  bool adapt_to_page = false;                         // wide flowcharts adapt to the page
  std::optional<std::pair<float, float>> image_size;  // pixels, once loaded
};

// The header height and body row heights of a table at the page's content width.
TableRowHeights table_row_heights(const BlockSource& block, std::span<const std::string> header,
                                  std::span<const std::vector<std::string>> rows, const PaperSize& paper,
                                  const PageMargins& margins, pt::TextSystem& text_system);
// A block's height on the page sheet, spacing before and after included.
float measure_block(const BlockSource& block, bool dark, const PaperSize& paper, const PageMargins& margins,
                    pt::TextSystem& text_system);

// ---- Display text ----

// A block's shown text: footnote references with a number shown as
// "[n]", the style ranges moved to match.
struct DisplayText {
  std::string text;
  std::vector<nd::StyleRange> ranges;
  friend bool operator==(const DisplayText&, const DisplayText&) = default;
};
// One replaced piece: source bytes and the shown bytes that replace them.
struct ReplacementSpan {
  std::size_t source_start = 0, source_end = 0;
  std::size_t display_start = 0, display_end = 0;
  friend bool operator==(const ReplacementSpan&, const ReplacementSpan&) = default;
};
using FootnoteNumbers = std::map<std::string, std::uint64_t>;

DisplayText display_text(std::string_view text, std::span<const nd::StyleRange> ranges,
                         const FootnoteNumbers& numbers);
// The replacements display_text makes, in source order.
std::vector<ReplacementSpan> replacement_spans(std::string_view text, std::span<const nd::StyleRange> ranges,
                                               const FootnoteNumbers& numbers);
// A source offset in the shown text: the start of a replacement that holds
// it, else moved by the growth of the replacements before it.
std::size_t display_offset(std::size_t source_offset, std::span<const ReplacementSpan> spans);

// The word (Unicode letters and digits) at or just before a byte offset.
std::optional<ByteRange> word_range_at(std::string_view text, std::size_t offset);

}  // namespace text_layout
