/*
 * Checks finding, stepping between matches and replacing, using tables of named cases and random
 * texts compared with slow reference versions. reference_find keeps one map entry per lowered
 * byte, and both find_matches and a reused Finder are held against it. reference_replace takes its
 * matches from find_matches, so it tests how text, style ranges and selections move and leaves the
 * finding to the earlier tests. Offsets are UTF-8 byte offsets and ranges are half-open, so
 * expected numbers can exceed character counts. The generators have fixed seeds, which lets a
 * failing round be repeated.
 */
#include "text_search/text_search.h"

#include "platform/unicode/unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace text_search {
// gtest finds this through argument-dependent lookup, so it has to stay in the namespace of Match;
// in the unnamed namespace below it would not be picked up.
void PrintTo(const Match& m, std::ostream* os) { *os << "[" << m.start << ", " << m.end << ")"; }
}  // namespace text_search

namespace {

using nuv_document::BlockData;
using nuv_document::BlockType;
using nuv_document::InlineStyle;
using nuv_document::StyleRange;
using nuv_document::TextRange;
using text_search::Direction;
using text_search::DocumentMatch;
using text_search::Match;
using text_search::Replacement;
namespace uni = platform::unicode;

StyleRange bold(size_t start, size_t end) { return StyleRange{TextRange{start, end}, InlineStyle::of(InlineStyle::Kind::Bold)}; }
StyleRange italic(size_t start, size_t end) {
  return StyleRange{TextRange{start, end}, InlineStyle::of(InlineStyle::Kind::Italic)};
}

// ---- Finding -----------------------------------------------------------------

struct FindCase {
  const char* name;
  std::string text;
  std::string query;
  // Byte offsets into the original text, not into its lower-cased form, in left-to-right order.
  std::vector<Match> expected;
};

TEST(FindMatches, Table) {
  const std::vector<FindCase> cases = {
      {"empty query", "abc", "", {}},
      {"empty text", "", "a", {}},
      {"every case of a word", "Hello hello HELLO", "hello", {{0, 5}, {6, 11}, {12, 17}}},
      {"query in capitals", "a cat sat", "CAT", {{2, 5}}},
      {"mixed-case query", "Cat CAT cat", "cAt", {{0, 3}, {4, 7}, {8, 11}}},
      {"no whole-word restriction", "cat concatenate", "cat", {{0, 3}, {7, 10}}},
      {"phrase across words", "see the Big Dog run", "big dog", {{8, 15}}},
      {"non-overlapping, resumes after a match", "aaaa", "aa", {{0, 2}, {2, 4}}},
      {"odd run leaves a tail", "aaa", "aa", {{0, 2}}},
      {"no ss folding", "straße", "STRASSE", {}},
      {"sharp s finds itself", "Straße", "STRASSE", {}},
      {"expansion: plain i ends inside the capital I with dot", "\xC4\xB0stanbul", "i", {}},
      {"expansion: the whole lower form matches", "\xC4\xB0stanbul", "i\xCC\x87stanbul", {{0, 9}}},
      {"expansion in the query", "\xC4\xB0STANBUL", "\xC4\xB0stanbul", {{0, 9}}},
      {"second i after an expansion", "\xC4\xB0i", "i", {{2, 3}}},
      {"Cyrillic", "Привет ПРИВЕТ", "привет", {{0, 12}, {13, 25}}},
      {"Greek capital sigma lowers to the medial form", "ΟΔΟΣ", "οδοσ", {{0, 8}}},
      {"Kelvin sign lowers to a one-byte k", "x\xE2\x84\xAAy", "ky", {{1, 5}}},
      {"longer lower form shifts later offsets", "a\xC8\xBA" "b", "b", {{3, 4}}},
      {"match over a longer lower form", "a\xC8\xBA" "b", "\xE2\xB1\xA5" "B", {{1, 4}}},
      {"precomposed query misses a decomposed text", "cafe\xCC\x81 caf\xC3\xA9", "caf\xC3\xA9", {{7, 12}}},
      {"base letter of a decomposed accent", "cafe\xCC\x81", "cafe", {{0, 4}}},
      {"emoji", "go 👍🏽 go 👍", "👍", {{3, 7}, {15, 19}}},
      {"Hebrew", "שלום עולם שלום", "שלום", {{0, 8}, {18, 26}}},
      {"CJK", "我喜欢猫，猫喜欢我", "喜欢", {{3, 9}, {18, 24}}},
      {"ill-formed byte is skipped over", "a\xFF" "b", "b", {{2, 3}}},
      {"markdown table source", "| Name | name |\n|---|---|\n| NAME | x |", "name", {{2, 6}, {9, 13}, {28, 32}}},
  };
  for (const FindCase& c : cases)
    EXPECT_EQ(text_search::find_matches(c.text, c.query), c.expected) << c.name;
}

// The matching rule written out directly: a full offset map per byte and a
// plain scan, to compare with the sparse map on random texts.
std::vector<Match> reference_find(const std::string& text, const std::string& query) {
  // The map gets one entry per lowered byte: the source offset at the first byte of a character's
  // lower form, nothing at the others. For "\xC4\xB0i" it becomes {0, none, none, 2, 3}, the last
  // being the end entry.
  auto lower = [](const std::string& s, std::vector<std::optional<size_t>>* map) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
      uni::CodePoint cp = uni::decode(s, i);
      // An ill-formed sequence is lowered as U+FFFD, as lower_text does, so one in the query can
      // match a different one in the text.
      std::string l = uni::to_lower(uni::encode_utf8(cp.valid ? cp.value : U'\uFFFD'));
      if (map) {
        map->push_back(i);
        for (size_t k = 1; k < l.size(); ++k) map->push_back(std::nullopt);
      }
      out += l;
      // Steps by the length in the source, which can differ from the length just appended to the
      // output.
      i += cp.length;
    }
    // A match that reaches the end of the text looks up map[hay.size()], so the map needs one
    // entry more than there are lowered bytes.
    if (map) map->push_back(s.size());
    return out;
  };
  std::vector<Match> out;
  // Without this an empty needle would be found at the same position again and again and the loop
  // below would not end.
  if (query.empty()) return out;
  std::vector<std::optional<size_t>> map;
  std::string hay = lower(text, &map);
  std::string needle = lower(query, nullptr);
  // The search resumes after the hit even when the hit is then rejected, the same as scan does.
  // Resuming one byte later instead could report matches that the finder skips.
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + needle.size())) {
    if (map[at] && map[at + needle.size()]) out.push_back({*map[at], *map[at + needle.size()]});
  }
  return out;
}

