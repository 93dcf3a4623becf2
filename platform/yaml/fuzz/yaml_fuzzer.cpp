// Feeds arbitrary bytes to the YAML reader; whatever it accepts is read as a
// record and its strings are written and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/yaml/emit.h"
#include "platform/yaml/read.h"
#include "platform/yaml/yaml.h"

namespace {

void visit(const platform::yaml::Node& node, size_t& budget) {
  if (budget == 0) return;
  --budget;
  (void)platform::yaml::describe(node);
  if (node.is_scalar()) {
    const std::string& text = node.text();
    platform::yaml::Emitter e;
    e.begin_mapping().key(text).string(text).end_mapping();
    auto back = platform::yaml::parse(e.text());
    if (!back || !back->is_mapping() || back->entry_count() != 1) abort();
    auto value = platform::yaml::read_string(back->value(0), "");
    if (!value || *value != text || back->key(0).text() != text) {
      // Only text that is not UTF-8 may come back changed (as U+FFFD).
      if (platform::json::is_valid_utf8(text)) abort();
    }
    return;
  }
  for (const auto& child : node.items()) visit(child, budget);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  platform::yaml::ParseOptions options;
  options.refuse_duplicate_keys = size % 2 == 0;
  auto node = platform::yaml::parse(text, options);
  if (!node) {
    (void)node.error().text();
    return 0;
  }
  static constexpr platform::yaml::Field kFields[] = {{"a"}, {"b", platform::yaml::Presence::Optional}};
  static constexpr platform::yaml::RecordSpec kSpec{"struct Fuzz", kFields, true};
  if (auto record = platform::yaml::read_record(*node, kSpec, "")) {
    (void)platform::yaml::read_f32(record->at(0), record->path(0));
  }
  size_t budget = 200;
  visit(*node, budget);
  return 0;
}
