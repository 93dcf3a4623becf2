/*
 * Checks the parts that the office writers share: the ZIP writer, XML escaping, page geometry,
 * unit rounding, font families and formula runs. Archives are compared byte by byte at fixed
 * offsets and then read back through the ZIP reader, so the layout and its use are both covered.
 * Escaped text is likewise compared with an expected string and then parsed by libxml2.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "office_export/common.h"
#include "office_export/tests/reference_document.h"
#include "office_export/tests/test_util.h"

using namespace office_export;
namespace ts = office_export::test_support;
namespace nd = nuv_document;

namespace {

// Bytes go through uint8_t so that values from 0x80 up do not turn negative, and are widened
// before the shift so that the top byte cannot overflow an int. Bytes 50 4B 05 06 give 0x06054B50.
// The caller must leave four bytes from the offset on.
std::uint32_t le32(std::string_view s, std::size_t at) {
  return static_cast<std::uint8_t>(s[at]) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 3])) << 24;
}
std::uint32_t le16(std::string_view s, std::size_t at) {
  return static_cast<std::uint8_t>(s[at]) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 1])) << 8;
}

}  // namespace

TEST(OfficeZip, EmptyArchiveIsTheEndRecordAlone) {
  std::string zip = zip_finish(ZipWriter{});
  // The end record is 22 bytes when it has no comment. After the signature all counts, sizes and
  // offsets are zero.
  ASSERT_EQ(zip.size(), 22u);
  EXPECT_EQ(le32(zip, 0), 0x06054B50u);
  for (std::size_t i = 4; i < 22; ++i) EXPECT_EQ(zip[i], '\0') << i;
}

TEST(OfficeZip, LayoutOfTwoStoredEntries) {
  ZipWriter writer;
  ASSERT_TRUE(zip_add_entry(writer, "a", "abc"));
  ASSERT_TRUE(zip_add_entry(writer, "b", ""));
  std::string zip = zip_finish(std::move(writer));
  // Local headers are 30 bytes plus name and data: 30 + 1 + 3 = 34 and 30 + 1 + 0 = 31, together
  // 65. Two directory records of 46 + 1 bytes make 94, and the end record adds 22.
  ASSERT_EQ(zip.size(), 65u + 94u + 22u);
  EXPECT_EQ(le32(zip, 0), 0x04034B50u);
  EXPECT_EQ(le32(zip, 14), 0x352441C2u);  // CRC-32 of "abc"
  EXPECT_EQ(le32(zip, 34), 0x04034B50u);  // second local header
  EXPECT_EQ(le32(zip, 34 + 14), 0u);      // empty data: CRC 0, sizes 0
  EXPECT_EQ(le32(zip, 34 + 18), 0u);
  EXPECT_EQ(le32(zip, 65), 0x02014B50u);  // central directory
  EXPECT_EQ(le32(zip, 65 + 42), 0u);
  // Field 42 of a directory record is the offset of its local header. The second record starts 46
  // + 1 bytes after the first and must point at 34.
  EXPECT_EQ(le32(zip, 65 + 46 + 1 + 42), 34u);
  const std::size_t end = 65 + 94;
  // The end record holds the entry count twice (this disk and total), then the size of the
  // directory and where it starts.
  EXPECT_EQ(le16(zip, end + 8), 2u);
  EXPECT_EQ(le16(zip, end + 10), 2u);
  EXPECT_EQ(le32(zip, end + 12), 94u);
  EXPECT_EQ(le32(zip, end + 16), 65u);
  auto entries = ts::read_entries(zip);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "a");
  EXPECT_EQ(entries[0].data, "abc");
  EXPECT_EQ(entries[1].name, "b");
}

TEST(OfficeXml, EscapesMarkupAndDropsWhatXmlCannotHold) {
  struct Case {
    std::string in, out;
  };
  // Three outcomes are covered: markup characters become entities, characters XML forbids vanish,
  // and ill-formed bytes become U+FFFD. Tab, line feed and carriage return stay as they are. The
  // last lone C3 is a lead byte with nothing after it.
  const Case cases[] = {
      {"plain", "plain"},
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
      {"&amp;", "&amp;amp;"},
      {std::string("t\tl\nc\r"), std::string("t\tl\nc\r")},
      {std::string("x\x01y\x1Fz") + '\0', "xyz"},
      {"\xEF\xBF\xBE\xEF\xBF\xBFok", "ok"},                        // noncharacters
      // An encoded surrogate is three ill-formed bytes; stray bytes one each.
      {"\xED\xA0\x80|\xFF|\xC3", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD"},
      {"Ωμέγα 中文 😀", "Ωμέγα 中文 😀"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escape_xml(c.in), c.out) << c.in;
    // The same text is tried as an attribute value and as element content, since quotes matter in
    // the first.
    EXPECT_TRUE(ts::well_formed("<a b=\"" + escape_xml(c.in) + "\">" + escape_xml(c.in) + "</a>")) << c.in;
  }
  // This check rejects text instead of repairing it, so the surrogate that escape_xml replaces is
  // refused here.
  EXPECT_TRUE(is_valid_xml_text("tab\there"));
  EXPECT_FALSE(is_valid_xml_text("bell\x07"));
  EXPECT_FALSE(is_valid_xml_text("\xEF\xBF\xBF"));
  EXPECT_FALSE(is_valid_xml_text("\xED\xA0\x80"));
}

TEST(OfficePage, GeometryInTwipsAndRefusals) {
  ExportPageSetup a4;  // 210 x 297 mm, 720 px sheet, 80 px sides, 56 px top and bottom
  auto g = page_geometry(a4);
  ASSERT_TRUE(g);
  // 210 mm is 11905.5 twips, which makes a sheet pixel about 16.54 twips: 80 pixels give 1323 and
  // 56 give 926.
  EXPECT_EQ(g->page_width, 11906u);
  EXPECT_EQ(g->page_height, 16838u);
  EXPECT_EQ(g->margin_left, 1323u);
  EXPECT_EQ(g->margin_right, 1323u);
  EXPECT_EQ(g->margin_top, 926u);
  EXPECT_EQ(g->margin_bottom, 926u);
  EXPECT_NEAR(g->points_per_pixel, 0.8267716f, 1e-6);
  // 720 - 80 - 80 = 560 pixels are left for content.
  EXPECT_EQ(g->content_width, 560.0f);
  EXPECT_EQ(content_size(a4).width, 560.0f);
  EXPECT_NEAR(content_size(a4).height, 297.0f * 720 / 210 - 112, 1e-3);

  struct Refusal {
    const char* what;
    ExportPageSetup page;
    bool valid;
  };
  const float sheet_height = 297.0f * 720.0f / 210.0f;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The limit is strict: 360 + 360 uses up all 720 pixels and is refused, while 360 + 359 leaves
  // one pixel and passes. Half the sheet height at top and bottom tests the same limit vertically.
  const Refusal cases[] = {
      {"sides fill the sheet", {210, 297, 720, 360, 360, 56, 56}, false},
      {"one pixel less", {210, 297, 720, 360, 359, 56, 56}, true},
      {"top and bottom fill the page", {210, 297, 720, 80, 80, sheet_height / 2, sheet_height / 2}, false},
      {"zero paper", {0, 297, 720, 80, 80, 56, 56}, false},
      {"negative margin", {210, 297, 720, -1, 80, 56, 56}, false},
      {"not a number", {210, 297, nan, 80, 80, 56, 56}, false},
  };
  for (const Refusal& c : cases) {
    auto r = page_geometry(c.page);
    EXPECT_EQ(r.has_value(), c.valid) << c.what;
    if (!r) {
      EXPECT_EQ(r.error(), kNoContentSpace) << c.what;
    }
  }
}

TEST(OfficeUnits, RoundingAndSaturation) {
  // A half rounds up, where rounding to even would give 2. Negative numbers and NaN become 0, and
  // values too large stop at the 32-bit maximum.
  EXPECT_EQ(to_u32(2.5), 3u);
  EXPECT_EQ(to_u32(2.4999), 2u);
  EXPECT_EQ(to_u32(-3), 0u);
  EXPECT_EQ(to_u32(std::nan("")), 0u);
  EXPECT_EQ(to_u32(1e12), 4294967295u);
  EXPECT_EQ(to_u32_floor(3000.7), 3000u);
}

TEST(OfficeFonts, FamilyClassification) {
  // Case and outer spaces are ignored. A name that is not one of the generic families, such as
  // Georgia or the empty name, falls back to System.
  const std::pair<const char*, const char*> cases[] = {
      {"Serif", "Serif"}, {" serif ", "Serif"}, {"MONOSPACE", "Monospace"}, {"System", "System"},
      {"Georgia", "System"}, {"", "System"}};
  for (auto [in, out] : cases) EXPECT_EQ(normalize_font_family(in), out) << in;
}

TEST(OfficeFormulas, RunsPairWithRenderedFormulasOrKeepTheirSource) {
  // The second formula has an unclosed brace and cannot be rendered.
  auto doc = nd::parse_markdown_with_mode("Sum $x^2$ and $\\frac{$ end", nd::kAlignedMode);
  ASSERT_EQ(doc.blocks.size(), 1u);
  const nd::BlockData& b = doc.blocks[0];
  auto runs = prepare_formula_runs(nd::inline_runs(b.text, b.ranges), b.text, b.ranges, true);
  int rendered = 0;
  for (const FormulaRun& r : runs)
    if (r.formula) {
      ++rendered;
      EXPECT_EQ(r.run.text, "$x^2$");
    }
  // A count of one shows that the broken formula got no rendering. The run that has one keeps its
  // dollar signs in the text.
  EXPECT_EQ(rendered, 1);
}
