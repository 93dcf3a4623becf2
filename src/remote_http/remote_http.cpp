/*
 * Runs HTTP requests on background threads and returns their results through futures.
 * RemoteHttpClient::send queues a job on the worker pool; the job picks or builds a client for the
 * redirect option, reads the reply under the size limit and fulfils the promise. The job holds
 * copies of all it needs, so the RemoteHttpClient may be destroyed while a request is pending.
 * Failures travel as error text, not as exceptions.
 */
#include "remote_http/remote_http.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <thread>
#include <vector>

namespace remote_http {

// A first-in, first-out queue served by a fixed set of threads. An empty Job is the stop signal
// for one thread, so callers must not post one.
struct HttpRuntime::Pool {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> jobs;
  std::vector<std::thread> threads;

  Pool(std::size_t count, const char* name) {
    for (std::size_t i = 0; i < count; ++i) {
      try {
        threads.emplace_back([this, name] {
          // Linux limits a thread name to 15 characters; "nuv-http-block" has 14. The pointer is
          // read on the new thread, so it must stay valid; the callers pass literals.
          pthread_setname_np(pthread_self(), name);
          run();
        });
      } catch (const std::exception& e) {
        std::fprintf(stderr, "initialize HTTP runtime: %s\n", e.what());
        std::abort();
      }
    }
  }
  void run() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex);
        // The predicate covers spurious wake-ups and jobs posted before this thread began to wait.
        wake.wait(lock, [&] { return !jobs.empty(); });
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      if (!job) return;
      // Runs with the lock released, so other threads can post and take jobs meanwhile. An
      // exception escaping here would end the process, so a job must catch its own.
      job();
    }
  }
  void post(Job job) {
    {
      std::lock_guard lock(mutex);
      jobs.push_back(std::move(job));
    }
    wake.notify_one();
  }
  // Posts one stop signal per thread; a thread returns on taking one, so none is left waiting.
  // Jobs queued earlier are taken first.
  ~Pool() {
    for (std::size_t i = 0; i < threads.size(); ++i) post(nullptr);
    for (auto& t : threads) t.join();
  }
};

// hardware_concurrency may return 0 when the count is unknown; the minimum of 2 covers that.
HttpRuntime::HttpRuntime()
    : workers_(std::make_unique<Pool>(2, "nuv-http")),
      blocking_(std::make_unique<Pool>(std::max(2u, std::thread::hardware_concurrency()), "nuv-http-block")) {}
// Defined here because destroying a unique_ptr needs the complete Pool type, which the header only
// declares.
HttpRuntime::~HttpRuntime() = default;

void HttpRuntime::spawn(Job job) { workers_->post(std::move(job)); }
void HttpRuntime::spawn_blocking(Job job) { blocking_->post(std::move(job)); }

HttpRuntime& http_runtime() {
  // Never destroyed: workers may still be running when the process exits.
  static HttpRuntime* runtime = new HttpRuntime();
  return *runtime;
}

std::expected<std::shared_ptr<http::Client>, std::string> build_client(RedirectLimit redirects, const ClientTrust& trust) {
  http::ClientOptions o;
  o.user_agent = std::string(USER_AGENT);
  o.connect_timeout = CONNECT_TIMEOUT;
  o.timeout = REQUEST_TIMEOUT;
  o.extra_ca_file = trust.extra_ca_file;
  // For None the redirect fields keep the defaults of ClientOptions.
  if (redirects.kind == RedirectKind::AtMost) {
    if (redirects.max < 0) return std::unexpected(std::string("invalid redirect limit"));
    o.redirects = http::Redirects::Limit;
    o.max_redirects = redirects.max;
  }
  try {
    return std::make_shared<http::Client>(std::move(o));
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::string limit_message(std::uint64_t limit) { return "remote response exceeds " + std::to_string(limit) + " bytes"; }

std::expected<http::Response, std::string> read_body_limited(const http::Client& client, const http::Request& request,
                                                             std::uint64_t limit, const std::atomic<bool>* cancel) {
  http::BodyLimit body{.max_announced = limit, .max_read = limit, .truncate = false};
  auto r = client.send(request, body, {}, cancel);
  if (!r) {
    // A declared length over the limit and a body that outgrows it end in the same message.
    if (r.error().kind == http::Error::Kind::TooLarge) return std::unexpected(limit_message(limit));
    return std::unexpected(r.error().message);
  }
  return std::move(*r);
}

// Each client is built under its own flag on first use. A returned build error is stored as well,
// so later requests of that kind get the same error without another try.
struct RemoteHttpClient::Clients {
  std::once_flag follow_once, no_follow_once;
  std::expected<std::shared_ptr<http::Client>, std::string> follow = std::unexpected(std::string());
  std::expected<std::shared_ptr<http::Client>, std::string> no_follow = std::unexpected(std::string());
};

RemoteHttpClient::RemoteHttpClient(ClientTrust trust) : clients_(std::make_shared<Clients>()), trust_(std::move(trust)) {}

std::future<RemoteHttpClient::Result> RemoteHttpClient::send(http::Request request,
                                                             std::optional<RedirectOption> redirect) const {
  // Shared because std::function needs a copyable callable and a promise can only be moved.
  auto promise = std::make_shared<std::promise<Result>>();
  auto future = promise->get_future();
  const RedirectOption option = redirect.value_or(RedirectOption{});
  http_runtime().spawn([promise, option, request = std::move(request), clients = clients_, trust = trust_] {
    try {
      std::expected<std::shared_ptr<http::Client>, std::string> client = std::unexpected(std::string());
      switch (option.kind) {
        case RedirectOption::Kind::DoNotFollow:
          std::call_once(clients->no_follow_once, [&] { clients->no_follow = build_client(RedirectLimit::none(), trust); });
          client = clients->no_follow;
          break;
        case RedirectOption::Kind::FollowAll:
          std::call_once(clients->follow_once, [&] { clients->follow = build_client(RedirectLimit::at_most(10), trust); });
          client = clients->follow;
          break;
        case RedirectOption::Kind::FollowAtMost:
          // Built anew for this request, since the limit varies; a negative limit comes back as an
          // error.
          client = build_client(RedirectLimit::at_most(option.limit), trust);
          break;
      }
      if (!client) {
        promise->set_value(std::unexpected(client.error()));
        return;
      }
      promise->set_value(read_body_limited(**client, request, MAX_RESPONSE_BYTES));
    } catch (const std::exception& e) {
      // Turns an exception into a result, so the caller's future gets a value and the worker
      // thread survives.
      promise->set_value(std::unexpected(std::string("HTTP task failed: ") + e.what()));
    }
  });
  return future;
}

}  // namespace remote_http
