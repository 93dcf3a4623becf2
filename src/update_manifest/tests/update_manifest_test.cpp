// The plain update check against a real HTTPS server on the loopback
// interface, with a certificate authority made for the test.
#include <gtest/gtest.h>

#include <functional>

#include "tls_test_server.h"
#include "update_manifest/update_manifest.h"

namespace {

using namespace update_manifest;
using platform::http::test::Reply;
using platform::http::test::TlsTestServer;

// The shortest text that passes the digest check: 64 hexadecimal digits. The tests derive their 63
// and 65 digit variants in the same way.
const std::string kSha(64, 'a');

// Builds a complete manifest as text, with no escaping, so the arguments must already be valid
// inside JSON strings. The extra text lands inside the artifact object after its size and
// therefore has to begin with a comma.
std::string manifest(bool available, const std::string& version, const std::string& url = "https://dl.example.test/nuv.msi",
                     const std::string& sha = kSha, const std::string& extra = "") {
  return R"({"schema":"tormelay.update-manifest.v1","updateAvailable":)" + std::string(available ? "true" : "false") +
         R"(,"release":{"version":")" + version + R"(","publishedAt":"2027-01-10","artifact":{"format":"msi","url":")" +
         url + R"(","sha256":")" + sha + R"(","size":"3 MB")" + extra + "}}}";
}

// Without headers the true Content-Length is computed. Given headers replace it, which lets a case
// declare a false length or none at all; closing the connection then marks the end of the body.
Reply ok(const std::string& body, const std::string& headers = "") {
  return {"HTTP/1.1 200 OK\r\n" + (headers.empty() ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : headers) +
          "Connection: close\r\n\r\n" + body};
}

// An HTTPS server whose reply can be swapped between requests. last_head and answer are declared
// before tls because its callback uses them: they are built first and destroyed after it. A test
// must set answer before fetching, since calling an empty std::function throws.
struct Server {
  std::string last_head;
  std::function<Reply(const std::string&)> answer;
  TlsTestServer tls{[this](const std::string& head) {
    last_head = head;
    return answer(head);
  }};

  // Goes through the settings so that the test's certificate authority and a shorter timeout can
  // be put in, which makes real TLS checks possible against a loopback server.
  FetchResult fetch(const std::string& installed = "1.17.127", std::chrono::milliseconds timeout = kTimeout) {
    auto s = UpdateManifestSettings::make(installed, tls.url(std::string(kManifestPath)));
    EXPECT_TRUE(s);
    s->extra_ca_file = tls.ca_file();
    s->user_agent = "NUV/" + installed;
    s->timeout = timeout;
    return fetch_manifest(*s);
  }
};

// Folds the three outcomes into one string, so a table row can state a release, no release or an
// error in the same column.
std::string text_of(const FetchResult& r) {
  if (r) return *r ? "release " + platform::base::to_string((*r)->version) : "none";
  return r.error().text();
}

