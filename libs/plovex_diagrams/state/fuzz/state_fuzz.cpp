// Feeds arbitrary text through the state diagram reader and, behind its header, the
// whole render path (masking, dispatch, layout, scene, SVG).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "plovex_diagrams/engine.h"
#include "plovex_diagrams/state/state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)plovex_diagrams::state::parse(text);
  plovex_diagrams::RenderOptions options;
  std::string prefixed = "stateDiagram-v2\n";
  prefixed.append(text);
  (void)plovex_diagrams::render_svg(prefixed, options);
  return 0;
}
