#include "file_panel/workspace_scan.h"

#include "file_panel/path_rules.h"
#include "platform/unicode/unicode.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

namespace file_tree {

namespace os = platform::os;

namespace {

// The folder counter one scan shares over its whole tree.
struct Walk {
    size_t scanned_folders = 0;
    bool folders_exhausted() const { return scanned_folders >= kMaxScannedFolders; }
};

// Closes a listing however the walk of it ends.
struct ListingCloser {
    DIR* dir;
    ~ListingCloser() {
        if (dir != nullptr) ::closedir(dir);
    }
};

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string lowercase_key(std::string_view name) {
    if (!is_ascii(name)) return platform::unicode::to_lower(name);
    std::string key(name);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

std::string display_name(std::string_view name) {
    return is_ascii(name) ? std::string(name) : platform::unicode::sanitize_utf8(name);
}

std::string child_path(const std::string& folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path = folder;
    if (path.empty() || path.back() != '/') path.push_back('/');
    path.append(name);
    return path;
}

// Folders first, then files; each by lowercased name in UTF-8 byte order;
// equal keys keep their listing order.
void sort_entries(std::vector<WorkspaceEntry>& entries) {
    if (entries.size() < 2) return;
    struct Keyed {
        std::string key;
        size_t index;
        EntryKind kind;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) keyed.push_back({lowercase_key(entries[i].name), i, entries[i].kind});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.kind != b.kind) return a.kind == EntryKind::Folder;
        return a.key < b.key;
    });
    std::vector<WorkspaceEntry> sorted;
    sorted.reserve(entries.size());
    for (const auto& k : keyed) sorted.push_back(std::move(entries[k.index]));
    entries = std::move(sorted);
}

std::optional<WorkspaceEntry> scan_folder(int parent_fd, const char* name, std::string path, size_t depth,
                                          Walk& walk);

// Walks one open listing: the first kMaxListedEntries entries in the order
// the system returns them, fewer once the folder cap is reached. Links are
// skipped; unreadable entries too.
std::vector<WorkspaceEntry> walk_listing(DIR* dir, const std::string& folder, size_t depth, Walk& walk) {
    std::vector<WorkspaceEntry> kept;
    const int dir_fd = ::dirfd(dir);
    size_t position = 0;
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) break;  // the end, or a listing that broke off
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (position >= kMaxListedEntries || walk.folders_exhausted()) break;
        ++position;

        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            if (auto sub = scan_folder(dir_fd, name, child_path(folder, name), depth + 1, walk)) {
                kept.push_back(std::move(*sub));
            }
        } else if (type == DT_REG) {
            const std::string_view file_name(name);
            if (!document_moves::is_markdown_path(file_name, os::PathFlavor::Posix)) continue;
            kept.push_back(WorkspaceEntry{child_path(folder, file_name), display_name(file_name), {}, EntryKind::File});
        }
        // Links (to files or folders) and special files are never listed.
    }
    sort_entries(kept);
    return kept;
}

std::optional<WorkspaceEntry> scan_folder(int parent_fd, const char* name, std::string path, size_t depth,
                                          Walk& walk) {
    if (is_skipped_folder_name(name)) return std::nullopt;
    if (depth > kMaxDepth || walk.folders_exhausted()) return std::nullopt;
    ++walk.scanned_folders;
    // O_NOFOLLOW: a folder swapped for a link since it was listed is not entered.
    const int fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;  // an unreadable folder counts as empty
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return std::nullopt;
    }
    ListingCloser closer{dir};
    auto children = walk_listing(dir, path, depth, walk);
    if (children.empty()) return std::nullopt;
    return WorkspaceEntry{std::move(path), display_name(name), std::move(children), EntryKind::Folder};
}

}  // namespace

bool is_skipped_folder_name(std::string_view name) {
    if (name.empty()) return false;
    if (name.front() == '.') return true;
    static constexpr std::array<std::string_view, 9> kSkipped = {
        "dist", "build", "target", "vendor", "Library", "DerivedData", "__pycache__", "Applications", "node_modules"};
    return std::find(kSkipped.begin(), kSkipped.end(), name) != kSkipped.end();
}

std::expected<WorkspaceScan, os::FileError> scan_workspace(const std::string& folder) {
    auto root = os::canonical_path(folder);
    if (!root) return std::unexpected(root.error());
    struct stat st {};
    if (::stat(root->c_str(), &st) != 0) return std::unexpected(os::file_error_from_errno(errno));
    if (!S_ISDIR(st.st_mode)) {
        return std::unexpected(os::FileError{os::FileErrorKind::InvalidInput, std::string(kRootNotDirectory), 0});
    }
    // Prove that the folder can be listed at all.
    if (DIR* probe = ::opendir(root->c_str()); probe == nullptr) {
        return std::unexpected(os::file_error_from_errno(errno));
    } else {
        ::closedir(probe);
    }

    WorkspaceScan scan{std::move(*root), {}};
    DIR* dir = ::opendir(scan.root.c_str());
    if (dir == nullptr) return scan;  // listed a moment ago; now best effort gives an empty tree
    ListingCloser closer{dir};
    Walk walk;
    scan.entries = walk_listing(dir, scan.root, 0, walk);
    return scan;
}

}  // namespace file_tree
