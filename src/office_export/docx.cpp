/*
 * Builds a DOCX package in memory: block XML, styles, relationships and media, zipped at the end.
 * write_docx checks the page, prepares pictures and plans the numbering, then has the body
 * written, for which docx_block_xml turns a single block into paragraphs, tables or pictures. Text
 * passes through nested splitters, from inline runs to tabs and line breaks to emoji stretches.
 * The state they share is the relationship list, which grows while the body is written and whose
 * size supplies the next id, so the relationships part can be made only after the body.
 */
#include "office_export/docx.h"

#include <cmath>

#include "nuv_document/lib.h"
#include "nuv_document/table_inline.h"
#include "nuv_document/table_layout.h"
#include "office_export/docx_lists.h"
#include "office_export/docx_review.h"

namespace office_export {

namespace nd = nuv_document;
using Kind = nd::BlockType::Kind;

namespace {

constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
constexpr std::string_view kWNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kRNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
// Ends in a slash because the kind of relationship, such as "image" or "styles", is appended to
// it.
constexpr std::string_view kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

constexpr std::string_view kTabRun = "<w:r><w:tab/></w:r>";
constexpr std::string_view kBreakRun = "<w:r><w:br/></w:r>";
// A horizontal rule is an empty paragraph with a bottom border.
constexpr std::string_view kRuleParagraph =
    "<w:p><w:pPr><w:pBdr><w:bottom w:val=\"single\" w:sz=\"6\" w:space=\"1\" w:color=\"808080\"/></w:pBdr>"
    "</w:pPr></w:p>";

// Writes the low 24 bits as six upper-case digits, leading zeros included: 0x00A0FF gives 00A0FF.
// Bits above them are ignored.
void append_hex6(std::string& out, std::uint32_t colour) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 20; shift >= 0; shift -= 4) out += kDigits[(colour >> shift) & 0xF];
}

// The text must hold no tab or line feed that should show as such; append_docx_text_runs takes
// those out first. Formatting is written only when something is set, so plain text carries no
// empty property element.
void append_run(std::string& out, std::string_view text, const RunFormat& f, bool emoji) {
  out += "<w:r>";
  if (f.colour || emoji || f.bold || f.italic || f.code || f.strikethrough) {
    out += "<w:rPr>";
    if (f.colour) {
      out += "<w:color w:val=\"";
      append_hex6(out, *f.colour);
      out += "\"/>";
    }
    if (emoji)
      out +=
          "<w:rFonts w:ascii=\"Apple Color Emoji\" w:hAnsi=\"Apple Color Emoji\" w:eastAsia=\"Apple Color Emoji\" "
          "w:cs=\"Apple Color Emoji\"/>";
    if (f.bold) out += "<w:b/>";
    if (f.italic) out += "<w:i/>";
    if (f.code) out += "<w:rStyle w:val=\"CodeChar\"/>";
    if (f.strikethrough) out += "<w:strike/>";
    out += "</w:rPr>";
  }
  // Without the preserve attribute, spaces at the ends of a run could be lost, and with them the
  // gaps between words where the formatting changes.
  out += "<w:t xml:space=\"preserve\">";
  append_escaped_xml(out, text);
  out += "</w:t></w:r>";
}

// Splits text wherever it changes between emoji and other characters, because the emoji font is
// set for a whole run. "Hi" followed by two emoji gives two runs: "Hi", then both emoji together.
void append_piece(std::string& out, std::string_view piece, const RunFormat& f) {
  std::size_t start = 0;
  bool current = false;
  std::size_t i = 0;
  while (i < piece.size()) {
    unsigned char b = static_cast<unsigned char>(piece[i]);
    bool emoji = false;
    std::size_t len = 1;
    if (b >= 0x80) {
      Utf8Char c = decode_utf8(piece, i);
      emoji = is_emoji(c.value);
      len = c.length;
    }
    // The first character only sets the state; there is nothing before it to write out.
    if (i == 0) {
      current = emoji;
    } else if (emoji != current) {
      append_run(out, piece.substr(start, i - start), f, current);
      start = i;
      current = emoji;
    }
    i += len;
  }
  // The loop writes a stretch when the next one begins, so the last is still pending here. Empty
  // input writes nothing.
  if (start < piece.size()) append_run(out, piece.substr(start), f, current);
}

