// The Word document writer: the package frame (parts, relationships, page,
// styles) and the WordprocessingML of blocks, runs and tables. The body with
// its list numbering and review marks is written by docx_review.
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
#include "office_export/pictures.h"

namespace office_export {

// A relationship of the document part made while the body is written.
struct DocxRelationship {
  std::string id;      // "rId<n>"
  std::string target;  // media name or link destination
  std::optional<std::string> media;  // formula PNG bytes stored at "word/" + target
  bool image = false;
};

// Character formatting of runs.
struct RunFormat {
  bool bold = false;
  bool italic = false;
  bool code = false;
  bool strikethrough = false;
  std::optional<std::uint32_t> colour;  // 0xRRGGBB
};

inline constexpr std::string_view kVisualsNotPrepared = "visual blocks were validated before package construction";

// The document as a Word document: the archive bytes or a sentence for the
// user. `review` supplies only its comments and revisions (none: no review
// marks).
std::expected<std::string, std::string> write_docx(std::span<const nuv_document::BlockData> blocks,
                                                   const nuv_document::FrontMatter& review,
                                                   const document_style::DocumentStyle& style,
                                                   const ExportPageSetup& page,
                                                   const std::optional<std::string>& document_folder,
                                                   bool adapt_diagrams);

std::string docx_styles_xml(const document_style::DocumentStyle& style, const PageGeometry& geometry);

// One block (not reviewed, without its list numbering).
std::expected<std::string, std::string> docx_block_xml(std::size_t index, const nuv_document::BlockData& block,
                                                       std::vector<DocxRelationship>& relationships,
                                                       std::span<const OfficePicture> pictures,
                                                       std::uint32_t content_width_twips);

std::string docx_inline_runs(std::string_view text, std::span<const nuv_document::StyleRange> ranges,
                             std::vector<DocxRelationship>& relationships);
std::string docx_text_runs(std::string_view text, const RunFormat& format);
void append_docx_text_runs(std::string& out, std::string_view text, const RunFormat& format);
std::string docx_run(std::string_view text, const RunFormat& format, bool emoji);

bool is_emoji(char32_t c);

std::string docx_table(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows,
                       const std::vector<nuv_document::BlockAlignment>& alignments,
                       std::vector<DocxRelationship>& relationships, std::uint32_t content_width_twips);
std::string docx_table_row(const std::vector<std::string>& cells, bool header,
                           const std::vector<nuv_document::BlockAlignment>& alignments,
                           std::vector<DocxRelationship>& relationships, std::span<const std::uint32_t> widths);

}  // namespace office_export
