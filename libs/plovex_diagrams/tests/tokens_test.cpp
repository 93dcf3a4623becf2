/*
 * Checks the lowest layer of the parser: scanners that advance a cursor over UTF-8 text, readers
 * built for quotes, brackets and lists, and plain functions that turn escapes, entities and
 * numbers into values. Cursor positions count bytes, not characters. The scanner table insists
 * that a recoverable failure leaves the cursor at its start, so that an alternative can be tried
 * there, whereas some of the readers stop further on.
 */
#include <gtest/gtest.h>

#include "plovex_diagrams/tokens.h"

namespace pd = plovex_diagrams;
namespace tk = plovex_diagrams::tokens;
using tk::Cursor;

namespace {
using Scanner = tk::ScanResult (*)(Cursor&);
// One row: the scanner, its input, whether it succeeds and the exact bytes it takes. On failure
// the last field is unused.
struct ScanCase {
  const char* name;
  Scanner scan;
  std::string text;
  bool ok;
  std::string taken;
};
}  // namespace

TEST(Scanners, ClassesAndFailures) {
  // Rows come in contrasting pairs. id_chars accepts an empty run but id_token needs a character;
  // until_newline keeps the CR that until_line_break stops before; skip_whitespace halts at a form
  // feed that whitespace_or_comment takes. Some literals are split in two because a hex escape
  // would otherwise swallow the letter "a" after it.
  ScanCase cases[] = {
      {"until_slash_or_bracket", tk::until_slash_or_bracket, "ab/c", true, "ab"},
      {"id_chars", tk::id_chars, "a-b_1\xC3\xA9", true, "a-b_1"},
      {"id_chars empty", tk::id_chars, "", true, ""},
      {"id_token empty", tk::id_token, "", false, ""},
      {"id_token accent", tk::id_token, "\xC3\xA9", false, ""},
      {"name_token", tk::name_token, "\xC3\xA9t\xC3\xA9\xC2\xB2.x", true, "\xC3\xA9t\xC3\xA9\xC2\xB2"},
      {"dotted_name", tk::dotted_name, "\xD0\xB4" "a.b c", true, "\xD0\xB4" "a.b"},
      {"until_newline", tk::until_newline, "a\r\nb", true, "a\r"},
      {"until_line_break", tk::until_line_break, "a\r\nb", true, "a"},
      {"skip_to_line_end at LF", tk::skip_to_line_end, "\nx", false, ""},
      {"until_line_break at LF", tk::until_line_break, "\nx", true, ""},
      {"skip_blanks", tk::skip_blanks, " \t\r\n", true, " \t"},
      {"skip_whitespace", tk::skip_whitespace, " \t\r\n\fx", true, " \t\r\n"},
      {"until_angle_close no close", tk::until_angle_close, "abc", true, "abc"},
      {"style_value", tk::style_value, "#f00;x", true, "#f00"},
      {"digits_and_commas", tk::digits_and_commas, "0,2 x", true, "0,2"},
      {"dashes_and_dots", tk::dashes_and_dots, "-.-x", true, "-.-"},
      {"word_chars", tk::word_chars, "a_1-b", true, "a_1"},
      {"whitespace_or_comment comment", tk::whitespace_or_comment, "%% c\nX", true, "%% c"},
      {"whitespace_or_comment ff", tk::whitespace_or_comment, "\f\nX", true, "\f\n"},
      {"whitespace_or_comment fails", tk::whitespace_or_comment, "X", false, ""},
      {"identifier", tk::identifier, "_a1-b", true, "_a1"},
      {"identifier digit", tk::identifier, "1a", false, ""},
      {"repeat", tk::repeat, "  %% c\r\n\t%% d", true, "  %% c\r\n\t%% d"},
      {"repeat at letter", tk::repeat, "x", true, ""},
  };
  for (const auto& c : cases) {
    Cursor cur(c.text);
    auto r = c.scan(cur);
    EXPECT_EQ(r.has_value(), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(std::string(*r), c.taken) << c.name;
      // Nothing may be consumed beyond what is returned, so the position equals the byte length
      // taken.
      EXPECT_EQ(cur.pos, c.taken.size()) << c.name;
    } else {
      EXPECT_EQ(cur.pos, 0u) << c.name;
      EXPECT_EQ(r.error().kind, tk::FailureKind::Recoverable) << c.name;
    }
  }
}

// Literals are matched by code point: é is one character but moves the cursor by two bytes.
TEST(Scanners, LiteralsAndKeywords) {
  Cursor e("e");
  EXPECT_FALSE(tk::expect_char(e, U'\u00E9'));
  Cursor acc("\xC3\xA9x");
  EXPECT_TRUE(tk::expect_char(acc, U'\u00E9'));
  EXPECT_EQ(acc.pos, 2u);
  Cursor empty("");
  EXPECT_TRUE(tk::expect_text(empty, ""));
  Cursor cls("classDiagram-v2 x");
  // The longer keyword is given first, as the shorter is its prefix and would also match here.
  EXPECT_EQ(std::string(*tk::either_keyword(cls, "classDiagram-v2", "classDiagram")), "classDiagram-v2");
  Cursor td("TDx");
  // TD is another spelling of TB. No word end is needed, so the "x" stays unread, but lower case
  // is refused.
  EXPECT_EQ(*tk::direction_keyword(td), pd::Direction::TB);
  EXPECT_EQ(td.pos, 2u);
  Cursor lower("td");
  EXPECT_FALSE(tk::direction_keyword(lower));
  EXPECT_EQ(lower.pos, 0u);
  Cursor side("left x");
  EXPECT_EQ(*tk::either_keyword_value<int>(side, {"right", 1}, {"left", 2}), 2);
}

