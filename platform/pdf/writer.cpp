/*
 * Turns drawing calls into PDF content operators at once, but builds the PDF file only on saving.
 * Each page keeps its operator text so far and the indexes of the fonts and images it draws, which
 * live in lists shared by the pages. Text is split into runs by font, shaped with HarfBuzz and
 * written as glyph numbers, while each font records the glyphs drawn and the characters behind
 * them. Saving reads these records to embed subset fonts, widths and Unicode maps through QPDF. A
 * page, font or image must be added before its index is used, since unknown indexes draw nothing.
 */
#include "platform/pdf/writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include <hb-subset.h>
#include <hb.h>
#include <hb-ot.h>
#include "platform/pdf/qpdf_headers.h"

#include "platform/pdf/opentype.h"

namespace platform::pdf {

// NaN and infinity cannot be written in PDF syntax, so they become 0. 12.5 prints as "12.5000" and
// is trimmed to "12.5"; 3 prints as "3.0000", loses its zeros and then the bare point.
std::string format_number(double value) {
  if (!std::isfinite(value)) return "0";
  double rounded = std::round(value * 10000.0) / 10000.0;
  // Also catches negative zero: -0.00001 rounds to -0, which would otherwise come out as "-0".
  if (rounded == 0) return "0";
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%.4f", rounded);
  std::string s(buf, static_cast<std::size_t>(std::max(n, 0)));
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

namespace {

// One overload per HarfBuzz type lets a single deleter serve all the owning pointers below.
struct HbDeleter {
  void operator()(hb_blob_t* p) const { hb_blob_destroy(p); }
  void operator()(hb_face_t* p) const { hb_face_destroy(p); }
  void operator()(hb_font_t* p) const { hb_font_destroy(p); }
  void operator()(hb_buffer_t* p) const { hb_buffer_destroy(p); }
};

// The blob points into `program` without copying it, so the string must neither change nor move
// while the blob lives. Members are destroyed in reverse order, so the HarfBuzz objects go before
// the bytes they read.
struct Font {
  std::string program;
  std::unique_ptr<hb_blob_t, HbDeleter> blob;
  std::unique_ptr<hb_face_t, HbDeleter> face;
  std::unique_ptr<hb_font_t, HbDeleter> font;
  unsigned upem = 1000;
  FontProgramMetrics metrics;
  std::string postscript_name;
  std::vector<FontHandle> fallbacks;
  // Ordered, so the width array and the subset tag come out the same for the same glyphs.
  std::set<std::uint32_t> used;                    // glyphs drawn
  // The first text recorded for a glyph is kept, even if the glyph later stands for something
  // else.
  std::map<std::uint32_t, std::u32string> text;    // what a glyph stands for
};

// The text shaped with the font, in font units.
std::unique_ptr<hb_buffer_t, HbDeleter> shaped(const Font& f, std::string_view text) {
  std::unique_ptr<hb_buffer_t, HbDeleter> buf(hb_buffer_create());
  // Adding UTF-8 makes each glyph's cluster a byte offset into `text`; show_run relies on that to
  // cut out the characters behind a glyph.
  hb_buffer_add_utf8(buf.get(), text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
  // Direction, script and language are guessed from this run alone, so how the text was cut into
  // runs affects the result.
  hb_buffer_guess_segment_properties(buf.get());
  // The font's scale equals its units per em, hence positions in font units.
  hb_shape(f.font.get(), buf.get(), nullptr, 0);
  return buf;
}

// The two sets hold indexes into the writer's font and image lists. The same numbers form the
// names /F0 or /Im0 in `content`, and on saving the sets become the page's resource dictionaries,
// so content that uses such a name needs its index recorded here.
struct Page {
  double width = 0, height = 0;
  std::string content;
  std::set<std::size_t> fonts;
  std::set<std::size_t> images;
};

// Characters above U+FFFF become a surrogate pair. For U+1F600, v is 0xF600: the high unit is D800
// + 3D = D83D, the low one DC00 + 200 = DE00, giving "D83DDE00".
void append_utf16_hex(std::string& out, std::u32string_view text) {
  char buf[8];
  auto unit = [&](unsigned u) {
    std::snprintf(buf, sizeof buf, "%04X", u & 0xFFFF);
    out += buf;
  };
  for (char32_t c : text) {
    if (c >= 0x10000) {
      unsigned v = static_cast<unsigned>(c) - 0x10000;
      unit(0xD800 + (v >> 10));
      unit(0xDC00 + (v & 0x3FF));
    } else {
      unit(static_cast<unsigned>(c));
    }
  }
}

// Decodes UTF-8, replacing ill-formed bytes by U+FFFD; each character with
// the byte offset it starts at.
std::vector<std::pair<char32_t, std::size_t>> decode_utf8(std::string_view s) {
  std::vector<std::pair<char32_t, std::size_t>> out;
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the sequence length; 0 marks a byte that cannot start a
    // character, such as a stray continuation byte.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    char32_t cp = 0xFFFD;
    // A bad lead byte, or a sequence cut off by the end of the text, uses up one byte only.
    if (len == 0 || i + len > s.size()) {
      len = 1;
    } else {
      cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
      bool ok = true;
      for (std::size_t k = 1; k < len; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) {
          ok = false;
          break;
        }
        // Each continuation byte adds six bits: E2 82 AC starts at 2, becomes 0x82, then 0x20AC.
        cp = (cp << 6) | (d & 0x3F);
      }
      // Going back to one byte lets the byte that broke the sequence be read on its own: C3 41
      // gives U+FFFD at offset 0 and "A" at offset 1.
      if (!ok) {
        cp = 0xFFFD;
        len = 1;
      }
    }
    out.push_back({cp, i});
    i += len;
  }
  return out;
}

// Hashes the font's index and its glyphs in set order, with 64-bit arithmetic that wraps, then
// writes the hash as six base-26 digits, lowest first. The same drawing gives the same tag, and
// the index keeps two fonts with equal glyph sets from sharing a hash input.
std::string subset_tag(std::size_t index, const std::set<std::uint32_t>& glyphs) {
  std::uint64_t h = 1469598103934665603ull ^ index;
  for (std::uint32_t g : glyphs) h = (h ^ g) * 1099511628211ull;
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    tag += static_cast<char>('A' + h % 26);
    h /= 26;
  }
  return tag;
}

// Names may hold only regular characters.
std::string clean_name(std::string_view name) {
  // Drops spaces, controls, non-ASCII bytes and the characters that delimit or escape PDF names,
  // so "My Font(1)" becomes "MyFont1". A name with nothing left becomes "Font", because callers
  // put the result straight after "/" or "+".
  std::string out;
  for (char c : name)
    if (c > 32 && c < 127 && std::string_view("()<>[]{}/%#").find(c) == std::string_view::npos) out += c;
  return out.empty() ? std::string("Font") : out;
}

}  // namespace

