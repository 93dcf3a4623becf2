/*
 * Holds the state behind a workspace file panel: the scanned tree, the open documents, a pending
 * rename or move, search hits and the latest status. User actions are checked against the disk and
 * then queued as events; nothing here renames or moves a file. A rename or move runs from its
 * begin method through its apply method to a MoveRequested event, and note_document_moved brings
 * the state up to date afterwards. Changing the root goes through accept_workspace_grant, which
 * installs a scan only if it succeeded. The owner collects results with take_events and
 * take_status.
 */
#include "file_panel/panel_state.h"

#include "file_panel/path_rules.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/unicode/unicode.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace file_tree_component {

namespace os = platform::os;

namespace {

constexpr auto kFlavor = os::native_path_flavor();

// The texts ending in a colon and a space are prefixes, completed with a reason by the code that
// uses them.
constexpr std::string_view kEnterFolder = "Enter a workspace folder path";
constexpr std::string_view kCannotScan = "Cannot scan folder: ";
constexpr std::string_view kRenameNeedsWorkspace = "Scan a workspace folder before renaming entries";
constexpr std::string_view kMoveNeedsWorkspace = "Scan a workspace folder before moving entries";
constexpr std::string_view kCannotRename = "Cannot rename entry: ";
constexpr std::string_view kCannotMove = "Cannot move entry: ";
constexpr std::string_view kBadName = "name must be a single file or directory name";
constexpr std::string_view kRootNotDirectory = "workspace root must be a directory";
constexpr std::string_view kRootNotRenamed = "workspace root cannot be renamed";
constexpr std::string_view kNoParent = "entry has no parent directory";
constexpr std::string_view kRenameTaken = "rename destination already exists";
constexpr std::string_view kRootNotMoved = "workspace root cannot be moved";
constexpr std::string_view kDestinationNotDirectory = "destination must be a directory";
constexpr std::string_view kAlreadyThere = "entry is already in that folder";
constexpr std::string_view kIntoItself = "folder cannot be moved into itself";
constexpr std::string_view kNoFileName = "entry has no file name";
constexpr std::string_view kMoveTaken = "destination already exists";
constexpr std::string_view kMoveCanceled = "Move canceled";
constexpr std::string_view kMoveStale = "Move canceled because the workspace or active document changed";
constexpr std::string_view kNoMatches = "No matches found in open documents";
constexpr std::string_view kRenameReadOnly = "Renaming is unavailable while editing is not allowed";
constexpr std::string_view kMoveReadOnly = "Moving files is unavailable while editing is not allowed";

// Steps by whole code points from both ends, so white space that takes several bytes is removed
// too and no character is cut. Text of nothing but white space makes the two ends meet and gives
// an empty string.
std::string trimmed(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end) {
        const auto cp = platform::unicode::decode(text, begin);
        if (!platform::unicode::is_white_space(cp.value)) break;
        begin += cp.length;
    }
    while (end > begin) {
        const auto cp = platform::unicode::decode_before(text, end);
        if (!platform::unicode::is_white_space(cp.value)) break;
        end -= cp.length;
    }
    return std::string(text.substr(begin, end - begin));
}

// A path that cannot be resolved, such as that of a deleted file, is returned as given, so callers
// can still compare it.
std::string canonical_or_same(const std::string& path) {
    auto canonical = os::canonical_path(path);
    return canonical ? std::move(*canonical) : path;
}

// stat follows links, so a symbolic link to a folder counts as a folder.
bool is_directory(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat also finds a dangling symbolic link, which occupies its name although it leads nowhere.
bool anything_at(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Two absent paths count as the same, and an absent one never matches a present one.
bool same_path(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) return !a && !b;
    return os::paths_equal(*a, *b, kFlavor);
}

// One plain name in either flavour: no separator of either kind, no drive or
// root, not "." or "..".
bool is_single_name(const std::string& name) {
    // A null character would end the name early once it reached a system call.
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    // Both flavours must accept the name, whatever the platform: a\b is one name under POSIX rules
    // but two under Windows rules, so it is refused. Comparing the part with the whole name
    // catches whatever the split left out.
    for (const auto flavor : {os::PathFlavor::Windows, os::PathFlavor::Posix}) {
        const auto parts = document_moves::split_path(name, flavor);
        if (!parts.root.empty() || parts.names.size() != 1 || parts.names[0] != name) return false;
        if (name == "." || name == "..") return false;
    }
    return true;
}

// The returned views point into the text, which must outlive them. "a\r\n\nb" gives "a", "" and
// "b"; a final line break adds no empty line, and empty text gives no lines.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Only a carriage return right before a line feed belongs to the line break; one at the
        // very end of the text is kept.
        if (end < text.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = next;
    }
    return lines;
}

}  // namespace

