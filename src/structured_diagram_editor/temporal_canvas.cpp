// Gantt tasks and timeline events moved between sections from the
// properties panel, proposed to the document like a canvas move.
#include <utility>

#include "diagram_edit/canvas.h"
#include "structured_diagram_editor/structured_editor.h"

namespace structured_diagram_editor {

void StructuredDiagramEditor::move_item_to_section(std::size_t index, std::optional<std::size_t> section,
                                                   ui::Context<StructuredDiagramEditor>& cx) {
  if (!gestures_allowed() || blocked_by_pending_edit(cx)) return;
  if (!diagram) {
    set_status(diagram.error(), cx);
    return;
  }
  auto result = diagram_editing::move_temporal_item(*diagram, index, section);
  if (!result) {
    set_status(std::move(result.error()), cx);
    return;
  }
  propose_document_move(std::move(*result), cx);
}

}  // namespace structured_diagram_editor
