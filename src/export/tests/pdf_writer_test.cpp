/*
 * Checks PDF output from the choice of a font up to the finished file. sample_document builds a
 * two-page layout by hand, and write_pdf turns it, together with the page texts and a font
 * locator, into bytes. The tests then reload those bytes as a PDF document or hand them to
 * command-line readers, which run when their macros are defined. Tests of the good output share
 * the bytes cached by written(), while tests of failures damage a fresh sample, so one case can't
 * affect another.
 */
#include <gtest/gtest.h>

#include <map>

#include "export/pdf_writer.h"
#include "platform/image/image.h"
#include "platform/pdf/objects.h"
#include "test_util.h"

using namespace export_print;
namespace pdf = platform::pdf;

namespace {

const std::string kDiagram =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><rect x="5" y="5" width="190" height="90" fill="none" stroke="black"/></svg>)";

TextOp text(std::string s, float x, float y, bool bold = false, bool italic = false, std::string family = "System") {
  return TextOp{std::move(s), std::move(family), 12, {0.1f, 0.2f, 0.3f}, x, y, bold, italic};
}

// The bitmap takes four bytes per pixel even with its alpha flag off, so 20 x 10 pixels need 800
// bytes. Widening w first keeps the product from wrapping at 32 bits.
std::string grey_png(std::uint32_t w, std::uint32_t h) {
  platform::image::Bitmap b{w, h, false, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 180)};
  return *platform::image::encode_png(b);
}

// Chinese, Japanese, Korean, Devanagari and Thai: scripts that none of the
// document fonts has, drawn with fonts found on the system.
const std::string kScripts =
    "\xe4\xb8\xad\xe6\x96\x87 \xe3\x81\xb2\xe3\x82\x89\xe3\x81\x8c\xe3\x81\xaa "
    "\xed\x95\x9c\xea\xb8\x80 \xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87 "
    "\xe0\xb8\xa0\xe0\xb8\xb2\xe0\xb8\xa9\xe0\xb8\xb2\xe0\xb9\x84\xe0\xb8\x97\xe0\xb8\xa2";

// Two A4 pages with text in several styles and scripts, shapes, an image,
// a diagram, a heading and links.
LaidOutDocument sample_document() {
  // The geometry comes from the same function for paper size, margins and scale, so the page size
  // checked later in the MediaBox follows from A4 here.
  PageGeometry g = page_geometry({PaperKind::A4}, {MarginPreset::Normal});
  LaidOutDocument d;
  d.title = "Report";
  d.font_family = "System";
  d.page_width_mm = g.width_mm;
  d.page_height_mm = g.height_mm;
  d.margin_left_pt = g.margin_left_pt;
  d.margin_right_pt = g.margin_right_pt;
  d.scale = g.scale;
  const float x = g.margin_left_pt;
  LaidOutPage one;
  // The text operations go down the page, from y 780 to 650, in the order in which they are added.
  // The text extraction test expects this order, so a line added or moved here may need the same
  // change there.
  one.ops.push_back(text("First heading", x, 780, true));
  one.ops.push_back(text("Plain text with a link here.", x, 760));
  one.ops.push_back(text("Emphasis follows", x, 740, false, true));
  // Greek, Cyrillic and Georgian in a single run, so one text operation has to switch fonts midway
  // when the document font lacks some letters.
  one.ops.push_back(text("\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac and "
                         "\xd0\xa0\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9 and \xe1\x83\x90\xe1\x83\x91",
                         x, 720));
  one.ops.push_back(text("\xf0\x9f\x98\x80", x, 700, false, false, std::string(kEmojiFamily)));
  one.ops.push_back(text("int main() {}", x, 680, false, false, "Monospace"));
  one.ops.push_back(LineOp{x, 670, 400, 670, 0.5f, 0.7f});
  one.ops.push_back(text(kScripts, x, 650));
  one.ops.push_back(RectOp{0.95f, 0.5f, x, 600, 100, 50});
  one.ops.push_back(ImageOp{grey_png(20, 10), x, 500, 80, 40});
  one.ops.push_back(SvgOp{kDiagram, x, 350, 200, 100});
  LaidOutPage two;
  two.ops.push_back(text("Second heading", x, 780, true));
  two.ops.push_back(text("Bold italic end", x, 760, true, true));
  d.pages = {one, two};
  // The internal link below finds this anchor by its name. Page 1 is the second page, counted from
  // zero, and 795.5 is the height that the link's destination must carry in the written file.
  d.anchors = {{"second-heading", 1, 795.5f}};
  d.links = {{PdfLinkExternal{"https://example.com/"}, 0, x + 100, 756, x + 130, 770},
             {PdfLinkInternal{"second-heading"}, 0, x, 736, x + 90, 750}};
  return d;
}

