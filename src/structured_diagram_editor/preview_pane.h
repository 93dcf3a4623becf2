// The structured editor's preview pane: the last good preview image, panned
// and zoomed, with the status strip, the zoom bar and the overlays drawn
// over the image (hit areas, the selected slice's outline, the contextual
// "+" button, the canvas notice, the selected connection's route, the drag
// feedback or the connection end handles, the inline label box and the add
// form panels), and the handlers of the pointer, wheel and keys on them.
//
// The pane keeps no state: it is rebuilt from the editor's fields on every
// render. Element ids carry item ids, not list positions, so hover and focus
// survive re-parses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/ui.h"
#include "structured_diagram_editor/structured_editor.h"
#include "theme/palette.h"

namespace structured_diagram_editor::preview_pane {

namespace ui = platform::ui;
using theme::InterfacePalette;
using EditorCtx = ui::Context<StructuredDiagramEditor>;

inline constexpr std::string_view kPaneId = "structured-preview";
inline constexpr std::string_view kImageId = "structured-preview-image";
inline constexpr std::string_view kPlaceholderId = "structured-preview-placeholder";
inline constexpr std::string_view kStatusStripId = "structured-preview-status";
inline constexpr std::string_view kControlsId = "structured-canvas-controls";

// The pane element (the first child of the diagram body).
ui::AnyElement render_preview_pane(StructuredDiagramEditor& editor, const InterfacePalette& palette,
                                   ui::Window& window, EditorCtx& cx);

// The text of the canvas notice box (empty: no box).
std::string notice_box_text(const StructuredDiagramEditor& editor);

// ---- Handlers ---------------------------------------------------------------------------

// A left press on empty pane: focus, pick a slice or connection, else arm a pan.
void on_pane_press(StructuredDiagramEditor& editor, const ui::MouseDownEvent& event, ui::Window& window,
                   EditorCtx& cx);
// A move over the pane: pans while the left button is held and no drag is on.
void on_pane_move(StructuredDiagramEditor& editor, const ui::MouseMoveEvent& event, EditorCtx& cx);
// The wheel zooms about the pointer (not while an add form is open).
void on_pane_wheel(StructuredDiagramEditor& editor, const ui::ScrollWheelEvent& event, EditorCtx& cx);
// The canvas rectangle after a layout; refits while the view is fitted.
void report_canvas_bounds(StructuredDiagramEditor& editor, ui::Bounds bounds, EditorCtx& cx);
// A left press on an item's hit area.
void on_item_press(StructuredDiagramEditor& editor, std::size_t index, const ui::MouseDownEvent& event,
                   ui::Window& window, EditorCtx& cx);
// A left press on a connection end handle.
void on_end_press(StructuredDiagramEditor& editor, std::size_t index, bool source_end, bool sequence,
                  const ui::MouseDownEvent& event, ui::Window& window, EditorCtx& cx);
// Left and Right on a focused message end handle step that end; true when handled.
bool on_end_key(StructuredDiagramEditor& editor, std::size_t index, bool source_end, bool sequence,
                const ui::KeyDownEvent& event, EditorCtx& cx);

}  // namespace structured_diagram_editor::preview_pane
