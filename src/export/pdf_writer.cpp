/*
 * Turns laid-out pages into PDF bytes in two stages: draw_pdf issues writer calls page by page,
 * then write_pdf hands the saved bytes to the SVG, link and optimization steps. Fonts are settled
 * before anything is drawn: load_fonts scans the text ops and embeds the families and styles they
 * use, and add_fallbacks attaches substitutes for characters those fonts lack. While drawing,
 * font_for looks up what load_fonts stored, so both must build their keys the same way. Errors
 * travel as strings in std::expected, and an error that reaches draw_pdf or write_pdf ends the
 * export.
 */
#include "export/pdf_writer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <memory>
#include <sstream>
#include <tuple>

#include "document_style/document_style.h"
#include "export/pdf_links.h"
#include "export/pdf_optimization.h"
#include "export/text_util.h"
#include "platform/text/font_files.h"
#include "platform/text/text_system.h"

namespace export_print {

namespace pdf = platform::pdf;

namespace {

using namespace std::string_view_literals;

// Columns: regular, italic, bold, bold italic.
constexpr std::string_view kSans[4][2] = {{"arial.ttf", "segoeui.ttf"},
                                          {"ariali.ttf", "arial.ttf"},
                                          {"arialbd.ttf", "arial.ttf"},
                                          {"arialbi.ttf", "arial.ttf"}};
// The rows share one width, so the regular row is padded with an empty name, which pdf_font_files
// cuts off. Padding must stay at the end of a row, since an empty name in the middle would be
// handed to the locator.
constexpr std::string_view kSerif[4][3] = {{"times.ttf", "arial.ttf", ""},
                                           {"timesi.ttf", "times.ttf", "arial.ttf"},
                                           {"timesbd.ttf", "times.ttf", "arial.ttf"},
                                           {"timesbi.ttf", "times.ttf", "arial.ttf"}};
constexpr std::string_view kMono[4][3] = {{"cour.ttf", "arial.ttf", ""},
                                          {"couri.ttf", "cour.ttf", "arial.ttf"},
                                          {"courbd.ttf", "cour.ttf", "arial.ttf"},
                                          {"courbi.ttf", "cour.ttf", "arial.ttf"}};
constexpr std::string_view kEmoji[1] = {"seguiemj.ttf"};

// The most system font lookups one export makes for characters that no
// loaded font has.
constexpr std::size_t kMaxScriptFontLookups = 32;

// Fonts for characters the chosen font lacks: the Windows interface font
// and the emoji font.
constexpr std::string_view kFallbackFiles[] = {"segoeui.ttf", "seguiemj.ttf"};

// One row links a file name from the tables above to the family, weight and slant that
// system_font_locator asks the text system for. A file name without a row here can be found in a
// Windows fonts folder but not through the text system.
struct FileFont {
  std::string_view file;
  std::string_view family;
  int weight;
  bool italic;
};

// What each Windows font file is, for finding its stand-in through the
// text system.
constexpr FileFont kFileFonts[] = {
    {"arial.ttf", "Arial", 400, false},         {"ariali.ttf", "Arial", 400, true},
    {"arialbd.ttf", "Arial", 700, false},       {"arialbi.ttf", "Arial", 700, true},
    {"segoeui.ttf", "DejaVu Sans", 400, false}, {"times.ttf", "Times New Roman", 400, false},
    {"timesi.ttf", "Times New Roman", 400, true}, {"timesbd.ttf", "Times New Roman", 700, false},
    {"timesbi.ttf", "Times New Roman", 700, true}, {"cour.ttf", "Courier New", 400, false},
    {"couri.ttf", "Courier New", 400, true},    {"courbd.ttf", "Courier New", 700, false},
    {"courbi.ttf", "Courier New", 700, true},   {"seguiemj.ttf", "Symbola", 400, false},
};

// Opens in binary mode so that font bytes are not altered by newline translation. A file that
// cannot be opened gives nullopt, while an empty file gives an empty string.
std::optional<std::string> read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  if (!in && !in.eof()) return std::nullopt;
  return s.str();
}

// A variable that is set but empty comes back as an empty string, distinct from the nullopt of an
// unset one.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

// Points handed to the writer the way a millimetre-based writer receives
// them: p / 2.83465 millimetres, turned back with 72 / 25.4.
double pt(double p) { return p / 2.83465 * (72.0 / 25.4); }

// The defaulted comparison orders by family, then bold, then italic, which is what lets this type
// be a std::map key.
struct FontKey {
  std::string family;
  bool bold, italic;
  auto operator<=>(const FontKey&) const = default;
};

// The regular font is present in any set that load_fonts returns; the other three styles are
// filled in on demand. Fonts of families other than the document's are kept by family and style.
// The list of all handles exists so that add_fallbacks can reach each loaded font without walking
// the other fields.
struct PdfFontSet {
  pdf::FontHandle regular;
  std::optional<pdf::FontHandle> bold, italic, bold_italic;
  std::map<FontKey, pdf::FontHandle> other_families;
  std::vector<pdf::FontHandle> all;
};

}  // namespace

