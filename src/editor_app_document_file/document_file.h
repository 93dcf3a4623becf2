// Saving the window's document: Save, Save As with its format choice, the
// save step of the unsaved-changes prompt, document packages, the style
// association of plain documents, and moving or renaming the open document.
//
// Contract:
// - Every save ends in write_document. The file is replaced atomically as
//   the last step; every refusal or failure before or during the write
//   leaves the file on disk, the document, its history, its block editors
//   and its saved state as they were, with the reason in the status line.
// - When the target is the file the window last loaded or saved, the file
//   on disk must still hold the bytes last seen, or the version another
//   program wrote that the user chose to keep their document over (Keep
//   local, a clean merge); otherwise nothing is written ("Save stopped: "
//   and why).
// - The text written is the window's cached source, in which only edited
//   blocks were spliced: every other byte is written as it was read.
// - Saving into another folder rewrites relative link and image
//   destinations in the text, the block editors and the undo history.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "document_style/document_style.h"
#include "editor_app/editor_app.h"
#include "editor_app/window_style.h"
#include "file_panel/moves.h"

namespace nuv::editor_app::document_file {

inline constexpr std::string_view kSaving = "Saving";
inline constexpr std::string_view kEmbeddingStyle = "Embedding document style";
inline constexpr std::uint8_t kSaveAction = 5;
inline constexpr std::string_view kChooseRichName = "Choose a .nuv.md filename to save with the selected style.";
inline constexpr std::string_view kSaveStopped = "Save stopped: ";
inline constexpr std::string_view kSaveFailed = "Save failed: ";
inline constexpr std::string_view kCannotPreserveImagePaths = "Save failed: cannot preserve image paths: ";
inline constexpr std::string_view kCannotPreserveHistory = "Save failed: cannot preserve image history: ";
inline constexpr std::string_view kCannotPreserveLinks = "Save failed: cannot preserve resource links: ";
inline constexpr std::string_view kAssociationFailed = "Saved document, but its local style association failed: ";
inline constexpr std::string_view kStyleCleanupFailed = "Saved document, but style cleanup failed: ";
// Saving replaces the file with a new one; where the user may not give files
// away, the new one belongs to the user, not to the replaced file's owner.
inline constexpr std::string_view kOwnerNotKeptStart = "Saved, but the file now belongs to you: its owner, ";
inline constexpr std::string_view kOwnerNotKeptEnd = ", could not be kept.";
inline constexpr std::string_view kSavedCleanMarkdown = "Saved clean Markdown to ";
inline constexpr std::string_view kMetadataNotWritten =
    "; NUV metadata (frontmatter and paragraph alignment) was not written. Save as .nuv.md to keep it.";
inline constexpr std::string_view kStyleStillUnsaved =
    "Document content was saved, but its style is still unsaved. Resolve the save warning before continuing.";
inline constexpr std::string_view kRichProposalHint =
    "Save As suggests .nuv.md so NUV metadata is preserved; choose .md for clean Markdown.";
inline constexpr std::string_view kWindowHandleUnavailable = "Save failed: window handle unavailable";
inline constexpr std::string_view kImportedStyleName = "Imported document style";
inline constexpr std::string_view kDocumentsFilter = "NUV Documents";
inline constexpr std::string_view kSaveAsTitle = "Save As";
inline constexpr std::string_view kSaveAsRichTitle = "Save As NUV Rich Markdown (.nuv.md)";
inline constexpr std::string_view kSaveEmbeddedTitle = "Save with embedded style (.nuv.md)";
// Moves and renames.
inline constexpr std::string_view kCannotMove = "Cannot move entry: ";
inline constexpr std::string_view kSaveBeforeRenaming = "Save the document before renaming it";
inline constexpr std::string_view kRenaming = "Renaming";
inline constexpr std::string_view kTrackedChangesBlockMove = document_moves::kTrackedChangesBlockMove;
inline constexpr std::string_view kMissingPackageSnapshot = "missing package source snapshot";
inline constexpr std::string_view kSnapshotToPackage =
    "Save this repository snapshot as .md or .nuv.md first. Its images remain online.";
inline constexpr std::string_view kChangedOutsideReopen = document_moves::kChangedOutside;
inline constexpr std::string_view kLinksOutsideFolder =
    "unsaved document contains links outside the moved folder; move the document individually";
inline constexpr std::string_view kMovedTo = "Moved to ";
inline constexpr std::string_view kLinksUnchanged = ". Links from other documents are unchanged";
inline constexpr std::string_view kReviewedCouldNotFollow = "Document moved; reviewed version could not follow: ";
inline constexpr std::string_view kSingleName = "name must be a single file or directory name";
inline constexpr std::string_view kRenameExists = "rename destination already exists";

// A package: extension "nuvpack" or "mdpack" (ASCII case-insensitive).
bool is_package_path(std::string_view path);
// Whether a rich document's Markdown holds anything plain Markdown drops:
// front-matter entries, comments, font fields or paragraph alignment markers.
bool has_rich_metadata(std::string_view markdown);

using nuv::editor_app::window_style;
bool has_unsaved_changes(EditorApp& e, ui::App& app);

// Writes the document to `target`; true when saved.
bool write_document(EditorApp& e, const std::string& target, bool embed_style, ui::Window& window,
                    ui::Context<EditorApp>& cx);
// The Save command. When it writes the document's text as it stands, the
// check of the file and the write run on the background pool and the
// window takes their outcome (the saved state, or the reason in the status
// line) in a later turn; edits made meanwhile stay and leave the document
// changed. A Save asked while one is written follows it.
void save_document(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
// Waits for the window's write still running on the background pool, if
// any, and takes its outcome now (saves, moves and renames begin with it).
void settle_background_save(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
// Save As in its plain, rich or embedded-style form.
void show_save_as_dialog(EditorApp& e, bool rich, bool embed_style, ui::Window& window, ui::Context<EditorApp>& cx);
bool save_to_path_with_access(EditorApp& e, std::string path, std::string_view label, ui::Window& window,
                              ui::Context<EditorApp>& cx, bool embed_style);
// The prompt's save step (the caller checked the document before).
bool save_before_leaving(EditorApp& e, const std::string& target, ui::Window& window, ui::Context<EditorApp>& cx);
// Records the style of a plain document in the user style library; the error text when it failed.
std::optional<std::string> record_style_association(EditorApp& e, const document_style::DocumentStyle& appearance,
                                                    const std::string& target);

// Moves the entry `source` (the open document or a folder above it, or any
// other entry) to `destination`; false with "Cannot move entry: " and the
// reason when refused.
bool move_entry(EditorApp& e, const std::string& source, const std::string& destination, ui::Window& window,
                ui::Context<EditorApp>& cx);
// The Rename command's checks (untitled, edit gate); true when renaming may go on.
bool begin_rename(EditorApp& e, ui::Context<EditorApp>& cx);
// Renames the open document to `new_name` in its own folder.
bool rename_document_to(EditorApp& e, std::string_view new_name, ui::Window& window, ui::Context<EditorApp>& cx);

// Installs save, Save As, the prompt's save step and the unsaved-changes test.
void install_document_file(ui::App& app);

}  // namespace nuv::editor_app::document_file
