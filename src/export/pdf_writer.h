// The PDF writer: draws the laid-out pages of a document (its page
// operations, then the page furniture: header, rules, footer and page
// label) with embedded fonts, saves the file, and passes it through the SVG
// drawing, link annotation and post-processing steps.
//
// Fonts are chosen by class (Sans, Serif, Monospace, Emoji) and style from
// a table of Windows font file names; a FontLocator turns a file name into
// a font file on this system. The system locator uses the Windows fonts
// folder when WINDIR or SystemRoot names one that holds the file, and
// otherwise the font the text system resolves for that file's family and
// style (Liberation and DejaVu on Linux; Symbola for emoji), never a
// synthesized style.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export/page_model.h"
#include "export/pdf_svg.h"
#include "platform/pdf/writer.h"

namespace export_print {

enum class PdfFontClass { Sans, Serif, Monospace, Emoji };

inline constexpr std::string_view kEmojiFamily = "NUV Color Emoji";

PdfFontClass pdf_font_class(std::string_view family);

// The candidate font files of a class and style, in the order tried.
std::span<const std::string_view> pdf_font_files(PdfFontClass font_class, bool bold, bool italic);

// The file's path in the Windows fonts folder: WINDIR, else SystemRoot,
// else "C:\Windows", joined with "Fonts" and the file name.
std::string windows_font_path(std::string_view file_name, const std::optional<std::string>& windir,
                              const std::optional<std::string>& system_root);

// The font file (its path) for a Windows font file name, or nothing.
using FontLocator = std::function<std::optional<std::string>(std::string_view file_name)>;
FontLocator system_font_locator();

// Embeds the first usable file of the family's row and style.
std::expected<platform::pdf::FontHandle, std::string> load_pdf_font(platform::pdf::Writer& writer,
                                                                    const FontLocator& locate,
                                                                    std::string_view family, bool bold,
                                                                    bool italic);

// What the writer reads of the window besides the laid-out pages.
struct PdfPageTexts {
  std::string header;       // trimmed by the writer
  std::string footer;       // trimmed by the writer
  std::string font_family;  // the document font family
};

// Draws the pages into a new PDF and returns its bytes before the SVG,
// link and post-processing steps, with the SVG placements collected.
struct DrawnPdf {
  std::string bytes;
  std::vector<pdf_svg::SvgPlacement> placements;
};
std::expected<DrawnPdf, std::string> draw_pdf(const LaidOutDocument& document, const PdfPageTexts& texts,
                                              const FontLocator& locate);

// The finished file: drawing, SVG drawings, link annotations and
// post-processing, in that order; the first error ends it.
std::expected<std::string, std::string> write_pdf(const LaidOutDocument& document, const PdfPageTexts& texts,
                                                  const FontLocator& locate);

}  // namespace export_print
