/*
 * Plans and carries out moves of documents, packages and folders while keeping their style
 * associations in step. check_movable reads the disk and returns a plan; move_document re-keys the
 * style index, saves it and hands the plan to execute_move. A plan with texts goes through
 * rewriting_move, which parks the source before the destination takes its name, and one without is
 * a single rename. If the files fail to move, restore_index undoes the index change. Errors travel
 * back as FileError values.
 */
#include "file_panel/moves.h"

#include "document_package/package.h"
#include "document_style/front_matter.h"
#include "document_style/library.h"
#include "file_panel/path_rules.h"
#include "nuv_document/destinations.h"
#include "platform/os/atomic_create.h"
#include "platform/os/paths.h"
#include "platform/unicode/unicode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace document_moves {

namespace os = platform::os;
using os::FileError;

namespace {

// Call it straight after the failing system call, because a later call may overwrite errno.
FileError last_error() { return os::file_error_from_errno(errno); }

// A path with no parent, or an empty one, yields "." so that callers always have a folder to join
// a name to.
std::string folder_of(const std::string& path) {
    auto parent = os::parent_path(path, os::native_path_flavor());
    return parent && !parent->empty() ? *parent : std::string(".");
}

// A new file named prefix + six random letters and digits in `folder`,
// created exclusively; returns its path and open descriptor.
std::expected<std::pair<std::string, os::UniqueFd>, FileError> create_temp_file(const std::string& folder,
                                                                               std::string_view prefix) {
    std::string name = os::join_path(folder, std::string(prefix) + "XXXXXX", os::native_path_flavor());
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    // mkostemp writes the chosen letters over the six X characters, hence the writable,
    // null-terminated buffer. O_CLOEXEC keeps the descriptor from leaking into programs started
    // meanwhile.
    const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected(last_error());
    return std::pair{std::string(buffer.data()), os::UniqueFd(fd)};
}

FileError refusal(std::string_view message) {
    return FileError{os::FileErrorKind::InvalidInput, std::string(message), 0};
}

// Steps 2 to 4 of a rewriting move run inside the atomic writer, after the
// new text is complete and flushed beside the destination and before it
// takes the destination's name: the source is parked under a placeholder's
// name in its own folder and its bytes are checked against the plan.
std::expected<void, FileError> park_and_check(const MovePlan& plan, std::optional<std::string>& parked,
                                              const MoveProbes& probes) {
    // The placeholder reserves an unused name, so the rename below replaces only this empty file.
    // It sits in the source's own folder, which keeps that rename on one file system.
    auto placeholder = create_temp_file(folder_of(plan.source), kParkedPrefix);
    if (!placeholder) return std::unexpected(placeholder.error());
    const std::string reserved = placeholder->first;
    placeholder->second.reset();
    if (::rename(plan.source.c_str(), reserved.c_str()) != 0) {
        // Saved before the unlink, which could change errno.
        const FileError error = last_error();
        ::unlink(reserved.c_str());
        return std::unexpected(error);
    }
    // Set only once the rename has succeeded: rewriting_move reads an empty value as "the source
    // was never touched" and a filled one as "there is something to put back".
    parked = reserved;
    if (probes.after_park) probes.after_park(reserved);
    auto bytes = os::read_file(reserved, false);
    if (!bytes) return std::unexpected(bytes.error());
    // Compares the whole content, so an edit made between planning and parking stops the move
    // instead of being lost. The source is then put back by rewriting_move.
    if (*bytes != *plan.source_text) {
        return std::unexpected(FileError{os::FileErrorKind::Other, std::string(kChangedOutside), 0});
    }
    return {};
}

std::expected<std::string, FileError> rewriting_move(const MovePlan& plan, const MoveProbes& probes) {
    std::optional<std::string> parked;
    os::AtomicReplaceOptions options;
    options.temp_prefix = std::string(kNewTextPrefix);
    // The lambda refers to this function's locals, so it must not be kept beyond the call below.
    options.before_rename = [&] { return park_and_check(plan, parked, probes); };
    // The destination is taken last and never overwritten.
    auto written = os::atomic_create_like(plan.destination, *plan.rewritten_text, plan.source, options);
    if (written) {
        ::unlink(parked->c_str());  // left behind when it cannot be deleted
        return plan.destination;
    }
    if (!parked) return std::unexpected(written.error());  // the source was never touched

    // Put the source back, unless something took its path meanwhile; a hard
    // link cannot replace what appeared there.
    FileError error = written.error();
    // Evaluated only on the two paths that leave the source parked, and it keeps the first
    // failure's text in front of the parked path.
    const auto preserved = [&] {
        return FileError{os::FileErrorKind::Other, error.message + std::string(kOriginalPreservedAt) + *parked, 0};
    };
    struct stat st {};
    // A dangling symbolic link at the source path passes this test, but link() then fails because
    // the name is taken, so that case also reports the parked path.
    if (::stat(plan.source.c_str(), &st) == 0) return std::unexpected(preserved());
    if (::link(parked->c_str(), plan.source.c_str()) != 0) return std::unexpected(preserved());
    ::unlink(parked->c_str());
    return std::unexpected(std::move(error));
}

using Index = std::map<std::string, std::string>;

// Turns the loaded list into a sorted map, which lets whole indexes be compared with == and keys
// be looked up directly.
std::expected<Index, FileError> load_index(const std::optional<std::string>& data_folder) {
    auto loaded = document_style::load_style_index(data_folder);
    if (!loaded) return std::unexpected(FileError{os::FileErrorKind::Other, loaded.error().message, 0});
    Index index;
    for (auto& [key, id] : *loaded) index[key] = id;  // the last of a repeated key wins
    return index;
}

std::expected<void, FileError> save_index(const Index& index, const std::optional<std::string>& data_folder) {
    if (auto saved = document_style::save_style_index(document_style::StyleIndex(index.begin(), index.end()), data_folder);
        !saved) {
        return std::unexpected(FileError{os::FileErrorKind::Other, saved.error().message, 0});
    }
    return {};
}

// An empty result means the key is absent, which restore_index must tell apart from a key with
// some other value.
std::optional<std::string> value_of(const Index& index, const std::string& key) {
    auto found = index.find(key);
    if (found == index.end()) return std::nullopt;
    return found->second;
}

// Puts back what the move changed in the index, except entries somebody
// else changed after the move saved them.
std::expected<void, FileError> restore_index(const Index& before, const Index& saved,
                                             const std::optional<std::string>& data_folder) {
    // Starts from the index as it is now rather than writing the old one back, so unrelated
    // changes survive. Suppose the move turned /a/x = 7 into /b/x = 7: /a/x gets 7 again and /b/x
    // is erased, but if somebody has since set /b/x to 9, it stays 9.
    auto current = load_index(data_folder);
    if (!current) return std::unexpected(current.error());
    const auto visit = [&](const std::string& key) {
        const auto old_value = value_of(before, key);
        const auto saved_value = value_of(saved, key);
        if (old_value == saved_value) return;
        if (value_of(*current, key) != saved_value) return;
        if (old_value) (*current)[key] = *old_value;
        else current->erase(key);
    };
    // The first pass reaches keys the move removed, the second those it added. A key in both maps
    // is visited twice without harm: once put back, it no longer equals the saved value and is
    // skipped.
    for (const auto& [key, value] : before) visit(key);
    for (const auto& [key, value] : saved) visit(key);
    return save_index(*current, data_folder);
}

}  // namespace

