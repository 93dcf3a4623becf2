// Reads arbitrary bytes as the release service's answer to the plain update
// check and checks the promises of an accepted answer: a newer version, an
// HTTPS download URL with a host, a well-formed SHA-256.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "update_manifest/update_manifest.h"

using nuv_fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const platform::base::SemVer installed = platform::base::parse_semver("1.17.127").value();
  static const platform::url::Url request =
      platform::url::parse("https://updates.example.test/api/inst/v1/apps/nuv/manifest?currentVersion=1.17.127").value();
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  auto result = update_manifest::evaluate_manifest(body, installed, request);
  if (!result) {
    check(result.error().kind == update_manifest::UpdateManifestError::Kind::InvalidManifest,
          "a refused answer is not an invalid manifest");
    check(!result.error().text().empty(), "a refused answer has no reason");
    return 0;
  }
  if (!*result) return 0;
  const update_manifest::ManifestRelease& release = **result;
  check(platform::base::compare_with_build(release.version, installed) > 0, "an offered release is not newer");
  check(update_manifest::require_https_url("download", release.download_url).has_value(),
        "an offered download URL is not HTTPS with a host");
  check(update_manifest::check_sha256_text(release.sha256).has_value(), "an offered SHA-256 is malformed");
  return 0;
}
