// Front-matter helpers shared between the reader and the writer (not for
// callers).
#pragma once

#include <string>
#include <string_view>

#include "nuv_document/block.h"

namespace nuv_document::detail {

// Whether the reader takes this key line (without its line break) into the
// record: a comment, revision, font family or base font size that reads, or
// a style_preset or style_snapshot field. The writer drops such lines and
// writes them again from the record; every other line keeps its bytes.
bool is_read_managed_line(std::string_view line);

// escape_field and format_revision_entry, appended to `out`.
void append_escaped_field(std::string& out, std::string_view text);
void append_revision_entry(std::string& out, const FrontMatterRevision& revision);

}  // namespace nuv_document::detail
