/*
 * Converts the layout preference to and from its settings string, picks its status text, and turns
 * a diagram error's line and column into a document offset. The offset lookup parses the document
 * anew on each call, cuts out the block's range, walks lines and then characters inside it, and
 * adds the range start back.
 */
#include "editor_app_diagrams/mermaid_layout.h"

namespace editor_app_diagrams {

std::string_view layout_preference_name(MermaidLayoutPreference preference) {
  return preference == MermaidLayoutPreference::adapt_to_page ? "adapt_to_page" : "preserve_direction";
}

MermaidLayoutPreference layout_preference_from_setting(std::string_view value) {
  return value == "adapt_to_page" ? MermaidLayoutPreference::adapt_to_page
                                  : MermaidLayoutPreference::preserve_direction;
}

std::string_view layout_preference_status(MermaidLayoutPreference preference) {
  return preference == MermaidLayoutPreference::adapt_to_page
             ? "Flowcharts: adapt wide diagrams to the document page \u00b7 source unchanged"
             : "Flowcharts: preserve source direction \u00b7 all documents and exports";
}

std::optional<std::size_t> mermaid_error_caret(std::string_view document_text, nuv_document::ParseMode mode,
                                               std::size_t block_index, std::size_t line, std::size_t column) {
  const auto parsed = nuv_document::parse_markdown_with_mode(document_text, mode);
  if (block_index >= parsed.block_sources.size()) return std::nullopt;
  const auto range = parsed.block_sources[block_index];
  // Keeps the length subtraction from wrapping and substr within the document.
  if (range.start > range.end || range.end > document_text.size()) return std::nullopt;
  const std::string_view block = document_text.substr(range.start, range.end - range.start);

  const std::size_t first_lf = block.find('\n');
  std::size_t pos = first_lf == std::string_view::npos ? block.size() : first_lf + 1;
  for (std::size_t skipped = 1; skipped < line; ++skipped) {
    const std::size_t lf = block.find('\n', pos);
    if (lf == std::string_view::npos) {
      pos = block.size();
      break;
    }
    pos = lf + 1;
  }
  std::size_t line_end = block.find('\n', pos);
  if (line_end == std::string_view::npos) line_end = block.size();
  while (line_end > pos && (block[line_end - 1] == '\r' || block[line_end - 1] == '\n')) --line_end;
  for (std::size_t walked = 1; walked < column && pos < line_end; ++walked) {
    ++pos;
    while (pos < line_end && (static_cast<unsigned char>(block[pos]) & 0xC0) == 0x80) ++pos;
  }
  return range.start + pos;
}

}  // namespace editor_app_diagrams
