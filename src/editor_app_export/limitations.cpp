// What an output cannot carry over from the Markdown document: the notes of
// each output key, and the dialog that asks whether to go on with them.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <utility>
#include <optional>
#include <set>
#include <variant>

#include "editor_app_export/export_app.h"
#include "export/math_export.h"
#include "export/pdf_links.h"
#include "nuv_document/alignment.h"
#include "nuv_document/lib.h"
#include "nuv_document/source_edit.h"
#include "nuv_document/table_inline.h"
#include "platform/markdown/markdown.h"
#include "platform/text/font_files.h"
#include "platform/unicode/unicode.h"

namespace nuv::editor_app::export_print {

namespace {

namespace nd = nuv_document;
namespace md = platform::markdown;
using Kind = nd::BlockType::Kind;

// The texts below are complete sentences that can stand alone in the prompt. Each is added at most
// once per export, however many places in the document cause it.
constexpr std::string_view kPdfLinksNote =
    "PDF preserves the text of links to local files or unsupported URL schemes, but their clickable actions are not "
    "preserved. HTTP(S), mailto and same-document heading links remain supported.";
constexpr std::string_view kFootnotesNote =
    "Footnotes are exported as ordinary text in this format. Native Office footnotes and navigation between "
    "references and definitions are not preserved; retain the Markdown source or choose PDF, HTML or EPUB.";
constexpr std::string_view kRawHtmlNote =
    "Raw HTML has no equivalent visual representation in this output; its HTML behavior and layout will not be "
    "preserved.";
// This note and the one on containers get " First at line N" appended, so they must end with a
// full stop and no space.
constexpr std::string_view kSourceOnlyNote =
    "Source-only Markdown ranges have no visual export model. They may be omitted or normalized; retain the "
    "Markdown source.";
constexpr std::string_view kFlatContainersNote =
    "This export uses a flat block model for containers. List numbering, nesting, quote grouping and spacing may "
    "differ from the source.";
constexpr std::string_view kInlineImagesNote =
    "Inline images are represented by alt text in this output; their image bytes are not embedded. Keep the source "
    "or choose HTML/NUV Package.";
constexpr std::string_view kRemoteHtmlNote =
    "Remote images remain external links in HTML. The output needs network access and the remote content can "
    "change.";
constexpr std::string_view kRemoteEpubNote =
    "Remote inline images remain external links in EPUB; network images need access and remote content can change. "
    "Local inline images are bundled.";
constexpr std::string_view kHeaderFooterNote =
    "This export does not include the document header and footer text. Choose PDF or Print to retain them.";
constexpr std::string_view kHtmlStyleNote =
    "HTML uses its export stylesheet rather than the document typography and custom style roles. Choose PDF/Print "
    "for page appearance or NUV Package to retain editable styles.";
constexpr std::string_view kEpubStyleNote =
    "EPUB uses reflowable export styles. Custom document style roles and fixed-page geometry are not retained.";

// The list of scripts is placed between this and the tail, so it ends with a space and the tail
// starts with the full stop.
constexpr std::string_view kMissingFontsLead =
    "No installed font has some characters of this document, so they are drawn as empty boxes: ";
constexpr std::string_view kMissingFontsTail = ". Install a font for them to see them in this output.";

// The writing system a character belongs to, by its block, for telling the
// user which text has no font (empty when it is none of these).
std::string script_name(char32_t c) {
  // Both ends are inclusive.
  struct Range {
    char32_t first, last;
    std::string_view name;
  };
  // The ranges do not overlap, so their order does not affect the result. Several share a name,
  // such as the three Korean ones, so callers have to remove repeated names themselves.
  static constexpr Range kRanges[] = {
      {0x0370, 0x03FF, "Greek"},       {0x0400, 0x052F, "Cyrillic"},   {0x0530, 0x058F, "Armenian"},
      {0x0590, 0x05FF, "Hebrew"},      {0x0600, 0x06FF, "Arabic"},     {0x0700, 0x074F, "Syriac"},
      {0x0750, 0x077F, "Arabic"},      {0x0780, 0x07BF, "Thaana"},     {0x0900, 0x097F, "Devanagari"},
      {0x0980, 0x09FF, "Bengali"},     {0x0A00, 0x0A7F, "Gurmukhi"},   {0x0A80, 0x0AFF, "Gujarati"},
      {0x0B00, 0x0B7F, "Odia"},        {0x0B80, 0x0BFF, "Tamil"},      {0x0C00, 0x0C7F, "Telugu"},
      {0x0C80, 0x0CFF, "Kannada"},     {0x0D00, 0x0D7F, "Malayalam"},  {0x0D80, 0x0DFF, "Sinhala"},
      {0x0E00, 0x0E7F, "Thai"},        {0x0E80, 0x0EFF, "Lao"},        {0x0F00, 0x0FFF, "Tibetan"},
      {0x1000, 0x109F, "Myanmar"},     {0x10A0, 0x10FF, "Georgian"},   {0x1100, 0x11FF, "Korean"},
      {0x1200, 0x139F, "Ethiopic"},    {0x13A0, 0x13FF, "Cherokee"},   {0x1780, 0x17FF, "Khmer"},
      {0x1800, 0x18AF, "Mongolian"},   {0x2E80, 0x2FDF, "Chinese, Japanese or Korean"},
      {0x3040, 0x30FF, "Japanese"},    {0x3100, 0x312F, "Bopomofo"},   {0x3130, 0x318F, "Korean"},
      {0x3400, 0x4DBF, "Chinese, Japanese or Korean"},                 {0x4E00, 0x9FFF, "Chinese, Japanese or Korean"},
      {0xA000, 0xA4CF, "Yi"},          {0xAC00, 0xD7AF, "Korean"},     {0xF900, 0xFAFF, "Chinese, Japanese or Korean"},
      {0x1F000, 0x1FAFF, "emoji and symbols"},                         {0x20000, 0x3134F, "Chinese, Japanese or Korean"},
  };
  for (const Range& r : kRanges)
    if (c >= r.first && c <= r.last) return std::string(r.name);
  // Reached for characters in the gaps between the ranges, such as the arrow U+2192;
  // scripts_without_font gathers those under "other characters".
  return {};
}

// The writing systems of the document's characters that no installed font
// has, in the order they first appear.
std::vector<std::string> scripts_without_font(std::string_view text) {
  // The vector keeps the order of first appearance, and the set beside it filters out repeats, so
  // each character is looked up in the fonts once.
  std::vector<char32_t> distinct;
  std::set<char32_t> seen;
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[at]);
    // ASCII is taken as present in some font and is skipped without decoding.
    if (b < 0x80) {
      ++at;
      continue;
    }
    const auto cp = platform::unicode::decode(text, at);
    // When the decoder reports no length, one byte is skipped, otherwise the loop would never end.
    at += cp.length == 0 ? 1 : cp.length;
    const char32_t c = cp.value;
    // These draw no glyph of their own, so a font without them leaves no empty box.
    if (platform::unicode::is_default_ignorable(c) || platform::unicode::is_white_space(c)) continue;
    if (seen.insert(c).second) distinct.push_back(c);
  }
  std::vector<std::string> names;
  std::optional<char32_t> other;  // the first character of no named script
  for (char32_t c : platform::text::characters_without_font(distinct)) {
    std::string name = script_name(c);
    // value_or keeps the first such character as the example; later ones do not replace it.
    if (name.empty()) other = other.value_or(c);
    else if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  }
  // Comes last, wherever the character stood in the text, for example "other characters (such as
  // U+2192)".
  if (other) {
    // "U+", at most eight hex digits and the terminator take 11 bytes, so 16 are enough.
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*other));
    names.push_back(std::string("other characters (such as ") + code + ")");
  }
  return names;
}

