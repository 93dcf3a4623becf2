// Text services over blocks and Markdown: inline runs, autolinks, markers,
// footnotes and field escaping, code and math regions, normalized ranges,
// block annotations, front matter and document names.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "nuv_document/code_regions.h"
#include "nuv_document/lib.h"
#include "nuv_document/serialization_ranges.h"
#include "nuv_document/source_document.h"
#include "nuv_document/state.h"
#include "block_builders.h"
#include "test_print.h"

namespace nuv_document {
namespace {

using SK = InlineStyle::Kind;

using test_blocks::block;
using test_blocks::range;

// ---- Inline runs -----------------------------------------------------------------

InlineRun plain(std::string text) {
  // The other members stay at their defaults, so comparing a run with plain("d") also proves that
  // no attribute is set on it.
  InlineRun r;
  r.text = std::move(text);
  return r;
}

// Ranges are half-open byte offsets into the text, and a new run starts wherever the set of
// attributes changes. The cases cover overlap, order, math, multi-byte characters, links and
// unusable ranges.
TEST(InlineRuns, CutsWhereAttributesChange) {
  EXPECT_EQ(inline_runs("ab", {}), std::vector<InlineRun>{plain("ab")});
  // Empty text without ranges still gives one empty run, not an empty list. With only a zero-width
  // bold range on it, the list is empty, as the image test shows.
  EXPECT_EQ(inline_runs("", {}), std::vector<InlineRun>{plain("")});

  // The edges 0, 1, 2 and 3 cut "abcd" into four runs: "a" bold, "b" bold and italic, "c" italic,
  // "d" plain.
  std::vector<StyleRange> overlap = {range(0, 2, SK::Bold), range(1, 3, SK::Italic)};
  auto runs = inline_runs("abcd", overlap);
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_TRUE(runs[0].bold && !runs[0].italic);
  EXPECT_TRUE(runs[1].bold && runs[1].italic);
  EXPECT_TRUE(!runs[2].bold && runs[2].italic);
  EXPECT_EQ(runs[3], plain("d"));
  // The order in which ranges are passed must not affect the result.
  std::vector<StyleRange> reversed(overlap.rbegin(), overlap.rend());
  EXPECT_EQ(inline_runs("abcd", reversed), runs);

  // Math sets no attribute that a run can show, so the middle run equals a plain one, yet the text
  // is still cut at 2 and 5.
  auto math = inline_runs("a x+y b", std::vector<StyleRange>{range(2, 5, InlineStyle::math(false))});
  EXPECT_EQ(math, (std::vector<InlineRun>{plain("a "), plain("x+y"), plain(" b")}));
  // Two touching formulas stay two runs although their styles are equal; merging them would make
  // one formula out of two.
  auto touching = inline_runs("xy", std::vector<StyleRange>{range(0, 1, InlineStyle::math(false)), range(1, 2, InlineStyle::math(false))});
  EXPECT_EQ(touching.size(), 2u);

  // Coverage is decided at a character's first byte ("é" is two bytes).
  auto inside = inline_runs("\xC3\xA9x", std::vector<StyleRange>{range(1, 3, SK::Bold)});
  // Bold starts at byte 1, the second byte of the first character. That character begins at byte
  // 0, outside the range, so it stays plain and whole, while "x" at byte 2 is bold.
  ASSERT_EQ(inside.size(), 2u);
  EXPECT_EQ(inside[0].text, "\xC3\xA9");
  EXPECT_FALSE(inside[0].bold);
  EXPECT_TRUE(inside[1].bold);

  // Touching links with the same target merge into one run; with different targets they stay
  // apart.
  EXPECT_EQ(inline_runs("ab", std::vector<StyleRange>{range(0, 1, InlineStyle::link("u")), range(1, 2, InlineStyle::link("u"))}).size(), 1u);
  EXPECT_EQ(inline_runs("ab", std::vector<StyleRange>{range(0, 1, InlineStyle::link("u")), range(1, 2, InlineStyle::link("v"))}).size(), 2u);
  // An empty title reads back as no title, not as an empty string.
  auto rich = inline_runs("a", std::vector<StyleRange>{range(0, 1, InlineStyle::rich_link("u", "", std::nullopt))});
  EXPECT_EQ(rich[0].link, "u");
  EXPECT_FALSE(rich[0].link_title);
  // A range whose end lies before its start is ignored and causes no cut.
  EXPECT_EQ(inline_runs("ab", std::vector<StyleRange>{range(2, 1, SK::Bold)}), std::vector<InlineRun>{plain("ab")});
}

TEST(InlineRuns, Images) {
  // Builds an image style over bytes s to e. A zero-width range is meaningful here, unlike for
  // bold: it stands for an image that covers no text.
  auto image = [](std::size_t s, std::size_t e, std::string src) {
    return range(s, e, InlineStyle::inline_image(std::move(src), "", std::nullopt));
  };
  // On empty text each image gives its own run, even the one with reversed offsets 3 to 1, so no
  // image is lost. The bold range adds nothing.
  auto empty = inline_runs("", std::vector<StyleRange>{range(0, 0, SK::Bold), image(0, 0, "a"), image(3, 1, "b")});
  ASSERT_EQ(empty.size(), 2u);
  EXPECT_EQ(empty[0].image->src, "a");
  EXPECT_EQ(empty[1].image->src, "b");
  EXPECT_TRUE(empty[1].image->alt.empty());
  EXPECT_TRUE(inline_runs("", std::vector<StyleRange>{range(0, 0, SK::Bold)}).empty());

  // The text an image covers doubles as its alternative text: bytes 4 to 7 are "pic".
  auto inline_image = inline_runs("see pic now", std::vector<StyleRange>{image(4, 7, "p")});
  ASSERT_EQ(inline_image.size(), 3u);
  EXPECT_EQ(inline_image[1].text, "pic");
  EXPECT_EQ(inline_image[1].image->alt, "pic");

  // Zero-width images at offset 0 and at the end of the text get runs of their own before and
  // after "ab".
  auto ends = inline_runs("ab", std::vector<StyleRange>{image(0, 0, "first"), image(2, 2, "last")});
  ASSERT_EQ(ends.size(), 3u);
  EXPECT_EQ(ends[0].image->src, "first");
  EXPECT_EQ(ends[1].text, "ab");
  EXPECT_EQ(ends[2].image->src, "last");

  // A zero-width image inside a run cuts it, so that the image keeps its place.
  auto middle = inline_runs("abcd", std::vector<StyleRange>{image(2, 2, "mid")});
  ASSERT_EQ(middle.size(), 3u);
  EXPECT_EQ(middle[0].text, "ab");
  EXPECT_EQ(middle[1].image->src, "mid");
  EXPECT_EQ(middle[2].text, "cd");

  // The bold range splits the image at 4 and 7. The alt of each checked piece runs from that
  // piece's start to the end of the image, so the piece at 4 has "two six" and the one at 7 has "
  // six".
  auto bold_inside = inline_runs("one two six", std::vector<StyleRange>{image(0, 11, "p"), range(4, 7, SK::Bold)});
  ASSERT_EQ(bold_inside.size(), 3u);
  EXPECT_EQ(bold_inside[1].image->alt, "two six");
  EXPECT_TRUE(bold_inside[1].bold);
  EXPECT_EQ(bold_inside[2].image->alt, " six");
}

// ---- Autolinks -------------------------------------------------------------------

TEST(Autolinks, FindsWebAddressesSchemeLinksAndEmail) {
  struct Case {
    std::string text;
    std::vector<Autolink> expected;
  };
  // Trailing punctuation, an unmatched ")" and a trailing entity such as "&amp;" are cut off,
  // while balanced parentheses and "&;" stay. A host needs a dot and no underscore in its last two
  // labels, so "a.b_c.com" fails and "a_b.c.com" passes. Schemes match in lower case only. An
  // email address may not end in a hyphen, and a bare "/" after an xmpp address is dropped.
  const std::vector<Case> cases = {
      {"Visit www.example.com.", {{"http://www.example.com", {6, 21}}}},
      {"xhttps://a.com", {}},
      {"(see https://a.com/x)", {{"https://a.com/x", {5, 20}}}},
      {"https://a.com/f(x)y", {{"https://a.com/f(x)y", {0, 19}}}},
      {"https://a.com/x&amp;", {{"https://a.com/x", {0, 15}}}},
      {"https://a.com/x&;", {{"https://a.com/x&;", {0, 17}}}},
      {"http://localhost", {}},
      {"http://a.b_c.com http://a_b.c.com", {{"http://a_b.c.com", {17, 33}}}},
      {"HTTPS://A.COM", {}},
      {"https://a.com/p<q", {{"https://a.com/p", {0, 15}}}},
      {"mailto:me@x.org", {{"mailto:me@x.org", {0, 15}}}},
      {"xmpp:me@x.org/home and xmpp:me@x.org/", {{"xmpp:me@x.org/home", {0, 18}}, {"xmpp:me@x.org", {23, 36}}}},
      {"Mail me@x.org.", {{"mailto:me@x.org", {5, 13}}}},
      {"me@x-.org me@x.org- a@b-c.d.org", {{"mailto:me@x-.org", {0, 9}}, {"mailto:a@b-c.d.org", {20, 31}}}},
      {"me@localhost", {}},
      {"http://user@host.com", {{"mailto:user@host.com", {7, 20}}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto found = find_autolinks(c.text);
    // The count must stop the test when it differs, because the loop below uses the same index for
    // both lists.
    ASSERT_EQ(found.size(), c.expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].url, c.expected[i].url);
      EXPECT_EQ(found[i].range, c.expected[i].range);
    }
  }
  EXPECT_EQ(match_email_address("a.b@c.de!", 0), 8u);
  EXPECT_FALSE(match_email_address("@c.de", 0));
}

// ---- Markers -----------------------------------------------------------------------

TEST(Markers, CodeFencesLinksAndImages) {
  // Treats the whole text as one code span and returns its opening or closing marker.
  auto code = [](std::string text, bool opening) {
    return inline_markup_marker(InlineStyle::of(SK::Code), text, 0, text.size(), opening);
  };
  // The fence is one backtick longer than the run inside the text, so that run can't close the
  // span: one inside gives two, two give three.
  EXPECT_EQ(code("a`b", true), "``");
  EXPECT_EQ(code("a``b", true), "```");
  // A backtick at the edge of the text would merge with the fence, so a space separates them. The
  // padding goes on both sides, though only the start needs it here, because Markdown strips such
  // spaces in pairs.
  EXPECT_EQ(code("`a", true), "`` ");
  EXPECT_EQ(code("`a", false), " ``");
  EXPECT_EQ(code(" a", true), "` ");
  EXPECT_EQ(code("a b", true), "`");
  // Text of blanks alone gets no padding, since Markdown strips nothing from a code span that
  // holds only spaces.
  EXPECT_EQ(code("   ", true), "`");
  EXPECT_EQ(code("", false), "`");

  // The closing marker depends on the link text as well as on the stored form: with "a_b" the
  // shortcut is written out with its label, with "ab" the bare bracket is enough. A collapsed
  // image keeps its "[]" even with "a_b".
  auto shortcut = InlineStyle::rich_link("/u", "", ReferenceLink{"L", "l", ReferenceLinkForm::Shortcut});
  EXPECT_EQ(inline_markup_marker(shortcut, "a_b", 0, 3, false), "][L]");
  EXPECT_EQ(inline_markup_marker(shortcut, "ab", 0, 2, false), "]");
  auto collapsed_image = InlineStyle::inline_image("p", "", ReferenceLink{"L", "l", ReferenceLinkForm::Collapsed});
  EXPECT_EQ(inline_markup_marker(collapsed_image, "a_b", 0, 3, false), "][]");
  // Quotes and backslashes in a title are escaped so that they can't end the quoted title early;
  // with an empty title the quotes are left out.
  EXPECT_EQ(inline_markup_marker(InlineStyle::rich_link("u", "a\"b\\", std::nullopt), "x", 0, 1, false),
            "](u \"a\\\"b\\\\\")");
  EXPECT_EQ(inline_markup_marker(InlineStyle::inline_image("u", "", std::nullopt), "x", 0, 1, false), "](u)");
  EXPECT_EQ(inline_markup_marker(InlineStyle::autolink("u"), "x", 0, 1, true), "<");
  // The text of a math range already contains its dollar signs, so it needs no marker.
  EXPECT_EQ(inline_markup_marker(InlineStyle::math(true), "x", 0, 1, true), "");

  // A blank forces the angle-bracket form, where "<", ">" and "\" are escaped. The bare form
  // escapes parentheses instead, and an empty destination must be written "<>".
  EXPECT_EQ(link_destination_markup("a b"), "<a b>");
  EXPECT_EQ(link_destination_markup("a(b)"), "a\\(b\\)");
  EXPECT_EQ(link_destination_markup(""), "<>");
  EXPECT_EQ(link_destination_markup("a<b> c\\"), "<a\\<b\\> c\\\\>");
}

// ---- Footnotes and text functions ------------------------------------------------

TEST(Footnotes, NumberingFollowsFirstUse) {
  // Labels are compared in this form: outer blanks removed, inner blanks and tabs joined into one
  // space, letters lowered, also beyond ASCII. A label of blanks alone becomes empty.
  EXPECT_EQ(normalize_label("  Note\t One "), "note one");
  EXPECT_EQ(normalize_label(" \t"), "");
  EXPECT_EQ(normalize_label("\xC3\x84 B"), "\xC3\xA4 b");

  auto ref = [](std::size_t s, std::string label) { return range(s, s + 1, InlineStyle::footnote_reference(label)); };
  // Covers a definition that cites another footnote, two definitions whose labels differ only in
  // case, a reference with no definition, and a definition that comes after its use.
  std::vector<BlockData> blocks = {
      block(BlockType::paragraph(), "bxbx", {ref(0, "b"), ref(1, "A")}),
      block(BlockType::footnote_definition("A"), "first a", {ref(0, "b")}),
      block(BlockType::footnote_definition("a"), "second a"),
      block(BlockType::paragraph(), "cc", {ref(0, "c")}),
      block(BlockType::footnote_definition("B"), "b"),
  };
  // There is one entry per reference, in block order. "b" is met first and gets 1, "A" gets 2, and
  // the second use of "b" inside block 1 gets 1 again. For "A" the first of the two definitions,
  // block 1, wins. "c" is listed without a number.
  auto numbers = number_footnotes(blocks);
  ASSERT_EQ(numbers.size(), 4u);
  EXPECT_EQ(numbers[0].number, 1u);
  EXPECT_EQ(numbers[0].definition_block, 4u);
  EXPECT_EQ(numbers[0].label, "b");
  EXPECT_EQ(numbers[1].number, 2u);
  EXPECT_EQ(numbers[1].definition_block, 1u);
  EXPECT_EQ(numbers[2].number, 1u);
  EXPECT_EQ(numbers[2].block, 1u);
  EXPECT_FALSE(numbers[3].number);
  EXPECT_FALSE(numbers[3].definition_block);
  EXPECT_EQ(numbers[3].range, (TextRange{0, 1}));
}

TEST(TextFunctions, SymbolsBreakTagsAndFieldEscapes) {
  // The warning sign becomes "!" only when the variation selector FE0F follows it; the bare sign
  // is left as it is.
  EXPECT_EQ(plain_status_symbols("\u2705 ok \u26A0\uFE0F \u26A0 \u274C \U0001F680"), "\u2713 ok ! \u26A0 \u2715 \u2197");
  EXPECT_EQ(plain_status_symbols("plain"), "plain");
  for (auto [html, expected] : std::vector<std::pair<std::string, bool>>{
           {" <BR/> ", true}, {"<br>", true}, {"<br />", true}, {"<br>x", false}, {"<br  />", false}}) {
    // Blanks around the tag and letter case don't matter, but only a single blank may stand before
    // the slash, and no other text may follow.
    EXPECT_EQ(is_html_break_tag(html), expected) << html;
  }
  // Only known escapes are decoded: "\n" becomes a line break, while "\t" and a lone backslash at
  // the end are kept as written.
  EXPECT_EQ(unescape_field("a\\nb\\tc\\"), "a\nb\\tc\\");
  std::string raw = "x|y\nz\\w\r";
  // The backslash is escaped too; otherwise a literal backslash followed by "n" would come back as
  // a line break and the round trip would fail.
  EXPECT_EQ(escape_field(raw), "x\\|y\\nz\\\\w\\r");
  EXPECT_EQ(unescape_field(escape_field(raw)), raw);
}

// ---- Math regions ------------------------------------------------------------------

TEST(MathRegions, AcceptanceRules) {
  struct Case {
    std::string source;
    bool display;
    bool accepted;
  };
  // Inline math needs a non-blank character inside each dollar, no line break, no digit after the
  // closing dollar and no dollar before the opening one. Display math needs each "$$" alone on its
  // line, indented by at most three spaces.
  const std::vector<Case> cases = {
      {"$x$", false, true},       {"$ x$", false, false},           {"$x $", false, false},
      {"$x$5", false, false},     {"$$x$", false, false},           {"$a\nb$", false, false},
      {"$   $", false, false},    {"$$x$$", true, false},           {"$$\nx\n$$", true, true},
      {"   $$\nx\n   $$", true, true}, {"    $$\nx\n$$", true, false}, {"$$ t\nx\n$$", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::size_t start = c.source.find('$');
    std::size_t end = c.source.rfind('$') + 1;
    if (c.source == "$x$5") end = 3;
    // The span passed here is "$x$", which is fine by itself. It is refused for the dollar in
    // front of it, so the function needs the whole source and not just the span.
    if (c.source == "$$x$") start = 1;
    auto span = math_regions::recognize_math_span(c.source, start, end, "x", c.display);
    EXPECT_EQ(span.has_value(), c.accepted);
  }
  auto span = math_regions::recognize_math_span("a $x$ b", 2, 5, "x", false);
  ASSERT_TRUE(span);
  // The inner range leaves out the dollars: the span is 2 to 5, its content 3 to 4.
  EXPECT_EQ(span->inner, (TextRange{3, 4}));

  // A style other than math gives no source, and neither does "$$", which holds no expression
  // between its delimiters.
  EXPECT_FALSE(math_span_source(range(0, 2, SK::Bold), "ab"));
  EXPECT_FALSE(math_span_source(range(0, 2, InlineStyle::math(true)), "$$"));
  auto tex = math_span_source(range(2, 7, InlineStyle::math(false)), "a $x+1$");
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex->tex, "x+1");

  std::vector<BlockData> blocks = {
      block(BlockType::paragraph(), "$x$", {range(0, 3, InlineStyle::math(false))}),
      block(BlockType::paragraph(), "a $x$", {range(2, 5, InlineStyle::math(false))}),
      block(BlockType::paragraph(), "$$\nx\n$$", {range(0, 7, InlineStyle::math(true))}),
  };
  // Spans are collected as pairs of source and display flag without duplicates, so "$x$" in two
  // blocks counts once and three blocks give two pairs.
  auto pairs = math_regions::collect_math_spans(blocks);
  EXPECT_EQ(pairs.size(), 2u);
  EXPECT_TRUE(pairs.count({"$x$", false}));
}

// ---- Code regions --------------------------------------------------------------------

TEST(CodeRegions, ListsBlocksWithSegmentsAndFences) {
  // Holds an indented block, an empty fenced block and a fenced block inside a quote, to be found
  // in that order.
  std::string source = "    indented\n\n```\n```\n\n> ```py\n> a\n> b\n> ```\n";
  auto regions = code_regions::fenced_code_regions(source, true);
  ASSERT_EQ(regions.size(), 3u);
  // No info at all marks an indented block, while a fence without a language has an empty info
  // string. Callers can tell the two apart by this.
  EXPECT_FALSE(regions[0].info);
  EXPECT_TRUE(regions[0].fence_ranges.empty());
  EXPECT_EQ(regions[1].info, "");
  ASSERT_EQ(regions[1].fence_ranges.size(), 2u);
  // With no code in between, the two fence ranges touch, so the line break after the opening fence
  // isn't left uncovered.
  EXPECT_EQ(regions[1].fence_ranges[1].start, regions[1].fence_ranges[0].end);
  EXPECT_EQ(regions[2].code, "a\nb\n");
  // The quote prefix is not part of the code, so it breaks the source into one segment per line,
  // and the second starts at "b", after its "> ".
  ASSERT_EQ(regions[2].segments.size(), 2u);
  EXPECT_EQ(source.substr(regions[2].segments[1].source_start, 2), "b\n");

  // Each segment is its code verbatim in the source, and together they hold
  // all of it: lines that follow on from each other in the source make one.
  struct Case {
    std::string source;
    std::size_t segments;
  };
  // Indentation or a prefix that is stripped from each line forces a new segment per line. The two
  // blanks before "second" belong to the code, so that block remains one segment.
  for (const Case& c : std::vector<Case>{{"```\nx\ny\nz\n```\n", 1},
                                         {"~~~py\nfirst line\n\n  second\n~~~\n", 1},
                                         {"  ```\n  a\n  b\n  ```\n", 2},
                                         {"- ```\n  a\n  b\n  ```\n", 2},
                                         {"    a\n    b\n", 2},
                                         {"> ```\n> a\n> b\n> c\n> ```\n", 3}}) {
    auto found = code_regions::fenced_code_regions(c.source, true);
    ASSERT_EQ(found.size(), 1u) << c.source;
    const code_regions::FencedCodeRegion& r = found[0];
    ASSERT_EQ(r.segments.size(), c.segments) << c.source;
    std::string joined;
    for (const code_regions::CodeSegment& seg : r.segments) {
      // A segment must start where the previous one ended, so the segments cover the code in
      // order, without gaps or overlaps.
      EXPECT_EQ(seg.code_start, joined.size()) << c.source;
      joined += c.source.substr(seg.source_start, seg.source_end - seg.source_start);
      EXPECT_EQ(r.code.substr(seg.code_start, seg.code_end - seg.code_start), joined.substr(seg.code_start))
          << c.source;
    }
    EXPECT_EQ(joined, r.code) << c.source;
  }

  std::string front = "---\nkey: value123\n---\n";
  ASSERT_EQ(front.size(), 22u);
  auto shifted = code_regions::fenced_code_regions(front + "```\nx\n```\n", false);
  ASSERT_EQ(shifted.size(), 1u);
  EXPECT_EQ(shifted[0].range.start, 22u);
}

TEST(CodeRegions, ChangeLanguage) {
  std::string source = "text\n\n```sql {.numbered}\nselect 1;\n```\n\n~~~\nx\n~~~\n";
  std::size_t start = source.find("```");
  // The edit replaces only the word "sql", so the attributes after it in the info string are kept.
  auto change = code_regions::change_code_language(source, start, "json", true);
  ASSERT_TRUE(change);
  EXPECT_EQ(source.substr(change->range.start, change->range.end - change->range.start), "sql");
  EXPECT_EQ(change->text, "json");
  std::size_t tilde = source.find("~~~");
  auto tilde_change = code_regions::change_code_language(source, tilde, "rust", true);
  ASSERT_TRUE(tilde_change);
  // A fence without a language gives an empty range right after the three tildes, which makes the
  // edit a pure insertion.
  EXPECT_EQ(tilde_change->range.start, tilde + 3);
  EXPECT_EQ(tilde_change->range.end, tilde + 3);
  // A name with a blank, a backtick or a control character is refused, and so is "Mermaid".
  for (std::string refused : {"c sharp", "a`b", "Mermaid", "a\x01"}) {
    EXPECT_FALSE(code_regions::change_code_language(source, start, refused, true)) << refused;
  }
  // The offset must be the exact start of a code block; one byte further on finds nothing.
  EXPECT_FALSE(code_regions::change_code_language(source, start + 1, "json", true));
}

// ---- Normalized ranges ------------------------------------------------------------------

TEST(SerializationRanges, SortJoinDropAndTrim) {
  using serialization_ranges::normalized_ranges;
  struct Case {
    const char* name;
    std::string text;
    std::vector<StyleRange> ranges;
    std::vector<StyleRange> expected;
  };
  // Touching ranges of one style are joined after sorting, so 3 to 5 and 0 to 3 become 0 to 5, but
  // code spans stay separate. Blanks at the edges are trimmed, except for links; a range of blanks
  // alone shrinks to an empty one at its end, 3 to 3. Ranges that are reversed, end inside a
  // character or pass the end of the text are dropped, not clamped.
  const std::vector<Case> cases = {
      {"join", "abcde", {range(3, 5, SK::Bold), range(0, 3, SK::Bold)}, {range(0, 5, SK::Bold)}},
      {"gap", "abcdef", {range(0, 3, SK::Bold), range(4, 6, SK::Bold)}, {range(0, 3, SK::Bold), range(4, 6, SK::Bold)}},
      {"other between", "abcdefg",
       {range(0, 3, SK::Bold), range(3, 5, SK::Italic), range(5, 7, SK::Bold)},
       {range(0, 3, SK::Bold), range(3, 5, SK::Italic), range(5, 7, SK::Bold)}},
      {"code not joined", "abcd", {range(0, 2, SK::Code), range(2, 4, SK::Code)}, {range(0, 2, SK::Code), range(2, 4, SK::Code)}},
      {"trim", " ab ", {range(0, 4, SK::Italic)}, {range(1, 3, SK::Italic)}},
      {"only blanks", "   ", {range(0, 3, SK::Italic)}, {range(3, 3, SK::Italic)}},
      {"inside a character", "\xC3\xA9", {range(0, 1, SK::Bold)}, {}},
      {"beyond the text", "ab", {range(0, 3, SK::Bold)}, {}},
      {"reversed", "ab", {range(2, 1, SK::Bold)}, {}},
      {"link keeps blanks", "a  ", {range(0, 3, InlineStyle::link("u"))}, {range(0, 3, InlineStyle::link("u"))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(normalized_ranges(c.text, c.ranges), c.expected);
  }
}

// ---- Block annotations and plain copies ---------------------------------------------------

TEST(BlockAnnotations, ReadAndWrite) {
  // The part before the first bar carries the alignment and options, the part after it is Markdown
  // that decides the block type and text.
  auto centered = parse_block_annotation("nuv-block:center|Hello");
  ASSERT_TRUE(centered);
  EXPECT_EQ(centered->text, "Hello");
  EXPECT_EQ(centered->alignment, BlockAlignment::Center);
  auto item = parse_block_annotation("nuv-block:left;indent=2|- item");
  ASSERT_TRUE(item);
  // The list kind comes from the "- " in the text, the depth from the indent option.
  EXPECT_EQ(item->block_type, BlockType::bullet_list(2));
  // The deepest indent a block holds reads back; one more is no annotation.
  auto deepest = parse_block_annotation("nuv-block:left;indent=4294967295|- item");
  // 4294967295 is the largest unsigned 32-bit value; 4294967296 in the refused list below would
  // overflow it.
  ASSERT_TRUE(deepest);
  EXPECT_EQ(deepest->block_type, BlockType::bullet_list(4294967295u));
  EXPECT_EQ(parse_block_annotation(write_block_annotation(*deepest)), deepest);
  // Nothing after the bar is a valid empty paragraph, but the bar itself is required:
  // "nuv-block:center" is refused.
  auto empty = parse_block_annotation("nuv-block:right|");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->block_type.kind, BlockType::Kind::Paragraph);
  EXPECT_EQ(empty->alignment, BlockAlignment::Right);
  // An indent is refused on a paragraph, even when it is 0. Text that holds two blocks or front
  // matter is refused as well, since an annotation describes exactly one block.
  for (std::string absent : {"nuv-block:left;indent=2|Hello", "nuv-block:left;indent=-1|- item",
                             "nuv-block:left;indent=4294967296|- item", "nuv-block:middle|Hello",
                             "nuv-block:center", "nuv-block:left|a\n\nb", "nuv-block:right;indent=0|", "Nuv-block:left|x",
                             "nuv-block:left|---\na: 1\n---\nx"}) {
    EXPECT_FALSE(parse_block_annotation(absent)) << absent;
  }
  BlockData task = block(BlockType::task_list(3, std::nullopt, true), "do it", {range(3, 5, SK::Italic)});
  task.alignment = BlockAlignment::Right;
  std::string written = write_block_annotation(task);
  // Bytes 3 to 5 of "do it" are italic, hence "*it*". The indent is written as an option and not
  // as leading spaces.
  EXPECT_EQ(written, "nuv-block:right;indent=3|* [x] do *it*\n\n");
  EXPECT_EQ(parse_block_annotation(written), task);
}

TEST(PlainCopies, StripAlignmentComments) {
  std::string plain = "# T\n\ntext\n";
  EXPECT_EQ(strip_alignment_comments(plain), plain);
  // The comment line goes away before a heading or a paragraph but stays before a list item.
  std::string rich = "<!-- nuv:align=center -->\n# T\n\n<!-- nuv:align=right -->\ntext\n\n<!-- nuv:align=center -->\n- item\n";
  EXPECT_EQ(strip_alignment_comments(rich), "# T\n\ntext\n\n<!-- nuv:align=center -->\n- item\n");
}

// ---- Front matter ---------------------------------------------------------------------------

TEST(FrontMatterReading, RecognitionAndKeys) {
  auto split = split_front_matter("---\na: 1\n---\nBody");
  ASSERT_TRUE(split.front_matter);
  EXPECT_EQ(split.front_matter->fields, (std::vector<FrontMatterField>{{"a", "1"}}));
  EXPECT_EQ(split.body, "Body");
  // The opening line must be exactly three dashes at the very start, and a closing line must
  // exist. Otherwise the whole input comes back as the body, so nothing is lost.
  for (std::string none : {"--- \na: 1\n---\n", "----\na: 1\n---\n", "\n---\na: 1\n---\n", "---\na: 1\n", "---\n"}) {
    auto s = split_front_matter(none);
    EXPECT_FALSE(s.front_matter) << none;
    EXPECT_EQ(s.body, none);
  }
  // A byte-order mark may precede the block; CRLF lines and blank lines are read.
  std::string bom = "\xEF\xBB\xBF---\r\n\r\nk: \"v\"\r\n---\r\nBody";
  auto with_bom = split_front_matter(bom);
  ASSERT_TRUE(with_bom.front_matter);
  EXPECT_EQ(with_bom.front_matter->fields, (std::vector<FrontMatterField>{{"k", "v"}}));
  EXPECT_EQ(with_bom.body, "Body");
  auto range = source_document::front_matter_range(bom);
  ASSERT_TRUE(range);
  // Three bytes of the byte-order mark plus five for "---" and CRLF make 8, so offsets count from
  // the start of the file, mark included.
  EXPECT_EQ(range->content_start, 8u);
  EXPECT_EQ(source_document::front_matter_text("---\nx: 1\n---\n"), "x: 1\n");

  // What a reader is shown: the review data the program keeps is left out,
  // and a block with nothing else shows nothing.
  struct Shown {
    std::string text;
    std::optional<std::string> shown;
  };
  // Keys are compared whole and without surrounding blanks: " comment " is hidden, while
  // "revisions" is shown. Lines that are shown keep their own line endings.
  const Shown shown_cases[] = {
      {"# No front matter\n", std::nullopt},
      {"---\n---\nBody\n", std::nullopt},
      {"---\n\n \n---\nBody\n", std::nullopt},
      {"---\nrevision_v2: 0|inserted|t|\r\n comment : 1|Ann|x\nrevision: 2|deleted|y\n---\n", std::nullopt},
      {"---\ntitle: Notes\nrevision_v2: 0|inserted|t|\nrevisions: 2\n---\n", "title: Notes\nrevisions: 2\n"},
      {"---\r\nfont_family: Serif\r\ncomment: 1|Ann|x\r\n---\r\n", "font_family: Serif\r\n"},
  };
  for (const Shown& c : shown_cases) EXPECT_EQ(source_document::shown_front_matter_text(c.text), c.shown) << c.text;

  // Mixes valid lines with malformed ones. A bad comment or revision line is dropped by itself,
  // without ending up in the plain fields or spoiling the rest of the block.
  std::string text =
      "---\n"
      "comment: 1|Ann|Nice\\|work\n"
      "comment: -1|Ann|x\n"
      "comment: 2|Ann\n"
      "comment: 3| |x\n"
      "revision: 4|deleted|old\\ntext\n"
      "revision: 5|removed|x\n"
      "revision_v2: 6|modified|t\n"
      "revision_v2: +7|inserted|t|\n"
      "revision_v2: 8|inserted|t|e\n"
      "font_family:\n"
      "font_family: \"A \\\"B\\\" \\\\ C\"\n"
      "base_font_size: 12.5\n"
      "no colon here\n"
      ": empty key\n"
      "style_snapshot: {\"x\": 1}\n"
      "---\n";
  auto fm = split_front_matter(text).front_matter;
  ASSERT_TRUE(fm);
  // Only the first comment survives, with its escaped bar decoded; the others have a negative
  // number, a missing part or a blank author.
  EXPECT_EQ(fm->comments, (std::vector<FrontMatterComment>{{"Ann", "Nice|work", 1}}));
  // The older key has no last part, so it reads as nullopt, as does an empty last part in the
  // newer key. "+7" is accepted as 7, but entry 6 lacks its last part and is dropped.
  EXPECT_EQ(fm->revisions, (std::vector<FrontMatterRevision>{{"old\ntext", std::nullopt, 4, RevisionKind::Deleted},
                                                              {"t", std::nullopt, 7, RevisionKind::Inserted},
                                                              {"t", "e", 8, RevisionKind::Inserted}}));
  // An empty font_family is kept as an ordinary field, whereas the later quoted one sets the font.
  // Lines without a colon or with an empty key disappear.
  EXPECT_EQ(fm->fields, (std::vector<FrontMatterField>{{"font_family", ""}, {"style_snapshot", "{\"x\": 1}"}}));
  EXPECT_EQ(fm->font_family, "A \"B\" \\ C");
  EXPECT_EQ(fm->base_font_size, 12.5f);
  // A later unusable value clears the earlier 9 rather than leaving it in force. "inf" and "NaN"
  // are refused along with text that is no number.
  for (std::string size : {"inf", "NaN", "big"}) {
    auto s = split_front_matter("---\nbase_font_size: 9\nbase_font_size: " + size + "\n---\n").front_matter;
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->base_font_size) << size;
  }
}

// ---- Document names and the change test ---------------------------------------------------

TEST(DocumentNames, NativePathsUntitledNamesAndSaveNames) {
  // Only the end of the path counts, in any letter case, so a further ".bak" makes the path
  // foreign.
  for (auto [path, expected] : std::vector<std::pair<std::string, bool>>{
           {"C:\\docs\\Notes.NUV.MD", true}, {"x.nuvpack", true}, {"a/b.mdpack", true}, {"notes.md", false},
           {"x.nuv.md.bak", false}, {"dir/..", false}, {"", false}}) {
    EXPECT_EQ(is_native_document_path(path), expected) << path;
  }
  // Outer blanks are ignored and an empty name counts as untitled, but letter case matters here:
  // "Untitled.md" is a real name.
  for (auto [name, expected] : std::vector<std::pair<std::string, bool>>{
           {"  untitled.md ", true}, {"", true}, {"untitled.nuv.md", true}, {"Untitled.md", false}}) {
    EXPECT_EQ(state::is_untitled_document_name(name), expected) << name;
  }
  struct Case {
    std::string name;
    bool rich;
    std::string expected;
  };
  // The directory is dropped and the ending is put in lower case while the stem keeps its case. A
  // plain save turns "untitled.nuv.md" into "untitled.md", yet leaves a named "notes.nuv.md"
  // alone.
  for (const Case& c : std::vector<Case>{{"  ", true, "untitled.nuv.md"},
                                         {"untitled.nuv.md", false, "untitled.md"},
                                         {"C:\\docs\\Report.NUV.MD", true, "Report.nuv.md"},
                                         {"notes.md", true, "notes.nuv.md"},
                                         {"notes", false, "notes.md"},
                                         {"notes.markdown", false, "notes.markdown"},
                                         {"notes.nuv.md", false, "notes.nuv.md"}}) {
    EXPECT_EQ(state::save_file_name(c.name, c.rich), c.expected) << c.name;
  }
}

TEST(DocumentNames, ChangeTest) {
  // One default block stands for an empty document, which without a name doesn't count as changed.
  std::vector<BlockData> empty = {BlockData{}};
  std::vector<BlockData> typed = {block(BlockType::paragraph(), "x")};
  EXPECT_FALSE(state::document_differs_from_saved("", "\n\n", empty, std::nullopt));
  EXPECT_TRUE(state::document_differs_from_saved("untitled.md", "x\n\n", typed, std::nullopt));
  // When saved text is given, it alone decides by exact comparison. Without it, the named file on
  // disk is compared, as below.
  EXPECT_FALSE(state::document_differs_from_saved("any", "a", typed, std::string("a")));
  EXPECT_TRUE(state::document_differs_from_saved("any", "a", typed, std::string("b")));

  std::string path = ::testing::TempDir() + "nuv_document_change_test.md";
  {
    // Binary mode keeps "\n" from becoming CRLF on Windows, which would break the exact
    // comparison. The stream closes at the end of this scope, so the text is on disk before it is
    // read.
    std::ofstream out(path, std::ios::binary);
    out << "x\n\n";
  }
  // Blanks around the path are ignored, but in the text a single line break more or less is a
  // change.
  EXPECT_FALSE(state::document_differs_from_saved(" " + path + " ", "x\n\n", typed, std::nullopt));
  EXPECT_TRUE(state::document_differs_from_saved(path, "x\n", typed, std::nullopt));
  EXPECT_TRUE(state::document_differs_from_saved(path, "x\n\n\n", typed, std::nullopt));
  std::remove(path.c_str());
  // With the file gone there is nothing to match, so the document counts as changed.
  EXPECT_TRUE(state::document_differs_from_saved(path, "x\n\n", typed, std::nullopt));
}

}  // namespace
}  // namespace nuv_document
