// Feeds arbitrary text to one diagram kind through the whole render path: the
// kind's header keyword (PLOVEX_FUZZ_KEYWORD) followed directly by the input,
// so the input may go on with the rest of the header line ("-beta", a
// direction, a title) before the body. Built once per kind.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "plovex_diagrams/engine.h"

#ifndef PLOVEX_FUZZ_KEYWORD
#error "PLOVEX_FUZZ_KEYWORD names the diagram kind's header keyword"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 16 * 1024) return -1;
  std::string text = PLOVEX_FUZZ_KEYWORD;
  text.append(reinterpret_cast<const char*>(data), size);
  plovex_diagrams::RenderOptions options;
  auto svg = plovex_diagrams::render_svg(text, options);
  if (svg && !svg->starts_with("<svg")) {
    std::fprintf(stderr, "a rendered diagram is not an SVG document\n");
    std::abort();
  }
  return 0;
}
