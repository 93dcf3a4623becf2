/*
 * Starts child processes through posix_spawn and answers questions about programs and running
 * processes. Each launcher fills a ChildStreams and hands it to spawn with a Grouping; spawn
 * checks the options, builds the environment, looks the program up in it and returns a process id.
 * The launchers then differ in the wait: one pumps pipes under a deadline, one blocks, one leaves
 * the wait to a thread. A pid stays reserved until its child is collected, so signals must be sent
 * before that point. The process queries take their answers from /proc.
 */
#include "platform/os/process.h"

#include "platform/os/files.h"

#include <cerrno>
#include <cstdio>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <cstdlib>
#include <sstream>
#include <string_view>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program; child_environment walks the array up to its null
// pointer.
extern char** environ;

namespace platform::os {
namespace {

// Sole owner of one descriptor, with -1 for none. A move leaves -1 behind, so a descriptor is
// closed once however often its owner changes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        // Without this test a self-move would close the descriptor and lose it.
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // May be called repeatedly. run_process also uses it to tell the other side of a pipe that the
    // stream has ended.
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Fd read_end;
    Fd write_end;
};

std::expected<Pipe, std::string> make_pipe() {
    int fds[2];
    // Close-on-exec keeps a child started at the same moment by another thread from inheriting a
    // write end, which would hold back end of file. The copies that dup2 makes in the intended
    // child do not carry the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return std::unexpected(std::string("Could not create a pipe: ") + std::strerror(errno) + ".");
    }
    return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// The flag belongs to the open file description. The two ends of a pipe have separate ones, so the
// child's end stays blocking.
void set_nonblocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// System calls stop at the first NUL, so a string that holds one would be cut short without an
// error.
bool has_nul(const std::string& s) { return s.find('\0') != std::string::npos; }

bool is_executable_file(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    // A folder also passes an X_OK test when it may be searched, so only regular files count. stat
    // follows links, so a link to a program is accepted.
    if (!S_ISREG(st.st_mode)) return false;
    return ::access(path.c_str(), X_OK) == 0;
}

std::string default_search_path() {
    // With no buffer, confstr returns the size it needs including the closing NUL; 0 means there
    // is no value.
    std::size_t n = ::confstr(_CS_PATH, nullptr, 0);
    if (n == 0) return "/bin:/usr/bin";
    std::string value(n, '\0');
    ::confstr(_CS_PATH, value.data(), n);
    // Drops the closing NUL: for "/bin:/usr/bin" n is 14 and the string keeps 13 characters.
    value.resize(n - 1);
    return value;
}

// Tries the folders in order and returns the first match, so an earlier folder hides a later one.
// An empty list finds nothing.
std::optional<std::string> search_path(const std::string& name, const std::string& path_value) {
    std::size_t start = 0;
    while (start <= path_value.size()) {
        std::size_t end = path_value.find(':', start);
        if (end == std::string::npos) end = path_value.size();
        std::string dir = path_value.substr(start, end - start);
        // Empty and relative entries would search the current folder; they are skipped.
        if (!dir.empty() && dir.front() == '/') {
            std::string candidate = dir;
            if (candidate.back() != '/') candidate += '/';
            candidate += name;
            if (is_executable_file(candidate)) return candidate;
        }
        // Steps over the colon. With "/bin:/usr/bin" start goes 0, 5, 14, and 14 is past the size
        // of 13, which ends the loop.
        start = end + 1;
    }
    return std::nullopt;
}

// The child's environment: the caller's, minus the removed names, with the
// set names replaced.
std::expected<std::vector<std::string>, std::string> child_environment(const ProcessOptions& options) {
    // Entries are stored as "name=value" and split at the first "=", so a name "A=B" with value
    // "1" would be read back as "A" with value "B=1".
    for (const auto& [name, value] : options.set_env) {
        if (name.empty() || name.find('=') != std::string::npos || has_nul(name) || has_nul(value)) {
            return std::unexpected("The environment variable name \"" + name + "\" is not valid.");
        }
    }
    for (const auto& name : options.unset_env) {
        if (name.empty() || name.find('=') != std::string::npos || has_nul(name)) {
            return std::unexpected("The environment variable name \"" + name + "\" is not valid.");
        }
    }
    // An entry without "=" is compared as a whole, because substr accepts npos as its length.
    auto overridden = [&](std::string_view entry) {
        std::string_view name = entry.substr(0, entry.find('='));
        for (const auto& unset : options.unset_env) {
            if (unset == name) return true;
        }
        for (const auto& set : options.set_env) {
            if (set.first == name) return true;
        }
        return false;
    };
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        if (!overridden(*e)) env.emplace_back(*e);
    }
    // Removal wins: a name in both lists does not reach the child.
    for (const auto& [name, value] : options.set_env) {
        bool removed = false;
        for (const auto& unset : options.unset_env) removed = removed || unset == name;
        if (!removed) env.push_back(name + "=" + value);
    }
    return env;
}

