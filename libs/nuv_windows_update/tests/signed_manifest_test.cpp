/*
 * Checks manifest verification and fetching against envelopes signed in process with a freshly
 * made key pair. A payload is held as ordered pairs of name and raw JSON, so a case can swap a
 * member before the bytes are signed and wrapped. The context built here trusts the matching
 * public key, so envelopes and contexts agree without a stored key. The time is passed in as a
 * fixed number, so the payload dates do not go stale. The last test serves such an envelope from a
 * local TLS server to exercise redirects, status codes and the size limit.
 */
#include "nuv_windows_update/signed_manifest.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <functional>

#include "platform/base/base64.h"
#include "tls_test_server.h"

using namespace signed_manifest;
using platform::base::base64_encode;

namespace {

constexpr std::int64_t kNow = 1800000000;  // 2027-01-15T08:00:00Z

struct Signer {
    unsigned char pk[32], sk[64];
    Signer() {
        // sodium_init returns 1 when the library is already initialised, so a negative result
        // alone means failure.
        if (sodium_init() < 0) std::abort();
        crypto_sign_keypair(pk, sk);
    }
    std::string public_key() const { return base64_encode(std::string(reinterpret_cast<const char*>(pk), 32)); }
    std::string sign(const std::string& payload) const {
        unsigned char sig[64];
        // A detached Ed25519 signature is 64 bytes long, so the length output can be null.
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), sk);
        return std::string(reinterpret_cast<const char*>(sig), 64);
    }
};

// One key pair serves the whole process. context() publishes its public half and envelope() signs
// with its secret half; a new Signer per call would make valid envelopes fail verification.
const Signer& signer() {
    static Signer s;
    return s;
}

// The machine that asks for the update. Its installed 1.17.127 is below the 1.18.0 of
// good_payload(), so an update is due unless a test changes one side. The parse results are
// dereferenced unchecked, so the origin given must parse.
UpdateContext context(std::string origin = "https://updates.example.test/") {
    UpdateContext c;
    c.app = "nuv";
    c.os = "windows";
    c.arch = "x64";
    c.target = "x86_64-pc-windows-msvc";
    c.os_version = "10.0.22631";
    c.trusted_origin = *platform::url::parse(origin);
    c.current_version = *platform::base::parse_semver("1.17.127");
    c.signing_keys = {{"nuv-update-2026-10", signer().public_key()}};
    return c;
}

// Payload members as name -> raw JSON value, in declared order.
using Members = std::vector<std::pair<std::string, std::string>>;

// A release that passes all checks against context(): issued one day before kNow and expiring five
// days after it. Values are raw JSON, so strings bring their own quotes. The origin must end in a
// slash, because the artifact path is appended to it directly.
Members good_payload(const std::string& origin = "https://updates.example.test/") {
    return {{"schema", "\"app.nuv.update-manifest.v2\""},
            {"app", "\"nuv\""},
            {"channel", "\"stable\""},
            {"distribution", "\"direct\""},
            {"version", "\"1.18.0\""},
            {"build", "42"},
            {"os", "\"windows\""},
            {"arch", "\"x64\""},
            {"target", "\"x86_64-pc-windows-msvc\""},
            {"minimumOsVersion", "\"10.0.19041\""},
            {"issuedAt", "\"2027-01-14T08:00:00Z\""},
            {"expiresAt", "\"2027-01-20T08:00:00Z\""},
            {"artifact", "{\"format\":\"msi\",\"url\":\"" + origin +
                             "api/inst/v2/artifacts/nuv/1.18.0/x86_64-pc-windows-msvc/package.msi\",\"sha256\":\"" +
                             std::string(64, 'a') + "\",\"sizeBytes\":1234}"}};
}

// Nothing is escaped here, so names and values must already be valid JSON text. The order of the
// pairs is the order in the signed bytes.
std::string object(const Members& m) {
    std::string out = "{";
    for (size_t i = 0; i < m.size(); ++i) out += (i ? "," : "") + ("\"" + m[i].first + "\":" + m[i].second);
    return out + "}";
}

