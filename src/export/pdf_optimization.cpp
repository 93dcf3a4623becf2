/*
 * Rewrites a generated PDF into its final form and prepares raster images for embedding.
 * optimize_pdf loads the file, passes one document through a series of in-place corrections, and
 * saves it; the order matters, since duplicates are compared on their stored bytes and empty
 * streams are removed last. prepare_pdf_image works on image bytes alone and picks between the
 * original JPEG, a new JPEG and raw RGB pixels.
 */
#include "export/pdf_optimization.h"

#include <limits>
#include <map>

#include "export/text_util.h"
#include "platform/image/image.h"
#include "platform/pdf/opentype.h"

namespace pdf_optimization {

namespace pdf = platform::pdf;

namespace {

// The input must be valid UTF-8: lengths are taken from the lead byte and the following bytes are
// read without a bounds check. The caller validates first.
std::string utf16be_with_bom(std::string_view utf8) {
  std::string out = "\xFE\xFF";
  auto unit = [&](unsigned u) {
    out += static_cast<char>((u >> 8) & 0xFF);
    out += static_cast<char>(u & 0xFF);
  };
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    // Code points above U+FFFF need a surrogate pair: U+1F600 leaves 0xF600, which gives D83D and
    // DE00.
    if (cp >= 0x10000) {
      unsigned v = static_cast<unsigned>(cp) - 0x10000;
      unit(0xD800 + (v >> 10));
      unit(0xDC00 + (v & 0x3FF));
    } else {
      unit(static_cast<unsigned>(cp));
    }
    i += len;
  }
  return out;
}

// Rewrites the title as UTF-16 with a byte order mark, because PDF readers do not take unmarked
// bytes as UTF-8. An Info entry that is not a reference to a dictionary is left alone.
void fix_document_information(pdf::Document& doc) {
  auto info = doc.trailer().get("Info");
  if (!info || !info->is_reference() || !info->is_dictionary()) return;
  info->remove("GTS_PDFXVersion");
  auto title = info->get("Title");
  if (!title || !title->is_string()) return;
  std::string bytes = title->string_value();
  bool wide = false;
  for (unsigned char c : bytes) wide = wide || c >= 128;
  // Plain ASCII needs no change. A title already in UTF-16 starts with the byte FE, which no valid
  // UTF-8 contains, so it is not converted twice.
  if (wide && export_print::detail::is_valid_utf8(bytes))
    (void)info->set("Title", pdf::Object::string(utf16be_with_bom(bytes)));
}

// ColorTransform 1 tells the decoder that the three components are stored as YCbCr and must be
// converted to RGB. The change is limited to DCT streams whose colour space is directly the name
// DeviceRGB.
void fix_jpeg_parameters(pdf::Document& doc) {
  for (pdf::Object& o : doc.objects()) {
    if (!o.is_stream()) continue;
    auto cs = o.get("ColorSpace");
    auto filter = o.get("Filter");
    if (!cs || cs->is_reference() || !cs->is_name() || cs->name_value() != "DeviceRGB") continue;
    if (!filter || !is_dct_filter(*filter)) continue;
    o.remove("DecodeParams");
    auto parms = pdf::Object::dictionary();
    (void)parms.set("ColorTransform", pdf::Object::integer(1));
    (void)o.set("DecodeParms", parms);
  }
}

std::expected<void, std::string> compress_streams(pdf::Document& doc) {
  for (pdf::Object& o : doc.objects()) {
    // A stream that already has a filter, such as JPEG data, is kept as it is.
    if (!o.is_stream() || o.has("Filter")) continue;
    auto raw = o.raw_data();
    if (!raw) return std::unexpected("Unable to compress PDF stream: " + raw.error());
    auto z = pdf::deflate(*raw, 9);
    if (!z) return std::unexpected("Unable to compress PDF stream: " + z.error());
    // The 19 bytes are a margin the saving must exceed: a 1000-byte stream is replaced at 980
    // bytes or fewer, not at 981. An empty stream never passes, so delete_empty_streams still
    // finds it empty.
    if (z->size() + 19 < raw->size()) {
      if (auto ok = o.set_data(std::move(*z), pdf::Object::name("FlateDecode"), pdf::Object::null()); !ok)
        return std::unexpected("Unable to compress PDF stream: " + ok.error());
    }
  }
  return {};
}

// Points references to repeated images at the first copy. The repeats are not deleted here; they
// drop out at saving once nothing refers to them.
void merge_duplicate_images(pdf::Document& doc) {
  struct Key {
    std::string dictionary, bytes;
    pdf::ObjectId id;
  };
  std::vector<Key> seen;
  std::map<pdf::ObjectId, pdf::ObjectId> replacements;
  for (const pdf::Object& o : doc.objects()) {
    if (!o.is_stream()) continue;
    auto subtype = o.get("Subtype");
    if (!subtype || !subtype->is_name() || subtype->name_value() != "Image") continue;
    auto raw = o.raw_data();
    if (!raw) continue;
    std::string text;
    // The dictionary is part of the comparison because equal bytes can mean different pictures
    // under another width, height or colour space.
    for (const std::string& k : o.keys()) text += "/" + k + " " + o.get(k)->unparse() + " ";
    bool found = false;
    for (const Key& k : seen) {
      if (k.dictionary == text && k.bytes == *raw) {
        replacements[o.id()] = k.id;
        found = true;
        break;
      }
    }
    if (!found) seen.push_back({std::move(text), std::move(*raw), o.id()});
  }
  doc.replace_references(replacements);
}

// Ids are gathered first and the objects removed afterwards, so the document does not change
// during the walk.
void delete_empty_streams(pdf::Document& doc) {
  std::vector<pdf::ObjectId> empty;
  for (const pdf::Object& o : doc.objects()) {
    if (!o.is_stream()) continue;
    // An empty form still answers the "Do" that names it.
    auto subtype = o.get("Subtype");
    if (subtype && subtype->is_name() && subtype->name_value() == "Form") continue;
    auto raw = o.raw_data();
    if (raw && raw->empty()) empty.push_back(o.id());
  }
  for (pdf::ObjectId id : empty) doc.remove_object_and_references(id);
}

bool is_jpeg(std::string_view bytes) { return bytes.size() >= 3 && bytes.substr(0, 3) == "\xFF\xD8\xFF"; }

// The number of colour components of a JPEG file's frame, if found.
std::optional<int> jpeg_components(std::string_view b) {
  // Skips the two-byte start-of-image marker; from here i stands on the FF of a segment marker.
  std::size_t i = 2;
  while (i + 4 <= b.size()) {
    if (static_cast<unsigned char>(b[i]) != 0xFF) return std::nullopt;
    unsigned char marker = static_cast<unsigned char>(b[i + 1]);
    // Extra FF bytes may pad the space before a marker, so step one byte and look again.
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    std::size_t len = (static_cast<unsigned char>(b[i + 2]) << 8) | static_cast<unsigned char>(b[i + 3]);
    // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
    // coding conditions).
    bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      if (i + 9 >= b.size()) return std::nullopt;
      // The count follows the marker (2 bytes), length (2), precision (1), height (2) and width
      // (2), hence offset 9.
      return static_cast<unsigned char>(b[i + 9]);
    }
    if (len < 2) return std::nullopt;
    // The length counts its own two bytes but not the marker, so a segment of length 16 moves i by
    // 18.
    i += 2 + len;
  }
  return std::nullopt;
}

