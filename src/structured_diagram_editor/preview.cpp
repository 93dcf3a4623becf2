/*
 * Turns a parsed diagram into SVG text plus rectangles that lead from the drawing back to the
 * items, and brings that result into the editor. A refresh takes a new generation number and
 * spawns a debounced task; the task builds the preview from its own job and hands it to
 * apply_preview_result, which drops it if the generation has moved on. The build picks a builder
 * by diagram kind, writes the SVG, and for some kinds adds rectangles around labels the builder
 * left uncovered. Builders pair engine regions with items by position, so they compare counts
 * before trusting an index. The same padding has to reach the engine, the builders and the label
 * pass, or the rectangles drift away from the picture.
 */
#include "structured_diagram_editor/preview.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <utility>

#include "diagram_model/labels.h"
#include "flowchart_editor/canvas.h"
#include "flowchart_editor/render_task.h"
#include "mermaid_export/mermaid_export.h"
#include "plovex_diagrams/charts/gantt.h"
#include "plovex_diagrams/mindmap/mindmap.h"
#include "plovex_diagrams/source.h"
#include "plovex_diagrams/svg_writer.h"
#include "plovex_diagrams/text_measure.h"
#include "plovex_diagrams/timeline/timeline.h"
#include "structured_diagram_editor/pie_kanban_preview.h"
#include "structured_diagram_editor/relational_preview.h"
#include "structured_diagram_editor/sequence_structure_preview.h"
#include "structured_diagram_editor/state_preview.h"

namespace structured_diagram_editor::preview {

namespace {

using diagram_editing::EditableDiagramKind;
using diagram_editing::EditableItem;
using diagram_editing::ItemKind;
namespace pd = plovex_diagrams;

// Gives ascending item positions, so entry n is the nth item of that kind in the diagram. The
// builders use it to turn an engine index into an item index: for items Section, Task, Task the
// tasks are {1, 2}, and task 1 is item 2.
std::vector<std::size_t> indices_of_kind(const std::vector<EditableItem>& items, ItemKind kind) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].kind == kind) out.push_back(i);
  return out;
}

// A centre-based engine box as a preview rectangle, not inflated.
PreviewItemRect box_rect(std::size_t item, double cx, double cy, double width, double height, float padding) {
  return PreviewItemRect{item, static_cast<float>(cx - width / 2) + padding, static_cast<float>(cy - height / 2) + padding,
                         static_cast<float>(width), static_cast<float>(height)};
}

// Grows the box by 4 on every side, which adds 8 to each dimension: a box at 10, 10 of 20 by 20
// becomes one at 6, 6 of 28 by 28.
PreviewItemRect inflated(PreviewItemRect r) { return {r.item_index, r.x - 4, r.y - 4, r.width + 8, r.height + 8}; }

// Positions of the named sections among all sections.
template <class Sections>
std::vector<std::size_t> named_section_positions(const Sections& sections) {
  // The engine's section list can hold sections without a name, and those have no Section item.
  // For an unnamed section followed by "A" and "B" this gives {1, 2}.
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < sections.size(); ++i)
    if (sections[i].name) out.push_back(i);
  return out;
}

// The Section item of section position `s`, or nothing.
std::optional<std::size_t> section_item(const std::vector<std::size_t>& named, const std::vector<std::size_t>& section_items,
                                        std::size_t s) {
  // Translates in two steps: from the section position to its rank among the named ones, then to
  // the item of that rank. With named {1, 2}, position 2 has rank 1 and yields section_items[1];
  // position 0 is unnamed and yields nothing.
  if (section_items.empty()) return std::nullopt;
  auto it = std::find(named.begin(), named.end(), s);
  if (it == named.end()) return std::nullopt;
  const auto k = static_cast<std::size_t>(it - named.begin());
  if (k >= section_items.size()) return std::nullopt;
  return section_items[k];
}

