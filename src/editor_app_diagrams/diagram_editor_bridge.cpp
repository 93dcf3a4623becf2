/*
 * Moves text between the diagram editor and either a private draft or a Mermaid block of the
 * document. Both kinds of change carry the text the editor started from and are refused when the
 * stored text no longer equals it, so a stale editor cannot overwrite newer work. Blocks are
 * addressed by their zero-based place among the Mermaid blocks. Apart from the write-back, which
 * acts through its host, the functions work on their arguments alone and leave the caller to act
 * on the result.
 */
#include "editor_app_diagrams/diagram_editor_bridge.h"

#include "mermaid_authoring/fences.h"

namespace editor_app_diagrams {

namespace {

bool blank(std::string_view text) {
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
  return true;
}

}  // namespace

// An index past the end counts the Mermaid blocks of the whole span.
std::size_t mermaid_ordinal_of(std::span<const bool> block_is_mermaid, std::size_t index) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < index && i < block_is_mermaid.size(); ++i)
    if (block_is_mermaid[i]) ++n;
  return n;
}

std::optional<std::size_t> block_of_mermaid_ordinal(std::span<const bool> block_is_mermaid, std::size_t ordinal) {
  std::size_t n = 0;
  // The count advances only on Mermaid blocks: for {false, true, true} and ordinal 1, block 1
  // raises it to 1 and block 2 matches.
  for (std::size_t i = 0; i < block_is_mermaid.size(); ++i)
    if (block_is_mermaid[i] && n++ == ordinal) return i;
  return std::nullopt;
}

bool apply_draft_change(DiagramDraft& draft, std::string_view before, std::string after, bool record_undo) {
  if (draft.text != before) return false;
  // Copied before the text is replaced, so it is right even if the view points into the draft's
  // own text.
  if (record_undo) draft.undo_texts.emplace_back(before);
  draft.text = std::move(after);
  // A new change makes the undone texts unreachable, even when no undo step is recorded.
  draft.redo_texts.clear();
  return true;
}

std::optional<std::string> step_draft_history(DiagramDraft& draft, bool redo) {
  auto& from = redo ? draft.redo_texts : draft.undo_texts;
  auto& to = redo ? draft.undo_texts : draft.redo_texts;
  if (from.empty()) return std::nullopt;
  std::string popped = std::move(from.back());
  from.pop_back();
  // The current text moves to the opposite stack, so the step can be reversed: text B with undo A
  // becomes text A with redo B.
  to.push_back(std::move(draft.text));
  draft.text = std::move(popped);
  return draft.text;
}

DraftDone draft_done_decision(const DiagramDraft& draft, std::uint64_t current_revision,
                              std::string_view current_document_text) {
  // Tested before blankness, so a blank draft over a changed document reports the change.
  if (current_revision != draft.revision_at_open || current_document_text != draft.document_text_at_open)
    return DraftDone::DocumentChanged;
  if (blank(draft.text)) return DraftDone::DiscardBlank;
  return DraftDone::Insert;
}

bool write_back_diagram(DiagramWriteBackHost& host, std::size_t ordinal, std::string_view before,
                        std::string_view after, bool record_undo) {
  if (!host.ensure_editable(kEditingDiagram)) {
    host.reload_diagram_editor();
    return false;
  }
  const auto block = host.mermaid_block(ordinal);
  if (!block) return false;
  if (host.block_read_only(*block)) {
    host.reload_diagram_editor();
    return false;
  }
  if (host.block_text(*block) != before) {
    host.reload_diagram_editor();
    host.set_status(kDiagramChangedElsewhere, StatusKind::Warning);
    return false;
  }
  std::optional<std::string> patched;
  if (const auto& kept = host.kept_source()) {
    // Patched before anything is modified, so a failure leaves block, source and undo history as
    // they were.
    patched = mermaid_authoring::replace_mermaid_block_source(*kept, ordinal, before, after, host.parse_mode());
    if (!patched) {
      host.reload_diagram_editor();
      host.set_status(kDiagramNotPatched, StatusKind::Warning);
      return false;
    }
  }
  // Must precede the block change to capture the old text.
  if (record_undo) host.record_undo_step();
  host.set_block_text(*block, std::string(after));
  host.commit_source(std::move(patched));
  // Follows the commit, so the source view is built from the updated state.
  if (host.in_source_mode()) host.sync_source_from_blocks();
  host.refresh_history_baseline();
  host.set_status(kDiagramUpdated, StatusKind::Success);
  host.redraw();
  return true;
}

DiagramEditorRefresh refresh_for_block(std::optional<std::string_view> block_text, bool block_read_only,
                                       std::string_view editor_text, bool label_edit_pending,
                                       bool editor_was_read_only) {
  if (block_text) return {DiagramEditorRefresh::Action::Load, std::string(*block_text), block_read_only, false};
  if (!label_edit_pending) return {DiagramEditorRefresh::Action::Close, {}, false, false};
  // The notice is raised only on the step into read-only, not on later refreshes.
  return {DiagramEditorRefresh::Action::KeepReadOnly, std::string(editor_text), true, !editor_was_read_only};
}

DiagramEditorRefresh refresh_for_draft(std::string_view editor_text, bool has_insert_target,
                                       std::optional<bool> anchor_block_read_only) {
  const bool read_only = !has_insert_target || !anchor_block_read_only || *anchor_block_read_only;
  return {DiagramEditorRefresh::Action::Load, std::string(editor_text), read_only, false};
}

LeavingDecision diagram_editor_blocks_leaving(bool editor_open, bool pending_work, bool new_draft) {
  // Pending work comes first, so its notice wins over the draft's. A draft whose editor is closed
  // still blocks, without a notice.
  if (editor_open && pending_work) return {true, kFinishLabelBeforeLeaving};
  if (!new_draft) return {false, std::nullopt};
  if (editor_open) return {true, kFinishDraftBeforeLeaving};
  return {true, std::nullopt};
}

}  // namespace editor_app_diagrams
