/*
 * Pins down how errors describe their place in the input and how metadata is blanked out before
 * parsing. An error keeps the byte offset it was given and quotes a short piece of text from
 * there. Masking writes one space for each blanked byte and leaves line breaks alone, so an offset
 * found in the masked text also holds in the input.
 */
#include <gtest/gtest.h>

#include "plovex_diagrams/error.h"
#include "plovex_diagrams/source.h"

namespace pd = plovex_diagrams;
using pd::ErrorKind;
using pd::ErrorTag;
using pd::ParseError;

TEST(ParseError, SnippetIsCutAtCharacterBoundaries) {
  std::string hundred(100, 'a');
  // A snippet holds at most 40 bytes. A cut at byte 40 would split the euro sign, so the expected
  // snippet stops at 39.
  std::string straddle = std::string(39, 'a') + "\xE2\x82\xAC" + "zz";  // euro sign at bytes 39..41
  struct Case {
    std::string text;
    std::size_t start;
    std::string snippet;
  } cases[] = {
      {"abc", 3, ""},
      {"abc", 10, ""},
      {hundred, 0, std::string(40, 'a')},
      {straddle, 0, std::string(39, 'a')},
      {"x\xC3\xA9y", 2, "\xC3\xA9y"},  // start inside a two-byte character
  };
  for (const auto& c : cases) {
    auto e = ParseError::create(ErrorKind::plain(ErrorTag::UnexpectedToken), c.start, c.start, c.text);
    EXPECT_EQ(e.snippet, c.snippet) << c.text;
    // The offset stays as given even where the snippet begins elsewhere: start 2 in "x\xC3\xA9y"
    // quotes from byte 1 but is still reported as 2.
    EXPECT_EQ(e.start, c.start);
  }
}

TEST(ParseError, TextForm) {
  EXPECT_EQ(ParseError::unexpected(17, std::string(17, ' ') + "-->x").to_string(),
            "unexpected token at byte 17: \"-->x\"");
  // Offset 5 lies past the three bytes of text, so the snippet is empty and the message drops the
  // colon and quotes.
  EXPECT_EQ(ParseError::unexpected(5, "abc").to_string(), "unexpected token at byte 5");
  EXPECT_EQ(ErrorKind::unclosed_delimiter(U'{').message(), "unclosed delimiter '{'");
  EXPECT_EQ(ErrorKind::unsupported("feature x").message(), "unsupported by bundled renderer: feature x");
  EXPECT_EQ(ErrorKind::plain(ErrorTag::InvalidDirection).message(), "invalid direction (expected TB, BT, LR, RL, or TD)");
  EXPECT_EQ(ErrorKind::plain(ErrorTag::MalformedStyle).message(), "malformed style property");
}

TEST(Masking, BlanksMetadataAndKeepsOffsets) {
  struct Case {
    std::string in, out;
    bool front, acc;
  } cases[] = {
      {"graph TD\nA-->B", "graph TD\nA-->B", false, false},
      {"---\ntitle: x\n---\ngraph TD", "   \n        \n   \ngraph TD", true, false},
      {"graph TD\n%%{init: {}}%%\nA", "graph TD\n              \nA", true, false},
      {"%%{init:\n x\n}%%\ngraph", "        \n  \n   \ngraph", true, false},
      {"accDescr {\n a\n}\ngraph", "          \n  \n \ngraph", false, true},
      {"accDescr { one line }\ngraph", "                     \ngraph", false, true},
      {"  accTitle: T\ngraph", "             \ngraph", false, true},
      {"---\r\na: 1\r\n---\r\ngraph", "   \r\n    \r\n   \r\ngraph", true, false},
      {"graph TD\n---\nA", "graph TD\n---\nA", false, false},  // not at the head
      {"%% c\n---\nx: 1\n---\ngraph", "%% c\n   \n    \n   \ngraph", true, false},
  };
  for (const auto& c : cases) {
    auto m = pd::source::mask_metadata(c.in);
    ASSERT_TRUE(m) << c.in;
    EXPECT_EQ(m->text, c.out) << c.in;
    EXPECT_EQ(m->has_front_matter_or_directive, c.front) << c.in;
    EXPECT_EQ(m->has_accessibility, c.acc) << c.in;
  }
}

TEST(Masking, UnclosedBlocksFailAtTheirOpeningLine) {
  auto a = pd::source::mask_metadata("---");
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().kind, ErrorKind::unclosed_delimiter(U'-'));
  EXPECT_EQ(a.error().start, 0u);
  auto b = pd::source::mask_metadata("flowchart LR\n%%{\n");
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().kind, ErrorKind::unclosed_delimiter(U'{'));
  // "flowchart LR" and its line break take 13 bytes, so the unclosed block begins at byte 13.
  EXPECT_EQ(b.error().start, 13u);
  EXPECT_EQ(b.error().end, 13u);
  // The same kind of unclosed block gives no error here, just a flag that stays false.
  auto f = pd::source::metadata_flags("---\nx");
  EXPECT_FALSE(f.has_front_matter_or_directive);
}

TEST(Masking, LineStartError) {
  auto e = pd::source::line_start_error("ab\r\ncd\r\nef", 2);
  EXPECT_EQ(e.start, 8u);
  EXPECT_EQ(e.end, 9u);
  EXPECT_EQ(e.snippet, "ef");
  EXPECT_EQ(pd::source::line_start_error("ab\ncd", 0).start, 0u);
}
