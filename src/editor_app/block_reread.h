// Taking a text typed into the Source editor without reading the whole
// document again.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "editor_app/document_source.h"

namespace nuv::editor_app {

// When `text` differs from the source by one stretch inside a text block
// (paragraph, heading, list item, quote), and the top-level node that holds
// the block (the block itself, or its list or quote) read alone after the
// change (with the document's link definitions) gives the same structure and
// the same other blocks, with that block still of its kind over the same
// lines, `source` takes `text` with its parse brought up to date by moving
// the offsets after the change, and the index of the block is returned.
// Otherwise none, with `source` and `text` as they were.
std::optional<std::size_t> reread_edited_block(std::optional<DocumentSource>& source, std::string& text);

// The same for the change of `old_range` of the source into `with`, made in
// the source itself (no copy of the whole text).
std::optional<std::size_t> reread_edited_range(std::optional<DocumentSource>& source,
                                               nuv_document::TextRange old_range, std::string_view with);

}  // namespace nuv::editor_app
