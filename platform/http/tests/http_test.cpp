/*
 * Drives the client against local TLS servers whose handlers choose a reply from the request head.
 * Several handlers echo request headers in the body, so a test can check what was sent by reading
 * what came back. The tests cover certificate trust, redirects, body limits, time-outs,
 * cancellation, header forwarding and sinks. Most start from options_for, which makes the client
 * trust the given server's authority and caps an exchange at five seconds.
 */
#include "platform/http/http.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "tls_test_server.h"

namespace ph = platform::http;
using ph::test::Reply;
using ph::test::TlsTestServer;

namespace {

// Takes the text between the first two spaces of the request line: "GET /hop/3 HTTP/1.1" gives
// "/hop/3".
std::string path_of(const std::string& head) {
    auto sp = head.find(' ');
    return head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1);
}

// extra has to consist of complete header lines, each ending in CRLF, because the blank line that
// closes the headers follows it directly.
Reply ok(const std::string& body, const std::string& extra = "") {
    return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" + extra +
            "\r\n" + body};
}

// The empty body is announced with length 0, so the client knows the answer is complete without
// waiting for the connection to close.
Reply redirect(const std::string& location) {
    return {"HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
}

ph::ClientOptions options_for(const TlsTestServer& server) {
    ph::ClientOptions o;
    o.extra_ca_file = server.ca_file();
    o.timeout = std::chrono::seconds(5);
    return o;
}

}  // namespace

TEST(HttpClient, ReturnsStatusHeadersAndBody) {
    TlsTestServer server([](const std::string& head) {
        if (path_of(head) == "/missing") return Reply{"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\nConnection: close\r\n\r\ngone"};
        auto ua = head.find("User-Agent: ");
        // "User-Agent: " is 12 characters long, so the value starts at ua + 12 and runs to the
        // next CRLF. Sending it back as the body shows which agent the client really sent.
        std::string agent = ua == std::string::npos ? "none" : head.substr(ua + 12, head.find("\r\n", ua) - ua - 12);
        return ok(agent, "X-Test: yes\r\n");
    });
    auto opts = options_for(server);
    opts.user_agent = "NUV/1.17.127";
    ph::Client client(opts);

    auto r = client.send({.url = server.url("/hello")});
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "NUV/1.17.127");
    EXPECT_EQ(r->header("x-test"), "yes");
    // The echoed agent text is 12 characters long, so this checks the parsed header against a
    // known body.
    EXPECT_EQ(r->content_length, 12u);

    // A User-Agent given with the request replaces the client's default instead of being sent
    // beside it.
    auto own = client.send({.url = server.url("/"), .headers = {{"User-Agent", "mine"}}});
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->body, "mine");

    // An error status still comes back as a response with its body, not as an Error.
    auto missing = client.send({.url = server.url("/missing")});
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(missing->body, "gone");
}

