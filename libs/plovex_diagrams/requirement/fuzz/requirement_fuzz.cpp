// Feeds arbitrary text through the requirement reader and, behind its header, the
// whole render path (masking, dispatch, layout, scene, SVG).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "plovex_diagrams/engine.h"
#include "plovex_diagrams/requirement/requirement.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)plovex_diagrams::requirement::parse(text);
  plovex_diagrams::RenderOptions options;
  std::string prefixed = "requirementDiagram\n";
  prefixed.append(text);
  (void)plovex_diagrams::render_svg(prefixed, options);
  return 0;
}
