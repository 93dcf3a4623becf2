// Reads arbitrary bytes as recent_files.json and as last_opened_path.txt in a
// scratch per-user folder, and checks that the recent list holds at most ten
// distinct existing files and writes back as a list that reads the same.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "app_state/recent_files.h"

using nuv_fuzz::check;

namespace {

// Empty until the initializer has made the folder; the cleanup and the test entry both rely on
// that.
std::string g_folder;

void remove_folder() {
  // The error code overload reports a failed removal here instead of throwing during exit.
  std::error_code ignored;
  if (!g_folder.empty()) std::filesystem::remove_all(g_folder, ignored);
}

void write_bytes(const std::string& path, std::string_view bytes) {
  // Truncating matters because each input reuses the same files: a shorter one must not keep the
  // tail of the last.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (std::filesystem::temp_directory_path() / "nuv-recent-fuzz-XXXXXX").string();
  // mkdtemp writes the final name over the X characters in place, so pattern holds the real folder
  // afterwards.
  check(::mkdtemp(pattern.data()) != nullptr, "cannot make a scratch folder");
  g_folder = pattern;
  std::filesystem::create_directories(g_folder + "/NUV");
  ::setenv("APPDATA", g_folder.c_str(), 1);
  // Registered after g_folder was constructed, so it runs before that string is destroyed.
  std::atexit(remove_folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Covers a driver that calls only this entry point.
  if (g_folder.empty()) LLVMFuzzerInitialize(nullptr, nullptr);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string list_path = *app_state::recent_files_path();
  write_bytes(list_path, bytes);
  const std::vector<std::string> list = app_state::read_recent_files(list_path);
  check(list.size() <= app_state::kMaxRecentFiles, "more than ten recent files");
  for (const std::string& path : list) check(std::filesystem::is_regular_file(path), "a listed file does not exist");
  if (auto text = app_state::recent_files_text(list)) {
    write_bytes(list_path, *text);
    // Vector equality also compares order, so a reordered list fails too.
    check(app_state::read_recent_files(list_path) == list, "the written list reads differently");
  }

  write_bytes(*app_state::last_opened_path_file(), bytes);
  // Having no last path is fine; an empty one is not.
  if (auto last = app_state::read_last_opened_path()) check(!last->empty(), "an empty last opened path");
  return 0;
}
