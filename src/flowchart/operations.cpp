/*
 * Turns one editor operation into a new text of the diagram. apply_flowchart_operation picks the
 * handler by the operation's type; the handler looks up nodes and edges in the model, then
 * replaces byte ranges of the model's source, appends a statement, or does both. Apart from a
 * reconnect that changes nothing, each new text goes through checked, which parses it again. The
 * model itself is not changed, so its ranges no longer fit after a success: the caller has to
 * parse the returned text before the next operation. A failure returns a message and no text.
 */
#include "flowchart/operations.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "mermaid_export/mermaid_export.h"
#include "plovex_diagrams/text_measure.h"

namespace flowchart {

namespace {

constexpr std::string_view kTemplatesNeedEmptyGraph = "Templates are available for an empty graph.";
constexpr std::string_view kUnknownTemplate = "Unknown flowchart template";
constexpr std::string_view kUnknownDirection = "Unknown direction.";
constexpr std::string_view kConnectionExists =
    "Connection already exists. Choose Add another connection to create a parallel edge.";
constexpr std::string_view kReconnectExists =
    "That connection already exists. Use Add another connection to create a parallel edge explicitly.";
constexpr std::string_view kNewNodeBase = "step";
constexpr std::string_view kIndent = "    ";

// An operation names a template by its position here, so reordering the list changes what a stored
// index means. Only "flowchart" and "decision" can be applied as an operation; the other sources
// have headers that parse_visual_flowchart refuses.
constexpr std::array<FlowchartTemplate, 10> kTemplates{{
    {"flowchart", "Process", "A left-to-right process with three steps.",
     "flowchart LR\n    start[Start] --> work[Do the work]\n    work --> done[Done]"},
    {"decision", "Decision", "A decision with Yes and No branches.",
     "flowchart TD\n    start[Start] --> choice{Ready?}\n    choice -->|Yes| done[Continue]\n"
     "    choice -->|No| fix[Fix the issue]\n    fix --> choice"},
    {"sequence", "Sequence", "A request and response between two participants.",
     "sequenceDiagram\n    participant User\n    participant App\n    User->>App: Request\n"
     "    App-->>User: Response"},
    {"gantt", "Gantt", "Plan tasks and dates across project phases.",
     "gantt\n    title Project plan\n    dateFormat YYYY-MM-DD\n    section Delivery\n"
     "    Plan :plan, 2026-10-20, 2d\n    Build :build, after plan, 3d"},
    {"mindmap", "Mindmap", "Organize ideas into a branching hierarchy.",
     "mindmap\n    Project\n        Goals\n            First release\n        Work\n            Design\n"
     "            Build"},
    {"er", "Entity relationships", "Describe entities and their relationships.",
     "erDiagram\n    CUSTOMER ||--o{ ORDER : places\n    ORDER ||--|{ ITEM : contains"},
    {"state", "State", "Show states and transitions in a lifecycle.",
     "stateDiagram-v2\n    [*] --> Draft\n    Draft --> Review : Submit\n    Review --> Published : Approve\n"
     "    Published --> [*]"},
    {"timeline", "Timeline", "Present milestones in chronological order.",
     "timeline\n    title Release milestones\n    section Launch\n        Week 1 : Plan\n        Week 2 : Build\n"
     "        Week 3 : Release"},
    {"pie", "Pie", "Compare values as portions of a total.",
     "pie\n    title Work distribution\n    \"Design\" : 30\n    \"Build\" : 50\n    \"Test\" : 20"},
    {"kanban", "Kanban", "Group work cards into workflow columns.",
     "kanban\n    todo[To do]\n        plan[Plan the release]\n    doing[In progress]\n"
     "        build[Build the feature]\n    done[Done]\n        design[Review the design]"},
}};

std::unexpected<std::string> fail(std::string_view message) { return std::unexpected(std::string(message)); }

// One CRLF anywhere makes the whole text count as CRLF; a text without line breaks gets a plain
// line feed.
std::string_view line_ending_of(std::string_view text) {
  return text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
}

std::string_view slice(std::string_view source, ByteRange r) { return source.substr(r.start, r.end - r.start); }

// Compared with case, against the same five words the parser accepts in a header.
bool valid_direction(std::string_view d) { return d == "TD" || d == "TB" || d == "BT" || d == "LR" || d == "RL"; }

// The rewritten text, accepted only when it still parses as a visual flowchart.
std::expected<std::string, std::string> checked(std::string text) {
  // The parsed model is dropped and the text returned as it is. This is where limits show up:
  // adding a node to a graph of 500 gives 501 and comes back as the limit message.
  auto reparsed = parse_visual_flowchart(text);
  if (!reparsed) return std::unexpected(std::move(reparsed.error()));
  return text;
}

// The target may be a bare id or a full node text, so one line can both connect a node and define
// it.
std::string edge_line(std::string_view from, std::string_view condition, std::string_view to_text) {
  return std::string(from) + " " + format_arrow(condition) + " " + std::string(to_text);
}

std::expected<std::string, std::string> apply_template(const FlowchartModel& m, const ApplyTemplate& op) {
  // A text without nodes can still hold a header and comments, and both are kept.
  if (!m.nodes.empty()) return fail(kTemplatesNeedEmptyGraph);
  if (op.template_index >= kTemplates.size()) return fail(kUnknownTemplate);
  const FlowchartTemplate& t = kTemplates[op.template_index];
  if (t.id != "flowchart" && t.id != "decision") return fail(kUnknownTemplate);
  auto parsed = parse_visual_flowchart(t.source);
  if (!parsed) return std::unexpected(std::move(parsed.error()));

  // Each chosen id is added to this scratch text, so the next unique_id call sees it as taken. If
  // a comment already contains the word "work", the template's node of that name becomes "work2".
  std::string working = m.source;
  std::map<std::string, std::string> chosen;
  std::vector<std::string> lines;
  for (const auto& node : parsed->nodes) {
    std::string id = unique_id(working, node.id);
    working += " " + id;
    lines.push_back(format_node(id, node.shape, node.label));
    chosen[node.id] = std::move(id);
  }
  // The node lines above carry the labels, so the edges need only bare ids. Each edge end has an
  // entry in the map, because the parser records both ends as nodes.
  for (const auto& e : parsed->edges) lines.push_back(edge_line(chosen[e.source], e.label, chosen[e.target]));
  std::string statement;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // append_statement indents just the first line and turns these line feeds into the text's own
    // line ending, so the indent for later lines is added here.
    if (i) statement += "\n" + std::string(kIndent);
    statement += lines[i];
  }
  return checked(edit_then_append(m.source, {{m.direction_span, parsed->direction}}, statement));
}

std::expected<std::string, std::string> reconnect_edge_end(const FlowchartModel& m, std::size_t index,
                                                           const std::string& node, bool target) {
  if (!m.find_node(node)) return fail(kNodeGone);
  auto edge = m.edge(index);
  if (!edge) return std::unexpected(std::move(edge.error()));
  const FlowchartEdge& e = **edge;
  const std::string& old_end = target ? e.target : e.source;
  // Reconnecting an end to the node it already has returns the text untouched, before the search
  // for duplicates.
  if (old_end == node) return m.source;
  const std::string& new_source = target ? e.source : node;
  const std::string& new_target = target ? node : e.target;
  for (std::size_t k = 0; k < m.edges.size(); ++k)
    if (k != index && m.edges[k].source == new_source && m.edges[k].target == new_target) return fail(kReconnectExists);
  const ByteRange replaced = target ? e.target_span : e.source_span;
  std::vector<SourceEdit> edits{{replaced, node}};
  const FlowchartNode* old_node = m.find_node(old_end);
  if (!old_node) return fail(kNodeGone);
  // If the old node's label was written at this end, replacing the end would lose it, so the
  // definition is appended as its own statement. Moving the target of "A --> B[Done]" to C gives
  // "A --> C" followed by "B[Done]". A definition written elsewhere stays where it is.
  if (old_node->definition && replaced.contains(old_node->definition->start))
    return checked(edit_then_append(m.source, std::move(edits), slice(m.source, *old_node->definition)));
  return checked(apply_source_edits(m.source, std::move(edits)));
}

// Replaces the edge statement with its two ends on separate lines, so the nodes outlive the
// connection: "A[Start] --> B" becomes "A[Start]" and, below it, "B".
std::expected<std::string, std::string> delete_connection(const FlowchartModel& m, const DeleteConnection& op) {
  auto edge = m.edge(op.edge);
  if (!edge) return std::unexpected(std::move(edge.error()));
  const FlowchartEdge& e = **edge;
  std::string kept[2];
  const std::string* ends[2] = {&e.source, &e.target};
  for (int k = 0; k < 2; ++k) {
    const FlowchartNode* node = m.find_node(*ends[k]);
    if (!node) return fail(kNodeGone);
    // The definition is copied only when it sits in the statement being replaced. Copying one from
    // elsewhere would define the node twice, which the parser refuses.
    kept[k] = node->definition && e.statement.contains(node->definition->start)
                  ? std::string(slice(m.source, *node->definition))
                  : node->id;
  }
  const std::string text = kept[0] + std::string(line_ending_of(m.source)) + std::string(kIndent) + kept[1];
  return checked(apply_source_edits(m.source, {{e.statement, text}}));
}

// Removes the node and each edge touching it, while keeping its neighbours. With "A --> B[Two]"
// and "B --> C", deleting B leaves the statements "A" and "C".
std::expected<std::string, std::string> delete_node(const FlowchartModel& m, const DeleteNode& op) {
  const FlowchartNode* node = m.find_node(op.id);
  if (!node) return fail(kNodeGone);
  std::vector<const FlowchartEdge*> collected;
  for (const auto& e : m.edges)
    if (e.source == op.id || e.target == op.id) collected.push_back(&e);

  std::vector<SourceEdit> edits;
  std::set<std::string> handled;
  for (const FlowchartEdge* e : collected) {
    std::string replacement;
    // An edge from the node to itself has no neighbour to keep, so its replacement stays empty.
    if (e->source != e->target) {
      const std::string& other_id = e->source == op.id ? e->target : e->source;
      const FlowchartNode* other = m.find_node(other_id);
      if (!other) return fail(kNodeGone);
      // A neighbour joined by several edges is written back once, in place of the first of them.
      if (handled.contains(other_id)) {
        replacement.clear();
      } else if (!other->definition) {
        replacement = other->id;
      } else if (std::any_of(collected.begin(), collected.end(), [&](const FlowchartEdge* c) {
                   return c->statement.contains(other->definition->start);
                 })) {
        // The definition may sit in a different removed edge than this one, which is why all
        // collected statements are searched. If it lies outside them it survives on its own, and
        // the replacement stays empty.
        replacement = std::string(slice(m.source, *other->definition));
      }
      handled.insert(other_id);
    }
    edits.push_back({e->statement, std::move(replacement)});
  }
  // Captures the edit list by reference, so it also sees edits added after this point. It keeps
  // the ranges from overlapping, which apply_source_edits relies on.
  const auto inside_replaced = [&](std::size_t offset) {
    return std::any_of(edits.begin(), edits.end(), [&](const SourceEdit& s) { return s.range.contains(offset); });
  };
  if (node->definition && !inside_replaced(node->definition->start)) edits.push_back({*node->definition, ""});
  // The model keeps no range for a node statement without a label, so the text is split again to
  // find lines holding just the id. Index 0 is the header and is skipped.
  auto statements = split_statements(m.source);
  if (!statements) return std::unexpected(std::move(statements.error()));
  for (std::size_t k = 1; k < statements->size(); ++k) {
    const ByteRange st = (*statements)[k];
    if (slice(m.source, st) == op.id && !inside_replaced(st.start)) edits.push_back({st, ""});
  }
  return checked(apply_source_edits(m.source, std::move(edits)));
}

}  // namespace

