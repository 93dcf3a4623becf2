// The title bar: the product mark, the File and Help menu titles, the drag
// region with the document title and the caption buttons; and the menu
// overlay: the dismiss layer, the Help and File popups and the File submenus.
#include <algorithm>
#include <filesystem>

#include "app_state/recent_files.h"
#include "app_ui/app_ui.h"
#include "editor_app_chrome/chrome.h"
#include "editor_app_chrome/view_util.h"
#include "platform/ui/memo.h"

namespace editor_app_chrome {

using namespace detail;
using K = MenuCommand::Kind;

namespace {

// Shared by the bar's own height and by the top offset of the dismiss layer and both menu popups,
// so a change here keeps the overlay starting exactly where the bar ends.
constexpr float kTitleBarHeight = 36;
// The parse result is dereferenced unchecked while statics are initialized, so the literal has to
// stay a valid hex colour.
const ui::Hsla kCloseRed = *theme::parse_hex_color("#C42B1C");
const ui::Hsla kWhite{0, 0, 1, 1};

// Two layers of the same 10% black, shifted 4 and 2 down, which together give the popups a soft
// lower edge.
std::vector<ui::BoxShadow> menu_shadows() {
  const ui::Hsla shade{0, 0, 0, 0.1f};
  return {ui::BoxShadow{shade, {0, 4}, 6, -1}, ui::BoxShadow{shade, {0, 2}, 4, -2}};
}

ui::Div with_shadows(ui::Div el) {
  for (const auto& s : menu_shadows()) el = std::move(el).shadow(s);
  return el;
}

// Returns a bare handle; the caller adds size, colours and content. The brand and the title region
// both use it, so either one moves the window.
ui::Div drag_handle(std::string id, ui::WeakEntity<EditorApp> weak) {
  (void)weak;
  return ui::div().id(std::move(id)).on_mouse_down(
      ui::MouseButton::Left, [](const ui::MouseDownEvent& ev, ui::Window& w, ui::App& app) {
        // The count is tested per press: the first press of a double click has already gone to
        // start_system_move, and the second, with a count of 2, toggles maximize instead.
        if (ev.click_count == 2) w.toggle_maximize();
        else w.start_system_move();
        app.stop_propagation();
      });
}

// The id doubles as the group name, so it has to be unique in the window. The action hangs on the
// left release through act_on_release, not on the press.
ui::AnyElement caption_button(std::string id, std::string icon, std::string tooltip, CaptionButton kind,
                              const InterfacePalette& p, ui::WeakEntity<EditorApp> weak) {
  const bool close = kind == CaptionButton::Close;
  const ui::Hsla hover = close ? kCloseRed : p[Slot::hover];
  auto el = ui::div()
                .id(id)
                .group(id)
                .flex()
                .flex_none()
                .items_center()
                .justify_center()
                .w(ui::px(46))
                .h(ui::px(32))
                .text_color(p[Slot::text])
                .hover([hover, close](ui::Style& s) {
                  s.background = hover;
                  // The other two buttons change just their background on hover; the close button
                  // also turns its text colour white to stay legible on the red.
                  if (close) s.text.color = kWhite;
                })
                .child(ui::svg(std::move(icon)).size(ui::px(10)));
  el = app_ui::tooltip_text(std::move(el), p, tooltip);
  return act_on_release(std::move(el), weak, [kind](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
    // Comes before the switch so that no menu is left open when the window is minimized, resized
    // or asked to close.
    close_window_menus(e, w, cx);
    switch (kind) {
      case CaptionButton::Minimize: w.minimize(); break;
      case CaptionButton::MaximizeRestore: w.toggle_maximize(); break;
      case CaptionButton::Close: w.request_close(); break;
    }
  });
}

// The window has no system title bar, so its caption buttons are the only
// ones the user has: they stay in their place in the bar but are drawn, and
// take the pointer, above a dialog's full-window backdrop.
ui::AnyElement above_dialogs(ui::AnyElement button) { return ui::deferred(std::move(button)); }

// One op serves both Enter or Space and the left release, so keyboard and pointer cannot drift
// apart. Unlike act_on_release, the press here calls prevent_default and is not stopped; the
// release is what runs the op and stops.
ui::AnyElement menu_title(EditorApp& e, ui::Context<EditorApp>& cx, const InterfacePalette& p, WindowMenu menu,
                          std::string label) {
  // title_menu_state has two levels: element 0 holds the open WindowMenu and element 1 the open
  // FileSubmenu.
  const bool open = e.title_menu_state[0] == std::uint8_t(menu);
  const std::string id = menu == WindowMenu::File ? "windows-menu-file" : "windows-menu-help";
  auto weak = cx.weak_entity();
  Op op = [menu](EditorApp& ed, ui::Window& w, ui::Context<EditorApp>& c) { toggle_window_menu(ed, menu, w, c); };
  const ui::Hsla hover = p[Slot::hover];
  auto el = ui::div()
                .id(id)
                .cursor(ui::CursorStyle::PointingHand)
                .py(ui::px(5))
                .px_(ui::px(8))
                .rounded(5)
                .font_weight(open ? 600 : 400)
                .text_color(open ? p[Slot::selected_text] : p[Slot::text])
                .bg(open ? p[Slot::selected_bg] : kTransparent)
                .hover([hover](ui::Style& s) { s.background = hover; })
                .focus_style([hover](ui::Style& s) { s.background = hover; })
                .child(std::move(label));
  // The handle is looked up by id, so each rebuild of the bar gets the same one and a focused
  // title keeps its focus.
  el = act_on_keys(std::move(el), control_focus(e, cx, id), weak, op);
  return std::move(el)
      .on_mouse_down(ui::MouseButton::Left,
                     [](const ui::MouseDownEvent&, ui::Window&, ui::App& app) { app.prevent_default(); })
      .on_mouse_up(ui::MouseButton::Left, [weak, op](const ui::MouseUpEvent&, ui::Window& w, ui::App& app) {
        run(weak, op, w, app);
        app.stop_propagation();
      });
}

// These kinds belong to rows of the File popup itself. The recent, import and export kinds must
// stay out of the list: their rows lie inside a submenu, and hovering one would close the popup
// under the pointer.
bool closes_submenu(K k) {
  return k == K::New || k == K::Open || k == K::OpenLink || k == K::Save || k == K::SaveAs || k == K::SaveAsNuv ||
         k == K::Rename || k == K::Print;
}

// Common base of menu_row and submenu_row. Hover and focus paint the same background, so a row
// reached by the arrow keys looks like one under the pointer.
ui::Div row_frame(const InterfacePalette& p) {
  const ui::Hsla hover = p[Slot::hover];
  return ui::div()
      .w_full()
      .flex_none()
      .flex_row()
      .items_center()
      .cursor(ui::CursorStyle::PointingHand)
      .py(ui::px(7))
      .px_(ui::px(12))
      .rounded(5)
      .text_color(p[Slot::text])
      .hover([hover](ui::Style& s) { s.background = hover; })
      .focus_style([hover](ui::Style& s) { s.background = hover; });
}

// Three inputs lead to one op: the accessibility click, Enter or Space with the focus on the row,
// and the left release. The id names the element, the accessibility node and the focus handle, so
// two rows in a window must not share one.
ui::AnyElement menu_row(EditorApp& e, ui::Context<EditorApp>& cx, std::string id, std::string label,
                        const InterfacePalette& p, MenuCommand command) {
  auto weak = cx.weak_entity();
  // Read once while the row is built, and it affects just the text colour. The listeners are
  // attached either way, so run_menu_command also receives commands that were drawn as muted.
  const bool available = menu_command_available(command, cx.app());
  const K kind = command.kind;
  // The command is captured by value because a recent file's row carries its path, and the list it
  // was read from is gone by the time the row is activated.
  Op op = [command](EditorApp& ed, ui::Window& w, ui::Context<EditorApp>& c) { run_menu_command(ed, command, w, c); };
  auto el = row_frame(p).id(id).child(
      ui::div().w_full().min_w(ui::px(0)).overflow_hidden().whitespace_nowrap().text_ellipsis().child(label));
  if (!available) el = std::move(el).text_color(p[Slot::text_muted]);
  el = access_button(std::move(el), id, label, std::nullopt, weak, op);
  el = act_on_keys(std::move(el), control_focus(e, cx, id), weak, op);
  el = act_on_release(std::move(el), weak, op);
  return std::move(el).on_hover([weak, kind](bool hovered, ui::Window&, ui::App& app) {
    // Leaving a row does nothing; a submenu closes when the pointer enters a sibling row, so
    // crossing the gap towards the submenu does not lose it.
    if (!hovered || !closes_submenu(kind)) return;
    weak.update(app, [&](EditorApp& ed, ui::Context<EditorApp>& c) {
      // With no submenu open there is nothing to change, and returning here avoids a notify for
      // every row the pointer passes over.
      if (ed.title_menu_state[1] == std::uint8_t(FileSubmenu::None)) return;
      ed.title_menu_state[1] = std::uint8_t(FileSubmenu::None);
      c.notify();
    });
  });
}

ui::AnyElement separator(const InterfacePalette& p) {
  return ui::div().w_full().h(ui::px(1)).my(ui::px(4)).flex_none().bg(p[Slot::border]);
}

// Down and Up move the focus; each is stopped.
void move_focus_keys(const ui::KeyDownEvent& k, ui::Window& w, ui::App& app) {
  // Other keys are left unstopped, so handlers further out still get them.
  if (k.keystroke.key == "down") {
    w.focus_next();
    app.stop_propagation();
  } else if (k.keystroke.key == "up") {
    w.focus_prev();
    app.stop_propagation();
  }
}

// Builds the rows for one submenu, then the popup around them. The popup is a child of its trigger
// row, so its offsets count from that row and its events can bubble into the row's listeners; the
// handlers below stop those that must not.
ui::AnyElement submenu_popup(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx, FileSubmenu which,
                             const std::string& row_id, const InterfacePalette& p) {
  auto weak = cx.weak_entity();
  std::vector<ui::AnyElement> rows;
  if (which == FileSubmenu::Recent) {
    std::vector<std::string> recent;
    // Runs on each build of the open Recent popup, so the list follows the stored one. Without a
    // path for the list, recent stays empty and the placeholder is shown.
    if (auto list = app_state::recent_files_path()) recent = app_state::read_recent_files(*list);
    // The placeholder is a plain div with no focus handle and no action, so the arrow keys have
    // nothing to land on and a click does nothing.
    if (recent.empty())
      rows.push_back(ui::div().py(ui::px(7)).px_(ui::px(12)).text_color(p[Slot::text_muted]).child("No recent documents"));
    for (const auto& path : recent) {
      const std::string shown = app_ui::display_path(path);
      std::string name = std::filesystem::path(shown).filename().string();
      // A path that ends in a separator has no filename: "notes/a.md" is labelled "a.md", but
      // "notes/" gives an empty name and is shown whole.
      if (name.empty()) name = shown;
      // The id holds the whole displayed path, so two files called "a.md" in different folders
      // keep separate focus handles. The command carries the stored path, not the displayed one.
      rows.push_back(menu_row(e, cx, "windows-file-recent:" + shown, name, p, {K::OpenRecent, path}));
    }
  } else if (which == FileSubmenu::Import) {
    rows.push_back(menu_row(e, cx, "windows-file-import-word", "Word Document…", p, {K::ImportWord, {}}));
  } else {
    // The first string becomes the end of the row's id, as in windows-file-export-html, and the
    // array order is the order on screen.
    const std::pair<const char*, std::pair<const char*, K>> items[] = {
        {"html", {"HTML…", K::ExportHtml}}, {"pdf", {"PDF…", K::ExportPdf}},
        {"rtf", {"RTF…", K::ExportRtf}},    {"docx", {"DOCX…", K::ExportDocx}},
        {"package", {"NUV Package…", K::ExportPackage}}, {"epub", {"EPUB…", K::ExportEpub}}};
    for (const auto& [key, item] : items)
      rows.push_back(menu_row(e, cx, std::string("windows-file-export-") + key, item.first, p, {item.second, {}}));
  }
  const ui::Size vp = window.viewport_size();
  // The submenu's number is also the index of its trigger row in menu_bar_focus, which the key
  // handler uses to give the focus back.
  const std::uint8_t trigger = std::uint8_t(which);
  // Left 268 is the File popup's width of 280 less 5 of padding and 1 of border on each side, so
  // the submenu starts at the row's right edge. The height is capped by the window: 400 high
  // allows 352, while 600 would allow 552 and is held to 540. Presses and releases stop here
  // because the trigger row around the popup would otherwise act on a click in its padding.
  auto popup = with_shadows(ui::div())
                   .id(row_id + ":popup")
                   .absolute()
                   .left(ui::px(268))
                   .top(ui::px(-5))
                   .w(ui::px(300))
                   .max_w(ui::px(std::max(0.0f, vp.width - 16)))
                   .max_h(ui::px(std::clamp(vp.height - 48, 0.0f, 540.0f)))
                   .overflow_y_scroll()
                   .flex_col()
                   .p(ui::px(5))
                   .rounded(8)
                   .border(1)
                   .border_color(p[Slot::border])
                   .bg(p[Slot::sidebar_bg])
                   .track_focus(e.submenu_focus)
                   .on_mouse_down(ui::MouseButton::Left,
                                  [](const ui::MouseDownEvent&, ui::Window&, ui::App& app) { app.stop_propagation(); })
                   .on_mouse_up(ui::MouseButton::Left,
                                [](const ui::MouseUpEvent&, ui::Window&, ui::App& app) { app.stop_propagation(); })
                   .on_key_down([weak, trigger](const ui::KeyDownEvent& k, ui::Window& w, ui::App& app) {
                     const std::string& key = k.keystroke.key;
                     // Closes this level alone and moves the focus back to the trigger row, so
                     // arrow navigation carries on from where the submenu was opened.
                     if (key == "left" || key == "escape") {
                       weak.update(app, [&](EditorApp& ed, ui::Context<EditorApp>& c) {
                         ed.title_menu_state[1] = std::uint8_t(FileSubmenu::None);
                         ed.menu_bar_focus[trigger].focus(w);
                         c.notify();
                       });
                       // Needed because element 1 is already None by now: if the File popup's
                       // handler saw the same Escape, it would find no submenu open and close the
                       // whole menu.
                       app.stop_propagation();
                       return;
                     }
                     move_focus_keys(k, w, app);
                   })
                   .children(std::move(rows));
  return ui::deferred(std::move(popup), 2);
}

// Draws the trigger row and, while its submenu is the open one, hangs the popup on it as a child.
// The row is relative so that the popup is placed against it.
ui::AnyElement submenu_row(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx, FileSubmenu which,
                           const InterfacePalette& p) {
  static constexpr const char* kIds[] = {"windows-file-recent-submenu", "windows-file-import-submenu",
                                         "windows-file-export-submenu"};
  static constexpr const char* kLabels[] = {"Recent", "Import", "Export"};
  // One index serves the ids, the labels and menu_bar_focus, so Recent, Import and Export must be
  // numbered 0, 1 and 2 in this order. None is not a valid argument.
  const std::size_t ix = std::size_t(which);
  const std::string id = kIds[ix];
  const bool open = e.title_menu_state[1] == std::uint8_t(which);
  auto weak = cx.weak_entity();
  // Keys and clicks open with the flag true; the hover listener below passes false for the same
  // call.
  Op open_focused = [which](EditorApp& ed, ui::Window& w, ui::Context<EditorApp>& c) {
    open_file_submenu(ed, which, true, w, c);
  };
  auto el = row_frame(p).id(id).relative().justify_between();
  if (open) el = std::move(el).bg(p[Slot::hover]);
  el = std::move(el)
           .child(ui::div().child(kLabels[ix]))
           .child(ui::div().text_color(p[Slot::text_muted]).child("›"))
           .track_focus(e.menu_bar_focus[ix])
           .on_key_down([weak, open_focused, focus = e.menu_bar_focus[ix]](const ui::KeyDownEvent& k, ui::Window& w,
                                                                          ui::App& app) {
             // Keys pressed in the open popup bubble through this row. Without the check, Enter on
             // a submenu item could open the submenu again instead of being left to that item.
             if (!focus.is_focused(w)) return;
             if (!activates(k) && k.keystroke.key != "right") return;
             run(weak, open_focused, w, app);
             app.stop_propagation();
           })
           .on_hover([weak, which](bool hovered, ui::Window& w, ui::App& app) {
             if (!hovered) return;
             weak.update(app, [&](EditorApp& ed, ui::Context<EditorApp>& c) {
               // Entering the row of a submenu that is already open changes nothing, so one opened
               // by key or click is not opened anew with the flag false.
               if (ed.title_menu_state[1] != std::uint8_t(which)) open_file_submenu(ed, which, false, w, c);
             });
           });
  el = act_on_release(std::move(el), weak, open_focused);
  if (open) el = std::move(el).child(submenu_popup(e, window, cx, which, id, p));
  return el;
}

}  // namespace

// The handles live in one app-wide map keyed by window and id, so the same control in two windows
// gets two handles. The map is created on first use.
ui::FocusHandle detail::control_focus(EditorApp& e, ui::Context<EditorApp>& cx, const std::string& id) {
  struct Handles {
    std::map<std::pair<ui::WindowId, std::string>, ui::FocusHandle> by_id;
  };
  ui::App& app = cx.app();
  if (!app.has_global<Handles>()) app.set_global(Handles{});
  auto& slot = app.global<Handles>().by_id[{e.window_id, id}];
  // Looking up a new key inserts an empty handle, which is filled here once; later calls return
  // the stored one, and that is what carries focus across rebuilds.
  if (!slot) slot = cx.focus_handle().tab_index(0).tab_stop(true);
  return slot;
}

namespace {

// Everything the title bar is drawn from: it is built again only when it
// changes (not on every keystroke in the text).
struct TitleBarInputs {
  std::string title;
  bool maximized = false;
  std::uint8_t open_menu = 0;
  // Compared by address, not by content, so the bar is rebuilt when a different palette object is
  // passed.
  const InterfacePalette* palette = nullptr;
  bool operator==(const TitleBarInputs&) const = default;
};

// Whatever this draws has to be covered by the inputs, or the memo will keep a stale bar.
// menu_title reads title_menu_state[0] from the editor itself; open_menu is in the inputs so that
// a change to it causes the rebuild.
ui::AnyElement build_title_bar(EditorApp& e, const TitleBarInputs& in, ui::Context<EditorApp>& cx) {
  const InterfacePalette& p = *in.palette;
  auto weak = cx.weak_entity();
  const std::string& title = in.title;
  const bool maximized = in.maximized;
  auto menu_bar = ui::div()
                      .id("windows-app-menu-bar")
                      .flex_row()
                      .items_center()
                      .gap(ui::px(2))
                      .flex_none()
                      .on_key_down([](const ui::KeyDownEvent& k, ui::Window& w, ui::App& app) {
                        // Tab and Shift+Tab are handled and stopped here, so they move between
                        // controls and go no further; other keys pass on.
                        if (k.keystroke.key != "tab") return;
                        if (k.keystroke.modifiers.shift) w.focus_prev();
                        else w.focus_next();
                        app.stop_propagation();
                      })
                      .child(menu_title(e, cx, p, WindowMenu::File, "File"))
                      .child(menu_title(e, cx, p, WindowMenu::Help, "Help"));
  // The drag region takes all the width that the brand, menus and caption buttons leave. Its
  // minimum width of 0, and the title's, let a long title shrink to an ellipsis instead of pushing
  // the buttons out.
  return ui::div()
      .id("windows-titlebar")
      .flex_row()
      .items_center()
      .h(ui::px(kTitleBarHeight))
      .flex_none()
      .pt(ui::px(4))
      .pl(ui::px(12))
      .bg(p[Slot::bg])
      .text_size(p.text_sizes[4])
      .child(drag_handle("windows-titlebar-brand", weak)
                 .w(ui::px(40))
                 .flex_none()
                 .text_color(p[Slot::text_muted])
                 .font_weight(600)
                 .child("NUV"))
      .child(std::move(menu_bar))
      .child(drag_handle("windows-titlebar-drag", weak)
                 .flex_1()
                 .min_w(ui::px(0))
                 .h_full()
                 .flex_row()
                 .items_center()
                 .justify_center()
                 .px_(ui::px(16))
                 .text_color(p[Slot::text_muted])
                 .child(ui::div()
                            .id("windows-titlebar-title")
                            .min_w(ui::px(0))
                            .overflow_hidden()
                            .whitespace_nowrap()
                            .text_ellipsis()
                            .child(title)))
      .child(above_dialogs(caption_button("windows-caption-minimize", "icons/window/minimize.svg", "Minimize",
                                          CaptionButton::Minimize, p, weak)))
      .child(above_dialogs(caption_button("windows-caption-maximize",
                                          maximized ? "icons/window/restore.svg" : "icons/window/maximize.svg",
                                          maximized ? "Restore" : "Maximize", CaptionButton::MaximizeRestore, p,
                                          weak)))
      .child(above_dialogs(
          caption_button("windows-caption-close", "icons/window/close.svg", "Close", CaptionButton::Close, p, weak)));
}

}  // namespace

ui::AnyElement render_title_bar(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx,
                                const InterfacePalette& p) {
  // These are gathered on every render and are cheap compared with the build they can save. The
  // memo keeps the address of p, so the palette must outlive this call.
  TitleBarInputs inputs{window_title(e, cx.app()), window.is_maximized(), e.title_menu_state[0], &p};
  return ui::memo(window, cx.app(), ui::ElementId("title-bar"), std::move(inputs),
                  [weak = cx.weak_entity()](const TitleBarInputs& in, ui::Window&, ui::App& app) {
                    // The builder goes through the weak handle because the memo holds on to it; if
                    // the editor is gone, an empty div stands in for the bar.
                    auto built = weak.update(app, [&](EditorApp& ed, ui::Context<EditorApp>& c) {
                      return build_title_bar(ed, in, c);
                    });
                    return built ? std::move(*built) : ui::AnyElement(ui::div());
                  });
}

// Returns nothing while no menu is open. Otherwise the order matters: the dismiss layer comes
// first and the popup after it, so the popup lies on top and takes the pointer over its own area.
std::vector<ui::AnyElement> render_menu_overlay(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx,
                                                const InterfacePalette& p) {
  std::vector<ui::AnyElement> out;
  const auto menu = WindowMenu(e.title_menu_state[0]);
  if (menu != WindowMenu::File && menu != WindowMenu::Help) return out;
  auto weak = cx.weak_entity();
  // Starts below the title bar, which leaves the menu titles clickable while a menu is open. A
  // left release anywhere else under the bar closes the menus.
  out.push_back(act_on_release(ui::div()
                                   .id("windows-menu-dismiss-layer")
                                   .absolute()
                                   .top(ui::px(kTitleBarHeight))
                                   .right(ui::px(0))
                                   .bottom(ui::px(0))
                                   .left(ui::px(0))
                                   .occlude(),  // nothing beneath reacts to the pointer
                               weak, [](EditorApp& ed, ui::Window& w, ui::Context<EditorApp>& c) {
                                 close_window_menus(ed, w, c);
                               }));
  // Holds what both menus share; the branches below add id, position, width, keys and rows. A
  // release on the padding between rows is stopped here, so it neither runs a command nor
  // dismisses the menu.
  auto popup = with_shadows(ui::div())
                   .absolute()
                   .top(ui::px(kTitleBarHeight))
                   .flex_col()
                   .p(ui::px(5))
                   .rounded(8)
                   .border(1)
                   .border_color(p[Slot::border])
                   .bg(p[Slot::sidebar_bg])
                   .text_size(p.text_sizes[4])
                   .font_family(p.font_family)
                   .track_focus(e.menu_popup_focus)
                   .on_mouse_up(ui::MouseButton::Left,
                                [](const ui::MouseUpEvent&, ui::Window&, ui::App& app) { app.stop_propagation(); });
  if (menu == WindowMenu::Help) {
    popup = std::move(popup)
                .id("windows-help-menu-popup")
                .left(ui::px(94))
                .w(ui::px(200))
                .on_key_down([weak](const ui::KeyDownEvent& k, ui::Window& w, ui::App& app) {
                  if (k.keystroke.key != "escape") return;
                  run(weak, [](EditorApp& ed, ui::Window& ww, ui::Context<EditorApp>& c) { close_window_menus(ed, ww, c); },
                      w, app);
                  app.stop_propagation();
                })
                .child(menu_row(e, cx, "windows-help-about", "About NUV", p, {K::About, {}}))
                .child(menu_row(e, cx, "windows-help-guide", "NUV User Guide", p, {K::UserGuide, {}}))
                .child(menu_row(e, cx, "windows-help-onboarding", "Set up NUV...", p, {K::Onboarding, {}}));
  } else {
    // Left 52 is the bar's left padding of 12 plus the brand's width of 40, which puts the popup's
    // edge under the File title.
    popup = std::move(popup)
                .id("windows-file-menu-popup")
                .left(ui::px(52))
                .w(ui::px(280))
                .on_key_down([weak](const ui::KeyDownEvent& k, ui::Window& w, ui::App& app) {
                  const std::string& key = k.keystroke.key;
                  // Escape works outwards one level at a time: with Export open, the first closes
                  // Export and the second the File menu. Left closes a submenu but never the menu
                  // itself.
                  if (key == "escape" || key == "left") {
                    bool handled = false;
                    weak.update(app, [&](EditorApp& ed, ui::Context<EditorApp>& c) {
                      // Copied before the state is reset, since the old value is still needed to
                      // pick the trigger row that gets the focus.
                      const std::uint8_t sub = ed.title_menu_state[1];
                      if (sub != std::uint8_t(FileSubmenu::None)) {
                        ed.title_menu_state[1] = std::uint8_t(FileSubmenu::None);
                        ed.menu_bar_focus[sub].focus(w);
                        c.notify();
                        handled = true;
                      } else if (key == "escape") {
                        close_window_menus(ed, w, c);
                        handled = true;
                      }
                    });
                    // Left with no submenu open, or a key after the editor is gone, leaves handled
                    // false and travels on to outer handlers.
                    if (handled) app.stop_propagation();
                    return;
                  }
                  move_focus_keys(k, w, app);
                })
                .child(menu_row(e, cx, "windows-file-new", "New", p, {K::New, {}}))
                .child(menu_row(e, cx, "windows-file-open", "Open…", p, {K::Open, {}}))
                .child(menu_row(e, cx, "windows-file-open-link", "Open link…", p, {K::OpenLink, {}}))
                .child(submenu_row(e, window, cx, FileSubmenu::Recent, p))
                .child(separator(p))
                .child(submenu_row(e, window, cx, FileSubmenu::Import, p))
                .child(menu_row(e, cx, "windows-file-save", "Save", p, {K::Save, {}}))
                .child(menu_row(e, cx, "windows-file-save-as", "Save As…", p, {K::SaveAs, {}}))
                .child(menu_row(e, cx, "windows-file-save-as-nuv", "Save As NUV (.nuv.md)…", p, {K::SaveAsNuv, {}}))
                .child(menu_row(e, cx, "windows-file-rename", "Rename…", p, {K::Rename, {}}))
                .child(separator(p))
                .child(submenu_row(e, window, cx, FileSubmenu::Export, p))
                .child(separator(p))
                .child(menu_row(e, cx, "windows-file-print", "Print…", p, {K::Print, {}}))
                .child(separator(p))
                .child(menu_row(e, cx, "windows-file-settings", "Settings", p, {K::Settings, {}}));
  }
  out.push_back(std::move(popup));
  return out;
}

}  // namespace editor_app_chrome
