#include "platform/os/memory.h"

#include <cstdlib>  // defines __GLIBC__ on the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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
}  // namespace

void give_back_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void tune_allocator_for_documents() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, kHeapBlockLimit);
  mallopt(M_TRIM_THRESHOLD, kKeptFreeMemory);
  mallopt(M_MXFAST, 0);
  mallopt(M_TOP_PAD, kHeapGrowth);
#endif
}

}  // namespace platform::os
