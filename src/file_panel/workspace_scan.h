// The workspace scan: whether a folder can serve as a window's workspace, and
// the Markdown documents below it.
//
// A plain function over the file system: no state between calls, nothing
// shared between calls, so the window may run it on a background thread and
// hand the result to the UI thread. It reads directory listings and file
// types only, never opens a document, and never follows a symbolic link: a
// link entry (to a file or a folder) is skipped, and every folder below the
// root is opened relative to its parent without following a link, so the
// walk cannot leave the workspace. Its cost is capped by kMaxListedEntries,
// kMaxScannedFolders and kMaxDepth; reaching a cap silently shortens the tree.
#pragma once

#include "platform/os/files.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace file_tree {

inline constexpr size_t kMaxListedEntries = 2000;   // entries examined per folder listing
inline constexpr size_t kMaxScannedFolders = 2000;  // folders scanned in one call
inline constexpr size_t kMaxDepth = 16;             // deepest scanned folder (the root's subfolders are 1)

inline constexpr std::string_view kRootNotDirectory = "workspace root must be a directory";

enum class EntryKind : std::uint8_t { File = 0, Folder = 1 };

struct WorkspaceEntry {
    std::string path;  // the canonical root joined with the names below it
    std::string name;  // the file name as text (ill-formed UTF-8 replaced)
    std::vector<WorkspaceEntry> children;  // a folder's kept entries, sorted; empty for a file
    EntryKind kind = EntryKind::File;

    bool operator==(const WorkspaceEntry&) const = default;
};

struct WorkspaceScan {
    std::string root;                     // canonical path of the scanned folder
    std::vector<WorkspaceEntry> entries;  // the top level, sorted
};

// Scans a workspace folder. Fails only when the folder cannot be
// canonicalised, is not a directory ("workspace root must be a directory"),
// or cannot be listed; everything below the root is best effort. Folders are
// kept only when a Markdown document lies somewhere below them; files only
// when they are Markdown paths (document_moves::is_markdown_path). Every list
// holds folders first, then files, each by lowercased name (stable).
std::expected<WorkspaceScan, platform::os::FileError> scan_workspace(const std::string& folder);

// True for folder names the scan never enters: names starting with "." and
// the build and dependency folders "dist", "build", "target", "vendor",
// "Library", "DerivedData", "__pycache__", "Applications", "node_modules"
// (compared with case).
bool is_skipped_folder_name(std::string_view name);

}  // namespace file_tree
