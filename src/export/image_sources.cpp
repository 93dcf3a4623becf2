/*
 * Turns the source text of an image link into a picture with a known size, or into a sentence that
 * explains the failure. A data URI is split and its payload decoded; any other source is resolved
 * to a path, opened and read under the size limit. Both routes end in the same decoding step,
 * which sends SVG through normalization and a PDF import and everything else through the raster
 * decoder. The functions share no state and pass failures up through std::expected, so the first
 * failing step decides the message.
 */
#include "export/image_sources.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "export/text_util.h"
#include "platform/base/percent.h"
#include "platform/image/image.h"
#include "platform/pdf/svg_import.h"

namespace export_print {

namespace fs = std::filesystem;

namespace {

// The -1 for characters outside the alphabet covers '=' as well, so the caller has to recognise
// padding before it asks for a value.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string read_error(const std::string& path, const std::string& why) {
  return "Unable to read image '" + path + "': " + why;
}

std::expected<std::string, std::string> read_image_file(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer. The type and size checks
  // then use the descriptor, not the path, so they describe the same file that is read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(read_error(path, std::strerror(errno)));
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(read_error(path, std::strerror(errno)));
  if (S_ISDIR(st.st_mode)) return std::unexpected(read_error(path, std::strerror(EISDIR)));
  if (!S_ISREG(st.st_mode)) return std::unexpected(read_error(path, "not a regular file"));
  if (static_cast<std::uint64_t>(st.st_size) > kMaxImageFileBytes)
    return std::unexpected(read_error(path, "the file is larger than 64 MiB"));
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(read_error(path, std::strerror(errno)));
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
    // The size from fstat is only a snapshot. A file that grows while it is read is stopped here,
    // at most one buffer past the limit.
    if (bytes.size() > kMaxImageFileBytes) return std::unexpected(read_error(path, "the file is larger than 64 MiB"));
  }
  return bytes;
}

}  // namespace

std::expected<std::string, std::string> decode_base64(std::string_view text) {
  // Empty text passes this test, skips the loop and gives an empty result, not an error.
  if (text.size() % 4 != 0) return std::unexpected(std::string("Invalid input length."));
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + k];
      // Padding counts only as the third or fourth symbol of the last group; elsewhere '=' reaches
      // the alphabet check and is refused. After one '=', the test on pad below refuses an
      // ordinary symbol, as in "QQ=A".
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad > 0 || (v[k] = base64_value(c)) < 0)
        return std::unexpected("Invalid symbol " + std::to_string(static_cast<unsigned char>(c)) + ", offset " +
                               std::to_string(i + k) + ".");
    }
    // Four 6-bit values make 24 bits, and each padding sign drops one output byte. "TWE=" has the
    // values 19, 22, 4 and gives "Ma"; "TWF=" would leave a set bit behind the second byte and is
    // refused at offset 2.
    std::uint32_t n = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) | (std::uint32_t(v[2]) << 6) |
                      std::uint32_t(v[3]);
    // The bits beyond the last whole byte must be zero.
    if ((pad == 1 && (v[2] & 0x3)) || (pad == 2 && (v[1] & 0xF)))
      return std::unexpected("Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[i + 3 - pad])) +
                             ", offset " + std::to_string(i + 3 - pad) + ".");
    out += static_cast<char>((n >> 16) & 0xFF);
    if (pad < 2) out += static_cast<char>((n >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(n & 0xFF);
  }
  return out;
}

std::expected<std::pair<std::string, std::string>, std::string> decode_data_uri_image(std::string_view uri) {
  if (uri.size() < 5 || uri.substr(0, 5) != "data:" || uri.find(',') == std::string_view::npos)
    return std::unexpected(std::string("Image data URI has no payload"));
  std::size_t comma = uri.find(',');
  std::string_view header = uri.substr(5, comma - 5);
  std::vector<std::string_view> pieces;
  // "image/png;base64" gives the pieces "image/png" and "base64". A header without a semicolon
  // still gives one piece, so pieces[0] exists below.
  for (std::size_t at = 0;;) {
    std::size_t semi = header.find(';', at);
    pieces.push_back(header.substr(at, semi == std::string_view::npos ? std::string_view::npos : semi - at));
    if (semi == std::string_view::npos) break;
    at = semi + 1;
  }
  std::string_view mime = pieces[0];
  bool base64 = false;
  // The base64 mark may stand at any place after the MIME type and in any letter case, while the
  // "image/" prefix must be lower case.
  for (std::size_t i = 1; i < pieces.size(); ++i) base64 = base64 || detail::ascii_lower(pieces[i]) == "base64";
  if (mime.size() < 6 || mime.substr(0, 6) != "image/" || !base64)
    return std::unexpected(std::string("Only base64 image data URIs are supported"));
  // White space around the payload is dropped here; white space inside it is an invalid symbol to
  // decode_base64. Offsets in its messages count from the trimmed payload.
  std::string_view payload = detail::trim_unicode(uri.substr(comma + 1));
  auto bytes = decode_base64(payload);
  if (!bytes) return std::unexpected("Invalid base64 image data: " + bytes.error());
  return std::pair{std::string(mime), std::move(*bytes)};
}

