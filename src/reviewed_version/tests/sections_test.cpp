/*
 * Checks how document_sections cuts a text at its headings and how compare_sections reports the
 * differences between two texts. The helpers cut() and changes() copy each result into a plain
 * struct with a defaulted ==, so a table row can state the complete expected list and one
 * EXPECT_EQ compares contents and order together. SCOPED_TRACE puts the row's name into a failure.
 * A last test goes past the limit on listed changes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reviewed_version/reviewed_version.h"

namespace reviewed_version {
namespace {

struct Cut {
  std::string key;
  std::string text;
  bool operator==(const Cut&) const = default;
};

// Joining the pieces must give the input back byte for byte, so each call also proves that no text
// is lost, repeated or reordered between sections. A mismatch is recorded and the pieces are still
// returned for the caller's own comparison.
std::vector<Cut> cut(std::string_view text, bool rich = false) {
  std::vector<Cut> out;
  std::string joined;
  for (const DocumentSection& s : document_sections(text, rich)) {
    out.push_back({s.key, std::string(s.text)});
    joined += s.text;
  }
  EXPECT_EQ(joined, text);
  return out;
}

TEST(DocumentSections, CutsAtEveryHeadingFromTheStartOfItsLine) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Cut> expected;
  };
  // The preamble comes first in each row, even when it is empty, so a text with n headings gives n
  // + 1 sections. Levels don't nest: "### Detail" ends the "## Part" before it. A repeated title
  // gets a numbered key, so the second "Part" becomes heading:part-1 and the two keys stay
  // distinct.
  const Case cases[] = {
      {"empty", "", {{"preamble", ""}}},
      {"no headings", "Just text.\n\nMore.\n", {{"preamble", "Just text.\n\nMore.\n"}}},
      {"front matter then a heading",
       "---\ntitle: x\n---\n\nIntro.\n# Title\nBody\n",
       {{"preamble", "---\ntitle: x\n---\n\nIntro.\n"}, {"heading:title", "# Title\nBody\n"}}},
      {"heading on the first line", "# A\ntext\n", {{"preamble", ""}, {"heading:a", "# A\ntext\n"}}},
      {"flat levels and repeated titles",
       "## Part\none\n### Detail\ntwo\n## Part\nthree",
       {{"preamble", ""},
        {"heading:part", "## Part\none\n"},
        {"heading:detail", "### Detail\ntwo\n"},
        {"heading:part-1", "## Part\nthree"}}},
      {"indented heading keeps its spaces", "x\n   # Lead\ny\n", {{"preamble", "x\n"}, {"heading:lead", "   # Lead\ny\n"}}},
      {"setext heading and CRLF",
       "pre\r\n\r\nTitle\r\n=====\r\nbody\r\n",
       {{"preamble", "pre\r\n\r\n"}, {"heading:title", "Title\r\n=====\r\nbody\r\n"}}},
      {"heading inside a quote starts at its line", "> # Quoted\n> text\n",
       {{"preamble", ""}, {"heading:quoted", "> # Quoted\n> text\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cut(c.text), c.expected);
  }
  const auto sections = document_sections("# Über uns\n", false);
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].label, "Document / frontmatter");
  // "heading:" is 8 characters long, so substr(8) leaves the part of the key after it. This ties
  // the label to the key without fixing how "Über" is spelled there.
  EXPECT_EQ(sections[1].label, "Über uns \u00b7 #" + sections[1].key.substr(8));
}

struct Change {
  SectionChangeKind kind;
  std::string label;
  std::string old_text, new_text;
  bool operator==(const Change&) const = default;
};

std::vector<Change> changes(const SectionComparison& c) {
  std::vector<Change> out;
  for (const SectionChange& s : c.changes) out.push_back({s.kind, s.label, s.old_text, s.new_text});
  return out;
}

TEST(CompareSections, ListsAddedEditedDeletedAndMovedSections) {
  using K = SectionChangeKind;
  const std::string base = "---\ntitle: t\n---\nIntro.\n# One\nA\n# Two\nB\n# Three\nC\n";
  struct Case {
    const char* name;
    std::string reviewed, current;
    std::vector<Change> expected;
  };
  // Sections are paired by key, not by place, so a renamed heading is a deletion plus an addition.
  // "Section order" is one extra entry, placed last and holding both complete texts; it appears
  // when sections found in both texts change their relative order. Adding Four or deleting Two
  // leaves that order alone, so neither row expects it.
  const Case cases[] = {
      {"identical", base, base, {}},
      {"text before the first heading", base, "---\ntitle: t\n---\nIntro, edited.\n# One\nA\n# Two\nB\n# Three\nC\n",
       {{K::Edited, "Document / frontmatter", "---\ntitle: t\n---\nIntro.\n", "---\ntitle: t\n---\nIntro, edited.\n"}}},
      {"front matter", base, "---\ntitle: u\n---\nIntro.\n# One\nA\n# Two\nB\n# Three\nC\n",
       {{K::Edited, "Document / frontmatter", "---\ntitle: t\n---\nIntro.\n", "---\ntitle: u\n---\nIntro.\n"}}},
      {"heading added", base, base + "# Four\nD\n", {{K::Added, "Four \u00b7 #four", "", "# Four\nD\n"}}},
      {"heading deleted", base, "---\ntitle: t\n---\nIntro.\n# One\nA\n# Three\nC\n",
       {{K::Deleted, "Two \u00b7 #two", "# Two\nB\n", ""}}},
      {"heading renamed: deleted and added, order unchanged", base,
       "---\ntitle: t\n---\nIntro.\n# One\nA\n# Second\nB\n# Three\nC\n",
       {{K::Deleted, "Two \u00b7 #two", "# Two\nB\n", ""}, {K::Added, "Second \u00b7 #second", "", "# Second\nB\n"}}},
      {"sections swapped", base, "---\ntitle: t\n---\nIntro.\n# Two\nB\n# One\nA\n# Three\nC\n",
       {{K::Edited, "Section order", base, "---\ntitle: t\n---\nIntro.\n# Two\nB\n# One\nA\n# Three\nC\n"}}},
      {"moved and edited, after an addition", base,
       "---\ntitle: t\n---\nIntro.\n# Two\nB\n# Three\nC\n# New\nN\n# One\nA, edited\n",
       {{K::Edited, "One \u00b7 #one", "# One\nA\n", "# One\nA, edited\n"},
        {K::Added, "New \u00b7 #new", "", "# New\nN\n"},
        {K::Edited, "Section order", base,
         "---\ntitle: t\n---\nIntro.\n# Two\nB\n# Three\nC\n# New\nN\n# One\nA, edited\n"}}},
      {"line ending changed", "# One\nA\n", "# One\r\nA\r\n", {{K::Edited, "One \u00b7 #one", "# One\nA\n", "# One\r\nA\r\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SectionComparison result = compare_sections(c.reviewed, c.current, false);
    EXPECT_EQ(changes(result), c.expected);
    EXPECT_EQ(result.omitted, 0u);
  }
}

TEST(CompareSections, KeepsOneHundredTwentyEightChangesAndCountsTheRest) {
  std::string reviewed, current, swapped;
  for (int i = 0; i < 130; ++i) {
    reviewed += "# S" + std::to_string(i) + "\nold\n";
    current += "# S" + std::to_string(i) + "\nnew\n";
  }
  // All 130 sections are edited and 128 are kept, which leaves 2; counting from S0, the 128th is
  // S127.
  SectionComparison edited = compare_sections(reviewed, current, false);
  EXPECT_EQ(edited.changes.size(), 128u);
  EXPECT_EQ(edited.omitted, 2u);
  EXPECT_EQ(edited.changes.back().label, "S127 \u00b7 #s127");

  // With the order changed too, the order entry is only counted.
  swapped = "# S1\nnew\n# S0\nnew\n" + current.substr(std::string("# S0\nnew\n# S1\nnew\n").size());
  // The swap adds one order entry to the 130 edits, and 131 changes less the 128 kept leave 3.
  SectionComparison both = compare_sections(reviewed, swapped, false);
  EXPECT_EQ(both.changes.size(), 128u);
  EXPECT_EQ(both.omitted, 3u);
  for (const SectionChange& c : both.changes) EXPECT_NE(c.label, "Section order");
}

}  // namespace
}  // namespace reviewed_version
