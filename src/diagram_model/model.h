// The editable form of one Mermaid diagram: the source text cut into typed
// items, each remembering the byte ranges of the statement and line it came
// from. Items are plain values; an edit never changes a diagram in place, it
// produces new source text that is parsed again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace diagram_editing {

// Numbers are fixed: 0 to 7 are also the modes of the statement line grammar.
enum class EditableDiagramKind : std::uint8_t {
  Gantt = 0,
  Mindmap = 1,
  Er = 2,
  State = 3,
  Timeline = 4,
  Pie = 5,
  Kanban = 6,
  Sequence = 7,
  Class = 8,
};

enum class ItemKind : std::uint8_t {
  Namespace = 0,
  Class = 1,
  Member = 2,
  ClassRelationship = 3,
  Title = 4,
  Section = 5,
  Task = 6,
  Topic = 7,
  Entity = 8,
  Attribute = 9,
  Relationship = 10,
  State = 11,
  CompositeState = 12,
  StateNote = 13,
  Transition = 14,
  Event = 15,
  Slice = 16,
  Column = 17,
  Card = 18,
  Participant = 19,
  Message = 20,
  Note = 21,
  Numbering = 22,
  Block = 23,
  Branch = 24,
  End = 25,
  Activation = 26,
};
inline constexpr int kItemKindCount = 27;

struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;
  bool empty() const { return start >= end; }
  bool operator==(const ByteRange&) const = default;
};

struct EditableItem {
  std::optional<std::size_t> parent;
  std::vector<std::string> values;  // one per property label of `kind`
  std::string id;
  std::string extra;
  std::size_t statement_start = 0;
  std::size_t statement_end = 0;
  std::size_t line_start = 0;
  std::size_t line_end = 0;  // past the terminator, or past a block's closing line
  std::size_t indent = 0;
  ItemKind kind = ItemKind::Title;

  ByteRange statement_range() const { return {statement_start, statement_end}; }
  ByteRange line_range() const { return {line_start, line_end}; }
  bool operator==(const EditableItem&) const = default;
};

enum class StereotypeForm : std::uint8_t { Inline = 0, InBody = 1, Standalone = 2 };

struct StereotypeStatement {
  std::string owner;
  std::string name;
  std::size_t statement_start = 0;
  std::size_t statement_end = 0;
  std::size_t line_start = 0;
  std::size_t line_end = 0;
  StereotypeForm form = StereotypeForm::Inline;
  bool operator==(const StereotypeStatement&) const = default;
};

struct EditableDiagram {
  std::string source;
  std::vector<EditableItem> items;
  std::vector<StereotypeStatement> stereotypes;
  std::string_view line_ending = "\n";
  EditableDiagramKind kind = EditableDiagramKind::Gantt;
};

// The item list's label of a kind ("Namespace", "Class", ...).
std::string_view item_kind_label(ItemKind kind);

// The property labels of a kind, in value order (End has none).
std::span<const std::string_view> property_labels(ItemKind kind);

// "\r\n" when the text holds a CR LF pair anywhere, else "\n".
std::string_view line_ending_of(std::string_view source);

// Largest number of items (implicit ones included) a diagram may hold.
inline constexpr std::size_t kMaxItems = 500;

}  // namespace diagram_editing
