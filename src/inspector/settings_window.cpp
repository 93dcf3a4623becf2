// The Settings window: opening, the copies of the main window's values, the
// page with its navigation, the Appearance, Editor and Updates sections, the
// footer and the window's keys.
#include "inspector/settings_window.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>

#include "app_ui/app_ui.h"
#include "document_style/front_matter.h"
#include "editor_app/window_style.h"
#include "editor_app_commands/commands.h"
#include "editor_app_dialogs/dialogs.h"
#include "editor_modes/window_modes.h"
#include "inspector/preferences.h"
#include "inspector/style_controls.h"
#include "nuv_editor/source_editor.h"
#include "platform/unicode/unicode.h"
#include "theme/kit_theme.h"
#include "zorrit_ui/button.h"
#include "zorrit_ui/progress.h"

namespace nuv::inspector {

namespace {

namespace ds = document_style;
namespace ea = nuv::editor_app;
namespace cmd = editor_app_commands;
namespace dl = editor_app_dialogs;
using theme::Slot;
using Window = ui::Window;

// The navigation column is given flex_none in render, so it keeps this width in pixels and the
// page beside it takes up the changes in window width.
constexpr float kNavigationWidth = 176;
// Tolerance for marking a size button as selected, about 1.19e-7. The page factors lie 0.1 apart,
// so a stored 0.9f marks the 90% button alone, and a scale between two presets marks none. Around
// 13 neighbouring floats are further apart than this, so for font sizes the test amounts to
// equality.
constexpr float kEpsilon = std::numeric_limits<float>::epsilon();

struct SectionEntry {
  std::string_view title, subtitle, icon;
};
// The order must match the enumerators of SettingsSection: render_nav_item reads entry i and casts
// the same i to the section it opens. An entry moved here without moving its enumerator would open
// another page than its title says.
constexpr std::array<SectionEntry, 4> kSections = {{
    {"Appearance", "Theme and toolbar", "icons/material/settings.svg"},
    {"Editor", "View and fonts", "icons/material/notes.svg"},
    {"Document styles", "Typography presets", "icons/material/format_paragraph.svg"},
    {"Updates", "App version", "icons/material/save_as.svg"},
}};

// The index is the stored theme_choice: apply_choice takes 0 as the system's appearance, 1 as
// light and 2 as dark. The keyboard steps and the clamps to 2 in the choice list code count on
// three labels here and in kToolbarLabels.
constexpr std::array<std::string_view, 3> kThemeLabels = {"System", "Light", "Dark"};
constexpr std::array<std::string_view, 3> kToolbarLabels = {"Text", "Icons", "Icons + text"};
// The index is cast to EditorMode when a button is pressed, so the order must follow that
// enumeration. The text is also part of the button's element id, so changing a label changes the
// id as well.
constexpr std::array<std::string_view, 3> kViewLabels = {"Pages", "Flow", "Source"};
// The id names the element and is the key of its focus handle in button_focus, so it must be
// unique in the window. The factor goes unchanged into page_scale.
struct PageSize {
  std::string_view label, id;
  float factor;
};
constexpr std::array<PageSize, 5> kPageSizes = {{
    {"80%", "settings-physical-size-80", 0.8f},
    {"90%", "settings-physical-size-90", 0.9f},
    {"Automatic", "settings-physical-size-auto", 1.0f},
    {"110%", "settings-physical-size-110", 1.1f},
    {"120%", "settings-physical-size-120", 1.2f},
}};
// Whole numbers, because whole_number turns them into both label and element id; 12 and 12.4 would
// end up with the same id. The 13 that reset_app_preferences sets is among them, so a button is
// still marked after a reset.
constexpr std::array<float, 6> kFontSizes = {11, 12, 13, 14, 16, 18};

bool system_dark(const Window& window) { return window.appearance() == ui::Appearance::Dark; }

// The palette follows the window's own copy of the dark flag, so a theme picked in apply_choice
// shows at the next draw without waiting for the main window.
const InterfacePalette& palette_of(const SettingsWindow& s) { return theme::palette_for(s.prefs.dark); }

std::uint8_t view_of(const EditorApp& e) {
  return static_cast<std::uint8_t>(editor_modes::mode_of(e));
}

// The Settings window named by a handle, when it is still open.
template <class F>
void with_settings(ui::WeakEntity<SettingsWindow> weak, ui::App& app, F f) {
  // Handlers stored in elements hold the weak handle, so they do not keep the Settings state alive
  // by themselves. The update hands f the live state and its context, which is why handlers go
  // through here instead of capturing a reference to SettingsWindow.
  weak.update(app, [&](SettingsWindow& s, SettingsCtx& cx) { f(s, cx); });
}

// A small button that shows one option of a group. The caller works out whether it is selected
// from the copies in s.prefs, and op runs on a left click as well as on Enter or Space because the
// element passes through activate_button.
ui::Div choice_button(SettingsWindow& s, std::string id, std::string_view label, bool selected,
                      const InterfacePalette& p, SettingsCtx& cx,
                      std::function<void(SettingsWindow&, Window&, SettingsCtx&)> op) {
  // The focus handle is looked up before id is moved into the element. The other way round the
  // lookup would use a moved-from string, and buttons could end up sharing one handle.
  ui::FocusHandle focus = s.focus_for(id, cx.app());
  return activate_button(app_ui::identified_button(ui::ElementId(std::move(id)), p, selected)
                      .track_focus(focus)
                      .flex_none()
                      .border_color(selected ? p[Slot::selected_border] : p[Slot::border])
                      .child(std::string(label)),
                  cx.weak_entity(), std::move(op));
}

// Rounds to the nearest whole number with halves away from zero, so 13.0 gives "13" and 12.5 also
// gives "13". A 64-bit integer needs at most 20 characters with its sign, so the 32 bytes suffice
// and the error code of to_chars is not looked at.
std::string whole_number(float v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(std::lround(v)));
  return std::string(buf, r.ptr);
}

}  // namespace

ui::Div activate_button(ui::Div el, ui::WeakEntity<SettingsWindow> weak,
                        std::function<void(SettingsWindow&, Window&, SettingsCtx&)> op) {
  // The mouse and the key handler both need op. Holding it through one shared pointer lets them
  // run the same callable, and copying a handler copies the pointer and not whatever op has
  // captured.
  auto shared = std::make_shared<std::function<void(SettingsWindow&, Window&, SettingsCtx&)>>(std::move(op));
  return std::move(el)
      .on_mouse_up(ui::MouseButton::Left,
                   [weak, shared](const ui::MouseUpEvent&, Window& w, ui::App& app) {
                     weak.update(app, [&](SettingsWindow& s, SettingsCtx& cx) { (*shared)(s, w, cx); });
                   })
      .on_key_down([weak, shared](const ui::KeyDownEvent& ev, Window& w, ui::App& app) {
        // Other keys return before stop_propagation, so Tab and Escape travel on to the window's
        // handler, where handle_window_key moves the focus or closes what is open.
        if (ev.keystroke.key != "enter" && ev.keystroke.key != "space") return;
        weak.update(app, [&](SettingsWindow& s, SettingsCtx& cx) { (*shared)(s, w, cx); });
        // Enter and Space have been used up here. Stopping them keeps a key handler on an
        // enclosing element from acting on the same press.
        app.stop_propagation();
      });
}

// The frame shared by the drop-down menus. It is placed 40 pixels below the top of its column,
// which the callers make relative, so it hangs beneath the button. It occludes what it covers, and
// callers wrap it in ui::deferred so that it is drawn over the rows that follow.
ui::Div popup_box(std::string id, float width, const InterfacePalette& p) {
  return ui::div()
      .id(std::move(id))
      .occlude()
      .absolute()
      .top(ui::px(40))
      .w(ui::px(width))
      .flex_col()
      .rounded(6)
      .border(1)
      .border_color(p[Slot::border])
      .bg(p[Slot::bg]);
}

// Elements are built anew at each draw, but focus must outlive them, so a button's handle is made
// once and kept under its id. A fresh handle at each draw would lose the focus at every redraw.
// New handles are tab stops, which puts the button in the Tab order.
ui::FocusHandle SettingsWindow::focus_for(std::string_view id, ui::App& app) {
  auto it = button_focus.find(id);
  // The map is searched with the view first, so a string for the key is made only when the id is
  // new.
  if (it == button_focus.end())
    it = button_focus.emplace(std::string(id), app.focus_handle().tab_index(0).tab_stop(true)).first;
  return it->second;
}

// ---- Copies of the main window ----------------------------------------------------------

EditorPreferences editor_preferences(const EditorApp& e, ui::App& app) {
  // A plain copy of values that can be compared as a whole, which is how sync_from_editor notices
  // a change. The page draws from this copy and does not read the main window while rendering its
  // controls.
  EditorPreferences p;
  p.theme_choice = e.theme_mode;
  // Kept beside theme_choice because choice 0 follows the system: the choice alone does not tell
  // whether the window is dark at the moment.
  p.dark = e.dark_appearance;
  p.starting_view = view_of(e);
  p.toolbar_choice = e.toolbar_display_mode;
  p.markdown_shortcuts = e.markdown_input_rules;
  p.page_scale = e.page_scale_adjustment;
  p.markup_font_family = e.markup_font_family;
  p.markup_font_size = e.markup_font_size;
  p.meta_font_family = e.meta_font_family;
  p.meta_font_size = e.meta_font_size;
  // This one is worked out and not copied: it is true while the option key of the current style is
  // the document's own style.
  p.document_style_selected = current_style_option_key(e, app) == kDocumentStyleId;
  return p;
}

