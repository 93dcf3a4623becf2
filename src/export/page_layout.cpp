/*
 * Turns a document that is already divided into pages into lists of drawing operations, with
 * links, heading anchors and page texts, and can hand the result to the PDF writer. The driver
 * first loads every image, then walks the page items in order. One Layout object carries the
 * current operation list, page index and cursor; each drawing method starts at the cursor and
 * lowers it by the height it used, since y grows upwards. Pieces of a split table or code block
 * share widths, typography and highlight spans that are computed over the whole block and cached
 * for one call.
 */
#include "export/page_layout.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "export/image_sources.h"
#include "export/pdf_links.h"
#include "export/text_util.h"
#include "math_layout/math_layout.h"
#include "mermaid_export/mermaid_export.h"
#include "nuv_document/table_inline.h"
#include "nuv_document/table_layout.h"
#include "nuv_document/table_of_contents.h"
#include "nuv_highlight/cache.h"
#include "page_geometry/page_geometry.h"
#include "block_editor/image_sources.h"
#include "block_editor/list_indent.h"
#include "block_editor/neighbours.h"
#include "text_layout/text_layout.h"

namespace export_print {

namespace {

namespace nd = nuv_document;
namespace pt = platform::text;
namespace rps = render_page_sheet;
using K = nd::BlockType::Kind;
using RoleTypography = document_style::RoleTypography;
using Color = std::array<float, 3>;

constexpr Color rgb(std::uint32_t v) {
  return {static_cast<float>((v >> 16) & 0xFF) / 255.0f, static_cast<float>((v >> 8) & 0xFF) / 255.0f,
          static_cast<float>(v & 0xFF) / 255.0f};
}

constexpr Color kInlineCodeColor = rgb(0x0F766E);
constexpr Color kCellTextColor = rgb(0x1E293B);
constexpr Color kCaptionColor = rgb(0x64748B);
constexpr std::string_view kMathTooLarge =
    "Separate display equations and surrounding text with blank lines before PDF/Print; this mathematical "
    "paragraph exceeds page bounds.";
constexpr std::string_view kNotATable = "table fragment source is no longer a table";

// Characters counted as Unicode scalar values (a broken byte counts as one).
std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::optional<Color> code_colour(highlight::TokenKind kind) {
  const std::optional<std::uint32_t> colour = highlight::token_colour(kind);
  if (!colour) return std::nullopt;
  return rgb(*colour);
}

// The highlight spans of a whole code block, through the shared cache that
// export jobs fill beforehand.
std::vector<highlight::HighlightSpan> code_spans(const nd::BlockType& type, std::string_view code) {
  const std::string language = nd::code_language(type);
  if (language.empty() || code.empty()) return {};
  auto result = highlight::highlight_cached_for_export(*highlight::shared_cache(), language, code,
                                                       std::make_shared<std::atomic<bool>>(false));
  // A failed highlight only costs the block its colours; the export goes on.
  if (!result || !result->status || !result->spans) return {};
  return *result->spans;
}

// The style ranges overlapping [start, end), clamped and made relative.
std::vector<nd::StyleRange> clip_ranges(std::span<const nd::StyleRange> ranges, std::size_t start, std::size_t end) {
  std::vector<nd::StyleRange> out;
  for (const nd::StyleRange& r : ranges) {
    // A range 5..12 clipped to a row 8..20 becomes 0..4, relative to the row. Ranges that merely
    // touch the row are dropped as empty.
    const std::size_t s = std::max<std::size_t>(r.range.start, start);
    const std::size_t e = std::min<std::size_t>(r.range.end, end);
    if (s >= e) continue;
    nd::StyleRange c = r;
    c.range = {s - start, e - start};
    out.push_back(std::move(c));
  }
  return out;
}

// An empty colour lets draw_text_block fall back to the inline code colour or the colour of the
// block type.
struct DrawRun {
  nd::InlineRun run;
  std::optional<Color> colour;  // highlight colour of code
};

// Runs cut where emoji and other text meet, so that each stretch is
// measured on its own and drawn exactly where the text system puts it.
template <class Run, class TextOf>
std::vector<Run> split_at_emoji(std::vector<Run> runs, TextOf text_of) {
  std::vector<Run> out;
  out.reserve(runs.size());
  for (Run& r : runs) {
    const std::string text = text_of(r);
    const std::vector<EmojiStretch> parts = split_emoji_runs(text);
    // A formula (its delimiters included) stays whole.
    const bool formula = text.size() >= 2 && text.front() == '$' && text.back() == '$';
    if (parts.size() <= 1 || formula) {
      out.push_back(std::move(r));
      continue;
    }
    for (const EmojiStretch& part : parts) {
      // Each piece copies the whole run, so style, link and colour carry over, and only the text
      // is replaced. text_of must therefore return a reference into the run. The byte lengths of
      // the pieces add up to the original, which width measurement and formula matching rely on.
      Run piece = r;
      text_of(piece) = std::string(part.text);
      out.push_back(std::move(piece));
    }
  }
  return out;
}


// The state of one layout.
struct Layout {
  const PageLayoutInput& in;
  pt::TextSystem& ts;
  PageGeometry g;
  rps::PaperSize paper;
  rps::PageMargins margins;
  LaidOutDocument doc;
  // Points at the list of the page being drawn. It is null until the driver sets it, so no drawing
  // method may run before that.
  std::vector<PageOp>* ops = nullptr;
  std::uint64_t page = 0;
  // The upper edge of the free space on the page, in points. Drawing something makes this value
  // smaller.
  float cursor = 0;

