/*
 * Tests the export dialog's functions on plain state values, without a window and without writing
 * a file. The dialog helper gives each test a fresh state with fixed identity, revision and
 * source, and the expectations build on those values.
 */
#include "editor_app_diagrams/diagram_export_dialog.h"

#include <gtest/gtest.h>

namespace editor_app_diagrams {
namespace {

DiagramExportDialogState dialog(bool png, std::optional<std::filesystem::path> path = std::nullopt) {
  // Revision 12 and the source "pie\n" must agree with the live state in StillCurrent; the last
  // argument opens the dialog in the light appearance.
  return open_diagram_export_state("pie\n", std::move(path), 7, 3, 12, png, false);
}

TEST(ExportDialog, OpensWithDefaultsAndOptionsChange) {
  auto s = dialog(true);
  EXPECT_EQ(s.options, mermaid_export::make_export_options(true, false, false, 2));
  EXPECT_EQ(export_dialog_title(s), "Export diagram \u00b7 PNG");
  // Planted so that the option changes below can be seen to clear it.
  s.message = "old failure";
  EXPECT_TRUE(set_diagram_export_option(s, "appearance", 1));
  EXPECT_TRUE(set_diagram_export_option(s, "background", 1));
  EXPECT_TRUE(set_diagram_export_option(s, "scale", 2));
  EXPECT_EQ(s.options, mermaid_export::make_export_options(true, true, true, 4));
  EXPECT_FALSE(s.message.has_value());
  s.busy = true;
  // The refused change leaves scale 4 in place, which the selected button below confirms.
  EXPECT_FALSE(set_diagram_export_option(s, "scale", 0));
  EXPECT_EQ(export_save_label(s), "Preparing\u2026");
  const auto buttons = option_buttons(s, "scale");
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(buttons[2].label, "4\u00d7");
  EXPECT_TRUE(buttons[2].selected);
  EXPECT_EQ(buttons[0].control, ExportControl::Scale1);
}

TEST(ExportDialog, FocusOrderWraps) {
  const auto png = dialog(true), svg = dialog(false);
  EXPECT_EQ(next_export_focus(png, ExportControl::Save, false), ExportControl::Light);
  EXPECT_EQ(next_export_focus(png, ExportControl::Light, true), ExportControl::Save);
  EXPECT_EQ(next_export_focus(png, ExportControl::Transparent, false), ExportControl::Scale1);
  // From the same control a PNG goes on to Scale1, while an SVG jumps over the three scale slots
  // to Cancel.
  EXPECT_EQ(next_export_focus(svg, ExportControl::Transparent, false), ExportControl::Cancel);
  EXPECT_EQ(next_export_focus(svg, std::nullopt, false), ExportControl::Light);
  EXPECT_EQ(next_export_focus(svg, std::nullopt, true), ExportControl::Save);
}

TEST(ExportDialog, StillCurrent) {
  const auto s = dialog(true, std::filesystem::path("/docs/notes.md"));
  // The doubled slash is deliberate: std::filesystem::path compares element by element, so both
  // spellings are equal, where a string comparison would report a change.
  LiveDiagramState live{12, std::filesystem::path("/docs//notes.md"), true, true, "pie\n"};
  EXPECT_TRUE(diagram_export_still_current(s, live));
  // Each case starts again from the matching state and changes one field, so each refusal has a
  // single cause.
  auto changed = live;
  changed.revision = 13;
  EXPECT_FALSE(diagram_export_still_current(s, changed));
  changed = live;
  changed.document_path = std::filesystem::path("/docs/other.md");
  EXPECT_FALSE(diagram_export_still_current(s, changed));
  changed = live;
  changed.document_path.reset();
  EXPECT_FALSE(diagram_export_still_current(s, changed));
  changed = live;
  // Losing just the final line feed is enough to count as changed.
  changed.block_text = "pie";
  EXPECT_FALSE(diagram_export_still_current(s, changed));
  changed = live;
  changed.block_present = false;
  EXPECT_FALSE(diagram_export_still_current(s, changed));
}

TEST(ExportDialog, DestinationAndFailures) {
  const auto untitled = export_destination_request(dialog(true));
  EXPECT_EQ(untitled.default_file_name, "untitled-diagram.png");
  EXPECT_EQ(untitled.title, "Export diagram as PNG");
  // Without a document path there is no folder to suggest.
  EXPECT_FALSE(untitled.start_folder.has_value());
  const auto named = export_destination_request(dialog(false, std::filesystem::path("/docs/notes.md")));
  EXPECT_EQ(named.default_file_name, "notes-diagram.svg");
  EXPECT_EQ(named.filter_name, "SVG");
  EXPECT_EQ(named.start_folder, std::filesystem::path("/docs"));

  auto s = dialog(true);
  s.busy = true;
  EXPECT_EQ(report_export_failure(&s, kExportChangedWhilePreparing),
            "Diagram export failed: The diagram changed. Start export again.");
  EXPECT_FALSE(s.busy);
  // The message in the dialog lacks the failure prefix that the status text above has.
  EXPECT_EQ(s.message, std::string(kExportChangedWhilePreparing));
}

}  // namespace
}  // namespace editor_app_diagrams
