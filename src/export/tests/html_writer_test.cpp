/*
 * Builds whole HTML pages from small documents and compares the returned text with exact strings.
 * Markdown goes through input_for, which parses it into the exporter's input; build_html then
 * returns either the page or an error message, and body_of cuts out the part between the body tags
 * so that expected texts can leave out the head. The image tests first write files under the
 * shared temporary folder and pass a document path, because relative image paths are looked up
 * beside the document. Titles, footnote anchors and link targets are also checked directly through
 * their own functions.
 */
#include "export/html_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "export/tests/test_util.h"
#include "nuv_document/lib.h"
#include "platform/image/image.h"

using namespace export_print;
namespace nd = nuv_document;

namespace {

// The name may hold sub-folders, which are created first because a file stream does not make them.
// The stream is a temporary, so the file is closed before the path is returned and can be read at
// once.
std::string write_file(const std::string& name, std::string_view bytes) {
  const std::string path = export_test::temp_dir() + "/" + name;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string tiny_png() {
  // Two by two pixels at four bytes each need the 16 bytes given here. The round brackets matter:
  // braces would make a vector of the two values 16 and 200.
  platform::image::Bitmap b{2, 2, false, std::vector<std::uint8_t>(16, 200)};
  return *platform::image::encode_png(b);
}

// Without a path the exporter has no folder for relative images, so tests with local pictures must
// pass one. Metadata stays empty when the text has no front matter.
HtmlExportInput input_for(std::string_view markdown, std::optional<std::string> path = std::nullopt) {
  HtmlExportInput in;
  nd::ParsedDocument parsed = nd::parse_markdown_with_mode(markdown, nd::kAlignedMode);
  in.blocks = std::move(parsed.blocks);
  if (parsed.front_matter) in.metadata = parsed.front_matter->fields;
  in.document_path = std::move(path);
  in.page_width = 560;
  in.page_height = 900;
  return in;
}

// Takes the first opening tag and the last closing tag. The 7 is the length of the opening tag
// with its line feed. If either tag is missing the result is empty, which then fails the
// comparison with the expected body.
std::string body_of(const std::string& html) {
  const std::size_t start = html.find("<body>\n");
  const std::size_t end = html.rfind("</body>");
  if (start == std::string::npos || end == std::string::npos) return {};
  return html.substr(start + 7, end - start - 7);
}

TEST(HtmlWriter, EmptyDocumentIsHeadAndClosingTagsWithoutFinalLineFeed) {
  auto html = build_html(HtmlExportInput{});
  ASSERT_TRUE(html) << html.error();
  EXPECT_TRUE(html->starts_with("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>NUV Document</title>\n"));
  EXPECT_TRUE(html->ends_with("<body>\n</body>\n</html>"));
}

// The metadata key matches in either case and its value is trimmed; a blank value counts as no
// title, so the file name is used. The key must match as a whole, which is why "titles" is passed
// over. Just the last extension is dropped: Plan.nuv.md gives Plan.nuv.
TEST(HtmlWriter, TitleFromMetadataThenFileNameThenDefault) {
  struct Case {
    std::vector<nd::FrontMatterField> fields;
    std::optional<std::string> path;
    std::string title;
  } cases[] = {
      {{{"Title", "  My notes "}}, "/d/report.md", "My notes"},
      {{{"title", "   "}}, "/d/report.md", "report"},
      {{{"titles", "x"}}, "/d/Plan.nuv.md", "Plan.nuv"},
      {{}, std::nullopt, "NUV Document"},
  };
  for (const Case& c : cases) EXPECT_EQ(html_title(c.fields, c.path), c.title);
  HtmlExportInput in;
  in.metadata = {{"title", "<b>&\"x\""}};
  // The title is written as text, so markup characters from the metadata must arrive as entities,
  // the double quote included.
  EXPECT_NE(build_html(in)->find("<title>&lt;b&gt;&amp;&quot;x&quot;</title>"), std::string::npos);
}

// Bodies are compared whole, so attribute order and line feeds count too. A nested list has to
// stand inside the still open item of its parent. A numbered list states its start when it is not
// 1: "3. three" gives start="3", while "1. again" gives a plain list. Changing from numbers to
// bullets closes one list and opens another.
TEST(HtmlWriter, BlocksBecomeTheirElements) {
  // Direction comes from the first letter, not the first character: in the quote starting with "1,
  // " the digit and the comma are passed over and the Arabic letter decides. Code blocks stay on
  // the left whatever they hold. The language class takes just the first word of the info string,
  // so "json strict" gives language-json.
  struct Case {
    std::string markdown;
    // In the table case the third cell of the body row has no column and is dropped. In the
    // footnote case the label without a definition stays as plain text, and the anchor 61 is the
    // hex value of the letter a.
    std::string expected;  // the body, exactly
  } cases[] = {
      {"Plain *it* **bold** `code` ~~gone~~\n",
       "<p style=\"text-align: left; text-indent: 0px;\">Plain <em>it</em> <strong>bold</strong> <code>code</code> "
       "<del>gone</del></p>\n"},
      {"# Intro\n", "<h1 id=\"intro\" style=\"text-align: left;\">Intro</h1>\n"},
      {"- a\n  - b\n- c\n",
       "<ul>\n<li style=\"text-align: left;\">a\n<ul>\n<li style=\"text-align: left;\">b\n</li>\n</ul>\n</li>\n"
       "<li style=\"text-align: left;\">c\n</li>\n</ul>\n"},
      {"3. three\n4. four\n\n- x\n", "<ol start=\"3\">\n<li style=\"text-align: left;\">three\n</li>\n"
                                    "<li style=\"text-align: left;\">four\n</li>\n</ol>\n<ul>\n"
                                    "<li style=\"text-align: left;\">x\n</li>\n</ul>\n"},
      {"- [x] done\n- [ ] open\n",
       "<ul>\n<li class=\"task-list-item\" style=\"text-align: left;\"><input type=\"checkbox\" disabled=\"\" "
       "checked=\"\"> done\n</li>\n<li class=\"task-list-item\" style=\"text-align: left;\"><input "
       "type=\"checkbox\" disabled=\"\"> open\n</li>\n</ul>\n"},
      {"1. one\n\ntext\n\n1. again\n", "<ol>\n<li style=\"text-align: left;\">one\n</li>\n</ol>\n"
                                        "<p style=\"text-align: left; text-indent: 0px;\">text</p>\n<ol>\n"
                                        "<li style=\"text-align: left;\">again\n</li>\n</ol>\n"},
      {"> quoted\n", "<blockquote style=\"text-align: left;\">quoted</blockquote>\n"},
      // Text that starts with a right-to-left letter reads from the right.
      {"\xD9\x85\xD8\xB1 a\n", "<p dir=\"rtl\" style=\"text-align: right; text-indent: 0px;\">\xD9\x85\xD8\xB1 a</p>\n"},
      {"## \xD9\x85\n", "<h2 id=\"\xD9\x85\" dir=\"rtl\" style=\"text-align: right;\">\xD9\x85</h2>\n"},
      {"- \xD9\x85\n", "<ul>\n<li dir=\"rtl\" style=\"text-align: right;\">\xD9\x85\n</li>\n</ul>\n"},
      {"> 1, \xD9\x85\n", "<blockquote dir=\"rtl\" style=\"text-align: right;\">1, \xD9\x85</blockquote>\n"},
      {"```\n\xD9\x85\n```\n", "<pre style=\"text-align: left;\"><code>\xD9\x85\n</code></pre>\n"},
      {"```json strict\n{}\n```\n", "<pre style=\"text-align: left;\"><code class=\"language-json\">{}\n</code></pre>\n"},
      {"```\na < b\n```\n", "<pre style=\"text-align: left;\"><code>a &lt; b\n</code></pre>\n"},
      {"    indented\n", "<pre style=\"text-align: left;\"><code>indented\n</code></pre>\n"},
      {"---\n", "<hr/>\n"},
      // A picture keeps its own size unless a width is set; neither is
      // wider than the column.
      {"![](https://example.com/a.png)\n",
       "<figure style=\"text-align: left;\"><img src=\"https://example.com/a.png\" alt=\"\" style=\"max-width: 100%; "
       "height: auto;\"/><figcaption></figcaption></figure>\n"},
      {"![](https://example.com/a.png \"nuv-width=40%\")\n",
       "<figure style=\"text-align: left;\"><img src=\"https://example.com/a.png\" alt=\"\" style=\"max-width: 100%; "
       "width: 40%; height: auto;\"/><figcaption></figcaption></figure>\n"},
      {"**[bold link](https://x.org \"T\")**\n",
       "<p style=\"text-align: left; text-indent: 0px;\"><a href=\"https://x.org\" title=\"T\"><strong>bold "
       "link</strong></a></p>\n"},
      {"***`both`***\n",
       "<p style=\"text-align: left; text-indent: 0px;\"><strong><em><code>both</code></em></strong></p>\n"},
      {"| a | b |\n|:-:|--:|\n| 1 | 2 | 3 |\n",
       "<table>\n<thead>\n<tr>\n<th style=\"text-align: center;\">a</th>\n<th style=\"text-align: right;\">b</th>\n"
       "</tr>\n</thead>\n<tbody>\n<tr>\n<td style=\"text-align: center;\">1</td>\n<td style=\"text-align: "
       "right;\">2</td>\n</tr>\n</tbody>\n</table>\n"},
      {"Note[^a] and[^zz]\n\n[^a]: The note\n",
       "<p style=\"text-align: left; text-indent: 0px;\">Note<sup class=\"footnote-reference\"><a "
       "href=\"#footnote-61\" aria-label=\"Footnote 1\">1</a></sup> and[^zz]</p>\n<aside class=\"footnote\" "
       "id=\"footnote-61\" style=\"text-align: left;\"><sup>[1]</sup> The note</aside>\n"},
  };
  for (const Case& c : cases) {
    // No document path is given, so the picture cases use web addresses, which are written into
    // the page as they are and not embedded.
    auto html = build_html(input_for(c.markdown));
    // Must stop here on failure, since the next line reads the page out of the result.
    ASSERT_TRUE(html) << c.markdown << ": " << html.error();
    EXPECT_EQ(body_of(*html), c.expected) << c.markdown;
  }
}

// The blocks are made by hand to set alignments directly. Justified text is written as
// left-aligned, and a heading without text still gets an id, "section".
TEST(HtmlWriter, JustifiedAndCentredBlocks) {
  HtmlExportInput in;
  nd::BlockData justified;
  justified.text = "j";
  justified.alignment = nd::BlockAlignment::Justify;
  nd::BlockData centred;
  centred.block_type = nd::BlockType::heading(2);
  centred.alignment = nd::BlockAlignment::Center;
  in.blocks = {justified, centred};
  const std::string body = body_of(*build_html(in));
  EXPECT_NE(body.find("<p style=\"text-align: left; text-indent: 0px;\">j</p>"), std::string::npos) << body;
  EXPECT_NE(body.find("<h2 id=\"section\" style=\"text-align: center;\"></h2>"), std::string::npos) << body;

  // A centred right-to-left paragraph stays centred.
  nd::BlockData rtl;
  rtl.text = "\xD9\x85";
  // An alignment set on the block wins over the one that follows from the direction, but the dir
  // attribute is still written.
  rtl.alignment = nd::BlockAlignment::Center;
  in.blocks = {rtl};
  EXPECT_NE(body_of(*build_html(in)).find("<p dir=\"rtl\" style=\"text-align: center;"), std::string::npos);
}

// The first half embeds a PNG and an SVG as data URIs; the second half shows that one unusable
// picture makes the whole export return an error and no page.
TEST(HtmlWriter, LocalImagesAreEmbeddedAndBadOnesStopTheExport) {
  // What counts is where this file lies: its folder is the base for the pics/ paths below.
  const std::string doc = write_file("imgdoc/report.md", "x");
  write_file("imgdoc/pics/a.png", tiny_png());
  // The name says PNG but the bytes begin like a GIF, so a matching extension alone must not get a
  // file embedded.
  write_file("imgdoc/pics/fake.png", "GIF89a not a png");
  write_file("imgdoc/pics/d.svg", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
  write_file("imgdoc/pics/b.bmp", "BM");
  auto html = build_html(input_for("![a](pics/a.png)\n\nInline ![i](pics/d.svg \"t\")\n", doc));
  ASSERT_TRUE(html) << html.error();
  // These characters are the Base64 form of the eight-byte PNG signature, so they prove that the
  // file's own bytes were embedded.
  EXPECT_NE(html->find("<img src=\"data:image/png;base64,iVBORw0KGgo"), std::string::npos);
  EXPECT_NE(html->find("<img src=\"data:image/svg+xml;base64,"), std::string::npos);
  EXPECT_NE(html->find("alt=\"i\" title=\"t\">"), std::string::npos);

  struct Case {
    std::string markdown;
    std::optional<std::string> path;
    // Just the start is compared, because the text after the file name of an unreadable image
    // gives a reason that may differ between systems.
    std::string error_start;
  } cases[] = {
      {"![](pics/b.bmp)\n", doc, "Unsupported HTML image: pics/b.bmp"},
      {"![](pics/fake.png)\n", doc, "Unsupported HTML image: pics/fake.png"},
      {"![](pics/none.png)\n", doc, "Cannot read HTML image pics/none.png: "},
      {"![](pics/a.png)\n", std::nullopt, "Cannot resolve HTML image: pics/a.png"},
      {"![](pics)\n", doc, "Unsupported HTML image: pics"},
  };
  for (const Case& c : cases) {
    auto r = build_html(input_for(c.markdown, c.path));
    ASSERT_FALSE(r) << c.markdown;
    EXPECT_TRUE(r.error().starts_with(c.error_start)) << r.error();
  }
}

// The arrow has no target. The parser's own message, which begins with the line, must survive
// behind the export's prefix.
TEST(HtmlWriter, MermaidErrorStopsTheExportWithItsPosition) {
  auto r = build_html(input_for("```mermaid\nflowchart TD\n  A --> \n```\n"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("HTML export stopped: Mermaid diagram cannot be rendered: Line ")) << r.error();
}

// An anchor id is the prefix followed by two hex digits for each byte of the label, so the two
// UTF-8 bytes C3 A9 become c3a9. Labels with spaces, quotes or other scripts thus give plain ASCII
// ids, and different labels never share one.
TEST(HtmlWriter, FootnoteAnchorIdsAndLinkSchemes) {
  EXPECT_EQ(footnote_anchor_id("a"), "footnote-61");
  EXPECT_EQ(footnote_anchor_id(""), "footnote-");
  EXPECT_EQ(footnote_anchor_id("\xC3\xA9"), "footnote-c3a9");
  struct Case {
    std::string target;
    bool safe;
  } cases[] = {{"https://x", true},        {"HTTP://x", true},         {"mailto:a@b", true},
               {"#intro", true},           {"notes/a.md", true},       {"../a:b", true},
               {"javascript:alert(1)", false}, {" \tJaVa\nScRiPt:x", false}, {"data:text/html,x", false},
               {"file:///etc/passwd", false},  {"vbscript:x", false}};
  // A colon makes a scheme only when no slash comes before it, so "../a:b" is a relative path and
  // accepted. Schemes are compared without regard to case, and blanks, tabs and line feeds are
  // ignored, because browsers drop them as well and would run the split-up spelling.
  for (const Case& c : cases) EXPECT_EQ(is_safe_html_link(c.target), c.safe) << c.target;
}

// Puts markup into the title, a heading, running text, link targets and titles, image alt text, a
// code block's info string and body, table cells and a footnote label, since these pass through
// different parts of the writer.
TEST(HtmlWriter, HostileTextIsEscapedEverywhere) {
  const std::string md =
      "---\ntitle: </title><script>alert(1)</script>\n---\n"
      "# <script>alert(1)</script>\n\n"
      "Text <img src=x onerror=alert(1)> and \"quotes\" & <b>bold</b>\n\n"
      "[click](javascript:alert(1)) [t](https://x.org \"a\\\" onmouseover=\\\"alert(1)\")\n\n"
      "![x\" onerror=\"alert(1)](data:image/png;base64,AAAA)\n\n"
      "```\"><script>x</script>\n</code><script>alert(1)</script>\n```\n\n"
      "| <script>a</script> | b |\n|---|---|\n| [j](javascript:x) | <iframe> |\n\n"
      "Ref[^\"><script>]\n\n[^\"><script>]: def\n";
  auto html = build_html(input_for(md));
  ASSERT_TRUE(html) << html.error();
  EXPECT_EQ(html->find("<script"), std::string::npos) << *html;
  // The text must be missing altogether: a refused link loses its target and does not keep it in
  // another attribute.
  EXPECT_EQ(html->find("javascript:"), std::string::npos) << *html;
  EXPECT_EQ(html->find("<iframe"), std::string::npos);
  // A raw quote before the blank would end the title attribute and start a new one. The escaped
  // form does not match, because a semicolon stands before the blank there.
  EXPECT_EQ(html->find("\" onmouseover"), std::string::npos);
  // Escaping must keep the words readable and not remove them.
  EXPECT_NE(html->find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
}

}  // namespace
