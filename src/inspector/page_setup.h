// The page setup of the Document tab in Pages: paper size and orientation,
// page margins, header and footer texts. The values belong to the window
// (EditorApp), never to the document; the buttons only call the window's
// setters, which pass the edit gate.
#pragma once

#include <cstdint>
#include <vector>

#include "inspector/inspector.h"

namespace nuv::inspector {

// Paper values of the window: 0 A4, 1 Letter, 2 Legal, 3..5 the same in
// landscape, 6 custom width.
bool is_landscape_paper(std::uint32_t paper);
// The current paper's size (a custom width counts as A4) turned to the
// orientation.
std::uint32_t paper_for_orientation(std::uint32_t current, bool landscape);

// "paper-orientation:" + label; a click turns the paper (keeping the
// custom width).
ui::AnyElement orientation_button(std::string_view label, bool landscape, bool selected,
                                  const InterfacePalette& palette, Ctx& cx);

// The dividers and the sections PAPER SIZE, PAGE MARGINS, HEADER TEXT and
// FOOTER TEXT, in this order (the Document tab shows them in Pages only).
std::vector<ui::AnyElement> page_setup_sections(const PanelContext& p);
// Puts the page setup into the Document tab's section table.
void install_page_setup(ui::App& app);

}  // namespace nuv::inspector
