/*
 * Builds the clickable geometry of pie charts and kanban boards while the engine draws them. Both
 * builders follow the same path: mask the source, parse it, render it, then tie the returned
 * regions to the items of the job. Pie slices are paired with items by position, kanban regions by
 * id, so each builder first checks that the counts agree. Results go into vectors owned by the
 * caller, and the scene or an error text is the return value. On an error the vectors may already
 * hold some entries, so the caller must drop them.
 */
#include "structured_diagram_editor/pie_kanban_preview.h"

#include <string>

#include "plovex_diagrams/charts/kanban.h"
#include "plovex_diagrams/charts/pie.h"

namespace structured_diagram_editor::pie_kanban_preview {

namespace {

using diagram_editing::EditableDiagramKind;
using diagram_editing::ItemKind;
namespace pd = plovex_diagrams;

// Turns a centre and size into a top-left rectangle; only the corner is moved by the padding, not
// the size. With cx 50, width 20 and padding 8, x is 50 - 10 + 8 = 48 and the width stays 20.
PreviewItemRect box_rect(std::size_t item, double cx, double cy, double width, double height, float padding) {
  return PreviewItemRect{item, static_cast<float>(cx - width / 2) + padding, static_cast<float>(cy - height / 2) + padding,
                         static_cast<float>(width), static_cast<float>(height)};
}

SceneResult build_pie(const StructuredPreviewJob& job, const pd::RenderOptions& options, float padding,
                      std::vector<PreviewItemRect>& hit_areas, std::vector<PreviewPieSlice>& pie_slices) {
  auto masked = preview::masked_engine_source(job.diagram.source);
  if (!masked) return std::unexpected(masked.error());
  auto chart = pd::pie::parse(*masked);
  // The parser read the masked text, but the error is worded against the unmasked source, which is
  // what the user sees.
  if (!chart) return std::unexpected(preview::engine_error_text(job.diagram.source, chart.error()));
  std::vector<std::size_t> slices;
  for (std::size_t i = 0; i < job.diagram.items.size(); ++i)
    if (job.diagram.items[i].kind == ItemKind::Slice) slices.push_back(i);
  // The nth parsed slice is taken to be the nth Slice item. With unequal counts that pairing would
  // tie a wedge to the wrong item, so the build fails instead.
  if (slices.size() != chart->slices.size()) return std::unexpected(std::string("Pie geometry differs from Source."));
  auto [scene, regions] = pd::pie::render(*chart, options);
  for (const pd::pie::PieSliceRegion& region : regions) {
    if (region.index >= slices.size()) continue;  // the counts agree; kept as a guard
    const std::size_t item = slices[region.index];
    hit_areas.push_back(box_rect(item, region.legend.cx, region.legend.cy, region.legend.width, region.legend.height, padding));
    // The slice record takes the engine's coordinates as they are, without the padding that the
    // legend rectangle above has received.
    pie_slices.push_back(PreviewPieSlice{item,
                                         {region.legend.cx, region.legend.cy},
                                         {region.legend.width, region.legend.height},
                                         {region.pie_cx, region.pie_cy},
                                         region.index,
                                         region.radius,
                                         region.start_angle,
                                         region.end_angle});
  }
  // A structured binding is not moved implicitly on return, so without std::move the whole scene
  // would be copied.
  return std::move(scene);
}

SceneResult build_kanban(const StructuredPreviewJob& job, const pd::RenderOptions& options, float padding,
                         std::vector<PreviewItemRect>& hit_areas, std::vector<PreviewItemRect>& kanban_columns) {
  auto masked = preview::masked_engine_source(job.diagram.source);
  if (!masked) return std::unexpected(masked.error());
  auto board = pd::kanban::parse(*masked);
  if (!board) return std::unexpected(preview::engine_error_text(job.diagram.source, board.error()));
  auto [scene, regions] = pd::kanban::render(*board, options);
  const auto& items = job.diagram.items;
  if (regions.size() != items.size()) return std::unexpected(std::string("Kanban geometry differs from Source."));
  for (const pd::kanban::KanbanRegion& region : regions) {
    // Regions may come in a different order from the items, so each is looked up by id. The first
    // item with that id wins, and an id without an item ends the build.
    std::size_t item = 0;
    while (item < items.size() && items[item].id != region.id) ++item;
    if (item == items.size()) return std::unexpected(std::string("Missing Kanban canvas ID."));
    // A column yields two rectangles: its header becomes the hit area, while the whole body goes
    // to kanban_columns. A press on the empty body therefore does not count as a press on the
    // column item. Cards use their full box.
    if (region.kind == pd::kanban::KanbanRegion::Kind::Column) {
      hit_areas.push_back(box_rect(item, region.header.cx, region.header.cy, region.header.width, region.header.height, padding));
      kanban_columns.push_back(box_rect(item, region.box.cx, region.box.cy, region.box.width, region.box.height, padding));
    } else {
      hit_areas.push_back(box_rect(item, region.box.cx, region.box.cy, region.box.width, region.box.height, padding));
    }
  }
  return std::move(scene);
}

}  // namespace

SceneResult build_pie_kanban_preview(const StructuredPreviewJob& job, const pd::RenderOptions& options, float padding,
                                     std::vector<PreviewItemRect>& hit_areas, std::vector<PreviewPieSlice>& pie_slices,
                                     std::vector<PreviewItemRect>& kanban_columns) {
  // For a pie, kanban_columns stays untouched; for a board, pie_slices does.
  if (job.diagram.kind == EditableDiagramKind::Pie) return build_pie(job, options, padding, hit_areas, pie_slices);
  return build_kanban(job, options, padding, hit_areas, kanban_columns);
}

}  // namespace structured_diagram_editor::pie_kanban_preview
