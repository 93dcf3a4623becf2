// Mangled diagram texts for the robustness tests: deterministic cuts,
// repeats and swaps of pieces of a valid text.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace plovex_diagrams::testing {

inline std::vector<std::string> mutations(const std::string& text, int count, unsigned seed = 7) {
  std::mt19937 rng(seed);
  std::vector<std::string> out;
  const std::string pieces[] = {"{", "}", "\"", "--", "[*]", "<<", ">>", "~", ":", "\n", "%%", "namespace ", "state "};
  for (int i = 0; i < count; ++i) {
    std::string s = text;
    for (int k = 0; k < 3; ++k) {
      if (s.empty()) break;
      std::size_t at = rng() % s.size();
      std::size_t len = 1 + rng() % 12;
      switch (rng() % 4) {
        case 0: s.erase(at, len); break;
        case 1: s.insert(at, s.substr(at, len)); break;
        case 2: s.insert(at, pieces[rng() % std::size(pieces)]); break;
        default: s[at] = static_cast<char>(rng() % 256); break;
      }
    }
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace plovex_diagrams::testing
