// The structured editor's element tree (`StructuredDiagramEditor::render`):
// toolbar, fallback banner, the split of the Source surface and the diagram
// body (preview pane and side panel with the item list and the properties
// panel) and the hint line; the focus kept inside the editor; and the root's
// key, action and pointer listeners that route keys to the active part of
// the editor and finish canvas drags wherever the pointer is released.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/ui.h"
#include "structured_diagram_editor/structured_editor.h"
#include "theme/palette.h"

namespace structured_diagram_editor::editor_view {

namespace ui = platform::ui;
using EditorCtx = ui::Context<StructuredDiagramEditor>;

inline constexpr std::string_view kRootId = "structured-diagram-editor";
inline constexpr std::string_view kFallbackId = "structured-fallback";
inline constexpr std::string_view kSplitId = "structured-split";
inline constexpr std::string_view kSourceSurfaceId = "structured-source-surface";
inline constexpr std::string_view kItemsId = "structured-items";

// The fallback banner's text, when it shows: a refused parse the Source
// surface does not already mark.
std::optional<std::string> fallback_banner(const StructuredDiagramEditor& editor, const ui::App& app);
// The hint line: the status, else the hint of the diagram's kind.
std::string hint_line(const StructuredDiagramEditor& editor);

// Whether the window's focus is somewhere inside the editor that keeps it.
bool focus_is_kept(const StructuredDiagramEditor& editor, const ui::Window& window, const ui::App& app);
// Where the focus goes when nothing inside the editor holds it.
ui::FocusHandle focus_target(const StructuredDiagramEditor& editor, const ui::App& app);

// The capture-phase key router; true when the key was consumed.
bool route_key(StructuredDiagramEditor& editor, const ui::KeyDownEvent& event, ui::Window& window, EditorCtx& cx);
// The window's Undo and Redo while focus is inside the editor.
void request_history(StructuredDiagramEditor& editor, bool redo, EditorCtx& cx);
// Pointer moves, releases over the root and releases elsewhere during a canvas drag.
void on_root_move(StructuredDiagramEditor& editor, const ui::MouseMoveEvent& event, EditorCtx& cx);
void on_root_release(StructuredDiagramEditor& editor, const ui::MouseUpEvent& event, EditorCtx& cx);
void on_release_outside(StructuredDiagramEditor& editor, EditorCtx& cx);

}  // namespace structured_diagram_editor::editor_view
