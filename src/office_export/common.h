// What the DOCX, EPUB and RTF writers share: the page setup they are given
// and its validated form, XML escaping, unit conversions, formula runs, code
// highlighting for exports, font-family classification and the ZIP entry
// calls over the platform's in-memory archive writer.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export/math_export.h"
#include "nuv_document/block.h"
#include "nuv_document/lib.h"
#include "nuv_highlight/cache.h"
#include "platform/zip/zip.h"

namespace office_export {

// The page as the export step hands it over: paper in millimetres, the page
// sheet's width and the four margins in page-sheet pixels.
struct ExportPageSetup {
  float paper_width_mm = 210;
  float paper_height_mm = 297;
  float sheet_width = 720;
  float margin_left = 80;
  float margin_right = 80;
  float margin_top = 56;
  float margin_bottom = 56;
};

// The validated page in twips.
struct PageGeometry {
  std::uint32_t page_width = 0;
  std::uint32_t page_height = 0;
  std::uint32_t margin_left = 0;
  std::uint32_t margin_right = 0;
  std::uint32_t margin_top = 0;
  std::uint32_t margin_bottom = 0;
  float points_per_pixel = 0;
  float content_width = 0;  // page-sheet pixels between the side margins
  bool operator==(const PageGeometry&) const = default;
};

inline constexpr std::string_view kNoContentSpace = "DOCX page margins leave no space for document content";

std::expected<PageGeometry, std::string> page_geometry(const ExportPageSetup& page);

// The page's content area in page-sheet pixels (the EPUB writer's diagram
// box): the sheet width less the side margins, and the sheet height (from
// the paper's side ratio) less the top and bottom margins.
struct ContentSize {
  float width = 0;
  float height = 0;
};
ContentSize content_size(const ExportPageSetup& page);

// Nearest integer, halves away from zero; NaN and negatives give 0, values
// past the range the largest value.
std::uint32_t to_u32(double value);
// The fraction dropped, saturating the same way.
std::uint32_t to_u32_floor(double value);

// XML character data and attribute values: & < > " ' as entities. Characters
// XML 1.0 cannot hold (C0 controls other than tab, line feed and carriage
// return, U+FFFE, U+FFFF) are dropped, and bytes that are not UTF-8 (encoded
// surrogates included) become U+FFFD, so any text gives well-formed XML.
std::string escape_xml(std::string_view text);
void append_escaped_xml(std::string& out, std::string_view text);

// The text without what escape_xml drops or replaces, unescaped.
std::string xml_clean(std::string_view text);

// Whether every character is one XML 1.0 allows (and the text is UTF-8).
bool is_valid_xml_text(std::string_view text);

// "Serif", "Monospace" or "System" (a concrete font name gives "System").
std::string normalize_font_family(std::string_view family);

// An inline run paired with its rendered formula, when the run is a formula
// that could be rendered; a formula that could not keeps its source text and
// carries a note.
struct FormulaRun {
  nuv_document::InlineRun run;
  std::optional<math_export::FormulaImage> formula;
  std::optional<std::string> note;
};

std::vector<FormulaRun> prepare_formula_runs(std::vector<nuv_document::InlineRun> runs, std::string_view text,
                                             std::span<const nuv_document::StyleRange> ranges, bool png);

// The shared, possibly cached, highlight result of a code block.
highlight::SharedResult highlight_code_block(const nuv_document::BlockType& type, std::string_view code);

// The spans of a result (none when highlighting failed).
std::span<const highlight::HighlightSpan> result_spans(const highlight::SharedResult& result);

// ZIP entries for the writers. The archive formats of this module stay far
// below the limits of a ZIP without ZIP64; input past them is refused.
using ZipWriter = platform::zip::ZipWriter;
std::expected<void, std::string> zip_add_entry(ZipWriter& writer, std::string_view name, std::string_view data);
std::string zip_finish(ZipWriter&& writer);

// UTF-8 helpers.
struct Utf8Char {
  char32_t value = 0;
  std::size_t length = 1;
};
Utf8Char decode_utf8(std::string_view text, std::size_t at);

// The shortest decimal form of a 32-bit float without an exponent.
std::string format_float(float value);

// ASCII lower case.
std::string ascii_lower(std::string_view text);
// Trims Unicode white space from both ends.
std::string_view trim_white(std::string_view text);
bool is_blank(std::string_view text);

}  // namespace office_export
