// Downloading a picture named by a web address for the media viewer: one GET
// through the application HTTP client, then the checks of the status, the
// size and the image data. Nothing is cached.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ui/scene.h"
#include "remote_http/remote_http.h"

namespace media_viewer {

namespace ui = platform::ui;

inline constexpr std::uint64_t MAX_REMOTE_IMAGE_BYTES = std::uint64_t{16} << 20;
inline constexpr int REMOTE_REDIRECT_LIMIT = 10;
// Memory allowed for decoding one picture (four bytes a pixel).
inline constexpr std::uint64_t REMOTE_DECODE_BYTES = std::uint64_t{512} << 20;

inline constexpr std::string_view kRemoteLoadFailed = "Unable to load remote image. Close and reopen to retry.";
inline constexpr std::string_view kRemoteTooLarge = "Remote image exceeds 16 MB. Close and choose a smaller image.";
inline constexpr std::string_view kRemoteNotDecoded = "Unable to decode remote image. Close and reopen to retry.";
// "Unable to load remote image (HTTP 404). Close and reopen to retry."
std::string remote_status_message(int status);

// A downloaded picture: its encoded bytes (a raster format the program
// draws, or SVG text) and its size in pixels.
struct RemoteImage {
  ui::ImageSource image;
  float width = 0, height = 0;
};
using RemoteResult = std::expected<RemoteImage, std::string>;

// Whether the viewer downloads this address itself: "http://" or
// "https://" at the start, any letter case.
bool is_remote_address(std::string_view address);

// Width and height of an SVG document, or nothing when the text does not
// parse as one.
std::optional<std::pair<float, float>> svg_document_size(std::string_view text);

// Checks a finished response (status, size, image data) as the download does.
RemoteResult check_remote_response(int status, std::string body);

// The whole download; blocks the calling thread (a background thread) until
// the client has answered.
RemoteResult fetch_image(const std::string& address, const remote_http::RemoteHttpClient& client);

}  // namespace media_viewer
