/*
 * Covers the two stages that make a link clickable in a PDF. pdf_link_target sorts a destination
 * string into internal, external or none; add_pdf_link_annotations takes finished PDF bytes with
 * heading anchors and link areas and returns bytes with the annotations added. The results are
 * checked by loading the returned bytes again, so what counts is the saved file and not some state
 * in memory. Page indexes in anchors and links start at 0.
 */
#include <gtest/gtest.h>

#include "export/pdf_links.h"
#include "platform/pdf/objects.h"
#include "test_util.h"

using namespace export_print;
namespace pdf = platform::pdf;

TEST(PdfLinkTarget, ClassifiesDestinations) {
  struct Row {
    std::string destination;
    PdfLinkTarget expected;
  };
  // A fragment is percent-decoded and must come out as valid UTF-8: %C3%a9 is one character, while
  // a lone %E9, the non-hex %zz and the cut-off %4 give none. Web addresses come back normalized,
  // with scheme and host in lower case, an empty path as / and a space in the path as %20. The C:
  // of a Windows path looks like a scheme but must not become an external link.
  const Row rows[] = {
      {"#intro", PdfLinkInternal{"intro"}},
      {"#", PdfLinkInternal{""}},
      {"#caf%C3%a9", PdfLinkInternal{"caf\xc3\xa9"}},
      {"#caf%E9", PdfLinkNone{}},
      {"#a%zzb", PdfLinkNone{}},
      {"#a%4", PdfLinkNone{}},
      {"#a b", PdfLinkInternal{"a b"}},
      {"HTTPS://Example.COM", PdfLinkExternal{"https://example.com/"}},
      {"http://example.com/a b?q=1#f", PdfLinkExternal{"http://example.com/a%20b?q=1#f"}},
      {"mailto:someone@example.com", PdfLinkExternal{"mailto:someone@example.com"}},
      {"example.com", PdfLinkNone{}},
      {"docs/page.md", PdfLinkNone{}},
      {"C:\\docs\\file.pdf", PdfLinkNone{}},
      {"file:///tmp/x", PdfLinkNone{}},
      {"ftp://example.com/", PdfLinkNone{}},
      {"javascript:alert(1)", PdfLinkNone{}},
      {"", PdfLinkNone{}},
  };
  for (const Row& r : rows) EXPECT_EQ(pdf_link_target(r.destination), r.expected) << r.destination;
}

namespace {

// Loads the bytes afresh and gives an empty list when the page has no Annots entry. The returned
// objects are read after doc has gone out of scope.
std::vector<pdf::Object> annotations(const std::string& bytes, std::size_t page) {
  auto doc = pdf::Document::load(bytes);
  EXPECT_TRUE(doc);
  auto annots = doc->pages().at(page).get("Annots");
  return annots ? annots->items() : std::vector<pdf::Object>{};
}

}  // namespace

TEST(PdfLinkAnnotations, WithoutLinksTheBytesStayTheSame) {
  std::string bytes = export_test::blank_pdf(1);
  auto out = add_pdf_link_annotations(bytes, {}, {});
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, bytes);
  // Not even reopened: damaged bytes pass too.
  EXPECT_EQ(*add_pdf_link_annotations("junk", {}, {}), "junk");
}