// Runs f on the main window and returns true when it has run. It returns false without calling f
// when the editor entity or its window is gone, so callers may change their own copies first and
// call this without a check.
bool with_editor(const SettingsWindow& s, ui::App& app, const std::function<void(EditorApp&, Window&, Ctx&)>& f) {
  auto editor = s.editor.upgrade();
  if (!editor) return false;
  ui::Window* w = app.window(s.editor_window);
  // The id alone does not say what the window shows. Comparing the root with the stored editor
  // makes sure of it before the id is wrapped as a WindowHandle<EditorApp> below, whose type
  // relies on that root.
  if (!w || w->closed() || w->root().entity.cell() != editor->cell()) return false;
  return ui::WindowHandle<EditorApp>(s.editor_window).update(app, [&](EditorApp& e, Window& win, Ctx& cx) {
    f(e, win, cx);
  }).has_value();
}

// Called at each notification of the main window, many of which have nothing to do with settings.
// Comparing the new copy with the old one keeps those from redrawing this window.
void sync_from_editor(SettingsWindow& s, const EditorApp& e, SettingsCtx& cx) {
  EditorPreferences now = editor_preferences(e, cx.app());
  bool changed = now != s.prefs;
  s.prefs = std::move(now);
  // The call stands in an if of its own so that it runs even when the preferences have already
  // changed. Joined to the test above with a short-circuiting "or", it would be skipped in that
  // case and the style state would lag behind.
  if (sync_document_style(s, ea::window_style(e), e.document_epoch, cx)) changed = true;
  if (changed) cx.notify();
}

// ---- Opening ------------------------------------------------------------------------------

namespace {

// Builds the state in an order that matters: the copies come first because the inputs read
// s.prefs.dark, and the inputs come before the subscriptions, which need them to exist. The editor
// is kept through a weak handle, so an open Settings window does not keep the main window's entity
// alive.
SettingsWindow build_settings_window(const EditorApp& e, ui::WeakEntity<EditorApp> editor, ui::WindowId editor_window,
                                     SettingsSection section, SettingsCtx& cx) {
  ui::App& app = cx.app();
  SettingsWindow s;
  s.editor = std::move(editor);
  s.editor_window = editor_window;
  s.section = section;
  s.prefs = editor_preferences(e, app);
  s.style_library = window_style_library(e, app);
  // The style and the epoch below are taken from the same moment and form the starting point for
  // sync_document_style, which later receives the main window's current pair.
  s.document_style_snapshot = ea::window_style(e);
  s.document_load_counter = e.document_epoch;
  // Made without a tab stop, unlike the handles that follow. It holds the focus when the window
  // opens, so that keys reach the window's handler before a control has been chosen.
  s.root_focus = cx.focus_handle();
  s.theme_focus = cx.focus_handle().tab_index(0).tab_stop(true);
  s.toolbar_focus = cx.focus_handle().tab_index(0).tab_stop(true);
  // Indexed by the number of a StyleChoiceKind. handle_window_key uses the kind of the menu it has
  // just closed to give the focus back to the right button.
  for (auto& f : s.choice_focus) f = cx.focus_handle().tab_index(0).tab_stop(true);

  // Sidecar style beside a saved document; a missing or bad one is no sidecar.
  if (e.saved_path) {
    // With an error code the file test answers false on a filesystem error instead of throwing, so
    // an unreachable folder cannot stop the window from opening.
    std::error_code ec;
    const std::string sidecar = ds::sidecar_style_path(*e.saved_path);
    if (!sidecar.empty() && std::filesystem::is_regular_file(sidecar, ec))
      if (auto loaded = ds::load_sidecar_style(*e.saved_path)) s.sidecar_style = std::move(*loaded);
  }

  // The dark flag is set while the field is being made, so its first drawing already matches the
  // window. Later changes of theme are passed on by SettingsWindow::render.
  auto make_input = [&](std::string placeholder) {
    return app.new_entity<text_input::TextInput>([&](ui::Context<text_input::TextInput>& c) {
      auto input = text_input::TextInput::with_option(text_input::TextInput(c, std::move(placeholder), ""));
      input.dark = s.prefs.dark;
      return input;
    });
  };
  s.style_name_input = make_input("Style name");
  s.font_search_input = make_input("Search fonts\u2026");
  // One index serves metric_inputs, kStyleMetrics and editing_metric, so field i edits metric i
  // throughout.
  for (std::size_t i = 0; i < s.metric_inputs.size(); ++i) s.metric_inputs[i] = make_input(std::string(kStyleMetrics[i].name));

  // The field events.
  using text_input::TextInputEvent;
  using TI = text_input::TextInput;
  for (std::size_t i = 0; i < s.metric_inputs.size(); ++i)
    s.subscriptions.push_back(cx.subscribe<TextInputEvent>(
        s.metric_inputs[i], [i](SettingsWindow& sw, const ui::Entity<TI>&, const TextInputEvent& ev, SettingsCtx& c) {
          if (ev == TextInputEvent::Changed) {
            // A style that may not be edited ignores typing: no metric is marked as being edited,
            // so leaving the field later commits nothing.
            if (!is_editable_style_id(sw.selected_style_id)) return;
            sw.editing_metric = i;
            std::string name(kStyleMetrics[i].name);
            // The character is taken as unsigned char because std::tolower is undefined for
            // negative values other than EOF, which a plain char can hold.
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
            sw.style_status = "Editing " + name + " \u00b7 press Enter or leave the field to save";
            c.notify();
          } else if (sw.editing_metric == i) {
            // Events other than Changed, such as Submitted and Blurred, end the edit. They commit
            // only when this field is the one being edited, so tabbing through untouched fields
            // saves nothing.
            commit_metric_input(sw, i, c);
            c.notify();
          }
        }));
  s.subscriptions.push_back(cx.subscribe<TextInputEvent>(
      s.style_name_input, [](SettingsWindow& sw, const ui::Entity<TI>&, const TextInputEvent& ev, SettingsCtx& c) {
        switch (ev) {
          case TextInputEvent::Changed:
            // The document's own style is shut out along with the styles that cannot be edited:
            // its metrics can be changed through the fields above, but its name cannot be changed
            // here.
            if (!is_editable_style_id(sw.selected_style_id) || sw.selected_style_id == kDocumentStyleId) return;
            sw.style_name_dirty = true;
            sw.style_status = std::string(kStatusEditingName);
            break;
          case TextInputEvent::Submitted:
            if (sw.style_name_dirty) {
              commit_style_edit(sw, c);
              // The flag is tested again after the commit. If it is still set, the name was not
              // taken over, and the rename field stays open with the text so that the user can go
              // on editing.
              if (!sw.style_name_dirty) sw.renaming = false;
            } else {
              sw.renaming = false;
            }
            break;
          case TextInputEvent::Blurred:
            // Leaving the field saves a changed name. The Escape path in handle_window_key clears
            // the flag first, so a name the user has given up is not saved here when the focus
            // moves away.
            if (sw.style_name_dirty) commit_style_edit(sw, c);
            break;
        }
        c.notify();
      }));
  s.subscriptions.push_back(cx.subscribe<TextInputEvent>(
      s.font_search_input, [](SettingsWindow& sw, const ui::Entity<TI>&, const TextInputEvent& ev, SettingsCtx& c) {
        if (ev != TextInputEvent::Changed) return;
        // A new search text gives a new list, so the highlight and the scroll position go back to
        // the start. An index kept from a longer list could point past the end of a shorter one.
        sw.menu_highlight = 0;
        sw.option_scroll.set_offset({0, 0});
        c.notify();
      }));
  return s;
}

}  // namespace

namespace {

// The Settings window each main window has open, by the main window's id.
struct OpenSettingsWindows {
  // Closing a Settings window does not remove its entry here. A stale entry goes when the next
  // request from the same main window finds it, so a handle from this map must be tested before
  // use.
  std::map<ui::WindowId, ui::WindowHandle<SettingsWindow>> by_editor;
};

// The Settings window open for main window `editor`, brought to the front;
// false when there is none. A request for a page other than the first
// (the style library's "Manage styles…") shows that page.
bool raise_open_settings(ui::WindowId editor, SettingsSection section, ui::App& app) {
  // The global is set when the first Settings window has opened, so without it there is nothing to
  // bring forward.
  if (!app.has_global<OpenSettingsWindows>()) return false;
  auto& by_editor = app.global<OpenSettingsWindows>().by_editor;
  const auto it = by_editor.find(editor);
  if (it == by_editor.end()) return false;
  const ui::WindowHandle<SettingsWindow> handle = it->second;
  if (!handle.is_open(app) || !handle.update(app, [&](SettingsWindow& s, Window& w, SettingsCtx& c) {
        // Appearance is the page of a plain request, so with Editor showing it leaves Editor in
        // place, while a request for the document styles switches. The second test matters because
        // select_section drops open menus and pending confirmations; a request for the page
        // already shown leaves them alone.
        if (section != SettingsSection::Appearance && s.section != section) select_section(s, section, c);
        w.activate();
      })) {
    // The window has been closed or could not be updated. Dropping its entry and answering false
    // lets open_settings_window make a new one.
    by_editor.erase(it);
    return false;
  }
  return true;
}

}  // namespace

