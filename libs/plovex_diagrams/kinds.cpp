// Registration of the diagram kinds: one line per header keyword, in
// detection order. A kind's pipeline lives in its own folder.
#include "plovex_diagrams/kinds.h"

#include "plovex_diagrams/architecture/architecture.h"
#include "plovex_diagrams/block/block.h"
#include "plovex_diagrams/c4/c4.h"
#include "plovex_diagrams/charts/chart_pipelines.h"
#include "plovex_diagrams/class/class_diagram.h"
#include "plovex_diagrams/er/er.h"
#include "plovex_diagrams/flowchart/flowchart.h"
#include "plovex_diagrams/gitgraph/gitgraph.h"
#include "plovex_diagrams/ishikawa/ishikawa.h"
#include "plovex_diagrams/journey/journey.h"
#include "plovex_diagrams/mindmap/mindmap.h"
#include "plovex_diagrams/requirement/requirement.h"
#include "plovex_diagrams/sequence/sequence.h"
#include "plovex_diagrams/state/state.h"
#include "plovex_diagrams/timeline/timeline.h"

namespace plovex_diagrams {

namespace {
// Pairs the start of a diagram's header line with its kind and the pipeline that draws it, and
// hands that list out as a read-only view. Keywords are prefixes, so "block" also matches a header
// of "block-beta". Because entries are listed in detection order, a keyword that begins another
// one has to stand after the longer one. Two keywords may share one kind and pipeline, as "graph"
// and "flowchart" do. Entries with three values leave the check at nullptr, so checking such a
// text means running its pipeline.
constexpr KindEntry kKinds[] = {
    {"graph", DiagramKind::Flowchart, &flowchart::run_pipeline},
    {"flowchart", DiagramKind::Flowchart, &flowchart::run_pipeline},
    {"stateDiagram", DiagramKind::State, &state::run_pipeline, &state::check_text},
    {"sequenceDiagram", DiagramKind::Sequence, &sequence::run_pipeline},
    {"classDiagram", DiagramKind::Class, &class_diagram::run_pipeline, &class_diagram::check_text},
    {"erDiagram", DiagramKind::Er, &er::run_pipeline, &er::check_text},
    {"requirementDiagram", DiagramKind::Requirement, &requirement::run_pipeline},
    {"pie", DiagramKind::Pie, charts::pie_pipeline},
    {"timeline", DiagramKind::Timeline, &timeline::run_pipeline},
    {"kanban", DiagramKind::Kanban, charts::kanban_pipeline},
    {"gantt", DiagramKind::Gantt, charts::gantt_pipeline},
    {"gitGraph", DiagramKind::GitGraph, &gitgraph::run_pipeline},
    {"xychart", DiagramKind::XyChart, charts::xychart_pipeline},
    {"mindmap", DiagramKind::Mindmap, &mindmap::run_pipeline, &mindmap::check_text},
    {"sankey", DiagramKind::Sankey, charts::sankey_pipeline},
    {"packet", DiagramKind::Packet, charts::packet_pipeline},
    {"quadrantChart", DiagramKind::Quadrant, charts::quadrant_pipeline},
    {"venn", DiagramKind::Venn, charts::venn_pipeline},
    {"radar", DiagramKind::Radar, charts::radar_pipeline},
    {"journey", DiagramKind::Journey, &journey::run_pipeline},
    {"treeView", DiagramKind::TreeView, charts::treeview_pipeline},
    {"ishikawa", DiagramKind::Ishikawa, &ishikawa::run_pipeline},
    {"treemap", DiagramKind::Treemap, charts::treemap_pipeline},
    {"C4", DiagramKind::C4, &c4::run_pipeline},
    {"architecture", DiagramKind::Architecture, &architecture::run_pipeline},
    {"block", DiagramKind::Block, &block::run_pipeline},
};
}  // namespace

// The array has static storage, so the span stays valid for the whole run and callers need not
// copy it. It is built at compile time, so static initialisers elsewhere can read it too. The span
// takes its length from the array, so a new line in the table needs no count changed.
std::span<const KindEntry> kind_table() { return kKinds; }

}  // namespace plovex_diagrams
