// The onboarding dialog: its choices, the first-run offer, saving or skipping,
// its keys and its element tree with the sample preview.
#include "editor_app_dialogs/onboarding.h"

#include <map>

#include "app_state/settings.h"
#include "app_ui/app_ui.h"
#include "editor_app/input_rules.h"
#include "editor_app_dialogs/modal.h"
#include "editor_modes/window_modes.h"
#include "nuv_editor/source_editor.h"
#include "onboarding/first_run.h"

namespace editor_app_dialogs {

using namespace detail;
namespace ea = nuv::editor_app;
using editor_modes::EditorMode;
using Ctx = ui::Context<EditorApp>;

namespace {

// Holds one optional dialog state per window, as a single global. An empty optional means the
// dialog is closed, so opening, drawing, key handling and closing all test the same slot.
// References into a std::map survive later insertions, which lets callers keep a slot reference
// while another window adds its own entry.
struct OnboardingStore {
  std::map<ui::WindowId, std::optional<OnboardingState>> by_window;
};

// Raw text for the Source preview. The Flow and Pages previews build the same wording from
// elements in render_onboarding, so a change here has to be repeated there.
constexpr std::string_view kSample =
    "# A document of your own\n\nRead, edit, and share Markdown.\n\n- Your files stay local\n- Choose how you "
    "work\n\n**Ready when you are.**";

// Maps the window's numeric mode to the settings string; toolbar_mode maps it back. Both fall back
// to icons: a mode of 7 becomes "icons", which converts back to 1, not 7.
std::string toolbar_value(std::uint8_t mode) { return mode == 0 ? "text" : mode == 2 ? "icons_text" : "icons"; }
std::uint8_t toolbar_mode(std::string_view value) { return value == "text" ? 0 : value == "icons_text" ? 2 : 1; }
// The strings written to the settings' editor_mode differ from the labels in the dialog: Pages is
// stored as "meta", Source as "markup", and Flow, like anything else, as "text".
std::string mode_value(EditorMode m) { return m == EditorMode::Pages ? "meta" : m == EditorMode::Source ? "markup" : "text"; }

// Asks the installed hook first and compares texts only when there is none. In that fallback a
// document with no saved text counts as unsaved, whatever it contains.
bool has_unsaved(EditorApp& e, ui::App& app) {
  auto* hooks = app.try_global<ea::EditorAppHooks>();
  if (hooks && hooks->has_unsaved_changes) return hooks->has_unsaved_changes(e, app);
  // Without the document files: a text other than the saved one, line
  // endings at the end aside.
  auto trimmed = [](std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  };
  // Both sides are trimmed, so "a\n\n" equals a saved "a". Trailing spaces are kept and do count
  // as a change.
  return e.unsaved_origin || !e.saved_markdown || trimmed(e.document_markdown(app)) != trimmed(*e.saved_markdown);
}

// One button of a choice row. The code is the shared key for the choice switch, the focus array
// and the element id.
struct Control {
  std::uint8_t code;
  const char* label;
};

}  // namespace

// Creates the store on first use and an empty slot on a window's first lookup, so merely asking
// whether the dialog is open is enough to add an entry.
std::optional<OnboardingState>& onboarding(EditorApp& e, ui::App& app) {
  if (!app.has_global<OnboardingStore>()) app.set_global(OnboardingStore{});
  return app.global<OnboardingStore>().by_window[e.window_id];
}

// Does nothing while this window's dialog is already open, an update is being prepared, or the
// diagram export dialog or diagram editor is open. The new state is built in a local and moved
// into the slot last.
void open_onboarding(EditorApp& e, bool first_run, ui::Window& window, Ctx& cx) {
  auto& slot = onboarding(e, cx.app());
  const DialogState& dialogs = dialog_state(cx.app(), e.window_id);
  if (slot || e.preparing_update || dialogs.diagram_export || e.diagram_editor_open) return;
  // Opening by any route uses up the pending first-run offer, so a user who opens the dialog from
  // the menu is not offered it again in this window.
  e.onboarding_check_armed = false;
  OnboardingState s;
  // A first run starts from fixed defaults; a later opening starts from what the window uses now,
  // so saving without touching anything keeps the current look and view.
  if (first_run) {
    s.toolbar = "icons";
    s.view = EditorMode::Flow;
    s.shortcuts = false;
  } else {
    s.toolbar = toolbar_value(e.toolbar_display_mode);
    s.view = editor_modes::mode_of(e);
    s.shortcuts = e.markdown_input_rules;
  }
  // The array is indexed by control code, so it has eleven places for codes 0 to 10 although code
  // 6 has no control. The handles are not tab stops because handle_onboarding_key moves the focus
  // itself.
  for (auto& f : s.focus) f = cx.focus_handle().tab_index(0).tab_stop(false);
  // The focus has to be looked up before "Save settings" takes it below. Only the editor's own
  // handle and those of the block editors are recognised; with any other focus, or none, the
  // editor's handle is used.
  if (auto id = window.focused()) {
    if (e.focus_handle.id() == *id) s.return_focus = e.focus_handle;
    for (const auto& b : e.block_editors)
      if (b.read(cx.app()).focus_handle.id() == *id) s.return_focus = b.read(cx.app()).focus_handle;
  }
  if (!s.return_focus) s.return_focus = e.focus_handle;
  s.focus[kOnboardingSave].focus(window);
  slot = std::move(s);
  cx.notify();
}

void show_onboarding_on_first_run(EditorApp& e, ui::Window& window, Ctx& cx) {
  // While start-up is still running the offer stays armed, so a later frame can try again. Once
  // start-up is complete the flag is cleared before the other checks, and a refusal by any of them
  // is final for this window.
  if (!e.onboarding_check_armed || !e.startup_complete) return;
  e.onboarding_check_armed = false;
  ui::App& app = cx.app();
  // Any sign that the window is already in use rules the offer out: a document generation other
  // than 0, a saved path, or, in the next check, unsaved text.
  if (!e.offer_onboarding || onboarding(e, app) || e.preparing_update || e.document_generation != 0 || e.saved_path) return;
  if (has_unsaved(e, app)) return;
  if (app_state::load_settings().onboarding_v1) return;
  // The claim comes last because it spends the folder's one offer; made earlier, it would be lost
  // on a window that then fails another check. Without a data folder there is no offer.
  const auto folder = app_state::app_data_dir();
  if (!folder || !onboarding::claim_first_run(*folder)) return;
  open_onboarding(e, true, window, cx);
}

// Shared by clicks and keys. Codes 0 to 2 set the toolbar, 3 to 5 the view, 9 and 10 the
// shortcuts. These change only the dialog's state, so the window and the settings stay as they are
// until a save succeeds.
void handle_onboarding_choice(EditorApp& e, std::uint8_t code, ui::Window& window, Ctx& cx) {
  auto& slot = onboarding(e, cx.app());
  if (!slot) return;
  switch (code) {
    case 0: slot->toolbar = "icons_text"; break;
    case 1: slot->toolbar = "icons"; break;
    case 2: slot->toolbar = "text"; break;
    case 3: slot->view = EditorMode::Flow; break;
    case 4: slot->view = EditorMode::Pages; break;
    case 5: slot->view = EditorMode::Source; break;
    case 9: slot->shortcuts = true; break;
    case 10: slot->shortcuts = false; break;
    case kOnboardingSkip:
      // After a failed save, Skip closes the dialog without writing again, so settings that cannot
      // be written do not trap the user. Without an error, Skip goes through the save path to
      // record that setup was skipped.
      if (slot->error) close_onboarding(e, false, window, cx);
      else save_onboarding_choices(e, false, window, cx);
      return;
    // Skip and Save return here instead of falling through to the redraw below, since saving and
    // closing request their own.
    case kOnboardingSave: save_onboarding_choices(e, true, window, cx); return;
    default: return;
  }
  cx.notify();
}

// Writes the settings first and closes only if that worked. With `save` false the choices are
// dropped and only the skipped mark may be added.
void save_onboarding_choices(EditorApp& e, bool save, ui::Window& window, Ctx& cx) {
  auto& slot = onboarding(e, cx.app());
  if (!slot) return;
  // Loaded afresh so that settings this dialog does not show are written back as they were last
  // stored.
  app_state::AppSettings settings = app_state::load_settings();
  if (save) {
    settings.toolbar_display_mode = slot->toolbar;
    settings.editor_mode = mode_value(slot->view);
    settings.markdown_input_rules = slot->shortcuts;
    settings.editor_mode_explicit = true;
    settings.onboarding_v1 = "completed";
  } else if (!settings.onboarding_v1) {
    // The mark is set only when none exists: skipping a reopened dialog leaves an earlier
    // "completed" in place.
    settings.onboarding_v1 = "skipped";
  }
  // On failure the dialog stays open with its choices intact. The stored error also changes what
  // Skip and Escape do next, and the label of the Skip button.
  if (auto saved = app_state::save_settings(settings); !saved) {
    slot->error = "Settings could not be saved: " + saved.error().message +
                  ". Try again, or close setup without saving.";
    cx.notify();
    return;
  }
  e.onboarding_completed = true;
  close_onboarding(e, save, window, cx);
}

// Passing `apply` as true puts the choices into effect in the window but does not store them;
// save_onboarding_choices does that beforehand. With false, the view, toolbar and shortcuts stay
// as they were.
void close_onboarding(EditorApp& e, bool apply, ui::Window& window, Ctx& cx) {
  auto& slot = onboarding(e, cx.app());
  if (!slot) return;
  // The state is moved out and the slot emptied before anything is applied, so code reached from
  // the calls below already sees the dialog as closed. The reset is needed because an optional
  // that has been moved from still holds a value.
  OnboardingState s = std::move(*slot);
  slot.reset();
  // Over a fresh untitled document the view stays what was chosen here when
  // the first document comes in.
  if (!e.saved_path && !has_unsaved(e, cx.app())) e.onboarding_view_chosen = true;
  bool view_changed = false;
  if (apply) {
    nuv::editor_app::share_markdown_input_rules(e, s.shortcuts, cx);
    e.toolbar_display_mode = toolbar_mode(s.toolbar);
    // Compared before the mode is set; afterwards the two would match and the focus would go to
    // the wrong place.
    view_changed = editor_modes::mode_of(e) != s.view;
    editor_modes::set_editor_mode(e, s.view, window, cx);
  }
  // After a change of view the focus goes to the editor of the new view, because the handle
  // remembered at opening may belong to the view just left. Otherwise the focus returns to where
  // it was.
  if (view_changed) {
    if (s.view == EditorMode::Source) e.source_editor.read(cx.app()).focus_handle().focus(window);
    else e.focus_handle.focus(window);
  } else if (s.return_focus) {
    s.return_focus->focus(window);
  }
  cx.notify();
}

// While the dialog is open this handler stops nearly every key, so typing does not reach the
// document behind it.
void handle_onboarding_key(EditorApp& e, const ui::KeyDownEvent& event, ui::Window& window, Ctx& cx) {
  auto& slot = onboarding(e, cx.app());
  if (!slot) return;
  const ui::Keystroke& k = event.keystroke;
  if (k.modifiers.control || k.modifiers.platform) {
    // These four keys, held with Control or the platform key, pass on to other handlers. Other
    // such combinations are swallowed without any effect.
    if (k.key == "n" || k.key == "o" || k.key == "q" || k.key == "w") return;
    cx.stop_propagation();
    return;
  }
  cx.stop_propagation();
  // This is a position in kOnboardingOrder, not a control code: position 6 is code 9, and the last
  // two positions are codes 7 and 8.
  std::optional<std::size_t> current;
  for (std::size_t i = 0; i < kOnboardingOrder.size(); ++i)
    if (slot->focus[kOnboardingOrder[i]].is_focused(window)) current = i;
  if (k.key == "tab") {
    const std::size_t n = kOnboardingOrder.size();
    // With nothing focused, "Save settings" counts as current.
    const std::size_t from = current.value_or(n - 1);
    // Wraps at both ends of the ten controls: Tab from position 9 gives 10 % 10 = 0, and Shift+Tab
    // from 0 gives (0 + 10 - 1) % 10 = 9. Adding n first keeps the unsigned subtraction from going
    // below zero.
    const std::size_t next = k.modifiers.shift ? (from + n - 1) % n : (from + 1) % n;
    const std::uint8_t code = kOnboardingOrder[next];
    slot->focus[code].focus(window);
    if (code != kOnboardingSkip && code != kOnboardingSave) {
      // Looks the control up by the id that render_onboarding gives it, so both places must build
      // the same string. If no bounds are found, the focus still moves and only the scrolling is
      // left out.
      auto control = window.element_bounds("onboarding:control-" + std::to_string(code));
      const ui::Bounds view = slot->scroll.bounds();
      if (control && view.size.height > 0) {
        ui::Point offset = slot->scroll.offset();
        // Scrolls just far enough to reveal the control. Offsets run from 0 at the top down to
        // minus the maximum: with an offset of -100, a control ending at 540 in a view ending at
        // 500 gives -140, which a maximum of 120 limits to -120.
        if (control->top() < view.top()) offset.y += view.top() - control->top();
        else if (control->bottom() > view.bottom()) offset.y -= control->bottom() - view.bottom();
        offset.y = std::clamp(offset.y, -slot->scroll.max_offset().y, 0.0f);
        slot->scroll.set_offset(offset);
      }
    }
    cx.notify();
  } else if (k.key == "enter" || k.key == "space") {
    // Enter and Space act on the focused control; with none focused they save.
    handle_onboarding_choice(e, current ? kOnboardingOrder[*current] : kOnboardingSave, window, cx);
  } else if (k.key == "escape") {
    handle_onboarding_choice(e, kOnboardingSkip, window, cx);
  }
}

// Requires an open dialog, as the optional is dereferenced unchecked; render_dialog_overlay tests
// it first. Everything is rebuilt from the state on each call, so a choice shows up in the preview
// on the next draw.
ui::AnyElement render_onboarding(EditorApp& e, ui::Window& window, Ctx& cx, const theme::InterfacePalette& p) {
  const OnboardingState& s = *onboarding(e, cx.app());
  auto weak = cx.weak_entity();
  const ui::Hsla muted = p[Slot::text_muted];
  // Builds a button whose code ties together its id, focus handle and action. The click handler
  // outlives this call, so it captures only the weak handle and the code, not the local
  // references.
  auto control = [&](std::uint8_t code, std::string label, bool selected) {
    ui::Div el = code == kOnboardingSave ? primary_button(ui::ElementId("onboarding:control-" + std::to_string(code)), p)
                                         : dialog_button(ui::ElementId("onboarding:control-" + std::to_string(code)), p,
                                                         selected);
    return std::move(el)
        .track_focus(s.focus[code])
        .on_click([weak, code](const ui::ClickEvent&, ui::Window& w, ui::App& app) {
          run(weak, [code](EditorApp& ed, ui::Window& ww, Ctx& c) { handle_onboarding_choice(ed, code, ww, c); }, w,
              app);
        })
        .child(std::move(label));
  };
  // Lays out one row and asks `selected` about each code, so the highlight follows the state
  // instead of being stored separately.
  auto choices = [&](std::initializer_list<Control> list, auto selected) {
    auto row = ui::div().flex_row().flex_wrap().gap(ui::px(6));
    for (const Control& c : list) row = std::move(row).child(control(c.code, c.label, selected(c.code)));
    return row;
  };
  auto heading = [&](const char* text) { return ui::div().font_weight(600).text_size(p.text_sizes[5]).child(text); };
  auto note = [&](std::string text) { return ui::div().text_color(muted).child(std::move(text)); };
  const char* view_note = s.view == EditorMode::Pages ? "Pages, margins, and print layout."
                          : s.view == EditorMode::Source ? "Markdown source, with optional rendered Preview."
                                                         : "Continuous reading and editing. Recommended to get started.";
  auto settings =
      ui::div()
          .id("onboarding:settings")
          .flex_col()
          .gap(ui::px(10))
          .child(heading("Toolbar buttons"))
          .child(choices({{0, "Icons + text"}, {1, "Icons"}, {2, "Text"}},
                         [&](std::uint8_t c) {
                           return (c == 0 && s.toolbar == "icons_text") || (c == 1 && s.toolbar == "icons") ||
                                  (c == 2 && s.toolbar == "text");
                         }))
          .child(note("Icons are the default. Add labels if you prefer. Reading keeps its compact icon controls."))
          .child(heading("Starting view"))
          .child(choices({{3, "Flow"}, {4, "Pages"}, {5, "Source"}},
                         [&](std::uint8_t c) {
                           return (c == 3 && s.view == EditorMode::Flow) || (c == 4 && s.view == EditorMode::Pages) ||
                                  (c == 5 && s.view == EditorMode::Source);
                         }))
          .child(note(view_note))
          .child(note("NUV remembers the view you choose afterwards."))
          .child(heading("Markdown shortcuts"))
          .child(choices({{9, "On"}, {10, "Off"}},
                         [&](std::uint8_t c) { return (c == 9) == s.shortcuts; }))
          .child(note("Automatically turn # followed by a space into a heading, or - into a list, as you type in "
                      "Pages and Flow. Off by default."))
          .child(note("The lock beside the filename enables editing."))
          .child(note("Reading appearance changes your screen. Document style controls export."));
  // The zero basis and zero minimum height let the column shrink below its content, which is what
  // makes it scroll inside the card. The tracked handle is the one the Tab handling reads and
  // adjusts.
  auto column = ui::div()
                    .id("onboarding:scroll")
                    .flex_col()
                    .flex_grow(1)
                    .flex_shrink(1)
                    .flex_basis(ui::px(0))
                    .min_w(ui::px(0))
                    .min_h(ui::px(0))
                    .overflow_y_scroll()
                    .track_scroll(s.scroll)
                    .gap(ui::px(14))
                    .child(ui::div().text_size(p.text_sizes[12]).font_weight(700).child("Make NUV yours"))
                    .child(note("Choose your toolbar, view, and Markdown shortcuts. You can change them anytime."))
                    .child(std::move(settings));
  if (s.error) column = std::move(column).child(ui::div().id("onboarding:error").text_color(p[Slot::danger]).child(*s.error));
  column = std::move(column).child(
      ui::div()
          .flex_row()
          .flex_wrap()
          .items_center()
          .justify_between()
          .gap(ui::px(8))
          .child(note("You can return here from Help \u2192 Set up NUV\u2026"))
          .child(ui::div()
                     .flex_row()
                     .gap(ui::px(8))
                     .child(control(kOnboardingSkip, s.error ? "Close without saving" : "Skip", false))
                     .child(control(kOnboardingSave, "Save settings", false))));
  // The preview: a sample toolbar and document after the choices.
  auto toolbar = ui::div().flex_row().gap(ui::px(6));
  // These sample buttons have no click handlers. "text" leaves out the icon, "icons" leaves out
  // the label, and "icons_text" keeps both.
  for (auto [icon, label] : {std::pair{"create_file", "New"}, std::pair{"folder_open", "Open"}, std::pair{"save", "Save"}}) {
    auto b = ui::div().flex_row().items_center().gap(ui::px(4)).px_(ui::px(8)).py(ui::px(4)).rounded(6).bg(p[Slot::hover]);
    if (s.toolbar != "text")
      b = std::move(b).child(ui::svg(std::string("icons/material/") + icon + ".svg").size(ui::px(18)).text_color(p[Slot::text]));
    if (s.toolbar != "icons") b = std::move(b).child(std::string(label));
    toolbar = std::move(toolbar).child(std::move(b));
  }
  ui::AnyElement sample;
  // Source shows the raw Markdown in the editor's markup font; the other two views show it
  // formatted, with Pages adding a bordered sheet and wider padding.
  if (s.view == EditorMode::Source) {
    sample = ui::div()
                 .font_family(source_editor::resolve_font_family(e.markup_font_family))
                 .text_size(13)
                 .p(ui::px(12))
                 .child(std::string(kSample));
  } else {
    auto doc = ui::div()
                   .flex_col()
                   .gap(ui::px(8))
                   .p(ui::px(s.view == EditorMode::Pages ? 20 : 12))
                   .child(ui::div().text_size(p.text_sizes[9]).font_weight(700).child("A document of your own"))
                   .child(ui::div().child("Read, edit, and share Markdown."))
                   .child(ui::div().child("\u2022 Your files stay local.\n\u2022 Choose how you work."))
                   .child(ui::div().font_weight(700).child("Ready when you are."));
    if (s.view == EditorMode::Pages)
      doc = std::move(doc).bg(p[Slot::page_bg]).border(1).border_color(p[Slot::border]).rounded(4).mx(ui::px(12)).my(ui::px(8));
    sample = std::move(doc);
  }
  // Above 852 the preview sits beside the choices at a fixed 330; at 852 or below it goes under
  // them at full width.
  const bool wide = window.viewport_size().width > 852;
  auto preview = ui::div()
                     .id("onboarding:preview")
                     .flex_col()
                     .flex_none()
                     .gap(ui::px(10))
                     .p(ui::px(14))
                     .rounded(8)
                     .bg(p[Slot::sidebar_bg])
                     .child(ui::div().text_size(p.text_sizes[2]).text_color(muted).child("EDITING TOOLBAR PREVIEW"))
                     .child(std::move(toolbar))
                     .child(ui::div().bg(p[Slot::bg]).rounded(6).child(std::move(sample)))
                     .child(ui::div().text_color(muted).child("Preview only \u00b7 your document is unchanged"));
  preview = wide ? std::move(preview).w(ui::px(330)) : std::move(preview).w_full();
  // The card is kept 36 shorter than the window, so a height of 800 allows 764. The lower bound of
  // zero prevents a negative limit in a window under 36 high.
  auto panel = modal_card(p, 900)
                   .id("onboarding:dialog")
                   .max_h(ui::px(std::max(0.0f, window.viewport_size().height - 36)))
                   .gap(ui::px(20))
                   .child((wide ? ui::div().flex_row() : ui::div().flex_col())
                              .flex_grow(1)
                              .flex_shrink(1)
                              .min_h(ui::px(0))
                              .gap(ui::px(20))
                              .child(std::move(column))
                              .child(std::move(preview)));
  return modal_backdrop("onboarding:overlay", p).child(std::move(panel));
}

}  // namespace editor_app_dialogs