void open_settings_window(EditorApp& e, SettingsSection section, Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  // One Settings window a main window: a second request brings it to the front.
  if (raise_open_settings(window.id(), section, app)) {
    e.set_status(kSettingsOpened, ea::StatusKind::Neutral);
    cx.notify();
    return;
  }
  // The library as it now is on disk; an unreadable one keeps the window's copy.
  if (auto loaded = ds::load_user_styles(ds::app_data_folder())) style_controls_state(e, app).library = std::move(*loaded);
  // Read after the library has been reloaded, and kept as a string until the window exists and
  // load_selection can use it.
  const std::string current = current_style_option_key(e, app);

  ui::WindowOptions options;
  options.title = std::string(kSettingsWindowTitle);
  options.bounds = {{160, 120}, {900, 720}};
  options.min_size = {660, 440};
  options.decorations = true;
  ui::Entity<EditorApp> editor = cx.entity();
  const ui::WindowId editor_window = window.id();
  // Both callbacks capture by reference, among others the editor, the section and the window id,
  // so they may not be stored for use after this function has returned.
  auto handle = app.open_window<SettingsWindow>(options, [&](Window&, ui::App& a) {
    return a.new_entity<SettingsWindow>([&](SettingsCtx& c) {
      SettingsWindow s = build_settings_window(e, editor.downgrade(), editor_window, section, c);
      // This is how changes made in the main window reach the copies here, including those that
      // this window asked for itself. The subscription is kept with the state, as are those of the
      // fields.
      s.subscriptions.push_back(c.observe(editor, [](SettingsWindow& sw, const ui::Entity<EditorApp>& ed, SettingsCtx& sc) {
        sync_from_editor(sw, ed.read(sc.app()), sc);
      }));
      // The Updates page reads the controller's status while drawing and keeps no copy of it, so
      // asking for a redraw is enough to show a new phase or more download progress.
      s.subscriptions.push_back(c.observe_global<dl::UpdateController>([](SettingsWindow&, SettingsCtx& sc) { sc.notify(); }));
      return s;
    });
  });
  // The handle alone does not prove that a window was made, so it is looked up. When there is
  // none, the function reports the failure and returns before it registers the handle.
  ui::Window* opened = app.window(handle.id());
  if (!opened) {
    e.set_status(std::string(kSettingsCouldNotOpen) + "the window could not be created", ea::StatusKind::Failure);
    cx.notify();
    return;
  }
  (void)handle.update(app, [&](SettingsWindow& s, Window& w, SettingsCtx& c) {
    load_selection(s, current, c);
    // Set after load_selection, so that this is the text the footer first shows on the style page.
    // The tests run from the special to the general: the document's style, then a built-in one,
    // and what remains is the user's own.
    s.style_status = std::string(s.selected_style_id == kDocumentStyleId ? kStatusDocument
                                 : is_builtin_style_id(s.selected_style_id) ? kStatusBuiltIn
                                                                            : kStatusLocal);
    // Without this focus, Escape and Tab would have no element to start from until the user had
    // clicked a control.
    w.focus(s.root_focus);
  });
  opened->activate();
  if (!app.has_global<OpenSettingsWindows>()) app.set_global(OpenSettingsWindows{});
  // Keyed by the main window's id and not by this window's own, since a request from the main
  // window is what looks it up. Registering only now means that failed openings leave no entry.
  app.global<OpenSettingsWindows>().by_editor[editor_window] = handle;
  e.set_status(kSettingsOpened, ea::StatusKind::Neutral);
  cx.notify();
}

// ---- Navigation, keys and choice lists -------------------------------------------------

void select_section(SettingsWindow& s, SettingsSection section, SettingsCtx& cx) {
  // The scrolling pages share one scroll handle, so an offset kept from a long page would carry
  // over to the next. Choosing the page already shown keeps its place.
  if (s.section != section) s.section_scroll.set_offset({0, 0});
  s.section = section;
  s.open_style_menu = StyleChoiceKind::None;
  // Confirmations take two presses. Dropping a half-given one here means that, after a change of
  // page, one press cannot complete a reset or deletion asked for earlier.
  s.app_reset_armed = false;
  s.pending_delete_id.reset();
  s.pending_reset.reset();
  s.open_choice_list = ChoiceList::None;
  cx.notify();
}

namespace {

// True while an input method is still composing text in one of the fields, which shows as a marked
// range. handle_window_key then leaves Escape alone, because the key is meant for the composition
// and not for the window. An empty handle counts as no composition.
bool any_composition(const SettingsWindow& s, ui::App& app) {
  if (s.style_name_input && s.style_name_input.read(app).marked_range) return true;
  if (s.font_search_input && s.font_search_input.read(app).marked_range) return true;
  for (const auto& m : s.metric_inputs)
    if (m && m.read(app).marked_range) return true;
  return false;
}

void close_settings(Window& window) { window.request_close(); }

}  // namespace

// Works in three steps: it finds the id of the focused control, looks up where that control was
// last drawn, and shifts the page's scroll offset to bring it into view. It relies on recorded
// bounds, so handle_window_key calls it a frame after the focus has moved.
void reveal_focused_control(SettingsWindow& s, Window& window) {
  std::string_view id;
  for (const auto& [name, focus] : s.button_focus)
    if (focus.is_focused(window)) id = name;
  // The two drop-downs keep their handles in members of their own and not in button_focus, so they
  // are tested by name. Their ids must match those that render_choice_list gives them.
  if (s.theme_focus.is_focused(window)) id = "settings-theme";
  if (s.toolbar_focus.is_focused(window)) id = "settings-toolbar";
  if (id.empty()) return;
  // The control as drawn inside the page, not a namesake elsewhere.
  std::optional<ui::Bounds> control;
  // The path must end in the whole id with a slash before it: for "settings-theme" an element
  // "settings-theme" matches, while "settings-theme-row" or one with a longer prefix does not.
  // Controls in the header, the navigation and the footer lie outside the section and so do not
  // scroll it.
  for (const auto& r : window.recorded_elements()) {
    const std::string_view path = r.path;
    if (path.find("/settings-section#") != std::string_view::npos && path.size() > id.size() &&
        path.ends_with(id) && path[path.size() - id.size() - 1] == '/')
      control = r.bounds;
  }
  const ui::Bounds page = s.section_scroll.bounds();
  // Without a recorded control, or with a page that has no height yet, there is nothing to measure
  // against.
  if (!control || page.size.height <= 0) return;
  constexpr float kRoom = 12;
  ui::Point offset = s.section_scroll.offset();
  // Offsets are zero at the top and go negative as the page scrolls down. With a page from 100 to
  // 500 and a control ending at 520, the bottom with its room is 532, so the offset falls by 32. A
  // control starting at 80 needs 68, which raises the offset by 32.
  if (control->bottom() + kRoom > page.bottom()) offset.y -= control->bottom() + kRoom - page.bottom();
  if (control->top() - kRoom < page.top()) offset.y += page.top() - (control->top() - kRoom);
  // Keeps the offset within what the page can scroll, since the 12 pixels of room could otherwise
  // push the first or last control past the end.
  offset.y = std::clamp(offset.y, -s.section_scroll.max_offset().y, 0.0f);
  // When the control is already in view, no redraw is asked for.
  if (offset == s.section_scroll.offset()) return;
  s.section_scroll.set_offset(offset);
  window.refresh();
}

