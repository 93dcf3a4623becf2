// The state behind the file panel of a main window, without its view: the
// workspace, the documents opened in the window, the rename and move of an
// entry, the hits of a search in open documents and one pending status.
//
// The panel never touches documents on disk. It checks what the user asked
// for and queues a FileTreeEvent for its window (take_events), which does the
// work and reports back (note_document_moved, note_document_opened,
// forget_document). The view binds its two text fields to path_text and
// rename_text. Everything runs on the UI thread, except search_documents,
// which is a plain function the window may run on a background thread.
#pragma once

#include "file_panel/workspace_scan.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace file_tree_component {

enum class FileTreeStatusKind : std::uint8_t { Info = 0, Success = 1, Warning = 2, Error = 3 };

struct FileTreeStatus {
    std::string message;
    FileTreeStatusKind kind = FileTreeStatusKind::Info;
    bool operator==(const FileTreeStatus&) const = default;
};

struct OpenDocumentMatch {
    std::string path;       // as held in the open-documents list
    std::string line_text;  // the matching line, trimmed
    size_t line_number = 0; // from 1
    bool operator==(const OpenDocumentMatch&) const = default;
};

namespace event {
struct OpenDocument { std::string path; bool adopt_folder = false; bool find_next = false; bool operator==(const OpenDocument&) const = default; };
struct CloseDocument { std::string path; bool operator==(const CloseDocument&) const = default; };
struct RenameCanceled { bool operator==(const RenameCanceled&) const = default; };
struct ActiveDocumentMoved { std::string path; bool operator==(const ActiveDocumentMoved&) const = default; };
struct MoveRequested { std::string from; std::string to; bool operator==(const MoveRequested&) const = default; };
struct Status { std::string message; FileTreeStatusKind kind; bool operator==(const Status&) const = default; };
}  // namespace event

using FileTreeEvent = std::variant<event::OpenDocument, event::CloseDocument, event::RenameCanceled,
                                   event::ActiveDocumentMoved, event::MoveRequested, event::Status>;

inline constexpr std::string_view kPathPlaceholder = "Enter folder path...";
inline constexpr std::string_view kRenamePlaceholder = "New name...";
inline constexpr std::string_view kMoveDialogTitle = "Move document to a folder in this workspace";
// Documents larger than this are not searched.
inline constexpr size_t kMaxSearchedDocumentBytes = size_t{128} << 20;

// What a window captures when it opens the folder picker of a move; the
// picker's answer is checked against it.
struct MoveDialogRequest {
    std::string source;
    std::string root;
    std::optional<std::string> active_document;
};

// The lines of the given Markdown documents that contain `query` (ignoring
// case in every script); unreadable, oversized or ill-formed documents are
// skipped. Reads files; keeps no state.
std::vector<OpenDocumentMatch> search_documents(const std::vector<std::string>& paths, std::string_view query);

class FileTreeState {
public:
    // `record_last_opened` keeps a path as the application's last opened one.
    explicit FileTreeState(std::function<void(const std::string&)> record_last_opened = {});

    // Workspace.
    std::optional<std::string> workspace_root() const;
    bool set_workspace_root();
    bool accept_workspace_grant(const std::string& folder);
    void install_scan(file_tree::WorkspaceScan scan);
    void open_folder_of(const std::string& document);
    void recheck_workspace(bool window_is_active);
    void refresh_for_path(const std::string& path);
    bool is_outside_workspace(const std::string& path) const;
    std::optional<std::string> dialog_start_folder(const std::optional<std::string>& document) const;

    // Open documents.
    void note_document_opened(const std::string& path);
    void set_active_document(const std::optional<std::string>& path);
    void forget_document(const std::string& path);
    std::optional<std::string> other_open_document(const std::string& path) const;
    // A click on a row or a hit: the window opens it; the workspace stays.
    void request_open(const std::string& path, bool find_next);
    void request_close(const std::string& path);

    // Rename and move.
    void begin_rename(const std::string& path);
    void apply_rename();
    void cancel_rename();
    void begin_move(const std::string& path);
    // Starts a move whose destination a folder picker asks for; returns what
    // the window opens the picker with, or nothing when no picker opens.
    std::optional<MoveDialogRequest> begin_move_with_dialog(const std::string& path);
    void finish_move_dialog(const std::optional<std::string>& chosen, const MoveDialogRequest& captured);
    void apply_move(const std::string& destination);
    void note_document_moved(const std::string& from, const std::string& to);

    // Search and status.
    void search_open_documents(std::string_view query);
    void set_search_hits(std::vector<OpenDocumentMatch> hits);
    void set_status(std::string message, FileTreeStatusKind kind);
    std::optional<FileTreeStatus> take_status();
    void set_read_only(bool read_only);

    // Events for the window, oldest first; taking them empties the queue.
    std::vector<FileTreeEvent> take_events();

    // State the view reads (and, for the two texts, edits).
    std::string path_text;    // the folder to scan
    std::string rename_text;  // the new name of the rename form
    const std::vector<file_tree::WorkspaceEntry>& entries() const { return entries_; }
    const std::vector<OpenDocumentMatch>& search_hits() const { return search_hits_; }
    const std::vector<std::string>& open_documents() const { return open_documents_; }
    // Changes whenever the open-documents list does (a view keeps what it
    // built from the list while this stays the same).
    std::uint64_t open_documents_revision() const { return open_documents_revision_; }
    const std::string& root_text() const { return root_text_; }
    const std::optional<std::string>& rename_source() const { return rename_source_; }
    const std::optional<std::string>& move_source() const { return move_source_; }
    const std::optional<std::string>& active_document() const { return active_document_; }
    const std::set<std::string>& expanded_folders() const { return expanded_folders_; }
    bool read_only() const { return read_only_; }
    // Whether anything changed that the view shows since the last call.
    bool take_redraw() { return std::exchange(redraw_, false); }

private:
    template <class Event>
    void emit(Event event) {
        events_.emplace_back(std::in_place_type<Event>, std::move(event));
    }
    void fail_rename(std::string_view message);
    void fail_move(std::string_view message);

    std::function<void(const std::string&)> record_last_opened_;
    std::vector<file_tree::WorkspaceEntry> entries_;
    std::vector<OpenDocumentMatch> search_hits_;
    std::vector<std::string> open_documents_;
    std::uint64_t open_documents_revision_ = 0;
    std::string root_text_;
    std::optional<std::string> rename_source_;
    std::optional<std::string> move_source_;
    std::optional<std::string> active_document_;
    std::optional<FileTreeStatus> status_;
    std::set<std::string> expanded_folders_;
    bool activated_once_ = false;
    bool read_only_ = false;
    bool redraw_ = false;
    std::vector<FileTreeEvent> events_;
};

}  // namespace file_tree_component
