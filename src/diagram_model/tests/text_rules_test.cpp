/*
 * Checks the small text rules first: identifiers, plain text, dates, durations, unique ids and
 * cardinality marks. These answer yes or no, or return a value, without a message. The later tests
 * go through validate_item, which picks the rules by item kind and explains a refusal, and through
 * the ER helpers that split key lists and write attribute statements.
 */
#include <gtest/gtest.h>

#include "diagram_model/grammar.h"
#include "diagram_model/text_rules.h"

namespace diagram_editing {
namespace {

// Two levels of strictness are compared: plain text refuses Mermaid delimiters, while one-line
// text allows several of them.
TEST(TextRules, IdentifiersAndPlainText) {
  EXPECT_TRUE(is_ascii_identifier("a1_b"));
  // An underscore is allowed inside an identifier but not as its first character, which must be a
  // letter.
  EXPECT_FALSE(is_ascii_identifier("_a"));
  EXPECT_FALSE(is_ascii_identifier("1a"));
  EXPECT_FALSE(is_ascii_identifier("caf\xc3\xa9"));
  EXPECT_FALSE(is_ascii_identifier(""));

  // A single percent sign is fine; only the pair "%%", in the list below, is refused.
  EXPECT_TRUE(is_plain_text("50% done, it's = fine"));
  // The last entry is U+0085, a control character that takes two bytes in UTF-8, so a check for
  // bytes below 0x20 would not catch it.
  for (const char* bad : {"", "   ", "a\"b", "a#b", "x(y)", "a:b", "a;b", "a<b", "[x]", "a\\b", "{", "a|b", "a%%b",
                          "line\nbreak", "tab\there", "c1\xc2\x85"}) {
    EXPECT_FALSE(is_plain_text(bad)) << bad;
  }
  // The second argument says whether empty text is acceptable. It does not loosen anything else
  // here: "a;b" is still refused with true.
  EXPECT_TRUE(is_one_line_text("a: [b] \"c\"", false));
  EXPECT_TRUE(is_one_line_text("", true));
  EXPECT_FALSE(is_one_line_text("", false));
  EXPECT_FALSE(is_one_line_text("a;b", true));
}

TEST(TextRules, DatesAndDurations) {
  // The day is checked against the real calendar: 2024 is a leap year, 2023 is not.
  EXPECT_TRUE(is_iso_date("2024-02-29"));
  EXPECT_FALSE(is_iso_date("2023-02-29"));
  EXPECT_FALSE(is_iso_date("2023-2-28"));
  EXPECT_FALSE(is_iso_date("0000-01-01"));
  // The plus sign takes one of the four year places, so the text still has the YYYY-MM-DD layout
  // and year 999 is accepted.
  EXPECT_TRUE(is_iso_date("+999-01-01"));
  EXPECT_FALSE(is_iso_date("2023-13-01"));
  // The number may run from 1 to 36500 whatever the unit, so 36500w passes although it is far
  // longer than the refused 36501d. A plus sign is allowed, a minus sign is not.
  for (const char* ok : {"3d", "36500w", "+2h", "1m"}) EXPECT_TRUE(is_duration(ok)) << ok;
  for (const char* bad : {"0d", "36501d", "3y", "d", "3", "-1d"}) EXPECT_FALSE(is_duration(bad)) << bad;
}

// A candidate is taken only if it does not occur in the source as a whole word. When the base is
// in use, numbering starts at 2: with item and item2 present, the result is item3.
TEST(TextRules, UniqueIdAgainstSourceWords) {
  // "items" contains the base but is a different word, so the base is still free.
  EXPECT_EQ(unique_id("items here", "item"), "item");
  EXPECT_EQ(unique_id("item and item2", "item"), "item3");
  // Brackets and colons separate words, so both ids count as used.
  EXPECT_EQ(unique_id("x[item]:item2", "item"), "item3");
  // Non-ASCII letters are word characters: "itemé" is not the word "item".
  EXPECT_EQ(unique_id("item\xc3\xa9", "item"), "item");
}

// Marks are mirrored between the two sides, so the side must be passed with the text: "|o" is zero
// or one on the left, while "o|" has no meaning there.
TEST(TextRules, CardinalityBySide) {
  EXPECT_EQ(cardinality_label("||", CardinalitySide::Left), "One");
  EXPECT_EQ(cardinality_label("|o", CardinalitySide::Left), "Zero or one");
  EXPECT_FALSE(cardinality_label("o|", CardinalitySide::Left));
  EXPECT_EQ(cardinality_label("o{", CardinalitySide::Right), "Zero or more");
  EXPECT_FALSE(cardinality_label("}o", CardinalitySide::Right));
  EXPECT_FALSE(cardinality_label("|||", CardinalitySide::Left));
}

// Each row gives the values in property order and the exact message expected.
TEST(Validation, TaskSliceAndTopicRules) {
  struct Case {
    ItemKind kind;
    std::vector<std::string> values;
    std::string error;  // empty: accepted
  };
  // A task needs exactly one of start date and dependency; both or neither give the same message.
  // For slices, "lots" is not a number, while "0.0" and "1e3" get the decimal message. A topic may
  // hold brackets only as one complete shape after a name, so "root(Garden)" passes but "(round)"
  // and "Plan [draft] {v2}" do not.
  const Case cases[] = {
      {ItemKind::Task, {"A", "2026-01-01", "3d", ""}, ""},
      {ItemKind::Task, {"A", "2026-01-01", "3d", "t1"}, "Choose either a start date or an earlier task dependency, not both."},
      {ItemKind::Task, {"A", "", "3d", ""}, "Choose either a start date or an earlier task dependency, not both."},
      {ItemKind::Task, {"A", "2026-02-30", "3d", ""}, "Start date must be a valid YYYY-MM-DD date."},
      {ItemKind::Task, {"A", "2026-01-01", "0d", ""}, "Duration must be a positive number with d, w, h or m (for example 3d)."},
      {ItemKind::Slice, {"Dogs", "12.5"}, ""},
      {ItemKind::Slice, {"Dogs", "0.0"}, "Value must be a positive decimal number."},
      {ItemKind::Slice, {"Dogs", "1e3"}, "Value must be a positive decimal number."},
      {ItemKind::Slice, {"Dogs", "lots"}, "Value must be a positive number."},
      {ItemKind::Topic, {"(round)"}, "Topic must be nonempty plain text on one line, without Mermaid delimiters."},
      // A name before its shape is drawn as written.
      {ItemKind::Topic, {"root((Garden))"}, ""},
      {ItemKind::Topic, {"root(Garden)"}, ""},
      {ItemKind::Topic, {"Big idea{{Hex}}"}, ""},
      {ItemKind::Topic, {"a{b}"}, "Topic must be nonempty plain text on one line, without Mermaid delimiters."},
      {ItemKind::Topic, {"a]b[c"}, "Topic must be nonempty plain text on one line, without Mermaid delimiters."},
      {ItemKind::Topic, {"root((Gar(den))"}, "Topic must be nonempty plain text on one line, without Mermaid delimiters."},
      {ItemKind::Topic, {"Plan [draft] {v2}"}, "Topic must be nonempty plain text on one line, without Mermaid delimiters."},
      {ItemKind::Topic, {"((Garden))"}, "Topic must be nonempty plain text on one line, without Mermaid delimiters."},
      {ItemKind::Topic, {"[Box]"}, "Topic must be nonempty plain text on one line, without Mermaid delimiters."},
      {ItemKind::Topic, {"root((Gar:den))"}, "Topic must be nonempty plain text on one line, without Mermaid delimiters."},
      {ItemKind::Topic, {"a\nb"}, "Topic must be nonempty plain text on one line, without Mermaid delimiters."},
      {ItemKind::Relationship, {"A", "One", "B", "Zero or more", "say \"hi\""},
       "Relationship must be nonempty plain text on one line, without Mermaid delimiters."},
      {ItemKind::Relationship, {"A", "one", "B", "Zero or more", "x"}, "Choose valid entities and cardinalities."},
      {ItemKind::Title, {"a", "b"}, "Property count does not match the selected item."},
  };
  for (const auto& c : cases) {
    EditableItem item;
    item.kind = c.kind;
    item.values = c.values;
    auto r = validate_item(item);
    // An accepted item is turned into an empty string, so one comparison covers both outcomes. The
    // trace prints the first value, so a new row needs at least one.
    EXPECT_EQ(r ? std::string() : r.error(), c.error) << c.values[0];
  }
}

TEST(Validation, AttributeKeysAndComments) {
  // Spaces around the comma are dropped and the written order is kept.
  EXPECT_EQ(er::parse_attribute_keys("PK , FK").value(), (std::vector<std::string>{"PK", "FK"}));
  // Keys are case-sensitive, may not repeat, and no part between commas may be empty.
  for (const char* bad : {"pk", "PK,PK", "PK,", "PK,,FK"}) EXPECT_FALSE(er::parse_attribute_keys(bad)) << bad;
  // Designated initialisers must follow the declaration order of the struct, so values comes
  // before kind here. The comma inside decimal(10,2) belongs to the type.
  EditableItem a{.values = {"decimal(10,2)", "price", "PK, FK", "money"}, .kind = ItemKind::Attribute};
  EXPECT_TRUE(validate_item(a));
  // The statement joins the keys without a space, although the stored value has one after the
  // comma.
  EXPECT_EQ(er::attribute_statement(a), "decimal(10,2) price PK,FK \"money\"");
  // The opening parenthesis is never closed, so the type is refused.
  a.values[0] = "varchar(255";
  EXPECT_FALSE(validate_item(a));
  // Restores a valid type, so that the comment is the only thing left to refuse in the last check.
  a.values[0] = "int";
  a.values[3] = "say \"x\"";
  EXPECT_EQ(validate_item(a).error(), "Use a single-line comment without quotes, backslashes or HTML.");
}

}  // namespace
}  // namespace diagram_editing
