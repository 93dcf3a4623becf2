/*
 * Exercises the last pass over a generated PDF and the preparation of images that go into one. The
 * helpers build inputs in memory: sample writes a small document with pdf::Writer, and noise and
 * flat supply pixels that compress badly or well. optimize_pdf is then judged by reloading its
 * output and walking the objects, while is_dct_filter, flatten_on_white and prepare_pdf_image are
 * called directly. The text in the sample needs Arial to be installed, since font_file looks it up
 * through the system.
 */
#include <gtest/gtest.h>

#include "export/pdf_optimization.h"
#include "platform/image/image.h"
#include "platform/pdf/objects.h"
#include "platform/text/text_system.h"
#include "test_util.h"

using namespace pdf_optimization;
namespace pdf = platform::pdf;

namespace {

// A generator with a fixed seed makes the pixels look random yet come out the same on each run, so
// compressed sizes are repeatable. The 32-bit product wraps by design.
platform::image::Bitmap noise(std::uint32_t w, std::uint32_t h, std::uint8_t alpha = 255) {
  platform::image::Bitmap b{w, h, false, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < b.bgra.size(); ++i) {
    x = x * 1103515245 + 12345;
    // Pixels are BGRA, so each fourth byte is alpha. Colour takes the top byte of x because the
    // low bits of such a generator repeat after short cycles.
    b.bgra[i] = (i % 4 == 3) ? alpha : static_cast<std::uint8_t>(x >> 24);
  }
  return b;
}

platform::image::Bitmap flat(std::uint32_t w, std::uint32_t h) {
  return {w, h, false, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 200)};
}

std::string font_file() {
  auto ts = platform::text::make_system_text_system();
  return ts->face(*ts->font_id({"Arial", 400, false}))->path;
}

// A document with text, two identical images, a JPEG image and a title.
std::string sample(const std::string& title) {
  pdf::Writer w(title);
  w.add_page(300, 300);
  auto f = w.add_font(export_test::read_file(font_file()));
  w.draw_text(0, *f, 12, 10, 250, "Optimized text");
  pdf::RasterImage raw{8, 8, false, std::string(8 * 8 * 3, '\x40')};
  w.draw_image(0, w.add_image(raw), 10, 10, 20, 20);
  // The same pixels go through add_image a second time, which gives the optimizer a duplicate to
  // merge.
  w.draw_image(0, w.add_image(raw), 40, 10, 20, 20);
  auto jpeg = platform::image::encode_jpeg(noise(16, 16), 90);
  w.draw_image(0, w.add_image({16, 16, true, *jpeg}), 70, 10, 20, 20);
  return *w.save();
}

}  // namespace

TEST(OptimizePdf, CorrectsCompressesAndMerges) {
  auto out = optimize_pdf(sample("Caf\xc3\xa9 \xf0\x9f\x98\x80"));
  ASSERT_TRUE(out) << out.error();
  auto doc = pdf::Document::load(*out);
  ASSERT_TRUE(doc);
  auto info = *doc->trailer().get("Info");
  EXPECT_EQ(info.get("Producer")->string_value(), kProducer);
  EXPECT_FALSE(info.has("GTS_PDFXVersion"));
  // A title outside ASCII is stored as big-endian UTF-16 after the mark FE FF; U+1F600 becomes the
  // pair D83D DE00. The literal is split because \x00 would otherwise swallow the C, a and f as
  // further hex digits, and the length 16 is given because the text contains zero bytes.
  EXPECT_EQ(info.get("Title")->string_value(),
            std::string("\xFE\xFF\x00" "C\x00" "a\x00" "f\x00\xE9\x00 \xD8\x3D\xDE\x00", 16));
  int images = 0;
  for (const pdf::Object& o : doc->objects()) {
    if (!o.is_stream()) continue;
    auto subtype = o.get("Subtype");
    if (subtype && subtype->name_value() == "Image") {
      ++images;
      if (is_dct_filter(*o.get("Filter"))) {
        // ColorTransform 1 tells the reader that the JPEG data is YCbCr. It has to sit under
        // DecodeParms, the key the PDF format defines; DecodeParams is not one.
        EXPECT_EQ(o.get("DecodeParms")->get("ColorTransform")->integer_value(), 1);
        EXPECT_FALSE(o.has("DecodeParams"));
      } else {
        EXPECT_EQ(o.get("Filter")->name_value(), "FlateDecode");
      }
    }
    auto type = o.get("Type");
    if (type && type->name_value() == "FontDescriptor") {
      // Font descriptor metrics are in thousandths of the em, and 905 and -212 are Arial's, so
      // another font in the sample would need other numbers.
      EXPECT_NEAR(o.get("Ascent")->number_value(), 905, 1);
      EXPECT_NEAR(o.get("Descent")->number_value(), -212, 1);
      EXPECT_GT(o.get("CapHeight")->number_value(), 600);
    }
  }
  EXPECT_EQ(images, 2);  // the two identical raw images are stored once
  auto page = doc->pages()[0];
  auto xobjects = page.get("Resources")->get("XObject");
  // Both names must remain in the page resources, since the page content still draws by name;
  // after the merge they refer to one object.
  EXPECT_EQ(xobjects->get("Im0")->id(), xobjects->get("Im1")->id());
  // A line with just xref starts a classic cross-reference table, as opposed to a cross-reference
  // stream.
  EXPECT_NE(out->find("\nxref\n"), std::string::npos);
  EXPECT_NE(out->rfind("%%EOF"), std::string::npos);
}

