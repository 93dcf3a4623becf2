// The page furniture that printed pages receive after their own drawing:
// the header and its rule, the footer rule, the footer and the page label
// "Page i of n", at the same places and sizes as the PDF writer draws them.
#pragma once

#include "export/page_model.h"

namespace export_print {

// Appends the furniture ops to every page of the document.
void add_print_furniture(LaidOutDocument& document);

}  // namespace export_print
