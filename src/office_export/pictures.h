// Pictures of the office exports: every Mermaid and Image block prepared as
// a PNG with its display size, the SVG rasterizer they share with the EPUB
// writer, and the DOCX drawing run and picture paragraph.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document_style/document_style.h"
#include "nuv_document/block.h"
#include "office_export/common.h"

namespace office_export {

struct OfficePicture {
  std::string media_name;  // "media/image-<k>.png"
  std::string png;
  std::string description;
  bool diagram = false;
  std::uint32_t spacing_after = 0;  // twips
  std::uint64_t block_index = 0;
  std::uint64_t width = 0;  // EMU
  std::uint64_t height = 0;
};

std::expected<std::vector<OfficePicture>, std::string> prepare_pictures(
    std::span<const nuv_document::BlockData> blocks, const std::optional<std::string>& document_folder,
    const PageGeometry& geometry, bool adapt_diagrams, const document_style::DocumentStyle& style);

// The image sources of the blocks (Image blocks, inline images, images in
// table cells) that name local files outside the document folder, each
// once, in document order: the files an export would embed that the export
// step asks the user about first. Relative sources of an untitled document
// and web or data sources are not listed.
std::vector<std::string> images_outside_folder(std::span<const nuv_document::BlockData> blocks,
                                               const std::optional<std::string>& document_folder);

struct RasterizedSvg {
  std::string png;
  float width = 0;  // the SVG's own size
  float height = 0;
};
// The SVG as a PNG of twice the pixels it is drawn at: `drawn_scale` times
// its own size (its own size when none), the longer side at most 4096.
std::expected<RasterizedSvg, std::string> rasterize_svg(std::string_view svg,
                                                       std::optional<float> drawn_scale = std::nullopt);

// A drawing run of the given size in EMU.
std::string docx_drawing_run(std::uint64_t width, std::uint64_t height, std::string_view description,
                             std::string_view relationship_id);
std::string docx_drawing_run(const OfficePicture& picture, std::string_view relationship_id);

std::string docx_picture_paragraph(const OfficePicture& picture, std::string_view relationship_id,
                                   nuv_document::BlockAlignment alignment);

// The paragraph of the word processor: "<w:p><w:pPr>", the style text, the
// alignment, "</w:pPr>", the runs and "</w:p>". Style codes: 0 plain, 1
// picture or caption, 2-7 headings, 8 quote, 9 list, 10 code, 11 table text.
std::string docx_paragraph(nuv_document::BlockAlignment alignment, int style, std::string_view runs,
                           bool right_to_left = false);

}  // namespace office_export