// Ids and types are written as they are because they come from this code, while targets can be
// links from the document and need escaping. Images are parts inside the package; hyperlinks are
// marked external.
std::string relationships_xml(const nd::FrontMatter& review, const std::vector<DocxRelationship>& rels) {
  std::string out(kXmlDeclaration);
  out += "<Relationships xmlns=\"";
  out += kRelsNs;
  out += "\">";
  auto add = [&](std::string_view id, std::string_view type, std::string_view target, bool external) {
    out += "<Relationship Id=\"";
    out += id;
    out += "\" Type=\"";
    out += kRelType;
    out += type;
    out += "\" Target=\"";
    append_escaped_xml(out, target);
    out += external ? "\" TargetMode=\"External\"/>" : "\"/>";
  };
  // These named ids cannot clash with the numbered ones from next_relationship_id, such as rId1.
  add("rIdStyles", "styles", "styles.xml", false);
  add("rIdNumbering", "numbering", "numbering.xml", false);
  // Follows the same condition as the comments part in write_docx, so the relationship never
  // points to a part that was not added.
  if (!review.comments.empty()) add("rIdComments", "comments", "comments.xml", false);
  for (const DocxRelationship& r : rels) add(r.id, r.image ? "image" : "hyperlink", r.target, !r.image);
  out += "</Relationships>";
  return out;
}

// The id is unique only if the caller adds its entry before asking for another and nothing is ever
// removed: with two entries the next id is rId3, and it stays rId3 until the list grows.
std::string next_relationship_id(const std::vector<DocxRelationship>& rels) {
  return "rId" + std::to_string(rels.size() + 1);
}

// Writes a code block as one sequence of coloured runs with breaks between lines. Highlighting
// covers the whole block at once, so constructs spanning several lines keep their colours, and the
// spans are then cut line by line.
void append_code_runs(std::string& out, const nd::BlockData& block) {
  std::string_view code = block.text;
  // Held in a variable of its own because the spans below point into it.
  auto result = highlight_code_block(block.block_type, code);
  auto spans = result_spans(result);
  std::size_t line_start = 0;
  bool first = true;
  while (line_start < code.size()) {
    std::size_t lf = code.find('\n', line_start);
    std::size_t line_end = lf == std::string_view::npos ? code.size() : lf;
    std::size_t text_end = line_end;
    // The carriage return of a CRLF ending is left out; one at the very end of the code without a
    // line feed stays in the text.
    if (lf != std::string_view::npos && text_end > line_start && code[text_end - 1] == '\r') --text_end;
    // The break goes before each line but the first, so a final line feed adds none: "a\nb\n"
    // gives a, break, b. Empty lines in between keep theirs.
    if (!first) out += kBreakRun;
    first = false;
    std::string_view line = code.substr(line_start, text_end - line_start);
    // Only text inside a segment is written, so stretches without a highlight need segments too.
    // Offsets are relative to the line from here on.
    auto segments = highlight::fill_span_gaps(line.size(), highlight::spans_in_range(spans, line_start, text_end));
    for (const highlight::HighlightSpan& s : segments) {
      if (s.end > line.size() || s.start >= s.end) continue;
      RunFormat f;
      f.colour = highlight::token_colour(s.kind);
      append_docx_text_runs(out, line.substr(s.start, s.end - s.start), f);
    }
    if (lf == std::string_view::npos) break;
    line_start = lf + 1;
  }
}

// The number is passed to docx_paragraph as its style code. Code blocks, table cells and captions
// do not come through here; their callers pass 10, 11 and 1 directly.
int text_style_code(Kind kind) {
  switch (kind) {
    case Kind::Heading1: return 2;
    case Kind::Heading2: return 3;
    case Kind::Heading3: return 4;
    case Kind::Heading4: return 5;
    case Kind::Heading5: return 6;
    case Kind::Heading6: return 7;
    case Kind::Blockquote: return 8;
    case Kind::BulletList:
    case Kind::OrderedList:
    case Kind::TaskList: return 9;
    default: return 0;
  }
}

}  // namespace

