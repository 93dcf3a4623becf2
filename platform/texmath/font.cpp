/*
 * Loads an OpenType math font and an optional fallback through HarfBuzz, and serves glyph numbers,
 * metrics and SVG outlines from them. Both fonts share one number range and one cache, glyphs_,
 * whose slots are filled on first use by info and path. load_font must come first, then
 * add_fallback_font if wanted, since the fallback takes its scale and first number from the math
 * font. Outlines reach the cached strings through draw callbacks that write relative path
 * commands.
 */
#include <hb-ot.h>

#include <charconv>
#include <cmath>
#include <initializer_list>

#include "platform/texmath/internal.h"

namespace platform::texmath {

// The first byte carries the sequence length and the top bits, each later byte six more bits.
// U+221A takes the third branch and becomes E2 88 9A.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Pointers can be null here: the fallback is optional, and load_font drops a partly filled object
// when it fails.
MathFont::~MathFont() {
  for (hb_font_t* f : {font_, fallback_})
    if (f) hb_font_destroy(f);
  for (hb_face_t* f : {face_, fallback_face_})
    if (f) hb_face_destroy(f);
  for (hb_blob_t* b : {blob_, fallback_blob_})
    if (b) hb_blob_destroy(b);
}

std::expected<std::shared_ptr<MathFont>, std::string> load_font(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 12 || bytes.size() > 0x7FFFFFFF) return std::unexpected(std::string("invalid OpenType face"));
  auto font = std::shared_ptr<MathFont>(new MathFont());
  // The blob refers to the caller's bytes without copying them and has no destroy callback, so
  // those bytes must outlive the MathFont.
  font->blob_ = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()),
                               HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  if (hb_face_count(font->blob_) == 0) return std::unexpected(std::string("invalid OpenType face"));
  font->face_ = hb_face_create(font->blob_, 0);
  font->upem_ = int(hb_face_get_upem(font->face_));
  if (font->upem_ <= 0 || hb_face_get_glyph_count(font->face_) == 0 || !hb_ot_math_has_data(font->face_))
    return std::unexpected(std::string("invalid OpenType face"));
  font->font_ = hb_font_create(font->face_);
  hb_ot_font_set_funcs(font->font_);
  // With the scale equal to upem, HarfBuzz reports values in font units. This must precede the
  // constants loop, whose results are scaled too.
  hb_font_set_scale(font->font_, font->upem_, font->upem_);
  for (int c = 0; c <= HB_OT_MATH_CONSTANT_RADICAL_DEGREE_BOTTOM_RAISE_PERCENT; ++c)
    font->constants_[c] = hb_ot_math_get_constant(font->font_, hb_ot_math_constant_t(c));
  font->glyphs_.resize(hb_face_get_glyph_count(font->face_));
  return font;
}

std::expected<void, std::string> add_fallback_font(MathFont& font, std::span<const std::uint8_t> bytes) {
  // Only one fallback fits, because base_ splits the glyph numbers at a single point.
  if (font.fallback_ != nullptr) return std::unexpected(std::string("invalid option: second fallback font"));
  if (bytes.size() < 12 || bytes.size() > 0x7FFFFFFF) return std::unexpected(std::string("invalid OpenType face"));
  // Kept in locals until the checks pass, so a refused font leaves the MathFont unchanged.
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_count(blob) == 0 ? nullptr : hb_face_create(blob, 0);
  if (face == nullptr || hb_face_get_upem(face) == 0 || hb_face_get_glyph_count(face) == 0) {
    if (face) hb_face_destroy(face);
    hb_blob_destroy(blob);
    return std::unexpected(std::string("invalid OpenType face"));
  }
  font.fallback_blob_ = blob;
  font.fallback_face_ = face;
  font.fallback_ = hb_font_create(face);
  hb_ot_font_set_funcs(font.fallback_);
  // Measured and drawn in the math font's units.
  hb_font_set_scale(font.fallback_, font.upem_, font.upem_);
  // Read before the resize, so it equals the math font's glyph count: with 3000 glyphs there,
  // fallback glyph 12 becomes 3012. The resize can move the slots, so references returned earlier
  // by info or path must not be kept across this call.
  font.base_ = std::uint32_t(font.glyphs_.size());
  font.glyphs_.resize(font.glyphs_.size() + hb_face_get_glyph_count(face));
  return {};
}

std::uint32_t MathFont::glyph_for(char32_t cp) const {
  hb_codepoint_t g = 0;
  if (hb_font_get_nominal_glyph(font_, cp, &g)) return g;
  // Glyph 0 of the fallback is rejected, since base_ + 0 would look like a real glyph instead of a
  // missing one.
  if (fallback_ != nullptr && hb_font_get_nominal_glyph(fallback_, cp, &g) && g != 0) return base_ + g;
  return 0;
}

hb_font_t* MathFont::owner(std::uint32_t& glyph) const {
  if (fallback_ == nullptr || glyph < base_) return font_;
  glyph -= base_;
  return fallback_;
}

