/*
 * Applies operations to ER diagrams and compares the complete resulting source or the refusal
 * message. The shared shop diagram mixes an entity with a block, a bare entity and one that is
 * named by a relationship alone, because adding fields, renaming, moving and deleting treat these
 * differently. The first test covers fields inside an entity; the second covers entities and the
 * relationships that refer to them.
 */
#include "diagram_edit/tests/test_util.h"

namespace diagram_editing {
namespace {

using testing::EditCase;
using testing::parsed;
using testing::run_edit_cases;

const std::string kShop =
    "erDiagram\n"
    "    CUSTOMER {\n"
    "        string name\n"
    "        int id PK\n"
    "    }\n"
    "    %% orders\n"
    "    ORDER\n"
    "    CUSTOMER ||--o{ ORDER : places\n"
    "    ORDER ||--|{ LINE : contains\n";

TEST(ErEdits, Attributes) {
  // A second new field becomes new_field_2 to keep names distinct. Adding to the undeclared B also
  // supplies the newline that its source lacks at the end. Field values are type, name, key and
  // comment. The id field is the last in its block, so moving it down is refused instead of
  // carrying it past the brace.
  run_edit_cases({
      {"bare entity becomes a block", "erDiagram\n    A\n", AddItem{0, ItemKind::Attribute},
       "erDiagram\n    A {\n        string new_field\n    }\n"},
      {"second attribute before the brace", "erDiagram\n    A {\n        string new_field\n    }\n",
       AddItem{1, ItemKind::Attribute}, "erDiagram\n    A {\n        string new_field\n        string new_field_2\n    }\n"},
      {"relationship selected adds to the first entity", kShop, AddItem{4, ItemKind::Attribute},
       "erDiagram\n    CUSTOMER {\n        string name\n        int id PK\n        string new_field\n    }\n"
       "    %% orders\n    ORDER\n    CUSTOMER ||--o{ ORDER : places\n    ORDER ||--|{ LINE : contains\n"},
      {"implicit entity declared as a block at the end", "erDiagram\n    A ||--o{ B : has", AddItem{1, ItemKind::Attribute},
       "erDiagram\n    A ||--o{ B : has\n    A {\n        string new_field\n    }\n"},
      {"attribute properties keep the line", kShop, ApplyProperties{{"varchar(10)", "name", "UK", "full name"}, 1},
       "erDiagram\n    CUSTOMER {\n        varchar(10) name UK \"full name\"\n        int id PK\n    }\n"
       "    %% orders\n    ORDER\n    CUSTOMER ||--o{ ORDER : places\n    ORDER ||--|{ LINE : contains\n"},
      {"attribute stays inside its entity", kShop, MoveItem{2, true}, "", "Already at the end of this group."},
      {"attributes swap", kShop, MoveItem{1, true},
       "erDiagram\n    CUSTOMER {\n        int id PK\n        string name\n    }\n"
       "    %% orders\n    ORDER\n    CUSTOMER ||--o{ ORDER : places\n    ORDER ||--|{ LINE : contains\n"},
      {"indent refused", kShop, IndentItem{1, true}, "", "ER fields stay inside their owning entity."},
  });
  const auto broken = parsed("erDiagram\n    A {\n        int id\n    }\n");
  EditableDiagram no_brace = broken;
  // The brace is replaced by a space, so the text keeps its length and the item positions taken
  // from the parsed source still fit. The operation then has to notice the absent brace itself.
  no_brace.source = "erDiagram\n    A {\n        int id\n     \n";
  EXPECT_EQ(apply_er_operation(no_brace, AddItem{0, ItemKind::Attribute}).error(), "Missing entity closing brace.");
}

TEST(ErEdits, EntitiesAndRelationships) {
  // Deleting ORDER takes relationships 4 and 5 with it. LINE was named by 5 alone, so it gets a
  // declaration, while CUSTOMER already has one. Renaming ORDER to LINE is refused although LINE
  // is undeclared, since the two would merge. In the swap the whole CUSTOMER block trades places
  // with ORDER and the comment stays between them.
  run_edit_cases({
      {"rename rewrites relationships on both sides", kShop, ApplyProperties{{"PURCHASE"}, 3},
       "erDiagram\n    CUSTOMER {\n        string name\n        int id PK\n    }\n"
       "    %% orders\n    PURCHASE\n    CUSTOMER ||--o{ PURCHASE : places\n    PURCHASE ||--|{ LINE : contains\n"},
      {"rename onto an implicit entity refused", kShop, ApplyProperties{{"LINE"}, 3}, "",
       "An entity with this name already exists."},
      {"rename a block entity keeps the brace", kShop, ApplyProperties{{"CLIENT"}, 0},
       "erDiagram\n    CLIENT {\n        string name\n        int id PK\n    }\n"
       "    %% orders\n    ORDER\n    CLIENT ||--o{ ORDER : places\n    ORDER ||--|{ LINE : contains\n"},
      {"rename an implicit entity declares it", "erDiagram\n    A ||--o{ B : has\n", ApplyProperties{{"C"}, 2},
       "erDiagram\n    A ||--o{ C : has\n    C\n"},
      {"deleting an entity removes its block and relationships", kShop, DeleteItem{0},
       "erDiagram\n    %% orders\n    ORDER\n    ORDER ||--|{ LINE : contains\n"},
      {"deleting the only relationship keeps both entities", "erDiagram\n    A ||--o{ B : has\n", DeleteItem{0},
       "erDiagram\n    A\n    B\n"},
      {"deleting an entity declares its implicit partner", kShop, DeleteItem{3},
       "erDiagram\n    CUSTOMER {\n        string name\n        int id PK\n    }\n    %% orders\n    LINE\n"},
      {"new relationship between the first two names", kShop, AddItem{std::nullopt, ItemKind::Relationship},
       kShop + "    CUSTOMER ||--o{ ORDER : relates\n"},
      {"new entity", kShop, AddItem{std::nullopt, ItemKind::Entity}, kShop + "    item\n"},
      {"relationship cardinality rewritten", kShop, ApplyProperties{{"CUSTOMER", "Zero or one", "ORDER", "One or more", "places"}, 4},
       "erDiagram\n    CUSTOMER {\n        string name\n        int id PK\n    }\n"
       "    %% orders\n    ORDER\n    CUSTOMER |o--|{ ORDER : places\n    ORDER ||--|{ LINE : contains\n"},
      {"implicit entity cannot move", kShop, MoveItem{6, false}, "",
       "Implicit entities have automatic order. Add a field to declare this entity first."},
      {"block entity swaps with a bare one", kShop, MoveItem{0, true},
       "erDiagram\n    ORDER\n    %% orders\n    CUSTOMER {\n        string name\n        int id PK\n    }\n"
       "    CUSTOMER ||--o{ ORDER : places\n    ORDER ||--|{ LINE : contains\n"},
  });
}

}  // namespace
}  // namespace diagram_editing