// The emoji family is matched exactly and before normalization, because it is a name of this
// exporter's own. Any family that does not normalize to Monospace or Serif counts as Sans, so an
// unknown name still gets a font row.
PdfFontClass pdf_font_class(std::string_view family) {
  if (family == kEmojiFamily) return PdfFontClass::Emoji;
  std::string normalized = document_style::normalize_font_family(family);
  if (normalized == "Monospace") return PdfFontClass::Monospace;
  if (normalized == "Serif") return PdfFontClass::Serif;
  return PdfFontClass::Sans;
}

// The column adds 2 for bold and 1 for italic, so bold italic is 2 + 1 = 3, the last row of a
// table. The returned span points into the constant tables and stays valid for the whole run.
// Emoji has a single row, whatever the style.
std::span<const std::string_view> pdf_font_files(PdfFontClass font_class, bool bold, bool italic) {
  int column = (bold ? 2 : 0) + (italic ? 1 : 0);
  auto trimmed = [](std::span<const std::string_view> row) {
    std::size_t n = row.size();
    while (n > 0 && row[n - 1].empty()) --n;
    return row.first(n);
  };
  switch (font_class) {
    case PdfFontClass::Sans: return trimmed(kSans[column]);
    case PdfFontClass::Serif: return trimmed(kSerif[column]);
    case PdfFontClass::Monospace: return trimmed(kMono[column]);
    case PdfFontClass::Emoji: return kEmoji;
  }
  // Reached only with a value outside the enum; the empty span then makes load_pdf_font report
  // that no font was found.
  return {};
}

// Builds the string without looking at the disk. A separator is added only where the folder lacks
// one: both "D:\Win" and "D:\Win\" with "arial.ttf" give "D:\Win\Fonts\arial.ttf".
std::string windows_font_path(std::string_view file_name, const std::optional<std::string>& windir,
                              const std::optional<std::string>& system_root) {
  std::string folder = windir ? *windir : system_root ? *system_root : std::string("C:\\Windows");
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder + "Fonts\\" + std::string(file_name);
}

// The text system is held by shared_ptr because std::function needs a copyable callable; copies of
// the locator share one text system, which lives as long as the last of them. The environment is
// read again on each lookup.
FontLocator system_font_locator() {
  auto texts = std::shared_ptr<platform::text::TextSystem>(platform::text::make_system_text_system());
  return [texts](std::string_view file) -> std::optional<std::string> {
    // A Windows fonts folder, when one is named and holds the file.
    auto windir = env("WINDIR"), root = env("SystemRoot");
    if (windir || root) {
      std::filesystem::path folder(windir ? *windir : *root);
      std::filesystem::path path = folder / "Fonts" / std::string(file);
      std::error_code ec;
      // The error_code overload reports an unreadable or missing folder as "not a file" instead of
      // throwing, so the search goes on to the text system.
      if (std::filesystem::is_regular_file(path, ec)) return path.string();
    }
    for (const FileFont& f : kFileFonts) {
      if (f.file != file) continue;
      auto id = texts->font_id({std::string(f.family), f.weight, f.italic});
      if (!id) return std::nullopt;
      auto face = texts->face(*id);
      // The file behind a synthesized face holds the plain glyphs, so embedding it would lose the
      // bold or italic look without notice. Returning nothing lets load_pdf_font try the next name
      // in its row.
      if (!face || face->path.empty() || face->synthetic_bold || face->synthetic_italic) return std::nullopt;
      return face->path;
    }
    return std::nullopt;
  };
}

