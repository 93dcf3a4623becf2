/*
 * Follows an image source from its text to usable image data. Strict Base64 decoding serves the
 * data URIs, local paths are resolved against the document's folder, and load_export_image joins
 * both ways and returns either a raster or an SVG image. Tests that need files write them into
 * sub-folders of the temporary folder, each test with its own. Failures come back as messages,
 * compared whole where the text is fixed and by prefix where a detail follows.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "export/image_sources.h"
#include "platform/image/image.h"
#include "test_util.h"

using namespace export_print;

namespace {

using export_test::white_png;

// An encoder of its own, so that the decoder under test is not checked against itself. For "hi"
// the group is 0x686900, which splits into 26, 6 and 36, giving "aGk", and the missing third byte
// becomes "=".
std::string base64(std::string_view bytes) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Without the cast a byte from 0x80 up could be negative and would fill the higher bits of the
    // group.
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += t[(n >> 18) & 63];
    out += t[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? t[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? t[n & 63] : '=';
  }
  return out;
}

// Holds a text element on purpose, so that the SVG test can see whether one is left after loading.
const std::string kSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="30" height="20"><text x="1" y="15">Hi</text></svg>)";

}  // namespace

TEST(DecodeBase64, IsStrict) {
  EXPECT_EQ(*decode_base64("aGk="), "hi");
  EXPECT_EQ(*decode_base64(""), "");
  // In order: padding missing, padding inside the group, leftover bits that are not zero ("l" is
  // 37, whose low two bits are 01), a blank, data after the padding, and too much padding.
  for (std::string bad : {"aGk", "aG=k", "aGl=", "a Gk=", "aGk=aGk=", "aG==="})
    EXPECT_FALSE(decode_base64(bad)) << bad;
}

// The base64 marker is read in either case and blanks around the payload are ignored. A URI
// without a comma has no payload, whatever stands before it.
TEST(DataUriImages, DecodeOrExplain) {
  struct Row {
    std::string uri;
    std::string error;  // empty: succeeds
  };
  const Row rows[] = {
      {"data:image/png;base64," + base64("abc"), ""},
      {"data:image/png;BASE64, " + base64("abc") + " ", ""},
      {"data:image/png,plain text", "Only base64 image data URIs are supported"},
      {"data:image/png;charset=utf-8,abc", "Only base64 image data URIs are supported"},
      {"data:text/plain;base64,YQ==", "Only base64 image data URIs are supported"},
      {"data:image/png;base64", "Image data URI has no payload"},
      {"dat", "Image data URI has no payload"},
  };
  for (const Row& r : rows) {
    auto out = decode_data_uri_image(r.uri);
    if (r.error.empty()) {
      ASSERT_TRUE(out) << r.uri << ": " << out.error();
      EXPECT_EQ(out->first, "image/png");
      EXPECT_EQ(out->second, "abc");
    } else {
      ASSERT_FALSE(out) << r.uri;
      EXPECT_EQ(out.error(), r.error);
    }
  }
  // The dollar sign is outside the Base64 alphabet; the decoder's own detail follows the prefix.
  auto bad = decode_data_uri_image("data:image/png;base64,a$==");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("Invalid base64 image data: ")) << bad.error();
}

TEST(LocalImages, ResolvePathsAgainstTheDocumentFolder) {
  std::string dir = export_test::temp_dir() + "/images-doc";
  export_test::write_temp("images-doc/images/a b.png", white_png(3, 2));
  export_test::write_temp("images-doc/a%zz.png", white_png(1, 1));
  // The fragment is cut off and %20 becomes a blank before the file is looked up. In the next case
  // %zz is no valid escape, so the name is used as it stands.
  auto found = read_local_image("images/a%20b.png#x", dir);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, dir + "/images/a b.png");
  EXPECT_EQ(*read_local_image("a%zz.png", dir), dir + "/a%zz.png");
  EXPECT_FALSE(read_local_image("images/missing.png", dir));
  EXPECT_FALSE(read_local_image("HTTPS://example.com/a.png", dir));
  EXPECT_FALSE(read_local_image("", dir));
  EXPECT_FALSE(read_local_image("images/a b.png", std::nullopt));  // relative to nothing
}

TEST(LoadExportImage, ReadsRasterFilesByteForByte) {
  std::string dir = export_test::temp_dir() + "/load-doc";
  std::string bytes = white_png(5, 4);
  export_test::write_temp("load-doc/p.png", bytes);
  // Blanks and the line feed around the source are trimmed before the lookup.
  auto image = load_export_image("  p.png \n", dir);
  ASSERT_TRUE(image) << image.error();
  auto* raster = std::get_if<RasterImage>(&*image);
  ASSERT_TRUE(raster);
  EXPECT_EQ(raster->width, 5);
  EXPECT_EQ(raster->height, 4);
  // The original bytes are handed on and not encoded again; width and height are just read from
  // them.
  EXPECT_EQ(raster->bytes, bytes);
  // A data URI carries its own bytes, so it loads without a document folder.
  auto data = load_export_image("data:image/png;base64," + base64(bytes), std::nullopt);
  ASSERT_TRUE(data);
  EXPECT_EQ(std::get<RasterImage>(*data).bytes, bytes);
}

// Any one sign is enough: the extension in either case, the content behind a misleading .png name,
// or the media type of a data URI.
TEST(LoadExportImage, RecognisesSvgByNameTypeOrContent) {
  std::string dir = export_test::temp_dir() + "/svg-doc";
  export_test::write_temp("svg-doc/d.SVG", kSvg);
  export_test::write_temp("svg-doc/looks.png", kSvg);
  for (std::string source : {std::string("d.SVG"), std::string("looks.png"),
                             "data:image/SVG+xml;base64," + base64(kSvg)}) {
    auto image = load_export_image(source, dir);
    ASSERT_TRUE(image) << source << ": " << image.error();
    auto* svg = std::get_if<SvgImage>(&*image);
    ASSERT_TRUE(svg) << source;
    EXPECT_NEAR(svg->width, 30, 0.01);
    EXPECT_NEAR(svg->height, 20, 0.01);
    EXPECT_EQ(svg->svg.find("<text"), std::string::npos);
  }
}

// Each row fails at a different step, from finding the source through reading it to decoding it.
// The data scheme and the image type must be in lower case here; otherwise the source is treated
// as a path and reported as not available.
TEST(LoadExportImage, ExplainsEveryFailure) {
  std::string dir = export_test::temp_dir() + "/bad-doc";
  // PNG bytes start with 0x89, which cannot begin a UTF-8 character, so the text check fails
  // before any parsing.
  export_test::write_temp("bad-doc/fake.svg", white_png(2, 2));
  export_test::write_temp("bad-doc/broken.svg", "<svg><g></svg>");
  export_test::write_temp("bad-doc/broken.png", "\x89PNG\r\n\x1a\nnot really");
  // A folder can be found under its name but not read as a file, which leads to the reading error.
  std::filesystem::create_directories(dir + "/folder.png");
  struct Row {
    std::string source, prefix;
  };
  const Row rows[] = {
      {"missing.png", "Image is not available locally: missing.png"},
      {"https://example.com/a.png", "Image is not available locally: https://example.com/a.png"},
      {"DATA:image/png;base64,YQ==", "Image is not available locally: "},
      {"data:Image/png;base64,YQ==", "Image is not available locally: "},
      {"fake.svg", "SVG image is not valid UTF-8: "},
      {"broken.svg", "Unable to parse SVG image: "},
      {"broken.png", "Unable to decode raster image: "},
      {"folder.png", "Unable to read image '" + dir + "/folder.png': "},
      {"data:image/png;base64,YWJj", "Unable to decode raster image: "},
  };
  for (const Row& r : rows) {
    auto out = load_export_image(r.source, dir);
    ASSERT_FALSE(out) << r.source;
    EXPECT_TRUE(out.error().starts_with(r.prefix)) << r.source << " -> " << out.error();
  }
}

TEST(LoadExportImage, RefusesAHugeImageClearly) {
  // A PNG header claiming 100000 x 100000 pixels.
  std::string bytes = white_png(1, 1);
  // After the signature, chunk length and chunk type, bytes 16 to 19 hold the width and 20 to 23
  // the height, highest byte first. 0x000186A0 is 100000.
  bytes[16] = 0, bytes[17] = 1, bytes[18] = '\x86', bytes[19] = '\xa0';
  bytes[20] = 0, bytes[21] = 1, bytes[22] = '\x86', bytes[23] = '\xa0';
  auto out = decode_export_image(bytes, false);
  ASSERT_FALSE(out);
  EXPECT_TRUE(out.error().starts_with("Unable to decode raster image: ")) << out.error();
}
