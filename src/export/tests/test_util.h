// Helpers shared by the export tests: small PDFs made with the writer, and
// running the command-line PDF readers.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "platform/pdf/writer.h"

namespace export_test {

inline std::string blank_pdf(int pages) {
  platform::pdf::Writer w("blank");
  for (int i = 0; i < pages; ++i) w.add_page(200, 300);
  auto bytes = w.save();
  return bytes ? *bytes : std::string();
}

inline std::string temp_dir() {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("nuv-export-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return dir.string();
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