// Handles are positions in these lists, and nothing is ever removed, so a handle stays valid for
// the writer's life. Fonts are held by pointer so that a growing list does not move a Font away
// from under its blob.
struct Writer::Impl {
  std::string title;
  std::vector<Page> pages;
  std::vector<std::unique_ptr<Font>> fonts;
  std::vector<RasterImage> images;

  // The pointer lasts only until the next page is added, which may reallocate the list.
  Page* page(std::size_t i) { return i < pages.size() ? &pages[i] : nullptr; }

  // The text cut into runs of one font each (the font or a fallback).
  std::vector<std::pair<std::size_t, std::string_view>> font_runs(std::size_t font_index, std::string_view text) const;
  // Takes `x` by reference and leaves it at the end of the run, where the next run starts.
  void show_run(Page& p, std::size_t font_index, double size, double& x, double y, std::string_view text);
};

// The special members are defined here because Impl is incomplete in the header. A moved-from
// writer has no Impl, so it may only be assigned to or destroyed.
Writer::Writer(std::string title) : impl_(std::make_unique<Impl>()) { impl_->title = std::move(title); }
Writer::~Writer() = default;
Writer::Writer(Writer&&) noexcept = default;
Writer& Writer::operator=(Writer&&) noexcept = default;

std::size_t Writer::add_page(double width, double height) {
  impl_->pages.push_back(Page{width, height, {}, {}, {}});
  return impl_->pages.size() - 1;
}

