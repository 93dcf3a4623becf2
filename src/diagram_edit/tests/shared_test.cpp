/*
 * Checks the edit helpers that several diagram types have in common, by parsing short sources into
 * a model and comparing item indices, statements or whole source texts. Items are numbered from 0
 * in source order, so the expected index lists can be read off each source text. The tests share
 * no state.
 */
#include "diagram_edit/tests/test_util.h"

namespace diagram_editing {
namespace {

using testing::parsed;

TEST(SharedEdits, BlocksAndDeleteGroups) {
  const auto d = parsed("gantt\n    section A\n    T1 :t1, 2026-01-01, 1d\n    T2 :t2, 2026-01-02, 1d\n    section B\n"
                        "    T3 :t3, 2026-01-03, 1d\n");
  EXPECT_EQ(next_sibling_index(d, 0), 3u);  // a section takes its tasks
  EXPECT_EQ(next_sibling_index(d, 1), 2u);  // a task is alone
  EXPECT_EQ(delete_group(d, 0), (std::vector<std::size_t>{0, 1, 2}));
  // An index past the last item gives an empty group instead of a failure.
  EXPECT_TRUE(delete_group(d, 99).empty());

  const auto er = parsed("erDiagram\n    A {\n        int id\n    }\n    A ||--o{ B : has\n    C ||--|| B : owns\n");
  // The entity, its attribute and the relationship naming it.
  EXPECT_EQ(delete_group(er, 0), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(entity_names(er), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(item_group_size(er, 0), 3u);
}

TEST(SharedEdits, TextEditsApplyFromLastToFirst) {
  // All offsets refer to the original text, so the order of the list does not matter: 'e' at 4
  // becomes X, "++" goes in before 'c' at 2, and 'a' at 0 is dropped. Applied from the front,
  // dropping 'a' would shift the other two edits by one.
  EXPECT_EQ(apply_text_edits("abcdef", {{4, 5, "X"}, {0, 1, ""}, {2, 2, "++"}}), "b++cdXf");
}

TEST(SharedEdits, ItemStatements) {
  struct Case {
    EditableItem item;
    std::string statement;
  };
  const Case cases[] = {
      {{.values = {"Dogs", "25"}, .kind = ItemKind::Slice}, "\"Dogs\" : 25"},
      {{.values = {"CUSTOMER", "One", "ORDER", "Zero or more", "places"}, .extra = "--", .kind = ItemKind::Relationship},
       "CUSTOMER ||--o{ ORDER : places"},
      {{.values = {"A", "zero or one", "B", "One or more", ""}, .extra = "..", .kind = ItemKind::Relationship},
       "A }o..|{ B : "},
      {{.values = {"Review"}, .id = "c1", .kind = ItemKind::Card}, "c1[Review]"},
      {{.values = {"Review"}, .id = "c1", .extra = "@{ a: b }", .kind = ItemKind::Card}, "c1[Review]@{ a: b }"},
      {{.values = {"Write", "2026-10-20", "3d", ""}, .id = "t2", .kind = ItemKind::Task}, "Write :t2, 2026-10-20, 3d"},
      {{.values = {"Write", "", "3d", "t1"}, .id = "t2", .kind = ItemKind::Task}, "Write :t2, after t1, 3d"},
      {{.values = {"Write", "2026-10-20", "3d", ""}, .kind = ItemKind::Task}, "Write :2026-10-20, 3d"},
      {{.values = {"2024", "Launch"}, .kind = ItemKind::Event}, "2024 : Launch"},
  };
  for (const auto& c : cases) EXPECT_EQ(item_statement(c.item), c.statement);
}

TEST(SharedEdits, InsertStatementLineStartsItsOwnLine) {
  // This source has no final line ending, so an insertion at its end must first close the last
  // line, or two statements would share one.
  auto d = parsed("pie\n    \"a\" : 1");
  EXPECT_EQ(insert_statement_line(d, d.source.size(), "    \"b\" : 2"), "pie\n    \"a\" : 1\n    \"b\" : 2\n");
  EXPECT_EQ(insert_statement_line(d, 0, "%% top"), "%% top\npie\n    \"a\" : 1");
  // The inserted line takes the CRLF ending of its source.
  d = parsed("pie\r\n    \"a\" : 1\r\n");
  EXPECT_EQ(insert_statement_line(d, d.source.size(), "x"), "pie\r\n    \"a\" : 1\r\nx\r\n");
}

TEST(SharedEdits, FieldOwner) {
  const auto er = parsed("erDiagram\n    A {\n        int id\n    }\n");
  EXPECT_EQ(field_owner_name(er.items, 1), "A");
  EXPECT_FALSE(field_owner_name(er.items, 0));
  EXPECT_FALSE(field_owner_name(er.items, 7));
}

}  // namespace
}  // namespace diagram_editing