// A closing character counts only outside quotes and nested brackets, and it is left for the
// caller to consume.
TEST(Readers, BracketAwareQuotedAndLists) {
  Cursor a("a[b]c]x");
  EXPECT_EQ(std::string(*tk::take_until_unquoted(a, ']')), "a[b]c");
  EXPECT_EQ(a.peek(), ']');
  Cursor q("\"x]\"]");
  EXPECT_EQ(std::string(*tk::take_until_unquoted(q, ']')), "\"x]\"");
  // The parenthesis is still open when "]" comes, so that doesn't count; the scan runs to the end,
  // 2, and fails there without going back.
  Cursor open("(]");
  EXPECT_FALSE(tk::take_until_unquoted(open, ']'));
  EXPECT_EQ(open.pos, 2u);
  Cursor unclosed("\"abc");
  EXPECT_FALSE(tk::quoted_text(unclosed));
  // An unclosed quote also fails at the end of the input, after 4 bytes.
  EXPECT_EQ(unclosed.pos, 4u);
  Cursor list("a ,b,c, ");
  auto ids = tk::identifier_list(list, ',');
  ASSERT_TRUE(ids);
  EXPECT_EQ(*ids, (std::vector<std::string>{"a", "b", "c"}));
  // The comma at 6 has no name after it, so it is left unread.
  EXPECT_EQ(list.pos, 6u);
  Cursor brace("}x"), none("x");
  EXPECT_TRUE(tk::optional_closing_brace(brace));
  EXPECT_FALSE(tk::optional_closing_brace(none));
  EXPECT_EQ(none.pos, 0u);
}

TEST(TextFunctions, UnescapeMarkupAndEntities) {
  struct Case {
    std::string (*fn)(std::string_view);
    std::string in, out;
  } cases[] = {
      {tk::unescape, "\\u00e9", "\xC3\xA9"},
      {tk::unescape, "\\uD83D", "\\uD83D"},
      {tk::unescape, "\\u00", "\\u00"},
      {tk::unescape, "\\n", "\\n"},
      {tk::unescape, "\\\\u0041", "\\A"},
      {tk::decode_label_markup, "a<br>b", "a\nb"},
      {tk::decode_label_markup, "a<BR/>b", "a\nb"},
      {tk::decode_label_markup, "a<br />b", "a\nb"},
      {tk::decode_label_markup, "<b>word</b>", "word"},
      {tk::decode_label_markup, "x < y", "x < y"},
      {tk::decode_label_markup, "a<x y>b", "ab"},
      {tk::decode_label_markup, "&lt;br&gt;", "<br>"},
      {tk::decode_entities, "#quot;", "\""},
      {tk::decode_entities, "&#x41;#65;", "AA"},
      {tk::decode_entities, "&60;", "<"},
      {tk::decode_entities, "#1;", "\x01"},
      {tk::decode_entities, "&#xD800;", "&#xD800;"},
      {tk::decode_entities, "&abcdefghijkl;", "&abcdefghijkl;"},
      {tk::decode_entities, "&;", "&;"},
      {tk::latin_proxy_text, "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "MMMMMM"},
      {tk::latin_proxy_text, "caf\xC3\xA9", "cafM"},
      {tk::latin_proxy_text, "\xE4\xB8\xAD\xE6\x96\x87", "MM"},
      {tk::latin_proxy_text, "a1!\xC2\xB2\xC2\xA0", "a1!\xC2\xB2\xC2\xA0"},
      {tk::latin_proxy_text, "\xC2\xAA\xC2\xB5", "MM"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fn(c.in), c.out) << c.in;
}

TEST(TextFunctions, IndexListAndIndexByName) {
  EXPECT_EQ(tk::index_list("0,2"), (std::vector<std::uint64_t>{0, 2}));
  // Blank, signed-only and non-numeric entries are skipped, and so is 2^64, one more than the type
  // holds.
  EXPECT_EQ(tk::index_list(" 1 ,,+3,-,+,x,18446744073709551616"), (std::vector<std::uint64_t>{1, 3}));
  // For a repeated name the last position wins: "a" is at 0 and 2, and gives 2.
  auto m = pd::index_by_name({"a", "b", "a"}, 0);
  EXPECT_EQ(m["a"], 2u);
  EXPECT_EQ(m["b"], 1u);
}

// The whole string must be a finite decimal number. "1e999" is well formed but overflows, and a
// leading blank, a unit or a hex prefix is refused too.
TEST(TextFunctions, FloatsRefuseNonFinite) {
  EXPECT_EQ(tk::parse_float("+2.5e1"), 25.0);
  EXPECT_EQ(tk::parse_float("-.5"), -0.5);
  for (const char* bad : {"inf", "nan", "1e999", "", "2px", "0x10", " 1"}) EXPECT_FALSE(tk::parse_float(bad)) << bad;
}
