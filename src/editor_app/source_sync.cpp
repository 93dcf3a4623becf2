// Keeping the cached Markdown source in step with the blocks, the text to
// save in rich or plain form, and replacing the document from Markdown.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <utility>

#include "app_state/trim.h"
#include "document_style/front_matter.h"
#include "editor_app/block_reread.h"
#include "editor_app/editor_app.h"
#include "editor_app/replace_stretch.h"
#include "nuv_document/source_edit.h"
#include "nuv_document/state.h"

namespace nuv::editor_app {

namespace be = block_editor;
namespace sd = nuv_document::source_document;

// ---- The window's copy of the blocks -----------------------------------------

void EditorApp::set_blocks(std::vector<nd::BlockData> blocks) { blocks_.assign(std::move(blocks)); }

void EditorApp::refresh_block(std::size_t index, ui::App& app) {
  if (index >= block_editors.size() || index >= blocks_.size()) return;
  flush_block_editor(block_editors[index], app);
  // Compared in place: reading every block of a long document must not copy it.
  const be::BlockEditor& e = block_editors[index].read(app);
  const nd::BlockData& held = blocks_[index];
  if (held.alignment == e.alignment && e.holds_text(held.text) && held.ranges == e.ranges &&
      held.block_type == e.block_type)
    return;
  blocks_.set(index, e.block_data());
}

// ---- Splicing ---------------------------------------------------------------------

std::optional<std::expected<std::string, std::string>> EditorApp::patch_source_for_blocks(
    std::span<const nd::BlockData> blocks) {
  if (!markdown_source) return std::nullopt;
  // The splice works on a copy so that a refusal leaves the cached source alone.
  DocumentSource copy = *markdown_source;
  copy.set_mode(parse_mode());
  DocumentSource::Outcome out = copy.splice(blocks, std::nullopt);
  if (auto* e = std::get_if<nd::SourceEditError>(&out)) return std::unexpected(e->display());
  return copy.text();
}

std::optional<std::string> EditorApp::block_change_refusal(std::size_t index, nd::BlockData block, ui::App& app) {
  if (!markdown_source) return std::nullopt;
  const std::vector<nd::BlockData>& list = blocks_as_edited(app);
  if (index >= list.size()) return std::nullopt;
  markdown_source->set_mode(parse_mode());
  if (list.size() == markdown_source->block_count()) {
    const std::optional<nd::SourceEditError> refusal = markdown_source->refusal_of_block(index, block);
    return refusal ? std::optional<std::string>(refusal->display()) : std::nullopt;
  }
  // Empty paragraphs beside the source's blocks: the whole list on a copy.
  std::vector<nd::BlockData> trial = list;
  trial[index] = std::move(block);
  const auto patched = patch_source_for_blocks(trial);
  return patched && !patched->has_value() ? std::optional<std::string>(patched->error()) : std::nullopt;
}

bool EditorApp::splice_and_record(std::span<const nd::BlockData> blocks, std::string_view unsafe,
                                  ui::Context<EditorApp>& cx, std::span<const std::size_t> changed) {
  // The undo step holds the state before the splice. The splice works on the
  // cached source itself: a refused splice leaves it as it was, so a long
  // document is neither copied nor read again.
  DocumentSnapshot before = capture_snapshot(cx.app());
  if (markdown_source) {
    markdown_source->set_mode(parse_mode());
    DocumentSource::Outcome out =
        changed.empty() ? markdown_source->splice(blocks, std::nullopt) : markdown_source->splice_each(blocks, changed);
    if (auto* e = std::get_if<nd::SourceEditError>(&out)) {
      set_status(std::string(unsafe) + e->display(), StatusKind::Failure);
      cx.notify();
      return false;
    }
  }
  history.push(std::move(before));
  if (markdown_source) mark_dirty_and_refresh_source(rich_document);
  return true;
}

void EditorApp::mark_changed() {
  unsaved_changes_cache = 2;
  ++layout_revision;
  pagination_cache.reset();
}

namespace {

// The source holds no empty paragraph beside other blocks (a splice leaves
// them out), so the review entries name the source's blocks: the empty
// paragraphs before a block do not count. A block added and still empty has
// nothing in the source to stand for; a block emptied is gone from it, which
// its original records as a deletion there; a comment on one stays with the
// block that follows it (the last block when none follows). Without a
// source the text is written from the blocks, which leaves them out too.
void index_source_blocks(nd::FrontMatter& fm, std::span<const nd::BlockData> blocks,
                         std::optional<std::size_t> in_text) {
  std::vector<std::size_t> empty;
  for (std::size_t k = 0; k < blocks.size(); ++k)
    if (sd::is_empty_paragraph(blocks[k])) empty.push_back(k);
  const std::size_t source_blocks = blocks.size() - empty.size();
  if (empty.empty() || source_blocks == 0 || (in_text && *in_text != source_blocks)) return;
  const auto in_source = [&](std::uint64_t i) {
    return i - static_cast<std::uint64_t>(std::lower_bound(empty.begin(), empty.end(), i) - empty.begin());
  };
  const auto is_empty = [&](std::uint64_t i) { return std::binary_search(empty.begin(), empty.end(), i); };
  for (nd::FrontMatterComment& c : fm.comments)
    c.block = std::min<std::uint64_t>(in_source(c.block), source_blocks - 1);
  std::erase_if(fm.revisions, [&](const nd::FrontMatterRevision& r) {
    return r.kind == nd::RevisionKind::Inserted && is_empty(r.block);
  });
  for (nd::FrontMatterRevision& r : fm.revisions) {
    if (r.kind == nd::RevisionKind::Modified && is_empty(r.block)) r.kind = nd::RevisionKind::Deleted;
    r.block = in_source(r.block);
  }
}

}  // namespace

nd::FrontMatter EditorApp::review_front_matter() const {
  nd::FrontMatter fm;
  fm.comments = review_state.comments;
  fm.revisions = review_state.revisions;
  fm.fields = review_state.fields;
  if (!fm.comments.empty() || !fm.revisions.empty())
    index_source_blocks(fm, blocks(),
                        markdown_source ? std::optional<std::size_t>(markdown_source->block_count()) : std::nullopt);
  // The window holds the entries without the style keys; the ones the
  // source carries stay in it (saves and exports rebuild them from the
  // window's style where they write a style).
  if (markdown_source) {
    nd::FrontMatterSplit split = nd::split_front_matter(markdown_source->text());
    if (split.front_matter)
      for (nd::FrontMatterField& f : split.front_matter->fields)
        if (f.key == document_style::kStyleSnapshotKey || f.key == document_style::kStylePresetKey)
          fm.fields.push_back(std::move(f));
  }
  return fm;
}

void EditorApp::mark_dirty_and_refresh_source(bool refresh) {
  unsaved_changes_cache = 2;
  if (!refresh || !markdown_source) return;
  // Only the front matter is rewritten, in place: the body and its line
  // endings stay, and the parse of its blocks follows without a read of
  // the whole text.
  const std::string& text = markdown_source->text();
  const sd::FrontMatterRewrite r =
      sd::front_matter_rewrite(text, review_front_matter(), markdown_source->line_ending());
  if (std::string_view(text).substr(r.replaced.start, r.replaced.end - r.replaced.start) != r.text)
    markdown_source->replace_noted(r.replaced, r.text);
}

void EditorApp::invalidate_caches() {
  if (!edit_began_ || edit_began_->generation != edit_generation)
    edit_began_ = EditBegan{edit_generation, content_revision, layout_revision, false};
  sticky_notice = false;
  ++content_revision;
  text_statistics_cache.reset();
  statistics_cache.reset();
  unsaved_changes_cache = 2;
  ++layout_revision;
  pagination_cache.reset();
}

void EditorApp::invalidate_caches_as_read() {
  const bool read = blocks_read_at_ == content_revision;
  invalidate_caches();
  if (read) blocks_read_at_ = content_revision;
}

void EditorApp::begin_structural_edit() {
  // Nothing but the event's own invalidation came between.
  if (edit_began_ && edit_began_->generation == edit_generation && edit_began_->awaits_structural_edit &&
      edit_began_->content + 1 == content_revision && edit_began_->layout + 1 == layout_revision) {
    edit_began_->awaits_structural_edit = false;
    return;
  }
  ++edit_generation;
}

void EditorApp::note_edit(BlockEdit edit, std::uint64_t content_since, std::uint64_t layout_since) {
  // Edits follow each other when the revisions moved by the new one's
  // invalidations alone; a list that grows long is dropped (its readers
  // then take everything again).
  constexpr std::size_t kMostEdits = 64;
  if (edit_began_) edit_began_->named = true;
  EditedBlocks* log = edited_blocks_ ? &*edited_blocks_ : nullptr;
  if (log && (log->edits.empty() || log->content_to.back() != content_since ||
              log->layout_to.back() != layout_since || log->edits.size() >= kMostEdits))
    log = nullptr;
  if (!log) {
    edited_blocks_ = EditedBlocks{content_since, layout_since, {}, {}, {}};
    log = &*edited_blocks_;
  }
  // Typing on in the block typed in last adds nothing but the revisions.
  if (log->edits.empty() || !(log->edits.back() == edit && edit.old_count == 1 && edit.new_count == 1)) {
    log->edits.push_back(edit);
    log->content_to.push_back(0);
    log->layout_to.push_back(0);
  }
  log->content_to.back() = content_revision;
  log->layout_to.back() = layout_revision;
}

void EditorApp::note_block_edited(std::size_t index) {
  note_edit({index, 1, 1}, content_revision - 1, layout_revision - 1);
}

void EditorApp::note_blocks_replaced(std::size_t first, std::size_t old_count, std::size_t new_count) {
  if (!edit_began_ || edit_began_->generation != edit_generation || edit_began_->named) return;
  note_edit({first, old_count, new_count}, edit_began_->content, edit_began_->layout);
}

namespace {

// The recorded edits made since `revision`, when every change from there
// up to `now` was such an edit. A cache taken while an edit inside a
// block went on takes that edit again; one taken in the middle of an edit
// that added or removed blocks cannot follow.
std::optional<std::span<const BlockEdit>> edited_between(std::uint64_t from, const std::vector<std::uint64_t>& ends,
                                                         std::uint64_t now, std::uint64_t revision,
                                                         const std::vector<BlockEdit>& edits) {
  if (ends.empty() || ends.back() != now || revision < from || revision > now) return std::nullopt;
  const std::size_t k = static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), revision) - ends.begin());
  if (k == edits.size()) return std::span<const BlockEdit>();
  const std::uint64_t began = k == 0 ? from : ends[k - 1];
  if (revision != began && edits[k].old_count != edits[k].new_count) return std::nullopt;
  return std::span<const BlockEdit>(edits).subspan(k);
}

}  // namespace

