// The images that image links of a document name, as bytes a writer can
// embed: a raster file with its pixel size, or a self-contained SVG text
// with its size. Only local files and base64 "data:" URIs are read; nothing
// is fetched from the network. Every failure is a user-facing sentence.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace export_print {

struct RasterImage {
  float width = 0, height = 0;  // pixels
  std::string bytes;            // the encoded file as read
  bool operator==(const RasterImage&) const = default;
};

struct SvgImage {
  float width = 0, height = 0;  // as the PDF import reports the normalized SVG
  std::string svg;              // normalized: text as outlines, self-contained
  bool operator==(const SvgImage&) const = default;
};

using ExportImage = std::variant<RasterImage, SvgImage>;

// Image files larger than this are refused before they are read.
inline constexpr std::uint64_t kMaxImageFileBytes = std::uint64_t{64} << 20;

std::expected<ExportImage, std::string> load_export_image(std::string_view source,
                                                          const std::optional<std::string>& document_folder);

// The MIME type and the decoded bytes of a base64 image data URI.
std::expected<std::pair<std::string, std::string>, std::string> decode_data_uri_image(std::string_view uri);

// The path of an existing file system entry the source names (relative
// sources against the document folder), or nothing; web and mail addresses
// give nothing. The file is not read.
std::optional<std::string> read_local_image(std::string_view source,
                                            const std::optional<std::string>& document_folder);

std::expected<ExportImage, std::string> decode_export_image(std::string_view bytes, bool is_svg);

std::expected<std::string, std::string> normalize_svg(std::string_view svg);

// Strict standard base64 (RFC 4648 alphabet, canonical "=" padding, no
// trailing bits, no white space).
std::expected<std::string, std::string> decode_base64(std::string_view text);

}  // namespace export_print