std::size_t Writer::page_count() const { return impl_->pages.size(); }

std::expected<FontHandle, std::string> Writer::add_font(std::string program) {
  auto metrics = read_font_metrics(program);
  if (!metrics || !metrics->has_glyf) return std::unexpected(std::string("font is not a TrueType font program"));
  auto f = std::make_unique<Font>();
  // Moved to its final place before the blob is made: moving a string afterwards may change where
  // its bytes are.
  f->program = std::move(program);
  f->metrics = *metrics;
  f->blob.reset(hb_blob_create(f->program.data(), static_cast<unsigned>(f->program.size()), HB_MEMORY_MODE_READONLY,
                               nullptr, nullptr));
  f->face.reset(hb_face_create(f->blob.get(), 0));
  // HarfBuzz answers unreadable data with an empty face, not a null pointer, so the glyph count is
  // what reveals failure.
  if (hb_face_get_glyph_count(f->face.get()) == 0)
    return std::unexpected(std::string("font is not a TrueType font program"));
  f->upem = hb_face_get_upem(f->face.get());
  // Later code divides by this value, so it must not be zero.
  if (f->upem == 0) f->upem = 1000;
  f->font.reset(hb_font_create(f->face.get()));
  // With the scale set to the units per em, shaped positions and plain advances are both in font
  // units, and one factor, size / upem, turns either into points.
  hb_font_set_scale(f->font.get(), static_cast<int>(f->upem), static_cast<int>(f->upem));
  char name[256];
  // Passes the buffer size in and receives the name's length. A font without a PostScript name
  // gives length 0, which clean_name turns into "Font".
  unsigned len = sizeof name;
  hb_ot_name_get_utf8(f->face.get(), HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &len, name);
  f->postscript_name = clean_name(std::string_view(name, std::min<unsigned>(len, sizeof name - 1)));
  // Glyph 0, drawn for missing characters, is embedded even if never shown.
  f->used.insert(0);
  impl_->fonts.push_back(std::move(f));
  return FontHandle{impl_->fonts.size() - 1};
}

// Replaces the earlier list. The handles are not checked here; font_runs skips those that match no
// font. Only the drawing font's own list is consulted, not the lists of its fallbacks.
void Writer::set_fallbacks(FontHandle font, std::vector<FontHandle> fallbacks) {
  if (font.index < impl_->fonts.size()) impl_->fonts[font.index]->fallbacks = std::move(fallbacks);
}

// Looks in this font alone, so a character that a fallback would draw still gives false.
bool Writer::has_character(FontHandle font, char32_t c) const {
  if (font.index >= impl_->fonts.size()) return false;
  hb_codepoint_t g = 0;
  return hb_font_get_nominal_glyph(impl_->fonts[font.index]->font.get(), c, &g) && g != 0;
}

// Components are written as given, without clamping to 0..1. The colour stays in force on the page
// until changed, and text is filled with it too.
void Writer::set_fill_rgb(std::size_t page, double r, double g, double b) {
  if (Page* p = impl_->page(page))
    p->content += format_number(r) + " " + format_number(g) + " " + format_number(b) + " rg\n";
}

void Writer::set_fill_gray(std::size_t page, double gray) {
  if (Page* p = impl_->page(page)) p->content += format_number(gray) + " g\n";
}

void Writer::set_stroke_gray(std::size_t page, double gray) {
  if (Page* p = impl_->page(page)) p->content += format_number(gray) + " G\n";
}

void Writer::set_line_width(std::size_t page, double width) {
  if (Page* p = impl_->page(page)) p->content += format_number(width) + " w\n";
}