// The span views a constant array with static lifetime, so callers may keep it.
std::span<const FlowchartTemplate> flowchart_templates() { return kTemplates; }

std::string escape_label(std::string_view label) {
  std::string out;
  // Steps by code point rather than by byte, so a multi-byte character reaches the escaper whole.
  std::size_t i = 0;
  while (i < label.size()) out += mermaid_export::escape_label_char(plovex_diagrams::next_code_point(label, i));
  return out;
}

// The bracket pairs must match the ones parse_node_ref maps back to shapes. The label is always
// quoted, which lets it contain brackets without being refused as a complex shape.
std::string format_node(std::string_view id, NodeShape shape, std::string_view label) {
  const char open = shape == NodeShape::Decision ? '{' : shape == NodeShape::StartEnd ? '(' : '[';
  const char close = shape == NodeShape::Decision ? '}' : shape == NodeShape::StartEnd ? ')' : ']';
  return std::string(id) + open + '"' + escape_label(label) + '"' + close;
}

std::string format_arrow(std::string_view condition) {
  if (condition.empty()) return "-->";
  return "-->|" + escape_label(condition) + "|";
}

// Applies the edits from the back of the text to the front, so a replacement of another length
// does not shift the offsets still to come. In "A --> B", {6, 7} is replaced before {0, 1}; the
// other way round, a longer first id would move B away from 6. All ranges must refer to the given
// source and must not overlap.
std::string apply_source_edits(std::string_view source, std::vector<SourceEdit> edits) {
  std::stable_sort(edits.begin(), edits.end(),
                   [](const SourceEdit& a, const SourceEdit& b) { return a.range.start > b.range.start; });
  std::string out(source);
  for (const auto& e : edits) out.replace(e.range.start, e.range.end - e.range.start, e.text);
  return out;
}