SceneResult build_gantt(const StructuredPreviewJob& job, const pd::RenderOptions& options, float padding,
                        std::vector<PreviewItemRect>& hit_areas) {
  const auto& items = job.diagram.items;
  const auto sections = indices_of_kind(items, ItemKind::Section);
  const auto tasks = indices_of_kind(items, ItemKind::Task);
  auto masked = masked_engine_source(job.diagram.source);
  if (!masked) return std::unexpected(masked.error());
  auto chart = pd::gantt::parse(*masked);
  if (!chart) return std::unexpected(engine_error_text(job.diagram.source, chart.error()));
  const auto named = named_section_positions(chart->sections);
  // Tasks are counted across all sections, because a task region's index is used below as a
  // position in the flat list of Task items.
  std::size_t task_count = 0;
  for (const auto& section : chart->sections) task_count += section.tasks.size();
  if (tasks.size() != task_count || sections.size() != named.size())
    return std::unexpected(std::string("Gantt geometry differs from Source."));
  auto [scene, regions] = pd::gantt::render(*chart, options);
  for (const auto& region : regions) {
    std::size_t item = 0;
    // A section region counts among all sections, named or not, so its index has to go through
    // section_item. A task index can be used directly once it is in range.
    if (region.kind == pd::gantt::GanttRegion::Kind::Section) {
      auto found = section_item(named, sections, region.index);
      if (!found) return std::unexpected(std::string("Missing Gantt section target."));
      item = *found;
    } else {
      if (region.index >= tasks.size()) return std::unexpected(std::string("Missing Gantt task target."));
      item = tasks[region.index];
    }
    hit_areas.push_back(box_rect(item, region.cx, region.cy, region.width, region.height, padding));
  }
  return std::move(scene);
}

SceneResult build_timeline(const StructuredPreviewJob& job, const pd::RenderOptions& options, float padding,
                           std::vector<PreviewItemRect>& hit_areas) {
  namespace tl = pd::timeline;
  const auto& items = job.diagram.items;
  const auto sections = indices_of_kind(items, ItemKind::Section);
  auto masked = masked_engine_source(job.diagram.source);
  if (!masked) return std::unexpected(masked.error());
  auto diagram = tl::parse(*masked);
  if (!diagram) return std::unexpected(engine_error_text(job.diagram.source, diagram.error()));
  const auto events = indices_of_kind(items, ItemKind::Event);
  const auto named = named_section_positions(diagram->sections);
  // Each period has to correspond to one Event item. A period with no entry or with several breaks
  // that pairing, so either case refuses the preview, as do differing counts.
  std::size_t periods = 0;
  bool single_entries = true;
  for (const auto& section : diagram->sections)
    for (const auto& period : section.periods) {
      ++periods;
      if (period.events.size() != 1) single_entries = false;
    }
  if (events.size() != periods || sections.size() != named.size() || !single_entries)
    return std::unexpected(std::string("Use Source for Timeline periods with multiple entries."));
  auto [scene, regions] = tl::render(*diagram, options);
  // Entry boxes first, so an event's first hit area is its entry.
  std::stable_partition(regions.begin(), regions.end(),
                        [](const tl::TimelineRegion& r) { return std::holds_alternative<tl::EventRef>(r.item); });
  // A period box and its entry box both lead to the same Event item, so one event can own two hit
  // areas. The partition above is stable, so regions keep the engine's order within each group.
  for (const auto& region : regions) {
    std::size_t item = 0;
    if (const auto* section = std::get_if<tl::SectionRef>(&region.item)) {
      auto found = section_item(named, sections, section->section);
      if (!found) return std::unexpected(std::string("Missing Timeline section target."));
      item = *found;
    } else {
      // Only period and entry references are left here, and both carry the period number used as
      // the index into the Event items.
      const std::size_t period = std::holds_alternative<tl::PeriodRef>(region.item)
                                     ? std::get<tl::PeriodRef>(region.item).period
                                     : std::get<tl::EventRef>(region.item).period;
      if (period >= events.size()) return std::unexpected(std::string("Missing Timeline event target."));
      item = events[period];
    }
    hit_areas.push_back(box_rect(item, region.x, region.y, region.width, region.height, padding));
  }
  return std::move(scene);
}

// Counts code points, not bytes: next_code_point moves i forward while the loop header counts. A
// two-byte letter such as "é" adds 1, which keeps the width estimate from growing with the
// encoding.
std::size_t scalar_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) pd::next_code_point(text, i);
  return n;
}

// Every text of the scene in painting order, with translations applied.
void collect_texts(const std::vector<pd::ScenePrimitive>& primitives, double dx, double dy,
                   std::vector<pd::Text>& out) {
  // Offsets add up through nested groups: a text at 0, 0 inside a shift of 10, 5 inside a shift of
  // 20, 0 comes out at 30, 5. A group with any other transform is skipped with all its children,
  // since a plain offset cannot place them.
  for (const auto& primitive : primitives) {
    if (const auto* text = std::get_if<pd::Text>(&primitive.value)) {
      pd::Text shifted = *text;
      shifted.x += dx;
      shifted.y += dy;
      out.push_back(std::move(shifted));
    } else if (const auto* group = std::get_if<pd::Group>(&primitive.value)) {
      using Kind = pd::GroupTransform::Kind;
      if (group->transform.kind == Kind::None)
        collect_texts(group->children, dx, dy, out);
      else if (group->transform.kind == Kind::Translate)
        collect_texts(group->children, dx + group->transform.a, dy + group->transform.b, out);
    }
  }
}

