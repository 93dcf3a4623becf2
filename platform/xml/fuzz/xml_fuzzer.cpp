// Any text given to the XML reader ends in a tree whose links stay inside
// it, or in an error.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/xml/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto doc = platform::xml::parse(std::string_view(reinterpret_cast<const char*>(data), size), {.max_nodes = 5000});
  if (!doc) return 0;
  for (platform::xml::NodeId n = 0; n < doc->size(); ++n) {
    const platform::xml::Node& node = (*doc)[n];
    if (node.subtree_end <= n || node.subtree_end > doc->size()) __builtin_trap();
    if (node.first_child != platform::xml::kNoNode && node.first_child != n + 1) __builtin_trap();
    if (node.is_element()) (void)doc->attributes(n).size();
  }
  return 0;
}
