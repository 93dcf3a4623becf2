// The Mermaid source section of a block: header with Done, the picture or
// the error line, the key hint and the embedded source editor.
#include "block_editor/block_view.h"
#include "mermaid_authoring/completion.h"
#include "theme/palette.h"

namespace block_editor {

using namespace events;

namespace {

using C = ui::Context<BlockEditor>;
using W = ui::Window;
using theme::Slot;

// The guard makes a second call do nothing, so MermaidEditFinished goes out once per editing
// session even when a key and a mouse release both ask for the end. The flags are cleared before
// the event is emitted, so a handler that runs on it already finds the section closed. The source
// editor entity itself is kept; render_mermaid_inspector simply stops drawing it once
// source_editing is false.
void finish_source_editing(BlockEditor& e, C& cx) {
  if (!e.mermaid().source_editing) return;
  e.mermaid().source_editing = false;
  e.mermaid().source_completion_open = false;
  cx.emit(BlockEditorEvent{MermaidEditFinished{}});
  cx.notify();
}

// The completions at the source editor's cursor.
std::vector<mermaid_authoring::MermaidCompletion> completions_at_cursor(const ::source_editor::MarkupEditor& m) {
  // Drawing and key handling both get their list here, from the editor's current text and cursor.
  // That shared origin is what lets a bare index name the same entry in both places.
  return mermaid_authoring::completion_items(m.text(), m.cursor_offset());
}

// The list of completions under the source field; none while it is hidden
// or the cursor has none.
std::optional<ui::AnyElement> render_completion_list(BlockEditor& e, const theme::InterfacePalette& p, C& cx) {
  // The open flag belongs to the block, the text to the editor entity, so both have to be present
  // before anything is read.
  if (!e.mermaid().source_completion_open || !e.mermaid().source_editor) return std::nullopt;
  const auto items = completions_at_cursor(e.mermaid().source_editor->read(cx.app()));
  // The flag can still be set after the cursor has moved to a place without completions; an empty
  // frame is not drawn then.
  if (items.empty()) return std::nullopt;
  // The index is used as stored, without bringing it into range. With index 5 and a list that has
  // shrunk to 3 entries no row is marked until Next or Previous wraps it.
  const std::size_t highlighted = e.mermaid().source_completion_index;
  ui::Div list = ui::div()
                     .id("mermaid-completions")
                     .flex_col()
                     .w_full()
                     .max_h(ui::px(168))
                     .overflow_y_scroll()
                     .rounded(5)
                     .border(1)
                     .border_color(p[Slot::border])
                     .bg(p[Slot::page_bg])
                     .py(ui::px(3))
                     .text_size(view::interface_size(p, 11));
  const ui::Hsla hover = p[Slot::hover];
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The row's background, its label and its detail text all switch on this one test, so that the
    // muted detail stays readable on the selection colour.
    const bool on = i == highlighted;
    ui::Div row = ui::div()
                      .id(ui::ElementId("mermaid-completion", i))
                      .flex_row()
                      .items_center()
                      .gap(ui::px(10))
                      .px_(ui::px(8))
                      .py(ui::px(3))
                      .cursor(ui::CursorStyle::PointingHand)
                      .bg(on ? p[Slot::selected_bg] : ui::Hsla{0, 0, 0, 0})
                      .text_color(on ? p[Slot::selected_text] : p[Slot::text])
                      .on_mouse_down(ui::MouseButton::Left,
                                     cx.listener([i](BlockEditor& ed, const ui::MouseDownEvent&, W&, C& c) {
                                       // The closure keeps just the row number, not the item.
                                       // pick_source_completion looks the entry up again in a
                                       // freshly computed list.
                                       ed.pick_source_completion(i, c);
                                       // Typing goes on in the source.
                                       c.prevent_default();
                                       // Handlers further out must not see the press: the block's
                                       // own left-press handler would move the focus from the
                                       // source to the block.
                                       c.stop_propagation();
                                     }))
                      .child(ui::div()
                                 .flex_none()
                                 .font_family(::source_editor::resolve_font_family("Monospace"))
                                 .child(items[i].label))
                      .child(ui::div()
                                 .min_w(ui::px(0))
                                 .overflow_hidden()
                                 .whitespace_nowrap()
                                 .text_ellipsis()
                                 .text_color(on ? p[Slot::selected_text] : p[Slot::text_muted])
                                 .child(items[i].detail));
    // The highlighted row gets no hover style, because the hover background would replace the
    // selection colour while the pointer rests on it.
    if (!on) row = std::move(row).hover([hover](ui::Style& st) { st.background = hover; });
    list = std::move(list).child(std::move(row));
  }
  return ui::AnyElement(std::move(list));
}

}  // namespace

