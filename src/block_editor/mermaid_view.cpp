// A Mermaid block drawn by its block editor: the rendered diagram (made off
// the UI thread, the old picture kept meanwhile), the error panel of a
// source that does not render, the status line and the actions menu.
#include "block_editor/mermaid_view.h"

#include <string>

#include <algorithm>

#include "app_ui/app_ui.h"

namespace block_editor::view {

using namespace events;

namespace {

using C = ui::Context<BlockEditor>;
using W = ui::Window;
using theme::Slot;

// Gives a button its look and nothing else; the callers add the behaviour by wrapping it in
// actionable. The colours are copied first because the style closures run after this function has
// returned.
ui::Div panel_button(const theme::InterfacePalette& p, const char* id, const char* label) {
  const ui::Hsla hover = p[Slot::hover];
  const ui::Hsla pressed = p[Slot::accent];
  return ui::div()
      .id(id)
      .cursor(ui::CursorStyle::PointingHand)
      .pt(ui::px(6))
      .pb(ui::px(6))
      .px_(ui::px(10))
      .rounded(5)
      .border(1)
      .border_color(p[Slot::border])
      .text_color(p[Slot::text])
      .text_size(interface_size(p, 11))
      .hover([hover](ui::Style& s) { s.background = hover; })
      .active([pressed](ui::Style& s) { s.border_color = pressed; })
      .child(label);
}

// Drawn in place of the picture when the render failed. Both buttons capture their data by value,
// since they are pressed long after the diagnostic passed in here is gone. The panel is 180 high,
// as is the pending box, so a block that goes from pending to failed does not jump there.
ui::AnyElement error_panel(const MermaidDiagnostic& d, const RenderContext& rc, C& cx) {
  const theme::InterfacePalette& p = rc.palette;
  const std::string message = mermaid::error_text(d);
  ui::Div copy = actionable(panel_button(p, "mermaid-copy-error", "Copy error"), cx,
                            [message](BlockEditor&, W&, C& c, std::optional<ui::Point>) {
                              c.app().clipboard().write(ui::ClipboardItem::text(message));
                            });
  ui::Div go = actionable(panel_button(p, "mermaid-go-to-error", "Go to error"), cx,
                          [d](BlockEditor& e, W& w, C& c, std::optional<ui::Point>) { e.show_diagram_error(d, w, c); });
  return ui::AnyElement(
      ui::div()
          .id("mermaid-error")
          .flex()
          .flex_col()
          .h(ui::px(180))
          .items_center()
          .justify_center()
          .px_(ui::px(16))
          .gap(ui::px(8))
          .text_color(p[Slot::text_muted])
          .child("Unable to render Mermaid diagram")
          .child(ui::div()
                     .w_full()
                     .text_size(interface_size(p, 11))
                     .font_family(::source_editor::resolve_font_family("Monospace"))
                     .child(message))
          .child(ui::div().flex().flex_row().gap(ui::px(8)).child(std::move(copy)).child(std::move(go))));
}

ui::AnyElement placeholder(const char* text, ui::Hsla color) {
  return ui::AnyElement(ui::div().size_full().flex().items_center().justify_center().text_color(color).child(text));
}

// Draws a picture at exactly its display size; flex_none keeps a narrower parent from squeezing
// it. The loading and fallback closures cover the step after a successful render, when the SVG is
// turned into pixels. A source that Mermaid rejects never gets here but goes to error_panel.
ui::AnyElement picture(const MermaidPreview& preview, const theme::InterfacePalette& p) {
  const auto [w, h] = preview.display_size;
  const ui::Hsla muted = p[Slot::text_muted];
  const ui::Hsla text = p[Slot::text];
  return ui::AnyElement(ui::img(preview.image)
                            .w(ui::px(w))
                            .h(ui::px(h))
                            .flex_none()
                            .with_loading([text] { return placeholder("Rendering Mermaid diagram\u2026", text); })
                            .with_fallback([muted] {
                              return placeholder("Unable to display rendered Mermaid SVG", muted);
                            }));
}

// The lens over the preview box while it is on and the pointer is over the
// box: cut from a raster of the SVG at 2.5 times the screen resolution (the
// picture's own raster stands in while that one is made).
std::optional<ui::AnyElement> lens(BlockEditor& editor, const MermaidPreview& preview,
                                   const theme::InterfacePalette& p, W& window, C& cx) {
  namespace dm = diagram_magnifier;
  // There are two kinds of absence: no cell has been made yet, or the cell is there but the box
  // has not been measured. The lens needs both, besides being switched on and having a pointer.
  if (!editor.mermaid().magnifier_bounds) return std::nullopt;
  const std::optional<ui::Bounds>& box = *editor.mermaid().magnifier_bounds;
  if (!editor.mermaid().magnifier_on || !editor.mermaid().magnifier_pointer || !box) return std::nullopt;
  const auto [dw, dh] = preview.display_size;
  // std::clamp below takes the picture's width and the box's height as upper bounds with 0 as the
  // lower one, and its behaviour is undefined if the upper is smaller.
  if (dw < 0 || box->size.height < 0) return std::nullopt;
  const float f = editor.mermaid().magnifier_size;
  // The pointer is relative to the box's top left corner, as the move handler in picture_area
  // stores it.
  const ui::Point at = *editor.mermaid().magnifier_pointer;
  const auto [x, y] = dm::lens_origin(box->size.width, box->size.height, f, at.x, at.y);
  const float scale = window.scale_factor();
  const auto [rw, rh] = dm::raster_size(dw, dh, scale);
  std::shared_ptr<const ui::Bitmap> raster;
  // Asks for the picture at the raster size. While that one has no bitmap, any older raster of the
  // same picture is used, so the lens appears at once if coarser.
  if (const ui::ImageState* s = cx.app().image(preview.image, ui::Size{static_cast<float>(rw), static_cast<float>(rh)});
      s && s->bitmap)
    raster = s->bitmap;
  else if (const ui::ImageState* old = cx.app().stale_image(preview.image); old && old->bitmap)
    raster = old->bitmap;
  // With neither raster at hand the lens is left out of this draw.
  if (!raster) return std::nullopt;
  // The border of 2 on both sides is taken off: a lens of 200 shows an image of 196, placed 2 from
  // the left and top.
  const float inner = f - 4;
  // Turns the pointer from box into picture coordinates. The picture is centred across the box, so
  // half the spare width is taken off: in a box of 600 with a picture of 400, x = 250 becomes 150,
  // and x = 50 is held at 0. A picture wider than the box counts as having no margin. Vertically
  // the box is as high as the picture, so y needs no shift.
  const dm::LensParams params{dw,
                              dh,
                              std::clamp(at.x - std::max((box->size.width - dw) / 2, 0.0f), 0.0f, dw),
                              std::clamp(at.y, 0.0f, box->size.height),
                              inner,
                              scale};
  auto& cache = editor.mermaid().magnifier_lens_cache;
  // The lens image is built again when the raster or a parameter has changed, for instance when
  // the pointer moves. Redraws for other reasons reuse it. Rasters are compared by pointer, not by
  // their pixels.
  if (!cache || cache->raster != raster || !(cache->params == params))
    cache = BlockEditor::MagnifierLens{raster, params, ui::ImageSource::from_bitmap(dm::build_lens_image(*raster, params))};
  ui::Div element = ui::div()
                        .id(ui::ElementId("diagram-magnifier-" + std::to_string(cx.entity_id())))
                        .absolute()
                        .left(ui::px(x))
                        .top(ui::px(y))
                        .w(ui::px(f))
                        .h(ui::px(f))
                        .rounded(f / 2)
                        .border(2)
                        .border_color(p[Slot::accent])
                        .bg(p[Slot::page_bg])
                        .child(ui::img(cache->image)
                                   .absolute()
                                   .left(ui::px(2))
                                   .top(ui::px(2))
                                   .w(ui::px(inner))
                                   .h(ui::px(inner))
                                   .rounded(inner / 2));
  // Clipped to the preview box.
  return ui::AnyElement(ui::div()
                            .absolute()
                            .top(ui::px(0))
                            .left(ui::px(0))
                            .size_full()
                            .overflow_hidden()
                            .child(std::move(element)));
}

// In fit mode the box is as high as the picture, follows the pointer and can carry the lens.
// Otherwise the picture lies in a scrolling box 180 high and there is no lens. The pointer and the
// bounds pass from one draw to the next through the editor's MermaidPart.
ui::AnyElement picture_area(BlockEditor& editor, const MermaidPreview& preview, const theme::InterfacePalette& p,
                            W& window, C& cx) {
  const auto [w, h] = preview.display_size;
  if (editor.fit_mermaid_preview) {
    // The cell is made once and shared with the canvas callback, which has no access to the editor
    // and can report the measured bounds only through it.
    if (!editor.mermaid().magnifier_bounds)
      editor.mermaid().magnifier_bounds = std::make_shared<std::optional<ui::Bounds>>();
    auto cell = editor.mermaid().magnifier_bounds;
    ui::Div area =
        ui::div()
            .id("mermaid-preview")
            .relative()
            .w_full()
            .on_mouse_move(cx.listener([](BlockEditor& e, const ui::MouseMoveEvent& m, W&, C& c) {
              if (!e.mermaid().magnifier_bounds) return;
              const std::optional<ui::Bounds>& b = *e.mermaid().magnifier_bounds;
              std::optional<ui::Point> next;
              // Window coordinates become box coordinates: with the box at (120, 300), a pointer
              // at (170, 340) is stored as (50, 40). Outside the box the value stays empty, which
              // hides the lens.
              if (b && b->contains(m.position)) next = ui::Point{m.position.x - b->left(), m.position.y - b->top()};
              // An unchanged position ends here, so moves outside the box do not cause redraws.
              if (next == e.mermaid().magnifier_pointer) return;
              e.mermaid().magnifier_pointer = next;
              // The position is stored with the lens off too, so that the lens can appear under
              // the pointer as soon as it is switched on, but a redraw is needed just while it is
              // on.
              if (e.mermaid().magnifier_on) c.notify();
            }))
            .on_hover([weak = cx.weak_entity()](bool inside, W&, ui::App& app) {
              // Entering needs nothing, as the move handler sets the position. Leaving clears it
              // here, because the pointer may go straight out of the area without a last move
              // event inside it.
              if (inside) return;
              weak.update(app, [](BlockEditor& e, C& c) {
                if (!e.mermaid().magnifier_pointer) return;
                e.mermaid().magnifier_pointer.reset();
                if (e.mermaid().magnifier_on) c.notify();
              });
            })
            .child(ui::div()
                       .w_full()
                       .min_w(ui::px(0))
                       .max_w(ui::percent(100))
                       .h(ui::px(h))
                       .flex()
                       .items_center()
                       .justify_center()
                       .overflow_hidden()
                       .child(picture(preview, p)))
            // Records the box's bounds for the pointer and the lens.
            .child(ui::canvas<int>([cell](ui::Bounds b, W&, ui::App&) {
                                     *cell = b;
                                     // The canvas draws nothing and exists for its first callback;
                                     // the int is a dummy for the state it hands to the second.
                                     // Being absolute and full size, it measures the whole area.
                                     return 0;
                                   },
                                   [](ui::Bounds, int&, W&, ui::App&) {})
                       .absolute()
                       .top(ui::px(0))
                       .left(ui::px(0))
                       .size_full());
    // This runs while the elements are being built, before the canvas above has measured them, so
    // the lens uses the bounds of the previous draw. On the first draw there are none and no lens.
    // It is added last so that it lies over the picture.
    if (std::optional<ui::AnyElement> l = lens(editor, preview, p, window, cx)) area = std::move(area).child(std::move(*l));
    return ui::AnyElement(std::move(area));
  }
  // Empties the cell but keeps it allocated. Bounds left from fit mode would otherwise still serve
  // toggle_menu as the place to open the menu.
  if (editor.mermaid().magnifier_bounds) editor.mermaid().magnifier_bounds->reset();
  return ui::AnyElement(ui::div()
                            .id("mermaid-preview-scroll")
                            .w_full()
                            .min_w(ui::px(0))
                            .max_w(ui::percent(100))
                            .h(ui::px(180))
                            .overflow_scroll()
                            .child(ui::div()
                                       .flex()
                                       .items_center()
                                       .justify_center()
                                       .w(ui::px(w))
                                       .h(ui::px(h))
                                       .min_w(ui::percent(100))
                                       .min_h(ui::percent(100))
                                       .child(picture(preview, p))));
}

// Opening moves the focus into the menu so that its Escape and Tab handling gets the keys; closing
// gives it back to the block, so keyboard work goes on there.
void toggle_menu(BlockEditor& e, W& w, C& c, std::optional<ui::Point> at) {
  if (e.mermaid().mermaid_menu_open) {
    e.mermaid().mermaid_menu_open = false;
    e.focus_handle.focus(w);
  } else {
    const std::optional<ui::Bounds> b = e.mermaid().magnifier_bounds ? *e.mermaid().magnifier_bounds : std::nullopt;
    // The point of the click is preferred, then the corner of the measured picture box, then the
    // window's origin.
    e.mermaid().mermaid_menu_position = at.value_or(b ? b->origin : ui::Point{0, 0});
    e.mermaid().mermaid_menu_open = true;
    // Takes the lens away while the menu comes up; the next move over the box brings it back.
    e.mermaid().magnifier_pointer.reset();
    made_focus(e.mermaid().mermaid_menu_focus, c.app()).focus(w);
  }
  c.notify();
}

// Builds the open menu from the rows of menu_items and places it at the recorded point. The rows
// are made anew at each draw, so check marks and labels follow the state.
ui::AnyElement actions_menu(BlockEditor& editor, const MermaidFacts& facts, const MermaidPreviewResult* result,
                            const RenderContext& rc, W& window, C& cx) {
  const theme::InterfacePalette& p = rc.palette;
  // Keeps the menu within the window and lets it scroll: a viewport 600 high allows 584. In a very
  // low window 80 is kept, so that some rows stay reachable.
  const float max_height = std::max(window.viewport_size().height - 16, 80.0f);
  ui::Div menu = menu_panel(p, "mermaid-actions-menu", 224)
                     .track_focus(made_focus(editor.mermaid().mermaid_menu_focus, cx.app()))
                     .max_h(ui::px(max_height))
                     .overflow_y_scroll()
                     .on_mouse_down(ui::MouseButton::Left,
                                    cx.listener([](BlockEditor&, const ui::MouseDownEvent&, W&, C& c) {
                                      // A press inside the menu would otherwise reach the block's
                                      // left-press handler, which takes the focus out of the menu.
                                      c.stop_propagation();
                                    }))
                     .on_key_down(cx.listener([](BlockEditor& e, const ui::KeyDownEvent& k, W& w, C& c) {
                       if (k.keystroke.key == "escape") {
                         e.mermaid().mermaid_menu_open = false;
                         e.focus_handle.focus(w);
                         c.notify();
                         c.stop_propagation();
                       } else if (k.keystroke.key == "tab") {
                         // Tab and Shift+Tab walk through the focusable elements and are kept from
                         // handlers further out, where Tab could mean something else. Keys other
                         // than these and Escape are passed on.
                         if (k.keystroke.modifiers.shift) w.focus_prev();
                         else w.focus_next();
                         c.stop_propagation();
                       }
                     }))
                     .on_mouse_down_out(cx.listener([](BlockEditor& e, const ui::MouseDownEvent&, W&, C& c) {
                       // In contrast to Escape, closing by a press outside does not set the focus,
                       // since that press may be giving it to something else. The test avoids a
                       // needless redraw.
                       if (!e.mermaid().mermaid_menu_open) return;
                       e.mermaid().mermaid_menu_open = false;
                       c.notify();
                     }));
  // The caption belongs to the two layout rows, which menu_items also adds for flowcharts alone.
  if (facts.flowchart) {
    menu = std::move(menu).child(ui::div()
                                     .pt(ui::px(6))
                                     .pb(ui::px(6))
                                     .px_(ui::px(10))
                                     .text_size(interface_size(p, 10))
                                     .text_color(p[Slot::text_muted])
                                     .child("Flowchart layout \u00B7 all documents"));
  }
  // Five bools in the order of the fields of MermaidMenuState. Swapping two of them would still
  // compile and give wrong rows.
  const MermaidMenuState state{editor.mermaid_adapt_to_page(), editor.fit_mermaid_preview,
                               editor.mermaid().magnifier_on, editor.read_only, editor.mermaid().source_editing};
  const ui::Hsla hover = p[Slot::hover];
  const ui::Hsla pressed = p[Slot::selected_bg];
  // The temporary vector lives until the loop ends. The reference is not const, because the action
  // is moved out of the item below.
  for (MermaidMenuItem& item : mermaid::menu_items(facts, result, state)) {
    // Has to be read before the action is moved into the click handler.
    const bool danger = item.action.kind == MermaidMenuAction::Kind::DeleteDiagram;
    ui::Div row = ui::div()
                      .id(ui::ElementId(item.id))
                      .w_full()
                      .pt(ui::px(7))
                      .pb(ui::px(7))
                      .px_(ui::px(10))
                      .rounded(4)
                      .cursor(ui::CursorStyle::PointingHand)
                      .text_size(interface_size(p, 12))
                      .text_color(danger ? p[Slot::danger] : p[Slot::text])
                      .hover([hover](ui::Style& s) { s.background = hover; })
                      .active([pressed](ui::Style& s) { s.background = pressed; })
                      .child(item.label);
    // The handler owns its action, including an image for the viewer, since the item list is gone
    // by the time a row is clicked.
    menu = std::move(menu).child(actionable(std::move(row), cx,
                                            [action = std::move(item.action)](BlockEditor& e, W& w, C& c,
                                                                              std::optional<ui::Point>) {
                                              e.run_mermaid_action(action, w, c);
                                            }));
  }
  // The position is a point in the window, not in the block, so the menu is anchored there instead
  // of taking part in the block's layout.
  ui::Anchored placed = ui::anchored()
                            .position(editor.mermaid().mermaid_menu_position.value_or(ui::Point{0, 0}))
                            .offset({2, 2})
                            .child(ui::AnyElement(std::move(menu)));
  return ui::AnyElement(ui::deferred(ui::AnyElement(std::move(placed)), 1));
}

ui::Div mermaid_actions_button(BlockEditor& editor, const RenderContext& rc, C& cx) {
  const theme::InterfacePalette& p = rc.palette;
  // The handle is made on first use and kept in the editor, so the button stays the same focus
  // target from one draw to the next. It is dereferenced a few lines below and must exist by then.
  if (!editor.mermaid().mermaid_button_focus) editor.mermaid().mermaid_button_focus = cx.focus_handle();
  const MermaidPart& m = editor.mermaid();
  ui::Div button = actions_button_frame(p, "mermaid-actions", *m.mermaid_button_focus, m.mermaid_menu_open);
  button = actionable(std::move(button), cx, [](BlockEditor& e, W& w, C& c, std::optional<ui::Point> at) {
    toggle_menu(e, w, c, at);
  });
  button = std::move(button).on_key_down(cx.listener([](BlockEditor& e, const ui::KeyDownEvent& k, W& w, C& c) {
    // The focus can be on the button while the menu is open, and the menu's own key handler does
    // not cover that. Escape therefore closes the menu from here as well and returns to the block.
    if (k.keystroke.key != "escape") return;
    e.mermaid().mermaid_menu_open = false;
    e.focus_handle.focus(w);
    c.notify();
    c.stop_propagation();
  }));
  // The tooltip is left off while the menu is open, so that it does not cover the rows.
  if (!editor.mermaid().mermaid_menu_open) button = app_ui::tooltip_text(std::move(button), p, "Mermaid actions");
  return button;
}

}  // namespace

// Puts the block together on the given root: picture, pending text or error panel, then the status
// line, the source section if it belongs here, and the button with its menu when the block has the
// focus. Fetching the preview comes first, because the status line and the menu depend on it as
// well.
ui::AnyElement mermaid(ui::Div root, BlockEditor& editor, const RenderContext& rc, ui::Window& window, C& cx) {
  const theme::InterfacePalette& p = rc.palette;
  const float zoom = editor.zoom();
  const std::optional<MermaidPreviewResult> result = editor.mermaid_preview(cx);
  const MermaidFacts facts = mermaid::facts(editor.text);
  // Points into the local result and is null while no render has finished. The status line and the
  // menu get the same pointer, so they describe the picture that is drawn.
  const MermaidPreviewResult* shown = result ? &*result : nullptr;

  // The padding, gap and border scaled by zoom here are the ones that mermaid::available_size
  // subtracts as 18 and 40. They have to be changed together.
  ui::Div out = std::move(root)
                    .relative()
                    .flex_col()
                    .w_full()
                    .p(ui::px(8 * zoom))
                    .gap(ui::px(6 * zoom))
                    .rounded(6)
                    .border(zoom)
                    .border_color(p[Slot::border])
                    .cursor(ui::CursorStyle::Arrow)
                    .on_mouse_down(ui::MouseButton::Left,
                                   cx.listener([](BlockEditor& e, const ui::MouseDownEvent&, W& w, C& c) {
                                     e.focus_handle.focus(w);
                                     c.notify();
                                   }))
                    .on_mouse_down(ui::MouseButton::Right,
                                   cx.listener([](BlockEditor& e, const ui::MouseDownEvent& m, W& w, C& c) {
                                     // The right press opens the menu at the pointer without
                                     // toggling: with the menu already open it merely moves. It is
                                     // stopped here so that handlers further out do not answer the
                                     // same press.
                                     e.mermaid().mermaid_menu_position = m.position;
                                     e.mermaid().mermaid_menu_open = true;
                                     e.mermaid().magnifier_pointer.reset();
                                     made_focus(e.mermaid().mermaid_menu_focus, c.app()).focus(w);
                                     c.notify();
                                     c.stop_propagation();
                                   }));

  if (!shown) {
    out = std::move(out).child(ui::div()
                                   .id("mermaid-preview-pending")
                                   .w_full()
                                   .h(ui::px(180))
                                   .flex()
                                   .items_center()
                                   .justify_center()
                                   .text_color(p[Slot::text_muted])
                                   .child("Rendering Mermaid diagram\u2026"));
  } else if (const auto* preview = std::get_if<MermaidPreview>(shown)) {
    out = std::move(out).child(picture_area(editor, *preview, p, window, cx));
  } else {
    // There is no picture box now, so its old bounds must not place the lens or the menu.
    if (editor.mermaid().magnifier_bounds) editor.mermaid().magnifier_bounds->reset();
    out = std::move(out).child(error_panel(std::get<MermaidDiagnostic>(*shown), rc, cx));
  }
  // The height is fixed and the text stays on one line, cut off if too long, because the height
  // calculation for the page counts on exactly 16 times zoom.
  out = std::move(out).child(ui::div()
                                 .w_full()
                                 .h(ui::px(16 * zoom))
                                 .text_size(11 * zoom)
                                 .line_height(ui::px(16 * zoom))
                                 .text_color(p[Slot::text_muted])
                                 .whitespace_nowrap()
                                 .overflow_hidden()
                                 .child(mermaid::status_text(facts, shown, editor.mermaid_adapt_to_page())));

  // Unless the window's side panel draws it, the source section is drawn
  // under the block; presses in it stay with the source editor (its keys are
  // left alone by the block's own key handler).
  std::optional<ui::AnyElement> section;
  // When the section is drawn elsewhere it is not even built here, so that the one source editor
  // does not appear twice.
  if (!editor.mermaid().source_section_elsewhere) section = editor.render_mermaid_inspector(window, cx);
  if (section) {
    // A left press passed on from the section would give the focus to the block and interrupt
    // typing, and a right press would open the actions menu over the source.
    out = std::move(out).child(
        ui::div()
            .w_full()
            .on_mouse_down(ui::MouseButton::Left,
                           cx.listener([](BlockEditor&, const ui::MouseDownEvent&, W&, C& c) { c.stop_propagation(); }))
            .on_mouse_down(ui::MouseButton::Right,
                           cx.listener([](BlockEditor&, const ui::MouseDownEvent&, W&, C& c) { c.stop_propagation(); }))
            .child(std::move(*section)));
  }
  // An unfocused block shows neither button nor menu. Clearing the flag keeps the menu from
  // springing open again when the focus returns; no notify is needed, as this very draw already
  // leaves it out.
  if (!rc.focused) {
    editor.mermaid().mermaid_menu_open = false;
    return ui::AnyElement(std::move(out));
  }
  // The controls are absolute, so they lie over the corner and add nothing to the block's height,
  // which therefore does not change with the focus. They are added last to stay above the picture.
  ui::Div controls = ui::div()
                         .absolute()
                         .top(ui::px(8))
                         .right(ui::px(8))
                         .flex()
                         .flex_col()
                         .items_end()
                         .child(mermaid_actions_button(editor, rc, cx));
  if (editor.mermaid().mermaid_menu_open)
    controls = std::move(controls).child(actions_menu(editor, facts, shown, rc, window, cx));
  return ui::AnyElement(std::move(out).child(std::move(controls)));
}

}  // namespace block_editor::view