// The points (0, 0) and (10, 5) give "0 0 m", "10 5 l" and then "S" for an open line; "s" first
// joins the last point back to the first.
void Writer::add_line(std::size_t page, std::span<const PagePoint> points, bool closed) {
  Page* p = impl_->page(page);
  if (!p || points.empty()) return;
  for (std::size_t i = 0; i < points.size(); ++i)
    p->content += format_number(points[i].x) + " " + format_number(points[i].y) + (i == 0 ? " m\n" : " l\n");
  p->content += closed ? "s\n" : "S\n";
}

// The operator wants a corner and a size: (10, 20) to (110, 70) is written "10 20 100 50 re".
// Swapped corners give negative sizes, which PDF accepts.
void Writer::add_rect(std::size_t page, double x0, double y0, double x1, double y1, PaintMode mode) {
  Page* p = impl_->page(page);
  if (!p) return;
  p->content += format_number(x0) + " " + format_number(y0) + " " + format_number(x1 - x0) + " " +
                format_number(y1 - y0) + " re\n";
  p->content += mode == PaintMode::Fill ? "f\n" : mode == PaintMode::Stroke ? "S\n" : "B\n";
}

// Operands come before the operator, as content streams require. The operator is copied as it
// stands, so the caller answers for its validity and for balancing pairs such as q and Q. Naming a
// font or image here does not add it to the page's resources.
void Writer::add_operation(std::size_t page, std::string_view op, std::span<const Operand> operands) {
  Page* p = impl_->page(page);
  if (!p) return;
  for (const Operand& o : operands) {
    if (auto* i = std::get_if<std::int64_t>(&o)) p->content += std::to_string(*i);
    else if (auto* d = std::get_if<double>(&o)) p->content += format_number(*d);
    else p->content += "/" + clean_name(std::get<OperandName>(o).value);
    p->content += ' ';
  }
  p->content += op;
  p->content += '\n';
}

// Pixels are not checked against the dimensions; the caller must supply matching data. An image
// that is never drawn is not written to the file.
ImageHandle Writer::add_image(RasterImage image) {
  impl_->images.push_back(std::move(image));
  return ImageHandle{impl_->images.size() - 1};
}

void Writer::draw_image(std::size_t page, ImageHandle image, double x, double y, double width, double height) {
  Page* p = impl_->page(page);
  if (!p || image.index >= impl_->images.size()) return;
  // Recording the index is what makes saving define the /Im name used below.
  p->images.insert(image.index);
  // PDF draws an image in a 1 by 1 square, so the matrix scales that square to the box and moves
  // it to (x, y). The q and Q pair keeps the matrix from affecting later content.
  p->content += "q " + format_number(width) + " 0 0 " + format_number(height) + " " + format_number(x) + " " +
                format_number(y) + " cm /Im" + std::to_string(image.index) + " Do Q\n";
}

