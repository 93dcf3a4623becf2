// Paragraph and run properties, the styles index, list levels, the
// document's relationships with image staging, and the text column width.
#include <algorithm>

#include "nuv_office_import/docx_internal.h"
#include "platform/image/image.h"

namespace nuv_office_import::docx {

namespace {

// An absent value is not false, which lets read_flag treat a bare element as switched on.
bool is_false_word(std::optional<std::string_view> v) { return v && (*v == "false" || *v == "off" || *v == "0"); }

// Three outcomes matter for inheritance: no element keeps the flag from the base style, a bare
// element sets it, and a val of "0", "false" or "off" clears it.
void read_flag(const XmlPart& x, NodeId rpr, std::string_view local, bool& flag) {
  const NodeId c = child_element(x, rpr, local);
  if (c == px::kNoNode) return;
  flag = !is_false_word(w_attribute(x, c, "val"));
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

// Scans bytes rather than code points. The lead byte C2 is tested together with its successor
// because bytes 80 to 9F also occur inside ordinary multi-byte characters.
bool has_control(std::string_view s) {
  // Below U+0020, or U+007F to U+009F (C1 in UTF-8 is C2 80..C2 9F).
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F) return true;
  }
  return false;
}

std::string asset_name(std::size_t n, std::string_view extension) {
  std::string digits = std::to_string(n);
  // Pads to three digits without limiting the count: 7 gives "image-007.png" and 1000 gives
  // "image-1000.png".
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return "image-" + digits + "." + std::string(extension);
}

}  // namespace

// Writes over format only where the element is present, so it can be applied in turn for the
// document defaults and each style in a chain.
void read_paragraph_properties(const XmlPart& x, ParagraphFormat& format, NodeId ppr) {
  paragraph_styles::read_spacing(x, ppr, format.typography);
  if (auto v = child_value(x, ppr, "outlineLvl"))
    if (auto level = plain_unsigned(*v)) {
      // Outline levels count from zero, so 0 is heading 1 and 5 is heading 6. A higher level
      // clears the block kind, which removes a heading inherited from a base style.
      if (*level <= 5) format.block_kind = nd::BlockType::heading(static_cast<int>(*level) + 1);
      else format.block_kind.reset();
    }
  if (auto jc = child_value(x, ppr, "jc")) {
    // Any other value, including "start" and unknown words, becomes Left, so an explicit jc can
    // undo an inherited alignment.
    if (*jc == "center") format.alignment = nd::BlockAlignment::Center;
    else if (*jc == "right" || *jc == "end") format.alignment = nd::BlockAlignment::Right;
    else if (*jc == "both" || *jc == "distribute") format.alignment = nd::BlockAlignment::Justify;
    else format.alignment = nd::BlockAlignment::Left;
  }
  if (NodeId num = child_element(x, ppr, "numPr"); num != px::kNoNode) {
    // The number id stays text because read_numbering_levels keys its table by the same text. An
    // unparsable ilvl leaves the earlier level in place.
    if (auto id = child_value(x, num, "numId")) format.num_id = std::string(*id);
    if (auto level = child_value(x, num, "ilvl"))
      if (auto n = plain_unsigned(*level)) format.list_level = *n;
  }
}

void read_run_properties(const XmlPart& x, ParagraphFormat& format, NodeId rpr) {
  paragraph_styles::read_fonts_and_size(x, rpr, format.typography);
  read_flag(x, rpr, "b", format.bold);
  read_flag(x, rpr, "i", format.italic);
  read_flag(x, rpr, "strike", format.strike);
  if (NodeId fonts = child_element(x, rpr, "rFonts"); fonts != px::kNoNode)
    if (auto ascii = w_attribute(x, fonts, "ascii")) {
      const std::string name = lower_ascii(*ascii);
      // Reset before the search so that a proportional font in a derived style cancels a monospace
      // one from its base. Without an ascii attribute the inherited value stays.
      format.monospace = false;
      for (std::string_view word : {"courier", "consolas", "menlo", "monaco", "mono", "lucida console", "inconsolata",
                                    "source code", "fira code", "cascadia code"})
        if (name.find(word) != std::string::npos) format.monospace = true;
    }
}

