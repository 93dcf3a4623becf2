// The plain update check: asks the release service over HTTPS whether a
// release newer than the installed one exists, reads the unsigned update
// manifest (version 1) and checks that the answer is consistent. Every check
// builds its own settings and HTTP client; nothing is kept between checks.
//
// Contract:
// - Error texts begin in lower case; the controller shows them under its
//   own heading.
// - The body is capped: a declared length above the limit is refused before
//   reading, and reading stops one byte past it.
// - The release is checked in full even when the server says no update is
//   available, so a malformed up-to-date answer is still an error.
// - A download URL is only ever shown and handed to the browser: nothing
//   here fetches it.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/base/semver.h"
#include "platform/url/url.h"

namespace update_manifest {

inline constexpr std::string_view kSchema = "tormelay.update-manifest.v1";
inline constexpr std::string_view kManifestPath = "/api/inst/v1/apps/nuv/manifest";
inline constexpr std::uint64_t kManifestSizeLimit = 65536;
inline constexpr std::chrono::milliseconds kTimeout{10'000};

struct ManifestRelease {
  std::string download_url;
  std::string sha256;
  std::string format;
  std::optional<std::string> size;
  std::optional<std::string> published_at;
  platform::base::SemVer version;
  bool operator==(const ManifestRelease&) const = default;
};

struct UpdateManifestError {
  enum class Kind { InvalidSettings, Transport, HttpStatus, TooLarge, InvalidManifest };
  Kind kind = Kind::InvalidManifest;
  std::string message;       // InvalidSettings, Transport, InvalidManifest
  std::uint16_t status = 0;  // HttpStatus
  std::uint64_t limit = 0;   // TooLarge
  std::string text() const;
};

struct UpdateManifestSettings {
  std::string manifest_url;
  std::string os;
  std::string arch;
  std::optional<std::string> target;
  std::optional<std::string> user_agent;
  std::chrono::milliseconds timeout = kTimeout;
  platform::base::SemVer installed_version;
  std::uint64_t size_limit = kManifestSizeLimit;
  // Tests only: a certificate authority trusted besides the system's.
  std::string extra_ca_file;

  static std::expected<UpdateManifestSettings, UpdateManifestError> make(std::string_view installed_version,
                                                                        std::string_view manifest_url);
};

using CheckResult = std::expected<std::optional<ManifestRelease>, std::string>;
using FetchResult = std::expected<std::optional<ManifestRelease>, UpdateManifestError>;

// The whole check: settings, user agent "NUV/" + the installed version, fetch.
CheckResult check_manifest(std::string_view installed_version, std::string_view manifest_url,
                           std::string_view extra_ca_file = {});

FetchResult fetch_manifest(const UpdateManifestSettings& settings);
std::expected<platform::url::Url, UpdateManifestError> manifest_request_url(const UpdateManifestSettings& settings);
std::expected<void, std::string> require_https_url(std::string_view label, std::string_view url);
FetchResult evaluate_manifest(std::string_view body, const platform::base::SemVer& installed,
                              const platform::url::Url& request_url);
std::expected<void, UpdateManifestError> check_sha256_text(std::string_view text);

}  // namespace update_manifest
