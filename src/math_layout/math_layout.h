// Formulas in running text: every Math range of a text is rendered as
// mathematics, rasterized for the screen, given a box of its exact size and
// baseline in the shaped text in place of its TeX source, and painted over
// the laid-out lines. A formula that cannot be shown this way keeps its TeX
// source in the text and leaves a note for the caller.
//
// Sizes are logical pixels; offsets are byte offsets into UTF-8 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document_style/document_style.h"
#include "nuv_document/block.h"
#include "nuv_math/formula_renderer.h"
#include "platform/text/text_system.h"
#include "platform/ui/geometry.h"

namespace platform::ui {
struct Bitmap;
class Window;
}  // namespace platform::ui

namespace math_layout {

// ---- Limits and constants ----
inline constexpr float kFontSizeUnit = 64;              // FormulaOptions font_size per px
inline constexpr float kUnwrappedMaxFormulaWidth = 4096;  // also always for table cells
inline constexpr float kMaxFormulaHeight = 256;
inline constexpr float kFormulaLeadingFactor = 0.5f;    // x font size, added when raising the line height
inline constexpr float kLineSlack = 2;                  // added to a line's ascent + descent
inline constexpr float kMaxDisplayParagraphHeight = 512;
inline constexpr float kRasterDensity = 2;              // image pixels per px
inline constexpr std::uint64_t kMaxImagePixels = 1048576;
inline constexpr std::size_t kMaxImageCacheEntries = 128;
inline constexpr std::uint64_t kMaxImageCacheCost = 16777216;

inline constexpr std::uint8_t kLightFormulaColor[3] = {30, 41, 59};
inline constexpr std::uint8_t kDarkFormulaColor[3] = {226, 232, 240};

// ---- Notes for formulas shown as their source ----
inline constexpr std::string_view kRendererNotePrefix = "Formula: ";
inline constexpr std::string_view kShowingSourceSuffix = "; showing LaTeX source.";
inline constexpr std::string_view kNotRasterized = "Could not rasterize formula; showing LaTeX source.";
inline constexpr std::string_view kDoesNotFit = "Formula does not fit the available bounds; showing LaTeX source.";
inline constexpr std::string_view kParagraphTooTall =
    "Mathematical paragraph exceeds page bounds. Separate display equations with blank lines; showing LaTeX "
    "source.";

// A formula raster: premultiplied BGRA, as the UI framework paints images.
using FormulaImage = std::shared_ptr<const platform::ui::Bitmap>;
using SharedFormula = std::shared_ptr<const nuv_math::RenderedFormula>;
// One styled run handed to the text shaper.
using StyledRun = platform::text::TextRun;

// One formula placed in a text.
struct FormulaBox {
  SharedFormula formula;
  FormulaImage image;          // rasterized at twice the formula's pixel size
  std::size_t start = 0;       // the whole math span, delimiters included
  std::size_t end = 0;
  bool display = false;
};

enum class TextAlign : std::uint8_t { Left, Center, Right };

// Where a text's lines are painted: its top-left corner and its width.
struct TextBounds {
  float x = 0, y = 0, width = 0;
};

// Where one box's image goes.
struct FormulaPlacement {
  std::size_t box = 0;  // index into FormulaLayout::boxes
  platform::ui::Bounds rect;
};

// The formulas of one text.
struct FormulaLayout {
  std::vector<FormulaBox> boxes;      // in the order of the style ranges
  std::vector<std::string> messages;  // one per formula shown as source, plus the paragraph note
  float line_height = 0;              // raised to fit the formulas
  float base_line_height = 0;         // as the caller asked

  // Where the images go over `lines` (the lines this layout was shaped with).
  std::vector<FormulaPlacement> placements(std::span<const platform::text::Line> lines, TextBounds bounds,
                                           TextAlign align) const;
  // Paints the images at their placements; nothing without boxes.
  void paint(std::span<const platform::text::Line> lines, TextBounds bounds, TextAlign align,
             platform::ui::Window& window) const;
  // A display formula covers the whole hard line [line_start, line_end]; such
  // a line was centred while shaping and is painted without alignment.
  bool display_fills_line(std::size_t line_start, std::size_t line_end) const;
};

// A text laid out with its formulas: one wrapped line per hard line.
struct LaidOutText {
  std::vector<platform::text::Line> lines;
  FormulaLayout formulas;
  float line_height() const { return formulas.line_height; }
};

// The resolved typography of a style role, in page-sheet pixels: the one
// the document style gives (document_style::role_typography).
using RoleTypography = document_style::RoleTypography;

// FormulaOptions of a text's formulas at a font size and appearance.
nuv_math::FormulaOptions formula_options(float font_size, bool dark, bool display);

// Renders every Math range with a formula source; boxes for those that fit
// `max_width` x 256 px and could be rasterized, notes for the others.
FormulaLayout collect_inline_formulas(std::string_view text, std::span<const nuv_document::StyleRange> ranges,
                                      float font_size, float line_height, float max_width, bool dark);

// Shapes `text` with each box's bytes as one unbreakable piece of the box's
// size; raises `formulas.line_height` to fit each line. Display formulas that
// make the text taller than 512 px all fall back to source.
std::expected<std::vector<platform::text::Line>, platform::text::TextError> shape_with_formulas(
    FormulaLayout& formulas, std::string_view text, float font_size, std::span<const StyledRun> runs,
    std::optional<float> wrap_width, float first_line_indent, platform::text::TextSystem& text_system);

// The layout entry of block editors, text fields and the text layout service.
// Without a wrap width formulas may be up to 4096 px wide.
std::expected<LaidOutText, platform::text::TextError> layout_runs_with_math(
    std::string_view text, std::span<const nuv_document::StyleRange> ranges, float font_size, float line_height,
    std::span<const StyledRun> runs, std::optional<float> wrap_width, float first_line_indent, bool dark,
    platform::text::TextSystem& text_system);
// The same with the window's text system.
std::expected<LaidOutText, platform::text::TextError> layout_runs_with_math(
    std::string_view text, std::span<const nuv_document::StyleRange> ranges, float font_size, float line_height,
    std::span<const StyledRun> runs, std::optional<float> wrap_width, float first_line_indent, bool dark,
    platform::ui::Window& window);
// The text field's form: no first-line indent.
std::expected<LaidOutText, platform::text::TextError> layout_runs_with_math(
    std::string_view text, std::span<const nuv_document::StyleRange> ranges, float font_size, float line_height,
    std::span<const StyledRun> runs, std::optional<float> wrap_width, bool dark, platform::ui::Window& window);

// FormulaLayout::paint under the names the text field and the block editor
// call it by.
void paint_inline_formulas(const FormulaLayout& formulas, std::span<const platform::text::Line> lines,
                           TextBounds bounds, TextAlign align, platform::ui::Window& window);
void paint_formulas(const FormulaLayout& formulas, std::span<const platform::text::Line> lines, TextBounds bounds,
                    TextAlign align, platform::ui::Window& window);

// The table role's typography with its line height raised to fit the
// formulas of the header and body cells (cell Markdown texts).
RoleTypography table_typography(const RoleTypography& typography, std::span<const std::string> header,
                                std::span<const std::vector<std::string>> rows);

// The formula rasterized at twice its size, through this thread's image
// cache; nothing when the SVG cannot be parsed or rasterized or the image
// would exceed 1,048,576 pixels.
FormulaImage formula_image(const SharedFormula& formula);
// Entries in this thread's image cache (tests).
std::size_t formula_image_cache_size();

}  // namespace math_layout