std::optional<std::span<const BlockEdit>> EditorApp::blocks_edited_since_content(std::uint64_t revision) const {
  if (!edited_blocks_) return std::nullopt;
  const auto& r = *edited_blocks_;
  return edited_between(r.content_from, r.content_to, content_revision, revision, r.edits);
}

std::optional<std::span<const BlockEdit>> EditorApp::blocks_edited_since_layout(std::uint64_t revision) const {
  if (!edited_blocks_) return std::nullopt;
  const auto& r = *edited_blocks_;
  return edited_between(r.layout_from, r.layout_to, layout_revision, revision, r.edits);
}

// ---- Text of the document ------------------------------------------------------

namespace {

std::string plain_body(std::string_view text) {
  nd::FrontMatterSplit split = nd::split_front_matter(text);
  return nd::strip_alignment_comments(split.body);
}

}  // namespace

std::string EditorApp::document_markdown(ui::App& app) {
  std::string copy;
  return std::string(document_markdown_view(app, copy));
}

std::string_view EditorApp::document_markdown_view(ui::App& app, std::string& copy) {
  std::string path(app_state::trim_white_space(document_path(app)));
  const bool rich = nd::is_native_document_path(path);
  // In Source the cached source is the text while the Source editor is in
  // step with it: it is read where it is, not copied.
  if (const std::string* as_is = source_as_markdown(rich, &app)) return *as_is;
  copy = markdown_for_kind(rich, app);
  return copy;
}

