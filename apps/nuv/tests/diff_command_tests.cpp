// The `diff` command run as a program in a temporary git repository, with the
// system's and the user's git configuration switched off.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/process.h"

namespace {

namespace fs = std::filesystem;

// Compared character for character with the program's output, so the two texts must change
// together. It has no final newline; the expected values add it.
const std::string kUsage =
    "Usage: nuv diff [--staged] [--summary|--names] [--context N] [--base REV] [--no-color] [--] [paths...]\n"
    "\n"
    "Shows a Markdown-focused git diff with file list, stats, and word-level patch output.\n"
    "Without paths it filters to *.md, *.markdown, and *.mdown files.";

// The -1 stays when the program could not be started or ended without an exit code, so it cannot
// be mistaken for a success.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// All tests share one repository, built once. They leave its files and index alone, and the extra
// folder one of them needs lies beside the repository, so the tests can run in any order.
class DiffCommand : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/nuv-diff-command-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        root_ = name;
        // root_ has to be set before the first git call as well, because environment() derives
        // HOME and the runtime folder from it.
        repo_ = root_ / "repo";
        fs::create_directories(repo_ / "docs");
        // The program's runtime folder, so that it makes none in the temporary folder.
        fs::create_directory(root_ / "run");
        // Sets exactly read, write and search for the owner and nothing for others, the mode the
        // XDG specification demands of a runtime folder.
        fs::permissions(root_ / "run", fs::perms::owner_all);
        git({"init", "-q"});
        // Five lines with the change on the third: three lines of context reach both ends, which
        // gives the single hunk header "@@ -1,5 +1,5 @@" expected below.
        write("docs/a.md", "# Title\n\nHello old world.\n\nSecond paragraph.\n");
        write("notes.txt", "plain notes\n");
        git({"add", "."});
        git({"commit", "-qm", "first"});
        // From here the repository holds three kinds of change: docs/a.md modified but not staged,
        // notes.txt likewise but not Markdown, and b.markdown new and staged. A plain diff
        // therefore lists only a.md, --staged only b.markdown, and --base HEAD both.
        write("docs/a.md", "# Title\n\nHello new world.\n\nSecond paragraph.\n");
        write("notes.txt", "changed notes\n");
        write("b.markdown", "staged file\n");
        git({"add", "b.markdown"});
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        // The error_code overload does not throw for file system errors, so a failed cleanup does
        // not fail the suite.
        fs::remove_all(root_, ignored);
    }

    // Used for the setup's git calls and for the program alike. With the configuration switched
    // off, git finds no name or address there, so commits need the author and committer variables;
    // COLUMNS fixes the width of the summary graph.
    static std::vector<std::pair<std::string, std::string>> environment() {
        return {{"GIT_CONFIG_NOSYSTEM", "1"}, {"GIT_CONFIG_GLOBAL", "/dev/null"}, {"HOME", root_.string()},
                {"XDG_RUNTIME_DIR", (root_ / "run").string()},
                {"COLUMNS", "80"}, {"GIT_AUTHOR_NAME", "T"}, {"GIT_AUTHOR_EMAIL", "t@example.com"},
                {"GIT_COMMITTER_NAME", "T"}, {"GIT_COMMITTER_EMAIL", "t@example.com"}};
    }
    static void write(const std::string& name, const std::string& text) {
        // Replaces an existing file, and the folder must already exist. The stream closes at the
        // end of the statement, so a git call that follows sees the whole text.
        std::ofstream(repo_ / name, std::ios::binary) << text;
    }
    static void git(std::vector<std::string> args) {
        platform::os::ProcessOptions options;
        options.argv = {"git", "-C", repo_.string()};
        options.argv.insert(options.argv.end(), args.begin(), args.end());
        options.set_env = environment();
        auto result = platform::os::run_process(options);
        ASSERT_TRUE(result) << result.error();
        // The exit code is optional; an empty one compares unequal to 0 and fails here too.
        ASSERT_EQ(result->exit_code, 0) << result->stderr_text;
    }

    // Runs the program with the given arguments in `folder`.
    static Outcome nuv(std::vector<std::string> args, const fs::path& folder = repo_,
                   std::vector<std::pair<std::string, std::string>> extra_env = {}) {
        platform::os::ProcessOptions options;
        options.argv = {NUV_PROGRAM};
        options.argv.insert(options.argv.end(), args.begin(), args.end());
        options.working_directory = folder.string();
        options.set_env = environment();
        options.set_env.insert(options.set_env.end(), extra_env.begin(), extra_env.end());
        // A NO_COLOR inherited from whoever runs the tests would change the default colours, so it
        // is removed unless the case sets it. Without the check, one name would be both set and
        // unset.
        bool sets_no_color = false;
        for (const auto& [name, value] : extra_env) sets_no_color |= name == "NO_COLOR";
        if (!sets_no_color) options.unset_env = {"NO_COLOR"};
        // These variables would direct git to another repository, for instance when the tests run
        // from a git hook. They are appended after the assignment above, which would otherwise
        // replace the list.
        options.unset_env.insert(options.unset_env.end(), {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE"});
        options.timeout = std::chrono::seconds(30);
        auto result = platform::os::run_process(options);
        // EXPECT and not ASSERT, because the fatal macros return without a value and this function
        // returns an Outcome.
        EXPECT_TRUE(result) << result.error();
        if (!result) return {};
        return {result->exit_code.value_or(-1), result->stdout_text, result->stderr_text};
    }

    static fs::path root_;
    static fs::path repo_;
};

fs::path DiffCommand::root_;
fs::path DiffCommand::repo_;

// Each heading begins with a newline, so the expected outputs are built by plain concatenation of
// headings and git's lines.
const std::string kFiles = "\n--- Markdown files ---\n";
const std::string kSummary = "\n--- Markdown summary ---\n";
const std::string kWords = "\n--- Markdown word diff ---\n";

TEST_F(DiffCommand, AllThreeSectionsOverMarkdownFiles) {
    const Outcome run = nuv({"diff", "--no-color"});
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(run.out.starts_with(kFiles + "M\tdocs/a.md\n" + kSummary)) << run.out;
    // The 2 counts one added and one removed line, since git's summary works by lines although a
    // single word changed.
    EXPECT_NE(run.out.find(" docs/a.md | 2 +-\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" 1 file changed, 1 insertion(+), 1 deletion(-)\n" + kWords + "diff --git a/docs/a.md"),
              std::string::npos)
        << run.out;
    // Word-level patch: the line shows once, with 3 lines of context around it,
    // the changed words between git's markers; the summary line comes once.
    EXPECT_NE(run.out.find("@@ -1,5 +1,5 @@\n# Title\n\nHello [-old-]{+new+} world.\n"), std::string::npos)
        << run.out;
    // The first and the last occurrence are at the same place, so the text appears exactly once.
    EXPECT_EQ(run.out.find("1 file changed"), run.out.rfind("1 file changed")) << run.out;
    // notes.txt has changed too; its absence shows that the default filter keeps other file types
    // out.
    EXPECT_EQ(run.out.find("notes"), std::string::npos);
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.err, "");
}

TEST_F(DiffCommand, SectionChoiceStagedAndPaths) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // The cases also cover the other spellings: --cached for --staged, --name-only for --names and
    // --stat for --summary. With --names and --summary together only the names are printed. A
    // given path replaces the Markdown filter, so notes.txt is listed, and after "--" a name
    // starting with a dash is a path; it matches nothing and leaves the bare heading with status
    // 0.
    const std::vector<Case> cases = {
        {{"diff", "--names", "--summary", "--no-color"}, kFiles + "M\tdocs/a.md\n"},
        {{"diff", "--cached", "--name-only"}, kFiles + "A\tb.markdown\n"},
        {{"diff", "--stat", "--staged"},
         kSummary + " b.markdown | 1 +\n 1 file changed, 1 insertion(+)\n"},
        {{"diff", "--names", "--", "notes.txt"}, kFiles + "M\tnotes.txt\n"},
        {{"diff", "--names", "--base", "HEAD"}, kFiles + "A\tb.markdown\nM\tdocs/a.md\n"},
        {{"diff", "--names", "--base=HEAD", "--", "-nothing.md"}, kFiles},
    };
    for (const Case& c : cases) {
        const Outcome run = nuv(c.args);
        EXPECT_EQ(run.status, 0) << testing::PrintToString(c.args) << run.err;
        EXPECT_EQ(run.out, c.out) << testing::PrintToString(c.args);
    }
}