// Receives the keys that no inner control has stopped. Escape takes back one thing at a press, in
// the order of the branches below, and closes the window only when nothing is open or pending. A
// new menu or confirmation therefore needs a branch ahead of the last one.
void handle_window_key(SettingsWindow& s, const ui::KeyDownEvent& event, Window& window, SettingsCtx& cx) {
  const std::string& key = event.keystroke.key;
  if (key == "tab") {
    if (event.keystroke.modifiers.shift) window.focus_prev();
    else window.focus_next();
    // The control that took the focus is drawn in the next frame, then
    // brought into view.
    window.on_next_frame([weak = cx.weak_entity()](Window& w, ui::App& app) {
      with_settings(weak, app, [&](SettingsWindow& sw, SettingsCtx&) { reveal_focused_control(sw, w); });
    });
    cx.stop_propagation();
    return;
  }
  if (key != "escape") return;
  // Returns without stopping the event, so the key stays available to the input method.
  if (any_composition(s, cx.app())) return;
  cx.stop_propagation();
  if (s.open_style_menu != StyleChoiceKind::None) {
    // The kind is read before the menu is marked closed, because it selects the button that gets
    // the focus back.
    const auto kind = static_cast<std::size_t>(s.open_style_menu);
    s.open_style_menu = StyleChoiceKind::None;
    window.focus(s.choice_focus[kind]);
  } else if (s.renaming) {
    // Puts the stored name back into the field. If the style is no longer in the library, the text
    // stays as it is, but the rename still ends.
    if (const auto* entry = s.style_library.find_by_id(s.selected_style_id))
      s.style_name_input.update(cx.app(), [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
        t.set_text(entry->name, text_input::Placement::End, c);
      });
    // Cleared before the focus moves, because the field's Blurred handler commits the name while
    // this flag is set. Otherwise Escape would save the very text it is meant to discard.
    s.style_name_dirty = false;
    s.renaming = false;
    window.focus(s.choice_focus[static_cast<std::size_t>(StyleChoiceKind::Manage)]);
  } else if (s.pending_reset || s.pending_delete_id) {
    cancel_reset(s, cx);
  } else if (s.app_reset_armed) {
    s.app_reset_armed = false;
  } else if (s.open_choice_list != ChoiceList::None) {
    s.open_choice_list = ChoiceList::None;
  } else if (s.open_font_menu != kNoFontMenu) {
    s.open_font_menu = kNoFontMenu;
  } else {
    // The window is going away, so this branch returns before the redraw that the others need.
    close_settings(window);
    return;
  }
  cx.notify();
}

namespace {

// A value other than Theme reads as the toolbar's, here and in list_focus, so callers must pass
// one of the two real lists and not ChoiceList::None.
std::uint8_t current_choice(const SettingsWindow& s, ChoiceList list) {
  return list == ChoiceList::Theme ? s.prefs.theme_choice : s.prefs.toolbar_choice;
}

ui::FocusHandle& list_focus(SettingsWindow& s, ChoiceList list) {
  return list == ChoiceList::Theme ? s.theme_focus : s.toolbar_focus;
}

void open_list(SettingsWindow& s, ChoiceList list, Window& window, SettingsCtx& cx) {
  // The highlight starts on the option in force. The clamp keeps a stored value beyond 2 from
  // pointing at a row that does not exist.
  s.highlighted_option = std::min<std::uint8_t>(current_choice(s, list), 2);
  s.open_choice_list = list;
  window.focus(list_focus(s, list));
  cx.notify();
}

}  // namespace

// Handles keys for the focused button of a list. While the list is closed, four keys open it and
// the rest go on to the window. While it is open, arrows, Home and End move the highlight without
// applying anything, and Enter or Space applies it.
void handle_choice_list_key(SettingsWindow& s, ChoiceList list, const ui::KeyDownEvent& event, Window& window,
                            SettingsCtx& cx) {
  const std::string& key = event.keystroke.key;
  const bool open = s.open_choice_list == list;
  if (!open) {
    if (key == "up" || key == "down" || key == "enter" || key == "space") {
      open_list(s, list, window, cx);
      cx.stop_propagation();
    }
    return;
  }
  // Stepping up adds 2 instead of subtracting 1, which keeps the number from going negative: 0
  // becomes 2, 2 becomes 1. Stepping down wraps in the same way, from 2 to 0.
  if (key == "up") s.highlighted_option = static_cast<std::uint8_t>((s.highlighted_option + 2) % 3);
  else if (key == "down") s.highlighted_option = static_cast<std::uint8_t>((s.highlighted_option + 1) % 3);
  else if (key == "home") s.highlighted_option = 0;
  else if (key == "end") s.highlighted_option = 2;
  else if (key == "enter" || key == "space") {
    // apply_choice closes the list and asks for the redraw itself, so this branch returns after
    // stopping the key.
    apply_choice(s, list, s.highlighted_option, window, cx);
    cx.stop_propagation();
    return;
  } else if (key == "escape") {
    // The key is stopped below, so this Escape closes the list and does not go on to close the
    // window.
    s.open_choice_list = ChoiceList::None;
  } else if (key == "tab") {
    // The event is not stopped here, so after the list has closed the window's handler still moves
    // the focus to the next control.
    s.open_choice_list = ChoiceList::None;
    cx.notify();
    return;
  } else {
    return;
  }
  cx.notify();
  cx.stop_propagation();
}

// Changes the window's copy first and then asks the main window to do the same. The new choice
// therefore shows here at once, even if the main window can no longer be reached.
void apply_choice(SettingsWindow& s, ChoiceList list, std::uint8_t index, Window& window, SettingsCtx& cx) {
  index = std::min<std::uint8_t>(index, 2);
  if (list == ChoiceList::Toolbar) {
    s.prefs.toolbar_choice = index;
    with_editor(s, cx.app(), [&](EditorApp& e, Window&, Ctx& c) { cmd::set_toolbar_display_mode(e, index, c); });
  } else if (list == ChoiceList::Theme) {
    const bool sys = system_dark(window);
    s.prefs.theme_choice = index;
    // Choice 0 takes the system's appearance, 1 gives light and 2 gives dark. With a dark system,
    // System gives true, Light false and Dark true.
    s.prefs.dark = index == 0 ? sys : index == 2;
    with_editor(s, cx.app(), [&](EditorApp& e, Window&, Ctx& c) { set_theme_mode(e, index, sys, c); });
  }
  s.open_choice_list = ChoiceList::None;
  // The menu's rows vanish with the list, so the focus goes back to the button and the keyboard
  // carries on from there.
  window.focus(list_focus(s, list));
  cx.notify();
}

// ---- Footer actions ------------------------------------------------------------------------

void reset_app_preferences(SettingsWindow& s, Window& window, SettingsCtx& cx) {
  // The first press only arms the reset, which turns the footer's button into its confirmation and
  // brings up Cancel. The second press finds the flag set and goes on to the reset itself.
  if (!s.app_reset_armed) {
    s.app_reset_armed = true;
    cx.notify();
    return;
  }
  const bool sys = system_dark(window);
  s.open_choice_list = ChoiceList::None;
  s.app_reset_armed = false;
  // Theme 0 follows the system, so the dark flag comes from the system as well. The numbers below
  // are indexes into the label tables: view 0 is Pages and toolbar 1 is Icons. The scale 1.0 and
  // the size 13 both have buttons, so the Editor page shows them as selected.
  s.prefs.dark = sys;
  s.prefs.theme_choice = 0;
  s.prefs.starting_view = 0;
  s.prefs.toolbar_choice = 1;
  s.prefs.markdown_shortcuts = false;
  s.prefs.page_scale = 1.0f;
  s.prefs.markup_font_family = s.prefs.meta_font_family = "Monospace";
  s.prefs.markup_font_size = s.prefs.meta_font_size = 13;
  // This calls the overload that takes the main window's state, not this function again. It gets
  // the same system appearance as the copies above, so both windows arrive at the same theme.
  with_editor(s, cx.app(), [&](EditorApp& e, Window& w, Ctx& c) { nuv::inspector::reset_app_preferences(e, sys, w, c); });
  cx.notify();
}

// The footer's Cancel button ends here. Style confirmations are cancelled only on the style page,
// because select_section has already dropped them when another page is showing.
void cancel_confirmation(SettingsWindow& s, SettingsCtx& cx) {
  s.app_reset_armed = false;
  if (s.section == SettingsSection::DocumentStyles) cancel_reset(s, cx);
  cx.notify();
}

// ---- Font families ----------------------------------------------------------------------------

