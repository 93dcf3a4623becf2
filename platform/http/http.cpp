/*
 * Sends HTTP requests through libcurl with one easy handle per hop, and follows redirects in its
 * own loop so that the scheme, limit, policy and header rules apply before a new hop is contacted.
 * Client::send gives each hop a fresh Exchange, which the header, body and progress callbacks fill
 * while curl_easy_perform blocks. A callback that stops the transfer with an error first stores
 * the reason there, because libcurl itself reports just a generic code. All hops share one
 * deadline; all requests of a client share its caches and the certificate bundle read at
 * construction.
 */
#include "platform/http/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace platform::http {
namespace {

// Runs during static initialization, because global setup has to precede other use of libcurl. A
// failure is remembered rather than thrown, and send then answers with a Transport error.
const bool curl_ready = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();

// Sizes are compared first because this form of std::equal reads as many characters from b as a
// holds. The casts are needed since std::tolower is undefined for the negative values a plain char
// can have.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Line ends are stripped at the back, so the "\r\n" that closes a header block becomes empty,
// which on_header relies on. The result points into the caller's buffer.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Caller headers that say nothing about the caller's standing with the
// first origin; only these follow a redirect to another origin.
bool crosses_origins(std::string_view name) {
    return iequals(name, "user-agent") || iequals(name, "accept") || iequals(name, "accept-language");
}

std::expected<std::string, std::string> read_whole_file(const std::string& path) {
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return std::unexpected("cannot read the certificate file " + path + ": " + std::strerror(errno));
    std::string text;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, n);
    // fread returns 0 both at the end of the file and on a failure; the error flag tells a
    // complete text from a partial one.
    if (std::ferror(file.get())) return std::unexpected("cannot read the certificate file " + path);
    return text;
}

// The certificates to trust when an extra file is given: the system bundle
// followed by the extra file. A missing system bundle leaves the extra file
// (the library still consults the system's certificate folder).
std::expected<std::string, std::string> trusted_bundle(const ClientOptions& options) {
    std::string system_file = options.system_ca_file;
    if (system_file.empty()) {
        // A throwaway handle is asked for libcurl's default bundle path. The returned string
        // belongs to libcurl, so it is copied before the probe is released.
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> probe(curl_easy_init(), &curl_easy_cleanup);
        char* default_file = nullptr;
        if (probe && curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &default_file) == CURLE_OK && default_file)
            system_file = default_file;
    }
    auto extra = read_whole_file(options.extra_ca_file);
    if (!extra) return std::unexpected(extra.error());
    std::string bundle;
    if (!system_file.empty()) {
        // The newline keeps a system bundle without a final line end from running into the first
        // line of the extra file. An unreadable system file is skipped, whereas an unreadable
        // extra file is an error.
        if (auto system = read_whole_file(system_file)) bundle = std::move(*system) + "\n";
    }
    return bundle + *extra;
}

bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// State of one exchange (one hop), filled by libcurl's callbacks.
struct Exchange {
    // Must be set before the transfer, since the callbacks dereference it unchecked. cancel may be
    // null, while progress and sink may point to empty functions, hence the double tests in the
    // callbacks.
    const BodyLimit* limit = nullptr;
    const Progress* progress = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    const BodySink* sink = nullptr;
    CURL* handle = nullptr;
    // Counts the bytes offered to the sink; without a sink the size of response.body serves as the
    // count.
    std::uint64_t received = 0;
    Response response;
    bool headers_done = false;
    // Stays empty when a body is merely truncated, which is how send tells that stop from a
    // failure.
    std::optional<Error> abort_reason;
};

