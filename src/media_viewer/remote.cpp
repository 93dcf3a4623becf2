/*
 * Turns a web address into a picture ready to draw or into a sentence for the user. fetch_image
 * sends the request and folds transport failures into one message; a response that did arrive goes
 * to check_remote_response, where status, size and content are tested in that order and the first
 * failure picks the message. Raster data is decoded just to prove it readable and learn its size,
 * while the result carries the encoded bytes.
 */
#include "media_viewer/remote.h"

#include <vector>

#include "block_editor/image_sources.h"
#include "platform/base/percent.h"
#include "platform/image/image.h"
#include "platform/svg/svg.h"

namespace media_viewer {

std::string remote_status_message(int status) {
  return "Unable to load remote image (HTTP " + std::to_string(status) + "). Close and reopen to retry.";
}

bool is_remote_address(std::string_view address) { return block_editor::is_http_url(address); }

std::optional<std::pair<float, float>> svg_document_size(std::string_view text) {
  auto doc = platform::svg::parse(text);
  if (!doc) return std::nullopt;
  const platform::svg::Size size = doc->intrinsic_size();
  return std::pair{static_cast<float>(size.width), static_cast<float>(size.height)};
}

RemoteResult check_remote_response(int status, std::string body) {
  if (status < 200 || status > 299) return std::unexpected(remote_status_message(status));
  if (body.size() > MAX_REMOTE_IMAGE_BYTES) return std::unexpected(std::string(kRemoteTooLarge));
  if (platform::image::sniff(body)) {
    // The second argument counts pixels, not bytes: 512 MiB at four bytes each allows 134,217,728
    // of them.
    auto bitmap = platform::image::decode(body, REMOTE_DECODE_BYTES / 4);
    if (!bitmap) return std::unexpected(std::string(kRemoteNotDecoded));
    RemoteImage out;
    out.width = static_cast<float>(bitmap->width);
    out.height = static_cast<float>(bitmap->height);
    out.image = ui::ImageSource::from_bytes(std::vector<std::uint8_t>(body.begin(), body.end()));
    return out;
  }
  // Without a known raster signature the body can still be SVG, which is text, so bytes that are
  // not UTF-8 are refused before the parser sees them.
  if (!platform::base::is_valid_utf8(body)) return std::unexpected(std::string(kRemoteNotDecoded));
  auto size = svg_document_size(body);
  if (!size) return std::unexpected(std::string(kRemoteNotDecoded));
  RemoteImage out;
  out.width = size->first;
  out.height = size->second;
  out.image = ui::ImageSource::svg(std::move(body));
  return out;
}

RemoteResult fetch_image(const std::string& address, const remote_http::RemoteHttpClient& client) {
  platform::http::Request request;
  request.url = address;
  request.headers.push_back({"Cache-Control", "no-cache"});
  remote_http::RedirectOption redirects{remote_http::RedirectOption::Kind::FollowAtMost, REMOTE_REDIRECT_LIMIT};
  remote_http::RemoteHttpClient::Result response = std::unexpected(std::string());
  try {
    response = client.send(std::move(request), redirects).get();
  } catch (const std::exception&) {
    return std::unexpected(std::string(kRemoteLoadFailed));
  }
  if (!response) return std::unexpected(std::string(kRemoteLoadFailed));
  return check_remote_response(response->status, std::move(response->body));
}

}  // namespace media_viewer
