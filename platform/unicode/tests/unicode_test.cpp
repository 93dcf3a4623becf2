/*
 * Checks the Unicode library mostly by tables: each row pairs a literal input with its expected
 * result, and a loop runs the calls over the rows. The tests go from decoding and offset
 * conversion through segmentation to case mapping and character properties, and the last one feeds
 * generated byte strings through many of the same calls and checks only general rules. The tests
 * share no state, so they run in any order. Offsets count bytes of the UTF-8 text unless a name
 * says unit or UTF-16.
 */
#include "platform/unicode/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace u = platform::unicode;

namespace {

// An ill-formed sequence yields U+FFFD, and its length is the longest prefix that could still have
// begun a valid character, at least 1. For F0 9F 98 followed by x that is 3, so the x is left to
// be decoded by itself.
TEST(Utf8, DecodeTakesTheMaximalIllFormedPrefix) {
  struct Case {
    std::string text;
    char32_t value;
    size_t length;
    bool valid;
  } cases[] = {
      {"a", U'a', 1, true},
      {"\xC3\xA9", 0xE9, 2, true},
      {"\xE2\x82\xAC", 0x20AC, 3, true},
      {"\xF0\x9F\x98\x80", 0x1F600, 4, true},
      {"\xC0\xAF", 0xFFFD, 1, false},          // overlong lead
      {"\xE0\x80\x80", 0xFFFD, 1, false},      // overlong second byte
      {"\xED\xA0\x80", 0xFFFD, 1, false},      // surrogate
      {"\xF4\x90\x80\x80", 0xFFFD, 1, false},  // above U+10FFFF
      {"\xE2\x82", 0xFFFD, 2, false},          // truncated
      {"\xF0\x9F\x98x", 0xFFFD, 3, false},
      {"\x80", 0xFFFD, 1, false},
  };
  for (const Case& c : cases) {
    u::CodePoint cp = u::decode(c.text, 0);
    EXPECT_EQ(cp.value, c.value) << c.text;
    EXPECT_EQ(cp.length, c.length) << c.text;
    EXPECT_EQ(cp.valid, c.valid) << c.text;
  }
  // At the end of the text the length is 0, so a loop that advances by the length has to stop at
  // the size itself.
  EXPECT_EQ(u::decode("ab", 2).length, 0u);
}

TEST(Utf8, DecodeBeforeFindsTheCharacterEndingThere) {
  // Characters start at bytes 0, 1 and 3, and the stray byte sits at 7. The offset passed is where
  // a character ends, so 7 asks for the four bytes from 3 to 6.
  std::string s = "a\xC3\xA9\xF0\x9F\x98\x80\x80";
  EXPECT_EQ(u::decode_before(s, 1).value, U'a');
  EXPECT_EQ(u::decode_before(s, 3).value, 0xE9u);
  EXPECT_EQ(u::decode_before(s, 7).value, 0x1F600u);
  EXPECT_EQ(u::decode_before(s, 7).length, 4u);
  EXPECT_FALSE(u::decode_before(s, 8).valid);  // stray continuation byte
  EXPECT_EQ(u::decode_before(s, 8).length, 1u);
  EXPECT_EQ(u::decode_before(s, 0).length, 0u);
}

TEST(Utf8, ValidationReportsTheFirstBadByte) {
  EXPECT_TRUE(u::validate_utf8("plain ascii and \xC3\xA9").has_value());
  // The literal is split because a hex escape takes in every hex digit after it, and d, e and f
  // are hex digits.
  auto r = u::validate_utf8("abc\xFF" "def");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().offset, 3u);
  EXPECT_EQ(r.error().message, "invalid UTF-8 at byte 3");
  // The cut-off E2 82 becomes one U+FFFD, not two: replacement goes by ill-formed prefix, as
  // decoding does, not by byte.
  EXPECT_EQ(u::sanitize_utf8("a\xFF" "b\xE2\x82"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  // Long ASCII runs are passed by words: a bad byte anywhere in one, or a
  // sequence cut short at the end, is still found at its own offset.
  for (std::size_t at = 0; at < 24; ++at) {
    // 24 bytes are three words of 8, so the bad byte takes each position in a first, a middle and
    // a last word.
    std::string text(24, 'a');
    text[at] = '\xFF';
    auto bad = u::validate_utf8(text);
    ASSERT_FALSE(bad.has_value()) << at;
    EXPECT_EQ(bad.error().offset, at);
    // The tail starts after `at` letters, so the check for a missing third byte runs at every
    // alignment. The next line adds that byte and expects the same start to be valid.
    EXPECT_FALSE(u::is_valid_utf8(std::string(at, 'a') + "\xE2\x82"));
    EXPECT_TRUE(u::is_valid_utf8(std::string(at, 'a') + "\xE2\x82\xAC" + std::string(at, 'b')));
  }
}

TEST(Utf8, EncodeRoundTripsAndReplacesNonCharacters) {
  for (char32_t c : {U'a', char32_t(0xE9), char32_t(0x20AC), char32_t(0x1F600), char32_t(0x10FFFF)}) {
    std::string s = u::encode_utf8(c);
    EXPECT_EQ(u::decode(s, 0).value, c);
    EXPECT_EQ(u::decode(s, 0).length, s.size());
  }
  // A surrogate and a value above U+10FFFF have no UTF-8 form. Both encode as U+FFFD, so the
  // output stays valid whatever value is passed.
  EXPECT_EQ(u::encode_utf8(0xD800), "\xEF\xBF\xBD");
  EXPECT_EQ(u::encode_utf8(0x110000), "\xEF\xBF\xBD");
}

TEST(Utf16, OffsetsConvertBothWays) {
  // a (1 byte, 1 unit), é (2, 1), 😀 (4, 2), b (1, 1)
  std::string s = "a\xC3\xA9\xF0\x9F\x98\x80" "b";
  EXPECT_EQ(u::utf16_length(s), 5u);
  // Unit 99 is past the 5 units of the text and is clamped to its size, 8 bytes.
  struct Case { size_t unit, byte; } to_byte[] = {
      {0, 0}, {1, 1}, {2, 3}, {3, 7} /* inside the pair: after it */, {4, 7}, {5, 8}, {99, 8}};
  for (auto c : to_byte) EXPECT_EQ(u::utf16_to_byte(s, c.unit), c.byte) << c.unit;
  // Byte 5 lies inside the emoji, which spans bytes 3 to 7. It rounds forward to the unit after
  // the pair, 4, the same direction as the conversion to bytes.
  struct Case2 { size_t byte, unit; } to_unit[] = {{0, 0}, {1, 1}, {3, 2}, {7, 4}, {8, 5}, {5, 4}};
  for (auto c : to_unit) EXPECT_EQ(u::byte_to_utf16(s, c.byte), c.unit) << c.byte;
  EXPECT_EQ(u::from_utf16(u::to_utf16(s)), s);
  // A high surrogate with no low one after it is replaced by U+FFFD, and the b that follows is
  // kept.
  EXPECT_EQ(u::from_utf16(u"a\xD800" u"b"), "a\xEF\xBF\xBD" "b");
}

TEST(Utf16, OffsetsConvertAcrossLongAsciiStretches) {
  // ASCII stretches longer and shorter than a word of 8 bytes between
  // characters of 2, 3 and 4 bytes, at every alignment.
  const std::string s = std::string(19, 'x') + "\xC3\xA9" + std::string(8, 'y') + "\xE2\x82\xAC" + std::string(3, 'z') +
                        "\xF0\x9F\x98\x80" + std::string(17, 'w');
  // Each character's byte start and UTF-16 unit, one by one.
  std::vector<std::pair<size_t, size_t>> starts;
  // The expected offsets are counted one character at a time with decode, so a mistake in skipping
  // ASCII by words cannot also hide in the expectation.
  size_t units = 0;
  for (size_t i = 0; i < s.size(); i += u::decode(s, i).length) {
    starts.push_back({i, units});
    // Values from 0x10000 up take a surrogate pair, two units. The 56 bytes of this text come to
    // 51 units.
    units += u::decode(s, i).value >= 0x10000 ? 2 : 1;
  }
  // The end of the text is a valid offset too, so it joins the starts and is converted both ways.
  starts.push_back({s.size(), units});
  EXPECT_EQ(u::utf16_length(s), units);
  for (const auto& [byte, unit] : starts) {
    EXPECT_EQ(u::byte_to_utf16(s, byte), unit) << byte;
    EXPECT_EQ(u::utf16_to_byte(s, unit), byte) << unit;
  }
  EXPECT_EQ(u::utf16_to_byte(s, units + 5), s.size());
}

// Boundaries include 0 and the end, so empty text has the single boundary 0. Regional indicators
// pair up from the left: four of 4 bytes each give two flags, with boundaries at 0, 8 and 16.
TEST(Graphemes, BoundariesKeepClustersTogether) {
  struct Case {
    std::string text;
    std::vector<size_t> boundaries;
  } cases[] = {
      {"", {0}},
      {"ab", {0, 1, 2}},
      {"a\r\nb", {0, 1, 3, 4}},
      {"e\xCC\x81x", {0, 3, 4}},                                       // e + combining acute
      {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB!", {0, 11, 12}},  // woman technologist (ZWJ)
      {"\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", {0, 8, 16}},  // two flags
      {"\xED\x95\x9C\xEA\xB8\x80", {0, 3, 6}},                        // Hangul syllables
      {"\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", {0, 9}},                // conjoining jamo
  };
  for (const Case& c : cases) {
    EXPECT_EQ(u::grapheme_boundaries(c.text), c.boundaries) << c.text;
    // Compares each boundary with its neighbour. Writing `i + 1 < size` keeps the single boundary
    // of empty text from entering the loop.
    for (size_t i = 0; i + 1 < c.boundaries.size(); ++i) {
      EXPECT_EQ(u::next_grapheme_boundary(c.text, c.boundaries[i]), c.boundaries[i + 1]) << c.text;
      EXPECT_EQ(u::previous_grapheme_boundary(c.text, c.boundaries[i + 1]), c.boundaries[i]) << c.text;
      // from inside a cluster
      if (c.boundaries[i + 1] - c.boundaries[i] > 1) {
        // An offset inside a cluster moves out to its edges. In "a\r\nb" offset 2 lies between \r
        // and \n, so next gives 3 and previous gives 1.
        EXPECT_EQ(u::next_grapheme_boundary(c.text, c.boundaries[i] + 1), c.boundaries[i + 1]);
        EXPECT_EQ(u::previous_grapheme_boundary(c.text, c.boundaries[i + 1] - 1), c.boundaries[i]);
        EXPECT_FALSE(u::is_grapheme_boundary(c.text, c.boundaries[i] + 1)) << c.text;
      }
      EXPECT_TRUE(u::is_grapheme_boundary(c.text, c.boundaries[i]));
    }
  }
  // At either end the search stays where it is, so callers must test for the end themselves rather
  // than wait for a different value.
  EXPECT_EQ(u::next_grapheme_boundary("ab", 2), 2u);
  EXPECT_EQ(u::previous_grapheme_boundary("ab", 0), 0u);
  // Two combining marks stack on the e, so four code points count as two graphemes.
  EXPECT_EQ(u::grapheme_count("e\xCC\x81\xCC\x82" "a"), 2u);
}

TEST(Words, SegmentsAreClassified) {
  std::string s = "Hello, world 42 \xE4\xB8\xAD\xE6\x96\x87.";
  // The flag is true for letters and digits, false for spaces and punctuation. The segments cover
  // the text without gaps, and the two ideographs stay together as one word from 16 to 22.
  std::vector<u::WordSegment> expected = {
      {0, 5, true}, {5, 6, false}, {6, 7, false}, {7, 12, true}, {12, 13, false},
      {13, 15, true}, {15, 16, false}, {16, 22, true}, {22, 23, false}};
  EXPECT_EQ(u::word_segments(s), expected);
  // The word functions accept an offset inside a word: 1 lies in "Hello", which ends at 5, and 9
  // lies in "world", which starts at 7.
  EXPECT_EQ(u::next_word_boundary(s, 1), 5u);
  EXPECT_EQ(u::previous_word_boundary(s, 9), 7u);
  // An apostrophe between letters does not split the word, so the first boundary after 0 is 5.
  EXPECT_EQ(u::word_boundaries("can't stop"), (std::vector<size_t>{0, 5, 6, 10}));
}

// A break's offset is where the next line would start, so trailing spaces stay on the line before:
// "hello world" breaks at 6. The end of non-empty text is reported as well, and is mandatory only
// when the text ends in a newline. Ideographs allow a break between them without a space.
TEST(LineBreaks, OpportunitiesAndMandatoryBreaks) {
  struct Case {
    std::string text;
    std::vector<u::LineBreak> breaks;
  } cases[] = {
      {"", {}},
      {"hello world", {{6, false}, {11, false}}},
      {"a-b c", {{2, false}, {4, false}, {5, false}}},
      {"one\ntwo", {{4, true}, {7, false}}},
      {"x\xE4\xB8\xAD\xE6\x96\x87", {{1, false}, {4, false}, {7, false}}},
      {"end.\n", {{5, true}}},
  };
  for (const Case& c : cases) EXPECT_EQ(u::line_breaks(c.text), c.breaks) << c.text;
}

// Lowercasing looks at context: a sigma that ends a word becomes ς, elsewhere σ. Folding ignores
// context and gives σ in both places, so that texts compare equal wherever the letter stands. Full
// mappings can change the length, as ß does when it becomes SS.
TEST(CaseMapping, FullMappingsAndFinalSigma) {
  struct Case {
    std::string in, lower, upper, folded;
  } cases[] = {
      {"ABC def", "abc def", "ABC DEF", "abc def"},
      {"\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x82", "\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x83"},  // ΟΣ → ος / οσ
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1", "\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},  // ΣΑ → σα
      {"stra\xC3\x9F" "e", "stra\xC3\x9F" "e", "STRASSE", "strasse"},
      {"\xE1\xBA\x9E", "\xC3\x9F", "\xE1\xBA\x9E", "ss"},  // capital sharp s
      {"\xC4\xB0", "i\xCC\x87", "\xC4\xB0", "i\xCC\x87"},  // İ
  };
  for (const Case& c : cases) {
    EXPECT_EQ(u::to_lower(c.in), c.lower) << c.in;
    EXPECT_EQ(u::to_upper(c.in), c.upper) << c.in;
    EXPECT_EQ(u::fold_case(c.in), c.folded) << c.in;
  }
  // Case mapping also replaces ill-formed bytes, so its output is valid UTF-8 even when its input
  // is not.
  EXPECT_EQ(u::to_lower("A\xFF"), "a\xEF\xBF\xBD");
}

// The map has one entry for each output byte plus one for the end, which lets a match in the
// mapped text be traced back to the source. Bytes that come from one source character all carry
// the offset where it starts.
TEST(CaseMapping, MapPointsBackToTheSource) {
  struct Case {
    std::string in;
    std::string out;
    std::vector<size_t> offsets;
  } cases[] = {
      {"AbC", "abc", {0, 1, 2, 3}},
      // İ (2 bytes) → i + U+0307 (3 bytes), all from source byte 1
      {"x\xC4\xB0y", "xi\xCC\x87y", {0, 1, 1, 1, 3, 4}},
      // É → é keeps its 2 bytes
      {"\xC3\x89Z", "\xC3\xA9z", {0, 0, 2, 3}},
      // an ill-formed byte becomes U+FFFD mapped to its source byte
      {"A\xFF" "B", "a\xEF\xBF\xBD" "b", {0, 1, 1, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    u::MappedText m = u::to_lower_mapped(c.in);
    EXPECT_EQ(m.text, c.out) << c.in;
    EXPECT_EQ(m.source_offsets, c.offsets) << c.in;
  }
  // ß takes source bytes 1 and 2 and folds to two letters, both mapped to 1. The b then maps to 3
  // and the end to 4.
  u::MappedText f = u::fold_case_mapped("a\xC3\x9F" "b");
  EXPECT_EQ(f.text, "assb");
  EXPECT_EQ(f.source_offsets, (std::vector<size_t>{0, 1, 1, 3, 4}));
}

TEST(Properties, ClassifyCharacters) {
  EXPECT_TRUE(u::is_white_space(U' '));
  EXPECT_TRUE(u::is_white_space(0x3000));
  // A no-break space counts as white space although a line may not break at it.
  EXPECT_TRUE(u::is_white_space(0xA0));
  EXPECT_FALSE(u::is_white_space(0x200B));  // zero width space is not White_Space
  EXPECT_TRUE(u::is_space_separator(0x3000));
  // Tab is white space but a control character, and U+2028 is a line separator (Zl). Space
  // separators are the Zs category alone.
  EXPECT_FALSE(u::is_space_separator(U'\t'));
  EXPECT_FALSE(u::is_space_separator(0x2028));
  EXPECT_TRUE(u::is_alphabetic(0x4E2D));
  EXPECT_FALSE(u::is_alphabetic(U'1'));
  EXPECT_TRUE(u::is_numeric(0x0663));  // Arabic-Indic three (Nd)
  EXPECT_TRUE(u::is_numeric(0x2163));  // Roman numeral four (Nl)
  EXPECT_TRUE(u::is_numeric(0xBD));    // one half (No)
  EXPECT_TRUE(u::is_lowercase(0x3C3));
  EXPECT_TRUE(u::is_uppercase(0x3A3));
  EXPECT_TRUE(u::is_mark(0x301));
  EXPECT_TRUE(u::is_mark(0x903));   // Mc
  EXPECT_TRUE(u::is_mark(0x20DD));  // Me
  EXPECT_FALSE(u::is_mark(U'a'));
  // The sample mixes punctuation with currency, math and modifier symbols, in ASCII and beyond.
  // Failing values are cast to a number because C++20 deletes streaming a char32_t to a char
  // stream.
  for (char32_t c : {U'!', U'$', U'+', U'<', U'^', U'`', U'|', U'~', char32_t(0xA3), char32_t(0x2014),
                     char32_t(0x201C), char32_t(0x20AC)})
    EXPECT_TRUE(u::is_punctuation_or_symbol(c)) << static_cast<uint32_t>(c);
  for (char32_t c : {U'a', U'0', U' ', char32_t(0xE9)})
    EXPECT_FALSE(u::is_punctuation_or_symbol(c)) << static_cast<uint32_t>(c);
  EXPECT_TRUE(u::is_punctuation(U'!'));
  EXPECT_FALSE(u::is_punctuation(U'$'));
  EXPECT_TRUE(u::is_symbol(U'$'));
  EXPECT_EQ(u::general_category(U'A'), "Lu");
  EXPECT_EQ(u::general_category(0x301), "Mn");
  EXPECT_EQ(u::east_asian_width(0x4E2D), u::EastAsianWidth::Wide);
  EXPECT_EQ(u::east_asian_width(0xFF21), u::EastAsianWidth::Fullwidth);
  EXPECT_EQ(u::east_asian_width(U'a'), u::EastAsianWidth::Narrow);
  // Ambiguous characters are narrow or wide depending on the surrounding text, so they get a value
  // of their own instead of being forced into either.
  EXPECT_EQ(u::east_asian_width(0xA1), u::EastAsianWidth::Ambiguous);
  EXPECT_TRUE(u::is_wide(0x1F600));
  EXPECT_TRUE(u::is_emoji_presentation(0x1F600));
  // The heavy heart is pictographic but shown as text by default, so neither property can stand in
  // for the other.
  EXPECT_TRUE(u::is_extended_pictographic(0x2764));
  EXPECT_FALSE(u::is_emoji_presentation(0x2764));
  EXPECT_TRUE(u::is_default_ignorable(0x200D));
}

// The first strong character decides and later ones do not matter: in the row starting with "12, "
// the digits, comma and space are passed over, the Arabic settles it, and the Latin word after it
// changes nothing. Without a strong character the answer is left to right.
TEST(Properties, ParagraphDirectionFollowsTheFirstStrongCharacter) {
  struct Case {
    const char* text;
    bool rtl;
  } cases[] = {
      {"", false},
      {"Hello", false},
      {"123 ...", false},                                          // no strong character
      {"\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", true},  // Arabic (AL)
      {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", true},          // Hebrew (R)
      {"12, \xD9\x85\xD8\xB1 Hello", true},                    // digits and punctuation are not strong
      {"Hello \xD9\x85\xD8\xB1", false},
      {"\xC3\xA9t\xC3\xA9 \xD9\x85", false},                // a Latin letter beyond ASCII
      // What lies inside an isolate does not count: first strong isolate,
      // Latin inside, pop, then Arabic.
      {"\xE2\x81\xA8" "abc\xE2\x81\xA9 \xD9\x85\xD8\xB1", true},
      {"\xE2\x80\x8F!", true},  // RIGHT-TO-LEFT MARK
  };
  for (const Case& c : cases) EXPECT_EQ(u::starts_right_to_left(c.text), c.rtl) << c.text;
}

}  // namespace

namespace {

// Arbitrary bytes through every service: offsets stay inside the text,
// boundaries stay ordered, and nothing aborts.
TEST(ArbitraryBytes, EveryServiceStaysInBounds) {
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    // Takes the top byte, 0 to 255, because the low bits of such a generator repeat after short
    // periods.
    return seed >> 24;
  };
  // Mixes whole characters with fragments that may join up: E2 82 followed by 80 forms a valid
  // character, while the same fragment before a letter stays cut short.
  const std::string alphabet[] = {"a", " ", "\r", "\n", "\xCC\x81", "\xE2\x80\x8D", "\xF0\x9F\x91\xA9",
                                  "\xCE\xA3", "\xE4\xB8\xAD", "\xFF", "\x80", "\xE2\x82", "\xF0\x9F"};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    // Between 0 and 19 pieces, so empty text is tried too.
    size_t n = next() % 20;
    for (size_t i = 0; i < n; ++i)
      text += next() % 4 == 0 ? std::string(1, static_cast<char>(next())) : alphabet[next() % std::size(alphabet)];
    // Names the failing text in every message below, with unprintable bytes escaped.
    SCOPED_TRACE(::testing::PrintToString(text));
    size_t size = text.size();
    EXPECT_EQ(u::validate_utf8(text).has_value(), u::is_valid_utf8(text));
    EXPECT_TRUE(u::is_valid_utf8(u::sanitize_utf8(text)));
    auto graphemes = u::grapheme_boundaries(text);
    EXPECT_EQ(graphemes.front(), 0u);
    EXPECT_EQ(graphemes.back(), size);
    for (size_t i = 1; i < graphemes.size(); ++i) EXPECT_GT(graphemes[i], graphemes[i - 1]);
    // Tries every byte offset, also those inside a character or an ill-formed sequence, and the
    // end.
    for (size_t i = 0; i <= size; ++i) {
      size_t next_b = u::next_grapheme_boundary(text, i), prev_b = u::previous_grapheme_boundary(text, i);
      // Each step must move strictly forward until the end; otherwise a caller walking the text by
      // graphemes would loop forever.
      EXPECT_TRUE(next_b <= size && (next_b > i || i == size)) << i;
      EXPECT_TRUE(prev_b < i || i == 0) << i;
    }
    size_t end = 0;
    for (const auto& w : u::word_segments(text)) {
      // Each segment starts where the last one ended and is not empty. With the check after the
      // loop this proves that the segments cover the text exactly, and empty text has none.
      EXPECT_EQ(w.start, end);
      EXPECT_GT(w.end, w.start);
      end = w.end;
    }
    EXPECT_EQ(end, size);
    for (const auto& b : u::line_breaks(text)) EXPECT_LE(b.offset, size);
    auto lower = u::to_lower_mapped(text);
    // Stops the test here on a mismatch, since the map is only usable with one entry for each
    // output byte and one for the end.
    ASSERT_EQ(lower.source_offsets.size(), lower.text.size() + 1);
    for (size_t s : lower.source_offsets) EXPECT_LE(s, size);
    EXPECT_TRUE(u::is_valid_utf8(u::fold_case(text)));
    // Goes one unit past the length, to cover clamping as well.
    for (size_t k = 0; k <= u::utf16_length(text) + 1; ++k) EXPECT_LE(u::utf16_to_byte(text, k), size);
    // Ill-formed bytes turn into the same U+FFFD characters on the way through UTF-16 as in
    // sanitizing, so both paths must agree byte for byte.
    EXPECT_EQ(u::from_utf16(u::to_utf16(text)), u::sanitize_utf8(text));
  }
}

}  // namespace
