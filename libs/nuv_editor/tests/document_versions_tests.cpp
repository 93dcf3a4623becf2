/*
 * Checks how document versions are fingerprinted, labelled, validated and loaded from memory, a
 * saved baseline, disk or Git. Expected failures are compared by their exact message, through one
 * helper that turns a load result into text. The disk and Git tests share a fixture that gives
 * each test its own temporary folder. The Git fixture builds on it by changing environment
 * variables of the test process, so PATH has to be saved before a test replaces it and restored
 * afterwards. Git is run once for real, against a small repository, and otherwise as a shell
 * script whose behaviour the test chooses.
 */
#include "nuv_editor/document_versions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/process.h"

namespace document_versions {
namespace {

namespace fs = std::filesystem;

// A successful load gives "(loaded)", so a test that expects an error fails with a readable
// difference; error() may only be called on a result without a value.
std::string message_of(const std::expected<DocumentVersion, VersionError>& result) {
    return result ? std::string("(loaded)") : result.error().message();
}

// The last field is the length in bytes. Empty input leaves the hash at the FNV-1a 64-bit starting
// value, followed by length 0.
TEST(ContentFingerprint, Values) {
    EXPECT_EQ(content_fingerprint("abc"), "fnv1a64:e71fa2190541574b:3");
    EXPECT_EQ(content_fingerprint(""), "fnv1a64:cbf29ce484222325:0");
    // Line endings count: the text is hashed as it stands, so the same line with CRLF is another
    // version.
    EXPECT_NE(content_fingerprint("a\n"), content_fingerprint("a\r\n"));
}

TEST(DocumentVersion, LimitIsInclusive) {
    const VersionSource source{VersionSource::Memory{"k"}};
    auto exact = DocumentVersion::create(3, source, "abc");
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->text, "abc");
    EXPECT_EQ(exact->fingerprint, "fnv1a64:e71fa2190541574b:3");
    EXPECT_EQ(exact->source, source);
    EXPECT_EQ(message_of(DocumentVersion::create(2, source, "abc")), "Version is 3 bytes; the limit is 2 bytes");
}

TEST(VersionSource, Labels) {
    EXPECT_EQ(VersionSource{VersionSource::Memory{"k"}}.label(), "Memory");
    EXPECT_EQ(VersionSource{VersionSource::SavedBaseline{"k"}}.label(), "Saved baseline");
    // The lone 0xff byte is not valid UTF-8, so the label shows U+FFFD in its place, while the
    // path itself may hold any bytes. The hex escape ends at the dot, which is no hex digit.
    EXPECT_EQ(VersionSource{VersionSource::Disk{"/d/a\xff.md"}}.label(), "Disk: /d/a\xEF\xBF\xBD.md");
    // The outer parentheses are needed: the preprocessor does not group by braces and would split
    // the macro argument at the commas inside Git{...}.
    EXPECT_EQ((VersionSource{VersionSource::Git{"/w", "HEAD~1", "docs/a.md"}}.label()), "Git HEAD~1:docs/a.md");
}

TEST(VersionError, Messages) {
    struct Case {
        VersionError error;
        std::string message;
    };
    // The revision is quoted and escaped, so a newline or control byte cannot break up the
    // message. An empty detail from Git still leaves the colon and space at the end.
    const std::vector<Case> cases = {
        {{VersionError::MemoryUnavailable{"doc"}}, "Memory version doc is unavailable"},
        {{VersionError::GitPathNotRelative{"/a.md"}}, "Git path must be relative: /a.md"},
        {{VersionError::InvalidRevision{" -x\"\\\n\x01"}},
         "Git revision must be nonempty and cannot start with '-': \" -x\\\"\\\\\\n\\u{01}\""},
        {{VersionError::TooLarge{11, 10}}, "Version is 11 bytes; the limit is 10 bytes"},
        {{VersionError::ReadFailed{"a.md", "No such file or directory"}}, "Cannot read a.md: No such file or directory"},
        {{VersionError::GitFailed{"HEAD", "a.md", ""}}, "Cannot read Git HEAD:a.md: "},
    };
    for (const Case& c : cases) EXPECT_EQ(c.error.message(), c.message);
}

// Leading white space, including multi-byte Unicode spaces, is skipped before the rule applies: "
// -p" is refused like "-p", and a revision of spaces counts as empty. A dash further in, as in
// "a-b", is allowed, and so is a byte that is not UTF-8.
TEST(ValidateRevision, Rule) {
    struct Case {
        std::string revision;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"HEAD", true},        {"main~2", true},          {" HEAD ", true},   {"a-b", true},
        {"", false},           {"   ", false},             {"-p", false},      {"  -p", false},
        {"\t\n-x", false},     {"\xE3\x80\x80-x", false},  {"\xC2\xA0", false}, {"\xE2\x80\x83", false},
        {"--output=x", false}, {"\xff", true},
    };
    for (const Case& c : cases) EXPECT_EQ(validate_revision(c.revision), c.valid) << quote_text(c.revision);
}