std::string random_text(std::mt19937& rng, size_t pieces) {
  static const std::vector<std::string> alphabet = {
      "a", "A", "b", "i", "I", " ", "\xC4\xB0", "\xCC\x87", "\xE2\x84\xAA", "k", "\xC8\xBA", "\xE2\xB1\xA5",
      "ß", "é", "É", "Σ", "σ", "ς", "猫", "👍", "\xFF"};
  // Both bounds are inclusive, hence the minus one.
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::string s;
  for (size_t k = 0; k < pieces; ++k) s += alphabet[pick(rng)];
  return s;
}

TEST(FindMatches, AgreesWithTheDirectRuleOnRandomTexts) {
  std::mt19937 rng(36);
  for (int round = 0; round < 3000; ++round) {
    std::string text = random_text(rng, 30);
    // Queries have one to three pieces, so they are never empty and are short enough to turn up
    // often in 30 pieces.
    std::string query = random_text(rng, 1 + round % 3);
    ASSERT_EQ(text_search::find_matches(text, query), reference_find(text, query))
        << "text '" << text << "' query '" << query << "'";
  }
}

// One finder kept over many texts of different lengths (its buffer is
// reused) finds what a fresh search of each text finds.
TEST(FindMatches, OneFinderOverManyTexts) {
  std::mt19937 rng(9);
  for (const std::string query : {"a", "ab", "I", "\xC4\xB0", "k", "猫a"}) {
    const text_search::Finder finder(query);
    for (int round = 0; round < 300; ++round) {
      // Texts of 3 and 40 pieces alternate, so a short text follows a long one and leftover bytes
      // in the reused buffer would show up as extra matches.
      const std::string text = random_text(rng, round % 2 ? 40 : 3);
      ASSERT_EQ(finder.find(text), reference_find(text, query)) << "text '" << text << "' query '" << query << "'";
    }
  }
  EXPECT_TRUE(text_search::Finder("").find("abc").empty());
  // A query longer than the skip table counts.
  const std::string longer = "b" + std::string(70000, 'a') + "c";
  // The query is 70002 bytes long. The first occurrence starts after nine "a" and ends at 9 +
  // 70002 = 70011; the two "b" are false starts at 70011 and 70012, and the second occurrence runs
  // from 70013 to 140015.
  const std::string text = std::string(9, 'a') + "B" + std::string(70000, 'A') + "C" + "bb" + longer;
  EXPECT_EQ(text_search::Finder(longer).find(text),
            (std::vector<Match>{{9, 70011}, {70013, 140015}}));
}