// Expects a valid `font_index`. The runs are consecutive views into `text` that together cover it.
// If the font lacks one CJK character in "ab", that character, "c", and a fallback has it, the
// result is three runs: "ab", the character's bytes, and "c" back in the first font.
std::vector<std::pair<std::size_t, std::string_view>> Writer::Impl::font_runs(std::size_t font_index,
                                                                             std::string_view text) const {
  // Runs of characters by the font that draws them: the font itself, or the
  // first fallback that has a character it lacks.
  const Font& primary = *fonts[font_index];
  auto chars = decode_utf8(text);
  auto font_for = [&](char32_t c) -> std::size_t {
    hb_codepoint_t g = 0;
    // Controls, joiners and variation selectors have no visible shape of their own, so lacking
    // them is no reason to change font.
    if (c < 0x20 || c == 0x200D || c == 0xFE0F || c == 0xFE0E ||
        (hb_font_get_nominal_glyph(primary.font.get(), c, &g) && g != 0))
      return font_index;
    for (FontHandle fb : primary.fallbacks) {
      if (fb.index >= fonts.size()) continue;
      if (hb_font_get_nominal_glyph(fonts[fb.index]->font.get(), c, &g) && g != 0) return fb.index;
    }
    // If no font has the character, the chosen font draws its glyph 0.
    return font_index;
  };
  std::vector<std::pair<std::size_t, std::string_view>> runs;
  std::size_t run_start = 0;
  std::size_t run_font = chars.empty() ? font_index : font_for(chars[0].first);
  // Runs one step past the last character so that the final run is closed in the loop. Empty text
  // never enters it and yields no runs.
  for (std::size_t i = 1; i <= chars.size(); ++i) {
    std::size_t f = run_font;
    if (i < chars.size()) {
      // Joiners, variation selectors and combining marks stay with the
      // character before them; spaces and punctuation stay in the run when
      // its font has them, so that a right-to-left phrase is shaped whole.
      char32_t c = chars[i].first;
      // A character right after a zero-width joiner is kept too, since splitting a joined emoji
      // sequence would stop the font from forming its single glyph.
      bool attached = c == 0x200D || c == 0xFE0F || c == 0xFE0E || (c >= 0x300 && c < 0x370) ||
                      (i > 0 && chars[i - 1].first == 0x200D);
      // ASCII other than letters and digits. In a Hebrew phrase drawn by a fallback, the comma and
      // space stay with the fallback if it has them, even when the main font has them too.
      bool neutral = c < 0x80 && !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
      hb_codepoint_t g = 0;
      if (attached || (neutral && hb_font_get_nominal_glyph(fonts[run_font]->font.get(), c, &g) && g != 0))
        f = run_font;
      else
        f = font_for(c);
    }
    if (i == chars.size() || f != run_font) {
      // Cuts at decoded byte offsets, so a multi-byte character is never split.
      std::size_t begin = chars[run_start].second;
      std::size_t end = i < chars.size() ? chars[i].second : text.size();
      runs.emplace_back(run_font, text.substr(begin, end - begin));
      run_start = i;
      run_font = f;
    }
  }
  return runs;
}

// `pen` carries the position in points from run to run; each run selects its own font and sets its
// own text matrix inside the shared text object.
void Writer::draw_text(std::size_t page, FontHandle font, double size, double x, double y, std::string_view text) {
  Page* p = impl_->page(page);
  if (!p || font.index >= impl_->fonts.size() || text.empty()) return;
  p->content += "BT\n";
  double pen = x;
  for (const auto& [run_font, run] : impl_->font_runs(font.index, text)) impl_->show_run(*p, run_font, size, pen, y, run);
  p->content += "ET\n";
}

// Splits and shapes exactly as draw_text does, so the two agree on the advance, but records no
// glyphs and touches no page. At size 12 with 1000 units per em, advances of 500 and 250 give 750
// * 0.012 = 9 points.
double Writer::text_width(FontHandle font, double size, std::string_view text) const {
  if (font.index >= impl_->fonts.size() || text.empty()) return 0;
  double width = 0;
  for (const auto& [run_font, run] : impl_->font_runs(font.index, text)) {
    const Font& f = *impl_->fonts[run_font];
    const auto buf = shaped(f, run);
    unsigned n = 0;
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf.get(), &n);
    hb_position_t advance = 0;
    for (unsigned i = 0; i < n; ++i) advance += pos[i].x_advance;
    width += advance * (size / f.upem);
  }
  return width;
}

