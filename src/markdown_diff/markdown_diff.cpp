/*
 * Turns the arguments of the diff command into one or three git diff runs and prints each under
 * its own heading. parse_options fills a DiffCommandOptions, build_sections expands it into
 * complete argument lists through small builders, and run_diff_command executes those lists in
 * order, stopping at the first failure. Before the first run it asks git which filter drivers the
 * repository sets, and the overrides made from that answer precede the arguments of each section.
 * Parsing and list building start no process, so they can be checked without git; errors travel up
 * as finished message texts.
 */
#include "markdown_diff/markdown_diff.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "nuv_editor/document_versions.h"
#include "platform/os/process.h"

namespace markdown_diff {
namespace {

constexpr std::string_view kContextOption = "--context";
constexpr std::string_view kContextPrefix = "--context=";
constexpr std::string_view kShortContext = "-U";
constexpr std::string_view kBaseOption = "--base";
constexpr std::string_view kBasePrefix = "--base=";

// A line count is an optional "+" and one or more decimal digits that fit in
// 64 unsigned bits.
std::expected<std::uint64_t, std::string> parse_line_count(std::string_view text) {
    const auto invalid = [&] { return std::unexpected("Invalid context line count: " + std::string(text)); };
    std::string_view digits = text;
    // Only one sign is dropped: "+7" gives 7, "++7" fails at the digit check and a lone "+" at the
    // empty check.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return invalid();
    std::uint64_t value = 0;
    for (const char ch : digits) {
        if (ch < '0' || ch > '9') return invalid();
        const auto digit = static_cast<std::uint64_t>(ch - '0');
        // Tested before the multiplication because unsigned arithmetic would wrap silently. With
        // value 1844674407370955161 the digit 5 still passes and gives UINT64_MAX, while the digit
        // 6 lowers the limit to 1844674407370955160 and is refused.
        if (value > (UINT64_MAX - digit) / 10) return invalid();
        value = value * 10 + digit;
    }
    return value;
}

// An empty part adds nothing, which is how a missing base revision disappears from the argument
// lists.
std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

}  // namespace

// Reads strictly left to right, so a later option overrides an earlier one and the first bad
// argument decides the error.
std::expected<DiffCommandOptions, std::string> parse_options(std::span<const std::string> arguments,
                                                             bool no_color_set) {
    DiffCommandOptions options;
    // The environment only sets the starting value; an explicit --color or --no-color still wins.
    options.color = !no_color_set;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view arg = arguments[i];
        // Help travels through the error channel and ends parsing at once, so arguments after it
        // are not examined.
        if (arg == "-h" || arg == "--help") return std::unexpected(std::string(kUsage));
        if (arg == "--staged" || arg == "--cached") {
            options.staged = true;
        } else if (arg == "--summary" || arg == "--stat") {
            options.summary = true;
        } else if (arg == "--names" || arg == "--name-only") {
            options.names = true;
        } else if (arg == "--color") {
            options.color = true;
        } else if (arg == "--no-color") {
            options.color = false;
        } else if (arg == kContextOption || arg == kShortContext) {
            // The next argument is taken as the value whatever it looks like: "--context --staged"
            // fails as a bad count instead of setting staged.
            if (i + 1 >= arguments.size()) return std::unexpected(std::string("Missing value for --context"));
            auto count = parse_line_count(arguments[++i]);
            if (!count) return std::unexpected(count.error());
            options.context = *count;
        } else if (arg.starts_with(kContextPrefix) || arg.starts_with(kShortContext)) {
            // The bare "--context" and "-U" were matched above, so a value is attached here: "-U5"
            // skips 2 characters, "--context=5" skips 10. An empty rest, as in "--context=", is
            // refused by parse_line_count.
            const std::size_t skip = arg.starts_with(kContextPrefix) ? kContextPrefix.size() : kShortContext.size();
            auto count = parse_line_count(arg.substr(skip));
            if (!count) return std::unexpected(count.error());
            options.context = *count;
        } else if (arg == kBaseOption) {
            if (i + 1 >= arguments.size()) return std::unexpected(std::string("Missing value for --base"));
            options.base = arguments[++i];
        } else if (arg.starts_with(kBasePrefix)) {
            options.base = std::string(arg.substr(kBasePrefix.size()));
        } else if (arg == "--") {
            // Everything after the separator is a path, even "--help" or another "--", and joins
            // the paths already collected.
            options.paths.insert(options.paths.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                 arguments.end());
            break;
        } else if (arg.starts_with("-")) {
            // Must stay behind the known options, since this prefix would match them all. A lone
            // "-" ends up here too.
            return std::unexpected("Unknown option: " + std::string(arg) + "\n\n" + std::string(kUsage));
        } else {
            options.paths.emplace_back(arg);
        }
    }
    // The base revision goes to git as a revision: it must not be empty or
    // look like an option.
    if (options.base && !document_versions::validate_revision(*options.base)) {
        // The check follows the loop, so only the last base given is judged: "--base= --base main"
        // is accepted.
        return std::unexpected(
            document_versions::VersionError{document_versions::VersionError::InvalidRevision{*options.base}}.message());
    }
    return options;
}

