// Rewriting the destinations of links and images inside Markdown source
// without reformatting anything else: only the exact bytes of each changed
// destination are replaced, or the walk fails with one message and the text
// stays as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nuv_document/lib.h"

namespace nuv_document::destinations {

// Called with a destination as the parser reports it; returns the
// destination to write (equal text keeps it unchanged).
using DestinationMapping = std::function<std::string(std::string_view)>;

struct DestinationEdit {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string text;
  bool operator==(const DestinationEdit&) const = default;
};

std::expected<std::string, std::string> rewrite_link_destinations(std::string_view source,
                                                                  const DestinationMapping& mapping);

std::vector<std::pair<std::size_t, std::size_t>> locate_destinations(std::string_view span, std::string_view marker,
                                                                     std::string_view parsed);
std::optional<std::pair<std::size_t, std::size_t>> destination_after_marker(std::string_view span,
                                                                            std::size_t marker_pos,
                                                                            std::string_view parsed);
bool reparses_as_destination(std::string_view raw, std::string_view parsed);
std::expected<std::string, std::string> format_destination(std::string_view span,
                                                           std::pair<std::size_t, std::size_t> range,
                                                           std::string_view destination);

// Link type and destination of every image of a text parsed with every
// extension on, in document order.
enum class ImageLinkType : std::uint8_t { Inline, Reference, Collapsed, Shortcut, Autolink, Email, Wiki };
std::vector<std::pair<ImageLinkType, std::string>> image_destinations(std::string_view text);

std::expected<std::string, std::string> replace_image_source(std::string_view source, std::size_t block_index,
                                                             std::string_view old_source,
                                                             std::string_view new_source, ParseMode mode);

}  // namespace nuv_document::destinations
