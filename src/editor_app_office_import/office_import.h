// Importing a Word document into a main window: the file and review-choice
// dialogs, the conversion on the background executor with its cancel flag,
// the report review, the block editors built in chunks, and the hand-over
// that replaces the window's document by a new untitled rich document.
//
// Contract:
// - The Word file is only read; a failed, canceled, superseded or stale
//   import leaves the window's document, its history and the status of
//   other flows as they were, and removes its staged images.
// - A result is installed only when the window's running import is still
//   the one that produced it (same shared flag), that flag is not set, and
//   the document generation, the path text and the document's Markdown are
//   what they were when the import started. Loading or creating a document
//   moves the generation, which ends a running import without a message.
// - Everything that reads or changes the window runs on the UI thread in
//   one window update; only the conversion and the image staging run in the
//   background, on owned copies.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document_style/document_style.h"
#include "editor_app/editor_app.h"
#include "nuv_office_import/assets.h"
#include "nuv_office_import/docx.h"

namespace nuv::editor_app::office_import {

namespace noi = nuv_office_import;

inline constexpr std::string_view kDialogTitle = "Import Office Document";
inline constexpr std::string_view kFilterName = "Word Document";
inline constexpr std::string_view kChoiceTitle = "Import Word document";
inline constexpr std::string_view kChoiceText =
    "Preserve review keeps supported comments, authors and pending changes in a new NUV Rich document. Changes "
    "become whole-paragraph decisions. Unsupported review structures stop the import.\n\nFinal text accepts Word "
    "changes and omits comments in the imported copy. The original Word file is unchanged.";
inline constexpr std::string_view kPreserveButton = "Preserve review";
inline constexpr std::string_view kFinalButton = "Final text";
inline constexpr std::string_view kCancelButton = "Cancel";
inline constexpr std::string_view kReportTitle = "Review Word import report";
inline constexpr std::string_view kReportQuestion =
    "Continue importing as a new NUV document? The original Word file is unchanged.";
inline constexpr std::string_view kImporting = "Importing DOCX\u2026 Click Cancel import to stop.";
inline constexpr std::string_view kCanceled = "DOCX import canceled";
inline constexpr std::string_view kDiscarded =
    "DOCX import discarded because the document changed; import again when ready.";
inline constexpr std::string_view kCanceledFromReport = "DOCX import canceled; current document preserved";
inline constexpr std::string_view kImportFailed = "Import failed: ";
inline constexpr std::string_view kSaveQuestion = "Save changes before importing the Word document?";
inline constexpr std::string_view kImportedName = "untitled.nuv.md";
inline constexpr std::size_t kEditorChunk = 32;

// "DOCX imported — " + n + " notice(s). Save as a new NUV document."
std::string imported_status(std::size_t notices);
// Report.docx -> Report.nuv.md beside it; a name without extension gets it appended.
std::string suggested_import_path(std::string_view docx_path);
// The document style of an import's role typography; none for an empty map.
std::optional<document_style::DocumentStyle> imported_style(
    const std::map<std::string, noi::TypographySignature>& role_typography);

// What the background step hands back.
struct ImportOutcome {
  std::expected<noi::DocxImportResult, noi::OfficeImportError> result;
  std::shared_ptr<noi::assets::StagedAssets> staged;  // when the result had images
};
ImportOutcome import_in_background(std::string path, noi::CancelFlag cancel, noi::DocxImportMode mode);

// What replaces the window's document.
struct ImportHandOver {
  noi::DocxImportResult result;
  std::vector<BlockEditorHandle> editors;
  std::string suggested_path;
  std::shared_ptr<noi::assets::StagedAssets> staged;
};

// ---- Per-window import state ----
// The window's running import (its shared cancel flag), if any.
noi::CancelFlag running_import(ui::App& app, ui::WindowId window);
// The images the window's last import staged (kept until the next import or
// the window's release).
std::shared_ptr<noi::assets::StagedAssets> staged_images(ui::App& app, ui::WindowId window);
// The same only while the window still shows that imported document (the
// document epoch has not moved since): the images a save or a recovery copy
// of the current document should carry.
std::shared_ptr<noi::assets::StagedAssets> staged_images(const EditorApp& e, ui::App& app);
// For the save path: the text about to be written with the destinations of
// the document's staged images made portable, their copies made beside
// `target` (CommittedImages::keep once the text is written; dropping it
// instead removes a folder it created). Without staged images the text
// comes back unchanged. Errors are the import's error texts.
std::expected<noi::assets::CommittedImages, std::string> commit_staged_images(const EditorApp& e, ui::App& app,
                                                                              std::string_view markdown,
                                                                              const std::string& target);
// The path the window's last import suggests for its document (the Word
// file's name with ".nuv.md", beside it), until the next import.
std::optional<std::string> import_source_path(ui::App& app, ui::WindowId window);
// The same only while the window still shows that imported document: where
// the first save of the document proposes its name and folder.
std::optional<std::string> import_source_path(const EditorApp& e, ui::App& app);

// ---- Commands ----
// File > Import > Word Document…: cancels a running import, else asks for
// the file and the review handling.
void import_office_document(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);
// Starts the import of a chosen file.
void import_document(EditorApp& e, std::string path, noi::DocxImportMode mode, ui::Window& window,
                     ui::Context<EditorApp>& cx);
// The unsaved-changes prompt, then the install.
void apply_office_import(EditorApp& e, ImportHandOver hand_over, ui::Window& window, ui::Context<EditorApp>& cx);
// Makes the imported content the window's document.
void install_imported_document(EditorApp& e, ImportHandOver hand_over, ui::Window& window, ui::Context<EditorApp>& cx);

// Installs the import command into the application's EditorAppHooks.
void install_office_import(ui::App& app);

}  // namespace nuv::editor_app::office_import