// Header, footer and font family, in that order. The blanks around the header don't matter to the
// extraction test, which searches for the inner words.
const PdfPageTexts kTexts{"  Quarterly report  ", "Company", "System"};

std::string written() {
  // The export runs once per process, on the first call. A failure is reported in the test that
  // happens to call first; later callers just get the empty string, so a test has to check for
  // that itself.
  static std::string bytes = [] {
    auto out = write_pdf(sample_document(), kTexts, system_font_locator());
    EXPECT_TRUE(out) << out.error();
    return out ? *out : std::string();
  }();
  return bytes;
}

}  // namespace

// Generic names match after trimming and without regard to case, so " serif " and "SERIF" both
// give Serif. Real family names such as "Times New Roman" fall to Sans. The emoji family must
// match exactly: another case or a leading blank makes it Sans.
TEST(PdfFontClass, OnlyGenericNamesSelectTimesOrCourier) {
  const std::pair<std::string, PdfFontClass> rows[] = {
      {"Times New Roman", PdfFontClass::Sans}, {" serif ", PdfFontClass::Serif}, {"SERIF", PdfFontClass::Serif},
      {"", PdfFontClass::Sans},                {"monospace", PdfFontClass::Monospace},
      {"Courier New", PdfFontClass::Sans},     {"NUV Color Emoji", PdfFontClass::Emoji},
      {"nuv color emoji", PdfFontClass::Sans}, {" NUV Color Emoji", PdfFontClass::Sans},
  };
  for (const auto& [family, expected] : rows) EXPECT_EQ(pdf_font_class(family), expected) << family;
}

// Files are listed in the order in which they are tried. A styled row falls back to the regular
// face, as bold Sans goes from arialbd.ttf to arial.ttf, and the order of the names is part of the
// check.
TEST(PdfFontFiles, RowsAndWindowsPaths) {
  auto row = [](PdfFontClass c, bool b, bool i) {
    auto files = pdf_font_files(c, b, i);
    return std::vector<std::string>(files.begin(), files.end());
  };
  EXPECT_EQ(row(PdfFontClass::Sans, false, false), (std::vector<std::string>{"arial.ttf", "segoeui.ttf"}));
  EXPECT_EQ(row(PdfFontClass::Sans, true, false), (std::vector<std::string>{"arialbd.ttf", "arial.ttf"}));
  EXPECT_EQ(row(PdfFontClass::Serif, false, true),
            (std::vector<std::string>{"timesi.ttf", "times.ttf", "arial.ttf"}));
  EXPECT_EQ(row(PdfFontClass::Monospace, false, false), (std::vector<std::string>{"cour.ttf", "arial.ttf"}));
  EXPECT_EQ(row(PdfFontClass::Emoji, true, true), (std::vector<std::string>{"seguiemj.ttf"}));
  // The first folder given wins over the second, and C:\Windows is used when both are absent.
  EXPECT_EQ(windows_font_path("arial.ttf", "D:\\Win", "E:\\Root"), "D:\\Win\\Fonts\\arial.ttf");
  EXPECT_EQ(windows_font_path("arial.ttf", std::nullopt, "E:\\Root"), "E:\\Root\\Fonts\\arial.ttf");
  EXPECT_EQ(windows_font_path("arial.ttf", std::nullopt, std::nullopt), "C:\\Windows\\Fonts\\arial.ttf");
}

TEST(LoadPdfFont, FallsBackThroughTheRowAndNamesTheFamilyWhenNothingWorks) {
  FontLocator real = system_font_locator();
  // A system with only the interface font, and a damaged Arial.
  std::string broken = export_test::write_temp("broken.ttf", "not a font");
  // Arial is found but can't be parsed, while other files apart from Segoe UI are not found at
  // all, so both kinds of failure have to move on to the next file in the row.
  FontLocator only_segoe = [&](std::string_view file) -> std::optional<std::string> {
    if (file == "segoeui.ttf") return real(file);
    if (file == "arial.ttf") return broken;
    return std::nullopt;
  };
  pdf::Writer w("t");
  // Helvetica is no generic name and so uses the Sans row. Regular skips the damaged arial.ttf and
  // succeeds with segoeui.ttf.
  EXPECT_TRUE(load_pdf_font(w, only_segoe, "Helvetica", false, false));
  // The bold row holds arialbd.ttf, which is missing here, and the damaged arial.ttf. It has no
  // segoeui.ttf, so nothing is left to try.
  auto bold = load_pdf_font(w, only_segoe, "Helvetica", true, false);
  ASSERT_FALSE(bold);
  EXPECT_EQ(bold.error(), "No usable Unicode PDF font found for family 'Helvetica'");
  // The same message stops a whole export that needs the style.
  auto doc = sample_document();
  // The message quotes the family given in the page texts, blanks included, and not the "System"
  // of the sample's own text operations.
  auto out = write_pdf(doc, {"", "", " Fancy "}, only_segoe);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "No usable Unicode PDF font found for family ' Fancy '");
  // No files at all.
  auto none = write_pdf(doc, kTexts, [](std::string_view) { return std::optional<std::string>(); });
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "No usable Unicode PDF font found for family 'System'");
}

