// The diagram editor panel: the element tree the host window shows while a
// diagram is edited, rebuilt from the editor's fields on every frame
// (`FlowchartEditor::render_panel`). It shows the example gallery for a new,
// blank diagram, otherwise the editor face: toolbar, the fallback notice when
// the text is outside the visual subset, the split of the Source surface and
// the visual area (selection bar, canvas, operation prompt), the drop hint of
// a palette drag, the status line and the delete confirmation over it all.
// The panel keeps the keyboard focus inside the editor: whenever it is drawn
// with the focus elsewhere it asks for it back after the frame.
#pragma once

#include <string>
#include <string_view>

#include "flowchart_editor/flowchart_editor.h"

namespace flowchart_editor::panel {

inline constexpr std::string_view kPanelId = "flowchart-editor";
inline constexpr std::string_view kFallbackId = "flowchart-fallback-reason";
inline constexpr std::string_view kSplitId = "flowchart-split";
inline constexpr std::string_view kSourceSurfaceId = "flowchart-source-surface";

inline constexpr std::string_view kDropHint =
    "Drop on a node: next step \u00b7 on an edge: insert \u00b7 on canvas: independent node \u00b7 Escape: cancel. "
    "Layout updates automatically.";
inline constexpr std::string_view kLabelHint =
    "Edit label \u00b7 Enter applies \u00b7 Shift+Enter adds a line \u00b7 Escape cancels";
inline constexpr std::string_view kGalleryHint =
    "Choose an example to edit \u00b7 Source to write your own \u00b7 Cancel to return";
inline constexpr std::string_view kSourceHint = "Source and diagram \u00b7 Done to return to the document";
inline constexpr std::string_view kVisualHint =
    "Automatic layout \u00b7 N add \u00b7 \u2190 \u2192 select node \u00b7 F fit \u00b7 scroll to zoom \u00b7 drag canvas to pan";
inline constexpr std::string_view kPreviewHint =
    "Preview \u00b7 Edit in Source \u00b7 F fit \u00b7 scroll to zoom \u00b7 drag canvas to pan";
inline constexpr std::string_view kFallbackPreview =
    "Preview \u00b7 Edit this diagram in Source. Visual node editing supports simple flowcharts only.";

// The status line's text.
std::string status_line_text(const FlowchartEditor& editor);
// The fallback notice, when it shows.
std::optional<std::string> fallback_notice(const FlowchartEditor& editor, const ui::App& app);
// The row under a diagram editor's toolbar: in Source mode the source
// surface, scrolled by `scroll`, takes its first half; the caller adds the
// visual side.
ui::Div source_split(std::string_view split_id, std::string_view surface_id, bool source_mode,
                     const ui::ScrollHandle& scroll, const ui::Entity<MarkupEditor>& surface);
// One side of that row: it shares the width equally with the other and
// takes its full height.
ui::Div split_half();
// Whether the window's focus is somewhere the editor leaves it alone.
bool focus_is_inside(const FlowchartEditor& editor, const ui::Window& window, const ui::App& app);

}  // namespace flowchart_editor::panel
