// The `diff` command of the editor program: a Markdown-focused git diff of
// the current working folder, printed to the console without any window.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace markdown_diff {

inline constexpr std::string_view kUsage =
    "Usage: nuv diff [--staged] [--summary|--names] [--context N] [--base REV] [--no-color] [--] [paths...]\n"
    "\n"
    "Shows a Markdown-focused git diff with file list, stats, and word-level patch output.\n"
    "Without paths it filters to *.md, *.markdown, and *.mdown files.";

// The parsed command line.
struct DiffCommandOptions {
    std::vector<std::string> paths;
    std::optional<std::string> base;
    std::uint64_t context = 3;
    bool staged = false;
    bool summary = false;
    bool names = false;
    bool color = true;
    bool operator==(const DiffCommandOptions&) const = default;
};

// One git run: its heading and git's arguments (without the program name).
struct DiffSection {
    std::string title;
    std::vector<std::string> args;
    bool operator==(const DiffSection&) const = default;
};

// Parses the arguments after `diff`. no_color_set tells whether NO_COLOR is
// in the environment. The error is the message for standard error (exit 2).
std::expected<DiffCommandOptions, std::string> parse_options(std::span<const std::string> arguments,
                                                             bool no_color_set);

// "diff", the options that keep git's diff to its own built-in output, and
// "--cached" when staged.
std::vector<std::string> base_args(const DiffCommandOptions& options);
// "--end-of-options" and the base revision, when a base is set: git never
// reads the revision as an option.
std::vector<std::string> revision_args(const DiffCommandOptions& options);
// "--" and the paths, or the three Markdown pathspecs when there are none.
std::vector<std::string> path_args(const std::vector<std::string>& paths);
std::vector<std::string> names_args(const DiffCommandOptions& options);
std::vector<std::string> summary_args(const DiffCommandOptions& options);
std::vector<std::string> word_diff_args(const DiffCommandOptions& options);

// git's own options put before every section's arguments: no pager, no
// file-system monitor hook, and the repository's filter programs switched
// off (`filters` are the names of the filter drivers the repository itself
// configures). Repository settings never start another program this way.
std::vector<std::string> git_global_args(const std::vector<std::string>& filters);

// The filter driver names in the output of
// `git config -z --show-scope --name-only --get-regexp` over filter keys:
// only those set by the repository (local or worktree scope), each once,
// in order of first appearance.
std::vector<std::string> repository_filters(std::string_view config_output);

// The sections that run, in order: only "Markdown files" with names, only
// "Markdown summary" with summary, otherwise all three.
std::vector<DiffSection> build_sections(const DiffCommandOptions& options);

// Runs the command in the current working folder with git attached to the
// terminal: it stays in this process's group (Ctrl+C ends both) and writes
// straight to this process's standard output and error. Returns the exit status, or a
// message that the caller writes to standard error before exiting with 2.
std::expected<int, std::string> run_diff_command(std::span<const std::string> arguments);

}  // namespace markdown_diff