// Joiners and variation selectors (U+200D, U+FE0E, U+FE0F) count as emoji, so a sequence built
// with them stays in one run instead of being split between two fonts. ASCII digits do not count,
// even at the start of a keycap sequence.
bool is_emoji(char32_t c) {
  switch (c) {
    case 0x00A9: case 0x00AE: case 0x200D: case 0x203C: case 0x2049: case 0x20E3: case 0x2122: case 0x2139:
    case 0x3030: case 0x303D: case 0x3297: case 0x3299: case 0xFE0E: case 0xFE0F: return true;
    default: break;
  }
  return (c >= 0x2194 && c <= 0x21FF) || (c >= 0x2300 && c <= 0x23FF) || (c >= 0x2600 && c <= 0x27BF) ||
         (c >= 0x2B00 && c <= 0x2BFF) || (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x1FC00 && c <= 0x1FFFD);
}

std::string docx_run(std::string_view text, const RunFormat& format, bool emoji) {
  std::string out;
  append_run(out, text, format, emoji);
  return out;
}

// Tabs and line feeds become elements of their own, and the text between them goes on to
// append_piece. "a\tb" gives a run for a, a tab run and a run for b.
void append_docx_text_runs(std::string& out, std::string_view text, const RunFormat& format) {
  std::size_t start = 0;
  // The start may equal the size after a trailing separator; the empty piece is then skipped and
  // the loop ends.
  while (start <= text.size()) {
    std::size_t sep = text.find_first_of("\t\n", start);
    std::string_view piece = text.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start);
    if (!piece.empty()) append_piece(out, piece, format);
    if (sep == std::string_view::npos) break;
    out += text[sep] == '\t' ? kTabRun : kBreakRun;
    start = sep + 1;
  }
}

std::string docx_text_runs(std::string_view text, const RunFormat& format) {
  std::string out;
  append_docx_text_runs(out, text, format);
  return out;
}

// Turns a paragraph's text and style ranges into runs, adding an entry to rels for each formula
// picture and each linked run. The XML refers to those entries by id, so the same list must go on
// to relationships_xml.
std::string docx_inline_runs(std::string_view text, std::span<const nd::StyleRange> ranges,
                             std::vector<DocxRelationship>& rels) {
  std::string out;
  auto runs = prepare_formula_runs(nd::inline_runs(text, ranges), text, ranges, true);
  for (FormulaRun& fr : runs) {
    const nd::InlineRun& run = fr.run;
    if (fr.formula) {
      const math_export::FormulaImage& f = *fr.formula;
      const std::size_t n = rels.size() + 1;
      const std::string id = "rId" + std::to_string(n);
      const std::string media = "media/math-" + std::to_string(n) + ".png";
      // Formulas wider than 360 points are shrunk to that width with their proportions kept: 720
      // points gives a scale of 0.5. Narrower ones are never enlarged.
      const float scale = f.width > 0 ? std::min(360.0f / f.width, 1.0f) : 1.0f;
      // A point is 12700 of the units used for drawings, so a formula 100 points wide becomes
      // 1270000.
      const std::uint64_t cx = to_u32(f.width * scale * 12700.0f);
      const std::uint64_t cy = to_u32(f.height * scale * 12700.0f);
      std::string drawing = docx_drawing_run(cx, cy, run.text, id);
      // Lowered by the depth below the baseline; a formula whose ink ends
      // above the baseline (a lone "=") is raised instead.
      const float depth = scale * (f.height - f.baseline) * 2.0f;
      // From -0.5 on, the size of the raise rounds to at least 1. Smaller raises round to zero in
      // the other branch.
      const std::string position =
          depth <= -0.5f ? std::to_string(to_u32(-depth)) : "-" + std::to_string(to_u32(depth));
      // Replaces the five characters of the opening <w:r>, so the position properties come first
      // in the run. This relies on docx_drawing_run starting its result with exactly that tag.
      drawing.replace(0, 5, "<w:r><w:rPr><w:position w:val=\"" + position + "\"/></w:rPr>");
      // Moves the picture bytes into the list, from which write_docx stores them. The entry must
      // be added before the link's, since the link takes the number after it.
      rels.push_back(DocxRelationship{id, media, std::move(fr.formula->bytes), true});
      if (run.link) {
        const std::string link_id = "rId" + std::to_string(n + 1);
        rels.push_back(DocxRelationship{link_id, *run.link, std::nullopt, false});
        out += "<w:hyperlink r:id=\"" + link_id + "\">" + drawing + "</w:hyperlink>";
      } else {
        out += drawing;
      }
      continue;
    }
    if (run.hard_break) {
      out += kBreakRun;
      continue;
    }
    RunFormat f{run.bold, run.italic, run.code, run.strikethrough, std::nullopt};
    // Each linked run gets an entry of its own, even when the same target occurs again.
    if (run.link) {
      const std::string id = next_relationship_id(rels);
      rels.push_back(DocxRelationship{id, *run.link, std::nullopt, false});
      out += "<w:hyperlink r:id=\"" + id + "\">";
      append_docx_text_runs(out, run.text, f);
      out += "</w:hyperlink>";
    } else {
      append_docx_text_runs(out, run.text, f);
    }
  }
  return out;
}

