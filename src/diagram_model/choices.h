// The allowed values of a property that the properties panel offers as a
// row of choices; an empty list means free text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "diagram_model/model.h"

namespace diagram_editing {

std::vector<std::string> property_choices(const EditableDiagram& diagram, std::size_t index, std::size_t property);

}  // namespace diagram_editing
