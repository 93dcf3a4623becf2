// A small in-memory main window for the review operations: its blocks are
// plain BlockData, its cached source is patched through the document model
// the way the window does, and its undo history keeps whole snapshots.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nuv_document/block.h"
#include "review/front_matter_rewrite.h"
#include "review/review_host.h"
#include "review/review_state.h"

namespace review::testing {

struct Snapshot {
  std::vector<nuv_document::BlockData> blocks;
  std::vector<ReviewComment> comments;
  std::vector<TrackedChange> changes;
  std::optional<std::string> source;
  bool operator==(const Snapshot&) const = default;
};

class FakeWindow : public ReviewHost {
 public:
  // A window that opened `markdown` from `path`.
  static FakeWindow open(std::string markdown, std::string path = "doc.nuv.md");

  WindowReview review;
  std::vector<nuv_document::BlockData> blocks;
  std::optional<std::string> source;
  nuv_document::FrontMatter front_matter;
  // Rewrites the cached source's front matter after review actions.
  FrontMatterRewriter front_matter_writer;
  std::string path = "doc.nuv.md";
  bool source_mode = false;
  bool gate_open = true;
  bool dirty = false;
  // Raised by every change of the blocks made through the window.
  std::uint64_t revision = 1;
  std::string name;
  std::string comment;
  std::optional<CrossBlockSelection> selection;
  std::optional<std::size_t> keyboard_focus;
  std::optional<std::size_t> focused;
  bool local_feedback = false;
  int local_submissions = 0;
  bool comment_focused = false;
  std::string status;
  std::optional<StatusKind> status_kind;
  int redraws = 0;
  std::vector<std::string> gate_labels;
  std::vector<Snapshot> undo_stack;
  std::optional<Snapshot> history_current;
  // Editors whose content or type the window replaced, by index.
  std::vector<std::size_t> content_set;
  std::vector<std::size_t> type_set;
  // Whether the editing commands name the blocks they replaced, as the
  // window's block events do, and the stretch named until the review takes it.
  bool names_replaced = false;
  std::optional<ReplacedBlocks> replaced;

  // ---- The window's editing commands, as they call the review operations ----
  // Replaces block `index` by `block` (typing, deleting or replacing text).
  void edit_block(std::size_t index, nuv_document::BlockData block);
  void type_text(std::size_t index, std::string text);
  void insert_block(std::size_t index, nuv_document::BlockData block);
  void delete_block(std::size_t index);
  void merge_into_previous(std::size_t index);
  void split_block(std::size_t index, std::size_t at);
  // Moves a list item one level deeper or shallower in the source.
  void indent_block(std::size_t index, bool deeper);
  void undo();

  // The document text as a save writes it now.
  std::string markdown() const;
  Snapshot capture() const;

  // ---- ReviewHost ----
  bool ensure_editable(std::uint8_t action_kind, std::string_view label) override;
  void set_status(std::string text, StatusKind kind) override;
  void redraw() override { ++redraws; }
  std::string document_path() const override { return path; }
  bool in_source_mode() const override { return source_mode; }
  nuv_document::ParseMode parse_mode() const override;
  std::string reviewer_name() const override;
  std::uint64_t document_revision() const override { return revision; }
  std::size_t block_count() const override { return blocks.size(); }
  nuv_document::BlockData block(std::size_t index) const override { return blocks.at(index); }
  bool block_equals(std::size_t index, const nuv_document::BlockData& block) const override {
    return blocks.at(index) == block;
  }
  void flush_block_editors() override {}
  std::optional<ReplacedBlocks> take_replaced_blocks() override { return std::exchange(replaced, std::nullopt); }
  std::vector<nuv_document::BlockData> collect_block_data() override { return blocks; }
  void insert_block_editor(std::size_t index, nuv_document::BlockData block) override;
  void remove_block_editor(std::size_t index) override;
  void set_block_content(std::size_t index, nuv_document::BlockData block) override;
  void set_block_type(std::size_t index, nuv_document::BlockType type) override;
  const std::optional<std::string>& cached_source() const override { return source; }
  void set_cached_source(std::string text) override { source = std::move(text); }
  SourcePatch patch_source_for_blocks(std::span<const nuv_document::BlockData> edited) override;
  void mark_dirty_and_refresh_source() override;
  void sync_source_from_blocks() override {}
  void refresh_derived_state() override {}
  void push_undo_snapshot() override;
  void refresh_history_baseline() override { history_current = capture(); }
  std::string comment_text() const override;
  void set_reviewer_name_text(std::string text) override { name = std::move(text); }
  void set_comment_text(std::string text) override { comment = std::move(text); }
  void clear_comment_input() override { comment.clear(); }
  void focus_comment_input() override { comment_focused = true; }
  std::optional<CrossBlockSelection> cross_block_selection() const override { return selection; }
  std::optional<std::size_t> keyboard_focus_block() const override { return keyboard_focus; }
  std::optional<std::size_t> focused_block() const override { return focused; }
  bool uses_local_feedback() const override { return local_feedback; }
  void submit_local_feedback() override { ++local_submissions; }

 private:
  void patch_source();
};

// Blocks of a Markdown text (front matter aside), parsed as the window does.
std::vector<nuv_document::BlockData> parse_blocks(std::string_view markdown, bool rich = true);

}  // namespace review::testing
