// Masking of the metadata a diagram text may carry (front matter between
// "---" lines, "%%{ ... }%%" directives, accTitle/accDescr statements). Every
// masked byte becomes a space; line breaks and every byte offset stay, so
// reader errors point into the user's own text.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "plovex_diagrams/error.h"

namespace plovex_diagrams::source {

struct MaskedSource {
  std::string text;  // same length and line breaks as the input
  bool has_front_matter_or_directive = false;
  bool has_accessibility = false;
};

// Fails with UnclosedDelimiter ('-' for front matter, '{' for a directive or
// description block) at the start of the line that opened the block.
std::expected<MaskedSource, ParseError> mask_metadata(std::string_view text);

struct MetadataFlags {
  bool has_front_matter_or_directive = false;
  bool has_accessibility = false;
};
// Both false when the masking fails.
MetadataFlags metadata_flags(std::string_view text);

// UnexpectedToken spanning the first byte of line `line` (counted from 0).
ParseError line_start_error(std::string_view text, std::size_t line);

}  // namespace plovex_diagrams::source
