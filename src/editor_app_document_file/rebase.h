// Rebasing a document's link and image destinations when it changes folder:
// in the Markdown text that is written, in the blocks of the block editors
// and in every snapshot of the undo history, so that each relative
// destination still reaches the same file from the new place. No file is
// copied or read (except to make folders canonical); destinations that are
// not relative file paths (anchors, "/", "?", schemes, absolute paths, other
// volumes) stay as written.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor_app/editor_app.h"
#include "file_panel/path_rules.h"
#include "platform/os/paths.h"

namespace nuv::editor_app::document_file {

// The rule for one destination, as the save gives it to the rewriter.
struct FolderChange {
  std::string old_folder;
  std::string new_folder;
  platform::os::PathFlavor flavor = platform::os::native_path_flavor();
  // Canonical forms of existing paths; none canonicalises nothing.
  document_moves::Canonicalizer canonicalize = document_moves::disk_canonicalizer();

  // Component comparison of the two folders.
  bool same_folder() const;
  std::string map(std::string_view destination) const;
};

std::expected<std::string, std::string> rebase_links_in_source(std::string_view text, const FolderChange& change);
// Rewrites in place; callers work on a copy (a failure leaves earlier blocks rewritten).
std::expected<void, std::string> rebase_links_for_new_location(std::vector<nd::BlockData>& blocks,
                                                               const FolderChange& change);
std::expected<DocumentSnapshot, std::string> rebase_snapshot(const DocumentSnapshot& snapshot,
                                                             const FolderChange& change, bool strip_alignment);
std::expected<History, std::string> rebase_edit_history(const History& history, const FolderChange& change,
                                                         bool strip_alignment);

// Paragraphs and headings become left-aligned.
void clear_text_alignment(std::vector<nd::BlockData>& blocks);

// ---- Moving a document (its file or a folder above it) ----

struct MoveContext {
  std::string old_document;
  std::string new_document;
  std::string source;       // the moved entry
  std::string destination;  // where it goes
  bool folder = false;      // the entry is a folder
  platform::os::PathFlavor flavor = platform::os::native_path_flavor();
  document_moves::Canonicalizer canonicalize = document_moves::disk_canonicalizer();

  std::string map(std::string_view destination) const;
};

std::expected<std::string, std::string> rebase_source_for_move(std::string_view text, const MoveContext& move);
std::expected<void, std::string> rebase_links_in_blocks(std::vector<nd::BlockData>& blocks, const MoveContext& move);
std::expected<DocumentSnapshot, std::string> rebase_snapshot_for_move(const DocumentSnapshot& snapshot,
                                                                      const MoveContext& move);
std::expected<History, std::string> rebase_history_for_move(const History& history, const MoveContext& move);

inline constexpr std::string_view kHistoryTrackedChanges =
    "undo history contains tracked changes; save and reopen the document before moving it";
inline constexpr std::string_view kHistoryOutsideFolder =
    "undo history contains links outside the moved folder; move the document individually";

}  // namespace nuv::editor_app::document_file
