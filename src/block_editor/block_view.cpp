// The block view: the element tree of one block editor, built every frame.
// The root carries the block's identity, key context, focus, the action,
// key and pointer handlers and its frame; the kind adds its decorations
// (heading weight, list markers, task checkbox, quote bar, footnote label,
// code panel) around the text element, or draws itself (dividers).
#include <string>

#include "app_ui/app_ui.h"
#include "block_editor/block_view.h"
#include "block_editor/list_indent.h"
#include "block_editor/mermaid_view.h"
#include "nuv_editor/source_editor.h"

namespace block_editor {

using namespace events;

namespace view {

// Frame and column only: 2 px between rows and 4 px above and below them, in the palette's border,
// page colour and font. The caller adds the rows and decides where the panel goes. The sizes are
// plain pixels and do not follow a block's zoom.
ui::Div menu_panel(const theme::InterfacePalette& p, const char* id, float width) {
  return ui::div()
      .id(id)
      .w(ui::px(width))
      .flex()
      .flex_col()
      .pt(ui::px(4))
      .pb(ui::px(4))
      .gap(ui::px(2))
      .rounded(6)
      .border(1)
      .border_color(p[theme::Slot::border])
      .bg(p[theme::Slot::page_bg])
      .font_family(p.font_family)
      .shadow(ui::BoxShadow{ui::hsla(0, 0, 0, 0.16f), {0, 2}, 6, 0});
}

// A 32 px square whose face is a row of three dots. While `open` is true the accent border and
// selected background stay on, so the button shows its state without the pointer over it. No click
// handler is bound here; the caller adds one to the returned element.
ui::Div actions_button_frame(const theme::InterfacePalette& p, const char* id, const ui::FocusHandle& focus, bool open) {
  // Copied out of the palette because the style callbacks below capture them by value and can run
  // after this call, when the reference `p` need no longer be valid.
  const ui::Hsla hover = p[theme::Slot::hover];
  const ui::Hsla pressed = p[theme::Slot::accent];
  return ui::div()
      .id(id)
      .track_focus(focus)
      .w(ui::px(32))
      .h(ui::px(32))
      .flex()
      .items_center()
      .justify_center()
      .cursor(ui::CursorStyle::PointingHand)
      .rounded(4)
      .border(1)
      .border_color(open ? pressed : p[theme::Slot::border])
      .bg(open ? p[theme::Slot::selected_bg] : p[theme::Slot::page_bg])
      .text_color(p[theme::Slot::text])
      .text_size(interface_size(p, 18))
      .hover([hover](ui::Style& s) { s.background = hover; })
      .active([pressed](ui::Style& s) { s.border_color = pressed; })
      .child("\u22EF");
}

// Scales a size given for the default interface by the ratio of the palette's text size at index 6
// to the base size at the same index. If the base were 16 and the palette held 24, a size of 18
// would become 18 * 24 / 16 = 27; with equal entries `n` comes back unchanged.
float interface_size(const theme::InterfacePalette& palette, float n) {
  return n * palette.text_sizes[6] / theme::kBaseTextSizes[6];
}

}  // namespace view

namespace {

using C = ui::Context<BlockEditor>;
using W = ui::Window;
using K = nd::BlockType::Kind;
using theme::Slot;

// The handler of action A: f(editor, window, cx), in the bubble phase.
template <class A, class F>
std::function<void(const A&, W&, ui::App&)> handler(C& cx, F f) {
  // `f` is captured by value because the listener outlives this call. The action object is
  // dropped, so the callbacks bound through here can depend only on the editor, the window and the
  // context.
  return cx.listener([f](BlockEditor& e, const A&, W& w, C& c) { f(e, w, c); });
}

// The target kind is fixed when the action is bound and copied into the closure. SetOrderedList
// therefore hands set_block_kind indent 0 and number 1 each time, whatever the block held before.
template <class A>
std::function<void(const A&, W&, ui::App&)> kind_handler(C& cx, nd::BlockType kind) {
  return handler<A>(cx, [kind](BlockEditor& e, W&, C& c) { e.set_block_kind(kind, c); });
}

// Only the style's kind is captured; the InlineStyle value is made when the action arrives. Which
// text it applies to is left to toggle_inline_style, which reads the editor's state at that
// moment.
template <class A>
std::function<void(const A&, W&, ui::App&)> toggle_handler(C& cx, nd::InlineStyle::Kind style) {
  return handler<A>(cx, [style](BlockEditor& e, W&, C& c) { e.toggle_inline_style(nd::InlineStyle::of(style), c); });
}

// The 44 actions of the block, in their registration order, bound in one
// chain (the element moves once per action: this runs in every frame for the
// block that holds the keys).
ui::Div bind_actions(ui::Div root, C& cx) {
  using S = nd::InlineStyle::Kind;
  // Each call consumes the element and returns it, so the caller has to assign the result back to
  // its own variable. The type given to on_action and the one given to the handler must be the
  // same, since the handler takes a const reference to that action.
  return std::move(root)
      .on_action<Backspace>(handler<Backspace>(cx, [](BlockEditor& e, W& w, C& c) { e.delete_backward(w, c); }))
      .on_action<Delete>(handler<Delete>(cx, [](BlockEditor& e, W& w, C& c) { e.delete_forward(w, c); }))
      .on_action<Left>(handler<Left>(cx, [](BlockEditor& e, W&, C& c) { e.move_left(c); }))
      .on_action<Right>(handler<Right>(cx, [](BlockEditor& e, W&, C& c) { e.move_right(c); }))
      .on_action<Up>(handler<Up>(cx, [](BlockEditor& e, W&, C& c) { e.move_vertically(-1, c); }))
      .on_action<Down>(handler<Down>(cx, [](BlockEditor& e, W&, C& c) { e.move_vertically(1, c); }))
      .on_action<WordLeft>(handler<WordLeft>(cx, [](BlockEditor& e, W&, C& c) { e.word_left(c); }))
      .on_action<WordRight>(handler<WordRight>(cx, [](BlockEditor& e, W&, C& c) { e.word_right(c); }))
      .on_action<DocumentStart>(handler<DocumentStart>(cx, [](BlockEditor& e, W&, C& c) { e.on_document_start(c); }))
      .on_action<DocumentEnd>(handler<DocumentEnd>(cx, [](BlockEditor& e, W&, C& c) { e.on_document_end(c); }))
      .on_action<PageUp>(handler<PageUp>(cx, [](BlockEditor& e, W&, C& c) { e.page_up(c); }))
      .on_action<PageDown>(handler<PageDown>(cx, [](BlockEditor& e, W&, C& c) { e.page_down(c); }))
      .on_action<SelectLeft>(handler<SelectLeft>(cx, [](BlockEditor& e, W&, C& c) { e.select_left(c); }))
      .on_action<SelectRight>(handler<SelectRight>(cx, [](BlockEditor& e, W&, C& c) { e.select_right(c); }))
      .on_action<SelectWordLeft>(handler<SelectWordLeft>(cx, [](BlockEditor& e, W&, C& c) { e.select_word_left(c); }))
      .on_action<SelectWordRight>(
          handler<SelectWordRight>(cx, [](BlockEditor& e, W&, C& c) { e.select_word_right(c); }))
      // Within one block the document and page extents are the block's own.
      .on_action<SelectDocumentStart>(
          handler<SelectDocumentStart>(cx, [](BlockEditor& e, W&, C& c) { e.select_to_start(c); }))
      .on_action<SelectDocumentEnd>(
          handler<SelectDocumentEnd>(cx, [](BlockEditor& e, W&, C& c) { e.select_to_end(c); }))
      .on_action<SelectPageUp>(handler<SelectPageUp>(cx, [](BlockEditor& e, W&, C& c) { e.select_to_start(c); }))
      .on_action<SelectPageDown>(handler<SelectPageDown>(cx, [](BlockEditor& e, W&, C& c) { e.select_to_end(c); }))
      .on_action<SelectHome>(handler<SelectHome>(cx, [](BlockEditor& e, W&, C& c) { e.select_to_start(c); }))
      .on_action<SelectEnd>(handler<SelectEnd>(cx, [](BlockEditor& e, W&, C& c) { e.select_to_end(c); }))
      .on_action<SelectAll>(handler<SelectAll>(cx, [](BlockEditor& e, W&, C& c) { e.on_select_all(c); }))
      .on_action<Home>(handler<Home>(cx, [](BlockEditor& e, W&, C& c) { e.move_to_start(c); }))
      .on_action<End>(handler<End>(cx, [](BlockEditor& e, W&, C& c) { e.move_to_end(c); }))
      .on_action<Paste>(handler<Paste>(cx, [](BlockEditor& e, W&, C& c) { e.paste(c); }))
      .on_action<Cut>(handler<Cut>(cx, [](BlockEditor& e, W&, C& c) { e.on_cut(c); }))
      .on_action<Copy>(handler<Copy>(cx, [](BlockEditor& e, W&, C& c) { e.on_copy(c); }))
      .on_action<ToggleBold>(toggle_handler<ToggleBold>(cx, S::Bold))
      .on_action<ToggleItalic>(toggle_handler<ToggleItalic>(cx, S::Italic))
      .on_action<ToggleCode>(toggle_handler<ToggleCode>(cx, S::Code))
      .on_action<ToggleStrikethrough>(toggle_handler<ToggleStrikethrough>(cx, S::Strikethrough))
      .on_action<SetParagraph>(kind_handler<SetParagraph>(cx, nd::BlockType::paragraph()))
      .on_action<SetHeading1>(kind_handler<SetHeading1>(cx, nd::BlockType::heading(1)))
      .on_action<SetHeading2>(kind_handler<SetHeading2>(cx, nd::BlockType::heading(2)))
      .on_action<SetHeading3>(kind_handler<SetHeading3>(cx, nd::BlockType::heading(3)))
      .on_action<SetHeading4>(kind_handler<SetHeading4>(cx, nd::BlockType::heading(4)))
      .on_action<SetHeading5>(kind_handler<SetHeading5>(cx, nd::BlockType::heading(5)))
      .on_action<SetHeading6>(kind_handler<SetHeading6>(cx, nd::BlockType::heading(6)))
      .on_action<SetBulletList>(kind_handler<SetBulletList>(cx, nd::BlockType::bullet_list(0)))
      .on_action<SetOrderedList>(kind_handler<SetOrderedList>(cx, nd::BlockType::ordered_list(0, 1)))
      .on_action<SetTaskList>(kind_handler<SetTaskList>(cx, nd::BlockType::task_list(0, std::nullopt, false)))
      .on_action<SetBlockquote>(kind_handler<SetBlockquote>(cx, nd::BlockType::blockquote()))
      .on_action<SetHorizontalRule>(kind_handler<SetHorizontalRule>(cx, nd::BlockType::horizontal_rule()));
}

// Unlike the actions, these handlers are bound whether or not the block holds the keys, because a
// block must react to the press that first gives it the focus. Moves and outside releases leave as
// events for whoever observes the editor; presses and releases on the block go to its own methods.
ui::Div bind_pointer(ui::Div root, C& cx) {
  return std::move(root)
      .on_mouse_down(ui::MouseButton::Left, cx.listener([](BlockEditor& e, const ui::MouseDownEvent& m, W& w, C& c) {
                       // Click count and Shift travel with the position, so single, repeated and
                       // extending presses all go through this one method.
                       e.select_at_point(m.position, m.click_count, m.modifiers.shift, w, c);
                     }))
      .on_mouse_up(ui::MouseButton::Left, cx.listener([](BlockEditor& e, const ui::MouseUpEvent& m, W&, C& c) {
                     e.on_pointer_release(m.position, c);
                   }))
      // A release elsewhere only ends a selection this block started: read
      // as a click on the block it would follow links and footnotes that
      // lie nowhere near the pointer.
      .on_mouse_up_out(ui::MouseButton::Left, cx.listener([](BlockEditor& e, const ui::MouseUpEvent&, W&, C& c) {
                         // An outside release can reach many drawn blocks at once. The flag
                         // singles out the one whose selection is in progress; the others return
                         // without emitting anything.
                         if (!e.pointer_selecting) return;
                         // Cleared before the event goes out, so an observer that reads the editor
                         // while handling it finds the selection already ended.
                         e.pointer_selecting = false;
                         c.emit(BlockEditorEvent{PointerReleased{}});
                       }))
      // The spelling menu of a misspelt word; the press goes no further either way.
      .on_mouse_down(ui::MouseButton::Right, cx.listener([](BlockEditor& e, const ui::MouseDownEvent& m, W& w, C& c) {
                       e.open_spelling_menu_at(m.position, w, c);
                       c.stop_propagation();
                     }))
      .on_mouse_move(cx.listener([](BlockEditor&, const ui::MouseMoveEvent& m, W&, C& c) {
        // Moves without the left button held emit nothing. A drag is passed on as a position and
        // does not change the selection here.
        if (m.pressed_button == ui::MouseButton::Left) c.emit(BlockEditorEvent{PointerDragged{m.position.x, m.position.y}});
      }));
}

// The id has to stay the same from frame to frame for the element to keep its state. A fragment
// takes its id from the source table and its index, not from its own entity: fragment 1 of source
// 42 is "table-fragment:42:1" even if another editor entity comes to draw it.
ui::ElementId root_id(const BlockEditor& e, C& cx) {
  if (const TablePart* t = e.table_if_any(); t && t->table_fragment_source)
    return ui::ElementId("table-fragment:" + std::to_string(t->table_fragment_source->entity_id()) + ":" +
                         std::to_string(t->table_fragment_index));
  return ui::ElementId("block-editor", cx.entity_id());
}

// The block or its Mermaid menu holds the focus, and no child view of the
// block (a table cell, the Mermaid source editor) does.
bool block_focused(const BlockEditor& e, W& window) {
  // A fragment reports no focus of its own, even when its focus handle contains the focused
  // element.
  if (const TablePart* t = e.table_if_any(); t && t->is_table_fragment) return false;
  const MermaidPart* mermaid = e.mermaid_if_any();
  const SpellingPart* spelling = e.spelling_if_any();
  // The menus have focus handles of their own, so they are asked separately. contains_focused also
  // accepts descendants, which is why the two checks after this one must take the child views out
  // again.
  if (!e.focus_handle.contains_focused(window) && !(mermaid && mermaid->mermaid_menu_focus.contains_focused(window)) &&
      !(spelling && spelling->spelling_menu_focus.contains_focused(window)))
    return false;
  if (e.focused_table_cell(window)) return false;
  // has_source_editor is asked first because the rest of the condition dereferences the source
  // editor.
  if (e.has_source_editor() && e.mermaid().source_editor->read(window.app()).focus_handle().contains_focused(window))
    return false;
  return true;
}

// The focus is in the block: on its element, inside it (a table cell, a
// diagram's source editor) or on one of its menus. Keys and actions travel
// along the focus path only, so the block's key handler and editing actions
// are bound then; the other blocks drawn need only what a pointer does.
bool holds_keys(const BlockEditor& e, W& window) {
  // Wider than block_focused on purpose: with the focus in a table cell this returns true while
  // block_focused returns false. The block then still has its actions bound but is not drawn as
  // focused.
  if (e.focus_handle.contains_focused(window)) return true;
  const MermaidPart* mermaid = e.mermaid_if_any();
  const SpellingPart* spelling = e.spelling_if_any();
  return (mermaid && mermaid->mermaid_menu_focus.contains_focused(window)) ||
         (spelling && spelling->spelling_menu_focus.contains_focused(window));
}

// The marker is a small box inside a larger slot, 20 px wide at zoom 1 and one text line high, and
// the slot is what takes the pointer. A click does not flip `checked` here; it emits ToggleTask,
// and the box shows whatever the block type says when it is next drawn.
ui::Div task_marker(BlockEditor& e, const theme::InterfacePalette& p, C& cx) {
  const float z = e.zoom();
  const bool checked = e.block_type.checked;
  const bool editable = !e.read_only;
  ui::Div box = ui::div()
                    .id("task-checkbox-box")
                    .w(ui::px(11 * z))
                    .h(ui::px(11 * z))
                    .flex_none()
                    .justify_center()
                    .items_center()
                    .rounded(2)
                    .border(1)
                    .border_color(p[Slot::border])
                    .bg(checked ? p[Slot::accent] : p[Slot::page_bg])
                    .text_size(10 * z)
                    .text_color(p[Slot::page_bg])
                    .child(checked ? "\u2713" : "");
  ui::Div slot = ui::div()
                     .w(ui::px(20 * z))
                     .h(ui::px(e.text_style().line_height))
                     .flex_none()
                     .flex()
                     .items_center()
                     .cursor(editable ? ui::CursorStyle::PointingHand : ui::CursorStyle::Arrow);
  // A read-only block gets no handlers, hover or tooltip, so its presses go on to the root like
  // those on text. In an editable one the press is stopped here, since the root's handler would
  // otherwise run select_at_point, and the toggle waits for the release.
  if (editable) {
    const ui::Hsla accent = p[Slot::accent], hover = p[Slot::hover];
    slot = std::move(slot)
               .hover([accent, hover](ui::Style& s) {
                 s.border_color = accent;
                 s.background = hover;
               })
               .active([accent](ui::Style& s) {
                 s.border_widths = ui::Edges::all(2);
                 s.border_color = accent;
               })
               .on_mouse_down(ui::MouseButton::Left,
                              cx.listener([](BlockEditor&, const ui::MouseDownEvent&, W&, C& c) { c.stop_propagation(); }))
               .on_mouse_up(ui::MouseButton::Left, cx.listener([](BlockEditor& ed, const ui::MouseUpEvent&, W&, C& c) {
                              // Tested again because the handler was bound when the frame was
                              // drawn, and the block may have become read-only or changed kind
                              // since. Propagation stops even when nothing is toggled, which keeps
                              // the release from reaching on_pointer_release on the root.
                              if (!ed.read_only && ed.block_type.kind == K::TaskList) c.emit(BlockEditorEvent{ToggleTask{}});
                              c.stop_propagation();
                            }))
               .on_key_down(cx.listener([](BlockEditor& ed, const ui::KeyDownEvent& k, W&, C& c) {
                 // Other keys return with propagation untouched, so they still reach the root's
                 // key handler. Enter and space end here, so they do not also act as typing in the
                 // block.
                 if (k.keystroke.key != "enter" && k.keystroke.key != "space") return;
                 if (!ed.read_only && ed.block_type.kind == K::TaskList) c.emit(BlockEditorEvent{ToggleTask{}});
                 c.stop_propagation();
               }));
    // The tooltip names what a click will do, hence the opposite of the present state: a checked
    // task reads "Mark task incomplete".
    slot = app_ui::tooltip_element(std::move(slot), p, ui::ElementId("task-checkbox", cx.entity_id()),
                                   std::make_shared<const std::string>(checked ? "Mark task incomplete"
                                                                               : "Mark task complete"));
  }
  ui::Div slot_row = ui::div().flex().items_center().flex_none().child(std::move(slot).child(std::move(box)));
  // A task item may also carry a number. With 3 the row reads "3." and then the checkbox; without
  // one the checkbox stands alone.
  if (!e.block_type.number) return slot_row;
  return ui::div()
      .flex()
      .items_center()
      .flex_none()
      .child(e.list_marker(std::to_string(*e.block_type.number) + ".", 24).flex_none())
      .child(std::move(slot_row));
}

// With label "note" numbered 2, the reading presentation shows "[2]" and a return arrow, while
// editing shows the source form "[^note]".
std::string footnote_label_text(const BlockEditor& e) {
  const std::string& label = e.block_type.label();
  if (e.read_only && e.reading_presentation) {
    // A label missing from the map is not an error: it falls through to the source form, so the
    // definition always has a visible label.
    if (auto it = e.footnote_numbers().find(label); it != e.footnote_numbers().end())
      return "[" + std::to_string(it->second) + "] \u21A9";
  }
  return "[^" + label + "]";
}

// A strip of `width` px down the left edge of a block, `gap` px before its text.
ui::Div side_bar(ui::Hsla color, float width, float gap) {
  // flex_none keeps a long text beside the strip from squeezing its width.
  return ui::div().flex_none().w(ui::px(width)).mr(ui::px(gap)).bg(color);
}

// The decorations of a text kind, before its text.
ui::Div decorate(ui::Div root, BlockEditor& e, const view::RenderContext& rc, C& cx) {
  // The root is a flex row and render appends the text after this call, so the order of the child
  // calls here is the order from left to right.
  const theme::InterfacePalette& p = rc.palette;
  const float z = e.zoom();
  // Indent and the fixed 8 px are both scaled by the zoom. If list_indent_px gave 24 for a level,
  // zoom 1.5 would pad by (24 + 8) * 1.5 = 48 px.
  const auto list_padding = [&](ui::Div d) {
    return std::move(d).pl(ui::px((list_indent_px(e.block_type.indent) + 8) * z));
  };
  switch (e.block_type.kind) {
    case K::Heading1: case K::Heading2: case K::Heading3: case K::Heading4: case K::Heading5: case K::Heading6:
      // Weight is all that is set here; the six levels are not told apart at this point.
      return std::move(root).font_weight(700);
    case K::BulletList: {
      ui::Div marker = e.list_marker("\u2022", 20);
      marker = std::move(marker).flex_none().text_color(p[Slot::accent]);
      return list_padding(std::move(root)).child(std::move(marker));
    }
    case K::OrderedList:
      // An item without a number is drawn as "1."; one with number 7 as "7.".
      return list_padding(std::move(root))
          .child(e.list_marker(std::to_string(e.block_type.number.value_or(1)) + ".", 28).flex_none());
    case K::TaskList:
      return list_padding(std::move(root)).child(task_marker(e, p, cx));
    case K::Blockquote:
      // The panel spans the column and every line of the quote; the bar is
      // its own strip so that the rounded panel draws no border at its right.
      return std::move(root).bg(text_panel_background(e.dark())).child(side_bar(p[Slot::accent], 4, 12));
    case K::FootnoteDefinition:
      // The muted colour is set on the root and so takes the place of the one render gave it. The
      // label's size follows the palette's text scale through interface_size, not the block's
      // zoom.
      return std::move(root)
          .child(side_bar(p[Slot::border], 2, 10))
          .text_color(p[Slot::text_muted])
          .child(ui::div()
                     .flex_none()
                     .text_size(view::interface_size(p, 10))
                     .font_weight(700)
                     .child(footnote_label_text(e)));
    // Both code kinds share one panel. The text is set at nine tenths of the base size, so a base
    // of 20 gives 18, and the side padding grows with the zoom. Changing that padding alone would
    // put it out of step with the wrap width.
    case K::FencedCodeBlock: case K::CodeBlock:
      // The code stands off the panel's sides (the wrap width leaves room).
      return std::move(root)
          .px_(ui::px(kCodePanelPadding * z))
          .overflow_hidden()
          .bg(text_panel_background(e.dark()))
          .border_color(p[Slot::border])
          .font_family(::source_editor::resolve_font_family("Monospace"))
          .text_size(e.base_font_size() * 0.9f);
    default:
      return root;
  }
}

}  // namespace

// State is brought up to date first, then the root gets its frame and handlers, and then the kind
// decides: diagrams, dividers, tables and images return their own drawing early, and only kinds
// that show text reach the decorations and the text element.
ui::AnyElement BlockEditor::render(ui::Window& window, ui::Context<BlockEditor>& cx) {
  highlight_code_block(cx);
  // Cells are built at the first drawing that finds the table without rows. Fragments are left out
  // even when empty. The kind is tested first, so table() is called for tables only.
  if (block_type.kind == K::Table && !table().is_table_fragment && table().table_rows.empty()) rebuild_table_cells(cx);
  // Asked after the rebuild, so that cells made just now are included.
  if (has_table_cells()) locate_child(window);

  view::RenderContext rc{theme::palette_for(dark()), block_focused(*this, window)};
  ui::Div root = ui::div()
                     .id(root_id(*this, cx))
                     .key_context(std::string(kKeyContext))
                     .track_focus(focus_handle)
                     .flex()
                     .flex_row()
                     .w_full()
                     .rounded(4)
                     .cursor(ui::CursorStyle::IBeam)
                     .text_color(text_color());
  // The transparent border shows nothing but takes up room: with the padding the content sits 8 +
  // 1 = 9 px in from the sides and 4 + 1 = 5 px from top and bottom.
  if (layout_mode == 2) {
    root = std::move(root).px_(ui::px(8)).py(ui::px(4)).border(1).border_color(ui::kTransparent);
  }
  if (holds_keys(*this, window)) {
    root = bind_actions(std::move(root), cx);
    root = std::move(root).on_key_down(cx.listener([](BlockEditor& e, const ui::KeyDownEvent& k, W& w, C& c) {
      // The keys of a table cell are the cell's (and the table's); those of a
      // diagram's source editor drawn in the block are the editor's.
      if (e.has_table_cells() && e.focused_table_cell(w)) return;
      if (e.has_source_editor() && e.mermaid().source_editor->read(c.app()).focus_handle().contains_focused(w)) return;
      // Only a key the editor reports as handled is stopped; the rest travel on to the enclosing
      // elements.
      if (e.on_key_down(k.keystroke, w, c)) c.stop_propagation();
    }));
  }
  // Returns before the pointer handlers are bound, and the next line leaves tables out as well, so
  // a press inside a diagram or a cell does not start a text selection in the block. The actions
  // and key handler above are already on the root.
  if (block_type.kind == K::Mermaid) return view::mermaid(std::move(root), *this, rc, window, cx);
  if (block_type.kind != K::Table) root = bind_pointer(std::move(root), cx);

  if (block_type.kind == K::HorizontalRule) return view::divider(std::move(root), *this, rc, cx);
  if (block_type.kind == K::Table) return view::table(std::move(root), *this, rc, window, cx);
  if (block_type.kind == K::Image) return view::image(std::move(root), *this, rc, window, cx);
  // A kind with neither text nor a drawing of its own gets the bare frame and leaves no record of
  // what it was drawn from.
  if (!shows_text(block_type)) return root;

  // Notes the inputs of this drawing. Only text kinds get this far, the same kinds that
  // placed_block_view serves from kept elements.
  painted().rendered_from = RenderedFrom{settings_, block_type, read_only, reading_presentation, layout_mode};
  root = decorate(std::move(root), *this, rc, cx);
  // There may be no cached layout yet, and one without notes adds no tooltip. Several notes share
  // one tooltip, one to a line.
  if (layout_cache && !layout_cache->notes.empty()) {
    std::string joined;
    for (const std::string& note : layout_cache->notes) {
      if (!joined.empty()) joined += '\n';
      joined += note;
    }
    root = app_ui::tooltip_text(std::move(root), rc.palette, joined);
  }
  // The text comes after the decorations already on the root. relative() makes the root the
  // reference for children placed absolutely.
  root = std::move(root).relative().child(text_element(cx));
  if (const SpellingPart* s = spelling_if_any(); s && s->spelling_menu_open)
    root = std::move(root).child(render_spelling_menu(window, cx));
  return root;
}

// Has to run before the cached view of the same editor is made, since the notification is what
// makes the frame draw the block again. Kinds without text are skipped because placed_block_view
// draws them afresh.
void keep_placed_view_current(const ui::Entity<BlockEditor>& editor, ui::App& app) {
  if (!shows_text(editor.read(app).block_type)) return;
  editor.update(app, [&](BlockEditor& e, ui::Context<BlockEditor>& cx) {
    // Told here, while the page renders: the kept elements are not used in this frame.
    if (!e.rendered_view_current(app)) cx.notify();
  });
}

ui::AnyElement placed_block_view(const ui::Entity<BlockEditor>& editor, ui::App& app) {
  // Only text blocks go through the currency check, so any other kind gets a plain view and is
  // never served from kept elements.
  if (!shows_text(editor.read(app).block_type)) return ui::view(editor);
  keep_placed_view_current(editor, app);
  return ui::cached_view(editor);
}

}  // namespace block_editor