// libcurl passes one complete header line per call, not zero-terminated. Returning anything but n
// would abort the transfer, so a line without a colon is skipped by returning n.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& ex = *static_cast<Exchange*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        // A new status line (after 100 Continue): start over.
        ex.response.headers.clear();
        ex.response.content_length.reset();
        auto space = line.find(' ');
        // For "HTTP/1.1 200 OK" the space is at 8, so three characters from position 5 give "1.1".
        // Without a space the version is empty.
        ex.response.http_version = std::string(line.substr(5, space == std::string_view::npos ? 0 : space - 5));
        ex.headers_done = false;
        return n;
    }
    auto stripped = trim(line);
    if (stripped.empty()) {
        ex.headers_done = true;
        return n;
    }
    auto colon = stripped.find(':');
    if (colon == std::string_view::npos) return n;
    Header h{std::string(trim(stripped.substr(0, colon))), std::string(trim(stripped.substr(colon + 1)))};
    if (iequals(h.name, "content-length")) {
        std::uint64_t v = 0;
        bool ok = !h.value.empty();
        for (char c : h.value) {
            // The bound is tested before multiplying: at 1844674407370955160 a further digit 9
            // gives 18446744073709551609, which still fits in 64 bits. A value past the bound or
            // with a non-digit does not set content_length, though the header itself is kept.
            if (c < '0' || c > '9' || v > (UINT64_MAX - 9) / 10) {
                ok = false;
                break;
            }
            v = v * 10 + std::uint64_t(c - '0');
        }
        if (ok) ex.response.content_length = v;
    }
    ex.response.headers.push_back(std::move(h));
    return n;
}

// With a sink, pieces of a 2xx answer are handed on and not stored; otherwise they gather in
// response.body. CURL_WRITEFUNC_ERROR ends the transfer, and send then looks at abort_reason and
// truncated to learn why.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& ex = *static_cast<Exchange*>(user);
    const size_t n = size * count;
    const BodyLimit& limit = *ex.limit;
    if (ex.sink && *ex.sink) {
        // The status is asked of libcurl because send fills ex.response.status after the transfer,
        // too late for the sink.
        long status = 0;
        curl_easy_getinfo(ex.handle, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299) return n;  // a redirect's or an error's body is not the content
        if (ex.response.content_length && *ex.response.content_length > limit.max_announced) {
            ex.abort_reason = Error{Error::Kind::TooLarge, "response body is larger than the limit"};
            return CURL_WRITEFUNC_ERROR;
        }
        // Subtracting avoids overflow in received + n, and std::min keeps the difference from
        // wrapping. With max_read 1000 and 900 received, a piece of 100 passes and one of 101
        // fails. truncate has no effect in sink mode.
        if (n > limit.max_read - std::min<std::uint64_t>(limit.max_read, ex.received)) {
            ex.abort_reason = Error{Error::Kind::TooLarge, "response body is larger than the limit"};
            return CURL_WRITEFUNC_ERROR;
        }
        ex.received += n;
        ex.response.status = int(status);
        if (auto refused = (*ex.sink)(std::string_view(data, n), ex.response)) {
            ex.abort_reason = Error{Error::Kind::Sink, std::move(*refused)};
            return CURL_WRITEFUNC_ERROR;
        }
        return n;
    }
    if (ex.response.content_length && *ex.response.content_length > limit.max_announced && ex.response.body.empty()) {
        ex.abort_reason = Error{Error::Kind::TooLarge, "response body is larger than the limit"};
        return CURL_WRITEFUNC_ERROR;
    }
    // With max_read 131073 and 131000 bytes held, room is 73: a piece of 73 fits without
    // truncation, and one of 200 is cut to 73 or refused, depending on truncate.
    const std::uint64_t room = limit.max_read - std::min<std::uint64_t>(limit.max_read, ex.response.body.size());
    if (n > room) {
        if (limit.truncate) {
            ex.response.body.append(data, size_t(room));
            ex.response.truncated = true;
            return CURL_WRITEFUNC_ERROR;  // stop reading; not an error for the caller
        }
        ex.abort_reason = Error{Error::Kind::TooLarge, "response body is larger than the limit"};
        return CURL_WRITEFUNC_ERROR;
    }
    ex.response.body.append(data, n);
    return n;
}

// libcurl also calls this while no data arrives, about once a second, so a cancel is noticed
// during a stall. A nonzero return aborts the transfer.
int on_progress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
    auto& ex = *static_cast<Exchange*>(user);
    if (ex.cancel && ex.cancel->load()) {
        ex.abort_reason = Error{Error::Kind::Cancelled, "request canceled"};
        return 1;
    }
    // Refuse an oversized announced body as soon as the headers are in.
    if (ex.headers_done && ex.response.content_length &&
        *ex.response.content_length > ex.limit->max_announced) {
        ex.abort_reason = Error{Error::Kind::TooLarge, "response body is larger than the limit"};
        return 1;
    }
    if (ex.progress && *ex.progress) {
        std::optional<std::uint64_t> total;
        // libcurl reports 0 while the total is unknown, which is passed on as an empty optional.
        if (dltotal > 0) total = std::uint64_t(dltotal);
        if (!(*ex.progress)(std::uint64_t(dlnow), total)) {
            ex.abort_reason = Error{Error::Kind::Cancelled, "request canceled"};
            return 1;
        }
    }
    return 0;
}

}  // namespace

