/*
 * Builds the controls for the window's paper, margins and running texts, and does the arithmetic
 * that packs size and orientation into one paper number. Each render reads the current values from
 * EditorApp, marks the matching buttons as selected and returns the elements in display order. An
 * orientation click works out the new number and hands it to set_paper_size. The panel reaches
 * these sections through the table's page_setup entry, so install_page_setup has to run before
 * they can appear.
 */
#include "inspector/page_setup.h"

#include <string>
#include <utility>

#include "editor_app_commands/commands.h"
#include "inspector/rows.h"

namespace nuv::inspector {

namespace {

using theme::Slot;

constexpr std::uint32_t kLandscapeOffset = 3;
constexpr std::uint32_t kCustomPaper = 6;

// Strips the orientation: 4 gives 4 - 3 = 1, Letter. The custom value 6 and anything above it fall
// back to 0, so the result stays within 0..2.
std::uint32_t base_size(std::uint32_t paper) {
  if (paper < kLandscapeOffset) return paper;
  if (paper < kCustomPaper) return paper - kLandscapeOffset;
  return 0;
}

ui::AnyElement divider(const InterfacePalette& p) { return ui::div().w_full().h(ui::px(1)).bg(p[Slot::border]); }

ui::AnyElement field_group(std::string_view label, const ui::Entity<text_input::TextInput>& input,
                           const InterfacePalette& p) {
  return ui::div()
      .flex_col()
      .gap(ui::px(4))
      .child(section_heading(label, p))
      .child(framed_input(input, p));
}

}  // namespace

bool is_landscape_paper(std::uint32_t paper) { return paper >= kLandscapeOffset && paper < kCustomPaper; }

// Going through the base size keeps a repeated request from adding the offset twice: landscape on
// 5 goes to 2 and back to 5. From the custom value 6, portrait gives 0 and landscape 3.
std::uint32_t paper_for_orientation(std::uint32_t current, bool landscape) {
  const std::uint32_t base = base_size(current);
  return landscape ? base + kLandscapeOffset : base;
}

ui::AnyElement orientation_button(std::string_view label, bool landscape, bool selected,
                                  const InterfacePalette& palette, Ctx& cx) {
  auto weak = cx.weak_entity();
  return option_button("paper-orientation:" + std::string(label), label, selected, palette)
      .on_click([weak, landscape](const ui::ClickEvent&, ui::Window&, ui::App& app) {
        // The paper is read at the click, not captured at the render, so the turn starts from the
        // size the window has by then.
        weak.update(app, [&](EditorApp& e, Ctx& c) {
          editor_app_commands::set_paper_size(e, paper_for_orientation(e.paper_size, landscape),
                                              e.custom_paper_width, c);
        });
        app.stop_propagation();
      });
}

std::vector<ui::AnyElement> page_setup_sections(const PanelContext& pc) {
  static constexpr std::pair<std::string_view, std::uint32_t> kPapers[] = {{"A4", 0}, {"Letter", 1}, {"Legal", 2}};
  static constexpr std::pair<std::string_view, std::uint32_t> kMargins[] = {
      {"Narrow", 0}, {"Normal", 1}, {"Wide", 2}};
  EditorApp& e = pc.editor;
  const InterfacePalette& p = pc.palette;
  const bool landscape = is_landscape_paper(e.paper_size);

  auto papers = ui::div().flex_row().gap(ui::px(8));
  // The custom width also has base size 0, so without the kCustomPaper test A4 would look selected
  // for it. Landscape Letter, 4, still marks Letter.
  for (const auto& [label, size] : kPapers)
    papers = std::move(papers).child(
        paper_size_button(label, size, 0, e.paper_size < kCustomPaper && base_size(e.paper_size) == size, p, pc.cx));

  auto orientations = ui::div().flex_row().gap(ui::px(8));
  orientations = std::move(orientations)
                     .child(orientation_button("Portrait", false, !landscape, p, pc.cx))
                     .child(orientation_button("Landscape", true, landscape, p, pc.cx));

  auto margins = ui::div().flex_row().gap(ui::px(8));
  for (const auto& [label, preset] : kMargins)
    margins = std::move(margins).child(margin_button(label, preset, e.margin_preset == preset, p, pc.cx));

  std::vector<ui::AnyElement> out;
  out.push_back(divider(p));
  out.push_back(ui::div()
                    .flex_col()
                    .gap(ui::px(6))
                    .child(section_heading("PAPER SIZE", p))
                    .child(std::move(papers))
                    .child(std::move(orientations)));
  out.push_back(divider(p));
  out.push_back(
      ui::div().flex_col().gap(ui::px(6)).child(section_heading("PAGE MARGINS", p)).child(std::move(margins)));
  out.push_back(divider(p));
  out.push_back(field_group("HEADER TEXT", e.header_input, p));
  out.push_back(field_group("FOOTER TEXT", e.footer_input, p));
  return out;
}

void install_page_setup(ui::App& app) { inspector_sections(app).page_setup = page_setup_sections; }

}  // namespace nuv::inspector
