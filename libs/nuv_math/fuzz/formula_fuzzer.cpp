// Renders arbitrary text as a formula, inline and displayed, through the TeX
// reader, the layout and the SVG writer, and checks that an accepted formula
// has a finite, bounded size and an SVG within the limit.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/check.h"
#include "nuv_math/formula_renderer.h"

using nuv_fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > nuv_math::kMaxSourceBytes + 16) return 0;
  const std::string_view tex(reinterpret_cast<const char*>(data), size);
  // A fresh renderer per input: the cache must not carry one input's outcome
  // into the next.
  auto renderer = nuv_math::FormulaRenderer::create();
  check(renderer.has_value(), "the built-in font does not load");
  for (bool display : {false, true}) {
    nuv_math::FormulaOptions options;
    options.display = display;
    options.font_size = display ? 3 * 64 : 768;
    auto outcome = renderer->render(tex, options);
    if (!outcome) continue;
    const nuv_math::RenderedFormula& formula = **outcome;
    check(std::isfinite(formula.width) && std::isfinite(formula.height) && std::isfinite(formula.baseline),
          "a size is not finite");
    check(formula.width >= 0 && formula.height >= 0, "a size is negative");
    check(formula.width <= nuv_math::kMaxDimension && formula.height <= nuv_math::kMaxDimension,
          "a size is past the layout bounds");
    check(formula.svg.size() <= nuv_math::kMaxSvgBytes, "the SVG is past its limit");
    check(formula.svg.find("<svg") != std::string::npos && formula.svg.ends_with("</svg>\n"),
          "the output is not an SVG document");
  }
  return 0;
}
