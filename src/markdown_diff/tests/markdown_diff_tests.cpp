/*
 * Tests the diff command at two levels. Table-driven cases compare parsed options, error texts,
 * git argument lists and extracted filter names with exact expected values, without starting a
 * process. The last test builds a real repository in a temporary folder, configures programs that
 * leave a marker file when they run, and checks that the whole command leaves none. That test
 * changes process-wide state (environment, current folder, standard output) and restores it before
 * its final assertions.
 */
#include "markdown_diff/markdown_diff.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/process.h"

namespace markdown_diff {
namespace {

using Args = std::vector<std::string>;

// A std::string copy, so that the tables can append the usage text to other strings.
const std::string kUsageText(kUsage);

// Pins the exact length, so an edit to the usage text that changes its size must update the number
// here.
TEST(Usage, IsFourLinesWithoutFinalLineFeed) {
    EXPECT_EQ(kUsage.size(), 254u);
    EXPECT_FALSE(kUsage.ends_with("\n"));
}

DiffCommandOptions defaults() { return DiffCommandOptions{}; }

TEST(ParseOptions, Accepted) {
    struct Case {
        Args args;
        bool no_color;
        DiffCommandOptions expected;
    };
    // Each expectation is the default options plus one change. As whole structs are compared, a
    // case also fails when parsing touches a field it should leave alone.
    auto with = [](auto change) {
        DiffCommandOptions o = defaults();
        change(o);
        return o;
    };
    // Several rows depend on order: the later of two colour options or two bases wins, options may
    // follow paths, and after "--" even "--help" is a path. An empty argument counts as a path as
    // well.
    const std::vector<Case> cases = {
        {{}, false, defaults()},
        {{}, true, with([](auto& o) { o.color = false; })},
        {{"--color"}, true, with([](auto& o) { o.color = true; })},
        {{"--color", "--no-color"}, false, with([](auto& o) { o.color = false; })},
        {{"--staged"}, false, with([](auto& o) { o.staged = true; })},
        {{"--cached"}, false, with([](auto& o) { o.staged = true; })},
        {{"--stat"}, false, with([](auto& o) { o.summary = true; })},
        {{"--summary", "--name-only"}, false, with([](auto& o) { o.summary = o.names = true; })},
        {{"--context=0"}, false, with([](auto& o) { o.context = 0; })},
        {{"-U0"}, false, with([](auto& o) { o.context = 0; })},
        {{"--context", "+7"}, false, with([](auto& o) { o.context = 7; })},
        {{"-U", "18446744073709551615"}, false, with([](auto& o) { o.context = UINT64_MAX; })},
        {{"--base", "main", "--base=HEAD~2"}, false, with([](auto& o) { o.base = "HEAD~2"; })},
        {{"a.md", "", "--staged", "b.md"}, false, with([](auto& o) {
             o.paths = {"a.md", "", "b.md"};
             o.staged = true;
         })},
        {{"a.md", "--", "-x", "--help", "--"}, false, with([](auto& o) { o.paths = {"a.md", "-x", "--help", "--"}; })},
    };
    for (const Case& c : cases) {
        auto parsed = parse_options(c.args, c.no_color);
        // Has to stop the test on failure, because the next line dereferences the result.
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(*parsed, c.expected) << testing::PrintToString(c.args);
    }
}

TEST(ParseOptions, Refused) {
    struct Case {
        Args args;
        std::string message;
    };
    const std::string bad_revision = "Git revision must be nonempty and cannot start with '-': ";
    // The count 18446744073709551616 is one above the largest value accepted in the table above.
    // The row with "--bogus" after "--help" shows that parsing ends at the help option.
    const std::vector<Case> cases = {
        {{"-h"}, kUsageText},
        {{"--staged", "--help", "--bogus"}, kUsageText},
        {{"-x"}, "Unknown option: -x\n\n" + kUsageText},
        {{"--Staged"}, "Unknown option: --Staged\n\n" + kUsageText},
        {{"--stage"}, "Unknown option: --stage\n\n" + kUsageText},
        {{"-"}, "Unknown option: -\n\n" + kUsageText},
        {{"-U"}, "Missing value for --context"},
        {{"--context"}, "Missing value for --context"},
        {{"--base"}, "Missing value for --base"},
        {{"--context="}, "Invalid context line count: "},
        {{"--context", "-5"}, "Invalid context line count: -5"},
        {{"--context", "--staged"}, "Invalid context line count: --staged"},
        {{"-U+"}, "Invalid context line count: +"},
        {{"-U1x"}, "Invalid context line count: 1x"},
        {{"-U18446744073709551616"}, "Invalid context line count: 18446744073709551616"},
        {{"--base="}, bad_revision + "\"\""},
        {{"--base", "--output=/tmp/x"}, bad_revision + "\"--output=/tmp/x\""},
        {{"--base= -p"}, bad_revision + "\" -p\""},
    };
    for (const Case& c : cases) {
        auto parsed = parse_options(c.args, false);
        // Guards the error() call below, which is only valid when no value is held.
        ASSERT_FALSE(parsed) << testing::PrintToString(c.args);
        EXPECT_EQ(parsed.error(), c.message) << testing::PrintToString(c.args);
    }
}

// The order inside each list is part of the expectation: options, then the revision, then "--" and
// the paths.
TEST(BuildSections, ArgumentLists) {
    const Args globs = {"--", ":(glob)**/*.md", ":(glob)**/*.markdown", ":(glob)**/*.mdown"};
    auto join = [](std::initializer_list<Args> parts) {
        Args out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const Args plain = {"diff", "--no-ext-diff", "--no-textconv"};
    const Args word = {"--find-renames", "--find-copies", "--unified=3", "--word-diff=color",
                       "--word-diff-regex=[^[:space:]]+", "--color=always"};

    EXPECT_EQ(build_sections(DiffCommandOptions{}),
              (std::vector<DiffSection>{
                  {"Markdown files", join({plain, {"--name-status"}, globs})},
                  {"Markdown summary", join({plain, {"--stat"}, globs})},
                  {"Markdown word diff", join({plain, word, globs})},
              }));

    // Sets every field that shapes the lists away from its default. The path "-a.md" must stay
    // behind "--", or git would read it as an option.
    DiffCommandOptions o;
    o.staged = true;
    o.base = "v1";
    o.paths = {"b.md", "-a.md"};
    o.context = 0;
    o.color = false;
    EXPECT_EQ(names_args(o), join({plain, {"--cached", "--name-status", "--end-of-options", "v1", "--", "b.md", "-a.md"}}));
    EXPECT_EQ(summary_args(o),
              join({plain, {"--cached", "--stat", "--end-of-options", "v1", "--", "b.md", "-a.md"}}));
    EXPECT_EQ(word_diff_args(o), join({plain,
                                       {"--cached", "--find-renames", "--find-copies", "--unified=0",
                                        "--word-diff=plain", "--word-diff-regex=[^[:space:]]+", "--color=never",
                                        "--end-of-options", "v1", "--", "b.md", "-a.md"}}));

    // With both flags set just one section may come back, and it has to be the names one.
    DiffCommandOptions names_and_summary;
    names_and_summary.names = names_and_summary.summary = true;
    const auto only_names = build_sections(names_and_summary);
    ASSERT_EQ(only_names.size(), 1u);
    EXPECT_EQ(only_names[0].title, "Markdown files");
    DiffCommandOptions summary;
    summary.summary = true;
    const auto only_summary = build_sections(summary);
    ASSERT_EQ(only_summary.size(), 1u);
    EXPECT_EQ(only_summary[0].title, "Markdown summary");
}

TEST(GitOptions, RepositoryFiltersAreSwitchedOff) {
    using namespace std::string_literals;
    struct Case {
        std::string config_output;
        Args filters;
    };
    // The s suffix is needed because these literals contain NUL characters; a plain literal would
    // be cut at the first one. The rows cover a driver with two keys, skipped global and command
    // scopes, a dotted name, order of first appearance, an empty name and a last scope without a
    // key.
    const std::vector<Case> cases = {
        {"", {}},
        {"local\0filter.lfs.clean\0local\0filter.lfs.process\0"s, {"lfs"}},
        {"global\0filter.lfs.clean\0worktree\0filter.a.b.clean\0command\0filter.c.process\0"s, {"a.b"}},
        {"local\0filter.x.clean\0local\0filter.y.process\0local\0filter.x.process\0"s, {"x", "y"}},
        {"local\0filter..clean\0local\0other.x.clean\0local"s, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(repository_filters(c.config_output), c.filters) << c.config_output;

    EXPECT_EQ(git_global_args({}), (Args{"--no-pager", "-c", "core.fsmonitor=false"}));
    // The expected order is fixed: the general options first, then three overrides for each
    // driver.
    EXPECT_EQ(git_global_args({"x"}), (Args{"--no-pager", "-c", "core.fsmonitor=false", "-c", "filter.x.clean=", "-c",
                                            "filter.x.process=", "-c", "filter.x.required=false"}));
}

// Runs git with the user's and the system's configuration off.
void git(const std::string& dir, Args args) {
    // The configuration is switched off by the environment variables that the test sets before its
    // first call, not by this helper. The helper returns void because ASSERT_TRUE requires it.
    platform::os::ProcessOptions options;
    options.argv = {"git", "-C", dir};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    auto result = platform::os::run_process(options);
    ASSERT_TRUE(result && result->exit_code == 0) << (result ? result->stderr_text : result.error());
}

TEST(RunDiffCommand, RunsNoProgramTheRepositoryConfigures) {
    if (!platform::os::find_program("git")) GTEST_SKIP() << "git is not installed";
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char templ[] = "/tmp/nuv-diff-XXXXXX";
    const std::string dir = ::mkdtemp(templ);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
    };
    git(dir, {"init", "-q"});
    write("a.md", "one\n");
    git(dir, {"add", "a.md"});
    // The identity is passed on the command line because the global configuration, where it
    // usually lives, is turned off.
    git(dir, {"-c", "user.name=T", "-c", "user.email=t@example.com", "commit", "-qm", "one"});
    // Each program records that it ran.
    for (const std::string name : {"monitor", "clean", "process"}) {
        // The final cat hands the input through unchanged, so a script that did run would still
        // act as a filter, and only its marker file would give it away.
        write(name + ".sh", "#!/bin/sh\ntouch \"" + dir + "/ran-" + name + "\"\ncat\n");
        std::filesystem::permissions(dir + "/" + name + ".sh", std::filesystem::perms::owner_all);
    }
    // Configured after the commit, so that the add and commit of the setup cannot start these
    // programs and leave markers of their own.
    git(dir, {"config", "core.fsmonitor", dir + "/monitor.sh"});
    git(dir, {"config", "filter.md.clean", dir + "/clean.sh"});
    git(dir, {"config", "filter.other.process", dir + "/process.sh"});
    // Binds the file patterns to the drivers; without this the configured filters would apply to
    // no file.
    write(".gitattributes", "*.md filter=md\n*.txt filter=other\n");
    // The changed content makes git read the working copy, which is the moment a clean filter
    // would be applied.
    write("a.md", "one two\n");
    write("b.txt", "b\n");

    // The command works on the current folder, so the test moves into the repository and back
    // again afterwards.
    const std::string previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    // Sends text buffered so far to the real output before descriptor 1 is redirected.
    std::fflush(stdout);
    // The redirection is done on the descriptor because git writes there directly; replacing a C++
    // stream buffer would not catch its output.
    const int saved_stdout = ::dup(1);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, 1);
    // Neither names nor summary is given, so all three sections run against the hostile
    // configuration.
    auto result = run_diff_command(Args{"--no-color", "--", "a.md", "b.txt"});
    // Flushed while descriptor 1 still points to /dev/null, so that no buffered heading reaches
    // the test output.
    std::fflush(stdout);
    ::dup2(saved_stdout, 1);
    ::close(saved_stdout);
    ::close(null_fd);
    std::filesystem::current_path(previous);
    ::unsetenv("GIT_CONFIG_NOSYSTEM");
    ::unsetenv("GIT_CONFIG_GLOBAL");

    // Comes after the restoring steps, since a failed ASSERT leaves the test at once.
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, 0);
    for (const std::string name : {"monitor", "clean", "process"}) {
        // EXPECT instead of ASSERT reports every program that ran and still lets the folder be
        // removed below.
        EXPECT_FALSE(std::filesystem::exists(dir + "/ran-" + name)) << name;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace markdown_diff
