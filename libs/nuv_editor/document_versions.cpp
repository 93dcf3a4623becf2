/*
 * Turns a version source into a text with its fingerprint, or into a typed error.
 * load_revision_text picks the route: the two in-memory kinds are map lookups, a disk file goes
 * through load_disk, and a git object goes through load_git, which checks its arguments, starts
 * git with run_git_show and reads the outcome. The routes end in DocumentVersion::create, which
 * applies the byte limit and computes the fingerprint; bytes read from disk or from git must first
 * pass utf8_problem. The UTF-8 decoder at the top is shared by checking, quoting and trimming. No
 * state is kept between calls.
 */
#include "nuv_editor/document_versions.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/os/process.h"

namespace document_versions {
namespace {

// Decodes one UTF-8 scalar at text[i]; returns its length, or 0 when the
// bytes there are not a valid sequence.
std::size_t decode_utf8(std::string_view text, std::size_t i, char32_t& out) {
    // The cast keeps bytes from 0x80 up positive where char is signed, so the range tests below
    // work. The caller must pass an i inside the text.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        out = lead;
        return 1;
    }
    std::size_t length;
    char32_t value;
    char32_t minimum;
    // C0 and C1 could only start an overlong form of an ASCII character, so two-byte leads begin
    // at C2. Those two, stray continuation bytes (80 to BF) and leads from F5 up end in the return
    // of 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = byte(i + k);
        if ((next & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits. For C3 A9 the lead gives 3, and (3 << 6) | 0x29 is
        // 0xE9.
        value = (value << 6) | (next & 0x3F);
    }
    // Well-formed bits can still be an invalid scalar: E0 80 80 decodes to 0, below the minimum of
    // 0x800 for three bytes, and ED A0 80 decodes to the surrogate 0xD800. out is written only
    // after this test, so on failure it keeps the caller's value.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    out = value;
    return length;
}

// Length of the invalid stretch at text[i] that one U+FFFD replaces: the
// longest prefix of a sequence that could still have become valid, at least 1.
std::size_t invalid_length(std::string_view text, std::size_t i) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    // Range allowed for the second byte. Four leads narrow it: below A0 after E0 and below 90
    // after F0 would be overlong, above 9F after ED would be a surrogate, and above 8F after F4
    // would pass 0x10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 1;
    }
    // The lead itself counts, so the result is at least 1 and callers move forward. E2 82 41 gives
    // 2, and the letter 41 survives as the next character; ED A0 80 gives 1, because A0 is above
    // the narrowed limit, and its two remaining bytes are then invalid one by one.
    std::size_t k = 1;
    while (k < length && i + k < text.size()) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        const unsigned char lo = k == 1 ? low : 0x80;
        const unsigned char hi = k == 1 ? high : 0xBF;
        if (next < lo || next > hi) break;
        ++k;
    }
    return k;
}

bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Fills from the right, so the result has exactly width digits: 0x1F at width 4 gives "001f".
// Digits that don't fit are dropped from the high end.
std::string hex_digits(std::uint64_t value, int width) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(static_cast<std::size_t>(width), '0');
    for (int k = width - 1; k >= 0; --k) {
        out[static_cast<std::size_t>(k)] = kDigits[value & 0xF];
        value >>= 4;
    }
    return out;
}

std::string system_error(int error) { return std::strerror(error); }

// The text without Unicode white space at either end; the text must be UTF-8.
std::string trim_white_space(std::string_view text) {
    // begin starts past the end and end at 0, so a text with nothing but white space leaves begin
    // >= end and gives an empty result. For " ab " the loop sets begin to 1 and end to 3.
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        // An invalid byte counts as one step with c still 0, which is not white space, so it is
        // kept and the loop advances.
        const std::size_t length = std::max<std::size_t>(decode_utf8(text, i, c), 1);
        if (!is_unicode_white_space(c)) {
            begin = std::min(begin, i);
            end = i + length;
        }
        i += length;
    }
    return begin < end ? std::string(text.substr(begin, end - begin)) : std::string();
}