TEST(DrawPdf, NamesSvgPlacementsAcrossPages) {
  LaidOutDocument d = sample_document();
  // Leaves the middle page empty, with one drawing on each side of it. Numbering runs through the
  // whole document and not per page, so the drawing on page index 2 is NUVSvg1.
  d.pages.resize(3);
  d.pages[1].ops.clear();
  d.pages[2].ops = {SvgOp{kDiagram, 10, 10, 50, 25}};
  d.pages[0].ops = {SvgOp{kDiagram, 10, 10, 50, 25}};
  d.links.clear();
  auto drawn = draw_pdf(d, {"", "", "System"}, system_font_locator());
  ASSERT_TRUE(drawn) << drawn.error();
  ASSERT_EQ(drawn->placements.size(), 2u);
  EXPECT_EQ(drawn->placements[0].name, "NUVSvg0");
  EXPECT_EQ(drawn->placements[0].page, 0u);
  EXPECT_EQ(drawn->placements[1].name, "NUVSvg1");
  EXPECT_EQ(drawn->placements[1].page, 2u);
  // This searches the raw bytes for the drawing operator, so it relies on page content being
  // stored uncompressed at this stage.
  EXPECT_NE(drawn->bytes.find("/NUVSvg1 Do"), std::string::npos);
}

TEST(WritePdf, ProducesPagesFormsLinksAndFurniture) {
  std::string bytes = written();
  ASSERT_FALSE(bytes.empty());
  auto doc = pdf::Document::load(bytes);
  ASSERT_TRUE(doc);
  auto pages = doc->pages();
  ASSERT_EQ(pages.size(), 2u);
  auto box = pages[0].get("MediaBox")->items();
  // A4 in points: 210 / 25.4 * 72 = 595.28 and 297 / 25.4 * 72 = 841.89.
  EXPECT_NEAR(box[2].number_value(), 595.28, 0.01);
  EXPECT_NEAR(box[3].number_value(), 841.89, 0.01);
  EXPECT_TRUE(pages[0].get("Resources")->get("XObject")->get("NUVSvg0")->is_stream());
  // Annotations keep the order of the layout's links: the external one first, then the internal
  // one.
  auto annots = pages[0].get("Annots")->items();
  ASSERT_EQ(annots.size(), 2u);
  EXPECT_EQ(annots[0].get("A")->get("URI")->string_value(), "https://example.com/");
  // A destination array starts with the page it leads to. The element at index 3 is the vertical
  // position, which must equal the anchor's 795.5.
  auto dest = annots[1].get("A")->get("D")->items();
  EXPECT_EQ(dest[0].id(), pages[1].id());
  EXPECT_FLOAT_EQ(static_cast<float>(dest[3].number_value()), 795.5f);
  EXPECT_EQ(doc->trailer().get("Info")->get("Producer")->string_value(), "NUV PDF exporter");
}