std::optional<std::string> env_value(const std::vector<std::string>& env, std::string_view name) {
    for (const auto& entry : env) {
        // The "=" must follow the name directly, so "PATH" does not match "PATHEXT=x". The size
        // test comes first and keeps the index in range. "PATH=" gives an empty string, not an
        // absent value.
        if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=') {
            return entry.substr(name.size() + 1);
        }
    }
    return std::nullopt;
}

std::expected<std::string, std::string> resolve_program(const std::string& program,
                                                        const std::vector<std::string>& env) {
    if (program.empty() || has_nul(program)) {
        return std::unexpected(std::string("No program was given to run."));
    }
    // As in a shell, a name with a slash is a path and skips the search.
    if (program.find('/') != std::string::npos) {
        if (!is_executable_file(program)) {
            return std::unexpected("The program \"" + program + "\" was not found.");
        }
        return program;
    }
    // The child's PATH decides, so a PATH in set_env affects which program runs. The system
    // default applies only when PATH is absent; an empty PATH finds nothing.
    auto path_value = env_value(env, "PATH");
    auto found = search_path(program, path_value ? *path_value : default_search_path());
    if (!found) return std::unexpected("The program \"" + program + "\" was not found.");
    return *found;
}

// Ties both spawn structures to a scope, so each way out of spawn releases them. Copying is barred
// because two copies would release the same memory.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Inherit adds no action, so the child gets this process's descriptor; Null opens /dev/null; Fd
// copies a given descriptor.
enum class StreamMode { Inherit, Null, Fd };

// The descriptors are borrowed and read only in Fd mode; their owner must keep them open until
// spawn returns. By default the child reads nothing and shares this process's output.
struct ChildStreams {
    StreamMode in = StreamMode::Null;
    int in_fd = -1;
    StreamMode out = StreamMode::Inherit;
    int out_fd = -1;
    StreamMode err = StreamMode::Inherit;
    int err_fd = -1;
};

void add_stream(posix_spawn_file_actions_t* actions, StreamMode mode, int fd, int target, int open_flags) {
    if (mode == StreamMode::Null) {
        posix_spawn_file_actions_addopen(actions, target, "/dev/null", open_flags, 0);
    } else if (mode == StreamMode::Fd) {
        posix_spawn_file_actions_adddup2(actions, fd, target);
    }
}

// Where the child runs: a process group of its own, a session of its own,
// or the caller's group (a command of the terminal).
enum class Grouping { OwnGroup, OwnSession, CallerGroup };

