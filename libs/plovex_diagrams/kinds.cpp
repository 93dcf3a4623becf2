// Registration of the diagram kinds: one line per header keyword, in
// detection order. A kind's pipeline lives in its own folder.
#include "plovex_diagrams/kinds.h"

#include "plovex_diagrams/charts/chart_pipelines.h"
#include "plovex_diagrams/flowchart/flowchart.h"

namespace plovex_diagrams {

namespace {
constexpr KindEntry kKinds[] = {
    {"graph", DiagramKind::Flowchart, &flowchart::run_pipeline},
    {"flowchart", DiagramKind::Flowchart, &flowchart::run_pipeline},
    {"stateDiagram", DiagramKind::State, nullptr},
    {"sequenceDiagram", DiagramKind::Sequence, nullptr},
    {"classDiagram", DiagramKind::Class, nullptr},
    {"erDiagram", DiagramKind::Er, nullptr},
    {"requirementDiagram", DiagramKind::Requirement, nullptr},
    {"pie", DiagramKind::Pie, charts::pie_pipeline},
    {"timeline", DiagramKind::Timeline, nullptr},
    {"kanban", DiagramKind::Kanban, charts::kanban_pipeline},
    {"gantt", DiagramKind::Gantt, charts::gantt_pipeline},
    {"gitGraph", DiagramKind::GitGraph, nullptr},
    {"xychart", DiagramKind::XyChart, nullptr},
    {"mindmap", DiagramKind::Mindmap, nullptr},
    {"sankey", DiagramKind::Sankey, nullptr},
    {"packet", DiagramKind::Packet, charts::packet_pipeline},
    {"quadrantChart", DiagramKind::Quadrant, charts::quadrant_pipeline},
    {"venn", DiagramKind::Venn, nullptr},
    {"radar", DiagramKind::Radar, nullptr},
    {"journey", DiagramKind::Journey, nullptr},
    {"treeView", DiagramKind::TreeView, nullptr},
    {"ishikawa", DiagramKind::Ishikawa, nullptr},
    {"treemap", DiagramKind::Treemap, nullptr},
    {"C4", DiagramKind::C4, nullptr},
    {"architecture", DiagramKind::Architecture, nullptr},
    {"block", DiagramKind::Block, nullptr},
};
}  // namespace

std::span<const KindEntry> kind_table() { return kKinds; }

}  // namespace plovex_diagrams