std::expected<MovePlan, FileError> check_movable(const std::string& source, const std::string& destination) {
    const auto flavor = os::native_path_flavor();
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link is seen as a link and refused rather
    // than followed.
    if (::lstat(source.c_str(), &st) != 0) return std::unexpected(last_error());
    if (S_ISLNK(st.st_mode)) {
        return std::unexpected(FileError{os::FileErrorKind::PermissionDenied, std::string(kSymbolicLinkRefused), 0});
    }
    MovePlan plan{source, destination, std::nullopt, std::nullopt};
    // Tested before the folder branch, so a package never goes through the folder validation.
    if (nuv_package::is_package_path(source)) return plan;  // moved whole, never inspected
    if (S_ISDIR(st.st_mode)) {
        std::size_t folders_seen = 0;
        if (auto valid = validate_folder_move(source, destination, source, 0, folders_seen); !valid) {
            return std::unexpected(valid.error());
        }
        return plan;
    }
    struct stat sidecar {};
    // Anything at the sidecar path blocks the move, even a dangling link, since lstat does not
    // follow it.
    if (::lstat(document_style::sidecar_style_path(source).c_str(), &sidecar) == 0) {
        return std::unexpected(refusal(kUsesStyleSidecar));
    }
    auto text = os::read_file(source);
    if (!text) return std::unexpected(text.error());
    if (!platform::unicode::is_valid_utf8(*text)) {
        return std::unexpected(refusal("stream did not contain valid UTF-8"));
    }
    if (holds_tracked_changes(*text)) return std::unexpected(refusal(kTrackedChangesBlockMove));
    // The rebase of the document itself makes a link to it follow its new name.
    const std::optional<FolderRebase> rebase = FolderRebase{source, destination};
    const Canonicalizer canonicalize = memoized(disk_canonicalizer());
    auto rewritten = nuv_document::destinations::rewrite_link_destinations(*text, [&](std::string_view link) {
        return resolve_relative_link(link, source, destination, rebase, flavor, canonicalize);
    });
    if (!rewritten) return std::unexpected(refusal(rewritten.error()));
    plan.rewritten_text = std::move(*rewritten);
    // Taken last, because the checks and the rewriting above still read from the text.
    plan.source_text = std::move(*text);
    return plan;
}