TEST(HttpClient, RefusesUntrustedCertificatesAndPlainHttpWhenHttpsOnly) {
    TlsTestServer server([](const std::string&) { return ok("x"); });
    // No extra authority is set here, so the test server's certificate fails verification and the
    // handler's reply is not reached.
    ph::ClientOptions untrusting;
    untrusting.timeout = std::chrono::seconds(5);
    auto r = ph::Client(untrusting).send({.url = server.url("/")});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, ph::Error::Kind::Transport);

    auto opts = options_for(server);
    opts.https_only = true;
    // The scheme is checked before a handle is created, so this fails with kind Scheme without a
    // connection being made.
    auto plain = ph::Client(opts).send({.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/"});
    ASSERT_FALSE(plain.has_value());
    EXPECT_EQ(plain.error().kind, ph::Error::Kind::Scheme);
}

TEST(HttpClient, RedirectsAreDecidedHopByHop) {
    TlsTestServer server([&](const std::string& head) {
        std::string p = path_of(head);
        if (p.starts_with("/hop/")) {
            // "/hop/N" answers with N redirects in a row before "arrived": from /hop/3 the client
            // passes /hop/2 and /hop/1 and ends at /hop/0.
            int n = std::stoi(p.substr(5));
            return n == 0 ? ok("arrived") : redirect("/hop/" + std::to_string(n - 1));
        }
        if (p == "/to-http") return redirect("http://127.0.0.1/x");
        return ok("?");
    });

    // Redirects::None is the default, so the 302 itself is the result.
    auto none = options_for(server);
    auto r = ph::Client(none).send({.url = server.url("/hop/1")});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->status, 302);

    auto limited = options_for(server);
    limited.redirects = ph::Redirects::Limit;
    limited.max_redirects = 3;
    ph::Client limited_client(limited);
    auto three = limited_client.send({.url = server.url("/hop/3")});
    ASSERT_TRUE(three.has_value()) << three.error().message;
    EXPECT_EQ(three->body, "arrived");
    // The response carries the URL of the last hop, not the one requested.
    EXPECT_EQ(three->url, server.url("/hop/0"));
    // Four redirects against a limit of 3: the answer of /hop/1 asks for the fourth and is
    // refused.
    auto four = limited_client.send({.url = server.url("/hop/4")});
    ASSERT_FALSE(four.has_value());
    EXPECT_EQ(four.error().kind, ph::Error::Kind::Redirect);

    // A policy sees every target and the URLs visited so far.
    auto policy = options_for(server);
    policy.redirects = ph::Redirects::Policy;
    policy.policy = [](const platform::url::Url&, std::span<const std::string> visited) -> std::optional<std::string> {
        // visited holds the first URL when the first redirect is decided. From /hop/4 the policy
        // sees sizes 1 to 4 and allows them all; from /hop/5 the fifth decision sees 5 and
        // refuses.
        if (visited.size() > 4) return "left its trusted origin";
        return std::nullopt;
    };
    ph::Client policy_client(policy);
    EXPECT_TRUE(policy_client.send({.url = server.url("/hop/4")}).has_value());
    auto fifth = policy_client.send({.url = server.url("/hop/5")});
    ASSERT_FALSE(fifth.has_value());
    EXPECT_EQ(fifth.error().message, "left its trusted origin");

    // Never from https down to http, whatever the policy says.
    auto downgrade = limited_client.send({.url = server.url("/to-http")});
    ASSERT_FALSE(downgrade.has_value());
    // This is the first redirect of the chain and the limit is 3, so the refusal comes from the
    // change of scheme, not from the count.
    EXPECT_EQ(downgrade.error().kind, ph::Error::Kind::Redirect);
}

TEST(HttpClient, BodyLimitsApplyBeforeAndWhileReading) {
    const std::string big(300000, 'b');
    TlsTestServer server([&](const std::string& head) {
        std::string p = path_of(head);
        // Announces one byte more than the 131072 allowed but carries just three, so a TooLarge
        // result must come from the announcement.
        if (p == "/announced") return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 131073\r\nConnection: close\r\n\r\nabc"};
        if (p == "/exact") return ok(std::string(1000, 'e'));
        // Announces 100 bytes and sends 5 before closing.
        if (p == "/lying") return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nshort"};
        // No length announced: the body simply streams until the connection closes.
        return Reply{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big};
    });
    ph::Client client(options_for(server));

    // max_read is one above max_announced, so a body of unknown length can be seen to exceed
    // 131072 bytes without being read to its end.
    ph::BodyLimit manifest{.max_announced = 131072, .max_read = 131073, .truncate = true};
    auto announced = client.send({.url = server.url("/announced")}, manifest);
    ASSERT_FALSE(announced.has_value());
    EXPECT_EQ(announced.error().kind, ph::Error::Kind::TooLarge);

    auto streamed = client.send({.url = server.url("/stream")}, manifest);
    ASSERT_TRUE(streamed.has_value()) << streamed.error().message;
    // Of the 300000 bytes streamed, exactly max_read are kept, and the stop counts as success
    // because truncate is set.
    EXPECT_EQ(streamed->body.size(), 131073u);
    EXPECT_TRUE(streamed->truncated);

    // Both limits equal the size of /exact, which checks that a body of exactly the limit passes;
    // the longer stream then fails because truncate is off.
    ph::BodyLimit strict{.max_announced = 1000, .max_read = 1000, .truncate = false};
    auto exact = client.send({.url = server.url("/exact")}, strict);
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(exact->body.size(), 1000u);
    auto over = client.send({.url = server.url("/stream")}, strict);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().kind, ph::Error::Kind::TooLarge);

    // Uses the default limits of 16 MiB, so the failure comes from the missing 95 bytes and not
    // from a limit.
    auto lying = client.send({.url = server.url("/lying")});
    ASSERT_FALSE(lying.has_value());
    EXPECT_EQ(lying.error().kind, ph::Error::Kind::Transport);
}