// ASCII queries search the text with only its ASCII letters lower-cased
// unless it holds one of the two characters whose lower-case form has an
// ASCII byte; this checks that there are no others (code points from U+20000
// on have no case).
TEST(FindMatches, OnlyTwoNonAsciiCharactersLowerCaseToAscii) {
  std::vector<char32_t> found;
  for (char32_t c = 0x80; c < 0x20000; ++c) {
    // Surrogates are not scalar values and have no UTF-8 form.
    if (c >= 0xD800 && c < 0xE000) continue;
    std::string lower = uni::to_lower(uni::encode_utf8(c));
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and would
    // pass as ASCII.
    if (std::any_of(lower.begin(), lower.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; }))
      found.push_back(c);
  }
  // These encode as C4 B0 and E2 84 AA, the sequences has_ascii_lowering looks for. If new Unicode
  // data adds a third character, that function must look for it too, or the direct search will
  // miss matches.
  EXPECT_EQ(found, (std::vector<char32_t>{0x130, 0x212A}));
}

// ---- Choosing the next match -------------------------------------------------

struct NextCase {
  const char* name;
  // The current selection: its block index and byte offsets in that block; start equals end for a
  // caret.
  size_t block, start, end;
  Direction direction;
  DocumentMatch expected;
};

TEST(NextMatch, ForwardAndBackwardWithWrapAround) {
  // In document order, which next_match relies on because it returns the first match that fits in
  // its scan direction. Block 1 has none, so that moving across an empty block is covered.
  const std::vector<DocumentMatch> matches = {{0, 0, 3}, {0, 5, 8}, {2, 1, 4}};
  // Forward needs a match start at or after the selection end, backward a match end at or before
  // the selection start. With the caret at 1 inside {0, 0, 3}, forward rejects that match since 0
  // < 1 and gives {0, 5, 8}.
  const std::vector<NextCase> cases = {
      {"caret at the start finds the first", 0, 0, 0, Direction::Forward, {0, 0, 3}},
      {"from a selected match to the next in its block", 0, 0, 3, Direction::Forward, {0, 5, 8}},
      {"caret inside a match skips it", 0, 1, 1, Direction::Forward, {0, 5, 8}},
      {"from the block's last match to a later block", 0, 5, 8, Direction::Forward, {2, 1, 4}},
      {"block without matches goes on to the next", 1, 0, 0, Direction::Forward, {2, 1, 4}},
      {"after the last match wraps to the first", 2, 1, 4, Direction::Forward, {0, 0, 3}},
      {"block index past the end wraps", 9, 0, 0, Direction::Forward, {0, 0, 3}},
      {"backward from the last match to an earlier block", 2, 1, 4, Direction::Backward, {0, 5, 8}},
      {"backward inside a block", 0, 5, 8, Direction::Backward, {0, 0, 3}},
      {"backward before the first wraps to the last", 0, 0, 3, Direction::Backward, {2, 1, 4}},
      {"backward from a caret at the end of a block", 0, 8, 8, Direction::Backward, {0, 5, 8}},
      {"backward from a later block without matches", 9, 0, 0, Direction::Backward, {2, 1, 4}},
  };
  for (const NextCase& c : cases) {
    auto got = text_search::next_match(matches, c.block, c.start, c.end, c.direction);
    // Stops the test before an empty result is dereferenced.
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(*got, c.expected) << c.name;
  }
}

TEST(NextMatch, OnlyMatchWithTheCaretInsideWrapsToItself) {
  const std::vector<DocumentMatch> matches = {{1, 2, 6}};
  // The match starts before 3 and ends after it, so neither scan accepts it and both fall back to
  // the wrap-around, which here is the same match.
  EXPECT_EQ(text_search::next_match(matches, 1, 3, 3, Direction::Forward), (DocumentMatch{1, 2, 6}));
  EXPECT_EQ(text_search::next_match(matches, 1, 3, 3, Direction::Backward), (DocumentMatch{1, 2, 6}));
}

