/*
 * Turns a downloaded JSON envelope into a release to install, an empty answer or an error.
 * fetch_signed_manifest builds the request from an UpdateContext, downloads the body under a size
 * cap and a redirect rule, and hands it to verify_envelope, which can also be called alone on
 * bytes already at hand. There the signature is checked over the decoded payload before a payload
 * field is parsed, and the parsed fields are then compared with the context, the target table and
 * the caller's clock. Failures travel as UpdateError values inside std::expected. Nothing is
 * remembered between calls, and the current time is an argument.
 */
#include "nuv_windows_update/signed_manifest.h"

#include <algorithm>
#include <limits>

#include "nuv_windows_update/update_config.h"
#include "platform/base/base64.h"
#include "platform/base/timestamp.h"
#include "platform/crypto/crypto.h"
#include "platform/http/http.h"
#include "platform/json/read.h"

namespace signed_manifest {
namespace {

namespace json = platform::json;
using Kind = UpdateError::Kind;

UpdateError verification(std::string_view text) { return {Kind::Verification, std::string(text)}; }
UpdateError configuration(std::string_view text) { return {Kind::Configuration, std::string(text)}; }

// Holds the text as found in the JSON: payload and signature are still base64. The signature
// covers only the decoded payload bytes, so key_id and the JSON around it are not signed.
struct Envelope {
    std::string key_id, payload, signature;
};

struct Artifact {
    std::string format, url, sha256;
    std::uint64_t size_bytes = 0;
};

// The version, the timestamps and the minimum system version stay text until verify_envelope
// parses them, each with its own error. The version is also reused in text form to build the
// expected artifact URL.
struct Payload {
    std::string schema, app, channel, distribution, version;
    std::uint64_t build = 0;
    std::string os, arch, target, minimum_os_version, issued_at, expires_at;
    Artifact artifact;
};

// Every member is required, unknown members are skipped, a member given
// twice or of the wrong type makes the whole text unreadable.
std::optional<json::Value> read_object_text(std::string_view text) {
    // Keep leaves repeated members in the parsed value, so a repeated name is still visible when
    // the record is read.
    auto doc = json::parse(text, {.duplicates = json::Duplicates::Keep});
    if (!doc || !doc->is_object()) return std::nullopt;
    return std::move(*doc);
}

// N is deduced from the field array, so the record has one slot per listed field, in that order,
// and callers address the slots by index.
template <size_t N>
std::optional<json::Record> read_fields(const json::Value& v, const json::Field (&fields)[N], std::string_view name) {
    json::RecordSpec spec{name, fields};
    auto rec = json::read_record(v, spec);
    if (!rec) return std::nullopt;
    return std::move(*rec);
}

// Assigns out only on success. The index must be the field's position in the array given to
// read_fields.
bool string_field(const json::Record& rec, size_t i, std::string& out) {
    auto s = json::read_string(rec.at(i));
    if (!s) return false;
    out = std::move(*s);
    return true;
}

bool u64_field(const json::Record& rec, size_t i, std::uint64_t& out) {
    auto u = json::read_u64(rec.at(i));
    if (!u) return false;
    out = *u;
    return true;
}

std::optional<Envelope> parse_envelope(std::string_view text) {
    static constexpr json::Field fields[] = {{"keyId"}, {"payload"}, {"signature"}};
    auto doc = read_object_text(text);
    if (!doc) return std::nullopt;
    auto rec = read_fields(*doc, fields, "struct Envelope");
    if (!rec) return std::nullopt;
    Envelope e;
    if (!string_field(*rec, 0, e.key_id) || !string_field(*rec, 1, e.payload) || !string_field(*rec, 2, e.signature))
        return std::nullopt;
    return e;
}

std::optional<Payload> parse_payload(std::string_view text) {
    // The order here is a contract with the indexes below: 0 to 4 are strings, 5 is the build
    // number, 6 to 11 are strings again and 12 is the nested artifact object. A field inserted in
    // the middle shifts the later ones, and the loops and fixed indexes must move with it.
    static constexpr json::Field fields[] = {{"schema"}, {"app"}, {"channel"}, {"distribution"}, {"version"},
                                             {"build"}, {"os"}, {"arch"}, {"target"}, {"minimumOsVersion"},
                                             {"issuedAt"}, {"expiresAt"}, {"artifact"}};
    static constexpr json::Field artifact_fields[] = {{"format"}, {"url"}, {"sha256"}, {"sizeBytes"}};
    auto doc = read_object_text(text);
    if (!doc) return std::nullopt;
    auto rec = read_fields(*doc, fields, "struct Payload");
    if (!rec) return std::nullopt;
    Payload p;
    std::string* strings[] = {&p.schema, &p.app, &p.channel, &p.distribution, &p.version};
    for (size_t i = 0; i < 5; ++i)
        if (!string_field(*rec, i, *strings[i])) return std::nullopt;
    if (!u64_field(*rec, 5, p.build)) return std::nullopt;
    // Entry i is read from slot 6 + i, so i = 3 takes slot 9, minimumOsVersion.
    std::string* more[] = {&p.os, &p.arch, &p.target, &p.minimum_os_version, &p.issued_at, &p.expires_at};
    for (size_t i = 0; i < 6; ++i)
        if (!string_field(*rec, 6 + i, *more[i])) return std::nullopt;
    auto art = read_fields(rec->at(12), artifact_fields, "struct Artifact");
    if (!art) return std::nullopt;
    if (!string_field(*art, 0, p.artifact.format) || !string_field(*art, 1, p.artifact.url) ||
        !string_field(*art, 2, p.artifact.sha256) || !u64_field(*art, 3, p.artifact.size_bytes))
        return std::nullopt;
    return p;
}

struct TargetRow {
    std::string_view os, arch, format, target;
};
// Each os and arch pair appears once and fixes both the package format and the target. A payload
// naming windows, x64 and dmg matches no row and is refused.
constexpr TargetRow kTargets[] = {
    {"windows", "x64", "msi", "x86_64-pc-windows-msvc"},
    {"windows", "arm64", "msi", "aarch64-pc-windows-msvc"},
    {"macos", "x64", "dmg", "x86_64-apple-darwin"},
    {"macos", "arm64", "dmg", "aarch64-apple-darwin"},
};

// Clamps instead of overflowing, which would be undefined for signed integers: a time 100 below
// the maximum plus 300 gives the maximum.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b) return std::numeric_limits<std::int64_t>::max();
    return a + b;
}

// Both directions need a test, because subtracting a negative number can pass the maximum and
// subtracting a positive one can pass the minimum.
std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
    if (b < 0 && a > std::numeric_limits<std::int64_t>::max() + b) return std::numeric_limits<std::int64_t>::max();
    if (b > 0 && a < std::numeric_limits<std::int64_t>::min() + b) return std::numeric_limits<std::int64_t>::min();
    return a - b;
}