// Carries out a suggestion key against the block's MermaidPart and the embedded editor. The list
// is computed once, before anything changes, and the cases work on that snapshot. Cases that end
// in break reach the notify at the bottom and redraw the block; a Next or Previous without
// entries, and Done, return early and change nothing.
void BlockEditor::handle_source_completion(::source_editor::SuggestionKey key, C& cx) {
  using Key = ::source_editor::SuggestionKey;
  if (!mermaid().source_editor) return;
  const auto& editor = *mermaid().source_editor;
  MermaidPart& m = mermaid();
  const auto items = completions_at_cursor(editor.read(cx.app()));
  // Visibility is held twice, as source_completion_open in the block, which decides whether the
  // list is drawn, and as a flag inside the editor. Setting both through this lambda keeps them in
  // step.
  auto show = [&](bool visible) {
    m.source_completion_open = visible;
    editor.update(cx.app(), [&](::source_editor::MarkupEditor& s, ui::Context<::source_editor::MarkupEditor>& c) {
      s.set_suggestions_visible(visible, c);
    });
  };
  switch (key) {
    case Key::Request:
      // A request starts at the first entry again. When there are no entries the next line closes
      // a list that may still be open.
      m.source_completion_index = 0;
      show(!items.empty());
      break;
    case Key::Next:
    case Key::Previous: {
      // Without this return the modulo below would divide by zero.
      if (items.empty()) return;
      const std::size_t n = items.size();
      // A stored index from a longer list is first wrapped into the present one: index 5 with 3
      // entries counts as 2.
      const std::size_t at = m.source_completion_index % n;
      // Both directions go round the ends. With 3 entries, Next from 2 gives 3 % 3 = 0, and
      // Previous from 0 gives (0 + 3 - 1) % 3 = 2. Adding n before subtracting matters because
      // std::size_t is unsigned and 0 - 1 would wrap to a huge number.
      m.source_completion_index = key == Key::Next ? (at + 1) % n : (at + n - 1) % n;
      // Moving through the entries also opens the list if it was hidden.
      show(true);
      break;
    }
    case Key::Accept: {
      const std::size_t index = m.source_completion_index;
      // The list closes before the index is checked, so accepting ends the suggestion even when
      // there is nothing to insert.
      show(false);
      // Unlike Next and Previous, accepting does not wrap a stale index: inserting an entry that
      // was not highlighted would surprise the user.
      if (index >= items.size()) break;
      editor.update(cx.app(), [&](::source_editor::MarkupEditor& s, ui::Context<::source_editor::MarkupEditor>& c) {
        // The range from start to end is the part of a word already typed, and it is replaced
        // rather than added to. With start 4 and end 6, two bytes give way to the whole
        // insert_text. The range is read inside the update, from the same text that is then
        // changed.
        const auto [start, end] = mermaid_authoring::token_start_before(s.text(), s.cursor_offset());
        // The resulting text is worked out on a copy and stored in source_completion_accepted
        // before the editor is changed, so code that runs in response to the change already finds
        // it there. The copy and replace_byte_range must use the same range and insert_text, or
        // the two texts would differ.
        std::string accepted = s.text();
        accepted.replace(start, end - start, items[index].insert_text);
        m.source_completion_accepted = std::move(accepted);
        s.replace_byte_range(start, end, items[index].insert_text, c);
        // Repeated after the edit, so that the editor's flag ends up off whatever the replacement
        // did to it.
        s.set_suggestions_visible(false, c);
      });
      break;
    }
    case Key::Dismiss:
      show(false);
      break;
    case Key::Done:
      return;
  }
  cx.notify();
}

// A mouse pick is turned into a highlighted index followed by Accept, so it takes the same path as
// the key, including the range check on the index.
void BlockEditor::pick_source_completion(std::size_t index, C& cx) {
  mermaid().source_completion_index = index;
  handle_source_completion(::source_editor::SuggestionKey::Accept, cx);
}

