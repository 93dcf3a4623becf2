// Preview geometry of state diagrams: an inflated rectangle per drawn state
// or note that exactly one item names (only the header band of a composite)
// and the drawn route of every transition that exactly one item describes.
#pragma once

#include <vector>

#include "diagram_model/model.h"
#include "plovex_diagrams/state/state.h"
#include "structured_diagram_editor/preview.h"

namespace structured_diagram_editor::state_preview {

enum class EndpointSide : unsigned char { From, To };

SceneResult build_state_preview(const StructuredPreviewJob& job, const plovex_diagrams::RenderOptions& options,
                                float padding, std::vector<PreviewItemRect>& hit_areas,
                                std::vector<PreviewConnection>& connections);

// A State or Composite state item names the node by its id; a State note
// item by "<attached state>-note" and its text.
bool node_matches_item(const plovex_diagrams::state::StateLayoutNode& node, const diagram_editing::EditableItem& item);

// Whether a transition item's From or To state is the laid-out end `end_id`,
// including the pseudo-states of "Start / End" and the inner pseudo-states a
// route into or out of a composite ends at.
bool endpoint_matches(const std::vector<diagram_editing::EditableItem>& items, const diagram_editing::EditableItem& item,
                      EndpointSide side, std::string_view end_id);

}  // namespace structured_diagram_editor::state_preview
