/*
 * Turns the source string of an image block into what its view needs: a local path, a natural
 * size, a display box, a label, a failure reason and an open target. External addresses and data:
 * sources are told apart first, and what remains is treated as a file path, mostly through
 * resolve_local_image_path. No state is kept between calls. Resolving a path, the label, the open
 * target and the display box work on their arguments alone, while the natural size, the failure
 * reason and the two path checks may touch the file system.
 */
#include "block_editor/image_sources.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "document_style/document_style.h"
#include "export/image_sources.h"
#include "platform/base/percent.h"
#include "platform/image/image.h"
#include "platform/os/files.h"
#include "platform/svg/svg.h"
#include "platform/url/url.h"

namespace block_editor {

namespace fs = std::filesystem;

namespace {

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Folds A to Z without regard to the locale; bytes of multi-byte UTF-8 characters pass unchanged.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_data_source(std::string_view source) { return source.size() >= 5 && source.starts_with("data:"); }

// At most `limit` bytes from the start of the file; nothing when it cannot
// be opened or (with `whole`) is larger than the limit.
std::optional<std::string> read_prefix(const fs::path& path, std::size_t limit, bool whole) {
  auto fd = platform::os::open_regular_file(path.string());
  if (!fd) return std::nullopt;
  struct stat st {};
  // The size is asked of the open descriptor, not of the path, so it belongs to the file being
  // read even if the path is replaced meanwhile.
  if (::fstat(fd->get(), &st) != 0 || st.st_size < 0) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // A cut-off SVG cannot be parsed, so a caller that needs the whole file gets nothing; a raster
  // header can be read from a prefix.
  if (whole && size > limit) return std::nullopt;
  std::string data(static_cast<std::size_t>(std::min<std::uint64_t>(size, limit)), '\0');
  std::size_t got = 0;
  // One read may deliver less than asked for, so it is repeated until the buffer is full. An
  // interrupted call is tried again; end of file or another error stops the loop with the bytes
  // gathered so far.
  while (got < data.size()) {
    const ssize_t n = ::read(fd->get(), data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  // Cuts off the zero bytes that were never filled, for instance when the file shrank after fstat.
  data.resize(got);
  return data;
}

std::optional<std::pair<float, float>> svg_size(std::string_view bytes) {
  if (!platform::base::is_valid_utf8(bytes)) return std::nullopt;
  auto doc = platform::svg::parse(bytes);
  if (!doc) return std::nullopt;
  const auto size = doc->intrinsic_size();
  // The negated comparisons also catch NaN, for which `width <= 0` would be false and let it
  // through.
  if (!(size.width > 0) || !(size.height > 0) || !std::isfinite(size.width) || !std::isfinite(size.height))
    return std::nullopt;
  return std::pair{static_cast<float>(size.width), static_cast<float>(size.height)};
}

std::optional<std::pair<float, float>> raster_size(std::string_view bytes) {
  auto dims = platform::image::dimensions(bytes);
  // A picture with a zero side has no usable proportions and counts as one of unknown size.
  if (!dims || dims->first == 0 || dims->second == 0) return std::nullopt;
  return std::pair{static_cast<float>(dims->first), static_cast<float>(dims->second)};
}

}  // namespace

bool is_http_url(std::string_view text) {
  return starts_with_nocase(text, "http://") || starts_with_nocase(text, "https://");
}

bool is_external_uri(std::string_view text) {
  return is_http_url(text) || starts_with_nocase(text, "mailto:") || starts_with_nocase(text, "xmpp:");
}

std::optional<std::pair<fs::path, std::optional<std::string>>> resolve_local_image_path(
    std::string_view source, const std::optional<fs::path>& document_folder) {
  const std::string_view trimmed = document_style::trim_unicode_space(source);
  if (trimmed.empty() || is_external_uri(trimmed)) return std::nullopt;
  std::string_view path_text = trimmed;
  std::optional<std::string> fragment;
  // The fragment is split off before decoding, so an escaped hash stays part of the name:
  // "a%23b.png#x" gives the path "a#b.png" and the fragment "x".
  if (const auto hash = trimmed.find('#'); hash != std::string_view::npos) {
    path_text = trimmed.substr(0, hash);
    fragment = std::string(trimmed.substr(hash + 1));
  }
  if (path_text.empty()) return std::nullopt;
  std::string decoded = platform::base::percent_decode(path_text);
  // If decoding yields invalid UTF-8, as "%FF" does, the text is taken literally, percent sign
  // included.
  if (!platform::base::is_valid_utf8(decoded)) decoded = std::string(path_text);
  fs::path path(decoded);
  if (!path.is_absolute() && document_folder) path = *document_folder / path;
  return std::pair{std::move(path), std::move(fragment)};
}

std::optional<fs::path> existing_local_image_path(std::string_view source,
                                                  const std::optional<fs::path>& document_folder) {
  if (is_external_uri(source) || document_style::trim_unicode_space(source).empty()) return std::nullopt;
  auto resolved = resolve_local_image_path(source, document_folder);
  if (!resolved) return std::nullopt;
  std::error_code ec;
  // Only the error code matters, not the kind of entry: a folder passes here, while
  // regular_local_image_path refuses it.
  static_cast<void>(fs::status(resolved->first, ec));
  if (ec) return std::nullopt;
  return std::move(resolved->first);
}

std::optional<std::string> regular_local_image_path(std::string_view source,
                                                    const std::optional<fs::path>& document_folder) {
  if (is_external_uri(source) || document_style::trim_unicode_space(source).empty()) return std::nullopt;
  auto resolved = resolve_local_image_path(source, document_folder);
  if (!resolved) return std::nullopt;
  std::string path = resolved->first.string();
  // The file is opened just as a test and the path is returned, so a later open can still fail.
  if (!platform::os::open_regular_file(path)) return std::nullopt;
  return path;
}

std::optional<std::pair<float, float>> image_natural_size(std::string_view source,
                                                          const std::optional<fs::path>& document_folder) {
  const std::string_view trimmed = document_style::trim_unicode_space(source);
  if (!trimmed.starts_with("data:image/")) {
    if (is_external_uri(trimmed)) return std::nullopt;
    std::optional<std::string> folder;
    if (document_folder) folder = document_folder->string();
    const auto path_text = export_print::read_local_image(trimmed, folder);
    if (!path_text) return std::nullopt;
    const fs::path path(*path_text);
    // For files the extension decides, in any letter case, because an SVG must be read whole and a
    // raster file need not be.
    if (ascii_lower(path.extension().string()) == ".svg") {
      const auto bytes = read_prefix(path, kMaxSvgProbeBytes, true);
      return bytes ? svg_size(*bytes) : std::nullopt;
    }
    const auto bytes = read_prefix(path, kHeaderProbeBytes, false);
    return bytes ? raster_size(*bytes) : std::nullopt;
  }
  const auto decoded = export_print::decode_data_uri_image(trimmed);
  if (!decoded) return std::nullopt;
  const auto& [media_type, bytes] = *decoded;
  // Embedded data has no extension, so the media type or the first bytes mark it as SVG.
  if (ascii_lower(media_type) == "image/svg+xml" || bytes.starts_with("<svg") || bytes.starts_with("<?xml"))
    return svg_size(bytes);
  return raster_size(bytes);
}

std::pair<float, float> image_display_size(float page, std::optional<std::uint8_t> percent,
                                           const std::optional<std::pair<float, float>>& natural,
                                           float pixel_scale) {
  // The lower bound of 1 keeps the target width positive, so the scale below cannot become zero or
  // negative through the page.
  page = std::max(page, 1.0f);
  const float p = percent ? static_cast<float>(std::clamp<int>(*percent, 10, 100)) : 100.0f;
  const float target = page * p / 100;
  if (natural) {
    const auto [w, h] = *natural;
    const float a = target / std::max(w, 1.0f);
    const float b = 1.5f * target / std::max(h, 1.0f);
    // The smaller scale wins, so both limits hold. On a 600 px page without a setting, 1200x300
    // has a = 0.5 and b = 3 and becomes 600x150; 400x1800 has a = 1.5 and b = 0.5 and becomes
    // 200x900. A 100x50 picture stays 100x50 at pixel scale 1, but a setting of 50 makes it
    // 300x150.
    float s = (b < a) ? b : a;  // undecided (NaN): the first
    // Only a width setting enlarges a picture beyond its own pixels.
    if (!percent && std::isfinite(pixel_scale) && pixel_scale > 0 && pixel_scale < s) s = pixel_scale;
    return {w * s, h * s};
  }
  // The box stays large enough for the card's text: at least 200 px wide (or the page, if
  // narrower) and 104 px high. On a 600 px page a setting of 25 gives 150, raised to 200, and a
  // height of 112.5.
  const float width = std::max(target, std::min(page, 200.0f));
  return {width, std::max(width / 1.7777778f, 104.0f)};
}

std::string image_label(std::string_view source, const std::optional<fs::path>& document_folder) {
  if (is_data_source(source)) return "Embedded image";
  std::string candidate(source);
  if (is_http_url(source)) {
    if (auto url = platform::url::parse(source); url && !url->path.empty()) {
      if (!url->path.back().empty()) candidate = url->path.back();
    }
  }
  if (!is_http_url(candidate)) {
    // A segment taken from an address passes through here too, which decodes its escapes:
    // "my%20cat.png" is shown as "my cat.png".
    if (auto resolved = resolve_local_image_path(candidate, document_folder)) {
      const fs::path name = resolved->first.filename();
      if (!name.empty() && !name.string().empty()) return name.string();
    }
  }
  return candidate;
}

std::string_view image_failure_reason(std::string_view source, const std::optional<fs::path>& document_folder) {
  if (is_http_url(source)) return kImageNotLoaded;
  if (is_data_source(source)) return kImageNotDecoded;
  const auto resolved = resolve_local_image_path(source, document_folder);
  if (!resolved) return kImageNotDecoded;
  // Opened only as a regular file and without waiting: a FIFO, device,
  // socket or folder there is a picture that cannot be shown.
  const auto opened = platform::os::open_regular_file(resolved->first.string());
  // The file can be opened, so the trouble must lie in its content. Open errors other than the two
  // below get the same general text.
  if (opened) return kImageNotDecoded;
  if (opened.error().kind == platform::os::FileErrorKind::NotFound) return kImageNotFound;
  if (opened.error().kind == platform::os::FileErrorKind::PermissionDenied) return kImageAccessDenied;
  return kImageNotDecoded;
}

std::string image_open_target(std::string_view source, const std::optional<fs::path>& document_folder) {
  const std::string_view trimmed = document_style::trim_unicode_space(source);
  // Tested before the path step, which would otherwise join the data to the document folder as if
  // it were a relative path.
  if (trimmed.starts_with("data:")) return std::string(trimmed);
  if (trimmed.empty()) return std::string(source);
  if (is_external_uri(trimmed)) return std::string(trimmed);
  if (auto resolved = resolve_local_image_path(trimmed, document_folder)) return resolved->first.string();
  return std::string(source);
}

}  // namespace block_editor