std::vector<OpenDocumentMatch> search_documents(const std::vector<std::string>& paths, std::string_view query) {
    std::vector<OpenDocumentMatch> hits;
    const std::string needle = trimmed(query);
    // An empty needle would be found in every line.
    if (needle.empty()) return hits;
    const std::string lowered_needle = platform::unicode::to_lower(needle);
    for (const auto& path : paths) {
        if (!document_moves::is_markdown_path(path)) continue;
        // Searches what is on disk. A file that cannot be read within the cap, or is not valid
        // UTF-8, is passed over without a message.
        auto text = os::read_file_capped(path, kMaxSearchedDocumentBytes);
        if (!text || !platform::unicode::is_valid_utf8(*text)) continue;
        const auto lines = split_lines(*text);
        for (size_t i = 0; i < lines.size(); ++i) {
            // Both sides are lowered, so case does not matter. A line gives one hit however often
            // it contains the query.
            if (platform::unicode::to_lower(lines[i]).find(lowered_needle) == std::string::npos) continue;
            // The index is raised by one because line numbers are counted from 1.
            hits.push_back(OpenDocumentMatch{path, trimmed(lines[i]), i + 1});
        }
    }
    return hits;
}

FileTreeState::FileTreeState(std::function<void(const std::string&)> record_last_opened)
    : record_last_opened_(std::move(record_last_opened)) {
    // The error code overload keeps the constructor from throwing when the current folder is gone;
    // the path field then starts as ".".
    std::error_code error;
    const auto current = std::filesystem::current_path(error);
    path_text = error || current.empty() ? "." : platform::unicode::sanitize_utf8(current.native());
}

// ---- Workspace ---------------------------------------------------------------

std::optional<std::string> FileTreeState::workspace_root() const {
    // Looks at the disk on every call, so a root deleted since the scan reads as no workspace
    // while root_text_ still remembers it.
    std::string root = trimmed(root_text_);
    if (root.empty() || !is_directory(root)) return std::nullopt;
    return root;
}

// Takes the folder from the editable path field, so code that wants another root sets path_text
// first.
bool FileTreeState::set_workspace_root() {
    const std::string folder = trimmed(path_text);
    if (folder.empty()) {
        set_status(std::string(kEnterFolder), FileTreeStatusKind::Error);
        return false;
    }
    return accept_workspace_grant(folder);
}

bool FileTreeState::accept_workspace_grant(const std::string& folder) {
    auto scan = file_tree::scan_workspace(folder);
    // A failed scan returns before anything is replaced, leaving the previous tree and root in
    // place.
    if (!scan) {
        set_status(std::string(kCannotScan) + scan.error().message, FileTreeStatusKind::Error);
        return false;
    }
    // The folder argument may be root_text_ itself, as in recheck_workspace, and installing
    // overwrites that string, so it must not be read after this call.
    install_scan(std::move(*scan));
    return true;
}

void FileTreeState::install_scan(file_tree::WorkspaceScan scan) {
    entries_ = std::move(scan.entries);
    root_text_ = scan.root;
    path_text = scan.root;
    search_hits_.clear();
    rename_source_.reset();
    // A pending move survives a new scan if its source still exists inside the new root. This lets
    // a rescan on window activation happen while the user is choosing a destination; a pending
    // rename is dropped instead.
    if (move_source_) {
        const bool inside = anything_at(*move_source_) &&
                            document_moves::is_component_prefix(scan.root, canonical_or_same(*move_source_), kFlavor);
        if (!inside) move_source_.reset();
    }
    if (record_last_opened_) record_last_opened_(scan.root);
    redraw_ = true;
}

void FileTreeState::open_folder_of(const std::string& document) {
    const auto parent = os::parent_path(document, kFlavor);
    if (!parent || !is_directory(*parent)) return;
    path_text = *parent;
    // Expanding comes after the scan because refresh_for_path measures against the installed root.
    if (set_workspace_root()) refresh_for_path(document);
}

void FileTreeState::recheck_workspace(bool window_is_active) {
    // The first call only sets the flag and never rescans, whatever its argument.
    if (!activated_once_) {
        activated_once_ = true;
        return;
    }
    if (window_is_active && !root_text_.empty()) accept_workspace_grant(root_text_);
}

