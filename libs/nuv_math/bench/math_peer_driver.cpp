// Our side of bench/peer_bench.sh: writes the benchmark corpus (one formula a
// line) when asked, and times rendering it. Each round renders every formula
// of the corpus once, in display style on odd rounds; the corpus is larger
// than the renderer's cache, so every call lays out and writes SVG. A
// warm-up round comes first; then one line per timed round: nanoseconds per
// formula and the number of formulas refused.
//
//   math_peer_driver --corpus FILE        write the corpus and exit
//   math_peer_driver --rounds N [--first-round K]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "nuv_math/bench/corpus.h"
#include "nuv_math/formula_renderer.h"

int main(int argc, char** argv) {
  int rounds = 1, first = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--corpus") == 0) {
      std::ofstream out(argv[i + 1], std::ios::binary);
      for (const std::string& f : nuv_math::bench::corpus()) out << f << '\n';
      return out ? 0 : 1;
    }
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--first-round") == 0) first = std::atoi(argv[i + 1]);
  }
  auto renderer = nuv_math::FormulaRenderer::create();
  if (!renderer) {
    std::fprintf(stderr, "%s\n", renderer.error().c_str());
    return 1;
  }
  const auto formulas = nuv_math::bench::corpus();
  auto round = [&](int r, std::size_t& failed) {
    nuv_math::FormulaOptions o;
    o.display = r % 2 == 1;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& f : formulas) failed += renderer->render(f, o) ? 0 : 1;
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  };
  std::size_t failed = 0;
  round(first + 1, failed);  // warm-up, in the other style than the first timed round
  for (int r = first; r < first + rounds; ++r) {
    failed = 0;
    const double ns = round(r, failed);
    std::printf("%.1f %zu\n", ns / double(formulas.size()), failed);
  }
  return 0;
}
