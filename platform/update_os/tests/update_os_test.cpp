/*
 * Checks the text helpers and the fallback services of a build that can't install. Command lines
 * are compared as whole strings, so one changed quote or backslash shows up; nothing is started,
 * and the services are asked directly through system_services().
 */
#include "platform/update_os/update_os.h"

#include <gtest/gtest.h>

using namespace platform::update_os;

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
    // The program path has no blank and stays unquoted, so any difference lies in the arguments.
    // In a\"b the one backslash before the quote becomes three: two for itself and one for the
    // quote.
    const struct {
        std::vector<Argument> arguments;
        std::string line;
    } cases[] = {
        {{{"/i"}, {"C:\\Windows\\Temp\\nuv-update-1\\package.msi"}}, "/i C:\\Windows\\Temp\\nuv-update-1\\package.msi"},
        {{{"C:\\Program Files\\x.msi"}}, "\"C:\\Program Files\\x.msi\""},
        {{{""}}, "\"\""},
        {{{"a\"b"}}, "\"a\\\"b\""},
        {{{"a\\\"b"}}, "\"a\\\\\\\"b\""},
        {{{"C:\\dir with space\\"}}, "\"C:\\dir with space\\\\\""},
        {{{"a\\\\b c"}}, "\"a\\\\b c\""},
        {{{"INSTALLFOLDER=\"C:\\Program Files\\NUV\"", true}, {"/L*v"}},
         "INSTALLFOLDER=\"C:\\Program Files\\NUV\" /L*v"},
    };
    for (const auto& c : cases) {
        StartRequest r;
        r.program = "C:\\Windows\\System32\\msiexec.exe";
        r.arguments = c.arguments;
        EXPECT_EQ(windows_command_line(r), "C:\\Windows\\System32\\msiexec.exe " + c.line);
    }
}

TEST(UnavailableServices, ExplainThemselves) {
    auto& os = system_services();
    EXPECT_EQ(os.os_version().error(), kNotAvailable);
    EXPECT_EQ(os.related_product("{X}", 0).error().text, kNotAvailable);
    EXPECT_TRUE(os.notify_file_associations_changed());
    EXPECT_EQ(installer_status_text(259), "Windows Installer API failed (259)");
    EXPECT_EQ(system_error_text(2), "No such file or directory (os error 2)");
}
