// Block measurement on a page sheet: text heights at the page text width,
// table row heights, diagrams and images.
#include <algorithm>
#include <cmath>

#include "block_editor/block_editor.h"
#include "block_editor/image_sources.h"
#include "block_editor/diagram_size.h"
#include "block_editor/list_indent.h"
#include "document_style/document_style.h"
#include "mermaid_export/mermaid_export.h"
#include "nuv_document/table_layout.h"
#include "text_layout/text_layout.h"

namespace text_layout {

namespace {

using K = nd::BlockType::Kind;
namespace rps = render_page_sheet;

// Returned as it is by measure_block, with no spacing added and no regard to the paper, so a rule
// is 22 px high on every sheet.
constexpr float kRuleHeight = 22;
// Taken off the content width before a diagram is rendered: a 560 px page leaves it 542 px.
constexpr float kDiagramChrome = 18;
// Taken off the page height, together with the block's spacing, to get the height a diagram may
// fill.
constexpr float kDiagramPageChrome = 152;
// Added to the height of a rendered diagram only; kDiagramFallback is used without it.
constexpr float kDiagramPadding = 40;
constexpr float kDiagramFallback = 230;
constexpr float kCaptionHeight = 24;
constexpr float kTableHeaderPadding = 13;
constexpr float kTableRowPadding = 9;
// Added once per table by measure_block, not per row, and not part of what table_row_heights
// returns.
constexpr float kTableChrome = 2 + 28;
constexpr float kCellPadding = 16;

// The initialiser is positional, so its order has to follow the members of the layout's
// RoleTypography; a swapped pair of floats would still compile.
RoleTypography to_role_typography(const block_editor::RoleTypography& t) {
  return RoleTypography{t.font_family,    t.font_size,     static_cast<float>(t.font_weight), t.line_height,
                        t.spacing_before, t.spacing_after, t.first_line_indent,               t.italic};
}

// Placeholder colour: white at 0x33 (dark) or black at 0x4D (light).
pt::Hsla placeholder_color(bool dark) { return to_hsla(dark ? Rgba{255, 255, 255, 0x33} : Rgba{0, 0, 0, 0x4D}); }

// The result is not clamped: margins wider than the sheet make it negative, which is why
// page_text_width and diagram_height apply their own minimum of 1 px.
float content_width(const PaperSize& paper, const PageMargins& margins) {
  return rps::page_width(paper) - rps::side_margins(margins);
}

// Text width inside a table column. The padding takes 16 px but at most half the column, so a
// column of 100 px leaves 84, one of 20 px leaves 10, and a width of 0 gives the minimum of 1.
float cell_text_width(float w) {
  const float inner = w > 0 ? w - std::min(w / 2, kCellPadding) : w;
  return std::max(inner, 1.0f);
}

float image_height(const BlockSource& block, const PaperSize& paper, const PageMargins& margins) {
  // Page pixels: the picture at one page pixel per picture pixel, as the block draws it at scale 1.
  float h = block_editor::image_display_size(content_width(paper, margins), block.block_type.width_percent,
                                             block.image_size)
                .second;
  // A caption adds a fixed 24 px however long it is, and one made only of white space adds
  // nothing. A 560 px wide image without a known size measures 315 px, or 339 with a caption.
  if (!document_style::trim_unicode_space(block.text).empty()) h += kCaptionHeight;
  return h;
}

// Height of a diagram with its spacing. The diagram is rendered here to learn its size, so the
// result depends on the block's text, the paper, the margins and the body font size.
float diagram_height(const BlockSource& block, const PaperSize& paper, const PageMargins& margins,
                     pt::TextSystem&) {
  const float width = std::max(content_width(paper, margins) - kDiagramChrome, 1.0f);
  const RoleTypography t = to_role_typography(block_editor::role_typography(block.style, 0));
  // The spacing is taken off here and added back in the result, so that a diagram scaled to this
  // budget still fits the page along with its spacing.
  const float budget =
      std::max(rps::page_height(paper) - kDiagramPageChrome - t.spacing_before - t.spacing_after, 1.0f);
  // Stays in force when the renderer returns nothing, for example for text that is not a diagram;
  // with 8 px of paragraph spacing such a block measures 238 px.
  float h = kDiagramFallback;
  if (auto svg = mermaid_export::render_mermaid_svg(block.text, false, block.adapt_to_page, width, budget)) {
    // Page pixels: the size PDF and print draw the diagram at, or the page
    // sheet's own preview where that is taller (a large body font enlarges
    // it), so that neither runs past the page's end.
    const float drawn = mermaid_export::page_diagram_scale(svg->width, svg->height, width, budget) * svg->height;
    const float shown = block_editor::mermaid::display_size(svg->width, svg->height, true, true, 1.0f, width, budget,
                                                            block_editor::mermaid::text_scale(t.font_size))
                            .second;
    h = std::max(drawn, shown) + kDiagramPadding;
  }
  return t.spacing_before + h + t.spacing_after;
}

}  // namespace

// The role picks the typography a block is measured with. Kinds without a case of their own, such
// as diagrams and footnote definitions, take the paragraph role. Callers cast the result to int as
// the role index for role_typography.
document_style::StyleRole style_role(const nd::BlockType& type) {
  using R = document_style::StyleRole;
  switch (type.kind) {
    case K::Heading1: return R::Heading1;
    case K::Heading2: return R::Heading2;
    case K::Heading3: return R::Heading3;
    case K::Heading4: return R::Heading4;
    case K::Heading5: return R::Heading5;
    case K::Heading6: return R::Heading6;
    case K::BulletList:
    case K::OrderedList:
    case K::TaskList: return R::List;
    case K::Blockquote: return R::Blockquote;
    case K::FencedCodeBlock:
    case K::CodeBlock: return R::Code;
    case K::Table: return R::Table;
    default: return R::Paragraph;
  }
}

// Typography for measuring one block. A table's depends on its cells as well as on its role, so it
// goes through table_typography, the same step table_row_heights takes; the two must agree, since
// measure_block adds the spacing from one to the heights from the other.
RoleTypography block_typography(const block_editor::DocumentStyle& style, const nd::BlockType& type) {
  const RoleTypography t =
      to_role_typography(block_editor::role_typography(style, static_cast<int>(style_role(type))));
  if (type.kind != K::Table) return t;
  return math_layout::table_typography(t, type.headers(), type.rows());
}

// Width the block's decoration takes from its text. Only lists add the nesting indent: a bullet
// item at level 2 loses 28 + 48 = 76 px, so 560 px leave 484.
float text_indent(const nd::BlockType& type) {
  const float indent = block_editor::list_indent_px(type.indent);
  switch (type.kind) {
    case K::BulletList: return 28 + indent;
    case K::OrderedList: return 36 + indent;
    // A task that also carries a number needs 24 px more than one without.
    case K::TaskList: return indent + (type.number ? 52.0f : 28.0f);
    case K::Blockquote: return 16;
    case K::FencedCodeBlock: case K::CodeBlock: return 2 * block_editor::kCodePanelPadding;
    default: return 0;
  }
}

// Width at which text wraps on the page. The minimum of 1 px keeps the layout width positive when
// the margins and the indent use up the sheet.
float page_text_width(const nd::BlockType& type, const PaperSize& paper, const PageMargins& margins) {
  return std::max(content_width(paper, margins) - text_indent(type), 1.0f);
}

std::string_view placeholder_text(const nd::BlockType& type) {
  switch (type.kind) {
    case K::Heading1: return "Heading 1";
    case K::Heading2: return "Heading 2";
    case K::Heading3: return "Heading 3";
    case K::Heading4: return "Heading 4";
    case K::Heading5: return "Heading 5";
    case K::Heading6: return "Heading 6";
    case K::Blockquote: return "Quote";
    case K::FencedCodeBlock:
    case K::CodeBlock: return "Type code here...";
    // The zero-width space gives an empty block something to lay out, so that it measures one line
    // without showing a character.
    default: return "\u200B";
  }
}

// The typography is taken from the context and not derived from the type, so the caller has to
// pass the one block_typography gives for this block, or the lines will not match its measured
// height.
std::vector<VisualLine> page_line_ranges(std::string_view text, const nd::BlockType& type,
                                         std::span<const nd::StyleRange> ranges, const PageTextContext& context,
                                         pt::TextSystem& text_system) {
  return line_ranges(text, ranges, context.dark, context.typography,
                     page_text_width(type, context.paper, context.margins), text_system);
}

float text_block_height(std::string_view text, const nd::BlockType& type, std::span<const nd::StyleRange> ranges,
                        const PageTextContext& context, pt::TextSystem& text_system) {
  const RoleTypography& t = context.typography;
  const pt::Font font = base_font(t);
  const bool placeholder = text.empty();
  const std::string_view shown = placeholder ? placeholder_text(type) : text;
  // The style ranges hold offsets into the block's own text and mean nothing in the placeholder,
  // so they are dropped with it.
  const std::span<const nd::StyleRange> shown_ranges = placeholder ? std::span<const nd::StyleRange>{} : ranges;
  std::vector<StyledRun> runs;
  if (placeholder) {
    StyledRun run;
    // Counted in bytes, as the layout expects: the zero-width space is one character but three
    // bytes.
    run.len = shown.size();
    run.font = font;
    run.color = placeholder_color(context.dark);
    runs.push_back(std::move(run));
  } else {
    runs = text_runs(shown.size(), shown_ranges, std::nullopt, context.dark, {}, font);
  }
  const float width = page_text_width(type, context.paper, context.margins);
  auto laid = math_layout::layout_runs_with_math(shown, shown_ranges, t.font_size, t.line_height, runs, width,
                                                 t.first_line_indent, context.dark, text_system);
  // Text that cannot be laid out counts as one line, so the block keeps a height on the page.
  if (!laid) return t.line_height;
  std::size_t visual = 0;
  // A laid out line covers the text up to a line break, and each wrap boundary in it starts one
  // more visual line: two boundaries make three lines.
  for (const pt::Line& line : laid->lines) visual += line->wrap_boundaries.size() + 1;
  return laid->line_height() * static_cast<float>(std::max<std::size_t>(visual, 1));
}

// Heights of the header and of each row, without the table's chrome and spacing, which
// measure_block adds.
TableRowHeights table_row_heights(const BlockSource& block, std::span<const std::string> header,
                                  std::span<const std::vector<std::string>> rows, const PaperSize& paper,
                                  const PageMargins& margins, pt::TextSystem& text_system) {
  const RoleTypography t = math_layout::table_typography(
      to_role_typography(block_editor::role_typography(block.style, static_cast<int>(document_style::StyleRole::Table))),
      header, rows);
  const float lh = t.line_height;
  // The widths come from the header and all rows together, so editing one cell can change the
  // wrapping, and with it the height, of other rows.
  const std::vector<float> columns = nd::table_layout::column_widths(
      std::vector<std::string>(header.begin(), header.end()),
      std::vector<std::vector<std::string>>(rows.begin(), rows.end()), content_width(paper, margins));
  // A row is as tall as its cell with the most lines. The result is 0 for no cells, so both
  // callers handle an empty row first and count one line.
  auto lines_of = [&](std::span<const std::string> cells) {
    std::size_t most = 0;
    for (std::size_t k = 0; k < cells.size(); ++k) {
      // A cell beyond the last column has no width of its own and is measured at the 1 px minimum.
      const float w = k < columns.size() ? columns[k] : 0.0f;
      most = std::max(most, layout_text(cells[k], block.dark, t, cell_text_width(w), text_system));
    }
    return most;
  };
  TableRowHeights out;
  // A table without header cells still gets a header one line high.
  out.header_height = header.empty() ? lh + kTableHeaderPadding
                                     : lh * static_cast<float>(lines_of(header)) + kTableHeaderPadding;
  out.row_heights.reserve(rows.size());
  for (const std::vector<std::string>& row : rows) {
    const std::size_t n = row.empty() ? 1 : lines_of(row);
    // A row whose longest cell wraps to two lines measures 2 * lh + 9.
    out.row_heights.push_back(static_cast<float>(n) * lh + kTableRowPadding);
  }
  return out;
}

// Full height a block takes on the page. Text, tables and diagrams include the spacing before and
// after them; rules and images do not.
float measure_block(const BlockSource& block, bool dark, const PaperSize& paper, const PageMargins& margins,
                    pt::TextSystem& text_system) {
  switch (block.block_type.kind) {
    case K::Mermaid: return diagram_height(block, paper, margins, text_system);
    case K::HorizontalRule: return kRuleHeight;
    case K::Image: return image_height(block, paper, margins);
    case K::Table: {
      const RoleTypography t = block_typography(block.style, block.block_type);
      const TableRowHeights rows = table_row_heights(block, block.block_type.headers(), block.block_type.rows(),
                                                     paper, margins, text_system);
      float sum = 0;
      for (float h : rows.row_heights) sum += h;
      return rows.header_height + sum + kTableChrome + t.spacing_before + t.spacing_after;
    }
    default: {
      const RoleTypography t = block_typography(block.style, block.block_type);
      const PageTextContext context{paper, t, margins, dark};
      return t.spacing_before + text_block_height(block.text, block.block_type, block.ranges, context, text_system) +
             t.spacing_after;
    }
  }
}

}  // namespace text_layout