// Backslashes separate components just as slashes do, on every platform. A ".." component is
// refused wherever it stands, even when the path would stay inside the folder ("a/../b.md"); dots
// within a name, as in "a..b.md", are fine.
TEST(GitPathRule, RelativePathsOnly) {
    struct Case {
        std::string path;
        bool relative;
    };
    const std::vector<Case> cases = {
        {"notes.md", true},     {"./notes.md", true},     {"docs/a.md", true},  {"a..b.md", true},
        {"..\\notes.md", false}, {"../notes.md", false},  {"a\\..\\b.md", false}, {"a/../b.md", false},
        {"a/..", false},        {"C:\\docs\\a.md", false}, {"/docs/a.md", false}, {"\\docs\\a.md", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_relative_git_path(c.path), c.relative) << c.path;
}

TEST(LoadRevisionText, MemoryAndSavedBaseline) {
    VersionLoadContext context;
    context.memory_texts["doc"] = "memory text";
    context.saved_baselines["doc"] = "saved text";
    context.max_bytes = 100;
    auto memory = load_revision_text(context, {VersionSource::Memory{"doc"}});
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->text, "memory text");
    auto saved = load_revision_text(context, {VersionSource::SavedBaseline{"doc"}});
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->text, "saved text");
    EXPECT_EQ(saved->source, (VersionSource{VersionSource::SavedBaseline{"doc"}}));
    EXPECT_EQ(message_of(load_revision_text(context, {VersionSource::Memory{"x"}})), "Memory version x is unavailable");
    // A missing baseline is reported with the same "Memory version" wording as a missing memory
    // text.
    EXPECT_EQ(message_of(load_revision_text(context, {VersionSource::SavedBaseline{"x"}})),
              "Memory version x is unavailable");
    // The limit holds for texts already in memory too: "memory text" is 11 bytes.
    context.max_bytes = 5;
    EXPECT_EQ(message_of(load_revision_text(context, {VersionSource::Memory{"doc"}})),
              "Version is 11 bytes; the limit is 5 bytes");
}

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the X characters, so this must be a writable
        // array and not a pointer to a literal.
        char name[] = "/tmp/nuv-versions-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override {
        // With an error code passed in, a failed removal does not throw out of the teardown.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string write(const std::string& name, const std::string& bytes, bool executable = false) {
        const fs::path path = fs::path(dir_) / name;
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the bytes are on file
        // before the path is handed out, and a script is no longer open for writing when it is
        // run. Binary mode keeps line endings as given.
        std::ofstream(path, std::ios::binary) << bytes;
        if (executable) fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
        return path.string();
    }
    fs::path dir_;
};

using LoadDisk = TempFolder;

TEST_F(LoadDisk, LimitsEncodingAndMissingFiles) {
    VersionLoadContext context;
    context.max_bytes = 4;
    const std::string exact = write("exact.md", "abcd");
    auto loaded = load_revision_text(context, {VersionSource::Disk{exact}});
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->text, "abcd");
    EXPECT_EQ(loaded->source, (VersionSource{VersionSource::Disk{exact}}));

    // The file holds 14 bytes but the message says 5: the size reported is the limit plus one, not
    // the size of the file.
    EXPECT_EQ(message_of(load_revision_text(context, {VersionSource::Disk{write("big.md", "abcde-and-more")}})),
              "Version is 5 bytes; the limit is 4 bytes");

    // Byte positions count from zero: 'a' is byte 0, the invalid one byte 1.
    const std::string bad = write("bad.md", "a\xff");
    EXPECT_EQ(message_of(load_revision_text(context, {VersionSource::Disk{bad}})),
              "Cannot read " + bad + ": invalid UTF-8 sequence at byte 1");

    const std::string missing = (dir_ / "missing.md").string();
    EXPECT_EQ(message_of(load_revision_text(context, {VersionSource::Disk{missing}})),
              "Cannot read " + missing + ": No such file or directory");
}

