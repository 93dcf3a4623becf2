/*
 * Pins down the messages exchanged between the update processes, from JSON text to framed bytes on
 * a socket. A message is encoded to a compact body, prefixed with a four-byte little-endian length
 * and sent; the reader takes the length, then the body, and decodes it. The writer has one exact
 * form, while the reader accepts a few equivalent ones and refuses the rest with a single error
 * text. Framing tests use a connected socket pair, and the last one a real loopback connection.
 */
#include "nuv_windows_update/protocol.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace helper;

namespace {

// The envelope is deliberately cut-off JSON: it travels as raw bytes, so its content need not
// parse. These three bytes appear on the wire as 123, 34 and 107.
Request sample_request() { return {"0123456789abcdef0123456789ABCDEF", 4242, "C:\\Users\\a\\p.msi", "{\"k"}; }

// Two connected ends inside one process, so what is written to a can be read from b without a
// port.
struct Pair {
    Connection a, b;
    Pair() {
        int fds[2];
        // A constructor can't use the ASSERT macros, which return from the function, so a failure
        // here ends the program.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
        a = Connection(fds[0]);
        b = Connection(fds[1]);
    }
};

// Bypasses write_message so that tests can send broken frames. MSG_NOSIGNAL turns a closed peer
// into an error return instead of a signal that would end the test program.
void send_raw(Connection& c, const std::string& bytes) {
    ASSERT_EQ(::send(c.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// Builds the length prefix by hand, lowest byte first, independently of the code under test: a
// 17-byte body gets 11 00 00 00 in hexadecimal.
std::string frame(const std::string& body) {
    auto n = static_cast<std::uint32_t>(body.size());
    std::string prefix = {static_cast<char>(n & 0xFF), static_cast<char>(n >> 8 & 0xFF), static_cast<char>(n >> 16 & 0xFF),
                          static_cast<char>(n >> 24)};
    return prefix + body;
}

}  // namespace

TEST(UpdateMessages, BodiesAreWrittenExactly) {
    const struct {
        Message message;
        std::string body;
    } cases[] = {
        {Message::of(State::Ready), R"({"state":"Ready"})"},
        {Message::of(State::Commit), R"({"state":"Commit"})"},
        {Message::of(State::Accepted), R"({"state":"Accepted"})"},
        {Message::of(State::Cancel), R"({"state":"Cancel"})"},
        {Message::finished(1603), R"({"state":"Finished","detail":1603})"},
        {Message::hello("ab"), R"({"state":"Hello","detail":"ab"})"},
        {Message::error("q\" b\\ \b\t\n\f\r \x01\x1f \x7f / \xc3\xa9"),
         "{\"state\":\"Error\",\"detail\":\"q\\\" b\\\\ \\b\\t\\n\\f\\r \\u0001\\u001f \x7f / \xc3\xa9\"}"},
        {Message::prepare(sample_request()),
         R"({"state":"Prepare","detail":{"transaction":"0123456789abcdef0123456789ABCDEF","owner_pid":4242,)"
         R"("package":"C:\\Users\\a\\p.msi","envelope":[123,34,107]}})"},
        {Message::prepare({"", 0, "", ""}),
         R"({"state":"Prepare","detail":{"transaction":"","owner_pid":0,"package":"","envelope":[]}})"},
    };
    for (const auto& c : cases) {
        auto body = encode_message(c.message);
        ASSERT_TRUE(body) << c.body;
        EXPECT_EQ(*body, c.body);
        auto back = decode_message(*body);
        ASSERT_TRUE(back) << c.body;
        EXPECT_EQ(*back, c.message) << c.body;
    }
    // A package path that isn't valid UTF-8 can't be put into JSON text, so encoding fails instead
    // of altering the path.
    EXPECT_EQ(encode_message(Message::prepare({"t", 1, "C:\\bad\xff", ""})).error(),
              "path contains invalid UTF-8 characters");
}

// The reader also takes keys in any order, a null detail for states without data, the state name
// as the key, and arrays in place of objects. In array form a request's fields go by position:
// transaction, owner, package, envelope.
TEST(UpdateMessages, ReaderAcceptsTheOtherForms) {
    const struct {
        std::string body;
        Message expected;
    } cases[] = {
        {R"({"state":"Cancel","detail":null})", Message::of(State::Cancel)},
        {R"({"detail":null,"state":"Cancel"})", Message::of(State::Cancel)},
        {R"({"detail":"x","state":"Hello"})", Message::hello("x")},
        {R"({"Ready":null})", Message::of(State::Ready)},
        {R"(["Ready",null])", Message::of(State::Ready)},
        {R"(["Finished",0])", Message::finished(0)},
        {R"({"state":"Finished","detail":4294967295})", Message::finished(4294967295u)},
        {" {\"state\":\"Ready\"} \r\n\t", Message::of(State::Ready)},
        {R"({"state":"Prepare","detail":{"envelope":[0,255],"package":"p","owner_pid":7,"transaction":"t"}})",
         Message::prepare({"t", 7, "p", std::string("\0\xff", 2)})},
        {R"({"state":"Prepare","detail":["t",7,"p",[1]]})", Message::prepare({"t", 7, "p", "\x01"})},
    };
    for (const auto& c : cases) {
        auto m = decode_message(c.body);
        ASSERT_TRUE(m) << c.body;
        EXPECT_EQ(*m, c.expected) << c.body;
    }
}

// Covers duplicate and unknown keys, missing or surplus data, wrong letter case, trailing text and
// numbers that are out of range or not whole. Even 1.0 is refused where an integer is expected.
TEST(UpdateMessages, ReaderRefusesEverythingElse) {
    // Completes a request up to its closing braces, so a row need spell out only the part it
    // breaks. The first 14 characters stop after the package, which leaves a request with no
    // envelope.
    const std::string request_tail = R"(,"package":"p","envelope":[]}})";
    const std::string refused[] = {
        "",
        "{}",
        R"({"state":"Cancel","detail":0})",
        R"({"state":"Hello"})",
        R"({"state":"ready"})",
        R"({"state":"Ready","extra":1})",
        R"({"state":"Ready","state":"Ready"})",
        R"({"state":"Ready","detail":null,"detail":null})",
        R"({"detail":null})",
        R"({"state":null})",
        R"({"Hello":null})",
        R"({"Ready":1})",
        R"({"state":"Ready"}x)",
        R"({"state":"Ready"}{})",
        R"(["Ready"])",
        R"(["Ready",null,null])",
        R"({"state":"Finished","detail":-1})",
        R"({"state":"Finished","detail":1.0})",
        R"({"state":"Finished","detail":4294967296})",
        R"({"state":"Error","detail":5})",
        R"({"state":"Prepare","detail":{"transaction":"t","owner_pid":1)" + request_tail.substr(0, 14) + "}}",
        R"({"state":"Prepare","detail":{"transaction":"t","owner_pid":1,"x":1)" + request_tail,
        R"({"state":"Prepare","detail":{"transaction":"t","owner_pid":-1)" + request_tail,
        R"({"state":"Prepare","detail":{"transaction":"t","owner_pid":4294967296)" + request_tail,
        R"({"state":"Prepare","detail":{"transaction":"t","owner_pid":1.0)" + request_tail,
        R"({"state":"Prepare","detail":{"transaction":"t","owner_pid":1,"package":"p","envelope":[256]}})",
        R"({"state":"Prepare","detail":{"transaction":"t","transaction":"t","owner_pid":1)" + request_tail,
        R"({"state":"Prepare","detail":["t",7,"p"]})",
        R"({"state":"Hello","detail":)" + std::string(128, '[') + std::string(128, ']') + "}",
    };
    for (const auto& body : refused) EXPECT_EQ(decode_message(body).error(), "Invalid update message") << body;
}

// The length is counted in bytes: the last row has 30 digits and one two-byte letter, so it
// reaches 32 and is refused for its characters alone.
TEST(UpdateMessages, TransactionIdentifiers) {
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"0123456789abcdef0123456789abcdef", true},   {"0123456789ABCDEF0123456789ABCDEF", true},
        {"0123456789aBcDeF0123456789AbCdEf", true},   {"0123456789abcdef0123456789abcde", false},
        {"0123456789abcdef0123456789abcdef0", false}, {"0123456789abcdef0123456789abcdeg", false},
        {"0123456789abcdef0123456789abcde ", false},  {"0123456789abcdef0123456789abcd\xc3\xa9", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_transaction(c.text), c.valid) << c.text;
}

TEST(UpdateFraming, PrefixIsLittleEndianLength) {
    Pair p;
    ASSERT_TRUE(write_message(p.a, Message::of(State::Ready)));
    char buf[21];
    // Four prefix bytes plus a 17-byte body make 21. MSG_WAITALL keeps a partial delivery from
    // failing the test.
    ASSERT_EQ(::recv(p.b.fd(), buf, sizeof buf, MSG_WAITALL), 21);
    EXPECT_EQ(std::string(buf, 21), std::string("\x11\0\0\0", 4) + R"({"state":"Ready"})");
}

// The limit applies to the encoded body without its prefix, and a body of exactly that size is
// still allowed.
TEST(UpdateFraming, SizeLimitOnBothEnds) {
    Pair p;
    // The JSON around the text takes 29 bytes. Since x needs no escaping, the text can fill the
    // rest of the limit one byte for one.
    const size_t overhead = std::string(R"({"state":"Error","detail":""})").size();
    Message largest = Message::error(std::string(MAX_MESSAGE_BYTES - overhead, 'x'));
    // Writes from a second thread because a body this large may not fit in the socket buffer, in
    // which case the writer would block until the other end reads.
    std::thread writer([&] { EXPECT_TRUE(write_message(p.a, largest)); });
    auto read = read_message(p.b);
    // Joined before the assertion: leaving the test with a thread still joinable would terminate
    // the program.
    writer.join();
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, largest);

    // One byte more: refused with nothing sent.
    largest.text += 'x';
    EXPECT_EQ(write_message(p.a, largest).error(), "Update message too large");
    // A Prepare whose envelope is well under the limit can still be too large on the wire.
    Request big = sample_request();
    // Each 0xff byte is written as "255" plus a comma, four characters for one byte, so a third of
    // the limit grows to about four thirds of it.
    big.envelope.assign(MAX_MESSAGE_BYTES / 3, '\xff');
    EXPECT_EQ(write_message(p.a, Message::prepare(big)).error(), "Update message too large");
    // Closing the sending side makes the probe return 0 at once if nothing was sent. A stray
    // prefix from either refused write would show up as a byte instead.
    p.a.shutdown_both();
    char probe;
    EXPECT_EQ(::recv(p.b.fd(), &probe, 1, 0), 0);
}

// A length of zero is a complete frame whose empty body doesn't decode, whereas a cut prefix or
// body is a read failure. The fourth row announces 655361 bytes but sends one; it must report the
// size, so the length is judged before the body is awaited.
TEST(UpdateFraming, ReaderFailures) {
    const struct {
        std::string bytes;
        std::string error;
    } cases[] = {
        {frame(""), "Invalid update message"},
        {std::string("\x01\x00", 2), "failed to fill whole buffer"},
        {frame(R"({"state":"Ready"})").substr(0, 10), "failed to fill whole buffer"},
        {std::string("\x01\x00\x0a\x00", 4) + "{", "Update message too large"},
        {frame("[1,2]"), "Invalid update message"},
    };
    for (const auto& c : cases) {
        Pair p;
        send_raw(p.a, c.bytes);
        // Ends the stream so that a reader waiting for more bytes fails instead of blocking.
        p.a.shutdown_both();
        EXPECT_EQ(read_message(p.b).error(), c.error);
    }
}

TEST(UpdateFraming, LoopbackConnectionAndTimeouts) {
    auto listener = Listener::bind_loopback();
    ASSERT_TRUE(listener);
    // Connecting before accept() works in a single thread because the system completes the
    // connection while it waits in the listener's queue.
    auto client = Connection::connect_loopback(listener->port(), std::chrono::seconds(5));
    ASSERT_TRUE(client) << client.error();
    auto accepted = listener->accept();
    ASSERT_TRUE(accepted && *accepted);
    EXPECT_TRUE((*accepted)->loopback_peer);
    ASSERT_TRUE(client->set_receive_timeout(std::chrono::milliseconds(20)));
    // The timeout strikes before any byte has arrived, so no part of a frame is lost and the same
    // connection can read the next message normally.
    EXPECT_NE(read_message(*client).error().find("(os error "), std::string::npos);
    ASSERT_TRUE(write_message((*accepted)->connection, Message::hello("x")));
    EXPECT_EQ(read_message(*client).value(), Message::hello("x"));

    // The port must be saved first, because replacing the listener closes it and its number is
    // then gone. Connecting to that port afterwards has to be refused.
    auto closed_port = listener->port();
    listener = Listener();
    auto refused = Connection::connect_loopback(closed_port, std::chrono::seconds(5));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), io_error_text(ECONNREFUSED));
}