std::vector<std::string> dedup_font_names(std::vector<std::string> names) {
  // Folds byte by byte with the C library, which in the default locale changes just the letters A
  // to Z and leaves the bytes of longer UTF-8 characters alone.
  auto lower = [](std::string_view v) {
    std::string out(v);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  // A name is compared only with the last one kept, so the input must be sorted without regard to
  // case. Then "Arial", "arial", "Courier" gives "Arial", "Courier", and the first spelling of a
  // run stays. Unsorted, with "arial" at the end, all three would remain.
  std::vector<std::string> out;
  for (auto& n : names)
    if (out.empty() || lower(out.back()) != lower(n)) out.push_back(std::move(n));
  return out;
}

// Builds the list that both font pickers offer: three generic names, the installed families, the
// system font and the two families now in use. Adding the last two keeps a chosen font in the list
// even when it is not installed.
std::vector<std::string> font_family_options(ui::App& app, std::string_view first, std::string_view second) {
  std::vector<std::string> names = {"System", "Serif", "Monospace"};
  for (auto& f : app.text_system().families()) names.push_back(std::move(f));
  names.emplace_back(".SystemUIFont");
  names.emplace_back(first);
  names.emplace_back(second);
  if (names.size() > 1) {
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(names.size());
    // The lower-case key is made once for each name instead of at each comparison. std::move is
    // only a cast, so the name is still whole when to_lower reads it; it is moved when the pair is
    // built.
    for (auto& n : names) keyed.emplace_back(platform::unicode::to_lower(n), std::move(n));
    // The sort must be stable: the generic names were added first, so "Serif" stays ahead of an
    // installed "serif" and survives the removal of duplicates. The exact search below then finds
    // it.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    names.clear();
    for (auto& k : keyed) names.push_back(std::move(k.second));
  }
  names = dedup_font_names(std::move(names));
  // Each name found is put at the very front, ahead of the one before it. After System, then
  // Serif, then Monospace, the list begins Monospace, Serif, System, followed by the sorted
  // families.
  for (std::string_view front : {"System", "Serif", "Monospace"}) {
    auto it = std::find(names.begin(), names.end(), front);
    if (it == names.end()) continue;
    // The string is moved out before erase, which makes the iterator invalid.
    std::string v = std::move(*it);
    names.erase(it);
    names.insert(names.begin(), std::move(v));
  }
  return names;
}

// ---- Rendering -----------------------------------------------------------------------------------

namespace {

ui::AnyElement section_header(std::string_view title, std::string_view description, const InterfacePalette& p) {
  return ui::div()
      .flex_col()
      .gap(ui::px(4))
      .child(ui::div().font_weight(600).text_size(p.text_sizes[10]).child(std::string(title)))
      .child(ui::div().text_color(p[Slot::text_muted]).text_size(p.text_sizes[4]).child(std::string(description)));
}

ui::AnyElement setting_row(std::string_view label, std::string_view description, ui::AnyElement control,
                           const InterfacePalette& p) {
  auto text = ui::div().flex_col().gap(ui::px(3)).child(
      ui::div().font_weight(600).text_size(p.text_sizes[5]).child(std::string(label)));
  // With an empty description no second line is added, so the gap of the column does not leave a
  // blank strip under the label.
  if (!description.empty())
    text = std::move(text).child(
        ui::div().text_color(p[Slot::text_muted]).text_size(p.text_sizes[4]).child(std::string(description)));
  return ui::div()
      .flex_col()
      .gap(ui::px(10))
      .py(ui::px(12))
      .border_b(1)
      .border_color(p[Slot::border])
      .child(std::move(text))
      .child(std::move(control));
}

// A row of the theme and toolbar section: the title and its description at
// the left, taking what room is left, and the drop-down at the right.
ui::AnyElement appearance_setting_row(const std::string& id, std::string_view title, std::string_view description,
                                      ui::AnyElement control, const InterfacePalette& p) {
  // The ids get suffixes so that the bare id belongs to the drop-down's button alone, which is the
  // one reveal_focused_control searches for. The zero minimum width lets a long description shrink
  // and wrap instead of pushing the drop-down out of the row.
  return ui::div()
      .id(id + "-row")
      .flex_row()
      .items_center()
      .gap(ui::px(16))
      .py(ui::px(12))
      .child(ui::div()
                 .id(id + "-label")
                 .flex_col()
                 .flex_grow(1)
                 .flex_shrink(1)
                 .min_w(ui::px(0))
                 .gap(ui::px(3))
                 .child(ui::div().font_weight(600).text_size(p.text_sizes[5]).child(std::string(title)))
                 .child(ui::div()
                            .id(id + "-description")
                            .text_color(p[Slot::text_muted])
                            .text_size(p.text_sizes[4])
                            .child(std::string(description))))
      .child(std::move(control));
}

// The theme or toolbar drop-down: its button and, while open, its three options.
ui::AnyElement render_choice_list(SettingsWindow& s, ChoiceList list, const InterfacePalette& p, SettingsCtx& cx) {
  const bool theme_list = list == ChoiceList::Theme;
  const std::string id = theme_list ? "settings-theme" : "settings-toolbar";
  const auto& labels = theme_list ? kThemeLabels : kToolbarLabels;
  // Clamped because it indexes a table of three labels.
  const std::uint8_t current = std::min<std::uint8_t>(current_choice(s, list), 2);
  const bool open = s.open_choice_list == list;
  auto weak = cx.weak_entity();
  auto button = app_ui::identified_button(ui::ElementId(id), p, false)
                    .track_focus(list_focus(s, list))
                    .w_full()
                    .justify_between()
                    .bg(p[Slot::bg])
                    .border_color(p[Slot::border])
                    .child(std::string(labels[current]))
                    .child(ui::div().text_color(p[Slot::text_muted]).child("\u25be"))
                    .on_mouse_down(ui::MouseButton::Left,
                                   [weak, list, open](const ui::MouseDownEvent&, Window& w, ui::App& app) {
                                     with_settings(weak, app, [&](SettingsWindow& sw, SettingsCtx& c) {
                                       // This tests the state as it was drawn, captured with the
                                       // handler. A press on the button also lies outside the
                                       // menu, so on_mouse_down_out may already have cleared the
                                       // live value; a test of that value could open the list
                                       // again at once.
                                       if (open) {
                                         sw.open_choice_list = ChoiceList::None;
                                         c.notify();
                                       } else {
                                         open_list(sw, list, w, c);
                                       }
                                     });
                                     app.stop_propagation();
                                   })
                    .on_key_down([weak, list](const ui::KeyDownEvent& ev, Window& w, ui::App& app) {
                      with_settings(weak, app, [&](SettingsWindow& sw, SettingsCtx& c) {
                        handle_choice_list_key(sw, list, ev, w, c);
                      });
                    });
  auto column = ui::div().relative().flex_col().w(ui::px(240)).max_w(ui::percent(100)).child(std::move(button));
  // A closed list is just its button; the rows and their handlers exist only while it is open.
  if (!open) return column;
  auto menu = popup_box(id + "-menu", 240, p)
                  .left(ui::px(0))
                  .gap(ui::px(2))
                  .p(ui::px(4))
                  .on_mouse_down_out([weak, list](const ui::MouseDownEvent&, Window&, ui::App& app) {
                    with_settings(weak, app, [&](SettingsWindow& sw, SettingsCtx& c) {
                      // Another list may have been opened in the meantime, and a press outside
                      // this menu must not close that one.
                      if (sw.open_choice_list != list) return;
                      sw.open_choice_list = ChoiceList::None;
                      c.notify();
                    });
                  });
  for (std::uint8_t i = 0; i < 3; ++i) {
    // The highlight and the check mark are two things: the highlight follows the arrow keys, the
    // mark stays on the choice in force until a new one is applied.
    auto row = app_ui::identified_button(ui::ElementId(id + "-option:" + std::to_string(i)), p, i == s.highlighted_option)
                   .w_full()
                   .justify_between()
                   .child(std::string(labels[i]))
                   .on_mouse_up(ui::MouseButton::Left, [weak, list, i](const ui::MouseUpEvent&, Window& w, ui::App& app) {
                     with_settings(weak, app, [&](SettingsWindow& sw, SettingsCtx& c) { apply_choice(sw, list, i, w, c); });
                     app.stop_propagation();
                   });
    if (i == current) row = std::move(row).child("\u2713");
    menu = std::move(menu).child(std::move(row));
  }
  // Deferred so that the menu is drawn over the rows below it on the page and does not end up
  // behind them.
  return std::move(column).child(ui::deferred(std::move(menu), 3));
}

ui::AnyElement toolbar_sample(std::string_view label, std::string_view icon, bool selected, std::uint8_t mode,
                              const InterfacePalette& p) {
  auto item = ui::div()
                  .flex_row()
                  .items_center()
                  .gap(ui::px(5))
                  .px_(ui::px(8))
                  .h(ui::px(28))
                  .rounded(5)
                  .text_color(selected ? p[Slot::selected_text] : p[Slot::text]);
  if (selected) item = std::move(item).bg(p[Slot::selected_bg]);
  // Mode 0 leaves out the icon, mode 1 leaves out the label, and mode 2 passes both tests and
  // shows the two together.
  if (mode != 0) item = std::move(item).child(ui::svg(std::string(icon)).size(ui::px(16)));
  if (mode != 1) item = std::move(item).child(std::string(label));
  return item;
}

// A picture with no handlers. It draws with the window's own palette and toolbar choice, so a
// change in either drop-down shows here at the next draw.
ui::AnyElement appearance_preview(const SettingsWindow& s, const InterfacePalette& p) {
  const std::uint8_t mode = s.prefs.toolbar_choice;
  auto toolbar = ui::div()
                     .flex_row()
                     .gap(ui::px(4))
                     .p(ui::px(6))
                     .border_b(1)
                     .border_color(p[Slot::border])
                     .bg(p[Slot::toolbar_bg])
                     .child(toolbar_sample("Open", "icons/material/folder_open.svg", false, mode, p))
                     .child(toolbar_sample("Save", "icons/material/save.svg", false, mode, p))
                     .child(toolbar_sample("Flow", "icons/material/notes.svg", true, mode, p));
  auto line = [&](float width) {
    // The width is a percentage of the page, so the two bars standing in for text scale with the
    // window.
    return ui::div().h(ui::px(8)).w(ui::percent(width)).rounded(4).bg(p[Slot::border]);
  };
  auto page = ui::div()
                  .flex_col()
                  .gap(ui::px(10))
                  .p(ui::px(16))
                  .bg(p[Slot::page_bg])
                  .child(ui::div()
                             .flex_row()
                             .items_center()
                             .gap(ui::px(8))
                             .child(ui::svg("icons/material/article.svg").size(ui::px(18)))
                             .child(ui::div().font_weight(600).child("Your workspace")))
                  .child(line(90))
                  .child(line(60));
  return ui::div()
      .id("settings-appearance-preview")
      .flex_col()
      .rounded(8)
      .border(1)
      .border_color(p[Slot::border])
      .overflow_hidden()
      .bg(p[Slot::bg])
      .text_color(p[Slot::text])
      .child(std::move(toolbar))
      .child(std::move(page));
}

ui::AnyElement render_appearance(SettingsWindow& s, const InterfacePalette& p, SettingsCtx& cx) {
  auto onboarding = choice_button(s, "settings-onboarding", "Set up NUV\u2026", false, p, cx,
                                  [](SettingsWindow& sw, Window& w, SettingsCtx& c) {
                                    bool updated = with_editor(sw, c.app(), [](EditorApp& e, Window& ew, Ctx& ec) {
                                      ew.activate();
                                      // The hook is optional. Without it the main window is still
                                      // brought to the front and nothing more happens there.
                                      if (auto* h = ec.app().try_global<ea::EditorAppHooks>(); h && h->open_onboarding)
                                        h->open_onboarding(e, ew, ec);
                                    });
                                    // Settings closes when the main window could be reached,
                                    // whether or not a hook was set. If it could not, this window
                                    // stays open.
                                    if (updated) w.request_close();
                                  });
  // Gives assistive tools a name without the ellipsis in the visible label, under the same
  // identifier as the element.
  ui::AccessNode node;
  node.role = "button";
  node.name = "Set up NUV";
  node.identifier = "settings-onboarding";
  onboarding = std::move(onboarding).accessibility(std::move(node));
  // Both drop-downs are built before either row.
  ui::AnyElement theme = render_choice_list(s, ChoiceList::Theme, p, cx);
  ui::AnyElement toolbar = render_choice_list(s, ChoiceList::Toolbar, p, cx);
  return ui::div()
      .id("settings-appearance")
      .flex_col()
      .gap(ui::px(12))
      .child(section_header("Appearance", "Theme and toolbar preferences.", p))
      .child(appearance_preview(s, p))
      .child(appearance_setting_row("settings-theme", "Theme", "Follow your system or choose a light or dark appearance.",
                                    std::move(theme), p))
      .child(appearance_setting_row("settings-toolbar", "Toolbar", "Choose compact icons, text labels, or both.",
                                    std::move(toolbar), p))
      .child(ui::div().flex_row().child(std::move(onboarding)));
}

ui::AnyElement render_font_picker(SettingsWindow& s, std::uint8_t kind, const std::vector<std::string>& families,
                                  const InterfacePalette& p, SettingsCtx& cx) {
  // The number goes into the ids of the button, the menu and its rows, so the two pickers on the
  // page do not share ids or focus handles.
  const std::size_t number = kind == kSourceEditorFont ? 0 : 1;
  const std::string& current = kind == kSourceEditorFont ? s.prefs.markup_font_family : s.prefs.meta_font_family;
  const bool open = s.open_font_menu == kind;
  auto weak = cx.weak_entity();
  const std::string id = "settings-font-choice:" + std::to_string(number);
  auto button = app_ui::identified_button(ui::ElementId(id), p, false)
                    .track_focus(s.focus_for(id, cx.app()))
                    .w(ui::px(280))
                    .justify_between()
                    .bg(p[Slot::bg])
                    .border_color(p[Slot::border])
                    .child(current)
                    .child(ui::div().text_color(p[Slot::text_muted]).child("\u25be"))
                    .on_mouse_down(ui::MouseButton::Left, [weak, kind](const ui::MouseDownEvent&, Window&, ui::App& app) {
                      with_settings(weak, app, [&](SettingsWindow& sw, SettingsCtx& c) {
                        sw.open_font_menu = sw.open_font_menu == kind ? kNoFontMenu : kind;
                        c.notify();
                      });
                      app.stop_propagation();
                    });
  auto column = ui::div().relative().flex_col().child(std::move(button));
  if (!open) return column;
  auto list = ui::div()
                  .id("settings-font-menu:" + std::to_string(number))
                  .flex_col()
                  .max_h(ui::px(260))
                  .overflow_y_scroll();
  for (const std::string& name : families) {
    // Two spellings count as the same font if they agree after normalising or simply in lower
    // case, so a stored name still marks its row when the list spells it differently.
    const bool selected = ds::normalize_font_family(name) == ds::normalize_font_family(current) ||
                          platform::unicode::to_lower(name) == platform::unicode::to_lower(current);
    auto row = app_ui::identified_button(
                   ui::ElementId("settings-font-option:" + std::to_string(number) + ":" + name), p, selected)
                   .w_full()
                   .flex_none()
                   .justify_between()
                   .child(ui::div().font_family(source_editor::resolve_font_family(name)).child(name))
                   .on_mouse_up(ui::MouseButton::Left, [weak, kind, name](const ui::MouseUpEvent&, Window&, ui::App& app) {
                     // The handler holds its own copy of the name, because the list of families
                     // belongs to one draw and is gone by the time of the click.
                     with_settings(weak, app, [&](SettingsWindow& sw, SettingsCtx& c) {
                       (kind == kSourceEditorFont ? sw.prefs.markup_font_family : sw.prefs.meta_font_family) = name;
                       with_editor(sw, c.app(), [&](EditorApp& e, Window&, Ctx& ec) { set_view_font_family(e, kind, name, ec); });
                       sw.open_font_menu = kNoFontMenu;
                       c.notify();
                     });
                     app.stop_propagation();
                   });
    if (selected) row = std::move(row).child("\u2713");
    list = std::move(list).child(std::move(row));
  }
  auto shell = popup_box("settings-font-menu-shell:" + std::to_string(number), 280, p)
                   .left(ui::px(0))
                   .p(ui::px(4))
                   .on_mouse_down(ui::MouseButton::Left,
                                  [](const ui::MouseDownEvent&, Window&, ui::App& app) { app.stop_propagation(); })
                   .on_mouse_down_out([weak, kind](const ui::MouseDownEvent&, Window&, ui::App& app) {
                     with_settings(weak, app, [&](SettingsWindow& sw, SettingsCtx& c) {
                       // Acts only if this picker is still the open one, so the other picker's
                       // menu is left alone.
                       if (sw.open_font_menu != kind) return;
                       sw.open_font_menu = kNoFontMenu;
                       c.notify();
                     });
                   })
                   .child(std::move(list));
  return std::move(column).child(ui::deferred(std::move(shell), 3));
}

ui::AnyElement button_row(std::vector<ui::AnyElement> buttons) {
  return ui::div().flex_row().flex_wrap().gap(ui::px(6)).children(std::move(buttons));
}

ui::AnyElement render_font_sizes(SettingsWindow& s, std::uint8_t kind, const InterfacePalette& p, SettingsCtx& cx) {
  // The selected button follows the copy in s.prefs. The handler below does not write that copy;
  // it is refreshed by sync_from_editor from the main window's value.
  const float current = kind == kSourceEditorFont ? s.prefs.markup_font_size : s.prefs.meta_font_size;
  const std::string target = kind == kSourceEditorFont ? "source" : "flow";
  std::vector<ui::AnyElement> buttons;
  for (float size : kFontSizes) {
    // For the source editor and 13 this gives the id "settings-font-size:source:13" and the label
    // "13 px". The target in the middle keeps the two rows of sizes apart.
    buttons.push_back(choice_button(s, "settings-font-size:" + target + ":" + whole_number(size),
                                    whole_number(size) + " px", std::fabs(current - size) < kEpsilon, p, cx,
                                    [kind, size](SettingsWindow& sw, Window&, SettingsCtx& c) {
                                      with_editor(sw, c.app(), [&](EditorApp& e, Window&, Ctx& ec) {
                                        set_view_font_size(e, kind, size, ec);
                                      });
                                    }));
  }
  return button_row(std::move(buttons));
}

ui::AnyElement render_editor_section(SettingsWindow& s, const InterfacePalette& p, SettingsCtx& cx) {
  std::vector<ui::AnyElement> views;
  for (std::uint8_t i = 0; i < 3; ++i)
    views.push_back(choice_button(s, "settings-preference:" + std::string(kViewLabels[i]), kViewLabels[i],
                                  s.prefs.starting_view == i, p, cx, [i](SettingsWindow& sw, Window&, SettingsCtx& c) {
                                    // The copy is set first, so the button is marked even when the
                                    // main window cannot be reached. The page scale buttons below
                                    // work the same way.
                                    sw.prefs.starting_view = i;
                                    with_editor(sw, c.app(), [&](EditorApp& e, Window& ew, Ctx& ec) {
                                      editor_modes::set_editor_mode(e, static_cast<editor_modes::EditorMode>(i), ew, ec);
                                    });
                                    c.notify();
                                  }));
  std::vector<ui::AnyElement> rules;
  for (bool on : {true, false})
    rules.push_back(choice_button(s, on ? "settings-input-rules-on" : "settings-input-rules-off", on ? "On" : "Off",
                                  s.prefs.markdown_shortcuts == on, p, cx, [on](SettingsWindow& sw, Window&, SettingsCtx& c) {
                                    with_editor(sw, c.app(), [&](EditorApp& e, Window&, Ctx& ec) {
                                      cmd::change_markdown_input_rules(e, on, ec);
                                    });
                                  }));
  std::vector<ui::AnyElement> sizes;
  for (const PageSize& size : kPageSizes)
    sizes.push_back(choice_button(s, std::string(size.id), size.label, std::fabs(s.prefs.page_scale - size.factor) < kEpsilon,
                                  p, cx, [factor = size.factor](SettingsWindow& sw, Window&, SettingsCtx& c) {
                                    sw.prefs.page_scale = factor;
                                    with_editor(sw, c.app(), [&](EditorApp& e, Window&, Ctx& ec) {
                                      set_physical_page_scale(e, factor, ec);
                                    });
                                    c.notify();
                                  }));
  // Made once for each draw of this page and shared by both pickers, which is why it takes both
  // current families.
  const auto families = font_family_options(cx.app(), s.prefs.markup_font_family, s.prefs.meta_font_family);
  return ui::div()
      .id("settings-editor")
      .flex_col()
      .gap(ui::px(4))
      .child(section_header("Editor", "Choose your starting view, display scale, and editing fonts.", p))
      .child(setting_row("Starting view", "NUV remembers this view for your next launch.", button_row(std::move(views)), p))
      .child(setting_row("Markdown shortcuts",
                         "In Pages and Flow, type # to ###### or - followed by a space to create a heading or bullet "
                         "list. Undo restores the literal marker.",
                         button_row(std::move(rules)), p))
      .child(setting_row("Physical page size",
                         "Adjust how Pages appears on this display. Documents and exports stay unchanged.",
                         button_row(std::move(sizes)), p))
      .child(setting_row("Source editor font", "Used for raw Markdown source and syntax highlighting.",
                         render_font_picker(s, kSourceEditorFont, families, p, cx), p))
      .child(setting_row("Source editor size", "Set the reading and editing size for raw Markdown source.",
                         render_font_sizes(s, kSourceEditorFont, p, cx), p))
      .child(setting_row("Flow frontmatter", "Used for YAML frontmatter shown above the continuous editor.",
                         render_font_picker(s, kFlowFrontmatterFont, families, p, cx), p))
      .child(setting_row("Flow frontmatter size", "Set the size of YAML frontmatter shown above the continuous editor.",
                         render_font_sizes(s, kFlowFrontmatterFont, p, cx), p));
}

}  // namespace

// ---- Updates -----------------------------------------------------------------------------------

void set_settings_update_source(ui::App& app, SettingsUpdateSource source) { app.set_global(std::move(source)); }

UpdateSectionText update_section_text(ui::App& app) {
  const std::string version(dl::kProgramVersion);
  // The starting text stands when there is no controller, or when its status is one for which the
  // visitor below has no branch.
  UpdateSectionText out{"Installed version: " + version, "Updates have not been checked yet.", false};
  if (const auto* c = app.try_global<dl::UpdateController>()) {
    using S = dl::UpdateStatus;
    // The status is a variant, and the branch is picked by its type at compile time, so each
    // branch can read the members of its own status. A new status type compiles without a branch
    // and then keeps the starting text.
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, S::Checking>) {
            out.detail = "Checking the secure release manifest\u2026";
            out.busy = true;
          } else if constexpr (std::is_same_v<T, S::UpToDate>) {
            out.headline = "NUV " + version + " is up to date";
            out.detail = "You are using the latest published version.";
          } else if constexpr (std::is_same_v<T, S::Available>) {
            out.headline = "NUV " + dl::version_text(v.release.version) + " is available";
            out.detail = "Installed version: " + version;
          } else if constexpr (std::is_same_v<T, S::CheckFailed>) {
            out.headline = "Could not check for updates";
            out.detail = v.error;
          } else if constexpr (std::is_same_v<T, S::Direct>) {
            using P = dl::DirectUpdatePhase;
            out.headline = dl::update_status_text(v.update);
            out.detail = v.update.detail ? *v.update.detail
                                         : "Verified updates preserve your saved documents and restart session.";
            const P ph = v.update.phase;
            // While one of these phases runs, render_updates disables the check button and changes
            // its label. In other phases a new check may be started.
            out.busy = ph == P::Checking || ph == P::Downloading || ph == P::Verifying || ph == P::PreparingRestart ||
                       ph == P::Installing;
          }
        },
        c->status.value);
  }
  // The registered source is asked first. The controller answers only when there is no source or
  // the source has no such function, so a source that returns no reason ends the matter.
  std::optional<std::string> reason;
  if (const auto* src = app.try_global<SettingsUpdateSource>(); src && src->unavailable_reason)
    reason = src->unavailable_reason(app);
  else if (const auto* c = app.try_global<dl::UpdateController>())
    reason = c->installer_unavailable_reason();
  // Added on a line of its own beneath whatever the status has said, so the reason shows along
  // with the status and does not replace it.
  if (reason) out.detail += "\nManual installation required. " + *reason;
  return out;
}