TEST(NextMatch, NoMatchesGivesNothing) {
  EXPECT_FALSE(text_search::next_match({}, 0, 0, 0, Direction::Forward));
  EXPECT_FALSE(text_search::next_match({}, 0, 0, 0, Direction::Backward));
}

// ---- Replacing -----------------------------------------------------------------

struct ReplaceCase {
  const char* name;
  std::string text;
  std::vector<StyleRange> ranges;
  // The selection before the replacement, in offsets of the old text; expected holds it in offsets
  // of the new text.
  size_t start, end;
  std::string query, replacement;
  Replacement expected;
};

TEST(ReplaceMatches, Table) {
  // In the first case "o" matches at 1, 2, 9 and 10, each growing by one byte. Two of them lie
  // before the bold end at 3, so it moves to 5. In the caret case "world" starts at 6 and the
  // caret at 7 is inside it, so it lands after the six new bytes, at 12.
  const std::vector<ReplaceCase> cases = {
      {"bold range grows with its text", "foo bar foo", {bold(0, 3)}, 0, 0, "o", "00",
       {"f0000 bar f0000", {bold(0, 5)}, 0, 0}},
      {"every case replaced", "Cat CAT cat", {}, 0, 0, "cAt", "dog", {"dog dog dog", {}, 0, 0}},
      {"replacement containing the query replaces each occurrence once", "a-a", {}, 0, 0, "a", "aa",
       {"aa-aa", {}, 0, 0}},
      {"overlapping occurrences are replaced left to right", "aaaaa", {}, 0, 0, "aa", "b", {"bba", {}, 0, 0}},
      {"caret inside a match goes after the replacement", "hello world", {}, 7, 7, "world", "there!",
       {"hello there!", {}, 12, 12}},
      {"caret after the last match moves by the total change", "ab ab x", {}, 7, 7, "ab", "abc",
       {"abc abc x", {}, 9, 9}},
      {"caret at a match start stays before it", "ab ab", {}, 3, 3, "ab", "xyz", {"xyz xyz", {}, 4, 4}},
      {"selection starting inside a match starts at the replacement", "abcdef", {}, 1, 5, "abc", "X",
       {"Xdef", {}, 0, 3}},
      {"selection ending inside a match ends after the replacement", "abcdef", {}, 0, 4, "def", "Y",
       {"abcY", {}, 0, 4}},
      {"selection over a whole match", "one two three", {}, 4, 7, "two", "2", {"one 2 three", {}, 4, 5}},
      {"range exactly over the match covers the replacement", "say hello now", {italic(4, 9)}, 0, 0, "hello",
       "bye", {"say bye now", {italic(4, 7)}, 0, 0}},
      {"range wholly inside a match disappears", "say hello now", {italic(5, 8), bold(0, 3)}, 0, 0, "hello",
       "bye", {"say bye now", {bold(0, 3)}, 0, 0}},
      {"range from the match start ending inside disappears", "say hello now", {italic(4, 6)}, 0, 0, "hello",
       "bye", {"say bye now", {}, 0, 0}},
      {"match across the edge of a bold run", "Hello World", {bold(6, 11)}, 0, 0, "o w", "0-W",
       {"Hell0-World", {bold(7, 11)}, 0, 0}},
      {"match across two styled runs keeps their outer parts", "abcdef", {bold(0, 3), italic(3, 6)}, 0, 0,
       "cd", "X", {"abXef", {bold(0, 2), italic(3, 5)}, 0, 0}},
      {"range order is kept and later ranges shift", "xx yy xx", {bold(6, 8), italic(3, 5)}, 0, 0, "x", "",
       {" yy ", {italic(1, 3)}, 0, 0}},
      {"deleting every match", "a-b-c", {}, 5, 5, "-", "", {"abc", {}, 3, 3}},
      {"selection past the text is clamped", "ab", {}, 100, 100, "b", "\xC3\xA9", {"a\xC3\xA9", {}, 3, 3}},
      {"selection inside a character moves back to its start", "\xC3\xA9" "a", {}, 1, 1, "a", "b",
       {"\xC3\xA9" "b", {}, 0, 0}},
      {"expanded character keeps its unmatched i", "\xC4\xB0i", {}, 0, 0, "i", "x", {"\xC4\xB0x", {}, 0, 0}},
      {"table markup keeps its pipes", "| Name | name |\n|---|---|\n| NAME | x |", {}, 0, 0, "name", "Title",
       {"| Title | Title |\n|---|---|\n| Title | x |", {}, 0, 0}},
  };
  for (const ReplaceCase& c : cases) {
    auto got = text_search::replace_matches(c.text, c.ranges, c.start, c.end, c.query, c.replacement);
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(got->text, c.expected.text) << c.name;
    // The vectors are compared in order, so surviving ranges must also keep their sequence.
    EXPECT_EQ(got->ranges, c.expected.ranges) << c.name;
    EXPECT_EQ(got->selection_start, c.expected.selection_start) << c.name;
    EXPECT_EQ(got->selection_end, c.expected.selection_end) << c.name;
  }
}

