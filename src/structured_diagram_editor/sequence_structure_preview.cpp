/*
 * Lays out a sequence diagram and builds, beside the rendered scene, the rectangles and routes
 * that link its parts to editor items. The masked source is parsed again; messages, notes and
 * blocks are then paired with items by position, participants and lifelines by id. Because
 * positions carry the link, counts and fragment kinds are checked before paired entries are used.
 * Results gather in local vectors and reach the caller's vectors only after the last check has
 * passed.
 */
#include "structured_diagram_editor/sequence_structure_preview.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "plovex_diagrams/sequence/sequence.h"
#include "structured_diagram_editor/item_lookups.h"

namespace structured_diagram_editor::sequence_structure_preview {

namespace {

using diagram_editing::EditableItem;
using diagram_editing::ItemKind;
namespace pd = plovex_diagrams;
namespace sq = plovex_diagrams::sequence;

constexpr std::string_view kCountMismatch =
    "Sequence geometry differs from its editable structure. Use the item list or Source.";
constexpr std::string_view kFragmentMismatch = "Sequence fragment geometry differs from Source.";
constexpr std::string_view kBranchMismatch = "Sequence branch geometry differs from Source.";
constexpr std::string_view kActivationMismatch = "Sequence activation geometry differs from Source.";

// Padding moves the origin but leaves the size alone: x 10 and width 20 with padding 8 become x 18
// and width 20. Callers therefore pass unpadded layout coordinates.
PreviewItemRect rect(std::size_t item, double x, double y, double width, double height, float padding) {
  return PreviewItemRect{item, static_cast<float>(x) + padding, static_cast<float>(y) + padding, static_cast<float>(width),
                         static_cast<float>(height)};
}

// The item an activation mark refers to: an activation statement or a message.
std::optional<std::size_t> mark_item(const sq::ActivationMark& mark, const std::vector<std::size_t>& messages,
                                     const std::vector<std::size_t>& statements) {
  // The mark's index counts within its own list, not among all items: kind 0 with index 1 means
  // the second message, wherever it stands. Any other kind reads the activation statements, so the
  // caller must sort out kind 2 first. An index past the list gives nullopt, which the caller
  // turns into a refusal.
  const auto& list = mark.kind == 0 ? messages : statements;
  if (mark.index >= list.size()) return std::nullopt;
  return list[mark.index];
}

}  // namespace

// Each block keeps its index in the full item list because branch_items compares that index with a
// branch's parent.
std::vector<IndexedItem> block_items(const std::vector<EditableItem>& items) {
  std::vector<IndexedItem> out;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].kind == ItemKind::Block) out.emplace_back(i, items[i]);
  return out;
}

std::vector<IndexedItem> branch_items(const std::vector<EditableItem>& items, std::size_t block) {
  std::vector<IndexedItem> out;
  // Only direct children count, so the branches of a nested block stay with that block. A branch
  // without a parent matches no block.
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].kind == ItemKind::Branch && items[i].parent == block) out.emplace_back(i, items[i]);
  return out;
}

std::vector<std::size_t> item_indices_of_kind(const std::vector<EditableItem>& items, ItemKind kind) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].kind == kind) out.push_back(i);
  return out;
}

std::vector<ScenePoint> curve_points(ScenePoint p0, ScenePoint p1, ScenePoint p2, ScenePoint p3, std::size_t count) {
  std::vector<ScenePoint> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // A single point would divide by zero, so it gets t = 0 and lands on p0. With two or more
    // points, the first is p0 and the last is p3.
    const double t = count > 1 ? static_cast<double>(i) / static_cast<double>(count - 1) : 0.0;
    const double u = 1 - t;
    // The four weights add up to 1; at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    out.emplace_back(a * p0.first + b * p1.first + c * p2.first + d * p3.first,
                     a * p0.second + b * p1.second + c * p2.second + d * p3.second);
  }
  return out;
}

