#include <gtest/gtest.h>

#include <string>

#include "nuv_editor/line_index.h"

namespace {

using source_editor::LineIndex;
using source_editor::LineRange;
using source_editor::Offsets;

// An edit mended into the index gives the index of the new text read whole.
TEST(LineIndex, MendedAboutAnEditAsReadWhole) {
  struct Case {
    const char* what;
    std::string text;
    size_t start, end;  // the bytes replaced
    std::string with;
  } cases[] = {
      {"a letter inside a line", "one\ntwo\nthree", 5, 5, "x"},
      {"a line break added", "one\ntwo\nthree", 5, 5, "\n"},
      {"lines joined", "one\ntwo\nthree", 3, 8, ""},
      {"lines added before the last", "one\ntwo\nthree", 8, 8, "a\nb\nc\n"},
      {"at the very end", "one\ntwo\n", 8, 8, "end\n\n"},
      {"at the very start", "one\ntwo", 0, 0, "\n\nzero\n"},
      {"everything removed", "one\ntwo\nthree", 0, 13, ""},
      {"into an empty text", "", 0, 0, "a\nb"},
      {"a carriage return stays in its line", "a\r\nb\r\nc", 3, 4, "B\r\nB"},
  };
  for (const Case& c : cases) {
    LineIndex index(c.text);
    std::string now = c.text;
    now.replace(c.start, c.end - c.start, c.with);
    const size_t first = index.line_of(c.start), last = index.line_of(c.end);
    const uint64_t begin = index[first].start;
    const uint64_t end = index[last].end + c.with.size() - (c.end - c.start);
    const size_t lines = index.replace_lines(first, last + 1, now, begin, end);
    EXPECT_EQ(index, source_editor::line_index(now)) << c.what;
    EXPECT_EQ(index.size() - lines, LineIndex(c.text).size() - (last + 1 - first)) << c.what;
  }
}

TEST(LineIndex, LineOfAnOffset) {
  const LineIndex index("ab\n\ncd\n");
  const size_t expected[] = {0, 0, 0, 1, 2, 2, 2, 3, 3};
  for (size_t offset = 0; offset < std::size(expected); ++offset)
    EXPECT_EQ(index.line_of(offset), expected[offset]) << offset;
  EXPECT_EQ(index.back(), (LineRange{7, 7}));
}

// Offsets past four bytes move every entry to eight, keeping their values.
TEST(LineIndex, OffsetsGrowPastFourBytes) {
  const uint64_t big = uint64_t{1} << 33;
  struct Case {
    const char* what;
    void (*change)(Offsets&);
    std::vector<uint64_t> expected;
  } cases[] = {
      {"appended", [](Offsets& o) { o.push_back(big); }, {0, 5, 9, big}},
      {"shifted", [](Offsets& o) { o.shift(1, static_cast<int64_t>(big)); }, {0, 5 + big, 9 + big}},
      {"shifted back", [](Offsets& o) { o.shift(1, -4); }, {0, 1, 5}},
      {"set", [](Offsets& o) { o.set(2, big); }, {0, 5, big}},
      {"replaced", [](Offsets& o) { o.replace(1, 2, std::vector<uint64_t>{6, 7, big}); }, {0, 6, 7, big, 9}},
      {"replaced by fewer", [](Offsets& o) { o.replace(0, 2, std::vector<uint64_t>{1}); }, {1, 9}},
      {"inserted", [](Offsets& o) { o.insert(1, 2, 3); }, {0, 3, 3, 5, 9}},
  };
  for (const Case& c : cases) {
    Offsets o{0, 5, 9};
    c.change(o);
    ASSERT_EQ(o.size(), c.expected.size()) << c.what;
    for (size_t i = 0; i < o.size(); ++i) EXPECT_EQ(o[i], c.expected[i]) << c.what << " " << i;
    EXPECT_EQ(o.last_at_or_below(c.expected.back()), c.expected.size() - 1) << c.what;
  }
}

}  // namespace
