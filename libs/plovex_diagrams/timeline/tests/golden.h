// Golden SVG comparison for the structure diagram tests: the SVG of a text
// must equal the stored file byte for byte. With NUV_UPDATE_GOLDEN set in the
// environment the file is written instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "plovex_diagrams/engine.h"
#include "../../tests/test_options.h"

namespace plovex_diagrams::testing {

inline void expect_golden(const std::string& dir, const std::string& name, const std::string& text) {
  auto svg = render_svg(text, light_options());
  ASSERT_TRUE(svg) << name << ": " << svg.error().to_string();
  std::string path = dir + "/" + name + ".svg";
  if (std::getenv("NUV_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << *svg;
    return;
  }
  std::ifstream f(path, std::ios::binary);
  ASSERT_TRUE(f) << "missing golden file " << path;
  std::stringstream ss;
  ss << f.rdbuf();
  EXPECT_EQ(*svg, ss.str()) << name;
}

}  // namespace plovex_diagrams::testing
