/*
 * Runs an HTTPS listener on a loopback port with certificates it makes itself, and answers
 * requests with the bytes a test's handler returns. The constructor makes a CA and a server
 * certificate signed by it, writes the CA certificate to a temporary file, binds the socket and
 * then starts one thread in serve(). That thread takes connections one after another, so a stalled
 * reply holds back the next client. The destructor joins the thread before it releases the socket
 * and TLS context the thread uses.
 */
#include "tls_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace platform::http::test {
namespace {

// A null issuer makes a self-signed certificate: the issuer name is then the subject's own, and
// issuer_key must be the private half of key. The caller owns the returned X509.
X509* make_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, bool ca, long serial) {
    X509* x = X509_new();
    // The field counts from zero, so 2 means X.509 v3, the version that allows the extensions
    // added below.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    // Valid from an hour ago, so a small clock difference does not make it not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 86400);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX v3;
    X509V3_set_ctx(&v3, issuer ? issuer : x, x, nullptr, nullptr, 0);
    auto add = [&](int nid, const char* value) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
        X509_add_ext(x, ext, -1);
        X509_EXTENSION_free(ext);
    };
    if (ca) {
        add(NID_basic_constraints, "critical,CA:TRUE");
        add(NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add(NID_basic_constraints, "critical,CA:FALSE");
        // url() uses the numeric address, and clients match that against an IP entry, not against
        // the CN.
        add(NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        add(NID_ext_key_usage, "serverAuth");
    }
    // The signature covers the fields and extensions, so it has to come after the last of them is
    // set.
    X509_sign(x, issuer_key, EVP_sha256());
    return x;
}

}  // namespace

TlsTestServer::TlsTestServer(Handler handler) : handler_(std::move(handler)) {
    // A client that stops reading early (a body limit) closes its end while the
    // server is still writing; that must be a failed write, not SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    EVP_PKEY* ca_key = EVP_EC_gen("P-256");
    EVP_PKEY* server_key = EVP_EC_gen("P-256");
    // Each server's authority has a name of its own, so that several can be
    // trusted at once.
    static std::atomic<int> servers{0};
    const std::string authority = "NUV Test Authority " + std::to_string(getpid()) + "-" + std::to_string(++servers);
    X509* ca = make_cert(ca_key, authority.c_str(), nullptr, ca_key, true, 1);
    X509* server = make_cert(server_key, "localhost", ca, ca_key, false, 2);

    char path[] = "/tmp/nuv-test-ca-XXXXXX";
    int fd = mkstemp(path);
    FILE* f = fdopen(fd, "w");
    PEM_write_X509(f, ca);
    fclose(f);
    ca_file_ = path;

    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx, server);
    SSL_CTX_use_PrivateKey(ctx, server_key);
    ctx_ = ctx;
    X509_free(server);
    X509_free(ca);
    EVP_PKEY_free(server_key);
    EVP_PKEY_free(ca_key);

    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still zero here, so the kernel picks a free port; getsockname() reads it back
    // for port_.
    bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listen_fd_, 16);
    socklen_t len = sizeof addr;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, because serve() reads listen_fd_ and ctx_ without a lock.
    thread_ = std::thread([this] { serve(); });
}

TlsTestServer::~TlsTestServer() {
    stop_ = true;
    wake_.notify_all();
    thread_.join();
    close(listen_fd_);
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
    unlink(ca_file_.c_str());
}

std::string TlsTestServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void TlsTestServer::serve() {
    while (!stop_) {
        pollfd p{listen_fd_, POLLIN, 0};
        // The 50 ms limit lets the loop look at stop_ again when no client connects.
        if (poll(&p, 1, 50) <= 0) continue;
        int conn = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) continue;
        SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
        SSL_set_fd(ssl, conn);
        if (SSL_accept(ssl) == 1) {
            std::string head;
            char buf[4096];
            // Reads up to the blank line that ends the headers; a read may also bring in the start
            // of a body. If the client closes first, the handler gets what has arrived.
            while (head.find("\r\n\r\n") == std::string::npos) {
                int n = SSL_read(ssl, buf, sizeof buf);
                if (n <= 0) break;
                head.append(buf, size_t(n));
            }
            Reply reply = handler_(head);
            size_t sent = 0;
            while (sent < reply.bytes.size()) {
                int n = SSL_write(ssl, reply.bytes.data() + sent, int(std::min<size_t>(reply.bytes.size() - sent, 16384)));
                if (n <= 0) break;
                sent += size_t(n);
            }
            if (reply.stall_after.count() > 0) {
                std::unique_lock lock(mutex_);
                wake_.wait_for(lock, reply.stall_after, [this] { return stop_.load(); });
            }
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        close(conn);
    }
}

}  // namespace platform::http::test
