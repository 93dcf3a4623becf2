/*
 * Exercises the helper's command line, its worker start-up and the small rules behind an update:
 * path and product equality, installer exit codes, the stored result text and release comparison.
 * The Entry tests go through run() with services taken from a simulated machine, and compare the
 * returned error text, so the expected strings also show which check fired first. The HelperRules
 * tests call the functions directly and need no machine.
 */
#include "nuv_windows_update/helper.h"

#include <gtest/gtest.h>

#include "test_machine.h"

using namespace helper;
using namespace test_machine;

namespace {

// Mixed upper and lower case on purpose: 32 hexadecimal digits of either case form a valid
// transaction, and dropping one character makes it invalid.
const std::string kId = "ABCDEF0123456789abcdef0123456789";

struct Entry : ::testing::Test {
    Disk disk;
    // Owned by the fixture because the Environment holds just a raw pointer to it; it has to stay
    // alive while run() executes.
    std::unique_ptr<platform::update_os::Services> os;

    // Replaces the previous services object, so an Environment from an earlier call must not be
    // used after the next one.
    Environment env_for(std::uint32_t pid) {
        os = disk.machine.services_for(pid);
        Environment env;
        env.os = os.get();
        env.anchors = kAnchors;
        env.limits.connect = std::chrono::milliseconds(500);
        return env;
    }
    std::string result(const std::vector<std::string>& args, std::uint32_t pid = 0) {
        // A pid of 0 means the test doesn't care who is calling, so a fresh helper process is
        // registered. Tests that depend on the executable's location pass their own pid.
        if (!pid) pid = disk.machine.add_process("C:\\x\\nuv-update-helper.exe", false);
        auto r = run(args, env_for(pid));
        return r ? "ok" : r.error();
    }
};

}  // namespace

// Several rows break more than one rule, and the text returned reveals the order: argument count
// and transaction, then port, then owner, then mode. For example, port "x" with a 31-character
// transaction reports the invocation, while port 65536 with owner "x" reports the port. The last
// row passes all of these, with port 0 and the largest 32-bit owner, and fails only at the
// connection.
TEST_F(Entry, CommandLineIsCheckedInOrder) {
    const struct {
        std::vector<std::string> args;
        std::string result;
    } cases[] = {
        {{"--notify-file-associations"}, "ok"},
        {{"--notify-file-associations", "x"}, "Invalid helper invocation"},
        {{}, "Invalid helper invocation"},
        {{"--broker", "8080", kId}, "Invalid helper invocation"},
        {{"--broker", "8080", kId.substr(1), "1234"}, "Invalid helper invocation"},
        {{"--broker", "x", kId.substr(1), "1234"}, "Invalid helper invocation"},
        {{"--broker", "65536", kId, "x"}, "Invalid helper port"},
        {{"--broker", "-1", kId, "1"}, "Invalid helper port"},
        {{"--broker", "8080 ", kId, "1"}, "Invalid helper port"},
        {{"--broker", "+", kId, "1"}, "Invalid helper port"},
        {{"--broker", "", kId, "1"}, "Invalid helper port"},
        {{"--broker", "1", kId, "4294967296"}, "Invalid helper owner"},
        {{"--broker", "1", kId, "-0"}, "Invalid helper owner"},
        {{"--Broker", "1", kId, "1"}, "Unknown updater mode"},
        {{"--broker", "0", kId, "4294967295"}, io_error_text(ECONNREFUSED)},
    };
    for (const auto& c : cases) EXPECT_EQ(result(c.args), c.result) << ::testing::PrintToString(c.args);

    // The limit is inclusive, one leading plus sign is allowed, and leading zeros don't count
    // towards the size: 27 characters ending in 1 still give 1. A trailing space or a second plus
    // sign gives no value.
    const struct {
        std::string text;
        std::uint64_t max;
        std::optional<std::uint64_t> value;
    } numbers[] = {
        {"+8080", 65535, 8080},     {"08080", 65535, 8080}, {"65535", 65535, 65535}, {"65536", 65535, std::nullopt},
        {"0", 65535, 0},            {"++1", 65535, std::nullopt}, {"1 ", 65535, std::nullopt},
        {"4294967295", 4294967295u, 4294967295u}, {"4294967296", 4294967295u, std::nullopt},
        {"000000000000000000000000001", 4294967295u, 1},
    };
    for (const auto& n : numbers) EXPECT_EQ(parse_unsigned(n.text, n.max), n.value) << n.text;
}

// The marker is written into the folder of the worker's own executable before the connection is
// tried, so it exists although port 0 is refused.
TEST_F(Entry, WorkerLeavesItsMarkerEvenWhenItCannotConnect) {
    disk.folder("C:\\Windows\\Temp\\nuv-update-1");
    auto pid = disk.machine.add_process("C:\\Windows\\Temp\\nuv-update-1\\nuv-update-helper.exe", true);
    EXPECT_EQ(result({"--worker", "0", kId, "1"}, pid), io_error_text(ECONNREFUSED));
    EXPECT_EQ(disk.read("C:\\Windows\\Temp\\nuv-update-1\\worker-started"), "ready");

    // A bare file name has no folder to hold the marker. The call ends with that error instead of
    // the refused connection, which shows that the folder is worked out first.
    auto bare = disk.machine.add_process("nuv-update-helper.exe", true);
    EXPECT_EQ(result({"--worker", "0", kId, "1"}, bare), "Missing worker directory");
}

