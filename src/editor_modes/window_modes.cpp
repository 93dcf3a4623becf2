#include "editor_modes/window_modes.h"

#include <map>

#include "app_state/settings.h"
#include "spellcheck/spellcheck.h"
#include "editor_app/hooks.h"
#include "editor_app/review_host.h"
#include "platform/os/memory.h"
#include "review/tracking.h"

namespace editor_modes {

namespace {

namespace ea = nuv::editor_app;
namespace be = block_editor;

struct ModeServicesGlobal {
  ModeServices services;
};

// Divider drags by window.
struct SplitterDrags {
  std::map<ui::WindowId, SplitterDrag> drags;
};

const ModeServices& services(ui::App& app) {
  if (!app.has_global<ModeServicesGlobal>()) app.set_global(ModeServicesGlobal{});
  return app.global<ModeServicesGlobal>().services;
}

void run(const ModeServices::Step& step, EditorApp& e, ui::Context<EditorApp>& cx) {
  if (step) step(e, cx);
}

SplitterDrags& drags(ui::App& app) {
  if (!app.has_global<SplitterDrags>()) app.set_global(SplitterDrags{});
  return app.global<SplitterDrags>();
}

void end_splitter_drag(const EditorApp& e, ui::App& app) {
  auto& all = drags(app).drags;
  if (auto it = all.find(e.window_id); it != all.end()) it->second.active = false;
}

// The window's status kinds that the status bar keeps on display.
StatusClass status_class(std::uint8_t kind) {
  switch (static_cast<ea::StatusKind>(kind)) {
    case ea::StatusKind::Success: return StatusClass::Success;
    case ea::StatusKind::Warning: return StatusClass::Warning;
    case ea::StatusKind::Failure: return StatusClass::Notice;
    default: return StatusClass::Information;
  }
}

void clear_status_for_focus_toggle(EditorApp& e) {
  if (focus_toggle_clears_status(status_class(e.status_kind))) e.status_message.clear();
}

bool source_editor_focused(EditorApp& e, ui::Window& window, ui::App& app) {
  return window.is_focused(e.source_editor.read(app).focus_handle().id());
}

bool block_or_source_focused(EditorApp& e, ui::Window& window, ui::App& app) {
  if (source_editor_focused(e, window, app)) return true;
  for (const auto& b : e.block_editors)
    if (window.contains_focused(b.read(app).focus_handle.id())) return true;
  return false;
}

// Leaves focus mode or turns it on, with the status rule of both.
void flip_focus_mode(EditorApp& e, ui::Context<EditorApp>& cx) {
  const auto& s = services(cx.app());
  run(s.remember_reading_position_and_measure ? s.remember_reading_position_and_measure
                                              : s.remember_reading_position,
      e, cx);
  run(s.drop_scroll_request, e, cx);
  e.focus_mode = !e.focus_mode;
  clear_status_for_focus_toggle(e);
  save_view_settings(e, cx);
  cx.notify();
}

std::string_view theme_value(std::uint8_t mode) { return mode == 1 ? "light" : mode == 2 ? "dark" : "system"; }

std::string_view toolbar_value(std::uint8_t mode) { return mode == 0 ? "text" : mode == 2 ? "icons_text" : "icons"; }

}  // namespace

void set_mode_services(ui::App& app, ModeServices s) { app.set_global(ModeServicesGlobal{std::move(s)}); }

EditorMode mode_of(const EditorApp& editor) { return static_cast<EditorMode>(editor.view_mode); }

// The window's own push: its rule also keeps the blocks read-only while a
// document being opened is to replace them.
void sync_block_editor_modes(EditorApp& e, ui::Context<EditorApp>& cx) { e.sync_block_editor_modes(cx); }

void set_editor_mode(EditorApp& e, EditorMode mode, ui::Window&, ui::Context<EditorApp>& cx) {
  const EditorMode old = mode_of(e);
  if (mode == old) {
    save_view_settings(e, cx);
    return;
  }
  ui::App& app = cx.app();
  const auto& s = services(app);
  run(s.remember_reading_position, e, cx);
  if (e.typewriter_request) {
    const ui::EntityId named = e.typewriter_request->block;
    e.typewriter_request.reset();
    for (const auto& b : e.block_editors)
      if (b.entity_id() == named) {
        app.notify(named);
        break;
      }
  }
  for (const auto& b : e.block_editors) e.flush_block_editor(b, app);
  run(s.drop_scroll_request, e, cx);
  e.view_mode = static_cast<ea::ViewMode>(mode);
  // In Source mode, so that the editor shown takes the text as its own;
  // out of it, the editor lets go of what it built to show it.
  if (mode == EditorMode::Source) e.sync_source_from_blocks(false, cx);
  if (old == EditorMode::Source) e.hide_source_editor(app);
  end_splitter_drag(e, app);
  run(s.reset_source_preview_map, e, cx);
  if (s.reset_block_measurements) s.reset_block_measurements(e, false, cx);
  sync_block_editor_modes(e, cx);
  run(s.invalidate_canvas_geometry, e, cx);
  // The notice of a document being opened stays until it is in.
  if (!e.opening_document()) {
    e.status_message.clear();
    e.status_kind = static_cast<std::uint8_t>(ea::StatusKind::Neutral);
  }
  {
    // Leaving Source with tracking on takes the blocks as the new originals.
    ea::WindowReviewHost host(e, cx);
    review::after_editor_mode_switch(host.review, host, old == EditorMode::Source, mode == EditorMode::Source);
  }
  save_view_settings(e, cx);
  // Measuring every block for pages shapes the whole document once: what
  // that left free, and the lookups of measurements by fingerprint, go back
  // to the system with the view (each block's measurement stays, so showing
  // pages again gives the same pages at once).
  if (old == EditorMode::Pages) {
    e.let_go_of_page_lookups();
    platform::os::give_back_free_memory();
  }
  // The Source editor let go of its layout of every line: that room goes
  // back to the system too, off this thread.
  if (old == EditorMode::Source)
    cx.app().background().spawn([] { platform::os::give_back_free_memory(); }).detach();
  cx.notify();
}

void switch_editor_mode(EditorApp& e, EditorMode mode, ui::Window& window, ui::Context<EditorApp>& cx) {
  if (mode_of(e) != EditorMode::Source) {
    set_editor_mode(e, mode, window, cx);
    return;
  }
  // The keys go to the document after the switch: a focus in the Source
  // editor, which the next view does not show, or none at all moves to the
  // window, whose keys reach the document's block.
  const bool had_focus =
      !window.focused() || window.contains_focused(e.source_editor.read(cx.app()).focus_handle().id());
  set_editor_mode(e, mode, window, cx);
  if (had_focus) window.focus(e.focus_handle);
}

void enter_source_mode(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
  set_editor_mode(e, EditorMode::Source, window, cx);
  window.focus(e.source_editor.read(cx.app()).focus_handle());
}

void toggle_source_preview(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
  if (mode_of(e) != EditorMode::Source) return;
  const auto& s = services(cx.app());
  run(s.remember_reading_position, e, cx);
  e.source_preview_visible = !e.source_preview_visible;
  run(s.reset_source_preview_map, e, cx);
  if (s.reset_block_measurements) s.reset_block_measurements(e, true, cx);
  e.sync_block_list_items();
  sync_block_editor_modes(e, cx);
  if (e.source_preview_visible) window.focus(e.source_editor.read(cx.app()).focus_handle());
  e.set_status(e.source_preview_visible ? kPreviewOpened : kPreviewClosed, ea::StatusKind::Neutral);
  save_view_settings(e, cx);
  cx.notify();
}

void toggle_focus_mode(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
  flip_focus_mode(e, cx);
  if (e.focus_mode && !block_or_source_focused(e, window, cx.app())) window.focus(e.focus_handle);
}

void exit_focus_mode(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
  const auto& s = services(cx.app());
  const bool menu_open = e.title_menu_state[0] != 2;
  const bool panels_open = s.reading_panels_open && s.reading_panels_open(e);
  switch (escape_effect(menu_open, panels_open, e.focus_mode)) {
    case EscapeEffect::CloseWindowMenu:
      e.title_menu_state[0] = 2;
      e.title_menu_state[1] = 3;
      cx.notify();
      return;
    case EscapeEffect::CloseReadingPanels:
      run(s.close_reading_panels, e, cx);
      window.focus(e.focus_handle);
      cx.notify();
      return;
    case EscapeEffect::LeaveFocusMode:
      flip_focus_mode(e, cx);
      return;
    case EscapeEffect::Nothing:
      return;
  }
}

void begin_splitter_drag(EditorApp& e, float pointer_x, ui::App& app) {
  drags(app).drags[e.window_id] = SplitterDrag{true, pointer_x, e.source_preview_split_ratio};
}

SplitterDrag splitter_drag(const EditorApp& e, ui::App& app) {
  auto& all = drags(app).drags;
  auto it = all.find(e.window_id);
  return it == all.end() ? SplitterDrag{} : it->second;
}

void drag_source_preview_splitter(EditorApp& e, const ui::MouseMoveEvent& event, ui::Window& window,
                                  ui::Context<EditorApp>& cx) {
  auto& all = drags(cx.app()).drags;
  auto it = all.find(e.window_id);
  if (event.pressed_button != ui::MouseButton::Left) {
    if (it != all.end()) it->second.active = false;
    return;
  }
  if (it == all.end() || !it->second.active) return;
  PaneLayout layout{.content_width = window.viewport_size().width,
                    .mode = mode_of(e),
                    .focus_mode = e.focus_mode,
                    .show_left_sidebar = e.show_left_sidebar,
                    .show_right_sidebar = e.show_right_sidebar,
                    .preview_visible = e.source_preview_visible};
  const float w = splitter_pane_width(layout);
  e.source_preview_split_ratio = dragged_split_ratio(it->second.start_ratio, it->second.start_x, event.position.x, w);
  cx.notify();
}

void save_view_settings(EditorApp& e, ui::Context<EditorApp>& cx) {
  app_state::AppSettings stored = app_state::load_settings();
  app_state::AppSettings s = stored;
  s.theme_mode = std::string(theme_value(e.theme_mode));
  s.editor_mode = std::string(settings_value(mode_of(e)));
  s.toolbar_display_mode = std::string(toolbar_value(e.toolbar_display_mode));
  s.show_left_sidebar = e.show_left_sidebar;
  s.show_right_sidebar = e.show_right_sidebar;
  s.source_preview_visible = e.source_preview_visible;
  s.source_preview_split_ratio = e.source_preview_split_ratio;
  s.focus_mode = e.focus_mode;
  s.reading_font = e.reading_typography.font;
  s.reading_size = e.reading_typography.size;
  s.reading_leading = e.reading_typography.leading;
  s.reading_width = e.reading_typography.width;
  s.markup_font_family = e.markup_font_family;
  s.meta_font_family = e.meta_font_family;
  s.markup_font_size = e.markup_font_size;
  s.meta_font_size = e.meta_font_size;
  s.physical_page_scale_adjustment = e.page_scale_adjustment;
  s.mermaid_layout_policy = e.mermaid_adapt_to_page ? "adapt_to_page" : "preserve_direction";
  s.spelling_language = std::string(spellcheck::setting_string(spellcheck::language()));
  // Chosen elsewhere: kept as stored.
  s.onboarding_v1 = stored.onboarding_v1;
  s.auto_download_updates = stored.auto_download_updates;
  s.markdown_input_rules = stored.markdown_input_rules;
  s.editor_mode_explicit = true;
  s.normalize();
  // The file already holds these values: a view switch back and forth, a
  // choice made again, waits for no write to the disk.
  if (s == stored) return;
  auto saved = app_state::save_settings(s);
  if (!saved) {
    e.set_status(std::string(kSettingsNotSaved) + saved.error().message, ea::StatusKind::Warning);
    cx.notify();
  }
}

void install_mode_hooks(ui::App& app) {
  if (!app.has_global<ea::EditorAppHooks>()) app.set_global(ea::EditorAppHooks{});
  auto& hooks = app.global<ea::EditorAppHooks>();
  hooks.toggle_focus_mode = [](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { toggle_focus_mode(e, w, cx); };
  hooks.exit_focus_mode = [](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { exit_focus_mode(e, w, cx); };
}

}  // namespace editor_modes
