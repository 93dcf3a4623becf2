// The Rich Text Format writer: 7-bit text with fixed typography (three
// fonts, 12-point body, fixed heading sizes), the page setup of the export,
// code colours, tables, hyperlink fields and PNG pictures in hexadecimal.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "document_style/document_style.h"
#include "nuv_document/block.h"
#include "office_export/common.h"

namespace office_export::rtf {

std::expected<std::string, std::string> write_rtf(std::span<const nuv_document::BlockData> blocks,
                                                  const document_style::DocumentStyle& style,
                                                  const ExportPageSetup& page,
                                                  const std::optional<std::string>& document_folder,
                                                  bool adapt_diagrams);

std::string write_inline_runs(std::string_view text, std::span<const nuv_document::StyleRange> ranges);

std::string escape_text(std::string_view text);
void append_escaped(std::string& out, std::string_view text);

}  // namespace office_export::rtf
