// Page layout for PDF and print: where each block kind lands on the page,
// the stop messages, and whole documents rendered to PDF and read back by
// the command-line PDF tools.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "export/footnotes.h"
#include "export/page_layout.h"
#include "export/tests/test_util.h"
#include "nuv_document/lib.h"
#include "nuv_math/formula_renderer.h"
#include "platform/image/image.h"
#include "platform/pdf/objects.h"

namespace export_print {
namespace {

namespace nd = nuv_document;
namespace pt = platform::text;
namespace pdf = platform::pdf;

// One instance is made on first use and shared by the tests. Its fixed character widths let
// expected positions be worked out by hand, without regard to installed fonts.
pt::TextSystem& fake() {
  static auto ts = pt::make_fake_text_system();
  return *ts;
}
// Measures with the fonts of the system, for the tests that write a PDF and have other tools read
// or draw it.
pt::TextSystem& real() {
  static auto ts = pt::make_system_text_system();
  return *ts;
}

// Keeps just the blocks; front matter is dropped, so tests that need metadata set it themselves.
std::vector<nd::BlockData> parse(std::string_view markdown) {
  return nd::parse_markdown_with_mode(markdown, nd::kAlignedMode).blocks;
}

// A pagination for tests: `per_page` blocks a page; a table's body rows in
// pieces of `rows` rows, each piece on a page of its own.
ExportPagination paginate(const std::vector<nd::BlockData>& blocks, std::size_t per_page = 1000,
                          std::size_t rows = 25) {
  // Starts with one empty page, so that back() is valid from the first block on and an empty
  // document still has a page.
  ExportPagination pages(1);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].block_type.kind == nd::BlockType::Kind::Table) {
      const std::size_t n = blocks[i].block_type.rows().size();
      // 60 rows in pieces of 25 give 0-25, 25-50 and 50-60. The test for f == 0 lets a table
      // without body rows still get one piece, which carries its header.
      for (std::size_t r = 0, f = 0; r < n || f == 0; r += rows, ++f) {
        // Closes a page that already holds something, while the page opened after each piece keeps
        // the next block off the table's page. An empty page is used again, so no blank one comes
        // between two pieces.
        if (!pages.back().empty()) pages.emplace_back();
        pages.back().push_back({ExportPageItem::TableRows{i, f, r, std::min(r + rows, n)}});
        pages.emplace_back();
      }
      continue;
    }
    if (pages.back().size() >= per_page) pages.emplace_back();
    pages.back().push_back({ExportPageItem::Block{i}});
  }
  // The page opened after a closing table stays empty and is removed, unless it is the sole page.
  if (pages.size() > 1 && pages.back().empty()) pages.pop_back();
  return pages;
}

// The pages hold indices into the blocks as parsed here, so a test that changes the order of the
// blocks has to make the pages anew. The document folder is the temporary one, where pictures
// saved with write_temp are found by their bare names.
PageLayoutInput input_of(std::string_view markdown, std::size_t per_page = 1000) {
  PageLayoutInput in;
  in.blocks = parse(markdown);
  in.pages = paginate(in.blocks, per_page);
  in.document_folder = export_test::temp_dir();
  return in;
}

// Returns copies in drawing order. Tests rely on that order when they compare the first or second
// operation of a kind.
template <class T>
std::vector<T> ops_of(const LaidOutPage& page) {
  std::vector<T> out;
  for (const PageOp& op : page.ops)
    if (auto* t = std::get_if<T>(&op)) out.push_back(*t);
  return out;
}

// The default geometry. Expected positions are written in layout pixels, multiplied by its scale
// to get points and counted from its left margin.
const PageGeometry kA4 = page_geometry({}, {});

using export_test::white_png;