std::optional<std::string> Response::header(std::string_view name) const {
    for (const auto& h : headers)
        if (iequals(h.name, name)) return h.value;
    return std::nullopt;
}

struct Client::Shared {
    CURLSH* share = nullptr;
    // One mutex per kind of shared data, indexed by the kind libcurl names, so a thread in the DNS
    // cache does not block one in the TLS session cache.
    std::mutex locks[CURL_LOCK_DATA_LAST];
    // With an extra certificate file: the certificates to trust, or why
    // they could not be read.
    std::optional<std::expected<std::string, std::string>> trusted;

    explicit Shared(const ClientOptions& options) {
        if (!options.extra_ca_file.empty()) trusted = trusted_bundle(options);
        share = curl_share_init();
        if (!share) return;
        // The unary plus turns the lambda into a plain function pointer, which the variadic
        // curl_share_setopt needs.
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data d, curl_lock_access, void* p) {
            static_cast<Shared*>(p)->locks[d].lock();
        });
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data d, void* p) {
            static_cast<Shared*>(p)->locks[d].unlock();
        });
        // libcurl keeps this address for the lock callbacks, so a Shared must not move; the client
        // holds it by unique_ptr.
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    }
    ~Shared() {
        if (share) curl_share_cleanup(share);
    }
};

// Shared is built from options_, not from the moved-from parameter, so options_ must stay declared
// before shared_ in the class.
Client::Client(ClientOptions options)
    : options_(std::move(options)), shared_(std::make_unique<Shared>(options_)) {}
// Defined here because unique_ptr needs the complete Shared to delete it.
Client::~Client() = default;