// Reads the file in chunks up to the cap, then checks the size, then the encoding. The size must
// come first: a file cut at the cap may end inside a character and would otherwise be reported as
// bad UTF-8.
std::expected<DocumentVersion, VersionError> load_disk(const VersionLoadContext& context,
                                                      const VersionSource& source,
                                                      const std::string& path) {
    const auto failed = [&](std::string message) {
        // A path on disk can hold arbitrary bytes, so it is made valid UTF-8 before it enters the
        // message.
        return std::unexpected(VersionError{VersionError::ReadFailed{utf8_lossy(path), std::move(message)}});
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failed(system_error(errno));
    // Read at most max_bytes + 1 bytes: one more than the limit shows the file is too large.
    const std::size_t cap = context.max_bytes == SIZE_MAX ? SIZE_MAX : context.max_bytes + 1;
    std::string bytes;
    char chunk[65536];
    while (bytes.size() < cap) {
        // The loop condition keeps cap - bytes.size() above zero, so a return of 0 from read means
        // the end of the file and not an empty request.
        const std::size_t want = std::min(sizeof chunk, cap - bytes.size());
        const ssize_t got = ::read(fd, chunk, want);
        if (got < 0) {
            // A signal can interrupt read before it delivers data; nothing was lost, so the same
            // read is tried again.
            if (errno == EINTR) continue;
            // Saved before close, which may overwrite errno.
            const int error = errno;
            ::close(fd);
            return failed(system_error(error));
        }
        if (got == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (bytes.size() > context.max_bytes) {
        // The size reported is what was read, not the length of the file: with a limit of 100, a
        // file of 5000 bytes is reported as 101.
        return std::unexpected(VersionError{VersionError::TooLarge{bytes.size(), context.max_bytes}});
    }
    if (std::string problem = utf8_problem(bytes); !problem.empty()) return failed(std::move(problem));
    return DocumentVersion::create(context.max_bytes, source, std::move(bytes));
}

// Checks the arguments before a process is started, then maps each outcome of the run to a version
// or an error.
std::expected<DocumentVersion, VersionError> load_git(const VersionLoadContext& context,
                                                     const VersionSource& source,
                                                     const VersionSource::Git& git) {
    // The revision is the start of the object argument, so a leading hyphen would make git read
    // the whole argument as an option.
    if (!validate_revision(git.revision)) {
        return std::unexpected(VersionError{VersionError::InvalidRevision{git.revision}});
    }
    const std::string path_text = utf8_lossy(git.path);
    if (!is_relative_git_path(git.path)) {
        return std::unexpected(VersionError{VersionError::GitPathNotRelative{path_text}});
    }
    const auto failed = [&](std::string message) {
        return std::unexpected(VersionError{VersionError::GitFailed{git.revision, path_text, std::move(message)}});
    };
    auto output = run_git_show(git.worktree, git.revision + ":" + path_text, context.max_bytes);
    if (!output) return failed(std::move(output.error()));
    // Tested before the exit code, because a child stopped for too much output has an exit status
    // that says nothing about whether the object exists.
    if (output->stdout_truncated) {
        // The full size is unknown once the output was cut, so the smallest size over the limit is
        // reported. SIZE_MAX is kept as it is, since adding one would wrap to 0.
        const std::uint64_t size = context.max_bytes == SIZE_MAX ? SIZE_MAX : context.max_bytes + 1;
        return std::unexpected(VersionError{VersionError::TooLarge{size, context.max_bytes}});
    }
    if (output->exit_code == 0) {
        if (std::string problem = utf8_problem(output->stdout_bytes); !problem.empty()) {
            return failed(std::move(problem));
        }
        return DocumentVersion::create(context.max_bytes, source, std::move(output->stdout_bytes));
    }
    // Git's own error text becomes the message, without its final line break. It is made valid
    // UTF-8 before trimming, since the cut at kGitStderrLimit may have split a character.
    return failed(trim_white_space(utf8_lossy(output->stderr_bytes)));
}

}  // namespace

// Both branches advance by at least one byte, so the loop ends. The result can be longer than the
// input: a single FF byte becomes the three bytes of U+FFFD.
std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t c = 0;
        const std::size_t length = decode_utf8(bytes, i, c);
        if (length > 0) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            i += invalid_length(bytes, i);
        }
    }
    return out;
}

std::string utf8_problem(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t c = 0;
        const std::size_t length = decode_utf8(bytes, i, c);
        if (length == 0) {
            const std::size_t bad = invalid_length(bytes, i);
            // Incomplete means that the text stops in the middle of a sequence that was valid so
            // far. "ab" followed by E2 82 gives i = 2 and bad = 2, which reaches the end at 4;
            // with an "x" after those bytes the same stretch is reported as invalid.
            const bool incomplete = i + bad == bytes.size() && bad > 1;
            return std::string(incomplete ? "incomplete UTF-8 sequence at byte " : "invalid UTF-8 sequence at byte ") +
                   std::to_string(i);
        }
        i += length;
    }
    return {};
}

