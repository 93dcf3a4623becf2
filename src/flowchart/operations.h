// Edits of a simple flowchart as text replacements at the byte ranges the
// parser recorded, or one appended, indented statement, so that every other
// byte of the source stays as written. Each result is parsed again and
// refused when it leaves the visual subset. Also the template table that
// fills an empty flowchart.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "flowchart/model.h"

namespace flowchart {

struct ApplyTemplate {
  std::size_t template_index = 0;
};
struct AddNode {
  NodeShape shape = NodeShape::Process;
  std::string label;
  std::optional<std::string> from;
  std::string condition;  // empty: none
};
struct SetNode {
  std::string id;
  NodeShape shape = NodeShape::Process;
  std::string label;
};
struct SetDirection {
  std::string direction;
};
struct Connect {
  std::string from;
  std::string to;
  std::string condition;
  bool allow_parallel = false;
};
struct SetEdgeLabel {
  std::size_t edge = 0;
  std::string label;
};
struct ChangeTarget {
  std::size_t edge = 0;
  std::string node;
};
struct ChangeSource {
  std::size_t edge = 0;
  std::string node;
};
struct InsertStep {
  std::size_t edge = 0;
  NodeShape shape = NodeShape::Process;
  std::string label;
};
struct DeleteConnection {
  std::size_t edge = 0;
};
struct DeleteNode {
  std::string id;
};

// The variant index is the operation's tag.
using FlowchartOperation = std::variant<ApplyTemplate, AddNode, SetNode, SetDirection, Connect, SetEdgeLabel,
                                        ChangeTarget, ChangeSource, InsertStep, DeleteConnection, DeleteNode>;

struct SourceEdit {
  ByteRange range;
  std::string text;
};

struct FlowchartTemplate {
  std::string_view id;
  std::string_view title;
  std::string_view description;
  std::string_view source;
};

// The ten starting diagrams; only "flowchart" and "decision" apply to a graph.
std::span<const FlowchartTemplate> flowchart_templates();

// The complete new source, or a user-facing refusal; the model is unchanged.
std::expected<std::string, std::string> apply_flowchart_operation(const FlowchartModel& model,
                                                                  FlowchartOperation operation);

// Text writers.
std::string escape_label(std::string_view label);
std::string format_node(std::string_view id, NodeShape shape, std::string_view label);
std::string format_arrow(std::string_view condition);

// Source rewriting. Edits apply from the highest start down (stable for equal
// starts), so earlier offsets stay valid.
std::string apply_source_edits(std::string_view source, std::vector<SourceEdit> edits);
// The statement on a new line indented by four spaces, in the source's own
// line ending (CRLF when the source holds one), ending with a line break.
std::string append_statement(std::string_view source, std::string_view statement);
std::string edit_then_append(std::string_view source, std::vector<SourceEdit> edits, std::string_view statement);

}  // namespace flowchart
