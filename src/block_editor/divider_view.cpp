// A horizontal rule drawn by its block editor: a thin line across the block
// and, while the block has focus, a button that asks the window to delete it.
#include "block_editor/block_view.h"

namespace block_editor::view {

using namespace events;

namespace {

using C = ui::Context<BlockEditor>;
using W = ui::Window;
using theme::Slot;

// Only emits the event; the block does not remove itself. Read-only is checked here, at the time
// of the press, so a read-only block emits nothing but is still notified.
void request_delete(BlockEditor& e, C& cx) {
  if (!e.read_only) cx.emit(BlockEditorEvent{DeleteBlock{}});
  cx.notify();
}

// The focus handle comes from the editor, not from this element, which is built anew on each call.
// The hover and pressed colours are copied into the style callbacks, so these hold no reference to
// the render context's palette.
ui::Div delete_button(BlockEditor& editor, const RenderContext& rc, C& cx) {
  const theme::InterfacePalette& p = rc.palette;
  const ui::Hsla hover = p[Slot::hover];
  const ui::Hsla pressed_border = p[Slot::danger];
  ui::Div button = ui::div()
      .id("Delete divider")
      .track_focus(editor.divider_button_focus(cx.app()))
      .cursor(ui::CursorStyle::PointingHand)
      .flex()
      .items_center()
      .min_h(ui::px(32))
      .py(ui::px(6))
      .px_(ui::px(10))
      .rounded(4)
      .border(1)
      .border_color(p[Slot::error])
      .bg(p[Slot::page_bg])
      .font_family(p.font_family)
      .text_size(interface_size(p, 11))
      .text_color(p[Slot::danger])
      .hover([hover](ui::Style& s) { s.background = hover; })
      .active([pressed_border](ui::Style& s) { s.border_color = pressed_border; })
      .child("Delete divider");
  return actionable(std::move(button), cx, [](BlockEditor& e, W&, C& c) { request_delete(e, c); });
}

}  // namespace

// Takes over the root it is given and returns it as the row. The height follows the zoom, 33
// pixels at 1.5, while the rule stays 1 pixel thick.
ui::Div divider(ui::Div root, BlockEditor& editor, const RenderContext& rc, C& cx) {
  ui::Div row = std::move(root)
                    .w_full()
                    .h(ui::px(22 * editor.zoom()))
                    .flex_row()
                    .items_center()
                    .gap(ui::px(8))
                    .cursor(ui::CursorStyle::PointingHand)
                    .child(ui::div().flex_1().h(ui::px(1)).bg(rc.palette[Slot::border]));
  // The rule is the flexible child, so it gives up width to the button when the block gains focus.
  if (rc.focused) row = std::move(row).child(delete_button(editor, rc, cx));
  return row;
}

}  // namespace block_editor::view