  // The factor from page pixels to points. Font sizes, indents and the geometry fields ending in
  // _px need it exactly once; fields ending in _pt already include it.
  float s() const { return g.scale; }
  float left() const { return g.margin_left_pt; }
  RoleTypography typography(const nd::BlockType& type) const {
    return document_style::role_typography(in.style, text_layout::style_role(type));
  }
  void text(std::string_view str, std::string family, float size, Color colour, float x, float y, bool bold,
            bool italic, std::optional<float> end_x = std::nullopt) {
    if (str.empty()) return;
    TextOp t;
    t.end_x = end_x;
    t.text = std::string(str);
    t.font_family = std::move(family);
    t.size = size;
    t.color = colour;
    t.x = x;
    t.y = y;
    t.bold = bold;
    t.italic = italic;
    ops->push_back(std::move(t));
  }
  // One Text per emoji stretch of a run, the stretches sharing its width; a
  // right-to-left run's stretches are placed by where they end.
  void run_text(std::string_view str, const std::string& family, float size, Color colour, float x, float y,
                float width, bool bold, bool italic, bool rtl = false) {
    // The width is shared out by character count, not by glyph widths: in a run 60 wide with two
    // letters and one emoji, the letters get 40 and the emoji 20. The minimum of 1 keeps the
    // division defined.
    const float total = static_cast<float>(std::max<std::size_t>(char_count(str), 1));
    for (const EmojiStretch& part : split_emoji_runs(str)) {
      const float part_width = width * static_cast<float>(char_count(part.text)) / total;
      text(part.text, part.emoji ? std::string(kEmojiFamily) : family, size, colour, x, y, bold, italic,
           rtl ? std::optional<float>(x + part_width) : std::nullopt);
      x += part_width;
    }
  }
  void link(const std::optional<std::string>& destination, float x0, float y0, float x1, float y1) {
    if (!destination) return;
    // A destination that resolves to neither an internal nor an external target leaves no link,
    // and the text is drawn all the same.
    PdfLinkTarget target = pdf_link_target(*destination);
    if (auto* i = std::get_if<PdfLinkInternal>(&target)) doc.links.push_back({*i, page, x0, y0, x1, y1});
    else if (auto* e = std::get_if<PdfLinkExternal>(&target)) doc.links.push_back({*e, page, x0, y0, x1, y1});
  }
  void line(float x1, float y1, float x2, float y2, float width, float gray) {
    ops->push_back(LineOp{x1, y1, x2, y2, width, gray});
  }
  void rect(std::optional<float> fill, std::optional<float> stroke, float x, float y, float w, float h) {
    ops->push_back(RectOp{fill, stroke, x, y, w, h});
  }

  std::expected<void, std::string> draw_text_block(const BlockToDraw& b);
  std::expected<void, std::string> draw_table(const BlockToDraw& b, const RoleTypography& t);
  std::expected<void, std::string> draw_image(const BlockToDraw& b);
  std::expected<void, std::string> draw_mermaid(const BlockToDraw& b);
  void draw_rule(const BlockToDraw& b);
  void list_furniture(const nd::BlockData& block, const RoleTypography& t, Color colour, float line_top);
};

// Both indents are in page pixels. The first narrows the width that rows wrap at, the second moves
// the place where rows start.
struct TextKind {
  Color colour;
  float wrap_indent = 0, draw_indent = 0;
};

TextKind text_kind(const nd::BlockType& type) {
  const float indent = block_editor::list_indent_px(type.indent);
  switch (type.kind) {
    case K::Heading1: return {rgb(0x0F172A)};
    case K::Heading2: return {rgb(0x1E293B)};
    case K::Heading3:
    case K::Heading4:
    case K::Heading5:
    case K::Heading6: return {rgb(0x334155)};
    case K::BulletList: return {rgb(0x1E293B), indent + 28, indent + 28};
    case K::OrderedList: return {rgb(0x1E293B), indent + 36, indent + 36};
    case K::TaskList: {
      // A numbered task needs 24 px more than a plain one, because list_furniture moves the check
      // box right by that amount to make room for the number. The two values have to change
      // together.
      const float i = indent + (type.number ? 52.0f : 28.0f);
      return {rgb(0x1E293B), i, i};
    }
    case K::Blockquote: return {rgb(0x475569), 16, 16};
    case K::FootnoteDefinition: return {rgb(0x475569), 0, 36};
    default: return {rgb(0x1E293B)};
  }
}

bool has_math(std::span<const nd::StyleRange> ranges) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [](const nd::StyleRange& r) { return r.style.kind == nd::InlineStyle::Kind::Math; });
}

void Layout::list_furniture(const nd::BlockData& block, const RoleTypography& t, Color colour, float line_top) {
  const nd::BlockType& type = block.block_type;
  const float size = t.font_size * s();
  const float baseline = line_top - size;
  // Markers stand 8 px inside the list indent, within the gap that text_kind leaves before the
  // text: a bullet at indent + 8, its text at indent + 28.
  const float at = left() + (block_editor::list_indent_px(type.indent) + 8.0f) * s();
  switch (type.kind) {
    case K::BulletList: text("\xE2\x80\xA2", t.font_family, size, colour, at, baseline, true, false); break;
    case K::OrderedList:
      text(std::to_string(type.number.value_or(1)) + ".", t.font_family, size, colour, at, baseline, true, false);
      break;
    case K::TaskList: {
      float box_x = at;
      if (type.number) {
        text(std::to_string(*type.number) + ".", t.font_family, size, colour, at, baseline, true, false);
        box_x += 24.0f * s();
      }
      const float box_y = baseline + 1.0f * s();
      rect(std::nullopt, 0.35f, box_x, box_y, 11.0f * s(), 11.0f * s());
      if (type.checked) {
        // The tick is two strokes inside the 11 px box: from (2, 5) down to (4.5, 2.5), then up to
        // (9, 8.5), measured from the lower left corner.
        line(box_x + 2 * s(), box_y + 5 * s(), box_x + 4.5f * s(), box_y + 2.5f * s(), 1.2f * s(), 0.25f);
        line(box_x + 4.5f * s(), box_y + 2.5f * s(), box_x + 9 * s(), box_y + 8.5f * s(), 1.2f * s(), 0.25f);
      }
      break;
    }
    case K::FootnoteDefinition:
      text("[" + type.label() + "]", t.font_family, 0.85f * size, colour, left(), baseline, true, false);
      break;
    default: break;
  }
}