namespace {

ui::AnyElement render_updates(SettingsWindow& s, const InterfacePalette& p, Window& window, SettingsCtx& cx) {
  ui::App& app = cx.app();
  const UpdateSectionText text = update_section_text(app);
  auto weak = cx.weak_entity();
  auto check = zorrit_ui::button::Button("settings-check-updates", text.busy ? "Checking\u2026" : "Check now", theme::kit_theme(p))
                   .tooltip("Check for application updates")
                   .disabled(text.busy)
                   .track_focus(s.focus_for("settings-check-updates", app))
                   .on_click([weak](Window&, ui::App& a) {
                     with_settings(weak, a, [&](SettingsWindow& sw, SettingsCtx& c) {
                       // Only while the main window is there, as its request.
                       if (!sw.editor.upgrade()) return;
                       // The check itself belongs to the registered source. With none set, a click
                       // leads to a redraw and nothing else.
                       if (const auto* src = c.app().try_global<SettingsUpdateSource>(); src && src->check_now)
                         src->check_now(c.app());
                       c.notify();
                     });
                   })
                   .render(window, app);
  auto buttons = ui::div().flex_row().flex_wrap().items_center().gap(ui::px(8)).child(std::move(check));
  std::optional<ui::AnyElement> progress;
  if (const auto* c = app.try_global<dl::UpdateController>()) {
    if (const auto* available = std::get_if<dl::UpdateStatus::Available>(&c->status.value)) {
      // Copied for the handler, because the controller's status may have been replaced by the time
      // of the click.
      const std::string url = available->release.download_page_url;
      buttons = std::move(buttons).child(
          app_ui::identified_button("settings-download-update", p, false)
              .font_weight(600)
              .on_mouse_up(ui::MouseButton::Left,
                           [url](const ui::MouseUpEvent&, Window& w, ui::App& a) { a.open_uri(url, w.id()); })
              .child("Open download page"));
    } else if (const auto* direct = std::get_if<dl::UpdateStatus::Direct>(&c->status.value)) {
      buttons = std::move(buttons).child(dl::auto_download_control(direct->update, *c, p));
      if (direct->update.phase == dl::DirectUpdatePhase::Downloading) {
        auto bar = zorrit_ui::progress::ProgressBar("settings-update-progress", theme::kit_theme(p)).label("Downloading update");
        // A value is given only when the size is known and above zero, which also rules out a
        // division by zero. With 25 of 100 bytes loaded the bar gets 0.25; without a size it is
        // drawn with no value.
        if (direct->update.release && direct->update.release->package_size > 0)
          bar = std::move(bar).value(static_cast<float>(direct->update.downloaded) /
                                     static_cast<float>(direct->update.release->package_size));
        progress = std::move(bar).render(window, app);
      }
    }
  }
  auto control = ui::div()
                     .flex_col()
                     .gap(ui::px(10))
                     .child(ui::div().text_size(p.text_sizes[4]).child(text.detail))
                     .child(std::move(buttons));
  // The bar comes last, beneath the buttons, and exists only during the downloading phase.
  if (progress) control = std::move(control).child(std::move(*progress));
  return ui::div()
      .id("settings-updates")
      .flex_col()
      .gap(ui::px(4))
      .child(section_header("Updates", "Keep your installed version of NUV up to date.", p))
      .child(setting_row("Software updates", text.headline, std::move(control), p));
}

// The number serves as index into kSections, as value of the section and as part of the focus key,
// so it must be below the length of that table.
ui::AnyElement render_nav_item(SettingsWindow& s, std::uint8_t number, const InterfacePalette& p, SettingsCtx& cx) {
  const SectionEntry& entry = kSections[number];
  const bool selected = static_cast<std::uint8_t>(s.section) == number;
  const std::string id = "settings-nav" + std::to_string(number);
  // The transparent border takes up its pixel at all times, and focus only changes its colour, so
  // the item does not shift when it gains the focus.
  auto item = ui::div()
                  .id(ui::ElementId("settings-nav", number))
                  .track_focus(s.focus_for(id, cx.app()))
                  .flex_row()
                  .items_center()
                  .gap(ui::px(10))
                  .px_(ui::px(10))
                  .py(ui::px(8))
                  .rounded(6)
                  .border(1)
                  .border_color(ui::Hsla{0, 0, 0, 0})
                  .cursor(ui::CursorStyle::PointingHand)
                  .focus_style([accent = p[Slot::accent]](ui::Style& st) { st.border_color = accent; })
                  .text_color(selected ? p[Slot::selected_text] : p[Slot::text])
                  .child(ui::svg(std::string(entry.icon)).size(ui::px(18)).flex_none())
                  .child(ui::div()
                             .flex_col()
                             .min_w(ui::px(0))
                             .child(ui::div().font_weight(selected ? 600 : 400).child(std::string(entry.title)))
                             .child(ui::div()
                                        .text_size(p.text_sizes[3])
                                        .text_color(selected ? p[Slot::selected_text] : p[Slot::text_muted])
                                        .child(std::string(entry.subtitle))));
  // The hover colour is given to unselected items only, since it would otherwise replace the
  // selected background while the pointer is over the current page.
  if (selected) item = std::move(item).bg(p[Slot::selected_bg]);
  else item = std::move(item).hover([h = p[Slot::hover]](ui::Style& st) { st.background = h; });
  const auto section = static_cast<SettingsSection>(number);
  return activate_button(std::move(item), cx.weak_entity(),
                  [section](SettingsWindow& sw, Window&, SettingsCtx& c) { select_section(sw, section, c); });
}

// The document's own style counts too: whatever is not built in gets the reset button in the
// footer.
bool selected_is_reset_capable(const SettingsWindow& s) { return !is_builtin_style_id(s.selected_style_id); }

ui::AnyElement render_footer(SettingsWindow& s, const InterfacePalette& p, SettingsCtx& cx) {
  const bool styles = s.section == SettingsSection::DocumentStyles;
  // On the style page the text is the running status of the style editor. On the other pages it
  // switches between the general note and the question of an armed reset.
  std::string text = styles ? s.style_status
                            : std::string(s.app_reset_armed ? kConfirmAppResetQuestion : kChangesApplyImmediately);
  auto footer = ui::div()
                    .id("settings-footer")
                    .flex_none()
                    .flex_row()
                    .items_center()
                    .gap(ui::px(8))
                    .px_(ui::px(20))
                    .py(ui::px(10))
                    .border_t(1)
                    .border_color(p[Slot::border])
                    .bg(p[Slot::sidebar_bg])
                    .child(ui::div()
                               .id("settings-footer-text")
                               .flex_1()
                               .min_w(ui::px(0))
                               .text_size(p.text_sizes[4])
                               .text_color(p[Slot::text_muted])
                               .child(std::move(text)));
  // Cancel shows only while something waits for confirmation. The style confirmations count on
  // their own page alone, which is also where cancel_confirmation passes them on.
  const bool show_cancel = s.app_reset_armed || (styles && (s.pending_reset || s.pending_delete_id));
  if (show_cancel)
    footer = std::move(footer).child(choice_button(s, "settings-reset-cancel", "Cancel", false, p, cx,
                                                   [](SettingsWindow& sw, Window&, SettingsCtx& c) {
                                                     cancel_confirmation(sw, c);
                                                   }));
  if (!styles) {
    footer = std::move(footer).child(choice_button(
        s, "settings-reset-preferences", s.app_reset_armed ? "Confirm app reset" : "Reset app preferences\u2026", false,
        p, cx, [](SettingsWindow& sw, Window& w, SettingsCtx& c) { reset_app_preferences(sw, w, c); }));
  } else if (selected_is_reset_capable(s)) {
    // Both presses call reset_style_roles. The label changes only when the pending reset names the
    // selected style; an empty optional is unequal to a string, so without a pending reset the
    // first label stays.
    footer = std::move(footer).child(choice_button(
        s, "settings-style-reset",
        s.pending_reset == s.selected_style_id ? "Confirm style reset" : "Reset this style\u2026", false, p, cx,
        [](SettingsWindow& sw, Window&, SettingsCtx& c) { reset_style_roles(sw, c); }));
  }
  return footer;
}

}  // namespace

