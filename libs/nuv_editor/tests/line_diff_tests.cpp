/*
 * Checks line-based diffs and the three-way merge built on edits of a common base. A text is cut
 * into lines that keep their endings, a diff lists the replaced ranges of old lines, and a merge
 * turns the edits of two sides into a row of clean and conflicting chunks. Fixed cases pin down
 * the exact edits and chunks. Random texts are checked by properties instead: applying the edits
 * must rebuild the new text, and small diffs must keep as many lines as a separately computed
 * longest common subsequence.
 */
#include "nuv_editor/line_diff.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace document_versions {
namespace {

using Lines = std::vector<std::string>;

// Applies a diff to the old text; the edits must be ascending, non-overlapping
// and never empty.
std::string apply_edits(std::string_view old_text, const std::vector<LineEdit>& edits) {
    // These lines keep their endings, so plain concatenation rebuilds the text without separators.
    const auto old_lines = collect_change_lines(old_text);
    std::string out;
    std::size_t position = 0;
    for (const LineEdit& edit : edits) {
        EXPECT_LE(position, edit.old_start);
        EXPECT_LE(edit.old_start, edit.old_end);
        EXPECT_LE(edit.old_end, old_lines.size());
        EXPECT_TRUE(edit.old_end > edit.old_start || !edit.lines.empty()) << "empty edit";
        // Lines between edits are unchanged and copied over. Afterwards position skips the
        // replaced lines; for a pure insertion old_start equals old_end and nothing is skipped.
        for (; position < edit.old_start; ++position) out += old_lines[position];
        for (const std::string& line : edit.lines) out += line;
        position = edit.old_end;
    }
    for (; position < old_lines.size(); ++position) out += old_lines[position];
    return out;
}

// Wraps a text as a version for the merge tests. The result of create is dereferenced without a
// check, so the text must be one that create accepts.
DocumentVersion version(std::string text) {
    return *DocumentVersion::create(SIZE_MAX, VersionSource{VersionSource::Memory{"k"}}, std::move(text));
}

// A line runs up to and including its line feed, and a carriage return before the feed stays in
// it. A last line without a feed counts too, but a final feed opens no further empty line: two
// feeds give two lines.
TEST(CollectChangeLines, KeepsEachLineEnding) {
    struct Case {
        std::string text;
        std::vector<std::string_view> lines;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"\n", {"\n"}},
        {"a", {"a"}},
        {"a\nb", {"a\n", "b"}},
        {"a\r\nb\n", {"a\r\n", "b\n"}},
        {"\n\n", {"\n", "\n"}},
    };
    for (const Case& c : cases) EXPECT_EQ(collect_change_lines(c.text), c.lines) << c.text;
}

