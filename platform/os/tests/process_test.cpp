/*
 * Runs real child processes, mostly small shell scripts, and checks what the process functions
 * report about them. The run_process() tests look at captured output, input, limits and start
 * errors. Two of the run_in_terminal() tests fork a caller of their own first, so that the signals
 * and terminal modes under test act on that caller and not on the test runner. Where something
 * happens in another process at an unknown moment, the tests poll with a time limit instead of
 * sleeping for a fixed time.
 */
#include "platform/os/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace platform::os {
namespace {

// The shell is used here only as a convenient test program.
ProcessOptions shell(const std::string& script) {
    ProcessOptions options;
    // The last "sh" becomes $0 of the script, so whatever a test appends to argv arrives as $1, $2
    // and so on.
    options.argv = {"/bin/sh", "-c", script, "sh"};
    return options;
}

TEST(RunProcess, CapturesOutputAndExitStatus) {
    struct Case {
        std::string script;
        int exit_code;
        std::string out;
        std::string err;
    };
    // The output with a NUL inside needs an explicit length of 3; built from the bare literal, the
    // expected string would end after "a". 255 is the largest status a child can hand back by
    // exiting.
    const Case cases[] = {
        {"printf hello", 0, "hello", ""},
        {"printf oops >&2; exit 3", 3, "", "oops"},
        {"printf 'a\\0b'; printf x >&2", 0, std::string("a\0b", 3), "x"},
        {"exit 255", 255, "", ""},
    };
    for (const auto& c : cases) {
        auto result = run_process(shell(c.script));
        // The streamed message is evaluated only when the assertion fails, so error() is not
        // called on a result that holds a value.
        ASSERT_TRUE(result.has_value()) << c.script << ": " << result.error();
        EXPECT_EQ(result->exit_code, c.exit_code) << c.script;
        EXPECT_FALSE(result->signal.has_value());
        EXPECT_EQ(result->stdout_text, c.out) << c.script;
        EXPECT_EQ(result->stderr_text, c.err) << c.script;
        EXPECT_FALSE(result->timed_out);
    }
}

TEST(RunProcess, ArgumentsReachTheProgramUnchanged) {
    ProcessOptions options = shell("for a in \"$@\"; do printf '[%s]' \"$a\"; done");
    // Each of these would change if a shell parsed the list again: by substitution, by splitting
    // at the space, or by running a second command. The empty argument must still arrive, which
    // shows as the final "[]".
    options.argv.insert(options.argv.end(), {"$(echo no)", "a b", "-x", "; rm -rf /", ""});
    auto result = run_process(options);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->stdout_text, "[$(echo no)][a b][-x][; rm -rf /][]");
}

TEST(RunProcess, FeedsStandardInput) {
    // One MiB is more than a pipe holds by default, so cat blocks on its output before it has read
    // all its input. run_process() therefore has to write and read in turns; writing everything
    // first would leave both sides waiting.
    std::string big(1 << 20, 'z');
    for (const std::string& input : {std::string("line1\nline2"), std::string(), big}) {
        ProcessOptions options;
        options.argv = {"cat"};
        options.stdin_data = input;
        auto result = run_process(options);
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(result->stdout_text.size(), input.size());
        EXPECT_EQ(result->stdout_text, input);
    }
}

TEST(RunProcess, StandardInputIsEmptyWhenNotGiven) {
    // cat returns here only because its input is at end of file from the start. With an inherited
    // terminal it would wait for typing, and "done" would not appear.
    auto result = run_process(shell("cat; printf done"));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->stdout_text, "done");
}

TEST(RunProcess, ChildThatStopsReadingDoesNotHurtTheCaller) {
    ProcessOptions options = shell("exit 0");
    // The child exits without reading and 4 MiB cannot fit in the pipe, so the write is bound to
    // fail. Such a write raises SIGPIPE, whose default action would end the calling process; the
    // run must count as a success instead.
    options.stdin_data = std::string(4 << 20, 'x');
    auto result = run_process(options);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->exit_code, 0);
}

