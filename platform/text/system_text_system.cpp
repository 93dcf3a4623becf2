/*
 * Finds fonts with fontconfig, reads their metrics and outlines with FreeType and shapes lines
 * with HarfBuzz. A font request is resolved once to a primary face, with a fallback list loaded
 * when the primary lacks a character; shaping picks a face per grapheme, joins neighbours into
 * pieces and shapes each piece in font units. A face's position in the face table is its FontId,
 * so the table just grows until the system is destroyed. One mutex guards the tables and FreeType,
 * while HarfBuzz shapes outside it on immutable fonts. The free functions at the end ask
 * fontconfig's current configuration directly and share no state with the class.
 */
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_map>

#include "platform/text/font_files.h"
#include "platform/text/shaping_system.h"
#include "platform/unicode/unicode.h"

namespace platform::text {

namespace {

namespace uc = platform::unicode;

// Families named by documents and settings, mapped to installed metric-compatible fonts.
struct Alias {
  std::string_view name, family;
};
// Names are compared without ASCII case and the value is what fontconfig is asked for, so "ARIAL"
// asks for "Liberation Sans".
constexpr Alias kAliases[] = {
    {"Arial", "Liberation Sans"},
    {"Helvetica", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Times", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
    {"Courier", "Liberation Mono"},
    {"Segoe UI", "sans-serif"},
    {".SystemUIFont", "sans-serif"},
    {"system", "sans-serif"},
    {"system-ui", "sans-serif"},
    {"Menlo", "monospace"},
    {"serif", "serif"},
    {"sans-serif", "sans-serif"},
    {"monospace", "monospace"},
};

// Bytes outside A-Z stay as they are, so the non-ASCII part of a UTF-8 family name has to match
// byte for byte.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A name that is not in the table goes to fontconfig in its original spelling; an empty one asks
// for sans-serif.
std::string resolve_alias(std::string_view family) {
  std::string key = lower_ascii(family);
  for (const Alias& a : kAliases)
    if (lower_ascii(a.name) == key) return std::string(a.family);
  if (family.empty()) return "sans-serif";
  return std::string(family);
}

// Used on both sides: a request from this weight up wants bold, and a face below it counts as not
// bold. A request of 700 emboldens a face of 400 but leaves one of 600 alone.
constexpr int kBoldThreshold = 600;

// One font file face in one synthetic style. The metrics are in font units; descender and
// underline position are stored positive below the baseline, while the strikeout position is
// positive above it.
struct FaceEntry {
  std::string key;
  FontFace info;
  hb_face_t* hb_face = nullptr;
  hb_font_t* hb_font = nullptr;  // immutable, scale = units per em
  FT_Face ft = nullptr;          // guarded by the database mutex
  float upem = 1000;
  float ascender = 0, descender = 0, line_gap = 0;
  float underline_position = 0, underline_thickness = 0;
  float strikeout_position = 0, strikeout_thickness = 0;
  float x_height = 0, cap_height = 0;
  // Coverage of the ASCII characters, looked up once at registration so that common text needs no
  // HarfBuzz call in has().
  std::array<bool, 128> ascii{};

  // Also runs for an entry that register_face gives up halfway, hence the null checks.
  ~FaceEntry() {
    if (hb_font) hb_font_destroy(hb_font);
    if (hb_face) hb_face_destroy(hb_face);
    if (ft) FT_Done_Face(ft);
  }

  bool has(char32_t c) const {
    if (c < 128) return ascii[c];
    hb_codepoint_t g;
    return hb_font_get_nominal_glyph(hb_font, c, &g) != 0;
  }
};

// There is no destructor here: a copy shares the charset pointer without taking a reference, and
// the system's destructor releases the one in each fallback list.
struct Candidate {
  std::string path;
  int index = 0;
  FcCharSet* charset = nullptr;  // owned reference
  std::optional<uint32_t> id;     // once registered
  // Set when the file could not be registered, so that later searches through this list pass over
  // it.
  bool failed = false;
};

// What one requested family, weight and slant leads to. The map holds it by unique_ptr, so the
// pointers resolve() returns stay good when the map grows.
struct Resolved {
  uint32_t primary = 0;
  bool want_bold = false, want_italic = false;
  FcPattern* pattern = nullptr;  // the substituted request, for the fallback list
  bool fallbacks_loaded = false;
  std::vector<Candidate> fallbacks;
  std::unordered_map<char32_t, uint32_t> choice;  // single code point -> face
};

// These characters need no visible glyph, so a tab or a zero width joiner that a font lacks must
// not push its grapheme to a fallback font.
bool ignorable_for_coverage(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || uc::is_default_ignorable(c);
}

class SystemTextSystem final : public detail::ShapingSystem {
public:
  // Either library may fail to start: without a configuration resolve() finds nothing, and without
  // FreeType register_face() refuses.
  SystemTextSystem() {
    config_ = FcInitLoadConfigAndFonts();
    if (FT_Init_FreeType(&ft_) != 0) ft_ = nullptr;
  }

  ~SystemTextSystem() override {
    for (auto& [k, r] : resolved_) {
      if (r->pattern) FcPatternDestroy(r->pattern);
      for (Candidate& c : r->fallbacks)
        if (c.charset) FcCharSetDestroy(c.charset);
    }
    // The faces must go before the library: FT_Done_FreeType frees the faces still open, and the
    // entries' destructors would then release them a second time.
    faces_.clear();
    if (ft_) FT_Done_FreeType(ft_);
    if (config_) FcConfigDestroy(config_);
  }

  // Fails when fontconfig gives no match or the matched file cannot be opened. An unknown family
  // normally still succeeds, since fontconfig returns the closest font it has.
  std::expected<FontId, TextError> font_id(const Font& font) override {
    std::lock_guard lock(mutex_);
    Resolved* r = resolve(font);
    if (!r) return std::unexpected(TextError{"no font for family \"" + font.family + "\""});
    return FontId{r->primary};
  }

  std::optional<FontMetrics> metrics(FontId font, float size) override {
    std::lock_guard lock(mutex_);
    if (font.value >= faces_.size()) return std::nullopt;
    const FaceEntry& f = *faces_[font.value];
    // Font units to the requested size: with 1000 units per em and size 20 the factor is 0.02, so
    // an ascender of 800 becomes 16.
    float s = size / f.upem;
    FontMetrics m;
    m.units_per_em = f.upem;
    m.ascent = f.ascender * s;
    m.descent = f.descender * s;
    m.line_gap = f.line_gap * s;
    m.underline_position = f.underline_position * s;
    m.underline_thickness = f.underline_thickness * s;
    m.strikeout_position = f.strikeout_position * s;
    m.strikeout_thickness = f.strikeout_thickness * s;
    m.x_height = f.x_height * s;
    m.cap_height = f.cap_height * s;
    return m;
  }

  std::optional<FontFace> face(FontId font) override {
    std::lock_guard lock(mutex_);
    if (font.value >= faces_.size()) return std::nullopt;
    return faces_[font.value]->info;
  }

  std::optional<GlyphOutline> outline(FontId font, uint32_t glyph, float size) override {
    std::lock_guard lock(mutex_);
    if (font.value >= faces_.size()) return std::nullopt;
    FaceEntry& f = *faces_[font.value];
    if (glyph >= static_cast<uint32_t>(f.ft->num_glyphs)) return std::nullopt;
    // Loading unscaled keeps the points in font units, so no size has to be set on the shared
    // FT_Face. The glyph lands in the face's single slot, which is why the lock is held until the
    // outline has been read.
    if (FT_Load_Glyph(f.ft, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
      return std::nullopt;
    GlyphOutline out;
    float scale = size / f.upem;
    out.advance = static_cast<float>(hb_font_get_glyph_h_advance(f.hb_font, glyph)) * scale;
    // Emboldening widens the glyph by a 24th of the size, 1 at size 24. Zero advances stay zero,
    // so that combining marks do not start to push the text along.
    if (out.advance != 0 && f.info.synthetic_bold) out.advance += size / 24;
    // A glyph without an outline, such as a bitmap, still reports its advance, with no commands.
    if (f.ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return out;
    FT_Outline* o = &f.ft->glyph->outline;
    // The strength is in font units here and becomes about size / 24 once the points are scaled,
    // in step with the wider advance.
    if (f.info.synthetic_bold) FT_Outline_Embolden(o, static_cast<FT_Pos>(f.upem / 24));
    if (f.info.synthetic_italic) {
      // The matrix is in 16.16 fixed point, where 0x10000 is 1. x gains the slant times y, so
      // points on the baseline stay put; this runs while y still points up.
      FT_Matrix shear{0x10000, static_cast<FT_Fixed>(kSyntheticSlant * 65536), 0, 0x10000};
      FT_Outline_Transform(o, &shear);
    }
    // Passed through FreeType's void pointer to the callbacks. p() scales and turns y downward: at
    // 1000 units per em and size 10, (500, 700) becomes (5, -7).
    struct Sink {
      GlyphOutline* out;
      float scale;
      bool open = false;
      Point p(const FT_Vector* v) const {
        return {static_cast<float>(v->x) * scale, -static_cast<float>(v->y) * scale};
      }
    } sink{&out, scale};
    using V = PathCommand::Verb;
    // Zeroing also clears shift and delta, so the callbacks get the coordinates unchanged.
    FT_Outline_Funcs funcs{};
    // FreeType reports no end of a contour, so the start of the next one closes the one before.
    // Returning 0 lets the decomposition go on.
    funcs.move_to = [](const FT_Vector* to, void* u) {
      auto* s = static_cast<Sink*>(u);
      if (s->open) s->out->commands.push_back({V::Close, {}});
      s->out->commands.push_back({V::Move, {s->p(to)}});
      s->open = true;
      return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* u) {
      auto* s = static_cast<Sink*>(u);
      s->out->commands.push_back({V::Line, {s->p(to)}});
      return 0;
    };
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
      auto* s = static_cast<Sink*>(u);
      s->out->commands.push_back({V::Quad, {s->p(c), s->p(to)}});
      return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
      auto* s = static_cast<Sink*>(u);
      s->out->commands.push_back({V::Cubic, {s->p(c1), s->p(c2), s->p(to)}});
      return 0;
    };
    if (FT_Outline_Decompose(o, &funcs, &sink) != 0) return std::nullopt;
    // Closes the last contour, which no further move_to follows; an empty glyph such as a space
    // gets no command.
    if (sink.open) out.commands.push_back({V::Close, {}});
    return out;
  }

  std::vector<std::string> families() override {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    if (!config_) return out;
    FcPattern* pat = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(config_, pat, os);
    if (set) {
      for (int i = 0; i < set->nfont; ++i) {
        FcChar8* fam = nullptr;
        // Takes the first name of each pattern. Several patterns can give the same one, hence the
        // sort and unique below.
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &fam) == FcResultMatch)
          out.emplace_back(reinterpret_cast<const char*>(fam));
      }
      FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

protected:
  std::expected<std::shared_ptr<detail::LineShaping>, TextError> shape_line(std::string_view text,
                                                                            std::vector<TextRun> runs) override {
    auto line = detail::start_shaping(text);
    line->glyphs.reserve(text.size());
    const std::vector<size_t>& cl = line->line->segmentation.clusters;
    const std::vector<uint8_t>& levels = line->line->segmentation.levels;
    // The clusters are boundaries, the end of the line included: grapheme g spans cl[g] to cl[g +
    // 1]. A single boundary gives no graphemes and so no pieces.
    size_t count = cl.size() - 1;

    // Pick a face per grapheme (under the lock), then shape without it.
    struct Piece {
      size_t start, end;
      const FaceEntry* face;
      uint32_t id;
      hb_script_t script;
      bool rtl;  // shaped right to left (an odd bidirectional level)
    };
    // The pieces keep raw face pointers after the lock is released. That holds because faces_ owns
    // each entry through a unique_ptr and drops none before destruction, even if another thread
    // makes the vector grow meanwhile.
    std::vector<Piece> pieces;
    {
      std::lock_guard lock(mutex_);
      std::vector<Resolved*> resolved;
      for (const TextRun& r : runs) {
        Resolved* res = resolve(r.font);
        if (!res) return std::unexpected(TextError{"no font for family \"" + r.font.family + "\""});
        resolved.push_back(res);
        const FaceEntry& f = *faces_[res->primary];
        // One entry per run, taken from its primary face even where fallback faces supply the
        // glyphs.
        line->run_faces.push_back({f.upem, f.ascender, f.descender, f.underline_position, f.underline_thickness});
      }
      // run_end is the byte offset where the current run stops. Runs of 5 and 3 bytes give 5, then
      // 8; a grapheme from 4 to 6 belongs to the first run, as its start decides. The runs must
      // not be empty.
      size_t run = 0, run_end = runs[0].len;
      hb_unicode_funcs_t* ufuncs = hb_unicode_funcs_get_default();
      hb_script_t script = HB_SCRIPT_COMMON;
      std::vector<char32_t> cps;
      for (size_t g = 0; g < count; ++g) {
        while (cl[g] >= run_end && run + 1 < runs.size()) run_end += runs[++run].len;
        cps.clear();
        for (size_t i = cl[g]; i < cl[g + 1];) {
          uc::CodePoint cp = uc::decode(text, i);
          cps.push_back(cp.value);
          i += cp.length;
        }
        uint32_t id = choose(*resolved[run], cps);
        // Without levels the whole line runs left to right.
        const bool rtl = !levels.empty() && (levels[g] & 1) != 0;
        hb_script_t sc = hb_unicode_script(ufuncs, cps.empty() ? 0 : cps[0]);
        // Spaces, digits and punctuation take the script of the grapheme before them, so "abc,
        // def" remains one Latin piece.
        if (sc == HB_SCRIPT_COMMON || sc == HB_SCRIPT_INHERITED || sc == HB_SCRIPT_UNKNOWN) sc = script;
        // The run is not compared: neighbouring runs that end up on the same face are shaped
        // together, so kerning and ligatures can cross from one to the next.
        if (!pieces.empty() && pieces.back().id == id && pieces.back().rtl == rtl &&
            (pieces.back().script == sc || sc == HB_SCRIPT_COMMON)) {
          pieces.back().end = cl[g + 1];
          if (pieces.back().script == HB_SCRIPT_COMMON) pieces.back().script = sc;
        } else {
          pieces.push_back({cl[g], cl[g + 1], faces_[id].get(), id, sc, rtl});
        }
        script = sc;
      }
    }

    // Control characters have no glyphs; they are shaped as spaces.
    std::string shaping_text;
    std::string_view src = text;
    // Each control byte is replaced by one space byte, so the length stays the same and the piece
    // offsets and glyph indices still fit the original text. In UTF-8 such bytes occur only as
    // whole characters.
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
      shaping_text = std::string(text);
      for (char& c : shaping_text)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
      src = shaping_text;
    }

    // One buffer per thread, reused between calls: this part runs without the lock, so threads
    // must not share it.
    thread_local HbBuffer buffer;
    std::vector<uint32_t> face_ids;  // the face id of each of line->faces
    for (const Piece& p : pieces) {
      const FaceEntry& f = *p.face;
      // The position in line->faces, or its size for a face not seen yet: pieces with ids 7, 3, 7
      // get 0, 1, 0.
      const uint32_t face =
          static_cast<uint32_t>(std::find(face_ids.begin(), face_ids.end(), p.id) - face_ids.begin());
      if (face == face_ids.size()) {
        face_ids.push_back(p.id);
        // The bold flag goes along because the advances HarfBuzz returns know nothing of the
        // emboldening.
        line->faces.push_back({f.upem, f.info.synthetic_bold});
      }
      hb_buffer_t* buf = buffer.get();
      hb_buffer_clear_contents(buf);
      // HarfBuzz gets the whole line with the piece as a range in it: letters at a piece's edge
      // see their neighbours for joining, and the clusters come back as byte offsets in the line,
      // not in the piece.
      hb_buffer_add_utf8(buf, src.data(), static_cast<int>(src.size()), static_cast<unsigned>(p.start),
                         static_cast<int>(p.end - p.start));
      // Right-to-left pieces are shaped in their direction (joining,
      // mirrored brackets, mark placement) and kept in logical order: the
      // rows are put in visual order when wrapping.
      const hb_direction_t dir = p.rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR;
      hb_buffer_set_direction(buf, dir);
      // A common script is left unset so that the guess below can take it from the text; the guess
      // also fills in the language.
      if (p.script != HB_SCRIPT_COMMON) hb_buffer_set_script(buf, p.script);
      hb_buffer_guess_segment_properties(buf);
      hb_buffer_set_direction(buf, dir);
      hb_shape(f.hb_font, buf, nullptr, 0);
      unsigned n = 0;
      hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
      hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
      for (unsigned k = 0; k < n; ++k) {
        // HarfBuzz returns right-to-left glyphs leftmost first, so reading them backwards restores
        // logical order: for three glyphs 2, 1, 0.
        const unsigned i = p.rtl ? n - 1 - k : k;
        detail::LineShaping::Glyph& g = line->glyphs.emplace_back();
        g.font = FontId{p.id};
        g.id = info[i].codepoint;
        g.face = face;
        g.index = info[i].cluster;
        // Positions stay in font units because the HarfBuzz font keeps its default scale.
        // HarfBuzz's y grows upward, so it is negated below.
        g.advance = static_cast<float>(pos[i].x_advance);
        g.dx = static_cast<float>(pos[i].x_offset);
        g.y = -static_cast<float>(pos[i].y_offset);
      }
    }
    return line;
  }

private:
  struct HbBuffer {
    hb_buffer_t* buf = hb_buffer_create();
    ~HbBuffer() { hb_buffer_destroy(buf); }
    hb_buffer_t* get() { return buf; }
  };

  // Registers (once) the face in `path` at `index` with the synthetic styles.
  // The face in `path` at `index`, emboldened or slanted where the request
  // asks for more than the face has.
  std::optional<uint32_t> face_for(const std::string& path, int index, bool want_bold, bool want_italic,
                                   const std::string& family_hint) {
    // The plain face is registered first, as its real weight and slant decide what must be
    // synthesized. A request for bold on a face of weight 400 therefore leaves two faces in the
    // table.
    auto base = register_face(path, index, false, false, family_hint);
    if (!base) return std::nullopt;
    const FontFace& info = faces_[*base]->info;
    bool bold = want_bold && info.weight < kBoldThreshold;
    bool italic = want_italic && !info.italic;
    if (!bold && !italic) return base;
    return register_face(path, index, bold, italic, family_hint);
  }

  // The caller must hold the mutex. The key joins path, index and styles, such as "a.ttf#0b" for
  // bold. The family hint is not in it, so the first registration settles the name. Failures are
  // not remembered here.
  std::optional<uint32_t> register_face(const std::string& path, int index, bool bold, bool italic,
                                        const std::string& family_hint) {
    std::string key = path + "#" + std::to_string(index) + (bold ? "b" : "") + (italic ? "i" : "");
    auto it = face_ids_.find(key);
    if (it != face_ids_.end()) return it->second;
    if (!ft_) return std::nullopt;
    auto entry = std::make_unique<FaceEntry>();
    entry->key = key;
    if (FT_New_Face(ft_, path.c_str(), index, &entry->ft) != 0) {
      entry->ft = nullptr;
      return std::nullopt;
    }
    // HarfBuzz reads the file separately from FreeType. The face takes its own reference to the
    // blob, so ours is dropped right after.
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str());
    if (!blob) return std::nullopt;
    entry->hb_face = hb_face_create(blob, static_cast<unsigned>(index));
    hb_blob_destroy(blob);
    entry->hb_font = hb_font_create(entry->hb_face);
    // An immutable font can be used by several threads at once, which shape_line relies on when it
    // shapes without the lock.
    hb_font_make_immutable(entry->hb_font);
    FT_Face ft = entry->ft;
    // Sizes are divided by this, so a font that states 0 gets 1000.
    entry->upem = ft->units_per_EM ? static_cast<float>(ft->units_per_EM) : 1000.0f;
    entry->ascender = static_cast<float>(ft->ascender);
    entry->descender = static_cast<float>(-ft->descender);
    // FreeType's height is the distance between baselines: 1100 with an ascender of 800 and a
    // descender of 200 leaves a gap of 100. A smaller height gives 0, not a negative gap.
    entry->line_gap = std::max(0.0f, static_cast<float>(ft->height) - entry->ascender - entry->descender);
    entry->underline_position = static_cast<float>(-ft->underline_position);
    entry->underline_thickness = static_cast<float>(ft->underline_thickness);
    // Estimates for fonts without an OS/2 table, replaced below where the table has values; x
    // height and cap height exist in it from version 2 on.
    entry->x_height = entry->upem * 0.5f;
    entry->cap_height = entry->upem * 0.7f;
    entry->strikeout_position = entry->upem * 0.25f;
    entry->strikeout_thickness = entry->underline_thickness;
    int weight = (ft->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
    // FreeType marks a missing OS/2 table with version 0xFFFF. A weight class outside 1 to 1000 is
    // ignored, keeping the 700 or 400 from the style flags.
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
      if (os2->usWeightClass >= 1 && os2->usWeightClass <= 1000) weight = os2->usWeightClass;
      entry->strikeout_position = os2->yStrikeoutPosition;
      entry->strikeout_thickness = os2->yStrikeoutSize;
      if (os2->version >= 2) {
        entry->x_height = os2->sxHeight;
        entry->cap_height = os2->sCapHeight;
      }
    }
    for (char32_t c = 0; c < 128; ++c) {
      hb_codepoint_t g;
      entry->ascii[c] = hb_font_get_nominal_glyph(entry->hb_font, c, &g) != 0;
    }
    FontFace& info = entry->info;
    info.path = path;
    info.face_index = index;
    // A hint wins over the file's own family name; fallback faces come without one and take the
    // file's.
    info.family = family_hint.empty() && ft->family_name ? ft->family_name : family_hint;
    info.style = ft->style_name ? ft->style_name : "";
    if (const char* ps = FT_Get_Postscript_Name(ft)) info.postscript_name = ps;
    // Weight and italic describe the file itself, even for a synthetic face; face_for compares the
    // request with them.
    info.weight = weight;
    info.italic = (ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    info.synthetic_bold = bold;
    info.synthetic_italic = italic;
    // The id is the index the entry is about to get, so nothing may be added to faces_ in between.
    uint32_t id = static_cast<uint32_t>(faces_.size());
    faces_.push_back(std::move(entry));
    face_ids_.emplace(key, id);
    return id;
  }

  // The first value of the property, or empty if there is none. It is copied because the string
  // belongs to the pattern.
  static std::string pattern_string(FcPattern* p, const char* object) {
    FcChar8* s = nullptr;
    if (FcPatternGetString(p, object, 0, &s) != FcResultMatch || !s) return {};
    return reinterpret_cast<const char*>(s);
  }
  static int pattern_int(FcPattern* p, const char* object, int fallback) {
    int v = 0;
    return FcPatternGetInteger(p, object, 0, &v) == FcResultMatch ? v : fallback;
  }

  // The caller must hold the mutex. The key uses the family as asked for, before aliases: Arial at
  // 700 italic gives "arial|700i". A failure is not stored, so the next request tries again.
  Resolved* resolve(const Font& font) {
    std::string key = lower_ascii(font.family) + "|" + std::to_string(font.weight) + (font.italic ? "i" : "");
    auto it = resolved_.find(key);
    if (it != resolved_.end()) return it->second.get();
    if (!config_) return nullptr;
    std::string family = resolve_alias(font.family);
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // fontconfig has its own weight scale, where 400 is 80 and 700 is 200; the clamp keeps the
    // request within what the conversion accepts.
    FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(std::clamp(font.weight, 1, 1000)));
    FcPatternAddInteger(pat, FC_SLANT, font.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Both substitutions must come before matching: they add the configured replacement families
    // and fill in the properties left open.
    FcConfigSubstitute(config_, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(config_, pat, &result);
    if (!match) {
      FcPatternDestroy(pat);
      return nullptr;
    }
    auto r = std::make_unique<Resolved>();
    r->want_bold = font.weight >= kBoldThreshold;
    r->want_italic = font.italic;
    std::string path = pattern_string(match, FC_FILE);
    int index = pattern_int(match, FC_INDEX, 0);
    auto id = face_for(path, index, r->want_bold, r->want_italic, pattern_string(match, FC_FAMILY));
    FcPatternDestroy(match);
    if (!id) {
      FcPatternDestroy(pat);
      return nullptr;
    }
    r->primary = *id;
    // The pattern now belongs to the entry, which needs it for sorting the fallbacks; the failure
    // paths above destroy it themselves.
    r->pattern = pat;
    Resolved* out = r.get();
    resolved_.emplace(key, std::move(r));
    return out;
  }

  void load_fallbacks(Resolved& r) {
    // Set before the search, so that a failed one is not repeated for each missing character.
    r.fallbacks_loaded = true;
    FcResult result;
    // FcTrue trims the list: fonts that add no characters to those before them are left out.
    FcFontSet* set = FcFontSort(config_, r.pattern, FcTrue, nullptr, &result);
    if (!set) return;
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* p = set->fonts[i];
      Candidate c;
      c.path = pattern_string(p, FC_FILE);
      if (c.path.empty()) continue;
      c.index = pattern_int(p, FC_INDEX, 0);
      FcCharSet* cs = nullptr;
      // The copy takes a reference, which keeps the charset alive after the font set is destroyed.
      if (FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) == FcResultMatch && cs) c.charset = FcCharSetCopy(cs);
      r.fallbacks.push_back(std::move(c));
    }
    FcFontSetDestroy(set);
  }

  // True for a grapheme that is empty or has nothing but ignorable characters, which therefore
  // stays with the primary face.
  bool covers(const FaceEntry& f, const std::vector<char32_t>& cps) {
    for (char32_t c : cps)
      if (!ignorable_for_coverage(c) && !f.has(c)) return false;
    return true;
  }

  // The first face of the run's font, then of fontconfig's list, that has every
  // character of the grapheme; else the first with its first character; else the primary.
  uint32_t choose(Resolved& r, const std::vector<char32_t>& cps) {
    const FaceEntry& primary = *faces_[r.primary];
    if (covers(primary, cps)) return r.primary;
    bool single = cps.size() == 1;
    if (single) {
      // Only single code points are remembered; longer graphemes that the primary lacks walk the
      // list each time.
      auto it = r.choice.find(cps[0]);
      if (it != r.choice.end()) return it->second;
    }
    if (!r.fallbacks_loaded) load_fallbacks(r);
    std::optional<uint32_t> base_match;
    uint32_t chosen = r.primary;
    bool found = false;
    for (Candidate& c : r.fallbacks) {
      if (c.failed) continue;
      bool all = true, first = false;
      for (size_t i = 0; i < cps.size(); ++i) {
        if (ignorable_for_coverage(cps[i])) continue;
        // fontconfig's charset is asked first, so that a font file is opened only once it looks
        // useful.
        bool has = c.charset && FcCharSetHasChar(c.charset, cps[i]);
        if (i == 0) first = has;
        if (!has) all = false;
      }
      // Goes on with a font that has the whole grapheme, or with one that has its first character
      // while no such font has been noted.
      if (!all && !(first && !base_match)) continue;
      if (!c.id) {
        c.id = face_for(c.path, c.index, r.want_bold, r.want_italic, {});
        if (!c.id) {
          c.failed = true;
          continue;
        }
      }
      // The opened font has the last word, since its own character map may differ from the
      // charset.
      if (all && covers(*faces_[*c.id], cps)) {
        chosen = *c.id;
        found = true;
        break;
      }
      // For a letter with a mark that no font has together, this is the first font with the
      // letter.
      if (first && !base_match) base_match = c.id;
    }
    if (!found && base_match) chosen = *base_match;
    // Kept even when nothing was found and the primary stands in, so a character without a font is
    // searched for once per resolved font.
    if (single) r.choice.emplace(cps[0], chosen);
    return chosen;
  }

  // Separate from the private mutex of ShapingSystem. It is not recursive: the public methods and
  // shape_line lock it, and the private helpers expect it to be held.
  std::mutex mutex_;
  FcConfig* config_ = nullptr;
  FT_Library ft_ = nullptr;
  std::vector<std::unique_ptr<FaceEntry>> faces_;
  std::map<std::string, uint32_t> face_ids_;
  std::unordered_map<std::string, std::unique_ptr<Resolved>> resolved_;
};


}  // namespace

std::shared_ptr<TextSystem> make_system_text_system() { return std::make_shared<SystemTextSystem>(); }

// Lists the files in fontconfig's order for a regular upright font, best first; empty if there is
// no configuration.
std::vector<FontFileCandidate> font_files_covering(char32_t c) {
  std::vector<FontFileCandidate> out;
  // Null stands for the current configuration. This takes a reference, which FcConfigDestroy gives
  // back at the end.
  FcConfig* config = FcConfigReference(nullptr);
  if (!config) return out;
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* wanted = FcCharSetCreate();
  FcCharSetAddChar(wanted, c);
  FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  // FcFalse keeps the list untrimmed, so fonts whose characters earlier ones already cover are
  // listed too.
  if (FcFontSet* set = FcFontSort(config, pattern, FcFalse, nullptr, &result)) {
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* p = set->fonts[i];
      FcCharSet* cs = nullptr;
      // The charset in the pattern is a preference for sorting, not a filter, so each font is
      // checked for the character.
      if (FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) != FcResultMatch || !cs || !FcCharSetHasChar(cs, c)) continue;
      FcChar8* file = nullptr;
      if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
      int index = 0;
      FcPatternGetInteger(p, FC_INDEX, 0, &index);
      out.push_back({reinterpret_cast<const char*>(file), index});
    }
    FcFontSetDestroy(set);
  }
  FcCharSetDestroy(wanted);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return out;
}

