// A blocking HTTP(S) client: time-outs, body limits checked before and while
// reading, redirects decided hop by hop, progress and cancellation. Server
// certificates are verified against the system's root certificates.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/url/url.h"

namespace platform::http {

struct Header {
    std::string name;
    std::string value;
};

struct Request {
    std::string method = "GET";
    std::string url;
    // Sent in order; repeated names are kept. After a redirect to another
    // origin only User-Agent, Accept and Accept-Language are sent on.
    std::vector<Header> headers;
    std::string body;
};

// Decides one redirect: given its target and the URLs visited so far (the
// first request's URL included), returns nothing to follow it or the reason
// to refuse it.
using RedirectPolicy =
    std::function<std::optional<std::string>(const url::Url& target, std::span<const std::string> visited)>;

enum class Redirects { None, Limit, Policy };

struct ClientOptions {
    bool https_only = false;
    std::chrono::milliseconds connect_timeout{10'000};
    // Total time for one exchange, redirects included, until the body is read.
    std::chrono::milliseconds timeout{30'000};
    // When set: an exchange that receives nothing for this long fails with
    // a time-out (also while the body arrives), whatever `timeout` allows.
    std::optional<std::chrono::seconds> stall_timeout;
    Redirects redirects = Redirects::None;
    int max_redirects = 0;  // with Redirects::Limit
    RedirectPolicy policy;  // with Redirects::Policy
    // Default User-Agent; a request's own User-Agent header wins. Empty: none.
    std::string user_agent;
    // Extra certificate authority file (PEM) trusted besides the system roots; for tests.
    std::string extra_ca_file;
    // The bundle (PEM) that stands for the system roots beside extra_ca_file;
    // empty: the HTTP library's own default bundle. For tests.
    std::string system_ca_file;
};

struct BodyLimit {
    // A response announcing a longer body fails before any body byte is read.
    std::uint64_t max_announced = std::uint64_t{16} << 20;
    // At most this many body bytes are kept.
    std::uint64_t max_read = std::uint64_t{16} << 20;
    // Past max_read: stop reading and return what was read (true), or fail (false).
    bool truncate = false;
};


// Called while the body arrives; return false to cancel.
using Progress = std::function<bool(std::uint64_t received, std::optional<std::uint64_t> total)>;

struct Response {
    int status = 0;
    std::string http_version;  // "1.1", "2", ...
    std::vector<Header> headers;
    std::optional<std::uint64_t> content_length;
    std::string body;
    bool truncated = false;
    std::string url;  // the URL that answered (after redirects)

    // First header of that name (ASCII case-insensitive).
    std::optional<std::string> header(std::string_view name) const;
};

// Receives the body of a 2xx answer piece by piece in place of
// Response::body (the limits still count every byte), with the answer's
// status and headers so far; a returned text ends the exchange with an
// error of kind Sink carrying it.
using BodySink = std::function<std::optional<std::string>(std::string_view piece, const Response& head)>;

struct Error {
    enum class Kind { Url, Scheme, Transport, Timeout, Redirect, TooLarge, Cancelled, Sink };
    Kind kind;
    std::string message;
};

class Client {
public:
    explicit Client(ClientOptions options);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Sends a request; safe to call from several threads at once. A 4xx or
    // 5xx status is a response, not an error. With a sink the body of a
    // 2xx answer goes to it and Response::body stays empty.
    std::expected<Response, Error> send(const Request& request, const BodyLimit& limit = {},
                                        const Progress& progress = {},
                                        const std::atomic<bool>* cancel = nullptr, const BodySink& sink = {}) const;

    const ClientOptions& options() const { return options_; }

private:
    ClientOptions options_;
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

}  // namespace platform::http