TEST(OptimizePdf, KeepsAnAsciiTitleAndTinyStreams) {
  auto out = optimize_pdf(export_test::blank_pdf(1));
  ASSERT_TRUE(out);
  auto doc = pdf::Document::load(*out);
  // An ASCII title stays as plain bytes, without the UTF-16 mark.
  EXPECT_EQ(doc->trailer().get("Info")->get("Title")->string_value(), "blank");
  // The page content is far too short to shrink by 20 bytes.
  for (const pdf::Object& o : doc->objects())
    if (o.is_stream()) {
      EXPECT_FALSE(o.has("Filter"));
    }
  auto bad = optimize_pdf("garbage");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("Unable to reopen generated PDF: "));
}

TEST(IsDctFilter, FindsTheNameInNestedArrays) {
  EXPECT_TRUE(is_dct_filter(pdf::Object::name("DCTDecode")));
  EXPECT_FALSE(is_dct_filter(pdf::Object::name("FlateDecode")));
  EXPECT_TRUE(is_dct_filter(pdf::Object::array(
      {pdf::Object::name("FlateDecode"), pdf::Object::array({pdf::Object::name("DCTDecode")})})));
  // The type counts as well as the text: a PDF string with the same letters is not a filter name.
  EXPECT_FALSE(is_dct_filter(pdf::Object::string("DCTDecode")));
}

TEST(FlattenOnWhite, CompositesOverWhite) {
  std::vector<std::uint8_t> rgba = {0, 0, 0, 0, 0, 0, 0, 255, 100, 50, 200, 128};
  auto rgb = flatten_on_white(3, 1, rgba);
  // Adding 127 before dividing by 255 rounds to the nearest value. For red at alpha 128 this is
  // (12800 + 32385 + 127) / 255 = 177.
  std::vector<std::uint8_t> expected = {255, 255, 255, 0, 0, 0, (100 * 128 + 127 * 255 + 127) / 255,
                                        (50 * 128 + 127 * 255 + 127) / 255, (200 * 128 + 127 * 255 + 127) / 255};
  EXPECT_EQ(rgb, expected);
}

TEST(PreparePdfImage, ChoosesRawOrJpeg) {
  auto small_png = *platform::image::encode_png(noise(200, 200));
  auto small = prepare_pdf_image(small_png);
  ASSERT_TRUE(small);
  EXPECT_FALSE(small->jpeg);
  // Raw data is three bytes per pixel without alpha, here 120000. The same kind of noise at 300 by
  // 300 becomes a JPEG below, so size matters too.
  EXPECT_EQ(small->data.size(), 200u * 200 * 3);

  // Noise compresses badly as PNG, so the JPEG saves more than 15 %.
  auto big_png = *platform::image::encode_png(noise(300, 300));
  auto big = prepare_pdf_image(big_png);
  ASSERT_TRUE(big);
  EXPECT_TRUE(big->jpeg);
  // A flat PNG is tiny; its JPEG would not save 15 %.
  auto flat_png = *platform::image::encode_png(flat(300, 300));
  EXPECT_FALSE(prepare_pdf_image(flat_png)->jpeg);

  auto photo = *platform::image::encode_jpeg(noise(50, 40), 80);
  auto kept = prepare_pdf_image(photo);
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->jpeg);
  // An opaque JPEG input is passed through byte for byte, which avoids a second lossy encoding.
  EXPECT_EQ(kept->data, photo);
  EXPECT_EQ(kept->width, 50u);

  auto translucent = *platform::image::encode_png(noise(300, 300, 100));
  auto flattened = prepare_pdf_image(translucent);
  ASSERT_TRUE(flattened);
  // This differs from the big noise image in its alpha alone, and that is enough to keep the
  // result raw.
  EXPECT_FALSE(flattened->jpeg);

  auto bad = prepare_pdf_image("not an image");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("Unable to decode PDF image: "));
}
