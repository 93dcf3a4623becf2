// Starting other programs. Programs are always started with an argument
// vector: no shell ever sees the arguments.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::os {

struct ProcessOptions {
    // argv[0] is the program: a path, or a bare name looked up on PATH.
    std::vector<std::string> argv;
    // Folder to start in; the caller's current folder when absent.
    std::optional<std::string> working_directory;
    // Variables to set (name, value) on top of the inherited environment.
    std::vector<std::pair<std::string, std::string>> set_env;
    // Variables to remove from the inherited environment.
    std::vector<std::string> unset_env;
    // Bytes written to the child's standard input (then closed); when absent
    // the child's standard input is /dev/null.
    std::optional<std::string> stdin_data;
    // Capture the streams; a stream not captured is inherited from the caller.
    bool capture_stdout = true;
    bool capture_stderr = true;
    // Stop reading (and kill the child) once a captured stream exceeds this.
    std::size_t max_output_bytes = std::size_t{256} << 20;
    // Kill the child when it runs longer than this.
    std::optional<std::chrono::milliseconds> timeout;
};

struct ProcessResult {
    // Exit status when the child exited normally; absent when a signal ended it.
    std::optional<int> exit_code;
    std::optional<int> signal;
    std::string stdout_text;
    std::string stderr_text;
    bool timed_out = false;
    bool output_truncated = false;
};

// Runs a program to completion. The error is a sentence, e.g. when the
// program cannot be found or started. The child runs in a process group of
// its own with default signal handling and only descriptors 0 to 2; on a
// timeout or an output overflow the whole group is killed.
std::expected<ProcessResult, std::string> run_process(const ProcessOptions& options);

// Runs a command of the terminal to completion: the child stays in the
// caller's process group and inherits standard input, output and error, so
// Ctrl+C and job control reach both and its output never waits on the
// terminal. There is no time limit and nothing is captured (stdin_data,
// the capture flags, max_output_bytes and timeout do not apply); the
// ProcessResult holds only the exit status or the signal. Signals the caller
// ignores stay ignored in the child, as a shell does; SIGPIPE, SIGCHLD and
// the others the captured mode resets get their default handling.
std::expected<ProcessResult, std::string> run_in_terminal(const ProcessOptions& options);

// Starts a program without waiting for it, in a session of its own; returns
// its process id. Its standard input is /dev/null; a stream marked for
// capture goes to /dev/null, the others are inherited. stdin_data, timeout
// and max_output_bytes do not apply. The program is reaped when it ends.
std::expected<std::int64_t, std::string> spawn_detached(const ProcessOptions& options);

// Finds a bare program name on PATH; absent when not found.
std::optional<std::string> find_program(const std::string& name);

// True while a process with this id exists and has not ended (one that has
// ended but is not collected yet counts as not running).
bool is_process_running(std::int64_t pid);

// The path of this process's program file as the system reports it.
std::expected<std::string, std::string> current_executable_path();

// When the process with this id started (seconds since the epoch, rounded
// down); absent when the system cannot tell.
std::optional<std::int64_t> process_start_time(std::int64_t pid);

// Lowers the scheduling priority of the calling thread, for work done ahead
// of need or behind the user's back (loading word lists, writing recovery
// copies): on a busy machine it then yields to the thread that draws the
// window. Best effort; nothing happens where the system refuses.
void lower_current_thread_priority();

}  // namespace platform::os
