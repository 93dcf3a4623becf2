// SVG drawings in a finished PDF: each placement (a resource name used by a
// page's "Do" operator, the SVG text and the page) becomes a Form XObject
// that draws the SVG, converted to vector PDF, inside the unit square, and
// is registered under its name in the resources of its page.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/pdf/objects.h"

namespace pdf_svg {

struct SvgPlacement {
  std::string name;  // unique within the document
  std::string svg;   // normalized SVG
  std::uint64_t page = 0;
  bool operator==(const SvgPlacement&) const = default;
};

inline constexpr const char* kNoSvgPage = "SVG has no PDF page";
inline constexpr const char* kTargetPageMissing = "SVG target page is missing";

// Without placements the bytes come back unchanged.
std::expected<std::string, std::string> embed_svg_drawings(std::string_view pdf,
                                                            std::span<const SvgPlacement> placements);

// A direct copy of the dictionary the object is or refers to; a new empty
// dictionary when there is no object.
std::expected<platform::pdf::Object, std::string> resolve_dictionary(
    const platform::pdf::Document& document, const std::optional<platform::pdf::Object>& object);

}  // namespace pdf_svg