// "diff" has to come first, because run_diff_command puts git's global options directly in front
// of this list.
std::vector<std::string> base_args(const DiffCommandOptions& options) {
    std::vector<std::string> args = {"diff", "--no-ext-diff", "--no-textconv"};
    if (options.staged) args.emplace_back("--cached");
    return args;
}

// Callers must place this after their last option, since git stops reading options at
// "--end-of-options".
std::vector<std::string> revision_args(const DiffCommandOptions& options) {
    if (!options.base) return {};
    return {"--end-of-options", *options.base};
}

std::vector<std::string> path_args(const std::vector<std::string>& paths) {
    std::vector<std::string> args = {"--"};
    if (paths.empty()) {
        args.insert(args.end(), {":(glob)**/*.md", ":(glob)**/*.markdown", ":(glob)**/*.mdown"});
    } else {
        // Explicit paths replace the Markdown patterns, so a file of another type is shown when it
        // is named.
        args.insert(args.end(), paths.begin(), paths.end());
    }
    return args;
}

std::vector<std::string> names_args(const DiffCommandOptions& options) {
    return concat({base_args(options), {"--name-status"}, revision_args(options), path_args(options.paths)});
}

std::vector<std::string> summary_args(const DiffCommandOptions& options) {
    // "--stat" ends with the summary line itself; "--shortstat" beside it
    // would print that line a second time.
    return concat({base_args(options), {"--stat"}, revision_args(options), path_args(options.paths)});
}

// The regex makes every run of non-space characters one word, so changing "end," to "end." marks
// the whole token, punctuation included.
std::vector<std::string> word_diff_args(const DiffCommandOptions& options) {
    // Without colour the changed words carry git's own markers
    // ("[-old-]{+new+}"); a colour word diff without colour marks nothing.
    return concat({base_args(options),
                   {"--find-renames", "--find-copies", "--unified=" + std::to_string(options.context),
                    options.color ? "--word-diff=color" : "--word-diff=plain", "--word-diff-regex=[^[:space:]]+",
                    options.color ? "--color=always" : "--color=never"},
                   revision_args(options),
                   path_args(options.paths)});
}

std::vector<std::string> git_global_args(const std::vector<std::string>& filters) {
    std::vector<std::string> args = {"--no-pager", "-c", "core.fsmonitor=false"};
    for (const std::string& name : filters) {
        // For the driver "lfs" this yields filter.lfs.clean=, filter.lfs.process= and
        // filter.lfs.required=false. The last one matters because git fails on a required filter
        // that has no command.
        for (const char* key : {".clean=", ".process=", ".required=false"}) {
            args.insert(args.end(), {"-c", "filter." + name + key});
        }
    }
    return args;
}