const GlyphInfo& MathFont::info(std::uint32_t glyph) {
  static const GlyphInfo none;
  if (glyph >= glyphs_.size()) return none;
  // The slot is looked up by the shared number before owner rewrites glyph to the number within
  // its own font.
  GlyphInfo& gi = glyphs_[glyph];
  if (gi.loaded) return gi;
  gi.loaded = true;
  hb_font_t* const font = owner(glyph);
  gi.advance = hb_font_get_glyph_h_advance(font, glyph);
  hb_glyph_extents_t ext{};
  if (hb_font_get_glyph_extents(font, glyph, &ext)) {
    gi.ascent = ext.y_bearing;
    // HarfBuzz gives a negative height when y grows upwards: a bearing of 700 and a height of -900
    // make a descent of 200.
    gi.descent = -(ext.y_bearing + ext.height);
    gi.ink_left = ext.x_bearing;
    gi.ink_right = ext.x_bearing + ext.width;
  }
  // Zero when the font supplies no correction, as with a fallback lacking a MATH table. Then ink
  // ending at 560 over an advance of 520 yields 40; glyphs with no advance stay at 0.
  gi.italic = hb_ot_math_get_glyph_italics_correction(font, glyph);
  // Fonts without italic corrections in their MATH table: the ink that
  // overhangs the advance serves as the correction, so that scripts and the
  // next atom clear it and the ink stays inside the box.
  if (gi.italic == 0 && gi.ink_right > gi.advance && gi.advance > 0) gi.italic = gi.ink_right - gi.advance;
  gi.top_accent = hb_ot_math_get_glyph_top_accent_attachment(font, glyph);
  return gi;
}

namespace {

// A coordinate with up to two decimals; a space separates it from the
// previous number unless its minus sign does.
void put(std::string& s, float v) {
  char buf[32];
  // Works in whole hundredths: -0.5 becomes -50 and prints as "-0.5", 12.05 becomes 1205 and
  // prints as "12.05". Values that round to zero get no minus sign.
  long r = std::lround(v * 100.0f);
  if (r < 0) {
    s += '-';
    r = -r;
  } else if (!s.empty() && ((s.back() >= '0' && s.back() <= '9') || s.back() == '.')) {
    s += ' ';
  }
  auto res = std::to_chars(buf, buf + sizeof buf, r / 100);
  s.append(buf, res.ptr);
  long frac = r % 100;
  if (frac != 0) {
    s += '.';
    s += char('0' + frac / 10);
    if (frac % 10) s += char('0' + frac % 10);
  }
}

// Path data with commands relative to the current point, which is shorter
// than absolute coordinates; the pen is tracked here.
struct Pen {
  std::string& d;
  float x = 0, y = 0, start_x = 0, start_y = 0;
};

// Every pair, control points included, is relative to the pen as it stood before the command, so
// the pen moves only after the loop. From (10, 20), a line to (15, 18) gives "l5-2".
void points(Pen& p, char op, std::initializer_list<float> xy) {
  p.d += op;
  bool is_x = true;
  for (float v : xy) {
    put(p.d, v - (is_x ? p.x : p.y));
    is_x = !is_x;
  }
  // The pen ends at the last point.
  auto last = xy.end();
  p.y = *--last;
  p.x = *--last;
}

void move_to(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
  Pen& p = *static_cast<Pen*>(d);
  points(p, 'm', {x, y});
  p.start_x = x;
  p.start_y = y;
}
void line_to(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
  points(*static_cast<Pen*>(d), 'l', {x, y});
}
void quad_to(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float cx, float cy, float x, float y, void*) {
  points(*static_cast<Pen*>(d), 'q', {cx, cy, x, y});
}
void cubic_to(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y, float x,
              float y, void*) {
  points(*static_cast<Pen*>(d), 'c', {c1x, c1y, c2x, c2y, x, y});
}
void close_path(hb_draw_funcs_t*, void* d, hb_draw_state_t*, void*) {
  Pen& p = *static_cast<Pen*>(d);
  p.d += 'z';
  // Closing returns the pen to the subpath's start, and the next relative move is measured from
  // there.
  p.x = p.start_x;
  p.y = p.start_y;
}

hb_draw_funcs_t* draw_funcs() {
  // Built once on first use, then shared by all glyphs and kept for the life of the process.
  static hb_draw_funcs_t* funcs = [] {
    hb_draw_funcs_t* f = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(f, move_to, nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(f, line_to, nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(f, quad_to, nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(f, cubic_to, nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(f, close_path, nullptr, nullptr);
    hb_draw_funcs_make_immutable(f);
    return f;
  }();
  return funcs;
}

}  // namespace

const std::string& MathFont::path(std::uint32_t glyph) {
  static const std::string empty;
  if (glyph >= glyphs_.size()) return empty;
  GlyphInfo& gi = glyphs_[glyph];
  if (!gi.has_path) {
    // Set even if nothing gets drawn, so a glyph without an outline, such as a space, is not
    // queried again.
    gi.has_path = true;
    Pen pen{gi.path};
    hb_font_t* const font = owner(glyph);
    hb_font_get_glyph_shape(font, glyph, draw_funcs(), &pen);
  }
  return gi.path;
}

}  // namespace platform::texmath
