// Preview geometry of pie charts and kanban boards: a slice is clicked
// through its legend entry and outlined through its wedge; columns (header
// and whole body) and cards are tied to the items that carry their ids.
#pragma once

#include <vector>

#include "structured_diagram_editor/preview.h"

namespace structured_diagram_editor::pie_kanban_preview {

// Pie when the job's kind is Pie, Kanban otherwise.
SceneResult build_pie_kanban_preview(const StructuredPreviewJob& job, const plovex_diagrams::RenderOptions& options,
                                     float padding, std::vector<PreviewItemRect>& hit_areas,
                                     std::vector<PreviewPieSlice>& pie_slices,
                                     std::vector<PreviewItemRect>& kanban_columns);

}  // namespace structured_diagram_editor::pie_kanban_preview
