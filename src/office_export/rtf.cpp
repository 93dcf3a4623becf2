/*
 * Writes a document as one RTF string: a header with fonts, page size and colours, then a group
 * for each block, then the closing brace. write_rtf settles the page geometry and the pictures
 * first, so a failure there returns before any text is built. Block text passes through
 * write_inline_runs or append_code, and both rely on append_escaped to keep braces, backslashes
 * and non-ASCII characters from breaking the output. Tables leave the block's paragraph group
 * early and write their rows as groups of their own.
 */
#include "office_export/rtf.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "export/math_export.h"
#include "nuv_document/lib.h"
#include "nuv_document/table_inline.h"
#include "nuv_document/table_layout.h"
#include "office_export/pictures.h"
#include "platform/image/image.h"

namespace office_export::rtf {

namespace nd = nuv_document;
using Kind = nd::BlockType::Kind;

namespace {

struct Rgb {
  int r, g, b;
};
// The order matters: write_rtf emits these entries as the colour table, and colour_number returns
// the index plus one as the table number. Both sides must use this same array.
constexpr std::array<Rgb, 7> kColours = {{{109, 40, 217},
                                          {22, 101, 52},
                                          {100, 116, 139},
                                          {154, 52, 18},
                                          {14, 116, 144},
                                          {29, 78, 216},
                                          {157, 23, 77}}};

// Colour table number of a token kind (0: none).
int colour_number(highlight::TokenKind kind) {
  // The colour is packed as 0xRRGGBB: 0x6D28D9 splits into 109, 40 and 217, the first entry, and
  // gives 1. A colour that is not in the table gives 0, and its text is written without a colour.
  auto colour = highlight::token_colour(kind);
  if (!colour) return 0;
  const int r = static_cast<int>(*colour >> 16), g = static_cast<int>((*colour >> 8) & 0xFF),
            b = static_cast<int>(*colour & 0xFF);
  for (std::size_t i = 0; i < kColours.size(); ++i)
    if (kColours[i].r == r && kColours[i].g == g && kColours[i].b == b) return static_cast<int>(i) + 1;
  return 0;
}

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would not end.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = s.find(from, at)) != std::string::npos) {
    s.replace(at, from.size(), to);
    at += to.size();
  }
}

// With line breaks on, a line holds 64 bytes, or 128 digits: 130 bytes give lines of 128, 128 and
// 4 digits. Reading the bytes as unsigned keeps both digit indexes between 0 and 15.
void append_hex(std::string& out, std::string_view bytes, bool lines) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out.reserve(out.size() + bytes.size() * 2 + bytes.size() / 64 + 2);
  std::size_t i = 0;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
    if (lines && ++i % 64 == 0) out += '\n';
  }
  if (lines && i % 64 != 0) out += '\n';
}

// Justified and unset alignments fall to the default and are written as left; table cells use the
// same mapping.
const char* rtf_alignment(nd::BlockAlignment a) {
  switch (a) {
    case nd::BlockAlignment::Center: return "\\qc";
    case nd::BlockAlignment::Right: return "\\qr";
    default: return "\\ql";
  }
}

// The destination is escaped here, but the result must be finished RTF: callers pass either
// escaped text or a whole picture group.
void append_field(std::string& out, std::string_view destination, std::string_view result) {
  out += "{\\field{\\*\\fldinst{HYPERLINK \"";
  append_escaped(out, destination);
  out += "\"}}{\\fldrslt ";
  out += result;
  out += "}}";
}

void append_code(std::string& out, const nd::BlockData& block) {
  std::string_view code = block.text;
  auto result = highlight_code_block(block.block_type, code);
  // Just the text inside a span is written, so the spans must cover plain code as well as coloured
  // tokens. Text left out of them would be missing from the document.
  for (const highlight::HighlightSpan& s : highlight::fill_span_gaps(code.size(), result_spans(result))) {
    if (s.end > code.size() || s.start >= s.end) continue;
    std::string text = nd::plain_status_symbols(code.substr(s.start, s.end - s.start));
    const int colour = colour_number(s.kind);
    if (colour) {
      out += "{\\cf" + std::to_string(colour) + " ";
      append_escaped(out, text);
      out += "}";
    } else {
      append_escaped(out, text);
    }
  }
}

}  // namespace