// A candidate is passed over when it cannot be located, cannot be read or is refused by the
// writer; the error comes only after the whole row has failed. The result may therefore lack the
// style asked for: bold Serif tries timesbd.ttf, then times.ttf, then arial.ttf.
std::expected<pdf::FontHandle, std::string> load_pdf_font(pdf::Writer& writer, const FontLocator& locate,
                                                          std::string_view family, bool bold, bool italic) {
  for (std::string_view file : pdf_font_files(pdf_font_class(family), bold, italic)) {
    auto path = locate(file);
    if (!path) continue;
    auto program = read_whole_file(*path);
    if (!program) continue;
    auto font = writer.add_font(std::move(*program));
    if (font) return *font;
  }
  return std::unexpected("No usable Unicode PDF font found for family '" + std::string(family) + "'");
}

namespace {

// Works in two passes over the pages: the first finds which styles occur, the second loads other
// families. The style flags ignore the op's family, so a bold op in another family also loads the
// document family's bold. A header asks for italic because draw_pdf sets it in italic.
std::expected<PdfFontSet, std::string> load_fonts(pdf::Writer& w, const FontLocator& locate,
                                                  const LaidOutDocument& doc, const std::string& family,
                                                  bool header) {
  bool want_bold = false, want_italic = header, want_bold_italic = false;
  for (const LaidOutPage& page : doc.pages)
    for (const PageOp& op : page.ops)
      if (auto* t = std::get_if<TextOp>(&op)) {
        want_bold = want_bold || (t->bold && !t->italic);
        want_italic = want_italic || (t->italic && !t->bold);
        want_bold_italic = want_bold_italic || (t->bold && t->italic);
      }
  PdfFontSet set;
  // Loading through this lambda records each handle in the list that add_fallbacks walks; a font
  // loaded around it would get no fallbacks.
  auto load = [&](std::string_view fam, bool b, bool i) -> std::expected<pdf::FontHandle, std::string> {
    auto f = load_pdf_font(w, locate, fam, b, i);
    if (f) set.all.push_back(*f);
    return f;
  };
  // Loaded even when no op uses it, because the footer and page label are drawn with it and
  // font_for falls back to it.
  auto regular = load(family, false, false);
  if (!regular) return std::unexpected(regular.error());
  set.regular = *regular;
  if (want_bold) {
    auto f = load(family, true, false);
    if (!f) return std::unexpected(f.error());
    set.bold = *f;
  }
  if (want_italic) {
    auto f = load(family, false, true);
    if (!f) return std::unexpected(f.error());
    set.italic = *f;
  }
  if (want_bold_italic) {
    auto f = load(family, true, true);
    if (!f) return std::unexpected(f.error());
    set.bold_italic = *f;
  }
  for (const LaidOutPage& page : doc.pages)
    for (const PageOp& op : page.ops) {
      auto* t = std::get_if<TextOp>(&op);
      if (!t || t->font_family == family) continue;
      FontKey key{t->font_family, t->bold, t->italic};
      // One font is loaded per family and style pair: three regular ops and one bold op of the
      // same family load two fonts.
      if (set.other_families.count(key)) continue;
      auto f = load(t->font_family, t->bold, t->italic);
      if (!f) return std::unexpected(f.error());
      set.other_families.emplace(std::move(key), *f);
    }
  return set;
}

// Ops in the document family have no entry in the map, so they go on to the style fields. If a
// style was not loaded, the regular font stands in.
pdf::FontHandle font_for(const PdfFontSet& set, const TextOp& t) {
  auto it = set.other_families.find(FontKey{t.font_family, t.bold, t.italic});
  if (it != set.other_families.end()) return it->second;
  // The last branch makes a temporary, so the whole conditional yields a value rather than a
  // reference into the set; binding it to a const reference keeps it alive until the function
  // returns.
  const std::optional<pdf::FontHandle>& styled =
      t.bold && t.italic ? set.bold_italic : t.bold ? set.bold : t.italic ? set.italic : std::optional(set.regular);
  return styled ? *styled : set.regular;
}

// Characters that need no glyph of their own.
bool invisible(char32_t c) { return c < 0x20 || c == 0x200D || c == 0xFE0E || c == 0xFE0F || c == 0x200B; }

// Lenient UTF-8 decoding that cannot fail or stall: a byte that starts no valid sequence, or a
// sequence cut off by the end of the text, is taken as one character per byte, so each round
// advances by at least one. Continuation bytes are not checked.
std::u32string decode(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The top bits of the lead byte give the length. For E2 82 AC, E2 >> 4 is 14, so the length is
    // 3; the low bits 2, 02 and 2C then combine to 20AC, the euro sign.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + len > s.size()) len = 1;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += cp;
    i += len;
  }
  return out;
}