TEST(PdfLinkAnnotations, AddsUriAndGoToActionsInLinkOrder) {
  std::string bytes = export_test::blank_pdf(3);
  // Both anchors share a name but sit on different pages, so the page in the destination shows
  // which one was taken.
  std::vector<HeadingAnchor> anchors = {{"intro", 2, 250.5f}, {"intro", 1, 10}};
  std::vector<LinkArea> links = {
      {PdfLinkExternal{"https://example.com/"}, 0, 10.25f, 20, 30, 40},
      {PdfLinkInternal{"nowhere"}, 0, 1, 1, 2, 2},
      {PdfLinkInternal{"intro"}, 0, 50, 60, 70, 80},
  };
  auto out = add_pdf_link_annotations(bytes, anchors, links);
  ASSERT_TRUE(out) << out.error();
  auto annots = annotations(*out, 0);
  // Three links give two annotations: no anchor is called nowhere, so that link is dropped without
  // failing the call.
  ASSERT_EQ(annots.size(), 2u);
  EXPECT_EQ(annots[0].get("Subtype")->name_value(), "Link");
  auto rect = annots[0].get("Rect")->items();
  EXPECT_FLOAT_EQ(static_cast<float>(rect[0].number_value()), 10.25f);
  EXPECT_EQ(annots[0].get("Border")->unparse(), "[ 0 0 0 ]");
  EXPECT_EQ(annots[0].get("A")->get("S")->name_value(), "URI");
  EXPECT_EQ(annots[0].get("A")->get("URI")->string_value(), "https://example.com/");
  auto dest = annots[1].get("A")->get("D")->items();
  // An XYZ destination holds page, name, left, top and zoom. A null left tells the viewer to keep
  // its horizontal position; top is the anchor's 250.5.
  ASSERT_EQ(dest.size(), 5u);
  // This is a second load of the same bytes, so object ids can be compared with those read through
  // the helper.
  auto doc = pdf::Document::load(*out);
  EXPECT_EQ(dest[0].id(), doc->pages()[2].id());  // the first anchor of that name
  EXPECT_EQ(dest[1].name_value(), "XYZ");
  EXPECT_TRUE(dest[2].is_null());
  EXPECT_FLOAT_EQ(static_cast<float>(dest[3].number_value()), 250.5f);
}

TEST(PdfLinkAnnotations, KeepsExistingAnnotationsFirst) {
  auto doc = pdf::Document::load(export_test::blank_pdf(1));
  // The empty dictionary has no Subtype, which later tells the old entry from the added Link.
  auto old = doc->add(pdf::Object::dictionary()).value();
  ASSERT_TRUE(doc->pages()[0].set("Annots", doc->add(pdf::Object::array({old})).value()));
  auto bytes = doc->save();
  ASSERT_TRUE(bytes);
  auto out = add_pdf_link_annotations(*bytes, {}, std::vector<LinkArea>{{PdfLinkExternal{"mailto:a@b"}, 0, 0, 0, 1, 1}});
  ASSERT_TRUE(out) << out.error();
  auto annots = annotations(*out, 0);
  ASSERT_EQ(annots.size(), 2u);
  EXPECT_FALSE(annots[0].has("Subtype"));
  EXPECT_EQ(annots[1].get("Subtype")->name_value(), "Link");
}

TEST(PdfLinkAnnotations, ReportsPagesThatAreMissingAndBadArrays) {
  std::string one = export_test::blank_pdf(1);
  auto link = [](std::uint64_t page) { return LinkArea{PdfLinkInternal{"h"}, page, 0, 0, 1, 1}; };
  // Index 1 is past the end of a one-page document. Here the anchor points there; in the next call
  // the link does, and the two cases have separate errors.
  EXPECT_EQ(add_pdf_link_annotations(one, std::vector<HeadingAnchor>{{"h", 1, 0}}, std::vector{link(0)}).error(),
            kHeadingPageMissing);
  EXPECT_EQ(add_pdf_link_annotations(one, std::vector<HeadingAnchor>{{"h", 0, 0}}, std::vector{link(1)}).error(),
            kLinkPageMissing);
  auto doc = pdf::Document::load(one);
  ASSERT_TRUE(doc->pages()[0].set("Annots", pdf::Object::integer(3)));
  auto bad = doc->save();
  EXPECT_EQ(add_pdf_link_annotations(*bad, std::vector<HeadingAnchor>{{"h", 0, 0}}, std::vector{link(0)}).error(),
            kInvalidAnnotationArray);
  // With a link to add, the bytes do have to parse, unlike the junk that passes when the link list
  // is empty.
  EXPECT_FALSE(add_pdf_link_annotations("not a pdf", {}, std::vector{link(0)}));
}
