// Helpers shared by the export tests: small PDFs made with the writer, and
// running the command-line PDF readers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/image/image.h"
#include "platform/pdf/writer.h"

namespace export_test {

// A PNG of w x h white pixels, with an opaque alpha channel.
inline std::string white_png(std::uint32_t w, std::uint32_t h) {
  platform::image::Bitmap b{w, h, true, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 0xFF)};
  return *platform::image::encode_png(b);
}

inline std::string blank_pdf(int pages) {
  platform::pdf::Writer w("blank");
  for (int i = 0; i < pages; ++i) w.add_page(200, 300);
  auto bytes = w.save();
  return bytes ? *bytes : std::string();
}

// A folder of this test process, removed when the process ends.
inline std::string temp_dir() {
  static const std::string dir = [] {
    std::filesystem::path d = std::filesystem::temp_directory_path() / ("nuv-export-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                      ("nuv-export-test-" + std::to_string(getpid())),
                                  ec);
    });
    return d.string();
  }();
  return dir;
}

inline std::string write_temp(const std::string& name, const std::string& bytes) {
  std::filesystem::path path = std::filesystem::path(temp_dir()) / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

[[maybe_unused]] inline std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

}  // namespace export_test