// Fonts from the system for scripts that neither the chosen fonts nor the
// fixed fallbacks cover (Chinese, Japanese, Korean, Indic, Thai...): for each
// character still missing, the first installed font that has it and that the
// writer can embed. A character no installed font has is drawn as the
// font's missing-glyph box.
std::vector<pdf::FontHandle> script_fallbacks(pdf::Writer& w, const LaidOutDocument& doc, const PdfFontSet& set,
                                              std::span<const pdf::FontHandle> fixed) {
  std::vector<pdf::FontHandle> fallbacks;
  // The fixed fallbacks are asked one by one because they are not attached to the fonts until the
  // end of add_fallbacks.
  auto covered = [&](pdf::FontHandle f, char32_t c) {
    if (w.has_character(f, c)) return true;
    for (pdf::FontHandle fb : fixed)
      if (w.has_character(fb, c)) return true;
    return false;
  };
  // The set removes duplicates and sorts by code point, so the lookups run in the same order each
  // time, and when the limit is reached it is the highest characters that go without.
  std::set<char32_t> missing;
  for (const LaidOutPage& page : doc.pages)
    for (const PageOp& op : page.ops)
      if (auto* t = std::get_if<TextOp>(&op)) {
        pdf::FontHandle f = font_for(set, *t);
        for (char32_t c : decode(t->text))
          if (!invisible(c) && !missing.contains(c) && !covered(f, c)) missing.insert(c);
      }
  // A path is tried once, whether or not its font was accepted, so the same file is not read and
  // embedded again for another character.
  std::set<std::string> tried;
  std::size_t lookups = 0;
  for (char32_t c : missing) {
    bool have = false;
    // A font added for an earlier character often covers later ones of the same script; those use
    // up no lookup.
    for (pdf::FontHandle fb : fallbacks) have = have || w.has_character(fb, c);
    if (have) continue;
    // A character no font has costs a lookup; a page of such characters
    // must not cost one each.
    if (++lookups > kMaxScriptFontLookups) break;
    for (const platform::text::FontFileCandidate& candidate : platform::text::font_files_covering(c)) {
      // The writer is given just the file's bytes, without a face index, so a face other than the
      // first in a collection cannot be chosen. The index is tested first, so a skipped face does
      // not mark its path as tried.
      if (candidate.face_index != 0 || !tried.insert(candidate.path).second) continue;
      auto program = read_whole_file(candidate.path);
      if (!program) continue;
      auto font = w.add_font(std::move(*program));
      if (!font || !w.has_character(*font, c)) continue;
      fallbacks.push_back(*font);
      break;
    }
  }
  return fallbacks;
}