std::string quote_text(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        std::size_t length = decode_utf8(text, i, c);
        if (length == 0) {
            // Bytes that are not UTF-8 are shown as their replacement character.
            out += "\xEF\xBF\xBD";
            i += invalid_length(text, i);
            continue;
        }
        switch (c) {
            case U'"': out += "\\\""; break;
            case U'\\': out += "\\\\"; break;
            case U'\n': out += "\\n"; break;
            case U'\r': out += "\\r"; break;
            case U'\t': out += "\\t"; break;
            case U'\0': out += "\\0"; break;
            default:
                if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
                    out += "\\u{" + hex_digits(c, c > 0xFF ? 4 : 2) + "}";
                } else {
                    out.append(text.substr(i, length));
                }
        }
        i += length;
    }
    out += '"';
    return out;
}

std::string content_fingerprint(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char ch : text) {
        // FNV-1a takes the xor before the multiplication, and swapping the two gives a different
        // hash. The cast stops a negative char from spreading its sign over the upper bits. The
        // product wraps at 64 bits, as the hash intends.
        hash ^= static_cast<unsigned char>(ch);
        hash *= 0x100000001b3ULL;
    }
    // The length is part of the fingerprint, so texts of different lengths differ even if their
    // hashes collide. An empty text gives the starting hash and ":0".
    return "fnv1a64:" + hex_digits(hash, 16) + ":" + std::to_string(text.size());
}

// The visitor has one overload for each kind of source, so adding a kind without a label stops the
// build. The git label leaves out the worktree: the same path and revision in two worktrees read
// alike.
std::string VersionSource::label() const {
    struct Visitor {
        std::string operator()(const Memory&) const { return "Memory"; }
        std::string operator()(const SavedBaseline&) const { return "Saved baseline"; }
        std::string operator()(const Disk& disk) const { return "Disk: " + utf8_lossy(disk.path); }
        std::string operator()(const Git& git) const {
            return "Git " + git.revision + ":" + utf8_lossy(git.path);
        }
    };
    return std::visit(Visitor{}, value);
}

std::string VersionError::message() const {
    struct Visitor {
        std::string operator()(const MemoryUnavailable& e) const {
            return "Memory version " + e.key + " is unavailable";
        }
        std::string operator()(const GitPathNotRelative& e) const {
            return "Git path must be relative: " + e.path;
        }
        std::string operator()(const InvalidRevision& e) const {
            // Quoted so that an empty or blank revision is still visible in the message.
            return "Git revision must be nonempty and cannot start with '-': " + quote_text(e.revision);
        }
        std::string operator()(const TooLarge& e) const {
            return "Version is " + std::to_string(e.size) + " bytes; the limit is " + std::to_string(e.limit) +
                   " bytes";
        }
        std::string operator()(const ReadFailed& e) const { return "Cannot read " + e.path + ": " + e.message; }
        std::string operator()(const GitFailed& e) const {
            return "Cannot read Git " + e.revision + ":" + e.path + ": " + e.message;
        }
    };
    return std::visit(Visitor{}, value);
}

std::expected<DocumentVersion, VersionError> DocumentVersion::create(std::size_t max_bytes,
                                                                      VersionSource source,
                                                                      std::string text) {
    if (text.size() > max_bytes) {
        return std::unexpected(VersionError{VersionError::TooLarge{text.size(), max_bytes}});
    }
    // Must be computed before the text is moved into the record on the next line.
    std::string fingerprint = content_fingerprint(text);
    return DocumentVersion{std::move(text), std::move(fingerprint), std::move(source)};
}

