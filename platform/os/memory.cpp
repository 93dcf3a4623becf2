#include "platform/os/memory.h"

#include <cstddef>
#include <cstdlib>  // defines __GLIBC__ on the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// The control interface of jemalloc, present when the program allocates
// through it (the editor links it first); null in programs that use the C
// library's allocator.
extern "C" int mallctl(const char* name, void* oldp, std::size_t* oldlenp, void* newp, std::size_t newlen)
    __attribute__((weak));

namespace platform::os {

namespace {
// The largest block that still comes from the heap, and how much free memory
// at the heap's top is kept rather than given back. Documents up to a few
// tens of megabytes fit comfortably under these.
constexpr int kHeapBlockLimit = 32 * 1024 * 1024;
constexpr int kKeptFreeMemory = 128 * 1024 * 1024;
// How much a heap grows by at least when it needs room: a long document's
// parse threads and its block editors then take their memory in a few large
// steps rather than in very many small ones, each of which holds every other
// thread's page faults up meanwhile. Room only reserved is not resident.
constexpr int kHeapGrowth = 32 * 1024 * 1024;

bool allocating_through_jemalloc() { return mallctl != nullptr; }
}  // namespace

// jemalloc's settings when the program allocates through it: a few arenas
// rather than four per processor, so that memory one thread frees serves
// the next, and pages left unused go back to the system within about a
// second (through its own thread, started below) instead of ten.
extern "C" const char* malloc_conf;
const char* malloc_conf = "narenas:4,dirty_decay_ms:1000,muzzy_decay_ms:0";

void give_back_free_memory() {
  if (allocating_through_jemalloc()) {
    // Every arena's unused pages ("arena.<MALLCTL_ARENAS_ALL>.purge").
    mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0);
    return;
  }
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void tune_allocator_for_documents() {
  if (allocating_through_jemalloc()) {
    // Started here rather than from `malloc_conf`, which may start it while
    // the allocator itself is still being set up.
    bool enable = true;
    mallctl("background_thread", nullptr, nullptr, &enable, sizeof enable);
    return;
  }
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, kHeapBlockLimit);
  mallopt(M_TRIM_THRESHOLD, kKeptFreeMemory);
  mallopt(M_MXFAST, 0);
  mallopt(M_TOP_PAD, kHeapGrowth);
#endif
}

}  // namespace platform::os