// A view without ownership: the string must stay alive and unchanged while the span is in use.
std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The identity becomes a path segment of the artifact URL, so a character such as a slash, dot or
// percent sign must not get through. "nuv" passes; "nuv/x" and "-nuv" do not.
bool valid_app_identity(std::string_view app) {
    if (app.empty() || app.size() > 100 || app.front() == '-') return false;
    return std::all_of(app.begin(), app.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// A path of one empty segment is the bare root. The artifact reference is resolved relative to
// this URL, so a deeper path would become part of the expected download address.
bool valid_trusted_origin(const platform::url::Url& u) {
    return u.scheme == "https" && u.host && !u.host->empty() && u.username.empty() && u.password.empty() &&
           !u.opaque_path && u.path == std::vector<std::string>{""} && !u.query && !u.fragment;
}

}  // namespace

// HttpStatus and TooLarge build their text from the numbers and ignore message; for the other
// kinds message is the whole text.
std::string UpdateError::text() const {
    switch (kind) {
        case Kind::HttpStatus: return "update server returned HTTP " + std::to_string(status);
        case Kind::TooLarge: return "update manifest is larger than " + std::to_string(limit) + " bytes";
        default: return message;
    }
}

// These strings are compared exactly with payload fields and kTargets rows, so the spelling must
// match. Without a target, manifest_request_url fails before a request is sent and verify_envelope
// accepts no payload.
Platform current_platform() {
#if defined(_WIN32) && (defined(_M_X64) || defined(__x86_64__))
    return {"windows", "x64", "x86_64-pc-windows-msvc"};
#elif defined(_WIN32) && (defined(_M_ARM64) || defined(__aarch64__))
    return {"windows", "arm64", "aarch64-pc-windows-msvc"};
#elif defined(__x86_64__)
    // Direct updates are packaged for Windows only: this build has no update target.
    return {"linux", "x64", std::nullopt};
#else
    return {"linux", "arm64", std::nullopt};
#endif
}

std::expected<std::map<std::string, std::string>, UpdateError> parse_signing_keys(std::string_view text) {
    // Stricter than the Keep mode used for envelopes: two entries with the same key id fail the
    // whole table here, where the map below would let the later one replace the earlier.
    auto doc = json::parse(text, {.duplicates = json::Duplicates::Refuse});
    if (!doc) return std::unexpected(configuration("Invalid update signing keys"));
    auto members = json::read_map(*doc);
    if (!members) return std::unexpected(configuration("Invalid update signing keys"));
    std::map<std::string, std::string> keys;
    for (const auto& m : *members) {
        if (!m.value.is_string()) return std::unexpected(configuration("Invalid update signing keys"));
        // The value stays base64. Its decoding and its length of 32 bytes are checked when an
        // envelope names this key id, so one malformed entry does not disable the others.
        keys[m.key] = m.value.as_string();
    }
    return keys;
}

std::string signed_manifest_endpoint() { return nuv_windows_update::config::kSignedManifestEndpoint; }

std::expected<UpdateContext, UpdateError> built_in_context(const platform::base::SemVer& installed_version,
                                                           std::string os_version) {
    auto keys = parse_signing_keys(nuv_windows_update::config::kUpdateSigningKeys);
    if (!keys) return std::unexpected(keys.error());
    // Only parsing is checked here; the shape of the origin (https, root path, no credentials) is
    // checked by verify_envelope on each call.
    auto origin = platform::url::parse(nuv_windows_update::config::kTrustedUpdateOrigin);
    if (!origin) return std::unexpected(configuration("Invalid trusted update origin"));
    Platform p = current_platform();
    return UpdateContext{"nuv", p.os, p.arch, p.target, std::move(os_version), *origin, installed_version, *keys};
}

std::expected<std::string, UpdateError> decode_strict_base64(std::string_view text) {
    auto decoded = platform::base::base64_decode(text);
    if (!decoded) return std::unexpected(verification("Invalid update base64"));
    // Encoding again and comparing allows one spelling per byte string. "QQ==" is the byte 0x41;
    // "QR==" differs only in unused bits, so even if the decoder took it, the comparison would
    // fail.
    if (platform::base::base64_encode(*decoded) != text) return std::unexpected(verification("Noncanonical update base64"));
    return *decoded;
}

std::expected<std::vector<std::uint32_t>, UpdateError> parse_os_version(std::string_view text) {
    std::vector<std::uint32_t> parts;
    size_t start = 0;
    for (;;) {
        size_t dot = text.find('.', start);
        std::string_view piece = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // An empty piece covers empty text, a leading or trailing dot and two dots in a row. Five
        // digits give at most 99999, so the sum below cannot overflow 32 bits.
        if (piece.empty() || piece.size() > 5 ||
            !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::unexpected(verification("Invalid operating system version"));
        std::uint32_t v = 0;
        for (char c : piece) v = v * 10 + std::uint32_t(c - '0');
        parts.push_back(v);
        if (parts.size() > 4) return std::unexpected(verification("Invalid operating system version"));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    parts.resize(4, 0);
    return parts;
}

std::expected<std::int64_t, UpdateError> parse_update_timestamp(std::string_view text) {
    auto t = platform::base::parse_rfc3339(text);
    if (!t) return std::unexpected(verification("Invalid update timestamp"));
    return t->seconds;
}

// The first failing check decides the error. Until the signature has been verified, only sizes,
// base64 and the key id are examined. The argument now is in seconds, like the parsed timestamps.
CheckResult verify_envelope(const UpdateContext& context, std::string_view envelope_bytes, std::int64_t now) {
    auto fail = [](UpdateError e) { return CheckResult(std::unexpect, std::move(e)); };
    if (envelope_bytes.size() > MAX_ENVELOPE_BYTES) return fail(verification("Signed update envelope is too large"));
    if (!valid_trusted_origin(context.trusted_origin)) return fail(configuration("Invalid trusted update origin"));
    if (!valid_app_identity(context.app)) return fail(configuration("Invalid update application identity"));

    auto envelope = parse_envelope(envelope_bytes);
    if (!envelope) return fail(verification("Invalid signed update envelope"));
    auto key_text = context.signing_keys.find(envelope->key_id);
    if (key_text == context.signing_keys.end()) return fail(verification("Unknown update signing key"));
    auto key = decode_strict_base64(key_text->second);
    if (!key) return fail(key.error());
    // The spans below have fixed lengths of 32 and 64 and do not check them, so this test and the
    // one for the signature must come first; a shorter string would be read past its end.
    if (key->size() != 32) return fail(verification("Invalid update public key"));
    auto signature = decode_strict_base64(envelope->signature);
    if (!signature) return fail(signature.error());
    if (signature->size() != 64) return fail(verification("Invalid update signature"));
    auto payload_bytes = decode_strict_base64(envelope->payload);
    if (!payload_bytes) return fail(payload_bytes.error());
    // A payload at this limit takes 87384 base64 characters (21846 groups of four), which still
    // fits in the envelope limit of 131072.
    if (payload_bytes->size() > MAX_PAYLOAD_BYTES) return fail(verification("Signed update payload is too large"));

    std::span<const std::uint8_t, 32> key_span(bytes(*key).data(), 32);
    // Tested apart from the signature, so that a key that is no curve point is reported as a bad
    // key and not as a failed signature.
    if (!platform::crypto::ed25519_point_decodes(key_span)) return fail(verification("Invalid update public key"));
    if (!platform::crypto::ed25519_verify_strict(std::span<const std::uint8_t, 64>(bytes(*signature).data(), 64),
                                                 bytes(*payload_bytes), key_span))
        return fail(verification("Update signature verification failed"));

    // Parses the same bytes the signature was checked over, with no conversion in between that
    // could change their meaning.
    auto payload = parse_payload(*payload_bytes);
    if (!payload) return fail(verification("Invalid signed update JSON"));
    auto version = platform::base::parse_semver(payload->version);
    if (!version) return fail(verification("Invalid update version"));

    const std::string schema = std::string(nuv_windows_update::config::kUpdateSchemaPrefix) + ".update-manifest.v2";
    // The round trip through to_string demands the canonical spelling, which matters because this
    // text goes into the artifact URL. "1.18.0" passes; "1.18.0-rc.1" has a prerelease part and is
    // refused.
    if (platform::base::to_string(*version) != payload->version || !version->prerelease.empty() ||
        !version->build.empty() || payload->schema != schema || payload->app != context.app ||
        payload->distribution != "direct" || payload->channel != "stable" || payload->build < 1 ||
        payload->build > 9007199254740991ULL)
        return fail(verification(kIdentityError));

    const TargetRow* row = nullptr;
    for (const auto& r : kTargets)
        if (r.os == payload->os && r.arch == payload->arch && r.format == payload->artifact.format) row = &r;
    if (!row) return fail(verification("Unsupported direct update package"));
    // Payload and running build must both agree with the table row, so a correctly signed arm64
    // package is still refused by an x64 build.
    if (payload->target != row->target || !context.target || *context.target != row->target ||
        context.os != payload->os || context.arch != payload->arch)
        return fail(verification("Update target is incompatible"));

    auto running = parse_os_version(context.os_version);
    if (!running) return fail(running.error());
    auto minimum = parse_os_version(payload->minimum_os_version);
    if (!minimum) return fail(minimum.error());
    // Compares number by number from the left: 10.0.9000 is below 10.0.19041, although plain text
    // order would say otherwise.
    if (*running < *minimum) return fail(verification("Update requires a newer operating system"));

    auto issued = parse_update_timestamp(payload->issued_at);
    if (!issued) return fail(issued.error());
    auto expires = parse_update_timestamp(payload->expires_at);
    if (!expires) return fail(expires.error());
    // Allows an issue time up to 300 seconds ahead of the local clock and a lifetime of at most
    // 2592000 seconds, which is 30 days. Expiry is exclusive: a release expiring exactly at now is
    // refused.
    if (!(*expires > now) || !(*issued <= saturating_add(now, 300)) || !(*expires > *issued) ||
        !(saturating_sub(*expires, *issued) <= 2592000))
        return fail(verification("Update metadata is expired or has an invalid lifetime"));

    const auto& sha = payload->artifact.sha256;
    if (payload->artifact.size_bytes < 1 || payload->artifact.size_bytes > 200000000 || sha.size() != 64 ||
        !std::all_of(sha.begin(), sha.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return fail(verification("Invalid update size or SHA-256"));

    // The download address is computed from values already checked and then compared with the
    // signed one, so the payload cannot point to another host or path. The reference has no
    // leading slash and relies on the origin being a bare root.
    const std::string reference = "api/inst/v2/artifacts/" + context.app + "/" + payload->version + "/" +
                                  payload->target + "/package." + payload->artifact.format;
    auto artifact_url = platform::url::parse(reference, &context.trusted_origin);
    if (!artifact_url) return fail(verification("Invalid update URL"));
    if (artifact_url->serialize() != payload->artifact.url)
        return fail(verification("Update URL does not match immutable release coordinates"));

    // Comes last, so an old or equal release must still pass all the checks above. Equal
    // precedence, such as 1.18.0 against 1.18.0, gives success with an empty optional.
    if (platform::base::compare_precedence(*version, context.current_version) != std::strong_ordering::greater)
        return std::optional<VerifiedUpdate>();

    // The envelope is copied because envelope_bytes is only a view into the caller's buffer.
    return std::optional<VerifiedUpdate>(VerifiedUpdate{payload->target, *artifact_url, sha,
                                                        std::string(envelope_bytes), *version, payload->build,
                                                        payload->artifact.size_bytes, *expires});
}

std::expected<platform::url::Url, UpdateError> manifest_request_url(const UpdateContext& context,
                                                                    std::string_view endpoint) {
    auto url = platform::url::parse(endpoint);
    if (!url) return std::unexpected(configuration("Invalid signed manifest endpoint"));
    const auto& origin = context.trusted_origin;
    // Scheme and origin are compared after parsing, so differences in spelling that parsing
    // removes do not matter. Credentials are tested separately because an origin does not contain
    // them.
    if (url->scheme != "https" || url->origin() != origin.origin() || !url->username.empty() || !url->password.empty())
        return std::unexpected(configuration("Manifest must use the configured HTTPS origin"));
    std::vector<std::pair<std::string, std::string>> query{
        {"currentVersion", platform::base::to_string(context.current_version)}};
    if (!context.target) return std::unexpected(verification("Unsupported update target"));
    query.push_back({"target", *context.target});
    query.push_back({"osVersion", context.os_version});
    query.push_back({"distribution", "direct"});
    query.push_back({"channel", "stable"});
    // Replaces a query the endpoint may already carry; the path is kept.
    url->query = platform::url::form_urlencode(query);
    return *url;
}

std::optional<std::string> redirect_stays_on_origin(const std::string& origin, const platform::url::Url& target,
                                                    const std::vector<std::string>& visited) {
    // The same reason is returned for a foreign origin, another scheme and a visited list of five
    // or more entries.
    if (target.origin() == origin && target.scheme == "https" && visited.size() <= 4) return std::nullopt;
    return "Update redirect left its trusted origin";
}

CheckResult fetch_signed_manifest(const UpdateContext& context, std::string_view endpoint, std::int64_t now,
                                  const FetchOptions& options) {
    const std::string origin = context.trusted_origin.origin();
    platform::http::ClientOptions client;
    client.https_only = true;
    client.timeout = std::chrono::milliseconds(options.timeout_ms);
    client.connect_timeout = client.timeout;
    client.redirects = platform::http::Redirects::Policy;
    // The origin is captured by value, so the policy does not depend on the context while the
    // client runs.
    client.policy = [origin](const platform::url::Url& target, std::span<const std::string> visited) {
        return redirect_stays_on_origin(origin, target, std::vector<std::string>(visited.begin(), visited.end()));
    };
    client.extra_ca_file = options.extra_ca_file;

    auto url = manifest_request_url(context, endpoint);
    if (!url) return CheckResult(std::unexpect, url.error());

    platform::http::Client http(client);
    platform::http::BodyLimit limit{MAX_ENVELOPE_BYTES, MAX_ENVELOPE_BYTES + 1, true};
    auto response = http.send({.url = url->serialize()}, limit);
    if (!response) {
        // Mapped to the wording verify_envelope uses, so an oversized envelope reads the same
        // wherever it is noticed.
        if (response.error().kind == platform::http::Error::Kind::TooLarge)
            return CheckResult(std::unexpect, verification("Signed update envelope is too large"));
        return CheckResult(std::unexpect, UpdateError{Kind::Transport, response.error().message});
    }
    if (response->status < 200 || response->status > 299)
        return CheckResult(std::unexpect, UpdateError{Kind::HttpStatus, {}, std::uint16_t(response->status)});
    return verify_envelope(context, response->body, now);
}

}  // namespace signed_manifest