const std::string* EditorApp::source_as_markdown(bool rich, ui::App* app) const {
  if (!markdown_source || (!rich && rich_document)) return nullptr;
  if (view_mode == ViewMode::Source && !(app && source_editor_holds_source(*app))) return nullptr;
  return &markdown_source->text();
}

std::string EditorApp::markdown_for_kind(bool rich, ui::App& app) {
  if (const std::string* as_is = source_as_markdown(rich, &app)) return *as_is;
  if (view_mode == ViewMode::Source) {
    std::string text = source_editor_text(app);
    if (rich || !rich_document) return text;
    return plain_body(text);
  }
  if (!markdown_source) {
    const std::vector<nd::BlockData>& blocks = collect_block_contents(app);
    return nd::document_to_markdown(review_front_matter(), blocks, rich);
  }
  return plain_body(markdown_source->text());
}

// ---- The Source editor's host ---------------------------------------------------

namespace {

// The cached source as the Source editor's text: read in place, changed by
// the window. It reads nothing once the window is gone.
class SourceTextHost final : public source_editor::TextHost {
 public:
  SourceTextHost(EditorApp& window, ui::WeakEntity<EditorApp> alive) : window_(window), alive_(std::move(alive)) {}

  const std::string& text() const override {
    static const std::string none;
    if (!alive_.is_alive() || !window_.markdown_source) return none;
    return window_.markdown_source->text();
  }
  bool replace(std::size_t a, std::size_t b, std::string_view with) override {
    return alive_.is_alive() && window_.apply_hosted_source_edit(a, b, with);
  }
  std::shared_ptr<const std::string> snapshot() const override {
    if (!alive_.is_alive() || !window_.markdown_source) return std::make_shared<const std::string>();
    return window_.markdown_source->text_buffer();
  }

 private:
  EditorApp& window_;
  ui::WeakEntity<EditorApp> alive_;
};

}  // namespace

std::shared_ptr<source_editor::TextHost> EditorApp::source_text_host(ui::Context<EditorApp>& cx) {
  if (!source_text_host_) source_text_host_ = std::make_shared<SourceTextHost>(*this, cx.weak_entity());
  return source_text_host_;
}

bool EditorApp::apply_hosted_source_edit(std::size_t a, std::size_t b, std::string_view with) {
  if (!markdown_source || preparing_update || !editing_enabled) return false;
  const std::string& now = markdown_source->text();
  if (a > b || b > now.size()) return false;
  if (now.compare(a, b - a, with) == 0) return true;
  if (!hosted_source_edits_)
    hosted_source_edits_ =
        HostedSourceEdits{markdown_source->shared(), {}, std::nullopt, false, empty_paragraphs_source_lacks()};
  HostedSourceEdits& edits = *hosted_source_edits_;
  // Typing changes one block: the source reads only that block again, in
  // place; the window's list and the block's editor take it with the event.
  if (!edits.whole && source_edit_in_one_block(edits.lacked.size())) {
    if (std::optional<std::size_t> i = reread_edited_range(markdown_source, {a, b}, with)) {
      edits.blocks.push_back(*i);
      return true;
    }
    // Blocks that come or go (a new paragraph, a line break at the end):
    // the source reads again only the nodes around them.
    if (!edits.stretch) {
      edits.stretch = markdown_source->replace_reading_roots({a, b}, with);
      if (!edits.stretch) {
        edits.whole = true;
        return true;
      }
      // The blocks read before are found where the stretch leaves them.
      const DocumentSource::BlockStretch& st = *edits.stretch;
      std::erase_if(edits.blocks, [&](std::size_t i) { return i >= st.first && i < st.old_end; });
      for (std::size_t& i : edits.blocks)
        if (i >= st.old_end) i = i - st.old_end + st.new_end;
      return true;
    }
  }
  std::string next;
  next.reserve(now.size() - (b - a) + with.size());
  next.append(now, 0, a).append(with).append(now, b, std::string::npos);
  markdown_source->assign(std::move(next));
  edits.whole = true;
  return true;
}

