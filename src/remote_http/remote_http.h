// The editor's HTTP side: one process-wide runtime on which every network
// exchange runs (two "nuv-http" workers and a pool for blocking work), the
// client profile (user agent, time-outs, redirect policy), bounded body
// reading, and RemoteHttpClient, the application-wide client whose shared
// clients are built once on first use.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/http/http.h"

namespace remote_http {

namespace http = platform::http;

inline constexpr std::string_view USER_AGENT = "NUV/1.17.127";
inline constexpr std::chrono::seconds CONNECT_TIMEOUT{10};
inline constexpr std::chrono::seconds REQUEST_TIMEOUT{30};
inline constexpr std::uint64_t MAX_RESPONSE_BYTES = std::uint64_t{16} << 20;

// Runs jobs on two "nuv-http" worker threads and blocking jobs on a separate
// pool; lives until the process exits.
class HttpRuntime {
 public:
  using Job = std::function<void()>;
  void spawn(Job job);
  void spawn_blocking(Job job);
  // Runs `fn` on the blocking pool and waits for its result; an exception
  // thrown by `fn` comes back as its text.
  template <class R>
  std::expected<R, std::string> run_blocking(std::function<R()> fn) {
    auto promise = std::make_shared<std::promise<std::expected<R, std::string>>>();
    auto future = promise->get_future();
    spawn_blocking([promise, fn = std::move(fn)] {
      try {
        promise->set_value(fn());
      } catch (const std::exception& e) {
        promise->set_value(std::unexpected(std::string(e.what())));
      } catch (...) {
        promise->set_value(std::unexpected(std::string("unknown failure")));
      }
    });
    return future.get();
  }

  struct Pool;
  HttpRuntime();
  ~HttpRuntime();

 private:
  std::unique_ptr<Pool> workers_, blocking_;
};

// The shared runtime, made on the first call (concurrent first callers wait
// for one creation).
HttpRuntime& http_runtime();

// Options for tests: an extra certificate authority for a local server.
struct ClientTrust {
  std::string extra_ca_file;
};

enum class RedirectKind : std::uint8_t { None, AtMost };
struct RedirectLimit {
  RedirectKind kind = RedirectKind::None;
  int max = 0;
  static RedirectLimit none() { return {}; }
  static RedirectLimit at_most(int n) { return {RedirectKind::AtMost, n}; }
};

// A client with the profile and that redirect policy: none returns a 3xx
// response as it is, at most N fails on the N+1st redirect.
std::expected<std::shared_ptr<http::Client>, std::string> build_client(RedirectLimit redirects,
                                                                       const ClientTrust& trust = {});

// "remote response exceeds <limit> bytes"
std::string limit_message(std::uint64_t limit);

// Sends the request and reads its body into at most `limit` bytes: a
// declared length over the limit fails before reading, a body past it fails
// while reading (exactly the limit is fine), a transport error is its text.
std::expected<http::Response, std::string> read_body_limited(const http::Client& client, const http::Request& request,
                                                             std::uint64_t limit,
                                                             const std::atomic<bool>* cancel = nullptr);

// What a request asks of redirects.
struct RedirectOption {
  enum class Kind : std::uint8_t { DoNotFollow, FollowAtMost, FollowAll } kind = Kind::DoNotFollow;
  int limit = 0;
};

// The application-wide client. Requests run on the HTTP runtime; a 4xx or
// 5xx status is a response, not a failure.
class RemoteHttpClient {
 public:
  explicit RemoteHttpClient(ClientTrust trust = {});
  static std::string_view type_name() { return "nuv::remote_http::RemoteHttpClient"; }
  std::string_view user_agent() const { return USER_AGENT; }
  std::optional<std::string> proxy() const { return std::nullopt; }

  using Result = std::expected<http::Response, std::string>;
  // Without an option a redirect is not followed; follow all means at most 10.
  std::future<Result> send(http::Request request, std::optional<RedirectOption> redirect = std::nullopt) const;

  struct Clients;

 private:
  std::shared_ptr<Clients> clients_;
  ClientTrust trust_;
};

}  // namespace remote_http