// Returns the largest value instead of wrapping around, so that a size comparison cannot be turned
// over by overflow.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

}  // namespace

bool is_dct_filter(const pdf::Object& filter) {
  if (filter.is_name()) return filter.name_value() == "DCTDecode";
  if (filter.is_array())
    for (const pdf::Object& item : filter.items())
      if (is_dct_filter(item)) return true;
  return false;
}

std::optional<FontMetrics> font_descriptor_metrics(const pdf::Object& object) {
  if (!object.is_dictionary()) return std::nullopt;
  auto type = object.get("Type");
  if (!type || !type->is_name() || type->name_value() != "FontDescriptor") return std::nullopt;
  auto file = object.get("FontFile2");
  if (!file || !file->is_reference() || !file->is_stream()) return std::nullopt;
  // Falls back to the stored bytes when the stream cannot be decoded; the font reader then decides
  // whether they are usable.
  auto data = file->decoded_data();
  if (!data) data = file->raw_data();
  if (!data) return std::nullopt;
  auto m = pdf::read_font_metrics(*data);
  if (!m) return std::nullopt;
  // Font units become thousandths of an em: with 2048 units per em, an ascender of 1900 becomes
  // about 927.7.
  float s = 1000.0f / m->units_per_em;
  return FontMetrics{object.id(),
                     m->x_min * s,
                     m->y_min * s,
                     m->x_max * s,
                     m->y_max * s,
                     static_cast<float>(m->ascender) * s,
                     static_cast<float>(m->descender) * s,
                     static_cast<float>(m->cap_height) * s};
}

// Reads the metrics from every matching descriptor before changing any of them.
void fix_font_descriptors(pdf::Document& doc) {
  std::vector<std::pair<pdf::Object, FontMetrics>> found;
  for (const pdf::Object& o : doc.objects())
    if (auto m = font_descriptor_metrics(o)) found.push_back({o, *m});
  for (auto& [o, m] : found) {
    (void)o.set("FontBBox", pdf::Object::array({pdf::Object::real32(m.x_min), pdf::Object::real32(m.y_min),
                                                pdf::Object::real32(m.x_max), pdf::Object::real32(m.y_max)}));
    (void)o.set("Ascent", pdf::Object::real32(m.ascent));
    (void)o.set("Descent", pdf::Object::real32(m.descent));
    (void)o.set("CapHeight", pdf::Object::real32(m.cap_height));
  }
}