// Marks the folders leading to the path as expanded. With root /w and path /w/a/b/c.md it adds
// /w/a and /w/a/b, but not /w itself. A path that is not an existing folder is treated as a file,
// so its parent is where the expansion ends.
void FileTreeState::refresh_for_path(const std::string& path) {
    const auto root = workspace_root();
    if (!root) return;
    std::string folder = path;
    if (!is_directory(path)) folder = os::parent_path(path, kFlavor).value_or(path);
    // Both paths are compared as spelled, and this test also ensures that the root's parts are the
    // leading parts of the folder, which the loop's starting index relies on.
    if (!document_moves::is_component_prefix(*root, folder, kFlavor)) return;
    const auto root_parts = document_moves::split_path(*root, kFlavor);
    const auto folder_parts = document_moves::split_path(folder, kFlavor);
    std::string reached = *root;
    for (size_t i = root_parts.names.size(); i < folder_parts.names.size(); ++i) {
        reached = os::join_path(reached, folder_parts.names[i], kFlavor);
        expanded_folders_.insert(reached);
    }
}

bool FileTreeState::is_outside_workspace(const std::string& path) const {
    const auto parent = os::parent_path(path, kFlavor);
    if (!parent) return false;
    const std::string root = trimmed(root_text_);
    if (root.empty()) return true;
    // Resolves the parent rather than the path itself, so a link lying inside the workspace counts
    // as inside even if its target is elsewhere.
    return !document_moves::is_component_prefix(canonical_or_same(root), canonical_or_same(*parent), kFlavor);
}

// Tries the path field first, then the workspace root, then the document's folder, and skips a
// candidate that is not an existing folder.
std::optional<std::string> FileTreeState::dialog_start_folder(const std::optional<std::string>& document) const {
    if (std::string folder = trimmed(path_text); !folder.empty() && is_directory(folder)) return folder;
    if (auto root = workspace_root()) return root;
    if (document) {
        if (auto parent = os::parent_path(*document, kFlavor); parent && is_directory(*parent)) return parent;
    }
    return std::nullopt;
}

// ---- Open documents ------------------------------------------------------------

void FileTreeState::note_document_opened(const std::string& path) {
    // Resolved first, so that a document opened again through a link is recognised as the one
    // already listed.
    std::string canonical = canonical_or_same(path);
    const bool known = std::any_of(open_documents_.begin(), open_documents_.end(),
                                   [&](const std::string& p) { return os::paths_equal(p, canonical, kFlavor); });
    if (!known) {
        open_documents_.push_back(canonical);
        // The revision rises only when the list changes; reopening a known document just makes it
        // active.
        ++open_documents_revision_;
    }
    // The string is moved from here, so this has to follow its last other use.
    active_document_ = std::move(canonical);
    redraw_ = true;
}

void FileTreeState::set_active_document(const std::optional<std::string>& path) {
    active_document_ = path ? std::optional(canonical_or_same(*path)) : std::nullopt;
}

void FileTreeState::forget_document(const std::string& path) {
    const std::string canonical = canonical_or_same(path);
    // erase_if returns how many entries went, so the revision stays put when the document was not
    // listed.
    if (std::erase_if(open_documents_, [&](const std::string& p) { return os::paths_equal(p, canonical, kFlavor); }))
        ++open_documents_revision_;
    if (same_path(active_document_, canonical)) active_document_.reset();
    redraw_ = true;
}

// Returns the earliest opened document other than the given one, or nothing if there is none.
std::optional<std::string> FileTreeState::other_open_document(const std::string& path) const {
    const std::string canonical = canonical_or_same(path);
    for (const auto& p : open_documents_) {
        if (!os::paths_equal(p, canonical, kFlavor)) return p;
    }
    return std::nullopt;
}

void FileTreeState::request_open(const std::string& path, bool find_next) {
    // Only queues the request; the document lists change when the owner calls
    // note_document_opened.
    emit(event::OpenDocument{path, false, find_next});
}

void FileTreeState::request_close(const std::string& path) { emit(event::CloseDocument{path}); }

// ---- Rename --------------------------------------------------------------------

void FileTreeState::begin_rename(const std::string& path) {
    if (read_only_) {
        set_status(std::string(kRenameReadOnly), FileTreeStatusKind::Warning);
        return;
    }
    // Stored as given, without resolving links, because apply_rename needs the entry itself.
    rename_source_ = path;
    rename_text = os::file_name(path, kFlavor).value_or("");
    redraw_ = true;
}

void FileTreeState::fail_rename(std::string_view message) {
    set_status(std::string(kCannotRename) + std::string(message), FileTreeStatusKind::Error);
}