void append_escaped(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      // The space after \tab and \line ends the control word and is consumed by the reader.
      // Without it, a tab followed by "le" would read as the control word \table.
      switch (b) {
        case '\t': out += "\\tab "; break;
        case '\n': out += "\\line "; break;
        case '\\': out += "\\\\"; break;
        case '{': out += "\\{"; break;
        case '}': out += "\\}"; break;
        default: out += static_cast<char>(b);
      }
      ++i;
      continue;
    }
    Utf8Char c = decode_utf8(text, i);
    // The loop moves on by the decoded length, so it relies on decode_utf8 reporting at least one
    // byte.
    i += c.length;
    auto unit = [&](std::uint32_t u) {
      const int value = u >= 0x8000 ? static_cast<int>(u) - 65536 : static_cast<int>(u);
      out += "\\u" + std::to_string(value) + "?";
    };
    // Characters above U+FFFF need a surrogate pair. U+1F600 leaves v = 0xF600, which gives 0xD83D
    // and 0xDE00, written as -10179 and -8704.
    if (c.value > 0xFFFF) {
      const std::uint32_t v = static_cast<std::uint32_t>(c.value) - 0x10000;
      unit(0xD800 + (v >> 10));
      unit(0xDC00 + (v & 0x3FF));
    } else {
      unit(static_cast<std::uint32_t>(c.value));
    }
  }
}

std::string escape_text(std::string_view text) {
  std::string out;
  append_escaped(out, text);
  return out;
}

// Formula runs become inline PNG pictures and the rest escaped text. Both can be wrapped in a
// hyperlink field; the bold, italic, code and strikethrough flags are applied just to text.
std::string write_inline_runs(std::string_view text, std::span<const nd::StyleRange> ranges) {
  std::string out;
  auto runs = prepare_formula_runs(nd::inline_runs(text, ranges), text, ranges, true);
  for (const FormulaRun& fr : runs) {
    const nd::InlineRun& run = fr.run;
    if (fr.formula) {
      const math_export::FormulaImage& f = *fr.formula;
      // The formula's size is treated as points, with a width of at most 360: one 480 wide gets s
      // = 0.75 and a goal width of 360 * 20 = 7200 twips.
      const float s = f.width > 0 ? std::min(360.0f / f.width, 1.0f) : 1.0f;
      // Lowered by the depth below the baseline; a formula whose ink ends
      // above the baseline (a lone "=") is raised instead.
      const float depth = (f.height - f.baseline) * s * 2.0f;
      std::string pict = (depth <= -0.5f ? "{\\up" + std::to_string(to_u32(-depth)) : "{\\dn" + std::to_string(to_u32(depth))) +
                         " {\\pict\\pngblip\\picwgoal" + std::to_string(to_u32(f.width * s * 20.0f)) + "\\pichgoal" +
                         std::to_string(to_u32(f.height * s * 20.0f)) + " ";
      append_hex(pict, f.bytes, false);
      pict += "}}";
      if (run.link)
        append_field(out, *run.link, pict);
      else
        out += pict;
      continue;
    }
    const std::string text_run = nd::plain_status_symbols(run.text);
    const bool group = run.bold || run.italic || run.code || run.strikethrough;
    // The braces confine the formatting to this run; without them \b would stay on for the runs
    // that follow. \f2 is the Courier New entry of the font table.
    if (group) {
      out += "{";
      if (run.bold) out += "\\b ";
      if (run.italic) out += "\\i ";
      if (run.code) out += "\\f2 ";
      if (run.strikethrough) out += "\\strike ";
    }
    if (run.link)
      append_field(out, *run.link, escape_text(text_run));
    else
      append_escaped(out, text_run);
    if (group) out += "}";
  }
  return out;
}