// Loads the fallback fonts once some text has a character its font lacks.
void add_fallbacks(pdf::Writer& w, const FontLocator& locate, const LaidOutDocument& doc, PdfFontSet& set) {
  bool needed = false;
  for (const LaidOutPage& page : doc.pages) {
    for (const PageOp& op : page.ops) {
      auto* t = std::get_if<TextOp>(&op);
      if (!t) continue;
      pdf::FontHandle f = font_for(set, *t);
      for (char32_t c : decode(t->text))
        if (!invisible(c) && !w.has_character(f, c)) needed = true;
      if (needed) break;
    }
    if (needed) break;
  }
  // When the chosen fonts cover the laid-out text, no fallback file is read or embedded.
  if (!needed) return;
  std::vector<pdf::FontHandle> fallbacks;
  std::optional<std::size_t> emoji_at;
  for (std::string_view file : kFallbackFiles) {
    auto path = locate(file);
    if (!path) continue;
    auto program = read_whole_file(*path);
    if (!program) continue;
    if (auto f = w.add_font(std::move(*program))) {
      // Taken before the push, so it is the emoji font's own index: 1 after segoeui.ttf, or 0 when
      // that font did not load.
      if (file == kEmoji[0]) emoji_at = fallbacks.size();
      fallbacks.push_back(*f);
    }
  }
  // The emoji font has a few letters of other scripts among its symbols; a
  // font made for the script draws them, so script fonts come before it.
  std::vector<pdf::FontHandle> scripts = script_fallbacks(w, doc, set, fallbacks);
  // With the interface font at 0, the emoji font at 1 and script fonts A and B, the order becomes
  // interface, A, B, emoji. Without an emoji font the script fonts go to the end.
  fallbacks.insert(fallbacks.begin() + static_cast<std::ptrdiff_t>(emoji_at.value_or(fallbacks.size())),
                   scripts.begin(), scripts.end());
  for (pdf::FontHandle f : set.all) w.set_fallbacks(f, fallbacks);
}

}  // namespace

