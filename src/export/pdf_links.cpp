/*
 * Sorts link destinations into internal, external or none, and writes laid-out link areas into a
 * finished PDF as annotations. An internal target holds a decoded anchor name, which is matched
 * against the heading anchors when the annotations are added. The PDF is loaded, its pages
 * extended one link at a time, and saved once at the end, so an error on the way returns no
 * partial file.
 */
#include "export/pdf_links.h"

#include "export/text_util.h"
#include "platform/base/percent.h"
#include "platform/pdf/objects.h"
#include "platform/url/url.h"

namespace export_print {

namespace pdf = platform::pdf;

namespace {

pdf::Object uri_action(const std::string& uri) {
  auto a = pdf::Object::dictionary();
  (void)a.set("S", pdf::Object::name("URI"));
  (void)a.set("URI", pdf::Object::string(uri));
  return a;
}

// The XYZ destination has null for its left position and zoom, which tells the viewer to keep its
// current values; just the vertical position changes.
pdf::Object goto_action(const pdf::Object& page, float y) {
  auto a = pdf::Object::dictionary();
  (void)a.set("S", pdf::Object::name("GoTo"));
  (void)a.set("D", pdf::Object::array({page, pdf::Object::name("XYZ"), pdf::Object::null(), pdf::Object::real32(y),
                                       pdf::Object::null()}));
  return a;
}

}  // namespace

PdfLinkTarget pdf_link_target(std::string_view destination) {
  if (!destination.empty() && destination[0] == '#') {
    // The "#" is cut off before decoding, so "#a%20b" yields the anchor "a b". A bare "#" yields
    // an empty anchor, still internal.
    std::expected<std::string, std::string> decoded = platform::base::percent_decode_strict(destination.substr(1));
    // A malformed escape, or bytes that do not form UTF-8 once decoded, makes the link inert
    // instead of failing the export.
    if (!decoded || !detail::is_valid_utf8(*decoded)) return PdfLinkNone{};
    return PdfLinkInternal{std::move(*decoded)};
  }
  auto url = platform::url::parse(destination);
  if (!url) return PdfLinkNone{};
  if (url->scheme == "http" || url->scheme == "https" || url->scheme == "mailto")
    return PdfLinkExternal{url->serialize()};
  return PdfLinkNone{};
}

std::expected<std::string, std::string> add_pdf_link_annotations(std::string_view bytes,
                                                                 std::span<const HeadingAnchor> anchors,
                                                                 std::span<const LinkArea> links) {
  if (links.empty()) return std::string(bytes);
  auto doc = pdf::Document::load(bytes);
  if (!doc) return std::unexpected(doc.error());
  std::vector<pdf::Object> pages = doc->pages();
  for (const LinkArea& link : links) {
    pdf::Object action;
    if (auto* ext = std::get_if<PdfLinkExternal>(&link.target)) {
      action = uri_action(ext->uri);
    } else {
      const auto& internal = std::get<PdfLinkInternal>(link.target);
      const HeadingAnchor* heading = nullptr;
      // The first heading with the anchor wins when several share it.
      for (const HeadingAnchor& a : anchors)
        if (a.anchor == internal.anchor) {
          heading = &a;
          break;
        }
      // This comes before the check of the link's own page, so an unmatched link is skipped even
      // if its page index is out of range.
      if (!heading) continue;
      // Page indexes count from 0, so an index equal to the page count is already an error. It
      // ends the whole call, unlike a missing anchor.
      if (heading->page >= pages.size()) return std::unexpected(std::string(kHeadingPageMissing));
      action = goto_action(pages[heading->page], heading->y);
    }
    if (link.page >= pages.size()) return std::unexpected(std::string(kLinkPageMissing));
    auto annot = pdf::Object::dictionary();
    (void)annot.set("Type", pdf::Object::name("Annot"));
    (void)annot.set("Subtype", pdf::Object::name("Link"));
    (void)annot.set("Rect", pdf::Object::array({pdf::Object::real32(link.x0), pdf::Object::real32(link.y0),
                                                pdf::Object::real32(link.x1), pdf::Object::real32(link.y1)}));
    (void)annot.set("Border", pdf::Object::array({pdf::Object::integer(0), pdf::Object::integer(0),
                                                  pdf::Object::integer(0)}));
    (void)annot.set("A", action);
    auto ref = doc->add(annot);
    if (!ref) return std::unexpected(ref.error());
    pdf::Object& page = pages[link.page];
    std::vector<pdf::Object> list;
    // The list is read afresh for each link, so a second link on the same page is appended after
    // the first.
    if (auto existing = page.get("Annots")) {
      // A reference reads through to the array it names.
      if (!existing->is_array()) return std::unexpected(std::string(kInvalidAnnotationArray));
      list = existing->items();
    }
    list.push_back(*ref);
    if (auto ok = page.set("Annots", pdf::Object::array(list)); !ok) return std::unexpected(ok.error());
  }
  return doc->save();
}

}  // namespace export_print
