// HTML of the extensions: pipe tables, strikethrough, task lists and
// autolinks as the GitHub flavour writes them (single-tilde strikethrough is
// deliberately not recognised), and footnotes and math in this renderer's
// own markup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/markdown/markdown.h"

namespace md = platform::markdown;

namespace {

// One row of the case table. Rows are filled by position, so the field order matters: `markdown`
// and `html` are both strings, and swapping them in a row or here would still compile and only
// show up as failing cases.
struct HtmlCase {
  // Streamed into the failure message. All cases share one test, so this is what tells them apart
  // there; keep it distinct for each row.
  const char* name;
  // Part of the case, because the same characters give different HTML under different options:
  // dollars around a letter become a math span with `kExtended` and stay text with `kPlain`.
  md::Options options;
  // Written with C++ escapes, so `\\|` in a row reaches the parser as a backslash and a pipe. A
  // literal converted to a string stops at its first NUL, so a source holding one would need an
  // explicit length.
  std::string markdown;
  // Compared as a whole string, so line feeds, attribute order (`checked` before `disabled`) and
  // the form of entities all count.
  std::string html;
};

// Many rows pin down what must not be recognised, next to what must. Under a two-column header, `|
// bar |` gains an empty second cell and `| bar | baz | boo |` loses `boo`, while a delimiter row
// with one cell for two headers leaves the whole source a paragraph. Smart dashes depend on the
// length of the run: two hyphens give an en dash, three an em dash, four two en dashes, and five
// an em dash followed by an en dash.
TEST(MarkdownExtensions, RenderAsTheFlavourDoes) {
  // Adjacent literals are joined, which lets long HTML span several lines. The comma between
  // source and HTML therefore matters: without it both would merge into `markdown`, and `html`
  // would silently be left empty.
  const std::vector<HtmlCase> kCases = {
      {"table", md::kTablesOnly, "| foo | bar |\n| --- | --- |\n| baz | bim |\n",
       "<table>\n<thead>\n<tr>\n<th>foo</th>\n<th>bar</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>baz</td>\n"
       "<td>bim</td>\n</tr>\n</tbody>\n</table>\n"},
      {"table alignment without outer pipes", md::kTablesOnly, "| abc | defghi |\n:-: | -----------:\nbar | baz\n",
       "<table>\n<thead>\n<tr>\n<th align=\"center\">abc</th>\n<th align=\"right\">defghi</th>\n</tr>\n</thead>\n"
       "<tbody>\n<tr>\n<td align=\"center\">bar</td>\n<td align=\"right\">baz</td>\n</tr>\n</tbody>\n</table>\n"},
      {"escaped pipes, also inside code and emphasis", md::kTablesOnly,
       "| f\\|oo  |\n| ------ |\n| b `\\|` az |\n| b **\\|** im |\n",
       "<table>\n<thead>\n<tr>\n<th>f|oo</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>b <code>|</code> az</td>\n"
       "</tr>\n<tr>\n<td>b <strong>|</strong> im</td>\n</tr>\n</tbody>\n</table>\n"},
      {"a quote ends the table", md::kTablesOnly, "| abc | def |\n| --- | --- |\n| bar | baz |\n> bar\n",
       "<table>\n<thead>\n<tr>\n<th>abc</th>\n<th>def</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>bar</td>\n"
       "<td>baz</td>\n</tr>\n</tbody>\n</table>\n<blockquote>\n<p>bar</p>\n</blockquote>\n"},
      {"a plain line is a row; a blank line ends the table", md::kTablesOnly,
       "| abc | def |\n| --- | --- |\n| bar | baz |\nbar\n\nbar\n",
       "<table>\n<thead>\n<tr>\n<th>abc</th>\n<th>def</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>bar</td>\n"
       "<td>baz</td>\n</tr>\n<tr>\n<td>bar</td>\n<td></td>\n</tr>\n</tbody>\n</table>\n<p>bar</p>\n"},
      {"header and delimiter must have as many cells", md::kTablesOnly, "| abc | def |\n| --- |\n| bar |\n",
       "<p>| abc | def |\n| --- |\n| bar |</p>\n"},
      {"rows are padded and cut to the header", md::kTablesOnly,
       "| abc | def |\n| --- | --- |\n| bar |\n| bar | baz | boo |\n",
       "<table>\n<thead>\n<tr>\n<th>abc</th>\n<th>def</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>bar</td>\n"
       "<td></td>\n</tr>\n<tr>\n<td>bar</td>\n<td>baz</td>\n</tr>\n</tbody>\n</table>\n"},
      {"a table without body rows has no tbody", md::kTablesOnly, "| abc | def |\n| --- | --- |\n",
       "<table>\n<thead>\n<tr>\n<th>abc</th>\n<th>def</th>\n</tr>\n</thead>\n</table>\n"},
      {"a table ends the paragraph before its header line", md::kTablesOnly, "intro\n| a |\n| - |\n",
       "<p>intro</p>\n<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n</table>\n"},
      {"strikethrough with two tildes only", md::kExtended, "~~Hi~~ Hello, ~there~ world!\n",
       "<p><del>Hi</del> Hello, ~there~ world!</p>\n"},
      {"strikethrough does not cross paragraphs", md::kExtended, "This ~~has a\n\nnew paragraph~~.\n",
       "<p>This ~~has a</p>\n<p>new paragraph~~.</p>\n"},
      {"three tildes do not strike", md::kExtended, "This will ~~~not~~~ strike.\n",
       "<p>This will ~~~not~~~ strike.</p>\n"},
      {"task list", md::kExtended, "- [ ] foo\n- [x] bar\n",
       "<ul>\n<li><input disabled=\"\" type=\"checkbox\"> foo</li>\n"
       "<li><input checked=\"\" disabled=\"\" type=\"checkbox\"> bar</li>\n</ul>\n"},
      {"nested task list", md::kExtended, "- [x] foo\n  - [ ] bar\n  - [x] baz\n- [ ] bim\n",
       "<ul>\n<li><input checked=\"\" disabled=\"\" type=\"checkbox\"> foo\n<ul>\n"
       "<li><input disabled=\"\" type=\"checkbox\"> bar</li>\n"
       "<li><input checked=\"\" disabled=\"\" type=\"checkbox\"> baz</li>\n</ul>\n</li>\n"
       "<li><input disabled=\"\" type=\"checkbox\"> bim</li>\n</ul>\n"},
      {"angle-bracket autolinks", md::kExtended, "<https://a.b/c?d=1&e> <me@ex.com>\n",
       "<p><a href=\"https://a.b/c?d=1&amp;e\">https://a.b/c?d=1&amp;e</a> "
       "<a href=\"mailto:me@ex.com\">me@ex.com</a></p>\n"},
      {"bare web addresses stay text", md::kExtended, "www.example.com and http://x.y\n",
       "<p>www.example.com and http://x.y</p>\n"},
      {"footnotes", md::kExtended, "a[^n] b[^none]\n\n[^n]: note\n",
       "<p>a<sup class=\"footnote-reference\"><a href=\"#n\">1</a></sup> b[^none]</p>\n"
       "<div class=\"footnote-definition\" id=\"n\"><sup class=\"footnote-definition-label\">1</sup>\n"
       "<p>note</p>\n</div>\n"},
      {"math", md::kExtended, "$a<b$ and $$x$$, not $ c$ or \\$d$\n",
       "<p><span class=\"math math-inline\">a&lt;b</span> and <span class=\"math math-display\">x</span>, "
       "not $ c$ or $d$</p>\n"},
      {"math spans hide emphasis like code spans", md::kExtended, "*$a*b$*\n",
       "<p><em><span class=\"math math-inline\">a*b</span></em></p>\n"},
      {"dollars are text in plain CommonMark", md::kPlain, "$a$\n", "<p>$a$</p>\n"},
      {"heading attributes", md::kEveryExtension, "## Title {#top .big}\n",
       "<h2 id=\"top\" class=\"big\">Title</h2>\n"},
      {"wiki link", md::kEveryExtension, "[[Home|start]]\n", "<p><a href=\"Home\">start</a></p>\n"},
      {"HTML block lines are written with LF", md::kPlain, "<div>\r\na\r\n</div>\r\n", "<div>\na\n</div>\n"},
      {"superscript, subscript, quote tags", md::kEveryExtension, "x^2^ H~2~O\n\n> [!Warning]\n> w\n",
       "<p>x<sup>2</sup> H<sub>2</sub>O</p>\n<blockquote class=\"markdown-alert-warning\">\n<p>w</p>\n"
       "</blockquote>\n"},
      {"smart quotes", md::kSmartPunctuation,
       "\"Hello,\" said the spider. \"'Shelob' is my name.\"\n\nWere you alive in the 70's?\n\n"
       "'tis a '`code`' and a \"[link](url)\".\n",
       "<p>\u201cHello,\u201d said the spider. \u201c\u2018Shelob\u2019 is my name.\u201d</p>\n"
       "<p>Were you alive in the 70\u2019s?</p>\n"
       "<p>\u2019tis a \u2018<code>code</code>\u2019 and a \u201c<a href=\"url\">link</a>\u201d.</p>\n"},
      {"smart dashes and ellipses", md::kSmartPunctuation,
       "one-\ntwo--\nthree---\nfour----\nfive-----\n\n\\-- \\-\\-\\-. Ellipses...and.... \\.\\.\\.\n",
       "<p>one-\ntwo\u2013\nthree\u2014\nfour\u2013\u2013\nfive\u2014\u2013</p>\n"
       "<p>-- ---. Ellipses\u2026and\u2026. ...</p>\n"},
      {"metadata is not rendered", md::kEveryExtension, "+++\na = 1\n+++\ntext\n", "<p>text</p>\n"},
  };
  for (const HtmlCase& c : kCases) {
    // The direct path from source to HTML. `EXPECT_EQ` does not stop the test, so one run reports
    // every failing case.
    EXPECT_EQ(md::render_html(c.markdown, c.options), c.html) << c.name;
    // The result is held in a named variable so that its events, and the source in `c`, stay alive
    // until the second rendering is done.
    const md::ParseResult result = md::parse(c.markdown, c.options);
    // This overload gets no options, so whatever they decided must already be in the events. If
    // only this check fails, the two paths disagree and the expected HTML is probably right; the
    // suffix shows which one failed.
    EXPECT_EQ(md::render_html(result.events), c.html) << c.name << " (from the event vector)";
  }
}

}  // namespace
