/*
 * Lays out a class or ER diagram and ties the boxes, rows and routes of the layout to the editable
 * items, next to the rendered scene. Both builders mask the source, parse it and compute the
 * layout, then look up items by name and skip what they cannot tie. Padding shifts positions but
 * never sizes. Geometry is collected in local lists first, so a failed build leaves the caller's
 * lists as they were.
 */
#include "structured_diagram_editor/relational_preview.h"

#include <algorithm>
#include <string>

#include "diagram_model/labels.h"
#include "plovex_diagrams/class/class_diagram.h"
#include "plovex_diagrams/er/er.h"

namespace structured_diagram_editor::relational_preview {

namespace {

using diagram_editing::EditableItem;
using diagram_editing::ItemKind;
namespace pd = plovex_diagrams;

// A centre-based box grown by 3 px on every side, in preview pixels.
PreviewItemRect grown_box(std::size_t item, double cx, double cy, double width, double height, float padding) {
  // With cx 100, width 40 and padding 10, the left edge is 100 - 20 - 3 + 10 = 87 and the width
  // 46.
  return PreviewItemRect{item, static_cast<float>(cx - width / 2 - 3) + padding,
                         static_cast<float>(cy - height / 2 - 3) + padding, static_cast<float>(width + 6),
                         static_cast<float>(height + 6)};
}

// The first match wins, so boxes that share a name would all be tied to the same item.
std::optional<std::size_t> first_named(const std::vector<EditableItem>& items, ItemKind kind, std::string_view name) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].kind == kind && items[i].id == name) return i;
  return std::nullopt;
}

void add_route(const std::vector<EditableItem>& items, ItemKind kind, std::size_t to_position, const std::string& from,
               const std::string& to, const std::vector<pd::er::XY>& points, float padding,
               std::vector<PreviewConnection>& connections) {
  // Two relationships between the same ends in the same direction both match here, and nothing
  // tells which route belongs to which. Such edges get no route, like an edge without a match or
  // with fewer than two points.
  const auto matches = matching_relationship_items(items, kind, from, to_position, to);
  if (matches.size() != 1 || points.size() < 2) return;
  PreviewConnection connection{matches.front().first, {}};
  connection.points.reserve(points.size());
  for (const pd::er::XY& p : points)
    connection.points.emplace_back(static_cast<float>(p.x) + padding, static_cast<float>(p.y) + padding);
  connections.push_back(std::move(connection));
}

SceneResult build_er(const StructuredPreviewJob& job, const pd::RenderOptions& options, float padding,
                     std::vector<PreviewItemRect>& hit_areas, std::vector<PreviewConnection>& connections) {
  auto masked = preview::masked_engine_source(job.diagram.source);
  if (!masked) return std::unexpected(masked.error());
  auto diagram = pd::er::parse(*masked);
  // The parser saw the masked source, but the error text is built against the job's own source.
  if (!diagram) return std::unexpected(preview::engine_error_text(job.diagram.source, diagram.error()));
  const pd::er::ErLayout layout = pd::er::layout(*diagram, options);
  const auto& items = job.diagram.items;
  for (const pd::er::ErNodeLayout& box : layout.nodes) {
    auto entity = first_named(items, ItemKind::Entity, box.name);
    // Without an item for the entity its attribute rows are skipped as well, since they are found
    // through their parent's index.
    if (!entity) continue;
    hit_areas.push_back(grown_box(*entity, box.cx, box.cy, box.width, box.height, padding));
    const double left = box.cx - box.width / 2, top = box.cy - box.height / 2;
    // Counts this entity's attributes only, so items of other entities in between leave no gap.
    // With top 50, header 30 and row height 20, the second attribute starts at 50 + 30 + 20 = 100
    // before padding.
    std::size_t row = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i].kind != ItemKind::Attribute || items[i].parent != entity) continue;
      hit_areas.push_back(PreviewItemRect{
          i, static_cast<float>(left) + padding,
          static_cast<float>(top + box.header_height + static_cast<double>(row) * box.row_height) + padding,
          static_cast<float>(box.width), static_cast<float>(box.row_height)});
      ++row;
    }
  }
  // An ER relationship keeps its other end in the third value, hence position 2.
  for (const pd::er::RelationEdge& edge : layout.edges)
    add_route(items, ItemKind::Relationship, 2, edge.from, edge.to, edge.points, padding, connections);
  return pd::er::render(layout, options);
}

// Member rows of one class, or none when texts and items disagree.
void add_member_rows(const StructuredPreviewJob& job, const pd::Scene& scene, const pd::class_diagram::ClassBox& box,
                     double line_height, float padding, std::vector<PreviewItemRect>& hit_areas) {
  std::vector<IndexedItem> rows = diagram_editing::field_items(job.diagram, box.id);
  // The rows are compared with the scene texts position by position below, so they must first
  // stand in the order fields, then methods.
  if (rows.size() >= 2) order_member_rows(rows);
  const double left = box.cx - box.width / 2, top = box.cy - box.height / 2;
  const auto texts = scene_texts_in_box(scene, left, top, box.width, box.height);
  // One text more or less would shift the later rows onto the wrong items, so the class then gets
  // no member rows at all; its own box stays.
  if (texts.size() != rows.size()) return;
  // All rows are checked before the first area is added. A mismatch in the last row therefore
  // leaves no half-filled list.
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (!diagram_editing::item_matches_label(rows[i].second, texts[i].second)) return;
  // The row starts 0.7 of a line above the text's anchor: with y 100 and line height 20 it spans
  // 86 to 106 before padding.
  for (std::size_t i = 0; i < rows.size(); ++i)
    hit_areas.push_back(PreviewItemRect{rows[i].first, static_cast<float>(left) + padding,
                                        static_cast<float>(texts[i].first.second - 0.7 * line_height) + padding,
                                        static_cast<float>(box.width), static_cast<float>(line_height)});
}