// The keys whose Markdown is scanned for losses. "nuvpack" is absent, so a package gets no note
// from the scan, though export_limitations can still add the one on header and footer. "print" is
// a key here without being an export target in the job code.
bool is_scanned_key(std::string_view key) {
  return key == "pdf" || key == "rtf" || key == "docx" || key == "html" || key == "epub" || key == "print";
}

// Folds only A to Z. The sizes are compared first, because std::equal is given no end for b.
bool ascii_iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return low(x) == low(y);
         });
}

// Tells which front matter fields the output carries as metadata. HTML keeps the title and EPUB
// the names in the list; for the other scanned keys the answer is false, so each of their fields
// is named in the note.
bool kept_field(std::string_view key, std::string_view name) {
  static constexpr std::string_view kEpubKept[] = {"title",     "creator",     "author",  "language", "identifier",
                                                   "publisher", "description", "subject", "tags",     "date"};
  if (key == "html") return ascii_iequals(name, "title");
  if (key == "epub") {
    return std::any_of(std::begin(kEpubKept), std::end(kEpubKept), [&](std::string_view k) { return ascii_iequals(name, k); });
  }
  return false;
}

bool has_range(const nd::BlockData& block, nd::InlineStyle::Kind kind) {
  return std::any_of(block.ranges.begin(), block.ranges.end(),
                     [&](const nd::StyleRange& r) { return r.style.kind == kind; });
}

