/*
 * Turns the TeX source of one formula into an SVG document with its size and baseline, and
 * remembers recent outcomes. render checks the source length and searches the cache; on a miss it
 * calls produce, which parses, lays out, checks the bounds and writes the SVG. Failures come back
 * as error text and are cached like successes. The two render_formula functions keep a
 * thread_local renderer each, so the cache needs no lock, but one formula may be rendered once per
 * thread and entry point.
 */
#include "nuv_math/formula_renderer.h"

#include <cmath>
#include <optional>

#include "platform/texmath/texmath.h"

extern "C" const unsigned char nuv_math_builtin_font[];
extern "C" const unsigned char nuv_math_builtin_font_end[];
extern "C" const unsigned char nuv_math_fallback_font[];
extern "C" const unsigned char nuv_math_fallback_font_end[];

namespace nuv_math {
namespace tx = platform::texmath;

std::span<const std::uint8_t> builtin_font() {
  return {nuv_math_builtin_font, std::size_t(nuv_math_builtin_font_end - nuv_math_builtin_font)};
}

std::span<const std::uint8_t> builtin_fallback_font() {
  return {nuv_math_fallback_font, std::size_t(nuv_math_fallback_font_end - nuv_math_fallback_font)};
}

namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the character at i; 0 length when the bytes are not valid UTF-8.
std::size_t decode_at(std::string_view s, std::size_t i, char32_t& cp) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The lead byte gives the length: 0xE3 >> 4 is 14, so three bytes follow this path, and E3 80 80
  // decodes to 0x3000. A stray continuation byte matches no pattern and gives 0.
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d >> 6) != 2) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  return n;
}

bool is_blank(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    char32_t cp;
    std::size_t n = decode_at(s, i, cp);
    // Undecodable bytes count as content, so such a source goes on to tx::parse. An empty source
    // never enters the loop and is blank.
    if (n == 0 || !is_white_space(cp)) return false;
    i += n;
  }
  return true;
}

// A box dimension times the scale as a 32-bit float, within the layout bounds.
bool in_bounds(tx::Rational dimension, tx::Rational scale, float& out) {
  out = (dimension * scale).to_float();
  // Zero passes and is left to the visible-bounds check in produce; a negative dimension fails
  // here.
  return std::isfinite(out) && out >= 0.0f && out <= kMaxDimension;
}

}  // namespace

std::expected<FormulaRenderer, std::string> FormulaRenderer::create() {
  auto r = create_with_font(builtin_font());
  if (!r) return r;
  if (auto added = tx::add_fallback_font(*r->font_, builtin_fallback_font()); !added)
    return std::unexpected(added.error());
  return r;
}

std::expected<FormulaRenderer, std::string> FormulaRenderer::create_with_font(std::span<const std::uint8_t> font) {
  auto loaded = tx::load_font(font);
  if (!loaded) return std::unexpected(loaded.error());
  FormulaRenderer r;
  r.font_ = std::move(*loaded);
  return r;
}

FormulaRenderer::FormulaRenderer(FormulaRenderer&&) noexcept = default;
FormulaRenderer& FormulaRenderer::operator=(FormulaRenderer&&) noexcept = default;
FormulaRenderer::~FormulaRenderer() = default;

FormulaOutcome FormulaRenderer::produce(std::string_view tex, const FormulaOptions& options) {
  if (options.font_size == 0 || is_blank(tex)) return std::unexpected(std::string(kEmptyFormula));
  // font_size counts 1/64 px, so 768 gives a scale of 12, and a box dimension times the scale is
  // in pixels.
  tx::Rational scale(options.font_size, 64);
  auto nodes = tx::parse(tex);
  if (!nodes) return std::unexpected(nodes.error());
  auto box = tx::layout(*font_, *nodes, options.display, scale);
  if (!box) return std::unexpected(box.error());
  float width, height, total;
  // The part above the baseline is checked apart from the total, so a box wholly below the
  // baseline is refused even when its total is positive.
  if (!in_bounds(box->width(), scale, width) || !in_bounds(box->height(), scale, height) ||
      !in_bounds(box->height() + box->depth(), scale, total))
    return std::unexpected(std::string(kOutOfBounds));
  if (width <= 0.0f || total <= 0.0f) return std::unexpected(std::string(kNoVisibleBounds));
  auto svg = tx::write_svg(*box, scale, options.red, options.green, options.blue, kMaxSvgBytes);
  if (!svg) return std::unexpected(svg.error());
  if (svg->size() > kMaxSvgBytes) return std::unexpected(std::string(kSvgTooLarge));
  auto formula = std::make_shared<RenderedFormula>();
  formula->svg = std::move(*svg);
  formula->width = width;
  formula->height = total;
  // The box's height is only the part above the baseline, which is the distance from the top edge
  // down to it.
  formula->baseline = height;
  return formula;
}

FormulaOutcome FormulaRenderer::render(std::string_view tex, const FormulaOptions& options) {
  if (tex.size() > kMaxSourceBytes) return std::unexpected(std::string(kSourceTooLong));
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (it->options == options && it->tex == tex) {
      // A hit moves to the back, which keeps the front the least recently used. The entry is moved
      // out first because erase destroys it; cost_ stays the same.
      Entry hit = std::move(*it);
      cache_.erase(it);
      cache_.push_back(std::move(hit));
      const Entry& e = cache_.back();
      if (e.formula) return e.formula;
      return std::unexpected(e.error);
    }
  }
  FormulaOutcome outcome = produce(tex, options);
  Entry entry;
  entry.tex.assign(tex);
  entry.options = options;
  if (outcome) {
    entry.formula = *outcome;
    entry.cost = tex.size() + entry.formula->svg.size();
  } else {
    entry.error = outcome.error();
    entry.cost = tex.size() + entry.error.size();
  }
  // With 128 entries stored, one leaves so that the new one makes 128 again. The cost is tested
  // with the new entry included, before it is added.
  while (cache_.size() > kMaxCacheEntries - 1 || (!cache_.empty() && cost_ + entry.cost > kMaxCacheCost)) {
    cost_ -= cache_.front().cost;
    cache_.pop_front();
  }
  cost_ += entry.cost;
  cache_.push_back(std::move(entry));
  return outcome;
}

namespace {

using ThreadRenderer = std::optional<std::expected<FormulaRenderer, std::string>>;

FormulaOutcome render_with(ThreadRenderer& slot, std::string_view tex, const FormulaOptions& options) {
  // A failed creation stays in the slot too, so later calls on this thread return the same error
  // without loading the font again.
  if (!slot) slot.emplace(FormulaRenderer::create());
  if (!*slot) return std::unexpected(std::string((*slot).error()));
  return (**slot).render(tex, options);
}

}  // namespace
}  // namespace nuv_math

namespace math_layout {
nuv_math::FormulaOutcome render_formula(std::string_view tex, const nuv_math::FormulaOptions& options) {
  thread_local nuv_math::ThreadRenderer renderer;
  return nuv_math::render_with(renderer, tex, options);
}
}  // namespace math_layout

namespace math_export {
nuv_math::FormulaOutcome render_formula(std::string_view tex, bool display) {
  thread_local nuv_math::ThreadRenderer renderer;
  nuv_math::FormulaOptions options;
  options.font_size = 768;
  options.display = display;
  return nuv_math::render_with(renderer, tex, options);
}
}  // namespace math_export