TEST(DiffLines, Cases) {
    struct Case {
        const char* name;
        std::string old_text;
        std::string new_text;
        std::vector<LineEdit> edits;
    };
    const std::vector<Case> cases = {
        {"equal texts", "a\nb\n", "a\nb\n", {}},
        {"two empty texts", "", "", {}},
        {"insert into empty", "", "a\nb\n", {{{"a\n", "b\n"}, 0, 0}}},
        {"remove everything", "a\nb\n", "", {{{}, 0, 2}}},
        {"line feed added to last line", "a\nb", "a\nb\n", {{{"b\n"}, 1, 2}}},
        {"carriage return differs", "a\r\n", "a\n", {{{"a\n"}, 0, 1}}},
        {"middle line replaced", "a\nb\nc\n", "a\nx\nc\n", {{{"x\n"}, 1, 2}}},
        {"ties take the new line first", "x\ny\n", "y\nx\n", {{{"y\n"}, 0, 0}, {{}, 1, 2}}},
        {"append at end", "a\n", "a\nb\n", {{{"b\n"}, 1, 1}}},
        {"two separate edits", "a\nb\nc\nd\ne\n", "a\nB\nc\nd\nE\n", {{{"B\n"}, 1, 2}, {{"E\n"}, 4, 5}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(diff_lines(c.old_text, c.new_text), c.edits) << c.name;
    }
}

TEST(DiffLines, LargeInputsAnchorOnUniqueLines) {
    // 1,200 × 1,200 lines exceed the exact table: the unique lines anchor the
    // diff and each gap is diffed exactly.
    std::string old_text;
    std::string new_text;
    for (int k = 0; k < 1200; ++k) {
        old_text += "line " + std::to_string(k) + "\n";
        new_text += k == 600 ? std::string("changed\n") : "line " + std::to_string(k) + "\n";
    }
    new_text += "tail\n";
    const std::vector<LineEdit> expected = {{{"changed\n"}, 600, 601}, {{"tail\n"}, 1200, 1200}};
    EXPECT_EQ(diff_lines(old_text, new_text), expected);
}

TEST(DiffLineRange, LinearRulesForLargeGaps) {
    // Equal lengths above the limit: positional runs.
    std::vector<std::string_view> old_lines(1001, "same\n");
    std::vector<std::string_view> new_lines = old_lines;
    new_lines[3] = "x\n";
    new_lines[4] = "y\n";
    new_lines[900] = "z\n";
    // The third argument, 10, is added to every position. Indices 3 and 4 are neighbours and share
    // one edit, 13 to 15, while index 900 gives 910 to 911.
    const std::vector<LineEdit> runs = {{{"x\n", "y\n"}, 13, 15}, {{"z\n"}, 910, 911}};
    EXPECT_EQ(diff_line_range(old_lines, new_lines, 10), runs);

    // Different lengths above the limit: one edit between the equal prefix
    // and the equal suffix.
    std::vector<std::string_view> longer = old_lines;
    longer[2] = "early\n";
    longer.insert(longer.end() - 1, "late\n");
    auto edits = diff_line_range(old_lines, longer, 0);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].old_start, 2u);
    EXPECT_EQ(edits[0].old_end, 1000u);
    ASSERT_EQ(edits[0].lines.size(), 999u);
    EXPECT_EQ(edits[0].lines.front(), "early\n");
    EXPECT_EQ(edits[0].lines.back(), "late\n");
}

// Length of the longest common subsequence of the two texts' lines.
std::size_t lcs_length(std::string_view a_text, std::string_view b_text) {
    const auto a = collect_change_lines(a_text);
    const auto b = collect_change_lines(b_text);
    // One row stands in for the full table: row[j + 1] is the length for the lines of a seen so
    // far against the first j + 1 lines of b. Slot 0 stays zero, for an empty b.
    std::vector<std::size_t> row(b.size() + 1, 0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::size_t diagonal = 0;
        for (std::size_t j = 0; j < b.size(); ++j) {
            // Read before it is overwritten, because it is the diagonal value for the next column.
            // For x, y against y, x the row goes from 0 0 0 to 0 0 1 and then 0 1 1, so the length
            // is 1.
            const std::size_t above = row[j + 1];
            row[j + 1] = a[i] == b[j] ? diagonal + 1 : std::max(row[j], above);
            diagonal = above;
        }
    }
    return row[b.size()];
}

// A small alphabet yields many repeated lines, a large one mostly distinct lines. The last line
// gets a line feed only if one more draw is even, so both kinds of text ending can occur.
std::string random_text(std::mt19937& rng, std::size_t lines, int alphabet) {
    std::uniform_int_distribution<int> pick(0, alphabet - 1);
    std::string text;
    for (std::size_t k = 0; k < lines; ++k) {
        const int v = pick(rng);
        text += v == 0 ? "x" : "l" + std::to_string(v);
        if (k + 1 < lines || pick(rng) % 2 == 0) text += '\n';
    }
    return text;
}

// Random changes to a text: lines replaced, removed, inserted.
std::string mutate(std::mt19937& rng, std::string_view text, int percent) {
    std::uniform_int_distribution<int> roll(0, 99);
    std::string out;
    // Numbers the added lines, so no two of them are equal within one result.
    int serial = 0;
    for (std::string_view line : collect_change_lines(text)) {
        // One roll settles what happens to a line. With percent 30, rolls 0 to 9 drop it, 10 to 19
        // replace it, 20 to 29 put a new line before it, and the others copy it. With percent 1
        // both divisions give 0, which leaves only insertions.
        const int r = roll(rng);
        if (r < percent / 3) continue;
        if (r < 2 * percent / 3) {
            out += "new " + std::to_string(serial++) + "\n";
        } else if (r < percent) {
            out += "ins " + std::to_string(serial++) + "\n";
            out += line;
        } else {
            out += line;
        }
    }
    return out;
}