// Starts the child with default signal handling (in the caller's group the
// interrupt, quit, hang-up and terminate signals keep the caller's
// disposition), an empty signal mask and no descriptors beyond 0, 1 and 2.
std::expected<pid_t, std::string> spawn(const ProcessOptions& options, const ChildStreams& streams, Grouping grouping) {
    // Must come first: argv.front() is used below and in the callers' error messages.
    if (options.argv.empty()) return std::unexpected(std::string("No program was given to run."));
    for (const auto& arg : options.argv) {
        if (has_nul(arg)) return std::unexpected(std::string("A program argument contains a NUL character."));
    }
    if (options.working_directory && (options.working_directory->empty() || has_nul(*options.working_directory))) {
        return std::unexpected(std::string("The working folder is not valid."));
    }
    // Built before the program lookup, which needs the child's PATH.
    auto env = child_environment(options);
    if (!env) return std::unexpected(env.error());
    auto program = resolve_program(options.argv.front(), *env);
    if (!program) return std::unexpected(program.error());

    SpawnSetup setup;
    // The child carries out these actions in the order they are added: streams, then working
    // folder, then closing.
    add_stream(&setup.actions, streams.in, streams.in_fd, 0, O_RDONLY);
    add_stream(&setup.actions, streams.out, streams.out_fd, 1, O_WRONLY);
    add_stream(&setup.actions, streams.err, streams.err_fd, 2, O_WRONLY);
    if (options.working_directory) {
        posix_spawn_file_actions_addchdir_np(&setup.actions, options.working_directory->c_str());
    }
    // Has to stay last: the pipe ends copied above normally have numbers from 3 up and must be
    // open until dup2 has run.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

    // A signal mask survives exec, so signals blocked in the calling thread would otherwise stay
    // blocked in the child.
    sigset_t empty_mask;
    sigemptyset(&empty_mask);
    sigset_t defaults;
    sigemptyset(&defaults);
    // exec resets handlers but leaves ignored signals ignored. If this process ignores SIGPIPE,
    // the child would too, and would get EPIPE instead of ending when its reader goes away.
    for (int sig : {SIGPIPE, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM, SIGXFSZ}) sigaddset(&defaults, sig);
    // In the caller's group these are left alone, so a hang-up ignored under nohup stays ignored
    // in the child.
    if (grouping != Grouping::CallerGroup) {
        for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
    }
    posix_spawnattr_setsigmask(&setup.attr, &empty_mask);
    posix_spawnattr_setsigdefault(&setup.attr, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (grouping == Grouping::OwnSession) {
        flags |= POSIX_SPAWN_SETSID;
    } else if (grouping == Grouping::OwnGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        // Zero makes the child's own pid the group id, which is what lets kill_group address the
        // group as -pid.
        posix_spawnattr_setpgroup(&setup.attr, 0);
    }
    posix_spawnattr_setflags(&setup.attr, flags);

    // Both arrays only point into options.argv and env, which must stay unchanged until
    // posix_spawn returns. Each ends with a null pointer.
    std::vector<char*> argv;
    argv.reserve(options.argv.size() + 1);
    for (const auto& arg : options.argv) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(env->size() + 1);
    for (auto& entry : *env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    // The resolved path is executed, while the child sees argv[0] as the caller wrote it. The
    // error is the return value, not errno.
    int rc = ::posix_spawn(&pid, program->c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
    if (rc != 0) {
        return std::unexpected("The program \"" + options.argv.front() + "\" could not be started: " +
                               std::strerror(rc) + ".");
    }
    return pid;
}

// Writes to the child's standard input without letting a closed pipe
// raise SIGPIPE in this process.
ssize_t write_without_sigpipe(int fd, const char* data, std::size_t size) {
    // The SIGPIPE of a failed write goes to the writing thread, so blocking it in this thread
    // leaves it pending, where it can be taken back before the old mask returns.
    sigset_t pipe_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    // A SIGPIPE that was pending before the write is not ours to remove.
    bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t old_mask;
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_mask);
    ssize_t n = ::write(fd, data, size);
    int saved = errno;
    if (n < 0 && saved == EPIPE && !was_pending) {
        struct timespec zero {};
        // Takes the pending signal without waiting; only an interruption by another signal repeats
        // the call.
        while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    // The caller tells a full pipe from a closed one by errno, which the calls after write may
    // have changed.
    errno = saved;
    return n;
}

// A negative pid names the whole group, so helpers started by the child end too. Call it before
// the child is collected; afterwards the number may belong to another process.
void kill_group(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
}

// The child's wait status; absent when it cannot be collected (for example
// when SIGCHLD is ignored and the system reaped the child itself).
std::optional<int> wait_blocking(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::nullopt;
    }
    return status;
}

// Sets either the exit code or the signal: on Linux a raw status of 256 is exit code 1, and a raw
// status of 9 is signal 9.
void record_status(int status, ProcessResult& result) {
    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
}

}  // namespace

// Feeds input and collects output in one poll loop. Writing all input first could lock up: the
// child blocks on a full output pipe while this process blocks on a full input pipe.
std::expected<ProcessResult, std::string> run_process(const ProcessOptions& options) {
    ChildStreams streams;
    Pipe in_pipe;
    Pipe out_pipe;
    Pipe err_pipe;
    if (options.stdin_data) {
        auto p = make_pipe();
        if (!p) return std::unexpected(p.error());
        in_pipe = std::move(*p);
        streams.in = StreamMode::Fd;
        streams.in_fd = in_pipe.read_end.get();
    }
    if (options.capture_stdout) {
        auto p = make_pipe();
        if (!p) return std::unexpected(p.error());
        out_pipe = std::move(*p);
        streams.out = StreamMode::Fd;
        streams.out_fd = out_pipe.write_end.get();
    }
    if (options.capture_stderr) {
        auto p = make_pipe();
        if (!p) return std::unexpected(p.error());
        err_pipe = std::move(*p);
        streams.err = StreamMode::Fd;
        streams.err_fd = err_pipe.write_end.get();
    }

    auto spawned = spawn(options, streams, Grouping::OwnGroup);
    if (!spawned) return std::unexpected(spawned.error());
    const pid_t pid = *spawned;

    // The parent keeps only its own ends.
    in_pipe.read_end.reset();
    // While this process holds a write end, read would not report end of file, even after the
    // child has ended.
    out_pipe.write_end.reset();
    err_pipe.write_end.reset();
    Fd in_fd = std::move(in_pipe.write_end);
    Fd out_fd = std::move(out_pipe.read_end);
    Fd err_fd = std::move(err_pipe.read_end);
    // POLLOUT promises only some room, so a large write to a blocking pipe could stall the loop
    // past the deadline.
    for (const Fd* fd : {&in_fd, &out_fd, &err_fd}) {
        if (fd->valid()) set_nonblocking(fd->get());
    }

    ProcessResult result;
    std::size_t written = 0;
    const std::string empty_input;
    const std::string& input = options.stdin_data ? *options.stdin_data : empty_input;
    // With nothing to write, closing at once gives the child its end of input; the loop closes
    // this pipe only after writing bytes or on an error.
    if (in_fd.valid() && input.empty()) in_fd.reset();

    using Clock = std::chrono::steady_clock;
    const bool has_deadline = options.timeout.has_value();
    const Clock::time_point deadline_at = Clock::now() + (has_deadline ? *options.timeout : std::chrono::milliseconds(0));
    bool killed = false;
    char buffer[65536];

    // Speaks poll's language: -1 waits without limit, 0 means the time is up. Parts of a
    // millisecond are cut off, so 0.9 ms left already counts as expired.
    auto remaining_ms = [&]() -> int {
        if (!has_deadline) return -1;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_at - Clock::now()).count();
        if (left <= 0) return 0;
        return left > INT_MAX ? INT_MAX : static_cast<int>(left);
    };

    while (!killed && (in_fd.valid() || out_fd.valid() || err_fd.valid())) {
        pollfd fds[3];
        // Runs parallel to fds: closed streams are left out, so a position alone does not tell
        // which stream it is.
        Fd* owners[3];
        nfds_t count = 0;
        if (in_fd.valid()) {
            fds[count] = pollfd{in_fd.get(), POLLOUT, 0};
            owners[count++] = &in_fd;
        }
        if (out_fd.valid()) {
            fds[count] = pollfd{out_fd.get(), POLLIN, 0};
            owners[count++] = &out_fd;
        }
        if (err_fd.valid()) {
            fds[count] = pollfd{err_fd.get(), POLLIN, 0};
            owners[count++] = &err_fd;
        }
        int wait_ms = remaining_ms();
        // When poll runs out of time it returns 0, no entry is handled, and the next round ends
        // here.
        if (has_deadline && wait_ms == 0) {
            result.timed_out = true;
            kill_group(pid);
            killed = true;
            break;
        }
        int ready = ::poll(fds, count, wait_ms);
        if (ready < 0) {
            // Starting the round again also recomputes the time left, so interruptions do not
            // extend the deadline.
            if (errno == EINTR) continue;
            kill_group(pid);
            killed = true;
            break;
        }
        for (nfds_t i = 0; i < count && !killed; ++i) {
            // Hang-up and error flags count as well; the read or write that follows reports the
            // cause and closes the stream.
            if (fds[i].revents == 0) continue;
            Fd& owner = *owners[i];
            if (&owner == &in_fd) {
                // Writes may be partial: of 100000 bytes a pipe may take 65536, and the next round
                // offers the remaining 34464.
                ssize_t n = write_without_sigpipe(in_fd.get(), input.data() + written, input.size() - written);
                if (n > 0) {
                    written += static_cast<std::size_t>(n);
                    if (written == input.size()) in_fd.reset();
                } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    // The child stopped reading; what it did read is what it gets.
                    in_fd.reset();
                }
                continue;
            }
            std::string& sink = (&owner == &out_fd) ? result.stdout_text : result.stderr_text;
            ssize_t n = ::read(owner.get(), buffer, sizeof buffer);
            if (n > 0) {
                sink.append(buffer, static_cast<std::size_t>(n));
                // The limit applies to each stream separately, and exactly reaching it is allowed.
                // With a limit of 10, 8 bytes held and 5 read make 13, which is cut to 10 and ends
                // the child.
                if (sink.size() > options.max_output_bytes) {
                    sink.resize(options.max_output_bytes);
                    result.output_truncated = true;
                    kill_group(pid);
                    killed = true;
                }
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                // Reached at end of file or on a lasting error; closing takes the stream out of
                // the next round.
                owner.reset();
            }
        }
    }
    in_fd.reset();
    out_fd.reset();
    err_fd.reset();

    std::optional<int> status;
    // After SIGKILL, or without a deadline, there is no time limit left to watch, so a plain wait
    // will do.
    if (killed || !has_deadline) {
        status = wait_blocking(pid);
    } else {
        // The streams are closed but the child may still run: honour the timeout.
        for (;;) {
            int raw = 0;
            // WNOHANG returns 0 while the child still runs, and the loop goes on to the deadline
            // test.
            pid_t done = ::waitpid(pid, &raw, WNOHANG);
            if (done == pid) {
                status = raw;
                break;
            }
            // For example ECHILD when the system reaped the child itself; status stays empty and
            // becomes the error below.
            if (done < 0 && errno != EINTR) break;
            if (remaining_ms() == 0) {
                result.timed_out = true;
                kill_group(pid);
                status = wait_blocking(pid);
                break;
            }
            // Two milliseconds between checks bounds the delay in noticing the end without keeping
            // a processor busy.
            struct timespec nap {0, 2'000'000};
            ::nanosleep(&nap, nullptr);
        }
    }
    if (!status) {
        return std::unexpected("The exit status of \"" + options.argv.front() + "\" could not be read.");
    }
    record_status(*status, result);
    return result;
}