std::expected<Response, Error> Client::send(const Request& request, const BodyLimit& limit, const Progress& progress,
                                            const std::atomic<bool>* cancel, const BodySink& sink) const {
    if (!curl_ready) return std::unexpected(Error{Error::Kind::Transport, "HTTP client is not available"});
    auto parsed = url::parse(request.url);
    if (!parsed) return std::unexpected(Error{Error::Kind::Url, "invalid URL: " + request.url});
    if (shared_->trusted && !*shared_->trusted)
        return std::unexpected(Error{Error::Kind::Transport, shared_->trusted->error()});

    const auto deadline = std::chrono::steady_clock::now() + options_.timeout;
    std::vector<std::string> visited{parsed->serialize()};
    std::string method = request.method;
    std::string body = request.body;
    url::Url current = *parsed;
    int redirects_followed = 0;
    // False once a redirect left the first request's origin.
    bool same_origin = true;

    for (;;) {
        if (current.scheme != "https" && current.scheme != "http")
            return std::unexpected(Error{Error::Kind::Scheme, "unsupported URL scheme: " + current.scheme});
        if (options_.https_only && current.scheme != "https")
            return std::unexpected(Error{Error::Kind::Scheme, "only https URLs are allowed"});

        auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Zero has to stop here because libcurl reads a time-out of 0 as no limit; 0.4 ms left is
        // cut to 0 by the cast.
        if (remaining.count() <= 0) return std::unexpected(Error{Error::Kind::Timeout, "request timed out"});

        // A new handle per hop keeps the method, body and header options of the previous hop from
        // carrying over.
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
        if (!easy) return std::unexpected(Error{Error::Kind::Transport, "cannot create an HTTP request"});
        CURL* h = easy.get();
        char errbuf[CURL_ERROR_SIZE] = {0};
        Exchange ex;
        ex.limit = &limit;
        ex.progress = &progress;
        ex.cancel = cancel;
        ex.sink = &sink;
        ex.handle = h;
        const std::string target = current.serialize(true);

        curl_easy_setopt(h, CURLOPT_URL, target.c_str());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, options_.https_only ? "https" : "http,https");
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        // Keeps libcurl from using signals for time-outs, which does not suit a process with
        // several threads.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
        // The long conversions matter: curl_easy_setopt is variadic and does not convert its
        // argument. Connecting may not outlast what is left of the whole deadline.
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(std::min(options_.connect_timeout, remaining).count()));
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(remaining.count()));
        if (options_.stall_timeout) {
            // Less than one byte per second over the whole period ends the transfer with libcurl's
            // time-out code, reported as Timeout.
            curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(options_.stall_timeout->count()));
        }
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        // The double dereference below is valid because send has already returned if the bundle
        // holds an error.
        curl_blob trusted_blob{};
        if (shared_->trusted) {
            // The bundle lives as long as the client; the library keeps a pointer to it.
            const std::string& bundle = **shared_->trusted;
            trusted_blob = curl_blob{const_cast<char*>(bundle.data()), bundle.size(), CURL_BLOB_NOCOPY};
            curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &trusted_blob);
        }
        curl_easy_setopt(h, CURLOPT_SHARE, shared_->share);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &ex);
        curl_easy_setopt(h, CURLOPT_PROXY, "");  // no proxy discovery from the environment
        // Asks for no compression and does no decoding, so the limits count the bytes as the
        // server sent them.
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, nullptr);

        struct curl_slist* header_list = nullptr;
        bool has_user_agent = false;
        for (const auto& hd : request.headers) {
            if (!same_origin && !crosses_origins(hd.name)) continue;
            if (iequals(hd.name, "user-agent")) has_user_agent = true;
            // libcurl takes "Name:" as an order to drop that header; "Name;" sends it with an
            // empty value.
            std::string line = hd.value.empty() ? hd.name + ";" : hd.name + ": " + hd.value;
            header_list = curl_slist_append(header_list, line.c_str());
        }
        // libcurl adds "Accept: */*" unless told not to; send only what the caller asked for.
        header_list = curl_slist_append(header_list, "Accept:");
        if (!has_user_agent && !options_.user_agent.empty())
            curl_easy_setopt(h, CURLOPT_USERAGENT, options_.user_agent.c_str());
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list);
        // libcurl does not copy the list, so it has to live until the transfer is over.
        std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_guard(header_list, &curl_slist_free_all);

        if (method == "GET") {
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        } else if (method == "HEAD") {
            // Setting the method text to HEAD alone would leave libcurl waiting for a body.
            curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        } else {
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
            // The data is not copied, so body must stay unchanged until the transfer ends; it is
            // cleared after that, when the redirect is prepared.
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        }
        CURLcode rc = curl_easy_perform(h);
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        ex.response.status = int(status);

        // Comes before the rc test, which would otherwise report a limit, cancel or sink stop as a
        // plain Transport error.
        if (ex.abort_reason) return std::unexpected(*ex.abort_reason);
        // A write error with truncated set is the deliberate stop in on_body and counts as
        // success.
        if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && ex.response.truncated)) {
            std::string text = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
            auto kind = rc == CURLE_OPERATION_TIMEDOUT ? Error::Kind::Timeout : Error::Kind::Transport;
            return std::unexpected(Error{kind, text});
        }

        ex.response.url = current.serialize();
        auto location = ex.response.header("location");
        if (!is_redirect(ex.response.status) || !location || options_.redirects == Redirects::None)
            return std::move(ex.response);

        // A relative target is resolved against the hop that sent it, not against the first URL.
        auto next = url::parse(*location, &current);
        if (!next) return std::unexpected(Error{Error::Kind::Redirect, "invalid redirect location"});
        if (current.scheme == "https" && next->scheme != "https")
            return std::unexpected(Error{Error::Kind::Redirect, "redirect from https to a non-https URL refused"});
        // With max_redirects 3, the count is 0, 1 and 2 for the three redirects followed; the
        // fourth finds 3 and is refused.
        if (options_.redirects == Redirects::Limit && redirects_followed >= options_.max_redirects)
            return std::unexpected(Error{Error::Kind::Redirect, "too many redirects"});
        if (options_.redirects == Redirects::Policy && options_.policy) {
            if (auto reason = options_.policy(*next, visited))
                return std::unexpected(Error{Error::Kind::Redirect, *reason});
        }
        ++redirects_followed;
        // Once false it stays false, so a chain that returns to the first origin does not get the
        // withheld headers back. It must run before next is moved from.
        same_origin = same_origin && next->origin() == parsed->origin();
        visited.push_back(next->serialize());
        current = std::move(*next);
        const int s = ex.response.status;
        // A POST answered by 302 goes on as a GET without body; a PUT answered by 302, or a POST
        // answered by 307, is repeated with its method and body.
        if (s == 303 || ((s == 301 || s == 302) && method == "POST")) {
            method = "GET";
            body.clear();
        }
    }
}

}  // namespace platform::http
