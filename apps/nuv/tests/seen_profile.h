// A per-user folder of the test's own, found the Linux way (APPDATA unset,
// XDG_CONFIG_HOME pointing at it), past the first start so that no welcome
// dialog covers the window.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace nuv_program::testing {

inline std::filesystem::path use_seen_profile(std::string_view prefix) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / (std::string(prefix) + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(dir / "NUV");
  ::unsetenv("APPDATA");
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  std::ofstream(dir / "NUV" / "settings.conf") << "onboarding_v1=completed\n";
  return dir;
}

}  // namespace nuv_program::testing
