// Feeds arbitrary text through the flowchart reader and the whole render
// path (masking, dispatch, layout, scene, SVG).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "plovex_diagrams/engine.h"
#include "plovex_diagrams/flowchart/flowchart.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)plovex_diagrams::flowchart::parse(text);
  plovex_diagrams::RenderOptions options;
  std::string prefixed = "flowchart TD\n";
  prefixed.append(text);
  (void)plovex_diagrams::render_svg(prefixed, options);
  (void)plovex_diagrams::render_svg(text, options);
  return 0;
}
