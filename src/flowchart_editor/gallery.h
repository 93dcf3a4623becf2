// The example gallery of a new diagram: a scrolling page of eleven cards,
// one per example of a fixed catalogue (two visual flowcharts and the
// structured kinds), each with a small preview rendered off the UI thread.
// Choosing a card puts its Mermaid text into the editor
// (`FlowchartEditor::start_from_example`); nothing reaches the document
// before Done.
//
// The previews are rendered once per appearance; a finished job is installed
// only while it matches the appearance the gallery shows, so a late job of
// an earlier appearance never replaces newer pictures.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "flowchart_editor/flowchart_editor.h"
#include "platform/ui/ui.h"
#include "theme/palette.h"

namespace flowchart_editor::gallery {

namespace ui = platform::ui;

struct DiagramDraftTemplate {
  std::string_view id;
  std::string_view title;
  std::string_view description;
  std::string_view source;
};

// The catalogue, in card order.
std::span<const DiagramDraftTemplate> diagram_draft_templates();

inline constexpr std::string_view kGalleryId = "diagram-type-gallery";
inline constexpr std::string_view kCardIdPrefix = "diagram-draft-template-";
inline constexpr std::string_view kTitle = "Choose a diagram";
inline constexpr std::string_view kIntro =
    "Start with an example, then make it your own. Use Source to write your own diagram. Nothing is inserted "
    "until Done.";
inline constexpr std::string_view kLoading = "Loading example\u2026";
inline constexpr std::string_view kNoPreview = "Select to edit this example";
inline constexpr std::string_view kCardTooltip = "Edit this example before inserting it into the document";
inline constexpr std::string_view kVisualEditing = "Visual editing + Source";
inline constexpr std::string_view kSourceEditing = "Edit in Source \u00b7 Diagram preview";

// The capability line of catalogue entry `index`; `structured_editing`: the
// structured editor is installed for the item-model kinds.
std::string_view capability_line(std::size_t index, bool structured_editing);

// Set-up of a frame that shows the gallery: the card records (once), then
// the preview job when none matches the current appearance.
void set_up(FlowchartEditor& editor, ui::Window& window, ui::Context<FlowchartEditor>& cx);

// The background job: one optional SVG picture per catalogue entry.
std::vector<std::optional<ui::ImageSource>> render_previews(bool dark);
// Stores a finished job's pictures when they belong to the appearance shown.
void install_previews(FlowchartEditor& editor, std::vector<std::optional<ui::ImageSource>> images, bool dark,
                      ui::Context<FlowchartEditor>& cx);

// The gallery container: header and cards.
ui::AnyElement render_gallery(FlowchartEditor& editor, const theme::InterfacePalette& palette, ui::Window& window,
                              ui::Context<FlowchartEditor>& cx);

}  // namespace flowchart_editor::gallery
