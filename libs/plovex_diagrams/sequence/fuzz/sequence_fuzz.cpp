// Feeds arbitrary text through the sequence reader and the whole render path.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "plovex_diagrams/engine.h"
#include "plovex_diagrams/sequence/sequence.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)plovex_diagrams::sequence::parse(text);
  plovex_diagrams::RenderOptions options;
  std::string prefixed = "sequenceDiagram\n";
  prefixed.append(text);
  (void)plovex_diagrams::render_svg(prefixed, options);
  return 0;
}
