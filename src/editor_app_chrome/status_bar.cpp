// The status bar (document lock, document name, status message, zoom
// control, theme and focus-mode toggles) and the page ruler.
#include <cmath>
#include <optional>
#include <string>

#include "app_ui/app_ui.h"
#include "editor_app_chrome/chrome.h"
#include "editor_app_chrome/view_util.h"
#include "editor_app_views/views.h"

namespace editor_app_chrome {

using namespace detail;
using nuv::editor_app::ViewMode;

namespace {

// A kind without a case of its own falls through to the info colour, so a number this switch does
// not know still gives readable text. Whether the message is drawn at all is settled beforehand,
// by status_kind_shown in render_status_bar.
ui::Hsla kind_color(std::uint8_t kind, const InterfacePalette& p) {
  switch (kind) {
    case 1: return p[Slot::success];
    case kStatusWarning: return p[Slot::warning];
    case kStatusError: return p[Slot::error];
    case kStatusDanger: return p[Slot::danger];
    case kStatusAccent: return p[Slot::status_accent];
    case kStatusNotice: return p[Slot::status_notice];
    default: return p[Slot::info];
  }
}

// What the lock button shows for one state of the document. The message serves as both tooltip and
// accessible name, and pressed means that the document is protected, not that the pointer is down.
struct LockLook {
  std::string icon, message;
  bool pressed = false;
};

// Picks the look by precedence: a pending update first, then a repository snapshot, then the plain
// editing flag. A repository document with editing enabled and no update pending gives the open
// lock, the snapshot text and pressed = false. Moving the last test up would hide the snapshot
// text from repository documents that are unlocked.
LockLook lock_look(const EditorApp& e, bool repository) {
  static constexpr const char* kLock = "icons/material/lock.svg";
  static constexpr const char* kOpen = "icons/material/lock_open.svg";
  static constexpr const char* kSnapshot = "Repository snapshot. Click to save a local copy before editing.";
  // While an update is being prepared the lock is drawn closed and pressed even when
  // editing_enabled is true, so both update cases have to be tested before that flag is read.
  if (e.preparing_update && repository) return {kLock, kSnapshot, true};
  if (e.preparing_update)
    return {kLock, "Editing is paused while preparing the update. Your document is preserved.", true};
  // The text is the same in both states here, so the icon and the pressed flag alone tell a locked
  // snapshot from an unlocked one.
  if (repository) return {e.editing_enabled ? kOpen : kLock, kSnapshot, !e.editing_enabled};
  if (e.editing_enabled) return {kOpen, "Editing enabled. Click to protect this document from changes.", false};
  return {kLock, "Document protected from changes. Click to enable editing.", true};
}

// Builds a 28 by 24 px icon button for the right side of the bar. The on flag picks the selected
// colours for background, text and icon; the caller passes it anew on each render, as the button
// keeps no state itself. The operation reaches the editor through the weak handle when the button
// is released.
ui::AnyElement icon_toggle(std::string id, std::string icon, std::string tooltip, bool on, const InterfacePalette& p,
                           ui::WeakEntity<EditorApp> weak, Op op) {
  auto el = ui::div()
                .id(id)
                .flex()
                .items_center()
                .justify_center()
                .flex_none()
                .w(ui::px(28))
                .h(ui::px(24))
                .rounded(5)
                .cursor(ui::CursorStyle::PointingHand)
                .bg(on ? p[Slot::selected_bg] : kTransparent)
                .text_color(on ? p[Slot::selected_text] : p[Slot::text])
                .child(ui::svg(std::move(icon)).size(ui::px(16)).text_color(on ? p[Slot::selected_text] : p[Slot::text]));
  // A toggle that is on has its own hover shade. With the plain one it would look switched off
  // while the pointer rests on it.
  el = hover_bg(std::move(el), on ? p[Slot::selected_hover] : p[Slot::hover]);
  el = app_ui::tooltip_text(std::move(el), p, tooltip);
  return act_on_release(std::move(el), weak, std::move(op));
}

// Draws the lock from the state of the editor at this render and ties one operation to pointer,
// keyboard and accessibility. Nothing about the lock is stored here: after toggle_document_lock
// has run, the new look comes from the next render through lock_look.
ui::AnyElement document_lock(EditorApp& e, ui::Context<EditorApp>& cx, const InterfacePalette& p) {
  auto weak = cx.weak_entity();
  const LockLook look = lock_look(e, repository_source(e, cx.app()).has_value());
  // A refused edit outranks the pressed look: background, border and icon turn to the warning
  // colours even though a locked document would otherwise get the selected ones. The border is 1
  // px wide in both cases and merely transparent without a warning, so the button does not change
  // size when the warning comes or goes.
  const bool warn = e.edit_refused_while_reading;
  const ui::Hsla icon_color = warn ? p[Slot::warning_text] : look.pressed ? p[Slot::selected_text] : p[Slot::text];
  const ui::Hsla hover = p[Slot::hover];
  // The operation captures nothing and is handed the editor when it runs, so copies of it can sit
  // in several handlers without keeping the editor alive.
  Op op = [](EditorApp& ed, ui::Window& w, ui::Context<EditorApp>& c) { toggle_document_lock(ed, w, c); };
  auto el = ui::div()
                .id("status:document-lock")
                .flex()
                .items_center()
                .justify_center()
                .flex_none()
                .h(ui::px(24))
                .px_(ui::px(4))
                .rounded(5)
                .border(1)
                .border_color(warn ? p[Slot::warning_border] : kTransparent)
                .bg(warn ? p[Slot::warning_bg] : look.pressed ? p[Slot::selected_bg] : kTransparent)
                .cursor(ui::CursorStyle::PointingHand)
                .text_size(p.text_sizes[4])
                .hover([hover](ui::Style& s) { s.background = hover; })
                .focus_style([hover](ui::Style& s) { s.background = hover; })
                .child(ui::svg(look.icon).size(ui::px(16)).flex_none().text_color(icon_color));
  el = app_ui::tooltip_text(std::move(el), p, look.message);
  // The accessible name is the whole message, so it changes along with the state. The chrome tests
  // read it back from the node with this id, which makes both the id and the wording part of what
  // they check.
  el = access_button(std::move(el), "status:document-lock", look.message, look.pressed, weak, op);
  el = act_on_keys(std::move(el), control_focus(e, cx, "status:document-lock"), weak, op);
  // The handler outlives this function, so it holds its own copies of the weak handle and the
  // operation. Stopping propagation keeps the click from handlers on the elements around the
  // button.
  return std::move(el).on_click([weak, op](const ui::ClickEvent&, ui::Window& w, ui::App& app) {
    run(weak, op, w, app);
    app.stop_propagation();
  });
}

// Draws the name with its unsaved mark, in one of two forms. When there is text to copy it is a
// button that copies it; otherwise it is plain text with a tooltip. A repository document is
// described by its remote name and address, any other by its path and the rich_document flag.
ui::AnyElement document_name(EditorApp& e, bool unsaved, ui::Context<EditorApp>& cx, const InterfacePalette& p) {
  ui::App& app = cx.app();
  const auto remote = repository_source(e, app);
  const DocumentSummary summary =
      remote ? DocumentSummary{remote->name, remote->url} : document_summary(e.document_path(app), e.rich_document);
  // Decides just whether the name can be clicked. The text itself is not kept from here, since the
  // operation below fetches it again. For an untitled document the tests expect that nothing
  // reaches the clipboard.
  const auto copy = document_copy_text(e, app);
  const std::string copy_label = remote ? "Copy repository link" : "Copy file path";
  auto el = ui::div()
                .flex_row()
                .items_center()
                .gap(ui::px(4))
                .min_w(ui::px(0))
                .h(ui::px(24))
                .px_(ui::px(4))
                .rounded(5)
                .text_size(p.text_sizes[4])
                .text_color(p[Slot::text])
                .child(ui::div()
                           .id("status:document-name")
                           .min_w(ui::px(0))
                           .overflow_hidden()
                           .whitespace_nowrap()
                           .text_ellipsis()
                           .child(summary.name));
  // The mark is a sibling of the name and does not shrink, while the name is cut with an ellipsis.
  // Put inside the name's element, it would be the first thing cut off when the bar is narrow.
  if (unsaved) el = std::move(el).child(ui::div().id("status:document-unsaved").flex_none().child("*"));
  // Returns before the pointer cursor, hover shade, focus and handlers are added, so a name with
  // nothing to copy does not look or act like a button.
  if (!copy) {
    return app_ui::tooltip_element(std::move(el), p, "status:document",
                                   std::make_shared<const std::string>(summary.summary));
  }
  auto weak = cx.weak_entity();
  // Asks for the text at the moment of the click instead of capturing the value found while
  // drawing. A path that changed since the last render is then copied in its current form, and if
  // there is no longer any text the clipboard is left alone.
  Op op = [](EditorApp& ed, ui::Window&, ui::Context<EditorApp>& c) {
    if (auto text = document_copy_text(ed, c.app())) c.app().clipboard().write(ui::ClipboardItem::text(*text));
  };
  const ui::Hsla hover = p[Slot::hover];
  el = std::move(el)
           .cursor(ui::CursorStyle::PointingHand)
           .hover([hover](ui::Style& s) { s.background = hover; })
           .focus_style([hover](ui::Style& s) { s.background = hover; });
  // In the clickable form the tooltip gains a second line that names the action, for example the
  // summary followed by "Copy file path".
  el = app_ui::tooltip_element(std::move(el), p, "status:document",
                               std::make_shared<const std::string>(summary.summary + "\n" + copy_label));
  // Passes no pressed state, because copying has no on and off, unlike the lock. The label joins
  // action and name, as in "Copy file path: notes.md".
  el = access_button(std::move(el), "status:document", copy_label + ": " + summary.name, std::nullopt, weak, op);
  el = act_on_keys(std::move(el), control_focus(e, cx, "status:document"), weak, op);
  return std::move(el).on_click([weak, op](const ui::ClickEvent&, ui::Window& w, ui::App& app2) {
    run(weak, op, w, app2);
    app2.stop_propagation();
  });
}

// Gathers the editor fields that physical_sizing_note needs into one plain value, so that the note
// can be worked out without access to the editor.
PhysicalSizing sizing_of(const EditorApp& e) {
  PhysicalSizing s;
  s.pages = e.view_mode == ViewMode::Pages;
  s.paper = e.paper_size;
  // The display is filled in just when its metrics are known, as the pixel width paired with the
  // width in millimetres. Otherwise s.display is left as constructed.
  if (e.display_metrics) s.display = std::pair{e.display_metrics->width_px, e.display_metrics->width_mm};
  s.page_width = page_width_for_paper(e.paper_size, e.custom_paper_width);
  s.page_base_scale = e.physical_page_scale;
  s.screen_size_correction = e.page_scale_adjustment;
  return s;
}

// A text button for the bottom row of the zoom panel. The minimum width of 32 px gives "−" and "+"
// a fair target, while the wider "100%" may grow beyond it.
ui::AnyElement zoom_button(std::string id, std::string text, std::string tooltip, const InterfacePalette& p,
                           ui::WeakEntity<EditorApp> weak, Op op) {
  auto el = ui::div()
                .id(id)
                .min_w(ui::px(32))
                .py(ui::px(3))
                .px_(ui::px(7))
                .rounded(4)
                .cursor(ui::CursorStyle::PointingHand)
                .text_center()
                .text_size(p.text_sizes[3])
                .text_color(p[Slot::text])
                .child(std::move(text));
  el = app_ui::tooltip_text(hover_bg(std::move(el), p[Slot::hover]), p, tooltip);
  return act_on_release(std::move(el), weak, std::move(op));
}

// One of the external-change actions: a text button released with the left
// button or activated with Enter or Space while focused. Without the
// subsystem that runs it the button is drawn muted and does nothing.
ui::AnyElement external_action(EditorApp& e, ui::Context<EditorApp>& cx, const std::string& id, std::string text,
                               ui::Hsla color, const InterfacePalette& p, std::optional<Op> op) {
  // The text colour already tells whether the action can run: the caller's colour with an
  // operation, the muted one without.
  auto el = ui::div()
                .id(id)
                .flex_none()
                .rounded(4)
                .py(ui::px(2))
                .px_(ui::px(6))
                .whitespace_nowrap()
                .text_size(p.text_sizes[4])
                .text_color(op ? color : p[Slot::text_muted])
                .child(std::move(text));
  // An empty operation ends here, so the dereferences of op further down always have a value.
  if (!op) return el;
  auto weak = cx.weak_entity();
  const ui::Hsla hover = p[Slot::hover];
  el = std::move(el)
           .cursor(ui::CursorStyle::PointingHand)
           .hover([hover](ui::Style& s) { s.background = hover; })
           .focus_style([hover](ui::Style& s) { s.background = hover; });
  // Keyboard and pointer get the same operation. The focus handle is asked for by this element's
  // id, so two actions in the bar must not share an id.
  el = act_on_keys(std::move(el), control_focus(e, cx, id), weak, *op);
  return act_on_release(std::move(el), weak, *op);
}

using nuv::editor_app::EditorAppHooks;

// The hook of an action, as an operation of the bar; none when not installed.
std::optional<Op> hook_op(ui::App& app, EditorAppHooks::Command EditorAppHooks::*member) {
  // The hook is chosen by a pointer to member, which lets one function serve all hooks that have
  // the Command signature. Both the missing hook table and an unset hook give nullopt, which
  // external_action draws as a muted button.
  auto* h = app.try_global<EditorAppHooks>();
  if (!h || !(h->*member)) return std::nullopt;
  // Captures which member to call, not the function found now. The table is looked up again when
  // the operation runs, so a hook replaced after drawing is the one called, and one removed
  // meanwhile makes the click do nothing.
  return Op([member](EditorApp& ed, ui::Window& w, ui::Context<EditorApp>& c) {
    if (auto* hooks = c.app().try_global<EditorAppHooks>(); hooks && hooks->*member) (hooks->*member)(ed, w, c);
  });
}

}  // namespace

// Draws the percentage button and, while the panel is open, the panel above it. The open flag
// lives in the chrome state of this window, so one window's panel does not open another's. Slider
// and buttons write the zoom through set_zoom, zoom_in and zoom_out; label, fill and note are read
// back from the editor at the next render.
ui::AnyElement render_zoom_control(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx,
                                   const InterfacePalette& p) {
  (void)window;
  auto weak = cx.weak_entity();
  const std::string label = zoom_label(e.zoom);
  // Worked out once and shown twice, in the button's tooltip and inside the panel, so the two
  // texts agree.
  const std::string note = physical_sizing_note(sizing_of(e));
  auto toggle = ui::div()
                    .id("status:zoom-toggle")
                    .w(ui::px(44))
                    .rounded(4)
                    .cursor(ui::CursorStyle::PointingHand)
                    .text_center()
                    .text_size(p.text_sizes[4])
                    .text_color(p[Slot::text_muted])
                    .child(label);
  toggle = app_ui::tooltip_element(hover_bg(std::move(toggle), p[Slot::hover]), p, "status:zoom-toggle",
                                   std::make_shared<const std::string>("Page zoom\n" + note));
  toggle = act_on_release(std::move(toggle), weak,
                          [](EditorApp& ed, ui::Window&, ui::Context<EditorApp>& c) { toggle_zoom_panel(ed, c); });
  // The box is positioned relative so that the absolute panel is placed against it: flush with its
  // right edge and 32 px above its bottom.
  auto control = ui::div().id("status:zoom-control").relative().flex_none().child(std::move(toggle));
  if (!chrome_state(cx.app(), e.window_id).zoom_panel_open) return control;
  // Segments up to and including this index are drawn filled.
  const int fill = zoom_fill_index(e.zoom);
  auto slider = ui::div().id("status:zoom-slider").flex_row().w(ui::px(168)).h(ui::px(18)).gap(ui::px(2));
  // Sixteen segments cover 50% to 200% in steps of 10%: segment 0 sets 0.5, segment 9 sets 1.4 and
  // segment 15 sets 2.0. A change of count or step has to keep that last value in line with the
  // upper limit, and zoom_fill_index in line with the segments.
  for (int i = 0; i < 16; ++i) {
    // Computed from the index and not added up from segment to segment, so rounding errors do not
    // build up along the slider.
    const float v = 0.5f + 0.1f * float(i);
    Op set = [v](EditorApp& ed, ui::Window&, ui::Context<EditorApp>& c) { set_zoom(ed, v, c); };
    const ui::Hsla hover = p[Slot::accent_hover];
    auto seg = ui::div()
                   .id(ui::ElementId("status:zoom-slider:" + std::to_string(i)))
                   .flex_1()
                   .h_full()
                   .rounded(2)
                   .cursor(ui::CursorStyle::PointingHand)
                   .bg(i <= fill ? p[Slot::accent] : p[Slot::border])
                   .hover([hover](ui::Style& s) { s.background = hover; })
                   .on_mouse_move([weak, set](const ui::MouseMoveEvent& ev, ui::Window& w, ui::App& app) {
                     // Moves count as dragging just while the left button is held; plain hovering
                     // leaves the zoom alone. As each segment sets its own fixed value, a drag
                     // needs no start position or other state: the segment under the pointer
                     // decides.
                     if (ev.pressed_button == ui::MouseButton::Left) run(weak, set, w, app);
                   });
    // The release handler covers a click without any movement, which the move handler would miss.
    // It takes the same operation, so click and drag end on the same value.
    slider = std::move(slider).child(act_on_release(std::move(seg), weak, set));
  }
  // The panel swallows left presses. Without that, a press on its padding or text would go on to
  // handlers of the elements around it.
  auto panel = ui::div()
                   .id("status:zoom-panel")
                   .absolute()
                   .right(ui::px(0))
                   .bottom(ui::px(32))
                   .w(ui::px(208))
                   .rounded(7)
                   .border(1)
                   .border_color(p[Slot::border])
                   .bg(p[Slot::sidebar_bg])
                   .p(ui::px(10))
                   .flex_col()
                   .gap(ui::px(9))
                   .on_mouse_down(ui::MouseButton::Left,
                                  [](const ui::MouseDownEvent&, ui::Window&, ui::App& app) { app.stop_propagation(); })
                   .child(ui::div()
                              .flex_row()
                              .items_center()
                              .justify_between()
                              .child(ui::div()
                                         .text_size(p.text_sizes[3])
                                         .font_weight(600)
                                         .text_color(p[Slot::text])
                                         .child("Page zoom"))
                              .child(ui::div()
                                         .id("status:zoom-panel-label")
                                         .text_size(p.text_sizes[4])
                                         .text_color(p[Slot::accent])
                                         .child(label)))
                   .child(std::move(slider))
                   .child(ui::div()
                              .id("status:zoom-note")
                              .text_size(p.text_sizes[2])
                              .text_color(p[Slot::text_muted])
                              .child(note))
                   .child(ui::div()
                              .flex_row()
                              .items_center()
                              .justify_between()
                              .child(zoom_button("status:zoom-out", "−", "Decrease zoom", p, weak,
                                                 [](EditorApp& ed, ui::Window&, ui::Context<EditorApp>& c) {
                                                   // The size of a step and the limits belong to
                                                   // zoom_out and zoom_in. The tests expect 0.1 a step,
                                                   // stopping at 0.5 and at 2.0.
                                                   zoom_out(ed, c);
                                                 }))
                              .child(zoom_button("status:zoom-reset", "100%", "Reset zoom to 100%", p, weak,
                                                 [](EditorApp& ed, ui::Window&, ui::Context<EditorApp>& c) {
                                                   // Sets the value outright instead of stepping
                                                   // towards it, so it works the same from either side
                                                   // of 100%.
                                                   set_zoom(ed, 1.0f, c);
                                                 }))
                              .child(zoom_button("status:zoom-in", "+", "Increase zoom", p, weak,
                                                 [](EditorApp& ed, ui::Window&, ui::Context<EditorApp>& c) {
                                                   zoom_in(ed, c);
                                                 })));
  return std::move(control).child(std::move(panel));
}

// Lays out a left part that may shrink and a right part that keeps its width. On the left come
// lock and name, then Compare and merge, then the message, then the buttons of an external-change
// notice. All of it is rebuilt from the editor, the hooks and the unsaved flag on each render.
ui::AnyElement render_status_bar(EditorApp& e, bool unsaved, ui::Window& window, ui::Context<EditorApp>& cx,
                                 const InterfacePalette& p) {
  auto weak = cx.weak_entity();
  // A message needs both a kind that is shown and a character other than white space. A warning
  // holding three spaces finds no such character, so neither the message nor its separating dot is
  // drawn.
  const bool message_shown = status_kind_shown(e.status_kind) &&
                             e.status_message.find_first_not_of(" \t\r\n") != std::string::npos;
  // A message gives way before the document's name: the name is cut only
  // when the bar is too narrow for the name alone.
  auto left = ui::div()
                  .id("status:left")
                  .flex_1()
                  .min_w(ui::px(0))
                  .flex_row()
                  .items_center()
                  .gap(ui::px(8))
                  .overflow_hidden()
                  .child(ui::div()
                             .id("status:document-group")
                             .flex_row()
                             .flex_shrink(message_shown ? 0 : 1)
                             .min_w(ui::px(0))
                             .max_w(ui::px(360))
                             .items_center()
                             .child(document_lock(e, cx, p))
                             .child(document_name(e, unsaved, cx, p)));
  ui::App& app = cx.app();
  EditorAppHooks::ExternalChangeOffer offer;
  // Asks for the offer afresh on each render, so the buttons follow the state of the file instead
  // of a value remembered by the bar.
  if (auto* h = app.try_global<EditorAppHooks>(); h && h->external_change_offer) offer = h->external_change_offer(e, app);
  // Compare and merge accompany a visible message and disappear while the comparison is open. The
  // notice buttons further down depend on neither condition.
  if (message_shown && !e.version_compare_open) {
    if (offer.disk_differs) {
      std::optional<Op> compare = hook_op(app, &EditorAppHooks::compare_versions);
      // Wraps the command just when there is one. An empty value stays empty, so Compare is still
      // drawn muted when nothing can run it.
      if (compare)
        compare = Op([run_compare = *compare](EditorApp& ed, ui::Window& w, ui::Context<EditorApp>& c) {
          run_compare(ed, w, c);
          // The focus is set after the command, so the editor's own handle holds it at the end and
          // not the button that was pressed.
          ed.focus_handle.focus(w);
        });
      left = std::move(left).child(
          external_action(e, cx, "status:external-compare", "Compare", p[Slot::accent], p, std::move(compare)));
    }
    if (offer.clean_merge)
      left = std::move(left).child(external_action(e, cx, "status:external-merge", "Apply clean merge",
                                                   p[Slot::accent], p,
                                                   hook_op(app, &EditorAppHooks::apply_version_merge)));
  }
  // The dot goes with the message, so no separator is left standing alone. The message may shrink
  // to nothing and is cut with an ellipsis, which leaves the space to the name.
  if (message_shown)
    left = std::move(left)
               .child(ui::div().flex_none().text_size(p.text_sizes[4]).text_color(p[Slot::border]).child("·"))
               .child(ui::div()
                          .id("status:message")
                          .min_w(ui::px(0))
                          .overflow_hidden()
                          .whitespace_nowrap()
                          .text_ellipsis()
                          .text_size(p.text_sizes[4])
                          .text_color(kind_color(e.status_kind, p))
                          .child(e.status_message));
  if (offer.notice) {
    std::optional<Op> save_copy;
    // This hook takes two extra flags and so does not fit hook_op. The same rule is spelled out by
    // hand: looked up now to decide whether the button is live, and again when it runs.
    if (auto* h = app.try_global<EditorAppHooks>(); h && h->show_save_as_dialog)
      save_copy = Op([](EditorApp& ed, ui::Window& w, ui::Context<EditorApp>& c) {
        // The notice is set and the redraw requested before the dialog is asked for, so the
        // message is already in place while the user picks a file name.
        ed.set_status(kSaveCopyNotice, nuv::editor_app::StatusKind::Warning);
        c.notify();
        if (auto* hooks = c.app().try_global<EditorAppHooks>(); hooks && hooks->show_save_as_dialog)
          hooks->show_save_as_dialog(ed, false, false, w, c);
      });
    left = std::move(left)
               .child(external_action(e, cx, "status:external-keep-local", "Keep local", p[Slot::text], p,
                                      hook_op(app, &EditorAppHooks::keep_local_version)))
               .child(external_action(e, cx, "status:external-save-copy", "Save copy", p[Slot::accent], p,
                                      std::move(save_copy)));
    // Loading the disk version is offered just when the file differs and the editor has no unsaved
    // edits. With unsaved edits the notice offers Keep local and Save copy.
    if (!unsaved && offer.disk_differs)
      left = std::move(left).child(external_action(e, cx, "status:external-load-disk", "Load disk", p[Slot::accent],
                                                   p, hook_op(app, &EditorAppHooks::load_disk_version)));
  }
  // This side does not shrink, so in a narrow bar the left side gives up the space. The theme
  // button shows the theme it would switch to and is never drawn pressed; the focus-mode button is
  // drawn pressed while the mode is on.
  auto right = ui::div()
                   .id("status:right")
                   .flex_row()
                   .flex_none()
                   .items_center()
                   .gap(ui::px(4))
                   .child(render_zoom_control(e, window, cx, p))
                   .child(icon_toggle("status:theme-toggle",
                                      e.dark_appearance ? "icons/material/light_mode.svg" : "icons/material/dark_mode.svg",
                                      e.dark_appearance ? "Switch to light theme" : "Switch to dark theme", false, p,
                                      weak, [](EditorApp& ed, ui::Window&, ui::Context<EditorApp>& c) { toggle_theme(ed, c); }))
                   .child(icon_toggle("status:focus-mode", "icons/material/center_focus_strong.svg",
                                      "Focus Mode (Cmd/Ctrl+Shift+F)", e.focus_mode, p, weak,
                                      [](EditorApp& ed, ui::Window& w, ui::Context<EditorApp>& c) {
                                        // The hook is looked up at the click. The button is drawn
                                        // the same with or without it, and without it the click
                                        // has no effect.
                                        if (auto* h = c.app().try_global<nuv::editor_app::EditorAppHooks>();
                                            h && h->toggle_focus_mode)
                                          h->toggle_focus_mode(ed, w, c);
                                      }));
  return ui::div()
      .id("status-bar")
      .flex_row()
      .flex_none()
      .items_center()
      .justify_between()
      .bg(p[Slot::status_bg])
      .py(ui::px(6))
      .px_(ui::px(16))
      .gap(ui::px(12))
      .font_family(p.font_family)
      .child(std::move(left))
      .child(std::move(right));
}

// Draws a ruler as wide as the page on screen, with shaded margins, ticks and a marker at each
// margin. A press on a marker starts a drag, moves over the bar pass their event on, and a release
// ends it. The margin being dragged is kept in the page views' state, not here, so the drag
// survives the redraws it causes.
ui::AnyElement render_page_ruler(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx,
                                 const InterfacePalette& p) {
  (void)window;
  auto weak = cx.weak_entity();
  // Flow and the other modes scale by the zoom alone; Pages also applies the physical page scale
  // and the user's correction. With zoom 1.5, page scale 1.2 and correction 1.0 that is 1.8 in
  // Pages and 1.5 elsewhere. The ruler has to use the scale of the page, or its markers would not
  // line up with the text.
  const float scale = e.zoom * (e.view_mode == ViewMode::Pages ? e.physical_page_scale * e.page_scale_adjustment : 1.0f);
  const float width = page_width_for_paper(e.paper_size, e.custom_paper_width);
  const auto [lm, rm] = page_margins(e.margin_preset, e.custom_margins);
  // Capitals are screen pixels, the lower-case values unscaled page units. A 720 wide page with
  // margins of 80 at scale 1.5 gives W = 1080 and L = R = 120, which leaves 840 for the text band.
  const float W = width * scale, L = lm * scale, R = rm * scale;
  auto bar = ui::div()
                 .id("page-ruler")
                 .relative()
                 .flex_none()
                 .w(ui::px(W))
                 .h(ui::px(24))
                 .bg(p[Slot::sidebar_bg])
                 .border_t(1)
                 .border_l(1)
                 .border_r(1)
                 .border_color(p[Slot::border])
                 .corners(ui::Corners{4, 4, 0, 0})
                 .on_mouse_move([weak](const ui::MouseMoveEvent& ev, ui::Window& w, ui::App& app) {
                   // Passes on each move over the bar, with or without a button held;
                   // set_page_margins_from_ruler gets the whole event to judge by. The event is
                   // captured by reference, so this operation must not be kept beyond the handler,
                   // unlike the ones stored in buttons.
                   run(weak, [&ev](EditorApp& ed, ui::Window&, ui::Context<EditorApp>& c) {
                     editor_app_views::set_page_margins_from_ruler(ed, ev, c);
                   }, w, app);
                 })
                 .on_mouse_up(ui::MouseButton::Left, [weak](const ui::MouseUpEvent&, ui::Window& w, ui::App& app) {
                   run(weak, [](EditorApp& ed, ui::Window&, ui::Context<EditorApp>& c) {
                     editor_app_views::end_margin_drag(ed, c);
                   }, w, app);
                 })
                 .on_mouse_up_out(ui::MouseButton::Left, [weak](const ui::MouseUpEvent&, ui::Window& w, ui::App& app) {
                   // A drag often ends with the pointer off the thin bar. Without this second
                   // handler such a release would go unnoticed and the drag would still count as
                   // active.
                   run(weak, [](EditorApp& ed, ui::Window&, ui::Context<EditorApp>& c) {
                     editor_app_views::end_margin_drag(ed, c);
                   }, w, app);
                 })
                 .child(ui::div().absolute().top(ui::px(0)).bottom(ui::px(0)).left(ui::px(0)).w(ui::px(L)).bg(p[Slot::hover]))
                 .child(ui::div().absolute().top(ui::px(0)).bottom(ui::px(0)).right(ui::px(0)).w(ui::px(R)).bg(p[Slot::hover]))
                 .child(ui::div()
                            .id("page-ruler-text-band")
                            .absolute()
                            .top(ui::px(0))
                            .bottom(ui::px(0))
                            .left(ui::px(L))
                            .right(ui::px(R))
                            .bg(p[Slot::page_bg]))
                 .child(ui::div().absolute().left(ui::px(0)).right(ui::px(0)).bottom(ui::px(0)).h(ui::px(1)).bg(p[Slot::border]));
  // Numbers the ticks so that each has its own element id under the shared name.
  std::size_t n = 0;
  // The ticks are asked for with the unscaled width and the scale, and their x is used as pixels
  // as it stands. Multiplying it by the scale again here would spread them too far.
  for (const RulerTick& t : ruler_ticks(width, scale)) {
    auto tick = ui::div()
                    .id(ui::ElementId("page-ruler-tick", n++))
                    .absolute()
                    .left(ui::px(t.x))
                    .bottom(ui::px(0))
                    .w(ui::px(1))
                    .h(ui::px(t.height))
                    .bg(p[Slot::text_muted]);
    // Just some ticks carry a number. It is placed against the tick itself, starting 8 px to its
    // left and 10 px above the bottom, so it moves along with the tick.
    if (t.label)
      tick = std::move(tick).child(ui::div()
                                       .absolute()
                                       .bottom(ui::px(10))
                                       .left(ui::px(-8))
                                       .text_size(p.text_sizes[0])
                                       .text_color(p[Slot::text_muted])
                                       .whitespace_nowrap()
                                       .child(std::to_string(*t.label)));
    bar = std::move(bar).child(std::move(tick));
  }
  using editor_app_views::MarginHandle;
  // Both markers share one description and differ in id, side and the edge they are placed from.
  // They are added after bands and ticks, so they lie on top and get the press.
  for (MarginHandle side : {MarginHandle::Left, MarginHandle::Right}) {
    auto marker = ui::div()
                      .id(side == MarginHandle::Left ? "page-ruler-left-marker" : "page-ruler-right-marker")
                      .absolute()
                      .top(ui::px(0))
                      .w(ui::px(16))
                      .h(ui::px(20))
                      .flex_row()
                      .items_start()
                      .justify_center()
                      .cursor(ui::CursorStyle::ResizeLeftRight)
                      .text_size(p.text_sizes[2])
                      .text_color(p[Slot::accent])
                      .child("▼")
                      .on_mouse_down(ui::MouseButton::Left,
                                     [weak, side](const ui::MouseDownEvent& ev, ui::Window& w, ui::App& app) {
                                       // The pointer's x at the press is handed over as the start
                                       // of the drag. The references captured here are good for
                                       // the length of the handler, so nothing may store this
                                       // operation.
                                       run(weak, [&](EditorApp& ed, ui::Window&, ui::Context<EditorApp>& c) {
                                         editor_app_views::begin_margin_drag(ed, side, ev.position.x, c);
                                       }, w, app);
                                       // Keeps the press on the marker from also reaching handlers
                                       // around it.
                                       app.stop_propagation();
                                     });
    // The marker is 16 px wide, so 8 px are taken off to centre its tip on the margin's edge. With
    // L = 80 it spans 72 to 88. The right marker is measured from the right edge, which is why R
    // needs no subtraction from W.
    marker = side == MarginHandle::Left ? std::move(marker).left(ui::px(L - 8)) : std::move(marker).right(ui::px(R - 8));
    bar = std::move(bar).child(std::move(marker));
  }
  return bar;
}

}  // namespace editor_app_chrome