TEST_F(DiffCommand, UsageAndOptionErrorsExitWithTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Even --help exits with 2 and writes to the error stream. -U is reported under its long name
    // --context, and "-5" is taken as that option's value, not as another option, hence the
    // message about the count.
    const std::vector<Case> cases = {
        {{"diff", "--help"}, kUsage + "\n"},
        {{"diff", "--names", "-x"}, "Unknown option: -x\n\n" + kUsage + "\n"},
        {{"diff", "-U"}, "Missing value for --context\n"},
        {{"diff", "--context", "-5"}, "Invalid context line count: -5\n"},
        {{"diff", "--base=--output=x.txt"},
         "Git revision must be nonempty and cannot start with '-': \"--output=x.txt\"\n"},
    };
    for (const Case& c : cases) {
        const Outcome run = nuv(c.args);
        EXPECT_EQ(run.status, 2) << testing::PrintToString(c.args);
        EXPECT_EQ(run.out, "") << testing::PrintToString(c.args);
        EXPECT_EQ(run.err, c.err) << testing::PrintToString(c.args);
    }
    // git diff has an --output option that writes to a file; the absent x.txt shows that the
    // revision text did not reach git as that option.
    EXPECT_FALSE(fs::exists(repo_ / "x.txt"));
}

TEST_F(DiffCommand, GitFailuresAreGitsOwn) {
    const Outcome unknown = nuv({"diff", "--names", "--base", "no-such-revision"});
    // 128 is git's own exit code for a fatal error, passed through unchanged. The heading is
    // already printed when git fails, so it is all that standard output holds.
    EXPECT_EQ(unknown.status, 128);
    EXPECT_EQ(unknown.out, kFiles);
    EXPECT_NE(unknown.err.find("no-such-revision"), std::string::npos) << unknown.err;

    // Outside a repository git stops at the first section.
    const fs::path outside = root_ / "outside";
    fs::create_directories(outside);
    // The ceiling stops git's upward search for a repository at root_, so one that happens to
    // exist higher up, in the temporary folder, is not found.
    const Outcome no_repo = nuv({"diff"}, outside, {{"GIT_CEILING_DIRECTORIES", root_.string()}});
    EXPECT_NE(no_repo.status, 0);
    EXPECT_EQ(no_repo.out, kFiles);
    EXPECT_NE(no_repo.err, "");

    // PATH names a folder that was never created, so git cannot be found. This is the program's
    // own failure, hence status 2 and its own message instead of a code from git.
    const Outcome no_git = nuv({"diff", "--names"}, repo_, {{"PATH", (root_ / "empty").string()}});
    EXPECT_EQ(no_git.status, 2);
    EXPECT_EQ(no_git.out, kFiles);
    EXPECT_TRUE(no_git.err.starts_with("Failed to run git diff: ")) << no_git.err;
    EXPECT_TRUE(no_git.err.ends_with("\n"));
}

TEST_F(DiffCommand, ColourFollowsNoColorAndTheOptions) {
    struct Case {
        std::vector<std::string> args;
        bool no_color_env;
        bool coloured;
    };
    // Colour is on by default even though the output is captured here. NO_COLOR turns it off, and
    // an explicit --color wins over the variable.
    const std::vector<Case> cases = {
        {{"diff"}, false, true},
        {{"diff"}, true, false},
        {{"diff", "--color"}, true, true},
        {{"diff", "--no-color"}, false, false},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> env;
        if (c.no_color_env) env.emplace_back("NO_COLOR", "");
        const Outcome run = nuv(c.args, repo_, env);
        EXPECT_EQ(run.status, 0);
        // The searches below start at this heading, so only the word diff decides whether the
        // output counts as coloured.
        const std::size_t words = run.out.find(kWords);
        ASSERT_NE(words, std::string::npos);
        EXPECT_EQ(run.out.find('\x1b', words) != std::string::npos, c.coloured) << testing::PrintToString(c.args);
        // Without colour git's markers show the changed words.
        EXPECT_EQ(run.out.find("Hello [-old-]{+new+} world.\n", words) != std::string::npos, !c.coloured)
            << testing::PrintToString(c.args) << run.out;
    }
}

}  // namespace
