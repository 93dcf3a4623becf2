// Writing user files safely: atomic replacement through a temporary file in
// the target's folder, saves that first check the file still holds what the
// window loaded, and the guards of exports (export_guard.h).
#pragma once

#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/os/files.h"

namespace file_access {

using FileError = platform::os::FileError;
using ReplaceNotes = platform::os::ReplaceNotes;

inline constexpr std::string_view kMovedOrDeleted =
    "This file was moved or deleted outside NUV. Your edits are still open. Use Save As to save a separate copy.";
inline constexpr std::string_view kChangedOutside =
    "This file changed outside NUV. Your edits are still open. Use Save As to save a separate copy, or reopen the "
    "file to load the external changes.";

// Creates a folder and every missing folder above it.
std::expected<void, FileError> create_folders(const std::string& folder);

// The path a write really replaces: the final target of a symbolic link,
// else the path as given (also when nothing exists there yet). A link whose
// target does not exist, or that loops, is an error that says so.
std::expected<std::string, FileError> resolve_write_target(const std::string& path);

// Replaces or creates the file with the bytes; a reader sees the old file
// or the complete new one, never a mix. The file keeps its mode and, where
// the user may, its owner, group and extended attributes. A file that is
// not a regular file, or that has other names (hard links) that a
// replacement would leave with the old text, is refused with a message.
// Temporary files a killed save left in the folder are removed afterwards.
// `notes`, when given, tells what the new file could not keep (its owner).
std::expected<void, FileError> write_file_atomically(const std::string& path, std::string_view bytes,
                                                     ReplaceNotes* notes = nullptr);
// The same for bytes given as pieces, written one after the other.
std::expected<void, FileError> write_file_atomically(const std::string& path, std::span<const std::string_view> pieces,
                                                     ReplaceNotes* notes = nullptr);

// Creates the file with the bytes only while nothing is there: a file that
// appeared in the meantime is left as it is (kChangedOutside).
std::expected<void, FileError> create_file_atomically(const std::string& path, std::string_view bytes,
                                                      ReplaceNotes* notes = nullptr);

// Success when the file holds exactly the expected bytes.
std::expected<void, FileError> check_unchanged_on_disk(const std::string& path, std::string_view expected);

// Saves the new bytes only while the file still holds the expected bytes
// (checked before writing and again right before the rename).
std::expected<void, FileError> save_checked(const std::string& path, std::string_view new_bytes,
                                            std::string_view expected, ReplaceNotes* notes = nullptr);

// Removes the temporary files of saves that were killed before they ended
// (".nuv-save-" and six letters or digits, a minute old and not locked by
// a live save) from the folder. Run when a document in the folder is opened
// or saved; returns how many went.
std::size_t remove_stale_save_files(const std::string& folder);

namespace detail {
// The atomic write with its checks on the resolved target; `before_rename`
// runs right before the rename, `replace_existing` false refuses to replace
// a file that appeared meanwhile.
std::expected<void, FileError> write_resolved(const std::string& target, std::string_view bytes,
                                              std::function<std::expected<void, FileError>()> before_rename,
                                              bool replace_existing, ReplaceNotes* notes = nullptr);
std::expected<void, FileError> write_resolved(const std::string& target, std::span<const std::string_view> pieces,
                                              std::function<std::expected<void, FileError>()> before_rename,
                                              bool replace_existing, ReplaceNotes* notes = nullptr);
}  // namespace detail

}  // namespace file_access
