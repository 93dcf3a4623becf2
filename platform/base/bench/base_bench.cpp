/*
 * Measures number formatting and parsing, hashing and base64 with Google Benchmark; DoNotOptimize
 * keeps each result alive so that the compiler cannot drop the work.
 */
#include "platform/base/base64.h"
#include "platform/base/fnv.h"
#include "platform/base/number.h"

#include <benchmark/benchmark.h>

namespace {

void BM_FormatFloat(benchmark::State& state) {
    float v = 0.1f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::base::format_float(v));
        // The value moves on each round, so different digits are formatted instead of one fixed
        // case.
        v += 1.37f;
    }
}
BENCHMARK(BM_FormatFloat);

void BM_ParseDouble(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(platform::base::parse_double("12345.678e-3"));
}
BENCHMARK(BM_ParseDouble);

void BM_Fnv1a64(benchmark::State& state) {
    std::string text(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state) benchmark::DoNotOptimize(platform::base::fnv1a64(text));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Fnv1a64)->Arg(200)->Arg(1 << 20);

void BM_Base64RoundTrip(benchmark::State& state) {
    std::string bytes(static_cast<std::size_t>(state.range(0)), '\x5a');
    for (auto _ : state) benchmark::DoNotOptimize(platform::base::base64_decode(platform::base::base64_encode(bytes)));
    // Counts the raw bytes once per round, though each is both encoded and decoded.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Base64RoundTrip)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