// Each row is one server answer and the text it must lead to. The flag has to agree with the
// version comparison: against installed 1.17.127, an offer of 1.17.127-rc.1 ranks lower, so "not
// available" is right and gives "none". Artifact fields are checked even when no update is
// offered, as the row with the short digest and version 1.0.0 shows.
TEST(UpdateManifestTest, HostileAnswersOverHttps) {
  const std::string big(kManifestSizeLimit, ' ');
  struct Case {
    const char* name;
    Reply reply;
    std::string expected;  // the result's text, or its start when it ends in "*"
  } cases[] = {
      {"newer", ok(manifest(true, "1.18.0")), "release 1.18.0"},
      {"equal, not available", ok(manifest(false, "1.17.127")), "none"},
      {"equal, said available", ok(manifest(true, "1.17.127")),
       "updateAvailable does not match the semantic version comparison"},
      {"older", ok(manifest(false, "1.17.1")), "none"},
      {"next beta", ok(manifest(true, "1.18.0-beta.1")), "release 1.18.0-beta.1"},
      {"same rc", ok(manifest(false, "1.17.127-rc.1")), "none"},
      {"newer, said not", ok(manifest(false, "1.18.0")),
       "updateAvailable does not match the semantic version comparison"},
      {"schema case", ok(R"({"schema":"Tormelay.update-manifest.v1","updateAvailable":false,"release":null})"),
       "update manifest is invalid: *"},
      {"schema case, full", ok([] {
         // The release is complete here, so parsing succeeds and the schema text itself is what
         // gets refused. The row before has a null release and fails earlier, as an invalid
         // manifest. One changed letter is enough, so the comparison is case-sensitive.
         std::string m = manifest(true, "1.18.0");
         m.replace(m.find("tormelay"), 1, "T");
         return m;
       }()),
       "unsupported update manifest schema `Tormelay.update-manifest.v1`"},
      {"schema space", ok([] {
         std::string m = manifest(true, "1.18.0");
         // The four characters replaced include the closing quote, which puts the space inside the
         // JSON string. The schema is not trimmed before it is compared.
         m.replace(m.find(".v1\""), 4, ".v1 \"");
         return m;
       }()),
       "unsupported update manifest schema `tormelay.update-manifest.v1 `"},
      {"not json", ok("<html>maintenance</html>"), "update manifest is invalid: *"},
      {"trailing", ok(manifest(true, "1.18.0") + " x"), "update manifest is invalid: *"},
      {"trailing space", ok(manifest(true, "1.18.0") + " \n"), "release 1.18.0"},
      {"duplicate key", ok(R"({"schema":"tormelay.update-manifest.v1","schema":"x","updateAvailable":false,"release":{}})"),
       "update manifest is invalid: *"},
      {"null release", ok(R"({"schema":"tormelay.update-manifest.v1","updateAvailable":false,"release":null})"),
       "update manifest is invalid: *"},
      {"numeric size", ok([] {
         std::string m = manifest(true, "1.18.0");
         // Six characters, quotes included, are replaced, so the size turns from a string into a
         // bare number and the type check refuses it.
         m.replace(m.find("\"3 MB\""), 6, "3");
         return m;
       }()),
       "update manifest is invalid: *"},
      {"unknown keys", ok(manifest(true, "1.18.0", "https://dl.example.test/nuv.msi", kSha, R"(,"extra":[1,{"a":2}])")),
       "release 1.18.0"},
      {"bad version", ok(manifest(true, "v1.18.0")), "update version is invalid: *"},
      {"plain http", ok(manifest(true, "1.18.0", "http://dl.example.test/nuv.msi")), "download URL must use HTTPS"},
      {"data url", ok(manifest(true, "1.18.0", "data:application/octet-stream,MZ")), "download URL must use HTTPS"},
      {"extra slashes", ok(manifest(true, "1.18.0", "https:///dl.example.test/nuv.msi")), "release 1.18.0"},
      {"file url", ok(manifest(true, "1.18.0", "file:///etc/passwd")), "download URL must use HTTPS"},
      {"javascript", ok(manifest(true, "1.18.0", "javascript:alert(1)")), "download URL must use HTTPS"},
      {"relative", ok(manifest(true, "1.18.0", "packages/setup.msi")), "release 1.18.0"},
      {"63 digits", ok(manifest(true, "1.18.0", "https://a.test/x", std::string(63, 'a'))),
       "artifact SHA-256 must contain 64 hexadecimal characters"},
      {"65 digits", ok(manifest(true, "1.18.0", "https://a.test/x", std::string(65, 'a'))),
       "artifact SHA-256 must contain 64 hexadecimal characters"},
      {"letter g", ok(manifest(true, "1.18.0", "https://a.test/x", std::string(63, 'a') + "g")),
       "artifact SHA-256 must contain 64 hexadecimal characters"},
      {"up to date, bad sha", ok(manifest(false, "1.0.0", "https://a.test/x", "abc")),
       "artifact SHA-256 must contain 64 hexadecimal characters"},
      {"upper-case sha", ok(manifest(true, "1.18.0", "https://a.test/x", std::string(64, 'F'))), "release 1.18.0"},
      {"304", {"HTTP/1.1 304 Not Modified\r\nConnection: close\r\n\r\n"}, "update server returned HTTP 304"},
      {"404", {"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\nConnection: close\r\n\r\ngone"},
       "update server returned HTTP 404"},
      {"500", {"HTTP/1.1 500 Oops\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"}, "update server returned HTTP 500"},
      {"declared too long", ok("{}", "Content-Length: 65537\r\n"), "update manifest is larger than 65536 bytes"},
      {"body too long", ok(std::string(kManifestSizeLimit + 1, ' '), "X-Length: none\r\n"),
       "update manifest is larger than 65536 bytes"},
      {"exactly the limit", ok([&] {
         std::string m = manifest(true, "1.18.0");
         // Pads the manifest with spaces to exactly 65536 bytes. The limit is inclusive and
         // trailing blanks are valid, so this passes, while the earlier row with one byte more is
         // refused.
         return m + std::string(kManifestSizeLimit - m.size(), ' ');
       }()),
       "release 1.18.0"},
      {"redirect to http", {"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
       "could not reach the update server: *"},
  };
  Server server;
  for (Case& c : cases) {
    // Holding the row by reference is fine because the fetch finishes within this pass and the
    // next pass replaces the callback.
    server.answer = [&](const std::string&) { return c.reply; };
    const std::string got = text_of(server.fetch());
    // A trailing star means that only the beginning must match, for messages that end in details
    // from the parser or the network library. The star itself is cut off before comparing.
    if (c.expected.ends_with("*"))
      EXPECT_TRUE(got.starts_with(c.expected.substr(0, c.expected.size() - 1))) << c.name << ": " << got;
    else
      EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(UpdateManifestTest, RequestCarriesTheQueryAndUserAgent) {
  Server server;
  // A relative artifact address replaces the last segment of the manifest's path:
  // "packages/setup.msi" takes the place of "manifest" and keeps "/api/inst/v1/apps/nuv/" before
  // it.
  server.answer = [](const std::string&) { return ok(manifest(true, "1.18.0", "packages/setup.msi")); };
  auto r = server.fetch();
  ASSERT_TRUE(r && *r) << text_of(r);
  // Made only to learn the os, arch and target values for the machine running the test, so the
  // expected query holds on any platform. Its address is never fetched.
  const auto triple = UpdateManifestSettings::make("1.17.127", "https://x.test/").value();
  std::string query = "currentVersion=1.17.127&os=" + triple.os + "&arch=" + triple.arch;
  // The target is optional, and when it is absent the parameter must be missing altogether, not
  // sent empty.
  if (triple.target) query += "&target=" + *triple.target;
  EXPECT_NE(server.last_head.find("GET /api/inst/v1/apps/nuv/manifest?" + query + " HTTP/1.1"), std::string::npos)
      << server.last_head;
  EXPECT_NE(server.last_head.find("User-Agent: NUV/1.17.127\r\n"), std::string::npos);
  // The relative artifact resolves on the manifest's host.
  EXPECT_EQ((*r)->download_url, server.tls.url("/api/inst/v1/apps/nuv/packages/setup.msi"));
  // Format, size and date come through as the text the server sent, without conversion.
  EXPECT_EQ((*r)->format, "msi");
  EXPECT_EQ((*r)->size, "3 MB");
  EXPECT_EQ((*r)->published_at, "2027-01-10");
}

TEST(UpdateManifestTest, SlowServerAndUntrustedCertificate) {
  Server server;
  // The reply is held back for 3000 ms while the client waits 300 ms, a wide enough margin for the
  // timeout to come first on a slow machine.
  server.answer = [](const std::string&) { return Reply{"", std::chrono::milliseconds(3000)}; };
  auto slow = server.fetch("1.17.127", std::chrono::milliseconds(300));
  ASSERT_FALSE(slow);
  // A timeout counts as a transport failure and shares its opening words with the certificate
  // failure below, so callers see both as an unreachable server.
  EXPECT_EQ(slow.error().kind, UpdateManifestError::Kind::Transport);
  EXPECT_TRUE(slow.error().text().starts_with("could not reach the update server: ")) << slow.error().text();

  // Without the test authority the server's certificate is not trusted.
  Server other;
  other.answer = [](const std::string&) { return ok(manifest(true, "1.18.0")); };
  auto untrusted = check_manifest("1.17.127", other.tls.url(std::string(kManifestPath)));
  ASSERT_FALSE(untrusted);
  EXPECT_TRUE(untrusted.error().starts_with("could not reach the update server: ")) << untrusted.error();
  // The same server and version succeed once the authority is supplied, which shows that the
  // certificate was the cause of the refusal above.
  auto trusted = check_manifest("1.17.127", other.tls.url(std::string(kManifestPath)), other.tls.ca_file());
  ASSERT_TRUE(trusted && *trusted);
}

// These inputs are refused while the settings are built, so no server is started. The version row
// uses a valid address and the address rows a valid version, so each error has a single cause.
TEST(UpdateManifestTest, SettingsAreCheckedBeforeAnyRequest) {
  struct Case {
    const char *version, *url, *expected;
  } cases[] = {
      {"v1.17.127", "https://x.test/m", "installed version `v1.17.127` is invalid: *"},
      {"1.17.127", "http://x.test/m", "update manifest URL must use HTTPS"},
      {"1.17.127", "not a url", "update manifest URL is invalid: *"},
      {"1.17.127", "ftp://x.test/m", "update manifest URL must use HTTPS"},
  };
  for (const Case& c : cases) {
    auto r = check_manifest(c.version, c.url);
    ASSERT_FALSE(r) << c.url;
    const std::string expected = c.expected;
    if (expected.ends_with("*"))
      EXPECT_TRUE(r.error().starts_with(expected.substr(0, expected.size() - 1))) << r.error();
    else
      EXPECT_EQ(r.error(), expected);
  }
  // An address that already has a query keeps it, and the version parameters are appended with
  // "&": "channel=beta" stays first and "currentVersion" follows it.
  auto s = UpdateManifestSettings::make("1.17.127", "https://x.test/m?channel=beta").value();
  EXPECT_TRUE(manifest_request_url(s)->serialize().starts_with("https://x.test/m?channel=beta&currentVersion=1.17.127&os="));
}

}  // namespace
