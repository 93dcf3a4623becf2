#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "nuv_editor/line_index.h"

namespace {

using source_editor::LineIndex;
using source_editor::LineRange;
using source_editor::Offsets;

// An edit of a text: bytes [start, end) replaced by `with`.
struct Edit {
  const char* what;
  std::string text;
  size_t start, end;
  std::string with;
};

// The edit mended into `index` (of the edit's text): the new text, the
// first and last line the edit touched and how many lines replace them.
struct Mended {
  std::string now;
  size_t first, last, lines;
};
Mended mend(LineIndex& index, const Edit& c) {
  Mended m{c.text, index.line_of(c.start), index.line_of(c.end), 0};
  m.now.replace(c.start, c.end - c.start, c.with);
  const uint64_t begin = index[m.first].start;
  const uint64_t end = index[m.last].end + c.with.size() - (c.end - c.start);
  m.lines = index.replace_lines(m.first, m.last + 1, m.now, begin, end);
  return m;
}

// The UTF-16 length of UTF-8 text.
size_t units(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) == 0x80 ? 0 : c >= 0xF0 ? 2 : 1;
  return n;
}

// For line k of `index` over `text`: its UTF-8 length less its UTF-16 length.
auto extra_of(const LineIndex& index, const std::string& text) {
  return [&index, &text](size_t k) {
    const LineRange r = index[k];
    const std::string_view line = std::string_view(text).substr(r.start, r.end - r.start);
    return static_cast<int64_t>(line.size()) - static_cast<int64_t>(units(line));
  };
}

// An edit mended into the index gives the index of the new text read whole.
TEST(LineIndex, MendedAboutAnEditAsReadWhole) {
  const Edit cases[] = {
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
  for (const Edit& c : cases) {
    LineIndex index(c.text);
    const Mended m = mend(index, c);
    EXPECT_EQ(index, source_editor::line_index(m.now)) << c.what;
    EXPECT_EQ(index.size() - m.lines, LineIndex(c.text).size() - (m.last + 1 - m.first)) << c.what;
  }
}

// UTF-16 line starts mended about an edit are those of the new text read
// whole, and each is the UTF-16 length of the text before its line.
TEST(LineIndex, Utf16StartsMendedAboutAnEditAsReadWhole) {
  const Edit cases[] = {
      {"typing in ASCII lines", "one\ntwo\nthree\n", 5, 5, "x"},
      {"an accent typed among ASCII lines", "one\ntwo\nthree\n", 5, 5, "\xc3\xa9"},
      {"a line with an emoji removed", "a\n\xf0\x9f\x98\x80 b\nc \xc3\xa9\nd\n", 2, 9, ""},
      {"lines added before accented ones", "\xc3\xa9\n\xc3\xbc\n\xe6\x97\xa5\xe6\x9c\xac\n", 0, 0, "x\ny\n\xf0\x9f\x98\x80\n"},
      {"accented lines joined", "\xc3\xa9\n\xc3\xbc\n\xe6\x97\xa5\xe6\x9c\xac\nz\n", 1, 6, "-"},
      {"at the very end", "\xc3\xa9\n", 3, 3, "\n\xf0\x9f\x98\x80"},
      {"everything removed", "\xc3\xa9\nb\n", 0, 5, ""},
  };
  for (const Edit& c : cases) {
    LineIndex index(c.text);
    source_editor::Utf16LineStarts starts;
    starts.assign(index.size(), extra_of(index, c.text));
    const Mended m = mend(index, c);
    const std::string& now = m.now;
    starts.replace_lines(m.first, m.last + 1, m.lines, index.size(), extra_of(index, now));
    const LineIndex whole(now);
    source_editor::Utf16LineStarts fresh;
    fresh.assign(whole.size(), extra_of(whole, now));
    EXPECT_TRUE(starts == fresh) << c.what;
    ASSERT_EQ(starts.size(), index.size()) << c.what;
    for (size_t l = 0; l < index.size(); ++l) {
      const uint64_t at = units(std::string_view(now).substr(0, index[l].start));
      EXPECT_EQ(starts.start(l, index), at) << c.what << " line " << l;
      EXPECT_EQ(starts.line_at_unit(at, index), l) << c.what << " line " << l;
    }
  }
}

// Edits in a row, forwards and backwards, each mended into the same index
// (and its UTF-16 starts), give the index of the text read whole after each.
TEST(LineIndex, EditsInARowMendedAsReadWhole) {
  struct Step {
    const char* what;
    size_t start, end;
    std::string with;
  };
  const Step steps[] = {
      {"typing in the middle", 12, 12, "x"},
      {"typing on", 13, 13, "y"},
      {"a line break", 14, 14, "\n"},
      {"typing on the new line", 15, 15, "\xc3\xa9"},
      {"typing before the earlier edits", 2, 2, "ab"},
      {"a line break there", 3, 3, "\n\n"},
      {"typing after them all", 30, 30, "z"},
      {"lines joined across the edits", 4, 20, ""},
      {"an accent removed further on", 9, 11, "-"},
      {"at the very end", 0, 0, ""},
      {"at the very start", 0, 1, "\xf0\x9f\x98\x80\n"},
  };
  std::string text = "one\ntwo\nthree \xc3\xbc\nfour\nfive\n\xe6\x97\xa5\nsix\nseven\neight";
  LineIndex index(text);
  source_editor::Utf16LineStarts starts;
  starts.assign(index.size(), extra_of(index, text));
  for (Step step : steps) {
    if (std::string_view(step.what) == "at the very end") step.start = step.end = text.size();
    const Mended m = mend(index, {step.what, text, step.start, step.end, step.with});
    starts.replace_lines(m.first, m.last + 1, m.lines, index.size(), extra_of(index, m.now));
    text = m.now;
    const LineIndex whole(text);
    EXPECT_EQ(index, whole.ranges()) << step.what;
    source_editor::Utf16LineStarts fresh;
    fresh.assign(whole.size(), extra_of(whole, text));
    EXPECT_TRUE(starts == fresh) << step.what;
    for (size_t at = 0; at <= text.size(); ++at) ASSERT_EQ(index.line_of(at), whole.line_of(at)) << step.what << " at " << at;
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
