// The reader's typography of Flow reading: its bounds, the option chips of
// the "Reading appearance" panel and the apply step, which keeps the passage
// at the top of the view and saves the choice in the settings.
#include <array>
#include <charconv>
#include <cmath>

#include "editor_app_views/views.h"
#include "editor_modes/window_modes.h"

namespace editor_app_views::reading_typography {

namespace {

namespace ea = nuv::editor_app;
using theme::Slot;

struct Row {
  std::string_view label, key;
  std::array<std::string_view, 3> options;
};
constexpr std::array<Row, 4> kRows = {{
    {"Font", "font", {"System", "Serif", "Monospace"}},
    {"Text size", "size", {"16", "18", "22"}},
    {"Line spacing", "leading", {"1.4", "1.6", "1.9"}},
    {"Text width", "width", {"600", "760", "960"}},
}};
constexpr std::string_view kTitle = "Reading appearance";
constexpr std::string_view kNote = "Only Flow Reading. Document and export styles are unchanged.";

float parse_float(std::string_view text) {
  float v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

float clamp_or(float v, float lo, float hi, float fallback) { return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback; }

bool selected(const ea::ReadingTypography& t, std::string_view key, std::string_view option) {
  if (key == "font") return t.font == option;
  const float v = parse_float(option);
  if (key == "size") return t.size == v;
  if (key == "leading") return t.leading == v;
  return t.width == v;
}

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
    if (row > 0 && row - 1 < s.canvas->flow_blocks.size()) top_block = s.canvas->flow_blocks[row - 1];
  }
  e.reading_typography = std::move(t);
  e.mark_changed();
  if (top_block) s.flow_scroll_request = top_block;
  editor_modes::save_view_settings(e, cx);
  cx.notify();
}

ui::AnyElement render_panel(const EditorApp& e, const InterfacePalette& palette, ui::Context<EditorApp>& cx) {
  ui::Div panel = ui::div()
                      .id("reading-typography-panel")
                      .flex_col()
                      .gap(ui::px(8))
                      .child(ui::div().font_weight(600).text_color(palette[Slot::text]).child(std::string(kTitle)));
  for (const Row& row : kRows) {
    ui::Div chips = ui::div().flex_row().gap(ui::px(6));
    for (std::string_view option : row.options) {
      const bool on = selected(e.reading_typography, row.key, option);
      const std::string key(row.key), value(option);
      auto choose = [key, value](EditorApp& ed, ui::Context<EditorApp>& c) {
        set_reading_typography_option(ed, key, value, c);
      };
      chips = std::move(chips).child(
          ui::div()
              .id("reading-" + key + "-" + value)
              .px_(ui::px(8))
              .py(ui::px(3))
              .rounded(6)
              .border(1)
              .border_color(on ? palette[Slot::accent] : palette[Slot::border])
              .bg(on ? palette[Slot::selected_bg] : palette[Slot::page_bg])
              .text_color(palette[Slot::text])
              .cursor(ui::CursorStyle::PointingHand)
              .on_click(cx.listener([choose](EditorApp& ed, const ui::ClickEvent&, ui::Window&,
                                             ui::Context<EditorApp>& c) { choose(ed, c); }))
              .on_key_down(cx.listener([choose](EditorApp& ed, const ui::KeyDownEvent& k, ui::Window&,
                                                ui::Context<EditorApp>& c) {
                if (k.keystroke.key != "enter" && k.keystroke.key != "space") return;
                choose(ed, c);
                c.stop_propagation();
              }))
              .child(value));
    }
    panel = std::move(panel).child(ui::div()
                                       .flex_col()
                                       .gap(ui::px(4))
                                       .child(ui::div().text_color(palette[Slot::text_muted]).child(std::string(row.label)))
                                       .child(std::move(chips)));
  }
  return std::move(panel).child(ui::div().text_size(palette.text_sizes[2]).text_color(palette[Slot::text_muted]).child(
      std::string(kNote)));
}

}  // namespace editor_app_views::reading_typography
