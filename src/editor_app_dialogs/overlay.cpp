// The per-window dialog store, the shared modal shape, the overlay drawn over
// the window frame and the installation of the module's hooks.
#include "app_ui/app_ui.h"
#include "editor_app_dialogs/modal.h"
#include "editor_app_dialogs/onboarding.h"
#include "editor_app_dialogs/remote_link.h"
#include "editor_app_dialogs/version_compare.h"

namespace editor_app_dialogs {

using namespace detail;
namespace ea = nuv::editor_app;

namespace {

// One global keeps the dialog state of all windows, keyed by window id, so a dialog opened in one
// window does not appear in another.
struct DialogStore {
  std::map<ui::WindowId, DialogState> by_window;
};

ui::Hsla transparent() { return ui::Hsla{0, 0, 0, 0}; }

}  // namespace

// Adds a default state on a window's first lookup. The reference stays valid when other windows
// are added, because std::map does not move its entries.
DialogState& dialog_state(ui::App& app, ui::WindowId window) {
  if (!app.has_global<DialogStore>()) app.set_global(DialogStore{});
  return app.global<DialogStore>().by_window[window];
}

namespace detail {

// Covers the window and keeps the pointer from reaching what lies beneath. A left press on it is
// stopped and does nothing more, so clicking outside a card does not close its dialog.
ui::Div modal_backdrop(std::string id, const InterfacePalette& p) {
  return ui::div()
      .id(std::move(id))
      .absolute()
      .top(ui::px(0))
      .left(ui::px(0))
      .right(ui::px(0))
      .bottom(ui::px(0))
      .size_full()
      .bg(p[Slot::insert_backdrop])
      .text_color(p[Slot::text])
      .text_size(p.text_sizes[4])
      .font_family(p.font_family)
      .flex()
      .items_center()
      .justify_center()
      .occlude()
      .on_mouse_down(ui::MouseButton::Left,
                     [](const ui::MouseDownEvent&, ui::Window&, ui::App& app) { app.stop_propagation(); });
}

// Sets the shape shared by the dialogs; callers add an id and may override values such as the gap.
// At a width of 900 in a window 800 wide, the 95% limit gives 760.
ui::Div modal_card(const InterfacePalette& p, float width) {
  auto card = ui::div()
                  .w(ui::px(width))
                  .max_w(ui::relative(0.95f))
                  .p(ui::px(24))
                  .rounded(10)
                  .bg(p[Slot::insert_dialog_bg])
                  .flex_col()
                  .gap(ui::px(16));
  // Adds the theme's shadows one after another; a theme with none gives a flat card.
  for (const auto& s : p.shadows)
    card = std::move(card).shadow(ui::BoxShadow{s.color, {s.offset_x, s.offset_y}, s.blur_radius, s.spread_radius});
  return card;
}

ui::Div dialog_button(ui::ElementId id, const InterfacePalette& p, bool selected) {
  return app_ui::identified_button(std::move(id), p, selected).flex_none();
}

// Uses the accent colours to stand out from dialog_button. The hover colour is copied out first
// because the callback runs after this call, when the palette reference may no longer be valid.
ui::Div primary_button(ui::ElementId id, const InterfacePalette& p) {
  const ui::Hsla hover = p[Slot::accent_hover];
  return app_ui::styled_button(p, false)
      .id(std::move(id))
      .flex_none()
      .bg(p[Slot::accent])
      .text_color(p[Slot::on_accent])
      .hover([hover](ui::Style& s) { s.background = hover; });
}

// Gives an element the button role and a name, and routes the assistive click through the same
// `run` helper as pointer clicks, so both can share one operation.
ui::Div access_button(ui::Div el, std::string id, std::string label, ui::WeakEntity<EditorApp> weak, Op op) {
  ui::AccessNode node;
  node.role = "button";
  node.name = std::move(label);
  node.identifier = std::move(id);
  return std::move(el).accessibility(std::move(node)).on_access_action(
      {ui::AccessActionKind::Click},
      [weak, op](const ui::AccessAction&, ui::Window& w, ui::App& app) { run(weak, op, w, app); });
}

}  // namespace detail

// Draws at most one dialog. The order is the priority: onboarding hides an open print dialog,
// which hides the link dialog, with diagram export last. Nothing is closed by being hidden, so the
// next one appears once the one above it is gone.
std::optional<ui::AnyElement> render_dialog_overlay(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx,
                                                    const InterfacePalette& p) {
  if (onboarding(e, cx.app())) return render_onboarding(e, window, cx, p);
  if (auto print = render_print_dialog(e, window, cx, p)) return print;
  if (auto link = render_open_link_dialog(e, window, cx, p)) return link;
  DialogState& st = dialog_state(cx.app(), e.window_id);
  if (st.diagram_export) {
    // Drawing from a copy keeps the values steady even if the stored dialog is cleared during the
    // call.
    const DiagramExportDialog copy = *st.diagram_export;
    return ui::AnyElement(render_diagram_export_dialog(e, copy, window, cx, p));
  }
  return std::nullopt;
}

// Meant to run once per application: it wraps the render_frame and key hooks it finds, so a second
// run would wrap its own and draw the overlay twice. The open-link hook is installed only if the
// remote documents service is already present with its open_link set, so that service has to come
// first.
void install_dialogs(ui::App& app) {
  if (!app.has_global<ea::EditorAppHooks>()) app.set_global(ea::EditorAppHooks{});
  if (!app.has_global<UpdateController>()) app.set_global(UpdateController{});
  auto& h = app.global<ea::EditorAppHooks>();
  h.close_onboarding = [](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
    close_onboarding(e, false, w, cx);
  };
  // Returns true if the dialog is still open, which happens when the save failed. Unlike Skip,
  // this saves the current choices. A second attempt finds the error and closes without saving, so
  // the result is then false.
  h.settle_onboarding_before_close = [](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
    auto& slot = onboarding(e, cx.app());
    if (!slot) return false;
    if (slot->error) close_onboarding(e, false, w, cx);
    else save_onboarding_choices(e, true, w, cx);
    return onboarding(e, cx.app()).has_value();
  };
  // The overlays and banners wrap the frame the chrome draws.
  auto previous = h.render_frame;
  // Builds the frame from the inside out: the compare view may replace the canvas, the update
  // banner goes above it, the earlier hook draws its frame around both, and the dialog overlay
  // comes last, on top.
  h.render_frame = [previous](EditorApp& e, ui::AnyElement canvas, ui::Window& w, ui::Context<EditorApp>& cx) {
    const InterfacePalette p = theme::palette_for(e.dark_appearance);
    // The first-run offer, once the window's start-up step has run.
    if (e.onboarding_check_armed && e.startup_complete) {
      // Opening is put off to the next frame so that the dialog state does not change in the
      // middle of drawing. If several frames queue the call, the first to run clears the armed
      // flag and the rest return at once.
      auto weak = cx.weak_entity();
      w.on_next_frame([weak](ui::Window& win, ui::App& app) {
        weak.update(app, [&](EditorApp& ed, ui::Context<EditorApp>& c) { show_onboarding_on_first_run(ed, win, c); });
      });
    }
    // The compare view takes the document canvas's place while it is open.
    if (version_compare(e, cx.app())) canvas = render_version_compare(e, w, cx, p);
    auto update = render_update_banner(e, w, cx, p);
    if (update) {
      auto column = ui::div().id("document-with-banners").flex_col().flex_1().min_h(ui::px(0)).size_full();
      column = std::move(column).child(std::move(*update));
      canvas = std::move(column).child(ui::div().flex_col().flex_1().min_h(ui::px(0)).w_full().child(std::move(canvas)));
    }
    // With no earlier hook, the canvas is placed in a plain column that fills the window.
    ui::AnyElement frame = previous ? previous(e, std::move(canvas), w, cx)
                                    : ui::AnyElement(ui::div().flex_col().size_full().child(std::move(canvas)));
    auto overlay = render_dialog_overlay(e, w, cx, p);
    // Without a dialog the frame is returned as it is, with no extra layer around it.
    if (!overlay) return frame;
    return ui::AnyElement(ui::div()
                              .id("dialog-layer")
                              .relative()
                              .flex_col()
                              .size_full()
                              .bg(transparent())
                              .child(std::move(frame))
                              .child(std::move(*overlay)));
  };
  // The repository source of a snapshot, directly below the toolbars.
  h.render_toolbar_banner = [](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
    return render_remote_source_banner(e, w, cx, theme::palette_for(e.dark_appearance));
  };
  h.export_diagram = [](EditorApp& e, std::size_t block, std::uint8_t format, ui::Window& w,
                        ui::Context<EditorApp>& cx) { open_diagram_export_dialog(e, block, format, w, cx); };
  h.compare_versions = [](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
    open_version_compare(e, w, cx);
  };
  // The message belongs to the open compare view and is dropped if there is none.
  h.show_version_compare_error = [](EditorApp& e, ui::App& a, std::string error) {
    if (auto& view = version_compare(e, a)) view->warning = std::move(error);
  };
  h.open_onboarding = [](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { open_onboarding(e, false, w, cx); };
  // The earlier key hook is kept and still gets the keys while onboarding is closed; while it is
  // open, the dialog alone handles them.
  auto keys = h.handle_onboarding_key;
  h.handle_onboarding_key = [keys](EditorApp& e, const ui::KeyDownEvent& event, ui::Window& w,
                                   ui::Context<EditorApp>& cx) {
    if (onboarding(e, cx.app())) handle_onboarding_key(e, event, w, cx);
    else if (keys) keys(e, event, w, cx);
  };
  // The open-link dialog, once the remote documents service can load links.
  if (const auto* remote = app.try_global<RemoteDocumentService>(); remote && remote->open_link)
    h.show_open_link_dialog = [](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      show_open_link_dialog(e, w, cx);
    };
  using nuv::editor_app::StatusKind;
  // The guide opens in a window of its own, so the outcome is reported in the status line of the
  // window that asked, including the reason if opening failed.
  h.open_user_guide = [](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
    if (auto opened = open_help_window(cx.app(), e.dark_appearance))
      e.set_status(kHelpOpened, StatusKind::Success);
    else
      e.set_status(std::string(kHelpCouldNotOpen) + opened.error(), StatusKind::Failure);
    cx.notify();
  };
  h.open_about = [](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
    if (auto opened = open_about_window(cx.app(), e.dark_appearance))
      e.set_status(kAboutOpened, StatusKind::Neutral);
    else
      e.set_status(std::string(kAboutCouldNotOpen) + opened.error(), StatusKind::Failure);
    cx.notify();
  };
}

}  // namespace editor_app_dialogs
