// Path rules shared by the file panel and the moves of documents.
//
// Pure functions over path strings in either flavour (Windows or POSIX, see
// platform/os/paths.h), except where noted: the entry validation and the
// canonical forms read the file system (never write it).
//
// Paths compare component by component: the roots as platform::os::paths_equal
// compares them (a drive letter without regard to case), names byte for byte.
// Refusals are FileError values: PermissionDenied for the workspace boundary
// and symbolic links; file-system failures pass through with their own kind.
#pragma once

#include "platform/os/files.h"
#include "platform/os/paths.h"

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace document_moves {

using platform::os::FileError;
using platform::os::PathFlavor;

inline constexpr std::string_view kSymbolicLinkRefused = "symbolic links cannot be modified through the file tree";
inline constexpr std::string_view kOutsideWorkspace = "entry is outside the workspace root";

// Gives the canonical form of an existing path, or nothing when the path
// cannot be canonicalised (it does not exist, or cannot be reached).
using Canonicalizer = std::function<std::optional<std::string>(const std::string&)>;

// The canonicaliser of the running system (realpath).
Canonicalizer disk_canonicalizer();

// A path split into its root ("" for a relative path) and its names.
struct PathParts {
    std::string root;
    std::vector<std::string> names;
};
PathParts split_path(std::string_view path, PathFlavor flavor);

// Whether `prefix` is a component-wise prefix of `path` (equal paths count).
bool is_component_prefix(std::string_view prefix, std::string_view path, PathFlavor flavor);

// True for files the workspace shows: the extension of the last component is
// "md" or "markdown" (ASCII case folding), or the path names a document
// package. ".md" and ".." have no extension.
bool is_markdown_path(std::string_view path, PathFlavor flavor = platform::os::native_path_flavor());

// `path` moved from under `old_prefix` to under `new_prefix`: equal to the old
// prefix gives the new prefix, below it gives the new prefix joined with the
// remaining names, anything else comes back unchanged.
std::string rebase_path(std::string_view path, std::string_view old_prefix, std::string_view new_prefix,
                        PathFlavor flavor = platform::os::native_path_flavor());

// Drops ".", lets ".." remove the name before it (and disappear when there is
// none), keeps the root.
std::string normalize_lexically(std::string_view path, PathFlavor flavor = platform::os::native_path_flavor());

// The canonical form of the nearest ancestor that has one, with the names
// below it appended and the result normalised lexically; the lexical form of
// the path when no ancestor can be canonicalised.
std::string canonicalize_existing_prefix(std::string_view path, PathFlavor flavor, const Canonicalizer& canonicalize);
std::string canonicalize_existing_prefix(std::string_view path);

// Everything under `old_folder` now lives under `new_folder`.
struct FolderRebase {
    std::string old_folder;
    std::string new_folder;
};

// The text to store for a link destination of a document moving from
// `old_document` to `new_document`: the destination unchanged when it is not a
// relative file path or still reaches its target, else a "/"-separated,
// percent-encoded relative path from the new folder to the same target, with
// its "?" or "#" suffix kept. A target on another volume than the new folder
// has no relative form; its destination is kept unchanged.
std::string resolve_relative_link(std::string_view destination, std::string_view old_document,
                                  std::string_view new_document, const std::optional<FolderRebase>& rebase,
                                  PathFlavor flavor, const Canonicalizer& canonicalize);
std::string resolve_relative_link(std::string_view destination, std::string_view old_document,
                                  std::string_view new_document, const std::optional<FolderRebase>& rebase);

// Checks a file-panel entry before it is renamed or moved: not a symbolic link
// itself, and inside `root` (a canonical folder) once links higher up are
// resolved. Returns the entry's canonical path. Reads the file system.
std::expected<std::string, FileError> validate_tree_entry(const std::string& root, const std::string& entry);

// ---- Checking a folder before it moves ----

inline constexpr std::size_t kMaxFoldersInMove = 2000;
inline constexpr std::size_t kMaxFolderDepthInMove = 16;
inline constexpr std::size_t kMaxEntriesPerFolderInMove = 2000;
inline constexpr std::string_view kTooManyFolders = "too many folders to validate a safe move";
inline constexpr std::string_view kFolderTooDeep = "folder is too deep to validate a safe move";
inline constexpr std::string_view kFolderTooLarge = "folder is too large to validate a safe move";
inline constexpr std::string_view kFolderHasSymbolicLinks = "folders containing symbolic links cannot be safely moved";
inline constexpr std::string_view kFolderDocumentTrackedChanges =
    " contains tracked changes; complete its review before moving the folder";
inline constexpr std::string_view kFolderDocumentLinksOutside =
    " has links outside the moved folder; move documents individually to preserve their targets";

// Whether the text holds tracked changes (revision records in its front matter).
bool holds_tracked_changes(std::string_view markdown);

// Checks that `folder` (below `old_folder`, at `depth`; the moved folder
// itself is depth 0) can move to `new_folder` without any document inside
// having to change: at most 2000 folders in the whole walk (counted in
// `folders_seen`, shared by the recursion), 16 levels and 2000 entries per
// folder; no symbolic link anywhere; no document with tracked changes or
// with a relative link that leaves the moved folder. Reads only; the first
// failure ends the walk. Documents are named by their path under `old_folder`.
std::expected<void, FileError> validate_folder_move(const std::string& old_folder, const std::string& new_folder,
                                                    const std::string& folder, std::size_t depth,
                                                    std::size_t& folders_seen);

// A canonicaliser that remembers what `inner` answered; for walks during
// which nothing on disk changes.
Canonicalizer memoized(Canonicalizer inner);

}  // namespace document_moves
