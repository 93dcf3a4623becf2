/*
 * Runs RemoteHttpClient against a TLS server inside the test process, whose replies depend only on
 * the request head. Each test starts its own server with route as the handler and gives the client
 * that server's CA file as its trust. Requests return futures; a refused redirect chain or an
 * oversized body arrives as the error side of the result, while an HTTP error status is still a
 * value.
 */
#include "remote_http/remote_http.h"

#include <gtest/gtest.h>

#include "tls_test_server.h"

namespace rh = remote_http;
using platform::http::test::Reply;
using platform::http::test::TlsTestServer;

namespace {

// Takes what lies between the first two spaces of the request line: "GET /hop/3 HTTP/1.1" has them
// at 3 and 10, giving the 6 characters "/hop/3".
std::string path_of(const std::string& head) {
  auto sp = head.find(' ');
  return head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1);
}

Reply ok(const std::string& body, bool declare_length = true) {
  std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
  // Without this header only the closing connection ends the body, so the client cannot know the
  // size beforehand.
  if (declare_length) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return {head + "\r\n" + body};
}

// /hop/N redirects to /hop/N-1; /hop/0 answers. /big/N sends N bytes without
// a length, /announce sends a too-large length, /agent echoes the User-Agent.
Reply route(const std::string& head) {
  const std::string path = path_of(head);
  if (path.starts_with("/hop/")) {
    int n = std::stoi(path.substr(5));
    if (n == 0) return ok("arrived");
    return {"HTTP/1.1 302 Found\r\nLocation: /hop/" + std::to_string(n - 1) +
            "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
  }
  if (path.starts_with("/big/")) return ok(std::string(std::stoul(path.substr(5)), 'x'), false);
  // One byte over the limit is declared but only two are sent, so the size error has to come from
  // the header, not from counting.
  if (path == "/announce")
    return {"HTTP/1.1 200 OK\r\nContent-Length: 16777217\r\nConnection: close\r\n\r\nxx"};
  if (path == "/agent") {
    auto ua = head.find("User-Agent: ");
    return ok(head.substr(ua + 12, head.find("\r\n", ua) - ua - 12));
  }
  return {"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\nConnection: close\r\n\r\ngone"};
}

}  // namespace

TEST(RemoteHttpClient, NamesAndUserAgent) {
  TlsTestServer server(route);
  rh::RemoteHttpClient client(rh::ClientTrust{server.ca_file()});
  EXPECT_EQ(rh::RemoteHttpClient::type_name(), "nuv::remote_http::RemoteHttpClient");
  EXPECT_EQ(client.user_agent(), "NUV/1.17.127");
  EXPECT_FALSE(client.proxy());
  auto mine = client.send({.url = server.url("/agent"), .headers = {{"User-Agent", "mine/1"}}}).get();
  ASSERT_TRUE(mine) << mine.error();
  EXPECT_EQ(mine->body, "mine/1");
  auto ours = client.send({.url = server.url("/agent")}).get();
  ASSERT_TRUE(ours) << ours.error();
  EXPECT_EQ(ours->body, "NUV/1.17.127");
}

TEST(RemoteHttpClient, RedirectOptions) {
  TlsTestServer server(route);
  rh::RemoteHttpClient client(rh::ClientTrust{server.ca_file()});
  using K = rh::RedirectOption::Kind;
  // /hop/N takes N redirects, so 10 and 11, then 2 and 3, sit on either side of a limit. Going
  // past it is an error rather than the last 302; with no option the first 302 itself is returned.
  struct Case {
    std::string path;
    std::optional<rh::RedirectOption> option;
    int status;  // 0: fails
  } cases[] = {
      {"/hop/1", std::nullopt, 302},
      {"/hop/10", rh::RedirectOption{K::FollowAll}, 200},
      {"/hop/11", rh::RedirectOption{K::FollowAll}, 0},
      {"/hop/2", rh::RedirectOption{K::FollowAtMost, 2}, 200},
      {"/hop/3", rh::RedirectOption{K::FollowAtMost, 2}, 0},
      {"/missing", std::nullopt, 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = client.send({.url = server.url(c.path)}, c.option).get();
    if (c.status == 0) {
      EXPECT_FALSE(r.has_value());
      continue;
    }
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->status, c.status);
    if (c.status == 404) {
      EXPECT_EQ(r->body, "gone");
    }
  }
}

TEST(RemoteHttpClient, BodyLimit) {
  TlsTestServer server(route);
  rh::RemoteHttpClient client(rh::ClientTrust{server.ca_file()});
  const std::string message = "remote response exceeds 16777216 bytes";
  auto announced = client.send({.url = server.url("/announce")}).get();
  ASSERT_FALSE(announced);
  EXPECT_EQ(announced.error(), message);
  // No length is declared here, so the limit is met by counting: 16777216 bytes pass, one more
  // fails with the same message.
  auto exact = client.send({.url = server.url("/big/16777216")}).get();
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(exact->body.size(), 16777216u);
  auto over = client.send({.url = server.url("/big/16777217")}).get();
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), message);
}

TEST(RemoteHttpClient, ConcurrentRequestsShareOneRuntime) {
  TlsTestServer server(route);
  rh::RemoteHttpClient client(rh::ClientTrust{server.ca_file()});
  rh::HttpRuntime* first = &rh::http_runtime();
  std::vector<std::future<rh::RemoteHttpClient::Result>> all;
  // All futures are collected before the first get(), which would otherwise make the requests run
  // one by one.
  for (int i = 0; i < 6; ++i) all.push_back(client.send({.url = server.url("/hop/0")}));
  for (auto& f : all) {
    auto r = f.get();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->body, "arrived");
  }
  EXPECT_EQ(first, &rh::http_runtime());
}
