// Links of an exported document in the PDF: which destinations the PDF can
// carry (a jump to a heading, or a web or mail address), and the Link
// annotations added to a finished file.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "export/page_model.h"

namespace export_print {

// "#anchor" (percent-decoded, valid UTF-8) is internal; an absolute http,
// https or mailto URL is external, in its serialized form; anything else
// (relative references, bare host names, drive letters, other schemes)
// carries no action.
PdfLinkTarget pdf_link_target(std::string_view destination);

inline constexpr const char* kHeadingPageMissing = "Heading PDF page is missing";
inline constexpr const char* kLinkPageMissing = "Link PDF page is missing";
inline constexpr const char* kInvalidAnnotationArray = "Invalid PDF annotation array";

// Adds one Link annotation per area, after any annotations a page already
// has. Without areas the bytes come back unchanged. A link to an anchor that
// no heading has is dropped quietly.
std::expected<std::string, std::string> add_pdf_link_annotations(std::string_view pdf,
                                                                 std::span<const HeadingAnchor> anchors,
                                                                 std::span<const LinkArea> links);

}  // namespace export_print