bool EditorApp::finish_hosted_source_edits(ui::Context<EditorApp>& cx) {
  if (!hosted_source_edits_) return false;
  HostedSourceEdits edits = std::move(*hosted_source_edits_);
  hosted_source_edits_.reset();
  ui::App& app = cx.app();
  ++edit_generation;
  // The undo step holds the state before the edits: the blocks not yet
  // taken again, and the source as it was.
  DocumentSnapshot before = capture_snapshot(app);
  before.source = std::move(edits.before);
  history.push(std::move(before));
  if (edits.whole && markdown_source) {
    replace_document_from_markdown(markdown_source->text(), cx);
  } else {
    drop_empty_paragraphs(edits.lacked, cx);
    if (edits.stretch) take_reread_stretch(*edits.stretch, cx);
    for (std::size_t i : edits.blocks) take_reread_block(i, cx);
  }
  note_source_editor_in_step(app);
  refresh_history_baseline(app);
  status_message.clear();
  settle_parse_when_idle(cx);
  cx.notify();
  return true;
}

void EditorApp::hide_source_editor(ui::App& app) {
  if (!markdown_source || !source_editor_holds_source(app)) return;
  const std::string& now = markdown_source->text();
  source_editor.update(app, [&](source_editor::MarkupEditor& e, ui::Context<source_editor::MarkupEditor>& c) {
    e.hide_text_elsewhere(now, c);
  });
  note_source_editor_in_step(app);
}

void EditorApp::sync_source_from_blocks(bool keep_caret, ui::Context<EditorApp>& cx) {
  // Out of Source mode the editor is not shown: it follows the cached
  // source without a copy of its text. Shown, it shows the cached source's
  // text through its host, again without a copy.
  const bool shown = view_mode == ViewMode::Source;
  if (markdown_source) {
    const std::string& now = markdown_source->text();
    const ::source_editor::MarkupEditor& editor = source_editor.read(cx.app());
    if (shown && !editor.holds_text() && source_editor_holds_source(cx.app())) {
      // Shown again, in step: the text is shown without reading it again.
      auto host = source_text_host(cx);
      source_editor.update(cx.app(), [&](source_editor::MarkupEditor& e, ui::Context<source_editor::MarkupEditor>& c) {
        e.show_hosted_text(host, true, c);
      });
      note_source_editor_in_step(cx.app());
      return;
    }
    // Hidden and in step with the source as it is (an edit that left the
    // text alone, such as an empty paragraph, which the source does not
    // hold): nothing to follow.
    if (!shown && source_editor_holds_source(cx.app())) return;
    // An editor that holds the source as it was before the last splice
    // takes just the spliced stretch: a keystroke costs its own block, not a
    // copy of the whole text.
    const std::optional<DocumentSource::Applied>& applied = markdown_source->last_applied();
    const std::uint64_t revision = editor.revision;
    if (applied && source_editor_in_step_ && source_editor_in_step_->revision == revision &&
        source_editor_in_step_->stamp == applied->from_stamp && applied->to_stamp == markdown_source->stamp() &&
        (!shown || editor.holds_text())) {
      const std::string_view with =
          std::string_view(now).substr(applied->new_range.start, applied->new_range.end - applied->new_range.start);
      source_editor.update(cx.app(), [&](source_editor::MarkupEditor& e, ui::Context<source_editor::MarkupEditor>& c) {
        if (shown) e.replace_in_step(applied->old_range.start, applied->old_range.end, with, c);
        else e.replace_in_step_elsewhere(applied->old_range.start, applied->old_range.end, with, now,
                                         applied->digits_at_end, c);
      });
      note_source_editor_in_step(cx.app());
      return;
    }
    // Hidden, behind by a few splices (an edit and the front matter line
    // its review change wrote): it follows each stretch rather than the one
    // stretch holding them all.
    if (!shown && source_editor_in_step_ && source_editor_in_step_->revision == revision)
      if (const auto since = markdown_source->applied_since(source_editor_in_step_->stamp)) {
        std::vector<source_syntax::TextEdit> edits;
        for (const DocumentSource::Applied& a : *since)
          edits.push_back({a.old_range.start, a.old_range.end, a.old_range.start + (a.new_range.end - a.new_range.start)});
        source_editor.update(cx.app(), [&](source_editor::MarkupEditor& e, ui::Context<source_editor::MarkupEditor>& c) {
          e.replace_in_step_elsewhere(edits, now, c);
        });
        note_source_editor_in_step(cx.app());
        return;
      }
    if (!shown) {
      source_editor.update(cx.app(), [&](source_editor::MarkupEditor& e, ui::Context<source_editor::MarkupEditor>& c) {
        e.follow_text_elsewhere(now, c);
      });
      note_source_editor_in_step(cx.app());
      return;
    }
    if (!keep_caret || editor.hosted()) {
      // An editor with a text of its own, or that followed another text,
      // first mends its index about where that differs from this one; one
      // that showed the host's text, changed since, reads it again.
      auto host = source_text_host(cx);
      source_editor.update(cx.app(), [&](source_editor::MarkupEditor& e, ui::Context<source_editor::MarkupEditor>& c) {
        const bool was_hosted = e.hosted();
        if (!was_hosted) e.follow_text_elsewhere(now, c);
        e.show_hosted_text(host, !was_hosted, c);
      });
      note_source_editor_in_step(cx.app());
      return;
    }
  }
  std::string text;
  if (markdown_source) {
    text = markdown_source->text();
  } else {
    // The blocks first: the review entries are written for them.
    const std::vector<nd::BlockData>& blocks = collect_block_contents(cx.app());
    text = nd::document_to_markdown(review_front_matter(), blocks, rich_document);
  }
  set_source_editor_text(std::move(text), keep_caret, cx.app());
  note_source_editor_in_step(cx.app());
}