std::string append_statement(std::string_view source, std::string_view statement) {
  const std::string_view le = line_ending_of(source);
  std::string out(source);
  // Without this line break the statement would join an unfinished last line, which may be a
  // comment and swallow it.
  if (source.empty() || source.back() != '\n') out += le;
  out += kIndent;
  for (char c : statement) {
    if (c == '\n')
      out += le;
    else
      out += c;
  }
  out += le;
  return out;
}

// The ranges refer to the unedited source, while the line ending and the final line break are
// judged on the edited text.
std::string edit_then_append(std::string_view source, std::vector<SourceEdit> edits, std::string_view statement) {
  return append_statement(apply_source_edits(source, std::move(edits)), statement);
}

std::expected<std::string, std::string> apply_flowchart_operation(const FlowchartModel& m,
                                                                  FlowchartOperation operation) {
  // Has one overload for each kind of operation; std::visit does not compile if the variant holds
  // a type that none of them accepts.
  struct Visitor {
    const FlowchartModel& m;

    std::expected<std::string, std::string> operator()(const ApplyTemplate& op) const { return apply_template(m, op); }

    std::expected<std::string, std::string> operator()(const AddNode& op) const {
      if (op.from && !m.find_node(*op.from)) return fail(kNodeGone);
      // The first added node is named "step", the next "step2" while that word is still in the
      // text. Without a starting node the condition is not used.
      const std::string id = unique_id(m.source, kNewNodeBase);
      const std::string node = format_node(id, op.shape, op.label);
      const std::string line = op.from ? edge_line(*op.from, op.condition, node) : node;
      return checked(append_statement(m.source, line));
    }

    std::expected<std::string, std::string> operator()(const SetNode& op) const {
      const FlowchartNode* node = m.find_node(op.id);
      if (!node) return fail(kNodeGone);
      const std::string text = format_node(op.id, op.shape, op.label);
      // Replaces just the id and its bracketed label, so an edge written around the definition
      // stays intact. A node known only by bare mentions gets its first definition as an appended
      // statement.
      if (node->definition) return checked(apply_source_edits(m.source, {{*node->definition, text}}));
      return checked(append_statement(m.source, text));
    }

    std::expected<std::string, std::string> operator()(const SetDirection& op) const {
      if (!valid_direction(op.direction)) return fail(kUnknownDirection);
      return checked(apply_source_edits(m.source, {{m.direction_span, op.direction}}));
    }

    std::expected<std::string, std::string> operator()(const Connect& op) const {
      if (!m.find_node(op.from) || !m.find_node(op.to)) return fail(kNodeGone);
      if (!op.allow_parallel)
        for (const auto& e : m.edges)
          if (e.source == op.from && e.target == op.to) return fail(kConnectionExists);
      return checked(append_statement(m.source, edge_line(op.from, op.condition, op.to)));
    }

    std::expected<std::string, std::string> operator()(const SetEdgeLabel& op) const {
      auto edge = m.edge(op.edge);
      if (!edge) return std::unexpected(std::move(edge.error()));
      // The arrow range reaches up to the target, so the old gap is replaced as well and a space
      // is added back: "A-->B" with the label "Yes" becomes "A-->|Yes| B". An empty label removes
      // the condition.
      return checked(apply_source_edits(m.source, {{(*edge)->arrow, format_arrow(op.label) + " "}}));
    }

    std::expected<std::string, std::string> operator()(const ChangeTarget& op) const {
      return reconnect_edge_end(m, op.edge, op.node, true);
    }
    std::expected<std::string, std::string> operator()(const ChangeSource& op) const {
      return reconnect_edge_end(m, op.edge, op.node, false);
    }

    std::expected<std::string, std::string> operator()(const InsertStep& op) const {
      auto edge = m.edge(op.edge);
      if (!edge) return std::unexpected(std::move(edge.error()));
      const FlowchartEdge& e = **edge;
      const std::string id = unique_id(m.source, kNewNodeBase);
      // The target's text, with its label if written here, moves to the new statement, while the
      // step takes its old place. "A -->|Yes| B[Done]" then leads to the step, with "step -->
      // B[Done]" appended; the condition stays on the first half.
      const std::string statement = id + " --> " + std::string(slice(m.source, e.target_span));
      return checked(edit_then_append(m.source, {{e.target_span, format_node(id, op.shape, op.label)}}, statement));
    }

    std::expected<std::string, std::string> operator()(const DeleteConnection& op) const {
      return delete_connection(m, op);
    }
    std::expected<std::string, std::string> operator()(const DeleteNode& op) const { return delete_node(m, op); }
  };
  return std::visit(Visitor{m}, operation);
}

}  // namespace flowchart
