/*
 * Keeps one selection that can run across many blocks of a window, and carries out the keys,
 * pointer events and commands that act on it. The selection lives in the window's
 * cross_block_selection as an anchor and a head, while each block editor holds just its own part
 * of it, computed by part_of and written by show_part. A method that changes the selection
 * therefore sets the window's record first and then calls push_block_selection, or drops it with
 * collapse_block_selections. Pasting and typing over it compute a replacement for a run of blocks
 * and hand that to apply_replacement. install_selection connects all this to the editor through
 * EditorAppHooks.
 */
#include "editor_app_selection/selection.h"

#include <algorithm>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "block_editor/style_ranges.h"
#include "document_selection/clipboard.h"
#include "editor_app_selection/insertion.h"
#include "platform/unicode/unicode.h"

namespace nuv::editor_app::selection {

namespace be = block_editor;
namespace ev = block_editor::events;
namespace ds = document_selection;

namespace {

// Tells whether `i` starts a UTF-8 character. Continuation bytes have the bits 10xxxxxx, so
// masking with 0xC0 gives 0x80 for them. In "é" (C3 A9) offset 1 is no boundary, while 0 and 2
// are. Offsets past the end count as boundaries.
bool is_boundary(std::string_view s, std::size_t i) {
  return i == 0 || i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

// Stored offsets can be stale or fall inside a character, so they pass through here before they
// cut a block's text. Offset 1 in "é" becomes 0, and offset 9 in a 4-byte text becomes 4.
std::size_t floor_boundary(std::string_view s, std::size_t i) {
  i = std::min(i, s.size());
  while (i > 0 && !is_boundary(s, i)) --i;
  return i;
}

ds::DocumentSelection from_window(const CrossBlockSelection& s) {
  return {{s.anchor_block, s.anchor_offset}, {s.head_block, s.head_offset}};
}

// The visual rows of a block's last layout (at least 1).
std::size_t visual_rows(const be::BlockEditor& e) {
  // The minimum of 1 covers a block that was never laid out, and lets callers write visual_rows(e)
  // - 1 for the last row without wrapping below zero.
  std::size_t rows = 0;
  for (const auto& line : e.laid_out_lines()) rows += line->row_count();
  return std::max<std::size_t>(rows, 1);
}

// The nearest text block after (or before) `from`, skipping non-text blocks.
std::optional<std::size_t> next_text_block(const EditorApp& w, std::size_t from, bool forward, ui::App& app) {
  if (forward) {
    for (std::size_t k = from + 1; k < w.block_editors.size(); ++k)
      if (is_text_block(w.block_editors[k].read(app).block_type)) return k;
  } else {
    // The test comes before the decrement, so the unsigned index never wraps: from block 0 the
    // body does not run and the result is empty.
    for (std::size_t k = from; k-- > 0;)
      if (is_text_block(w.block_editors[k].read(app).block_type)) return k;
  }
  return std::nullopt;
}

// Blocks from..to (cut to the list) show no part of a selection.
void clear_marks(EditorApp& w, std::size_t from, std::size_t to, ui::App& app) {
  // `to` is one past the last block. Just the mark is cleared here; the text selection inside each
  // editor is left as it is.
  for (std::size_t i = from; i < std::min(to, w.block_editors.size()); ++i) {
    const auto& editor = w.block_editors[i];
    if (!editor.read(app).in_document_selection) continue;
    editor.update(app, [](be::BlockEditor& e, ui::Context<be::BlockEditor>& c) {
      e.in_document_selection = false;
      c.notify();
    });
  }
}

// Puts a computed replacement into the document and drops the window's selection. When the edit is
// refused it returns false before the selection is touched, so the user still has it.
bool apply_replacement(EditorApp& w, ds::BlockReplacement r, ui::Window& window, ui::Context<EditorApp>& cx) {
  // Only the blocks of the selection show its marks: where they stand after
  // the replacement of blocks first..last is all that is cleared.
  std::optional<std::pair<std::size_t, std::size_t>> marked;
  if (w.cross_block_selection) {
    const ds::DocumentSelection s = from_window(*w.cross_block_selection);
    marked = std::pair(s.start().block, s.end().block);
  }
  // These positions are taken before the blocks are moved out of `r`, because afterwards r.blocks
  // no longer tells its size.
  const std::size_t first = r.first, old_end = r.last + 1, new_end = r.first + r.blocks.size();
  BlockRangeEdit edit;
  edit.blocks = std::move(r.blocks);
  edit.first = r.first;
  edit.last = r.last;
  edit.caret_block = r.caret_block;
  edit.caret_offset = r.caret_offset;
  edit.pasted_markdown = r.structured;
  if (!w.apply_block_range_edit(edit, window, cx)) return false;
  w.cross_block_selection.reset();
  // Maps a block index from before the edit to where it stands after it. If blocks 2 to 5 become
  // two blocks, first is 2, old_end 6 and new_end 4: block 1 stays 1, block 4 maps to 2, and block
  // 7 becomes 5. The range cleared next also covers the new blocks themselves.
  const auto now = [&](std::size_t k) { return k < first ? k : k < old_end ? first : k - old_end + new_end; };
  if (marked) clear_marks(w, std::min(now(marked->first), first), std::max(now(marked->second) + 1, new_end), cx.app());
  return true;
}

// The drag's end: an empty selection disappears.
void finish_selection_drag(EditorApp& w, ui::App& app) {
  if (!w.cross_block_selection) return;
  w.cross_block_selection->dragging = false;
  const CrossBlockSelection& s = *w.cross_block_selection;
  if (s.anchor_block != s.head_block || s.anchor_offset != s.head_offset) return;
  // The anchor is converted to the `keep` argument before the call, so it survives the reset of
  // the selection that `s` refers to. That block keeps its caret.
  collapse_block_selections(w, s.anchor_block, app);
}

void move_to_document_edge(EditorApp& w, bool end, ui::Window& window, ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  if (w.block_editors.empty()) {
    collapse_block_selections(w, std::nullopt, app);
    return;
  }
  const std::size_t target = end ? w.block_editors.size() - 1 : 0;
  // The old selection is collapsed before the caret is placed, and the target is kept, so the
  // collapse cannot reset the new caret to offset 0.
  collapse_block_selections(w, target, app);
  w.place_caret_at_block_edge(w.block_editors[target], end, app);
  w.focused_block = target;
  w.block_editors[target].read(app).focus_handle.focus(window);
  w.reveal_block(target, window, cx);
  cx.notify();
}

// Page Up and Page Down at a block's first or last line: the caret goes to
// the neighbouring block at the same x, or to the document's edge.
void page_to_neighbour(EditorApp& w, std::size_t i, float x, bool down, ui::Window& window,
                       ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  const bool has_next = down ? i + 1 < w.block_editors.size() : i > 0;
  if (!has_next) {
    w.place_caret_at_block_edge(w.block_editors[i], down, app);
    w.reveal_block(i, window, cx);
    cx.notify();
    return;
  }
  const std::size_t target = down ? i + 1 : i - 1;
  w.block_editors[target].update(app, [&](be::BlockEditor& e, ui::Context<be::BlockEditor>& c) {
    // Going down enters the neighbour at its first row, going up at its last. If the layout has no
    // offset for that row and x, the caret goes to the near end of the text: 0 going down, its
    // length going up.
    const std::size_t row = down ? 0 : visual_rows(e) - 1;
    const std::size_t fallback = down ? 0 : e.text.size();
    e.set_caret(floor_boundary(e.text, e.offset_at_row_x(row, x).value_or(fallback)), c);
  });
  w.focused_block = target;
  w.block_editors[target].read(app).focus_handle.focus(window);
  w.reveal_block(target, window, cx);
  cx.notify();
}

// Dispatches one event of block `i`. The result is true for a paste and for typing over the
// selection, whether or not the text went in, and false for everything else, including events that
// are not known here.
bool handle_event(EditorApp& w, std::size_t i, const be::BlockEditorEvent& event, ui::Window& window,
                  ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  if (const auto* started = std::get_if<ev::PointerSelectionStarted>(&event)) {
    // Shift+click in another block keeps the anchor of the selection or
    // caret that was there, so the selection runs across the blocks between.
    std::optional<std::pair<std::size_t, std::size_t>> anchor;
    // The old anchor has to be read before focused_block is set to `i` below, since it may come
    // from the block that was focused until now. With the anchor at block 2, offset 5, a
    // Shift+click at offset 3 of block 6 selects from (2, 5) to (6, 3). If the old anchor is in
    // block `i` itself, the event's own anchor is used.
    if (started->extend) {
      if (w.cross_block_selection) {
        anchor.emplace(w.cross_block_selection->anchor_block, w.cross_block_selection->anchor_offset);
      } else if (w.focused_block && *w.focused_block < w.block_editors.size()) {
        anchor.emplace(*w.focused_block, w.block_editors[*w.focused_block].read(app).anchor());
      }
    }
    w.focused_block = i;
    if (anchor && anchor->first != i)
      w.cross_block_selection = CrossBlockSelection{anchor->first, anchor->second, i, started->head, true};
    else w.cross_block_selection = CrossBlockSelection{i, started->anchor, i, started->head, true};
    push_block_selection(w, app);
    cx.notify();
  } else if (const auto* dragged = std::get_if<ev::PointerDragged>(&event)) {
    w.extend_drag_selection(dragged->x, dragged->y, window, cx);
  } else if (std::holds_alternative<ev::PointerReleased>(event)) {
    finish_selection_drag(w, app);
    cx.notify();
  } else if (std::holds_alternative<ev::ClearDocumentSelection>(event)) {
    collapse_block_selections(w, i, app);
    cx.notify();
  } else if (std::holds_alternative<ev::CopySelection>(event)) {
    copy_to_clipboard(w, effective_selection(w, i, app), app);
  } else if (std::holds_alternative<ev::SelectAllBlocks>(event)) {
    select_all(w, window, cx);
  } else if (std::holds_alternative<ev::MoveToDocumentStart>(event)) {
    move_to_document_edge(w, false, window, cx);
  } else if (std::holds_alternative<ev::MoveToDocumentEnd>(event)) {
    move_to_document_edge(w, true, window, cx);
  } else if (const auto* up = std::get_if<ev::CaretPageUp>(&event)) {
    page_to_neighbour(w, i, up->x, false, window, cx);
  } else if (const auto* down = std::get_if<ev::CaretPageDown>(&event)) {
    page_to_neighbour(w, i, down->x, true, window, cx);
  } else if (const auto* pasted = std::get_if<ev::PasteText>(&event)) {
    paste_into_document(w, i, pasted->text, window, cx);
    return true;
  } else if (const auto* typed = std::get_if<ev::TypeOverDocumentSelection>(&event)) {
    replace_selection_with_text(w, typed->text, window, cx);
    return true;
  }
  return false;
}

}  // namespace

namespace {

// What block `i` shows of the window's selection.
struct ShownPart {
  be::Selection selection;
  bool reversed = false;
  bool inside = false;  // the block lies inside a non-empty selection
};

// Cuts the window's selection down to block `i`. With the anchor at (1, 4) and the head at (3, 2),
// block 1 shows 4 to its end, block 2 its whole text, block 3 shows 0 to 2, and other blocks 0 to
// 0. `reversed` follows the whole selection and is the same for each block.
ShownPart part_of(const CrossBlockSelection& cross, std::size_t i, const be::BlockEditor& e) {
  const ds::DocumentSelection s = from_window(cross);
  const ds::DocumentPosition start = s.start(), end = s.end();
  const std::size_t len = e.text.size();
  std::size_t a = 0, b = 0;
  if (i < start.block || i > end.block) {
    a = b = 0;
  } else if (start.block == end.block) {
    a = start.offset;
    b = end.offset;
  } else if (i == start.block) {
    a = start.offset;
    b = len;
  } else if (i == end.block) {
    b = end.offset;
  } else {
    b = len;
  }
  // The offsets come from the window's record and may not fit this block's present text, so both
  // are clamped and moved back to a character boundary.
  a = floor_boundary(e.text, a);
  b = floor_boundary(e.text, b);
  return {{std::min(a, b), std::max(a, b)}, s.head < s.anchor, s.head != s.anchor && i >= start.block && i <= end.block};
}

// True when show_part would change nothing: it tests the same six pieces of state that show_part
// writes. The two must stay in step, since a field written there but not tested here could keep a
// wrong value, and one tested but not written could cause a redraw on each push.
bool shows(const be::BlockEditor& e, const ShownPart& part) {
  return e.selection == part.selection && e.reversed == part.reversed && e.in_document_selection == part.inside &&
         !e.marker_end() && !e.typing_style() && !e.marked_range();
}

// A text block that has never been laid out and shows no selection of any
// kind: it is not on screen, and takes its part of the selection when it is
// first drawn (show_selection_in_block), so a selection over a long
// document touches only the blocks that were drawn. (Other blocks keep no
// text layout to tell.)
bool undrawn_and_clear(const be::BlockEditor& e) {
  return is_text_block(e.block_type) && e.laid_out_lines().empty() && !e.layout_cache &&
         e.selection == be::Selection{0, 0} && !e.reversed &&
         !e.in_document_selection && !e.marker_end() && !e.typing_style() && !e.marked_range();
}

// The blocks the window's last push of its selection showed a part to (the
// blocks from `first` to `last`): every other block shows none. It holds
// while that selection goes on: the same anchor over the same blocks, with
// no edit since, and nothing that let the selection go in between
// (collapse_block_selections forgets it).
struct PushedSpan {
  std::size_t anchor_block = 0, anchor_offset = 0;
  std::size_t first = 0, last = 0;
  std::size_t blocks = 0;
  std::uint64_t revision = 0;
  // The head is left out on purpose of the comparison: a moving head over a fixed anchor is
  // exactly the case in which the short range can be used. Another anchor, block count or content
  // revision makes the next push look at every block.
  bool continues(const EditorApp& w, const CrossBlockSelection& cross) const {
    return cross.anchor_block == anchor_block && cross.anchor_offset == anchor_offset &&
           w.block_editors.size() == blocks && w.content_revision == revision;
  }
};
// Kept as an application global with one entry per window, so a push in one window does not
// disturb the span of another.
struct PushedSpans {
  std::map<ui::WindowId, PushedSpan> windows;
};

PushedSpans& pushed_spans(ui::App& app) {
  if (!app.has_global<PushedSpans>()) app.set_global(PushedSpans{});
  return app.global<PushedSpans>();
}

void forget_pushed_span(const EditorApp& w, ui::App& app) {
  // Looks the global up without creating it, so a collapse before the first push has nothing to
  // erase.
  if (PushedSpans* spans = app.try_global<PushedSpans>()) spans->windows.erase(w.window_id);
}

// Writes a block's part and ends what belonged to its former selection: the marker end, the
// pending typing style and the marked range. Those refer to the old caret position and would
// otherwise apply at the new one.
void show_part(const BlockEditorHandle& editor, const ShownPart& part, ui::App& app) {
  editor.update(app, [&](be::BlockEditor& e, ui::Context<be::BlockEditor>& c) {
    e.selection = part.selection;
    e.reversed = part.reversed;
    e.in_document_selection = part.inside;
    e.set_marker_end(std::nullopt);
    e.set_typing_style(std::nullopt);
    e.set_marked_range(std::nullopt);
    c.notify();
  });
}

}  // namespace

// Brings the block editors in line with the window's selection. Call it after
// cross_block_selection and focused_block are set, as both decide which blocks are visited.
// Without a selection it does nothing; clearing is the work of collapse_block_selections.
void push_block_selection(EditorApp& w, ui::App& app) {
  if (!w.cross_block_selection) return;
  const CrossBlockSelection& cross = *w.cross_block_selection;
  const ds::DocumentSelection s = from_window(cross);
  const std::size_t first = s.start().block, last = s.end().block, n = w.block_editors.size();
  // While the selection the last push showed goes on, only the blocks that
  // push marked and those of the selection now can show a wrong part;
  // otherwise every block is looked at.
  PushedSpans& spans = pushed_spans(app);
  std::size_t from = 0, to = n;
  if (auto it = spans.windows.find(w.window_id); it != spans.windows.end() && it->second.continues(w, cross)) {
    // The range joins the old span and the new one, so blocks the selection has left are cleared
    // too. If the last push showed 10 to 20 and the head moved back to 15, blocks 10 to 20 are
    // visited and 16 to 20 lose their mark.
    from = std::min(it->second.first, first);
    to = std::min(std::max(it->second.last, last) + 1, n);
  }
  auto visit = [&](std::size_t i) {
    const be::BlockEditor& shown = w.block_editors[i].read(app);
    const ShownPart part = part_of(cross, i, shown);
    // A block that shows this part of the selection already is not redrawn.
    if (shows(shown, part)) return;
    // The selection's ends and the focused block always hold their part:
    // keys and typing reach them.
    if (i != first && i != last && w.focused_block != i && undrawn_and_clear(shown)) return;
    show_part(w.block_editors[i], part, app);
  };
  for (std::size_t i = from; i < to; ++i) visit(i);
  // The focused block may lie outside the short range, yet typing goes to it, so it is checked as
  // well. The range test keeps it from being visited twice.
  if (w.focused_block && *w.focused_block < n && (*w.focused_block < from || *w.focused_block >= to))
    visit(*w.focused_block);
  // The new span alone is stored, not the joined range: the blocks outside it were just cleared.
  spans.windows[w.window_id] = PushedSpan{cross.anchor_block, cross.anchor_offset, first, last, n, w.content_revision};
}

void show_selection_in_block(const EditorApp& w, std::size_t index, ui::App& app) {
  if (!w.cross_block_selection || index >= w.block_editors.size()) return;
  // An empty selection outside a drag is Select All in an empty document,
  // whose block keeps the mark it was given: shown again as an empty part,
  // the mark would go and typed text would keep landing before the caret.
  const CrossBlockSelection& c = *w.cross_block_selection;
  if (!c.dragging && c.anchor_block == c.head_block && c.anchor_offset == c.head_offset) return;
  const BlockEditorHandle& editor = w.block_editors[index];
  const ShownPart part = part_of(*w.cross_block_selection, index, editor.read(app));
  if (!shows(editor.read(app), part)) show_part(editor, part, app);
}

// A non-empty selection is answered from the window's record, since undrawn blocks inside it may
// not carry the mark yet. The block's own mark is asked last, for the single empty block that
// select_all marks by hand.
bool in_window_selection(const EditorApp& w, std::size_t index, ui::App& app) {
  if (!w.cross_block_selection || index >= w.block_editors.size()) return false;
  const ds::DocumentSelection s = from_window(*w.cross_block_selection);
  if (s.head != s.anchor && index >= s.start().block && index <= s.end().block) return true;
  return w.block_editors[index].read(app).in_document_selection;
}

// Drops the window's selection and resets each block to a caret at 0, except `keep`, which loses
// the mark but retains its own selection. An empty `keep` equals no index, so then all blocks are
// reset.
void collapse_block_selections(EditorApp& w, std::optional<std::size_t> keep, ui::App& app) {
  w.cross_block_selection.reset();
  // Without this, a later selection from the same anchor could take up the old span and pass over
  // blocks whose carets moved in between.
  forget_pushed_span(w, app);
  for (std::size_t i = 0; i < w.block_editors.size(); ++i) {
    // Blocks with nothing to collapse are not redrawn.
    const be::BlockEditor& shown = w.block_editors[i].read(app);
    if (!shown.in_document_selection && (keep == i || (shown.selection == be::Selection{0, 0} && !shown.reversed)))
      continue;
    w.block_editors[i].update(app, [&](be::BlockEditor& e, ui::Context<be::BlockEditor>& c) {
      e.in_document_selection = false;
      if (keep != i) {
        e.selection = {0, 0};
        e.reversed = false;
      }
      c.notify();
    });
  }
}

// Moves the head by one unit and leaves the anchor: 0 is a character, 1 a visual line, 2 the edge
// of the visual row, and any other value the edge of the document. It returns false, with nothing
// changed, when no block has the focus, in Source mode, or when a new selection would start in a
// block without text.
bool extend_block_selection(EditorApp& w, std::uint8_t unit, bool forward, ui::Window& window,
                            ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  // The block the window last knew focused is asked first.
  std::optional<std::size_t> focused;
  if (w.focused_block && *w.focused_block < w.block_editors.size() &&
      w.block_editors[*w.focused_block].read(app).focus_handle.is_focused(window))
    focused = w.focused_block;
  for (std::size_t k = 0; !focused && k < w.block_editors.size(); ++k)
    if (w.block_editors[k].read(app).focus_handle.is_focused(window)) focused = k;
  if (!focused || w.view_mode == ViewMode::Source) return false;
  const be::BlockEditor& fe = w.block_editors[*focused].read(app);
  if (!w.cross_block_selection && !is_text_block(fe.block_type)) return false;

  CrossBlockSelection s;
  // Without a window selection, the focused block's own anchor and head become the start, so a
  // selection begun inside one block grows across its edges.
  if (w.cross_block_selection) {
    s = *w.cross_block_selection;
  } else {
    s.anchor_block = s.head_block = *focused;
    s.anchor_offset = fe.anchor();
    s.head_offset = fe.head();
  }
  // Both the head block and its offset are cut to the document as it is now before they index
  // anything.
  const std::size_t h = std::min(s.head_block, w.block_editors.size() - 1);
  const be::BlockEditor& he = w.block_editors[h].read(app);
  const std::size_t p = std::min(s.head_offset, he.text.size());
  std::size_t new_block = h, new_offset = s.head_offset;
  switch (unit) {
    case 0: {
      const std::size_t moved = forward ? platform::unicode::next_grapheme_boundary(he.text, p)
                                        : platform::unicode::previous_grapheme_boundary(he.text, p);
      // No movement means the head is at the block's edge, so it goes on into the next text block.
      // From the end of block 4, with a table at 5 and a paragraph at 6, a step forward gives (6,
      // 0).
      if (moved != p) {
        new_offset = moved;
      } else if (auto next = next_text_block(w, h, forward, app)) {
        new_block = *next;
        new_offset = forward ? 0 : w.block_editors[*next].read(app).text.size();
      }
      break;
    }
    case 1: {
      const be::BlockEditor::AdjacentLine line = he.offset_on_adjacent_line(p, forward);
      if (line.offset) {
        new_offset = *line.offset;
      } else if (auto next = next_text_block(w, h, forward, app)) {
        const be::BlockEditor& ne = w.block_editors[*next].read(app);
        new_block = *next;
        // line.x carries the horizontal position over the block edge, so the head enters the next
        // block below or above where it was: on the first row going down, the last going up. In
        // the first or last text block it runs to the end of the text instead.
        new_offset = forward ? ne.offset_at_row_x(0, line.x).value_or(0)
                             : ne.offset_at_row_x(visual_rows(ne) - 1, line.x).value_or(ne.text.size());
        new_offset = std::min(new_offset, ne.text.size());
      } else {
        new_offset = forward ? he.text.size() : 0;
      }
      break;
    }
    case 2:
      new_offset = he.row_boundary_offset(p, forward);
      break;
    default:
      if (forward) {
        new_block = w.block_editors.size() - 1;
        new_offset = w.block_editors[new_block].read(app).text.size();
      } else {
        new_block = 0;
        new_offset = 0;
      }
      break;
  }
  s.head_block = new_block;
  s.head_offset = new_offset;
  s.dragging = false;
  w.cross_block_selection = s;
  // Set before the push, so that the head's block gets its part even if it has never been drawn.
  w.focused_block = new_block;
  push_block_selection(w, app);
  w.block_editors[new_block].read(app).focus_handle.focus(window);
  if (auto* hooks = app.try_global<EditorAppHooks>(); hooks && hooks->ensure_block_laid_out)
    hooks->ensure_block_laid_out(w, new_block, app);
  auto weak = cx.weak_entity();
  // The scrolling waits for the next frame. The callback holds a weak handle and a copied index,
  // because the window's entity may be gone by then and this call's locals certainly are.
  window.on_next_frame([weak, new_block](ui::Window& win, ui::App& a) {
    weak.update(a, [&](EditorApp& self, ui::Context<EditorApp>& c) { self.scroll_block_into_view(new_block, win, c); });
  });
  cx.notify();
  return true;
}

ds::DocumentSelection effective_selection(EditorApp& w, std::size_t index, ui::App& app) {
  const be::BlockEditor& e = w.block_editors[index].read(app);
  // A true answer implies that the window has a selection, which is why it can be dereferenced
  // here. A block without text counts as selected whole, and a text block gives its own range,
  // which may be empty.
  if (in_window_selection(w, index, app)) return from_window(*w.cross_block_selection);
  if (!is_text_block(e.block_type)) return {{index, 0}, {index, e.text.size()}};
  return {{index, e.selection.start}, {index, e.selection.end}};
}

bool copy_to_clipboard(EditorApp& w, const ds::DocumentSelection& range, ui::App& app) {
  const std::vector<nd::BlockData>& blocks = w.collect_block_contents(app);
  auto entry = ds::copy_to_block_clipboard(range, blocks);
  // With nothing to copy, the clipboard keeps what it had.
  if (!entry) return false;
  // Built in place: the text and the record of a long selection are moved, never copied.
  ui::ClipboardItem item;
  item.entries.emplace_back(ui::ClipboardString{std::move(entry->text), std::move(entry->metadata)});
  app.clipboard().write(std::move(item));
  return true;
}

// Replaces the selected range with the clipboard's content. The range is the window's selection if
// there is one, else the selection or caret of block `index`. A clipboard item with a single entry
// that carries metadata is tried as a block record first; `text` is pasted as plain text when no
// record can be read from it.
void paste_into_document(EditorApp& w, std::size_t index, std::string_view text, ui::Window& window,
                         ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  if (index >= w.block_editors.size()) return;
  const be::BlockEditor& target = w.block_editors[index].read(app);
  const bool in_cross = in_window_selection(w, index, app);
  const ds::DocumentSelection range = w.cross_block_selection
                                          ? from_window(*w.cross_block_selection)
                                          : ds::DocumentSelection{{index, target.anchor()}, {index, target.head()}};
  const std::vector<nd::BlockData>& blocks = w.blocks_as_edited(app);

  std::optional<ds::BlockReplacement> replacement;
  bool from_record = false;
  if (std::optional<ui::ClipboardItem> item = app.clipboard().read(); item && item->entries.size() == 1) {
    const auto* entry = std::get_if<ui::ClipboardString>(&item->entries.front());
    if (entry && entry->metadata) {
      if (auto record = ds::read_block_clipboard(text, *entry->metadata)) {
        // Set before the paste is tried, so a failure of paste_blocks cannot fall through to the
        // plain text below.
        from_record = true;
        replacement = ds::paste_blocks(*record, blocks, range, in_cross);
      }
    }
  }
  // A valid record whose paste fails pastes nothing; anything else is text.
  if (!from_record) replacement = ds::paste_plain_text(blocks, range, text);
  if (!replacement) return;
  // Read now, because the replacement is moved away in the next step and the status text still
  // depends on it.
  const bool structured = replacement->structured;
  // A refused splice leaves its reason in the status line.
  if (!apply_replacement(w, std::move(*replacement), window, cx)) return;
  w.set_status(structured ? kPastedMarkdown : kPastedText, StatusKind::Success);
  cx.notify();
}

void replace_selection_with_text(EditorApp& w, std::string_view text, ui::Window& window, ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  if (!w.cross_block_selection) return;
  const ds::DocumentSelection s = from_window(*w.cross_block_selection);
  const ds::DocumentPosition start = s.start(), end = s.end();
  // A selection that reaches past the present list no longer fits the document, so it is dropped
  // and the typed text is not inserted.
  if (start.block >= w.block_editors.size() || end.block >= w.block_editors.size()) {
    collapse_block_selections(w, std::nullopt, app);
    return;
  }
  // Only the editors that told of a change since the list was read are read.
  const std::vector<nd::BlockData>& blocks = w.blocks_as_edited(app);
  const nd::BlockData& first = blocks[start.block];
  const nd::BlockData& last = blocks[end.block];
  const ds::DocumentPosition from{start.block, floor_boundary(first.text, start.offset)};
  const ds::DocumentPosition to{end.block, floor_boundary(last.text, end.offset)};
  nd::BlockData typed{nd::BlockType::paragraph(), std::string(text), {}, nd::BlockAlignment::Left};
  auto r = ds::splice_blocks_into_selection(from, to, first, last, {std::move(typed)}, true);
  if (!r) return;
  // Within one block the typed text takes the styles that typing there
  // gives it (a retyped bold word stays bold), as the block's own range
  // replacement decides.
  if (start.block == end.block && r->blocks.size() == 1 && !ds::is_whole_block_kind(first.block_type)) {
    // The spliced block is discarded for a copy of the original, which keeps its type and the
    // styles outside the replaced range. Typing "x" over bytes 2 to 6 removes that span from the
    // style ranges, inserts one of length 1 at 2, and then changes the text alike. The caret still
    // comes from the splice.
    nd::BlockData& b = r->blocks[0];
    b = first;
    const std::size_t a = std::min(from.offset, to.offset), e = std::max(from.offset, to.offset);
    const std::vector<nd::InlineStyle> styles = w.block_editors[start.block].read(app).inherited_styles(a, e);
    be::StyleRanges::remove_span(b.ranges.edit(), a, e);
    be::StyleRanges::insert_span(b.ranges.edit(), a, text.size(), styles);
    b.text.edit().replace(a, e - a, text);
  }
  // A refused edit keeps its reason in the status line.
  if (apply_replacement(w, std::move(*r), window, cx)) w.status_message.clear();
  cx.notify();
}

void select_all(EditorApp& w, ui::Window& window, ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  if (w.block_editors.empty()) return;
  const std::size_t n = w.block_editors.size();
  const std::size_t len = w.block_editors[n - 1].read(app).text.size();
  w.cross_block_selection = CrossBlockSelection{0, 0, n - 1, len, false};
  push_block_selection(w, app);
  // Here the anchor equals the head, so the push counts the block as outside the selection and
  // clears its mark. The mark is therefore set after the push; set before, it would be lost.
  if (n == 1 && len == 0) {
    w.block_editors[0].update(app, [](be::BlockEditor& e, ui::Context<be::BlockEditor>& c) {
      e.in_document_selection = true;
      c.notify();
    });
  }
  w.block_editors[n - 1].read(app).focus_handle.focus(window);
  cx.notify();
}

// Turns the text blocks of a selection across blocks into list items. False means the command does
// not apply here, as with no window selection or one inside a single block. True means it was
// dealt with, even if the edit was refused or nothing had to change.
bool convert_selection_to_list(EditorApp& w, const nd::BlockType& type, ui::Context<EditorApp>& cx) {
  using K = nd::BlockType::Kind;
  if (!type.is_list_item() || w.view_mode == ViewMode::Source || !w.cross_block_selection) return false;
  const ds::DocumentSelection s = from_window(*w.cross_block_selection);
  if (s.anchor == s.head || s.anchor.block == s.head.block) return false;
  if (!w.ensure_editable(kDocumentEditAction, kChangingToList, cx)) return true;
  ui::App& app = cx.app();
  // A copy, since the new types are written into it before the source has accepted them. If the
  // splice is refused, the editors have not been touched.
  std::vector<nd::BlockData> blocks = w.collect_block_contents(app);
  const ds::DocumentPosition start = s.start(), end = s.end();
  std::size_t last = std::min(end.block, blocks.size() - 1);
  // A selection that ends at the very start of a block covers none of its text. From (2, 3) to (5,
  // 0), blocks 2 to 4 are converted.
  if (end.offset == 0 && last > start.block) --last;
  std::vector<std::size_t> eligible;
  for (std::size_t i = start.block; i <= last; ++i) {
    const nd::BlockType& t = blocks[i].block_type;
    const bool convertible = is_text_block(t) && t.kind != K::FencedCodeBlock && t.kind != K::CodeBlock;
    if (convertible && !w.block_editors[i].read(app).read_only) eligible.push_back(i);
  }
  if (eligible.empty()) return true;
  const bool all_bullets =
      std::ranges::all_of(eligible, [&](std::size_t i) { return blocks[i].block_type.kind == K::BulletList; });
  std::vector<std::size_t> changed;
  std::uint64_t number = 0;
  for (std::size_t i : eligible) {
    nd::BlockType next = type;
    // Choosing bullets again when each eligible block is a bullet item already turns them back
    // into paragraphs; a mixed selection becomes bullets throughout.
    if (type.kind == K::BulletList && all_bullets) next = nd::BlockType::paragraph();
    else if (type.kind == K::OrderedList) next = nd::BlockType::ordered_list(type.indent, ++number);
    if (next == blocks[i].block_type) continue;
    blocks[i].block_type = std::move(next);
    changed.push_back(i);
  }
  if (changed.empty()) return true;
  if (!w.splice_and_record(blocks, kListUnsafe, cx)) return true;
  ++w.edit_generation;
  for (std::size_t i : changed) {
    w.block_editors[i].update(app, [&](be::BlockEditor& e, ui::Context<be::BlockEditor>& c) {
      e.block_type = blocks[i].block_type;
      // The cached layout was made for the old block type and must not be used for the new one.
      e.layout_cache.reset();
      c.notify();
    });
    w.track_edited_blocks(i, blocks[i], cx);
  }
  w.collect_block_contents(app);
  w.invalidate_caches();
  if (w.view_mode == ViewMode::Flow) w.sync_source_from_blocks(false, cx);
  w.refresh_history_baseline(app);
  push_block_selection(w, app);
  cx.notify();
  return true;
}

// EditorAppHooks must already be set as a global when this runs. The hooks tested for emptiness
// keep a function installed earlier, while the others are overwritten.
void install_selection(ui::App& app) {
  EditorAppHooks& hooks = app.global<EditorAppHooks>();
  hooks.extend_block_selection = extend_block_selection;
  if (!hooks.push_block_selection) hooks.push_block_selection = push_block_selection;
  hooks.show_selection_in_block = show_selection_in_block;
  hooks.handle_selection_event = handle_event;
  hooks.convert_selection_to_list = convert_selection_to_list;
  // The toolbar's table button.
  if (!hooks.insert_table) hooks.insert_table = insertion::insert_table;
  // Adapts plain (block, offset) pairs to a document selection, with `from` as the anchor and `to`
  // as the head.
  hooks.copy_blocks_to_clipboard = [](EditorApp& w, std::pair<std::size_t, std::size_t> from,
                                      std::pair<std::size_t, std::size_t> to, ui::App& a) {
    return copy_to_clipboard(w, {{from.first, from.second}, {to.first, to.second}}, a);
  };
}

}  // namespace nuv::editor_app::selection
