// Source lines as the readers walk them: each line with its byte range, its
// statement (spaces trimmed, terminator removed) and its indentation.
// Internal to the diagram model and its edit operations.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

#include "diagram_model/model.h"

namespace diagram_editing::detail {

struct Line {
  std::size_t start = 0;       // byte offset of the line
  std::size_t end = 0;         // past its terminator
  std::string_view statement;  // spaces trimmed, terminator removed
  std::size_t indent = 0;      // leading spaces
  bool has_tab = false;
};

// Lines end after each "\n"; a final piece without one counts when non-empty.
std::vector<Line> split_lines(std::string_view text);

// A "%%" line that is not a directive ("%%{").
inline bool is_comment(std::string_view s) { return s.starts_with("%%") && (s.size() == 2 || s[2] != '{'); }

// Offset of a statement inside the source.
inline std::size_t offset_in(std::string_view source, std::string_view part) {
  return static_cast<std::size_t>(part.data() - source.data());
}

// An item placed on one source line (statement trimmed of spaces).
EditableItem item_on_line(const Line& line);

// An item no statement declares: all four offsets at the end of the source.
EditableItem implicit_item(ItemKind kind, std::vector<std::string> values, std::string id,
                           std::optional<std::size_t> parent, std::size_t end, std::size_t indent);

// Each line (with its "\n"; a last line may have none) passed through `fn`,
// the results joined.
template <typename Fn>
std::string map_lines(std::string_view text, Fn&& fn) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto nl = text.find('\n', start);
    const std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    out += fn(text.substr(start, end - start));
    start = end;
  }
  return out;
}

// The engine must render the whole text (its check answers as a render
// would, without drawing where the drawing cannot fail); its error text is
// the refusal.
std::expected<void, std::string> render_check(std::string_view source);

}  // namespace diagram_editing::detail
