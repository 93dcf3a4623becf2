// The benchmarks' entry point. The editor sets its allocator up first thing;
// the benchmarks measure under the same conditions.
#include <benchmark/benchmark.h>

#include "platform/os/memory.h"

int main(int argc, char** argv) {
  platform::os::tune_allocator_for_documents();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
