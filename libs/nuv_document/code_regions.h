// The code blocks of a Markdown source: their content, the stretches of source that
// hold it verbatim and their fence lines; and the in-place change of a fenced
// block's language.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_document/block.h"

namespace nuv_document::code_regions {

struct CodeSegment {
  std::size_t code_start = 0;
  std::size_t code_end = 0;
  std::size_t source_start = 0;
  std::size_t source_end = 0;
  bool operator==(const CodeSegment&) const = default;
};

struct FencedCodeRegion {
  std::string code;
  std::vector<CodeSegment> segments;
  std::vector<TextRange> fence_ranges;
  std::optional<std::string> info;
  TextRange range;
  bool operator==(const FencedCodeRegion&) const = default;
};

struct CodeLanguageChange {
  TextRange range;
  std::string text;
  bool operator==(const CodeLanguageChange&) const = default;
};

std::vector<FencedCodeRegion> fenced_code_regions(std::string_view source, bool full_syntax);

// The code blocks of a source and the stretches a blank line does not end
// besides them (HTML blocks and the front matter), in source order.
struct CodeRegionScan {
  std::vector<FencedCodeRegion> regions;
  std::vector<TextRange> raw_blocks;
};
CodeRegionScan scan_code_regions(std::string_view source, bool full_syntax);
std::optional<CodeLanguageChange> change_code_language(std::string_view source, std::size_t block_start,
                                                       std::string_view language, bool full_syntax);

}  // namespace nuv_document::code_regions