std::vector<ScenePoint> self_message_curve(double x, double y) {
  // For y = 100 the control points sit at heights 90.1 and 139.9 and the curve ends at 130. It
  // bulges 30 to the right at its middle, not 40, because the two control points together weigh
  // 3/4 there.
  return curve_points({x, y}, {x + 40, y - 0.33 * 30}, {x + 40, y + 1.33 * 30}, {x, y + 30}, kSelfMessageCurvePoints);
}

std::vector<PointF> to_preview_points(const std::vector<ScenePoint>& points, float padding) {
  std::vector<PointF> out;
  out.reserve(points.size());
  for (const ScenePoint& p : points)
    out.emplace_back(static_cast<float>(p.first) + padding, static_cast<float>(p.second) + padding);
  return out;
}

SceneResult build_sequence_preview(const StructuredPreviewJob& job, const pd::RenderOptions& options, float padding,
                                   std::vector<PreviewItemRect>& hit_areas, std::vector<PreviewConnection>& connections,
                                   std::vector<PreviewItemRect>& lifelines, std::vector<PreviewItemRect>& activations) {
  auto masked = preview::masked_engine_source(job.diagram.source);
  if (!masked) return std::unexpected(masked.error());
  auto diagram = sq::parse(*masked);
  // The parser saw the masked text, but the message is built with the original source.
  if (!diagram) return std::unexpected(preview::engine_error_text(job.diagram.source, diagram.error()));
  const sq::SequenceLayout layout = sq::layout_default(*diagram, options);
  const auto& items = job.diagram.items;

  const auto messages = item_indices_of_kind(items, ItemKind::Message);
  const auto notes = item_indices_of_kind(items, ItemKind::Note);
  const auto participants = item_indices_of_kind(items, ItemKind::Participant);
  // Equal counts are what allow messages[i] and notes[i] to be used with the same i in the layout
  // below. Participants are matched by id, yet a differing count still refuses the geometry.
  if (messages.size() != layout.messages.size() || notes.size() != layout.notes.size() ||
      participants.size() != layout.participants.size())
    return std::unexpected(std::string(kCountMismatch));

  // Everything is collected first so that a refusal appends nothing.
  std::vector<PreviewItemRect> areas, bars;
  std::vector<PreviewConnection> routes;
  std::vector<PreviewItemRect> lines;

  const auto blocks = block_items(items);
  if (blocks.size() != layout.blocks.size()) return std::unexpected(std::string(kFragmentMismatch));
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const sq::BlockLayout& block = layout.blocks[i];
    const EditableItem& item = blocks[i].second;
    const auto branches = branch_items(items, blocks[i].first);
    // The emptiness test must come first, since values[0] is read next. The branch count must
    // equal the divider count because the loop below uses j for both.
    if (item.values.empty() || sq::fmt(block.kind) != item.values[0] || branches.size() != block.dividers.size())
      return std::unexpected(std::string(kBranchMismatch));
    const std::size_t index = blocks[i].first;
    // A block of height 24 or less gets side strips of zero height instead of negative ones.
    const double side = std::max(block.height - 24, 0.0);
    // Four strips cover the header and the frame's edges and leave the interior free for the items
    // inside. Before padding, a block at (10, 20) sized 100 by 80 gives a header 24 high, sides
    // starting at x 7 and x 107 that run from y 44 for 56, and a bottom strip from y 97 to 103.
    areas.push_back(rect(index, block.x, block.y, block.width, 24, padding));
    areas.push_back(rect(index, block.x - 3, block.y + 24, 6, side, padding));
    areas.push_back(rect(index, block.x + block.width - 3, block.y + 24, 6, side, padding));
    areas.push_back(rect(index, block.x, block.y + block.height - 3, block.width, 6, padding));
    // Each branch gets a strip 12 high that starts 8 below its divider and is inset by 4 on both
    // sides; a very narrow block gives width zero.
    for (std::size_t j = 0; j < branches.size(); ++j)
      areas.push_back(rect(branches[j].first, block.x + 4, block.dividers[j].y + 8, std::max(block.width - 8, 0.0), 12,
                           padding));
  }

  // A participant drawn in both rows gets two areas for the same item. box.x is the centre and
  // box.y the top, so a box centred at 100 with width 60 gives an area from 67 to 133. A box whose
  // id finds no item is skipped, not refused.
  for (const auto* row : {&layout.participants, &layout.bottom_participants})
    for (const sq::ParticipantBox& box : *row)
      if (auto item = find_participant(items, box.id))
        areas.push_back(rect(*item, box.x - box.width / 2 - 3, box.y - 3, box.width + 6, box.height + 6, padding));

  for (const sq::Lifeline& line : layout.lifelines)
    if (auto item = find_participant(items, line.id))
      lines.push_back(rect(*item, line.x - 10, line.top, 20, line.bottom - line.top, padding));

  const double s = options.text_size(3);
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const sq::MessageLayout& m = layout.messages[i];
    const double x1 = m.start_x, x2 = m.end_x;
    if (m.self) {
      // The area starts 5 above the message line and is 40 high, which takes in the whole loop of
      // 30 and a margin.
      areas.push_back(rect(messages[i], x1 - 5, m.y - 5, m.text_width + 52, 40, padding));
      routes.push_back(PreviewConnection{messages[i], to_preview_points(self_message_curve(x1, m.y), padding)});
    } else {
      // Half the arrow's length or half the label's width, whichever is larger; the absolute value
      // makes arrows to the left work too.
      double half = std::max(std::abs(x2 - x1) / 2, m.text_width / 2);
      if (std::isnan(half)) half = std::abs(x2 - x1) / 2;
      const double mid = (x1 + x2) / 2;
      // From x1 = 200 to x2 = 100 with a label 140 wide, half is 70 and mid is 150, so the area
      // starts at 76 and is 148 wide. Vertically it runs from s + 17 above the line, where the
      // label is, to 7 below it.
      areas.push_back(rect(messages[i], mid - half - 4, m.y - s - 17, 2 * half + 8, s + 24, padding));
      routes.push_back(PreviewConnection{messages[i], to_preview_points({{x1, m.y}, {x2, m.y}}, padding)});
    }
  }

  const auto statements = item_indices_of_kind(items, ItemKind::Activation);
  for (const sq::ActivationBar& bar : layout.activations) {
    auto start = mark_item(bar.start, messages, statements);
    if (!start) return std::unexpected(std::string(kActivationMismatch));
    // The whole bar belongs to the item that starts the activation and is at least 6 high, so that
    // a very short one can still be hit.
    bars.push_back(rect(*start, bar.x - 7, bar.top, 14, std::max(bar.bottom - bar.top, 6.0), padding));
    if (bar.end.kind == 2) continue;  // open until the end of the diagram
    auto end = mark_item(bar.end, messages, statements);
    if (!end) return std::unexpected(std::string(kActivationMismatch));
    // The item that ends the activation gets only a strip of 8 centred on the bar's bottom: a
    // bottom at 200 gives 196 to 204. It overlaps the start item's bar and is stored after it.
    bars.push_back(rect(*end, bar.x - 7, bar.bottom - 4, 14, 8, padding));
  }
  areas.insert(areas.end(), bars.begin(), bars.end());

  for (std::size_t i = 0; i < notes.size(); ++i) {
    const sq::NoteLayout& note = layout.notes[i];
    areas.push_back(rect(notes[i], note.x, note.y, note.width, note.height, padding));
  }

  // Entries the caller already holds are kept. Activation bars go into two of the outputs,
  // hit_areas and activations.
  hit_areas.insert(hit_areas.end(), areas.begin(), areas.end());
  connections.insert(connections.end(), routes.begin(), routes.end());
  lifelines.insert(lifelines.end(), lines.begin(), lines.end());
  activations.insert(activations.end(), bars.begin(), bars.end());
  return sq::render(layout, options);
}

}  // namespace structured_diagram_editor::sequence_structure_preview
