// The Mermaid actions of a block: each closes the menu and focuses the block,
// then changes the block's own state (lens, source panel, a new node typed
// into the embedded editor) or reports to the window.
#include "block_editor/block_editor.h"

namespace block_editor {

using namespace events;

// Calling this with the panel already open does nothing, so callers need not check first and
// MermaidEditStarted is not sent twice.
void BlockEditor::begin_source_editing(ui::Window& window, ui::Context<BlockEditor>& cx) {
  if (read_only || mermaid().source_editing) return;
  mermaid().source_editing = true;
  cx.emit(BlockEditorEvent{MermaidEditStarted{}});
  if (mermaid().source_editor) mermaid().source_editor->read(cx.app()).focus_handle().focus(window);
  cx.notify();
}

void BlockEditor::show_diagram_error(const MermaidDiagnostic& d, ui::Window& window, ui::Context<BlockEditor>& cx) {
  // A read-only block cannot open its source panel, so the position goes out in the event, as line
  // and column instead of the byte range selected below.
  if (read_only) {
    cx.emit(BlockEditorEvent{ShowMermaidErrorInSource{static_cast<uint64_t>(d.line), static_cast<uint64_t>(d.column)}});
    return;
  }
  begin_source_editing(window, cx);
  if (!mermaid().source_editor) return;
  mermaid().source_editor->update(cx.app(),
                                  [&](::source_editor::MarkupEditor& m, ui::Context<::source_editor::MarkupEditor>& c) {
                                    m.select_range(d.start, d.end, c);
                                  });
  // Needed although begin_source_editing also moves focus: that call returns early when the panel
  // was already open.
  mermaid().source_editor->read(cx.app()).focus_handle().focus(window);
  cx.notify();
}

void BlockEditor::run_mermaid_action(const MermaidMenuAction& action, ui::Window& window, ui::Context<BlockEditor>& cx) {
  using K = MermaidMenuAction::Kind;
  mermaid().mermaid_menu_open = false;
  // Focus goes to the block before the action runs. Cases that open the source panel move it on to
  // the embedded editor; done afterwards, this would take it away again.
  focus_handle.focus(window);
  switch (action.kind) {
    case K::OpenViewer:
      if (action.image)
        cx.emit(BlockEditorEvent{OpenViewer{*action.image, "Mermaid viewer", action.size.first, action.size.second}});
      break;
    case K::ToggleLens:
      mermaid().magnifier_on = !mermaid().magnifier_on;
      // Pointer and cached lens are dropped in both directions, so a lens switched on again does
      // not start from its old position or picture.
      mermaid().magnifier_pointer.reset();
      mermaid().magnifier_lens_cache.reset();
      break;
    case K::SmallerLens:
      mermaid().magnifier_size = mermaid::stepped_lens_size(mermaid().magnifier_size, -24);
      break;
    case K::LargerLens:
      mermaid().magnifier_size = mermaid::stepped_lens_size(mermaid().magnifier_size, 24);
      break;
    case K::EditDiagram:
      if (!read_only) cx.emit(BlockEditorEvent{EditDiagram{}});
      break;
    case K::ToggleSourcePanel:
      // Read-only blocks neither open nor close the panel here.
      if (read_only) break;
      if (mermaid().source_editing) {
        // Closing the panel takes the completion list with it; focus already rests on the block
        // from above.
        mermaid().source_editing = false;
        mermaid().source_completion_open = false;
        cx.emit(BlockEditorEvent{MermaidEditFinished{}});
      } else {
        begin_source_editing(window, cx);
      }
      break;
    case K::QuickHelp: cx.emit(BlockEditorEvent{OpenMermaidHelp{}}); break;
    case K::Export: cx.emit(BlockEditorEvent{ExportDiagram{action.byte}}); break;
    case K::AddNode: {
      if (read_only || !mermaid().source_editor) break;
      const std::string current = mermaid().source_editor->read(cx.app()).text();
      // The result has to begin with the current text unchanged, because only the bytes past
      // current.size() are inserted. When there is no result, the action stops before the panel is
      // opened.
      const std::optional<std::string> next = mermaid::with_new_node(current, dark());
      if (!next) break;
      begin_source_editing(window, cx);
      // Only the new bytes are spliced in at the end; the editor reports the change.
      const std::string added = next->substr(current.size());
      mermaid().source_editor->update(
          cx.app(), [&](::source_editor::MarkupEditor& m, ui::Context<::source_editor::MarkupEditor>& c) {
            m.replace_byte_range(m.text().size(), m.text().size(), added, c);
          });
      break;
    }
    case K::DeleteDiagram:
      // Deleting is ignored while the source panel is open, so that a diagram being edited is not
      // removed from the menu.
      if (!read_only && !mermaid().source_editing) cx.emit(BlockEditorEvent{DeleteBlock{}});
      break;
    case K::SetLayout: cx.emit(BlockEditorEvent{SetDiagramLayout{action.byte}}); break;
  }
  // Reached by every case, including those that break early, since the menu has closed in any
  // event and must be redrawn.
  cx.notify();
}

}  // namespace block_editor
