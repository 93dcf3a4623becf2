// Golden files of the graph diagram tests: compared byte for byte; with
// NUV_UPDATE_GOLDEN set in the environment the file is written instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace plovex_diagrams::testing {

inline void expect_golden(const std::string& path, const std::string& actual) {
  if (std::getenv("NUV_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream f(path, std::ios::binary);
  ASSERT_TRUE(f) << "missing golden file " << path;
  std::stringstream ss;
  ss << f.rdbuf();
  EXPECT_EQ(actual, ss.str()) << path;
}

}  // namespace plovex_diagrams::testing