// The widths decide the number of cells: a short row is filled up with empty cells, and cells past
// the last width are not written. Missing or unset alignments become left.
std::string docx_table_row(const std::vector<std::string>& cells, bool header,
                           const std::vector<nd::BlockAlignment>& alignments, std::vector<DocxRelationship>& rels,
                           std::span<const std::uint32_t> widths) {
  std::string out = "<w:tr>";
  if (header) out += "<w:trPr><w:tblHeader/></w:trPr>";
  for (std::size_t c = 0; c < widths.size(); ++c) {
    const std::string empty;
    const std::string& cell = c < cells.size() ? cells[c] : empty;
    nd::BlockData parsed = nd::table_inline::cell_inline_runs(cell);
    // Bold is laid over the whole header text as one more range, so it combines with the styles
    // already in the cell.
    if (header && !parsed.text.empty())
      parsed.ranges.edit().push_back(nd::StyleRange{{0, parsed.text.size()}, nd::InlineStyle::of(nd::InlineStyle::Kind::Bold)});
    nd::BlockAlignment align = c < alignments.size() ? alignments[c] : nd::BlockAlignment::Left;
    if (align == nd::BlockAlignment::None) align = nd::BlockAlignment::Left;
    out += "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(widths[c]) + "\" w:type=\"dxa\"/></w:tcPr>";
    std::string_view text = parsed.text;
    std::size_t line_start = 0;
    // Each line of a cell becomes a paragraph. The body runs at least once, so an empty cell still
    // gets the paragraph the format demands in every cell.
    for (;;) {
      std::size_t lf = text.find('\n', line_start);
      std::size_t line_end = lf == std::string_view::npos ? text.size() : lf;
      std::vector<nd::StyleRange> line_ranges;
      for (const nd::StyleRange& r : parsed.ranges) {
        // Ranges are cut to the line and moved to its start. For "ab\ncd" with a range from 1 to
        // 4, the first line gets 1 to 2 and the second 0 to 1. The line feed itself belongs to
        // neither.
        std::size_t s = std::max<std::size_t>(r.range.start, line_start);
        std::size_t e = std::min<std::size_t>(r.range.end, line_end);
        // Empty ranges have no overlap to measure, so they are kept by position, both ends of the
        // line included.
        if (s < e || (r.range.start == r.range.end && r.range.start >= line_start && r.range.start <= line_end)) {
          nd::StyleRange clipped = r;
          clipped.range = {s - line_start, std::max(s, e) - line_start};
          line_ranges.push_back(std::move(clipped));
        }
      }
      out += docx_paragraph(align, 11,
                            docx_inline_runs(text.substr(line_start, line_end - line_start), line_ranges, rels));
      if (lf == std::string_view::npos) break;
      line_start = lf + 1;
    }
    out += "</w:tc>";
  }
  out += "</w:tr>";
  return out;
}