// All four edges count as inside, so a text anchored exactly on a border is taken as covered.
bool inside(const PreviewItemRect& r, float px, float py) {
  return r.x <= px && px <= r.x + r.width && r.y <= py && py <= r.y + r.height;
}

}  // namespace

void append_label_rects(const pd::Scene& scene, const std::vector<EditableItem>& items,
                        std::vector<PreviewItemRect>& hit_areas) {
  // Texts are tested against a copy made before the pass starts. Testing the growing list would
  // let a rectangle added for one label suppress a neighbouring label that happens to fall inside
  // it.
  const std::vector<PreviewItemRect> builder_areas = hit_areas;
  std::vector<pd::Text> texts;
  collect_texts(scene.items, 0, 0, texts);
  for (const pd::Text& text : texts) {
    const float px = static_cast<float>(text.x) + kPreviewPadding;
    const float py = static_cast<float>(text.y) + kPreviewPadding;
    if (std::any_of(builder_areas.begin(), builder_areas.end(), [&](const auto& r) { return inside(r, px, py); }))
      continue;
    // A second matching item makes the text ambiguous. It then gets no rectangle, because a click
    // on it could select the wrong item.
    std::optional<std::size_t> match;
    bool several = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!label_matches_item(i, items[i], text.text)) continue;
      if (match) {
        several = true;
        break;
      }
      match = i;
    }
    if (!match || several) continue;
    // Estimates 0.7 of the font size per character, with a floor of 20 so short labels stay
    // clickable. Ten characters at size 16 give 112; a single one gives 11.2 and is raised to 20.
    const double s = text.font.size;
    const double width = std::max(static_cast<double>(scalar_count(text.text)) * s * 0.7, 20.0);
    // The offset moves from the anchor point to the left edge: for the width of 112 it is 0, 56 or
    // 112 for a start, middle or end anchor.
    const double offset = text.anchor == pd::TextAnchor::Start ? 0.0 : text.anchor == pd::TextAnchor::Middle ? width * 0.5 : width;
    // Adds 4 on each side horizontally. Vertically the box starts one font size above the text's y
    // and is 1.5 sizes high, so at size 16 it runs from 16 above to 8 below, leaving room for
    // descenders.
    hit_areas.push_back(PreviewItemRect{*match, static_cast<float>(text.x - offset) + kPreviewPadding - 4,
                                        static_cast<float>(text.y - s) + kPreviewPadding,
                                        static_cast<float>(width + 8), static_cast<float>(s * 1.5)});
  }
}

pd::RenderOptions preview_render_options(bool dark) {
  pd::RenderOptions options = mermaid_export::theme_render_options(dark);
  // The engine must use the same padding that the builders and the label pass add to their
  // rectangles.
  options.padding = kPreviewPadding;
  return options;
}

std::string engine_error_text(std::string_view source, const pd::ParseError& error) {
  return mermaid_export::diagnostic_line(mermaid_export::diagnostic_from_error(source, error));
}

std::expected<std::string, std::string> masked_engine_source(std::string_view source) {
  auto masked = pd::source::mask_metadata(source);
  if (!masked) return std::unexpected(engine_error_text(source, masked.error()));
  return std::move(masked->text);
}

// The text of a state note never counts as a label here. A branch also matches its first value in
// square brackets, so the value "x > 0" matches a drawn "[x > 0]"; an empty value is left out so
// that "[]" does not match through this rule.
bool label_matches_item(std::size_t /*item_index*/, const EditableItem& item, std::string_view text) {
  if (item.kind == ItemKind::StateNote) return false;
  if (item.kind == ItemKind::Branch && !item.values.empty() && !item.values[0].empty() &&
      "[" + item.values[0] + "]" == text)
    return true;
  return diagram_editing::item_matches_label(item, text);
}

