// Small readers over scenes for the chart tests.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "plovex_diagrams/scene.h"
#include "plovex_diagrams/tests/test_options.h"

namespace chart_test {

using namespace plovex_diagrams;

// The light option set with distinct colours in the slots charts read.
inline RenderOptions chart_options() {
  RenderOptions o = plovex_diagrams::testing::light_options();
  o.palette[22] = {0xc8, 0xc8, 0xc8, 255};
  o.palette[23] = {0x78, 0x78, 0x78, 255};
  return o;
}

template <class T>
void collect_all_of(const std::vector<ScenePrimitive>& items, std::vector<T>& out) {
  for (const auto& item : items) {
    if (auto* p = std::get_if<T>(&item.value)) out.push_back(*p);
    if (auto* g = std::get_if<Group>(&item.value)) collect_all_of(g->children, out);
  }
}

// Every item of kind T, groups opened (their transforms are not applied).
template <class T>
std::vector<T> all_of(const Scene& scene) {
  std::vector<T> out;
  collect_all_of(scene.items, out);
  return out;
}

inline std::vector<std::string> texts(const Scene& scene) {
  std::vector<std::string> out;
  for (const auto& t : all_of<Text>(scene)) out.push_back(t.text);
  return out;
}

inline const Text* find_text(const std::vector<Text>& all, const std::string& s) {
  for (const auto& t : all)
    if (t.text == s) return &t;
  return nullptr;
}

}  // namespace chart_test