// Sharing the caller's group keeps the child in the terminal's foreground, so it can read the
// keyboard and Ctrl-C reaches it. Of the options, only the arguments, environment and working
// folder take effect; there is no deadline and no captured text.
std::expected<ProcessResult, std::string> run_in_terminal(const ProcessOptions& options) {
    ChildStreams streams;
    streams.in = StreamMode::Inherit;
    auto spawned = spawn(options, streams, Grouping::CallerGroup);
    if (!spawned) return std::unexpected(spawned.error());
    auto status = wait_blocking(*spawned);
    if (!status) {
        return std::unexpected("The exit status of \"" + options.argv.front() + "\" could not be read.");
    }
    ProcessResult result;
    record_status(*status, result);
    return result;
}

// No pipes are made: a capture flag here sends that stream to /dev/null. The new session separates
// the child from the caller's terminal. The waiting thread holds its own copy of the pid because
// it outlives this call.
std::expected<std::int64_t, std::string> spawn_detached(const ProcessOptions& options) {
    ChildStreams streams;
    streams.in = StreamMode::Null;
    streams.out = options.capture_stdout ? StreamMode::Null : StreamMode::Inherit;
    streams.err = options.capture_stderr ? StreamMode::Null : StreamMode::Inherit;
    auto spawned = spawn(options, streams, Grouping::OwnSession);
    if (!spawned) return std::unexpected(spawned.error());
    const pid_t pid = *spawned;
    // Reap the child when it ends so that it never lingers as a zombie.
    std::thread([pid] { wait_blocking(pid); }).detach();
    return static_cast<std::int64_t>(pid);
}