// Stores node ids, not copies, so resolve_style must look them up in this same part. When a style
// id or a default paragraph style occurs twice, the last one wins.
void read_styles_index(DocxConverter& c, const XmlPart& styles) {
  for (NodeId n = 1; n < styles.size(); ++n) {
    if (!is_w(styles, n, "style")) continue;
    auto id = w_attribute(styles, n, "styleId");
    if (!id) continue;
    auto type = w_attribute(styles, n, "type");
    auto is_default = w_attribute(styles, n, "default");
    if (type && *type == "paragraph" && is_default && (*is_default == "true" || *is_default == "1"))
      c.default_paragraph_style = std::string(*id);
    c.styles.insert_or_assign(std::string(*id), n);
  }
  const NodeId root = styles.root();
  if (root == px::kNoNode) return;
  // The document defaults go into default_format through the same readers that styles use, so
  // ranges and fallbacks are identical.
  if (NodeId defaults = child_element(styles, root, "docDefaults"); defaults != px::kNoNode) {
    if (NodeId r = child_element(styles, defaults, "rPrDefault"); r != px::kNoNode)
      if (NodeId rpr = child_element(styles, r, "rPr"); rpr != px::kNoNode)
        read_run_properties(styles, c.default_format, rpr);
    if (NodeId p = child_element(styles, defaults, "pPrDefault"); p != px::kNoNode)
      if (NodeId ppr = child_element(styles, p, "pPr"); ppr != px::kNoNode)
        read_paragraph_properties(styles, c.default_format, ppr);
  }
}

