// The signed release envelope: the one check that decides whether a release
// description may be acted on, and the fetch of the signed manifest.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/semver.h"
#include "platform/url/url.h"

namespace signed_manifest {

inline constexpr std::size_t MAX_ENVELOPE_BYTES = 131072;
inline constexpr std::size_t MAX_PAYLOAD_BYTES = 65536;

// The running installation and the anchors it trusts.
struct UpdateContext {
    std::string app;
    std::string os;
    std::string arch;
    std::optional<std::string> target;
    std::string os_version;
    platform::url::Url trusted_origin;
    platform::base::SemVer current_version;
    std::map<std::string, std::string> signing_keys;  // key id -> base64 Ed25519 public key
};

struct VerifiedUpdate {
    std::string target;
    platform::url::Url artifact_url;
    std::string sha256;
    std::string envelope;  // the exact bytes that were checked
    platform::base::SemVer version;
    std::uint64_t build = 0;
    std::uint64_t size_bytes = 0;
    std::int64_t expires_at = 0;
    bool operator==(const VerifiedUpdate&) const = default;
};

struct UpdateError {
    enum class Kind { Configuration, Transport, HttpStatus, TooLarge, Verification };
    Kind kind = Kind::Verification;
    std::string message;      // Configuration, Transport, Verification
    std::uint16_t status = 0;  // HttpStatus
    std::uint64_t limit = 0;   // TooLarge
    // The text shown to people.
    std::string text() const;
    bool operator==(const UpdateError&) const = default;
};

// A release to install; nullopt when the envelope is valid but its release
// is not newer than the running version; or the reason for refusal.
using CheckResult = std::expected<std::optional<VerifiedUpdate>, UpdateError>;

inline constexpr std::string_view kIdentityError = "Update identity or channel is incompatible";

struct Platform {
    std::string os;
    std::string arch;
    std::optional<std::string> target;
};

// The platform identity fixed when the program was built.
Platform current_platform();

// The built-in key table and trust anchors; the context for this build.
std::expected<std::map<std::string, std::string>, UpdateError> parse_signing_keys(std::string_view json_object);
std::expected<UpdateContext, UpdateError> built_in_context(const platform::base::SemVer& installed_version,
                                                           std::string os_version);
std::string signed_manifest_endpoint();

CheckResult verify_envelope(const UpdateContext& context, std::string_view envelope, std::int64_t now);

std::expected<std::vector<std::uint32_t>, UpdateError> parse_os_version(std::string_view text);
std::expected<std::string, UpdateError> decode_strict_base64(std::string_view text);
std::expected<std::int64_t, UpdateError> parse_update_timestamp(std::string_view text);

// The request URL for the manifest: the endpoint on the trusted origin with
// the installation's query.
std::expected<platform::url::Url, UpdateError> manifest_request_url(const UpdateContext& context,
                                                                    std::string_view endpoint);

// The redirect policy of the fetch: follow only https redirects that stay on
// `origin`, at most four in a row. Returns the refusal reason, if any.
std::optional<std::string> redirect_stays_on_origin(const std::string& origin, const platform::url::Url& target,
                                                    const std::vector<std::string>& visited);

struct FetchOptions {
    std::uint32_t timeout_ms = 10000;
    std::string extra_ca_file;  // tests only: trust this certificate authority too
};

// Fetches and checks the signed manifest; blocks the calling thread.
CheckResult fetch_signed_manifest(const UpdateContext& context, std::string_view endpoint, std::int64_t now,
                                  const FetchOptions& options = {});

}  // namespace signed_manifest
