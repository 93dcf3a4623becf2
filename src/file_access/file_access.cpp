/*
 * Puts user files on disk through one chain: a path is resolved through symbolic links, missing
 * folders are made, the target is checked for being replaceable, and platform::os::atomic_replace
 * swaps in the new bytes. The plain write, the create-only write and the checked save all end in
 * detail::write_resolved and differ in the replace flag and the callback run before the rename.
 * The checked save compares the disk with the loaded bytes up front and again in that callback.
 * Failures come back as FileError values, and nothing is remembered between calls.
 */
#include "file_access/file_access.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/os/paths.h"

namespace file_access {
namespace {

using platform::os::FileErrorKind;

FileError from_errno(int e) { return platform::os::file_error_from_errno(e); }

// Refuses a target that a replacement would not keep whole: a folder or
// other file that is not a regular one (a pipe would become a file), a
// read-only file, and a file with other names (they would keep the old
// text). Nothing there yet is fine.
std::expected<void, FileError> check_replaceable(const std::string& target) {
    struct stat st;
    if (stat(target.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return std::unexpected(from_errno(errno));
    }
    if (!S_ISREG(st.st_mode))
        return std::unexpected(FileError{FileErrorKind::InvalidInput, target + " is not a regular file", 0});
    // A rename needs write permission on the folder, not on the file, so without this test a
    // read-only file would be replaced. It looks at the mode bits alone: 0444 is refused even for
    // root, while 0640 passes on the owner's write bit.
    if ((st.st_mode & 0222) == 0)
        return std::unexpected(FileError{FileErrorKind::PermissionDenied, target + " is read-only", 0});
    // A rename moves only this one name to the new file. With a link count of 3 the message speaks
    // of "2 other names".
    if (st.st_nlink > 1) {
        const auto others = std::to_string(st.st_nlink - 1);
        return std::unexpected(FileError{
            FileErrorKind::InvalidInput,
            target + " has " + others + (st.st_nlink == 2 ? " other name" : " other names") +
                " (hard links) that would keep the old text if it were replaced. Nothing was written; use Save As to "
                "save a separate copy.",
            0});
    }
    return {};
}

}  // namespace

std::expected<void, FileError> create_folders(const std::string& folder) {
    // Both spellings mean the current folder, which also ends the recursion for relative paths.
    if (folder.empty() || folder == ".") return {};
    struct stat st;
    // stat follows links, so a symbolic link to a folder counts as that folder. Anything else
    // under the name is reported as ENOTDIR.
    if (stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {};
        return std::unexpected(from_errno(ENOTDIR));
    }
    // Parents come first because mkdir makes a single level: for "a/b" with nothing there, the
    // inner call makes "a" and this one then makes "b". A path that is its own parent would
    // recurse without end, hence the last condition.
    if (auto parent = platform::os::parent_path(folder, platform::os::PathFlavor::Posix);
        parent && !parent->empty() && *parent != folder) {
        if (auto made = create_folders(*parent); !made) return made;
    }
    // EEXIST is accepted because another process may make the folder between the stat above and
    // this call. The umask narrows the 0777.
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return std::unexpected(from_errno(errno));
    return {};
}

std::expected<std::string, FileError> resolve_write_target(const std::string& path) {
    struct stat st;
    // lstat looks at the link itself. With stat, a dangling link would look like a path where
    // nothing exists yet and would pass as a new file.
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return path;
        return std::unexpected(from_errno(errno));
    }
    if (!S_ISLNK(st.st_mode)) return path;
    char buffer[PATH_MAX];
    if (realpath(path.c_str(), buffer)) return std::string(buffer);
    // Kept at once, since the readlink below may overwrite errno.
    const int error = errno;
    if (error != ENOENT && error != ELOOP) return std::unexpected(from_errno(error));
    std::string link_target;
    // readlink adds no terminating zero, so the length it returns bounds the text. It reads one
    // link only, so in a chain the message names the next hop, not the last.
    if (auto size = readlink(path.c_str(), buffer, sizeof buffer); size > 0) link_target.assign(buffer, size_t(size));
    if (error == ELOOP)
        return std::unexpected(FileError{FileErrorKind::InvalidInput,
                                         path + " is a symbolic link that leads back to itself, so there is no file to "
                                                "save into.",
                                         error});
    return std::unexpected(FileError{FileErrorKind::NotFound,
                                     path + " is a symbolic link to " + platform::os::quoted_path(link_target) +
                                         ", which does not exist. Create that file or use Save As to save elsewhere.",
                                     error});
}

std::size_t remove_stale_save_files(const std::string& folder) {
    // write_resolved leaves the prefix and random length at these same defaults, so the sweep
    // matches the names its own writes use.
    const platform::os::AtomicReplaceOptions defaults;
    return platform::os::remove_stale_temp_files(folder, defaults.temp_prefix, defaults.random_length,
                                                 std::chrono::minutes(1));
}

std::expected<void, FileError> detail::write_resolved(const std::string& target, std::string_view bytes,
                                                      std::function<std::expected<void, FileError>()> before_rename,
                                                      bool replace_existing, ReplaceNotes* notes) {
    // The span points at the parameter itself, which outlives the call.
    return write_resolved(target, std::span<const std::string_view>(&bytes, 1), std::move(before_rename),
                          replace_existing, notes);
}

std::expected<void, FileError> detail::write_resolved(const std::string& target,
                                                      std::span<const std::string_view> pieces,
                                                      std::function<std::expected<void, FileError>()> before_rename,
                                                      bool replace_existing, ReplaceNotes* notes) {
    const std::string folder = platform::os::containing_folder(target);
    // The folder has to exist before the replacement, because the temporary file is made beside
    // the target.
    if (auto made = create_folders(folder); !made) return made;

    if (auto replaceable = check_replaceable(target); !replaceable) return replaceable;

    platform::os::AtomicReplaceOptions options;
    options.before_rename = std::move(before_rename);
    options.replace_existing = replace_existing;
    options.notes = notes;
    auto written = platform::os::atomic_replace(target, pieces, options);
    // The sweep runs after a failed write too. Its count is dropped, so the caller sees the
    // outcome of the write alone.
    remove_stale_save_files(folder);
    return written;
}

std::expected<void, FileError> write_file_atomically(const std::string& path, std::string_view bytes,
                                                     ReplaceNotes* notes) {
    return write_file_atomically(path, std::span<const std::string_view>(&bytes, 1), notes);
}

std::expected<void, FileError> write_file_atomically(const std::string& path,
                                                     std::span<const std::string_view> pieces, ReplaceNotes* notes) {
    auto target = resolve_write_target(path);
    if (!target) return std::unexpected(target.error());
    return detail::write_resolved(*target, pieces, nullptr, true, notes);
}

std::expected<void, FileError> create_file_atomically(const std::string& path, std::string_view bytes,
                                                      ReplaceNotes* notes) {
    auto target = resolve_write_target(path);
    if (!target) return std::unexpected(target.error());
    auto written = detail::write_resolved(*target, bytes, nullptr, false, notes);
    // Only this kind is reworded for the user. A read-only or hard-linked file already there is
    // refused earlier, by check_replaceable, with its own message.
    if (!written && written.error().kind == FileErrorKind::AlreadyExists)
        return std::unexpected(FileError{FileErrorKind::AlreadyExists, std::string(kChangedOutside), 0});
    return written;
}

namespace {

// Whether the file at `path` holds exactly `expected`, read a stretch at a
// time against it: the check of a large document never holds a second copy
// of it. A file that is not a regular one (a pipe would never end) is refused.
std::expected<bool, FileError> holds_exactly(const std::string& path, std::string_view expected) {
    auto fd = platform::os::open_for_reading(path);
    if (!fd) return std::unexpected(fd.error());
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0) return std::unexpected(from_errno(errno));
    // A folder gets past this test, and the read below then reports the system's own error for it.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return std::unexpected(FileError{FileErrorKind::InvalidInput, "not a regular file", 0});
    std::vector<char> buffer(std::size_t{1} << 20);
    std::size_t at = 0;
    for (;;) {
        const ssize_t n = ::read(fd->get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(from_errno(errno));
        }
        if (n == 0) return at == expected.size();
        const auto got = static_cast<std::size_t>(n);
        // `at` counts the bytes matched so far and never exceeds the expected size, so the
        // subtraction cannot wrap. Testing the length first keeps memcmp inside `expected`: with
        // 10 bytes expected and 12 read, the answer is false without a comparison. A shorter file
        // matches until its end and fails the size test there.
        if (got > expected.size() - at || std::memcmp(buffer.data(), expected.data() + at, got) != 0) return false;
        at += got;
    }
}

}  // namespace

