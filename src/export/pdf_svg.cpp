/*
 * Places SVG drawings in a finished PDF as form XObjects. Each drawing is converted to a PDF of
 * its own, whose first page is turned into a form in the target document and registered under the
 * placement's name in the target page's resources. It does not draw the form: page content has to
 * invoke that name. The target is saved after the last placement, so a failure in one of them
 * returns an error and no file.
 */
#include "export/pdf_svg.h"

#include "platform/pdf/svg_import.h"

namespace pdf_svg {

namespace pdf = platform::pdf;

// A missing entry becomes a new dictionary. An existing one is copied, so that adding names for
// one page does not alter a dictionary that other pages may share; the caller must store the copy
// back.
std::expected<pdf::Object, std::string> resolve_dictionary(const pdf::Document&,
                                                           const std::optional<pdf::Object>& object) {
  if (!object) return pdf::Object::dictionary();
  // A reference reads through to the object it names.
  if (object->is_dictionary()) return object->shallow_copy();
  return std::unexpected("expected a dictionary, found " + object->unparse());
}

namespace {

// Builds the numbers anew as direct values, so the form's box holds no reference into the source
// document. Integers stay integers.
std::expected<pdf::Object, std::string> number_array(const pdf::Object& array) {
  std::vector<pdf::Object> out;
  for (const pdf::Object& v : array.items()) {
    if (v.is_integer()) out.push_back(pdf::Object::integer(v.integer_value()));
    else if (v.is_real()) out.push_back(pdf::Object::real(v.number_value()));
    else return std::unexpected("MediaBox holds " + v.unparse() + ", not a number");
  }
  return pdf::Object::array(out);
}

std::expected<void, std::string> embed_one(pdf::Document& target, std::vector<pdf::Object>& pages,
                                           const SvgPlacement& placement) {
  auto converted = pdf::svg_to_pdf(placement.svg);
  if (!converted) return std::unexpected("Unable to convert SVG: " + converted.error());
  auto source = pdf::Document::load(converted->pdf);
  if (!source) return std::unexpected(source.error());
  auto source_pages = source->pages();
  if (source_pages.empty()) return std::unexpected(std::string(kNoSvgPage));
  const pdf::Object& page = source_pages[0];

  auto media_box = page.get("MediaBox");
  if (!media_box || !media_box->is_array()) return std::unexpected(std::string("page has no MediaBox array"));
  auto box = media_box->items();
  if (box.size() < 4 || !box[2].is_number() || !box[3].is_number())
    return std::unexpected(std::string("MediaBox width or height is not a number"));
  double w = box[2].number_value(), h = box[3].number_value();
  // Written as a negated comparison so that NaN is refused too. Both values are divisors in the
  // form's Matrix.
  if (!(w > 0) || !(h > 0)) return std::unexpected(std::string("MediaBox is empty"));
  auto resources = page.get("Resources");
  if (!resources) return std::unexpected(std::string("page has no Resources"));

  // The page's content: every content stream decoded and joined in order.
  std::string content;
  if (auto contents = page.get("Contents")) {
    std::vector<pdf::Object> streams = contents->is_array() ? contents->items() : std::vector<pdf::Object>{*contents};
    for (const pdf::Object& s : streams) {
      // The streams are decoded because the joined content goes into a new stream whose dictionary
      // names no filter.
      auto data = s.decoded_data();
      if (!data) return std::unexpected(data.error());
      content += *data;
    }
  }

  auto bbox = number_array(*media_box);
  if (!bbox) return std::unexpected(bbox.error());
  // The Matrix shrinks the drawing to a unit square, the way PDF images are sized: a box of 0 0
  // 200 100 gets factors 0.005 and 0.01. The content that invokes the form then scales it to the
  // wanted width and height.
  auto form = pdf::Object::dictionary();
  (void)form.set("Type", pdf::Object::name("XObject"));
  (void)form.set("Subtype", pdf::Object::name("Form"));
  (void)form.set("FormType", pdf::Object::integer(1));
  (void)form.set("BBox", *bbox);
  (void)form.set("Matrix", pdf::Object::array({pdf::Object::real(1.0 / w), pdf::Object::integer(0),
                                               pdf::Object::integer(0), pdf::Object::real(1.0 / h),
                                               pdf::Object::integer(0), pdf::Object::integer(0)}));
  // Object numbers of the source mean nothing in the target, so fonts and other resources are
  // copied across before the form can refer to them.
  auto copied_resources = target.copy_from(*source, *resources);
  if (!copied_resources) return std::unexpected(copied_resources.error());
  (void)form.set("Resources", *copied_resources);
  // The group is optional; it says how the drawing's transparency is composited, so it moves along
  // with the content.
  if (auto group = page.get("Group")) {
    auto copied_group = target.copy_from(*source, *group);
    if (!copied_group) return std::unexpected(copied_group.error());
    (void)form.set("Group", *copied_group);
  }
  pdf::Object stream = target.add_stream(std::move(content), form);

  if (placement.page >= pages.size()) return std::unexpected(std::string(kTargetPageMissing));
  pdf::Object& target_page = pages[placement.page];
  auto page_resources = resolve_dictionary(target, target_page.get("Resources"));
  if (!page_resources) return std::unexpected(page_resources.error());
  auto xobjects = resolve_dictionary(target, page_resources->get("XObject"));
  if (!xobjects) return std::unexpected(xobjects.error());
  // The copies are stored back from the inside out: the form into XObject, XObject into Resources,
  // Resources into the page. An earlier entry with the same name is replaced.
  if (auto ok = xobjects->set(placement.name, stream); !ok) return std::unexpected(ok.error());
  if (auto ok = page_resources->set("XObject", *xobjects); !ok) return std::unexpected(ok.error());
  if (auto ok = target_page.set("Resources", *page_resources); !ok) return std::unexpected(ok.error());
  return {};
}

}  // namespace

std::expected<std::string, std::string> embed_svg_drawings(std::string_view bytes,
                                                            std::span<const SvgPlacement> placements) {
  if (placements.empty()) return std::string(bytes);
  auto target = pdf::Document::load(bytes);
  if (!target) return std::unexpected(target.error());
  // The page list is fetched once and shared by the placements, so a second drawing on a page
  // starts from the resources the first one left.
  std::vector<pdf::Object> pages = target->pages();
  for (const SvgPlacement& p : placements)
    if (auto ok = embed_one(*target, pages, p); !ok) return std::unexpected(ok.error());
  return target->save();
}

}  // namespace pdf_svg
