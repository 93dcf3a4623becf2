// Values typed by users for class, state and sequence items: every text that
// could break out of its statement is refused before anything is written.
#include <gtest/gtest.h>

#include "diagram_model/class_items.h"
#include "diagram_model/grammar.h"

namespace diagram_editing {
namespace {

// Builds an item from the parts that validation and formatting read. The values are positional, so
// their order must match the property order of the kind, such as name, parent and kind for a
// State. An omitted id or extra stays empty, and the remaining members keep their defaults.
EditableItem item(ItemKind kind, std::vector<std::string> values, std::string id = {}, std::string extra = {}) {
  EditableItem it;
  it.kind = kind;
  it.values = std::move(values);
  it.id = std::move(id);
  it.extra = std::move(extra);
  return it;
}

// Runs validate_item over one table and compares the exact error text, so rewording a message in
// the validator also means changing the strings here. Accepted rows sit beside refused ones to
// show where a rule ends: "Alice, 50%" passes as a participant name, while a message holding "%%"
// does not.
TEST(ItemRules, HostileValuesAreRefused) {
  // Shared by names that would change the statement around them. "a\nstate B" would put a second
  // state on its own line, a quote would end the quoted name early, and "%%" begins a Mermaid
  // comment.
  const std::string kState = "Use an ASCII state ID and a nonempty display name without Mermaid delimiters.";
  // One message covers participants, messages, notes, numbering and blocks. Its rows include a
  // "Left of" note with two participants, a step of 0, and a start of 4294967296, which is one
  // more than an unsigned 32-bit number can hold.
  const std::string kSeq =
      "Choose valid Sequence properties: participant IDs, a supported arrow or note position, one-line text and "
      "nonnegative numbering with a positive step. Advanced syntax remains in Source.";
  // Also reported when the id is at fault: the row with id "_Shape" has a good display name and
  // still gets this text.
  const std::string kClass = "Use a nonempty display name without Mermaid delimiters.";
  // "-count" is refused because visibility is a value of its own ("Private"), not a prefix of the
  // signature. A missing name and nested parentheses have their own messages, so the order of
  // checks inside the validator shows in these rows.
  const std::string kMember =
      "Use a field or method signature on one line. Annotations, separators and complex syntax use Source.";
  // A row pairs an item with its expected outcome. Fixed choices are matched with their case, so
  // "normal" and "public" are refused where "Normal" and "Public" pass.
  struct Case {
    EditableItem item;
    std::string error;  // empty: accepted
  } cases[] = {
      {item(ItemKind::State, {"Ready", "", "Normal"}, "S"), ""},
      {item(ItemKind::State, {"a\nstate B", "", "Normal"}, "S"), kState},
      {item(ItemKind::State, {"x\" as Y", "", "Normal"}, "S"), kState},
      {item(ItemKind::State, {"50%% done", "", "Normal"}, "S"), kState},
      {item(ItemKind::State, {"Ready", "", "normal"}, "S"), "Choose Normal, Fork, Join, Choice or History."},
      {item(ItemKind::State, {"Ready", "2up", "Normal"}, "S"), "Choose an existing parent state or None."},
      {item(ItemKind::Transition, {"A", "B", "go : now", ""}), "Choose states in the same container and a plain-text event."},
      {item(ItemKind::Transition, {"Start / End", "B", "", "9"}), "Choose a transition container."},
      {item(ItemKind::StateNote, {"A", "Right", "<b>x</b>", ""}),
       "Use nonempty note lines without HTML, backslashes, indentation or 'end note'."},
      {item(ItemKind::StateNote, {"A", "Right", "a\n  b", ""}),
       "Use nonempty note lines without HTML, backslashes, indentation or 'end note'."},
      {item(ItemKind::StateNote, {"A", "Above", "x", ""}), "Choose an attached state, Left/Right and an existing container."},
      {item(ItemKind::Participant, {"Alice, 50%", "Actor"}, "A"), ""},
      {item(ItemKind::Participant, {"Al\"ice", "Actor"}, "A"), kSeq},
      {item(ItemKind::Message, {"A", "B", "Solid arrow", "hi\nB->>C: x", "None"}), kSeq},
      {item(ItemKind::Message, {"A", "B", "Solid arrow", "a %% b", "None"}), kSeq},
      {item(ItemKind::Message, {"A", "B", "Solid arrow", "x: <script>", "None"}), kSeq},
      {item(ItemKind::Message, {"A", "B", "Solid arrow", "a: [b] (c)", "None"}), ""},
      {item(ItemKind::Note, {"Left of", "A", "B", "two"}), kSeq},
      {item(ItemKind::Numbering, {"On", "1", "0"}), kSeq},
      {item(ItemKind::Numbering, {"On", "4294967296", "1"}), kSeq},
      {item(ItemKind::Block, {"loop", "x; y"}), kSeq},
      {item(ItemKind::Class, {"Shape", "", "", ""}, "Shape"), ""},
      {item(ItemKind::Class, {"x\"] {", "", "", ""}, "Shape"), kClass},
      {item(ItemKind::Class, {"Shape", "", "", ""}, "_Shape"), kClass},
      {item(ItemKind::Class, {"Shape", "Map~K, V~", "", ""}, "Shape"), ""},
      {item(ItemKind::Class, {"Shape", "Map~K", "", ""}, "Shape"),
       "Use balanced generic types, such as T, Key, Value or Map~Key, List~Value~~ (up to 16 levels)."},
      {item(ItemKind::Class, {"Shape", "", "a,,b", ""}, "Shape"),
       "Use unique stereotype names separated by commas, such as interface, service."},
      {item(ItemKind::Class, {"Shape", "", " a ,b ", ""}, "Shape"), ""},
      {item(ItemKind::Member, {"Public", "x: List<T>", "None"}), kMember},
      {item(ItemKind::Member, {"Private", "-count", "None"}), kMember},
      {item(ItemKind::Member, {"Public", "a(b(c))", "None"}), "Method parameters need one balanced pair of parentheses."},
      {item(ItemKind::Member, {"Public", "() int", "None"}), "A member needs a name."},
      {item(ItemKind::Member, {"public", "x", "None"}), "Choose a visibility and modifier."},
      {item(ItemKind::ClassRelationship, {"A", "B", "Association to", "", "", "uses"}), ""},
      {item(ItemKind::ClassRelationship, {"A", "B", "Association to", "1\"", "", ""}),
       "Multiplicity and label must be single-line text without Mermaid delimiters."},
      {item(ItemKind::Namespace, {"billing.api-core", ""}), ""},
      {item(ItemKind::Namespace, {"billing..api", ""}), "Use a namespace name made of ASCII identifiers, dots and hyphens."},
  };
  // Rows are independent, since validation gets a complete item and no diagram around it.
  for (const auto& c : cases) {
    auto r = validate_item(c.item);
    // Names the failing row by its first two values. The size checks keep a row with fewer values
    // from reading past the end of the vector.
    SCOPED_TRACE(c.item.values.empty() ? "" : c.item.values[0] + " / " + (c.item.values.size() > 1 ? c.item.values[1] : ""));
    // The streamed r.error() is evaluated only when the expectation fails, which matters because
    // reading the error of a successful result is undefined.
    if (c.error.empty()) {
      EXPECT_TRUE(r) << r.error();
    } else {
      // Must be an ASSERT: the next line reads r.error(), which exists only for a refusal. A
      // wrongly accepted row therefore ends the test, and the rows after it do not run.
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

// Checks the exact text the formatters produce, including spaces and quotes.
TEST(ItemRules, ClassStatementsAndReindent) {
  // The id "Repo" becomes the class name in the statement, the generic type follows between
  // tildes, and the display name goes into quoted brackets.
  auto cls = item(ItemKind::Class, {"Repository", "T", "interface", ""}, "Repo");
  EXPECT_EQ(class_diagram::format_item(cls), "class Repo~T~[\"Repository\"] <<interface>>");
  // "Composition from" puts the diamond at the first end, giving *--. Each multiplicity stays
  // beside its own class: "1" next to Order and "*" next to Line.
  auto rel = item(ItemKind::ClassRelationship, {"Order", "Line", "Composition from", "1", "*", "contains"});
  EXPECT_EQ(class_diagram::format_item(rel), "Order \"1\" *-- \"*\" Line : contains");
  // Spaces around the commas are dropped and each name gets its own marker. The result starts with
  // a space, so it can be appended directly to a statement.
  EXPECT_EQ(class_diagram::stereotype_suffix(" a ,b "), " <<a>> <<b>>");
  // Moving from indent 2 to 6 adds four spaces: "a" goes from 2 to 6 and "b" from 6 to 10, which
  // keeps their relative depth. The empty line gets no padding.
  EXPECT_EQ(class_diagram::reindent_block("  a\n\n      b\n", 2, 6), "      a\n\n          b\n");
}

}  // namespace
}  // namespace diagram_editing