std::expected<void, FileError> check_unchanged_on_disk(const std::string& path, std::string_view expected) {
    auto same = holds_exactly(path, expected);
    if (!same) {
        if (same.error().kind == FileErrorKind::NotFound)
            return std::unexpected(FileError{FileErrorKind::NotFound, std::string(kMovedOrDeleted), 0});
        return std::unexpected(FileError{same.error().kind,
                                         "Cannot check the current file before saving: " + same.error().message +
                                             ". Your edits are still open.",
                                         same.error().system_error});
    }
    if (!*same) return std::unexpected(FileError{FileErrorKind::AlreadyExists, std::string(kChangedOutside), 0});
    return {};
}

std::expected<void, FileError> save_checked(const std::string& path, std::string_view new_bytes,
                                            std::string_view expected, ReplaceNotes* notes) {
    // A pipe or device is refused before the check reads it (which could
    // wait forever).
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return std::unexpected(FileError{FileErrorKind::InvalidInput, path + " is not a regular file", 0});
    if (auto unchanged = check_unchanged_on_disk(path, expected); !unchanged) return unchanged;
    // This comes after the check, so an outside change is reported even when there is nothing new
    // to save. Returning here leaves the file and its times untouched.
    if (new_bytes == expected) return {};
    auto target = resolve_write_target(path);
    if (!target) return std::unexpected(target.error());
    // The callback holds references to the parameters, which stay valid because write_resolved
    // finishes before this returns. It reads through `path` again rather than the resolved target,
    // so a link redirected meanwhile is judged by the file it leads to now.
    return detail::write_resolved(
        *target, new_bytes, [&] { return check_unchanged_on_disk(path, expected); }, true, notes);
}

}  // namespace file_access