// Runs git in a folder with the user's and the system's configuration off.
void git(const fs::path& dir, std::vector<std::string> args) {
    // The configuration is switched off by the variables LoadGit::SetUp sets, not here, so call
    // this from that fixture's tests.
    platform::os::ProcessOptions options;
    options.argv = {"git", "-C", dir.string()};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    auto result = platform::os::run_process(options);
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ(result->exit_code, 0) << result->stderr_text;
}

// Git loads against a real repository and against a scripted stand-in for
// git placed first on PATH.
class LoadGit : public TempFolder {
protected:
    void SetUp() override {
        // Must come first, since HOME below is set to the folder this creates.
        TempFolder::SetUp();
        ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
        ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
        ::setenv("HOME", dir_.c_str(), 1);
        // getenv returns null when PATH is unset, and a string must not be built from null.
        const char* path = std::getenv("PATH");
        saved_path_ = path ? path : "";
    }
    void TearDown() override {
        ::setenv("PATH", saved_path_.c_str(), 1);
        TempFolder::TearDown();
    }
    // Puts the script ahead of the saved PATH, not the current one, so repeated calls do not pile
    // up and a PATH emptied by a test is usable again; the script still finds tools such as sleep.
    void use_fake_git(const std::string& script) {
        write("bin/git", "#!/bin/sh\n" + script, true);
        ::setenv("PATH", ((dir_ / "bin").string() + ":" + saved_path_).c_str(), 1);
    }
    static VersionSource source(std::string worktree, std::string revision, std::string path) {
        return {VersionSource::Git{std::move(worktree), std::move(revision), std::move(path)}};
    }
    std::string saved_path_;
};

TEST_F(LoadGit, ReadsAFileAtARevision) {
    const fs::path repo = dir_ / "repo";
    fs::create_directories(repo / "docs");
    git(repo, {"init", "-q"});
    write("repo/docs/a.md", "first\r\n");
    git(repo, {"add", "."});
    // The identity is passed on the command line because no user configuration is read, and Git
    // refuses to commit without one.
    git(repo, {"-c", "user.name=T", "-c", "user.email=t@example.com", "commit", "-qm", "one"});
    // The working copy now differs from the commit, so getting "first" back shows that the text
    // came from the revision, with its CRLF intact.
    write("repo/docs/a.md", "second\n");

    VersionLoadContext context;
    context.max_bytes = 1024;
    auto loaded = load_revision_text(context, source(repo.string(), "HEAD", "./docs/a.md"));
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_EQ(loaded->text, "first\r\n");
    EXPECT_EQ(loaded->fingerprint, content_fingerprint("first\r\n"));

    auto missing = load_revision_text(context, source(repo.string(), "HEAD", "docs/none.md"));
    ASSERT_FALSE(missing);
    // Only the start is compared, as the rest of the message is Git's own wording.
    EXPECT_TRUE(missing.error().message().starts_with("Cannot read Git HEAD:docs/none.md: fatal:"))
        << missing.error().message();
}

TEST_F(LoadGit, RefusesRevisionsAndPathsBeforeRunningGit) {
    use_fake_git("echo ran > \"$HOME/ran\"\n");
    VersionLoadContext context;
    context.max_bytes = 100;
    EXPECT_EQ(message_of(load_revision_text(context, source(dir_, "  -p", "a.md"))),
              "Git revision must be nonempty and cannot start with '-': \"  -p\"");
    EXPECT_EQ(message_of(load_revision_text(context, source(dir_, "", "a.md"))),
              "Git revision must be nonempty and cannot start with '-': \"\"");
    EXPECT_EQ(message_of(load_revision_text(context, source(dir_, "HEAD", "../a.md"))),
              "Git path must be relative: ../a.md");
    // The script would have left this file in HOME; its absence shows that the refusals came
    // before any process was started.
    EXPECT_FALSE(fs::exists(dir_ / "ran"));
}

