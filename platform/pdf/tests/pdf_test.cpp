/*
 * Exercises the PDF writer, the object layer, the SVG conversion and the font metrics, mostly by
 * producing bytes and loading them again. sample_pdf supplies the shared two-page document, so its
 * texts, fonts and image are tied to what the tests look for. Fonts come from the machine through
 * font_path, which makes the results depend on what fontconfig finds. The last tests run external
 * PDF tools and are compiled only when the build defines their paths.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/pdf/objects.h"
#include "platform/pdf/opentype.h"
#include "platform/pdf/svg_import.h"
#include "platform/pdf/writer.h"
#include "platform/text/text_system.h"

namespace pdf = platform::pdf;
namespace fs = std::filesystem;

namespace {

// Gives an empty string when the file cannot be opened, so a missing font shows up later as a
// failed add_font or read_font_metrics.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The font file fontconfig picks for a family, as the text system resolves it.
std::string font_path(const std::string& family, int weight = 400, bool italic = false) {
  // Built on the first call and kept for the whole run, so later lookups reuse the same text
  // system.
  static auto ts = platform::text::make_system_text_system();
  auto id = ts->font_id({family, weight, italic});
  if (!id) return {};
  auto face = ts->face(*id);
  return face ? face->path : std::string();
}

// Returns whatever the command printed and drops its exit status, so callers judge by the text.
// They add 2>&1 to get error messages into it too. Without any tool macro defined nothing calls
// this, hence the attribute.
[[maybe_unused]] std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Writes into a directory named after the process id, so test processes running at the same time
// do not overwrite each other's files. Reusing a name within one process replaces the earlier
// file.
[[maybe_unused]] std::string write_temp(const std::string& name, const std::string& bytes) {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("nuv-pdf-test-" + std::to_string(getpid()));
    fs::create_directories(d);
    // atexit takes a plain function pointer, so the lambda cannot capture d and builds the path
    // again. The error_code overload keeps a failed removal from throwing during exit.
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(fs::temp_directory_path() / ("nuv-pdf-test-" + std::to_string(getpid())), ec);
    });
    return d;
  }();
  fs::path path = dir / name;
  // The temporary stream closes at the end of this statement, so the bytes are on file before a
  // tool is given the path.
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

// Three bytes per pixel, starting black; a step of 6 sets the first byte of every second pixel.
// For 4 by 4 that is 48 bytes with 8 pixels set.
pdf::RasterImage checker(std::uint32_t w, std::uint32_t h) {
  pdf::RasterImage im{w, h, false, std::string(std::size_t{w} * h * 3, '\0')};
  for (std::size_t i = 0; i < im.data.size(); i += 6) im.data[i] = '\xff';
  return im;
}

// A two-page document: text in two fonts, a line, rectangles and an image.
std::string sample_pdf() {
  pdf::Writer w("Sample");
  w.add_page(595, 842);
  w.add_page(595, 842);
  auto sans = w.add_font(read_file(font_path("Arial")));
  auto dejavu = w.add_font(read_file(font_path("DejaVu Sans")));
  EXPECT_TRUE(sans && dejavu);
  // Characters the first font lacks are to be taken from the second. This is also what brings the
  // second font into the file, which the embedded font count relies on.
  w.set_fallbacks(*sans, {*dejavu});
  w.set_fill_rgb(0, 0.1, 0.2, 0.3);
  w.draw_text(0, *sans, 12, 72, 770, "Hello PDF world");
  // The text extraction test searches for these exact bytes, as it does for the other phrases
  // drawn here; change them in both places.
  w.draw_text(0, *sans, 12, 72, 750, "Caf\xc3\xa9 \xce\xb1\xce\xb2\xce\xb3 \xe1\x83\x90 arrows");
  // Arabic letters come from the fallback font; the phrase stays one run.
  w.draw_text(0, *sans, 12, 72, 730, "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 \xd8\xa8\xd8\xa7\xd9\x84\xd8\xb9\xd8\xa7\xd9\x84\xd9\x85");
  w.set_stroke_gray(0, 0.5);
  w.set_line_width(0, 0.5);
  pdf::PagePoint pts[] = {{72, 700}, {500, 700}};
  w.add_line(0, pts, false);
  w.add_rect(0, 72, 600, 200, 650, pdf::PaintMode::FillStroke);
  auto im = w.add_image(checker(4, 4));
  // Only the second page draws the image, and the read-back test expects its Im0 entry there.
  w.draw_image(1, im, 100, 100, 40, 40);
  w.draw_text(1, *sans, 10, 72, 770, "Second page");
  auto bytes = w.save();
  // The ASSERT macros work only in functions returning void, so a failed save is recorded here and
  // reported to the caller as an empty string.
  EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error());
  return bytes ? *bytes : std::string();
}

}  // namespace

TEST(PdfWriter, WritesPagesFontsAndImagesThatReadBack) {
  std::string bytes = sample_pdf();
  ASSERT_FALSE(bytes.empty());
  auto doc = pdf::Document::load(bytes);
  ASSERT_TRUE(doc) << doc.error();
  auto pages = doc->pages();
  ASSERT_EQ(pages.size(), 2u);
  auto font = pages[0].get("Resources")->get("Font");
  ASSERT_TRUE(font);
  std::vector<std::string> keys = font->keys();
  ASSERT_FALSE(keys.empty());
  // Whichever font comes first will do, since the checks below hold for every font the writer
  // embeds here.
  auto type0 = *font->get(keys[0]);
  EXPECT_EQ(type0.get("Subtype")->name_value(), "Type0");
  EXPECT_TRUE(type0.get("ToUnicode")->is_stream());
  std::string base = type0.get("BaseFont")->name_value();
  // Six tag letters and the plus sign make 7 characters, so a longer name proves that something
  // follows the tag.
  ASSERT_GT(base.size(), 7u);
  EXPECT_EQ(base[6], '+');  // subset tag
  auto cid = type0.get("DescendantFonts")->items().at(0);
  EXPECT_TRUE(cid.get("FontDescriptor")->get("FontFile2")->is_stream());
  EXPECT_TRUE(pages[1].get("Resources")->get("XObject")->has("Im0"));
  EXPECT_NE(bytes.find("startxref"), std::string::npos);
}

// Only the glyphs for three letters are needed. Half the font's size is a loose bound that leaves
// room for the rest of the PDF and still fails if the whole program is embedded uncompressed.
TEST(PdfWriter, SubsetIsSmallerThanTheWholeFont) {
  std::string whole = read_file(font_path("Arial"));
  pdf::Writer w("t");
  w.add_page(100, 100);
  auto f = w.add_font(whole);
  ASSERT_TRUE(f);
  w.draw_text(0, *f, 10, 10, 10, "abc");
  auto bytes = w.save();
  ASSERT_TRUE(bytes);
  EXPECT_LT(bytes->size(), whole.size() / 2);
}

TEST(PdfWriter, RefusesWhatIsNotATrueTypeProgram) {
  pdf::Writer w("t");
  // Covers input too short for a header, plain text, and a block long enough for a header but with
  // nothing in it. All must end in the same message.
  for (std::string bad : {std::string(), std::string("not a font at all, just text"), std::string(64, '\0')}) {
    auto f = w.add_font(bad);
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error(), "font is not a TrueType font program");
  }
}

TEST(PdfWriter, FormatsNumbersWithoutExponent) {
  EXPECT_EQ(pdf::format_number(0), "0");
  // Rounds to zero at four decimals and must lose its minus sign as well.
  EXPECT_EQ(pdf::format_number(-0.00001), "0");
  EXPECT_EQ(pdf::format_number(12.5), "12.5");
  EXPECT_EQ(pdf::format_number(1e-3), "0.001");
  EXPECT_EQ(pdf::format_number(1e7), "10000000");
  // 0.66666... is rounded at the fourth decimal, not cut off to 0.6666.
  EXPECT_EQ(pdf::format_number(2.0 / 3.0), "0.6667");
}

TEST(PdfObjects, LoadRefusesDamagedBytes) {
  for (std::string bad : {std::string(), std::string("%PDF-1.4\ngarbage"), std::string("hello")})
    EXPECT_FALSE(pdf::Document::load(bad)) << bad;
}

// A page that refers to an object number past the largest the reader allows
// leaves no number for a new object: adding one fails, and says so.
TEST(PdfObjects, AddFailsWhenNoObjectNumberIsLeft) {
  // 4444444444 lies above 2147483647, the largest 32-bit signed integer. The load itself must
  // still succeed; only the later add is expected to fail.
  const std::string bytes =
      "%PDF-1.0\n1 0 obj\n<</Type/Catalog/Pages 2 0 R>>\nendobj\n2 0 obj\n<</Type/Pages/Kids[3 0 R]/Count 1>>\n"
      "endobj\n3 0 obj\n<</Type/Page/Parent 2 0 R/X 4444444444 0 R>>\nendobj\ntrailer\n<</Root 1 0 R>>\n";
  auto doc = pdf::Document::load(bytes);
  ASSERT_TRUE(doc) << doc.error();
  auto added = doc->add(pdf::Object::dictionary());
  ASSERT_FALSE(added);
  EXPECT_FALSE(added.error().empty());
}

// A file without its cross-reference table reads only by the reader's repair,
// and says so; one written whole does not.
TEST(PdfObjects, SaysWhetherTheFileNeededRepairs) {
  const std::string without_table =
      "%PDF-1.0\n1 0 obj\n<</Type/Catalog/Pages 2 0 R>>\nendobj\n2 0 obj\n<</Type/Pages/Kids[]/Count 0>>\n"
      "endobj\ntrailer\n<</Root 1 0 R>>\n";
  auto repaired = pdf::Document::load(without_table);
  ASSERT_TRUE(repaired) << repaired.error();
  EXPECT_TRUE(repaired->repaired());
  auto whole = pdf::Document::load(sample_pdf());
  ASSERT_TRUE(whole);
  EXPECT_FALSE(whole->repaired());
}

// Follows an annotation from creation through saving to a second load. The search for the table
// includes the newline before "xref", because "startxref" alone would otherwise satisfy it.
TEST(PdfObjects, EditsSavesAndReadsBack) {
  auto doc = pdf::Document::load(sample_pdf());
  ASSERT_TRUE(doc);
  auto page = doc->pages()[0];
  auto annot = pdf::Object::dictionary();
  ASSERT_TRUE(annot.set("Type", pdf::Object::name("Annot")));
  ASSERT_TRUE(annot.set("Rect", pdf::Object::array({pdf::Object::real(1.5), pdf::Object::real(2),
                                                    pdf::Object::real(3), pdf::Object::real(4)})));
  auto ref = doc->add(annot).value();
  EXPECT_TRUE(ref.is_reference());
  // The new object takes the next free number, which makes it the highest in the document.
  EXPECT_EQ(ref.id().number, doc->max_object_number());
  // The page is a handle, so this changes the document itself. It also makes the annotation
  // reachable from the trailer; left unattached, it would not be saved.
  ASSERT_TRUE(page.set("Annots", pdf::Object::array({ref})));
  auto saved = doc->save();
  ASSERT_TRUE(saved);
  // A classic table and trailer, not a cross-reference stream.
  EXPECT_NE(saved->find("\nxref\n"), std::string::npos);
  EXPECT_NE(saved->find("trailer"), std::string::npos);
  auto again = pdf::Document::load(*saved);
  ASSERT_TRUE(again);
  auto annots = again->pages()[0].get("Annots")->items();
  ASSERT_EQ(annots.size(), 1u);
  auto rect = annots[0].get("Rect")->items();
  ASSERT_EQ(rect.size(), 4u);
  EXPECT_DOUBLE_EQ(rect[0].number_value(), 1.5);
}

TEST(PdfObjects, ReplacesAndRemovesReferences) {
  auto doc = pdf::Document::load(sample_pdf());
  ASSERT_TRUE(doc);
  auto a = doc->add(pdf::Object::string("a")).value();
  auto b = doc->add(pdf::Object::string("b")).value();
  auto page = doc->pages()[0];
  // The same reference twice in an array, and once more as a plain dictionary entry below, so that
  // replacement and removal are tested on duplicates and in both kinds of container.
  ASSERT_TRUE(page.set("X", pdf::Object::array({a, a})));
  ASSERT_TRUE(page.set("Y", a));
  doc->replace_references({{a.id(), b.id()}});
  // Looks at the second element, which shows that replacement does not stop at the first match.
  EXPECT_EQ(page.get("X")->items()[1].id(), b.id());
  EXPECT_EQ(page.get("Y")->id(), b.id());
  // Both array elements and the Y entry now refer to b. The elements go but the array itself
  // stays, empty, whereas the dictionary loses the whole key.
  doc->remove_object_and_references(b.id());
  EXPECT_TRUE(page.get("X")->items().empty());
  EXPECT_FALSE(page.has("Y"));
}

TEST(PdfObjects, CopiesObjectsFromAnotherDocument) {
  auto target = pdf::Document::load(sample_pdf());
  auto source = pdf::Document::load(sample_pdf());
  ASSERT_TRUE(target && source);
  int before = target->max_object_number();
  // The copy is a direct dictionary whose entries still refer to objects of the source, so
  // copy_from has to bring those along as well.
  auto res = source->pages()[0].get("Resources")->shallow_copy();
  auto copied = target->copy_from(*source, res);
  ASSERT_TRUE(copied) << copied.error();
  // A number above the old maximum shows that the copy did not take over an object already in the
  // target.
  EXPECT_GT(copied->id().number, before);
  EXPECT_TRUE(copied->get("Font"));
}

TEST(PdfObjects, DeflateRoundTripsThroughAStream) {
  std::string text(1000, 'a');
  auto z = pdf::deflate(text, 9);
  ASSERT_TRUE(z);
  EXPECT_LT(z->size(), 100u);
  auto doc = pdf::Document::empty();
  // The stream receives bytes that are already compressed, so the dictionary has to name the
  // filter; decoded_data relies on it to restore the text.
  auto s = doc.add_stream(*z, [] {
    auto d = pdf::Object::dictionary();
    (void)d.set("Filter", pdf::Object::name("FlateDecode"));
    return d;
  }());
  auto data = s.decoded_data();
  ASSERT_TRUE(data);
  EXPECT_EQ(*data, text);
}

TEST(PdfSvg, ConvertsToAOnePagePdfOfTheDrawingsSize) {
  auto out = pdf::svg_to_pdf(
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><rect width="200" height="100" fill="red"/></svg>)");
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->width, 200);
  EXPECT_EQ(out->height, 100);
  auto doc = pdf::Document::load(out->pdf);
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->pages().size(), 1u);
  // The box is [0 0 width height], so indexes 2 and 3 hold the size.
  auto box = doc->pages()[0].get("MediaBox")->items();
  ASSERT_EQ(box.size(), 4u);
  EXPECT_DOUBLE_EQ(box[2].number_value(), 200);
  EXPECT_DOUBLE_EQ(box[3].number_value(), 100);
}

// The last case is well-formed XML but has zero width and height. Both functions go through the
// same preparation, so each must refuse every case.
TEST(PdfSvg, RefusesMalformedAndSizelessDocuments) {
  for (std::string bad : {std::string("<svg"), std::string("not svg"), std::string(),
                          std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="0"/>)")}) {
    EXPECT_FALSE(pdf::svg_to_pdf(bad)) << bad;
    EXPECT_FALSE(pdf::normalize_svg(bad)) << bad;
  }
}

TEST(PdfSvg, NormalizedDocumentsHaveTextAsOutlines) {
  auto out = pdf::normalize_svg(
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="40"><text x="5" y="30" font-size="20">Hi</text></svg>)");
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->find("<text"), std::string::npos);
  EXPECT_NE(out->find("<path"), std::string::npos);
  // Feeding the result back in shows that it is itself a readable SVG and that its width of 120
  // survived without a change of unit.
  auto again = pdf::svg_to_pdf(*out);
  ASSERT_TRUE(again) << again.error();
  EXPECT_NEAR(again->width, 120, 0.01);
}

TEST(PdfFontMetrics, ReadsTheMetricsOfAnInstalledFont) {
  auto m = pdf::read_font_metrics(read_file(font_path("Arial")));
  ASSERT_TRUE(m);
  // Holds for the font that fontconfig resolves for this family; a substitute with another em size
  // would fail here.
  EXPECT_EQ(m->units_per_em, 2048);
  EXPECT_TRUE(m->has_glyf);
  EXPECT_GT(m->ascender, 0);
  EXPECT_LT(m->descender, 0);
  EXPECT_GT(m->cap_height, 0);
  EXPECT_LT(m->x_min, m->x_max);
  // Five bytes are fewer than the 12 of the header. The 200 zero bytes below get past that check,
  // but their table count reads as 0, so no head table is found.
  EXPECT_FALSE(pdf::read_font_metrics("short"));
  EXPECT_FALSE(pdf::read_font_metrics(std::string(200, '\0')));
}

#ifdef NUV_QPDF_TOOL
TEST(PdfWriterTools, QpdfFindsNoFault) {
  std::string path = write_temp("check.pdf", sample_pdf());
  // The quotes keep a temporary path with spaces in one piece for the shell.
  std::string out = run(std::string(NUV_QPDF_TOOL) + " --check '" + path + "' 2>&1");
  EXPECT_NE(out.find("No syntax or stream encoding errors found"), std::string::npos) << out;
}
#endif

#ifdef NUV_PDFTOTEXT_TOOL
TEST(PdfWriterTools, TextCanBeExtractedInOrder) {
  std::string path = write_temp("text.pdf", sample_pdf());
  // The lone "-" sends the extracted text to standard output, where run picks it up.
  std::string out = run(std::string(NUV_PDFTOTEXT_TOOL) + " -layout '" + path + "' - 2>&1");
  auto hello = out.find("Hello PDF world");
  auto cafe = out.find("Caf\xc3\xa9 \xce\xb1\xce\xb2\xce\xb3 \xe1\x83\x90 arrows");
  auto arabic = out.find("\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 \xd8\xa8\xd8\xa7\xd9\x84\xd8\xb9\xd8\xa7\xd9\x84\xd9\x85");
  auto second = out.find("Second page");
  ASSERT_NE(arabic, std::string::npos) << out;
  EXPECT_LT(cafe, arabic);
  // npos is the largest size_t, so a missing later phrase would pass the order comparisons below;
  // these checks stop the test first.
  ASSERT_NE(hello, std::string::npos) << out;
  ASSERT_NE(cafe, std::string::npos) << out;
  ASSERT_NE(second, std::string::npos) << out;
  EXPECT_LT(hello, cafe);
  EXPECT_LT(cafe, second);
}
#endif

#ifdef NUV_PDFFONTS_TOOL
TEST(PdfWriterTools, FontsAreEmbeddedSubsets) {
  std::string path = write_temp("fonts.pdf", sample_pdf());
  std::string out = run(std::string(NUV_PDFFONTS_TOOL) + " '" + path + "' 2>&1");
  std::istringstream lines(out);
  std::string line;
  int fonts = 0;
  while (std::getline(lines, line)) {
    // Skips the table heading and anything else that does not describe an embedded TrueType font.
    if (line.find("CID TrueType") == std::string::npos) continue;
    ++fonts;
    // The three yes columns stand for embedded, subset and Unicode map. The match includes the
    // column spacing, so it depends on the tool's layout.
    EXPECT_NE(line.find("Identity-H       yes yes yes"), std::string::npos) << line;
    EXPECT_EQ(line[6], '+') << line;
  }
  // One line each for the main font and its fallback; the main font is used on both pages but must
  // be embedded once.
  EXPECT_EQ(fonts, 2) << out;
}
#endif
