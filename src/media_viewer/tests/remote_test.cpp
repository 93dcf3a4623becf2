/*
 * Checks the download of web pictures at three depths: the address test, the checks of a finished
 * response fed with bodies made in memory, and whole downloads from a local TLS server. The server
 * answers through route, which reads the path from the request head and builds a reply, so a new
 * download case needs a route there and a row in the test's table. An empty error text in a table
 * means that loading must succeed.
 */
#include "media_viewer/remote.h"

#include <gtest/gtest.h>

#include "platform/image/image.h"
#include "tls_test_server.h"

namespace mv = media_viewer;
using platform::http::test::Reply;
using platform::http::test::TlsTestServer;

namespace {

// Encodes a flat w x h picture as a genuine PNG, so sniffing and decoding work on real data; four
// bytes a pixel, all 0x80.
std::string png_bytes(std::uint32_t w, std::uint32_t h) {
  platform::image::Bitmap bitmap;
  bitmap.width = w;
  bitmap.height = h;
  bitmap.bgra.assign(std::size_t{w} * h * 4, 0x80);
  return *platform::image::encode_png(bitmap);
}

const std::string kSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="80"><rect width="120" height="80"/></svg>)";

// Cuts out what stands between the first two spaces of the request line: "GET /png HTTP/1.1" gives
// "/png".
std::string path_of(const std::string& head) {
  auto sp = head.find(' ');
  return head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1);
}

Reply answer(int status, const std::string& body) {
  return {"HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\nConnection: close\r\n\r\n" + body};
}

// /png, /svg, /text, /status/N, /hop/N (N redirects before /png), /nocache
// (200 only when the request forbids cached answers).
Reply route(const std::string& head) {
  const std::string path = path_of(head);
  if (path == "/png") return answer(200, png_bytes(100, 50));
  if (path == "/svg") return answer(200, kSvg);
  if (path == "/text") return answer(200, "plain words, no picture");
  if (path == "/truncated") return answer(200, png_bytes(100, 50).substr(0, 60));
  if (path.starts_with("/status/")) return answer(std::stoi(path.substr(8)), "");
  if (path.starts_with("/hop/")) {
    // The count falls by one per redirect: /hop/2 leads to /hop/1, then to /hop/0, which serves
    // the picture after two redirects.
    const int n = std::stoi(path.substr(5));
    if (n == 0) return answer(200, png_bytes(100, 50));
    return {"HTTP/1.1 302 Found\r\nLocation: /hop/" + std::to_string(n - 1) +
            "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
  }
  if (path == "/nocache")
    return head.find("Cache-Control: no-cache\r\n") != std::string::npos ? answer(200, png_bytes(2, 2))
                                                                          : answer(400, "");
  return answer(404, "gone");
}

}  // namespace

TEST(RemoteImage, RemoteAddresses) {
  // The row with a leading space shows that addresses are matched as they stand, without trimming.
  struct Case {
    const char* address;
    bool remote;
  } cases[] = {{"https://example.org/a.png", true}, {"HTTPS://example.org/a.png", true}, {"http://x/y", true},
               {"ftp://example.org/a.png", false}, {"data:image/png;base64,AAAA", false}, {"a.png", false},
               {" https://x/y", false}};
  for (const auto& c : cases) EXPECT_EQ(mv::is_remote_address(c.address), c.remote) << c.address;
}

TEST(RemoteImage, ResponseChecks) {
  // Zeros are enough here, because the size is tested before the content is looked at.
  std::string too_big(mv::MAX_REMOTE_IMAGE_BYTES + 1, '\0');
  std::string exact = png_bytes(4, 4);
  exact.resize(mv::MAX_REMOTE_IMAGE_BYTES, '\0');  // trailing bytes after the PNG's end
  // The 204 row passes the status check, since 200 to 299 all count as success, and fails later
  // because an empty body is neither a raster nor SVG.
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string error;  // empty: loaded
    float width = 0, height = 0;
  } cases[] = {
      {"png", 200, png_bytes(100, 50), "", 100, 50},
      {"svg", 200, kSvg, "", 120, 80},
      {"exactly the limit", 200, exact, "", 4, 4},
      {"one byte over", 200, too_big, std::string(mv::kRemoteTooLarge)},
      {"404", 404, "gone", "Unable to load remote image (HTTP 404). Close and reopen to retry."},
      {"204 empty", 204, "", std::string(mv::kRemoteNotDecoded)},
      {"empty 200", 200, "", std::string(mv::kRemoteNotDecoded)},
      {"text", 200, "plain words", std::string(mv::kRemoteNotDecoded)},
      {"not utf-8", 200, std::string("\xff\xfe<svg/>", 8), std::string(mv::kRemoteNotDecoded)},
      {"truncated png", 200, png_bytes(100, 50).substr(0, 60), std::string(mv::kRemoteNotDecoded)},
      {"gzip", 200, std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8), std::string(mv::kRemoteNotDecoded)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    mv::RemoteResult r = mv::check_remote_response(c.status, c.body);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->width, c.width);
      EXPECT_EQ(r->height, c.height);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

// The picture must reach the viewer still encoded, not re-encoded from the decoded bitmap: the PNG
// bytes and the SVG text have to match the body exactly.
TEST(RemoteImage, KeepsTheBytesAsReceived) {
  const std::string png = png_bytes(3, 2);
  mv::RemoteResult r = mv::check_remote_response(200, png);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->image.kind, platform::ui::ImageSource::Kind::Bytes);
  EXPECT_EQ(std::string(r->image.bytes->begin(), r->image.bytes->end()), png);
  r = mv::check_remote_response(200, kSvg);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->image.kind, platform::ui::ImageSource::Kind::Svg);
  EXPECT_EQ(r->image.text, kSvg);
}

TEST(RemoteImage, DownloadsThroughTheClient) {
  TlsTestServer server(route);
  // The client is given the server's own certificate authority; without it the TLS handshake would
  // be refused and the rows expecting a picture would fail.
  remote_http::RemoteHttpClient client(remote_http::ClientTrust{server.ca_file()});
  struct Case {
    std::string path;
    std::string error;  // empty: loaded
  } cases[] = {
      {"/png", ""},
      {"/svg", ""},
      {"/nocache", ""},
      {"/hop/10", ""},
      {"/hop/11", std::string(mv::kRemoteLoadFailed)},
      {"/status/404", "Unable to load remote image (HTTP 404). Close and reopen to retry."},
      {"/status/500", "Unable to load remote image (HTTP 500). Close and reopen to retry."},
      {"/text", std::string(mv::kRemoteNotDecoded)},
      {"/truncated", std::string(mv::kRemoteNotDecoded)},
  };
  // Ten redirects are the limit, so /hop/10 still ends at the picture, while /hop/11 needs one
  // more and ends as a load failure.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    mv::RemoteResult r = mv::fetch_image(server.url(c.path), client);
    if (c.error.empty()) {
      EXPECT_TRUE(r) << r.error();
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
    }
  }
  // Nothing listens there, and an address that is no URL.
  for (const char* address : {"https://127.0.0.1:1/a.png", "https://"}) {
    mv::RemoteResult r = mv::fetch_image(address, client);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), mv::kRemoteLoadFailed);
  }
}
