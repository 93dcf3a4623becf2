/*
 * Applies the app preferences kept in EditorApp: page scale, the fonts of two views, the theme,
 * and a reset of them all. A setter stores its value first, hands it to whatever is live and
 * depends on it, then saves the settings and asks for a redraw. The reset mostly goes through
 * these setters, so their limits and side effects hold there too.
 */
#include "inspector/preferences.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "document_style/document_style.h"
#include "editor_app/rescale.h"
#include "editor_app_commands/commands.h"
#include "editor_modes/window_modes.h"

namespace nuv::inspector {

namespace cmd = editor_app_commands;

namespace {

bool same_factor(float a, float b) { return std::fabs(a - b) <= std::numeric_limits<float>::epsilon(); }

// The block zoom follows the new factor (it enters only in Pages), with the
// pages fitted to the window first, so that each block takes its new zoom
// once; the page breaks stay as they are.
void rezoom_blocks(EditorApp& e, Ctx& cx) {
  editor_app::rescale_blocks(e, cx.app());
  cx.notify();
}

// Without a source editor this does nothing; the value is still kept in EditorApp, where the
// callers store it first.
void pass_to_source_editor(EditorApp& e, Ctx& cx, auto f) {
  if (e.source_editor)
    e.source_editor.update(cx.app(), [&](source_editor::MarkupEditor& s, ui::Context<source_editor::MarkupEditor>& c) {
      f(s);
      c.notify();
    });
}

}  // namespace

void set_physical_page_scale(EditorApp& e, float factor, Ctx& cx) {
  // An unchanged factor ends here, which spares a save and the rescaling of the blocks.
  if (same_factor(e.page_scale_adjustment, factor)) return;
  e.page_scale_adjustment = factor;
  cmd::save_settings(e, cx);
  rezoom_blocks(e, cx);
}

void set_view_font_size(EditorApp& e, std::uint8_t kind, float size, Ctx& cx) {
  if (kind != kFlowFrontmatterFont && kind != kSourceEditorFont) return;
  // Sizes outside the range move to its nearer end: 8 becomes 10 and 30 becomes 24.
  size = std::clamp(size, 10.0f, 24.0f);
  if (kind == kFlowFrontmatterFont) {
    e.meta_font_size = size;
  } else {
    e.markup_font_size = size;
    pass_to_source_editor(e, cx, [&](source_editor::MarkupEditor& s) { s.set_font_size(size); });
  }
  cmd::save_settings(e, cx);
  cx.notify();
}

void set_view_font_family(EditorApp& e, std::uint8_t kind, std::string_view family, Ctx& cx) {
  if (kind != kFlowFrontmatterFont && kind != kSourceEditorFont) return;
  std::string name = document_style::normalize_font_family(family);
  if (kind == kFlowFrontmatterFont) {
    e.meta_font_family = std::move(name);
  } else {
    // Copied, not moved, because the source editor needs the name on the next line.
    e.markup_font_family = name;
    pass_to_source_editor(e, cx, [&](source_editor::MarkupEditor& s) { s.set_font_family(name); });
  }
  cmd::save_settings(e, cx);
  cx.notify();
}

void set_theme_mode(EditorApp& e, std::uint8_t mode, bool system_dark, Ctx& cx) {
  e.theme_mode = std::min<std::uint8_t>(mode, 2);
  // Mode 0 follows the system, 1 is light and 2 is dark; a larger number was cut to 2 above. Going
  // from 0 on a dark system to 2 leaves the appearance alone, yet the mode has changed, so the
  // save below does not depend on it.
  const bool dark = e.theme_mode == 0 ? system_dark : e.theme_mode == 2;
  if (dark != e.dark_appearance) cmd::set_dark_appearance(e, dark, cx);
  cmd::save_settings(e, cx);
  cx.notify();
}

void reset_app_preferences(EditorApp& e, bool system_dark, ui::Window& window, Ctx& cx) {
  set_theme_mode(e, 0, system_dark, cx);
  editor_modes::set_editor_mode(e, editor_modes::EditorMode::Pages, window, cx);
  cmd::set_toolbar_display_mode(e, 1, cx);
  cmd::change_markdown_input_rules(e, false, cx);
  // The call is a toggle, so without the test a reset would turn focus mode on when it was off.
  if (e.focus_mode) editor_modes::toggle_focus_mode(e, window, cx);
  // Pages mode is already set at this point, so the blocks are rescaled in the mode where the
  // factor counts.
  if (!same_factor(e.page_scale_adjustment, 1.0f)) {
    e.page_scale_adjustment = 1.0f;
    cmd::save_settings(e, cx);
    rezoom_blocks(e, cx);
  }
  set_view_font_family(e, kSourceEditorFont, "Monospace", cx);
  set_view_font_family(e, kFlowFrontmatterFont, "Monospace", cx);
  set_view_font_size(e, kSourceEditorFont, 13, cx);
  set_view_font_size(e, kFlowFrontmatterFont, 13, cx);
}

}  // namespace nuv::inspector
