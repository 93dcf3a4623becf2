/*
 * Turns Mermaid and Image blocks into PNG data with a display size in EMU and wraps such pictures
 * in word-processing XML. prepare_pictures derives the page limits once, then hands each block to
 * the diagram or the image path; both send SVG through rasterize_svg. The first failure ends the
 * whole preparation with a message that names the block. images_outside_folder walks the same
 * blocks but just collects and filters their sources. The DOCX functions build strings from the
 * inside out: a drawing run first, then the paragraph around it.
 */
#include "office_export/pictures.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>
#include <variant>

#include "export/image_sources.h"
#include "nuv_document/table_inline.h"
#include "office_export/epub.h"
#include "mermaid_export/mermaid_export.h"
#include "platform/image/image.h"
#include "platform/svg/svg.h"

namespace office_export {

namespace nd = nuv_document;
namespace fs = std::filesystem;
using Kind = nd::BlockType::Kind;

// The width and height returned are the SVG's own size, not the bitmap's, so callers can work out
// the display size without knowing the pixel density chosen here.
std::expected<RasterizedSvg, std::string> rasterize_svg(std::string_view svg, std::optional<float> drawn_scale) {
  auto doc = platform::svg::parse(platform::svg::with_central_baselines(svg));
  if (!doc) return std::unexpected("Unable to render SVG: " + doc.error());
  platform::svg::Size size = doc->intrinsic_size();
  const float w = static_cast<float>(size.width);
  const float h = static_cast<float>(size.height);
  const float longer = std::max(w, h);
  // Two picture pixels for each pixel the picture is drawn at.
  const float density = drawn_scale && std::isfinite(*drawn_scale) && *drawn_scale > 0 ? 2.0f * *drawn_scale : 2.0f;
  // With no drawn scale the density is 2: an SVG of 1000 by 500 becomes 2000 by 1000. One of 4000
  // by 1000 meets the cap instead, 4096 / 4000 = 1.024, and becomes about 4096 by 1024. A size of
  // zero skips the division.
  const float scale = longer > 0 ? std::min(4096.0f / longer, density) : density;
  const double pw = std::max(std::ceil(static_cast<double>(w * scale)), 1.0);
  const double ph = std::max(std::ceil(static_cast<double>(h * scale)), 1.0);
  // This check must come before the casts below, because converting a non-finite or too large
  // double to an integer is undefined. A NaN size gets this far, since std::max returns its first
  // argument when the comparison with NaN is false.
  if (!std::isfinite(pw) || !std::isfinite(ph) || pw > 65535 || ph > 65535)
    return std::unexpected(std::string("Unable to allocate diagram image"));
  auto bitmap = doc->rasterize(static_cast<std::uint32_t>(pw), static_cast<std::uint32_t>(ph));
  if (!bitmap) return std::unexpected(std::string("Unable to allocate diagram image"));
  auto png = platform::image::encode_png(*bitmap, platform::image::PngContent::Drawing);
  if (!png) return std::unexpected("Unable to encode SVG: " + png.error());
  return RasterizedSvg{std::move(*png), w, h};
}

namespace {

// Limits shared by all pictures of one export. Images are fitted in twips, twentieths of a point,
// and diagrams in page pixels, so the two sets of fields must not be mixed.
struct Limits {
  float points_per_pixel = 0;
  float content_width_px = 0;
  float content_width_twips = 0;
  float content_height_twips = 0;
  float diagram_width = 0;
  float diagram_height = 0;
  float render_height = 0;
};

Limits picture_limits(const PageGeometry& g, const document_style::DocumentStyle& style) {
  Limits l;
  l.points_per_pixel = g.points_per_pixel;
  l.content_width_px = g.content_width;
  l.content_width_twips = static_cast<float>(g.page_width) - static_cast<float>(g.margin_left) -
                          static_cast<float>(g.margin_right);
  l.content_height_twips = static_cast<float>(g.page_height) - static_cast<float>(g.margin_top) -
                           static_cast<float>(g.margin_bottom);
  // Twips become page pixels through points: at 0.75 points per pixel a pixel is 15 twips, so
  // 13590 twips are 906 pixels.
  const float content_height_px = l.content_height_twips / (g.points_per_pixel * 20.0f);
  l.diagram_width = std::max(l.content_width_px - 18.0f, 1.0f);
  l.diagram_height = std::max(content_height_px - 40.0f, 1.0f);
  auto para = document_style::role_typography(style, document_style::StyleRole::Paragraph);
  // The paragraph spacing is taken off just the height given to the diagram renderer; the final
  // fit in diagram_picture uses the full diagram_height.
  l.render_height = std::max(l.diagram_height - para.spacing_before - para.spacing_after, 1.0f);
  return l;
}

// The index counts from zero and the message from one. The leading word DOCX is also what the RTF
// writer looks for when it rewords the message.
std::string block_sentence(std::size_t n, std::string_view reason) {
  return "DOCX Mermaid diagram in block " + std::to_string(n + 1) + ": " + std::string(reason);
}

// The size is worked out twice with the same rule: first from the rendered SVG, to choose the
// bitmap's density, then from the size the rasterizer reports, to set the display size.
std::expected<OfficePicture, std::string> diagram_picture(const nd::BlockData& block, std::size_t n,
                                                          const Limits& l, bool adapt) {
  auto rendered = mermaid_export::render_mermaid_svg(block.text, false, adapt, l.diagram_width, l.render_height);
  if (!rendered) return std::unexpected(block_sentence(n, mermaid_export::diagnostic_line(rendered.error())));
  // The diagram is drawn at most 660 pixels high, no wider than the text
  // less 18 pixels, enlarged at most 1.25 times and no higher than the text
  // box less 40 pixels; it is rendered for that size.
  const auto drawn = [&l](float w, float h) {
    // For a text width of 560 pixels, diagram_width is 542. A diagram of 400 by 300 has the
    // candidates 2.2, 1.355 and 1.25, so z is 1.25. One of 300 by 1100 gets z = 0.6 and is 660
    // high; if diagram_height is 460, f then shrinks it by 460 / 660. The lower bound of 1 guards
    // against sizes of zero.
    const float z = std::min({660.0f / std::max(h, 1.0f), l.diagram_width / std::max(w, 1.0f), 1.25f});
    return std::pair{z, std::min(l.diagram_height / (z * h), 1.0f)};
  };
  const auto [rz, rf] = drawn(rendered->width, rendered->height);
  // Passing the drawn scale keeps two bitmap pixels per drawn pixel: 400 by 300 at 1.25 is
  // rasterized with density 2.5, as 1000 by 750.
  auto raster = rasterize_svg(rendered->svg, rz * rf);
  if (!raster) return std::unexpected(block_sentence(n, raster.error()));
  const float w = raster->width, h = raster->height;
  const auto [z, f] = drawn(w, h);
  OfficePicture p;
  p.png = std::move(raster->png);
  // A point is 12700 EMU. A width of 400 at z = 1.25, f = 1 and 0.75 points per pixel gives 500 *
  // 9525 = 4762500.
  p.width = to_u32(w * z * f * 12700.0f * l.points_per_pixel);
  p.height = to_u32(h * z * f * 12700.0f * l.points_per_pixel);
  p.description = "Mermaid diagram";
  p.diagram = true;
  return p;
}

std::expected<OfficePicture, std::string> image_picture(const nd::BlockData& block, std::size_t n, const Limits& l,
                                                        const std::optional<std::string>& folder) {
  const std::string& src = block.block_type.src();
  // The reason is followed by a full stop and the advice, so reasons are passed without closing
  // punctuation.
  auto fail = [&](std::string_view reason) {
    return std::unexpected("DOCX image in block " + std::to_string(n + 1) + " ('" + src + "'): " +
                           std::string(reason) + ". Save the image locally and retry.");
  };
  auto loaded = export_print::load_export_image(src, folder);
  if (!loaded) return fail(loaded.error());
  std::string png;
  float pixel_width = 0, pixel_height = 0;
  if (auto* svg = std::get_if<export_print::SvgImage>(&*loaded)) {
    // No drawn scale is passed, so the bitmap has twice the SVG's own size even when a width
    // setting draws it larger or smaller.
    auto raster = rasterize_svg(svg->svg);
    if (!raster) return fail(raster.error());
    png = std::move(raster->png);
    pixel_width = raster->width;
    pixel_height = raster->height;
  } else {
    // std::get throws when the variant holds another type, so a further kind of loaded image would
    // need its own branch before this one.
    auto& raster = std::get<export_print::RasterImage>(*loaded);
    pixel_width = raster.width;
    pixel_height = raster.height;
    if (platform::image::sniff(raster.bytes) == platform::image::Format::Png) {
      // Already a PNG the decoder read: stored as it is.
      png = std::move(raster.bytes);
    } else {
      // Other formats are converted because the rest of the export relies on PNG: the media name
      // ends in .png and the RTF writer emits \pngblip.
      auto decoded = platform::image::decode(raster.bytes);
      if (!decoded) return fail("Unable to decode image: " + decoded.error());
      auto encoded = platform::image::encode_png(*decoded);
      if (!encoded) return fail("Unable to encode image: " + encoded.error());
      png = std::move(*encoded);
    }
  }
  // A width setting takes its share of the text width; without one the
  // picture keeps its own size (one page pixel per picture pixel, as the
  // PDF export draws it), never wider than the text.
  float width = 0;
  // A width setting ignores the pixel size and can enlarge a small picture: 50 percent of 9000
  // twips is 4500. Values outside 1 to 100 are clamped.
  if (block.block_type.width_percent) {
    const float percent = std::clamp(static_cast<float>(*block.block_type.width_percent), 1.0f, 100.0f);
    width = l.content_width_twips * percent / 100.0f;
  } else {
    // Twenty twips make a point, so 400 pixels at 0.75 points per pixel are 6000 twips, unless the
    // text is narrower.
    width = std::min(pixel_width * l.points_per_pixel * 20.0f, l.content_width_twips);
  }
  // The height follows the aspect ratio, and a picture without width gets height 0 instead of a
  // division by zero. If the result is taller than the text box, s shrinks both sides: 18000 twips
  // in a box of 13590 gives s = 0.755.
  const float height = pixel_width > 0 ? pixel_height * width / pixel_width : 0;
  const float s = height > 0 ? std::min(l.content_height_twips / height, 1.0f) : 1.0f;
  OfficePicture p;
  p.png = std::move(png);
  // A twip is 635 EMU, so 6000 twips become 3810000.
  p.width = to_u32(width * s * 635.0f);
  p.height = to_u32(height * s * 635.0f);
  p.description = block.text;
  return p;
}

}  // namespace

std::vector<std::string> images_outside_folder(std::span<const nd::BlockData> blocks,
                                               const std::optional<std::string>& document_folder) {
  std::vector<std::string> sources;
  auto add_inline = [&](std::span<const nd::StyleRange> ranges) {
    for (const nd::StyleRange& r : ranges)
      if (r.style.kind == nd::InlineStyle::Kind::InlineImage) sources.emplace_back(r.style.src());
  };
  for (const nd::BlockData& b : blocks) {
    if (b.block_type.kind == Kind::Image) sources.push_back(b.block_type.src());
    add_inline(b.ranges);
    if (b.block_type.kind == Kind::Table) {
      // The parsed cell is a temporary that lives until the end of this statement; that is long
      // enough because add_inline copies the sources into strings.
      for (const std::string& cell : b.block_type.headers()) add_inline(nd::table_inline::cell_inline_runs(cell).ranges);
      for (const auto& row : b.block_type.rows())
        for (const std::string& cell : row) add_inline(nd::table_inline::cell_inline_runs(cell).ranges);
    }
  }
  std::error_code ec;
  const fs::path folder = document_folder ? fs::weakly_canonical(fs::path(*document_folder), ec) : fs::path();
  std::vector<std::string> out;
  for (const std::string& src : sources) {
    // Duplicates are found by the source text, so two spellings of one file are listed separately.
    if (std::find(out.begin(), out.end(), src) != out.end()) continue;
    auto local = resolve_local_image_path(src, document_folder);
    if (!local) continue;
    fs::path path(local->path);
    if (path.is_relative()) continue;  // nothing is read for it
    const fs::path resolved = fs::weakly_canonical(path, ec);
    if (ec) continue;
    bool inside = false;
    if (document_folder) {
      // The paths are compared component by component, not as text, so /a/docs does not count as a
      // parent of /a/docs2/x.png. Without a document folder, a resolved absolute path counts as
      // outside.
      auto [f, p] = std::mismatch(folder.begin(), folder.end(), resolved.begin(), resolved.end());
      inside = f == folder.end();
    }
    if (!inside) out.push_back(src);
  }
  return out;
}

std::expected<std::vector<OfficePicture>, std::string> prepare_pictures(
    std::span<const nd::BlockData> blocks, const std::optional<std::string>& document_folder,
    const PageGeometry& geometry, bool adapt_diagrams, const document_style::DocumentStyle& style) {
  std::vector<OfficePicture> out;
  const Limits limits = picture_limits(geometry, style);
  // This is 40 page pixels in twips, 600 at 0.75 points per pixel. It is set on images too, but
  // docx_picture_paragraph writes it just for diagrams.
  const std::uint32_t spacing_after = to_u32(40.0f * geometry.points_per_pixel * 20.0f);
  for (std::size_t n = 0; n < blocks.size(); ++n) {
    const nd::BlockData& block = blocks[n];
    std::expected<OfficePicture, std::string> picture;
    if (block.block_type.kind == Kind::Mermaid)
      picture = diagram_picture(block, n, limits, adapt_diagrams);
    else if (block.block_type.kind == Kind::Image)
      picture = image_picture(block, n, limits, document_folder);
    else
      continue;
    if (!picture) return std::unexpected(picture.error());
    // The name counts pictures, not blocks: if blocks 2 and 5 hold pictures, they become image-1
    // and image-2. block_index keeps the zero-based block position for writers that look a picture
    // up by block.
    picture->media_name = "media/image-" + std::to_string(out.size() + 1) + ".png";
    picture->spacing_after = spacing_after;
    picture->block_index = n;
    out.push_back(std::move(*picture));
  }
  return out;
}

namespace {

constexpr std::string_view kWpNs = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr std::string_view kANs = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr std::string_view kPicNs = "http://schemas.openxmlformats.org/drawingml/2006/picture";

}  // namespace

// The run uses the prefixes w and r without declaring them, so the surrounding document must do
// so. The description is escaped here, while relationship_id is written as given and must already
// suit an XML attribute.
std::string docx_drawing_run(std::uint64_t width, std::uint64_t height, std::string_view description,
                             std::string_view relationship_id) {
  std::string id = "1";
  // The drawing's number is taken from the relationship, so rId7 gives 7 and distinct
  // relationships give distinct numbers. An id of another form falls back to 1.
  if (relationship_id.starts_with("rId")) id = std::string(relationship_id.substr(3));
  const std::string cx = std::to_string(width), cy = std::to_string(height);
  std::string out;
  out.reserve(1100 + description.size());
  out += "<w:r><w:drawing><wp:inline xmlns:wp=\"";
  out += kWpNs;
  out += "\" distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"" + cx + "\" cy=\"" + cy +
         "\"/><wp:docPr id=\"" + id + "\" name=\"Image " + id + "\" descr=\"";
  append_escaped_xml(out, description);
  out += "\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks xmlns:a=\"";
  out += kANs;
  out += "\" noChangeAspect=\"1\"/></wp:cNvGraphicFramePr><a:graphic xmlns:a=\"";
  out += kANs;
  out += "\"><a:graphicData uri=\"";
  out += kPicNs;
  out += "\"><pic:pic xmlns:pic=\"";
  out += kPicNs;
  out += "\"><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"Image " + id +
         "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"";
  out += relationship_id;
  // The size appears twice, in wp:extent for the layout and in a:ext for the shape. Both use the
  // same strings so that they cannot disagree.
  out += "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" +
         cx + "\" cy=\"" + cy +
         "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData>"
         "</a:graphic></wp:inline></w:drawing></w:r>";
  return out;
}

std::string docx_drawing_run(const OfficePicture& picture, std::string_view relationship_id) {
  return docx_drawing_run(picture.width, picture.height, picture.description, relationship_id);
}

// The runs are inserted without escaping, so they must be finished XML.
std::string docx_paragraph(nd::BlockAlignment alignment, int style, std::string_view runs, bool right_to_left) {
  std::string out = "<w:p><w:pPr>";
  // A right-to-left paragraph starts at its right edge without a
  // justification of its own; only centring and justification are written.
  if (right_to_left && (alignment == nd::BlockAlignment::Left || alignment == nd::BlockAlignment::Right))
    alignment = nd::BlockAlignment::None;
  switch (style) {
    case 1: out += "<w:ind w:firstLine=\"0\"/>"; break;
    // The heading level is the code less one: code 3 gives Heading2. Code 0 and unknown codes
    // write no style.
    case 2: case 3: case 4: case 5: case 6: case 7:
      out += "<w:pStyle w:val=\"Heading" + std::to_string(style - 1) + "\"/>";
      break;
    case 8: out += "<w:pStyle w:val=\"Quote\"/>"; break;
    case 9: out += "<w:pStyle w:val=\"List\"/>"; break;
    case 10: out += "<w:pStyle w:val=\"Code\"/>"; break;
    case 11: out += "<w:pStyle w:val=\"TableText\"/>"; break;
    default: break;
  }
  // Paragraph properties in the schema's order: the style, then the
  // direction, then indentation and justification.
  if (right_to_left) {
    // Just style code 1 writes an indentation, and the direction must go in front of it; for the
    // others it is appended after the style.
    const std::size_t indent = out.find("<w:ind ");
    out.insert(indent == std::string::npos ? out.size() : indent, "<w:bidi/>");
  }
  switch (alignment) {
    case nd::BlockAlignment::Center: out += "<w:jc w:val=\"center\"/>"; break;
    case nd::BlockAlignment::Right: out += "<w:jc w:val=\"right\"/>"; break;
    case nd::BlockAlignment::Justify: out += "<w:jc w:val=\"both\"/>"; break;
    default: break;
  }
  out += "</w:pPr>";
  out += runs;
  out += "</w:p>";
  return out;
}

// An image takes the block's alignment through docx_paragraph. A diagram ignores it: it is centred
// with its own spacing, and the "atLeast" line rule lets the line grow to the picture's height.
std::string docx_picture_paragraph(const OfficePicture& picture, std::string_view relationship_id,
                                   nd::BlockAlignment alignment) {
  if (!picture.diagram) return docx_paragraph(alignment, 1, docx_drawing_run(picture, relationship_id));
  // Paragraph properties in the order the word-processing schema requires
  // (spacing, indentation, justification).
  return "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"" + std::to_string(picture.spacing_after) +
         "\" w:line=\"1\" w:lineRule=\"atLeast\"/><w:ind w:firstLine=\"0\"/><w:jc w:val=\"center\"/></w:pPr>" +
         docx_drawing_run(picture, relationship_id) + "</w:p>";
}

}  // namespace office_export
