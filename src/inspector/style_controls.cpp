/*
 * Builds the inspector controls for document style, font family, style embedding and base font
 * size, and keeps their state per window. A render collects the selectable styles from the
 * built-in presets, the window's loaded user library and, when needed, the document itself, then
 * marks the current one. Input goes through controls::activate to a function that changes the
 * selector state or calls an editor command. The user library is loaded on first need and read
 * again when the selector opens; between loads, options come from the copy in the window's state.
 */
#include "inspector/style_controls.h"

#include "inspector/settings_window.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "app_ui/app_ui.h"
#include "editor_app/hooks.h"
#include "editor_app/window_style.h"
#include "editor_app_commands/commands.h"
#include "editor_app_document_file/style_association.h"
#include "theme/palette.h"

namespace nuv::inspector {

namespace {

namespace ds = document_style;
namespace ea = nuv::editor_app;
namespace cmd = editor_app_commands;
using theme::Slot;

struct StyleControlsStates {
  // Adding a window may rehash the map but does not move its elements, so references from
  // style_controls_state stay valid.
  std::unordered_map<ui::WindowId, StyleControlsState> by_window;
};

// Holds only what the list displays; the settings themselves come from builtin_style_settings for
// the preset.
struct Builtin {
  ds::DocumentStylePreset preset;
  std::string_view name;
  std::string_view description;
};
constexpr Builtin kBuiltins[] = {
    {ds::DocumentStylePreset::Report, "Report", "Serif, 15px \u2014 spacious reading and book-like headings."},
    {ds::DocumentStylePreset::Proposal, "Proposal", "System, 14px \u2014 large titles and generous paragraph spacing."},
    {ds::DocumentStylePreset::Manual, "Manual", "System, 14px \u2014 compact headings, clear steps and monospace code."},
    {ds::DocumentStylePreset::Legal, "Legal", "Serif, 14px \u2014 compact legal documents with restrained headings."},
};
// A button is highlighted only when its name equals the normalised family exactly, so these
// spellings must match what normalize_font_family returns.
constexpr std::string_view kFamilies[] = {"System", "Serif", "Monospace"};

// Works on a copy and brings both fields to a common form, so styles that differ only there
// compare equal: a base size of 40 becomes 32, and 8 becomes 10.
ds::DocumentStyle comparable(ds::DocumentStyle s) {
  s.font_family = ds::normalize_font_family(s.font_family);
  s.base_font_size = std::clamp(s.base_font_size, 10.0f, 32.0f);
  return s;
}

// Returns null when no hooks have been set as a global, so callers must test the pointer before
// use.
const ea::EditorAppHooks* hooks(ui::App& app) {
  return app.has_global<ea::EditorAppHooks>() ? &app.global<ea::EditorAppHooks>() : nullptr;
}

// Keeps the text on one line and cuts it with an ellipsis, so a long description cannot make a row
// taller.
ui::AnyElement muted_line(const InterfacePalette& p, std::string text) {
  return ui::div().text_color(p[Slot::text_muted]).text_size(p.text_sizes[4]).whitespace_nowrap().text_ellipsis()
      .overflow_hidden().child(std::move(text));
}

}  // namespace

// ---- Shared builders ------------------------------------------------------------------

namespace controls {

// flex_none keeps a crowded flex layout from shrinking the one-pixel line away.
ui::AnyElement separator(const InterfacePalette& p) {
  return ui::div().w_full().h(ui::px(1)).flex_none().bg(p[Slot::border]);
}

// Runs the operation on pressing the left button, not on release, and with keys set also on Enter
// or Space. In this file keys is true for the elements that call track_focus here, since key
// presses go to what holds the focus.
ui::Div activate(ui::Div el, ui::WeakEntity<EditorApp> weak,
                 std::function<void(EditorApp&, ui::Window&, ui::Context<EditorApp>&)> op, bool keys) {
  // One shared operation serves both handlers, so a captured state is neither copied nor split
  // between mouse and keyboard.
  auto shared = std::make_shared<std::function<void(EditorApp&, ui::Window&, ui::Context<EditorApp>&)>>(std::move(op));
  el = std::move(el).on_mouse_down(ui::MouseButton::Left, [weak, shared](const ui::MouseDownEvent&, ui::Window& w, ui::App& app) {
    weak.update(app, [&](EditorApp& e, ui::Context<EditorApp>& cx) { (*shared)(e, w, cx); });
    // Stops here so that an enclosing element does not react to the same press.
    app.stop_propagation();
  });
  if (keys)
    el = std::move(el).on_key_down([weak, shared](const ui::KeyDownEvent& ev, ui::Window& w, ui::App& app) {
      // Other keys return before propagation is stopped and stay available to outer handlers.
      if (ev.keystroke.key != "enter" && ev.keystroke.key != "space") return;
      weak.update(app, [&](EditorApp& e, ui::Context<EditorApp>& cx) { (*shared)(e, w, cx); });
      app.stop_propagation();
    });
  return el;
}

}  // namespace controls

// ---- State and options ----------------------------------------------------------------

StyleControlsState& style_controls_state(const EditorApp& e, ui::App& app) {
  if (!app.has_global<StyleControlsStates>()) app.set_global(StyleControlsStates{});
  auto& states = app.global<StyleControlsStates>().by_window;
  auto it = states.find(e.window_id);
  if (it == states.end()) {
    // Focus handles are made once, with the entry. Making them on each render would lose the
    // keyboard focus. The library stays unset until window_style_library asks for it.
    it = states.emplace(e.window_id, StyleControlsState{}).first;
    it->second.selector_focus = app.focus_handle();
    it->second.manage_focus = app.focus_handle();
  }
  return it->second;
}

void reload_window_style_library(const EditorApp& e, ui::App& app) {
  auto loaded = ds::load_user_styles(ds::app_data_folder());
  // A failed load stores an empty library instead of leaving it unset. So the value is present
  // after this call, and window_style_library does not try the load again on every render.
  style_controls_state(e, app).library = loaded ? std::move(*loaded) : ds::UserStyleLibrary{};
}

// The reference points into the window's state and its content is replaced by the next reload, so
// copy whatever has to last longer.
const ds::UserStyleLibrary& window_style_library(const EditorApp& e, ui::App& app) {
  auto& state = style_controls_state(e, app);
  if (!state.library) reload_window_style_library(e, app);
  return *state.library;
}

// Compares normalised copies, so a style with size 40 matches one with size 32 if the rest is
// equal.
bool styles_match(const ds::DocumentStyle& a, const ds::DocumentStyle& b) { return comparable(a) == comparable(b); }

// The order is Default, the built-in presets, the user's styles and, last, possibly a "Document
// style" row; current_key_of depends on that row being last. Entries are copies, so a library
// reload does not affect a list already built.
std::vector<StyleSelectorOption> style_selector_options(const EditorApp& e, ui::App& app) {
  std::vector<StyleSelectorOption> out;
  out.push_back({"default", "Default", "Built in \u00b7 clean baseline", ds::DocumentStyle::default_style()});
  for (const Builtin& b : kBuiltins)
    out.push_back({"builtin-" + std::string(ds::preset_name(b.preset)), std::string(b.name), std::string(b.description),
                   ea::document_file::builtin_style_settings(b.preset)});
  for (const auto& entry : window_style_library(e, app).entries())
    out.push_back({entry.id, entry.name, "Custom \u00b7 saved in NUV AppData", entry.style});
  const ds::DocumentStyle current = ea::window_style(e);
  // A document that matches the default gets no row of its own, even when its style is embedded.
  if (!styles_match(current, ds::DocumentStyle::default_style())) {
    bool associated = false;
    for (const auto& o : out)
      if (o.key == e.style_name && styles_match(o.style, current)) associated = true;
    // An embedded style that differs from the default gets the row even when it matches a listed
    // style.
    if (e.style_embedded || !associated)
      out.push_back({std::string(kDocumentStyleKey), "Document style", "Current document \u00b7 editable in Manage styles",
                     current});
  }
  return out;
}

namespace {
std::string current_key_of(const EditorApp& e, const std::vector<StyleSelectorOption>& options) {
  // The document row is added only when it describes the current style, so its presence settles
  // the question.
  if (!options.empty() && options.back().key == kDocumentStyleKey) return std::string(kDocumentStyleKey);
  const ds::DocumentStyle current = ea::window_style(e);
  // The name is tested along with the settings because two styles may look the same: a custom
  // style equal to Default is still reported under its own key when style_name holds it.
  for (const auto& o : options)
    if (o.key == e.style_name && styles_match(o.style, current)) return o.key;
  return "default";
}
}  // namespace

// Builds the whole option list to find one key. Code that already has the list, such as the style
// section's renderer, calls current_key_of directly.
std::string current_style_option_key(const EditorApp& e, ui::App& app) {
  return current_key_of(e, style_selector_options(e, app));
}

void toggle_style_selector(EditorApp& e, ui::Context<EditorApp>& cx) {
  auto& state = style_controls_state(e, cx.app());
  state.selector_open = !state.selector_open;
  // Reads the library again only on opening, so styles saved since the last load are listed;
  // closing needs no read.
  if (state.selector_open) reload_window_style_library(e, cx.app());
  cx.notify();
}

void select_style_option(EditorApp& e, std::string_view key, ui::Window&, ui::Context<EditorApp>& cx) {
  style_controls_state(e, cx.app()).selector_open = false;
  // Rebuilt at the moment of choice, so the key is looked up in the present library and document
  // state, not in the list drawn earlier.
  const auto options = style_selector_options(e, cx.app());
  choose_document_style(e, key, options, cx);
}

void open_style_library(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
  // Closes the drop-down first, so it is not still open once the user returns from the settings
  // window.
  style_controls_state(e, cx.app()).selector_open = false;
  open_settings_window(e, SettingsSection::DocumentStyles, window, cx);
  cx.notify();
}

void save_with_style(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
  // When editing is refused, this returns before any dialog opens.
  if (!e.ensure_editable(ea::kDocumentEditAction, kEmbeddingDocumentStyle, cx)) return;
  // Does nothing when no hooks are registered or the dialog hook is empty.
  if (const auto* h = hooks(cx.app()); h && h->show_save_as_dialog) h->show_save_as_dialog(e, true, true, window, cx);
}

// Without a precision, to_chars writes the shortest text that reads back as the same float: 14
// gives "14" and 14.5 gives "14.5". It adds no terminator, so the string is built from the end
// pointer.
std::string format_font_size(float size) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, size);
  return std::string(buf, r.ptr);
}