std::optional<std::string> read_local_image(std::string_view source,
                                            const std::optional<std::string>& document_folder) {
  if (source.empty()) return std::nullopt;
  std::string lower = detail::ascii_lower(source);
  for (std::string_view prefix : {"http://", "https://", "mailto:"})
    if (lower.starts_with(prefix)) return std::nullopt;
  // The fragment is cut before percent decoding, so a "%23" in a file name becomes '#' without
  // ending the path. Without a '#', find gives npos and substr keeps the whole text.
  std::string_view cut = source.substr(0, source.find('#'));
  std::string decoded = platform::base::percent_decode(cut);
  std::string path_text = detail::is_valid_utf8(decoded) ? decoded : std::string(cut);
  fs::path path(path_text);
  // With no document folder, a relative path is resolved against the working directory of the
  // process.
  if (!path.is_absolute() && document_folder) path = fs::path(*document_folder) / path;
  std::error_code ec;
  // An entry of any type passes, directories included; read_image_file refuses those that are not
  // regular files.
  fs::file_status st = fs::status(path, ec);
  if (ec || st.type() == fs::file_type::not_found) return std::nullopt;
  return path.string();
}

std::expected<std::string, std::string> normalize_svg(std::string_view svg) {
  auto out = platform::pdf::normalize_svg(svg);
  if (!out) return std::unexpected("Unable to parse SVG image: " + out.error());
  return out;
}

std::expected<ExportImage, std::string> decode_export_image(std::string_view bytes, bool is_svg) {
  bool svg = is_svg || bytes.starts_with("<svg") || (bytes.size() >= 5 && bytes.starts_with("<?xml"));
  if (svg) {
    if (!detail::is_valid_utf8(bytes))
      return std::unexpected(std::string("SVG image is not valid UTF-8: invalid byte sequence"));
    auto normalized = normalize_svg(bytes);
    if (!normalized) return std::unexpected(normalized.error());
    // The imported PDF serves only for its width and height; the result keeps the normalized SVG
    // text.
    auto imported = platform::pdf::svg_to_pdf(*normalized);
    if (!imported) return std::unexpected("Unable to parse SVG image: " + imported.error());
    return SvgImage{static_cast<float>(imported->width), static_cast<float>(imported->height), std::move(*normalized)};
  }
  auto decoded = platform::image::decode(bytes);
  if (!decoded) return std::unexpected("Unable to decode raster image: " + decoded.error());
  return RasterImage{static_cast<float>(decoded->width), static_cast<float>(decoded->height), std::string(bytes)};
}

std::expected<ExportImage, std::string> load_export_image(std::string_view source,
                                                          const std::optional<std::string>& document_folder) {
  std::string_view trimmed = detail::trim_unicode(source);
  if (trimmed.starts_with("data:image/")) {
    auto data = decode_data_uri_image(trimmed);
    if (!data) return std::unexpected(data.error());
    return decode_export_image(data->second, detail::ascii_lower(data->first) == "image/svg+xml");
  }
  auto path = read_local_image(trimmed, document_folder);
  if (!path) return std::unexpected("Image is not available locally: " + std::string(trimmed));
  // The extension is only a hint: decode_export_image also treats bytes that begin with "<svg" or
  // "<?xml" as SVG.
  bool svg = detail::ascii_lower(fs::path(*path).extension().string()) == ".svg";
  auto bytes = read_image_file(*path);
  if (!bytes) return std::unexpected(bytes.error());
  return decode_export_image(*bytes, svg);
}

}  // namespace export_print