std::expected<void, std::string> Layout::draw_text_block(const BlockToDraw& b) {
  const nd::BlockData& block = b.block;
  const nd::BlockType& type = block.block_type;
  const bool code = type.kind == K::FencedCodeBlock || type.kind == K::CodeBlock;
  RoleTypography t = typography(type);
  const TextKind kind = text_kind(type);
  // Only the first piece of a split block takes the space before it, and only the last piece the
  // space after. The anchor is recorded after this step, so a jump lands at the top of the first
  // row and not at the gap above.
  if (b.first) cursor -= t.spacing_before * s();
  if (b.anchor) doc.anchors.push_back({*b.anchor, page, cursor});
  // The floor of 1 px keeps the wrap width positive when deep list indents use up the whole sheet.
  const float wrap = std::max(g.sheet_width_px - (g.margin_left_px + g.margin_right_px) - kind.wrap_indent, 1.0f);

  std::optional<math_layout::LaidOutText> formulas;
  if (has_math(block.ranges)) {
    // A failed layout is not an error here: formulas stays empty and the block is drawn as
    // ordinary text runs. Only a message with the prefix below stops the export, so that prefix
    // must match the wording the math layout uses.
    auto laid = text_layout::layout_styled_text(block.text, block.ranges, false, t, wrap, ts);
    if (laid) {
      for (const std::string& m : laid->formulas.messages)
        if (m.starts_with("Mathematical paragraph exceeds")) return std::unexpected(std::string(kMathTooLarge));
      formulas = std::move(*laid);
    }
  }
  // One line height serves all rows of the block, so a tall formula also spaces out the rows that
  // hold none.
  const float line_height_px = formulas && formulas->line_height() > 0 ? formulas->line_height() : t.line_height;
  const float lh = line_height_px * s();
  const float size = t.font_size * s();

  if (block.text.empty()) {
    // An empty block emits no operations and only takes up its measured height, plus the space
    // after it when it is the last piece.
    const text_layout::PageTextContext context{paper, t, margins, false};
    cursor -= text_layout::text_block_height(block.text, type, block.ranges, context, ts) * s();
    if (b.last) cursor -= t.spacing_after * s();
    return {};
  }

  const std::vector<text_layout::VisualLine> lines =
      text_layout::line_ranges(block.text, block.ranges, false, t, wrap, ts);
  if (code && !lines.empty()) {
    // One background covers all rows of this piece. It is pushed before them so that the text is
    // painted over it.
    const float h = lh * static_cast<float>(lines.size());
    rect(0.96f, std::nullopt, left(), cursor - h, g.text_width_pt, h);
  }
  const float available = g.text_width_pt - kind.draw_indent * s();
  const bool bold_role = t.font_weight >= 600;
  const bool quote = type.kind == K::Blockquote;

  for (const text_layout::VisualLine& vl : lines) {
    const float top = cursor;
    const std::string_view line_text = std::string_view(block.text).substr(vl.start, vl.end - vl.start);
    std::vector<nd::StyleRange> clipped = clip_ranges(block.ranges, vl.start, vl.end);
    std::vector<DrawRun> runs;
    if (code) {
      // Spans are made relative to the row and the gaps between them filled, so text without a
      // token kind still gets a run. Without the filling it would be missing from the page.
      std::vector<highlight::HighlightSpan> spans =
          highlight::fill_span_gaps(vl.end - vl.start, highlight::spans_in_range(b.highlight_spans, vl.start, vl.end));
      for (const highlight::HighlightSpan& sp : spans) {
        if (sp.start >= sp.end || sp.end > line_text.size()) continue;
        DrawRun r;
        r.run.text = std::string(line_text.substr(sp.start, sp.end - sp.start));
        r.colour = code_colour(sp.kind);
        runs.push_back(std::move(r));
      }
      // Code is measured as plain text: with the ranges cleared, no inline style or formula can
      // influence the run widths.
      clipped.clear();
    } else {
      for (nd::InlineRun& r : nd::inline_runs(line_text, clipped)) runs.push_back({std::move(r), std::nullopt});
    }
    runs = split_at_emoji(std::move(runs), [](DrawRun& r) -> std::string& { return r.run.text; });
    std::vector<std::size_t> lengths;
    for (const DrawRun& r : runs) lengths.push_back(r.run.text.size());
    std::vector<float> widths;
    if (auto measured = measure_run_widths(line_text, clipped, lengths, t, vl.width, ts)) {
      widths = std::move(*measured);
    } else {
      // When the text system gives no measurement, each character is taken as half the font size
      // wide, so 4 characters at 16 px count as 32 px.
      for (const DrawRun& r : runs) widths.push_back(static_cast<float>(char_count(r.run.text)) * t.font_size * 0.5f);
    }
    // Both sources of widths give page pixels; from here on they are points.
    for (float& w : widths) w *= s();

    float x = left() + kind.draw_indent * s() + vl.x_offset * s();
    bool rtl = vl.rtl;
    if (rtl) {
      // A right-to-left row is drawn from its right end, its first run
      // rightmost, and starts at the right edge unless it is centred.
      float drawn = 0;
      // In a right-to-left row, x is the right end. With 400 points available and 100 drawn, a
      // centred row gets x = start + 250 and covers 150 to 250.
      for (float w : widths) drawn += w;
      const float start = left() + kind.draw_indent * s();
      x = block.alignment == nd::BlockAlignment::Center ? start + (available + drawn) / 2 : start + available;
    } else if (block.alignment == nd::BlockAlignment::Center) {
      // x already contains the offset of the row, so the offset is taken off the free space before
      // it is halved. Otherwise an indented row would end up too far to the right.
      x += (available - vl.x_offset * s() - vl.width * s()) / 2;
    } else if (block.alignment == nd::BlockAlignment::Right) {
      x += available - vl.x_offset * s() - vl.width * s();
    }
    if (formulas) {
      // A display formula that fills a whole row is centred whatever the alignment or direction of
      // the block, replacing the x worked out above.
      for (const math_layout::FormulaBox& box : formulas->formulas.boxes)
        if (box.display && box.start == vl.start && box.end == vl.end && box.formula) {
          x = left() + kind.draw_indent * s() + (available - box.formula->width * s()) / 2;
          rtl = false;  // a display formula is centred from its left edge
        }
    }
    if (quote) line(left() + 2 * s(), top, left() + 2 * s(), top - lh, 2 * s(), 0.5f);
    // Only the row at offset 0 gets the bullet, number, box or label, so the wrapped rows of an
    // item do not repeat it.
    if (vl.start == 0) list_furniture(block, t, kind.colour, top);

    float baseline = top - size;
    if (formulas) {
      // Finds the hard line that contains this row; the extra 1 per line steps over the newline.
      // Its glyph box is then centred in the line height: ascent 30, descent 10 and line height 60
      // put the baseline 30 + 20 / 2 = 40 px below the top.
      std::size_t base = 0;
      for (const pt::Line& hard : formulas->lines) {
        if (vl.start >= base && vl.start <= base + hard->len) {
          baseline = top - (hard->ascent + (line_height_px - hard->ascent - hard->descent) / 2) * s();
          break;
        }
        base += hard->len + 1;
      }
    }

    std::size_t offset = vl.start;
    float pen = x;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const nd::InlineRun& run = runs[i].run;
      const float w = i < widths.size() ? widths[i] : 0.0f;
      // In a right-to-left row, pen is the right edge of the next run, so the left edge lies one
      // width before it. This x hides the outer one on purpose of the run: the operations below
      // all take a left edge.
      const float x = rtl ? pen - w : pen;
      if (w > 0) link(run.link, x, top - lh, x + w, top);
      // A run becomes a formula picture only when its byte range equals that of a formula box.
      // That is why split_at_emoji leaves text between dollar signs whole.
      const math_layout::FormulaBox* box = nullptr;
      if (formulas)
        for (const math_layout::FormulaBox& fb : formulas->formulas.boxes)
          if (fb.start == offset && fb.end == offset + run.text.size() && fb.formula) box = &fb;
      if (box) {
        const nuv_math::RenderedFormula& f = *box->formula;
        // The y of an SVG operation is its lower edge. A formula of height 30 with its baseline at
        // 24 hangs 6 px below the text baseline.
        ops->push_back(SvgOp{f.svg, x, baseline + (f.baseline - f.height) * s(), f.width * s(), f.height * s()});
      } else {
        if (run.code) rect(0.95f, std::nullopt, x, top - lh + 1, w, lh - 2);
        // The highlight colour wins over the inline code colour, and that one over the colour of
        // the block type.
        const Color colour = runs[i].colour ? *runs[i].colour : run.code ? kInlineCodeColor : kind.colour;
        run_text(run.text, t.font_family, size, colour, x, baseline, w, bold_role || run.bold,
                 t.italic || run.italic || quote, rtl);
        if (run.strikethrough) line(x, top - 0.62f * size, x + w, top - 0.62f * size, 0.8f * s(), 0.35f);
      }
      pen = rtl ? pen - w : pen + w;
      // The offset counts bytes and has to advance for runs of zero width too; otherwise later
      // runs would no longer match their formula boxes.
      offset += run.text.size();
    }
    cursor = top - lh;
  }
  if (b.last) cursor -= t.spacing_after * s();
  return {};
}