// Takes the members by value, so the caller's list stays as it was and calls can be nested to
// change two members. A key that is not present changes nothing, so a misspelt name would leave
// the good payload in place.
Members with(Members m, const std::string& key, const std::string& value) {
    for (auto& kv : m)
        if (kv.first == key) kv.second = value;
    return m;
}

// The signature covers the raw payload bytes, not their base64 text and not the key id. That lets
// a test change the key id alone and reach the key lookup with an otherwise good envelope.
std::string envelope(const std::string& payload, const std::string& key_id = "nuv-update-2026-10") {
    return "{\"keyId\":\"" + key_id + "\",\"payload\":\"" + base64_encode(payload) + "\",\"signature\":\"" +
           base64_encode(signer().sign(payload)) + "\"}";
}

// Gives an empty string on success, so comparing it with an expected message also fails when the
// input was wrongly accepted.
std::string error_text(const CheckResult& r) { return r ? "" : r.error().text(); }

}  // namespace

TEST(VerifyEnvelope, AcceptsAGoodReleaseAndReturnsItsCoordinates) {
    auto env = envelope(object(good_payload()));
    auto r = verify_envelope(context(), env, kNow);
    ASSERT_TRUE(r) << r.error().text();
    // Success has two forms: an empty optional means there is nothing to install, a filled one
    // carries the update. Both levels are checked before the double dereference below.
    ASSERT_TRUE(r->has_value());
    const VerifiedUpdate& u = **r;
    EXPECT_EQ(u.artifact_url.serialize(),
              "https://updates.example.test/api/inst/v2/artifacts/nuv/1.18.0/x86_64-pc-windows-msvc/package.msi");
    EXPECT_EQ(u.size_bytes, 1234u);
    EXPECT_EQ(u.build, 42u);
    // The envelope is returned byte for byte, so it can be verified again later; the next check
    // does so and expects an equal result.
    EXPECT_EQ(u.envelope, env);
    EXPECT_EQ(verify_envelope(context(), u.envelope, kNow), r);

    // Unknown members anywhere are ignored; a port in the origin is allowed.
    auto extra = good_payload("https://updates.example.test:8443/");
    extra.push_back({"note", "\"hi\""});
    // The port has to be in the trusted origin as well as in the artifact URL, since the URL is
    // compared with the one expected for the release.
    auto ported = verify_envelope(context("https://updates.example.test:8443/"), envelope(object(extra)), kNow);
    EXPECT_TRUE(ported && ported->has_value()) << error_text(ported);

    // Same version as installed: no update, not an error.
    auto same = context();
    same.current_version = *platform::base::parse_semver("1.18.0");
    auto none = verify_envelope(same, env, kNow);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
    // By semver order 1.18.0-beta.1 is below 1.18.0, so an installed pre-release is offered the
    // final release.
    same.current_version = *platform::base::parse_semver("1.18.0-beta.1");
    EXPECT_TRUE(verify_envelope(same, env, kNow)->has_value());
}