// Takes the content width in twips and sets the grid and the cells from the same list of widths,
// so they agree.
std::string docx_table(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows,
                       const std::vector<nd::BlockAlignment>& alignments, std::vector<DocxRelationship>& rels,
                       std::uint32_t content_width) {
  std::vector<float> computed =
      nd::table_layout::column_widths(headers, rows, static_cast<float>(content_width));
  std::vector<std::uint32_t> widths;
  widths.reserve(computed.size());
  std::uint32_t sum = 0;
  for (float w : computed) {
    widths.push_back(to_u32_floor(w));
    sum += widths.back();
  }
  // Rounding down leaves a remainder, which goes to the last column so that the widths add up to
  // the content width. Three equal columns in 9260 twips are 3086 each, 9258 together, and the
  // last becomes 3088.
  if (!widths.empty()) widths.back() += content_width - sum;
  // A row of a word-processing table needs at least one cell: a table
  // without columns gets one empty column.
  if (widths.empty()) widths.push_back(content_width);
  std::string out =
      "<w:tbl><w:tblPr><w:tblW w:w=\"5000\" w:type=\"pct\"/><w:tblBorders><w:top w:val=\"single\" w:sz=\"4\" "
      "w:color=\"auto\"/><w:left w:val=\"single\" w:sz=\"4\" w:color=\"auto\"/><w:bottom w:val=\"single\" "
      "w:sz=\"4\" w:color=\"auto\"/><w:right w:val=\"single\" w:sz=\"4\" w:color=\"auto\"/><w:insideH "
      "w:val=\"single\" w:sz=\"4\" w:color=\"auto\"/><w:insideV w:val=\"single\" w:sz=\"4\" w:color=\"auto\"/>"
      "</w:tblBorders><w:tblLayout w:type=\"fixed\"/></w:tblPr><w:tblGrid>";
  for (std::uint32_t w : widths) out += "<w:gridCol w:w=\"" + std::to_string(w) + "\"/>";
  out += "</w:tblGrid>";
  out += docx_table_row(headers, true, alignments, rels, widths);
  for (const auto& row : rows) out += docx_table_row(row, false, alignments, rels, widths);
  out += "</w:tbl>";
  return out;
}

// The index must be the block's place in the list given to prepare_pictures, since pictures are
// found by it. Code, pictures, rules and tables return early; other kinds share the text path at
// the end.
std::expected<std::string, std::string> docx_block_xml(std::size_t index, const nd::BlockData& block,
                                                       std::vector<DocxRelationship>& rels,
                                                       std::span<const OfficePicture> pictures,
                                                       std::uint32_t content_width) {
  const Kind kind = block.block_type.kind;
  nd::BlockAlignment align = block.alignment == nd::BlockAlignment::None ? nd::BlockAlignment::Left : block.alignment;
  switch (kind) {
    case Kind::FencedCodeBlock:
    case Kind::CodeBlock: {
      std::string runs;
      append_code_runs(runs, block);
      return docx_paragraph(align, 10, runs);
    }
    case Kind::Mermaid:
    case Kind::Image: {
      const OfficePicture* picture = nullptr;
      for (const OfficePicture& p : pictures)
        if (p.block_index == index) picture = &p;
      // A diagram or image without a prepared picture fails the export instead of leaving a gap in
      // the document.
      if (!picture) return std::unexpected(std::string(kVisualsNotPrepared));
      const std::string id = next_relationship_id(rels);
      // The entry carries no bytes because write_docx stores prepared pictures from their own
      // list. Filling them in here would add the same archive entry twice.
      rels.push_back(DocxRelationship{id, picture->media_name, std::nullopt, true});
      std::string out = docx_picture_paragraph(*picture, id, align);
      if (kind == Kind::Image) {
        std::string_view caption = trim_white(block.text);
        if (!caption.empty()) {
          RunFormat italic;
          italic.italic = true;
          out += docx_paragraph(align, 1, docx_text_runs(caption, italic));
        }
      }
      return out;
    }
    case Kind::HorizontalRule: return std::string(kRuleParagraph);
    case Kind::Table:
      return docx_table(block.block_type.headers(), block.block_type.rows(), block.block_type.alignments(), rels,
                        content_width);
    default: break;
  }
  // Display math centres the whole paragraph, whatever alignment the block has.
  if (math_export::contains_display_math(block)) align = nd::BlockAlignment::Center;
  std::string runs;
  // The checkbox is plain text in front of the content: a checked item with number 3 begins with
  // "3. [x] ".
  if (kind == Kind::TaskList) {
    std::string marker;
    if (block.block_type.number) marker = std::to_string(*block.block_type.number) + ". ";
    marker += block.block_type.checked ? "[x] " : "[ ] ";
    runs = docx_text_runs(marker, RunFormat{});
  }
  runs += docx_inline_runs(block.text, block.ranges, rels);
  return docx_paragraph(align, text_style_code(kind), runs, nd::reads_right_to_left(block));
}

