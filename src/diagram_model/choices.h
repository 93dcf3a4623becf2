// The allowed values of a property that the properties panel offers as a
// row of choices; an empty list means free text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "diagram_model/model.h"

namespace diagram_editing {

std::vector<std::string> property_choices(const EditableDiagram& diagram, std::size_t index, std::size_t property);

// The panel's entry: in a state diagram the state lists of a note or a
// transition follow the container typed in `values` before it is applied.
std::vector<std::string> choice_property_options(const EditableDiagram& diagram, std::size_t index, std::size_t property,
                                                 const std::vector<std::string>& values);

// What the choice of `option` for property `property` of item `index` shows:
// a sequence participant whose display name differs from its id shows both
// ("Carol (participant2)"), since the id alone names nothing the diagram
// draws; every other option shows as it is.
std::string choice_option_label(const EditableDiagram& diagram, std::size_t index, std::size_t property,
                                const std::string& option);

}  // namespace diagram_editing