TEST(PageLayout, SplitsEmojiStretches) {
  struct Case {
    std::string text;
    std::vector<std::pair<std::string, bool>> parts;
  } cases[] = {
      {"", {}},
      {"plain", {{"plain", false}}},
      {"I \xE2\x9D\xA4\xEF\xB8\x8F PDF", {{"I ", false}, {"\xE2\x9D\xA4\xEF\xB8\x8F", true}, {" PDF", false}}},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x81x", {{"\xF0\x9F\x98\x80\xF0\x9F\x98\x81", true}, {"x", false}}},
      {"\xC2\xA9 2026", {{"\xC2\xA9", true}, {" 2026", false}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, bool>> got;
    for (const EmojiStretch& s : split_emoji_runs(c.text)) got.emplace_back(std::string(s.text), s.emoji);
    EXPECT_EQ(got, c.parts) << c.text;
  }
}

// The title is the metadata title if it is not blank, then the first heading with text, then a
// fixed default. In the third case both the blank title and the empty heading are passed over.
TEST(PageLayout, TitleAndEmptyDocument) {
  struct Case {
    std::vector<nd::FrontMatterField> metadata;
    std::string markdown, title;
  } cases[] = {
      {{}, "", "Markdown Document"},
      {{{"Title", "Report"}}, "# Heading\n", "Report"},
      {{{"title", "   "}}, "Text\n\n#  \n\n# Real one\n", "Real one"},
      {{{"titles", "No"}}, "", "Markdown Document"},
  };
  for (const Case& c : cases) {
    PageLayoutInput in = input_of(c.markdown);
    in.metadata = c.metadata;
    auto doc = layout_pages(in, fake());
    ASSERT_TRUE(doc) << doc.error();
    EXPECT_EQ(doc->title, c.title);
    ASSERT_GE(doc->pages.size(), 1u);
    if (c.markdown.empty()) {
      EXPECT_TRUE(doc->pages[0].ops.empty());
    }
  }
  auto doc = layout_pages(input_of(""), fake());
  // The document carries the geometry it was laid out with, so that it can be written without the
  // page settings.
  EXPECT_FLOAT_EQ(doc->scale, kA4.scale);
  EXPECT_FLOAT_EQ(doc->margin_left_pt, kA4.margin_left_pt);
  EXPECT_FLOAT_EQ(doc->page_width_mm, 210);
}

// A level adds 24 pixels: the bullet moves from 8 to 32 and the text from 28 to 52. The task item
// is on the first level, but its text starts at 52 as well, to leave room for the box at 32.
TEST(PageLayout, ListFurnitureAndIndents) {
  const float s = kA4.scale, left = kA4.margin_left_pt;
  auto doc = layout_pages(input_of("- top\n  - nested\n\n3. [x] done\n\nText[^1]\n\n[^1]: note\n"), fake());
  ASSERT_TRUE(doc) << doc.error();
  // Keyed by text, keeping the first operation of each. Reading a missing key would silently add
  // an empty operation at position 0, so some keys are checked first. The bullets share one text
  // and are therefore collected separately below.
  std::map<std::string, TextOp> texts;
  for (const TextOp& t : ops_of<TextOp>(doc->pages[0])) texts.emplace(t.text, t);
  ASSERT_TRUE(texts.count("nested"));
  EXPECT_NEAR(texts["nested"].x - left, 52 * s, 0.01);
  EXPECT_NEAR(texts["top"].x - left, 28 * s, 0.01);
  ASSERT_TRUE(texts.count("3."));
  EXPECT_NEAR(texts["3."].x - left, 8 * s, 0.01);
  EXPECT_TRUE(texts["3."].bold);
  EXPECT_NEAR(texts["done"].x - left, 52 * s, 0.01);
  std::vector<RectOp> boxes = ops_of<RectOp>(doc->pages[0]);
  ASSERT_FALSE(boxes.empty());
  EXPECT_NEAR(boxes[0].x - left, 32 * s, 0.01);
  EXPECT_EQ(ops_of<LineOp>(doc->pages[0]).size(), 2u);  // the check mark
  // Bullets: one per item, the nested one a level further in.
  std::vector<float> bullets;
  for (const TextOp& t : ops_of<TextOp>(doc->pages[0]))
    if (t.text == "\xE2\x80\xA2") bullets.push_back(t.x - left);
  ASSERT_EQ(bullets.size(), 2u);
  EXPECT_NEAR(bullets[0], 8 * s, 0.01);
  EXPECT_NEAR(bullets[1], 32 * s, 0.01);
  ASSERT_TRUE(texts.count("[1]"));
  // The footnote's marker starts at the margin itself and is smaller than the note, whose text
  // begins 36 pixels in.
  EXPECT_FLOAT_EQ(texts["[1]"].x, left);
  EXPECT_NEAR(texts["note"].x - left, 36 * s, 0.01);
  EXPECT_NEAR(texts["[1]"].size, 0.85f * texts["note"].size, 0.001);
}

TEST(PageLayout, AlignmentQuotesAndInlineStyles) {
  const float s = kA4.scale, left = kA4.margin_left_pt;
  PageLayoutInput in = input_of("centre\n\n> quoted\n\nsome `code` and ~~gone~~\n");
  // Set on the parsed block, since the Markdown used here does not state an alignment.
  in.blocks[0].alignment = nd::BlockAlignment::Center;
  auto doc = layout_pages(in, fake());
  ASSERT_TRUE(doc) << doc.error();
  std::map<std::string, TextOp> texts;
  for (const TextOp& t : ops_of<TextOp>(doc->pages[0])) texts.emplace(t.text, t);
  // Dividing by the scale turns the size back from points into layout pixels, the unit of the 560
  // pixel column.
  const float font = texts["centre"].size / s;
  const float width = 6 * font * 0.5f;  // the fake font: half an em per character
  // Half of the unused width lies on each side. With a 16 pixel font the word would be 48 wide and
  // start at (560 - 48) / 2 = 256.
  EXPECT_NEAR(texts["centre"].x - left, (560 - width) / 2 * s, 0.05);
  EXPECT_TRUE(texts["quoted"].italic);
  EXPECT_FLOAT_EQ(texts["code"].color[0], 0x0F / 255.0f);
  bool bar = false, strike = false;
  for (const LineOp& l : ops_of<LineOp>(doc->pages[0])) {
    if (l.x1 == l.x2 && std::abs(l.x1 - (left + 2 * s)) < 0.01) bar = true;
    if (l.y1 == l.y2 && l.x1 == texts["gone"].x) strike = true;
  }
  EXPECT_TRUE(bar);
  EXPECT_TRUE(strike);
  std::size_t code_backgrounds = 0;
  // The background of inline code is recognised by its grey value, and there must be one for the
  // one piece of code.
  for (const RectOp& r : ops_of<RectOp>(doc->pages[0]))
    if (r.fill && *r.fill == 0.95f) ++code_backgrounds;
  EXPECT_EQ(code_backgrounds, 1u);
}

TEST(PageLayout, FormulasAreDrawnAsSvg) {
  PageLayoutInput in = input_of("Euler: $e^{i\\pi}$ holds.\n\n$$x^2$$\n");
  nd::InlineStyle math = nd::InlineStyle::of(nd::InlineStyle::Kind::Math);
  math.display = true;
  // Replaces whatever ranges the parser gave the second block by one display formula over its
  // whole text.
  in.blocks[1].ranges = {{{0, in.blocks[1].text.size()}, math}};
  auto doc = layout_pages(in, fake());
  ASSERT_TRUE(doc) << doc.error();
  auto svgs = ops_of<SvgOp>(doc->pages[0]);
  ASSERT_EQ(svgs.size(), 2u);
  EXPECT_NE(svgs[0].svg.find("<svg"), std::string::npos);
  // The inline formula follows "Euler: "; the display formula is centred.
  auto texts = ops_of<TextOp>(doc->pages[0]);
  // The text before and after the inline formula. The display formula adds none, so its source
  // must not be drawn as text.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_GT(svgs[0].x, texts[0].x);
  // The following text must start after the image, so the formula's width has to be counted when
  // the line is set.
  EXPECT_LT(svgs[0].x + svgs[0].w, texts[1].x + 0.01f);
  EXPECT_NEAR(svgs[1].x + svgs[1].w / 2, kA4.margin_left_pt + kA4.text_width_pt / 2, 0.05);
}

// A formula's image is placed by its baseline, in paragraphs and in table
// cells alike: its bottom edge lies above the text baseline when its ink ends
// above the baseline (a lone "="), below it when the formula has depth.
TEST(PageLayout, FormulasSitOnTheTextBaselineWhereverItLies) {
  const char* formulas[] = {"=", "\\overset{a}{=}", "\\stackrel{def}{=}", "\\cdot", "{}^{x}", "x_1", "\\frac{a}{b}"};
  // The renderer is asked directly for the same formula, which gives the expected measures
  // independently of the page layout.
  auto renderer = *nuv_math::FormulaRenderer::create();
  for (const char* tex : formulas) {
    const std::string f = std::string("$") + tex + "$";
    PageLayoutInput in = input_of("a " + f + " b\n\n| h |\n|---|\n| a " + f + " b |\n");
    auto doc = layout_pages(in, fake());
    ASSERT_TRUE(doc) << doc.error();
    auto rendered = *renderer.render(tex, {});
    // Image bottom relative to the baseline, as a share of the image height.
    const float share = (rendered->baseline - rendered->height) / rendered->height;
    int placed = 0;
    for (const LaidOutPage& page : doc->pages) {
      // Remembers the last text drawn before the formula, the "a " on the same line, whose y is
      // the baseline to compare with. It starts anew on each page, as the table lies on a page of
      // its own.
      const TextOp* before = nullptr;
      for (const PageOp& op : page.ops) {
        if (auto* t = std::get_if<TextOp>(&op)) before = t;
        auto* svg = std::get_if<SvgOp>(&op);
        if (!svg) continue;
        ASSERT_NE(before, nullptr) << tex;
        EXPECT_NEAR((svg->y - before->y) / svg->h, share, 2e-3) << tex;
        // Page coordinates grow upwards, and an image's y is its bottom edge, so a larger y means
        // above the baseline.
        EXPECT_EQ(svg->y > before->y, rendered->baseline > rendered->height) << tex;
        ++placed;
      }
    }
    // One in the paragraph and one in the cell. Without this count the loop would also pass if no
    // formula had been drawn.
    EXPECT_EQ(placed, 2) << tex;
  }
}

TEST(PageLayout, LinkAreasAndHeadingAnchors) {
  // One block a page puts the heading on page 0 and the links on page 1, so the anchor and the
  // link to it lie on different pages.
  auto doc = layout_pages(input_of("# Goal\n\n[home](https://example.com/a) [up](#goal) [old](ftp://x.org/f)\n", 1),
                          fake());
  ASSERT_TRUE(doc) << doc.error();
  ASSERT_EQ(doc->anchors.size(), 1u);
  EXPECT_EQ(doc->anchors[0].anchor, "goal");
  EXPECT_EQ(doc->anchors[0].page, 0u);
  // Three links are written but two areas are expected: the ftp address gets none.
  ASSERT_EQ(doc->links.size(), 2u);
  EXPECT_EQ(std::get<PdfLinkExternal>(doc->links[0].target).uri, "https://example.com/a");
  EXPECT_EQ(std::get<PdfLinkInternal>(doc->links[1].target).anchor, "goal");
  EXPECT_EQ(doc->links[1].page, 1u);
  EXPECT_LT(doc->links[0].x1, doc->links[1].x0);
  EXPECT_GT(doc->links[0].y1, doc->links[0].y0);
}

// A picture is reduced to fit, keeping its proportions: 1200 by 600 becomes 560 by 280 in the 560
// pixel column, and 100 by 1000 becomes 84 by 840 under the height limit. A blank alt text gives
// no caption.
TEST(PageLayout, ImageSizesAndCaptions) {
  export_test::write_temp("square.png", white_png(100, 100));
  export_test::write_temp("tall.png", white_png(100, 1000));
  export_test::write_temp("wide.png", white_png(1200, 600));
  const float s = kA4.scale;
  struct Case {
    std::string markdown;
    std::optional<std::uint8_t> percent;
    float w, h;  // pixels
    bool caption;
  } cases[] = {
      // A small picture keeps its own size; a width setting may enlarge it.
      {"![Square](square.png)\n", std::nullopt, 100, 100, true},
      {"![w](wide.png)\n", std::nullopt, 560, 280, true},
      {"![ ](square.png)\n", 50, 280, 280, false},
      {"![t](tall.png)\n", std::nullopt, 84, 840, true},
  };
  for (const Case& c : cases) {
    PageLayoutInput in = input_of(c.markdown);
    // The width can be set only on an image block, so the picture's paragraph must have been
    // parsed into one.
    ASSERT_EQ(in.blocks.at(0).block_type.kind, nd::BlockType::Kind::Image) << c.markdown;
    in.blocks[0].block_type.width_percent = c.percent;
    auto doc = layout_pages(in, fake());
    ASSERT_TRUE(doc) << doc.error();
    auto images = ops_of<ImageOp>(doc->pages[0]);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_NEAR(images[0].w, c.w * s, 0.05) << c.markdown;
    EXPECT_NEAR(images[0].h, c.h * s, 0.05) << c.markdown;
    EXPECT_EQ(ops_of<TextOp>(doc->pages[0]).size(), c.caption ? 1u : 0u) << c.markdown;
  }
  // Out-of-range percentages are limited to 10..100.
  for (auto [percent, width] : {std::pair{5, 56.0f}, std::pair{250, 560.0f}}) {
    PageLayoutInput in = input_of("![a](square.png)\n");
    // 5 is raised to 10 percent, 56 of 560 pixels, and 250 lowered to 100 percent. Both values fit
    // into the eight-bit field, so no wrap-around is involved.
    in.blocks[0].block_type.width_percent = static_cast<std::uint8_t>(percent);
    auto doc = layout_pages(in, fake());
    EXPECT_NEAR(ops_of<ImageOp>(doc->pages[0]).at(0).w, width * s, 0.05) << percent;
  }
}

// The reason between the fixed start and end depends on the failure. A picture with a blank alt
// text is reported without a name.
TEST(PageLayout, StopMessages) {
  struct Case {
    std::string markdown;
    std::string starts, ends;
  } cases[] = {
      {"![First](gone.png)\n\n![Second](gone.png)\n", "PDF/Print stopped: Image unavailable: First. ",
       ". Save remote images locally or repair the image link, then retry."},
      {"![  ](https://example.com/a.png)\n", "PDF/Print stopped: Image unavailable. ", "then retry."},
      {"```mermaid\nflowchart TD\n  A --> B(((\n```\n",
       "PDF/Print stopped: Mermaid diagram cannot be rendered: Line ", ". Fix the diagram before exporting."},
  };
  for (const Case& c : cases) {
    auto doc = layout_pages(input_of(c.markdown), fake());
    ASSERT_FALSE(doc) << c.markdown;
    EXPECT_TRUE(doc.error().starts_with(c.starts)) << doc.error();
    EXPECT_TRUE(doc.error().ends_with(c.ends)) << doc.error();
    // Both pictures of the first case are missing, but the message names just the first.
    EXPECT_EQ(doc.error().find("Second"), std::string::npos);
  }
  // A table piece whose block is no longer a table.
  PageLayoutInput in = input_of("Just text\n");
  // Puts a table piece on the page that points at the paragraph, as if the block had changed after
  // the pages were made.
  in.pages = {{{ExportPageItem::TableRows{0, 0, 0, 1}}}};
  auto doc = layout_pages(in, fake());
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error(), "table fragment source is no longer a table");
  // An image that disappears after the check stops the drawing.
  export_test::write_temp("brief.png", white_png(4, 4));
  in = input_of("![b](brief.png)\n");
  in.blocks.push_back(in.blocks[0]);
  in.blocks[1].block_type.set_src("vanished.png");
  EXPECT_FALSE(layout_pages(in, fake()));
}

TEST(PageLayout, TableOverPagesRepeatsItsHeader) {
  std::string markdown = "| Name | Value |\n|:--|--:|\n";
  for (int i = 0; i < 60; ++i) markdown += "| row " + std::to_string(i) + " | " + std::to_string(i * 7) + " |\n";
  auto doc = layout_pages(input_of(markdown), fake());
  ASSERT_TRUE(doc) << doc.error();
  // 60 rows at 25 a page give pages of 25, 25 and 10 rows.
  ASSERT_EQ(doc->pages.size(), 3u);
  // The spacing comes from the same default style that the layout uses, so a change of style
  // values does not break the test.
  const document_style::RoleTypography t =
      document_style::role_typography(document_style::DocumentStyle{}, document_style::StyleRole::Table);
  for (std::size_t p = 0; p < 3; ++p) {
    auto rects = ops_of<RectOp>(doc->pages[p]);
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(rects[0].fill, std::optional<float>(0.92f)) << p;  // the header band
    // Space before only on the first piece.
    const float expected_top = kA4.body_top_pt - (p == 0 ? t.spacing_before * kA4.scale : 0.0f);
    // A rectangle's y is its lower edge, so y plus height is the top of the header band.
    EXPECT_NEAR(rects[0].y + rects[0].h, expected_top, 0.01) << p;
    std::size_t names = 0;
    for (const TextOp& op : ops_of<TextOp>(doc->pages[p]))
      if (op.text == "Name") ++names;
    EXPECT_EQ(names, 1u) << p;
  }
  // The right-aligned column ends 8 px before its right edge.
  const auto texts = ops_of<TextOp>(doc->pages[0]);
  auto value = std::find_if(texts.begin(), texts.end(), [](const TextOp& op) { return op.text == "Value"; });
  ASSERT_NE(value, texts.end());
  // "Value" has five characters of half an em, so its right end is x plus 2.5 times the font size.
  EXPECT_NEAR(value->x + 5 * value->size * 0.5f, kA4.right_edge_pt - 8 * kA4.scale, 0.05);
}

TEST(PageLayout, CellRowIsAsTallAsItsRenderedText) {
  // The image's address would wrap over many lines as Markdown source; on
  // paper the cell shows one line.
  const std::string address = "https://example.com/" + std::string(300, 'a') + ".png";
  auto doc = layout_pages(input_of("| Picture | B |\n|---|---|\n| ![logo](" + address + ") | x |\n"), fake());
  ASSERT_TRUE(doc) << doc.error();
  const document_style::RoleTypography t =
      document_style::role_typography(document_style::DocumentStyle{}, document_style::StyleRole::Table);
  auto rects = ops_of<RectOp>(doc->pages[0]);
  // The band of the header and the one body row.
  ASSERT_EQ(rects.size(), 2u);
  // One line of text and 9 pixels around it, with no room kept for the hidden address.
  EXPECT_NEAR(rects[1].h, (t.line_height + 9) * kA4.scale, 0.01);
}

TEST(PageLayout, RowTallerThanAPageShowsOnlyItsLines) {
  std::string words;
  for (int i = 0; i < 120; ++i) words += "word" + std::to_string(i) + " ";
  PageLayoutInput in = input_of("| Long | B |\n|---|---|\n| " + words + "| x |\n");
  in.pages = {{{ExportPageItem::TableRowLines{0, 3, 0, 0, 0, 1}}}, {{ExportPageItem::TableRowLines{3, 1000, 0, 1, 0, 1}}}};
  auto doc = layout_pages(in, fake());
  ASSERT_TRUE(doc) << doc.error();
  ASSERT_EQ(doc->pages.size(), 2u);
  const document_style::RoleTypography t =
      document_style::role_typography(document_style::DocumentStyle{}, document_style::StyleRole::Table);
  auto first = ops_of<TextOp>(doc->pages[0]);
  EXPECT_EQ(first.size(), 2u + 3u + 1u);  // header cells, three lines of the long cell, "x"
  auto rects = ops_of<RectOp>(doc->pages[0]);
  ASSERT_EQ(rects.size(), 2u);
  // The height follows from the three lines shown and not from the full height of the row.
  EXPECT_NEAR(rects[1].h, (3 * t.line_height + 9) * kA4.scale, 0.01);
  // The rest of the row on the next page, under the header again; "x" is not repeated.
  auto second = ops_of<TextOp>(doc->pages[1]);
  // More than the two header cells and one line, so the rest of the long cell really continues
  // here.
  ASSERT_GT(second.size(), 3u);
  EXPECT_EQ(second[0].text, "Long");
  EXPECT_TRUE(std::none_of(second.begin(), second.end(), [](const TextOp& op) { return op.text == "x"; }));
  EXPECT_TRUE(std::none_of(second.begin(), second.end(), [](const TextOp& op) { return op.text.starts_with("word0 "); }));
}

// ---- Whole documents through the PDF tools ----

const char* kReference =
    "---\ntitle: Field Guide\n---\n"
    "# Field Guide\n\n"
    "Intro paragraph with **bold**, *italic*, `code`, a [web link](https://example.com/guide) and a "
    "[jump](#closing-notes). A footnote follows.[^n]\n\n"
    "## Scripts\n\n"
    "\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac and "
    "\xd0\xa0\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9 text, emoji \xf0\x9f\x98\x80 too.\n\n"
    "- first item\n- second item\n  - nested item\n\n"
    "1. one\n2. two\n\n"
    "- [x] checked task\n\n"
    "> A quoted remark.\n\n"
    "```cpp\nint main() { return 0; }\n```\n\n"
    "Euler: $e^{i\\pi} + 1 = 0$ holds.\n\n"
    "$$\\sum_{k=1}^{n} k = \\frac{n(n+1)}{2}$$\n\n"
    "---\n\n"
    "![Chart caption](chart.png)\n\n"
    "```mermaid\nflowchart LR\n  A[Start] --> B[Finish]\n```\n\n"
    "ROWS"
    "## Closing notes\n\n"
    "The end.\n\n"
    "[^n]: Footnote text.\n";

// Builds the shared document in the order the steps need: picture file, Markdown with its table,
// display ranges, footnote numbers, pages. The picture is saved in the folder that is later given
// as the document folder.
PageLayoutInput reference_input() {
  export_test::write_temp("chart.png", white_png(40, 20));
  std::string markdown = kReference;
  std::string rows = "| Item | Amount |\n|---|---:|\n";
  for (int i = 0; i < 40; ++i) rows += "| item " + std::to_string(i) + " | " + std::to_string(i * 3) + " |\n";
  // Replaces the four-letter placeholder. The added line feed makes a blank line, which ends the
  // table before the next heading.
  markdown.replace(markdown.find("ROWS"), 4, rows + "\n");
  PageLayoutInput in;
  auto parsed = nd::parse_markdown_with_mode(markdown, nd::kAlignedMode);
  in.blocks = parsed.blocks;
  // The display formula's paragraph as the block editor holds it.
  for (nd::BlockData& b : in.blocks) {
    // Blocks that already have ranges are left alone, so a formula is not marked twice.
    if (!b.text.starts_with("$$") || !b.ranges.empty()) continue;
    nd::InlineStyle math = nd::InlineStyle::of(nd::InlineStyle::Kind::Math);
    math.display = true;
    b.ranges.edit().push_back({{0, b.text.size()}, math});
  }
  // Has to come before the pagination, because pages refer to blocks by index and the numbered
  // list takes the place of the parsed one.
  if (auto numbered = number_footnotes_for_pages(in.blocks)) in.blocks = *numbered;
  if (parsed.front_matter) in.metadata = parsed.front_matter->fields;
  // Twelve blocks a page, with the 40 table rows on two pages of their own, 25 and 15.
  in.pages = paginate(in.blocks, 12);
  in.document_folder = export_test::temp_dir();
  in.header = "  Guide header ";
  in.footer = "Footer text";
  return in;
}

// Rendered on first use and then shared, as the tests below all read the same document. A failure
// gives an empty string, which the tests reading it then report.
const std::string& reference_pdf() {
  static const std::string bytes = [] {
    auto out = render_pdf(reference_input(), real(), system_font_locator());
    // An ASSERT cannot be used here, since it returns without a value and this function has to
    // return the bytes.
    EXPECT_TRUE(out) << out.error();
    // For looking at the pages: NUV_EXPORT_TEST_OUT names a file to keep.
    if (const char* keep = std::getenv("NUV_EXPORT_TEST_OUT"); keep && out) std::ofstream(keep) << *out;
    return out ? *out : std::string();
  }();
  return bytes;
}

TEST(RenderPdf, ReferenceDocumentLinksPointAtTheirTargets) {
  const std::string& bytes = reference_pdf();
  ASSERT_FALSE(bytes.empty());
  auto doc = pdf::Document::load(bytes);
  ASSERT_TRUE(doc) << doc.error();
  const auto pages = doc->pages();
  ASSERT_GE(pages.size(), 3u);
  std::vector<std::string> uris;
  std::vector<pdf::ObjectId> jumps;
  for (const pdf::Object& page : pages) {
    auto annots = page.get("Annots");
    if (!annots) continue;
    for (const pdf::Object& a : annots->items()) {
      auto action = a.get("A");
      ASSERT_TRUE(action);
      // A web link's action holds its address. The other kind holds a destination whose first item
      // refers to the target page, so it can be compared by object id.
      if (action->get("S")->name_value() == "URI") uris.push_back(action->get("URI")->string_value());
      else jumps.push_back(action->get("D")->items().at(0).id());
    }
  }
  // The full list is compared, so an address that is missing or written twice fails too.
  EXPECT_EQ(uris, std::vector<std::string>{"https://example.com/guide"});
  ASSERT_EQ(jumps.size(), 1u);
  EXPECT_EQ(jumps[0], pages.back().id());  // the closing heading is on the last page
}

#ifdef NUV_QPDF_TOOL
TEST(RenderPdf, ReferenceDocumentPassesQpdf) {
  const std::string path = export_test::write_temp("reference.pdf", reference_pdf());
  // The error stream is joined to the output, so that the tool's complaints appear in the failure
  // message.
  const std::string out = export_test::run(std::string(NUV_QPDF_TOOL) + " --check '" + path + "' 2>&1");
  EXPECT_NE(out.find("No syntax or stream encoding errors found"), std::string::npos) << out;
}
#endif

#ifdef NUV_PDFTOTEXT_TOOL
TEST(RenderPdf, ReferenceDocumentTextInReadingOrder) {
  const std::string path = export_test::write_temp("reference-text.pdf", reference_pdf());
  const std::string out = export_test::run(std::string(NUV_PDFTOTEXT_TOOL) + " '" + path + "' - 2>&1");
  // Each search starts where the last match ended. A text that stands on the page but too early is
  // therefore reported as missing.
  std::size_t at = 0;
  for (std::string expected :
       {"Guide header", "Field Guide", "Intro paragraph with bold, italic, code, a web link and a", "[1]",
        "Scripts", "\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac and", "emoji", "\xf0\x9f\x98\x80", "too.",
        "first item",
        "nested item", "checked task", "A quoted remark.", "int main()", "Euler:", "holds.", "Chart caption",
        "Item", "item 0", "Amount", "item 39", "Closing notes", "The end.", "Footnote text.",
        "Footer text"}) {
    const std::size_t found = out.find(expected, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << expected << "\n" << out;
    at = found + expected.size();
  }
}
#endif

#ifdef NUV_PDFFONTS_TOOL
TEST(RenderPdf, ReferenceDocumentEmbedsFontSubsets) {
  const std::string path = export_test::write_temp("reference-fonts.pdf", reference_pdf());
  const std::string out = export_test::run(std::string(NUV_PDFFONTS_TOOL) + " '" + path + "' 2>&1");
  std::istringstream lines(out);
  std::string line;
  int fonts = 0;
  while (std::getline(lines, line)) {
    // Skips the heading lines of the listing; the embedded fonts are expected to be listed as
    // TrueType.
    if (line.find("TrueType") == std::string::npos) continue;
    ++fonts;
    // The three columns say that the font is embedded, is a subset and has a map back to Unicode,
    // which copying and searching text need.
    EXPECT_NE(line.find("yes yes yes"), std::string::npos) << line;
    // A subset's name starts with a tag of six letters, followed by a plus sign at index 6.
    EXPECT_EQ(line[6], '+') << line;
  }
  EXPECT_GE(fonts, 4) << out;  // regular, bold, italic, monospace at least
  EXPECT_NE(out.find("Symbola"), std::string::npos) << out;  // the emoji outlines
}
#endif

#ifdef NUV_PDFTOPPM_TOOL
// The pages as an independent reader draws them, beside reviewed pictures.
// A pixel counts as different when a channel moved by more than a quarter;
// anti-aliasing of another build of the reader stays far below the limit,
// a moved line or a lost glyph does not.
TEST(RenderPdf, ReferenceDocumentPagesLookAsReviewed) {
  const std::string path = export_test::write_temp("reference-look.pdf", reference_pdf());
  const std::string prefix = export_test::temp_dir() + "/look";
  export_test::run(std::string(NUV_PDFTOPPM_TOOL) + " -r 48 -png '" + path + "' '" + prefix + "' 2>&1");
  // Runs until neither a drawn nor a stored page exists. If one side has more pages than the
  // other, the comparison of the two stops the test. The tool pads page numbers to the length of
  // the last one, so these names hold for fewer than ten pages.
  for (int page = 1;; ++page) {
    const std::string drawn_path = prefix + "-" + std::to_string(page) + ".png";
    const std::string reference_path =
        std::string(NUV_EXPORT_TEST_DATA) + "/reference-page-" + std::to_string(page) + ".png";
    const bool drawn_exists = std::filesystem::exists(drawn_path);
    ASSERT_EQ(drawn_exists, std::filesystem::exists(reference_path)) << "page " << page << ": " << drawn_path;
    if (!drawn_exists) {
      // Makes sure that at least the first page was compared, as otherwise a run without any
      // picture would pass.
      EXPECT_GT(page, 1);
      break;
    }
    auto drawn = platform::image::decode(export_test::read_file(drawn_path));
    auto reference = platform::image::decode(export_test::read_file(reference_path));
    ASSERT_TRUE(drawn && reference);
    ASSERT_EQ(drawn->width, reference->width);
    ASSERT_EQ(drawn->height, reference->height);
    std::size_t differing = 0;
    // Four bytes a pixel; the inner loop looks at the three colours and leaves out alpha. The
    // break counts a pixel once, however many channels moved.
    for (std::size_t i = 0; i < drawn->bgra.size(); i += 4) {
      for (std::size_t c = 0; c < 3; ++c) {
        if (std::abs(int(drawn->bgra[i + c]) - int(reference->bgra[i + c])) > 64) {
          ++differing;
          break;
        }
      }
    }
    const std::size_t pixels = std::size_t{drawn->width} * drawn->height;
    // Allows half a percent: of 200000 pixels, 1000 may differ. Multiplying avoids the rounding of
    // an integer division.
    EXPECT_LE(differing * 200, pixels) << "page " << page << " differs in " << differing << " of " << pixels
                                       << " pixels: " << drawn_path;
  }
}
#endif

#if defined(NUV_PDFTOPPM_TOOL) && defined(NUV_PDFTOTEXT_TOOL)
// A one-page document rendered to PDF with the system's fonts, and its page
// as pdftoppm draws it at 144 dpi (two pixels per point).
struct DrawnPage {
  std::string pdf_path;
  // Stays empty when the page could not be drawn or decoded.
  platform::image::Bitmap pixels;
};

DrawnPage draw_first_page(const std::string& name, std::string_view markdown) {
  auto out = render_pdf(input_of(markdown), real(), system_font_locator());
  EXPECT_TRUE(out) << out.error();
  DrawnPage page;
  page.pdf_path = export_test::write_temp(name + ".pdf", out ? *out : std::string());
  const std::string prefix = export_test::temp_dir() + "/" + name;
  // With -singlefile the picture's name has no page number, so it can be read back as the prefix
  // with .png added.
  export_test::run(std::string(NUV_PDFTOPPM_TOOL) + " -r 144 -png -singlefile -f 1 -l 1 '" + page.pdf_path + "' '" +
                   prefix + "' 2>&1");
  auto decoded = platform::image::decode(export_test::read_file(prefix + ".png"));
  EXPECT_TRUE(decoded) << prefix;
  if (decoded) page.pixels = std::move(*decoded);
  return page;
}

// Rows [top, bottom] of the page's upper half (above the footer) holding
// pixels that pass the test; {-1, -1} for none.
template <class Test>
std::pair<int, int> rows_where(const platform::image::Bitmap& b, Test&& test) {
  int top = -1, bottom = -1;
  // Stops at half the height, so that the text at the foot of the page is not taken for part of
  // the drawing.
  for (std::uint32_t y = 0; y < b.height / 2; ++y)
    for (std::uint32_t x = 0; x < b.width; ++x) {
      // Pixels are stored as blue, green, red, alpha, so the indices are turned round to pass red
      // first.
      const std::uint8_t* p = &b.bgra[(std::size_t{y} * b.width + x) * 4];
      if (!test(p[2], p[1], p[0])) continue;
      if (top < 0) top = int(y);
      bottom = int(y);
      // One matching pixel settles the row. The first such row sets the top, and each one moves
      // the bottom.
      break;
    }
  return {top, bottom};
}

TEST(RenderPdf, DiagramLabelsSitInTheMiddleOfTheirBoxes) {
  // One box: everything drawn that is not white is the box, the darkest
  // pixels are its label (capitals, no descenders).
  const DrawnPage page = draw_first_page("label", "```mermaid\nflowchart LR\n  A[HELLO WORLD]\n```\n");
  // The smallest channel finds any tint, even a pale fill. The label test below uses the largest
  // channel, so that just dark pixels pass and a lighter coloured border is left out.
  const auto box = rows_where(page.pixels, [](int r, int g, int b) { return std::min({r, g, b}) < 235; });
  const auto label = rows_where(page.pixels, [](int r, int g, int b) { return std::max({r, g, b}) < 110; });
  ASSERT_GE(box.first, 0);
  ASSERT_GE(label.first, 0);
  // The label must lie strictly inside the box; otherwise the distances below would mean nothing,
  // for instance if the border itself had passed as dark.
  ASSERT_GT(label.first, box.first);
  ASSERT_LT(label.second, box.second);
  // With the box in rows 100 to 180 and the label in 130 to 149, there are 30 rows above and 31
  // below. The label is 20 high, so a difference of up to 5 is allowed.
  const int above = label.first - box.first, below = box.second - label.second;
  const int height = label.second - label.first + 1;
  // Drawn on its central baseline the label leaves as much room above as
  // below; on the alphabetic one it would rise by most of its height.
  EXPECT_LE(std::abs(above - below), height / 4)
      << "box rows " << box.first << "-" << box.second << ", label rows " << label.first << "-" << label.second
      << ": " << page.pdf_path;
}

// The words of the PDF's first page as pdftotext places them: text, left
// and right edge in points.
struct PlacedWord {
  std::string text;
  double left = 0, right = 0;
};

// Reads the word list that pdftotext writes with -bbox, by plain text search. The error stream is
// joined in, but anything outside a word element is ignored.
std::vector<PlacedWord> placed_words(const std::string& pdf_path) {
  const std::string xml =
      export_test::run(std::string(NUV_PDFTOTEXT_TOOL) + " -bbox -f 1 -l 1 '" + pdf_path + "' - 2>&1");
  std::vector<PlacedWord> words;
  // Finds name=" inside the tag and reads the number after it; the conversion stops at the closing
  // quote. A missing attribute counts as 0.
  auto number = [](std::string_view tag, std::string_view name) {
    const std::size_t at = tag.find(std::string(name) + "=\"");
    return at == std::string_view::npos ? 0.0 : std::atof(std::string(tag.substr(at + name.size() + 2)).c_str());
  };
  for (std::size_t at = xml.find("<word "); at != std::string::npos; at = xml.find("<word ", at + 1)) {
    const std::size_t open_end = xml.find('>', at), close = xml.find("</word>", at);
    // An element without its end means the output was cut short; the words read so far are kept.
    if (open_end == std::string::npos || close == std::string::npos) break;
    const std::string_view tag = std::string_view(xml).substr(at, open_end - at);
    words.push_back({xml.substr(open_end + 1, close - open_end - 1), number(tag, "xMin"), number(tag, "xMax")});
  }
  return words;
}

TEST(RenderPdf, RightToLeftParagraphsAlignRight) {
  // An Arabic paragraph ends at the right edge of the text column, like the
  // page number under it; a Latin one starts at the left edge.
  const std::string arabic = "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 \xd8\xa8\xd9\x83\xd9\x85";
  // Twenty copies need several rows, so wrapped right-to-left rows are checked against the
  // column's edge too.
  std::string wrapped;
  for (int i = 0; i < 20; ++i) wrapped += arabic + " ";
  const DrawnPage page = draw_first_page("rtl", arabic + "\n\nPlain words\n\n" + wrapped + "\n");
  const float column_left = kA4.margin_left_pt, column_right = kA4.margin_left_pt + kA4.text_width_pt;
  double arabic_right = 0, arabic_left = 1e9, plain_left = 0;
  int arabic_words = 0;
  for (const PlacedWord& w : placed_words(page.pdf_path)) {
    if (w.text == "Plain") plain_left = w.left;
    // Accepts the lead bytes D8 and D9, which cover U+0600 to U+067F, the range of the Arabic
    // letters used here.
    if ((static_cast<unsigned char>(w.text[0]) & 0xFE) == 0xD8) {
      EXPECT_LE(w.right, column_right + 1.5) << "past the column: " << w.text;  // rows of the wrapped one too
      arabic_right = std::max(arabic_right, w.right);
      // The short paragraph comes first and has two words, so just the first two Arabic words
      // count. The wrapped rows fill the column and would pull the left edge to its start.
      if (++arabic_words <= 2) arabic_left = std::min(arabic_left, w.left);  // the short paragraph
    }
  }
  EXPECT_NEAR(plain_left, column_left, 1.5) << page.pdf_path;
  EXPECT_NEAR(arabic_right, column_right, 1.5) << page.pdf_path;
  // The short line must lie wholly in the right half. Its right edge alone would not show this,
  // since the wrapped rows reach that edge as well.
  EXPECT_GT(arabic_left, (column_left + column_right) / 2) << page.pdf_path;
  // The drawn page agrees: the Arabic line's ink ends at the column's right
  // edge (two pixels per point), not half a page before it.
  int ink_right = -1;
  const auto& b = page.pixels;
  // Looks at the top eighth of the page. The rightmost pixel with a dark green channel is taken as
  // the end of the ink; -1 is left if nothing was drawn.
  for (std::uint32_t y = 0; y < b.height / 8; ++y)
    for (std::uint32_t x = 0; x < b.width; ++x)
      if (b.bgra[(std::size_t{y} * b.width + x) * 4 + 1] < 128) ink_right = std::max(ink_right, int(x));
  EXPECT_NEAR(ink_right / 2.0, column_right, 3.0) << page.pdf_path;
}

#endif

TEST(RenderPdf, HostileDocuments) {
  // A missing font names the family asked for.
  PageLayoutInput in = input_of("Text\n");
  // This locator finds no font for any family, so writing has to stop with a message and not go on
  // without a font.
  auto none = render_pdf(in, fake(), [](std::string_view) { return std::optional<std::string>(); });
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "No usable Unicode PDF font found for family 'System'");
  // An image past the pixel budget is refused before it is decoded.
  export_test::write_temp("huge.png", white_png(1, 1).replace(16, 8, std::string("\x00\x00\x4e\x20\x00\x00\x4e\x20", 8)));
  // The file's header now claims 0x4E20, which is 20000, pixels each way, so 400 million in all,
  // while the file itself is tiny.
  auto huge = layout_pages(input_of("![big](huge.png)\n"), fake());
  ASSERT_FALSE(huge);
  EXPECT_TRUE(huge.error().starts_with("PDF/Print stopped: Image unavailable: big. ")) << huge.error();
}

TEST(RenderPdf, HundredThousandRowTable) {
  std::string markdown = "| A | B |\n|---|---|\n";
  // A row takes about 14 characters, so the whole text fits and is not copied again while it
  // grows.
  markdown.reserve(2'000'000);
  for (int i = 0; i < 100000; ++i) markdown += "| " + std::to_string(i) + " | x |\n";
  PageLayoutInput in;
  in.blocks = parse(markdown);
  in.pages = paginate(in.blocks, 1, 30);
  auto doc = layout_pages(in, fake());
  ASSERT_TRUE(doc) << doc.error();
  // 100000 rows in pieces of 30 fill 3333 pages and leave 10 rows for one more.
  EXPECT_EQ(doc->pages.size(), 3334u);
  // Layout and writing are called separately here, so that the page count can be checked after the
  // layout and again in the finished file.
  auto bytes = write_pdf(*doc, {}, system_font_locator());
  ASSERT_TRUE(bytes) << bytes.error();
  auto loaded = pdf::Document::load(*bytes);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->pages().size(), 3334u);
}

}  // namespace
}  // namespace export_print
