// Document snapshots, recording undo steps around changes, Undo and Redo,
// and putting a recorded state back into the window.
#include <algorithm>

#include "editor_app/editor_app.h"
#include "editor_app/replace_stretch.h"
#include "platform/base/vector_gap.h"
#include "platform/base/vector_room.h"

namespace nuv::editor_app {

namespace be = block_editor;

// ---- Reading the block editors ------------------------------------------------

void EditorApp::flush_block_editor(const BlockEditorHandle& editor, ui::App& app) {
  // A table's cells are edited in their own inputs: their texts are written
  // back into the table before the block is read.
  ++block_editors_read_;
  const be::BlockEditor& e = editor.read(app);
  if (e.block_type.kind != nd::BlockType::Kind::Table || e.table().table_rows.empty()) return;
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
  for (std::size_t r = 0; r < e.table().table_rows.size(); ++r) {
    std::vector<std::string> cells;
    for (const auto& cell : e.table().table_rows[r]) cells.push_back(cell.read(app).text);
    if (r == 0) headers = std::move(cells);
    else rows.push_back(std::move(cells));
  }
  if (headers == e.block_type.headers() && rows == e.block_type.rows()) return;
  editor.update(app, [&](be::BlockEditor& b, ui::Context<be::BlockEditor>& c) {
    b.block_type.set_headers(std::move(headers));
    b.block_type.set_rows(std::move(rows));
    c.notify();
  });
}

void EditorApp::collect_block_data(const BlockEditorHandle& editor, std::vector<nd::BlockData>& out, ui::App& app) {
  out.push_back(editor.read(app).block_data());
}

const std::vector<nd::BlockData>& EditorApp::collect_block_contents(ui::App& app) {
  if (blocks_.size() != block_editors.size()) {
    std::vector<nd::BlockData> all;
    all.reserve(block_editors.size());
    for (const auto& editor : block_editors) {
      flush_block_editor(editor, app);
      collect_block_data(editor, all, app);
    }
    set_blocks(std::move(all));
  } else {
    for (std::size_t i = 0; i < block_editors.size(); ++i) refresh_block(i, app);
  }
  blocks_read_at_ = content_revision;
  unread_editors_.clear();
  ++editor_reads_;
  return blocks_.all();
}

const std::vector<nd::BlockData>& EditorApp::blocks_as_edited(ui::App& app) {
  if (blocks_read_at_ != content_revision || blocks_.size() != block_editors.size()) return collect_block_contents(app);
  for (std::size_t i : unread_editors_) refresh_block(i, app);
  unread_editors_.clear();
  ++editor_reads_;
  return blocks_.all();
}

void EditorApp::read_block_editors(std::size_t first, std::size_t end, ui::App& app) {
  if (blocks_.size() != block_editors.size()) {
    collect_block_contents(app);
    return;
  }
  for (std::size_t i = first; i < end; ++i) refresh_block(i, app);
}

void EditorApp::note_editor_unread(std::size_t index) {
  constexpr std::size_t kMostUnread = 256;
  if (std::find(unread_editors_.begin(), unread_editors_.end(), index) != unread_editors_.end()) return;
  if (unread_editors_.size() < kMostUnread) {
    unread_editors_.push_back(index);
    return;
  }
  // Too many to name: the next read takes every editor.
  blocks_read_at_.reset();
  unread_editors_.clear();
}

// ---- Snapshots -----------------------------------------------------------------

DocumentSnapshot EditorApp::snapshot_from_blocks(std::span<const nd::BlockData> blocks) {
  DocumentSnapshot s;
  // The window's own list is shared as it stands; other blocks share the
  // chunks they have in common with it.
  s.blocks = blocks_.share(blocks);
  // Sort marks are kept only up to the last table that has one (no block
  // editor of this window holds one yet): an empty list stands for none, so
  // a snapshot of a long document does not carry an entry per block.
  s.table_sort_markers.clear();
  s.comments = review_state.comments;
  s.tracked_changes = review_state.revisions;
  if (view_mode == ViewMode::Source && (!s.comments.empty() || !s.tracked_changes.empty()))
    s.review_base = review_state.source_base;
  if (markdown_source) s.source = markdown_source->shared();
  return s;
}

const std::vector<nd::BlockData>& EditorApp::blocks_as_held(ui::App& app) {
  if (view_mode == ViewMode::Source && blocks_read_at_ == content_revision && blocks_.size() == block_editors.size())
    return blocks_.all();
  // Only the editors that told of a change since the list was read are read.
  return blocks_as_edited(app);
}

DocumentSnapshot EditorApp::capture_snapshot(ui::App& app) { return snapshot_from_blocks(blocks_as_held(app)); }

void EditorApp::record_undo_step(ui::App& app) { history.push(capture_snapshot(app)); }

void EditorApp::record_undo_step_from_blocks(std::span<const nd::BlockData> blocks) {
  history.push(snapshot_from_blocks(blocks));
}

void EditorApp::commit_blocks_to_history(std::span<const nd::BlockData> blocks) {
  history.commit(snapshot_from_blocks(blocks));
}

void EditorApp::refresh_history_baseline(ui::App& app) { history.set_current(capture_snapshot(app)); }

const EditorApp::ChosenDiskVersion* EditorApp::standing_disk_choice() const {
  if (chosen_disk_version && saved_path && chosen_disk_version->path == *saved_path &&
      chosen_disk_version->baseline.buffer() == saved_markdown.buffer())
    return &*chosen_disk_version;
  return nullptr;
}

const std::string* EditorApp::expected_disk_text() const {
  if (const ChosenDiskVersion* chosen = standing_disk_choice()) return chosen->text ? &*chosen->text : nullptr;
  return saved_markdown ? &*saved_markdown : nullptr;
}

namespace {

History rebased_history(const History& history, SharedText::Rebase& rebase) {
  auto rebased = [&](std::vector<DocumentSnapshot> list) {
    for (DocumentSnapshot& s : list)
      if (s.source) s.source = rebase(*s.source);
    return list;
  };
  std::optional<DocumentSnapshot> current = history.current();
  if (current && current->source) current->source = rebase(*current->source);
  return history.with_stacks(rebased(history.undo_stack()), rebased(history.redo_stack()), std::move(current));
}

}  // namespace

void EditorApp::share_source_as_saved() {
  if (!markdown_source) return;
  saved_markdown = markdown_source->text_buffer();
  SharedText::Rebase rebase = markdown_source->share_text_buffer();
  history = rebased_history(history, rebase);
}

void EditorApp::rest_saved_on(const SharedText& written, std::uint64_t stamp, std::shared_ptr<const std::string> copy) {
  saved_markdown = copy;
  if (!markdown_source) return;
  SharedText::Rebase rebase = markdown_source->rest_pieces_on(written, stamp, std::move(copy));
  history = rebased_history(history, rebase);
}

void EditorApp::reset_history(ui::App& app) { history.reset(capture_snapshot(app)); }

void EditorApp::set_history_current_from_blocks(std::span<const nd::BlockData> blocks) {
  history.set_current(snapshot_from_blocks(blocks));
}

void EditorApp::resnapshot_review_blocks(ui::App& app) {
  collect_block_contents(app);
  take_review_copy();
}

void EditorApp::take_review_copy() {
  if (review_state.tracking) review_state.blocks = blocks_.all();
  else std::vector<nd::BlockData>().swap(review_state.blocks);
}

void EditorApp::take_review_copy(const BlockEdit& edit) {
  std::vector<nd::BlockData>& copy = review_state.blocks;
  const std::size_t n = blocks_.size();
  if (!review_state.tracking || edit.first + edit.old_count > copy.size() || edit.first + edit.new_count > n ||
      copy.size() - edit.old_count + edit.new_count != n)
    return take_review_copy();
  const std::size_t kept = std::min(edit.old_count, edit.new_count);
  if (edit.old_count > kept) {
    platform::base::close_gap(copy, edit.first + kept, edit.old_count - kept);
  } else if (edit.new_count > kept) {
    platform::base::reserve_with_room(copy, n);
    platform::base::open_gap(copy, edit.first + kept, edit.new_count - kept);
  }
  for (std::size_t i = edit.first; i < edit.first + edit.new_count; ++i) copy[i] = blocks_[i];
}

// ---- Undo and Redo -----------------------------------------------------------------

namespace {

// Whether the block takes part in numbering the footnotes: a definition, or
// a block holding a reference (what nd::number_footnotes reads).
bool numbers_footnotes(const nd::BlockData& b) {
  if (b.block_type.kind == nd::BlockType::Kind::FootnoteDefinition) return true;
  return std::any_of(b.ranges.begin(), b.ranges.end(), [](const nd::StyleRange& r) {
    return r.style.kind == nd::InlineStyle::Kind::FootnoteReference;
  });
}

// Where the caret goes in a block whose text an undo or redo changed: just
// after the stretch that differs from the text before (none when equal).
std::optional<std::size_t> changed_text_caret(std::string_view current, std::string_view restored) {
  if (current == restored) return std::nullopt;
  const std::size_t shorter = std::min(current.size(), restored.size());
  std::size_t prefix = 0;
  while (prefix < shorter && current[prefix] == restored[prefix]) ++prefix;
  auto inside_character = [&](std::size_t i) {
    return i < restored.size() && (static_cast<unsigned char>(restored[i]) & 0xC0) == 0x80;
  };
  while (prefix > 0 && inside_character(prefix)) --prefix;
  std::size_t suffix = 0;
  while (suffix < shorter - prefix && current[current.size() - 1 - suffix] == restored[restored.size() - 1 - suffix])
    ++suffix;
  // After the text the step put back (or where it took text away), on a
  // character boundary.
  std::size_t at = restored.size() - suffix;
  while (inside_character(at)) ++at;
  return at;
}

void undo_or_redo(EditorApp& w, bool redo, ui::Window& window, ui::Context<EditorApp>& cx) {
  if (!w.ensure_editable(kDocumentEditAction, redo ? kRedoLabel : kUndoLabel, cx)) return;
  const auto& stack = redo ? w.history.redo_stack() : w.history.undo_stack();
  if (stack.empty()) {
    w.set_status(redo ? kNothingToRedo : kNothingToUndo, StatusKind::Warning);
    cx.notify();
    return;
  }
  DocumentSnapshot present = w.capture_snapshot(cx.app());
  // The Source view shows no block editors: none is in work there.
  const bool blocks_shown = w.view_mode != ViewMode::Source;
  std::optional<std::size_t> focused;
  if (blocks_shown) focused = w.focused_block_index(window, cx);
  // Typing in a diagram's source panel: the diagram is the block in work.
  for (std::size_t i = 0; !focused && blocks_shown && i < w.block_editors.size(); ++i) {
    const be::MermaidPart* m = w.block_editors[i].read(cx.app()).mermaid_if_any();
    if (m && m->source_editing && m->source_editor && window.contains_focused(m->source_editor->read(cx.app()).focus_handle().id()))
      focused = i;
  }
  std::optional<nd::BlockData> focused_before;
  if (focused && *focused < present.blocks.size()) focused_before = present.blocks[*focused];
  const std::size_t blocks_before = present.blocks.size();
  std::optional<DocumentSnapshot> restored = redo ? w.history.redo(std::move(present)) : w.history.undo(std::move(present));
  if (!restored) return;
  // A diagram source panel open meanwhile closes with the restore; its
  // step is now an ordinary one.
  w.history_before_diagram_source.reset();
  std::optional<std::pair<std::size_t, std::size_t>> caret;
  if (focused && focused_before && *focused < restored->blocks.size()) {
    const nd::BlockData& back = restored->blocks[*focused];
    if (auto hint = EditorApp::input_rule_caret_hint(*focused_before, back)) {
      caret = std::pair{*focused, *hint};
    } else if (restored->blocks.size() == blocks_before && back.block_type == focused_before->block_type) {
      // The same block with other text: the caret goes where the text changed.
      if (auto at = changed_text_caret(focused_before->text, back.text)) caret = std::pair{*focused, *at};
    }
  }
  w.restore_snapshot(std::move(*restored), window, cx);
  if (focused && !w.block_editors.empty()) {
    std::size_t i = std::min(*focused, w.block_editors.size() - 1);
    w.focused_block = i;
    w.block_editors[i].read(cx.app()).focus_handle.focus(window);
  }
  if (caret) w.focus_block_at(caret->first, caret->second, window, cx);
  w.status_message.clear();
  cx.notify();
}

}  // namespace

void EditorApp::undo(ui::Window& window, ui::Context<EditorApp>& cx) { undo_or_redo(*this, false, window, cx); }

void EditorApp::redo(ui::Window& window, ui::Context<EditorApp>& cx) { undo_or_redo(*this, true, window, cx); }

std::optional<std::size_t> EditorApp::input_rule_caret_hint(const nd::BlockData& current, const nd::BlockData& restored) {
  if (auto rule = detect_block_rule(restored); rule && rule->second == current) return rule->first;
  if (auto rule = detect_block_rule(current); rule && rule->second == restored) return 0;
  return std::nullopt;
}

void EditorApp::restore_snapshot(DocumentSnapshot snapshot, ui::Window& window, ui::Context<EditorApp>& cx) {
  (void)window;
  const std::size_t old_count = block_editors.size();
  // The list as the editors hold it takes the step's blocks where they
  // differ; the step is then an edit of those blocks, named to the caches.
  const bool in_place = blocks_.size() == block_editors.size();
  if (in_place) begin_structural_edit();
  // Hidden, the Source editor follows the step now when it is in step with
  // the text before it: by the stretch the source takes back. Left for the
  // next edit, it would read the whole text again.
  const bool source_follows =
      view_mode == ViewMode::Source ||
      (markdown_source && source_editor_in_step_ && source_editor_in_step_->stamp == markdown_source->stamp() &&
       source_editor_in_step_->revision == source_editor.read(cx.app()).revision);
  // The source: its bytes as recorded. The document style lives in the
  // front matter of a rich document and undo does not change it; the
  // recorded front matter is kept as it was written then.
  std::optional<DocumentSource::BlockStretch> reread;
  if (snapshot.source) {
    if (markdown_source && markdown_source->shared() == *snapshot.source) {
      // Unchanged: the parse stays.
    } else if (markdown_source) {
      // The text goes back by the stretch that differs; a parse held follows
      // it, reading again only around it.
      markdown_source->set_mode(parse_mode());
      reread = markdown_source->take_text(*snapshot.source);
    } else {
      markdown_source.emplace(*snapshot.source, parse_mode());
    }
  } else {
    markdown_source.reset();
  }
  const bool review_kept =
      review_state.comments == snapshot.comments && review_state.revisions == snapshot.tracked_changes;
  // The lists the step changes, for the blocks whose entries it changed.
  std::vector<nd::FrontMatterComment> comments_before;
  std::vector<nd::FrontMatterRevision> revisions_before;
  if (!review_kept) comments_before = review_state.comments, revisions_before = review_state.revisions;
  review_state.comments = std::move(snapshot.comments);
  review_state.revisions = std::move(snapshot.tracked_changes);
  review_state.comments_visible = !review_state.comments.empty();
  review_state.selected_comment.reset();
  const bool reviewed = !review_state.comments.empty() || !review_state.revisions.empty();
  // Lists carried from a step taken in Source change the review too.
  const bool carried = reviewed && snapshot.review_base && view_mode != ViewMode::Source;

  const SharedBlocks& blocks = snapshot.blocks;
  std::vector<BlockEdit> named;
  if (in_place) {
    named = restore_changed_blocks(blocks, cx);
  } else {
    // A new list's editors are built showing the footnote numbers.
    const std::vector<nd::BlockData> list = blocks.to_vector();
    const be::SharedFootnoteNumbers footnote_numbers = footnote_numbers_of(list);
    const auto [lead, trail] = replace_block_editor_list(list, cx, footnote_numbers, true);
    blocks_.restore(blocks);
    give_footnote_numbers(footnote_numbers, cx.app(), {lead, block_editors.size() - trail}, footnote_numbers);
    sync_block_editor_modes(cx);
  }
  // The blocks read again share their texts with the list's.
  if (reread && markdown_source) markdown_source->share_texts_with(blocks_.all(), reread->first, reread->new_end);
  // A step may put back an empty paragraph, or take one away, that the text
  // does not hold (Return Return undone once leaves the text as it was).
  if (markdown_source) markdown_source->follow_empty_places(blocks_.all());
  reattach_block_editors(old_count, cx);
  follow_restored_review_base(reviewed ? std::move(snapshot.review_base) : nullptr, cx);
  // Carried lists made the copy anew already.
  if (!named.empty() && !carried)
    for (const BlockEdit& edit : named) take_review_copy(edit);
  else
    take_review_copy();
  if (source_follows) sync_source_from_blocks(false, cx);
  invalidate_caches();
  if (in_place && !carried) {
    // Every editor was read before the step and the new ones just now.
    blocks_read_at_ = content_revision;
    unread_editors_.clear();
    // The edits after the first (items numbered anew after the stretch)
    // follow it, as those of a key do.
    const bool noted = edit_began_ && edit_began_->generation == edit_generation && !edit_began_->named;
    if (review_kept && noted)
      for (std::size_t k = 0; k < named.size(); ++k)
        note_edit(named[k], k == 0 ? edit_began_->content : content_revision,
                  k == 0 ? edit_began_->layout : layout_revision);
    // A step that changed the review lists names its blocks as one edit,
    // widened over those whose entries it changed besides.
    if (!review_kept && noted)
      if (const std::optional<BlockEdit> whole = one_edit(named))
        if (const std::optional<BlockEdit> wide = widened_by_review(*whole, comments_before, revisions_before))
          note_edit(*wide, edit_began_->content, edit_began_->layout);
  }
  set_history_current_from_blocks(blocks_.all());
  cx.notify();
}

std::vector<BlockEdit> EditorApp::restore_changed_blocks(const SharedBlocks& blocks, ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  // The blocks both hold alike at either end stay, with their editors
  // (caret, layout); chunks the step shares with the list are not read.
  const std::span<const nd::BlockData> list = blocks_.all();
  const std::size_t n = blocks.size(), m = list.size();
  const std::size_t head = blocks.same_head(list);
  const std::size_t tail = blocks.same_tail(list, std::min(n, m) - head);
  std::size_t old_end = m - tail, new_end = n - tail;
  // The items of an ordered list that only number otherwise keep their
  // editors and take the step's numbers in place: those at the end of the
  // stretch between, and, with the count the same, any among it.
  std::vector<std::pair<std::size_t, std::size_t>> renumbered;  // (in the list, in the step)
  if (n != m)
    while (old_end > head && new_end > head && nd::numbered_otherwise(list[old_end - 1], blocks[new_end - 1]))
      renumbered.emplace_back(--old_end, --new_end);
  // With the count the same, only the blocks between that differ are made
  // anew; otherwise the stretch between is.
  std::vector<std::size_t> changed;
  bool footnotes_changed = false;
  if (n == m) {
    for (std::size_t i = head; i < old_end; ++i)
      if (&blocks[i] != &list[i] && !(blocks[i] == list[i])) {
        if (nd::numbered_otherwise(list[i], blocks[i])) {
          renumbered.emplace_back(i, i);
          continue;
        }
        changed.push_back(i);
        footnotes_changed = footnotes_changed || numbers_footnotes(blocks[i]) || numbers_footnotes(list[i]);
      }
  } else {
    for (std::size_t i = head; i < old_end && !footnotes_changed; ++i) footnotes_changed = numbers_footnotes(list[i]);
    for (std::size_t i = head; i < new_end && !footnotes_changed; ++i) footnotes_changed = numbers_footnotes(blocks[i]);
  }
  // In the list as it is after the stretch between is replaced.
  const auto renumber = [&] {
    if (renumbered.empty()) return;
    const std::ptrdiff_t by = static_cast<std::ptrdiff_t>(new_end) - static_cast<std::ptrdiff_t>(old_end);
    const auto placed = [&](std::size_t in_list) {
      return in_list < old_end ? in_list : static_cast<std::size_t>(static_cast<std::ptrdiff_t>(in_list) + by);
    };
    // Items that stand close together (the rest of a long list) are handed
    // over from the snapshots at once; a few far apart one by one.
    std::size_t lo = SIZE_MAX, hi = 0;
    for (const auto& r : renumbered) lo = std::min(lo, placed(r.first)), hi = std::max(hi, placed(r.first));
    const bool close = hi - lo < 2 * renumbered.size();
    const std::span<nd::BlockData> stretch = close ? blocks_.writable(lo, hi + 1) : std::span<nd::BlockData>();
    for (const auto& [in_list, in_step] : renumbered) {
      const std::size_t i = placed(in_list);
      nd::BlockType& type = (close ? stretch[i - lo] : blocks_.writable(i)).block_type;
      type.number = blocks[in_step].block_type.number;
      show_block_type(i, type, app);
    }
  };
  if (n == m && changed.empty()) {
    renumber();
    block_editors_fresh_ = true;  // every editor stays
    if (renumbered.empty()) return {};
    const auto [lo, hi] = std::minmax_element(renumbered.begin(), renumbered.end());
    return std::vector{BlockEdit{lo->first, hi->first + 1 - lo->first, hi->first + 1 - lo->first, true}};
  }
  // The numbers stand while no block that numbers footnotes came, went or
  // changed: the kept editors show them already.
  const std::optional<std::size_t> kept = head > 0 ? std::optional<std::size_t>(0)
                                          : tail > 0 ? std::optional<std::size_t>(m - 1)
                                                     : std::nullopt;
  const bool numbers_stand = !footnotes_changed && kept;
  be::SharedFootnoteNumbers footnote_numbers;
  if (numbers_stand) footnote_numbers = block_editors[*kept].read(app).footnote_numbers();
  if (n == m) {
    for (std::size_t i : changed) blocks_.set(i, blocks[i]);
  } else {
    std::vector<nd::BlockData> fresh;
    fresh.reserve(new_end - head);
    for (std::size_t i = head; i < new_end; ++i) fresh.push_back(blocks[i]);
    blocks_.replace(head, old_end - head, std::move(fresh));
  }
  if (!numbers_stand) footnote_numbers = footnote_numbers_of(blocks_.all());
  NewBlockEditors settings = new_block_editors(document_folder(app));
  settings.setup.footnote_numbers = footnote_numbers;
  if (n == m) {
    for (std::size_t i : changed) block_editors[i] = spawn_block_editor_for_data(app, blocks_[i], settings);
  } else {
    std::vector<BlockEditorHandle> editors;
    editors.reserve(new_end - head);
    for (std::size_t i = head; i < new_end; ++i) editors.push_back(spawn_block_editor_for_data(app, blocks_[i], settings));
    replace_stretch(block_editors, head, old_end - head, editors.begin(), editors.end());
  }
  sync_block_list_items();
  if (!numbers_stand) give_footnote_numbers(footnote_numbers, app, {0, 0}, be::SharedFootnoteNumbers());
  // Kept editors show the window's modes and folder already; the new ones
  // were built with them. The list takes what the new ones hold (an editor
  // may hold its block otherwise than it was given).
  auto made = [&](std::size_t i) {
    sync_block_editor_modes(cx, i, i + 1);
    refresh_block(i, app);
  };
  if (n == m) {
    for (std::size_t i : changed) made(i);
  } else {
    for (std::size_t i = head; i < new_end; ++i) made(i);
  }
  renumber();
  block_editors_fresh_ = true;
  if (n == m) {
    // The blocks made anew, then the items that took another number alone
    // (an edit of their own when all of them stand after those).
    const std::size_t lo = changed.front(), hi = changed.back() + 1;
    std::vector<BlockEdit> edits{BlockEdit{lo, hi - lo, hi - lo}};
    if (!renumbered.empty()) {
      const auto [first, last] = std::minmax_element(renumbered.begin(), renumbered.end());
      if (first->first >= hi) {
        edits.push_back({first->first, last->first + 1 - first->first, last->first + 1 - first->first, true});
      } else {
        edits.front().first = std::min(lo, first->first);
        edits.front().old_count = edits.front().new_count = std::max(hi, last->first + 1) - edits.front().first;
      }
    }
    return edits;
  }
  // The renumbered blocks, after the stretch, change in place for the caches.
  std::vector<BlockEdit> edits{BlockEdit{head, old_end - head, new_end - head}};
  if (!renumbered.empty()) edits.push_back({new_end, renumbered.size(), renumbered.size(), true});
  return edits;
}

}  // namespace nuv::editor_app