// All pages are added before any font or drawing call, so the loop index below is also the
// writer's page index. Fallbacks are attached before the first text is measured or drawn.
std::expected<DrawnPdf, std::string> draw_pdf(const LaidOutDocument& doc, const PdfPageTexts& texts,
                                              const FontLocator& locate) {
  const std::string header(detail::trim_unicode(texts.header));
  const std::string footer(detail::trim_unicode(texts.footer));
  const double width = doc.page_width_mm * kPointsPerMillimetre;
  const double height = doc.page_height_mm * kPointsPerMillimetre;
  pdf::Writer w(doc.title);
  // A document without pages still gets one, which stays blank because the drawing loop runs over
  // the laid-out pages.
  const std::size_t page_count = std::max<std::size_t>(doc.pages.size(), 1);
  for (std::size_t i = 0; i < page_count; ++i) w.add_page(pt(width), pt(height));

  auto fonts = load_fonts(w, locate, doc, texts.font_family, !header.empty());
  if (!fonts) return std::unexpected(fonts.error());
  add_fallbacks(w, locate, doc, *fonts);

  DrawnPdf out;
  const double s = doc.scale;
  const double left = doc.margin_left_pt;
  const double right = width - doc.margin_right_pt;
  for (std::size_t i = 0; i < doc.pages.size(); ++i) {
    for (const PageOp& op : doc.pages[i].ops) {
      if (auto* t = std::get_if<TextOp>(&op)) {
        w.set_fill_rgb(i, t->color[0], t->color[1], t->color[2]);
        const pdf::FontHandle font = font_for(*fonts, *t);
        // A text with an end position is right-aligned: its measured width is subtracted, so an
        // end at 500 and a width of 80 start it at 420. Measuring must use the same font and size
        // as the drawing call.
        const double x = t->end_x ? pt(*t->end_x) - w.text_width(font, pt(t->size), t->text) : pt(t->x);
        w.draw_text(i, font, pt(t->size), x, pt(t->y), t->text);
      } else if (auto* l = std::get_if<LineOp>(&op)) {
        w.set_stroke_gray(i, l->gray);
        w.set_line_width(i, l->width);
        pdf::PagePoint points[] = {{pt(l->x1), pt(l->y1)}, {pt(l->x2), pt(l->y2)}};
        w.add_line(i, points, false);
      } else if (auto* r = std::get_if<RectOp>(&op)) {
        if (r->fill) w.set_fill_gray(i, *r->fill);
        if (r->stroke) {
          w.set_stroke_gray(i, *r->stroke);
          w.set_line_width(i, 0.5);
        }
        pdf::PaintMode mode = r->fill ? (r->stroke ? pdf::PaintMode::FillStroke : pdf::PaintMode::Fill)
                                      : pdf::PaintMode::Stroke;
        // The writer takes two opposite corners while the op holds a size: x 10 and width 30 give
        // a right edge of 40.
        w.add_rect(i, pt(r->x), pt(r->y), pt(r->x + r->w), pt(r->y + r->h), mode);
      } else if (auto* im = std::get_if<ImageOp>(&op)) {
        auto prepared = pdf_optimization::prepare_pdf_image(im->bytes);
        if (!prepared) return std::unexpected(prepared.error());
        pdf::ImageHandle h = w.add_image(std::move(*prepared));
        w.draw_image(i, h, pt(im->x), pt(im->y), pt(im->w), pt(im->h));
      } else if (auto* svg = std::get_if<SvgOp>(&op)) {
        // Numbered by the placements collected so far in the whole document, not on this page,
        // which keeps the names unique as SvgPlacement requires.
        std::string name = "NUVSvg" + std::to_string(out.placements.size());
        // Scales and moves the unit square onto the op's box. With w 200, h 100, x 50 and y 600,
        // the corner (1, 1) lands on (250, 700).
        pdf::Operand matrix[] = {static_cast<double>(pt(svg->w)), std::int64_t{0}, std::int64_t{0},
                                 static_cast<double>(pt(svg->h)), static_cast<double>(pt(svg->x)),
                                 static_cast<double>(pt(svg->y))};
        pdf::Operand xobject[] = {pdf::OperandName{name}};
        // The "q" and "Q" pair saves and restores the graphics state; without it the matrix would
        // also apply to everything drawn later on the page.
        w.add_operation(i, "q");
        w.add_operation(i, "cm", matrix);
        w.add_operation(i, "Do", xobject);
        w.add_operation(i, "Q");
        // The "Do" above names a resource that the page does not have yet; embed_svg_drawings adds
        // it from this record, so the name and page index must match.
        out.placements.push_back({name, svg->svg, i});
      }
    }
    // Page furniture.
    const double size = 10 * s;
    // Colours set by the page's ops stay in force, so the fill is put back to black before the
    // furniture text.
    w.set_fill_gray(i, 0);
    if (!header.empty()) {
      w.draw_text(i, fonts->italic.value_or(fonts->regular), pt(size), pt(left), pt(height - 34 * s), header);
      w.set_stroke_gray(i, 0.8);
      w.set_line_width(i, 0.5);
      pdf::PagePoint rule[] = {{pt(left), pt(height - 46 * s)}, {pt(right), pt(height - 46 * s)}};
      w.add_line(i, rule, false);
    }
    w.set_stroke_gray(i, 0.8);
    w.set_line_width(i, 0.5);
    pdf::PagePoint rule[] = {{pt(left), pt(36 * s)}, {pt(right), pt(36 * s)}};
    w.add_line(i, rule, false);
    w.set_fill_gray(i, 0);
    if (!footer.empty()) w.draw_text(i, fonts->regular, pt(size), pt(left), pt(24 * s), footer);
    std::string label = "Page " + std::to_string(i + 1) + " of " + std::to_string(doc.pages.size());
    // The label's width is estimated at 0.42 of the font size per character, not measured: "Page 1
    // of 9" has 11 characters, so at scale 1 it starts 46.2 points left of the margin.
    // add_print_furniture uses the same estimate, so change both together.
    w.draw_text(i, fonts->regular, pt(size), pt(right - static_cast<double>(label.size()) * 10 * s * 0.42),
                pt(24 * s), label);
  }
  auto bytes = w.save();
  if (!bytes) return std::unexpected("Failed to render PDF: " + bytes.error());
  out.bytes = std::move(*bytes);
  return out;
}

// The SVG step comes directly after drawing because it completes the "Do" operators already in the
// pages. Optimization runs last so that it also sees the objects the SVG and link steps add.
std::expected<std::string, std::string> write_pdf(const LaidOutDocument& doc, const PdfPageTexts& texts,
                                                  const FontLocator& locate) {
  auto drawn = draw_pdf(doc, texts, locate);
  if (!drawn) return std::unexpected(drawn.error());
  auto with_svg = pdf_svg::embed_svg_drawings(drawn->bytes, drawn->placements);
  if (!with_svg) return std::unexpected(with_svg.error());
  auto with_links = add_pdf_link_annotations(*with_svg, doc.anchors, doc.links);
  if (!with_links) return std::unexpected(with_links.error());
  return pdf_optimization::optimize_pdf(*with_links);
}

}  // namespace export_print
