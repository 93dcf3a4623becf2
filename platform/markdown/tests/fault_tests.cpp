// Cases that once went wrong: block starts right after a paragraph, lone
// carriage returns, definitions before an underline, footnote corners, byte
// order marks, and the bound on what a parse produces for its input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/markdown/markdown.h"
#include "platform/markdown/tests/event_dump.h"
#include "platform/markdown/tests/range_check.h"

namespace md = platform::markdown;

namespace {

struct HtmlCase {
  const char* name;
  md::Options options;
  std::string markdown;
  std::string html;
};

TEST(MarkdownFaults, RenderLikeTheReference) {
  const std::vector<HtmlCase> kCases = {
      // A container opened on the line after a paragraph has closed it, so its
      // first line may hold indented code or any HTML block.
      {"indented code in a quote after a paragraph", md::kPlain, "a\n>     b\n",
       "<p>a</p>\n<blockquote>\n<pre><code>b\n</code></pre>\n</blockquote>\n"},
      {"indented code in a bullet item after a paragraph", md::kPlain, "a\n-     b\n",
       "<p>a</p>\n<ul>\n<li>\n<pre><code>b\n</code></pre>\n</li>\n</ul>\n"},
      {"indented code after a tab in an ordered item", md::kPlain, "a\n1.  \tb",
       "<p>a</p>\n<ol>\n<li>\n<pre><code> b\n</code></pre>\n</li>\n</ol>\n"},
      {"indented code in an item after an item's paragraph", md::kPlain, "- a\n2.     b",
       "<ul>\n<li>a</li>\n</ul>\n<ol start=\"2\">\n<li>\n<pre><code>b\n</code></pre>\n</li>\n</ol>\n"},
      {"a lone tag in a quote after a paragraph", md::kPlain, "a\n> <span>\n",
       "<p>a</p>\n<blockquote>\n<span>\n</blockquote>\n"},
      {"a lone tag in an item after a paragraph", md::kPlain, "a\n- <img src=\"x\">",
       "<p>a</p>\n<ul>\n<li>\n<img src=\"x\">\n</li>\n</ul>\n"},
      {"a lazy line still cannot start indented code", md::kPlain, "> a\n     b\n",
       "<blockquote>\n<p>a\nb</p>\n</blockquote>\n"},
      // A lone carriage return ends a line inside a paragraph too.
      {"lone CR is a soft break", md::kPlain, "a\rb\n", "<p>a\nb</p>\n"},
      {"spaces before a lone CR make a hard break", md::kPlain, "a  \rb", "<p>a<br />\nb</p>\n"},
      {"backslash before a lone CR makes a hard break", md::kPlain, "a\\\rb", "<p>a<br />\nb</p>\n"},
      {"lone CR in a list item", md::kPlain, "- a\r  b\r", "<ul>\n<li>a\nb</li>\n</ul>\n"},
      // A paragraph of definitions only is still open when its underline
      // comes: the underline stays text.
      {"dash after a definition", md::kPlain, "[a]: /u\n-\n", "<p>-</p>\n"},
      {"dashes after a definition", md::kPlain, "[a]: /u\n---\n", "<p>---</p>\n"},
      {"equals signs after a definition", md::kPlain, "[a]: /u\n===\n", "<p>===</p>\n"},
      {"an item after a definition", md::kPlain, "[a]: /u\n- b\n", "<ul>\n<li>b</li>\n</ul>\n"},
      {"a heading keeps the definitions before it", md::kPlain, "[a]: /u\nT\n-\n\n[a]\n",
       "<h2>T</h2>\n<p><a href=\"/u\">a</a></p>\n"},
      // Footnotes.
      {"a footnote reference after an exclamation mark", md::kExtended, "text![^1]\n\n[^1]: n\n",
       "<p>text!<sup class=\"footnote-reference\"><a href=\"#1\">1</a></sup></p>\n"
       "<div class=\"footnote-definition\" id=\"1\"><sup class=\"footnote-definition-label\">1</sup>\n"
       "<p>n</p>\n</div>\n"},
      {"footnote text far from its colon is a paragraph", md::kExtended, "[^1]:     text\n\nx[^1]\n",
       "<div class=\"footnote-definition\" id=\"1\"><sup class=\"footnote-definition-label\">1</sup>\n"
       "<p>text</p>\n</div>\n<p>x<sup class=\"footnote-reference\"><a href=\"#1\">1</a></sup></p>\n"},
      {"footnote anchors ignore letter case", md::kExtended, "x[^A] y[^a]\n\n[^a]: n\n",
       "<p>x<sup class=\"footnote-reference\"><a href=\"#a\">1</a></sup> y<sup class=\"footnote-reference\">"
       "<a href=\"#a\">1</a></sup></p>\n<div class=\"footnote-definition\" id=\"a\">"
       "<sup class=\"footnote-definition-label\">1</sup>\n<p>n</p>\n</div>\n"},
      // Found by the differential test: list items and task markers.
      {"a list item is no delimiter row", md::kExtended, "u|||\n- |-|-\n",
       "<p>u|||</p>\n<ul>\n<li>|-|-</li>\n</ul>\n"},
      {"a definition after a task marker", md::kExtended, "- [x] [a]:a\n",
       "<ul>\n<li><input checked=\"\" disabled=\"\" type=\"checkbox\"> </li>\n</ul>\n"},
      {"a task marker stands on the item's first line", md::kExtended, "-\n  [ ] a\n", "<ul>\n<li>[ ] a</li>\n</ul>\n"},
      {"no task marker after definitions", md::kExtended, "0. [a]:u\n   [ ] t\n",
       "<ol start=\"0\">\n<li>[ ] t</li>\n</ol>\n"},
      {"a task marker stays out of an underlined heading", md::kExtended, "- [ ] x\n  =\n",
       "<ul>\n<li><input disabled=\"\" type=\"checkbox\"> \n<h1>x</h1>\n</li>\n</ul>\n"},
      // A tab partly taken by a container leaves its other columns as spaces
      // in an HTML block, as in indented code.
      {"a tab after an ordered item in an HTML block", md::kPlain, "1. <pre>\n\t  b",
       "<ol>\n<li>\n<pre>\n   b\n</li>\n</ol>\n"},
      {"a tab after a bullet item in an HTML block", md::kPlain, "- <div>\n\t x",
       "<ul>\n<li>\n<div>\n   x\n</li>\n</ul>\n"},
      {"a tab after a quote marker in an HTML block", md::kPlain, "> <div>\n>\t x",
       "<blockquote>\n<div>\n   x\n</blockquote>\n"},
      // A blank line that an HTML block of the first five kinds takes in is
      // part of it: it does not separate two items (the list stays tight),
      // and an empty last line is a line of the block.
      {"a blank line inside an HTML block in an item", md::kPlain, "- <pre>\n\n- b\n",
       "<ul>\n<li>\n<pre>\n\n</li>\n<li>b</li>\n</ul>\n"},
      {"blank lines inside a comment in a nested item", md::kPlain, "- - <!--\n\n\n- b\n",
       "<ul>\n<li>\n<ul>\n<li>\n<!--\n\n\n</li>\n</ul>\n</li>\n<li>b</li>\n</ul>\n"},
      {"a blank line after a closed HTML block in an item", md::kPlain, "- <pre></pre>\n\n- b\n",
       "<ul>\n<li>\n<pre></pre>\n</li>\n<li>\n<p>b</p>\n</li>\n</ul>\n"},
      {"a blank line ending an HTML block of the sixth kind in an item", md::kPlain, "- <div>\n\n- b\n",
       "<ul>\n<li>\n<div>\n</li>\n<li>\n<p>b</p>\n</li>\n</ul>\n"},
      {"a last line of an item's indent only in an HTML block", md::kPlain, "- <?php\n  ",
       "<ul>\n<li>\n<?php\n\n</li>\n</ul>\n"},
      {"a last line of a quote marker only in an HTML block", md::kPlain, "> <?php\n>",
       "<blockquote>\n<?php\n\n</blockquote>\n"},
      // The names that open an HTML block of the first kind do not keep their
      // closing tags from opening one of the seventh.
      {"a closing pre tag alone on its line", md::kPlain, "</pre>\nx", "</pre>\nx\n"},
      {"closing script, style and textarea tags", md::kPlain, "</script>\n</STYLE> \n</textarea>\n",
       "</script>\n</STYLE> \n</textarea>\n"},
      // An item that begins with a blank line ends at a second blank line,
      // even one of indenting spaces or a tab.
      {"spaces after an empty bullet item", md::kPlain, "-\n  \n  foo", "<ul>\n<li></li>\n</ul>\n<p>foo</p>\n"},
      {"spaces after an empty ordered item", md::kPlain, "1.\n   \n   foo",
       "<ol>\n<li></li>\n</ol>\n<p>foo</p>\n"},
      {"a tab after an empty item", md::kPlain, "-\n\t\n  foo", "<ul>\n<li></li>\n</ul>\n<p>foo</p>\n"},
      {"an empty item's first line of text", md::kPlain, "-\n  foo\n  \n  bar",
       "<ul>\n<li>\n<p>foo</p>\n<p>bar</p>\n</li>\n</ul>\n"},
      // A byte order mark is not text.
      {"byte order mark before a heading", md::kPlain, "\xEF\xBB\xBF# Title\n", "<h1>Title</h1>\n"},
      {"byte order mark before metadata", md::kEveryExtension, "\xEF\xBB\xBF---\na: 1\n---\ntext\n",
       "<p>text</p>\n"},
      {"byte order mark alone", md::kPlain, "\xEF\xBB\xBF", ""},
      {"a byte order mark later is text", md::kPlain, "a\n\xEF\xBB\xBF# b\n", "<p>a\n\xEF\xBB\xBF# b</p>\n"},
  };
  for (const HtmlCase& c : kCases) {
    EXPECT_EQ(md::render_html(c.markdown, c.options), c.html) << c.name;
    const md::ParseResult result = md::parse(c.markdown, c.options);
    EXPECT_EQ(md::render_html(result.events), c.html) << c.name << " (from the collected events)";
    EXPECT_EQ(md::testing::check_events(c.markdown, result.events), "") << c.name;
  }
}

TEST(MarkdownFaults, ATaskMarkerBeforeAHeadingIsNotInIt) {
  EXPECT_EQ(md::testing::dump(md::parse("- [ ] x\n  =\n", md::kExtended).events),
            "<list:bullet:tight[0,12) <item[0,12) [ ][2,5) <h1[6,12) 'x'[6,7) >h >item >list");
}

TEST(MarkdownFaults, OffsetsCountTheByteOrderMark) {
  const std::string text = "\xEF\xBB\xBF# T\n";
  EXPECT_EQ(md::testing::dump(md::parse(text, md::kPlain).events), "<h1[3,7) 'T'[5,6) >h");
  const std::string lines = "a\rb";
  EXPECT_EQ(md::testing::dump(md::parse(lines, md::kPlain).events), "<p[0,3) 'a'[0,1) soft[1,2) 'b'[2,3) >p");
}

// Sources that make a parser produce much for little: a wide table header
// over many short rows, and deep nesting of every kind.
struct Generator {
  const char* name;
  std::string (*make)(std::size_t n);
};

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

const std::vector<Generator>& generators() {
  static const std::vector<Generator> kGenerators = {
      {"wide header, short rows",
       [](std::size_t n) { return repeat("|a", n) + "|\n" + repeat("|-", n) + "|\n" + repeat("b\n", n / 5); }},
      {"wide header, rows of empty cells",
       [](std::size_t n) { return repeat("|a", n) + "|\n" + repeat("|-", n) + "|\n" + repeat("|\n", n); }},
      {"many narrow tables",
       [](std::size_t n) { return repeat(repeat("|a", 40) + "|\n" + repeat("|-", 40) + "|\n" + repeat("b\n", 60) + "\n", n / 40); }},
      {"nested quotes", [](std::size_t n) { return repeat(">", n) + " a\n"; }},
      {"nested lists", [](std::size_t n) { return repeat("- ", n) + "a\n"; }},
      {"emphasis runs", [](std::size_t n) { return repeat("*a", n) + repeat("*", n) + "\n"; }},
      {"brackets", [](std::size_t n) { return repeat("[a](", n) + repeat(")", n) + "\n"; }},
      {"footnote references", [](std::size_t n) { return repeat("[^1]", n) + "\n\n[^1]: x\n"; }},
      {"reference links", [](std::size_t n) { return "[a]: /" + repeat("u", 1000) + "\n\n" + repeat("[a]", n) + "\n"; }},
  };
  return kGenerators;
}

class CountingSink final : public md::EventSink {
 public:
  void on_event(const md::Event&) override { ++count; }
  std::size_t count = 0;
};

TEST(MarkdownFaults, EventsStayProportionalToTheInput) {
  // However the input is made, a parse yields at most this many events per
  // byte of it.
  constexpr double kMaxEventsPerByte = 32;
  for (const Generator& g : generators()) {
    for (std::size_t n : {100u, 10000u}) {
      const std::string text = g.make(n);
      CountingSink sink;
      md::parse(text, md::kEveryExtension, sink);
      EXPECT_LE(static_cast<double>(sink.count), kMaxEventsPerByte * static_cast<double>(text.size()))
          << g.name << ", n = " << n << ": " << sink.count << " events for " << text.size() << " bytes";
    }
  }
}

TEST(MarkdownFaults, ATableStopsAddingEmptyCellsPastItsAllowance) {
  // Rows that fit keep the full column count; the row that would pass the
  // allowance ends the table and starts a paragraph.
  const std::string text = repeat("|a", 1000) + "|\n" + repeat("|-", 1000) + "|\n" + repeat("b\n", 100) + "\nafter\n";
  const md::ParseResult result = md::parse(text, md::kTables);
  std::size_t rows = 0, cells_in_last_row = 0, paragraphs = 0;
  for (const md::Event& e : result.events) {
    if (e.type != md::EventType::kStart) continue;
    if (e.tag == md::Tag::kTableRow) {
      ++rows;
      cells_in_last_row = 0;
    }
    if (e.tag == md::Tag::kTableCell) ++cells_in_last_row;
    if (e.tag == md::Tag::kParagraph) ++paragraphs;
  }
  EXPECT_GT(rows, 3u);
  EXPECT_LT(rows, 100u);
  EXPECT_EQ(cells_in_last_row, 1000u);
  EXPECT_EQ(paragraphs, 2u);  // the rest of the rows, and "after"
  EXPECT_EQ(md::testing::check_events(text, result.events), "");
  // A usual table with short rows is whole.
  const std::string usual = "| a | b | c |\n|---|---|---|\n" + repeat("| x |\n", 500);
  std::size_t usual_rows = 0;
  for (const md::Event& e : md::parse(usual, md::kTables).events) {
    usual_rows += e.type == md::EventType::kStart && e.tag == md::Tag::kTableRow;
  }
  EXPECT_EQ(usual_rows, 500u);
}

}  // namespace