// Writes a paragraph style for each entry of kStyles, then the character style CodeChar that
// append_run refers to. Style sizes are in page pixels, so the page geometry's scale affects them.
std::string docx_styles_xml(const document_style::DocumentStyle& style, const PageGeometry& g) {
  using document_style::StyleRole;
  struct Entry {
    std::string_view id;
    StyleRole role;
  };
  static constexpr Entry kStyles[] = {
      {"Normal", StyleRole::Paragraph},   {"Heading1", StyleRole::Heading1}, {"Heading2", StyleRole::Heading2},
      {"Heading3", StyleRole::Heading3},  {"Heading4", StyleRole::Heading4}, {"Heading5", StyleRole::Heading5},
      {"Heading6", StyleRole::Heading6},  {"Quote", StyleRole::Blockquote}, {"List", StyleRole::List},
      {"Code", StyleRole::Code},          {"TableText", StyleRole::Table}};
  const float ppp = g.points_per_pixel;
  // A negative value becomes 0 through to_u32, so a hanging first line cannot be expressed here.
  auto twips = [&](float px) { return std::to_string(to_u32(px * ppp * 20.0f)); };
  std::string out(kXmlDeclaration);
  out += "<w:styles xmlns:w=\"";
  out += kWNs;
  out += "\">";
  for (const Entry& e : kStyles) {
    auto t = document_style::role_typography(style, e.role);
    std::string font = t.font_family;
    // The three generic names get concrete fonts; other names are passed on, escaped because they
    // end up in attributes.
    if (font == "Serif") font = "Times New Roman";
    else if (font == "Monospace") font = "Courier New";
    else if (font == "System") font = "Arial";
    const std::string escaped = escape_xml(font);
    // Relies on the six heading roles standing next to each other in order in StyleRole.
    const bool heading = e.role >= StyleRole::Heading1 && e.role <= StyleRole::Heading6;
    out += "<w:style w:type=\"paragraph\"";
    if (e.id == "Normal") out += " w:default=\"1\"";
    out += " w:styleId=\"";
    out += e.id;
    out += "\"><w:name w:val=\"";
    out += e.id;
    out += "\"/><w:pPr>";
    // Keeps a heading on the same page as the paragraph after it.
    if (heading) out += "<w:keepNext/>";
    // The line height is a minimum, so lines holding something taller, such as a formula picture,
    // can grow.
    out += "<w:spacing w:before=\"" + twips(t.spacing_before) + "\" w:after=\"" + twips(t.spacing_after) +
           "\" w:line=\"" + twips(t.line_height) + "\" w:lineRule=\"atLeast\"/><w:ind w:firstLine=\"" +
           twips(t.first_line_indent) + "\"/></w:pPr><w:rPr><w:rFonts w:ascii=\"" + escaped + "\" w:hAnsi=\"" +
           escaped + "\" w:cs=\"" + escaped + "\"/>";
    // Font sizes are in half points and never below 1. At the default page scale, 16 pixels give
    // 26, which is 13 points.
    const std::string size = std::to_string(std::max<std::uint32_t>(to_u32(t.font_size * ppp * 2.0f), 1));
    out += "<w:sz w:val=\"" + size + "\"/><w:szCs w:val=\"" + size + "\"/>";
    out += std::string("<w:b w:val=\"") + (t.font_weight >= 600 ? "true" : "false") + "\"/>";
    out += std::string("<w:i w:val=\"") + (t.italic ? "true" : "false") + "\"/>";
    out += "</w:rPr></w:style>";
  }
  out +=
      "<w:style w:type=\"character\" w:styleId=\"CodeChar\"><w:name w:val=\"Code Char\"/><w:rPr><w:rFonts "
      "w:ascii=\"Courier New\" w:hAnsi=\"Courier New\"/></w:rPr></w:style></w:styles>";
  return out;
}