const std::string& EditorApp::source_editor_text(ui::App& app) const {
  const ::source_editor::MarkupEditor& editor = source_editor.read(app);
  if ((!editor.holds_text() || editor.hosted()) && markdown_source) return markdown_source->text();
  return editor.text();
}

bool EditorApp::source_editor_holds_source(ui::App& app) const {
  return source_editor_held_source_at(source_editor.read(app).revision);
}

bool EditorApp::source_editor_held_source_at(std::uint64_t revision) const {
  return markdown_source && source_editor_in_step_ && source_editor_in_step_->stamp == markdown_source->stamp() &&
         source_editor_in_step_->revision == revision;
}

void EditorApp::note_source_editor_in_step(ui::App& app) {
  if (markdown_source)
    source_editor_in_step_ = SourceEditorInStep{markdown_source->stamp(), source_editor.read(app).revision};
}

void EditorApp::set_source_editor_text(std::string text, bool keep_caret, ui::App& app) {
  source_editor.update(app, [&](source_editor::MarkupEditor& e, ui::Context<source_editor::MarkupEditor>& c) {
    if (keep_caret) e.update_text(std::move(text), c);
    else e.set_text(std::move(text), c);
  });
}

// ---- Replacing the document from Markdown ----------------------------------------

namespace {

// The review's copy of the parse's blocks, made by the first thread to take
// it.
struct ReviewCopy {
  explicit ReviewCopy(const std::vector<nd::BlockData>& from) : from(from) {}
  void make() {
    if (!taken.exchange(true)) blocks = from;
  }
  const std::vector<nd::BlockData>& from;
  std::atomic<bool> taken = false;
  std::vector<nd::BlockData> blocks;
};

}  // namespace

void EditorApp::install_document_text(std::string path, std::string text, ui::Context<EditorApp>& cx) {
  ++load_generation;
  document_path_input.update(cx.app(), [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
    t.set_text(path, text_input::Placement::End, c);
  });
  rich_document = nd::is_native_document_path(app_state::trim_white_space(path));
  const std::size_t old_count = block_editors.size();
  load_document_from_markdown(std::move(text), cx);
  reattach_block_editors(old_count, cx);
  if (view_mode == ViewMode::Source) sync_source_from_blocks(false, cx);
  // The load left the window's list as the editors hold it: the first edit's
  // undo step reads only the editors it changed.
  history.reset(snapshot_from_blocks(blocks_.all()));
  blocks_read_at_ = content_revision;
  unread_editors_.clear();
  if (std::string_view name = app_state::trim_white_space(path); nd::state::is_untitled_document_name(name))
    saved_path.reset();
  else
    saved_path = std::string(name);
  saved_file_bytes.reset();
  // The baseline shares the text with the cached source until it changes.
  saved_markdown = markdown_source->text_buffer();
  saved_style = SavedStyle{document_font_family, role_overrides, base_font_size, style_preset};
  unsaved_origin = false;
  focused_block.reset();
  prepare_first_edit(cx);
  cx.notify();
}

void EditorApp::prepare_first_edit(ui::Context<EditorApp>& cx) {
  // Below this the first edit copies and reads the text in no time.
  constexpr std::size_t kPreparedTextBytes = std::size_t{1} << 20;
  first_edit_task_.reset();
  if (!markdown_source || markdown_source->text().size() < kPreparedTextBytes) return;
  const std::uint64_t stamp = markdown_source->stamp();
  std::shared_ptr<DocumentSource::WritableCopy> copying = markdown_source->prepare_writable_copy();
  const std::weak_ptr<DocumentSource::WritableCopy> copy = copying;
  // Shown, the Source editor has read the text already.
  const bool read = view_mode != ViewMode::Source && !source_editor_holds_source(cx.app());
  std::shared_ptr<const std::string> text = read ? markdown_source->text_buffer() : nullptr;
  const std::uint64_t revision = source_editor.read(cx.app()).revision;
  // The task hands the text to its jobs: it holds none of it once they are
  // done.
  first_edit_task_ = cx.spawn([copy, copying = std::move(copying), text = std::move(text), stamp, revision](
                                  ui::WeakEntity<EditorApp> self, ui::AsyncApp acx) mutable -> ui::Task<void> {
    using Index = source_editor::MarkupEditor::TextIndex;
    auto made = acx.background().spawn([copying = std::move(copying)](std::stop_token stop) { copying->make(stop); });
    std::optional<ui::Task<Index>> reading;
    if (text)
      reading = acx.background().spawn(
          [text = std::move(text)] { return source_editor::MarkupEditor::index_text(*text); });
    co_await std::move(made);
    (void)self.update(acx, [&](EditorApp& e, ui::Context<EditorApp>&) {
      if (auto taken = copy.lock(); taken && e.markdown_source) e.markdown_source->adopt_writable_copy(taken);
    });
    if (!reading) co_return;
    Index index = co_await std::move(*reading);
    (void)self.update(acx, [&](EditorApp& e, ui::Context<EditorApp>& c) {
      ui::App& app = c.app();
      if (!e.markdown_source || e.markdown_source->stamp() != stamp || e.view_mode == ViewMode::Source ||
          e.source_editor.read(app).revision != revision || e.source_editor_holds_source(app))
        return;
      const std::string& now = e.markdown_source->text();
      e.source_editor.update(app, [&](source_editor::MarkupEditor& m, ui::Context<source_editor::MarkupEditor>& mc) {
        m.follow_text_elsewhere(now, std::move(index), mc);
      });
      e.note_source_editor_in_step(app);
    });
  });
}

