// One recorded state of the window's document for Undo and Redo: its blocks,
// the sort mark of each table, the review comments and tracked changes and
// the cached Markdown source. Blocks and source are held as shared pieces,
// so that snapshots of one document share everything that did not change
// between them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor_app/shared_blocks.h"
#include "editor_app/shared_text.h"
#include "nuv_document/block.h"

namespace nuv::editor_app {

// What a table block's editor remembers of its last sort.
struct TableSortMarker {
  std::vector<std::string> column_texts;
  std::uint64_t column = 0;
  std::uint64_t column_count = 0;
  bool descending = false;
  bool operator==(const TableSortMarker&) const = default;
};

struct DocumentSnapshot {
  SharedBlocks blocks;
  // Entry j for block j, up to the last block with a marker.
  std::vector<std::optional<TableSortMarker>> table_sort_markers;
  std::vector<nuv_document::FrontMatterComment> comments;
  std::vector<nuv_document::FrontMatterRevision> tracked_changes;
  std::optional<SharedText> source;
  // The blocks the comments and tracked changes name where they are not
  // `blocks`: a step taken in Source names the blocks the window had when it
  // entered Source, as the lists do until Source is left.
  std::shared_ptr<const std::vector<nuv_document::BlockData>> review_base;

  // Blocks, source, comments and tracked changes; sort markers take no part.
  // The source goes first: an edit usually changes its length, which tells
  // the two apart before the blocks (a whole large table) are compared.
  bool equals(const DocumentSnapshot& other) const {
    return source.has_value() == other.source.has_value() && (!source || *source == *other.source) &&
           blocks == other.blocks && comments == other.comments && tracked_changes == other.tracked_changes;
  }
};

}  // namespace nuv::editor_app
