// Versions of a document as one uniform record: a text held in memory, the
// saved baseline, the file on disk or the file at a git revision. Every
// loaded version carries its text, a content fingerprint and its source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace document_versions {

// Limit of git's standard error kept by a git read; the excess is discarded.
inline constexpr std::size_t kGitStderrLimit = 65536;
// A git read that has not finished after this long is killed.
inline constexpr int kGitReadTimeoutMs = 3000;

// Where a version comes from.
struct VersionSource {
    struct Memory {
        std::string key;
        bool operator==(const Memory&) const = default;
    };
    struct SavedBaseline {
        std::string key;
        bool operator==(const SavedBaseline&) const = default;
    };
    struct Disk {
        std::string path;
        bool operator==(const Disk&) const = default;
    };
    struct Git {
        std::string worktree;
        std::string revision;
        std::string path;  // relative to worktree
        bool operator==(const Git&) const = default;
    };
    std::variant<Memory, SavedBaseline, Disk, Git> value;

    // "Memory", "Saved baseline", "Disk: <path>" or "Git <revision>:<path>".
    std::string label() const;
    bool operator==(const VersionSource&) const = default;
};

// Why a version could not be loaded. message() is the text shown to the user.
struct VersionError {
    struct MemoryUnavailable {
        std::string key;
    };
    struct GitPathNotRelative {
        std::string path;
    };
    struct InvalidRevision {
        std::string revision;
    };
    struct TooLarge {
        std::uint64_t size = 0;
        std::uint64_t limit = 0;
    };
    struct ReadFailed {
        std::string path;
        std::string message;
    };
    struct GitFailed {
        std::string revision;
        std::string path;
        std::string message;
    };
    std::variant<MemoryUnavailable, GitPathNotRelative, InvalidRevision, TooLarge, ReadFailed,
                 GitFailed>
        value;

    std::string message() const;
};

// One loaded version. Built by create() it never holds more bytes than the
// limit it was built with.
struct DocumentVersion {
    std::string text;
    std::string fingerprint;
    VersionSource source;

    // The text, its fingerprint and the source; TooLarge when the text is
    // longer than max_bytes (a text of exactly max_bytes is accepted).
    static std::expected<DocumentVersion, VersionError> create(std::size_t max_bytes,
                                                                VersionSource source,
                                                                std::string text);
};

// The input of a load besides the source.
struct VersionLoadContext {
    std::map<std::string, std::string> memory_texts;
    std::map<std::string, std::string> saved_baselines;
    std::size_t max_bytes = 0;
};

// One completed run of git's show command.
struct GitShowOutput {
    std::string stdout_bytes;  // at most the caller's limit
    std::string stderr_bytes;  // at most kGitStderrLimit
    std::uint32_t exit_code = 0;
    bool stdout_truncated = false;
};

// "fnv1a64:" + 16 lowercase hex digits of FNV-1a 64 + ":" + byte length.
std::string content_fingerprint(std::string_view text);

// Loads a version from its source. A Git source runs git and blocks the
// calling thread for up to about three seconds: call it off the UI thread.
std::expected<DocumentVersion, VersionError> load_revision_text(const VersionLoadContext& context,
                                                                const VersionSource& source);

// True when the revision may be handed to git: not empty after trimming
// Unicode white space, and not starting with "-" after leading white space.
bool validate_revision(std::string_view revision);

// True when a git path is relative and never steps into a parent folder
// ("/" and "\" both separate; a drive root or a leading separator is absolute).
bool is_relative_git_path(std::string_view path);

// Runs `git -C <worktree> --no-pager show --no-textconv --no-ext-diff
// <object_spec> --` with standard output capped at max_bytes and a deadline.
// The error is a sentence ("Git read timed out", or why git did not start).
std::expected<GitShowOutput, std::string> run_git_show(const std::string& worktree,
                                                       const std::string& object_spec,
                                                       std::size_t max_bytes);

// The text as a quoted string literal: double quotes around it, backslash
// escapes for double quotes, backslashes and control characters.
std::string quote_text(std::string_view text);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Empty when the bytes are valid UTF-8, otherwise a short description of the
// first invalid sequence and its byte index.
std::string utf8_problem(std::string_view bytes);

}  // namespace document_versions