TEST(DiffLines, ApplyingTheEditsGivesTheNewText) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 300; ++round) {
        const std::size_t n = rng() % 40;
        const std::size_t m = rng() % 40;
        const int alphabet = 2 + static_cast<int>(rng() % 8);
        const std::string a = random_text(rng, n, alphabet);
        // Odd rounds compare unrelated texts, even rounds a text with its own mutation.
        const std::string b = round % 2 ? random_text(rng, m, alphabet) : mutate(rng, a, 30);
        const auto edits = diff_lines(a, b);
        ASSERT_EQ(apply_edits(a, edits), b) << "round " << round;
        // Small inputs get the exact diff: the matched lines are a longest
        // common subsequence.
        std::size_t removed = 0;
        // Old lines outside the edits are the matched ones. Their count reaches the longest common
        // subsequence only if the edits remove no line that could have been kept.
        for (const LineEdit& e : edits) removed += e.old_end - e.old_start;
        EXPECT_EQ(collect_change_lines(a).size() - removed, lcs_length(a, b)) << "round " << round;
    }
    // Large inputs take the anchored, positional and trimmed paths.
    for (int round = 0; round < 12; ++round) {
        const std::size_t n = 1000 + rng() % 2000;
        const std::string a = round % 3 == 0 ? random_text(rng, n, 5) : random_text(rng, n, 100000);
        const std::string b = round % 4 == 1 ? random_text(rng, n, 5) : mutate(rng, a, 1 + round * 8);
        // Only the rebuilt text is checked here, since the rules for large gaps may replace lines
        // that are equal on both sides.
        ASSERT_EQ(apply_edits(a, diff_lines(a, b)), b) << "large round " << round;
    }
}

// A hunk without old lines is Added, one without new lines Removed, and one with both Modified.
TEST(DiffTexts, HunkKinds) {
    const auto hunks = diff_texts("a\nb\nc\nd\n", "new\na\nB\nd\n");
    const std::vector<DiffHunk> expected = {
        {{}, {"new\n"}, 0, 0, DiffHunkKind::Added},
        {{"b\n", "c\n"}, {"B\n"}, 1, 3, DiffHunkKind::Modified},
    };
    EXPECT_EQ(hunks, expected);
    EXPECT_EQ(diff_texts("a\nb\n", "a\n"),
              (std::vector<DiffHunk>{{{"b\n"}, {}, 1, 2, DiffHunkKind::Removed}}));
}

using Chunk = MergeChunk;
Chunk clean(std::string text) { return {Chunk::Clean{std::move(text)}}; }
Chunk conflict(std::string base, std::string local, std::string other) {
    return {Chunk::Conflict{std::move(base), std::move(local), std::move(other)}};
}

// If one side equals the base, or both sides are equal, the result is one clean chunk, even when
// it is empty. Otherwise edits are compared by base position. Equal edits are taken once, and a
// shared deletion leaves no chunk. Ranges that merely touch stay clean, as does an insertion at
// the start of the other side's replacement, which goes first whichever side made it. An insertion
// at 3 inside a replacement of 2 to 4 conflicts, and the conflict holds each side's text for that
// whole range.
TEST(MergeThreeWay, Cases) {
    const std::string base = "1\n2\n3\n4\n5\n6\n";
    struct Case {
        const char* name;
        std::string base;
        std::string local;
        std::string other;
        std::vector<Chunk> chunks;
    };
    const std::vector<Case> cases = {
        {"only local differs", base, "1\n", base, {clean("1\n")}},
        {"only other differs, even to empty", base, base, "", {clean("")}},
        {"both sides equal", base, "x\n", "x\n", {clean("x\n")}},
        {"same line, same text", base, "1\nX\n3\n4\n5\n6\nL\n", "1\nX\n3\n4\n5\n6\n",
         {clean("1\n"), clean("X\n"), clean("3\n4\n5\n6\n"), clean("L\n")}},
        {"same line, different texts", base, "1\nL\n3\n4\n5\n6\n", "1\nO\n3\n4\n5\n6\n",
         {clean("1\n"), conflict("2\n", "L\n", "O\n"), clean("3\n4\n5\n6\n")}},
        {"touching ranges merge", base, "1\n2\nA\nB\n5\n6\n", "1\n2\n3\n4\nC\nD\n",
         {clean("1\n2\n"), clean("A\nB\n"), clean("C\nD\n")}},
        {"insertion before the other's replacement", base, "1\n2\nI\n3\n4\n5\n6\n", "1\n2\nR\n5\n6\n",
         {clean("1\n2\n"), clean("I\n"), clean("R\n"), clean("5\n6\n")}},
        {"the same, sides swapped", base, "1\n2\nR\n5\n6\n", "1\n2\nI\n3\n4\n5\n6\n",
         {clean("1\n2\n"), clean("I\n"), clean("R\n"), clean("5\n6\n")}},
        {"insertion inside the other's replacement", base, "1\n2\n3\nI\n4\n5\n6\n", "1\n2\nR\n5\n6\n",
         {clean("1\n2\n"), conflict("3\n4\n", "3\nI\n4\n", "R\n"), clean("5\n6\n")}},
        {"both delete the same lines", base, "1\n4\n5\n6\nL\n", "1\n4\n5\n6\n",
         {clean("1\n"), clean("4\n5\n6\n"), clean("L\n")}},
        {"both insert at the same place differently", "a\n", "a\nL\n", "a\nO\n",
         {clean("a\n"), conflict("", "L\n", "O\n")}},
    };
    for (const Case& c : cases) {
        const VersionMerge merge = merge_three_way(version(c.base), version(c.local), version(c.other));
        EXPECT_EQ(merge.chunks, c.chunks) << c.name;
    }
}

