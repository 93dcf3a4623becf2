// The HTML writer: one self-contained HTML file for a document. A fixed head
// with an inline style sheet, then one element per top-level block (list
// items gathered into ul and ol elements nested by their indent); local
// images are embedded as base64 "data:" URIs, formulas as SVG images,
// Mermaid diagrams as inline SVG and code blocks as highlighted markup with
// inline colours. Only remote image addresses and link targets point outside
// the file.
//
// Guarantees:
// - Every text that comes from the document (block text, labels, titles,
//   alternative texts, link targets, class names) is escaped: "&" first,
//   then "<", ">" and the double quote. The file holds no script.
// - Link targets keep only http, https and mailto addresses, relative
//   addresses and "#" anchors; a link with any other scheme (javascript:,
//   data:, file:, ...) is written as its plain text.
// - A local image is embedded only when it is a regular file no larger than
//   64 MiB whose bytes carry the signature of the format its extension names
//   (an SVG must read as an SVG document); anything else stops the export.
// - The whole file is built in memory; the first error stops the build and
//   nothing is returned but the error's sentence.
// - The output uses line feeds and never ends with one.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document_style/document_style.h"
#include "nuv_document/block.h"
#include "nuv_highlight/service.h"

namespace export_print {

inline constexpr std::string_view kUntitledHtmlTitle = "NUV Document";
inline constexpr std::string_view kMermaidStopped = "HTML export stopped: Mermaid diagram cannot be rendered: ";
inline constexpr std::string_view kCannotResolveImage = "Cannot resolve HTML image: ";
inline constexpr std::string_view kUnsupportedImage = "Unsupported HTML image: ";
inline constexpr std::string_view kCannotReadImage = "Cannot read HTML image ";

// Everything the writer reads of a window, as owned copies.
struct HtmlExportInput {
  std::vector<nuv_document::BlockData> blocks;
  std::vector<nuv_document::FrontMatterField> metadata;  // front-matter entries, in order
  std::optional<std::string> document_path;              // the saved path; none when untitled
  document_style::DocumentStyle style;
  bool mermaid_adapt_to_page = false;
  float page_width = 1, page_height = 1;  // the page text box, for Mermaid
};

// Reference label -> (footnote number, label of the definition block).
using FootnoteLinkMap = std::map<std::string, std::pair<std::uint64_t, std::string>, std::less<>>;

// The complete file.
std::expected<std::string, std::string> build_html(const HtmlExportInput& input);

std::string html_title(std::span<const nuv_document::FrontMatterField> metadata,
                       const std::optional<std::string>& document_path);

// "&" first, then "<", ">" and the double quote; single quotes unchanged.
std::string escape_html(std::string_view text);
void append_escaped_html(std::string& out, std::string_view text);

// Code with its highlight spans: escaped text, highlighted tokens in span
// elements coloured "color:#rrggbb".
std::string highlight_html(std::string_view code, std::span<const highlight::HighlightSpan> spans);

std::expected<std::string, std::string> html_inline(std::string_view text,
                                                    std::span<const nuv_document::StyleRange> ranges,
                                                    const std::optional<std::string>& image_folder,
                                                    const FootnoteLinkMap& references);
std::expected<std::string, std::string> html_table_cell(std::string_view cell,
                                                        const std::optional<std::string>& image_folder);

// "footnote-" and every byte of the label as two lowercase hexadecimal digits.
std::string footnote_anchor_id(std::string_view label);

// The value for an src attribute (unescaped): data:, http:// and https://
// sources unchanged, local files as base64 data URIs.
std::expected<std::string, std::string> html_image_src(std::string_view source,
                                                       const std::optional<std::string>& image_folder);
std::optional<std::string> resolve_html_image_path(std::string_view source,
                                                   const std::optional<std::string>& image_folder);

// Whether a link target may be written as an href: http, https and mailto
// (any letter case), relative addresses and anchors.
bool is_safe_html_link(std::string_view target);

}  // namespace export_print
