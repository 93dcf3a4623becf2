// The main window's side of the diagram editor: the private draft of a new
// diagram with its own undo and redo, the checks before a draft is inserted,
// the write-back of every change made on a Mermaid block (splicing only the
// fence's body into the document), the refresh of an open editor after the
// document changed, and whether the editor keeps the user from leaving.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_document/lib.h"

namespace editor_app_diagrams {

inline constexpr std::string_view kInsertingDiagram = "Inserting a diagram";
inline constexpr std::string_view kEditingDiagram = "Editing the diagram";
inline constexpr std::string_view kDraftDocumentChanged =
    "The document changed while this draft was open. Copy the Mermaid source before cancelling and reopening it.";
inline constexpr std::string_view kDiagramChangedElsewhere = "Diagram changed elsewhere. Reloaded its current source.";
inline constexpr std::string_view kDiagramNotPatched = "Diagram could not be patched safely; source preserved.";
inline constexpr std::string_view kDiagramUpdated = "Diagram updated";
inline constexpr std::string_view kDiagramRemovedDuringLabel =
    "The diagram was removed. Your label is retained; copy it or cancel the label edit.";
inline constexpr std::string_view kFinishLabelBeforeLeaving = "Apply or cancel the label edit before leaving the document.";
inline constexpr std::string_view kFinishDraftBeforeLeaving =
    "Finish this diagram with Done or discard it with Cancel before leaving the document.";

// ---- Mermaid block ordinals -------------------------------------------------

// How many Mermaid blocks come before block `index`.
std::size_t mermaid_ordinal_of(std::span<const bool> block_is_mermaid, std::size_t index);
// The block index of the ordinal-th Mermaid block, if there is one.
std::optional<std::size_t> block_of_mermaid_ordinal(std::span<const bool> block_is_mermaid, std::size_t ordinal);

// ---- Draft editing ----------------------------------------------------------

struct DiagramDraft {
  std::string text;
  std::vector<std::string> undo_texts;  // last element is the top
  std::vector<std::string> redo_texts;
  std::string document_text_at_open;
  std::uint64_t revision_at_open = 0;
};

// A change reported by the editor: applied when the draft still holds
// `before`; otherwise the editor is out of step and must be reloaded.
bool apply_draft_change(DiagramDraft& draft, std::string_view before, std::string after, bool record_undo);
// Undo (or redo with `redo`): the text the editor is reloaded with, or
// nothing when there is no earlier (later) text.
std::optional<std::string> step_draft_history(DiagramDraft& draft, bool redo);

enum class DraftDone : std::uint8_t { Insert, DiscardBlank, DocumentChanged };
// What Done does with a draft once the edit gate has passed.
DraftDone draft_done_decision(const DiagramDraft& draft, std::uint64_t current_revision,
                              std::string_view current_document_text);

// ---- Block editing: writing a change back ----------------------------------

enum class StatusKind : std::uint8_t { Information = 0, Success = 1, Warning = 2, Error = 3 };

// What the write-back needs of the window.
class DiagramWriteBackHost {
 public:
  virtual ~DiagramWriteBackHost() = default;
  // The edit gate; on refusal it has set the status.
  virtual bool ensure_editable(std::string_view label) = 0;
  // Block editor index of the ordinal-th Mermaid block.
  virtual std::optional<std::size_t> mermaid_block(std::size_t ordinal) const = 0;
  virtual std::string_view block_text(std::size_t index) const = 0;
  virtual bool block_read_only(std::size_t index) const = 0;
  // The window's kept Markdown source, when it keeps one.
  virtual const std::optional<std::string>& kept_source() const = 0;
  virtual nuv_document::ParseMode parse_mode() const = 0;
  virtual void reload_diagram_editor() = 0;
  virtual void set_status(std::string_view text, StatusKind kind) = 0;
  virtual void record_undo_step() = 0;
  virtual void set_block_text(std::size_t index, std::string text) = 0;
  // Stores the patched source (when the window keeps one), advances the
  // document revision by one and marks the document changed.
  virtual void commit_source(std::optional<std::string> patched_source) = 0;
  virtual bool in_source_mode() const = 0;
  virtual void sync_source_from_blocks() = 0;
  virtual void refresh_history_baseline() = 0;
  virtual void redraw() = 0;
};

// Writes one editor change into the ordinal-th Mermaid block; returns whether
// it was written. Refusals leave the document unchanged and reload the editor.
bool write_back_diagram(DiagramWriteBackHost& host, std::size_t ordinal, std::string_view before,
                        std::string_view after, bool record_undo);

// ---- Keeping an open editor in step ------------------------------------------

struct DiagramEditorRefresh {
  enum class Action : std::uint8_t { Load, Close, KeepReadOnly };
  Action action = Action::Load;
  std::string text;        // for Load and KeepReadOnly
  bool read_only = false;
  bool show_removed_notice = false;
};

// Block editing: the ordinal's block, when it still exists, and whether the
// editor has a label edit in progress and was already read-only.
DiagramEditorRefresh refresh_for_block(std::optional<std::string_view> block_text, bool block_read_only,
                                       std::string_view editor_text, bool label_edit_pending,
                                       bool editor_was_read_only);
// Draft editing: read-only unless the insert target's block exists and is editable.
DiagramEditorRefresh refresh_for_draft(std::string_view editor_text, bool has_insert_target,
                                       std::optional<bool> anchor_block_read_only);

// ---- Leaving the document ------------------------------------------------------

struct LeavingDecision {
  bool blocks = false;
  std::optional<std::string_view> notice;  // shown in the editor
};
LeavingDecision diagram_editor_blocks_leaving(bool editor_open, bool pending_work, bool new_draft);

}  // namespace editor_app_diagrams