void EditorApp::settle_parse_when_idle(ui::Context<EditorApp>& cx) {
  // Longer than the pause between two keys of steady typing.
  constexpr auto kIdle = std::chrono::milliseconds(250);
  if (!markdown_source || !markdown_source->shift_pending()) return;
  settle_task_ = cx.spawn([kIdle](ui::WeakEntity<EditorApp> self, ui::AsyncApp async) -> ui::Task<void> {
    co_await async.timer(kIdle);
    (void)self.update(async, [](EditorApp& e, ui::Context<EditorApp>&) {
      if (e.markdown_source) e.markdown_source->settle_shift();
    });
  });
}

void EditorApp::load_document_from_markdown(std::string text, ui::Context<EditorApp>& cx) {
  ++whole_document_loads_;
  nd::ParsedDocument parsed = nd::parse_markdown(text, rich_document);
  // The front-matter entries, and for a rich document its style; the review
  // lists are taken once the blocks are in.
  apply_loaded_front_matter(parsed.front_matter ? &*parsed.front_matter : nullptr, rich_document, cx);
  std::vector<nd::FrontMatterComment> comments;
  std::vector<nd::FrontMatterRevision> revisions;
  if (parsed.front_matter) {
    comments = parsed.front_matter->comments;
    revisions = parsed.front_matter->revisions;
  }
  // The snapshots' pieces view the text itself.
  markdown_source.emplace(std::move(text), parse_mode(), std::move(parsed));
  const std::vector<nd::BlockData>& parsed_blocks = markdown_source->parse().blocks;
  // The review rule takes a copy of the blocks: a long document's is made by
  // a helper thread while the block editors are built from the parse; this
  // thread then makes it if not yet begun instead of waiting.
  ReviewCopy review(parsed_blocks);
  std::future<void> helper;
  if (parsed_blocks.size() > kLargeDocumentBlocks)
    helper = std::async(std::launch::async, [&review] { review.make(); });
  // The new editors are built showing the document's footnote numbers; only
  // the kept ones may need them.
  const be::SharedFootnoteNumbers footnote_numbers = footnote_numbers_of(parsed_blocks);
  const auto [lead, trail] = replace_block_editor_list(parsed_blocks, cx, footnote_numbers);
  const std::size_t fresh_end = block_editors.size() - trail;
  give_footnote_numbers(footnote_numbers, cx.app(), {lead, fresh_end}, footnote_numbers);
  review.make();
  if (helper.valid()) helper.get();
  // The window's list takes the parse's blocks, which the source then views
  // rather than holding them twice. The list says what the editors hold: a
  // new editor holds an unset alignment as Left, a kept one is read.
  markdown_source->hand_blocks_to(blocks_);
  for (std::size_t i = lead; i < fresh_end && i < blocks_.size(); ++i)
    if (blocks_[i].alignment == nd::BlockAlignment::None) blocks_.writable(i).alignment = nd::BlockAlignment::Left;
  for (std::size_t i = 0; i < block_editors.size(); ++i) {
    if (i == lead) i = fresh_end;
    if (i < block_editors.size()) refresh_block(i, cx.app());
  }
  // New editors were built in the window's modes; kept ones are brought to them.
  if (lead + trail > 0) sync_block_editor_modes(cx);
  else cx.notify();
  block_editors_fresh_ = lead + trail == 0;
  review_state.blocks = std::move(review.blocks);
  invalidate_caches();
  replace_reviewed_state(std::move(comments), std::move(revisions), true, cx);
}

bool EditorApp::source_edit_in_one_block(std::size_t lacked) {
  if (view_mode != ViewMode::Source || !markdown_source || block_editors.empty()) return false;
  markdown_source->set_mode(parse_mode());
  // Counted without moving the parse's far offsets: a keystroke reads only
  // its own block.
  return blocks_.size() == block_editors.size() && markdown_source->block_count() + lacked == blocks_.size();
}

std::vector<std::size_t> EditorApp::empty_paragraphs_source_lacks() const {
  if (!markdown_source || review_state.tracking || !review_state.comments.empty() || !review_state.revisions.empty())
    return {};
  const std::optional<std::span<const std::size_t>> places = markdown_source->empty_places_beside(blocks_.all());
  return places ? std::vector<std::size_t>(places->begin(), places->end()) : std::vector<std::size_t>();
}

