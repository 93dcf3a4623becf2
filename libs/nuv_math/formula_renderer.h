#pragma once
// nuv_math — the formula renderer: TeX source of one formula -> a standalone
// SVG document with its size and baseline, through platform::texmath and the
// built-in math font, with a bounded per-renderer cache of recent outcomes.
//
// Supported TeX: see platform/texmath/texmath.h.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace platform::texmath {
class MathFont;
}

namespace nuv_math {

inline constexpr std::size_t kMaxSourceBytes = 8192;
inline constexpr std::size_t kMaxSvgBytes = 2097152;
inline constexpr float kMaxDimension = 16384.0f;
inline constexpr std::size_t kMaxCacheEntries = 128;
inline constexpr std::uint64_t kMaxCacheCost = 8388608;

inline constexpr const char* kSourceTooLong = "Formula exceeds the 8192-byte source limit";
inline constexpr const char* kEmptyFormula = "Formula and font size must be nonempty";
inline constexpr const char* kOutOfBounds = "Formula exceeds the layout bounds";
inline constexpr const char* kNoVisibleBounds = "Formula has no visible bounds";
inline constexpr const char* kSvgTooLarge = "Formula exceeds the SVG size limit";

struct FormulaOptions {
  std::uint16_t font_size = 768;  // 1/64 px
  std::uint8_t red = 0, green = 0, blue = 0;
  bool display = false;
  friend bool operator==(const FormulaOptions&, const FormulaOptions&) = default;
};

struct RenderedFormula {
  std::string svg;
  float width = 0;     // px
  float height = 0;    // px, above plus below the baseline
  float baseline = 0;  // px, from the top edge down to the baseline
};

using FormulaOutcome = std::expected<std::shared_ptr<const RenderedFormula>, std::string>;

// The built-in font's bytes (embedded at build time).
std::span<const std::uint8_t> builtin_font();
// The built-in fallback font's bytes: symbols the math font lacks (such as
// \bigstar and \blacklozenge) are drawn from it.
std::span<const std::uint8_t> builtin_fallback_font();

class FormulaRenderer {
 public:
  // Parses the built-in font and its fallback; a font the layout library
  // rejects gives its error text.
  static std::expected<FormulaRenderer, std::string> create();
  // The same with other font bytes, which must outlive the renderer.
  static std::expected<FormulaRenderer, std::string> create_with_font(std::span<const std::uint8_t> font);

  FormulaRenderer(FormulaRenderer&&) noexcept;
  FormulaRenderer& operator=(FormulaRenderer&&) noexcept;
  ~FormulaRenderer();

  FormulaOutcome render(std::string_view tex, const FormulaOptions& options);

  std::size_t cache_entries() const { return cache_.size(); }
  std::uint64_t cache_cost() const { return cost_; }

 private:
  struct Entry {
    std::string tex;
    FormulaOptions options;
    std::shared_ptr<const RenderedFormula> formula;  // null when failed
    std::string error;
    std::uint64_t cost = 0;
  };
  FormulaRenderer() = default;
  FormulaOutcome produce(std::string_view tex, const FormulaOptions& options);

  std::shared_ptr<platform::texmath::MathFont> font_;
  std::deque<Entry> cache_;
  std::uint64_t cost_ = 0;
};

}  // namespace nuv_math

namespace math_layout {
// Renders with this thread's layout renderer (created on first use).
nuv_math::FormulaOutcome render_formula(std::string_view tex, const nuv_math::FormulaOptions& options);
}  // namespace math_layout

namespace math_export {
// Renders with this thread's export renderer at 12 px in black.
nuv_math::FormulaOutcome render_formula(std::string_view tex, bool display);
}  // namespace math_export