// Tries the kinds one after the other. Each loader gets the whole source as well, because the
// finished version carries a copy of it.
std::expected<DocumentVersion, VersionError> load_revision_text(const VersionLoadContext& context,
                                                                const VersionSource& source) {
    // Shared by the two in-memory kinds, which differ only in the map they search. The stored text
    // is copied, so the context can serve later loads; an unknown key becomes MemoryUnavailable.
    const auto from_map = [&](const std::map<std::string, std::string>& texts,
                              const std::string& key) -> std::expected<DocumentVersion, VersionError> {
        const auto found = texts.find(key);
        if (found == texts.end()) return std::unexpected(VersionError{VersionError::MemoryUnavailable{key}});
        return DocumentVersion::create(context.max_bytes, source, found->second);
    };
    if (const auto* memory = std::get_if<VersionSource::Memory>(&source.value)) {
        return from_map(context.memory_texts, memory->key);
    }
    if (const auto* saved = std::get_if<VersionSource::SavedBaseline>(&source.value)) {
        return from_map(context.saved_baselines, saved->key);
    }
    if (const auto* disk = std::get_if<VersionSource::Disk>(&source.value)) {
        return load_disk(context, source, disk->path);
    }
    // Git is the one kind left here. Another alternative added to the variant without its own
    // branch above would make std::get throw std::bad_variant_access.
    return load_git(context, source, std::get<VersionSource::Git>(source.value));
}

bool validate_revision(std::string_view revision) {
    for (std::size_t i = 0; i < revision.size();) {
        char32_t c = 0;
        const std::size_t length = decode_utf8(revision, i, c);
        if (length == 0) return true;  // a non-space character that is not a hyphen
        // The first character that is not white space decides: "HEAD" passes and "  -x" is
        // refused. What follows it is not looked at.
        if (!is_unicode_white_space(c)) return c != U'-';
        i += length;
    }
    return false;  // empty, or only white space
}

bool is_relative_git_path(std::string_view path) {
    // An empty path has no leading separator and no parent step, so it counts as relative.
    if (path.empty()) return true;
    if (path.front() == '/' || path.front() == '\\') return false;
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    // A letter and a colon are refused only with a separator behind them: "C:\docs" is absolute,
    // while "a:b.md" goes on to the component check.
    if (drive && path.size() >= 3 && (path[2] == '/' || path[2] == '\\')) return false;
    std::size_t start = 0;
    // Compares whole components, so "a/../b" is refused and "..a/b" passes. After the last
    // component start becomes path.size() + 1, which ends the loop.
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

std::expected<GitShowOutput, std::string> run_git_show(const std::string& worktree,
                                                       const std::string& object_spec,
                                                       std::size_t max_bytes) {
    platform::os::ProcessOptions options;
    // The final "--" tells git that the argument before it is an object and not a file name. The
    // two --no options keep configured converters and diff programs from changing the bytes.
    options.argv = {"git", "-C", worktree, "--no-pager", "show", "--no-textconv", "--no-ext-diff", object_spec, "--"};
    // Keeps git from fetching missing objects, from taking locks it can do without and from
    // waiting for a password that nobody can type here.
    options.set_env = {{"GIT_NO_LAZY_FETCH", "1"}, {"GIT_OPTIONAL_LOCKS", "0"}, {"GIT_TERMINAL_PROMPT", "0"}};
    options.capture_stdout = true;
    options.capture_stderr = true;
    // One byte more than either limit shows that a stream held more than its
    // limit; the process layer stops the child once a stream passes this.
    const std::size_t larger = std::max(max_bytes, kGitStderrLimit);
    options.max_output_bytes = larger == SIZE_MAX ? SIZE_MAX : larger + 1;
    options.timeout = std::chrono::milliseconds(kGitReadTimeoutMs);

    auto result = platform::os::run_process(options);
    if (!result) return std::unexpected(std::move(result.error()));
    // A run past the deadline is an error even if output had arrived, since that output may be
    // partial.
    if (result->timed_out) return std::unexpected(std::string("Git read timed out"));

    GitShowOutput output;
    // Both streams share one limit in the process options, so standard output can come back longer
    // than max_bytes. With max_bytes 1000 the shared limit is 65537, and 5000 bytes of output are
    // cut to 1000 here. The flag must be set before the cut, which hides the excess.
    output.stdout_truncated = result->stdout_text.size() > max_bytes;
    if (output.stdout_truncated) result->stdout_text.resize(max_bytes);
    if (result->stderr_text.size() > kGitStderrLimit) result->stderr_text.resize(kGitStderrLimit);
    output.stdout_bytes = std::move(result->stdout_text);
    output.stderr_bytes = std::move(result->stderr_text);
    // Without an exit code the child was ended by a signal; signal 9 gives 137, so load_git sees a
    // value other than 0.
    if (result->exit_code) {
        output.exit_code = static_cast<std::uint32_t>(*result->exit_code);
    } else {
        // Ended by a signal: reported like a shell does, never as success.
        output.exit_code = 128u + static_cast<std::uint32_t>(result->signal.value_or(0));
    }
    return output;
}

}  // namespace document_versions