// ---- Tables ----

std::expected<void, std::string> Layout::draw_table(const BlockToDraw& b, const RoleTypography& t) {
  const nd::BlockType& type = b.block.block_type;
  const float size = t.font_size * s();
  const float lh = t.line_height * s();
  if (b.first) cursor -= t.spacing_before * s();
  // For a piece of a table the caller passes widths computed over the whole table. Computing them
  // from the rows of the piece could shift the columns from page to page.
  std::vector<float> widths = b.column_widths;
  if (widths.empty()) widths = nd::table_layout::column_widths(type.headers(), type.rows(), g.table_width_budget_px);
  // Left edges of the columns, plus one closing edge. With left 54, scale 0.75 and widths 100 and
  // 150, the edges are 54, 129 and 241.5.
  std::vector<float> xs{left()};
  for (float w : widths) xs.push_back(xs.back() + w * s());
  const std::vector<nd::BlockAlignment>& aligns = type.alignments();

  // Cell text keeps 8 px from the column edge on either side, which is the 16 px that lay_cells
  // takes off the wrap width.
  auto cell_x = [&](std::size_t k, float line_width) {
    const float w = widths[k] * s();
    const nd::BlockAlignment a = k < aligns.size() ? aligns[k] : nd::BlockAlignment::None;
    if (a == nd::BlockAlignment::Center) return xs[k] + (w - line_width) / 2;
    if (a == nd::BlockAlignment::Right) return xs[k] + w - line_width - 8 * s();
    return xs[k] + 8 * s();
  };
  auto cell_links = [&](const table::CellLine& cl, float x, float y) {
    // Subtracts the same baseline offset as draw_cell_line. The two must agree, or the clickable
    // areas would drift away from the text.
    const float base = y - cl.baseline_offset;
    for (const table::PositionedRun& r : cl.runs) {
      if (r.width > 0 && r.run.link) {
        float y0 = base - 0.25f * size, y1 = base + size;
        if (r.formula) {
          y0 = base + (r.formula->baseline - r.formula->height) * s();
          y1 = y0 + r.formula->height * s();
        }
        link(r.run.link, x, y0, x + r.width, y1);
      }
      x += r.width;
    }
  };
  auto lay_cells = [&](const std::vector<std::string>& cells) {
    std::vector<std::vector<table::CellLine>> out;
    for (std::size_t k = 0; k < widths.size(); ++k) {
      const std::string empty;
      // A row with too few cells gets empty ones, so every column exists for drawing. Cells beyond
      // the number of widths are left out.
      const std::string& cell = k < cells.size() ? cells[k] : empty;
      out.push_back(table::layout_cell_lines(cell, t, std::max(widths[k] - 16.0f, 1.0f), s(), ts));
    }
    return out;
  };
  auto draw_row = [&](const std::vector<std::vector<table::CellLine>>& cells, float row_top, float height,
                      float inset) {
    for (std::size_t k = 0; k < cells.size(); ++k) {
      // Only the lines between columns are drawn here; the outer border comes from the rectangle
      // of the row.
      if (k > 0) line(xs[k], row_top, xs[k], row_top - height, 0.5f, 0.5f);
      for (std::size_t i = 0; i < cells[k].size(); ++i) {
        const table::CellLine& cl = cells[k][i];
        const float y = row_top - inset * s() - size - static_cast<float>(i) * lh;
        const float x = cell_x(k, cl.width);
        cell_links(cl, x, y);
        draw_cell_line(cl, *ops, t, s(), x, y);
      }
    }
  };

  // Header.
  auto header = lay_cells(type.headers());
  std::size_t header_lines = 1;
  for (const auto& c : header) header_lines = std::max(header_lines, c.size());
  const float header_h = static_cast<float>(header_lines) * lh + 13 * s();
  rect(0.92f, 0.5f, left(), cursor - header_h, g.text_width_pt, header_h);
  draw_row(header, cursor, header_h, 6);
  float row_top = cursor - header_h;

  const auto& rows = type.rows();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    auto cells = lay_cells(rows[r]);
    std::size_t count = 1;
    if (r == 0 && b.lines) {
      const auto [first, end] = *b.lines;
      for (auto& c : cells) {
        std::vector<table::CellLine> kept;
        for (std::size_t i = first; i < end && i < c.size(); ++i) kept.push_back(std::move(c[i]));
        c = std::move(kept);
      }
      count = std::max<std::size_t>(end > first ? end - first : 0, 1);
    }
    for (const auto& c : cells) count = std::max(count, c.size());
    // The 9 px are the 4 px inset above the text plus 5 px below it. The driver subtracts the same
    // 9 when it turns a measured row height back into a line count.
    const float h = static_cast<float>(count) * lh + 9 * s();
    rect(std::nullopt, 0.5f, left(), row_top - h, g.text_width_pt, h);
    draw_row(cells, row_top, h, 4);
    row_top -= h;
  }
  cursor = row_top;
  if (b.last) cursor -= t.spacing_after * s();
  return {};
}