TEST(RunProcess, EnvironmentSetAndUnset) {
    ::setenv("NUV_PROCESS_TEST_KEEP", "kept", 1);
    ::setenv("NUV_PROCESS_TEST_DROP", "dropped", 1);
    // ${NAME-unset} prints "unset" only for a variable that does not exist. One that was merely
    // blanked would print nothing, so the two outcomes can be told apart.
    ProcessOptions options = shell("printf '%s|%s|%s' \"$NUV_PROCESS_TEST_KEEP\" \"${NUV_PROCESS_TEST_DROP-unset}\" \"$NUV_X\"");
    // The value contains "=" itself: only the first "=" in an environment entry separates the name
    // from the value.
    options.set_env = {{"NUV_X", "a=b c"}};
    options.unset_env = {"NUV_PROCESS_TEST_DROP"};
    auto result = run_process(options);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->stdout_text, "kept|unset|a=b c");
}

TEST(RunProcess, WorkingDirectory) {
    ProcessOptions options;
    options.argv = {"pwd"};
    options.working_directory = "/";
    auto result = run_process(options);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->stdout_text, "/\n");
}

TEST(RunProcess, TimeoutKillsTheChildAndItsGroup) {
    // The background sleep inherits standard output. If only the shell were killed, that sleep
    // would hold the pipe open and a reader waiting for end of file would wait up to 30 seconds,
    // hence the kill of the whole group.
    ProcessOptions options = shell("sleep 30 & sleep 30; printf late");
    options.timeout = std::chrono::milliseconds(200);
    auto result = run_process(options);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_TRUE(result->timed_out);
    // A child ended by a signal has no exit code, so exactly one of the two fields is filled.
    EXPECT_FALSE(result->exit_code.has_value());
    EXPECT_EQ(result->signal, SIGKILL);
    EXPECT_EQ(result->stdout_text, "");
}

TEST(RunProcess, TimeoutAppliesAfterOutputIsClosed) {
    // Both output pipes reach end of file at once while the child lives on, so the time limit must
    // also cover the wait for its exit and not just the reading.
    ProcessOptions options = shell("exec >&- 2>&-; sleep 30");
    options.timeout = std::chrono::milliseconds(200);
    auto result = run_process(options);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_TRUE(result->timed_out);
}

TEST(RunProcess, OutputCapStopsTheChild) {
    // The loop has no end, so the call returns only if reaching the cap stops the child. The text
    // must be cut to exactly 1000 bytes, even when one read brings more than the room left.
    ProcessOptions options = shell("while :; do printf 0123456789; done");
    options.max_output_bytes = 1000;
    auto result = run_process(options);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_TRUE(result->output_truncated);
    EXPECT_EQ(result->stdout_text.size(), 1000u);
}

TEST(RunProcess, SignalEndsChild) {
    // $$ is the shell's own process number. The result names the signal itself and not the 128 +
    // 15 = 143 that a shell would report for it.
    auto result = run_process(shell("kill -TERM $$"));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_FALSE(result->exit_code.has_value());
    EXPECT_EQ(result->signal, SIGTERM);
}

TEST(RunProcess, ErrorsAreReported) {
    struct Case {
        std::vector<std::string> argv;
        std::vector<std::pair<std::string, std::string>> set_env;
        std::string error;
    };
    // The last two rows hold values the system interface would misread: "A=B" with the value "x"
    // would become the variable A with the value "B=x", and an argument with a NUL inside would
    // arrive as just "a".
    const Case cases[] = {
        {{}, {}, "No program was given to run."},
        {{"nuv-no-such-program-xyz"}, {}, "The program \"nuv-no-such-program-xyz\" was not found."},
        {{"/nonexistent/prog"}, {}, "The program \"/nonexistent/prog\" was not found."},
        {{"true"}, {{"A=B", "x"}}, "The environment variable name \"A=B\" is not valid."},
        {{"true", std::string("a\0b", 3)}, {}, "A program argument contains a NUL character."},
    };
    for (const auto& c : cases) {
        ProcessOptions options;
        options.argv = c.argv;
        options.set_env = c.set_env;
        auto result = run_process(options);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
    }
    ProcessOptions bad_dir;
    bad_dir.argv = {"true"};
    bad_dir.working_directory = "/nonexistent-folder-for-test";
    EXPECT_FALSE(run_process(bad_dir).has_value());
}

