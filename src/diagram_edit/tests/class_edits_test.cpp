/*
 * Covers class diagrams in three stages: reading source into items and stereotypes, refusing
 * syntax that the visual editor does not handle, and applying operations that rewrite the source.
 * The first fixture feeds both the reading and the editing tests, so a changed line there shifts
 * item indices and expected texts in many places. Edits are compared as complete sources, which
 * also checks that comments and untouched statements survive. The last test checks the item groups
 * and property choices that go with those edits.
 */
#include "diagram_edit/class_edits.h"
#include "diagram_edit/tests/test_util.h"
#include "diagram_model/choices.h"
#include "diagram_model/class_items.h"

namespace diagram_editing {
namespace {

using testing::parsed;
using testing::run_edit_cases;

// Items are Shape 0, its member 1, Circle 2, the outside member of Circle 3, the two relationships
// 4 and 5, and Square 6. The comment line and the <<abstract>> line are not items. Shape carries
// one stereotype on its header and one in its body to cover both forms.
const std::string kShapes =
    "classDiagram\n"
    "    class Shape~T~[\"Shape of T\"] <<interface>> {\n"
    "        <<abstract>>\n"
    "        +area() double*\n"
    "    }\n"
    "    %% keep\n"
    "    class Circle\n"
    "    Circle : -radius double\n"
    "    Shape <|-- Circle : is\n"
    "    Square --> Shape\n";

// Items are App 0, Repo 1 and Top 2.
const std::string kSpaces =
    "classDiagram\n"
    "    namespace App {\n"
    "        class Repo\n"
    "    }\n"
    "    class Top\n";

TEST(ClassModel, ReadsItemsStereotypesAndImplicitClasses) {
  const auto d = parsed(kShapes);
  ASSERT_EQ(d.items.size(), 7u);
  // The values are display name, type parameter, stereotypes and namespace. Stereotypes from the
  // header and the body are joined into one list, header first.
  EXPECT_EQ(d.items[0].values, (std::vector<std::string>{"Shape of T", "T", "interface, abstract", ""}));
  EXPECT_EQ(d.items[0].extra, "block");
  // The range of a braced class runs to the end of its closing brace line, so an edit can move or
  // delete the body with it.
  EXPECT_TRUE(d.source.substr(0, d.items[0].line_end).ends_with("    }\n"));
  // The trailing * is taken off the signature and becomes the third value, just as + becomes the
  // first.
  EXPECT_EQ(d.items[1].values, (std::vector<std::string>{"Public", "area() double", "Abstract"}));
  EXPECT_EQ(d.items[1].parent, 0u);
  // A member written outside a class body keeps the id of its class here.
  EXPECT_EQ(d.items[3].extra, "Circle");
  EXPECT_EQ(d.items[4].values, (std::vector<std::string>{"Shape", "Circle", "Inheritance from", "", "", "is"}));
  EXPECT_EQ(d.items[6].id, "Square");
  // Square has no statement of its own. It comes after the written items and its position is the
  // end of the source.
  EXPECT_EQ(d.items[6].line_start, d.source.size());
  ASSERT_EQ(d.stereotypes.size(), 2u);
  EXPECT_EQ(d.stereotypes[1].form, StereotypeForm::InBody);
  // The statement shows both stereotypes inline, though the source keeps one of them in the body.
  EXPECT_EQ(item_statement(d.items[0]), "class Shape~T~[\"Shape of T\"] <<interface>> <<abstract>> {");
  EXPECT_EQ(item_statement(d.items[3]), "Circle : -radius double");
}

TEST(ClassModel, ReadersAndRefusals) {
  using class_diagram::parse_relationship;
  // The order is first class, second class, kind, the two multiplicities and the label.
  EXPECT_EQ(*parse_relationship("Order \"1\" *-- \"*\" Line : contains"),
            (std::vector<std::string>{"Order", "Line", "Composition from", "1", "*", "contains"}));
  EXPECT_EQ(parse_relationship("A <--> B")->at(2), "Two-way association");
  // The space decides whether an o after the dashes is an aggregation marker or the start of a
  // name: "-- order" reads as the class order, while "--order" below is ambiguous and refused.
  EXPECT_EQ(parse_relationship("A -- order")->at(1), "order");
  EXPECT_EQ(parse_relationship("A-->B").error(),
            "Separate the class ID and relationship with a space. Use Source for compact syntax.");
  EXPECT_EQ(parse_relationship("A --order").error(), "Separate aggregation markers and class IDs with a space.");
  EXPECT_EQ(parse_relationship("A --> B uses").error(), "Unexpected relationship settings. Use Source.");
  // Both ends of the text carry a marker: ~ in front gives Package and $ at the end gives Static.
  EXPECT_EQ(class_diagram::member_properties("~count int$"), (std::vector<std::string>{"Package", "count int", "Static"}));
  struct Case {
    std::string source;
    // An empty error marks a source that has to parse.
    std::string error;
  } cases[] = {
      {"classDiagram\n", ""},
      {"classDiagram\n    class A {\n", "Unclosed class/namespace body or missing header. Use Source."},
      {"classDiagram\n    direction TD\n", "Use one top-level layout direction: TB, LR, RL or BT."},
      {"classDiagram\n    class A:::hot\n", "Use Source for styles, inline bodies and complex generic syntax."},
      {"classDiagram\n    note \"x\"\n", "Line 2 uses unsupported class syntax. Original source is preserved in Source."},
      {"classDiagram\n    class A\n    class A\n", "Repeated class declarations use Source editing."},
      {"classDiagram\n    namespace A {\n        class A\n    }\n",
       "Class IDs and namespace names must be distinct for visual layout."},
      {"classDiagram\n    class A {\n        __init__()\n    }\n",
       "Use a field or method signature on one line. Annotations, separators and complex syntax use Source."},
  };
  for (const auto& c : cases) {
    auto r = parse_editable_diagram(c.source);
    if (c.error.empty()) {
      EXPECT_TRUE(r) << c.source << r.error();
    } else {
      // A source that is wrongly accepted ends the test here, because error() must not be called
      // on a result that holds a value.
      ASSERT_FALSE(r) << c.source;
      EXPECT_EQ(r.error(), c.error) << c.source;
    }
  }
}

// A row holds a name, the source, the operation and the expected text. For a refused edit the
// expected text is empty and the message follows.
TEST(ClassEdits, Table) {
  // Deleting Shape also removes both relationships; Square was named by one of them alone, so it
  // gets a declaration after the header. Swapping Shape and Circle exchanges their blocks around
  // the comment line, which stays between them. Moving Top into App takes the line "Top : +x int"
  // along. Moving namespace A down first writes class T above the namespaces, which makes A and B
  // neighbours that can swap.
  run_edit_cases({
      {"class in an empty diagram", "classDiagram\n", AddItem{std::nullopt, ItemKind::Class},
       "classDiagram\n    class class[\"New class\"]\n"},
      {"class inside a selected namespace", kSpaces, AddItem{0, ItemKind::Class},
       "classDiagram\n    namespace App {\n        class Repo\n        class class2[\"New class\"]\n    }\n    class Top\n"},
      {"namespace nested in the selected one", kSpaces, AddItem{0, ItemKind::Namespace},
       "classDiagram\n    namespace App {\n        class Repo\n        namespace Namespace {\n        }\n    }\n"
       "    class Top\n"},
      {"member goes last in the first braced body", kShapes, AddItem{std::nullopt, ItemKind::Member},
       "classDiagram\n    class Shape~T~[\"Shape of T\"] <<interface>> {\n        <<abstract>>\n"
       "        +area() double*\n        +String newField\n    }\n    %% keep\n    class Circle\n"
       "    Circle : -radius double\n    Shape <|-- Circle : is\n    Square --> Shape\n"},
      {"relationship without classes", "classDiagram\n", AddItem{std::nullopt, ItemKind::ClassRelationship},
       "classDiagram\n    ClassA --> class : relates\n"},
      {"wrong kind refused", kShapes, AddItem{std::nullopt, ItemKind::Topic}, "",
       "This item does not belong to a class diagram."},
      {"indent refused", kShapes, IndentItem{0, true}, "", "Classes and their members use automatic layout."},
      {"rename a member in its body", kShapes, ApplyProperties{{"Protected", "perimeter() double", "None"}, 1},
       "classDiagram\n    class Shape~T~[\"Shape of T\"] <<interface>> {\n        <<abstract>>\n"
       "        #perimeter() double\n    }\n    %% keep\n    class Circle\n    Circle : -radius double\n"
       "    Shape <|-- Circle : is\n    Square --> Shape\n"},
      {"changed stereotypes all go inline", kShapes, ApplyProperties{{"Shape of T", "T", "service", ""}, 0},
       "classDiagram\n    class Shape~T~[\"Shape of T\"] <<service>> {\n        +area() double*\n    }\n    %% keep\n"
       "    class Circle\n    Circle : -radius double\n    Shape <|-- Circle : is\n    Square --> Shape\n"},
      {"editing an implicit class declares it", kShapes, ApplyProperties{{"Sq", "", "", ""}, 6},
       "classDiagram\n    class Square[\"Sq\"]\n    class Shape~T~[\"Shape of T\"] <<interface>> {\n        <<abstract>>\n"
       "        +area() double*\n    }\n    %% keep\n    class Circle\n    Circle : -radius double\n"
       "    Shape <|-- Circle : is\n    Square --> Shape\n"},
      {"a class moves into a namespace with its external members",
       "classDiagram\n    namespace App {\n        class Repo\n    }\n    class Top\n    Top : +x int\n",
       ApplyProperties{{"Top", "", "", "App"}, 2},
       "classDiagram\n    namespace App {\n        class Repo\n        class Top[\"Top\"]\n        Top : +x int\n    }\n"},
      {"hostile display name refused", kShapes, ApplyProperties{{"x\"] {", "", "", ""}, 2}, "",
       "Use a nonempty display name without Mermaid delimiters."},
      {"unknown namespace refused", kSpaces, ApplyProperties{{"Top", "", "", "Nope"}, 2}, "",
       "Choose an existing namespace or None."},
      {"deleting a class takes members, relations and stereotypes", kShapes, DeleteItem{0},
       "classDiagram\n    class Square\n    %% keep\n    class Circle\n    Circle : -radius double\n"},
      {"classes swap whole blocks", kShapes, MoveItem{0, true},
       "classDiagram\n    class Circle\n    %% keep\n    class Shape~T~[\"Shape of T\"] <<interface>> {\n"
       "        <<abstract>>\n        +area() double*\n    }\n    Circle : -radius double\n"
       "    Shape <|-- Circle : is\n    Square --> Shape\n"},
      {"implicit classes do not move", kShapes, MoveItem{6, false}, "",
       "The position of an implicit class is automatic. Edit its name to declare it first."},
      {"namespace moves after hoisting top-level classes", "classDiagram\n    namespace A {\n    }\n    class T\n"
       "    namespace B {\n    }\n",
       MoveItem{0, true},
       "classDiagram\n    class T[\"T\"]\n    namespace B {\n    }\n    namespace A {\n    }\n"},
      {"a namespace cannot go under its child",
       "classDiagram\n    namespace A {\n        namespace B {\n        }\n    }\n", ApplyProperties{{"A", "B"}, 0}, "",
       "A namespace cannot be moved into itself or its descendants."},
  });
}

TEST(ClassEdits, GroupsAndChoices) {
  const auto d = parsed(kShapes);
  EXPECT_EQ(item_group_size(d, 0), 4u);  // Shape, its member and both relationships
  // Circle brings its outside member 3 and the inheritance 4. Relationship 5 links Square and
  // Shape, so it stays out.
  EXPECT_EQ(class_diagram::item_group(d, 2), (std::vector<std::size_t>{2, 3, 4}));
  EXPECT_EQ(property_choices(d, 4, 2).size(), 16u);
  EXPECT_EQ(property_choices(d, 1, 0),
            (std::vector<std::string>{"Default", "Public", "Private", "Protected", "Package"}));
  const auto n = parsed("classDiagram\n    namespace A {\n        namespace B {\n        }\n    }\n    namespace C {\n    }\n");
  // The choices for the parent of A leave out A itself and its child B, matching the refusal to
  // move a namespace under its descendants. The empty string stands for the top level.
  EXPECT_EQ(property_choices(n, 0, 1), (std::vector<std::string>{"", "C"}));
}

}  // namespace
}  // namespace diagram_editing
