// The generated table of contents: the dialog, inserting or updating the
// region, keeping review annotations on their blocks while the region
// changes size, the refresh before a save and going to a heading.
#include <map>

#include "editor_app_commands/commands.h"
#include "editor_app_dialogs/modal.h"
#include "nuv_document/table_of_contents.h"
#include "theme/palette.h"

namespace editor_app_commands {

namespace ea = nuv::editor_app;
namespace be = block_editor;
namespace toc = nd::table_of_contents;
using K = nd::BlockType::Kind;

namespace {

// Dialog state per window, kept as one app-wide global. An empty optional means that window's
// dialog is closed.
struct ContentsDialogs {
  std::map<ui::WindowId, std::optional<ContentsDialog>> by_window;
};

// The range test relies on the heading kinds Heading1 to Heading6 standing next to each other in
// the enum.
bool is_heading(const nd::BlockType& t) { return t.kind >= K::Heading1 && t.kind <= K::Heading6; }

// Tells whether two blocks from different numberings (window, old parse, new parse) can be taken
// as the same block. Two blocks with equal content compare equal wherever they stand, so callers
// pair this with a position or a running order.
bool same_block(const nd::BlockData& a, const nd::BlockData& b) {
  return a.block_type == b.block_type && a.text == b.text && a.ranges == b.ranges && a.alignment == b.alignment;
}

// The block whose source starts exactly at `start`.
std::optional<std::size_t> block_starting_at(const nd::ParsedDocument& doc, std::size_t start) {
  // Only an exact start counts: an offset that lands inside a block gives none, which the caller
  // treats as a block that did not survive.
  for (const auto& s : doc.block_sources)
    if (s.start == start) return s.index;
  return std::nullopt;
}

// A finished change that is not yet installed: the new Markdown plus the annotations with their
// new block numbers. In a rich document the text already carries them in its front matter;
// otherwise they must be installed separately with install_review.
struct Remapped {
  std::string text;
  std::vector<nd::FrontMatterComment> comments;
  std::vector<nd::FrontMatterRevision> revisions;
};

// Carries annotation block numbers through three numberings: window block to old parse index to
// new parse index. It works on copies and changes nothing in the editor, so a caller can still
// refuse before recording undo or loading text.
std::expected<Remapped, std::string> remap(EditorApp& e, std::string_view old_text, const nd::SourceEdit& region,
                                           ui::App& app) {
  Remapped out{region.source, e.review_state.comments, e.review_state.revisions};
  // Without annotations there is nothing to move, and both parses are saved.
  if (out.comments.empty() && out.revisions.empty()) return out;
  const nd::ParseMode mode = e.parse_mode();
  const nd::ParsedDocument old_doc = nd::parse_markdown_with_mode(old_text, mode);
  const nd::ParsedDocument new_doc = nd::parse_markdown_with_mode(region.source, mode);
  // Signed, because the region may shrink: going from 100 bytes to 40 gives -60, which unsigned
  // arithmetic would wrap.
  const long long growth = (long long)(region.new_range.end - region.new_range.start) -
                           (long long)(region.old_range.end - region.old_range.start);
  // Old parse index -> new parse index, for blocks outside the region.
  std::map<std::size_t, std::size_t> old_to_new;
  for (const auto& s : old_doc.block_sources) {
    if (s.index >= old_doc.blocks.size()) continue;
    // Half-open overlap test. With an old region of 100..140, a block at 130..150 is left out
    // while one at 140..160 is kept. Blocks left out get no new number, so an annotation on one
    // makes the whole remap fail.
    if (s.end > region.old_range.start && s.start < region.old_range.end) continue;
    // Blocks behind the region shift by its growth, blocks before it stay. If 100..140 becomes
    // 100..200, growth is 60 and a block that started at 150 is looked for at 210.
    const long long at = s.start >= region.old_range.end ? (long long)s.start + growth : (long long)s.start;
    if (at < 0) continue;
    auto j = block_starting_at(new_doc, std::size_t(at));
    // The right offset alone is not enough: the content must match too, so an annotation never
    // moves to a block that the new parse reads differently.
    if (j && *j < new_doc.blocks.size() && same_block(old_doc.blocks[s.index], new_doc.blocks[*j])) old_to_new[s.index] = *j;
  }
  // The window's blocks -> old parse -> new parse.
  const std::vector<nd::BlockData>& current = e.collect_block_contents(app);
  // The window can hold blocks that the parsed text does not, so indexes are paired by walking
  // both lists in order. For window A, X, B and parse A, B, window block 0 pairs with 0, X is
  // skipped and 2 pairs with 1.
  std::map<std::size_t, std::size_t> window_to_new;
  std::size_t k = 0;
  for (std::size_t i = 0; i < current.size() && k < old_doc.blocks.size(); ++i) {
    // k stays put on a mismatch. If a parsed block has no equal left in the window, the walk stops
    // pairing there and later window blocks remain unmapped.
    if (!same_block(current[i], old_doc.blocks[k])) continue;
    if (auto it = old_to_new.find(k); it != old_to_new.end()) window_to_new[i] = it->second;
    ++k;
  }
  bool all = true;
  // Rewrites one annotation's block number in the copies. One that cannot be mapped clears the
  // flag, and the whole result is then dropped, so annotations move together or not at all.
  auto move = [&](std::uint64_t& block) {
    auto it = window_to_new.find(std::size_t(block));
    if (it == window_to_new.end()) all = false;
    else block = it->second;
  };
  for (auto& c : out.comments) move(c.block);
  for (auto& r : out.revisions) move(r.block);
  if (!all || window_to_new.empty()) return std::unexpected(std::string(kContentsOverlap));
  // A rich document keeps its annotations in the front matter, so the text is rewritten with the
  // new numbers. This can change the front matter's length and shift the region, so offsets taken
  // from the edit may no longer hold for this text.
  if (e.rich_document) {
    nd::FrontMatter fm = e.review_front_matter();
    fm.comments = out.comments;
    fm.revisions = out.revisions;
    out.text = nd::source_document::replace_front_matter(out.text, fm);
  }
  return out;
}

// Used for documents that are not rich, after the new text is loaded, since that text does not
// carry the moved numbers.
void install_review(EditorApp& e, const Remapped& r) {
  e.review_state.comments = r.comments;
  e.review_state.revisions = r.revisions;
}

// The dialog's small controls.
ui::Div clickable(ui::Div el, ui::WeakEntity<EditorApp> weak,
                  std::function<void(EditorApp&, ui::Window&, ui::Context<EditorApp>&)> op) {
  // The action runs on release, and both mouse events stop here so that elements behind the
  // control do not react as well. The weak handle keeps a listener from holding the editor alive.
  return std::move(el)
      .on_mouse_down(ui::MouseButton::Left, [](const ui::MouseDownEvent&, ui::Window&, ui::App& app) { app.stop_propagation(); })
      .on_mouse_up(ui::MouseButton::Left, [weak, op](const ui::MouseUpEvent&, ui::Window& w, ui::App& app) {
        weak.update(app, [&](EditorApp& e, ui::Context<EditorApp>& cx) { op(e, w, cx); });
        app.stop_propagation();
      });
}

}  // namespace

// Returns a reference into the map, creating a closed entry on first use. Callers open the dialog
// by assigning to it and close it with reset. Map nodes do not move, so the reference survives
// entries being added for other windows.
std::optional<ContentsDialog>& contents_dialog(EditorApp& e, ui::App& app) {
  if (!app.has_global<ContentsDialogs>()) app.set_global(ContentsDialogs{});
  return app.global<ContentsDialogs>().by_window[e.window_id];
}

void open_contents_dialog(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  if (!e.ensure_editable(ea::kDocumentEditAction, kEditingContents, cx)) return;
  // An error here means the region could not be read, and the dialog stays closed. A successful
  // but empty result means there is no region yet, and the dialog opens for an insert.
  auto region = toc::find_contents_region(e.document_markdown(app));
  if (!region) {
    e.set_status(region.error(), ea::StatusKind::Warning);
    cx.notify();
    return;
  }
  ContentsDialog d;
  d.depth = *region ? (*region)->depth : 3;
  // A fresh value replaces the old one, so a message or replace choice from an earlier opening
  // does not linger.
  contents_dialog(e, app) = d;
  e.focus_handle.focus(window);
  cx.notify();
}

void show_contents_error(EditorApp& e, std::string_view message, ui::Context<EditorApp>& cx) {
  // The message goes into the dialog only if it is open; the status line gets it either way.
  if (auto& d = contents_dialog(e, cx.app())) d->message = std::string(message);
  e.set_status(message, ea::StatusKind::Warning);
  cx.notify();
}

// Hands out only the text. For a document that is not rich this is the region's source unchanged,
// so the call then tells just whether the annotations could be moved.
std::expected<std::string, std::string> remap_review_annotations(EditorApp& e, std::string_view old_text,
                                                                 const nd::SourceEdit& region, ui::App& app) {
  auto r = remap(e, old_text, region, app);
  if (!r) return std::unexpected(r.error());
  return std::move(r->text);
}

// Everything that can refuse (gate, tracking, building the region, remapping) runs before the undo
// step, so a refusal leaves the document and history alone. When the text comes out unchanged, no
// undo step is recorded, but the dialog still closes and the focus still moves to the contents.
void apply_contents(EditorApp& e, std::uint8_t depth, bool replace_edited, ui::Window& window,
                    ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  if (!e.ensure_editable(ea::kDocumentEditAction, kEditingContents, cx)) return;
  if (e.review_state.tracking && e.view_mode != ea::ViewMode::Source) return show_contents_error(e, kPauseTracking, cx);
  // Pending text in the block editors must be flushed before the Markdown is read, or the update
  // would be built on older text.
  for (const auto& b : e.block_editors) e.flush_block_editor(b, app);
  const std::string before = e.document_markdown(app);
  auto built = toc::update_contents_region(before, depth, replace_edited, e.parse_mode());
  if (!built) return show_contents_error(e, built.error(), cx);
  std::size_t caret = built->new_range.start;
  if (built->source != before) {
    auto remapped = remap(e, before, *built, app);
    if (!remapped) return show_contents_error(e, remapped.error(), cx);
    // The remap may have rewritten the front matter and moved the region, so its start is looked
    // up again in the final text.
    if (auto again = toc::find_contents_region(remapped->text); again && *again) caret = (*again)->start;
    // Must come before the replacement below, so that the step holds the state from before the
    // change.
    e.record_undo_step(app);
    e.cross_block_selection.reset();
    e.review_state.selected_comment.reset();
    e.review_state.selected_change.reset();
    ++e.edit_generation;
    std::string text = remapped->text;
    e.replace_document_from_markdown(text, cx);
    // A rich document's moved annotations travel in the front matter of the text just loaded;
    // others need them set here.
    if (!e.rich_document) install_review(e, *remapped);
    e.source_editor.update(app, [&](source_editor::MarkupEditor& s, ui::Context<source_editor::MarkupEditor>& c) {
      s.set_text(text, c);
      s.select_range(caret, caret, c);
    });
    e.refresh_history_baseline(app);
  }
  contents_dialog(e, app).reset();
  e.set_status(kContentsUpToDate, ea::StatusKind::Success);
  if (e.view_mode == ea::ViewMode::Source) {
    e.source_editor.read(app).focus_handle().focus(window);
  } else {
    const nd::ParsedDocument doc = nd::parse_markdown(e.document_markdown(app), e.rich_document);
    // Picks the lowest-numbered block starting at or after the caret, normally the first one of
    // the contents. If no block starts there, the focus is not moved.
    std::optional<std::size_t> target;
    for (const auto& s : doc.block_sources)
      if (s.start >= caret && (!target || s.index < *target)) target = s.index;
    if (target) e.focus_block(*target, window, cx);
  }
  cx.notify();
}

// Brings an existing region up to date at its own depth. Unlike apply_contents it records no undo
// step, and it never asks to replace manual changes.
void refresh_contents_region(EditorApp& e, ui::Window* window, ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  if (!e.editing_enabled) return;
  if (e.review_state.tracking && e.view_mode != ea::ViewMode::Source) return;
  // Most documents hold no contents region: they are looked through
  // without a copy of their text, which is copied only when one is there.
  // When the text is the cached source, whose parse counts its markers as
  // it follows the edits, one without a marker is not looked through at all.
  std::string copy;
  const std::string_view text = e.document_markdown_view(app, copy);
  // The cached marker count speaks only for the cached source, so the same address and length must
  // first prove that the view is that very text.
  if (const ea::DocumentSource* source = e.markdown_source ? &*e.markdown_source : nullptr;
      source && text.data() == source->text().data() && text.size() == source->text().size() &&
      source->contents_markers() == std::size_t{0})
    return;
  auto region = toc::find_contents_region(text);
  if (!region || !*region) return;
  // An empty copy means the view points at text owned elsewhere, so it is copied now; otherwise
  // the copy is moved. The view must not be used after this line, as the move can leave it
  // dangling.
  const std::string before = copy.empty() ? std::string(text) : std::move(copy);
  auto built = toc::update_contents_region(before, (*region)->depth, false, e.parse_mode());
  // A region that cannot be rebuilt is left as it is without a message; only annotations that
  // cannot be moved give a warning.
  if (!built || built->source == before) return;
  auto remapped = remap(e, before, *built, app);
  if (!remapped) {
    e.set_status(remapped.error(), ea::StatusKind::Warning);
    cx.notify();
    return;
  }
  ++e.edit_generation;
  // The handles are taken before the load, so that the earlier editors can be handed to
  // reattach_block_editors afterwards.
  std::vector<ea::BlockEditorHandle> kept = e.block_editors;
  e.load_document_from_markdown(remapped->text, cx);
  if (!e.rich_document) install_review(e, *remapped);
  if (window) e.reattach_block_editors(kept, cx);
  if (e.view_mode == ea::ViewMode::Source) e.sync_source_from_blocks(false, cx);
  e.refresh_history_baseline(app);
}

// Resolves the anchor against a fresh parse, clears the selections, then moves the caret or focus.
// An anchor that cannot be decoded and one that matches no heading give the same warning, and
// neither touches the selection.
bool go_to_heading(EditorApp& e, std::string_view anchor, ui::Window& window, ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  const std::string text = e.document_markdown(app);
  const nd::ParsedDocument doc = nd::parse_markdown(text, e.rich_document);
  auto decoded = toc::decode_anchor(anchor);
  std::optional<std::size_t> target;
  // An empty anchor stands for the top of the document and needs no heading.
  if (decoded && decoded->empty()) {
    target = 0;
  } else if (decoded) {
    for (const auto& entry : toc::heading_outline(doc.blocks))
      if (entry.slug == *decoded) {
        target = entry.block_index;
        break;
      }
  }
  if (!target) {
    e.set_status(kHeadingNotFound, ea::StatusKind::Warning);
    cx.notify();
    return false;
  }
  e.cross_block_selection.reset();
  // Each block holds its own selection, so clearing only the cross-block selection would leave
  // highlights behind.
  for (const auto& b : e.block_editors)
    b.update(app, [](be::BlockEditor& blk, ui::Context<be::BlockEditor>& c) {
      blk.in_document_selection = false;
      blk.selection = {0, 0};
      blk.reversed = false;
      c.notify();
    });
  e.focused_block = *target;
  if (e.view_mode == ea::ViewMode::Source) {
    std::size_t at = 0;
    // For the top, the caret stays at offset 0, the start of the source, even when front matter
    // puts the first block further down.
    if (!(decoded && decoded->empty()))
      for (const auto& s : doc.block_sources)
        if (s.index == *target) at = s.start;
    e.source_editor.update(app, [&](source_editor::MarkupEditor& s, ui::Context<source_editor::MarkupEditor>& c) {
      s.select_range(at, at, c);
    });
    e.source_editor.read(app).focus_handle().focus(window);
  } else if (decoded && decoded->empty()) {
    e.focus_block(0, window, cx);
  } else {
    // Parse indexes and window indexes can differ, so the heading is found by its rank among
    // headings. With two headings before the target, before is 2 and the third heading in the
    // window is focused.
    std::size_t before = 0;
    for (std::size_t i = 0; i < *target && i < doc.blocks.size(); ++i) before += is_heading(doc.blocks[i].block_type);
    std::size_t seen = 0;
    for (std::size_t i = 0; i < e.block_editors.size(); ++i) {
      if (!is_heading(e.block_editors[i].read(app).block_type)) continue;
      if (seen++ == before) {
        e.focus_block(i, window, cx);
        break;
      }
    }
  }
  cx.notify();
  return true;
}

void handle_contents_key(EditorApp& e, const ui::KeyDownEvent& event, ui::Window& window, ui::Context<EditorApp>& cx) {
  auto& dialog = contents_dialog(e, cx.app());
  if (!dialog) return;
  // Stops keys the dialog has no use for as well, so typing does not reach the document behind it.
  cx.stop_propagation();
  const std::string& key = event.keystroke.key;
  ContentsDialog& d = *dialog;
  if (key == "up" || key == "left") {
    // Going back stops at 1, while going forward wraps: 6 % 6 + 1 is 1 and 3 % 6 + 1 is 4. The
    // subtraction is done in int, so depth 1 gives 0 and is raised to 1 instead of wrapping.
    d.depth = std::uint8_t(std::max(1, d.depth - 1));
  } else if (key == "down" || key == "right" || key == "tab") {
    d.depth = std::uint8_t(d.depth % 6 + 1);
  } else if (key.size() == 1 && key[0] >= '1' && key[0] <= '6') {
    d.depth = std::uint8_t(key[0] - '0');
  } else if (key == "space") {
    d.replace_edited = !d.replace_edited;
  } else if (key == "enter") {
    // The values are passed by copy because a successful apply resets the dialog that d refers to.
    // Hence also the return: d must not be touched afterwards.
    apply_contents(e, d.depth, d.replace_edited, window, cx);
    return;
  } else if (key == "escape") {
    dialog.reset();
  }
  cx.notify();
}

ContentsRegionStatus contents_region_status(EditorApp& e, ui::App& app) {
  auto region = toc::find_contents_region(e.document_markdown(app));
  if (!region || !*region) return ContentsRegionStatus::None;
  return (*region)->edited ? ContentsRegionStatus::Edited : ContentsRegionStatus::Unchanged;
}

// Both the drawing and the click handler take the inert state from here, so they follow one rule:
// Edited without the replace choice is inert, and turning the choice on enables Update.
ContentsDialogWording contents_dialog_wording(ContentsRegionStatus status, bool replace_edited) {
  const bool none = status == ContentsRegionStatus::None;
  return {none ? kContentsInsertDescription : kContentsUpdateDescription, none ? "Insert" : "Update",
          status == ContentsRegionStatus::Edited && !replace_edited,
          replace_edited ? "\u2713 Replace edited contents" : "Replace edited contents"};
}

ui::AnyElement render_contents_dialog(EditorApp& e, const ContentsDialog& d, ui::Window& window,
                                      ui::Context<EditorApp>& cx) {
  (void)window;
  namespace dd = editor_app_dialogs::detail;
  const theme::InterfacePalette p = theme::palette_for(e.dark_appearance);
  using theme::Slot;
  auto weak = cx.weak_entity();
  // The wording follows the document as it is now, not as it was when the dialog opened.
  const ContentsRegionStatus status = contents_region_status(e, cx.app());
  const ContentsDialogWording words = contents_dialog_wording(status, d.replace_edited);
  const ui::Hsla muted = p[Slot::text_muted];

  auto depths = ui::div().flex_row().gap(ui::px(6));
  for (std::uint8_t n = 1; n <= 6; ++n)
    depths = std::move(depths).child(clickable(dd::dialog_button(ui::ElementId("contents-depth", n), p, n == d.depth)
                                                   .child("H" + std::to_string(n)),
                                               weak, [n](EditorApp& ed, ui::Window&, ui::Context<EditorApp>& c) {
                                                 // The dialog is looked up at click time instead of
                                                 // capturing d, which may be closed or replaced by
                                                 // then.
                                                 if (auto& dlg = contents_dialog(ed, c.app())) dlg->depth = n;
                                                 c.notify();
                                               }));
  auto card = dd::modal_card(p, 440)
                  .id("contents-card")
                  .child(ui::div().text_size(p.text_sizes[9]).font_weight(700).child("Table of contents"))
                  .child(ui::div().text_color(muted).child(std::string(words.description)))
                  .child(ui::div().child("Include headings through"))
                  .child(ui::div().text_color(muted).child(std::string(kContentsKeysHint)))
                  .child(std::move(depths));
  if (d.message) card = std::move(card).child(ui::div().id("contents-message").text_color(muted).child(*d.message));
  // The warning and the replace toggle are shown only for a region with manual changes, the one
  // case where the choice affects the apply button.
  if (status == ContentsRegionStatus::Edited) {
    card = std::move(card).child(ui::div().id("contents-edited-warning").text_color(muted).child(
        std::string(kContentsEditedWarning)));
    card = std::move(card).child(ui::div().flex_row().child(clickable(
        dd::dialog_button("contents-replace-edited", p, d.replace_edited)
            .child(std::string(words.replace_toggle)),
        weak, [](EditorApp& ed, ui::Window&, ui::Context<EditorApp>& c) {
          if (auto& dlg = contents_dialog(ed, c.app())) dlg->replace_edited = !dlg->replace_edited;
          c.notify();
        })));
  }
  auto cancel = clickable(dd::dialog_button("contents-cancel", p, false).child("Cancel"), weak,
                          [](EditorApp& ed, ui::Window& w, ui::Context<EditorApp>& c) {
                            contents_dialog(ed, c.app()).reset();
                            ed.focus_handle.focus(w);
                            c.notify();
                          });
  // The click reads the dialog and the region again: both may have changed since this frame.
  auto apply = clickable(dd::primary_button("contents-apply", p)
                             .opacity(words.apply_inert ? 0.5f : 1.0f)
                             .child(std::string(words.apply)),
                         weak, [](EditorApp& ed, ui::Window& w, ui::Context<EditorApp>& c) {
                           const auto& dlg = contents_dialog(ed, c.app());
                           if (!dlg) return;
                           // A copy, since apply_contents resets the dialog while it runs.
                           const ContentsDialog now = *dlg;
                           // Opacity only dims the button and does not block clicks, so the inert
                           // state is enforced here.
                           if (contents_dialog_wording(contents_region_status(ed, c.app()), now.replace_edited).apply_inert)
                             return;
                           apply_contents(ed, now.depth, now.replace_edited, w, c);
                         });
  card = std::move(card).child(
      ui::div().flex_row().justify_end().gap(ui::px(8)).child(std::move(cancel)).child(std::move(apply)));
  return dd::modal_backdrop("contents-dialog", p).child(std::move(card));
}

}  // namespace editor_app_commands