TEST(ReplaceMatches, NothingWithoutAMatchOrQuery) {
  // A range is passed to show that styles alone do not produce a result: an empty optional means
  // the caller has nothing to change.
  const std::vector<StyleRange> ranges = {bold(0, 2)};
  EXPECT_FALSE(text_search::replace_matches("abc", ranges, 0, 0, "", "x"));
  EXPECT_FALSE(text_search::replace_matches("abc", ranges, 0, 0, "z", "x"));
  EXPECT_FALSE(text_search::replace_matches("straße", ranges, 0, 0, "STRASSE", "x"));
}

// Replacing match by match from the last to the first, as the rule is stated,
// to compare with the single pass on random texts.
Replacement reference_replace(const std::string& text, const std::vector<StyleRange>& ranges, size_t s, size_t e,
                              const std::string& query, const std::string& replacement) {
  Replacement out{text, ranges, s, e};
  // Uses the finder under test, so a finding error would appear on both sides here; the comparison
  // with reference_find is what catches those.
  auto matches = text_search::find_matches(text, query);
  const size_t r = replacement.size();
  // Going backwards leaves the text before each match untouched, so the offsets of the matches
  // still to come stay valid.
  for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
    const size_t a = it->start, b = it->end;
    // Called for x >= b only. Adding r before subtracting keeps the unsigned arithmetic from
    // dropping below zero.
    auto shift = [&](size_t x) { return x + r - (b - a); };
    std::vector<StyleRange> kept;
    for (StyleRange range : out.ranges) {
      size_t x = range.range.start, y = range.range.end;
      // A start inside the match moves behind the replacement and an end inside moves to the match
      // start, so a partly covered style does not spread onto new text. In "abcdef" with "cd"
      // replaced by "X", bold 0 to 3 becomes 0 to 2 and italic 3 to 6 becomes 3 to 5.
      size_t nx = x >= b ? shift(x) : (a < x && x < b ? a + r : x);
      size_t ny = y >= b ? shift(y) : (a < y && y < b ? a : y);
      // Drops ranges left empty or reversed. One wholly inside the match gets a + r as start and a
      // as end.
      if (nx >= ny) continue;
      range.range = {nx, ny};
      kept.push_back(range);
    }
    out.ranges = kept;
    // A start inside a match goes to the match start for a real selection and behind the
    // replacement for a caret. A selection whose end lies before its start counts as a caret.
    size_t ns = out.selection_start >= b ? shift(out.selection_start)
                : (a < out.selection_start && out.selection_start < b)
                    ? (out.selection_start < out.selection_end ? a : a + r)
                    : out.selection_start;
    // An end inside a match takes in the whole replacement: in "abcdef" with "def" replaced by
    // "Y", an end at 4 becomes 3 + 1 = 4.
    size_t ne = out.selection_end >= b ? shift(out.selection_end)
                : (a < out.selection_end && out.selection_end < b) ? a + r
                                                                   : out.selection_end;
    out.selection_start = ns;
    out.selection_end = ne;
    out.text.replace(a, b - a, replacement);
  }
  // Mirrors to_boundary and runs once, on the finished text. A caret at 100 in "ab" with "b"
  // replaced by a two-byte character first shifts to 101, then is cut to 3.
  auto clamp = [&](size_t x) {
    x = std::min(x, out.text.size());
    while (x > 0 && x < out.text.size() && (static_cast<unsigned char>(out.text[x]) & 0xC0) == 0x80) --x;
    return x;
  };
  out.selection_start = clamp(out.selection_start);
  out.selection_end = clamp(out.selection_end);
  return out;
}