SceneResult build_class(const StructuredPreviewJob& job, const pd::RenderOptions& options, float padding,
                        std::vector<PreviewItemRect>& hit_areas, std::vector<PreviewConnection>& connections) {
  namespace pc = pd::class_diagram;
  auto masked = preview::masked_engine_source(job.diagram.source);
  if (!masked) return std::unexpected(masked.error());
  auto diagram = pc::parse(*masked);
  if (!diagram) return std::unexpected(preview::engine_error_text(job.diagram.source, diagram.error()));
  const pc::ClassLayout layout = pc::layout_with_options(*diagram, options);
  // Rendered before the areas are collected, because member rows take their vertical positions
  // from the texts in the scene. The ER builder needs only the layout and renders last.
  pd::Scene scene = pc::render(layout, options);
  // The height of a member row: a text size of 15 gives 18.
  const double line_height = options.text_size(1) * 1.2;
  const auto& items = job.diagram.items;
  for (const pc::NamespaceBox& ns : layout.namespaces) {
    auto item = first_named(items, ItemKind::Namespace, ns.name);
    if (!item) continue;
    // Only a strip of 18 px along the top of the namespace is its hit area, so the space below it
    // stays free for the classes inside.
    hit_areas.push_back(PreviewItemRect{*item, static_cast<float>(ns.cx - ns.width / 2) + padding,
                                        static_cast<float>(ns.cy - ns.height / 2) + padding,
                                        static_cast<float>(ns.width), 18.0f});
  }
  for (const pc::ClassBox& box : layout.classes) {
    auto item = first_named(items, ItemKind::Class, box.id);
    if (!item) continue;
    hit_areas.push_back(grown_box(*item, box.cx, box.cy, box.width, box.height, padding));
    add_member_rows(job, scene, box, line_height, padding, hit_areas);
  }
  // A class relationship keeps its other end in the second value, hence position 1.
  for (const pc::ClassRelationPath& relation : layout.relations)
    add_route(items, ItemKind::ClassRelationship, 1, relation.from, relation.to, relation.points, padding, connections);
  return scene;
}

}  // namespace

SceneResult build_relational_preview(const StructuredPreviewJob& job, const pd::RenderOptions& options, float padding,
                                     std::vector<PreviewItemRect>& hit_areas, std::vector<PreviewConnection>& connections) {
  // Appended only on success.
  std::vector<PreviewItemRect> areas;
  std::vector<PreviewConnection> routes;
  SceneResult scene = job.diagram.kind == diagram_editing::EditableDiagramKind::Class
                          ? build_class(job, options, padding, areas, routes)
                          : build_er(job, options, padding, areas, routes);
  if (!scene) return scene;
  hit_areas.insert(hit_areas.end(), areas.begin(), areas.end());
  connections.insert(connections.end(), routes.begin(), routes.end());
  return scene;
}

bool relationship_item_matches(const EditableItem& item, ItemKind kind, std::string_view from, std::size_t to_position,
                               std::string_view to) {
  // The order of the tests matters: both size checks run before the value they guard is read, so
  // an item with too few values simply does not match.
  return item.kind == kind && !item.values.empty() && item.values[0] == from && to_position < item.values.size() &&
         item.values[to_position] == to;
}

std::vector<IndexedItem> matching_relationship_items(const std::vector<EditableItem>& items, ItemKind kind,
                                                     std::string_view from, std::size_t to_position, std::string_view to) {
  std::vector<IndexedItem> out;
  // Each match carries its position in the full item list, which is what the routes refer to.
  for (std::size_t i = 0; i < items.size(); ++i)
    if (relationship_item_matches(items[i], kind, from, to_position, to)) out.emplace_back(i, items[i]);
  return out;
}

void order_member_rows(std::vector<IndexedItem>& rows) {
  // A member is a method when its second value parses with a parameter list. An item with fewer
  // than two values counts as a field.
  auto is_method = [](const IndexedItem& row) {
    const EditableItem& item = row.second;
    return item.values.size() > 1 && pd::class_diagram::parse_member(item.values[1]).parameters.has_value();
  };
  // Items in the order method A, field B, method C, field D become B, D, A, C.
  std::stable_partition(rows.begin(), rows.end(), [&](const IndexedItem& row) { return !is_method(row); });
}

std::vector<std::pair<std::pair<double, double>, std::string>> scene_texts_in_box(const pd::Scene& scene, double left,
                                                                                  double top, double width, double height) {
  std::vector<std::pair<std::pair<double, double>, std::string>> out;
  for (const pd::ScenePrimitive& primitive : scene.items) {
    const auto* text = std::get_if<pd::Text>(&primitive.value);
    // Texts with another anchor must stay out, since add_member_rows compares the number of texts
    // with the number of rows.
    if (!text || text->anchor != pd::TextAnchor::Start) continue;
    if (left <= text->x && text->x <= left + width && top <= text->y && text->y <= top + height)
      out.emplace_back(std::pair{text->x, text->y}, text->text);
  }
  return out;
}

}  // namespace structured_diagram_editor::relational_preview