// Builds one entry per pair of number id and level by joining each num with the abstractNum it
// names. A num with a missing or unknown reference is skipped, whereas a level above 8 or a bad
// start value fails the whole read.
Status read_numbering_levels(DocxConverter& c, const XmlPart& x) {
  // Collected in a separate pass first, so a num can refer to an abstractNum wherever it stands in
  // the part.
  std::map<std::string, NodeId, std::less<>> abstracts;
  for (NodeId n = 1; n < x.size(); ++n)
    if (is_w(x, n, "abstractNum"))
      if (auto id = w_attribute(x, n, "abstractNumId")) abstracts.insert_or_assign(std::string(*id), n);

  for (NodeId num = 1; num < x.size(); ++num) {
    if (!is_w(x, num, "num")) continue;
    auto num_id = w_attribute(x, num, "numId");
    auto abstract_id = child_value(x, num, "abstractNumId");
    if (!num_id || !abstract_id) continue;
    auto abstract = abstracts.find(*abstract_id);
    if (abstract == abstracts.end()) continue;
    // Descendants of a node occupy the ids after it up to subtree_end, so this visits only the
    // levels of the chosen abstractNum. An override for a level absent there has no effect.
    for (NodeId lvl = abstract->second + 1; lvl < x[abstract->second].subtree_end; ++lvl) {
      if (!is_w(x, lvl, "lvl")) continue;
      auto ilvl = w_attribute(x, lvl, "ilvl");
      if (!ilvl) continue;
      auto level = plain_unsigned(*ilvl);
      if (!level) continue;
      if (*level > 8) return std::unexpected(OfficeImportError::limit());
      NodeId override_node = px::kNoNode;
      for (NodeId o = num + 1; o < x[num].subtree_end; ++o) {
        if (!is_w(x, o, "lvlOverride")) continue;
        auto oi = w_attribute(x, o, "ilvl");
        // The first matching override wins. Since level holds a value here, an unparsable ilvl
        // compares unequal and is passed over.
        if (oi && plain_unsigned(*oi) == level) {
          override_node = o;
          break;
        }
      }
      // A lvl inside the override replaces the abstract one entirely: if it has no numFmt, the
      // format is decimal, not that of the abstract level.
      NodeId source = lvl;
      if (override_node != px::kNoNode)
        if (NodeId own = child_element(x, override_node, "lvl"); own != px::kNoNode) source = own;
      const std::string_view fmt = child_value(x, source, "numFmt").value_or("decimal");
      NumberingLevel out;
      out.bullet = fmt == "bullet";
      // "none" yields an entry without a marker. Other formats, such as "upperRoman", keep their
      // marker but record a note that they are treated as decimal.
      out.marker = fmt != "none";
      if (out.marker && fmt != "bullet" && fmt != "decimal") c.note(notes::kDecimal);
      std::optional<std::string_view> start;
      // The start value is taken from startOverride, then from start in the chosen level, then 1.
      // With a startOverride of 5 and a start of 3, the list begins at 5.
      if (override_node != px::kNoNode) start = child_value(x, override_node, "startOverride");
      if (!start) start = child_value(x, source, "start");
      const std::string_view start_text = start.value_or("1");
      // The messages of the standard integer parser.
      std::string_view digits = start_text.starts_with('+') ? start_text.substr(1) : start_text;
      // The checks run in this order to pick the message: "+" alone is empty, "1a" has an invalid
      // digit, and what still fails to parse is too large.
      if (digits.empty()) return std::unexpected(OfficeImportError::invalid("cannot parse integer from empty string"));
      if (digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::unexpected(OfficeImportError::invalid("invalid digit found in string"));
      auto value = plain_unsigned(start_text);
      if (!value) return std::unexpected(OfficeImportError::invalid("number too large to fit in target type"));
      out.start = *value;
      c.numbering.insert_or_assign(std::pair(std::string(*num_id), *level), out);
      if (child_element(x, source, "lvlRestart") != px::kNoNode) c.note(notes::kRestart);
    }
  }
  return {};
}

// Has three results: an extension for a supported format, an empty optional for an unrecognised
// one, which the caller notes and skips, and an error for unreadable or excessive dimensions.
Result<std::optional<std::string>> check_image_part(std::string_view bytes) {
  namespace pi = platform::image;
  auto format = pi::sniff(bytes);
  if (!format) return std::optional<std::string>();
  auto size = pi::dimensions(bytes);
  if (!size) return std::unexpected(OfficeImportError::invalid(size.error()));
  const auto [w, h] = *size;
  // The product is computed in 64 bits. Both sides may reach 16384, but not together: 8000 x 5000
  // is exactly 40,000,000 and passes, while 8001 x 5000 is refused.
  if (w < 1 || h < 1 || w > 16384 || h > 16384 || std::uint64_t{w} * h > 40000000ull)
    return std::unexpected(OfficeImportError::limit());
  switch (*format) {
    case pi::Format::Png: return std::optional<std::string>("png");
    case pi::Format::Jpeg: return std::optional<std::string>("jpg");
    case pi::Format::Gif: return std::optional<std::string>("gif");
    case pi::Format::Webp: return std::optional<std::string>("webp");
  }
  return std::optional<std::string>();
}

// Fills the id tables for links and images and stages each usable image. A rejected link is
// dropped with a note, but an image target outside word/media stops the read with an error.
Status read_document_relationships(DocxConverter& c, const XmlPart& x, const DocxPackage& package) {
  const std::string hyperlink_type = std::string(kRelNs) + "/hyperlink";
  const std::string image_type = std::string(kRelNs) + "/image";
  std::map<std::string, std::string, std::less<>> staged_parts;  // part name to asset name
  for (NodeId n = 1; n < x.size(); ++n) {
    if (!x[n].is_element() || x[n].name != "Relationship" || !ends_with(x[n].ns, kPackageRelNs)) continue;
    auto id = attribute_in(x, n, "", "Id");
    const std::string_view type = attribute_in(x, n, "", "Type").value_or("");
    const std::string_view target = attribute_in(x, n, "", "Target").value_or("");
    auto mode = attribute_in(x, n, "", "TargetMode");
    const bool external = mode && *mode == "External";
    // The type is the relationships namespace URI and the kind.
    const bool is_hyperlink = type.ends_with(hyperlink_type);
    const bool is_image = type.ends_with(image_type);
    if (is_hyperlink && external) {
      const std::size_t colon = target.find(':');
      // Lower-casing lets "HTTPS:" match. A target without a colon is compared whole, so a
      // relative one such as "page.html" is dropped.
      const std::string scheme = lower_ascii(target.substr(0, colon));
      if ((scheme != "http" && scheme != "https" && scheme != "mailto") || has_control(target)) {
        c.note(notes::kUnsafeLinks);
        continue;
      }
      if (id) c.hyperlinks.insert_or_assign(std::string(*id), std::string(target));
      continue;
    }
    if (is_image && !external) {
      // Both forms lead to one package name: "/word/media/a.png" and "media/a.png" become
      // "word/media/a.png", the key used in media_parts.
      std::string part = target.starts_with("/word/media/")
                             ? std::string(target.substr(target.find_first_not_of('/')))
                             : "word/" + std::string(target);
      bool unsafe = target.find_first_of("\\:") != std::string_view::npos || !part.starts_with("word/media/");
      // Checks every slash-separated piece, because "media/../x.png" would still pass the prefix
      // test above.
      for (std::size_t start = 0; !unsafe;) {
        const std::size_t slash = target.find('/', start);
        const std::string_view piece =
            target.substr(start, slash == std::string_view::npos ? target.npos : slash - start);
        if (piece == "." || piece == "..") unsafe = true;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
      }
      if (unsafe) return std::unexpected(OfficeImportError::invalid("unsafe image relationship target"));
      auto media = package.media_parts.find(part);
      if (media == package.media_parts.end()) continue;
      std::optional<std::string> asset;
      // Relationships that point to the same part share one asset, so its bytes are checked and
      // staged once.
      if (auto staged = staged_parts.find(part); staged != staged_parts.end()) {
        asset = staged->second;
      } else {
        auto extension = check_image_part(media->second);
        if (!extension) return std::unexpected(extension.error());
        if (!*extension) {
          c.note(notes::kImageFormats);
        } else {
          // The number comes from the images already staged, so an unsupported one leaves no gap
          // in the names.
          asset = asset_name(c.staged_images.size() + 1, **extension);
          c.staged_images.push_back({*asset, media->second});
          staged_parts.emplace(part, *asset);
        }
      }
      if (asset && id) c.images.insert_or_assign(std::string(*id), *asset);
      continue;
    }
    if (external) c.note(notes::kExternal);
  }
  return {};
}

std::optional<std::uint64_t> text_width_emu(const XmlPart& x, NodeId sect_pr) {
  const NodeId size = child_element(x, sect_pr, "pgSz");
  const NodeId margins = child_element(x, sect_pr, "pgMar");
  if (size == px::kNoNode || margins == px::kNoNode) return std::nullopt;
  auto read = [&](NodeId n, std::string_view name) -> std::optional<std::uint64_t> {
    auto v = w_attribute(x, n, name);
    return v ? plain_unsigned(*v) : std::nullopt;
  };
  auto w = read(size, "w");
  auto l = read(margins, "left");
  auto r = read(margins, "right");
  // The values are unsigned, so each margin is compared with what remains before it is subtracted;
  // otherwise wide margins would wrap round to a huge width.
  if (!w || !l || !r || *w < *l || *w - *l < *r) return std::nullopt;
  const std::uint64_t twips = *w - *l - *r;
  if (twips == 0 || twips > UINT64_MAX / 635) return std::nullopt;
  // One twip is 635 EMU. A width of 12240 with margins of 1440 leaves 9360 twips, or 5,943,600
  // EMU.
  return twips * 635;
}

}  // namespace nuv_office_import::docx
