/*
 * Checks the DOCX writer at three depths: helpers that return a piece of XML, single blocks
 * through block_xml, and complete packages through docx_of, whose parts are read back out of the
 * zip. Expected XML is mostly compared as literal text, so element order and spacing count as well
 * as content. Blocks that need a link or a picture add to a relationship list owned by the caller,
 * and the ids in the XML refer to that list. The OfficePictures tests cover the picture
 * preparation by itself: file lookup, pixel size and drawn size.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "export/math_export.h"
#include "nuv_document/lib.h"
#include "platform/image/image.h"
#include "office_export/docx.h"
#include "office_export/docx_lists.h"
#include "office_export/tests/reference_document.h"
#include "office_export/tests/test_util.h"

using namespace office_export;
namespace ts = office_export::test_support;
namespace nd = nuv_document;
using ts::count;
using ts::block;
using ts::parse;
using ts::entry;

namespace {

// Adds to the caller's list, so a test can inspect the relationships next to the XML that uses
// them. On a refusal it records a failure and returns an empty string, which lets the test go on
// without reading a missing value.
std::string block_xml(const nd::BlockData& b, std::vector<DocxRelationship>& rels) {
  auto xml = docx_block_xml(0, b, rels, {}, 9026);
  EXPECT_TRUE(xml) << xml.error();
  return xml ? *xml : std::string();
}

// Writes a package with no review records, the default style and unadapted diagrams. A test that
// wants to see an error has to call write_docx itself, because here an error is already a test
// failure.
std::string docx_of(const std::vector<nd::BlockData>& blocks, const ExportPageSetup& page = {},
                    const std::optional<std::string>& folder = std::nullopt) {
  auto bytes = write_docx(blocks, nd::FrontMatter{}, document_style::DocumentStyle{}, page, folder, false);
  EXPECT_TRUE(bytes) << bytes.error();
  return bytes ? *bytes : std::string();
}

}  // namespace

TEST(DocxPackage, EmptyDocumentIsACompletePackage) {
  std::string zip = docx_of({});
  auto entries = ts::read_entries(zip);
  std::vector<std::string> names;
  for (auto& e : entries) names.push_back(e.name);
  // The order of the parts is compared too, not just their presence. numbering.xml is there even
  // though the document has no lists.
  EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                             "word/numbering.xml", "word/_rels/document.xml.rels",
                                             "word/styles.xml"}));
  // The page is A4 in twips, 1440 to the inch: 210 mm gives 11906 and 297 mm gives 16838. Taking
  // both side margins off the width leaves 11906 - 2 * 1323 = 9260 twips, the text width that the
  // picture tests below calculate with.
  const std::string document = entry(zip, "word/document.xml");
  EXPECT_NE(document.find("<w:body><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"926\" "
                          "w:right=\"1323\" w:bottom=\"926\" w:left=\"1323\"/></w:sectPr></w:body>"),
            std::string::npos);
  const std::string rels = entry(zip, "word/_rels/document.xml.rels");
  // The space after the name matters: without it the search would also count the enclosing
  // Relationships element.
  EXPECT_EQ(count(rels, "<Relationship "), 2u);
  EXPECT_EQ(count(entry(zip, "[Content_Types].xml"), "\n"), 8u);
  EXPECT_EQ(count(entry(zip, "_rels/.rels"), "\n"), 3u);
  for (auto& e : entries) EXPECT_TRUE(ts::well_formed(e.data)) << e.name;
}

TEST(DocxPackage, LandscapeOnlyWhenHeightBelowWidth) {
  EXPECT_NE(entry(docx_of({}, {297, 210, 720, 80, 80, 56, 56}), "word/document.xml").find(" w:orient=\"landscape\""),
            std::string::npos);
  // A square page is the boundary case: equal sides are not landscape, so the attribute must be
  // absent.
  EXPECT_EQ(entry(docx_of({}, {200, 200, 720, 80, 80, 56, 56}), "word/document.xml").find("w:orient"),
            std::string::npos);
}

TEST(DocxPackage, StylesCarryTheDocumentFontsAndSizes) {
  document_style::DocumentStyle style;
  // The ampersand shows that the font name is escaped when it goes into an attribute.
  style.font_family = "Georgia & Co";
  auto g = page_geometry(ExportPageSetup{});
  ASSERT_TRUE(g);
  std::string xml = docx_styles_xml(style, *g);
  EXPECT_TRUE(ts::well_formed(xml));
  EXPECT_NE(xml.find("w:styleId=\"Normal\"><w:name w:val=\"Normal\"/><w:pPr><w:spacing"), std::string::npos);
  EXPECT_NE(xml.find("w:ascii=\"Georgia &amp; Co\""), std::string::npos);
  EXPECT_NE(xml.find("w:styleId=\"Code\"><w:name w:val=\"Code\"/><w:pPr><w:spacing"), std::string::npos);
  EXPECT_NE(xml.find("<w:rFonts w:ascii=\"Courier New\" w:hAnsi=\"Courier New\" w:cs=\"Courier New\"/>"),
            std::string::npos);
  // w:sz and w:szCs count half-points, so 23 is 11.5 points.
  EXPECT_NE(xml.find("<w:sz w:val=\"23\"/><w:szCs w:val=\"23\"/>"), std::string::npos);  // 14 px paragraph
  EXPECT_EQ(count(xml, "<w:keepNext/>"), 6u);
  EXPECT_EQ(count(xml, "w:type=\"paragraph\""), 11u);
}

// A tab or line break ends the current text run and becomes a run of its own; two breaks at the
// end give two break runs and no empty text run after them. An emoji also splits the text, and its
// font comes ahead of the other run properties. The characters #, 1 and * carry the Unicode Emoji
// property, so a test on that property alone would wrongly give them the emoji font.
TEST(DocxRuns, TabsBreaksEmojiAndFormattingOrder) {
  struct Case {
    const char* what;
    std::string text;
    RunFormat format;
    std::string xml;
  };
  RunFormat bold;
  bold.bold = true;
  RunFormat all{true, true, true, true, std::nullopt};
  const Case cases[] = {
      {"tab", "a\tb", {}, "<w:r><w:t xml:space=\"preserve\">a</w:t></w:r><w:r><w:tab/></w:r>"
                          "<w:r><w:t xml:space=\"preserve\">b</w:t></w:r>"},
      {"breaks", "a\n\n", {}, "<w:r><w:t xml:space=\"preserve\">a</w:t></w:r><w:r><w:br/></w:r><w:r><w:br/></w:r>"},
      {"emoji", "I \xE2\x9D\xA4 it", {},
       "<w:r><w:t xml:space=\"preserve\">I </w:t></w:r><w:r><w:rPr><w:rFonts w:ascii=\"Apple Color Emoji\" "
       "w:hAnsi=\"Apple Color Emoji\" w:eastAsia=\"Apple Color Emoji\" w:cs=\"Apple Color Emoji\"/></w:rPr>"
       "<w:t xml:space=\"preserve\">\xE2\x9D\xA4</w:t></w:r><w:r><w:t xml:space=\"preserve\"> it</w:t></w:r>"},
      {"bold emoji", "\xE2\x9D\xA4", bold,
       "<w:r><w:rPr><w:rFonts w:ascii=\"Apple Color Emoji\" w:hAnsi=\"Apple Color Emoji\" w:eastAsia=\"Apple Color "
       "Emoji\" w:cs=\"Apple Color Emoji\"/><w:b/></w:rPr><w:t xml:space=\"preserve\">\xE2\x9D\xA4</w:t></w:r>"},
      {"all flags", "x", all,
       "<w:r><w:rPr><w:b/><w:i/><w:rStyle w:val=\"CodeChar\"/><w:strike/></w:rPr><w:t "
       "xml:space=\"preserve\">x</w:t></w:r>"},
      {"digits are not emoji", "#1*", {}, "<w:r><w:t xml:space=\"preserve\">#1*</w:t></w:r>"},
  };
  for (const Case& c : cases) EXPECT_EQ(docx_text_runs(c.text, c.format), c.xml) << c.what;
}

TEST(DocxRuns, EveryLinkRunGetsItsOwnExternalRelationship) {
  std::vector<DocxRelationship> rels;
  // The two links have the same address on purpose: the expected result is two relationships,
  // numbered from rId1 in text order, with no sharing.
  auto b = parse("[one](https://a.example/?x=1&y=2) and [two](https://a.example/?x=1&y=2)")[0];
  std::string xml = block_xml(b, rels);
  ASSERT_EQ(rels.size(), 2u);
  EXPECT_EQ(rels[0].id, "rId1");
  EXPECT_EQ(rels[1].id, "rId2");
  EXPECT_FALSE(rels[0].image);
  EXPECT_NE(xml.find("<w:hyperlink r:id=\"rId1\"><w:r><w:t xml:space=\"preserve\">one</w:t></w:r></w:hyperlink>"),
            std::string::npos);
  std::string zip = docx_of({b});
  // The address appears only in the relationships part, where its & must be escaped.
  // TargetMode="External" tells the reader that the target is not a part of the package.
  EXPECT_NE(entry(zip, "word/_rels/document.xml.rels")
                .find("Target=\"https://a.example/?x=1&amp;y=2\" TargetMode=\"External\"/>"),
            std::string::npos);
}

// Task items and code have rules of their own. A task item gets its marker as plain text, with its
// number in front if it has one, so 3 and unchecked gives "3. [ ] ". A line end that closes a code
// block adds no break, so "abc\n" is one line, and "\r\n" counts as one line end, so "a\r\n\nb"
// has two breaks.
TEST(DocxBlocks, ParagraphKindsAndMarkers) {
  struct Case {
    const char* what;
    nd::BlockData block;
    std::string expected;  // a piece of the XML
  };
  nd::BlockData centred = block(nd::BlockType::heading(2), "T");
  centred.alignment = nd::BlockAlignment::Center;
  const Case cases[] = {
      {"heading", centred, "<w:p><w:pPr><w:pStyle w:val=\"Heading2\"/><w:jc w:val=\"center\"/></w:pPr>"},
      {"justify", [] { auto b = block(nd::BlockType::paragraph(), "j"); b.alignment = nd::BlockAlignment::Justify; return b; }(),
       "<w:jc w:val=\"both\"/>"},
      {"quote", block(nd::BlockType::blockquote(), "q"), "<w:pStyle w:val=\"Quote\"/>"},
      {"numbered task", block(nd::BlockType::task_list(0, 3, false), "t"),
       "<w:pStyle w:val=\"List\"/></w:pPr><w:r><w:t xml:space=\"preserve\">3. [ ] </w:t></w:r>"},
      {"bulleted checked task", block(nd::BlockType::task_list(0, std::nullopt, true), "t"),
       "</w:pPr><w:r><w:t xml:space=\"preserve\">[x] </w:t></w:r>"},
      {"footnote without label", block(nd::BlockType::footnote_definition("n1"), "note"),
       "<w:p><w:pPr></w:pPr><w:r><w:t xml:space=\"preserve\">note</w:t></w:r></w:p>"},
      {"rule", block(nd::BlockType::horizontal_rule()),
       "<w:p><w:pPr><w:pBdr><w:bottom w:val=\"single\" w:sz=\"6\" w:space=\"1\" w:color=\"808080\"/></w:pBdr>"},
      {"one code line", block(nd::BlockType::code_block(), "abc\n"),
       "<w:pStyle w:val=\"Code\"/></w:pPr><w:r><w:t xml:space=\"preserve\">abc</w:t></w:r></w:p>"},
      {"code with an empty line", block(nd::BlockType::code_block(), "a\r\n\nb"),
       "</w:pPr><w:r><w:t xml:space=\"preserve\">a</w:t></w:r><w:r><w:br/></w:r><w:r><w:br/></w:r><w:r><w:t "
       "xml:space=\"preserve\">b</w:t></w:r></w:p>"},
  };
  // Starts with a new relationship list for each case, so ids do not run on from one case to the
  // next.
  for (const Case& c : cases) {
    std::vector<DocxRelationship> rels;
    std::string xml = block_xml(c.block, rels);
    EXPECT_NE(xml.find(c.expected), std::string::npos) << c.what << "\n" << xml;
  }
}

// Uses parsed Markdown because the language name after the fence has to reach the block for the
// highlighter to pick its rules.
TEST(DocxBlocks, HighlightedCodeIsColoured) {
  std::vector<DocxRelationship> rels;
  std::string xml = block_xml(parse("```cpp\nint main() { return 0; }\n```")[0], rels);
  EXPECT_NE(xml.find("<w:color w:val=\"6D28D9\"/>"), std::string::npos) << xml;
}

TEST(DocxBlocks, DisplayFormulaIsACentredLoweredPicture) {
  std::vector<DocxRelationship> rels;
  std::string xml = block_xml(parse("$$\n\\frac{a}{b}\n$$")[0], rels);
  EXPECT_NE(xml.find("<w:jc w:val=\"center\"/>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<w:r><w:rPr><w:position w:val=\"-"), std::string::npos);
  ASSERT_EQ(rels.size(), 1u);
  EXPECT_EQ(rels[0].target, "media/math-1.png");
  // The picture's bytes travel inside the relationship entry until the package is written. The
  // optional is tested first, so an entry without media fails the check and is not dereferenced.
  EXPECT_TRUE(rels[0].media && rels[0].media->starts_with("\x89PNG"));
  // The description is the formula's source with its dollar signs, so the text stays available to
  // a reader who cannot see the picture.
  EXPECT_NE(xml.find("descr=\"$$\n\\frac{a}{b}\n$$\""), std::string::npos);
}

// A formula picture is lowered by its depth; one whose ink ends above the
// baseline (a lone "=") is raised by the gap instead of sitting on the baseline.
TEST(DocxBlocks, FormulaPicturesFollowTheBaseline) {
  for (const char* tex : {"=", "\\overset{a}{=}", "{}^{x}", "x_1", "\\frac{a}{b}"}) {
    auto image = math_export::rasterize_formula(tex, false, true);
    ASSERT_TRUE(image) << tex;
    // The baseline is measured from the top of the picture, so height minus baseline is the depth
    // below it, and w:position takes half-points with positive values going up. A depth of 3
    // points gives 6 here and "-6" in the XML; ink that ends 2.5 points above the baseline gives
    // -5 and "5".
    const long half_points = std::lround((image->height - image->baseline) * 2.0f);
    // A formula that rounds to zero would not tell raising from lowering, so such a sample is
    // rejected.
    ASSERT_NE(half_points, 0) << tex;
    std::vector<DocxRelationship> rels;
    std::string xml = block_xml(parse(std::string("a $") + tex + "$ b")[0], rels);
    const std::string position = "<w:position w:val=\"" + std::to_string(-half_points) + "\"/>";
    EXPECT_NE(xml.find(position), std::string::npos) << tex << "\n" << xml;
  }
}

TEST(DocxTables, GridCellsHeaderAndLines) {
  std::vector<DocxRelationship> rels;
  // The header has two cells and the rows have three, one and two, with only one alignment given.
  // Three columns in four rows, header included, make the 12 cells expected below.
  std::string xml = docx_table({"a", "b"}, {{"1", "2", "3"}, {"x"}, {"two<br>lines", "y"}},
                               {nd::BlockAlignment::Right}, rels, 9026);
  // The longest row sets the column count, so no cell text is lost; shorter
  // rows get empty cells.
  EXPECT_EQ(count(xml, "<w:gridCol "), 3u);
  EXPECT_EQ(count(xml, "<w:tc>"), 12u);
  EXPECT_NE(xml.find(">3<"), std::string::npos);
  EXPECT_NE(xml.find("<w:tr><w:trPr><w:tblHeader/></w:trPr>"), std::string::npos);
  EXPECT_NE(xml.find("<w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">a</w:t>"), std::string::npos);
  EXPECT_NE(xml.find("<w:pStyle w:val=\"TableText\"/><w:jc w:val=\"right\"/>"), std::string::npos);
  // The fragment has no declarations for its prefixes, so it is wrapped in a root element that
  // binds w and r before it is parsed.
  EXPECT_TRUE(ts::well_formed("<r xmlns:w=\"w\" xmlns:r=\"r\">" + xml + "</r>"));
  // Column widths add up to the content width exactly.
  std::size_t sum = 0;
  // The offset 16 is the length of the searched text, and std::stoul stops at the closing quote.
  // Dividing 9026 by 3 leaves a remainder: three columns of 3008 make only 9024, so the missing 2
  // twips have to be handed out for the sum to match.
  for (std::size_t at = xml.find("<w:gridCol w:w=\""); at != std::string::npos;
       at = xml.find("<w:gridCol w:w=\"", at + 1))
    sum += std::stoul(xml.substr(at + 16));
  EXPECT_EQ(sum, 9026u);
}

// With no header cells and no rows the table still comes out as one row with one cell and one grid
// column, the smallest table the writer produces.
TEST(DocxTables, TableWithoutColumnsStillHasACellPerRow) {
  std::vector<DocxRelationship> rels;
  std::string xml = docx_table({}, {}, {}, rels, 9026);
  EXPECT_EQ(count(xml, "<w:tc>"), 1u);
  EXPECT_EQ(count(xml, "<w:gridCol "), 1u);
}

// Word joins two tables that follow each other directly, so an empty paragraph has to stand
// between them.
TEST(DocxTables, TablesInARowStayApart) {
  std::string document = ts::entry(docx_of(parse("| a |\n|---|\n| 1 |\n\n| b |\n|---|\n| 2 |\n")), "word/document.xml");
  EXPECT_EQ(count(document, "<w:tbl>"), 2u);
  EXPECT_NE(document.find("</w:tbl><w:p/><w:tbl>"), std::string::npos) << document;
}

// A BlockNumbering holds the level and the number id, and an instance holds the level, whether it
// is ordered, and its start. Ids count from 1, so id 2 belongs to instances[1]. Items 1, 2 and 7
// need two instances, as 7 does not follow 2. A deeper bullet item does not end the outer ordered
// list, so the next outer item goes back to id 1. Indent 12 ends up on level 8, the last of the
// nine levels that Word has.
TEST(DocxLists, NumberingPlan) {
  using BT = nd::BlockType;
  struct Case {
    const char* what;
    std::vector<nd::BlockData> blocks;
    std::vector<std::optional<docx_lists::BlockNumbering>> expected;
    std::vector<docx_lists::NumberingInstance> instances;
  };
  using BN = docx_lists::BlockNumbering;
  const Case cases[] = {
      {"ordered from 3", {block(BT::ordered_list(0, 3)), block(BT::ordered_list(0, 4))}, {BN{0, 1}, BN{0, 1}},
       {{0, true, 3}}},
      {"gap starts an instance", {block(BT::ordered_list(0, 1)), block(BT::ordered_list(0, 2)), block(BT::ordered_list(0, 7))},
       {BN{0, 1}, BN{0, 1}, BN{0, 2}}, {{0, true, 1}, {0, true, 7}}},
      {"paragraph between lists", {block(BT::ordered_list(0, 1)), block(BT::paragraph()), block(BT::ordered_list(0, 1))},
       {BN{0, 1}, std::nullopt, BN{0, 2}}, {{0, true, 1}, {0, true, 1}}},
      {"nested bullets keep the ordered level",
       {block(BT::ordered_list(0, 1)), block(BT::bullet_list(1)), block(BT::ordered_list(0, 2))},
       {BN{0, 1}, BN{1, 2}, BN{0, 1}}, {{0, true, 1}, {1, false, 1}}},
      {"deep indent on level 8", {block(BT::bullet_list(12))}, {BN{8, 1}}, {{8, false, 1}}},
      {"task list ends a list", {block(BT::bullet_list(0)), block(BT::task_list(0, std::nullopt, false)), block(BT::bullet_list(0))},
       {BN{0, 1}, std::nullopt, BN{0, 2}}, {{0, false, 1}, {0, false, 1}}},
  };
  for (const Case& c : cases) {
    auto plan = docx_lists::plan_numbering(c.blocks);
    EXPECT_EQ(plan.blocks, c.expected) << c.what;
    EXPECT_EQ(plan.instances, c.instances) << c.what;
  }
  auto plan = docx_lists::plan_numbering(std::vector{block(BT::ordered_list(0, 3))});
  std::string xml = docx_lists::numbering_xml(plan);
  EXPECT_TRUE(ts::well_formed(xml));
  // Two abstract definitions, bulleted and ordered, with nine levels each. The trailing space
  // keeps w:lvlText and the other longer names out of the count.
  EXPECT_EQ(count(xml, "<w:lvl "), 18u);
  // The list refers to the shared ordered definition and changes only its start value, so lists
  // with different first numbers need no definition of their own.
  EXPECT_NE(xml.find("<w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/><w:lvlOverride w:ilvl=\"0\">"
                     "<w:startOverride w:val=\"3\"/></w:lvlOverride></w:num>"),
            std::string::npos);
  EXPECT_NE(xml.find("<w:lvlText w:val=\"%9.\"/>"), std::string::npos);
}

// The schema for paragraph properties is a fixed sequence in which w:numPr comes before w:jc, so
// the order is part of a valid file.
TEST(DocxLists, NumberingGoesBeforeTheJustification) {
  auto item = block(nd::BlockType::bullet_list(0), "b");
  auto centred = item;
  centred.alignment = nd::BlockAlignment::Center;
  std::string document = entry(docx_of({item, centred}), "word/document.xml");
  EXPECT_NE(document.find("<w:pStyle w:val=\"List\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/>"
                          "</w:numPr></w:pPr>"),
            std::string::npos);
  EXPECT_NE(document.find("</w:numPr><w:jc w:val=\"center\"/></w:pPr>"), std::string::npos);
}

// A paragraph that starts with a right-to-left letter is marked
// bidirectional, after its numbering, and keeps only a centring of its own.
TEST(DocxBlocks, RightToLeftParagraphsAreBidirectional) {
  const std::string arabic = "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7";
  auto paragraph = block(nd::BlockType::paragraph(), arabic);
  auto right = paragraph;
  right.alignment = nd::BlockAlignment::Right;
  auto centred = paragraph;
  centred.alignment = nd::BlockAlignment::Center;
  const std::string document =
      entry(docx_of({paragraph, right, centred, block(nd::BlockType::bullet_list(0), arabic),
                     block(nd::BlockType::paragraph(), "a " + arabic), block(nd::BlockType::fenced_code_block("txt"), arabic)}),
            "word/document.xml");
  // The plain and the right-aligned paragraph give the same XML: a bidirectional paragraph already
  // begins at the right edge, so its right alignment is left out.
  EXPECT_EQ(count(document, "<w:pPr><w:bidi/></w:pPr>"), 2u) << document;
  EXPECT_EQ(count(document, "<w:pPr><w:bidi/><w:jc w:val=\"center\"/></w:pPr>"), 1u);
  EXPECT_EQ(count(document, "<w:pStyle w:val=\"List\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>"
                            "<w:bidi/></w:pPr>"),
            1u);
  // The four are the two above, the centred one and the list item. The mixed paragraph contains
  // the same Arabic word but starts with a Latin letter, and the first letter decides.
  EXPECT_EQ(count(document, "<w:bidi/>"), 4u);  // not the left-to-right paragraph, nor code
  EXPECT_TRUE(ts::well_formed(document));
}

TEST(DocxPictures, MediaNamesSizesAndDrawingIds) {
  std::string folder = ts::make_temp_folder();
  // Called for the picture files it puts into the folder; red.png and shape.svg are read from
  // there below.
  auto doc = ts::make_reference_document(folder);
  std::vector<nd::BlockData> blocks = {block(nd::BlockType::image("red.png", 50), "  "),
                                       block(nd::BlockType::mermaid(), "flowchart LR\n  A --> B\n"),
                                       block(nd::BlockType::image("shape.svg", 0), "Shape")};
  auto g = page_geometry(ExportPageSetup{});
  ASSERT_TRUE(g);
  auto pictures = prepare_pictures(blocks, folder, *g, false, {});
  ASSERT_TRUE(pictures) << pictures.error();
  ASSERT_EQ(pictures->size(), 3u);
  // Images and diagrams share one counter in block order, and the SVG is stored as a PNG like the
  // others.
  EXPECT_EQ((*pictures)[0].media_name, "media/image-1.png");
  EXPECT_EQ((*pictures)[1].media_name, "media/image-2.png");
  EXPECT_EQ((*pictures)[2].media_name, "media/image-3.png");
  // Half of the 9260-twip text width; the height follows the 40 x 30 pixels.
  EXPECT_EQ((*pictures)[0].width, 4630u * 635);
  EXPECT_NEAR(static_cast<double>((*pictures)[0].height), 4630.0 * 30 / 40 * 635, 2);
  EXPECT_TRUE((*pictures)[1].diagram);
  EXPECT_EQ((*pictures)[1].description, "Mermaid diagram");
  // Repeats the calculation in float and with the same conversion, so that the comparison can be
  // exact; the result is about 58,801 EMU, or 92.6 twips.
  EXPECT_EQ((*pictures)[2].width, static_cast<std::uint64_t>(to_u32(9260.0f * 0.01f * 635.0f)));  // 0 % is 1 %
  std::string zip = docx_of(blocks, {}, folder);
  std::string document = entry(zip, "word/document.xml");
  // The blank caption writes no caption paragraph; the shape's caption does.
  EXPECT_EQ(count(document, "<w:i/>"), 1u);
  EXPECT_NE(document.find("<wp:docPr id=\"2\" name=\"Image 2\" descr=\"Mermaid diagram\"/>"), std::string::npos);
  EXPECT_NE(entry(zip, "word/media/image-3.png").find("PNG"), std::string::npos);
  const std::string run = docx_drawing_run(1, 1, "d", "rId12");
  // The drawing's id and name come from the digits of the relationship id, so rId12 gives 12.
  // Relationship ids differ within a document, and so the drawing ids do too.
  EXPECT_NE(run.find("<wp:docPr id=\"12\" name=\"Image 12\" descr=\"d\"/>"), std::string::npos);
  EXPECT_NE(run.find("<pic:cNvPr id=\"0\" name=\"Image 12\"/>"), std::string::npos);
  std::filesystem::remove_all(folder);
}

TEST(DocxPictures, ImagesKeepTheirOwnSizeWithinTheText) {
  // One page pixel per picture pixel, as the PDF export draws them; a
  // picture wider than the text is shrunk to it, and a width setting takes
  // its share of the text.
  std::string folder = ts::make_temp_folder();
  auto write_png = [&](const std::string& name, std::uint32_t w, std::uint32_t h) {
    // Four bytes per pixel, all 0xFF. The width is widened to std::size_t before the
    // multiplication, so the product is not formed in 32 bits.
    platform::image::Bitmap b{w, h, true, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 0xFF)};
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the exporter opens it.
    std::ofstream(std::filesystem::path(folder) / name, std::ios::binary) << *platform::image::encode_png(b);
  };
  write_png("small.png", 240, 160);
  write_png("wide.png", 3000, 100);
  auto g = page_geometry(ExportPageSetup{});
  ASSERT_TRUE(g);
  const double text_twips = 9260, pt_per_px = g->points_per_pixel;
  struct Case {
    nd::BlockType type;
    double width_pt, height_pt;
  } cases[] = {
      {nd::BlockType::image("small.png", std::nullopt), 240 * pt_per_px, 160 * pt_per_px},
      {nd::BlockType::image("wide.png", std::nullopt), text_twips / 20, text_twips / 20 / 30},
      {nd::BlockType::image("small.png", 100), text_twips / 20, text_twips / 20 * 160 / 240},
  };
  for (const Case& c : cases) {
    const std::string document = entry(docx_of({block(c.type, "Picture")}, {}, folder), "word/document.xml");
    const std::size_t at = document.find("<wp:extent cx=\"");
    ASSERT_NE(at, std::string::npos) << c.type.src();
    // 15 and 5 are the lengths of the searched texts, which puts std::atof on the first digit; it
    // stops at the closing quote. Dividing by 12700 turns EMU into points.
    const double cx = std::atof(document.c_str() + at + 15);
    const double cy = std::atof(document.c_str() + document.find(" cy=\"", at) + 5);
    EXPECT_NEAR(cx / 12700, c.width_pt, 0.1) << c.type.src();
    EXPECT_NEAR(cy / 12700, c.height_pt, 0.1) << c.type.src();
  }
  std::filesystem::remove_all(folder);
}

TEST(DocxPictures, ImageFailuresNameTheBlock) {
  std::vector<nd::BlockData> blocks = {block(nd::BlockType::paragraph(), "x"), block(nd::BlockType::image("missing.png", std::nullopt))};
  auto r = write_docx(blocks, {}, {}, {}, std::string("/nonexistent-folder"), false);
  ASSERT_FALSE(r);
  // The message counts blocks from 1, so the image at index 1 is reported as block 2. The cause in
  // the middle is left open, and only the block, the source and the advice are fixed.
  EXPECT_TRUE(r.error().starts_with("DOCX image in block 2 ('missing.png'): ")) << r.error();
  EXPECT_TRUE(r.error().ends_with(". Save the image locally and retry.")) << r.error();
}

// Puts the same text in the places that are written in different ways: paragraph, heading, code
// together with its language name, and table header and cells. Parsing all the parts shows whether
// one of them let a character through that XML does not allow.
TEST(DocxPackage, HostileTextGivesWellFormedParts) {
  const std::string bad = ts::hostile_text();
  nd::BlockData table = block(nd::BlockType::table({bad}, {{bad}}, {}));
  std::vector<nd::BlockData> blocks = {block(nd::BlockType::paragraph(), bad), block(nd::BlockType::heading(1), bad),
                                       block(nd::BlockType::fenced_code_block(bad), bad), table};
  std::string zip = docx_of(blocks);
  for (auto& e : ts::read_entries(zip)) EXPECT_TRUE(ts::well_formed(e.data)) << e.name;
}

TEST(OfficePictures, ImagesOutsideTheDocumentFolder) {
  std::string root = ts::make_temp_folder();
  const std::string folder = root + "/doc";
  std::filesystem::create_directories(folder + "/img");
  // The content is not a real picture: only the location of a file counts here.
  std::ofstream(folder + "/img/in.png") << "x";
  std::ofstream(root + "/out.png") << "x";
  auto blocks = parse("![a](img/in.png)\n\n![b](../out.png)\n\nText ![c](" + root +
                      "/out.png) ![d](https://e.example/x.png) ![e](../out.png)\n\n| h |\n|---|\n| ![f](img/../../out.png) |\n");
  // The list keeps the order of first appearance and drops repeats, so "../out.png", used twice,
  // is listed once. Repeats are judged by the path as written: "img/../../out.png" leads to the
  // same file and is still listed separately. The web address is not a file and does not appear.
  EXPECT_EQ(images_outside_folder(blocks, folder),
            (std::vector<std::string>{"../out.png", root + "/out.png", "img/../../out.png"}));
  // Without a folder only absolute paths are read, and they are all outside.
  EXPECT_EQ(images_outside_folder(blocks, std::nullopt), (std::vector<std::string>{root + "/out.png"}));
  std::filesystem::remove_all(root);
}

// A formula of 150 "a+" and a last "a" is too much for the renderer. The block is still written:
// the source appears as text with its dollar sign and the bold of its surroundings, and no picture
// relationship is left behind.
TEST(DocxBlocks, RefusedFormulaKeepsItsSourceAndFormatting) {
  std::string wide = "**$";
  for (int i = 0; i < 150; ++i) wide += "a+";
  wide += "a$**";
  std::vector<DocxRelationship> rels;
  std::string xml = block_xml(parse(wide)[0], rels);
  EXPECT_TRUE(rels.empty());
  EXPECT_NE(xml.find("<w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">$a+a+"), std::string::npos) << xml;
}

// A diagram's picture has twice the pixels of the size it is drawn at,
// whether that is smaller than its own size (a diagram wider than the text)
// or larger (a small one, enlarged).
TEST(OfficePictures, DiagramPicturesHaveTwiceThePixelsTheyAreDrawnWith) {
  const std::string wide = "mindmap\n  root((Plan))\n    Goals\n      Speed\n      Memory\n    Risks\n      Time\n"
                           "      Scope\n    People\n      Lead\n      Team\n";
  const std::string small = "stateDiagram-v2\n  [*] --> Closed\n  Closed --> Open: push\n";
  auto g = page_geometry(ExportPageSetup{});
  ASSERT_TRUE(g);
  for (const std::string& source : {wide, small}) {
    SCOPED_TRACE(source);
    const std::vector<nd::BlockData> blocks = {block(nd::BlockType::mermaid(), source)};
    auto pictures = prepare_pictures(blocks, std::nullopt, *g, false, {});
    ASSERT_TRUE(pictures) << pictures.error();
    ASSERT_EQ(pictures->size(), 1u);
    const OfficePicture& p = pictures->front();
    auto size = platform::image::dimensions(p.png);
    ASSERT_TRUE(size);
    // Turns EMU into points and then into page pixels, the unit in which the factor of two
    // applies. The tolerance of 2 leaves room for rounding.
    const double drawn_width = static_cast<double>(p.width) / 12700.0 / g->points_per_pixel;
    const double drawn_height = static_cast<double>(p.height) / 12700.0 / g->points_per_pixel;
    EXPECT_NEAR(size->first, 2 * drawn_width, 2);
    EXPECT_NEAR(size->second, 2 * drawn_height, 2);
  }
}

TEST(OfficePictures, SvgRasterSizeIsCappedButTheDisplaySizeIsTheSvgs) {
  auto r = rasterize_svg("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"3000\" height=\"1000\"><rect width=\"10\" "
                         "height=\"10\"/></svg>");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->width, 3000.0f);
  EXPECT_EQ(r->height, 1000.0f);
  auto size = platform::image::dimensions(r->png);
  ASSERT_TRUE(size);
  // Twice the size would be 6000 by 2000, so the width is held at 4096 and the height follows in
  // proportion: 4096 / 3 is 1365.33, rounded up to 1366.
  EXPECT_EQ(size->first, 4096u);
  EXPECT_EQ(size->second, 1366u);
  auto small = rasterize_svg("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"5\"/>");
  ASSERT_TRUE(small);
  EXPECT_EQ(platform::image::dimensions(small->png)->first, 20u);  // twice its size
  // Drawn at a tenth of its size: twice that many pixels.
  auto drawn = rasterize_svg("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"3000\" height=\"1000\"/>", 0.1f);
  ASSERT_TRUE(drawn);
  // 3000 * 0.1 * 2 gives 600 and 1000 * 0.1 * 2 gives 200. The scale changes the pixels only; the
  // reported width stays that of the SVG, so the layout does not depend on the resolution.
  EXPECT_EQ(platform::image::dimensions(drawn->png), (std::pair<std::uint32_t, std::uint32_t>{600, 200}));
  EXPECT_EQ(drawn->width, 3000.0f);
  auto bad = rasterize_svg("not svg");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("Unable to render SVG: "));
}