TEST(VerifyEnvelope, PayloadRulesAndTheirMessages) {
    struct Case { std::string name; Members payload; std::string error; };
    const std::string identity(kIdentityError);
    // Rows start from the good payload and expect an exact message, which also fixes the order of
    // the checks: the "mac row" and "upper-case hash" rows carry the URL "x", yet the target or
    // hash message must come first. For times, kNow is 08:00:00, so an issue time of 08:05:01 is
    // 301 seconds ahead and too late, and an expiry equal to kNow already counts as expired.
    const std::vector<Case> cases = {
        {"short version", with(good_payload(), "version", "\"1.18\""), "Invalid update version"},
        {"leading zero", with(good_payload(), "version", "\"01.18.0\""), "Invalid update version"},
        {"pre-release", with(good_payload(), "version", "\"1.18.0-beta.1\""), identity},
        {"build metadata", with(good_payload(), "version", "\"1.18.0+build.7\""), identity},
        {"build 0", with(good_payload(), "build", "0"), identity},
        {"build 2^53", with(good_payload(), "build", "9007199254740992"), identity},
        {"build -1", with(good_payload(), "build", "-1"), "Invalid signed update JSON"},
        {"build as text", with(good_payload(), "build", "\"42\""), "Invalid signed update JSON"},
        {"channel", with(good_payload(), "channel", "\"beta\""), identity},
        {"capital os", with(good_payload(), "os", "\"Windows\""), "Unsupported direct update package"},
        {"mac row", with(with(with(good_payload(), "os", "\"macos\""), "target", "\"x86_64-apple-darwin\""), "artifact",
                         "{\"format\":\"dmg\",\"url\":\"x\",\"sha256\":\"" + std::string(64, 'a') + "\",\"sizeBytes\":1}"),
         "Update target is incompatible"},
        {"newer os", with(good_payload(), "minimumOsVersion", "\"10.0.22631.1\""), "Update requires a newer operating system"},
        {"bad os version", with(good_payload(), "minimumOsVersion", "\"10..0\""), "Invalid operating system version"},
        {"expired now", with(good_payload(), "expiresAt", "\"2027-01-15T08:00:00Z\""),
         "Update metadata is expired or has an invalid lifetime"},
        {"issued too late", with(good_payload(), "issuedAt", "\"2027-01-15T08:05:01Z\""),
         "Update metadata is expired or has an invalid lifetime"},
        {"bad time", with(good_payload(), "issuedAt", "\"yesterday\""), "Invalid update timestamp"},
        {"lifetime over 30 days", with(with(good_payload(), "issuedAt", "\"2027-01-10T00:00:00Z\""), "expiresAt",
                                       "\"2027-02-09T00:00:01Z\""),
         "Update metadata is expired or has an invalid lifetime"},
        {"upper-case hash", with(good_payload(), "artifact",
                                 "{\"format\":\"msi\",\"url\":\"x\",\"sha256\":\"" + std::string(64, 'A') + "\",\"sizeBytes\":1}"),
         "Invalid update size or SHA-256"},
        {"size", with(good_payload(), "artifact",
                      "{\"format\":\"msi\",\"url\":\"x\",\"sha256\":\"" + std::string(64, 'a') + "\",\"sizeBytes\":200000001}"),
         "Invalid update size or SHA-256"},
        {"url with query", with(good_payload(), "artifact",
                                "{\"format\":\"msi\",\"url\":\"https://updates.example.test/api/inst/v2/artifacts/nuv/1.18.0/"
                                "x86_64-pc-windows-msvc/package.msi?x\",\"sha256\":\"" + std::string(64, 'a') + "\",\"sizeBytes\":1}"),
         "Update URL does not match immutable release coordinates"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_text(verify_envelope(context(), envelope(object(c.payload)), kNow)), c.error) << c.name;

    // Boundaries that pass.
    auto passes = [](const Members& m) {
        // An empty optional would also be a success, so the update itself is required too.
        auto r = verify_envelope(context(), envelope(object(m)), kNow);
        return r && r->has_value();
    };
    // This is 2^53 - 1, the largest build accepted; the table above rejects 2^53.
    EXPECT_TRUE(passes(with(good_payload(), "build", "9007199254740991")));
    // Exactly 300 seconds after kNow, the furthest ahead an issue time may lie.
    EXPECT_TRUE(passes(with(good_payload(), "issuedAt", "\"2027-01-15T08:05:00Z\"")));
    EXPECT_TRUE(passes(with(good_payload(), "minimumOsVersion", "\"10.0.22631\"")));
    EXPECT_TRUE(passes(with(good_payload(), "minimumOsVersion", "\"10\"")));
    // 10 January to 9 February is exactly 30 days; one second more is rejected above.
    EXPECT_TRUE(passes(with(with(good_payload(), "issuedAt", "\"2027-01-10T00:00:00Z\""), "expiresAt", "\"2027-02-09T00:00:00Z\"")));
}

TEST(VerifyEnvelope, EnvelopeAndSignatureChecks) {
    const std::string payload = object(good_payload());
    auto ctx = context();
    // One byte over 131072. Blanks alone are no envelope either, so this message shows that the
    // size is checked before parsing.
    EXPECT_EQ(error_text(verify_envelope(ctx, std::string(131073, ' '), kNow)), "Signed update envelope is too large");
    auto exact = envelope(payload);
    // Pads a good envelope with trailing blanks to the limit itself, which is still accepted.
    exact += std::string(131072 - exact.size(), ' ');
    EXPECT_TRUE(verify_envelope(ctx, exact, kNow));

    // A trusted origin may not have a path of its own.
    auto bad_origin = context("https://updates.example.test/updates/");
    EXPECT_EQ(error_text(verify_envelope(bad_origin, envelope(payload), kNow)), "Invalid trusted update origin");
    for (const char* app : {"-nuv", "Nuv", ""}) {
        auto c = context();
        c.app = app;
        EXPECT_EQ(error_text(verify_envelope(c, envelope(payload), kNow)), "Invalid update application identity") << app;
    }

    EXPECT_EQ(error_text(verify_envelope(ctx, "{}", kNow)), "Invalid signed update envelope");
    EXPECT_EQ(error_text(verify_envelope(ctx, envelope(payload, "NUV-update-2026-10"), kNow)), "Unknown update signing key");

    // Turns build 42 into 43 without changing the length. The payload stays well-formed JSON, so
    // the signature check has to be what rejects it.
    auto tampered = payload;
    tampered[tampered.find("42")] = '4';
    tampered[tampered.find("42") + 1] = '3';
    std::string forged = "{\"keyId\":\"nuv-update-2026-10\",\"payload\":\"" + base64_encode(tampered) +
                         "\",\"signature\":\"" + base64_encode(signer().sign(payload)) + "\"}";
    EXPECT_EQ(error_text(verify_envelope(ctx, forged, kNow)), "Update signature verification failed");

    std::string unpadded = envelope(payload);
    // The 13 skips the text "signature":" including its quotes. A 64-byte signature takes 88
    // base64 characters, the last two being padding, so keeping 86 removes just the padding.
    unpadded.replace(unpadded.find("\"signature\":\"") + 13, 88, base64_encode(signer().sign(payload)).substr(0, 86));
    EXPECT_EQ(error_text(verify_envelope(ctx, unpadded, kNow)), "Invalid update base64");

    auto small_key = context();
    // The key decodes to the required 32 bytes, so it passes the length check that stops "short"
    // below and fails at verification instead. The explicit counts keep the zero bytes in the
    // string.
    small_key.signing_keys["nuv-update-2026-10"] = base64_encode(std::string("\x01", 1) + std::string(31, '\0'));
    EXPECT_EQ(error_text(verify_envelope(small_key, envelope(payload), kNow)), "Update signature verification failed");
    auto short_key = context();
    short_key.signing_keys["nuv-update-2026-10"] = base64_encode("short");
    EXPECT_EQ(error_text(verify_envelope(short_key, envelope(payload), kNow)), "Invalid update public key");

    // One byte over the payload limit of 65536. Its base64 text is 87384 characters, well under
    // the envelope limit, so the payload check is the one that answers.
    const std::string big(65537, 'x');
    EXPECT_EQ(error_text(verify_envelope(ctx, envelope(big), kNow)), "Signed update payload is too large");
    // Exactly at the limit and correctly signed, so it gets as far as the JSON parser, which finds
    // blanks alone.
    EXPECT_EQ(error_text(verify_envelope(ctx, envelope(std::string(65536, ' ')), kNow)), "Invalid signed update JSON");
}

TEST(OsVersionAndBase64, StrictForms) {
    // Three parts are filled up to four with a zero, which makes versions of different lengths
    // comparable.
    EXPECT_EQ(*parse_os_version("10.0.22631"), (std::vector<std::uint32_t>{10, 0, 22631, 0}));
    for (const char* bad : {"10..0", "10.0.0.0.0", "+10", "123456", "", "1 .2"})
        EXPECT_FALSE(parse_os_version(bad)) << bad;
    EXPECT_EQ(*decode_strict_base64(""), "");
    // In turn: padding missing, a line break inside, bits left over and a URL-safe character. In
    // "QR==" the R is 010001, of which two bits belong to the single byte; the other four must be
    // zero but are 0001.
    for (const char* bad : {"QQ", "QQ=\n=", "QR==", "Q-=="}) EXPECT_EQ(decode_strict_base64(bad).error().text(), "Invalid update base64") << bad;
}

TEST(ManifestRequest, UrlRules) {
    auto ctx = context();
    // The default port 443 disappears and the given query is replaced by one built from the
    // context, so channel=beta turns into channel=stable.
    auto url = manifest_request_url(ctx, "https://updates.example.test:443/api/inst/v2/apps/nuv/manifest?channel=beta");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->serialize(),
              "https://updates.example.test/api/inst/v2/apps/nuv/manifest?currentVersion=1.17.127&target=x86_64-pc-"
              "windows-msvc&osVersion=10.0.22631&distribution=direct&channel=stable");
    // Wrong scheme, wrong host, and user information before the right host.
    for (const char* bad : {"http://updates.example.test/m", "https://other.test/m", "https://u@updates.example.test/m"})
        EXPECT_EQ(manifest_request_url(ctx, bad).error().text(), "Manifest must use the configured HTTPS origin") << bad;
    EXPECT_EQ(manifest_request_url(ctx, "::").error().text(), "Invalid signed manifest endpoint");
    ctx.target.reset();
    EXPECT_EQ(manifest_request_url(ctx, "https://updates.example.test/m").error().text(), "Unsupported update target");
}