// ---- Images, diagrams, rules ----

std::expected<void, std::string> Layout::draw_image(const BlockToDraw& b) {
  // Loaded a second time, since the check at the start of layout_pages keeps no images. The source
  // can have changed in between, which is why a failure has its own message here.
  auto image = load_export_image(b.block.block_type.src(), in.document_folder);
  if (!image)
    return std::unexpected("PDF/Print stopped: image changed or became unavailable during rendering: " +
                           image.error());
  const auto [iw, ih] = std::visit([](const auto& i) { return std::pair{i.width, i.height}; }, *image);
  // The size the page measurement gives the picture, one page pixel per
  // picture pixel (as Pages draws it).
  const auto [dw, dh] = block_editor::image_display_size(g.text_width_px, b.block.block_type.width_percent,
                                                         std::pair<float, float>(iw, ih));
  const float w = dw * s(), h = dh * s();
  if (auto* raster = std::get_if<RasterImage>(&*image))
    ops->push_back(ImageOp{std::move(raster->bytes), left(), cursor - h, w, h});
  else
    ops->push_back(SvgOp{std::move(std::get<SvgImage>(*image).svg), left(), cursor - h, w, h});
  const std::string_view caption = detail::trim_unicode(b.block.text);
  if (!caption.empty())
    text(caption, in.style.font_family, 10 * s(), kCaptionColor, left(), cursor - h - 20 * s(), false, true);
  // A caption takes 24 px below the picture, with its baseline 20 px down. A blank caption draws
  // nothing and takes no space.
  cursor -= (dh + (caption.empty() ? 0.0f : 24.0f)) * s();
  return {};
}

std::expected<void, std::string> Layout::draw_mermaid(const BlockToDraw& b) {
  const RoleTypography t = document_style::role_typography(in.style, document_style::StyleRole::Paragraph);
  // The paragraph spacing around the diagram counts against the height limit, so it is taken off
  // before the diagram is fitted. The floor of 1 keeps the limit positive.
  const float limit = std::max(g.diagram_height_limit_px - t.spacing_before - t.spacing_after, 1.0f);
  auto fail = [](const std::string& message) {
    return std::unexpected("PDF/Print stopped: Mermaid diagram cannot be rendered: " + message +
                           ". Fix the diagram before exporting.");
  };
  auto rendered =
      mermaid_export::render_mermaid_svg(b.block.text, false, in.mermaid_adapt_to_page, g.diagram_width_px, limit);
  if (!rendered) return fail(mermaid_export::diagnostic_line(rendered.error()));
  auto svg = normalize_svg(rendered->svg);
  if (!svg) return fail(svg.error());
  const float w = rendered->width, h = rendered->height;
  const float f = mermaid_export::page_diagram_scale(w, h, g.diagram_width_px, limit);
  const float dw = f * w * s(), dh = f * h * s();
  // Besides the paragraph spacing, a fixed 9 px stay free above the diagram and 31 px below it.
  const float top = cursor - t.spacing_before * s() - 9 * s();
  ops->push_back(SvgOp{std::move(*svg), left() + (g.text_width_pt - dw) / 2, top - dh, dw, dh});
  cursor = top - dh - (t.spacing_after + 31) * s();
  return {};
}

void Layout::draw_rule(const BlockToDraw& b) {
  const RoleTypography t = document_style::role_typography(in.style, document_style::StyleRole::Paragraph);
  if (b.first) cursor -= t.spacing_before * s();
  // The rule runs through the middle of a band 22 px high, so it has 11 px on either side before
  // any paragraph spacing.
  line(left(), cursor - 11 * s(), g.right_edge_pt, cursor - 11 * s(), 0.5f, 0.7f);
  cursor -= 22 * s();
  if (b.last) cursor -= t.spacing_after * s();
}

// What the layout keeps of each table it meets: the widths and typography
// over the whole table, and the line count of each body row.
struct TableFacts {
  std::vector<float> widths;
  RoleTypography typography;
  // Filled only when a piece that may finish a split row is reached; an empty vector means not
  // measured yet.
  std::vector<float> row_heights;
};

std::string title_of(const PageLayoutInput& in) {
  for (const nd::FrontMatterField& f : in.metadata) {
    // The key must be "title" in any mix of ASCII letter case. The first such field with a value
    // that is not blank wins, then the first level 1 heading with text, then the fixed name. White
    // space around the chosen text is kept.
    if (f.key.size() != 5) continue;
    std::string key = f.key;
    for (char& c : key) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (key == "title" && !detail::trim_unicode(f.value).empty()) return f.value;
  }
  for (const nd::BlockData& b : in.blocks)
    if (b.block_type.kind == K::Heading1 && !detail::trim_unicode(b.text).empty()) return std::string(b.text);
  return "Markdown Document";
}

}  // namespace

// ---- Emoji stretches ----

std::vector<EmojiStretch> split_emoji_runs(std::string_view text) {
  // The joiner U+200D and the variation selectors count as emoji themselves, so a sequence built
  // from several code points stays in one stretch and is drawn with one font.
  auto is_emoji = [](char32_t c) {
    switch (c) {
      case 0xA9: case 0xAE: case 0x200D: case 0x203C: case 0x2049: case 0x20E3: case 0x2122: case 0x2139:
      case 0x3030: case 0x303D: case 0x3297: case 0x3299: case 0xFE0E: case 0xFE0F: return true;
      default: break;
    }
    return (c >= 0x2194 && c <= 0x21FF) || (c >= 0x2300 && c <= 0x23FF) || (c >= 0x2600 && c <= 0x27BF) ||
           (c >= 0x2B00 && c <= 0x2BFF) || (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x1FC00 && c <= 0x1FFFD);
  };
  // The stretches are views into the argument, so the caller's string has to outlive them. They
  // cover the text without gaps and alternate between emoji and other text; empty text gives none.
  std::vector<EmojiStretch> out;
  std::size_t start = 0;
  bool current = false;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The high bits of the lead byte give the length of the sequence. A byte that cannot lead, or
    // a sequence cut off by the end of the text, is taken as one byte, so nothing is read past the
    // end.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + len > text.size()) len = 1;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    // Each following byte adds 6 bits: E2 9C 85 starts as 0x02, becomes 0x9C and then 0x2705,
    // which lies in the range 0x2600 to 0x27BF and counts as emoji.
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    const bool emoji = is_emoji(cp);
    // The first character only sets the kind. Later a stretch is closed each time the kind
    // changes.
    if (i == 0) current = emoji;
    else if (emoji != current) {
      out.push_back({text.substr(start, i - start), current});
      start = i;
      current = emoji;
    }
    i += len;
  }
  if (start < text.size()) out.push_back({text.substr(start), current});
  return out;
}