TEST(HttpClient, StalledBodyTimesOutAndCancelStops) {
    TlsTestServer server([](const std::string&) {
        return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nslow", std::chrono::seconds(3)};
    });
    auto opts = options_for(server);
    // The overall time-out is what ends this request. The connection has to be still open at 300
    // ms: closed earlier, 4 bytes out of 100 would give Transport, as in the /lying case above.
    opts.timeout = std::chrono::milliseconds(300);
    auto r = ph::Client(opts).send({.url = server.url("/")});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, ph::Error::Kind::Timeout);

    // The flag is set before the call, so the first progress callback stops the request and no
    // second thread is needed.
    std::atomic<bool> cancel{true};
    auto c = ph::Client(options_for(server)).send({.url = server.url("/")}, {}, {}, &cancel);
    ASSERT_FALSE(c.has_value());
    EXPECT_EQ(c.error().kind, ph::Error::Kind::Cancelled);
}

namespace {

// Searching with the preceding CRLF keeps the name from matching inside another header's name or
// value. The 4 added to the name's length covers that CRLF and the ": ". A missing header gives
// "-", which differs from an empty value.
std::string header_of(const std::string& head, const std::string& name) {
    auto at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "-";
    at += name.size() + 4;
    return head.substr(at, head.find("\r\n", at) - at);
}

// A PEM file holding both servers' authorities.
std::string joint_ca_file(const TlsTestServer& a, const TlsTestServer& b) {
    // mkstemp writes the chosen name over the X characters, so this must be a writable array. The
    // file stays on disk until the caller unlinks it.
    char path[] = "/tmp/nuv-test-cas-XXXXXX";
    int fd = mkstemp(path);
    std::string text;
    for (const auto* server : {&a, &b}) {
        std::ifstream in(server->ca_file());
        text += std::string(std::istreambuf_iterator<char>(in), {});
    }
    (void)!write(fd, text.data(), text.size());
    close(fd);
    return path;
}

}  // namespace

TEST(HttpClient, CallerHeadersStayWithTheirOrigin) {
    // Captured by reference and filled in once the servers are running, because the ports are not
    // known earlier. Both must be set before the first request.
    std::string other_host_url;
    std::string other_port_url;
    auto handler = [&](const std::string& head) {
        std::string p = path_of(head);
        if (p == "/same") return redirect("/seen");
        if (p == "/other-host") return redirect(other_host_url);
        if (p == "/other-port") return redirect(other_port_url);
        return ok(header_of(head, "Authorization") + "|" + header_of(head, "X-Token") + "|" + header_of(head, "Accept") +
                  "|" + header_of(head, "User-Agent"));
    };
    TlsTestServer first(handler);
    TlsTestServer second(handler);
    // Leads back to the first server's port under the name localhost, so the origin differs by
    // host; the next URL leads to the second server.
    other_host_url = "https://localhost:" + std::to_string(first.port()) + "/seen";
    other_port_url = second.url("/seen");
    // options_for trusts one server's authority; the hop to the second server would fail
    // verification without both in the file.
    const std::string cas = joint_ca_file(first, second);
    auto opts = options_for(first);
    opts.extra_ca_file = cas;
    opts.redirects = ph::Redirects::Limit;
    opts.max_redirects = 3;
    ph::Client client(opts);
    const std::vector<ph::Header> headers = {
        {"Authorization", "Bearer secret"}, {"X-Token", "t"}, {"Accept", "image/*"}, {"User-Agent", "mine"}};
    struct Case {
        std::string path;
        std::string seen;
    };
    // The handler joins Authorization, X-Token, Accept and User-Agent with "|". On another origin
    // the first two must be missing, shown as "-", while the last two still arrive.
    const Case cases[] = {
        {"/same", "Bearer secret|t|image/*|mine"},
        {"/other-host", "-|-|image/*|mine"},
        {"/other-port", "-|-|image/*|mine"},
    };
    for (const Case& c : cases) {
        auto r = client.send({.url = first.url(c.path), .headers = headers});
        ASSERT_TRUE(r.has_value()) << c.path << ": " << r.error().message;
        EXPECT_EQ(r->body, c.seen) << c.path;
    }
    // The client read the file when it was constructed, so removing it here does not affect the
    // requests above.
    unlink(cas.c_str());
}

