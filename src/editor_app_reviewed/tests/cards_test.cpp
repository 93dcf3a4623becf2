/*
 * Checks the exact wording and the limits of the cards that show two texts side by side. One test
 * sends whole texts through compare_sections, from equal texts to one hunk more than fits; the
 * other calls append_preview_lines directly, where the cut can be counted character by character.
 */
#include <gtest/gtest.h>

#include "editor_app_reviewed/reviewed.h"

namespace version_compare {
namespace {

namespace dv = document_versions;

dv::DocumentVersion version(std::string text, dv::VersionSource source) {
  return dv::DocumentVersion{text, dv::content_fingerprint(text), std::move(source)};
}

TEST(CompareCards, HeaderThenOneBoundedCardPerHunk) {
  const dv::VersionSource baseline{dv::VersionSource::SavedBaseline{"reviewed"}};
  const dv::VersionSource memory{dv::VersionSource::Memory{"current"}};
  auto same = compare_sections(version("a\n", baseline), version("a\n", memory));
  ASSERT_EQ(same.size(), 2u);
  EXPECT_EQ(same[0].title, "Diff: Saved baseline \u2192 Memory");
  EXPECT_EQ(same[0].body, dv::content_fingerprint("a\n") + "\n" + dv::content_fingerprint("a\n"));
  EXPECT_EQ(same[1], (CompareSection{"No changes", "Both snapshots contain the same text.", false}));

  // 65 changed lines apart from each other: 64 cards and the rest counted.
  std::string before, after;
  for (int i = 0; i < 65; ++i) {
    before += "keep\nold " + std::to_string(i) + "\n";
    after += "keep\nnew " + std::to_string(i) + "\n";
  }
  // Joins the last changed line in one hunk instead of starting another, so the total stays at 65
  // and one is left over.
  after += "tail";
  auto many = compare_sections(version(before, baseline), version(after, memory));
  ASSERT_EQ(many.size(), 1u + 64u + 1u);
  EXPECT_EQ(many[1].title, "Change 1 \u00b7 Modified \u00b7 original lines 2\u20132");
  EXPECT_EQ(many[1].body, "\u2212 old 0\n+ new 0\n");
  EXPECT_EQ(many.back().title, "Additional changes");
  EXPECT_EQ(many.back().body, "1 more hunks; full source snapshots follow below.");

  auto added = compare_sections(version("a\n", baseline), version("a\nb", memory));
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[1].title, "Change 1 \u00b7 Added \u00b7 original lines 2\u20132");
  EXPECT_EQ(added[1].body, "+ b\n");
}

TEST(CompareCards, PreviewStopsAfterTwelveThousandCharacters) {
  std::string body;
  const std::string long_line(10000, 'x');
  // The first line uses 10,001 of the 12,000 characters, which leaves 1,999 for the second.
  append_preview_lines(body, "-", {long_line + "\n", std::string(5000, 'y') + "\n"});
  // The line feed of the first line counts too.
  EXPECT_EQ(body, "- " + long_line + "\n- " + std::string(1999, 'y') + "\n");
  body.clear();
  // The notice appears here because a further line finds no room; above, the last line was merely
  // cut.
  append_preview_lines(body, "-", {std::string(12000, 'z') + "\n", "more\n"});
  EXPECT_EQ(body, "- " + std::string(12000, 'z') + "\n\u2026 hunk preview truncated \u2026\n");
  // Characters, not bytes.
  body.clear();
  std::string wide;
  for (int i = 0; i < 12001; ++i) wide += "\u00e9";
  append_preview_lines(body, "+", {wide});
  EXPECT_EQ(body.size(), 2 + 12000 * 2 + 1);
}

}  // namespace
}  // namespace version_compare