// A URL without a PDF action yields the PdfLinkNone alternative of the variant.
bool link_without_pdf_target(std::string_view url) {
  return std::holds_alternative<::export_print::PdfLinkNone>(::export_print::pdf_link_target(url));
}

bool block_has_unsupported_pdf_link(const nd::BlockData& block) {
  using SK = nd::InlineStyle::Kind;
  // One linked run without a PDF target is enough, so the scan stops at the first.
  auto scan = [](std::string_view text, std::span<const nd::StyleRange> ranges) {
    for (const nd::InlineRun& run : nd::inline_runs(text, ranges)) {
      if (run.link && link_without_pdf_target(*run.link)) return true;
    }
    (void)SK::Link;
    return false;
  };
  // A table holds its content as the Markdown of its cells, so each cell is parsed into text and
  // ranges before the same scan can read it.
  if (block.block_type.kind != Kind::Table) return scan(block.text, block.ranges);
  auto cell = [&](const std::string& markdown) {
    const nd::BlockData parsed = nd::table_inline::cell_inline_runs(markdown);
    return scan(parsed.text, parsed.ranges);
  };
  for (const std::string& h : block.block_type.headers()) {
    if (cell(h)) return true;
  }
  for (const auto& row : block.block_type.rows()) {
    for (const std::string& c : row) {
      if (cell(c)) return true;
    }
  }
  return false;
}

