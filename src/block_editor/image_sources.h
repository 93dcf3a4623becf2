// Where an image block's picture comes from: the external-link tests, the
// local path a source names, the natural size read from a file's header,
// and the values the image view derives from them at each render (display
// size, short label, failure reason, open target).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace block_editor {

// "http://" or "https://" at the start, any letter case; not trimmed.
bool is_http_url(std::string_view text);
// An http(s) address or one starting with "mailto:" or "xmpp:" (any case).
bool is_external_uri(std::string_view text);

// The local path a source names (percent escapes decoded, relative paths
// joined to the document folder) and the fragment after the first '#'.
std::optional<std::pair<std::filesystem::path, std::optional<std::string>>> resolve_local_image_path(
    std::string_view source, const std::optional<std::filesystem::path>& document_folder);
// The resolved path when it names a regular file that can be opened (an
// open without waiting, so a FIFO there is no picture). Run off the UI thread.
std::optional<std::string> regular_local_image_path(std::string_view source,
                                                    const std::optional<std::filesystem::path>& document_folder);
// The resolved path when the file system knows an entry there.
std::optional<std::filesystem::path> existing_local_image_path(
    std::string_view source, const std::optional<std::filesystem::path>& document_folder);

// Raster files are probed only this far for their header; SVG files larger
// than the cap have no natural size (the render never reads them whole).
inline constexpr std::size_t kHeaderProbeBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxSvgProbeBytes = std::size_t{8} << 20;
// Remote pictures larger than this are not fetched.
inline constexpr std::uint64_t kMaxRemoteImageBytes = std::uint64_t{16} << 20;

// Width and height in pixels of a local file or a data: URI; nothing for
// remote, missing, unreadable or unrecognised images.
std::optional<std::pair<float, float>> image_natural_size(std::string_view source,
                                                          const std::optional<std::filesystem::path>& document_folder);

// The box the picture takes: `page` the text column width, `percent` the
// block's width setting (clamped to 10..100). Without a width setting a
// picture of known size is drawn at its natural size (`pixel_scale` screen
// pixels per picture pixel: the view's zoom), made smaller when it is wider
// than the column or taller than 1.5 columns, never larger; with one it is
// drawn at that share of the column. A picture of unknown size takes a
// 16:9 box of the share (the whole column without a setting).
std::pair<float, float> image_display_size(float page, std::optional<std::uint8_t> percent,
                                           const std::optional<std::pair<float, float>>& natural,
                                           float pixel_scale = 1.0f);

// The short name of the image ("Embedded image" for data: sources).
std::string image_label(std::string_view source, const std::optional<std::filesystem::path>& document_folder);

inline constexpr std::string_view kImageNotLoaded = "Image could not be loaded";
inline constexpr std::string_view kImageNotDecoded = "Image could not be decoded or displayed";
inline constexpr std::string_view kImageNotFound = "Image file not found";
inline constexpr std::string_view kImageAccessDenied = "Image access denied";

// Why the picture is not shown: opens the path as a regular file without
// waiting (a FIFO, device, socket or folder is never read). Run off the UI
// thread: the image probe keeps the answer for the render.
std::string_view image_failure_reason(std::string_view source,
                                      const std::optional<std::filesystem::path>& document_folder);

// What "Open image" hands to the system shell.
std::string image_open_target(std::string_view source, const std::optional<std::filesystem::path>& document_folder);

}  // namespace block_editor
