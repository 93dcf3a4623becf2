// The resident memory of this process, for the benchmarks' memory figures.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>

#include <unistd.h>

namespace nuv::editor_app::bench {

inline std::size_t resident_bytes() {
  std::ifstream in("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  in >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The resident memory the process made itself (heap, stacks, anonymous
// mappings), without the pages of its code, fonts and other files it maps,
// which the system shares and can drop at any time.
inline std::size_t anonymous_resident_bytes() {
  std::ifstream in("/proc/self/statm");
  std::size_t pages = 0, resident = 0, shared = 0;
  in >> pages >> resident >> shared;
  return (resident - shared) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The process's resident high-water mark in bytes since the last
// reset_peak_resident() (or its start).
inline std::size_t peak_resident_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  return 0;
}
inline void reset_peak_resident() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace nuv::editor_app::bench
