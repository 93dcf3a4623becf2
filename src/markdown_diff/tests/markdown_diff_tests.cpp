#include "markdown_diff/markdown_diff.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/os/process.h"

namespace markdown_diff {
namespace {

using Args = std::vector<std::string>;

const std::string kUsageText(kUsage);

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
    auto with = [](auto change) {
        DiffCommandOptions o = defaults();
        change(o);
        return o;
    };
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
        ASSERT_FALSE(parsed) << testing::PrintToString(c.args);
        EXPECT_EQ(parsed.error(), c.message) << testing::PrintToString(c.args);
    }
}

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
    const std::vector<Case> cases = {
        {"", {}},
        {"local\0filter.lfs.clean\0local\0filter.lfs.process\0"s, {"lfs"}},
        {"global\0filter.lfs.clean\0worktree\0filter.a.b.clean\0command\0filter.c.process\0"s, {"a.b"}},
        {"local\0filter.x.clean\0local\0filter.y.process\0local\0filter.x.process\0"s, {"x", "y"}},
        {"local\0filter..clean\0local\0other.x.clean\0local"s, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(repository_filters(c.config_output), c.filters) << c.config_output;

    EXPECT_EQ(git_global_args({}), (Args{"--no-pager", "-c", "core.fsmonitor=false"}));
    EXPECT_EQ(git_global_args({"x"}), (Args{"--no-pager", "-c", "core.fsmonitor=false", "-c", "filter.x.clean=", "-c",
                                            "filter.x.process=", "-c", "filter.x.required=false"}));
}

// Runs git with the user's and the system's configuration off.
void git(const std::string& dir, Args args) {
    platform::os::ProcessOptions options;
    options.argv = {"git", "-C", dir};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    auto result = platform::os::run_process(options);
    ASSERT_TRUE(result && result->exit_code == 0) << (result ? result->stderr_text : result.error());
}

// A repository in a new folder, with the user's and the system's git
// configuration off while it lives.
class Repository {
 public:
    Repository() {
        char templ[] = "/tmp/nuv-diff-XXXXXX";
        dir_ = ::mkdtemp(templ);
        ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
        ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
        git(dir_, {"init", "-q"});
    }
    ~Repository() {
        ::unsetenv("GIT_CONFIG_NOSYSTEM");
        ::unsetenv("GIT_CONFIG_GLOBAL");
        std::filesystem::remove_all(dir_);
    }
    const std::string& dir() const { return dir_; }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
    }
    void commit(const std::string& name) const {
        git(dir_, {"add", name});
        git(dir_, {"-c", "user.name=T", "-c", "user.email=t@example.com", "commit", "-qm", "one"});
    }
    // Runs the command in the repository; what it wrote to standard output
    // goes to `output`.
    std::expected<int, std::string> diff(const Args& args, std::string* output = nullptr) const {
        const std::string previous = std::filesystem::current_path();
        const std::string captured = dir_ + ".out";
        std::filesystem::current_path(dir_);
        std::fflush(stdout);
        const int saved_stdout = ::dup(1);
        const int out_fd = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out_fd, 1);
        auto result = run_diff_command(args);
        std::fflush(stdout);
        ::dup2(saved_stdout, 1);
        ::close(saved_stdout);
        ::close(out_fd);
        std::filesystem::current_path(previous);
        if (output) {
            std::ifstream in(captured, std::ios::binary);
            output->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::filesystem::remove(captured);
        return result;
    }

 private:
    std::string dir_;
};

std::size_t count(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(RunDiffCommand, RunsNoProgramTheRepositoryConfigures) {
    if (!platform::os::find_program("git")) GTEST_SKIP() << "git is not installed";
    Repository repo;
    const std::string& dir = repo.dir();
    repo.write("a.md", "one\n");
    repo.commit("a.md");
    // Each program records that it ran.
    for (const std::string name : {"monitor", "clean", "process"}) {
        repo.write(name + ".sh", "#!/bin/sh\ntouch \"" + dir + "/ran-" + name + "\"\ncat\n");
        std::filesystem::permissions(dir + "/" + name + ".sh", std::filesystem::perms::owner_all);
    }
    git(dir, {"config", "core.fsmonitor", dir + "/monitor.sh"});
    git(dir, {"config", "filter.md.clean", dir + "/clean.sh"});
    git(dir, {"config", "filter.other.process", dir + "/process.sh"});
    repo.write(".gitattributes", "*.md filter=md\n*.txt filter=other\n");
    repo.write("a.md", "one two\n");
    repo.write("b.txt", "b\n");

    auto result = repo.diff(Args{"--no-color", "--", "a.md", "b.txt"});
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, 0);
    for (const std::string name : {"monitor", "clean", "process"}) {
        EXPECT_FALSE(std::filesystem::exists(dir + "/ran-" + name)) << name;
    }
}

// What git prints: without colour the changed words carry git's markers,
// with colour its escape sequences; the summary line comes once.
TEST(RunDiffCommand, MarksChangedWordsWithOrWithoutColour) {
    if (!platform::os::find_program("git")) GTEST_SKIP() << "git is not installed";
    Repository repo;
    repo.write("plan.md", "# Plan\n\nShip the editor by June.\n");
    repo.commit("plan.md");
    repo.write("plan.md", "# Plan\n\nShip the editor by July, with export.\n\nThen the viewer.\n\nAnd notes.\n");

    const std::string plain_line = "Ship the editor by [-June.-]{+July, with export.+}";
    struct Case {
        Args args;
        bool no_color_set;
        bool coloured;
    };
    const Case cases[] = {
        {{"--no-color"}, false, false},
        {{}, true, false},
        {{}, false, true},
        {{"--color"}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args) + (c.no_color_set ? " with NO_COLOR" : ""));
        if (c.no_color_set) ::setenv("NO_COLOR", "", 1);
        else ::unsetenv("NO_COLOR");
        std::string out;
        auto result = repo.diff(c.args, &out);
        ::unsetenv("NO_COLOR");
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(*result, 0);
        EXPECT_EQ(count(out, "1 file changed, 5 insertions(+), 1 deletion(-)"), 1u) << out;
        EXPECT_NE(out.find("--- Markdown word diff ---"), std::string::npos) << out;
        if (c.coloured) {
            EXPECT_EQ(out.find("[-"), std::string::npos) << out;
            EXPECT_NE(out.find("\x1b[31mJune.\x1b[m"), std::string::npos) << out;
            EXPECT_NE(out.find("\x1b[32mJuly,"), std::string::npos) << out;
        } else {
            EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
            EXPECT_NE(out.find("\n" + plain_line + "\n"), std::string::npos) << out;
            EXPECT_NE(out.find("\n{+Then the viewer.+}\n"), std::string::npos) << out;
        }
    }
}

}  // namespace
}  // namespace markdown_diff