// The 1-based line of an offset.
std::size_t line_of(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// The start of a text as the user wrote it: its first line, shortened.
std::string excerpt(std::string_view text) {
  // For blank text the search returns npos; the minimum turns that into the size, so substr yields
  // an empty view and does not throw.
  text = text.substr(std::min(text.find_first_not_of(" \t\r\n"), text.size()));
  std::string_view line = text.substr(0, text.find_first_of("\r\n"));
  constexpr std::size_t kMax = 60;
  std::string out(line.substr(0, kMax));
  // Never cut inside a UTF-8 sequence.
  while (!out.empty() && line.size() > kMax && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
  // The loop above removes trailing continuation bytes, and this removes the lead byte they
  // belonged to. With a two-byte character on bytes 60 and 61, the cut leaves its lead byte as the
  // last one and 59 bytes remain. A multi-byte character that ends exactly at the cut goes as
  // well.
  if (!out.empty() && line.size() > kMax && (static_cast<unsigned char>(out.back()) & 0xC0) == 0xC0) out.pop_back();
  // The ellipsis marks either a shortened line or further lines after the first. The caller trims
  // blanks off the end, so a mere final newline does not bring one.
  if (line.size() > kMax || line.size() < text.size()) out += "\u2026";
  return "\u201C" + out + "\u201D";
}

// What one pass over the parser events finds in the body. Offsets count from the start of the
// body, so the caller has to add the length of the front matter.
struct BodyScan {
  std::size_t raw_html = 0;
  // Body offset of the first quote or list that starts inside another one
  // (for "html", of the first one at all).
  std::optional<std::size_t> nested;
  // Separate flags because the notes differ: a "data:" image sets only the second one, which EPUB
  // uses, while HTML asks only about http and https.
  bool remote_http_image = false;
  bool remote_or_data_image = false;
};

BodyScan scan_body(std::string_view body, bool top_level_containers) {
  BodyScan scan;
  const md::ParseResult parsed = md::parse(body, md::kTablesOnly);
  std::size_t depth = 0;
  for (const md::Event& ev : parsed.events) {
    // List items are not counted, only lists and quotes. In "> - a" the quote raises the depth to
    // 1, so the list that starts inside it is recorded as nested.
    const bool container = ev.tag == md::Tag::kList || ev.tag == md::Tag::kBlockQuote;
    switch (ev.type) {
      case md::EventType::kStart:
        if (container) {
          // Only the first hit is kept, since the note names one line. With top_level_containers
          // even a list at depth 0 counts.
          if (!scan.nested && (depth >= 1 || top_level_containers)) scan.nested = ev.start;
          ++depth;
        }
        if (ev.tag == md::Tag::kImage) {
          const std::string_view dest = ev.destination;
          if (dest.starts_with("http://") || dest.starts_with("https://")) scan.remote_http_image = true;
          if (dest.starts_with("http://") || dest.starts_with("https://") || dest.starts_with("data:")) {
            scan.remote_or_data_image = true;
          }
        }
        break;
      case md::EventType::kEnd:
        // depth is unsigned, so an end without a matching start must not take it below zero.
        if (container && depth > 0) --depth;
        break;
      case md::EventType::kHtml: {
        // Alignment comments are kept as the blocks' alignment.
        std::string_view line = ev.text;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        if (!nd::alignment::alignment_of_comment_line(line)) ++scan.raw_html;
        break;
      }
      case md::EventType::kInlineHtml:
        // Break tags are understood as line breaks and are not counted as raw HTML.
        if (!nd::is_html_break_tag(ev.text)) ++scan.raw_html;
        break;
      default:
        break;
    }
  }
  return scan;
}

// Whether a source-only stretch holds more than the markers of the quotes
// around the blocks.
bool reads_as_text(std::string_view markdown) {
  // The marker ">" is among the skipped characters, so a stretch like "> >" does not read as text,
  // while "> [a]" does.
  return markdown.find_first_not_of(" \t\r\n\f\v>") != std::string_view::npos;
}

// A top-level node of the container outline that the flat block model
// cannot keep as it stands: an item or quote of two or more parts (or whose
// one part is such), a loose list, a tight list with such an item. Called
// only where no container is nested, so the outline is shallow.
bool flattened_container(const nd::StructureNode& n) {
  using NK = nd::StructureNode::Kind;
  switch (n.kind) {
    case NK::ListItem:
    case NK::Quote:
      // An item with a paragraph and a code block has two parts and counts. An item with a single
      // paragraph does not, because the recursion ends in the default case.
      return n.children().size() >= 2 || (n.children().size() == 1 && flattened_container(n.children().front()));
    case NK::List:
      // A loose list counts whatever its items hold; a tight one only through an item that counts.
      return !n.tight || std::any_of(n.children().begin(), n.children().end(), flattened_container);
    default: return false;
  }
}
// Expects the full source with its front matter, since line numbers are counted from its start.
// The notes come out in the order of the checks below.
std::vector<std::string> scan_export_limitations(std::string_view source, std::string_view key, bool is_docx) {
  std::vector<std::string> notes;
  if (!is_scanned_key(key)) return notes;
  const nd::ParsedDocument parsed = nd::parse_markdown_with_mode(source, nd::kAlignedMode);
  // Only for "pdf": the "print" key does not get this note, as links cannot be clicked on paper.
  if (key == "pdf" && std::any_of(parsed.blocks.begin(), parsed.blocks.end(), block_has_unsupported_pdf_link)) {
    notes.emplace_back(kPdfLinksNote);
  }
  // A definition without a reference, or a reference without a definition, is enough for the note.
  if ((key == "rtf" || key == "docx") &&
      std::any_of(parsed.blocks.begin(), parsed.blocks.end(), [](const nd::BlockData& b) {
        return b.block_type.kind == Kind::FootnoteDefinition || has_range(b, nd::InlineStyle::Kind::FootnoteReference);
      })) {
    notes.emplace_back(kFootnotesNote);
  }
  const std::string_view body = nd::split_front_matter(source).body;
  // The body is the tail of the source: its offsets move by the front matter.
  const std::size_t body_at = source.size() - body.size();
  // For HTML the flag makes a list or quote at the top level count as well, so the container note
  // appears even without nesting.
  const BodyScan scan = scan_body(body, key == "html");
  // Where a note's Markdown is: its first place, and for source-only
  // ranges the start of that text.
  auto first_at = [&](std::size_t offset) { return " First at line " + std::to_string(line_of(source, offset)); };
  // At most one of the two notes is given: raw HTML takes precedence over the source-only ranges.
  if (scan.raw_html > 0) {
    notes.emplace_back(kRawHtmlNote);
  } else if (!parsed.source_only_regions.empty()) {
    // The first range that holds more than quote markers is quoted; bare
    // markers are only placed.
    const nd::SourceOnlyRegion* shown = &parsed.source_only_regions.front();
    for (const nd::SourceOnlyRegion& r : parsed.source_only_regions) {
      if (!reads_as_text(source.substr(r.start, r.end - r.start))) continue;
      shown = &r;
      break;
    }
    std::string_view text = source.substr(shown->start, shown->end - shown->start);
    // Skips leading blanks, so the reported line is the one where the text starts and not the
    // empty line before it.
    const std::size_t lead = std::min(text.find_first_not_of(" \t\r\n\f\v"), text.size());
    // For blank text npos + 1 wraps to 0, which gives an empty view.
    text = text.substr(0, text.find_last_not_of(" \t\r\n\f\v") + 1);
    std::string note = std::string(kSourceOnlyNote) + first_at(shown->start + lead);
    note += reads_as_text(text) ? ": " + excerpt(text) + "." : ".";
    notes.push_back(std::move(note));
  }
  std::optional<std::size_t> flat;
  // Nested containers take precedence. The outline is examined only without them, which is also
  // what keeps the recursion in flattened_container shallow.
  if (scan.nested) {
    flat = *scan.nested + body_at;
  } else {
    for (const nd::StructureNode& n : parsed.structure) {
      if (!flattened_container(n)) continue;
      flat = n.start;
      break;
    }
  }
  if (flat) notes.push_back(std::string(kFlatContainersNote) + first_at(*flat) + ".");
  // HTML and EPUB are left out here; their notes on remote images follow.
  if ((key == "pdf" || key == "rtf" || key == "docx" || key == "print") &&
      std::any_of(parsed.blocks.begin(), parsed.blocks.end(),
                  [](const nd::BlockData& b) { return has_range(b, nd::InlineStyle::Kind::InlineImage); })) {
    notes.emplace_back(kInlineImagesNote);
  }
  if (key == "html" && scan.remote_http_image) notes.emplace_back(kRemoteHtmlNote);
  if (key == "epub" && scan.remote_or_data_image) notes.emplace_back(kRemoteEpubNote);
  if (parsed.front_matter) {
    std::string names;
    for (const nd::FrontMatterField& f : parsed.front_matter->fields) {
      // For HTML with the fields title and author, only author is listed. If each field is kept,
      // the list stays empty and no note is added.
      if (kept_field(key, f.key)) continue;
      if (!names.empty()) names += ", ";
      names += f.key;
    }
    if (!names.empty()) {
      notes.push_back("Authored frontmatter fields are not retained as document metadata in this output: " + names +
                      ". Keep the .nuv.md source or NUV Package.");
    }
    // DOCX is exempt because choose_word_review asks about comments and changes on its own.
    if (!is_docx && (!parsed.front_matter->comments.empty() || !parsed.front_matter->revisions.empty())) {
      notes.push_back("The output contains the current document text, without " +
                      std::to_string(parsed.front_matter->comments.size()) + " comment(s) and " +
                      std::to_string(parsed.front_matter->revisions.size()) +
                      " pending change record(s). Keep the .nuv.md file to retain the review history.");
    }
  }
  return notes;
}

// Finds the formulas that will fall back to text by rendering each one and looking only at whether
// that fails. The set sorts the messages and merges equal ones, so a failing formula used ten
// times gives one note.
std::vector<std::string> formula_export_notes(std::span<const nd::BlockData> blocks, bool raster) {
  std::set<std::string> notes;
  auto scan = [&](std::string_view text, std::span<const nd::StyleRange> ranges) {
    // Tracks where the current run lies in the text. This relies on the runs following one another
    // without gaps.
    std::size_t start = 0;
    for (const nd::InlineRun& run : nd::inline_runs(text, ranges)) {
      const std::size_t end = start + run.text.size();
      for (const nd::StyleRange& r : ranges) {
        // Only a style range that covers exactly this run is considered.
        if (r.range.start != start || r.range.end != end) continue;
        // Empty for ranges that are not math.
        const std::optional<nd::MathSource> source = nd::math_span_source(r, text);
        if (!source) continue;
        auto image = math_export::rasterize_formula(source->tex, source->display, raster);
        if (!image) notes.insert("Formula: " + image.error() + "; exporting LaTeX as text.");
        break;
      }
      start = end;
    }
  };
  for (const nd::BlockData& b : blocks) {
    // Text in code blocks is literal, so nothing in it is treated as a formula.
    if (b.block_type.kind == Kind::FencedCodeBlock || b.block_type.kind == Kind::CodeBlock) continue;
    if (b.block_type.kind == Kind::Table) {
      auto cell = [&](const std::string& markdown) {
        const nd::BlockData parsed = nd::table_inline::cell_inline_runs(markdown);
        scan(parsed.text, parsed.ranges);
      };
      for (const std::string& h : b.block_type.headers()) cell(h);
      for (const auto& row : b.block_type.rows()) {
        for (const std::string& c : row) cell(c);
      }
    } else {
      scan(b.text, b.ranges);
    }
  }
  return {notes.begin(), notes.end()};
}

bool has_role_overrides(const document_style::DocumentStyle& style) {
  return !style.roles.is_empty();
}

}  // namespace

std::vector<std::string> export_limitations(const ExportSnapshot& snapshot, std::string_view key) {
  // The snapshot keeps Markdown and front matter apart; the front matter is put in place first so
  // that line numbers and field names match the combined document.
  const std::string source = nd::source_document::replace_front_matter(snapshot.markdown, snapshot.front_matter);
  std::vector<std::string> notes = scan_export_limitations(source, key, key == "docx");
  const nd::ParsedDocument parsed = nd::parse_markdown_with_mode(source, nd::kAlignedMode);
  // Rendering formulas is costly, so it is done only when the body has something to render.
  const bool has_math = !nd::parse_body_for_export(source, true).empty();
  if (has_math) {
    std::vector<std::string> formula;
    // The Office formats test the raster form and HTML and EPUB the other one, so that a note
    // reflects the rendering that format asks for. PDF and print get no formula notes here.
    if (key == "rtf" || key == "docx") formula = formula_export_notes(parsed.blocks, true);
    if (key == "html" || key == "epub") formula = formula_export_notes(parsed.blocks, false);
    notes.insert(notes.end(), formula.begin(), formula.end());
  }
  if (key == "rtf" || key == "docx" || key == "html" || key == "epub" || key == "nuvpack") {
    std::string_view header = snapshot.header_text, footer = snapshot.footer_text;
    // Header or footer text made only of blanks gives no note.
    auto blank = [](std::string_view s) { return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; };
    if (!blank(header) || !blank(footer)) notes.emplace_back(kHeaderFooterNote);
  }
  if (key == "html" && !snapshot.style.is_default()) notes.emplace_back(kHtmlStyleNote);
  // A style preset or any role override triggers the EPUB note, whereas HTML warns about any style
  // that is not the default.
  if (key == "epub" && (snapshot.style.style_preset || has_role_overrides(snapshot.style))) {
    notes.emplace_back(kEpubStyleNote);
  }
  if (key == "pdf" || key == "print") {
    // The PDF carries the font programs it draws with; text no installed
    // font has comes out as the missing-glyph box.
    if (const std::vector<std::string> scripts = scripts_without_font(source); !scripts.empty()) {
      std::string note(kMissingFontsLead);
      // Joins the names with commas, for example "Greek, Thai".
      for (std::size_t i = 0; i < scripts.size(); ++i) note += (i ? ", " : "") + scripts[i];
      note += kMissingFontsTail;
      notes.push_back(std::move(note));
    }
    // unique removes only neighbours that are equal, so sorting has to come first. As a result PDF
    // and print show their notes alphabetically, while other outputs keep the order of the checks.
    std::sort(notes.begin(), notes.end());
    notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
  }
  return notes;
}

namespace {

// The application's export prompts, one at a time: a prompt waits until the
// ones before it are answered, so that two exports never show their
// questions side by side.
struct PromptPlace {
  bool held = false;       // this prompt has the turn
  bool abandoned = false;  // its flow ended before it got the turn
};

// Kept as an application global, so prompts from different windows share one line. Waiting entries
// exist only while open is true, and open stays true during a hand-over, so a newcomer cannot slip
// in ahead of those waiting.
struct ExportPromptLine {
  bool open = false;
  std::deque<std::pair<ui::TaskCompleter<void>, std::shared_ptr<PromptPlace>>> waiting;
};

// One prompt's place in the line, from before it waits until it is answered
// or its flow is dropped; then the next waiting prompt takes the turn.
class PromptTurn {
 public:
  // Takes the turn at once when the line is free, and its wait is then already complete; otherwise
  // it joins the end of the queue. The place is shared because the queue entry can outlive this
  // object.
  explicit PromptTurn(ui::App& app) : app_(app), place_(std::make_shared<PromptPlace>()) {
    if (!app.has_global<ExportPromptLine>()) app.set_global(ExportPromptLine{});
    ExportPromptLine& line = app.global<ExportPromptLine>();
    if (!line.open) {
      line.open = true;
      place_->held = true;
      wait_ = ui::Task<void>::ready();
      return;
    }
    auto [task, completer] = ui::make_task_completer<void>();
    line.waiting.emplace_back(std::move(completer), place_);
    wait_ = std::move(task);
  }
  // A copy would hand the turn on a second time when destroyed.
  PromptTurn(const PromptTurn&) = delete;
  PromptTurn& operator=(const PromptTurn&) = delete;
  // A prompt dropped while still waiting only marks its place, and its entry stays queued until it
  // is skipped. With A showing and B and C waiting, if B is dropped, A's end passes over B and
  // gives the turn to C.
  ~PromptTurn() {
    if (!place_->held) {
      place_->abandoned = true;
      return;
    }
    // The global may already be gone, in which case there is no one to hand the turn to.
    ExportPromptLine* line = app_.try_global<ExportPromptLine>();
    if (!line) return;
    while (!line->waiting.empty()) {
      // The entry is moved out and removed before it is completed, so the queue is already
      // consistent if the next prompt resumes at once.
      auto [next, place] = std::move(line->waiting.front());
      line->waiting.pop_front();
      if (place->abandoned || next.is_cancelled()) continue;
      // Must be set before completing: if the next flow is dropped before it resumes, its
      // destructor then sees that it holds the turn and passes it on. Otherwise the line would
      // stay open for good.
      place->held = true;
      next.complete();
      return;
    }
    // No one is left waiting, so the next prompt can start without queuing.
    line->open = false;
  }
  // Completes once this prompt may show.
  ui::Task<void> wait() { return std::move(wait_); }

 private:
  // Used again in the destructor, so the app must outlive each turn.
  ui::App& app_;
  std::shared_ptr<PromptPlace> place_;
  // Moved out by wait(), which can therefore be called only once.
  ui::Task<void> wait_;
};

}  // namespace

ui::Task<bool> confirm_export_limitations(ui::App& app, std::vector<std::string> notes) {
  // Without notes there is nothing to ask, so no turn is taken and other prompts are not held up.
  if (notes.empty()) co_return true;
  // Lives in the coroutine frame, so the turn is passed on when the answer is returned and also
  // when the task is dropped halfway.
  PromptTurn turn(app);
  auto waiting = turn.wait();  // awaited from a local (GCC 12)
  co_await std::move(waiting);
  std::string text;
  for (const std::string& n : notes) {
    if (!text.empty()) text += "\n\n";
    text += n;
  }
  text += "\n\n";
  text += kContinueQuestion;
  ui::MessageOptions options;
  options.level = ui::MessageLevel::Warning;
  options.title = std::string(kReviewLimitationsTitle);
  options.text = std::move(text);
  // The answer is an index into this list, so the order is tied to the test below.
  options.buttons = {"OK", "Cancel"};
  std::optional<std::size_t> answer = co_await app.dialogs().message(0, std::move(options));
  // Only OK continues. A prompt closed without an answer counts as a refusal.
  co_return answer && *answer == 0;
}

}  // namespace nuv::editor_app::export_print

