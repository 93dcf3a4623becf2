// Preview geometry of class and ER diagrams: classes, namespaces, member
// rows, entities, attribute rows and relationship routes tied to their items
// strictly by names and item order; what cannot be tied to exactly one item
// gets no geometry and the preview still shows.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "diagram_model/model.h"
#include "structured_diagram_editor/preview.h"

namespace structured_diagram_editor::relational_preview {

using IndexedItem = std::pair<std::size_t, diagram_editing::EditableItem>;

// Class when the job's kind is Class, ER otherwise.
SceneResult build_relational_preview(const StructuredPreviewJob& job, const plovex_diagrams::RenderOptions& options,
                                     float padding, std::vector<PreviewItemRect>& hit_areas,
                                     std::vector<PreviewConnection>& connections);

// The item has the kind, its first value is `from` and its value at
// `to_position` is `to` (1 for class relationships, 2 for ER relationships).
bool relationship_item_matches(const diagram_editing::EditableItem& item, diagram_editing::ItemKind kind,
                               std::string_view from, std::size_t to_position, std::string_view to);

std::vector<IndexedItem> matching_relationship_items(const std::vector<diagram_editing::EditableItem>& items,
                                                     diagram_editing::ItemKind kind, std::string_view from,
                                                     std::size_t to_position, std::string_view to);

// Fields first, then methods, each keeping item order (stable).
void order_member_rows(std::vector<IndexedItem>& rows);

// Start-anchored texts whose anchor point lies in the box (edges included),
// in scene order.
std::vector<std::pair<std::pair<double, double>, std::string>> scene_texts_in_box(const plovex_diagrams::Scene& scene,
                                                                                  double left, double top, double width,
                                                                                  double height);

}  // namespace structured_diagram_editor::relational_preview