// Merges the charsets of the installed fonts once and tests each character against the union. The
// result keeps the input's order and its duplicates.
std::vector<char32_t> characters_without_font(std::span<const char32_t> chars) {
  std::vector<char32_t> out;
  if (chars.empty()) return out;
  FcConfig* config = FcConfigReference(nullptr);
  // Without a configuration no font can be found, so every character is reported.
  if (!config) return {chars.begin(), chars.end()};
  // An empty pattern places no condition, so the listing covers every font.
  FcPattern* any = FcPatternCreate();
  FcObjectSet* wanted = FcObjectSetBuild(FC_CHARSET, nullptr);
  FcCharSet* all = FcCharSetCreate();
  if (FcFontSet* set = FcFontList(config, any, wanted)) {
    for (int i = 0; i < set->nfont; ++i) {
      FcCharSet* cs = nullptr;
      if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &cs) == FcResultMatch && cs) FcCharSetMerge(all, cs, nullptr);
    }
    FcFontSetDestroy(set);
  }
  for (char32_t c : chars)
    if (!FcCharSetHasChar(all, c)) out.push_back(c);
  FcCharSetDestroy(all);
  FcObjectSetDestroy(wanted);
  FcPatternDestroy(any);
  FcConfigDestroy(config);
  return out;
}

}  // namespace platform::text
