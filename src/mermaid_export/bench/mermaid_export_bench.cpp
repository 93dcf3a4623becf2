// A 200-node flowchart from text to a raster at 2x, the way a block preview
// is drawn: themed rendering (with page fitting), the picture fitted to the
// page text box (never above 1.25x), then rasterized at twice that size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "mermaid_export/mermaid_export.h"
#include "platform/svg/svg.h"

namespace {

std::string flowchart_200() {
  std::string s = "flowchart TD\n";
  for (int i = 1; i < 200; ++i) {
    const int parent = (i - 1) / 3;
    s += "    n" + std::to_string(parent) + "[Step " + std::to_string(parent) + "] --> n" + std::to_string(i) +
         "[Step " + std::to_string(i) + "]\n";
  }
  return s;
}

void BM_Flowchart200ToRaster2x(benchmark::State& state) {
  const std::string source = flowchart_200();
  for (auto _ : state) {
    constexpr float kPageWidth = 560.0f, kPageHeight = 760.0f;
    auto rendered = mermaid_export::render_mermaid_svg(source, false, true, kPageWidth, kPageHeight);
    if (!rendered) {
      state.SkipWithError("render failed");
      break;
    }
    const float fit = std::min({kPageWidth / rendered->width, kPageHeight / rendered->height, 1.25f});
    auto bitmap = platform::svg::rasterize(rendered->svg, static_cast<std::uint32_t>(std::ceil(rendered->width * fit * 2)),
                                           static_cast<std::uint32_t>(std::ceil(rendered->height * fit * 2)));
    if (!bitmap) {
      state.SkipWithError("rasterize failed");
      break;
    }
    benchmark::DoNotOptimize(bitmap);
  }
}
BENCHMARK(BM_Flowchart200ToRaster2x)->Unit(benchmark::kMillisecond);

void BM_Flowchart200ToSvg(benchmark::State& state) {
  const std::string source = flowchart_200();
  for (auto _ : state) benchmark::DoNotOptimize(mermaid_export::render_svg_with_theme(source, false));
}
BENCHMARK(BM_Flowchart200ToSvg)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