// ---- Sections ---------------------------------------------------------------------------

ui::AnyElement render_document_style_section(EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  const InterfacePalette& p = theme::palette_for(e.dark_appearance);
  auto weak = cx.weak_entity();
  auto& state = style_controls_state(e, app);
  const auto options = style_selector_options(e, app);
  const std::string current = current_key_of(e, options);
  // Any key from current_key_of is present in this list, "default" included, so the fallback texts
  // below are only a guard.
  const auto shown = std::find_if(options.begin(), options.end(), [&](const auto& o) { return o.key == current; });
  const bool open = state.selector_open;

  auto selector =
      ui::div()
          .id("inspector-document-style-selector")
          .track_focus(state.selector_focus)
          .w_full()
          .flex_row()
          .items_center()
          .gap(ui::px(8))
          .p(ui::px(9))
          .rounded(6)
          .border(1)
          .border_color(open ? p[Slot::accent] : p[Slot::border])
          .cursor(ui::CursorStyle::PointingHand)
          .child(ui::div()
                     .flex_col()
                     .flex_1()
                     .min_w(ui::px(0))
                     .child(ui::div().font_weight(600).text_color(p[Slot::text]).whitespace_nowrap().text_ellipsis()
                                .overflow_hidden()
                                .child(shown != options.end() ? shown->name : std::string("Unavailable style")))
                     .child(muted_line(p, shown != options.end() ? shown->description
                                                                 : std::string("Choose another style or manage the library"))))
          .child(ui::div().flex_none().text_color(p[Slot::text_muted]).child(open ? "\u2303" : "\u2304"));
  selector = controls::activate(std::move(selector), weak,
                                [](EditorApp& ed, ui::Window&, ui::Context<EditorApp>& c) { toggle_style_selector(ed, c); }, true);

  // The list is built whether or not it is shown.
  state.option_focus.resize(options.size());
  auto list = ui::div()
                  .id("inspector-document-style-options")
                  .flex_col()
                  .w_full()
                  .p(ui::px(4))
                  .rounded(6)
                  .border(1)
                  .border_color(p[Slot::border]);
  for (std::size_t i = 0; i < options.size(); ++i) {
    const auto& o = options[i];
    // Fills only slots that resize has just added, so a row keeps its handle, and with it the
    // focus, from render to render.
    if (!state.option_focus[i].id()) state.option_focus[i] = app.focus_handle();
    const bool is_current = o.key == current;
    auto name_line = ui::div().flex_row().items_center().gap(ui::px(6)).child(
        ui::div().flex_1().min_w(ui::px(0)).whitespace_nowrap().text_ellipsis().overflow_hidden()
            .font_weight(is_current ? 600 : 400)
            .text_color(is_current ? p[Slot::on_accent] : p[Slot::text])
            .child(o.name));
    if (is_current)
      name_line = std::move(name_line).child(
          ui::div().flex_none().font_weight(600).text_size(p.text_sizes[4]).text_color(p[Slot::accent]).child("CURRENT"));
    // The current row already has the accent background, so it needs a hover colour that suits its
    // on-accent text.
    const ui::Hsla hover = is_current ? p[Slot::accent_hover] : p[Slot::hover];
    auto row = ui::div()
                   .id("inspector-document-style:" + o.key)
                   .track_focus(state.option_focus[i])
                   .flex_col()
                   .w_full()
                   .px_(ui::px(7))
                   .py(ui::px(6))
                   .rounded(5)
                   .cursor(ui::CursorStyle::PointingHand)
                   .hover([hover](ui::Style& s) { s.background = hover; })
                   .child(std::move(name_line))
                   .child(muted_line(p, o.description));
    if (is_current) row = std::move(row).bg(p[Slot::accent]);
    // The handler owns a copy of the key, because the options vector is local and gone by the time
    // the row is pressed.
    list = std::move(list).child(controls::activate(
        std::move(row), weak,
        [key = o.key](EditorApp& ed, ui::Window& w, ui::Context<EditorApp>& c) { select_style_option(ed, key, w, c); }, true));
  }

  auto manage = controls::activate(
      ui::div()
          .id("inspector-document-style-manage")
          .track_focus(state.manage_focus)
          .text_color(p[Slot::accent])
          .cursor(ui::CursorStyle::PointingHand)
          .child("Manage styles\u2026"),
      weak, [](EditorApp& ed, ui::Window& w, ui::Context<EditorApp>& c) { open_style_library(ed, w, c); }, true);

  auto section = ui::div()
                     .id("inspector-document-style-section")
                     .flex_col()
                     .w_full()
                     .gap(ui::px(8))
                     .child(section_heading("DOCUMENT STYLE", p))
                     .child(std::move(selector));
  // A closed selector discards the built list, but the focus handles made for its rows stay in the
  // window's state.
  if (open) section = std::move(section).child(std::move(list));
  return std::move(section).child(std::move(manage));
}