TEST(HttpClient, ExtraAuthorityIsTrustedBesidesTheSystemRoots) {
    TlsTestServer system_signed([](const std::string&) { return ok("system"); });
    TlsTestServer extra_signed([](const std::string&) { return ok("extra"); });
    TlsTestServer unknown([](const std::string&) { return ok("unknown"); });
    ph::ClientOptions opts;
    opts.timeout = std::chrono::seconds(5);
    // One server's authority takes the place of the system roots, which makes the test independent
    // of the certificates installed on the machine.
    opts.system_ca_file = system_signed.ca_file();
    opts.extra_ca_file = extra_signed.ca_file();
    ph::Client client(opts);
    auto from_system = client.send({.url = system_signed.url("/")});
    ASSERT_TRUE(from_system.has_value()) << from_system.error().message;
    EXPECT_EQ(from_system->body, "system");
    auto from_extra = client.send({.url = extra_signed.url("/")});
    ASSERT_TRUE(from_extra.has_value()) << from_extra.error().message;
    EXPECT_EQ(from_extra->body, "extra");
    // This server's authority is in neither file, so the two successes above do not come from
    // verification being off.
    EXPECT_FALSE(client.send({.url = unknown.url("/")}).has_value());

    // The client above has its own copy of the options, so this changes just the next one. The
    // request fails even though the system file alone would verify this server: an unreadable
    // extra file is reported, not ignored.
    opts.extra_ca_file = "/nonexistent/ca.pem";
    auto missing = ph::Client(opts).send({.url = system_signed.url("/")});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, ph::Error::Kind::Transport);
}

TEST(HttpClient, StreamsTheBodyOfTheAnswerToASink) {
    TlsTestServer server([](const std::string& head) {
        // The redirect carries a 9-byte body of its own, to show that it does not reach the sink.
        if (path_of(head) == "/moved") return Reply{"HTTP/1.1 302 Found\r\nLocation: /body\r\nContent-Length: 9\r\nConnection: close\r\n\r\nredirect!"};
        return ok(std::string(100000, 'b'));
    });
    auto opts = options_for(server);
    opts.redirects = ph::Redirects::Limit;
    opts.max_redirects = 2;
    ph::Client client(opts);
    std::string streamed;
    std::optional<std::uint64_t> announced;
    // Called once per piece, so it has to append; a body of 100000 bytes normally arrives in
    // several calls.
    ph::BodySink sink = [&](std::string_view piece, const ph::Response& head) -> std::optional<std::string> {
        announced = head.content_length;
        streamed += piece;
        return std::nullopt;
    };
    auto r = client.send({.url = server.url("/moved")}, {}, {}, nullptr, sink);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(r->status, 200);
    EXPECT_TRUE(r->body.empty());
    EXPECT_EQ(streamed, std::string(100000, 'b'));  // the redirect's own body is not content
    // 100000 and not 9: the sink was given the headers of the final answer, not those of the
    // redirect.
    EXPECT_EQ(announced, 100000u);

    // Refuses the first piece; its text must come back unchanged as the message of a Sink error.
    ph::BodySink refusing = [](std::string_view, const ph::Response&) { return std::optional<std::string>("disk full"); };
    auto refused = client.send({.url = server.url("/body")}, {}, {}, nullptr, refusing);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, ph::Error::Kind::Sink);
    EXPECT_EQ(refused.error().message, "disk full");
}
