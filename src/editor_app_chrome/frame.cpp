// The window around the document canvas, and the hooks the chrome installs.
#include "editor_app_chrome/chrome.h"
#include "editor_app_chrome/view_util.h"
#include "editor_app_commands/commands.h"

namespace editor_app_chrome {

using namespace detail;
namespace ea = nuv::editor_app;

// Lays out one window around the document canvas and registers the chrome's functions as
// application-wide hooks. render_frame stacks the title bar, the toolbar and its banner, then a
// row of sidebar and main column, and reads the editor's flags to decide which of them appear. An
// open window menu adds its overlay last. install_chrome makes all this reachable: code that calls
// the hooks in EditorAppHooks is forwarded to the functions of this namespace.
ui::AnyElement render_frame(EditorApp& e, ui::AnyElement canvas, ui::Window& window, ui::Context<EditorApp>& cx) {
  const InterfacePalette& p = theme::palette_for(e.dark_appearance);
  // A message of blanks alone counts as none. In focus mode this flag is the one thing that brings
  // the status bar back, so a warning or an error is still seen.
  const bool message_shown = status_kind_shown(e.status_kind) &&
                             e.status_message.find_first_not_of(" \t\r\n") != std::string::npos;
  auto column = ui::div()
                    .id("main-column")
                    .flex_col()
                    .flex_1()
                    .min_w(ui::px(0))
                    .h_full()
                    .child(ui::div().id("canvas-host").flex_col().flex_1().min_h(ui::px(0)).w_full().child(std::move(canvas)));
  // While the diagram editor is open the body holds only its panel.
  if (!e.diagram_editor_open && (!e.focus_mode || message_shown))
    column = std::move(column).child(render_status_bar(e, has_unsaved_changes(e, cx.app()), window, cx, p));
  auto body = ui::div().id("window-body").flex_row().flex_1().min_h(ui::px(0)).w_full();
  if (!e.diagram_editor_open)
    if (auto sidebar = render_left_sidebar(e, window, cx, p)) body = std::move(body).child(std::move(*sidebar));
  body = std::move(body).child(std::move(column));
  auto weak = cx.weak_entity();
  auto frame = ui::div()
                   .id("editor-frame")
                   .relative()
                   .size_full()
                   .flex_col()
                   .bg(p[Slot::bg])
                   .text_color(p[Slot::text])
                   .font_family(p.font_family)
                   .child(render_title_bar(e, window, cx, p));
  // The toolbar, except in focus mode, while versions are compared and while
  // a diagram is edited, and
  // the banner below it.
  if (auto* hooks = cx.app().try_global<ea::EditorAppHooks>()) {
    if (hooks->render_toolbar && !e.focus_mode && !e.version_compare_open && !e.diagram_editor_open)
      frame = std::move(frame).child(hooks->render_toolbar(e, window, cx));
    // The banner, unlike the toolbar, is asked for in every mode; its hook returns nothing when
    // there is none to show.
    if (hooks->render_toolbar_banner)
      if (auto banner = hooks->render_toolbar_banner(e, window, cx)) frame = std::move(frame).child(std::move(*banner));
  }
  frame = std::move(frame).child(std::move(body));
  if (e.title_menu_state[0] != std::uint8_t(WindowMenu::None))
    frame = std::move(frame)
                .on_mouse_up(ui::MouseButton::Left,
                             [weak](const ui::MouseUpEvent&, ui::Window& w, ui::App& app) {
                               run(weak, [](EditorApp& ed, ui::Window& ww, ui::Context<EditorApp>& c) {
                                 // The menu may have been closed since this frame was built, so
                                 // its state is read again when the mouse button goes up.
                                 if (ed.title_menu_state[0] != std::uint8_t(WindowMenu::None)) close_window_menus(ed, ww, c);
                               }, w, app);
                             })
                .children(render_menu_overlay(e, window, cx, p));
  return frame;
}

void install_chrome(ui::App& app) {
  // Hooks installed earlier by other subsystems are kept: the global is created only when absent,
  // and after that single members are set.
  if (!app.has_global<ea::EditorAppHooks>()) app.set_global(ea::EditorAppHooks{});
  auto& h = app.global<ea::EditorAppHooks>();
  h.render_frame = [](EditorApp& e, ui::AnyElement canvas, ui::Window& w, ui::Context<EditorApp>& cx) {
    return render_frame(e, std::move(canvas), w, cx);
  };
  h.render_page_ruler = [](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
    return render_page_ruler(e, w, cx, theme::palette_for(e.dark_appearance));
  };
  h.open_find = [](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { open_find(e, w, cx); };
  h.find_next = [](EditorApp& e, bool backward, ui::Window& w, ui::Context<EditorApp>& cx) {
    find_next(e, backward, w, cx);
  };
  h.zoom_in = [](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) { zoom_in(e, cx); };
  h.zoom_out = [](EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) { zoom_out(e, cx); };
  // A handler already present wins here, while the hooks above are overwritten, so the order of
  // installation matters.
  if (!h.request_edit_unlock) h.request_edit_unlock = editor_app_commands::request_edit_unlock;
}

}  // namespace editor_app_chrome
