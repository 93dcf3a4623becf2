// A per-user folder of the test's own, found the Linux way (APPDATA unset,
// XDG_CONFIG_HOME pointing at it, and a runtime folder in it), past the first
// start so that no welcome dialog covers the window. It is removed when the
// profile goes: a fixture holds it before its app, so that it goes after the
// app, which still writes as it ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/os/files.h"

namespace nuv_program::testing {

class SeenProfile {
 public:
  explicit SeenProfile(std::string_view prefix)
      : folder_(platform::os::TempFolder::create(std::string(prefix)).value()) {
    const std::filesystem::path dir = path();
    std::filesystem::create_directories(dir / "NUV");
    std::filesystem::create_directory(dir / "runtime");
    std::filesystem::permissions(dir / "runtime", std::filesystem::perms::owner_all);
    ::unsetenv("APPDATA");
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
    std::ofstream(dir / "NUV" / "settings.conf") << "onboarding_v1=completed\n";
  }
  std::filesystem::path path() const { return folder_.path(); }

 private:
  platform::os::TempFolder folder_;
};

}  // namespace nuv_program::testing