namespace nuv::editor_app::export_print {

// The front matter is taken by value because the coroutine suspends and must not depend on the
// caller's copy.
ui::Task<WordReviewChoice> choose_word_review(ui::App& app, nuv_document::FrontMatter front_matter) {
  if (front_matter.comments.empty() && front_matter.revisions.empty()) co_return WordReviewChoice::PreserveReview;
  // A turn of its own, separate from that of the limitation prompt, so a prompt of another export
  // may be shown between the two questions of one job.
  PromptTurn turn(app);
  auto waiting = turn.wait();  // awaited from a local (GCC 12)
  co_await std::move(waiting);
  ui::MessageOptions options;
  options.level = ui::MessageLevel::Info;
  options.title = "Export Word review";
  options.text = "This document contains " + std::to_string(front_matter.comments.size()) + " comment(s) and " +
                 std::to_string(front_matter.revisions.size()) +
                 " pending change(s).\n\nPreserve review exports supported paragraph comments and changes as native "
                 "Word review. Tables, images and changes to paragraph type/alignment cannot carry review yet. "
                 "Unsupported mappings stop the export.\n\nFinal text exports current content without comments or "
                 "pending changes. The NUV source stays unchanged.";
  // The position of each button is the number compared below, so both must change together.
  options.buttons = {"Preserve review", "Final text", "Cancel"};
  std::optional<std::size_t> answer = co_await app.dialogs().message(0, std::move(options));
  if (answer == std::size_t{0}) co_return WordReviewChoice::PreserveReview;
  if (answer == std::size_t{1}) co_return WordReviewChoice::FinalText;
  // Reached for the third button and also when there is no answer, since an empty optional equals
  // neither index.
  co_return WordReviewChoice::Cancel;
}

}  // namespace nuv::editor_app::export_print