TEST(ManifestFetch, AgainstALocalServer) {
    using platform::http::test::Reply;
    // Captured by reference and filled after the server has started, because the payload needs the
    // port. Declared before the server, so it is destroyed after it.
    std::string body;
    platform::http::test::TlsTestServer server([&](const std::string& head) {
        // Takes the text between the first two spaces of the request line: "GET /hop4/m HTTP/1.1"
        // gives "/hop4/m".
        auto path = head.substr(head.find(' ') + 1);
        path = path.substr(0, path.find(' '));
        auto respond = [](int code, const std::string& b, const std::string& extra = "") {
            return Reply{"HTTP/1.1 " + std::to_string(code) + " X\r\nContent-Length: " + std::to_string(b.size()) +
                         "\r\nConnection: close\r\n" + extra + "\r\n" + b};
        };
        if (path.starts_with("/hop")) {
            // A single digit counts the redirects left: /hop4/m leads through 3, 2 and 1 to
            // /hop0/m, which serves the body.
            int n = path[4] - '0';
            return n == 0 ? respond(200, body) : Reply{"HTTP/1.1 302 Found\r\nLocation: /hop" + std::to_string(n - 1) +
                                                       "/m\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
        }
        if (path.starts_with("/away")) return Reply{"HTTP/1.1 302 Found\r\nLocation: https://localhost:1/m\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
        if (path.starts_with("/missing")) return respond(404, "no");
        // Announces one byte more than the limit and sends no body, so the header alone has to
        // trigger the error.
        if (path.starts_with("/huge")) return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 131073\r\nConnection: close\r\n\r\n"};
        // Has no Content-Length, so the excess shows up only in the bytes received.
        if (path.starts_with("/stream")) return Reply{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(200000, ' ')};
        return respond(200, body);
    });
    const std::string origin = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
    auto ctx = context(origin);
    body = envelope(object(good_payload(origin)));
    FetchOptions opts{5000, server.ca_file()};

    auto ok = fetch_signed_manifest(ctx, origin + "manifest", kNow, opts);
    ASSERT_TRUE(ok) << ok.error().text();
    EXPECT_TRUE(ok->has_value());
    // Four redirects are followed; the fifth, on the next line, is a transport error.
    EXPECT_TRUE(fetch_signed_manifest(ctx, origin + "hop4/m", kNow, opts));
    EXPECT_EQ(fetch_signed_manifest(ctx, origin + "hop5/m", kNow, opts).error().kind, UpdateError::Kind::Transport);
    EXPECT_EQ(fetch_signed_manifest(ctx, origin + "away", kNow, opts).error().kind, UpdateError::Kind::Transport);
    EXPECT_EQ(error_text(fetch_signed_manifest(ctx, origin + "missing", kNow, opts)), "update server returned HTTP 404");
    EXPECT_EQ(error_text(fetch_signed_manifest(ctx, origin + "huge", kNow, opts)), "Signed update envelope is too large");
    EXPECT_EQ(error_text(fetch_signed_manifest(ctx, origin + "stream", kNow, opts)), "Signed update envelope is too large");
}