// Runs the steps in the order their results are needed. The first failure returns its message, and
// no partial archive comes out.
std::expected<std::string, std::string> write_docx(std::span<const nd::BlockData> blocks,
                                                   const nd::FrontMatter& review,
                                                   const document_style::DocumentStyle& style,
                                                   const ExportPageSetup& page,
                                                   const std::optional<std::string>& document_folder,
                                                   bool adapt_diagrams) {
  auto geometry = page_geometry(page);
  if (!geometry) return std::unexpected(geometry.error());
  // Must receive the same blocks as write_body below, because pictures are tied to blocks by
  // index.
  auto pictures = prepare_pictures(blocks, document_folder, *geometry, adapt_diagrams, style);
  if (!pictures) return std::unexpected(pictures.error());
  std::vector<DocxRelationship> rels;
  // One plan serves both the body and the numbering part, so the list numbers the paragraphs refer
  // to match those defined there.
  docx_lists::NumberingPlan plan = docx_lists::plan_numbering(blocks);
  const std::uint32_t content_width = geometry->page_width - geometry->margin_left - geometry->margin_right;
  // Fills rels as a side effect. Everything that reads the list has to come after this call.
  auto body = docx_review::write_body(blocks, review, rels, *pictures, content_width, plan);
  if (!body) return std::unexpected(body.error());

  std::string document(kXmlDeclaration);
  document.reserve(body->size() + 1024);
  document += "<w:document xmlns:w=\"";
  document += kWNs;
  document += "\" xmlns:r=\"";
  document += kRNs;
  document += "\"><w:body>";
  document += *body;
  // The section properties with page size and margins must be the last element of the body.
  document += "<w:sectPr><w:pgSz w:w=\"" + std::to_string(geometry->page_width) + "\" w:h=\"" +
              std::to_string(geometry->page_height) + "\"";
  // Only a page wider than it is high is marked landscape; a square one is not.
  if (geometry->page_height < geometry->page_width) document += " w:orient=\"landscape\"";
  document += "/><w:pgMar w:top=\"" + std::to_string(geometry->margin_top) + "\" w:right=\"" +
              std::to_string(geometry->margin_right) + "\" w:bottom=\"" + std::to_string(geometry->margin_bottom) +
              "\" w:left=\"" + std::to_string(geometry->margin_left) + "\"/></w:sectPr></w:body></w:document>";

  // The package's entry point: readers follow this relationship to find the main document part.
  std::string package_rels(kXmlDeclaration);
  package_rels += "\n<Relationships xmlns=\"";
  package_rels += kRelsNs;
  package_rels += "\">\n<Relationship Id=\"rId1\" Type=\"";
  package_rels += kRelType;
  package_rels += "officeDocument\" Target=\"word/document.xml\"/>\n</Relationships>";

  ZipWriter zip;
  std::vector<std::pair<std::string, std::string>> fixed = {
      {"[Content_Types].xml", docx_review::content_types_xml(review)},
      {"_rels/.rels", std::move(package_rels)},
      {"word/document.xml", std::move(document)},
      {"word/numbering.xml", docx_lists::numbering_xml(plan)},
      {"word/_rels/document.xml.rels", relationships_xml(review, rels)},
      {"word/styles.xml", docx_styles_xml(style, *geometry)},
  };
  if (!review.comments.empty()) fixed.emplace_back("word/comments.xml", docx_review::comments_xml(review.comments));
  for (const auto& [name, data] : fixed)
    if (auto ok = zip_add_entry(zip, name, data); !ok) return std::unexpected(ok.error());
  // Targets in the relationships part are relative to the word folder, so the archive names of
  // pictures and formula media get that prefix.
  for (const OfficePicture& p : *pictures)
    if (auto ok = zip_add_entry(zip, "word/" + p.media_name, p.png); !ok) return std::unexpected(ok.error());
  for (const DocxRelationship& r : rels)
    if (r.media)
      if (auto ok = zip_add_entry(zip, "word/" + r.target, *r.media); !ok) return std::unexpected(ok.error());
  return zip_finish(std::move(zip));
}

}  // namespace office_export