TEST(WritePdf, StopsWithAClearMessageOnHostileContent) {
  LaidOutDocument d = sample_document();
  // The broken image sits on the second page, so the error has to stop an export that already has
  // a good page.
  d.pages[1].ops.push_back(ImageOp{"not an image at all", 0, 0, 10, 10});
  auto bad_image = write_pdf(d, kTexts, system_font_locator());
  ASSERT_FALSE(bad_image);
  EXPECT_TRUE(bad_image.error().starts_with("Unable to decode PDF image: ")) << bad_image.error();

  // A PNG that claims 100000 x 100000 pixels.
  std::string huge = grey_png(1, 1);
  // Width and height are big-endian 32-bit numbers at offsets 16 and 20 of a PNG, after the 8-byte
  // signature and the length and type of the first chunk. The bytes 00 01 86 A0 make 100000.
  huge[16] = 0, huge[17] = 1, huge[18] = '\x86', huge[19] = '\xa0';
  huge[20] = 0, huge[21] = 1, huge[22] = '\x86', huge[23] = '\xa0';
  d = sample_document();
  d.pages[0].ops.push_back(ImageOp{huge, 0, 0, 10, 10});
  auto huge_image = write_pdf(d, kTexts, system_font_locator());
  ASSERT_FALSE(huge_image);
  EXPECT_TRUE(huge_image.error().starts_with("Unable to decode PDF image: ")) << huge_image.error();

  d = sample_document();
  d.pages[0].ops.push_back(SvgOp{"<svg><unclosed", 0, 0, 10, 10});
  auto bad_svg = write_pdf(d, kTexts, system_font_locator());
  ASSERT_FALSE(bad_svg);
  EXPECT_TRUE(bad_svg.error().starts_with("Unable to convert SVG: ")) << bad_svg.error();

  d = sample_document();
  // The layout has two pages, so index 9 leads nowhere, and the internal link in the sample still
  // refers to this anchor.
  d.anchors[0].page = 9;
  EXPECT_EQ(write_pdf(d, kTexts, system_font_locator()).error(), "Heading PDF page is missing");
}

#ifdef NUV_QPDF_TOOL
TEST(WritePdfTools, QpdfFindsNoFault) {
  std::string path = export_test::write_temp("export.pdf", written());
  // Error output is merged into the captured text, so a failing check prints what the tool
  // complained about.
  std::string out = export_test::run(std::string(NUV_QPDF_TOOL) + " --check '" + path + "' 2>&1");
  EXPECT_NE(out.find("No syntax or stream encoding errors found"), std::string::npos) << out;
}
#endif

#ifdef NUV_PDFTOTEXT_TOOL
TEST(WritePdfTools, TextComesOutInReadingOrder) {
  std::string path = export_test::write_temp("export-text.pdf", written());
  std::string out = export_test::run(std::string(NUV_PDFTOTEXT_TOOL) + " '" + path + "' - 2>&1");
  std::size_t at = 0;
  for (const std::string& expected : std::initializer_list<std::string>{"Quarterly report", "First heading", "Plain text with a link here.",
                               "Emphasis follows",
                               "\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac and "
                               "\xd0\xa0\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9 and \xe1\x83\x90\xe1\x83\x91",
                               "\xf0\x9f\x98\x80", "int main() {}", kScripts, "Company", "Page 1 of 2", "Second heading",
                               "Bold italic end", "Page 2 of 2"}) {
    // Each search starts behind the previous match, so a text that is present but too early fails
    // as well. This is what turns a list of substrings into a check of reading order.
    std::size_t found = out.find(expected, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << expected << "\n" << out;
    at = found + expected.size();
  }
}
#endif

#ifdef NUV_PDFFONTS_TOOL
TEST(WritePdfTools, EveryFontIsAnEmbeddedSubset) {
  std::string path = export_test::write_temp("export-fonts.pdf", written());
  std::string out = export_test::run(std::string(NUV_PDFFONTS_TOOL) + " '" + path + "' 2>&1");
  std::istringstream lines(out);
  std::string line;
  int fonts = 0;
  std::map<std::string, int> families;
  while (std::getline(lines, line)) {
    // Skips the table's heading lines, and also fonts of other types, which then show up as a
    // wrong total.
    if (line.find("CID TrueType") == std::string::npos) continue;
    ++fonts;
    // The three columns say that the font is embedded, is a subset and has a map to Unicode.
    EXPECT_NE(line.find("yes yes yes"), std::string::npos) << line;
    // A subset's name begins with six letters and a plus sign, so the family starts at index 7:
    // "ABCDEF+DejaVuSans" counts as "DejaVuSans".
    EXPECT_EQ(line[6], '+') << line;
    families[line.substr(7, line.find(' ') - 7)]++;
  }
  // Regular, bold, italic and bold italic of the document family, the
  // monospace and emoji fonts, the fallback for Georgian letters, and fonts
  // from the system for Chinese, Japanese and Korean, Devanagari and Thai.
  EXPECT_EQ(fonts, 10) << out;
  // These three names are required. The other fonts count towards the total, but their names are
  // left open.
  EXPECT_TRUE(families.count("Symbola")) << out;
  EXPECT_TRUE(families.count("LiberationMono")) << out;
  EXPECT_TRUE(families.count("DejaVuSans")) << out;
}
#endif