// ---- Run widths ----

std::optional<std::vector<float>> measure_run_widths(std::string_view line_text,
                                                     std::span<const nd::StyleRange> ranges,
                                                     std::span<const std::size_t> run_lengths,
                                                     const RoleTypography& t, float wrap_width,
                                                     pt::TextSystem& ts) {
  const pt::Font font = text_layout::base_font(t);
  const std::vector<math_layout::StyledRun> runs =
      text_layout::text_runs(line_text.size(), ranges, std::nullopt, false, {}, font);
  math_layout::FormulaLayout formulas =
      math_layout::collect_inline_formulas(line_text, ranges, t.font_size, t.line_height, wrap_width, false);
  // The slower path through the math layout is needed only when the row has formulas; their boxes
  // then take part in the shaping, so the carets behind a formula reflect its width.
  std::expected<std::vector<pt::Line>, pt::TextError> shaped =
      formulas.boxes.empty() ? ts.shape(line_text, t.font_size, runs, std::nullopt)
                             : math_layout::shape_with_formulas(formulas, line_text, t.font_size, runs, std::nullopt,
                                                                0, ts);
  // An empty optional tells the caller to fall back to estimated widths, which differs from an
  // empty list for a row without runs.
  if (!shaped || shaped->empty() || !shaped->front()) return std::nullopt;
  std::vector<float> out;
  if (run_lengths.empty()) return out;
  const pt::WrappedLine& first = *shaped->front();
  // Carets move left through right-to-left text: a run's width is how far
  // the caret moved over it, either way.
  std::size_t c = 0;
  auto start = first.position_for_index(0, t.line_height, pt::Affinity::Downstream);
  float prev = start ? start->x : 0;
  for (std::size_t len : run_lengths) {
    // c is the byte offset where the current run ends. With run lengths 3 and 2 and carets at 0,
    // 30 and 50, the widths are 30 and 20.
    c += len;
    auto pos = first.position_for_index(c, t.line_height, pt::Affinity::Upstream);
    // One missing caret position discards all widths of the row, so measured and estimated values
    // are never mixed.
    if (!pos) return std::nullopt;
    out.push_back(first.rtl ? std::abs(pos->x - prev) : std::max(pos->x - prev, 0.0f));
    prev = pos->x;
  }
  return out;
}

namespace table {

std::vector<float> estimate_run_widths(std::span<const nd::InlineRun> runs, const RoleTypography& t) {
  std::vector<float> out;
  for (const nd::InlineRun& r : runs) out.push_back(static_cast<float>(char_count(r.text)) * t.font_size * 0.5f);
  return out;
}

std::vector<CellLine> layout_cell_lines(std::string_view cell, const RoleTypography& t, float wrap, float scale,
                                        pt::TextSystem& ts) {
  // Layout works on the visible text of the cell, not on its Markdown source; all offsets below
  // count bytes of that visible text.
  const nd::BlockData visible = nd::table_inline::cell_inline_runs(cell);
  auto laid = text_layout::layout_styled_text(visible.text, visible.ranges, false, t, wrap, ts);
  // The lines the cell shows on paper. The editor also makes room for the
  // cell's Markdown source (a long image or link address wraps over many
  // lines); a page only shows the rendered text, so a row is as tall as that.
  std::size_t n = 1;
  if (laid) {
    double visual = 0;
    // A line with k wrap boundaries shows as k + 1 rows. Their total height is then expressed in
    // table line heights: 2 rows of 30 px at a line height of 20 make n = 3. Surplus lines are
    // padded with empty ones at the end, and values of a million or more leave n at 1.
    for (const pt::Line& line : laid->lines) visual += static_cast<double>(line->wrap_boundaries.size() + 1);
    const double rendered = std::ceil(visual * laid->line_height() / std::max(t.line_height, 1.0f));
    if (rendered > 1 && rendered < 1e6) n = static_cast<std::size_t>(rendered);
  }
  // The visual lines of the cell layout (as text_layout::line_ranges gives
  // them, without laying the cell out again).
  std::vector<text_layout::VisualLine> lines;
  // When the layout fails, the whole text becomes a single line of width 0, so the cell still
  // shows its content.
  if (!visible.text.empty() && !laid) lines.push_back({0, visible.text.size(), 0, 0});
  if (!visible.text.empty() && laid) {
    const float lh = laid->line_height() > 0 ? laid->line_height() : t.line_height;
    std::size_t base = 0;
    for (const pt::Line& line : laid->lines) {
      std::size_t prev = 0;
      auto emit = [&](std::size_t idx) {
        // At a wrap boundary one index stands for two places. Upstream picks the end of the row
        // being closed, not the start of the next, and so gives the row's width.
        const auto pos = line->position_for_index(idx, lh, pt::Affinity::Upstream);
        const float x = pos ? pos->x : 0;
        // Only the first row of a hard line can start away from 0, and that start is taken off the
        // caret position to leave the pure width.
        const float first = prev == 0 ? line->first_line_x : 0;
        lines.push_back({base + prev, base + idx, std::max(x - first, 0.0f), first});
        prev = idx;
      };
      for (std::size_t boundary : line->wrap_boundaries) emit(boundary);
      emit(line->len);
      base += line->len + 1;
    }
  }
  // How far the baseline lies below its usual place, one font size under the top of the line. With
  // ascent 20, descent 8, line height 36, font size 14 and scale 0.75, b is 24 and the offset 7.5
  // points.
  float offset = 0;
  if (laid && (!laid->formulas.boxes.empty() || t.line_height > 2 * t.font_size)) {
    float b = t.font_size;
    if (!laid->lines.empty() && laid->lines.front()) {
      const pt::WrappedLine& l = *laid->lines.front();
      b = l.ascent + (laid->formulas.line_height - l.ascent - l.descent) * 0.5f;
    }
    offset = (b - t.font_size) * scale;
  }
  std::vector<CellLine> out;
  for (const text_layout::VisualLine& vl : lines) {
    // No more lines are given out than the row height was counted for.
    if (out.size() == n) break;
    const std::string_view text = std::string_view(visible.text).substr(vl.start, vl.end - vl.start);
    const std::vector<nd::StyleRange> clipped = clip_ranges(visible.ranges, vl.start, vl.end);
    std::vector<nd::InlineRun> runs =
        split_at_emoji(nd::inline_runs(text, clipped), [](nd::InlineRun& r) -> std::string& { return r.text; });
    std::vector<std::size_t> lengths;
    for (const nd::InlineRun& r : runs) lengths.push_back(r.text.size());
    std::vector<float> widths;
    if (auto m = measure_run_widths(text, clipped, lengths, t, vl.width, ts)) widths = std::move(*m);
    else widths = estimate_run_widths(runs, t);
    CellLine line;
    std::size_t at = vl.start;
    for (std::size_t i = 0; i < runs.size() && i < widths.size(); ++i) {
      PositionedRun p;
      p.width = widths[i] * scale;
      if (laid)
        for (const math_layout::FormulaBox& box : laid->formulas.boxes)
          if (box.start == at && box.end == at + runs[i].text.size()) p.formula = box.formula;
      // The length has to be read before the next line moves the run away. Advancing in bytes
      // keeps the offset in step with the formula boxes.
      at += runs[i].text.size();
      p.run = std::move(runs[i]);
      line.runs.push_back(std::move(p));
    }
    line.baseline_offset = offset;
    // The width of the row comes from the layout, not from the sum of the runs; cell_x uses it to
    // align the line.
    line.width = vl.width * scale;
    out.push_back(std::move(line));
  }
  while (out.size() < n) out.emplace_back();
  return out;
}

}  // namespace table

