/*
 * Carries the helper's messages over loopback TCP, each as a JSON text behind a four-byte length.
 * Sending goes from encode_message through the size check to send_all; receiving runs the other
 * way, from receive_exactly through the same size limit to decode_message, which refuses anything
 * that does not fit a known state exactly. Connection and Listener each own one socket descriptor,
 * with -1 meaning none, and close it when destroyed. Timeouts are set on the socket itself, so the
 * read and write functions take no limit of their own.
 */
#include "nuv_windows_update/protocol.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <limits>
#include <vector>

#include "platform/json/json.h"
#include "platform/json/writer.h"
#include "platform/update_os/update_os.h"

namespace helper {

namespace json = platform::json;

namespace {

// The position is the link to State: state_of turns an index into a state and state_name does the
// reverse. The order must therefore follow the enum's values, counted from zero.
constexpr std::array<std::string_view, 8> kNames = {"Hello",    "Prepare", "Ready",    "Commit",
                                                    "Accepted", "Cancel",  "Finished", "Error"};

// Lists the states that must carry a detail. The readers rely on it, while encode_message has its
// own switch, so a new state with a detail has to be added to both.
bool has_detail(State s) {
    return s == State::Hello || s == State::Prepare || s == State::Finished || s == State::Error;
}

std::optional<State> state_of(std::string_view name) {
    for (size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name) return static_cast<State>(i);
    return std::nullopt;
}

// The form is tested before the value, so a number the parser did not classify as unsigned is
// refused and not converted. Values above 4294967295 are refused, not cut down.
std::optional<std::uint32_t> read_u32(const json::Value& v) {
    if (!v.is_number() || v.number_form() != json::NumberForm::Unsigned) return std::nullopt;
    auto u = v.as_u64();
    if (!u || *u > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(*u);
}

// The envelope travels as an array of byte values: [123,125] gives the two characters "{}". One
// item that is no number from 0 to 255 rejects the whole envelope, and an empty array gives an
// empty string.
std::optional<std::string> read_envelope(const json::Value& v) {
    if (!v.is_array()) return std::nullopt;
    std::string bytes;
    bytes.reserve(v.items().size());
    for (const auto& item : v.items()) {
        auto u = read_u32(item);
        if (!u || *u > 255) return std::nullopt;
        bytes.push_back(static_cast<char>(*u));
    }
    return bytes;
}

// Takes the request as an object with its keys in any order, or as an array of four values in the
// order of the key table. Both forms fill the same slots, so the type checks below serve them
// alike.
std::optional<Request> read_request(const json::Value& v) {
    const json::Value* fields[4] = {};
    if (v.is_object()) {
        static constexpr std::string_view keys[4] = {"transaction", "owner_pid", "package", "envelope"};
        for (const auto& m : v.members()) {
            size_t i = 0;
            while (i < 4 && keys[i] != m.key) ++i;
            // An unknown key, or a key whose slot is already filled, rejects the request. Missing
            // keys are caught after the loop as slots still null.
            if (i == 4 || fields[i]) return std::nullopt;
            fields[i] = &m.value;
        }
    } else if (v.is_array() && v.items().size() == 4) {
        for (size_t i = 0; i < 4; ++i) fields[i] = &v.items()[i];
    } else {
        return std::nullopt;
    }
    for (auto* f : fields)
        if (!f) return std::nullopt;
    if (!fields[0]->is_string() || !fields[2]->is_string()) return std::nullopt;
    auto pid = read_u32(*fields[1]);
    auto envelope = read_envelope(*fields[3]);
    if (!pid || !envelope) return std::nullopt;
    return Request{fields[0]->as_string(), *pid, fields[2]->as_string(), std::move(*envelope)};
}

// The message for a variant name and its detail (nullptr: no detail given).
std::optional<Message> read_variant(State state, const json::Value* detail) {
    Message m = Message::of(state);
    // For a state without detail, an explicit null counts as absent: ["Ready",null] is accepted
    // and ["Ready",1] is not.
    if (!has_detail(state)) {
        if (detail && !detail->is_null()) return std::nullopt;
        return m;
    }
    if (!detail) return std::nullopt;
    switch (state) {
        case State::Hello:
        case State::Error:
            if (!detail->is_string()) return std::nullopt;
            m.text = detail->as_string();
            return m;
        case State::Finished: {
            auto code = read_u32(*detail);
            if (!code) return std::nullopt;
            m.code = *code;
            return m;
        }
        case State::Prepare: {
            auto r = read_request(*detail);
            if (!r) return std::nullopt;
            m.request = std::move(*r);
            return m;
        }
        default:
            return std::nullopt;
    }
}

// Reads three spellings of a message: ["Ready",null], {"Ready":null} and {"state":"Ready"}. A
// single-member object is taken as the second form unless its key is "state" or "detail".
std::optional<Message> read_message_value(const json::Value& v) {
    if (v.is_array()) {
        // [name, detail]
        if (v.items().size() != 2 || !v.items()[0].is_string()) return std::nullopt;
        auto state = state_of(v.items()[0].as_string());
        if (!state) return std::nullopt;
        return read_variant(*state, &v.items()[1]);
    }
    if (!v.is_object()) return std::nullopt;
    const auto& members = v.members();
    // {"Ready":null}
    if (members.size() == 1 && members[0].key != "state" && members[0].key != "detail") {
        auto state = state_of(members[0].key);
        // This short form works only for states without detail; {"Hello":null} is refused.
        if (!state || !members[0].value.is_null() || has_detail(*state)) return std::nullopt;
        return Message::of(*state);
    }
    const json::Value* state_value = nullptr;
    const json::Value* detail = nullptr;
    for (const auto& m : members) {
        // Picks the variable that belongs to the key. An unknown key has no slot and a repeated
        // one finds its slot taken, so both are refused.
        const json::Value** slot = m.key == "state" ? &state_value : m.key == "detail" ? &detail : nullptr;
        if (!slot || *slot) return std::nullopt;
        *slot = &m.value;
    }
    if (!state_value || !state_value->is_string()) return std::nullopt;
    auto state = state_of(state_value->as_string());
    if (!state) return std::nullopt;
    return read_variant(*state, detail);
}

std::expected<void, std::string> send_all(int fd, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        // One call may send only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
        // peer into an error return, where SIGPIPE would otherwise end the process.
        ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(io_error_text(errno));
        }
        if (n == 0) return std::unexpected(std::string(kShortWrite));
        done += static_cast<size_t>(n);
    }
    return {};
}

// TCP keeps no message borders, so one recv may bring less than was asked for and the loop goes on
// until the count is full. A peer that closes early gives the short-read text, even if some bytes
// had arrived.
std::expected<void, std::string> receive_exactly(int fd, char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::recv(fd, data + done, size - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == ESHUTDOWN) return std::unexpected(std::string(kShortRead));
            return std::unexpected(io_error_text(errno));
        }
        if (n == 0) return std::unexpected(std::string(kShortRead));
        done += static_cast<size_t>(n);
    }
    return {};
}

