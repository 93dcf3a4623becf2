/*
 * Checks how SVG drawings are embedded into an existing PDF and how page resource dictionaries are
 * resolved. Each embedding test builds a blank PDF in memory, passes it with a list of placements
 * to embed_svg_drawings, and where a result is expected reloads the returned bytes to inspect the
 * objects. A placement gives a resource name, the SVG text and a zero-based page index.
 */
#include <gtest/gtest.h>

#include "export/pdf_svg.h"
#include "platform/pdf/objects.h"
#include "test_util.h"

using namespace pdf_svg;
namespace pdf = platform::pdf;

namespace {

const std::string kRect =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><rect width="200" height="100" fill="#36c"/></svg>)";

// Walks Resources, XObject and then the name on one page. The Document is local to this function,
// so callers go on using the returned Object after that handle is gone.
pdf::Object form_of(const std::string& bytes, std::size_t page, const std::string& name) {
  auto doc = pdf::Document::load(bytes);
  EXPECT_TRUE(doc);
  return *doc->pages().at(page).get("Resources")->get("XObject")->get(name);
}

}  // namespace

TEST(EmbedSvgDrawings, WithoutPlacementsTheBytesStayTheSame) {
  std::string bytes = export_test::blank_pdf(1);
  // With nothing to place, the result must equal the input byte for byte, so a plain load and save
  // that reorders or renumbers objects would fail here.
  EXPECT_EQ(*embed_svg_drawings(bytes, {}), bytes);
}

TEST(EmbedSvgDrawings, MakesAFormThatMapsTheDrawingOntoTheUnitSquare) {
  // Two drawings share page 0, page 1 gets none and page 2 gets one, which covers several names in
  // one dictionary as well as a skipped page.
  std::vector<SvgPlacement> placements = {{"NUVSvg0", kRect, 0}, {"NUVSvg1", kRect, 0}, {"NUVSvg2", kRect, 2}};
  auto out = embed_svg_drawings(export_test::blank_pdf(3), placements);
  ASSERT_TRUE(out) << out.error();
  pdf::Object form = form_of(*out, 0, "NUVSvg0");
  EXPECT_TRUE(form.is_stream());
  EXPECT_EQ(form.get("Subtype")->name_value(), "Form");
  EXPECT_EQ(form.get("FormType")->integer_value(), 1);
  auto bbox = form.get("BBox")->items();
  ASSERT_EQ(bbox.size(), 4u);
  EXPECT_DOUBLE_EQ(bbox[2].number_value(), 200);
  EXPECT_DOUBLE_EQ(bbox[3].number_value(), 100);
  auto matrix = form.get("Matrix")->items();
  ASSERT_EQ(matrix.size(), 6u);
  // The scale is one over the drawing's size: 1/200 = 0.005 and 1/100 = 0.01, so the BBox corner
  // (200, 100) lands on (1, 1).
  EXPECT_DOUBLE_EQ(matrix[0].number_value(), 0.005);
  EXPECT_DOUBLE_EQ(matrix[3].number_value(), 0.01);
  EXPECT_TRUE(form.get("Resources")->is_dictionary());
  EXPECT_FALSE(form.decoded_data()->empty());
  // Equal SVG text under two names still gives two separate objects.
  EXPECT_NE(form_of(*out, 0, "NUVSvg1").id(), form.id());
  EXPECT_TRUE(form_of(*out, 2, "NUVSvg2").is_stream());
}

TEST(EmbedSvgDrawings, GivesThePageItsOwnResourcesWhenTheyAreShared) {
  auto doc = pdf::Document::load(export_test::blank_pdf(2));
  // Both pages point at one indirect dictionary. Adding the drawing to it in place would make the
  // name appear on page 0 too, so page 1 must end up with a direct dictionary of its own.
  auto shared = doc->add(pdf::Object::dictionary()).value();
  for (pdf::Object& p : doc->pages()) ASSERT_TRUE(p.set("Resources", shared));
  auto bytes = doc->save();
  auto out = embed_svg_drawings(*bytes, std::vector<SvgPlacement>{{"NUVSvg0", kRect, 1}});
  ASSERT_TRUE(out) << out.error();
  auto after = pdf::Document::load(*out);
  auto pages = after->pages();
  EXPECT_FALSE(pages[0].get("Resources")->has("XObject"));
  EXPECT_FALSE(pages[1].get("Resources")->is_reference());
  EXPECT_TRUE(pages[1].get("Resources")->get("XObject")->has("NUVSvg0"));
}

TEST(EmbedSvgDrawings, ReportsFailures) {
  std::string one = export_test::blank_pdf(1);
  // A one-page document has index 0 alone, so index 1 is the first one out of range.
  EXPECT_EQ(embed_svg_drawings(one, std::vector<SvgPlacement>{{"A", kRect, 1}}).error(), kTargetPageMissing);
  auto bad = embed_svg_drawings(one, std::vector<SvgPlacement>{{"A", "<svg", 0}});
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("Unable to convert SVG: ")) << bad.error();
  EXPECT_FALSE(embed_svg_drawings("not a pdf", std::vector<SvgPlacement>{{"A", kRect, 0}}));
}

TEST(ResolveDictionary, CopiesOrMakesOne) {
  auto doc = pdf::Document::load(export_test::blank_pdf(1));
  auto empty = resolve_dictionary(*doc, std::nullopt);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->keys().empty());
  auto d = pdf::Object::dictionary();
  ASSERT_TRUE(d.set("K", pdf::Object::integer(1)));
  auto ref = doc->add(d).value();
  // A reference comes back as a direct copy: setting K to 2 in the copy leaves the stored object
  // at 1. An absent value gives an empty dictionary, and an integer is an error.
  auto copy = resolve_dictionary(*doc, ref);
  ASSERT_TRUE(copy);
  EXPECT_FALSE(copy->is_reference());
  ASSERT_TRUE(copy->set("K", pdf::Object::integer(2)));
  EXPECT_EQ(ref.get("K")->integer_value(), 1);
  EXPECT_FALSE(resolve_dictionary(*doc, pdf::Object::integer(3)));
}