void FileTreeState::apply_rename() {
    if (read_only_ || !rename_source_) return;
    const auto root = workspace_root();
    if (!root) return set_status(std::string(kRenameNeedsWorkspace), FileTreeStatusKind::Error);
    // The entry is checked as given: canonicalising it first would resolve a
    // link at its end and rename the link's target instead.
    const std::string& source = *rename_source_;
    const std::string name = trimmed(rename_text);
    if (!is_single_name(name)) return fail_rename(kBadName);
    // The root is resolved before the entry is validated against it, and the parent below is taken
    // from the validated entry rather than from the path as given.
    auto canonical_root = os::canonical_path(*root);
    if (!canonical_root) return fail_rename(canonical_root.error().message);
    if (!is_directory(*canonical_root)) return fail_rename(kRootNotDirectory);
    auto entry = document_moves::validate_tree_entry(*canonical_root, source);
    if (!entry) return fail_rename(entry.error().message);
    if (os::paths_equal(*entry, *canonical_root, kFlavor)) return fail_rename(kRootNotRenamed);
    const auto parent = os::parent_path(*entry, kFlavor);
    if (!parent) return fail_rename(kNoParent);
    const std::string destination = os::join_path(*parent, name, kFlavor);
    // Submitting the old name unchanged also ends here, since the entry itself is at that path.
    if (anything_at(destination)) return fail_rename(kRenameTaken);
    // The rename stays pending after the request; note_document_moved or cancel_rename clears it.
    emit(event::MoveRequested{*entry, destination});
}

void FileTreeState::cancel_rename() {
    rename_source_.reset();
    emit(event::RenameCanceled{});
    redraw_ = true;
}

// ---- Move ----------------------------------------------------------------------

void FileTreeState::begin_move(const std::string& path) {
    if (read_only_) {
        set_status(std::string(kMoveReadOnly), FileTreeStatusKind::Warning);
        return;
    }
    move_source_ = path;
    // Starting a move drops a pending rename.
    rename_source_.reset();
    set_status("Moving " + os::file_name(path, kFlavor).value_or("") + ": choose a destination folder",
               FileTreeStatusKind::Info);
    redraw_ = true;
}

std::optional<MoveDialogRequest> FileTreeState::begin_move_with_dialog(const std::string& path) {
    if (read_only_) {
        set_status(std::string(kMoveReadOnly), FileTreeStatusKind::Warning);
        return std::nullopt;
    }
    auto root = workspace_root();
    if (!root) return std::nullopt;
    // Records the source, root and active document as they are when the dialog opens, so
    // finish_move_dialog can tell whether they changed while it was up.
    MoveDialogRequest request{canonical_or_same(path), std::move(*root), active_document_};
    // Uses the resolved path, so that move_source_ equals the captured source when the two are
    // compared later.
    begin_move(request.source);
    return request;
}

void FileTreeState::finish_move_dialog(const std::optional<std::string>& chosen, const MoveDialogRequest& captured) {
    // The pending move may have been dropped while the dialog was open, for example by a scan or
    // by read-only mode; the answer is then ignored.
    if (!move_source_) return;
    const bool unchanged = os::paths_equal(*move_source_, captured.source, kFlavor) &&
                           same_path(workspace_root(), captured.root) &&
                           same_path(active_document_, captured.active_document) && !read_only_;
    // Tested before the choice, so a stale dialog is reported as stale even if the user cancelled
    // it.
    if (!unchanged) {
        move_source_.reset();
        set_status(std::string(kMoveStale), FileTreeStatusKind::Warning);
    } else if (!chosen) {
        move_source_.reset();
        set_status(std::string(kMoveCanceled), FileTreeStatusKind::Info);
    } else {
        // If the chosen folder is refused, the move stays pending and another folder can be tried.
        apply_move(*chosen);
    }
    redraw_ = true;
}

void FileTreeState::fail_move(std::string_view message) {
    set_status(std::string(kCannotMove) + std::string(message), FileTreeStatusKind::Error);
}