std::expected<std::string, std::string> optimize_pdf(std::string_view bytes) {
  auto doc = pdf::Document::load(bytes);
  if (!doc) return std::unexpected("Unable to reopen generated PDF: " + doc.error());
  fix_font_descriptors(*doc);
  fix_document_information(*doc);
  fix_jpeg_parameters(*doc);
  if (auto ok = compress_streams(*doc); !ok) return std::unexpected(ok.error());
  merge_duplicate_images(*doc);
  // Saving writes only what the trailer reaches; the empty streams go first.
  delete_empty_streams(*doc);
  // Without an Info dictionary no producer is written; none is created for it.
  if (auto info = doc->trailer().get("Info"); info && info->is_dictionary())
    (void)info->set("Producer", pdf::Object::string(kProducer));
  auto saved = doc->save();
  if (!saved) return std::unexpected("Unable to save optimized PDF: " + saved.error());
  return saved;
}

std::vector<std::uint8_t> flatten_on_white(std::uint32_t width, std::uint32_t height,
                                           std::span<const std::uint8_t> rgba) {
  std::size_t n = std::size_t{width} * height;
  std::vector<std::uint8_t> out(n * 3);
  for (std::size_t i = 0; i < n && i * 4 + 3 < rgba.size(); ++i) {
    // Each channel is mixed with white by alpha, and the 127 rounds to nearest: black at alpha 128
    // gives (127 * 255 + 127) / 255 = 127. Pixels missing from a short input stay 0.
    unsigned a = rgba[i * 4 + 3];
    for (int c = 0; c < 3; ++c)
      out[i * 3 + c] = static_cast<std::uint8_t>((rgba[i * 4 + c] * a + (255 - a) * 255 + 127) / 255);
  }
  return out;
}

std::expected<pdf::RasterImage, std::string> prepare_pdf_image(std::string_view bytes) {
  auto decoded = platform::image::decode(bytes);
  if (!decoded) return std::unexpected("Unable to decode PDF image: " + decoded.error());
  const platform::image::Bitmap& bm = *decoded;
  const bool jpeg = is_jpeg(bytes);
  const std::size_t n = std::size_t{bm.width} * bm.height;
  bool translucent = false;
  // Stops at the first pixel that is not opaque. This test comes before the JPEG choices below,
  // since those carry no alpha.
  for (std::size_t i = 0; i < n && !translucent; ++i) translucent = bm.bgra[i * 4 + 3] < 255;
  if (translucent) {
    // Straight RGBA, then composited over white.
    std::vector<std::uint8_t> rgba(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
      unsigned a = bm.bgra[i * 4 + 3];
      for (int c = 0; c < 3; ++c) {
        unsigned v = bm.bgra[i * 4 + (2 - c)];
        // Undoes premultiplication, because flatten_on_white multiplies by alpha itself: 64 at
        // alpha 128 becomes 128. Alpha 0 is handled apart to avoid dividing by zero, and the cap
        // keeps inconsistent input within a byte.
        if (bm.premultiplied) v = a == 0 ? 0 : std::min(255u, (v * 255 + a / 2) / a);
        rgba[i * 4 + c] = static_cast<std::uint8_t>(v);
      }
      rgba[i * 4 + 3] = static_cast<std::uint8_t>(a);
    }
    auto rgb = flatten_on_white(bm.width, bm.height, rgba);
    return pdf::RasterImage{bm.width, bm.height, false, std::string(rgb.begin(), rgb.end())};
  }
  // A three-component JPEG goes in byte for byte, without a second lossy encoding. Other component
  // counts are encoded anew below.
  if (jpeg && jpeg_components(bytes) == 3) return pdf::RasterImage{bm.width, bm.height, true, std::string(bytes)};
  std::string rgb(n * 3, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    rgb[i * 3] = static_cast<char>(bm.bgra[i * 4 + 2]);
    rgb[i * 3 + 1] = static_cast<char>(bm.bgra[i * 4 + 1]);
    rgb[i * 3 + 2] = static_cast<char>(bm.bgra[i * 4]);
  }
  // Other formats below 65536 pixels, the area of a 256 by 256 image, stay lossless.
  if (!jpeg && n < 65536) return pdf::RasterImage{bm.width, bm.height, false, std::move(rgb)};
  auto encoded = platform::image::encode_jpeg(bm, 90);
  if (!encoded) return std::unexpected("Unable to optimize PDF image: " + encoded.error());
  // An image that came as a JPEG takes the new encoding whatever its size. Another format must
  // shrink to 85% of its file or less: 100000 bytes allow 85000. Otherwise the raw pixels are
  // used.
  if (jpeg || saturating_mul(encoded->size(), 100) <= saturating_mul(bytes.size(), 85))
    return pdf::RasterImage{bm.width, bm.height, true, std::move(*encoded)};
  return pdf::RasterImage{bm.width, bm.height, false, std::move(rgb)};
}

}  // namespace pdf_optimization