// Yields nothing unless this is a Mermaid block whose source is being edited and whose editor
// exists. The last child below dereferences source_editor and relies on that first test.
std::optional<ui::AnyElement> BlockEditor::render_mermaid_inspector(ui::Window&, ui::Context<BlockEditor>& cx) {
  if (block_type.kind != nd::BlockType::Kind::Mermaid || !mermaid().source_editing || !mermaid().source_editor)
    return std::nullopt;
  const theme::InterfacePalette p = theme::palette_for(dark());
  // The entity id goes into the element ids, so that the sections of two blocks on screen at once
  // do not share an id.
  const std::string id = std::to_string(cx.entity_id());
  // The block's own view asks for the preview too. A second call with the same key finds the
  // request already noted and starts no second render.
  const std::optional<MermaidPreviewResult> result = mermaid_preview(cx);

  ui::AnyElement preview;
  // The pointer leads into the local optional, which lives until the function returns. It is null
  // both while no result exists and when the result is an error.
  const auto* picture = result ? std::get_if<MermaidPreview>(&*result) : nullptr;
  if (picture) {
    // The inner box has the picture's size but is never smaller than the frame, so a small picture
    // sits in the middle and a wide one can be scrolled sideways.
    const auto [w, h] = picture->display_size;
    preview = ui::AnyElement(ui::div()
                                 .id("mermaid-inspector-preview-" + id)
                                 .w_full()
                                 .h(ui::px(180))
                                 .overflow_x_scroll()
                                 .rounded(5)
                                 .border(1)
                                 .border_color(p[Slot::border])
                                 .bg(p[Slot::page_bg])
                                 .child(ui::div()
                                            .w(ui::px(w))
                                            .h(ui::px(h))
                                            .min_w(ui::percent(100))
                                            .min_h(ui::percent(100))
                                            .flex()
                                            .items_center()
                                            .justify_center()
                                            .child(ui::img(picture->image).w(ui::px(w)).h(ui::px(h)).flex_none())));
  } else {
    std::string text = "Rendering Mermaid diagram\u2026";
    // A result that is not a picture must hold the other alternative of the variant, so std::get
    // cannot throw here.
    if (result) text = mermaid::error_text(std::get<MermaidDiagnostic>(*result));
    preview = ui::AnyElement(ui::div()
                                 .rounded(5)
                                 .border(1)
                                 .border_color(p[Slot::border])
                                 .bg(p[Slot::page_bg])
                                 .p(ui::px(8))
                                 .text_size(view::interface_size(p, 11))
                                 .text_color(p[Slot::text_muted])
                                 .child(text));
  }

  // Holds no element or one. Handing it to children() leaves out the list, and the gap around it,
  // when there is nothing to show.
  std::vector<ui::AnyElement> completion_list;
  if (auto list = render_completion_list(*this, p, cx)) completion_list.push_back(std::move(*list));
  const ui::Hsla hover = p[Slot::hover];
  const ui::Hsla accent = p[Slot::accent];
  ui::Div done = ui::div()
                     .id("mermaid-inspector-done-" + id)
                     .cursor(ui::CursorStyle::PointingHand)
                     .rounded(5)
                     .border(1)
                     .border_color(p[Slot::border])
                     .pt(ui::px(5))
                     .pb(ui::px(5))
                     .px_(ui::px(8))
                     .text_size(view::interface_size(p, 10))
                     .hover([hover](ui::Style& s) { s.background = hover; })
                     .active([accent](ui::Style& s) { s.border_color = accent; })
                     .on_mouse_down(ui::MouseButton::Left,
                                    cx.listener([](BlockEditor&, const ui::MouseDownEvent&, W&, C& c) {
                                      // The press does nothing but stay here; editing ends on the
                                      // release.
                                      c.stop_propagation();
                                    }))
                     .on_mouse_up(ui::MouseButton::Left,
                                  cx.listener([](BlockEditor& e, const ui::MouseUpEvent&, W&, C& c) {
                                    finish_source_editing(e, c);
                                    c.stop_propagation();
                                  }))
                     .on_key_down(cx.listener([](BlockEditor& e, const ui::KeyDownEvent& k, W&, C& c) {
                       // Enter and Space make the button work from the keyboard. Other keys are
                       // stopped as well, so that a key pressed on the button is not taken for a
                       // command by handlers further out.
                       if (k.keystroke.key == "enter" || k.keystroke.key == "space") finish_source_editing(e, c);
                       c.stop_propagation();
                     }))
                     .child("Done");

  return ui::AnyElement(
      ui::div()
          .id("mermaid-inspector-" + id)
          .flex()
          .flex_col()
          .gap(ui::px(8))
          .p(ui::px(9))
          .rounded(8)
          .border(1)
          .border_color(p[Slot::selected_border])
          .bg(p[Slot::toolbar_bg])
          .text_color(p[Slot::text])
          .cursor(ui::CursorStyle::Arrow)
          .child(ui::div()
                     .flex()
                     .flex_row()
                     .items_center()
                     .justify_between()
                     .child(ui::div()
                                .text_size(view::interface_size(p, 11))
                                .font_weight(600)
                                .text_color(p[Slot::text_muted])
                                .child("MERMAID DIAGRAM"))
                     .child(std::move(done)))
          .child(std::move(preview))
          .child(ui::div()
                     .text_size(view::interface_size(p, 10))
                     .text_color(p[Slot::text_muted])
                     .child("Cmd/Ctrl+Space suggestions \u00B7 Tab accepts \u00B7 Cmd/Ctrl+Enter done"))
          .children(std::move(completion_list))
          .child(ui::div()
                     .id("mermaid-inspector-source-scroll-" + id)
                     .w_full()
                     .h(ui::px(220))
                     .overflow_y_scroll()
                     .rounded(5)
                     .border(1)
                     .border_color(p[Slot::border])
                     .bg(p[Slot::page_bg])
                     .p(ui::px(9))
                     .font_family(::source_editor::resolve_font_family("Monospace"))
                     .text_size(view::interface_size(p, 12))
                     .child(ui::view(*mermaid().source_editor))));
}

}  // namespace block_editor