std::expected<std::string, std::string> write_rtf(std::span<const nd::BlockData> blocks,
                                                  const document_style::DocumentStyle& style,
                                                  const ExportPageSetup& page,
                                                  const std::optional<std::string>& document_folder,
                                                  bool adapt_diagrams) {
  auto geometry = page_geometry(page);
  if (!geometry) {
    std::string message = geometry.error();
    replace_all(message, "DOCX", "RTF");
    return std::unexpected(message);
  }
  auto pictures = prepare_pictures(blocks, document_folder, *geometry, adapt_diagrams, style);
  if (!pictures) {
    std::string message = pictures.error();
    replace_all(message, "DOCX", "RTF");
    return std::unexpected(message);
  }
  const std::string family = normalize_font_family(style.font_family);
  // These numbers are positions in the font table written below: 0 Arial, 1 Times New Roman, 2
  // Courier New. Any other family falls back to Arial.
  const int default_font = family == "Serif" ? 1 : family == "Monospace" ? 2 : 0;
  const float twips_per_mm = 1440.0f / 25.4f;
  const std::uint32_t paperw = to_u32(page.paper_width_mm * twips_per_mm);
  const std::uint32_t paperh = to_u32(page.paper_height_mm * twips_per_mm);
  // Margins and the indent are in page-sheet pixels, while the paper is in millimetres. Paper 210
  // mm wide on a sheet of 794 pixels gives about 15 twips per pixel, so a margin of 96 pixels is
  // about 1440 twips, one inch.
  const float twips_per_pixel = page.paper_width_mm * 1440.0f / 25.4f / page.sheet_width;
  const std::uint32_t left = to_u32(page.margin_left * twips_per_pixel);
  const std::uint32_t right = to_u32(page.margin_right * twips_per_pixel);
  const std::uint32_t top = to_u32(page.margin_top * twips_per_pixel);
  const std::uint32_t bottom = to_u32(page.margin_bottom * twips_per_pixel);
  const std::uint32_t text_width = paperw - (left + right);
  const std::uint32_t first_indent = to_u32(
      document_style::role_typography(style, document_style::StyleRole::Paragraph).first_line_indent *
      twips_per_pixel);

  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff" + std::to_string(default_font) +
                    "{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}{\\f2 Courier New;}}\n\\paperw" +
                    std::to_string(paperw) + "\\paperh" + std::to_string(paperh);
  if (paperw > paperh) out += "\\landscape";
  // The lone semicolon is the empty entry 0, the reader's automatic colour. It makes the first
  // listed colour number 1, as colour_number expects.
  out += "\\margl" + std::to_string(left) + "\\margr" + std::to_string(right) + "\\margt" + std::to_string(top) +
         "\\margb" + std::to_string(bottom) + "\n{\\colortbl ;";
  for (const Rgb& c : kColours)
    out += "\\red" + std::to_string(c.r) + "\\green" + std::to_string(c.g) + "\\blue" + std::to_string(c.b) + ";";
  out += "}\n";

  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const nd::BlockData& block = blocks[i];
    const nd::BlockType& type = block.block_type;
    const bool display = math_export::contains_display_math(block);
    // Each block opens its own group and resets paragraph and character formatting, so nothing
    // carries over from the block before. \plain also returns to the \deff font, and \fs24 is 12
    // points, as sizes are in half-points.
    out += "{\\pard\\plain\\fs24 ";
    if (!display && nd::reads_right_to_left(block)) {
      // A right-to-left paragraph starts at the right edge unless centred.
      out += "\\rtlpar";
      out += block.alignment == nd::BlockAlignment::Center ? "\\qc" : "\\qr";
    } else {
      out += display ? "\\qc" : rtf_alignment(block.alignment);
    }
    // This space ends the alignment control word; without it, text starting with a letter would be
    // read as part of that word.
    out += ' ';
    if (type.kind == Kind::Paragraph && !display) out += "\\fi" + std::to_string(first_indent) + " ";
    switch (type.kind) {
      case Kind::Paragraph:
      case Kind::FootnoteDefinition: out += write_inline_runs(block.text, block.ranges); break;
      case Kind::Heading1:
      case Kind::Heading2:
      case Kind::Heading3:
      case Kind::Heading4:
      case Kind::Heading5:
      case Kind::Heading6: {
        // Sizes are in half-points, from 20 points for level 1 down to 10 for level 6. The level
        // indexes the array, so it must stay within 1 to 6.
        static constexpr int kSizes[] = {40, 32, 26, 24, 22, 20};
        out += "\\keepn\\fs" + std::to_string(kSizes[type.heading_level() - 1]) + "\\b ";
        out += write_inline_runs(block.text, block.ranges);
        break;
      }
      case Kind::Blockquote: out += "\\i " + write_inline_runs(block.text, block.ranges); break;
      case Kind::BulletList: out += "\\u8226? " + write_inline_runs(block.text, block.ranges); break;
      case Kind::OrderedList:
        out += std::to_string(type.number.value_or(1)) + ". " + write_inline_runs(block.text, block.ranges);
        break;
      case Kind::TaskList:
        if (type.number) out += std::to_string(*type.number) + ". ";
        out += type.checked ? "[x] " : "[ ] ";
        out += write_inline_runs(block.text, block.ranges);
        break;
      case Kind::FencedCodeBlock:
      case Kind::CodeBlock:
        out += "\\f2 ";
        append_code(out, block);
        break;
      case Kind::HorizontalRule: out += "\\brdrb\\brdrs\\brdrw10\\brsp20 "; break;
      case Kind::Mermaid:
      case Kind::Image: {
        const OfficePicture* picture = nullptr;
        for (const OfficePicture& p : *pictures)
          if (p.block_index == i) picture = &p;
        // prepare_pictures yields one entry for each Mermaid or Image block or fails as a whole,
        // so a missing entry means that the two no longer agree on the block kinds.
        if (!picture) return std::unexpected("RTF visual missing in block " + std::to_string(i + 1));
        auto size = platform::image::dimensions(picture->png);
        if (!size) return std::unexpected("RTF cannot decode prepared PNG: " + size.error());
        // Dividing EMU by 635 gives twips, and the further factor of 100 turns the scale into a
        // percentage. A picture 3810000 EMU wide is 6000 twips at 100 and 4800 for a diagram at
        // 80.
        const std::uint64_t scale = type.kind == Kind::Mermaid ? 80 : 100;
        out += "{\\pict\\pngblip\\picw" + std::to_string(size->first) + "\\pich" + std::to_string(size->second) +
               "\\picwgoal" + std::to_string(picture->width * scale / 63500) + "\\pichgoal" +
               std::to_string(picture->height * scale / 63500) + "\n";
        append_hex(out, picture->png, true);
        out += "}";
        // An image's text is its caption, set on a new line of the same paragraph. A diagram's
        // text is its Mermaid source and is left out.
        if (type.kind == Kind::Image && !block.text.empty())
          out += "\\line " + write_inline_runs(block.text, block.ranges);
        break;
      }
      case Kind::Table: {
        // Rows of two tables in a row would join into one table; an empty
        // paragraph between them keeps them apart.
        if (i > 0 && blocks[i - 1].block_type.kind == Kind::Table) out += "\\par";
        // Closes the group opened for this block, because the rows follow as separate groups.
        out += "}\n";
        const auto& headers = type.headers();
        const auto& rows = type.rows();
        std::vector<float> widths = nd::table_layout::column_widths(headers, rows, static_cast<float>(text_width));
        const std::size_t columns = std::max<std::size_t>(widths.size(), 1);
        // \cellx takes the right edge of a cell, not its width. Widths of 3000.7, 2999.6 and
        // 2999.7 in a text of 9000 give 3000, 5999 and 9000: the last bound keeps the text width,
        // so rounding down does not shorten the table. Without widths there is one column across
        // the whole text.
        std::vector<std::uint32_t> bounds(columns, text_width);
        std::uint32_t running = 0;
        for (std::size_t k = 0; k + 1 < widths.size(); ++k) {
          running += to_u32_floor(widths[k]);
          bounds[k] = running;
        }
        const auto& alignments = type.alignments();
        auto row_text = [&](const std::vector<std::string>& cells, bool header) {
          std::string r = "{\\trowd\\trgaph90\\trleft0";
          if (header) r += "\\trhdr";
          // The cell definitions come before the contents and must match the number of \cell
          // marks, so both loops run over the same column count.
          for (std::size_t k = 0; k < columns; ++k)
            r += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10"
                 "\\cellx" +
                 std::to_string(bounds[k]);
          r += "\n";
          for (std::size_t k = 0; k < columns; ++k) {
            r += "{\\pard\\plain\\intbl\\fs24 ";
            r += k < alignments.size() ? rtf_alignment(alignments[k]) : "\\ql";
            r += ' ';
            if (header) r += "\\b ";
            // A row with too few cells is filled up with empty ones, and cells beyond the column
            // count are dropped.
            if (k < cells.size()) {
              nd::BlockData parsed = nd::table_inline::cell_inline_runs(cells[k]);
              r += write_inline_runs(parsed.text, parsed.ranges);
            }
            r += "\\cell}";
          }
          r += "\\row}\n";
          return r;
        };
        out += row_text(headers, true);
        for (const auto& row : rows) out += row_text(row, false);
        // The paragraph group is already closed, so the shared ending must be skipped; its brace
        // would close the document's outer group too early.
        continue;
      }
    }
    out += "\\par}\n";
  }
  out += "}";
  return out;
}

}  // namespace office_export::rtf
