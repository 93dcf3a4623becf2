/*
 * Builds the card an image block shows in place of its picture: one flex column with the name, the
 * reason and, when a focus handle is given, a button. The button's mouse and key handlers meet in
 * request_replace, which replaces nothing itself but emits an event from the block. Building the
 * card also queues a deferred update that drops a natural size the block still holds. The
 * callbacks hold the block through a weak handle, so a card does not keep its block alive.
 */
#include "block_editor/image_fallback.h"

#include <algorithm>

#include "app_ui/app_ui.h"

namespace image_fallback {

namespace ui = platform::ui;
namespace be = block_editor;
using theme::Slot;

namespace {

// The read-only state is tested when the request arrives and not just when the card is built,
// because the block can change between the two.
void request_replace(const ui::WeakEntity<be::BlockEditor>& editor, ui::App& app) {
  editor.update(app, [](be::BlockEditor& e, ui::Context<be::BlockEditor>& cx) {
    if (e.read_only) return;
    cx.emit(be::BlockEditorEvent{be::events::ReplaceImage{}});
    cx.notify();
  });
}

// After the card was laid out: the block forgets a natural size it still
// holds for this source, so that its next layout reserves the default box.
void forget_size_once(const ui::WeakEntity<be::BlockEditor>& editor, const std::string& source, ui::App& app) {
  // Deferred because the card is built during the block's own render, where the size has already
  // been used for the current box. The strings and the handle are copied into the closure since
  // the references passed in need not live that long.
  app.defer([editor, source](ui::App& a) {
    editor.update(a, [&](be::BlockEditor& e, ui::Context<be::BlockEditor>& cx) {
      // By the time this runs the block may have another kind or source, whose size must stay. The
      // kind is tested first, so src() is read from an image block. A size already empty ends here
      // as well: without that, each card would notify, the render that follows would build another
      // card, and the two would go on without end.
      if (e.block_type.kind != nuv_document::BlockType::Kind::Image || e.block_type.src() != source ||
          !e.image().image_size)
        return;
      e.image().image_size.reset();
      cx.emit(be::BlockEditorEvent{be::events::ImageLayoutChanged{}});
      cx.notify();
    });
  });
}

}  // namespace

// An eighth of the width, at most 8 px: a 40 px card gets 5 px on each side, and from 64 px on it
// is 8. Both sides together never take more than a quarter of a narrow card.
float side_padding(float width) { return std::min(width * 0.125f, 8.0f); }

ui::AnyElement render_fallback(const theme::InterfacePalette& palette, ui::WeakEntity<be::BlockEditor> editor,
                               ui::EntityId editor_id, ui::App& app, std::string source, std::string label,
                               std::string reason, std::optional<ui::FocusHandle> replace_focus,
                               std::pair<float, float> size) {
  const float side = side_padding(size.first);
  const float text_size = palette.text_sizes[3];
  forget_size_once(editor, source, app);
  // A zero minimum width lets the line shrink below the width of its text, so a long name ends in
  // an ellipsis and does not widen the card.
  ui::Div resource = ui::div()
                         .id(ui::ElementId("image-resource", editor_id))
                         .w_full()
                         .min_w(ui::px(0))
                         .overflow_hidden()
                         .whitespace_nowrap()
                         .text_ellipsis()
                         .child(std::move(label));
  resource = app_ui::tooltip_text(std::move(resource), palette, source);
  // The ids pair a name with the block's entity id, so that cards of several blocks in one window
  // stay distinct. The height is fixed by the caller, hence the vertical scroll when text and
  // button need more.
  ui::Div card = ui::div()
                     .id(ui::ElementId("image-fallback", editor_id))
                     .flex()
                     .flex_col()
                     .items_center()
                     .justify_center()
                     .gap(ui::px(4))
                     .w(ui::px(size.first))
                     .h(ui::px(size.second))
                     .min_w(ui::px(0))
                     .overflow_y_scroll()
                     .pt(ui::px(8))
                     .pb(ui::px(8))
                     .pl(ui::px(side))
                     .pr(ui::px(side))
                     .bg(palette[Slot::hover])
                     .text_color(palette[Slot::text_muted])
                     .font_family(palette.font_family)
                     .text_size(text_size)
                     .child(std::move(resource))
                     .child(ui::div()
                                .w_full()
                                .min_w(ui::px(0))
                                .overflow_hidden()
                                .whitespace_nowrap()
                                .text_ellipsis()
                                .child(std::move(reason)));
  if (replace_focus) {
    ui::FocusHandle focus = *replace_focus;
    ui::Div button = app_ui::styled_button(palette, false)
                         .id(ui::ElementId("image-replace", editor_id))
                         .track_focus(focus)
                         .max_w(ui::relative(1.0f))
                         .min_w(ui::px(0))
                         .pl(ui::px(side))
                         .pr(ui::px(side))
                         .overflow_hidden()
                         .whitespace_nowrap()
                         .text_ellipsis()
                         .cursor(ui::CursorStyle::PointingHand)
                         .on_mouse_down(ui::MouseButton::Left,
                                        [focus](const ui::MouseDownEvent&, ui::Window& window, ui::App& a) {
                                          // The press just takes the focus; the request waits for
                                          // the release. Stopping the event keeps it from handlers
                                          // of the elements around the button.
                                          focus.focus(window);
                                          a.stop_propagation();
                                        })
                         .on_mouse_up(ui::MouseButton::Left,
                                      [editor](const ui::MouseUpEvent&, ui::Window&, ui::App& a) {
                                        request_replace(editor, a);
                                        a.stop_propagation();
                                      })
                         .on_key_down([editor](const ui::KeyDownEvent& k, ui::Window& window, ui::App& a) {
                           const std::string& key = k.keystroke.key;
                           if (key == "enter" || key == "space") {
                             request_replace(editor, a);
                           } else if (key == "escape" || key == "tab") {
                             // Escape and tab hand the focus back to the block. If the block is
                             // gone the upgrade yields nothing, and the key is still consumed.
                             if (auto e = editor.upgrade()) e->read(a).focus_handle.focus(window);
                           } else {
                             // Other keys return before stop_propagation, so elements further out
                             // still receive them.
                             return;
                           }
                           a.stop_propagation();
                         })
                         .child(std::string(kChooseFile));
    button = app_ui::tooltip_text(std::move(button), palette, kChooseFileTooltip);
    card = std::move(card).child(std::move(button));
  }
  return ui::AnyElement(std::move(card));
}

}  // namespace image_fallback