void EditorApp::drop_empty_paragraphs(std::span<const std::size_t> places, ui::Context<EditorApp>& cx) {
  if (places.empty()) return;
  for (auto k = places.rbegin(); k != places.rend(); ++k) replace_list_stretch(*k, *k + 1, {}, cx);
  markdown_source->forget_empty_places();
}

void EditorApp::take_reread_block(std::size_t i, ui::Context<EditorApp>& cx) {
  // Read without moving the parse's far offsets: only the block is needed.
  const nd::BlockData& parsed = *markdown_source->parsed_block(i);
  if (i < review_state.blocks.size() && review_state.blocks.size() == blocks_.size()) review_state.blocks[i] = parsed;
  nd::BlockData held = parsed;
  // An editor holds an unset alignment as Left.
  if (held.alignment == nd::BlockAlignment::None) held.alignment = nd::BlockAlignment::Left;
  blocks_.set(i, std::move(held));
  block_editors[i].update(cx.app(), [&](be::BlockEditor& e, ui::Context<be::BlockEditor>& c) {
    e.set_content(blocks_[i], c);
  });
  // The window's list stays as the editors hold it when it did before.
  const bool read = blocks_read_at_ == content_revision;
  invalidate_caches();
  if (read) blocks_read_at_ = content_revision;
  note_block_edited(i);
  cx.notify();
}

void EditorApp::take_reread_stretch(const DocumentSource::BlockStretch& stretch, ui::Context<EditorApp>& cx) {
  const auto [first, old_end, new_end] = std::tuple(stretch.first, stretch.old_end, stretch.new_end);
  if (old_end > blocks_.size() || old_end > block_editors.size()) return;
  std::vector<nd::BlockData> fresh;
  fresh.reserve(new_end - first);
  for (std::size_t k = first; k < new_end; ++k) fresh.push_back(*markdown_source->parsed_block(k));
  replace_list_stretch(first, old_end, std::move(fresh), cx);
  number_items_on(new_end, stretch.numbered_on, cx.app());
}

void EditorApp::number_items_on(std::size_t from, const DocumentSource::BlockStretch::NumberedOn& on, ui::App& app) {
  if (on.by == 0) return;
  const std::size_t end = std::min({on.end, blocks_.size(), block_editors.size()});
  const bool reviewed = review_state.blocks.size() == blocks_.size();
  const std::span<nd::BlockData> blocks = blocks_.writable(from, end);
  for (std::size_t k = from; k < end; ++k) {
    nd::BlockType& type = blocks[k - from].block_type;
    if (!on.numbers(type)) continue;
    on.number_on(type);
    if (reviewed && on.numbers(review_state.blocks[k].block_type)) review_state.blocks[k].block_type.number = type.number;
    show_block_type(k, type, app);
  }
}

void EditorApp::replace_list_stretch(std::size_t first, std::size_t old_end, std::vector<nd::BlockData> fresh,
                                     ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  const std::size_t new_end = first + fresh.size();
  if (review_state.blocks.size() == blocks_.size())
    replace_stretch(review_state.blocks, first, old_end - first, fresh.begin(), fresh.end());
  // An editor holds an unset alignment as Left.
  for (nd::BlockData& b : fresh)
    if (b.alignment == nd::BlockAlignment::None) b.alignment = nd::BlockAlignment::Left;
  std::vector<BlockEditorHandle> editors = spawn_block_editors_for_data(app, fresh, document_folder(app));
  replace_stretch(block_editors, first, old_end - first, editors.begin(), editors.end());
  // The window's list changes in place, and stays as the editors hold it
  // when it did before.
  const bool read = blocks_read_at_ == content_revision;
  blocks_.replace(first, old_end - first, std::move(fresh));
  sync_block_editor_modes(cx, first, new_end);
  take_spliced_block_editors(cx);
  sync_block_list_items();
  if (read) blocks_read_at_ = content_revision;
  cx.notify();
}

std::size_t EditorApp::replace_document_from_markdown(std::string text, ui::Context<EditorApp>& cx) {
  // Typing in the Source editor changes one block: only that block is read
  // again, and only its editor takes the change.
  const std::vector<std::size_t> lacked = empty_paragraphs_source_lacks();
  if (source_edit_in_one_block(lacked.size()))
    if (std::optional<std::size_t> i = reread_edited_block(markdown_source, text)) {
      drop_empty_paragraphs(lacked, cx);
      take_reread_block(*i, cx);
      return 0;
    }
  std::optional<ReviewCarry> review = view_mode == ViewMode::Source ? std::nullopt : review_carry(cx.app());
  const std::size_t old_count = block_editors.size();
  load_document_from_markdown(std::move(text), cx);
  reattach_block_editors(old_count, cx);
  return review ? carry_review_data(std::move(*review), cx) : 0;
}

void EditorApp::replace_document_range(std::size_t start, std::size_t removed, std::string_view inserted,
                                       std::string_view text, ui::Context<EditorApp>& cx) {
  const std::vector<std::size_t> lacked = empty_paragraphs_source_lacks();
  if (source_edit_in_one_block(lacked.size()))
    if (std::optional<std::size_t> i = reread_edited_range(markdown_source, {start, start + removed}, inserted)) {
      drop_empty_paragraphs(lacked, cx);
      return take_reread_block(*i, cx);
    }
  replace_document_from_markdown(std::string(text), cx);
}

