/*
 * Holds the display names of the item kinds and of their properties, and picks the line ending for
 * a source text. The tables are constant and are handed out as views or spans, so callers never
 * own or free them. Their order carries meaning: a kind's number selects its name, and a label's
 * position is the position of that property in an item's values. Reordering a row therefore
 * changes the meaning of the fixed indexes used by the readers and the label code.
 */
#include "diagram_model/model.h"

#include <array>

namespace diagram_editing {

namespace {

// Entries follow the numbers of ItemKind, so Title with number 4 is the fifth one. The array size
// is fixed by kItemKindCount: an entry too many does not compile, while a missing one leaves an
// empty name at the end.
constexpr std::array<std::string_view, kItemKindCount> kKindLabels = {
    "Namespace", "Class",    "Member",    "Class relationship", "Title",      "Section",     "Task",
    "Topic",     "Entity",   "Attribute", "Relationship",       "State",      "Composite state",
    "State note", "Transition", "Event",  "Slice",              "Column",     "Card",        "Participant",
    "Message",   "Note",     "Numbering", "Block",              "Branch",     "End",         "Activation",
};

constexpr std::string_view kNamespace[] = {"Namespace name", "Parent namespace"};
constexpr std::string_view kClass[] = {"Display name", "Generic types (T or List~T~)", "Stereotypes (comma separated)",
                                       "Namespace"};
constexpr std::string_view kMember[] = {"Visibility", "Field or method signature", "Modifier"};
// The label sits at position 5, which is the value item_matches_label compares with the drawn
// text.
constexpr std::string_view kClassRelationship[] = {"From class",
                                                   "To class",
                                                   "Relationship type",
                                                   "From multiplicity (optional)",
                                                   "To multiplicity (optional)",
                                                   "Label (optional)"};
constexpr std::string_view kTitle[] = {"Title"};
constexpr std::string_view kSection[] = {"Section"};
constexpr std::string_view kTask[] = {"Task", "Start date", "Duration", "After task"};
constexpr std::string_view kTopic[] = {"Topic"};
constexpr std::string_view kEntity[] = {"Entity name"};
constexpr std::string_view kAttribute[] = {"Type", "Field name", "Keys", "Comment (optional)"};
// The two entities are at positions 0 and 2 with the counts between them. add_implicit_nodes reads
// exactly those two to find undeclared entities.
constexpr std::string_view kRelationship[] = {"From entity", "From count", "To entity", "To count", "Relationship"};
// States added for undeclared names are filled in this order as {name, "", "Normal"}, so a new
// property here needs a value there as well.
constexpr std::string_view kState[] = {"Display name", "Parent state", "State kind"};
constexpr std::string_view kCompositeState[] = {"Display name", "Parent state"};
constexpr std::string_view kStateNote[] = {"Attached state", "Placement", "Text", "Container"};
constexpr std::string_view kTransition[] = {"From state", "To state", "Event (optional)", "Container"};
constexpr std::string_view kEvent[] = {"Period", "Event"};
constexpr std::string_view kSlice[] = {"Category", "Value"};
constexpr std::string_view kColumn[] = {"Column name"};
constexpr std::string_view kCard[] = {"Card"};
constexpr std::string_view kParticipant[] = {"Display name", "Appearance"};
constexpr std::string_view kMessage[] = {"From participant", "To participant", "Arrow", "Message (optional)",
                                         "Activation"};
// Positions 1 and 2 name participants and are checked against the declared ones. Position 2 may be
// empty, and the text comes last at 3.
constexpr std::string_view kNote[] = {"Placement", "Participant", "Second participant (optional)", "Text"};
constexpr std::string_view kNumbering[] = {"Numbering", "First number", "Step"};
constexpr std::string_view kBlock[] = {"Block type", "Condition (optional)"};
constexpr std::string_view kBranch[] = {"Condition (optional)"};
constexpr std::string_view kActivation[] = {"Participant", "Action"};

}  // namespace

std::string_view item_kind_label(ItemKind kind) {
  // A number outside the table, for example from a bad cast, gives an empty name instead of a read
  // past the array.
  const auto i = static_cast<std::size_t>(kind);
  return i < kKindLabels.size() ? kKindLabels[i] : std::string_view{};
}

std::span<const std::string_view> property_labels(ItemKind kind) {
  // There is no default branch, so compilers that check enum switches can report a kind added
  // without labels. The spans point at static arrays and stay valid for the whole run.
  switch (kind) {
    case ItemKind::Namespace: return kNamespace;
    case ItemKind::Class: return kClass;
    case ItemKind::Member: return kMember;
    case ItemKind::ClassRelationship: return kClassRelationship;
    case ItemKind::Title: return kTitle;
    case ItemKind::Section: return kSection;
    case ItemKind::Task: return kTask;
    case ItemKind::Topic: return kTopic;
    case ItemKind::Entity: return kEntity;
    case ItemKind::Attribute: return kAttribute;
    case ItemKind::Relationship: return kRelationship;
    case ItemKind::State: return kState;
    case ItemKind::CompositeState: return kCompositeState;
    case ItemKind::StateNote: return kStateNote;
    case ItemKind::Transition: return kTransition;
    case ItemKind::Event: return kEvent;
    case ItemKind::Slice: return kSlice;
    case ItemKind::Column: return kColumn;
    case ItemKind::Card: return kCard;
    case ItemKind::Participant: return kParticipant;
    case ItemKind::Message: return kMessage;
    case ItemKind::Note: return kNote;
    case ItemKind::Numbering: return kNumbering;
    case ItemKind::Block: return kBlock;
    case ItemKind::Branch: return kBranch;
    case ItemKind::End: return {};
    case ItemKind::Activation: return kActivation;
  }
  return {};
}

std::string_view line_ending_of(std::string_view source) {
  // One CR LF pair decides for the whole text, so "a\nb\r\n" gives "\r\n". Both results are
  // literals, which is why EditableDiagram can keep the view without owning it.
  return source.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
}

}  // namespace diagram_editing
