/*
 * Implements a text system whose results follow from simple arithmetic on code points, with no
 * font files read. A font resolves to a two-bit id, which the metrics, face and outline queries
 * decode and range-check. Shaping emits one glyph per code point, with the code point as glyph id,
 * so an outline can recompute its width from the id alone. Shaped positions are in em, while
 * metrics and outlines are already multiplied by the size.
 */
#include "platform/text/shaping_system.h"
#include "platform/unicode/unicode.h"

namespace platform::text {

namespace {

namespace uc = platform::unicode;

constexpr float kFakeAscent = 0.8f, kFakeDescent = 0.2f;
constexpr float kFakeUnderlinePosition = 0.1f, kFakeUnderlineThickness = 0.05f;
// Asking for this family yields an error; every other name resolves, whether or not families()
// lists it.
constexpr std::string_view kFailingFamily = "fail";

// Deterministic metrics for headless tests.
class FakeTextSystem final : public detail::ShapingSystem {
public:
  using ShapingSystem::ShapingSystem;

  std::expected<FontId, TextError> font_id(const Font& font) override {
    if (font.family == kFailingFamily) return std::unexpected(missing(font));
    // Bit 0 is bold (weight 600 and up), bit 1 italic: weight 700 italic gives 3. Ids above 3 are
    // therefore rejected by the queries below.
    return FontId{(font.weight >= 600 ? 1u : 0u) | (font.italic ? 2u : 0u)};
  }

  std::optional<FontMetrics> metrics(FontId font, float size) override {
    if (font.value > 3) return std::nullopt;
    FontMetrics m;
    m.units_per_em = 1000;
    m.ascent = kFakeAscent * size;
    m.descent = kFakeDescent * size;
    m.underline_position = kFakeUnderlinePosition * size;
    m.underline_thickness = kFakeUnderlineThickness * size;
    m.strikeout_position = 0.3f * size;
    m.strikeout_thickness = 0.05f * size;
    m.x_height = 0.5f * size;
    m.cap_height = 0.7f * size;
    return m;
  }

  std::optional<FontFace> face(FontId font) override {
    if (font.value > 3) return std::nullopt;
    FontFace f;
    f.family = "Fake";
    bool bold = font.value & 1, italic = font.value & 2;
    f.style = bold ? (italic ? "Bold Italic" : "Bold") : (italic ? "Italic" : "Regular");
    f.postscript_name = "Fake-" + f.style;
    f.weight = bold ? 700 : 400;
    f.italic = italic;
    return f;
  }

  std::optional<GlyphOutline> outline(FontId font, uint32_t glyph, float size) override {
    if (font.value > 3) return std::nullopt;
    // A box as wide as the glyph's advance, from the baseline to the ascent.
    float w = advance(glyph, 0) * size;
    GlyphOutline o;
    o.advance = w;
    if (w > 0) {
      using V = PathCommand::Verb;
      // y grows downwards, so the top is negative: 'a' at size 20 is a box 10 wide from y = 0 to y
      // = -16.
      float top = -kFakeAscent * size;
      o.commands = {{V::Move, {{0, 0}}}, {V::Line, {{w, 0}}}, {V::Line, {{w, top}}},
                    {V::Line, {{0, top}}}, {V::Close, {}}};
    }
    return o;
  }

  std::vector<std::string> families() override { return {"Fake"}; }

protected:
  std::expected<std::shared_ptr<detail::LineShaping>, TextError> shape_line(std::string_view text,
                                                                            std::vector<TextRun> runs) override {
    auto line = detail::start_shaping(text);
    // One face whose em is the unit: positions are in em.
    line->faces.push_back({1, false});
    // One entry serves all runs, since every fake font has the same metrics.
    line->run_faces.push_back({1, kFakeAscent, kFakeDescent, kFakeUnderlinePosition, kFakeUnderlineThickness});
    size_t run = 0, run_end = runs[0].len;
    FontId font;
    // Checks every run, even an empty one, before any glyph is made; the unchecked *font_id calls
    // below rely on it.
    for (const TextRun& r : runs)
      if (r.font.family == kFailingFamily) return std::unexpected(missing(r.font));
    font = *font_id(runs[0].font);
    line->glyphs.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
      // A loop rather than a single step, to pass over empty runs: with lengths 3, 0, 2, byte 3
      // moves straight to the third run. The last run also takes any text beyond its end.
      while (i >= run_end && run + 1 < runs.size()) {
        run_end += runs[++run].len;
        font = *font_id(runs[run].font);
      }
      uc::CodePoint cp = uc::decode(text, i);
      char32_t next = uc::decode(text, i + cp.length).value;
      detail::LineShaping::Glyph& g = line->glyphs.emplace_back();
      g.font = font;
      g.id = static_cast<uint32_t>(cp.value);
      g.index = i;
      g.advance = advance(cp.value, next);
      i += cp.length;
    }
    return line;
  }

private:
  static TextError missing(const Font& font) { return TextError{"no font for family \"" + font.family + "\""}; }

  // Advance in em of a character followed by `next`.
  static float advance(char32_t c, char32_t next) {
    // Tested before width, so a joiner or variation selector adds nothing: a pictograph followed
    // by U+FE0F measures 1 + 0 em.
    if (c == 0x200B || c == 0x200D || uc::is_mark(c) || uc::is_default_ignorable(c)) return 0;
    if (uc::is_wide(c) || uc::is_emoji_presentation(c) || (next == 0xFE0F && uc::is_extended_pictographic(c)))
      return 1;
    return 0.5f;
  }
};

}  // namespace

std::shared_ptr<TextSystem> make_fake_text_system() { return std::make_shared<FakeTextSystem>(); }
std::shared_ptr<TextSystem> make_fake_text_system(size_t cache_bytes) {
  return std::make_shared<FakeTextSystem>(cache_bytes);
}

}  // namespace platform::text