SceneResult build_mindmap_preview(const StructuredPreviewJob& job, const pd::RenderOptions& options, float padding,
                                  std::vector<PreviewItemRect>& hit_areas) {
  auto masked = masked_engine_source(job.diagram.source);
  if (!masked) return std::unexpected(masked.error());
  auto diagram = pd::mindmap::parse(*masked);
  if (!diagram) return std::unexpected(engine_error_text(job.diagram.source, diagram.error()));
  auto [scene, boxes] = pd::mindmap::render(*diagram, options);
  const auto topics = indices_of_kind(job.diagram.items, ItemKind::Topic);
  // Differing counts are not an error here, unlike in the Gantt and Timeline builders. The drawing
  // is kept without boxes, and the label pass can still find topics by their text.
  if (topics.size() == boxes.size())
    for (std::size_t i = 0; i < boxes.size(); ++i)
      hit_areas.push_back(inflated(box_rect(topics[i], boxes[i].x, boxes[i].y, boxes[i].width, boxes[i].height, padding)));
  return std::move(scene);
}

SceneResult build_temporal_preview(const StructuredPreviewJob& job, const pd::RenderOptions& options, float padding,
                                   std::vector<PreviewItemRect>& hit_areas) {
  if (job.diagram.kind == EditableDiagramKind::Gantt) return build_gantt(job, options, padding, hit_areas);
  return build_timeline(job, options, padding, hit_areas);
}

PreviewResult build_structured_preview(const StructuredPreviewJob& job) {
  const pd::RenderOptions options = preview_render_options(job.dark);
  StructuredPreview out;
  // Starts as an error with an empty message, which every case below replaces. A kind without a
  // case would leave the build failed instead of passing on an empty scene.
  SceneResult scene = std::unexpected(std::string());
  switch (job.diagram.kind) {
    case EditableDiagramKind::Gantt:
    case EditableDiagramKind::Timeline:
      scene = build_temporal_preview(job, options, kPreviewPadding, out.hit_areas);
      break;
    case EditableDiagramKind::Mindmap: scene = build_mindmap_preview(job, options, kPreviewPadding, out.hit_areas); break;
    case EditableDiagramKind::Er:
    case EditableDiagramKind::Class:
      scene = relational_preview::build_relational_preview(job, options, kPreviewPadding, out.hit_areas,
                                                           out.connections);
      break;
    case EditableDiagramKind::State:
      scene = state_preview::build_state_preview(job, options, kPreviewPadding, out.hit_areas, out.connections);
      break;
    case EditableDiagramKind::Pie:
    case EditableDiagramKind::Kanban:
      scene = pie_kanban_preview::build_pie_kanban_preview(job, options, kPreviewPadding, out.hit_areas,
                                                           out.pie_slices, out.kanban_columns);
      break;
    case EditableDiagramKind::Sequence:
      scene = sequence_structure_preview::build_sequence_preview(job, options, kPreviewPadding, out.hit_areas,
                                                                 out.connections, out.lifelines,
                                                                 out.activations);
      break;
  }
  // Returning here also discards whatever a failed builder had already put into `out`.
  if (!scene) return std::unexpected(std::move(scene.error()));
  out.svg = pd::svg_writer::write_svg(pd::svg_writer::SvgParams{kPreviewPadding, options.stroke_width, options.colour(3)},
                                      *scene, options);
  // The label pass must follow the builder, because it skips texts inside rectangles that already
  // exist. Run first, it would put a second rectangle over boxes the builder is about to report.
  switch (job.diagram.kind) {
    case EditableDiagramKind::Mindmap:
    case EditableDiagramKind::Er:
    case EditableDiagramKind::State:
    case EditableDiagramKind::Class: append_label_rects(*scene, job.diagram.items, out.hit_areas); break;
    default: break;
  }
  // Padding is counted on both sides, matching the one-sided shift of the rectangles: with a
  // padding of 8, a scene 100 wide gives a picture 116 wide.
  out.size = {static_cast<float>(scene->width + 2 * kPreviewPadding), static_cast<float>(scene->height + 2 * kPreviewPadding)};
  return out;
}

}  // namespace structured_diagram_editor::preview

// ---- The editor's side -----------------------------------------------------------