std::pair<std::size_t, std::size_t> EditorApp::reusable_block_editor_span(std::span<const nd::BlockData> blocks,
                                                                           ui::App& app, bool in_any_view) {
  std::size_t n = blocks.size();
  if (n <= kLargeDocumentBlocks || (view_mode != ViewMode::Source && !in_any_view)) return {0, 0};
  const std::vector<nd::BlockData>& present = collect_block_contents(app);
  std::size_t m = present.size();
  std::size_t lead = 0;
  while (lead < std::min(n, m) && present[lead] == blocks[lead]) ++lead;
  if (lead == m) return {lead, 0};
  std::size_t trail = 0;
  while (n - trail > lead && m - trail > lead && present[m - 1 - trail] == blocks[n - 1 - trail]) ++trail;
  return {lead, trail};
}

std::pair<std::size_t, std::size_t> EditorApp::replace_block_editor_list(
    std::span<const nd::BlockData> blocks, ui::Context<EditorApp>& cx,
    const be::SharedFootnoteNumbers& footnote_numbers, bool in_any_view) {
  std::optional<std::string> folder = document_folder(cx.app());
  auto [lead, trail] = reusable_block_editor_span(blocks, cx.app(), in_any_view);
  std::vector<BlockEditorHandle> list;
  // With room for the blocks the next edits add: a long document's list of
  // editors is not moved whole to a larger one by its first Return.
  platform::base::reserve_with_room(list, blocks.size() + 16);
  for (std::size_t i = 0; i < lead; ++i) list.push_back(block_editors[i]);
  spawn_block_editors_into(list, cx.app(), blocks.subspan(lead, blocks.size() - lead - trail), folder, footnote_numbers);
  for (std::size_t i = block_editors.size() - trail; i < block_editors.size(); ++i) list.push_back(block_editors[i]);
  block_editors = std::move(list);
  sync_block_list_items();
  return {lead, trail};
}

void EditorApp::reattach_block_editors(const std::vector<BlockEditorHandle>& old_list, ui::Context<EditorApp>& cx) {
  reattach_block_editors(old_list.size(), cx);
}

void EditorApp::reattach_block_editors(std::size_t old_count, ui::Context<EditorApp>& cx) {
  // Editors kept from the old list and editors just built for the current
  // folder need no folder update.
  if (std::exchange(block_editors_fresh_, false)) {
    subscribe_block_events(cx);
    invalidate_caches();
    return;
  }
  if (view_mode == ViewMode::Source && old_count == block_editors.size()) {
    subscribe_block_events(cx);
    return;
  }
  resubscribe_block_editors(cx);
}

be::SharedFootnoteNumbers EditorApp::footnote_numbers_of(std::span<const nd::BlockData> blocks) {
  std::map<std::string, std::uint64_t> numbers;
  // Only a reference with a definition gets a number: a document without
  // definitions is not read for references.
  const bool any_definition = std::any_of(blocks.begin(), blocks.end(), [](const nd::BlockData& b) {
    return b.block_type.kind == nd::BlockType::Kind::FootnoteDefinition;
  });
  if (any_definition) {
    for (const nd::FootnoteReferenceNumber& ref : nd::number_footnotes(blocks)) {
      if (!ref.number) continue;
      numbers.emplace(ref.label, *ref.number);
      if (ref.definition_block && *ref.definition_block < blocks.size() &&
          blocks[*ref.definition_block].block_type.kind == nd::BlockType::Kind::FootnoteDefinition)
        numbers.emplace(blocks[*ref.definition_block].block_type.label(), *ref.number);
    }
  }
  return be::SharedFootnoteNumbers(std::move(numbers));
}

void EditorApp::refresh_footnote_numbers(std::span<const nd::BlockData> blocks, ui::App& app,
                                         std::pair<std::size_t, std::size_t> fresh) {
  give_footnote_numbers(footnote_numbers_of(blocks), app, fresh);
}

void EditorApp::give_footnote_numbers(const be::SharedFootnoteNumbers& shared, ui::App& app,
                                      std::pair<std::size_t, std::size_t> fresh,
                                      const be::SharedFootnoteNumbers& fresh_shows) {
  // Every editor holds the one map. New editors need visiting only when they
  // were built showing other numbers.
  const bool fresh_in_step = shared == fresh_shows;
  for (std::size_t i = 0; i < block_editors.size(); ++i) {
    if (fresh_in_step && i >= fresh.first && i < fresh.second) {
      i = fresh.second - 1;
      continue;
    }
    const BlockEditorHandle& editor = block_editors[i];
    if (editor.read(app).footnote_numbers() == shared) continue;
    editor.update(app, [&](be::BlockEditor& e, ui::Context<be::BlockEditor>& c) { e.set_footnote_numbers(shared, c); });
  }
}

void EditorApp::open_dropped_file(const std::vector<std::string>& paths, ui::Window& window,
                                  ui::Context<EditorApp>& cx) {
  auto is_markdown = [](const std::string& p) {
    std::string ext = std::filesystem::path(p).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".md" || ext == ".markdown" || ext == ".nuvpack" || ext == ".mdpack";
  };
  auto it = std::find_if(paths.begin(), paths.end(), is_markdown);
  if (it == paths.end()) return;
  if (auto* hooks = cx.app().try_global<EditorAppHooks>(); hooks && hooks->open_path_with_prompt)
    hooks->open_path_with_prompt(*this, *it, window, cx);
}

}  // namespace nuv::editor_app