void FileTreeState::apply_move(const std::string& destination) {
    if (read_only_ || !move_source_) return;
    const auto root = workspace_root();
    if (!root) return set_status(std::string(kMoveNeedsWorkspace), FileTreeStatusKind::Error);
    const std::string& source = *move_source_;  // checked as given, as for a rename
    auto canonical_root = os::canonical_path(*root);
    if (!canonical_root) return fail_move(canonical_root.error().message);
    if (!is_directory(*canonical_root)) return fail_move(kRootNotDirectory);
    auto entry = document_moves::validate_tree_entry(*canonical_root, source);
    if (!entry) return fail_move(entry.error().message);
    if (os::paths_equal(*entry, *canonical_root, kFlavor)) return fail_move(kRootNotMoved);

    std::string folder;
    // The root may arrive as it was entered or in resolved form, and both are accepted here. Other
    // folders must pass the same entry check as the source.
    if (os::paths_equal(destination, *root, kFlavor) || os::paths_equal(destination, *canonical_root, kFlavor)) {
        folder = *canonical_root;
    } else {
        auto checked = document_moves::validate_tree_entry(*canonical_root, destination);
        if (!checked) return fail_move(checked.error().message);
        folder = std::move(*checked);
    }
    if (!is_directory(folder)) return fail_move(kDestinationNotDirectory);
    if (const auto parent = os::parent_path(*entry, kFlavor); parent && os::paths_equal(*parent, folder, kFlavor)) {
        return fail_move(kAlreadyThere);
    }
    // Moving /w/a into /w/a/b, or into /w/a itself, would put a folder inside itself.
    if (is_directory(*entry) && document_moves::is_component_prefix(*entry, folder, kFlavor)) {
        return fail_move(kIntoItself);
    }
    const auto name = os::file_name(*entry, kFlavor);
    if (!name) return fail_move(kNoFileName);
    const std::string target = os::join_path(folder, *name, kFlavor);
    // A dangling link with that name counts as taken as well.
    if (anything_at(target)) return fail_move(kMoveTaken);
    emit(event::MoveRequested{*entry, target});
}

// Works for a single document and for a folder: moving /w/a to /w/b turns an open /w/a/x.md into
// /w/b/x.md, while paths outside /w/a are expected back unchanged from rebase_path.
void FileTreeState::note_document_moved(const std::string& from, const std::string& to) {
    for (auto& path : open_documents_) path = document_moves::rebase_path(path, from, to, kFlavor);
    ++open_documents_revision_;
    if (active_document_) {
        std::string moved = document_moves::rebase_path(*active_document_, from, to, kFlavor);
        // The last-opened record and the event are wanted only if the active document was the
        // thing moved or lay under it.
        if (moved != *active_document_) {
            active_document_ = moved;
            if (record_last_opened_) record_last_opened_(moved);
            emit(event::ActiveDocumentMoved{std::move(moved)});
        }
    }
    // Expanded folders are stored by path, and some may name the old place. The whole set is
    // dropped and only the way to the new place is opened again.
    expanded_folders_.clear();
    refresh_for_path(to);
    rename_source_.reset();
    move_source_.reset();
    set_workspace_root();
    // Set after the rescan, so this is the status that take_status returns.
    set_status("Moved to " + os::display_path(to, kFlavor) + ". Links from other documents are unchanged",
               FileTreeStatusKind::Success);
    redraw_ = true;
}

// ---- Search and status ---------------------------------------------------------

void FileTreeState::search_open_documents(std::string_view query) {
    set_search_hits(search_documents(open_documents_, query));
}

void FileTreeState::set_search_hits(std::vector<OpenDocumentMatch> hits) {
    search_hits_ = std::move(hits);
    // An empty result is reported as a warning; otherwise the number shown counts matching lines.
    if (search_hits_.empty()) {
        set_status(std::string(kNoMatches), FileTreeStatusKind::Warning);
    } else {
        set_status("Found " + std::to_string(search_hits_.size()) + " matches in open documents",
                   FileTreeStatusKind::Success);
    }
    redraw_ = true;
}

void FileTreeState::set_status(std::string message, FileTreeStatusKind kind) {
    // The message is copied here and moved into the event below, so the order matters. The stored
    // status keeps only the latest message, while the event queue keeps each one until it is
    // taken.
    status_ = FileTreeStatus{message, kind};
    emit(event::Status{std::move(message), kind});
}

// Hands the status over and clears it, so a second call returns nothing until a new one is set.
std::optional<FileTreeStatus> FileTreeState::take_status() { return std::exchange(status_, std::nullopt); }

void FileTreeState::set_read_only(bool read_only) {
    read_only_ = read_only;
    // Drops pending work, so that leaving read-only mode does not revive an old rename or move.
    if (read_only) {
        rename_source_.reset();
        move_source_.reset();
    }
    redraw_ = true;
}

// Returns the queued events and leaves an empty queue, so an event is delivered once.
std::vector<FileTreeEvent> FileTreeState::take_events() { return std::exchange(events_, {}); }

}  // namespace file_tree_component