std::expected<std::string, FileError> execute_move(MovePlan plan, const MoveProbes& probes) {
    if (plan.source_text && plan.rewritten_text) return rewriting_move(plan, probes);
    struct stat st {};
    // Gives a plain message for the usual case and counts a dangling link as taken. Something that
    // appears after this test is left to rename_no_replace.
    if (::lstat(plan.destination.c_str(), &st) == 0) {
        return std::unexpected(FileError{os::FileErrorKind::AlreadyExists, std::string(kDestinationExists), 0});
    }
    if (auto renamed = os::rename_no_replace(plan.source, plan.destination); !renamed) {
        return std::unexpected(renamed.error());
    }
    return plan.destination;
}

// Works on a copy while looping over the original, so erasing cannot disturb the loop. Moving /w/a
// to /w/b with /w/a/x = 1 and /w/b/x = 2 leaves only /w/b/x = 1.
Index rekey_associations(const Index& index, const std::string& source, const std::string& destination) {
    const auto flavor = os::native_path_flavor();
    Index copy = index;
    for (const auto& [key, id] : index) {
        if (!is_component_prefix(source, key, flavor)) continue;
        copy.erase(key);
    }
    // A separate pass, so that a new key which itself lies under the source is not erased by a
    // later step of the first loop.
    for (const auto& [key, id] : index) {
        if (!is_component_prefix(source, key, flavor)) continue;
        copy[rebase_path(key, source, destination, flavor)] = id;
    }
    return copy;
}

std::expected<std::string, FileError> move_document(MovePlan plan, const std::optional<std::string>& data_folder,
                                                    const MoveProbes& probes) {
    // Index keys are canonical paths; the source's is known only before it moves.
    const std::string from = canonicalize_existing_prefix(plan.source);
    const std::string to = canonicalize_existing_prefix(plan.destination);
    auto before = load_index(data_folder);
    if (!before) return std::unexpected(before.error());
    const Index moved = rekey_associations(*before, from, to);
    // Nothing recorded lies under the source, so the index file is not written and there is
    // nothing to restore on failure.
    if (moved == *before) return execute_move(std::move(plan), probes);
    // The index is saved before the files move: if saving fails, the files have not been touched.
    if (auto saved = save_index(moved, data_folder); !saved) return std::unexpected(saved.error());
    if (probes.before_files_move) probes.before_files_move();
    auto result = execute_move(std::move(plan), probes);
    if (result) return result;
    // The caller gets the move's own error when the index could be restored. Otherwise both
    // messages are joined, with the move's error first, because the associations now name a place
    // the files never reached.
    if (auto restored = restore_index(*before, moved, data_folder); !restored) {
        FileError error = result.error();
        error.kind = os::FileErrorKind::Other;
        error.message += std::string(kCouldNotRestoreAssociations) + restored.error().message;
        return std::unexpected(std::move(error));
    }
    return result;
}

std::expected<std::string, FileError> move_document(MovePlan plan) {
    return move_document(std::move(plan), document_style::app_data_folder());
}

std::expected<void, FileError> remove_file_owned(const std::string& path) {
    if (::unlink(path.c_str()) != 0) return std::unexpected(last_error());
    return {};
}

}  // namespace document_moves
