/*
 * Rewrites relative link and image destinations when a document gets a new location, in its
 * Markdown source, its block data and its undo history. FolderChange (saving into another folder)
 * and MoveContext (moving an entry) each supply a `map` for a single destination, and the source
 * and block rewriters apply it throughout. Snapshots combine both rewriters, so their blocks and
 * source stay in step. The history functions hand one RebasedSource from snapshot to snapshot to
 * share text, and the first error abandons the whole result while the input history stays
 * unchanged.
 */
#include "editor_app_document_file/rebase.h"

#include "nuv_document/destinations.h"
#include "nuv_document/lib.h"

namespace nuv::editor_app::document_file {

namespace {

namespace dm = document_moves;
namespace dst = nuv_document::destinations;
using Kind = nd::BlockType::Kind;

// A folder change knows no document name, but resolve_relative_link works from document paths. The
// same made-up name on both sides leaves the folders as the only difference.
constexpr std::string_view kStandIn = "__nuv_document__.md";

// An empty folder stands for the current one: "" and "x.md" give "./x.md". A separator already at
// the end is not doubled, so "/w/" gives "/w/x.md"; on Windows either slash counts as one.
std::string join(std::string_view folder, std::string_view name, platform::os::PathFlavor flavor) {
  std::string out(folder.empty() ? "." : folder);
  const char sep = flavor == platform::os::PathFlavor::Windows ? '\\' : '/';
  if (out.back() != '/' && !(flavor == platform::os::PathFlavor::Windows && out.back() == '\\')) out.push_back(sep);
  out += name;
  return out;
}

// Rewrites links of the blocks with `map`; a table cell goes through the
// text rewriter as its own small Markdown text.
template <class Map>
std::expected<void, std::string> rewrite_blocks(std::vector<nd::BlockData>& blocks, const Map& map) {
  const dst::DestinationMapping mapping = [&](std::string_view d) { return map(d); };
  auto rewrite_cell = [&](std::string& cell) -> std::expected<void, std::string> {
    auto out = dst::rewrite_link_destinations(cell, mapping);
    // Blocks handled before the failing cell stay rewritten, so the vector is then half converted.
    // The snapshot functions and prepare_moved_document pass copies and drop them on an error.
    if (!out) return std::unexpected(out.error());
    cell = std::move(*out);
    return {};
  };
  for (nd::BlockData& block : blocks) {
    // Only a block whose links change takes ranges of its own.
    for (std::size_t i = 0; i < block.ranges.size(); ++i)
      if (const nd::InlineStyle& style = block.ranges[i].style; style.kind == nd::InlineStyle::Kind::Link) {
        std::string url = map(style.url());
        if (url != style.url()) block.ranges.edit()[i].style.set_url(std::move(url));
      }
    if (block.block_type.kind == Kind::Image) {
      std::string src = map(block.block_type.src());
      if (src != block.block_type.src()) block.block_type.set_src(std::move(src));
    } else if (block.block_type.kind == Kind::Table) {
      // Cells are rewritten in copies and stored back only when one differs, so a table without
      // affected links is not set again.
      std::vector<std::string> headers = block.block_type.headers();
      std::vector<std::vector<std::string>> rows = block.block_type.rows();
      for (std::string& cell : headers)
        if (auto r = rewrite_cell(cell); !r) return r;
      for (auto& row : rows)
        for (std::string& cell : row)
          if (auto r = rewrite_cell(cell); !r) return r;
      if (headers != block.block_type.headers()) block.block_type.set_headers(std::move(headers));
      if (rows != block.block_type.rows()) block.block_type.set_rows(std::move(rows));
    }
  }
  return {};
}

// The source last rebased, which the next snapshot's rebased source is made
// from: snapshots one edit apart then share all but the stretch between
// their differences, instead of each holding a whole text of its own.
struct RebasedSource {
  // Empty until the first snapshot with a source has been handled. `shared` always holds the same
  // text as `text`, which with_text needs as its starting point.
  std::optional<std::string> text;
  SharedText shared;
};

// The snapshot's source, rewritten by `rewrite`, made from `last` when there
// is one; `last` becomes it.
template <class Rewrite>
std::expected<void, std::string> rebase_source(DocumentSnapshot& copy, const Rewrite& rewrite, RebasedSource* last) {
  // A snapshot without a source succeeds and leaves `last` alone, so the next one that has a
  // source still builds on the earlier text.
  if (!copy.source) return {};
  auto text = rewrite(copy.source->str());
  if (!text) return std::unexpected(text.error());
  // A source the rewrite left equal keeps its existing shared text. Otherwise the new one is
  // derived from `last`, or stands alone when there is none.
  if (!(*copy.source == *text))
    copy.source = last && last->text ? last->shared.with_text(*last->text, *text) : SharedText(*text);
  // Done after the comparison and the build above, because it moves `text` away. Unchanged sources
  // are recorded too, so the next snapshot is compared with its direct predecessor.
  if (last) *last = RebasedSource{std::move(*text), *copy.source};
  return {};
}

// With the same folder and alignment kept, the copy is returned as it is. With the same folder and
// alignment stripped, the link steps pass everything through and only the alignment is removed.
std::expected<DocumentSnapshot, std::string> rebase_snapshot_from(const DocumentSnapshot& snapshot,
                                                                  const FolderChange& change, bool strip_alignment,
                                                                  RebasedSource* last) {
  DocumentSnapshot copy = snapshot;
  if (change.same_folder() && !strip_alignment) return copy;
  std::vector<nd::BlockData> blocks = copy.blocks.to_vector();
  if (auto r = rebase_links_for_new_location(blocks, change); !r) return std::unexpected(r.error());
  // Alignment goes from the blocks here and from the source in the lambda below. Doing only one
  // would leave a snapshot whose blocks and text disagree after an undo.
  if (strip_alignment) clear_text_alignment(blocks);
  copy.blocks = copy.blocks.updated(blocks);
  auto rewrite = [&](std::string text) -> std::expected<std::string, std::string> {
    auto out = rebase_links_in_source(text, change);
    if (out && strip_alignment) *out = nd::strip_alignment_comments(*out);
    return out;
  };
  if (auto r = rebase_source(copy, rewrite, last); !r) return std::unexpected(r.error());
  return copy;
}

std::expected<DocumentSnapshot, std::string> rebase_snapshot_for_move_from(const DocumentSnapshot& snapshot,
                                                                           const MoveContext& move,
                                                                           RebasedSource* last) {
  // Snapshots with tracked changes are refused, in line with prepare_moved_document refusing a
  // document that has revisions.
  if (!snapshot.tracked_changes.empty()) return std::unexpected(std::string(kHistoryTrackedChanges));
  DocumentSnapshot copy = snapshot;
  std::vector<nd::BlockData> blocks = copy.blocks.to_vector();
  if (auto r = rebase_links_in_blocks(blocks, move); !r) return std::unexpected(r.error());
  copy.blocks = copy.blocks.updated(blocks);
  auto rewrite = [&](std::string text) { return rebase_source_for_move(text, move); };
  if (auto r = rebase_source(copy, rewrite, last); !r) return std::unexpected(r.error());
  // The same rule prepare_moved_document applies to the current text: a folder move may not change
  // any link. An older state with a link out of the folder therefore blocks the move, even if the
  // user has since deleted that link.
  if (move.folder && !copy.equals(snapshot)) return std::unexpected(std::string(kHistoryOutsideFolder));
  return copy;
}

template <class Rebase>
std::expected<History, std::string> rebase_history(const History& history, const Rebase& rebase) {
  std::vector<DocumentSnapshot> undo, redo;
  undo.reserve(history.undo_stack().size());
  redo.reserve(history.redo_stack().size());
  // The stacks are walked in order, so a `rebase` that carries a RebasedSource mostly meets
  // neighbouring snapshots one after the other, which is where sharing pays. The new stacks are
  // built aside and handed over together at the end.
  for (const DocumentSnapshot& s : history.undo_stack()) {
    auto r = rebase(s);
    if (!r) return std::unexpected(r.error());
    undo.push_back(std::move(*r));
  }
  for (const DocumentSnapshot& s : history.redo_stack()) {
    auto r = rebase(s);
    if (!r) return std::unexpected(r.error());
    redo.push_back(std::move(*r));
  }
  // A history without a current snapshot stays without one.
  std::optional<DocumentSnapshot> current;
  if (history.current()) {
    auto r = rebase(*history.current());
    if (!r) return std::unexpected(r.error());
    current = std::move(*r);
  }
  return history.with_stacks(std::move(undo), std::move(redo), std::move(current));
}

}  // namespace

// Compares the spelling of the folders without asking the disk. Empty counts as "." and "."
// components are dropped, so "", "." and "./" are the same folder, as are "docs" and "./docs".
bool FolderChange::same_folder() const {
  if (old_folder == new_folder) return true;
  auto a = dm::split_path(old_folder.empty() ? "." : old_folder, flavor);
  auto b = dm::split_path(new_folder.empty() ? "." : new_folder, flavor);
  auto strip_dots = [](dm::PathParts& p) { std::erase(p.names, std::string(".")); };
  strip_dots(a);
  strip_dots(b);
  return platform::os::paths_equal(a.root, b.root, flavor) && a.names == b.names;
}

// The nullopt says that no entry moves: link targets stay where they are and only the document's
// folder differs. From /w to /w/sub, "img/a.png" becomes "../img/a.png".
std::string FolderChange::map(std::string_view destination) const {
  return dm::resolve_relative_link(destination, join(old_folder, kStandIn, flavor), join(new_folder, kStandIn, flavor),
                                   std::nullopt, flavor, canonicalize);
}

std::expected<std::string, std::string> rebase_links_in_source(std::string_view text, const FolderChange& change) {
  // Returns the text byte for byte without running the link rewriter, so this case cannot fail.
  if (change.same_folder()) return std::string(text);
  return dst::rewrite_link_destinations(text, [&](std::string_view d) { return change.map(d); });
}

std::expected<void, std::string> rebase_links_for_new_location(std::vector<nd::BlockData>& blocks,
                                                               const FolderChange& change) {
  if (change.same_folder()) return {};
  return rewrite_blocks(blocks, [&](std::string_view d) { return change.map(d); });
}

// Touches paragraphs and headings only; blocks of other kinds keep the alignment they have.
void clear_text_alignment(std::vector<nd::BlockData>& blocks) {
  for (nd::BlockData& block : blocks) {
    Kind k = block.block_type.kind;
    if (k == Kind::Paragraph || k == Kind::Heading1 || k == Kind::Heading2 || k == Kind::Heading3 ||
        k == Kind::Heading4 || k == Kind::Heading5 || k == Kind::Heading6)
      block.alignment = nd::BlockAlignment::Left;
  }
}

std::expected<DocumentSnapshot, std::string> rebase_snapshot(const DocumentSnapshot& snapshot,
                                                             const FolderChange& change, bool strip_alignment) {
  // A single snapshot has no neighbour to share text with, hence no RebasedSource.
  return rebase_snapshot_from(snapshot, change, strip_alignment, nullptr);
}

std::expected<History, std::string> rebase_edit_history(const History& history, const FolderChange& change,
                                                         bool strip_alignment) {
  // Lives for one call and is captured by reference, so undo, redo and current snapshots form one
  // chain of shared texts.
  RebasedSource last;
  return rebase_history(history, [&](const DocumentSnapshot& s) {
    return rebase_snapshot_from(s, change, strip_alignment, &last);
  });
}

// ---- Moves ----

std::string MoveContext::map(std::string_view destination) const {
  std::optional<dm::FolderRebase> rebase;
  // Unlike FolderChange::map, this also passes what moved where, so targets inside a moved folder
  // are taken to their new place. With /w/a moved to /w/x/a, "img.png" in /w/a/d.md stays as it
  // is. `this->` is needed because the parameter hides the member of the same name.
  rebase = dm::FolderRebase{source, this->destination};
  return dm::resolve_relative_link(destination, old_document, new_document, rebase, flavor, canonicalize);
}

// Has no shortcut for an unchanged folder: a rename within one folder still changes a path that
// links in the text may name.
std::expected<std::string, std::string> rebase_source_for_move(std::string_view text, const MoveContext& move) {
  return dst::rewrite_link_destinations(text, [&](std::string_view d) { return move.map(d); });
}

std::expected<void, std::string> rebase_links_in_blocks(std::vector<nd::BlockData>& blocks, const MoveContext& move) {
  return rewrite_blocks(blocks, [&](std::string_view d) { return move.map(d); });
}

std::expected<DocumentSnapshot, std::string> rebase_snapshot_for_move(const DocumentSnapshot& snapshot,
                                                                      const MoveContext& move) {
  return rebase_snapshot_for_move_from(snapshot, move, nullptr);
}

std::expected<History, std::string> rebase_history_for_move(const History& history, const MoveContext& move) {
  RebasedSource last;
  return rebase_history(history, [&](const DocumentSnapshot& s) { return rebase_snapshot_for_move_from(s, move, &last); });
}

}  // namespace nuv::editor_app::document_file
