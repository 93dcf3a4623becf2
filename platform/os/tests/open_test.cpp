#include "platform/os/open.h"

#include "platform/os/paths.h"

#include <gtest/gtest.h>

namespace platform::os {
namespace {

TEST(OpenTarget, Classification) {
    struct Case {
        const char* target;
        OpenDecision decision;
    };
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
    const Case cases[] = {
        {" https://example.com/a b ", "https://example.com/a b"},
        {"mailto:x@y", "mailto:x@y"},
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

}  // namespace
}  // namespace platform::os