// Follows the rules of resolve_program, but with this process's own PATH, and reports failure as
// an absent value.
std::optional<std::string> find_program(const std::string& name) {
    if (name.empty() || has_nul(name)) return std::nullopt;
    if (name.find('/') != std::string::npos) {
        if (is_executable_file(name)) return name;
        return std::nullopt;
    }
    const char* path_value = std::getenv("PATH");
    return search_path(name, path_value ? std::string(path_value) : default_search_path());
}

namespace {

// A process that has ended but whose parent has not collected it yet (its
// parent gone, it waits for an init that may never reap it) still answers a
// signal test; its state in /proc tells it apart.
bool has_ended(std::int64_t pid) {
    // Fits the longest case: 6 characters of "/proc/", 20 for a 64-bit number with its sign, 5 of
    // "/stat" and the closing NUL make 32.
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%lld/stat", static_cast<long long>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    // An unreadable entry counts as not ended, so the answer of the signal test stands.
    if (fd < 0) return false;
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return false;
    // "pid (name) S ...": the name may hold ")" itself, the state follows the last one.
    const std::string_view stat(buf, static_cast<std::size_t>(n));
    const std::size_t close = stat.rfind(')');
    if (close == std::string_view::npos || close + 2 >= stat.size()) return false;
    // In "42 (a) b) Z 1" the last ")" is at index 8, so the state "Z" is at index 10.
    const char state = stat[close + 2];
    return state == 'Z' || state == 'X';
}

}  // namespace

