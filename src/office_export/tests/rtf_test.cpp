/*
 * Checks the RTF writer by turning small Markdown texts into blocks, writing them and searching
 * the result for exact fragments. Most tests go through one helper that reports a writer error as
 * a test failure, while tests that expect an error call the writer directly. The formula test
 * takes its expected shift from the formula rasterizer instead of fixed numbers, and the picture
 * test needs image files in a temporary folder.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "export/math_export.h"
#include "nuv_document/lib.h"
#include "office_export/rtf.h"
#include "office_export/tests/reference_document.h"
#include "office_export/tests/test_util.h"

using namespace office_export;
namespace ts = office_export::test_support;
namespace nd = nuv_document;
using ts::count;
using ts::block;
using ts::parse;

namespace {

std::string rtf_of(const std::vector<nd::BlockData>& blocks, const ExportPageSetup& page = {},
                   const std::optional<std::string>& folder = std::nullopt) {
  // An error is recorded as a failed expectation and an empty string is returned, so a caller can
  // go on searching without touching a missing value.
  auto r = rtf::write_rtf(blocks, {}, page, folder, false);
  EXPECT_TRUE(r) << r.error();
  return r ? *r : std::string();
}

// The empty entry before the first semicolon is colour 0, the automatic one, so \cf1 means red
// 109, green 40, blue 217.
constexpr std::string_view kColourTable =
    "{\\colortbl ;\\red109\\green40\\blue217;\\red22\\green101\\blue52;\\red100\\green116\\blue139;\\red154\\green52"
    "\\blue18;\\red14\\green116\\blue144;\\red29\\green78\\blue216;\\red157\\green23\\blue77;}\n";

}  // namespace

TEST(Rtf, EmptyDocumentIsHeaderAndColourTable) {
  // Sizes are in twips, 1440 to the inch: 210 mm is 11905.5, written as 11906. A side margin of 80
  // of the sheet's 720 pixels is 80 / 720 of that, 1323.
  EXPECT_EQ(rtf_of({}), "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}{\\f2 "
                        "Courier New;}}\n\\paperw11906\\paperh16838\\margl1323\\margr1323\\margt926\\margb926\n" +
                            std::string(kColourTable) + "}");
  EXPECT_NE(rtf_of({}, {297, 210, 720, 80, 80, 56, 56}).find("\\paperh11906\\landscape\\margl"), std::string::npos);
  // Side margins of 400 + 400 pixels exceed the 720 pixel sheet, so the writer must refuse even an
  // empty document.
  auto refused = rtf::write_rtf({}, {}, {210, 297, 720, 400, 400, 0, 0}, std::nullopt, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "RTF page margins leave no space for document content");
}

TEST(Rtf, BlockOpenings) {
  struct Case {
    const char* what;
    std::string markdown;
    std::string expected;
  };
  const Case cases[] = {
      {"paragraph", "plain\n", "{\\pard\\plain\\fs24 \\ql \\fi0 plain\\par}\n"},
      {"justified paragraph", "<!-- align: justify -->\nj\n", "\\ql \\fi0 j\\par}"},
      {"heading", "# Head\n", "{\\pard\\plain\\fs24 \\ql \\keepn\\fs40\\b Head\\par}\n"},
      {"display formula", "$$\nx\n$$\n", "{\\pard\\plain\\fs24 \\qc {\\dn"},
      {"bullet", "- b\n", "\\ql \\u8226? b\\par}"},
      {"ordered", "4. o\n", "\\ql 4. o\\par}"},
      {"task", "- [x] t\n", "\\ql [x] t\\par}"},
      {"quote", "> q\n", "\\ql \\i q\\par}"},
      {"rule", "---\n", "\\ql \\brdrb\\brdrs\\brdrw10\\brsp20 \\par}"},
      {"code", "```cpp\nint a;\tb\n```\n", "\\ql \\f2 {\\cf1 int} a;\\tab b"},
      {"bold link", "**[x](https://e.example)**\n",
       "{\\b {\\field{\\*\\fldinst{HYPERLINK \"https://e.example\"}}{\\fldrslt x}}}"},
      {"status symbol", "ok \xE2\x9C\x85\n", "ok \\u10003?"},
      {"right-to-left paragraph", "\xD9\x85\xD8\xB1\n",
       "{\\pard\\plain\\fs24 \\rtlpar\\qr \\fi0 \\u1605?\\u1585?\\par}"},
      {"right-to-left heading", "# \xD9\x85\n", "{\\pard\\plain\\fs24 \\rtlpar\\qr \\keepn"},
      {"right-to-left code", "```\n\xD9\x85\n```\n", "{\\pard\\plain\\fs24 \\ql \\f2"},
  };
  for (const Case& c : cases) {
    std::string rtf = rtf_of(parse(c.markdown));
    EXPECT_NE(rtf.find(c.expected), std::string::npos) << c.what << "\n" << rtf;
  }
}

// A formula picture is lowered by its depth (\dn); one whose ink ends above
// the baseline (a lone "=") is raised by the gap (\up).
TEST(Rtf, FormulaPicturesFollowTheBaseline) {
  for (const char* tex : {"=", "\\overset{a}{=}", "{}^{x}", "x_1", "\\frac{a}{b}"}) {
    auto image = math_export::rasterize_formula(tex, false, true);
    ASSERT_TRUE(image) << tex;
    const long half_points = std::lround((image->height - image->baseline) * 2.0f);
    // A zero shift would have no direction to test, so each sample formula must have one.
    ASSERT_NE(half_points, 0) << tex;
    const std::string rtf = rtf_of(parse(std::string("a $") + tex + "$ b\n"));
    const std::string shift = half_points < 0 ? "{\\up" + std::to_string(-half_points) + " {\\pict"
                                              : "{\\dn" + std::to_string(half_points) + " {\\pict";
    EXPECT_NE(rtf.find(shift), std::string::npos) << tex;
  }
}

TEST(Rtf, Escapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\\b{c}", "a\\\\b\\{c\\}"},
      {"\t\n", "\\tab \\line "},
      {"\xC3\xA9", "\\u233?"},
      {"\xEF\xBF\xBD", "\\u-3?"},
      {"\xF0\x9F\x98\x80", "\\u-10179?\\u-8704?"},
      {"\xFF", "\\u-3?"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(rtf::escape_text(in), out) << in;
}

TEST(Rtf, TablesAndPictures) {
  std::string folder = ts::make_temp_folder();
  // Called for the image files it writes; the returned document is not used.
  ts::make_reference_document(folder);
  auto blocks = parse("| a | b |\n|--:|---|\n| 1 |\n\n![Cap](red.png)\n\n![](red.png)\n");
  // A table with a header but no body rows or alignments must be written as well.
  blocks.push_back(block(nd::BlockType::table({"only"}, {}, {})));
  std::string rtf = rtf_of(blocks, {}, folder);
  EXPECT_NE(rtf.find("{\\trowd\\trgaph90\\trleft0\\trhdr\\clbrdrt"), std::string::npos);
  // The "--:" column gives \qr, and header cells are bold.
  EXPECT_NE(rtf.find("{\\pard\\plain\\intbl\\fs24 \\qr \\b a\\cell}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\ql \\cell}\\row}\n"), std::string::npos);  // the short row's empty cell
  // The text width is 11906 - 2 * 1323 = 9260 twips.
  EXPECT_NE(rtf.find("\\cellx9260\n"), std::string::npos);            // the last boundary is the text width
  // Without a width setting the 40 x 30 picture keeps its own size, one page
  // pixel (0.83 pt) per picture pixel.
  EXPECT_EQ(count(rtf, "{\\pict\\pngblip\\picw40\\pich30\\picwgoal661\\pichgoal496\n"), 2u);
  EXPECT_EQ(count(rtf, "\\line Cap"), 1u);  // the empty caption writes nothing
  // These are the eight PNG signature bytes in hexadecimal, so the picture data starts on its own
  // line.
  EXPECT_NE(rtf.find("\n89504e470d0a1a0a"), std::string::npos);
  std::filesystem::remove_all(folder);

  // The message counts blocks from 1 and quotes the image target. What follows depends on the
  // cause, so just the beginning is compared.
  auto missing = rtf::write_rtf(parse("![x](gone.png)\n"), {}, {}, std::string("/nonexistent"), false);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("RTF image in block 1 ('gone.png'): ")) << missing.error();
}

TEST(Rtf, TablesInARowStayApart) {
  std::string rtf = rtf_of(parse("| a |\n|---|\n| 1 |\n\n| b |\n|---|\n| 2 |\n"), {}, std::nullopt);
  // Two header rows show that neither table was dropped. Rows that follow each other directly
  // would read as one table in RTF, hence the paragraph between them.
  EXPECT_EQ(count(rtf, "\\trhdr"), 2u);
  // The second table opens with an empty paragraph after the first one's last row.
  EXPECT_NE(rtf.find("\\row}\n{\\pard\\plain\\fs24 \\ql \\par}\n{\\trowd"), std::string::npos) << rtf;
}

TEST(Rtf, OutputIsSevenBitForHostileText) {
  const std::string bad = ts::hostile_text();
  std::string rtf = rtf_of({block(nd::BlockType::paragraph(), bad), block(nd::BlockType::code_block(), bad)});
  // With unsigned char a high byte compares as 128 to 255. As a signed char it would be negative
  // and pass.
  for (unsigned char c : rtf) EXPECT_LT(c, 0x80);
}