TEST(RunProcess, NoDescriptorsLeakIntoTheChild) {
    // The descriptor is moved to a fixed number so that the script can name it. A dup2() copy has
    // no close-on-exec flag, so it stays open in the child unless run_process() sees to it.
    int source = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(source, 0);
    ASSERT_EQ(::dup2(source, 50), 50);  // deliberately inheritable
    ::close(source);
    auto result = run_process(shell("if [ -e /dev/fd/50 ]; then printf leaked; else printf clean; fi"));
    ::close(50);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->stdout_text, "clean");
}

TEST(RunProcess, ProgramIsLookedUpOnTheChildPath) {
    ProcessOptions options;
    options.argv = {"true"};
    // The program is on the test's own PATH but not on the one given to the child, so the start
    // fails only if the child's PATH is the one searched.
    options.set_env = {{"PATH", "/nonexistent"}};
    auto result = run_process(options);
    ASSERT_FALSE(result.has_value());
}

// True once the process no longer exists or is only a zombie waiting for a
// parent that will not reap it.
bool process_gone(pid_t pid) {
    // Signal 0 delivers nothing and only checks the target. Other errors, such as a lack of
    // permission, mean that the process exists.
    if (::kill(pid, 0) != 0) return errno == ESRCH;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The line reads "12 (sh) Z ..." and the name in parentheses may itself contain spaces or ")",
    // so the search runs from the end. Here ")" is at index 6 and the state letter at index 8.
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Tests the condition before looking at the clock, so it runs at least once even with a limit of
// zero. It is not called again after returning true, which matters for conditions that collect a
// child. The steady clock keeps changes of the system time out of the limit.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(RunInTerminal, InterruptEndsTheCallerAndTheChild) {
    // mkstemp() writes the final name over the X characters, so this must be a writable array.
    char pid_file[] = "/tmp/nuv-terminal-test-XXXXXX";
    int fd = ::mkstemp(pid_file);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // The caller is a job of its own, as a shell starts it; Ctrl+C signals
    // that job's whole process group.
    pid_t caller = ::fork();
    ASSERT_GE(caller, 0);
    // Parent and child both call setpgid(), because either may run first and the group has to
    // exist before the parent signals it.
    if (caller == 0) {
        ::setpgid(0, 0);
        // exec replaces the shell without changing its process number, so the number written to
        // the file is that of the sleep itself.
        ProcessOptions options = shell("echo $$ > \"$1\"; exec sleep 30");
        options.argv.push_back(pid_file);
        auto result = run_in_terminal(options);
        ::_exit(result ? 0 : 3);
    }
    ::setpgid(caller, caller);
    pid_t child = 0;
    // The file is empty until the shell has written to it; the extraction then fails and the
    // polling goes on.
    ASSERT_TRUE(wait_until(
        [&] {
            std::ifstream in(pid_file);
            return static_cast<bool>(in >> child) && child > 0;
        },
        std::chrono::seconds(10)));
    ::unlink(pid_file);
    ::kill(-caller, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(caller, &status, 0), caller);
    // The caller must end by the signal, not by an ordinary exit, because that is how a parent
    // shell learns that the command was interrupted.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    // The sleep is a child of the caller and not of this test, so waitpid() cannot be used for it.
    // It is looked up by number instead.
    const bool child_gone = wait_until([&] { return process_gone(child); }, std::chrono::seconds(5));
    EXPECT_TRUE(child_gone);
    if (!child_gone) ::kill(child, SIGKILL);
}

