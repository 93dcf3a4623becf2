// A small HTTPS server on 127.0.0.1 for tests, with a certificate authority
// made when it starts (nothing is kept on disk but the CA's PEM file).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace platform::http::test {

struct Reply {
    std::string bytes;  // status line, headers and body as sent
    std::chrono::milliseconds stall_after{0};  // keep the connection open this long after sending
};

class TlsTestServer {
public:
    using Handler = std::function<Reply(const std::string& request_head)>;
    explicit TlsTestServer(Handler handler);
    ~TlsTestServer();

    int port() const { return port_; }
    std::string url(const std::string& path) const;
    // PEM file of the certificate authority that signed the server certificate.
    const std::string& ca_file() const { return ca_file_; }

private:
    void serve();
    Handler handler_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::string ca_file_;
    void* ctx_ = nullptr;  // SSL_CTX
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
};

}  // namespace platform::http::test