// Builds the whole element tree from the state at each draw. What has to last between draws, such
// as focus handles, scroll position and open menus, therefore lives in SettingsWindow and not in
// the elements.
ui::AnyElement SettingsWindow::render(Window& window, SettingsCtx& cx) {
  const InterfacePalette& p = palette_of(*this);
  ui::App& app = cx.app();
  // The text fields draw in the window's appearance.
  auto push_dark = [&](const ui::Entity<text_input::TextInput>& input) {
    // Skips a field that already has the right appearance, so an ordinary draw updates no field
    // and does not set off further work from within rendering.
    if (!input || input.read(app).dark == prefs.dark) return;
    input.update(app, [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) { t.set_dark(prefs.dark, c); });
  };
  for (const auto& m : metric_inputs) push_dark(m);
  push_dark(style_name_input);
  push_dark(font_search_input);

  const ui::Size viewport = window.viewport_size();
  auto title = ui::div().flex_col().gap(ui::px(2)).child(
      ui::div().font_weight(700).text_size(p.text_sizes[11]).child("Settings"));
  // In a window less than 600 high the style page gives up this line, leaving more height for its
  // editor. The other pages keep it at any height.
  if (!(section == SettingsSection::DocumentStyles && viewport.height < 600))
    title = std::move(title).child(ui::div()
                                       .text_size(p.text_sizes[4])
                                       .text_color(p[Slot::text_muted])
                                       .child("Appearance, editor and document preferences"));
  auto close = zorrit_ui::button::Button("settings-close", "Close", theme::kit_theme(p))
                   .tooltip("Close Settings")
                   .track_focus(focus_for("settings-close", app))
                   .on_click([](Window& w, ui::App&) { w.request_close(); })
                   .render(window, app);
  auto header = ui::div()
                    .id("settings-header")
                    .flex_none()
                    .flex_row()
                    .items_center()
                    .justify_between()
                    .px_(ui::px(20))
                    .py(ui::px(14))
                    .border_b(1)
                    .border_color(p[Slot::border])
                    .child(std::move(title))
                    .child(std::move(close));

  auto nav = ui::div()
                 .id("settings-navigation-scroll")
                 .flex_none()
                 .w(ui::px(kNavigationWidth))
                 .h_full()
                 .overflow_y_scroll()
                 .flex_col()
                 .gap(ui::px(4))
                 .p(ui::px(10))
                 .border_r(1)
                 .border_color(p[Slot::border])
                 .bg(p[Slot::sidebar_bg])
                 .child(ui::div()
                            .px_(ui::px(10))
                            .py(ui::px(6))
                            .text_size(p.text_sizes[2])
                            .font_weight(600)
                            .text_color(p[Slot::text_muted])
                            .child("PREFERENCES"));
  for (std::uint8_t i = 0; i < kSections.size(); ++i) nav = std::move(nav).child(render_nav_item(*this, i, p, cx));

  // The section's number is part of the id, so each page is an element of its own.
  // reveal_focused_control looks for this id's name in the recorded paths, so the two must be
  // changed together.
  const auto number = static_cast<std::uint64_t>(section);
  auto area = ui::div().id(ui::ElementId("settings-section", number)).flex_1().min_w(ui::px(0)).h_full().flex_col();
  // The pages that scroll keep their place in the window's own handle.
  auto scrolling = [&](ui::AnyElement page) {
    // This moves area out, and the switch below assigns the result back. It must therefore run at
    // most once for each draw, as the separate cases ensure.
    return std::move(area).overflow_y_scroll().track_scroll(section_scroll).p(ui::px(24)).child(std::move(page));
  };
  switch (section) {
    case SettingsSection::Appearance:
      area = scrolling(render_appearance(*this, p, cx));
      break;
    case SettingsSection::Editor:
      area = scrolling(render_editor_section(*this, p, cx));
      break;
    case SettingsSection::DocumentStyles:
      // The style editor gets the size of the window and is not tied to section_scroll, so its
      // content is cut at the edges of the area instead of scrolling with the shared handle.
      area = std::move(area).overflow_hidden().child(
          render_style_editor(*this, viewport.width, viewport.height, p, window, cx));
      break;
    case SettingsSection::Updates:
      area = scrolling(render_updates(*this, p, window, cx));
      break;
  }
  auto weak = cx.weak_entity();
  // The root element carries the window's key handler and gets the keys that the controls have let
  // through. The middle row may shrink to nothing in height while header and footer may not, so in
  // a low window the page scrolls and the footer stays in view.
  return ui::div()
      .id("settings-window")
      .track_focus(root_focus)
      .size_full()
      .flex_col()
      .bg(p[Slot::bg])
      .text_color(p[Slot::text])
      .font_family(p.font_family)
      .text_size(p.text_sizes[5])
      .on_key_down([weak](const ui::KeyDownEvent& ev, Window& w, ui::App& a) {
        with_settings(weak, a, [&](SettingsWindow& sw, SettingsCtx& c) { handle_window_key(sw, ev, w, c); });
      })
      .child(std::move(header))
      .child(ui::div().flex_1().min_h(ui::px(0)).flex_row().child(std::move(nav)).child(std::move(area)))
      .child(render_footer(*this, p, cx));
}

}  // namespace nuv::inspector
