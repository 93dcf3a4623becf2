// The reader's typography of Flow reading: its bounds and the apply step,
// which keeps the passage at the top of the view and saves the choice in the
// settings.
#include <charconv>
#include <cmath>

#include "editor_app_views/views.h"
#include "editor_modes/window_modes.h"

namespace editor_app_views::reading_typography {

namespace {

namespace ea = nuv::editor_app;

float parse_float(std::string_view text) {
  float v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

float clamp_or(float v, float lo, float hi, float fallback) { return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback; }

}  // namespace

ea::ReadingTypography normalize(ea::ReadingTypography t) {
  if (t.font != "Serif" && t.font != "Monospace" && t.font != "System") t.font = "System";
  t.size = clamp_or(t.size, 12, 28, 18);
  t.leading = clamp_or(t.leading, 1.2f, 2.0f, 1.6f);
  t.width = clamp_or(t.width, 480, 1100, 760);
  return t;
}

void set_reading_typography_option(EditorApp& e, std::string_view key, std::string_view value,
                                   ui::Context<EditorApp>& cx) {
  ea::ReadingTypography t = e.reading_typography;
  if (key == "font") t.font = std::string(value);
  else if (key == "size") t.size = parse_float(value);
  else if (key == "leading") t.leading = parse_float(value);
  else t.width = parse_float(value);
  apply_reading_typography(e, std::move(t), cx);
}

void apply_reading_typography(EditorApp& e, ea::ReadingTypography t, ui::Context<EditorApp>& cx) {
  t = normalize(std::move(t));
  const ea::ReadingTypography& now = e.reading_typography;
  if (t.size == now.size && t.leading == now.leading && t.width == now.width && t.font == now.font) return;
  // The passage at the top of a large document's view stays in place.
  ViewState& s = view_state(cx.app(), e.window_id);
  std::optional<std::size_t> top_block;
  if (e.view_mode == ea::ViewMode::Flow && !e.editing_enabled && s.canvas) {
    const std::size_t row = s.canvas->list.logical_scroll_top().item_ix;
    const IndexList& flow_blocks = *s.canvas->flow_blocks;
    if (row > 0 && row - 1 < flow_blocks.size()) top_block = flow_blocks[row - 1];
  }
  e.reading_typography = std::move(t);
  e.mark_changed();
  if (top_block) s.flow_scroll_request = top_block;
  editor_modes::save_view_settings(e, cx);
  cx.notify();
}

}  // namespace editor_app_views::reading_typography