// Widths and the baseline offset in the line are already in points, so only font sizes and formula
// measures are scaled here. Lines are drawn from left to right, starting at x, with y as the
// baseline before the offset.
void draw_cell_line(const table::CellLine& line, std::vector<PageOp>& ops, const RoleTypography& t, float scale,
                    float x, float y) {
  const float b = y - line.baseline_offset;
  const float size = t.font_size * scale;
  for (const table::PositionedRun& r : line.runs) {
    if (r.formula) {
      const nuv_math::RenderedFormula& f = *r.formula;
      ops.push_back(SvgOp{f.svg, x, b + (f.baseline - f.height) * scale, f.width * scale, f.height * scale});
    } else {
      if (r.run.code) ops.push_back(RectOp{0.95f, std::nullopt, x, b - 0.15f * size, r.width, 1.2f * size});
      const float total = static_cast<float>(std::max<std::size_t>(char_count(r.run.text), 1));
      // A separate pen moves through the emoji stretches, so x still marks the start of the run
      // when the strikethrough is drawn.
      float sx = x;
      for (const EmojiStretch& part : split_emoji_runs(r.run.text)) {
        if (!part.text.empty()) {
          TextOp op;
          op.text = std::string(part.text);
          op.font_family = part.emoji ? std::string(kEmojiFamily) : t.font_family;
          op.size = size;
          op.bold = t.font_weight >= 600 || r.run.bold;
          op.italic = r.run.italic || t.italic;
          op.color = r.run.code ? kInlineCodeColor : kCellTextColor;
          op.x = sx;
          op.y = b;
          ops.push_back(std::move(op));
        }
        sx += r.width * static_cast<float>(char_count(part.text)) / total;
      }
      if (r.run.strikethrough)
        ops.push_back(LineOp{x, b + 0.38f * size, x + r.width, b + 0.38f * size, 0.8f * scale, 0.35f});
    }
    x += r.width;
  }
}

// ---- The driver ----