std::vector<std::string> repository_filters(std::string_view config_output) {
    std::vector<std::string> names;
    // Pairs of NUL-terminated fields: the scope, then the key.
    std::vector<std::string_view> fields;
    for (std::size_t start = 0; start < config_output.size();) {
        std::size_t end = config_output.find('\0', start);
        // A final field without its NUL is taken whole; start then moves past the end and the loop
        // stops.
        if (end == std::string_view::npos) end = config_output.size();
        fields.push_back(config_output.substr(start, end - start));
        start = end + 1;
    }
    // Comparing i + 1 drops an unpaired last field and also holds for an empty list.
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
        const std::string_view scope = fields[i];
        std::string_view key = fields[i + 1];
        if (scope != "local" && scope != "worktree") continue;
        if (!key.starts_with("filter.")) continue;
        key.remove_prefix(7);
        // Driver names may contain dots, so the last dot separates the variable: "a.b.clean" gives
        // "a.b". A dot at position 0 means an empty name, as in "filter..clean".
        const std::size_t dot = key.rfind('.');
        if (dot == std::string_view::npos || dot == 0) continue;
        std::string name(key.substr(0, dot));
        // A driver with both a clean and a process key appears twice in the output but is wanted
        // once.
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
    return names;
}

std::vector<DiffSection> build_sections(const DiffCommandOptions& options) {
    // Tested before summary, so names wins when both are set.
    if (options.names) return {{"Markdown files", names_args(options)}};
    if (options.summary) return {{"Markdown summary", summary_args(options)}};
    return {{"Markdown files", names_args(options)},
            {"Markdown summary", summary_args(options)},
            {"Markdown word diff", word_diff_args(options)}};
}

namespace {

// The filter drivers the repository configures, read without running any of
// them. A name that cannot be switched off on git's command line (it holds
// "=") is an error: the diff would run that filter.
std::expected<std::vector<std::string>, std::string> configured_filters() {
    platform::os::ProcessOptions run;
    // The filter names are not known yet, so this query carries only the pager and monitor
    // options.
    run.argv = git_global_args({});
    run.argv.insert(run.argv.begin(), "git");
    run.argv.insert(run.argv.end(), {"config", "-z", "--show-scope", "--name-only", "--get-regexp",
                                     "^filter\\..*\\.(clean|process)$"});
    run.capture_stderr = true;
    run.max_output_bytes = std::size_t{1} << 20;
    run.timeout = std::chrono::seconds(30);
    auto result = platform::os::run_process(run);
    if (!result) return std::unexpected("Failed to run git diff: " + result.error());
    // Exit status 1: no filter is configured (or no repository here, which
    // the diff itself reports).
    if (result->exit_code != 0) return std::vector<std::string>{};
    std::vector<std::string> names = repository_filters(result->stdout_text);
    for (const std::string& name : names) {
        // git splits a -c argument at its first "=", so for a driver "a=b" the override would set
        // the key "filter.a" instead.
        if (name.find('=') != std::string::npos) {
            return std::unexpected("Failed to run git diff: the repository configures the filter \"" + name +
                                   "\", which cannot be switched off.");
        }
    }
    return names;
}

}  // namespace

std::expected<int, std::string> run_diff_command(std::span<const std::string> arguments) {
    const bool no_color_set = std::getenv("NO_COLOR") != nullptr;
    auto options = parse_options(arguments, no_color_set);
    if (!options) return std::unexpected(options.error());
    const std::vector<DiffSection> sections = build_sections(*options);
    std::optional<std::vector<std::string>> global_args;
    for (const DiffSection& section : sections) {
        const std::string heading = "\n--- " + section.title + " ---\n";
        std::fwrite(heading.data(), 1, heading.size(), stdout);
        // git writes to the same descriptor without passing through stdio, so an unflushed heading
        // could appear below the output it introduces.
        std::fflush(stdout);
        // Asked once, on the first section, and reused; the optional tells "not asked yet" from a
        // list already built.
        if (!global_args) {
            auto filters = configured_filters();
            if (!filters) return std::unexpected(filters.error());
            global_args = git_global_args(*filters);
        }

        platform::os::ProcessOptions run;
        run.argv = {"git"};
        run.argv.insert(run.argv.end(), global_args->begin(), global_args->end());
        run.argv.insert(run.argv.end(), section.args.begin(), section.args.end());
        auto result = platform::os::run_in_terminal(run);
        if (!result) return std::unexpected("Failed to run git diff: " + result.error());
        // No exit code means that git did not exit normally. The result follows the shell
        // convention: signal 2 gives 130.
        if (!result->exit_code) return 128 + result->signal.value_or(0);
        // The first failing section ends the command, and its status becomes the result.
        if (*result->exit_code != 0) return *result->exit_code;
    }
    return 0;
}

}  // namespace markdown_diff
