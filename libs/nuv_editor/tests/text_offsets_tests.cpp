/*
 * Runs map_offset_across_edit on pairs of old and new texts and compares the ordered pair of
 * offsets it returns. The table covers single-byte edits; the second test covers characters of
 * several bytes, where an offset may not end up inside one.
 */
#include <gtest/gtest.h>

#include "nuv_editor/text_offsets.h"

namespace {

TEST(TextOffsets, SelectionFollowsTheChangedRegion) {
  struct Row {
    const char* what;
    std::string old_text;
    std::string new_text;
    size_t first, second;
    size_t start, end;
  } rows[] = {
      {"equal texts keep offsets, a reversed selection comes back ordered", "hello", "hello", 4, 1, 1, 4},
      {"typed at the caret", "abcd", "abXcd", 2, 2, 3, 3},
      {"deleted before the caret", "abXcd", "abcd", 3, 3, 2, 2},
      {"inside replaced text, kept to the end of the replacement", "aXYZb", "aQb", 3, 3, 2, 2},
      {"end stays at the end after appending", "abc", "xabcdef", 3, 3, 7, 7},
      {"end stays at the end after removing before it", "abcdef", "def", 6, 6, 3, 3},
      {"added character counts as inserted at the end of the prefix", "aa", "aaa", 1, 2, 1, 3},
      {"empty old text", "", "new", 0, 0, 3, 3},
      {"beyond the old text: shifted then clamped", "abc", "ab", 10, 10, 2, 2},
      {"selection around the change", "one two three", "one 2 three", 0, 13, 0, 11},
  };
  for (const Row& r : rows) {
    // In the "aa" row the common prefix takes both old characters: 1 lies inside it and stays,
    // while 2 is at its end and moves by 3 - 2 to 3.
    auto got = text_offsets::map_offset_across_edit(r.old_text, r.new_text, r.first, r.second);
    EXPECT_EQ(got, std::make_pair(r.start, r.end)) << r.what;
  }
}

TEST(TextOffsets, MultiByteCharactersAreComparedWhole) {
  // U+4E00 (E4 B8 80) replaced by U+4E01 (E4 B8 81): the prefix ends before both.
  std::string old_text = "a\xE4\xB8\x80z";
  std::string new_text = "a\xE4\xB8\x81z";
  EXPECT_EQ(text_offsets::map_offset_across_edit(old_text, new_text, 4, 4), std::make_pair(size_t{4}, size_t{4}));
  // Offsets 2 and 3 lie inside the replaced character. They are kept as they are, then moved back
  // to its start at 1.
  EXPECT_EQ(text_offsets::map_offset_across_edit(old_text, new_text, 2, 3), std::make_pair(size_t{1}, size_t{1}));
  // A shift that lands inside a multi-byte character moves back to its start.
  EXPECT_EQ(text_offsets::map_offset_across_edit("abc", "\xC3\xA9", 1, 1), std::make_pair(size_t{0}, size_t{0}));
}

}  // namespace