// No limit leaves the timeval at zero, which the socket options take as waiting forever. That is
// why a given limit is raised to at least 1 ms: a limit of 0 would otherwise remove the timeout.
// 1500 ms becomes 1 s and 500000 microseconds.
std::expected<void, std::string> set_timeout(int fd, int option, std::optional<std::chrono::milliseconds> limit) {
    timeval tv{};
    if (limit) {
        auto ms = std::max<std::int64_t>(limit->count(), 1);
        tv.tv_sec = static_cast<time_t>(ms / 1000);
        tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    }
    if (::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) != 0) return std::unexpected(io_error_text(errno));
    return {};
}

}  // namespace

// Indexes without a range check, so the value must be one of the eight states. The view points to
// constant text and stays valid.
std::string_view state_name(State s) { return kNames[static_cast<size_t>(s)]; }

// Writes the object form with "state" first, and "detail" only for states that have one, which
// read_variant then requires.
std::expected<std::string, std::string> encode_message(const Message& m) {
    std::string out = "{\"state\":";
    json::append_string(out, state_name(m.state));
    switch (m.state) {
        case State::Hello:
        case State::Error:
            out += ",\"detail\":";
            json::append_string(out, m.text);
            break;
        case State::Finished:
            out += ",\"detail\":" + std::to_string(m.code);
            break;
        case State::Prepare: {
            // A package path that is not valid UTF-8 fails the call before any of the request is
            // written.
            if (!json::is_valid_utf8(m.request.package)) return std::unexpected(std::string(kInvalidUtf8Path));
            out += ",\"detail\":{\"transaction\":";
            json::append_string(out, m.request.transaction);
            out += ",\"owner_pid\":" + std::to_string(m.request.owner_pid) + ",\"package\":";
            json::append_string(out, m.request.package);
            out += ",\"envelope\":[";
            bool first = true;
            // Looping over unsigned char matters: a byte such as 0xFF must be written as 255,
            // since read_envelope refuses negative numbers. Each byte can take up to four
            // characters with its comma, which counts towards the message size limit.
            for (unsigned char b : m.request.envelope) {
                if (!first) out += ',';
                first = false;
                out += std::to_string(b);
            }
            out += "]}";
            break;
        }
        default:
            break;
    }
    out += '}';
    return out;
}

