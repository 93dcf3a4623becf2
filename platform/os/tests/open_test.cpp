/*
 * Checks how a link or path is judged before it is opened, how it becomes the single argument of
 * the desktop's handler, and that the handler really receives just that. The first two tests are
 * tables over pure functions; the last puts a small script named xdg-open first on PATH and reads
 * back what it recorded.
 */
#include "platform/os/open.h"

#include "platform/os/files.h"
#include "platform/os/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::os {
namespace {

TEST(OpenTarget, Classification) {
    struct Case {
        const char* target;
        OpenDecision decision;
    };
    // Surrounding spaces and the case of a scheme do not matter. Local paths are judged by their
    // ending, so "--help.md" opens while "-rf" needs a confirmation.
    const Case cases[] = {
        {"https://example.com/download", OpenDecision::Open},
        {"  HTTP://example.com  ", OpenDecision::Open},
        {"mailto:someone@example.com", OpenDecision::Open},
        {"xmpp:someone@example.com", OpenDecision::Open},
        {"/home/u/notes.md", OpenDecision::Open},
        {"images/photo.JPG", OpenDecision::Open},
        {"report.pdf", OpenDecision::Open},
        {"file:///home/u/pic%20one.png", OpenDecision::Open},
        {"file://localhost/home/u/a.md?x#y", OpenDecision::Open},
        {"ftp://example.com/file", OpenDecision::Confirm},
        {"smb://server/share", OpenDecision::Confirm},
        {"file:///usr/bin/tool", OpenDecision::Confirm},
        {"file://otherhost/x.png", OpenDecision::Confirm},
        {"/home/u/run.sh", OpenDecision::Confirm},
        {"/home/u/app.desktop", OpenDecision::Confirm},
        {"/home/u/folder", OpenDecision::Confirm},
        {"-rf", OpenDecision::Confirm},
        {"--help.md", OpenDecision::Open},
        {"C:\\docs\\a.exe", OpenDecision::Confirm},
        {"", OpenDecision::Refuse},
        {"   ", OpenDecision::Refuse},
        {"https://a\nb", OpenDecision::Refuse},
        {"javascript:alert(1)", OpenDecision::Refuse},
        {"DATA:text/html,x", OpenDecision::Refuse},
    };
    for (const auto& c : cases) EXPECT_EQ(classify_open_target(c.target), c.decision) << c.target;
}

TEST(OpenTarget, ArgumentNeverLooksLikeAnOption) {
    auto cwd = absolute_path("").value();
    struct Case {
        const char* target;
        std::string argument;
    };
    // Web addresses are only trimmed. Paths become absolute file URLs, which is why a leading dash
    // cannot survive; "ü" is written as its two UTF-8 bytes, %C3%BC.
    const Case cases[] = {
        {" https://example.com/a b ", "https://example.com/a b"},
        {"mailto:x@y", "mailto:x@y"},
        {"https://x.test/?a=1&b=2^3|4", "https://x.test/?a=1&b=2^3|4"},
        {"/tmp/a b.md", "file:///tmp/a%20b.md"},
        {"--version", "file://" + cwd + "/--version"},
        {"dir/ü.png", "file://" + cwd + "/dir/%C3%BC.png"},
    };
    for (const auto& c : cases) {
        auto argument = open_target_argument(c.target);
        ASSERT_TRUE(argument.has_value()) << c.target;
        EXPECT_EQ(*argument, c.argument);
        EXPECT_NE(argument->front(), '-');
    }
    EXPECT_EQ(open_target_argument("").error(), "This target cannot be opened.");
    EXPECT_FALSE(open_with_default_handler("javascript:x").has_value());
}

TEST(OpenWithDefaultHandler, PassesExactlyOneArgument) {
    // A stand-in handler first on PATH records what it was given.
    auto folder = TempFolder::create("nuv-open-test-").value();
    const std::string handler = folder.path() + "/xdg-open";
    const std::string record = folder.path() + "/record";
    // The script writes the argument count and the first argument to a side file and then renames
    // it, so a reader never finds a half-written record.
    ASSERT_TRUE(atomic_replace(handler, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$0.tmp\" && mv \"$0.tmp\" " +
                                            quoted_path(record) + "\n")
                    .has_value());
    ASSERT_EQ(::chmod(handler.c_str(), 0755), 0);
    const char* old_path = std::getenv("PATH");
    // A copy, because setenv may invalidate the pointer that getenv returned.
    const std::string saved = old_path ? old_path : "";
    ::setenv("PATH", (folder.path() + ":" + saved).c_str(), 1);
    auto opened = open_with_default_handler("  /tmp/a&b ^c.md ");
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(opened.has_value()) << opened.error();
    std::expected<std::string, FileError> recorded;
    // The handler may still be running when the call returns, so the record is polled for: 500
    // waits of 10 ms, about five seconds.
    for (int i = 0; i < 500; ++i) {
        recorded = read_file(record);
        if (recorded) break;
        ::usleep(10'000);
    }
    ASSERT_TRUE(recorded.has_value());
    // "1|" is the argument count. The outer spaces are gone, the inner one is %20, "^" is %5E, and
    // "&" stays as it is.
    EXPECT_EQ(*recorded, "1|file:///tmp/a&b%20%5Ec.md");
}

}  // namespace
}  // namespace platform::os
