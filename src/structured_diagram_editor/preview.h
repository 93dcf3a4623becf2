// The structured editor's preview: the debounced background build (engine
// render, SVG text and the geometry that ties what is drawn back to the
// diagram's items) and the task that brings its result to the editor. Everything here except `run_preview_task` is
// pure and may run on any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diagram_model/model.h"
#include "plovex_diagrams/error.h"
#include "plovex_diagrams/scene.h"
#include "structured_diagram_editor/structured_editor.h"

namespace structured_diagram_editor {

// Debounce between a preview request and its build.
inline constexpr int kPreviewDelayMs = 120;

// A builder's outcome: the engine's scene, or its message.
using SceneResult = std::expected<plovex_diagrams::Scene, std::string>;

namespace preview {

// Waits the debounce delay, stops when the editor is gone or a newer request
// exists, builds the job on the background executor and hands the result to
// `StructuredDiagramEditor::apply_preview_result`.
ui::Task<void> run_preview_task(ui::WeakEntity<StructuredDiagramEditor> editor, ui::AsyncApp async,
                                std::uint64_t generation, StructuredPreviewJob job);

// Engine options of the preview: the built-in diagram theme of the document.
plovex_diagrams::RenderOptions preview_render_options(bool dark);

// Renders the job's source with the builder of its kind, writes the SVG with
// the preview padding and adds the label rectangles (mindmap, ER, state and
// class only).
PreviewResult build_structured_preview(const StructuredPreviewJob& job);

// Whether a drawn text is the label of the item (the label pass's filter).
bool label_matches_item(std::size_t item_index, const diagram_editing::EditableItem& item, std::string_view text);

// The label pass: for each drawn text outside every rectangle already in
// `hit_areas` that is the label of exactly one item, a rectangle around the
// text (its width estimated from the character count and font size).
void append_label_rects(const plovex_diagrams::Scene& scene, const std::vector<diagram_editing::EditableItem>& items,
                        std::vector<PreviewItemRect>& hit_areas);

// Mindmap: one inflated box per Topic item when the counts agree.
SceneResult build_mindmap_preview(const StructuredPreviewJob& job, const plovex_diagrams::RenderOptions& options,
                                  float padding, std::vector<PreviewItemRect>& hit_areas);

// Gantt when the job's kind is Gantt, Timeline otherwise.
SceneResult build_temporal_preview(const StructuredPreviewJob& job, const plovex_diagrams::RenderOptions& options,
                                   float padding, std::vector<PreviewItemRect>& hit_areas);

// An engine parse error as the editor shows it: "Line <l>, column <c>: <message>",
// so the Source surface can mark the line.
std::string engine_error_text(std::string_view source, const plovex_diagrams::ParseError& error);

// The source with its metadata (front matter, directives) blanked out, as the
// engine's readers expect it; offsets are kept. Fails with the error text.
std::expected<std::string, std::string> masked_engine_source(std::string_view source);

}  // namespace preview

}  // namespace structured_diagram_editor