namespace structured_diagram_editor {

namespace {

// The Source surface's marker for a message that names a line (none otherwise).
void mark_source_surface(StructuredDiagramEditor& editor, const std::optional<std::string>& message,
                         ui::Context<StructuredDiagramEditor>& cx) {
  std::optional<source_editor::ErrorMarker> marker;
  // No message leaves the marker empty, so the same call also clears an earlier mark. The
  // comparison below avoids setting a marker that is already in place.
  if (message) marker = source_editor::error_line_of_message(*message);
  editor.source_surface.update(cx.app(), [&marker](MarkupEditor& m, ui::Context<MarkupEditor>& c) {
    if (m.error_marker != marker) m.set_error_marker(marker, c);
  });
}

}  // namespace

namespace preview {

ui::Task<void> run_preview_task(ui::WeakEntity<StructuredDiagramEditor> editor, ui::AsyncApp async,
                                std::uint64_t generation, StructuredPreviewJob job) {
  // The build step captures nothing and sees only the job, so it does not touch the editor. The
  // second callback compares generations to stop outdated work, and the third delivers the result
  // under the generation it was requested with.
  return flowchart_editor::debounced_build(
      std::move(editor), std::move(async), std::chrono::milliseconds(kPreviewDelayMs), std::move(job),
      [](const StructuredPreviewJob& j) { return build_structured_preview(j); },
      [generation](const StructuredDiagramEditor& e) { return e.preview_generation == generation; },
      [generation](StructuredDiagramEditor& e, PreviewResult result, ui::Context<StructuredDiagramEditor>& c) {
        e.apply_preview_result(generation, std::move(result), c);
      });
}

}  // namespace preview

void StructuredDiagramEditor::refresh_preview(ui::Context<StructuredDiagramEditor>& cx) {
  canvas_drag.reset();
  // Raised before anything else can return, so even a text that fails to parse invalidates a build
  // still under way.
  const std::uint64_t generation = ++preview_generation;
  preview_error.reset();
  if (!diagram) {
    mark_source_surface(*this, diagram.error(), cx);
    // The parse error is shown at once and no build is started. Nothing is pending, so the preview
    // is not stale, and the last image and geometry stay in place.
    preview_error = diagram.error();
    preview_stale = false;
    cx.notify();
    return;
  }
  mark_source_surface(*this, std::nullopt, cx);
  // Stays set until a result of this generation arrives. Meanwhile the old image remains visible,
  // but overlays that need current geometry are held back.
  preview_stale = true;
  StructuredPreviewJob job{*diagram, dark};
  // The lambda is mutable because it moves its captured job on into the task; a const capture
  // would be copied instead.
  preview_task = cx.spawn([job = std::move(job), generation](ui::WeakEntity<StructuredDiagramEditor> self,
                                                             ui::AsyncApp async) mutable -> ui::Task<void> {
    return preview::run_preview_task(std::move(self), std::move(async), generation, std::move(job));
  });
  cx.notify();
}

void StructuredDiagramEditor::zoom_preview(float factor, ui::Context<StructuredDiagramEditor>& cx) {
  canvas_drag.reset();
  notice.clear();
  // The fixed point of the zoom is the middle of the canvas, given relative to the canvas and not
  // to the window: 400, 300 for a canvas of 800 by 600.
  const flowchart_editor::canvas::ZoomPan next = flowchart_editor::canvas::zoom_about(
      zoom, pan, {canvas_bounds.size.width * 0.5f, canvas_bounds.size.height * 0.5f}, factor);
  zoom = next.zoom;
  pan = next.pan;
  // A zoom chosen by hand ends automatic fitting, otherwise the next result or resize would
  // overwrite it.
  fit_to_view = false;
  cx.notify();
}

void StructuredDiagramEditor::apply_preview_result(std::uint64_t generation, PreviewResult result,
                                                   ui::Context<StructuredDiagramEditor>& cx) {
  if (generation != preview_generation) return;  // a newer request is on its way
  preview_stale = false;
  if (!result) {
    // A failed build leaves the previous image and geometry alone and only records the error. The
    // marker is set before the message is moved away.
    mark_source_surface(*this, result.error(), cx);
    preview_error = std::move(result.error());
    cx.notify();
    return;
  }
  // The SVG text moves into the image, and the string is then cleared because a moved-from string
  // has unspecified contents. The stored geometry therefore does not carry a second copy of the
  // markup.
  preview_image = ui::ImageSource::svg(std::move(result->svg));
  result->svg.clear();
  preview_geometry = std::move(*result);
  if (fit_to_view) apply_fit();
  // The edit box follows its label only while the text is the one the edit began with; after a
  // change the stored index might name another item. New nodes are excluded. The first matching
  // hit area is used, which is why the order of the rectangles matters.
  if (inline_edit && !inline_edit->new_node && inline_edit->snapshot == source_text) {
    for (const PreviewItemRect& r : preview_geometry->hit_areas) {
      if (r.item_index != inline_edit->index) continue;
      inline_edit->label_box = SceneRect{r.x, r.y, r.width, r.height};
      break;
    }
  }
  cx.notify();
}

}  // namespace structured_diagram_editor