std::expected<LaidOutDocument, std::string> layout_pages(const PageLayoutInput& in, pt::TextSystem& ts) {
  // Every image must load before anything is drawn.
  std::set<std::string> seen;
  for (const nd::BlockData& b : in.blocks) {
    // A source used several times is loaded once in this pass. The error therefore names the
    // alternative text of its first use.
    if (b.block_type.kind != K::Image || !seen.insert(b.block_type.src()).second) continue;
    auto image = load_export_image(b.block_type.src(), in.document_folder);
    if (image) continue;
    const std::string_view alt = detail::trim_unicode(b.text);
    const std::string label = alt.empty() ? "Image unavailable" : "Image unavailable: " + std::string(alt);
    return std::unexpected("PDF/Print stopped: " + label + ". " + image.error() +
                           ". Save remote images locally or repair the image link, then retry.");
  }

  // The values follow the order in which Layout declares its members, so moving a member means
  // changing this line too.
  Layout L{in, ts, page_geometry(in.paper, in.margins), {}, {}, {}, nullptr, 0, 0};
  // The casts carry only the number across, so the two enums have to give the same value to the
  // same choice. The same holds for the margin preset.
  L.paper.paper = static_cast<rps::Paper>(in.paper.kind);
  L.paper.custom_width = in.paper.custom_width;
  L.margins.preset = static_cast<rps::MarginPreset>(in.margins.preset);
  L.margins.left = in.margins.custom_left;
  L.margins.right = in.margins.custom_right;

  std::map<std::size_t, std::string> slugs;
  for (const nd::HeadingOutlineEntry& e : nd::table_of_contents::heading_outline(in.blocks))
    slugs.emplace(e.block_index, e.slug);
  std::map<std::size_t, TableFacts> tables;
  std::map<std::size_t, std::vector<highlight::HighlightSpan>> spans;
  // Highlights each code block at most once, even when it is cut over many pages. References into
  // a std::map stay valid while other entries are added, so the result can be returned by
  // reference.
  auto spans_of = [&](std::size_t index) -> const std::vector<highlight::HighlightSpan>& {
    auto it = spans.find(index);
    if (it == spans.end())
      it = spans.emplace(index, code_spans(in.blocks[index].block_type, in.blocks[index].text)).first;
    return it->second;
  };
  // Works out widths and typography from all rows of the table, whichever piece asks first. The
  // reference returned stays valid while row_heights of the same entry is filled in later.
  auto facts_of = [&](std::size_t index) -> const TableFacts& {
    auto it = tables.find(index);
    if (it != tables.end()) return it->second;
    const nd::BlockData& block = in.blocks[index];
    const nd::BlockType& type = block.block_type;
    TableFacts f;
    f.widths = nd::table_layout::column_widths(type.headers(), type.rows(), L.g.table_width_budget_px);
    f.typography = math_layout::table_typography(
        document_style::role_typography(in.style, document_style::StyleRole::Table), type.headers(), type.rows());
    return tables.emplace(index, std::move(f)).first->second;
  };

  for (const std::vector<ExportPageItem>& items : in.pages) {
    LaidOutPage page;
    // Points into the local page, which is moved into the document only after its last item is
    // drawn. The page number is the count of finished pages, so links and anchors of this page
    // carry its index.
    L.ops = &page.ops;
    L.page = L.doc.pages.size();
    L.cursor = L.g.body_top_pt;
    for (const ExportPageItem& item : items) {
      std::expected<void, std::string> drawn;
      if (auto* blk = std::get_if<ExportPageItem::Block>(&item.value)) {
        // An index beyond the document is passed over without an error here and for code lines,
        // while a table piece with such an index stops the layout.
        if (blk->block_index >= in.blocks.size()) continue;
        BlockToDraw b;
        b.block = in.blocks[blk->block_index];
        auto slug = slugs.find(blk->block_index);
        if (slug != slugs.end()) b.anchor = slug->second;
        const K kind = b.block.block_type.kind;
        if (kind == K::FencedCodeBlock || kind == K::CodeBlock) b.highlight_spans = spans_of(blk->block_index);
        if (kind == K::Mermaid) drawn = L.draw_mermaid(b);
        else if (kind == K::HorizontalRule) L.draw_rule(b);
        else if (kind == K::Image) drawn = L.draw_image(b);
        else if (kind == K::Table) drawn = L.draw_table(b, facts_of(blk->block_index).typography);
        else drawn = L.draw_text_block(b);
      } else if (auto* code = std::get_if<ExportPageItem::CodeLines>(&item.value)) {
        if (code->block_index >= in.blocks.size()) continue;
        BlockToDraw b;
        // Only the type and the text of the piece are set; the style ranges stay empty, as code is
        // drawn from highlight spans.
        b.block.block_type = in.blocks[code->block_index].block_type;
        b.block.text = code->text;
        b.first = code->chunk_index == 0;
        b.last = code->last;
        // The spans are cut from those of the whole block, so a comment or string that began on an
        // earlier page keeps its colour.
        b.highlight_spans = highlight::spans_in_range(spans_of(code->block_index), code->start, code->end);
        drawn = L.draw_text_block(b);
      } else {
        std::size_t index = 0, fragment = 0, first_row = 0, end_row = 0;
        std::optional<std::pair<std::size_t, std::size_t>> lines;
        if (auto* tr = std::get_if<ExportPageItem::TableRows>(&item.value)) {
          index = tr->block_index, fragment = tr->fragment_index, first_row = tr->first_row, end_row = tr->end_row;
        } else {
          const auto& tl = std::get<ExportPageItem::TableRowLines>(item.value);
          index = tl.block_index, fragment = tl.fragment_index, first_row = tl.first_row, end_row = tl.end_row;
          lines = std::pair{tl.first_line, tl.end_line};
        }
        if (index >= in.blocks.size() || in.blocks[index].block_type.kind != K::Table)
          return std::unexpected(std::string(kNotATable));
        const nd::BlockData& source = in.blocks[index];
        const auto& rows = source.block_type.rows();
        const TableFacts& facts = facts_of(index);
        BlockToDraw b;
        // Both ends of the row range are clamped, so the iterators stay inside the table and never
        // cross. With 10 rows, the range 8..12 gives rows 8 and 9, and a start beyond the table
        // gives a piece with only the header.
        b.block.block_type = nd::BlockType::table(
            source.block_type.headers(),
            std::vector<std::vector<std::string>>(
                rows.begin() + static_cast<std::ptrdiff_t>(std::min(first_row, rows.size())),
                rows.begin() + static_cast<std::ptrdiff_t>(std::min(std::max(first_row, end_row), rows.size()))),
            source.block_type.alignments());
        b.first = fragment == 0;
        b.last = end_row == rows.size();
        if (lines && b.last && first_row < rows.size()) {
          // A split row ends here only when its last line is in this piece.
          auto& heights = tables[index].row_heights;
          // Measuring all rows is costly, so it happens at most once per table unless the result
          // is empty, and only for tables with a split final row.
          if (heights.empty()) {
            const text_layout::BlockSource src{source.block_type, source.text, source.ranges, in.style, false, false, {}};
            heights = text_layout::table_row_heights(src, source.block_type.headers(), rows, L.paper, L.margins, ts)
                          .row_heights;
          }
          const float lh = facts.typography.line_height;
          const float h = first_row < heights.size() ? heights[first_row] : 0.0f;
          b.last = lh > 0 && static_cast<std::size_t>(std::max(std::lround((h - 9) / lh), 0L)) == lines->second;
        }
        b.column_widths = facts.widths;
        b.first_row = first_row;
        b.end_row = end_row;
        b.lines = lines;
        drawn = L.draw_table(b, facts.typography);
      }
      if (!drawn) return std::unexpected(drawn.error());
    }
    L.doc.pages.push_back(std::move(page));
    // Shapings of earlier pages are not asked for again: let the text
    // system drop them, so a long document does not hold all its lines.
    ts.end_frame();
  }
  // A document without pages still gives one blank page, so the writer has something to put out.
  if (L.doc.pages.empty()) L.doc.pages.emplace_back();

  L.doc.title = title_of(in);
  L.doc.header = std::string(detail::trim_unicode(in.header));
  L.doc.footer = std::string(detail::trim_unicode(in.footer));
  L.doc.font_family = in.style.font_family;
  L.doc.page_width_mm = L.g.width_mm;
  L.doc.page_height_mm = L.g.height_mm;
  L.doc.margin_left_pt = L.g.margin_left_pt;
  L.doc.margin_right_pt = L.g.margin_right_pt;
  L.doc.scale = L.g.scale;
  // The document is a member of L, not a local variable, so a plain return would copy all pages;
  // the move avoids that.
  return std::move(L.doc);
}

std::expected<std::string, std::string> render_pdf(const PageLayoutInput& input, pt::TextSystem& text_system,
                                                   const FontLocator& locate) {
  auto laid = layout_pages(input, text_system);
  // A layout failure is passed on unchanged, and write_pdf is not called.
  if (!laid) return std::unexpected(laid.error());
  return write_pdf(*laid, PdfPageTexts{input.header, input.footer, input.style.font_family}, locate);
}

}  // namespace export_print
