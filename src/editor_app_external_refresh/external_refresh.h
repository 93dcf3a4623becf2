// Changes that other programs make to the open file of a main window.
//
// Every window polls its saved, non-package document every 750 ms. The read
// runs on the background executor (a cheap metadata check first: a file whose
// size, times and identity are those of the last read that matched the
// window's saved text is not read again) and the window compares the text
// with its saved baseline:
// - a document with nothing local to protect is reloaded from disk, once the
//   same changed text has been read on two polls in a row;
// - otherwise the text stays, the status line says once that the file
//   changed, and the status bar offers Keep local, Save copy and Load disk
//   (and Apply clean merge when the local and the disk edits merge cleanly).
//   Keep local and a clean merge settle that version: the polls leave it
//   alone and a save of the document may replace it; a file that changes
//   again raises the notice again (and a save stops).
// A file that cannot be read leaves the document as it is; the reason is
// shown once and the next polls try again.
//
// Contract:
// - Nothing here discards unsaved work: a reload happens only for a document
//   without unsaved changes, with the edit lock closed, no selection across
//   blocks and no local comment being typed; Load disk refuses while edits
//   are unsaved; a clean merge changes the document in memory only (one undo
//   step back) and writes nothing.
// - A read whose window moved on (another document, a reload, a new
//   generation) is dropped without a message.
// - UI thread only, except the file read.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "editor_app/editor_app.h"
#include "editor_app_file_lifecycle/document_load.h"
#include "nuv_editor/reading_anchor.h"

namespace nuv::external_refresh {

namespace ui = platform::ui;
using editor_app::EditorApp;
using Ctx = ui::Context<EditorApp>;

inline constexpr std::chrono::milliseconds kPollInterval{750};
// Polls started within this time of a reload do not read the file.
inline constexpr std::chrono::seconds kReloadQuiet{2};

inline constexpr std::string_view kCannotRefresh = " cannot be refreshed: ";
inline constexpr std::string_view kLastReadableRemains = ". The last readable version remains open; NUV will retry.";
inline constexpr std::string_view kChangedOutside = " changed outside NUV. Your current version is preserved.";
inline constexpr std::string_view kLoadDiskUnavailable =
    "Load disk is unavailable while this document has unsaved edits. Keep local and use Save As to preserve both "
    "versions.";
inline constexpr std::string_view kKeptLocal =
    "Kept the current document. Save As creates a separate copy without overwriting disk.";
inline constexpr std::string_view kCleanMergeNotice = "Clean merge applied in memory; save when ready.";
inline constexpr std::string_view kCleanMergeApplied = "Clean merge applied in memory. Disk is unchanged; save when ready.";
inline constexpr std::string_view kCompareFirst = "Compare the external version before applying a clean merge.";
inline constexpr std::string_view kMergeNotApplied = "Merge was not applied; current document remains unchanged: ";
inline constexpr std::string_view kMergeVersionsChanged = "The compared versions changed; compare again before merging";
inline constexpr std::string_view kMergeConflicts = "Merge has conflicts; both versions remain unchanged";
inline constexpr std::string_view kApplyingMerge = "Applying a version merge";

// Size, times and identity of a file: what the cheap check compares (the
// loading of a document notes its file's the same way).
using file_lifecycle::FileSignature;
using file_lifecycle::file_signature;

// A merge of the saved text, the window's text and the disk text without
// conflicts, recognised by the fingerprints of the three.
struct CleanMerge {
  std::string document_path;
  std::string base_fingerprint, local_fingerprint, other_fingerprint;
};

// The window's external-change state for its current document.
struct ExternalState {
  std::uint64_t epoch = 0;  // the document it belongs to
  bool read_in_flight = false;
  std::optional<ui::TimePoint> reload_marker;
  std::optional<reading_anchor::ExternalDocument> pending_read;
  bool change_detected = false;
  std::optional<std::string> message;
  // The changed text of the file behind the notice, or that the file was
  // gone: what Keep local dismisses.
  std::optional<std::string> disk_text;
  bool disk_gone = false;
  // The notice of the last read when it failed, and the one Keep local
  // dismissed (not shown again while the same failure lasts).
  std::optional<std::string> failed_read, dismissed_failure;
  std::optional<CleanMerge> clean_merge;
  // The file as it was when a read last matched the saved text.
  std::optional<std::pair<std::string, FileSignature>> clean_file;
  // The file the window last noted as loaded or saved (clean_file takes it
  // when it changes: a save wrote the saved text).
  std::optional<std::pair<std::string, FileSignature>> noted_file;
  std::uint64_t merge_plan = 0;  // numbers the background merge plans
  // The file and the window's content revision the last plan was made for.
  std::optional<std::pair<FileSignature, std::uint64_t>> planned;
};

// The state of the window's current document; none before its first poll.
const ExternalState* external_state(const EditorApp& editor, ui::App& app);

// One poll tick: starts a background read of the saved document when one may run.
void poll_external_change(EditorApp& editor, ui::Window& window, Ctx& cx);

// What a finished read found.
struct ReadOutcome {
  // Nothing read: the file is as it was when it last matched the saved text.
  bool unchanged = false;
  std::expected<reading_anchor::ExternalDocument, reading_anchor::ExternalReadError> read =
      std::unexpected(reading_anchor::ExternalReadError{});
  std::optional<FileSignature> signature;  // of the file that was read, when it held still
};
// The background part of a tick.
ReadOutcome read_for_refresh(const std::string& path, std::optional<FileSignature> clean);

// The decision on a read, on the UI thread.
void apply_external_read(EditorApp& editor, const std::string& path, ReadOutcome outcome, ui::Window& window,
                         Ctx& cx);

// True when local state must not be replaced by a reload from disk.
bool external_reload_blocked(EditorApp& editor, ui::App& app);

// The status bar's actions.
void load_disk_version(EditorApp& editor, ui::Window& window, Ctx& cx);
void keep_local_version(EditorApp& editor, ui::Window& window, Ctx& cx);
void apply_version_merge(EditorApp& editor, ui::Window& window, Ctx& cx);

// Starts the window's poll loop (once per window); it ends with the window.
void start_poll_loop(EditorApp& editor, Ctx& cx);

// Installs the status bar's offer and actions into the window hooks and
// starts each window's poll when it hands over its start-up document.
// Install after the document life cycle.
void install_external_refresh(ui::App& app);

}  // namespace nuv::external_refresh
