// The Flow reading appearance panel of the Document tab: font, text size,
// line spacing and text width, three fixed choices each.
#include <array>
#include <charconv>
#include <string>

#include "app_ui/app_ui.h"
#include "editor_app_views/views.h"
#include "inspector/inspector.h"

namespace nuv::inspector {

namespace {

using theme::Slot;

// One row of the panel. The key picks the ReadingTypography field that selected() compares, and it
// goes unchanged to the setter. Each choice string serves three purposes: button text, part of the
// element id, and the value handed over on a click.
struct ChoiceGroup {
  std::string_view label, key;
  std::array<std::string_view, 3> choices;
};
// Numeric choices stay text so that the label, the id and the stored option come from one
// spelling; selected() turns them into numbers for the comparison. The order here is the order on
// screen.
constexpr std::array<ChoiceGroup, 4> kGroups = {{
    {"Font", "font", {"System", "Serif", "Monospace"}},
    {"Text size", "size", {"16", "18", "22"}},
    {"Line spacing", "leading", {"1.4", "1.6", "1.9"}},
    {"Text width", "width", {"600", "760", "960"}},
}};

// Reads a choice as a float independently of the locale, so "1.4" works where a comma is the
// decimal sign. Text that is no number leaves the 0 in place.
float parse(std::string_view text) {
  float v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

// The float comparisons are exact: a choice shows as chosen when the stored value is the very
// float that its text parses to. A stored size of 17 therefore marks none of 16, 18 and 22. A key
// other than font, size or leading is compared with the width.
bool selected(const editor_app::ReadingTypography& t, std::string_view key, std::string_view choice) {
  if (key == "font") return t.font == choice;
  const float v = parse(choice);
  if (key == "size") return t.size == v;
  if (key == "leading") return t.leading == v;
  return t.width == v;
}

}  // namespace

// The panel exists for reading in Flow; in another view mode, or while editing is enabled, the
// caller gets nullopt and shows nothing.
std::optional<ui::AnyElement> render_reading_appearance(EditorApp& e, const InterfacePalette& palette, Ctx& cx) {
  if (e.view_mode != editor_app::ViewMode::Flow || e.editing_enabled) return std::nullopt;
  auto panel = ui::div()
                   .id("reading-typography-panel")
                   .flex_col()
                   .gap(ui::px(8))
                   .child(ui::div().font_weight(700).child(std::string("Reading appearance")));
  for (const ChoiceGroup& group : kGroups) {
    auto buttons = ui::div().flex_row().gap(ui::px(6));
    for (std::string_view choice : group.choices) {
      const bool on = selected(e.reading_typography, group.key, choice);
      // Owned copies, because the handlers below run long after this render call.
      const std::string key(group.key), value(choice);
      ui::AccessNode node;
      node.role = "button";
      node.name = "Reading " + std::string(group.label) + ": " + value;
      node.toggled = on;
      // Shared by the mouse click and the accessibility action, so both routes store the option
      // the same way.
      auto choose = [key, value](EditorApp& ed, Ctx& c) {
        editor_app_views::reading_typography::set_reading_typography_option(ed, key, value, c);
      };
      // The accessibility action receives the App instead of the window's context, hence the weak
      // handle, which does not keep the window alive.
      auto activate = [weak = cx.weak_entity(), choose](const ui::AccessAction&, ui::Window&, ui::App& app) {
        (void)weak.update(app, [&](EditorApp& ed, Ctx& c) { choose(ed, c); });
      };
      // The id joins key and value, such as "reading-size-18". A zero basis with equal grow and
      // shrink gives the three buttons equal widths whatever their text.
      buttons = std::move(buttons).child(
          app_ui::styled_button(palette, on)
              .id(ui::ElementId("reading-" + key + "-" + value))
              .flex_grow(1)
              .flex_shrink(1)
              .flex_basis(ui::px(0))
              .accessibility(std::move(node))
              .on_access_action({ui::AccessActionKind::Click}, std::move(activate))
              .on_click(cx.listener(
                  [choose](EditorApp& ed, const ui::ClickEvent&, ui::Window&, Ctx& c) { choose(ed, c); }))
              .child(value));
    }
    panel = std::move(panel).child(ui::div()
                                       .flex_col()
                                       .gap(ui::px(4))
                                       .child(ui::div()
                                                  .text_size(palette.text_sizes[4])
                                                  .text_color(palette[Slot::text_muted])
                                                  .child(std::string(group.label)))
                                       .child(std::move(buttons)));
  }
  return ui::AnyElement(std::move(panel).child(ui::div()
                                                   .text_size(palette.text_sizes[4])
                                                   .text_color(palette[Slot::text_muted])
                                                   .child(std::string(
                                                       "Only Flow Reading. Document and export styles are unchanged."))));
}

}  // namespace nuv::inspector
