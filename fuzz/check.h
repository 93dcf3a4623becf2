// The fuzz targets' assertion: a broken promise prints what broke and aborts,
// which libFuzzer and the replay runner both report as a crash with the input.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace nuv_fuzz {

inline void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
  }
}

}  // namespace nuv_fuzz
