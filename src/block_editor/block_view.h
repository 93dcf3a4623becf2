// Pieces of the block view shared by its files: the interface palette of a
// block, interface sizes and the branch of each non-text kind.
#pragma once

#include <optional>
#include <type_traits>

#include "block_editor/block_editor.h"
#include "theme/palette.h"

namespace block_editor::view {

// What every branch of a render reads besides the block editor itself.
struct RenderContext {
  theme::InterfacePalette palette;
  // The block or one of its menus holds the focus, not a child view, and the
  // block is no table fragment.
  bool focused = false;
};

// Interface size N: N px times the interface font scale of the palette.
float interface_size(const theme::InterfacePalette& palette, float n);

// A keyboard-focusable control acting on release of the left button and on
// Enter or Space. `act` takes the block editor, the window and the context,
// and when it asks for it the pointer's position (none from the keyboard).
template <class F>
ui::Div actionable(ui::Div el, ui::Context<BlockEditor>& cx, F act) {
  using W = ui::Window;
  using C = ui::Context<BlockEditor>;
  auto run = [act](BlockEditor& e, W& w, C& c, std::optional<ui::Point> at) {
    if constexpr (std::is_invocable_v<F, BlockEditor&, W&, C&, std::optional<ui::Point>>) act(e, w, c, at);
    else act(e, w, c);
  };
  return std::move(el)
      .on_mouse_down(ui::MouseButton::Left,
                     cx.listener([](BlockEditor&, const ui::MouseDownEvent&, W&, C& c) { c.stop_propagation(); }))
      .on_mouse_up(ui::MouseButton::Left, cx.listener([run](BlockEditor& e, const ui::MouseUpEvent& m, W& w, C& c) {
                     run(e, w, c, std::optional<ui::Point>(m.position));
                     c.stop_propagation();
                   }))
      .on_key_down(cx.listener([run](BlockEditor& e, const ui::KeyDownEvent& k, W& w, C& c) {
        if (k.keystroke.key != "enter" && k.keystroke.key != "space") return;
        run(e, w, c, std::nullopt);
        c.stop_propagation();
      }));
}

// The frame of a block's actions menu: a column `width` px wide with the
// popup border, background and shadow.
ui::Div menu_panel(const theme::InterfacePalette& palette, const char* id, float width);

// The 32 px "\u22EF" button that opens a block's actions menu; `open` draws
// it as pressed while its menu shows.
ui::Div actions_button_frame(const theme::InterfacePalette& palette, const char* id, const ui::FocusHandle& focus,
                             bool open);

// The divider branch: restyles the root as a 22 x zoom px row holding the
// 1 px rule and, while focused, the "Delete divider" button.
ui::Div divider(ui::Div root, BlockEditor& editor, const RenderContext& rc, ui::Context<BlockEditor>& cx);

// The table branch: the root gets the cell-movement actions and the
// Ctrl/Cmd+Enter keys; its child is the grid (or the "Empty Table"
// placeholder) followed by the actions menu.
ui::AnyElement table(ui::Div root, BlockEditor& editor, const RenderContext& rc, ui::Window& window,
                     ui::Context<BlockEditor>& cx);

// The width an image block's picture is scaled against: the page's text
// column, at least 1 px.
float image_page_width(const BlockEditor& editor);

// The image branch: the picture (or its fallback card), the caption, and
// while focused the image actions button and menu.
ui::AnyElement image(ui::Div root, BlockEditor& editor, const RenderContext& rc, ui::Window& window,
                     ui::Context<BlockEditor>& cx);

}  // namespace block_editor::view

namespace block_editor::detail {

// SipHash-2-4 of a byte string: checks the hasher that child_rows_hash runs
// with one compression and three finalisation rounds.
uint64_t sip_hash_2_4(uint64_t k0, uint64_t k1, std::string_view bytes);

}  // namespace block_editor::detail