// Writes glyphs as two-byte codes in TJ arrays and corrects the spacing wherever shaping moved a
// glyph from where its plain width would put it. It also fills `used` and `text`, so a glyph drawn
// without passing through here would be absent from the saved font.
void Writer::Impl::show_run(Page& p, std::size_t font_index, double size, double& x, double y,
                            std::string_view text) {
  Font& f = *fonts[font_index];
  p.fonts.insert(font_index);
  const auto buf = shaped(f, text);
  unsigned n = 0;
  hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf.get(), &n);
  hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf.get(), &n);
  const double scale = size / f.upem;
  // The text each cluster stands for: from its start to the next cluster start.
  std::vector<std::uint32_t> starts;
  for (unsigned i = 0; i < n; ++i) starts.push_back(info[i].cluster);
  // Right-to-left runs list clusters in descending order, and several glyphs can share one; the
  // search below needs them sorted, and duplicates serve no purpose.
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  std::set<std::uint32_t> mapped_clusters;

  p.content += "/F" + std::to_string(font_index) + " " + format_number(size) + " Tf\n";
  double pen = 0;  // font units from x
  bool open = false;
  int previous_gap = 0;  // width the PDF advances past the previous glyph minus the shaped advance
  char hex[8];
  for (unsigned i = 0; i < n; ++i) {
    std::uint32_t gid = info[i].codepoint;
    f.used.insert(gid);
    // Only the first glyph of a cluster takes its text. If a letter and an accent share a cluster
    // but give two glyphs, the first stands for both characters, and copied text does not repeat
    // them.
    if (!f.text.count(gid) && !mapped_clusters.count(info[i].cluster)) {
      // With starts 0, 1 and 4 in a text of 6 bytes, cluster 1 covers bytes 1 to 4, as for a
      // three-letter ligature, and cluster 4 runs to the end.
      auto it = std::upper_bound(starts.begin(), starts.end(), info[i].cluster);
      std::uint32_t end = it == starts.end() ? static_cast<std::uint32_t>(text.size()) : *it;
      std::u32string chars;
      for (auto [c, off] : decode_utf8(text.substr(info[i].cluster, end - info[i].cluster))) chars += c;
      f.text[gid] = chars;
    }
    // Marked even when the glyph already had text, so that a later glyph of the same cluster does
    // not claim it.
    mapped_clusters.insert(info[i].cluster);
    // The unshaped advance, which save also writes to the width array and which a viewer therefore
    // moves by.
    int width = hb_font_get_glyph_h_advance(f.font.get(), gid);
    bool offset = pos[i].x_offset != 0 || pos[i].y_offset != 0;
    // A shifted glyph needs its own matrix because TJ cannot move vertically. The matrix is
    // absolute, so a pending gap needs no correction after it.
    if (offset || !open) {
      if (open) p.content += "] TJ\n";
      p.content += "1 0 0 1 " + format_number(x + (pen + pos[i].x_offset) * scale) + " " +
                   format_number(y + pos[i].y_offset * scale) + " Tm [";
      open = true;
    } else if (previous_gap != 0) {
      // TJ subtracts its numbers, in thousandths of the font size. A glyph 1200 units wide but
      // shaped to 1100, at 2048 units per em, leaves a gap of 100 and writes 49, pulling the next
      // glyph back.
      p.content += std::to_string(static_cast<long long>(std::lround(previous_gap * 1000.0 / f.upem))) + " ";
    }
    std::snprintf(hex, sizeof hex, "%04X", gid & 0xFFFF);
    p.content += "<";
    p.content += hex;
    p.content += ">";
    pen += pos[i].x_advance;
    previous_gap = width - pos[i].x_advance;
    // Closing here makes the next glyph start from `pen` again and not from the shifted position.
    if (offset) {
      p.content += "] TJ\n";
      open = false;
    }
  }
  if (open) p.content += "] TJ\n";
  x += pen * scale;
}

namespace {

// Maps glyph codes back to text for search and copy. A bfchar block may hold at most 100 entries,
// so 250 glyphs are written as blocks of 100, 100 and 50.
std::string to_unicode_cmap(const Font& f) {
  std::string body;
  std::vector<std::pair<std::uint32_t, const std::u32string*>> entries;
  for (const auto& [gid, text] : f.text)
    // The missing-glyph box stands for no one character.
    if (gid != 0 && !text.empty() && f.used.count(gid)) entries.push_back({gid, &text});
  std::string out =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  char hex[8];
  for (std::size_t i = 0; i < entries.size(); i += 100) {
    std::size_t count = std::min<std::size_t>(100, entries.size() - i);
    out += std::to_string(count) + " beginbfchar\n";
    for (std::size_t k = i; k < i + count; ++k) {
      std::snprintf(hex, sizeof hex, "%04X", entries[k].first & 0xFFFF);
      out += "<";
      out += hex;
      out += "> <";
      append_utf16_hex(out, *entries[k].second);
      out += ">\n";
    }
    out += "endbfchar\n";
  }
  out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return out;
}

std::expected<std::string, std::string> subset_program(const Font& f) {
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (!input) return std::unexpected(std::string("font subsetting failed"));
  hb_set_t* glyphs = hb_subset_input_glyph_set(input);
  for (std::uint32_t g : f.used) hb_set_add(glyphs, g);
  // The pages already contain the original glyph numbers, and save maps codes to glyphs one to
  // one; renumbering would show wrong glyphs.
  hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
  hb_face_t* sub = hb_subset_or_fail(f.face.get(), input);
  // Released before the result is checked, so both outcomes free it.
  hb_subset_input_destroy(input);
  if (!sub) return std::unexpected(std::string("font subsetting failed"));
  hb_blob_t* blob = hb_face_reference_blob(sub);
  unsigned len = 0;
  const char* data = hb_blob_get_data(blob, &len);
  // The bytes belong to the blob, so they are copied before it is destroyed.
  std::string out(data ? data : "", data ? len : 0);
  hb_blob_destroy(blob);
  hb_face_destroy(sub);
  if (out.empty()) return std::unexpected(std::string("font subsetting failed"));
  return out;
}

}  // namespace

