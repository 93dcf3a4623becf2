// The resident memory of this process, for the benchmarks' memory figures.
#pragma once

#include <cstddef>
#include <fstream>

#include <unistd.h>

namespace nuv::editor_app::bench {

inline std::size_t resident_bytes() {
  std::ifstream in("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  in >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace nuv::editor_app::bench