bool is_process_running(std::int64_t pid) {
    // kill gives 0 and negative numbers a group meaning, and a larger value would change in the
    // cast to pid_t.
    if (pid <= 0 || pid > INT_MAX) return false;
    // Signal 0 delivers nothing and only tests for existence. EPERM below also proves that the
    // process exists, under another user.
    if (::kill(static_cast<pid_t>(pid), 0) == 0) return !has_ended(pid);
    return errno == EPERM && !has_ended(pid);
}

std::expected<std::string, std::string> current_executable_path() {
    std::string buffer(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::unexpected(file_error_from_errno(errno).message);
    // readlink cuts a long path without an error and adds no NUL, so a completely filled buffer is
    // treated as too long.
    if (static_cast<std::size_t>(n) >= buffer.size()) return std::unexpected(std::string("program path is too long"));
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

// Returns seconds since the epoch: boot time plus ticks since boot, in whole seconds. With boot
// 1000, 12345 ticks and 100 ticks a second the result is 1123.
std::optional<std::int64_t> process_start_time(std::int64_t pid) {
    if (pid <= 0 || pid > INT_MAX) return std::nullopt;
    auto stat = read_file_capped("/proc/" + std::to_string(pid) + "/stat", 4096);
    auto system = read_file_capped("/proc/stat", std::size_t{1} << 20);
    if (!stat || !system) return std::nullopt;
    // The command name may hold blanks and parentheses: fields count from the last ')'.
    const std::size_t close = stat->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat->substr(close + 1));
    std::string field;
    unsigned long long ticks = 0;
    // The first field after the name is number 3, the state; number 22 is the start time in clock
    // ticks since boot.
    for (int i = 3; i <= 22; ++i) {
        if (!(fields >> field)) return std::nullopt;
        if (i == 22) ticks = std::strtoull(field.c_str(), nullptr, 10);
    }
    // The leading newline ties the match to the start of a line. The match is 7 characters long,
    // hence the offset below.
    const std::size_t at = system->find("\nbtime ");
    if (at == std::string::npos) return std::nullopt;
    const long long boot = std::strtoll(system->c_str() + at + 7, nullptr, 10);
    const long hz = ::sysconf(_SC_CLK_TCK);
    if (hz <= 0 || boot <= 0) return std::nullopt;
    return static_cast<std::int64_t>(boot + static_cast<long long>(ticks / static_cast<unsigned long long>(hz)));
}

// Best effort, as the result is dropped. The value is absolute, so repeated calls do not add up,
// and threads started later by this one inherit it.
void lower_current_thread_priority() {
    // On Linux a nice value belongs to one thread, named by its thread id.
    constexpr int kBackgroundNice = 10;
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kBackgroundNice);
}

}  // namespace platform::os
