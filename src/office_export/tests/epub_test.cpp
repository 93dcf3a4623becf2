/*
 * Turns small lists of blocks into EPUB archives or single XHTML pages, then checks the package
 * entries, markup and error texts that come out. Tests of a whole book go through epub_of and read
 * the archive back by entry name; tests of a page call epub_document_xhtml, directly or through
 * body_of. That call takes a resource list which it both searches and extends, so what a test puts
 * there beforehand decides which pictures are reused and how new ones are numbered. Markup is
 * mostly matched as a substring, with a separate check that the result parses as XML.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "export/html_writer.h"
#include "nuv_document/lib.h"
#include "office_export/epub.h"
#include "office_export/tests/reference_document.h"
#include "office_export/tests/test_util.h"
#include "platform/image/image.h"

using namespace office_export;
namespace ts = office_export::test_support;
namespace nd = nuv_document;
using ts::count;
using ts::block;
using ts::parse;
using ts::entry;

namespace {

// The time is fixed so that the identifier and the modification date in the package can be
// compared as plain text. The front matter is passed on as a pointer, so the caller's object has
// to outlive this call.
std::expected<std::string, std::string> epub_of(const std::vector<nd::BlockData>& blocks,
                                                const nd::FrontMatter* fm = nullptr,
                                                std::optional<std::string> folder = std::nullopt) {
  EpubInput in;
  in.blocks = blocks;
  in.front_matter = fm;
  in.document_folder = std::move(folder);
  in.now = 1700000000;
  return write_epub(in);
}

// For tests that look at the markup alone: the resources gathered on the way are dropped. A failed
// conversion is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value, and the empty string returned then makes the caller's search fail too.
std::string body_of(const std::vector<nd::BlockData>& blocks) {
  std::vector<EpubResource> resources;
  auto doc = epub_document_xhtml(blocks, "en", resources, false, 560, 900);
  EXPECT_TRUE(doc) << doc.error();
  return doc ? doc->xhtml : std::string();
}

}  // namespace

TEST(EpubPackage, PlainDocumentDefaults) {
  auto zip = epub_of({block(nd::BlockType::paragraph(), "hello")});
  ASSERT_TRUE(zip) << zip.error();
  auto entries = ts::read_entries(*zip);
  // Fatal on a mismatch, because the lines below index into the list.
  ASSERT_EQ(entries.size(), 6u);
  // The EPUB container format wants this entry first in the archive, so its position is checked
  // and not just its presence.
  EXPECT_EQ(entries[0].name, "mimetype");
  EXPECT_EQ(entries[0].data, "application/epub+zip");
  // Pins the second entry by its byte count, so a change of its length shows up here.
  EXPECT_EQ(entries[1].data.size(), 242u);
  const std::string opf = entry(*zip, "EPUB/package.opf");
  // Matched as one string across the line break, which also fixes the order of the two elements.
  // With no front matter the title and the language fall back to these values.
  EXPECT_NE(opf.find("<dc:title>Untitled</dc:title>\n<dc:language>und</dc:language>\n"), std::string::npos);
  EXPECT_NE(opf.find("<dc:identifier id=\"book-id\">urn:nuv:1700000000</dc:identifier>"), std::string::npos);
  // 1700000000 seconds are 19675 whole days and 80000 seconds, and 80000 seconds are 22 h 13 min
  // 20 s.
  EXPECT_NE(opf.find("<meta property=\"dcterms:modified\">2023-11-14T22:13:20Z</meta>"), std::string::npos);
  EXPECT_NE(opf.find("media-type=\"application/xhtml+xml\" />"), std::string::npos);  // no properties
  EXPECT_NE(entry(*zip, "EPUB/nav.xhtml").find("<li><a href=\"text/document.xhtml\">Document</a></li>"),
            std::string::npos);
  const std::string css = entry(*zip, "EPUB/styles/nuv.css");
  EXPECT_TRUE(css.starts_with("body {\n  font-family: sans-serif;\n  line-height: 1.5;\n"));
  EXPECT_TRUE(css.ends_with("body > p { text-indent: 0px; }\n"));
  for (auto& e : entries) {
    // "xhtml" does not end in "xml", so it needs a test of its own.
    if (e.name.ends_with("xml") || e.name.ends_with("opf") || e.name.ends_with("xhtml")) {
      EXPECT_TRUE(ts::well_formed(e.data)) << e.name;
    }
  }
}

TEST(EpubPackage, MetadataFromTheFrontMatter) {
  nd::FrontMatter fm;
  // Author supplies the creator although a creator field follows it, and the empty Title does not
  // keep the later title from being used. The ampersand has to come out escaped.
  fm.fields = {{"Author", "First"}, {"creator", "Second"}, {"Title", ""}, {"title", "Book & Co"},
               {"tags", "[\"alpha\", \"\", 'beta']"}, {"language", "de"}};
  fm.font_family = "serif";
  fm.base_font_size = 16;
  auto zip = epub_of({}, &fm);
  ASSERT_TRUE(zip);
  const std::string opf = entry(*zip, "EPUB/package.opf");
  EXPECT_NE(opf.find("<dc:creator>First</dc:creator>"), std::string::npos);
  EXPECT_NE(opf.find("<dc:title>Book &amp; Co</dc:title>"), std::string::npos);
  // Three tags are listed, but the empty one gives no subject, which leaves alpha and beta.
  EXPECT_EQ(count(opf, "<dc:subject>"), 2u);
  EXPECT_NE(opf.find("<dc:subject>beta</dc:subject>"), std::string::npos);
  const std::string css = entry(*zip, "EPUB/styles/nuv.css");
  EXPECT_NE(css.find("font-family: serif;\n  font-size: 16px;\n"), std::string::npos);
  // Unquoted and quoted items may be mixed, blanks around brackets and commas are dropped, and so
  // is an empty item.
  EXPECT_EQ(parse_subjects(" [a, 'b' ,\"\"] "), (std::vector<std::string>{"a", "b"}));
}

TEST(EpubPackage, ImagesAreResourcesOnceAndRemoteOnesAreLinks) {
  std::string folder = ts::make_temp_folder();
  // Called for the files it leaves in the folder, so its result is not kept.
  ts::make_reference_document(folder);
  // Each of these temporary streams closes at the end of its own statement, so the bytes are on
  // disk before the writer looks for them.
  std::ofstream(std::filesystem::path(folder) / "pic.bmp") << "BM....";
  std::ofstream(std::filesystem::path(folder) / "noext") << "x";
  auto blocks = parse("![a](red.png)\n\n![b](red.png)\n\n![c](./red.png)\n\nInline ![w](https://example.com/w.png)\n");
  auto zip = epub_of(blocks, nullptr, folder);
  ASSERT_TRUE(zip) << zip.error();
  const std::string opf = entry(*zip, "EPUB/package.opf");
  // Three references give two resources: the two spelled red.png share one, while ./red.png is a
  // different source text and gets its own.
  EXPECT_EQ(count(opf, "media-type=\"image/png\""), 2u);
  EXPECT_NE(opf.find("href=\"images/image-1.png\""), std::string::npos);
  // Books may not show images from the web: the inline one is a link to it.
  EXPECT_EQ(opf.find("remote-resources"), std::string::npos);
  EXPECT_NE(entry(*zip, "EPUB/text/document.xhtml").find("Inline <a href=\"https://example.com/w.png\">w</a>"),
            std::string::npos);
  // The six entries of a plain book plus the two pictures.
  EXPECT_EQ(ts::read_entries(*zip).size(), 8u);

  struct Failure {
    const char* markdown;
    std::string error;
  };
  // Blocks are counted from 1 in the messages: the remote image follows a paragraph and so is
  // block 2. As a block of its own a remote image is an error, unlike the inline one above. The
  // files pic.bmp and noext do exist, so their errors come from the type and not from reading,
  // whereas missing.png has an accepted extension and fails when it is read.
  const Failure failures[] = {
      {"x\n\n![r](https://example.com/r.png)\n", "Remote image is not supported in block 2: https://example.com/r.png"},
      {"![b](pic.bmp)\n", "Unsupported image type in block 1: pic.bmp"},
      {"![n](noext)\n", "Unsupported image type in block 1: noext"},
      {"![m](missing.png)\n", "Failed to read image in block 1 (missing.png): No such file or directory"},
  };
  for (const Failure& f : failures) {
    auto r = epub_of(parse(f.markdown), nullptr, folder);
    ASSERT_FALSE(r) << f.markdown;
    EXPECT_EQ(r.error(), f.error);
  }
  // Without a document folder a relative path has nothing to start from, so the export fails
  // instead of leaving the picture out.
  auto untitled = epub_of(parse("![a](red.png)\n"));
  ASSERT_FALSE(untitled);
  EXPECT_EQ(untitled.error(), "Image base directory is unavailable for block 1: red.png");

  auto svg_only = epub_of(parse("![s](shape.svg)\n"), nullptr, folder);
  ASSERT_TRUE(svg_only);
  EXPECT_NE(entry(*svg_only, "EPUB/package.opf").find(" properties=\"svg\""), std::string::npos);
  std::filesystem::remove_all(folder);
}

TEST(EpubBody, BlocksAsXhtml) {
  // The expected text is a fragment to be found somewhere in the page, not the whole page; the
  // label is printed when it is missing.
  struct Case {
    const char* what;
    std::string markdown;
    std::string expected;
  };
  // Each list item is a block of its own, hence two lists for two bullets. A link that may not be
  // kept leaves its text behind. In the address, the blank becomes %20 and the percent sign of
  // %zz, which is no valid escape, becomes %25, while the accented letter stays. The footnote id
  // is the label's bytes in hex, so n gives 6e. The short table row is filled up to the two
  // columns of the header.
  const Case cases[] = {
      {"separate bullet lists", "- a\n- b\n", "<ul><li>a</li></ul>\n<ul><li>b</li></ul>\n"},
      {"numbered task", "3. [ ] t\n",
       "<ol start=\"3\"><li class=\"task-list-item\"><input type=\"checkbox\" disabled=\"disabled\" /> t</li></ol>"},
      {"checked task", "- [x] t\n", "<ul><li class=\"task-list-item\"><input type=\"checkbox\" disabled=\"disabled\" "
                                    "checked=\"checked\" /> t</li></ul>"},
      {"heading level 3", "### Deep\n", "<h3 id=\"deep\">Deep</h3>"},
      {"nesting of styles", "[***`x`***](https://e.example \"T\")\n",
       "<a href=\"https://e.example\" title=\"T\"><strong><em><code>x</code></em></strong></a>"},
      {"unsafe link scheme", "[x](javascript:alert)\n", "<p>x</p>"},
      {"link to a file outside the book", "[x](other.md)\n", "<p>x</p>"},
      {"addresses made valid URIs", "[x](<https://e.example/a b%zz\u00e9>)\n",
       "<a href=\"https://e.example/a%20b%25zz\u00e9\">x</a>"},
      {"link to a heading", "# Top\n\n[x](#top) [y](#nowhere)\n", "<p><a href=\"#top\">x</a> y</p>"},
      {"padded table row", "| a | b |\n|:-:|--|\n| 1 |\n",
       "<table>\n<thead><tr><th scope=\"col\" class=\"align-center\">a</th><th scope=\"col\">b</th></tr></thead>\n"
       "<tbody>\n<tr><td class=\"align-center\">1</td><td></td></tr>\n</tbody>\n</table>\n"},
      {"footnote", "a[^n]\n\n[^n]: note\n",
       "<p>a<sup class=\"footnote-reference\"><a href=\"#footnote-6e\">1</a></sup></p>\n<aside class=\"footnote\" "
       "id=\"footnote-6e\"><sup>[1]</sup> note</aside>"},
      {"invalid diagram", "```mermaid\nnot a diagram ((\n```\n", "<pre><code class=\"language-mermaid\">"},
      {"code", "```cpp\nint x;\n```\n", "<pre><code class=\"language-cpp\"><span style=\"color:#6d28d9\">int</span>"},
      {"rule", "---\n", "<hr />\n"},
      {"right-to-left paragraph", "\xD9\x85 a\n", "<p dir=\"rtl\" class=\"align-right\">\xD9\x85 a</p>"},
      {"right-to-left heading", "## \xD9\x85\n", "\" dir=\"rtl\">\xD9\x85</h2>"},
      {"right-to-left task", "- [ ] \xD9\x85\n", "<li class=\"task-list-item\" dir=\"rtl\"><input"},
      {"right-to-left footnote", "a[^n]\n\n[^n]: \xD9\x85\n", "id=\"footnote-6e\" dir=\"rtl\"><sup>[1]</sup>"},
  };
  for (const Case& c : cases) {
    std::string xhtml = body_of(parse(c.markdown));
    EXPECT_NE(xhtml.find(c.expected), std::string::npos) << c.what << "\n" << xhtml;
    EXPECT_TRUE(ts::well_formed(xhtml)) << c.what;
  }
  std::vector<EpubResource> resources;
  auto doc = epub_document_xhtml(parse("# One\n\n## Two\n\n### Three\n"), "en", resources, false, 560, 900);
  ASSERT_TRUE(doc);
  // The level 3 heading gets no navigation entry. An entry holds the text, the id in the page and
  // the level; the first heading also serves as the page title.
  EXPECT_EQ(doc->navigation, (std::vector<EpubNavEntry>{{"One", "one", 1}, {"Two", "two", 2}}));
  EXPECT_NE(doc->xhtml.find("<head><title>One</title>"), std::string::npos);
}

// Code is coloured alike in the book and the HTML export: the same markup
// inside the code element, the same language class, whatever white space
// follows the language word.
TEST(EpubBody, CodeIsColouredAsInTheHtmlExport) {
  // The three bytes after js are an ideographic space (U+3000) in UTF-8. It has to end the
  // language word just as an ASCII blank would, or the class would not be language-js.
  const std::string markdown = "```js\xE3\x80\x80{.x}\nconst n = 42; // note\nlet s = \"t\";\n```\n";
  const std::string xhtml = body_of(parse(markdown));
  export_print::HtmlExportInput in;
  in.blocks = parse(markdown);
  auto html = export_print::build_html(in);
  ASSERT_TRUE(html) << html.error();
  // Cuts from the opening code tag up to the closing one, or gives an empty string when either is
  // missing.
  auto code_of = [](const std::string& page) {
    const std::size_t open = page.find("<code class=\"language-js\">");
    const std::size_t close = page.find("</code>", open);
    return open == std::string::npos || close == std::string::npos ? std::string() : page.substr(open, close - open);
  };
  const std::string book = code_of(xhtml);
  // Needed before the comparison: two pages that both lack the element would give two equal empty
  // strings.
  ASSERT_FALSE(book.empty()) << xhtml;
  EXPECT_EQ(code_of(*html), book) << *html;
  // Equal markup could still be uncoloured in both, so the colours themselves are looked for as
  // well.
  for (const char* colour : {"6d28d9", "9a3412", "64748b", "166534"})
    EXPECT_NE(book.find(std::string("color:#") + colour), std::string::npos) << colour << "\n" << book;
}

TEST(EpubBody, ImageFigureFormulaAndDiagramResources) {
  // The second resource carries the id made from red.png, so both image blocks must point to
  // image-2.png and add nothing. No folder is passed to the call, so the picture has to come from
  // this list.
  std::vector<EpubResource> resources = {{"r1", "images/image-1.png", "x", "image/png"},
                                         {epub_resource_id("red.png"), "images/image-2.png", "x", "image/png"}};
  auto b = block(nd::BlockType::image("red.png", 50), "Caption");
  auto blank = block(nd::BlockType::image("red.png", std::nullopt), " ");
  auto formula = parse("x $a^2$")[0];
  auto diagram = block(nd::BlockType::mermaid(), "flowchart LR\n  A --> B\n");
  auto doc = epub_document_xhtml(std::vector{b, blank, formula, diagram}, "en", resources, false, 560, 900);
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_NE(doc->xhtml.find("<figure><img src=\"../images/image-2.png\" alt=\"Caption\" style=\"width: 50%; "
                            "max-width: 100%; height: auto;\" /><figcaption>Caption</figcaption></figure>"),
            std::string::npos);
  // Without a width setting the picture keeps its own size within the column.
  EXPECT_NE(doc->xhtml.find("alt=\" \" style=\"max-width: 100%; height: auto;\" /></figure>"),
            std::string::npos);
  // Two resources were there already, and the formula and the diagram add one each. A new file
  // takes the next position in the list as its number, hence math-3 and mermaid-4.
  ASSERT_EQ(resources.size(), 4u);
  EXPECT_EQ(resources[2].href, "images/math-3.svg");
  EXPECT_EQ(resources[3].href, "images/mermaid-4.png");
  EXPECT_NE(doc->xhtml.find("<figure class=\"mermaid-diagram\"><img src=\"../images/mermaid-4.png\" alt=\"Mermaid "
                            "diagram\" style=\"width: "),
            std::string::npos);
  EXPECT_TRUE(ts::well_formed(doc->xhtml));
}

// A diagram wider than the text is drawn at the text's width at most: its
// picture has twice the pixels of that width, not of its own.
TEST(EpubBody, AWideDiagramsPictureIsMadeForTheTextWidth) {
  std::vector<EpubResource> resources;
  auto diagram = block(nd::BlockType::mermaid(), "flowchart LR\n  A[Write] --> B[Review] --> C[Merge] --> D[Release] --> "
                                                 "E[Announce] --> F[Rest]\n");
  auto doc = epub_document_xhtml(std::vector{diagram}, "en", resources, false, 560, 900);
  ASSERT_TRUE(doc) << doc.error();
  ASSERT_EQ(resources.size(), 1u);
  // Measured from the stored picture itself, not from the style in the page: 1120 pixels are twice
  // the text width of 560 passed above.
  auto size = platform::image::dimensions(resources[0].data);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->first, 1120u);
}

TEST(EpubHelpers, IdsClassesAndSources) {
  // Ids are the bytes of the source in hex, so a blank or a dot cannot get into them: A, blank, b
  // are 41, 20, 62.
  EXPECT_EQ(epub_footnote_id("A b"), "footnote-412062");
  EXPECT_EQ(epub_resource_id("a.png"), "image-612e706e67");
  EXPECT_EQ(epub_align_class(nd::BlockAlignment::Justify), " class=\"align-justify\"");
  EXPECT_EQ(epub_align_class(nd::BlockAlignment::Left), "");
  EXPECT_EQ(epub_figcaption("  "), "");
  EXPECT_EQ(epub_figcaption("a<b"), "<figcaption>a&lt;b</figcaption>");
  // The scheme is compared without regard to case, a data address counts as remote too, and the
  // bare word http is not enough.
  EXPECT_TRUE(is_remote_image("HTTPS://x"));
  EXPECT_TRUE(is_remote_image("data:image/png;base64,AA=="));
  EXPECT_FALSE(is_remote_image("http"));
  // The fragment is split off and %20 decoded before the path is joined to the folder. A remote
  // address gives no local path at all.
  auto local = resolve_local_image_path("img/a%20b.png#frag", std::string("/doc"));
  ASSERT_TRUE(local);
  EXPECT_EQ(local->path, "/doc/img/a b.png");
  EXPECT_EQ(local->fragment, "frag");
  EXPECT_FALSE(resolve_local_image_path("https://x/y.png", std::string("/doc")));
}

TEST(EpubPackage, HostileTextGivesWellFormedDocuments) {
  // The same text goes into the metadata, a heading, a paragraph, a code block and its language, a
  // footnote and its label, and a table's header and cell, so each of these places has to escape
  // or clean it by itself. An error is no way out: the archive must be written.
  const std::string bad = ts::hostile_text();
  nd::FrontMatter fm;
  fm.fields = {{"title", bad}, {"author", bad}, {"language", bad}, {"tags", bad}};
  std::vector<nd::BlockData> blocks = {block(nd::BlockType::heading(1), bad), block(nd::BlockType::paragraph(), bad),
                                       block(nd::BlockType::fenced_code_block(bad), bad),
                                       block(nd::BlockType::footnote_definition(bad), bad),
                                       block(nd::BlockType::table({bad}, {{bad}}, {}))};
  auto zip = epub_of(blocks, &fm);
  ASSERT_TRUE(zip) << zip.error();
  for (auto& e : ts::read_entries(*zip)) {
    // The style sheet and the mimetype entry are not XML, so they are left out.
    if (!e.name.ends_with(".css") && e.name != "mimetype") {
      EXPECT_TRUE(ts::well_formed(e.data)) << e.name;
    }
  }
}