// The script picks its case by "$7", the object spec's place in the argument list checked below;
// an option added before it shifts that number. The folders named need not exist, as the script
// ignores -C.
TEST_F(LoadGit, ArgumentsEnvironmentAndOutputLimits) {
    // The stand-in records its arguments and environment, then prints the
    // number of bytes named by the object spec's path.
    use_fake_git(
        "printf '%s\\n' \"$@\" > \"$HOME/args\"\n"
        "echo \"$GIT_NO_LAZY_FETCH $GIT_OPTIONAL_LOCKS $GIT_TERMINAL_PROMPT\" > \"$HOME/env\"\n"
        "case \"$7\" in\n"
        "  *:four) printf abcd ;;\n"
        "  *:five) printf abcde; echo oops >&2; exit 1 ;;\n"
        "  *:bad) printf 'a\\377' ;;\n"
        "  *:quiet) exit 3 ;;\n"
        "  *:loud) printf '  \\n fatal: no such path \\n' >&2; exit 128 ;;\n"
        "esac\n");
    VersionLoadContext context;
    context.max_bytes = 4;
    auto four = load_revision_text(context, source("/w t", "HEAD", "four"));
    ASSERT_TRUE(four) << four.error().message();
    EXPECT_EQ(four->text, "abcd");
    std::ifstream args(dir_ / "args");
    std::string all((std::istreambuf_iterator<char>(args)), {});
    EXPECT_EQ(all, "-C\n/w t\n--no-pager\nshow\n--no-textconv\n--no-ext-diff\nHEAD:four\n--\n");
    std::ifstream env(dir_ / "env");
    std::string vars;
    std::getline(env, vars);
    EXPECT_EQ(vars, "1 0 0");

    // This run also exits with 1 and writes to stderr, yet the size limit is what gets reported.
    EXPECT_EQ(message_of(load_revision_text(context, source("/w", "HEAD", "five"))),
              "Version is 5 bytes; the limit is 4 bytes");
    EXPECT_EQ(message_of(load_revision_text(context, source("/w", "HEAD", "bad"))),
              "Cannot read Git HEAD:bad: invalid UTF-8 sequence at byte 1");
    EXPECT_EQ(message_of(load_revision_text(context, source("/w", "HEAD", "quiet"))), "Cannot read Git HEAD:quiet: ");
    // Blank lines and spaces around Git's stderr text are trimmed.
    EXPECT_EQ(message_of(load_revision_text(context, source("/w", "v1", "loud"))),
              "Cannot read Git v1:loud: fatal: no such path");
}

TEST_F(LoadGit, MissingGitAndTimeout) {
    ::setenv("PATH", (dir_ / "empty").c_str(), 1);
    VersionLoadContext context;
    context.max_bytes = 4;
    const std::string missing = message_of(load_revision_text(context, source("/w", "HEAD", "a.md")));
    EXPECT_TRUE(missing.starts_with("Cannot read Git HEAD:a.md: ")) << missing;
    // The system's wording is left open, but some detail must follow the prefix.
    EXPECT_GT(missing.size(), std::string("Cannot read Git HEAD:a.md: ").size());

    // "$$" is the process id of the shell running the loop, which never ends by itself. Its first
    // line is already 5 bytes against a limit of 4, but the timeout is the error expected.
    use_fake_git("echo $$ > \"$HOME/pid\"\nwhile :; do echo more; sleep 0.1; done\n");
    EXPECT_EQ(message_of(load_revision_text(context, source("/w", "HEAD", "a.md"))),
              "Cannot read Git HEAD:a.md: Git read timed out");
    std::ifstream pid_file(dir_ / "pid");
    std::int64_t pid = 0;
    pid_file >> pid;
    // The id stays 0 if the script never wrote it, which would make the next check meaningless.
    ASSERT_GT(pid, 0);
    // By the time the load returns, the timed-out process must be gone, not merely abandoned.
    EXPECT_FALSE(platform::os::is_process_running(pid));
}

}  // namespace
}  // namespace document_versions
