/*
 * Feeds small Word packages, built in memory, to the importer and checks the blocks, styles,
 * staged images, report notes and error texts that come back. Most tests follow one path: a body
 * fragment goes through docx() into import_docx_bytes in FinalText mode. Documents that must load
 * go through imported(), while those that may be refused go through import_bytes(), which hands
 * back the error. Body fragments name styles, lists and relationships by id, so a test that needs
 * one to resolve passes the matching part in its map. The file tests use import_docx_file instead,
 * and the tab test calls normalize_layout_tabs directly on a block.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "docx_package.h"
#include "nuv_document/lib.h"
#include "nuv_office_import/docx.h"
#include "nuv_office_import/docx_internal.h"
#include "platform/image/image.h"

namespace noi = nuv_office_import;
namespace nd = nuv_document;
using namespace docx_test;

namespace {

using Parts = std::map<std::string, std::string>;

// The cancel flag is new for each call and is never set, so a refusal seen through this helper
// cannot be a cancellation. The result is returned as it is, for tests that expect an error.
std::expected<noi::DocxImportResult, noi::OfficeImportError> import_bytes(
    const std::string& bytes, noi::DocxImportMode mode = noi::DocxImportMode::FinalText) {
  return noi::docx::import_docx_bytes(bytes, std::make_shared<std::atomic<bool>>(false), mode);
}

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. On failure the
// error text is logged and an empty result comes back, so callers assert a size or count before
// they index into it.
noi::DocxImportResult imported(std::string_view body, const Parts& parts = {},
                               noi::DocxImportMode mode = noi::DocxImportMode::FinalText) {
  auto result = import_bytes(docx(body, parts), mode);
  EXPECT_TRUE(result) << (result ? "" : noi::error_text(result.error()));
  return result ? std::move(*result) : noi::DocxImportResult{};
}

// Compares the whole note, not a part of it, so tests pass the constants from noi::docx::notes.
bool has_note(const noi::DocxImportResult& r, std::string_view note) {
  return std::find(r.report_notes.begin(), r.report_notes.end(), note) != r.report_notes.end();
}

// The style elements go in unescaped, and the root carries the shared namespace declarations so
// that the w: prefix resolves.
std::string styles_xml(std::string_view styles) {
  return "<?xml version=\"1.0\"?><w:styles" + namespaces() + ">" + std::string(styles) + "</w:styles>";
}

// Builds one style element. An empty `based_on` leaves out w:basedOn, which makes the style the
// root of its chain. Type "character" allows a style whose name resembles a paragraph style's,
// such as "Heading 1 Char".
std::string style(std::string_view id, std::string_view name, std::string_view based_on = {},
                  std::string_view type = "paragraph") {
  std::string out = "<w:style w:type=\"" + std::string(type) + "\" w:styleId=\"" + std::string(id) + "\"><w:name w:val=\"" +
                    std::string(name) + "\"/>";
  if (!based_on.empty()) out += "<w:basedOn w:val=\"" + std::string(based_on) + "\"/>";
  return out + "</w:style>";
}

// Defines one abstract list, 0, with the given levels, and binds it to numId 1. Paragraphs must
// use numId 1 to reach these levels; any other number has no definition here.
std::string numbering_xml(std::string_view levels) {
  return "<?xml version=\"1.0\"?><w:numbering" + namespaces() + "><w:abstractNum w:abstractNumId=\"0\">" +
         std::string(levels) + "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>";
}

// Puts the numbering on the paragraph itself, not through a style. `level` is the zero-based
// w:ilvl.
std::string numbered(std::string_view text, int level) {
  return paragraph(text, "<w:numPr><w:ilvl w:val=\"" + std::to_string(level) + "\"/><w:numId w:val=\"1\"/></w:numPr>");
}

// The relationships part of the main document. Relative targets in it start from word/, so
// "media/a.png" means the part word/media/a.png.
const std::string kRels = "word/_rels/document.xml.rels";

// Each row is a package with one problem, and the complete error text is compared, prefix
// included. A row must therefore pass every check that runs before the one it aims at, or it would
// report another message.
TEST(DocxRefusals, EachFaultGivesItsMessage) {
  const std::string limit(noi::kLimitText);
  const std::string invalid(noi::kInvalidPrefix);
  // Depth is counted from the root: w:document, w:body and w:p make 3 levels, and 61 nested
  // elements bring the total to 64, which is refused.
  std::string deep_body = "<w:p>";
  for (int i = 0; i < 61; ++i) deep_body += "<w:smartTag>";
  for (int i = 0; i < 61; ++i) deep_body += "</w:smartTag>";
  deep_body += "</w:p>";
  // Pads the package to 513 entries however many fixed parts there are. The current count goes
  // into each name, so no name repeats and sets off the duplicate path message instead.
  std::vector<Entry> many = package_entries(paragraph("x"));
  while (many.size() < 513) many.push_back({"extra/" + std::to_string(many.size()), "x"});
  std::vector<Entry> bomb = package_entries(paragraph("x"));
  // Four MiB of zeros deflate to a few KiB, so the entry is tiny in the archive and large once
  // inflated. Its size stays below those the other limit rows declare.
  bomb.push_back({"word/media/zeros.png", std::string(std::size_t{4} << 20, '\0'), true});
  // Only the size declared in the directory is raised, to 9 MiB; the real part stays small. The
  // limit message must therefore come from the declared number.
  std::vector<Entry> huge_main = package_entries(paragraph("x"));
  for (Entry& e : huge_main)
    if (e.name == "word/document.xml") e.declared_size = 9ll << 20;
  // Declares 33 MiB, one over the limit for an entry, on a part that the body does not refer to.
  // The limit thus covers entries whose content the import has no use for.
  std::vector<Entry> huge_thumbnail = package_entries(paragraph("x"));
  huge_thumbnail.push_back({"docProps/thumbnail.jpeg", "x", false, 33ll << 20});
  // Three entries of 30 MiB declare 90 MiB together. Each is below the 32 MiB entry limit, so it
  // is the 64 MiB total that refuses the archive.
  std::vector<Entry> over_total = package_entries(paragraph("x"));
  for (int i = 0; i < 3; ++i) over_total.push_back({"docProps/t" + std::to_string(i), "x", false, 30ll << 20});

  // `name` appears in failure messages to identify the row; `expected` is the full text from
  // error_text().
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
  };
  const std::string not_zip = invalid + "expected an OpenXML ZIP package; this file is not a Word document";
  const std::string compound = invalid + "expected an OpenXML ZIP package; encrypted Word files are not supported";
  const std::string unsafe = invalid + "unsafe or duplicate archive path";
  // Rows that bring their own word/document.xml pass an empty body, because that part replaces the
  // one built from the body. The row in capitals shows that part names are matched by case:
  // Word/Document.xml does not stand in for word/document.xml. The image rows never draw their
  // picture, so targets and picture sizes are checked from the relationships alone.
  const Case cases[] = {
      {"empty", "", invalid + "the file is empty"},
      {"text", "hello world", not_zip},
      {"short", "PK", not_zip},
      {"compound file", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), compound},
      {"no content types", docx(paragraph("x"), {{"[Content_Types].xml", ""}}), invalid + "missing [Content_Types].xml"},
      {"no package relationships", docx(paragraph("x"), {{"_rels/.rels", ""}}), invalid + "missing _rels/.rels"},
      {"main part in capitals", docx(paragraph("x"), {{"word/document.xml", ""}, {"Word/Document.xml", document_xml("")}}),
       invalid + "missing word/document.xml"},
      {"macro-enabled",
       docx(paragraph("x"),
            {{"[Content_Types].xml",
              "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Override "
              "PartName=\"/word/document.xml\" "
              "ContentType=\"application/vnd.ms-word.document.macroEnabled.main+xml\"/></Types>"}}),
       invalid + "expected a DOCX main document content type (macro-enabled files are not supported)"},
      {"another kind of package",
       docx(paragraph("x"),
            {{"[Content_Types].xml",
              "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Override "
              "PartName=\"/word/document.xml\" "
              "ContentType=\"application/vnd.oasis.opendocument.text\"/></Types>"}}),
       invalid + "expected a DOCX main document content type; this package is not a Word document"},
      {"external main part",
       docx(paragraph("x"), {{"_rels/.rels", relationships_xml("<Relationship Id=\"r\" Type=\"" + std::string(kR) +
                                                                "/officeDocument\" Target=\"word/document.xml\" "
                                                                "TargetMode=\"External\"/>")}}),
       invalid + "unsupported main document relationship"},
      {"strict namespace",
       docx("", {{"word/document.xml",
                  "<w:document xmlns:w=\"http://purl.oclc.org/ooxml/wordprocessingml/main\"><w:body/></w:document>"}}),
       invalid + "unsupported Word XML namespace"},
      {"no body", docx("", {{"word/document.xml", "<w:document xmlns:w=\"" + std::string(kW) + "\"/>"}}),
       invalid + "missing document body"},
      {"parent segment", docx(paragraph("x"), {{"../evil.xml", "x"}}), unsafe},
      {"absolute name", docx(paragraph("x"), {{"/etc/evil", "x"}}), unsafe},
      {"backslash", docx(paragraph("x"), {{"word\\media\\a.png", "x"}}), unsafe},
      {"drive letter", docx(paragraph("x"), {{"C:evil", "x"}}), unsafe},
      {"dot segment", docx(paragraph("x"), {{"word/./media/a.png", "x"}}), unsafe},
      {"repeated name", [] {
         // The entries are edited directly because docx() takes its parts in a map, which cannot
         // hold the same name twice.
         auto entries = package_entries(paragraph("x"));
         // The standard library allows pushing a reference to an element of the same vector, even
         // when the vector reallocates.
         entries.push_back(entries.back());
         return zip(entries);
       }(), unsafe},
      {"not UTF-8", docx(paragraph("x"), {{"word/styles.xml", "<a>\xFF</a>"}}),
       invalid + "stream did not contain valid UTF-8"},
      {"513 entries", zip(many), limit},
      {"inflation bomb", zip(bomb), limit},
      {"main part over 8 MiB", zip(huge_main), limit},
      {"entry over 32 MiB", zip(huge_thumbnail), limit},
      {"archive over 64 MiB", zip(over_total), limit},
      {"entity declarations",
       docx("", {{"word/document.xml", "<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
                                       "\"&a;&a;&a;&a;&a;&a;&a;&a;\">]><w:document xmlns:w=\"" +
                                           std::string(kW) + "\"><w:body><w:p><w:r><w:t>&b;</w:t></w:r></w:p></w:body></w:document>"}}),
       invalid + "document type declarations are not allowed"},
      {"external entity",
       docx("", {{"word/document.xml", "<!DOCTYPE d [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><w:document xmlns:w=\"" +
                                           std::string(kW) + "\"><w:body>&e;</w:body></w:document>"}}),
       invalid + "document type declarations are not allowed"},
      {"64 levels deep", docx(deep_body), limit},
      {"unsafe image target", docx(paragraph("x"), {{kRels, relationships_xml(image_relationship("i", "../evil.png"))}}),
       invalid + "unsafe image relationship target"},
      {"image outside media", docx(paragraph("x"), {{kRels, relationships_xml(image_relationship("i", "document.xml"))}}),
       invalid + "unsafe image relationship target"},
      {"oversize image",
       docx(paragraph("x"), {{kRels, relationships_xml(image_relationship("i", "media/a.png"))},
                             {"word/media/a.png", png(16385, 1)}}),
       limit},
      {"cyclic style",
       docx(paragraph("x", "<w:pStyle w:val=\"A\"/>"), {{"word/styles.xml", styles_xml(style("A", "a", "B") + style("B", "b", "A"))}}),
       invalid + "cyclic or excessively deep style inheritance"},
      {"list level 9",
       docx(paragraph("x"), {{"word/numbering.xml", numbering_xml("<w:lvl w:ilvl=\"9\"/>")}}), limit},
      {"letters as list start",
       docx(paragraph("x"), {{"word/numbering.xml", numbering_xml("<w:lvl w:ilvl=\"0\"><w:start w:val=\"a\"/></w:lvl>")}}),
       invalid + "invalid digit found in string"},
  };
  // The assertion must come before error(), which may not be called on a result that holds a
  // value. It also ends the test at the first package that is accepted.
  for (const Case& c : cases) {
    auto result = import_bytes(c.bytes);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(noi::error_text(result.error()), c.expected) << c.name;
  }
}

// None of the /nowhere paths exists. Getting the message about the file type rather than a read
// failure shows that the extension is judged before the file is opened.
TEST(DocxRefusals, FileChecksComeBeforeReading) {
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  for (const char* path : {"/nowhere/report.doc", "/nowhere/report.rtf", "/nowhere/report"}) {
    auto r = noi::docx::import_docx_file(path, cancel, noi::DocxImportMode::FinalText);
    ASSERT_FALSE(r);
    EXPECT_EQ(noi::error_text(r.error()),
              std::string(noi::kInvalidPrefix) + "choose a .docx file (DOC and RTF are not supported yet)");
  }
  // The capital extension passes the name check, so the import goes on to the file and fails with
  // ReadFailed. Extensions are thus compared without regard to case.
  auto missing = noi::docx::import_docx_file("/nowhere/report.DOCX", cancel, noi::DocxImportMode::FinalText);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, noi::OfficeImportError::Kind::ReadFailed);
  // A directory must be refused too; the test leaves open which error it gives.
  auto folder = noi::docx::import_docx_file(testing::TempDir() + "/", cancel, noi::DocxImportMode::FinalText);
  ASSERT_FALSE(folder);
  // The flag is shared with the file calls above, so it is set only after them. The package that
  // follows is well formed, which leaves cancellation as the one reason to refuse it.
  cancel->store(true);
  auto canceled = noi::docx::import_docx_bytes(docx(paragraph("x")), cancel, noi::DocxImportMode::FinalText);
  ASSERT_FALSE(canceled);
  EXPECT_EQ(noi::error_text(canceled.error()), "Import canceled");
}

// The limit counts styles, not links: 32 styles joined by 31 w:basedOn links resolve, and one more
// style is refused with the same message as a cycle.
TEST(DocxStyles, ChainsOfThirtyTwoResolveAndLongerOnesFail) {
  // Builds S0 based on S1, S1 on S2 and so on, with the last style having no parent. For length 3
  // that gives S0 to S1 to S2. The paragraph uses S0, so resolving it walks the entire chain.
  auto chain = [](int length) {
    std::string styles;
    for (int i = 0; i < length; ++i)
      styles += style("S" + std::to_string(i), "s" + std::to_string(i), i + 1 < length ? "S" + std::to_string(i + 1) : "");
    return docx(paragraph("x", "<w:pStyle w:val=\"S0\"/>"), {{"word/styles.xml", styles_xml(styles)}});
  };
  EXPECT_TRUE(import_bytes(chain(32)));
  // `message` holds the reason alone; error_text() is what puts kInvalidPrefix in front of it.
  auto over = import_bytes(chain(33));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "cyclic or excessively deep style inheritance");
}

// The real file is imported first to show that its content is acceptable, so the link to it can
// only be refused for being a link. Opening a pipe that has no writer normally blocks, so an
// importer that opened it in the plain way would hang here instead of failing.
TEST(DocxRefusals, LinksAndSpecialFilesAreNotRead) {
  // The process id keeps test runs that go on at the same time out of each other's directory.
  const std::string dir = testing::TempDir() + "/nuv-import-links-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  // The stream that writes this file is a temporary, so the file is flushed and closed before the
  // importer opens it.
  const std::string real = dir + "/real.docx";
  { std::ofstream(real, std::ios::binary) << docx(paragraph("x")); }
  std::filesystem::create_symlink(real, dir + "/link.docx");
  ::mkfifo((dir + "/pipe.docx").c_str(), 0600);
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  EXPECT_TRUE(noi::docx::import_docx_file(real, cancel, noi::DocxImportMode::FinalText));
  for (const char* name : {"/link.docx", "/pipe.docx"}) {
    auto r = noi::docx::import_docx_file(dir + name, cancel, noi::DocxImportMode::FinalText);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().message, "expected a regular file") << name;
  }
  std::filesystem::remove_all(dir);
}

// The result still holds one default block, so code that takes the first block has one to take.
// The notes are compared as a whole vector, and one extra note would fail the test.
TEST(DocxBody, EmptyBodyGivesOneParagraphAndTheStyleNote) {
  auto r = imported("");
  ASSERT_EQ(r.blocks.size(), 1u);
  EXPECT_EQ(r.blocks[0], nd::BlockData{});
  EXPECT_EQ(r.report_notes, std::vector<std::string>{std::string(noi::docx::notes::kStyles)});
}

// The paragraph type comes from the style's name, and a list item's from the marker typed at the
// start of its text. H7 is based on H1 but gives a plain paragraph, so a "Heading 7" does not fall
// back to its parent's level. The last paragraph names style Z, which is not defined; it keeps its
// text and leads to the unresolved style note.
TEST(DocxBody, HeadingsQuotesCodeAndListsFromStyles) {
  const std::string styles = styles_xml(
      style("H1", "heading 1") + style("H7", "Heading 7", "H1") + style("HC", "Heading 1 Char", {}, "character") +
      style("Q", "Intense Quote") + style("C", "Source Code") + style("CC", "Code", {}, "character") +
      style("LB", "List Bullet"));
  auto r = imported(paragraph("Title", "<w:pStyle w:val=\"H1\"/>") + paragraph("Plain", "<w:pStyle w:val=\"H7\"/>") +
                        paragraph("Quoted", "<w:pStyle w:val=\"Q\"/>") + paragraph("x = 1", "<w:pStyle w:val=\"C\"/>") +
                        paragraph("  - item", "<w:pStyle w:val=\"LB\"/>") +
                        paragraph("[x] done", "<w:pStyle w:val=\"LB\"/>") +
                        paragraph("12. twelve", "<w:pStyle w:val=\"LB\"/>") +
                        paragraph("1234567890. ten", "<w:pStyle w:val=\"LB\"/>") +
                        paragraph("Outline", "<w:outlineLvl w:val=\"5\"/>") + paragraph("Missing", "<w:pStyle w:val=\"Z\"/>"),
                    {{"word/styles.xml", styles}});
  ASSERT_EQ(r.blocks.size(), 10u);
  EXPECT_EQ(r.blocks[0].block_type, nd::BlockType::heading(1));
  EXPECT_EQ(r.blocks[1].block_type, nd::BlockType::paragraph());
  EXPECT_EQ(r.blocks[2].block_type, nd::BlockType::blockquote());
  EXPECT_EQ(r.blocks[3].block_type, nd::BlockType::fenced_code_block(""));
  // The two spaces before the dash make this level 1, and both the indent and the marker are
  // removed from the text.
  EXPECT_EQ(r.blocks[4].block_type, nd::BlockType::bullet_list(1));
  EXPECT_EQ(r.blocks[4].text, "item");
  EXPECT_EQ(r.blocks[5].block_type, nd::BlockType::task_list(0, std::nullopt, true));
  EXPECT_EQ(r.blocks[5].text, "done");
  EXPECT_EQ(r.blocks[6].block_type, nd::BlockType::ordered_list(0, 12));
  // Ten digits are too many for a list number, so the paragraph stays plain, while "12." above
  // gives an ordered item that starts at 12.
  EXPECT_EQ(r.blocks[7].block_type, nd::BlockType::paragraph());
  // w:outlineLvl counts from 0, so the value 5 means heading 6.
  EXPECT_EQ(r.blocks[8].block_type, nd::BlockType::heading(6));
  EXPECT_TRUE(has_note(r, noi::docx::notes::kUnresolvedStyle));
}

// The items sit at levels 0, 0, 1, 0, 1 and get the numbers 1, 2, 1, 3, 1. Going back to level 0
// for "d" resets level 1, so "e" is 1 again although w:lvlRestart 0 asks for no restart; a note
// reports that difference. Roman numerals become decimal, also with a note. In Word numId 0 means
// no numbering, and numId 7 is not defined, so both of those paragraphs come out plain.
TEST(DocxBody, NumberingCountsPerLevelAndResetsDeeperLevels) {
  const std::string levels =
      "<w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/></w:lvl>"
      "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"lowerRoman\"/><w:lvlRestart w:val=\"0\"/></w:lvl>";
  auto r = imported(numbered("a", 0) + numbered("b", 0) + numbered("c", 1) + numbered("d", 0) + numbered("e", 1) +
                        paragraph("zero", "<w:numPr><w:numId w:val=\"0\"/></w:numPr>") +
                        paragraph("lost", "<w:numPr><w:numId w:val=\"7\"/></w:numPr>"),
                    {{"word/numbering.xml", numbering_xml(levels)}});
  ASSERT_EQ(r.blocks.size(), 7u);
  // Pairs of level and number, in the order of the paragraphs.
  const std::uint64_t expected[][2] = {{0, 1}, {0, 2}, {1, 1}, {0, 3}, {1, 1}};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(r.blocks[i].block_type, nd::BlockType::ordered_list(expected[i][0], expected[i][1])) << i;
  EXPECT_EQ(r.blocks[5].block_type, nd::BlockType::paragraph());
  EXPECT_EQ(r.blocks[6].block_type, nd::BlockType::paragraph());
  for (auto note : {noi::docx::notes::kDecimal, noi::docx::notes::kRestart, noi::docx::notes::kNumbering})
    EXPECT_TRUE(has_note(r, note)) << note;
  // The notes come back sorted, so their order says nothing about where in the document each one
  // arose.
  EXPECT_TRUE(std::is_sorted(r.report_notes.begin(), r.report_notes.end()));
}

// Headings under an outline numbering (a heading style's own numbering, as
// the office suite writes it, or a heading by its outline level with a
// number) stay headings and use up no number; a level whose format is "none"
// draws no marker and makes a plain paragraph, without a note.
TEST(DocxBody, OutlineNumberingKeepsHeadingsAndUnmarkedLevelsMakeParagraphs) {
  const std::string styles = styles_xml(
      "<w:style w:type=\"paragraph\" w:styleId=\"H1\"><w:name w:val=\"Heading 1\"/><w:pPr><w:numPr>"
      "<w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr><w:outlineLvl w:val=\"0\"/></w:pPr></w:style>");
  const std::string levels =
      "<w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"none\"/><w:lvlText w:val=\"%1\"/></w:lvl>"
      "<w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/></w:lvl>"
      "<w:lvl w:ilvl=\"2\"><w:start w:val=\"1\"/><w:numFmt w:val=\"none\"/></w:lvl>";
  // "Title" gets its numbering from its style and "Part" carries it directly, which covers both
  // ways a heading can be numbered. "Part" and "one" are on the same level of the same list, so a
  // number used up by the heading would show in the list item.
  auto r = imported(paragraph("Title", "<w:pStyle w:val=\"H1\"/>") +
                        paragraph("Part", "<w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"1\"/></w:numPr>"
                                          "<w:outlineLvl w:val=\"1\"/>") +
                        numbered("unmarked", 2) + numbered("one", 1) + numbered("bare", 0),
                    {{"word/styles.xml", styles}, {"word/numbering.xml", numbering_xml(levels)}});
  ASSERT_EQ(r.blocks.size(), 5u);
  EXPECT_EQ(r.blocks[0].block_type, nd::BlockType::heading(1));
  EXPECT_EQ(r.blocks[0].text, "Title");
  EXPECT_EQ(r.blocks[1].block_type, nd::BlockType::heading(2));
  EXPECT_EQ(r.blocks[2].block_type, nd::BlockType::paragraph());
  EXPECT_EQ(r.blocks[2].text, "unmarked");
  // Still number 1 although the heading "Part" came earlier on level 1. Had the heading counted,
  // this would be 2.
  EXPECT_EQ(r.blocks[3].block_type, nd::BlockType::ordered_list(1, 1));
  EXPECT_EQ(r.blocks[4].block_type, nd::BlockType::paragraph());
  for (auto note : {noi::docx::notes::kDecimal, noi::docx::notes::kNumbering})
    EXPECT_FALSE(has_note(r, note)) << note;
}

// A list item's number takes 32 bits: a list may start at the largest, and
// an item numbered past it is refused.
TEST(DocxBody, ListNumbersStopAtThirtyTwoBits) {
  // The start value is 2^32 - 1. Item "a" takes it, and "b" would need 4294967296, which no longer
  // fits.
  const Parts parts = {{"word/numbering.xml", numbering_xml("<w:lvl w:ilvl=\"0\"><w:start w:val=\"4294967295\"/></w:lvl>")}};
  auto r = imported(numbered("a", 0), parts);
  ASSERT_EQ(r.blocks.size(), 1u);
  EXPECT_EQ(r.blocks[0].block_type, nd::BlockType::ordered_list(0, 4294967295u));
  // The same list with one more item. This goes through import_bytes because the refusal is the
  // expected outcome.
  auto past = import_bytes(docx(numbered("a", 0) + numbered("b", 0), parts));
  ASSERT_FALSE(past);
  EXPECT_EQ(noi::error_text(past.error()), std::string(noi::kLimitText));
}

// Five paragraphs: run styles, links, breaks, a run of tabs, and a single tab with a footnote
// reference. The first also has w:i with the value 0, which switches italic off and so must not
// end the bold stretch.
TEST(DocxBody, RunsHyperlinksBreaksAndTabs) {
  auto r = imported(
      "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>ab</w:t></w:r><w:r><w:rPr><w:b/><w:i w:val=\"0\"/></w:rPr><w:t>cd</w:t></w:r>"
      "<w:r><w:rPr><w:rFonts w:ascii=\"Courier New\"/></w:rPr><w:t>x</w:t></w:r></w:p>"
      "<w:p><w:hyperlink r:id=\"h1\"><w:r><w:t>site</w:t></w:r></w:hyperlink><w:hyperlink w:anchor=\"x\"><w:r><w:t> "
      "inner</w:t></w:r></w:hyperlink><w:hyperlink r:id=\"h2\"><w:r><w:t> bad</w:t></w:r></w:hyperlink></w:p>"
      "<w:p><w:r><w:t>a</w:t><w:br w:type=\"page\"/><w:t>b</w:t><w:br/><w:t>c</w:t></w:r></w:p>"
      "<w:p><w:r><w:t>Author</w:t><w:tab/><w:tab/><w:tab/><w:t>Smith J. K.</w:t></w:r></w:p>"
      "<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:footnoteReference w:id=\"1\"/></w:r></w:p>",
      {{kRels, relationships_xml(hyperlink_relationship("h1", "HTTPS://example.com/?a=1&amp;b=2") +
                                 hyperlink_relationship("h2", "javascript:alert(1)"))}});
  ASSERT_EQ(r.blocks.size(), 5u);
  EXPECT_EQ(r.blocks[0].text, "abcdx");
  using IK = nd::InlineStyle::Kind;
  // Two bold runs in a row are one bold stretch.
  EXPECT_EQ(r.blocks[0].ranges, (std::vector<nd::StyleRange>{{{0, 4}, nd::InlineStyle::of(IK::Bold)},
                                                             {{4, 5}, nd::InlineStyle::of(IK::Code)}}));
  // All three link texts stay, but only the first link does. The second has just an anchor inside
  // the document, and the third uses a scheme that is not accepted; each loses its link, and notes
  // report it.
  EXPECT_EQ(r.blocks[1].text, "site inner bad");
  // The XML parser turns &amp; into a plain ampersand, and the scheme keeps the capitals it was
  // written with.
  EXPECT_EQ(r.blocks[1].ranges,
            (std::vector<nd::StyleRange>{{{0, 4}, nd::InlineStyle::link("HTTPS://example.com/?a=1&b=2")}}));
  // The plainest Markdown: an ampersand in a destination stays as it is.
  EXPECT_EQ(nd::blocks_to_markdown(std::span(r.blocks).subspan(1, 1)), "[site](HTTPS://example.com/?a=1&b=2) inner bad\n\n");
  // A page break and a line break both become a newline within the same block.
  EXPECT_EQ(r.blocks[2].text, "a\nb\nc");
  // Three tabs in a row shrink to two spaces, and no-break spaces tie the initials to the surname.
  EXPECT_EQ(r.blocks[3].text, "Author  Smith\u00A0J.\u00A0K.");
  // A single tab is kept. The footnote reference leaves nothing in the text and is reported by a
  // note.
  EXPECT_EQ(r.blocks[4].text, "a\tb");
  for (auto note : {noi::docx::notes::kHyperlinks, noi::docx::notes::kUnsafeLinks, noi::docx::notes::kBreaks,
                    noi::docx::notes::kTabs, noi::docx::notes::kElements})
    EXPECT_TRUE(has_note(r, note)) << note;
}

TEST(DocxBody, CodeRunsListingsEquationsAndPlainMarkdown) {
  // xml:space="preserve" matters here: without it the space before "x;" and the indent of "
  // return 0;" could be dropped, and the expected texts rely on both.
  auto mono = [](std::string_view text, std::string_view font = "Liberation Mono") {
    return "<w:r><w:rPr><w:rFonts w:ascii=\"" + std::string(font) + "\"/></w:rPr><w:t xml:space=\"preserve\">" +
           std::string(text) + "</w:t></w:r>";
  };
  const std::string styles = styles_xml(style("P", "Preformatted Text") + style("H1", "heading 1"));
  auto r = imported(
      // Inline code split over runs, as word processors write it.
      "<w:p><w:r><w:t xml:space=\"preserve\">Call </w:t></w:r>" + mono("return") + mono(" x;") +
          "<w:r><w:t xml:space=\"preserve\"> now.</w:t></w:r></w:p>"
          // A listing: one paragraph per line, in a monospaced font or a preformatted style.
          + "<w:p>" + mono("int main() {") + "</w:p><w:p>" + mono("  return 0;", "DejaVu Sans Mono") + "</w:p>" +
          paragraph("}", "<w:pStyle w:val=\"P\"/>") +
          "<w:p><w:r><w:t>x is </w:t></w:r><m:oMath><m:r><m:t>a+b</m:t></m:r></m:oMath></w:p>"
          "<w:p><w:pPr><w:pStyle w:val=\"H1\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>Title</w:t></w:r></w:p>",
      {{"word/styles.xml", styles}});
  // Six paragraphs give four blocks, because the three lines of the listing merge into one.
  ASSERT_EQ(r.blocks.size(), 4u);
  EXPECT_EQ(r.blocks[0].text, "Call return x; now.");
  EXPECT_EQ(nd::blocks_to_markdown(std::span(r.blocks).subspan(0, 1)), "Call `return x;` now.\n\n");
  EXPECT_EQ(r.blocks[1].block_type, nd::BlockType::fenced_code_block(""));
  // The lines join although they qualify in different ways: two by differing monospaced fonts, the
  // last by the preformatted style.
  EXPECT_EQ(r.blocks[1].text, "int main() {\n  return 0;\n}");
  EXPECT_EQ(r.blocks[2].text, "x is [Equation omitted]");
  EXPECT_TRUE(has_note(r, noi::docx::notes::kEquations));
  EXPECT_EQ(r.blocks[3].block_type, nd::BlockType::heading(1));
  // The run is bold, but a heading does not keep bold over its text as a range.
  EXPECT_TRUE(r.blocks[3].ranges.empty());
}

// The rows have 2, 3 and 1 cells, so the widest sets three columns and the others are filled with
// empty cells. The first row becomes the header, where the paragraphs "one" and "two" are joined
// by <br>. The picture cannot stay in its cell: the cell ends up empty and the picture follows the
// table as a block of its own.
TEST(DocxBody, TablesPadRowsJoinParagraphsAndMoveImagesAfter) {
  const std::string cell = "<w:tc><w:tcPr/>" + paragraph("one") + paragraph("two") + "</w:tc>";
  const std::string image_cell = "<w:tc><w:p>" + drawing("i1", 100, "pic") + "</w:p></w:tc>";
  const std::string table = "<w:tbl><w:tblPr/><w:tr>" + cell + image_cell + "</w:tr><w:tr><w:tc>" + paragraph("a") +
                            "</w:tc><w:tc>" + paragraph("b") + "</w:tc><w:tc>" + paragraph("c") +
                            "</w:tc></w:tr><w:tr><w:tc>" + paragraph("z") + "</w:tc></w:tr></w:tbl>";
  // The second table has no rows and must give no block, which the count of two blocks confirms.
  auto r = imported(table + "<w:tbl><w:tblPr/></w:tbl>",
                    {{kRels, relationships_xml(image_relationship("i1", "media/image1.png"))},
                     {"word/media/image1.png", png(2, 2)}});
  ASSERT_EQ(r.blocks.size(), 2u);
  const nd::BlockType& t = r.blocks[0].block_type;
  ASSERT_EQ(t.kind, nd::BlockType::Kind::Table);
  EXPECT_EQ(t.headers(), (std::vector<std::string>{"one<br>two", "", ""}));
  EXPECT_EQ(t.rows(), (std::vector<std::vector<std::string>>{{"a", "b", "c"}, {"z", "", ""}}));
  EXPECT_EQ(t.alignments().size(), 3u);
  EXPECT_EQ(r.blocks[1].block_type.kind, nd::BlockType::Kind::Image);
  EXPECT_TRUE(has_note(r, noi::docx::notes::kTables));
  EXPECT_TRUE(has_note(r, noi::docx::notes::kTableImages));
}

TEST(DocxBody, ImagesSplitParagraphsAndGetWidthsAndNames) {
  // i1 and i2 reach the same part, once by a relative and once by an absolute target. The body
  // never uses the external relationship x, yet the note about external content is expected.
  const std::string rels = relationships_xml(image_relationship("i1", "media/image1.png") +
                                             image_relationship("i2", "/word/media/image1.png") +
                                             image_relationship("i3", "media/photo.png") +
                                             image_relationship("i4", "media/pic.tif") +
                                             "<Relationship Id=\"x\" Type=\"" + std::string(kR) +
                                             "/image\" Target=\"http://example.com/a.png\" TargetMode=\"External\"/>");
  platform::image::Bitmap bitmap{3, 2, true, std::vector<std::uint8_t>(3 * 2 * 4, 200)};
  // Stored below under the name photo.png, so that the extension and the content disagree.
  const std::string jpeg = *platform::image::encode_jpeg(bitmap);
  auto r = imported("<w:p><w:pPr><w:pStyle w:val=\"H\"/><w:outlineLvl w:val=\"0\"/></w:pPr><w:r><w:t>before</w:t></w:r>" +
                        drawing("i1", 2971800, "half") + "<w:r><w:t>after</w:t></w:r></w:p><w:p>" +
                        drawing("i2", 99999999, "wide") + drawing("i3", 10, "tiny") + drawing("i4", 10, "tiff") +
                        drawing("zz", 0, "") + "</w:p>",
                    {{kRels, rels},
                     {"word/media/image1.png", png(4, 4)},
                     {"word/media/photo.png", jpeg},
                     {"word/media/pic.tif", "II*\x00"}});
  ASSERT_GE(r.blocks.size(), 6u);
  EXPECT_EQ(r.blocks[0].block_type, nd::BlockType::heading(1));
  EXPECT_EQ(r.blocks[0].text, "before");
  // Width is a percentage of 5943600 EMU, which is 6.5 inches at 914400 EMU an inch: 2971800 is
  // half of that, so 50. The result stays between 1 and 100, so 99999999 gives 100 and 10 gives 1.
  EXPECT_EQ(r.blocks[1].block_type, nd::BlockType::image("nuv-import:image-001.png", 50));
  EXPECT_EQ(r.blocks[1].text, "half");
  // The picture splits the heading. Only the part before it stays a heading; the text after it
  // goes on as a plain paragraph.
  EXPECT_EQ(r.blocks[2].block_type, nd::BlockType::paragraph());
  EXPECT_EQ(r.blocks[2].text, "after");
  EXPECT_EQ(r.blocks[3].block_type, nd::BlockType::image("nuv-import:image-001.png", 100));
  // The new name ends in .jpg because the content decides the type, not the .png in the package.
  EXPECT_EQ(r.blocks[4].block_type, nd::BlockType::image("nuv-import:image-002.jpg", 1));
  // The TIFF and the undefined relationship zz each leave a placeholder in the text, and both land
  // in one paragraph.
  EXPECT_EQ(r.blocks[5].text, "[Image or object omitted][Image or object omitted]");
  // Three pictures are placed but two are staged, since i1 and i2 share one part and so one file.
  ASSERT_EQ(r.staged_images.size(), 2u);
  EXPECT_EQ(r.staged_images[0].name, "image-001.png");
  EXPECT_EQ(r.staged_images[1].name, "image-002.jpg");
  for (auto note : {noi::docx::notes::kImages, noi::docx::notes::kObjects, noi::docx::notes::kImageFormats,
                    noi::docx::notes::kExternal})
    EXPECT_TRUE(has_note(r, note)) << note;
}

// The second paragraph has both its mark and its content deleted, so it disappears altogether and
// leaves no empty block. In this mode nothing goes to the front matter; the notes alone tell that
// changes and comments were there.
TEST(DocxBody, FinalTextKeepsInsertionsAndDropsDeletionsAndComments) {
  auto r = imported(
      "<w:p><w:r><w:t>keep </w:t></w:r><w:ins w:id=\"1\" w:author=\"A\"><w:r><w:t>new</w:t></w:r></w:ins>"
      "<w:del w:id=\"2\" w:author=\"A\"><w:r><w:delText>old</w:delText></w:r></w:del>"
      "<w:commentRangeStart w:id=\"0\"/><w:r><w:commentReference w:id=\"0\"/></w:r></w:p>"
      "<w:p><w:pPr><w:rPr><w:del w:id=\"3\" w:author=\"A\"/></w:rPr></w:pPr><w:del w:id=\"4\" w:author=\"A\"><w:r>"
      "<w:delText>gone</w:delText></w:r></w:del></w:p><w:sectPr/>");
  ASSERT_EQ(r.blocks.size(), 1u);
  EXPECT_EQ(r.blocks[0].text, "keep new");
  EXPECT_TRUE(r.front_matter.comments.empty());
  EXPECT_TRUE(r.front_matter.revisions.empty());
  for (auto note : {noi::docx::notes::kFlattened, noi::docx::notes::kCommentsOmitted, noi::docx::notes::kPageLayout})
    EXPECT_TRUE(has_note(r, note)) << note;
}

// 5000 blocks are accepted and 5001 refused; empty paragraphs count towards the limit like others.
TEST(DocxBody, BlockLimitAndTypography) {
  std::string body;
  for (int i = 0; i < 5000; ++i) body += "<w:p/>";
  EXPECT_TRUE(import_bytes(docx(body)));
  EXPECT_FALSE(import_bytes(docx(body + "<w:p/>")));

  // The values sit on both sides of the bounds: spacing of 2400 is kept, while 2401 is dropped and
  // leaves the field unset without failing the import. The three paragraphs share one role and one
  // signature, and here it is that of the longest text.
  auto r = imported(paragraph("Longer text here", "<w:spacing w:before=\"2400\" w:after=\"2401\" w:line=\"276\"/>",
                              "<w:rFonts w:ascii=\"Georgia\"/><w:sz w:val=\"24\"/>") +
                    paragraph("short", {}, "<w:rFonts w:ascii=\"Arial\"/><w:sz w:val=\"193\"/>") +
                    paragraph("  \u00A0 ", {}, "<w:rFonts w:ascii=\"Zed\"/>"));
  ASSERT_EQ(r.role_typography.count("paragraph"), 1u);
  const noi::TypographySignature& s = r.role_typography.at("paragraph");
  EXPECT_EQ(s.font_family, "Georgia");
  // Sizes keep Word's unit of half a point, so 24 means 12 points.
  EXPECT_EQ(s.font_size, 24);
  EXPECT_EQ(s.spacing_before, 2400);
  EXPECT_EQ(s.spacing_after, std::nullopt);
  // With no w:lineRule the rule is Auto, where w:line counts in 240ths of a line: 276 is 1.15
  // lines.
  EXPECT_EQ(s.line_rule, noi::TypographySignature::LineRule::Auto);
  EXPECT_EQ(s.line, 276);
}

TEST(DocxReadability, LayoutTabs) {
  struct Case {
    std::string text;
    std::string expected;
    bool changed;
  };
  // Single tabs stay and the block counts as unchanged; a longer run of tabs becomes two spaces.
  // Initials are tied to the name by a no-break space only in the second row. The apostrophe, the
  // one-letter surname and the line break each prevent that, yet those rows still count as changed
  // because of their tabs.
  const Case cases[] = {
      {"a\tb\tc", "a\tb\tc", false},
      {"Name\t\t\t\t\tSmith J.K.", "Name  Smith\u00A0J.K.", true},
      {"Name\t\tO'Neil J. K.", "Name  O'Neil J. K.", true},
      {"Name\t\tA J. K.", "Name  A J. K.", true},
      {"Name\t\tSmith J.\nK. L.", "Name  Smith J.\nK. L.", true},
  };
  for (const Case& c : cases) {
    nd::BlockData block{nd::BlockType::paragraph(), c.text, {}, nd::BlockAlignment::Left};
    EXPECT_EQ(noi::docx::readability::normalize_layout_tabs(block), c.changed) << c.text;
    EXPECT_EQ(block.text, c.expected);
  }
  using IK = nd::InlineStyle::Kind;
  // The tabs take up positions 1 to 4 and shrink to two spaces, so "b" moves from 4 to 3. Bold
  // {1,4} covers the whole run and becomes {1,3}. Italic {2,3} lies inside the run and is dropped.
  // Code {2,5} starts inside it, so its start moves past the spaces and it becomes {3,4}.
  nd::BlockData block{nd::BlockType::paragraph(), "a\t\t\tb", {{{1, 4}, nd::InlineStyle::of(IK::Bold)},
                                                             {{2, 3}, nd::InlineStyle::of(IK::Italic)},
                                                             {{2, 5}, nd::InlineStyle::of(IK::Code)}},
                      nd::BlockAlignment::Left};
  ASSERT_TRUE(noi::docx::readability::normalize_layout_tabs(block));
  EXPECT_EQ(block.ranges, (std::vector<nd::StyleRange>{{{1, 3}, nd::InlineStyle::of(IK::Bold)},
                                                       {{3, 4}, nd::InlineStyle::of(IK::Code)}}));
}

}  // namespace
