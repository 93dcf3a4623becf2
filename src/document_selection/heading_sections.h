// Heading sections: a heading with everything after it up to the next
// heading of the same or a higher rank.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "nuv_document/block.h"

namespace flow_actions {

namespace nd = nuv_document;

struct HeadingSection {
  std::string title;
  std::string anchor;  // the heading's unique anchor in the outline
  std::uint8_t level = 1;
  std::size_t start_block = 0;  // the heading
  std::size_t end_block = 0;    // the first block after the section
};

// The section that holds block `index`; nothing before the first heading.
std::optional<HeadingSection> heading_section_at(std::span<const nd::BlockData> blocks, std::size_t index);

// The Markdown source of that section in `text`, from the start of the
// heading's line to the start of the line of the next section's heading.
std::optional<std::string> section_range_at(std::string_view text, bool rich, std::size_t index);

}  // namespace flow_actions