TEST(MergeThreeWay, MergedTextAndConflicts) {
    const std::string base = "a\nb\nc\nd\ne\n";
    const VersionMerge ok = merge_three_way(version(base), version("A\nb\nc\nd\ne\n"), version("a\nb\nc\nd\nE\n"));
    EXPECT_FALSE(ok.has_conflicts());
    EXPECT_EQ(ok.merged_text(), "A\nb\nc\nd\nE\n");
    EXPECT_EQ(ok.base.text, base);

    const VersionMerge bad = merge_three_way(version(base), version("X\nb\nc\nd\ne\n"), version("Y\nb\nc\nd\ne\n"));
    EXPECT_TRUE(bad.has_conflicts());
    EXPECT_EQ(bad.merged_text(), std::nullopt);

    // An empty merged text is a valid result and differs from the nullopt that a conflict gives.
    const VersionMerge empty = merge_three_way(version("a\n"), version(""), version(""));
    EXPECT_EQ(empty.merged_text(), "");
}

TEST(MergeThreeWay, CleanMergesApplyBothSides) {
    // Sides that change separate, well-spaced lines always merge to the base
    // with both sides' changes.
    std::mt19937 rng(7);
    for (int round = 0; round < 100; ++round) {
        const int n = 30;
        std::vector<std::string> base(n);
        for (int k = 0; k < n; ++k) base[k] = "b" + std::to_string(k) + "\n";
        std::vector<std::string> local = base;
        std::vector<std::string> other = base;
        std::vector<std::string> both = base;
        for (int k = 1; k < n; k += 3) {
            const auto r = rng() % 3;
            if (r == 0) local[k] = both[k] = "L" + std::to_string(k) + "\n";
            if (r == 1) other[k] = both[k] = "O" + std::to_string(k) + "\n";
        }
        auto join = [](const std::vector<std::string>& lines) {
            std::string t;
            for (const auto& l : lines) t += l;
            return t;
        };
        const VersionMerge merge = merge_three_way(version(join(base)), version(join(local)), version(join(other)));
        EXPECT_EQ(merge.merged_text(), join(both)) << "round " << round;
    }
}

TEST(SpliceRegion, AppliesEditsInsideTheRegion) {
    const std::vector<std::string_view> base = {"0\n", "1\n", "2\n", "3\n", "4\n"};
    const std::vector<LineEdit> edits = {{{"x\n"}, 1, 2}, {{"y\n"}, 3, 3}};
    EXPECT_EQ(splice_region(base, 0, 5, edits), "0\nx\n2\ny\n3\n4\n");
    EXPECT_EQ(splice_region(base, 1, 4, edits), "x\n2\ny\n3\n");
    EXPECT_EQ(splice_region(base, 2, 2, {}), "");
}

}  // namespace
}  // namespace document_versions