TEST(RunInTerminal, WritesToTheTerminalEvenWhenBackgroundWritesStop) {
    int master = -1;
    // The child gets a session of its own with the new terminal as its controlling terminal and as
    // its standard input, output and error.
    pid_t caller = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        termios mode {};
        ::tcgetattr(0, &mode);
        // With TOSTOP set, a write from a background process group stops the writer with SIGTTOU.
        // The text gets through only if the command may write as part of the foreground group.
        mode.c_lflag |= TOSTOP;
        ::tcsetattr(0, TCSANOW, &mode);
        auto result = run_in_terminal(shell("printf through-the-terminal"));
        ::_exit(result && result->exit_code == 0 ? 0 : 3);
    }
    std::string seen;
    int status = 0;
    bool ended = wait_until(
        [&] {
            pollfd p{master, POLLIN, 0};
            char buffer[256];
            // A poll with no wait takes whatever is there and returns, so the loop around it can
            // go on to check whether the caller has ended.
            while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
                ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n <= 0) break;
                seen.append(buffer, static_cast<std::size_t>(n));
            }
            return ::waitpid(caller, &status, WNOHANG) == caller;
        },
        std::chrono::seconds(5));
    // A stopped caller is not reported by waitpid() with these flags, so it shows up as a timeout.
    // SIGKILL also ends stopped processes, and the wait then collects the caller.
    if (!ended) {
        ::kill(-caller, SIGKILL);
        ::waitpid(caller, &status, 0);
    }
    ::close(master);
    ASSERT_TRUE(ended) << "the command stopped on the terminal";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(seen.find("through-the-terminal"), std::string::npos) << seen;
}

TEST(RunInTerminal, ReportsExitStatusAndStartFailures) {
    auto result = run_in_terminal(shell("exit 4"));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->exit_code, 4);
    ProcessOptions missing;
    missing.argv = {"nuv-no-such-program-xyz"};
    // A program that cannot be started is an error with a message, not a result with an exit code
    // such as the shell's 127.
    auto failed = run_in_terminal(missing);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "The program \"nuv-no-such-program-xyz\" was not found.");
}

TEST(FindProgram, FindsOnPathOnly) {
    auto sh = find_program("sh");
    ASSERT_TRUE(sh.has_value());
    EXPECT_EQ(sh->front(), '/');
    EXPECT_FALSE(find_program("nuv-no-such-program-xyz").has_value());
    EXPECT_FALSE(find_program("").has_value());
    // A name with a slash is not searched for on PATH and comes back as given.
    EXPECT_EQ(find_program("/bin/sh"), std::optional<std::string>("/bin/sh"));
}

TEST(ProcessRunning, OwnAndMissingProcesses) {
    EXPECT_TRUE(is_process_running(::getpid()));
    EXPECT_TRUE(is_process_running(1));  // exists even when not ours to signal
    // To kill(), 0 means the caller's own group and -1 every process it may signal, so neither may
    // be taken for a process number.
    EXPECT_FALSE(is_process_running(0));
    EXPECT_FALSE(is_process_running(-1));
    // The low 32 bits of this number are all zero. Narrowed to a 32-bit pid_t it would turn into
    // 0, so the range has to be checked first.
    EXPECT_FALSE(is_process_running(std::int64_t{1} << 40));
}

TEST(ProcessRunning, AnEndedChildNotYetCollectedIsNotRunning) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    // Until it is waited for, the ended child stays in the process table.
    bool ended = false;
    // At most 500 rounds of 10 ms, about five seconds, for a child that exits at once.
    for (int i = 0; i < 500 && !ended; ++i) {
        ended = !is_process_running(child);
        if (!ended) ::usleep(10'000);
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(::kill(child, 0), 0);  // still there, a zombie
    int status = 0;
    ::waitpid(child, &status, 0);
}

TEST(SpawnDetached, StartsAndIsReaped) {
    ProcessOptions options = shell("sleep 0.1");
    auto pid = spawn_detached(options);
    ASSERT_TRUE(pid.has_value()) << pid.error();
    EXPECT_GT(*pid, 0);
    // Once it ends it is reaped in the background and no longer counts as running.
    bool ended = false;
    for (int i = 0; i < 500 && !ended; ++i) {
        // Nothing in this test waits for the child, so a change to "not running" has to come from
        // the library's side.
        ended = !is_process_running(*pid);
        if (!ended) ::usleep(10'000);
    }
    EXPECT_TRUE(ended);
    ProcessOptions missing;
    missing.argv = {"nuv-no-such-program-xyz"};
    // Even a detached start reports a missing program to the caller instead of returning a process
    // number.
    EXPECT_FALSE(spawn_detached(missing).has_value());
}

}  // namespace
}  // namespace platform::os