std::expected<Message, std::string> decode_message(std::string_view body) {
    json::ParseOptions options;
    options.max_nesting = 127;
    // Repeated keys are kept so that the readers above can see and refuse them; if the parser
    // merged them, a doubled field would go unnoticed.
    options.duplicates = json::Duplicates::Keep;
    auto doc = json::parse(body, options);
    if (!doc) return std::unexpected(std::string(kInvalidMessage));
    auto m = read_message_value(*doc);
    if (!m) return std::unexpected(std::string(kInvalidMessage));
    return std::move(*m);
}

// Takes both letter cases, so two texts that differ only in case are both valid yet not equal as
// strings.
bool is_valid_transaction(std::string_view text) {
    if (text.size() != 32) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

std::string io_error_text(int error_number) { return platform::update_os::system_error_text(error_number); }

// Closes the descriptor it holds before taking the other's, and leaves -1 behind so that only one
// object closes it. Without the self-check, assigning an object to itself would close its own
// socket.
Connection& Connection::operator=(Connection&& o) noexcept {
    if (this != &o) {
        close();
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

Connection::~Connection() { close(); }

// Resetting to -1 makes a second call harmless, as when the destructor runs after an explicit
// close.
void Connection::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::expected<Connection, std::string> Connection::connect_loopback(std::uint16_t port,
                                                                    std::chrono::milliseconds timeout) {
    // The socket starts non-blocking so that connect returns at once and poll can apply the
    // timeout. On every early return below, the destructor of c closes the socket.
    Connection c(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!c.valid()) return std::unexpected(io_error_text(errno));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(c.fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno != EINPROGRESS) return std::unexpected(io_error_text(errno));
        pollfd p{c.fd_, POLLOUT, 0};
        int r;
        do r = ::poll(&p, 1, static_cast<int>(timeout.count()));
        while (r < 0 && errno == EINTR);
        if (r < 0) return std::unexpected(io_error_text(errno));
        if (r == 0) return std::unexpected(io_error_text(ETIMEDOUT));
        // Poll reports a socket as ready after a failed connect too, so the real outcome has to be
        // fetched from SO_ERROR.
        int error = 0;
        socklen_t len = sizeof error;
        if (::getsockopt(c.fd_, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return std::unexpected(io_error_text(errno));
        if (error != 0) return std::unexpected(io_error_text(error));
    }
    // Back to blocking mode, because send_all and receive_exactly expect to wait for data and
    // would otherwise fail with EAGAIN whenever none is ready.
    int flags = ::fcntl(c.fd_, F_GETFL);
    if (flags < 0 || ::fcntl(c.fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(io_error_text(errno));
    return c;
}

// Both descriptors refer to the same socket: timeouts and shutdown_both act on both, but the
// connection closes only once each has been closed.
std::expected<Connection, std::string> Connection::duplicate() const {
    int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(io_error_text(errno));
    return Connection(fd);
}

std::expected<void, std::string> Connection::set_receive_timeout(std::optional<std::chrono::milliseconds> limit) {
    return set_timeout(fd_, SO_RCVTIMEO, limit);
}

std::expected<void, std::string> Connection::set_send_timeout(std::optional<std::chrono::milliseconds> limit) {
    return set_timeout(fd_, SO_SNDTIMEO, limit);
}

// Ends traffic in both directions but keeps the descriptor open. It also wakes a recv waiting on a
// duplicate, which then reports a short read.
void Connection::shutdown_both() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

Listener& Listener::operator=(Listener&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

Listener::~Listener() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<Listener, std::string> Listener::bind_loopback() {
    Listener l;
    l.fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (l.fd_ < 0) return std::unexpected(io_error_text(errno));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Port 0 lets the system choose a free port, which port() reads back afterwards.
    addr.sin_port = 0;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(l.fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(l.fd_, 16) != 0)
        return std::unexpected(io_error_text(errno));
    return l;
}

// Returns 0 on failure, a number no bound socket has.
std::uint16_t Listener::port() const {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    return ntohs(addr.sin_port);
}

std::expected<void, std::string> Listener::set_nonblocking(bool on) {
    int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) != 0)
        return std::unexpected(io_error_text(errno));
    return {};
}

// An empty optional means that nobody is waiting, which can only happen in non-blocking mode;
// otherwise the call blocks. Peers that are not local are still returned, and the caller has to
// look at loopback_peer.
std::expected<std::optional<Listener::Accepted>, std::string> Listener::accept() {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    int fd;
    do fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
        return std::unexpected(io_error_text(errno));
    }
    Accepted a{Connection(fd), false};
    if (peer.ss_family == AF_INET) {
        auto* in = reinterpret_cast<const sockaddr_in*>(&peer);
        a.loopback_peer = (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    } else if (peer.ss_family == AF_INET6) {
        auto* in6 = reinterpret_cast<const sockaddr_in6*>(&peer);
        a.loopback_peer = IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
    }
    return std::optional<Accepted>(std::move(a));
}

std::expected<void, std::string> write_message(Connection& c, const Message& m) {
    auto body = encode_message(m);
    if (!body) return std::unexpected(body.error());
    // Checked before the first byte goes out, so an oversized message leaves the stream untouched
    // and the connection usable.
    if (body->size() > MAX_MESSAGE_BYTES) return std::unexpected(std::string(kMessageTooLarge));
    auto n = static_cast<std::uint32_t>(body->size());
    // The length goes out lowest byte first, whatever the machine's byte order: 300 is 0x12C and
    // is sent as 2C 01 00 00.
    char prefix[4] = {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                      static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
    if (auto r = send_all(c.fd(), prefix, 4); !r) return r;
    return send_all(c.fd(), body->data(), body->size());
}

std::expected<Message, std::string> read_message(Connection& c) {
    unsigned char prefix[4];
    if (auto r = receive_exactly(c.fd(), reinterpret_cast<char*>(prefix), 4); !r) return std::unexpected(r.error());
    // The top byte is widened to an unsigned type first, since shifting a value of 128 or more by
    // 24 would reach the sign bit of an int.
    std::uint32_t n = prefix[0] | (prefix[1] << 8) | (prefix[2] << 16) | (std::uint32_t{prefix[3]} << 24);
    // The limit is applied before the body is allocated, so a huge length from the peer cannot
    // force a huge buffer. The body stays unread in that case, and the next read on this
    // connection would take its bytes for a length.
    if (n > MAX_MESSAGE_BYTES) return std::unexpected(std::string(kMessageTooLarge));
    std::string body(n, '\0');
    if (auto r = receive_exactly(c.fd(), body.data(), n); !r) return std::unexpected(r.error());
    return decode_message(body);
}

}  // namespace helper
