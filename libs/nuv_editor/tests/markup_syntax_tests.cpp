/*
 * Checks how markup text is cut into coloured runs. markup_runs fills a list of kinds and lengths,
 * which a helper turns into a short string such as "M3 T6" to compare with the expected one. Link
 * finders can be swapped by the caller, and spans_to_runs, tested on its own, turns possibly
 * overlapping spans into consecutive runs.
 */
#include <gtest/gtest.h>

#include "nuv_editor/markup_syntax.h"

using markup_syntax::ColourKind;
using markup_syntax::ColourRun;

namespace {

// Runs written as "T3 M2 ..." (Text, Marker, Code, Link, Quote and length).
std::string describe(const std::vector<ColourRun>& runs) {
  std::string out;
  for (const ColourRun& r : runs) {
    // Indexed by the numeric value of the kind's type, so the letters must stay in the order of
    // that enumeration.
    static const char kLetters[] = {'T', 'M', 'C', 'L', 'Q', 'K'};
    if (!out.empty()) out += ' ';
    out += kLetters[static_cast<int>(r.kind.type)];
    out += std::to_string(r.length);
  }
  return out;
}

std::string runs_of(std::string_view text) {
  std::vector<ColourRun> runs;
  markup_syntax::markup_runs(text, runs);
  // Lengths count bytes, and together the runs must cover the whole text, including line feeds and
  // characters that get no special colour.
  uint64_t total = 0;
  for (const ColourRun& r : runs) total += r.length;
  EXPECT_EQ(total, text.size()) << text;
  return describe(runs);
}

TEST(MarkupSyntax, LineStartsInlineMarksAndLinks) {
  struct Row {
    const char* what;
    const char* text;
    const char* runs;
  } rows[] = {
      {"heading", "### Title", "M3 T6"},
      {"indented heading without a space", "  #Word", "T2 M1 T4"},
      {"quote before a bullet", "> - item", "Q1 T7"},
      {"bullet with a ticked box", "- [x] done\n", "M1 T1 M3 T6"},
      {"ordered item with an empty box", "12. [ ] todo\n", "T4 M3 T6"},
      {"box at the end of a line with its line feed", "- [ ]\n", "M1 T1 M3 T1"},
      {"box at the end of the final line", "- [ ]", "M1 T4"},
      {"strong", "**bold**", "M2 T4 M2"},
      {"three asterisks", "***x", "M3 T1"},
      {"underscores inside words", "snake_case", "T5 M1 T4"},
      {"link", "see [text](url) end", "T4 L6 M5 T4"},
      {"brackets without a destination", "[text] more", "T11"},
      {"image keeps the exclamation mark", "![alt](a.png)", "T1 L5 M7"},
      {"backtick without a partner", "a `b", "T4"},
      {"asterisk inside inline code", "`a*b`", "C5"},
      {"strike-through", "~~gone~~", "M2 T4 M2"},
      {"three tildes", "~~~", "T3"},
      {"autolink with underscores", "<https://a.b/x_y*z>", "L19"},
      {"plain", "nothing here", "T12"},
      {"bare web address", "see www.example.com now", "T4 L15 T4"},
      {"bare address inside a destination stays Marker", "[t](https://a.com)", "L3 M15"},
      {"text after a link with a web address", "see [a](http://x.y) next", "T4 L3 M12 T5"},
  };
  for (const Row& r : rows) EXPECT_EQ(runs_of(r.text), r.runs) << r.what;
  EXPECT_EQ(runs_of(""), "");
}

TEST(MarkupSyntax, BareLinksComeFromTheFinderAndLoseToEarlierSpans) {
  markup_syntax::LinkFinders finders = markup_syntax::default_link_finders();
  finders.bare_links = [](std::string_view line) {
    markup_syntax::LinkRanges out;
    size_t at = line.find("www.");
    if (at != std::string_view::npos) out.emplace_back(at, at + 9);
    return out;
  };
  std::vector<ColourRun> runs;
  markup_syntax::markup_runs("go www.a.com [t](www.b.com)", runs, finders);
  EXPECT_EQ(describe(runs), "T3 L9 T1 L3 M11");
}

TEST(MarkupSyntax, SpansToRunsLetTheEarliestSpanWin) {
  std::vector<ColourRun> runs;
  // The region runs from 10 to 20, with Code where no span applies. By start, Link takes 11 to 13,
  // so Marker keeps only 13 to 15, and Quote is cut off at 20. The lengths 1, 2, 2, 3 and 2 add up
  // to the region's 10.
  markup_syntax::spans_to_runs(10, 20,
                               {{12, 15, ColourKind::Marker}, {11, 13, ColourKind::Link}, {18, 25, ColourKind::Quote}},
                               ColourKind::Code, runs);
  EXPECT_EQ(describe(runs), "C1 L2 M2 C3 Q2");
  // Two Token kinds are equal only if their token kinds agree too, a difference that the letters
  // of describe do not show.
  EXPECT_TRUE(ColourKind::Token(highlight::TokenKind::String) == ColourKind::Token(highlight::TokenKind::String));
  EXPECT_FALSE(ColourKind::Token(highlight::TokenKind::String) == ColourKind::Token(highlight::TokenKind::Number));
}

}  // namespace
