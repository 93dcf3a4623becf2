// An image block drawn by its block editor: the picture scaled to the page
// (decoded off the UI thread by the image element), the fallback card where
// it cannot be shown, the caption from the alt text, and while the block has
// focus the "⋯" button with the image actions menu.
#include <algorithm>
#include <cctype>
#include <string>

#include <unistd.h>

#include "app_runtime/system_shell.h"
#include "app_ui/app_ui.h"
#include "block_editor/block_view.h"
#include "block_editor/image_fallback.h"
#include "block_editor/image_sources.h"
#include "document_style/document_style.h"
#include "platform/image/image.h"
#include "platform/os/files.h"

namespace block_editor::view {

using namespace events;

namespace {

using C = ui::Context<BlockEditor>;
using W = ui::Window;
using theme::Slot;

struct WidthItem {
  const char* id;
  const char* label;
  std::optional<uint8_t> payload;
};
// "100%" carries no payload, which removes the width setting instead of storing 100. The
// difference shows on small pictures: on a 600 px column at zoom 1, a 100x50 picture stays 100 px
// wide without a setting, while a stored 100 would enlarge it to 600.
constexpr WidthItem kWidthItems[] = {
    {"image-size-25", "25%", 25}, {"image-size-50", "50%", 50}, {"image-size-75", "75%", 75},
    {"image-size-100", "100%", std::nullopt}};

// What "Open image" hands to the system: web addresses, and local files
// only when they are regular files whose first bytes are a picture.
bool openable_image(const std::string& target) {
  // Web addresses are let through first, because is_external_uri is true for them as well; the
  // next test then refuses what is left, "mailto:" and "xmpp:".
  if (is_http_url(target)) return true;
  if (is_external_uri(target)) return false;
  // A regular file only, opened without waiting on a FIFO put there since.
  auto fd = platform::os::open_regular_file(target);
  if (!fd) return false;
  std::string head(512, '\0');
  const ssize_t n = ::read(fd->get(), head.data(), head.size());
  // A failed or empty read leaves an empty head, which matches none of the markup tests below.
  head.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  if (platform::image::sniff(head)) return true;
  std::string_view text = head;
  // SVG is text and may start with a byte order mark and white space, so both are skipped before
  // the markup is compared.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  return text.starts_with("<svg") || text.starts_with("<?xml");
}

// The menu's handlers call this before they emit their event, so whoever handles the event finds
// the menu closed and the focus back on the block. The anchor is dropped too, or the next menu
// would open at an old pointer position.
void close_menu(BlockEditor& e, W& window, C& cx) {
  e.menu_open = false;
  e.image().image_menu_anchor.reset();
  e.focus_handle.focus(window);
  cx.notify();
}

ui::Div menu_row(const RenderContext& rc, const char* id, std::string label, ui::Hsla color) {
  const theme::InterfacePalette& p = rc.palette;
  // The colour is copied out of the palette because the hover closure can run after this function
  // has returned.
  const ui::Hsla hover = p[Slot::hover];
  return ui::div()
      .id(id)
      .w_full()
      .pt(ui::px(7))
      .pb(ui::px(7))
      .px_(ui::px(10))
      .rounded(4)
      .cursor(ui::CursorStyle::PointingHand)
      .text_size(interface_size(p, 11))
      .text_color(color)
      .hover([hover](ui::Style& s) { s.background = hover; })
      .child(std::move(label));
}

// image() uses this width as well: while the menu is open, the area around the picture is at least
// 188 + 16 = 204 px wide, which leaves 8 px on either side of the menu.
constexpr float kMenuWidth = 188;

// Rows appear by what the block can do: the viewer needs a picture to show, opening needs a target
// that is not embedded data, and width and deletion need an editable block. image() hides the
// button when none of these would hold, so the menu is not drawn empty. The row handlers capture
// copies, since they run long after this call.
ui::AnyElement actions_menu(BlockEditor& editor, const RenderContext& rc, const std::optional<ui::ImageSource>& shown,
                            const std::string& open_target, std::pair<float, float> display, C& cx) {
  const theme::InterfacePalette& p = rc.palette;
  ui::Div menu = menu_panel(p, "image-actions-menu", kMenuWidth);
  if (shown) {
    ui::ImageSource source = *shown;
    // The viewer gets the natural size when it is known and otherwise the size of the box on the
    // page.
    const std::pair<float, float> size = editor.image().image_size.value_or(display);
    menu = std::move(menu).child(actionable(menu_row(rc, "image-action-viewer", "Open viewer", p[Slot::text]), cx,
                                            [source, size](BlockEditor& e, W& w, C& c) {
                                              close_menu(e, w, c);
                                              c.emit(BlockEditorEvent{
                                                  OpenViewer{source, "Image viewer", size.first, size.second}});
                                            }));
  }
  if (!open_target.starts_with("data:")) {
    menu = std::move(menu).child(actionable(menu_row(rc, "image-action-open", "Open image", p[Slot::text]), cx,
                                            [open_target](BlockEditor& e, W& w, C& c) {
                                              close_menu(e, w, c);
                                              // The target is checked at the click, not while the
                                              // menu is built: the check opens and reads the file,
                                              // which a render should not do, and the file may
                                              // have changed since the menu appeared.
                                              if (openable_image(open_target))
                                                app_runtime::open_with_system_shell(c.app(), open_target);
                                            }));
  }
  if (!editor.read_only) {
    menu = std::move(menu).child(ui::div()
                                     .pt(ui::px(4))
                                     .px_(ui::px(6))
                                     .text_size(interface_size(p, 10))
                                     .text_color(p[Slot::text_muted])
                                     .child("Width"));
    ui::Div row = ui::div().flex().flex_row().gap(ui::px(3)).px_(ui::px(6));
    // A missing setting counts as 100, so the "100%" cell is lit both without a setting and with a
    // stored 100. A stored value such as 60 lights no cell.
    const int current = editor.block_type.width_percent ? *editor.block_type.width_percent : 100;
    for (const WidthItem& item : kWidthItems) {
      const bool on = (item.payload ? *item.payload : 100) == current;
      ui::Div cell = ui::div()
                         .id(item.id)
                         .flex_1()
                         .flex()
                         .justify_center()
                         .py(ui::px(5))
                         .rounded(4)
                         .border(1)
                         .border_color(on ? p[Slot::accent] : p[Slot::border])
                         .bg(on ? p[Slot::accent] : p[Slot::page_bg])
                         .text_color(on ? p[Slot::on_accent] : p[Slot::text])
                         .cursor(ui::CursorStyle::PointingHand)
                         .text_size(interface_size(p, 10))
                         .child(item.label);
      const std::optional<uint8_t> payload = item.payload;
      row = std::move(row).child(actionable(std::move(cell), cx, [payload](BlockEditor& e, W& w, C& c) {
        close_menu(e, w, c);
        // The block's width is not changed here; the event carries the choice, and an empty
        // payload asks for no setting.
        c.emit(BlockEditorEvent{SetImageWidth{payload}});
      }));
    }
    menu = std::move(menu).child(std::move(row));
    menu = std::move(menu).child(actionable(menu_row(rc, "image-action-delete", "Delete image", p[Slot::danger]), cx,
                                            [](BlockEditor& e, W& w, C& c) {
                                              close_menu(e, w, c);
                                              // Deletion, too, is only requested by an event,
                                              // after close_menu has finished using the block.
                                              c.emit(BlockEditorEvent{DeleteBlock{}});
                                            }));
  }
  ui::Anchored placed = ui::anchored().child(ui::AnyElement(std::move(menu)));
  // An anchor exists after a right click and puts the menu 2 px off the pointer. Without one the
  // menu keeps its place in the column below the button.
  if (editor.image().image_menu_anchor)
    placed = std::move(placed).position(*editor.image().image_menu_anchor).offset({2, 2});
  return ui::AnyElement(ui::deferred(ui::AnyElement(std::move(placed)), 1));
}

ui::Div image_actions_button(BlockEditor& editor, const RenderContext& rc, C& cx) {
  const theme::InterfacePalette& p = rc.palette;
  // The handle is made once and kept with the block. A new one at each render would make the
  // button lose its focus whenever the block is redrawn.
  if (!editor.image().image_button_focus) editor.image().image_button_focus = cx.focus_handle();
  ui::Div button = actions_button_frame(p, "image-actions", *editor.image().image_button_focus, false);
  button = actionable(std::move(button), cx, [](BlockEditor& e, W&, C& c) {
    // Forgets the position of an earlier right click, so a menu opened by the button appears below
    // the button.
    e.image().image_menu_anchor.reset();
    e.menu_open = !e.menu_open;
    c.notify();
  });
  // While the menu is open the tooltip is left out, as it would compete with the menu for the same
  // spot.
  if (!editor.menu_open) button = app_ui::tooltip_text(std::move(button), p, "Image actions");
  return button;
}

ui::AnyElement loading_placeholder(const RenderContext& rc, const std::string& label, std::pair<float, float> size) {
  const theme::InterfacePalette& p = rc.palette;
  // Takes the size of the picture's box, so the content below does not move when the loaded
  // picture replaces it. The name may be cut with an ellipsis, while flex_none keeps the first
  // line from being squeezed.
  return ui::AnyElement(ui::div()
                            .id("image-loading")
                            .w(ui::px(size.first))
                            .h(ui::px(size.second))
                            .flex_col()
                            .items_center()
                            .justify_center()
                            .bg(p[Slot::hover])
                            .text_color(p[Slot::text_muted])
                            .text_size(p.text_sizes[3])
                            .overflow_hidden()
                            .child(ui::div().id("image-loading-text").flex_none().child("Loading image\u2026"))
                            .child(ui::div()
                                       .id("image-loading-label")
                                       .w_full()
                                       .overflow_hidden()
                                       .whitespace_nowrap()
                                       .text_ellipsis()
                                       .text_center()
                                       .child(label)));
}

}  // namespace

// The least room around a picture: its actions button and the insets (the
// menu's width while it is open).
constexpr float kSmallPictureArea = 48;
// The room the open menu takes below the button, inside the block.
constexpr float kOpenMenuArea = 300;

float image_page_width(const BlockEditor& editor) {
  float page = page_width(editor.paper_size());
  // The side margins are taken off in layout mode 0 and in no other; the bound below keeps the
  // width positive even if the margins exceed the page.
  if (editor.layout_mode == 0) page -= side_margins(editor.page_margins());
  return std::max(page, 1.0f);
}

// Draws one frame of the image block from the state kept in editor.image(). It first gathers size,
// label and source, then chooses between picture, placeholder and card, then lays the controls
// over that and adds the caption. Besides returning an element it changes the block: it resets the
// flag for the replace button, creates focus handles and closes the menu when the focus has left.
ui::AnyElement image(ui::Div root, BlockEditor& editor, const RenderContext& rc, ui::Window& window, C& cx) {
  // Comes first because the size, the picture and the failure reason used below are the probe's
  // results. The render itself opens no file.
  editor.start_image_probe(cx);
  const theme::InterfacePalette& p = rc.palette;
  const std::string& src = editor.block_type.src();
  const auto& folder = editor.document_folder();
  // Trimmed, so an alt text of nothing but spaces gives neither a caption nor a gap for one.
  const std::string alt(document_style::trim_unicode_space(editor.text));
  const auto display =
      image_display_size(image_page_width(editor), editor.block_type.width_percent, editor.image().image_size,
                         editor.zoom());
  const std::string label = image_label(src, folder);
  const std::string open_target = image_open_target(src, folder);

  // A remote picture is fetched by the block's probe (within the HTTP
  // client's limits) and drawn from its bytes.
  const bool remote = is_http_url(src);
  // Embedded bytes win over a file. A remote source without bytes stays empty here even if a file
  // path is held, and so leads to the placeholder or the card.
  std::optional<ui::ImageSource> shown;
  if (editor.image().embedded_image) {
    shown = *editor.image().embedded_image;
  } else if (!remote && editor.image().picture_file) {
    shown = ui::ImageSource::path(*editor.image().picture_file);
  }

  // Set again by the card when it shows its replace button.
  if (editor.image().image_actions_shown) *editor.image().image_actions_shown = false;
  else editor.image().image_actions_shown = std::make_shared<bool>(false);
  std::optional<ui::FocusHandle> replace_focus;
  // The card's replace button tracks this handle, despite its name. Read-only blocks get no handle
  // and therefore no button.
  if (!editor.read_only) replace_focus = made_focus(editor.image().image_menu_focus, cx.app());
  // Everything is captured by value because the image element may call this after the function has
  // returned, when decoding fails. The flag is a shared pointer, so even a late call reaches the
  // state held by the block. `app` is a plain pointer and relies on the application outliving the
  // element.
  auto card = [palette = p, weak = cx.weak_entity(), id = cx.entity_id(), app = &cx.app(), src, label,
               reason = std::string(editor.image().failure_reason.value_or(kImageNotDecoded)), replace_focus, display,
               shown_flag = editor.image().image_actions_shown] {
    // Set when the card is really built, not when it is merely prepared: a picture that decodes
    // well never calls this, and the flag stays false.
    if (replace_focus) *shown_flag = true;
    return image_fallback::render_fallback(palette, weak, id, *app, src, label, reason, replace_focus, display);
  };

  ui::AnyElement picture;
  if (shown) {
    picture = ui::AnyElement(
        ui::div()
            .id("image-body")
            .w(ui::px(display.first))
            .h(ui::px(display.second))
            .child(ui::img(*shown)
                       .w(ui::px(display.first))
                       .h(ui::px(display.second))
                       .with_loading([rc, label, display] { return loading_placeholder(rc, label, display); })
                       .with_fallback(card)));
  } else if ((remote && editor.image().image_state != ImageLoadState::Failed) || !editor.image().failure_reason) {
    // Until the probe has said why, the picture shows as loading.
    picture = loading_placeholder(rc, label, display);
  } else {
    // Reached when a reason is known and the source is local, or remote and marked as failed. The
    // default reason in `card` therefore matters just for a decode that fails inside the image
    // element.
    picture = card();
  }

  // A picture smaller than its controls gets room for them around it.
  ui::Div area = ui::div()
                     .relative()
                     .flex()
                     .flex_col()
                     .items_center()
                     .justify_center()
                     .w(ui::px(std::max(display.first, editor.menu_open ? kMenuWidth + 16 : kSmallPictureArea)))
                     .min_h(ui::px(editor.menu_open ? kOpenMenuArea : kSmallPictureArea))
                     .child(std::move(picture));
  // The replace button's handle is asked separately, so that the controls stay while that button
  // has the focus.
  const bool focus_within = editor.focus_handle.contains_focused(window) || editor.image().image_menu_focus.is_focused(window);
  // The menu closes once the focus is elsewhere. Whoever opens it must therefore also focus the
  // block, or this line closes it at the next render.
  if (!focus_within) editor.menu_open = false;
  // The excluded case is the one in which the menu would have no rows: no picture for the viewer,
  // embedded data that cannot be opened, and a read-only block without width and delete.
  const bool controls = focus_within && !(!shown && open_target.starts_with("data:") && editor.read_only);
  if (controls) {
    // Placed absolutely against the area, which is relative, so the button and the menu overlay
    // the picture without pushing it aside.
    ui::Div column = ui::div()
                         .absolute()
                         .top(ui::px(8))
                         .right(ui::px(8))
                         .flex()
                         .flex_col()
                         .items_end()
                         .gap(ui::px(4))
                         .child(image_actions_button(editor, rc, cx));
    if (editor.menu_open) column = std::move(column).child(actions_menu(editor, rc, shown, open_target, display, cx));
    area = std::move(area).child(std::move(column));
  }

  ui::Div context = ui::div()
                        .id("image-context")
                        .flex()
                        .w_full()
                        .justify_center()
                        .on_mouse_down(ui::MouseButton::Right,
                                       cx.listener([](BlockEditor& e, const ui::MouseDownEvent& ev, W& w, C& c) {
                                         // Keeps the pointer position for actions_menu. The menu
                                         // is set open and not toggled, so a second right click
                                         // moves it instead of closing it.
                                         e.image().image_menu_anchor = ev.position;
                                         e.menu_open = true;
                                         // Needed for the menu to survive: the next render closes
                                         // it unless the focus is within the block.
                                         e.focus_handle.focus(w);
                                         c.notify();
                                         // Keeps the click from elements further out, which might
                                         // answer a right click with something of their own.
                                         c.stop_propagation();
                                       }))
                        .child(std::move(area));

  // Continues the element passed in by the caller, so what was already set on the root is kept.
  // The gap exists only together with a caption.
  ui::Div out = std::move(root)
                    .flex_col()
                    .items_center()
                    .w_full()
                    .py(ui::px(0))
                    .cursor(ui::CursorStyle::PointingHand)
                    .gap(ui::px(alt.empty() ? 0.0f : 8 * editor.zoom()))
                    .child(std::move(context));
  if (!alt.empty()) {
    // The caption is a single line cut with an ellipsis. Its height and text size are multiplied
    // by the zoom, like the gap above it, so their proportions hold at any zoom.
    out = std::move(out).child(ui::div()
                                   .w_full()
                                   .h(ui::px(16 * editor.zoom()))
                                   .text_size(interface_size(p, 10) * editor.zoom())
                                   .line_height(ui::relative(1.6f))
                                   .italic()
                                   .text_color(p[Slot::text_muted])
                                   .overflow_hidden()
                                   .whitespace_nowrap()
                                   .text_ellipsis()
                                   .child(alt));
  }
  return ui::AnyElement(std::move(out));
}

}  // namespace block_editor::view