// Builds a new QPDF document from the recorded state without changing that state, so drawing may
// go on and saving be repeated. Fonts and images are made first because the pages refer to them by
// index.
std::expected<std::string, std::string> Writer::save() {
  try {
    auto q = QPDF::create();
    q->setSuppressWarnings(true);
    q->emptyPDF();
    auto num = [](double v) { return QPDFObjectHandle::newReal(format_number(v)); };

    // Fonts: a composite font over an embedded TrueType subset.
    std::vector<QPDFObjectHandle> font_refs(impl_->fonts.size());
    for (std::size_t i = 0; i < impl_->fonts.size(); ++i) {
      // Fonts that no page draws are left out; their slot in `font_refs` stays empty and is never
      // read.
      bool drawn = false;
      for (const Page& p : impl_->pages) drawn = drawn || p.fonts.count(i);
      if (!drawn) continue;
      Font& f = *impl_->fonts[i];
      auto program = subset_program(f);
      if (!program) return std::unexpected(program.error());
      // PDF font metrics are in thousandths of an em: an ascender of 1900 at 2048 units per em
      // becomes 927.7344.
      const double k = 1000.0 / f.upem;
      // The descriptor and both font dictionaries must carry this same name.
      std::string name = subset_tag(i, f.used) + "+" + f.postscript_name;

      QPDFObjectHandle file = QPDFObjectHandle::newStream(q.get(), *program);
      file.getDict().replaceKey("/Length1", QPDFObjectHandle::newInteger(static_cast<long long>(program->size())));

      QPDFObjectHandle desc = QPDFObjectHandle::newDictionary();
      desc.replaceKey("/Type", QPDFObjectHandle::newName("/FontDescriptor"));
      desc.replaceKey("/FontName", QPDFObjectHandle::newName("/" + name));
      desc.replaceKey("/Flags", QPDFObjectHandle::newInteger(32));
      desc.replaceKey("/FontBBox", QPDFObjectHandle::newArray({num(f.metrics.x_min * k), num(f.metrics.y_min * k),
                                                              num(f.metrics.x_max * k), num(f.metrics.y_max * k)}));
      desc.replaceKey("/ItalicAngle", QPDFObjectHandle::newInteger(0));
      desc.replaceKey("/Ascent", num(f.metrics.ascender * k));
      desc.replaceKey("/Descent", num(f.metrics.descender * k));
      desc.replaceKey("/CapHeight", num(f.metrics.cap_height * k));
      desc.replaceKey("/StemV", QPDFObjectHandle::newInteger(80));
      desc.replaceKey("/FontFile2", file);

      std::vector<QPDFObjectHandle> widths;
      // Each glyph adds its number and a one-element array, so glyph 36 with 1139 of 2048 units
      // gives "36 [556.1523]".
      for (std::uint32_t g : f.used) {
        widths.push_back(QPDFObjectHandle::newInteger(g));
        widths.push_back(QPDFObjectHandle::newArray(
            {num(hb_font_get_glyph_h_advance(f.font.get(), g) * k)}));
      }
      QPDFObjectHandle cid = QPDFObjectHandle::parse(
          "<< /Type /Font /Subtype /CIDFontType2 /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
          "/Supplement 0 >> /CIDToGIDMap /Identity >>");
      cid.replaceKey("/BaseFont", QPDFObjectHandle::newName("/" + name));
      cid.replaceKey("/FontDescriptor", q->makeIndirectObject(desc));
      cid.replaceKey("/W", QPDFObjectHandle::newArray(widths));

      // Identity-H reads two-byte codes as glyph numbers unchanged, matching the four hex digits
      // show_run writes.
      QPDFObjectHandle type0 = QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type0 /Encoding /Identity-H >>");
      type0.replaceKey("/BaseFont", QPDFObjectHandle::newName("/" + name));
      type0.replaceKey("/DescendantFonts", QPDFObjectHandle::newArray({q->makeIndirectObject(cid)}));
      type0.replaceKey("/ToUnicode", QPDFObjectHandle::newStream(q.get(), to_unicode_cmap(f)));
      font_refs[i] = q->makeIndirectObject(type0);
    }

    std::vector<QPDFObjectHandle> image_refs(impl_->images.size());
    for (std::size_t i = 0; i < impl_->images.size(); ++i) {
      bool drawn = false;
      for (const Page& p : impl_->pages) drawn = drawn || p.images.count(i);
      if (!drawn) continue;
      const RasterImage& im = impl_->images[i];
      QPDFObjectHandle s = QPDFObjectHandle::newStream(q.get());
      QPDFObjectHandle d = s.getDict();
      d.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
      d.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
      d.replaceKey("/Width", QPDFObjectHandle::newInteger(im.width));
      d.replaceKey("/Height", QPDFObjectHandle::newInteger(im.height));
      d.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
      d.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
      d.replaceKey("/Interpolate", QPDFObjectHandle::newBool(true));
      // A JPEG is stored whole under its own filter; a null filter stores raw pixels as they are.
      s.replaceStreamData(im.data, im.jpeg ? QPDFObjectHandle::newName("/DCTDecode") : QPDFObjectHandle::newNull(),
                          QPDFObjectHandle::newNull());
      image_refs[i] = s;
    }

    for (const Page& p : impl_->pages) {
      QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
      page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
      page.replaceKey("/MediaBox", QPDFObjectHandle::newArray({QPDFObjectHandle::newInteger(0),
                                                               QPDFObjectHandle::newInteger(0), num(p.width),
                                                               num(p.height)}));
      QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
      if (!p.fonts.empty()) {
        QPDFObjectHandle fd = QPDFObjectHandle::newDictionary();
        // The names must match those the drawing calls put into the content.
        for (std::size_t f : p.fonts) fd.replaceKey("/F" + std::to_string(f), font_refs[f]);
        resources.replaceKey("/Font", fd);
      }
      if (!p.images.empty()) {
        QPDFObjectHandle xd = QPDFObjectHandle::newDictionary();
        for (std::size_t im : p.images) xd.replaceKey("/Im" + std::to_string(im), image_refs[im]);
        resources.replaceKey("/XObject", xd);
      }
      page.replaceKey("/Resources", resources);
      page.replaceKey("/Contents", QPDFObjectHandle::newStream(q.get(), p.content));
      // False appends the page, keeping the order in which pages were added.
      q->addPage(q->makeIndirectObject(page), false);
    }

    QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
    info.replaceKey("/Title", QPDFObjectHandle::newString(impl_->title));
    q->getTrailer().replaceKey("/Info", q->makeIndirectObject(info));

    QPDFWriter w(*q);
    w.setOutputMemory();
    // Streams stay uncompressed and existing filters are left alone, so content is written as
    // collected.
    w.setObjectStreamMode(qpdf_o_disable);
    w.setCompressStreams(false);
    w.setDecodeLevel(qpdf_dl_none);
    w.setMinimumPDFVersion("1.3");
    // The file identifier is derived from the content and not from the time, so equal drawings
    // save to equal bytes.
    w.setDeterministicID(true);
    w.write();
    auto b = w.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace platform::pdf
