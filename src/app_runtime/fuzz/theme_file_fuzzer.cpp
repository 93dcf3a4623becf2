// Reads arbitrary text as the interface theme file (ui-theme.json), as the
// shell does at start, and checks that an accepted theme has sane colours,
// type sizes and font names in both palettes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/check.h"
#include "app_runtime/theme_file.h"
#include "platform/unicode/unicode.h"

using nuv_fuzz::check;

namespace {

// Colour conversion in floats may land a little past 0 or 1: near white or
// black the saturation divides by a lightness term of about 1/255.
bool unit(float v) { return std::isfinite(v) && v >= -1e-4f && v <= 1 + 1e-4f; }

void check_palette(const theme::InterfacePalette& palette) {
  for (const auto& c : palette.colors) {
    if (!(std::isfinite(c.h) && unit(c.s) && unit(c.l) && unit(c.a))) {
      std::fprintf(stderr, "hsla(%.9g, %.9g, %.9g, %.9g)\n", c.h, c.s, c.l, c.a);
      check(false, "a colour is out of range");
    }
  }
  for (float size : palette.text_sizes) check(std::isfinite(size) && size > 0 && size < 100, "a text size is odd");
  check(!palette.font_family.empty() && !palette.monospace_font_family.empty(), "an empty font family");
  check(palette.font_family.find('\n') == std::string::npos, "a font family holds a line break");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > app_runtime::kThemeFileLimit) return -1;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The file is refused whole when it is not UTF-8.
  if (!platform::unicode::is_valid_utf8(text)) return -1;
  auto theme = app_runtime::theme_from_text(text);
  if (!theme) {
    check(!theme.error().empty(), "a rejection without a reason");
    return 0;
  }
  check_palette(theme->light);
  check_palette(theme->dark);
  check(!theme->light.is_dark && theme->dark.is_dark, "the palettes are swapped");
  return 0;
}
