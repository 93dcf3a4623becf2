// The main window's document life cycle: leaving a document through the
// unsaved-changes prompt, the guards of flows that wait, opening, loading
// and installing a document, New, and closing the window.
//
// Contract:
// - Every path that would replace or close a document with unsaved changes
//   asks first ("Save", "Don't Save", "Cancel"); Cancel, a cancelled save
//   dialog and a failed save keep the document as it is.
// - A flow that waited (a dialog, a prompt, a background read) acts only
//   when its guard still holds: a newer flow ends it silently, a changed
//   document ends it with a warning and the user's edits stay.
// - Loading reads, decodes and parses off the UI thread; until the install
//   step the window keeps its current document untouched, and a failed or
//   stale load leaves it as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "editor_app/editor_app.h"
#include "editor_app_file_lifecycle/document_load.h"

namespace nuv::file_lifecycle {

namespace ui = platform::ui;
using editor_app::EditorApp;
using Ctx = ui::Context<EditorApp>;

// ---- Texts ----
inline constexpr std::string_view kUnsavedChangesTitle = "Unsaved changes";
inline constexpr std::string_view kSaveButton = "Save";
inline constexpr std::string_view kDontSaveButton = "Don't Save";
inline constexpr std::string_view kCancelButton = "Cancel";
inline constexpr std::string_view kOpenQuestion = "Save changes before opening another document?";
inline constexpr std::string_view kNewQuestion = "Save changes before creating a new document?";
inline constexpr std::string_view kCloseWindowQuestion = "Save changes before closing this window?";
inline constexpr std::string_view kCloseDocumentQuestion = "Save changes before closing this document?";
inline constexpr std::string_view kActionCanceled = "Action canceled; document preserved";
inline constexpr std::string_view kDocumentChanged =
    "Action canceled because the document changed while the dialog was open. Your latest changes are preserved; "
    "try again when ready.";
inline constexpr std::string_view kSaveUntitledTitle = "Save recovered or untitled document";
inline constexpr std::string_view kStyleStillUnsaved =
    "Document content was saved, but its style is still unsaved. Resolve the save warning before continuing.";
inline constexpr std::string_view kOpenFailed = "Open failed: ";
// Why a document handed over while the window asks about its unsaved
// changes is not opened: a later one takes its place.
inline constexpr std::string_view kOpenSuperseded = "another document asked for later is opened instead";
inline constexpr std::string_view kNewDocumentCreated = "New document created";
inline constexpr std::string_view kFilterName = "NUV Documents";
// The block editors of a loaded document are built kBlockBatch at a time,
// and a hundredth of a long document at a time up to kLongDocumentBatch.
inline constexpr std::size_t kBlockBatch = 128;
inline constexpr std::size_t kLongDocumentBatch = 4096;

// ---- Guards ----

// What a flow keeps to recognise the document after a wait.
struct SaveSnapshot {
  std::string path_text;  // untrimmed
  std::string markdown;   // rich form
  editor_app::SavedStyle style;
  std::string header_text, footer_text;
  std::uint64_t document_generation = 0;
  bool style_embedded = false;
  std::uint64_t dialog_generation = 0;
};

// The snapshot without its dialog-generation stamp (the caller adds it).
SaveSnapshot capture_save_snapshot(EditorApp& editor, ui::App& app);
// True when the flow that took `snapshot` may act now: same dialog
// generation (else false, silently) and same document (else the warning
// kDocumentChanged, a queued recovery copy and false).
bool confirm_document_unchanged(EditorApp& editor, const SaveSnapshot& snapshot, ui::Window& window, Ctx& cx);

// Whether leaving the document would lose something.
bool has_unsaved_changes(EditorApp& editor, ui::App& app);
// Declares the current content saved.
void mark_saved_baseline(EditorApp& editor, ui::App& app);

// ---- Leaving a document ----

struct LeaveRequest {
  SaveSnapshot snapshot;
  std::string suggested_file_name;
  std::optional<std::string> dialog_folder;
  bool has_unsaved_changes = false;
};

// Starts one leave attempt: raises the dialog generation, queues a recovery
// copy when something is unsaved, captures the stamped snapshot.
LeaveRequest prepare_leave(EditorApp& editor, ui::Window& window, Ctx& cx);
// The name a save dialog proposes for the document (rich or plain form).
std::string suggested_file_name(EditorApp& editor, bool rich, ui::App& app);
// Where the window's file panel starts the open, save and import dialogs for
// a document (none: untitled); an application global the file panel sets.
struct DialogStartFolder {
  std::function<std::optional<std::string>(EditorApp&, const std::optional<std::string>& document, ui::App&)> choose;
};
// Where open, import and save dialogs start: beside the imported file of an
// import; else the file panel's choice for the saved document; else the
// saved document's folder.
std::optional<std::string> dialog_directory(EditorApp& editor, ui::App& app);

// The prompt: none when the document stays, else the snapshot the
// continuation must check. Without unsaved changes it answers at once.
ui::Task<std::optional<SaveSnapshot>> confirm_unsaved_changes(ui::AsyncApp cx, ui::WeakEntity<EditorApp> editor,
                                                              ui::WindowId window, LeaveRequest request,
                                                              std::string question);

using LeaveAction = std::function<bool(EditorApp&, ui::Window&, Ctx&)>;
enum class LeaveStart : std::uint8_t { Refused, Acted, Prompted };
struct LeaveOutcome {
  LeaveStart start = LeaveStart::Refused;
  bool action_result = false;  // when Acted
};
// Told, after the question, that the document stays (canceled, the save
// failed or the document changed meanwhile); its status says why.
using LeaveStay = std::function<void(EditorApp&, Ctx&)>;
// The leave sequence: refuses while an update is prepared; without unsaved
// changes removes the recovery copy and runs the action at once; otherwise
// asks `question` and runs the action in the continuation (after the guard
// and the recovery-copy removal), or `stayed` when the document stays.
LeaveOutcome leave_document(EditorApp& editor, std::string_view question, LeaveAction action, ui::Window& window,
                            Ctx& cx, LeaveStay stayed = {});

// ---- Opening and loading ----

void show_open_dialog(EditorApp& editor, ui::Window& window, Ctx& cx);
bool open_picked_path(EditorApp& editor, std::string path, bool check_file_tree, bool find_after_open,
                      ui::Window& window, Ctx& cx);
void open_path_with_prompt(EditorApp& editor, std::string path, ui::Window& window, Ctx& cx);
// Through the path-access gate ("Open"), then load_document.
bool open_path(EditorApp& editor, std::string path, bool check_file_tree, bool find_after_open, ui::Window& window,
               Ctx& cx);
// True when `path` names the open document and it has unsaved changes.
bool is_open_and_unsaved(EditorApp& editor, const std::string& path, ui::App& app);
// Whether two paths name the same file: equal by components, else the same
// file identity.
bool same_document_path(const std::string& a, const std::string& b);

// The file the window's current document was loaded from or last saved to,
// and its signature then, while it holds the saved text; none once another
// document is installed, and for a package.
std::optional<std::pair<std::string, FileSignature>> loaded_file(const EditorApp& editor, ui::App& app);
// A save wrote the window's saved text to `path`, whose signature is now
// `signature` (none: unknown).
void note_saved_file(const EditorApp& editor, const std::string& path, std::optional<FileSignature> signature,
                     ui::App& app);
// Whether a save of the window's document is being written away from the UI
// thread: until it is done, the file is neither the old saved text nor known
// as the new one.
void note_file_being_written(const EditorApp& editor, bool writing, ui::App& app);
bool file_being_written(const EditorApp& editor, ui::App& app);

// Starts reading `path` in the background; the window keeps its document
// until the install step. Raises the document generation.
bool load_document(EditorApp& editor, std::string path, bool check_file_tree, bool find_after_open,
                   ui::Window& window, Ctx& cx);

// ---- New document and closing ----

void new_document(EditorApp& editor, ui::Window& window, Ctx& cx);
void new_document_with_prompt(EditorApp& editor, ui::Window& window, Ctx& cx);
void close_window_with_prompt(EditorApp& editor, ui::Window& window, Ctx& cx);
bool close_window_after_prompt(EditorApp& editor, std::string_view question, ui::Window& window, Ctx& cx);

// ---- Installation ----

// Installs the entry points into the application's EditorAppHooks.
void install_file_lifecycle(ui::App& app);

}  // namespace nuv::file_lifecycle