TEST(HelperRules, PathEquality) {
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"C:\\a\\b", "C:\\a\\\\b\\", true}, {"C:\\a\\.\\b", "C:\\a\\b", true}, {"c:\\a", "C:\\a", true},
        {"C:\\a/b", "C:\\a\\b", true},      {"C:\\a", "C:\\A", false},         {"\\\\?\\C:\\a", "C:\\a", false},
        {"C:\\a\\..\\b", "C:\\b", false},   {"\\\\?\\C:\\a", "\\\\?\\C:\\a", true},
    };
    for (const auto& c : cases) EXPECT_EQ(paths_equal(c.a, c.b), c.equal) << c.a << " vs " << c.b;

    // The path follows the equality rules above, while the version must match in full: the build
    // suffix in "1.0.0+b" is enough to make it another product.
    EXPECT_TRUE(same_installed_product({"C:\\a\\nuv.exe", "1.0.0"}, {"c:\\a\\nuv.exe", "1.0.0"}));
    EXPECT_FALSE(same_installed_product({"C:\\a\\nuv.exe", "1.0.0"}, {"C:\\a\\nuv.exe", "1.0.0+b"}));
    EXPECT_TRUE(contains_quote("C:\\a\"b"));
    EXPECT_FALSE(contains_quote("C:\\ab"));
    auto token = random_token();
    EXPECT_EQ(token.size(), 32u);
    EXPECT_TRUE(is_valid_transaction(token));
    EXPECT_NE(token, random_token());
}

// Codes 0 and 3010 both count as success. 1641 is an error even though it concerns a restart too,
// because there the installer has requested it itself. Codes without their own text are printed as
// unsigned, so the largest one appears as 4294967295 and not -1.
TEST(HelperRules, InstallerOutcomes) {
    const struct {
        std::uint32_t code;
        std::string text;  // empty: success
    } cases[] = {
        {0, ""},
        {3010, ""},
        {1602, "Installation was canceled"},
        {1603, "Windows Installer could not complete the upgrade; the previous installation was retained"},
        {1618, "Another Windows installation is in progress. Try again when it finishes"},
        {1641, "Windows Installer unexpectedly requested a restart; automatic relaunch was stopped"},
        {1, "Windows Installer failed (code 1)"},
        {4294967295u, "Windows Installer failed (code 4294967295)"},
    };
    for (const auto& c : cases) {
        auto r = installer_outcome(c.code);
        EXPECT_EQ(r ? "" : r.error(), c.text) << c.code;
    }
    // Only Ready passes. An Error message hands on its own text, a failed read keeps the read
    // error, and another state such as Accepted gets the general text.
    EXPECT_TRUE(expect_ready(Message::of(State::Ready)));
    EXPECT_EQ(expect_ready(Message::error("bad")).error(), "bad");
    EXPECT_EQ(expect_ready(Message::of(State::Accepted)).error(), "Unexpected Windows helper response");
    EXPECT_EQ(expect_ready(std::unexpected(std::string("failed to fill whole buffer"))).error(),
              "failed to fill whole buffer");
}

// Compares the whole text, so field order, names and spacing are fixed along with the values. A
// success is the plain string "Ok"; a failure becomes an object with "Err", whose quotes are
// escaped.
TEST(HelperRules, InstallResultText) {
    InstallResult ok{1800000000, "t", "1.17.127", "1.18.0", "1.18.0", false, {}};
    EXPECT_EQ(install_result_json(ok),
              R"({"at":1800000000,"transaction":"t","oldVersion":"1.17.127","newVersion":"1.18.0",)"
              R"("installedVersion":"1.18.0","rollbackConfirmed":false,"result":"Ok"})");
    InstallResult failed{5, "t", "1", "2", "1", true, std::unexpected(std::string("no \"way\""))};
    EXPECT_EQ(install_result_json(failed),
              R"({"at":5,"transaction":"t","oldVersion":"1","newVersion":"2","installedVersion":"1",)"
              R"("rollbackConfirmed":true,"result":{"Err":"no \"way\""}})");
}

// Metadata for one release may be signed again with a later expiry, which changes the envelope
// too; that must still count as the same release.
TEST(HelperRules, SameReleaseIgnoresExpiryAndEnvelope) {
    signed_manifest::VerifiedUpdate a;
    a.target = "x86_64-pc-windows-msvc";
    a.artifact_url = platform::url::parse("https://u.example/a.msi").value();
    a.sha256 = std::string(64, 'a');
    a.version = platform::base::parse_semver("1.18.0").value();
    a.build = 4;
    a.size_bytes = 10;
    a.expires_at = 1;
    a.envelope = "x";
    auto later = a;
    later.expires_at = 2;
    later.envelope = "y";
    EXPECT_TRUE(same_release(a, later));
    // One change per entry, so a field dropped from the comparison fails its own entry. The
    // version entry adds only build metadata, which semantic versioning ignores for precedence but
    // which must count as a difference here.
    const std::function<void(signed_manifest::VerifiedUpdate&)> changes[] = {
        [](auto& u) { u.build = 5; },
        [](auto& u) { u.artifact_url = platform::url::parse("https://u.example/b.msi").value(); },
        [](auto& u) { u.sha256 = std::string(64, 'b'); },
        [](auto& u) { u.size_bytes = 11; },
        [](auto& u) { u.version = platform::base::parse_semver("1.18.0+meta").value(); },
        [](auto& u) { u.target = "aarch64-pc-windows-msvc"; },
    };
    for (const auto& change : changes) {
        // Starts from a fresh copy so that changes don't pile up and hide one another.
        auto b = a;
        change(b);
        EXPECT_FALSE(same_release(a, b));
    }
}