// Returns the font block, a separator and the size block as separate elements, in display order.
std::vector<ui::AnyElement> render_font_sections(EditorApp& e, ui::Window&, ui::Context<EditorApp>& cx) {
  const InterfacePalette& p = theme::palette_for(e.dark_appearance);
  auto weak = cx.weak_entity();
  // Normalised once so that the comparison with kFamilies below works on the canonical name.
  const std::string family = ds::normalize_font_family(e.document_font_family);

  auto families = ui::div().flex_row().w_full().gap(ui::px(8));
  for (std::string_view name : kFamilies) {
    auto button = option_button("inspector-document-font:" + std::string(name), name, family == name, p);
    // Capturing a string_view is sound here because the names are literals in a constexpr table
    // and live as long as the program.
    families = std::move(families).child(controls::activate(
        std::move(button), weak,
        [name](EditorApp& ed, ui::Window&, ui::Context<EditorApp>& c) { cmd::set_document_font(ed, name, c); }, false));
  }

  // A check box drawn by hand: colours and tick follow style_embedded on each render, and the box
  // has no state or handler of its own.
  auto box = ui::div()
                 .flex_none()
                 .size(ui::px(16))
                 .rounded(3)
                 .border(1)
                 .border_color(e.style_embedded ? p[Slot::accent] : p[Slot::border])
                 .bg(e.style_embedded ? p[Slot::accent] : p[Slot::bg])
                 .flex()
                 .items_center()
                 .justify_center()
                 .text_color(p[Slot::on_accent]);
  if (e.style_embedded) box = std::move(box).child("\u2713");
  // The handler sits on the whole row, so pressing the label works as well as pressing the box.
  auto embed = controls::activate(ui::div()
                                      .id("inspector-embed-style")
                                      .flex_row()
                                      .items_center()
                                      .gap(ui::px(8))
                                      .cursor(ui::CursorStyle::PointingHand)
                                      .child(std::move(box))
                                      .child("Embed Style"),
                                  weak, [](EditorApp& ed, ui::Window&, ui::Context<EditorApp>& c) { cmd::set_style_storage(ed, c); },
                                  false);
  auto save = controls::activate(
      app_ui::identified_button("inspector-save-embedded-style", p, false).w_full().child("Save with Style (.nuv.md)\u2026"),
      weak, [](EditorApp& ed, ui::Window& w, ui::Context<EditorApp>& c) { save_with_style(ed, w, c); }, false);

  auto font = ui::div()
                  .id("inspector-document-font-section")
                  .flex_col()
                  .w_full()
                  .gap(ui::px(8))
                  .child(section_heading("DOCUMENT FONT", p))
                  .child(std::move(families))
                  .child(std::move(embed))
                  .child(std::move(save))
                  .child(ui::div().text_color(p[Slot::text_muted]).text_size(p.text_sizes[4])
                             .child("Save a portable copy with the selected style embedded."));

  // The builder borrows local variables and is used only inside this function, while the handler
  // it attaches copies the step and the weak handle. No size limit is applied here;
  // change_font_size receives the step as given.
  auto step_button = [&](std::string label, float step) {
    return controls::activate(ui::div()
                                  .rounded(3)
                                  .px_(ui::px(8))
                                  .py(ui::px(3))
                                  .bg(p[Slot::hover])
                                  .text_color(p[Slot::text])
                                  .cursor(ui::CursorStyle::PointingHand)
                                  .child(std::move(label)),
                              weak, [step](EditorApp& ed, ui::Window&, ui::Context<EditorApp>& c) { cmd::change_font_size(ed, step, c); },
                              false);
  };
  // Shows the editor's stored size as it is, without the clamping used for comparison, so 14
  // appears as "Size: 14px".
  auto size = ui::div()
                  .id("inspector-base-font-size-section")
                  .flex_col()
                  .w_full()
                  .gap(ui::px(8))
                  .child(section_heading("BASE FONT SIZE", p))
                  .child(ui::div()
                             .flex_row()
                             .items_center()
                             .gap(ui::px(8))
                             .child(ui::div().flex_1().text_color(p[Slot::text])
                                        .child("Size: " + format_font_size(e.base_font_size) + "px"))
                             .child(step_button("A-", -1.0f))
                             .child(step_button("A+", 1.0f)));

  std::vector<ui::AnyElement> out;
  out.push_back(std::move(font));
  out.push_back(controls::separator(p));
  out.push_back(std::move(size));
  return out;
}

}  // namespace nuv::inspector
