// The main window as the review rules see it. Every review operation the
// window runs (recording an edit, following an inserted, removed, merged or
// split block, accepting, rejecting, commenting) runs the review library's
// rules over one of these, made for the operation and dropped after it.
//
// The review lists are taken from the window when the host is made and
// written back before anything that reads them from the window (the front
// matter, the undo snapshots) and when the host ends. When the operation
// changed them, the end of the host rewrites the front matter of the
// window's cached source, so that a save carries the lists the window shows;
// a block event, whose splice of the blocks comes after its review
// bookkeeping, asks for `defer_front_matter` and rewrites it after its splice.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "editor_app/editor_app.h"
#include "review/review_host.h"
#include "review/review_state.h"

namespace nuv::editor_app {

// The source kept as it is now for the review (its pieces, shared with
// the undo steps: no copy of the text is made, and the source's next edit
// need not copy it either).
std::shared_ptr<const review::KeptText> kept_text_of(const DocumentSource& source);

class WindowReviewHost : public review::ReviewHost {
 public:
  // `window` is needed only by the comment form's focus.
  WindowReviewHost(EditorApp& e, ui::Context<EditorApp>& cx, ui::Window* window = nullptr);
  ~WindowReviewHost() override;
  WindowReviewHost(const WindowReviewHost&) = delete;
  WindowReviewHost& operator=(const WindowReviewHost&) = delete;

  review::WindowReview review;
  // Leaves the front-matter rewrite to the caller (which then calls it
  // when `finish` says the lists changed).
  bool defer_front_matter = false;
  // The blocks the operation replaced, when its caller names them (see
  // take_replaced_blocks).
  std::optional<ReplacedBlocks> replaced_blocks;

  // Writes the review data back into the window (the lists as they are now).
  void write_back();
  // Ends the operation: writes everything back and, unless deferred,
  // rewrites the front matter when the lists changed since it was last
  // rewritten. True when the operation changed the lists.
  // The destructor calls it when nobody did.
  bool finish();

  // ---- review::ReviewHost ----
  bool ensure_editable(std::uint8_t action_kind, std::string_view label) override;
  void set_status(std::string text, review::StatusKind kind) override;
  void redraw() override;
  std::string document_path() const override;
  bool in_source_mode() const override;
  nd::ParseMode parse_mode() const override;
  std::string reviewer_name() const override;
  std::uint64_t document_revision() const override;
  std::size_t block_count() const override;
  nd::BlockData block(std::size_t index) const override;
  bool block_equals(std::size_t index, const nd::BlockData& b) const override;
  // Only while changes are tracked (finish drops the copy otherwise).
  bool keeps_block_snapshot() const override { return review.fields.tracking_enabled; }
  void flush_block_editors() override;
  std::optional<ReplacedBlocks> take_replaced_blocks() override { return std::exchange(replaced_blocks, std::nullopt); }
  void flush_block_editors(std::size_t first, std::size_t end) override;
  std::vector<nd::BlockData> collect_block_data() override;
  void insert_block_editor(std::size_t index, nd::BlockData b) override;
  void remove_block_editor(std::size_t index) override;
  void set_block_content(std::size_t index, nd::BlockData b) override;
  void set_block_type(std::size_t index, nd::BlockType type) override;
  void replace_block_editors(std::span<const nd::BlockData> blocks,
                             std::span<const std::optional<std::size_t>> origin) override;
  const std::optional<std::string>& cached_source() const override;
  std::shared_ptr<const review::KeptText> kept_source() const override;
  void set_cached_source(std::string source) override;
  review::SourcePatch patch_source_for_blocks(std::span<const nd::BlockData> blocks) override;
  const nd::ParsedDocument* cached_parse() const override;
  void mark_dirty_and_refresh_source() override;
  void sync_source_from_blocks() override;
  void refresh_derived_state() override;
  void push_undo_snapshot() override;
  void refresh_history_baseline() override;
  std::string comment_text() const override;
  void set_reviewer_name_text(std::string text) override;
  void set_comment_text(std::string text) override;
  void clear_comment_input() override;
  void focus_comment_input() override;
  std::optional<review::CrossBlockSelection> cross_block_selection() const override;
  std::optional<std::size_t> keyboard_focus_block() const override;
  std::optional<std::size_t> focused_block() const override;
  bool uses_local_feedback() const override { return false; }
  void submit_local_feedback() override {}

 protected:
  EditorApp& e_;
  ui::Context<EditorApp>& cx_;
  ui::Window* window_;

 private:
  void after_structure_change();
  // Whether the window's lists differ from the host's.
  bool lists_differ() const;

  mutable std::optional<std::string> source_copy_;
  bool finished_ = false;
  bool lists_changed_ = false;
  // The lists changed since the front matter was last rewritten.
  bool front_matter_due_ = false;
};

}  // namespace nuv::editor_app
