/*
 * Scans a text line by line and blanks metadata in a copy, while the tests for opening and closing
 * marks read the untouched input. At most one multi-line block is open at a time, and its opening
 * offset is kept for the error raised if the text ends first. The flag query reuses the same scan;
 * the line-to-offset conversion stands apart and counts line breaks itself.
 */
#include "plovex_diagrams/source.h"

#include "plovex_diagrams/tokens.h"

namespace plovex_diagrams::source {

namespace {
// The kind of block being skipped decides which closing mark ends it; blocks do not nest.
enum class Open { None, FrontMatter, Directive, Description };

// The range may include the line's own break, which is left alone together with a carriage return.
void blank_line(std::string& text, std::size_t start, std::size_t end) {
  for (std::size_t i = start; i < end; ++i)
    if (text[i] != '\r' && text[i] != '\n') text[i] = ' ';
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }
}  // namespace

std::expected<MaskedSource, ParseError> mask_metadata(std::string_view text) {
  MaskedSource out;
  out.text.assign(text);
  Open open = Open::None;
  std::size_t opened_at = 0;
  // Stays true until the first line of real content. After that a "---" line is ordinary text and
  // is not masked.
  bool head = true;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    std::string_view line = tokens::trim(text.substr(start, end - start));
    if (open != Open::None) {
      // Must be worked out before open is reset. The closing line belongs to the block and is
      // blanked with it.
      bool closes = (open == Open::FrontMatter && line == "---") ||
                    (open == Open::Directive && contains(line, "}%%")) ||
                    (open == Open::Description && contains(line, "}"));
      blank_line(out.text, start, end);
      if (closes) open = Open::None;
    } else if (line.empty()) {
      // Blank lines change nothing.
    } else if (head && line == "---") {
      out.has_front_matter_or_directive = true;
      open = Open::FrontMatter;
      opened_at = start;
      blank_line(out.text, start, end);
    } else if (line.starts_with("%%{")) {
      out.has_front_matter_or_directive = true;
      // A directive that closes on its own line never enters the open state.
      if (!contains(line, "}%%")) {
        open = Open::Directive;
        opened_at = start;
      }
      blank_line(out.text, start, end);
    } else if (line.starts_with("accTitle:") || line.starts_with("accDescr:")) {
      out.has_accessibility = true;
      blank_line(out.text, start, end);
    } else if (line.starts_with("accDescr") &&
               [&] {
                 // Skips the 8 characters of "accDescr", then blanks, so both "accDescr{" and
                 // "accDescr  {" open a block. The bound check covers a line that ends before any
                 // brace.
                 std::string_view r = line.substr(8);
                 std::size_t k = 0;
                 while (k < r.size() && (r[k] == ' ' || r[k] == '\t')) ++k;
                 return k < r.size() && r[k] == '{';
               }()) {
      out.has_accessibility = true;
      if (!contains(line, "}")) {
        open = Open::Description;
        opened_at = start;
      }
      blank_line(out.text, start, end);
    } else {
      // Comment lines keep head true, so front matter may still follow them.
      if (line.size() == 1 || !line.starts_with("%%")) head = false;
    }
    start = end;
  }
  if (open == Open::FrontMatter)
    return std::unexpected(ParseError::create(ErrorKind::unclosed_delimiter(U'-'), opened_at, opened_at, text));
  if (open != Open::None)
    return std::unexpected(ParseError::create(ErrorKind::unclosed_delimiter(U'{'), opened_at, opened_at, text));
  return out;
}

MetadataFlags metadata_flags(std::string_view text) {
  auto m = mask_metadata(text);
  if (!m) return {};
  return {m->has_front_matter_or_directive, m->has_accessibility};
}

ParseError line_start_error(std::string_view text, std::size_t line) {
  std::size_t offset = 0;
  std::size_t start = 0;
  for (std::size_t n = 0; n < line; ++n) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      // A last line without a break counts one byte for the missing break.
      if (start <= text.size()) offset += text.size() - start + 1;
      start = text.size() + 1;
      continue;
    }
    offset += lf + 1 - start;
    start = lf + 1;
  }
  return ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedToken), offset, offset + 1, text);
}

}  // namespace plovex_diagrams::source
