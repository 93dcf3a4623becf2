/*
 * Builds the request URL for the update check, fetches the manifest over HTTPS and turns the
 * answer into a release, an empty result or an error. check_manifest makes the settings and passes
 * them to fetch_manifest, which sends the request and hands the capped body to evaluate_manifest.
 * Parsing goes in two steps: the read_ functions fill the Raw structs and settle only the JSON
 * shape, then evaluate_manifest judges schema, version, download URL and digest. Errors travel as
 * UpdateManifestError and become plain text only in check_manifest.
 */
#include "update_manifest/update_manifest.h"

#include <utility>
#include <vector>

#include "nuv_windows_update/signed_manifest.h"
#include "platform/http/http.h"
#include "platform/json/read.h"

namespace update_manifest {

namespace json = platform::json;
namespace http = platform::http;
namespace url = platform::url;
using platform::base::SemVer;
using Kind = UpdateManifestError::Kind;

namespace {

constexpr int kMaxRedirects = 10;

// Leaves status and limit at 0, so it suits only the kinds whose text() is the message. HttpStatus
// and TooLarge errors are built in place in fetch_manifest with their number and an empty message.
UpdateManifestError error(Kind kind, std::string message) { return {kind, std::move(message), 0, 0}; }
UpdateManifestError invalid(std::string message) { return error(Kind::InvalidManifest, std::move(message)); }

std::string in_backticks(std::string_view text) { return "`" + std::string(text) + "`"; }

// The position in each of these tables is the index the read_ functions pass to at() and get().
// Moving or inserting a field means changing those indexes too, or a value lands in the wrong
// member.
constexpr json::Field kManifestFields[] = {{"schema"}, {"updateAvailable"}, {"release"}};
constexpr json::Field kReleaseFields[] = {{"version"}, {"publishedAt", json::Presence::Optional}, {"artifact"}};
constexpr json::Field kArtifactFields[] = {{"format"}, {"url"}, {"sha256"}, {"size", json::Presence::Optional}};

// Holds the artifact as text, not yet judged: the URL may be relative and the digest may have the
// wrong length until evaluate_manifest has looked at them.
struct RawArtifact {
  std::string format, url, sha256;
  std::optional<std::string> size;
};
struct RawRelease {
  std::string version;
  std::optional<std::string> published_at;
  RawArtifact artifact;
};
// The release is a plain member, not an optional one, because the manifest must carry it even when
// update_available is false.
struct RawUpdateManifest {
  std::string schema;
  bool update_available = false;
  RawRelease release;
};

std::expected<RawArtifact, json::Error> read_artifact(const json::Value& v) {
  auto r = json::read_record(v, {"struct RawArtifact", kArtifactFields});
  if (!r) return std::unexpected(r.error());
  RawArtifact a;
  // Pairs the first three entries of kArtifactFields with their targets: i = 1 reads "url" into
  // a.url. The order here must stay that of the table.
  std::string* texts[] = {&a.format, &a.url, &a.sha256};
  for (std::size_t i = 0; i < 3; ++i) {
    auto t = json::read_string(r->at(i));
    if (!t) return std::unexpected(t.error());
    *texts[i] = std::move(*t);
  }
  // The size is optional and is read as a JSON string, not as a number. get() is used here and
  // at() for the required fields, since this one may be absent.
  auto size = json::read_optional<std::string>(r->get(3), json::read_string);
  if (!size) return std::unexpected(size.error());
  a.size = std::move(*size);
  return a;
}

std::expected<RawRelease, json::Error> read_release(const json::Value& v) {
  auto r = json::read_record(v, {"struct RawRelease", kReleaseFields});
  if (!r) return std::unexpected(r.error());
  RawRelease out;
  auto version = json::read_string(r->at(0));
  if (!version) return std::unexpected(version.error());
  out.version = std::move(*version);
  auto published = json::read_optional<std::string>(r->get(1), json::read_string);
  if (!published) return std::unexpected(published.error());
  out.published_at = std::move(*published);
  auto artifact = read_artifact(r->at(2));
  if (!artifact) return std::unexpected(artifact.error());
  out.artifact = std::move(*artifact);
  return out;
}

// Parses the body and reads the three top-level members in table order, stopping at the first
// error. The values are copied or moved into the Raw structs, so nothing in the result refers to
// the JSON tree, which ends with this function.
std::expected<RawUpdateManifest, json::Error> read_manifest(std::string_view body) {
  json::ParseOptions options;
  // One more than the body's own length, so the parser's input limit cannot refuse a body that
  // fetch_manifest has already let through. The real size cap is size_limit, applied while
  // receiving.
  options.max_input_bytes = body.size() + 1;
  auto tree = json::parse(body, options);
  if (!tree) return std::unexpected(tree.error());
  auto r = json::read_record(*tree, {"struct RawUpdateManifest", kManifestFields});
  if (!r) return std::unexpected(r.error());
  RawUpdateManifest m;
  auto schema = json::read_string(r->at(0));
  if (!schema) return std::unexpected(schema.error());
  m.schema = std::move(*schema);
  auto available = json::read_bool(r->at(1));
  if (!available) return std::unexpected(available.error());
  m.update_available = *available;
  auto release = read_release(r->at(2));
  if (!release) return std::unexpected(release.error());
  m.release = std::move(*release);
  return m;
}

// The whole HTTPS check for a parsed URL.
std::expected<void, std::string> require_https(std::string_view label, const url::Url& u) {
  // A URL without a host, or with an empty one, gets the same message as one with another scheme.
  // The label opens the sentence, as in "download URL must use HTTPS".
  if (u.scheme != "https" || !u.host || u.host->empty()) return std::unexpected(std::string(label) + " URL must use HTTPS");
  return {};
}

}  // namespace

std::string UpdateManifestError::text() const {
  // Each kind reads just the field that was filled for it: status 404 gives "update server
  // returned HTTP 404". The default branch serves the three kinds that carry a ready message.
  switch (kind) {
    case Kind::HttpStatus: return "update server returned HTTP " + std::to_string(status);
    case Kind::TooLarge: return "update manifest is larger than " + std::to_string(limit) + " bytes";
    default: return message;
  }
}

// Checks both inputs before filling anything in, so settings made here hold a parsed version and
// an HTTPS URL. The timeout and size limit keep their defaults, and user_agent and extra_ca_file
// stay unset for the caller to fill.
std::expected<UpdateManifestSettings, UpdateManifestError> UpdateManifestSettings::make(
    std::string_view installed_version, std::string_view manifest_url) {
  auto version = platform::base::parse_semver(installed_version);
  if (!version)
    return std::unexpected(
        error(Kind::InvalidSettings, "installed version " + in_backticks(installed_version) + " is invalid: " + version.error()));
  if (auto ok = require_https_url("update manifest", manifest_url); !ok)
    return std::unexpected(error(Kind::InvalidSettings, ok.error()));
  const signed_manifest::Platform triple = signed_manifest::current_platform();
  UpdateManifestSettings s;
  s.manifest_url = std::string(manifest_url);
  s.os = triple.os;
  s.arch = triple.arch;
  s.target = triple.target;
  s.installed_version = std::move(*version);
  return s;
}

std::expected<void, std::string> require_https_url(std::string_view label, std::string_view text) {
  auto u = url::parse(text);
  if (!u) return std::unexpected(std::string(label) + " URL is invalid: " + u.error());
  return require_https(label, *u);
}

std::expected<void, UpdateManifestError> check_sha256_text(std::string_view text) {
  // Accepts both letter cases, and evaluate_manifest passes the digest on in the case it was sent.
  // Code that compares it with a computed digest has to allow for that.
  const bool ok = text.size() == 64 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
  if (!ok) return std::unexpected(invalid("artifact SHA-256 must contain 64 hexadecimal characters"));
  return {};
}

// Appends the installed version and platform to whatever query the manifest URL already has. The
// result is also the base for relative download URLs in evaluate_manifest, so fetch_manifest uses
// one and the same URL for both.
std::expected<url::Url, UpdateManifestError> manifest_request_url(const UpdateManifestSettings& s) {
  auto u = url::parse(s.manifest_url);
  if (!u) return std::unexpected(error(Kind::InvalidSettings, "update manifest URL is invalid: " + u.error()));
  std::vector<std::pair<std::string, std::string>> pairs = {
      {"currentVersion", platform::base::to_string(s.installed_version)}, {"os", s.os}, {"arch", s.arch}};
  if (s.target) pairs.emplace_back("target", *s.target);
  // Encoding matters for versions as well: a "+" sent raw in a form-encoded query would be read as
  // a space.
  const std::string added = url::form_urlencode(pairs);
  // With "channel=beta" already in the URL, the query becomes
  // "channel=beta&currentVersion=1.17.127&os=..."; with no query or an empty one, the added pairs
  // stand alone, without a leading "&".
  u->query = u->query && !u->query->empty() ? *u->query + "&" + added : added;
  return *u;
}

// Judges a received body without any network access. Success with an empty optional means no newer
// release; an answer that contradicts itself is an error, not "no update".
FetchResult evaluate_manifest(std::string_view body, const SemVer& installed, const url::Url& request_url) {
  auto manifest = read_manifest(body);
  if (!manifest) return std::unexpected(invalid("update manifest is invalid: " + manifest.error().text()));
  if (manifest->schema != kSchema)
    return std::unexpected(invalid("unsupported update manifest schema " + in_backticks(manifest->schema)));
  auto version = platform::base::parse_semver(manifest->release.version);
  if (!version) return std::unexpected(invalid("update version is invalid: " + version.error()));
  const bool newer = platform::base::compare_with_build(*version, installed) > 0;
  // The server's flag must agree with the comparison made here. Installed 1.17.127 with release
  // 1.18.0 needs true; an equal or older release needs false. Either mismatch refuses the
  // manifest, so the flag alone can neither offer an update nor hide one.
  if (newer != manifest->update_available)
    return std::unexpected(invalid("updateAvailable does not match the semantic version comparison"));
  const RawArtifact& artifact = manifest->release.artifact;
  // A relative URL is resolved against the request URL: "/files/a" keeps its scheme and host.
  // HTTPS is therefore tested on the resolved URL, as the text in the manifest may have no scheme
  // at all.
  auto download = url::parse(artifact.url, &request_url);
  if (!download) return std::unexpected(invalid("download URL is invalid: " + download.error()));
  if (auto ok = require_https("download", *download); !ok) return std::unexpected(invalid(ok.error()));
  if (auto ok = check_sha256_text(artifact.sha256); !ok) return std::unexpected(ok.error());
  // Stands after the URL and digest checks on purpose: returning earlier would let a malformed
  // release pass whenever it is not newer.
  if (!newer) return std::optional<ManifestRelease>();
  // Hands on the resolved URL, not the manifest's text. Format, size and publication time go
  // through as received; up to here they have only been read as JSON strings.
  return std::optional<ManifestRelease>(ManifestRelease{download->serialize(), artifact.sha256, artifact.format,
                                                        artifact.size, manifest->release.published_at,
                                                        std::move(*version)});
}

FetchResult fetch_manifest(const UpdateManifestSettings& s) {
  // The upper bound protects the size_limit + 1 below: UINT64_MAX would wrap to 0 and allow no
  // body at all, while UINT64_MAX - 1 still fits. A zero or negative timeout is refused before it
  // reaches the client.
  if (s.timeout.count() <= 0 || s.size_limit < 1 || s.size_limit > UINT64_MAX - 1)
    return std::unexpected(error(Kind::InvalidSettings, "update manifest settings are invalid"));
  // Repeated although make() checks it, because the settings are a plain struct that a caller can
  // fill or change without make().
  if (auto ok = require_https_url("update manifest", s.manifest_url); !ok)
    return std::unexpected(error(Kind::InvalidSettings, ok.error()));
  http::ClientOptions options;
  options.https_only = true;
  options.connect_timeout = s.timeout;
  options.timeout = s.timeout;
  options.redirects = http::Redirects::Limit;
  options.max_redirects = kMaxRedirects;
  if (s.user_agent) options.user_agent = *s.user_agent;
  options.extra_ca_file = s.extra_ca_file;
  // An optional lets the client be built inside the try block and still live after it. An
  // exception from its constructor becomes a Transport error, so callers have one way to learn of
  // failure.
  std::optional<http::Client> client;
  try {
    client.emplace(std::move(options));
  } catch (const std::exception& e) {
    return std::unexpected(error(Kind::Transport, std::string("could not initialize the update client: ") + e.what()));
  }
  auto request_url = manifest_request_url(s);
  if (!request_url) return std::unexpected(request_url.error());
  http::Request request;
  request.url = request_url->serialize();
  // A declared length past the limit is refused before any body byte is
  // read; otherwise reading stops one byte past the limit.
  http::BodyLimit limit;
  limit.max_announced = s.size_limit;
  // The extra byte tells a full body from an overlong one. With the limit at 65536, a body of
  // exactly 65536 bytes passes, and the 65537th byte is enough to refuse it.
  limit.max_read = s.size_limit + 1;
  limit.truncate = true;
  auto response = client->send(request, limit);
  // Has to come before the general failure test below, which would report an oversized manifest as
  // an unreachable server.
  if (!response && response.error().kind == http::Error::Kind::TooLarge)
    return std::unexpected(UpdateManifestError{Kind::TooLarge, {}, 0, s.size_limit});
  if (!response) return std::unexpected(error(Kind::Transport, "could not reach the update server: " + response.error().message));
  // Tested before the size, so a long error page that was cut off is reported by its HTTP status.
  // This also keeps an error page from being parsed as a manifest.
  if (response->status < 200 || response->status > 299)
    return std::unexpected(UpdateManifestError{Kind::HttpStatus, {}, static_cast<std::uint16_t>(response->status), 0});
  // Any one of the three signs is enough: the declared length, the cut-off mark or the bytes
  // actually held. A cut-off body must not reach the parser, which would call it invalid instead
  // of too large.
  if ((response->content_length && *response->content_length > s.size_limit) || response->truncated ||
      response->body.size() > s.size_limit)
    return std::unexpected(UpdateManifestError{Kind::TooLarge, {}, 0, s.size_limit});
  return evaluate_manifest(response->body, s.installed_version, *request_url);
}

// Joins the steps for callers that only show text: each error is flattened with text(), so its
// kind is lost. Callers that need to tell a Transport error from an InvalidManifest one use
// fetch_manifest.
CheckResult check_manifest(std::string_view installed_version, std::string_view manifest_url,
                           std::string_view extra_ca_file) {
  auto settings = UpdateManifestSettings::make(installed_version, manifest_url);
  if (!settings) return std::unexpected(settings.error().text());
  // Uses the version text as given, which make() has already parsed successfully.
  settings->user_agent = "NUV/" + std::string(installed_version);
  settings->extra_ca_file = std::string(extra_ca_file);
  auto result = fetch_manifest(*settings);
  if (!result) return std::unexpected(result.error().text());
  return std::move(*result);
}

}  // namespace update_manifest
