// Layout tabs in imported prose: runs of tabs become two spaces, and a
// surname followed by two initials is kept on one line.
#include <algorithm>

#include "nuv_office_import/docx_internal.h"
#include "platform/unicode/unicode.h"

namespace nuv_office_import::docx::readability {

namespace pu = platform::unicode;

namespace {

// Replaces the bytes from start up to, but not including, end. Offsets refer to the text before
// any edit.
struct Edit {
  std::size_t start = 0, end = 0;
  std::string text;
};

bool is_letter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xAA && pu::is_alphabetic(c));
}

// Words of a segment split at Unicode white space.
std::vector<std::u32string> words_of(std::string_view segment) {
  std::vector<std::u32string> words;
  std::u32string word;
  for (std::size_t i = 0; i < segment.size();) {
    const pu::CodePoint cp = pu::decode(segment, i);
    i += std::max<std::size_t>(cp.length, 1);
    if (pu::is_white_space(cp.value)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.push_back(cp.value);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// Joins the words after the first, so "Smith A. B." and "Smith A.B." both leave the four
// characters "A.B." and match. A third initial makes the rest longer and fails.
bool surname_with_initials(std::string_view segment) {
  const std::vector<std::u32string> words = words_of(segment);
  if (words.empty() || words.front().size() < 2) return false;
  for (char32_t c : words.front())
    if (!(c == '-' || is_letter(c))) return false;
  std::u32string rest;
  for (std::size_t i = 1; i < words.size(); ++i) rest += words[i];
  return rest.size() == 4 && is_letter(rest[0]) && rest[1] == '.' && is_letter(rest[2]) && rest[3] == '.';
}

// Needs edits sorted and not overlapping. A position inside a replaced span moves to the end of
// its replacement: with bytes 3 to 6 replaced by two spaces, 3 stays 3, while 4 and 6 both become
// 5.
std::size_t map_position(std::size_t p, const std::vector<Edit>& edits) {
  std::size_t shifted = p;
  for (const Edit& e : edits) {
    if (p <= e.start) return shifted;
    if (p < e.end) return shifted - (p - e.start) + e.text.size();
    shifted = shifted + e.text.size() - (e.end - e.start);
  }
  return shifted;
}

}  // namespace

bool normalize_layout_tabs(nd::BlockData& block) {
  const std::string_view text = block.text;
  std::vector<Edit> edits;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\t') {
      ++i;
      continue;
    }
    std::size_t e = i;
    while (e < text.size() && text[e] == '\t') ++e;
    // A single tab is left alone.
    if (e - i >= 2) {
      edits.push_back({i, e, "  "});
      // The segment ends at the next tab or newline, so its edits lie before the next tab run and
      // the list stays in ascending order.
      std::size_t end = text.find_first_of("\t\n", e);
      if (end == std::string::npos) end = text.size();
      const std::string_view segment = std::string_view(text).substr(e, end - e);
      if (surname_with_initials(segment))
        for (std::size_t k = e; k < end; ++k)
          if (text[k] == ' ') edits.push_back({k, k + 1, "\u00A0"});
    }
    i = e;
  }
  if (edits.empty()) return false;
  std::string out;
  std::size_t at = 0;
  for (const Edit& e : edits) {
    out.append(text, at, e.start - at);
    out += e.text;
    at = e.end;
  }
  out.append(text, at, std::string::npos);
  // Ranges are mapped with the same edits, or styles would drift from their text. One that covered
  // only part of a tab run can collapse, and is then erased.
  for (nd::StyleRange& r : block.ranges.edit()) {
    r.range = {map_position(r.range.start, edits), map_position(r.range.end, edits)};
  }
  std::erase_if(block.ranges.edit(), [](const nd::StyleRange& r) { return r.range.start >= r.range.end; });
  // Assigned last because text is a view into block.text and is read until the output is complete.
  block.text = std::move(out);
  return true;
}

}  // namespace nuv_office_import::docx::readability
