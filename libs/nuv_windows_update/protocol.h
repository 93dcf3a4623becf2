// The messages between the editor, the broker and the worker: framing (a
// 4-byte little-endian length, then compact JSON), the exact JSON bodies,
// what a reader accepts, and the loopback TCP connections they travel on.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace helper {

// The largest JSON body written or read (the prefix not counted). It leaves
// room for a `Prepare` carrying the largest signed envelope, whose bytes
// take up to four characters each on the wire.
inline constexpr std::size_t MAX_MESSAGE_BYTES = 655360;

inline constexpr std::string_view kMessageTooLarge = "Update message too large";
inline constexpr std::string_view kInvalidMessage = "Invalid update message";
inline constexpr std::string_view kInvalidUtf8Path = "path contains invalid UTF-8 characters";
inline constexpr std::string_view kShortWrite = "failed to write whole buffer";
inline constexpr std::string_view kShortRead = "failed to fill whole buffer";

struct Request {
    std::string transaction;
    std::uint32_t owner_pid = 0;
    std::string package;   // path of the installer package (UTF-8)
    std::string envelope;  // the signed update envelope, byte for byte
    bool operator==(const Request&) const = default;
};

enum class State { Hello, Prepare, Ready, Commit, Accepted, Cancel, Finished, Error };

struct Message {
    State state = State::Ready;
    std::string text;         // Hello: identifier; Error: failure text
    std::uint32_t code = 0;   // Finished: the installer's exit code
    Request request;          // Prepare
    bool operator==(const Message&) const = default;

    static Message hello(std::string identifier) { return {State::Hello, std::move(identifier), 0, {}}; }
    static Message prepare(Request r) { return {State::Prepare, {}, 0, std::move(r)}; }
    static Message of(State s) { return {s, {}, 0, {}}; }
    static Message finished(std::uint32_t code) { return {State::Finished, {}, code, {}}; }
    static Message error(std::string text) { return {State::Error, std::move(text), 0, {}}; }
};

std::string_view state_name(State s);

// The body as written, or the refusal text (nothing is sent on refusal).
std::expected<std::string, std::string> encode_message(const Message& m);
// A received body; any refusal is kInvalidMessage.
std::expected<Message, std::string> decode_message(std::string_view body);

// True for exactly 32 ASCII hexadecimal digits, either case.
bool is_valid_transaction(std::string_view text);

// The display text of a failure the system reported: its message + " (os error N)".
std::string io_error_text(int error_number);

// A blocking TCP stream on the loopback address. Copies made by `duplicate`
// are further handles of the same socket.
class Connection {
public:
    Connection() = default;
    explicit Connection(int fd) : fd_(fd) {}
    Connection(Connection&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Connection& operator=(Connection&& o) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Connects to 127.0.0.1 on `port` within `timeout`.
    static std::expected<Connection, std::string> connect_loopback(std::uint16_t port,
                                                                   std::chrono::milliseconds timeout);
    std::expected<Connection, std::string> duplicate() const;
    // No limit when absent.
    std::expected<void, std::string> set_receive_timeout(std::optional<std::chrono::milliseconds> limit);
    std::expected<void, std::string> set_send_timeout(std::optional<std::chrono::milliseconds> limit);
    // Shuts both directions down; failures are ignored.
    void shutdown_both();
    void close();
    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// A listener bound to 127.0.0.1 on a port the system chooses.
class Listener {
public:
    Listener() = default;
    Listener(Listener&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Listener& operator=(Listener&& o) noexcept;
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    ~Listener();

    static std::expected<Listener, std::string> bind_loopback();
    std::uint16_t port() const;
    std::expected<void, std::string> set_nonblocking(bool on);
    struct Accepted {
        Connection connection;
        bool loopback_peer = false;
    };
    // nullopt when no connection is waiting (non-blocking mode).
    std::expected<std::optional<Accepted>, std::string> accept();

private:
    int fd_ = -1;
};

// Builds the body, checks its size, then sends prefix and body.
std::expected<void, std::string> write_message(Connection& c, const Message& m);
// Receives one frame and parses it.
std::expected<Message, std::string> read_message(Connection& c);

}  // namespace helper