TEST(ReplaceMatches, AgreesWithMatchByMatchReplacementOnRandomTexts) {
  std::mt19937 rng(3610);
  // The order matters: queries are drawn from the first three entries. The two-byte "é" lets
  // random offsets fall inside a character.
  const std::vector<std::string> texts = {"a", "b", "ab", "é", " ", "A"};
  // Covers deletion, growth, and replacements that contain the query themselves, which would go
  // wrong if replaced text were searched again.
  const std::vector<std::string> replacements = {"", "x", "ab", "ééé", "aA"};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int k = 0; k < 12; ++k) text += texts[rng() % texts.size()];
    std::string query = texts[rng() % 3];
    std::string replacement = replacements[rng() % replacements.size()];
    std::vector<StyleRange> ranges;
    for (int k = 0; k < 3; ++k) {
      // Offsets run from 0 to the text size inclusive, so ranges may be empty, overlap, or cut a
      // character in two.
      size_t x = rng() % (text.size() + 1), y = rng() % (text.size() + 1);
      ranges.push_back(k % 2 ? bold(std::min(x, y), std::max(x, y)) : italic(std::min(x, y), std::max(x, y)));
    }
    // Reaches one past the end of the text to exercise clamping, and the end may come before the
    // start.
    size_t s = rng() % (text.size() + 2), e = rng() % (text.size() + 2);
    if (round % 2) e = s;  // every other round a caret
    auto got = text_search::replace_matches(text, ranges, s, e, query, replacement);
    // An empty result is required exactly when there is no match; the reference has no such case
    // and would return the text unchanged.
    if (text_search::find_matches(text, query).empty()) {
      EXPECT_FALSE(got);
      continue;
    }
    ASSERT_TRUE(got);
    Replacement expected = reference_replace(text, ranges, s, e, query, replacement);
    ASSERT_EQ(*got, expected) << "text '" << text << "' query '" << query << "' -> '" << replacement << "' sel "
                              << s << "," << e;
  }
}

// ---- Replacing in blocks -----------------------------------------------------

TEST(ReplaceInBlocks, ReplacesVisitedBlocksOnly) {
  BlockData heading{BlockType::heading(1), "Cats and more cats", {bold(0, 4)}};
  // The word sits in a cell held by the block type while the text is empty, and replace_in_blocks
  // searches the text alone.
  BlockData table{BlockType::table({"A"}, {{"cat"}}, {}), "", {}};
  BlockData plain{BlockType::paragraph(), "no match here", {}};
  BlockData tail{BlockType::paragraph(), "cat beyond the editors", {}};
  std::vector<BlockData> blocks = {heading, table, plain, tail};
  // Entry i is the selection of block i. Three entries for four blocks limit the visit to min(4,
  // 3) = 3.
  const std::vector<TextRange> selections = {{15, 15}, {0, 0}, {3, 3}};

  auto results = text_search::replace_in_blocks(blocks, selections, "cat", "dog");

  // Each visited block has an entry, empty where nothing matched, so indexes line up with the
  // blocks. The assertion also guards the indexing below.
  ASSERT_EQ(results.size(), 3u);
  ASSERT_TRUE(results[0]);
  EXPECT_EQ(blocks[0].text, "dogs and more dogs");
  // The first match covers 0 to 3 and keeps its length, so the bold end at 4 does not move.
  EXPECT_EQ(blocks[0].ranges, (std::vector<StyleRange>{bold(0, 4)}));
  EXPECT_EQ(blocks[0].block_type, heading.block_type);
  // The second match covers 14 to 17, so the caret at 15 lands at 14 + 3.
  EXPECT_EQ(results[0]->selection_start, 17u);  // the caret was inside the second "cats"
  EXPECT_EQ(results[0]->text, blocks[0].text);
  EXPECT_FALSE(results[1]);
  EXPECT_EQ(blocks[1], table);  // cell texts are not the block's text
  EXPECT_FALSE(results[2]);
  EXPECT_EQ(blocks[2], plain);
  EXPECT_EQ(blocks[3], tail);  // no block editor: not visited
}

}  // namespace
